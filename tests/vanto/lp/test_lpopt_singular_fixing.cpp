// Singular start bases in fixing mode (fewer than 10 rows: the first
// singular basis of a run is repaired in fixing mode): the primal simplex
// drops the column the repair takes out and checks it at the end, the dual
// simplex fixes the duals of the rows without pivot and releases them at
// the end; both reach the optimum of the problem.
#include <algorithm>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "factor/lu_driver.h"
#include "problem/prob_cache.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_pprice.h"
#include "simplex/spx_sbset.h"

namespace {

int count_of(const std::string &s, const std::string &what) {
  int c = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++c;
  return c;
}

// The repair takes out one of two symmetric candidates: exactly one of the
// two reports is in the log.
bool exactly_one_of(const std::string &log, const std::string &a, const std::string &b) {
  return (log.find(a) != std::string::npos) != (log.find(b) != std::string::npos);
}

// min -x0 - x1 - x2 with x0 and x1 the same column (rows r0, r1), both in
// [0, 1]; r0: x0 + x1 <= cap0, r1: x0 + x1 <= cap1, r2: x2 <= 5.
dense_lp twin_columns(double cap0, double cap1, double objval) {
  dense_lp p;
  p.name = "twin_columns";
  p.obj = {-1, -1, -1};
  p.lb = {0, 0, 0};
  p.ub = {1, 1, 10};
  p.a = {{1, 1, 0}, {1, 1, 0}, {0, 0, 1}};
  p.rhs = {cap0, cap1, 5};
  p.sense = "LLL";
  p.objval = objval;
  return p;
}

class SingularFixing : public LpOptTest {
 protected:
  // Loads p (presolve off, no scaling) with the singular start basis: every
  // column basic, every slack at its bound. The basis is left as the kept
  // basis of an earlier run of the method, which the loop takes as it is
  // (statuses given through the start API are repaired by the basis builder
  // before the loop sees them).
  void load_with_singular_start(const dense_lp &p, int method = 1) {
    reload(p, -1);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    ASSERT_EQ(prob_complete(env, lp), 0);
    ASSERT_EQ(prob_soln_create(lp, method, env_clock(env)), 0);
    const int n = int(p.obj.size()), m = int(p.rhs.size());
    lpsoln *s = lp->soln;
    for (int j = 0; j < n; ++j) {
      s->varstat[j] = VSTAT_BASIC;
      s->basishead[j] = j;
    }
    for (int i = 0; i < m; ++i) s->varstat[n + i] = VSTAT_LOWER;
    s->available = 1;
  }
};

}  // namespace

// Primal simplex: the twin column that gets no pivot is fixed and leaves
// pricing; the optimum needs both twins at 1 (r0 allows 2), so the dropped
// column violates optimality at the first end, is reincluded and the run
// ends optimal.
TEST_F(SingularFixing, PrimalReincludesDroppedColumn) {
  const dense_lp p = twin_columns(2, 3, -7);
  load_with_singular_start(p);
  EXPECT_TRUE(solved_as_expected(env, lp, p, VNTprimopt, errors)) << warnings;
  EXPECT_EQ(count_of(warnings, "Repairing basis singularity.\n"), 1) << warnings;
  EXPECT_TRUE(exactly_one_of(warnings, "Variable 'x1' fixed because of singularity.\n",
                             "Variable 'x2' fixed because of singularity.\n"))
      << warnings;
  EXPECT_EQ(count_of(warnings, "Reduced cost of dropped variable '"), 1) << warnings;
  EXPECT_EQ(count_of(warnings, "Attempting to reinclude dropped variables.\n"), 1) << warnings;
  EXPECT_EQ(warnings.find("Dual '"), std::string::npos) << "a primal run fixes no duals";
}

