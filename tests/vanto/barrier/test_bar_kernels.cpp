// Iteration kernels against their formulas evaluated here, per bound case:
// Θ (LP, free columns, diagonal Q), the predictor's right-hand sides, the
// second-order terms, the step with the homogeneous rescale, the restore,
// the tau step, the combination and the residuals; and 1, 2 and 4 threads
// agreeing within rounding (also the largest-magnitude residuals) and each
// repeating bitwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bar_testutil.h"
#include "barrier/bar_dense.h"
#include "barrier/bar_kernels.h"
#include "barrier/bar_matvec.h"

namespace {

// Bounds of magnitude 1e20 stand for no bound. The tests below compare strictly against it, so a
// bound of exactly 1e20 counts as absent.
constexpr double INF = 1e20;

// Fixture for checks on a known state: bounds_case builds the problem, allocates point and
// iterate, then calls fill, which writes the same numbers for the same sizes and tau. The kernels
// write their results into that state, so each case starts from a new work record or a new fill.
class BarKernels : public BarEnv {
 protected:
  // A problem whose columns take the bound shapes of one boundflags case:
  // 0: [0, inf); 1: [0, inf) and [0, u]; 2: [l, inf) and free; 3: every
  // shape. Four rows 'L', 'G', 'E', 'L'.
  barwork *bounds_case(int flags) {
    bar_lp p;
    std::vector<std::pair<double, double>> b;
    // The value works as two bits. Bit 1 is set when some column has a finite upper bound, bit 2
    // when some lower bound is not 0, a free column included. Case 3 needs both and adds the
    // shapes that occur only together, such as [-1, 3] and (-inf, 2].
    switch (flags) {
      case 0: b = {{0, INF}, {0, INF}, {0, INF}}; break;
      case 1: b = {{0, INF}, {0, 4}, {0, 2.5}}; break;
      case 2: b = {{1, INF}, {-INF, INF}, {-2, INF}, {0, INF}}; break;
      default: b = {{1, INF}, {-1, 3}, {-INF, 2}, {-INF, INF}, {0, INF}, {0, 5}}; break;
    }
    // Column j has entries in rows j % 4 and (j + 2) % 4, which always differ, so no column names
    // a row twice: column 5 gets 6.0 in row 1 and -0.5 in row 3. The objective j - 1.5 takes both
    // signs.
    for (size_t j = 0; j < b.size(); ++j) {
      p.lb.push_back(b[j].first);
      p.ub.push_back(b[j].second);
      p.obj.push_back(double(j) - 1.5);
      p.cols.push_back({{int(j % 4), 1.0 + double(j)}, {int((j + 2) % 4), -0.5}});
    }
    p.rhs = {3, -1, 2, 4};
    p.sense = "LGEL";
    barwork *w = work_of(build(p));
    // The tests choose their expected formulas by flags, so the view must have classified the
    // bounds the same way.
    EXPECT_EQ(w->view->boundflags, flags);
    EXPECT_EQ(bar_point_create(w, env_clock(env)), 0);
    EXPECT_EQ(bar_iterate_create(env, w, 0), 0);
    // A tau other than 1 makes a kernel that drops or doubles a factor tau give a different
    // number.
    fill(w, 1.25);
    return w;
  }

