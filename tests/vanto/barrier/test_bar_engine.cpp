// The normal-equations engine against a dense reference: bordered dense
// columns and product-form updates, empty update slots, the empty factor,
// the zero-pivot rule with the consistency flag, the pair solve and the
// factor summary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bar_normal_testutil.h"
#include "bar_testutil.h"
#include "cholesky/chol_numeric.h"

namespace {

class BarEngine : public BarEnv {
 protected:
  void TearDown() override {
    bar_work_free(&w, nullptr);
    BarEnv::TearDown();
  }

  // Work record on p with the listed columns dense (kind 1 or 2), its
  // factor ordered and analysed, and Θ set.
  void setup(const bar_lp &p, int kind, const std::vector<int> &dense, const std::vector<double> &theta,
             int print = 0, int extra_slots = 0) {
    w = work_of(build(p));
    ASSERT_NE(w, nullptr);
    bar_test_engine(env, w, kind, dense, print, extra_slots);
    if (HasFatalFailure()) return;
    std::copy(theta.begin(), theta.end(), w->iterate->theta);
  }

  // M = Σ Θ_j a_j a_j' + Θ of the slacks, dense, row-major.
  static std::vector<double> dense_normal(const bar_lp &p, const std::vector<double> &theta) {
    const int m = int(p.rhs.size()), n = int(p.cols.size());
    std::vector<double> M(size_t(m * m), 0.0);
    for (int j = 0; j < n; ++j)
      for (auto [r, a] : p.cols[size_t(j)])
        for (auto [s, b] : p.cols[size_t(j)]) M[size_t(r * m + s)] += theta[size_t(j)] * a * b;
    for (int i = 0; i < m; ++i)
      if (p.sense[size_t(i)] != 'E') M[size_t(i * m + i)] += theta[size_t(n + i)];
    return M;
  }

  static std::vector<double> gauss(std::vector<double> M, std::vector<double> b) {
    const int n = int(b.size());
    for (int c = 0; c < n; ++c) {
      int piv = c;
      for (int r = c + 1; r < n; ++r)
        if (std::fabs(M[size_t(r * n + c)]) > std::fabs(M[size_t(piv * n + c)])) piv = r;
      for (int k = 0; k < n; ++k) std::swap(M[size_t(c * n + k)], M[size_t(piv * n + k)]);
      std::swap(b[size_t(c)], b[size_t(piv)]);
      for (int r = c + 1; r < n; ++r) {
        const double f = M[size_t(r * n + c)] / M[size_t(c * n + c)];
        for (int k = c; k < n; ++k) M[size_t(r * n + k)] -= f * M[size_t(c * n + k)];
        b[size_t(r)] -= f * b[size_t(c)];
      }
    }
    std::vector<double> x(size_t(n), 0.0);
    for (int r = n - 1; r >= 0; --r) {
      double s = b[size_t(r)];
      for (int k = r + 1; k < n; ++k) s -= M[size_t(r * n + k)] * x[size_t(k)];
      x[size_t(r)] = s / M[size_t(r * n + r)];
    }
    return x;
  }

