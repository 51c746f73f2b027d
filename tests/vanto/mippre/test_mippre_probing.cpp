// Probing in the MIP search: the propagation of one probe over a problem
// view and its undo, the probe of one binary, coefficient strengthening,
// implied-bound cuts, and root and node probing through VNTmipopt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"
#include "mip/mip_data.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_searchctx.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_probing.h"
#include "mippre/mippre_rowwise.h"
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

TEST_F(ProbeView, RowSlackStrengtheningAddsTheSlackRow) {
  // x1 + x2 <= 1 (slack in {0, 1}) and x1 + x2 + y <= 2.5, y in [0, 1]: the
  // slack at 1 leaves the second row slack by 1.5, so it becomes
  // x1 + x2 + y + 1.5 (1 - x1 - x2) <= 2.5, that is -0.5 x1 - 0.5 x2 + y <= 1.
  view({"BBC", {}, {}, {1, 1, 1}, {{{{0, 1}, {1, 1}}, 'L', 1}, {{{0, 1}, {1, 1}, {2, 1}}, 'L', 2.5}}});
  mippre_classify_slacks(lp, s, env_clock(env));
  ASSERT_EQ(s->ctypeslack[3], 'B');
  ASSERT_NE(s->ctypeslack[4], 'B');
  mippre_probe_use_records(&pv, 0);
  int inf = 0;
  mippre_probe_row_slack(&pv, 0, &inf);
  ASSERT_EQ(inf, 0);
  probeslackrows rows;
  mippre_probe_find_slack_rows(&pv, 1, pv.rowmark, &rows);
  mippre_probe_undo(&pv);
  ASSERT_EQ(rows.row, (std::vector<int32_t>{1}));
  EXPECT_NEAR(rows.amount[0], 1.5, 1e-9);
  lp->poolorigin = lp;
  ASSERT_EQ(mippre_probe_strengthen_rowslack(env, lp, s, &pv, 0, &rows), 0);
  lp->poolorigin = nullptr;
  EXPECT_DOUBLE_EQ(lp->lpdata->rhs[1], 1.0);
  auto r1 = row(1);
  std::sort(r1.begin(), r1.end());
  ASSERT_EQ(r1.size(), 3u);
  EXPECT_NEAR(r1[0].second, -0.5, 1e-12);
  EXPECT_NEAR(r1[1].second, -0.5, 1e-12);
  EXPECT_NEAR(r1[2].second, 1.0, 1e-12);
  // The column copy holds the same row.
  for (int j = 0; j < 3; ++j) {
    const lpdata *d = lp->lpdata;
    double a = 0;
    for (int64_t q = d->matbeg[j]; q < d->matend[j]; ++q)
      if (d->matind[q] == 1) a += d->matval[q];
    EXPECT_NEAR(a, r1[size_t(j)].second, 1e-12) << j;
  }
  EXPECT_NEAR(pv.maxact[1], 1.0, 1e-9);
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

// The root pass on a row whose slack is a binary, called by the test (the
// root structure's own pass is off).
class RootPass : public StructEnv {
 protected:
  void SetUp() override {
    StructEnv::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, -1), 0);
  }
};

TEST_F(RootPass, InfeasibleRowSlackProbeMakesTheRowAnEquation) {
  // x1 + x2 + x3 <= 1 (slack in {0, 1}) and x1 + x2 + x3 >= 1: the slack at
  // 1 puts every column at 0, which the second row forbids.
  for (bool presolved : {false, true}) {
    SCOPED_TRACE(presolved);
    build({"BBB", {1, 1, 1}, {}, {}, {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}, {{{0, 1}, {1, 1}, {2, 1}}, 'G', 1}}}, true);
    ASSERT_EQ(s->ctypeslack[3], 'B');
    ASSERT_EQ(s->globalub[3], 1.0);
    if (presolved) lp->poolorigin = lp;
    int64_t count = -1;
    const int st = mippre_probe(env, lp, s, nullptr, 1, 1e75, 0, 0.0, &count);
    lp->poolorigin = nullptr;
    ASSERT_EQ(st, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(s->globalub[3], 0.0);
    // Only the internal presolved problem changes its sense.
    EXPECT_EQ(lp->lpdata->sense[0], presolved ? 'E' : 'L');
  }
}

