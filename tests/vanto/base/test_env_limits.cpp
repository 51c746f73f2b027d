#include <gtest/gtest.h>

#include "base/util_detclock.h"
#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "base/util_timer.h"
#include "vanto/vanto.h"

namespace {

// An environment whose bottom frame starts now without limits, whatever the
// time-limit parameters say.
class Limits : public ::testing::Test {
 protected:
  void SetUp() override {
    int st;
    env = env_create(&st, 1, nullptr);
    ASSERT_NE(env, nullptr);
    ASSERT_NE(env->limits, nullptr);  // the bottom frame of every environment
    EXPECT_EQ(env->limits->enclosing, nullptr);
    env_restart_limits(env, 1e75, 1e75, nullptr, nullptr);
  }
  void TearDown() override { env_destroy(&env); }
  limitframe *top() { return env->limits; }
  vntenv *env = nullptr;
};

int g_terminate_answer = 0;
int terminate_func(VNTCENVptr) { return g_terminate_answer; }

TEST_F(Limits, NoLimitsNoStop) {
  EXPECT_EQ(top()->deadline, 1e75);
  EXPECT_EQ(top()->ticklimit, UINT64_MAX);
  env_charge(env, 1u << 30);
  EXPECT_EQ(env_check_abort(env), 0);
  EXPECT_EQ(env_check_ticks(env), 0);
}

TEST_F(Limits, PushedTimeLimitNeverLoosensTheEnclosingOne) {
  env_set_time_limit(env, 5.0);
  double enclosing = top()->deadline;
  ASSERT_EQ(env_push_limits_with(env, 10.0, 1e75), 0);
  EXPECT_EQ(top()->deadline, enclosing);  // 5 s away beats 10 s
  env_pop_limits_with(env);

  env_set_time_limit(env, 20.0);
  ASSERT_EQ(env_push_limits_with(env, 10.0, 1e75), 0);
  EXPECT_EQ(top()->deadline, top()->starttime + 10.0);
  EXPECT_EQ(top()->nextcheck, 0u);  // a tightened deadline is checked at the next test
  env_pop_limits(env);
  EXPECT_EQ(top()->enclosing, nullptr);
}

TEST_F(Limits, DeterministicLimitInTicks) {
  env_charge(env, 1000);
  uint64_t c = env_clock(env)->count;
  ASSERT_EQ(env_push_limits_with(env, 1e75, 1.0), 0);
  EXPECT_EQ(top()->startticks, c);
  EXPECT_EQ(env_get_tick_limit(env), c + 1048576);

  // An inner frame asking for more keeps the tighter limit; asking for less takes it.
  ASSERT_EQ(env_push_limits_with(env, 1e75, 2.0), 0);
  EXPECT_EQ(env_get_tick_limit(env), c + 1048576);
  env_pop_limits(env);
  ASSERT_EQ(env_push_limits_with(env, 1e75, 0.5), 0);
  EXPECT_EQ(env_get_tick_limit(env), c + 524288);
  env_pop_limits(env);

  env_charge(env, 1048575);
  EXPECT_EQ(env_check_abort(env), 0);
  env_charge(env, 1);
  EXPECT_EQ(env_check_ticks(env), 25);
  EXPECT_EQ(env_check_abort(env), 25);
  // Never while the dummy clock is current (printing an error, for instance).
  detclock_push(env->ticks);
  EXPECT_EQ(env_check_ticks(env), 0);
  EXPECT_EQ(env_check_abort(env), 0);
  detclock_pop(env->ticks);
  EXPECT_EQ(env_check_abort(env), 25);
  env_pop_limits(env);
  EXPECT_EQ(env_check_abort(env), 0);
}

TEST_F(Limits, TickLimitNearTheEndOfTheCountIsNoLimit) {
  env_clock(env)->count = UINT64_MAX - 10;
  ASSERT_EQ(env_push_limits_with(env, 1e75, 1.0), 0);
  EXPECT_EQ(env_get_tick_limit(env), UINT64_MAX);
  env_pop_limits(env);
  env_clock(env)->count = 0;
}

TEST_F(Limits, AbortOrder) {
  volatile int flag = 0;
  ASSERT_EQ(VNTsetterminate(env, &flag), 0);
  ASSERT_EQ(VNTEsetterminatefunc(env, terminate_func), 0);
  env_set_time_limit(env, -1.0);  // deadline passed
  env_set_tick_limit(env, env_clock(env)->count);
  top()->nextcheck = 0;

  g_terminate_answer = 1;
  flag = 1;
  EXPECT_EQ(env_check_abort(env), 13);  // the terminate function beats everything
  g_terminate_answer = 0;
  EXPECT_EQ(env_check_abort(env), 13);  // then the flag
  flag = 0;
  EXPECT_EQ(env_check_abort(env), 25);  // then the tick limit
  env_set_tick_limit(env, UINT64_MAX);
  EXPECT_EQ(env_check_abort(env), 11);  // then the deadline
  g_terminate_answer = 1;
  EXPECT_EQ(env_check_abort(env), 13);  // a terminate function wins over the time limit

  g_terminate_answer = 0;
  ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
  ASSERT_EQ(VNTEsetterminatefunc(env, nullptr), 0);
  env_set_time_limit(env, 1e75);
  EXPECT_EQ(env_check_abort(env), 0);
}

TEST_F(Limits, DeadlineOnTheDummyClockIsReadEveryTime) {
  env_set_time_limit(env, -1.0);
  top()->nextcheck = UINT64_MAX;  // would never be reached by a real clock
  EXPECT_EQ(env_check_abort(env), 0);
  detclock_push(env->ticks);
  EXPECT_EQ(env_check_abort(env), 11);
  detclock_pop(env->ticks);
}

TEST_F(Limits, NextCheckScheduling) {
  env_set_time_limit(env, 1000.0);
  limitframe *f = top();
  f->nextcheck = 0;
  uint64_t T = env_clock(env)->count;
  f->lastticks = T;
  f->accticks = 0;
  // No ticks accumulated: the estimate is 0 and the time is read again at once.
  EXPECT_EQ(env_check_abort(env), 0);
  EXPECT_EQ(f->nextcheck, T);
  double last = f->lasttime;
  EXPECT_EQ(env_check_abort(env), 0);
  EXPECT_GE(f->lasttime, last);

  // After work, the next reading is scheduled ahead, at most 10^9 ticks.
  env_charge(env, 5000000);
  T = env_clock(env)->count;
  EXPECT_EQ(env_check_abort(env), 0);
  EXPECT_EQ(f->accticks, 5000000u);
  EXPECT_EQ(f->lastticks, T);
  EXPECT_GT(f->nextcheck, T);
  EXPECT_LE(f->nextcheck, T + 1000000000u);

  // Between checks the clock is not read: a passed deadline is seen only
  // once the count reaches the next check.
  f->deadline = f->starttime - 1.0;
  uint64_t next = f->nextcheck;
  if (next > T + 1) {
    EXPECT_EQ(env_check_abort(env), 0);
    env_clock(env)->count = next;
  }
  EXPECT_EQ(env_check_abort(env), 11);
}

TEST_F(Limits, ClockExchangeDoesNotWrapTheTickCount) {
  env_set_time_limit(env, 1000.0);
  limitframe *f = top();
  f->nextcheck = 0;
  f->accticks = 0;
  f->lastticks = env_clock(env)->count + 500;  // counted on a clock since replaced
  EXPECT_EQ(env_check_abort(env), 0);
  EXPECT_EQ(f->accticks, 0u);
  EXPECT_EQ(f->nextcheck, env_clock(env)->count);
}

// A team run counts on its first member's clock, which starts afresh: the
// budget left on the caller's clock is what the team may use (an enclosing
// frame's limit read against the member's count gave it a budget anew), and
// the caller's frame keeps its limit after the run.
TEST_F(Limits, TickBudgetLeftHoldsInsideATeamRun) {
  env_charge(env, uint64_t(5) << 20);
  ASSERT_EQ(env_push_limits_with(env, 1e75, 1.0), 0);
  const uint64_t limit = env_get_tick_limit(env);
  env_charge(env, 1000);
  struct probe {
    uint64_t left = 0;
    int before = -1, after = -1;
  } p;
  auto fn = [](vntenv *e, void *d) -> int {
    auto *q = static_cast<probe *>(d);
    q->left = env_get_tick_limit(e) - env_clock(e)->count;
    q->before = env_check_ticks(e);
    env_charge(e, q->left);
    q->after = env_check_ticks(e);
    return 0;
  };
  ASSERT_EQ(thr_run_team(env, &p, fn, 2, 1, 0), 0);
  EXPECT_EQ(p.left, DETCLOCK_UNIT - 1000);
  EXPECT_EQ(p.before, 0);
  EXPECT_EQ(p.after, ABORT_DETTIME_LIMIT);
  EXPECT_EQ(env_get_tick_limit(env), limit);
  EXPECT_EQ(env_clock(env)->count, limit);
  EXPECT_EQ(env_check_ticks(env), ABORT_DETTIME_LIMIT);
  env_pop_limits(env);
}

TEST_F(Limits, TerminateOnTheParentStopsTheChild) {
  int st;
  vntenv *child = env_create(&st, 0, env);
  ASSERT_NE(child, nullptr);
  child->parent = env;
  vntenv *grandchild = env_create(&st, 0, child);
  ASSERT_NE(grandchild, nullptr);
  grandchild->parent = child;
  env_restart_limits(child, 1e75, 1e75, nullptr, nullptr);
  env_restart_limits(grandchild, 1e75, 1e75, nullptr, nullptr);

  volatile int flag = 0;
  ASSERT_EQ(VNTsetterminate(env, &flag), 0);
  EXPECT_EQ(env_check_abort(grandchild), 0);
  flag = 1;
  EXPECT_EQ(env_check_abort(child), 13);
  EXPECT_EQ(env_check_abort(grandchild), 13);
  flag = 0;
  ASSERT_EQ(VNTEsetterminatefunc(child, terminate_func), 0);
  g_terminate_answer = 1;
  EXPECT_EQ(env_check_abort(grandchild), 13);
  EXPECT_EQ(env_check_abort(env), 0);  // a child's request does not stop its parent
  g_terminate_answer = 0;
  ASSERT_EQ(VNTsetterminate(env, nullptr), 0);

  // Children take the parent's limits and start when asked to.
  env_set_time_limit(env, 30.0);
  env_set_tick_limit(env, 12345);
  env_inherit_limits(grandchild, env);
  EXPECT_EQ(grandchild->limits->deadline, env->limits->deadline);
  EXPECT_EQ(env_get_tick_limit(grandchild), 12345u);
  env_inherit_start(grandchild, env);
  EXPECT_EQ(grandchild->limits->starttime, env->limits->starttime);
  EXPECT_EQ(grandchild->limits->startticks, env->limits->startticks);
  env_destroy(&grandchild);
  env_destroy(&child);
}

TEST_F(Limits, RestartReturnsTheNewLimits) {
  env_set_time_limit(env, 1.0);
  env_set_tick_limit(env, 7);
  env_charge(env, 100);
  uint64_t tl = 0;
  double dl = 0;
  env_restart_limits(env, 1e75, 2.0, &tl, &dl);
  EXPECT_EQ(dl, 1e75);
  EXPECT_EQ(tl, env_clock(env)->count + 2 * 1048576);
  EXPECT_EQ(top()->startticks, env_clock(env)->count);
  env_restart_limits(env, 3.0, 1e75, &tl, &dl);
  EXPECT_EQ(tl, UINT64_MAX);
  EXPECT_EQ(dl, top()->starttime + 3.0);
}

TEST_F(Limits, PushFailsCleanly) {
  limitframe *before = top();
  mem_test_fail_at(1);
  EXPECT_EQ(env_push_limits_with(env, 1.0, 1.0), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(top(), before);
}

TEST(LimitsNoEnv, NullAndStaleHandles) {
  EXPECT_EQ(env_push_limits(nullptr), VNTERR_NO_ENVIRONMENT);
  env_pop_limits(nullptr);
  EXPECT_EQ(env_check_abort(nullptr), 0);
  EXPECT_EQ(env_get_tick_limit(nullptr), UINT64_MAX);
  volatile int flag = 0;
  EXPECT_EQ(VNTsetterminate(nullptr, &flag), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTEsetterminatefunc(nullptr, terminate_func), VNTERR_NO_ENVIRONMENT);
  int st;
  VNTENVptr env = VNTopenVANTO(&st);
  VNTENVptr stale = env;
  ASSERT_EQ(VNTcloseVANTO(&env), 0);
  EXPECT_EQ(VNTsetterminate(stale, &flag), VNTERR_NO_ENVIRONMENT);
}

TEST(LimitsNoEnv, StatusMaps) {
  struct {
    int in, mip;
  } mip[] = {{11, 108}, {25, 132}, {13, 114}, {12, 12}, {0, 0}, {1001, 1001}};
  for (const auto &c : mip) EXPECT_EQ(env_abort_to_mip_status(c.in), c.mip) << c.in;
  for (int s : {14, 15, 25, 39, 131, 132, 1124, 1715}) EXPECT_EQ(env_is_dettime_stop(s), 1) << s;
  for (int s : {0, 11, 13, 108, 1001, 9034}) EXPECT_EQ(env_is_dettime_stop(s), 0) << s;
}

}  // namespace
