// What SOS branches cost: per set, the largest objective gain per unit of
// share observed for a child of each kind. The gain of a child is its LP
// objective minus its parent's; the share is that of the part of the set
// the child forced to zero. 'L' children keep the members up to the split,
// 'R' children those after it (see mip_sosbranch.h).
//
// The record (one block with both arrays) belongs to a solver state; a
// worker's copy is brought back by merge and refreshed by pull.
#pragma once
#include <cstdint>

#include "base/mt/thr.h"

struct vntenv;
struct vntlp;
struct detclock;

constexpr double SOS_PC_NONE = -1e20;  // no observation yet

struct sospseudocosts {
  int32_t count;
  double *rcost;
  double *lcost;
  int64_t updates;
  lockrec lock;
};

// Both arrays SOS_PC_NONE, counter 0. Null with *status 0 for a problem
// without SOS sets; 1001 on memory, or the lock's status.
sospseudocosts *mipbr_create_sos_pseudocosts(vntenv *env, const vntlp *lp, int *status);
// A copy of both arrays with counter 0 and a lock of its own.
sospseudocosts *mipbr_clone_sos_pseudocosts(vntenv *env, const sospseudocosts *src, int *status);
void mipbr_free_sos_pseudocosts(sospseudocosts **p);
int32_t mipbr_sos_pseudocosts_count(const sospseudocosts *p);
// Under the lock: the cost of the set becomes the larger of the stored one
// and value; the counter grows by one. Sets out of range are ignored.
void mipbr_sos_pseudocost_update_r(sospseudocosts *p, int32_t set, double value);
void mipbr_sos_pseudocost_update_l(sospseudocosts *p, int32_t set, double value);
// Worker into main (main's lock held by the caller): when different and
// the worker has observations, main takes the elementwise maximum; the
// worker's counter becomes main's, then main's grows by one.
void mipbr_sos_pseudocosts_merge(sospseudocosts *main, sospseudocosts *worker, detclock *clock);
// Main into worker when main has seen more: both arrays copied, the
// worker's counter 0.
void mipbr_sos_pseudocosts_pull(const sospseudocosts *main, sospseudocosts *worker, detclock *clock);
// At the root: the state's record made when the problem has SOS sets and it
// holds none, or one for another set count. 0, 1001.
struct mipstate;
int mipbr_sos_pseudocosts_at_root(vntenv *env, mipstate *state, const vntlp *lp);
