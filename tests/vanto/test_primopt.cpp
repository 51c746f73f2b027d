// The primal simplex on small LPs built through the API: the same statuses
// and optima as the dual simplex (checked by the independent KKT test),
// limits and stops, the iteration log, and the parameters and random state
// after a run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "env.h"
#include "lp.h"
#include "param.h"
#include "probrecords.h"
#include "util.h"

namespace {

class PrimOpt : public LpOptTest {};

// Exactly one basic variable per row in the basis query.
void expect_valid_basis(VNTENVptr env, VNTLPptr lp, const dense_lp &p) {
  std::vector<int> cstat(p.obj.size()), rstat(p.rhs.size());
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  int basic = 0;
  for (int v : cstat) basic += v == 1;
  for (int v : rstat) basic += v == 1;
  EXPECT_EQ(basic, int(p.rhs.size()));
}

TEST_F(PrimOpt, SameOptimaAsTheDualOnTheLpTable) {
  // The loops themselves: presolve would decide the contradictory table
  // entry ("infeasible or unbounded") before they run.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  for (const dense_lp &p : lp_table()) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, p.status);
    EXPECT_EQ(lp->soln->method, 1);
    if (p.status != 1) continue;
    const user_soln u = read_solution(env, lp, p);
    EXPECT_NEAR(u.obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
    expect_kkt(p, u);
    EXPECT_EQ(lp->soln->pfeas, 1);
    EXPECT_EQ(lp->soln->dfeas, 1);
    expect_valid_basis(env, lp, p);
    // The dual simplex agrees, also when it starts from the primal's basis.
    ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, 1);
    EXPECT_NEAR(read_solution(env, lp, p).obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
  }
}

TEST_F(PrimOpt, WarmStartFromTheDualsBasisAndLpoptMethod) {
  const dense_lp p = lp_table()[8];
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
  ASSERT_EQ(lp->status, 1);
  EXPECT_EQ(lp->soln->itcnt, 0);
  expect_kkt(p, read_solution(env, lp, p));
  // VNTlpopt with method 1 reaches the primal simplex.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(lp->status, 1);
  EXPECT_EQ(lp->soln->method, 1);
  expect_kkt(p, read_solution(env, lp, p));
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
    if (c.param == VNT_PARAM_ITLIM)
      ASSERT_EQ(VNTsetlongparam(env, c.param, VNTLONG(c.value)), 0);
    else
      ASSERT_EQ(VNTsetdblparam(env, c.param, c.value), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
    EXPECT_EQ(lp->status, c.status);
    if (c.itcnt >= 0) EXPECT_EQ(lp->soln->itcnt, c.itcnt);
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
    EXPECT_EQ(lp->status, 1);
    EXPECT_EQ(util_get_seed(env), 12345u);
    EXPECT_EQ(env->gen->h1137, before.h1137);
    EXPECT_EQ(env->gen->h1043, before.h1043);
    EXPECT_EQ(env->gen->ADVIND, before.ADVIND);
    EXPECT_EQ(env->gen->PERIND, before.PERIND);
    if (display == 0) {
      EXPECT_EQ(results, "");
    } else {
      EXPECT_EQ(results.rfind("\nIteration log . . .\n", 0), 0u) << results;
      EXPECT_NE(results.find("Iteration:     1    "), std::string::npos) << results;
      EXPECT_NE(results.find("Objective     = "), std::string::npos) << results;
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
      // The loop itself, without presolve deciding the contradictory entry.
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
      env->gen->h1096 = mode;
      ASSERT_EQ(load_dense(env, lp, p), 0);
      ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
      ASSERT_EQ(lp->status, p.status);
      if (p.status != 1) continue;
      EXPECT_EQ(lp->soln->method, 2);
      const user_soln u = read_solution(env, lp, p);
      EXPECT_NEAR(u.obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
      expect_kkt(p, u);
    }
  }
}

}  // namespace
