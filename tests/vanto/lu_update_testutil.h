// Fixtures of the factor-update tests: a random basis with spare columns to
// enter, basis changes driven through the pivot check and the update, and
// the comparison of the updated factor with a fresh factorization.
#pragma once
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lu_testutil.h"
#include "factor/lu_solve.h"
#include "factor/lu_update.h"
#include "param_testutil.h"

using upd_colvec = std::vector<std::vector<std::pair<int, double>>>;

// The columns of a random basis plus `spare` random columns that may enter.
inline upd_colvec upd_columns(int m, int spare, unsigned seed, std::vector<int> *list) {
  lu_basis_data b = lu_make_random_basis(m, 0.3, 4, 3, seed);
  upd_colvec cols = b.cols;
  const int n0 = int(cols.size()), n = n0 + spare;
  std::mt19937_64 rng(seed + 7);
  for (int j = 0; j < spare; ++j) {
    std::vector<std::pair<int, double>> c;
    const int len = 1 + int(rng() % 4);
    for (int e = 0; e < len; ++e) {
      const int r = int(rng() % unsigned(m));
      if (std::none_of(c.begin(), c.end(), [&](auto &x) { return x.first == r; }))
        c.push_back({r, std::uniform_real_distribution<double>(0.5, 2.0)(rng) * (rng() % 2 ? 1 : -1)});
    }
    std::sort(c.begin(), c.end());
    cols.push_back(c);
  }
  // Slacks were numbered after the basis columns: move them behind the spares.
  list->clear();
  for (int j : b.list) list->push_back(j < n0 ? j : j + spare);
  (void)n;
  return cols;
}

// A problem with its factor, kept in step with a sequence of basis changes.
template <class V, class P> struct upd_run {
  CapturedEnv ce;
  lu_sparselp lp;
  std::mt19937_64 rng;
  double u = 0.1;
  lu_update_ctx ctx;

  upd_run(int m, const upd_colvec &cols, const std::vector<int> &list, int64_t reinv, unsigned seed)
      : lp(m, cols), rng(seed) {
    lp.set_basis(list);
    lu_prepare_settings s;
    s.reinv = reinv;
    EXPECT_EQ(lu_prepare_factor_with(s, lu_traits<V, P>::extended, lu_traits<V, P>::narrow, nullptr, &lp.view), 0);
    EXPECT_EQ(lu_factor_basis(ce.env, &lp.view, &lp.basis, &u, 0, nullptr, 1e-13), 0);
    ctx.basis = &lp.basis;
    ctx.markowitz = &u;
  }
  lufactor<V, P> *F() { return static_cast<lufactor<V, P> *>(lp.view.factor); }
  int ncolumns() const { return lp.view.ncols + int(lp.xrow.size()) - lp.m - 1; }

  std::vector<double> dense_column(int j) const {
    std::vector<double> a(size_t(lp.m), 0.0);
    for (auto [r, v] : lp.column(j)) a[size_t(r)] = v;
    return a;
  }
  std::vector<double> ftran(const std::vector<double> &b) {
    std::vector<double> x(b);
    lu_ftran_dense(F(), x.data(), x.data(), nullptr);
    return x;
  }

  // Picks a nonbasic column and a position whose pivot is at least 0.05 in
  // magnitude. Returns false when none was found.
  bool pick(int *c, int *q, double *alpha) {
    const int m = lp.m, N = ncolumns();
    for (int tries = 0; tries < 200; ++tries) {
      const int j = int(rng() % unsigned(N));
      if (lp.status[size_t(j)] == 1) continue;
      std::vector<double> a = ftran(dense_column(j));
      int best = -1;
      for (int t = 0; t < 8; ++t) {
        const int p = int(rng() % unsigned(m));
        if (std::fabs(a[size_t(p)]) >= 0.05) {
          best = p;
          break;
        }
      }
      if (best < 0) continue;
      *c = best, *q = j, *alpha = a[size_t(best)];
      return true;
    }
    return false;
  }

  // The basis change: check, head, update. Returns the update's status.
  int change(int c, int q, double alpha, int *check_status = nullptr) {
    int st = 0;
    lu_check_update_pivot(&lp.view, c, q, 0, &st, nullptr, std::fabs(alpha));
    if (check_status) *check_status = st;
    ctx.leaving = c;
    ctx.entering = q;
    ctx.leaving_var = lp.head[size_t(c)];
    ctx.alpha = alpha;
    lp.status[size_t(lp.head[size_t(c)])] = 0;
    lp.head[size_t(c)] = q;
    lp.status[size_t(q)] = 1;
    return lu_update_factor(ce.env, &lp.view, &ctx);
  }
  int random_change() {
    int c, q;
    double alpha;
    if (!pick(&c, &q, &alpha)) {
      ADD_FAILURE() << "no basis change found";
      return -1;
    }
    return change(c, q, alpha);
  }
};

