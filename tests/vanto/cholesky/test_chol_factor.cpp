// The sparse factor record: sizes of a new record, dimension 0, one-thread
// records, bad arguments and allocation failures at every step.
#include <gtest/gtest.h>

#include "base/env.h"
#include "base/mem.h"
#include "cholesky/chol_factor.h"
#include "vanto/vanto.h"

namespace {

// Each test opens its own environment, so a parameter set in one does not carry over to the next.
class CholFactor : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }
  VNTENVptr env = nullptr;
};

TEST_F(CholFactor, NewRecords) {
  struct record_case {
    int32_t nbase, dim;
    int64_t lrmax;
    int32_t threads;
    int64_t dworklen;
  };
  // The expected dworklen fits twice nbase with a floor of 13442: 6721 just meets the floor, 6722
  // gives 13444, and 9000 gives 18000 although dim is only 100.
  const record_case cases[] = {
      {0, 0, 0, 1, 13442},      {5, 5, 0, 1, 13442},          {4, 7, 3, 2, 13442},
      {6721, 6721, 0, 1, 13442}, {6722, 6722, 0, 1, 13444},   {9000, 100, 0, 3, 18000},
  };
  for (const record_case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nbase << " " << c.dim << " " << c.threads);
    cholfactor *f = nullptr;
    ASSERT_EQ(bar_create_factor(env, &f, c.nbase, c.dim, c.lrmax, c.threads), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dworklen, c.dworklen);
    EXPECT_EQ(f->oocwanted, 0);
    EXPECT_EQ(f->engine, nullptr);
    EXPECT_EQ(f->lval, nullptr);
    EXPECT_EQ(f->pivratio, 1.0);
    // Task arrays only for several threads.
    EXPECT_EQ(f->taskfirst != nullptr, c.threads > 1);
    EXPECT_EQ(f->taskend != nullptr, c.threads > 1);
    EXPECT_EQ(f->paneldone != nullptr, c.threads > 1);
    EXPECT_EQ(f->lrcap != nullptr, c.lrmax > 0);
    for (int j = 0; j < c.dim; ++j) {
      EXPECT_EQ(f->rowlist[j], nullptr);
      EXPECT_EQ(f->snodemap[j], 0);
    }
    for (int64_t k = 0; k < c.lrmax; ++k) EXPECT_EQ(f->lridx[k], nullptr);
    bar_free_factor(&f, nullptr);
    EXPECT_EQ(f, nullptr);
  }
  // A null address must be accepted as well as a record.
  bar_free_factor(nullptr, nullptr);
}

TEST_F(CholFactor, MemoryEmphasisAsksForOutOfCore) {
  // Set before the create call, since oocwanted is checked straight after it.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 1), 0);
  cholfactor *f = nullptr;
  ASSERT_EQ(bar_create_factor(env, &f, 3, 3, 0, 1), 0);
  EXPECT_EQ(f->oocwanted, 1);
  bar_free_factor(&f, nullptr);
}

TEST_F(CholFactor, BadSizesLeaveAFreeableRecord) {
  cholfactor *f = nullptr;
  EXPECT_EQ(bar_create_factor(env, &f, 0, -1, 0, 1), VNTERR_NO_MEMORY);
  // The release has to cope with whatever the failed call left in f, and f is then reused for the
  // second bad call.
  bar_free_factor(&f, nullptr);
  EXPECT_EQ(bar_create_factor(env, &f, 10, 10, 0, 0), VNTERR_NO_MEMORY);
  bar_free_factor(&f, nullptr);
  EXPECT_EQ(f, nullptr);
}

TEST_F(CholFactor, AllocationFailuresFreeThePartialRecord) {
  // Several threads add the task arrays, and with them further allocations that can fail.
  for (int threads : {1, 3}) {
    // Fails the k-th allocation for k = 1, 2, ... until the call finishes with fewer than k: if it
    // makes nine, k = 10 is the pass that succeeds and ends the loop.
    for (int64_t k = 1;; ++k) {
      cholfactor *f = nullptr;
      mem_test_fail_at(k);
      const int st = bar_create_factor(env, &f, 12, 15, 2, threads);
      const bool hit = mem_test_alloc_count() >= k;
      // Must be switched off before the mem_alloc below, which on the succeeding pass could itself
      // be the k-th allocation and fail.
      mem_test_fail_at(0);
      // Arrays a later step would own are hung in; the release frees them.
      if (st == 0 && f->lridx) f->lridx[1] = static_cast<int32_t *>(mem_alloc(8));
      bar_free_factor(&f, nullptr);
      if (!hit) {
        EXPECT_EQ(st, 0);
        break;
      }
      EXPECT_EQ(st, VNTERR_NO_MEMORY) << "failure at allocation " << k;
      EXPECT_EQ(f, nullptr);
    }
  }
}

}  // namespace
