// Automorphism search on a table of coloured graphs with known group
// orders; stored generators are checked edge by edge.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "symm/symm_search.h"
#include "vanto/vanto.h"

namespace {

struct testgraph {
  int64_t n = 0;
  std::vector<int64_t> edges;
  std::vector<int64_t> colours;
  void edge(int64_t a, int64_t b) {
    edges.push_back(a);
    edges.push_back(b);
  }
  int64_t nedges() const { return int64_t(edges.size() / 2); }
};

testgraph cycle(int64_t n) {
  testgraph g;
  g.n = n;
  for (int64_t v = 0; v < n; ++v) g.edge(v, (v + 1) % n);
  return g;
}
testgraph complete(int64_t n) {
  testgraph g;
  g.n = n;
  for (int64_t a = 0; a < n; ++a)
    for (int64_t b = a + 1; b < n; ++b) g.edge(a, b);
  return g;
}
testgraph bipartite(int64_t m, int64_t n) {
  testgraph g;
  g.n = m + n;
  for (int64_t a = 0; a < m; ++a)
    for (int64_t b = 0; b < n; ++b) g.edge(a, m + b);
  return g;
}
testgraph petersen() {
  testgraph g;
  g.n = 10;
  for (int64_t i = 0; i < 5; ++i) {
    g.edge(i, (i + 1) % 5);          // outer cycle
    g.edge(5 + i, 5 + (i + 2) % 5);  // inner pentagram
    g.edge(i, 5 + i);                // spokes
  }
  return g;
}
testgraph hypercube(int d) {
  testgraph g;
  g.n = int64_t(1) << d;
  for (int64_t v = 0; v < g.n; ++v)
    for (int b = 0; b < d; ++b)
      if ((v ^ (int64_t(1) << b)) > v) g.edge(v, v ^ (int64_t(1) << b));
  return g;
}
// Paley graph of a prime q = 1 mod 4: a ~ b when b - a is a square.
testgraph paley(int64_t q) {
  testgraph g;
  g.n = q;
  std::vector<char> sq(size_t(q), 0);
  for (int64_t x = 1; x < q; ++x) sq[size_t(x * x % q)] = 1;
  for (int64_t a = 0; a < q; ++a)
    for (int64_t b = a + 1; b < q; ++b)
      if (sq[size_t(b - a)]) g.edge(a, b);
  return g;
}
// k x k rook's graph: same row or same column.
testgraph rook(int64_t k) {
  testgraph g;
  g.n = k * k;
  for (int64_t a = 0; a < g.n; ++a)
    for (int64_t b = a + 1; b < g.n; ++b)
      if (a / k == b / k || a % k == b % k) g.edge(a, b);
  return g;
}
testgraph copies(const testgraph &h, int64_t k) {
  testgraph g;
  g.n = h.n * k;
  for (int64_t c = 0; c < k; ++c)
    for (size_t e = 0; e < h.edges.size(); e += 2) g.edge(c * h.n + h.edges[e], c * h.n + h.edges[e + 1]);
  return g;
}
// Three columns on a directed triangle: each arc i -> i+1 is a path
// i - m - t - (i+1) through two differently coloured vertices, so only the
// rotations remain.
testgraph chiral_triangle() {
  testgraph g;
  g.n = 9;
  g.colours = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  for (int64_t i = 0; i < 3; ++i) {
    g.edge(i, 3 + i);
    g.edge(3 + i, 6 + i);
    g.edge(6 + i, (i + 1) % 3);
  }
  return g;
}

struct result {
  double order = 0;
  int capped = 0;
  int status = 0;
  int64_t failed = 0;
  std::vector<symmgenerator> gens;
};

// Runs the search with every vertex a column vertex (ncol: how many of
// the first vertices are).
result run(testgraph g, vntenv *env = nullptr, int64_t ncol = -1, int64_t cap = -1) {
  if (g.colours.empty()) g.colours.assign(size_t(g.n), 0);
  if (ncol < 0) ncol = g.n;
  int64_t ncolours = 0;
  for (int64_t c : g.colours) ncolours = std::max(ncolours, c + 1);
  symmsearch *s = symm_search_create(env, g.n, ncolours, g.nedges(), g.edges.data(), g.n, int32_t(ncol),
                                     int32_t(g.n - ncol), nullptr, nullptr);
  result r;
  if (!s) return r;
  EXPECT_EQ(symm_partition_init(s, g.colours.data(), nullptr), 0);
  if (cap >= 0) symm_search_set_step_cap(s, cap);
  r.status = symm_search(s, nullptr, nullptr);
  r.order = std::exp(symm_search_log_group(s));
  r.capped = symm_search_capped(s);
  r.failed = symm_search_failed_tests(s);
  r.gens = symm_search_generators(s);
  symm_search_free(&s);
  EXPECT_EQ(s, nullptr);
  return r;
}

// The permutation a generator's cycles describe, checked against the graph.
bool generator_is_automorphism(const testgraph &g, const symmgenerator &gen) {
  std::vector<int64_t> perm(size_t(g.n));
  for (int64_t v = 0; v < g.n; ++v) perm[size_t(v)] = v;
  const auto &c = gen.cycles;
  size_t i = 0;
  while (i < c.size()) {
    size_t j = i + 1;
    while (c[j] != c[i]) ++j;
    for (size_t k = i; k < j; ++k) perm[size_t(c[k])] = c[k + 1];
    i = j + 1;
  }
  std::vector<int64_t> colours = g.colours;
  if (colours.empty()) colours.assign(size_t(g.n), 0);
  return symm_graph_perm_is_automorphism(g.n, colours.data(), g.nedges(), g.edges.data(), perm.data());
}

struct ordercase {
  const char *name;
  std::function<testgraph()> make;
  double order;
};

TEST(SymmSearch, GroupOrdersOfKnownGraphs) {
  const testgraph pet = petersen();
  const std::vector<ordercase> cases = {
      {"C5", [] { return cycle(5); }, 10},
      {"C8", [] { return cycle(8); }, 16},
      {"K4", [] { return complete(4); }, 24},
      {"K6", [] { return complete(6); }, 720},
      {"K2,3", [] { return bipartite(2, 3); }, 12},
      {"K3,3", [] { return bipartite(3, 3); }, 72},
      {"K3,4", [] { return bipartite(3, 4); }, 144},
      {"Petersen", [] { return petersen(); }, 120},
      {"3 x C5", [] { return copies(cycle(5), 3); }, 1000.0 * 6},
      {"2 x Petersen", [&] { return copies(pet, 2); }, 120.0 * 120 * 2},
      {"4 x K3", [] { return copies(complete(3), 4); }, 6.0 * 6 * 6 * 6 * 24},
      {"K12", [] { return complete(12); }, 479001600.0},
      {"Q5", [] { return hypercube(5); }, 32.0 * 120},
      {"Paley(13)", [] { return paley(13); }, 78},
      {"Paley(29)", [] { return paley(29); }, 406},
      {"rook 4x4", [] { return rook(4); }, 24.0 * 24 * 2},
  };
  int64_t failed = 0;
  for (const ordercase &c : cases) {
    SCOPED_TRACE(c.name);
    const testgraph g = c.make();
    const result r = run(g);
    EXPECT_EQ(r.status, 0);
    // The table is small enough for every search to end below its cap.
    EXPECT_EQ(r.capped, 0);
    if (!r.capped) {
      EXPECT_NEAR(r.order, c.order, 1e-6 * c.order);
    }
    EXPECT_FALSE(r.gens.empty());
    for (const symmgenerator &gen : r.gens) EXPECT_TRUE(generator_is_automorphism(g, gen));
    failed += r.failed;
  }
  // Some candidate mappings of equal-shaped partitions were not
  // automorphisms, and none of them was stored.
  EXPECT_GT(failed, 0);
}

TEST(SymmSearch, DistinctColoursGiveTheTrivialGroup) {
  testgraph g = cycle(6);
  g.colours = {0, 1, 2, 3, 4, 5};
  const result r = run(g);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.gens.empty());
  EXPECT_DOUBLE_EQ(r.order, 1.0);
}

