// The QP ratio test on a hand-made KKT basis and FTRAN result: candidates,
// the Harris choice, negative steps accepted or shifted, refused shifts,
// tiny columns (unbounded or a bound move) and the leaving statuses.
#include <gtest/gtest.h>

#include "qp_kernel_fixture.h"
#include "simplex/spx_workvec.h"

namespace {

class QpRatio : public QpKernelEnv {
 protected:
  void SetUp() override {
    QpKernelEnv::SetUp();
    make_kernel(1, 2);  // reduced-cost mode
    ASSERT_EQ(util_workvec_create(&alpha, 4), 0);
    for (int i = 0; i < 4; ++i) alpha.val[i] = 0.0;
    alpha.count = 0;
    r = s->ratio;
    r->tol = tol;
    // x0 enters upwards; its reduced cost d0 = -0.5 is the partner.
    sol->xbasic[pos(D0)] = -0.5;
    s->partnerpos = pos(D0);
    qp_set_basic_limits_rc(kkt, 0, 3, clock());
  }
  void TearDown() override {
    util_workvec_free(&alpha);
    QpKernelEnv::TearDown();
  }
  void put(int position, double v) { util_workvec_append(&alpha, position, v); }
  int test(int a, int q, double b, double c) { return qp_ratio_test(env, r, kkt, a, &alpha, q, b, c); }

  workvec alpha{};
  qpratiotest *r = nullptr;
  const double tol = 1e-8;
};

TEST_F(QpRatio, CandidatesByDirection) {
  put(pos(X1), 2.0);   // x1 in [0, 10] at 1
  put(pos(Y), -1.0);   // y free: no candidate
  put(pos(DT), 1e-14); // below the zero tolerance
  int32_t p[4];
  double ratio[4], mag[4], big = 0;
  ASSERT_EQ(qp_ratio_candidates(1, &alpha, kkt, p, ratio, mag, &big, clock()), 1);
  EXPECT_EQ(p[0], pos(X1));
  EXPECT_DOUBLE_EQ(ratio[0], 0.5);  // (x - lo) / alpha
  EXPECT_DOUBLE_EQ(big, 2.0);
  ASSERT_EQ(qp_ratio_candidates(-1, &alpha, kkt, p, ratio, mag, &big, clock()), 1);
  EXPECT_DOUBLE_EQ(ratio[0], 4.5);  // (up - x) / alpha
  EXPECT_EQ(qp_ratio_candidates(0, &alpha, kkt, p, ratio, mag, &big, clock()), 0);
}

TEST_F(QpRatio, NegativeStepsAcceptedShiftedOrRefused) {
  put(pos(X1), 1.0);
  const struct {
    const char *what;
    double below;       // x1 below its lower limit 0 by this much
    int phase;
    int status;
    double wlb_change;  // of x1's working lower bound
    int shifts;
  } cases[] = {
      {"-5 tol accepted", 5 * tol, 2, 0, 0.0, 0},
      {"-20 tol shifts the bound", 20 * tol, 2, 0, -10 * 1e-6, 1},
      {"phase-2 shift of 2000 refused", 2000, 2, QP_UNSAFE_PIVOT, 0.0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    s->phase = c.phase;
    s->perturb.nshift = 0;
    s->wlb[X1] = 0;
    s->shifttol = 1e-6;
    qp_set_basic_limits_rc(kkt, 0, 3, clock());
    sol->xbasic[pos(X1)] = -c.below;
    const int st = test(1, X0, -0.5, 10);
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(r->leavepos, pos(X1));
    EXPECT_NEAR(s->wlb[X1], c.wlb_change, 1e-15);
    EXPECT_EQ(s->perturb.nshift, c.shifts);
    if (c.shifts == 0) {
      EXPECT_DOUBLE_EQ(r->step, -c.below);
    } else {
      EXPECT_GT(r->step, 0);
    }
    // The partner's limit was replaced only for the test.
    EXPECT_EQ(sol->bub[pos(D0)], 1e20);
  }
}

TEST_F(QpRatio, TinyColumnIsUnboundedOrABoundMove) {
  put(pos(X1), 1e-10);
  EXPECT_EQ(test(1, X0, -0.5, 1e75), 2);
  ASSERT_EQ(test(1, X0, -0.5, 5), 0);
  EXPECT_EQ(r->leavepos, -1);
  EXPECT_EQ(r->step, 5);
  EXPECT_EQ(r->leavestat, QP_AT_UPPER);
  // H(5) = -ax a t (b - ad a t / 2) with ax = -1, ad = 0: 5 * -0.5.
  EXPECT_DOUBLE_EQ(r->objchange, -2.5);
  // During a restoration step the column stays on the same side.
  s->restoring = 1;
  ASSERT_EQ(test(1, X0, -0.5, 5), 0);
  EXPECT_EQ(r->leavestat, QP_AT_LOWER);
  s->restoring = 0;
  // A free entering column moves and stays free.
  kkt->lpdata->lb[X0] = -1e20, kkt->lpdata->ub[X0] = 1e20;
  ASSERT_EQ(test(-1, X0, -0.5, 5), 0);
  EXPECT_EQ(r->leavestat, QP_FREE);
}

TEST_F(QpRatio, OwnRangeBelowHarrisBoundIsABoundMove) {
  put(pos(X1), 1.0);  // ratio 1
  ASSERT_EQ(test(1, X0, -0.5, 0.25), 0);
  EXPECT_EQ(r->leavepos, -1);
  EXPECT_EQ(r->step, 0.25);
  ASSERT_EQ(test(1, X0, -0.5, 10), 0);
  EXPECT_EQ(r->leavepos, pos(X1));
  EXPECT_DOUBLE_EQ(r->step, 1.0);
  EXPECT_EQ(r->leavestat, QP_AT_LOWER);  // h = a alpha > 0 in reduced-cost mode
}

TEST_F(QpRatio, ComplementaryPartnerPreferredOverLargerWeight) {
  // Infeasibility mode: d1 enters for x1 above its upper limit; x1's
  // position is preferred even though dt's column weighs more.
  s->phase = 1;
  s->wub[X1] = 0.5;
  s->partnerpos = pos(X1);
  qp_set_basic_limits(kkt, 0, 3, clock());
  // The partner x1 gets the lower limit 0.5 for the test; both ratios are 0.
  put(pos(X1), -1.0);
  put(pos(DT), -4.0);
  sol->xbasic[pos(X1)] = 0.5;
  sol->xbasic[pos(DT)] = 0.0;
  const int st = test(-1, D1, 0.0, 1e75);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(r->leavepos, pos(X1));
  double h = 0, w = 0;
  // Without the preference the larger weight wins.
  const int t = qp_ratio_select(r, kkt, &h, -1, clock(), 1e75, &w);
  ASSERT_GE(t, 0);
  EXPECT_EQ(r->pos[t], pos(DT));
}

TEST_F(QpRatio, DirectionZero) {
  put(pos(X1), 1.0);
  ASSERT_EQ(test(0, X0, -0.5, 10), 0);
  EXPECT_EQ(r->leavepos, -1);
  EXPECT_EQ(r->step, 1e75);
}

}  // namespace
