// Probing in the MIP search: the propagation of one probe over a problem
// view and its undo, the probe of one binary, coefficient strengthening,
// implied-bound cuts, and root and node probing through VNTmipopt.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_probing.h"
#include "mippre/mippre_struct.h"
#include "optimal_tsv.h"
#include "struct_testutil.h"
#include "test_data_dir.h"

namespace {

using structtest::Model;
using structtest::Row;
using structtest::StructEnv;

class ProbeView : public StructEnv {
 protected:
  void TearDown() override {
    if (made) mippre_probe_view_free(&pv);
    StructEnv::TearDown();
  }
  // The model, its solver state and a view over copies of the bounds.
  void view(Model m) {
    build(std::move(m));
    const int32_t n = lp->lpdata->ncols;
    lb.assign(s->globallb, s->globallb + n);
    ub.assign(s->globalub, s->globalub + n);
    ASSERT_EQ(mippre_probe_view_init(&pv, lp, s, lb.data(), ub.data(), env_clock(env)), 0);
    made = true;
  }
  probeview pv;
  bool made = false;
  std::vector<double> lb, ub;
};

// 5x1 + 3x2 + y <= 4 with x1, x2 binary and y in [0, 10].
Model knapsack_row() { return {"BBC", {}, {}, {1, 1, 10}, {{{{0, 5}, {1, 3}, {2, 1}}, 'L', 4}}}; }

TEST_F(ProbeView, ProbeOfABinaryPropagatesThroughTheRow) {
  view(knapsack_row());
  int inf = 0;
  mippre_probe_fix_and_propagate(&pv, 1, 'L', 1.0, &inf);
  EXPECT_EQ(inf, 0);
  EXPECT_EQ(ub[0], 0.0);  // 5 >= 1.00001 x 1: x1 = 0
  EXPECT_DOUBLE_EQ(ub[2], 1.0);
  mippre_probe_undo(&pv);
  EXPECT_EQ(ub[0], 1.0);
  EXPECT_EQ(ub[2], 10.0);
  EXPECT_EQ(lb[1], 0.0);
}

TEST_F(ProbeView, SmallMovesAreIgnoredOrQueueNothing) {
  view({"CC", {}, {3 - 1e-11, 0}, {10, 10}, {{{{0, 1}, {1, 1}}, 'L', 12}}});
  // A move of 1e-11 changes nothing.
  mippre_probe_set_bound(&pv, 0, 'L', 3.0);
  EXPECT_EQ(pv.curlo->count, 0);
  EXPECT_TRUE(pv.queue.empty());
  // 0.0005 on a range of 10 is recorded but queues no row.
  mippre_probe_set_bound(&pv, 1, 'L', 0.0005);
  EXPECT_EQ(pv.curlo->count, 1);
  EXPECT_EQ(lb[1], 0.0005);
  EXPECT_TRUE(pv.queue.empty());
  // A significant move on the same row is queued.
  mippre_probe_set_bound(&pv, 1, 'L', 5.0);
  EXPECT_EQ(pv.queue.size(), 1u);
  mippre_probe_undo(&pv);
  EXPECT_EQ(lb[1], 0.0);
}

TEST_F(ProbeView, Sos2Windows) {
  struct Case {
    const char *what;
    std::vector<int> raised;  // members with lower bound 0.5
    bool infeasible;
    std::vector<double> ub;  // upper bounds of a, b, c, d afterwards
  };
  const Case cases[] = {
      {"b", {1}, false, {1, 1, 1, 0}},
      {"b and c", {1, 2}, false, {0, 1, 1, 0}},
      {"b and d", {1, 3}, true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (made) mippre_probe_view_free(&pv), made = false;
    view({"CCCC", {}, {}, {1, 1, 1, 1}, {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 10}}});
    ASSERT_EQ(pv.v.nsos, 0);
    // The SOS2 set over a, b, c, d given to the view directly.
    const int64_t beg[2] = {0, 4};
    const int32_t ind[4] = {0, 1, 2, 3};
    const char type[1] = {'2'};
    const int64_t colbeg[5] = {0, 1, 2, 3, 4};
    const int32_t colind[4] = {0, 0, 0, 0};
    pv.v.nsos = 1;
    pv.v.sosbeg = beg;
    pv.v.sosind = ind;
    pv.v.sostype = type;
    pv.v.colsosbeg = colbeg;
    pv.v.colsosind = colind;
    pv.queued.assign(2 * size_t(pv.m) + 1, 0);
    for (int j : c.raised) mippre_probe_set_bound(&pv, j, 'L', 0.5);
    int inf = 0;
    mippre_probe_propagate_sos(&pv, 0, &inf);
    EXPECT_EQ(inf != 0, c.infeasible);
    if (!c.infeasible) {
      EXPECT_EQ(ub, c.ub);
    }
    mippre_probe_undo(&pv);
    EXPECT_EQ(ub, (std::vector<double>{1, 1, 1, 1}));
  }
}

TEST_F(ProbeView, FixedEqualityRowOffByMoreThanTheToleranceIsInfeasible) {
  view({"CC", {}, {}, {10, 10}, {{{{0, 1}, {1, 1}}, 'E', 4}}});
  mippre_probe_set_bound(&pv, 0, 'L', 2.001);
  mippre_probe_set_bound(&pv, 0, 'U', 2.001);
  mippre_probe_set_bound(&pv, 1, 'L', 2.001);
  mippre_probe_set_bound(&pv, 1, 'U', 2.001);
  int inf = 0;
  mippre_probe_propagate_row(&pv, 0, 0, &inf);
  EXPECT_EQ(inf, 1);  // activity 4.002, off by 0.002
  mippre_probe_undo(&pv);
  inf = 0;
  mippre_probe_set_bound(&pv, 0, 'L', 2.0002);
  mippre_probe_set_bound(&pv, 0, 'U', 2.0002);
  mippre_probe_set_bound(&pv, 1, 'L', 2.0002);
  mippre_probe_set_bound(&pv, 1, 'U', 2.0002);
  mippre_probe_propagate_row(&pv, 0, 0, &inf);
  EXPECT_EQ(inf, 0);  // off by 0.0004: within the tolerance
  mippre_probe_undo(&pv);
}

TEST_F(ProbeView, UndoRestoresBoundsAndActivities) {
  view({"BBBCI",
        {},
        {},
        {1, 1, 1, 10, 5},
        {{{{0, 4}, {1, 3}, {3, 1}}, 'L', 6}, {{{1, 2}, {2, 2}, {4, 1}}, 'G', 3}, {{{0, 1}, {3, 1}, {4, -1}}, 'E', 2}}});
  const std::vector<double> lb0 = lb, ub0 = ub, mn = pv.minact, mx = pv.maxact;
  const std::vector<int32_t> imn = pv.mininf, imx = pv.maxinf;
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 2; ++v) {
      mippre_probe_use_records(&pv, v);
      int inf = 0;
      mippre_probe_fix_and_propagate(&pv, c, v ? 'L' : 'U', double(v), &inf);
      mippre_probe_undo(&pv);
      EXPECT_EQ(lb, lb0);
      EXPECT_EQ(ub, ub0);
      EXPECT_EQ(pv.mininf, imn);
      EXPECT_EQ(pv.maxinf, imx);
      for (size_t r = 0; r < mn.size(); ++r) {
        EXPECT_NEAR(pv.minact[r], mn[r], 1e-9);
        EXPECT_NEAR(pv.maxact[r], mx[r], 1e-9);
      }
    }
}

