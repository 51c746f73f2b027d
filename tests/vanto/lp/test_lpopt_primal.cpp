// The primal simplex on small LPs built through the API: the same statuses
// and optima as the dual simplex (checked by the independent KKT test),
// limits and stops, the iteration log, and the parameters and random state
// after a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "covering_lp.h"
#include "dualopt_testutil.h"
#include "base/env.h"
#include "problem/prob_lp.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "base/param.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_pivot.h"
#include "simplex/spx_sbset.h"
#include "base/util.h"

namespace {

class PrimOpt : public LpOptTest {};

void expect_valid_basis(VNTENVptr env, VNTLPptr lp, const dense_lp &p) {
  expect_one_basic_per_row(env, lp, int(p.obj.size()), int(p.rhs.size()));
}

// Every pricing kind (partial, automatic, devex, steepest edge with and
// without the reference framework, full), with and without perturbation
// (from the start, or started by the progress monitor with an allowance of
// one iteration), reaches the same optimum.
TEST_F(PrimOpt, SameOptimaAsTheDualOnTheLpTable) {
  // The loop's own pricing: presolve could solve the small LPs itself.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  for (int perturb : {0, 1, 2})
  for (int kind = -1; kind <= 4; ++kind)
  for (const dense_lp &p : lp_table()) {
    SCOPED_TRACE(p.name + " pricing " + std::to_string(kind) + " perturbation " + std::to_string(perturb));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PPRIIND, kind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, perturb == 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERLIM, perturb == 2 ? 1 : 0), 0);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
    ASSERT_TRUE(status_matches(lp->status, p.status)) << lp->status;
    if (lp->status != p.status) continue;  // decided by presolve: no solve ran
    EXPECT_EQ(lp->soln->method, 1);
    if (p.status != VNT_STAT_OPTIMAL) continue;
    const user_soln u = read_solution(env, lp, p);
    EXPECT_NEAR(u.obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
    expect_kkt(p, u);
    EXPECT_EQ(lp->soln->pfeas, 1);
    EXPECT_EQ(lp->soln->dfeas, 1);
    expect_valid_basis(env, lp, p);
    // The dual simplex agrees, also when it starts from the primal's basis.
    ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
    EXPECT_NEAR(read_solution(env, lp, p).obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
  }
}

TEST_F(PrimOpt, WarmStartFromTheDualsBasisAndLpoptMethod) {
  const dense_lp p = lp_table()[8];
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
  ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
  EXPECT_EQ(lp->soln->itcnt, 0);
  expect_kkt(p, read_solution(env, lp, p));
  // VNTlpopt with method 1 reaches the primal simplex.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
  EXPECT_EQ(lp->soln->method, 1);
  expect_kkt(p, read_solution(env, lp, p));
}

// The perturbation moves bounds and right-hand sides for the run only:
// after a run that stops while perturbed, or one that ends, the problem's
// data are exactly those loaded.
TEST_F(PrimOpt, PerturbedRunsLeaveTheProblemDataAsLoaded) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  for (const dense_lp &p : lp_table())
    for (VNTLONG itlim : {VNTLONG(1), VNTLONG(2100000000)}) {
      SCOPED_TRACE(p.name + " iteration limit " + std::to_string(itlim));
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, itlim), 0);
      ASSERT_EQ(load_dense(env, lp, p), 0);
      const int n = int(p.obj.size()), m = int(p.rhs.size());
      auto data = [&] {
        std::vector<double> v(size_t(2 * n + m));
        EXPECT_EQ(VNTgetlb(env, lp, v.data(), 0, n - 1), 0);
        EXPECT_EQ(VNTgetub(env, lp, v.data() + n, 0, n - 1), 0);
        EXPECT_EQ(VNTgetrhs(env, lp, v.data() + 2 * n, 0, m - 1), 0);
        return v;
      };
      const std::vector<double> before = data();
      ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
      EXPECT_EQ(data(), before);
      if (itlim > 1) {
        EXPECT_EQ(lp->status, p.status);
      }
    }
}

