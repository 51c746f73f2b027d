// The built-in supernodal LDL' of K: solutions and inertia on LPs, convex
// and non-convex QPs, delays, zero pivots, the pivot rule for columns, the
// 2x2 pivots of a root, and the block-size limit.
#include "aug/aug_refine.h"

#include "aug_testutil.h"

namespace {

class AugLdl : public AugEnv {
 protected:
  // The built-in factorization (hidden 3033 = 0) unless a test asks for
  // the indefinite solver.
  run *analyse(vntlp *lp, int withq, int print = 0, int *status = nullptr, int useindef = 0) {
    run *r = AugEnv::analyse(lp, withq, print, status);
    r->work.useindef = useindef;
    return r;
  }
  // A barrier-like diagonal: columns -U[lo, hi], inequality rows U[lo, hi],
  // equality rows 0.
  static void set_diag(const vntlp *lp, augwork &w, unsigned seed, double lo = 0.1, double hi = 10.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> U(lo, hi);
    const lpdata *d = lp->lpdata;
    const int n = d->ncolsext;
    for (int j = 0; j < n; ++j) w.diag[j] = -U(rng);
    for (int i = 0; i < d->nrows; ++i) w.diag[n + i] = d->sense[i] == 'E' ? 0.0 : U(rng);
  }
  // Factors, solves K x = K xt for a random xt and returns the relative
  // residual |Kx - b| / (|K| |x| + |b|) (infinity norms) with x in *xout.
  double solve_check(const vntlp *lp, run *r, int withq, unsigned seed, std::vector<double> *xout = nullptr) {
    const int N = r->work.symb.ntotal;
    EXPECT_EQ(aug_factor(env, lp, &r->work, withq), 0);
    const std::vector<double> K = aug_dense_k(lp, r->work, withq);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    std::vector<double> xt(static_cast<size_t>(N)), b(static_cast<size_t>(N), 0.0);
    for (double &v : xt) v = U(rng);
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) b[size_t(i)] += K[size_t(i) * N + j] * xt[size_t(j)];
    std::vector<double> x = b;
    EXPECT_EQ(aug_solve_factor(env, &r->work, x.data()), 0);
    double rn = 0, kn = 0, xn = 0, bn = 0;
    for (int i = 0; i < N; ++i) {
      double s = -b[size_t(i)], row = 0;
      for (int j = 0; j < N; ++j) {
        s += K[size_t(i) * N + j] * x[size_t(j)];
        row += std::fabs(K[size_t(i) * N + j]);
      }
      rn = std::max(rn, std::fabs(s));
      kn = std::max(kn, row);
      xn = std::max(xn, std::fabs(x[size_t(i)]));
      bn = std::max(bn, std::fabs(b[size_t(i)]));
    }
    // The product aug_mult_kkt is the same K.
    std::vector<double> kx(static_cast<size_t>(N));
    aug_mult_kkt(lp, &r->work, x.data(), kx.data());
    for (int i = 0; i < N; ++i) {
      double s = 0;
      for (int j = 0; j < N; ++j) s += K[size_t(i) * N + j] * x[size_t(j)];
      if (withq || !lp->qp) {
        EXPECT_NEAR(kx[size_t(i)], s, 1e-9 * (kn * xn + 1));
      }
    }
    if (xout) *xout = x;
    return rn / (kn * xn + bn);
  }
  static std::array<int, 3> inertia(vntenv *env, const run *r) {
    std::array<int, 3> c{};
    aug_inertia(env, &r->work, &c[0], &c[1], &c[2]);
    return c;
  }
};

