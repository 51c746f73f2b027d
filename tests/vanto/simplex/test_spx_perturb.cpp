// Perturbation and shifting: dual cost perturbation repeatable for a fixed
// seed and removed exactly, the magnitude ladder, the shift rules and
// refusals, primal bound perturbation and shifts, and the working
// tolerances between runs.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/param.h"
#include "spx_perturb_testutil.h"
#include "base/util.h"

TEST(SpxPerturb, DualStartRepeatsForSeedAndIsRemovedExactly) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    std::vector<double> first;
    for (int run = 0; run < 2; ++run) {
      PerturbFixture f(sense);
      const auto c0 = f.costs(), d0 = f.djs();
      const double z0 = f.measure();
      util_set_seed(f.t.env, 12345);
      spx_dual_perturb_start(&f.ps, f.t.env, f.t.lp);
      EXPECT_EQ(f.ps.active, 1);
      EXPECT_EQ(f.out, "Perturbation started.\n");
      const auto c1 = f.costs(), d1 = f.djs();
      if (run == 0) first = c1;
      EXPECT_EQ(c1, first) << "same seed, same perturbation";
      // Basic, free and fixed columns keep their costs; the others move by
      // at most the magnitude, in the dual feasible direction.
      int moved = 0;
      for (int j = 0; j < f.t.nvars(); ++j) {
        const int s = f.t.status()[j];
        const double dc = c1[size_t(j)] - c0[size_t(j)];
        if (s == 1 || j == PerturbFixture::kFree || j == PerturbFixture::kFixed) {
          EXPECT_EQ(dc, 0.0) << j;
          continue;
        }
        EXPECT_LE(std::fabs(dc), 1e-6) << j;
        moved += dc != 0;
        // Reduced costs take the change: never less dual feasible.
        EXPECT_GE(d1[size_t(j)], d0[size_t(j)]) << j;
        EXPECT_NEAR(d1[size_t(j)] - d0[size_t(j)], std::fabs(dc), 1e-15) << j;
      }
      EXPECT_GT(moved, 5);
      EXPECT_NEAR(f.measure(), z0, 1e-15) << "the constant keeps the objective";
      f.out.clear();
      spx_dual_perturb_remove(&f.ps, f.t.env, f.t.lp);
      EXPECT_EQ(f.out, "Removing perturbation.\n");
      EXPECT_EQ(f.costs(), c0);
      EXPECT_EQ(f.t.lp->work->objoffset, 0.25);
      EXPECT_EQ(f.ps.active, 0);
      EXPECT_EQ(f.t.lp->dual->recompute, DUAL_RECOMPUTE);
    }
  }
}

TEST(SpxPerturb, MagnitudeLadderAndToleranceDrop) {
  PerturbFixture f;
  dualstate *ds = f.t.lp->dual;
  ASSERT_EQ(f.ps.magnitude, 1e-6);
  ASSERT_EQ(ds->p1dualtol, 1e-6);
  spx_dual_perturb_start(&f.ps, f.t.env, f.t.lp);
  EXPECT_EQ(f.ps.magnitude, 1e-6);
  EXPECT_DOUBLE_EQ(ds->p1dualtol, 1e-9);
  EXPECT_DOUBLE_EQ(ds->opttol2, 1e-9);
  spx_dual_perturb_remove(&f.ps, f.t.env, f.t.lp);
  f.out.clear();
  spx_dual_perturb_start(&f.ps, f.t.env, f.t.lp);
  EXPECT_DOUBLE_EQ(f.ps.magnitude, 1e-7);
  EXPECT_EQ(f.ps.count, 2);
  EXPECT_EQ(f.out, "Reperturbation started.\n");
}

