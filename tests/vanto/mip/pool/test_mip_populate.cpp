// VNTpopulate through the C API: the capacity-0 warning, the population
// limit after phase I, the end statuses of an exhausted search, the
// parameters read back, filters deciding what the pool keeps, one tick
// budget over both phases, and the pool's solution count in the node log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"

namespace {

using namespace mip_test_models;

class MipPopulate : public MipEnv {
 protected:
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "pop");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_milp(env, lp, m), 0);
  }
  std::vector<double> pool_objectives() {
    std::vector<double> out(static_cast<size_t>(VNTgetsolnpoolnumsolns(env, lp)));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(VNTgetsolnpoolobjval(env, lp, int(i), &out[i]), 0);
    return out;
  }
  bool printed(const std::string &text) { return joined(results).find(text) != std::string::npos; }
};

Milp infeasible_model() {
  Milp m;
  m.obj = {1, 1};
  m.lb = {0, 0};
  m.ub = {1, 1};
  m.types = "BB";
  m.rows = {{1, 1}};
  m.sense = "G";
  m.rhs = {3};
  return m;
}

TEST_F(MipPopulate, CapacityZeroWarnsAndSolvesNothing) {
  std::mt19937 g(3);
  load(knapsack(g));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLCAPACITY, 0), 0);
  ASSERT_EQ(VNTpopulate(env, lp), 0);
  EXPECT_NE(joined(warnings).find("Warning: the solution pool needs a positive capacity in order to be populated.\n"),
            std::string::npos);
  EXPECT_FALSE(printed("Populate: phase I"));
  EXPECT_EQ(VNTgetsolnpoolnumsolns(env, lp), 0);
}

TEST_F(MipPopulate, PopulateLimitOneStopsAfterPhaseOne) {
  std::mt19937 g(4);
  load(knapsack(g));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_POPULATELIM, 1), 0);
  ASSERT_EQ(VNTpopulate(env, lp), 0);
  EXPECT_TRUE(printed("\nPopulate: phase I \n"));
  EXPECT_FALSE(printed("Populate: phase II"));
  EXPECT_GE(VNTgetsolnpoolnumsolns(env, lp), 1);
}

TEST_F(MipPopulate, InfeasibleEndsAfterPhaseOneAndThenAtOnce) {
  load(infeasible_model());
  ASSERT_EQ(VNTpopulate(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
  EXPECT_TRUE(printed("Populate: phase I"));
  results.clear();
  ASSERT_EQ(VNTpopulate(env, lp), 0);
  EXPECT_FALSE(printed("Populate: phase"));
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
}

// With a pool gap the search ends exhausted with 130 and every solution
// kept lies within the pool's absolute gap of the optimum; without one the
// knapsack has more feasible points than the population limit (20) and
// phase II stops at it (128). The parameters populate changes read back as
// the user set them.
TEST_F(MipPopulate, ExhaustedSearchStatusesAndParameters) {
  struct Case {
    double agap;
    int status;
  } cases[] = {{1e75, VNTMIP_POPULATESOL_LIM}, {0.0, VNTMIP_OPTIMAL_POPULATED_TOL}, {2.0, VNTMIP_OPTIMAL_POPULATED_TOL}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.agap);
    std::mt19937 g(8);
    load(knapsack(g));
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLINTENSITY, 4), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_SOLNPOOLAGAP, c.agap), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NODESEL, 1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_BTTOL, 0.9999), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIRCUTS, 2), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 100000), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 1000), 0);
    ASSERT_EQ(VNTpopulate(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), c.status);
    int iv = 0;
    double dv = 0;
    VNTLONG lv = 0;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_NODESEL, &iv), 0);
    EXPECT_EQ(iv, 1);
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_MIRCUTS, &iv), 0);
    EXPECT_EQ(iv, 2);
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_SOLNPOOLINTENSITY, &iv), 0);
    EXPECT_EQ(iv, 4);
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_BTTOL, &dv), 0);
    EXPECT_EQ(dv, 0.9999);
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_TILIM, &dv), 0);
    EXPECT_EQ(dv, 1000);
    ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_NODELIM, &lv), 0);
    EXPECT_EQ(lv, 100000);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    const int sen = VNTgetobjsen(env, lp);
    if (c.agap < 1e75) {
      for (double v : pool_objectives()) EXPECT_LE(sen * (v - z), c.agap + 1e-9);
    }
  }
}

