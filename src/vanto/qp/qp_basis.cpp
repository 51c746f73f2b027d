// Basis change of the QP simplex on the KKT problem, the checkpoint of the
// complementary basis, and the refactorization that returns to that
// checkpoint when the KKT basis turns out singular.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util.h"
#include "factor/lu_driver.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "factor/lu_update.h"
#include "factor/lu_view.h"
#include "qp/qp_kernel.h"
#include "qp/qp_simplex.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_workvec.h"

namespace {

int qp_refactor_owner(vntenv *env, void *owner) { return qp_refactor(env, static_cast<vntlp *>(owner)); }

void rebuild_positions(vntlp *kkt) {
  qpsimplexstate *s = kkt->qpsimplex;
  const int N = kkt->lpdata->ncols, R = kkt->lpdata->nrows;
  for (int j = 0; j < N; ++j) s->bpos[j] = -1;
  for (int i = 0; i < R; ++i)
    if (kkt->soln->basishead[i] >= 0 && kkt->soln->basishead[i] < N) s->bpos[kkt->soln->basishead[i]] = i;
}

// Binds the factor to the KKT basis; singular bases are not repaired while
// the problem carries a QP simplex state.
void bind(vntlp *kkt, lu_lpview *view, lu_basis *b) {
  spx_bind_factor(kkt, view, b, kkt->soln->xbasic);
  b->qp_state = kkt->qpsimplex != nullptr;
  b->simplex = nullptr;
  b->run = nullptr;
}

// Factors the basis head: 0, 9002 (singular) or an error.
int factor_basis(vntenv *env, vntlp *kkt) {
  lu_lpview view;
  lu_basis b;
  bind(kkt, &view, &b);
  int st = kkt->factor ? 0 : lu_prepare_factor(env, &view);
  kkt->factor = view.factor;
  if (st) return st;
  double own = env->gen->EPMRK;
  double *mk = kkt->work ? &kkt->work->tol : &own;
  st = lu_factor_basis(env, &view, &b, mk, 1, nullptr, env->gen->SINGTOL);
  ++kkt->qpsimplex->nfactor;
  // The round-off estimate covers the steps since the last factorization.
  if (kkt->work) kkt->work->errest[0] = 0.0;
  kkt->factor = view.factor;
  if (kkt->work) kkt->work->singular_count = b.singular_count;
  rebuild_positions(kkt);
  return st;
}

bool factor_valid(const vntlp *kkt) { return kkt->factor && kkt->factor->factored; }

// x_B from the working right-hand side and the nonbasic values; refined
// when asked (an optimum's confirmation): the KKT system's basic values
// hold the duals too, and on cont-050 with its rows and columns permuted
// they were left 2.4e-4 off stationarity by the factor's round-off alone.
void solve_basic_values(vntenv *env, vntlp *kkt, bool refine = false) {
  const int R = kkt->lpdata->nrows;
  std::vector<double> rhs(size_t(R > 0 ? R : 1));
  detclock *clock = env_clock(env);
  qp_basic_rhs(kkt, rhs.data(), clock);
  lu_visit(kkt->factor, [&](auto *F) { lu_ftran_dense(F, kkt->soln->xbasic, rhs.data(), clock); });
  if (refine) spx_refine_basic_values(kkt, kkt->soln->xbasic, 2, clock, rhs.data());
}

// Pricing after a factorization: abandoned when the entering columns have
// been dense, else rebuilt.
void after_factor_pricing(vntenv *env, vntlp *kkt) {
  qpsimplexstate *s = kkt->qpsimplex;
  if (s->pricestate >= 1) return;
  const double iters = double(kkt->soln->itcnt), rows = double(kkt->lpdata->nrows);
  if (double(s->ftrannz) > 0.15 * iters * rows)
    s->pricestate = 1;
  else
    qp_price_all(kkt, env_clock(env));
}

// Back to the checkpoint basis after a singular factor.
void recover(vntenv *env, vntlp *kkt) {
  qpsimplexstate *s = kkt->qpsimplex;
  const kktlayout *k = qp_kkt_layout(kkt);
  lpsoln *sol = kkt->soln;
  const lpdata *d = kkt->lpdata;
  const int P = k->nprimal, E = k->firstrc, N = d->ncols, R = d->nrows;
  int32_t *stat = sol->varstat;
  for (int j = 0; j < P; ++j) {
    stat[j] = s->ckstat[j];
    stat[E + j] = s->ckstat[j] == QP_BASIC ? QP_FREE : QP_BASIC;
  }
  int pos = 0;
  for (int c = 0; c < N && pos < R; ++c)
    if (stat[c] == QP_BASIC) sol->basishead[pos++] = c;
  rebuild_positions(kkt);
  s->openpair = -1;
  if (kkt->work) kkt->work->objoffset = s->perturb.savedconst;
  s->perturb.active = 0;
  s->perturb.nshift = 0;
  s->perturb.shiftlimit = SPX_NO_SHIFT_LIMIT;
  s->pendbound = s->pendcost = 0;
  s->restoring = 0;
  for (int j = 0; j < N; ++j) s->wlb[j] = d->lb[j], s->wub[j] = d->ub[j];
  for (int i = 0; i < R; ++i) s->wrhs[i] = d->rhs[i];
  s->nrejected = 0;
  if (int32_t *cls = kkt->work ? kkt->work->colclass : nullptr) {
    for (int j = 0; j < N; ++j) {
      if (cls[j] == QP_CLASS_REJECTED) cls[j] = QP_CLASS_ORDINARY;
      if (d->ub[j] - d->lb[j] < 1e-10) cls[j] = QP_CLASS_FIXED;
    }
    if (s->firstentered >= 0 && cls[s->firstentered] != QP_CLASS_EXCLUDED) {
      cls[s->firstentered] = QP_CLASS_EXCLUDED;
      ++s->nexcluded;
    }
  }
  s->firstentered = -1;
  ++s->recoveries;
  s->ckiter = sol->itcnt;
  detclock_charge(env_clock(env), 4 * uint64_t(N) + 2 * uint64_t(R) + 1);
}

// The sign test of the checkpoint: does the partner of the entering column
// sit on the wrong side?
int partner_sign(const vntlp *kkt, int q) {
  const qpsimplexstate *s = kkt->qpsimplex;
  const kktlayout *k = qp_kkt_layout(kkt);
  if (s->restoring || s->partnerpos < 0) return 0;
  const double x = kkt->soln->xbasic[s->partnerpos];
  if (qp_is_primal(k, q)) return x < 0;
  return x < s->wlb[q - k->firstrc];
}

}  // namespace

