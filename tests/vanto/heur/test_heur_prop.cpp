// The propagation engine of the fixing heuristics on small views written by
// hand: the queue layout, the 1e-10 threshold, the 10 % and 1 % rules, SOS
// windows, indicator items, the cone pass, cutoffs, tick charges and the
// exact undo of a step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "heur/heur_prop.h"
#include "heur_prop_fixture.h"
#include "qcp/qcp_store.h"

namespace {

std::vector<int32_t> queue_items(const heurpropwork &w) {
  std::vector<int32_t> out;
  for (int32_t k = 0; k < w.q.count; ++k) out.push_back(w.q.ring[(w.q.head + k) % w.q.capacity]);
  return out;
}

TEST(HeurPropEngine, QueueLayoutOfRowSidesSosSetsAndIndicators) {
  // Rows: 0 'L', 1 'G', 2 'E'; one SOS set; one indicator.
  propfixture f({'B', 'B', 'C', 'C'}, {0, 0, 0, 0}, {1, 1, 10, 10});
  f.row({1, 1, 1, 0}, 'L', 5);
  f.row({1, 0, 0, 1}, 'G', 1);
  f.row({0, 1, 1, 1}, 'E', 3);
  f.sets = {{2, 3}};
  f.settypes = {'1'};
  const int32_t bin[] = {0}, col[] = {3}, sign[] = {0};
  const char sense[] = {'L'};
  const double val[] = {2};
  const int64_t colbeg[] = {0, 1, 1, 1, 1};
  const int32_t colind[] = {0};
  const heurpropind ind{1, bin, col, sense, val, sign, colbeg, colind};
  heurpropwork w;
  ASSERT_EQ(f.engine(&w, HEURPROP_DIVE, &ind), 0);
  EXPECT_EQ(w.q.capacity, 2 * 3 + 1 + 1);
  heur_prop_push_all_rows(&w);
  EXPECT_EQ(queue_items(w), (std::vector<int32_t>{0, 3 + 1, 2, 3 + 2}));
  mipbr_queue_clear(&w.q, nullptr);
  // Column 2 raised above 1e-5 from below queues its SOS set (index 6);
  // rows 0 (<=) and 2 (<=) by its positive coefficient.
  heur_prop_set_bound(&w, 2, 'L', 1.0);
  EXPECT_EQ(queue_items(w), (std::vector<int32_t>{0, 2, 6}));
  mipbr_queue_clear(&w.q, nullptr);
  // The binary of the indicator at 1 queues the indicator (index 7).
  heur_prop_set_bound(&w, 0, 'L', 1.0);
  const std::vector<int32_t> items = queue_items(w);
  EXPECT_NE(std::find(items.begin(), items.end(), 7), items.end());
  EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), 0);
  EXPECT_DOUBLE_EQ(f.ub[3], 2.0);
}

TEST(HeurPropEngine, ChangesOfAtMost1e10AreIgnored) {
  for (bool fixprop : {false, true}) {
    SCOPED_TRACE(fixprop);
    propfixture f({'C', 'C'}, {0, 0}, {10, 10});
    f.row({1, 100}, 'L', 50);
    heurpropwork w;
    ASSERT_EQ(f.engine(&w, fixprop ? HEURPROP_FIXPROP : HEURPROP_DIVE), 0);
    const double mn = w.minact[0];
    // 1e-11 on coefficient 1: below the threshold for both policies.
    f.lb[0] = 1e-11;
    heur_prop_bound_changed(&w, 0, 'L', 1e-11, 1e-11);
    EXPECT_EQ(w.minact[0], mn);
    EXPECT_EQ(w.q.count, 0);
    // 1e-11 on coefficient 100 is a contribution of 1e-9: only the
    // fix-and-propagate policy, without the early exit, counts it.
    f.lb[1] = 1e-11;
    heur_prop_bound_changed(&w, 1, 'L', 1e-11, 1e-11);
    if (fixprop) {
      EXPECT_NEAR(w.minact[0], mn + 1e-9, 1e-15);
      EXPECT_EQ(w.q.count, 1);
    } else {
      EXPECT_EQ(w.minact[0], mn);
      EXPECT_EQ(w.q.count, 0);
    }
  }
}

