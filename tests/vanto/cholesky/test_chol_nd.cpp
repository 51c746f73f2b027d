// Nested dissection: the ordering is a permutation whose separator vertices
// come last and cut the graph into pieces below the stop size, it is
// reproducible from its seed, it beats minimum degree on grids, and it
// equals minimum fill where nothing is dissected.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "base/env.h"
#include "base/mem.h"
#include "chol_testutil.h"
#include "cholesky/chol_nd.h"
#include "cholesky/chol_order.h"
#include "vanto/vanto.h"

namespace {

// A rows x cols grid with 5-point (or, with diag, 9-point) stencil.
edge_list grid_edges(int rows, int cols, bool diag = false) {
  edge_list e;
  auto id = [cols](int r, int c) { return r * cols + c; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (c + 1 < cols) e.push_back({id(r, c), id(r, c + 1)});
      if (r + 1 < rows) e.push_back({id(r, c), id(r + 1, c)});
      if (diag && r + 1 < rows && c + 1 < cols) e.push_back({id(r, c), id(r + 1, c + 1)});
      if (diag && r + 1 < rows && c > 0) e.push_back({id(r, c), id(r + 1, c - 1)});
    }
  return e;
}

struct ordered {
  int status = -1;
  std::vector<int32_t> perm, level;
  int64_t colcount = 0, cost = 0;
};

ordered order(vntenv *env, const std::vector<std::vector<int32_t>> &adj, int method, int32_t seed) {
  const int n = int(adj.size());
  test_graph g(adj);
  ordered o;
  o.perm.assign(size_t(n), -1);
  o.level.assign(size_t(n), 0);
  o.status = chol_order_graph(env, n, g.count.data(), g.list.data(), method, o.level.data(), 1e75, seed,
                              o.perm.data(), &o.colcount, &o.cost);
  return o;
}

class CholNd : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }
  vntenv *env = nullptr;
};

TEST_F(CholNd, StopSizeAndObjective) {
  const std::pair<int32_t, int32_t> sizes[] = {{0, 100}, {99, 100}, {3200, 100}, {3232, 101}, {6400, 200}};
  for (auto [n, stop] : sizes) EXPECT_EQ(chol_nd_stop_size(n), stop) << n;
  EXPECT_EQ(chol_nd_objective(0, 5, 1), 1e74);
  EXPECT_EQ(chol_nd_objective(5, 0, 1), 1e74);
  EXPECT_DOUBLE_EQ(chol_nd_objective(10, 10, 2), 0.02);
  // Imbalance beyond 5 is penalised by 1e10 times the ratio.
  EXPECT_DOUBLE_EQ(chol_nd_objective(60, 10, 3), 3.0 / 600 + 6e10);
  EXPECT_DOUBLE_EQ(chol_nd_objective(50, 10, 3), 3.0 / 500);
}

TEST_F(CholNd, GridOrderingIsAPermutationWithSeparatorsLast) {
  // 70 x 70 = 4900 vertices, stop size 153.
  const int R = 70, C = 70, n = R * C;
  const auto adj = adjacency(n, grid_edges(R, C));
  const ordered nd = order(env, adj, 3, 1);
  ASSERT_EQ(nd.status, 0);
  ASSERT_TRUE(is_permutation_of(nd.perm, n));
  // Separator vertices (level 1) are eliminated after every other one.
  int nsep = 0;
  for (int k = 0; k < n; ++k) nsep += nd.level[size_t(nd.perm[size_t(k)])] == 1;
  ASSERT_GT(nsep, 0);
  for (int k = 0; k < n - nsep; ++k) EXPECT_EQ(nd.level[size_t(nd.perm[size_t(k)])], 0) << k;
  // Without the separators the graph falls apart into pieces below the
  // stop size.
  std::vector<int> comp(size_t(n), -1);
  int largest = 0;
  for (int s = 0; s < n; ++s) {
    if (nd.level[size_t(s)] == 1 || comp[size_t(s)] >= 0) continue;
    std::vector<int> q{s};
    comp[size_t(s)] = s;
    for (size_t h = 0; h < q.size(); ++h)
      for (int32_t u : adj[size_t(q[h])])
        if (nd.level[size_t(u)] == 0 && comp[size_t(u)] < 0) {
          comp[size_t(u)] = s;
          q.push_back(u);
        }
    largest = std::max(largest, int(q.size()));
  }
  EXPECT_LT(largest, chol_nd_stop_size(n));
  // Separators of a grid are thin: about a grid line per cut, at every
  // depth (here some 700 vertices).
  EXPECT_LT(nsep, n / 6);
  // The reported column counts are those of the factor in this order.
  const auto L = sparse_elimination(adj, nd.perm);
  int64_t nl = 0, ops = 0;
  for (const auto &col : L) {
    nl += int64_t(col.size()) + 1;
    ops += (int64_t(col.size()) + 1) * (int64_t(col.size()) + 1);
  }
  EXPECT_EQ(nd.colcount, nl);
  EXPECT_EQ(nd.cost, ops);
}