int qp_refactor(vntenv *env, vntlp *kkt) {
  int st = factor_basis(env, kkt);
  bool recovered = false;
  if (st == LU_STATUS_REPAIRED) {
    recover(env, kkt);
    recovered = true;
    st = factor_basis(env, kkt);
    if (st == LU_STATUS_REPAIRED) return QP_BASIS_SINGULAR;
  }
  if (st) return st;
  solve_basic_values(env, kkt);
  if (recovered) qp_choose_phase(env, kkt, kkt->qpsimplex->pricetol, 0);
  after_factor_pricing(env, kkt);
  return 0;
}

int qp_factor_kkt_basis(vntenv *env, vntlp *kkt) { return factor_basis(env, kkt); }

int qp_solve_basic_values(vntenv *env, vntlp *kkt) {
  if (!factor_valid(kkt)) return VNTERR_NO_PROBLEM;
  solve_basic_values(env, kkt);
  return 0;
}

void qp_pricing_after_factor(vntenv *env, vntlp *kkt) { after_factor_pricing(env, kkt); }

int qp_back_to_checkpoint(vntenv *env, vntlp *kkt) {
  recover(env, kkt);
  const int st = factor_basis(env, kkt);
  if (st == LU_STATUS_REPAIRED) return QP_BASIS_SINGULAR;
  if (st) return st;
  solve_basic_values(env, kkt);
  qp_choose_phase(env, kkt, kkt->qpsimplex->pricetol, 0);
  after_factor_pricing(env, kkt);
  return 0;
}

int qp_recompute_basic_solution(vntenv *env, vntlp *kkt, bool refine) {
  if (!factor_valid(kkt) || (kkt->soln->itcnt != 0 && qp_factor_updates(kkt) != 0)) {
    const int st = factor_basis(env, kkt);
    if (st == LU_STATUS_REPAIRED) return QP_BASIS_SINGULAR;
    if (st) return st;
  }
  solve_basic_values(env, kkt, refine);
  qp_choose_phase(env, kkt, kkt->qpsimplex->pricetol, 0);
  after_factor_pricing(env, kkt);
  return 0;
}

