// Replay of single reduction records on hand-built stacks: the values,
// duals and statuses each kind rebuilds, the tie rules, kinds this build
// cannot undo, and unpresolve without a presolve record.
#include <gtest/gtest.h>

#include <cmath>

#include <deque>

#include "base/mem.h"
#include "pre_testutil.h"

namespace {

constexpr int COLS = 4, ROWS = 3;

class PreReplay : public PreFixture {
 protected:
  void SetUp() override {
    PreFixture::SetUp();
    // A problem whose data only serve the final slack computation.
    dense_lp p;
    p.name = "replay";
    p.obj.assign(COLS, 0.0);
    p.lb.assign(COLS, 0.0);
    p.ub.assign(COLS, 10.0);
    p.a.assign(ROWS, std::vector<double>(COLS, 0.0));
    for (int i = 0; i < ROWS; ++i) p.a[size_t(i)][size_t(i)] = 1;
    p.rhs.assign(ROWS, 0.0);
    p.sense = std::string(ROWS, 'L');
    ASSERT_EQ(load_dense(env, lp, p), 0);
    ps.obj_sense = 1;
    ps.nrows = ROWS;
    ps.ncols = COLS;
    ps.col_status = colstatus;
    ps.row_status = rowstatus;
    lp->presolve = &ps;
  }
  void TearDown() override {
    lp->presolve = nullptr;  // the record belongs to the test
    PreFixture::TearDown();
  }
  // Pushes a record (the vectors must outlive the replay).
  reductionrec *push(pre_kind kind, int index, std::vector<int32_t> &ind, std::vector<double> &val, double a = 0,
                     double b = 0, double c = 0) {
    recs.push_back(reductionrec{kind, index, int32_t(ind.size()), a, b, c, ps.red_stack, ind.data(), val.data()});
    ps.red_stack = &recs.back();
    return &recs.back();
  }
  int replay(int values_only = 0) {
    return pre_unpresolve_lp(env, lp, rstat, cstat, x, nullptr, pi, dj, values_only, 1, 0, nullptr);
  }

