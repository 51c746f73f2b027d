// One iteration of the QP simplex: the entering choice with its fallbacks
// (refactorization, repricing, a new phase decision, the verdicts), the
// pivot of one candidate, and the retries over candidates whose update
// pivot is unsafe.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "factor/lu_record.h"
#include "factor/lu_view.h"
#include "qp/qp_simplex.h"
#include "simplex/spx_tol.h"
#include "simplex/spx_workvec.h"
#include "vanto/vanto.h"

namespace {

constexpr double PIVOT_MIN = 1e-8;

bool trusted(vntenv *env, const vntlp *kkt) { return env->gen->FASTMIP > 0 && qp_tolerances_unchanged(env, kkt); }

bool pricing_maintained(const qpsimplexstate *s) { return s->pricestate < 1; }

// Every column marked rejected goes back to class 0 and is priced again.
void clear_rejected(vntlp *kkt, detclock *clock) {
  qpsimplexstate *s = kkt->qpsimplex;
  if (s->nrejected == 0 || !kkt->work) return;
  int32_t *cls = kkt->work->colclass;
  for (int j = 0; j < kkt->lpdata->ncols; ++j)
    if (cls[j] == QP_CLASS_REJECTED) cls[j] = QP_CLASS_ORDINARY;
  s->nrejected = 0;
  if (pricing_maintained(s)) qp_price_all(kkt, clock);
  detclock_charge(clock, uint64_t(kkt->lpdata->ncols) + 1);
}

void set_verdict(vntlp *kkt, int status, int flags) {
  kkt->status = status;
  kkt->soln->pfeas = kkt->soln->dfeas = flags;
}

// Unbounded in the form's terms: the primal form stays primal feasible,
// the dual form dual feasible.
void set_unbounded(vntlp *kkt) {
  kkt->status = VNT_STAT_UNBOUNDED;
  qp_set_feasibility_flags(kkt->soln, 1, 0);
}

// Is the ray of entering column q (moving by a, the basic values by
// -a alpha) a direction along which the QP really has no limit? Its primal
// part dx must respect every finite bound of the stored data (the working
// limits of the ratio test may have dropped some: columns excluded after a
// singular basis, shifted bounds) and carry no curvature (dx'Q dx = 0,
// which for a convex Q means Q dx = 0). A ray that fails either test is no
// proof of unboundedness.
bool ray_holds(const vntlp *kkt, int q, int a, const workvec *alpha, detclock *clock) {
  const kktlayout *k = qp_kkt_layout(kkt);
  const lpdata *d = kkt->lpdata;
  const lpsoln *sol = kkt->soln;
  const int P = k->nprimal, m = k->m;
  std::vector<double> dx(size_t(P), 0.0);
  if (qp_is_primal(k, q)) dx[size_t(q)] = a;
  for (int u = 0; u < alpha->count; ++u) {
    const int pos = alpha->ind[u];
    const int c = sol->basishead[pos];
    if (qp_is_primal(k, c)) dx[size_t(c)] = -a * alpha->val[pos];
  }
  double scale = 0.0;
  for (int j = 0; j < P; ++j) scale = std::fmax(scale, std::fabs(dx[size_t(j)]));
  if (scale == 0.0) return false;
  const double ztol = 1e-9 * std::fmax(1.0, scale);
  uint64_t work = uint64_t(P) + uint64_t(alpha->count);
  for (int j = 0; j < P; ++j) {
    const double v = dx[size_t(j)];
    if ((v < -ztol && d->lb[j] > -QP_INF) || (v > ztol && d->ub[j] < QP_INF)) return false;
  }
  // dx'Q dx from the stationarity rows (row m + i holds row i of Q in the
  // primal columns), against the same sum in magnitudes.
  double curv = 0.0, size = 0.0;
  for (int j = 0; j < P; ++j) {
    const double v = dx[size_t(j)];
    if (v == 0.0) continue;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      const int i = d->matind[p] - m;
      if (i < 0 || i >= P) continue;
      const double t = dx[size_t(i)] * d->matval[p] * v;
      curv += t, size += std::fabs(t);
    }
    work += uint64_t(d->matcnt[j]);
  }
  detclock_charge(clock, work);
  return std::fabs(curv) <= 1e-9 * size + 1e-12 * scale * scale;
}

}  // namespace

