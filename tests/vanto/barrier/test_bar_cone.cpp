// Cone barrier kernels: the Nesterov-Todd scaling and its update, Jordan
// product and division, the step to the cone boundary, the rows of
// A W^2 A' against a dense product, and the search direction against the
// Newton system it solves, also with a tiny primal residual under a wide
// scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bar_testutil.h"
#include "barrier/bar_cone.h"
#include "barrier/bar_engine.h"
#include "base/env.h"
#include "base/param.h"
#include "cholesky/chol_factor.h"

namespace {

// Two nonnegative entries (0, 1), a cone over 2, 3, 4 (head 2) and a cone
// over 5, 6 (head 6, stored head first).
qcp_cone_blocks sample_blocks() {
  qcp_cone_blocks b;
  b.n = 7;
  b.kind = {0, 1, 2, 3, 4, 5, 6};
  b.add_cone({2, 3, 4});
  b.add_cone({6, 5});
  return b;
}

// A point strictly inside every block: heads exceed the norm of the rest.
std::vector<double> interior(const qcp_cone_blocks &b, std::mt19937 &g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(size_t(b.n));
  for (auto &x : v) x = u(g);
  for (int32_t j = 0; j < b.n; ++j)
    if (b.kind[size_t(j)] >= 0) v[size_t(j)] = 0.2 + std::fabs(v[size_t(j)]);
  for (int32_t c = 0; c < b.ncones(); ++c) {
    double s = 0.0;
    for (int64_t p = b.start[c] + 1; p < b.start[c + 1]; ++p) s += v[size_t(b.mem[size_t(p)])] * v[size_t(b.mem[size_t(p)])];
    v[size_t(b.mem[size_t(b.start[c])])] = std::sqrt(s) + 0.1 + std::fabs(u(g));
  }
  return v;
}

// A scaling reached by a few updates from the identity with random points.
qcp_cone_scaling random_scaling(const qcp_cone_blocks &b, std::mt19937 &g) {
  qcp_cone_scaling s;
  qcp_scaling_identity(b, s);
  for (int k = 0; k < 4; ++k) {
    const auto xt = interior(b, g), zt = interior(b, g);
    EXPECT_EQ(qcp_update_scaling(b, s, xt.data(), zt.data()), 0);
  }
  return s;
}

std::vector<double> random_vec(size_t n, std::mt19937 &g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto &x : v) x = u(g);
  return v;
}