// A range filter on the objective keeps only the optimal solutions: the
// earlier incumbents, displaced from slot 0, are filtered out.
TEST_F(MipPopulate, RangeFilterDecidesWhatIsKept) {
  std::mt19937 g(21);
  int differs = 0;
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const Milp m = knapsack(g);
    load(m);
    ASSERT_EQ(VNTpopulate(env, lp), 0);
    const std::vector<double> plain = pool_objectives();
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    load(m);
    int ind = 0;
    double val = 0;
    ASSERT_EQ(VNTaddsolnpoolrngfilter(env, lp, z - 1e-6, z + 1e-6, 0, &ind, &val, "opt"), 0);
    ASSERT_EQ(VNTpopulate(env, lp), 0);
    const std::vector<double> kept = pool_objectives();
    ASSERT_FALSE(kept.empty());
    for (double v : kept) EXPECT_NEAR(v, z, 1e-6);
    EXPECT_LE(kept.size(), plain.size());
    for (double v : plain)
      if (std::fabs(v - z) > 1e-6) ++differs;
  }
  EXPECT_GT(differs, 0);
}

// A range filter on a model that presolve reduces (a fixed column): the
// search runs on the reduced problem, and a point the filter rejects once
// mapped back never counts toward the populate limit, so the call gains
// the limit's number of solutions, all but the incumbent inside the range.
TEST_F(MipPopulate, RangeFilterCountsOnlyKeptSolutionsOfAReducedSearch) {
  // max sum x_j over 12 binaries, x_0 fixed at 1, with sum x_j <= 8: many
  // solutions; the filter keeps those of exactly 4 picks among x_1..x_6.
  Milp m;
  const int n = 12;
  m.obj.assign(n, 1.0);
  m.objsen = -1;
  m.lb.assign(n, 0.0);
  m.ub.assign(n, 1.0);
  m.lb[0] = 1.0;
  m.types.assign(n, 'B');
  m.rows = {std::vector<double>(n, 1.0)};
  m.sense = "L";
  m.rhs = {8};
  load(m);
  std::vector<int> ind = {1, 2, 3, 4, 5, 6};
  std::vector<double> val(ind.size(), 1.0);
  ASSERT_EQ(VNTaddsolnpoolrngfilter(env, lp, 4, 4, int(ind.size()), ind.data(), val.data(), "four"), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_POPULATELIM, 6), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTpopulate(env, lp), 0);
  const int count = VNTgetsolnpoolnumsolns(env, lp);
  EXPECT_GE(count, 6) << "status " << VNTgetstat(env, lp);
  std::vector<double> x(n);
  // Slot 0 holds the incumbent, which filters do not judge.
  for (int k = 1; k < count; ++k) {
    ASSERT_EQ(VNTgetsolnpoolx(env, lp, k, x.data(), 0, n - 1), 0);
    double picks = 0;
    for (int j : ind) picks += x[size_t(j)];
    EXPECT_NEAR(picks, 4.0, 1e-9) << "solution " << k;
    EXPECT_NEAR(x[0], 1.0, 1e-9);
  }
}

// Binaries with costs drawn from {1, 2, 3} (many ties), a cardinality row
// and a knapsack row; with a pure integer model also a general integer.
Milp tied_model(std::mt19937 &g, bool general) {
  std::uniform_int_distribution<int> c(1, 3), w(1, 6);
  Milp m;
  const int n = 9;
  std::vector<double> card(n, 1.0), a;
  for (int j = 0; j < n; ++j) {
    m.obj.push_back(c(g));
    a.push_back(w(g));
  }
  m.lb.assign(n, 0);
  m.ub.assign(n, 1);
  m.types.assign(n, 'B');
  if (general) {
    m.ub[0] = 2;
    m.types[0] = 'I';
  }
  m.rows = {card, a};
  m.sense = "GL";
  m.rhs = {3, 14};
  return m;
}