// The retries found no candidate with a leaving row. A ray the stored data
// confirm has already ended the run as unbounded inside qp_pivot, so none
// is at hand here: the candidates were refused before their ratio test
// (their values under the pricing tolerance or the error estimate), or by a
// ratio test or update that gave no usable row, or their rays were refused.
// No unbounded claim rests on that. The candidates count as priced out: an
// optimum when phase two holds both feasibilities (the loop confirms it on a
// fresh factor), else the run ends with what it has (status 6). The
// rejected marks come off first: the optimality test skips marked columns,
// and the refused candidates are exactly the ones it must see.
void qp_no_leaving_row_verdict(vntlp *kkt, detclock *clock) {
  const qpsimplexstate *s = kkt->qpsimplex;
  clear_rejected(kkt, clock);
  if (s->nrayrefused == 0 && s->phase == 2 && s->pendbound == 0 && s->pendcost == 0 &&
      qp_test_primal_feasible(kkt, clock, s->pricetol) && qp_test_dual_feasible(kkt, clock, s->pricetol))
    set_verdict(kkt, 1, 1);
  else
    set_verdict(kkt, VNT_STAT_NUM_BEST, 0);
}

int qp_choose_entering(vntenv *env, vntlp *kkt, int *entering) {
  qpsimplexstate *s = kkt->qpsimplex;
  detclock *clock = env_clock(env);
  if (qp_select_candidate(s, kkt, entering, clock)) return 0;
  bool refactored = false;
  // Columns rejected in this iteration were skipped by the selection: once
  // their marks are cleared they are candidates again, and no verdict may be
  // drawn before they are looked at.
  const bool hadrejected = s->nrejected > 0;
  if (!(trusted(env, kkt) && s->nrejected == 0 && s->phase != 1)) {
    if (qp_factor_updates(kkt) > 0) {
      if (int st = qp_refactor(env, kkt)) return st;
      refactored = true;
    }
    clear_rejected(kkt, clock);
  }
  bool again = true;
  if (s->phase == 2 && !s->perturb.active && s->nexcluded == 0 && !qp_test_feasible(kkt, clock, s->pricetol)) {
    ++s->phasedecisions;
    qp_choose_phase(env, kkt, s->pricetol);
    if (pricing_maintained(s)) qp_price_all(kkt, clock);
  } else if (!refactored && !hadrejected) {
    again = false;
  }
  if (again && qp_select_candidate(s, kkt, entering, clock)) return 0;
  if (s->phase == 2) {
    set_verdict(kkt, 1, 1);
    return 0;
  }
  qp_choose_phase(env, kkt, s->pricetol);
  if (pricing_maintained(s)) qp_price_all(kkt, clock);
  if (s->phase == 1) {
    set_verdict(kkt, 2, 0);
    return 0;
  }
  if (qp_select_candidate(s, kkt, entering, clock)) return 0;
  set_verdict(kkt, 1, 1);
  return 0;
}

