// Dual fixing: columns fixed at the bound their cost favours when no row
// resists, rows made equalities in place of an implied bound, zero-cost
// columns removed together with their rows, and the integrality test of a
// row multiple.
#include <gtest/gtest.h>

#include <vector>

#include "presolve/pre_parallel.h"
#include "pre_testutil.h"
#include "vanto/vanto_params.h"

namespace {

using PreDualFix = PreFixture;

TEST_F(PreDualFix, SingleColumnDecisions) {
  enum outcome { FIXED_LOWER, FIXED_UPPER, LEFT };
  struct column_case {
    const char *name;
    dense_lp p;  // column 0 is the one looked at
    outcome out;
  };
  auto lp3 = [](double c0, double l0, double u0, std::vector<std::vector<double>> a, const char *sense,
                std::vector<double> rhs, int objsen = 1) {
    dense_lp p;
    p.objsen = objsen;
    p.obj = {c0, 1, 1};
    p.lb = {l0, 0, 0};
    p.ub = {u0, 5, 5};
    p.a = a;
    p.sense = sense;
    p.rhs = rhs;
    return p;
  };
  const std::vector<column_case> cases = {
      {"cost 3, all entries positive in L rows", lp3(3, 0, 10, {{1, 1, 0}, {2, 0, 1}}, "LL", {4, 3}), FIXED_LOWER},
      {"a G row resists the decrease", lp3(3, 0, 10, {{1, 1, 0}, {2, 0, 1}}, "LG", {4, 3}), LEFT},
      {"maximising: pushed up, no row resists",
       lp3(3, 0, 10, {{-1, 1, 0}, {2, 0, 1}}, "LG", {4, 3}, -1), FIXED_UPPER},
      {"pushed up, no row resists, upper bound infinite", lp3(-1, 0, INF, {{-1, 1, 0}, {1, 0, 1}}, "LG", {4, 3}),
       LEFT},
      {"in an equality row", lp3(3, 0, 10, {{1, 1, 0}, {2, 0, 1}}, "LE", {4, 3}), LEFT},
      {"zero cost, rows resist only a decrease, finite upper bound",
       lp3(0, 0, 10, {{-1, 1, 0}, {1, 0, 1}}, "LG", {4, 3}), FIXED_UPPER},
      {"zero cost, rows resist only an increase", lp3(0, -2, 10, {{1, 1, 0}, {1, 0, 1}}, "LL", {4, 3}),
       FIXED_LOWER},
  };
  for (const column_case &c : cases) {
    SCOPED_TRACE(c.name);
    presolvestate *ps = named_record_of(c.p);
    ASSERT_NE(ps, nullptr);
    const double l = ps->lb[0], u = ps->ub[0];
    ASSERT_EQ(pre_dual_fixing(env, ps), 0);
    const reductionrec *r = nullptr;
    for (const reductionrec *t = ps->red_stack; t; t = t->next)
      if (t->index == 0) r = t;
    if (c.out == LEFT) {
      EXPECT_GE(ps->col_len[0], 0);
      EXPECT_EQ(r, nullptr);
    } else {
      EXPECT_LT(ps->col_len[0], 0);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->kind, c.out == FIXED_LOWER ? at_lower : at_upper);
      EXPECT_EQ(ps->col_status[0], c.out == FIXED_LOWER ? PRE_COL_AT_LB : PRE_COL_AT_UB);
      EXPECT_EQ(ps->rhs[0], c.p.rhs[0] - c.p.a[0][0] * (c.out == FIXED_LOWER ? l : u));
    }
    expect_sums_consistent(ps, 1e-9, c.name);
    pre_free_presolve(env, lp);
  }
}