TEST_F(AugLdl, SolvesAndCountsInertiaOnLpsAndQps) {
  struct tc {
    int m, n, per;
    unsigned seed;
    int kind;  // 0 LP, 1 convex QP, 2 non-convex QP, 3 diagonal QP
  };
  for (const tc &c : {tc{5, 9, 2, 1, 0}, tc{12, 20, 3, 2, 0}, tc{20, 30, 4, 3, 0}, tc{9, 14, 3, 4, 1},
                      tc{15, 25, 2, 5, 1}, tc{8, 12, 3, 6, 2}, tc{10, 16, 2, 7, 2}, tc{10, 16, 3, 8, 3}}) {
    SCOPED_TRACE(testing::Message() << "case m=" << c.m << " n=" << c.n << " kind=" << c.kind << " seed=" << c.seed);
    vntlp *lp = build(aug_random_lp(c.m, c.n, c.per, c.seed, c.kind));
    run *r = analyse(lp, 1);
    set_diag(lp, r->work, c.seed);
    const int N = c.m + c.n;
    const auto want = aug_dense_inertia(aug_dense_k(lp, r->work, true), N);
    if (c.kind != 2) {
      EXPECT_EQ(want, (std::array<int, 3>{c.m, c.n, 0}));  // convex: (m+, n-)
    }
    ASSERT_EQ(want[2], 0);
    const augsymb &s = r->work.symb;
    std::vector<int> rootwidth;
    for (int u = 0; u < s.nsuper; ++u) rootwidth.push_back(s.sparent[u] == s.nsuper ? s.snodewidth[u] : -1);
    EXPECT_LE(solve_check(lp, r, 1, c.seed), 1e-10);
    EXPECT_EQ(inertia(env, r), want);
    // Roots never delay (they may gain delayed rows), and every pivot
    // column has a kind.
    for (int u = 0; u < s.nsuper; ++u) {
      if (rootwidth[size_t(u)] >= 0) {
        EXPECT_GE(s.snodewidth[u], rootwidth[size_t(u)]);
      }
      for (int k = 0; k < s.snodewidth[u]; ++k) {
        EXPECT_NE(s.snodekinds[u][k], augpivot::unset);
      }
    }
    // A second factorization on the structure the first one left (delays
    // are permanent) gives the same answers.
    EXPECT_LE(solve_check(lp, r, 1, c.seed + 100), 1e-10);
    EXPECT_EQ(inertia(env, r), want);
    // Without Q: always (m+, n-).
    EXPECT_LE(solve_check(lp, r, 0, c.seed), 1e-10);
    EXPECT_EQ(inertia(env, r), (std::array<int, 3>{c.m, c.n, 0}));
  }
}

TEST_F(AugLdl, FailingColumnsEmptyTheirSupernodeIntoTheParent) {
  // x0 in rows 0, 1; x1 in rows 1, 2; x2 in rows 0, 2: each column a leaf
  // supernode with rows below. x0 gets a diagonal far below tau^2 of its
  // column and is delayed into its parent.
  aug_lp p;
  p.cols = {{{0, 1.0}, {1, 2.0}}, {{1, 1.0}, {2, -1.0}}, {{0, 1.0}, {2, 3.0}}};
  p.obj = {0, 0, 0};
  p.lb = {0, 0, 0};
  p.ub = {1e20, 1e20, 1e20};
  p.rhs = {1, 1, 1};
  p.sense = "LEG";
  vntlp *lp = build(p);
  run *r = analyse(lp, 0);
  augsymb &s = r->work.symb;
  const int u = s.snodeof[0];
  ASSERT_EQ(s.snodewidth[u], 1);
  ASSERT_LT(s.snodewidth[u], s.snodesize[u]);
  const int parent = s.sparent[u];
  const int pw = s.snodewidth[parent], psz = s.snodesize[parent];
  set_diag(lp, r->work, 3);
  r->work.diag[0] = -1e-9;
  EXPECT_LE(solve_check(lp, r, 0, 5), 1e-10);
  EXPECT_EQ(s.snodewidth[u], 0);
  EXPECT_EQ(s.snodeof[0], parent);
  EXPECT_EQ(s.snodewidth[parent], pw + 1);
  EXPECT_EQ(s.snodesize[parent], psz + 1);
  EXPECT_EQ(s.snoderows[parent][pw], 0);
  EXPECT_EQ(inertia(env, r), (std::array<int, 3>{3, 3, 0}));
  // The next factorization starts from the moved structure.
  EXPECT_LE(solve_check(lp, r, 0, 6), 1e-10);
  EXPECT_EQ(inertia(env, r), (std::array<int, 3>{3, 3, 0}));
}

TEST_F(AugLdl, ProblemColumnsTakeA1x1PivotAtTauSquared) {
  // Same shape; x0's diagonal is 1e-4 of its column (between tau^2 and tau)
  // and stays, x1's is 1e-7 (below tau^2) and moves.
  aug_lp p;
  p.cols = {{{0, 1.0}, {1, 1.0}}, {{1, 1.0}, {2, 1.0}}, {{0, 1.0}, {2, 1.0}}};
  p.obj = {0, 0, 0};
  p.lb = {0, 0, 0};
  p.ub = {1e20, 1e20, 1e20};
  p.rhs = {1, 1, 1};
  p.sense = "LLL";
  vntlp *lp = build(p);
  run *r = analyse(lp, 0);
  augsymb &s = r->work.symb;
  const int u0 = s.snodeof[0], u1 = s.snodeof[1];
  ASSERT_NE(u0, u1);
  ASSERT_LT(s.snodewidth[u0], s.snodesize[u0]);
  ASSERT_LT(s.snodewidth[u1], s.snodesize[u1]);
  set_diag(lp, r->work, 4);
  r->work.diag[0] = -1e-4;
  r->work.diag[1] = -1e-7;
  EXPECT_LE(solve_check(lp, r, 0, 8), 1e-10);
  EXPECT_EQ(s.snodeof[0], u0);
  EXPECT_EQ(s.snodekinds[u0][0], augpivot::one);
  EXPECT_NE(s.snodeof[1], u1);
}