int qp_pivot(vntenv *env, vntlp *kkt, int forced, double *objchange) {
  qpsimplexstate *s = kkt->qpsimplex;
  simplexwork *w = kkt->work;
  lpsoln *sol = kkt->soln;
  const kktlayout *k = qp_kkt_layout(kkt);
  const lpdata *d = kkt->lpdata;
  const int q = w->entering;
  s->ratio->leavepos = -1;
  int dir = 0;
  const double value = qp_candidate_value(kkt, q, s->partnerpos, &dir);
  const bool rc = qp_is_reduced_cost_mode(kkt) != 0;
  if (s->openpair < 0 && !s->restoring && (value < s->pricetol || value < w->errest[0])) return QP_UNSAFE_PIVOT;
  workvec *alpha = &s->alpha;
  if (int st = qp_ftran_column(env, kkt, q, alpha)) return st;
  // The entering column's own range and the value the ratio test drives to
  // zero.
  double c = 1e75, b = 0.0;
  if (s->restoring) {
    if (rc) {
      const int row = k->m + (q - k->firstrc);
      b = d->rhs[row] - s->wrhs[row];
      c = std::fabs(b);
    } else {
      b = s->partnerpos >= 0 ? sol->xbasic[s->partnerpos] : 0.0;
      c = sol->varstat[q] == QP_AT_UPPER ? std::fabs(s->wub[q] - d->ub[q]) : std::fabs(d->lb[q] - s->wlb[q]);
    }
  } else {
    if (rc && s->wlb[q] > -QP_INF && s->wub[q] < QP_INF) c = s->wub[q] - s->wlb[q];
    if (s->openpair >= 0) {
      const int pd = s->bpos[k->firstrc + s->openpair];
      b = pd >= 0 ? sol->xbasic[pd] : 0.0;
    } else if (rc) {
      b = s->partnerpos >= 0 ? sol->xbasic[s->partnerpos] : 0.0;
    }
  }
  qpratiotest *r = s->ratio;
  r->tol = s->shifttol;
  int st = qp_ratio_test(env, r, kkt, dir, alpha, q, b, c);
  *objchange = r->objchange;
  w->leavepos = r->leavepos;
  if (st == 0 || (st == QP_UNSAFE_PIVOT && forced)) {
    // Only an unforced pivot is checked for a safe update: a forced one is
    // the best the retries found, and the update's own failure handling
    // (refactorization, recovery at the checkpoint) takes care of it.
    if (!forced && r->leavepos >= 0)
      if (int cs = qp_test_update_pivot(env, kkt, r->leavepos, q, alpha->val[r->leavepos])) return cs;
    const double oc = r->objchange;
    return qp_basis_change(env, kkt, r->leavepos, r->leavestat, q, &oc, alpha);
  }
  if (st == 2) {
    // The primal form's unbounded verdict stands only on a ray that the
    // stored data confirm; one that a dropped limit or a curvature
    // contradicts ends the run with no claim. (Elsewhere the verdict is one
    // of infeasibility, whose ray lives in other terms.)
    if (s->phase != 2 || sol->method != 1 || ray_holds(kkt, q, dir, alpha, env_clock(env))) {
      set_unbounded(kkt);
      return 0;
    }
    // An unforced candidate is rejected like one with an unsafe pivot (the
    // retries look at the others); a forced one ends the run.
    util_workvec_clear(alpha, env_clock(env));
    if (!forced) {
      ++s->nrayrefused;
      return QP_UNSAFE_PIVOT;
    }
    set_verdict(kkt, VNT_STAT_NUM_BEST, 0);
    return 0;
  }
  util_workvec_clear(alpha, env_clock(env));
  return st;
}

