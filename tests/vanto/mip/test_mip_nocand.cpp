// Nodes without branching candidates: what closes them, what splits them,
// when the search fails.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mipsearch/search_nocand.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

class MipNoCand : public MipEnv {
 protected:
  // Columns with the given types and bounds, the search context with x as
  // its point, and a solver state.
  void setup(const std::string &types, std::vector<double> lb, std::vector<double> ub, const std::vector<double> &x) {
    const int n = int(types.size());
    ASSERT_NO_FATAL_FAILURE(make(n, {}, lb, ub));
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    ASSERT_EQ(VNTchgctype(env, lp, n, idx.data(), types.c_str()), 0);
    int st = 0;
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ctx = lp->mip->searchctx;
    for (int j = 0; j < n; ++j) ctx->node_x[j] = x[size_t(j)];
    ctx->node_objval = 2.5;
    ctx->nfrac = 0;
  }
  void addsos(char type, std::vector<int> members) {
    std::vector<double> w(members.size());
    for (size_t k = 0; k < w.size(); ++k) w[k] = double(k + 1);
    int beg = 0;
    ASSERT_EQ(VNTaddsos(env, lp, 1, int(members.size()), &type, &beg, members.data(), w.data(), nullptr), 0);
    // Changing the sets drops the solver state: the test takes a fresh one;
    // the search context stays.
    if (!lp->mip->state) {
      ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    }
    state = lp->mip->state;
    ASSERT_EQ(lp->mip->searchctx, ctx);
  }
  const sosdata *sos() const { return lp->lpdata->sos; }
  void TearDown() override {
    mip_children_free(&ch, cap, nullptr);
    MipEnv::TearDown();
  }
  mipstate *state = nullptr;
  mipsearchctx *ctx = nullptr;
  mipchild *ch = nullptr;
  int32_t cap = 0, count = 0;
};

TEST_F(MipNoCand, NodesWithoutCandidatesCloseSplitOrFail) {
  struct nodecase {
    const char *what;
    std::string types;
    std::vector<double> lb, ub;
    int lpstatus, nodestatus, fixed_node_lps, deferred;
    int result, statusout, children;
  } cases[] = {
      {"crossed bounds close the node", "IC", {3, 0}, {2, 1}, 0, 3, 0, 0, 0, 1, 0},
      {"iteration limit: left to the caller", "IC", {0, 0}, {5, 1}, 10, 3, 0, 0, 0, 3, 0},
      {"an open integer column is split", "IC", {0, 0}, {5, 1}, 0, 3, 0, 0, 0, 3, 2},
      {"unsolved, nothing to split: failure", "IC", {2, 0}, {2, 1}, 0, 3, 0, 0, 3019, 3, 0},
      {"refused integral node, nothing to split: closed", "IC", {2, 0}, {2, 1}, 0, 5, 0, 0, 0, 1, 0},
      {"hidden 2123 leaves the node", "IC", {2, 0}, {2, 1}, 0, 3, 1, 0, 0, 3, 0},
      {"a deferred error is returned", "IC", {2, 0}, {2, 1}, 0, 5, 0, 1001, 1001, 5, 0},
  };
  for (const nodecase &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(setup(c.types, {0, 0}, {1, 1}, {2, 0.5}));
    // Crossed bounds cannot be set through the API.
    for (size_t j = 0; j < c.lb.size(); ++j) {
      lp->lpdata->lb[j] = c.lb[j];
      lp->lpdata->ub[j] = c.ub[j];
    }
    lp->status = c.lpstatus;
    ASSERT_EQ(param_set_intval(env, PRM_FIXED_NODE_LPS, c.fixed_node_lps), 0);
    int ns = c.nodestatus;
    count = 0;
    ctx->nfrac = 0;
    EXPECT_EQ(mipbr_node_no_candidates(env, state, nullptr, lp, ctx, lp->lpdata->ctype, nullptr, c.deferred, &ns, &ch,
                                       &cap, &count),
              c.result);
    EXPECT_EQ(ns, c.statusout);
    EXPECT_EQ(count, c.children);
    if (c.children > 0) {
      EXPECT_EQ(ctx->nfrac, 1);
      EXPECT_EQ(ch[0].branchcol, 0);
    }
  }
}

