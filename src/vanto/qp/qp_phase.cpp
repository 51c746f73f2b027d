// Phase rule and stall control of the QP simplex. The primal method keeps
// the primal columns within their working bounds in phase 2 and reaches
// that in phase 1 on costs shifted to dual feasibility; the dual method the
// other way round.
#include <cmath>

#include "base/env.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "qp/qp_simplex.h"
#include "simplex/spx_tol.h"

namespace {

// Phase changes without a move of the objective that make a cycle.
constexpr int64_t PHASE_CYCLE_FLIPS = 20;

int cls_of(const vntlp *kkt, int j) { return kkt->work ? kkt->work->colclass[j] : QP_CLASS_ORDINARY; }

double sense_of(const vntlp *kkt) { return kkt->lpdata->objsen < 0 ? -1.0 : 1.0; }

// Has the objective passed the reference (by more than margin)?
bool passed(const progressmon *pm, const vntlp *kkt, double obj, double margin) {
  const double v = obj * sense_of(kkt);
  return qp_is_reduced_cost_mode(kkt) ? v < pm->refobj - margin : v > pm->refobj + margin;
}

// New reference at the current phase, iteration and objective. The
// monitor's refiter is the last progress iteration, lastmeasure the start
// iteration of the run's measurements.
void reset(progressmon *pm, const vntlp *kkt) {
  pm->refphase = kkt->qpsimplex->phase;
  pm->refiter = kkt->soln->itcnt;
  const double v = kkt->soln->objval * sense_of(kkt);
  pm->refobj = qp_is_reduced_cost_mode(kkt) ? v - 1e-10 : v + 1e-10;
}

// The objective recomputed and stored, with the rate of change since the
// start; true when it improved on the reference.
bool measure(progressmon *pm, vntenv *env, vntlp *kkt) {
  const double old = kkt->soln->objval;
  const double now = qp_basic_objective(kkt, env_clock(env));
  kkt->soln->objval = now;
  const int64_t span = kkt->soln->itcnt - pm->lastmeasure;
  if (span > 0) pm->rate = std::fabs(now - old) / double(span);
  return passed(pm, kkt, now, 0.0);
}

}  // namespace

int qp_test_dual_feasible(const vntlp *kkt, detclock *clock, double tol) {
  const kktlayout *k = qp_kkt_layout(kkt);
  const qpsimplexstate *s = kkt->qpsimplex;
  const lpsoln *sol = kkt->soln;
  const int R = kkt->lpdata->nrows, E = k->firstrc;
  int ok = 1;
  for (int i = 0; i < R && ok; ++i) {
    const int c = sol->basishead[i];
    if (!qp_is_reduced_cost(k, c)) continue;
    const int j = c - E;
    if (cls_of(kkt, j) != QP_CLASS_ORDINARY || cls_of(kkt, c) != QP_CLASS_ORDINARY) continue;
    const double d = sol->xbasic[i];
    switch (sol->varstat[j]) {
      case QP_AT_LOWER: ok = d >= -tol; break;
      case QP_AT_UPPER: ok = d <= tol; break;
      case QP_FREE: ok = std::fabs(d) <= tol; break;
      default:
        if (s->phase == 1 && s->openpair == j) ok = std::fabs(d) <= tol;
        break;
    }
  }
  detclock_charge(clock, 2 * uint64_t(R) + 1);
  return ok;
}

int qp_test_primal_feasible(const vntlp *kkt, detclock *clock, double tol) {
  const kktlayout *k = qp_kkt_layout(kkt);
  const qpsimplexstate *s = kkt->qpsimplex;
  const lpsoln *sol = kkt->soln;
  const int R = kkt->lpdata->nrows, E = k->firstrc;
  int ok = 1;
  for (int i = 0; i < R && ok; ++i) {
    const int j = sol->basishead[i];
    if (!qp_is_primal(k, j) || cls_of(kkt, j) > QP_CLASS_FIXED || cls_of(kkt, E + j) != QP_CLASS_ORDINARY) continue;
    const double x = sol->xbasic[i];
    if (s->wlb[j] > -QP_INF && x < s->wlb[j] - tol) ok = 0;
    if (s->wub[j] < QP_INF && x > s->wub[j] + tol) ok = 0;
  }
  detclock_charge(clock, 2 * uint64_t(R) + 1);
  return ok;
}

int qp_test_feasible(const vntlp *kkt, detclock *clock, double tol) {
  const qpsimplexstate *s = kkt->qpsimplex;
  if (kkt->soln->method == 1) return s->pendbound > 0 ? 0 : qp_test_primal_feasible(kkt, clock, tol);
  return s->pendcost > 0 ? 0 : qp_test_dual_feasible(kkt, clock, tol);
}

