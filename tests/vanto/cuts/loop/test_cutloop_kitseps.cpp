// The kit's separators through VNTmipopt, one family on and the others off
// (one thread, no heuristics, presolve off): fractional cuts on a small
// integer triangle, MIR and flow covers on a single-node fixed-charge model,
// flow paths on a lot-sizing chain, the four families on generated lot-sizing
// and module models; root bounds at node limit 0 and optima of the full
// solve.
#include <gtest/gtest.h>

#include <cctype>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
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

// No parameter of this number: every cut family off, so the root bound of a
// run with node limit 0 is the LP bound.
constexpr int kNoFamily = 0;

class KitSeparators : public MipEnv {
 protected:
  // One family at 2, every other at -1; nodelim 0 for the root bound.
  // addon, when set, adds to the loaded model (starts, indicators).
  void solve(const Milp &m, int family, bool rootonly, double *bound, double *obj = nullptr,
             const std::function<void()> &addon = {}) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "kit");
    ASSERT_EQ(load_milp(env, lp, m), 0);
    if (addon) {
      ASSERT_NO_FATAL_FAILURE(addon());
    }
    ASSERT_NO_FATAL_FAILURE(cutloop_test::one_family(env, family, 2, rootonly ? 0 : -1));
    // The separator's own work on the root LP: root probing would close the
    // small models' gaps first.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, -1), 0);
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

// max x2 s.t. 3x1 + 2x2 <= 6, -3x1 + 2x2 <= 0, x integer >= 0: LP bound
// 1.5 at (1, 1.5), optimum 1.
Milp triangle() {
  Milp m;
  m.obj = {0, 1};
  m.objsen = -1;
  m.lb = {0, 0};
  m.ub = {1e20, 1e20};
  m.types = "II";
  m.rows = {{3, 2}, {-3, 2}};
  m.sense = "LL";
  m.rhs = {6, 0};
  return m;
}

TEST_F(KitSeparators, FractionalCutsOnTheTriangle) {
  const Milp m = triangle();
  double lpb = 0, b = 0, z = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, kNoFamily, true, &lpb));  // the LP bound
  EXPECT_NEAR(lpb, 1.5, 1e-9);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_FRACCUTS, true, &b));
  EXPECT_LT(b, 1.5 - 1e-6);
  EXPECT_GE(b, 1.0 - 1e-9);
  EXPECT_GT(cuts(VNT_CUT_FRAC), 0);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_FRACCUTS, false, &b, &z));
  EXPECT_NEAR(z, 1.0, 1e-9);
}

TEST_F(KitSeparators, RoundingPenaltyReachingTheGapTightensInsteadOfACut) {
  // The triangle with the start x = (0, 0) (objective 0): at the root LP
  // point (1, 1.5) rounding x2 up has no dual pivot (penalty 1e75), rounding
  // it down costs 0.5 < gap 1.5. The penalty lowers ub(x2) to 1 in the
  // search's bounds instead of a Gomory cut from x2's row, the only
  // fractional row; the root bound falls to 1 with no fractional cut.
  auto start = [&] {
    const int beg = 0, ind[] = {0, 1}, effort = 1;
    const double val[] = {0, 0};
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 2, &beg, ind, val, &effort, nullptr), 0);
  };
  double b = 0, z = 0;
  ASSERT_NO_FATAL_FAILURE(solve(triangle(), VNT_PARAM_FRACCUTS, true, &b, nullptr, start));
  EXPECT_NEAR(b, 1.0, 1e-9);
  EXPECT_EQ(cuts(VNT_CUT_FRAC), 0);
  ASSERT_NO_FATAL_FAILURE(solve(triangle(), VNT_PARAM_FRACCUTS, false, &b, &z, start));
  EXPECT_NEAR(z, 1.0, 1e-9);
  EXPECT_EQ(cuts(VNT_CUT_FRAC), 0);
  // From the start (1, 1) the gap is 0.5 and both penalties reach it: the
  // bounds of x2 cross, the root closes and the start is optimal.
  auto optimal_start = [&] {
    const int beg = 0, ind[] = {0, 1}, effort = 1;
    const double val[] = {1, 1};
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 2, &beg, ind, val, &effort, nullptr), 0);
  };
  ASSERT_NO_FATAL_FAILURE(solve(triangle(), VNT_PARAM_FRACCUTS, false, &b, &z, optimal_start));
  EXPECT_NEAR(z, 1.0, 1e-9);
  EXPECT_NEAR(b, 1.0, 1e-9);
  EXPECT_EQ(cuts(VNT_CUT_FRAC), 0);
  EXPECT_EQ(VNTgetnodecnt(env, lp), 0);
}