TEST(SpxPerturb, LeavingVariableIsPerturbedOnce) {
  PerturbFixture f;
  spx_dual_perturb_start(&f.ps, f.t.env, f.t.lp);
  // A basic variable leaving: its cost still equals the problem's.
  const int j = f.t.ns() + 1;
  const double d0 = f.t.lp->soln->dj[j] = 0.0;
  const double c = spx_dual_perturb_cost(&f.ps, f.t.env, f.t.lp, j);
  EXPECT_GT(c, 0.0);
  EXPECT_EQ(f.t.lp->soln->dj[j], d0 + c);
  EXPECT_EQ(spx_dual_perturb_cost(&f.ps, f.t.env, f.t.lp, j), 0.0) << "already moved";
  f.ps.active = 0;
  EXPECT_EQ(spx_dual_perturb_cost(&f.ps, f.t.env, f.t.lp, 0), 0.0) << "inactive";
}

TEST(SpxPerturb, DualShiftRules) {
  struct Case {
    int status;
    double d, after;
    int accepted;
  } cases[] = {
      {0, -1e-7, 1e-5 - 1e-7, 1},  // small: lifted to 10 tol above
      {0, -1e-3, 0.0, 1},          // large: to zero
      {2, -1e-3, 0.0, 1},          // at the upper bound the same
      {3, -1e-8, 0.0, 1},          // free: to zero
      {0, -2000, -2000, 0},        // shift above 1000: refused
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.d);
    PerturbFixture f;
    const int j = 1;
    f.t.status()[j] = c.status;
    f.t.lp->soln->dj[j] = c.d;
    const double z0 = f.measure(), c0 = f.t.lp->dual->cost[j];
    EXPECT_EQ(spx_dual_shift_cost(&f.ps, f.t.lp, j), c.accepted);
    EXPECT_NEAR(f.t.lp->soln->dj[j], c.after, 1e-15);
    EXPECT_EQ(f.ps.nshift, c.accepted);
    // The cost moved by the shift, the way that gives the new reduced cost.
    const double dc = f.t.lp->dual->cost[j] - c0;
    EXPECT_NEAR(c.status == VSTAT_UPPER ? dc : -dc, c.d - c.after, 1e-15);
    if (c.status != VSTAT_FREE) {
      EXPECT_NEAR(f.measure(), z0, 1e-12);
    }
  }
}

TEST(SpxPerturb, ShiftHookAndRemovalOfShifts) {
  PerturbFixture f;
  ratio_shift h = spx_dual_shift_hook(&f.ps, f.t.lp);
  ASSERT_TRUE(h.shift);
  f.t.lp->soln->dj[0] = -0.5;
  double want = 0;
  EXPECT_EQ(h.shift(h.ctx, 0, &want), 1);
  EXPECT_EQ(want, 0.0);
  // Every dual infeasibility at once.
  f.t.lp->soln->dj[2] = -1e-3;
  f.t.lp->soln->dj[4] = -1e-9;  // within the tolerance: left
  spx_dual_shift_all(&f.ps, f.t.lp, nullptr);
  EXPECT_EQ(f.t.lp->soln->dj[2], 0.0);
  EXPECT_EQ(f.t.lp->soln->dj[4], -1e-9);
  EXPECT_EQ(f.ps.nshift, 2);
  // A shift limit reached refuses through the hook.
  spx_shift_limit_reset(&f.ps, 1);
  f.t.lp->soln->dj[6] = -0.5;
  EXPECT_EQ(h.shift(h.ctx, 6, &want), 0);
  EXPECT_EQ(f.t.lp->soln->dj[6], -0.5);
  f.ps.shiftlimit = SPX_NO_SHIFT_LIMIT;
  EXPECT_EQ(h.shift(h.ctx, 6, &want), 1);
  // Removal of shifts only: costs back, tolerance shrunk, shifting off after
  // an infeasible run.
  f.t.lp->status = VNT_STAT_INFEASIBLE;
  f.out.clear();
  const double tol = f.t.lp->dual->opttol2;
  spx_dual_perturb_remove(&f.ps, f.t.env, f.t.lp);
  EXPECT_EQ(f.out, "Removing shift (1).\n");
  for (int j = 0; j < f.t.ns(); ++j) EXPECT_EQ(f.t.lp->dual->cost[j], f.t.lp->lpdata->obj[j]);
  EXPECT_LT(f.t.lp->dual->opttol2, tol);
  EXPECT_EQ(f.t.lp->dual->p1dualtol, f.t.lp->dual->opttol2);
  EXPECT_EQ(f.ps.shifting, 0);
  EXPECT_EQ(f.t.lp->work->objoffset, 0.25);
}

