// The set-up around the barrier loop: the homogeneous scaling of the point,
// the automatic number of corrections and the step factor, the refinement
// line, and a run stopped before its first iteration.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bar_normal_testutil.h"
#include "bar_testutil.h"
#include "barrier/bar_loop.h"
#include "barrier/bar_dirs.h"
#include "barrier/bar_kernels.h"
#include "barrier/bar_setup.h"
#include "base/param.h"
#include "vanto/vanto_params.h"

namespace {

using BarSetup = BarEnv;

bar_lp small_bounded_lp() {
  const double inf = 1e20;
  bar_lp p;
  p.cols = {{{0, 1.0}, {1, 3.0}}, {{0, 2.0}, {1, 1.0}}, {{1, 1.0}}};
  p.sense = "LE";
  p.rhs = {4, 6};
  p.obj = {-1, -1, 0};
  p.lb = {0, 0, 0};
  p.ub = {inf, 5, inf};
  return p;
}

// The homogeneous scaling multiplies x by τ and every dual, the slack duals
// included, by the dual scale; the inverse brings the point back.
TEST_F(BarSetup, ScalePointCoversTheSlackDuals) {
  barwork *w = work_of(build(small_bounded_lp()));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(bar_point_create(w, nullptr), 0);
  barpoint *pt = w->point;
  const int n = w->view->ncolsall, m = w->view->nrows, nm = n + m;
  for (int k = 0; k < nm; ++k) {
    pt->x[k] = 1.0 + k;
    pt->z[k] = 2.0 + k;
  }
  for (int i = 0; i < m; ++i) pt->y[i] = -3.0 - i;
  for (int j = 0; j < n; ++j) {
    pt->s[j] = 0.5 + j;
    pt->w[j] = 0.25 + j;
  }
  const std::vector<double> x0(pt->x, pt->x + nm), z0(pt->z, pt->z + nm), y0(pt->y, pt->y + m);
  pt->tau = 4.0;
  pt->taunext = 2.0;
  bar_scale_point(w, 0, nullptr);
  for (int k = 0; k < nm; ++k) {
    EXPECT_EQ(pt->x[k], 4.0 * x0[size_t(k)]) << k;
    EXPECT_EQ(pt->z[k], 2.0 * z0[size_t(k)]) << k;  // rows too: they must agree with y
  }
  for (int i = 0; i < m; ++i) EXPECT_EQ(pt->y[i], 2.0 * y0[size_t(i)]);
  EXPECT_EQ(pt->s[1], 4.0 * 1.5);
  EXPECT_EQ(pt->w[1], 2.0 * 1.25);
  bar_scale_point(w, 1, nullptr);
  for (int k = 0; k < nm; ++k) {
    EXPECT_DOUBLE_EQ(pt->x[k], x0[size_t(k)]);
    EXPECT_DOUBLE_EQ(pt->z[k], z0[size_t(k)]);
  }
  bar_work_free(&w, nullptr);
}

TEST_F(BarSetup, CorrectionsAndStepFactor) {
  barwork *w = work_of(build(small_bounded_lp()));
  ASSERT_NE(w, nullptr);
  bar_test_engine(env, w, 0, {});
  ASSERT_FALSE(HasFatalFailure());
  // A tiny factor is cheap: no corrections unless asked for.
  EXPECT_EQ(bar_max_corrections(env, w), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARMAXCOR, 7), 0);
  EXPECT_EQ(bar_max_corrections(env, w), 7);
  // A factor whose work ratio is far above the threshold: at most 20.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARMAXCOR, -1), 0);
  w->factor->opcount = 1e12;
  EXPECT_EQ(bar_max_corrections(env, w), 20);
  w->factor->opcount = 60.0 * (2.0 * (double(w->factor->lnnz) + double(w->view->nnz)) + 30.0 * 5.0);
  EXPECT_EQ(bar_max_corrections(env, w), 3);  // r = 60, h = 50: 60 / 50 + 2

  EXPECT_EQ(bar_step_factor(env, w), 0.99995);
  env->gen->NUMERICALEMPHASIS = 1;
  EXPECT_EQ(bar_step_factor(env, w), 0.99);
  env->bar->BAR_STEP_FACTOR = 0.9;
  EXPECT_EQ(bar_step_factor(env, w), 0.9);
  bar_work_free(&w, nullptr);
}

// Refinement runs only when something calls for it: a free column does, a
// bounded well-conditioned LP does not.
TEST_F(BarSetup, RefinementLineOnlyWhenNeeded) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  auto refinement_lines = [&] {
    int c = 0;
    for (const std::string &s : results) c += s.rfind("Refinement - orig ", 0) == 0;
    return c;
  };
  vntlp *lp = build(small_bounded_lp());
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(refinement_lines(), 0);

  bar_lp f = small_bounded_lp();
  f.lb[2] = -1e20;  // the slack-like column becomes free
  f.obj[2] = 0.5;
  f.ub[2] = 1e20;
  f.cols[2] = {{0, 1.0}, {1, 1.0}};
  results.clear();
  vntlp *lpf = build(f);
  ASSERT_EQ(VNTbaropt(env, lpf), 0);
  EXPECT_GT(refinement_lines(), 0);
  for (const std::string &s : results)
    if (s.rfind("Refinement - orig ", 0) == 0) {
      double a, b, c;
      int it = -1;
      ASSERT_EQ(std::sscanf(s.c_str(), "Refinement - orig %lf, refined %lf, target %lf, %d iter", &a, &b, &c, &it), 4)
          << s;
      EXPECT_LE(b, a);
      EXPECT_GE(it, 0);
      EXPECT_LE(it, 10);
    }
}

