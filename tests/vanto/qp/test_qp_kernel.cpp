// Kernel conventions and pricing of the QP simplex on a hand-made KKT
// basis: limits of the basic variables by mode, the basic objective, the
// pricing values and the choice of the entering column.
#include <gtest/gtest.h>

#include "qp/qp_simplex.h"
#include "qp_kernel_fixture.h"
#include "simplex/spx_sbset.h"

namespace {

class QpKernel : public QpKernelEnv {
 protected:
  std::pair<double, double> lim(int col) const { return {sol->blb[pos(col)], sol->bub[pos(col)]}; }
};

using L = std::pair<double, double>;

TEST_F(QpKernel, ModesByMethodAndPhase) {
  make_kernel();
  const struct {
    int method, phase, rc;
  } cases[] = {{1, 2, 1}, {2, 1, 1}, {1, 1, 0}, {2, 2, 0}, {1, 0, 0}, {2, 3, 0}};
  for (const auto &c : cases) {
    sol->method = c.method;
    s->phase = c.phase;
    EXPECT_EQ(qp_is_reduced_cost_mode(kkt), c.rc) << c.method << " " << c.phase;
  }
}

TEST_F(QpKernel, ObjectiveOfTheBasicSolutionAtTheOptimum) {
  make_kernel();
  EXPECT_DOUBLE_EQ(qp_basic_objective(kkt, clock()), -3.0);
  // The first scale multiplies, the work record's offset adds.
  qp_kkt_layout(kkt)->firstscale = 2.0;
  kkt->work->objoffset = 0.5;
  EXPECT_DOUBLE_EQ(qp_basic_objective(kkt, clock()), (-3.0 + 0.5) * 2.0);
}

TEST_F(QpKernel, BasicRightHandSideGivesTheBasicValues) {
  make_kernel();
  // x0 at an upper bound of 0.25 would move the primal row and the
  // stationarity row of x0 (coefficients 1 and -2).
  s->wub[X0] = 0.25;
  sol->varstat[X0] = QP_AT_UPPER;
  std::vector<double> r(4);
  qp_basic_rhs(kkt, r.data(), clock());
  EXPECT_DOUBLE_EQ(r[0], 1 - 0.25);
  EXPECT_DOUBLE_EQ(r[1], -1 + 2 * 0.25);
  EXPECT_DOUBLE_EQ(r[2], -4);
  EXPECT_DOUBLE_EQ(r[3], 0);
  // A superbasic listed column counts only with status 3.
  sbset *sb = sol->sbcols;
  ASSERT_NE(sb, nullptr);
  sol->varstat[X0] = QP_FREE;
  ASSERT_GE(spx_sbset_put(sb, X0, clock(), 0.5), 0);
  qp_basic_rhs(kkt, r.data(), clock());
  EXPECT_DOUBLE_EQ(r[0], 0.5);
  sol->varstat[X0] = QP_AT_LOWER;
  qp_basic_rhs(kkt, r.data(), clock());
  EXPECT_DOUBLE_EQ(r[0], 1);
}

TEST_F(QpKernel, LimitsInInfeasibilityMode) {
  make_kernel(1, 1);
  qp_set_basic_limits(kkt, 0, 3, clock());
  EXPECT_EQ(lim(D0), L(0, 1e20));    // x0 at lower: d0 may not become negative
  EXPECT_EQ(lim(DT), L(0, 1e20));
  EXPECT_EQ(lim(X1), L(-1e20, 1e20));  // no open pair: primal columns free
  EXPECT_EQ(lim(Y), L(-1e20, 1e20));
  sol->varstat[X0] = QP_AT_UPPER;
  sol->varstat[T] = QP_FREE;
  qp_set_basic_limits(kkt, 0, 3, clock());
  EXPECT_EQ(lim(D0), L(-1e20, 0));
  EXPECT_EQ(lim(DT), L(0, 0));
  for (int cl : {QP_CLASS_FIXED, QP_CLASS_EXCLUDED}) {
    kkt->work->colclass[X0] = cl;
    qp_set_basic_limits(kkt, pos(D0), pos(D0), clock());
    EXPECT_EQ(lim(D0), L(-1e20, 1e20)) << cl;
  }
  kkt->work->colclass[X0] = 0;
  // Open pair 1: x1 and d1 both basic (d1 in the place of y for the test).
  set_basis({X1, D1, D0, DT}, {0, 1, 0, 3, 1, 1, 1}, {1, 0.5, 1, 2});
  s->openpair = X1;
  qp_set_basic_limits(kkt, 0, 3, clock());
  EXPECT_EQ(lim(X1), L(-1e20, 0));      // lw + uw = 10 > 2: stopped at its lower bound
  EXPECT_EQ(lim(D1), L(0, 1e20));       // partner basic, same rule
  sol->xbasic[pos(X1)] = 7;
  qp_set_basic_limits(kkt, 0, 3, clock());
  EXPECT_EQ(lim(X1), L(10, 1e20));
  EXPECT_EQ(lim(D1), L(-1e20, 0));
}

TEST_F(QpKernel, LimitsInReducedCostMode) {
  make_kernel(1, 2);
  s->wub[X1] = 5;
  qp_set_basic_limits_rc(kkt, 0, 3, clock());
  EXPECT_EQ(lim(X1), L(0, 5));  // working bounds
  EXPECT_EQ(lim(D0), L(-1e20, 1e20));
  kkt->work->colclass[D1] = QP_CLASS_EXCLUDED;
  qp_set_basic_limits_rc(kkt, 0, 3, clock());
  EXPECT_EQ(lim(X1), L(-1e20, 1e20));
  // The reduced cost of the open pair keeps its sign.
  s->openpair = X0;
  qp_set_basic_limits_rc(kkt, 0, 3, clock());
  EXPECT_EQ(lim(D0), L(0, 1e20));
  sol->xbasic[pos(D0)] = -1;
  qp_set_limits_by_mode(kkt, pos(D0), pos(D0), clock());
  EXPECT_EQ(lim(D0), L(-1e20, 0));
}

TEST_F(QpKernel, PricingValuesReducedCostMode) {
  make_kernel(1, 2);
  const double tol = s->pricetol;
  EXPECT_EQ(qp_price_value(kkt, X1), QP_NOT_CANDIDATE);  // d1 not basic
  EXPECT_EQ(qp_price_value(kkt, X0), 1.0);               // at lower: d
  sol->varstat[X0] = QP_AT_UPPER;
  EXPECT_EQ(qp_price_value(kkt, X0), -1.0);
  sol->varstat[X0] = QP_FREE;
  EXPECT_EQ(qp_price_value(kkt, X0), QP_TAKE_FIRST);  // |d| > 10 tol
  sol->xbasic[pos(D0)] = 5 * tol;
  EXPECT_EQ(qp_price_value(kkt, X0), -5 * tol);
  kkt->work->colclass[X0] = QP_CLASS_EXCLUDED;
  EXPECT_EQ(qp_price_value(kkt, X0), QP_NOT_CANDIDATE);
}

TEST_F(QpKernel, PricingValuesInfeasibilityMode) {
  make_kernel(1, 1);
  EXPECT_EQ(qp_price_value(kkt, X1), QP_NOT_CANDIDATE);  // feasible
  s->wub[X1] = 0.25;
  EXPECT_EQ(qp_price_value(kkt, X1), -0.75);
  s->wlb[X1] = 3;
  EXPECT_EQ(qp_price_value(kkt, X1), -2.0);
  EXPECT_EQ(qp_price_value(kkt, X0), QP_NOT_CANDIDATE);  // not basic
  kkt->work->colclass[D1] = QP_CLASS_FIXED;
  EXPECT_EQ(qp_price_value(kkt, X1), QP_NOT_CANDIDATE);
  kkt->work->colclass[D1] = 0;
  s->openpair = X1;  // the open pair never is a candidate
  EXPECT_EQ(qp_price_value(kkt, X1), QP_NOT_CANDIDATE);
  qp_price_all(kkt, clock());
  EXPECT_EQ(s->pval[X1], QP_NOT_CANDIDATE);
}

TEST_F(QpKernel, SelectWithTheArrayAndByScan) {
  make_kernel(1, 2);
  int q = -2;
  // Reduced-cost mode: d0 = -0.5 with x0 at lower makes x0 enter.
  sol->xbasic[pos(D0)] = -0.5;
  qp_price_all(kkt, clock());
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(q, X0);
  EXPECT_EQ(s->partnerpos, pos(D0));
  int dir = 0;
  EXPECT_DOUBLE_EQ(qp_candidate_value(kkt, q, s->partnerpos, &dir), 0.5);
  EXPECT_EQ(dir, 1);
  // A value in [-tol, 0) is no candidate.
  sol->xbasic[pos(D0)] = -0.5 * s->pricetol;
  const int32_t list[] = {X0};
  qp_price_update_columns(kkt, 1, list, clock());
  EXPECT_EQ(qp_select_candidate(s, kkt, &q, clock()), 0);
  EXPECT_EQ(q, -1);
  // Without the array: the scan takes the free column with a large d at
  // once, even after a larger value at an earlier position.
  s->pricestate = 1;
  sol->xbasic[pos(D0)] = -5;
  sol->xbasic[pos(DT)] = 3;
  sol->varstat[T] = QP_FREE;
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(q, T);
  EXPECT_EQ(s->partnerpos, pos(DT));
  sol->varstat[T] = QP_AT_LOWER;  // dt = 3 has the right sign now
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(q, X0);
  EXPECT_EQ(s->partnerpos, pos(D0));
  sol->xbasic[pos(D0)] = 0.5;
  EXPECT_EQ(qp_select_candidate(s, kkt, &q, clock()), 0);
  // Infeasibility mode: the reduced cost of the violated primal enters.
  s->phase = 1;
  s->pricestate = 0;
  s->wub[X1] = 0.25;
  qp_price_all(kkt, clock());
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(q, D1);
  EXPECT_EQ(s->partnerpos, pos(X1));
  EXPECT_DOUBLE_EQ(qp_candidate_value(kkt, q, s->partnerpos, &dir), 0.75);
  EXPECT_EQ(dir, -1);
}

TEST_F(QpKernel, OpenPairOverridesPricing) {
  make_kernel(1, 2);
  int q = -2;
  s->openpair = X1;
  s->lastleaving = D0;
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(q, X0);
  EXPECT_EQ(s->partnerpos, -1);
  // No last leaving column: the first pair with both members nonbasic.
  s->lastleaving = -1;
  sol->varstat[DT] = QP_FREE;  // t and dt both nonbasic
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(q, DT);  // reduced-cost mode: the reduced cost
  s->phase = 1;
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(q, T);
  int dir = 5;
  EXPECT_EQ(qp_candidate_value(kkt, T, -1, &dir), 0.0);
  EXPECT_EQ(dir, 1);  // at lower
}

TEST_F(QpKernel, PendingCostRestorations) {
  make_kernel(1, 2);
  int q = -2;
  s->restpos[0] = pos(X1);
  s->restpos[1] = pos(Y);  // does not qualify: dropped
  s->pendcost = 2;
  s->costmark[X1] = 1;
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(q, D1);
  EXPECT_EQ(s->restoring, 1);
  EXPECT_EQ(s->partnerpos, pos(X1));
  EXPECT_EQ(s->pendcost, 1);
  // Direction by the stored minus working cost of its row.
  s->wrhs[2] = -4.5;
  int dir = 0;
  EXPECT_DOUBLE_EQ(qp_candidate_value(kkt, D1, s->partnerpos, &dir), 0.5);
  EXPECT_EQ(dir, -1);
  // Once no entry qualifies the list empties, the objective is recomputed
  // and ordinary pricing follows in the same call.
  s->wrhs[2] = -4;
  s->costmark[X1] = 0;
  sol->objval = 99;
  sol->xbasic[pos(D0)] = -0.5;
  qp_price_all(kkt, clock());
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(s->pendcost, 0);
  EXPECT_EQ(s->restoring, 0);
  EXPECT_EQ(q, X0);
  EXPECT_DOUBLE_EQ(sol->objval, qp_basic_objective(kkt, clock()));
}

// Candidates refused before their ratio test (value under the pricing
// tolerance or under the error estimate) leave the retries without a
// leaving row and without a ray: no unbounded verdict may follow. Priced
// out within the tolerance the basis is optimal; a reduced cost above the
// tolerance (refused only by the error estimate) ends the run with 6.
TEST_F(QpKernel, RetriesWithoutRatioTestClaimNoUnboundedness) {
  const struct {
    double d0, errest;  // in units of the pricing tolerance
    int status;
  } cases[] = {{-0.5, 0.0, 1}, {-2.0, 10.0, VNT_STAT_NUM_BEST}, {-0.999, 0.5, 1}};
  for (const auto &c : cases) {
    make_kernel(1, 2);
    const double tol = s->pricetol;
    ASSERT_GT(tol, 0.0);
    sol->xbasic[pos(D0)] = c.d0 * tol;  // x0 at lower with d0 just negative
    kkt->work->errest[0] = c.errest * tol;
    qp_price_all(kkt, clock());
    s->partnerpos = pos(D0);
    kkt->status = 0;
    EXPECT_EQ(qp_pivot_with_retry(env, kkt, X0), 0) << c.d0;
    EXPECT_NE(kkt->status, VNT_STAT_UNBOUNDED) << c.d0;
    EXPECT_EQ(kkt->status, c.status) << c.d0;
    EXPECT_EQ(sol->varstat[X0], QP_AT_LOWER) << c.d0;  // no pivot was made
    VNTfreeprob(env, &lp);
  }
}

}  // namespace