// Primal simplex: when the dropped twin prices out at the end (r0 holds
// both at 0, so its dual pays for either), the check reports it and the
// run ends optimal.
TEST_F(SingularFixing, PrimalDroppedColumnPricesOut) {
  const dense_lp p = twin_columns(0, 3, -5);
  load_with_singular_start(p);
  EXPECT_TRUE(solved_as_expected(env, lp, p, VNTprimopt, errors)) << warnings;
  EXPECT_EQ(count_of(warnings, " fixed because of singularity.\n"), 1) << warnings;
  EXPECT_EQ(count_of(warnings, "Dropped variables satisfy optimality criteria.\n"), 1) << warnings;
  EXPECT_EQ(warnings.find("Attempting"), std::string::npos) << warnings;
}

// Dual simplex: the row without pivot gets its slack with a fixed dual,
// which the pricing passes over. Both twins go to their upper bounds (their
// costs want that), violating whichever of r0 and r1 is fixed; the release
// at the end finds it, frees it and the run ends optimal.
TEST_F(SingularFixing, DualFreesViolatedFixedRow) {
  const dense_lp p = twin_columns(1, 1.5, -6);
  load_with_singular_start(p, 2);
  EXPECT_TRUE(solved_as_expected(env, lp, p, VNTdualopt, errors)) << warnings;
  EXPECT_TRUE(exactly_one_of(warnings, "Dual 'c1' fixed because of singularity.\n",
                             "Dual 'c2' fixed because of singularity.\n"))
      << warnings;
  EXPECT_EQ(count_of(warnings, "Reduced cost of fixed row '"), 1) << warnings;
  EXPECT_EQ(count_of(warnings, "Attempting to free fixed rows.\n"), 1) << warnings;
  EXPECT_EQ(warnings.find("Variable '"), std::string::npos) << "a dual run fixes no columns";
}

// Not in fixing mode (SINGLIM 3 on 3 rows keeps the threshold at 0, but a
// threshold of 1 needs 10 rows or more): with SINGLIM 1 the threshold is
// lowered to 0 and the first singular basis is still repaired in fixing
// mode; with SINGLIM 0 no singular basis is repaired and the run fails.
TEST_F(SingularFixing, SingularityLimit) {
  const dense_lp p = twin_columns(2, 3, -7);
  load_with_singular_start(p);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SINGLIM, 0), 0);
  EXPECT_NE(VNTprimopt(env, lp), 0);
  EXPECT_EQ(warnings.find("Repairing basis singularity."), std::string::npos) << warnings;
  warnings.clear();
  load_with_singular_start(p);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SINGLIM, 1), 0);
  EXPECT_TRUE(solved_as_expected(env, lp, p, VNTprimopt, errors)) << warnings;
  EXPECT_EQ(count_of(warnings, " fixed because of singularity.\n"), 1) << warnings;
}

// The repair threshold by row count, lowered below a nonzero singularity
// limit it reaches.
TEST(SingularFixingSettings, ThresholdByRows) {
  struct row {
    int m, singlim, grace;
  };
  const row rows[] = {{0, 10, 0},     {9, 10, 0},     {10, 10, 1},      {99, 10, 1},   {100, 10, 2},
                      {9999, 10, 3},  {10000, 10, 4}, {1000000, 10, 4}, {500, 2, 1},   {500, 1, 0},
                      {50000, 0, 4},  {50000, 5, 4},  {50000, 4, 3}};
  for (const row &t : rows) {
    simplexwork w{};
    w.singular_count = 7;
    prob_work_set_singularity(&w, t.m, t.singlim);
    EXPECT_EQ(w.singular_grace, t.grace) << t.m << " " << t.singlim;
    EXPECT_EQ(w.singular_limit, t.singlim);
    EXPECT_EQ(w.singular_count, 0);
  }
}

