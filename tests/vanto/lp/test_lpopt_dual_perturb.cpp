// The dual simplex against degeneracy: the cost perturbation started at the
// start of a run (VNT_PARAM_PERIND) or by the progress monitor when the
// objective stalls, the leaving costs perturbed while it is in force, and its
// removal before the run ends, so that the answer is the problem's own;
// the cost shifts the ratio test asks for; and the steepest-edge weights of
// a crash start and across factor rebuilds inside a basis change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "covering_lp.h"
#include "dualopt_testutil.h"
#include "problem/prob_lp.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_dual_run.h"
#include "problem/prob_records.h"

namespace {

class DualPerturb : public LpOptTest {};

// n x n assignment LP with costs from {1, 2, 3}: many ties, so the dual
// simplex meets degenerate pivots. The optimum by enumeration.
dense_lp assignment(int n, unsigned seed, int objsen) {
  dense_lp p;
  p.name = "assignment" + std::to_string(n) + "_" + std::to_string(seed) + (objsen < 0 ? "_max" : "");
  p.objsen = objsen;
  std::vector<double> c(size_t(n * n));
  unsigned s = seed;
  for (double &v : c) {
    s = s * 1103515245u + 12345u;
    v = double(1 + (s >> 16) % 3);
  }
  p.obj = c;
  if (objsen < 0)
    for (double &v : p.obj) v = -v;
  p.lb.assign(c.size(), 0.0);
  p.ub.assign(c.size(), INF);
  p.a.assign(size_t(2 * n), std::vector<double>(c.size(), 0.0));
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      p.a[size_t(i)][size_t(i * n + k)] = 1;
      p.a[size_t(n + k)][size_t(i * n + k)] = 1;
    }
  p.rhs.assign(size_t(2 * n), 1.0);
  p.sense.assign(size_t(2 * n), 'E');
  std::vector<int> perm(static_cast<size_t>(n), 0);
  std::iota(perm.begin(), perm.end(), 0);
  double best = 1e300;
  do {
    double z = 0;
    for (int i = 0; i < n; ++i) z += c[size_t(i * n + perm[size_t(i)])];
    best = std::min(best, z);
  } while (std::next_permutation(perm.begin(), perm.end()));
  p.objval = objsen < 0 ? -best : best;
  return p;
}

// The run ended on the problem's own costs: working costs back, nothing in
// force, a dual feasible optimum that passes the KKT check.
void expect_problem_costs_back(VNTENVptr env, VNTLPptr lp, const dense_lp &p) {
  ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
  const user_soln u = read_solution(env, lp, p);
  EXPECT_NEAR(u.obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
  expect_kkt(p, u);
  EXPECT_EQ(lp->soln->dfeas, 1);
  ASSERT_NE(lp->dual, nullptr);
  ASSERT_NE(lp->dual->perturb, nullptr);
  EXPECT_EQ(lp->dual->perturb->active, 0);
  EXPECT_EQ(lp->dual->perturb->nshift, 0);
  for (size_t j = 0; j < p.obj.size(); ++j) EXPECT_EQ(lp->dual->cost[j], p.obj[j]) << j;
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST_F(DualPerturb, StartedByParameterAndRemovedBeforeTheEnd) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
  for (int objsen : {1, -1})
    for (unsigned seed : {1u, 7u, 42u}) {
      const dense_lp p = assignment(6, seed, objsen);
      SCOPED_TRACE(p.name);
      reload(p, 0);
      results.clear();
      ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
      EXPECT_EQ(count_of(results, "Perturbation started.\n"), 1u) << results;
      EXPECT_GE(count_of(results, "Removing perturbation.\n"), 1u) << results;
      expect_problem_costs_back(env, lp, p);
    }
}

TEST_F(DualPerturb, ProgressMonitorPerturbsAStalledRun) {
  // An allowance of one iteration: the first degenerate stretch starts a
  // perturbation; an allowance beyond the run's length never does.
  for (int perlim : {1, 1000000}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERLIM, perlim), 0);
    bool started = false;
    for (unsigned seed : {3u, 11u, 29u, 101u}) {
      const dense_lp p = assignment(7, seed, 1);
      SCOPED_TRACE(p.name + " allowance " + std::to_string(perlim));
      reload(p, 0);
      results.clear();
      ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
      started |= results.find("Perturbation started.\n") != std::string::npos;
      if (perlim > 1) { EXPECT_EQ(results.find("erturbation started."), std::string::npos) << results; }
      expect_problem_costs_back(env, lp, p);
    }
    if (perlim == 1) { EXPECT_TRUE(started) << "no stall perturbed any run"; }
  }
}

TEST_F(DualPerturb, SmallLpsUnderPerturbation) {
  // The whole table with the perturbation in force from the start and with
  // the monitor at its most eager: statuses and optima unchanged.
  for (int mode : {0, 1}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, mode == 0 ? 1 : 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERLIM, mode == 0 ? 0 : 1), 0);
    for (const dense_lp &p : lp_table()) {
      SCOPED_TRACE(p.name + (mode == 0 ? " perturbed from the start" : " eager monitor"));
      reload(p, 0);
      solved_as_expected(env, lp, p, VNTdualopt, errors);
    }
  }
}

