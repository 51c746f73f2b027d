// The end-processing level of the dual simplex (hidden parameter FASTMIP,
// 0 to 3): above 0 a run whose tolerances are those in force takes its
// optimum and its stop at the objective limit on the updated factor, while
// level 0 confirms both on a fresh factorization. Either way the run reports
// the point of its final basis: the optimum of a solve from scratch, and at
// the objective limit an objective that is that of the reported x.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dualopt_testutil.h"
#include "factor/lu_record.h"
#include "prob_test_env.h"

namespace {

int factor_updates(VNTLPptr lp) {
  return lp->factor && lp->factor->factored ? lu_visit(lp->factor, [](auto *F) { return F->updates; }) : -1;
}

class DualEndLevel : public ProbEnv {
 protected:
  static constexpr int m = 60, n = 90;
  void SetUp() override {
    ProbEnv::SetUp();
    // Without presolve, so that the simplex runs on the problem itself and
    // its factor stays in it.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  }
  // Solves the generated LP, then halves the upper bound of every basic
  // structural column away from zero: the kept basis is dual feasible and
  // primal infeasible, so the re-solve pivots. Returns the first optimum.
  double solve_and_cut_back(VNTLPptr lp) {
    EXPECT_EQ(VNTdualopt(env, lp), 0);
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    std::vector<int> cstat(static_cast<size_t>(n));
    std::vector<double> x(static_cast<size_t>(n));
    EXPECT_EQ(VNTgetbase(env, lp, cstat.data(), nullptr), 0);
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    std::vector<int> ind;
    std::vector<double> bd;
    for (int j = 0; j < n; ++j)
      if (cstat[size_t(j)] == VNT_BASIC && x[size_t(j)] > 1e-3) ind.push_back(j), bd.push_back(0.5 * x[size_t(j)]);
    EXPECT_GE(ind.size(), 5u);
    const std::vector<char> lu(ind.size(), 'U');
    EXPECT_EQ(VNTchgbds(env, lp, int(ind.size()), ind.data(), lu.data(), bd.data()), 0);
    return z;
  }
  double fresh_optimum(VNTLPptr lp) {
    int st = 0;
    VNTLPptr copy = VNTcloneprob(env, lp, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
    EXPECT_EQ(VNTdualopt(env, copy), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    EXPECT_EQ(VNTgetstat(env, copy), VNT_STAT_OPTIMAL);
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, copy, &z), 0);
    VNTfreeprob(env, &copy);
    return z;
  }
  // The objective of the reported x, the largest violation of a row or
  // bound by it, and the largest disagreement of the reported slacks with
  // x and of the reported reduced costs with the reported duals.
  void measure(VNTLPptr lp, const dense_lp &p, double *cx, double *viol, double *mismatch) {
    std::vector<double> x(static_cast<size_t>(n)), dj(static_cast<size_t>(n)), pi(static_cast<size_t>(m)),
        slack(static_cast<size_t>(m));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetdj(env, lp, dj.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetpi(env, lp, pi.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetslack(env, lp, slack.data(), 0, m - 1), 0);
    *mismatch = 0;
    for (int j = 0; j < n; ++j) {
      double d = p.obj[size_t(j)];
      for (int i = 0; i < m; ++i) d -= p.a[size_t(i)][size_t(j)] * pi[size_t(i)];
      *mismatch = std::max(*mismatch, std::fabs(d - dj[size_t(j)]));
    }
    for (int i = 0; i < m; ++i) {
      double ax = 0;
      for (int j = 0; j < n; ++j) ax += p.a[size_t(i)][size_t(j)] * x[size_t(j)];
      *mismatch = std::max(*mismatch, std::fabs(p.rhs[size_t(i)] - ax - slack[size_t(i)]));
    }
    *cx = 0;
    *viol = 0;
    for (int j = 0; j < n; ++j) {
      *cx += p.obj[size_t(j)] * x[size_t(j)];
      double lb = 0, ub = 0;
      ASSERT_EQ(VNTgetlb(env, lp, &lb, j, j), 0);
      ASSERT_EQ(VNTgetub(env, lp, &ub, j, j), 0);
      *viol = std::max({*viol, lb - x[size_t(j)], x[size_t(j)] - ub});
    }
    for (int i = 0; i < m; ++i) {
      double ax = 0;
      for (int j = 0; j < n; ++j) ax += p.a[size_t(i)][size_t(j)] * x[size_t(j)];
      const double r = p.sense[size_t(i)] == 'L' ? ax - p.rhs[size_t(i)] : p.rhs[size_t(i)] - ax;
      *viol = std::max(*viol, r);
    }
  }
};

struct level_case {
  int level;
  bool limit;          // an objective limit between the two optima
  int status;          // expected status of the re-solve
  bool fresh_at_end;   // the run ends on a fresh factorization
};

TEST_F(DualEndLevel, ReSolveEndsOnTheUpdatedFactorOnlyAboveLevelZero) {
  const level_case cases[] = {
      {0, false, VNT_STAT_OPTIMAL, true},
      {2, false, VNT_STAT_OPTIMAL, false},
      {3, false, VNT_STAT_OPTIMAL, false},
      {0, true, VNT_STAT_ABORT_OBJ_LIM, true},
      {2, true, VNT_STAT_ABORT_OBJ_LIM, false},
  };
  for (const level_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << (c.limit ? " with objective limit" : ""));
    dense_lp p = generated_packing_lp(m, n, 9001u, 0.1);
    // Unit boxes: the ratio test flips bounds as well as pivots.
    for (double &u : p.ub) u = 1.0;
    VNTLPptr lp = new_dense_problem(env, "end-level", p);
    const double z0 = solve_and_cut_back(lp);
    const double z1 = fresh_optimum(lp);
    ASSERT_LT(z1, z0 - 1.0);
    // A maximisation: the run stops once its objective falls below the
    // lower limit, halfway down to the new optimum.
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJLLIM, c.limit ? 0.5 * (z0 + z1) : -1e75), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FASTMIP, c.level), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FASTMIP, 0), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJLLIM, -1e75), 0);
    ASSERT_EQ(VNTgetstat(env, lp), c.status);
    EXPECT_GT(VNTgetitcnt(env, lp), 1);
    const int updates = factor_updates(lp);
    if (c.fresh_at_end) EXPECT_EQ(updates, 0);
    else EXPECT_GT(updates, 0);
    double z = 0, cx = 0, viol = 0, mismatch = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    measure(lp, p, &cx, &viol, &mismatch);
    // The reported objective, slacks and reduced costs are those of the
    // reported point and duals.
    EXPECT_NEAR(z, cx, 1e-6 * (1 + std::fabs(z)));
    EXPECT_LE(mismatch, 1e-6);
    if (c.limit) {
      EXPECT_LT(z, 0.5 * (z0 + z1));
      EXPECT_GE(z, z1 - 1e-6 * (1 + std::fabs(z1)));
    } else {
      EXPECT_NEAR(z, z1, 1e-7 * (1 + std::fabs(z1)));
      EXPECT_LE(viol, 1e-6);
    }
    VNTfreeprob(env, &lp);
  }
}

}  // namespace
