// Small generated MILPs given densely, with their optimum found by
// enumerating the integer points: the fixtures of the search and optimizer
// tests.
#pragma once
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vanto/vanto.h"

namespace mip_test_models {

// A MILP given densely: rows of coefficients with sense and rhs.
struct Milp {
  std::vector<double> obj, lb, ub;
  std::string types;
  std::vector<std::vector<double>> rows;
  std::string sense;
  std::vector<double> rhs;
  int objsen = 1;
};

// Best objective (user sense) by enumeration of the integer points; 1e75
// when infeasible. Only pure integer models.
inline double brute_force(const Milp &m) {
  const size_t n = m.obj.size();
  std::vector<double> x(n);
  double best = 1e75;
  std::function<void(size_t)> rec = [&](size_t j) {
    if (j == n) {
      for (size_t i = 0; i < m.rows.size(); ++i) {
        double a = 0;
        for (size_t k = 0; k < n; ++k) a += m.rows[i][k] * x[k];
        if ((m.sense[i] == 'L' && a > m.rhs[i] + 1e-9) || (m.sense[i] == 'G' && a < m.rhs[i] - 1e-9) ||
            (m.sense[i] == 'E' && std::fabs(a - m.rhs[i]) > 1e-9))
          return;
      }
      double z = 0;
      for (size_t k = 0; k < n; ++k) z += m.obj[k] * x[k];
      if (m.objsen * z < best) best = m.objsen * z;
      return;
    }
    for (double v = m.lb[j]; v <= m.ub[j]; v += 1) {
      x[j] = v;
      rec(j + 1);
    }
  };
  rec(0);
  return best >= 1e75 ? 1e75 : m.objsen * best;
}

// max sum x over the complete graph on n columns, one row x_i + x_j <= 1 per
// edge: the largest stable set has one column.
inline Milp complete_graph_stable_set(int n) {
  Milp m;
  m.obj.assign(size_t(n), 1.0);
  m.objsen = -1;
  m.lb.assign(size_t(n), 0.0);
  m.ub.assign(size_t(n), 1.0);
  m.types.assign(size_t(n), 'B');
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      std::vector<double> row(size_t(n), 0.0);
      row[size_t(i)] = row[size_t(j)] = 1.0;
      m.rows.push_back(row);
      m.sense += 'L';
      m.rhs.push_back(1.0);
    }
  return m;
}

inline Milp knapsack(std::mt19937 &g) {
  std::uniform_int_distribution<int> w(3, 20), p(1, 30);
  Milp m;
  const int n = 9;
  double total = 0;
  std::vector<double> a;
  for (int j = 0; j < n; ++j) {
    a.push_back(w(g));
    total += a.back();
    m.obj.push_back(p(g));
  }
  m.lb.assign(n, 0);
  m.ub.assign(n, 1);
  m.types.assign(n, 'B');
  m.rows = {a};
  m.sense = "L";
  m.rhs = {std::floor(total / 2) + 0.5};
  m.objsen = -1;
  return m;
}

inline Milp set_cover(std::mt19937 &g) {
  std::uniform_int_distribution<int> c(1, 9), bit(0, 2);
  Milp m;
  const int n = 9, rows = 8;
  for (int j = 0; j < n; ++j) m.obj.push_back(c(g));
  m.lb.assign(n, 0);
  m.ub.assign(n, 1);
  m.types.assign(n, 'B');
  for (int i = 0; i < rows; ++i) {
    std::vector<double> r(n, 0.0);
    int cnt = 0;
    for (int j = 0; j < n; ++j)
      if (bit(g) == 0) r[size_t(j)] = 1, ++cnt;
    if (cnt == 0) r[size_t(i % n)] = 1;
    m.rows.push_back(r);
    m.sense += 'G';
    m.rhs.push_back(1);
  }
  return m;
}

// 3 x 3 assignment with a budget on the cost of a second kind.
inline Milp assignment(std::mt19937 &g) {
  std::uniform_int_distribution<int> c(1, 20), d(1, 9);
  Milp m;
  const int k = 3, n = k * k;
  std::vector<double> side;
  for (int j = 0; j < n; ++j) {
    m.obj.push_back(c(g));
    side.push_back(d(g));
  }
  m.lb.assign(n, 0);
  m.ub.assign(n, 1);
  m.types.assign(n, 'B');
  for (int i = 0; i < k; ++i) {
    std::vector<double> r(n, 0.0), s(n, 0.0);
    for (int j = 0; j < k; ++j) r[size_t(i * k + j)] = 1, s[size_t(j * k + i)] = 1;
    m.rows.push_back(r);
    m.rows.push_back(s);
    m.sense += "EE";
    m.rhs.push_back(1);
    m.rhs.push_back(1);
  }
  m.rows.push_back(side);
  m.sense += 'L';
  m.rhs.push_back(15);
  return m;
}

// General integers with negative bounds and mixed rows.
inline Milp general(std::mt19937 &g) {
  std::uniform_int_distribution<int> c(-9, 9), a(-5, 7);
  Milp m;
  const int n = 4;
  for (int j = 0; j < n; ++j) m.obj.push_back(c(g));
  m.lb.assign(n, -3);
  m.ub.assign(n, 3);
  m.types.assign(n, 'I');
  for (int i = 0; i < 3; ++i) {
    std::vector<double> r;
    for (int j = 0; j < n; ++j) r.push_back(a(g));
    m.rows.push_back(r);
    m.sense += i == 1 ? 'G' : 'L';
    m.rhs.push_back(i == 1 ? -4.5 : 5.5);
  }
  return m;
}

// Even coefficients and an odd right-hand side: a feasible LP without an
// integer point (in half of the seeds; the others get an even side).
inline Milp parity(std::mt19937 &g) {
  std::uniform_int_distribution<int> c(-6, 6), a(1, 3);
  Milp m;
  const int n = 5;
  std::vector<double> r;
  for (int j = 0; j < n; ++j) {
    m.obj.push_back(c(g));
    r.push_back(2.0 * a(g) * (j % 2 ? -1 : 1));
  }
  m.lb.assign(n, -3);
  m.ub.assign(n, 3);
  m.types.assign(n, 'I');
  m.rows = {r};
  m.sense = "E";
  m.rhs = {g() % 2 ? 5.0 : 4.0};
  return m;
}

// Puts m into lp (emptied first) through the C API; 0 or the first failing
// status.
inline int load_milp(VNTENVptr env, VNTLPptr lp, const Milp &m) {
  const int n = int(m.obj.size());
  if (VNTgetnumcols(env, lp) > 0)
    if (int st = VNTdelcols(env, lp, 0, VNTgetnumcols(env, lp) - 1)) return st;
  if (VNTgetnumrows(env, lp) > 0)
    if (int st = VNTdelrows(env, lp, 0, VNTgetnumrows(env, lp) - 1)) return st;
  if (int st = VNTnewcols(env, lp, n, m.obj.data(), m.lb.data(), m.ub.data(), m.types.c_str(), nullptr)) return st;
  for (size_t i = 0; i < m.rows.size(); ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (m.rows[i][size_t(j)] != 0) ind.push_back(j), val.push_back(m.rows[i][size_t(j)]);
    int beg = 0;
    if (int st = VNTaddrows(env, lp, 0, 1, int(ind.size()), &m.rhs[i], &m.sense[i], &beg, ind.data(), val.data(),
                            nullptr, nullptr))
      return st;
  }
  return VNTchgobjsen(env, lp, m.objsen);
}

}  // namespace mip_test_models