TEST_F(RootPass, BudgetZeroDoesNothing) {
  build({"BBB", {1, 1, 1}, {}, {}, {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}, {{{0, 1}, {1, 1}, {2, 1}}, 'G', 1}}}, true);
  int64_t count = -1;
  ASSERT_EQ(mippre_probe(env, lp, s, nullptr, 1, 0.0, 0, 0.0, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(s->globalub[3], 1.0);
}

// The LP bound of a probe. min 3b + y with y + 4b >= 2, y in [0, 10]: the
// LP takes b = 0.5 (objective 1.5, y at its lower bound with reduced cost
// 0.25). Probing b = 0 pushes y to 2, so every solution with b = 0 costs at
// least 1.5 + 2 x 0.25 = 2; the probe b = 1 moves only the basic b.
class ProbeLpBound : public RootPass {
 protected:
  void solved_model() {
    build({"BC", {3, 1}, {}, {1, 10}, {{{{0, 4}, {1, 1}}, 'G', 2}}}, true);
    // The root LP of the search, solved on its node LP.
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
    ASSERT_EQ(VNTprimopt(env, lp->companion), 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp->companion, &z), 0);
    ASSERT_NEAR(z, 1.5, 1e-9);
    s = lp->mip->state;
    ib = static_cast<incumbentbounds *>(s->incbounds);
    ASSERT_NE(ib, nullptr);
  }
  incumbentbounds *ib = nullptr;
};

TEST_F(ProbeLpBound, RootPassRecordsTheThresholdAndTheSearchKeepsTheOptimum) {
  solved_model();
  probelptest t;
  ASSERT_TRUE(mippre_probe_lp_test_init(env, lp, s, &t));
  int64_t count = -1;
  ASSERT_EQ(mippre_probe(env, lp, s, nullptr, 1, 1e75, 0, 0.0, &count), 0);
  EXPECT_EQ(count, 0);
  // b can stay at 1 once an incumbent costs 2 or less; nothing is fixed yet.
  EXPECT_NEAR(ib->thresholds[0], 2.0, 1e-9);
  EXPECT_EQ(ib->values[0], 1);
  EXPECT_EQ(s->globallb[0], 0.0);
  EXPECT_EQ(s->globalub[0], 1.0);
  // The optimum b = 0, y = 2 costs exactly the threshold: the fixing the
  // record allows never cuts it off.
  for (int level : {-1, 1, 3}) {
    SCOPED_TRACE(level);
    build({"BC", {3, 1}, {}, {1, 10}, {{{{0, 4}, {1, 1}}, 'G', 2}}});
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, level), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 2.0, 1e-9);
  }
}

