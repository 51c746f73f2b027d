// Perturbations, shifts and their removal on a hand-made KKT basis, and the
// phase rule: the magnitude ladder of repeated starts, shifts refused or
// allowed by mode, the cost shift of a free partner, the marks a removal
// leaves, the phase a pending restoration holds, and the stall check on
// phase changes that leave the objective where it was.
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

// A basis whose infeasibilities of both kinds lie at the noise level of
// the tolerance falls from one phase to the other at every iteration, each
// phase undoing the other's pivot, with the objective unchanged; the stall
// check reset itself at every phase change and never saw it. On tolerances
// the loop tightened the check reports the cycle (the loop undoes the
// tightening); otherwise the monitor stops resetting, so that the stall
// rules start a perturbation. Phase changes that move the objective
// are no cycle.
TEST_F(QpPerturb, PhaseChangesWithoutProgressAreACycle) {
  struct row {
    const char *name;
    int tightened;
    bool moving;
  } rows[] = {{"tightened, objective unchanged", 1, false},
              {"untightened, objective unchanged", 0, false},
              {"tightened, objective moving", 1, true}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    make_kernel(2, 2);
    ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
    kkt->work->entering = -1;
    s->tightened = r.tightened;
    qp_progress_start(&s->progress, kkt);
    int result = 0, flips = 0;
    for (; flips < 200 && result == 0; ++flips) {
      s->phase = 3 - s->phase;
      ++sol->itcnt;
      if (r.moving) sol->objval -= 1.0;
      result = qp_progress_check(&s->progress, env, kkt);
    }
    if (r.tightened && !r.moving) {
      EXPECT_EQ(result, QP_PHASE_CYCLE);
      EXPECT_GT(flips, 2);
    } else {
      EXPECT_EQ(result, 0);
      // A cycle starts a perturbation (of the working bounds in phase 1, of
      // the costs in phase 2); progress starts none.
      bool perturbed = s->perturb.count > 0;
      for (int j = 0; j < kkt->lpdata->ncols; ++j)
        perturbed = perturbed || s->wlb[j] != kkt->lpdata->lb[j] || s->wub[j] != kkt->lpdata->ub[j];
      EXPECT_EQ(perturbed, !r.moving);
    }
    VNTfreeprob(env, &lp);
  }
}

}  // namespace
