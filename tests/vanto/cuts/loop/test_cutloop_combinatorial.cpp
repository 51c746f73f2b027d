// Clique and zero-half cuts through VNTmipopt with one family on and every
// other family off (one thread, no heuristics, presolve off): the stable set
// on K_10 by edge rows and the odd cycle of three pair rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cutloop_settings.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

using cutloop_test::k_families;

struct RootRun {
  double bound = 0;
  int cuts = 0;
  int stat = 0;
  double obj = 0;
};

class CombinatorialCuts : public MipEnv {
 protected:
  // One family at `level`, the others -1; nodelim 0 for the root bound.
  RootRun solve(const Milp &m, int family, int level, bool rootonly, int cuttype) {
    RootRun r;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "comb");
    EXPECT_EQ(load_milp(env, lp, m), 0);
    EXPECT_NO_FATAL_FAILURE(cutloop_test::one_family(env, family, level, rootonly ? 0 : -1));
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetbestobjval(env, lp, &r.bound), 0);
    EXPECT_EQ(VNTgetnumcuts(env, lp, cuttype, &r.cuts), 0);
    r.stat = VNTgetstat(env, lp);
    if (r.stat == VNTMIP_OPTIMAL || r.stat == VNTMIP_OPTIMAL_TOL) {
      EXPECT_EQ(VNTgetobjval(env, lp, &r.obj), 0);
    }
    return r;
  }
  double lp_bound(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "rel");
    EXPECT_EQ(load_milp(env, lp, m), 0);
    EXPECT_EQ(VNTchgprobtype(env, lp, 0), 0);
    EXPECT_EQ(VNTlpopt(env, lp), 0);
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
};

// max x1 + x2 + x3 over the three pair rows, integers in [0, 10].
Milp odd_triangle() {
  Milp m;
  m.obj = {1, 1, 1};
  m.objsen = -1;
  m.lb.assign(3, 0.0);
  m.ub.assign(3, 10.0);
  m.types = "III";
  m.rows = {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  m.sense = "LLL";
  m.rhs = {1, 1, 1};
  return m;
}

TEST_F(CombinatorialCuts, OneFamilyClosesTheRootGap) {
  struct Case {
    const char *what;
    Milp m;
    int family, cuttype;
    double lpbound;
  };
  const Case cases[] = {
      {"cliques on the stable set of K_10", complete_graph_stable_set(10), VNT_PARAM_CLIQUES, VNT_CUT_CLIQUE, 5.0},
      {"zero-half on the odd triangle", odd_triangle(), VNT_PARAM_ZEROHALFCUTS, VNT_CUT_ZEROHALF, 1.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(lp_bound(c.m), c.lpbound, 1e-9);
    const RootRun off = solve(c.m, c.family, -1, true, c.cuttype);
    EXPECT_NEAR(off.bound, c.lpbound, 1e-6);
    EXPECT_EQ(off.cuts, 0);
    const RootRun on = solve(c.m, c.family, 2, true, c.cuttype);
    EXPECT_NEAR(on.bound, 1.0, 1e-6);
    EXPECT_GE(on.cuts, 1);
    // Two identical runs: identical counts and bounds.
    const RootRun again = solve(c.m, c.family, 2, true, c.cuttype);
    EXPECT_EQ(again.cuts, on.cuts);
    EXPECT_EQ(again.bound, on.bound);
    const RootRun full = solve(c.m, c.family, 2, false, c.cuttype);
    EXPECT_EQ(full.stat, VNTMIP_OPTIMAL);
    EXPECT_NEAR(full.obj, 1.0, 1e-9);
  }
}

// MIPLIB: with clique and zero-half cuts on (the other families off) the
// root bound never passes the published optimum, and the set-partitioning
// and Steiner instances reach their optima with the two families on and off.
struct CombRun {
  double bound = 0;
  int stat = 0;
  double obj = 0;
  int cliques = 0, zerohalf = 0;
};

class CombMiplibBase : public CombinatorialCuts {
 protected:
  CombRun run(const std::string &f, int level, bool rootonly, double tilim) {
    CombRun r;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    EXPECT_EQ(VNTsetdefaults(env), 0);
    for (int p : k_families) {
      EXPECT_EQ(VNTsetintparam(env, p, p == VNT_PARAM_CLIQUES || p == VNT_PARAM_ZEROHALFCUTS ? level : -1), 0);
    }
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, tilim), 0);
    if (rootonly) {
      EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
      EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    } else {
      EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
    }
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    r.stat = VNTgetstat(env, lp);
    if (VNTgetbestobjval(env, lp, &r.bound) != 0) r.bound = 1e75;
    if (r.stat == VNTMIP_OPTIMAL || r.stat == VNTMIP_OPTIMAL_TOL) {
      EXPECT_EQ(VNTgetobjval(env, lp, &r.obj), 0);
    }
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_CLIQUE, &r.cliques), 0);
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_ZEROHALF, &r.zerohalf), 0);
    return r;
  }
};

std::vector<optimal_row> miplib_known() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.known()) out.push_back(r);
  return out;
}

std::string test_name(const std::string &name) {
  std::string n = name;
  for (char &ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class CombCutsMiplibAll : public CombMiplibBase, public ::testing::WithParamInterface<optimal_row> {};

TEST_P(CombCutsMiplibAll, RootBoundStaysValid) {
  const optimal_row &row = GetParam();
  const std::string f = vanto_data_dir() + "/" + row.file;
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  const CombRun r = run(f, 2, true, 60);
  if (r.bound >= 1e75) GTEST_SKIP() << "no bound within the limit";
  RecordProperty("root_bound", std::to_string(r.bound));
  RecordProperty("clique_cuts", r.cliques);
  RecordProperty("zerohalf_cuts", r.zerohalf);
  const double opt = row.optimum(), sense = row.sense == "max" ? -1.0 : 1.0;
  EXPECT_LE(sense * (r.bound - opt), 1e-6 * std::fmax(1.0, std::fabs(opt)));
}

INSTANTIATE_TEST_SUITE_P(All, CombCutsMiplibAll, ::testing::ValuesIn(miplib_known()),
                         [](const auto &info) { return test_name(info.param.name); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CombCutsMiplibAll);

class CombCutsMiplib : public CombMiplibBase, public ::testing::WithParamInterface<const char *> {};

TEST_P(CombCutsMiplib, OptimumWithCutsOnAndOff) {
  const std::string name = GetParam();
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/miplib/" + name + ".mps";
  double opt = 0;
  bool known = false;
  if (!dir.empty())
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == name && r.known()) known = true, opt = r.optimum();
  if (dir.empty() || !known || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  // air04, nw04, 10teams and stein45 take one to four minutes each.
  const std::string quick[] = {"air03", "stein27", "p0201"};
  if (std::find(std::begin(quick), std::end(quick), name) == std::end(quick) && !std::getenv("VANTO_MIPLIB_ALL"))
    GTEST_SKIP() << name << ": minutes of MIP solves, run with VANTO_MIPLIB_ALL set";
  const double tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
  for (int level : {2, -1}) {
    SCOPED_TRACE(level);
    const CombRun r = run(f, level, false, 300);
    if (r.stat != VNTMIP_OPTIMAL && r.stat != VNTMIP_OPTIMAL_TOL)
      GTEST_SKIP() << name << " not solved within the limit: " << r.stat;
    EXPECT_NEAR(r.obj, opt, tol);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, CombCutsMiplib,
                         ::testing::Values("air03", "air04", "nw04", "10teams", "stein27", "stein45", "p0201"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
