// Approximate minimum degree / minimum fill ordering: the orders it must
// give on graphs whose elimination is known, constraint levels, dense
// vertices, determinism and the abort test.
#include <gtest/gtest.h>

#include "base/env.h"
#include "chol_testutil.h"
#include "cholesky/chol_order.h"
#include "vanto/vanto.h"

namespace {

class CholAmd : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }

  struct result {
    int status;
    std::vector<int32_t> perm, level;
    int64_t colcount, cost;
  };
  result order(int mode, int n, const edge_list &edges, std::vector<int32_t> level = {}) {
    test_graph g(adjacency(n, edges));
    if (level.empty()) level.assign(size_t(n), 0);
    result r{0, std::vector<int32_t>(size_t(n), -1), level, -1, -1};
    double last = 0.0;
    r.status = chol_min_degree(env, mode, n, g.count.data(), g.list.data(), r.level.data(), 0.0, r.perm.data(),
                               nullptr, &r.colcount, &r.cost, &last);
    for (int32_t *l : g.list) EXPECT_EQ(l, nullptr);  // consumed
    for (int32_t c : g.count) EXPECT_EQ(c, 0);
    return r;
  }
  VNTENVptr env = nullptr;
};

edge_list complete(int n) {
  edge_list e;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) e.push_back({i, j});
  return e;
}

TEST_F(CholAmd, NoEdgesGiveTheReversedIdentity) {
  for (int mode : {0, 1}) {
    const result r = order(mode, 7, {});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.perm, (std::vector<int32_t>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(r.colcount, 7);
    EXPECT_EQ(r.cost, 7);
  }
}

TEST_F(CholAmd, CompleteGraphCountsDownToOne) {
  for (int mode : {0, 1})
    for (int n : {2, 5, 30}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " n " << n);
      const result r = order(mode, n, complete(n));
      ASSERT_EQ(r.status, 0);
      EXPECT_TRUE(is_permutation_of(r.perm, n));
      int64_t sq = 0;
      for (int k = 1; k <= n; ++k) sq += int64_t(k) * k;
      EXPECT_EQ(r.colcount, int64_t(n) * (n + 1) / 2);
      EXPECT_EQ(r.cost, sq);
    }
}

TEST_F(CholAmd, PathAndStarCountsAreExact) {
  // A path eliminated from its ends and a star eliminated leaves first both
  // factor with no fill: counts 2, ..., 2, 1.
  edge_list path, star;
  for (int i = 0; i + 1 < 10; ++i) path.push_back({i, i + 1});
  for (int i = 1; i < 6; ++i) star.push_back({0, i});
  for (const auto &[n, edges] : {std::pair{10, path}, std::pair{6, star}}) {
    const result r = order(0, n, edges);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(is_permutation_of(r.perm, n));
    EXPECT_EQ(r.colcount, 2 * (n - 1) + 1);
    EXPECT_EQ(r.cost, 4 * (n - 1) + 1);
  }
}

TEST_F(CholAmd, LevelsAreEliminatedInOrderAndNeverMerged) {
  // A complete graph would be one supervariable; with alternating levels the
  // level-1 vertices must still all follow the level-0 ones.
  const int n = 12;
  std::vector<int32_t> level(n, 0);
  for (int v = 0; v < n; ++v) level[size_t(v)] = v % 2;
  for (int mode : {0, 1}) {
    for (const edge_list &edges : {complete(n), random_edges(n, 0.4, 3u)}) {
      const result r = order(mode, n, edges, level);
      ASSERT_EQ(r.status, 0);
      ASSERT_TRUE(is_permutation_of(r.perm, n));
      for (int k = 0; k < n; ++k) EXPECT_EQ(r.perm[size_t(k)] % 2, k < n / 2 ? 0 : 1) << "position " << k;
    }
  }
  // Three levels on a random graph.
  std::vector<int32_t> lv3(40);
  for (int v = 0; v < 40; ++v) lv3[size_t(v)] = (v * 7) % 3;
  const result r = order(1, 40, random_edges(40, 0.15, 11u), lv3);
  ASSERT_EQ(r.status, 0);
  for (int k = 1; k < 40; ++k) EXPECT_LE(lv3[size_t(r.perm[size_t(k - 1)])], lv3[size_t(r.perm[size_t(k)])]);
}

TEST_F(CholAmd, SparseGraphWithIsolatedVerticesMakesEveryLinkedVertexDense) {
  // 20 isolated vertices and a path of 4: the integer average degree is 0,
  // so every vertex with a neighbour is dense, goes last (the lowest number
  // the very last), leaves the totals and is raised to level 1.
  const int n = 24;
  edge_list path{{20, 21}, {21, 22}, {22, 23}};
  const result r = order(0, n, path);
  ASSERT_EQ(r.status, 0);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(r.perm[size_t(k)], 19 - k);
  EXPECT_EQ(std::vector<int32_t>(r.perm.begin() + 20, r.perm.end()), (std::vector<int32_t>{23, 22, 21, 20}));
  EXPECT_EQ(r.colcount, 20);
  EXPECT_EQ(r.cost, 20);
  for (int v = 0; v < n; ++v) EXPECT_EQ(r.level[size_t(v)], v >= 20 ? 1 : 0);
}

TEST_F(CholAmd, RandomGraphsGivePermutationsAndRepeat) {
  for (unsigned seed = 1; seed <= 6; ++seed)
    for (int mode : {0, 1}) {
      const int n = 30 + 17 * int(seed);
      const edge_list e = random_edges(n, 4.0 / n, seed);
      const result a = order(mode, n, e), b = order(mode, n, e);
      ASSERT_EQ(a.status, 0);
      EXPECT_TRUE(is_permutation_of(a.perm, n));
      EXPECT_EQ(a.perm, b.perm);
      EXPECT_EQ(a.cost, b.cost);
      // The predicted counts bound the true factor from above.
      const auto L = dense_elimination(adjacency(n, e), a.perm);
      int64_t truecount = 0;
      for (const auto &col : L) truecount += int64_t(col.size()) + 1;
      EXPECT_GE(a.colcount, truecount);
    }
}

TEST_F(CholAmd, AbortTestStopsTheOrdering) {
  volatile int stop = 1;
  ASSERT_EQ(VNTsetterminate(env, &stop), 0);
  const result r = order(0, 20, random_edges(20, 0.3, 5u));
  EXPECT_EQ(r.status, VNT_STAT_ABORT_USER);
  ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
}

TEST_F(CholAmd, EmptyGraph) {
  const result r = order(0, 0, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.colcount, 0);
  EXPECT_EQ(r.cost, 0);
}

}  // namespace
