// Parallel rows and duplicate columns: the vector comparison, the search
// over runs of equal patterns (pairwise, re-keyed and chained), the
// decisions for parallel row pairs and duplicate column pairs with their
// records and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presolve/pre_parallel.h"
#include "pre_testutil.h"

namespace {

using PreParallel = PreFixture;

// Both vectors sit in one index array and one value array, as two rows of the presolve matrix
// would, and the result is checked together with the ratio handed back through avg.
TEST(PreCompareVectors, ParallelOnlyWithinRelativeTolerance) {
  struct row_case {
    const char *name;
    std::vector<int32_t> ia, ib;
    std::vector<double> va, vb;
    int parallel;
    // Mean of the ratios va / vb. A near miss still reports it: ratios 1 + 2e-10 and 1 give 1 +
    // 1e-10 although the result is 0, while a spread of 2 percent reports 0.
    double avg;
  };
  const std::vector<row_case> cases = {
      {"factor 2", {0, 1, 2}, {0, 1, 2}, {2, 4, 6}, {1, 2, 3}, 1, 2.0},
      {"negative factor", {0, 2}, {0, 2}, {-1, -3}, {2, 6}, 1, -0.5},
      {"spread 2e-10", {0, 1}, {0, 1}, {1, 1 + 2e-10}, {1, 1}, 0, 1 + 1e-10},
      {"spread 2 percent", {0, 1}, {0, 1}, {1, 1.02}, {1, 1}, 0, 0.0},
      {"ratios of both signs", {0, 1}, {0, 1}, {1, -1}, {1, 1}, 0, 0.0},
      {"other positions", {0, 1}, {0, 2}, {1, 1}, {1, 1}, 0, 0.0},
      {"one is longer", {0, 1}, {0, 1, 2}, {1, 1}, {1, 1, 1}, 0, 0.0},
      // Item 3 has no active entry left: its entry does not count.
      {"inactive entry skipped", {0, 3, 4}, {0, 4}, {2, 7, 2}, {1, 1}, 1, 2.0},
  };
  // Active length of each item in the other direction. The 0 at item 3 makes the comparison pass
  // over that entry, so {0, 3, 4} still matches {0, 4} with both ratios 2 / 1.
  const std::vector<int32_t> other = {1, 1, 1, 0, 1};
  detclock clock{};
  for (const row_case &c : cases) {
    std::vector<int32_t> ind = c.ia;
    ind.insert(ind.end(), c.ib.begin(), c.ib.end());
    std::vector<double> val = c.va;
    val.insert(val.end(), c.vb.begin(), c.vb.end());
    // Vector 0 takes the first ia.size() places and vector 1 the rest; with lengths 2 and 3 the
    // ranges are [0, 2) and [2, 5).
    const int64_t beg[2] = {0, int64_t(c.ia.size())}, end[2] = {int64_t(c.ia.size()), int64_t(ind.size())};
    // Starts at a value no case expects, so a comparison that leaves avg unwritten fails even
    // where 0 is wanted.
    double avg = -1;
    EXPECT_EQ(pre_compare_vectors(beg, end, ind.data(), val.data(), other.data(), 0, 1, &avg, &clock), c.parallel)
        << c.name;
    EXPECT_NEAR(avg, c.avg, 1e-15) << c.name;
  }
}

// Two rows over x, y (bounds [0, 10]).
dense_lp two_rows(std::vector<double> r0, std::vector<double> r1, const char *sense, double b0, double b1) {
  dense_lp p;
  p.obj = {1, 1};
  p.lb = {0, 0};
  p.ub = {10, 10};
  p.a = {r0, r1};
  p.rhs = {b0, b1};
  p.sense = sense;
  return p;
}

TEST_F(PreParallel, RowPairDecisions) {
  struct pair_case {
    const char *name;
    dense_lp p;
    int status;
    int removed;     // row that goes, -1 none
    char kept_sense; // sense of the other row afterwards
    std::vector<pre_kind> kinds;
  };
  // Sides are compared after scaling to a common row. 2x + 2y <= 6 means x + y <= 3, which makes x
  // + y <= 4 redundant. A negative factor turns the sense round: -x - y <= -4 is x + y >= 4, and
  // with x + y <= 4 it leaves an equality. Equalities 1e-7 apart are neither merged nor called
  // inconsistent.
  const std::vector<pair_case> cases = {
      {"looser first goes", two_rows({1, 1}, {2, 2}, "LL", 4, 6), 0, 0, 'L', {}},
      {"looser second goes", two_rows({2, 2}, {1, 1}, "LL", 6, 4), 0, 1, 'L', {}},
      {"L and G with equal sides merge", two_rows({1, 1}, {-1, -1}, "LL", 4, -4), 0, 1, 'E', {parallel_rows}},
      {"G and L with equal sides merge", two_rows({1, 1}, {1, 1}, "GL", 4, 4), 0, 1, 'E', {parallel_rows}},
      {"range pair left for its step", two_rows({1, 1}, {1, 1}, "LG", 4, 2), 0, -1, 'L', {}},
      {"looser G goes", two_rows({1, 1}, {3, 3}, "GG", 2, 3), 0, 1, 'G', {}},
      {"duplicate equality goes", two_rows({1, 1}, {-2, -2}, "EE", 4, -8), 0, 1, 'E', {}},
      {"equality beside a looser L", two_rows({1, 1}, {1, 1}, "EL", 4, 5), 0, 1, 'E', {}},
      {"equalities 1e-7 apart", two_rows({1, 1}, {1, 1}, "EE", 4, 4 + 1e-7), 0, -1, 'E', {}},
      {"contradicting equalities", two_rows({1, 1}, {1, 1}, "EE", 4, 5), 1101, -1, 'E', {}},
      {"L below a G", two_rows({1, 1}, {1, 1}, "LG", 2, 4), 1101, -1, 'L', {}},
  };
  for (const pair_case &c : cases) {
    SCOPED_TRACE(c.name);
    // The message text is shared by all cases, so it has to be emptied before each one.
    results.clear();
    presolvestate *ps = named_record_of(c.p);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(pre_parallel_rows(env, ps), c.status);
    if (c.status == VNTERR_PRESLV_INForUNBD) {
      EXPECT_EQ(results, "Constraints 'r0' and 'r1' are inconsistent.\n");
    } else {
      EXPECT_EQ(results, "");
    }
    // A negative row length marks a removed row; with removed = -1 both rows must still be active.
    for (int i : {0, 1}) EXPECT_EQ(ps->row_len[i] < 0, i == c.removed) << "row " << i;
    // When no row goes, this looks at row 0, so kept_sense is then the unchanged sense of the
    // first row.
    EXPECT_EQ(ps->sense[c.removed == 0 ? 1 : 0], c.kept_sense);
    EXPECT_EQ(stack_kinds(ps), c.kinds);
    if (!c.kinds.empty()) {
      // Only a merge into an equality leaves a record; dropping a looser row leaves the stack
      // empty. The record names the kept row in index and the removed one in ind[2], and ind[0]
      // holds the sense row 0 had before it became 'E'.
      const reductionrec *r = ps->red_stack;
      EXPECT_EQ(r->index, 0);
      EXPECT_EQ(r->ind[2], 1);
      EXPECT_EQ(char(r->ind[0]), c.p.sense[0]);
      EXPECT_EQ(ps->row_status[1], PRE_ROW_REMOVED);
    }
    pre_free_presolve(env, lp);
  }
}

TEST_F(PreParallel, SingletonRowsOnOneColumnAreComparedInFullMode) {
  presolvestate *ps = named_record_of(two_rows({1, 0}, {2, 0}, "LL", 4, 6));
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_parallel_rows(env, ps), 0);
  EXPECT_LT(ps->row_len[0], 0);  // x <= 4 is looser than x <= 3
  EXPECT_EQ(ps->row_len[1], 1);
}