namespace {

// The twin-column problem with a simplex run's records and the singular
// head x0, x1, x2 (basic values 0.5, 0.5, 5); the repair runs inside a
// refactorization of that head.
class RepairRecords : public SingularFixing {
 protected:
  void prepare(bool primal, bool dual, int grace) {
    const dense_lp p = twin_columns(2, 3, -7);
    reload(p, -1);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
    lpdata *d = lp->lpdata;
    ASSERT_EQ(prob_work_create(lp, d->ncolsslack + d->nrows, 0.01), 0);
    ASSERT_EQ(prob_soln_create(lp, 1, env_clock(env)), 0);
    prob_work_set_singularity(lp->work, d->nrows, 10);
    lp->work->singular_grace = grace;
    if (primal) {
      ASSERT_EQ(lpopt_primal_state_init(env, lp), 0);
      for (int j = 0; j < d->ncolsslack; ++j) spx_var_bounds(lp, j, &lp->primal->lb[j], &lp->primal->ub[j]);
    }
    if (dual) {
      ASSERT_EQ(lpopt_dual_state_init(env, lp), 0);
      ASSERT_EQ(lpopt_dual_pricing_setup(env, lp, 2), 0);
    }
    lpsoln *s = lp->soln;
    for (int j = 0; j < d->ncolsslack; ++j) s->varstat[j] = j < 3 ? VSTAT_BASIC : VSTAT_LOWER;
    for (int i = 0; i < 3; ++i) s->basishead[i] = i;
    s->xbasic[0] = s->xbasic[1] = 0.5;
    s->xbasic[2] = 5;
  }
  // The twin that left, and the position the row without pivot took.
  void repair(int *left, int *slackpos) {
    int repaired = 0;
    ASSERT_EQ(spx_refactor(env, lp, nullptr, 1e-13, &repaired), 0);
    EXPECT_EQ(repaired, 1);
    const int *head = lp->soln->basishead;
    *left = std::find(head, head + 3, 0) == head + 3 ? 0 : 1;
    ASSERT_EQ(std::find(head, head + 3, *left), head + 3);
    *slackpos = -1;
    for (int k = 0; k < 3; ++k)
      if (head[k] >= lp->lpdata->ncolsext) *slackpos = k;
    ASSERT_GE(*slackpos, 0);
  }
};

}  // namespace

// A primal run in fixing mode: the leaving twin is reported and classed as
// dropped, and becomes superbasic at its basic value; the row without pivot
// keeps an unmarked dual (there is no dual state).
TEST_F(RepairRecords, PrimalFixingMode) {
  prepare(true, false, 0);
  int left = -1, pos = -1;
  repair(&left, &pos);
  EXPECT_EQ(lp->work->colclass[left], PRIMAL_MARK_DROPPED);
  EXPECT_EQ(lp->work->colclass[1 - left], 0);
  EXPECT_EQ(lp->soln->varstat[left], VSTAT_FREE);
  const sbset *sb = lp->soln->sbcols;
  ASSERT_EQ(sb->count, 1);
  EXPECT_EQ(sb->elem[0], left);
  EXPECT_EQ(sb->val[0], 0.5);
  EXPECT_NE(warnings.find("Variable 'x" + std::to_string(left + 1) + "' fixed because of singularity.\n"),
            std::string::npos)
      << warnings;
  EXPECT_EQ(count_of(warnings, "Added to 1d columns superbasic list.\n"), 1) << warnings;
  EXPECT_EQ(warnings.find("Dual '"), std::string::npos);
  EXPECT_EQ(lp->soln->xbasic[pos], 0.0);
}

// A primal run's pricing sees the column a repair made superbasic: the
// full, devex and steepest-edge records price free variables from a list
// built when they were set up, so the repair must add it there. With every
// other reduced cost 0 the superbasic twin (reduced cost 5: it improves by
// moving down) is the only candidate.
TEST_F(RepairRecords, PrimalPricingSeesTheNewSuperbasic) {
  using setup_fn = int (*)(vntenv *, vntlp *);
  const struct {
    int kind;
    setup_fn setup;
  } kinds[] = {{PPRICE_DEVEX, spx_devex_setup}, {PPRICE_PSE, spx_pse_setup}, {PPRICE_FULL, spx_primal_full_setup}};
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.kind);
    prepare(true, false, 1);
    lp->primal->kind = k.kind;
    ASSERT_EQ(k.setup(env, lp), 0);
    int left = -1, pos = -1;
    repair(&left, &pos);
    ASSERT_EQ(lp->soln->varstat[left], VSTAT_FREE);
    const int n = lp->lpdata->ncolsslack;
    std::fill(lp->soln->dj, lp->soln->dj + n, 0.0);
    lp->soln->dj[left] = 5.0;
    int q = -1;
    spx_primal_price(lp->primal, lp, &q, env_clock(env));
    EXPECT_EQ(q, left);
  }
}