// Display 2: the pivot log with its header, one line per iteration naming
// the entering variable and the leaving one (or the bound it flipped to).
TEST_F(PrimOpt, PivotLogNamesTheVariables) {
  dense_lp p = two_by_two();
  p.ub = {1, INF};  // x1 reaches its upper bound by a flip
  p.objval = -2.5;
  ASSERT_EQ(load_dense(env, lp, p), 0);
  const char *cols[] = {"x1", "x2"}, *rows[] = {"r1", "r2"};
  ASSERT_EQ(VNTchgcolname(env, lp, 2, std::vector<int>{0, 1}.data(), const_cast<char **>(cols)), 0);
  ASSERT_EQ(VNTchgrowname(env, lp, 2, std::vector<int>{0, 1}.data(), const_cast<char **>(rows)), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PPRIIND, 4), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);  // the loop's log alone
  ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
  ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
  const std::string header = "\nIteration           Objective            In Variable           Out Variable\n";
  ASSERT_EQ(results.rfind(header, 0), 0u) << results;
  // Each line: iteration (6), phase mark (3), objective (20), entering (23)
  // and the leaving variable (23) or the flip.
  std::vector<std::string> lines;
  for (size_t at = header.size(), nl; (nl = results.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(results.substr(at, nl - at));
  ASSERT_EQ(int(lines.size()), VNTgetitcnt(env, lp)) << results;
  bool flip = false, slack = false;
  for (const std::string &l : lines) {
    SCOPED_TRACE(l);
    ASSERT_GE(l.size(), 52u);
    EXPECT_EQ(l.substr(0, 9), std::string(6 - std::to_string(&l - &lines[0] + 1).size(), ' ') +
                                   std::to_string(&l - &lines[0] + 1) + "   ");
    const std::string in = l.substr(29, 23);
    EXPECT_TRUE(in == std::string(21, ' ') + "x1" || in == std::string(21, ' ') + "x2") << in;
    const std::string out = l.substr(52);
    flip |= out == "    goes to upper bound";
    slack |= out == std::string(15, ' ') + "r1 slack" || out == std::string(15, ' ') + "r2 slack";
    if (out.find("goes to") == std::string::npos) {
      EXPECT_EQ(out.size(), 23u) << out;
    }
  }
  EXPECT_TRUE(flip) << results;
  EXPECT_TRUE(slack) << results;
}

// The loop refuses a pricing kind outside -1 to 4 (the parameter's range
// keeps it from the API) and leaves the problem's data as loaded.
TEST_F(PrimOpt, PricingKindOutsideTheRangeIsRefused) {
  const dense_lp p = two_by_two();
  for (int kind : {-2, 5}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    spx_loop_args args;
    args.kind = kind;
    EXPECT_EQ(lpopt_primal_simplex_loop(env, lp, args), VNTERR_PRIIND);
    ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
    EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL);
  }
}