TEST_F(ProbeLpBound, ProbeBeatenByTheCutoffFixesTheOtherValue) {
  struct Case {
    const char *what;
    double cutoff;
    int level;
    double lb, ub;  // bounds of b afterwards
    int infval;
  };
  const Case cases[] = {
      {"cutoff below the bound of b = 0", 1.9, 1, 1, 1, -1},
      {"test mode reports the value", 1.9, -1, 0, 1, 0},
      {"cutoff at the bound keeps both", 2.0, 1, 0, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    solved_model();
    const int32_t n = lp->lpdata->ncols;
    std::vector<double> lb(s->globallb, s->globallb + n), ub(s->globalub, s->globalub + n);
    probeview pv;
    ASSERT_EQ(mippre_probe_view_init(&pv, lp, s, lb.data(), ub.data(), env_clock(env)), 0);
    probelptest t;
    ASSERT_TRUE(mippre_probe_lp_test_init(env, lp, s, &t));
    t.cutoff = c.cutoff;
    pv.lptest = &t;
    probecounts cnt;
    int infval = -2;
    const int st = mippre_probe_binary(env, lp, s, &pv, nullptr, 0, c.level, false, &infval, &cnt, nullptr, 0, false);
    mippre_probe_view_free(&pv);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(lb[0], c.lb);
    EXPECT_EQ(ub[0], c.ub);
    EXPECT_EQ(infval, c.infval);
    // Test mode records no threshold.
    EXPECT_EQ(ib->thresholds[0] > 1.0, c.level >= 0 && c.lb == 0);
  }
}

// No test without an optimal LP, nor on an LP whose bounds are tighter than
// the global ones (it bounds one node only).
TEST_F(ProbeLpBound, NoTestWithoutAnLpValidForTheWholeSearch) {
  build({"BC", {3, 1}, {}, {1, 10}, {{{{0, 4}, {1, 1}}, 'G', 2}}}, true);
  probelptest t;
  EXPECT_FALSE(mippre_probe_lp_test_init(env, lp, s, &t));
  ASSERT_EQ(mippre_probe(env, lp, s, nullptr, 1, 1e75, 0, 0.0, nullptr), 0);
  EXPECT_LT(static_cast<incumbentbounds *>(s->incbounds)->thresholds[0], -1e74);
  solved_model();
  const int j = 1;
  const char u = 'U';
  const double y = 5;
  ASSERT_EQ(VNTchgbds(env, lp->companion, 1, &j, &u, &y), 0);
  ASSERT_EQ(VNTprimopt(env, lp->companion), 0);
  EXPECT_FALSE(mippre_probe_lp_test_init(env, lp, s, &t));
}

// The cut loop's probing (mode 1) while a worker reads the tables: neither
// cliques nor implications are added.
TEST_F(RootPass, CutLoopProbingLeavesSharedTablesAlone) {
  // x1 <= y1 <= y2, y2 + x2 <= 1.5, y2 + z <= 3 with y in [0, 1], z in
  // [0, 10]: x1 = 1 forces y2 = 1, so x2 = 0 (a clique no row holds) and
  // z <= 2.
  build({"BBCCC",
         {},
         {},
         {1, 1, 1, 1, 10},
         {{{{0, 1}, {2, -1}}, 'L', 0},
          {{{2, 1}, {3, -1}}, 'L', 0},
          {{{3, 1}, {1, 1}}, 'L', 1.5},
          {{{3, 1}, {4, 1}}, 'L', 3}}},
         true);
  auto *t = static_cast<cliquetable *>(s->cliques);
  ASSERT_NE(t, nullptr);
  impltable *it = mippre_structure(s)->impl;
  ASSERT_NE(it, nullptr);
  const int32_t nclq = t->nclq;
  const int64_t nimpl = it->count;
  cliquetable *child = nullptr;
  ASSERT_EQ(mippre_create_child_clique_table(&child, t, env_clock(env)), 0);
  // A worker's counted reference to the implication table.
  s->slots[MIPPRE_SLOT_IMPL].object = it;
  s->slots[MIPPRE_SLOT_IMPL].refcount = 2;
  const double x[] = {0.6, 0.6, 0.6, 0.6, 1};
  int64_t count = 0;
  ASSERT_EQ(mippre_probe(env, lp, s, x, 0, 1e75, 1, 0.0, &count), 0);
  EXPECT_EQ(t->nclq, nclq);
  EXPECT_EQ(it->count, nimpl);
  s->slots[MIPPRE_SLOT_IMPL].object = nullptr;
  s->slots[MIPPRE_SLOT_IMPL].refcount = 0;
  mippre_free_clique_table(&child, env_clock(env));
  // Probed once: a second call finds no candidate.
  ASSERT_EQ(mippre_probe(env, lp, s, x, 0, 1e75, 1, 0.0, &count), 0);
  EXPECT_EQ(t->nclq, nclq);
  EXPECT_EQ(it->count, nimpl);
  // Without a shared reference the root pass records z <= 2 under x1 = 1.
  ASSERT_EQ(mippre_probe(env, lp, s, nullptr, 0, 1e75, 0, 0.0, &count), 0);
  EXPECT_GT(it->count, nimpl);
}

class StructEnvNodeProbe : public StructEnv {};

// ---- implied-bound cuts ----

class ImplBdCuts : public StructEnv {
 protected:
  void TearDown() override {
    if (pool) cut_pool_free(&pool, nullptr);
    StructEnv::TearDown();
  }
  // Columns b (binary), k in [0, 10], y1, y2 in [0, 10]; rows b + k <= 20 and
  // y1 + y2 <= 5 give the table no entry of their own.
  void model() {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, -1), 0);
    build({"BCCC", {}, {}, {1, 10, 10, 10}, {{{{0, 1}, {1, 1}}, 'L', 20}, {{{2, 1}, {3, 1}}, 'L', 5}}}, true);
    t = mippre_structure(s)->impl;
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, 0);
    ASSERT_EQ(cut_pool_create(env, 0, 0, &pool), 0);
  }
  struct cut {
    std::vector<std::pair<int32_t, double>> terms;
    double rhs;
  };
  std::vector<cut> cuts() {
    std::vector<cut> out;
    cutpoolpart *p = cut_pool_part_of_thread(pool, 0);
    for (int32_t k = 0; k < p->count; ++k) {
      int type = 0;
      int32_t gen = 0, len = 0;
      double rhs = 0;
      char sense = 0;
      std::vector<int32_t> ind(8);
      std::vector<double> val(8);
      EXPECT_EQ(cut_pool_part_get_cut(p, k, &type, &gen, &len, &rhs, &sense, ind.data(), val.data()), 0);
      EXPECT_EQ(type, 8);
      EXPECT_EQ(sense, 'L');
      cut c{{}, rhs};
      for (int32_t q = 0; q < len; ++q) c.terms.push_back({ind[size_t(q)], val[size_t(q)]});
      std::sort(c.terms.begin(), c.terms.end());
      out.push_back(c);
    }
    return out;
  }
  impltable *t = nullptr;
  cutpool *pool = nullptr;
};

