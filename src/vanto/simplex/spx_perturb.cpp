// Perturbation and shifting: starting, applying to one variable, shifting,
// removing, and the working tolerances kept between runs.
#include "simplex/spx_perturb.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "problem/prob_inval.h"
#include "problem/prob_records.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_tol.h"
#include "vanto/vanto.h"

namespace {

constexpr double SHIFT_MAX = 1000.0;

bool display(vntenv *env) { return param_get_intval(env, VNT_PARAM_SIMDISPLAY) != 0; }

double &objconst(vntlp *lp) { return lp->work->objoffset; }

// Common first steps of a start: count it, shrink the magnitude from the
// second start on.
void count_start(perturbstate *ps) {
  ++ps->count;
  if (ps->count > 1) ps->magnitude = std::min(1e-6, ps->magnitude / 10);
}

void announce_start(perturbstate *ps, vntenv *env) {
  ps->active = 1;
  ps->shiftlimit = SPX_NO_SHIFT_LIMIT;
  if (display(env)) msg_print(env->resch, ps->count > 1 ? "Reperturbation started.\n" : "Perturbation started.\n");
}

void end_removal(perturbstate *ps, vntlp *lp) {
  ps->leavesize = 0;
  ps->nshift = 0;
  ps->active = 0;
  ps->shiftlimit = SPX_NO_SHIFT_LIMIT;
  if (lp->work) lp->work->perturbmark = 0;
}

// Value of a nonbasic variable for the objective constant: its bound by
// status, its superbasic value for status 3.
double nonbasic_value(const vntlp *lp, int j, int status) {
  const lpdata *d = lp->lpdata;
  if (status == VSTAT_FREE) {
    const sbset *sb = lp->soln->sbcols;
    const int p = sb ? spx_sbset_find(sb, j) : -1;
    return p >= 0 ? sb->val[p] : 0.0;
  }
  if (j >= d->ncolsext) return 0.0;
  const double v = status == VSTAT_UPPER ? d->ub[j] : d->lb[j];
  return std::fabs(v) < 1e20 ? v : 0.0;
}

// Moves the working cost of nonbasic j by delta (problem's sense) and keeps
// the objective measure by the constant.
void move_cost(vntlp *lp, int j, double delta) {
  lp->dual->cost[j] += delta;
  objconst(lp) -= nonbasic_value(lp, j, lp->soln->varstat[j]) * delta;
}

}  // namespace

void spx_perturb_init(perturbstate *ps, vntenv *env) {
  ps->active = 0;
  ps->count = 0;
  ps->shifting = 1;
  ps->nshift = 0;
  ps->shiftlimit = SPX_NO_SHIFT_LIMIT;
  ps->magnitude = param_get_dblval(env, VNT_PARAM_EPPER);
  ps->savedconst = 0;
  ps->leavesize = 0;
}

void spx_shift_limit_reset(perturbstate *ps, int flag) {
  ps->shifting = flag;
  ps->nshift = 0;
  ps->shiftlimit = 0;
}

bool spx_is_perturbed(const vntlp *lp) { return lp->dual && lp->dual->perturb && lp->dual->perturb->active; }

// ---- dual ----

