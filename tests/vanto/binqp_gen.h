// Generated binary quadratic models of the MIQP tests and benchmarks:
// max-cut of a random weighted graph and quadratic assignment, their Q made
// convex with a diagonal balanced by the costs (every 0/1 point keeps its
// objective), built through the public API as a MIQP or linearised by hand
// (one column per product and its three linking rows).
#pragma once
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "vanto/vanto.h"

// The column arrays of VNTcopyquad for a dense symmetric Q (zeros left out).
inline void dense_q_columns(const std::vector<std::vector<double>> &q, std::vector<int> *beg, std::vector<int> *cnt,
                            std::vector<int> *ind, std::vector<double> *val) {
  const int n = int(q.size());
  for (int j = 0; j < n; ++j) {
    beg->push_back(int(ind->size()));
    for (int i = 0; i < n; ++i)
      if (q[size_t(i)][size_t(j)] != 0) ind->push_back(i), val->push_back(q[size_t(i)][size_t(j)]);
    cnt->push_back(int(ind->size()) - beg->back());
  }
}

// A binary model with objective c'x + 1/2 x'Qx (Q dense, symmetric) and
// rows a'x (sense) rhs.
struct BinQp {
  std::string name;
  int n = 0;
  int objsen = 1;
  std::vector<double> c;
  std::vector<std::vector<double>> q;
  std::vector<std::vector<double>> rows;
  std::string sense;
  std::vector<double> rhs;
  // Quadratic constraints a'x + x'Qx <= b (Q dense, symmetric, convex):
  // with any of them the model is a MIQCP.
  struct qrow {
    std::vector<double> a;
    std::vector<std::vector<double>> q;
    double rhs = 0;
    double value(const std::vector<double> &x) const {
      double v = 0;
      for (size_t i = 0; i < a.size(); ++i) {
        v += a[i] * x[i];
        for (size_t j = 0; j < a.size(); ++j) v += x[i] * q[i][j] * x[j];
      }
      return v;
    }
  };
  std::vector<qrow> qrows;

  double objective(const std::vector<double> &x) const {
    double z = 0;
    for (int j = 0; j < n; ++j) {
      z += c[size_t(j)] * x[size_t(j)];
      for (int i = 0; i < n; ++i) z += 0.5 * x[size_t(i)] * q[size_t(i)][size_t(j)] * x[size_t(j)];
    }
    return z;
  }
  // Adds d_j x_j^2 / 2 - d_j x_j / 2 with d_j large enough that Q becomes
  // diagonally dominant with the sign of the objective sense: the same
  // objective on every 0/1 point, and a convex (for maximisation concave) Q.
  void convexify() {
    for (int j = 0; j < n; ++j) {
      double d = 1.0;
      for (int i = 0; i < n; ++i)
        if (i != j) d += std::fabs(q[size_t(i)][size_t(j)]);
      q[size_t(j)][size_t(j)] += objsen * d;
      c[size_t(j)] -= 0.5 * objsen * d;
    }
  }
};

// Max-cut of a random weighted graph: x_i + x_j - 2 x_i x_j per edge, maximised.
BinQp max_cut(std::mt19937 &g, int n, double density) {
  BinQp m;
  m.name = "maxcut" + std::to_string(n);
  m.n = n;
  m.objsen = -1;
  m.c.assign(size_t(n), 0.0);
  m.q.assign(size_t(n), std::vector<double>(size_t(n), 0.0));
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> w(1, 9);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (u(g) > density) continue;
      const double wij = w(g);
      m.c[size_t(i)] += wij;
      m.c[size_t(j)] += wij;
      m.q[size_t(i)][size_t(j)] -= 2 * wij;
      m.q[size_t(j)][size_t(i)] -= 2 * wij;
    }
  // Node 0 on one side (the cut is symmetric).
  m.rows.push_back(std::vector<double>(size_t(n), 0.0));
  m.rows.back()[0] = 1;
  m.sense += 'E';
  m.rhs.push_back(0.0);
  m.convexify();
  return m;
}

