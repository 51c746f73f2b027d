// Test support of the numeric factorization of the indefinite solver: small
// LPs written by the tests, K of them with a chosen barrier diagonal, the
// solver set up on a given order, and dense checks of a solve.
#pragma once
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "indef/indef_numeric.h"
#include "indef/indef_solve.h"
#include "indef_testutil.h"

namespace indeftest {

// An LP with m rows (sense 'E') and n columns, dense A column-major (zeros
// skipped).
inline VNTLPptr lp_of(VNTENVptr env, int m, int n, const std::vector<double> &A) {
  int st = 0;
  std::vector<int> beg(static_cast<size_t>(n)), cnt(static_cast<size_t>(n)), ind;
  std::vector<double> val, obj(static_cast<size_t>(n), 1.0), lb(static_cast<size_t>(n), 0.0),
      ub(static_cast<size_t>(n), 10.0), rhs(static_cast<size_t>(std::max(m, 1)), 1.0);
  std::vector<char> sen(static_cast<size_t>(std::max(m, 1)), 'E');
  for (int j = 0; j < n; ++j) {
    beg[static_cast<size_t>(j)] = int(ind.size());
    for (int i = 0; i < m; ++i)
      if (A[static_cast<size_t>(j) * static_cast<size_t>(m) + static_cast<size_t>(i)] != 0) {
        ind.push_back(i);
        val.push_back(A[static_cast<size_t>(j) * static_cast<size_t>(m) + static_cast<size_t>(i)]);
      }
    cnt[static_cast<size_t>(j)] = int(ind.size()) - beg[static_cast<size_t>(j)];
  }
  ind.push_back(0);
  val.push_back(0);
  VNTLPptr lp = VNTcreateprob(env, &st, "k");
  EXPECT_EQ(VNTcopylp(env, lp, n, m, VNT_MIN, obj.data(), rhs.data(), sen.data(), beg.data(), cnt.data(), ind.data(),
                      val.data(), lb.data(), ub.data(), nullptr),
            0);
  return lp;
}

// A random sparse A (m x n, each entry present with probability dens).
inline std::vector<double> random_a(int m, int n, double dens, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-2, 2), z(0, 1);
  std::vector<double> A(static_cast<size_t>(m) * static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i)
      if (z(rng) < dens) A[static_cast<size_t>(j) * static_cast<size_t>(m) + static_cast<size_t>(i)] = u(rng);
    // every column and row has an entry
    A[static_cast<size_t>(j) * static_cast<size_t>(m) + static_cast<size_t>(j % m)] = 1.5 + z(rng);
  }
  return A;
}

// Replaces the barrier diagonal of the model.
inline void set_diag(kmodel &k, const std::vector<double> &d) {
  for (int a = 0; a < k.N; ++a) {
    k.add(a, a, d[static_cast<size_t>(a)] - k.diag[static_cast<size_t>(a)]);
    k.diag[static_cast<size_t>(a)] = d[static_cast<size_t>(a)];
  }
}

// The solver on K of the model in the given order, with T thread records.
inline indefsolver *setup(VNTLPptr lp, const kmodel &k, const std::vector<int32_t> &perm, int T, double tau = 1e-3) {
  const symb s = symbolic_of(k.adjacency(), perm);
  indefsolver *sv = solver_of(s, T, 0);
  if (!sv) return nullptr;
  attach_problem(sv, lp, k);
  sv->tau = tau;
  return sv;
}

// ||K x - b||_inf / (||K|| ||x||_inf + ||b||_inf) with x, b in solver order.
inline double relres(const indefsolver *sv, const kmodel &k, const std::vector<double> &x, const std::vector<double> &b) {
  const int N = k.N;
  std::vector<double> xp(static_cast<size_t>(N));
  for (int p = 0; p < N; ++p) xp[static_cast<size_t>(sv->perm[p])] = x[static_cast<size_t>(p)];
  double worst = 0, xn = 0, bn = 0;
  for (int p = 0; p < N; ++p) {
    const int a = sv->perm[p];
    double y = 0;
    for (int c = 0; c < N; ++c) y += k.entry(a, c) * xp[static_cast<size_t>(c)];
    worst = std::max(worst, std::fabs(y - b[static_cast<size_t>(p)]));
    xn = std::max(xn, std::fabs(x[static_cast<size_t>(p)]));
    bn = std::max(bn, std::fabs(b[static_cast<size_t>(p)]));
  }
  return worst / (sv->norm * xn + bn);
}

// The plain (unrefined) solve of K x = b in solver order.
inline std::vector<double> plain_solve(indefsolver *sv, const std::vector<double> &b) {
  std::vector<double> x = b;
  EXPECT_EQ(indef_solve_inplace(sv, x.data(), nullptr), 0);
  return x;
}

inline std::vector<double> seq_b(int N) {
  std::vector<double> b(static_cast<size_t>(N));
  for (int p = 0; p < N; ++p) b[static_cast<size_t>(p)] = 1.0 + 0.25 * double(p % 7) - 0.5 * double(p % 3);
  return b;
}

// Everything the factor consists of, for bitwise comparisons.
struct factor_image {
  std::vector<double> values;
  std::vector<int32_t> ints;
  bool operator==(const factor_image &o) const {
    if (values.size() != o.values.size() || ints != o.ints) return false;
    return std::memcmp(values.data(), o.values.data(), sizeof(double) * values.size()) == 0;
  }
};

inline factor_image image_of(const indefsolver *sv) {
  factor_image f;
  for (int s = 0; s < sv->nsuper; ++s) {
    const indefsnode *sn = sv->snodes[s];
    f.ints.push_back(sn->width);
    f.ints.push_back(sn->nrows);
    f.ints.insert(f.ints.end(), sn->cols, sn->cols + sn->width);
    f.ints.insert(f.ints.end(), sn->offrows, sn->offrows + (sn->nrows - sn->width));
    f.ints.insert(f.ints.end(), sn->updlist->values, sn->updlist->values + sn->updlist->count);
    if (sn->width > 0) {
      f.values.insert(f.values.end(), sn->block, sn->block + int64_t(sn->width) * sn->nrows);
      f.values.insert(f.values.end(), sn->dinv->pdiag, sn->dinv->pdiag + sn->width);
      for (int k = 0; k < sn->width; ++k) f.ints.push_back(int(sn->kinds[k]));
    }
  }
  f.ints.push_back(sv->ndelayed);
  f.ints.push_back(sv->nperturbed);
  f.ints.push_back(sv->nstale);
  return f;
}

}  // namespace indeftest
