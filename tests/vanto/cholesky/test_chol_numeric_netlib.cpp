// The normal equations A·Θ·A' of every netlib model with seeded random
// positive Θ: ordered, analysed, factored and solved, with the bordered
// dense-column block where the model has one; the residual is measured
// against the products with A.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "bar_testutil.h"
#include "barrier/bar_dense.h"
#include "chol_normal_testutil.h"
#include "chol_testutil.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"

namespace {

// The factor is a member rather than a local of the test, so a failed ASSERT, which returns from
// the test body at once, still gets it freed in TearDown.
class CholNumericNetlib : public BarEnv {
 protected:
  void TearDown() override {
    bar_free_factor(&f, nullptr);
    BarEnv::TearDown();
  }
  cholfactor *f = nullptr;
};

// Normwise relative residual of (A_s·Θ·A_s' + Θ_rows) x = b in the original
// row order; the columns left out are the product-form ones (kind 2).
double normal_residual(const barview *v, const cholview &cv, const std::vector<double> &th,
                       const std::vector<double> &x, const std::vector<double> &b) {
  const int m = v->nrows, n = v->ncolsall;
  // y gathers the matrix times x without ever forming the matrix. bound gathers, per row, an upper
  // bound on the sum of absolute matrix entries, so its maximum bounds the infinity norm.
  std::vector<double> y(size_t(m), 0.0), bound(size_t(m), 0.0);
  for (int r = 0; r < m; ++r) {
    y[size_t(r)] = th[size_t(n + r)] * x[size_t(r)];
    bound[size_t(r)] = th[size_t(n + r)];
  }
  for (int c = 0; c < n; ++c) {
    // Bordered columns (kind 1) stay in: eliminating their block with a zero right-hand side puts
    // their Θ-weighted terms back into the equations for x.
    if (cv.densekind == 2 && cv.densemark && cv.densemark[c]) continue;
    // One column's share is Θ_c·a·(a'x). With a = (1, 3), Θ_c = 2 and x = (1, 1), s is 4 and the
    // two rows gain 8 and 24.
    double s = 0, sa = 0;
    for (int64_t p = v->matbeg[c]; p < v->matend[c]; ++p) {
      s += v->matval[p] * x[size_t(v->matind[p])];
      sa += std::fabs(v->matval[p]);
    }
    for (int64_t p = v->matbeg[c]; p < v->matend[c]; ++p) {
      y[size_t(v->matind[p])] += th[size_t(c)] * s * v->matval[p];
      bound[size_t(v->matind[p])] += th[size_t(c)] * sa * std::fabs(v->matval[p]);
    }
  }
  double r = 0, xn = 0, bn = 0, mn = 0;
  for (int i = 0; i < m; ++i) {
    r = std::max(r, std::fabs(y[size_t(i)] - b[size_t(i)]));
    xn = std::max(xn, std::fabs(x[size_t(i)]));
    bn = std::max(bn, std::fabs(b[size_t(i)]));
    mn = std::max(mn, bound[size_t(i)]);
  }
  // Dividing by the sizes of matrix, solution and right-hand side makes one tolerance fit models
  // of very different scale. A nonzero b keeps the divisor positive.
  return r / (mn * xn + bn);
}

TEST_F(CholNumericNetlib, NormalEquationsFactorAndSolve) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !std::filesystem::exists(std::filesystem::path(dir) / "netlib"))
    GTEST_SKIP() << "netlib data not found (set VANTO_DATA_DIR)";
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(dir) / "netlib"))
    if (e.path().extension() == ".mps") names.push_back(e.path().stem().string());
  // Directory iteration has no specified order; sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  int checked = 0, bordered = 0;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    vntlp *lp = netlib(name);
    ASSERT_NE(lp, nullptr);
    barwork *w = work_of(lp);
    ASSERT_EQ(bar_rowcopy_create(w), 0);
    bar_rowcopy_fill(w->view, env_clock(env));
    ASSERT_EQ(bar_dense_find(env, w), 0);
    cholview cv;
    bar_chol_view(w, &cv);
    const barview *v = w->view;
    const int m = cv.nrows;
    // Only bordered columns enlarge the factor; product-form ones add no rows to it.
    const int k = cv.densekind == 1 ? cv.densecount : 0;
    const int N = m + k;
    if (name == "fit1p" || name == "fit2p") {
      EXPECT_EQ(cv.densekind, 1);
      EXPECT_GT(k, 0);
    }
    bordered += k > 0;
    bar_free_factor(&f, nullptr);
    ASSERT_EQ(bar_create_factor(env, &f, m, N, cv.densekind == 2 ? cv.densecount : 0, 1), 0);
    ASSERT_EQ(chol_choose_ordering(env, &cv, f), 0);
    ASSERT_EQ(chol_symbolic(env, f, m, N, CHOL_KIND_NORMAL, 0, &cv), 0);
    // Every matrix row must be placed before position m, which leaves the last k positions to the
    // border.
    for (int i = 0; i < m; ++i) ASSERT_LT(f->iperm[i], m);
    const auto th = bar_values(size_t(v->ncolsall + m), 0.1, 10.0, 12345);
    auto thr = th;
    // Small row terms keep the diagonal positive but let A·Θ·A' dominate. The residual below must
    // use thr as well, since that is what gets factored.
    for (int i = 0; i < m; ++i) thr[size_t(v->ncolsall + i)] = 1e-4 * th[size_t(v->ncolsall + i)];
    // The request points into nc, so nc has to outlive the factorization.
    normal_copy nc(v, cv, f, thr);
    cholrequest req{f, chol_adat_column, &nc.src, 0, k > 0 ? m : N};
    ASSERT_EQ(bar_factor_numeric(&req, nullptr), 0);
    EXPECT_EQ(f->nzeropiv, 0);

    // Right-hand sides in factor order, the block part zero.
    const auto b0 = bar_values(size_t(m), -1.0, 1.0, 777);
    std::vector<double> x(size_t(N), 0.0), x2(size_t(N), 0.0);
    for (int i = 0; i < m; ++i) {
      x[size_t(f->iperm[i])] = b0[size_t(i)];
      // A second side different from the first would expose vectors mixed up in the paired solves.
      x2[size_t(f->iperm[i])] = -2.0 * b0[size_t(i)];
    }
    auto y = x, y2 = x2;
    ASSERT_EQ(chol_forward_solve2(f, y.data(), y2.data(), nullptr), 0);
    ASSERT_EQ(chol_forward_solve(f, x.data(), nullptr), 0);
    for (int j = 0; j < N; ++j) {
      const double d = f->diag[j] != 0.0 ? 1.0 / f->diag[j] : 0.0;
      x[size_t(j)] *= d;
      y[size_t(j)] *= d;
      y2[size_t(j)] *= d;
    }
    ASSERT_EQ(chol_backward_solve(f, x.data(), nullptr), 0);
    ASSERT_EQ(chol_backward_solve2(f, y.data(), y2.data(), nullptr), 0);
    // Exact equality is intended: solving one vector alone or beside another must give identical
    // bits.
    EXPECT_EQ(x, y);
    std::vector<double> xo(static_cast<size_t>(m)), x2o(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
      // Border entries, at positions m and above, are dropped here.
      xo[size_t(i)] = x[size_t(f->iperm[i])];
      x2o[size_t(i)] = y2[size_t(f->iperm[i])];
    }
    EXPECT_LE(normal_residual(v, cv, thr, xo, b0), 1e-10);
    auto b2 = b0;
    // Scaling by -2 is exact in floating point, so b2 matches the side solved above.
    for (double &t : b2) t *= -2.0;
    EXPECT_LE(normal_residual(v, cv, thr, x2o, b2), 1e-10);
    ++checked;
    bar_free_factor(&f, nullptr);
    bar_work_free(&w, nullptr);
    for (VNTLPptr &p : problems)
      if (p) VNTfreeprob(env, &p);
  }
  // Without this, a directory holding no models would pass.
  EXPECT_GT(checked, 0);
  EXPECT_GE(bordered, 2);
}

}  // namespace
