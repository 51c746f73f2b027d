// The clique table and what is built on it: storage and purge, fixings,
// clique probing, equivalent literals, growth, dominated cliques, merging,
// child tables and staged additions.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <pthread.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_root.h"
#include "mippre/struct_testutil.h"
#include "vanto/vanto.h"

namespace {

using Lits = std::vector<int32_t>;

class Clq : public ::testing::Test {
 protected:
  static void capture(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, capture), 0);
  }
  void TearDown() override {
    mippre_free_clique_table(&child, nullptr);
    mippre_free_clique_table(&t, nullptr);
    mippre_free_aggregation(&uf);
    VNTcloseVANTO(&env);
  }
  void make(int32_t n) {
    ASSERT_EQ(mippre_create_clique_table(&t, n, nullptr), 0);
    lb.assign(size_t(n), 0.0);
    ub.assign(size_t(n), 1.0);
    ASSERT_EQ(mippre_create_aggregation(&uf, n, n, nullptr), 0);
  }
  int32_t add(const Lits &l, int32_t tag = CLQ_TAG_ROW, cliquetable *into = nullptr) {
    int32_t k = -1;
    EXPECT_EQ(mippre_add_clique(into ? into : t, int32_t(l.size()), l.data(), tag, &k, nullptr), 0);
    return k;
  }
  // A table of the given cliques over n columns, purged with [0, 1] bounds.
  void table(int32_t n, const std::vector<Lits> &cliques, const std::vector<int32_t> &tags = {}) {
    make(n);
    for (size_t k = 0; k < cliques.size(); ++k) add(cliques[k], k < tags.size() ? tags[k] : CLQ_TAG_ROW);
    ASSERT_EQ(mippre_purge_clique_table(t, lb.data(), ub.data(), nullptr), 0);
  }
  Lits clique(int32_t k) const { return Lits(t->members[k], t->members[k] + t->size[k]); }
  // The live cliques in index order.
  std::vector<Lits> live() const {
    std::vector<Lits> out;
    for (int32_t k = 0; k < t->nclq; ++k)
      if (t->size[k] > 0) out.push_back(clique(k));
    return out;
  }
  // Grows clique k alone; the grown flag.
  int32_t grow(int32_t k) {
    const size_t n = size_t(t->ncols);
    std::vector<int32_t> work(2 * n), marks(2 * n, -1), hits(size_t(t->nclq), 0), touched(size_t(t->nclq));
    int32_t grown = 0;
    double counter = 0;
    EXPECT_EQ(mippre_grow_clique(t, lb.data(), ub.data(), k, work.data(), marks.data(), hits.data(), touched.data(),
                                 &grown, &counter, nullptr),
              0);
    for (int32_t m : marks) EXPECT_EQ(m, -1);
    for (int32_t h : hits) EXPECT_EQ(h, 0);
    return grown;
  }
  cliquerun run() {
    cliquerun r{};
    r.env = env;
    r.table = t;
    r.lb = lb.data();
    r.ub = ub.data();
    r.mipdisplay = 1;
    r.probetime = 1e75;
    return r;
  }
  // x_j as an affine function of the root of its tree: (scale, offset).
  std::pair<int32_t, std::pair<double, double>> rel(int32_t j) {
    double m = 1, s = 0;
    const int32_t r = mippre_aggregation_find(uf, j, &m, &s, nullptr);
    return {r, {m, s}};
  }

  vntenv *env = nullptr;
  cliquetable *t = nullptr;
  cliquetable *child = nullptr;
  aggunionfind *uf = nullptr;
  std::vector<double> lb, ub;
  std::string results;
};

// ---- storage and purge -------------------------------------------------------------

TEST_F(Clq, CapacityGrowsByHalvesAndListsComeWithTheFirstPurge) {
  make(4);
  EXPECT_EQ(t->capacity, 100);
  for (int k = 0; k < 100; ++k) add({1, -2});
  EXPECT_EQ(t->capacity, 100);
  add({1, -2});
  EXPECT_EQ(t->capacity, 150);
  for (int k = 101; k < 151; ++k) add({3, 2, -4});
  EXPECT_EQ(t->capacity, 225);
  EXPECT_EQ(t->nclq, 151);
  EXPECT_EQ(t->nlits, 101 * 2 + 50 * 3);
  EXPECT_EQ(t->tagcount[CLQ_TAG_ROW], 151);
  EXPECT_EQ(t->lists[0], nullptr);
  EXPECT_EQ(t->lists[1], nullptr);
  EXPECT_EQ(t->occurs[1][0], 0);
  ASSERT_EQ(mippre_purge_clique_table(t, nullptr, nullptr, nullptr), 0);
  ASSERT_NE(t->lists[1], nullptr);
  EXPECT_EQ(t->occurs[1][0], 101);
  EXPECT_EQ(t->occurs[0][3], 50);
  EXPECT_EQ(clique(150), (Lits{-4, 2, 3}));
  // A clique added after the purge is listed at once.
  const int32_t k = add({-1, 4});
  EXPECT_EQ(t->occurs[0][0], 1);
  EXPECT_EQ(t->lists[0][0][0], k);
  EXPECT_EQ(t->lists[1][3][0], k);
}