// Eight scaled copies of one row (some written as 'G' rows with a negative
// factor): the run is too long for pairwise comparison, so it is re-keyed
// by its value hash and chained; only the tightest row stays.
TEST_F(PreParallel, LongRunOfParallelRowsKeepsTheTightest) {
  dense_lp p;
  p.obj = {1, 1, 1};
  p.lb = {0, 0, 0};
  p.ub = {10, 10, 10};
  for (int k = 0; k < 8; ++k) {
    // Factors run 1, -2, 3, 4, -5, 6, 7, -8.
    const double f = (k % 3 == 1 ? -1.0 : 1.0) * (k + 1);
    p.a.push_back({f * 1, f * 2, f * 3});
    // Divided by its factor, each row reads x + 2y + 3z <= 11 + (k + 5) % 8, giving 16, 17, 18,
    // 11, 12, 13, 14, 15. Row 4, for example, is stored as a 'G' row with side -60, which is the
    // side 12 after division by -5.
    p.rhs.push_back(f * (11 + (k + 5) % 8));  // tightest: k = 3 (11)
    p.sense += f > 0 ? 'L' : 'G';
  }
  presolvestate *ps = named_record_of(p);
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_parallel_rows(env, ps), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ps->row_len[i] >= 0, i == 3) << "row " << i;
}

