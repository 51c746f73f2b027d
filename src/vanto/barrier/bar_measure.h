// Progress measures of the barrier iterate: objective values, total
// complementarity, gap, relative infeasibilities, the primal and dual
// feasibility states and the progress flag; the merit that ranks iterates;
// the complementarity of a trial step.
//
// The point's dual scale ψ is its `taunext` field; the four merit
// normalisers N1 to N4 are the iterate's nrmpinf, nrmdinf, nrmcompl and
// nrmgap.
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;
struct barpoint;
struct bariterate;
struct detclock;

// Writes complsum, pobj, dobj (both without the objective constant), gap,
// itn = k, the states, the progress flag and the relative infeasibilities
// into the work record's point, and sets the feasible-seen flags of the
// iterate. Expects the residual measures (bar_residuals) and the norms
// (bar_point_norms) of the current point. env may be null.
void bar_measure_iterate(vntenv *env, barwork *work, int64_t k);

// Sets the normalisers N1 to N4 from the point's last measure (each at
// least 1); the main loop does this once after the first measure of a run.
void bar_set_merit_norms(const barpoint *pt, bariterate *it);
// max(|gap τ + κ| / N4, C / N3, Dinf τ / N2, (Pinf + Uinf) τ / N1).
double bar_merit(const barpoint *pt, const bariterate *it);

// The residuals of the point against the targets of a final answer, in the
// units of the problem before scaling: a row residual against half the
// feasibility tolerance (VNT_PARAM_EPRHS) times max(1, |rhs|) plus the
// barrier's relative tolerance (VNT_PARAM_BAREPCOMP) of the row's terms
// sum |a_ij x_j|, an upper-bound residual against half the feasibility
// tolerance times max(1, |u|) plus the relative tolerance of |x_j|, a
// column's dual residual against half the optimality tolerance
// (VNT_PARAM_EPOPT) times max(1, |c|) and a row dual's against half the
// optimality tolerance (postsolve can spread a residual over the rows it
// restores). *primal and *dual get the largest ratio of a residual to its
// target (the point meets the targets when both are at most 1). Lower
// bounds and row slacks stay inside their bounds at an interior point, so
// these residuals are the whole of its infeasibility; the relative
// complementarity and the 1-norm measures alone let a row of a large
// problem, or a row the scaling shrank, end far off its side.
void bar_residual_targets(vntenv *env, const barwork *work, double *primal, double *dual);

// The share of the tolerances that bar_residual_targets aims at under env
// (and the children made from it meanwhile) is multiplied by `factor` while
// the guard lives: a solve whose point the postsolve spread off the user's
// rows is done again closer to them.
struct bar_target_tightening {
  bar_target_tightening(vntenv *env, double factor);
  ~bar_target_tightening();
  bar_target_tightening(const bar_target_tightening &) = delete;
  bar_target_tightening &operator=(const bar_target_tightening &) = delete;

 private:
  vntenv *env;
  double saved;
};

// 1 when one of the measures of the point (infeasibilities, objectives,
// gap, complementarity, τ, κ) is NaN: the loop then ends with status 6.
int bar_measures_nan(const barpoint *pt);

// The total complementarity of the point reached by the primal step ap and
// the dual step ad along the iterate's direction; τ and κ move by the
// iterate's stored step lengths alphap and alphad. With both steps 0 it is
// the complementarity of the current point.
double bar_trial_complementarity(barwork *work, detclock *clock, double ap, double ad);
