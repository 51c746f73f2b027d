// Helpers of the sparse Cholesky tests: graphs and symmetric patterns built
// from edge lists, seeded random patterns, and the pattern of L computed by
// a plain dense elimination.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/mem.h"
#include "cholesky/chol_order.h"

using edge_list = std::vector<std::pair<int, int>>;

// Adjacency lists (both ends, no loops, no duplicates) of n vertices.
inline std::vector<std::vector<int32_t>> adjacency(int n, const edge_list &edges) {
  std::vector<std::set<int32_t>> s{size_t(n)};
  for (auto [a, b] : edges)
    if (a != b) {
      s[size_t(a)].insert(b);
      s[size_t(b)].insert(a);
    }
  std::vector<std::vector<int32_t>> adj{size_t(n)};
  for (int v = 0; v < n; ++v) adj[size_t(v)].assign(s[size_t(v)].begin(), s[size_t(v)].end());
  return adj;
}

// A graph the orderings may consume: lists allocated through the memory layer.
struct test_graph {
  std::vector<int32_t> count;
  std::vector<int32_t *> list;
  explicit test_graph(const std::vector<std::vector<int32_t>> &adj) {
    for (const auto &a : adj) {
      count.push_back(int32_t(a.size()));
      int32_t *l = static_cast<int32_t *>(mem_alloc(std::max<size_t>(a.size(), 1) * sizeof(int32_t)));
      if (!a.empty()) std::memcpy(l, a.data(), a.size() * sizeof(int32_t));
      list.push_back(l);
    }
  }
  ~test_graph() {
    for (int32_t *&l : list) mem_free(&l);
  }
};

inline edge_list random_edges(int n, double density, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  edge_list e;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (u(rng) < density) e.push_back({i, j});
  return e;
}

inline bool is_permutation_of(const std::vector<int32_t> &perm, int n) {
  if (int(perm.size()) != n) return false;
  std::vector<char> seen(size_t(n), 0);
  for (int32_t v : perm) {
    if (v < 0 || v >= n || seen[size_t(v)]) return false;
    seen[size_t(v)] = 1;
  }
  return true;
}

// The symmetric pattern of Q (a diagonal plus the edges) as the Q pattern of
// the symbolic factorization, every column listed.
struct test_qpattern {
  std::vector<int32_t> collist, colpos, cnt, ind;
  std::vector<int64_t> beg;
  cholqpattern q{};
  test_qpattern(int n, const edge_list &edges) {
    auto adj = adjacency(n, edges);
    for (int v = 0; v < n; ++v) {
      collist.push_back(v);
      colpos.push_back(v);
      beg.push_back(int64_t(ind.size()));
      ind.push_back(v);
      for (int32_t w : adj[size_t(v)]) ind.push_back(w);
      cnt.push_back(int32_t(adj[size_t(v)].size()) + 1);
    }
    q = cholqpattern{n, collist.data(), beg.data(), cnt.data(), ind.data(), colpos.data()};
  }
};

// Pattern of L (per column the rows > j) of the symmetric matrix whose
// pattern is adj, ordered by perm (position -> vertex), by dense elimination.
inline std::vector<std::vector<int32_t>> dense_elimination(const std::vector<std::vector<int32_t>> &adj,
                                                           const std::vector<int32_t> &perm) {
  const int n = int(adj.size());
  std::vector<int32_t> inv(perm.size(), 0);
  for (int k = 0; k < n; ++k) inv[size_t(perm[size_t(k)])] = k;
  std::vector<std::vector<char>> a(size_t(n), std::vector<char>(size_t(n), 0));
  for (int v = 0; v < n; ++v)
    for (int32_t w : adj[size_t(v)]) a[size_t(inv[size_t(v)])][size_t(inv[size_t(w)])] = 1;
  std::vector<std::vector<int32_t>> L{size_t(n)};
  for (int j = 0; j < n; ++j) {
    for (int i = j + 1; i < n; ++i)
      if (a[size_t(i)][size_t(j)]) L[size_t(j)].push_back(i);
    for (int32_t r : L[size_t(j)])
      for (int32_t s : L[size_t(j)]) a[size_t(r)][size_t(s)] = 1;
  }
  return L;
}
