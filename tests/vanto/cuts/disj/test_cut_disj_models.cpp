// Both disjunctive separators at the root of small models written here:
// root bounds never pass the optimum found by enumeration and full solves
// reach it (random knapsack, set-cover, assignment and general-integer
// models), an empty branch fixes the column instead of a cut, and the
// memory warning comes once per call.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "cuts/cut_disj.h"
#include "cuts/loop/cutloop_settings.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

using cutloop_test::k_families;

struct SmallRun {
  int stat = 0;
  double bound = 0, obj = 0;
  int disj = 0, objdisj = 0;
};

class DisjModels : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warnings, collect), 0);
  }
  // range > 0: row 0 becomes the ranged row rhs <= a x <= rhs + range.
  SmallRun run(const Milp &m, int disj, int objdisj, bool rootonly, int display = 0, double range = 0) {
    SmallRun r;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "small");
    EXPECT_EQ(load_milp(env, lp, m), 0);
    if (range > 0) {
      const int row = 0;
      const char sense = 'R';
      EXPECT_EQ(VNTchgsense(env, lp, 1, &row, &sense), 0);
      EXPECT_EQ(VNTchgrngval(env, lp, 1, &row, &range), 0);
    }
    EXPECT_EQ(VNTsetdefaults(env), 0);
    for (int p : k_families) {
      EXPECT_EQ(VNTsetintparam(env, p, p == VNT_PARAM_DISJCUTS ? disj : -1), 0);
    }
    EXPECT_EQ(VNTsetintparam(env, PRM_OBJDISJ_CUTS, objdisj), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    // Root probing would find the empty branches before the separators.
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, -1), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, display), 0);
    if (rootonly) {
      EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    }
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    r.stat = VNTgetstat(env, lp);
    if (VNTgetbestobjval(env, lp, &r.bound) != 0) r.bound = 1e75;
    if (r.stat == VNTMIP_OPTIMAL || r.stat == VNTMIP_OPTIMAL_TOL) {
      EXPECT_EQ(VNTgetobjval(env, lp, &r.obj), 0);
    }
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_DISJ, &r.disj), 0);
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_OBJDISJ, &r.objdisj), 0);
    return r;
  }
  std::vector<std::string> warnings;
};

TEST_F(DisjModels, RootBoundsStayValidOnRandomModels) {
  using gen = Milp (*)(std::mt19937 &);
  const struct {
    const char *name;
    gen make;
  } kinds[] = {{"knapsack", knapsack}, {"set cover", set_cover}, {"assignment", assignment}, {"general", general}};
  int disjcuts = 0, objcuts = 0, models = 0;
  for (const auto &kind : kinds)
    for (unsigned seed = 1; seed <= 12; ++seed) {
      std::mt19937 g(seed);
      const Milp m = kind.make(g);
      const double opt = brute_force(m);
      if (opt >= 1e75) continue;
      SCOPED_TRACE(std::string(kind.name) + " seed " + std::to_string(seed));
      ++models;
      const double tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
      const SmallRun root = run(m, 3, 1, true);
      disjcuts += root.disj;
      objcuts += root.objdisj;
      if (root.bound < 1e75) {
        if (m.objsen > 0) EXPECT_LE(root.bound, opt + tol);
        else EXPECT_GE(root.bound, opt - tol);
      }
      const SmallRun full = run(m, 3, 1, false);
      ASSERT_EQ(full.stat, VNTMIP_OPTIMAL);
      EXPECT_NEAR(full.obj, opt, tol);
    }
  // The check is not empty: both families cut on some of the models.
  EXPECT_GT(models, 20);
  EXPECT_GT(disjcuts, 0);
  EXPECT_GT(objcuts, 0);
}