// Column 1 of range 10 in x0 + x1 <= r with x0 fixed at 0: the allowed move
// is r (plus the feasibility tolerance). Under the 10 % rule a bound that
// would move by 5 moves, one that would move by 0.5 does not; under the 1 %
// rule the move by 0.5 is made, one by 0.05 is not.
TEST(HeurPropEngine, TenPercentAndOnePercentRules) {
  struct row {
    char type;
    double rhs;
    bool fixprop;
    double ub;  // expected upper bound of column 1
  } cases[] = {
      {'C', 5.0, false, 5.0 + 1e-6}, {'C', 0.5, false, 0.5 + 1e-6}, {'C', 9.5, false, 10.0}, {'C', 9.5, true, 9.5 + 1e-6},
      {'I', 5.0, false, 5.0},        {'I', 9.5, false, 10.0}, {'I', 9.5, true, 9.0},   {'C', 9.95, true, 10.0},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.rhs << " " << c.fixprop);
    propfixture f({'C', c.type}, {0, 0}, {0, 10});
    f.row({1, 1}, 'L', c.rhs);
    heurpropwork w;
    ASSERT_EQ(f.engine(&w, c.fixprop ? HEURPROP_FIXPROP : HEURPROP_DIVE), 0);
    heur_prop_push_all_rows(&w);
    EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), 0);
    EXPECT_NEAR(f.ub[1], c.ub, 1e-12);
    EXPECT_EQ(f.lb[1], 0.0);
  }
}

TEST(HeurPropEngine, BinariesBeyondTheSlackAreFixedAndSidesFail) {
  // 5 b0 + 3 b1 + b2 >= 6: b0 must be 1 (without it at most 4).
  propfixture f({'B', 'B', 'B'}, {0, 0, 0}, {1, 1, 1});
  f.row({5, 3, 1}, 'G', 6);
  heurpropwork w;
  ASSERT_EQ(f.engine(&w, HEURPROP_DIVE), 0);
  heur_prop_push_all_rows(&w);
  EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), 0);
  EXPECT_EQ(f.lb[0], 1.0);
  EXPECT_EQ(f.lb[1], 0.0);
  // b1 at 0 leaves 5 + 1 = 6: b2 must then be 1.
  heur_prop_restart(&w);
  heur_prop_set_bound(&w, 1, 'U', 0.0);
  EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), 0);
  EXPECT_EQ(f.lb[2], 1.0);
  // b2 at 0 now is infeasible.
  heur_prop_undo_step(&w);
  heur_prop_set_bound(&w, 1, 'U', 0.0);
  heur_prop_set_bound(&w, 2, 'U', 0.0);
  EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), 1);
}

TEST(HeurPropEngine, CutoffReachedIsTwoAlsoAfterTheQueue) {
  propfixture f({'B', 'B'}, {0, 0}, {1, 1});
  f.obj = {3, 4};
  f.row({1, 1}, 'G', 1);
  heurpropwork w;
  ASSERT_EQ(f.engine(&w, HEURPROP_DIVE), 0);
  EXPECT_EQ(w.minact[f.m], 0.0);
  EXPECT_EQ(w.maxact[f.m], 7.0);
  heur_prop_set_bound(&w, 0, 'U', 0.0);  // forces b1 = 1: objective 4
  EXPECT_EQ(heur_prop_run(&w, 3.5, 1e-5), 2);
  EXPECT_EQ(w.minact[f.m], 4.0);
  heur_prop_undo_step(&w);
  EXPECT_EQ(w.minact[f.m], 0.0);
  // No item in the queue: only the final test sees the objective bound.
  heur_prop_set_bound(&w, 1, 'L', 1.0);
  mipbr_queue_clear(&w.q, nullptr);
  EXPECT_EQ(heur_prop_run(&w, 3.5, 1e-5), 2);
}

TEST(HeurPropEngine, SosWindows) {
  struct row {
    char type;
    std::vector<int32_t> positive;
    int result;
    std::vector<double> ub;
  } cases[] = {
      {'1', {1}, 0, {0, 5, 0, 0}},     {'1', {0, 2}, 1, {}},          {'2', {1}, 0, {5, 5, 5, 0}},
      {'2', {1, 2}, 0, {0, 5, 5, 0}},  {'2', {0, 2}, 1, {}},          {'2', {0, 1, 2}, 1, {}},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.positive.size() << " " << c.positive[0]);
    propfixture f({'C', 'C', 'C', 'C'}, {0, 0, 0, 0}, {5, 5, 5, 5});
    f.sets = {{0, 1, 2, 3}};
    f.settypes = {c.type};
    heurpropwork w;
    ASSERT_EQ(f.engine(&w, HEURPROP_DIVE), 0);
    for (int32_t j : c.positive) heur_prop_set_bound(&w, j, 'L', 1.0);
    EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), c.result);
    if (c.result == 0) {
      EXPECT_EQ(f.ub, c.ub);
    }
  }
}