TEST_F(KitSeparators, ExtendedGomoryCutFromAnIndicator) {
  // max x + 10 z + w s.t. x + y <= 5, 2 w <= 1, z = 1 -> x <= 2, x, y >= 0
  // (x without a finite bound), z binary, w integer (fractional at the LP
  // point, so that the root separates; its Gomory cut is w <= 0). The LP
  // point z = 1, x = 5 violates the indicator with x basic; the extended
  // cut 3 z + x <= 5 from x's tableau row takes the root bound from 15.5 to
  // the optimum 12 (the Gomory cut alone reaches 15).
  Milp m;
  m.obj = {1, 0, 10, 1};
  m.objsen = -1;
  m.lb = {0, 0, 0, 0};
  m.ub = {1e20, 1e20, 1, 10};
  m.types = "CCBI";
  m.rows = {{1, 1, 0, 0}, {0, 0, 0, 2}};
  m.sense = "LL";
  m.rhs = {5, 1};
  auto indicator = [&] {
    const int lind = 0;
    const double lval = 1;
    ASSERT_EQ(VNTaddindconstr(env, lp, 2, 0, 1, 2.0, 'L', &lind, &lval, nullptr), 0);
  };
  double lpb = 0, b = 0, z = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, kNoFamily, true, &lpb, nullptr, indicator));
  EXPECT_NEAR(lpb, 15.5, 1e-9);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_FRACCUTS, true, &b, nullptr, indicator));
  EXPECT_NEAR(b, 12.0, 1e-6);
  EXPECT_GT(cuts(VNT_CUT_FRAC), 0);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_FRACCUTS, false, &b, &z, indicator));
  EXPECT_NEAR(z, 12.0, 1e-9);
}

TEST_F(KitSeparators, FixedChargeNodeWithFlowCoversAndWithMir) {
  // sum x_i >= 6, x_i <= u_i y_i (u = 4, 3, 5), min 4 y1 + 6 y2 + 5 y3: LP
  // bound 6, optimum 9.
  Milp m;
  m.obj = {0, 0, 0, 4, 6, 5};
  m.lb = {0, 0, 0, 0, 0, 0};
  m.ub = {4, 3, 5, 1, 1, 1};
  m.types = "CCCBBB";
  m.rows = {{1, 1, 1, 0, 0, 0}, {1, 0, 0, -4, 0, 0}, {0, 1, 0, 0, -3, 0}, {0, 0, 1, 0, 0, -5}};
  m.sense = "GLLL";
  m.rhs = {6, 0, 0, 0};
  double lpb = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, kNoFamily, true, &lpb));
  EXPECT_NEAR(lpb, 6.0, 1e-9);
  struct Case {
    int family, type;
  };
  for (const Case &c : {Case{VNT_PARAM_FLOWCOVERS, VNT_CUT_FLOWCOVER}, Case{VNT_PARAM_MIRCUTS, VNT_CUT_MIR}}) {
    double b = 0, z = 0;
    ASSERT_NO_FATAL_FAILURE(solve(m, c.family, true, &b));
    EXPECT_GT(b, lpb + 1e-6) << c.family;
    EXPECT_LE(b, 9.0 + 1e-9) << c.family;
    EXPECT_GT(cuts(c.type), 0) << c.family;
    ASSERT_NO_FATAL_FAILURE(solve(m, c.family, false, &b, &z));
    EXPECT_NEAR(z, 9.0, 1e-9) << c.family;
  }
}