namespace {

// Moves the working cost of every nonbasic variable that is not fixed by a
// random draw below `size`, marks the perturbation in force and announces
// it. The reduced costs move with the costs.
void perturb_nonbasic_costs(perturbstate *ps, vntenv *env, vntlp *lp, double size) {
  const lpdata *d = lp->lpdata;
  const int32_t *st = lp->soln->varstat;
  double *dj = lp->soln->dj;
  const double sense = d->objsen;
  const int ns = spx_num_structural(lp), nl = spx_num_logical(lp);
  for (int j = 0; j < ns; ++j) {
    if (st[j] == 1 || (lp->work && lp->work->colclass[j] == 2)) continue;
    const double c = util_random_double(env) * sense * size;
    if (st[j] == 2) {
      move_cost(lp, j, -c);
    } else if (st[j] == 0) {
      move_cost(lp, j, c);
    } else {
      continue;
    }
    // Both keep the signed reduced cost moving by |c| the feasible way.
    if (dj) dj[j] += sense * c;
  }
  for (int j = ns; j < ns + nl; ++j) {
    if (st[j] == 1) continue;
    const double c = util_random_double(env) * sense * size;
    move_cost(lp, j, c);
    if (dj) dj[j] += st[j] == 2 ? -sense * c : sense * c;
  }
  detclock_charge(env_clock(env), uint64_t(ns + nl));
  announce_start(ps, env);
  if (lp->work) lp->work->perturbmark = 1;
  prob_invalidate(env, lp, CHANGE_PERTURB);
}

double largest_cost(vntenv *env, const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  double cmax = 0;
  for (int j = 0; j < d->ncols; ++j) cmax = std::max(cmax, std::fabs(d->obj[j]));
  detclock_charge(env_clock(env), uint64_t(d->ncols) + 1);
  return cmax;
}

// Size of the perturbation a run's phase 2 starts on: factor times the
// base size (1e-3 at the default EPPER for a run that flips bounds) times
// the largest cost where that is below 1, so that small costs are not
// swamped, and never below the base size. Draws that large break more of
// the ties among the boxed columns' breakpoints than the base size does
// (grow15 1003 to 488 iterations, nesm 2230 to 2059, pds-06 2686 to 2272).
// A phase 2 that has shifted many costs takes ten times that (1e-2): on
// pilot87 1000 left 8921 to 9246 iterations over three random streams,
// 3000 8353 to 8982, 10000 7492 to 7875, 30000 7592 to 7750. The stall
// monitor's perturbations keep the base size, but for the first one of a
// unit-equality problem's phase 2 (spx_dual_perturb_large).
double dual_start_perturbation_size(vntenv *env, const vntlp *lp, double base, double factor) {
  return std::max(base, factor * base * std::min(1.0, largest_cost(env, lp)));
}

}  // namespace

void spx_dual_perturb_start(perturbstate *ps, vntenv *env, vntlp *lp) {
  dualstate *ds = lp->dual;
  count_start(ps);
  if (ps->magnitude < 1000 * ds->p1dualtol) ds->opttol2 = ds->p1dualtol = ps->magnitude / 1000;
  perturb_nonbasic_costs(ps, env, lp, ps->magnitude);
}

void spx_dual_perturb_at_start(perturbstate *ps, vntenv *env, vntlp *lp, double factor) {
  count_start(ps);
  perturb_nonbasic_costs(ps, env, lp, dual_start_perturbation_size(env, lp, ps->magnitude, factor));
}

// On the costs of an assignment-like problem, few distinct values over 0/1
// columns, draws of the base size leave most ties of the ratio test in
// place, and the leaving variables, which keep their own costs until they
// leave, bring new ties each step. Draws up to 4000 times the base size
// times the largest cost (4e-3 of it at the default EPPER), the leaving
// variables' too, cut qap12 from 83596 to 38947 iterations (39145 and
// 39571 with two other random streams), with the exact steepest-edge
// updates that the dual keeps on these problems; the primal finish after
// the removal takes about 2600 of them. In units of 1e-3 of the largest
// cost (means of three streams): 0.3: 49.7 k, 0.6: 44.4 k, 2: 41.8 k,
// 4: 39.2 k, 10: 38.5 k, 30: 39.0 k (two streams); the leaving variables
// at the base size (0.3): 69016.
void spx_dual_perturb_large(perturbstate *ps, vntenv *env, vntlp *lp) {
  constexpr double LARGE_FACTOR = 4000.0;
  count_start(ps);
  ps->leavesize = std::max(ps->magnitude, LARGE_FACTOR * ps->magnitude * largest_cost(env, lp));
  perturb_nonbasic_costs(ps, env, lp, ps->leavesize);
}

double spx_dual_perturb_cost(perturbstate *ps, vntenv *env, vntlp *lp, int j, double *dj) {
  if (!ps->active) return 0.0;
  const lpdata *d = lp->lpdata;
  dualstate *ds = lp->dual;
  if (!dj) dj = lp->soln->dj;
  const int ns = spx_num_structural(lp);
  const double orig = j < ns ? d->obj[j] : 0.0;
  if (ds->cost[j] != orig) return 0.0;
  const double c = d->objsen * util_random_double(env) * (ps->leavesize > 0 ? ps->leavesize : ps->magnitude);
  move_cost(lp, j, lp->soln->varstat[j] == 2 ? -c : c);
  if (dj) dj[j] += std::fabs(c);
  return std::fabs(c);
}