  // Deterministic values of the point and iterate; x - l tau > 0 at finite
  // lower bounds, s and w only where they exist.
  static void fill(barwork *w, double tau) {
    const barview *v = w->view;
    barpoint *pt = w->point;
    bariterate *it = w->iterate;
    // Vectors of length N hold the n columns first and then one entry per row, so row i is found
    // at n + i.
    const size_t n = size_t(v->ncolsall), m = size_t(v->nrows), N = n + m;
    pt->tau = pt->taunext = tau;
    pt->kappa = 0.3;
    pt->gap = 0.7;
    auto put = [](double *dst, const std::vector<double> &src) { std::copy(src.begin(), src.end(), dst); };
    // The draw becomes the distance from the lower bound once the bound times tau is added: with l
    // = -2, tau = 1.25 and a draw of 0.5, x is -2.0 and x - l tau is 0.5 again. Free columns keep
    // the plain draw.
    put(pt->x, bar_values(N, 0.5, 2.0, 1));
    for (size_t j = 0; j < n; ++j)
      if (v->lb[j] > -INF) pt->x[j] += v->lb[j] * tau;
    put(pt->y, bar_values(m, -1.0, 1.0, 2));
    put(pt->z, bar_values(N, 0.5, 2.0, 3));
    // The seed rises with each array, so no two arrays filled by these loops share a seed: the
    // nine of length N take 100 to 108, the six for upper bounds 109 to 114. Here theta is just
    // test data in [-1, 1]; the tests of the diagonal overwrite it by calling the kernel.
    uint64_t seed = 100;
    for (double *d : {it->dx, it->dz, it->hsdx, it->dresid, it->theta, it->bdx, it->bdz, it->bcorrlo, it->bcolrhs})
      put(d, bar_values(N, -1.0, 1.0, seed++));
    put(it->dy, bar_values(m, -1.0, 1.0, 8));
    put(it->hsdy, bar_values(m, -1.0, 1.0, 9));
    put(it->presid, bar_values(m, -1.0, 1.0, 10));
    put(it->bdy, bar_values(m, -1.0, 1.0, 14));
    // Without a finite upper bound pt->s is null, as ThetaPerBoundCase checks, so these writes
    // must stay behind the flag.
    if (v->boundflags & 1) {
      put(pt->s, bar_values(n, 0.5, 2.0, 4));
      put(pt->w, bar_values(n, 0.5, 2.0, 5));
      for (double *d : {it->ds, it->dw, it->uresid, it->bds, it->bdw, it->bcorrup})
        put(d, bar_values(n, -1.0, 1.0, seed++));
    }
    // All four are nonzero, so each leaves a trace in the tau step where its formula uses it; the
    // product dtauaff * dkappaaff is -0.005.
    it->dtau = 0.2;
    it->dtauaff = 0.1;
    it->dkappaaff = -0.05;
    it->sigma = 0.3;
  }
};

// These two select the bound case of a column in the expected values: both true means boxed, both
// false means free.
bool lf(const barview *v, int j) { return v->lb[j] > -INF; }
bool uf(const barview *v, int j) { return v->ub[j] < INF; }

// Θ of the bounded columns and inequality rows as the free-column level V
// sees them, and the free columns' regularised value.
void expect_free_theta(const barview *v, const barpoint *pt, const double *th, const double *q) {
  const int n = v->ncolsall, m = v->nrows;
  // k and S cover the entries of at least 1, so k / S is their harmonic mean, while G is the
  // largest entry of all. X is the largest |x| over the free columns without a quadratic term; a
  // free column with one is left out of all four.
  int k = 0;
  double G = 0, S = 0, X = 0;
  for (int j = 0; j < n; ++j) {
    if (!lf(v, j) && !uf(v, j)) {
      if (!q || q[j] == 0.0) X = std::max(X, std::fabs(pt->x[j]));
      continue;
    }
    G = std::max(G, th[j]);
    if (th[j] >= 1) ++k, S += 1 / th[j];
  }
  for (int i = 0; i < m; ++i)
    if (v->sense[i] != 'E') {
      G = std::max(G, th[n + i]);
      if (th[n + i] >= 1) ++k, S += 1 / th[n + i];
    }
  // When all those x are 0 the scale becomes 1, which avoids 0 / 0 below and gives each such
  // column the floor 1e-6 V.
  if (X == 0) X = 1;
  double V = k == 0 ? 1e8 : std::min(1e37, G);
  // A level far above the typical entry is pulled back to the geometric mean of itself and 1e6
  // times the harmonic mean. With entries 1 and 1e10, k / S is about 2, the limit about 2e6, and V
  // drops from 1e10 to about 1.4e8.
  if (k > 0 && V >= 1e6 * k / S) V = std::sqrt(V * 1e6 * k / S);
  for (int j = 0; j < n; ++j)
    if (!lf(v, j) && !uf(v, j) && (!q || q[j] == 0.0)) {
      // The column with the largest |x| gets V itself and the others a share in proportion to |x|,
      // never less than 1e-6 of V.
      EXPECT_DOUBLE_EQ(th[j], std::max(1e-6 * X, std::fabs(pt->x[j])) / X * V) << j;
    }
}

TEST_F(BarKernels, ThetaPerBoundCase) {
  for (int flags : {0, 1, 2, 3}) {
    for (bool qp : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "boundflags " << flags << (qp ? " diagonal Q" : " LP"));
      barwork *w = bounds_case(flags);
      barview *v = w->view;
      const barpoint *pt = w->point;
      if (flags == 0 || flags == 2) {
        EXPECT_EQ(pt->s, nullptr);  // never read
      }
      std::vector<double> qd(size_t(v->ncolsall));
      // Every third entry is 0, so a free column is met both ways: column 1 of case 2 has 0.5 and
      // takes its value from Q, column 3 of case 3 has 0 and is regularised as in the LP.
      for (size_t j = 0; j < qd.size(); ++j) qd[j] = j % 3 == 0 ? 0.0 : 0.5 * double(j);
      // The view only borrows this local vector, so the pointer is cleared at the end of the pass,
      // before qd is destroyed.
      v->qdiag = qp ? qd.data() : nullptr;
      if (qp)
        bar_ne_diagonal_qp(env, v, pt, w->iterate, env_clock(env));
      else
        bar_ne_diagonal(env, v, pt, w->iterate, env_clock(env));
      const double *th = w->iterate->theta, tau = pt->tau;
      const int n = v->ncolsall;
      for (int j = 0; j < n; ++j) {
        const double x = pt->x[j], z = pt->z[j], d = x - v->lb[j] * tau;
        const double s = uf(v, j) ? pt->s[j] : 0, wv = uf(v, j) ? pt->w[j] : 0;
        const double q = qp ? v->objsen * qd[size_t(j)] : 0.0;
        // Each bounded case is 1 / (q + z / d + wv / s) with the terms of absent bounds left out,
        // multiplied through by the distances. For an LP column with only a lower bound this is d
        // / z.
        double want;
        if (lf(v, j) && uf(v, j))
          want = s * d / ((q * d + z) * s + wv * d);
        else if (lf(v, j))
          want = d / (q * d + z);
        else if (uf(v, j))
          want = s / (q * s + wv);
        else if (qp && qd[size_t(j)] != 0.0)
          want = v->objsen / qd[size_t(j)];
        else
          continue;  // regularised below
        EXPECT_DOUBLE_EQ(th[j], want) << j;
      }
      for (int i = 0; i < v->nrows; ++i)
        EXPECT_DOUBLE_EQ(th[n + i], v->sense[i] == 'E' ? 0.0 : pt->x[n + i] / pt->z[n + i]) << i;
      // Only now can the free columns be checked, because their level is computed from the bounded
      // entries of th just verified.
      if (v->nfree > 0) expect_free_theta(v, pt, th, v->qdiag);
      v->qdiag = nullptr;
    }
  }
}

