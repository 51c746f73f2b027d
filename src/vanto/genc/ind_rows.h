// Linear information derived from indicator constraints: big-M rows for
// problem copies, and the coefficient and right-hand-side extremes of the
// problem statistics.
#pragma once

struct vntenv;
struct vntlp;
struct indicatorset;
struct prob_stats;
struct detclock;

#include <cstdint>

// One big-M row zcoef z + x (sense) rhs of an indicator constraint.
struct indbigmrow {
  double zcoef;
  double rhs;
  char sense;
};
// The big-M rows (at most two; their number is returned) of constraint i
// of s over the bounds lb, ub of its linked column: none for a constraint
// with a linked row or in state 4 or 5. M of a side is |ub - r| for the <=
// side, |r - lb| for the >= side, capped at cap; with exact set a side
// whose bound is infinite or whose M exceeds cap gives no row instead, so
// that every row is valid for the constraint (relaxations), while without
// it the capped rows restrict the constraint (problem copies of the
// heuristics).
int ind_bigm_rows_of(const indicatorset *s, int32_t i, double lb, double ub, double cap, bool exact,
                     indbigmrow rows[2]);
// The entries of a big-M row of constraint i: z and x with zcoef and 1, or,
// when x is z itself, z alone with zcoef + 1 (no entry when that is 0).
// Returns the number of entries.
int32_t ind_bigm_row_entries(const indicatorset *s, int32_t i, const indbigmrow &row, int32_t ind[2], double val[2]);

// Appends to lp, for every constraint of s in state 1 or -1 without a
// linked row, the big-M rows over the bounds of its linked column in lp,
// with M capped at cap (for the <= side min(|ub - r|, cap), for the >= side
// min(|r - lb|, cap)). Pending additions are merged at the end. 0 or the
// first failing status.
int ind_add_bigm_rows(vntenv *env, const indicatorset *s, vntlp *lp, double cap);
// Extremes over the indicator constraints of lp (table or set): smallest
// and largest nonzero coefficient magnitude of the linear parts with the
// constraint holding it, smallest and largest nonzero rhs magnitude with
// its constraint; each output may be null; an index is -1 when no nonzero
// value was seen (the value then stays 1e75 for a minimum, 0 for a maximum).
int ind_stat_extremes(vntenv *env, const vntlp *lp, double *mincoef, int *minidx, double *maxcoef, int *maxidx,
                      double *minrhs, int *minrhsidx, double *maxrhs, int *maxrhsidx);
// The indicator counts and extremes of the problem statistics (the
// problem's ind_stats hook).
void ind_fill_stats(const vntlp *lp, prob_stats *s, detclock *clock);
