// Tolerance ladders, the residual rule, the end-of-run infeasibility
// measure, the solve check, degeneracy ratios and the fill-bias record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "base/err.h"
#include "factor/lu_driver.h"
#include "lu_basisgen.h"
#include "lu_testutil.h"
#include "base/mem.h"
#include "base/param.h"
#include "simplex/spx.h"
#include "spx_testutil.h"

namespace {

// The table drives the in-place step functions with an exact comparison. Expected values that come
// from arithmetic are therefore written as the operation itself, as in 1e-5 / 10, because a
// rounded literal could differ in the last bit.
TEST(SpxLadders, StepsFollowTheirRungs) {
  struct {
    const char *name;
    void (*step)(double *);
    double in, out;
  } cases[] = {
      {"shrink perturbation", spx_shrink_perturbation, 1e-5, 1e-5 / 10},
      {"shrink perturbation", spx_shrink_perturbation, 1e-6, 1e-6 / 3.17},
      {"shrink perturbation", spx_shrink_perturbation, 2e-7, 1e-7},
      {"shrink perturbation", spx_shrink_perturbation, 5e-8, 5e-8 / 1.33},
      {"shrink perturbation", spx_shrink_perturbation, 2e-9, 2e-9 / 1.16},
      {"shrink perturbation", spx_shrink_perturbation, 5e-10, 0.9 * 5e-10 + 1e-11},
      {"shrink perturbation", spx_shrink_perturbation, 1e-10, 1e-10 / 1.01},
      {"shrink perturbation", spx_shrink_perturbation, 1e-14, 1e-14 / 1.01},
      {"grow perturbation base", spx_grow_perturbation_base, 6e-5, 1e-4},
      {"grow perturbation base", spx_grow_perturbation_base, 1e-5, 2e-5},
      {"grow perturbation base", spx_grow_perturbation_base, 1e-4, 1.1 * 1e-4},
      {"shrink shift", spx_shrink_shift, 1e-6, 1e-7},
      {"shrink shift", spx_shrink_shift, 5e-7, 1e-7},
      {"shrink shift", spx_shrink_shift, 1e-8, 1e-8 / 4.64},
      {"shrink shift", spx_shrink_shift, 1e-9, 0.5 * 1e-9 + 5e-12},
      {"shrink shift", spx_shrink_shift, 1e-11, 1e-11 / 1.01},
  };
  for (auto &c : cases) {
    double v = c.in;
    c.step(&v);
    EXPECT_EQ(v, c.out) << c.name << " " << c.in;
  }
  // Pairs of the starting value and the value after one raise. 0.01 lifts to the floor 0.1, 0.1
  // gains 0.1, and 0.9 + 0.1 = 1.0 is cut to 0.99999, where a further raise changes nothing.
  const double mk[][2] = {{0.01, 0.1}, {0.1, 0.2}, {0.5, 0.6}, {0.9, 0.99999}, {0.99999, 0.99999}};
  for (auto &c : mk) {
    double v = c[0];
    EXPECT_EQ(spx_raise_markowitz(&v), c[0]);
    EXPECT_EQ(v, std::fmin(c[0] < 0.1 ? 0.1 : c[0] + 0.1, 0.99999)) << c[0];
    EXPECT_EQ(v, c[1] == 0.6 ? 0.5 + 0.1 : c[1]);
  }
}

// The cases fit twice the residual r, never less than t0 outside the first phase-1 call, with a
// cap of 1e-6 for t0 below 9.999999e-7 and of 10 t0 otherwise. With t0 = 1e-7 and r = 1e-5, 2r =
// 2e-5 is cut to 1e-6; with t0 = 1e-10 and r = 1e-8 the result 2e-8 stays under the cap.
TEST(SpxLadders, ResidualRule) {
  struct {
    double t0, r;
    bool phase1;
    int32_t flag;
    double out;
  } cases[] = {
      {1e-7, 1e-5, false, 0, 1e-6},   // capped at 1e-6 below 9.999999e-7
      {1e-6, 1.0, false, 0, 10 * 1e-6},  // capped at 10 t0
      {1e-6, 0.0, false, 0, 1e-6},    // nothing measured: unchanged
      {1e-6, 3e-7, false, 0, 6e-7 > 1e-6 ? 6e-7 : 1e-6},
      {1e-6, 0.0, true, 0, 1e-10},    // the first phase-1 call may lower it
      {1e-10, 0.0, true, 1, 1e-10},   // later calls only raise it
      {1e-6, 1e-12, true, 1, 1e-6},
      {1e-10, 1e-8, true, 1, 2e-8},
  };
  for (auto &c : cases) {
    double t = c.t0;
    int32_t flag = c.flag;
    // A null flag selects the plain rule. With a pointer the phase-1 form applies, and a flag of 0
    // marks its first call; the flag must come back as 1, so the lowering cannot happen twice on
    // one flag.
    spx_residual_rule(&t, c.r, c.phase1 ? &flag : nullptr);
    EXPECT_EQ(t, c.out) << c.t0 << " " << c.r << " " << c.phase1;
    if (c.phase1) { EXPECT_EQ(flag, 1); }
  }
}

class SpxTol : public SpxEnv {
 protected:
  // Rows 'L', 'G', 'E'; columns x0 in rows 0, 1 (1, 2), x1 in rows 1, 2 (3, 4),
  // x2 in row 2 (1), bounds [0, 10]. Slacks: 3 (row 0, +1), 4 (row 1, -1).
  vntlp *basic_lp() {
    vntlp *lp = build({3, {1, 1, 1}, {5, 1, 2}, {0, 0, 0}, {10, 10, 10}, {}, "LGE", {0, 2, 4}, {2, 2, 1},
                       {0, 1, 1, 2, 2}, {1, 2, 3, 4, 1}});
    lpsoln *s = lp->soln;
    s->available = 1;
    s->method = 2;
    lp->status = VNT_STAT_OPTIMAL;
    // The basis is x0, x1 and the slack of row 1, with columns (1, 2, 0), (0, 3, 4) and (0, -1,
    // 0). xbasic is indexed by position in this list, varstat and dj by column, so xbasic[2]
    // belongs to column 4.
    const int head[] = {0, 1, 4};
    const double x[] = {2, 3, 1};
    for (int i = 0; i < 3; ++i) {
      s->basishead[i] = head[i];
      s->xbasic[i] = x[i];
      s->pi[i] = 0;
    }
    // All columns first become nonbasic at the lower bound with a reduced cost of 0.5, which
    // violates nothing. The next loop overwrites the basic ones, so the two loops cannot be
    // swapped.
    for (int k = 0; k < lp->lpdata->ncolsused; ++k) {
      s->varstat[k] = VSTAT_LOWER;
      s->dj[k] = 0.5;
    }
    for (int k : head) {
      s->varstat[k] = VSTAT_BASIC;
      s->dj[k] = 0;
    }
    return lp;
  }
};

// A violation beyond the tolerance turns status 1 into 5 and writes both flags: 0 for the side
// that fails, 1 for the side that holds. Without one, or when the status is not optimal, the flags
// keep the -1 set before the call.
TEST_F(SpxTol, EndOfRunMeasureAndFlags) {
  struct measure_case {
    const char *what;
    std::function<void(vntlp *)> setup;
    int status;
    int pfeas, dfeas;
  };
  // The slack case changes pi[0] and leaves dj[3] at 0.5. With cost 0 and coefficient +1 the
  // reduced cost is -pi[0] = -3e-6, so the expected dual failure shows that slack reduced costs
  // are taken from the duals.
  const measure_case cases[] = {
      {"feasible", [](vntlp *) {}, 1, -1, -1},
      {"basic above its bound", [](vntlp *lp) { lp->soln->xbasic[1] = 10 + 2e-6; }, 5, 0, 1},
      {"negative slack", [](vntlp *lp) { lp->soln->xbasic[2] = -2e-6; }, 5, 0, 1},
      {"improving reduced cost", [](vntlp *lp) { lp->soln->dj[2] = -2e-6; }, 5, 1, 0},
      {"free column either sign",
       [](vntlp *lp) {
         // At a lower bound a reduced cost of +2e-6 would pass. A free column needs one near zero,
         // so the same value fails here. nfree is raised along with the status to keep the two in
         // step.
         lp->soln->varstat[2] = VSTAT_FREE;
         lp->soln->dj[2] = 2e-6;
         lp->work->nfree = 1;
       },
       5, 1, 0},
      {"nonbasic slack with a wrong dual", [](vntlp *lp) { lp->soln->pi[0] = 3e-6; }, 5, 1, 0},
      {"both sides", [](vntlp *lp) {
         lp->soln->xbasic[0] = -1;
         lp->soln->dj[2] = -1;
       }, 5, 0, 0},
      {"not optimal", [](vntlp *lp) {
         lp->status = VNT_STAT_INFEASIBLE;
         lp->soln->xbasic[0] = -1;
       }, 3, -1, -1},
  };
  for (const measure_case &c : cases) {
    SCOPED_TRACE(c.what);
    vntlp *lp = basic_lp();
    lp->soln->pfeas = lp->soln->dfeas = -1;
    c.setup(lp);
    spx_max_primal_infeas(env, lp);
    EXPECT_EQ(lp->status, c.status);
    EXPECT_EQ(lp->soln->pfeas, c.pfeas);
    EXPECT_EQ(lp->soln->dfeas, c.dfeas);
  }
  // A reduced cost of a column at a bound only counts when negative; the
  // stored measures are the largest violations.
  vntlp *lp = basic_lp();
  lp->soln->dj[2] = 7.0;
  lp->soln->xbasic[0] = -0.25;
  // With a status other than optimal the measures are still stored, unlike the flags in the table
  // above.
  lp->status = VNT_STAT_NUM_BEST;
  spx_max_primal_infeas(env, lp);
  EXPECT_EQ(lp->soln->infeas[INFEAS_PRIMAL_SCALED], 0.25);
  EXPECT_EQ(lp->soln->infeas[INFEAS_PRIMAL], 0.25);
  EXPECT_EQ(lp->soln->infeas[INFEAS_DUAL_SCALED], 0.0);
}

// Unscaling divides the value of a column by its colscale entry, so the factor 0.1 makes 5e-7 ten
// times larger. The scaled violation alone would pass; status 5 has to come from the unscaled one.
TEST_F(SpxTol, UnscaledInfeasibilityAloneTurnsOptimalIntoStatusFive) {
  vntlp *lp = basic_lp();
  double rs[] = {1, 1, 1}, cs[] = {0.1, 1, 1};
  lp->lpdata->rowscale = rs;
  lp->lpdata->colscale = cs;
  lp->soln->xbasic[0] = -5e-7;  // within the tolerance scaled, 5e-6 unscaled
  spx_max_primal_infeas(env, lp);
  // rs and cs are locals of this test. The pointers are reset so that the problem does not refer
  // to them once the test body returns.
  lp->lpdata->rowscale = nullptr;
  lp->lpdata->colscale = nullptr;
  EXPECT_EQ(lp->soln->infeas[INFEAS_PRIMAL_SCALED], 5e-7);
  EXPECT_EQ(lp->soln->infeas[INFEAS_PRIMAL], 5e-7 / 0.1);
  EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL_INFEAS);
  EXPECT_EQ(lp->soln->pfeas, 0);
  EXPECT_EQ(lp->soln->dfeas, 1);
}