TEST(HeurPropEngine, IndicatorItemsWithTheirTolerance) {
  // z = 1 -> y sense b, y in [1, 10].
  struct row {
    char sense;
    double b;
    int result;
    double lb, ub;
  } cases[] = {
      {'L', 3, 0, 1, 3},         {'L', 10 - 5e-7, 0, 1, 10}, {'L', 1 - 5e-7, 0, 1, 1 - 5e-7}, {'L', 1 - 2e-6, 1, 0, 0},
      {'G', 4, 0, 4, 10},        {'G', 1 + 5e-7, 0, 1, 10},  {'G', 11, 1, 0, 0},        {'E', 6, 0, 6, 6},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sense << " " << c.b);
    propfixture f({'B', 'C'}, {0, 1}, {1, 10});
    const int32_t bin[] = {0}, col[] = {1}, sign[] = {0};
    const char sense[] = {c.sense};
    const double val[] = {c.b};
    const int64_t colbeg[] = {0, 1, 1};
    const int32_t colind[] = {0};
    const heurpropind ind{1, bin, col, sense, val, sign, colbeg, colind};
    heurpropwork w;
    ASSERT_EQ(f.engine(&w, HEURPROP_DIVE, &ind), 0);
    heur_prop_set_bound(&w, 0, 'L', 1.0);
    EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), c.result);
    if (c.result == 0) {
      EXPECT_EQ(f.lb[1], c.lb);
      EXPECT_EQ(f.ub[1], c.ub);
    }
  }
  // Active at 0: the binary at 0 sets the bound, at 1 it does not.
  for (double zval : {0.0, 1.0}) {
    propfixture f({'B', 'C'}, {0, 1}, {1, 10});
    const int32_t bin[] = {0}, col[] = {1}, sign[] = {-1};
    const char sense[] = {'L'};
    const double val[] = {2};
    const int64_t colbeg[] = {0, 1, 1};
    const int32_t colind[] = {0};
    const heurpropind ind{1, bin, col, sense, val, sign, colbeg, colind};
    heurpropwork w;
    ASSERT_EQ(f.engine(&w, HEURPROP_DIVE, &ind), 0);
    heur_prop_set_bound(&w, 0, zval == 0 ? 'U' : 'L', zval);
    EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), 0);
    EXPECT_EQ(f.ub[1], zval == 0 ? 2.0 : 10.0);
  }
}

TEST(HeurPropEngine, ConePassOnAHeadForm) {
  // x0^2 + x1^2 - t^2 <= 0 with x0 in [3, 5], x1 in [4, 6].
  struct row {
    double tlb, tub;
    int result;
    double newtlb, x0ub, x1ub;
  } cases[] = {
      {0, 100, 0, 5.0, 5.0, 6.0},
      {0, 5.5, 0, 5.0, std::sqrt(9 + 5.25), std::sqrt(16 + 5.25)},
      {0, 4, 1, 0, 0, 0},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(c.tub);
    propfixture f({'C', 'C', 'C'}, {3, 4, c.tlb}, {5, 6, c.tub});
    int32_t qr[] = {0, 1, 2};
    double qv[] = {1, 1, -1};
    qconstr q{};
    q.sense = 'L';
    q.quadnzcnt = 3;
    q.quadrow = qr;
    q.quadcol = qr;
    q.quadval = qv;
    qconstr *recs[] = {&q};
    qconstrstore store{};
    store.count = 1;
    store.capacity = 1;
    store.records = recs;
    f.build();
    f.v.qc = &store;
    heurpropwork w;
    ASSERT_EQ(heur_prop_alloc(&w, &f.v, f.m, f.lb.data(), f.ub.data(), HEURPROP_DIVE, nullptr, 1e-6, &f.clock), 0);
    heur_prop_activities(&w);
    EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), c.result);
    EXPECT_EQ(w.cones_tested, 1);
    if (c.result == 0) {
      EXPECT_NEAR(f.lb[2], c.newtlb, 1e-12);
      EXPECT_NEAR(f.ub[0], c.x0ub, 1e-12);
      EXPECT_NEAR(f.ub[1], c.x1ub, 1e-12);
    }
  }
}