TEST(BarCone, IdentityStartScalesNothing) {
  const auto b = sample_blocks();
  qcp_cone_scaling s;
  qcp_scaling_identity(b, s);
  EXPECT_DOUBLE_EQ(s.lambda[2], std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(s.lambda[6], std::sqrt(2.0));
  EXPECT_EQ(s.lambda[3], 0.0);
  EXPECT_EQ(s.lambda[0], 1.0);
  std::mt19937 g(1);
  const auto v = random_vec(7, g);
  std::vector<double> w(7), wi(7), x(7);
  qcp_apply_scaling(b, s, v.data(), w.data());
  qcp_apply_scaling_inverse(b, s, v.data(), wi.data());
  for (size_t j = 0; j < 7; ++j) {
    EXPECT_NEAR(w[j], v[j], 1e-15);
    EXPECT_NEAR(wi[j], v[j], 1e-15);
  }
  // The start point x = W lambda: heads sqrt 2, other members 0.
  qcp_apply_scaling(b, s, s.lambda.data(), x.data());
  EXPECT_NEAR(x[2], std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(x[4], 0.0, 1e-15);
}

TEST(BarCone, UpdatedScalingIsNesterovToddAndInverts) {
  const auto b = sample_blocks();
  std::mt19937 g(7);
  for (int trial = 0; trial < 20; ++trial) {
    qcp_cone_scaling s = random_scaling(b, g);
    const auto v = random_vec(7, g);
    std::vector<double> wv(7), back(7);
    qcp_apply_scaling(b, s, v.data(), wv.data());
    qcp_apply_scaling_inverse(b, s, wv.data(), back.data());
    for (size_t j = 0; j < 7; ++j) EXPECT_NEAR(back[j], v[j], 1e-10);
    // One more update from scaled points xt, zt: with x = W xt and
    // z = W^-1 zt in the old scaling the new one maps both onto lambda.
    const auto xt = interior(b, g), zt = interior(b, g);
    std::vector<double> x(7), z(7), l1(7), l2(7);
    qcp_apply_scaling(b, s, xt.data(), x.data());
    qcp_apply_scaling_inverse(b, s, zt.data(), z.data());
    ASSERT_EQ(qcp_update_scaling(b, s, xt.data(), zt.data()), 0);
    qcp_apply_scaling_inverse(b, s, x.data(), l1.data());
    qcp_apply_scaling(b, s, z.data(), l2.data());
    for (size_t j = 0; j < 7; ++j) {
      EXPECT_NEAR(l1[j], s.lambda[j], 1e-9 * (1 + std::fabs(s.lambda[j])));
      EXPECT_NEAR(l2[j], s.lambda[j], 1e-9 * (1 + std::fabs(s.lambda[j])));
    }
  }
}

TEST(BarCone, UpdateRefusesAPointOnTheBoundary) {
  const auto b = sample_blocks();
  qcp_cone_scaling s;
  qcp_scaling_identity(b, s);
  const auto w = s.w;
  std::vector<double> xt = {1, 1, 1, 0.6, 0.8, 0, 1}, zt = {1, 1, 2, 0, 0, 0, 1};
  EXPECT_EQ(qcp_update_scaling(b, s, xt.data(), zt.data()), 42);
  EXPECT_EQ(s.w, w);
}

TEST(BarCone, JordanDivideInvertsTheProduct) {
  const auto b = sample_blocks();
  std::mt19937 g(3);
  for (int trial = 0; trial < 20; ++trial) {
    const auto lam = interior(b, g), v = random_vec(7, g);
    std::vector<double> r(7), back(7);
    qcp_jordan_product(b, lam.data(), v.data(), r.data());
    qcp_jordan_divide(b, lam.data(), r.data(), back.data());
    for (size_t j = 0; j < 7; ++j) EXPECT_NEAR(back[j], v[j], 1e-10);
  }
  // On the boundary the determinant is floored: finite values.
  const std::vector<double> lam = {1, 1, 1, 0.6, 0.8, 0.5, 0.5};
  const std::vector<double> r = {1, 1, 1, 1, 1, 1, 1};
  std::vector<double> out(7);
  qcp_jordan_divide(b, lam.data(), r.data(), out.data());
  for (double x : out) EXPECT_TRUE(std::isfinite(x));
}

TEST(BarCone, StepToTheBoundary) {
  const auto b = sample_blocks();
  struct Case {
    std::vector<double> lam, dx, dz;
    double tau, dtau, kappa, dkappa, expect;
  };
  const std::vector<double> lam = {1, 1, 2, 0, 0, 0, 2};
  const std::vector<double> zero(7, 0.0);
  const Case cases[] = {
      // Directions that never leave: capped at 1.2.
      {lam, {1, 1, 1, 0, 0, 0, 1}, zero, 1, 0, 1, 0, 1.2},
      // A nonnegative entry reaches 0 at 0.5.
      {lam, {-2, 0, 0, 0, 0, 0, 0}, zero, 1, 0, 1, 0, 0.5},
      // tau and kappa.
      {lam, zero, zero, 1, -4, 1, 0, 0.25},
      {lam, zero, zero, 1, 0, 1, -2, 0.5},
      // Cone (2, 0, 0) along (0, 3, 0): 4 - 9t^2 = 0 at 2/3.
      {lam, zero, {0, 0, 0, 3, 0, 0, 0}, 1, 0, 1, 0, 2.0 / 3.0},
      // Cone (2, 0) head 6 along (-1, 1): (2 - t)^2 - t^2 = 0 at 1.
      {lam, {0, 0, 0, 0, 0, 1, -1}, zero, 1, 0, 1, 0, 1.0},
  };
  for (const Case &c : cases) {
    const double a = qcp_max_step(b, c.lam.data(), c.dx.data(), c.dz.data(), c.tau, c.dtau, c.kappa, c.dkappa);
    EXPECT_NEAR(a, c.expect, 1e-9);
    EXPECT_LE(a, c.expect);
  }
  // The root rules directly: a linear root when o is negligible, and the
  // tiny-step fallback keeps 1 + w t + o t^2 nonnegative.
  EXPECT_NEAR(qcp_cone_step(1, -4, 1e-12), 0.25, 1e-9);
  const double t = qcp_cone_step(1, -1e12, -1e30);
  EXPECT_GE(1 - 1e12 * t - 1e30 * t * t, 0.0);
  EXPECT_GT(t, 0.0);
}

// A random 4 x 7 matrix with a few zeros.
qcp_sparse random_matrix(std::mt19937 &g) {
  qcp_sparse A;
  A.m = 4;
  A.n = 7;
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  A.cbeg.push_back(0);
  for (int32_t j = 0; j < 7; ++j) {
    for (int32_t i = 0; i < 4; ++i)
      if ((i + 2 * j) % 3 != 0) {
        A.cind.push_back(i);
        A.cval.push_back(u(g));
      }
    A.cbeg.push_back(int64_t(A.cind.size()));
  }
  A.fill_rows();
  return A;
}

// Dense W (column k = W e_k).
std::vector<double> dense_w(const qcp_cone_blocks &b, const qcp_cone_scaling &s) {
  std::vector<double> W(49), e(7), col(7);
  for (size_t k = 0; k < 7; ++k) {
    std::fill(e.begin(), e.end(), 0.0);
    e[k] = 1.0;
    qcp_apply_scaling(b, s, e.data(), col.data());
    for (size_t i = 0; i < 7; ++i) W[i * 7 + k] = col[i];
  }
  return W;
}

TEST(BarCone, NormalRowsEqualTheDenseProduct) {
  const auto b = sample_blocks();
  std::mt19937 g(11);
  const qcp_sparse A = random_matrix(g);
  const qcp_cone_scaling s = random_scaling(b, g);
  qcp_cone_work cw;
  qcp_build_cone_work(b, A, cw);
  std::vector<double> scratch(4, 0.0);
  qcp_cone_vectors(b, A, s, cw, scratch.data());
  for (double v : scratch) EXPECT_EQ(v, 0.0);
  const auto W = dense_w(b, s);
  // AW = A W (4 x 7), M = AW AW'.
  std::vector<double> Ad(28, 0.0), AW(28, 0.0);
  for (int32_t j = 0; j < 7; ++j)
    for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) Ad[size_t(A.cind[size_t(e)]) * 7 + size_t(j)] = A.cval[size_t(e)];
  for (size_t i = 0; i < 4; ++i)
    for (size_t k = 0; k < 7; ++k)
      for (size_t j = 0; j < 7; ++j) AW[i * 7 + k] += Ad[i * 7 + j] * W[j * 7 + k];
  for (int32_t r = 0; r < 4; ++r) {
    std::vector<double> row(4, 0.0);
    qcp_normal_row(b, A, s, cw, r, row.data());
    for (size_t c = size_t(r); c < 4; ++c) {
      double M = 0.0;
      for (size_t k = 0; k < 7; ++k) M += AW[size_t(r) * 7 + k] * AW[c * 7 + k];
      EXPECT_NEAR(row[c], M, 1e-10 * (1 + std::fabs(M))) << "row " << r << " column " << c;
    }
  }
}

using BarConeEngine = BarEnv;

// The sparse engine in cone mode solves against the dense product to
// 1e-10, for fresh scalings on the same record (the factor never keeps an
// earlier iteration's vectors), on every road: every cone head dense with
// two updates each (below 100 rows the detection does not run, or the
// earlier road), the cones merged into the sparse factor (a threshold above
// every count, under the cone ordering and under the plain one), and a
// threshold that also sets aside a linear column and a member of each cone
// (one update each).
TEST_F(BarConeEngine, SparseFactorSolvesTheDenseSystem) {
  struct road_t {
    int road, colnz;
    int64_t updates;
  };
  for (const road_t rd : {road_t{0, 0, 4}, road_t{0, 100, 0}, road_t{1, 100, 0}, road_t{2, 0, 4},
                           road_t{0, 3, 7}}) {
    SCOPED_TRACE("road " + std::to_string(rd.road) + " BARCOLNZ " + std::to_string(rd.colnz));
    env->barconeroad = rd.road;
    env->bar->BARCOLNZ = rd.colnz;
    const auto b = sample_blocks();
    std::mt19937 g(17);
    const qcp_sparse A = random_matrix(g);
    qcp_cone_scaling s;
    qcp_cone_work cw;
    qcp_build_cone_work(b, A, cw);
    qcp_normal_system ns{env, &b, &A, &s, &cw, 2};
    std::vector<double> scratch(4, 0.0);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      s = random_scaling(b, g);
      qcp_cone_vectors(b, A, s, cw, scratch.data());
      ASSERT_EQ(qcp_factor_normal(ns), 0);
      EXPECT_EQ(ns.work->factor->lrcount, rd.updates);
      std::vector<double> M(16, 0.0);
      for (int32_t r = 0; r < 4; ++r) {
        std::vector<double> row(4, 0.0);
        qcp_normal_row(b, A, s, cw, r, row.data());
        for (int32_t c = r; c < 4; ++c) M[size_t(r * 4 + c)] = M[size_t(c * 4 + r)] = row[size_t(c)];
      }
      const auto rhs = random_vec(4, g);
      std::vector<double> y(4);
      ASSERT_EQ(bar_solve_normal(env, ns.work.get(), y.data(), rhs.data()), 0);
      double scale = 0.0;
      for (double v : rhs) scale = std::max(scale, std::fabs(v));
      for (int32_t i = 0; i < 4; ++i) {
        double v = 0.0;
        for (int32_t c = 0; c < 4; ++c) v += M[size_t(i * 4 + c)] * y[size_t(c)];
        EXPECT_NEAR(v, rhs[size_t(i)], 1e-10 * scale) << "row " << i;
      }
    }
  }
  env->barconeroad = 0;
  env->bar->BARCOLNZ = 0;
}