TEST_F(SpxTol, ResidualMeasuresRaiseTheTolerance) {
  vntlp *lp = basic_lp();
  lpsoln *s = lp->soln;
  // Costs of the basic columns against the duals: x0: c - (pi0 + 2 pi1),
  // x1: c - (3 pi1 + 4 pi2), slack of row 1: c - (-pi1).
  s->pi[0] = 1;
  s->pi[1] = 2;
  s->pi[2] = -1;
  s->bcost[0] = 5;          // exact
  s->bcost[1] = 2 + 1e-5;   // residual 1e-5
  s->bcost[2] = 2;          // exact
  double t = 1e-7;
  // The residual 1e-5 of x1 asks for 2e-5, already past the cap of 1e-6 for a start at 1e-7. The
  // expectation therefore fixes the cap, not the size of the residual.
  spx_dual_residual_tolerance(lp, &t, &clock);
  EXPECT_EQ(t, 1e-6);
  // The basic system: rows of B x_B against the stored right-hand side.
  double *rhs = lp->work->rowvals;
  // With x_B = (2, 3, 1) the rows of B x_B are 2, 12 and 12. The last entry is set to 12.5, and
  // twice that residual is then cut to 10 t0.
  rhs[0] = 2;                 // x0
  rhs[1] = 2 * 2 + 3 * 3 - 1; // 2 x0 + 3 x1 - slack
  rhs[2] = 4 * 3 + 0.5;       // residual 0.5
  t = 1e-6;
  spx_primal_residual_tolerance(lp, &t, &clock);
  EXPECT_EQ(t, 10 * 1e-6);
}

