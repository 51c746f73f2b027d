// Deferred fixings of the incumbent-bound table: raises, locked raises, the
// apply step against the cutoff, and the two directions of synchronisation.
#include <gtest/gtest.h>

#include <vector>

#include "mip/mip_incbounds.h"
#include "mip_testutil.h"

namespace {

class MipIncBounds : public MipEnv {
 protected:
  incumbentbounds *make_record(int32_t rows, int32_t cols) {
    int st = -1;
    incumbentbounds *r = mipbr_incumbent_bounds_new(env, rows, cols, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NE(r, nullptr);
    owned.push_back(r);
    return r;
  }
  void TearDown() override {
    for (incumbentbounds *&r : owned) mipbr_free_incumbent_bounds(&r);
    MipEnv::TearDown();
  }
  std::vector<incumbentbounds *> owned;
};

TEST_F(MipIncBounds, RaiseRules) {
  incumbentbounds *r = make_record(2, 3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r->thresholds[i], -1e75);
  // Unlocked raise: only strictly higher thresholds count; the value follows.
  mipbr_incumbent_bound_raise(r, 0, 1, 10.0);
  mipbr_incumbent_bound_raise(r, 0, 0, 10.0);  // equal: dropped
  mipbr_incumbent_bound_raise(r, 0, 0, 9.0);   // lower: dropped
  EXPECT_EQ(r->updates, 1);
  EXPECT_EQ(r->values[0], 1);
  mipbr_incumbent_bound_raise(r, 0, 0, 12.0);  // higher: the value flips
  EXPECT_EQ(r->values[0], 0);
  EXPECT_EQ(r->thresholds[0], 12.0);
  // Row entries are addressed after the columns and carry no value.
  mipbr_incumbent_bound_raise(r, 3 + 1, 7, 4.0);
  EXPECT_EQ(r->thresholds[4], 4.0);
  mipbr_incumbent_bound_raise(r, 5, 0, 4.0);  // out of range: ignored
  EXPECT_EQ(r->updates, 3);

  struct lockedcase {
    int32_t value;
    double T;
    double expect;
  } cases[] = {
      {0, 12.0 + 1e-10, 12.0},  // by exactly 1e-10: dropped
      {1, 50.0, 12.0},          // the other value: dropped whatever T
      {0, 12.5, 12.5},          // more, same value: taken
  };
  for (const lockedcase &c : cases) {
    mipbr_incumbent_bound_raise_locked(r, 0, c.value, c.T);
    EXPECT_EQ(r->thresholds[0], c.expect) << c.value << " " << c.T;
    EXPECT_EQ(r->values[0], 0);
  }
  EXPECT_EQ(r->updates, 4);
}

TEST_F(MipIncBounds, ThresholdQueryForBinaryValues) {
  incumbentbounds *r = make_record(0, 2);
  EXPECT_EQ(mipbr_incumbent_bound_threshold(r, 1, 0), -1e75);
  EXPECT_EQ(mipbr_incumbent_bound_threshold(r, 1, 1), -1e75);
  mipbr_incumbent_bound_raise(r, 1, 0, 8.0);  // fixing at 0: value 1 costs 8
  EXPECT_EQ(mipbr_incumbent_bound_threshold(r, 1, 1), 8.0);
  EXPECT_EQ(mipbr_incumbent_bound_threshold(r, 1, 0), -1e75);
}

TEST_F(MipIncBounds, ApplyFixesWhatTheCutoffReaches) {
  incumbentbounds *r = make_record(1, 4);
  const char ctype[] = "BIIC";
  mipbr_incumbent_bound_raise(r, 0, 1, 10.0);
  mipbr_incumbent_bound_raise(r, 1, 3, 20.0);
  mipbr_incumbent_bound_raise(r, 2, 7, 5.0);   // range below 1e-10: left alone
  mipbr_incumbent_bound_raise(r, 3, 2, 30.0);  // continuous: never fixed
  mipbr_incumbent_bound_raise(r, 4 + 0, 0, 10.0);
  std::vector<double> lb = {0, 0, 4, 0, 0}, ub = {1, 9, 4, 5, 1e75};
  // A cutoff of 1e74 or more does nothing.
  mipbr_apply_incumbent_bounds_to(r, 1e74, 4, 1, ctype, lb.data(), ub.data(), nullptr);
  EXPECT_EQ(lb, (std::vector<double>{0, 0, 4, 0, 0}));
  EXPECT_EQ(ub, (std::vector<double>{1, 9, 4, 5, 1e75}));
  // Cutoff equal to a threshold fixes (<=); above leaves the entry waiting.
  mipbr_apply_incumbent_bounds_to(r, 10.0, 4, 1, ctype, lb.data(), ub.data(), nullptr);
  EXPECT_EQ(lb, (std::vector<double>{1, 3, 4, 0, 0}));
  EXPECT_EQ(ub, (std::vector<double>{1, 3, 4, 5, 0}));
  std::vector<double> lb2 = {0, 0, 4, 0, 0}, ub2 = {1, 9, 4, 5, 1e75};
  mipbr_apply_incumbent_bounds_to(r, 15.0, 4, 1, ctype, lb2.data(), ub2.data(), nullptr);
  EXPECT_EQ(lb2, (std::vector<double>{0, 3, 4, 0, 0}));
  EXPECT_EQ(ub2, (std::vector<double>{1, 3, 4, 5, 1e75}));
}

TEST_F(MipIncBounds, MergeAndPullByCounters) {
  incumbentbounds *main = make_record(1, 2);
  incumbentbounds *worker = nullptr;
  mipbr_incumbent_bound_raise(main, 0, 1, 5.0);
  ASSERT_EQ(mipbr_incumbent_bounds_clone(env, &worker, main), 0);
  owned.push_back(worker);
  EXPECT_EQ(worker->updates, 0);
  EXPECT_EQ(worker->thresholds[0], 5.0);
  EXPECT_EQ(worker->values[0], 1);

  // A worker without raises copies nothing but takes the main counter.
  worker->thresholds[1] = 99.0;  // written behind the counter's back
  mipbr_incumbent_bounds_merge(main, worker, 1, nullptr);
  EXPECT_EQ(main->thresholds[1], -1e75);
  EXPECT_EQ(worker->updates, main->updates);

  mipbr_incumbent_bound_raise(worker, 1, 0, 100.0);
  mipbr_incumbent_bound_raise(worker, 2, 0, 3.0);  // row entry
  mipbr_incumbent_bound_raise(main, 0, 0, 6.0);
  const int64_t before = main->updates;
  // Without rows only the column entries travel; only higher ones.
  mipbr_incumbent_bounds_merge(main, worker, 0, nullptr);
  EXPECT_EQ(main->thresholds[1], 100.0);
  EXPECT_EQ(main->values[1], 0);
  EXPECT_EQ(main->thresholds[0], 6.0);
  EXPECT_EQ(main->values[0], 0);
  EXPECT_EQ(main->thresholds[2], -1e75);
  EXPECT_EQ(main->updates, before + 1);
  EXPECT_EQ(worker->updates, main->updates);

  // Pull copies the higher main entries into the worker, then zeroes its counter.
  mipbr_incumbent_bounds_pull(main, worker, 1, nullptr);
  EXPECT_EQ(worker->thresholds[0], 6.0);
  EXPECT_EQ(worker->values[0], 0);
  EXPECT_EQ(worker->thresholds[2], 3.0);  // the worker's own higher row entry stays
  EXPECT_EQ(worker->updates, 0);
}

}  // namespace
