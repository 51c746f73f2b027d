// The primal simplex loop: set-up of the records, start basis, phase 1 on
// the sum of bound violations plus the weighted objective (on the
// violations alone once that composite ends infeasible or meets a ray) and
// phase 2 on the objective, limits,
// callback and logs, the end-of-run checks on a fresh factor and the
// solution left in the problem.
//
// The loop works on the problem's own records: basic values in the
// solution record's xbasic, duals in pi, reduced costs in dj (negated at
// the upper bound, so that a negative entry improves), artificial columns
// in the problem's slack list, basis changes and the factor update through
// spx_change_basis. Duals and reduced costs are kept in minimisation form
// (sense x objective), as the solution record stores them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_timer.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "lp/lpopt_cross.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "lp/lpopt_release.h"
#include "lp/lpopt_resolve.h"
#include "lp/lpopt_run.h"
#include "lp/lpopt_starts.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_bulk.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_pprice.h"
#include "simplex/spx_progress.h"
#include "simplex/spx_ratio.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_savebasis.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_tol.h"

namespace {

constexpr double PRIMAL_INF = 1e20;

// Parameters and generator state that the loop changes for its run and puts
// back on every exit.
struct primal_saved {
  vntenv *env;
  int32_t lu_abort_checks;
  uint64_t seed;
  explicit primal_saved(vntenv *e) : env(e), lu_abort_checks(e->gen->LU_ABORT_CHECKS), seed(util_get_seed(e)) {}
  ~primal_saved() {
    env->gen->LU_ABORT_CHECKS = lu_abort_checks;
    util_set_seed(env, seed);
  }
};

struct primalrun : lpopt_run {
  primalrun() { phase = PRIMAL_PHASE_1; }
  primalstate *ps = nullptr;
  int ns = 0, nv = 0;
  std::vector<double> blo, bup;          // ratio-test bounds by basis position
  double obj = 0;                        // measure of the phase (violations or objective)
  int fresh = 0;                         // factor, basic values and prices recomputed since the last basis change
  double objchange = 0;                  // change of the phase's measure in the last step (minimisation form)
  perturbstate pert;                     // perturbation record (active flag, count, magnitude)
  struct moved_bounds *moved = nullptr;  // the saved problem data while perturbed or shifted
  int64_t nshift = 0;                    // bounds shifted since the last removal
  int removals = 0;                      // removals of perturbation or shifts in this run
  progressmon monitor;                   // progress monitor: starts a perturbation when the measure stalls
  // Fallback of the rejection rounds: the refused candidate with the
  // largest relative pivot, taken by force when every candidate is refused.
  int fallback = -1;
  double fallback_u = -1;
  // Phase-1 costs by position: p1current says that every position's cost
  // in the solution record matches its value and bounds, except the
  // position p1pending (the last entering variable's, which takes its cost
  // at the next change); the cost changes of a step then lie among the
  // positions the step moved. p1hint is a position last found infeasible.
  bool p1current = false;
  int p1pending = -1;
  int p1hint = 0;
  // Violation part of the phase-1 cost by position (-1, 0 or +1): the
  // basic costs add the weighted objective to it; the ratio test reads it
  // to tell infeasible positions.
  std::vector<double> p1sign;
  // Times the composite's weight was cut (drop_objective_weight).
  int p1cuts = 0;
  // Window of the composite's progress: its first iteration (-1: none yet)
  // and the sum of violations there.
  int64_t p1window = -1;
  double p1windowsum = 0;
  // Phase 1 passes the breakpoints of infeasible basic variables (off:
  // it stops at the first breakpoint as phase 2 does).
  bool p1passing = true;
  std::vector<std::pair<int, double>> p1sort;  // scratch of the cost-change list's order
  // Measure of the phase when bounds last moved or the progress monitor
  // last found the perturbed run stalled.
  double pert_measure = 0;
  // Returns to phase 1 that a fresh factor found in phase 2 on the
  // problem's own bounds (violations the steps gathered beyond the
  // tolerance; a perturbed run has its removal to settle them).
  int returns = 0;
};

// ---- utilities ----

// Bounds of the variable at basis position p that the ratio test and the
// feasibility tests see: the working bounds of the primal state (the
// problem's bounds, moved while a perturbation is in force; 0 and 1e20 for
// a slack, 0 and 0 for an artificial).
void walls(const primalrun &r, int p, double *lo, double *up) {
  const int j = r.s->basishead[p];
  *lo = r.ps->lb[j];
  *up = r.ps->ub[j];
}

double violation(const primalrun &r, int p) {
  double lo, up;
  walls(r, p, &lo, &up);
  const double x = r.s->xbasic[p], tol = r.ps->feastol;
  // An infinite bound is never violated: a slack of a row whose side lies
  // beyond 1e20 takes values beyond 1e20.
  if (lo > -PRIMAL_INF && x < lo - tol) return lo - x;
  if (up < PRIMAL_INF && x > up + tol) return x - up;
  return 0.0;
}

// Phase-2 cost of variable j in minimisation form (0 for range and
// logical columns).
double phase2_cost(const primalrun &r, int j) { return j < r.d->ncols ? r.objsen * r.d->obj[j] : 0.0; }

// Violation part of the phase-1 cost of basis position p: -1 below the
// lower bound, +1 above the upper bound (by the phase-1 tolerance), else 0.
double phase1_sign(const primalrun &r, int p) {
  double lo, up;
  walls(r, p, &lo, &up);
  const double x = r.s->xbasic[p], t = r.ps->p1feastol;
  if (lo > -PRIMAL_INF && x < lo - t) return -1.0;
  if (up < PRIMAL_INF && x > up + t) return 1.0;
  return 0.0;
}

// Objective part of the phase-1 cost of variable j: its phase-2 cost times
// the composite weight (0 while phase 1 prices the violations alone).
double phase1_objective_cost(const primalrun &r, int j) {
  const double w = r.ps->p1weight;
  return w == 0.0 ? 0.0 : w * phase2_cost(r, j);
}

// Phase decision: phase 1 while some basic variable violates a bound by
// more than the feasibility tolerance. Loads the phase's basic costs into
// the solution record and returns the sum of violations.
double decide_phase(primalrun &r) {
  double sum = 0;
  for (int p = 0; p < r.m; ++p) sum += violation(r, p);
  r.phase = sum > 0 ? PRIMAL_PHASE_1 : PRIMAL_PHASE_2;
  r.ps->phase = r.phase;
  r.p1sign.resize(size_t(std::max(r.m, 1)));
  for (int p = 0; p < r.m; ++p) {
    const int j = r.s->basishead[p];
    if (r.phase == PRIMAL_PHASE_2) {
      r.s->bcost[p] = phase2_cost(r, j);
    } else {
      r.p1sign[size_t(p)] = phase1_sign(r, p);
      r.s->bcost[p] = r.p1sign[size_t(p)] + phase1_objective_cost(r, j);
    }
    walls(r, p, &r.s->blb[p], &r.s->bub[p]);
  }
  r.p1current = r.phase == PRIMAL_PHASE_1;
  r.p1pending = -1;
  env_charge(r.env, 2 * uint64_t(r.m) + 1);
  return sum;
}

// Objective of the current basic solution in the user's sense.
double user_objective(const primalrun &r) {
  double z = 0;
  for (int j = 0; j < r.d->ncols; ++j)
    if (r.s->varstat[j] != VSTAT_BASIC) z += r.d->obj[j] * spx_nonbasic_value(r.lp, j);
  for (int p = 0; p < r.m; ++p) {
    const int j = r.s->basishead[p];
    if (j < r.d->ncols) z += r.d->obj[j] * r.s->xbasic[p];
  }
  env_charge(r.env, uint64_t(r.nv) + uint64_t(r.m));
  return z + r.d->objoffset;
}

// Sum of the basic variables' bound violations.
double violation_sum(primalrun &r) {
  double sum = 0;
  for (int p = 0; p < r.m; ++p) sum += violation(r, p);
  env_charge(r.env, uint64_t(r.m) + 1);
  return sum;
}

// Measure of the phase: in phase 1 the sum of violations plus the weighted
// objective (minimisation form) of the composite costs, in phase 2 the
// objective.
double phase_measure(primalrun &r) {
  if (r.phase == PRIMAL_PHASE_2) return user_objective(r);
  const double sum = violation_sum(r), w = r.ps->p1weight;
  return w == 0.0 ? sum : sum + w * r.objsen * user_objective(r);
}

// Measure the log shows and the objective limit reads: the sum of
// violations in phase 1, the objective in phase 2.
double logged_measure(primalrun &r) { return r.phase == PRIMAL_PHASE_2 ? user_objective(r) : violation_sum(r); }

// Weight of the objective in the composite phase-1 costs: the largest
// objective coefficient weighs as much as a unit violation, so that the
// objective steers among the many columns whose violation rates tie (a
// network's flows) and phase 1 ends near the optimum. Measured shares of
// 0.1, 0.3, 3 and 10 did worse on the generated multicommodity LPs; 0 for a
// zero objective.
double composite_weight(primalrun &r) {
  double big = 0;
  for (int j = 0; j < r.d->ncols; ++j) big = std::max(big, std::fabs(r.d->obj[j]));
  env_charge(r.env, uint64_t(r.d->ncols) + 1);
  return big > 0 ? 1.0 / big : 0.0;
}

// Duals of the phase's basic costs and the reduced costs of every variable
// from scratch (negated at the upper bound; 0 for basic variables): the
// values the solution record keeps after the run.
void compute_duals(primalrun &r) {
  double *pi = r.s->pi;
  lu_visit(r.lp->factor, [&](auto *F) { lu_btran_dense(F, pi, r.s->bcost, r.clock); });
  for (int j = 0; j < r.nv; ++j) {
    const int st = r.s->varstat[j];
    if (st == VSTAT_BASIC) {
      r.s->dj[j] = 0.0;
      continue;
    }
    packedvec a;
    spx_get_column(r.lp, j, &a);
    double dj = r.phase == PRIMAL_PHASE_2 ? phase2_cost(r, j) : phase1_objective_cost(r, j);
    for (int e = 0; e < a.len; ++e) dj -= pi[a.ind[e]] * a.val[e];
    dj = st == VSTAT_UPPER ? -dj : dj;
    // A fixed column sits at whichever of its equal bounds makes its
    // reduced cost nonnegative.
    if (dj < 0 && j < r.ns && r.ps->lb[j] == r.ps->ub[j] && (st == VSTAT_LOWER || st == VSTAT_UPPER)) {
      r.s->varstat[j] = st == VSTAT_LOWER ? VSTAT_UPPER : VSTAT_LOWER;
      dj = -dj;
    }
    r.s->dj[j] = dj;
  }
  env_charge(r.env, 3 * uint64_t(r.nv) + uint64_t(r.m) + 1);
}

// The pricing costs of the phase (the active record's price array, or the
// partial record's structural costs) and the duals and reduced costs of the
// active pricing kind from scratch.
int reprice(primalrun &r) {
  spx_refresh_all_prices(r.lp, r.clock);
  if (partialprice *pp = r.ps->partial) {
    for (int j = 0; j < r.ns; ++j)
      pp->cost[j] = r.phase == PRIMAL_PHASE_2 ? phase2_cost(r, j) : phase1_objective_cost(r, j);
    env_charge(r.env, uint64_t(r.ns) + 1);
  }
  r.ps->reprice = 0;
  return spx_primal_reprice(r.env, r.ps, r.lp, r.clock);
}

// After a factorization: the basic values from scratch, the phase and the
// prices. Rejected candidates were re-admitted before it.
bool shift_drift(primalrun &r);

// Whether a composite phase 1 has stopped lowering the violations (checked
// after each factorization with their sum): less than a tenth off the sum
// of the window's start after max(200, m) iterations. On an
// infeasible LP the composite then walks the objective over a nearly
// constant sum, which proves nothing.
bool composite_stalled(primalrun &r, double sum) {
  if (r.phase != PRIMAL_PHASE_1 || r.ps->p1weight == 0.0) return false;
  if (r.p1window < 0 || sum < r.p1windowsum * 0.9) {
    r.p1window = r.itcnt;
    r.p1windowsum = sum;
    return false;
  }
  return r.itcnt - r.p1window >= std::max<int64_t>(200, r.m);
}

// A repair of a singular basis inside a factorization adds artificial
// columns (after the slack list's, 0 <= x <= 0): the run's variable count
// follows them and they get their working bounds before any value is
// judged against them.
void take_added_columns(primalrun &r) {
  for (int j = r.nv; j < r.d->ncolsused; ++j) spx_var_bounds(r.lp, j, &r.ps->lb[j], &r.ps->ub[j]);
  r.nv = r.d->ncolsused;
}

int after_factor(primalrun &r) {
  take_added_columns(r);
  ++r.factor_count;
  r.factored = 1;
  const bool was_feasible = r.phase == PRIMAL_PHASE_2;
  if (was_feasible) shift_drift(r);
  const bool stalled = composite_stalled(r, decide_phase(r));
  if (was_feasible && r.phase == PRIMAL_PHASE_1 && !r.pert.active) ++r.returns;
  if (stalled) {
    r.ps->p1weight = 0.0;
    decide_phase(r);
  }
  r.s->objval = phase_measure(r);
  if (stalled) spx_progress_start(&r.monitor, r.lp);
  const int st = reprice(r);
  r.fresh = st == 0;
  return st;
}

// Factorizes the basis head afresh (rejected candidates become eligible
// again) and recomputes values and prices.
int refactor(primalrun &r) {
  spx_refresh_marked_columns(r.lp, r.clock);
  const int st = spx_refactor(r.env, r.lp);
  if (st) return st;
  spx_solve_basic_values(r.lp, r.s->xbasic, r.clock);
  return after_factor(r);
}

// What refactor does after the factorization, for a basis whose fresh
// factor is still the current one.
int after_same_factor(primalrun &r) {
  spx_refresh_marked_columns(r.lp, r.clock);
  spx_solve_basic_values(r.lp, r.s->xbasic, r.clock);
  return after_factor(r);
}

// Drops candidate q until the next factorization: rejected class, price
// excluded, the pricing told.
void reject(primalrun &r, int q) {
  if (q < r.d->ncolsslack && r.lp->work->colclass) {
    if (r.lp->work->colclass[q] != PRIMAL_MARK_EXCLUDED) ++r.ps->nexcluded;
    r.lp->work->colclass[q] = PRIMAL_MARK_EXCLUDED;
  }
  spx_refresh_column_prices(r.lp, q);
  r.s->dj[q] = 1e37;
  spx_primal_pricing_columns_changed(r.ps, r.lp, 1, &q, r.clock);
}

// Direction of entering variable q ('I' increase, 'D' decrease) and the
// objective change per unit step.
char entering_direction(const primalrun &r, int q, double *slope) {
  const int st = r.s->varstat[q];
  const double dj = r.s->dj[q];
  if (st == VSTAT_UPPER) {
    *slope = dj;  // stored negated: the true reduced cost is -dj, the step decreases
    return 'D';
  }
  if (st == VSTAT_FREE && dj > 0) {
    *slope = -dj;
    return 'D';
  }
  *slope = dj;
  return 'I';
}

// Longest move of entering variable q in direction dir before it meets a
// bound of its own: the bound range from a bound, the distance from its
// value to the bound ahead for a free or superbasic variable.
double entering_range(const primalrun &r, int q, char dir) {
  const double lb = r.ps->lb[q], ub = r.ps->ub[q];
  if (r.s->varstat[q] == VSTAT_FREE) {
    const double x = spx_nonbasic_value(r.lp, q);
    if (dir == 'I') return ub >= PRIMAL_INF ? RATIO_INF : std::max(0.0, ub - x);
    return lb <= -PRIMAL_INF ? RATIO_INF : std::max(0.0, x - lb);
  }
  return (lb <= -PRIMAL_INF || ub >= PRIMAL_INF) ? RATIO_INF : ub - lb;
}

// Column q of [A I] solved with the current factor into the work vector,
// with a valid list of its nonzero positions.
workvec *entering_column(primalrun &r, int q) {
  workvec *col = r.lp->work->vec;
  packedvec a;
  spx_get_column(r.lp, q, &a);
  // At measured iterations the counted twin solves the column (the same
  // result and column spike) and its work count enters the pricing
  // statistics in the units of the counted row solves.
  if (lpopt_primal_norm_check_due(r.lp)) {
    uint64_t work = 0;
    lu_visit(r.lp->factor, [&](auto *F) { lu_ftran_spike_packed(F, col, &a, &work, r.clock); });
    lpopt_primal_count_ftran_pass(r.lp, int64_t(work));
  } else {
    lu_visit(r.lp->factor, [&](auto *F) { lu_ftran_spike(F, col, &a, r.clock); });
  }
  if (col->count < 0) {
    col->count = 0;
    for (int i = 0; i < r.m; ++i)
      if (col->val[i] != 0.0) col->ind[col->count++] = i;
  }
  return col;
}

// Bounds the ratio test sees by position: in phase 1 a variable below its
// lower bound may rise to it (and one above its upper bound fall to it)
// but is not held by the bound it already violates. Phase 1 judges a
// violation by the tolerance of its costs: a variable that carries a
// phase-1 cost is held where its cost changes, else a step that its cost
// makes improving would run past the bound unblocked. The ratio test
// reads the bounds of the positions of the entering column alone, so only
// those are set.
void ratio_bounds(primalrun &r, const workvec *col) {
  const double tol = r.phase == PRIMAL_PHASE_1 ? r.ps->p1feastol : r.ps->feastol;
  for (int k = 0; k < col->count; ++k) {
    const int p = col->ind[k];
    double lo, up;
    walls(r, p, &lo, &up);
    const double x = r.s->xbasic[p];
    if (r.phase == PRIMAL_PHASE_1) {
      if (lo > -PRIMAL_INF && x < lo - tol) {
        up = lo;
        lo = -RATIO_INF;
      } else if (up < PRIMAL_INF && x > up + tol) {
        lo = up;
        up = RATIO_INF;
      }
    } else {
      // A value already beyond a bound (a step the Harris tolerance
      // allowed) is held where it is: no step moves it further out.
      lo = std::min(lo, x);
      up = std::max(up, x);
    }
    r.blo[size_t(p)] = lo <= -PRIMAL_INF ? -RATIO_INF : lo;
    r.bup[size_t(p)] = up >= PRIMAL_INF ? RATIO_INF : up;
  }
  env_charge(r.env, 2 * uint64_t(r.m) + 1);
}

// Status the leaving variable takes: the bound of its own that its new
// value is nearest to.
int leaving_status(const primalrun &r, int j, double value) {
  const double lb = r.ps->lb[j], ub = r.ps->ub[j];
  if (lb <= -PRIMAL_INF) return ub >= PRIMAL_INF ? VSTAT_LOWER : VSTAT_UPPER;
  if (ub >= PRIMAL_INF) return VSTAT_LOWER;
  return std::fabs(value - lb) <= std::fabs(ub - value) ? VSTAT_LOWER : VSTAT_UPPER;
}

// Whether no basic variable violates a bound by the feasibility tolerance.
// The scan starts at the position found infeasible last and wraps around:
// in phase 1 that one mostly still is, and positions found feasible are
// not walked again at every step.
bool basis_feasible(primalrun &r) {
  const int from = r.p1hint < r.m ? r.p1hint : 0;
  for (int k = 0; k < r.m; ++k) {
    const int i = from + k < r.m ? from + k : from + k - r.m;
    if (violation(r, i) != 0.0) {
      r.p1hint = i;
      return false;
    }
  }
  return true;
}

// The entries of dl in ascending position order (the order of a scan over
// all positions).
void sort_by_position(primalrun &r, packedvec *dl) {
  auto &v = r.p1sort;
  v.resize(size_t(dl->len));
  for (int k = 0; k < dl->len; ++k) v[size_t(k)] = {dl->ind[k], dl->val[k]};
  std::sort(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (int k = 0; k < dl->len; ++k) {
    dl->ind[k] = v[size_t(k)].first;
    dl->val[k] = v[size_t(k)].second;
  }
}

// Appends the phase-1 cost change of position i to dl when the violation
// part of its cost no longer matches its value.
inline void note_p1cost(primalrun &r, packedvec *dl, int i) {
  double &sign = r.p1sign[size_t(i)];
  const double c = phase1_sign(r, i);
  if (c != sign) {
    util_pvec_append(dl, i, c - sign);
    sign = c;
    r.s->bcost[i] = c + phase1_objective_cost(r, r.s->basishead[i]);
  }
}

// Duals and reduced costs after a basis change (rpos < 0: bound flip of q;
// col: the entering column, whose positions are the basic values the step
// moved). In phase 1 the basic values moved, so the phase-1 costs of
// positions that became feasible (or infeasible) change: their changes
// travel with the update as a cost-change list, in position order. A
// phase 1 that became feasible moves to phase 2 with the prices
// recomputed.
int update_prices(primalrun &r, int q, int rpos, int p, int enterstat, double t, double dp, double dq,
                  const packedvec *rho, const workvec *pivrow, const workvec *col) {
  packedvec *dl = &r.ps->rowvec;
  dl->len = 0;
  double *cb = r.s->bcost;
  if (r.phase == PRIMAL_PHASE_1) {
    if (basis_feasible(r)) {
      decide_phase(r);
      return reprice(r);
    }
    // q enters at rpos with its nonbasic cost (the objective part); the
    // violation part of its cost is picked up at the next change.
    if (rpos >= 0) {
      cb[rpos] = phase1_objective_cost(r, q);
      r.p1sign[size_t(rpos)] = 0.0;
    }
    if (r.p1current) {
      // Only the moved positions (and the one left pending by the last
      // change) can have changed their cost.
      const int pending = r.p1pending;
      if (pending >= 0 && pending != rpos) note_p1cost(r, dl, pending);
      for (int k = 0; k < col->count; ++k)
        if (const int i = col->ind[k]; i != rpos) note_p1cost(r, dl, i);
      if (dl->len > 1) sort_by_position(r, dl);
    } else {
      for (int i = 0; i < r.m; ++i)
        if (i != rpos) note_p1cost(r, dl, i);
    }
    r.p1current = true;
    r.p1pending = rpos;
    env_charge(r.env, 2 * uint64_t(r.m) + 1);
  } else if (rpos >= 0) {
    cb[rpos] = phase2_cost(r, q);
  }
  spx_primal_pricing_update(r.ps, q, rpos, p, enterstat, dl, t, dp, dq, r.lp, r.s->pi, rho, r.s->dj, pivrow, r.clock);
  return 0;
}

// ---- perturbation ----

// Perturbation: the bounds of the basic variables (and of every variable
// as it enters) move outward by random amounts, so that degenerate
// vertices become proper ones and the walk leaves them. The problem's own
// bound and right-hand-side arrays carry the moved values while it is in
// force, so that every value of the run (nonbasic values, basic values
// solved afresh) is the one of the moved problem; `restore` puts the saved
// arrays back on every exit.
struct moved_bounds {
  lpdata *d = nullptr;
  std::vector<double> lb, ub, rhs;
  bool active = false;
  ~moved_bounds() { restore(); }
  void save(lpdata *dd) {
    d = dd;
    lb.assign(d->lb, d->lb + d->ncolsext);
    ub.assign(d->ub, d->ub + d->ncolsext);
    rhs.assign(d->rhs, d->rhs + d->nrows);
    active = true;
  }
  void restore() {
    if (!active) return;
    std::copy(lb.begin(), lb.end(), d->lb);
    std::copy(ub.begin(), ub.end(), d->ub);
    std::copy(rhs.begin(), rhs.end(), d->rhs);
    active = false;
  }
};

// Moves the bounds of basic structural j outward (fixed columns stay).
void move_bounds(primalrun &r, moved_bounds &mb, int j) {
  if (j >= r.ns || r.lp->work->colclass[j] == SPX_CLASS_FIXED) return;
  const double mag = r.pert.magnitude;
  lpdata *d = r.d;
  if (d->lb[j] > -PRIMAL_INF && d->lb[j] == mb.lb[size_t(j)]) d->lb[j] -= util_random_double(r.env) * mag;
  if (d->ub[j] < PRIMAL_INF && d->ub[j] == mb.ub[size_t(j)]) d->ub[j] += util_random_double(r.env) * mag;
  r.ps->lb[j] = d->lb[j];
  r.ps->ub[j] = d->ub[j];
}

// The bounds of the basic variables that have not moved yet move outward
// (a slack's through its row's right-hand side, which moves that slack's
// value alone).
void move_basic_bounds(primalrun &r, moved_bounds &mb) {
  for (int p = 0; p < r.m; ++p) {
    const int j = r.s->basishead[p];
    if (j < r.ns) {
      move_bounds(r, mb, j);
    } else if (j < r.d->ncolsslack) {
      const int k = j - r.ns, row = r.d->slackrow[k];
      if (r.d->rhs[row] == mb.rhs[size_t(row)])
        r.d->rhs[row] += r.d->slackcoef[k] * util_random_double(r.env) * r.pert.magnitude;
    }
  }
  env_charge(r.env, 3 * uint64_t(r.m) + 1);
}

// After bounds moved: the basic values solved again, the phase decided and
// the prices afresh; the measure then taken is the one a repeat is judged
// by.
int after_moving(primalrun &r) {
  spx_solve_basic_values(r.lp, r.s->xbasic, r.clock);
  decide_phase(r);
  r.pert_measure = phase_measure(r);
  return reprice(r);
}

// Starts a perturbation: the basic variables' bounds move outward (a
// slack's through its row's right-hand side), the basic values are solved
// again and the phase decided.
int perturb_start(primalrun &r, moved_bounds &mb) {
  perturbstate &pt = r.pert;
  ++pt.count;
  if (pt.count > 1) pt.magnitude = std::min(1e-6, pt.magnitude / 10);
  // The moved bounds must count: the tolerances go below the magnitude,
  // else the Harris ratio test sees the old ties.
  if (pt.magnitude < 100 * r.ps->p1feastol) r.ps->p1feastol = pt.magnitude / 100;
  if (!mb.active) mb.save(r.d);
  move_basic_bounds(r, mb);
  pt.active = 1;
  if (r.env->gen->SIMDISPLAY)
    msg_print(r.env->resch, pt.count > 1 ? "Reperturbation started.\n" : "Perturbation started.\n");
  if (r.lp->work) r.lp->work->perturbmark = 1;
  return after_moving(r);
}

// Bound shifting against numerical drift: a fresh factor in phase 2 finds
// basic values a little beyond their bounds (rounding since the last
// factorization). Instead of a return to phase 1, the bounds they violate
// move to the values (a basic slack's through its row's right-hand side,
// which moves that slack alone), kept with the saved data until the
// removal at the end of the run. Not when a violation is more than drift
// (100 x the feasibility tolerance), when an artificial violates its
// bounds, or after the second removal in the run (no endless shift and
// remove).
bool shift_drift(primalrun &r) {
  if (!r.moved || r.removals >= 2) return false;
  const double limit = 100 * r.ps->feastol;
  bool any = false;
  for (int p = 0; p < r.m; ++p) {
    const double v = violation(r, p);
    if (v == 0.0) continue;
    if (v > limit || r.s->basishead[p] >= r.d->ncolsslack) return false;
    any = true;
  }
  env_charge(r.env, uint64_t(r.m) + 1);
  if (!any) return false;
  moved_bounds &mb = *r.moved;
  if (!mb.active) mb.save(r.d);
  lpdata *d = r.d;
  for (int p = 0; p < r.m; ++p) {
    if (violation(r, p) == 0.0) continue;
    const int j = r.s->basishead[p];
    const double x = r.s->xbasic[p];
    if (j < r.ns) {
      if (x < r.ps->lb[j])
        d->lb[j] = r.ps->lb[j] = x;
      else
        d->ub[j] = r.ps->ub[j] = x;
    } else {
      const int k = j - r.ns, row = d->slackrow[k];
      d->rhs[row] -= d->slackcoef[k] * x;
      r.s->xbasic[p] = 0.0;
    }
    ++r.nshift;
  }
  return true;
}

// Removes the perturbation or shifts in force: the problem's bounds and
// right-hand sides, the basic values solved again, the feasibility and
// phase-2 optimality tolerances of the parameters, phase and prices afresh
// (*err the failure of the reprice, else 0). False when none was in force.
bool perturb_remove(primalrun &r, moved_bounds &mb, int *err) {
  *err = 0;
  if (!r.pert.active && !mb.active) return false;
  if (r.env->gen->SIMDISPLAY) {
    if (r.pert.active)
      msg_print(r.env->resch, "Removing perturbation.\n");
    else
      msg_print(r.env->resch, "Removing shift (%lld).\n", (long long)r.nshift);
  }
  ++r.removals;
  r.nshift = 0;
  spx_progress_start(&r.monitor, r.lp);
  mb.restore();
  for (int j = 0; j < r.ns; ++j) {
    r.ps->lb[j] = r.d->lb[j];
    r.ps->ub[j] = r.d->ub[j];
  }
  r.pert.active = 0;
  if (r.lp->work) r.lp->work->perturbmark = 0;
  // The phase-1 optimality tolerance stays: a raise by the progress monitor
  // (rates of rounding size) goes back only with the tightening at the end,
  // once per run, so that a walk on such rates cannot start over after
  // every removal.
  r.ps->opttol = r.env->gen->EPOPT;
  r.ps->feastol = r.env->gen->EPRHS;
  r.ps->p1feastol = r.ps->feasfloor = r.ps->feastol;
  r.fresh = 0;
  spx_solve_basic_values(r.lp, r.s->xbasic, r.clock);
  decide_phase(r);
  r.s->objval = phase_measure(r);
  *err = reprice(r);
  return true;
}

// Progress monitor hooks: the measure of the phase into the solution
// record, and a perturbation started when the measure stalls.
void monitor_objective(vntenv *, vntlp *, void *owner) {
  primalrun &r = *static_cast<primalrun *>(owner);
  r.s->objval = phase_measure(r);
}
// Whether most of the basic positions at a bound hold artificial columns.
// The perturbation moves the bounds of structural columns and slacks; an
// artificial stays at zero, so it cannot break the ties those positions
// make, and the moved bounds then only steer the pivots. From the slack
// basis of a multicommodity flow (mcf-200k without presolve: 29229 of the
// 38089 degenerate positions artificial when the stall came) the perturbed
// run was not done after 300 s and 89202 iterations; unperturbed it took
// 25113 (with the composite's weight cut, drop_objective_weight).
bool degenerate_artificials(primalrun &r) {
  int degenerate = 0, artificial = 0;
  for (int p = 0; p < r.m; ++p) {
    double lo, up;
    walls(r, p, &lo, &up);
    const double x = r.s->xbasic[p], tol = r.ps->feastol;
    if (std::fabs(x - lo) > tol && std::fabs(x - up) > tol) continue;
    ++degenerate;
    if (r.s->basishead[p] >= r.d->ncolsslack) ++artificial;
  }
  env_charge(r.env, 2 * uint64_t(r.m) + 1);
  return 2 * int64_t(artificial) > degenerate;
}

// A stall starts a perturbation, unless the degenerate positions are mostly
// artificials.
int monitor_restart(vntenv *, vntlp *, void *owner) {
  primalrun &r = *static_cast<primalrun *>(owner);
  if (degenerate_artificials(r)) return 0;
  return perturb_start(r, *r.moved);
}

// The measure stalled in phase 1 while perturbed: the duals from scratch,
// and the phase-1 optimality tolerance from their residual, grown when the
// residual did not raise it. Reduced costs of rounding size (large duals
// of an ill-conditioned basis) then no longer count as improving, and a
// walk between columns whose rates are such noise ends. The growth stops
// at the phase-2 optimality tolerance: a rate below it is no improvement
// in phase 2 either, and one above it still proves nothing.
//
// A measure that has not moved (by more than 1e-9 of itself) since the
// perturbation started or since the last stall is a cycle among variables
// that became basic after the start and whose bounds never moved: an
// entering slack keeps its row's right-hand side, only structural columns
// move as they enter (klein3 with full pricing: thirteen slacks in turn in
// phase 1, for ever). The bounds of the basic variables not yet moved move
// now, in either phase. 0 or the failure of the reprice, which the progress
// check returns and the loop ends with (prices left stale would steer the
// next iterations).
int monitor_stalled(vntenv *, vntlp *, void *owner, int phase) {
  primalrun &r = *static_cast<primalrun *>(owner);
  const double now = phase_measure(r);
  if (std::fabs(now - r.pert_measure) <= 1e-9 * std::max(1.0, std::fabs(now))) {
    move_basic_bounds(r, *r.moved);
    return after_moving(r);
  }
  r.pert_measure = now;
  if (phase != PRIMAL_PHASE_1) return 0;
  compute_duals(r);
  double &tol = r.ps->p1opttol;
  const double before = tol;
  spx_dual_residual_tolerance(r.lp, &tol, r.clock);
  if (!(tol > before) && tol < r.ps->opttol) {
    spx_grow_perturbation_base(&tol);
    tol = std::min(tol, r.ps->opttol);
  }
  return reprice(r);
}

void setup_perturbation(primalrun &r, moved_bounds *mb) {
  spx_perturb_init(&r.pert, r.env);
  r.moved = mb;
  r.ps->perturb = &r.pert;
  progressmon &pm = r.monitor;
  pm.hooks = progress_hooks{};
  pm.hooks.owner = &r;
  pm.hooks.objective = monitor_objective;
  pm.hooks.restart = monitor_restart;
  pm.hooks.primal_phase = &r.phase;
  pm.hooks.primal_perturb = &r.pert;
  pm.hooks.primal_stalled = monitor_stalled;
  spx_progress_init(&pm, r.env, r.lp);
  r.ps->progress = &pm;
}

// ---- iteration step ----

enum { STEP_OK = 0, STEP_NONE = -1, STEP_UNBOUNDED = -2, STEP_REFUSED = -3, STEP_REFACTOR = -4 };

// Keeps q as the fallback when the pivot the ratio test refused is the
// largest relative to the column of all refused so far.
void note_fallback(primalrun &r, int q, const workvec *col) {
  const int p = r.ps->ratio->result;
  if (p < 0) return;
  double big = 0;
  for (int k = 0; k < col->count; ++k) big = std::max(big, std::fabs(col->val[col->ind[k]]));
  env_charge(r.env, uint64_t(col->count) + 1);
  const double u = big > 0 ? std::fabs(col->val[p]) / big : 0.0;
  if (u > r.fallback_u) {
    r.fallback = q;
    r.fallback_u = u;
  }
}

// One primal iteration with entering variable q: ratio test, then the basis
// change or the bound flip of q, and the price update.
int step(primalrun &r, int q, int *enter, int *leave, bool forced = false) {
  double slope = 0;
  const char dir = entering_direction(r, q, &slope);
  workvec *col = entering_column(r, q);
  ratio_bounds(r, col);
  primal_ratio_in in;
  in.x = r.s->xbasic;
  in.lb = r.blo.data();
  in.ub = r.bup.data();
  in.head = r.s->basishead;
  in.entering = q;
  in.elb = &r.ps->lb[q];
  in.eub = &r.ps->ub[q];
  in.entering_structural = q < r.ns;
  ratiotest *rt = r.ps->ratio;
  rt->harristol = r.ps->p1feastol;
  const double limit = entering_range(r, q, dir);
  // Phase 1 passes the breakpoints of infeasible basic variables while the
  // sum of violations still falls along the step; it reads the variables'
  // working bounds, the positions' phase-1 costs and the index ranges
  // (slacks from ns on, artificials from the variable count on).
  const bool passing = r.phase == PRIMAL_PHASE_1 && r.p1passing;
  if (passing) {
    in.wlb = r.ps->lb;
    in.wub = r.ps->ub;
    in.pcost = r.p1sign.data();
    in.ns = r.ns;
    in.nvars = r.d->ncolsslack;
  }
  const int res = passing ? spx_primal_ratio_core(rt, in, dir, col, slope, limit, r.clock)
                          : spx_primal_ratio_for_core(rt, in, dir, col, slope, limit, r.clock);
  if (res == RATIO_UNBOUNDED) return STEP_UNBOUNDED;
  if (res == RATIO_REFUSED && !(forced && rt->result >= 0)) {
    note_fallback(r, q, col);
    return STEP_REFUSED;
  }
  r.objchange = rt->objchange;
  // The objective measure is the loop's: the basis change keeps it.
  static const double kNoChange = 0.0;
  spx_change_data data;
  data.xb = r.s->xbasic;
  data.objchange = &kNoChange;
  spx_change_info info;
  // True reduced cost of q (stored negated at its upper bound).
  const double dq = r.s->varstat[q] == VSTAT_UPPER ? -r.s->dj[q] : r.s->dj[q];
  *enter = q;
  if (rt->result < 0) {
    *leave = -1;
    const int to = dir == 'I' ? VSTAT_UPPER : VSTAT_LOWER;
    const int st = spx_change_basis(r.env, r.lp, -1, to, q, nullptr, col, nullptr, nullptr, data, &info);
    if (st) return STEP_REFACTOR;
    return update_prices(r, q, -1, -1, to, 0, 0, 0, nullptr, nullptr, col) ? STEP_REFACTOR : STEP_OK;
  }
  const int p = rt->result;
  const int j = r.s->basishead[p];
  const double a = col->val[p];
  const double value = dir == 'I' ? r.s->xbasic[p] - rt->step * a : r.s->xbasic[p] + rt->step * a;
  const int leavestat = leaving_status(r, j, value);
  *leave = j;
  if (a == 0.0) return STEP_REFUSED;
  // The edge weights follow the pivot before the header changes; the row
  // of B^-1 and the pivot row they compute serve the price update.
  const packedvec *rho = nullptr;
  const workvec *pivrow = nullptr;
  if (r.ps->devex || r.ps->pse) spx_primal_norms_update(r.ps, r.lp, p, j, q, col, &rho, &pivrow, r.clock);
  const int st = spx_change_basis(r.env, r.lp, p, leavestat, q, nullptr, col, nullptr, nullptr, data, &info);
  if (st == RATIO_REFUSED) return STEP_REFUSED;
  if (st) return STEP_REFACTOR;
  // The bounds of the entering variable move with the perturbation (a
  // basic variable's bounds do not change any value).
  if (r.pert.active) move_bounds(r, *r.moved, q);
  if (info.refactored) {
    spx_refresh_marked_columns(r.lp, r.clock);
    return after_factor(r) ? STEP_REFACTOR : STEP_OK;
  }
  const double t = dq / a;
  return update_prices(r, q, p, j, VSTAT_BASIC, t, leavestat == VSTAT_UPPER ? t : -t, dq, rho, pivrow, col)
             ? STEP_REFACTOR
             : STEP_OK;
}

// A nonbasic variable between equal bounds (an artificial column, which no
// fixed-column mark covers) priced as improving: its status moves to the
// other bound and its reduced cost changes sign, with no solve, ratio test
// or iteration, since nothing moves. An artificial that left the basis in
// phase 1, or moving up to its bound, keeps the lower status with a
// negative reduced cost; on multicommodity flows, whose equality rows start
// with artificials, such moves were a fifth of the iterations, and a
// degenerate ratio test could take the artificial back into the basis.
// False for any other candidate.
bool zero_range_flip(primalrun &r, int q) {
  const int st = r.s->varstat[q];
  if (r.ps->lb[q] != r.ps->ub[q] || (st != VSTAT_LOWER && st != VSTAT_UPPER)) return false;
  r.s->varstat[q] = st == VSTAT_LOWER ? VSTAT_UPPER : VSTAT_LOWER;
  r.s->dj[q] = -r.s->dj[q];
  spx_primal_pricing_columns_changed(r.ps, r.lp, 1, &q, r.clock);
  return true;
}

// ---- logs ----

void log_iteration(primalrun &r) {
  vntenv *env = r.env;
  if (r.itcnt <= 1) msg_print(env->resch, "\nIteration log . . .\n");
  if (r.phase == PRIMAL_PHASE_1)
    msg_print(env->resch, "Iteration: %5lld    %s = %20.6f\n", (long long)r.itcnt,
              r.d->rowscale ? "Scaled infeas" : "Infeasibility", r.obj);
  else
    msg_print(env->resch, "Iteration: %5lld    Objective     = %20.6f\n", (long long)r.itcnt, r.obj);
  msg_flush_channel(env->resch);
}

// Variable j in the pivot log's 23-character form: a structural column's
// name; for a range column, slack or artificial its row's name in 17
// characters and the kind.
std::string pivot_name(const primalrun &r, int j) {
  char buf[600];
  const lpdata *d = r.d;
  if (j < d->ncols) {
    std::snprintf(buf, sizeof buf, "%23s", util_colname(r.env, d->colname, d->ncols, j));
  } else {
    const bool range = j < r.ns;
    const int row = range ? d->matind[d->matbeg[j]] : d->slackrow[j - r.ns];
    const char *kind = range ? " range" : j < d->ncolsslack ? " slack" : " artif";
    std::snprintf(buf, sizeof buf, "%17s%s", util_rowname(r.env, d->rowname, d->nrows, row), kind);
  }
  return buf;
}

// One pivot line: iteration (marked in phase 1, "s" when scaled), the
// measure of the phase, the entering variable and the leaving one or the
// bound the entering variable flipped to.
void log_pivot(primalrun &r, int enter, int leave) {
  vntenv *env = r.env;
  std::string line;
  if (r.itcnt <= 1)
    line = std::string("\nIteration           Objective     ") + "       In Variable           Out Variable\n";
  char buf[64];
  const bool p1 = r.phase == PRIMAL_PHASE_1;
  std::snprintf(buf, sizeof buf, p1 ? (r.d->rowscale ? "%6lld sI" : "%6lld  I") : "%6lld   ", (long long)r.itcnt);
  line += buf;
  std::snprintf(buf, sizeof buf, std::fabs(r.obj) < 1e11 ? "%20.6f" : "%20.6e", r.obj);
  line += buf;
  line += pivot_name(r, enter);
  if (leave >= 0)
    line += pivot_name(r, leave) + "\n";
  else
    line += r.s->varstat[enter] == VSTAT_UPPER ? "    goes to upper bound\n" : "    goes to lower bound\n";
  msg_print(env->resch, "%s", line.c_str());
  msg_flush_channel(env->resch);
}

// Whether every nonbasic variable that can move prices out within tol on
// reduced costs computed from scratch (a free or superbasic one by the
// size of its reduced cost).
bool prices_out(primalrun &r, double tol) {
  compute_duals(r);
  for (int j = 0; j < r.nv; ++j) {
    const int st = r.s->varstat[j];
    if (st == VSTAT_BASIC || r.ps->lb[j] == r.ps->ub[j]) continue;
    const double d = st == VSTAT_FREE ? -std::fabs(r.s->dj[j]) : r.s->dj[j];
    if (d < -tol) return false;
  }
  env_charge(r.env, uint64_t(r.nv) + 1);
  return true;
}

// An optimal end is accepted at the optimality tolerance only after the
// first tight rounds: while reduced costs beyond the tight tolerance remain,
// the run goes on pricing with it.
bool tighten_acceptance(primalrun &r, int *rounds) {
  const double tol = SPX_TIGHT_FACTOR * r.env->gen->EPOPT;
  if (r.phase != PRIMAL_PHASE_2 || *rounds >= SPX_TIGHT_ROUNDS || r.ps->opttol <= tol) return false;
  if (prices_out(r, tol)) return false;
  ++*rounds;
  r.ps->opttol = tol;
  r.ps->reprice = PRIMAL_REPRICE;
  return true;
}

int start_weights(primalrun &r);

// Superbasic variables left at an optimum (members of the primal
// superbasic set that price out) go to a bound or into the basis by pivots,
// so that the solution is basic; the run goes on from the new basis. The
// threshold grows tenfold per clean-up up to the optimality tolerance; a
// clean-up that moves no member settles the rest at their nearer bound.
// True when the loop goes on; *st receives an error.
bool clean_superbasics(primalrun &r, double *tol, int *st) {
  *st = 0;
  const sbset *set = r.s->sbcols;
  if (r.phase != PRIMAL_PHASE_2 || !set || set->count == 0) return false;
  const int before = set->count;
  *st = spx_clean_superbasics_primal(r.env, r.lp, -*tol);
  if (!*st && set->count == before) *st = spx_clean_superbasics_primal(r.env, r.lp, -1e75);
  if (*st) return false;
  if (set->count > 0) *tol = std::min(10 * *tol, r.ps->opttol);
  // The clean-up counted its moves as iterations and left the ratio test
  // strict again.
  r.itcnt = r.s->itcnt;
  r.ps->ratio->relaxed = 1;
  if ((*st = refactor(r)) == 0) *st = start_weights(r);
  return *st == 0;
}

// After perturbation or shifts were removed at an optimum: whether the dual
// simplex finishes the run (FINISH_OTHER_SIMPLEX: -1 never, 1 always, 0
// when the basis left primal infeasible has many basic variables at a bound
// compared with the dual degenerate nonbasics). *counter counts the declined
// decisions and becomes -1 once the dual finish was chosen. The basic values
// are those perturb_remove solved afresh.
bool dual_finish_chosen(primalrun &r, int mode, int *counter) {
  if (mode == -1 || *counter == -1) return false;
  bool choose = mode == 1;
  if (!choose) {
    const double feastol = r.ps->feastol;
    int64_t violated = 0, pdegenerate = 0;
    for (int p = 0; p < r.m; ++p) {
      const int j = r.s->basishead[p];
      const double x = r.s->xbasic[p], lo = r.ps->lb[j], up = r.ps->ub[j];
      if (x < lo - feastol || x > up + feastol)
        ++violated;
      else if (x <= lo + feastol || x >= up - feastol)
        ++pdegenerate;
    }
    env_charge(r.env, uint64_t(r.m) + 1);
    if (violated == 0) return false;
    compute_duals(r);
    int64_t nonbasic = 0, ddegenerate = 0;
    for (int j = 0; j < r.nv; ++j) {
      if (r.s->varstat[j] == VSTAT_BASIC || r.ps->lb[j] == r.ps->ub[j]) continue;
      ++nonbasic;
      ddegenerate += std::fabs(r.s->dj[j]) < r.ps->opttol;
    }
    env_charge(r.env, uint64_t(r.nv) + 1);
    choose = double(r.m) / (*counter + 1) * double(ddegenerate) < double(pdegenerate - 10) * double(nonbasic);
  }
  if (choose)
    *counter = -1;
  else
    ++*counter;
  return choose;
}

// An end reached under tolerances looser than the parameters is checked
// once more with them: the feasibility and optimality tolerances go back to
// EPRHS and EPOPT and the phase-1 optimality tolerance to at most 1e-7,
// prices are recomputed and the run goes on. Once per run; true when the
// run goes on.
bool restore_tolerances(primalrun &r, bool *done) {
  const genparams *g = r.env->gen;
  primalstate *ps = r.ps;
  const bool loose = r.phase == PRIMAL_PHASE_1 ? ps->p1opttol > 1e-7 : g->EPRHS < ps->feastol || ps->opttol > g->EPOPT;
  if (*done || !loose) return false;
  *done = true;
  ps->feastol = g->EPRHS;
  ps->feasfloor = std::min(ps->feasfloor, ps->feastol);
  ps->p1feastol = std::min(ps->p1feastol, ps->feastol);
  r.p1current = false;  // the costs follow the tolerance at the next change
  ps->opttol = g->EPOPT;
  ps->p1opttol = std::min(ps->p1opttol, 1e-7);
  ps->reprice = PRIMAL_REPRICE;
  return true;
}

// A phase-1 end is a proof of infeasibility when no nonbasic variable
// can lower the sum of violations: within the pricing tolerance a rate
// below 0 is taken as 0, yet on a variable that may move without limit a
// rate above the rounding noise of its own terms lowers the sum by any
// amount, far out (nearly dependent rows whose feasible points lie at
// values of 1e9). Such an end goes on pricing, once, with the phase-1
// tolerance narrowed to the noise level. True when the run goes on.
bool phase1_unproven(primalrun &r, bool *done) {
  if (*done || r.phase != PRIMAL_PHASE_1 || r.ps->p1opttol <= 1e-12) return false;
  compute_duals(r);
  const double *pi = r.s->pi;
  bool unproven = false;
  uint64_t work = 0;
  for (int j = 0; j < r.nv && !unproven; ++j) {
    const int st = r.s->varstat[j];
    if (st == VSTAT_BASIC || r.ps->lb[j] == r.ps->ub[j]) continue;
    const double d = r.s->dj[j];  // negated at the upper bound
    const bool down = st == VSTAT_UPPER || (st == VSTAT_FREE && d > 0);
    const bool unlimited = down ? r.ps->lb[j] <= -PRIMAL_INF : r.ps->ub[j] >= PRIMAL_INF;
    if (!unlimited || (st == VSTAT_FREE ? d == 0 : d >= 0)) continue;
    packedvec a;
    spx_get_column(r.lp, j, &a);
    double size = 0;
    for (int e = 0; e < a.len; ++e) size += std::fabs(pi[a.ind[e]] * a.val[e]);
    work += 2 * uint64_t(a.len) + 1;
    unproven = std::fabs(d) > 1e-12 * size;
  }
  env_charge(r.env, work + uint64_t(r.nv) + 1);
  *done = true;
  if (!unproven) return false;
  r.ps->p1opttol = 1e-12;
  r.ps->reprice = PRIMAL_REPRICE;
  return true;
}

// Columns a singularity repair dropped from pricing (class
// PRIMAL_MARK_DROPPED) go back into pricing at an optimal or infeasible
// end, each with its reduced cost from the current duals (the phase's
// costs; -|d| for a free or superbasic column). A reduced cost below minus
// the phase's optimality tolerance is a violation: the first time the run
// goes on pricing with them; the second time the end is non-optimal (the
// outcomes of lpopt_release_verdict).
int reinclude_dropped(primalrun &r, int *attempts) {
  const simplexwork *w = r.lp->work;
  if (!w || !w->colclass || w->singular_count <= w->singular_grace) return RELEASE_NONE;
  vntenv *env = r.env;
  const lpdata *d = r.d;
  const bool display = env->gen->SIMDISPLAY != 0;
  const double tol = r.phase == PRIMAL_PHASE_1 ? r.ps->p1opttol : r.ps->opttol;
  const char *form = prob_is_scaled(r.lp) ? "Scaled reduced cost of dropped variable '%.255s' = %g\n"
                                          : "Reduced cost of dropped variable '%.255s' = %g\n";
  bool marked = false;
  int64_t violations = 0;
  for (int j = 0; j < d->ncols; ++j) {
    if (w->colclass[j] != PRIMAL_MARK_DROPPED) continue;
    marked = true;
    w->colclass[j] = d->lb[j] == d->ub[j] ? SPX_CLASS_FIXED : SPX_CLASS_ELIGIBLE;
    spx_refresh_column_prices(r.lp, j);
    double dj = 0;
    spx_reduced_cost(r.lp, j, &dj, r.s->pi, r.clock);
    if (r.s->varstat[j] != VSTAT_BASIC) r.s->dj[j] = dj;
    spx_primal_pricing_columns_changed(r.ps, r.lp, 1, &j, r.clock);
    if (r.s->varstat[j] == VSTAT_FREE) dj = -std::fabs(dj);
    if (r.s->varstat[j] == VSTAT_BASIC || w->colclass[j] == SPX_CLASS_FIXED || !(dj < -tol)) continue;
    ++violations;
    if (display) msg_print(env->warnch, form, util_colname(env, d->colname, d->ncols, j), dj);
  }
  env_charge(env, uint64_t(d->ncols) + 1);
  const int verdict = lpopt_release_verdict(env, marked, violations, attempts,
                                            "Dropped variables satisfy optimality criteria.\n",
                                            "Attempting to reinclude dropped variables.\n");
  if (verdict == RELEASE_RETRY) r.ps->reprice = PRIMAL_REPRICE;
  return verdict;
}

// Phase 1 goes on with a lighter objective: the first time with the weight
// cut to 0.3 of itself, after that with the violations alone; the costs,
// the measure and the prices afresh, and the progress reference from the
// new measure. Where the composite has stopped with violations left, the
// objective outweighs them along every improving edge; a lighter weight
// still steers the rest of phase 1 towards the optimum, where the
// violations alone end it anywhere (mcf-200k without presolve: the
// composite ended at 3038 units of violation, the violations alone ended
// phase 1 at an objective 14 % above the optimum and 1.1 % with the weight
// cut). Only the violations alone prove infeasibility.
int drop_objective_weight(primalrun &r) {
  r.ps->p1weight = r.p1cuts++ == 0 ? 0.3 * r.ps->p1weight : 0.0;
  decide_phase(r);
  r.s->objval = phase_measure(r);
  spx_progress_start(&r.monitor, r.lp);
  return reprice(r);
}

// Dual iterations on the run's basis: the dual loop works on the solution
// record's basis, values and factor with a dual state of pricing kind 5 made
// for it, under the primal state's tolerances. After the perturbation or
// shifts were removed at an optimum (the basis primal infeasible, nearly
// dual feasible) it works in phase 2 alone (phase2_only); on a basis whose
// phase 2 keeps gathering violations beyond the tolerance it runs both of
// its phases. The primal run then goes on from the basis it left, its own
// values, prices and weights afresh: its pricing confirms the dual's
// optimum or goes on where the dual stopped (a limit, dual infeasibility,
// a failed step). The primal pricing records stay out of the dual's basis
// changes. 0 or an error that ends the run; *stop receives a limit or stop
// request the dual run ended at (else 0), which ends the primal run too;
// *verdict the status the dual run ended with (0 when it handed back).
int dual_cleanup(primalrun &r, const spx_loop_args &args, bool phase2_only, int *stop, int *verdict) {
  *stop = 0;
  *verdict = 0;
  vntenv *env = r.env;
  vntlp *lp = r.lp;
  primalstate *ps = r.ps;
  ps->feastol = env->gen->EPRHS;
  ps->feasfloor = std::min(ps->feasfloor, ps->feastol);
  ps->p1feastol = std::min(ps->p1feastol, ps->feastol);
  const int n = r.d->ncolsslack;
  std::vector<int32_t> classes;
  if (lp->work && lp->work->colclass) classes.assign(lp->work->colclass, lp->work->colclass + n);
  psenorms *pse = ps->pse;
  ps->pse = nullptr;
  r.s->itcnt = r.itcnt;
  r.s->phase1cnt = r.phase1cnt;
  r.s->itcnt2 = r.itcnt2;
  r.s->method = 2;
  int st = lpopt_dual_state_for_primal(env, lp, 5);
  if (st == 0) {
    dualstate *ds = lp->dual;
    ds->cleanup_stop = phase2_only ? 1 : 0;
    ds->feastol = ps->feastol;
    ds->opttol = ds->opttol2 = ds->p1dualtol = ps->opttol;
    ds->recompute = DUAL_RECOMPUTE;
    spx_loop_args dargs = args;
    dargs.itcnt = r.itcnt;
    dargs.phase1cnt = r.phase1cnt;
    dargs.itcnt2 = r.itcnt2;
    int status = 0;
    st = lpopt_dual_loop_for_primal(env, lp, dargs, &status);
    if (status == VNT_STAT_ABORT_IT_LIM || abort_is_stop(status)) *stop = status;
    *verdict = status;
    r.itcnt = r.s->itcnt;
    r.phase1cnt = r.s->phase1cnt;
    r.itcnt2 = r.s->itcnt2;
  }
  spx_dual_state_free(lp);
  ps->pse = pse;
  if (!classes.empty()) std::copy(classes.begin(), classes.end(), lp->work->colclass);
  r.s->method = 1;
  lp->status = 0;
  r.s->pfeas = r.s->dfeas = -1;
  // A repair inside the dual run may have added artificial columns.
  take_added_columns(r);
  // Out of memory ends the run; a dual run that failed otherwise leaves a
  // basis the primal simplex goes on from (refactored, repaired if need be).
  if (st == VNTERR_NO_MEMORY) return st;
  spx_rowcopy_invalidate(lp);
  if (ps->devex || pse)
    if (int rc = spx_rowcopy_build(lp, r.clock)) return rc;
  if (int rc = refactor(r)) return rc;
  return start_weights(r);
}

// ---- the loop ----

// Returns to phase 1 from phase 2 after which the dual simplex decides.
constexpr int kReturnsToDual = 3;

struct loop_log {
  int64_t last_factor = -1;
  int last_phase = -1;
};

// Iterates until a status; returns 0 with *status set, or an error code.
int iterate(primalrun &r, const spx_loop_args &args, int *status) {
  vntenv *env = r.env;
  loop_log lg;
  int cbstop = 0, troubles = 0, stalls = 0, rejects = 0, tight_rounds = 0, err = 0;
  int finishes = 0;        // declined dual finishes; -1 once one was chosen
  bool handed = false;     // the dual simplex was given the basis for its verdict
  int reinclusions = 0;    // re-inclusions of columns dropped by repairs
  bool restored = false;   // the tolerances were restored to the parameters
  bool narrowed = false;   // the phase-1 end was checked for a proof
  bool narrowing = false;  // and the phase-1 pricing tolerance narrowed
  // A phase 1 that goes on under the narrowed tolerance and finds only
  // pivots too small to take ends as it would have without it.
  // The narrowed phase 1 looks for the few pivots that such rates allow;
  // it does not get a run of its own: past 2m + 100 iterations it ends
  // infeasible as before.
  int64_t narrowed_at = 0;
  auto unusable = [&]() {
    if (!narrowing || r.phase != PRIMAL_PHASE_1) return VNTERR_SINGULAR;
    *status = VNT_STAT_INFEASIBLE;
    return 0;
  };
  double cleantol = 1e-10;  // threshold of the superbasic clean-up
  int bulk_phase = -1;      // phase of the last bulk pivoting (-1: none this run)
  bulk_log blog;
  blog.start = blog.lasttime = util_time(env);
  const int64_t itlim = env->gen->ITLIM;
  const bool objlimit = r.objsen > 0 ? env->gen->OBJLLIM > -1e75 : env->gen->OBJULIM < 1e75;
  r.obj = logged_measure(r);
  spx_progress_start(&r.monitor, r.lp);
  for (;;) {
    const int answer = env_check_abort(env);
    if (r.itcnt >= itlim || args.abort || cbstop || answer) {
      if (answer >= 1000 && answer != ABORT_SIGNALLED) return answer;
      *status = cbstop ? ABORT_USER : r.itcnt >= itlim ? VNT_STAT_ABORT_IT_LIM : args.abort ? ABORT_USER : answer;
      if (*status == ABORT_SIGNALLED) *status = ABORT_USER;
      return 0;
    }
    // Phase 1 ends once each violation is within the tolerance, however
    // many are left; phase 2 can gather them into one basic variable
    // beyond it, and the run goes back to phase 1, which spreads them
    // again (infc2, infeasible by about the tolerance: for ever). After
    // the third such return the dual simplex decides from the basis, on
    // the problem's own bounds: its proof of infeasibility ends the run;
    // otherwise the primal run goes on from the basis the dual left, and
    // one that still returns as often again ends non-optimal.
    if (r.returns >= kReturnsToDual && (!handed || r.returns >= 2 * kReturnsToDual)) {
      if (handed) {
        *status = VNT_STAT_NUM_BEST;
        return 0;
      }
      handed = true;
      r.returns = kReturnsToDual;
      int rerr = 0;
      perturb_remove(r, *r.moved, &rerr);
      if (rerr) return rerr;
      int stop = 0, verdict = 0;
      if (int st = dual_cleanup(r, args, false, &stop, &verdict)) return st;
      if (stop || verdict == 3) {
        *status = stop ? stop : VNT_STAT_INFEASIBLE;
        return 0;
      }
      continue;
    }
    // Bulk pivoting, once the run has reached phase 2 on a large sparse
    // problem (not while bounds are perturbed: the pass works with the
    // problem's bounds): many independent pivots at once, then the values,
    // prices and norms afresh.
    if (r.phase == PRIMAL_PHASE_2 && bulk_phase < r.phase && env->gen->BULK_PIVOT_LEVEL >= 2 &&
        r.lp->work->perturbmark == 0) {
      bulk_phase = r.phase;
      if (lpopt_bulk_applies(env, r.lp)) {
        r.s->itcnt = r.itcnt;
        int64_t moved = 0;
        if (int st = lpopt_primal_bulk_pivot(env, r.lp, &blog, &moved)) return st;
        r.itcnt = r.s->itcnt;
        // A pass that moved nothing on a fresh factor leaves that factor the
        // one of the basis: factoring it again would give the same.
        if (int st = moved == 0 && r.fresh ? after_same_factor(r) : refactor(r)) return st;
        if (int st = start_weights(r)) return st;
        continue;
      }
    }
    if (r.ps->reprice == PRIMAL_REPRICE)
      if (int st = reprice(r)) return st;
    int q = -1;
    spx_primal_price(r.ps, r.lp, &q, r.clock);
    // Every candidate refused on fresh factors again: the refused candidate
    // with the largest relative pivot is taken by force.
    const bool forced = q < 0 && r.fresh && r.ps->nexcluded > 0 && ++stalls > 1 && r.fallback >= 0;
    if (forced) {
      q = r.fallback;
      r.fallback = -1;
      r.fallback_u = -1;
      // Its mark and price entry go with the rejection.
      if (r.lp->work->colclass && r.lp->work->colclass[q] == PRIMAL_MARK_EXCLUDED) {
        r.lp->work->colclass[q] = 0;
        --r.ps->nexcluded;
      }
      spx_refresh_column_prices(r.lp, q);
      spx_reduced_cost(r.lp, q, &r.s->dj[q], r.s->pi, r.clock);
      spx_primal_pricing_columns_changed(r.ps, r.lp, 1, &q, r.clock);
      const double d = r.s->varstat[q] == VSTAT_FREE ? -std::fabs(r.s->dj[q]) : r.s->dj[q];
      if (!(d < 0)) q = -1;
    }
    if (q < 0) {
      // No improving candidate: confirm on a fresh factor with recomputed
      // prices before ending. Every candidate refused on fresh factors
      // again and again: the basis is numerically unusable.
      if (r.fresh && r.ps->nexcluded > 0 && stalls > 3) return unusable();
      if (!r.fresh || r.ps->nexcluded > 0) {
        if (int st = refactor(r)) return st;
        continue;
      }
      // A composite phase 1 that ends with violations left goes on with a
      // lighter objective, at last with the violations alone: only that
      // end proves anything.
      if (r.phase == PRIMAL_PHASE_1 && r.ps->p1weight != 0.0) {
        if (int st = drop_objective_weight(r)) return st;
        continue;
      }
      // An end found with moved walls is confirmed without them, or finished
      // by the dual simplex.
      const bool was_optimal = r.phase == PRIMAL_PHASE_2;
      int rerr = 0;
      if (perturb_remove(r, *r.moved, &rerr)) {
        if (rerr) return rerr;
        if (was_optimal && dual_finish_chosen(r, env->gen->FINISH_OTHER_SIMPLEX, &finishes)) {
          int stop = 0, verdict = 0;
          if (int st = dual_cleanup(r, args, true, &stop, &verdict)) return st;
          if (stop) {
            *status = stop;
            return 0;
          }
        }
        continue;
      }
      if (tighten_acceptance(r, &tight_rounds)) continue;
      if (clean_superbasics(r, &cleantol, &err)) continue;
      if (err) return err;
      if (restore_tolerances(r, &restored)) continue;
      if (phase1_unproven(r, &narrowed)) {
        narrowing = true;
        narrowed_at = r.itcnt;
        continue;
      }
      const int dropped = reinclude_dropped(r, &reinclusions);
      if (dropped == RELEASE_RETRY) continue;
      *status = dropped == RELEASE_VIOLATED ? VNT_STAT_NUM_BEST
                : r.phase == PRIMAL_PHASE_1 ? VNT_STAT_INFEASIBLE
                                            : VNT_STAT_OPTIMAL;
      return 0;
    }
    if (!forced && zero_range_flip(r, q)) continue;
    int enter = -1, leave = -1;
    const int res = step(r, q, &enter, &leave, forced);
    if (res == STEP_REFUSED) {
      reject(r, q);
      // A pricing that offers rejected columns again cannot end the round:
      // after as many rejections as variables the factor starts afresh.
      if (++rejects > r.nv) {
        rejects = 0;
        if (++stalls > 3) return unusable();
        if (int st = refactor(r)) return st;
      }
      continue;
    }
    if (res == STEP_UNBOUNDED) {
      if (r.phase == PRIMAL_PHASE_2 && r.fresh) {
        r.s->divvar = q;  // the entering variable that moves without limit
        *status = VNT_STAT_UNBOUNDED;
        return 0;
      }
      // A composite phase 1 is unbounded along a ray on which the weighted
      // objective falls faster than the violations rise: it goes on with a
      // lighter objective, at last with the violations alone. Those cannot
      // be unbounded: on a fresh factor
      // the candidate is dropped until the next factor (the rejection
      // rounds bound how often); otherwise confirm on a fresh factor first.
      if (r.phase == PRIMAL_PHASE_1 && r.ps->p1weight != 0.0) {
        if (int st = drop_objective_weight(r)) return st;
        continue;
      }
      if (r.fresh) {
        reject(r, q);
        continue;
      }
      if (int st = refactor(r)) return st;
      continue;
    }
    if (res == STEP_REFACTOR) {
      if (++troubles > 5) return unusable();
      if (int st = refactor(r)) return st;
      continue;
    }
    if (narrowing && r.phase == PRIMAL_PHASE_1 && r.itcnt - narrowed_at > 2 * int64_t(r.m) + 100) {
      *status = VNT_STAT_INFEASIBLE;
      return 0;
    }
    troubles = 0;
    stalls = 0;
    rejects = 0;
    r.fallback = -1;
    r.fallback_u = -1;
    r.fresh = 0;
    r.s->objval += (r.phase == PRIMAL_PHASE_2 ? r.objsen : 1.0) * r.objchange;
    r.s->itcnt = ++r.itcnt;
    if (r.phase == PRIMAL_PHASE_1) ++r.phase1cnt;
    spx_basis_interval_write(env, r.lp, r.itcnt);
    if (r.ps->kind == PPRICE_AUTO) lpopt_primal_auto_switch_pricing(env, r.lp);
    const int display = env->gen->SIMDISPLAY;
    const bool logged = display >= 2 ||
                        (display == 1 && (r.factor_count != lg.last_factor || r.phase != lg.last_phase));
    if (logged || (objlimit && r.phase == PRIMAL_PHASE_2)) r.obj = logged_measure(r);
    // Objective limit: the primal objective only improves in phase 2.
    if (objlimit && r.phase == PRIMAL_PHASE_2 &&
        (r.objsen > 0 ? r.obj < env->gen->OBJLLIM : r.obj > env->gen->OBJULIM)) {
      *status = VNT_STAT_ABORT_OBJ_LIM;
      return 0;
    }
    if (logged) {
      if (display >= 2)
        log_pivot(r, enter, leave);
      else
        log_iteration(r);
      lg.last_factor = r.factor_count;
    }
    lg.last_phase = r.phase;
    // A measure that stalls (degenerate pivots) starts a perturbation.
    if (int st = spx_progress_check(&r.monitor, env, r.lp)) return st;
    if (cb_call_lp(env, r.lp, VNT_CALLBACK_PRIMAL) == ABORT_USER) cbstop = 1;
  }
}

// The solution record after the run. Feasibility is claimed only for the
// side the run established: primal feasible in phase 2, dual feasible only
// at the optimum (limit stops do not check the reduced costs).
void store_solution(primalrun &r, int status) {
  lpsoln *s = r.s;
  for (int p = 0; p < r.m; ++p) {
    const int j = s->basishead[p];
    if (s->blb) s->blb[p] = r.ps->lb[j];
    if (s->bub) s->bub[p] = r.ps->ub[j];
  }
  lpopt_run_store_counts(r, 1);
  s->objval = r.phase == PRIMAL_PHASE_1 ? violation_sum(r) : user_objective(r);
  s->basicvalid = 1;
  s->available = r.factored ? 1 : 0;
  s->pfeas = r.phase == PRIMAL_PHASE_2 && status != VNT_STAT_INFEASIBLE ? 1 : 0;
  s->dfeas = status == VNT_STAT_OPTIMAL ? 1 : 0;
  r.lp->status = status;
  // An optimum that violates a tolerance in user terms is optimal with
  // unscaled infeasibilities (status 5), the violated side not feasible.
  if (status == VNT_STAT_OPTIMAL) spx_max_primal_infeas(r.env, r.lp);
}

// Pricing record of the kind: -1 and 0 partial pricing, 1 devex, 2 and 3
// steepest edge, 4 full pricing; 1257 for another kind.
int setup_pricing(primalrun &r, int kind) {
  using setup_fn = int (*)(vntenv *, vntlp *);
  static constexpr setup_fn kSetup[] = {spx_partial_setup, spx_partial_setup, spx_devex_setup,
                                        spx_pse_setup,     spx_pse_setup,     spx_primal_full_setup};
  if (kind < PPRICE_PARTIAL || kind > PPRICE_FULL) return VNTERR_PRIIND;
  // The steepest-edge set-up reads the kind (the reference framework).
  r.ps->kind = kind;
  return kSetup[kind - PPRICE_PARTIAL](r.env, r.lp);
}

// Pricing kind a run starts with. Automatic pricing starts with partial
// pricing, except from the slack basis that the crash left for a network
// LP: there steepest edge from the start takes fewer iterations and less
// time (the generated multicommodity LPs: 1.2 to 12 times fewer iterations
// than partial pricing that moves on to devex), while a crash basis keeps
// partial pricing (ken-13: steepest edge from its crash basis takes 1.7
// times the time).
int start_pricing(const primalrun &r, int kind) {
  return kind == PPRICE_AUTO && r.ps->network_slack_start ? PPRICE_PSE : kind;
}

// Edge weights of a fresh start: devex reference weights 1, steepest-edge
// norms computed.
int start_weights(primalrun &r) {
  if (r.ps->devex) spx_devex_reset(r.lp, r.clock);
  if (r.ps->pse) return spx_pse_compute_norms(r.env, r.lp, nullptr, 0);
  return 0;
}

// Artificial columns for the rows of artrow in the problem's slack list.
// Fresh ones are basic (the start basis has them in its head); those of a
// kept basis keep the statuses the basis gives them.
int add_artificials(primalrun &r, const std::vector<int32_t> &artrow, int nart, bool fresh) {
  spx_drop_artificials(r.lp);
  for (int k = 0; k < nart; ++k) {
    const int idx = r.d->ncolsused;
    const int32_t keep = r.s->varstat[idx];
    const int j = spx_add_artificial(r.lp, artrow[size_t(k)]);
    if (j < 0) return VNTERR_NO_MEMORY;
    r.s->varstat[j] = fresh ? VSTAT_BASIC : keep;
  }
  return 0;
}

// Whether the factor the start basis was built with is the one the run's
// first factorization would make of it: fresh, in double precision (a
// record in extended precision also has the row copy's accumulator made),
// with the run's threshold, and no sort of the head due.
bool start_factor_fits(const primalrun &r) {
  const lufactor_base *F = r.lp->factor;
  if (!F || !F->factored || F->extended || F->m != r.m || !r.lp->work) return false;
  if (r.lp->work->tol != param_get_dblval(r.env, VNT_PARAM_EPMRK)) return false;
  return lu_visit(r.lp->factor, [&](auto *f) {
    return f->updates == 0 &&
           !(r.env->gen->LU_BASIS_SORT >= 0 && double(r.s->itcnt - f->last_sort_iteration) > 0.1 * double(r.m) + 50);
  });
}

// One pass of the primal simplex: set-up, start basis, iterations, the
// end-of-run checks and the solution left in the problem.
int primal_pass(vntenv *env, vntlp *lp, const spx_loop_args &args) {
  primal_saved saved(env);
  util_reset_seed(env);
  if (env->gen->LU_ABORT_CHECKS == 0) env->gen->LU_ABORT_CHECKS = 1;
  lpdata *d = lp->lpdata;
  const int m = d->nrows;
  const double markowitz = args.markowitz ? *args.markowitz : env->gen->EPMRK;
  prob_invalidate(env, lp, CHANGE_SIMPLEX_LOOP);
  // A kept dual basis names the dual run's artificial columns (numbered
  // after the slacks like the slack list's own); the basis change follows
  // the dual state's records when one exists, and a primal run has none.
  std::vector<int32_t> dualart;
  if (lp->dual && lp->dual->artrow) dualart.assign(lp->dual->artrow, lp->dual->artrow + lp->dual->nart);
  spx_dual_state_free(lp);
  const int prev_method = lp->soln ? lp->soln->method : 0;
  int st = prob_apply_scaling(env, lp, env->gen->SCAIND);
  if (!st) st = prob_work_create(lp, d->ncolsslack + m, markowitz);
  if (!st) st = prob_soln_create(lp, 1, env_clock(env));
  if (!st) st = lpopt_primal_state_init(env, lp);
  // A run after one that needed extended precision (the presolved problem
  // of the same model) starts in extended precision.
  if (!st && args.longdouble && env->gen->FACTOR_PRECISION == 0) st = spx_factor_to_extended(env, lp);
  if (st) return st;
  prob_work_set_singularity(lp->work, m, env->gen->SINGLIM);
  moved_bounds moved;
  primalrun r;
  lpopt_run_bind(r, env, lp);
  r.ps = lp->primal;
  r.ns = d->ncolsext;
  r.ps->feastol = env->gen->EPRHS;
  r.ps->opttol = env->gen->EPOPT;
  r.ps->p1feastol = r.ps->feasfloor = r.ps->feastol;
  lpopt_run_take_counts(r, args);
  r.s->itcnt = r.itcnt;
  spx_ratio_init_primal(r.ps->ratio, env, lp);
  // Pivots are judged by their size alone: a small step against the
  // objective (a basic value within its tolerance beyond a bound) is taken
  // as a degenerate step instead of refusing every such candidate.
  r.ps->ratio->relaxed = 1;

  // Start basis; a kept basis that names artificials of an earlier run
  // other than this problem's slack list holds is replaced by a fresh one.
  std::vector<int32_t> artrow(size_t(std::max(m, 1)), 0);
  int32_t nart = 0;
  const bool reuse = env->gen->ADVIND && r.s->available && (prev_method == 1 || prev_method == 2);
  if (reuse && prev_method == 2) {
    std::copy(dualart.begin(), dualart.end(), artrow.begin());
    st = add_artificials(r, artrow, int32_t(dualart.size()), false);
    if (st) return st;
  }
  const int32_t used_before = d->ncolsused;
  const bool crash = args.slack_start == 0;
  r.p1passing = args.p1_breakpoints != 0;
  bool start_factored = false;
  lpopt_build_start_basis(env, lp, r.s->varstat, r.s->basishead, env->gen->ADVIND, artrow.data(), &nart, crash,
                          &start_factored);
  if (cross_end_stopped_run(env, lp, &st)) return st;
  bool kept = reuse;
  for (int p = 0; p < m && kept; ++p) kept = r.s->basishead[p] < used_before;
  if (reuse && !kept) {
    start_factored = false;
    lpopt_build_start_basis(env, lp, r.s->varstat, r.s->basishead, 0, artrow.data(), &nart, crash);
  }
  if (!kept) st = add_artificials(r, artrow, nart, true);
  if (st) return st;
  r.nv = d->ncolsused;
  for (int j = 0; j < r.nv; ++j) spx_var_bounds(lp, j, &r.ps->lb[j], &r.ps->ub[j]);
  r.blo.assign(size_t(std::max(m, 1)), 0.0);
  r.bup.assign(size_t(std::max(m, 1)), 0.0);

  // Fixed columns never enter (class 2: out of pricing and the row copy);
  // contradictory bounds end the run as infeasible.
  int status = 0;
  st = spx_classify_bounds(env, lp, lp->work->colclass);
  if (st == ERR_REPORT_INFEASIBLE) {
    status = VNT_STAT_INFEASIBLE;
    st = 0;
  }
  const bool contradictory = status == VNT_STAT_INFEASIBLE;
  bool point = false;
  if (!st && !contradictory) {
    if (start_factored && nart == 0 && start_factor_fits(r))
      spx_adopt_start_factor(env, lp);
    else
      st = spx_refactor(env, lp);
  }
  if (abort_is_stop(st)) {
    // Stopped inside the first factorization: the stop is the run's status
    // and no point exists yet.
    status = st;
    st = 0;
  } else if (!st && !contradictory) {
    // Later factorizations run to their end; stops are taken between
    // iterations, where the run has a point to report.
    if (saved.lu_abort_checks == 0) env->gen->LU_ABORT_CHECKS = -1;
    point = true;
    r.factored = 1;
    take_added_columns(r);
    spx_solve_basic_values(lp, r.s->xbasic, r.clock);
    r.ps->p1weight = composite_weight(r);
    decide_phase(r);
    r.s->method = 1;
    setup_perturbation(r, &moved);
    st = setup_pricing(r, start_pricing(r, args.kind));
    if (!st) st = start_weights(r);
    if (!st) st = after_factor(r);
    if (!st && r.ps->kind == PPRICE_AUTO) lpopt_primal_auto_switch_pricing(env, lp);
    if (!st && env->gen->PERIND) st = perturb_start(r, moved);
    if (!st) st = iterate(r, args, &status);
    // A run that stopped early under perturbation reports the values of
    // the problem's own data.
    if (!st) perturb_remove(r, moved, &st);
  }
  if (st == 0 && point) {
    // An optimum's basic values get one refinement step: the factor of an
    // ill-conditioned basis can leave rows of large terms with residuals
    // well above their rounding (relative to the terms small enough for
    // the unscaled check to pass them, in absolute terms not).
    if (status == VNT_STAT_OPTIMAL && r.factored) spx_refine_basic_values(lp, r.s->xbasic, 2, r.clock);
    // A run stopped in phase 1 leaves the prices of the violations alone.
    r.ps->p1weight = 0.0;
    decide_phase(r);
    compute_duals(r);
    store_solution(r, status);
  } else if (st == 0) {
    r.lp->status = status;
    r.s->pfeas = r.s->dfeas = 0;
    r.s->available = 0;
  } else {
    r.s->available = 0;
  }
  // Later runs see every column eligible and build their own row copy.
  if (const int n = d->ncolsslack; n > 0) std::fill(lp->work->colclass, lp->work->colclass + n, 0);
  r.ps->nexcluded = 0;
  r.ps->progress = nullptr;
  r.ps->perturb = nullptr;
  spx_rowcopy_invalidate(lp);
  if (st == 0 && r.s->available) st = spx_save_basis(env, lp, nullptr);
  // A run that ends with an error (a failed factorization or update in the
  // end confirmation, memory, the basis save) leaves no solution status:
  // nothing it computed is claimed.
  if (st) {
    lp->status = 0;
    r.s->pfeas = r.s->dfeas = 0;
    r.s->available = 0;
  }
  // A stop before the optimum can leave superbasic variables.
  if (lp->status != 0 && r.s->sbcols && r.s->sbcols->count > 0 && env->gen->SIMDISPLAY)
    msg_print(env->resch, "Primal superbasis exists (%lld).\n", (long long)r.s->sbcols->count);
  msg_flush_channel(env->resch);
  return st;
}

// Whether the run starts with the zero-objective start: hidden parameter
// 1097 at 2 always; at 0 or 1 with presolve on, VNT_PARAM_REDUCE 3 and no
// advanced start.
bool zero_start_wanted(vntenv *env, const vntlp *lp) {
  const genparams *g = env->gen;
  if (g->PRIMAL_ZERO_START == 2) return true;
  if (g->PRIMAL_ZERO_START < 0 || !g->PREIND || g->REDUCE != 3) return false;
  // A kept simplex solution is a basis too (the primal clean-up of the
  // dual simplex continues from one).
  const bool kept = lp->soln && lp->soln->available;
  return g->ADVIND == 0 || (!kept && !prob_has_basis(lp) && !prob_has_start_x(lp));
}

// ADVIND as the run found it (the zero-objective start makes the start
// advanced for the rest of the run).
struct advind_saved {
  vntenv *env;
  int32_t advind;
  explicit advind_saved(vntenv *e) : env(e), advind(e->gen->ADVIND) {}
  ~advind_saved() { env->gen->ADVIND = advind; }
};

}  // namespace

int lpopt_primal_simplex_loop(vntenv *env, vntlp *lp, const spx_loop_args &args) {
  advind_saved saved(env);
  spx_loop_args a = args;
  // Dual superbasic positions left by an earlier run or start.
  if (const lpsoln *s = lp->soln; s && s->sbrows && s->sbrows->count > 0 && env->gen->ADVIND && env->gen->SIMDISPLAY)
    msg_print(env->resch, "%lld dual superbasics exist.\n", (long long)s->sbrows->count);
  if (zero_start_wanted(env, lp)) {
    int pricing = a.kind, stop = a.abort, done = 0;
    int64_t count = 0;
    double markowitz = a.markowitz ? *a.markowitz : env->gen->EPMRK;
    const int st = lpopt_primal_feasibility_start(env, lp, &pricing, &stop, &count, &markowitz, &done);
    if (st) return st;
    if (a.markowitz) *a.markowitz = markowitz;
    a.abort = stop;
    if (done) {
      a.itcnt += count;
      a.phase1cnt += count;
      env->gen->ADVIND = 1;
      // Automatic pricing stays automatic; a fixed kind follows the start.
      if (env->gen->PPRIIND != 0) a.kind = pricing;
    }
  }
  return lpopt_run_with_unscaled_resolve(env, lp, a, primal_pass, true);
}
