// Update lists and parents of random supernodal trees: supernode t's list
// holds exactly the earlier supernodes whose rows below their columns reach
// a position of t, ascending and once each; working copies only with more
// than one thread.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>

#include "indef_testutil.h"

namespace {

using namespace indeftest;

// A random symmetric pattern of order N and a random order.
void random_structure(std::mt19937 &rng, int N, double density, std::vector<std::vector<int>> &adj,
                      std::vector<int32_t> &perm) {
  std::uniform_real_distribution<double> u(0, 1);
  adj.assign(size_t(N), {});
  for (int a = 0; a < N; ++a)
    for (int b = a + 1; b < N; ++b)
      if (u(rng) < density) {
        adj[size_t(a)].push_back(b);
        adj[size_t(b)].push_back(a);
      }
  perm.resize(size_t(N));
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), rng);
}

void expect_lists(const indefsolver *sv, const symb &s) {
  for (int t = 0; t < sv->nsuper; ++t) {
    std::vector<int32_t> want;
    for (int u = 0; u < t; ++u) {
      bool reach = false;
      for (int64_t q = s.rowbeg[size_t(u)]; q < s.rowbeg[size_t(u) + 1]; ++q)
        reach |= sv->col2snode[s.rowind[size_t(q)]] == t;
      if (reach) want.push_back(u);
    }
    const indeflist *l = sv->snodes[t]->updlist;
    std::vector<int32_t> got(l->values, l->values + l->count);
    EXPECT_EQ(got, want) << "supernode " << t;
    const int nb = sv->snodes[t]->nrows - sv->snodes[t]->width;
    EXPECT_EQ(sv->snodes[t]->parent, nb == 0 ? -1 : sv->col2snode[sv->snodes[t]->offrows[0]]) << t;
    EXPECT_EQ(sv->snodes[t]->parent, s.parent[size_t(t)]) << t;
  }
}

TEST(IndefUpdateLists, RandomTreesListsAndParents) {
  std::mt19937 rng(20261219);
  int multi = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int N = 1 + int(rng() % 70);
    const double density = std::uniform_real_distribution<double>(0.0, 0.15)(rng);
    std::vector<std::vector<int>> adj;
    std::vector<int32_t> perm;
    random_structure(rng, N, density, adj, perm);
    symb s = symbolic_of(adj, perm);
    const int T = 1 + trial % 2;
    indefsolver *sv = solver_of(s, T, 0);
    ASSERT_NE(sv, nullptr);
    SCOPED_TRACE("trial " + std::to_string(trial));
    expect_lists(sv, s);
    for (int t = 0; t < sv->nsuper; ++t) {
      const indefsnode *sn = sv->snodes[t];
      multi += sn->width > 1;
      if (T == 1) {
        EXPECT_EQ(sn->worklist, nullptr);
      } else {
        ASSERT_NE(sn->worklist, nullptr);
        EXPECT_EQ(std::vector<int32_t>(sn->worklist->values, sn->worklist->values + sn->worklist->count),
                  std::vector<int32_t>(sn->updlist->values, sn->updlist->values + sn->updlist->count));
      }
    }
    // A rebuild with recompute gives the same lists and keeps the parents.
    ASSERT_EQ(indef_rebuild_update_lists(sv->nsuper, sv->snodes, sv->col2snode, 1, nullptr), 0);
    expect_lists(sv, s);
    indef_solver_free(&sv, nullptr);
  }
  EXPECT_GT(multi, 0);  // the trees had supernodes of several columns
}

TEST(IndefUpdateLists, HandMadeTreeAndSeparateRunsAfterAnOwnershipChange) {
  // Supernodes {0}, {1}, {2, 3}, {4}; supernode 0 has rows 1..4, supernode
  // 1 rows 2 and 4, supernode 2 row 4.
  const int32_t perm[] = {0, 1, 2, 3, 4};
  const int32_t first[] = {0, 1, 2, 4, 5};
  const int64_t rowbeg[] = {0, 4, 6, 7, 7};
  const int32_t rowind[] = {1, 2, 3, 4, 2, 4, 4};
  const int32_t parent[] = {1, 2, 3, -1};
  indefsymbolic sym{5, 4, perm, first, rowbeg, rowind, parent};
  const int32_t widths[] = {1, 1, 2, 1}, rows[] = {5, 3, 3, 1};
  indefsolver *sv = nullptr;
  ASSERT_EQ(indef_solver_create(&sv, nullptr, 5, 4, widths, rows, 0, 1), 0);
  ASSERT_EQ(indef_solver_load_structure(sv, &sym), 0);
  ASSERT_EQ(indef_build_update_lists(sv, 0, nullptr), 0);
  auto list = [&](int t) {
    const indeflist *l = sv->snodes[t]->updlist;
    return std::vector<int32_t>(l->values, l->values + l->count);
  };
  EXPECT_EQ(list(0), std::vector<int32_t>{});
  EXPECT_EQ(list(1), std::vector<int32_t>{0});
  EXPECT_EQ(list(2), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(list(3), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(sv->snodes[0]->parent, 1);
  EXPECT_EQ(sv->snodes[1]->parent, 2);
  EXPECT_EQ(sv->snodes[3]->parent, -1);  // no rows below: a root
  // Positions change owners (as after handed-over columns): supernode 2 now
  // owns 2 and 4, supernode 3 owns 3. Supernode 0's rows 1, 2, 3, 4 fall
  // into 1, 2, 3, 2: two separate runs into supernode 2 add one entry.
  sv->snodes[2]->cols[1] = 4;
  sv->snodes[3]->cols[0] = 3;
  ASSERT_EQ(indef_rebuild_update_lists(sv->nsuper, sv->snodes, sv->col2snode, 1, nullptr), 0);
  EXPECT_EQ(sv->col2snode[4], 2);
  EXPECT_EQ(sv->col2snode[3], 3);
  const std::vector<int32_t> l2 = list(2);
  EXPECT_EQ(std::count(l2.begin(), l2.end(), 0), 1);
  EXPECT_EQ(l2[0], 0);
  EXPECT_EQ(list(3), std::vector<int32_t>{0});
  EXPECT_EQ(sv->snodes[1]->parent, 2);  // parents are kept by a recomputing rebuild
  indef_solver_free(&sv, nullptr);
  EXPECT_EQ(sv, nullptr);
}

TEST(IndefUpdateLists, StructureThatDoesNotFitIsRefused) {
  const int32_t perm[] = {0, 1};
  const int32_t first[] = {0, 1, 2};
  const int64_t rowbeg[] = {0, 1, 1};
  const int32_t rowind[] = {0};  // a row inside the supernode's own columns
  const int32_t parent[] = {1, -1};
  indefsymbolic sym{2, 2, perm, first, rowbeg, rowind, parent};
  const int32_t widths[] = {1, 1}, rows[] = {2, 1};
  indefsolver *sv = nullptr;
  ASSERT_EQ(indef_solver_create(&sv, nullptr, 2, 2, widths, rows, 0, 1), 0);
  EXPECT_EQ(indef_solver_load_structure(sv, &sym), VNTERR_BAD_ARGUMENT);
  indef_solver_free(&sv, nullptr);
  const int32_t badw[] = {1, 2};
  EXPECT_EQ(indef_solver_create(&sv, nullptr, 2, 2, badw, rows, 0, 1), VNTERR_BAD_ARGUMENT);  // widths do not sum to N
  EXPECT_EQ(sv, nullptr);
}

}  // namespace