TEST_F(CholNd, LessFillThanMinimumDegreeOnGrids) {
  struct grid_case {
    int rows, cols;
    bool diag;
    double ratio;  // nested dissection's cost at most this times AMD's
  };
  for (const grid_case &g : {grid_case{80, 80, false, 0.9}, grid_case{60, 100, true, 0.99}}) {
    SCOPED_TRACE(testing::Message() << g.rows << "x" << g.cols << (g.diag ? " 9-point" : " 5-point"));
    const auto adj = adjacency(g.rows * g.cols, grid_edges(g.rows, g.cols, g.diag));
    const ordered amd = order(env, adj, 1, 0);
    const ordered nd = order(env, adj, 3, 1);
    ASSERT_EQ(amd.status, 0);
    ASSERT_EQ(nd.status, 0);
    // The factor cost (sum of squared column counts) is what the choice
    // compares; dissection wins on grids, clearly on the 5-point one.
    EXPECT_LT(double(nd.cost), g.ratio * double(amd.cost)) << nd.cost << " vs " << amd.cost;
    EXPECT_LT(nd.colcount, amd.colcount);
  }
}

TEST_F(CholNd, ReproducibleFromTheSeed) {
  const auto adj = adjacency(3000, random_edges(3000, 0.002, 7));
  const ordered a = order(env, adj, 3, 4);
  const ordered b = order(env, adj, 3, 4);
  ASSERT_EQ(a.status, 0);
  ASSERT_TRUE(is_permutation_of(a.perm, 3000));
  EXPECT_EQ(a.perm, b.perm);
  EXPECT_EQ(a.cost, b.cost);
  EXPECT_EQ(a.level, b.level);
  // Another seed draws other matchings: the separators differ.
  const ordered c = order(env, adj, 3, 5);
  ASSERT_EQ(c.status, 0);
  EXPECT_NE(a.level, c.level);
}

TEST_F(CholNd, SmallOrSplitGraphsAreNotDissected) {
  // Below the stop size method 3 is method 2.
  const auto small = adjacency(90, random_edges(90, 0.08, 3));
  const ordered fill = order(env, small, 2, 0), nd = order(env, small, 3, 9);
  ASSERT_EQ(nd.status, 0);
  EXPECT_EQ(nd.perm, fill.perm);
  EXPECT_EQ(nd.cost, fill.cost);
  // 400 vertices (stop size 100) made of eight separate 50-vertex paths:
  // every component is below the stop size, so nothing is dissected.
  edge_list e;
  for (int p = 0; p < 8; ++p)
    for (int i = 0; i + 1 < 50; ++i) e.push_back({p * 50 + i, p * 50 + i + 1});
  const auto paths = adjacency(400, e);
  const ordered pf = order(env, paths, 2, 0), pn = order(env, paths, 3, 1);
  ASSERT_EQ(pn.status, 0);
  EXPECT_EQ(pn.cost, pf.cost);
  EXPECT_EQ(std::accumulate(pn.level.begin(), pn.level.end(), 0), 0);
}

