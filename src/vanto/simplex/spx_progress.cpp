// Progress monitor: allowance and interval tables, references, measures and
// the per-iteration check with its interventions.
#include "simplex/spx_progress.h"

#include <cmath>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "problem/prob_records.h"
#include "simplex/spx_dprice.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_tol.h"
#include "vanto/vanto.h"

namespace {

struct size_step {
  int64_t below;  // applies to sizes below this
  int64_t value;
};
// Allowance of the primal simplex by rows.
constexpr size_step PRIMAL_ALLOWANCE[] = {{1000, 400},   {5000, 500},   {7500, 600},   {10000, 700},     {15000, 900},
                                          {20000, 1100}, {30000, 1600}, {40000, 2100}, {INT64_MAX, 2600}};
// Allowance of the dual simplex (by columns) and of other methods (by rows).
constexpr size_step SMALL_ALLOWANCE[] = {{1000, 50}, {INT64_MAX, 100}};
// The dual simplex's phase 1 (the auxiliary problem of boxes around 0)
// waits ten allowances before it perturbs the costs. Its stalls on the
// many zero costs of pilot.we end by themselves after 200 to 300
// iterations, and a perturbation started in them changes the dual
// feasible basis the phase ends on, not its length (775 to 818
// iterations): phase 2 from there took 2,246 to 4,432 iterations against
// 1,930 from the unperturbed end (3,040 to 5,211 in all; 2,797 to 3,781
// over ten random streams, 2,748 on each with this wait). Of netlib,
// netlib-infeas and Kennington only pilot.we and pilot4 (1,039 to 1,075, a
// mean of 1,114 to 1,095 over ten streams) perturb in that phase after
// presolve; without it also boeing1 (888 to 695), ceria3d (means of
// 3,420 to 3,241), stair (283 to 309), gosh (10,028 to 11,390) and
// stocfor3 (17,102 to 17,618), whose phase 1 the perturbation shortens.
constexpr int32_t DUAL_PHASE1_ALLOWANCE_FACTOR = 10;
// Check interval by rows.
constexpr size_step CHECK_INTERVAL[] = {{5000, 501}, {10000, 1000}, {50000, 2000}, {100000, 10000}, {INT64_MAX, 20000}};

template <size_t N> int64_t lookup(const size_step (&t)[N], int64_t size) {
  for (const auto &s : t)
    if (size < s.below) return s.value;
  return t[N - 1].value;
}

constexpr double MARGIN = 1e-10;

// The check works on the dual state unless the method is the primal
// simplex or there is no dual state.
bool on_dual(const vntlp *lp) { return lp->soln->method != 1 && lp->dual; }

int phase_of(const progressmon *pm, const vntlp *lp) {
  if (on_dual(lp)) return lp->dual->phase;
  return pm->hooks.primal_phase ? *pm->hooks.primal_phase : 0;
}

// Phase of the state the reference is taken from: the dual state for the
// dual simplex (method 2 or 9), else the primal state.
int reference_phase(const progressmon *pm, const vntlp *lp) {
  const int method = lp->soln->method;
  if ((method == 2 || method == 9) && lp->dual) return lp->dual->phase;
  return pm->hooks.primal_phase ? *pm->hooks.primal_phase : 0;
}

// The measure in the direction the check compares: larger is better only
// in dual phase 2.
double key(const vntlp *lp, int phase) {
  return phase == 1 ? lp->soln->objval : double(lp->lpdata->objsen) * lp->soln->objval;
}
bool larger_is_better(const vntlp *lp, int phase) { return phase != 1 && on_dual(lp); }

void set_reference(progressmon *pm, const vntlp *lp, int phase) {
  pm->refphase = phase;
  pm->refiter = lp->soln->itcnt;
  const double v = key(lp, phase);
  pm->refobj = larger_is_better(lp, phase) ? v + MARGIN : v - MARGIN;
}

// The measure beats the reference by more than h.
bool beats(const progressmon *pm, const vntlp *lp, int phase, double h) {
  const double v = key(lp, phase);
  return larger_is_better(lp, phase) ? v > pm->refobj + h : v < pm->refobj - h;
}

perturbstate *perturb_of(const progressmon *pm, const vntlp *lp) {
  return on_dual(lp) ? lp->dual->perturb : pm->hooks.primal_perturb;
}

// Tolerance from the residuals; grown (with its companion) when the
// residuals did not raise it.
void residual_or_grow(vntlp *lp, double *tol, double *companion, bool dual_residual, detclock *clock) {
  if (!tol) return;
  const double before = *tol;
  if (dual_residual)
    spx_dual_residual_tolerance(lp, tol, clock);
  else
    spx_primal_residual_tolerance(lp, tol, clock);
  if (*tol > before) return;
  spx_grow_perturbation_base(tol);
  if (companion) spx_grow_perturbation_base(companion);
}

// Interventions while perturbed: tolerances from the residuals, shifts of
// every infeasibility. 0 or the status of the primal loop's own step.
int adjust_perturbed(progressmon *pm, vntenv *env, vntlp *lp, int phase) {
  detclock *clock = env_clock(env);
  perturbstate *ps = perturb_of(pm, lp);
  if (on_dual(lp)) {
    dualstate *ds = lp->dual;
    if (phase == 1) {
      residual_or_grow(lp, &ds->opttol, &ds->p1dualtol, true, clock);
    } else {
      residual_or_grow(lp, &ds->feastol, nullptr, false, clock);
      if (ds->p1dualtol > 1e-13)
        spx_shrink_perturbation(&ds->p1dualtol);
      else
        spx_grow_perturbation_base(&ds->opttol);
      if (ps) spx_dual_shift_all(ps, lp, clock);
    }
    return 0;
  }
  const spx_primal_work *pw = pm->hooks.primal;
  if (!pw) return pm->hooks.primal_stalled ? pm->hooks.primal_stalled(env, lp, pm->hooks.owner, phase) : 0;
  if (phase == 1) {
    residual_or_grow(lp, pw->p1feastol, pw->feastol, false, clock);
  } else {
    residual_or_grow(lp, pw->opttol, nullptr, true, clock);
    if (pw->feastol) spx_shrink_perturbation(pw->feastol);
    if (ps) spx_primal_shift_all(ps, lp, *pw, clock);
  }
  return 0;
}

}  // namespace

