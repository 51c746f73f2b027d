// Seeded minimum-cost-flow instances for the network benchmarks:
// transportation problems, k x k grids between a source and a sink,
// assignment problems, random networks on a spanning cycle and wide
// transportation problems. Every instance is feasible by construction: a flow
// within the capacities is drawn first and the supplies are its imbalances
// (or, for grids, unit paths from the source to the sink are routed first).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

struct netgen_instance {
  std::string name;
  std::vector<double> supply;
  std::vector<int> tail, head;
  std::vector<double> lb, ub, cost;
  int nnodes() const { return int(supply.size()); }
  int narcs() const { return int(tail.size()); }
  void add_arc(int t, int h, double u, double c) {
    tail.push_back(t);
    head.push_back(h);
    lb.push_back(0.0);
    ub.push_back(u);
    cost.push_back(c);
  }
};

namespace netgen_detail {
inline int uniform(std::mt19937_64 &rng, int lo, int hi) {
  return lo + int(rng() % uint64_t(hi - lo + 1));
}
// Supplies from a flow x drawn on the arcs: outflow minus inflow.
inline void supplies_from_flow(netgen_instance *g, const std::vector<double> &x) {
  g->supply.assign(g->supply.size(), 0.0);
  for (int j = 0; j < g->narcs(); ++j) {
    g->supply[size_t(g->tail[size_t(j)])] += x[size_t(j)];
    g->supply[size_t(g->head[size_t(j)])] -= x[size_t(j)];
  }
}
}  // namespace netgen_detail

// Transportation: arcs/20 sources with 20 arcs each to arcs/40 sinks, costs
// 1-100, a capacity of 10-100 on a third of the arcs.
inline netgen_instance netgen_transport(int arcs, uint64_t seed) {
  using namespace netgen_detail;
  std::mt19937_64 rng(seed);
  const int deg = 20, S = std::max(1, arcs / deg), D = std::max(2, S / 2);
  netgen_instance g;
  g.name = "transport-" + std::to_string(arcs);
  g.supply.assign(size_t(S + D), 0.0);
  std::vector<double> x;
  for (int i = 0; i < S; ++i)
    for (int k = 0; k < deg; ++k) {
      const bool capped = uniform(rng, 0, 2) == 0;
      const double u = capped ? uniform(rng, 10, 100) : 1e20;
      g.add_arc(i, S + uniform(rng, 0, D - 1), u, uniform(rng, 1, 100));
      x.push_back(uniform(rng, 0, 1) ? uniform(rng, 0, 10) : 0.0);
    }
  supplies_from_flow(&g, x);
  return g;
}

// Grid: k x k nodes with arcs to the four neighbours (costs 1-100,
// capacities 20-100), a source feeding the first column and a sink fed by
// the last; 2k paths of 1-5 units routed from the source to the sink.
inline netgen_instance netgen_grid(int k, uint64_t seed) {
  using namespace netgen_detail;
  std::mt19937_64 rng(seed);
  netgen_instance g;
  g.name = "grid-" + std::to_string(k) + "x" + std::to_string(k);
  const int src = k * k, snk = k * k + 1;
  g.supply.assign(size_t(k * k + 2), 0.0);
  auto id = [k](int r, int c) { return r * k + c; };
  // Arc index of (from, direction): right, left, down, up.
  std::vector<int> arc_of(static_cast<size_t>(4 * k * k), -1);
  const int dr[] = {0, 0, 1, -1}, dc[] = {1, -1, 0, 0};
  for (int r = 0; r < k; ++r)
    for (int c = 0; c < k; ++c)
      for (int d = 0; d < 4; ++d) {
        const int r2 = r + dr[d], c2 = c + dc[d];
        if (r2 < 0 || r2 >= k || c2 < 0 || c2 >= k) continue;
        arc_of[size_t(4 * id(r, c) + d)] = g.narcs();
        g.add_arc(id(r, c), id(r2, c2), uniform(rng, 20, 100), uniform(rng, 1, 100));
      }
  const int first_io = g.narcs();
  for (int r = 0; r < k; ++r) g.add_arc(src, id(r, 0), 1e20, uniform(rng, 1, 100));
  for (int r = 0; r < k; ++r) g.add_arc(id(r, k - 1), snk, 1e20, uniform(rng, 1, 100));
  std::vector<double> x(static_cast<size_t>(g.narcs()), 0.0);
  double total = 0;
  for (int p = 0; p < 2 * k; ++p) {
    int r = uniform(rng, 0, k - 1), c = 0;
    const double a = uniform(rng, 1, 5);
    std::vector<int> path{first_io + r};
    while (c < k - 1) {
      int d = 0;  // right, sometimes down or up first
      const int turn = uniform(rng, 0, 3);
      if (turn == 0 && r + 1 < k) d = 2;
      if (turn == 1 && r > 0) d = 3;
      path.push_back(arc_of[size_t(4 * id(r, c) + d)]);
      r += dr[d];
      c += dc[d];
    }
    path.push_back(first_io + k + r);
    bool fits = true;
    for (int j : path) fits = fits && x[size_t(j)] + a <= g.ub[size_t(j)];
    if (!fits) continue;
    for (int j : path) x[size_t(j)] += a;
    total += a;
  }
  g.supply[size_t(src)] = total;
  g.supply[size_t(snk)] = -total;
  return g;
}

