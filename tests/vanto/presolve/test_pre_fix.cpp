// Fixing a column, the settling rule of fixed and emptied columns, row
// removal, empty rows and the marks on the pending lists.
#include <gtest/gtest.h>

#include "pre_testutil.h"

namespace {

using PreFix = PreFixture;

// One column j in a single row 0 (x_j + y <= 4, y in [0, 1]) so that
// removing row 0 empties it.
dense_lp one_column(double l, double u, double c, int objsen = 1, double a = 1) {
  dense_lp p;
  p.name = "one_column";
  p.objsen = objsen;
  p.obj = {c, 0};
  p.lb = {l, 0};
  p.ub = {u, 1};
  p.a = {{a, 1}, {0, 1}};
  p.rhs = {4, 1};
  p.sense = "LL";
  return p;
}

TEST_F(PreFix, FixColumnMovesValueIntoRowsObjectiveAndCounters) {
  presolvestate *ps = record_of(one_column(2, 5, 3));
  ASSERT_NE(ps, nullptr);
  const double off = ps->obj_offset;
  ASSERT_EQ(pre_fix_column(env, ps, 0, PRE_AT_UPPER), 0);
  EXPECT_EQ(ps->rhs[0], 4 - 5);
  EXPECT_EQ(ps->row_len[0], 1);
  EXPECT_EQ(ps->col_len[0], -1);
  EXPECT_EQ(ps->cols_removed, 1);
  EXPECT_EQ(ps->obj_offset, off + 15);
  EXPECT_EQ(ps->obj[0], 0);
  // No lock words on an LP: the bounds stay as they were.
  EXPECT_EQ(ps->lb[0], 2);
  EXPECT_EQ(ps->ub[0], 5);
  expect_sums_consistent(ps, 1e-12, "after fix");
}

TEST_F(PreFix, FixAtZeroChangesNoRhsAndInfiniteValueIsRefused) {
  presolvestate *ps = record_of(one_column(-INF, 5, 1));
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(pre_fix_column(env, ps, 0, PRE_AT_LOWER), VNTERR_PRESLV_INForUNBD);
  EXPECT_NE(results.find("Column 'x1' set to infinite lower bound.\n"), std::string::npos) << results;
  EXPECT_EQ(ps->col_len[0], 1);  // nothing changed
  EXPECT_EQ(ps->cols_removed, 0);
  ASSERT_EQ(pre_fix_column(env, ps, 0, PRE_AT_ZERO), 0);
  EXPECT_EQ(ps->rhs[0], 4);
  EXPECT_EQ(ps->row_len[0], 1);
  expect_sums_consistent(ps, 1e-12, "after fix at zero");
}

// The settling rule of a column emptied by a row removal: table of bounds,
// cost and sense -> status, kind pushed and the column's status code.
TEST_F(PreFix, EmptiedColumnRule) {
  constexpr pre_kind no_record{};
  struct row {
    double l, u, c;
    int objsen;
    int status;  // of the removal
    pre_kind kind;  // pushed, no_record for none
    int code;    // col_status afterwards
  };
  const row table[] = {
      {0, 4, 1, 1, 0, at_lower, PRE_COL_AT_LB},           // cost pushes down: at lower
      {0, 4, -1, 1, 0, at_upper, PRE_COL_AT_UB},          // cost pushes up: at upper
      {0, 4, 1, -1, 0, at_upper, PRE_COL_AT_UB},          // maximising flips the sign
      {-INF, INF, 0, 1, 0, at_zero, PRE_COL_REMOVED},   // free, no cost: at zero
      {-INF, 3, 0, 1, 0, at_upper, PRE_COL_AT_UB},        // no cost: the finite bound
      {-INF, INF, 2, 1, 1101, no_record, 0},               // free with a cost: dual infeasible
      {0, INF, -1, 1, 1101, no_record, 0},                 // unbounded above, cost favours up
      {2, 2, 7, 1, 0, fixed, PRE_COL_AT_LB},           // fixed: at its bound
      {3, 1, 0, 1, 1101, no_record, 0},                    // crossed bounds
  };
  for (const row &t : table) {
    SCOPED_TRACE(std::to_string(t.l) + " " + std::to_string(t.u) + " c=" + std::to_string(t.c));
    pre_free_presolve(env, lp);
    results.clear();
    presolvestate *ps = record_of(one_column(t.l, t.u, t.c, t.objsen));
    ASSERT_NE(ps, nullptr);
    const int st = pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, 0, 1);
    EXPECT_EQ(st, t.status);
    const std::vector<pre_kind> kinds = stack_kinds(ps);
    if (t.kind != no_record) {
      ASSERT_EQ(kinds.size(), 1u);
      EXPECT_EQ(kinds[0], t.kind);
      EXPECT_EQ(ps->col_status[0], t.code);
      EXPECT_EQ(ps->col_len[0], -1);
    } else {
      EXPECT_TRUE(kinds.empty());
    }
    if (t.status == VNTERR_PRESLV_INForUNBD && t.l > t.u) {
      EXPECT_NE(results.find("Bound infeasibility column 'x1'.\n"), std::string::npos) << results;
    } else if (t.status == VNTERR_PRESLV_INForUNBD) {
      EXPECT_NE(results.find("Dual infeasible due to empty column 'x1'.\n"), std::string::npos) << results;
    }
    if (!st) {
      EXPECT_EQ(ps->row_len[0], -1);
      EXPECT_EQ(ps->rows_removed, 1);
    }
  }
}

