// The dual simplex on small LPs built through the API: statuses, solutions
// checked by an independent KKT test, limits and stops, the iteration logs,
// and the parameters and random state after a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "base/env.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "problem/prob_cache.h"
#include "simplex/spx_dprice.h"
#include "lp/lpopt_dual.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"

namespace {

class DualOpt : public LpOptTest {};

TEST_F(DualOpt, SmallLpsSatisfyKkt) {
  // The loop itself: presolve would decide the contradictory table entry
  // ("infeasible or unbounded") before the loop runs.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  for (const dense_lp &p : lp_table()) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    if (!solved_as_expected(env, lp, p, VNTdualopt, errors)) continue;
    EXPECT_EQ(lp->soln->pfeas, 1);
    EXPECT_EQ(lp->soln->dfeas, 1);
    // Exactly one basic variable per row, in the query and the saved basis.
    std::vector<int> cstat(p.obj.size()), rstat(p.rhs.size());
    ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    int basic = 0;
    for (int v : cstat) basic += v == 1;
    for (int v : rstat) basic += v == 1;
    EXPECT_EQ(basic, int(p.rhs.size()));
    ASSERT_NE(lp->basis, nullptr);
    for (size_t j = 0; j < cstat.size(); ++j) EXPECT_EQ(lp->basis->cstat[j], cstat[j]);
    for (size_t i = 0; i < rstat.size(); ++i) EXPECT_EQ(lp->basis->rstat[i], rstat[i]);
    // The steepest-edge weights are saved with the basis head they belong to.
    const int m = int(p.rhs.size());
    std::vector<double> norm(size_t(m), -1);
    std::vector<int> head(size_t(m), -100);
    int len = 0;
    ASSERT_EQ(VNTgetdnorms(env, lp, norm.data(), head.data(), &len), 0);
    ASSERT_EQ(len, m);
    for (int k = 0; k < m; ++k) {
      EXPECT_GT(norm[size_t(k)], 0);
      const int h = head[size_t(k)];
      if (h >= 0) {
        EXPECT_EQ(cstat[size_t(h)], 1);
      } else {
        EXPECT_EQ(rstat[size_t(-h - 1)], 1);
      }
    }
  }
}

// max x_k over x_1 <= 2, x_{i+1} <= 10 x_i, x >= 0: the optimum 2 * 10^(k-1)
// lies far beyond every bound and right-hand side of the LP.
dense_lp chain_lp(int k) {
  dense_lp p;
  p.name = "chain" + std::to_string(k);
  p.objsen = VNT_MAX;
  p.obj.assign(size_t(k), 0.0);
  p.obj.back() = 1;
  p.lb.assign(size_t(k), 0.0);
  p.ub.assign(size_t(k), INF);
  p.a.assign(size_t(k), std::vector<double>(size_t(k), 0.0));
  p.a[0][0] = 1;
  p.rhs.push_back(2);
  for (int i = 1; i < k; ++i) {
    p.a[size_t(i)][size_t(i)] = 1;
    p.a[size_t(i)][size_t(i - 1)] = -10;
    p.rhs.push_back(0);
  }
  p.sense.assign(size_t(k), 'L');
  p.objval = 2 * std::pow(10.0, k - 1);
  return p;
}

