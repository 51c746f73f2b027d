// Linear information derived from indicator constraints: big-M rows for
// problem copies, and the coefficient and right-hand-side extremes of the
// problem statistics.
#pragma once

struct vntenv;
struct vntlp;
struct indicatorset;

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
// Installs the statistics hook of the problem (once, while the library
// loads).
void ind_install_row_hooks();
