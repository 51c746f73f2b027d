// Search directions of the standard form against the linearised Newton
// system on a small LP with every bound kind and row sense, with the dense
// column kept in the factor, bordered, or as an update; the predictor
// (no μ terms) and a corrector.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bar_normal_testutil.h"
#include "bar_testutil.h"
#include "barrier/bar_dirs.h"
#include "barrier/bar_loop.h"

namespace {

using BarDirs = BarEnv;

// The Newton system is linear, so any residuals will do as a right-hand side. The test draws them
// at random instead of computing them from the point, solves, and puts the directions back into
// each equation.
TEST_F(BarDirs, StandardDirectionsSolveTheNewtonSystem) {
  const double inf = 1e20;
  bar_lp p;
  // Column 0 meets every row (the dense one when asked); 4 is free.
  p.cols = {{{0, 1.0}, {1, 2.0}, {2, -1.0}, {3, 1.5}},
            {{0, 1.0}, {2, 1.0}},
            {{1, -1.0}, {3, 2.0}},
            {{0, 3.0}, {1, 1.0}},
            {{2, 1.0}, {3, -1.0}},
            {{1, 1.0}}};
  // Row 0 is an equality, whose slack stays at zero. The other three rows have slacks with a
  // lower-bound pair.
  p.sense = "ELGL";
  p.rhs = {1, 2, 3, 4};
  p.obj = {1, -2, 0.5, 1, 0, 3};
  // With the next line this covers the bound kinds: columns 0 and 3 have only a lower bound, 1 and
  // 5 have both, 2 has only an upper bound and 4 has none.
  p.lb = {0, 1, -inf, -2, -inf, 0};
  p.ub = {inf, 4, 3, inf, inf, 5};
  const int n = 6, m = 4, nm = n + m;
  // Kind 0 passes an empty dense list, so column 0 stays in the factor; kinds 1 and 2 name it as
  // dense. The checks are the same for all three, since the treatment may not change the solution.
  for (int kind : {0, 1, 2})
    for (int64_t k : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "dense kind " << kind << " correction " << k);
      barwork *w = work_of(build(p));
      ASSERT_NE(w, nullptr);
      bar_test_engine(env, w, kind, kind ? std::vector<int>{0} : std::vector<int>{});
      // A fatal assertion inside a helper only returns from that helper, so the test has to ask
      // for it here before it uses the work.
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_EQ(bar_point_create(w, nullptr), 0);
      barpoint *pt = w->point;
      bariterate *it = w->iterate;
      // Standard form: with τ held at 1 the bounds enter unscaled.
      it->hsdmode = 0;
      pt->tau = 1.0;
      const auto xr = bar_values(nm, 0.5, 2.0, 1), zr = bar_values(nm, 0.5, 2.0, 2);
      const auto sr = bar_values(n, 0.5, 2.0, 3), wr = bar_values(n, 0.5, 2.0, 4);
      for (int j = 0; j < n; ++j) {
        const bool fl = p.lb[size_t(j)] > -inf, fu = p.ub[size_t(j)] < inf;
        // The distance to a finite lower bound is exactly xr, so it is positive: with l = -2 and
        // xr = 0.5, x is -1.5. The slack s is drawn on its own and need not equal u - x.
        pt->x[j] = (fl ? p.lb[size_t(j)] : 0.0) + xr[size_t(j)];
        pt->z[j] = fl ? zr[size_t(j)] : 0.0;
        pt->s[j] = fu ? sr[size_t(j)] : 0.0;
        pt->w[j] = fu ? wr[size_t(j)] : 0.0;
        const double xt = pt->x[j] - (fl ? p.lb[size_t(j)] : 0.0);
        // θ is the inverse of z/x̃ + w/s over the bounds that exist. For x̃ = 2, z = 1, s = 1, w =
        // 0.5 the sum is 1 and θ is 1. The free column has no pair and a sum of 0, so it takes 1.0
        // instead of a division by zero.
        double inv = (fl ? pt->z[j] / xt : 0.0) + (fu ? pt->w[j] / pt->s[j] : 0.0);
        it->theta[j] = inv > 0 ? 1.0 / inv : 1.0;
      }
      for (int i = 0; i < m; ++i) {
        const bool eq = p.sense[size_t(i)] == 'E';
        // An equality slack is fixed at zero. Its θ is set to 0 directly, because x / z would be 0
        // / 0.
        pt->x[n + i] = eq ? 0.0 : xr[size_t(n + i)];
        pt->z[n + i] = eq ? 0.0 : zr[size_t(n + i)];
        it->theta[n + i] = eq ? 0.0 : pt->x[n + i] / pt->z[n + i];
      }
      const auto rp = bar_values(m, -1.0, 1.0, 5), rd = bar_values(nm, -1.0, 1.0, 6);
      // Corrector terms exist only on pairs (as the corrections make them).
      const auto ru = bar_values(n, -1.0, 1.0, 7);
      auto R = bar_values(nm, -0.5, 0.5, 8), Ru = bar_values(n, -0.5, 0.5, 9);
      for (int j = 0; j < n; ++j) {
        if (p.lb[size_t(j)] <= -inf) R[size_t(j)] = 0.0;
        if (p.ub[size_t(j)] >= inf) Ru[size_t(j)] = 0.0;
      }
      for (int i = 0; i < m; ++i)
        if (p.sense[size_t(i)] == 'E') R[size_t(n + i)] = 0.0;
      std::copy(rp.begin(), rp.end(), it->presid);
      std::copy(rd.begin(), rd.end(), it->dresid);
      std::copy(ru.begin(), ru.end(), it->uresid);
      for (int i = 0; i < m; ++i)
        if (p.sense[size_t(i)] == 'E') it->dresid[n + i] = 0.0;
      // The large value 5.0 makes a leak visible: if μ entered the predictor, the pair checks
      // below, which expect no μ term, would be far outside the tolerance.
      const double mu = k ? 0.3 : 5.0;  // the predictor ignores μ
      if (k) {
        std::copy(R.begin(), R.end(), it->corrlo);
        std::copy(Ru.begin(), Ru.end(), it->corrup);
      }
      // The factor depends on θ, so it comes after the point is set up. The reduced right-hand
      // side in colrhs is then built before the solve, with the centering step for the corrector
      // only.
      ASSERT_EQ(bar_factor_normal(env, w), 0);
      bar_dual_rhs_reduced(env, w, it->colrhs);
      if (k) bar_add_centering(env, w, mu);
      ASSERT_EQ(bar_corrector_direction(env, w, k, mu), 0);

      const auto A = bar_dense_matrix(w->view);  // m x (n + m), [A S]
      const double *dx = it->dx, *dy = it->dy, *dz = it->dz, *dw = it->dw, *ds = it->ds;
      double scale = 1.0;
      // The tolerance grows with the largest primal step but never falls below 1e-10; a largest
      // |dx| of 50 gives 5e-9.
      for (int c = 0; c < nm; ++c) scale = std::max(scale, std::fabs(dx[c]));
      const double tol = 1e-10 * scale;
      for (int i = 0; i < m; ++i) {
        double s = 0;
        // A is stored by rows with nm = 10 entries each, so row 2, column 3 is at index 23.
        for (int c = 0; c < nm; ++c) s += A[size_t(i * nm + c)] * dx[c];
        EXPECT_NEAR(s, rp[size_t(i)], tol) << "primal row " << i;
      }
      const double gmu = k ? mu : 0.0;
      for (int c = 0; c < nm; ++c) {
        const bool col = c < n;
        // Index c runs over columns first and then slacks: c = 7 is the slack of row 1. A slack
        // has a lower bound of zero unless its row is an equality, and it has no upper bound.
        const bool fl = col ? p.lb[size_t(c)] > -inf : p.sense[size_t(c - n)] != 'E';
        const bool fu = col && p.ub[size_t(c)] < inf;
        // Without a pair there is no dual variable to move, so the zeros must be exact. The dual
        // row is not tested here, and dw is read only for columns because it has n entries.
        if (!fl && !fu) {
          EXPECT_EQ(dz[c], 0.0) << c;
          if (col) {
            EXPECT_EQ(dw[c], 0.0) << c;
          }
          continue;
        }
        double aty = 0;
        for (int i = 0; i < m; ++i) aty += A[size_t(i * nm + c)] * dy[i];
        EXPECT_NEAR(aty + dz[c] - (fu ? dw[c] : 0.0), rd[size_t(c)], tol) << "dual " << c;
        if (fl) {
          const double xt = pt->x[c] - (col ? p.lb[size_t(c)] : 0.0);
          const double Rc = k ? R[size_t(c)] : 0.0;
          // The correction R is kept per unit of distance, hence the factor x̃. With x̃ = 2, z =
          // 1.5, μ = 0.3 and R = 0.1 the right side is 0.3 + 0.2 - 3 = -2.5.
          EXPECT_NEAR(pt->z[c] * dx[c] + xt * dz[c], gmu + Rc * xt - xt * pt->z[c], tol) << "lower pair " << c;
        } else {
          EXPECT_EQ(dz[c], 0.0) << c;
        }
        if (fu) {
          const double Rc = k ? Ru[size_t(c)] : 0.0;
          // This is x + s = u linearised: what dx does not take up of the upper residual goes to
          // the slack.
          EXPECT_NEAR(ds[c], ru[size_t(c)] - dx[c], tol);
          EXPECT_NEAR(pt->w[c] * ds[c] + pt->s[c] * dw[c], gmu + Rc * pt->s[c] - pt->s[c] * pt->w[c], tol)
              << "upper pair " << c;
        }
      }
      bar_work_free(&w, nullptr);
    }
}

