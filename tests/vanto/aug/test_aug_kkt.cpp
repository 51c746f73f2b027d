// K and its regularization: the barrier diagonal and its overflow guard,
// fixed and free columns, the regularization, the inertia correction, and
// the Newton solve against the Newton equations.
#include "aug/aug_refine.h"
#include "base/mem.h"

#include "aug_testutil.h"

namespace {

class AugKkt : public AugEnv {
 protected:
  // A strictly interior iterate with random residuals and complementarity
  // right-hand sides.
  static void interior(const vntlp *lp, run *r, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> U(0.2, 2.0), S(-1.0, 1.0);
    const augview a = aug_view(lp);
    augiterate &it = r->it;
    augwork &w = r->work;
    it.npairs = 0;
    it.complsum = 0.0;
    for (int j = 0; j < a.n; ++j) {
      const bool lo = a.lb[j] > -1e20, up = a.ub[j] < 1e20;
      it.x[j] = lo && up ? 0.5 * (a.lb[j] + a.ub[j]) : lo ? a.lb[j] + U(rng) : up ? a.ub[j] - U(rng) : S(rng);
      it.z[j] = aug_has_lower(a, j) ? U(rng) : 0.0;
      it.t[j] = aug_has_upper(a, j) ? a.ub[j] - it.x[j] : 0.0;
      it.w[j] = aug_has_upper(a, j) ? U(rng) : 0.0;
      w.rd[j] = S(rng);
      w.rcl[j] = aug_has_lower(a, j) ? S(rng) : 0.0;
      w.rcu[j] = aug_has_upper(a, j) ? S(rng) : 0.0;
      w.dx[j] = S(rng);
    }
    for (int i = 0; i < a.m; ++i) {
      const bool ineq = aug_slack_sign(a, i) != 0.0;
      it.x[a.n + i] = ineq ? U(rng) : 0.0;
      it.z[a.n + i] = ineq ? U(rng) : 0.0;
      w.rd[a.n + i] = ineq ? S(rng) : 0.0;
      w.rcl[a.n + i] = ineq ? S(rng) : 0.0;
      w.rp[i] = S(rng);
      it.y[i] = S(rng);
    }
  }
  // Largest violation of the seven Newton equations, relative to 1 + the
  // size of the terms.
  // prev: the direction before a solve with the regularization term (its
  // primal regularization then acts on the change of dx only).
  static double newton_violation(const vntlp *lp, const run *r, const std::vector<double> *prev = nullptr) {
    const augview a = aug_view(lp);
    const augiterate &it = r->it;
    const augwork &w = r->work;
    const int n = a.n, m = a.m;
    double worst = 0.0;
    auto viol = [&](double lhs, double rhs, double scale) {
      worst = std::max(worst, std::fabs(lhs - rhs) / (1.0 + scale));
    };
    std::vector<double> Adx(size_t(m), 0.0), Aty(size_t(n), 0.0), Qdx(size_t(n), 0.0);
    for (int j = 0; j < n; ++j)
      for (int64_t p = a.matbeg[j]; p < a.matend[j]; ++p) {
        Adx[size_t(a.matind[p])] += a.matval[p] * w.dx[j];
        Aty[size_t(j)] += a.matval[p] * w.dy[a.matind[p]];
      }
    const qmatrix *q = a.q;
    if (q)
      for (int j = 0; j < a.ns; ++j) {
        if (q->diagonly) {
          Qdx[size_t(j)] += q->qdiag[j] * w.dx[j];
        } else {
          for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p) Qdx[size_t(q->qind[p])] += q->qval[p] * w.dx[j];
        }
      }
    for (int i = 0; i < m; ++i) {
      const double g = aug_slack_sign(a, i);
      // The dual regularization of 'E' rows stays in the solved system.
      const double reg = g == 0.0 ? w.dreg * w.dy[i] : 0.0;
      viol(Adx[size_t(i)] + g * w.dx[n + i] + reg, w.rp[i], std::fabs(Adx[size_t(i)]) + std::fabs(w.dx[n + i]));
      if (g != 0.0) {
        viol(-g * w.dy[i] - w.dz[n + i], -w.rd[n + i], std::fabs(w.dy[i]) + std::fabs(w.dz[n + i]));
        viol(it.z[n + i] * w.dx[n + i] + it.x[n + i] * w.dz[n + i], w.rcl[n + i],
             std::fabs(it.z[n + i] * w.dx[n + i]) + std::fabs(it.x[n + i] * w.dz[n + i]));
      } else {
        EXPECT_EQ(w.dx[n + i], 0.0);
        EXPECT_EQ(w.dz[n + i], 0.0);
      }
    }
    for (int j = 0; j < n; ++j) {
      if (aug_fixed(a, j)) {
        EXPECT_EQ(w.dx[j], 0.0);
        EXPECT_EQ(w.dz[j], 0.0);
        EXPECT_EQ(w.dt[j], 0.0);
        EXPECT_EQ(w.dw[j], 0.0);
        continue;
      }
      // So does the primal regularization of the Q columns (no
      // regularization term in these solves).
      const double reg = (w.symb.colflags[j] & 1) ? w.preg * (w.dx[j] - (prev ? (*prev)[size_t(j)] : 0.0)) : 0.0;
      const double lhs = a.sigma * Qdx[size_t(j)] + reg - Aty[size_t(j)] - w.dz[j] + w.dw[j];
      viol(lhs, -w.rd[j], std::fabs(Qdx[size_t(j)]) + std::fabs(Aty[size_t(j)]) + std::fabs(w.dz[j]) + std::fabs(w.dw[j]));
      if (aug_has_lower(a, j)) {
        const double v = it.x[j] - a.lb[j];
        viol(it.z[j] * w.dx[j] + v * w.dz[j], w.rcl[j], std::fabs(it.z[j] * w.dx[j]) + std::fabs(v * w.dz[j]));
      }
      if (aug_has_upper(a, j)) {
        viol(w.dt[j], a.ub[j] - it.x[j] - it.t[j] - w.dx[j], std::fabs(w.dx[j]));
        viol(it.w[j] * w.dt[j] + it.t[j] * w.dw[j], w.rcu[j], std::fabs(it.w[j] * w.dt[j]) + std::fabs(it.t[j] * w.dw[j]));
      }
    }
    return worst;
  }
  static std::array<int, 3> inertia(vntenv *env, const run *r) {
    std::array<int, 3> c{};
    aug_inertia(env, &r->work, &c[0], &c[1], &c[2]);
    return c;
  }
};

