// Helpers of the numeric factorization tests: a sparse symmetric matrix with
// values, its factor record (ordered and analysed as a Q pattern), a column
// source that feeds it to the numeric factorization in factor order, and
// the solve with L·D·L' and its residual.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"

struct sym_matrix {
  int n = 0;
  std::vector<std::map<int, double>> a;  // full symmetric rows
  explicit sym_matrix(int size) : n(size), a(size_t(size)) {}
  void add(int i, int j, double v) {
    a[size_t(i)][j] += v;
    if (i != j) a[size_t(j)][i] += v;
  }
  std::vector<double> times(const std::vector<double> &x) const {
    std::vector<double> y(size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
      for (auto [j, v] : a[size_t(i)]) y[size_t(i)] += v * x[size_t(j)];
    return y;
  }
  double norm_inf() const {
    double m = 0;
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (auto [j, v] : a[size_t(i)]) s += std::fabs(v);
      m = std::max(m, s);
    }
    return m;
  }
};

// A 2-D grid Laplacian plus a diagonal shift, side × side unknowns.
inline sym_matrix grid_matrix(int side, double shift, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  sym_matrix m(side * side);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const int v = r * side + c;
      m.add(v, v, shift);
      auto link = [&](int w) {
        const double x = u(rng);
        m.add(v, v, x);
        m.add(w, w, x);
        m.add(v, w, -x);
      };
      if (c + 1 < side) link(v + 1);
      if (r + 1 < side) link(v + side);
    }
  return m;
}

// A 3-D grid Laplacian plus a diagonal shift, side³ unknowns: much fill,
// large supernodes near the root.
inline sym_matrix grid3_matrix(int side, double shift, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  sym_matrix m(side * side * side);
  auto id = [side](int x, int y, int z) { return (z * side + y) * side + x; };
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int v = id(x, y, z);
        m.add(v, v, shift);
        auto link = [&](int w) {
          const double a = u(rng);
          m.add(v, v, a);
          m.add(w, w, a);
          m.add(v, w, -a);
        };
        if (x + 1 < side) link(id(x + 1, y, z));
        if (y + 1 < side) link(id(x, y + 1, z));
        if (z + 1 < side) link(id(x, y, z + 1));
      }
  return m;
}

// The matrix in factor order as a column source.
struct sym_source {
  const sym_matrix *m;
  const cholfactor *f;
  static void column(const void *src, int32_t j, double *dense, detclock *) {
    const auto *s = static_cast<const sym_source *>(src);
    for (auto [w, v] : s->m->a[size_t(s->f->perm[j])]) {
      const int32_t p = s->f->iperm[w];
      if (p >= j) dense[p] += v;
    }
  }
};

// Orders and analyses the matrix into a new factor record sized for threads.
inline int sym_factor_record(vntenv *env, const sym_matrix &m, int threads, cholfactor **out) {
  std::vector<int32_t> collist, colpos, cnt, ind;
  std::vector<int64_t> beg;
  for (int v = 0; v < m.n; ++v) {
    collist.push_back(v);
    colpos.push_back(v);
    beg.push_back(int64_t(ind.size()));
    for (auto [w, x] : m.a[size_t(v)]) ind.push_back(w);
    cnt.push_back(int32_t(m.a[size_t(v)].size()));
  }
  cholqpattern q{m.n, collist.data(), beg.data(), cnt.data(), ind.data(), colpos.data()};
  int st = bar_create_factor(env, out, m.n, m.n, 0, threads);
  if (st != 0) return st;
  if ((st = chol_choose_ordering_q(env, &q, (*out)->perm)) != 0) return st;
  for (int k = 0; k < m.n; ++k) (*out)->iperm[(*out)->perm[k]] = k;
  return chol_symbolic_q(env, *out, &q);
}

// Solves L·D·L' x = b in place (factor order), zero pivots giving 0.
inline void ldl_solve(cholfactor *f, std::vector<double> &x) {
  ASSERT_EQ(chol_forward_solve(f, x.data(), nullptr), 0);
  for (int j = 0; j < f->dim; ++j) x[size_t(j)] = f->diag[j] != 0.0 ? x[size_t(j)] / f->diag[j] : 0.0;
  ASSERT_EQ(chol_backward_solve(f, x.data(), nullptr), 0);
}

// Normwise relative residual of M x = b in the original order, x and b in
// factor order.
inline double sym_residual(const sym_matrix &m, const cholfactor *f, const std::vector<double> &xf,
                           const std::vector<double> &bf) {
  std::vector<double> x(size_t(m.n)), b(size_t(m.n));
  for (int j = 0; j < m.n; ++j) {
    x[size_t(f->perm[j])] = xf[size_t(j)];
    b[size_t(f->perm[j])] = bf[size_t(j)];
  }
  const std::vector<double> y = m.times(x);
  double r = 0, xn = 0, bn = 0;
  for (int i = 0; i < m.n; ++i) {
    r = std::max(r, std::fabs(y[size_t(i)] - b[size_t(i)]));
    xn = std::max(xn, std::fabs(x[size_t(i)]));
    bn = std::max(bn, std::fabs(b[size_t(i)]));
  }
  return r / (m.norm_inf() * xn + bn);
}