  barwork *w = nullptr;
};

// Random sparse rows of every sense, three columns with an entry in nearly
// every row and one empty column.
bar_lp random_lp(int m, int n, uint64_t seed) {
  bar_lp p;
  const auto u = bar_values(size_t(m * n) * 2, 0.0, 1.0, seed);
  for (int j = 0; j < n; ++j) {
    std::vector<std::pair<int, double>> c;
    const double dens = j < 3 ? 0.9 : 0.2;
    for (int i = 0; i < m; ++i)
      if (u[size_t(j * m + i)] < dens) c.push_back({i, 4.0 * u[size_t(m * n + j * m + i)] - 2.0});
    if (j == n - 1) c.clear();
    p.cols.push_back(c);
  }
  for (int i = 0; i < m; ++i) p.sense += "LGE"[i % 3];
  p.rhs.assign(size_t(m), 1.0);
  p.obj.assign(size_t(n), 1.0);
  p.lb.assign(size_t(n), 0.0);
  p.ub.assign(size_t(n), 1e20);
  return p;
}

TEST_F(BarEngine, SolvesAgainstDenseReference) {
  const int m = 15, n = 40;
  for (int kind : {0, 1, 2}) {
    for (uint64_t seed : {11u, 29u}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " seed " << seed);
      const bar_lp p = random_lp(m, n, seed);
      const auto theta = bar_values(size_t(n + m), 0.01, 100.0, seed + 1);
      const std::vector<int> dense = kind ? std::vector<int>{0, 1, 2, n - 1} : std::vector<int>{};
      setup(p, kind, dense, theta);
      ASSERT_EQ(bar_factor_normal(env, w), 0);
      if (kind == 2) {
        ASSERT_EQ(w->factor->lrcount, 4);
        EXPECT_EQ(w->factor->lrlen[3], 0);  // the empty column takes an empty slot
      }
      const int N = w->factor->dim;
      ASSERT_EQ(N, kind == 1 ? m + 4 : m);
      auto b = bar_values(size_t(N), -1.0, 1.0, seed + 2);
      for (int i = m; i < N; ++i) b[size_t(i)] = 0.0;
      std::vector<double> y(size_t(N), 7.0);
      const auto b_in = b;
      ASSERT_EQ(bar_solve_normal(env, w, y.data(), b.data()), 0);
      EXPECT_EQ(b, b_in);
      const auto ref = gauss(dense_normal(p, theta), std::vector<double>(b.begin(), b.begin() + m));
      EXPECT_LE(bar_reldiff(std::vector<double>(y.begin(), y.begin() + m), ref), 1e-10);

      // The pair solve gives the bits of two single solves.
      auto b2 = bar_values(size_t(N), -5.0, 5.0, seed + 3);
      for (int i = m; i < N; ++i) b2[size_t(i)] = 0.0;
      std::vector<double> y2(static_cast<size_t>(N)), p1(static_cast<size_t>(N)), p2(static_cast<size_t>(N));
      ASSERT_EQ(bar_solve_normal(env, w, y2.data(), b2.data()), 0);
      ASSERT_EQ(bar_solve_normal_pair(env, w, p1.data(), b.data(), p2.data(), b2.data()), 0);
      EXPECT_EQ(p1, y);
      EXPECT_EQ(p2, y2);

      // A consistent system keeps the flag at 1.
      int flag = 1;
      ASSERT_EQ(bar_solve_normal_check(env, w, y2.data(), b.data(), &flag), 0);
      EXPECT_EQ(flag, 1);
      EXPECT_EQ(y2, y);
      bar_work_free(&w, nullptr);
    }
  }
}

// A cone program (view kind 2, rows 'E'): the cone over columns 1, 2, 3
// with head 1. Dense columns: the head (two slots: its cone vector v with
// weight 1, then its column with minus the cone's weight), the member 2
// (one slot with the cone's weight) and the ordinary column 4 (one slot
// with its own weight). M = Σ colcoef_j a_j a_j' over the other columns
// + v v' - e a_1 a_1' + e a_2 a_2' + colcoef_4 a_4 a_4'.
TEST_F(BarEngine, ConeProgramUpdates) {
  const int m = 6, n = 12;
  bar_lp p = random_lp(m, n, 41);
  p.sense.assign(size_t(m), 'E');
  const auto coef = bar_values(size_t(n), 0.5, 2.0, 42);
  const double e = 0.3;
  // v close to 2 a_1 keeps M positive definite after the head's negative
  // update.
  std::vector<double> v(size_t(m), 0.0);
  for (auto [r, a] : p.cols[1]) v[size_t(r)] = 2.0 * a;
  const auto noise = bar_values(size_t(m), -0.2, 0.2, 43);
  for (int i = 0; i < m; ++i) v[size_t(i)] += noise[size_t(i)];
  setup(p, 2, {1, 2, 4}, std::vector<double>(size_t(n + m), 1.0), 0, 1);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(bar_cone_create(w, m), 0);
  barcone *c = w->cone;
  for (int j = 0; j < n; ++j) c->colcoef[j] = coef[size_t(j)];
  for (int j : {1, 2, 3}) c->map[j] = -1 - 1;
  c->conecoef[1] = e;
  c->vecbeg[1] = 0;
  c->veclen[1] = m;
  for (int i = 0; i < m; ++i) {
    c->vecrow[i] = i;
    c->vecval[i] = v[size_t(i)];
  }
  w->view->viewkind = 2;
  ASSERT_EQ(bar_factor_normal(env, w), 0);
  EXPECT_EQ(w->factor->lrcount, 4);

  std::vector<double> wt(coef.begin(), coef.end());
  wt[1] = -e;
  wt[2] = e;
  wt.resize(size_t(n + m), 0.0);
  auto M = dense_normal(p, wt);
  for (int r = 0; r < m; ++r)
    for (int k = 0; k < m; ++k) M[size_t(r * m + k)] += v[size_t(r)] * v[size_t(k)];
  const auto b = bar_values(size_t(m), -1.0, 1.0, 44);
  std::vector<double> y(b.size());
  ASSERT_EQ(bar_solve_normal(env, w, y.data(), b.data()), 0);
  EXPECT_LE(bar_reldiff(y, gauss(M, b)), 1e-10);
}

