// The concurrent optimizer on the netlib instances of the shared data sets:
// with 1 to min(4, processors) threads in the deterministic mode, and with
// the most threads in the opportunistic mode, every feasible instance
// reaches the optimum on record within 1e-6 relative, the winner is named
// on the results channel, VNTgetbase returns the basis and a dual simplex
// restart from it takes no iteration; every infeasible instance is
// reported infeasible; deterministic runs of a few instances repeat the
// winner, the iterations and the ticks; the dual clone that wins on nesm
// takes the dual simplex's own iterations. Instances that take more than a few seconds are
// left out unless VANTO_NETLIB_ALL is set; VANTO_NETLIB_ONLY names one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/env.h"
#include "conc_testutil.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"

namespace {

using conc_test::conc_env;
using conc_test::max_threads;
using conc_test::winner_of;

std::vector<optimal_row> netlib_rows() {
  static const std::set<std::string> slow = {"dfl001", "pilot87", "stocfor3", "qap12", "qap15", "d2q06c", "fit2p",
                                             "greenbea", "greenbeb", "pilot"};
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  const bool all = std::getenv("VANTO_NETLIB_ALL") != nullptr;
  const char *only = std::getenv("VANTO_NETLIB_ONLY");
  for (const optimal_row &r : read_optimal_tsv(dir)) {
    if (r.set != "netlib" && r.set != "netlib-infeas") continue;
    if (only && r.name != only) continue;
    if (!only && !all && slow.count(r.name)) continue;
    out.push_back(r);
  }
  return out;
}

class ConcNetlib : public ::testing::TestWithParam<optimal_row> {};

TEST_P(ConcNetlib, MethodSixOnEveryThreadCount) {
  const optimal_row &c = GetParam();
  const std::string path = (std::filesystem::path(vanto_data_dir()) / c.file).string();
  struct run_kind {
    int threads, mode;
  };
  std::vector<run_kind> runs;
  for (int t = 1; t <= max_threads(); ++t) runs.push_back({t, 1});
  if (max_threads() >= 2) runs.push_back({max_threads(), -1});
  for (const run_kind &k : runs) {
    SCOPED_TRACE("threads " + std::to_string(k.threads) + (k.mode == 1 ? " deterministic" : " opportunistic"));
    conc_env e;
    int st = 0;
    VNTLPptr lp = VNTcreateprob(e.env, &st, c.name.c_str());
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(e.env, lp, path.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, k.threads), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_PARALLELMODE, k.mode), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, 6), 0);
    e.clear();
    ASSERT_EQ(VNTlpopt(e.env, lp), 0);
    EXPECT_EQ(e.errors, "");
    const int stat = VNTgetstat(e.env, lp);
    if (c.infeasible()) {
      // Presolve may only prove "infeasible or unbounded".
      EXPECT_TRUE(stat == VNT_STAT_INFEASIBLE || stat == VNT_STAT_INForUNBD) << "status " << stat;
    } else {
      EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
      double obj = 0;
      EXPECT_EQ(VNTgetobjval(e.env, lp, &obj), 0);
      EXPECT_NEAR(obj, c.optimum(), 1e-6 * std::max(1.0, std::fabs(c.optimum())));
      if (k.threads >= 2) {
        const std::string w = winner_of(e.results);
        EXPECT_TRUE(w == "Dual simplex" || w == "Primal simplex" || w == "Barrier") << "winner line: '" << w << "'";
      }
      std::vector<int> cstat(size_t(VNTgetnumcols(e.env, lp))), rstat(size_t(VNTgetnumrows(e.env, lp)));
      EXPECT_EQ(VNTgetbase(e.env, lp, cstat.data(), rstat.data()), 0);
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_ADVIND, 1), 0);
      ASSERT_EQ(VNTdualopt(e.env, lp), 0);
      EXPECT_EQ(VNTgetstat(e.env, lp), VNT_STAT_OPTIMAL);
      // On etamacro the dual simplex's own optimal basis (presolve on) takes
      // about 20 iterations on a restart too, with one thread or many
      // (measured): its restart is not a test of the concurrent frame.
      if (c.name != "etamacro") {
        EXPECT_EQ(VNTgetitcnt(e.env, lp), 0) << "warm restart from the concurrent basis";
      }
    }
    VNTfreeprob(e.env, &lp);
  }
}