// Every feasible integer point with its objective (pure integer models).
std::vector<std::pair<std::vector<double>, double>> feasible_points(const Milp &m) {
  std::vector<std::pair<std::vector<double>, double>> out;
  const size_t n = m.obj.size();
  std::vector<double> x(n);
  std::function<void(size_t)> rec = [&](size_t j) {
    if (j == n) {
      for (size_t i = 0; i < m.rows.size(); ++i) {
        double a = 0;
        for (size_t k = 0; k < n; ++k) a += m.rows[i][k] * x[k];
        if ((m.sense[i] == 'L' && a > m.rhs[i] + 1e-9) || (m.sense[i] == 'G' && a < m.rhs[i] - 1e-9)) return;
      }
      double z = 0;
      for (size_t k = 0; k < n; ++k) z += m.obj[k] * x[k];
      out.emplace_back(x, z);
      return;
    }
    for (double v = m.lb[j]; v <= m.ub[j]; v += 1) {
      x[j] = v;
      rec(j + 1);
    }
  };
  rec(0);
  return out;
}

// Intensity 4 enumerates: with an absolute pool gap of 0 the pool ends
// holding exactly the optimal points (status 130); without a pool gap
// every feasible point (status 129). The pools are compared as sets of
// rounded vectors against enumeration of the model.
TEST_F(MipPopulate, IntensityFourEnumeratesEveryOptimalSolution) {
  std::mt19937 g(5);
  for (int k = 0; k < 6; ++k) {
    const Milp m = tied_model(g, k % 2 == 1);
    const auto points = feasible_points(m);
    ASSERT_FALSE(points.empty());
    double best = 1e75;
    for (const auto &p : points) best = std::min(best, p.second);
    for (double agap : {0.0, 1e75}) {
      SCOPED_TRACE(testing::Message() << "model " << k << " agap " << agap);
      std::set<std::vector<long>> want;
      for (const auto &p : points)
        if (agap > 1e74 || p.second <= best + 1e-9) want.insert(std::vector<long>(p.first.begin(), p.first.end()));
      load(m);
      ASSERT_EQ(VNTsetdefaults(env), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLINTENSITY, 4), 0);
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_SOLNPOOLAGAP, agap), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_POPULATELIM, 100000), 0);
      ASSERT_EQ(VNTpopulate(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), agap < 1e75 ? VNTMIP_OPTIMAL_POPULATED_TOL : VNTMIP_OPTIMAL_POPULATED);
      const int n = int(m.obj.size());
      std::set<std::vector<long>> got;
      for (int i = 0; i < VNTgetsolnpoolnumsolns(env, lp); ++i) {
        std::vector<double> x(static_cast<size_t>(n));
        ASSERT_EQ(VNTgetsolnpoolx(env, lp, i, x.data(), 0, n - 1), 0);
        std::vector<long> r;
        for (double v : x) r.push_back(std::lround(v));
        got.insert(r);
      }
      EXPECT_EQ(int(got.size()), VNTgetsolnpoolnumsolns(env, lp)) << "duplicates in the pool";
      EXPECT_EQ(got, want) << "pool " << got.size() << " expected " << want.size();
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, best, 1e-9);
    }
  }
}

}  // namespace

namespace {

// Two knapsack rows over 60 binaries: populate searches long enough to
// spend a tick budget in either phase.
Milp two_row_knapsack() {
  std::mt19937 g(17);
  std::uniform_int_distribution<int> w(3, 20), p(1, 30);
  Milp m;
  const int n = 60;
  std::vector<double> a, b;
  for (int j = 0; j < n; ++j) {
    a.push_back(w(g));
    b.push_back(w(g));
    m.obj.push_back(p(g));
  }
  m.lb.assign(n, 0);
  m.ub.assign(n, 1);
  m.types.assign(n, 'B');
  m.rows = {a, b};
  m.sense = "LL";
  m.rhs = {150.5, 170.5};
  m.objsen = -1;
  return m;
}

// The user's deterministic time limit is one budget for both phases: a
// budget a quarter of what the whole call needs stops it with a tick-limit
// status, having spent about the budget (not a budget per phase).
TEST_F(MipPopulate, TickLimitIsOneBudgetForBothPhases) {
  load(two_row_knapsack());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  uint64_t t0 = env_clock(env)->count;
  ASSERT_EQ(VNTpopulate(env, lp), 0);
  const uint64_t full = env_clock(env)->count - t0;
  ASSERT_GT(full, DETCLOCK_UNIT) << "the fixture needs a longer search";
  const uint64_t budget = full / 4;
  load(two_row_knapsack());
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, double(budget) / double(DETCLOCK_UNIT)), 0);
  t0 = env_clock(env)->count;
  ASSERT_EQ(VNTpopulate(env, lp), 0);
  const uint64_t used = env_clock(env)->count - t0;
  const int s = VNTgetstat(env, lp);
  EXPECT_TRUE(s == VNTMIP_DETTIME_LIM_FEAS || s == VNTMIP_DETTIME_LIM_INFEAS) << s;
  EXPECT_LT(used, budget + budget / 2) << "full " << full << " budget " << budget;
  double dv = 0;
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_DETTILIM, &dv), 0);
  EXPECT_EQ(dv, double(budget) / double(DETCLOCK_UNIT));
}

