// Conflicts learnt from infeasible nodes: the conflict store of a solver
// state (`conflictstore`), the per-thread watch index over it
// (`conflictwatch`) with two watched literals per conflict, the conflict
// propagation of a node, and conflict analysis of infeasible or cut-off
// node LPs.
//
// A literal (column j, sense, value v) is TRUE, FALSE or open under bounds
// l, u:
//   '0'  x_j = 0    TRUE u <= 1e-6       FALSE l > 1e-6          upper group
//   '1'  x_j = 1    TRUE l >= 0.999999   FALSE u < 0.999999      lower group
//   'L'  x_j <= v   TRUE u <= v + 1e-6   FALSE l > v + 1e-6      upper group
//   'G'  x_j >= v   TRUE l >= v - 1e-6   FALSE u < v - 1e-6      lower group
// A conflict is a clause: satisfied when one literal is TRUE, violated when
// all are FALSE; with all but one FALSE it forces the last one.
#pragma once
#include <cstdint>

#include "base/mt/thr.h"
#include "mip/mip_idxqueue.h"

struct vntenv;
struct vntlp;
struct detclock;
struct mipstate;
struct mipsearchctx;
struct mipnode;

struct conflictstore {
  lockrec *lock;
  int32_t ncols;
  int32_t capacity;     // conflicts
  int64_t litcapacity;  // literals
  int32_t count;
  int32_t shared;        // leading conflicts shared with the main store
  int64_t version;       // raised by compaction and by full copies received
  int64_t ownversion;    // own version at the last full exchange
  int32_t mainseen;      // main-store conflict count seen at the last merge
  int64_t mainversion;   // main-store version seen at the last merge
  int64_t *begin, *end;  // literal range of each conflict
  int32_t *col;
  double *val;
  char *sense;
  int64_t *upcount;   // per column: literals of the upper group ('0', 'L')
  int64_t *lowcount;  // per column: literals of the lower group ('1', 'G')
  lockrec lockrec_;   // the lock `lock` points to
  int32_t lockmade;
};

struct conflictwatch {
  int32_t ncols;
  int32_t capacity;
  int32_t indexed;
  int32_t disabled;
  int64_t version;
  int32_t boundsstored;  // 1 once bounds were stored
  double *storedlb, *storedub;
  int64_t *w1, *w2;              // watched literal positions; -1 none, -2 disabled
  int32_t *head1[2], *head2[2];  // by group (0 upper, 1 lower) and column
  int32_t *next1, *next2, *prev1, *prev2;
  int32_t *qflags, *qring;
  indexqueue queue;
  int32_t lastfail;
  double *work;
  double meanwork;
};

// 0 TRUE, 1 FALSE, 2 open.
enum { CONFLICT_TRUE = 0, CONFLICT_FALSE = 1, CONFLICT_OPEN = 2 };
int mipbr_literal_state(char sense, double value, double lb, double ub);
// 0 for the upper group ('0', 'L'), 1 for the lower group ('1', 'G').
inline int mipbr_literal_group(char sense) { return sense == '0' || sense == 'L' ? 0 : 1; }

// ---- store --------------------------------------------------------------------------------
int mipbr_conflictstore_create(vntenv *env, conflictstore **out, int32_t ncols);
int mipbr_conflictstore_alloc(vntenv *env, conflictstore **out, int32_t ncols, int32_t capacity, int64_t litcap);
void mipbr_free_conflicts(conflictstore **sp);
// A store sized for the source holding a full copy made under the source's
// lock, for a worker whose main store is the source: all its conflicts form
// the shared prefix, and the source's count and version are the ones seen
// at the last merge (so a merge before the first refresh adds only what the
// clone learns itself).
int mipbr_conflictstore_clone(vntenv *env, conflictstore **out, conflictstore *src);
int mipbr_conflictstore_copy(conflictstore *dst, const conflictstore *src, int versions, detclock *clock);
// Appends one conflict of k literals; *total (may be null) the literal
// total after the call. 0 or 1001.
int mipbr_conflictstore_add(conflictstore *s, int32_t k, const int32_t *cols, const double *vals, const char *senses,
                            int64_t *total, detclock *clock);
int32_t mipbr_conflictstore_count(const conflictstore *s);
inline int64_t mipbr_conflictstore_literals(const conflictstore *s) { return s->count ? s->end[s->count - 1] : 0; }
void mipbr_conflicts_lock(conflictstore *s);
void mipbr_conflicts_unlock(conflictstore *s);
// The solver state's column counters (zero without a store); branching
// reads them.
void mipbr_conflictstore_col_counts(mipstate *state, int32_t col, int64_t *upper, int64_t *lower);

