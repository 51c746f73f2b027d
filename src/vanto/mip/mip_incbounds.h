// Deferred fixings that wait for a good enough incumbent (`incumbentbounds`).
// Each entry holds an objective threshold T and, for a column, a fixing
// value v: every solution in which the column differs from v (for a row
// entry: whose row slack is not 0) has objective at least T. Once the
// cutoff of the search falls to T or below, the global bounds of the solver
// state are fixed at v (the slack's upper bound at 0).
#pragma once
#include <cstdint>

#include "base/mt/thr.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;

struct incumbentbounds {
  lockrec lock;
  int32_t rows;
  int32_t columns;
  int64_t updates;
  double *thresholds;  // columns, then row slacks; -1e75 = no entry
  int32_t *values;     // one per column
};

// Thresholds -1e75, values 0, counter 0; null with 1001 (or the lock's
// status) in *status.
incumbentbounds *mipbr_incumbent_bounds_new(vntenv *env, int32_t rows, int32_t columns, int *status);
// A copy of thresholds and values with counter 0 and a lock of its own.
int mipbr_incumbent_bounds_clone(vntenv *env, incumbentbounds **out, const incumbentbounds *src);
void mipbr_free_incumbent_bounds(incumbentbounds **p);

// Unlocked raise: when T is above the stored threshold, stores T (and, for a
// column entry, the value) and counts. Row entries are addressed as
// columns + row.
void mipbr_incumbent_bound_raise(incumbentbounds *r, int32_t index, int32_t value, double T);
// Locked raise of a column entry: only by more than 1e-10 and only for the
// value already stored.
void mipbr_incumbent_bound_raise_locked(incumbentbounds *r, int32_t column, int32_t value, double T);
// Objective bound of every solution with binary column at a (0 or 1).
double mipbr_incumbent_bound_threshold(const incumbentbounds *r, int32_t column, int32_t a);

// Fixes the global bounds of every entry the cutoff reaches. ncols/nrows and
// ctype are those of the problem (ctype null: all continuous, so only rows).
void mipbr_apply_incumbent_bounds_to(incumbentbounds *r, double cutoff, int32_t ncols, int32_t nrows, const char *ctype,
                                     double *globallb, double *globalub, detclock *clock);
// The same on the solver state's record, bounds and cutoff.
void mipbr_apply_incumbent_bounds(vntenv *env, vntlp *problem, mipstate *state);

// Worker into main and main into worker.
void mipbr_incumbent_bounds_merge(incumbentbounds *main, incumbentbounds *worker, int withrows, detclock *clock);
void mipbr_incumbent_bounds_pull(incumbentbounds *main, incumbentbounds *worker, int withrows, detclock *clock);