TEST_F(DualOpt, DualInfeasibleStartsEndRight) {
  // Slack bases whose reduced costs are dual infeasible on columns without a
  // finite range: the run reaches the problem's own optimum or ray, also
  // where the optimum lies far beyond the LP's bounds
  // and right-hand sides (a start rule that boxes such columns meets its
  // boxes there), and an objective limit judges the problem's own dual
  // objective.
  struct start_case {
    dense_lp p;
    int param = 0;  // a limit set for the run (0: none)
    double value = 0;
    bool no_phase1 = false;  // the crash start puts every dual infeasible column into a row
    int iparam = 0;          // an integer parameter set for the run (0: none)
    int ivalue = 0;
  };
  std::vector<start_case> cases;
  cases.push_back({chain_lp(6)});   // 2e5
  cases.push_back({chain_lp(12)});  // 2e11: the basis of the chain's columns has a pivot of 1e-11
  {
    start_case c{chain_lp(6), VNT_PARAM_OBJLLIM, 1e5};
    c.p.name = "chain6 with objective lower limit below its optimum";
    cases.push_back(c);
  }
  {
    // min x1, x1 free, x1 + x2 >= -3, 0 <= x2 <= 5: x = (-8, 5).
    dense_lp p;
    p.name = "free column";
    p.obj = {1, 0};
    p.lb = {-INF, 0};
    p.ub = {INF, 5};
    p.a = {{1, 1}};
    p.rhs = {-3};
    p.sense = "G";
    p.objval = -8;
    cases.push_back({p});
  }
  {
    // max x, x - z <= 5, y <= -1: the row that proves it holds no improving
    // column (lp_table holds an unbounded LP and an infeasible one whose
    // proving rows hold them, also from dual infeasible starts).
    dense_lp p;
    p.name = "infeasible beside improving columns";
    p.objsen = VNT_MAX;
    p.obj = {1, 0, 0};
    p.lb = {0, 0, 0};
    p.ub = {INF, INF, INF};
    p.a = {{1, 0, -1}, {0, 1, 0}};
    p.rhs = {5, -1};
    p.sense = "LL";
    p.status = VNT_STAT_INFEASIBLE;
    cases.push_back({p});
  }
  // min -2 x1 - x2 - x3, x1 + 2 x2 = 4, x3 - x4 = 0, x1 + x3 <= 10,
  // 0 <= x4 <= 3: x = (4, 0, 3, 3). x1 and x3 are dual infeasible at the
  // slack start; the rows' duals that zero them leave x2 dual feasible and
  // x4 at its upper bound.
  cases.push_back({dense_lp{.name = "dual infeasible columns into equality rows", .obj = {-2, -1, -1, 0},
                            .lb = {0, 0, 0, 0}, .ub = {INF, INF, INF, 3},
                            .a = {{1, 2, 0, 0}, {0, 0, 1, -1}, {1, 0, 1, 0}}, .rhs = {4, 0, 10}, .rng = {},
                            .sense = "EEL", .status = 1, .objval = -11},
                   0, 0, true});
  // min -x2, x1 - x2 = 0, 0 <= x1 <= 3, x2 free: x = (3, 3).
  cases.push_back({dense_lp{.name = "free column into an equality row", .obj = {0, -1}, .lb = {0, -INF},
                            .ub = {3, INF}, .a = {{1, -1}}, .rhs = {0}, .rng = {}, .sense = "E", .status = 1,
                            .objval = -3},
                   0, 0, true});
  // min -x1 - x2 + x5, x1 + x4 + 2 x5 = 1, x1 + x2 = 1, x2 + x3 + 2 x5 = 1,
  // x3 + x4 + 2 x5 = 1, x >= 0: optimum -1. x1 covers the all-ones row; its
  // entry in the first row must count there, or x4 takes that row for an
  // empty one after x2 and x3 and the four columns are dependent (x1 - x2 +
  // x3 - x4 = 0): a singular crash basis, refused, and a slack start with x1
  // and x2 dual infeasible. Unscaled, so that the row stays all ones.
  {
    start_case c{dense_lp{.name = "all-ones row's column counted in its other rows", .obj = {-1, -1, 0, 0, 1},
                          .lb = {0, 0, 0, 0, 0}, .ub = {INF, INF, INF, INF, INF},
                          .a = {{1, 0, 0, 1, 2}, {1, 1, 0, 0, 0}, {0, 1, 1, 0, 2}, {0, 0, 1, 1, 2}},
                          .rhs = {1, 1, 1, 1}, .rng = {}, .sense = "EEEE", .status = 1, .objval = -1},
                 0, 0, true};
    c.iparam = VNT_PARAM_SCAIND;
    c.ivalue = -1;
    cases.push_back(c);
  }
  // max x1 + x2, x1 - x2 = 1, x1 + x2 <= 5: x = (3, 2). Either column in the
  // equality row makes the other as dual infeasible as it was.
  cases.push_back({dense_lp{.name = "equality row that moves the infeasibility", .objsen = VNT_MAX, .obj = {1, 1},
                            .lb = {0, 0}, .ub = {INF, INF}, .a = {{1, -1}, {1, 1}}, .rhs = {1, 5}, .rng = {},
                            .sense = "EL", .status = 1, .objval = 5}});
  for (const start_case &c : cases) {
    SCOPED_TRACE(c.p.name);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    if (c.param) {
      ASSERT_EQ(VNTsetdblparam(env, c.param, c.value), 0);
    }
    if (c.iparam) {
      ASSERT_EQ(VNTsetintparam(env, c.iparam, c.ivalue), 0);
    }
    ASSERT_EQ(load_dense(env, lp, c.p), 0);
    if (solved_as_expected(env, lp, c.p, VNTdualopt, errors)) {
      EXPECT_EQ(lp->soln->dfeas, 1);
      expect_one_basic_per_row(env, lp, int(c.p.obj.size()), int(c.p.rhs.size()));
      if (c.no_phase1) {
        EXPECT_EQ(VNTgetphase1cnt(env, lp), 0);
      }
    }
  }
  // Stopped after one iteration before the basis is dual feasible: the basis
  // reported names only bounds of the problem and is not dual feasible.
  ASSERT_EQ(VNTsetdefaults(env), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, 1), 0);
  const dense_lp p = chain_lp(6);
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(lp->status, VNT_STAT_ABORT_IT_LIM);
  EXPECT_EQ(lp->soln->dfeas, 0);
  std::vector<int> cstat(p.obj.size()), rstat(p.rhs.size());
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  for (size_t j = 0; j < cstat.size(); ++j) EXPECT_NE(cstat[j], 2) << "column " << j << " has no upper bound";
  for (size_t i = 0; i < rstat.size(); ++i) EXPECT_NE(rstat[i], 2) << "row " << i;
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