// Two columns g, h = g / J in two rows (and a column z so the rows differ).
dense_lp two_columns(double J, double cg, double ch, double lg, double ug, double lh, double uh, double b = 100) {
  dense_lp p;
  p.obj = {cg, ch, 1};
  p.lb = {lg, lh, 0};
  p.ub = {ug, uh, 1};
  // Column g is J times column h, so the rows see only g + h / J. Costs are proportional when ch =
  // cg / J. The column z has opposite signs in the two rows, which keeps them from being parallel.
  p.a = {{2, 2 / J, 1}, {4, 4 / J, -1}};
  p.rhs = {b, 100};
  p.sense = "LL";
  return p;
}

TEST_F(PreParallel, DuplicateColumnDecisions) {
  enum outcome { FIX_G, FIX_H, MERGE_BOUNDS, MERGE_FREE, UNBOUNDED, NONE };
  constexpr pre_kind no_record{};
  struct column_case {
    const char *name;
    dense_lp p;
    outcome out;
    pre_kind kind;  // record on top of the stack (no_record: none)
    double value;   // fix value, or the merged lower bound
    double upper;   // merged upper bound
  };
  // Moving weight between g and h leaves the rows unchanged, so costs and bounds decide. With
  // costs 1 and 2 and J = 1, raising g and lowering h by t gains t: without a bound in the way the
  // problem is unbounded, otherwise a column stops at its bound. A bound merge adds the ranges of
  // g and h / J: [0, 1] and [0, 3] with J = 2 give [0, 2.5], and with J = -1 give [-3, 1]. In the
  // dominated case 2g + 2h + z <= 10 already implies g <= 5.
  const std::vector<column_case> cases = {
      {"free, proportional costs: h at zero", two_columns(2, 2, 1, -INF, INF, -INF, INF), FIX_H, at_zero, 0, 0},
      {"free, other costs: unbounded", two_columns(1, 1, 2, -INF, INF, -INF, INF), UNBOUNDED, no_record, 0, 0},
      {"boxed, proportional: bound merge", two_columns(2, 2, 1, 0, 1, 0, 3), MERGE_BOUNDS, duplicate_merged, 0, 2.5},
      {"negative factor: bound merge", two_columns(-1, 1, -1, 0, 1, 0, 3), MERGE_BOUNDS, duplicate_merged, -3, 1},
      {"one bound each, opposite: free merge", two_columns(1, 1, 1, 0, INF, -INF, 0), MERGE_FREE, duplicate_free, 0, 0},
      {"one bound, proportional: g at it", two_columns(1, 1, 1, 0, INF, -INF, INF), FIX_G, at_lower, 0, 0},
      {"one bound, h cheaper: g at it", two_columns(1, 2, 1, 0, INF, -INF, INF), FIX_G, at_lower, 0, 0},
      {"one bound, h dearer: unbounded", two_columns(1, 1, 2, 0, INF, -INF, INF), UNBOUNDED, no_record, 0, 0},
      {"g boxed, h dearer: g at upper", two_columns(1, 1, 2, 0, 4, -INF, INF), FIX_G, at_upper, 4, 0},
      {"h boxed, h cheaper: h at upper", two_columns(1, 2, 1, -INF, INF, -1, 3), FIX_H, at_upper, 3, 0},
      {"both lower bounds: dearer h at it", two_columns(1, 1, 2, 0, INF, 1, INF), FIX_H, at_lower, 1, 0},
      {"three bounds, proportional", two_columns(1, 1, 1, 0, 5, 1, INF), FIX_G, at_lower, 0, 0},
      {"three bounds, boxed h dearer", two_columns(1, 1, 2, 0, INF, 0, 5), FIX_H, at_lower, 0, 0},
      {"dominated: h dearer, g's upper implied", two_columns(1, 1, 3, 0, 5, 0, 5, 10), FIX_H, at_lower, 0, 0},
      {"boxed, other costs, nothing implied", two_columns(1, 1, 3, 0, 5, 0, 5), NONE, no_record, 0, 0},
  };
  for (const column_case &c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    presolvestate *ps = named_record_of(c.p);
    ASSERT_NE(ps, nullptr);
    // Read before the step runs, because the step may overwrite the bound.
    const double g_upper = ps->ub[0];
    const int st = pre_duplicate_columns(env, ps);
    EXPECT_EQ(st, c.out == UNBOUNDED ? 1101 : 0);
    EXPECT_EQ(results, c.out == UNBOUNDED ? "Duplicate columns x0 and x1 make problem unbounded.\n" : "");
    const reductionrec *r = ps->red_stack;
    EXPECT_EQ(r ? r->kind : no_record, c.kind);
    switch (c.out) {
      case FIX_G:
      case FIX_H: {
        const int j = c.out == FIX_G ? 0 : 1;
        EXPECT_LT(ps->col_len[j], 0);
        EXPECT_GE(ps->col_len[1 - j], 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->index, j);
        // The fix value is in value_c for a column fixed at its upper bound and in value_b for one
        // at its lower bound; for at_zero no stored value is compared.
        EXPECT_EQ(c.kind == at_upper ? r->value_c : c.kind == at_lower ? r->value_b : 0.0, c.value);
        break;
      }
      case MERGE_BOUNDS:
        EXPECT_LT(ps->col_len[1], 0);
        EXPECT_EQ(ps->col_status[0], PRE_COL_DUAL);
        EXPECT_EQ(ps->col_status[1], PRE_COL_DUAL);
        EXPECT_DOUBLE_EQ(ps->lb[0], c.value);
        EXPECT_DOUBLE_EQ(ps->ub[0], c.upper);
        // The merged column and z are left of the three entries.
        EXPECT_EQ(ps->row_len[0], 2);
        expect_sums_consistent(ps, 1e-9, c.name);
        break;
      case MERGE_FREE:
        EXPECT_LT(ps->col_len[1], 0);
        // The ranges [0, INF) and (-INF, 0] add up to the whole line, so the merged column has no
        // bound on either side.
        EXPECT_EQ(ps->lb[0], -1e20);
        EXPECT_EQ(ps->ub[0], 1e20);
        expect_sums_consistent(ps, 1e-9, c.name);
        break;
      case NONE:
        EXPECT_GE(ps->col_len[0], 0);
        EXPECT_GE(ps->col_len[1], 0);
        break;
      case UNBOUNDED: break;
    }
    // The dominated column's partner loses its implied upper bound.
    if (std::string(c.name).rfind("dominated", 0) == 0) {
      // Shows that the bound was finite beforehand, so the infinite one below comes from the step.
      // The check is chosen by the start of the case name, and renaming the case would silently
      // skip it.
      EXPECT_EQ(g_upper, 5);
      EXPECT_EQ(ps->ub[0], 1e20);
    }
    pre_free_presolve(env, lp);
  }
}

