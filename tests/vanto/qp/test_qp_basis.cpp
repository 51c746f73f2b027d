// Basis change of the QP simplex with the LU factor of the KKT basis: the
// basic values of a factored basis, a pivot kept in step with a fresh
// solve, the objective update rule, refused unsafe pivots, and the
// recovery of a singular basis from the checkpoint.
#include <gtest/gtest.h>

#include <vector>

#include "problem/prob.h"
#include "problem/prob_predicates.h"
#include "qp_kernel_fixture.h"
#include "simplex/spx_workvec.h"

namespace {

class QpBasis : public QpKernelEnv {
 protected:
  void TearDown() override {
    util_workvec_free(&alpha);
    QpKernelEnv::TearDown();
  }
  void init_alpha() { ASSERT_EQ(util_workvec_create(&alpha, kkt->lpdata->nrows), 0); }
  std::vector<double> xb() const { return std::vector<double>(sol->xbasic, sol->xbasic + kkt->lpdata->nrows); }
  workvec alpha{};
};

TEST_F(QpBasis, RecomputeSolvesTheBasicValues) {
  make_kernel(1, 2);
  for (int i = 0; i < 4; ++i) sol->xbasic[i] = 99;
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  EXPECT_DOUBLE_EQ(sol->xbasic[pos(X1)], 1);
  EXPECT_DOUBLE_EQ(sol->xbasic[pos(Y)], -2);
  EXPECT_DOUBLE_EQ(sol->xbasic[pos(D0)], 1);
  EXPECT_DOUBLE_EQ(sol->xbasic[pos(DT)], 2);
  EXPECT_DOUBLE_EQ(sol->objval, -3);
  EXPECT_EQ(sol->blb[pos(X1)], 0);  // reduced-cost mode: working bounds
  EXPECT_EQ(sol->bub[pos(X1)], 10);
}

TEST_F(QpBasis, ComplementaryPivotMatchesAFreshSolve) {
  make_kernel(1, 2);
  init_alpha();
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  // x0 enters from its lower bound, d0 leaves free.
  ASSERT_EQ(qp_ftran_column(env, kkt, X0, &alpha), 0);
  const int pi = pos(D0);
  EXPECT_DOUBLE_EQ(alpha.val[pi], -4);
  ASSERT_EQ(qp_basis_change(env, kkt, pi, QP_FREE, X0, nullptr, &alpha), 0);
  EXPECT_EQ(sol->basishead[pi], X0);
  EXPECT_EQ(sol->varstat[X0], QP_BASIC);
  EXPECT_EQ(sol->varstat[D0], QP_FREE);
  EXPECT_EQ(s->bpos[X0], pi);
  EXPECT_EQ(s->bpos[D0], -1);
  EXPECT_EQ(s->openpair, -1);  // complementary
  EXPECT_EQ(s->lastleaving, D0);
  EXPECT_EQ(kkt->work->entering, X0);
  EXPECT_EQ(kkt->work->leavepos, pi);
  EXPECT_DOUBLE_EQ(sol->xbasic[pi], -0.25);
  EXPECT_DOUBLE_EQ(sol->xbasic[pos(X1)], 1.25);
  const std::vector<double> updated = xb();
  const double obj = sol->objval;
  // The updated factor and a fresh one give the same values.
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(sol->xbasic[i], updated[size_t(i)], 1e-12) << i;
  EXPECT_NEAR(sol->objval, obj, 1e-12);
}

TEST_F(QpBasis, NonComplementaryPivotOpensThePair) {
  make_kernel(1, 2);
  init_alpha();
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  ASSERT_EQ(qp_ftran_column(env, kkt, X0, &alpha), 0);
  // Past the checkpoint interval a non-complementary pivot first takes a
  // checkpoint of the (complementary) basis.
  s->ckinterval = 2;
  sol->itcnt = 5;
  // x0 replaces dt: both x0 and d0 basic, t and dt nonbasic.
  ASSERT_EQ(qp_basis_change(env, kkt, pos(DT), QP_FREE, X0, nullptr, &alpha), 0);
  EXPECT_EQ(s->ckiter, 5);
  EXPECT_EQ(s->firstentered, X0);
  EXPECT_EQ(s->recoveries, 0);
  EXPECT_EQ(s->ckstat[X0], QP_AT_LOWER);
  EXPECT_EQ(s->ckstat[X1], QP_BASIC);
  EXPECT_EQ(s->ckstat[T], QP_AT_LOWER);
  EXPECT_EQ(s->openpair, X0);
  EXPECT_EQ(sol->varstat[DT], QP_FREE);
  // The open pair makes the complement of the leaving column enter next.
  int q = -1;
  ASSERT_EQ(qp_select_candidate(s, kkt, &q, clock()), 1);
  EXPECT_EQ(q, T);
}

TEST_F(QpBasis, ObjectiveUpdateOrRecompute) {
  make_kernel(1, 2);  // reduced-cost mode
  init_alpha();
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  alpha.count = 0;  // bound moves of x0 leave the basic values alone here
  const struct {
    const char *what;
    double old, change;
    bool recomputed;
  } cases[] = {
      {"+2e-6 has the wrong sign", 100, 2e-6, true},
      {"+5e-7 is within the margin", 100, 5e-7, false},
      {"-1 improves", 100, -1, false},
      {"1 would become 5e-5", 1, -(1 - 5e-5), true},
  };
  int st = QP_AT_UPPER;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sol->objval = c.old;
    ASSERT_EQ(qp_basis_change(env, kkt, -1, st, X0, &c.change, &alpha), 0);
    EXPECT_EQ(sol->varstat[X0], st);
    if (c.recomputed) {
      EXPECT_DOUBLE_EQ(sol->objval, qp_basic_objective(kkt, clock()));
    } else {
      EXPECT_DOUBLE_EQ(sol->objval, c.old + c.change);
    }
    st = st == QP_AT_UPPER ? QP_AT_LOWER : QP_AT_UPPER;
  }
  // Without a change the objective is recomputed.
  sol->objval = 100;
  ASSERT_EQ(qp_basis_change(env, kkt, -1, QP_AT_LOWER, X0, nullptr, &alpha), 0);
  EXPECT_DOUBLE_EQ(sol->objval, qp_basic_objective(kkt, clock()));
  EXPECT_EQ(s->lastleaving, X0);
}

