// The presolve matrix and its growth: new rows, room for entries,
// compaction of both copies, new columns, and range pairs of parallel rows
// turned into ranged equality rows with a new range column.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/param.h"
#include "presolve/pre_parallel.h"
#include "pre_testutil.h"

namespace {

using PreMatrix = PreFixture;

// Three rows over four columns.
dense_lp small_lp() {
  dense_lp p;
  p.obj = {1, 2, 3, 4};
  p.lb = {0, 0, 0, 0};
  p.ub = {5, 5, 5, 5};
  p.a = {{1, 2, 0, 3}, {0, 4, 5, 0}, {6, 0, 7, 8}};
  p.sense = "LGL";
  p.rhs = {10, 1, 30};
  return p;
}

// (row, column) -> value of the active entries of one copy.
using entry_map = std::map<std::pair<int, int>, double>;
entry_map column_entries(const presolvestate *ps) {
  entry_map m;
  for (int j = 0; j < ps->ncols; ++j)
    for (int64_t k = ps->col_beg[j]; k < ps->col_end[j]; ++k) m[{ps->row_ind[k], j}] = ps->col_val[k];
  return m;
}
entry_map row_entries(const presolvestate *ps) {
  entry_map m;
  for (int i = 0; i < ps->nrows; ++i)
    for (int64_t k = ps->row_beg[i]; k < ps->row_end[i]; ++k) m[{i, ps->col_ind[k]}] = ps->row_val[k];
  return m;
}

TEST_F(PreMatrix, AddRowsGrowsArraysAndNamesTheRows) {
  presolvestate *ps = named_record_of(small_lp());
  ASSERT_NE(ps, nullptr);
  const int64_t last_end = ps->row_end[2];
  ASSERT_EQ(pre_add_rows(ps, 2, 'E', env_clock(env), 7.5), 0);
  EXPECT_EQ(ps->nrows, 5);
  EXPECT_EQ(ps->rows_added, 2);
  EXPECT_GE(ps->row_cap, 5);
  for (int i : {3, 4}) {
    EXPECT_EQ(ps->row_beg[i], last_end);
    EXPECT_EQ(ps->row_end[i], last_end);
    EXPECT_EQ(ps->row_len[i], 0);
    EXPECT_EQ(ps->sense[i], 'E');
    EXPECT_EQ(ps->rhs[i], 7.5);
    EXPECT_EQ(ps->max_inf[i] + ps->min_inf[i], 0);
  }
  EXPECT_STREQ(ps->row_names[3], "c4");
  EXPECT_STREQ(ps->row_names[4], "c5");
  EXPECT_STREQ(ps->row_names[0], "r0");
  EXPECT_STREQ(ps->row_names[2], "r2");
}

TEST_F(PreMatrix, ReserveEntriesOnlyWhenShort) {
  presolvestate *ps = named_record_of(small_lp());
  ASSERT_NE(ps, nullptr);
  const int64_t cap = ps->nz_cap;
  const int32_t *before = ps->row_ind;
  ASSERT_EQ(pre_reserve_entries(ps, 0), 0);
  EXPECT_EQ(ps->nz_cap, cap);
  EXPECT_EQ(ps->row_ind, before);
  ASSERT_EQ(pre_reserve_entries(ps, 5), 0);
  EXPECT_EQ(ps->nz_cap, std::max(ps->col_end[3], ps->row_end[2]) + 5);
  const entry_map cols = column_entries(ps);
  EXPECT_EQ(cols.size(), 8u);  // the entries survive the move
}

TEST_F(PreMatrix, CompactionDropsRemovedAndTinyEntries) {
  presolvestate *ps = named_record_of(small_lp());
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, 1, 0), 0);
  ASSERT_EQ(pre_fix_column(env, ps, 3, PRE_AT_LOWER), 0);
  // A tiny entry of row 2, column 0, in both copies.
  for (int64_t k = ps->row_beg[2]; k < ps->row_end[2]; ++k)
    if (ps->col_ind[k] == 0) ps->row_val[k] = 1e-14;
  for (int64_t k = ps->col_beg[0]; k < ps->col_end[0]; ++k)
    if (ps->row_ind[k] == 2) ps->col_val[k] = 1e-14;
  ASSERT_EQ(pre_compact_matrix(ps, env_clock(env)), 0);
  const entry_map want = {{{0, 0}, 1}, {{0, 1}, 2}, {{2, 2}, 7}};
  EXPECT_EQ(column_entries(ps), want);
  EXPECT_EQ(row_entries(ps), want);
  EXPECT_EQ(ps->col_len[3], -1);
  EXPECT_EQ(ps->col_len[0], 1);
  EXPECT_EQ(ps->col_len[2], 1);
  EXPECT_EQ(ps->row_len[2], 1);
  EXPECT_EQ(ps->row_len[0], 2);
  // Both copies in increasing index order, packed from 0.
  EXPECT_EQ(ps->row_beg[0], 0);
  EXPECT_EQ(ps->col_beg[0], 0);
  EXPECT_LT(ps->col_ind[ps->row_beg[0]], ps->col_ind[ps->row_beg[0] + 1]);
}