TEST_F(BarKernels, FreeColumnsWithNothingBounded) {
  // Free columns and equality rows only: V = 1e8, and x = 0 gives 1e-6 V.
  bar_lp p;
  p.obj = {1, 2, 3};
  p.lb = {-INF, -INF, -INF};
  p.ub = {INF, INF, INF};
  p.cols = {{{0, 1.0}}, {{1, 1.0}}, {{0, 1.0}, {1, 1.0}}};
  p.rhs = {1, 2};
  p.sense = "EE";
  barwork *w = work_of(build(p));
  ASSERT_EQ(bar_point_create(w, env_clock(env)), 0);
  ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
  barpoint *pt = w->point;
  // x is not set before the first call, so the expected 1e-6 * 1e8 relies on the new point having
  // x = 0.
  for (int j = 0; j < 3; ++j) pt->z[j] = 1.0;
  bar_ne_diagonal(env, w->view, pt, w->iterate, env_clock(env));
  for (int j = 0; j < 3; ++j) EXPECT_EQ(w->iterate->theta[j], 1e-6 * 1e8);
  // The scale is now 4: column 0 gets 4 / 4 of 1e8, column 1 gets 2 / 4, and column 2, still at 0,
  // gets the floor.
  pt->x[0] = 4.0;
  pt->x[1] = -2.0;
  bar_ne_diagonal(env, w->view, pt, w->iterate, env_clock(env));
  EXPECT_EQ(w->iterate->theta[0], 1e8);
  EXPECT_EQ(w->iterate->theta[1], 0.5e8);
  EXPECT_EQ(w->iterate->theta[2], 1e-6 * 1e8);
}

