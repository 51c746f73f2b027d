// The primal and dual crash bases, the crash candidate order and the
// triangular completion they share with the other basis builders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "base/env.h"
#include "problem/prob_lp.h"
#include "lp/lpopt_crash.h"
#include "problem/prob_cache.h"
#include "prob_test_env.h"
#include "problem/prob_records.h"
#include "test_data_dir.h"
#include "vanto/vanto_params.h"

namespace {

class Crash : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "crash");
    ASSERT_EQ(st, 0);
  }
  // Loads p and returns the basis the dual crash builds (status 0 expected
  // or the returned code in *code).
  void crash(const dense_lp &p, int *code, bool primal = false) {
    ASSERT_EQ(load_dense(env, lp, p), 0);
    ASSERT_EQ(prob_complete(env, lp), 0);
    const int m = lp->lpdata->nrows, nv = lp->lpdata->ncolsslack;
    status.assign(size_t(nv + m), -1);
    head.assign(size_t(m), -1);
    artrow.assign(size_t(m), -1);
    nart = 0;
    *code = (primal ? lpopt_build_primal_crash_basis : lpopt_build_dual_crash_basis)(env, lp, status.data(),
                                                                                     head.data(), artrow.data(), &nart);
  }
  // The crash order of every column of p (no slacks) with zero keys.
  std::vector<int32_t> order(const dense_lp &p, bool cost_term) {
    EXPECT_EQ(load_dense(env, lp, p), 0);
    EXPECT_EQ(prob_complete(env, lp), 0);
    const int n = lp->lpdata->ncols;
    std::vector<int32_t> list(static_cast<size_t>(n));
    std::vector<double> key(size_t(lp->lpdata->ncolsslack), 0.0);
    for (int j = 0; j < n; ++j) list[size_t(j)] = j;
    EXPECT_EQ(lpopt_crash_order(env, lp, list.data(), n, key.data(), 0, cost_term), 0);
    return list;
  }
  bool basic(int j) const { return std::find(head.begin(), head.end(), j) != head.end() && status[size_t(j)] == 1; }

  std::vector<int> status, head;
  std::vector<int32_t> artrow;
  int32_t nart = 0;
};

