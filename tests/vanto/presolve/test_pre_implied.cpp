// Column singletons (substituted free singletons, implied-free singletons
// removed with their row), dual bound reductions and bound strengthening,
// one step at a time on small LPs.
#include <gtest/gtest.h>

#include "pre_testutil.h"

namespace {

using StepTable = PreStepTable;

// x0 the singleton under test in row 0 (a x0 + x1 + x2 = rhs); row 1
// (x1 - x2 <= 3) keeps x1 and x2 in two rows; x1, x2 in [0, 10].
dense_lp free_singleton_lp(double l, double u, double c, double a = 1, double rhs = 5) {
  return lp_of({l, 0, 0}, {u, 10, 10}, {{a, 1, 1}, {0, 1, -1}}, {rhs, 3}, "EL", {c, 0, 0});
}

TEST_F(StepTable, FreeColumnSingletons) {
  const step_case cases[] = {
      {"no cost, bounds 0 and infinity: the row keeps the lower bound", free_singleton_lp(0, INF, 0), 0,
       {free_singleton_lower}, "kk",
       {}, {}, nullptr, "LL"},
      {"a negative entry turns the row around", free_singleton_lp(0, INF, 0, -1, -5), 0, {free_singleton_lower}, "kk",
       {}, {}, nullptr,
       "GL"},
      {"only an upper bound: the row keeps it", free_singleton_lp(-INF, 4, 0), 0, {free_singleton_upper}, "kk", {}, {},
       nullptr, "GL"},
      {"an upper bound the row implies counts as none", free_singleton_lp(0, 4, 0, 1, 3), 0, {free_singleton_lower},
       "kk", {}, {},
       nullptr, "LL"},
      {"two bounds that matter", free_singleton_lp(0, 4, 0), 0, {}, "kk", {}, {}, nullptr, "EL"},
      {"a cost keeps the column", free_singleton_lp(0, INF, 1), 0, {}, "kk", {}, {}, nullptr, "EL"},
      {"a free column is left to the implied-free step", free_singleton_lp(-INF, INF, 0), 0, {}, "kk", {}, {},
       nullptr, "EL"},
  };
  for (const step_case &c : cases) run(pre_free_column_singletons, c);
}

// With hidden parameter 1042 at 2 a singleton with a cost is substituted
// too: its cost moves onto the row's other columns and the offset.
TEST_F(PreStepTable, FreeColumnSingletonWithCost) {
  ASSERT_EQ(VNTsetintparam(env, PRM_COSTED_SINGLETONS, 2), 0);
  presolvestate *ps = record_of(free_singleton_lp(0, INF, 2, 2, 6));
  ASSERT_NE(ps, nullptr);
  const double off = ps->obj_offset;
  ASSERT_EQ(pre_free_column_singletons(env, ps), 0);
  EXPECT_EQ(stack_kinds(ps), std::vector<pre_kind>{free_singleton_lower});
  EXPECT_EQ(ps->sense[0], 'L');
  // x0 = (6 - x1 - x2) / 2 costs 6 - x1 - x2.
  EXPECT_DOUBLE_EQ(ps->obj_offset, off + 6);
  EXPECT_DOUBLE_EQ(ps->obj[1], -1);
  EXPECT_DOUBLE_EQ(ps->obj[2], -1);
  EXPECT_EQ(ps->red_stack->value_a, 2);
}

int implied_free_step(vntenv *env, presolvestate *ps) { return pre_implied_free_singletons(env, ps, 0, ps->lb, ps->ub); }

// x0 the singleton in row 0 (x0 + x1 <sense> 5), x1 in [0, hi1] also in
// row 1 (x1 + x2 <= 8) unless alone.
dense_lp implied_free_lp(double l, double u, double c, char sense, double hi1 = 10, bool alone = false) {
  return lp_of({l, 0, 0}, {u, hi1, 10}, {{1, 1, 0}, {0, alone ? 0.0 : 1.0, 1}}, {5, 8}, std::string(1, sense) + "L",
               {c, 0, 0});
}

TEST_F(StepTable, ImpliedFreeSingletons) {
  const step_case cases[] = {
      {"a free singleton goes with its equality row", implied_free_lp(-INF, INF, 1, 'E'), 0, {implied_free}, "rk", {},
       {}, nullptr},
      {"bounds the row implies count as free", implied_free_lp(0, 10, 1, 'E', 3), 0, {implied_free}, "rk", {}, {},
       nullptr},
      {"a bound the row does not imply keeps it", implied_free_lp(0, 4, 1, 'E', 3), 0, {}, "kk", {}, {}, nullptr},
      {"an inequality the cost pushes against", implied_free_lp(-INF, INF, -1, 'L'), 0, {implied_free}, "rk", {}, {},
       nullptr},
      {"an inequality the cost pulls away from", implied_free_lp(-INF, INF, 1, 'L'), 0, {}, "kk", {}, {}, nullptr},
      // x1 is left without entries and a cost of -1: fixed at its upper
      // bound in the same call.
      {"a column the row leaves empty is fixed at once", implied_free_lp(-INF, INF, 1, 'E', 10, true), 0,
       {at_upper, implied_free},
       "rk", {}, {}, nullptr},
  };
  for (const step_case &c : cases) run(implied_free_step, c);
}

TEST_F(StepTable, DualBoundReductions) {
  const step_case cases[] = {
      // pi0 = -1 from the free singleton: the row is tight and x1 (reduced
      // cost 1) sits at its lower bound.
      {"a free singleton fixes its row's dual", lp_of({-INF, 0}, {INF, 10}, {{1, 1}}, {4}, "L", {-1, 0}), 0,
       {at_lower}, "k",
       {}, {}, nullptr, "L"},
      // x1 (lower bound only) needs pi0 + pi1 <= -3.5 with pi0 = -1 and
      // pi1 >= -3 (from x2): pi1 <= -2.5, so row 1 is tight.
      {"a row whose dual cannot vanish becomes an equality",
       lp_of({-INF, 0, -INF}, {INF, INF, 0}, {{1, 1, 0}, {0, 1, 1}}, {4, 5}, "LL", {-1, -3.5, -3}), 0, {}, "kk", {}, {},
       nullptr, "LE"},
      {"a column with two finite bounds bounds no dual", lp_of({0, 0}, {5, 10}, {{1, 1}}, {4}, "L", {-1, 0}), 0, {},
       "k", {}, {}, nullptr, "L"},
      {"a reduced cost of sure sign fixes the column", lp_of({0, 0}, {10, 10}, {{-1, 1}}, {0}, "G", {1, 0}), 0,
       {at_lower},
       "k", {}, {}, nullptr, "G"},
      {"the same toward an infinite bound is unbounded", lp_of({-INF, 0}, {10, 10}, {{-1, 1}}, {0}, "G", {1, 0}),
       1101, {}, "k", {}, {}, "Primal unbounded due to dual bounds, variable 'x1'.\n"},
      // Two free singletons ask for duals 1 and 2 of the same row.
      {"singletons that disagree on a dual", lp_of({-INF, -INF}, {INF, INF}, {{1, 1}}, {4}, "E", {1, 2}), 1101, {},
       "k", {}, {}, "Primal unbounded due to dual bounds, variable 'x2'.\n"},
  };
  for (const step_case &c : cases) run(pre_dual_bound_reductions, c);
}

// Bound strengthening: implied finite bounds, loosened by the margin,
// replace infinite or weaker ones; the flags say which moved.
TEST_F(PreStepTable, StrengthenBounds) {
  // x0 + x1 <= 10 and x0 - x1 >= -2 with x0, x1 >= 0: x0 <= 10, x1 <= 10
  // (the second row only bounds x1 by 12).
  presolvestate *ps = record_of(lp_of({0, 0}, {INF, INF}, {{1, 1}, {1, -1}}, {10, -2}, "LG"));
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_strengthen_bounds(env, ps, 0.01), 0);
  ASSERT_NE(ps->tightened, nullptr);
  EXPECT_NEAR(ps->ub[0], 10.01, 1e-12);
  EXPECT_NEAR(ps->ub[1], 10.01, 1e-12);
  EXPECT_EQ(ps->lb[0], 0);
  EXPECT_EQ(ps->tightened[0], 1);
  EXPECT_EQ(ps->tightened[1], 1);
  EXPECT_EQ(ps->final_bound_margin, 0.01);
  // Nothing to strengthen: no flags kept.
  pre_free_presolve(env, lp);
  ps = record_of(lp_of({0, 0}, {1, 1}, {{1, 1}}, {10}, "L"));
  ASSERT_EQ(pre_strengthen_bounds(env, ps, 0.01), 0);
  EXPECT_EQ(ps->tightened, nullptr);
  // Implied bounds that cross.
  pre_free_presolve(env, lp);
  ps = record_of(lp_of({0, 0}, {INF, INF}, {{1, 1}, {1, 0}}, {1, 3}, "LG"));
  ps->row_len[1] = 2;  // keep the singleton row from being read as a bound
  EXPECT_EQ(pre_strengthen_bounds(env, ps, 0.01), VNTERR_PRESLV_INForUNBD);
  EXPECT_EQ(results, "Bound infeasibility column 'x1'.\n");
}

}  // namespace
