// Generated QPs with an indefinite Q, for the tests and the benchmark of
// the augmented-system barrier.
#pragma once
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "vanto/vanto.h"

// A QP with an indefinite Q built from a seed: n columns, a symmetric Q
// with `neg` negative eigenvalues (Q = V diag(e) V' for a random
// orthogonal V), random c, every column in [-1, 2], and meq equality rows
// through a known interior point.
struct ncqp {
  int n = 0, meq = 0;
  std::vector<double> c, lb, ub, rhs, q;  // q dense column-major
  std::vector<std::vector<double>> rows;
};

inline ncqp make_ncqp(int n, int neg, int meq, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  ncqp p;
  p.n = n;
  p.meq = meq;
  // Orthogonal V by Gram-Schmidt on random vectors.
  std::vector<std::vector<double>> V;
  while (int(V.size()) < n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (double &e : v) e = U(rng);
    for (const auto &u : V) {
      double d = 0.0;
      for (int k = 0; k < n; ++k) d += u[size_t(k)] * v[size_t(k)];
      for (int k = 0; k < n; ++k) v[size_t(k)] -= d * u[size_t(k)];
    }
    double nr = 0.0;
    for (double e : v) nr += e * e;
    nr = std::sqrt(nr);
    if (nr < 1e-3) continue;
    for (double &e : v) e /= nr;
    V.push_back(v);
  }
  std::vector<double> eig(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) eig[size_t(k)] = k < neg ? -1.0 - 2.0 * (U(rng) + 1.0) : 0.5 + 2.0 * (U(rng) + 1.0);
  p.q.assign(size_t(n) * size_t(n), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += V[size_t(k)][size_t(i)] * eig[size_t(k)] * V[size_t(k)][size_t(j)];
      p.q[size_t(j) * size_t(n) + size_t(i)] = std::round(s * 1e6) / 1e6;
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) p.q[size_t(j) * size_t(n) + size_t(i)] = p.q[size_t(i) * size_t(n) + size_t(j)];
  for (int j = 0; j < n; ++j) {
    p.c.push_back(U(rng));
    p.lb.push_back(-1.0);
    p.ub.push_back(2.0);
  }
  std::vector<double> x0(static_cast<size_t>(n));
  for (double &e : x0) e = 0.5 * U(rng);
  for (int i = 0; i < meq; ++i) {
    std::vector<double> a(static_cast<size_t>(n));
    double b = 0.0;
    for (int j = 0; j < n; ++j) {
      a[size_t(j)] = (rng() % 3 == 0) ? 0.0 : std::round(U(rng) * 4.0) / 2.0;
      b += a[size_t(j)] * x0[size_t(j)];
    }
    a[size_t(i % n)] += 1.0;
    b += x0[size_t(i % n)];
    p.rows.push_back(a);
    p.rhs.push_back(b);
  }
  return p;
}

inline int ncqp_load(VNTENVptr env, VNTLPptr lp, const ncqp &p) {
  const int n = p.n, m = p.meq;
  std::vector<int> beg, cnt, ind;
  std::vector<double> val;
  for (int j = 0; j < n; ++j) {
    beg.push_back(int(ind.size()));
    for (int i = 0; i < m; ++i)
      if (p.rows[size_t(i)][size_t(j)] != 0.0) {
        ind.push_back(i);
        val.push_back(p.rows[size_t(i)][size_t(j)]);
      }
    cnt.push_back(int(ind.size()) - beg.back());
  }
  const std::string sense(size_t(m), 'E');
  static const double norhs[1] = {0.0};
  static const int noind = 0;
  if (int st = VNTcopylp(env, lp, n, m, 1, p.c.data(), m ? p.rhs.data() : norhs, sense.c_str(), beg.data(),
                         cnt.data(), ind.empty() ? &noind : ind.data(), val.empty() ? norhs : val.data(), p.lb.data(),
                         p.ub.data(), nullptr))
    return st;
  std::vector<int> qb, qc, qi;
  std::vector<double> qv;
  for (int j = 0; j < n; ++j) {
    qb.push_back(int(qi.size()));
    for (int i = 0; i < n; ++i)
      if (p.q[size_t(j) * size_t(n) + size_t(i)] != 0.0) {
        qi.push_back(i);
        qv.push_back(p.q[size_t(j) * size_t(n) + size_t(i)]);
      }
    qc.push_back(int(qi.size()) - qb.back());
  }
  return VNTcopyquad(env, lp, qb.data(), qc.data(), qi.data(), qv.data());
}