TEST(SymmSearch, ThreeCycleIsStored) {
  const testgraph g = chiral_triangle();
  const result r = run(g, nullptr, 3);
  ASSERT_EQ(r.gens.size(), 1u);
  // One cycle over the three columns, written with its first vertex
  // repeated, turning each column onto the next (the other vertices move
  // along but are not columns).
  const std::vector<int32_t> &c = r.gens[0].cycles;
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], c[3]);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(c[k + 1], (c[k] + 1) % 3);
  EXPECT_NEAR(r.order, 3.0, 1e-9);
}

TEST(SymmSearch, OnlyIntegerColumnsAreBranchedOn) {
  // A 4-cycle of columns: as 'C' columns nothing is branched on, so the
  // first leaf is completed without alternatives and no generator found.
  testgraph g = cycle(4);
  g.colours.assign(4, 0);
  const std::string cont(4, 'C');
  symmsearch *s = symm_search_create(nullptr, 4, 1, g.nedges(), g.edges.data(), 4, 4, 0, cont.data(), nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(symm_partition_init(s, g.colours.data(), nullptr), 0);
  EXPECT_EQ(symm_search(s, nullptr, nullptr), 0);
  EXPECT_EQ(symm_search_base_count(s), 0);
  EXPECT_TRUE(symm_search_generators(s).empty());
  symm_search_free(&s);
}

TEST(SymmSearch, StepCapStopsQuietly) {
  // K12 needs 22 steps; with a cap of 15 the search stops with what it
  // found: a proper part of the group, every generator still valid.
  const testgraph g = complete(12);
  EXPECT_EQ(run(g).capped, 0);
  const result r = run(g, nullptr, -1, 15);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.capped, 1);
  EXPECT_LT(r.order, 479001600.0);
  EXPECT_FALSE(r.gens.empty());
  for (const symmgenerator &gen : r.gens) EXPECT_TRUE(generator_is_automorphism(g, gen));
}