// A zero-cost column that no row stops going up: removed with its rows
// (with_rows_down) when all reductions and PRELINEAR are on; kept otherwise.
TEST_F(PreDualFix, ZeroCostColumnLeavesWithItsRows) {
  dense_lp p;
  p.obj = {0, 1, 1};
  p.lb = {0, 0, 0};
  p.ub = {INF, 5, 5};
  p.a = {{-1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  p.sense = "LGL";
  p.rhs = {2, 1, 8};
  struct setting {
    int prelinear, reduce;
    bool removed;
  };
  for (const setting s : {setting{1, 3, true}, setting{0, 3, false}, setting{1, 2, false}}) {
    SCOPED_TRACE("PRELINEAR " + std::to_string(s.prelinear) + " REDUCE " + std::to_string(s.reduce));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PRELINEAR, s.prelinear), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, s.reduce), 0);
    presolvestate *ps = named_record_of(p);
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(pre_dual_fixing(env, ps), 0);
    EXPECT_EQ(ps->col_len[0] < 0, s.removed);
    if (s.removed) {
      EXPECT_EQ(ps->col_status[0], PRE_COL_DUAL);
      EXPECT_EQ(ps->row_status[0], PRE_ROW_REMOVED);
      EXPECT_EQ(ps->row_status[1], PRE_ROW_REMOVED);
      EXPECT_LT(ps->row_len[0], 0);
      EXPECT_LT(ps->row_len[1], 0);
      EXPECT_GE(ps->row_len[2], 0);
      // The oldest record is the column's: header, then per row the marker,
      // the row's share of the right-hand side and its other columns.
      const reductionrec *r = ps->red_stack;
      while (r->next) r = r->next;
      EXPECT_EQ(r->kind, with_rows_down);
      EXPECT_EQ(r->index, 0);
      const std::vector<int32_t> ind(r->ind, r->ind + r->count);
      const std::vector<double> val(r->val, r->val + r->count);
      EXPECT_EQ(ind, (std::vector<int32_t>{-1, -1, -1, 1, -1, -2, 2}));
      EXPECT_EQ(val, (std::vector<double>{0, -1, -2, 1, 1, 1, -1}));
      EXPECT_EQ(r->value_b, 0);
      EXPECT_EQ(r->value_c, 1e75);
    }
    pre_free_presolve(env, lp);
  }
}

// Column x (cost 1, bounds [0, 10]) with one row resisting its decrease,
// x + y >= 2 (y in [0, 1]), implies x >= 1: the row becomes an equality and
// x loses its lower bound. y, whose only row was made an equality in the
// same pass, is left alone.
TEST_F(PreDualFix, OneResistingRowBecomesEquality) {
  dense_lp p;
  p.obj = {1, 1, 1};
  p.lb = {0, 0, 0};
  p.ub = {10, 1, 3};
  p.a = {{1, 1, 0}, {1, 0, -1}};
  p.sense = "GL";
  p.rhs = {2, 5};
  presolvestate *ps = named_record_of(p);
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_dual_fixing(env, ps), 0);
  EXPECT_EQ(ps->sense[0], 'E');
  EXPECT_EQ(ps->lb[0], -1e20);
  EXPECT_EQ(ps->ub[0], 10);
  EXPECT_EQ(ps->bound_changes, 1);
  EXPECT_EQ(ps->lb[1], 0);
  EXPECT_EQ(ps->ub[1], 1);
  EXPECT_EQ(ps->col_len[1], 1);
  EXPECT_EQ(ps->red_stack, nullptr);  // a row made an equality records nothing
  expect_sums_consistent(ps, 1e-9, "after");

  // With the lower bound of x above what the row implies, nothing happens.
  pre_free_presolve(env, lp);
  p.lb[0] = 1.5;
  ps = named_record_of(p);
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_dual_fixing(env, ps), 0);
  EXPECT_EQ(ps->sense[0], 'G');
  EXPECT_EQ(ps->lb[0], 1.5);
}

TEST(PreIntegralRowMultiple, RatiosAndTypes) {
  struct multiple_case {
    const char *name;
    std::vector<double> vals;
    std::vector<char> types;
    double a, b;
    bool integral;
  };
  const std::vector<multiple_case> cases = {
      {"multiples of 2", {2, 4, -6}, {'I', 'I', 'B'}, 2, 8, true},
      {"rhs not divisible", {2, 4}, {'I', 'I'}, 2, 7, false},
      {"entry not divisible", {2, 3}, {'I', 'I'}, 2, 8, false},
      {"continuous column", {2, 4}, {'I', 'C'}, 2, 8, false},
      {"near-integral ratio", {3, 3.0000000000003}, {'I', 'I'}, 3, 6, true},
  };
  detclock clock{};
  for (const multiple_case &c : cases) {
    std::vector<int32_t> cols, len;
    for (size_t k = 0; k < c.vals.size(); ++k) {
      cols.push_back(int32_t(k));
      len.push_back(1);
    }
    EXPECT_EQ(pre_integral_row_multiple(int64_t(c.vals.size()), cols.data(), c.vals.data(), len.data(),
                                        c.types.data(), &clock, c.a, c.b),
              c.integral)
        << c.name;
  }
  // A column without active entries is not looked at.
  const int32_t cols[] = {0, 1};
  const double vals[] = {2, 3};
  const int32_t len[] = {1, 0};
  const char types[] = {'I', 'C'};
  EXPECT_TRUE(pre_integral_row_multiple(2, cols, vals, len, types, &clock, 2, 4));
}

}  // namespace
