// The simplex engine's operations on a superbasic set (the record and its
// storage: problem/prob_sbset.h).
#pragma once
#include <cstdint>

#include "problem/prob_sbset.h"

struct detclock;
struct vntlp;

void spx_sbset_clear(sbset *s, detclock *clock);
// 0, 1001 when the set cannot grow, 1200 for an element outside the
// universe.
int spx_sbset_put(sbset *s, int e, detclock *clock, double value);
int spx_sbset_find(const sbset *s, int e);
void spx_sbset_remove_at(sbset *s, int p);
void spx_sbset_remove(sbset *s, int e);
void spx_sbset_swap(sbset *s, int i, int j);
void spx_sbset_set_position(sbset *s, int p, int e);
// Drops every member whose status (indexed by element) is not 3.
void spx_sbset_keep_free(sbset *s, const int32_t *status, detclock *clock);

void spx_sbset_subtract_from(const sbset *s, double *a, detclock *clock);
void spx_sbset_scatter(const sbset *s, double *a, const int32_t *m, detclock *clock);
void spx_sbset_scatter_split(const sbset *s, const vntlp *lp, double *col, double *row, detclock *clock);
void spx_sbset_negate(const sbset *s, double *a, detclock *clock);
double spx_sbset_dot(const sbset *s, const double *a, int n, detclock *clock);
double spx_sbset_weighted_sum(const sbset *s, const int32_t *m, int n, const double *pos, const double *neg,
                              detclock *clock);
double spx_sbset_infeas_sum(const sbset *s, const int32_t *m, const int32_t *status, int n, detclock *clock);
double spx_sbset_bound_sum(const sbset *s, const int32_t *m, const int32_t *status, int n, const double *lower,
                           const double *upper, detclock *clock);
// Position of the unmarked member with the largest |a[e]| strictly above t
// (its magnitude in *mag), or -1 with *mag = t.
int spx_sbset_pick_largest(const sbset *s, const double *a, const int32_t *mark, detclock *clock, double t,
                           double *mag);
// Position of the unmarked member farthest from its target bound, strictly
// above t (distance in *dist), or -1 with *dist = t.
int spx_sbset_pick_farthest(const sbset *s, const double *x, const double *lower, const double *upper,
                            const int32_t *mark, detclock *clock, double t, double *dist);