TEST_F(PreMatrix, AddColumnsNamesThemAndKeepsMapsWithinCapacity) {
  presolvestate *ps = named_record_of(small_lp());
  ASSERT_NE(ps, nullptr);
  // Four columns and three rows: two new columns pass the first step (four
  // plus half the rows), so the capacity becomes the columns plus all rows.
  ps->col_map = static_cast<int32_t *>(mem_calloc(4, sizeof(int32_t)));
  ASSERT_EQ(pre_add_columns(ps, 2, 'C', env_clock(env), 2.0, -1, 1), 0);
  EXPECT_EQ(ps->col_map, nullptr);  // freed by the growth
  EXPECT_EQ(ps->col_cap, 4 + 3);
  ps->col_map = static_cast<int32_t *>(mem_calloc(4, sizeof(int32_t)));
  const double *lb_before = ps->lb;
  ASSERT_EQ(pre_add_columns(ps, 1, 'C', env_clock(env), 0.0, 0, 3), 0);
  EXPECT_NE(ps->col_map, nullptr);  // within capacity: nothing moved
  EXPECT_EQ(ps->lb, lb_before);
  EXPECT_EQ(ps->ncols, 7);
  EXPECT_EQ(ps->cols_added, 3);
  std::vector<std::string> names;
  for (int j = 4; j < 7; ++j) names.push_back(ps->col_names[j]);
  EXPECT_EQ(names, (std::vector<std::string>{"x5", "x6", "x7"}));
  EXPECT_STREQ(ps->col_names[0], "x0");
  for (int j = 4; j < 7; ++j) {
    EXPECT_EQ(ps->col_len[j], 0);
    EXPECT_EQ(ps->col_beg[j], ps->col_end[3]);
  }
  EXPECT_EQ(ps->obj[4], 2.0);
  EXPECT_EQ(ps->lb[6], 0);
  EXPECT_EQ(ps->ub[6], 3);
  // Past the largest column count nothing is added.
  EXPECT_EQ(pre_add_columns(ps, INT_MAX, 'C', env_clock(env), 0, 0, 1), VNTERR_LIMITS_TOO_BIG);
  EXPECT_EQ(pre_grow_columns(ps, INT_MAX, env_clock(env)), VNTERR_LIMITS_TOO_BIG);
  EXPECT_EQ(ps->ncols, 7);
}

// Rows p and q of a range pair, with the range column expected on p.
struct range_case {
  const char *name;
  const char *sense;
  double bp, bq;
  double lo, hi;  // bounds of the range column
};

TEST_F(PreMatrix, RangePairBecomesRangedEquality) {
  const std::vector<range_case> cases = {
      {"L row with a G partner", "LG", 10, 4, 0, 6},
      {"G row with an L partner", "GL", 4, 10, -6, 0},
  };
  ASSERT_EQ(VNTsetintparam(env, PRM_PARALLEL_ROWS, 1), 0);
  for (const range_case &c : cases) {
    SCOPED_TRACE(c.name);
    dense_lp p;
    p.obj = {1, 1};
    p.lb = {0, 0};
    p.ub = {8, 8};
    p.a = {{1, 1}, {1, 1}};
    p.sense = c.sense;
    p.rhs = {c.bp, c.bq};
    presolvestate *ps = named_record_of(p);
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(pre_parallel_rows(env, ps), 0);
    EXPECT_EQ(ps->pair_count, 0);
    EXPECT_EQ(ps->pair_first, nullptr);
    ASSERT_EQ(ps->ncols, 3);
    EXPECT_EQ(ps->sense[0], 'E');
    EXPECT_LT(ps->row_len[1], 0);
    EXPECT_EQ(ps->row_status[1], PRE_ROW_REMOVED);
    EXPECT_EQ(ps->row_len[0], 3);
    EXPECT_EQ(ps->lb[2], c.lo);
    EXPECT_EQ(ps->ub[2], c.hi);
    EXPECT_STREQ(ps->col_names[2], "Rg0");
    EXPECT_EQ(stack_kinds(ps), (std::vector<pre_kind>{parallel_rows, slack_column}));
    const entry_map want = {{{0, 0}, 1}, {{0, 1}, 1}, {{0, 2}, 1}};
    EXPECT_EQ(column_entries(ps), want);
    EXPECT_EQ(row_entries(ps), want);
    pre_free_presolve(env, lp);
  }
}

