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
#include "cholesky/chol_factor.h"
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

// The record's structure is well formed and covers exactly the pattern L
// (per column the rows below it, in the final order), plus the zeros of
// relaxed supernodes: the rows below a supernode are the union of the rows
// of its columns below it.
inline void check_factor_structure(const cholfactor *f, const std::vector<std::vector<int32_t>> &L) {
  const int n = f->dim;
  for (int k = 0; k < n; ++k) ASSERT_EQ(f->iperm[f->perm[k]], k);
  double nl = 0, ops = 0;
  ASSERT_EQ(f->panelbeg[0], 0);
  for (int j = 0; j < n; ++j) {
    nl += f->collen[j];
    ops += double(f->collen[j]) * f->collen[j];
    ASSERT_EQ(f->panelbeg[j + 1], f->panelbeg[j] + f->collen[j]);
  }
  EXPECT_EQ(double(f->lnnz), nl);
  EXPECT_EQ(f->opcount, ops);
  for (int h = 0; h < n;) {
    const int last = f->snodemap[h];
    ASSERT_GE(last, h);
    const int w = last - h + 1;
    const int32_t *arr = f->rowlist[h];
    const int c = f->collen[h];
    ASSERT_GE(c, w);
    for (int t = 0; t < w; ++t) {
      ASSERT_EQ(arr[t], h + t);
      if (t > 0) {
        ASSERT_EQ(f->snodemap[h + t], h);
        ASSERT_EQ(f->rowlist[h + t], arr + t);
        ASSERT_EQ(f->collen[h + t], c - t);
      }
    }
    std::set<int32_t> below(arr + w, arr + c), expect;
    for (int x = w + 1; x < c; ++x) ASSERT_LT(arr[x - 1], arr[x]);
    for (int t = 0; t < w; ++t)
      for (int32_t r : L[size_t(h + t)])
        if (r > last) expect.insert(r);
    ASSERT_EQ(below, expect) << "supernode at " << h;
    h = last + 1;
  }
}

// The pattern of L by a plain sparse elimination: column j gathers its
// matrix rows below j and the rows of the columns whose first row below
// them is j.
inline std::vector<std::vector<int32_t>> sparse_elimination(const std::vector<std::vector<int32_t>> &adj,
                                                            const std::vector<int32_t> &perm) {
  const int n = int(adj.size());
  std::vector<int32_t> inv(perm.size(), 0);
  for (int k = 0; k < n; ++k) inv[size_t(perm[size_t(k)])] = k;
  std::vector<std::vector<int32_t>> L{size_t(n)}, kids{size_t(n)};
  for (int j = 0; j < n; ++j) {
    std::set<int32_t> s;
    for (int32_t w : adj[size_t(perm[size_t(j)])])
      if (inv[size_t(w)] > j) s.insert(inv[size_t(w)]);
    for (int32_t c : kids[size_t(j)])
      for (int32_t r : L[size_t(c)])
        if (r > j) s.insert(r);
    L[size_t(j)].assign(s.begin(), s.end());
    if (!s.empty()) kids[size_t(*s.begin())].push_back(j);
  }
  return L;
}
