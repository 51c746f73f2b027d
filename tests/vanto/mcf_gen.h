// Multicommodity network-flow LPs in the node-arc formulation, generated
// from a seed with a random generator of its own (so that the same seed
// gives the same model on every platform and library):
//
//   min  sum_{a,k} c_a x_{a,k}
//   s.t. sum_{a out of v} x_{a,k} - sum_{a into v} x_{a,k} = b_{v,k}
//                                          (every node v, commodity k)
//        sum_k x_{a,k} <= u_a              (every arc a: joint capacity)
//        x_{a,k} >= 0
//
// where commodity k sends d_k units from its source s_k to its sink t_k
// (b = d_k at s_k, -d_k at t_k, 0 elsewhere). The graph is a directed ring
// through all nodes (so that every node reaches every other) plus random
// arcs. Feasibility is built in: every commodity is first routed along a
// random path, and every arc gets at least the flow of that routing as
// capacity; arcs of cheap cost get little room beyond that, so the cheapest
// routing is cut off by the capacities and the joint rows bind.
//
// Rows: first the conservation rows, node-major within a commodity
// (commodity 0 nodes 0..N-1, then commodity 1, ...), then the capacity rows
// of the arcs; columns x_{a,k} commodity-major (k * A + a). Names fit
// fixed-format MPS (at most 8 characters): rows R<number>, columns
// X<number>.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct mcf_options {
  int nodes = 20;
  int arcs = 60;  // at least nodes (the ring)
  int commodities = 4;
  uint64_t seed = 1;
};

struct mcf_model {
  int nodes = 0, arcs = 0, commodities = 0;
  std::vector<int> tail, head;     // per arc
  std::vector<double> cost, cap;   // per arc
  std::vector<int> source, sink;   // per commodity
  std::vector<double> demand;      // per commodity
  int rows() const { return nodes * commodities + arcs; }
  int cols() const { return arcs * commodities; }
  int col(int a, int k) const { return k * arcs + a; }
  int conservation_row(int v, int k) const { return k * nodes + v; }
  int capacity_row(int a) const { return nodes * commodities + a; }
};

// splitmix64: small, fast, and the same everywhere.
struct mcf_rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return int(next() % uint64_t(n)); }  // 0..n-1
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
};

inline mcf_model mcf_generate(const mcf_options &o) {
  mcf_model m;
  m.nodes = std::max(3, o.nodes);
  m.arcs = std::max(m.nodes, o.arcs);
  m.commodities = std::max(1, o.commodities);
  mcf_rng rng{o.seed * 0x2545F4914F6CDD1Dull + 7};
  const int N = m.nodes;
  // Ring, then random arcs without self-loops.
  for (int v = 0; v < N; ++v) {
    m.tail.push_back(v);
    m.head.push_back((v + 1) % N);
  }
  while (int(m.tail.size()) < m.arcs) {
    const int u = rng.below(N), v = rng.below(N);
    if (u == v) continue;
    m.tail.push_back(u);
    m.head.push_back(v);
  }
  for (int a = 0; a < m.arcs; ++a) m.cost.push_back(double(rng.between(1, 100)));
  // Out-arc lists for the routing.
  std::vector<std::vector<int>> out(static_cast<size_t>(N));
  for (int a = 0; a < m.arcs; ++a) out[size_t(m.tail[size_t(a)])].push_back(a);
  std::vector<double> load(size_t(m.arcs), 0.0);
  std::vector<int> pred(static_cast<size_t>(N)), queue;
  for (int k = 0; k < m.commodities; ++k) {
    int s = rng.below(N), t = rng.below(N);
    while (t == s) t = rng.below(N);
    const double d = double(rng.between(5, 50));
    m.source.push_back(s);
    m.sink.push_back(t);
    m.demand.push_back(d);
    // Breadth-first search from s with the out-arcs of each node visited
    // from a random offset: a random shortest path (in arcs) to t.
    std::fill(pred.begin(), pred.end(), -2);
    pred[size_t(s)] = -1;
    queue.assign(1, s);
    for (size_t q = 0; q < queue.size() && pred[size_t(t)] == -2; ++q) {
      const std::vector<int> &o = out[size_t(queue[q])];
      const size_t off = o.empty() ? 0 : size_t(rng.below(int(o.size())));
      for (size_t i = 0; i < o.size(); ++i) {
        const int a = o[(off + i) % o.size()];
        const int h = m.head[size_t(a)];
        if (pred[size_t(h)] != -2) continue;
        pred[size_t(h)] = a;
        queue.push_back(h);
      }
    }
    for (int v = t; v != s;) {
      const int a = pred[size_t(v)];
      load[size_t(a)] += d;
      v = m.tail[size_t(a)];
    }
  }
  // Capacities: the routed load plus room that shrinks with the cost, so
  // that cheap arcs are the ones that fill up.
  double total = 0.0;
  for (double d : m.demand) total += d;
  for (int a = 0; a < m.arcs; ++a) {
    const double room = double(rng.between(0, int(std::max(1.0, 4.0 * total / m.commodities))));
    const double c = m.cost[size_t(a)] / 100.0;
    m.cap.push_back(load[size_t(a)] + std::floor(room * c * c));
  }
  return m;
}

// Writes the model as fixed-format MPS (all numbers are integers); false
// when the file cannot be written.
inline bool mcf_write_mps(const mcf_model &m, const std::string &path, const std::string &name) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "NAME          %s\nROWS\n N  COST\n", name.c_str());
  for (int r = 0; r < m.nodes * m.commodities; ++r) std::fprintf(f, " E  R%d\n", r);
  for (int a = 0; a < m.arcs; ++a) std::fprintf(f, " L  R%d\n", m.capacity_row(a));
  std::fprintf(f, "COLUMNS\n");
  for (int k = 0; k < m.commodities; ++k)
    for (int a = 0; a < m.arcs; ++a) {
      char cname[16];
      std::snprintf(cname, sizeof cname, "X%d", m.col(a, k));
      char r0[16], r1[16], r2[16];
      std::snprintf(r0, sizeof r0, "R%d", m.conservation_row(m.tail[size_t(a)], k));
      std::snprintf(r1, sizeof r1, "R%d", m.conservation_row(m.head[size_t(a)], k));
      std::snprintf(r2, sizeof r2, "R%d", m.capacity_row(a));
      std::fprintf(f, "    %-8s  %-8s  %12.0f   %-8s  %12.0f\n", cname, "COST", m.cost[size_t(a)], r0, 1.0);
      std::fprintf(f, "    %-8s  %-8s  %12.0f   %-8s  %12.0f\n", cname, r1, -1.0, r2, 1.0);
    }
  std::fprintf(f, "RHS\n");
  for (int k = 0; k < m.commodities; ++k) {
    char r1[16], r2[16];
    std::snprintf(r1, sizeof r1, "R%d", m.conservation_row(m.source[size_t(k)], k));
    std::snprintf(r2, sizeof r2, "R%d", m.conservation_row(m.sink[size_t(k)], k));
    std::fprintf(f, "    %-8s  %-8s  %12.0f   %-8s  %12.0f\n", "RHS", r1, m.demand[size_t(k)], r2, -m.demand[size_t(k)]);
  }
  for (int a = 0; a < m.arcs; ++a) {
    char r[16];
    std::snprintf(r, sizeof r, "R%d", m.capacity_row(a));
    std::fprintf(f, "    %-8s  %-8s  %12.0f\n", "RHS", r, m.cap[size_t(a)]);
  }
  std::fprintf(f, "ENDATA\n");
  return std::fclose(f) == 0;
}
