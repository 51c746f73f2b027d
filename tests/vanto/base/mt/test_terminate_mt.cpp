#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/env.h"
#include "base/env_limits.h"
#include "vanto/vanto.h"

namespace {

// A terminate request made from another thread stops a loop that polls the
// abort test on the environment's own thread.
TEST(TerminateThreads, FlagSetFromAnotherThreadStopsTheLoop) {
  int st;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_NE(env, nullptr);
  env_restart_limits(env, 1e75, 1e75, nullptr, nullptr);
  volatile int flag = 0;
  ASSERT_EQ(VNTsetterminate(env, &flag), 0);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    __atomic_store_n(&flag, 1, __ATOMIC_RELAXED);
  });
  int result = 0;
  for (long i = 0; i < 100000000 && result == 0; ++i) {
    env_charge(env, 10);
    result = env_check_abort(env);
    if (i % 1000 == 0) std::this_thread::yield();
  }
  stopper.join();
  EXPECT_EQ(result, 13);
  EXPECT_EQ(VNTsetterminate(env, nullptr), 0);
  EXPECT_EQ(VNTcloseVANTO(&env), 0);
}

}  // namespace
