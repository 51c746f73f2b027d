// Cuts built with sub-MIPs through VNTmipopt: the tightening family under
// hidden parameter 2080 and the GCS separator with covers on, each with every
// other family off (one thread, no heuristics, presolve off).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cutloop_settings.h"
#include "cuts/cut_gcs.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

struct SubRun {
  double bound = 0;
  double obj = 0;
  int stat = 0;
  int tighten = 0;
  int covers = 0;
};

// max 5 x1 + 3 x2 + 3 x3 over 3 x1 + 2 x2 + 2 x3 <= 4 (binaries): the LP
// bound is 6.5 at (1, 0.5, 0), the optimum 6 at (0, 1, 1). The row tightened
// at x3 = 0 strengthens to x1 + x2 <= 1, which cuts that point.
Milp tighten_knapsack() {
  Milp m;
  m.obj = {5, 3, 3};
  m.lb = {0, 0, 0};
  m.ub = {1, 1, 1};
  m.types = "BBB";
  m.rows = {{3, 2, 2}};
  m.sense = "L";
  m.rhs = {4};
  m.objsen = -1;
  return m;
}

class SubMipCuts : public MipEnv {
 protected:
  // rowform: 'L' as built, 'R' the row as 0 <= row <= 4, 'N' as 4 <= row <=
  // 0 given with a negative range (rhs 4, range -4).
  SubRun solve(int tighten, long long nodelim, char rowform = 'L') {
    SubRun r;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "sub");
    EXPECT_EQ(load_milp(env, lp, tighten_knapsack()), 0);
    if (rowform != 'L') {
      int i = 0;
      char s = 'R';
      double rhs = rowform == 'R' ? 0.0 : 4.0, rng = rowform == 'R' ? 4.0 : -4.0;
      EXPECT_EQ(VNTchgsense(env, lp, 1, &i, &s), 0);
      EXPECT_EQ(VNTchgrhs(env, lp, 1, &i, &rhs), 0);
      EXPECT_EQ(VNTchgrngval(env, lp, 1, &i, &rng), 0);
    }
    EXPECT_NO_FATAL_FAILURE(cutloop_test::one_family(env, VNT_PARAM_COVERS, -1, nodelim));
    EXPECT_EQ(VNTsetintparam(env, 2080, tighten), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    r.stat = VNTgetstat(env, lp);
    EXPECT_EQ(VNTgetbestobjval(env, lp, &r.bound), 0);
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_TIGHTEN, &r.tighten), 0);
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_COVER, &r.covers), 0);
    if (r.stat == 101 || r.stat == 102) {
      EXPECT_EQ(VNTgetobjval(env, lp, &r.obj), 0);
    }
    return r;
  }
};

TEST_F(SubMipCuts, TighteningCutsTheKnapsackPointAndKeepsTheOptimum) {
  for (char form : {'L', 'R', 'N'}) {
    SCOPED_TRACE(std::string(1, form));
    const SubRun off = solve(-1, 0, form);
    EXPECT_EQ(off.tighten, 0);
    EXPECT_NEAR(off.bound, 6.5, 1e-6);
    const SubRun root = solve(1, 0, form);
    EXPECT_GT(root.tighten, 0);
    EXPECT_LT(root.bound, 6.5 - 1e-3);
    EXPECT_GE(root.bound, 6.0 - 1e-9);
    const SubRun full = solve(1, -1, form);
    EXPECT_EQ(full.stat, 101);
    EXPECT_NEAR(full.obj, 6.0, 1e-9);
    // Deterministic: the same run gives the same cuts and bound.
    const SubRun again = solve(1, 0, form);
    EXPECT_EQ(again.tighten, root.tighten);
    EXPECT_EQ(again.bound, root.bound);
  }
}

TEST_F(SubMipCuts, GcsRunsWithCoversOnAndKeepsTheOptimum) {
  // Covers at 2 (no size gate): the GCS separator may run in the rounds in
  // which the cover separator found no cover (whether it runs is the round
  // test's business); the optimum is the one without cuts. Covers at -1: it
  // never runs.
  for (int covers : {2, -1}) {
    SCOPED_TRACE(covers);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "gcs");
    ASSERT_EQ(load_milp(env, lp, tighten_knapsack()), 0);
    ASSERT_NO_FATAL_FAILURE(cutloop_test::one_family(env, VNT_PARAM_COVERS, covers, -1));
    const int64_t before = cut_gcs_submip_count();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    if (covers < 0) {
      EXPECT_EQ(cut_gcs_submip_count(), before);
    }
    EXPECT_EQ(VNTgetstat(env, lp), 101);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 6.0, 1e-9);
  }
}

}  // namespace
