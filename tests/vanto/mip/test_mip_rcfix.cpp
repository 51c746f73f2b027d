// Reduced-cost fixing on a node LP and at the root: which columns are fixed
// or tightened for a given gap, what reaches the node's bound-change list,
// and the thresholds the root leaves for later incumbents.
#include <gtest/gtest.h>

#include <cmath>

#include "mip/mip_data.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_rcfix.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "mippre/mippre_root.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"

namespace {

class MipRcFix : public MipEnv {
 protected:
  // min 5 x0 + 3 x1 + x2 with x0 binary, x1 integer in [2, x1ub] and
  // x2 >= 0.5 the only row: at the LP optimum x0 and x1 sit at their lower
  // bounds with reduced costs 5 and 3, x2 is basic. Returns the solved node
  // LP of the search set up on the model.
  vntlp *setup(double x1ub) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "rc");
    const double obj[3] = {5, 3, 1}, lb[3] = {0, 2, 0}, ub[3] = {1, x1ub, 10};
    EXPECT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, "BIC", nullptr), 0);
    const double rhs = 0.5, one = 1.0;
    const char g = 'G';
    const int beg = 0, ind = 2;
    EXPECT_EQ(VNTaddrows(env, lp, 0, 1, 1, &rhs, &g, &beg, &ind, &one, nullptr, nullptr), 0);
    EXPECT_EQ(VNTcompletelp(env, lp), 0);
    EXPECT_NE(mipdata_ensure(env, lp, &st), nullptr);
    EXPECT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    EXPECT_EQ(mippre_setup_search(env, lp, lp->mip->state), 0);
    EXPECT_EQ(mipdata_searchctx_create(env, lp), 0);
    EXPECT_EQ(mipdata_build_node_lp(env, lp), 0);
    vntlp *node = lp->companion;
    EXPECT_EQ(VNTprimopt(env, node), 0);
    EXPECT_EQ(VNTgetstat(env, node), VNT_STAT_OPTIMAL);
    return node;
  }
};

TEST_F(MipRcFix, NodeFixingFollowsTheGap) {
  struct nodecase {
    double gap, x1ub;
    double x0ub, x1newub;
    int32_t changed;
  } cases[] = {
      {4.0, 10, 0, 3, 2},  // 5 > 4 fixes x0; floor(2 + 4/3 + eps) = 3
      {5.0, 10, 1, 3, 1},  // the binary test is strict
      {7.0, 10, 1, 4, 1},  // floor(2 + 7 / (3 - 1e-10) + 1e-5) = 4
      {7.0, 4, 1, 4, 0},   // the new bound must be strictly below the old one
      {1e-3, 10, 0, 2, 2},
  };
  for (const nodecase &c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " ub " << c.x1ub);
    if (lp) VNTfreeprob(env, &lp);
    vntlp *node = setup(c.x1ub);
    mipsearchctx *ctx = lp->mip->searchctx;
    const int32_t before = mip_bdchg_length(ctx->bdchg_a);
    int32_t changed = -1;
    ASSERT_EQ(mipbr_redcost_fix_node(env, node, lp->mip->state, lp->lpdata->ctype, lp->mip, c.gap, &changed), 0);
    EXPECT_EQ(changed, c.changed);
    double ub[3] = {0, 0, 0};
    ASSERT_EQ(VNTgetub(env, node, ub, 0, 2), 0);
    EXPECT_EQ(ub[0], c.x0ub);
    EXPECT_EQ(ub[1], c.x1newub);
    EXPECT_EQ(ub[2], 10.0);  // continuous columns are never touched
    // The children inherit every change through the node's list.
    EXPECT_EQ(mip_bdchg_length(ctx->bdchg_a) - before, c.changed);
    if (c.changed > 0) {
      // The fixings keep the optimum: the re-solve finds the same objective.
      ASSERT_EQ(VNTprimopt(env, node), 0);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, node, &z), 0);
      EXPECT_NEAR(z, 6.5, 1e-9);
    }
  }
}