TEST_F(BarKernels, RightHandSidesAndSecondOrderTerms) {
  for (int flags : {0, 1, 2, 3}) {
    for (bool dense : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "boundflags " << flags << (dense ? " dense column" : ""));
      barwork *w = bounds_case(flags);
      const barview *v = w->view;
      const barpoint *pt = w->point;
      bariterate *it = w->iterate;
      const int n = v->ncolsall, m = v->nrows, N = n + m;
      // Marking column 1 as dense takes it out of the product with the matrix and gives it an
      // entry of its own after the m rows, ne[m], which holds its term before the weight theta is
      // applied. The list and the mark are set together so that they agree.
      if (dense) {
        ASSERT_EQ(bar_densecols_create(w, 1, 1, v->matcnt[1], env_clock(env)), 0);
        w->dense->list[0] = 1;
        w->dense->mark[1] = 1;
      }
      std::vector<double> col(static_cast<size_t>(N)), ne(static_cast<size_t>(N));
      ASSERT_EQ(bar_predictor_rhs(env, w, col.data(), ne.data()), 0);
      std::vector<double> want(N);
      for (int j = 0; j < n; ++j) {
        // fill also gives free columns a nonzero z, so a kernel that failed to leave it out for a
        // missing lower bound would be caught here.
        double r = (flags & 2) && !lf(v, j) ? 0.0 : pt->z[j];
        if ((flags & 1) && uf(v, j)) r -= pt->w[j] + pt->w[j] * it->uresid[j] / pt->s[j];
        want[j] = (r + it->dresid[j]) * it->theta[j];
      }
      for (int i = 0; i < m; ++i) want[n + i] = (pt->z[n + i] + it->dresid[n + i]) * it->theta[n + i];
      for (int k = 0; k < N; ++k) EXPECT_DOUBLE_EQ(col[k], want[k]) << k;
      const std::vector<double> a = bar_dense_matrix(v);
      for (int i = 0; i < m; ++i) {
        // Row i is its primal residual plus row i of the matrix times the weighted column terms,
        // slack columns included. The kernel may add in another order, hence a tolerance relative
        // to the sum instead of DOUBLE_EQ.
        double s = it->presid[i];
        for (int k = 0; k < N; ++k)
          if (!(dense && k == 1)) s += a[size_t(i) * N + k] * want[k];
        EXPECT_NEAR(ne[i], s, 1e-13 * (1 + std::fabs(s))) << i;
      }
      if (dense) {
        EXPECT_DOUBLE_EQ(ne[m], want[1] / it->theta[1]);
      }

      bar_second_order_terms(env, v, pt, it);
      const double tau = pt->tau, dtau = it->dtau;
      for (int j = 0; j < n; ++j) {
        // The numerator is the move of the distance x - l tau, which is dx - dtau * l, times dz.
        // With bit 2 clear every l is 0 and the form shortens to dx * dz / x; a column without a
        // lower bound gives 0.
        const double wlo = !(flags & 2)   ? -it->dx[j] * it->dz[j] / pt->x[j]
                           : lf(v, j) ? -(it->dx[j] - dtau * v->lb[j]) * it->dz[j] / (pt->x[j] - v->lb[j] * tau)
                                      : 0.0;
        EXPECT_DOUBLE_EQ(it->corrlo[j], wlo) << j;
        if (flags & 1) {
          // The bracket is the change of s that would bring u tau - x - s to zero after a full
          // step. It is built from uresid, dx and dtau, so the unrelated random it->ds must not
          // enter.
          const double want_up = uf(v, j) ? -it->dw[j] * (it->uresid[j] - it->dx[j] + v->ub[j] * dtau) / pt->s[j] : 0.0;
          EXPECT_DOUBLE_EQ(it->corrup[j], want_up) << j;
        }
      }
      for (int i = 0; i < m; ++i)
        EXPECT_DOUBLE_EQ(it->corrlo[n + i], v->sense[i] == 'E' ? 0.0 : -it->dx[n + i] * it->dz[n + i] / pt->x[n + i]);
    }
  }
}