TEST(BarCone, RefinementTable) {
  struct Row {
    int setting;
    double threshold, target;
    int passes;
  };
  const Row rows[] = {{0, 1e75, 1e-12, 5}, {1, 1e10, 1e-10, 5}, {2, 1e8, 1e-12, 5},  {3, 1e6, 1e-14, 5},
                      {4, 1e4, 1e-16, 5},  {5, 1e8, 1e-12, 2},  {6, 1e8, 1e-12, 10}};
  for (const Row &r : rows) {
    const auto t = qcp_refine_table(r.setting);
    EXPECT_EQ(t.threshold, r.threshold);
    EXPECT_EQ(t.target, r.target);
    EXPECT_EQ(t.passes, r.passes);
  }
}

// The direction satisfies the linearized homogeneous system:
//   A W dx~ - b dtau = rp,  A' dy + W^-1 dz~ - c dtau = W^-1 rds,
//   lambda o (dx~ + dz~) = rc,  kappa dtau + tau dkappa = rtk,
//   -c'W dx~ + b'dy - dkappa = rgap.
TEST_F(BarConeEngine, DirectionSolvesTheNewtonSystem) {
  const auto b = sample_blocks();
  std::mt19937 g(5);
  for (int form : {1, 2}) {
    for (int refine : {0, 4}) {
      const qcp_sparse A = random_matrix(g);
      qcp_cone_scaling s = random_scaling(b, g);
      qcp_cone_work cw;
      qcp_build_cone_work(b, A, cw);
      std::vector<double> scratch(4, 0.0);
      qcp_cone_vectors(b, A, s, cw, scratch.data());
      qcp_normal_system ns{env, &b, &A, &s, &cw, refine};
      ASSERT_EQ(qcp_factor_normal(ns), 0);
      const auto c = random_vec(7, g), bv = random_vec(4, g), y = random_vec(4, g);
      const auto rc = random_vec(7, g);
      const double tau = 0.7, kappa = 0.3, rtk = 0.05, rgap = -0.2, gamma = 0.25;
      // Residuals of the point (x = W lambda, y, z = W^-1 lambda), reduced by
      // 1 - gamma: rds = W (c tau - A'y - z), rp = b tau - A x.
      std::vector<double> u(7), wu(7), x(7), rds(7), rp(4);
      qcp_apply_scaling(b, s, s.lambda.data(), x.data());
      for (int32_t j = 0; j < 7; ++j) {
        u[size_t(j)] = c[size_t(j)] * tau;
        for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) u[size_t(j)] -= A.cval[size_t(e)] * y[size_t(A.cind[size_t(e)])];
      }
      qcp_apply_scaling(b, s, u.data(), wu.data());
      for (size_t j = 0; j < 7; ++j) rds[j] = (1 - gamma) * (wu[j] - s.lambda[j]);
      for (int32_t i = 0; i < 4; ++i) rp[size_t(i)] = bv[size_t(i)] * tau;
      for (int32_t j = 0; j < 7; ++j)
        for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) rp[size_t(A.cind[size_t(e)])] -= A.cval[size_t(e)] * x[size_t(j)];
      for (double &v : rp) v *= 1 - gamma;
      qcp_direction_input in{c.data(), bv.data(), y.data(), tau, kappa, rds.data(), rp.data(), rc.data(),
                             rtk, rgap, gamma, 1, form};
      qcp_direction d;
      ASSERT_EQ(qcp_solve_direction(ns, in, d), 0);
      std::vector<double> wdx(7), wiz(7), wird(7), sum(7), jp(7);
      qcp_apply_scaling(b, s, d.dx.data(), wdx.data());
      qcp_apply_scaling_inverse(b, s, d.dz.data(), wiz.data());
      qcp_apply_scaling_inverse(b, s, rds.data(), wird.data());
      for (int32_t i = 0; i < 4; ++i) {
        double v = -bv[size_t(i)] * d.dtau;
        for (int32_t j = 0; j < 7; ++j)
          for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e)
            if (A.cind[size_t(e)] == i) v += A.cval[size_t(e)] * wdx[size_t(j)];
        EXPECT_NEAR(v, rp[size_t(i)], 1e-10) << "form " << form;
      }
      for (int32_t j = 0; j < 7; ++j) {
        double v = wiz[size_t(j)] - c[size_t(j)] * d.dtau;
        for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) v += A.cval[size_t(e)] * d.dy[size_t(A.cind[size_t(e)])];
        EXPECT_NEAR(v, wird[size_t(j)], 1e-10) << "form " << form;
        sum[size_t(j)] = d.dx[size_t(j)] + d.dz[size_t(j)];
      }
      qcp_jordan_product(b, s.lambda.data(), sum.data(), jp.data());
      for (size_t j = 0; j < 7; ++j) EXPECT_NEAR(jp[j], rc[j], 1e-10);
      EXPECT_NEAR(kappa * d.dtau + tau * d.dkappa, rtk, 1e-10);
      double g1 = -d.dkappa;
      for (size_t j = 0; j < 7; ++j) g1 -= c[j] * wdx[j];
      for (size_t i = 0; i < 4; ++i) g1 += bv[i] * d.dy[i];
      EXPECT_NEAR(g1, rgap, 1e-10);
    }
  }
}

