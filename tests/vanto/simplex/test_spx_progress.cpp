// Progress monitor: allowance and interval tables (with the dual phase 1's
// longer allowance), references at phase changes, one measurement per
// iteration, the perturbation start after a stall with its restart, the
// doubled allowance of a re-perturbation, the interventions while
// perturbed, and the objective limit after removal.
#include <gtest/gtest.h>

#include "base/param.h"
#include "problem/prob_cache.h"
#include "spx_perturb_testutil.h"
#include "simplex/spx_progress.h"

namespace {

// A problem of the given size with a solution record of the method.
struct SizedLp {
  VNTENVptr env = nullptr;
  vntlp *lp = nullptr;
  SizedLp(int rows, int cols, int method, int perlim = 0) {
    int st = 0;
    env = VNTopenVANTO(&st);
    lp = VNTcreateprob(env, &st, "p");
    EXPECT_EQ(VNTnewrows(env, lp, rows, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(VNTnewcols(env, lp, cols, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(prob_complete(env, lp), 0);
    EXPECT_EQ(prob_soln_create(lp, method, env_clock(env)), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PERLIM, perlim), 0);
  }
  ~SizedLp() {
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
};

// The monitor on the fixture's dual state: the objective hook counts its
// calls and reads the measure from `objective`; the restart hook counts too.
struct Monitor : PerturbFixture {
  progressmon pm{};
  double objective = 10.0;
  int measured = 0, restarts = 0, restart_status = 0;
  Monitor() {
    t.lp->dual->phase = DUAL_PHASE_2;
    t.lp->soln->objval = objective;
    spx_progress_init(&pm, t.env, t.lp);
    pm.hooks.owner = this;
    pm.hooks.objective = [](vntenv *, vntlp *lp, void *o) {
      auto *m = static_cast<Monitor *>(o);
      ++m->measured;
      lp->soln->objval = m->objective;
    };
    pm.hooks.restart = [](vntenv *, vntlp *, void *o) {
      auto *m = static_cast<Monitor *>(o);
      ++m->restarts;
      return m->restart_status;
    };
    t.lp->dual->progress = &pm;
    spx_progress_start(&pm, t.lp);
  }
  // Runs iterations with the objective moving by `step` each; returns the
  // first iteration at which a perturbation is in force (-1 none).
  int64_t run(int64_t iterations, double step) {
    for (int64_t k = 0; k < iterations; ++k) {
      ++t.lp->soln->itcnt;
      objective += step;
      t.lp->soln->objval = objective;
      const bool before = ps.active;
      EXPECT_EQ(spx_progress_check(&pm, t.env, t.lp), 0);
      if (!before && ps.active) return t.lp->soln->itcnt;
    }
    return -1;
  }
};

}  // namespace

TEST(SpxProgress, AllowanceAndIntervalTables) {
  struct Case {
    int rows, cols, method, perlim;
    int allowance, allowance1;  // allowance1: the dual simplex's phase 1
    int64_t interval;
  } cases[] = {
      {100, 800, 2, 0, 50, 500, 501},        {100, 1000, 2, 0, 100, 1000, 501},   {12000, 1, 1, 0, 900, 9000, 2000},
      {999, 1, 1, 0, 400, 4000, 501},        {40000, 1, 1, 0, 2600, 26000, 2000}, {7500, 1, 1, 0, 700, 7000, 1000},
      {5000, 1, 9, 0, 100, 1000, 1000},      {999, 1, 9, 0, 50, 500, 501},        {100000, 1, 1, 0, 2600, 26000, 20000},
      {50000, 1, 2, 0, 50, 500, 10000},      {100, 800, 2, 7, 7, 7, 501},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.cols << " cols, method " << c.method);
    SizedLp s(c.rows, c.cols, c.method, c.perlim);
    progressmon pm{};
    spx_progress_init(&pm, s.env, s.lp);
    EXPECT_EQ(pm.allowance, c.allowance);
    EXPECT_EQ(pm.allowance1, c.allowance1);
    EXPECT_EQ(pm.interval, c.interval);
    EXPECT_EQ(pm.rate, 1e-6);
  }
}

TEST(SpxProgress, StallStartsPerturbationAfterAllowance) {
  Monitor m;
  ASSERT_EQ(m.pm.allowance, 50);
  const int64_t at = m.run(200, 0.0);
  EXPECT_EQ(at, 51);
  EXPECT_EQ(m.restarts, 1);
  EXPECT_EQ(m.out, "Perturbation started.\n");
  EXPECT_EQ(m.pm.refiter, 51);
}

TEST(SpxProgress, ProgressKeepsPerturbationAway) {
  Monitor m;
  // Dual phase 2: a rising objective is progress.
  EXPECT_EQ(m.run(600, 1e-3), -1);
  EXPECT_EQ(m.ps.active, 0);
  // Phase 1 judges the measure the other way: falling is progress.
  Monitor m1;
  m1.t.lp->dual->phase = DUAL_PHASE_1;
  spx_progress_start(&m1.pm, m1.t.lp);
  EXPECT_EQ(m1.run(600, -1e-3), -1);
}

TEST(SpxProgress, PhaseChangeResetsReference) {
  Monitor m;
  m.run(40, 0.0);
  m.t.lp->dual->phase = DUAL_PHASE_1;
  m.run(1, 0.0);
  EXPECT_EQ(m.pm.refphase, DUAL_PHASE_1);
  EXPECT_EQ(m.pm.refiter, 41);
  EXPECT_EQ(m.ps.active, 0);
  // The allowance counts from the phase change; dual phase 1 waits ten
  // allowances, phase 2 again one.
  EXPECT_EQ(m.run(1000, 0.0), 542);
  Monitor m2;
  m2.t.lp->dual->phase = DUAL_PHASE_1;
  spx_progress_start(&m2.pm, m2.t.lp);
  m2.run(300, 0.0);
  m2.t.lp->dual->phase = DUAL_PHASE_2;
  EXPECT_EQ(m2.run(200, 0.0), 352);
}

TEST(SpxProgress, MeasureOncePerIteration) {
  Monitor m;
  m.t.lp->soln->itcnt = 5;
  m.objective = 11.0;
  EXPECT_EQ(spx_progress_measure(&m.pm, m.t.env, m.t.lp), 1);
  EXPECT_EQ(spx_progress_measure(&m.pm, m.t.env, m.t.lp), 0);
  EXPECT_EQ(m.measured, 1);
  EXPECT_DOUBLE_EQ(m.pm.rate, 1.0 / 5);
  EXPECT_DOUBLE_EQ(m.pm.refobj, 11.0 + 1e-10);
  m.t.lp->soln->itcnt = 6;
  m.objective = 10.5;  // worse: no new reference
  EXPECT_EQ(spx_progress_measure(&m.pm, m.t.env, m.t.lp), 0);
  EXPECT_EQ(m.measured, 2);
  EXPECT_DOUBLE_EQ(m.pm.refobj, 11.0 + 1e-10);
}

TEST(SpxProgress, RestartStatusIsReturned) {
  Monitor m;
  m.restart_status = 1001;
  int st = 0;
  for (int k = 0; k < 100 && !st; ++k) {
    ++m.t.lp->soln->itcnt;
    st = spx_progress_check(&m.pm, m.t.env, m.t.lp);
  }
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  EXPECT_EQ(m.t.lp->soln->itcnt, 51);
}

TEST(SpxProgress, ReperturbationDoublesAllowance) {
  Monitor m;
  m.run(60, 0.0);
  ASSERT_EQ(m.ps.active, 1);
  spx_unperturb(m.t.env, m.t.lp, &m.pm);
  EXPECT_EQ(m.ps.active, 0);
  EXPECT_EQ(m.t.lp->work->objlimit, 1e75);
  spx_progress_start(&m.pm, m.t.lp);
  m.out.clear();
  const int64_t from = m.t.lp->soln->itcnt;
  EXPECT_EQ(m.run(200, 0.0), from + 51);
  EXPECT_EQ(m.out, "Reperturbation started.\n");
  EXPECT_DOUBLE_EQ(m.ps.magnitude, 1e-7);
  EXPECT_EQ(m.pm.allowance, 100);
  EXPECT_EQ(m.pm.allowance1, 1000);
}

TEST(SpxProgress, StallWhilePerturbedShiftsInfeasibilities) {
  Monitor m;
  m.run(60, 0.0);
  ASSERT_EQ(m.ps.active, 1);
  // A dual infeasibility appears; the next stall past the interval shifts it.
  m.t.lp->soln->dj[1] = -0.25;
  const int64_t shifts = m.ps.nshift;
  const double tol = m.t.lp->dual->p1dualtol;
  for (int k = 0; k < 700; ++k) {
    ++m.t.lp->soln->itcnt;
    EXPECT_EQ(spx_progress_check(&m.pm, m.t.env, m.t.lp), 0);
  }
  EXPECT_GT(m.ps.nshift, shifts);
  EXPECT_EQ(m.t.lp->soln->dj[1], 0.0);
  EXPECT_LT(m.t.lp->dual->p1dualtol, tol);
}

TEST(SpxProgress, UnperturbResetsObjectiveLimit) {
  struct Case {
    int method, sense;
    double expect;
  } cases[] = {{2, 1, 7.0}, {2, -1, 3.0}, {1, 1, -3.0}, {1, -1, -7.0}};
  for (const auto &c : cases) {
    PerturbFixture f(c.sense);
    f.t.lp->soln->method = c.method;
    ASSERT_EQ(VNTsetdblparam(f.t.env, VNT_PARAM_OBJLLIM, -3.0), 0);
    ASSERT_EQ(VNTsetdblparam(f.t.env, VNT_PARAM_OBJULIM, 7.0), 0);
    spx_unperturb(f.t.env, f.t.lp);
    EXPECT_EQ(f.t.lp->work->objlimit, c.expect) << c.method << " " << c.sense;
  }
}

// A primal loop that keeps its working data to itself hands the monitor its
// own adjustment: a perturbed run stalled in phase 1 gets it once per check
// interval past the allowance (400 and 501 on 10 rows), with the phase; an
// unperturbed stall starts the perturbation instead. A failure of the
// adjustment (its reprice) is the check's status, which ends the loop.
TEST(SpxProgress, PrimalStallWhilePerturbedCallsTheLoopsAdjustment) {
  struct Case {
    int phase;
    bool perturbed;
    int fail;
    int calls;
  } cases[] = {{1, true, 0, 3}, {2, true, 0, 3}, {1, false, 0, 0}, {1, true, 1258, 1}, {2, true, 1001, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " perturbed " << c.perturbed << " fail " << c.fail);
    SizedLp s(10, 10, 1);
    progressmon pm{};
    spx_progress_init(&pm, s.env, s.lp);
    ASSERT_EQ(pm.allowance, 400);
    ASSERT_EQ(pm.interval, 501);
    struct Seen {
      int calls = 0, phase = -1, fail = 0;
    } seen;
    seen.fail = c.fail;
    int32_t phase = c.phase;
    perturbstate pert{};
    pert.active = c.perturbed ? 1 : 0;
    s.lp->soln->objval = 5.0;
    pm.hooks.owner = &seen;
    pm.hooks.primal_phase = &phase;
    pm.hooks.primal_perturb = &pert;
    pm.hooks.primal_stalled = [](vntenv *, vntlp *, void *o, int p) {
      auto *v = static_cast<Seen *>(o);
      ++v->calls;
      v->phase = p;
      return v->fail;
    };
    spx_progress_start(&pm, s.lp);
    int st = 0;
    for (int k = 0; k < 2000 && !st; ++k) {
      ++s.lp->soln->itcnt;
      st = spx_progress_check(&pm, s.env, s.lp);
    }
    EXPECT_EQ(st, c.fail);
    EXPECT_EQ(seen.calls, c.calls);
    if (c.calls > 0) {
      EXPECT_EQ(seen.phase, c.phase);
    }
  }
}