TEST_F(KitSeparators, FlowPathsOnALotSizingChain) {
  // Two periods: x1 - s = 0.1, x2 + s = 4.9, x_t <= 10 y_t, min 10 y1 +
  // 100 y2 + 0.01 s. The LP makes everything in period 1 at y1 = 0.5; each
  // node alone is nearly satisfied, the path over both gives x1 <= 5 y1.
  // Columns x1, x2, s, y1, y2.
  Milp m;
  m.obj = {0, 0, 0.01, 10, 100};
  m.lb.assign(5, 0.0);
  m.ub = {10, 10, 10, 1, 1};
  m.types = "CCCBB";
  m.rows = {{1, 0, -1, 0, 0}, {0, 1, 1, 0, 0}, {1, 0, 0, -10, 0}, {0, 1, 0, 0, -10}};
  m.sense = "EELL";
  m.rhs = {0.1, 4.9, 0, 0};
  double lpb = 0, b = 0, z = 0;
  ASSERT_NO_FATAL_FAILURE(solve(m, kNoFamily, true, &lpb));
  EXPECT_NEAR(lpb, 5.049, 1e-9);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_FLOWPATHS, true, &b));
  EXPECT_GT(cuts(VNT_CUT_FLOWPATH), 0);
  EXPECT_GT(b, lpb + 1e-6);
  EXPECT_LE(b, 10.049 + 1e-9);
  ASSERT_NO_FATAL_FAILURE(solve(m, VNT_PARAM_FLOWPATHS, false, &b, &z));
  EXPECT_NEAR(z, 10.049, 1e-9);
}


// Small mixed models: lot sizing over T periods (x_t + s_{t-1} - s_t = d_t,
// x_t <= u_t y_t, y binary) and a single node fed by modules (sum x_i >= d,
// x_i <= u_i z_i, z_i integer in [0, 2]). The optimum on record comes from
// enumerating the integer columns and solving the LP in the continuous ones.
Milp lot_sizing(std::mt19937 &g) {
  std::uniform_int_distribution<int> T(3, 5), dem(0, 40), cap(5, 15), setup(5, 40);
  const int t = T(g);
  // Columns: x_0..x_{t-1}, s_0..s_{t-2}, y_0..y_{t-1}.
  const int n = 3 * t - 1;
  Milp m;
  m.obj.assign(size_t(n), 0.0);
  m.lb.assign(size_t(n), 0.0);
  m.ub.assign(size_t(n), 0.0);
  m.types.assign(size_t(n), 'C');
  for (int k = 0; k < t; ++k) {
    const int x = k, y = 2 * t - 1 + k;
    m.obj[size_t(x)] = 1 + 0.1 * k;
    m.obj[size_t(y)] = setup(g);
    m.ub[size_t(x)] = cap(g);
    m.ub[size_t(y)] = 1;
    m.types[size_t(y)] = 'B';
    if (k + 1 < t) {
      m.obj[size_t(t + k)] = 0.5;
      m.ub[size_t(t + k)] = 100;
    }
    std::vector<double> bal(size_t(n), 0.0), vub(size_t(n), 0.0);
    bal[size_t(x)] = 1;
    if (k > 0) bal[size_t(t + k - 1)] = 1;
    if (k + 1 < t) bal[size_t(t + k)] = -1;
    m.rows.push_back(bal);
    m.sense += 'E';
    m.rhs.push_back(0.25 * dem(g));
    vub[size_t(x)] = 1;
    vub[size_t(y)] = -m.ub[size_t(x)];
    m.rows.push_back(vub);
    m.sense += 'L';
    m.rhs.push_back(0);
  }
  return m;
}

Milp modules(std::mt19937 &g) {
  std::uniform_int_distribution<int> K(2, 4), cap(3, 9), cost(4, 20), dem(5, 60);
  const int k = K(g);
  Milp m;
  std::vector<double> node(size_t(2 * k), 0.0);
  for (int i = 0; i < k; ++i) {
    m.obj.push_back(0.1 * (i + 1));
    m.lb.push_back(0);
    m.ub.push_back(1e20);
    m.types += 'C';
    node[size_t(i)] = 1;
  }
  std::vector<double> u;
  for (int i = 0; i < k; ++i) {
    m.obj.push_back(cost(g));
    m.lb.push_back(0);
    m.ub.push_back(2);
    m.types += 'I';
    u.push_back(cap(g));
  }
  m.rows.push_back(node);
  m.sense += 'G';
  m.rhs.push_back(0.5 * dem(g));
  for (int i = 0; i < k; ++i) {
    std::vector<double> r(size_t(2 * k), 0.0);
    r[size_t(i)] = 1;
    r[size_t(k + i)] = -u[size_t(i)];
    m.rows.push_back(r);
    m.sense += 'L';
    m.rhs.push_back(0);
  }
  return m;
}