// A time limit that has passed before the first iteration ends the run with
// status 11, frees the work record and still hands back a point.
TEST_F(BarSetup, TimeLimitBeforeTheFirstIterationExportsAPoint) {
  vntlp *lp = build(small_bounded_lp());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 0.0), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_TIME_LIM);
  EXPECT_EQ(lp->bar, nullptr);
  double x[3] = {-7, -7, -7};
  EXPECT_EQ(VNTgetx(env, lp, x, 0, 2), 0);
  EXPECT_EQ(VNTgetbaritcnt(env, lp), 0);
}

}  // namespace

namespace {

// Crossover data come only from a standard-form run on an LP and when the
// three arrays are given: -1 marks a column without a finite lower bound, a
// column without a finite upper bound and an 'E' row; every other ratio
// lies in [0, 1] up to round-off at the final point.
TEST_F(BarSetup, CrossoverRatiosOfAStandardRun) {
  bar_lp p = small_bounded_lp();
  p.lb[2] = -1e20;  // a free column
  p.obj[2] = 0.0;
  vntlp *lp = build(p);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0), 0);
  const int n = 3, m = 2;
  std::vector<double> x(n), slack(m), dj(n), pi(m), cr(n, 7.0), ur(n, 7.0), rr(m, 7.0);
  for (int alg : {3, 0}) {
    SCOPED_TRACE(alg);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARALG, alg), 0);
    barresult res;
    ASSERT_EQ(bar_ne_optimize(env, lp, x.data(), slack.data(), dj.data(), pi.data(), &res, cr.data(), ur.data(),
                              rr.data()),
              1);
    if (alg == 0) {
      EXPECT_EQ(res.crossready, 0) << "no crossover data in the homogeneous form";
      continue;
    }
    ASSERT_EQ(res.crossready, 1);
    EXPECT_EQ(cr[2], -1.0);                 // free column
    EXPECT_EQ(ur[0], -1.0);                 // no upper bound
    EXPECT_EQ(ur[2], -1.0);
    EXPECT_EQ(rr[1], -1.0);                 // 'E' row
    for (double v : {cr[0], cr[1], ur[1], rr[0]}) {
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0 + 1e-6);
    }
  }
  EXPECT_EQ(lp->bar, nullptr) << "an optimal run frees the work record";
}

}  // namespace

namespace {

// The refinement of the normal equations on a direction of a small LP with
// a free column (so refinement runs): a consistent factor converges, a
// factor of another Θ makes no progress (2, one step, direction kept), and
// a residual far above the direction's size diverges (3).
TEST_F(BarSetup, RefinementCodes) {
  bar_lp p = small_bounded_lp();
  p.lb[2] = -1e20;
  p.cols[2] = {{0, 1.0}, {1, 1.0}};
  struct refine_case {
    const char *what;
    double thetascale, presid0;
    int code;
  } cases[] = {
      {"consistent", 1.0, 0.0, 0},
      {"factor of another theta", 50.0, 0.0, 2},
      {"residual far above the direction", 1.0, 1e12, 3},
  };
  for (const refine_case &c : cases) {
    SCOPED_TRACE(c.what);
    barwork *w = work_of(build(p));
    ASSERT_NE(w, nullptr);
    bar_test_engine(env, w, 0, {});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
    barpoint *pt = w->point;
    bariterate *it = w->iterate;
    it->hsdmode = 0;
    pt->tau = 1.0;
    const int n = w->view->ncolsall, m = w->view->nrows;
    for (int k = 0; k < n + m; ++k) {
      pt->x[k] = 1.0 + 0.1 * k;
      pt->z[k] = 0.5 + 0.05 * k;
    }
    pt->z[2] = 0.0;
    pt->x[n + 1] = pt->z[n + 1] = 0.0;  // the 'E' row
    for (int j = 0; j < n; ++j) pt->s[j] = pt->w[j] = j == 1 ? 1.0 : 0.0;
    ASSERT_EQ(bar_residuals(env, w, w->view, pt, it), 0);
    bar_ne_diagonal(env, w->view, pt, it, env_clock(env));
    ASSERT_EQ(bar_factor_normal(env, w), 0);
    ASSERT_EQ(bar_predictor_direction(env, w), 0);
    // dy off by 1 in row 0 (as a poor solve leaves it) and dx recovered from
    // it, with the factor's own Θ or with another one.
    it->dy[0] += 1.0;
    for (int k = 0; k < n + m; ++k) it->theta[k] *= c.thetascale;
    ASSERT_EQ(bar_primal_direction(env, w, it->colrhs, it->dx, it->dy), 0);
    it->presid[0] += c.presid0;
    const std::vector<double> dx0(it->dx, it->dx + n + m), dy0(it->dy, it->dy + m);
    int iters = -1;
    EXPECT_EQ(bar_refine_ne(env, w, &iters, 1.0, 1.0, 0.0), c.code);
    if (c.code == 0) {
      EXPECT_GE(iters, 1);
    }
    if (c.code == 2) {
      EXPECT_EQ(iters, 1);
      EXPECT_TRUE(std::vector<double>(it->dx, it->dx + n + m) == dx0);
      EXPECT_TRUE(std::vector<double>(it->dy, it->dy + m) == dy0);
    }
    if (c.code == 3) {
      EXPECT_EQ(iters, 0);
    }
    bar_work_free(&w, nullptr);
  }
}

}  // namespace
