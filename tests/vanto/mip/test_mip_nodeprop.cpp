// Node propagation: node bounds with rounding and the cache, the slot
// replacement rule, integer bounds moved into the node LP (continuous ones
// never), infeasible nodes, the call counter and the throttle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_nodeprop.h"
#include "mip/mip_prop.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "base/env.h"
#include "mippre/mippre_root.h"
#include "mippre/mippre_rowwise.h"
#include "mip_testmodels.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

using namespace mip_test_models;

// 2 x0 + 2 x1 <= 21 and 2 x0 + 2 x2 <= 21 (not unit coefficients, which
// node propagation skips); x0, x1 integer in [0, 10], x2
// continuous in [0, 10], x3 binary (no row) and x4 integer in [-5, 5].
class MipNodeProp : public MipEnv {
 protected:
  // The steps build on each other: the model's MIP data must exist before its state and search
  // context, and the node LP before propagation is set up. state, ctx, nodelp and rec point into
  // structures owned by lp, so TearDown frees just the node.
  void SetUp() override {
    MipEnv::SetUp();
    Milp m;
    m.obj = {-1, -1, -1, 0, 0};
    m.lb = {0, 0, 0, 0, -5};
    m.ub = {10, 10, 10, 1, 5};
    m.types = "IICBI";
    m.rows = {{2, 2, 0, 0, 0}, {2, 0, 2, 0, 0}};
    m.sense = "LL";
    m.rhs = {21, 21};
    int st = 0;
    lp = VNTcreateprob(env, &st, "nodeprop");
    ASSERT_EQ(load_milp(env, lp, m), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, state), 0);
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ctx = lp->mip->searchctx;
    ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
    nodelp = lp->companion;
    // The row-wise copy the search set-up builds.
    if (!state->rwbeg) {
      ASSERT_EQ(mippre_build_rowwise_matrix(lp, state, env_clock(env)), 0);
    }
    ASSERT_EQ(mipbr_prop_setup(env, lp, state), 0);
    ASSERT_EQ(mipbr_propagation_reset(env, lp, state, ctx), 0);
    // The propagation record hangs off the search context once the reset has run; it holds the two
    // cache slots and the call counters that the tests read and overwrite.
    rec = static_cast<mipproprec *>(ctx->prop);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(mip_bdchg_reserve(ctx->bdchg_a, 16), 0);
  }
  void TearDown() override {
    if (node) mip_node_free(env, &node);
    MipEnv::TearDown();
  }
  // Changes the node LP and leaves the model's own bounds alone.
  void set_bound(int32_t j, char kind, double v) { mip_lp_set_bound_list(env, nodelp, 1, &j, &kind, &v); }
  double lpbound(int32_t j, bool upper) {
    double v = 0;
    if (upper) prob_get_ub(env, nodelp, &v, j, j);
    else prob_get_lb(env, nodelp, &v, j, j);
    return v;
  }
  // An up branch x_col >= lower taken on the node LP, node number seq.
  void up_branch(int32_t col, double lower, int64_t seq, int64_t parent) {
    // Frees the node of an earlier call, so a test can branch repeatedly in a loop.
    if (node) mip_node_free(env, &node);
    node = mip_node_new();
    node->branchcol = col;
    node->kind = 'U';
    node->seqnum = seq;
    node->parentnum = parent;
    node->bound = 0;
    node->objval = -1;
    // Propagation starts from bounds already in the node LP, so the branch has to be put there as
    // well as described in the node.
    set_bound(col, 'L', lower);
  }
  int propagate(int e = 0) {
    return mipbr_node_propagate(env, lp->mip, state, lp, nodelp, node, ctx, e, &moved, &infeasible);
  }

  mipstate *state = nullptr;
  mipsearchctx *ctx = nullptr;
  vntlp *nodelp = nullptr;
  mipproprec *rec = nullptr;
  mipnode *node = nullptr;
  // Both results start at -1, a value no test expects, so a propagation that fails to set them is
  // noticed.
  int32_t moved = -1;
  int infeasible = -1;
};

TEST_F(MipNodeProp, NodeBoundsRoundAndIntersectWithTheCache) {
  set_bound(3, 'L', -0.3);
  set_bound(3, 'U', 1.7);
  set_bound(4, 'L', -0.3);
  set_bound(4, 'U', 1.7);
  std::vector<double> l(5), u(5);
  int fromcache = -1;
  ASSERT_EQ(mipbr_get_node_bounds(env, state, nodelp, ctx, lp->lpdata->ctype, 7, l.data(), u.data(), 0, 4,
                                  &fromcache), 0);
  EXPECT_EQ(fromcache, 0);
  // Integer bounds are rounded inwards: -0.3 goes up to 0 and 1.7 down to 1, for the binary and
  // the general integer column alike.
  EXPECT_EQ(l[3], 0.0);
  EXPECT_EQ(u[3], 1.0);
  EXPECT_EQ(l[4], 0.0);
  EXPECT_EQ(u[4], 1.0);
  // Node 7's propagated bounds in slot 1 tighten column 1.
  up_branch(0, 7, 7, 3);
  ASSERT_EQ(propagate(), 0);
  ASSERT_EQ(rec->slotnode[0], 7);
  // Loosens the node LP again, since propagation had lowered column 1's upper bound to 3. Tighter
  // values below can then come from the cache alone.
  set_bound(0, 'L', 0);
  set_bound(1, 'U', 10);
  ASSERT_EQ(mipbr_get_node_bounds(env, state, nodelp, ctx, lp->lpdata->ctype, 7, l.data(), u.data(), 1, 2,
                                  &fromcache), 0);
  EXPECT_EQ(fromcache, 1);
  // The range is columns 1..2 and the output starts at index 0, so u[0] is column 1 and u[1] is
  // column 2. The branch x0 >= 7 leaves 2 x1 <= 7, that is 3.5, rounded to 3 for the integer
  // column and kept for the continuous one.
  EXPECT_EQ(u[0], 3.0);
  EXPECT_NEAR(u[1], 3.5, 1e-8);
}

