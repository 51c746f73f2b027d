#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/env.h"
#include "base/util_timer.h"
#include "vanto/vanto.h"

namespace {

TEST(Timer, ClockChoice) {
  struct {
    long long clocktype, threads;
    int available, cpu;
  } cases[] = {
      {1, 0, 8, 1}, {1, 4, 1, 1},                // CPU time asked for
      {2, 1, 1, 0}, {3, 1, 1, 0}, {-1, 1, 1, 0},  // wall clock for 2 and any other value but 0 and 1
      {0, 1, 64, 1},                             // automatic, one thread asked for: CPU
      {0, 0, 64, 0}, {0, 0, 1, 1},               // automatic, threads free: CPU only on one processor
      {0, 4, 1, 1}, {0, 4, 8, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(util_clock_choice_is_cpu(c.clocktype, c.threads, c.available), c.cpu)
        << c.clocktype << " " << c.threads << " " << c.available;
}

TEST(Timer, CpuClockStandsStillWhileWallClockRuns) {
  double c0 = util_cpu_time(), w0 = util_wall_time();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  double c1 = util_cpu_time(), w1 = util_wall_time();
  EXPECT_GT(w1, w0);
  EXPECT_GE(c1, c0);
  // Sleeping burns no CPU time, so the CPU clock moved less than the wall clock.
  EXPECT_LT(c1 - c0, w1 - w0);
}

TEST(Timer, GetTime) {
  int st;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_NE(env, nullptr);
  double t0 = -1, t1 = -1;
  EXPECT_EQ(VNTgettime(env, &t0), 0);
  EXPECT_EQ(VNTgettime(env, &t1), 0);
  EXPECT_GE(t1, t0);

  // From inside an informational callback the time is still served.
  env->in_info_callback = 1;
  double t2 = -1;
  EXPECT_EQ(VNTgettime(env, &t2), 0);
  EXPECT_GE(t2, t1);
  env->in_info_callback = 0;

  EXPECT_EQ(VNTgettime(env, nullptr), VNTERR_NULL_POINTER);
  VNTENVptr stale = env;
  ASSERT_EQ(VNTcloseVANTO(&env), 0);
  double t3 = -7;
  EXPECT_EQ(VNTgettime(stale, &t3), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTgettime(nullptr, &t3), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(t3, -7);  // nothing stored on failure
}

}  // namespace