// Two equal 'E' rows make M singular with an exact zero pivot: a consistent
// right-hand side solves M y = b with flag 1, an inconsistent one sets the
// flag to 2; other flag values are left alone.
TEST_F(BarEngine, ZeroPivotRuleAndConsistencyFlag) {
  bar_lp p;
  p.cols = {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{2, 1.0}}};
  p.sense = "EEL";
  p.rhs = {1, 1, 1};
  p.obj = {1, 1, 1};
  p.lb = {0, 0, 0};
  p.ub = {1e20, 1e20, 1e20};
  setup(p, 0, {}, {1, 1, 1, 5, 5, 1});
  ASSERT_EQ(bar_factor_normal(env, w), 0);
  int zeros = 0;
  for (int i = 0; i < 3; ++i) zeros += w->factor->diag[i] == 0.0;
  ASSERT_EQ(zeros, 1);

  std::vector<double> y(3);
  const std::vector<double> good = {1, 1, 1}, bad = {1, 3, 1};
  int flag = 1;
  ASSERT_EQ(bar_solve_normal_check(env, w, y.data(), good.data(), &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_NEAR(2 * y[0] + 2 * y[1], 1.0, 1e-12);
  EXPECT_NEAR(2 * y[2], 1.0, 1e-12);
  ASSERT_EQ(bar_solve_normal_check(env, w, y.data(), bad.data(), &flag), 0);
  EXPECT_EQ(flag, 2);
  flag = 0;
  ASSERT_EQ(bar_solve_normal_check(env, w, y.data(), bad.data(), &flag), 0);
  EXPECT_EQ(flag, 0);
  // The zero pivot's forward value 2 exceeds (|b| + |ω|)·0.001, so it is
  // divided by |ω|·1.84e-13 + 1e-8: a huge component, as the rule says.
  EXPECT_GT(std::fabs(y[0]) + std::fabs(y[1]), 1e6);
}

// An update that cancels a pivot sets it to exactly 0, and the later
// solves treat it by the zero-pivot rule: a forward value large against
// |b| + |ω| is divided by |ω|·1.84e-13 + 1e-8, a small one gives 0.
TEST_F(BarEngine, UpdateCancellingAPivotZeroesIt) {
  bar_lp p;
  p.cols = {{{0, 1.0}}, {{1, 1.0}}, {{0, 1.0}}};
  p.sense = "EE";
  p.rhs = {1, 1};
  p.obj = {1, 1, 1};
  p.lb = {0, 0, 0};
  p.ub = {1e20, 1e20, 1e20};
  setup(p, 2, {2}, {3, 2, 1, 0, 0}, 0, 1);
  ASSERT_EQ(bar_factor_normal(env, w), 0);  // M = diag(3 + 1, 2)
  cholfactor *f = w->factor;
  ASSERT_EQ(f->lrcount, 1);
  const int r0 = f->iperm[0];
  EXPECT_DOUBLE_EQ(f->diag[r0], 4.0);
  std::vector<double> v(2, 0.0);
  v[size_t(r0)] = 2.0;
  ASSERT_EQ(bar_update_vector(w, v.data(), nullptr, -1.0), 0);
  ASSERT_EQ(f->lrcount, 2);
  EXPECT_EQ(f->diag[r0], 0.0);
  EXPECT_EQ(f->diagref[r0], 0.0);
  // No slot left: the update fails and the count stays.
  v.assign(2, 1.0);
  EXPECT_EQ(bar_update_vector(w, v.data(), nullptr, 1.0), VNTERR_NO_MEMORY);
  EXPECT_EQ(f->lrcount, 2);
  std::vector<double> y(2);
  for (auto [b0, expect] : {std::pair{8.0, 8e8}, std::pair{0.0, 0.0}}) {
    const std::vector<double> b = {b0, 4};
    ASSERT_EQ(bar_solve_normal(env, w, y.data(), b.data()), 0);
    EXPECT_DOUBLE_EQ(y[0], expect);
    EXPECT_DOUBLE_EQ(y[1], 2.0);
  }
}

TEST_F(BarEngine, EmptyFactorGivesZeros) {
  bar_lp p;
  p.cols = {{{0, 1.0}}};
  p.sense = "LL";
  p.rhs = {1, 1};
  p.obj = {1};
  p.lb = {0};
  p.ub = {1e20};
  w = work_of(build(p));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(bar_create_factor(env, &w->factor, 2, 0, 0, 1), 0);
  ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
  ASSERT_EQ(bar_factor_normal(env, w), 0);
  std::vector<double> y = {5, 5}, y2 = {5, 5};
  const std::vector<double> b = {1, 2};
  ASSERT_EQ(bar_solve_normal(env, w, y.data(), b.data()), 0);
  EXPECT_EQ(y, (std::vector<double>{0, 0}));
  ASSERT_EQ(bar_solve_normal_pair(env, w, y.data(), b.data(), y2.data(), b.data()), 0);
  EXPECT_EQ(y2, (std::vector<double>{0, 0}));
}

TEST_F(BarEngine, SummaryOnlyWithDisplayAndPrintFlag) {
  const char *line = "Summary statistics for Cholesky factor:\n";
  const bar_lp p = random_lp(6, 10, 5);
  const std::vector<double> theta(16, 1.0);
  struct row {
    int display, print, expect;
  };
  for (const row &r : {row{0, 1, 0}, row{1, 0, 0}, row{1, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "display " << r.display << " print " << r.print);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, r.display), 0);
    results.clear();
    setup(p, 0, {}, theta, r.print);
    EXPECT_EQ(count_results(line), r.expect);
    bar_work_free(&w, nullptr);
  }
}

