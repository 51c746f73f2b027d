// The predictor direction of the homogeneous form against its linearised
// Newton system on a small LP with every bound kind and row sense, with the
// dense column kept in the factor, bordered, or as an update.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bar_normal_testutil.h"
#include "bar_testutil.h"
#include "barrier/bar_loop.h"

namespace {

using BarLoop = BarEnv;

// The point and residuals are pseudo-random, not taken from a real iteration: the direction must
// satisfy each linearised row for whatever right-hand side it gets, so the residuals need not
// match the point.
TEST_F(BarLoop, HomogeneousPredictorSolvesTheNewtonSystem) {
  const double inf = 1e20;
  bar_lp p;
  p.cols = {{{0, 1.0}, {1, 2.0}, {2, -1.0}, {3, 1.5}},
            {{0, 1.0}, {2, 1.0}},
            {{1, -1.0}, {3, 2.0}},
            {{0, 3.0}, {1, 1.0}},
            {{2, 1.0}, {3, -1.0}},
            {{1, 1.0}}};
  p.sense = "ELGL";
  p.rhs = {1, 2, 3, 4};
  p.obj = {1, -2, 0.5, 1, 0, 3};
  // Columns 0 and 3 have a lower bound only, 2 an upper bound only, 1 and 5 both, and 4 is free.
  p.lb = {0, 1, -inf, -2, -inf, 0};
  p.ub = {inf, 4, 3, inf, inf, 5};
  const int n = 6, m = 4, nm = n + m;
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "dense kind " << kind);
    barwork *w = work_of(build(p));
    ASSERT_NE(w, nullptr);
    // Column 0 has entries in all four rows; kinds 1 and 2 name it as the dense column, kind 0
    // names none.
    bar_test_engine(env, w, kind, kind ? std::vector<int>{0} : std::vector<int>{});
    // A fatal assertion in a called helper leaves only that helper, so the test has to stop itself
    // here.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
    barpoint *pt = w->point;
    bariterate *it = w->iterate;
    it->hsdmode = 1;
    const double tau = 0.8, kappa = 0.5;
    pt->tau = tau;
    pt->kappa = kappa;
    pt->gap = 0.3;
    const auto xr = bar_values(nm, 0.5, 2.0, 1), zr = bar_values(nm, 0.5, 2.0, 2);
    const auto sr = bar_values(n, 0.5, 2.0, 3), wr = bar_values(n, 0.5, 2.0, 4);
    for (int j = 0; j < n; ++j) {
      const bool fl = p.lb[size_t(j)] > -inf, fu = p.ub[size_t(j)] < inf;
      // Bounds scale with τ in the homogeneous form, so the distance to the lower bound is x - lτ.
      // Column 3 starts at -2 * 0.8 = -1.6, and adding a positive value keeps it strictly inside.
      pt->x[j] = (fl ? p.lb[size_t(j)] * tau : 0.0) + xr[size_t(j)];
      pt->z[j] = fl ? zr[size_t(j)] : 0.0;
      pt->s[j] = fu ? sr[size_t(j)] : 0.0;
      pt->w[j] = fu ? wr[size_t(j)] : 0.0;
      const double xt = pt->x[j] - (fl ? p.lb[size_t(j)] * tau : 0.0);
      const double inv = (fl ? pt->z[j] / xt : 0.0) + (fu ? pt->w[j] / pt->s[j] : 0.0);
      // Both bounds add to the inverse: z/xt = 0.5 and w/s = 1 give θ = 1/1.5. A free column has
      // inverse 0 and takes 1 instead of dividing by zero.
      it->theta[j] = inv > 0 ? 1.0 / inv : 1.0;
    }
    for (int i = 0; i < m; ++i) {
      const bool eq = p.sense[size_t(i)] == 'E';
      pt->x[n + i] = eq ? 0.0 : xr[size_t(n + i)];
      pt->z[n + i] = eq ? 0.0 : zr[size_t(n + i)];
      // The slack of an 'E' row is fixed at zero, so x, z and θ all vanish and 0/0 is avoided.
      it->theta[n + i] = eq ? 0.0 : pt->x[n + i] / pt->z[n + i];
    }
    const auto rp = bar_values(m, -1.0, 1.0, 5), rd = bar_values(nm, -1.0, 1.0, 6);
    const auto ru = bar_values(n, -1.0, 1.0, 7);
    std::copy(rp.begin(), rp.end(), it->presid);
    std::copy(rd.begin(), rd.end(), it->dresid);
    std::copy(ru.begin(), ru.end(), it->uresid);
    for (int i = 0; i < m; ++i)
      if (p.sense[size_t(i)] == 'E') it->dresid[n + i] = 0.0;
    // The factor depends on θ, so θ must be complete before this call, and the direction is solved
    // with that factor.
    ASSERT_EQ(bar_factor_normal(env, w), 0);
    ASSERT_EQ(bar_predictor_direction(env, w), 0);

