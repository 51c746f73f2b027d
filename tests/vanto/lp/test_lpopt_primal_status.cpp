// What the primal simplex claims when it stops early or fails: the
// feasibility flags of limit stops (also under perturbation) hold for the
// values reported, and a failure in any allocation of a run (the end
// confirmation's factorization included) is reported as an error that
// leaves no optimal status behind and the problem's data as loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "base/env.h"
#include "problem/prob_lp.h"
#include "base/mem.h"
#include "problem/prob_records.h"

namespace {

class PrimStatus : public LpOptTest {};

// Largest bound or row violation of x in the user's problem.
double primal_violation(const dense_lp &p, const std::vector<double> &x) {
  double v = 0;
  const size_t m = p.rhs.size(), n = p.obj.size();
  for (size_t j = 0; j < n; ++j) v = std::max({v, p.lb[j] - x[j], x[j] - p.ub[j]});
  for (size_t i = 0; i < m; ++i) {
    double ax = 0;
    for (size_t j = 0; j < n; ++j) ax += p.a[i][j] * x[j];
    const double r = p.rhs[i];
    const char s = p.sense[i];
    const double g = s == 'R' ? p.rng[i] : 0.0;
    const double lo = s == 'L' ? -INF : s == 'R' ? std::min(r, r + g) : r;
    const double hi = s == 'G' ? INF : s == 'R' ? std::max(r, r + g) : r;
    v = std::max({v, lo - ax, ax - hi});
  }
  return v;
}

// Largest wrong-signed reduced cost of a column strictly inside the room
// its bounds leave (minimisation sign).
double dual_violation(const dense_lp &p, const std::vector<double> &x, const std::vector<double> &dj) {
  double v = 0;
  for (size_t j = 0; j < p.obj.size(); ++j) {
    const double d = p.objsen * dj[j];
    if (x[j] > p.lb[j] + 1e-9) v = std::max(v, d);
    if (x[j] < p.ub[j] - 1e-9) v = std::max(v, -d);
  }
  return v;
}

// Every iteration limit from 0 up to the optimum's count, with and without
// perturbation (from the start or by the progress monitor): a run that claims primal feasibility reports a feasible x,
// one that claims dual feasibility reports reduced costs of the right sign,
// and a limit stop never claims dual feasibility.
TEST_F(PrimStatus, LimitStopsClaimOnlyWhatHolds) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  for (int perturb : {0, 1, 2})
  for (const dense_lp &p : lp_table()) {
    if (p.status != VNT_STAT_OPTIMAL) continue;
    // 2: started by the progress monitor after one iteration.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, perturb == 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERLIM, perturb == 2 ? 1 : 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 2100000000), 0);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    const int full = VNTgetitcnt(env, lp);
    for (int lim = 0; lim <= full; ++lim) {
      SCOPED_TRACE(p.name + " perturbation " + std::to_string(perturb) + " limit " + std::to_string(lim));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, lim), 0);
      ASSERT_EQ(load_dense(env, lp, p), 0);
      ASSERT_EQ(VNTprimopt(env, lp), 0) << errors;
      int method = 0, stype = 0, pfeas = 0, dfeas = 0;
      ASSERT_EQ(VNTsolninfo(env, lp, &method, &stype, &pfeas, &dfeas), 0);
      const int stat = VNTgetstat(env, lp);
      ASSERT_TRUE(stat == VNT_STAT_OPTIMAL || stat == VNT_STAT_ABORT_IT_LIM) << stat;
      if (stat == VNT_STAT_ABORT_IT_LIM) {
        EXPECT_EQ(dfeas, 0);
      }
      const size_t m = p.rhs.size(), n = p.obj.size();
      std::vector<double> x(n), dj(n), pi(m), slack(m);
      double obj = 0;
      int s = 0;
      ASSERT_EQ(VNTsolution(env, lp, &s, &obj, x.data(), pi.data(), slack.data(), dj.data()), 0);
      if (pfeas) {
        EXPECT_LE(primal_violation(p, x), 1e-6);
      }
      if (dfeas) {
        EXPECT_LE(dual_violation(p, x, dj), 1e-6);
      }
    }
  }
}

// A failing allocation anywhere in a perturbed primal run: the call gives
// 0 with the optimum or 1001, never an optimal status with an error, and
// the problem's bounds and right-hand sides are exactly as loaded.
TEST_F(PrimStatus, AllocationFailureAnywhereInARun) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
  const dense_lp p = lp_table()[8];
  ASSERT_EQ(p.status, VNT_STAT_OPTIMAL);
  const size_t m = p.rhs.size(), n = p.obj.size();
  for (int k = 1;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    ASSERT_EQ(load_dense(env, lp, p), 0);
    mem_test_fail_at(k);
    const int st = VNTprimopt(env, lp);
    const bool hit = mem_test_alloc_count() >= k;
    mem_test_fail_at(0);
    std::vector<double> lb(n), ub(n), rhs(m);
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, int(n) - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, int(n) - 1), 0);
    ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, int(m) - 1), 0);
    EXPECT_EQ(lb, p.lb);
    EXPECT_EQ(ub, p.ub);
    EXPECT_EQ(rhs, p.rhs);
    if (st == 0) {
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      expect_kkt(p, read_solution(env, lp, p));
    } else {
      EXPECT_EQ(st, VNTERR_NO_MEMORY);
      EXPECT_NE(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    }
    if (!hit) break;
  }
}

}  // namespace

// A row whose one side lies at 1e20 or beyond constrains nothing: its slack
// takes values beyond 1e20 and neither simplex reads that as a violated
// bound. 0.3 x + y <= b (or >= -b), x + y <= 10, x in [0, 4], y >= 0,
// max x + y: optimal at 10, with and without presolve.
TEST(RowBeyondInfinity, SlackBeyond1e20IsNoViolation) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  for (char sense : {'L', 'G'})
    for (double b : {1e20, 3e20, 1e30})
      for (int preind : {0, 1})
        for (int method : {VNT_ALG_PRIMAL, VNT_ALG_DUAL}) {
          SCOPED_TRACE(testing::Message() << sense << " " << b << " PREIND " << preind << " method " << method);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, method), 0);
          VNTLPptr lp = VNTcreateprob(env, &st, "beyond");
          ASSERT_EQ(st, 0);
          const double obj[2] = {-1, -1}, lb[2] = {0, 0}, ub[2] = {4, 1e20};
          ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, nullptr, nullptr), 0);
          const int beg = 0, ind[2] = {0, 1};
          const double val[2] = {0.3, 1}, ones[2] = {1, 1}, ten = 10, side = sense == 'L' ? b : -b;
          const char le = 'L';
          ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &side, &sense, &beg, ind, val, nullptr, nullptr), 0);
          ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &ten, &le, &beg, ind, ones, nullptr, nullptr), 0);
          ASSERT_EQ(VNTlpopt(env, lp), 0);
          EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
          double v = 0;
          ASSERT_EQ(VNTgetobjval(env, lp, &v), 0);
          EXPECT_NEAR(v, -10, 1e-9);
          VNTfreeprob(env, &lp);
        }
  VNTcloseVANTO(&env);
}