// The optimum of m by enumeration of its integer columns (finite bounds),
// each assignment an LP over the continuous ones; 1e75 when infeasible.
double enumerate_mixed(VNTENVptr env, const Milp &m) {
  std::vector<size_t> ints;
  for (size_t j = 0; j < m.types.size(); ++j)
    if (m.types[j] != 'C') ints.push_back(j);
  Milp f = m;
  f.types.assign(m.types.size(), 'C');
  double best = 1e75;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "fixed");
  std::function<void(size_t)> rec = [&](size_t k) {
    if (k == ints.size()) {
      EXPECT_EQ(load_milp(env, lp, f), 0);
      EXPECT_EQ(VNTchgprobtype(env, lp, 0), 0);
      EXPECT_EQ(VNTlpopt(env, lp), 0);
      if (VNTgetstat(env, lp) == VNT_STAT_OPTIMAL) {
        double z = 0;
        EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
        best = std::fmin(best, z);
      }
      return;
    }
    const size_t j = ints[k];
    for (double v = m.lb[j]; v <= m.ub[j]; v += 1) {
      f.lb[j] = f.ub[j] = v;
      rec(k + 1);
    }
  };
  rec(0);
  VNTfreeprob(env, &lp);
  return best;
}

// The kit's four families at 2 (and at -1) on the mixed models: the root
// bound never passes the optimum and the full solve reaches it.
TEST_F(KitSeparators, MixedModelsKeepTheirOptima) {
  std::mt19937 g(17);
  const std::function<Milp(std::mt19937 &)> gens[] = {lot_sizing, modules};
  const int mine[] = {VNT_PARAM_FRACCUTS, VNT_PARAM_MIRCUTS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_FLOWPATHS};
  int64_t cutsseen = 0;
  for (int rep = 0; rep < 12; ++rep) {
    for (const auto &gen : gens) {
      const Milp m = gen(g);
      const double opt = enumerate_mixed(env, m);
      if (opt >= 1e75) continue;
      const double tol = 1e-6 * (1 + std::fabs(opt));
      for (int setting : {2, -1}) {
        for (bool rootonly : {true, false}) {
          SCOPED_TRACE("rep " + std::to_string(rep) + " setting " + std::to_string(setting) +
                       (rootonly ? " root" : " solve"));
          int st = 0;
          if (lp) VNTfreeprob(env, &lp);
          lp = VNTcreateprob(env, &st, "mixed");
          ASSERT_EQ(load_milp(env, lp, m), 0);
          ASSERT_NO_FATAL_FAILURE(cutloop_test::one_family(env, mine[0], setting, rootonly ? 0 : -1));
          for (int p : mine) {
            ASSERT_EQ(VNTsetintparam(env, p, setting), 0);
          }
          ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
          ASSERT_EQ(VNTmipopt(env, lp), 0);
          double b = 0;
          ASSERT_EQ(VNTgetbestobjval(env, lp, &b), 0);
          EXPECT_LE(b, opt + tol);
          if (setting == 2)
            for (int t : {VNT_CUT_FRAC, VNT_CUT_MIR, VNT_CUT_FLOWCOVER, VNT_CUT_FLOWPATH}) cutsseen += cuts(t);
          if (rootonly) continue;
          const int stat = VNTgetstat(env, lp);
          ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
          double z = 0;
          ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
          EXPECT_NEAR(z, opt, tol);
        }
      }
    }
  }
  EXPECT_GT(cutsseen, 0);
}

// Small MIPLIB instances (those solved in seconds) reach their published optima with the four
// families at 2 and at -1, and the root bound with them at 2 never passes
// the optimum.
class KitSeparatorsMiplib : public KitSeparators, public ::testing::WithParamInterface<const char *> {};

