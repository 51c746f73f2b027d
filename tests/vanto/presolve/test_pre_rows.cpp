// Row reductions of the presolve, one step at a time on small LPs:
// redundant, infeasible and forcing rows, singleton rows, and rows that
// the implied bounds of their columns settle. Each case checks the status,
// the reduction records pushed (newest first), which rows stay, the column
// bounds, the message, and that the activity sums still agree with a
// recomputation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/mem.h"
#include "pre_testutil.h"

namespace {

using PreRows = PreFixture;
using StepTable = PreStepTable;

// Row 0 is the row under test on x0, x1 in [0, 1]; row 1 (x0 + 2 x1 = 1.5)
// is neither redundant nor forcing and keeps the columns in the problem.
dense_lp forcing_lp(std::vector<double> row, double rhs, char sense) {
  return lp_of({0, 0}, {1, 1}, {row, {1, 2}}, {rhs, 1.5}, std::string(1, sense) + "E");
}

TEST_F(StepTable, ForcingAndRedundantRows) {
  const step_case cases[] = {
      {"'L' row whose maximum equals its rhs is redundant", forcing_lp({1, 1}, 2, 'L'), 0, {}, "rk", {}, {}, nullptr},
      {"'L' row whose minimum equals its rhs forces its columns to their lower bounds", forcing_lp({1, 1}, 0, 'L'), 0,
       {at_lower, at_lower, forcing_min}, "rk", {}, {}, nullptr},
      {"minimum 50 tolerances above the rhs is left to the optimizer", forcing_lp({1, 1}, -50e-6, 'L'), 0, {}, "kk",
       {}, {}, nullptr},
      {"minimum more than 100 tolerances above the rhs", forcing_lp({1, 1}, -1, 'L'), 1101, {}, "kk", {}, {},
       "Row 'c1' infeasible, all entries at implied bounds.\n"},
      {"an entry of 5e-7 keeps a forcing row", forcing_lp({1, 5e-7}, 0, 'L'), 0, {}, "kk", {}, {}, nullptr},
      {"'E' row forced at its minimum only", forcing_lp({1, 1}, 0, 'E'), 0, {at_lower, at_lower, forcing_min}, "rk",
       {}, {}, nullptr},
      {"'G' row forced at its maximum", forcing_lp({1, 1}, 2, 'G'), 0, {at_upper, at_upper, forcing_max}, "rk", {}, {},
       nullptr},
      {"a negative entry goes to its lower bound at the maximum", forcing_lp({-1, 1}, 1, 'G'), 0,
       {at_upper, at_lower, forcing_max}, "rk",
       {}, {}, nullptr},
      {"'G' row whose minimum meets its rhs is redundant", forcing_lp({1, 1}, 0, 'G'), 0, {}, "rk", {}, {}, nullptr},
  };
  for (const step_case &c : cases) run(pre_forcing_rows, c);
}

// Row 0 is the singleton row on x0; row 1 (x0 + x1 <= 100) keeps x0 alive.
dense_lp singleton_lp(double a, double rhs, char sense, double ub0 = 10) {
  return lp_of({0, 0}, {ub0, 10}, {{a, 0}, {1, 1}}, {rhs, 100}, std::string(1, sense) + "L");
}

TEST_F(StepTable, SingletonRows) {
  const step_case cases[] = {
      {"2x <= 4 lowers the upper bound", singleton_lp(2, 4, 'L'), 0, {singleton_upper}, "rk", {0}, {2}, nullptr},
      {"a weaker row goes without a record", singleton_lp(2, 40, 'L'), 0, {}, "rk", {0}, {10}, nullptr},
      {"-x >= -3 lowers the upper bound", singleton_lp(-1, -3, 'G'), 0, {singleton_upper}, "rk", {0}, {3}, nullptr},
      {"2x >= 4 raises the lower bound", singleton_lp(2, 4, 'G'), 0, {singleton_lower}, "rk", {2}, {10}, nullptr},
      // The fixed column leaves row 1 a weaker singleton row on x1, which
      // goes too and empties x1 (fixed at its lower bound).
      {"an equality fixes the column", singleton_lp(2, 6, 'E'), 0, {at_lower, fixed, singleton_fix}, "rr", {3}, {3},
       nullptr},
      {"0.5x = 5.0000001 fixes the column just above its upper bound", singleton_lp(0.5, 5.0000001, 'E'), 0,
       {at_lower, fixed, singleton_lower}, "rr", {10.0000002}, {NaN}, nullptr},
      {"0.5x = 5.1 is infeasible", singleton_lp(0.5, 5.1, 'E'), 1101, {}, "kk", {}, {},
       "Infeasible column 'x1'.\n"},
      {"0.5x = 5.0000008 stays for the optimizer", singleton_lp(0.5, 5.0000008, 'E'), 0, {}, "kk", {0}, {10},
       nullptr},
      {"a bound of 1e12 from a tiny entry is not taken", singleton_lp(1e-8, 1e4, 'L', INF), 0, {singleton_upper}, "rk",
       {0}, {INF},
       nullptr},
      {"crossing bounds", singleton_lp(1, 20, 'G'), 1101, {singleton_lower}, "rk", {}, {},
       "Bound infeasibility column 'x1'.\n"},
  };
  for (const step_case &c : cases) run(pre_singleton_rows, c);
}

// Row 0 under test on x, y; rows 1 and 2 (x + z <= bx, y + w <= by) imply
// upper bounds on x and y; all columns in [0, inf).
dense_lp implied_lp(std::vector<double> row0, double rhs, char sense, double bx, double by) {
  return lp_of({0, 0, 0, 0}, {INF, INF, INF, INF}, {{row0[0], row0[1], 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}},
               {rhs, bx, by}, std::string(1, sense) + "LL");
}

// The same row 0 where equality rows imply the bounds (x + z = bx,
// y + w = by, z + w = 3): the rows checked hold few of the entries.
dense_lp implied_by_equalities_lp(double rhs, char sense, double bx, double by) {
  return lp_of({0, 0, 0, 0}, {INF, INF, INF, INF}, {{1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}},
               {rhs, bx, by, 3}, std::string(1, sense) + "EEE");
}

TEST_F(StepTable, RowBoundTightening) {
  const step_case cases[] = {
      {"x + y <= 10 with x, y implied at most 4", implied_lp({1, 1}, 10, 'L', 4, 4), 0, {}, "rkk", {}, {}, nullptr},
      {"x + y <= 10 with x, y implied at most 5", implied_lp({1, 1}, 10, 'L', 5, 5), 0, {}, "kkk", {}, {}, nullptr},
      {"x + y >= 3 with x, y implied at most 1", implied_lp({1, 1}, 3, 'G', 1, 1), 1101, {}, "kkk", {}, {},
       "Implied bounds make row 'c1' infeasible.\n"},
      {"-x - y >= -10 with x, y implied at most 4", implied_lp({-1, -1}, -10, 'G', 4, 4), 0, {}, "rkk", {}, {},
       nullptr},
      {"'E' rows are not examined", implied_lp({1, 1}, 10, 'E', 4, 4), 0, {}, "kkk", {}, {}, nullptr},
      {"rows with one entry are not examined", implied_lp({1, 0}, 10, 'L', 4, 4), 0, {}, "kkk", {}, {}, nullptr},
      {"x + y <= 10 with x, y implied at most 4 by equality rows", implied_by_equalities_lp(10, 'L', 4, 4), 0, {},
       "rkkk", {}, {}, nullptr},
      {"x + y <= 7 with x, y implied at most 4 by equality rows", implied_by_equalities_lp(7, 'L', 4, 4), 0, {},
       "kkkk", {}, {}, nullptr},
      {"x + y >= 9 with x, y implied at most 4 by equality rows", implied_by_equalities_lp(9, 'G', 4, 4), 1101, {},
       "kkkk", {}, {}, "Implied bounds make row 'c1' infeasible.\n"},
  };
  for (const step_case &c : cases) run(pre_row_bound_tightening, c);
}

// Implied bounds of one column: integer rounding, two infinite shares, the
// cost's dual levels and the lock bits that forbid them.
TEST_F(PreRows, ImpliedColumnBounds) {
  struct imp_case {
    const char *name;
    dense_lp lp;
    char type;
    int dual;
    int32_t lock;
    double lo, hi;
  };
  const imp_case cases[] = {
      {"continuous", lp_of({0, 0}, {INF, INF}, {{1, 1}}, {3.000001}, "L"), 'C', 0, 0, -INF, 3.000001},
      {"integer just above 3", lp_of({0, 0}, {INF, INF}, {{1, 1}}, {3.000001}, "L"), 'I', 0, 0, -INF, 3},
      {"integer at 2.99", lp_of({0, 0}, {INF, INF}, {{1, 1}}, {2.99}, "L"), 'I', 0, 0, -INF, 2},
      {"two infinite shares give nothing", lp_of({0, -INF, -INF}, {INF, INF, INF}, {{1, 1, 1}}, {5}, "L"), 'C', 0, 0,
       -INF, INF},
      {"one infinite share bounds its own column",
       lp_of({-INF, 0}, {INF, 2}, {{1, 1}, {1, -1}}, {5, 1}, "LG"), 'C', 0, 0, 1, 5},
      {"a slack row and a positive cost cap the column", lp_of({0, 0}, {10, 1}, {{1, 1}}, {2}, "G", {1, 0}), 'C', 1, 0,
       1, 2},
      {"no dual levels without the dual flag", lp_of({0, 0}, {10, 1}, {{1, 1}}, {2}, "G", {1, 0}), 'C', 0, 0, 1, INF},
      {"no dual levels for a locked column", lp_of({0, 0}, {10, 1}, {{1, 1}}, {2}, "G", {1, 0}), 'C', 1, 0x2, 1, INF},
  };
  for (const imp_case &c : cases) {
    SCOPED_TRACE(c.name);
    pre_free_presolve(env, lp);
    presolvestate *ps = record_of(c.lp);
    ASSERT_NE(ps, nullptr);
    if (c.lock) {
      ps->col_locks = static_cast<int32_t *>(mem_calloc(size_t(ps->col_cap), sizeof(int32_t)));
      ps->col_locks[0] = c.lock;
    }
    double lo = 0, hi = 0;
    EXPECT_EQ(pre_implied_column_bounds(ps, 0, c.type, ps->lb, ps->ub, &lo, &hi, c.dual, env_clock(env)), 0);
    EXPECT_NEAR(lo, c.lo, 1e-12);
    EXPECT_NEAR(hi, c.hi, 1e-12);
  }
}

// Finite bounds propagated to columns with infinite ones; the record's
// bounds stay, the sums count the propagated ones.
TEST_F(PreRows, PropagatedInfiniteBounds) {
  struct prop_case {
    const char *name;
    dense_lp lp;
    std::vector<double> lo, hi;
  };
  const prop_case cases[] = {
      {"x + y <= 10 bounds both columns", lp_of({0, 0}, {INF, INF}, {{1, 1}}, {10}, "L"), {0, 0}, {10, 10}},
      {"two infinite shares give nothing", lp_of({-INF, -INF}, {INF, INF}, {{1, 1}}, {10}, "L"), {-INF, -INF},
       {INF, INF}},
      {"a chain of rows", lp_of({0, 0, 0}, {INF, INF, 4}, {{1, -1, 0}, {0, 1, -1}}, {0, 0}, "LL"), {0, 0, 0},
       {4, 4, 4}},
      {"an equality bounds both sides", lp_of({-INF, 0}, {INF, 3}, {{1, 1}}, {5}, "E"), {2, 0}, {5, 3}},
  };
  for (const prop_case &c : cases) {
    SCOPED_TRACE(c.name);
    pre_free_presolve(env, lp);
    presolvestate *ps = record_of(c.lp);
    ASSERT_NE(ps, nullptr);
    const std::vector<double> lb0(ps->lb, ps->lb + ps->ncols), ub0(ps->ub, ps->ub + ps->ncols);
    std::vector<double> lo(size_t(ps->ncols)), hi(size_t(ps->ncols));
    ASSERT_EQ(pre_propagate_infinite_bounds(ps, hi.data(), lo.data(), env_clock(env)), 0);
    for (size_t j = 0; j < lo.size(); ++j) {
      EXPECT_NEAR(lo[j], c.lo[j], 1e-9) << "column " << j;
      EXPECT_NEAR(hi[j], c.hi[j], 1e-9) << "column " << j;
      EXPECT_EQ(ps->lb[j], lb0[j]);
      EXPECT_EQ(ps->ub[j], ub0[j]);
    }
  }
}

// New bounds for one column: significance thresholds, rounding of integer
// columns, untrusted huge values, crossing.
TEST_F(PreRows, TightenColumnBounds) {
  struct tight_case {
    const char *name;
    char type;
    int tight;
    double b, c;
    int status, changed;
    double lb, ub;
    const char *message;
  };
  const tight_case cases[] = {
      {"integer column gets lower bound 2.99999", 'I', 0, 2.99999, 10, 0, 1, 3, 10, ""},
      {"a relative change below 1e-6 is dropped", 'C', 0, 1.0000001, 10, 0, 0, 1, 10, ""},
      {"the tight flag takes it", 'C', 1, 1.0000001, 10, 0, 1, 1.0000001, 10, ""},
      {"a bound of 1e12 is ignored", 'C', 0, 0, 1e12, 0, 0, 1, 10, ""},
      {"both bounds move", 'C', 0, 2, 5, 0, 2, 2, 5, ""},
      {"crossing", 'C', 0, 11, 20, 1101, 1, 11, 10, "Bound infeasibility column 'x1'.\n"},
      {"a binary column above 1", 'B', 0, 12, 20, 1101, 1, 12, 10,
       "Row 'c1' implies binary variable 'x1' is greater than 1.\n"},
  };
  for (const tight_case &c : cases) {
    SCOPED_TRACE(c.name);
    pre_free_presolve(env, lp);
    results.clear();
    presolvestate *ps = record_of(lp_of({1, 0}, {10, 1}, {{1, 1}}, {20}, "L"));
    ASSERT_NE(ps, nullptr);
    ps->ctype = static_cast<char *>(mem_alloc(size_t(ps->col_cap)));
    ps->ctype[0] = c.type;
    ps->ctype[1] = 'C';
    int changed = 0;
    EXPECT_EQ(pre_tighten_column_bounds(env, ps, 0, 0, c.tight, &changed, c.b, c.c), c.status);
    EXPECT_EQ(changed, c.changed);
    EXPECT_DOUBLE_EQ(ps->lb[0], c.lb);
    EXPECT_DOUBLE_EQ(ps->ub[0], c.ub);
    EXPECT_EQ(results, c.message);
    expect_sums_consistent(ps, 1e-9, c.name);
  }
}

// With the row pass list active and short, the row passes look only at the
// listed rows.
TEST_F(PreRows, ShortPassListLimitsTheRowPasses) {
  // 12 redundant rows on columns in [0, 1]: x_i + x_(i+1) <= 5 for rows
  // 0..10, and the singleton row x_11 <= 5.
  const int n = 12;
  dense_lp p = lp_of(std::vector<double>(n, 0.0), std::vector<double>(n, 1.0), {}, {}, "");
  for (int i = 0; i < n; ++i) {
    std::vector<double> row(size_t(n), 0.0);
    row[size_t(i)] = 1;
    if (i < n - 1) row[size_t(i + 1)] = 1;
    p.a.push_back(row);
    p.rhs.push_back(5);
    p.sense += 'L';
  }
  struct listed_case {
    step_fn step;
    std::vector<int> removed;  // the listed rows the step takes
  };
  const listed_case cases[] = {{pre_forcing_rows, {3, 11}}, {pre_singleton_rows, {11}}};
  for (const listed_case &c : cases) {
    pre_free_presolve(env, lp);
    presolvestate *ps = record_of(p);
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(pre_alloc_pending_lists(env, ps), 0);
    ASSERT_EQ(ps->pending_state, PRE_LISTS_PASS);
    // Only rows 3 and 11 are listed.
    ps->pass_row_list[0] = 3;
    ps->pass_row_list[1] = 11;
    ps->pass_row_snapshot = ps->pass_row_live = 2;
    ASSERT_EQ(c.step(env, ps), 0);
    std::vector<int> removed;
    for (int i = 0; i < n; ++i)
      if (ps->row_len[i] < 0) removed.push_back(i);
    EXPECT_EQ(removed, c.removed);
  }
}

}  // namespace