// The factor and the solves on a team of two threads agree with one
// thread up to the order of additions, for every dense-column kind.
TEST_F(BarEngine, TwoThreadsAgreeWithOne) {
  const int m = 120, n = 300;
  const bar_lp p = random_lp(m, n, 41);
  const auto theta = bar_values(size_t(n + m), 0.01, 100.0, 42);
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    const std::vector<int> dense = kind ? std::vector<int>{0, 1, 2} : std::vector<int>{};
    auto solve = [&](int T) {
      w = work_of(build(p));
      bar_test_engine(env, w, kind, dense, 0, 0, T);
      EXPECT_EQ(w->factor->engine->nthreads, T);
      std::copy(theta.begin(), theta.end(), w->iterate->theta);
      const int N = w->factor->dim;
      auto b = bar_values(size_t(N), -1.0, 1.0, 43);
      for (int i = m; i < N; ++i) b[size_t(i)] = 0.0;
      std::vector<double> y(static_cast<size_t>(N));
      EXPECT_EQ(on_team(T, [&](vntenv *e) {
                  EXPECT_EQ(bar_factor_normal(e, w), 0);
                  EXPECT_EQ(bar_solve_normal(e, w, y.data(), b.data()), 0);
                }),
                0);
      bar_work_free(&w, nullptr);
      return y;
    };
    const auto one = solve(1), two = solve(2);
    EXPECT_LT(bar_reldiff(two, one), 1e-12);
  }
}

}  // namespace