TEST_F(ProbeView, ProbeOfOneBinary) {
  struct Case {
    const char *what;
    Model m;
    std::vector<double> lb, ub;  // bounds afterwards
    int64_t fixed, tightened;
  };
  const Case cases[] = {
      // x at 0 forces y >= 3 (x + y >= 3 with y <= 2 impossible): x = 1.
      {"infeasible at 0", {"BC", {}, {}, {1, 2}, {{{{0, 1}, {1, 1}}, 'G', 3}}}, {1, 0}, {1, 2}, 1, 0},
      // y >= 3 + x and y >= 5 - x: y >= 5 at 0, y >= 4 at 1, so y >= 4.
      {"common bound",
       {"BC", {}, {}, {1, 10}, {{{{0, -1}, {1, 1}}, 'G', 3}, {{{0, 1}, {1, 1}}, 'G', 5}}},
       {0, 4},
       {1, 10},
       0,
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (made) mippre_probe_view_free(&pv), made = false;
    view(c.m);
    probecounts cnt;
    int infval = -2;
    ASSERT_EQ(mippre_probe_binary(env, lp, s, &pv, nullptr, 0, 1, false, &infval, &cnt, nullptr, 0, false), 0);
    for (size_t j = 0; j < lb.size(); ++j) {
      EXPECT_NEAR(lb[j], c.lb[j], 1e-9) << j;
      EXPECT_NEAR(ub[j], c.ub[j], 1e-9) << j;
    }
    EXPECT_EQ(cnt.fixed, c.fixed);
    EXPECT_EQ(cnt.tightened, c.tightened);
  }
}

TEST_F(ProbeView, TestModeReportsTheInfeasibleValue) {
  view({"BC", {}, {}, {1, 2}, {{{{0, -1}, {1, 1}}, 'G', 1.5}}});
  probecounts cnt;
  int infval = -2;
  ASSERT_EQ(mippre_probe_binary(env, lp, s, &pv, nullptr, 0, -1, false, &infval, &cnt, nullptr, 0, false), 0);
  EXPECT_EQ(infval, 1);  // y >= 2.5 is out of reach
  EXPECT_EQ(ub[0], 1.0);  // test mode changes nothing
  EXPECT_EQ(cnt.fixed, 0);
}

TEST_F(ProbeView, SlackRowsOfAProbe) {
  // 2x + y <= 3, y in [0, 1]: x = 0 leaves the row slack by 2, x = 1 by 0.
  view({"BC", {}, {}, {1, 1}, {{{{0, 2}, {1, 1}}, 'L', 3}, {{{0, 1}, {1, 1}}, 'L', 2.00009}}});
  std::vector<int32_t> mark;
  probeslackrows rows;
  for (int v = 0; v < 2; ++v) {
    mippre_probe_use_records(&pv, v);
    int inf = 0;
    mippre_probe_fix_and_propagate(&pv, 0, v ? 'L' : 'U', double(v), &inf);
    mippre_probe_find_slack_rows(&pv, v, mark, &rows);
    mippre_probe_undo(&pv);
  }
  // Row 0 under x = 0 by 2; row 1 under x = 0 by 1.00009 and under x = 1 by
  // 0.00009, which is below the threshold.
  ASSERT_EQ(rows.row, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(rows.value, (std::vector<int32_t>{0, 0}));
  EXPECT_NEAR(rows.amount[0], 2.0, 1e-9);
  EXPECT_NEAR(rows.amount[1], 1.00009, 1e-9);
}

TEST(SparseRoom, MakeRoomAndAddToEntry) {
  // Two vectors, a gap of one slot after the first: {1: 1, 4: 2}, {2: 3}.
  auto *ind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * 5));
  auto *val = static_cast<double *>(mem_alloc(sizeof(double) * 5));
  auto *beg = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * 2));
  auto *end = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * 2));
  beg[0] = 0, end[0] = 2, beg[1] = 3, end[1] = 4;
  int64_t total = 5;
  ind[0] = 1, ind[1] = 4, ind[3] = 2;
  val[0] = 1, val[1] = 2, val[3] = 3;
  const int32_t *before = ind;
  const int32_t list[1] = {0};
  int32_t need[1] = {1};
  ASSERT_EQ(mippre_sparse_make_room(2, &total, &beg, &end, &ind, &val, 1, list, need, nullptr), 0);
  EXPECT_EQ(ind, before);  // room enough: nothing moves
  EXPECT_EQ(total, 5);
  need[0] = 3;
  ASSERT_EQ(mippre_sparse_make_room(2, &total, &beg, &end, &ind, &val, 1, list, need, nullptr), 0);
  EXPECT_EQ(total, 3 + 3 + 2);
  EXPECT_EQ(beg[1] - end[0], 4);
  EXPECT_EQ(std::vector<int32_t>(ind + beg[0], ind + end[0]), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(std::vector<double>(val + beg[1], val + end[1]), (std::vector<double>{3}));
  // Adding to an absent entry inserts it in order; adding its negative
  // removes it again.
  int32_t cnt[2] = {2, 1};
  EXPECT_EQ(mippre_sparse_add_to_entry(beg, end, cnt, ind, val, 5.0, 2, 0, nullptr), 5.0);
  EXPECT_EQ(std::vector<int32_t>(ind + beg[0], ind + end[0]), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(cnt[0], 3);
  EXPECT_EQ(mippre_sparse_add_to_entry(beg, end, cnt, ind, val, -5.0, 2, 0, nullptr), 0.0);
  EXPECT_EQ(std::vector<int32_t>(ind + beg[0], ind + end[0]), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(cnt[0], 2);
  mem_free(&ind);
  mem_free(&val);
  mem_free(&beg);
  mem_free(&end);
}

TEST_F(ProbeView, CoefficientStrengtheningOnThePresolvedProblem) {
  // 2x + y <= 3, y in [0, 1]: the probe x = 0 leaves the row slack by 2, so
  // the coefficient of x becomes 0 and the rhs 1: y <= 1.
  view({"BC", {}, {}, {1, 1}, {{{{0, 2}, {1, 1}}, 'L', 3}}});
  probecounts cnt;
  probeslackrows rows;
  // Only the internal presolved problem is changed: without the mark of one
  // nothing happens.
  ASSERT_EQ(mippre_probe_binary(env, lp, s, &pv, nullptr, 0, 2, true, nullptr, &cnt, &rows, 0, false), 0);
  EXPECT_EQ(lp->lpdata->matcnt[0], 1);
  lp->poolorigin = lp;
  ASSERT_EQ(mippre_probe_binary(env, lp, s, &pv, nullptr, 0, 2, true, nullptr, &cnt, &rows, 0, false), 0);
  lp->poolorigin = nullptr;
  EXPECT_EQ(lp->lpdata->matcnt[0], 0);
  EXPECT_DOUBLE_EQ(lp->lpdata->rhs[0], 1.0);
  EXPECT_EQ(row(0), (std::vector<std::pair<int, double>>{{1, 1.0}}));
  EXPECT_NEAR(pv.maxact[0], 1.0, 1e-9);
}

}  // namespace