namespace {

// Working bounds of a primal run over the fixture's problem.
struct PrimalWork {
  std::vector<double> lb, ub, rhs, xb, blb, bub;
  double feastol = 1e-6, floor = 1e-6, p1 = 1e-6, opt = 1e-6;
  int32_t reprice = 0, reprice2 = 5;
  spx_primal_work pw;
  explicit PrimalWork(spx_testlp &t) {
    const lpdata *d = t.lp->lpdata;
    lb.assign(d->lb, d->lb + t.ns());
    ub.assign(d->ub, d->ub + t.ns());
    rhs.assign(d->rhs, d->rhs + t.m());
    xb.assign(size_t(t.m()), 1.0);
    blb.assign(size_t(t.m()), 0.0);
    bub.assign(size_t(t.m()), 5.0);
    pw.lb = lb.data(), pw.ub = ub.data(), pw.rhs = rhs.data(), pw.xb = xb.data();
    pw.blb = blb.data(), pw.bub = bub.data();
    pw.feastol = &feastol, pw.feasfloor = &floor, pw.p1feastol = &p1, pw.opttol = &opt;
    pw.reprice = &reprice, pw.reprice2 = &reprice2;
  }
};

}  // namespace

TEST(SpxPerturb, PrimalBoundsPerturbedAndRestored) {
  PerturbFixture f;
  // Two structural columns in the basis.
  f.t.lp->soln->basishead[0] = 0;
  f.t.lp->soln->basishead[1] = 2;
  f.t.status()[0] = f.t.status()[2] = 1;
  PrimalWork w(f.t);
  const auto lb0 = w.lb, ub0 = w.ub, rhs0 = w.rhs;
  util_set_seed(f.t.env, 99);
  spx_primal_perturb_start(&f.ps, f.t.env, f.t.lp, w.pw);
  EXPECT_DOUBLE_EQ(w.feastol, 1e-8);
  EXPECT_DOUBLE_EQ(w.floor, 1e-8);
  EXPECT_LT(w.lb[0], lb0[0]);
  EXPECT_GT(w.ub[2], ub0[2]);
  EXPECT_EQ(w.lb[1], lb0[1]) << "nonbasic bounds stay";
  int rows_moved = 0;
  for (int i = 0; i < f.t.m(); ++i) rows_moved += w.rhs[size_t(i)] != rhs0[size_t(i)];
  EXPECT_EQ(rows_moved, f.t.m() - 2) << "one per basic slack";
  const auto plb = w.lb, pub = w.ub, prhs = w.rhs;
  // Repeatable for the seed.
  PrimalWork w2(f.t);
  perturbstate ps2{};
  spx_perturb_init(&ps2, f.t.env);
  util_set_seed(f.t.env, 99);
  spx_primal_perturb_start(&ps2, f.t.env, f.t.lp, w2.pw);
  EXPECT_EQ(w2.lb, plb);
  EXPECT_EQ(w2.ub, pub);
  EXPECT_EQ(w2.rhs, prhs);
  // Removed exactly.
  f.out.clear();
  spx_primal_perturb_remove(&f.ps, f.t.env, f.t.lp, w.pw);
  EXPECT_EQ(f.out, "Removing perturbation.\n");
  EXPECT_EQ(w.lb, lb0);
  EXPECT_EQ(w.ub, ub0);
  EXPECT_EQ(w.rhs, rhs0);
  EXPECT_EQ(w.reprice, DUAL_RECOMPUTE);
  EXPECT_EQ(w.reprice2, 0);
}

