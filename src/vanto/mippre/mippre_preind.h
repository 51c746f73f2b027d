// Indicator constraints of a presolve copy turned into the problem's
// indicator set: the simplification and dual analysis that decide which
// directions of each constraint still need enforcing, the conversion into
// one-sided implications on single columns (activity columns, the two
// binaries of an equality's converse, optional big-M rows) with the crush
// records that extend a point to the added columns, and the aggregations
// that run after the conversion.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct indicatorset;
struct indconstr;
struct detclock;

// The entry from the linearisation of the presolve copy: 0 at once without
// a general-constraint table. With PREIND on, INDICATOR_PRESOLVE nonzero and dual
// reductions allowed, the dual analysis fills the directions first. Row
// marks (1: row proven redundant) may be null. 0, 1001 or the first failing
// status; the indicator records of the table are left for the caller.
int mippre_linearize_indicators(vntenv *env, vntlp *lp, const int32_t *row_marks);
// Conversion with the given directions (bit 0 if, bit 1 only-if; null: each
// constraint's type). On failure the new indicator set is freed.
int mippre_ind_to_implications(vntenv *env, vntlp *lp, const int *directions);
// One direction: z at its active value (1, or 0 when complemented) implies
// the linear part (sense) rhs. Adds to lp->lpdata->indicators.
int mippre_ind_add_implication(vntenv *env, vntlp *lp, int32_t z, int complemented, int32_t cnt, const int32_t *ind,
                               const double *val, char sense, double lz, double uz, double rhs, const char *name);
// Adds weight (+1 / -1) to the up-locks U and down-locks D that the
// directions dirs (bit 0 if, bit 1 only-if) of r put on the columns of its
// linear part, for the given sense.
void mippre_ind_add_locks(const indconstr *r, int dirs, char sense, int64_t *U, int64_t *D, int weight,
                          detclock *clock);
// Simplification and dual analysis: directions[i] for each indicator
// constraint of the table (one int each). 0, 1001 or a row-addition status.
int mippre_ind_dual_reductions(vntenv *env, vntlp *lp, int *directions, const int32_t *row_marks);
// Indicator aggregation: indicator columns tied to another binary by a
// two-entry row are replaced by it. Keeps what it did on failure.
void mippre_aggregate_indicators(vntenv *env, vntlp *lp);
// One disjunctive row per indicator column with several implications. 0,
// 1001 or a row-addition status.
int mippre_ind_disjunctive_rows(vntenv *env, vntlp *lp);
