// Perturbations, shifts and their removal on a hand-made KKT basis, and the
// phase rule: the magnitude ladder of repeated starts, shifts refused or
// allowed by mode, the cost shift of a free partner, the marks a removal
// leaves, and the phase a pending restoration holds.
#include <gtest/gtest.h>

#include "base/env.h"
#include "base/param.h"
#include "qp/qp_simplex.h"
#include "qp_kernel_fixture.h"

namespace {

class QpPerturb : public QpKernelEnv {};

TEST_F(QpPerturb, RepeatedStartsShrinkTheBase) {
  make_kernel(2, 2);
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  s->perturb.magnitude = 1e-6;
  const double expected[] = {1e-6, 1e-7, 1e-8};
  for (int k = 0; k < 3; ++k) {
    qp_perturb_costs(&s->perturb, env, kkt, 2, clock());
    EXPECT_DOUBLE_EQ(s->perturb.magnitude, expected[k]) << k;
    EXPECT_EQ(s->perturb.active, 1);
  }
  // The quiet form counts nothing.
  qp_perturb_costs(&s->perturb, env, kkt, 1, clock());
  EXPECT_EQ(s->perturb.count, 3);
}

TEST_F(QpPerturb, BoundPerturbationSkipsInfiniteBounds) {
  make_kernel(1, 2);
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  s->wlb[X1] = -1e20, s->wub[X1] = 1e20;
  qp_perturb_bounds(&s->perturb, env, kkt, 2, clock());
  EXPECT_EQ(s->wlb[X1], -1e20);
  EXPECT_EQ(s->wub[X1], 1e20);
}

TEST_F(QpPerturb, ShiftsByMode) {
  struct shift_case {
    const char *name;
    int shifting;
    int mode;
    bool shifted;
  };
  const shift_case cases[] = {
      {"mode 2 with shifting", 1, 2, true},
      {"mode 2 without shifting", 0, 2, false},
      {"mode 1 without shifting", 0, 1, true},
  };
  for (const shift_case &c : cases) {
    SCOPED_TRACE(c.name);
    make_kernel(1, 2);
    ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
    s->perturb.shifting = c.shifting;
    // x1 basic above its upper bound 10.
    sol->xbasic[pos(X1)] = 10.5;
    qp_shift_bounds(&s->perturb, env, kkt, c.mode, clock());
    EXPECT_EQ(s->wub[X1] > 10, c.shifted);
    EXPECT_EQ(s->perturb.nshift, c.shifted && c.mode == 2 ? 1 : 0);
    qp_state_free(kkt);
    VNTfreeprob(env, &lp);
  }
}

TEST_F(QpPerturb, CostShiftOfAFreePartnerSetsZeroAndKeepsTheOffset) {
  make_kernel(1, 2);
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  // The slack's reduced cost is basic; make the slack free (status 3).
  sol->varstat[T] = QP_FREE;
  sol->xbasic[pos(DT)] = 0.25;
  const double offset = kkt->work->objoffset;
  double v = 1;
  EXPECT_EQ(qp_shift_cost_one(&s->perturb, env, kkt, pos(DT), 2, &v), 1);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(sol->xbasic[pos(DT)], 0.0);
  EXPECT_EQ(kkt->work->objoffset, offset);
}

TEST_F(QpPerturb, RemovalMarksANonbasicColumnOnAShiftedBound) {
  make_kernel(1, 2);
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  // x0 sits at its lower bound, shifted down by 0.1; its upper moved too.
  s->wlb[X0] = -0.1;
  s->wub[X0] = 10.2;
  qp_unperturb_bounds(&s->perturb, env, kkt, 2, clock());
  EXPECT_EQ(s->wlb[X0], -0.1);  // kept: it carries the nonbasic value
  EXPECT_EQ(s->wub[X0], 10);    // restored
  EXPECT_EQ(s->boundmark[X0], 1);
  EXPECT_EQ(s->pendbound, 1);
  EXPECT_EQ(sol->basishead[s->restpos[0]], D0);  // the position of its reduced cost
}

TEST_F(QpPerturb, PendingCostRestorationsHoldTheDualMethodInPhaseOne) {
  make_kernel(2, 2);
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  EXPECT_EQ(s->phase, 2);
  s->restpos[0] = pos(X1);  // the marked column's position (no mark: no correction)
  s->pendcost = 1;
  qp_choose_phase(env, kkt, s->pricetol);
  EXPECT_EQ(s->phase, 1);
  EXPECT_EQ(s->tightenings, 1);  // a fall-back from phase 2 counts
  s->pendcost = 0;
  qp_choose_phase(env, kkt, s->pricetol);
  EXPECT_EQ(s->phase, 2);
  // The rule applied after a refactorization does not count.
  s->pendcost = 1;
  qp_choose_phase(env, kkt, s->pricetol, 0);
  EXPECT_EQ(s->phase, 1);
  EXPECT_EQ(s->tightenings, 1);
}

}  // namespace