// Appends every conflict of src to dst (same column count). 0 or 1001.
int mipbr_conflictstore_append_all(conflictstore *dst, const conflictstore *src, detclock *clock);

// The conflicts of src carried into a problem presolved from src's: column
// j of src is column map[j] there (map[j] >= 0), or was fixed there at
// fixval[j] (map[j] -1 or -2); any other map value, or a fixed column
// without a value (1e75 or more), drops the conflicts on j. A literal on a
// fixed column that holds at its value satisfies the conflict (dropped);
// one that fails leaves the conflict. Conflicts of two or more literals go
// to dst; those left with one literal go to the arrays one* (room for
// src's count; *nsingle receives how many). 0, 1001, or 1117 when a
// conflict loses every literal (no solution of the presolved problem is
// left that the search could still use).
int mipbr_conflicts_transfer(const conflictstore *src, const int32_t *map, const double *fixval, conflictstore *dst,
                             int32_t *onecol, char *onesense, double *oneval, int32_t *nsingle, detclock *clock);

// ---- merges of a worker store W with the main store M ------------------------------------
void mipbr_conflictwatch_drop_own(conflictstore *w, conflictwatch *x, detclock *clock);
int mipbr_conflictstore_merge_up(conflictstore *m, conflictstore *w, detclock *clock);
int mipbr_conflictstore_merge_down(conflictstore *m, conflictstore *w, conflictwatch *x, detclock *clock);
// The same without M's lock, for a caller that knows nothing writes M
// meanwhile (several such callers may read M at once).
int mipbr_conflictstore_merge_down_unlocked(conflictstore *m, conflictstore *w, conflictwatch *x, detclock *clock);

// ---- watch ----------------------------------------------------------------------------------
int mipbr_conflictwatch_create(conflictwatch **out, int32_t ncols, detclock *clock);
int mipbr_conflictwatch_alloc(conflictwatch **out, int32_t ncols, int32_t capacity, detclock *clock);
void mipbr_conflictwatch_free(conflictwatch **xp);
int mipbr_conflictwatch_clone(conflictwatch **out, const conflictwatch *src, detclock *clock);
int32_t mipbr_conflictwatch_count(const conflictwatch *x);
void mipbr_conflictwatch_store_bounds(conflictwatch *x, const double *lb, const double *ub, detclock *clock);
// Queues the conflicts a raised lower bound ('L') or lowered upper bound
// ('U') of column j can falsify.
void mipbr_conflictwatch_touch(conflictwatch *x, int32_t j, char side, detclock *clock);
void mipbr_conflictwatch_sync(vntenv *env, conflictwatch *x, const double *lb, const double *ub);
void mipbr_conflictwatch_reset(conflictwatch *x, const conflictstore *s, detclock *clock);
// Conflict propagation of a node on lb/ub; the column queue receives j for
// a lowered upper bound and ncols + j for a raised lower bound. *violated
// 1 when a conflict has all literals FALSE; *changes the bounds changed.
void mipbr_conflicts_propagate(vntenv *env, conflictstore *s, conflictwatch *x, indexqueue *colq, double *lb,
                               double *ub, int *violated, int64_t *changes);
// Removes the conflicts disabled in x (x must index all of s).
void mipbr_conflictstore_compact(conflictstore *s, conflictwatch *x, detclock *clock);
// Disables the longest conflicts until at most half of 1e7 literals stay
// active, then compacts. 0 or 1001.
int mipbr_conflictstore_purge(conflictstore *s, conflictwatch *x, detclock *clock);

// The store and watch of a search: the state's store (made when missing)
// and the context's watch. 0 or 1001.
int mipbr_conflicts_setup(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx);

// ---- analysis --------------------------------------------------------------------------------
// Learns from a node LP that ended infeasible or at the objective limit:
// a global bound, the global infeasibility flag, or a stored conflict.
int mipbr_analyze_node_conflict(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *state, mipsearchctx *ctx,
                                mipnode *node, conflictstore *store, conflictwatch *watch);
// The >= proof row y'A x >= y'b of Farkas multipliers y, normalised so that
// its largest coefficient is at most 1; entries with |a| + m <= 1e-10 are
// dropped.
void mipbr_farkas_proof_row(vntlp *nodelp, const double *y, int32_t *count, int32_t *cols, double *coefs, double *errs,
                            double *rhs, detclock *clock);
// Reduces the proof row sum a x >= rhs against the node LP's local bounds
// to the bound changes it needs; 0 literals mark the problem infeasible,
// 1 tightens a global bound, more go to the store.
int mipbr_conflict_from_proof(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *state, conflictstore *store,
                              conflictwatch *watch, double rhs, int32_t count, const int32_t *cols, const double *coefs,
                              const double *errs);