TEST(HeurPropEngine, ChargesTicksPerOperation) {
  propfixture f({'B', 'B', 'C'}, {0, 0, 0}, {1, 1, 10});
  f.row({2, 1, 1}, 'L', 2);
  heurpropwork w;
  ASSERT_EQ(f.engine(&w, HEURPROP_DIVE), 0);
  uint64_t t0 = f.clock.count;
  heur_prop_set_bound(&w, 0, 'L', 0.0);  // no change: nothing
  EXPECT_EQ(f.clock.count, t0);
  heur_prop_set_bound(&w, 0, 'L', 1.0);  // one entry: 2 x 1 + 1
  EXPECT_EQ(f.clock.count, t0 + 3);
  t0 = f.clock.count;
  EXPECT_EQ(heur_prop_run(&w, 1e75, 1e-5), 0);
  EXPECT_GT(f.clock.count, t0);
  t0 = f.clock.count;
  heur_prop_undo_step(&w);
  EXPECT_GE(f.clock.count, t0 + 9);
}

TEST(HeurPropEngine, UndoRestoresBoundsExactlyAndActivitiesClosely) {
  for (bool fixprop : {false, true}) {
    SCOPED_TRACE(fixprop);
    propfixture f({'B', 'B', 'B', 'I', 'C', 'C'}, {0, 0, 0, 0, -1e30, 0}, {1, 1, 1, 20, 1e30, 7.3});
    f.obj = {1, 2, 0, 0.5, 0, 1.7};
    f.row({3, 2, 1, 0.7, 0, 1}, 'L', 6.1);
    f.row({1, 1, 1, 0, 0, 0}, 'G', 1);
    f.row({0, 1, 0, 1, 1, 0}, 'E', 4);
    f.row({1e-3, 0, 0, 0, 0.3, 2}, 'L', 9);
    heurpropwork w;
    ASSERT_EQ(f.engine(&w, fixprop ? HEURPROP_FIXPROP : HEURPROP_DIVE), 0);
    // Unbounded columns are clamped first.
    heur_prop_clamp(f.n, f.lb.data(), f.ub.data());
    heur_prop_activities(&w);
    EXPECT_EQ(f.lb[4], -2.1e9);
    EXPECT_EQ(f.ub[4], 2.1e9);
    EXPECT_TRUE(std::isfinite(w.minact[2]) && std::fabs(w.minact[2]) < 1e19);
    heur_prop_push_all_rows(&w);
    ASSERT_EQ(heur_prop_run(&w, 1e75, 1e-5), 0);
    heur_prop_restart(&w);
    const std::vector<double> lb0 = f.lb, ub0 = f.ub;
    const std::vector<double> mn0(w.minact.get(), w.minact.get() + f.m + 1);
    const std::vector<double> mx0(w.maxact.get(), w.maxact.get() + f.m + 1);
    heur_prop_set_bound(&w, 1, 'L', 1.0);
    const int r = heur_prop_run(&w, 1e75, 1e-5);
    EXPECT_EQ(r, 0);
    EXPECT_GT(heur_prop_step_count(&w), 1);
    EXPECT_NE(f.lb, lb0);
    heur_prop_undo_step(&w);
    EXPECT_EQ(heur_prop_step_count(&w), 0);
    EXPECT_EQ(f.lb, lb0);
    EXPECT_EQ(f.ub, ub0);
    for (int32_t i = 0; i <= f.m; ++i) {
      EXPECT_NEAR(w.minact[i], mn0[size_t(i)], 1e-6 * (1 + std::fabs(mn0[size_t(i)])));
      EXPECT_NEAR(w.maxact[i], mx0[size_t(i)], 1e-6 * (1 + std::fabs(mx0[size_t(i)])));
    }
    // The rows the undo touched have their caches reset.
    EXPECT_EQ(w.binptr[0], -2);
    EXPECT_EQ(w.swing[0], -1);
    if (!fixprop) {
      for (int32_t k = 0; k < 2 * f.n; ++k) EXPECT_EQ(w.marks[k], -1);
    }
  }
}

TEST(HeurPropEngine, NarrowingAroundTheLpValue) {
  struct row {
    double x, lb, ub, nlb, nub;
  } cases[] = {{3.7, 0, 10, 3, 4}, {10, 0, 10, 9, 10}, {-4, 0, 10, 0, 1}, {12, 0, 10, 9, 10}, {2.99999999, 0, 10, 3, 4},
               {0.5, 0, 0.5, 0, 0.5}};
  for (const row &c : cases) {
    SCOPED_TRACE(c.x);
    double lb = c.lb, ub = c.ub;
    const char t = 'I';
    heur_prop_narrow(1, &t, &c.x, 1e-5, &lb, &ub);
    EXPECT_EQ(lb, c.nlb);
    EXPECT_EQ(ub, c.nub);
  }
}

}  // namespace