// The statuses, basis head and positions after a basis change (position pi
// < 0: a bound move of q to leavestat; else q enters at pi and the column
// there leaves to leavestat). An entering rejected column becomes ordinary.
void qp_record_exchange(vntlp *kkt, int pi, int q, int leavestat) {
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  int32_t *stat = sol->varstat;
  int32_t *cls = kkt->work ? kkt->work->colclass : nullptr;
  if (pi < 0) {
    stat[q] = leavestat;
    s->lastleaving = q;
    return;
  }
  const int r = sol->basishead[pi];
  if (cls && cls[q] == QP_CLASS_REJECTED) cls[q] = QP_CLASS_ORDINARY, --s->nrejected;
  stat[r] = leavestat;
  stat[q] = QP_BASIC;
  sol->basishead[pi] = q;
  s->bpos[q] = pi;
  s->bpos[r] = -1;
  s->lastleaving = r;
}

int qp_basis_change(vntenv *env, vntlp *kkt, int pi, int leavestat, int q, const double *objchange,
                    const workvec *alpha) {
  qpsimplexstate *s = kkt->qpsimplex;
  const kktlayout *k = qp_kkt_layout(kkt);
  lpsoln *sol = kkt->soln;
  const lpdata *d = kkt->lpdata;
  simplexwork *w = kkt->work;
  int32_t *stat = sol->varstat;
  int32_t *cls = w ? w->colclass : nullptr;
  detclock *clock = env_clock(env);
  const int E = k->firstrc, m = k->m;
  const bool bound_move = pi < 0;
  const bool rcmode = qp_is_reduced_cost_mode(kkt) != 0;
  const int64_t iter = sol->itcnt;
  // 1. Checkpoint of a complementary basis.
  {
    const int r = bound_move ? -1 : sol->basishead[pi];
    const bool comp = !bound_move && r == qp_partner(k, q);
    if (iter - s->ckiter > s->ckinterval && s->openpair < 0 && !bound_move && !comp) {
      if (iter > 0) {
        const int sign = partner_sign(kkt, q);
        const int64_t ck = s->ckiter;
        if (int st = qp_refactor(env, kkt)) return st;
        if (partner_sign(kkt, q) != sign || s->ckiter != ck) return QP_UNSAFE_PIVOT;
      }
      for (int j = 0; j < k->nprimal; ++j) s->ckstat[j] = stat[j];
      s->recoveries = 0;
      s->ckiter = iter;
      s->firstentered = q;
    }
  }
  const int r = bound_move ? -1 : sol->basishead[pi];
  const bool comp = !bound_move && r == qp_partner(k, q);
  const double apiv = bound_move ? 1.0 : alpha->val[pi];
  // A zero pivot cannot be carried out, forced or not (the update-pivot
  // check of an unforced step is the caller's, qp_test_update_pivot).
  if (!bound_move && apiv == 0.0) return QP_UNSAFE_PIVOT;
  // 2.
  if (iter - s->ckiter <= 1 && s->firstentered < 0 && s->openpair < 0) s->firstentered = q;
  // 3.
  if (w) w->entering = q, w->leaving = r, w->leavepos = pi;
  // 4. New value of q.
  const int oldstat = stat[q];
  const int qrow = qp_is_reduced_cost(k, q) ? m + (q - E) : -1;
  double v = oldstat == QP_AT_LOWER        ? s->wlb[q]
             : oldstat == QP_AT_UPPER      ? s->wub[q]
             : (s->restoring && qrow >= 0) ? d->rhs[qrow] - s->wrhs[qrow]
                                           : 0.0;
  // 5. Step.
  double theta;
  if (bound_move) {
    double target;
    if (leavestat == QP_FREE)
      target = v;
    else if (leavestat == QP_AT_UPPER)
      target = s->restoring ? d->ub[q] : s->wub[q];
    else
      target = s->restoring ? d->lb[q] : s->wlb[q];
    theta = v - target;
  } else {
    const double target = leavestat == QP_AT_LOWER ? s->wlb[r] : leavestat == QP_AT_UPPER ? s->wub[r] : 0.0;
    theta = (target - sol->xbasic[pi]) / apiv;
    v -= theta;
    if (sol->method == 1 && s->perturb.active && qp_is_primal(k, q)) {
      if (d->lb[q] > -QP_INF && s->wlb[q] == d->lb[q]) s->wlb[q] -= util_random_double(env) * s->perturb.magnitude;
      if (d->ub[q] < QP_INF && s->wub[q] == d->ub[q]) s->wub[q] += util_random_double(env) * s->perturb.magnitude;
    }
  }
  // 6.
  if (w) w->errest[0] += std::fabs(theta * 1e-13 * apiv);
  s->ftrannz += alpha ? alpha->count : 0;
  // 7. Statuses, head and positions.
  qp_record_exchange(kkt, pi, q, leavestat);
  // 8./9. Restorations and the open pair; the limits of position pi.
  const int qprimal = qp_is_primal(k, q) ? q : q - E;
  double J = 0.0;
  if (s->restoring) {
    if (rcmode && qrow >= 0) {
      J = d->rhs[qrow] - s->wrhs[qrow];
      s->wrhs[qrow] = d->rhs[qrow];
      s->costmark[q - E] = 0;
    } else if (!rcmode && qp_is_primal(k, q)) {
      if (oldstat == QP_AT_UPPER)
        s->wub[q] = d->ub[q];
      else
        s->wlb[q] = d->lb[q];
      if (cls && s->wub[q] - s->wlb[q] < 1e-10) cls[q] = QP_CLASS_FIXED;
      s->boundmark[q] = 0;
    }
    if (!bound_move) {
      if (comp) {
        qp_set_limits_by_mode(kkt, pi, pi, clock);
      } else {
        s->openpair = qprimal;
        if (rcmode)
          J > 0 ? (sol->blb[pi] = 0.0, sol->bub[pi] = QP_INF) : (sol->blb[pi] = -QP_INF, sol->bub[pi] = 0.0);
        else if (oldstat == QP_AT_UPPER)
          sol->blb[pi] = s->wub[q], sol->bub[pi] = QP_INF;
        else
          sol->blb[pi] = -QP_INF, sol->bub[pi] = s->wlb[q];
      }
    }
  } else if (!bound_move) {
    if (s->openpair < 0 && !comp) {
      s->openpair = qprimal;
      if (qp_is_primal(k, q)) {
        const int pp = s->bpos[E + q];
        if (pp >= 0) {
          if (sol->xbasic[pp] < 0)
            sol->bub[pp] = 0.0;
          else
            sol->blb[pp] = 0.0;
        }
      } else {
        const int j = q - E, pp = s->bpos[j];
        if (pp >= 0) {
          if (s->wlb[j] > sol->xbasic[pp])
            sol->bub[pp] = s->wlb[j];
          else
            sol->blb[pp] = s->wub[j];
        }
      }
    } else if (s->openpair >= 0 && (r == s->openpair || r == E + s->openpair)) {
      s->openpair = -1;
    }
    qp_set_limits_by_mode(kkt, pi, pi, clock);
  }
  // 10. Dual method under perturbation: the cost of an entering reduced
  // cost moves towards dual feasibility, the offset keeps the objective.
  if (sol->method == 2 && s->perturb.active && qp_is_reduced_cost(k, q)) {
    const int j = q - E;
    const int xs = stat[j];
    if (xs == QP_AT_UPPER || xs == QP_AT_LOWER) {
      const double amount = util_random_double(env) * s->perturb.magnitude;
      const double delta = xs == QP_AT_UPPER ? -amount : amount;
      s->wrhs[m + j] += delta;
      v += delta;
      if (w) w->objoffset -= 0.5 * (xs == QP_AT_UPPER ? s->wub[j] : s->wlb[j]) * delta;
    }
  }
  // 11. LU update.
  int refactored = 0;
  if (!bound_move) {
    if (int st = qp_update_kkt_factor(env, kkt, pi, q, r, apiv)) return st;
    refactored = qp_factor_updates(kkt) == 0;
  }
  // 12. Pending restorations met on the way.
  if (!s->restoring) {
    if (rcmode && qrow >= 0 && s->costmark[q - E] && s->pendcost > 0) {
      v += d->rhs[qrow] - s->wrhs[qrow];
      s->wrhs[qrow] = d->rhs[qrow];
      s->costmark[q - E] = 0;
    } else if (!rcmode && qp_is_primal(k, q) && s->boundmark[q] && s->pendbound > 0) {
      s->wlb[q] = d->lb[q], s->wub[q] = d->ub[q];
      if (cls && s->wub[q] - s->wlb[q] < 1e-10) cls[q] = QP_CLASS_FIXED;
      s->boundmark[q] = 0;
    }
  }
  if (!refactored) {
    // 13. Basic values.
    // A restoration that only moves a reduced cost's row back to its stored
    // cost changes the right-hand side of the basic system by J in that row.
    const double shift = theta + (bound_move && s->restoring && rcmode && qrow >= 0 ? J : 0.0);
    if (alpha)
      for (int t = 0; t < alpha->count; ++t) sol->xbasic[alpha->ind[t]] += shift * alpha->val[alpha->ind[t]];
    if (!bound_move) sol->xbasic[pi] = v;
    // 14. Pricing values of the columns the step touched.
    if (s->pricestate < 1) {
      if (alpha) qp_price_update_positions(kkt, alpha->count, alpha->ind, clock);
      const int32_t cols[2] = {q, r};
      qp_price_update_columns(kkt, bound_move ? 1 : 2, cols, clock);
    }
  }
  // 15. Objective.
  const double old = sol->objval;
  const double c = objchange ? *objchange : 0.0;
  if (!objchange || (rcmode && c > 1e-6) || (!rcmode && c < -1e-6)) {
    sol->objval = qp_basic_objective(kkt, clock);
  } else {
    const double nv = d->objsen == 1 ? old + c : old - c;
    sol->objval = (std::fabs(old) > 1e-4 && std::fabs(nv) < 1e-4 * std::fabs(old)) ? qp_basic_objective(kkt, clock)
                                                                                   : nv;
  }
  // 16.
  qp_clear_spikes(kkt);
  detclock_charge(clock, 2 * uint64_t(alpha ? alpha->count : 0) + 8);
  return 0;
}