// On perturbed costs the objective limit stops a run only on a bound that
// the duals of the problem's own costs prove. min x1 + 2 x2 + e f over
// x1 + x2 >= 2, x1 - x2 <= 1, f in no row: the first basis (x1 = 2) has
// the phase-2 objective 2, past the limit 1.5, and the optimum is 2.5 at
// f's bound. A reduced cost e of f towards a side without a bound, however
// small, proves nothing (the problem goes to minus infinity along f): the
// run goes on to its optimum within tolerances. Towards a finite bound, or
// with e = 0, the bound is proven and the run stops there.
TEST_F(DualPerturb, ObjectiveLimitStopsOnlyOnAProvenBound) {
  struct limit_case {
    double e, flb, fub;
    bool stops;
  };
  const limit_case cases[] = {
      {0, -INF, INF, true},     {1e-13, -INF, INF, false}, {-1e-13, -INF, INF, false},
      {1e-13, -5, INF, true},   {-1e-13, -5, INF, false},  {-1e-13, -INF, 5, true},
      {1e-13, -INF, 5, false},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJULIM, 1.5), 0);
  for (const limit_case &c : cases) {
    SCOPED_TRACE("e " + std::to_string(c.e) + " bounds " + std::to_string(c.flb) + " " + std::to_string(c.fub));
    dense_lp p;
    p.name = "limit";
    p.obj = {1, 2, c.e};
    p.lb = {0, 0, c.flb};
    p.ub = {INF, INF, c.fub};
    p.a = {{1, 1, 0}, {1, -1, 0}};
    p.rhs = {2, 1};
    p.sense = "GL";
    reload(p, 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    if (c.stops) {
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_OBJ_LIM);
      EXPECT_GT(z, 1.5);
      EXPECT_LE(z, 2.5 + 1e-9);
    } else {
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      EXPECT_NEAR(z, 2.5, 1e-9);
    }
  }
}

}  // namespace

namespace {

// Steepest-edge weights across factor rebuilds inside the basis change (the
// factor sorts the basis positions now and then): every saved weight still
// belongs to its variable, ||e_k' B^-1||^2 for the variable at position k,
// as the exact update from the slack basis keeps it.
TEST_F(DualPerturb, SteepestEdgeWeightsFollowTheirVariables) {
  for (unsigned seed : {5u, 6u}) {
    SCOPED_TRACE(seed);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "covering");
    ASSERT_EQ(st, 0);
    const covering_spec spec{400, 900, seed};
    ASSERT_EQ(load_covering(env, lp, spec), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
    ASSERT_GT(lp->soln->itcnt, 200);
    const int m = spec.m;
    std::vector<double> norm(static_cast<size_t>(m)), row(static_cast<size_t>(m));
    std::vector<int> head(static_cast<size_t>(m));
    int len = 0;
    ASSERT_EQ(VNTgetdnorms(env, lp, norm.data(), head.data(), &len), 0);
    ASSERT_EQ(len, m);
    int wrong = 0;
    double worst = 0;
    for (int k = 0; k < m; ++k) {
      ASSERT_EQ(VNTbinvrow(env, lp, k, row.data()), 0);
      double s = 0;
      for (double v : row) s += v * v;
      const double rel = std::fabs(norm[size_t(k)] - s) / std::max(1.0, s);
      worst = std::max(worst, rel);
      wrong += rel > 1e-6;
    }
    EXPECT_EQ(wrong, 0) << "largest relative error " << worst;
  }
}

}  // namespace

namespace {

// The ratio test's cost shift on a solved assignment LP's run context: a
// small dual infeasibility d (above -10 tol) is lifted to d + 10 tol, so
// that the shifted variable blocks a short positive step; a larger one goes
// to 0. The working cost moves by the same amount in the problem's sense.
// While shifting is off, and for a shift above 1000, nothing moves.
TEST_F(DualPerturb, RatioTestShiftLeavesRoomOfTenTolerances) {
  for (int objsen : {1, -1}) {
    const dense_lp p = assignment(4, 3, objsen);
    SCOPED_TRACE(p.name);
    reload(p, 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
    ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
    dualrun r;
    ASSERT_EQ(dual_run_open(r, env, lp), 0);
    int j = 0;
    while (j < r.nstruct && r.status[j] != VSTAT_LOWER) ++j;
    ASSERT_LT(j, r.nstruct);
    const double tol = lp->dual->p1dualtol;
    ASSERT_GT(tol, 0);
    struct shift_case {
      double before, after;
    };
    for (const shift_case &c : {shift_case{-0.1 * tol, 9.9 * tol}, shift_case{-5 * tol, 5 * tol},
                                shift_case{-20 * tol, 0.0}, shift_case{-2.0, 0.0}}) {
      SCOPED_TRACE(c.before);
      r.dj[j] = c.before;
      const double cost = r.c[j];
      double d = -1;
      ASSERT_EQ(dual_shift_for_ratio(r, j, &d), 1);
      EXPECT_NEAR(d, c.after, 1e-12 * tol);
      EXPECT_EQ(r.dj[j], d);
      EXPECT_NEAR(objsen * (r.c[j] - cost), c.after - c.before, 1e-12);
    }
    // Refusals leave everything as it was.
    const double cost = r.c[j];
    r.dj[j] = -2000;
    double d = 0;
    EXPECT_EQ(dual_shift_for_ratio(r, j, &d), 0);
    r.dj[j] = -0.5 * tol;
    r.ps->shifting = 0;
    EXPECT_EQ(dual_shift_for_ratio(r, j, &d), 0);
    EXPECT_EQ(r.dj[j], -0.5 * tol);
    EXPECT_EQ(r.c[j], cost);
    dual_run_close(r);
  }
}

}  // namespace