// The node log's status lines count the pool's solutions.
TEST_F(MipPopulate, NodeLogCountsPoolSolutions) {
  load(two_row_knapsack());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
  // Node lines need a tree: no auxiliary root search deciding the model.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const std::string log = joined(results);
  EXPECT_NE(log.find("Elapsed real time"), std::string::npos) << log;
  EXPECT_NE(log.find(" MB, solutions = "), std::string::npos) << log;
}

// A knapsack of 40 items with profits close to their weights: its root LP
// leaves a gap that a search without cuts closes only by branching.
Milp wide_knapsack(std::mt19937 &g) {
  std::uniform_int_distribution<int> w(20, 60), e(0, 3);
  Milp m;
  double total = 0.0;
  std::vector<double> a;
  for (int j = 0; j < 40; ++j) {
    a.push_back(w(g));
    total += a.back();
    m.obj.push_back(a.back() + e(g));
  }
  m.lb.assign(a.size(), 0);
  m.ub.assign(a.size(), 1);
  m.types.assign(a.size(), 'B');
  m.rows = {a};
  m.sense = "L";
  m.rhs = {std::floor(total / 2) + 0.5};
  m.objsen = -1;
  return m;
}

// The dual-feasible flag of VNTsolninfo on a MIP: set for the optimal
// statuses, and beyond them where populate proved the pool's best solution
// optimal; a search stopped within its gap tolerance proves nothing. Where
// the flag is set the incumbent is the optimum found by enumeration.
TEST_F(MipPopulate, SolutionInfoDualFlagFollowsTheProof) {
  struct Case {
    const char *name;
    bool populate;
    double epgap;
    double poolagap;
    int status;
    int dfeas;
  } cases[] = {
      {"search to optimality", false, 0.0, 1e75, VNTMIP_OPTIMAL, 1},
      {"search within a 90% gap", false, 0.9, 1e75, VNTMIP_OPTIMAL_TOL, 0},
      {"populate, every solution within the pool gap", true, 0.0, 0.0, VNTMIP_OPTIMAL_POPULATED_TOL, 1},
      {"populate to its solution limit", true, 0.0, 1e75, VNTMIP_POPULATESOL_LIM, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 g(8);
    const Milp m = c.epgap > 0.0 ? wide_knapsack(g) : knapsack(g);
    load(m);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, c.epgap), 0);
    if (c.populate) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLINTENSITY, 4), 0);
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_SOLNPOOLAGAP, c.poolagap), 0);
      ASSERT_EQ(VNTpopulate(env, lp), 0);
    } else {
      // Stops at the first solution within the gap: no presolve, heuristics
      // or cuts that could close it at the root.
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
    }
    EXPECT_EQ(VNTgetstat(env, lp), c.status);
    int method = 0, type = 0, pfeas = 0, dfeas = -1;
    ASSERT_EQ(VNTsolninfo(env, lp, &method, &type, &pfeas, &dfeas), 0);
    EXPECT_EQ(type, VNT_PRIMAL_SOLN);
    EXPECT_EQ(pfeas, 1);
    EXPECT_EQ(dfeas, c.dfeas);
    double z = 0.0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    if (dfeas == 1) {
      EXPECT_NEAR(z, brute_force(m), 1e-9);
    }
  }
}

}  // namespace