TEST_F(SpxTol, SolveCheckAndDegeneracy) {
  vntlp *lp = basic_lp();
  // B x = r for the basis (x0, x1, slack of row 1).
  const double x[] = {2, 3, 1};
  const double r[] = {2, 2 * 2 + 3 * 3 - 1, 4 * 3};
  spx_solve_operand rr, xs;
  rr.dense = r;
  xs.dense = x;
  EXPECT_EQ(spx_check_solve(lp, rr, xs, -1, 0, 'R', &clock), 0);
  const double wrong[] = {2, 3, 1.1};
  spx_solve_operand ws;
  ws.dense = wrong;
  testing::internal::CaptureStderr();
  EXPECT_EQ(spx_check_solve(lp, rr, ws, -1, 0, 'R', &clock), ERR_BAD_SOLVE_OPERAND);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("max relative error"), std::string::npos);
  // Replacing position 2 by x2 (entry 1 in row 2): B' x = r'.
  const double r2[] = {2, 2 * 2 + 3 * 3, 4 * 3 + 1};
  // Putting x2 in place of the slack removes the -1 from row 1 and adds 1 to row 2, so the same x
  // now gives (2, 13, 13) instead of (2, 12, 12).
  rr.dense = r2;
  EXPECT_EQ(spx_check_solve(lp, rr, xs, 2, 2, 'R', &clock), 0);
  // Left side: y' B = r'.
  const double y[] = {1, 2, -1};
  const double c[] = {1 + 4, 6 - 4, -2};
  spx_solve_operand cy, yy;
  cy.dense = c;
  yy.dense = y;
  EXPECT_EQ(spx_check_solve(lp, cy, yy, -1, 0, 'L', &clock), 0);
  // Bad requests.
  spx_solve_operand two;
  two.dense = r;
  packedvec pv{};
  two.packed = &pv;
  EXPECT_EQ(spx_check_solve(lp, two, xs, -1, 0, 'R', &clock), ERR_BAD_SOLVE_OPERAND);
  EXPECT_EQ(spx_check_solve(lp, rr, xs, -1, 0, 'X', &clock), ERR_BAD_SOLVE_OPERAND);
  workvec wv{};
  ASSERT_EQ(util_workvec_create(&wv, 2), 0);
  spx_solve_operand wr;
  wr.work = &wv;
  EXPECT_EQ(spx_check_solve(lp, wr, xs, -1, 0, 'R', &clock), ERR_BAD_SOLVE_OPERAND);
  util_workvec_free(&wv);

  // Degeneracy ratios count strictly inside the tolerances.
  lpsoln *s = lp->soln;
  const double tol = param_get_dblval(env, PRM_EPRHS);
  for (int i = 0; i < 3; ++i) {
    s->blb[i] = 0;
    s->bub[i] = 10;
  }
  s->xbasic[0] = tol;        // exactly the tolerance away: not counted
  s->xbasic[1] = 10 - tol / 2;
  s->xbasic[2] = 5;
  EXPECT_EQ(spx_primal_degeneracy(env, lp), 1.0 / 3.0);
  const double epopt = param_get_dblval(env, PRM_EPOPT);
  // Basic columns were stored with a reduced cost of 0 and would count, so all entries first move
  // out to 1.0. Then -epopt / 2 counts by its magnitude, while epopt itself does not. The divisor
  // includes the slacks: 3 + 2 = 5.
  for (int k = 0; k < lp->lpdata->ncolsslack; ++k) s->dj[k] = 1.0;
  s->dj[0] = epopt;
  s->dj[1] = -epopt / 2;
  EXPECT_EQ(spx_dual_degeneracy(env, lp), 1.0 / lp->lpdata->ncolsslack);
}

