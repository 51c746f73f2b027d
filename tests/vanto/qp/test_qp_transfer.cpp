// Transfer of the KKT results to the QP: the basis (statuses, an equality
// row's slack at its upper bound, closing an open pair) and the solution
// (x, slack, pi, dj, a ranged row's range column), read back through the
// C API.
#include <gtest/gtest.h>

#include <vector>

#include "base/mem.h"
#include "factor/lu_record.h"
#include "qp_kernel_fixture.h"
#include "simplex/spx_workvec.h"

namespace {

class QpTransfer : public QpKernelEnv {
 protected:
  void finish_kkt_soln(double obj) {
    sol->available = 1;
    sol->objval = obj;
    sol->itcnt = 12;
    sol->phase1cnt = 3;
    qp_set_feasibility_flags(sol, 1, 1);
  }
};

TEST_F(QpTransfer, SolutionAndBasisThroughTheApi) {
  make_kernel(1, 2);
  finish_kkt_soln(-3);
  ASSERT_EQ(qp_copy_solution_to_problem(env, lp), 0);
  ASSERT_EQ(qp_copy_basis_to_problem(lp, 0, clock()), 0);
  lp->status = VNT_STAT_OPTIMAL;
  int stat = 0;
  double obj = 0;
  double x[2], pi[1], slack[1], dj[2];
  ASSERT_EQ(VNTsolution(env, lp, &stat, &obj, x, pi, slack, dj), 0);
  EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
  EXPECT_DOUBLE_EQ(obj, -3);
  EXPECT_DOUBLE_EQ(x[0], 0);
  EXPECT_DOUBLE_EQ(x[1], 1);
  EXPECT_DOUBLE_EQ(slack[0], 0);
  EXPECT_DOUBLE_EQ(pi[0], -2);
  EXPECT_DOUBLE_EQ(dj[0], 1);
  EXPECT_DOUBLE_EQ(dj[1], 0);
  int cstat[2], rstat[1];
  ASSERT_EQ(VNTgetbase(env, lp, cstat, rstat), 0);
  EXPECT_EQ(cstat[0], VNT_AT_LOWER);
  EXPECT_EQ(cstat[1], VNT_BASIC);
  EXPECT_EQ(rstat[0], VNT_AT_LOWER);
  EXPECT_EQ(lp->soln->itcnt, 12);
  EXPECT_EQ(lp->soln->phase1cnt, 3);
  EXPECT_EQ(lp->soln->pfeas, 1);
  EXPECT_EQ(lp->soln->dfeas, 1);
  // The record names the KKT run's method over the x/slack/pi/dj layout; a
  // later simplex record of that method gets its own arrays.
  EXPECT_EQ(lp->soln->method, 1);
  ASSERT_EQ(prob_soln_create(lp, 1, clock()), 0);
  EXPECT_NE(lp->soln->varstat, nullptr);
  EXPECT_NE(lp->soln->basishead, nullptr);
}

TEST_F(QpTransfer, ScaledKktValuesAreUnscaled) {
  make_kernel(1, 2);
  finish_kkt_soln(-3);
  // Column factors of the KKT problem divide the values.
  ASSERT_EQ(qp_scale_kkt_problem(env, kkt), 0);
  lpdata *d = kkt->lpdata;
  d->colscale = d->colscalestore, d->rowscale = d->rowscalestore;
  for (int i = 0; i < 4; ++i) sol->xbasic[i] *= d->colscale[sol->basishead[i]];
  ASSERT_EQ(qp_copy_solution_to_problem(env, lp), 0);
  d->colscale = d->rowscale = nullptr;
  EXPECT_DOUBLE_EQ(lp->soln->x[1], 1);
  EXPECT_DOUBLE_EQ(lp->soln->pi[0], -2);
  EXPECT_DOUBLE_EQ(lp->soln->dj[0], 1);
}

TEST_F(QpTransfer, RangedAndEqualityRows) {
  // x0 in [1, 3] by a ranged row, x0 = 2.5 by an equality row.
  make(1, 2, {1, 1}, "RE", {1, 2.5}, {2, 0}, {1}, {0}, {10}, {1});
  kkt = build();
  ASSERT_NE(kkt, nullptr);
  ASSERT_EQ(prob_soln_create(kkt, 1, clock()), 0);
  ASSERT_EQ(prob_work_create(kkt, kkt->lpdata->ncols + kkt->lpdata->nrows, env->gen->EPMRK), 0);
  ASSERT_EQ(qp_state_create(env, kkt), 0);
  s = kkt->qpsimplex, sol = kkt->soln;
  // Columns x0 0, t0 1, t1 2, y0 3, y1 4, d0 5, dt0 6, dt1 7.
  set_basis({0, 1, 3, 4, 7}, {1, 1, 2, 1, 1, 3, 3, 1}, {2.5, 1.5, 0, -1, 0});
  finish_kkt_soln(3.125);
  ASSERT_EQ(qp_copy_solution_to_problem(env, lp), 0);
  ASSERT_EQ(qp_copy_basis_to_problem(lp, 0, clock()), 0);
  lp->status = VNT_STAT_OPTIMAL;
  double x[1], slack[2];
  ASSERT_EQ(VNTgetx(env, lp, x, 0, 0), 0);
  EXPECT_DOUBLE_EQ(x[0], 2.5);
  // The range column holds the ranged row's slack, the row's own is 0.
  ASSERT_EQ(lp->lpdata->ncolsext, 2);
  EXPECT_DOUBLE_EQ(lp->soln->x[1], 1.5);
  EXPECT_DOUBLE_EQ(lp->soln->rowval[0], 0);
  ASSERT_EQ(VNTgetslack(env, lp, slack, 0, 1), 0);
  EXPECT_DOUBLE_EQ(slack[0], 1.5);
  // An equality row whose slack ended at its upper bound is at lower.
  int rstat[2];
  ASSERT_EQ(VNTgetbase(env, lp, nullptr, rstat), 0);
  EXPECT_EQ(rstat[1], VNT_AT_LOWER);
}

TEST_F(QpTransfer, ClosingAnOpenPair) {
  make_kernel(1, 2);
  workvec alpha{};
  ASSERT_EQ(util_workvec_create(&alpha, 4), 0);
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  ASSERT_EQ(qp_ftran_column(env, kkt, X0, &alpha), 0);
  ASSERT_EQ(qp_basis_change(env, kkt, pos(DT), QP_FREE, X0, nullptr, &alpha), 0);
  util_workvec_free(&alpha);
  ASSERT_EQ(s->openpair, X0);
  const int p = pos(D0);
  // Mode 2: only the KKT basis; t is the pair with both members nonbasic.
  ASSERT_EQ(qp_copy_basis_to_problem(lp, 2, clock()), 0);
  EXPECT_EQ(lp->basis, nullptr);
  EXPECT_EQ(sol->basishead[p], DT);
  EXPECT_EQ(sol->varstat[DT], QP_BASIC);
  EXPECT_EQ(sol->varstat[D0], QP_FREE);
  EXPECT_EQ(s->bpos[D0], -1);
  EXPECT_EQ(s->bpos[DT], p);
  EXPECT_EQ(s->openpair, -1);
  EXPECT_FALSE(kkt->factor && kkt->factor->factored);
  // Mode 1 copies the statuses as well.
  ASSERT_EQ(qp_copy_basis_to_problem(lp, 1, clock()), 0);
  ASSERT_NE(lp->basis, nullptr);
  EXPECT_EQ(lp->basis->cstat[0], QP_BASIC);
}

TEST_F(QpTransfer, FailedTransferLeavesNoSolution) {
  make_kernel(1, 2);
  finish_kkt_soln(-3);
  for (int64_t k = 1; k <= 3; ++k) {
    mem_test_fail_at(k);
    const int st = qp_copy_solution_to_problem(env, lp);
    mem_test_fail_at(0);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(lp->soln, nullptr);
    int stat = 0;
    double obj = 0;
    EXPECT_NE(VNTsolution(env, lp, &stat, &obj, nullptr, nullptr, nullptr, nullptr), 0);
  }
}

TEST_F(QpTransfer, PrimalStartKeptWithParameter1085) {
  make_kernel(1, 2);
  finish_kkt_soln(-3);
  ASSERT_EQ(VNTsetintparam(env, PRM_PRESOLVE_DEBUG, 2), 0);
  ASSERT_EQ(qp_copy_solution_to_problem(env, lp), 0);
  ASSERT_NE(lp->basis, nullptr);
  ASSERT_NE(lp->basis->xstart, nullptr);
  EXPECT_EQ(lp->basis->xstart[0], lp->soln->x[0]);
  EXPECT_EQ(lp->basis->xstart[1], lp->soln->x[1]);
  EXPECT_EQ(lp->basis->slackstart[0], lp->soln->rowval[0]);
}

TEST_F(QpTransfer, SolutionFromStartValues) {
  // min x0^2 + x1^2 - x0 - 4 x1 over x0 + x1 <= 1 with x1 fixed at 1.
  make(2, 1, {1, 1}, "L", {1}, {}, {-1, -4}, {0, 1}, {10, 1}, {2, 0, 0, 2});
  kkt = build();
  ASSERT_NE(kkt, nullptr);
  EXPECT_EQ(qp_solution_from_start(env, lp, kkt), 0);  // no start: nothing
  EXPECT_EQ(lp->soln, nullptr);
  const double cprim[] = {0.5, 0.75}, rprim[] = {0.25}, cdual[] = {1, 0}, rdual[] = {-2};
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, cprim, rprim, cdual, rdual), 0);
  ASSERT_EQ(qp_solution_from_start(env, lp, kkt), 0);
  lp->status = VNT_STAT_OPTIMAL;
  double x[2], obj = 0;
  ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
  EXPECT_DOUBLE_EQ(x[0], 0.5);
  EXPECT_DOUBLE_EQ(x[1], 1);  // fixed: its lower bound
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_DOUBLE_EQ(obj, 0.25 + 1 - 0.5 - 4);
}

}  // namespace
