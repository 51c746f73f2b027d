// Knapsack covers through VNTmipopt (covers on, every other family off, one
// thread, no heuristics, presolve off): a single 0-1 knapsack with a
// fractional LP optimum gets a tighter root bound and cover cuts, and the
// full solve reaches the same optimum with covers on and off.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cover_testmodels.h"
#include "cutloop_settings.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

using cutloop_test::k_families;

class CoverCuts : public MipEnv {
 protected:
  void solve(const Milp &m, int covers, bool rootonly, double *bound, double *obj = nullptr) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "knap");
    ASSERT_EQ(load_milp(env, lp, m), 0);
    ASSERT_NO_FATAL_FAILURE(cutloop_test::one_family(env, VNT_PARAM_COVERS, covers, rootonly ? 0 : -1));
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetbestobjval(env, lp, bound), 0);
    if (obj) {
      ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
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
  const Milp m = single_knapsack_model();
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

// MIPLIB instances with knapsack rows: covers alone tighten the root bound
// (never past the published optimum), and the solves that fit a short run
// reach the optimum with covers on and off.
struct CoverInstance {
  const char *name;
  bool tighter;  // covers from the model rows tighten the root bound
  bool solve;    // solved to optimality in the suite
  int exact = 0; // hidden 2083 of the covers-on runs (-L: the covering LP for knapsacks of up to L items)
};

void PrintTo(const CoverInstance &c, std::ostream *os) { *os << c.name; }

class CoverMiplib : public CoverCuts, public ::testing::WithParamInterface<CoverInstance> {
 protected:
  void run(const std::string &f, int covers, bool rootonly, double *bound, int *stat, double *obj, int exact = 0) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    for (int p : k_families) {
      ASSERT_EQ(VNTsetintparam(env, p, p == VNT_PARAM_COVERS ? covers : -1), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_SHORT_KNAPSACK, exact), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
    if (rootonly) {
      // Covers of the model's own rows (presolve would tighten them first).
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    }
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetbestobjval(env, lp, bound), 0);
    *stat = VNTgetstat(env, lp);
    if (obj && (*stat == VNTMIP_OPTIMAL || *stat == VNTMIP_OPTIMAL_TOL)) {
      ASSERT_EQ(VNTgetobjval(env, lp, obj), 0);
    }
  }
};

TEST_P(CoverMiplib, RootBoundAndOptimum) {
  const CoverInstance &ci = GetParam();
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/miplib/" + ci.name + ".mps";
  double opt = 0;
  bool known = false;
  if (!dir.empty())
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == ci.name && r.known()) known = true, opt = r.optimum();
  if (dir.empty() || !known || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  const double tol = 1e-6 * (1 + std::fabs(opt));
  double off = 0, on = 0, z = 0;
  int stat = 0;
  ASSERT_NO_FATAL_FAILURE(run(f, -1, true, &off, &stat, nullptr));
  ASSERT_NO_FATAL_FAILURE(run(f, 2, true, &on, &stat, nullptr, ci.exact));
  EXPECT_LE(on, opt + tol);  // all minimisations
  EXPECT_LE(off, opt + tol);
  if (ci.tighter) {
    EXPECT_GT(cuts(VNT_CUT_COVER), 0);
    // A gain measured against the root gap (cap6000 closes 1.1 % of a gap
    // of 160 on an objective of 2.45e6).
    EXPECT_GT(on - off, 1e-3 * (opt - off));
  }
  if (!ci.solve) return;
  for (int covers : {2, -1}) {
    SCOPED_TRACE(covers);
    ASSERT_NO_FATAL_FAILURE(run(f, covers, false, &on, &stat, &z, covers > 0 ? ci.exact : 0));
    ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    EXPECT_NEAR(z, opt, tol);
  }
}

// l152lav: the default routine finds no cover violated by 0.1 (the only
// violated facet, on its row IDECTM with 11 fractional items, is shallow);
// the covering LP for knapsacks of up to 16 items (hidden 2083 = -16) cuts
// it. misc03 and misc07: their root LP point lies in the convex hull of the
// 0-1 knapsack of every row side with bounded columns (checked by the covering LP over the
// maximal packings of the fractional items), so no single-row cover can cut
// it, and neither GUB covers nor row pairs find one.
INSTANTIATE_TEST_SUITE_P(Models, CoverMiplib,
                         ::testing::Values(CoverInstance{"p0033", true, true}, CoverInstance{"p0201", true, true},
                                           CoverInstance{"p0282", true, true}, CoverInstance{"p0548", true, true},
                                           CoverInstance{"mod010", true, true}, CoverInstance{"l152lav", true, true, -16},
                                           CoverInstance{"cap6000", true, false}, CoverInstance{"misc03", false, true},
                                           CoverInstance{"misc07", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every MIPLIB instance: the root bound with the cover families alone
// (knapsack, GUB and enumerated covers) never passes the published optimum.
class CoverMiplibAll : public CoverCuts, public ::testing::WithParamInterface<optimal_row> {};

TEST_P(CoverMiplibAll, RootBoundStaysValid) {
  const optimal_row &row = GetParam();
  const std::string f = vanto_data_dir() + "/" + row.file;
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  lp = VNTcreateprob(env, &st, "m");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetdefaults(env), 0);
  for (int p : k_families) {
    ASSERT_EQ(VNTsetintparam(env, p, p == VNT_PARAM_COVERS || p == VNT_PARAM_GUBCOVERS ? 2 : -1), 0);
  }
  // Every cover family: enumerated covers of rows up to 10 items too.
  ASSERT_EQ(VNTsetintparam(env, PRM_SHORT_KNAPSACK, 10), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 60), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double b = 0;
  if (VNTgetbestobjval(env, lp, &b) != 0) GTEST_SKIP() << "no bound within the limit";
  const double opt = row.optimum(), sense = row.sense == "max" ? -1.0 : 1.0;
  EXPECT_LE(sense * (b - opt), 1e-6 * std::fmax(1.0, std::fabs(opt)));
}

std::vector<optimal_row> miplib_known() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.known()) out.push_back(r);
  return out;
}

INSTANTIATE_TEST_SUITE_P(All, CoverMiplibAll, ::testing::ValuesIn(miplib_known()), [](const auto &info) {
  std::string n = info.param.name;
  for (char &ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CoverMiplibAll);

}  // namespace