TEST_F(DualOpt, LpoptAutomaticMethodAndWarmStart) {
  dense_lp p = lp_table()[8];  // ranged
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
  EXPECT_EQ(lp->soln->method, 2);
  expect_kkt(p, read_solution(env, lp, p));
  const size_t m = p.rhs.size();
  std::vector<double> norm1(m), norm2(m);
  std::vector<int> head1(m), head2(m);
  int len = 0;
  ASSERT_EQ(VNTgetdnorms(env, lp, norm1.data(), head1.data(), &len), 0);
  // A second run starts from the optimal basis and makes no iteration; the
  // saved weights are taken up again and saved unchanged.
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL);
  EXPECT_EQ(lp->soln->itcnt, 0);
  ASSERT_EQ(VNTgetdnorms(env, lp, norm2.data(), head2.data(), &len), 0);
  EXPECT_EQ(head1, head2);
  EXPECT_EQ(norm1, norm2);
  // Without advanced starts it iterates again.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL);
  EXPECT_GT(lp->soln->itcnt, 0);
}

// Warm runs on one problem keep the dual state, and with it the block the
// runs take their work arrays from, while the pricing kind switches between
// steepest edge (weights in the pricing record) and full pricing (weights
// in the block) and a zero objective in between moves the start away from
// the optimum: every run with the problem's own costs must end at the
// table's optimum and pass the KKT check.
TEST_F(DualOpt, WarmRunsAcrossPricingKindsKeepTheirWorkArrays) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  const int kinds[] = {2, 1, 3, 0, 5, 1, 2};
  for (const dense_lp &p : lp_table()) {
    if (p.status != VNT_STAT_OPTIMAL) continue;
    SCOPED_TRACE(p.name);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    const int n = int(p.obj.size());
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    const std::vector<double> zero(static_cast<size_t>(n), 0.0);
    const dualstate *first = nullptr;
    for (int kind : kinds) {
      SCOPED_TRACE(kind);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DPRIIND, kind), 0);
      ASSERT_EQ(VNTchgobj(env, lp, n, idx.data(), p.obj.data()), 0);
      ASSERT_TRUE(solved_as_expected(env, lp, p, VNTdualopt, errors));
      ASSERT_NE(lp->dual, nullptr);
      if (!first) first = lp->dual;
      EXPECT_EQ(lp->dual, first);  // the same record on every run
      EXPECT_EQ(lp->dual->runbusy, 0);
      ASSERT_EQ(VNTchgobj(env, lp, n, idx.data(), zero.data()), 0);
      ASSERT_EQ(VNTdualopt(env, lp), 0);
      EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL);
    }
  }
}