TEST(SymmSearch, AbortMapsToMipStatus) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  volatile int stop = 1;
  ASSERT_EQ(VNTsetterminate(env, &stop), 0);
  const result r = run(complete(12), env);
  EXPECT_EQ(r.status, -VNTMIP_ABORT_INFEAS);
  VNTcloseVANTO(&env);
  // A time limit already passed and a tick limit already reached.
  for (int limit : {108, 132}) {
    SCOPED_TRACE(limit);
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    if (limit == 108) env_set_time_limit(env, -1.0);
    else env_set_tick_limit(env, 0);
    EXPECT_EQ(run(complete(12), env).status, -limit);
    VNTcloseVANTO(&env);
  }
}

TEST(SymmSearch, EdgeCheckRefusesEqualShapedFalseMaps) {
  // A hexagon and two triangles: every vertex has degree 2, so refinement
  // alone never separates them; a map sending the hexagon onto the
  // triangles is no automorphism.
  testgraph g = cycle(6);
  for (int64_t t = 0; t < 2; ++t)
    for (int64_t i = 0; i < 3; ++i) g.edge(6 + 3 * t + i, 6 + 3 * t + (i + 1) % 3);
  g.n = 12;
  std::vector<int64_t> colours(12, 0), perm(12);
  for (int64_t v = 0; v < 12; ++v) perm[size_t(v)] = (v + 6) % 12;
  EXPECT_FALSE(symm_graph_perm_is_automorphism(12, colours.data(), g.nedges(), g.edges.data(), perm.data()));
  for (int64_t v = 0; v < 12; ++v) perm[size_t(v)] = v < 6 ? (v + 1) % 6 : v;
  EXPECT_TRUE(symm_graph_perm_is_automorphism(12, colours.data(), g.nedges(), g.edges.data(), perm.data()));
  const result r = run(g);
  EXPECT_EQ(r.capped, 0);
  EXPECT_NEAR(r.order, 12.0 * 72.0, 1e-6);
  for (const symmgenerator &gen : r.gens) EXPECT_TRUE(generator_is_automorphism(g, gen));
}

}  // namespace
