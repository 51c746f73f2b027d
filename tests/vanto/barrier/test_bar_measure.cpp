// Progress measures of the barrier iterate: objectives, complementarity and
// gap against hand values, the feasibility states and the progress flag,
// NaN measures, and the trial complementarity against the measure of the
// moved point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bar_testutil.h"
#include "barrier/bar_iterate.h"
#include "barrier/bar_measure.h"

namespace {

class BarMeasure : public BarEnv {
 protected:
  void TearDown() override {
    bar_work_free(&w, nullptr);
    BarEnv::TearDown();
  }
  // Columns: x0 in [0, inf), x1 in [-1, 3], x2 free; rows 'L', 'G', 'E'.
  void make(int hsd, int objsen = 1) {
    bar_lp p;
    p.objsen = objsen;
    p.cols = {{{0, 1.0}, {1, 2.0}}, {{1, 1.0}, {2, 1.0}}, {{0, -1.0}, {2, 3.0}}};
    p.sense = "LGE";
    p.rhs = {4, 1, 2};
    p.obj = {1, -2, 3};
    p.lb = {0, -1, -1e20};
    p.ub = {1e20, 3, 1e20};
    w = work_of(build(p));
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
    ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
    w->iterate->hsdmode = hsd;
    barpoint *pt = w->point;
    const double x[6] = {1.5, 0.5, -2.0, 0.7, 0.3, 0.0}, z[6] = {0.4, 1.2, 0.0, 0.9, 2.0, 0.0};
    const double y[3] = {-0.5, 1.5, 2.5};
    for (int k = 0; k < 6; ++k) pt->x[k] = x[k], pt->z[k] = z[k];
    for (int i = 0; i < 3; ++i) pt->y[i] = y[i];
    pt->s[1] = 2.5, pt->w[1] = 0.6;
    pt->tau = hsd ? 2.0 : 1.0;
    pt->kappa = hsd ? 0.25 : 0.0;
  }
  barwork *w = nullptr;
};

// The hand values: with τ = 2, pc = (1.5 - 1 - 6) / 2, db = (-2 + 1.5 + 5
// - 3·0.6 + (-1)·1.2) / 2; C = 1.5·0.4 + (0.5 + 2)·1.2 + 0.7·0.9 + 0.3·2
// + 2.5·0.6 + τκ.
TEST_F(BarMeasure, ObjectivesComplementarityAndGap) {
  struct {
    const char *name;
    int hsd, objsen;
  } cases[] = {{"standard, minimize", 0, 1}, {"homogeneous, minimize", 1, 1}, {"homogeneous, maximize", 2, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    make(c.hsd, c.objsen);
    const barpoint *pt = w->point;
    const double tau = pt->tau;
    bar_measure_iterate(env, w, 7);
    const double pc = (1.5 - 1.0 - 6.0) / tau;
    const double db = (-2.0 + 1.5 + 5.0 - 3.0 * 0.6 - 1.2) / tau;
    const double lowl = c.hsd ? (0.5 + 2.0) : (0.5 + 1.0);  // x1 - l1 τ
    double C = 1.5 * 0.4 + lowl * 1.2 + 0.7 * 0.9 + 0.3 * 2.0 + 2.5 * 0.6;
    if (c.hsd) C += tau * 0.25;
    EXPECT_NEAR(pt->pobj, pc, 1e-14);
    EXPECT_NEAR(pt->dobj, c.objsen * db, 1e-14);
    EXPECT_NEAR(pt->gap, c.objsen * pc - db, 1e-14);
    EXPECT_NEAR(pt->complsum, C, 1e-14);
    EXPECT_EQ(pt->itn, 7);
    // With both steps 0 the trial complementarity is the measure's.
    EXPECT_DOUBLE_EQ(bar_trial_complementarity(w, nullptr, 0.0, 0.0), pt->complsum);
    bar_work_free(&w, nullptr);
  }
}

TEST_F(BarMeasure, DiagonalQuadraticTerms) {
  make(0, -1);
  const double q[3] = {2.0, 0.0, 4.0};
  w->view->qdiag = q;
  bar_measure_iterate(env, w, 0);
  const double sq = 2.0 * 1.5 * 1.5 + 4.0 * 4.0;
  const double pc = (1.5 - 1.0 - 6.0) + 0.5 * sq;
  const double db = (-2.0 + 1.5 + 5.0 - 3.0 * 0.6 - 1.2) + 0.5 * sq;  // − ½σS with σ = −1
  EXPECT_NEAR(w->point->pobj, pc, 1e-13);
  EXPECT_NEAR(w->point->dobj, -db, 1e-13);
  w->view->qdiag = nullptr;
}

// The states and flags follow the thresholds only: the relative measure
// or the largest entries.
TEST_F(BarMeasure, FeasibilityStates) {
  struct {
    const char *name;
    double pinf, pmax, uinf, umax, dinf, dmax;
    int ps, ds;
  } cases[] = {
      // xnorm + 1 = 2, so ρp = 1e-3; the maxima decide.
      {"small maxima, large relative", 2e-3, 5e-7, 0.0, 0.0, 2e-3, 5e-7, 2, 2},
      {"upper maximum too large", 2e-3, 5e-7, 0.0, 2e-6, 2e-3, 2e-6, 1, 1},
      {"small relative, large maxima", 1e-8, 1.0, 0.0, 1.0, 1e-8, 1.0, 2, 2},
      {"relative at the threshold", 2e-8, 1.0, 0.0, 0.0, 3e-8, 1.0, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    make(0);
    barpoint *pt = w->point;
    pt->xnorm = 1.0, pt->ynorm = 1.0, pt->znorm = 1.0;  // ρd = dinf / 3
    pt->pinf = c.pinf, pt->pinfmax = c.pmax, pt->uinf = c.uinf, pt->uinfmax = c.umax;
    pt->dinf = 1.5 * c.dinf, pt->dinfmax = c.dmax;
    bar_measure_iterate(nullptr, w, 1);
    EXPECT_EQ(pt->pstatus, c.ps);
    EXPECT_EQ(pt->dstatus, c.ds);
    EXPECT_EQ(w->iterate->pfeasseen, c.ps == 2 ? 1 : 0);
    EXPECT_EQ(w->iterate->dfeasseen, c.ds == 2 ? 1 : 0);
    // A later infeasible measure keeps the flags.
    pt->pinf = pt->pinfmax = pt->dinf = pt->dinfmax = 1.0;
    bar_measure_iterate(nullptr, w, 2);
    EXPECT_EQ(pt->pstatus, 1);
    EXPECT_EQ(w->iterate->pfeasseen, c.ps == 2 ? 1 : 0);
    bar_work_free(&w, nullptr);
  }
}

TEST_F(BarMeasure, ProgressFlag) {
  struct {
    const char *name;
    double rp0, rd0, rp, rd;
    int flag;
  } cases[] = {
      {"both already tiny", 1e-9, 1e-9, 1e-9, 1e-9, 0},
      {"primal dropped, dual tiny", 1e-3, 1e-9, 1e-4, 1e-9, 1},
      {"primal dropped, dual barely", 1e-3, 1e-3, 1e-4, 9e-4, 0},
      {"both dropped", 1e-3, 1e-3, 1e-4, 1e-4, 1},
      {"primal tiny, dual dropped", 1e-9, 1e-3, 1e-9, 1e-4, 1},
      {"dual dropped, primal not", 1e-3, 1e-3, 1e-3, 1e-4, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    make(0);
    barpoint *pt = w->point;
    pt->relpinf = c.rp0, pt->reldinf = c.rd0;
    pt->xnorm = 0.0, pt->ynorm = 0.0, pt->znorm = 0.0;
    pt->pinf = c.rp, pt->uinf = 0.0, pt->dinf = c.rd;
    pt->pinfmax = pt->uinfmax = pt->dinfmax = 1.0;
    bar_measure_iterate(env, w, 3);
    EXPECT_EQ(pt->progress, c.flag);
    EXPECT_EQ(pt->relpinf, c.rp);
    EXPECT_EQ(pt->reldinf, c.rd);
    bar_work_free(&w, nullptr);
  }
}

// A NaN never reads as feasible, is reported, and never becomes the best
// iterate.
TEST_F(BarMeasure, NanMeasures) {
  make(0);
  barpoint *pt = w->point;
  pt->pinf = pt->pinfmax = pt->uinf = pt->uinfmax = pt->dinf = pt->dinfmax = 0.0;
  bar_measure_iterate(env, w, 0);
  pt->complsum = pt->gap = 0.0;
  // Normalisers not set yet: 0/0 must not make the merit NaN.
  EXPECT_EQ(bar_merit(pt, w->iterate), 0.0);
  bar_set_merit_norms(pt, w->iterate);
  EXPECT_EQ(bar_measures_nan(pt), 0);
  bar_keep_best_iterate(env, w, 0);
  ASSERT_EQ(w->iterate->bestslot.point->itn, 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  pt->pinf = pt->pinfmax = nan;
  bar_measure_iterate(env, w, 1);
  EXPECT_EQ(pt->pstatus, 1);
  EXPECT_EQ(bar_measures_nan(pt), 1);
  EXPECT_TRUE(std::isnan(bar_merit(pt, w->iterate)));
  bar_keep_best_iterate(env, w, 1);
  EXPECT_EQ(w->iterate->bestslot.point->itn, 0);
}

// The trial complementarity equals the complementarity that the measure
// gives for the point moved by the steps (τ and κ moved by the iterate's
// stored step lengths, s along r_u - dx + u dτ).
TEST_F(BarMeasure, TrialComplementarityOfMovedPoint) {
  for (int hsd : {0, 1}) {
    SCOPED_TRACE(hsd);
    make(hsd);
    barpoint *pt = w->point;
    bariterate *it = w->iterate;
    const auto d = bar_values(12, -1.0, 1.0, 5);
    for (int k = 0; k < 6; ++k) it->dx[k] = d[size_t(k)], it->dz[k] = d[size_t(k) + 6];
    it->dx[5] = it->dz[5] = 0.0;  // the 'E' row's slack stays 0
    it->dw[1] = 0.3, it->uresid[1] = 0.2;
    it->dtau = hsd ? 0.5 : 0.0, it->dkappa = hsd ? -0.1 : 0.0;
    it->alphap = 0.6, it->alphad = 0.4;
    const double ap = 0.5, ad = 0.25;
    const double trial = bar_trial_complementarity(w, nullptr, ap, ad);
    const double ds1 = 0.2 - it->dx[1] + 3.0 * it->dtau;
    for (int k = 0; k < 6; ++k) pt->x[k] += ap * it->dx[k], pt->z[k] += ad * it->dz[k];
    pt->s[1] += ap * ds1, pt->w[1] += ad * it->dw[1];
    pt->tau += it->alphap * it->dtau;
    pt->kappa += it->alphad * it->dkappa;
    bar_measure_iterate(env, w, 1);
    EXPECT_NEAR(trial, pt->complsum, 1e-13);
    bar_work_free(&w, nullptr);
  }
}

}  // namespace