// Pairs handed to the step directly: a row in two pairs serves only the
// first; a column that only the removed row held is fixed at once.
TEST_F(PreMatrix, RangePairsShareNoRowAndSettleEmptiedColumns) {
  dense_lp p;
  p.obj = {1, 1, 1};
  p.lb = {0, 0, 0};
  p.ub = {8, 8, 8};
  p.a = {{1, 1, 0}, {1, 1, 1}, {1, 1, 0}};
  p.sense = "LGL";
  p.rhs = {10, 4, 9};
  presolvestate *ps = named_record_of(p);
  ASSERT_NE(ps, nullptr);
  for (auto **a : {&ps->pair_first, &ps->pair_second})
    *a = static_cast<int32_t *>(mem_alloc(3 * sizeof(int32_t)));
  ps->pair_ratio = static_cast<double *>(mem_alloc(3 * sizeof(double)));
  ps->pair_first[0] = 0, ps->pair_second[0] = 1, ps->pair_ratio[0] = 1;
  ps->pair_first[1] = 2, ps->pair_second[1] = 1, ps->pair_ratio[1] = 1;
  ps->pair_count = 2;
  ASSERT_EQ(pre_range_pairs(env, lp), 0);
  EXPECT_EQ(ps->ncols, 4);
  EXPECT_EQ(ps->sense[0], 'E');
  EXPECT_EQ(ps->sense[2], 'L');
  EXPECT_EQ(ps->row_len[2], 2);
  // Column 2 was only in row 1: fixed at its lower bound (cost 1).
  EXPECT_LT(ps->col_len[2], 0);
  EXPECT_EQ(stack_kinds(ps), (std::vector<pre_kind>{at_lower, parallel_rows, slack_column}));
  mem_free(&ps->pair_first);
  mem_free(&ps->pair_second);
  mem_free(&ps->pair_ratio);
}

// Every allocation of the steps failing in turn: the step returns 1001
// (or 0 once the failure lies beyond its allocations), nothing crashes or
// leaks.
TEST_F(PreMatrix, AllocationFailuresReturnOutOfMemory) {
  dense_lp p;
  p.obj = {1, 1, 0, 2};
  p.lb = {0, 0, 0, 0};
  p.ub = {8, 8, INF, 8};
  p.a = {{1, 1, -1, 2}, {2, 2, 0, 4}, {1, 1, 0, 2}, {0, 1, 1, 0}};
  p.sense = "LGGL";
  p.rhs = {10, 4, 1, 6};
  ASSERT_EQ(VNTsetintparam(env, PRM_PARALLEL_ROWS, 1), 0);
  struct step {
    const char *name;
    int (*run)(vntenv *, presolvestate *);
  };
  const step steps[] = {
      {"dual fixing", pre_dual_fixing},
      {"duplicate columns", pre_duplicate_columns},
      {"parallel rows", pre_parallel_rows},
      {"add rows", [](vntenv *e, presolvestate *ps) { return pre_add_rows(ps, 3, 'L', env_clock(e), 1.0); }},
      {"add columns", [](vntenv *e, presolvestate *ps) { return pre_add_columns(ps, 9, 'C', env_clock(e), 0, 0, 1); }},
      {"compaction", [](vntenv *e, presolvestate *ps) { return pre_compact_matrix(ps, env_clock(e)); }},
  };
  for (const step &s : steps) {
    SCOPED_TRACE(s.name);
    int failed = 0;
    for (int64_t k = 1; k < 100; ++k) {
      presolvestate *ps = named_record_of(p);
      ASSERT_NE(ps, nullptr);
      mem_test_fail_at(k);
      const int st = s.run(env, ps);
      const bool beyond = mem_test_alloc_count() < k;
      mem_test_fail_at(0);
      pre_free_presolve(env, lp);
      if (st == 0 && beyond) break;
      EXPECT_EQ(st, VNTERR_NO_MEMORY) << "allocation " << k;
      ++failed;
    }
    EXPECT_GT(failed, 0);
  }
}

}  // namespace