// General-integer models whose first row is ranged (the working problem of
// the search carries the range as a column of its own, an equality row in
// the node LP): root bounds stay valid and full solves reach the optimum.
TEST_F(DisjModels, RangedRowsKeepTheRootBoundValid) {
  int disjcuts = 0, models = 0;
  for (unsigned seed = 1; seed <= 16; ++seed) {
    std::mt19937 g(seed);
    Milp m = general(g);
    const double range = 3.0;
    // The same model with the ranged row as two rows, for the enumeration.
    Milp two = m;
    two.sense[0] = 'G';
    two.rows.push_back(m.rows[0]);
    two.sense += 'L';
    two.rhs.push_back(m.rhs[0] + range);
    const double opt = brute_force(two);
    if (opt >= 1e75) continue;
    SCOPED_TRACE("seed " + std::to_string(seed));
    ++models;
    const double tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
    const SmallRun root = run(m, 3, -1, true, 0, range);
    disjcuts += root.disj;
    if (root.bound < 1e75) {
      if (m.objsen > 0) EXPECT_LE(root.bound, opt + tol);
      else EXPECT_GE(root.bound, opt - tol);
    }
    const SmallRun full = run(m, 3, -1, false, 0, range);
    ASSERT_EQ(full.stat, VNTMIP_OPTIMAL);
    EXPECT_NEAR(full.obj, opt, tol);
  }
  EXPECT_GT(models, 5);
  EXPECT_GT(disjcuts, 0);
}

// min 2 x1 + x2 s.t. x1 + x2 >= 1.5, x1 binary, x2 in [0, 1]: the root LP
// has x1 = 0.5; its down branch is empty. Either separator fixes x1 = 1
// instead of a cut and the root closes at the optimum 2.5.
Milp empty_down_branch() {
  Milp m;
  m.obj = {2, 1};
  m.lb = {0, 0};
  m.ub = {1, 1};
  m.types = "BC";
  m.rows = {{1, 1}};
  m.sense = "G";
  m.rhs = {1.5};
  return m;
}

TEST_F(DisjModels, EmptyBranchFixesTheOtherSide) {
  const Milp m = empty_down_branch();
  const SmallRun off = run(m, -1, -1, true);
  EXPECT_NEAR(off.bound, 2.0, 1e-9);
  // Disjunctive separator: the down penalty is infinite, beyond the gap.
  const SmallRun d = run(m, 3, -1, true);
  EXPECT_NEAR(d.bound, 2.5, 1e-9);
  EXPECT_EQ(d.disj, 0);
  EXPECT_GE(cut_disj_last_stats(env).fixings, 1);
  // Objective disjunctions: strong branching finds the down child infeasible.
  // (A user-cut callback that adds nothing runs the loop, the disjunctive
  // rounds stay off.)
  cut_objdisj_reset_stats(env);
  auto nothing = [](VNTCENVptr, void *, int, void *, int *) { return 0; };
  ASSERT_EQ(VNTsetusercutcallbackfunc(env, nothing, nullptr), 0);
  const SmallRun o = run(m, -1, 1, true);
  ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_NEAR(o.bound, 2.5, 1e-9);
  EXPECT_EQ(o.objdisj, 0);
  EXPECT_GE(cut_objdisj_stats(env).fixings, 1);
}

TEST_F(DisjModels, MemoryWarningOncePerCall) {
  const std::string line = "Warning: memory low for generating disjunctive cuts.\n";
  bool seen = false;
  for (unsigned seed = 1; seed <= 20 && !seen; ++seed) {
    std::mt19937 g(seed);
    const Milp m = set_cover(g);
    if (brute_force(m) >= 1e75) continue;
    warnings.clear();
    cut_disj_test_fail_work(env, true);
    const SmallRun r = run(m, 3, -1, true, 1);
    cut_disj_test_fail_work(env, false);
    const disjstats ds = cut_disj_last_stats(env);
    EXPECT_EQ(r.disj, 0);  // every candidate that reached the step was skipped
    EXPECT_LE(ds.warnings, 1);
    int lines = 0;
    for (const std::string &w : warnings) lines += w == line;
    EXPECT_EQ(lines == 0, ds.warnings == 0 && lines == 0);
    // A call in which two candidates reached the step printed one line.
    if (ds.branchsolves >= 4) {
      EXPECT_EQ(ds.warnings, 1);
      EXPECT_GE(lines, 1);
      seen = true;
    }
  }
  EXPECT_TRUE(seen) << "no model brought two candidates to the improvement step";
  // Without the display the warning is not printed.
  std::mt19937 g(1);
  warnings.clear();
  cut_disj_test_fail_work(env, true);
  run(set_cover(g), 3, -1, true, 0);
  cut_disj_test_fail_work(env, false);
  for (const std::string &w : warnings) EXPECT_NE(w, line);
}

}  // namespace
