// Bound propagation of the MIP search: tighter column bounds derived from
// the linear rows (through the solver state's row-wise copy), SOS sets, the
// objective cutoff and the learned conflicts, followed through a queue of
// row sides until nothing changes, a side proves infeasible or the work
// limit is reached. It works in place on the caller's bound arrays and on
// the two index queues of the search context's propagation record.
//
// Also here: the per-row impacts kept in the solver state (the largest
// change a row's entries can make, so that a side whose slack is at least
// its impact is skipped) and the minimum activity of a sparse row.
//
// Bounds at or below -1e20 and at or above 1e20 are infinite. Queue items
// of the row queue: r is the <= side of row r, rows + r its >= side,
// 2 rows + k SOS set k. Column queue entries: j the upper bound of column j
// fell, columns + j its lower bound rose.
#pragma once
#include <cstdint>

#include "mip/mip_idxqueue.h"

struct vntenv;
struct vntlp;
struct detclock;
struct mipstate;
struct mipsearchctx;
struct mipprobview;
struct conflictwatch;

// The propagation record of a search context: the queue arrays, sized once
// for the problem, and the node propagation's counters and bound cache.
struct mipproprec {
  int32_t nrows, ncols, nsos;
  int32_t *rowring, *rowflags;  // 2 rows + SOS sets
  int32_t *colring, *colflags;  // 2 columns
  indexqueue rowq, colq;
  // Node propagation (mip_nodeprop.cpp).
  int64_t calls;        // calls of mipbr_node_propagate
  int64_t lastprod;     // call counter at the last productive call, -1 none
  int64_t slotnode[2];  // node whose propagated bounds a slot holds, -1 empty
  double *slotlb[2], *slotub[2];
  int32_t *lchg, *uchg;  // change flags of one call
  double *nodelb, *nodeub, *newlb, *newub;
  int32_t *chgcols;
  char *chgdirs;
};

// The record of ctx (made on first use; null with 1001 on memory).
mipproprec *mipbr_prop_record(mipsearchctx *ctx, int32_t nrows, int32_t ncols, int32_t nsos, int *status);
void mipbr_prop_record_free(mipproprec **rp);

// Row impacts, the objective impact and the unit-coefficient flag of the
// state's row-wise copy under its global bounds; 1001 on memory (the array
// is then null).
int mipbr_compute_row_impacts(vntenv *env, vntlp *lp, mipstate *state);
void mipbr_free_row_impacts(vntenv *env, mipstate *state);

// The row impacts of the state's row-wise copy when missing (nothing
// without a copy). 0 or 1001.
int mipbr_prop_setup(vntenv *env, vntlp *lp, mipstate *state);

// Minimum activity of sum val[k] x[idx[k]] over [lb, ub] (with `negate`
// set, of the negated row: minus the maximum activity). *sum receives the
// sum of the finite contributions, *ninf the number of infinite ones;
// counting stops at the second infinite contribution, the sum then covers
// the entries before it.
void mipbr_row_min_activity(int32_t count, const int32_t *idx, const double *val, const double *lb, const double *ub,
                            int negate, double *sum, int32_t *ninf, detclock *clock);

// The working state of one propagation call.
struct mippropcall {
  const mipprobview *v;
  double *lb, *ub;       // the view's bound arrays, changed in place
  int32_t *lchg, *uchg;  // change flags or null
  indexqueue *rowq;
  conflictwatch *watch;  // or null
  double t;              // feasibility tolerance
  int64_t work, tight;
  detclock *clock;
};

// Queues what a raised lower bound ('L') or a lowered upper bound ('U') of
// column j can tighten.
void mipbr_enqueue_column_change(mippropcall *c, int32_t j, char side);

// One side (0: <=, 1: >=) of a row of k entries; `item` is the row's queue
// item (-1 for the objective row). 1 when the side is infeasible.
int mipbr_propagate_row(mippropcall *c, int32_t item, int side, int32_t k, const int32_t *ind, const double *val,
                        char sense, double impact, double rhs);

// One SOS set of the view; 1 when infeasible.
int mipbr_propagate_sos(mippropcall *c, int32_t set);

// The propagation (modes 0: conflicts only, 1: from the listed changes, 2:
// also from every bound that differs from the global bounds, or with
// `allrows` from every row side). `dirs` gives per listed column 'U' (its
// lower bound rose) or another letter (its upper bound fell); without
// directions only listed columns fixed at 0 are seeded. Returns 1 when the
// bounds proved infeasible, else 0.
int mipbr_propagate_bounds(vntenv *env, mipstate *state, mipsearchctx *ctx, mipprobview *view, int mode, int allrows,
                           const int32_t *cols, const char *dirs, int32_t nchg, int32_t *lchg, int32_t *uchg,
                           int64_t *work, int64_t *tight, int *changed, double *objbound);
