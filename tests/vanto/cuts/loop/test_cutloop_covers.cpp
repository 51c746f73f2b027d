// Knapsack covers through VNTmipopt (covers on, every other family off, one
// thread, no heuristics, presolve off): a single 0-1 knapsack with a
// fractional LP optimum gets a tighter root bound and cover cuts, and the
// full solve reaches the same optimum with covers on and off.
#include <gtest/gtest.h>

#include <vector>

#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

const int k_families[] = {VNT_PARAM_COVERS,  VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS,   VNT_PARAM_MIRCUTS,
                          VNT_PARAM_CLIQUES, VNT_PARAM_IMPLBD,    VNT_PARAM_FLOWPATHS,    VNT_PARAM_ZEROHALFCUTS,
                          VNT_PARAM_MCFCUTS, VNT_PARAM_FRACCUTS,  VNT_PARAM_DISJCUTS};

class CoverCuts : public MipEnv {
 protected:
  void solve(const Milp &m, int covers, bool rootonly, double *bound, double *obj = nullptr) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "knap");
    ASSERT_EQ(load_milp(env, lp, m), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    for (int p : k_families) {
      ASSERT_EQ(VNTsetintparam(env, p, p == VNT_PARAM_COVERS ? covers : -1), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    if (rootonly) {
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    }
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetbestobjval(env, lp, bound), 0);
    if (obj) {
      ASSERT_EQ(VNTgetstat(env, lp), 101);
      ASSERT_EQ(VNTgetobjval(env, lp, obj), 0);
    }
  }
  int cuts(int type) {
    int k = 0;
    EXPECT_EQ(VNTgetnumcuts(env, lp, type, &k), 0);
    return k;
  }
};

TEST_F(CoverCuts, SingleKnapsackRootBoundTightens) {
  // max 8x1 + 7x2 + 6x3 + 5x4 + 4x5 s.t. 5x1 + 5x2 + 5x3 + 4x4 + 4x5 <= 12:
  // LP bound 17.5 (x1 = x2 = 1, x4 = 0.5), optimum 15 (no three items fit;
  // x1 + x2 + x4 <= 2 cuts the LP point off).
  Milp m;
  m.obj = {8, 7, 6, 5, 4};
  m.objsen = -1;
  m.lb.assign(5, 0.0);
  m.ub.assign(5, 1.0);
  m.types = "BBBBB";
  m.rows = {{5, 5, 5, 4, 4}};
  m.sense = "L";
  m.rhs = {12};
  double off = 0, on = 0, zoff = 0, zon = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, -1, true, &off));
  EXPECT_NEAR(off, 17.5, 1e-9);
  ASSERT_NO_FATAL_FAILURE(solve(m, 2, true, &on));
  EXPECT_GT(cuts(VNT_CUT_COVER), 0);
  EXPECT_LT(on, off - 1e-6);
  ASSERT_NO_FATAL_FAILURE(solve(m, -1, false, &off, &zoff));
  ASSERT_NO_FATAL_FAILURE(solve(m, 2, false, &on, &zon));
  EXPECT_NEAR(zoff, 15.0, 1e-9);
  EXPECT_NEAR(zon, 15.0, 1e-9);
  EXPECT_GE(on, zon - 1e-9);
}

}  // namespace
