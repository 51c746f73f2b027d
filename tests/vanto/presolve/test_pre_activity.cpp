// Row activity sums of the presolve record: the from-scratch computation,
// and that every incremental change (a bound update, a bound relaxed, a
// column fixed, a row removed) leaves the sums equal to a recomputation.
#include <gtest/gtest.h>

#include "pre_testutil.h"

namespace {

using PreActivity = PreFixture;

// Rows: x + y - z <= 4 (x free), 2y + 0.5z >= 1, y - z = 0 (z in [-inf, 2]).
dense_lp three_rows() {
  dense_lp p;
  p.name = "three_rows";
  p.obj = {1, 1, 1};
  p.lb = {-INF, 1, -INF};
  p.ub = {INF, 3, 2};
  p.a = {{1, 1, -1}, {0, 2, 0.5}, {0, 1, -1}};
  p.rhs = {4, 1, 0};
  p.sense = "LGE";
  return p;
}

TEST_F(PreActivity, FromScratchCountsInfiniteBoundsAndWidensFiniteOnes) {
  presolvestate *ps = record_of(three_rows());
  ASSERT_NE(ps, nullptr);
  // Row 0: x free adds one to both counts; y in [1,3]; -z: max uses lb(z) =
  // -inf, min uses ub(z) = 2.
  EXPECT_EQ(ps->max_inf[0], 2);
  EXPECT_EQ(ps->min_inf[0], 1);
  EXPECT_NEAR(ps->max_act[0], 3, 1e-12);
  EXPECT_NEAR(ps->min_act[0], 1 - 2, 1e-12);
  // Row 1: 2y in [2, 6], 0.5z in [-inf, 1].
  EXPECT_EQ(ps->max_inf[1], 0);
  EXPECT_EQ(ps->min_inf[1], 1);
  EXPECT_NEAR(ps->max_act[1], 7, 1e-12);
  // The finite parts are widened outward: never inside the exact range.
  EXPECT_GE(ps->max_act[1], 7.0);
  EXPECT_GE(ps->max_act[0], 3.0);
  EXPECT_LE(ps->min_act[0], -1.0);
  expect_sums_consistent(ps, 1e-12, "scratch");
}

TEST_F(PreActivity, RemovedRowsAndColumnsContributeNothing) {
  presolvestate *ps = record_of(three_rows());
  ASSERT_NE(ps, nullptr);
  ps->col_len[0] = -1;  // x removed
  ps->row_len[2] = -1;  // last row removed
  pre_compute_row_activities(ps, env_clock(env));
  EXPECT_EQ(ps->max_inf[0], 1);
  EXPECT_EQ(ps->min_inf[0], 0);
  EXPECT_EQ(ps->max_act[2], 0);
  EXPECT_EQ(ps->max_inf[2], 0);
  EXPECT_EQ(ps->min_inf[2], 0);
}

// A sequence of incremental changes on a random LP, each followed by the
// comparison with a recomputation from the record's bounds.
TEST_F(PreActivity, IncrementalChangesMatchRecomputation) {
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    if (lp) {
      pre_free_presolve(env, lp);
      VNTfreeprob(env, &lp);
    }
    int st = 0;
    lp = VNTcreateprob(env, &st, "r");
    presolvestate *ps = record_of(random_lp(seed));
    ASSERT_NE(ps, nullptr);
    test_rng g(seed + 1000);
    for (int step = 0; step < 12; ++step) {
      const int j = g.below(ps->ncols);
      if (ps->col_len[j] < 0) continue;
      const int what = g.below(4);
      if (what == 0) {
        // Tighten one bound to a finite value inside the range.
        const bool up = g.chance(0.5);
        const double l = ps->lb[j], u = ps->ub[j];
        double v = up ? (u < INF ? u - 0.5 : (l > -INF ? l + 2 : 3.0)) : (l > -INF ? l + 0.25 : (u < INF ? u - 2 : -3.0));
        if (up ? v < l : v > u) continue;
        pre_update_row_activity(ps, j, up ? 'U' : 'L', env_clock(env), v);
        EXPECT_EQ(up ? ps->ub[j] : ps->lb[j], v);
      } else if (what == 1) {
        pre_relax_column_bound(ps, j, g.chance(0.5), env_clock(env));
      } else if (what == 2) {
        const int pos = g.below(3);
        const double f = pos == 0 ? ps->lb[j] : pos == 1 ? ps->ub[j] : 0.0;
        if (std::fabs(f) >= INF) continue;
        ASSERT_EQ(pre_fix_column(env, ps, j, pos), 0);
      } else {
        const int i = g.below(ps->nrows);
        ASSERT_EQ(pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, i, 0), 0);
      }
      expect_sums_consistent(ps, 1e-9, "step " + std::to_string(step));
    }
  }
}

TEST_F(PreActivity, UpdateFromInfiniteBoundMovesOneContribution) {
  presolvestate *ps = record_of(three_rows());
  ASSERT_NE(ps, nullptr);
  const int64_t changes = ps->bound_changes;
  const double before = ps->max_act[0];
  // x's upper bound from +inf to 5: row 0 loses one infinite count on its
  // maximum and gains 5 in the finite part; the minimum is untouched.
  pre_update_row_activity(ps, 0, 'U', env_clock(env), 5.0);
  EXPECT_EQ(ps->max_inf[0], 1);
  EXPECT_NEAR(ps->max_act[0], before + 5, 1e-12);
  EXPECT_EQ(ps->min_inf[0], 1);
  EXPECT_EQ(ps->bound_changes, changes + 1);
}

}  // namespace
