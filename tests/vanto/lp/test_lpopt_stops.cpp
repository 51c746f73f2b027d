// What a simplex run leaves when a limit stops it, seen through the public
// queries: the stop as the problem's status and success as the return code;
// either no solution at all (the queries say so) or a basic point whose
// values, objective, feasibility flags and iteration count agree with each
// other. Both simplex methods, with and without presolve, on a covering LP
// (the dual starts dual feasible, the primal needs phase 1) and a packing LP
// (the dual needs phase 1, whose working boxes must not leak into the point).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "covering_lp.h"
#include "dualopt_testutil.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

using optimizer = int (*)(VNTENVptr, VNTLPptr);

struct run_case {
  const char *name;
  optimizer opt;
  int presolve;
  bool packing;
};

const run_case kCases[] = {
    {"dual, covering", VNTdualopt, 0, false},           {"dual, covering, presolve", VNTdualopt, 1, false},
    {"dual, packing", VNTdualopt, 0, true},             {"dual, packing, presolve", VNTdualopt, 1, true},
    {"primal, covering", VNTprimopt, 0, false},         {"primal, covering, presolve", VNTprimopt, 1, false},
    {"primal, packing", VNTprimopt, 0, true},           {"primal, packing, presolve", VNTprimopt, 1, true},
};

constexpr int kRows = 60, kCols = 40;
constexpr double kTol = 1e-6;

class LpStops : public LpOptTest {
 protected:
  // A fresh problem holding the case's LP, solved under the limit set by
  // set_limit (after the defaults and the case's presolve setting).
  template <class F> void solve(const run_case &c, F set_limit) {
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "stops");
    ASSERT_EQ(st, 0);
    covering_spec spec;
    spec.m = kRows;
    spec.n = kCols;
    spec.seed = 7;
    spec.packing = c.packing;
    ASSERT_EQ(load_covering(env, lp, spec), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.presolve), 0);
    set_limit();
    ASSERT_EQ(c.opt(env, lp), 0) << "a stop is a status, not a failure";
  }

  // Checks what the run left for a stop with status `want`; returns the
  // iteration count of the point, or -1 when the run left none.
  int64_t check_stop(int want) {
    EXPECT_EQ(VNTgetstat(env, lp), want);
    int method = 0, type = 0, pfeas = 0, dfeas = 0;
    EXPECT_EQ(VNTsolninfo(env, lp, &method, &type, &pfeas, &dfeas), 0);
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    const size_t nn = size_t(n), mm = size_t(m);
    std::vector<double> x(nn), c(nn), lb(nn), ub(nn), act(mm), rhs(mm);
    double obj = 0;
    if (type == VNT_NO_SOLN) {
      EXPECT_EQ(VNTgetobjval(env, lp, &obj), VNTERR_NO_SOLN);
      EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), VNTERR_NO_SOLN);
      return -1;
    }
    EXPECT_EQ(type, VNT_BASIC_SOLN);
    EXPECT_TRUE(method == VNT_ALG_PRIMAL || method == VNT_ALG_DUAL) << method;
    EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_TRUE(std::isfinite(obj));
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetobj(env, lp, c.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetax(env, lp, act.data(), 0, m - 1), 0);
    EXPECT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    std::vector<int> cstat(nn), rstat(mm);
    EXPECT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    double cx = 0;
    int misplaced = 0, huge = 0;
    for (size_t j = 0; j < nn; ++j) {
      cx += c[j] * x[j];
      // A nonbasic column sits at a finite bound of its own.
      if (cstat[j] == VNT_AT_LOWER) misplaced += !(lb[j] > -1e20 && x[j] == lb[j]);
      if (cstat[j] == VNT_AT_UPPER) misplaced += !(ub[j] < 1e20 && x[j] == ub[j]);
      huge += !(std::fabs(x[j]) < 1e10);
    }
    EXPECT_EQ(misplaced, 0) << "nonbasic columns not at a finite bound";
    EXPECT_EQ(huge, 0) << "columns with huge values";
    const double scale = 1 + std::fabs(obj);
    if (pfeas == 1) {
      // The primal simplex in phase 2: a feasible point and its objective.
      for (size_t j = 0; j < nn; ++j) EXPECT_GE(x[j], lb[j] - kTol) << "column " << j;
      char sense = 0;
      for (int i = 0; i < m; ++i) {
        EXPECT_EQ(VNTgetsense(env, lp, &sense, i, i), 0);
        const double viol = sense == 'G' ? rhs[size_t(i)] - act[size_t(i)] : act[size_t(i)] - rhs[size_t(i)];
        EXPECT_LE(viol, kTol) << "row " << i;
      }
    }
    if (pfeas == 1 || dfeas == 1) {
      // A basic point's objective is c'x, whichever side is feasible.
      EXPECT_NEAR(obj, cx, kTol * scale);
    }
    return VNTgetitcnt(env, lp);
  }

};