int qp_ftran_column(vntenv *env, vntlp *kkt, int col, workvec *out) {
  if (!factor_valid(kkt)) return VNTERR_NO_PROBLEM;
  const int R = kkt->lpdata->nrows;
  detclock *clock = env_clock(env);
  // A sparse solve that leaves the column spike for the update.
  util_workvec_clear(out, clock);
  packedvec a;
  spx_get_column(kkt, col, &a);
  lu_visit(kkt->factor, [&](auto *F) { lu_ftran_spike(F, out, &a, clock); });
  if (out->count < 0) {
    out->count = 0;
    for (int i = 0; i < R; ++i)
      if (out->val[i] != 0.0) out->ind[out->count++] = i;
  }
  return 0;
}

int qp_factor_updates(const vntlp *kkt) {
  return kkt->factor ? lu_visit(kkt->factor, [](auto *F) { return F->updates; }) : 0;
}

void qp_clear_spikes(vntlp *kkt) {
  if (kkt->factor) lu_visit(kkt->factor, [](auto *F) { F->row_spike.count = F->col_spike.count = 0; });
}

int qp_test_update_pivot(vntenv *env, vntlp *kkt, int pi, int q, double apiv) {
  if (apiv == 0.0) return QP_UNSAFE_PIVOT;
  lu_lpview view;
  lu_basis b;
  bind(kkt, &view, &b);
  int check = 0;
  if (kkt->factor) lu_check_update_pivot(&view, pi, q, 0, &check, env_clock(env), std::fabs(apiv));
  if (check != LU_PIVOT_REJECTED) return 0;
  qp_clear_spikes(kkt);
  return QP_UNSAFE_PIVOT;
}

int qp_update_kkt_factor(vntenv *env, vntlp *kkt, int pi, int q, int r, double apiv) {
  simplexwork *w = kkt->work;
  lu_lpview view;
  lu_basis b;
  bind(kkt, &view, &b);
  lu_update_ctx ctx;
  ctx.basis = &b;
  ctx.leaving = pi;
  ctx.entering = q;
  ctx.leaving_var = r;
  ctx.alpha = apiv;
  ctx.markowitz = w ? &w->tol : nullptr;
  ctx.singular_tol = env->gen->SINGTOL;
  ctx.qp_state = 1;  // the problem carries a QP simplex state
  ctx.qp_problem = 1;
  ctx.method = kkt->soln->method;
  ctx.owner = kkt;
  ctx.qp_refactor = qp_refactor_owner;
  if (w) ctx.nonfixed_nnz = w->nzcount;
  const int st = lu_update_factor(env, &view, &ctx);
  kkt->factor = view.factor;
  return st;
}