TEST_F(PrimOpt, LimitsAndStops) {
  // The covering LP needs a phase 1 from the slack basis; the plain one
  // needs two phase-2 iterations.
  struct limit_case {
    const char *name;
    bool covering;
    int param;
    double value;
    int status;
    int64_t itcnt;  // -1: not checked
    int pfeas;
  };
  const limit_case cases[] = {
      {"iteration limit 0, phase 1", true, VNT_PARAM_ITLIM, 0, 10, 0, 0},
      {"iteration limit 0, phase 2", false, VNT_PARAM_ITLIM, 0, 10, 0, 1},
      {"iteration limit 1", false, VNT_PARAM_ITLIM, 1, 10, 1, 1},
      {"time limit 0", false, VNT_PARAM_TILIM, 0, 11, 0, 1},
      {"objective lower limit", false, VNT_PARAM_OBJLLIM, -1, 12, -1, 1},
      {"deterministic time limit", false, VNT_PARAM_DETTILIM, 0, 25, 0, 1},
  };
  for (const limit_case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    // The limits are those of the loop: presolve would meet them first.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    dense_lp p = two_by_two();
    if (c.covering) {
      p.obj = {1, 1};
      p.sense = "GG";
    }
    ASSERT_EQ(load_dense(env, lp, p), 0);
    if (c.param == VNT_PARAM_ITLIM) {
      ASSERT_EQ(VNTsetlongparam(env, c.param, VNTLONG(c.value)), 0);
    } else {
      ASSERT_EQ(VNTsetdblparam(env, c.param, c.value), 0);
    }
    ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
    EXPECT_EQ(lp->status, c.status);
    if (c.itcnt >= 0) {
      EXPECT_EQ(lp->soln->itcnt, c.itcnt);
    }
    // A stop never claims a side it did not establish.
    EXPECT_EQ(lp->soln->pfeas, c.pfeas);
    EXPECT_EQ(lp->soln->dfeas, 0);
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
  expect_stop_requests(env, lp, VNTprimopt, VNT_CALLBACK_PRIMAL);
  expect_mip_refused(env, lp, VNTprimopt, errors);
}

TEST_F(PrimOpt, ParametersRandomStateAndLog) {
  dense_lp p = two_by_two();
  p.obj = {1, 1};
  p.sense = "GG";
  ASSERT_EQ(load_dense(env, lp, p), 0);
  util_set_seed(env, 12345);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
  // The log of the loop alone.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  const genparams before = *env->gen;
  for (int display : {0, 1}) {
    SCOPED_TRACE(display);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, display), 0);
    results.clear();
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL);
    EXPECT_EQ(util_get_seed(env), 12345u);
    EXPECT_EQ(env->gen->LU_ABORT_CHECKS, before.LU_ABORT_CHECKS);
    EXPECT_EQ(env->gen->PRESOLVE_MESSAGES, before.PRESOLVE_MESSAGES);
    EXPECT_EQ(env->gen->ADVIND, before.ADVIND);
    EXPECT_EQ(env->gen->PERIND, before.PERIND);
    if (display == 0) {
      EXPECT_EQ(results, "");
    } else {
      // Perturbation on: the walls move before the first iteration and
      // are put back before the end is confirmed. (The one phase-1 step
      // passes into phase 2, where the pricing may switch before the
      // first log line.)
      EXPECT_EQ(results.rfind("Perturbation started.\n", 0), 0u) << results;
      EXPECT_LT(results.find("\nIteration log . . .\n"), results.find("Removing perturbation.\n")) << results;
      EXPECT_NE(results.find("Iteration:     1    "), std::string::npos) << results;
      EXPECT_NE(results.find("Objective     = "), std::string::npos) << results;
      EXPECT_NE(results.find("Removing perturbation.\n"), std::string::npos) << results;
    }
  }
}

}  // namespace