// ---- fill bias ----

struct bias_rec {
  // mem owns the bytes and b points into them. A copied record would have b pointing into the
  // memory of its source, so records are built in place.
  std::vector<char> mem;
  biasweights *b;
  // The 16 spare bytes leave room for a shift of 0 to 15 up to the next 16-byte boundary. An
  // address with remainder 8 shifts by 8; an aligned one gives (16 - 0) % 16 = 0, where the outer
  // remainder avoids a shift by 16.
  explicit bias_rec(int n) : mem(size_t(spx_bias_size(n)) + 16) {
    b = reinterpret_cast<biasweights *>(mem.data() + (16 - reinterpret_cast<uintptr_t>(mem.data()) % 16) % 16);
  }
};

TEST(SpxBias, InitialModesAndModeRequests) {
  detclock clock{};
  bias_rec r(50);
  spx_bias_init(r.b, nullptr, 50, 1000, 20000, 0, &clock);
  EXPECT_EQ(r.b->mode, BIAS_OFF);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(r.b->weights[i], 1.0);
  EXPECT_EQ(r.b->base, -1.0);
  spx_bias_init(r.b, nullptr, 50, 2000, 20000, 0, &clock);
  EXPECT_EQ(r.b->mode, BIAS_ENABLED);
  spx_bias_init(r.b, nullptr, 50, 2000, 20000, 1, &clock);
  EXPECT_EQ(r.b->mode, BIAS_SWITCHED_OFF);
  EXPECT_EQ(spx_bias_size(-1), -1);

  // A trouble request keeps the family the record is in: primal asked for dual trouble becomes
  // primal trouble. A request for a family that is not current gives the enabled mode, and leaving
  // dual this way or for off resets the weights to 1.0. The request 8 changes nothing.
  struct {
    int from, request, to;
    bool reset;
  } cases[] = {
      {BIAS_DUAL, BIAS_OFF, BIAS_OFF, true},         {BIAS_ENABLED, BIAS_OFF, BIAS_OFF, false},
      {BIAS_PRIMAL, BIAS_PRIMAL, BIAS_PRIMAL, false}, {BIAS_DUAL, BIAS_PRIMAL, BIAS_ENABLED, true},
      {BIAS_OFF, BIAS_DUAL, BIAS_ENABLED, false},     {BIAS_DUAL, BIAS_TROUBLE, BIAS_DUAL_TROUBLE, false},
      {BIAS_PRIMAL, BIAS_DUAL_TROUBLE, BIAS_PRIMAL_TROUBLE, false},
      {BIAS_OFF, BIAS_PRIMAL_TROUBLE, BIAS_TROUBLE, false},
      {BIAS_DUAL_TROUBLE, BIAS_DUAL_TROUBLE, BIAS_DUAL_TROUBLE, false},
      {BIAS_DUAL, 8, BIAS_DUAL, false},
  };
  for (auto &c : cases) {
    r.b->mode = c.from;
    for (int i = 0; i < 50; ++i) r.b->weights[i] = 2.0;
    spx_bias_set_mode(r.b, c.request, &clock);
    EXPECT_EQ(r.b->mode, c.to) << c.from << " -> " << c.request;
    EXPECT_EQ(r.b->weights[7], c.reset ? 1.0 : 2.0) << c.from << " -> " << c.request;
  }
  // The first mark adds trouble to the current family. A second one drops the family, so dual
  // trouble falls back to plain trouble.
  const int marks[][2] = {{BIAS_DUAL, BIAS_DUAL_TROUBLE},
                          {BIAS_PRIMAL, BIAS_PRIMAL_TROUBLE},
                          {BIAS_SWITCHED_OFF, BIAS_SWITCHED_OFF},
                          {BIAS_OFF, BIAS_TROUBLE},
                          {BIAS_DUAL_TROUBLE, BIAS_TROUBLE}};
  for (auto &m : marks) {
    r.b->mode = m[0];
    spx_bias_mark_refactored(r.b);
    EXPECT_EQ(r.b->mode, m[1]) << m[0];
  }
}