// The homogeneous form: the predictor of the loop (second solution, dτ and
// dκ, combination) and a corrector with the predictor's affine products,
// against the linearised homogeneous system
//   A dx - b dτ = r_p,  A'dy + dz - dw - σ c dτ = r_d  (bounded columns),
//   z (dx - l dτ) + x̃ dz = μ + R x̃ - x̃ z,  ds = r_u - dx + u dτ,
//   w ds + s dw = μ + R' s - s w,
//   σ c'dx - b'dy + u'dw - l'dz + dκ = -(gap τ + κ),  κ dτ + τ dκ = t - τ κ - dτ' dκ',
// with μ = t = 0 and no products for the predictor; the corrector's t is μ
// and its dτ' dκ' are the predictor's. Free columns and 'E' rows keep zero
// dual parts.
TEST_F(BarDirs, HomogeneousDirectionsSolveTheNewtonSystem) {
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
  p.lb = {0, 1, -inf, -2, -inf, 0};
  p.ub = {inf, 4, 3, inf, inf, 5};
  const int n = 6, m = 4, nm = n + m;
  // The costs enter the equations as σ c, so the second pass solves with every cost negated while
  // the rows and bounds stay the same.
  for (int objsen : {1, -1})
    for (int kind : {0, 1, 2})
      for (int64_t k : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "sense " << objsen << " dense kind " << kind << " correction " << k);
        p.objsen = objsen;
        barwork *w = work_of(build(p));
        ASSERT_NE(w, nullptr);
        bar_test_engine(env, w, kind, kind ? std::vector<int>{0} : std::vector<int>{});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(bar_point_create(w, nullptr), 0);
        const barview *v = w->view;
        barpoint *pt = w->point;
        bariterate *it = w->iterate;
        it->hsdmode = 1;
        it->residscale = 0;
        // Values of τ and κ other than 1 let a missing factor show up as a wrong result.
        pt->tau = 1.7;
        pt->kappa = 0.6;
        const double tau = pt->tau, kap = pt->kappa, sg = double(v->objsen);
        const auto xr = bar_values(nm, 0.5, 2.0, 11), zr = bar_values(nm, 0.5, 2.0, 12);
        const auto sr = bar_values(n, 0.5, 2.0, 13), wr = bar_values(n, 0.5, 2.0, 14), yr = bar_values(m, -1, 1, 15);
        std::vector<double> xt(size_t(nm), 0.0);  // distances x̃ of the pairs
        for (int j = 0; j < n; ++j) {
          const bool fl = p.lb[size_t(j)] > -inf, fu = p.ub[size_t(j)] < inf;
          // Bounds scale with τ here: l = -2 becomes -3.4, and with xr = 1 the point is at -2.4.
          // The distance x̃ to the scaled bound is again xr.
          pt->x[j] = (fl ? p.lb[size_t(j)] * tau : 0.0) + xr[size_t(j)];
          pt->z[j] = fl ? zr[size_t(j)] : 0.0;
          pt->s[j] = fu ? sr[size_t(j)] : 0.0;
          pt->w[j] = fu ? wr[size_t(j)] : 0.0;
          xt[size_t(j)] = fl ? xr[size_t(j)] : 0.0;
          double inv = (fl ? pt->z[j] / xt[size_t(j)] : 0.0) + (fu ? pt->w[j] / pt->s[j] : 0.0);
          it->theta[j] = inv > 0 ? 1.0 / inv : 1.0;
        }
        for (int i = 0; i < m; ++i) {
          const bool eq = p.sense[size_t(i)] == 'E';
          pt->x[n + i] = xt[size_t(n + i)] = eq ? 0.0 : xr[size_t(n + i)];
          pt->z[n + i] = eq ? 0.0 : zr[size_t(n + i)];
          it->theta[n + i] = eq ? 0.0 : pt->x[n + i] / pt->z[n + i];
          pt->y[i] = yr[size_t(i)];
        }
        // The gap of the point in the form the measures keep (divided by τ).
        double g = 0.0;
        for (int j = 0; j < n; ++j) {
          g += sg * v->obj[j] * pt->x[j];
          if (p.ub[size_t(j)] < inf) g += p.ub[size_t(j)] * pt->w[j];
          if (p.lb[size_t(j)] > -inf) g -= p.lb[size_t(j)] * pt->z[j];
        }
        for (int i = 0; i < m; ++i) g -= v->rhs[i] * pt->y[i];
        // The sum is σ c'x + u'w - l'z - b'y. It is stored divided by τ, so the gap row at the end
        // multiplies by τ again.
        pt->gap = g / tau;
        const auto rp = bar_values(m, -1.0, 1.0, 16), rd = bar_values(nm, -1.0, 1.0, 17);
        const auto ru = bar_values(n, -1.0, 1.0, 18);
        std::copy(rp.begin(), rp.end(), it->presid);
        std::copy(rd.begin(), rd.end(), it->dresid);
        std::copy(ru.begin(), ru.end(), it->uresid);
        for (int i = 0; i < m; ++i)
          if (p.sense[size_t(i)] == 'E') it->dresid[n + i] = 0.0;
        for (int j = 0; j < n; ++j)
          if (p.ub[size_t(j)] >= inf) it->uresid[j] = 0.0;
        ASSERT_EQ(bar_factor_normal(env, w), 0);
        // The predictor runs in both passes. With k = 0 its result is checked directly; with k = 1
        // it supplies what the corrector reuses.
        ASSERT_EQ(bar_predictor_direction(env, w), 0);
        const double mu = k ? 0.3 : 0.0;
        // For the predictor this is -1.7 · 0.6 = -1.02.
        double tkrhs = -tau * kap;
        if (k) {
          // The corrector keeps the predictor's second solution and affine
          // products and aims at μ.
          const double daff = it->dtauaff, kaff = it->dkappaaff;
          // A zero product would make the second-order term vanish, and the τκ check could not
          // tell whether the corrector applied it.
          ASSERT_NE(daff * kaff, 0.0);
          bar_dual_rhs_reduced(env, w, it->colrhs);
          bar_add_centering(env, w, mu);
          ASSERT_EQ(bar_corrector_direction(env, w, k, mu), 0);
          tkrhs = mu - tau * kap - daff * kaff;
        }
        const auto A = bar_dense_matrix(v);
        const double *dx = it->dx, *dy = it->dy, *dz = it->dz, *dw = it->dw, *ds = it->ds;
        const double dtau = it->dtau, dkap = it->dkappa;
        double scale = 1.0;
        // The dz entries count towards the scale too, since the gap row sums them times the
        // bounds.
        for (int c = 0; c < nm; ++c) scale = std::max({scale, std::fabs(dx[c]), std::fabs(dz[c])});
        const double tol = 1e-10 * scale;
        // With dτ = 0 every τ term below would drop out and go untested.
        EXPECT_NE(dtau, 0.0);
        for (int i = 0; i < m; ++i) {
          double s = -v->rhs[i] * dtau;
          for (int c = 0; c < nm; ++c) s += A[size_t(i * nm + c)] * dx[c];
          EXPECT_NEAR(s, rp[size_t(i)], tol) << "primal row " << i;
        }
        double gap_row = dkap;
        for (int i = 0; i < m; ++i) gap_row -= v->rhs[i] * dy[i];
        for (int c = 0; c < nm; ++c) {
          const bool col = c < n;
          const bool fl = col ? p.lb[size_t(c)] > -inf : p.sense[size_t(c - n)] != 'E';
          const bool fu = col && p.ub[size_t(c)] < inf;
          const double l = col && fl ? p.lb[size_t(c)] : 0.0;
          if (col) {
            // This sum stands before the skip of free columns, because their costs belong to the
            // gap row even though they have no dual step.
            gap_row += sg * v->obj[c] * dx[c] + (fu ? p.ub[size_t(c)] * dw[c] : 0.0) - (fl ? l * dz[c] : 0.0);
          }
          if (!fl && !fu) {
            EXPECT_EQ(dz[c], 0.0) << c;
            if (col) {
              EXPECT_EQ(dw[c], 0.0) << c;
            }
            continue;
          }
          double aty = col ? -sg * v->obj[c] * dtau : 0.0;
          for (int i = 0; i < m; ++i) aty += A[size_t(i * nm + c)] * dy[i];
          EXPECT_NEAR(aty + dz[c] - (fu ? dw[c] : 0.0), it->dresid[c], tol) << "dual " << c;
          if (fl) {
            // The test did not fill the corrections in this case, so they are read back from the
            // iterate that the solve used.
            const double x = xt[size_t(c)], R = k ? it->corrlo[c] : 0.0;
            // The scaled bound moves with τ, so the distance changes by dx - l dτ. With l = -2 and
            // dτ = 0.1 the bound drops by 0.2 and the distance gains 0.2.
            EXPECT_NEAR(pt->z[c] * (dx[c] - l * dtau) + x * dz[c], mu + R * x - x * pt->z[c], tol)
                << "lower pair " << c;
          } else {
            EXPECT_EQ(dz[c], 0.0) << c;
          }
          if (fu) {
            const double R = k ? it->corrup[c] : 0.0;
            EXPECT_NEAR(ds[c], ru[size_t(c)] - dx[c] + p.ub[size_t(c)] * dtau, tol) << "upper slack " << c;
            EXPECT_NEAR(pt->w[c] * ds[c] + pt->s[c] * dw[c], mu + R * pt->s[c] - pt->s[c] * pt->w[c], tol)
                << "upper pair " << c;
          }
        }
        EXPECT_NEAR(kap * dtau + tau * dkap, tkrhs, tol) << "tau-kappa";
        // Checked after the loop, when gap_row holds dκ and the contributions of all rows and
        // columns.
        EXPECT_NEAR(gap_row, -(pt->gap * tau + kap), tol) << "gap row";
        bar_work_free(&w, nullptr);
      }
}

}  // namespace