TEST_F(MipNodeProp, SlotReplacementRule) {
  struct Case {
    int64_t slot0, slot1, parent;
    // An empty slot is taken first, slot 0 before slot 1. With both full and the parent in one of
    // them, e 0 overwrites the other slot and e 1 the parent's own. If neither holds the parent,
    // slot 0 is reused.
    int e, expect;
  } cases[] = {
      {-1, -1, 4, 0, 0}, {9, -1, 4, 1, 1}, {4, 9, 4, 0, 1}, {4, 9, 4, 1, 0},
      {9, 4, 4, 1, 1},   {9, 4, 4, 0, 0},  {8, 9, 4, 0, 0}, {8, 9, 4, 1, 0},
  };
  double dummy[5] = {};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.slot0) + " " + std::to_string(c.slot1) + " e " + std::to_string(c.e));
    mipproprec r{};
    r.slotnode[0] = c.slot0;
    r.slotnode[1] = c.slot1;
    // A filled slot needs a node number and a bound array; dummy merely makes the pointer
    // non-null.
    r.slotlb[0] = c.slot0 >= 0 ? dummy : nullptr;
    r.slotlb[1] = c.slot1 >= 0 ? dummy : nullptr;
    EXPECT_EQ(mipbr_cache_slot_choice(&r, c.parent, c.e), c.expect);
  }
}

TEST_F(MipNodeProp, MarkedIntegerBoundsReachTheNodeLpContinuousNever) {
  up_branch(0, 7, 5, 0);
  ASSERT_EQ(propagate(), 0);
  EXPECT_EQ(infeasible, 0);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(lpbound(1, true), 3.0);
  // Column 2 is limited to 3.5 by the second row, but as a continuous column it keeps its upper
  // bound of 10 in the node LP.
  EXPECT_EQ(lpbound(2, true), 10.0);
  // The list records the bound that propagation moved, not the branching bound on column 0.
  ASSERT_EQ(ctx->bdchg_a->length, 1);
  EXPECT_EQ(ctx->bdchg_a->cols[0], 1);
  EXPECT_EQ(ctx->bdchg_a->kinds[0], 'U');
  EXPECT_EQ(ctx->bdchg_a->vals[0], 3.0);
  // The cache holds the continuous bound too.
  EXPECT_EQ(rec->slotnode[0], 5);
  EXPECT_NEAR(rec->slotub[0][2], 3.5, 1e-8);
  // A call that moves a bound stores its own number here, and the throttle counts from it.
  EXPECT_EQ(rec->lastprod, rec->calls);
}

TEST_F(MipNodeProp, InfeasibleNodeChangesNothing) {
  // With x0 >= 7 the first row needs at least 14 + 8 = 22, which is above 21.
  set_bound(1, 'L', 4);
  up_branch(0, 7, 5, 0);
  ASSERT_EQ(propagate(), 0);
  EXPECT_EQ(infeasible, 1);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(lpbound(2, true), 10.0);
  // The cache slot stays empty, so bounds of an infeasible node cannot be picked up later.
  EXPECT_EQ(rec->slotnode[0], -1);
}

TEST_F(MipNodeProp, CounterRisesWhenTheNodeIsSkipped) {
  struct Case {
    const char *name;
    int32_t col;
    char kind;
  } cases[] = {{"no branching column", -1, 'U'}, {"direction N", 0, 'N'}, {"lower-case n", 0, 'n'}};
  int64_t calls = rec->calls;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    up_branch(0, 7, 5, 0);
    node->branchcol = c.col;
    node->kind = c.kind;
    ASSERT_EQ(propagate(), 0);
    // The call is counted even though it does no work, which matters because the throttle relies
    // on this number.
    EXPECT_EQ(rec->calls, ++calls);
    EXPECT_EQ(moved, 0);
    // The bound x0 >= 7 is in the node LP, so a propagation that did run would have lowered this
    // to 3.
    EXPECT_EQ(lpbound(1, true), 10.0);
  }
}

// After more than 100 calls without a productive one, a general-integer
// branch is only propagated at every 100th call.
TEST_F(MipNodeProp, ThrottleAfterHundredUnproductiveCalls) {
  struct Case {
    int64_t callsbefore;
    int64_t lastprod;
    int32_t expectmoved;
  } cases[] = {{150, -1, 0}, {199, -1, 1}, {150, 60, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.callsbefore);
    // An earlier case may have lowered this bound to 3, which would leave nothing to move; the
    // list and cache are emptied for the same reason.
    set_bound(1, 'U', 10);
    mip_bdchg_clear(ctx->bdchg_a);
    rec->slotnode[0] = rec->slotnode[1] = -1;
    rec->calls = c.callsbefore;
    rec->lastprod = c.lastprod;
    up_branch(0, 7, 5, 0);
    ASSERT_EQ(propagate(), 0);
    EXPECT_EQ(moved, c.expectmoved);
    EXPECT_EQ(lpbound(1, true), c.expectmoved ? 3.0 : 10.0);
  }
  // PRESLVND 1 turns the throttle off.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PRESLVND, 1), 0);
  set_bound(1, 'U', 10);
  mip_bdchg_clear(ctx->bdchg_a);
  // The same counters as in the first case above, which moved nothing, so the parameter alone
  // makes the difference.
  rec->calls = 150;
  rec->lastprod = -1;
  up_branch(0, 7, 5, 0);
  ASSERT_EQ(propagate(), 0);
  EXPECT_EQ(moved, 1);
}

}  // namespace