namespace {

// Shift of j towards reduced cost `want` (d - s); refused above SHIFT_MAX.
int shift_cost_to(perturbstate *ps, vntlp *lp, int j, double *dj, double s) {
  if (std::fabs(s) > SHIFT_MAX) return 0;
  const double d = dj[j];
  dj[j] = d - s;
  const double change = lp->lpdata->objsen * s;
  move_cost(lp, j, lp->soln->varstat[j] == 2 ? change : -change);
  dualstate *ds = lp->dual;
  if (ds->phase == DUAL_PHASE_1 && std::fabs(d) >= ds->p1dualtol) lp->soln->objval -= std::fabs(d);
  spx_refresh_column_prices(lp, j);
  ++ps->nshift;
  return 1;
}

double shift_amount(const vntlp *lp, int j, double d) {
  return spx_dual_shift_amount(d, lp->dual->p1dualtol, lp->soln->varstat[j] == 3);
}

}  // namespace

double spx_dual_shift_amount(double d, double tol, bool free_var) {
  return (d < -10 * tol || free_var) ? d : -10 * tol;
}

bool spx_dual_shift_accepted(const perturbstate *ps, double s) {
  return ps->shifting && ps->nshift < ps->shiftlimit && std::fabs(s) <= SHIFT_MAX;
}

int spx_dual_shift_cost(perturbstate *ps, vntlp *lp, int j) {
  double *dj = lp->soln->dj;
  return shift_cost_to(ps, lp, j, dj, shift_amount(lp, j, dj[j]));
}

void spx_dual_shift_cost_by(perturbstate *ps, vntlp *lp, int j, double amount) {
  lp->dual->cost[j] += amount;
  ++ps->nshift;
}

void spx_dual_shift_all(perturbstate *ps, vntlp *lp, detclock *clock) {
  if (!ps->shifting || ps->nshift >= ps->shiftlimit) return;
  const int n = spx_num_structural(lp) + spx_num_logical(lp);
  const int32_t *st = lp->soln->varstat;
  const double *dj = lp->soln->dj;
  const double tol = lp->dual->p1dualtol;
  for (int j = 0; j < n; ++j)
    if ((st[j] == 0 || st[j] == 2) && dj[j] < -tol) spx_dual_shift_cost(ps, lp, j);
  detclock_charge(clock, uint64_t(n));
}

ratio_shift spx_dual_shift_hook(perturbstate *ps, vntlp *lp) {
  ratio_shift h;
  if (!ps || !lp->dual || lp->dual->perturb != ps) return h;
  h.ctx = lp;
  h.shift = [](void *ctx, int j, double *want) -> int {
    auto *q = static_cast<vntlp *>(ctx);
    perturbstate *p = q->dual->perturb;
    if (!p->shifting || p->nshift >= p->shiftlimit) return 0;
    if (!spx_dual_shift_cost(p, q, j)) return 0;
    *want = q->soln->dj[j];
    return 1;
  };
  return h;
}

void spx_dual_perturb_remove(perturbstate *ps, vntenv *env, vntlp *lp) {
  dualstate *ds = lp->dual;
  const lpdata *d = lp->lpdata;
  prob_invalidate(env, lp, CHANGE_PERTURB);
  const int ns = spx_num_structural(lp), nl = spx_num_logical(lp);
  for (int j = 0; j < ns; ++j) ds->cost[j] = d->obj[j];
  for (int j = ns; j < ns + nl; ++j) ds->cost[j] = 0.0;
  detclock_charge(env_clock(env), uint64_t(ns + nl));
  if (!ps->active) {
    if (display(env)) msg_print(env->resch, "Removing shift (%lld).\n", (long long)ps->nshift);
    if (ds->opttol2 > 1e-13)
      spx_shrink_shift(&ds->opttol2);
    else
      spx_grow_perturbation_base(&ds->opttol);
    ds->p1dualtol = ds->opttol2;
    if (lp->status == VNT_STAT_INFEASIBLE) ps->shifting = 0;
  } else if (display(env)) {
    msg_print(env->resch, "Removing perturbation.\n");
  }
  if (lp->work) objconst(lp) = ps->savedconst;
  end_removal(ps, lp);
  ds->recompute = DUAL_RECOMPUTE;
  ds->suppress = 0;
}

// ---- primal ----

