// Delayed pivot columns: the take-over layout at the parent (delayed
// columns first in child order, own pivots, rows below; update lists
// united), and a KKT whose zero diagonal block forces delays, factored by
// the numeric driver: it still solves, and the new partition persists.
#include <gtest/gtest.h>

#include "indef_numeric_testutil.h"

namespace {

using namespace indeftest;

// Grandchild g (position 0, row 1), child c (position 1, rows 2, 3) and
// parent p (positions 2, 3): g is on c's list only.
struct chain {
  indefsolver *sv = nullptr;
  std::vector<double> cblock;
  explicit chain(int T) {
    const int32_t w[3] = {1, 1, 2}, r[3] = {2, 3, 2};
    EXPECT_EQ(indef_solver_create(&sv, nullptr, 4, 3, w, r, 0, T), 0);
    sv->snodes[0]->offrows[0] = 1;
    sv->snodes[1]->offrows[0] = 2;
    sv->snodes[1]->offrows[1] = 3;
    EXPECT_EQ(indef_build_update_lists(sv, 0, nullptr), 0);
    EXPECT_EQ(indef_copy_update_lists(sv, nullptr), 0);
    sv->norm = 10;
    sv->rowsummax = 10;
  }
  ~chain() { indef_solver_free(&sv, nullptr); }
};

TEST(IndefDelayed, TakeOverPutsDelayedColumnsFirstAndUnitesTheLists) {
  for (int adjacent = 0; adjacent < 2; ++adjacent) {
    SCOPED_TRACE(adjacent ? "block grown in place" : "block moved");
    chain ch(1);
    indefsolver *sv = ch.sv;
    ASSERT_EQ(sv->snodes[2]->updlist->count, 1);  // c only
    EXPECT_EQ(sv->snodes[1]->parent, 2);
    // c: zero diagonal, entries 4 and 5 on rows 2 and 3: nothing to pivot.
    indefsnode *c = sv->snodes[1];
    ch.cblock = {0.0, 4.0, 5.0};
    c->block = ch.cblock.data();
    int32_t nd = 0, np = 0;
    ASSERT_EQ(indef_snode_factor(c, 1, sv, 0, &nd, &np, 1e-3, nullptr), 0);
    EXPECT_EQ(nd, 1);
    EXPECT_EQ(c->width, 0);
    EXPECT_EQ(c->nrows, 3);
    EXPECT_EQ(c->flags & INDEF_SNODE_HANDED, INDEF_SNODE_HANDED);
    EXPECT_EQ(c->offrows[0], 1);  // the handed-over column now a row
    ASSERT_NE(sv->snodes[2]->delayed[0], nullptr);
    // p's own block [[7, .], [8, 9]], in the value memory (the newest
    // reservation, so that it can grow in place) or elsewhere.
    indefsnode *p = sv->snodes[2];
    std::vector<double> outside = {7.0, 8.0, 0.0, 9.0};
    if (adjacent) {
      ASSERT_EQ(indefvalmem_alloc(sv, &p->block, 4, 0, nullptr), 0);
      std::copy(outside.begin(), outside.end(), p->block);
    } else {
      p->block = outside.data();
    }
    ASSERT_EQ(indef_snode_take_delayed(p, sv, 2, 0, nullptr), 0);
    EXPECT_EQ(p->block == outside.data(), false);
    ASSERT_EQ(p->width, 3);
    ASSERT_EQ(p->nrows, 3);
    EXPECT_EQ(std::vector<int>(p->cols, p->cols + 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(p->flags & INDEF_SNODE_RECEIVED, INDEF_SNODE_RECEIVED);
    EXPECT_EQ(p->delayed[0], nullptr);
    const double want[9] = {0, 4, 5, /**/ 0, 7, 8, /**/ 0, 0, 9};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(p->block[k], want[k]) << k;
    EXPECT_EQ(std::vector<int>(p->updlist->values, p->updlist->values + p->updlist->count), (std::vector<int>{0, 1}));
  }
}

TEST(IndefDelayed, TwoChildrenOnTwoThreadsAreOrderedByNumberNextToTheOwnColumns) {
  // Children 0 and 1 (positions 0, 1, rows 2 and 3), parent 2 (positions 2, 3).
  indefsolver *sv = nullptr;
  const int32_t w[3] = {1, 1, 2}, r[3] = {3, 3, 2};
  ASSERT_EQ(indef_solver_create(&sv, nullptr, 4, 3, w, r, 0, 2), 0);
  for (int s = 0; s < 2; ++s) {
    sv->snodes[s]->offrows[0] = 2;
    sv->snodes[s]->offrows[1] = 3;
  }
  ASSERT_EQ(indef_build_update_lists(sv, 0, nullptr), 0);
  ASSERT_EQ(indef_copy_update_lists(sv, nullptr), 0);
  sv->norm = sv->rowsummax = 10;
  std::vector<double> b0 = {0, 1, 2}, b1 = {0, 3, 4}, bp = {5, 6, 0, 7};
  sv->snodes[0]->block = b0.data();
  sv->snodes[1]->block = b1.data();
  int32_t nd = 0, np = 0;
  // child 1 hands over on thread 0, child 0 on thread 1
  ASSERT_EQ(indef_snode_factor(sv->snodes[1], 1, sv, 0, &nd, &np, 1e-3, nullptr), 0);
  ASSERT_EQ(indef_snode_factor(sv->snodes[0], 0, sv, 1, &nd, &np, 1e-3, nullptr), 0);
  EXPECT_EQ(nd, 2);
  indefsnode *p = sv->snodes[2];
  p->block = bp.data();
  ASSERT_EQ(indef_snode_take_delayed(p, sv, 2, 0, nullptr), 0);
  ASSERT_EQ(p->width, 4);
  // the lowest child number nearest to the own columns
  EXPECT_EQ(std::vector<int>(p->cols, p->cols + 4), (std::vector<int>{1, 0, 2, 3}));
  auto at = [&](int i, int j) { return p->block[j * 4 + i]; };
  EXPECT_EQ(at(2, 0), 3);
  EXPECT_EQ(at(3, 0), 4);
  EXPECT_EQ(at(2, 1), 1);
  EXPECT_EQ(at(3, 1), 2);
  EXPECT_EQ(at(1, 0), 0);
  EXPECT_EQ(at(2, 2), 5);
  EXPECT_EQ(at(3, 2), 6);
  EXPECT_EQ(at(3, 3), 7);
  EXPECT_EQ(p->delayed[0], nullptr);
  EXPECT_EQ(p->delayed[1], nullptr);
  indef_solver_free(&sv, nullptr);
}

// K = [0, A'; A, I] of a random A with more rows than columns, columns
// ordered first: every column supernode has a zero diagonal and hands its
// column to a row supernode.
TEST(IndefDelayed, ZeroDiagonalBlockIsDelayedAndTheFactorStillSolves) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  const int m = 12, n = 7;
  VNTLPptr lp = lp_of(env, m, n, random_a(m, n, 0.3, 3));
  kmodel k = kmodel_of(env, lp, 1);
  std::vector<double> d(static_cast<size_t>(k.N), 1.0);
  for (int j = 0; j < n; ++j) d[static_cast<size_t>(j)] = 0.0;
  set_diag(k, d);
  std::vector<int32_t> perm(static_cast<size_t>(k.N));
  std::iota(perm.begin(), perm.end(), 0);
  indefsolver *sv = setup(lp, k, perm, 1);
  ASSERT_NE(sv, nullptr);
  const int nsuper = sv->nsuper;
  std::vector<std::vector<int>> lists(static_cast<size_t>(nsuper));
  for (int s = 0; s < nsuper; ++s)
    lists[static_cast<size_t>(s)].assign(sv->snodes[s]->updlist->values,
                                         sv->snodes[s]->updlist->values + sv->snodes[s]->updlist->count);
  ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
  EXPECT_GT(sv->ndelayed, 0);
  const std::vector<double> b = seq_b(k.N);
  EXPECT_LT(relres(sv, k, plain_solve(sv, b), b), 1e-10);
  const inertia in = inertia_of(sv);
  EXPECT_EQ(in.pos, m);
  EXPECT_EQ(in.neg, n);
  // Every supernode that received columns: delayed ones first (from
  // descendants, so below its own), then its own; its list holds its
  // children's former lists.
  int received = 0;
  for (int s = 0; s < nsuper; ++s) {
    const indefsnode *sn = sv->snodes[s];
    if (!(sn->flags & INDEF_SNODE_RECEIVED)) continue;
    ++received;
    std::set<int> now(sn->updlist->values, sn->updlist->values + sn->updlist->count);
    for (int c = 0; c < s; ++c) {
      if (!(sv->snodes[c]->flags & INDEF_SNODE_HANDED) || sv->snodes[c]->parent != s) continue;
      for (int u : lists[static_cast<size_t>(c)]) {
        EXPECT_TRUE(now.count(u)) << s << " misses " << u;
      }
    }
  }
  EXPECT_GT(received, 0);
  // The next factorization starts from the changed partition: no more
  // delays, children of width 0 reserve nothing, the same accuracy.
  const factor_image first = image_of(sv);
  ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
  EXPECT_EQ(sv->ndelayed, 0);
  for (int s = 0; s < nsuper; ++s) {
    if (sv->snodes[s]->width == 0) {
      EXPECT_EQ(sv->snodes[s]->block, nullptr);
    }
  }
  EXPECT_LT(relres(sv, k, plain_solve(sv, b), b), 1e-10);
  const inertia in2 = inertia_of(sv);
  EXPECT_EQ(in2.pos, m);
  EXPECT_EQ(in2.neg, n);
  (void)first;
  indef_solver_free(&sv, nullptr);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

}  // namespace

namespace {

using namespace indeftest;

// Delayed columns of a zero diagonal block meet in a parent whose fully
// summed block is singular up to rounding: the residue is not taken as a
// pivot, the columns move on, and the factor stays accurate.
TEST(IndefDelayed, ZeroDiagonalBlocksOfRandomModelsFactorAccurately) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  int moved_twice = 0;
  for (int m : {5, 12, 30})
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE("m " + std::to_string(m) + " seed " + std::to_string(seed));
      const int n = m * 2 / 3;
      VNTLPptr lp = lp_of(env, m, n, random_a(m, n, 0.15, seed));
      kmodel k = kmodel_of(env, lp, seed);
      std::vector<double> d = k.diag;
      for (int j = 0; j < n; ++j) d[static_cast<size_t>(j)] = 0.0;
      set_diag(k, d);
      std::vector<int32_t> perm(static_cast<size_t>(k.N));
      std::iota(perm.begin(), perm.end(), 0);
      indefsolver *sv = setup(lp, k, perm, 1);
      ASSERT_NE(sv, nullptr);
      ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
      moved_twice += sv->ndelayed > n;
      EXPECT_LE(factor_residual(sv, k), 1e-12);
      const inertia in = inertia_of(sv);
      EXPECT_EQ(in.pos, m);
      EXPECT_EQ(in.neg, n);
      const std::vector<double> b = seq_b(k.N);
      std::vector<double> x(static_cast<size_t>(k.N));
      double a = 0, c = 0, r = 0;
      EXPECT_EQ(indef_solve_refine(nullptr, sv, b.data(), x.data(), &a, &c, &r), 0);
      EXPECT_LT(relres(sv, k, x, b), 1e-14);
      indef_solver_free(&sv, nullptr);
      VNTfreeprob(env, &lp);
    }
  EXPECT_GT(moved_twice, 0);  // columns went on beyond their first parent
  VNTcloseVANTO(&env);
}

}  // namespace
