// Cuts built with sub-MIPs through VNTmipopt: the tightening family under
// hidden parameter 2080 and the GCS separator with covers on, each with every
// other family off (one thread, no heuristics, presolve off).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "cutloop_settings.h"
#include "cuts/cut_gcs.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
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
    EXPECT_EQ(VNTsetintparam(env, PRM_TIGHTEN_CUTS, tighten), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    r.stat = VNTgetstat(env, lp);
    EXPECT_EQ(VNTgetbestobjval(env, lp, &r.bound), 0);
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_TIGHTEN, &r.tighten), 0);
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_COVER, &r.covers), 0);
    if (r.stat == VNTMIP_OPTIMAL || r.stat == VNTMIP_OPTIMAL_TOL) {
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
    EXPECT_EQ(full.stat, VNTMIP_OPTIMAL);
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
    const int64_t before = env->stats.gcssubmips;
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    if (covers < 0) {
      EXPECT_EQ(env->stats.gcssubmips, before);
    }
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 6.0, 1e-9);
  }
}

// ---- MIPLIB ----------------------------------------------------------------------

// The MIPLIB rows of the catalogue with a known optimum.
std::vector<optimal_row> subcuts_miplib_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.known() && !r.infeasible()) out.push_back(r);
  return out;
}

class SubCutsMiplib : public MipEnv {
 protected:
  // Reads the instance of the catalogue; false (the reason in *skip) when
  // the data is absent.
  bool read(const std::string &name, optimal_row *row, std::string *skip) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) {
      *skip = "shared data not found";
      return false;
    }
    for (const optimal_row &r : subcuts_miplib_rows())
      if (r.name == name) *row = r;
    const std::filesystem::path f = std::filesystem::path(dir) / row->file;
    if (row->name != name || !std::filesystem::exists(f)) {
      *skip = "missing " + name;
      return false;
    }
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, name.c_str());
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.string().c_str(), nullptr), 0);
    EXPECT_EQ(VNTsetdefaults(env), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    EXPECT_EQ(VNTsetintparam(env, PRM_TIGHTEN_CUTS, 1), 0);  // tightening at the root; GCS is on by default
    return true;
  }
};

// The instances a CI-sized run solves: tightening and GCS on, the
// published optimum kept.
class SubCutsMiplibSolve : public SubCutsMiplib, public ::testing::WithParamInterface<const char *> {};

TEST_P(SubCutsMiplibSolve, KeepsThePublishedOptimum) {
  optimal_row row;
  std::string skip;
  if (!read(GetParam(), &row, &skip)) GTEST_SKIP() << skip;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int s = VNTgetstat(env, lp);
  EXPECT_TRUE(s == 101 || s == 102) << s;
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, row.optimum(), 1e-6 * std::fabs(row.optimum()) + 1e-6);
  int tighten = 0;
  ASSERT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_TIGHTEN, &tighten), 0);
  RecordProperty("tightening_cuts", tighten);
}

INSTANTIATE_TEST_SUITE_P(Models, SubCutsMiplibSolve,
                         ::testing::Values("p0033", "gr4x6", "stein27", "p0201", "p0282", "egout", "bell5"));

// Every instance of the catalogue: the root bound with tightening and GCS
// on never passes the published optimum (1e-6 relative).
class SubCutsMiplibRoot : public SubCutsMiplib, public ::testing::WithParamInterface<optimal_row> {};

TEST_P(SubCutsMiplibRoot, RootBoundStaysValid) {
  optimal_row row;
  std::string skip;
  if (!read(GetParam().name, &row, &skip)) GTEST_SKIP() << skip;
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  // A root of at most a few seconds per instance: a deterministic limit
  // ends long cut loops (the bound stays valid wherever they stop).
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, 20000), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double bound = 0;
  if (VNTgetbestobjval(env, lp, &bound) != 0) GTEST_SKIP() << "no bound";
  const double opt = row.optimum(), tol = 1e-6 * std::max(1.0, std::fabs(opt));
  if (row.sense == "max") {
    EXPECT_GE(bound, opt - tol);
  } else {
    EXPECT_LE(bound, opt + tol);
  }
}

INSTANTIATE_TEST_SUITE_P(All, SubCutsMiplibRoot, ::testing::ValuesIn(subcuts_miplib_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &i) {
                           std::string n = i.param.name;
                           for (char &ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SubCutsMiplibRoot);

}  // namespace