namespace {

// The dual simplex with its primal clean-up after unperturbing (hidden
// parameter 1096: never, automatic, always) reaches the same optima.
TEST_F(PrimOpt, DualSimplexWithPrimalCleanup) {
  for (int mode : {-1, 0, 1}) {
    for (const dense_lp &p : lp_table()) {
      SCOPED_TRACE(p.name + " 1096=" + std::to_string(mode));
      ASSERT_EQ(VNTsetdefaults(env), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
      env->gen->FINISH_OTHER_SIMPLEX = mode;
      ASSERT_EQ(load_dense(env, lp, p), 0);
      ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
      ASSERT_TRUE(status_matches(lp->status, p.status)) << lp->status;
      if (p.status != VNT_STAT_OPTIMAL) continue;
      EXPECT_EQ(lp->soln->method, 2);
      const user_soln u = read_solution(env, lp, p);
      EXPECT_NEAR(u.obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
      expect_kkt(p, u);
    }
  }
}

// The primal simplex with its dual clean-up after unperturbing (1096:
// never, automatic, always) through both entries: the dual iterations run
// on the primal's basis and hand it back for the primal to confirm, so
// every status, optimum and record stays the primal's, also on the
// infeasible and unbounded LPs where the clean-up meets no optimum.
TEST_F(PrimOpt, PrimalSimplexWithDualCleanup) {
  for (int mode : {-1, 0, 1}) {
    for (const bool lpopt : {false, true}) {
      for (const dense_lp &p : lp_table()) {
        SCOPED_TRACE(p.name + " 1096=" + std::to_string(mode) + (lpopt ? " VNTlpopt" : " VNTprimopt"));
        ASSERT_EQ(VNTsetdefaults(env), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
        ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPPER, 0.1), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, lpopt ? 1 : 0), 0);
        env->gen->FINISH_OTHER_SIMPLEX = mode;
        ASSERT_EQ(load_dense(env, lp, p), 0);
        ASSERT_EQ(lpopt ? VNTlpopt(env, lp) : VNTprimopt(env, lp), 0) << errors;
        ASSERT_TRUE(status_matches(lp->status, p.status)) << lp->status;
        EXPECT_EQ(env->gen->FINISH_OTHER_SIMPLEX, mode);
        if (p.status != VNT_STAT_OPTIMAL) continue;
        EXPECT_EQ(lp->soln->method, 1);
        EXPECT_EQ(lp->dual, nullptr);
        const user_soln u = read_solution(env, lp, p);
        EXPECT_NEAR(u.obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
        expect_kkt(p, u);
      }
    }
  }
}

// A reduced cost inside the optimality tolerance on a column with a long
// way to its other bound moves the objective by far more than the
// tolerance: neither loop accepts it at its first optimal end (both demand
// a tenth of the tolerance there), so the column goes to its upper bound.
TEST_F(PrimOpt, SmallReducedCostOnALongRangeIsNotAccepted) {
  const dense_lp p{.name = "longrange", .obj = {-5e-7, 1}, .lb = {0, 0}, .ub = {1e6, 1}, .a = {{1, 1}},
                   .rhs = {2e6}, .rng = {}, .sense = "L", .objval = -0.5};
  for (auto optimize : {VNTprimopt, VNTdualopt}) {
    reload(p, -1);
    ASSERT_EQ(optimize(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
    const user_soln u = read_solution(env, lp, p);
    EXPECT_NEAR(u.obj, p.objval, 1e-9);
    EXPECT_NEAR(u.x[0], 1e6, 1e-6);
  }
}

// Phase 1 passes the breakpoints of infeasible basic variables while the
// sum of violations still falls along the step. From the slack basis x
// rises from 0 and makes the rows x >= 1, 2, 3 feasible one after the
// other: one step takes x to 3 (stopping at each breakpoint took three). A
// row x <= 10 that is met only beyond the last turn changes nothing; a
// row x <= 2 turns the slope at 2, where phase 1 ends infeasible. The
// objective is zero, so phase 1 prices the violations alone (a weighted
// objective would turn the slope earlier).
TEST_F(PrimOpt, PhaseOnePassesTheBreakpointsOfInfeasibleRows) {
  struct breakpoint_case {
    std::string sense;
    std::vector<double> rhs;
    int status;
    double x;
  };
  const std::vector<breakpoint_case> cases = {
      {"GGG", {1, 2, 3}, 1, 3.0},
      {"GGGL", {1, 2, 3, 10}, 1, 3.0},
      {"GGL", {1, 3, 2}, 3, 2.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sense);
    dense_lp p;
    p.name = "breakpoints";
    p.obj = {0};
    p.lb = {0};
    p.ub = {INF};
    p.a.assign(c.rhs.size(), std::vector<double>{1});
    p.rhs = c.rhs;
    p.sense = c.sense;
    reload(p, -1);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
    EXPECT_EQ(lp->status, c.status);
    EXPECT_EQ(lp->soln->itcnt, 1);
    double x = -1;
    ASSERT_EQ(VNTgetx(env, lp, &x, 0, 0), 0);
    EXPECT_NEAR(x, c.x, 1e-9);
  }
}

// The only improving column blocks on a pivot that is tiny next to the
// column's largest entry (1 against 1e9), which the ratio test refuses on
// every fresh factor: the refused candidate is pivoted in by force instead
// of ending the run as singular.
TEST_F(PrimOpt, RefusedOnlyCandidateIsPivotedInByForce) {
  const dense_lp p{.name = "tinypivot", .objsen = -1, .obj = {1, 0}, .lb = {0, 0}, .ub = {INF, INF},
                   .a = {{1e9, 1}, {1, 0}}, .rhs = {1e12, 1}, .rng = {}, .sense = "LL", .objval = 1};
  reload(p, -1);
  ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
  ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
  const user_soln u = read_solution(env, lp, p);
  EXPECT_NEAR(u.obj, 1, 1e-9);
  expect_kkt(p, u);
}

// A start whose nonbasic columns sit strictly between their bounds (the
// superbasic values the pivoting functions leave) is solved to the optimum
// with a basic solution: every column with a finite bound ends basic or at
// a bound, the superbasic set empty. Values on the improving side of a
// bound make the loop move them; those that price out are cleaned up at the
// end.
TEST_F(PrimOpt, SuperbasicStartEndsWithABasicOptimum) {
  // Every column prices out at 0: superbasic values stay optimal and only
  // the clean-up moves them.
  const dense_lp tie{.name = "tie", .obj = {1, 1, 1, 1}, .lb = {0, 0, 0, -INF}, .ub = {1, 1, 1, 3},
                     .a = {{1, 1, 1, 1}, {0, 0, 0, 1}}, .rhs = {2, 0}, .rng = {}, .sense = "GG", .objval = 2};
  std::vector<dense_lp> table = lp_table();
  table.push_back(tie);
  for (int scaind : {-1, 0})
  for (const dense_lp &p : table) {
    if (p.status != VNT_STAT_OPTIMAL) continue;
    SCOPED_TRACE(p.name + " scaling " + std::to_string(scaind));
    reload(p, scaind);
    ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
    const int n = int(p.obj.size());
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      if (lp->soln->varstat[j] == VSTAT_BASIC) continue;
      double lb, ub;
      spx_var_bounds(lp, j, &lb, &ub);
      if (lb == ub || (lb <= -INF && ub >= INF)) continue;
      ind.push_back(j);
      val.push_back(lb > -INF && ub < INF ? lb + 0.3 * (ub - lb) : lb > -INF ? lb + 2.5 : ub - 2.5);
    }
    if (ind.empty()) continue;
    ASSERT_EQ(spx_set_superbasics(lp, int(ind.size()), ind.data(), val.data(), env_clock(env)), 0);
    ASSERT_EQ(lp->soln->sbcols->count, int(ind.size()));
    // Stopped before any move, the run says the superbasics are there.
    VNTLONG itlim = 0;
    ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_ITLIM, &itlim), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, 0), 0);
    results.clear();
    ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, VNT_STAT_ABORT_IT_LIM);
    EXPECT_NE(results.find("Primal superbasis exists (" + std::to_string(ind.size()) + ")."), std::string::npos);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, itlim), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
    EXPECT_EQ(lp->soln->sbcols->count, 0);
    const user_soln u = read_solution(env, lp, p);
    EXPECT_NEAR(u.obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
    expect_kkt(p, u);
    expect_valid_basis(env, lp, p);
    std::vector<int> cstat(static_cast<size_t>(n)), rstat(p.rhs.size());
    ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    for (int j = 0; j < n; ++j) {
      const double x = u.x[size_t(j)], l = p.lb[size_t(j)], h = p.ub[size_t(j)];
      const int cs = cstat[size_t(j)];
      if (cs == VNT_AT_LOWER) {
        EXPECT_NEAR(x, l, 1e-9 * (1 + std::fabs(l))) << "column " << j;
      } else if (cs == VNT_AT_UPPER) {
        EXPECT_NEAR(x, h, 1e-9 * (1 + std::fabs(h))) << "column " << j;
      } else if (cs == VNT_FREE_SUPER) {
        EXPECT_TRUE(l <= -INF && h >= INF) << "column " << j;
      }
    }
  }
}

}  // namespace