namespace {

// With a short cycle row list, row bound tightening checks the listed rows
// and the rows their changes reach: a row becomes redundant through the
// implied bound of a column it shares with a listed row. A redundant row
// far from every listed row keeps the verdict of the last check (kept).
TEST_F(PreRows, ShortCycleListLimitsRowBoundTightening) {
  // Row 0: x0 + x1 <= 10; row 1: x0 + x2 <= 4 and row 2: x1 + x3 <= 4 imply
  // x0, x1 <= 4, so row 0 is redundant. Row 3: x4 + x5 <= 10 with x4, x5 in
  // [0, 1] is redundant too. Rows 4..39 pair further columns: x + y <= 5.
  const int pairs = 36, n = 6 + 2 * pairs;
  std::vector<double> lb(size_t(n), 0.0), ub(size_t(n), INF);
  ub[4] = ub[5] = 1;
  std::vector<std::vector<double>> a;
  std::vector<double> rhs;
  auto add_row = [&](int j, int k, double b) {
    std::vector<double> row(size_t(n), 0.0);
    row[size_t(j)] = row[size_t(k)] = 1;
    a.push_back(row);
    rhs.push_back(b);
  };
  add_row(0, 1, 10);
  add_row(0, 2, 4);
  add_row(1, 3, 4);
  add_row(4, 5, 10);
  for (int k = 0; k < pairs; ++k) add_row(6 + 2 * k, 7 + 2 * k, 5);
  const dense_lp p = lp_of(lb, ub, a, rhs, std::string(rhs.size(), 'L'));
  struct listed_case {
    const char *name;
    int listed;                // the only row of the cycle list, -1: every row listed
    std::vector<int> removed;  // rows the step removes
  };
  const listed_case cases[] = {
      {"row 1 changed: row 0 is reached through x0", 1, {0}},
      {"row 2 changed: row 0 is reached through x1", 2, {0}},
      {"row 0 changed itself", 0, {0}},
      {"a row elsewhere changed", 20, {}},
      {"every row listed", -1, {0, 3}},
  };
  for (const listed_case &c : cases) {
    SCOPED_TRACE(c.name);
    pre_free_presolve(env, lp);
    presolvestate *ps = record_of(p);
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(pre_alloc_pending_lists(env, ps), 0);
    ps->pending_state = PRE_LISTS_CYCLE;
    if (c.listed >= 0) {
      ps->cycle_row_list[0] = c.listed;
      ps->cycle_row_snapshot = ps->cycle_row_live = 1;
    }
    ASSERT_EQ(pre_row_bound_tightening(env, ps), 0);
    std::vector<int> removed;
    for (int i = 0; i < ps->nrows; ++i)
      if (ps->row_len[i] < 0) removed.push_back(i);
    EXPECT_EQ(removed, c.removed);
    expect_sums_consistent(ps, 1e-9, c.name);
  }
}

}  // namespace
