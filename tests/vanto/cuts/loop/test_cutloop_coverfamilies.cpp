// The cover families beside the knapsack covers, through VNTmipopt (one
// family on, the others -1, one thread, no heuristics, presolve off): GUB
// covers on a knapsack row that holds a clique, local covers in a small
// tree, enumerated covers under hidden 2083; every run reaches the
// optimum of the model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "mip/mip_data.h"
#include "problem/prob_lp.h"
#include "cover_testmodels.h"
#include "mip/mip_state.h"
#include "cutloop_settings.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "mippre/mippre_clique.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

class CoverFamilies : public MipEnv {
 protected:
  // family: the parameter turned to `setting`, every other one -1.
  void solve(const Milp &m, int family, int setting, long long nodelim, double *bound, double *obj = nullptr) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(load_milp(env, lp, m), 0);
    settings(family, setting, nodelim);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetbestobjval(env, lp, bound), 0);
    if (obj) {
      ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      ASSERT_EQ(VNTgetobjval(env, lp, obj), 0);
    }
  }
  void settings(int family, int setting, long long nodelim) {
    ASSERT_NO_FATAL_FAILURE(cutloop_test::one_family(env, family, setting, nodelim));
  }
  int cuts(int type) {
    int k = 0;
    EXPECT_EQ(VNTgetnumcuts(env, lp, type, &k), 0);
    return k;
  }
};

// max 6x1 + 6x2 + 5x3 + 5x4 + 3x5 s.t. 4x1 + 4x2 + 4x3 + 4x4 + 3x5 <= 9
// with the cliques x1 + x2 <= 1 and x3 + x4 <= 1 (rows of the model too).
// The LP optimum x1 = x3 = 1, x5 = 1/3 has value 12; the GUB cover over
// the groups {x1, x2}, {x3, x4}, {x5} (one member of each fits, all three
// do not: 4 + 4 + 3 > 9) is x1 + x2 + x3 + x4 + x5 <= 2, optimum 11.
Milp gub_model() {
  Milp m;
  m.obj = {6, 6, 5, 5, 3};
  m.objsen = -1;
  m.lb.assign(5, 0.0);
  m.ub.assign(5, 1.0);
  m.types = "BBBBB";
  m.rows = {{4, 4, 4, 4, 3}, {1, 1, 0, 0, 0}, {0, 0, 1, 1, 0}};
  m.sense = "LLL";
  m.rhs = {9, 1, 1};
  return m;
}

TEST_F(CoverFamilies, GubCoverOnAKnapsackHoldingCliques) {
  const Milp m = gub_model();
  double off = 0, on = 0, z = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_GUBCOVERS, -1, 0, &off));
  EXPECT_NEAR(off, 12.0, 1e-9);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_GUBCOVERS, 2, 0, &on));
  EXPECT_GT(cuts(VNT_CUT_GUBCOVER), 0);
  EXPECT_LT(on, off - 1e-6);
  EXPECT_GE(on, 11.0 - 1e-9);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_GUBCOVERS, 2, -1, &on, &z));
  EXPECT_NEAR(z, 11.0, 1e-9);
}

TEST_F(CoverFamilies, GubCoversOffWithoutCliques) {
  // The knapsack alone: any two of its items fit together, so the root
  // table holds no clique, no row qualifies and the bound stays the LP
  // bound 6 + 6 + 5/4.
  Milp m = gub_model();
  m.rows.resize(1);
  m.sense = "L";
  m.rhs.resize(1);
  double on = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_GUBCOVERS, 2, 0, &on));
  EXPECT_EQ(cuts(VNT_CUT_GUBCOVER), 0);
  EXPECT_NEAR(on, 13.25, 1e-9);
}

TEST_F(CoverFamilies, GubCoverFromTheExtractedCliques) {
  // The clique rows of the model fill the root table by themselves.
  const Milp m = gub_model();
  double on = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_GUBCOVERS, 2, 0, &on));
  EXPECT_GT(cuts(VNT_CUT_GUBCOVER), 0);
  EXPECT_NEAR(on, 11.0, 1e-9);
}

// A multi-knapsack whose root LP gives no cover a foothold after the first
// branchings: local covers under the node bounds tighten node bounds.
Milp tree_model() {
  Milp m;
  m.obj = {12, 11, 10, 9, 9, 8, 7, 7, 6, 5};
  m.objsen = -1;
  m.lb.assign(10, 0.0);
  m.ub.assign(10, 1.0);
  m.types = "BBBBBBBBBB";
  m.rows = {{7, 6, 6, 5, 5, 4, 4, 3, 3, 2}, {3, 5, 4, 6, 2, 5, 3, 4, 6, 3}, {5, 2, 6, 3, 6, 2, 5, 6, 2, 4}};
  m.sense = "LLL";
  m.rhs = {19, 17, 18};
  return m;
}

TEST_F(CoverFamilies, LocalCoversInASmallTree) {
  const Milp m = tree_model();
  const double best = brute_force(m);
  double b = 0, z = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, PRM_LOCAL_COVERS, 2, -1, &b, &z));
  EXPECT_GT(cuts(VNT_CUT_LOCALCOVER), 0);
  EXPECT_NEAR(z, best, 1e-9);
  ASSERT_NO_FATAL_FAILURE(solve(m, PRM_LOCAL_COVERS, -1, -1, &b, &z));
  EXPECT_EQ(cuts(VNT_CUT_LOCALCOVER), 0);
  EXPECT_NEAR(z, best, 1e-9);
}