namespace {

// The loaded LP as a dense table (for the independent KKT check).
dense_lp read_dense(VNTENVptr env, VNTLPptr lp, const std::string &name) {
  dense_lp p;
  p.name = name;
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  p.objsen = VNTgetobjsen(env, lp);
  p.obj.resize(size_t(n));
  p.lb.resize(size_t(n));
  p.ub.resize(size_t(n));
  p.rhs.resize(size_t(m));
  p.sense.resize(size_t(m));
  EXPECT_EQ(VNTgetobj(env, lp, p.obj.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetlb(env, lp, p.lb.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetub(env, lp, p.ub.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetrhs(env, lp, p.rhs.data(), 0, m - 1), 0);
  EXPECT_EQ(VNTgetsense(env, lp, p.sense.data(), 0, m - 1), 0);
  p.a.assign(size_t(m), std::vector<double>(size_t(n), 0.0));
  int nz = 0, surplus = 0;
  std::vector<int> beg(size_t(n) + 1), ind(size_t(8 * m));
  std::vector<double> val(ind.size());
  EXPECT_EQ(VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), int(ind.size()), &surplus, 0, n - 1), 0);
  beg[size_t(n)] = nz;
  for (int j = 0; j < n; ++j)
    for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) p.a[size_t(ind[size_t(k)])][size_t(j)] = val[size_t(k)];
  return p;
}

// At the optimum found under a perturbation, hidden parameter 1096 decides
// how the run ends once the perturbation is removed: at 1 the dual simplex
// finishes (on this covering LP with a large perturbation the basis left is
// primal infeasible, so the dual iterates: its log lines appear and the
// iterations go on from the primal's count), at -1 the primal goes on
// alone. Either way the same optimum with a valid basis, the record the
// primal's, and the parameters as they were.
TEST_F(PrimOpt, DualFinishAfterRemovingThePerturbation) {
  covering_spec c;
  c.m = 160;
  c.n = 80;
  for (unsigned seed : {1u, 2u}) {
    c.seed = seed;
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(load_covering(env, lp, c), 0);
    const dense_lp p = read_dense(env, lp, "covering seed " + std::to_string(seed));
    ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
    double want = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &want), 0);
    for (int mode : {-1, 0, 1}) {
      SCOPED_TRACE(p.name + " 1096=" + std::to_string(mode));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPPER, 0.1), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
      env->gen->FINISH_OTHER_SIMPLEX = mode;
      ASSERT_EQ(load_covering(env, lp, c), 0);
      results.clear();
      ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
      ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL) << results;
      const size_t removed = results.find("Removing perturbation.\n");
      ASSERT_NE(removed, std::string::npos) << results;
      const size_t dual = results.find("   Dual objective     = ");
      if (mode == 1) {
        ASSERT_NE(dual, std::string::npos) << results;
        EXPECT_GT(dual, removed);
        // The dual's first line carries on from the primal's iterations.
        const long long first = std::atoll(results.c_str() + results.rfind("Iteration:", dual) + 10);
        EXPECT_GT(first, 1) << results;
        EXPECT_GE(VNTgetitcnt(env, lp), first);
      } else if (mode == -1) {
        EXPECT_EQ(dual, std::string::npos) << results;
      }
      EXPECT_EQ(env->gen->FINISH_OTHER_SIMPLEX, mode);
      EXPECT_EQ(env->gen->PERIND, 1);
      EXPECT_EQ(env->gen->ADVIND, 1);
      EXPECT_EQ(lp->soln->method, 1);
      EXPECT_EQ(lp->soln->pfeas, 1);
      EXPECT_EQ(lp->soln->dfeas, 1);
      const user_soln u = read_solution(env, lp, p);
      EXPECT_NEAR(u.obj, want, 1e-9 * (1 + std::fabs(want)));
      expect_kkt(p, u);
      expect_valid_basis(env, lp, p);
    }
  }
}

}  // namespace
