// Worker children of a parallel phase: what each inherits, its own tick
// clock, the parent's clock after freeing, log files, close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "param_testutil.h"

namespace {

TEST(EnvWorkers, ChildrenOwnClockSeedAndThreadNumber) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 4), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  env_charge(env, 1000);
  const uint64_t t = env_clock(env)->count;
  ASSERT_EQ(mip_child_envs_create(env, 3), 0);
  ASSERT_EQ(env->nworkers, 3);
  EXPECT_EQ(env->childcount, 3);
  for (int i = 0; i < 3; ++i) {
    vntenv *w = env->workers[i];
    EXPECT_EQ(w->threadnum, i);
    EXPECT_EQ(w->gen->THREADS, 1);
    EXPECT_EQ(w->gen->CLOCKTYPE, 2);
    EXPECT_EQ(w->gen->EPOPT, 1e-7);
    EXPECT_EQ(w->gen->RANDOM_SEED, 201109222 + i);
    EXPECT_EQ(w->randseed, 201109222 + i);
    EXPECT_NE(env_clock(w), env_clock(env));
    // Started at the parent's count (plus the parameter settings' work).
    EXPECT_GE(env_clock(w)->count, t);
    EXPECT_LT(env_clock(w)->count, t + 100);
  }
  // The workers run to different counts; the parent ends at the largest.
  env_charge(env->workers[0], 50);
  env_charge(env->workers[2], 1000000);
  const uint64_t t2 = env_clock(env->workers[2])->count;
  ASSERT_GT(t2, env_clock(env)->count);
  mip_child_envs_free(env);
  EXPECT_EQ(env->nworkers, 0);
  EXPECT_EQ(env->workers, nullptr);
  EXPECT_EQ(env->childcount, 0);
  EXPECT_EQ(env_clock(env)->count, t2 + 3 + 1);
}

TEST(EnvWorkers, ClockTypeRuleAndZeroChildren) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 4), 0);
  ASSERT_EQ(mip_child_envs_create(env, 2), 0);
  EXPECT_EQ(env->workers[1]->gen->CLOCKTYPE, 1);
  // Creating 0 children frees the old ones and leaves an empty set.
  ASSERT_EQ(mip_child_envs_create(env, 0), 0);
  EXPECT_EQ(env->nworkers, 0);
  EXPECT_EQ(env->childcount, 0);
  EXPECT_EQ(mip_child_envs_create(env, -1), VNTERR_NO_MEMORY);
  EXPECT_EQ(env->childcount, 0);
}

TEST(EnvWorkers, LogFilesAndClose) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  FILE *parentlog = std::tmpfile();
  ASSERT_NE(parentlog, nullptr);
  ASSERT_EQ(VNTsetlogfile(env, parentlog), 0);
  ASSERT_EQ(mip_child_envs_create(env, 2), 0);
  // The children do not inherit the parent's file; a clone log of a child
  // is closed with it.
  EXPECT_EQ(env->workers[0]->gen->logfile, nullptr);
  FILE *clonelog = std::tmpfile();
  ASSERT_EQ(VNTsetlogfile(env->workers[1], clonelog), 0);
  mip_child_envs_free(env);
  // The parent's file is still open and usable.
  EXPECT_GE(std::fputs("still open\n", parentlog), 0);
  ASSERT_EQ(VNTsetlogfile(env, nullptr), 0);
  std::fclose(parentlog);
  // Closing the environment frees workers still alive.
  ASSERT_EQ(mip_child_envs_create(env, 2), 0);
}

TEST(EnvWorkers, FailedChildLeavesNone) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  for (int64_t k = 1; k <= 40; ++k) {
    mem_test_fail_at(k);
    const int st = mip_child_envs_create(env, 2);
    mem_test_fail_at(0);
    if (st == 0) {
      EXPECT_EQ(env->nworkers, 2);
      break;
    }
    EXPECT_EQ(env->nworkers, 0) << k;
    EXPECT_EQ(env->childcount, 0) << k;
  }
  mip_child_envs_free(env);
}

}  // namespace
