// The best-bound tracker and the run statistics of a MIP search.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/mt/thr.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_stats.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

TEST(MipBestBound, FreshAndResize) {
  int st = -1;
  bestbound *p = mip_bestbound_create(&st);
  ASSERT_EQ(st, 0);
  bestbound *b = mip_bestbound_create_child(p, &st);
  EXPECT_EQ(mip_bestbound_min_own(b), -1e75);
  EXPECT_EQ(mip_bestbound_min(b), -1e75);
  // Resizing from 1 slot of value 6 to 3 slots gives three slots of 6.
  mip_bestbound_fill(b, 6);
  ASSERT_EQ(mip_bestbound_resize(b, 3), 0);
  ASSERT_EQ(b->nslots, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b->slots[i].load(), 6);
  // Slots (5, 3, 7, 4) with a parent at 2 fold to 2.
  ASSERT_EQ(mip_bestbound_resize(b, 4), 0);
  const double v[4] = {5, 3, 7, 4};
  for (int i = 0; i < 4; ++i) mip_bestbound_set(b, i, v[i]);
  mip_bestbound_fill(p, 2);
  EXPECT_EQ(mip_bestbound_min_own(b), 3);
  EXPECT_EQ(mip_bestbound_min(b), 2);
  ASSERT_EQ(mip_bestbound_resize(b, 1), 0);
  EXPECT_EQ(b->nslots, 1);
  EXPECT_EQ(mip_bestbound_min_own(b), 2);
  // Without a parent the fold is the minimum of the slots.
  ASSERT_EQ(mip_bestbound_resize(p, 2), 0);
  mip_bestbound_set(p, 1, -4);
  ASSERT_EQ(mip_bestbound_resize(p, 1), 0);
  EXPECT_EQ(mip_bestbound_min(p), -4);
  mip_bestbound_free(&b);
  mip_bestbound_free(&p);
  EXPECT_EQ(p, nullptr);
  mip_bestbound_free(&p);
}

class MipPublish : public MipEnv {};

TEST_F(MipPublish, RoundMinimumIsPublishedOnce) {
  int st = 0;
  bestbound *parent = mip_bestbound_create(&st);
  bestbound *c0 = mip_bestbound_create_child(parent, &st);
  bestbound *c1 = mip_bestbound_create_child(parent, &st);
  eventring ring;
  ASSERT_EQ(thr_ring_create(env, &ring, 2), 0);
  mip_bestbound_fill(parent, 7);
  // Thread 0 publishes 9 first: until thread 1 has published, readers still
  // see the value of the previous round, never the partial 9.
  mip_bestbound_publish(c0, &ring, 0, 9);
  EXPECT_EQ(mip_bestbound_min_own(parent), 7);
  mip_bestbound_publish(c1, &ring, 1, 8);
  EXPECT_EQ(mip_bestbound_min_own(parent), 8);
  // Threads on their own threads, in ring order.
  std::thread t1([&] { mip_bestbound_publish(c1, &ring, 1, 12); });
  std::thread t0([&] { mip_bestbound_publish(c0, &ring, 0, 11); });
  t0.join();
  t1.join();
  EXPECT_EQ(mip_bestbound_min_own(parent), 11);
  thr_ring_destroy(&ring, nullptr);
  // A ring of one: thread 0 alone resets the parent to its value.
  eventring one;
  ASSERT_EQ(thr_ring_create(env, &one, 1), 0);
  mip_bestbound_fill(parent, 7);
  mip_bestbound_publish(c0, &one, 0, 9);
  EXPECT_EQ(mip_bestbound_min_own(parent), 9);
  // No ring or no parent: nothing happens.
  mip_bestbound_publish(c0, nullptr, 0, 1);
  mip_bestbound_publish(parent, &one, 0, 1);
  EXPECT_EQ(mip_bestbound_min_own(parent), 9);
  thr_ring_destroy(&one, nullptr);
  mip_bestbound_free(&c0);
  mip_bestbound_free(&c1);
  mip_bestbound_free(&parent);
}

class MipStats : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    make(2);
    ASSERT_EQ(mip_stats_new_run(env, lp, nullptr, 2, 1), 0);
    s = lp->mipstatslist->recs[0];
  }
  mipstats *s = nullptr;
};