TEST_F(AugLdl, RootTakesA2x2PivotAndNeverDelays) {
  // One column and one equality row: a single root supernode {x, r} with a
  // tiny diagonal and a zero one, which only a 2x2 pivot handles.
  aug_lp p;
  p.cols = {{{0, 1.0}}};
  p.obj = {1};
  p.lb = {-1e20};
  p.ub = {1e20};
  p.rhs = {2};
  p.sense = "E";
  vntlp *lp = build(p);
  run *r = analyse(lp, 0);
  augsymb &s = r->work.symb;
  ASSERT_EQ(s.nsuper, 1);
  ASSERT_EQ(s.snodewidth[0], 2);
  r->work.diag[0] = -1e-12;
  r->work.diag[1] = 0.0;
  std::vector<double> x;
  EXPECT_LE(solve_check(lp, r, 0, 9, &x), 1e-12);
  EXPECT_EQ(s.snodewidth[0], 2);
  EXPECT_EQ(s.snodekinds[0][0], augpivot::two);
  EXPECT_EQ(s.snodekinds[0][1], augpivot::second);
  EXPECT_EQ(inertia(env, r), (std::array<int, 3>{1, 1, 0}));
}

TEST_F(AugLdl, DependentRowGivesAZeroPivotWithSolutionComponentZero) {
  // Two equal equality rows over two columns: the second row cancels to 0
  // against its row's scale.
  aug_lp p;
  p.cols = {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}};
  p.obj = {0, 0};
  p.lb = {0, 0};
  p.ub = {1e20, 1e20};
  p.rhs = {1, 1};
  p.sense = "EE";
  vntlp *lp = build(p);
  run *r = analyse(lp, 0);
  r->work.diag[0] = r->work.diag[1] = -1.0;
  r->work.diag[2] = r->work.diag[3] = 0.0;
  std::vector<double> x;
  EXPECT_LE(solve_check(lp, r, 0, 10, &x), 1e-12);  // the right-hand side is consistent
  EXPECT_EQ(inertia(env, r), (std::array<int, 3>{1, 2, 1}));
  const augsymb &s = r->work.symb;
  int zeros = 0;
  for (int u = 0; u < s.nsuper; ++u)
    for (int c = 0; c < s.snodewidth[u]; ++c)
      if (s.snodekinds[u][c] == augpivot::zero) {
        ++zeros;
        EXPECT_GE(s.snoderows[u][c], 2);  // a row
        EXPECT_EQ(x[size_t(s.snoderows[u][c])], 0.0);
      }
  EXPECT_EQ(zeros, 1);
}

TEST_F(AugLdl, DenseBlockBeyond32BitsIsOutOfMemory) {
  vntlp *lp = build(aug_random_lp(4, 6, 2, 12, 0));
  run *r = analyse(lp, 0);
  set_diag(lp, r->work, 12);
  augsymb &s = r->work.symb;
  const int last = s.nsuper - 1;
  const int32_t sz = s.snodesize[last], wd = s.snodewidth[last];
  s.snodesize[last] = s.snodewidth[last] = 50000;  // 2.5e9 entries
  EXPECT_EQ(aug_factor(env, lp, &r->work, 0), VNTERR_NO_MEMORY);
  s.snodesize[last] = sz;
  s.snodewidth[last] = wd;
  EXPECT_LE(solve_check(lp, r, 0, 12), 1e-10);
}

class AugLdlNetlib : public AugLdl {};