TEST_F(LpStops, IterationLimitLeavesThePointReached) {
  for (const run_case &c : kCases) {
    SCOPED_TRACE(c.name);
    solve(c, [] {});
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const int total = VNTgetitcnt(env, lp);
    ASSERT_GT(total, 3);
    for (int k = 0; k < total; ++k) {
      SCOPED_TRACE(k);
      solve(c, [&] { ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, k), 0); });
      // The stop comes exactly at the limit, presolved iterations included.
      EXPECT_EQ(check_stop(VNT_STAT_ABORT_IT_LIM), k);
    }
  }
}

TEST_F(LpStops, TickLimitLeavesThePointReachedOrNothing) {
  for (const run_case &c : kCases) {
    SCOPED_TRACE(c.name);
    int64_t last = -1;
    int stops = 0;
    // Geometric steps of the deterministic limit until the run completes.
    double limit = 1e-5;
    for (; limit < 1e3; limit *= 1.5) {
      SCOPED_TRACE(limit);
      solve(c, [&] { ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, limit), 0); });
      if (VNTgetstat(env, lp) == VNT_STAT_OPTIMAL) break;
      const int64_t it = check_stop(VNT_STAT_ABORT_DETTIME_LIM);
      // A later limit never stops earlier on the same deterministic path.
      if (it >= 0) {
        EXPECT_GE(it, last);
        last = it;
      }
      ++stops;
    }
    EXPECT_LT(limit, 1e3) << "the run never completed";
    EXPECT_GT(stops, 3);
    EXPECT_GT(last, 0) << "no stop left a point after iterations";
  }
}

// A stop request that is pending when a run starts from the user's basis
// or start values is met while that start is factored: the run ends with
// the stop as its status, without the warning of a start that could not be
// built (nothing was wrong with it). Each start is the optimum of a first
// solve, given back through the public calls.
TEST_F(LpStops, StopWhileTheStartIsFactoredWarnsOfNoBadStart) {
  struct start_case {
    const char *name;
    optimizer opt;
    bool statuses, primal, dual;
  };
  const start_case kStarts[] = {{"dual, statuses", VNTdualopt, true, false, false},
                                {"primal, statuses", VNTprimopt, true, false, false},
                                {"primal, primal values", VNTprimopt, false, true, false},
                                {"dual, dual values", VNTdualopt, false, false, true}};
  for (const start_case &c : kStarts) {
    SCOPED_TRACE(c.name);
    solve(run_case{c.name, c.opt, 0, false}, [] {});
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    const size_t nn = size_t(n), mm = size_t(m);
    std::vector<int> cstat(nn), rstat(mm);
    std::vector<double> x(nn), slack(mm), dj(nn), pi(mm);
    ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetslack(env, lp, slack.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetdj(env, lp, dj.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetpi(env, lp, pi.data(), 0, m - 1), 0);
    if (c.statuses)
      ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
    else
      ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, c.primal ? x.data() : nullptr,
                             c.primal ? slack.data() : nullptr, c.dual ? dj.data() : nullptr,
                             c.dual ? pi.data() : nullptr),
                0);
    warnings.clear();
    volatile int flag = 1;
    ASSERT_EQ(VNTsetterminate(env, &flag), 0);
    EXPECT_EQ(c.opt(env, lp), 0);
    ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
    EXPECT_EQ(warnings, "");
  }
}

// Large sparse LPs, where the primal simplex pivots independent attractive
// columns in bulk once it reaches phase 2: a tick limit met at the end of
// such a pass was returned as a failure of the run ("VANTO Error 25"), with
// the pivots of the pass neither factored nor priced. Limits in small steps
// over the whole run: each run succeeds, and a stop leaves a consistent
// point or none.
class TickStopsNetlib : public LpStops, public ::testing::WithParamInterface<const char *> {};

TEST_P(TickStopsNetlib, EveryLimitEndsAsAStatus) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR)";
  const std::string path = (std::filesystem::path(dir) / GetParam()).string();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "missing " << path;
  int stops = 0;
  double limit = 1.0;
  for (; limit < 1e4; limit *= 1.05) {
    SCOPED_TRACE(limit);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "ticks");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, limit), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0) << "a stop is a status, not a failure";
    if (VNTgetstat(env, lp) == VNT_STAT_OPTIMAL) break;
    check_stop(VNT_STAT_ABORT_DETTIME_LIM);
    ++stops;
  }
  EXPECT_LT(limit, 1e4) << "the run never completed";
  EXPECT_GT(stops, 10);
}

INSTANTIATE_TEST_SUITE_P(Sparse, TickStopsNetlib, ::testing::Values("netlib/80bau3b.mps", "kennington/cre-a.mps"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                           std::string n = std::filesystem::path(i.param).stem().string();
                           for (char &ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