void spx_progress_init(progressmon *pm, vntenv *env, vntlp *lp) {
  const int64_t perlim = param_get_intval(env, VNT_PARAM_PERLIM);
  const lpdata *d = lp->lpdata;
  const int method = lp->soln ? lp->soln->method : 0;
  if (perlim > 0)
    pm->allowance = int32_t(perlim);
  else if (method == 2)
    pm->allowance = int32_t(lookup(SMALL_ALLOWANCE, d->ncolsext));
  else if (method == 1)
    pm->allowance = int32_t(lookup(PRIMAL_ALLOWANCE, d->nrows));
  else
    pm->allowance = int32_t(lookup(SMALL_ALLOWANCE, d->nrows));
  pm->allowance1 = perlim > 0 ? pm->allowance : DUAL_PHASE1_ALLOWANCE_FACTOR * pm->allowance;
  pm->interval = lookup(CHECK_INTERVAL, d->nrows);
  pm->refobj = 0;
  pm->lastmeasure = pm->refiter = 0;
  pm->refphase = 0;
  pm->rate = 1e-6;
}

void spx_progress_start(progressmon *pm, vntlp *lp) { set_reference(pm, lp, reference_phase(pm, lp)); }

int spx_progress_measure(progressmon *pm, vntenv *env, vntlp *lp) {
  const int64_t k = lp->soln->itcnt;
  if (k == pm->lastmeasure) return 0;
  const double old = lp->soln->objval;
  if (pm->hooks.objective) pm->hooks.objective(env, lp, pm->hooks.owner);
  const double now = lp->soln->objval;
  pm->rate = std::fabs(now - old) / double(k - pm->lastmeasure);
  pm->lastmeasure = k;
  const int phase = reference_phase(pm, lp);
  if (!beats(pm, lp, phase, 0.0)) return 0;
  set_reference(pm, lp, phase);
  return 1;
}

