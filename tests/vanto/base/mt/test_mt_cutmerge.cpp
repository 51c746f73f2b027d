// Two threads hand cuts to their own separation parts of one cut pool and
// merge them into the shared part at the same time: a cut both find is
// merged once, and each thread's catch-up copies every merged cut once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "base/env.h"
#include "cuts/cut_check.h"
#include "cuts/cut_pool.h"
#include "vanto/vanto.h"

namespace {

class CutMergeMt : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(cut_pool_create(env, 0, CUTKIND_LHS, &pool), 0);
    ASSERT_EQ(cut_pool_set_threads(env, pool, 2), 0);
  }
  void TearDown() override {
    cut_pool_free(&pool, nullptr);
    VNTcloseVANTO(&env);
  }
  VNTENVptr env = nullptr;
  cutpool *pool = nullptr;
};

TEST_F(CutMergeMt, SameCutFromTwoThreadsMergesOnce) {
  constexpr int rounds = 200;
  int32_t catchup[2] = {0, 0};
  int status[2] = {0, 0};
  auto worker = [&](int t) {
    detclock *clock = env_clock(env);
    for (int k = 0; k < rounds && status[t] == 0; ++k) {
      // Cut k is found by both threads (scaled differently); each thread
      // also finds a cut of its own.
      int32_t ind[2] = {k, k + 1};
      double val[2] = {1.0 + t, 2.0 + 2 * t};
      int st = cut_pool_add(pool, t, 5, 0, 2, 'L', 1.0 + t, ind, val, nullptr, nullptr, clock);
      int32_t own[1] = {1000 + 2 * k + t};
      double one[1] = {1.0};
      if (!st) st = cut_pool_add(pool, t, 3, 0, 1, 'L', 0.0, own, one, nullptr, nullptr, clock);
      if (!st) st = cut_pool_merge_part(pool, t, &catchup[t], nullptr, clock);
      // The transfer part is emptied as the LP transfer would.
      if (!st && k % 7 == 6) {
        cut_pool_part_clear(pool->transfer[t]);
        cut_set_clear(pool->tsets[t]);
      }
      status[t] = st;
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  ASSERT_EQ(status[0], 0);
  ASSERT_EQ(status[1], 0);
  // A final merge catches both threads up with what the other merged last.
  for (int t = 0; t < 2; ++t) ASSERT_EQ(cut_pool_merge_part(pool, t, &catchup[t], nullptr, env_clock(env)), 0);
  EXPECT_EQ(pool->merged->count, 3 * rounds);
  EXPECT_EQ(pool->shared->count, 3 * rounds);
  EXPECT_EQ(pool->mergedtypes[5], rounds);
  EXPECT_EQ(pool->mergedtypes[3], 2 * rounds);
  EXPECT_EQ(catchup[0], 3 * rounds);
  EXPECT_EQ(catchup[1], 3 * rounds);
  // Each thread's caught-up positions since its last emptying are the tail
  // of the merged cut set, in merged order, each once.
  for (int t = 0; t < 2; ++t) {
    const cutset *c = pool->tsets[t];
    ASSERT_EQ(c->count, pool->transfer[t]->count);
    const int32_t off = pool->merged->count - c->count;
    for (int32_t i = 0; i < c->count; ++i) EXPECT_EQ(c->positions[i], pool->merged->positions[off + i]);
  }
  const char *what = "";
  EXPECT_EQ(cut_pool_check(env, pool, nullptr, 0, &what), 0) << what;
}

}  // namespace
