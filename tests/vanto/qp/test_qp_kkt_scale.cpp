// Scale factors of the KKT problem: the objective factor O by the smallest
// positive stationarity diagonal and the stationarity right-hand sides,
// the derived factors, and the memory failure seen by the problem's scale
// computation.
#include <gtest/gtest.h>

#include <cmath>

#include "base/mem.h"
#include "problem/prob.h"
#include "problem/prob_query.h"
#include "qp_kkt_fixture.h"

namespace {

class QpKktScale : public QpKktEnv {
 protected:
  // Maximising with diagonal Q: the stationarity diagonal of x_j is +q_j
  // and the stationarity right-hand side -c_j. One row x0 + 2 x1 <= 4.
  vntlp *kkt_of(double q0, double q1, double c0, double c1) {
    if (lp) VNTfreeprob(env, &lp);
    make(2, 1, {1, 2}, "L", {4}, {}, {c0, c1}, {0, 0}, {10, 10}, {q0, 0, 0, q1}, -1);
    return build();
  }
};

TEST_F(QpKktScale, ObjectiveFactorByDiagonalAndCosts) {
  const struct {
    const char *what;
    double q0, q1, c0, c1, O;
  } cases[] = {
      {"no positive diagonal, costs 1..1e4", -1, -1, 1, 1e4, 100},
      {"no positive diagonal, costs up to 199", -1, -1, 1, 199, 1},
      {"M = 1, costs 1..1e3", 1, 3, 1, 1e3, 10},
      {"M = 0.05, costs 1e5", 0.05, 1, 1e5, 1e5, 5},
      {"M = 0.005", 0.005, 1, 1e5, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    vntlp *kkt = kkt_of(c.q0, c.q1, c.c0, c.c1);
    ASSERT_NE(kkt, nullptr);
    ASSERT_EQ(qp_scale_kkt_problem(env, kkt), 0);
    EXPECT_EQ(qp_kkt_layout(kkt)->objscale, c.O);
    EXPECT_EQ(kkt->lpdata->scalemode, 0);
  }
}

TEST_F(QpKktScale, DerivedFactors) {
  vntlp *kkt = kkt_of(1, 3, 1, 1e3);  // O = 10
  ASSERT_NE(kkt, nullptr);
  ASSERT_EQ(qp_scale_kkt_problem(env, kkt), 0);
  const lpdata *d = kkt->lpdata;
  const double *R = d->rowscalestore, *S = d->colscalestore;
  const double O = 10;
  const int m = 1, P = 3;
  // Flagged primal columns: sqrt(diagonal / O).
  EXPECT_DOUBLE_EQ(S[0], std::sqrt(1 / O));
  EXPECT_DOUBLE_EQ(S[1], std::sqrt(3 / O));
  // QP row from the columns with two or more entries.
  EXPECT_DOUBLE_EQ(R[0], std::fmax(1 / S[0], 2 / S[1]));
  // The slack (unflagged, one entry): |1| / R_0.
  EXPECT_DOUBLE_EQ(S[2], 1 / R[0]);
  for (int j = 0; j < P; ++j) {
    EXPECT_DOUBLE_EQ(R[m + j], O * S[j]) << j;
    EXPECT_DOUBLE_EQ(S[P + m + j], 1 / R[m + j]) << j;
  }
  EXPECT_DOUBLE_EQ(S[P], R[0] / O);
  for (int i = d->nrows; i < d->rowspace; ++i) EXPECT_EQ(R[i], 1.0);
  for (int j = d->ncols; j < d->colspace; ++j) EXPECT_EQ(S[j], 1.0);
}

TEST_F(QpKktScale, UntouchedRowGetsOne) {
  // Row 1 is met only by x0, which has a single entry when Q is zero.
  if (lp) VNTfreeprob(env, &lp);
  make(2, 2, {0, 3, 5, 0}, "LL", {4, 4}, {}, {1, 1}, {0, 0}, {1, 1}, {0, 0, 0, 1}, -1);
  vntlp *kkt = build();
  ASSERT_NE(kkt, nullptr);
  ASSERT_EQ(qp_scale_kkt_problem(env, kkt), 0);
  EXPECT_EQ(kkt->lpdata->rowscalestore[1], 1.0);
  EXPECT_EQ(kkt->lpdata->colscalestore[0], 5.0);  // unflagged: |a| / R
}

TEST_F(QpKktScale, ScaleComputationUsesItAndWarnsOnMemory) {
  vntlp *kkt = kkt_of(100, 300, 1, 1e3);
  ASSERT_NE(kkt, nullptr);
  ASSERT_EQ(prob_apply_scaling(env, kkt, 0), 0);
  EXPECT_EQ(kkt->lpdata->scalemode, 0);
  ASSERT_NE(kkt->lpdata->rowscale, nullptr);
  EXPECT_NE(qp_kkt_layout(kkt)->objscale, 1.0);
  prob_unscale(env, kkt);
  prob_drop_scale_factors(kkt);
  warnings.clear();
  mem_test_fail_at(1);
  EXPECT_EQ(prob_apply_scaling(env, kkt, 0), 0);
  mem_test_fail_at(0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Not enough memory to scale.\n");
  EXPECT_EQ(kkt->lpdata->rowscale, nullptr);
  EXPECT_EQ(kkt->lpdata->rowscalestore, nullptr);
  EXPECT_EQ(kkt->lpdata->scalemode, -1);
}

}  // namespace
