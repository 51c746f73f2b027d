// Products with [A S] against a dense reference on netlib models, serial
// and on teams of 2 and 4 threads (each repeating bitwise), the choice of
// layout and of the parallel form, and the slack part of 'E' and 'R' rows.
#include <gtest/gtest.h>

#include "bar_testutil.h"
#include "barrier/bar_matvec.h"

namespace {

using BarMatvec = BarEnv;

struct products {
  std::vector<double> ax, axs, aty, by, bz;
};

products run_products(vntenv *env, barwork *w, const std::vector<double> &x, const std::vector<double> &y,
                      const std::vector<int32_t> &flags) {
  const barview *v = w->view;
  const size_t m = size_t(v->nrows), N = size_t(v->ncolsall) + m;
  products r{std::vector<double>(m), std::vector<double>(m), std::vector<double>(N), std::vector<double>(m),
             std::vector<double>(N)};
  EXPECT_EQ(bar_matvec_ax(env, w, r.ax.data(), x.data()), 0);
  EXPECT_EQ(bar_matvec_ax_sparse(env, w, r.axs.data(), x.data(), flags.data()), 0);
  EXPECT_EQ(bar_matvec_aty(env, w, r.aty.data(), y.data()), 0);
  EXPECT_EQ(bar_matvec_both(env, w, r.by.data(), r.bz.data(), x.data(), y.data()), 0);
  return r;
}

void expect_products(const barview *v, const products &r, const std::vector<double> &x, const std::vector<double> &y,
                     const std::vector<int32_t> &flags) {
  const int n = v->ncolsall, m = v->nrows, N = n + m;
  const std::vector<double> a = bar_dense_matrix(v);
  std::vector<double> ax(m, 0.0), axs(m, 0.0), aty(N, 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < N; ++j) {
      const double e = a[size_t(i) * N + j];
      ax[i] += e * x[j];
      if (j >= n || !flags[j]) axs[i] += e * x[j];
      aty[j] += e * y[i];
    }
  EXPECT_LT(bar_reldiff(r.ax, ax), 1e-12);
  EXPECT_LT(bar_reldiff(r.axs, axs), 1e-12);
  EXPECT_LT(bar_reldiff(r.aty, aty), 1e-12);
  EXPECT_LT(bar_reldiff(r.by, ax), 1e-12);
  EXPECT_LT(bar_reldiff(r.bz, aty), 1e-12);
  for (int i = 0; i < m; ++i)
    if (v->sense[i] == 'E' || v->sense[i] == 'R') {
      EXPECT_EQ(r.aty[n + i], 0.0);
      EXPECT_EQ(r.bz[n + i], 0.0);
    }
}

TEST_F(BarMatvec, NetlibProductsAgainstDenseReference) {
  int seen = 0;
  for (const char *name : {"afiro", "sc50a", "adlittle", "boeing1", "bandm", "scagr25"}) {
    vntlp *lp = netlib(name);
    if (!lp) continue;
    ++seen;
    barwork *w = work_of(lp);
    ASSERT_NE(w, nullptr);
    const barview *v = w->view;
    const size_t m = size_t(v->nrows), N = size_t(v->ncolsall) + m;
    const std::vector<double> x = bar_values(N, -1.0, 1.0, 11), y = bar_values(m, -2.0, 2.0, 12);
    std::vector<int32_t> flags(size_t(v->ncolsall));
    for (size_t j = 0; j < flags.size(); ++j) flags[j] = (j % 7) == 3;
    // Without a row-wise copy everything goes by columns; with it, by rows
    // where the matrix is not much wider than tall.
    for (bool rowcopy : {false, true}) {
      if (rowcopy) {
        ASSERT_EQ(bar_rowcopy_create(w), 0);
        bar_rowcopy_fill(w->view, env_clock(env));
      }
      products first;
      for (int T : {1, 2, 4}) {
        SCOPED_TRACE(::testing::Message() << name << (rowcopy ? " row copy" : " columns") << " threads " << T);
        ASSERT_EQ(bar_team_create(w, T), 0);
        products a, b;
        ASSERT_EQ(on_team(T, [&](vntenv *e) {
                    a = run_products(e, w, x, y, flags);
                    b = run_products(e, w, x, y, flags);
                  }),
                  0);
        EXPECT_EQ(bar_matvec_parallel(w), T > 1 && v->nnz >= 100 * T ? 1 : 0);
        expect_products(v, a, x, y, flags);
        EXPECT_EQ(a.ax, b.ax);
        EXPECT_EQ(a.axs, b.axs);
        EXPECT_EQ(a.aty, b.aty);
        EXPECT_EQ(a.by, b.by);
        EXPECT_EQ(a.bz, b.bz);
        if (T == 1) first = a;
        EXPECT_LT(bar_reldiff(a.ax, first.ax), 1e-12);
        EXPECT_LT(bar_reldiff(a.bz, first.bz), 1e-12);
      }
    }
    bar_work_free(&w, env_clock(env));
  }
  if (!seen) GTEST_SKIP() << "netlib models not found (VANTO_DATA_DIR)";
}

// m rows and n columns: column j has entries in rows j % m and (j + 1) % m
// (values 1 and j % 3 + 1, so some columns are all ones); rows alternate
// 'L', 'G', 'E', 'R' (or 'L', 'G', 'E' without ranges).
bar_lp grid(int m, int n, bool ranges = true) {
  bar_lp p;
  for (int j = 0; j < n; ++j) p.cols.push_back({{j % m, 1.0}, {(j + 1) % m, double(j % 3 + 1)}});
  p.obj.assign(n, 0.0);
  p.lb.assign(n, 0.0);
  p.ub.assign(n, 1e20);
  p.rhs.assign(m, 1.0);
  p.rng.assign(m, 2.0);
  for (int i = 0; i < m; ++i) p.sense += ranges ? "LGER"[i % 4] : "LGE"[i % 3];
  return p;
}

TEST_F(BarMatvec, LayoutAndParallelChoices) {
  // 10 x 101 goes by columns even with a row-wise copy; 10 x 100 by rows.
  // Small integers make both layouts exact, so they give the same y.
  std::vector<double> y101, y100;
  std::vector<double> x101;
  for (int n : {101, 100}) {
    barwork *w = work_of(build(grid(10, n, false)));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(bar_rowcopy_create(w), 0);
    bar_rowcopy_fill(w->view, env_clock(env));
    EXPECT_EQ(bar_matvec_ax_rowwise(w), n == 100 ? 1 : 0);
    const barview *v = w->view;
    std::vector<double> x;
    if (n == 101) {
      for (int k = 0; k < v->ncolsall + 10; ++k) x.push_back(double(k % 5) - 2.0);
      x[100] = 0.0;  // the extra column adds nothing
      x101 = x;
    } else {
      x = x101;
      x.erase(x.begin() + 100);
    }
    std::vector<double> y(10);
    ASSERT_EQ(bar_matvec_ax(env, w, y.data(), x.data()), 0);
    (n == 101 ? y101 : y100) = y;
    // Every flag set leaves the slack part only.
    std::vector<int32_t> all(size_t(v->ncolsall), 1);
    std::vector<double> ys(10);
    ASSERT_EQ(bar_matvec_ax_sparse(env, w, ys.data(), x.data(), all.data()), 0);
    for (int i = 0; i < 10; ++i) {
      const double slack = v->sense[i] == 'L' ? x[v->ncolsall + i] : (v->sense[i] == 'G' ? -x[v->ncolsall + i] : 0.0);
      EXPECT_EQ(ys[i], slack) << i;
    }
  }
  EXPECT_EQ(y101, y100);
  // 4 threads: 399 nonzeros stay serial, 400 go to the team.
  for (int nnz : {399, 400}) {
    bar_lp p;
    const int m = 50;
    for (int j = 0; j < nnz; ++j) p.cols.push_back({{j % m, 1.0 + j % 2}});
    p.obj.assign(nnz, 0.0);
    p.lb.assign(nnz, 0.0);
    p.ub.assign(nnz, 1e20);
    p.rhs.assign(m, 1.0);
    p.sense.assign(m, 'L');
    barwork *w = work_of(build(p));
    ASSERT_EQ(bar_team_create(w, 4), 0);
    EXPECT_EQ(bar_matvec_parallel(w), nnz == 400 ? 1 : 0);
    const size_t N = size_t(nnz + m);
    const std::vector<double> x = bar_values(N, -1, 1, 3), y = bar_values(m, -1, 1, 4);
    std::vector<int32_t> flags(size_t(nnz), 0);
    products r;
    ASSERT_EQ(on_team(4, [&](vntenv *e) { r = run_products(e, w, x, y, flags); }), 0);
    expect_products(w->view, r, x, y, flags);
  }
}

TEST_F(BarMatvec, EqualityAndRangeRowsHaveNoSlack) {
  barwork *w = work_of(build(grid(8, 12)));
  ASSERT_NE(w, nullptr);
  const barview *v = w->view;
  ASSERT_EQ(v->ncolsall, 12 + 2);  // the two 'R' rows have range columns
  ASSERT_EQ(bar_rowcopy_create(w), 0);
  bar_rowcopy_fill(w->view, env_clock(env));
  const size_t N = size_t(v->ncolsall + 8);
  std::vector<double> x(N, 0.0), y(8, 1.0), ax(8), z(N), bz(N), by(8);
  for (int i = 0; i < 8; ++i) x[size_t(v->ncolsall + i)] = 1.0;  // slack entries only
  ASSERT_EQ(bar_matvec_ax(env, w, ax.data(), x.data()), 0);
  ASSERT_EQ(bar_matvec_aty(env, w, z.data(), y.data()), 0);
  ASSERT_EQ(bar_matvec_both(env, w, by.data(), bz.data(), x.data(), y.data()), 0);
  for (int i = 0; i < 8; ++i) {
    const double c = "LGER"[i % 4] == 'L' ? 1.0 : ("LGER"[i % 4] == 'G' ? -1.0 : 0.0);
    EXPECT_EQ(ax[i], c) << i;
    EXPECT_EQ(by[i], c) << i;
    EXPECT_EQ(z[size_t(v->ncolsall + i)], c) << i;
    EXPECT_EQ(bz[size_t(v->ncolsall + i)], c) << i;
  }
  // A column of ones gathers the plain sum of y at its rows (column 0:
  // rows 0 and 1, both 1.0).
  EXPECT_EQ(v->colallones[0], 1);
  EXPECT_EQ(z[0], 2.0);
}

}  // namespace