int spx_progress_check(progressmon *pm, vntenv *env, vntlp *lp) {
  const int64_t k = lp->soln->itcnt;
  const int p = phase_of(pm, lp);
  // 1. Measure once per interval.
  if (pm->interval > 0 && (k - pm->lastmeasure) % pm->interval == pm->interval - 1 && spx_progress_measure(pm, env, lp))
    return 0;
  // 2. A phase change sets a new reference.
  if (p != pm->refphase) {
    set_reference(pm, lp, p);
    return 0;
  }
  // 3. Within the allowance.
  if (k <= pm->refiter + (p == 1 && on_dual(lp) ? pm->allowance1 : pm->allowance)) return 0;
  // 4. Progress now must beat the reference by h.
  const double h = double(k - pm->lastmeasure) * 10 * pm->rate;
  perturbstate *ps = perturb_of(pm, lp);
  if (ps && ps->active) {
    // 5. Stalled while perturbed.
    if (k <= pm->refiter + pm->interval) return 0;
    if (beats(pm, lp, p, h)) {
      set_reference(pm, lp, reference_phase(pm, lp));
      return 0;
    }
    if (spx_progress_measure(pm, env, lp)) return 0;
    const int st = adjust_perturbed(pm, env, lp, p);
    set_reference(pm, lp, p);
    return st;
  }
  // 6. Stalled without a perturbation.
  if (beats(pm, lp, p, h)) {
    set_reference(pm, lp, p);
    return 0;
  }
  if (spx_progress_measure(pm, env, lp)) return 0;
  if (p != 1 && lp->work) {
    const double obj = double(lp->lpdata->objsen) * lp->soln->objval, o = 0.01 * std::fabs(lp->soln->objval);
    double &limit = lp->work->objlimit;
    if (on_dual(lp) && obj > limit - o)
      limit += o;
    else if (!on_dual(lp) && obj > limit + o)
      limit -= o;
  }
  if (!ps) return 0;
  if (on_dual(lp) && p != 1 && ps->count == 0 && spx_dual_unit_equality_run(lp))
    spx_dual_perturb_large(ps, env, lp);
  else if (on_dual(lp))
    spx_dual_perturb_start(ps, env, lp);
  else if (pm->hooks.primal)
    spx_primal_perturb_start(ps, env, lp, *pm->hooks.primal);
  if (ps->count > 1 && ps->magnitude <= 1e-6) {
    pm->allowance *= 2;
    pm->allowance1 *= 2;
  }
  if (pm->hooks.restart)
    if (int st = pm->hooks.restart(env, lp, pm->hooks.owner)) return st;
  set_reference(pm, lp, p);
  return 0;
}

void spx_unperturb(vntenv *env, vntlp *lp, const progressmon *pm) {
  const int sense = lp->lpdata->objsen;
  const double lo = param_get_dblval(env, VNT_PARAM_OBJLLIM), hi = param_get_dblval(env, VNT_PARAM_OBJULIM);
  double limit;
  if (lp->soln->method == 2) {
    if (lp->dual && lp->dual->perturb) spx_dual_perturb_remove(lp->dual->perturb, env, lp);
    limit = sense == -1 ? -lo : hi;
  } else {
    if (pm && pm->hooks.primal_perturb && pm->hooks.primal)
      spx_primal_perturb_remove(pm->hooks.primal_perturb, env, lp, *pm->hooks.primal);
    limit = sense < 0 ? -hi : lo;
  }
  if (lp->work) lp->work->objlimit = limit;
}