TEST_F(MipStats, GrowthEstimate) {
  int node = 0;
  mip_stats_node_created(s, &node, MIPNODE_NEW);
  EXPECT_EQ(s->growth, 0.001953125);
  mip_stats_node_removed(s, &node, MIPNODE_NEW);
  EXPECT_EQ(s->growth, -0.000003814697265625);
  EXPECT_EQ(s->open, 0);
  // Kind 5 moves neither way; kind 3 removes without moving; no node, no event.
  mip_stats_node_created(s, &node, MIPNODE_REQUEUED);
  mip_stats_node_removed(s, &node, MIPNODE_QUEUE_CUTOFF);
  mip_stats_node_created(s, nullptr, MIPNODE_NEW);
  EXPECT_EQ(s->growth, -0.000003814697265625);
  EXPECT_EQ(s->open, 0);
  // Progress is unknown until five nodes were recorded.
  for (int64_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(mip_stats_progress(s), 1e75) << k;
    mip_stats_node(s, 10 * k, k, 2, 1.5);
  }
  EXPECT_EQ(mip_stats_progress(s), s->growth);
  EXPECT_EQ(mip_stats_progress(nullptr), 1e75);
}

TEST_F(MipStats, Smoothing) {
  mip_stats_set_smoothing(s, 25);
  EXPECT_DOUBLE_EQ(s->smoothing, std::pow(0.2, 0.2));
  EXPECT_NEAR(s->smoothing, 0.7248, 1e-4);
  mip_stats_set_smoothing(s, 0);
  EXPECT_EQ(s->smoothing, 0.9999);
  mip_stats_set_smoothing(s, int64_t(1) << 40);
  EXPECT_EQ(s->smoothing, 0.9999);
}

TEST_F(MipStats, RecordsAndMerges) {
  mip_stats_root_lp(s, 40, 3, 10.0);
  mip_stats_root_lp(s, 60, 2, 11.0);
  int64_t solves, lastits;
  int32_t cuts;
  double first, last;
  mip_stats_root_values(s, &solves, &cuts, &lastits, &first, &last);
  EXPECT_EQ(solves, 2);
  EXPECT_EQ(cuts, 5);
  EXPECT_EQ(lastits, 60);
  EXPECT_EQ(first, 10.0);
  EXPECT_EQ(last, 11.0);
  mip_stats_incumbent(s, 70, 0, 20.0);
  mipstats *c = nullptr;
  ASSERT_EQ(mip_stats_create_child(env, s, &c), 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->incobj, 20.0);
  // The child records nodes but no incumbent, and a smaller first value.
  int node = 0;
  mip_stats_node_created(c, &node, MIPNODE_NEW);
  mip_stats_node_created(c, &node, MIPNODE_NEW);
  mip_stats_node(c, 90, 7, 2, 10.5);
  c->first = 9.0;
  c->firstits = 5;
  mip_stats_delta(s, c);
  EXPECT_EQ(c->incumbents, 0);
  EXPECT_EQ(c->rootsolves, 0);
  mip_stats_merge(s, c);
  EXPECT_EQ(s->incobj, 20.0);
  EXPECT_EQ(s->incumbents, 1);
  EXPECT_EQ(s->rootsolves, 2);
  EXPECT_EQ(s->open, 2);
  EXPECT_EQ(s->nodecount, 7);
  EXPECT_EQ(s->first, 9.0);
  EXPECT_EQ(s->firstits, 5);
  EXPECT_EQ(s->lastbound, 10.5);
  EXPECT_EQ(s->growth, c->growth);
  mip_stats_refresh(s, c);
  EXPECT_EQ(c->openrefresh, 2);
  EXPECT_EQ(c->incumbents, 1);
  mip_stats_free(&c);
  mipstatssummary sum;
  mip_stats_summary(lp->mipstatslist, &sum);
  EXPECT_EQ(sum.first, 9.0);
  EXPECT_EQ(sum.rootsolves, 2);
  EXPECT_EQ(sum.restarts, 0);
  EXPECT_EQ(sum.ncols, 2);
}

TEST_F(MipStats, SummaryOfARunWithoutRootSolves) {
  mipstatssummary sum;
  mip_stats_summary(lp->mipstatslist, &sum);
  EXPECT_EQ(sum.first, 0);
  EXPECT_EQ(sum.rootsolves, 0);
  EXPECT_EQ(sum.restarts, 0);
  mip_stats_summary(nullptr, &sum);
  EXPECT_EQ(sum.restarts, 0);
  // The list grows past its first eight runs; freeing the problem frees it.
  for (int k = 0; k < 9; ++k) ASSERT_EQ(mip_stats_new_run(env, lp, nullptr, 2, 1), 0);
  EXPECT_EQ(lp->mipstatslist->count, 10);
  EXPECT_EQ(lp->mipstatslist->capacity, 16);
  mip_stats_summary(lp->mipstatslist, &sum);
  EXPECT_EQ(sum.restarts, 9);
}

}  // namespace