TEST(SpxBias, SaveAndRestoreAreBitExact) {
  detclock clock{};
  bias_rec r(40);
  spx_bias_init(r.b, nullptr, 40, 10, 10, 0, &clock);
  for (int i = 0; i < 40; ++i) r.b->weights[i] = 1.0 / (i + 3.0);
  const std::vector<double> before(r.b->weights, r.b->weights + 40);
  r.b->mode = BIAS_DUAL_TROUBLE;
  biasweights saved{};
  // The first allocation is made to fail, and 0 turns the injection off again. A failed save must
  // leave the mode and the weights as they were, since the caller then has no copy to restore
  // from.
  mem_test_fail_at(1);
  EXPECT_EQ(spx_bias_save(r.b, &saved, &clock), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(r.b->mode, BIAS_DUAL_TROUBLE);
  EXPECT_EQ(std::vector<double>(r.b->weights, r.b->weights + 40), before);
  ASSERT_EQ(spx_bias_save(r.b, &saved, &clock), 0);
  EXPECT_EQ(r.b->mode, BIAS_SWITCHED_OFF);
  EXPECT_EQ(r.b->weights[5], 1.0);
  r.b->weights[5] = 9.0;  // the trial solve
  spx_bias_restore(r.b, &saved, &clock);
  EXPECT_EQ(r.b->mode, BIAS_DUAL_TROUBLE);
  EXPECT_EQ(saved.mode, BIAS_OFF);
  EXPECT_EQ(saved.weights, nullptr);
  EXPECT_EQ(std::memcmp(r.b->weights, before.data(), 40 * sizeof(double)), 0);
  // Without weights nothing is copied.
  r.b->mode = BIAS_OFF;
  ASSERT_EQ(spx_bias_save(r.b, &saved, &clock), 0);
  EXPECT_EQ(saved.weights, nullptr);
  spx_bias_restore(r.b, &saved, &clock);
  EXPECT_EQ(r.b->mode, BIAS_OFF);
}

TEST_F(SpxTol, BiasBaseAndUpdateRefresh) {
  vntlp *lp = basic_lp();
  lp->lpdata->lb[2] = lp->lpdata->ub[2] = 1.0;  // x2 fixed
  // The classes must be computed after the bounds change: x2 drops out of the base because it is
  // classed as fixed.
  ASSERT_EQ(spx_classify_bounds(env, lp, lp->work->colclass), 0);
  // Non-fixed nonzeros 4 plus two slacks; (6 + 3 - 5) * 0.5 / (3 - 1) = 1.
  EXPECT_EQ(spx_bias_base(lp), 1.0);
  bias_rec r(3);
  spx_bias_init(r.b, nullptr, 3, 3, 3, 0, &clock);
  r.b->mode = BIAS_DUAL;
  r.b->base = 1.0;
  r.b->cap = 6.0;
  const double counts[] = {2, 3, 4}, lengths[] = {2, 2, 1};
  for (int i = 0; i < 3; ++i) {
    r.b->counts[i] = counts[i];
    r.b->lengths[i] = lengths[i];
  }
  workvec alpha{};
  ASSERT_EQ(util_workvec_create(&alpha, 3), 0);
  util_workvec_append(&alpha, 0, 0.5);
  util_workvec_append(&alpha, 2, -1.0);
  spx_bias_after_update(r.b, lp, 2, 1, 5, &alpha, &clock);  // x1 (length 2) enters at position 2
  EXPECT_EQ(r.b->counts[0], 6.0);  // capped: min(6, 2 + 5)
  EXPECT_EQ(r.b->counts[1], 3.0);  // not in the column
  // Position 2 is the replaced one, so it takes the entering count 5 itself and not 4 + 5, which
  // would have been cut to 6.
  EXPECT_EQ(r.b->counts[2], 5.0);
  EXPECT_EQ(r.b->lengths[2], 2.0);
  // The weight is (base + length) / (count + 100), here 3 / 106 and at position 2 3 / 105.
  // Position 1 would give 3 / 103 but keeps 1.0, because alpha does not list it and its weight is
  // not recomputed.
  EXPECT_EQ(r.b->weights[0], (1.0 + 2.0) / (6.0 + 100.0));
  EXPECT_EQ(r.b->weights[1], 1.0);
  EXPECT_EQ(r.b->weights[2], (1.0 + 2.0) / (5.0 + 100.0));
  r.b->mode = BIAS_OFF;  // nothing outside the dual modes
  spx_bias_after_update(r.b, lp, 0, 1, 9, &alpha, &clock);
  EXPECT_EQ(r.b->counts[0], 6.0);
  util_workvec_free(&alpha);
}

TEST_F(SpxTol, BiasRefreshAfterAFactorization) {
  vntlp *lp = basic_lp();
  ASSERT_EQ(spx_classify_bounds(env, lp, lp->work->colclass), 0);
  // The same matrix for the factorization, basis x0, x1, x2 (triangular).
  lu_sparselp sp(3, {{{0, 1.0}, {1, 2.0}}, {{1, 3.0}, {2, 4.0}}, {{2, 1.0}}}, {0, 1});
  sp.xcoef[1] = -1.0;
  sp.set_basis({0, 1, 2});
  lu_test_prepare<double, int64_t>(sp);
  double u = 0.01;
  ASSERT_EQ(lu_factor_basis(env, &sp.view, &sp.basis, &u, 0, nullptr, 1e-13), 0);
  lp->factor = sp.view.factor;
  // The order of the basis is taken from sp.head after the factorization. The checks below look up
  // the column at each position instead of assuming x0, x1, x2.
  for (int i = 0; i < 3; ++i) lp->soln->basishead[i] = sp.head[size_t(i)];
  const double base = (7.0 + 3 - 5) * 0.5 / 3;  // 5 nonzeros and 2 slacks, 3 columns, 5 variables
  EXPECT_EQ(spx_bias_base(lp), base);

  bias_rec dual(3);
  spx_bias_init(dual.b, nullptr, 3, 3, 3, 0, &clock);
  spx_bias_after_factor_dual(dual.b, lp, &clock);
  EXPECT_EQ(dual.b->mode, BIAS_OFF);  // modes 3 and 4 never refresh
  EXPECT_EQ(dual.b->weights[0], 1.0);
  for (int from : {BIAS_ENABLED, BIAS_TROUBLE}) {
    dual.b->mode = from;
    spx_bias_after_factor_dual(dual.b, lp, &clock);
    EXPECT_EQ(dual.b->mode, from == BIAS_TROUBLE ? BIAS_DUAL_TROUBLE : BIAS_DUAL);
    EXPECT_EQ(dual.b->cap, 0.2 * 3);
    for (int i = 0; i < 3; ++i) {
      const int k = lp->soln->basishead[i];
      const double len = k == 2 ? 1.0 : 2.0;
      EXPECT_EQ(dual.b->counts[i], 0.2 * 3);  // every count is capped at 0.2 rows
      EXPECT_EQ(dual.b->weights[i], (len + base) / (0.2 * 3 + 100.0));
    }
  }

  bias_rec primal(5);
  // The primal record has one weight per column, slacks included, hence 3 + 2 = 5. The dual record
  // above has one per basis position.
  spx_bias_init(primal.b, nullptr, 5, 3, 3, 0, &clock);
  primal.b->mode = BIAS_ENABLED;
  spx_bias_after_factor_primal(primal.b, lp, &clock);
  EXPECT_EQ(primal.b->mode, BIAS_PRIMAL);
  // Primal weights are reciprocals of length plus base. With a base of about 0.833, x0 gets 1 /
  // 2.833, while x2 and slack 4, with one entry each, get 1 / 1.833.
  EXPECT_EQ(primal.b->weights[0], 1.0 / (2.0 + base));
  EXPECT_EQ(primal.b->weights[2], 1.0 / (1.0 + base));
  EXPECT_EQ(primal.b->weights[4], 1.0 / (base + 1.0));
  primal.b->mode = BIAS_SWITCHED_OFF;
  primal.b->weights[0] = 3.0;
  spx_bias_after_factor_primal(primal.b, lp, &clock);
  EXPECT_EQ(primal.b->weights[0], 3.0);
  lp->factor = nullptr;  // owned by sp
}

}  // namespace