TEST_F(QpBasis, UnsafePivotRefusedBeforeAnyChange) {
  make_kernel(1, 2);
  init_alpha();
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  ASSERT_EQ(qp_ftran_column(env, kkt, X0, &alpha), 0);
  const std::vector<double> before = xb();
  // A zero pivot is refused by the basis change itself; one that disagrees
  // with the factor's pivot by the update-pivot check an unforced pivot runs
  // first (a forced pivot goes to the update and its failure handling).
  for (double bad : {0.0, 1e-12}) {
    SCOPED_TRACE(bad);
    alpha.val[pos(D0)] = bad;  // disagrees with the factor's pivot
    EXPECT_EQ(qp_test_update_pivot(env, kkt, pos(D0), X0, bad), QP_UNSAFE_PIVOT);
    if (bad == 0.0) {
      EXPECT_EQ(qp_basis_change(env, kkt, pos(D0), QP_FREE, X0, nullptr, &alpha), QP_UNSAFE_PIVOT);
    }
    EXPECT_EQ(sol->basishead[pos(D0)], D0);
    EXPECT_EQ(sol->varstat[X0], QP_AT_LOWER);
    EXPECT_EQ(xb(), before);
  }
}

TEST_F(QpBasis, SingularBasisReturnsToTheCheckpoint) {
  make_kernel(1, 2);
  // Checkpoint: the optimum's primal statuses; x0 entered first after it.
  s->ckstat[X0] = QP_AT_LOWER, s->ckstat[X1] = QP_BASIC, s->ckstat[T] = QP_AT_LOWER;
  s->firstentered = X0;
  sol->itcnt = 7;
  // x0 = e0 - 2 e1, t = e0, d0 = e1: dependent.
  set_basis({X0, T, Y, D0}, {1, 0, 1, 1, 1, 3, 3}, {0, 0, 0, 0});
  kkt->work->colclass[D1] = QP_CLASS_REJECTED;
  s->nrejected = 1;
  s->openpair = X0;
  // A type recomputation makes the child an LP; the state alone keeps the
  // factor from repairing the singular basis.
  prob_update_type(kkt);
  ASSERT_EQ(kkt->probtype, PROBTYPE_LP);
  ASSERT_EQ(qp_refactor(env, kkt), 0);
  EXPECT_EQ(s->recoveries, 1);
  EXPECT_EQ(s->ckiter, 7);
  EXPECT_EQ(s->openpair, -1);
  EXPECT_EQ(s->firstentered, -1);
  EXPECT_EQ(kkt->work->colclass[X0], QP_CLASS_EXCLUDED);
  EXPECT_EQ(kkt->work->colclass[D1], QP_CLASS_ORDINARY);
  EXPECT_EQ(s->nrejected, 0);
  // The checkpoint basis with its values.
  EXPECT_EQ(sol->varstat[D0], QP_BASIC);
  EXPECT_EQ(sol->varstat[D1], QP_FREE);
  EXPECT_DOUBLE_EQ(sol->xbasic[pos(X1)], 1);
  EXPECT_DOUBLE_EQ(sol->xbasic[pos(D0)], 1);
  EXPECT_DOUBLE_EQ(sol->objval, -3);
  // The excluded column is no longer priced.
  sol->xbasic[pos(D0)] = -1;
  EXPECT_EQ(qp_price_value(kkt, X0), QP_NOT_CANDIDATE);
}

TEST_F(QpBasis, SingularAgainGivesBasisSingular) {
  // With Q_00 = 0 the columns of x0 and of the slack are equal.
  make(2, 1, {1, 1}, "L", {1}, {}, {-1, -4}, {0, 0}, {10, 10}, {0, 0, 0, 2});
  kkt = build();
  ASSERT_NE(kkt, nullptr);
  ASSERT_EQ(prob_soln_create(kkt, 1, clock()), 0);
  ASSERT_EQ(prob_work_create(kkt, kkt->lpdata->ncols + kkt->lpdata->nrows, env->gen->EPMRK), 0);
  ASSERT_EQ(qp_state_create(env, kkt), 0);
  s = kkt->qpsimplex, sol = kkt->soln;
  s->phase = 2;
  s->ckstat[X0] = QP_BASIC, s->ckstat[X1] = QP_AT_LOWER, s->ckstat[T] = QP_BASIC;
  set_basis({X0, T, Y, D1}, {1, 0, 1, 1, 3, 1, 3}, {0, 0, 0, 0});
  EXPECT_EQ(qp_refactor(env, kkt), QP_BASIS_SINGULAR);
  EXPECT_EQ(qp_recompute_basic_solution(env, kkt), QP_BASIS_SINGULAR);
}

TEST_F(QpBasis, FreeBoundMoveStaysFree) {
  make_kernel(1, 2);
  init_alpha();
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  alpha.count = 0;
  sol->varstat[X0] = QP_FREE;
  s->wlb[X0] = -1e20, s->wub[X0] = 1e20;
  ASSERT_EQ(qp_basis_change(env, kkt, -1, QP_FREE, X0, nullptr, &alpha), 0);
  EXPECT_EQ(sol->varstat[X0], QP_FREE);
}

}  // namespace
