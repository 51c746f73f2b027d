// The relaxed bound pair of a reduced problem: bounds that a row implies
// are dropped, a dropped bound makes the rows it sits in unusable for the
// next columns, and the pair is stored only when presolve ran with primal
// reductions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "problem/prob_lp.h"
#include "base/mem.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double INF = 1e20;

class PreRelax : public LpOptTest {};

struct relax_case {
  const char *what;
  dense_lp lp;
  std::vector<double> lo, hi;  // expected relaxed bounds
};

dense_lp make(std::vector<double> lb, std::vector<double> ub, std::vector<std::vector<double>> a,
              std::vector<double> rhs, std::string sense) {
  dense_lp p;
  p.obj.assign(lb.size(), 1.0);
  p.lb = std::move(lb);
  p.ub = std::move(ub);
  p.a = std::move(a);
  p.rhs = std::move(rhs);
  p.sense = std::move(sense);
  return p;
}

TEST_F(PreRelax, BoundsImpliedByRowsAreDropped) {
  const relax_case cases[] = {
      // x + y <= 4 caps both at 4: both upper bounds 10 go; the lower
      // bounds 0 are not implied by an 'L' row with positive entries.
      {"L row caps the upper bounds", make({0, 0}, {10, 10}, {{1, 1}}, {4}, "L"), {0, 0}, {INF, INF}},
      // x - y >= -2 with x <= 10 gives y <= 12 and x >= -5 only: nothing
      // is implied.
      {"G row too weak", make({0, 0}, {10, 3}, {{1, -1}}, {-2}, "G"), {0, 0}, {10, 3}},
      // 2x + y = 4: x <= 2 and y <= 4 are implied; once x's upper bound is
      // dropped the row's maximum holds an infinite part, so x >= 0 is not
      // dropped through the bound the row itself made redundant.
      {"equality row, bookkeeping of dropped bounds", make({0, 0}, {2, 4}, {{2, 1}}, {4}, "E"), {0, 0},
       {INF, INF}},
      // -x + y <= -1 with y >= 0 implies x >= 1, which is x's bound: dropped;
      // the column outside every row keeps its bounds.
      {"lower bound implied, empty column", make({1, 0, 0}, {5, INF, 7}, {{-1, 1, 0}}, {-1}, "L"), {-INF, 0, 0},
       {5, INF, 7}},
  };
  for (const relax_case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(load_dense(env, lp, c.lp), 0);
    ASSERT_EQ(pre_relax_implied_bounds(lp, env_clock(env)), 0);
    const lpdata *d = lp->lpdata;
    ASSERT_NE(d->implb, nullptr);
    ASSERT_NE(d->impub, nullptr);
    for (size_t j = 0; j < c.lo.size(); ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(d->implb[j], c.lo[j]);
      EXPECT_EQ(d->impub[j], c.hi[j]);
      // The problem's own bounds are untouched.
      EXPECT_EQ(d->lb[j], c.lp.lb[j]);
      EXPECT_EQ(d->ub[j], c.lp.ub[j]);
    }
  }
}

TEST_F(PreRelax, OutOfMemoryStoresNothing) {
  ASSERT_EQ(load_dense(env, lp, make({0, 0}, {10, 10}, {{1, 1}}, {4}, "L")), 0);
  for (int k = 1; k <= 7; ++k) {
    SCOPED_TRACE(k);
    mem_test_fail_at(k);
    const int st = pre_relax_implied_bounds(lp, env_clock(env));
    mem_test_fail_at(0);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(lp->lpdata->implb, nullptr);
    EXPECT_EQ(lp->lpdata->impub, nullptr);
  }
}

// Presolve stores the pair on the reduced problem with primal reductions,
// and not when only dual reductions are allowed.
TEST_F(PreRelax, StoredOnTheReducedProblem) {
  // An empty column for presolve to remove, so a reduced problem is built.
  dense_lp p = make({0, 0, 0, 0}, {10, 10, 10, 1}, {{1, 1, 1, 0}, {1, -1, 2, 0}, {-1, 1, 1, 0}}, {4, 3, 2}, "LLL");
  p.obj = {-1, -1, -1, 1};
  for (int reduce : {3, 2}) {
    SCOPED_TRACE(reduce);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, reduce), 0);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    ASSERT_EQ(pre_presolve_lp(env, lp, 2), 0);
    ASSERT_NE(lp->presolve, nullptr);
    ASSERT_NE(lp->presolve->reduced, nullptr);
    const lpdata *d = lp->presolve->reduced->lpdata;
    if (reduce == 3) {
      ASSERT_NE(d->impub, nullptr);
      for (int j = 0; j < d->ncols; ++j) EXPECT_LE(d->ub[j], d->impub[j]);
    } else {
      EXPECT_EQ(d->impub, nullptr);
    }
    pre_free_presolve(env, lp);
  }
}

}  // namespace