TEST_F(AugKkt, DiagonalOfFreeFixedAndEqualityEntries) {
  // x0 free, x1 in [0, 4], x2 fixed at 1, x3 >= 0 with a diagonal Q; rows L, E.
  aug_lp p;
  p.cols = {{{0, 1.0}}, {{0, 2.0}, {1, 1.0}}, {{0, 1.0}, {1, 3.0}}, {{1, -1.0}}};
  p.obj = {1, 1, 1, 1};
  p.lb = {-1e20, 0, 1, 0};
  p.ub = {1e20, 4, 1, 1e20};
  p.rhs = {1, 2};
  p.sense = "LE";
  p.qsep = {3.0, 0.0, 5.0, 2.0};
  for (int objsen : {1, -1}) {
    p.objsen = objsen;
    vntlp *lp = build(p);
    run *r = analyse(lp, 1);
    augiterate &it = r->it;
    it.x[0] = 7;
    it.x[1] = 1;
    it.t[1] = 3;
    it.z[1] = 2;
    it.w[1] = 6;
    it.x[2] = 1;
    it.x[3] = 0.5;
    it.z[3] = 1;
    it.x[4] = 2;  // slack of the 'L' row
    it.z[4] = 4;
    ASSERT_EQ(aug_build_diagonal(env, lp, &it, &r->work), 0);
    const double *d = r->work.diag;
    EXPECT_EQ(d[0], 0.0);                // free: nothing from the barrier
    EXPECT_EQ(d[1], -(2.0 / 1 + 6.0 / 3));
    EXPECT_EQ(d[2], -1.0);               // fixed: the lone unit entry
    EXPECT_EQ(d[3], -2.0);
    EXPECT_EQ(d[4], 0.5);
    EXPECT_EQ(d[5], 0.0);                // 'E' row
    // The diagonal entries of K: a free column has only -sigma q_jj; the
    // fixed column is decoupled from A and Q.
    const std::vector<int32_t> pos = {0, 1, 2, 3, 4, 5};
    std::vector<double> col(6, 0.0);
    aug_assemble_column(lp, &r->work, 0, pos.data(), col.data(), 1, 1);
    EXPECT_EQ(col[0], -objsen * 3.0);
    std::fill(col.begin(), col.end(), 0.0);
    aug_assemble_column(lp, &r->work, 2, pos.data(), col.data(), 1, 1);
    EXPECT_EQ(col, (std::vector<double>{0, 0, -1, 0, 0, 0}));
    std::fill(col.begin(), col.end(), 0.0);
    aug_assemble_column(lp, &r->work, 5, pos.data(), col.data(), 1, 1);
    EXPECT_EQ(col, (std::vector<double>{0, 1, 0, -1, 0, 0}));
    // Regularization: Q columns lose preg, 'E' rows gain dreg.
    aug_apply_regularization(env, lp, &r->work, 0.25, 0.5);
    EXPECT_EQ(d[0], -0.25);
    EXPECT_EQ(d[1], -4.0);  // no quadratic term
    EXPECT_EQ(d[2], -1.25);
    EXPECT_EQ(d[4], 0.5);
    EXPECT_EQ(d[5], 0.5);
  }
}

