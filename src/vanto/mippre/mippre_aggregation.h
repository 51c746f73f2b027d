// Affine relations between columns, x_j = a * x_k + b, collected in a
// union-find forest whose edges carry a scale and an offset, so that every
// column is an affine function of the root of its tree. Relations are only
// recorded here; the column aggregation of the presolve turns them into
// substitutions and empties the record.
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;

// parent values below 0 mark a root; while the record is applied -2 also
// means "fixed at the value in offset" and -3 "removed, no known value".
constexpr int32_t AGG_ROOT = -1;
constexpr int32_t AGG_FIXED = -2;
constexpr int32_t AGG_REMOVED = -3;

struct aggunionfind {
  int32_t capacity;  // slots allocated in each array
  int32_t count;     // columns covered: slots 0 .. count-1
  int32_t joins;     // relations merged as a tree edge since made or applied
  int32_t *parent;
  double *scale;  // x_j = scale[j] * x_parent[j] + offset[j]
  double *offset;
};

// Frees a record already in *slot and makes a new one with capacity
// max(count, capacity), every one of the count columns a root. 0, or 1001
// (slot left empty) when memory is short or the capacity is negative.
int mippre_create_aggregation(aggunionfind **slot, int32_t count, int32_t capacity, detclock *clock);
// Enlarges the arrays to cap slots when cap exceeds the capacity; the count
// stays. 0 or 1001 (capacity unchanged).
int mippre_reserve_aggregation(aggunionfind *uf, int32_t cap, detclock *clock);
// Makes dst equal to src, enlarging dst first when needed. 0 or 1001.
int mippre_copy_aggregation(aggunionfind *dst, const aggunionfind *src, detclock *clock);
// The join count; 0 without a record.
int32_t mippre_aggregation_joins(const aggunionfind *uf);
// The root of column c and the pair (*m, *s) with m * x_c + s =
// *m * x_root + *s on entry (*m, *s) given; halves the path on the way.
int32_t mippre_aggregation_find(aggunionfind *uf, int32_t c, double *m, double *s, detclock *clock);
// Merges x_j = a * x_k + b. A relation that closes a cycle or whose side
// vanishes becomes a fixing in lb/ub (an integer column asked to take a
// fractional value gets crossing bounds lb > ub). Returns 1101 when the
// relation contradicts the ones already merged (the bounds are not
// touched then), else 0. A null record does nothing.
int mippre_aggregation_join(vntenv *env, aggunionfind *uf, const char *ctype, int32_t j, int32_t k, double *lb,
                            double *ub, double a, double b);
void mippre_free_aggregation(aggunionfind **slot);

// ---- reversible value array ----

// Records writes to a caller's array of doubles so that a tentative series
// of changes can be undone in time proportional to the entries changed, or
// committed for free. A mark splits the entries changed before it from
// those changed (again) since.
struct revarray {
  int32_t n;
  double *values;  // the watched array (not owned)
  int32_t count;   // live slots 0 .. count-1
  int32_t *idx;    // index recorded in each slot
  double *saved;   // value of that index before its first recorded change
  int32_t *slot;   // per index: its slot, valid when < count and idx matches
  int32_t undone;  // entries turned back by the last undo
  int32_t mark;    // length of the marked prefix
};

void mippre_revarray_reset(revarray *r);
// 0, or 1001 when n is negative or memory is short (free what was made).
int mippre_revarray_init(revarray *r, int32_t n, double *values);
void mippre_revarray_free(revarray *r);
double mippre_revarray_set(revarray *r, int32_t j, double x);
double mippre_revarray_saved_value(const revarray *r, int32_t j);
void mippre_revarray_undo(revarray *r, detclock *clock);
void mippre_revarray_clear(revarray *r);
void mippre_revarray_mark(revarray *r);

// ---- column aggregation in presolve ----

struct vntlp;
struct presolvestate;

// Substitutes the relations of the presolve record's store out of the
// record: rows rewritten onto the roots (cancelled rows removed, 1101 when
// such a row is violated), costs moved to the roots, one affine record per
// substituted column on the reduction stack, both matrix copies rebuilt;
// with refresh the rows' integer counts and activity sums are recomputed.
// *count: the columns substituted. Empties the store (joins 0). 0, 1001
// or 1101.
int mippre_apply_aggregation(vntenv *env, vntlp *lp, presolvestate *ps, int refresh, int64_t *count);
// Makes the presolve record's relation store (count = columns, capacity =
// column capacity) and copies src into it when given. 0 or 1001.
int mippre_install_aggregation(presolvestate *ps, const aggunionfind *src, detclock *clock);
// Collects the affine relations of the relation sources (with sources on)
// into the presolve record's store and substitutes them out of the record;
// *count: the columns substituted. 0, 1001 or 1101.
int mippre_aggregate_columns(vntenv *env, vntlp *lp, presolvestate *ps, int sources, int refresh, int64_t *count);

// Equality rows whose activity range is exactly [b - |F|, b + |F|] for one
// binary z with coefficient F: every other column sits at one end of its
// range when z is 0 and at the other when z is 1, so it is tied to z
// (x = lb + (ub - lb) z or x = ub + (lb - ub) z) and substituted out. env
// may be null. 0, 1001 or 1101.
int mippre_tie_to_binary(vntenv *env, presolvestate *ps);

// Presolve probing of the free binaries within a work budget of 50 x the
// row entries + 100000 (scaled by the findings per probed column, between a
// tenth and ten budgets): fixings of binaries whose probe breaks a row, bounds
// both probes move the same way, ties of columns sent to opposite ends by
// the two probes (substituted at the end). Skipped when every row is a set
// packing row. Adds the share of the budget used (at most 1) to
// e->probe and its findings to the probe counters of e (may be null).
// 0, 1001 or 1101.
struct mippre_efforts;
int mippre_probe_binaries(vntenv *env, presolvestate *ps, mippre_efforts *e);

// Pairs of equality rows of equal length, proportional on their common
// columns and each with at most one column of its own: one row of the pair
// becomes itself plus a multiple of the other, reduced to its two own
// columns (ROW_PAIRS: 0 off, 1 on, -1 only with an indicator copy). 0 or
// 1001.
int mippre_row_pairs(vntenv *env, presolvestate *ps);

// Implied bounds with set-packing covers: rows whose activity, with the
// columns grouped by the cover rows that allow at most one of them to
// leave its base bound, shows them redundant are removed; a row it shows
// violated gives 1101 ("Implied bounds make row ... infeasible."). 0, 1101
// or the status of a row removal.
int mippre_implied_bounds_cover(vntenv *env, presolvestate *ps, bool before_aggregator);
