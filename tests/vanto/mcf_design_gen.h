// Multi-commodity network-design MIPs, generated from a seed with a random
// generator of their own (the same model on every platform):
//
//   min  sum_{a,k} c_a x_{a,k} + sum_a f_a y_a
//   s.t. sum_{a out of v} x_{a,k} - sum_{a into v} x_{a,k} = b_{v,k}
//                                          (every node v, commodity k)
//        sum_k x_{a,k} - u_a y_a <= 0      (every arc a: opened capacity)
//        x >= 0 continuous, y binary
//
// Commodity k sends d_k from s_k to t_k. The arcs are a directed ring
// through all nodes (every ring arc can carry all demand, so opening the
// ring is feasible) plus random arcs with capacities that are no multiples
// of the demands, and opening costs well above the flow costs: the LP opens
// arcs fractionally and the cut-set inequalities of the capacities bind.
//
// The undirected variant has edges instead of arcs: flow columns x+ and x-
// per edge and commodity, one capacity row per edge over both directions.
//
// Rows: conservation rows node-major within a commodity (commodity 0 nodes
// 0..N-1, then commodity 1, ...), then the capacity rows; columns: the flow
// columns commodity-major (directed: k * A + a; undirected: k * 2A + 2a +
// {0: forward, 1: backward}), then the opening binaries.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vanto/vanto.h"

struct ndesign_options {
  int nodes = 10;
  int arcs = 30;  // at least nodes (the ring)
  int commodities = 3;
  bool undirected = false;
  uint64_t seed = 1;
};

struct ndesign_model {
  int nodes = 0, arcs = 0, commodities = 0;
  bool undirected = false;
  int ncols = 0;
  std::vector<double> obj, lb, ub;
  std::string ctype;
  // Rows, each a sparse list.
  std::vector<std::vector<int>> rind;
  std::vector<std::vector<double>> rval;
  std::string sense;
  std::vector<double> rhs;
  int nrows() const { return int(rhs.size()); }
  int ycol(int a) const { return ncols - arcs + a; }
};

struct ndesign_rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return int(next() % uint64_t(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
};

inline ndesign_model ndesign_generate(const ndesign_options &o) {
  ndesign_model m;
  m.nodes = std::max(4, o.nodes);
  m.arcs = std::max(m.nodes, o.arcs);
  m.commodities = std::max(1, o.commodities);
  m.undirected = o.undirected;
  ndesign_rng rng{o.seed * 0x2545F4914F6CDD1Dull + 11};
  const int N = m.nodes, A = m.arcs, K = m.commodities;
  std::vector<int> tail, head;
  for (int v = 0; v < N; ++v) tail.push_back(v), head.push_back((v + 1) % N);
  while (int(tail.size()) < A) {
    const int u = rng.below(N), v = rng.below(N);
    if (u == v) continue;
    tail.push_back(u);
    head.push_back(v);
  }
  std::vector<int> src, dst;
  std::vector<double> dem;
  double total = 0;
  for (int k = 0; k < K; ++k) {
    const int s = rng.below(N);
    int t = rng.below(N);
    while (t == s) t = rng.below(N);
    src.push_back(s);
    dst.push_back(t);
    dem.push_back(double(rng.between(7, 23)));
    total += dem.back();
  }
  std::vector<double> cost, fixed, cap;
  for (int a = 0; a < A; ++a) {
    cost.push_back(double(rng.between(1, 10)));
    fixed.push_back(double(rng.between(50, 200)));
    cap.push_back(a < N ? total : double(rng.between(11, 37)));
  }
  const int dirs = m.undirected ? 2 : 1;
  const int nflow = K * A * dirs;
  m.ncols = nflow + A;
  auto fcol = [&](int a, int k, int d) { return m.undirected ? k * 2 * A + 2 * a + d : k * A + a; };
  m.obj.assign(size_t(m.ncols), 0.0);
  m.lb.assign(size_t(m.ncols), 0.0);
  m.ub.assign(size_t(m.ncols), 1e20);
  m.ctype.assign(size_t(m.ncols), 'C');
  for (int k = 0; k < K; ++k)
    for (int a = 0; a < A; ++a)
      for (int d = 0; d < dirs; ++d) m.obj[size_t(fcol(a, k, d))] = cost[size_t(a)];
  for (int a = 0; a < A; ++a) {
    m.obj[size_t(m.ycol(a))] = fixed[size_t(a)];
    m.ub[size_t(m.ycol(a))] = 1.0;
    m.ctype[size_t(m.ycol(a))] = 'B';
  }
  for (int k = 0; k < K; ++k)
    for (int v = 0; v < N; ++v) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int a = 0; a < A; ++a)
        for (int d = 0; d < dirs; ++d) {
          const int from = d == 0 ? tail[size_t(a)] : head[size_t(a)];
          const int to = d == 0 ? head[size_t(a)] : tail[size_t(a)];
          if (from == v) ind.push_back(fcol(a, k, d)), val.push_back(1.0);
          if (to == v) ind.push_back(fcol(a, k, d)), val.push_back(-1.0);
        }
      m.rind.push_back(ind);
      m.rval.push_back(val);
      m.sense.push_back('E');
      m.rhs.push_back(v == src[size_t(k)] ? dem[size_t(k)] : (v == dst[size_t(k)] ? -dem[size_t(k)] : 0.0));
    }
  for (int a = 0; a < A; ++a) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int k = 0; k < K; ++k)
      for (int d = 0; d < dirs; ++d) ind.push_back(fcol(a, k, d)), val.push_back(1.0);
    ind.push_back(m.ycol(a));
    val.push_back(-cap[size_t(a)]);
    m.rind.push_back(ind);
    m.rval.push_back(val);
    m.sense.push_back('L');
    m.rhs.push_back(0.0);
  }
  return m;
}

// Loads the model into an empty problem through the API; 0 or the status.
inline int ndesign_load(VNTENVptr env, VNTLPptr lp, const ndesign_model &m) {
  if (int st = VNTnewcols(env, lp, m.ncols, m.obj.data(), m.lb.data(), m.ub.data(), m.ctype.c_str(), nullptr))
    return st;
  std::vector<int> beg, ind;
  std::vector<double> val;
  for (int i = 0; i < m.nrows(); ++i) {
    beg.push_back(int(ind.size()));
    ind.insert(ind.end(), m.rind[size_t(i)].begin(), m.rind[size_t(i)].end());
    val.insert(val.end(), m.rval[size_t(i)].begin(), m.rval[size_t(i)].end());
  }
  return VNTaddrows(env, lp, 0, m.nrows(), int(ind.size()), m.rhs.data(), m.sense.data(), beg.data(), ind.data(),
                    val.data(), nullptr, nullptr);
}