TEST_F(AugKkt, DiagonalOverflowGivesSix) {
  aug_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}}};
  p.obj = {1, 1};
  p.lb = {0, 0};
  p.ub = {1e20, 1e20};
  p.rhs = {1};
  p.sense = "G";
  vntlp *lp = build(p);
  run *r = analyse(lp, 0);
  augiterate &it = r->it;
  it.x[0] = it.x[1] = 2;
  it.z[0] = it.z[1] = 1e308;  // divided by 2: no overflow
  it.x[2] = 1;
  it.z[2] = 1;
  EXPECT_EQ(aug_build_diagonal(env, lp, &it, &r->work), 0);
  it.x[1] = 1e-10;
  it.z[1] = 1e300;
  EXPECT_EQ(aug_build_diagonal(env, lp, &it, &r->work), 6);
  it.x[1] = 1;
  it.z[2] = 1e-310;  // row: s / z overflows
  it.x[2] = 1e10;
  EXPECT_EQ(aug_build_diagonal(env, lp, &it, &r->work), 6);
}

TEST_F(AugKkt, InertiaCorrectionOnLpsConvexAndNonConvexQps) {
  // LP: nothing is corrected, the remembered values shrink by 4.
  {
    vntlp *lp = build(aug_random_lp(6, 10, 2, 41, 0));
    run *r = analyse(lp, 1);
    interior(lp, r, 41);
    ASSERT_EQ(aug_build_diagonal(env, lp, &r->it, &r->work), 0);
    ASSERT_EQ(aug_factor(env, lp, &r->work, 1), 0);
    r->work.rhop = 1.0;
    r->work.rhod = 2.0;
    EXPECT_EQ(aug_correct_inertia(env, lp, &r->it, &r->work), 0);
    EXPECT_EQ(r->work.preg, 0.0);
    EXPECT_EQ(r->work.dreg, 0.0);
    EXPECT_EQ(r->work.rhop, 0.25);
    EXPECT_EQ(r->work.rhod, 0.5);
    EXPECT_EQ(r->work.inertiafactors, 0);
  }
  // Convex QP: the inertia is right.
  {
    vntlp *lp = build(aug_random_lp(6, 10, 2, 42, 1));
    run *r = analyse(lp, 1);
    interior(lp, r, 42);
    ASSERT_EQ(aug_build_diagonal(env, lp, &r->it, &r->work), 0);
    ASSERT_EQ(aug_factor(env, lp, &r->work, 1), 0);
    r->work.rhop = 1e-4;
    EXPECT_EQ(aug_correct_inertia(env, lp, &r->it, &r->work), 0);
    EXPECT_EQ(r->work.preg, 0.0);
    EXPECT_EQ(r->work.rhop, 2.5e-5);
  }
  // Non-convex: K_00 = diag_x + 10 > 0. Raised from 1e-20 by 100 without a
  // remembered value, by 8 from a third of it with one.
  aug_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}}, {{0, 1.0}}};
  p.obj = {0, 0, 0};
  p.lb = {0, 0, 0};
  p.ub = {1e20, 1e20, 1e20};
  p.rhs = {1};
  p.sense = "E";
  p.qsep = {-10.0, 0.0, 0.0};
  vntlp *lp = build(p);
  for (double remembered : {0.0, 3e-3}) {
    SCOPED_TRACE(remembered);
    run *r = analyse(lp, 1);
    interior(lp, r, 43);
    for (int j = 0; j < 3; ++j) r->it.z[j] = r->it.x[j];  // diag_x = -1
    ASSERT_EQ(aug_build_diagonal(env, lp, &r->it, &r->work), 0);
    ASSERT_EQ(aug_factor(env, lp, &r->work, 1), 0);
    ASSERT_GT(inertia(env, r)[0], 1);
    r->work.rhop = remembered;
    EXPECT_EQ(aug_correct_inertia(env, lp, &r->it, &r->work), 0);
    EXPECT_EQ(inertia(env, r), (std::array<int, 3>{1, 3, 0}));
    const double floor = remembered != 0.0 ? 0.333333 * remembered : 1e-20;
    const double steps = std::log(r->work.preg / floor) / std::log(remembered != 0.0 ? 8.0 : 100.0);
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
    EXPECT_EQ(r->work.inertiafactors, int(std::round(steps)) + 1);
    EXPECT_GT(r->work.preg, 9.0);
    EXPECT_LT(r->work.preg, remembered != 0.0 ? 8 * 9.0 : 100 * 9.0);
    EXPECT_EQ(r->work.rhop, r->work.preg);
    EXPECT_EQ(r->work.dreg, 0.0);
  }
}