  presolvestate ps{};
  std::deque<reductionrec> recs;
  int32_t colstatus[COLS] = {-3, -3, -3, -3}, rowstatus[ROWS] = {-1, -1, -1};
  int32_t cstat[COLS] = {-1, -1, -1, -1}, rstat[ROWS] = {1, 1, 1};
  double x[COLS] = {}, pi[ROWS] = {}, dj[COLS] = {};
};

// with_rows_up and with_rows_down: the column goes as far as its bound or the first row that
// stops it; the bound wins ties, and among rows the last one in the record.
TEST_F(PreReplay, FreeColumnRemovedByDualFixing) {
  struct row {
    pre_kind kind;
    double bound, cand0, cand1;  // the rows' limits on x_R (x of column 1 is 1)
    double x;
    int cstat;
    int tight;  // row made tight, -1 for none
  };
  const row table[] = {
      {with_rows_up, 4, 4, 6, 4, 2, -1},  // the bound ties with row 0 and wins
      {with_rows_up, 4, 3, 3, 3, 1, 1},   // equal rows: the later row of the record wins
      {with_rows_up, 4, 5, 2, 2, 1, 1},
      {with_rows_down, -1, -1, -3, -1, 0, -1},
      {with_rows_down, -1, 0.5, 0.25, 0.5, 1, 0},
  };
  for (const row &t : table) {
    SCOPED_TRACE(std::to_string(int(t.kind)) + " " + std::to_string(t.bound));
    ps.red_stack = nullptr;
    recs.clear();
    x[1] = 1;
    for (int i = 0; i < ROWS; ++i) rstat[i] = -1;
    // Header, then per row: (-1, a), (~i, rhs/a), (1, -a_i1/a): the limit
    // of row i is rhs/a - (a_i1/a) x_1; with a_i1 = a the limit is rhs/a - 1.
    std::vector<int32_t> ind = {0, -1, ~0, 1, -1, ~1, 1};
    std::vector<double> val = {0, 1, t.cand0 + 1, -1, 1, t.cand1 + 1, -1};
    push(t.kind, 0, ind, val, 0, t.kind == with_rows_down ? t.bound : -INF, t.kind == with_rows_up ? t.bound : INF);
    ASSERT_EQ(replay(), 0);
    EXPECT_EQ(x[0], t.x);
    EXPECT_EQ(cstat[0], t.cstat);
    EXPECT_EQ(rstat[0], t.tight == 0 ? 0 : 1);
    EXPECT_EQ(rstat[1], t.tight == 1 ? 0 : 1);
  }
}

// fixed, at_lower, at_upper, at_zero: values, reduced costs from the row duals, statuses.
TEST_F(PreReplay, RemovedColumns) {
  pi[0] = 2;
  pi[1] = -1;
  std::vector<int32_t> ind = {0, 1};
  std::vector<double> val = {1, 3};
  // Fixed column 0 at 5 with cost 1: d = 1 - (2 - 3) = 2 >= 0 -> at lower.
  push(fixed, 0, ind, val, 1, 5, 5);
  // Fixed column 1 at 5 with cost -4: d = -4 + 1 = -3 -> at upper.
  push(fixed, 1, ind, val, -4, 5, 5);
  std::vector<int32_t> none;
  std::vector<double> noval;
  push(at_upper, 2, none, noval, -1, 0, 7);
  push(at_zero, 3, none, noval, 0, -INF, INF);
  x[3] = 9;
  ASSERT_EQ(replay(), 0);
  EXPECT_EQ(x[0], 5);
  EXPECT_EQ(dj[0], 2);
  EXPECT_EQ(cstat[0], 0);
  EXPECT_EQ(dj[1], -3);
  EXPECT_EQ(cstat[1], 2);
  EXPECT_EQ(x[2], 7);
  EXPECT_EQ(cstat[2], 2);
  EXPECT_EQ(dj[2], -1);
  EXPECT_EQ(x[3], 0);
  EXPECT_EQ(cstat[3], 3);
}

// forcing_min and forcing_max: the row's dual is the ratio that zeroes one reduced cost;
// the first entry wins ties; without a candidate the row stays basic.
TEST_F(PreReplay, ForcingRows) {
  std::vector<int32_t> ind = {0, 1, 2};
  std::vector<double> val = {1, 2, -1};
  dj[0] = -2;  // ratio -2
  dj[1] = -4;  // ratio -2 as well: the first entry wins
  dj[2] = 1;   // a < 0, d > 0: ratio -1
  push(forcing_min, 0, ind, val);
  ASSERT_EQ(replay(), 0);
  EXPECT_EQ(pi[0], -2);
  EXPECT_EQ(rstat[0], 0);
  EXPECT_EQ(cstat[0], 1);
  EXPECT_EQ(cstat[1], 0);
  EXPECT_EQ(cstat[2], 2);
  EXPECT_EQ(dj[0], 0);
  EXPECT_EQ(dj[1], 0);
  EXPECT_EQ(dj[2], -1);

  // No entry with the wrong sign: basic row, dual 0.
  ps.red_stack = nullptr;
  dj[0] = 1;
  dj[1] = 0;
  dj[2] = -1;
  pi[1] = 0;
  push(forcing_min, 1, ind, val);
  ASSERT_EQ(replay(), 0);
  EXPECT_EQ(rstat[1], 1);
  EXPECT_EQ(pi[1], 0);

  // At the maximum: mirror signs, the largest ratio.
  ps.red_stack = nullptr;
  dj[0] = 3;  // a > 0, d > 0: ratio 3
  dj[1] = 2;  // ratio 1
  dj[2] = 0;
  push(forcing_max, 2, ind, val);
  ASSERT_EQ(replay(), 0);
  EXPECT_EQ(pi[2], 3);
  EXPECT_EQ(cstat[0], 1);
  EXPECT_EQ(cstat[1], 2);
  EXPECT_EQ(cstat[2], 0);
}

// singleton_fix and implied_free: a singleton row fixing its column; an implied-free column
// singleton removed with its row.
TEST_F(PreReplay, SingletonRowAndImpliedFreeColumn) {
  std::vector<int32_t> ind8 = {2};
  std::vector<double> val8 = {2};
  dj[2] = 3;
  push(singleton_fix, 1, ind8, val8, 8);
  // Row 0: 2 x0 + x1 + 4 x3 = 10 with x0 removed; cost of x0 is 6.
  std::vector<int32_t> ind11 = {0, -1, -1, 1, 3};
  std::vector<double> val11 = {2, 6, 10, 1, 4};
  push(implied_free, 0, ind11, val11);
  x[1] = 2;
  x[3] = 1;
  ASSERT_EQ(replay(), 0);
  EXPECT_EQ(x[0], 2);
  EXPECT_EQ(pi[0], 3);
  EXPECT_EQ(cstat[0], 1);
  EXPECT_EQ(rstat[0], 0);
  EXPECT_EQ(x[2], 4);
  EXPECT_EQ(pi[1], 1.5);
  EXPECT_EQ(dj[2], 0);
  EXPECT_EQ(cstat[2], 1);
  EXPECT_EQ(rstat[1], 0);
}

TEST_F(PreReplay, UnknownKindsOnlyMarkInexactness) {
  std::vector<int32_t> ind = {0, 1, 2};
  std::vector<double> val = {1, 1, 1};
  push(static_cast<pre_kind>(40), 0, ind, val);  // not a kind: no reduction has this number
  EXPECT_EQ(replay(), 0);
  EXPECT_EQ(ps.cone_inexact, 1);
}

// The cone kinds in split reduced-cost mode: the rows defining a cone's new
// columns hand their duals back to the problem's columns (cone_factor_rows),
// a scaled member takes its copy's reduced cost (cone_squares), a shifted
// or mirrored column gets its value back (cone_shift); a cone bound spread over members without a
// recorded bound leaves the duals inexact. Outside split mode the cone
// kinds cannot rebuild duals.
TEST_F(PreReplay, ConeKindsReplayOnTheSplitParts) {
  auto split = [&] { return pre_unpresolve_lp(env, lp, nullptr, nullptr, x, nullptr, pi, dj, 1, 1, 1, nullptr); };
  std::vector<int32_t> rowcols = {0}, cols = {0, 1}, pairs = {0, 2}, member = {~1};
  std::vector<double> rowvals = {3.0}, zeros = {0, 0}, pairvals = {4.0, 0.0}, weight = {4.0}, nobound = {1e20};
  // cone_factor_rows: the cone's columns lose their reduced costs, then row 1 gives
  // pi[1] * 3 back to column 0.
  ps.red_stack = nullptr;
  push(cone_factor_rows, 1, rowcols, rowvals);
  push(cone_factor_rows, -1, cols, zeros);
  pi[1] = 2, dj[0] = 5, dj[1] = 7;
  ASSERT_EQ(split(), 0);
  EXPECT_DOUBLE_EQ(dj[0], 6.0);
  EXPECT_DOUBLE_EQ(dj[1], 0.0);
  // cone_squares: dj[0] = sqrt(4) dj[2].
  ps.red_stack = nullptr;
  push(cone_squares, 0, pairs, pairvals);
  dj[2] = 1.5;
  ASSERT_EQ(split(), 0);
  EXPECT_DOUBLE_EQ(dj[0], 3.0);
  // cone_shift: column 3 shifted by 2, column 2 mirrored around 5.
  ps.red_stack = nullptr;
  std::vector<int32_t> none;
  std::vector<double> nov;
  push(cone_shift, 3, none, nov, 2.0);
  push(cone_shift, ~2, none, nov, 5.0);
  x[2] = 1, x[3] = 1;
  ASSERT_EQ(split(), 0);
  EXPECT_DOUBLE_EQ(x[2], 4.0);
  EXPECT_DOUBLE_EQ(x[3], 3.0);
  // cone_bound_lower with a recorded bound spreads within the parts (dj unchanged
  // once folded); without one the duals are inexact.
  for (bool bounded : {true, false}) {
    SCOPED_TRACE(bounded);
    ps.red_stack = nullptr;
    ps.cone_inexact = 0;
    push(cone_bound_lower, 0, member, bounded ? weight : nobound, 0.0, 2.0, 0.0);
    dj[0] = 1, dj[1] = 0.25;
    ASSERT_EQ(split(), 0);
    EXPECT_DOUBLE_EQ(dj[1], 0.25);
    EXPECT_EQ(ps.cone_inexact, bounded ? 0 : 1);
  }
  // Not in split mode: values replay, duals are marked inexact.
  ps.red_stack = nullptr;
  ps.cone_inexact = 0;
  push(cone_squares, 0, pairs, pairvals);
  EXPECT_EQ(replay(), 0);
  EXPECT_EQ(ps.cone_inexact, 1);
}

// A record whose stored divisor is zero is refused rather than replayed
// into an infinity; interior_fix (a column fixed at an interior minimiser of a
// quadratic objective) comes back at its value, reduced cost and basic.
TEST_F(PreReplay, ZeroDivisorsAreRefusedAndInteriorFixesReplay) {
  struct row {
    pre_kind kind;
    std::vector<int32_t> ind;
    std::vector<double> val;
  };
  std::vector<row> rows = {{singleton_fix, {2}, {0}},
                           {implied_free, {0, -1, -1, 1}, {0, 1, 1, 1}},
                           {subst_eq, {0, 1, 2, 3}, {1, 0, 1, 1}},
                           {doubleton_lower, {0, 1, 2}, {1, 0, 1}},
                           {duplicate_free, {0, 1, 2}, {1, 1, 0}}};
  for (row &r : rows) {
    SCOPED_TRACE(int(r.kind));
    ps.red_stack = nullptr;
    push(r.kind, 0, r.ind, r.val);
    EXPECT_EQ(replay(1), VNTERR_PRESLV_FAIL_BASIS);
    for (int j = 0; j < COLS; ++j) EXPECT_TRUE(std::isfinite(x[j]));
  }
  ps.red_stack = nullptr;
  std::vector<int32_t> none;
  std::vector<double> nov;
  push(interior_fix, 1, none, nov, 0.0, 2.5, 2.5);
  dj[1] = 7;
  ASSERT_EQ(replay(), 0);
  EXPECT_EQ(x[1], 2.5);
  EXPECT_EQ(dj[1], 0.0);
  EXPECT_EQ(cstat[1], 1);
}

TEST_F(PreFixture, UnpresolveWithoutRecordIsRefused) {
  dense_lp p;
  p.obj = {1};
  p.lb = {0};
  p.ub = {1};
  p.a = {{1}};
  p.rhs = {1};
  p.sense = "L";
  ASSERT_EQ(load_dense(env, lp, p), 0);
  EXPECT_EQ(pre_unpresolve(env, lp, 0), VNTERR_PRESLV_NO_PROB);
  EXPECT_EQ(pre_unpresolve(env, lp, 1), VNTERR_PRESLV_NO_PROB);
  double x = 0;
  EXPECT_EQ(pre_unpresolve_lp(env, lp, nullptr, nullptr, &x, nullptr, nullptr, nullptr, 1, 1, 0, nullptr), VNTERR_PRESLV_NO_PROB);
}

// With presolve proving everything, the record holds no reduced problem and
// unpresolve builds the whole solution and basis from the records.
TEST_F(PreFixture, AllEliminatedBuildsTheWholeBasis) {
  dense_lp p;
  p.obj = {1, -1, 0};
  p.lb = {0, 0, 2};
  p.ub = {4, 3, 2};
  p.a = {{0, 0, 1}, {0, 0, 0}};
  p.rhs = {5, 0};
  p.sense = "LE";
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(pre_presolve_lp(env, lp, 2), 0);
  ASSERT_NE(lp->presolve, nullptr);
  EXPECT_EQ(lp->presolve->reduced, nullptr);
  EXPECT_NE(results.find("All rows and columns eliminated.\n"), std::string::npos) << results;
  ASSERT_EQ(pre_unpresolve(env, lp, 0), 0);
  ASSERT_NE(lp->basis, nullptr);
  EXPECT_EQ(lp->basis->cstat[0], 0);
  EXPECT_EQ(lp->basis->cstat[1], 2);
  EXPECT_EQ(lp->basis->rstat[0], 1);
  EXPECT_EQ(lp->basis->rstat[1], 1);
  pre_free_presolve(env, lp);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
  EXPECT_NEAR(lp->soln->objval, -3, 1e-12);
}

}  // namespace

namespace {

// Every allocation of unpresolve failing in turn: 1001 (with the error
// line) or success, never a crash, and a later unpresolve still works.
TEST_F(PreFixture, OutOfMemoryInUnpresolve) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  // The first generated LP that presolve reduces without solving it.
  for (uint64_t seed = 7; seed < 100; ++seed) {
    ASSERT_EQ(load_dense(env, lp, random_lp(seed)), 0);
    if (pre_presolve_lp(env, lp, 2) == 0 && lp->presolve && lp->presolve->reduced) break;
    pre_free_presolve(env, lp);
  }
  ASSERT_NE(lp->presolve, nullptr);
  ASSERT_NE(lp->presolve->reduced, nullptr);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp->presolve->reduced), 0);
  int failures = 0;
  for (int64_t k = 1; k < 200; ++k) {
    errors.clear();
    mem_test_fail_at(k);
    const int st = pre_unpresolve(env, lp, 0);
    mem_test_fail_at(0);
    if (st == 0) break;
    ++failures;
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << "allocation " << k;
    EXPECT_NE(errors.find("VANTO Error"), std::string::npos) << errors;
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(pre_unpresolve(env, lp, 0), 0);
  ASSERT_NE(lp->basis, nullptr);
}

}  // namespace