TEST(SpxPerturb, PrimalShiftRules) {
  PerturbFixture f;
  f.t.lp->soln->basishead[0] = 0;
  f.t.status()[0] = 1;
  PrimalWork w(f.t);
  // Below the lower bound by a little: shifted by at least 10 tol.
  w.xb[0] = -1e-9;
  EXPECT_EQ(spx_primal_shift_bound(&f.ps, f.t.lp, w.pw, 0), 1);
  EXPECT_DOUBLE_EQ(w.blb[0], -1e-5);
  EXPECT_DOUBLE_EQ(w.lb[0], -1e-5);
  // Above the upper bound of a slack position: the value and the row move.
  const int i = f.t.lp->lpdata->slackrow[1];
  const double coef = f.t.lp->lpdata->slackcoef[1], r0 = w.rhs[size_t(i)];
  w.xb[1] = 5.5;
  EXPECT_EQ(spx_primal_shift_bound(&f.ps, f.t.lp, w.pw, 1), 1);
  EXPECT_DOUBLE_EQ(w.xb[1], 5.0);
  EXPECT_DOUBLE_EQ(w.rhs[size_t(i)], r0 - 0.5 * coef);
  // 1500 out: refused, still counted.
  w.xb[2] = 1505;
  EXPECT_EQ(spx_primal_shift_bound(&f.ps, f.t.lp, w.pw, 2), 0);
  EXPECT_EQ(w.xb[2], 1505);
  EXPECT_EQ(f.ps.nshift, 3);
  // Removal of shifts only: bounds back, floor shrunk, shifting off after an
  // unbounded run.
  f.t.lp->status = VNT_STAT_UNBOUNDED;
  f.out.clear();
  spx_primal_perturb_remove(&f.ps, f.t.env, f.t.lp, w.pw);
  EXPECT_EQ(f.out, "Removing shift (3).\n");
  EXPECT_LT(w.floor, 1e-6);
  EXPECT_EQ(w.feastol, w.floor);
  EXPECT_EQ(w.lb[0], 0.0);
  EXPECT_EQ(f.ps.shifting, 0);
  EXPECT_EQ(f.ps.nshift, 0);
}

TEST(SpxPerturb, WorkingTolerancesBetweenRuns) {
  PerturbFixture f;
  lpdata *d = f.t.lp->lpdata;
  int64_t marker = 7;
  ASSERT_EQ(VNTsetdblparam(f.t.env, VNT_PARAM_EPRHS_H, 1e-7), 0);
  spx_refresh_tolerances(&marker, f.t.env, f.t.lp);
  EXPECT_EQ(marker, -1);
  EXPECT_EQ(d->feastolcap, 1e-7);
  spx_set_if_unset(&marker, 150);
  spx_set_if_unset(&marker, 300);
  EXPECT_EQ(marker, 150);
  // Iteration ratio table: (iterations + 1) / (reference + 1).
  struct Case {
    int64_t it, ref;
    double expect;
  } cases[] = {{1000, 150, 1e-8}, {2000, 150, 1e-9}, {250, 150, 1e-7}, {100, 150, 1e-7}, {400, 50, 1e-7}};
  for (const auto &c : cases) {
    d->tolauto = 1;
    d->opttolcap = 1e-7;
    f.t.lp->soln->itcnt = c.it;
    spx_tighten_after_run(c.ref, f.t.env, f.t.lp);
    EXPECT_DOUBLE_EQ(d->opttolcap, c.expect) << c.it << " " << c.ref;
  }
  // A repaired singular basis: back to the parameters, no tightening.
  spx_tighten_after_run(150, f.t.env, f.t.lp, 1);
  EXPECT_EQ(d->tolauto, 0);
  EXPECT_EQ(d->feastolcap, 1e-7);
  EXPECT_EQ(d->opttolcap, 1e-6);
}