TEST_F(Clq, PartnersOfALiteralAreTheOtherMembersOfItsCliques) {
  make(5);
  add({1, 2, -3});
  add({1, 4});
  add({-1, 5});
  std::vector<int32_t> out(8, 0);
  // Nothing is found before the lists exist.
  EXPECT_EQ(mippre_clique_partners(t, 0, 1, out.data(), 8, nullptr), 0);
  ASSERT_EQ(mippre_purge_clique_table(t, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(mippre_clique_partners(t, 0, 1, out.data(), 8, nullptr), 3);
  EXPECT_EQ(Lits(out.begin(), out.begin() + 3), (Lits{-3, 2, 4}));
  ASSERT_EQ(mippre_clique_partners(t, 0, 0, out.data(), 8, nullptr), 1);
  EXPECT_EQ(out[0], 5);
  ASSERT_EQ(mippre_clique_partners(t, 2, 0, out.data(), 8, nullptr), 2);
  // A short buffer: the count tells the room needed.
  EXPECT_EQ(mippre_clique_partners(t, 0, 1, out.data(), 1, nullptr), 3);
  EXPECT_EQ(mippre_clique_partners(t, 4, 0, out.data(), 8, nullptr), 0);
}

TEST_F(Clq, PurgeDropsContradictedLiteralsAndCompacts) {
  make(6);
  add({4, 1});
  add({-4});
  add({2, -4, 5}, CLQ_TAG_EQUALITY);
  add({-4, -4});
  add({3, 4, 0}, CLQ_TAG_PROBING);
  lb[3] = ub[3] = 1;  // column 3 fixed at 1
  ASSERT_EQ(mippre_purge_clique_table(t, lb.data(), ub.data(), nullptr), 0);
  ASSERT_EQ(t->nclq, 3);
  EXPECT_EQ(clique(0), (Lits{1, 4}));
  EXPECT_EQ(clique(1), (Lits{2, 5}));
  EXPECT_EQ(t->tag[1], CLQ_TAG_EQUALITY);
  EXPECT_EQ(clique(2), (Lits{3, 4}));
  EXPECT_EQ(t->tag[2], CLQ_TAG_PROBING);
  EXPECT_EQ(t->nlits, 6);
  EXPECT_EQ(t->tagcount[CLQ_TAG_ROW], 1);
  EXPECT_EQ(t->tagcount[CLQ_TAG_EQUALITY], 1);
  EXPECT_EQ(t->tagcount[CLQ_TAG_PROBING], 1);
  EXPECT_EQ(t->occurs[1][3], 2);
  EXPECT_EQ(t->occurs[0][3], 0);
  EXPECT_EQ(t->lists[1][3][0], 0);
  EXPECT_EQ(t->lists[1][3][1], 2);
  // Null bounds keep every nonzero literal; a one-literal clique stays.
  add({-6});
  ASSERT_EQ(mippre_purge_clique_table(t, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(t->nclq, 4);
  EXPECT_EQ(clique(3), (Lits{-6}));
}

TEST_F(Clq, ViolationAndFreeingAnEmptySlot) {
  const double x[] = {0.7, 0, 0.4};
  const Lits l{1, -3};
  EXPECT_NEAR(mippre_clique_violation(2, l.data(), x, nullptr), 0.3, 1e-15);
  cliquetable *none = nullptr;
  mippre_free_clique_table(&none, nullptr);
  mippre_free_clique_table(nullptr, nullptr);
  EXPECT_EQ(none, nullptr);
}

TEST_F(Clq, ChildReadsTheBaseWhichStaysFrozenUntilTheLastChildIsGone) {
  table(4, {{1, 2}, {-3, 4}});
  ASSERT_EQ(mippre_create_child_clique_table(&child, t, nullptr), 0);
  EXPECT_EQ(child->ncols, 4);
  EXPECT_EQ(t->children.load(), 1);
  add({2, 3}, CLQ_TAG_PROBING, child);
  EXPECT_EQ(child->nclq, 1);
  EXPECT_EQ(clq_read(child), t);
  EXPECT_EQ(clq_read(child)->nclq, 2);
  EXPECT_EQ(clq_read(child)->occurs[1][0], 1);
  // A child of a child still reads the main table.
  cliquetable *grandchild = nullptr;
  ASSERT_EQ(mippre_create_child_clique_table(&grandchild, child, nullptr), 0);
  EXPECT_EQ(clq_read(grandchild), t);
  EXPECT_EQ(t->children.load(), 2);
  mippre_free_clique_table(&grandchild, nullptr);
  // The frozen main table drops additions; once the last child is gone it
  // takes them again.
  const Lits l{1, 4};
  ASSERT_EQ(mippre_add_clique_unless_read(t, 2, l.data(), CLQ_TAG_PROBING, nullptr), 0);
  EXPECT_EQ(t->nclq, 2);
  mippre_free_clique_table(&child, nullptr);
  EXPECT_EQ(t->children.load(), 0);
  ASSERT_EQ(mippre_add_clique_unless_read(t, 2, l.data(), CLQ_TAG_PROBING, nullptr), 0);
  ASSERT_EQ(t->nclq, 3);
  EXPECT_EQ(clique(2), (Lits{1, 4}));
  EXPECT_EQ(t->occurs[1][3], 2);
}

// ---- fixings, clique probing, equivalent literals ----------------------------------

TEST_F(Clq, FixingsByCliques) {
  // A literal twice: false; the purge then drops it.
  table(5, {{2, 5, 2}});
  ASSERT_EQ(mippre_fix_by_cliques(env, t, lb.data(), ub.data()), 0);
  EXPECT_EQ(ub[1], 0);
  EXPECT_EQ(live(), (std::vector<Lits>{{5}}));
  mippre_free_clique_table(&t, nullptr);
  mippre_free_aggregation(&uf);
  // Both literals of column 2: the other literal is made false, the clique
  // deleted; the clique after it moves down.
  make(8);
  add({3, -7, -3});
  add({1, 2});
  ASSERT_EQ(mippre_purge_clique_table(t, lb.data(), ub.data(), nullptr), 0);
  ASSERT_EQ(mippre_fix_by_cliques(env, t, lb.data(), ub.data()), 0);
  EXPECT_EQ(lb[6], 1);
  EXPECT_EQ(lb[2], 0);
  EXPECT_EQ(ub[2], 1);
  EXPECT_EQ(live(), (std::vector<Lits>{{1, 2}}));
}

TEST_F(Clq, CliqueProbingCases) {
  struct Case {
    const char *name;
    std::vector<Lits> cliques;
    double limit;
    std::vector<double> lb, ub;  // expected over 3 columns
    int32_t changed;
    int32_t joins;
  } cases[] = {
      {"opposite values join x0 = 1 - x1", {{1, 2}, {-1, -2}}, 1e9, {0, 0, 0}, {1, 1, 1}, 0, 1},
      {"both values force literal 3 false", {{1, 3}, {-1, 3}}, 1e9, {0, 0, 0}, {1, 1, 0}, 1, 0},
      // Literal -1 occurs in no clique: column 0 is not probed; both
      // values of x1 force x0 to 0.
      {"x1 fixes x0 by comparison", {{1, 2}, {1, -2}}, 1e9, {0, 0, 0}, {0, 1, 1}, 1, 0},
      {"a zero limit still probes the first column", {{1, 3}, {-1, 3}}, 0, {0, 0, 0}, {1, 1, 0}, 1, 0},
      // A merged clique holding both literals of the probed column says
      // nothing against either of them; it forces literal 2 false.
      {"probed column in its own clique twice", {{1, -1, 2}}, 1e9, {0, 0, 0}, {1, 0, 1}, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mippre_free_clique_table(&t, nullptr);
    table(3, c.cliques);
    int32_t changed = -1;
    ASSERT_EQ(mippre_clique_probing(env, t, uf, "BBB", lb.data(), ub.data(), c.limit, &changed), 0);
    EXPECT_EQ(lb, c.lb);
    EXPECT_EQ(ub, c.ub);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(mippre_aggregation_joins(uf), c.joins);
  }
  // Probing x0 = 1 meets column 1 with both polarities: x0 = 1 is false.
  mippre_free_clique_table(&t, nullptr);
  table(3, {{1, 2}, {1, -2}});
  {
    std::vector<int32_t> mark(3, -1), list(3);
    int32_t count = 0, conflict = 0;
    double work = 0;
    ASSERT_EQ(mippre_clique_probe_literal(t, lb.data(), ub.data(), 0, 0, mark.data(), list.data(), &count, &conflict,
                                          &work, nullptr),
              0);
    EXPECT_EQ(conflict, 1);
    EXPECT_EQ(ub[0], 0);
  }
  // The join of the first case: x0 + x1 = 1 whatever the root's value.
  mippre_free_clique_table(&t, nullptr);
  table(2, {{1, 2}, {-1, -2}});
  ASSERT_EQ(mippre_clique_probing(env, t, uf, "BB", lb.data(), ub.data(), 1e9, nullptr), 0);
  const auto a = rel(0), b = rel(1);
  ASSERT_EQ(a.first, b.first);
  for (double r : {0.0, 1.0})
    EXPECT_DOUBLE_EQ(a.second.first * r + a.second.second + b.second.first * r + b.second.second, 1.0);
}

TEST_F(Clq, EquivalentLiteralsJoinOncePerMirroredPair) {
  make(3);
  ASSERT_EQ(mippre_find_equivalent_literals(env, t, uf, "BBB", lb.data(), ub.data()), 0);
  EXPECT_EQ(mippre_aggregation_joins(uf), 0);
  mippre_free_clique_table(&t, nullptr);
  mippre_free_aggregation(&uf);
  // x0 = x1.
  table(3, {{1, -2}, {-1, 2}});
  ASSERT_EQ(mippre_find_equivalent_literals(env, t, uf, "BBB", lb.data(), ub.data()), 0);
  EXPECT_EQ(mippre_aggregation_joins(uf), 1);
  const auto a = rel(0), b = rel(1);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  mippre_free_clique_table(&t, nullptr);
  mippre_free_aggregation(&uf);
  // x0 = 1 - x1 and x1 = 1 - x2: a chain of three columns, two joins.
  table(3, {{1, 2}, {-1, -2}, {2, 3}, {-2, -3}});
  ASSERT_EQ(mippre_find_equivalent_literals(env, t, uf, "BBB", lb.data(), ub.data()), 0);
  EXPECT_EQ(mippre_aggregation_joins(uf), 2);
  const auto x0 = rel(0), x2 = rel(2);
  EXPECT_EQ(x0.first, x2.first);
  EXPECT_EQ(x0.second, x2.second);
  // A literal equivalent to its complement: the column gets crossing bounds.
  mippre_free_clique_table(&t, nullptr);
  mippre_free_aggregation(&uf);
  table(2, {{1, 2}, {-1, -2}, {1, -2}, {-1, 2}});
  ASSERT_EQ(mippre_find_equivalent_literals(env, t, uf, "BB", lb.data(), ub.data()), 0);
  EXPECT_TRUE(lb[0] > ub[0] || lb[1] > ub[1]);
}

// The walk over the cliques has a budget of 1e8 + 100 scans per literal; a
// clique of s literals is scanned s times. Beside x0 = x1 a clique of 10000
// other literals keeps the walk within it (the pair is joined), one of 10100
// takes it past (nothing is joined, as when the walk gave up midway).
TEST_F(Clq, EquivalentLiteralsBesideALargeCliqueWithinTheWalkBudget) {
  for (const auto &[size, joins] : {std::pair<int32_t, int32_t>{10000, 1}, {10100, 0}}) {
    SCOPED_TRACE("clique of " + std::to_string(size));
    mippre_free_clique_table(&t, nullptr);
    mippre_free_aggregation(&uf);
    Lits big;
    for (int32_t q = 0; q < size; ++q) big.push_back(q + 3);
    table(size + 2, {{1, -2}, {-1, 2}, big});
    const std::string ctype(size_t(size) + 2, 'B');
    ASSERT_EQ(mippre_find_equivalent_literals(env, t, uf, ctype.c_str(), lb.data(), ub.data()), 0);
    EXPECT_EQ(mippre_aggregation_joins(uf), joins);
  }
}

// ---- growth ------------------------------------------------------------------------

TEST_F(Clq, GrowthAbsorbsContainedCliquesOrFixesForAnEqualityClique) {
  table(3, {{1, 2}, {1, 3}, {2, 3}});
  int32_t grown = 0;
  ASSERT_EQ(mippre_grow_cliques_presolve(t, lb.data(), ub.data(), &grown, nullptr, 1e9), 0);
  EXPECT_EQ(grown, 1);
  EXPECT_EQ(clique(0), (Lits{1, 2, 3}));
  EXPECT_EQ(t->tag[0], CLQ_TAG_GROWN);
  EXPECT_EQ(t->size[1], 0);
  EXPECT_EQ(t->size[2], 0);
  EXPECT_EQ(t->nlits, 3);
  EXPECT_EQ(t->occurs[1][2], 3);  // the lists keep deleted slots until a purge
  mippre_free_clique_table(&t, nullptr);
  mippre_free_aggregation(&uf);
  // Growing {1, 2} alone, as an equality clique: literal 3 is false and no
  // clique changes.
  table(3, {{1, 2}, {1, 3}, {2, 3}}, {CLQ_TAG_EQUALITY, CLQ_TAG_ROW, CLQ_TAG_ROW});
  EXPECT_EQ(grow(0), 1);
  EXPECT_EQ(ub, (std::vector<double>{1, 1, 0}));
  EXPECT_EQ(live(), (std::vector<Lits>{{1, 2}, {1, 3}, {2, 3}}));
  // A fixed candidate is never added.
  mippre_free_clique_table(&t, nullptr);
  mippre_free_aggregation(&uf);
  table(3, {{1, 2}, {1, 3}, {2, 3}});
  lb[2] = ub[2] = 0;
  EXPECT_EQ(grow(0), 0);
  EXPECT_EQ(live(), (std::vector<Lits>{{1, 2}, {1, 3}, {2, 3}}));
}

TEST_F(Clq, OnlyCliquesBelowOneHundredLiteralsGrow) {
  for (int32_t size : {99, 100}) {
    SCOPED_TRACE(size);
    mippre_free_clique_table(&t, nullptr);
    mippre_free_aggregation(&uf);
    // The big clique over columns 0 .. size-1; column size conflicts with
    // each of them through a pair.
    std::vector<Lits> cl(1);
    for (int32_t j = 0; j < size; ++j) cl[0].push_back(j + 1);
    for (int32_t j = 0; j < size; ++j) cl.push_back({j + 1, size + 1});
    table(size + 1, cl);
    const size_t n = size_t(size) + 1;
    std::vector<int32_t> work(2 * n), marks(2 * n, -1), hits(size_t(t->nclq), 0), touched(size_t(t->nclq));
    int32_t grown = 0;
    double counter = 0;
    ASSERT_EQ(mippre_grow_clique(t, lb.data(), ub.data(), 0, work.data(), marks.data(), hits.data(), touched.data(),
                                 &grown, &counter, nullptr),
              0);
    EXPECT_EQ(grown, size == 99 ? 1 : 0);
    EXPECT_EQ(t->size[0], size == 99 ? 100 : 100);
    if (size == 99) {
      EXPECT_EQ(clique(0).back(), 100);
      EXPECT_EQ(t->size[1], 0);  // the pairs are contained now
    }
    for (int32_t m : marks) EXPECT_EQ(m, -1);
    for (int32_t h : hits) EXPECT_EQ(h, 0);
  }
}

TEST_F(Clq, RootGrowthWithZeroLimitStopsAfterTheFirstCostlyClique) {
  // Clique 0 has one literal (no work), clique 1 costs work, clique 2
  // could grow but is never reached.
  table(4, {{1}, {1, 2}, {2, 3}, {1, 3}});
  const cliquerun r = run();
  ASSERT_EQ(mippre_grow_cliques(&r, 0.0, 1e75, 0.0), 0);
  // {1, 2} grew to {1, 2, 3} and the purge and dominance left it alone
  // with {1}: dominated too.
  EXPECT_EQ(live(), (std::vector<Lits>{{1, 2, 3}}));
}

TEST_F(Clq, ExtensionForACutFiltersByLpValuesAndKeepsSmallSums) {
  table(4, {{1, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}, {3, 4}});
  std::vector<int32_t> work(16), marks(16, -1);
  std::vector<double> keys(16);
  double counter = 0;
  // Members and candidates sum to 1.05: unchanged.
  {
    const double x[] = {0.5, 0.5, 0.03, 0.02};
    work[0] = 1, work[1] = 2;
    int32_t len = 2;
    ASSERT_EQ(mippre_extend_clique_for_cut(env, t, lb.data(), ub.data(), work.data(), &len, 0.01, 2100000000, x,
                                           nullptr, keys.data(), marks.data(), &counter, nullptr),
              0);
    EXPECT_EQ(len, 2);
  }
  // Above the threshold both join; the shuffle draws from the environment.
  {
    const double x[] = {0.4, 0.4, 0.3, 0.2};
    util_set_seed(env, 7);
    work[0] = 1, work[1] = 2;
    int32_t len = 2;
    ASSERT_EQ(mippre_extend_clique_for_cut(env, t, lb.data(), ub.data(), work.data(), &len, 0.05, 2100000000, x,
                                           nullptr, keys.data(), marks.data(), &counter, nullptr),
              0);
    EXPECT_EQ(len, 4);
    // Two candidates: exactly one draw, and the same seed the same order.
    const uint64_t after = util_get_seed(env);
    const Lits first(work.begin(), work.begin() + 4);
    util_set_seed(env, 7);
    (void)util_random_int(env);
    EXPECT_EQ(util_get_seed(env), after);
    util_set_seed(env, 7);
    work[0] = 1, work[1] = 2;
    len = 2;
    ASSERT_EQ(mippre_extend_clique_for_cut(env, t, lb.data(), ub.data(), work.data(), &len, 0.05, 2100000000, x,
                                           nullptr, keys.data(), marks.data(), &counter, nullptr),
              0);
    EXPECT_EQ(Lits(work.begin(), work.begin() + 4), first);
  }
  // Weights order the candidates; a limit of one adds only the lightest.
  {
    const double w[] = {0, 0, -5, 1};
    work[0] = 1, work[1] = 2;
    int32_t len = 2;
    ASSERT_EQ(mippre_extend_clique_for_cut(env, t, lb.data(), ub.data(), work.data(), &len, 0, 1, nullptr, w,
                                           keys.data(), marks.data(), &counter, nullptr),
              0);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(work[2], 4);
  }
  for (int32_t m : marks) EXPECT_EQ(m, -1);
}

// The extension by weights on tables of large cliques, where the filter
// steps test the candidates through bit sets (few cliques, one or more
// words) or stamped clique lists (many cliques) instead of scanning the
// members: the same clique as the greedy definition (each candidate in
// weight order joins when it shares a clique with every member after the
// first), and the work counter as a scan of the members charges.
TEST_F(Clq, ExtensionByWeightsOnLargeCliquesMatchesTheGreedyDefinition) {
  struct Case {
    int32_t n, nclq, size, limit, freeevery;  // columns j with j % freeevery != 0 fixed for the extension
  } cases[] = {{400, 20, 150, 2100000000, 1}, {400, 20, 150, 5, 1},     {300, 150, 120, 2100000000, 1},
               {300, 150, 120, 2100000000, 9}, {300, 700, 60, 2100000000, 1}, {300, 700, 60, 2100000000, 9},
               {300, 700, 60, 7, 1},           {60, 40, 25, 2100000000, 1},     {3000, 150, 80, 2100000000, 30},
               {20000, 600, 170, 2100000000, 50}, {20000, 600, 170, 6, 1},   {4000, 30, 900, 2100000000, 1},
               {4000, 30, 900, 40, 3},            {6000, 300, 400, 2100000000, 1}};
  std::mt19937 rng(12345);
  for (const Case &cs : cases) {
    SCOPED_TRACE(testing::Message() << "n " << cs.n << " cliques " << cs.nclq << " limit " << cs.limit << " free every " << cs.freeevery);
    mippre_free_clique_table(&t, nullptr);
    mippre_free_aggregation(&uf);
    std::vector<Lits> cl;
    std::vector<int32_t> cols(size_t(cs.n));
    std::vector<int> pol(size_t(cs.n));  // one polarity per column: weights order the candidates fully
    for (int32_t j = 0; j < cs.n; ++j) cols[size_t(j)] = j, pol[size_t(j)] = rng() % 5 != 0;
    for (int32_t k = 0; k < cs.nclq; ++k) {
      // A random choice of cs.size columns: the first steps of a shuffle.
      for (int32_t q = 0; q < cs.size; ++q)
        std::swap(cols[size_t(q)], cols[size_t(q + int32_t(rng() % uint32_t(cs.n - q)))]);
      Lits c;
      for (int32_t q = 0; q < cs.size; ++q) c.push_back(clq_lit(cols[size_t(q)], pol[size_t(cols[size_t(q)])]));
      cl.push_back(c);
    }
    table(cs.n, cl);
    const cliquetable *r = t;
    // Literal -> its live cliques (ascending), from the members; indexed by
    // literal + n.
    std::vector<std::vector<int32_t>> inlit(2 * size_t(cs.n) + 1);
    auto in = [&](int32_t lit) -> std::vector<int32_t> & { return inlit[size_t(lit + cs.n)]; };
    double worksum = 0;
    for (int32_t k = 0; k < r->nclq; ++k)
      for (int32_t q = 0; q < r->size[k]; ++q) {
        std::vector<int32_t> &v = in(r->members[k][q]);
        if (v.empty() || v.back() != k) v.push_back(k);
      }
    auto work_of = [&](int32_t lit) {
      double w = 0;
      for (int32_t k : in(lit)) w += r->size[k];
      return w;
    };
    auto adjacent = [&](int32_t a, int32_t b) {
      const std::vector<int32_t> &x = in(a), &y = in(b);
      for (size_t i = 0, j = 0; i < x.size() && j < y.size();) {
        if (x[i] == y[j]) return true;
        if (x[i] < y[j]) ++i;
        else ++j;
      }
      return false;
    };
    std::vector<double> w(size_t(cs.n)), elb(lb), eub(ub);
    for (int32_t j = 0; j < cs.n; ++j) w[size_t(j)] = double(j * 7919 % cs.n) + 0.5;  // distinct
    for (int32_t j = 0; j < cs.n; ++j)  // fixed: never join
      if (j % 17 == 0 || j % cs.freeevery != 0) elb[size_t(j)] = eub[size_t(j)] = 0.0;
    for (int32_t k = 0; k < r->nclq; k += std::max(1, r->nclq / 4)) {
      if (r->size[k] < 2) continue;
      const Lits base{r->members[k][0], r->members[k][1]};
      // The greedy definition.
      std::vector<int32_t> cand;
      std::set<int32_t> seen(base.begin(), base.end());
      for (int32_t h : in(base[0]))
        for (int32_t q = 0; q < r->size[h]; ++q) {
          const int32_t lit = r->members[h][q];
          if (seen.insert(lit).second && elb[size_t(clq_col(lit))] != eub[size_t(clq_col(lit))]) cand.push_back(lit);
        }
      std::sort(cand.begin(), cand.end(),
                [&](int32_t a, int32_t b) { return w[size_t(clq_col(a))] < w[size_t(clq_col(b))]; });
      Lits expect = base;
      for (int32_t lit : cand) {
        if (int64_t(expect.size()) >= 2 + int64_t(cs.limit)) break;
        bool ok = true;
        for (size_t q = 1; q < expect.size() && ok; ++q) ok = adjacent(lit, expect[q]);
        if (ok) expect.push_back(lit);
      }
      double expectwork = work_of(base[0]);
      if (!cand.empty())
        for (size_t q = 1; q < expect.size(); ++q) expectwork += work_of(expect[q]);
      // The extension.
      std::vector<int32_t> work(2 * size_t(cs.n) + 1), marks(2 * size_t(cs.n) + 1, -1);
      std::vector<double> keys(2 * size_t(cs.n) + 1);
      work[0] = base[0], work[1] = base[1];
      int32_t len = 2;
      double counter = 0;
      ASSERT_EQ(mippre_extend_clique_for_cut(env, t, elb.data(), eub.data(), work.data(), &len, 0.0, cs.limit,
                                             nullptr, w.data(), keys.data(), marks.data(), &counter, nullptr),
                0);
      EXPECT_EQ(Lits(work.begin(), work.begin() + len), expect) << "clique " << k;
      EXPECT_EQ(counter, expectwork) << "clique " << k;
      for (int32_t m : marks) ASSERT_EQ(m, -1);
      worksum += counter;
    }
    EXPECT_GT(worksum, 0);
  }
}

// ---- dominated cliques and merging ---------------------------------------------------

TEST_F(Clq, DominatedCliques) {
  struct Case {
    const char *name;
    std::vector<Lits> cliques;
    std::vector<int32_t> tags;
    std::vector<Lits> after;
    std::vector<int32_t> tagsafter;
    std::vector<double> ub;
  } cases[] = {
      {"subset deleted", {{1, 2}, {1, 2, 3}}, {0, 0}, {{1, 2, 3}}, {0}, {1, 1, 1}},
      {"equality subset fixes and deletes the larger", {{1, 2}, {1, 2, 3}}, {1, 0}, {{1, 2}}, {1}, {1, 1, 0}},
      {"duplicates: the smaller index goes", {{1, 2}, {1, 2}}, {0, 3}, {{1, 2}}, {3}, {1, 1, 1}},
      {"no containment", {{1, 2}, {2, 3}, {-1, 3}}, {0, 0, 0}, {{1, 2}, {2, 3}, {-1, 3}}, {0, 0, 0}, {1, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mippre_free_clique_table(&t, nullptr);
    mippre_free_aggregation(&uf);
    table(3, c.cliques, c.tags);
    const cliquerun r = run();
    ASSERT_EQ(mippre_remove_dominated_cliques(&r, 0.0, 1e75, 1e9), 0);
    EXPECT_EQ(live(), c.after);
    std::vector<int32_t> tags(t->tag, t->tag + t->nclq);
    EXPECT_EQ(tags, c.tagsafter);
    EXPECT_EQ(ub, c.ub);
  }
}

// Without a time limit the removal never reads the time.
int g_time_reads = 0;
double counting_clock(const vntenv *) { return double(++g_time_reads); }

TEST_F(Clq, DominanceWithoutTimeLimitReadsNoTime) {
  table(3, {{1, 2}, {1, 2, 3}});
  cliquerun r = run();
  r.now = counting_clock;
  g_time_reads = 0;
  ASSERT_EQ(mippre_remove_dominated_cliques(&r, 0.0, 1e75, 1e9), 0);
  EXPECT_EQ(g_time_reads, 0);
  EXPECT_EQ(live(), (std::vector<Lits>{{1, 2, 3}}));
}

TEST_F(Clq, Merging) {
  struct Case {
    const char *name;
    std::vector<Lits> cliques;
    std::vector<int32_t> tags;
    std::vector<Lits> after;
    std::vector<double> ub;
  } cases[] = {
      {"literal 1 implies x1 both ways", {{1, 2}, {1, -2}}, {}, {{-2, 2}}, {0, 1, 1}},
      {"an equality clique made all false", {{1, 2}, {1, 3}, {2, 3}}, {0, 0, 1}, {{2, 3}}, {0, 1, 1}},
      {"three pairs merge into one clique", {{1, 2}, {1, 3}, {2, 3}}, {}, {{1, 2, 3}}, {1, 1, 1}},
      {"nothing to merge", {{1, 2}, {-2, 3}}, {}, {{1, 2}, {-2, 3}}, {1, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mippre_free_clique_table(&t, nullptr);
    mippre_free_aggregation(&uf);
    table(3, c.cliques, c.tags);
    const cliquerun r = run();
    ASSERT_EQ(mippre_merge_cliques(&r, 0.0, 1e75), 0);
    EXPECT_EQ(live(), c.after);
    EXPECT_EQ(ub, c.ub);
  }
}

// The closure keeps its own stack: a chain of 500,000 two-literal cliques
// (10^6 literals) walked in a thread with a small stack.
struct chain_job {
  cliquetable *t;
  int32_t status, contradiction, ncols;
  std::vector<int32_t> implied;
};

void *walk_chain(void *arg) {
  auto *job = static_cast<chain_job *>(arg);
  const int32_t n = job->t->ncols;
  std::vector<int32_t> cols(static_cast<size_t>(n)), hits(static_cast<size_t>(job->t->nclq), 0),
      touched(static_cast<size_t>(job->t->nclq));
  job->implied.assign(size_t(n), -1);
  int32_t nt = 0;
  double counter = 0;
  job->status = mippre_clique_implication_dfs(job->t, 1, &job->contradiction, job->implied.data(), cols.data(),
                                              &job->ncols, hits.data(), touched.data(), &nt, &counter, nullptr);
  return nullptr;
}

TEST_F(Clq, MergingClosureRunsOnAMillionLiteralsInASmallStack) {
  const int32_t pairs = 500000;
  make(pairs + 1);
  for (int32_t i = 0; i < pairs; ++i) add({i + 1, -(i + 2)});
  ASSERT_EQ(mippre_purge_clique_table(t, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(t->nlits, 1000000);
  chain_job job{t, -1, -1, 0, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t th;
  ASSERT_EQ(pthread_create(&th, &attr, walk_chain, &job), 0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.status, 0);
  EXPECT_EQ(job.contradiction, 0);
  EXPECT_EQ(job.ncols, pairs + 1);
  EXPECT_EQ(job.implied.back(), 1);
}

// ---- messages and the probe callback under a test clock -----------------------------

double g_time = 0;
double ticking_clock(const vntenv *) { return g_time += 11.0; }

struct probe_log {
  std::vector<int32_t> phases;
  int stop_at = -1;
};
int probe_cb(void *data, double, int32_t phase) {
  auto *log = static_cast<probe_log *>(data);
  log->phases.push_back(phase);
  return int(log->phases.size()) == log->stop_at;
}

TEST_F(Clq, GrowthAndMergingMessagesFollowTheDisplayLevel) {
  struct Case {
    int32_t display;
    bool growth, merging;
  } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.display);
    mippre_free_clique_table(&t, nullptr);
    mippre_free_aggregation(&uf);
    table(3, {{1, 2}, {1, 3}, {2, 3}});
    results.clear();
    g_time = 0;
    cliquerun r = run();
    r.mipdisplay = c.display;
    r.now = ticking_clock;
    ASSERT_EQ(mippre_grow_cliques(&r, 0.0, 1e75, 1e9), 0);
    ASSERT_EQ(mippre_merge_cliques(&r, 0.0, 1e75), 0);
    EXPECT_EQ(results.find("Elapsed time   11.00 sec. for 0% of clique growth\n") != std::string::npos, c.growth)
        << results;
    EXPECT_EQ(results.find("Clique merging time =   11.00 sec.\n") != std::string::npos, c.merging) << results;
    if (c.display == 0) {
      EXPECT_EQ(results, "");
    }
  }
}

TEST_F(Clq, ProbeCallbackSeesGrowthAndMergingPhasesAndCanStop) {
  table(3, {{1, 2}, {1, 3}, {2, 3}});
  probe_log log;
  g_time = 0;
  cliquerun r = run();
  r.mipdisplay = 0;
  r.now = ticking_clock;
  r.probe = probe_cb;
  r.probedata = &log;
  ASSERT_EQ(mippre_grow_cliques(&r, 0.0, 1e75, 1e9), 0);
  EXPECT_EQ(log.phases, (std::vector<int32_t>{0}));
  // Merging reads the time only after 10^7 ticks of work: a large clique
  // makes that much.
  mippre_free_clique_table(&t, nullptr);
  mippre_free_aggregation(&uf);
  const int32_t n = 3000;
  Lits big;
  for (int32_t j = 0; j < n; ++j) big.push_back(j + 1);
  table(n, {big});
  r.table = t;
  r.lb = lb.data();
  r.ub = ub.data();
  log.phases.clear();
  ASSERT_EQ(mippre_merge_cliques(&r, 0.0, 1e75), 0);
  ASSERT_FALSE(log.phases.empty());
  for (int32_t p : log.phases) EXPECT_EQ(p, 3);
  log.phases.clear();
  log.stop_at = 1;
  EXPECT_EQ(mippre_merge_cliques(&r, 0.0, 1e75), VNTMIP_ABORT_INFEAS);
}

// Two runs over the same table give the same table and bounds: growth,
// merging and the removal of dominated cliques draw nothing at random.
TEST_F(Clq, RootDriversAreDeterministic) {
  auto build_and_run = [&](std::vector<Lits> *out, std::vector<double> *bounds) {
    mippre_free_clique_table(&t, nullptr);
    mippre_free_aggregation(&uf);
    make(30);
    uint64_t x = 12345;
    auto next = [&x](int32_t m) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      return int32_t((x >> 33) % uint64_t(m));
    };
    for (int k = 0; k < 80; ++k) {
      Lits l;
      for (int q = 2 + next(4); q > 0; --q) {
        const int32_t lit = (next(30) + 1) * (next(4) == 0 ? -1 : 1);
        bool dup = false;
        for (int32_t e : l) dup = dup || e == lit || e == -lit;
        if (!dup) l.push_back(lit);
      }
      add(l, next(5) == 0 ? CLQ_TAG_EQUALITY : CLQ_TAG_ROW);
    }
    ASSERT_EQ(mippre_purge_clique_table(t, lb.data(), ub.data(), nullptr), 0);
    const cliquerun r = run();
    ASSERT_EQ(mippre_grow_cliques(&r, 0.0, 1e75, 1e9), 0);
    ASSERT_EQ(mippre_merge_cliques(&r, 0.0, 1e75), 0);
    *out = live();
    *bounds = lb;
    bounds->insert(bounds->end(), ub.begin(), ub.end());
  };
  std::vector<Lits> a, b;
  std::vector<double> ba, bb;
  build_and_run(&a, &ba);
  build_and_run(&b, &bb);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_EQ(ba, bb);
}

#ifndef NDEBUG
// The main table is frozen while a child reads it.
TEST_F(Clq, WritingAFrozenTableAsserts) {
  table(3, {{1, 2}});
  ASSERT_EQ(mippre_create_child_clique_table(&child, t, nullptr), 0);
  EXPECT_DEATH(add({2, 3}), "children");
}
#endif

// Every procedure against enumeration on random small tables: fixings and
// joins hold at every point that satisfies the cliques (at most one true
// literal, exactly one in an equality clique), and the cliques it leaves
// are satisfied there too.
TEST_F(Clq, ProceduresKeepEveryFeasiblePoint) {
  uint64_t x = 99;
  auto next = [&x](int32_t m) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return int32_t((x >> 33) % uint64_t(m));
  };
  struct Spec {
    std::vector<Lits> cliques;
    std::vector<int32_t> tags;
  };
  auto lit_true = [](int32_t lit, uint32_t pt) {
    const bool v = (pt >> clq_col(lit)) & 1u;
    return lit > 0 ? v : !v;
  };
  auto satisfies = [&](const std::vector<Lits> &cl, const std::vector<int32_t> &tags, uint32_t pt) {
    for (size_t k = 0; k < cl.size(); ++k) {
      int cnt = 0;
      for (int32_t l : cl[k]) cnt += lit_true(l, pt);
      if (cnt > 1 || (tags[k] == CLQ_TAG_EQUALITY && cnt != 1)) return false;
    }
    return true;
  };
  int checked = 0;
  for (int model = 0; model < 300; ++model) {
    const int32_t n = 4 + next(4);
    Spec sp;
    for (int k = 3 + next(6); k > 0; --k) {
      Lits l;
      for (int q = 2 + next(3); q > 0; --q) {
        const int32_t lit = (next(n) + 1) * (next(3) == 0 ? -1 : 1);
        bool dup = false;
        for (int32_t e : l) dup = dup || clq_col(e) == clq_col(lit);
        if (!dup) l.push_back(lit);
      }
      sp.cliques.push_back(l);
      sp.tags.push_back(next(6) == 0 ? CLQ_TAG_EQUALITY : CLQ_TAG_ROW);
    }
    std::vector<uint32_t> feasible;
    for (uint32_t pt = 0; pt < (1u << n); ++pt)
      if (satisfies(sp.cliques, sp.tags, pt)) feasible.push_back(pt);
    if (feasible.empty()) continue;
    ++checked;
    for (int proc = 0; proc < 5; ++proc) {
      SCOPED_TRACE("model " + std::to_string(model) + " procedure " + std::to_string(proc));
      mippre_free_clique_table(&t, nullptr);
      mippre_free_aggregation(&uf);
      table(n, sp.cliques, sp.tags);
      std::vector<char> ctype(size_t(n), 'B');
      const cliquerun r = run();
      int32_t flag = 0;
      switch (proc) {
        case 0: ASSERT_EQ(mippre_fix_by_cliques(env, t, lb.data(), ub.data()), 0); break;
        case 1:
          ASSERT_EQ(mippre_clique_probing(env, t, uf, ctype.data(), lb.data(), ub.data(), 1e9, &flag), 0);
          break;
        case 2:
          ASSERT_EQ(mippre_find_equivalent_literals(env, t, uf, ctype.data(), lb.data(), ub.data()), 0);
          break;
        case 3: ASSERT_EQ(mippre_grow_cliques(&r, 0.0, 1e75, 1e9), 0); break;
        default: ASSERT_EQ(mippre_merge_cliques(&r, 0.0, 1e75), 0); break;
      }
      std::vector<Lits> left;
      std::vector<int32_t> lefttags;
      for (int32_t k = 0; k < t->nclq; ++k)
        if (t->size[k] > 0) {
          left.push_back(clique(k));
          lefttags.push_back(t->tag[k]);
        }
      for (uint32_t pt : feasible) {
        for (int32_t j = 0; j < n; ++j) {
          const double v = (pt >> j) & 1u;
          ASSERT_GE(v, lb[size_t(j)]) << "point " << pt << " column " << j;
          ASSERT_LE(v, ub[size_t(j)]) << "point " << pt << " column " << j;
        }
        ASSERT_TRUE(satisfies(left, lefttags, pt)) << "point " << pt;
      }
      // Relations: x_j = m x_root + s at every feasible point.
      for (int32_t j = 0; j < n; ++j) {
        const auto rj = rel(j);
        for (uint32_t pt : feasible) {
          const double xj = (pt >> j) & 1u, xr = (pt >> rj.first) & 1u;
          ASSERT_DOUBLE_EQ(xj, rj.second.first * xr + rj.second.second) << "point " << pt << " column " << j;
        }
      }
    }
  }
  EXPECT_GT(checked, 100);
}

// ---- the root table of the solver state --------------------------------------------

class CliqueRoot : public structtest::StructEnv {};

TEST_F(CliqueRoot, RootFillsAListedTableAndClonesGetChildren) {
  structtest::Model m;
  m.ctype = "BBBC";
  m.rows.push_back({{{0, 1}, {1, 1}, {2, 1}}, 'L', 1});
  m.rows.push_back({{{2, 1}, {3, 1}}, 'L', 4});
  build(m, true);
  auto *t = static_cast<cliquetable *>(s->cliques);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ncols, 4);
  // The first row is the root's one clique; the second holds a continuous
  // column and gives none.
  ASSERT_EQ(t->nclq, 1);
  EXPECT_EQ(t->size[0], 3);
  EXPECT_NE(t->lists[0], nullptr);
  EXPECT_EQ(s->globalinfeasible, 0);
  int st = 0;
  mipstate *w = mip_state_create(env, lp, &st);
  ASSERT_NE(w, nullptr);
  w->ncols = s->ncols;
  ASSERT_EQ(s->structops->clone(env, w, s), 0);  // as a thread copy takes it
  ASSERT_NE(w->cliques, nullptr);
  EXPECT_EQ(static_cast<cliquetable *>(w->cliques)->base, t);
  EXPECT_EQ(t->children.load(), 1);
  mip_state_destroy(env, &w);
  EXPECT_EQ(t->children.load(), 0);
  // A second root replaces the table.
  ASSERT_EQ(mippre_root_structure(env, lp, s), 0);
  EXPECT_NE(s->cliques, nullptr);
}

}  // namespace