TEST_F(MipRcFix, NothingWithoutAnOptimalLp) {
  vntlp *node = setup(10);
  node->status = 0;
  int32_t changed = -1;
  ASSERT_EQ(mipbr_redcost_fix_node(env, node, lp->mip->state, lp->lpdata->ctype, lp->mip, 0.5, &changed), 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(mip_bdchg_length(lp->mip->searchctx->bdchg_a), 0);
}

TEST_F(MipRcFix, RootRecordsThresholdsAndTightensUnderACutoff) {
  // Without a cutoff the root only records: x0 away from 0 costs 5, x1 away
  // from 2 costs 3 (objective 6.5).
  vntlp *node = setup(10);
  mipstate *s = lp->mip->state;
  ASSERT_EQ(mipbr_redcost_fix_root(env, lp, node, s, lp->mip->searchctx), 0);
  auto *ib = static_cast<incumbentbounds *>(s->incbounds);
  ASSERT_NE(ib, nullptr);
  EXPECT_NEAR(ib->thresholds[0], 11.5, 1e-9);
  EXPECT_EQ(ib->values[0], 0);
  EXPECT_NEAR(ib->thresholds[1], 9.5, 1e-9);
  EXPECT_EQ(ib->values[1], 2);
  EXPECT_EQ(ib->thresholds[2], -1e75);  // continuous
  EXPECT_EQ(s->globalub[0], 1.0);
  EXPECT_EQ(s->globalub[1], 10.0);
  VNTfreeprob(env, &lp);

  // With the cutoff 10.5: x1 <= floor(2 + 4 / 3 + eps) = 3 at once, and the
  // recorded threshold 11.5 >= 10.5 fixes x0 at 0.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_CUTUP, 10.5), 0);
  node = setup(10);
  s = lp->mip->state;
  ASSERT_EQ(mipbr_redcost_fix_root(env, lp, node, s, lp->mip->searchctx), 0);
  EXPECT_EQ(s->globalub[0], 0.0);
  EXPECT_EQ(s->globalub[1], 3.0);
  EXPECT_EQ(s->globallb[1], 2.0);
  EXPECT_EQ(s->globalub[2], 10.0);
}

TEST_F(MipRcFix, NodeDualsGiveGloballyValidThresholds) {
  // Globally x1 may go down to 0; the node raised it to 2, which the node's
  // objective 6.5 paid with 2 * 3: the search-wide bound is 0.5, so x0 = 1
  // costs 5.5 and x1 above 0 costs 3.5.
  vntlp *node = setup(10);
  mipstate *s = lp->mip->state;
  s->globallb[1] = 0.0;
  auto *ib = static_cast<incumbentbounds *>(s->incbounds);
  ASSERT_EQ(mipbr_redcost_record_node(env, lp, node, s), 0);
  EXPECT_NEAR(ib->thresholds[0], 5.5, 1e-9);
  EXPECT_EQ(ib->values[0], 0);
  EXPECT_NEAR(ib->thresholds[1], 3.5, 1e-9);
  EXPECT_EQ(ib->values[1], 0);
  EXPECT_EQ(ib->thresholds[2], -1e75);
  EXPECT_EQ(s->globallb[1], 0.0);  // no cutoff: nothing applied
  VNTfreeprob(env, &lp);

  // A root entry for another value of x1 blocks the node's raise.
  node = setup(10);
  s = lp->mip->state;
  s->globallb[1] = 0.0;
  ib = static_cast<incumbentbounds *>(s->incbounds);
  mipbr_incumbent_bound_raise(ib, 1, 5, 1.0);
  ASSERT_EQ(mipbr_redcost_record_node(env, lp, node, s), 0);
  EXPECT_EQ(ib->thresholds[1], 1.0);
  EXPECT_EQ(ib->values[1], 5);
  EXPECT_NEAR(ib->thresholds[0], 5.5, 1e-9);
}

}  // namespace