TEST_F(BarKernels, StepRestoreAndHomogeneousRescale) {
  barwork *w = bounds_case(3);
  const barview *v = w->view;
  barpoint *pt = w->point;
  bariterate *it = w->iterate;
  const int n = v->ncolsall, m = v->nrows, N = n + m;
  // Standard form: plain moves and the 1-norms.
  it->hsdmode = 0;
  // The step works in place, so the starting vectors are copied first.
  std::vector<double> x0(pt->x, pt->x + N), y0(pt->y, pt->y + m), z0(pt->z, pt->z + N), s0(pt->s, pt->s + n),
      w0(pt->w, pt->w + n);
  // The two lengths differ on purpose: x and s must move by 0.5, y, z and w by 0.25, and a mix-up
  // would show in the exact comparisons.
  bar_take_step(env, v, pt, it, 0.5, 0.25);
  double xn = 0, zn = 0;
  for (int k = 0; k < N; ++k) {
    EXPECT_EQ(pt->x[k], x0[size_t(k)] + 0.5 * it->dx[k]);
    EXPECT_EQ(pt->z[k], z0[size_t(k)] + 0.25 * it->dz[k]);
    xn += std::fabs(pt->x[k]);
    zn += std::fabs(pt->z[k]);
  }
  for (int j = 0; j < n; ++j) {
    EXPECT_EQ(pt->s[j], s0[size_t(j)] + 0.5 * it->ds[j]);
    EXPECT_EQ(pt->w[j], w0[size_t(j)] + 0.25 * it->dw[j]);
  }
  for (int i = 0; i < m; ++i) EXPECT_EQ(pt->y[i], y0[size_t(i)] + 0.25 * it->dy[i]);
  EXPECT_DOUBLE_EQ(pt->xnorm, xn);
  EXPECT_DOUBLE_EQ(pt->znorm, zn);
  EXPECT_EQ(pt->tau, 1.25);

  // Homogeneous form: tau and kappa both falling below 1e-10 rescale the
  // point to tau = 1.
  it->hsdmode = 1;
  // tau goes from 2e-11 to 1e-11 and kappa from 4e-11 to 1e-11, both under the threshold. The
  // factor is then 1e11, which takes tau to 1 and kappa to about 1.
  pt->tau = 2e-11;
  pt->kappa = 4e-11;
  it->dtau = -1e-11;
  it->alphatau = 1.0;
  it->dkappa = -3e-11;
  it->alphakappa = 1.0;
  // The first step moved the point, so the reference values are taken again before the second.
  std::copy(pt->x, pt->x + N, x0.begin());
  std::copy(pt->y, pt->y + m, y0.begin());
  bar_take_step(env, v, pt, it, 1.0, 1.0);  // ratios T / (tau + dtau) are 1
  EXPECT_EQ(pt->tau, 1.0);
  EXPECT_EQ(pt->taunext, 1.0);
  // Written as the subtraction rather than as 1e11, so that the rounding of tau + dtau enters the
  // expected value too.
  const double f = 1.0 / (2e-11 - 1e-11);
  EXPECT_DOUBLE_EQ(pt->kappa, 1e-11 * f);
  for (int k = 0; k < N; ++k) EXPECT_DOUBLE_EQ(pt->x[k], (x0[size_t(k)] + it->dx[k]) * f);
  for (int i = 0; i < m; ++i) EXPECT_DOUBLE_EQ(pt->y[i], (y0[size_t(i)] + it->dy[i]) * f);

  // A step that takes tau to exactly 0 cannot be divided out: the point
  // stays finite and tau 0.
  pt->tau = 1e-11;
  pt->kappa = 1e-12;
  it->dtau = -1e-11;
  it->dkappa = 0.0;
  bar_take_step(env, v, pt, it, 0.5, 0.5);
  EXPECT_EQ(pt->tau, 0.0);
  for (int k = 0; k < N; ++k) EXPECT_TRUE(std::isfinite(pt->x[k]) && std::isfinite(pt->z[k])) << k;

  // Restore copies the backup and its four scalars.
  it->bdtau = 7;
  it->balphatau = 0.5;
  it->bdkappa = -2;
  it->balphakappa = 0.25;
  bar_restore_direction(env, v, it, env_clock(env));
  EXPECT_EQ(std::vector<double>(it->dx, it->dx + N), std::vector<double>(it->bdx, it->bdx + N));
  EXPECT_EQ(std::vector<double>(it->dy, it->dy + m), std::vector<double>(it->bdy, it->bdy + m));
  EXPECT_EQ(std::vector<double>(it->corrup, it->corrup + n), std::vector<double>(it->bcorrup, it->bcorrup + n));
  EXPECT_EQ(it->dtau, 7);
  EXPECT_EQ(it->alphakappa, 0.25);
}

