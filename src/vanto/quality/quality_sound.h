// Soundness of an optimizer's answer on the user's problem.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Before a run: a finite matrix or objective coefficient of magnitude beyond
// 1e20 (the infinity of the bounds) cannot be solved soundly. Prints
// the value with its column and row and returns -VNTERR_DBL_MAX (printed);
// 0 when the data passes.
int quality_refuse_huge_data(vntenv *env, vntlp *lp);
// The largest violation at the point x (the user's units) of a row of the
// user's problem, relative to the row's size (its largest term a_ij x_j or
// its right-hand side, at least 1), of a bound relative to the bound (at
// least 1), or of a quadratic constraint relative to its size (its largest
// linear or quadratic term or its right-hand side); NaN counts as infinite.
// *where: the row; the number of rows plus the column; the numbers of rows
// and columns plus the quadratic constraint; -1 when nothing is violated.
int quality_point_violation(vntenv *env, vntlp *lp, const double *x, double *worst, int64_t *where);
// After a run: an optimal status (1; 101, 102 for a MIP) at a point that
// breaks a row, a bound or a quadratic constraint by more than
// VNT_PARAM_EPRHS (relative as above),
// or with an objective value that is not finite, becomes 5 (115 for a MIP),
// with a warning that names the row or column.
void quality_confirm_optimal(vntenv *env, vntlp *lp);

// True for a call of the user's on a problem that it may read: an
// environment at depth 0 (not a worker of another run), valid handles, the
// problem not busy. The optimizers inside a run (node problems, sub-MIPs)
// skip the checks.
bool quality_user_call(vntenv *env, vntlp *lp);

// Runs an optimizer entry with the checks of a user's call around it: the
// data first (a refusal is returned, printed), the optimal status after.
template <class Run> int quality_sound_run(vntenv *env, vntlp *lp, Run run) {
  const bool user = quality_user_call(env, lp);
  if (user)
    if (int st = quality_refuse_huge_data(env, lp)) return st < 0 ? -st : st;
  const int st = run();
  if (user && st == 0) quality_confirm_optimal(env, lp);
  return st;
}