namespace {

// Row and coefficient of logical j (j >= ns).
void logical_row(const vntlp *lp, int j, int *row, double *coef) {
  const int k = j - spx_num_structural(lp);
  *row = lp->lpdata->slackrow[k];
  *coef = lp->lpdata->slackcoef[k];
}

}  // namespace

void spx_primal_perturb_start(perturbstate *ps, vntenv *env, vntlp *lp, const spx_primal_work &pw) {
  count_start(ps);
  if (ps->magnitude < 100 * *pw.feastol) *pw.feasfloor = *pw.feastol = ps->magnitude / 100;
  const int m = lp->lpdata->nrows, ns = spx_num_structural(lp);
  const int32_t *head = lp->soln->basishead;
  const lpdata *d = lp->lpdata;
  for (int p = 0; p < m; ++p) {
    const int j = head[p];
    if (j < ns) {
      if (d->lb[j] > -1e20) pw.lb[j] -= util_random_double(env) * ps->magnitude;
      if (d->ub[j] < 1e20) pw.ub[j] += util_random_double(env) * ps->magnitude;
    } else if (j - ns < spx_num_logical(lp)) {
      int row;
      double coef;
      logical_row(lp, j, &row, &coef);
      pw.rhs[row] += coef * util_random_double(env) * ps->magnitude;
    }
  }
  detclock_charge(env_clock(env), uint64_t(m));
  announce_start(ps, env);
  if (lp->work) lp->work->perturbmark = 1;
}

void spx_primal_perturb_bound(perturbstate *ps, vntenv *env, vntlp *lp, const spx_primal_work &pw, int j) {
  if (!ps->active) return;
  const lpdata *d = lp->lpdata;
  const int ns = spx_num_structural(lp);
  if (j >= ns) {
    int row;
    double coef;
    logical_row(lp, j, &row, &coef);
    if (pw.rhs[row] != d->rhs[row]) return;
    const double delta = coef * util_random_double(env) * ps->magnitude;
    pw.rhs[row] += delta;
    if (pw.leavepos >= 0) pw.xb[pw.leavepos] += std::fabs(delta);
    return;
  }
  const bool lfin = d->lb[j] > -1e20, ufin = d->ub[j] < 1e20;
  if (lfin && pw.lb[j] == d->lb[j]) {
    pw.lb[j] -= util_random_double(env) * ps->magnitude;
  } else if (ufin && pw.ub[j] == d->ub[j]) {
    if (lfin) pw.lb[j] -= util_random_double(env) * ps->magnitude;
  } else {
    return;
  }
  if (ufin) pw.ub[j] += util_random_double(env) * ps->magnitude;
}

int spx_primal_shift_bound(perturbstate *ps, vntlp *lp, const spx_primal_work &pw, int p) {
  ++ps->nshift;
  const double x = pw.xb[p], l = pw.blb[p], u = pw.bub[p], tol = *pw.feastol;
  const int j = lp->soln->basishead[p], ns = spx_num_structural(lp);
  const bool below = x < l;
  double e = below ? l - x : x - u;
  if (e < 10 * tol && j < ns + spx_num_logical(lp)) e = 10 * tol;
  if (std::fabs(e) > SHIFT_MAX) return 0;
  if (j < ns) {
    if (below) {
      pw.blb[p] = l - e;
      pw.lb[j] -= e;
    } else {
      pw.bub[p] += e;
      pw.ub[j] += e;
    }
  } else {
    int row = -1;
    double coef = 1;
    if (j - ns < spx_num_logical(lp)) logical_row(lp, j, &row, &coef);
    const double s = below ? e : -e;
    pw.xb[p] += s;
    if (row >= 0) pw.rhs[row] += s * coef;
  }
  return 1;
}

void spx_primal_shift_all(perturbstate *ps, vntlp *lp, const spx_primal_work &pw, detclock *clock) {
  if (!ps->shifting || ps->nshift >= ps->shiftlimit) return;
  const int m = lp->lpdata->nrows;
  const double tol = *pw.feastol;
  for (int p = 0; p < m; ++p) {
    const double x = pw.xb[p], l = pw.blb[p], u = pw.bub[p];
    if ((l > -1e20 && x < l - tol) || (u < 1e20 && x > u + tol)) spx_primal_shift_bound(ps, lp, pw, p);
  }
  detclock_charge(clock, uint64_t(m));
}