TEST_F(CholNd, ComponentsAreSplitBreadthFirst) {
  // Two components interleaved in the stretch: {0, 2, 4} as a path 0-4-2
  // and {1, 3}.
  const auto adj = adjacency(5, {{0, 4}, {4, 2}, {1, 3}});
  test_graph g(adj);
  std::vector<int32_t> perm{0, 1, 2, 3, 4}, mark(5, 0), buf(5);
  std::vector<int32_t> start(5, -1), size(5, -1);
  start[0] = 0;
  size[0] = 5;
  int32_t k = 0;
  chol_split_components(env, start.data(), size.data(), &k, g.count.data(), g.list.data(), perm.data(),
                        mark.data(), buf.data());
  EXPECT_EQ(k, 2);
  EXPECT_EQ(perm, (std::vector<int32_t>{0, 4, 2, 1, 3}));
  EXPECT_EQ(start[0], 0);
  EXPECT_EQ(size[0], 3);
  EXPECT_EQ(start[1], 3);
  EXPECT_EQ(size[1], 2);
  EXPECT_EQ(mark, (std::vector<int32_t>(5, 0)));
  // One component: nothing changes.
  std::vector<int32_t> one{3, 1};
  std::vector<int32_t> s1{0}, z1{2};
  chol_split_components(env, s1.data(), z1.data(), &k, g.count.data(), g.list.data(), one.data(), mark.data(),
                        buf.data());
  EXPECT_EQ(k, 1);
  EXPECT_EQ(one, (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(z1[0], 2);
}

TEST_F(CholNd, FmPassTiesGoToSideOneAndBalancedCutsWin) {
  // A path of 9 vertices, every vertex in the separator: the first moves
  // have value 1e74 on both sides and go to side 1.
  const int n = 9;
  edge_list e;
  for (int i = 0; i + 1 < n; ++i) e.push_back({i, i + 1});
  const auto adj = adjacency(n, e);
  test_graph g(adj);
  std::vector<int32_t> weight(size_t(n), 1), label(size_t(n), 2);
  ndrefine ws;
  ASSERT_EQ(chol_nd_refine_alloc(&ws, n, n), 0);
  uint64_t seed = 1;
  int64_t W[3];
  const double obj =
      chol_nd_fm_pass(env, n, n, g.list.data(), g.count.data(), weight.data(), label.data(), &ws, W, &seed);
  ASSERT_GT(ws.nmoves, 0);
  EXPECT_EQ(ws.moveside[0], 1);
  // The result is a labelling with a finite objective whose weights match
  // the labels, and no edge joins the two sides.
  ASSERT_LT(obj, 1e74);
  int64_t cnt[3] = {0, 0, 0};
  for (int v = 0; v < n; ++v) {
    ASSERT_GE(label[size_t(v)], 0);
    ASSERT_LE(label[size_t(v)], 2);
    cnt[label[size_t(v)]]++;
  }
  EXPECT_EQ(cnt[0], W[0]);
  EXPECT_EQ(cnt[1], W[1]);
  EXPECT_EQ(cnt[2], W[2]);
  EXPECT_DOUBLE_EQ(obj, chol_nd_objective(W[0], W[1], W[2]));
  for (auto [a, b] : e) EXPECT_FALSE(label[size_t(a)] + label[size_t(b)] == 1) << a << "-" << b;
  chol_nd_refine_free(&ws);
}

TEST_F(CholNd, SeparatorOfAGridCutsIt) {
  const int R = 30, C = 30, n = R * C;
  const auto adj = adjacency(n, grid_edges(R, C));
  test_graph g(adj);
  std::vector<int32_t> weight(size_t(n), 1), labels(size_t(n), -1), work(size_t(n), 0);
  std::vector<int32_t> part(static_cast<size_t>(n));
  std::iota(part.begin(), part.end(), 0);
  uint64_t seed = 3;
  ASSERT_EQ(chol_nd_separator(env, n, n, g.count.data(), g.list.data(), weight.data(), part.data(), labels.data(),
                              work.data(), &seed),
            0);
  EXPECT_EQ(work, std::vector<int32_t>(size_t(n), 0));
  int64_t cnt[3] = {0, 0, 0};
  for (int32_t l : labels) cnt[l]++;
  EXPECT_GT(cnt[0], 0);
  EXPECT_GT(cnt[1], 0);
  EXPECT_LT(cnt[2], 3 * R);  // about one grid line
  EXPECT_LE(std::max(cnt[0], cnt[1]), 5 * std::min(cnt[0], cnt[1]));
  for (int v = 0; v < n; ++v)
    for (int32_t u : adj[size_t(v)]) EXPECT_FALSE(labels[size_t(v)] + labels[size_t(u)] == 1);
}

TEST_F(CholNd, MemoryFailuresGive1001) {
  const auto adj = adjacency(1200, grid_edges(30, 40));
  int failed = 0;
  for (int64_t k = 1; k < 400; k += 7) {
    test_graph g(adj);
    std::vector<int32_t> perm(1200), level(1200, 0);
    int64_t cc = 0, cost = 0;
    mem_test_fail_at(k);
    const int st = chol_order_graph(env, 1200, g.count.data(), g.list.data(), 3, level.data(), 1e75, 1,
                                    perm.data(), &cc, &cost);
    mem_test_fail_at(0);
    ASSERT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << st;
    failed += st == VNTERR_NO_MEMORY;
    if (st == 0) {
      EXPECT_TRUE(is_permutation_of(perm, 1200));
    }
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
