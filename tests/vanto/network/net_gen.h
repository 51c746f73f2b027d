// Seeded min-cost-flow instances for the network simplex tests, and the
// same instance solved as an LP (node-arc incidence) for comparison.
#pragma once
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vanto/vanto.h"

struct gen_net {
  int objsen = 1;
  std::vector<double> supply;
  std::vector<int> tail, head;
  std::vector<double> lb, ub, cost;
  int nnodes() const { return int(supply.size()); }
  int narcs() const { return int(tail.size()); }
  // Appends the arc t -> h with bounds 0 and u and cost c.
  void add_arc(int t, int h, double u, double c) {
    tail.push_back(t);
    head.push_back(h);
    lb.push_back(0);
    ub.push_back(u);
    cost.push_back(c);
  }
  int copy_to(VNTENVptr env, VNTNETptr net) const {
    return VNTNETcopynet(env, net, objsen, nnodes(), supply.data(), nullptr, narcs(), tail.data(), head.data(),
                         lb.data(), ub.data(), cost.data(), nullptr);
  }
};

// A feasible transportation-like network: m sources, n sinks, about
// `degree` arcs per source (always one to sink i mod n so that every
// source reaches a sink), costs 1..100, capacities on a third of the arcs,
// plus uncapacitated transshipment arcs between random sinks.
inline gen_net gen_transport(int m, int n, int degree, uint32_t seed) {
  std::mt19937 rng(seed);
  gen_net g;
  g.supply.assign(size_t(m + n), 0.0);
  std::uniform_int_distribution<int> cost(1, 100), amount(1, 50), sink(0, n - 1), three(0, 2);
  double total = 0;
  for (int i = 0; i < m; ++i) {
    const double s = amount(rng);
    g.supply[size_t(i)] = s;
    total += s;
    g.add_arc(i, m + i % n, 1e20, cost(rng));
    for (int k = 1; k < degree; ++k)
      g.add_arc(i, m + sink(rng), three(rng) == 0 ? double(amount(rng)) : 1e20, cost(rng));
  }
  // Demands share the total; transshipment between sinks keeps it feasible.
  for (int j = 0; j < n; ++j) g.supply[size_t(m + j)] = -std::floor(total / n);
  g.supply[size_t(m)] -= total - n * std::floor(total / n);
  for (int j = 0; j < n; ++j) {
    g.add_arc(m + j, m + (j + 1) % n, 1e20, cost(rng));
    g.add_arc(m + sink(rng), m + j, 1e20, cost(rng));
  }
  return g;
}

// A k x k grid with arcs to the four neighbours (costs 1..100, capacities
// 5..20) and one sink fed by the last column; `sources` nodes off the grid
// feed the first column, `supply` units each, through uncapacitated arcs
// (more supply than the grid carries leaves the network infeasible).
inline gen_net gen_grid(int k, int sources, double supply, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> cost(1, 100), cap(5, 20), row(0, k - 1);
  gen_net g;
  const int sink = k * k;
  g.supply.assign(size_t(k * k + 1 + sources), 0.0);
  for (int r = 0; r < k; ++r)
    for (int c = 0; c < k; ++c) {
      const int v = r * k + c;
      if (c + 1 < k) g.add_arc(v, v + 1, cap(rng), cost(rng));
      if (c > 0) g.add_arc(v, v - 1, cap(rng), cost(rng));
      if (r + 1 < k) g.add_arc(v, v + k, cap(rng), cost(rng));
      if (r > 0) g.add_arc(v, v - k, cap(rng), cost(rng));
    }
  for (int r = 0; r < k; ++r) g.add_arc(r * k + k - 1, sink, 1e20, cost(rng));
  for (int s = 0; s < sources; ++s) {
    const int v = sink + 1 + s;
    g.supply[size_t(v)] = supply;
    g.supply[size_t(sink)] -= supply;
    for (int d = 0; d < 3; ++d) g.add_arc(v, row(rng) * k, 1e20, cost(rng));
  }
  return g;
}

// The LP of a network: one equality row per node (rhs = supply), one
// column per arc with +1 in the tail's row and -1 in the head's row.
inline int solve_as_lp(VNTENVptr env, const gen_net &g, bool dual, double *obj) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "netlp");
  if (st) return st;
  const int n = g.narcs(), m = g.nnodes();
  std::vector<int> beg(static_cast<size_t>(n)), cnt(static_cast<size_t>(n)), ind;
  std::vector<double> val;
  for (int j = 0; j < n; ++j) {
    beg[size_t(j)] = int(ind.size());
    if (g.tail[size_t(j)] != g.head[size_t(j)]) {
      ind.push_back(g.tail[size_t(j)]);
      val.push_back(1.0);
      ind.push_back(g.head[size_t(j)]);
      val.push_back(-1.0);
    }
    cnt[size_t(j)] = int(ind.size()) - beg[size_t(j)];
  }
  std::vector<char> sense(size_t(m), 'E');
  st = VNTcopylp(env, lp, n, m, g.objsen, g.cost.data(), g.supply.data(), sense.data(), beg.data(), cnt.data(),
                 ind.data(), val.data(), g.lb.data(), g.ub.data(), nullptr);
  if (!st) st = dual ? VNTdualopt(env, lp) : VNTprimopt(env, lp);
  if (!st) st = VNTgetstat(env, lp) == VNT_STAT_OPTIMAL ? 0 : -VNTgetstat(env, lp);
  if (!st) st = VNTgetobjval(env, lp, obj);
  VNTfreeprob(env, &lp);
  return st;
}