// Assignment: n persons and n tasks, a random perfect matching plus random
// further pairs up to 10 arcs per person, costs 1-100, capacities 1.
inline netgen_instance netgen_assignment(int arcs, uint64_t seed) {
  using namespace netgen_detail;
  std::mt19937_64 rng(seed);
  const int deg = 10, n = std::max(2, arcs / deg);
  netgen_instance g;
  g.name = "assignment-" + std::to_string(arcs);
  g.supply.assign(size_t(2 * n), 0.0);
  for (int i = 0; i < n; ++i) {
    g.supply[size_t(i)] = 1;
    g.supply[size_t(n + i)] = -1;
  }
  std::vector<int> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), rng);
  for (int i = 0; i < n; ++i) {
    g.add_arc(i, n + perm[size_t(i)], 1, uniform(rng, 1, 100));
    for (int k = 1; k < deg; ++k) g.add_arc(i, n + uniform(rng, 0, n - 1), 1, uniform(rng, 1, 100));
  }
  return g;
}

// Random network: arcs/10 nodes on a spanning cycle in random order, the
// other arcs between random distinct nodes; capacities 10-1000, costs
// 1-10,000; the supplies are the imbalances of a flow drawn on 30 % of the
// arcs (up to their capacities).
inline netgen_instance netgen_random(int arcs, uint64_t seed) {
  using namespace netgen_detail;
  std::mt19937_64 rng(seed);
  const int n = std::max(3, arcs / 10);
  netgen_instance g;
  g.name = "random-" + std::to_string(arcs);
  g.supply.assign(size_t(n), 0.0);
  std::vector<int> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), rng);
  for (int i = 0; i < n; ++i)
    g.add_arc(perm[size_t(i)], perm[size_t((i + 1) % n)], uniform(rng, 10, 1000), uniform(rng, 1, 10000));
  while (g.narcs() < std::max(arcs, n)) {
    const int t = uniform(rng, 0, n - 1), h = uniform(rng, 0, n - 2);
    g.add_arc(t, h < t ? h : h + 1, uniform(rng, 10, 1000), uniform(rng, 1, 10000));
  }
  std::vector<double> x(static_cast<size_t>(g.narcs()), 0.0);
  for (int j = 0; j < g.narcs(); ++j)
    if (uniform(rng, 0, 9) < 3) x[size_t(j)] = uniform(rng, 0, int(g.ub[size_t(j)]));
  supplies_from_flow(&g, x);
  return g;
}

// Wide transportation: arcs/50 sources, each with arcs to 50 distinct sinks
// of as many sinks, costs 1-10,000, no capacities; the supplies are the
// imbalances of a flow of 1-1000 drawn on 30 % of the arcs.
inline netgen_instance netgen_wide_transport(int arcs, uint64_t seed) {
  using namespace netgen_detail;
  std::mt19937_64 rng(seed);
  const int deg = 50, S = std::max(1, arcs / deg), D = std::max(deg, S);
  netgen_instance g;
  g.name = "transport50-" + std::to_string(arcs);
  g.supply.assign(size_t(S + D), 0.0);
  std::vector<double> x;
  std::vector<int> picked;
  for (int i = 0; i < S; ++i) {
    picked.clear();
    while (int(picked.size()) < deg) {
      const int k = uniform(rng, 0, D - 1);
      if (std::find(picked.begin(), picked.end(), k) == picked.end()) picked.push_back(k);
    }
    for (int k : picked) {
      g.add_arc(i, S + k, 1e20, uniform(rng, 1, 10000));
      x.push_back(uniform(rng, 0, 9) < 3 ? uniform(rng, 1, 1000) : 0.0);
    }
  }
  supplies_from_flow(&g, x);
  return g;
}

// Writes the instance as a DIMACS minimum-cost-flow file; infinite
// capacities are written as the total supply, which no flow of a
// minimum-cost solution exceeds on one arc. False when the file cannot be
// written.
inline bool netgen_write_dimacs(const netgen_instance &g, const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  double total = 0;
  for (double s : g.supply) total += s > 0 ? s : 0;
  std::fprintf(f, "c %s\np min %d %d\n", g.name.c_str(), g.nnodes(), g.narcs());
  for (int v = 0; v < g.nnodes(); ++v)
    if (g.supply[size_t(v)] != 0) std::fprintf(f, "n %d %.17g\n", v + 1, g.supply[size_t(v)]);
  for (int j = 0; j < g.narcs(); ++j) {
    const double u = g.ub[size_t(j)] >= 1e20 ? total : g.ub[size_t(j)];
    std::fprintf(f, "a %d %d %.17g %.17g %.17g\n", g.tail[size_t(j)] + 1, g.head[size_t(j)] + 1, g.lb[size_t(j)], u,
                 g.cost[size_t(j)]);
  }
  return std::fclose(f) == 0;
}
