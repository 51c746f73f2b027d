// The heuristic counters and statistics of thread copies of the solver
// state: copied with the state, and two workers' runs reach the main state
// once each, whatever the order of their merges.
#include <gtest/gtest.h>

#include "base/env.h"
#include "heur/heur_mgr.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "vanto/vanto.h"

namespace {

TEST(HeurThreadCopy, CountersAndStatisticsFlowOnce) {
  int st = 0;
  vntenv *env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  vntlp *lp = VNTcreateprob(env, &st, "heur");
  ASSERT_EQ(st, 0);
  const double obj = 1, lb = 0, ub = 1;
  ASSERT_EQ(VNTnewcols(env, lp, 1, &obj, &lb, &ub, "B", nullptr), 0);
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "second worker merges first" : "first worker merges first");
    mipstate *main = mip_state_create(env, lp, &st);
    ASSERT_EQ(st, 0);
    heur_state_counters(env, main)->success[3] = 5;
    heurstats *ms = heur_state_stats(env, main);
    ms->streak = 2;
    ms->success[1] = 1;
    mipstate *w[2];
    for (mipstate *&x : w) {
      x = mip_state_clone(env, env, lp, main, MIP_COPY_SHAREIMPL, &st);
      ASSERT_EQ(st, 0);
      EXPECT_EQ(heur_state_counters(env, x)->success[3], 5);
      EXPECT_EQ(heur_state_stats(env, x)->streak, 2);
      ASSERT_EQ(mip_state_refresh(env, lp, main, x, nullptr, 1), 0);
    }
    heur_state_counters(env, w[0])->success[3] += 2;
    heur_state_counters(env, w[0])->ticks[0] += 100;
    heur_state_stats(env, w[0])->streak += 1;
    heur_state_stats(env, w[0])->success[1] += 1;
    heur_state_counters(env, w[1])->success[3] += 1;
    heur_state_counters(env, w[1])->fruitless[4] += 3;
    for (int k = 0; k < 2; ++k) {
      mipstate *x = w[reverse ? 1 - k : k];
      mip_state_delta(env, main, x, nullptr);
      ASSERT_EQ(mip_state_merge(env, lp, main, x, nullptr, 1), 0);
    }
    const heurcounters *mc = heur_state_counters(env, main);
    EXPECT_EQ(mc->success[3], 8);
    EXPECT_EQ(mc->ticks[0], 100);
    EXPECT_EQ(mc->fruitless[4], 3);
    EXPECT_EQ(ms->streak, 3);
    EXPECT_EQ(ms->success[1], 2);
    // The next refresh hands the sums back.
    ASSERT_EQ(mip_state_refresh(env, lp, main, w[1], nullptr, 1), 0);
    EXPECT_EQ(heur_state_counters(env, w[1])->success[3], 8);
    for (mipstate *&x : w) mip_state_destroy(env, &x);
    mip_state_destroy(env, &main);
  }
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

TEST(HeurThreadCopy, CopiesShareTheRoundingLocks) {
  int st = 0;
  vntenv *env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  vntlp *lp = VNTcreateprob(env, &st, "locks");
  ASSERT_EQ(st, 0);
  const double obj[2] = {1, 1}, lb[2] = {0, 0}, ub[2] = {1, 1};
  ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, "BB", nullptr), 0);
  const double rhs = 1;
  const int beg = 0, ind[2] = {0, 1};
  const double val[2] = {1, 1};
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, "L", &beg, ind, val, nullptr, nullptr), 0);
  mipstate *main = mip_state_create(env, lp, &st);
  ASSERT_EQ(st, 0);
  const varlocks *locks = heur_state_locks(env, lp, main, &st);
  ASSERT_EQ(st, 0);
  ASSERT_NE(locks, nullptr);
  EXPECT_EQ(heur_state_locks(env, lp, main, &st), locks);  // built once
  mipstate *w = mip_state_clone(env, env, lp, main, MIP_COPY_LIGHT, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(heur_state_locks(env, lp, w, &st), locks);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_VARLOCKS), 2);
  mip_state_destroy(env, &w);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_VARLOCKS), 1);
  mip_state_destroy(env, &main);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

}  // namespace