TEST_F(DualOpt, StateForPrimalCleanup) {
  ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
  ASSERT_EQ(prob_complete(env, lp), 0);
  ASSERT_EQ(prob_soln_create(lp, 1, env_clock(env)), 0);
  EXPECT_EQ(lpopt_dual_state_for_primal(env, lp, 7), VNTERR_PRIIND);
  ASSERT_EQ(lpopt_dual_state_for_primal(env, lp, 5), 0);
  ASSERT_NE(lp->dual, nullptr);
  EXPECT_EQ(lp->dual->kind, 5);
  EXPECT_NE(lp->rowcopy, nullptr);
  ASSERT_NE(lp->dual->dse, nullptr);
  EXPECT_EQ(lp->dual->fullnorms, nullptr);
  EXPECT_EQ(lp->dual->tried, lp->dual->dse->dropped);
  // Full pricing replaces the steepest-edge record.
  ASSERT_EQ(lpopt_dual_state_for_primal(env, lp, 1), 0);
  EXPECT_EQ(lp->dual->dse, nullptr);
  ASSERT_NE(lp->dual->fullnorms, nullptr);
  EXPECT_EQ(lp->dual->tried, lp->dual->fullnorms->dropped);
}

// A column in no row with an improving infinite bound: every run, warm
// from the basis the run before left (a variable "at" its infinite upper
// bound must not count as a finite value), reports unbounded.
TEST_F(DualOpt, EmptyImprovingColumnStaysUnboundedAcrossWarmStarts) {
  dense_lp p;
  p.name = "empty_improving_column";
  p.objsen = -1;
  p.obj = {1, 2};
  p.lb = {0, 0};
  p.ub = {INF, INF};
  p.a = {{1, 0}};
  p.rhs = {4};
  p.sense = "L";
  for (int presolve : {0, 1}) {
    SCOPED_TRACE(presolve);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, presolve), 0);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    for (auto optimize : {VNTprimopt, VNTdualopt, VNTprimopt, VNTdualopt}) {
      ASSERT_EQ(optimize(env, lp), 0) << errors;
      EXPECT_TRUE(status_matches(lp->status, VNT_STAT_UNBOUNDED)) << lp->status;
    }
  }
}

TEST_F(DualOpt, RefusesOtherProblemTypes) { expect_mip_refused(env, lp, VNTdualopt, errors); }

TEST_F(DualOpt, LimitsAndStops) {
  // The covering LP needs more than one iteration from the slack basis.
  struct limit_case {
    const char *name;
    int param;
    double value;  // set as int, long or double by the parameter's kind
    int status;
    int64_t itcnt;  // -1: not checked
  };
  const limit_case cases[] = {
      {"iteration limit 0", VNT_PARAM_ITLIM, 0, 10, 0},
      {"iteration limit 1", VNT_PARAM_ITLIM, 1, 10, 1},
      {"time limit 0", VNT_PARAM_TILIM, 0, 11, 0},
      {"objective upper limit", VNT_PARAM_OBJULIM, 0.5, 12, -1},
      {"deterministic time limit", VNT_PARAM_DETTILIM, 0, 25, 0},
  };
  for (const limit_case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    // The limits are those of the loop: presolve would meet them first.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    dense_lp p = two_by_two();
    p.obj = {1, 1};
    p.sense = "GG";
    ASSERT_EQ(load_dense(env, lp, p), 0);
    if (c.param == VNT_PARAM_ITLIM) {
      ASSERT_EQ(VNTsetlongparam(env, c.param, VNTLONG(c.value)), 0);
    } else {
      ASSERT_EQ(VNTsetdblparam(env, c.param, c.value), 0);
    }
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(lp->status, c.status);
    if (c.itcnt >= 0) {
      EXPECT_EQ(lp->soln->itcnt, c.itcnt);
    }
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
  // Objective limit: the dual objective has passed the limit; the basis is
  // dual feasible and not primal feasible.
  {
    dense_lp p = two_by_two();
    p.obj = {1, 1};
    p.sense = "GG";
    ASSERT_EQ(load_dense(env, lp, p), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJULIM, 0.5), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(lp->status, VNT_STAT_ABORT_OBJ_LIM);
    EXPECT_EQ(lp->soln->dfeas, 1);
    EXPECT_EQ(lp->soln->pfeas, 0);
    EXPECT_GT(lp->soln->objval, 0.5);
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
  expect_stop_requests(env, lp, VNTdualopt, VNT_CALLBACK_DUAL);
}

TEST_F(DualOpt, ParametersAndRandomStateRestored) {
  ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
  util_set_seed(env, 12345);
  // Every run starts from scratch, so that the run's own changes happen.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
  const genparams before = *env->gen;
  for (int display : {0, 1, 2}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, display), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(util_get_seed(env), 12345u);
    EXPECT_EQ(env->gen->FASTMIP, before.FASTMIP);
    EXPECT_EQ(env->gen->LU_ABORT_CHECKS, before.LU_ABORT_CHECKS);
    EXPECT_EQ(env->gen->PRESOLVE_MESSAGES, before.PRESOLVE_MESSAGES);
    EXPECT_EQ(env->gen->LU_BASIS_SORT, before.LU_BASIS_SORT);
    EXPECT_EQ(env->gen->ADVIND, before.ADVIND);
    EXPECT_EQ(env->gen->PERIND, before.PERIND);
    EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL);
  }
}