int qp_pivot_with_retry(vntenv *env, vntlp *kkt, int entering) {
  qpsimplexstate *s = kkt->qpsimplex;
  simplexwork *w = kkt->work;
  lpsoln *sol = kkt->soln;
  const kktlayout *k = qp_kkt_layout(kkt);
  detclock *clock = env_clock(env);
  qpratiotest *r = s->ratio;
  r->pivtol = PIVOT_MIN;
  const int tries = s->openpair < 0 ? s->ncandpivot : 1;
  const int64_t savedlimit = s->perturb.shiftlimit;
  int best = -1;
  bool acceptable = false;
  double bestmeasure = 0.0;
  double step = 0.0;
  int q = entering;
  int nlist = 0;
  auto finish = [&](int result) {
    // A doubtful unbounded verdict on an updated factor is examined again
    // on a fresh one.
    if (kkt->status != VNT_STAT_UNBOUNDED || qp_factor_updates(kkt) == 0) return result;
    int dir = 0;
    if (s->phase != 1 && trusted(env, kkt) && qp_candidate_value(kkt, w->entering, s->partnerpos, &dir) >= 5e-4)
      return result;
    set_verdict(kkt, 0, 0);
    const int64_t rec = s->recoveries;
    if (int st = qp_refactor(env, kkt)) return st;
    if (s->recoveries != rec) return QP_UNSAFE_PIVOT;
    return qp_pivot(env, kkt, 0, &step);
  };
  int bestrestoring = 0;
  s->nrayrefused = 0;
  for (int t = 0; t < tries && q >= 0; ++t) {
    w->entering = q;
    const int restoring = s->restoring;
    const int st = qp_pivot(env, kkt, 0, &step);
    if (st != QP_UNSAFE_PIVOT) {
      s->perturb.shiftlimit = savedlimit;
      return finish(st);
    }
    ++s->nrejected;
    w->colclass[q] = QP_CLASS_REJECTED;
    if (nlist < s->ncandpivot + 1) s->rejcand[nlist] = q, s->rejpart[nlist++] = s->partnerpos;
    if (pricing_maintained(s)) qp_price_update_columns(kkt, 1, &q, clock);
    if (r->leavepos >= 0 && r->maxmag > 0) {
      const double tt = std::fabs(s->alpha.val[r->leavepos]), t2 = tt / r->maxmag;
      if (tt >= PIVOT_MIN && t2 >= PIVOT_MIN) {
        if (!acceptable || step < bestmeasure) best = q, bestmeasure = step, bestrestoring = restoring;
        acceptable = true;
      } else if (!acceptable && (best < 0 || t2 > bestmeasure)) {
        best = q, bestmeasure = t2, bestrestoring = restoring;
      }
    }
    if (!qp_select_candidate(s, kkt, &q, clock)) q = -1;
  }
  if (!acceptable && w->tol < 0.1) {
    const double before = spx_raise_markowitz(&w->tol);
    if (w->tol - before > 0.01 && env->gen->SIMDISPLAY)
      msg_print(env->warnch, "Markowitz threshold set to %g\n", w->tol);
  }
  s->perturb.shiftlimit = savedlimit;
  const int updates = qp_factor_updates(kkt);
  if (updates > 1 || (updates == 1 && util_random_double(env) > 0.5)) {
    if (int st = qp_refactor(env, kkt)) return st;
    return QP_UNSAFE_PIVOT;
  }
  if (s->openpair < 0 && s->phase == 2 && sol->itcnt > s->lastshiftiter && !qp_test_feasible(kkt, clock, s->pricetol)) {
    if (sol->method == 2)
      qp_shift_costs(&s->perturb, env, kkt, 1, clock);
    else
      qp_shift_bounds(&s->perturb, env, kkt, 1, clock);
    qp_choose_phase(env, kkt, s->pricetol);
    if (pricing_maintained(s)) qp_price_all(kkt, clock);
    if (s->phase == 1) {
      s->lastshiftiter = sol->itcnt;
      return QP_UNSAFE_PIVOT;
    }
  }
  if (best < 0) {
    qp_no_leaving_row_verdict(kkt, clock);
    return 0;
  }
  if (sol->varstat[best] == QP_BASIC) return 0;
  w->entering = best;
  const int partner = qp_partner(k, best);
  // A candidate that was a restoration step is pivoted in as one: its value
  // and its step are those of the restoration, not of an ordinary entry.
  s->restoring = bestrestoring;
  s->partnerpos = partner >= 0 ? s->bpos[partner] : -1;
  if (pricing_maintained(s)) qp_price_update_columns(kkt, 1, &best, clock);
  const int st = qp_pivot(env, kkt, 1, &step);
  s->perturb.shiftlimit = savedlimit;
  if (st == QP_UNSAFE_PIVOT && s->openpair >= 0) {
    // The pair cannot be closed through a safe update: back to the
    // complementary checkpoint basis, without the column that opened it.
    if (int rs = qp_back_to_checkpoint(env, kkt)) return rs;
    return QP_UNSAFE_PIVOT;
  }
  if (st == QP_UNSAFE_PIVOT && w->colclass[best] != QP_CLASS_EXCLUDED) {
    // Even forced, the update refuses this column: it sits out the rest of
    // the run like a column excluded by a recovery (and is checked when the
    // run ends), so the next choice cannot fall back on it for ever.
    if (w->colclass[best] == QP_CLASS_REJECTED) --s->nrejected;
    w->colclass[best] = QP_CLASS_EXCLUDED;
    ++s->nexcluded;
  }
  return finish(st);
}
