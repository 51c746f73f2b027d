// The quadratic objective value 0.5 x'Qx in its two storage forms, scaled
// and unscaled, and the one-step branch estimate on a hand-made optimal
// KKT basis: unblocked moves, the target reached first, another basic
// variable blocking first, a negative step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "problem/prob_query.h"
#include "qp_kernel_fixture.h"
#include "simplex/spx_workvec.h"

namespace {

class QpQuadValue : public QpKktEnv {};

TEST_F(QpQuadValue, GeneralDiagonalAndScaled) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    std::vector<double> Q;
    std::vector<double> x;
    double want;
  } cases[] = {
      // 0.5 (2*1 + 2*(-1)*1*2 + 6*4) = 0.5 (2 - 4 + 24)
      {"general", {2, -1, 0, -1, 6, 0, 0, 0, 0}, {1, 2, 7}, 11.0},
      {"zero point", {2, -1, 0, -1, 6, 0, 0, 0, 0}, {0, 0, 0}, 0.0},
      // Column 1 at 1e-14 is left out: only column 0's entries count.
      {"tiny value skipped", {2, 1e12, 0, 1e12, 0, 0, 0, 0, 0}, {1, 1e-14, 0}, 0.5 * (2 + 1e12 * 1e-14)},
      {"diagonal", {4, 0, 0, 0, 0, 0, 0, 0, 1}, {3, 5, -2}, 0.5 * (4 * 9 + 4)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (lp) VNTfreeprob(env, &lp);
    make(3, 1, {1000, 0.001, 1}, "L", {10}, {}, {1, 1, 1}, {-10, -10, -10}, {10, 10, 10}, c.Q);
    const qmatrix *q = lp->qp->qmat;
    EXPECT_NEAR(qp_quad_objective_value(lp, c.x.data(), env_clock(env)), c.want, 1e-12 * std::fabs(c.want));
    if (q->diagonly && q->qval) {
      // The column-wise arrays are not read in the diagonal form.
      for (int64_t p = 0; p < q->qnzcap; ++p) q->qval[p] = nan;
      EXPECT_NEAR(qp_quad_objective_value(lp, c.x.data(), env_clock(env)), c.want, 1e-12 * std::fabs(c.want));
    }
    // The same value from the scaled store.
    ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
    ASSERT_NE(lp->lpdata->colscale, nullptr);
    EXPECT_NEAR(qp_quad_objective_value(lp, c.x.data(), env_clock(env)), c.want, 1e-12 * std::fmax(1, std::fabs(c.want)));
  }
  VNTfreeprob(env, &lp);
  make(2, 1, {1, 1}, "L", {1}, {}, {1, 1}, {0, 0}, {1, 1}, {});
  const double x[2] = {1, 1};
  EXPECT_EQ(qp_quad_objective_value(lp, x, env_clock(env)), 0.0);  // no Q
}

// The kernel basis of the fixture: x1 basic at 1 in [0, 10], its reduced
// cost d1 nonbasic; the estimate for x1 pushed down to 0 along d1.
class QpBranchEstimate : public QpKernelEnv {
 protected:
  void SetUp() override {
    QpKernelEnv::SetUp();
    make_kernel(2, 2);
    ASSERT_EQ(util_workvec_create(&alpha, 4), 0);
    for (int i = 0; i < 4; ++i) alpha.val[i] = 0.0;
    alpha.count = 0;
    r = s->ratio;
    r->tol = 1e-9;
    qp_set_basic_limits(kkt, 0, 3, clock());
  }
  void TearDown() override {
    util_workvec_free(&alpha);
    QpKernelEnv::TearDown();
  }
  void put(int position, double v) { util_workvec_append(&alpha, position, v); }
  double estimate(int direction, double target) {
    double e = -1;
    qp_branch_estimate(env, r, kkt, direction, &alpha, D1, target, &e);
    return e;
  }
  workvec alpha{};
  qpratiotest *r = nullptr;
};

TEST_F(QpBranchEstimate, UnblockedTargetFirstBlockedAndNegativeSteps) {
  const double lo = sol->blb[pos(X1)], up = sol->bub[pos(X1)];
  ASSERT_EQ(sol->xbasic[pos(X1)], 1.0);
  // Nothing above 1e-13 in the FTRAN: no candidate at all.
  put(pos(X1), 1e-14);
  EXPECT_EQ(estimate(-1, 0.0), 1e75);
  alpha.val[pos(X1)] = 0, alpha.count = 0;
  // Only entries below 1e-9: the move is unblocked.
  put(pos(X1), -5e-10);
  EXPECT_EQ(estimate(-1, 0.0), 1e75);
  // x1 reaches the target 0 first: t = (0 - 1) / -1 = 1 and the estimate is
  // a t (target - x + alpha a t / 2) = -1 (-1 + 0.5).
  alpha.val[pos(X1)] = -1.0;
  EXPECT_DOUBLE_EQ(estimate(-1, 0.0), 0.5);
  // Its own limit is back.
  EXPECT_EQ(sol->blb[pos(X1)], lo);
  EXPECT_EQ(sol->bub[pos(X1)], up);
  // dt (basic at 2, lower limit 0) blocks first at t = 0.5.
  ASSERT_EQ(sol->blb[pos(DT)], 0.0);
  put(pos(DT), -4.0);
  EXPECT_DOUBLE_EQ(estimate(-1, 0.0), -0.5 * (0 - 1 + 0.5 * 0.5));
  // dt already below its limit: a negative step gives 0.
  sol->xbasic[pos(DT)] = -0.1;
  EXPECT_EQ(estimate(-1, 0.0), 0.0);
  sol->xbasic[pos(DT)] = 2.0;
  // Up: x1 pushed to 3 along the opposite column direction.
  alpha.val[pos(DT)] = 0.0;
  alpha.val[pos(X1)] = -1.0;
  // a = +1, alpha < 0: x1 rises, t = (3 - 1) / 1 = 2; 1 * 2 (3 - 1 - 0.5 * 2).
  EXPECT_DOUBLE_EQ(estimate(1, 3.0), 2.0 * (3 - 1 - 0.5 * 2));
  EXPECT_EQ(sol->bub[pos(X1)], up);
}

}  // namespace