TEST_F(DualOpt, IterationLogs) {
  dense_lp p = two_by_two();
  ASSERT_EQ(VNTcopylpwnames(env, lp, 2, 2, 1, p.obj.data(), p.rhs.data(), "LL", std::vector<int>{0, 2}.data(),
                            std::vector<int>{2, 2}.data(), std::vector<int>{0, 1, 0, 1}.data(),
                            std::vector<double>{1, 3, 2, 1}.data(), p.lb.data(), p.ub.data(), nullptr,
                            std::vector<char *>{const_cast<char *>("x"), const_cast<char *>("y")}.data(),
                            std::vector<char *>{const_cast<char *>("c1"), const_cast<char *>("c2")}.data()),
            0);
  // The loop's own lines: the presolve lines are left out.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  // Display 1: the header and one line per factorization and phase change.
  results.clear();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
  EXPECT_EQ(results.rfind("\nIteration log . . .\n", 0), 0u) << results;
  EXPECT_NE(results.find("Iteration:     1   Dual infeasibility = "), std::string::npos) << results;
  // Display 2: one pivot line per iteration with the variables' names.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 2), 0);
  results.clear();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  const std::string header =
      "\nIteration      Dual Objective            In Variable           Out Variable\n";
  EXPECT_EQ(results.rfind(header, 0), 0u) << results;
  size_t lines = 0;
  for (size_t pos = header.size(); pos < results.size(); pos = results.find('\n', pos) + 1) ++lines;
  EXPECT_EQ(int64_t(lines), lp->soln->itcnt) << results;
  EXPECT_NE(results.find("                      x"), std::string::npos) << results;
  EXPECT_NE(results.find("               c1 slack"), std::string::npos) << results;
  // Display 0: silent.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  results.clear();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(results, "");
}

}  // namespace

namespace {

// Every allocation of a run may fail: the run returns 1001 or completes,
// and a clean run afterwards solves the problem.
TEST_F(DualOpt, OutOfMemoryPaths) {
  const dense_lp p = lp_table()[9];  // boxed_equality: artificials, phase 1, flips
  for (int64_t k = 1;; ++k) {
    SCOPED_TRACE(k);
    VNTLPptr q = VNTcreateprob(env, nullptr, "oom");
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(load_dense(env, q, p), 0);
    mem_test_fail_at(k);
    const int rc = VNTdualopt(env, q);
    const bool hit = mem_test_alloc_count() >= k;
    mem_test_fail_at(0);
    if (hit) {
      EXPECT_TRUE(rc == 0 || rc == VNTERR_NO_MEMORY) << rc;
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(q->status, VNT_STAT_OPTIMAL);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
    ASSERT_EQ(VNTdualopt(env, q), 0);
    EXPECT_EQ(q->status, VNT_STAT_OPTIMAL);
    expect_kkt(p, read_solution(env, q, p));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    VNTfreeprob(env, &q);
    if (!hit) break;
  }
}

}  // namespace