void qp_choose_phase(vntenv *env, vntlp *kkt, double tol, int fallback) {
  qpsimplexstate *s = kkt->qpsimplex;
  detclock *clock = env_clock(env);
  const int R = kkt->lpdata->nrows;
  const bool dual = kkt->soln->method == 2;
  const bool pending = dual ? s->pendcost > 0 : s->pendbound > 0;
  const bool feasible = !pending &&
                        (dual ? qp_test_dual_feasible(kkt, clock, tol) : qp_test_primal_feasible(kkt, clock, tol));
  if (feasible) {
    if (s->phase == 1) {
      if (dual)
        qp_unperturb_bounds(&s->perturb, env, kkt, 1, clock);
      else
        qp_unperturb_costs(&s->perturb, env, kkt, 1, clock);
    }
    s->phase = 2;
    qp_set_limits_by_mode(kkt, 0, R - 1, clock);
  } else {
    if (fallback && s->phase == 2) {
      ++s->tightenings;
      spx_shrink_shift(&s->shiftfloor);
      s->shifttol = s->shiftfloor;
    }
    s->phase = 1;
    qp_set_limits_by_mode(kkt, 0, R - 1, clock);
    if (dual)
      qp_shift_bounds(&s->perturb, env, kkt, 1, clock);
    else
      qp_shift_costs(&s->perturb, env, kkt, 1, clock);
  }
  kkt->soln->objval = qp_basic_objective(kkt, clock);
}

void qp_progress_start(progressmon *pm, vntlp *kkt) {
  pm->lastmeasure = kkt->soln->itcnt;
  reset(pm, kkt);
}

int qp_progress_check(progressmon *pm, vntenv *env, vntlp *kkt) {
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  const kktlayout *k = qp_kkt_layout(kkt);
  const lpdata *d = kkt->lpdata;
  detclock *clock = env_clock(env);
  const int64_t iter = sol->itcnt, S = pm->lastmeasure, I = pm->interval > 0 ? pm->interval : 1;
  // 1. Periodic measurement.
  if ((iter - S) % I == I - 1 && measure(pm, env, kkt)) return reset(pm, kkt), 0;
  // 2. A new phase. Phase changes in a row that leave the objective where
  // it was are a cycle between the phases: a basis whose infeasibilities of
  // both kinds lie at the noise level of the tolerance, each phase undoing
  // the other's pivot. Once it is clear, a run on tolerances the loop
  // tightened says so (the loop undoes the tightening); any other run treats
  // it as a stall, without the reset, so that the perturbations below start.
  if (s->phase != pm->refphase) {
    const double v = sol->objval;
    s->flips = std::fabs(v - s->flipobj) <= 1e-9 * std::fmax(1.0, std::fabs(v)) ? s->flips + 1 : 0;
    s->flipobj = v;
    if (s->flips < PHASE_CYCLE_FLIPS) return reset(pm, kkt), 0;
    if (s->tightened) return QP_PHASE_CYCLE;
  }
  // 3. Steps that move a fixed column count as progress.
  if (const simplexwork *w = kkt->work; w && w->entering >= 0 && w->leavepos >= 0) {
    const int lc = w->leaving, q = w->entering;
    const int pq = qp_is_primal(k, q) ? q : qp_is_reduced_cost(k, q) ? q - k->firstrc : -1;
    if ((lc >= 0 && lc < k->firstrc && d->ub[lc] - d->lb[lc] < 1e-10) || (pq >= 0 && d->ub[pq] - d->lb[pq] < 1e-10)) {
      pm->refiter = iter;
      return 0;
    }
  }
  // 4.
  if (s->openpair >= 0 || pm->refiter + pm->allowance >= iter) return 0;
  const bool dual = sol->method == 2;
  // 5. Phase 1: a quiet perturbation.
  if (s->phase == 1) {
    if (qp_is_reduced_cost_mode(kkt))
      qp_perturb_bounds(&s->perturb, env, kkt, 1, clock);
    else
      qp_perturb_costs(&s->perturb, env, kkt, 1, clock);
    return reset(pm, kkt), 0;
  }
  auto improved = [&] {
    const double C = double(iter - S) * 10 * pm->rate;
    if (passed(pm, kkt, sol->objval, C)) return true;
    return iter != S && measure(pm, env, kkt);
  };
  // 6. Phase 2 under a perturbation: tighter shifts.
  if (s->perturb.active) {
    if (pm->refiter + I >= iter) return 0;
    if (improved()) return reset(pm, kkt), 0;
    spx_shrink_perturbation(&s->shifttol);
    if (dual)
      qp_shift_costs(&s->perturb, env, kkt, 2, clock);
    else
      qp_shift_bounds(&s->perturb, env, kkt, 2, clock);
    return reset(pm, kkt), 0;
  }
  // 7. Phase 2 without one: start a perturbation.
  if (improved()) return reset(pm, kkt), 0;
  const double G = 0.01 * std::fabs(sol->objval), v = sol->objval * sense_of(kkt);
  if (simplexwork *w = kkt->work) {
    if (dual && v > w->objlimit - G) w->objlimit += G;
    if (!dual && v > w->objlimit + G) w->objlimit -= G;
  }
  if (dual)
    qp_perturb_costs(&s->perturb, env, kkt, 2, clock);
  else
    qp_perturb_bounds(&s->perturb, env, kkt, 2, clock);
  if (s->perturb.count > 1 && s->perturb.magnitude <= 1e-6) pm->allowance *= 2;
  if (int st = qp_recompute_basic_solution(env, kkt)) return st;
  reset(pm, kkt);
  return 0;
}