// Deterministic runs of a few instances repeat winner, iterations and
// ticks.
std::vector<optimal_row> repeat_rows() {
  static const std::set<std::string> picked = {"afiro", "adlittle", "25fv47", "scfxm2", "ship04l", "pilot4"};
  std::vector<optimal_row> out;
  for (const optimal_row &r : netlib_rows())
    if (picked.count(r.name)) out.push_back(r);
  return out;
}

class ConcNetlibRepeat : public ::testing::TestWithParam<optimal_row> {};

TEST_P(ConcNetlibRepeat, DeterministicRunsRepeat) {
  const optimal_row &c = GetParam();
  if (max_threads() < 2) GTEST_SKIP() << "one processor: no concurrent run";
  const std::string path = (std::filesystem::path(vanto_data_dir()) / c.file).string();
  for (int t = 2; t <= max_threads(); ++t) {
    SCOPED_TRACE("threads " + std::to_string(t));
    std::string winner[2];
    int itcnt[2] = {0, 0};
    uint64_t ticks[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      conc_env e;
      int st = 0;
      VNTLPptr lp = VNTcreateprob(e.env, &st, c.name.c_str());
      ASSERT_EQ(st, 0);
      ASSERT_EQ(VNTreadcopyprob(e.env, lp, path.c_str(), nullptr), 0);
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, t), 0);
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, 6), 0);
      const uint64_t before = env_clock(e.env)->count;
      ASSERT_EQ(VNTlpopt(e.env, lp), 0);
      ticks[k] = env_clock(e.env)->count - before;
      winner[k] = winner_of(e.results);
      itcnt[k] = VNTgetitcnt(e.env, lp);
      VNTfreeprob(e.env, &lp);
    }
    EXPECT_FALSE(winner[0].empty());
    EXPECT_EQ(winner[0], winner[1]);
    EXPECT_EQ(itcnt[0], itcnt[1]);
    EXPECT_EQ(ticks[0], ticks[1]);
  }
}

// The dual clone runs the dual simplex as it runs alone: a primal clean-up
// after its phase 2 continues from the dual's basis. The zero-objective
// start that the race forces on a clone solving from scratch once
// restarted that clean-up from a presolved slack-like start (nesm: 3222
// iterations against the dual simplex's 1341). The clone wins, and its
// iterations are those of the dual simplex alone on one thread.
TEST(ConcNetlibDualClone, FinishesLikeTheDualSimplexAlone) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const char *name = "nesm";
  double z = NAN;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "netlib" && r.name == name) z = r.optimum();
  ASSERT_FALSE(std::isnan(z));
  const std::string path = (std::filesystem::path(dir) / "netlib" / (std::string(name) + ".mps")).string();
  int alone = -1;
  for (int t = 1; t <= max_threads(); ++t) {
    SCOPED_TRACE("threads " + std::to_string(t));
    conc_env e;
    int st = 0;
    VNTLPptr lp = VNTcreateprob(e.env, &st, name);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(e.env, lp, path.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, t), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_PARALLELMODE, 1), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, t == 1 ? 2 : 6), 0);
    ASSERT_EQ(VNTlpopt(e.env, lp), 0) << e.errors;
    ASSERT_EQ(VNTgetstat(e.env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(e.env, lp, &obj), 0);
    EXPECT_NEAR(obj, z, 1e-9 * std::fabs(z));
    if (t == 1) {
      alone = VNTgetitcnt(e.env, lp);
    } else {
      EXPECT_EQ(winner_of(e.results), "Dual simplex");
      EXPECT_EQ(VNTgetitcnt(e.env, lp), alone);
    }
    VNTfreeprob(e.env, &lp);
  }
}

INSTANTIATE_TEST_SUITE_P(Instances, ConcNetlib, ::testing::ValuesIn(netlib_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &info) {
                           std::string n = (info.param.set == "netlib" ? "" : "infeas_") + info.param.name;
                           std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ConcNetlib);
INSTANTIATE_TEST_SUITE_P(Instances, ConcNetlibRepeat, ::testing::ValuesIn(repeat_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ConcNetlibRepeat);

TEST(ConcNetlibData, Present) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR): netlib suite skipped";
  EXPECT_FALSE(netlib_rows().empty());
}

}  // namespace