void spx_primal_apply_shift_list(perturbstate *ps, vntlp *lp, const spx_primal_work &pw, detclock *clock) {
  sbset *sb = lp->soln->sbcols;
  if (!sb) return;
  int32_t *st = lp->soln->varstat;
  const int ns = spx_num_structural(lp);
  for (int k = sb->count - 1; k >= 0; --k) {
    const int j = sb->elem[k];
    const double v = sb->val[k];
    if (j < ns) {
      if (v < pw.lb[j]) {
        pw.lb[j] = v;
        st[j] = 0;
      } else if (v > pw.ub[j]) {
        pw.ub[j] = v;
        st[j] = 2;
      } else {
        continue;
      }
    } else {
      if (!(v < 0)) continue;
      int row;
      double coef;
      logical_row(lp, j, &row, &coef);
      pw.rhs[row] -= v * coef;
      st[j] = 0;
    }
    spx_sbset_remove_at(sb, k);
    ++ps->nshift;
  }
  detclock_charge(clock, uint64_t(sb->count) + 1);
}

void spx_primal_perturb_remove(perturbstate *ps, vntenv *env, vntlp *lp, const spx_primal_work &pw) {
  if (ps->active) {
    if (display(env)) msg_print(env->resch, "Removing perturbation.\n");
  } else {
    if (display(env)) msg_print(env->resch, "Removing shift (%lld).\n", (long long)ps->nshift);
    spx_shrink_shift(pw.feasfloor);
    *pw.feastol = *pw.feasfloor;
    if (lp->status == VNT_STAT_UNBOUNDED) ps->shifting = 0;
  }
  const lpdata *d = lp->lpdata;
  const int ns = spx_num_structural(lp), m = d->nrows;
  std::copy(d->lb, d->lb + ns, pw.lb);
  std::copy(d->ub, d->ub + ns, pw.ub);
  std::copy(d->rhs, d->rhs + m, pw.rhs);
  if (sbset *sb = lp->soln->sbcols) {
    int32_t *st = lp->soln->varstat;
    for (int k = sb->count - 1; k >= 0; --k) {
      const int j = sb->elem[k];
      const double v = sb->val[k];
      bool leave = st[j] != 3;
      if (j < ns) {
        if (v < d->lb[j]) {
          st[j] = 0;
          leave = true;
        } else if (v > d->ub[j]) {
          st[j] = 2;
          leave = true;
        }
      } else if (v < 0) {
        st[j] = 0;
        leave = true;
      }
      if (leave) spx_sbset_remove_at(sb, k);
    }
  }
  detclock_charge(env_clock(env), uint64_t(ns + m));
  end_removal(ps, lp);
  if (pw.reprice) *pw.reprice = DUAL_RECOMPUTE;
  if (pw.reprice2) *pw.reprice2 = 0;
}

// ---- working tolerances between runs ----

void spx_refresh_tolerances(int64_t *marker, vntenv *env, vntlp *lp) {
  *marker = -1;
  lpdata *d = lp->lpdata;
  const double p = param_get_dblval(env, PRM_EPRHS_H), q = param_get_dblval(env, PRM_EPOPT_H);
  if (p != d->feastolseen) d->feastolseen = d->feastolcap = p;
  if (q != d->opttolseen) d->opttolseen = d->opttolcap = q;
}

void spx_set_if_unset(int64_t *marker, int64_t value) {
  if (*marker == -1) *marker = value;
}

void spx_tighten_after_run(int64_t ref, vntenv *env, vntlp *lp, int repaired) {
  if (!lp->work || !lp->soln) return;
  lpdata *d = lp->lpdata;
  if (repaired) {
    d->tolauto = 0;
    d->feastolcap = param_get_dblval(env, PRM_EPRHS_H);
    d->opttolcap = param_get_dblval(env, PRM_EPOPT_H);
  }
  const int method = lp->soln->method;
  if (method != 1 && method != 2) return;
  const int64_t it = lp->soln->itcnt;
  if (!d->tolauto || ref <= 99 || it < 200) return;
  const double ratio = double(it + 1) / double(ref + 1);
  const double div = ratio >= 50 ? 1000 : ratio >= 10 ? 100 : ratio >= 2 ? 10 : 1;
  if (div == 1) return;
  double &tol = method == 1 ? d->feastolcap : d->opttolcap;
  tol = std::max(1e-9, tol / div);
}
