// Bulk pivoting: on a problem with many rows relative to its average
// column length, a pass sorts the attractive entering candidates of the
// current basis once and pivots as many of them as it can in a row, each
// with one ratio test and no repricing or factor update, keeping the pivots
// independent of each other (rows already touched by the pass are not
// touched again). The basis is refactored and the basic values, duals and
// reduced costs recomputed after the pass.
//
// The dual pass (lpopt_dual_bulk_pass, lp/lpopt_dual_run.h) pivots out
// the infeasible basis positions the same way.
//
// The primal pass works on the problem's simplex solution (basis head,
// statuses, basic values, duals and reduced costs of the true costs, as
// the pivoting state keeps them, spx_pivot.h) and its factor; it runs in
// phase 2 (the basic variables within their bounds).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Passes run only when rows / (nonzeros / (columns + 1) + 1) >= 500 in
// integer division.
bool lpopt_bulk_applies(vntenv *env, vntlp *lp);

// Outcome of one pass.
struct bulk_pass_info {
  int64_t candidates = 0;  // attractive candidates found
  int64_t pivots = 0;      // candidates moved (pivots and bound changes)
  int repeat = 0;          // another pass is due
};

// Progress log state of the driver: the last iteration count logged (a
// multiple of 1000) and the time of the last line, in util_time units.
struct bulk_log {
  int64_t lastiter = 0;
  double lasttime = 0;
  double start = 0;
};

// The progress line of a pass at iteration count it: with display on, once
// per 1000 iterations and at least 10 seconds apart, "Elapsed time".
void lpopt_bulk_progress(vntenv *env, int64_t it, bulk_log *log);

// Value changes of k variables a ratio test flipped to their other bound
// (list sorted ascending first): dx[t] = ub - lb for list[t] now at its
// upper bound (status not 0), lb - ub for one now at its lower bound.
struct detclock;
void spx_flip_value_changes(int k, int32_t *list, const int32_t *status, const double *lb, const double *ub, double *dx,
                            detclock *clock);

// One primal pass: 0, 1001, or the status of the refactorization; a
// signalled abort after the walk returns its status with the pivots kept
// in the basis head and no refactorization.
int lpopt_primal_bulk_pass(vntenv *env, vntlp *lp, bulk_log *log, bulk_pass_info *info);
// The driver: nothing unless the size condition holds; else passes while a
// pass asks for another. 0 or the first failing status; *pivots (when not
// null) gets the moves of all passes.
int lpopt_primal_bulk_pivot(vntenv *env, vntlp *lp, bulk_log *log, int64_t *pivots = nullptr);