// Quadratic assignment of k facilities to k locations: x_{a,r} = 1 puts
// facility a at location r; the cost of flows f_ab between locations at
// distance d_rs, sum f_ab d_rs x_ar x_bs, minimised, with the assignment rows.
BinQp quadratic_assignment(std::mt19937 &g, int k) {
  BinQp m;
  m.name = "qap" + std::to_string(k);
  m.n = k * k;
  m.c.assign(size_t(m.n), 0.0);
  m.q.assign(size_t(m.n), std::vector<double>(size_t(m.n), 0.0));
  std::uniform_int_distribution<int> f(0, 5), d(1, 6), fixed(0, 3);
  std::vector<std::vector<double>> flow(size_t(k), std::vector<double>(size_t(k), 0.0));
  std::vector<std::vector<double>> dist = flow;
  for (int a = 0; a < k; ++a)
    for (int b = a + 1; b < k; ++b) {
      flow[size_t(a)][size_t(b)] = flow[size_t(b)][size_t(a)] = f(g);
      dist[size_t(a)][size_t(b)] = dist[size_t(b)][size_t(a)] = d(g);
    }
  auto var = [k](int a, int r) { return a * k + r; };
  for (int a = 0; a < k; ++a) {
    // A fixed cost of placing a facility at a location: linear terms too.
    for (int r = 0; r < k; ++r) m.c[size_t(var(a, r))] = fixed(g);
    for (int b = 0; b < k; ++b)
      for (int r = 0; r < k; ++r)
        for (int s = 0; s < k; ++s)
          if (a != b && r != s) m.q[size_t(var(a, r))][size_t(var(b, s))] += flow[size_t(a)][size_t(b)] * dist[size_t(r)][size_t(s)];
  }
  for (int a = 0; a < k; ++a) {
    std::vector<double> facility(size_t(m.n), 0.0), location(size_t(m.n), 0.0);
    for (int r = 0; r < k; ++r) {
      facility[size_t(var(a, r))] = 1;
      location[size_t(var(r, a))] = 1;
    }
    m.rows.push_back(facility);
    m.rows.push_back(location);
    m.sense += "EE";
    m.rhs.push_back(1.0);
    m.rhs.push_back(1.0);
  }
  m.convexify();
  return m;
}