TEST_F(BarKernels, TauStepAndCombination) {
  for (int flags : {0, 1, 2, 3}) {
    for (int corr : {0, 1}) {
      for (int rs : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "boundflags " << flags << " corrector " << corr << " residscale " << rs);
        barwork *w = bounds_case(flags);
        const barview *v = w->view;
        const barpoint *pt = w->point;
        bariterate *it = w->iterate;
        it->residscale = rs;
        const int n = v->ncolsall, m = v->nrows, N = n + m;
        const double t = 0.01, tau = pt->tau, kappa = pt->kappa, sg = v->objsen;
        // With t = 0.01 and tau = 1.25, F is 0.008 + 0.004 = 0.012. The predictor's M is 0.7 *
        // 1.25 = 0.875; the corrector's is 0.875 + 0.012 = 0.887, or with residscale 1, 0.012 +
        // 0.7 * 1.175 - 0.3 = 0.5345.
        const double F = t / tau - it->dtauaff * it->dkappaaff / tau;
        double M = pt->gap * tau;
        if (corr) M = rs == 1 ? F + (1 - it->sigma) * (pt->gap * tau + kappa) - kappa : pt->gap * tau + F;
        // Nn gathers the terms in the current direction and D those in the hsd direction, each
        // from the objective, the finite bounds and the right-hand side. dtau is then (M + Nn) /
        // (kappa / tau + D).
        double Nn = 0, D = 0;
        for (int j = 0; j < n; ++j) {
          Nn += sg * v->obj[j] * it->dx[j];
          D += sg * v->obj[j] * it->hsdx[j];
          if ((flags & 1) && uf(v, j)) {
            Nn += v->ub[j] * it->dw[j];
            D += pt->w[j] * v->ub[j] * (it->hsdx[j] + v->ub[j]) / pt->s[j];
          }
          if ((flags & 2) && lf(v, j)) {
            Nn -= v->lb[j] * it->dz[j];
            D += pt->z[j] * v->lb[j] * (it->hsdx[j] + v->lb[j]) / (pt->x[j] - v->lb[j] * tau);
          }
        }
        for (int i = 0; i < m; ++i) {
          Nn -= v->rhs[i] * it->dy[i];
          D -= v->rhs[i] * it->hsdy[i];
        }
        const double dtau = (M + Nn) / (kappa / tau + D);
        // Saved before the call, because the predictor overwrites both with its own result and the
        // corrector's dkappa is checked against the earlier values.
        const double aff = it->dtauaff, kaff = it->dkappaaff;
        ASSERT_EQ(bar_tau_step(env, w, v, pt, it, corr, env_clock(env), t), 0);
        EXPECT_NEAR(it->dtau, dtau, 1e-12 * (1 + std::fabs(dtau)));
        if (!corr) {
          EXPECT_EQ(it->dtauaff, it->dtau);
          // This makes tau * kappa + tau * dkappa + kappa * dtau zero. The corrector's formula
          // below sets the same sum to t - aff * kaff.
          EXPECT_DOUBLE_EQ(it->dkappa, -(tau + it->dtau) * kappa / tau);
          EXPECT_EQ(it->dkappaaff, it->dkappa);
        } else {
          EXPECT_DOUBLE_EQ(it->dkappa, (t - (tau + it->dtau) * kappa - aff * kaff) / tau);
        }
        // The combination does not need repeating for every setting, so it is checked once per
        // bound case, after the plain predictor.
        if (corr || rs) continue;
        // The combination with multiplier d.
        const double d = 0.75;
        std::vector<double> dx(it->dx, it->dx + N), dy(it->dy, it->dy + m), dz(it->dz, it->dz + N);
        // dw is read only when the problem has finite upper bounds, here and in the checks below.
        std::vector<double> dw = (flags & 1) ? std::vector<double>(it->dw, it->dw + n) : std::vector<double>();
        ASSERT_EQ(bar_hsd_combine(env, w, v, pt, it, env_clock(env), d), 0);
        for (int i = 0; i < m; ++i) EXPECT_DOUBLE_EQ(it->dy[i], dy[size_t(i)] - d * it->hsdy[i]);
        for (int k = 0; k < N; ++k) EXPECT_DOUBLE_EQ(it->dx[k], dx[size_t(k)] - d * it->hsdx[k]);
        for (int j = 0; j < n; ++j) {
          // Subtracting d times the hsd direction from dx raises dz by z * d * (hsdx + l) / (x - l
          // tau). With all lower bounds 0 this is z * d * hsdx / x, and a column without a lower
          // bound keeps its dz.
          double want = dz[size_t(j)];
          if (!(flags & 2))
            want += pt->z[j] * d * it->hsdx[j] / pt->x[j];
          else if (lf(v, j))
            want += pt->z[j] * d * (it->hsdx[j] + v->lb[j]) / (pt->x[j] - v->lb[j] * tau);
          EXPECT_DOUBLE_EQ(it->dz[j], want) << j;
          if (flags & 1) {
            const double want_w =
                uf(v, j) ? dw[size_t(j)] - pt->w[j] * d * (v->ub[j] + it->hsdx[j]) / pt->s[j] : dw[size_t(j)];
            EXPECT_DOUBLE_EQ(it->dw[j], want_w) << j;
          }
        }
        for (int i = 0; i < m; ++i)
          EXPECT_DOUBLE_EQ(it->dz[n + i], v->sense[i] == 'E' ? dz[size_t(n + i)]
                                                             : dz[size_t(n + i)] + pt->z[n + i] * d * it->hsdx[n + i] /
                                                                                        pt->x[n + i]);
      }
    }
  }
}

