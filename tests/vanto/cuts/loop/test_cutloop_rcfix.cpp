// Reduced-cost fixing during and after the root cut loop, through
// VNTmipopt (one thread, presolve off, the search stopped at the root): a
// column whose reduced cost exceeds the gap left by the cut rounds, or by
// the incumbent the root's heuristics find, is fixed in the global bounds,
// where the first root LP alone could not fix it.
#include <gtest/gtest.h>

#include <string>

#include "cutloop_settings.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

// min -sum x - (z0 + z1 + z2) + y over binaries: x0..x9 pairwise exclusive
// (the edge rows of K_10), 2 z0 + 2 z1 + 2 z2 <= 5, and
// x0 + z0 + z1 + z2 + y >= 1, slack at every point the search meets: it
// keeps y locked against dual fixing and the model in one component. The LP bound is -5 - 2.5 = -7.5 with y at 0 costing 1; the clique
// cut of the edge rows raises it to -1 - 2.5 = -3.5; the optimum is -3.
constexpr int kY = 13;
Milp clique_and_knapsack() {
  Milp m;
  const int n = 14;
  m.obj.assign(n, -1.0);
  m.obj[kY] = 1.0;
  m.lb.assign(n, 0.0);
  m.ub.assign(n, 1.0);
  m.types.assign(n, 'B');
  for (int i = 0; i < 10; ++i)
    for (int j = i + 1; j < 10; ++j) {
      std::vector<double> r(n, 0.0);
      r[size_t(i)] = r[size_t(j)] = 1.0;
      m.rows.push_back(r);
      m.sense += 'L';
      m.rhs.push_back(1.0);
    }
  std::vector<double> k(n, 0.0);
  k[10] = k[11] = k[12] = 2.0;
  m.rows.push_back(k);
  m.sense += 'L';
  m.rhs.push_back(5.0);
  std::vector<double> y(n, 0.0);
  y[0] = y[10] = y[11] = y[12] = y[kY] = 1.0;
  m.rows.push_back(y);
  m.sense += 'G';
  m.rhs.push_back(1.0);
  return m;
}

class CutLoopRcFix : public MipEnv {
 protected:
  // The global upper bound of y after a solve stopped at the root.
  double y_upper_after_root() {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "rcfix");
    EXPECT_EQ(load_milp(env, lp, clique_and_knapsack()), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    if (!lp->mip || !lp->mip->state || !lp->mip->state->globalub) {
      ADD_FAILURE() << "no search state after the solve";
      return -1;
    }
    return lp->mip->state->globalub[kY];
  }
};

TEST_F(CutLoopRcFix, CutRoundsFixWhatTheFirstRootLpCouldNot) {
  struct Case {
    const char *what;
    int cliques;      // clique cut level (-1 off)
    int rcfix;        // hidden 2091, the reduced-cost fixing level
    double yub;       // the global upper bound of y at the end of the root
  } cases[] = {
      // The gap cutoff - bound falls from 4.5 to 0.5 after the clique cut,
      // below y's reduced cost 1.
      {"clique cut, fixing on", 2, 1, 0.0},
      {"no cut: the gap stays 4.5", -1, 1, 1.0},
      {"clique cut, fixing off", 2, 0, 1.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(cutloop_test::one_family(env, VNT_PARAM_CLIQUES, c.cliques, 0));
    ASSERT_EQ(VNTsetintparam(env, PRM_REDCOST_FIX_LEVEL, c.rcfix), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_CUTUP, -3.0), 0);
    EXPECT_EQ(y_upper_after_root(), c.yub);
  }
  // The full search with every default reaches the optimum.
  ASSERT_EQ(VNTsetdefaults(env), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  int st = 0;
  VNTfreeprob(env, &lp);
  lp = VNTcreateprob(env, &st, "rcfix");
  ASSERT_EQ(load_milp(env, lp, clique_and_knapsack()), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, -3.0, 1e-9);
}

// min -(z0 + z1 + z2) + y over binaries with 2 z0 + 2 z1 + 2 z2 <= 5 and
// z0 + z1 + z2 + y >= 1: the LP bound -2.5 with y at 0 costing 1, the
// optimum -2 that rounding finds at once.
constexpr int kYk = 3;
Milp knapsack_with_costly_column() {
  Milp m;
  m.obj = {-1, -1, -1, 1};
  m.lb.assign(4, 0.0);
  m.ub.assign(4, 1.0);
  m.types = "BBBB";
  m.rows = {{2, 2, 2, 0}, {1, 1, 1, 1}};
  m.sense = "LG";
  m.rhs = {5, 1};
  return m;
}

// Without cuts and without a user cutoff the incumbent comes from the
// heuristics of the root, after its first LP was fixed against no cutoff:
// the end of the root applies the threshold -2.5 + 1 that this LP recorded
// for y, which the incumbent -2 reaches.
TEST_F(CutLoopRcFix, TheRootsHeuristicIncumbentFixesAtTheEndOfTheRoot) {
  ASSERT_NO_FATAL_FAILURE(cutloop_test::one_family(env, VNT_PARAM_CLIQUES, -1, 0));
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, 0), 0);
  int st = 0;
  lp = VNTcreateprob(env, &st, "rcfix");
  ASSERT_EQ(load_milp(env, lp, knapsack_with_costly_column()), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_EQ(obj, -2.0);
  ASSERT_TRUE(lp->mip && lp->mip->state && lp->mip->state->globalub);
  EXPECT_EQ(lp->mip->state->globalub[kYk], 0.0);
}

}  // namespace