TEST_F(MipNoCand, SosSetOpenUnderTheUpperBoundsIsSplit) {
  // Every integer column fixed; the point satisfies the set, the upper
  // bounds do not: the set is split on the bounds.
  ASSERT_NO_FATAL_FAILURE(setup("CCCI", {0, 0, 0, 1}, {1, 1, 1, 1}, {0.7, 0, 0, 1}));
  ASSERT_NO_FATAL_FAILURE(addsos('1', {0, 1, 2}));
  int ns = MIP_NODE_REFUSED;
  ASSERT_EQ(
      mipbr_node_no_candidates(env, state, nullptr, lp, ctx, lp->lpdata->ctype, sos(), 0, &ns, &ch, &cap, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ns, MIP_NODE_REFUSED);
  EXPECT_EQ(ch[0].kind, 'L');
  EXPECT_EQ(ch[1].kind, 'R');
  EXPECT_GE(ch[0].seqnum, 0);
  EXPECT_NE(ch[0].seqnum, ch[1].seqnum);
}

// Integer columns x0, x1 in [0, 5], x2 in [0, 1]; one set {x2} that
// nothing violates; the node LP is marked unbounded with both objectives at
// -1e75. Its point decides when integral (no row); otherwise the
// zero-objective sub-MIP on the node's bounds does: 2 x0 + x2 = 1 has the
// point x0 = 0, x2 = 1 (118); 2 x0 = 1 has none, and the node is closed.
TEST_F(MipNoCand, UnboundedRelaxationIsAnUnboundedMipWithAFeasiblePoint) {
  struct unbcase {
    int rowlen;  // 0: no row; 1: 2 x0 = 1; 2: 2 x0 + x2 = 1
    int result;
    int nodestatus;
  } cases[] = {{0, 118, MIP_NODE_UNSOLVED}, {2, 118, MIP_NODE_UNSOLVED}, {1, 0, MIP_NODE_FINISHED}};
  for (const unbcase &c : cases) {
    SCOPED_TRACE(c.rowlen);
    if (lp) VNTfreeprob(env, &lp);
    ASSERT_NO_FATAL_FAILURE(setup("IIC", {0, 0, 0}, {5, 5, 1}, {0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(addsos('1', {2}));
    // The node LP: the same columns as a continuous LP (x2 priced out).
    int st = 0;
    VNTLPptr node = VNTcreateprob(env, &st, "node");
    ASSERT_EQ(st, 0);
    const double obj[3] = {0, 0, 1}, lb[3] = {0, 0, 0}, ub[3] = {5, 5, 1}, rhs = 1;
    ASSERT_EQ(VNTnewcols(env, node, 3, obj, lb, ub, nullptr, nullptr), 0);
    const int ind[2] = {0, 2}, beg = 0;
    const double val[2] = {2, 1};
    if (c.rowlen > 0) {
      ASSERT_EQ(VNTaddrows(env, node, 0, 1, c.rowlen, &rhs, "E", &beg, ind, val, nullptr, nullptr), 0);
    }
    ASSERT_EQ(VNTprimopt(env, node), 0);
    ASSERT_EQ(VNTgetstat(env, node), VNT_STAT_OPTIMAL);
    node->status = VNT_STAT_UNBOUNDED;
    state->rootobj = -1e75;
    ctx->node_objval = -1e75;
    int ns = MIP_NODE_UNSOLVED;
    EXPECT_EQ(
        mipbr_node_no_candidates(env, state, nullptr, node, ctx, lp->lpdata->ctype, sos(), 0, &ns, &ch, &cap, &count),
        c.result);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ns, c.nodestatus);
    EXPECT_EQ(ctx->est_multiplier, 1.0);
    if (c.rowlen == 0) {
      // A root objective above -1e36: the usual split of an open column.
      state->rootobj = -1e30;
      EXPECT_EQ(
          mipbr_node_no_candidates(env, state, nullptr, node, ctx, lp->lpdata->ctype, sos(), 0, &ns, &ch, &cap, &count),
          0);
      EXPECT_EQ(count, 2);
    }
    VNTfreeprob(env, &node);
  }
}

}  // namespace