TEST_F(BarKernels, ResidualsAndNorms) {
  for (int flags : {0, 1, 2, 3}) {
    for (bool qp : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "boundflags " << flags << (qp ? " diagonal Q" : ""));
      barwork *w = bounds_case(flags);
      barview *v = w->view;
      barpoint *pt = w->point;
      bariterate *it = w->iterate;
      // Unlike in the theta test every column has a quadratic term, the free one included, so the
      // Q term of the dual residual is checked in each bound case.
      std::vector<double> qd(size_t(v->ncolsall), 0.5);
      v->qdiag = qp ? qd.data() : nullptr;
      const int n = v->ncolsall, m = v->nrows, N = n + m;
      const double tau = pt->tau, sg = v->objsen;
      ASSERT_EQ(bar_residuals(env, w, v, pt, it), 0);
      const std::vector<double> a = bar_dense_matrix(v);
      double pinf = 0, pmax = 0, dinf = 0, dmaxc = 0, dmaxr = 0, uinf = 0, umax = 0;
      for (int i = 0; i < m; ++i) {
        double ax = 0, aty = 0;
        for (int k = 0; k < N; ++k) ax += a[size_t(i) * N + k] * pt->x[k];
        const double r = v->rhs[i] * tau - ax;
        EXPECT_NEAR(it->presid[i], r, 1e-13) << i;
        pinf += std::fabs(r);
        pmax = std::max(pmax, std::fabs(r));
        // A slack column has its entry in its own row only, so its product with y is that one
        // matrix entry, with its sign, times y[i].
        aty = a[size_t(i) * N + n + i] * pt->y[i];
        const double dr = -aty - pt->z[n + i];
        EXPECT_NEAR(it->dresid[n + i], dr, 1e-13) << i;
        dinf += std::fabs(dr);
        // Columns and rows keep separate maxima because dinfmax is their sum, not the larger one:
        // 0.2 and 0.3 give 0.5 / tau.
        dmaxr = std::max(dmaxr, std::fabs(dr));
      }
      for (int j = 0; j < n; ++j) {
        double aty = 0;
        for (int i = 0; i < m; ++i) aty += a[size_t(i) * N + j] * pt->y[i];
        double r = sg * tau * v->obj[j] - aty;
        // z and w count only where the bound exists, although fill gave values to all columns;
        // reading them elsewhere would break the comparison.
        if (!(flags & 2) || lf(v, j)) r -= pt->z[j];
        if ((flags & 1) && uf(v, j)) r += pt->w[j];
        if (qp) r += sg * qd[size_t(j)] * pt->x[j];
        EXPECT_NEAR(it->dresid[j], r, 1e-13) << j;
        dinf += std::fabs(r);
        dmaxc = std::max(dmaxc, std::fabs(r));
        if (flags & 1) {
          const double u = uf(v, j) ? v->ub[j] * tau - pt->x[j] - pt->s[j] : 0.0;
          EXPECT_NEAR(it->uresid[j], u, 1e-13);
          uinf += std::fabs(u);
          umax = std::max(umax, std::fabs(u));
        }
      }
      // The residual vectors stay in the scale of the point; only the norms are divided by tau.
      EXPECT_NEAR(pt->pinf, pinf / tau, 1e-13);
      EXPECT_NEAR(pt->pinfmax, pmax / tau, 1e-13);
      EXPECT_NEAR(pt->dinf, dinf / tau, 1e-13);
      EXPECT_NEAR(pt->dinfmax, (dmaxc + dmaxr) / tau, 1e-13);
      EXPECT_NEAR(pt->uinf, uinf / tau, 1e-13);
      EXPECT_NEAR(pt->uinfmax, umax / tau, 1e-13);
      // This is the first evaluation on a new iterate, so the running minima must equal the
      // current measures.
      EXPECT_EQ(it->minpinf, pt->pinf);
      EXPECT_EQ(it->mindinfmax, pt->dinfmax);
      v->qdiag = nullptr;
    }
  }
}