// Structure of an updated factor: U triangular in its order, the leading
// block empty, the row copy equal to the U file, the maps inverse.
template <class V, class P> ::testing::AssertionResult upd_check_structure(const lufactor<V, P> *f) {
  auto fail = [](const std::string &s) { return ::testing::AssertionFailure() << s; };
  const int m = f->m;
  for (int p = 0; p < m; ++p)
    if (f->col_step[f->pivot_col[p]] != p || f->row_step[f->step_row[p]] != p) return fail("maps not inverse");
  std::vector<std::vector<std::pair<int, long double>>> byrow(static_cast<size_t>(m));
  int64_t total = 0;
  for (int b = 0; b < m; ++b) {
    if (f->col_step[b] < f->u_free_steps && f->ucol_end[b] != f->ucol_start[b]) return fail("leading column not empty");
    for (P e = f->ucol_start[b]; e < f->ucol_end[b]; ++e) {
      const int r = f->ucol_index[e];
      if (f->row_step[r] >= f->col_step[b]) return fail("U not triangular at position " + std::to_string(b));
      byrow[size_t(r)].push_back({b, (long double)f->ucol_value[e]});
      ++total;
    }
  }
  int64_t seen = 0;
  for (int r = 0; r < m; ++r) {
    if (f->row_end[r] - f->row_start[r] != f->row_count[r]) return fail("row count");
    if (f->row_end[r] > f->rowfile_limit + 1) return fail("row beyond the limit");
    std::vector<std::pair<int, long double>> got;
    for (P i = f->row_start[r]; i < f->row_end[r]; ++i)
      got.push_back({f->rowfile_index[i], (long double)f->rowfile_value[i]});
    auto want = byrow[size_t(r)];
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    if (got != want) return fail("row copy differs from the U file in row slot " + std::to_string(r));
    seen += int64_t(got.size());
  }
  if (seen != total) return fail("row copy count");
  return ::testing::AssertionSuccess();
}

// Solves with the updated factor against a fresh factorization of the same
// basis: dense FTRAN and BTRAN of random vectors, relative 1e-9.
template <class V, class P> ::testing::AssertionResult upd_matches_fresh(upd_run<V, P> &run, const upd_colvec &cols,
                                                                       unsigned seed) {
  const int m = run.lp.m;
  lu_sparselp fresh(m, cols);
  fresh.set_basis(std::vector<int>(run.lp.head.begin(), run.lp.head.begin() + m));
  lu_test_prepare<V, P>(fresh);
  double u = 0.1;
  CapturedEnv ce;
  const int st = lu_factor_basis(ce.env, &fresh.view, &fresh.basis, &u, 0, nullptr, 1e-13);
  if (st != 0) return ::testing::AssertionFailure() << "fresh factorization gave " << st;
  auto *G = static_cast<lufactor<V, P> *>(fresh.view.factor);
  std::mt19937_64 rng(seed);
  for (int t = 0; t < 3; ++t) {
    std::vector<double> b(static_cast<size_t>(m), 0.0);
    for (auto &v : b) v = std::uniform_real_distribution<double>(-1, 1)(rng);
    std::vector<double> x1(b), x2(b), y1(b), y2(b);
    lu_ftran_dense(run.F(), x1.data(), x1.data(), nullptr);
    lu_ftran_dense(G, x2.data(), x2.data(), nullptr);
    lu_btran_dense(run.F(), y1.data(), y1.data(), nullptr);
    lu_btran_dense(G, y2.data(), y2.data(), nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      const auto &a = pass ? y1 : x1;
      const auto &w = pass ? y2 : x2;
      double scale = 1.0;
      for (double v : w) scale = std::max(scale, std::fabs(v));
      for (int i = 0; i < m; ++i)
        if (!(std::fabs(a[size_t(i)] - w[size_t(i)]) <= 1e-9 * scale))
          return ::testing::AssertionFailure() << (pass ? "BTRAN" : "FTRAN") << " differs at " << i << ": "
                                               << a[size_t(i)] << " vs " << w[size_t(i)];
    }
  }
  return ::testing::AssertionSuccess();
}
