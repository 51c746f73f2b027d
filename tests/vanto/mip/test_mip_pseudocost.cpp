// Pseudo-costs: observations (floors, caps, ignored data), estimates with
// the average fallback, clones, and the worker subtract/merge/copy cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/env.h"
#include "mip/mip_data.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

// Checks pseudo-cost records on a three-column problem through a fixture that gives each test a
// fresh record. An update divides a degradation by the length of the move, and the sign of the
// move picks the down or up side. Estimates multiply the stored cost per unit by a distance, and a
// side without observations borrows the average over the record. The later tests follow a record
// through cloning, the worker cycle of subtract, merge and copy, and its creation at the root.
class MipPseudocost : public MipEnv {
 protected:
  // A failed ASSERT inside make() only leaves make(), so the wrapper is needed to stop SetUp
  // before lp is used.
  void SetUp() override {
    MipEnv::SetUp();
    ASSERT_NO_FATAL_FAILURE(make(3));
    ASSERT_EQ(mipbr_create_pseudocosts(env, &pc, lp), 0);
  }
  // The record goes first, while the environment it was created with still exists. If SetUp
  // stopped early, pc is still null and the free does nothing.
  void TearDown() override {
    mipbr_free_pseudocosts(&pc);
    MipEnv::TearDown();
  }
  // Books degradation d for a move v, which must be negative to land on the down side. The null
  // context means nothing is recorded outside pc.
  void down(int32_t j, double d, double v) { mipbr_pseudocost_update(pc, nullptr, j, 0, 0, 0, d, v, 0); }
  pseudocosts *pc = nullptr;
};

TEST_F(MipPseudocost, FreshRecordEstimatesTheFloorPerUnit) {
  EXPECT_EQ(mipbr_pseudocosts_ncols(pc), 3);
  for (int32_t j = 0; j < 3; ++j) {
    // The sign of the distance only selects the side; the estimate itself is positive: 0.4 * 1e-4
    // for a move of -0.4.
    EXPECT_DOUBLE_EQ(mipbr_pseudocost_estimate(pc, j, -0.4), 0.4e-4);
    EXPECT_DOUBLE_EQ(mipbr_pseudocost_estimate(pc, j, 2.5), 2.5e-4);
    EXPECT_EQ(mipbr_pseudocost_estimate(pc, j, 0.0), 0.0);
  }
  EXPECT_EQ(mipbr_pseudocost_avg_down(nullptr), 1e-4);
  EXPECT_EQ(mipbr_pseudocosts_ncols(nullptr), 0);
}

TEST_F(MipPseudocost, OneObservation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    // An infeasible child counts only when estimated is set as well.
    int infeasible, estimated;
    double d, v;
    double downpc, uppc;  // of column 1 afterwards
    int64_t downcnt, upcnt, downtotal;
    double avgdown;
  };
  // The first row gives 2.0 / 0.5 = 4. In the third, the length 1e-7 is raised to 1e-5, so the
  // cost is 1.0 / 1e-5 = 1e5. In the last row column 1 learns 4 and the total rises, yet the
  // average stays at 1e-4.
  const Case cases[] = {
      {"down by 0.5", 0, 0, 2.0, -0.5, 4.0, 1e-4, 1, 0, 1, 4.0},
      {"up by 0.25", 0, 0, 1.0, 0.25, 1e-4, 4.0, 0, 1, 0, 1e-4},
      {"tiny move clamped at 1e-5", 0, 0, 1.0, -1e-7, 1e5, 1e-4, 1, 0, 1, 1e5},
      {"move below 1e-10 ignored", 0, 0, 1.0, 5e-11, 1e-4, 1e-4, 0, 0, 0, 1e-4},
      {"move above -1e-10 ignored", 0, 0, 1.0, -5e-11, 1e-4, 1e-4, 0, 0, 0, 1e-4},
      {"degradation 1e37 ignored", 0, 0, 1e37, -0.5, 1e-4, 1e-4, 0, 0, 0, 1e-4},
      {"NaN ignored", 0, 0, nan, -0.5, 1e-4, 1e-4, 0, 0, 0, 1e-4},
      {"negative degradation floored, still counted", 0, 0, -3.0, -0.5, 1e-4, 1e-4, 1, 0, 1, 1e-4},
      {"infeasible child without estimate", 1, 0, 2.0, -0.5, 1e-4, 1e-4, 0, 0, 0, 1e-4},
      {"infeasible child with estimate leaves the average", 1, 1, 2.0, -0.5, 4.0, 1e-4, 1, 0, 1, 1e-4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new record for every row keeps counts and averages from carrying over.
    mipbr_free_pseudocosts(&pc);
    ASSERT_EQ(mipbr_create_pseudocosts(env, &pc, lp), 0);
    mipbr_pseudocost_update(pc, nullptr, 1, 0, 0, c.infeasible, c.d, c.v, c.estimated);
    EXPECT_DOUBLE_EQ(pc->down[1], c.downpc);
    EXPECT_DOUBLE_EQ(pc->up[1], c.uppc);
    EXPECT_EQ(mipbr_pseudocost_down_count(pc, 1), c.downcnt);
    EXPECT_EQ(mipbr_pseudocost_up_count(pc, 1), c.upcnt);
    EXPECT_EQ(pc->downtotal, c.downtotal);
    EXPECT_DOUBLE_EQ(mipbr_pseudocost_avg_down(pc), c.avgdown);
    EXPECT_EQ(pc->down[0], 1e-4);  // other columns untouched
    EXPECT_EQ(pc->downcnt[0], 0);
  }
}