namespace {

// The dual directions and the primal direction on a team of two threads
// equal the one-thread results up to the order of additions.
TEST_F(BarDirs, TwoThreadsAgreeWithOne) {
  bar_lp p;
  const int m = 60, n = 200;
  const auto u = bar_values(size_t(n), 0.0, 1.0, 5);
  for (int j = 0; j < n; ++j) {
    // The two row indices never coincide: j and 3j + 1 differ by the odd number 2j + 1, which is
    // no multiple of 60. So no column has a duplicate entry.
    p.cols.push_back({{j % m, 1.0 + u[size_t(j)]}, {(3 * j + 1) % m, -0.5}});
    // The test for 7 comes first, so j = 35 has no lower bound although 5 divides it. Together
    // with the upper bounds all four kinds occur: j = 0 upper only, 3 both, 5 lower only, 7 free.
    p.lb.push_back(j % 7 == 0 ? -1e20 : (j % 5 == 0 ? -1.0 : 0.0));
    p.ub.push_back(j % 3 == 0 ? 5.0 : 1e20);
    p.obj.push_back(1.0);
  }
  for (int i = 0; i < m; ++i) p.sense += "LGE"[i % 3];
  p.rhs.assign(size_t(m), 1.0);
  barwork *w = work_of(build(p));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(bar_rowcopy_create(w), 0);
  bar_rowcopy_fill(w->view, nullptr);
  ASSERT_EQ(bar_point_create(w, nullptr), 0);
  ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
  barpoint *pt = w->point;
  bariterate *it = w->iterate;
  const size_t N = size_t(n + m);
  auto put = [](double *dst, const std::vector<double> &src) { std::copy(src.begin(), src.end(), dst); };
  // The finite lower bounds are at most 0, so x between 2 and 5 keeps each distance positive.
  // Arrays over columns and slacks take N values, those over columns alone take n.
  put(pt->x, bar_values(N, 2.0, 5.0, 1));
  put(pt->z, bar_values(N, 0.5, 2.0, 2));
  put(pt->s, bar_values(size_t(n), 0.5, 2.0, 3));
  put(pt->w, bar_values(size_t(n), 0.5, 2.0, 4));
  put(it->theta, bar_values(N, 0.1, 3.0, 6));
  put(it->uresid, bar_values(size_t(n), -0.1, 0.1, 7));
  put(it->corrlo, bar_values(N, -0.1, 0.1, 8));
  put(it->corrup, bar_values(size_t(n), -0.1, 0.1, 9));
  const auto q = bar_values(N, -1.0, 1.0, 10), dy = bar_values(size_t(m), -1.0, 1.0, 11);
  pt->tau = 1.0;
  struct res {
    std::vector<double> dx, dz, dw;
  };
  // Uses EXPECT throughout, since a fatal assertion cannot be used in a function that returns a
  // value.
  auto run = [&](int T) {
    res r;
    EXPECT_EQ(bar_team_create(w, T), 0);
    EXPECT_EQ(on_team(T, [&](vntenv *e) {
                // The pair equations give dz and dw from dx, so the primal direction has to be
                // finished before the dual ones. Here dy is given, so no factor is needed.
                EXPECT_EQ(bar_primal_direction(e, w, q.data(), it->dx, dy.data()), 0);
                EXPECT_EQ(bar_dual_directions(e, w, 1, 0.25), 0);
              }),
              0);
    // Both runs write to the same iterate, so the results are copied out before the next run
    // overwrites them.
    r.dx.assign(it->dx, it->dx + N);
    r.dz.assign(it->dz, it->dz + N);
    r.dw.assign(it->dw, it->dw + n);
    // The team is sized for T threads and has to go before the next run creates its own.
    bar_team_free(&w->team);
    return r;
  };
  const res one = run(1), two = run(2);
  EXPECT_LT(bar_reldiff(two.dx, one.dx), 1e-12);
  EXPECT_LT(bar_reldiff(two.dz, one.dz), 1e-12);
  EXPECT_LT(bar_reldiff(two.dw, one.dw), 1e-12);
  bar_work_free(&w, nullptr);
}

}  // namespace