TEST_F(AugKkt, DualRegularizationForDependentEqualityRows) {
  // Two equal 'E' rows of a QP: a zero pivot until the dual amount
  // (compl / npairs)^(1/4) * delta_d reaches the rows; with no pairs the
  // amount is 0 and the correction stops after 20 refactorizations.
  aug_lp p;
  p.cols = {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}};
  p.obj = {0, 0};
  p.lb = {0, 0};
  p.ub = {1e20, 1e20};
  p.rhs = {1, 1};
  p.sense = "EE";
  p.qsep = {1.0, 1.0};
  vntlp *lp = build(p);
  for (int npairs : {1, 0}) {
    run *r = analyse(lp, 1);
    interior(lp, r, 44);
    r->it.npairs = npairs;
    r->it.complsum = 16.0;
    ASSERT_EQ(aug_build_diagonal(env, lp, &r->it, &r->work), 0);
    ASSERT_EQ(aug_factor(env, lp, &r->work, 1), 0);
    ASSERT_EQ(inertia(env, r)[2], 1);
    EXPECT_EQ(aug_correct_inertia(env, lp, &r->it, &r->work), 0);
    if (npairs == 1) {
      EXPECT_EQ(inertia(env, r), (std::array<int, 3>{2, 2, 0}));
      EXPECT_EQ(r->work.inertiafactors, 1);
      EXPECT_DOUBLE_EQ(r->work.dreg, 2e-12);
      EXPECT_EQ(r->work.rhod, 1e-12);
    } else {
      EXPECT_EQ(r->work.inertiafactors, 20);
      EXPECT_EQ(r->work.dreg, 0.0);
      EXPECT_EQ(r->work.rhod, 1e10);
    }
    EXPECT_EQ(r->work.preg, 0.0);
  }
}