TEST_F(MipPseudocost, MeanTurnsExponentialAfterAThousandObservations) {
  // The degradations cycle through 0 to 6, and the zeros are stored as the floor 1e-4, so p is
  // read back rather than computed by hand.
  for (int k = 0; k < 1000; ++k) down(0, double(k % 7), -1.0);
  const double p = pc->down[0];
  EXPECT_EQ(pc->downcnt[0], 1000);
  down(0, 50.0, -1.0);
  // With 1000 observations behind it, this is still the plain mean.
  EXPECT_DOUBLE_EQ(pc->down[0], (1000 * p + 50.0) / 1001);
  EXPECT_EQ(pc->downcnt[0], 1001);
  const double q = pc->down[0];
  down(0, 50.0, -1.0);
  // A plain mean would give (1001 * q + 50) / 1002 here.
  EXPECT_DOUBLE_EQ(pc->down[0], (1000 * q + 50.0) / 1001);  // the weight stays 1/1001
}

TEST_F(MipPseudocost, DirectionWithoutObservationsUsesTheAverage) {
  down(0, 3.0, -1.0);   // column 0: down 3, average down 3
  down(2, 1.0, -1.0);   // average down (3 + 1) / 2
  // The degradation 6 over a move of 2 gives 3, the only up observation, so the average up is 3
  // too.
  mipbr_pseudocost_update(pc, nullptr, 1, 0, 0, 0, 6.0, 2.0, 0);  // column 1: up only, 3 per unit
  EXPECT_DOUBLE_EQ(mipbr_pseudocost_estimate(pc, 1, -0.5), 0.5 * 2.0);  // average down
  EXPECT_DOUBLE_EQ(mipbr_pseudocost_estimate(pc, 1, 0.5), 0.5 * 3.0);
  EXPECT_DOUBLE_EQ(mipbr_pseudocost_estimate(pc, 0, -1.0), 3.0);
  EXPECT_DOUBLE_EQ(mipbr_pseudocost_estimate(pc, 0, 1.0), 3.0);  // average up
  double d = 0, u = 0;
  // Column 2 has its own down cost of 1 but no up observation, so u is the average.
  mipbr_pseudocost_pair(pc, 2, &d, &u);
  EXPECT_DOUBLE_EQ(d, 1.0);
  EXPECT_DOUBLE_EQ(u, 3.0);
}

TEST_F(MipPseudocost, RecordedObservationGoesToTheSearchContext) {
  int st = 0;
  // The search context hangs off lp->mip, so the MIP data must exist first.
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
  mipsearchctx *ctx = lp->mip->searchctx;
  ctx->node_count = 12;
  mipbr_pseudocost_update(pc, ctx, 2, 345, 1, 0, 1.0, -0.25, 0);
  // The mark is the node count at the time of the update, and the fourth argument, 345, lands in
  // colvec_1.
  EXPECT_EQ(ctx->col_mark[2], 12);
  EXPECT_EQ(ctx->colvec_1[2], 345);
  // The down cost of this single observation, 1.0 / 0.25.
  EXPECT_DOUBLE_EQ(ctx->colvec_2[2], 4.0);
  // Nothing learnt: the up value array receives -1.
  mipbr_pseudocost_update(pc, ctx, 1, 346, 1, 0, 1e40, 0.5, 0);
  // The column is marked even though the degradation 1e40 was ignored.
  EXPECT_EQ(ctx->col_mark[1], 12);
  EXPECT_EQ(ctx->colvec_3[1], -1.0);
  EXPECT_EQ(ctx->col_mark[0], -1);
}

TEST_F(MipPseudocost, CloneFreeAndNullRecords) {
  // A non-null junk value, so the check below proves that cloning a null record writes null to the
  // output.
  pseudocosts *c = reinterpret_cast<pseudocosts *>(1);
  EXPECT_EQ(mipbr_clone_pseudocosts(env, &c, lp, nullptr), 0);
  EXPECT_EQ(c, nullptr);
  mipbr_free_pseudocosts(&c);  // null: nothing
  pseudocosts **none = nullptr;
  mipbr_free_pseudocosts(none);
  down(1, 2.0, -1.0);
  ASSERT_EQ(mipbr_clone_pseudocosts(env, &c, lp, pc), 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->down[1], 2.0);
  EXPECT_EQ(c->downcnt[1], 1);
  EXPECT_EQ(c->downtotal, 1);
  EXPECT_EQ(c->avgdown, pc->avgdown);
  mipbr_free_pseudocosts(&c);
  EXPECT_EQ(c, nullptr);
}