// A column whose range is tiny but not negligible against its entries
// stays; the same range with small entries is fixed.
TEST_F(PreFix, TinyRangeFixedOnlyWhenItsEffectIsNegligible) {
  presolvestate *ps = record_of(one_column(1, 1 + 1e-11, 0, 1, 1.0));
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_fixed_and_empty_columns(env, ps), 0);
  EXPECT_EQ(ps->col_len[0], -1);
  EXPECT_EQ(stack_kinds(ps), std::vector<pre_kind>{fixed});
  pre_free_presolve(env, lp);
  ps = record_of(one_column(1, 1 + 1e-11, 0, 1, 1e4));
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_fixed_and_empty_columns(env, ps), 0);
  EXPECT_EQ(ps->col_len[0], 1);
  EXPECT_TRUE(stack_kinds(ps).empty());
}

TEST_F(PreFix, PrimalOnlyReductionsLeaveEmptyColumnsAlone) {
  dense_lp p = one_column(0, 4, 1);
  p.a[0][0] = 0;  // column 0 empty from the start
  ASSERT_EQ(load_dense(env, lp, p), 0);
  env->gen->REDUCE = 1;
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  presolvestate *ps = lp->presolve;
  pre_compute_row_activities(ps, env_clock(env));
  ASSERT_EQ(pre_fixed_and_empty_columns(env, ps), 0);
  EXPECT_EQ(ps->col_len[0], 0);
  EXPECT_TRUE(stack_kinds(ps).empty());
}

TEST_F(PreFix, EmptyRows) {
  struct row {
    char sense;
    double rhs;
    int status;
    const char *line;
  };
  const row table[] = {
      {'E', 1e-7, 0, nullptr},
      {'E', 1, 1101, "Infeasibility row 'c1':  0  = 1.\n"},
      {'L', -1e-7, 0, nullptr},
      {'L', -2, 1101, "Infeasibility row 'c1':  0 <= -2.\n"},
      {'G', 3, 1101, "Infeasibility row 'c1':  0 >= 3.\n"},
      {'G', -5, 0, nullptr},
  };
  for (const row &t : table) {
    SCOPED_TRACE(std::string(1, t.sense) + " " + std::to_string(t.rhs));
    pre_free_presolve(env, lp);
    results.clear();
    dense_lp p = one_column(0, 4, 1);
    p.a[0] = {0, 0};
    p.sense[0] = t.sense;
    p.rhs[0] = t.rhs;
    presolvestate *ps = record_of(p);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(pre_empty_rows(env, lp), t.status);
    EXPECT_EQ(ps->row_len[0], -1);
    EXPECT_EQ(ps->rows_removed, 1);
    EXPECT_EQ(ps->row_len[1], 1);
    EXPECT_EQ(results, t.line ? t.line : "");
  }
}

TEST_F(PreFix, MessagesNameNothingWithOutcomeLinesOff) {
  presolvestate *ps = record_of(one_column(-INF, INF, 2));
  ASSERT_NE(ps, nullptr);
  env->gen->PRESOLVE_MESSAGES = 0;
  EXPECT_EQ(pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, 0, 1), VNTERR_PRESLV_INForUNBD);
  EXPECT_EQ(results, "");
}

// Marks on the pending lists (lists need at least 10 rows and columns).
TEST_F(PreFix, PendingMarks) {
  dense_lp p;
  p.name = "grid";
  const int n = 12;
  for (int j = 0; j < n; ++j) {
    p.obj.push_back(1);
    p.lb.push_back(0);
    p.ub.push_back(1);
  }
  for (int i = 0; i < n; ++i) {
    std::vector<double> r(size_t(n), 0.0);
    r[size_t(i)] = 1;
    r[size_t((i + 1) % n)] = 1;
    p.a.push_back(r);
    p.rhs.push_back(2);
    p.sense += 'L';
  }
  presolvestate *ps = record_of(p);
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_alloc_pending_lists(env, ps), 0);
  ASSERT_EQ(ps->pending_state, PRE_LISTS_PASS);
  ASSERT_EQ(ps->pass_col_live, n);
  // Start a new pass with empty lists, as the end of a pass leaves them.
  for (int j = 0; j < n; ++j) ps->pass_col_flags[j] = ps->pass_row_flags[j] = 0;
  ps->pass_col_live = ps->pass_col_snapshot = ps->pass_row_live = ps->pass_row_snapshot = 0;
  ps->col_len[3] = -1;  // removed column: not listed through its rows
  pre_mark_modified(ps, 2, 0, 1, env_clock(env));  // row 2 holds columns 2 and 3
  ASSERT_EQ(ps->pass_col_live, 1);
  EXPECT_EQ(ps->pass_col_list[0], 2);
  EXPECT_EQ(ps->pass_col_flags[2], 2);
  EXPECT_EQ(ps->pass_row_live, 0);  // skip-self
  pre_mark_modified(ps, 2, 1, 0, env_clock(env));  // column 2: rows 1 and 2, and itself
  EXPECT_EQ(ps->pass_col_live, 1);                 // listed once
  EXPECT_EQ(ps->pass_row_live, 2);
  ps->row_len[5] = 0;  // an emptied row is still listed
  pre_mark_modified(ps, 5, 1, 1, env_clock(env));
  EXPECT_EQ(ps->pass_row_live, 4);
  pre_free_pending_lists(ps);
  EXPECT_EQ(ps->pending_state, PRE_LISTS_OFF);
  pre_mark_modified(ps, 2, 0, 0, env_clock(env));  // lists off: nothing happens
}

}  // namespace