TEST_F(AugKkt, NewtonSolveSatisfiesTheNewtonEquations) {
  struct tc {
    int m, n;
    unsigned seed;
    int kind;
  };
  for (const tc &c : {tc{5, 9, 51, 0}, tc{10, 16, 52, 0}, tc{8, 14, 53, 1}, tc{9, 12, 54, 3}, tc{7, 12, 55, 2}}) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed);
    aug_lp p = aug_random_lp(c.m, c.n, 3, c.seed, c.kind);
    p.lb[1] = p.ub[1] = 0.5;  // a fixed column
    vntlp *lp = build(p);
    run *r = analyse(lp, 1);
    interior(lp, r, c.seed);
    ASSERT_EQ(aug_build_diagonal(env, lp, &r->it, &r->work), 0);
    ASSERT_EQ(aug_factor(env, lp, &r->work, 1), 0);
    ASSERT_EQ(aug_correct_inertia(env, lp, &r->it, &r->work), 0);
    ASSERT_EQ(aug_solve_newton(env, lp, &r->it, &r->work, 1, 0), 0);
    if (c.kind != 2) {
      EXPECT_EQ(r->work.preg, 0.0);
    } else {
      EXPECT_GT(r->work.preg, 0.0);  // this non-convex case needs the correction
    }
    EXPECT_LE(newton_violation(lp, r), 1e-9);
    EXPECT_LE(r->work.refinepasses, 20);
    // With the regularization term the primal regularization acts on the
    // change of the direction only.
    const std::vector<double> prev(r->work.dx, r->work.dx + c.n);
    ASSERT_EQ(aug_solve_newton(env, lp, &r->it, &r->work, 1, 1), 0);
    EXPECT_LE(newton_violation(lp, r, &prev), 1e-9);
  }
}

TEST_F(AugKkt, LpRegularizationTermChangesNothingAndModesWithoutBitZeroDoNothing) {
  vntlp *lp = build(aug_random_lp(6, 10, 2, 61, 0));
  run *r = analyse(lp, 1);
  interior(lp, r, 61);
  ASSERT_EQ(aug_build_diagonal(env, lp, &r->it, &r->work), 0);
  ASSERT_EQ(aug_factor(env, lp, &r->work, 1), 0);
  ASSERT_EQ(aug_correct_inertia(env, lp, &r->it, &r->work), 0);
  const int N = 16;
  const std::vector<double> before(r->work.dx, r->work.dx + N);
  EXPECT_EQ(aug_solve_newton(env, lp, &r->it, &r->work, 2, 1), 0);
  EXPECT_EQ(std::vector<double>(r->work.dx, r->work.dx + N), before);
  ASSERT_EQ(aug_solve_newton(env, lp, &r->it, &r->work, 1, 0), 0);
  const std::vector<double> plain(r->work.dx, r->work.dx + N);
  ASSERT_EQ(aug_solve_newton(env, lp, &r->it, &r->work, 1, 1), 0);
  EXPECT_EQ(std::vector<double>(r->work.dx, r->work.dx + N), plain);
}

TEST_F(AugKkt, NewtonSolvePropagatesOutOfMemory) {
  vntlp *lp = build(aug_random_lp(6, 10, 2, 62, 1));
  run *r = analyse(lp, 1);
  interior(lp, r, 62);
  ASSERT_EQ(aug_build_diagonal(env, lp, &r->it, &r->work), 0);
  ASSERT_EQ(aug_factor(env, lp, &r->work, 1), 0);
  // The right-hand side, then each vector of the refinement.
  for (int k = 1; k <= 8; ++k) {
    mem_test_fail_at(k);
    const int st = aug_solve_newton(env, lp, &r->it, &r->work, 1, 0);
    mem_test_fail_at(0);
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
  }
  EXPECT_EQ(aug_solve_newton(env, lp, &r->it, &r->work, 1, 0), 0);
}

}  // namespace