// Binary portfolio selection: maximise the return r'x of at most k of n
// assets under a risk budget x'Sx <= budget, S = B B' + D (positive
// definite, B of `factors` columns), the budget a fraction of the risk of
// the k assets of highest return (so the constraint binds). With a convex
// objective term too when `quadobj` (a MIQCP with a quadratic objective).
BinQp portfolio(std::mt19937 &g, int n, int k, int factors, bool quadobj) {
  BinQp m;
  m.name = "portfolio" + std::to_string(n) + (quadobj ? "q" : "");
  m.n = n;
  m.objsen = -1;
  std::uniform_int_distribution<int> ret(1, 20), load(-3, 3), idio(1, 4);
  m.c.resize(size_t(n));
  for (double &r : m.c) r = ret(g);
  m.q.assign(size_t(n), std::vector<double>(size_t(n), 0.0));
  std::vector<std::vector<double>> b(size_t(n), std::vector<double>(size_t(factors), 0.0));
  for (auto &row : b)
    for (double &v : row) v = load(g);
  BinQp::qrow risk;
  risk.a.assign(size_t(n), 0.0);
  risk.q.assign(size_t(n), std::vector<double>(size_t(n), 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double v = i == j ? idio(g) : 0.0;
      for (int f = 0; f < factors; ++f) v += b[size_t(i)][size_t(f)] * b[size_t(j)][size_t(f)];
      risk.q[size_t(i)][size_t(j)] = v;
    }
  std::vector<int> best(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) best[size_t(j)] = j;
  std::sort(best.begin(), best.end(), [&](int x, int y) { return m.c[size_t(x)] > m.c[size_t(y)]; });
  std::vector<double> top(size_t(n), 0.0);
  for (int j = 0; j < k; ++j) top[size_t(best[size_t(j)])] = 1;
  risk.rhs = std::floor(0.6 * risk.value(top));
  m.qrows.push_back(risk);
  m.rows.push_back(std::vector<double>(size_t(n), 1.0));
  m.sense += 'L';
  m.rhs.push_back(k);
  if (quadobj) {
    // Trading cost: minus (x_0 + ... + x_{n/2})^2 / 4 in the maximisation.
    for (int i = 0; i <= n / 2; ++i)
      for (int j = 0; j <= n / 2; ++j) m.q[size_t(i)][size_t(j)] = -0.5;
  }
  return m;
}

// m as a MIQP, or (linearised) as a MIP with one column y per product
// x_i x_j (i < j) and the rows y <= x_i, y <= x_j, y >= x_i + x_j - 1.
// Null with *status set when a call fails.
inline VNTLPptr binqp_build(VNTENVptr env, const BinQp &m, bool linearised, int *status) {
  int st = 0;
  VNTLPptr p = VNTcreateprob(env, &st, m.name.c_str());
  *status = st;
  if (!p) return nullptr;
  auto ok = [&](int s) {
    if (s && !*status) *status = s;
  };
  std::vector<double> obj = m.c, lb(size_t(m.n), 0.0), ub(size_t(m.n), 1.0);
  std::string ctype(size_t(m.n), 'B');
  ok(VNTnewcols(env, p, m.n, obj.data(), lb.data(), ub.data(), ctype.data(), nullptr));
  ok(VNTchgobjsen(env, p, m.objsen));
  for (size_t r = 0; r < m.rows.size(); ++r) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < m.n; ++j)
      if (m.rows[r][size_t(j)] != 0) ind.push_back(j), val.push_back(m.rows[r][size_t(j)]);
    const int beg = 0;
    ok(VNTaddrows(env, p, 0, 1, int(ind.size()), &m.rhs[r], &m.sense[r], &beg, ind.data(), val.data(), nullptr,
                  nullptr));
  }
  if (!linearised) {
    bool anyq = false;
    for (const auto &row : m.q)
      for (const double v : row) anyq = anyq || v != 0;
    if (anyq) {
      std::vector<int> qb, qc, qi;
      std::vector<double> qv;
      dense_q_columns(m.q, &qb, &qc, &qi, &qv);
      ok(VNTcopyquad(env, p, qb.data(), qc.data(), qi.data(), qv.data()));
    }
    for (const BinQp::qrow &r : m.qrows) {
      std::vector<int> li, qr, qc;
      std::vector<double> lv, qv;
      for (int j = 0; j < m.n; ++j)
        if (r.a[size_t(j)] != 0) li.push_back(j), lv.push_back(r.a[size_t(j)]);
      for (int i = 0; i < m.n; ++i)
        for (int j = i; j < m.n; ++j) {
          const double v = i == j ? r.q[size_t(i)][size_t(i)] : 2 * r.q[size_t(i)][size_t(j)];
          if (v != 0) qr.push_back(i), qc.push_back(j), qv.push_back(v);
        }
      ok(VNTaddqconstr(env, p, int(li.size()), int(qv.size()), r.rhs, 'L', li.data(), lv.data(), qr.data(), qc.data(),
                       qv.data(), nullptr));
    }
    return p;
  }
  // x_j^2 = x_j: the diagonal goes into the costs and rows; each product
  // x_i x_j (i < j) is one column y with its linking rows.
  for (int j = 0; j < m.n; ++j) {
    double cj = m.c[size_t(j)] + 0.5 * m.q[size_t(j)][size_t(j)];
    ok(VNTchgobj(env, p, 1, &j, &cj));
  }
  std::map<std::pair<int, int>, int> product;
  auto column = [&](int i, int j) {
    auto it = product.find({i, j});
    if (it != product.end()) return it->second;
    const double zero = 0, lo = 0, hi = 1;
    const char b = 'B';
    ok(VNTnewcols(env, p, 1, &zero, &lo, &hi, &b, nullptr));
    const int y = VNTgetnumcols(env, p) - 1;
    const int ind[] = {y, i, y, j, y, i, j};
    const double val[] = {1, -1, 1, -1, 1, -1, -1};
    const double rhs[] = {0, 0, -1};
    const char sense[] = {'L', 'L', 'G'};
    const int beg[] = {0, 2, 4};
    ok(VNTaddrows(env, p, 0, 3, 7, rhs, sense, beg, ind, val, nullptr, nullptr));
    product[{i, j}] = y;
    return y;
  };
  for (int i = 0; i < m.n; ++i)
    for (int j = i + 1; j < m.n; ++j) {
      const double w = m.q[size_t(i)][size_t(j)];  // 1/2 (q_ij + q_ji) x_i x_j
      if (w == 0) continue;
      const int y = column(i, j);
      ok(VNTchgobj(env, p, 1, &y, &w));
    }
  for (const BinQp::qrow &r : m.qrows) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < m.n; ++j)
      if (const double v = r.a[size_t(j)] + r.q[size_t(j)][size_t(j)]; v != 0) ind.push_back(j), val.push_back(v);
    for (int i = 0; i < m.n; ++i)
      for (int j = i + 1; j < m.n; ++j)
        if (const double v = 2 * r.q[size_t(i)][size_t(j)]; v != 0) ind.push_back(column(i, j)), val.push_back(v);
    const int beg = 0;
    const char sense = 'L';
    ok(VNTaddrows(env, p, 0, 1, int(ind.size()), &r.rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr));
  }
  return p;
}
