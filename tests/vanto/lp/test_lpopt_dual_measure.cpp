// Measured iterations of the dual simplex: the automatic update-mode rule
// of the steepest-edge record on a table of measured totals, and a large
// sparse LP on which the loop's counted row solves, pivot rows, ratio tests
// and counted entering-column solves feed that rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/param.h"
#include "dualopt_testutil.h"
#include "lp/lpopt_dual.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_dprice.h"

namespace {

class DualMeasure : public LpOptTest {
 protected:
  // A covering LP: min c'x, A x >= 1, x >= 0, with `cols` columns (at
  // least `rows`) of four entries in [1, 3], the first on row j mod rows,
  // the others on random rows, and costs in [1, 2]. Nothing about it
  // passes the unit-equality test, and it has at most 10 columns per row.
  void load_cover(int rows, int cols, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> row(0, rows - 1);
    std::uniform_real_distribution<double> coef(1.0, 3.0), cost(1.0, 2.0);
    std::vector<int> beg, cnt, ind;
    std::vector<double> val, obj;
    for (int j = 0; j < cols; ++j) {
      beg.push_back(int(ind.size()));
      std::vector<int> rs{j % rows};  // every row is covered
      while (rs.size() < 4) {
        const int i = row(gen);
        if (std::find(rs.begin(), rs.end(), i) == rs.end()) rs.push_back(i);
      }
      std::sort(rs.begin(), rs.end());
      for (int i : rs) {
        ind.push_back(i);
        val.push_back(coef(gen));
      }
      cnt.push_back(4);
      obj.push_back(cost(gen));
    }
    std::vector<double> rhs(size_t(rows), 1.0), lb(size_t(cols), 0.0), ub(size_t(cols), 1e20);
    std::vector<char> sense(size_t(rows), 'G');
    ASSERT_EQ(VNTcopylp(env, lp, cols, rows, 1, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                        ind.data(), val.data(), lb.data(), ub.data(), nullptr),
              0);
  }
  // The covering LP through the dual simplex without presolve, stopped
  // after itlim iterations; *r gets the steepest-edge record of kind 0.
  // Bulk pivoting (hidden parameter 1054) is off: the iterations measured
  // are the ordinary ones, one per basis change.
  void run_cover(int rows, int cols, int itlim, dsenorms **r) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_BULK_PIVOT_LEVEL, 0), 0);
    ASSERT_NO_FATAL_FAILURE(load_cover(rows, cols, 7));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, itlim), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
    ASSERT_EQ(VNTgetitcnt(env, lp), itlim);
    ASSERT_NE(lp->dual, nullptr);
    *r = lp->dual->dse;
    ASSERT_NE(*r, nullptr);
    ASSERT_EQ((*r)->kind, 0);
  }
};

// Sets the record's window: N samples of each kind with entering-column
// work 10 per sample, tau work u per sample and nothing else, so that the
// ratio is (2 + u) / 10.
void window(dsenorms *r, int64_t n, double u) {
  r->n_col = r->n_row = r->n_piv = n;
  r->t_col = 10 * n;
  r->t_tau = int64_t(u * double(n));
  r->t_row = r->t_ratio = r->t_piv = 0;
}

TEST_F(DualMeasure, ModeRuleSwitchesOnThreeRatiosInARow) {
  dsenorms *r = nullptr;
  ASSERT_NO_FATAL_FAILURE(run_cover(40, 80, 0, &r));
  ASSERT_EQ(r->mode, 0);
  // Each step: samples and tau work per sample of the window, then the
  // mode, the history slot and whether the window was used (reset).
  struct step {
    int64_t n;
    double u;
    int mode, slot;
    bool used;
  };
  const step steps[] = {
      {49, 18, 0, 0, false},  // exact mode needs 50 samples of each kind
      {50, 18, 0, 1, true},   // ratio 2: recorded, history not yet full
      {50, 18, 0, 2, true},
      {50, 1, 0, 0, true},    // ratio 0.3 breaks the run of high ratios
      {50, 18, 0, 1, true},
      {50, 18, 0, 2, true},
      {50, 18, 1, 0, true},   // three ratios above 1.35: approximate mode
      {14, 1, 1, 0, false},   // approximate mode needs 15 samples
      {15, 1, 1, 1, true},    // the high ratios still in the history hold it
      {15, 1, 1, 2, true},
      {15, 1, 0, 0, true},    // three ratios below 0.5: exact again
  };
  std::fill(r->tau, r->tau + r->m, 1.0);
  for (size_t k = 0; k < std::size(steps); ++k) {
    SCOPED_TRACE(k);
    const step &s = steps[k];
    const bool to_exact = r->mode == 1 && s.mode == 0;
    window(r, s.n, s.u);
    lpopt_dual_dse_mode_rule(env, lp);
    EXPECT_EQ(r->mode, s.mode);
    EXPECT_EQ(r->slot, s.slot);
    EXPECT_EQ(r->n_col == 0 && r->t_tau == 0, s.used);
    if (s.used) {
      EXPECT_NEAR(r->history[(s.slot + 2) % 3], (2 + s.u) / 10, 1e-9);
    }
    if (to_exact) {
      EXPECT_EQ(r->tauclean, 1);
      EXPECT_TRUE(std::all_of(r->tau, r->tau + r->m, [](double v) { return v == 0; }));
    }
  }
  // Only a record of kind 0 switches by itself.
  r->kind = 2;
  window(r, 50, 18);
  lpopt_dual_dse_mode_rule(env, lp);
  EXPECT_EQ(r->n_col, 50);
  EXPECT_EQ(r->slot, 0);
}

TEST_F(DualMeasure, LargeLpFeedsTheModeRule) {
  // 5000 rows are the least that is measured; the covering rows are all
  // violated by the slack basis, so 1200 iterations stay far from the end.
  dsenorms *r = nullptr;
  ASSERT_NO_FATAL_FAILURE(run_cover(5000, 9000, 1200, &r));
  // Iterations 0, 23, ..., 1127 gave the rule its 50 samples once (the
  // history holds one positive ratio); 1150, 1173 and 1196 are in the new
  // window, each with a counted row solve, pivot row, ratio test and a
  // counted entering-column solve.
  ASSERT_EQ(r->mode, 0);
  EXPECT_EQ(r->slot, 1);
  EXPECT_GT(r->history[0], 0.0);
  EXPECT_GE(r->n_row, 3);
  EXPECT_EQ(r->n_piv, r->n_row);
  EXPECT_GE(r->n_col, 3);
  EXPECT_GT(r->t_row, 0);
  EXPECT_GT(r->t_piv, 0);
  EXPECT_GT(r->t_ratio, 0);
  EXPECT_GT(r->t_col, 0);
}

// Below 5000 rows nothing is measured and the rule never runs.
TEST_F(DualMeasure, SmallLpIsNotMeasured) {
  dsenorms *r = nullptr;
  ASSERT_NO_FATAL_FAILURE(run_cover(4000, 7000, 1200, &r));
  EXPECT_EQ(r->n_row + r->n_piv + r->n_col, 0);
  EXPECT_EQ(r->history[0], 0.0);
}

}  // namespace