TEST_F(MipPseudocost, WorkerCycleAddsExactlyTheWorkersObservations) {
  detclock *clock = env_clock(env);
  down(0, 2.0, -1.0);
  down(0, 4.0, -1.0);
  pseudocosts *w = nullptr;
  ASSERT_EQ(mipbr_clone_pseudocosts(env, &w, lp, pc), 0);
  // A worker without observations changes nothing.
  mipbr_pseudocosts_subtract(pc, w, clock);
  // The first argument is the shared record and the second the worker's. Subtract leaves in w only
  // what it learnt since its copy, and merge adds that to pc.
  mipbr_pseudocosts_merge(pc, w, clock);
  EXPECT_DOUBLE_EQ(pc->down[0], 3.0);
  EXPECT_EQ(pc->downcnt[0], 2);
  EXPECT_EQ(pc->downtotal, 2);
  EXPECT_DOUBLE_EQ(pc->avgdown, 3.0);
  // k = 3 new observations of column 0 (6, 6, 6) and one up observation.
  mipbr_pseudocosts_copy(pc, w, clock);
  for (int k = 0; k < 3; ++k) mipbr_pseudocost_update(w, nullptr, 0, 0, 0, 0, 6.0, -1.0, 0);
  mipbr_pseudocost_update(w, nullptr, 2, 0, 0, 0, 5.0, 1.0, 0);
  // The worker's mean is (2 * 3 + 3 * 6) / 5 = 4.8 over 5 observations. Taking out the base's 2 *
  // 3 leaves 24 - 6 = 18 over 3.
  mipbr_pseudocosts_subtract(pc, w, clock);
  EXPECT_EQ(w->downcnt[0], 3);
  EXPECT_NEAR(w->down[0], 18.0, 1e-12);  // a sum until merged
  mipbr_pseudocosts_merge(pc, w, clock);
  EXPECT_EQ(pc->downcnt[0], 5);
  EXPECT_EQ(pc->downtotal, 5);
  EXPECT_NEAR(pc->down[0], (2 * 3.0 + 18.0) / 5, 1e-12);
  EXPECT_EQ(pc->upcnt[2], 1);
  EXPECT_DOUBLE_EQ(pc->up[2], 5.0);
  EXPECT_EQ(pc->downcnt[1], 0);  // columns without news unchanged
  EXPECT_EQ(pc->down[1], 1e-4);
  // A base that already holds at least as many down observations as the
  // worker's copy: the worker's down observations are not merged.
  mipbr_pseudocosts_copy(pc, w, clock);
  mipbr_pseudocost_update(w, nullptr, 1, 0, 0, 0, 9.0, -1.0, 0);
  // This lifts the base total from 5 to 6, equal to the worker's 5 + 1, which is enough to block
  // the down merge.
  down(2, 1.0, -1.0);  // another worker merged first
  mipbr_pseudocosts_subtract(pc, w, clock);
  mipbr_pseudocosts_merge(pc, w, clock);
  EXPECT_EQ(pc->downcnt[1], 0);
  // The 6 is the base's own count; the worker's observation of column 1 is not in it.
  EXPECT_EQ(pc->downtotal, 6);
  // Operations on one record with itself do nothing.
  mipbr_pseudocosts_subtract(pc, pc, clock);
  mipbr_pseudocosts_merge(pc, pc, clock);
  EXPECT_EQ(pc->downtotal, 6);
  mipbr_free_pseudocosts(&w);
}

TEST_F(MipPseudocost, RootRecordFollowsTheColumnsAndTypes) {
  int st = 0;
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  mipstate *s = lp->mip->state;
  ASSERT_EQ(mipbr_pseudocosts_at_root(env, s, lp), 0);
  EXPECT_EQ(s->pseudocosts, nullptr);  // continuous problem
  int idx = 1;
  char b = 'B';
  // One binary column is enough for the root call to create a record.
  ASSERT_EQ(VNTchgctype(env, lp, 1, &idx, &b), 0);
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  // The state is read again after the reset instead of using the earlier pointer.
  s = lp->mip->state;
  ASSERT_EQ(mipbr_pseudocosts_at_root(env, s, lp), 0);
  ASSERT_NE(s->pseudocosts, nullptr);
  // The state keeps the record, so the test does not free it.
  auto *kept = static_cast<pseudocosts *>(s->pseudocosts);
  mipbr_pseudocost_update(kept, nullptr, 0, 0, 0, 0, 1.0, 1.0, 0);
  ASSERT_EQ(mipbr_pseudocosts_at_root(env, s, lp), 0);
  EXPECT_EQ(s->pseudocosts, kept);  // same column count: kept with what it learnt
  // The up observation made before the second root call is still counted.
  EXPECT_EQ(kept->uptotal, 1);
}

}  // namespace