// Eight columns, each a multiple of the first with proportional costs and
// bounds [0, 1]: they merge into one column that carries the capacity of
// all eight.
TEST_F(PreParallel, LongRunOfDuplicateColumnsMergesIntoOne) {
  dense_lp p;
  p.a = {{}, {}};
  for (int j = 0; j < 8; ++j) {
    const double f = j + 1;
    p.obj.push_back(f);
    p.lb.push_back(0);
    p.ub.push_back(1);
    p.a[0].push_back(f);
    p.a[1].push_back(2 * f);
  }
  // A ninth column with entries 1 and -1 is no multiple of the others and stays out of the run.
  p.obj.push_back(1);
  p.lb.push_back(0);
  p.ub.push_back(1);
  p.a[0].push_back(1);
  p.a[1].push_back(-1);
  p.rhs = {100, 100};
  p.sense = "LL";
  presolvestate *ps = named_record_of(p);
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(pre_duplicate_columns(env, ps), 0);
  // Which of the eight columns survives is left open; only their number is fixed.
  int kept = -1, count = 0;
  for (int j = 0; j < 8; ++j)
    if (ps->col_len[j] >= 0) kept = j, ++count;
  ASSERT_EQ(count, 1);
  // Each merge removes one column, so eight columns need seven records. The kept column counts in
  // its own units, hence the factor kept + 1 below: if column 7 stayed, its upper bound would be
  // 36 / 8 = 4.5.
  EXPECT_EQ(stack_kinds(ps), std::vector<pre_kind>(7, duplicate_merged));
  // Capacity in units of the first column: 1 + 2 + ... + 8.
  EXPECT_NEAR(ps->ub[kept] * (kept + 1), 36, 1e-12);
  EXPECT_EQ(ps->lb[kept], 0);
}

}  // namespace