// Near the optimum rp is tiny beside the rest of the right-hand side and W
// spans many orders: the solves' error, small against A W r, would still
// exceed rp, and a step would raise the primal residual instead of lowering
// it. The direction's primal equation must hold to 1% of rp itself.
TEST_F(BarConeEngine, DirectionKeepsATinyPrimalResidualUnderAWideScaling) {
  const auto b = sample_blocks();
  std::mt19937 g(23);
  for (int form : {1, 2}) {
    SCOPED_TRACE(form);
    const qcp_sparse A = random_matrix(g);
    qcp_cone_scaling s = random_scaling(b, g);
    // The nonnegative entries far apart: x/z of 1e6 and 1e-6 (without the
    // correction the error is about 700 times rp).
    s.w[0] = 1e6;
    s.w[1] = 1e-6;
    s.lambda[0] = s.lambda[1] = 1e-3;
    qcp_cone_work cw;
    qcp_build_cone_work(b, A, cw);
    std::vector<double> scratch(4, 0.0);
    qcp_cone_vectors(b, A, s, cw, scratch.data());
    qcp_normal_system ns{env, &b, &A, &s, &cw, 2};
    ASSERT_EQ(qcp_factor_normal(ns), 0);
    const auto c = random_vec(7, g), y = random_vec(4, g), rc = random_vec(7, g), small = random_vec(4, g);
    const double tau = 0.7, kappa = 0.3, rtk = 0.05, rgap = -0.2, gamma = 0.25;
    // The point x = W lambda, z = W^-1 lambda with b tau = A x + 1e-12 u.
    std::vector<double> u(7), wu(7), x(7), rds(7), ax(4, 0.0), bv(4), rp(4);
    qcp_apply_scaling(b, s, s.lambda.data(), x.data());
    for (int32_t j = 0; j < 7; ++j)
      for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) ax[size_t(A.cind[size_t(e)])] += A.cval[size_t(e)] * x[size_t(j)];
    for (size_t i = 0; i < 4; ++i) bv[i] = (ax[i] + 1e-12 * small[i]) / tau;
    for (size_t i = 0; i < 4; ++i) rp[i] = (1 - gamma) * (bv[i] * tau - ax[i]);
    for (int32_t j = 0; j < 7; ++j) {
      u[size_t(j)] = c[size_t(j)] * tau;
      for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) u[size_t(j)] -= A.cval[size_t(e)] * y[size_t(A.cind[size_t(e)])];
    }
    qcp_apply_scaling(b, s, u.data(), wu.data());
    for (size_t j = 0; j < 7; ++j) rds[j] = (1 - gamma) * (wu[j] - s.lambda[j]);
    qcp_direction_input in{c.data(), bv.data(), y.data(), tau, kappa, rds.data(), rp.data(), rc.data(),
                           rtk, rgap, gamma, 1, form};
    qcp_direction d;
    ASSERT_EQ(qcp_solve_direction(ns, in, d), 0);
    std::vector<double> wdx(7), lhs(4, 0.0);
    qcp_apply_scaling(b, s, d.dx.data(), wdx.data());
    for (int32_t j = 0; j < 7; ++j)
      for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) lhs[size_t(A.cind[size_t(e)])] += A.cval[size_t(e)] * wdx[size_t(j)];
    double err = 0.0, size = 0.0;
    for (size_t i = 0; i < 4; ++i) {
      err += std::fabs(lhs[i] - bv[i] * d.dtau - rp[i]);
      size += std::fabs(rp[i]);
    }
    EXPECT_LE(err, 1e-2 * size) << "primal error " << err << " against rp " << size;
  }
}

}  // namespace