TEST_F(Crash, InequalityRowsGiveTheSlackBasis) {
  dense_lp p;
  p.obj = {-1, 2};
  p.lb = {0, 0};
  p.ub = {3, INF};
  p.a = {{1, 2}, {3, 1}};
  p.rhs = {4, 6};
  p.sense = "LG";
  int code = -1;
  crash(p, &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(nart, 0);
  EXPECT_EQ(head, (std::vector<int>{2, 3}));
  EXPECT_EQ(status[0], VSTAT_UPPER);  // boxed with a negative cost
  EXPECT_EQ(status[1], VSTAT_LOWER);
}

// Rows 0 and 1 are equalities whose coefficients are all 1; row 2 is an
// inequality with a coefficient 2, so it is no all-ones row.
dense_lp all_ones_rows() {
  dense_lp p;
  p.obj = {3, 1, 2, -1, 4};
  p.lb = {0, 0, 0, 0, 0};
  p.ub = {INF, INF, INF, INF, INF};
  p.a = {{1, 1, 1, 0, 0}, {0, 0, 0, 1, 1}, {1, 0, 0, 2, 0}};
  p.rhs = {1, 1, 5};
  p.sense = "EEL";
  return p;
}

TEST_F(Crash, AllOnesRowsTakeTheirCheapestColumn) {
  int code = -1;
  // CRAIND 1: only a row with a negative least reduced cost takes its
  // column; the other row gets an artificial (its columns have nonzero
  // reduced costs and may not enter).
  crash(all_ones_rows(), &code);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(basic(3));
  EXPECT_TRUE(basic(5));  // slack of row 2
  ASSERT_EQ(nart, 1);
  EXPECT_EQ(artrow[0], 0);
  EXPECT_FALSE(basic(0) || basic(1) || basic(2) || basic(4));
  // CRAIND 0: every all-ones row takes its cheapest column.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CRAIND, 0), 0);
  crash(all_ones_rows(), &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(nart, 0);
  EXPECT_TRUE(basic(1));
  EXPECT_TRUE(basic(3));
  EXPECT_TRUE(basic(5));
}

TEST_F(Crash, CompletionPassesColumnsOnCoveredRows) {
  // Column 0 has entries only in rows that columns 1 and 2 cover: it is
  // rejected there and stays nonbasic; column 3 covers row 2; column 4 then
  // finds no room.
  dense_lp p;
  p.obj = {0, 0, 0, 0, 0};
  p.lb = {0, 0, 0, 0, 0};
  p.ub = {INF, INF, INF, INF, INF};
  p.a = {{1, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 0, 0, 0.5, 1}, {0, 0, 0, 0, 0}};
  p.rhs = {1, 1, 1, 0};
  p.sense = "EEEL";
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(prob_complete(env, lp), 0);
  std::vector<int> st(10, 0), hd(4, -1);
  std::vector<crashrow> rows(4, crashrow{0, 0, 0});
  // Row 3 is covered by its slack beforehand.
  hd[0] = 5;
  st[5] = VSTAT_BASIC;
  rows[3] = crashrow{1e73, 1, 1};
  int count = 1;
  const std::vector<int32_t> list = {1, 2, 0, 3, 4};
  lpopt_crash_complete(lp, st.data(), hd.data(), &count, list.data(), int(list.size()), rows.data(), nullptr,
                       env_clock(env));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(hd, (std::vector<int>{5, 1, 2, 3}));
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(st[4], 0);
  // Column 3's entry 0.5 was taken in the second pass: the row's threshold
  // is 1% of it.
  EXPECT_DOUBLE_EQ(rows[2].threshold, 0.005);
  EXPECT_EQ(rows[2].count, 1);
  EXPECT_EQ(rows[0].count, 1);
}

TEST_F(Crash, DualCompletionPivotsOnlyOnEntriesNearTheColumnsLargest) {
  // Row 0 is covered by its slack; rows 1 and 2 are open equalities.
  // Column 0 could cover row 1 only on 5e-4 against its 1 in row 0: taken,
  // the basis' pivot ratio (2000) would fail the basis check and refuse the
  // whole crash basis. It stays nonbasic and row 1 gets an artificial;
  // column 1 covers row 2 on 0.05 of its largest.
  dense_lp p;
  p.obj = {0, 0};
  p.lb = {0, 0};
  p.ub = {INF, INF};
  p.a = {{1, 1}, {5e-4, 0}, {0, 0.05}};
  p.rhs = {4, 1e-3, 0.1};
  p.sense = "LEE";
  int code = -1;
  crash(p, &code);
  ASSERT_EQ(code, 0);
  EXPECT_FALSE(basic(0));
  EXPECT_TRUE(basic(1));
  EXPECT_TRUE(basic(2));  // slack of row 0
  ASSERT_EQ(nart, 1);
  EXPECT_EQ(artrow[0], 1);
}

// Crash classes: free, then a bound on the far side of 0, then one-sided,
// then boxed (the larger range first); the cost term orders columns of
// equal class key by the crash parameter's sign.
TEST_F(Crash, CandidateOrderFollowsClassesKeysAndCosts) {
  dense_lp p;
  //         0: [0,inf)  1: boxed 4  2: free  3: [-2,inf)  4: boxed 9  5: [0,inf) cheaper
  p.obj = {1, 0, 0, 0, 0, -1};
  p.lb = {0, 0, -INF, -2, 1, 0};
  p.ub = {INF, 4, INF, INF, 10, INF};
  p.a = {{1, 1, 1, 1, 1, 1}};
  p.rhs = {1};
  p.sense = "L";
  EXPECT_EQ(order(p, false), (std::vector<int32_t>{2, 3, 0, 5, 4, 1}));
  EXPECT_EQ(order(p, true), (std::vector<int32_t>{2, 3, 5, 0, 4, 1}));  // CRAIND 1, minimize
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CRAIND, -1), 0);
  EXPECT_EQ(order(p, true), (std::vector<int32_t>{2, 3, 0, 5, 4, 1}));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CRAIND, 0), 0);
  EXPECT_EQ(order(p, true), (std::vector<int32_t>{2, 3, 0, 5, 4, 1}));
}

