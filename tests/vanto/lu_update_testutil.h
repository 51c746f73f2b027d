// Fixtures of the factor-update tests: a random basis with spare columns to
// enter, basis changes driven through the pivot check and the update, and
// the comparison of the updated factor with a fresh factorization (the two
// checks are defined in factor/lu_test_reference.cpp).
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
template <class V, class P> ::testing::AssertionResult upd_check_structure(const lufactor<V, P> *f);

// Solves with the updated factor against a fresh factorization of the same
// basis: dense FTRAN and BTRAN of random vectors, relative 1e-9.
template <class V, class P>
::testing::AssertionResult upd_matches_fresh(upd_run<V, P> &run, const upd_colvec &cols, unsigned seed);
