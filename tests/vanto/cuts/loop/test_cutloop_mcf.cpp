// Multi-commodity-flow cuts through VNTmipopt: the generated network-design
// models (directed and undirected) get MCF cuts with MCFCUTS 2 and every
// other family off, a root bound above the one with MCF off, and the same
// optimum; on the MIPLIB set the root bound with MCF cuts never passes the
// published optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "cuts/cut_mcf.h"
#include "cutloop_settings.h"
#include "mcf_design_gen.h"
#include "mip/mip_testutil.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {


class McfCuts : public MipEnv {
 protected:
  // MCF cuts at mcf, every other family off; one thread, no heuristics,
  // presolve off; node limit 0 for the root bound.
  void solve(const ndesign_model &m, int mcf, bool rootonly, double *bound, double *obj = nullptr) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "nd");
    ASSERT_EQ(ndesign_load(env, lp, m), 0);
    ASSERT_NO_FATAL_FAILURE(cutloop_test::one_family(env, VNT_PARAM_MCFCUTS, mcf, rootonly ? 0 : -1));
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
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

TEST_F(McfCuts, GeneratedDesignModelsGainRootBoundAndKeepTheirOptimum) {
  for (bool undirected : {false, true}) {
    SCOPED_TRACE(undirected ? "undirected" : "directed");
    ndesign_options o;
    o.undirected = undirected;
    const ndesign_model m = ndesign_generate(o);
    double off = 0, on = 0, zoff = 0, zon = 0, b = 0;
    ASSERT_NO_FATAL_FAILURE(solve(m, -1, true, &off));
    EXPECT_EQ(cuts(VNT_CUT_MCF), 0);
    ASSERT_NO_FATAL_FAILURE(solve(m, 2, true, &on));
    const int n = cuts(VNT_CUT_MCF);
    EXPECT_GT(n, 0);
    // The same cuts and bound on a second run.
    double again = 0;
    ASSERT_NO_FATAL_FAILURE(solve(m, 2, true, &again));
    EXPECT_EQ(again, on);
    EXPECT_EQ(cuts(VNT_CUT_MCF), n);
    EXPECT_GT(on, off + 1e-6 * (1 + std::fabs(off)));
    ASSERT_NO_FATAL_FAILURE(solve(m, -1, false, &b, &zoff));
    ASSERT_NO_FATAL_FAILURE(solve(m, 2, false, &b, &zon));
    EXPECT_NEAR(zon, zoff, 1e-6 * (1 + std::fabs(zoff)));
    EXPECT_LE(on, zoff + 1e-6 * (1 + std::fabs(zoff)));
  }
}

TEST_F(McfCuts, DetectionLevelsAndSizeLimits) {
  // Levels 0 and 1 find the generated network as level 2 does (its arcs
  // fit exactly); the separator runs at each level.
  const ndesign_model m = ndesign_generate({});
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    double b = 0;
    ASSERT_NO_FATAL_FAILURE(solve(m, level, true, &b));
    EXPECT_GT(cuts(VNT_CUT_MCF), 0);
  }
  // More than 1000 columns per row: the separator skips the model.
  ndesign_model wide = m;
  const int extra = 1000 * (m.nrows() + 1);
  for (int j = 0; j < extra; ++j) {
    wide.obj.push_back(1.0);
    wide.lb.push_back(0.0);
    wide.ub.push_back(1.0);
    wide.ctype.push_back('C');
  }
  wide.ncols += extra;
  double b = 0;
  ASSERT_NO_FATAL_FAILURE(solve(wide, 2, true, &b));
  EXPECT_EQ(cuts(VNT_CUT_MCF), 0);
}

// The MIPLIB set: with MCF cuts at 2 (the other families at their
// defaults) the root bound never passes the published optimum, and the
// instances found to hold a network are reported.
class McfMiplib : public McfCuts, public ::testing::WithParamInterface<optimal_row> {
 protected:
  // The file read into a new problem at the defaults with MCF cuts at 2.
  void load(const std::string &f, int threads) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MCFCUTS, 2), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
  }
};

TEST_P(McfMiplib, RootBoundStaysBelowTheOptimum) {
  const optimal_row &r = GetParam();
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/" + r.file;
  if (dir.empty() || !r.known() || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  ASSERT_NO_FATAL_FAILURE(load(f, 1));
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 60.0), 0);
  cut_mcf_clear_last_detection(env);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  mcfdetectstats ds{};
  const bool ran = cut_mcf_last_detection(env, &ds, nullptr);
  double b = 0;
  if (VNTgetbestobjval(env, lp, &b) != 0) GTEST_SKIP() << "no bound within the limit";
  const double opt = r.optimum();
  const double tol = 1e-6 * (1 + std::fabs(opt));
  if (r.sense == "max")
    EXPECT_GE(b, opt - tol);
  else
    EXPECT_LE(b, opt + tol);
  std::printf("%s: detection %s, networks %d (largest: %d nodes, %d arcs, %d commodities, type %d), MCF cuts %d\n",
              r.name.c_str(), ran ? "ran" : "not run", ds.nnetworks, ds.nodes, ds.arcs, ds.commodities, ds.modeltype,
              cuts(VNT_CUT_MCF));
}

// Instances found to hold networks that solve in seconds keep their
// published optimum with MCF cuts at 2, on one thread and on four workers
// (which separate at their nodes on the networks the root found).
TEST_P(McfMiplib, DetectedInstancesKeepTheirOptimum) {
  const optimal_row &r = GetParam();
  static const char *const quick[] = {"bell5", "egout", "gen", "misc06", "fixnet6", "qnet1", "pp08a"};
  if (std::find_if(std::begin(quick), std::end(quick), [&](const char *q) { return r.name == q; }) == std::end(quick))
    GTEST_SKIP() << r.name << " is not in the quick list";
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/" + r.file;
  if (dir.empty() || !r.known() || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  for (int threads : std::vector<int>{1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    ASSERT_NO_FATAL_FAILURE(load(f, threads));
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 120.0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, r.optimum(), 1e-6 * (1 + std::fabs(r.optimum())));
  }
}

// The inconsistency limits of the levels: bell3a's network passes those of
// levels 1 and 2, pp08aCUTS's only those of level 2. (qnet1's network lies
// at the level-2 limit itself: its row scores break ties by the root duals,
// so which optimal dual vertex the root LP ends at decides it.)
TEST_P(McfMiplib, DetectionLimitsFollowTheLevel) {
  const optimal_row &r = GetParam();
  std::vector<int> expect;
  if (r.name == "bell3a") expect = {0, 1, 1};
  if (r.name == "pp08aCUTS") expect = {0, 0, 1};
  if (expect.empty()) GTEST_SKIP() << r.name << " has no level table";
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/" + r.file;
  if (dir.empty() || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  for (int level = 0; level <= 2; ++level) {
    SCOPED_TRACE(level);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MCFCUTS, level), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    // The aggregator substitutes continuous flow columns out of the
    // presolved problem, and with them the network the limits are about.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, 0), 0);
    cut_mcf_clear_last_detection(env);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    mcfdetectstats ds{};
    ASSERT_TRUE(cut_mcf_last_detection(env, &ds, nullptr));
    EXPECT_EQ(ds.nnetworks, expect[size_t(level)]);
  }
}

std::vector<optimal_row> miplib_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (!dir.empty())
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib") out.push_back(r);
  if (out.empty()) out.push_back(optimal_row{"miplib", "none", "miplib/none.mps", "min", ""});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Set, McfMiplib, ::testing::ValuesIn(miplib_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &i) {
                           std::string s = i.param.name;
                           for (char &ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

}  // namespace
