// Pseudo-costs (`pseudocosts`): for every column of the searched problem,
// the mean objective degradation per unit of change observed when the
// column was branched down and up, with observation counts and running
// averages over all columns. Fed after child LPs and strong-branching
// trials; read by the branching rules, node estimates and the callback
// query. Every per-column value and both averages stay at least 1e-4.
//
// A worker of a parallel search works on a clone; subtract turns the clone
// into the observations it made since it was taken (sums and counts), merge
// adds those into the main record, copy refreshes the clone.
#pragma once
#include <cstdint>

#include "base/mt/thr.h"

struct vntenv;
struct vntlp;
struct detclock;
struct mipsearchctx;

struct pseudocosts {
  lockrec lock;
  int32_t ncols;
  int32_t lockmade;
  double *down;  // per column, carved from the same block
  double *up;
  int64_t *downcnt;
  int64_t *upcnt;
  double avgdown;
  double avgup;
  int64_t downtotal;
  int64_t uptotal;
};

// Made for the problem's column count with 1e-4 everywhere and no
// observations. 0, 1001 or the lock's status (output null on failure).
// Charges 4 ticks per column plus 1.
int mipbr_create_pseudocosts(vntenv *env, pseudocosts **out, const vntlp *lp);
void mipbr_free_pseudocosts(pseudocosts **p);
// A null source gives a null record and 0.
int mipbr_clone_pseudocosts(vntenv *env, pseudocosts **out, const vntlp *lp, pseudocosts *src);
int32_t mipbr_pseudocosts_ncols(const pseudocosts *p);

// One observation: objective change d of a child whose column value moved
// by v. Ignored when d >= 1e37 (or NaN), |v| < 1e-10, or for an infeasible
// child without an estimate. An estimated observation leaves the average.
// With the record flag the context keeps the per-unit value of the column
// for this node (stamp, iteration mark, down or up value).
void mipbr_pseudocost_update(pseudocosts *p, mipsearchctx *ctx, int32_t col, int64_t itmark, int record, int infeasible,
                             double d, double v, int estimated);
// Estimated degradation of moving col by delta (down: delta < 0).
double mipbr_pseudocost_estimate(pseudocosts *p, int32_t col, double delta);
double mipbr_pseudocost_avg_down(const pseudocosts *p);
double mipbr_pseudocost_avg_up(const pseudocosts *p);
int64_t mipbr_pseudocost_down_count(const pseudocosts *p, int32_t col);
int64_t mipbr_pseudocost_up_count(const pseudocosts *p, int32_t col);
// The column's per-unit down and up values (the average for a direction
// without observations), read under the record's lock.
void mipbr_pseudocost_pair(pseudocosts *p, int32_t col, double *down, double *up);

void mipbr_pseudocosts_subtract(const pseudocosts *base, pseudocosts *worker, detclock *clock);
void mipbr_pseudocosts_merge(pseudocosts *main, const pseudocosts *worker, detclock *clock);
void mipbr_pseudocosts_copy(const pseudocosts *src, pseudocosts *dst, detclock *clock);

// The record of a MIP root: kept when the state holds one for the same
// column count, else made afresh when the problem has a column that is not
// continuous (freed when it has none). 0 or the creation's status.
struct mipstate;
int mipbr_pseudocosts_at_root(vntenv *env, mipstate *state, const vntlp *lp);
