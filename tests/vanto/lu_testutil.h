// Shared fixtures of the factorization and solve tests: the four variants
// as a typed test list, problem views (dense-given and sparse), the
// invariant checker of the kernel's record, the step-by-step replay of the
// elimination, and the check of a laid-out factor against its basis.
// The checks are defined in factor/lu_test_reference.cpp, which is compiled
// optimized and instantiates them for the four variants (the factorization
// tests' program links it).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "lu_basisgen.h"
#include "factor/lu_kernel.h"

template <class V_, class P_> struct lu_variant {
  using V = V_;
  using P = P_;
};
using lu_variants = ::testing::Types<lu_variant<double, int64_t>, lu_variant<double, int32_t>,
                                     lu_variant<long double, int64_t>, lu_variant<long double, int32_t>>;

// A problem given as a dense m x ncols matrix (zeros not stored), plus one
// slack per row with the given coefficients (default +1).
inline std::vector<lu_column> lu_dense_columns(int m, int ncols, const std::vector<double> &dense) {
  std::vector<lu_column> cols(static_cast<size_t>(ncols));
  for (int j = 0; j < ncols; ++j)
    for (int i = 0; i < m; ++i)
      if (dense[size_t(i) * ncols + j] != 0.0) cols[size_t(j)].push_back({i, dense[size_t(i) * ncols + j]});
  return cols;
}
struct lu_testlp : lu_sparselp {
  lu_testlp(int m, int ncols, const std::vector<double> &dense, const std::vector<double> &slack = {})
      : lu_sparselp(m, lu_dense_columns(m, ncols, dense), {}, slack) {}
};

template <class V, class P> lufactor<V, P> *lu_test_prepare(lu_sparselp &lp, detclock *clock = nullptr) {
  lu_prepare_settings s;
  int st = lu_prepare_factor_with(s, lu_traits<V, P>::extended, lu_traits<V, P>::narrow, clock, &lp.view);
  EXPECT_EQ(st, 0);
  return static_cast<lufactor<V, P> *>(lp.view.factor);
}

// Invariants of the record after the kernel's set-up: headers and free
// slots of the row file, counts equal the active entries, U rows of the
// pivoted rows, pivot flags agree with the pivot arrays, the column file
// equals the active part of the row file, bucket membership equals counts,
// and each active row starts with its largest entry (when `largest_first`).
template <class V, class P>
::testing::AssertionResult lu_check_kernel(const lu_kernel<V, P> &k, bool buckets, bool largest_first);

// Replays the recorded pivot steps on the dense basis matrix (rows x list
// positions) in long double and checks each step's 1/pivot, L column and U
// row, then that the active rows of the row file hold the remaining
// Schur complement.
template <class V, class P>
::testing::AssertionResult lu_check_steps(const lu_kernel<V, P> &k, std::vector<long double> A);

// Dense matrix of the basis list (rows x list positions).
inline std::vector<long double> lu_dense_basis(const lu_sparselp &lp, const std::vector<int> &list) {
  const int m = lp.view.m, n = int(list.size());
  std::vector<long double> A(size_t(m) * n, 0.0L);
  for (int p = 0; p < n; ++p)
    for (auto [r, v] : lp.column(list[size_t(p)])) A[size_t(r) * n + p] = v;
  return A;
}

// Checks a laid-out factorization of the list against the basis matrix:
// applying the L columns in step order to the rows of B must leave in the row
// pivoted at step k the pivot times (unit at pivot_col[k] plus the U row of
// step k), with the entries of earlier pivot columns eliminated (relative
// 1e-9). Also checks the permutations, the U column copy against the U row
// copy, and the L row copy when there is one.
template <class V, class P>
::testing::AssertionResult lu_check_factor(const lu_sparselp &lp, const std::vector<int> &list,
                                           const lufactor<V, P> *f);

// ||A||_inf * ||A^-1||_inf of the dense m x m matrix A (row-major), by
// Gauss-Jordan inversion in long double.
long double lu_exact_kappa(size_t m, std::vector<long double> A);

// The crash basis of netlib model `name` from the data sets, read once per
// program; null when the data sets are absent (a read failure is a test
// failure).
inline const lu_basis_data *lu_model_basis(const std::string &name) {
  static std::map<std::string, lu_basis_data> cache;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return nullptr;
  auto it = cache.find(name);
  if (it == cache.end()) {
    lu_basis_data d;
    const int st = lu_read_crash_basis(dir + "/netlib/" + name + ".mps", &d);
    EXPECT_EQ(st, 0) << "reading " << name;
    if (st) return nullptr;
    it = cache.emplace(name, std::move(d)).first;
  }
  return &it->second;
}