TEST_F(ImplBdCuts, ColumnCutInterpolatesToTheGlobalBound) {
  model();
  // b = 1 gives k <= 3; at x_b = 0.5, x_k = 8 the relaxed bound is 6.5.
  ASSERT_EQ(mippre_impl_add(t, s->globallb, s->globalub, binliteral{0, 1}, extindex::column(1), 'C', 3, 'U'), 0);
  const double x[] = {0.5, 8, 0, 0};
  int64_t e = -2;
  EXPECT_DOUBLE_EQ(mippre_impl_best_bound(s, t, 1, 'U', x, nullptr, &e, nullptr), 6.5);
  EXPECT_EQ(e, 0);
  int32_t added = -1;
  int64_t nz = -1;
  // A budget of 0 separates nothing.
  ASSERT_EQ(mippre_separate_implbd(env, lp, s, pool, 0, x, 0, 100, &added, &nz), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(nz, 0);
  ASSERT_EQ(mippre_separate_implbd(env, lp, s, pool, 0, x, 10, 100, &added, &nz), 0);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(nz, 2);
  const auto c = cuts();
  ASSERT_EQ(c.size(), 1u);
  // x_k + 7 b <= 10, that is 0.1 x_k + 0.7 b <= 1 (the pool keeps its own
  // scale).
  ASSERT_EQ(c[0].terms.size(), 2u);
  EXPECT_EQ(c[0].terms[0].first, 0);
  EXPECT_NEAR(c[0].terms[0].second / c[0].rhs, 0.7, 1e-12);
  EXPECT_NEAR(c[0].terms[1].second / c[0].rhs, 0.1, 1e-12);
  // Not violated enough: at x_k = 6.55 the violation 0.05 is below 0.1.
  const double x2[] = {0.5, 6.55, 0, 0};
  cut_pool_free(&pool, nullptr);
  ASSERT_EQ(cut_pool_create(env, 0, 0, &pool), 0);
  ASSERT_EQ(mippre_separate_implbd(env, lp, s, pool, 0, x2, 10, 100, &added, &nz), 0);
  EXPECT_EQ(added, 0);
}

TEST_F(ImplBdCuts, RowSlackCutStrengthensTheRow) {
  model();
  // b = 1 gives the slack of y1 + y2 <= 5 at least 1; at y = (2.4, 2.4) the
  // slack is 0.2.
  ASSERT_EQ(mippre_impl_add(t, s->globallb, s->globalub, binliteral{0, 1}, extindex::slack(4, 1), 'C', 1, 'L'), 0);
  const double x[] = {1, 0, 2.4, 2.4};
  int32_t added = 0;
  int64_t nz = 0;
  ASSERT_EQ(mippre_separate_implbd(env, lp, s, pool, 0, x, 10, 100, &added, &nz), 0);
  ASSERT_EQ(added, 1);
  const auto c = cuts();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].terms, (std::vector<std::pair<int32_t, double>>{{0, 1.0}, {2, 1.0}, {3, 1.0}}));
  EXPECT_DOUBLE_EQ(c[0].rhs, 5.0);
}

// ---- node probing ----

TEST_F(StructEnvNodeProbe, FractionalBinaryInfeasibleAtOneIsFixedInTheNode) {
  // x + z <= 5 with z >= 4.5 at the node: x = 1 breaks the row.
  build({"BBC", {}, {}, {1, 1, 10}, {{{{0, 1}, {2, 1}}, 'L', 5}, {{{1, 1}, {2, 1}}, 'L', 20}}}, true);
  ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
  ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  vntlp *nodelp = lp->companion;
  mipsearchctx *ctx = lp->mip->searchctx;
  const int zc = 2;
  const char l = 'L';
  const double v = 4.5;
  ASSERT_EQ(VNTchgbds(env, nodelp, 1, &zc, &l, &v), 0);
  ASSERT_NE(ctx->bdchg_a, nullptr);
  const int32_t before = ctx->bdchg_a->length;
  // No fractional binary: nothing to do.
  ctx->nfrac = 0;
  int32_t nfix = -1;
  ASSERT_EQ(mippre_node_probe(env, lp, nodelp, s, ctx, &nfix), 0);
  EXPECT_EQ(nfix, 0);
  // x and y fractional: only x can be fixed.
  ASSERT_GE(ctx->frac_cap, 2);
  ctx->frac_cols[0] = 0;
  ctx->frac_cols[1] = 1;
  ctx->nfrac = 2;
  ASSERT_EQ(mippre_node_probe(env, lp, nodelp, s, ctx, &nfix), 0);
  EXPECT_EQ(nfix, 1);
  double ub = -1;
  ASSERT_EQ(VNTgetub(env, nodelp, &ub, 0, 0), 0);
  EXPECT_EQ(ub, 0.0);
  ASSERT_EQ(ctx->bdchg_a->length, before + 1);
  EXPECT_EQ(ctx->bdchg_a->cols[before], 0);
  EXPECT_EQ(ctx->bdchg_a->kinds[before], 'U');
  EXPECT_EQ(ctx->bdchg_a->vals[before], 0.0);
  // The problem's own bounds stay.
  EXPECT_EQ(lp->lpdata->ub[0], 1.0);
}

}  // namespace
