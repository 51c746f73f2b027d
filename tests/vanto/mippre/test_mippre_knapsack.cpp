// Knapsack forms of rows, row status words, the implication table and row
// pairs.
#include <cmath>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_knapsack.h"
#include "mippre/mippre_root.h"
#include "mippre/mippre_rowpairs.h"
#include "mippre/mippre_struct.h"
#include "struct_testutil.h"

namespace {

using structtest::Model;
using structtest::StructEnv;

// One conversion at level 0 over columns of the given types and bounds.
struct Conversion {
  // The cases fill this struct by position, so the order of the fields matters: types, bounds, the
  // row's columns and values, its rhs, then the two switches and the switch-off map.
  std::string types;
  std::vector<double> lb, ub;
  std::vector<int32_t> ind;
  std::vector<double> val;
  double rhs;
  // With negate set the row is read as a >= row: x1 + x2 >= 1 becomes -x1 - x2 <= -1, and
  // complementing both binaries brings the rhs to -1 + 2 = 1.
  int negate = 0;
  // With eqtest set a cardinality row comes back with length -1; without it x1 + x2 + x3 <= 1
  // gives three items.
  int eqtest = 0;
  // One entry per column: the index of the binary that switches the column off, or -1 for none.
  // Left empty, the conversion gets a null map.
  std::vector<int32_t> switchoff{};
};

struct Knapsack {
  // Holds -1 when the row yields no knapsack, for instance because its largest activity stays
  // within the rhs. The vectors are then empty.
  int32_t length;
  // A 1 in compl_ means that the item stands for 1 - x, not x.
  std::vector<int32_t> cols, compl_;
  std::vector<double> coefs;
  double rhs;
};

Knapsack convert(vntenv *env, const Conversion &c, int level = 0, int *effective = nullptr) {
  const size_t n = c.types.size();
  // The conversion needs this work array zeroed on entry and must hand it back zeroed, also when
  // it returns length -1; the loop after the call checks that.
  std::vector<double> acc(n, 0.0), coefs(n);
  std::vector<int32_t> cols(n), flags(n);
  knapsackout out{0, cols.data(), coefs.data(), flags.data(), 0};
  mippre_row_to_knapsack(env, c.switchoff.empty() ? nullptr : c.switchoff.data(), c.types.data(), c.lb.data(),
                         c.ub.data(), int32_t(n), c.rhs, int32_t(c.ind.size()), c.ind.data(), c.val.data(), c.negate,
                         c.eqtest, &level, acc.data(), &out);
  if (effective) *effective = level;
  for (double a : acc) EXPECT_EQ(a, 0.0);
  Knapsack k{out.length, {}, {}, {}, out.rhs};
  // A length of -1 makes this loop copy nothing, so the untouched buffers never reach the result.
  for (int32_t t = 0; t < out.length; ++t) {
    k.cols.push_back(cols[size_t(t)]);
    k.coefs.push_back(coefs[size_t(t)]);
    k.compl_.push_back(flags[size_t(t)]);
  }
  return k;
}

class MippreKnapsack : public StructEnv {};

TEST_F(MippreKnapsack, Conversions) {
  struct Case {
    const char *what;
    Conversion c;
    int32_t length;
    std::vector<double> coefs;
    std::vector<int32_t> compl_;
    double rhs;
  };
  const std::vector<double> l0{0, 0, 0}, u1{1, 1, 1};
  // A column that is no item enters with its least activity. With x3 in [-1, 4] and coefficient 1
  // the rhs 3 becomes 3 + 1 = 4, and the items 2 + 3 = 5 still exceed it. For -2y with y in [0,
  // 10] the rhs 0 becomes 20 and the switching binary an item of 20, which always fits, hence -1.
  // A binary fixed at 1 takes its 5 out of the rhs, 8 - 5 = 3.
  const Case cases[] = {
      {"2x1 + 3x2 <= 4", {"BB", {0, 0}, {1, 1}, {0, 1}, {2, 3}, 4}, 2, {2, 3}, {0, 0}, 4},
      {"2x1 + 2x2 <= 4 is redundant", {"BB", {0, 0}, {1, 1}, {0, 1}, {2, 2}, 4}, -1, {}, {}, 4},
      {"-3x1 + 2x2 <= 1 complements x1", {"BB", {0, 0}, {1, 1}, {0, 1}, {-3, 2}, 1}, 2, {3, 2}, {1, 0}, 4},
      {"cardinality row with the test", {"BBB", l0, u1, {0, 1, 2}, {1, 1, 1}, 1, 0, 1}, -1, {}, {}, 1},
      {"cardinality row without the test", {"BBB", l0, u1, {0, 1, 2}, {1, 1, 1}, 1}, 3, {1, 1, 1}, {0, 0, 0}, 1},
      {"binary fixed at 1", {"BBB", {1, 0, 0}, u1, {0, 1, 2}, {5, 2, 3}, 8}, 2, {2, 3}, {0, 0}, 3},
      {"x1 + x2 >= 1 negated", {"BB", {0, 0}, {1, 1}, {0, 1}, {1, 1}, 1, 1, 1}, -1, {}, {}, 1},
      {"repeated column adds up", {"BB", {0, 0}, {1, 1}, {0, 1, 0}, {1, 2, 2}, 2}, 2, {3, 2}, {0, 0}, 2},
      {"continuous column at its least activity", {"BBC", {0, 0, -1}, {1, 1, 4}, {0, 1, 2}, {2, 3, 1}, 3}, 2,
       {2, 3}, {0, 0}, 4},
      {"switch-off binary takes the column", {"CB", {0, 0}, {10, 1}, {0}, {-2}, 0, 0, 0, {1, -1}}, -1, {}, {}, 20},
      {"switch-off map of another sign", {"CBB", {0, 0, 0}, {10, 1, 1}, {0, 2}, {2, 3}, 4, 0, 0, {1, -1, -1}}, -1,
       {}, {}, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Knapsack k = convert(env, c.c);
    EXPECT_EQ(k.length, c.length);
    EXPECT_DOUBLE_EQ(k.rhs, c.rhs);
    // For a row without a knapsack only the length and the rhs count; the expected rhs is the one
    // after all shifts, such as 20 in the switch-off case.
    if (c.length > 0) {
      EXPECT_EQ(k.coefs, c.coefs);
      EXPECT_EQ(k.compl_, c.compl_);
    }
  }
}

TEST_F(MippreKnapsack, SwitchOffBinaryBecomesComplementedItem) {
  // -2y over y in [0, 10] switched off by z, with another binary x: z is a
  // complemented item of 20 and the rhs rises by 20.
  Conversion c{"CBB", {0, 0, 0}, {10, 1, 1}, {0, 2}, {-2, 25}, 4, 0, 0, {1, -1, -1}};
  // The item of 25 keeps the row alive: 20 + 25 = 45 exceeds the rhs of 24, whereas the item of 20
  // alone would make it redundant. Column 0 itself must not show up among the items.
  const Knapsack k = convert(env, c);
  ASSERT_EQ(k.length, 2);
  EXPECT_EQ(k.cols, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(k.coefs, (std::vector<double>{20, 25}));
  EXPECT_EQ(k.compl_, (std::vector<int32_t>{1, 0}));
  EXPECT_DOUBLE_EQ(k.rhs, 24);
}

TEST_F(MippreKnapsack, StatusWordsKeepTheEffectiveLevel) {
  // Row 0: 2x1 + 3x2 <= 4 (knapsack); row 1: x1 + x2 = 1 (both sides are
  // cardinality rows); row 2: 2x1 + 3x2 >= 1.
  ASSERT_EQ(VNTsetintparam(env, PRM_SHORT_KNAPSACK, 2), 0);
  build({"BB", {}, {}, {}, {{{{0, 2}, {1, 3}}, 'L', 4}, {{{0, 1}, {1, 1}}, 'E', 1}, {{{0, 2}, {1, 3}}, 'G', 1}}});
  // Row 2 becomes a knapsack after negation: -2x1 - 3x2 <= -1 turns into items 2 and 3 on the
  // complements with rhs -1 + 5 = 4, and 5 > 4.
  ASSERT_EQ(mippre_root_structure(env, lp, s), 0);
  const mipstructure *ms = mippre_structure(s);
  ASSERT_EQ(ms->nrowstatus, 3);
  EXPECT_TRUE(ms->rowstatus[0] & KNAP_LE);
  EXPECT_TRUE(ms->rowstatus[0] & KNAP_LE_SHORT);
  EXPECT_FALSE(ms->rowstatus[0] & KNAP_GE);
  EXPECT_EQ(ms->rowstatus[1] & (KNAP_LE | KNAP_GE), 0u);
  // Untouched sides keep level 5.
  EXPECT_EQ((ms->rowstatus[0] >> KNAP_GE_LEVEL_SHIFT) & 7u, 5u);
  EXPECT_EQ((ms->rowstatus[2] >> KNAP_LE_LEVEL_SHIFT) & 7u, 5u);
  EXPECT_EQ(ms->nknapsack, 2);  // row 0 'L' and row 2 'G'
  EXPECT_EQ(ms->nshort, 2);
  // Two short knapsacks of two items each.
  EXPECT_EQ(ms->shortlen, 4);
}

TEST_F(MippreKnapsack, NewWordAndUnchangedSideDropsToLevelZero) {
  build({"BB", {}, {}, {}, {{{{0, 1}, {1, 1}}, 'L', 1}}});
  ASSERT_EQ(mippre_root_structure(env, lp, s), 0);
  // The root structure has already classified the row, so the words are set up afresh to watch a
  // single conversion change them.
  ASSERT_EQ(mippre_init_row_status(env, lp, s), 0);
  mipstructure *ms = mippre_structure(s);
  EXPECT_EQ(ms->rowstatus[0], 2880u);
  std::vector<double> acc(2, 0.0), coefs(2);
  std::vector<int32_t> cols(2), flags(2);
  knapsackout out{0, cols.data(), coefs.data(), flags.data(), 0};
  // The row arrays can be passed from their start because the model has a single row.
  mippre_row_to_knapsack_status(env, s, nullptr, s->ctypeslack, s->globallb, s->globalub, 1, 2, 0, 'L', 2,
                                s->rwind, s->rwval, 0, 0, acc.data(), &out);
  EXPECT_EQ((ms->rowstatus[0] >> KNAP_LE_LEVEL_SHIFT) & 7u, 0u);
  EXPECT_EQ((ms->rowstatus[0] >> KNAP_GE_LEVEL_SHIFT) & 7u, 5u);
}

class MippreImplTable : public StructEnv {
 protected:
  // Walks a chain by entry index: each call fills e and returns the index of the entry it read,
  // and a negative index ends the list. The result is newest first.
  std::vector<implentry> trigger_list(const impltable *t, int32_t b, int v) {
    std::vector<implentry> out;
    implentry e{};
    for (int64_t i = mippre_impl_first(t, b, v, &e); i >= 0; i = mippre_impl_next_by_trigger(t, i, &e))
      out.push_back(e);
    return out;
  }
};

TEST_F(MippreImplTable, AddRoundsDropsAndLinks) {
  int st = 0;
  impltable *t = mippre_alloc_impl_table(1, 4, 10, 100, nullptr, &st);
  ASSERT_EQ(st, 0);
  const double lb[] = {0, 0, 0, 0}, ub[] = {1, 10, 5, 1e10};
  // An integer column's bound is rounded inwards, upper bounds down and lower bounds up, but a
  // value within a small tolerance of an integer goes to that integer: 2.999995 as an upper bound
  // is stored as 3, not 2. A continuous column keeps its value.
  struct Case {
    char type, sense;
    double x, stored;
  } cases[] = {{'I', 'U', 2.999995, 3}, {'I', 'U', 2.5, 2}, {'I', 'L', 3.000005, 3}, {'I', 'L', 2.5, 3},
               {'C', 'U', 2.5, 2.5}};
  for (const Case &c : cases) {
    ASSERT_EQ(mippre_impl_add(t, lb, ub, binliteral{0, 1}, extindex::column(1), c.type, c.x, c.sense), 0);
    implentry e{};
    mippre_impl_read_entry(t, t->count - 1, &e);
    EXPECT_EQ(e.bound, c.stored) << c.x;
  }
  // Magnitude 1e10 is not stored.
  ASSERT_EQ(mippre_impl_add(t, lb, ub, binliteral{0, 1}, extindex::column(1), 'C', 1e10, 'U'), 0);
  // A dropped entry is no error: the call returned 0 and the count stays at the five entries of
  // the loop.
  EXPECT_EQ(t->count, 5);
  // Newest first in the trigger list of (0, 1) and the implied lists.
  const auto list = trigger_list(t, 0, 1);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].bound, 2.5);
  implentry e{};
  // On a column that is implied, the second index picks the sense, with 1 for lower bounds.
  // Entries 2 and 3 are the 'L' ones, so the walk goes 3, 2, -1.
  EXPECT_EQ(mippre_impl_first(t, 1, 1, &e), 3);  // the last 'L' entry
  EXPECT_EQ(mippre_impl_next_by_implied(t, 3, &e), 2);
  EXPECT_EQ(mippre_impl_next_by_implied(t, 2, &e), -1);
  // An index without entries: -1, outputs untouched.
  implentry untouched{7, 7, 7, 'x', 7};
  EXPECT_EQ(mippre_impl_first(t, 2, 0, &untouched), -1);
  EXPECT_EQ(untouched.trigcol, 7);
  // Switch-off: (b, 0, 'U', 0) on a column with bounds [0, 5]; not with an
  // upper bound of 1e10.
  ASSERT_EQ(mippre_impl_add(t, lb, ub, binliteral{0, 0}, extindex::column(2), 'C', 0, 'U'), 0);
  ASSERT_EQ(mippre_impl_add(t, lb, ub, binliteral{0, 0}, extindex::column(3), 'C', 0, 'U'), 0);
  // Column 2 is held at 0 while binary 0 is at 0, so the map names binary 0. Column 3's entry is
  // stored too, but its map slot stays -1.
  EXPECT_EQ(t->switchoff[2], 0);
  EXPECT_EQ(t->switchoff[3], -1);
  // A slack index is linked on its implied list only.
  ASSERT_EQ(mippre_impl_add(t, lb, ub, binliteral{0, 1}, extindex::slack(4, 0), 'C', 1, 'L'), 0);
  EXPECT_EQ(mippre_impl_first(t, 4, 1, nullptr), t->count - 1);
  // The column index lists the column-on-column entries by implied column.
  std::vector<int64_t> start(6), entries(size_t(t->count));
  mippre_impl_index_by_column(t, start.data(), entries.data(), nullptr);
  // start[j] is where column j's entries begin: column 1 owns the first five, columns 2 and 3 one
  // each, so column 4 would start at 7. Within a column the oldest entry comes first.
  EXPECT_EQ(start[1], 0);
  EXPECT_EQ(start[2], 5);
  EXPECT_EQ(entries[0], 0);
  EXPECT_EQ(start[4], 7);
  impltable *copy = mippre_clone_impl_table(t, nullptr, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(copy->count, t->count);
  EXPECT_EQ(trigger_list(copy, 0, 1).size(), trigger_list(t, 0, 1).size());
  mippre_free_impl_table(&copy);
  // The map survives because column 2 has a switch-off binary.
  mippre_impl_drop_empty_map(t, nullptr);
  EXPECT_NE(t->switchoff, nullptr);
  mippre_free_impl_table(&t);
  EXPECT_EQ(t, nullptr);
}

TEST_F(MippreImplTable, LimitStopsGrowth) {
  int st = 0;
  // Room for 2 entries and a limit of 3: growth stops at the limit, and later adds return 0
  // without storing.
  impltable *t = mippre_alloc_impl_table(0, 2, 2, 3, nullptr, &st);
  const double lb[] = {0, 0}, ub[] = {1, 10};
  for (int k = 0; k < 5; ++k)
    ASSERT_EQ(mippre_impl_add(t, lb, ub, binliteral{0, 1}, extindex::column(1), 'C', double(k), 'U'), 0);
  EXPECT_EQ(t->count, 3);
  EXPECT_EQ(t->capacity, 3);
  mippre_free_impl_table(&t);
}

TEST_F(MippreImplTable, RowsGiveEntriesThatCutATenthOfTheRange) {
  struct Case {
    const char *what;
    Model m;
    std::vector<implentry> expect;  // the table's entries in order
  };
  const Case cases[] = {
      // b + x <= 5, x in [0, 10]: room 5, the bound 4 on x cuts 6 of 10.
      {"cuts enough", {"BC", {}, {}, {1, 10}, {{{{0, 1}, {1, 1}}, 'L', 5}}}, {{0, 1, 1, 'U', 4}}},
      // b + x <= 9.5: the bound 8.5 is below 0.9 x 10; with rhs 10.5 the
      // bound 9.5 is not.
      {"cuts just enough", {"BC", {}, {}, {1, 10}, {{{{0, 1}, {1, 1}}, 'L', 9.5}}}, {{0, 1, 1, 'U', 8.5}}},
      {"cuts too little", {"BC", {}, {}, {1, 10}, {{{{0, 1}, {1, 1}}, 'L', 10.5}}}, {}},
      {"only binaries", {"BB", {}, {}, {}, {{{{0, 1}, {1, 1}}, 'L', 1}}}, {}},
      {"no binary first", {"IC", {}, {}, {}, {{{{0, 1}, {1, 1}}, 'L', 1}}}, {}},
      // x - 10 b >= 0 ('G' negated): b = 0 forces x <= 0, a switch-off.
      {"variable upper bound", {"BC", {}, {}, {1, 10}, {{{{0, -10}, {1, 1}}, 'G', 0}}}, {}},
      // Integer column: (5 - 3) / 1 = 2 on x.
      {"integer column", {"BI", {}, {}, {1, 10}, {{{{0, 3}, {1, 1}}, 'L', 5}}}, {{0, 1, 1, 'U', 2}}},
  };
  // The expected 8.5 needs x to stay continuous; on an integer column the table would store 8.
  ASSERT_EQ(VNTsetintparam(env, PRM_IMPLIED_INTEGERS, 0), 0);
  // The entries of the rows alone: root probing would add its own.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, -1), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    build(c.m, true);
    const impltable *t = mippre_structure(s)->impl;
    ASSERT_NE(t, nullptr);
    // Its expect list is empty only because this branch checks the entry by hand; the size test
    // below would compare 1 with 0.
    if (std::string(c.what) == "variable upper bound") {
      // x + 10 (1 - b) ... : b at 0 implies x <= 0.
      ASSERT_EQ(t->count, 1);
      implentry e{};
      mippre_impl_read_entry(t, 0, &e);
      // The row reads x >= 10 b: b at 1 forces x up to 10, while b at 0 asks nothing new of x in
      // [0, 10].
      EXPECT_EQ(e.trigval, 1);
      continue;
    }
    ASSERT_EQ(size_t(t->count), c.expect.size());
    for (size_t i = 0; i < c.expect.size(); ++i) {
      implentry e{};
      mippre_impl_read_entry(t, int64_t(i), &e);
      EXPECT_EQ(e.trigcol, c.expect[i].trigcol);
      EXPECT_EQ(e.trigval, c.expect[i].trigval);
      EXPECT_EQ(e.implied, c.expect[i].implied);
      EXPECT_EQ(e.sense, c.expect[i].sense);
      EXPECT_DOUBLE_EQ(e.bound, c.expect[i].bound);
    }
  }
}

TEST_F(MippreImplTable, LimitIsColumnsTimesHiddenParameter) {
  ASSERT_EQ(VNTsetdblparam(env, PRM_IMPL_PER_COLUMN, 0.5), 0);
  // Four rows, each gives one entry; the limit is 4 x 0.5 = 2.
  Model m{"BBBBC", {}, {}, {1, 1, 1, 1, 10}, {}};
  // Each row gives y <= 4 once its binary is at 1, which cuts 6 of y's range of 10, so without the
  // limit four entries would be stored.
  for (int b = 0; b < 4; ++b) m.rows.push_back({{{b, 1}, {4, 1}}, 'L', 5});
  build(m, true);
  const impltable *t = mippre_structure(s)->impl;
  EXPECT_EQ(t->limit, 2);
  EXPECT_EQ(t->count, 2);
}

class MippreRowPairs : public StructEnv {};

TEST_F(MippreRowPairs, PairsCancelContinuousColumns) {
  struct Case {
    const char *what;
    Model m;
    std::vector<std::pair<int, int>> pairs;
    std::vector<double> mult;
  };
  // Columns x1, x2 binary, y continuous.
  const Case cases[] = {
      {"x1 + y <= 1, 2x2 - y <= 0", {"BBC", {}, {}, {}, {{{{0, 1}, {2, 1}}, 'L', 1}, {{{1, 2}, {2, -1}}, 'L', 0}}},
       {{0, 1}},
       {1}},
      {"negative multiplier", {"BBC", {}, {}, {}, {{{{0, 1}, {2, 1}}, 'L', 1}, {{{1, -2}, {2, 1}}, 'L', 0}}}, {}, {}},
      {"two equalities", {"BBC", {}, {}, {}, {{{{0, 1}, {2, 1}}, 'E', 1}, {{{1, 1}, {2, 2}}, 'E', 1}}}, {{0, 1}},
       {-0.5}},
      {"large coefficients", {"BBC", {}, {}, {}, {{{{0, 1}, {2, 1e6}}, 'L', 1}, {{{1, 2}, {2, -1}}, 'L', 0}}}, {},
       {}},
      {"combination never violated",
       {"BBC", {}, {}, {}, {{{{0, 1}, {2, 1}}, 'L', 3}, {{{1, 2}, {2, -1}}, 'L', 0}}},
       {},
       {}},
      {"pure binary problem", {"BB", {}, {}, {}, {{{{0, 1}, {1, 1}}, 'L', 1}}}, {}, {}},
      {"no binaries", {"IC", {}, {}, {}, {{{{0, 1}, {1, 1}}, 'L', 1}, {{{0, 2}, {1, -1}}, 'L', 0}}}, {}, {}},
  };
  ASSERT_EQ(VNTsetintparam(env, PRM_IMPLIED_INTEGERS, 0), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    build(c.m, true);
    const columnpairs *p = mippre_structure(s)->pairs;
    if (std::string(c.what) == "two equalities") {
      // x1 - 0.5 x2 <= 0.5 is the clique {x1 at 1, x2 at 0}: the root's
      // clique extraction enters it and takes the pair off the list.
      EXPECT_EQ(p, nullptr);
      const auto *t = static_cast<const cliquetable *>(s->cliques);
      ASSERT_NE(t, nullptr);
      bool found = false;
      // Members are signed and counted from 1: column 0 at 1 is 1, column 1 at 0 is -2, in
      // ascending order.
      for (int32_t k = 0; k < t->nclq; ++k)
        found = found || (t->size[k] == 2 && t->members[k][0] == -2 && t->members[k][1] == 1);
      EXPECT_TRUE(found);
      continue;
    }
    // Without pairs the structure holds a null pointer, not an empty list.
    if (c.pairs.empty()) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(size_t(p->count), c.pairs.size());
    for (size_t k = 0; k < c.pairs.size(); ++k) {
      EXPECT_EQ(p->first[k], c.pairs[k].first);
      EXPECT_EQ(p->second[k], c.pairs[k].second);
      EXPECT_DOUBLE_EQ(p->mult[k], c.mult[k]);
    }
  }
}

TEST_F(MippreRowPairs, CombinationScalesTheLargerMultiplierToOne) {
  ASSERT_EQ(VNTsetintparam(env, PRM_IMPLIED_INTEGERS, 0), 0);
  build({"BBC", {}, {}, {}, {{{{0, 1}, {2, 4}}, 'L', 4}, {{{1, 1}, {2, -1}}, 'L', 0}}}, true);
  std::vector<int32_t> cols(3);
  std::vector<double> coefs(3);
  int32_t len = 0;
  double rhs = 0;
  // The multiplier 4 on row 1 cancels y. Scaled so that the larger multiplier is 1, row 0 gets
  // 0.25, which gives 0.25 x1 + x2 <= 1.
  ASSERT_EQ(mippre_combine_row_pair(env, lp, s, 0, 1, &len, 4, &rhs, cols.data(), coefs.data()), 0);
  // 0.25 (x1 + 4y) + (x2 - y) <= 1 before strengthening: it holds at every
  // binary point but (1, 1), whatever form the strengthening gives it.
  ASSERT_EQ(len, 2);
  // Comparing truth tables accepts any equivalent form: only (1, 1) with activity 1.25 breaks the
  // unstrengthened row.
  for (int x1 = 0; x1 <= 1; ++x1) {
    for (int x2 = 0; x2 <= 1; ++x2) {
      double act = 0;
      for (int k = 0; k < 2; ++k) act += coefs[size_t(k)] * (cols[size_t(k)] == 0 ? x1 : x2);
      EXPECT_EQ(act <= rhs + 1e-9, x1 + x2 < 2) << x1 << x2;
    }
  }
  // A row index of -1 is answered with status 0, no items and a rhs so large that it cannot bind.
  ASSERT_EQ(mippre_combine_row_pair(env, lp, s, -1, 1, &len, 4, &rhs, cols.data(), coefs.data()), 0);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(rhs, 1e75);
  std::vector<double> a{2, -3};
  std::vector<int32_t> flags(2);
  double r = 1;
  // 2a - 3b <= 1 becomes 2a + 3(1 - b) <= 1 + 3 = 4, and only b is flagged.
  mippre_complement_negative_coefs(env, 2, &r, a.data(), flags.data());
  EXPECT_EQ(a, (std::vector<double>{2, 3}));
  EXPECT_EQ(flags, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(r, 4);
}

}  // namespace