TEST_F(AugLdlNetlib, SolvesKOfNetlibModels) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "netlib data not found";
  for (const char *name : {"afiro", "sc50a", "adlittle", "blend", "share2b", "kb2"}) {
    SCOPED_TRACE(name);
    vntlp *lp = netlib(name);
    if (!lp) {
      std::printf("skipped %s: not in the data folder\n", name);
      continue;
    }
    run *r = analyse(lp, 0);
    set_diag(lp, r->work, 31, 1e-2, 1e2);
    const int n = lp->lpdata->ncolsext, m = lp->lpdata->nrows;
    EXPECT_LE(solve_check(lp, r, 0, 32), 1e-12);
    const auto c = inertia(env, r);
    EXPECT_EQ(c[1], n);
    EXPECT_EQ(c[0] + c[2], m);
  }
}

TEST_F(AugLdlNetlib, LargerModelsWithAWideDiagonal) {
  // Diagonal entries spread over 1e-6 .. 1e2 (pivots of every kind, delays);
  // residuals through the sparse product.
  if (vanto_data_dir().empty()) GTEST_SKIP() << "netlib data not found";
  for (const char *name : {"25fv47", "degen3", "pilot", "80bau3b"}) {
    SCOPED_TRACE(name);
    vntlp *lp = netlib(name);
    if (!lp) {
      std::printf("skipped %s: not in the data folder\n", name);
      continue;
    }
    run *r = analyse(lp, 0);
    const lpdata *d = lp->lpdata;
    const int n = d->ncolsext, m = d->nrows, N = n + m;
    std::mt19937 rng(35);
    std::uniform_real_distribution<double> E(-6.0, 2.0), S(-1.0, 1.0);
    for (int j = 0; j < n; ++j) r->work.diag[j] = -std::pow(10.0, E(rng));
    for (int i = 0; i < m; ++i) r->work.diag[n + i] = d->sense[i] == 'E' ? 0.0 : std::pow(10.0, E(rng));
    ASSERT_EQ(aug_factor(env, lp, &r->work, 0), 0);
    // |K| by rows, b = K xt.
    std::vector<double> rowsum(static_cast<size_t>(N), 0.0), xt(static_cast<size_t>(N)), b(static_cast<size_t>(N));
    for (int k = 0; k < N; ++k) rowsum[size_t(k)] = std::fabs(r->work.diag[k]);
    for (int j = 0; j < n; ++j)
      for (int64_t p = d->matbeg[j]; p < d->matend[j]; ++p) {
        rowsum[size_t(j)] += std::fabs(d->matval[p]);
        rowsum[size_t(n + d->matind[p])] += std::fabs(d->matval[p]);
      }
    for (double &v : xt) v = S(rng);
    aug_mult_kkt(lp, &r->work, xt.data(), b.data());
    std::vector<double> x = b, kx(static_cast<size_t>(N));
    ASSERT_EQ(aug_solve_factor(env, &r->work, x.data()), 0);
    ASSERT_EQ(aug_refine(env, lp, &r->work, x.data(), b.data()), 0);
    aug_mult_kkt(lp, &r->work, x.data(), kx.data());
    double rn = 0, kn = 0, xn = 0, bn = 0;
    for (int k = 0; k < N; ++k) {
      rn = std::max(rn, std::fabs(kx[size_t(k)] - b[size_t(k)]));
      kn = std::max(kn, rowsum[size_t(k)]);
      xn = std::max(xn, std::fabs(x[size_t(k)]));
      bn = std::max(bn, std::fabs(b[size_t(k)]));
    }
    EXPECT_LE(rn / (kn * xn + bn), 1e-12);
    const auto c = inertia(env, r);
    EXPECT_EQ(c[1], n);
    EXPECT_EQ(c[0] + c[2], m);
  }
}

TEST_F(AugLdlNetlib, SolvesKOfConvexQpFiles) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "QP data not found";
  for (const char *name : {"hs21", "hs35", "hs118", "qafiro", "qadlittl", "cvxqp1_s", "qshare2b", "dualc2"}) {
    SCOPED_TRACE(name);
    vntlp *lp = qpfile(name);
    if (!lp) {
      std::printf("skipped %s: not in the data folder\n", name);
      continue;
    }
    ASSERT_NE(lp->qp, nullptr);
    run *r = analyse(lp, 1);
    set_diag(lp, r->work, 33, 1e-2, 1e2);
    const int n = lp->lpdata->ncolsext, m = lp->lpdata->nrows;
    EXPECT_LE(solve_check(lp, r, 1, 34), 1e-12);
    // Q is positive semi-definite and the barrier block negative definite:
    // n negative pivots, the rest positive or zero (dependent rows).
    const auto c = inertia(env, r);
    EXPECT_EQ(c[1], n);
    EXPECT_EQ(c[0] + c[2], m);
  }
}

}  // namespace