    const auto A = bar_dense_matrix(w->view);
    const double *dx = it->dx, *dy = it->dy, *dz = it->dz, *dw = it->dw, *ds = it->ds, dtau = it->dtau;
    double scale = 1.0;
    for (int c = 0; c < nm; ++c) scale = std::max(scale, std::fabs(dx[c]));
    // The tolerance grows with the largest step entry, since rounding errors in the rows scale
    // with it.
    const double tol = 1e-10 * std::max(scale, std::fabs(dtau));
    EXPECT_TRUE(std::isfinite(dtau));
    // Linearised τκ = 0: the right-hand side is -0.8 * 0.5 = -0.4.
    EXPECT_NEAR(tau * it->dkappa + kappa * dtau, -tau * kappa, 1e-12);
    // The gap row: c'dx - b'dy + u'dw - l'dz + dκ = -(gap τ + κ).
    double g = it->dkappa;
    for (int j = 0; j < n; ++j) {
      g += p.obj[size_t(j)] * dx[j];
      if (p.ub[size_t(j)] < inf) g += p.ub[size_t(j)] * dw[j];
      if (p.lb[size_t(j)] > -inf) g -= p.lb[size_t(j)] * dz[j];
    }
    for (int i = 0; i < m; ++i) g -= p.rhs[size_t(i)] * dy[i];
    // With gap 0.3 the right-hand side is -(0.3 * 0.8 + 0.5) = -0.74.
    EXPECT_NEAR(g, -(pt->gap * tau + kappa), 1e-10 * scale) << "gap row";
    for (int i = 0; i < m; ++i) {
      double s = 0;
      for (int c = 0; c < nm; ++c) s += A[size_t(i * nm + c)] * dx[c];
      EXPECT_NEAR(s - p.rhs[size_t(i)] * dtau, rp[size_t(i)], tol) << "primal row " << i;
    }
    for (int c = 0; c < nm; ++c) {
      const bool col = c < n;
      const bool fl = col ? p.lb[size_t(c)] > -inf : p.sense[size_t(c - n)] != 'E';
      const bool fu = col && p.ub[size_t(c)] < inf;
      // Without a bound there is no multiplier to move, so dz must be exactly zero; this covers
      // column 4 and the 'E' slack.
      if (!fl && !fu) {
        EXPECT_EQ(dz[c], 0.0) << c;
        continue;
      }
      double aty = 0;
      for (int i = 0; i < m; ++i) aty += A[size_t(i * nm + c)] * dy[i];
      const double cterm = col ? p.obj[size_t(c)] * dtau : 0.0;
      EXPECT_NEAR(aty + dz[c] - (fu ? dw[c] : 0.0) - cterm, rd[size_t(c)], tol) << "dual " << c;
      if (fl) {
        const double l = col ? p.lb[size_t(c)] : 0.0;
        const double xt = pt->x[c] - l * tau;
        // The bound itself moves by l dτ, so the distance changes by dx - l dτ.
        EXPECT_NEAR(pt->z[c] * (dx[c] - l * dtau) + xt * dz[c], -xt * pt->z[c], tol) << "lower pair " << c;
      }
      if (fu) {
        EXPECT_NEAR(ds[c], ru[size_t(c)] - dx[c] + p.ub[size_t(c)] * dtau, tol);
        EXPECT_NEAR(pt->w[c] * ds[c] + pt->s[c] * dw[c], -pt->s[c] * pt->w[c], tol) << "upper pair " << c;
      }
    }
    bar_work_free(&w, nullptr);
  }
}

}  // namespace
