// The barrier's stopping tests, run once per iteration before the step.
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;

// Decides whether the barrier stops at iteration k and with which status:
// 0 go on, 1 optimal, 2 unbounded, 3 infeasible, 6 stalled or undecided,
// 10 iteration limit, 11 time limit, 13 aborted, 20 unbounded optimal face,
// 21 / 22 primal / dual objective limit, 25 tick limit, 42 numerical
// difficulties, 9034 parallel task signalled. Reads the work record's point
// and iterate; `pending` (-1 when none) and `tolmem` (VNT_PARAM_BAREPCOMP at
// the start of a run) are the loop's state for the tightened tolerance mode
// of BAR_TOL_FACTOR. Always writes the total complementarity, the
// primal infeasibility (times tau in the homogeneous form) and the primal
// objective with the offset. Outside the tightened mode a point is accepted
// only when it also meets the residual targets (bar_residual_targets);
// *offtarget is 1 when a point passed every other acceptance test but not
// these, else 0.
int bar_stop_test(vntenv *env, barwork *work, double *complout, int64_t npairs, int64_t k, double *infout,
                  double *objout, int64_t startit, int64_t *pending, double *tolmem, int *offtarget);