// What one thread count computes from the same state: residual norms, the
// tau step and the combined direction.
struct team_result {
  double norms[6];
  double dtau, dkappa;
  std::vector<double> dx, dz, dy;
  // The comparison is exact, without a tolerance, and a NaN in any field makes two results
  // unequal.
  bool operator==(const team_result &o) const {
    return std::equal(norms, norms + 6, o.norms) && dtau == o.dtau && dkappa == o.dkappa && dx == o.dx &&
           dz == o.dz && dy == o.dy;
  }
};

TEST_F(BarKernels, ThreadCountsAgreeAndRepeat) {
  // A model that is not found is passed over; the test reports itself as skipped only when none
  // was available.
  int seen = 0;
  for (const char *name : {"bandm", "boeing1"}) {
    vntlp *lp = netlib(name);
    if (!lp) continue;
    ++seen;
    barwork *w = work_of(lp);
    ASSERT_NE(w, nullptr);
    // The row copy is created and filled before any kernel runs on a team.
    ASSERT_EQ(bar_rowcopy_create(w), 0);
    bar_rowcopy_fill(w->view, env_clock(env));
    ASSERT_EQ(bar_point_create(w, env_clock(env)), 0);
    ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
    const barview *v = w->view;
    const int n = v->ncolsall, m = v->nrows;
    ASSERT_GE(n + m, 400);
    auto run = [&](int T) {
      team_result r{};
      EXPECT_EQ(bar_team_create(w, T), 0);
      EXPECT_EQ(on_team(T, [&](vntenv *e) {
                  // The kernels change the direction and the affine scalars, so the state is
                  // written afresh at the start of each run; otherwise a second run would start
                  // from the first one's output.
                  BarKernels::fill(w, 1.5);
                  barpoint *pt = w->point;
                  bariterate *it = w->iterate;
                  EXPECT_EQ(bar_residuals(e, w, v, pt, it), 0);
                  EXPECT_EQ(bar_tau_step(e, w, v, pt, it, 0, env_clock(e), 0.02), 0);
                  EXPECT_EQ(bar_hsd_combine(e, w, v, pt, it, env_clock(e), 0.4), 0);
                  const double nv[6] = {pt->pinf, pt->pinfmax, pt->dinf, pt->dinfmax, pt->uinf, pt->uinfmax};
                  // Results are copied out because the next run overwrites the point and the
                  // iterate they come from.
                  std::copy(nv, nv + 6, r.norms);
                  r.dtau = it->dtau;
                  r.dkappa = it->dkappa;
                  r.dx.assign(it->dx, it->dx + n + m);
                  r.dz.assign(it->dz, it->dz + n + m);
                  r.dy.assign(it->dy, it->dy + m);
                }),
                0);
      return r;
    };
    const team_result one = run(1);
    // For a fixed T two runs must match exactly. Between different T only 1e-12 is asked, since
    // splitting a sum among threads changes the order of the additions and so the rounding.
    for (int T : {1, 2, 4}) {
      SCOPED_TRACE(::testing::Message() << name << " threads " << T);
      const team_result a = run(T), b = run(T);
      EXPECT_TRUE(a == b);  // bitwise on every run
      // Largest magnitudes are the largest of the threads' maxima, not their
      // sum: they agree like the 1-norms.
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(a.norms[k], one.norms[k], 1e-12 * std::max(1.0, one.norms[k]));
      EXPECT_NEAR(a.dtau, one.dtau, 1e-12 * std::max(1.0, std::fabs(one.dtau)));
      // The direction is compared after the combination, so a difference in any of the three
      // chained kernels that reaches it shows up here.
      EXPECT_LT(bar_reldiff(a.dx, one.dx), 1e-12);
      EXPECT_LT(bar_reldiff(a.dz, one.dz), 1e-12);
      EXPECT_LT(bar_reldiff(a.dy, one.dy), 1e-12);
    }
  }
  if (!seen) GTEST_SKIP() << "netlib models not found (VANTO_DATA_DIR)";
}

}  // namespace
