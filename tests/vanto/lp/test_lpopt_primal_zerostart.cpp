// The zero-objective start of the primal simplex: when the activity test
// takes the path, what the path leaves behind (objective, parameters, no
// presolve record), and runs that continue from its basis to the optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "covering_lp.h"
#include "dualopt_testutil.h"
#include "base/env.h"
#include "problem/prob_lp.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "base/param.h"
#include "presolve/pre.h"
#include "problem/prob_records.h"

namespace {

class ZeroStart : public LpOptTest {
 protected:
  std::vector<double> objective() {
    const int n = VNTgetnumcols(env, lp);
    std::vector<double> c(static_cast<size_t>(n));
    EXPECT_EQ(VNTgetobj(env, lp, c.data(), 0, n - 1), 0);
    return c;
  }
  // The start's outputs.
  struct start_out {
    int pricing = 0, stop = 0, done = 0;
    int64_t count = 0;
  };
  start_out run_start() {
    start_out o;
    double markowitz = 0.01;
    EXPECT_EQ(lpopt_primal_feasibility_start(env, lp, &o.pricing, &o.stop, &o.count, &markowitz, &o.done), 0)
        << errors;
    return o;
  }
};

struct zs_case {
  const char *what;
  covering_spec lp;
  bool taken;
};

// The activity test with hidden parameter 1097 at 0: the path runs only for
// at least 2000 rows, a nonzero objective and a representative point that
// violates a row. Whatever the decision, the objective and the parameters
// are as before and no presolve record is left.
TEST_F(ZeroStart, ActivityTestDecidesAndTheProblemIsLeftAsItWas) {
  const zs_case cases[] = {
      {"1999 rows: never", {1999, 500, 3, false, false, 20}, false},
      {"2000 covering rows violated at x = 0", {2000, 500, 3, false, false, 20}, true},
      {"zero objective", {2000, 500, 3, false, true, 20}, false},
      {"packing rows hold at x = 0", {2000, 500, 3, true, false, 20}, false},
  };
  for (const zs_case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(load_covering(env, lp, c.lp), 0);
    const std::vector<double> before = objective();
    EXPECT_EQ(lpopt_primal_zero_start_looks_hard(env, lp), c.taken ? 1 : 0);
    const start_out o = run_start();
    EXPECT_EQ(o.done, c.taken ? 1 : 0);
    if (c.taken) {
      EXPECT_EQ(o.stop, 0);
      // A basis of the user's problem was carried back.
      EXPECT_TRUE(lp->basis && lp->basis->cstat && lp->basis->rstat);
    }
    EXPECT_EQ(objective(), before);
    EXPECT_EQ(lp->presolve, nullptr);
    EXPECT_EQ(env->gen->PRIMAL_ZERO_START, 0);
    EXPECT_EQ(env->gen->PRESOLVE_MESSAGES, 1);
    EXPECT_EQ(env->gen->PREIND, 1);
    EXPECT_EQ(env->gen->PREDUAL, 0);
  }
}

// Hidden parameter 1097 at 1 skips the test (even on a small LP) and prints
// the presolve time; the presolved problem is solved by the nested run (its
// phase-1 count returned) or, when presolve reduced everything, mapped back
// at once; a presolve that proves the LP infeasible ends the path with 0
// and no basis.
TEST_F(ZeroStart, ForcedPathAndPresolveOutcomes) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
  env->gen->PRIMAL_ZERO_START = 1;
  struct forced_case {
    const char *what;
    dense_lp p;
    bool done, nested;
  };
  // x0 + x1 >= 1 with a fixed column (presolve removes it, the rest stays).
  dense_lp small{"small", 1, {1, 2, 3}, {0, 0, 0}, {INF, INF, 0}, {{1, 1, 1}, {1, 3, 0}}, {1, 2}, {}, "GG", 1, 0};
  dense_lp infeasible{"infeasible", 1, {1, 1}, {0, 0}, {1, 1}, {{1, 1}}, {3}, {}, "G", 3, 0};
  // Mixed signs: presolve keeps rows and columns for the nested run.
  dense_lp mixed{"mixed", 1, {1, 1, 1, 1, 0}, {0, 0, 0, 0, 0}, {5, 5, 5, 5, 0},
                 {{1, -1, 1, 0, 1}, {0, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {1, -1, -1, 1, 0}}, {1, 1, 10, -1}, {}, "GGLG", 1, 0};
  const forced_case cases[] = {
      {"small LP", small, true, false}, {"mixed signs", mixed, true, true}, {"infeasible by presolve", infeasible, false, false}};
  for (const forced_case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(load_dense(env, lp, c.p), 0);
    results.clear();
    const start_out o = run_start();
    EXPECT_EQ(o.done, c.done ? 1 : 0);
    // The nested run on the presolved problem made phase-1 iterations.
    if (c.nested) {
      EXPECT_GT(o.count, 0);
    }
    EXPECT_NE(results.find("Presolve time = "), std::string::npos) << results;
    EXPECT_EQ(env->gen->PRIMAL_ZERO_START, 1);
    EXPECT_EQ(lp->presolve, nullptr);
    std::vector<double> c_after(c.p.obj.size());
    ASSERT_EQ(VNTgetobj(env, lp, c_after.data(), 0, int(c_after.size()) - 1), 0);
    EXPECT_EQ(c_after, c.p.obj);
  }
}

// The primal loop with the start (forced, and by the test) reaches the
// dual simplex's optimum, counting the start's iterations; the loop's
// parameters are back afterwards.
TEST_F(ZeroStart, LoopContinuesFromTheFeasibleBasis) {
  covering_spec spec{2000, 500, 5, false, false, 20};
  ASSERT_EQ(load_covering(env, lp, spec), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
  ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
  const double reference = lp->soln->objval;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  for (int mode : {0, 1}) {
    SCOPED_TRACE("1097 = " + std::to_string(mode));
    ASSERT_EQ(load_covering(env, lp, spec), 0);
    env->gen->PRIMAL_ZERO_START = mode;
    double markowitz = 0.01;
    int once = 1;
    spx_loop_args args;
    args.markowitz = &markowitz;
    args.resolve_once = &once;
    ASSERT_EQ(lpopt_primal_simplex_loop(env, lp, args), 0) << errors;
    ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
    EXPECT_NEAR(lp->soln->objval, reference, 1e-9 * std::fabs(reference));
    expect_one_basic_per_row(env, lp, spec.n, spec.m);
    EXPECT_EQ(env->gen->ADVIND, 1);  // the default, put back
    EXPECT_EQ(env->gen->PRIMAL_ZERO_START, mode);
    EXPECT_EQ(env->gen->PREIND, 1);
  }
}

}  // namespace