TEST_F(Crash, PrimalCrashCoversEqualityRowsWithColumns) {
  // Rows 0 and 1 are equalities: the crash puts a structural column in each
  // (no artificial); the slack of row 2 stays basic.
  dense_lp p;
  p.obj = {1, 1, 1};
  p.lb = {0, 0, 0};
  p.ub = {INF, INF, INF};
  p.a = {{1, 1, 0}, {0, 1, 2}, {1, 0, 1}};
  p.rhs = {1, 2, 5};
  p.sense = "EEL";
  int code = -1;
  crash(p, &code, true);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(nart, 0);
  EXPECT_TRUE(basic(3));
  int structural = 0;
  for (int j = 0; j < 3; ++j) structural += basic(j);
  EXPECT_EQ(structural, 2);
  // Only inequality rows: the slack basis.
  p.sense = "LLL";
  crash(p, &code, true);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(nart, 0);
  EXPECT_EQ(head, (std::vector<int>{3, 4, 5}));
}

TEST_F(Crash, PrimalCrashLeavesRowsWithoutAColumnToArtificials) {
  // Row 1 has only a fixed column: it cannot enter, so the row gets an
  // artificial column.
  dense_lp p;
  p.obj = {1, 1};
  p.lb = {0, 2};
  p.ub = {INF, 2};
  p.a = {{1, 0}, {0, 1}};
  p.rhs = {1, 2};
  p.sense = "EE";
  int code = -1;
  crash(p, &code, true);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(basic(0));
  ASSERT_EQ(nart, 1);
  EXPECT_EQ(artrow[0], 1);
}

TEST_F(Crash, PrimalCrashFilterDropsColumnsBelowThePivotTolerance) {
  // Rows 2 and 3 have only fixed columns, so the completion fills half of
  // the rows and the column factorization filters its choice. Column 1
  // pivots on 5e-10, below the factor pivot tolerance (1e-8): the filter
  // drops it and the basis of column 0 and three artificials stands. Kept,
  // its pivot ratio (2e9) fails the basis in both passes and no crash
  // basis results at all.
  dense_lp p;
  p.obj = {1, 1, 0, 0};
  p.lb = {0, 0, 1, 1};
  p.ub = {INF, INF, 1, 1};
  p.a = {{1, 0, 0, 0}, {0, 5e-10, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  p.rhs = {1, 1e-10, 1, 1};
  p.sense = "EEEE";
  int code = -1;
  crash(p, &code, true);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(basic(0));
  EXPECT_FALSE(basic(1));
  ASSERT_EQ(nart, 3);
  EXPECT_EQ(std::vector<int32_t>(artrow.begin(), artrow.begin() + 3), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace

namespace {

// An optimal basis of pilotnov that the primal simplex reached from its
// crash basis (saved by that run): solved from a fresh factor of the scaled
// basis, its basic values leave b - Ax at 2.4e-5 on a row with a row factor
// of 4.2e6, far above the rounding of the row's terms. The run from it (no
// iteration) refines them at the optimum: the largest unscaled residual is
// within 1e-6.
TEST(PrimalRefinement, OptimumOfAnInaccurateFactorHasSmallResiduals) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib data not found (VANTO_DATA_DIR)";
  const std::string path = dir + "/netlib/pilotnov.mps";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not found";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "pilotnov");
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  const std::string bas = std::string(VANTO_SOURCE_DIR) + "/tests/vanto/lp/fixtures/pilotnov_primal_optimum.bas";
  ASSERT_EQ(VNTreadcopybase(env, lp, bas.c_str()), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
  double obj = 0, res = -1;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, -4497.2761882, 1e-6);
  ASSERT_EQ(VNTgetdblquality(env, lp, &res, VNT_MAX_PRIMAL_RESIDUAL), 0);
  EXPECT_LE(res, 1e-6);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

}  // namespace