// max 5x1 + 5x2 + 5x3 - 2x4 s.t. 4x1 + 4x2 + 4x3 - y <= 6, y - 3x4 <= 0,
// y >= 0 continuous without an upper bound: neither row alone is a
// knapsack, their sum 4x1 + 4x2 + 4x3 - 3x4 <= 6 is, and its cover
// x1 + x2 + x3 <= 2 cuts off the LP optimum 9.25 (optimum 8).
TEST_F(CoverFamilies, RowPairGivesACover) {
  Milp m;
  m.obj = {5, 5, 5, -2, 0};
  m.objsen = -1;
  m.lb = {0, 0, 0, 0, 0};
  m.ub = {1, 1, 1, 1, 1e20};
  m.types = "BBBBC";
  m.rows = {{4, 4, 4, 0, -1}, {0, 0, 0, -3, 1}};
  m.sense = "LL";
  m.rhs = {6, 0};
  double off = 0, on = 0, z = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_COVERS, -1, 0, &off));
  EXPECT_NEAR(off, 9.25, 1e-9);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_COVERS, 2, 0, &on));
  EXPECT_GT(cuts(VNT_CUT_COVER), 0);
  EXPECT_LT(on, off - 1e-6);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_COVERS, 2, -1, &on, &z));
  EXPECT_NEAR(z, 8.0, 1e-9);
}

// The exact cover routines through the search: hidden 2122 = 2, 3, 4 with
// the covering LP for knapsacks of up to 8 items (hidden 2083 = -8) on the
// single knapsack (LP bound 17.5, optimum 15).
TEST_F(CoverFamilies, ExactCoverModes) {
  const Milp m = single_knapsack_model();
  for (int mode : {2, 3, 4}) {
    SCOPED_TRACE(mode);
    for (bool full : {false, true}) {
      int st = 0;
      if (lp) VNTfreeprob(env, &lp);
      lp = VNTcreateprob(env, &st, "m");
      ASSERT_EQ(load_milp(env, lp, m), 0);
      settings(VNT_PARAM_COVERS, 2, full ? -1 : 0);
      ASSERT_EQ(VNTsetintparam(env, PRM_COVER_LIFTING, mode), 0);
      ASSERT_EQ(VNTsetintparam(env, PRM_SHORT_KNAPSACK, -8), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      double b = 0, z = 0;
      ASSERT_EQ(VNTgetbestobjval(env, lp, &b), 0);
      if (!full) {
        EXPECT_GT(cuts(VNT_CUT_COVER), 0);
        EXPECT_LT(b, 17.5 - 1e-6);
        EXPECT_GE(b, 15.0 - 1e-9);
      } else {
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, 15.0, 1e-9);
      }
    }
  }
}

// Enumerated covers under hidden 2083 = 10 on MIPLIB models with short
// knapsack rows: type-20 cuts at the root, counted within VNT_CUT_COVER,
// a root bound no worse than with the knapsack covers alone and never past
// the published optimum.
struct EnumCoverInstance {
  const char *name;
  int p;  // hidden 2083: rows of 2 .. p items
};

class EnumCoverMiplib : public CoverFamilies, public ::testing::WithParamInterface<EnumCoverInstance> {};

TEST_P(EnumCoverMiplib, RootCutsCountedAsCovers) {
  const EnumCoverInstance ec = GetParam();
  const std::string name = ec.name;
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/miplib/" + name + ".mps";
  double opt = 0;
  bool known = false;
  if (!dir.empty())
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == name && r.known()) known = true, opt = r.optimum();
  if (!known || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  double bound[2] = {0, 0};
  int counted[2] = {0, 0}, enumerated[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    settings(VNT_PARAM_COVERS, 2, 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_SHORT_KNAPSACK, k == 0 ? 0 : ec.p), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetbestobjval(env, lp, &bound[k]), 0);
    counted[k] = cuts(VNT_CUT_COVER);
    enumerated[k] = lp->mip->state->cutsapplied[20];
    EXPECT_LE(bound[k], opt + 1e-6 * (1 + std::fabs(opt)));
  }
  EXPECT_EQ(enumerated[0], 0);
  EXPECT_GT(enumerated[1], 0);
  EXPECT_EQ(counted[1], lp->mip->state->cutsapplied[0] + enumerated[1]);
  EXPECT_GE(bound[1], bound[0] - 1e-6 * (1 + std::fabs(bound[0])));
}

// p0201's rows of at most 10 items (unit-weight rows and three 4-item
// knapsacks) have covering-LP optima of at most 1.00001 at every root point
// here (presolve off), so no facet of theirs is violated; its 13-item rows
// (11 items once strengthened) give violated facets, hence 16.
INSTANTIATE_TEST_SUITE_P(Models, EnumCoverMiplib,
                         ::testing::Values(EnumCoverInstance{"p0282", 10}, EnumCoverInstance{"p0201", 16}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