TEST_P(KitSeparatorsMiplib, OptimaWithTheFamiliesOnAndOff) {
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/miplib/" + GetParam() + ".mps";
  double opt = 0;
  bool known = false;
  if (!dir.empty())
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == GetParam() && r.known()) known = true, opt = r.optimum();
  if (dir.empty() || !known || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  const int mine[] = {VNT_PARAM_FRACCUTS, VNT_PARAM_MIRCUTS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_FLOWPATHS};
  for (int setting : {2, -1}) {
    for (bool rootonly : {true, false}) {
      if (setting == -1 && rootonly) continue;
      SCOPED_TRACE(std::string("setting ") + std::to_string(setting) + (rootonly ? " root" : " solve"));
      int st = 0;
      if (lp) VNTfreeprob(env, &lp);
      lp = VNTcreateprob(env, &st, "m");
      ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
      ASSERT_EQ(VNTsetdefaults(env), 0);
      for (int p : mine) {
        ASSERT_EQ(VNTsetintparam(env, p, setting), 0);
      }
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
      // Solved to the optimum, not to the default relative gap.
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
      if (rootonly) {
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
      }
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const double tol = 1e-6 * (1 + std::fabs(opt));
      double b = 0;
      ASSERT_EQ(VNTgetbestobjval(env, lp, &b), 0);
      EXPECT_LE(b, opt + tol);  // all minimisations
      if (!rootonly) {
        const int stat = VNTgetstat(env, lp);
        ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
        double z = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, opt, tol);
      }
    }
  }
}

// Every MIPLIB instance at the root (node limit 0) with MIRCUTS and
// FLOWCOVERS at 2, then FRACCUTS and FLOWPATHS at 2 (every other family
// off, one thread, no heuristics, presolve off): the bound never passes the
// published optimum, and the fixed-charge, lot-sizing and network design
// instances get MIR or flow cover cuts.
class KitRootMiplib : public KitSeparators, public ::testing::WithParamInterface<optimal_row> {};

TEST_P(KitRootMiplib, RootBoundStaysValidAndAggregationCuts) {
  const optimal_row &row = GetParam();
  const std::string f = vanto_data_dir() + "/" + row.file;
  if (!row.known() || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  const double opt = row.optimum(), sense = row.sense == "max" ? -1.0 : 1.0;
  const double tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
  const std::set<std::string> flowy = {"fixnet6", "pp08a", "pp08aCUTS", "bell3a", "bell5",  "gesa2",
                                       "gesa2_o", "vpm2",  "dcmulti",   "modglob", "qnet1"};
  struct Run {
    const char *what;
    std::vector<int> families;
  };
  const Run runs[] = {{"MIR and flow covers", {VNT_PARAM_MIRCUTS, VNT_PARAM_FLOWCOVERS}},
                      {"fractional and flow paths", {VNT_PARAM_FRACCUTS, VNT_PARAM_FLOWPATHS}}};
  for (const Run &r : runs) {
    SCOPED_TRACE(r.what);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    ASSERT_NO_FATAL_FAILURE(cutloop_test::one_family(env, r.families[0], 2, 0));
    for (int p : r.families) {
      ASSERT_EQ(VNTsetintparam(env, p, 2), 0);
    }
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 60), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double b = 0;
    ASSERT_EQ(VNTgetbestobjval(env, lp, &b), 0);
    EXPECT_LE(sense * (b - opt), tol) << row.name << " bound " << b;
    if (r.families[0] == VNT_PARAM_MIRCUTS && flowy.count(row.name)) {
      EXPECT_GT(cuts(VNT_CUT_MIR) + cuts(VNT_CUT_FLOWCOVER), 0) << row.name;
    }
  }
}

std::vector<optimal_row> miplib_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib") out.push_back(r);
  return out;
}

INSTANTIATE_TEST_SUITE_P(All, KitRootMiplib, ::testing::ValuesIn(miplib_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &i) {
                           std::string s = i.param.name;
                           for (char &c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KitRootMiplib);

INSTANTIATE_TEST_SUITE_P(Models, KitSeparatorsMiplib,
                         ::testing::Values("p0033", "p0201", "egout", "gr4x6", "bell5", "stein27", "mod010",
                                           "dcmulti", "misc03", "rgn", "gen", "misc06", "p0282", "qnet1",
                                           "qnet1_o", "dsbmip", "rentacar", "air03"));

}  // namespace