// Not yet in fixing mode: the leaving twin still goes superbasic, but
// nothing is classed, marked or reported as fixed.
TEST_F(RepairRecords, BelowThresholdNothingIsFixed) {
  prepare(true, true, 1);
  int left = -1, pos = -1;
  repair(&left, &pos);
  EXPECT_EQ(lp->work->colclass[left], 0);
  EXPECT_EQ(lp->soln->varstat[left], VSTAT_FREE);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(lp->dual->rowmark[k], 0);
  EXPECT_EQ(warnings.find("fixed because of singularity"), std::string::npos) << warnings;
}

// A dual run in fixing mode: the position of the row without pivot is
// marked fixed and reported by the row's name; the leaving twin takes the
// bound rule (no primal state: nearer bound, a tie to the upper one) and is
// not classed. Marks of kept positions move with them, tried rows are
// released.
TEST_F(RepairRecords, DualFixingMode) {
  prepare(false, true, 0);
  dualstate *ds = lp->dual;
  // x2 (position 2) carries a mark of its own; position 0 was tried.
  ds->rowmark[2] = 7;
  ds->rowmark[0] = DUAL_ROW_TRIED;
  ASSERT_NE(ds->tried, nullptr);
  ds->tried[0] = 0;
  ds->ntried = 1;
  int left = -1, pos = -1;
  repair(&left, &pos);
  EXPECT_EQ(ds->rowmark[pos], DUAL_ROW_FIXED);
  const int *head = lp->soln->basishead;
  const int at2 = int(std::find(head, head + 3, 2) - head);
  EXPECT_EQ(ds->rowmark[at2], 7) << "the mark follows its variable";
  EXPECT_EQ(ds->ntried, 0);
  for (int k = 0; k < 3; ++k) {
    if (k != pos && k != at2) {
      EXPECT_EQ(ds->rowmark[k], 0);
    }
  }
  EXPECT_EQ(lp->work->colclass[left], 0);
  EXPECT_EQ(lp->soln->varstat[left], VSTAT_UPPER);
  const int row = lp->lpdata->slackrow[head[pos] - lp->lpdata->ncolsext];
  EXPECT_NE(warnings.find("Dual 'c" + std::to_string(row + 1) + "' fixed because of singularity.\n"),
            std::string::npos)
      << warnings;
  EXPECT_EQ(warnings.find("Variable '"), std::string::npos);
}

// The basis sort moves the dual marks with their variables.
TEST_F(RepairRecords, SortMovesPositionMarks) {
  prepare(false, true, 0);
  int *head = lp->soln->basishead;
  head[0] = 5;
  head[1] = 2;
  head[2] = 0;
  lp->dual->rowmark[0] = DUAL_ROW_FIXED;
  lp->dual->rowmark[2] = 9;
  lu_basis b;
  b.m = 3;
  b.head = head;
  b.x = lp->soln->xbasic;
  spx_bind_run(lp, &b);
  std::vector<int> iw(3);
  std::vector<double> dw(3);
  lu_sort_basis_order(&b, iw.data(), dw.data(), nullptr);
  EXPECT_EQ(std::vector<int>(head, head + 3), (std::vector<int>{0, 2, 5}));
  EXPECT_EQ(std::vector<int>(lp->dual->rowmark, lp->dual->rowmark + 3), (std::vector<int>{9, 0, DUAL_ROW_FIXED}));
}
