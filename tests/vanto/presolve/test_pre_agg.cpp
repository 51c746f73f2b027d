// The aggregator on small presolve records: the rewritten rows, costs and
// right-hand sides of one substitution, the choice of the column that goes
// in a doubleton row with the bounds it hands to the one that stays, the
// fill, pivot-size and growth limits, implied-free column singletons, and
// the failure paths.
#include <gtest/gtest.h>

#include "base/mem.h"
#include "base/param.h"
#include "presolve/pre_aggregate.h"
#include "pre_testutil.h"

namespace {

constexpr double INF = 1e20;

// x + 2y = 4 with x free and 3x + z >= 1 (y, z in [0, 10]).
dense_lp substitution_lp() {
  dense_lp p;
  p.obj = {2, 1, 1};
  p.lb = {-INF, 0, 0};
  p.ub = {INF, 10, 10};
  p.a = {{1, 2, 0}, {3, 0, 1}};
  p.rhs = {4, 1};
  p.sense = "EG";
  return p;
}

class PreAgg : public PreFixture {
 protected:
  int aggregate() { return pre_aggregate(env, lp, 0.0, 0, 0); }
  // Row i of the record as (column, value) pairs, in stored order.
  std::vector<std::pair<int, double>> row(const presolvestate *ps, int i) {
    std::vector<std::pair<int, double>> r;
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p)
      if (ps->col_len[ps->col_ind[p]] >= 0) r.emplace_back(ps->col_ind[p], ps->row_val[p]);
    return r;
  }
  double column_entry(const presolvestate *ps, int j, int i) {
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p)
      if (ps->row_ind[p] == i) return ps->col_val[p];
    return 0.0;
  }
};

// x + 2y = 4 with x free, 3x + z >= 1: x goes; the second row becomes
// -6y + z >= -11, x's cost moves to y and the objective offset.
TEST_F(PreAgg, FreeColumnSubstitutedIntoOtherRowsAndObjective) {
  const dense_lp p = substitution_lp();
  presolvestate *ps = record_of(p);
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(aggregate(), 0);
  EXPECT_EQ(ps->substitutions, 1);
  EXPECT_EQ(ps->col_len[0], -1);
  EXPECT_EQ(ps->col_status[0], PRE_COL_SUBST_EQ);
  EXPECT_EQ(ps->row_len[0], -1);
  EXPECT_EQ(ps->row_status[0], PRE_ROW_SUBST);
  EXPECT_EQ(row(ps, 1), (std::vector<std::pair<int, double>>{{1, -6}, {2, 1}}));
  EXPECT_EQ(ps->rhs[1], -11);
  EXPECT_EQ(column_entry(ps, 1, 1), -6);
  EXPECT_EQ(column_entry(ps, 1, 0), 0);  // the removed row left y's list
  EXPECT_EQ(ps->obj[1], 1 - 2 * 2);
  EXPECT_EQ(ps->obj[2], 1);
  EXPECT_EQ(ps->obj_offset, 8);
  // The record: (-1, cost), (row, pivot), x's other row, (end, rhs), row's
  // other columns.
  const reductionrec *r = ps->red_stack;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, subst_eq);
  EXPECT_EQ(r->index, 0);
  EXPECT_EQ(r->count, 1);
  const std::vector<int32_t> ind(r->ind, r->ind + 5);
  const std::vector<double> val(r->val, r->val + 5);
  EXPECT_EQ(ind, (std::vector<int32_t>{-1, 0, 1, 5, 1}));
  EXPECT_EQ(val, (std::vector<double>{2, 1, 3, 4, 2}));
  expect_sums_consistent(ps, 1e-9, "after substitution");
}

// Doubleton rows x + y = 5 (x also in a second row unless fewer_x): which
// column goes, the bounds the kept column takes, and the record below the
// substitution.
TEST_F(PreAgg, DoubletonRowsHandTheirBoundsToTheKeptColumn) {
  struct doubleton_case {
    const char *name;
    double xl, xu, yl, yu;
    bool x_in_two_rows;
    int goes;              // -1: passed over
    double kept_l, kept_u;
    pre_kind kind;         // the doubleton record below, or no_record
  };
  constexpr pre_kind no_record{};
  const doubleton_case cases[] = {
      {"y goes, both bounds", 0, 10, 2, 4, true, 1, 1, 3, doubleton_both},
      {"x goes, both bounds", 0, 10, -100, 100, false, 0, -5, 5, doubleton_both},
      {"x goes, lower bound", 0, 10, -100, 4, false, 0, -5, 4, doubleton_lower},
      {"x goes, upper bound", 0, 10, -5, 100, false, 0, -5, 5, doubleton_upper},
      {"x goes, no tighter bound", 0, 10, -4, 4, false, 0, -4, 4, no_record},
      {"no proper interval", 0, 10, 6, 8, true, -1, 0, 0, no_record},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    dense_lp p;
    p.obj = {1, 1, 0};
    p.lb = {c.xl, c.yl, 0};
    p.ub = {c.xu, c.yu, 1};
    p.a = {{1, 1, 0}, {c.x_in_two_rows ? 1.0 : 0.0, c.x_in_two_rows ? 0.0 : 1.0, 1}};
    p.rhs = {5, 100};
    p.sense = "EL";
    presolvestate *ps = record_of(p);
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(aggregate(), 0);
    if (c.goes < 0) {
      EXPECT_EQ(ps->substitutions, 0);
      EXPECT_EQ(ps->red_stack, nullptr);
      continue;
    }
    const int kept = 1 - c.goes;
    EXPECT_EQ(ps->col_len[c.goes], -1);
    EXPECT_EQ(ps->lb[kept], c.kept_l);
    EXPECT_EQ(ps->ub[kept], c.kept_u);
    const reductionrec *r = ps->red_stack;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, subst_eq);
    if (c.kind == no_record) {
      EXPECT_EQ(r->next, nullptr);
      continue;
    }
    ASSERT_NE(r->next, nullptr);
    const reductionrec *b = r->next;
    EXPECT_EQ(b->kind, c.kind);
    EXPECT_EQ(b->index, 0);
    EXPECT_EQ(b->ind[0], kept);
    EXPECT_EQ(b->ind[1], c.goes);
    EXPECT_EQ(b->val[2], 5);
  }
}

// Limits on one substitution: fill (AGGFILL), pivot size against the
// column's largest entry, growth.
TEST_F(PreAgg, FillAndPivotLimitsPassRowsOver) {
  struct limit_case {
    const char *name;
    int extra_rows;    // rows of the free column besides its equality row
    double pivot;      // its coefficient in the equality row
    double other;      // its coefficient in the other rows
    long long aggfill;
    bool substituted;
  };
  const limit_case cases[] = {
      {"fill 0 at four entries", 3, 1, 1, 0, true},
      {"fill 1 at five entries", 4, 1, 1, 0, false},
      {"fill 1 allowed by default", 4, 1, 1, 10, true},
      {"pivot 1 against 100", 1, 1, 100, 10, false},
      {"pivot 5 against 100", 1, 5, 100, 10, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_AGGFILL, c.aggfill), 0);
    // Column 0 free; columns 1, 2 in [0, 1]; one extra column per other row
    // keeps those rows from being rows of the free column alone.
    const int n = 3 + c.extra_rows, m = 1 + c.extra_rows;
    dense_lp p;
    p.obj.assign(size_t(n), 1.0);
    p.lb.assign(size_t(n), 0.0);
    p.ub.assign(size_t(n), 1.0);
    p.lb[0] = -INF;
    p.ub[0] = INF;
    p.a.assign(size_t(m), std::vector<double>(size_t(n), 0.0));
    p.a[0][0] = c.pivot;
    p.a[0][1] = 1;
    p.a[0][2] = 1;
    for (int i = 1; i < m; ++i) {
      p.a[size_t(i)][0] = c.other;
      p.a[size_t(i)][size_t(2 + i)] = 1;
    }
    p.rhs.assign(size_t(m), 1.0);
    p.sense = "E" + std::string(size_t(c.extra_rows), 'L');
    presolvestate *ps = record_of(p);
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(aggregate(), 0);
    EXPECT_EQ(ps->col_len[0] < 0, c.substituted);
  }
}

// x + y + s = 10 with x, y in [0, 2]: s in [0, 100] is implied free (the
// row keeps it in [6, 10]) and goes; with s in [7, 100] it is not.
TEST_F(PreAgg, ImpliedFreeColumnSingletons) {
  for (double sl : {0.0, 7.0}) {
    SCOPED_TRACE(sl);
    TearDown();
    SetUp();
    dense_lp p;
    p.obj = {1, 1, 3};
    p.lb = {0, 0, sl};
    p.ub = {2, 2, 100};
    p.a = {{1, 1, 1}};
    p.rhs = {10};
    p.sense = "E";
    presolvestate *ps = record_of(p);
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(aggregate(), 0);
    if (sl == 0.0) {
      EXPECT_EQ(ps->col_len[2], -1);
      EXPECT_EQ(ps->row_len[0], -1);
      EXPECT_EQ(ps->col_len[0], 0);  // left for the empty-column rule
      EXPECT_EQ(ps->obj[0], 1 - 3);
      EXPECT_EQ(ps->obj_offset, 30);
    } else {
      EXPECT_EQ(ps->substitutions, 0);
    }
  }
}

TEST_F(PreAgg, GrowthArrayOnlyWhenTheLimitIsFinite) {
  for (double g : {1e9, 1e75}) {
    TearDown();
    SetUp();
    ASSERT_EQ(VNTsetdblparam(env, PRM_AGG_GROWTH_LIMIT, g), 0);
    dense_lp p;
    p.obj = {1, 1};
    p.lb = {-INF, 0};
    p.ub = {INF, 1};
    p.a = {{1, 1}, {1, 0}};
    p.rhs = {1, 5};
    p.sense = "EL";
    presolvestate *ps = record_of(p);
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(aggregate(), 0);
    EXPECT_EQ(ps->agg_work != nullptr, g < 5e74);
  }
}

// Inequality pivot rows (allowed for the barrier's presolve): in a row
// a x + y (<= or >=) b with the other row x + z + w on the opposite side, x
// (bounds [-100, 100], implied by the two rows) stays as the first row's
// scaled slack (a x + y - b) / a, with the slack's sign as its bounds; the
// row goes and x's other row takes y in x's place. Then the whole road on
// the same record: the reduced problem solved, its optimum uncrushed
// (values, duals) and checked on the user's problem, crushed back, and the
// forms of the user's rows and of the reduced columns crushed and
// uncrushed, with the first row loose or tight at the optimum (cost of x).
TEST_F(PreAgg, InequalityPivotRowKeepsTheColumnAsItsSlack) {
  struct slack_case {
    char sense;
    double a, b;
    double cost;       // x's cost: decides whether the first row is tight
    double lo, hi;     // the slack's bounds
  };
  const slack_case cases[] = {
      {'L', 1, 3, -1, -INF, 0}, {'L', 1, 3, 1, -INF, 0},   {'L', -1, 3, 1, 0, INF},  {'L', -1, 3, -1, 0, INF},
      {'G', 1, -3, 1, 0, INF},  {'G', 1, -3, -1, 0, INF},  {'G', -1, -3, -1, -INF, 0}, {'G', -1, -3, 1, -INF, 0},
  };
  for (const slack_case &c : cases) {
    const std::string who = std::string(1, c.sense) + " a " + std::to_string(c.a) + " cost " + std::to_string(c.cost);
    SCOPED_TRACE(who);
    TearDown();
    SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    // Does the first row bound x from above? Then the second bounds it from
    // below, and the other way round.
    const bool upper = (c.sense == 'L') == (c.a > 0);
    dense_lp p;
    p.obj = {c.cost, 0.5, 1, -1};
    p.lb = {-100, 0, 0, 0};
    p.ub = {100, 1, 1, 1};
    p.a = {{c.a, 1, 0, 0}, {1, 0, 1, 1}};
    p.rhs = {c.b, upper ? -5.0 : 5.0};
    p.sense = std::string(1, c.sense) + (upper ? "G" : "L");
    presolvestate *ps = record_of(p);
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(pre_aggregate(env, lp, 0.0, 0, 1), 0);
    ASSERT_EQ(ps->substitutions, 1);
    EXPECT_EQ(ps->col_len[0], 1);  // x stays, in the second row only
    EXPECT_EQ(ps->row_len[0], -1);
    EXPECT_EQ(ps->lb[0], c.lo);
    EXPECT_EQ(ps->ub[0], c.hi);
    EXPECT_EQ(ps->obj[0], c.cost);
    EXPECT_EQ(ps->obj[1], 0.5 - c.cost / c.a);
    EXPECT_EQ(ps->obj_offset, c.cost * c.b / c.a);
    EXPECT_EQ(row(ps, 1), (std::vector<std::pair<int, double>>{{0, 1}, {1, -1 / c.a}, {2, 1}, {3, 1}}));
    EXPECT_EQ(ps->rhs[1], p.rhs[1] - c.b / c.a);
    const reductionrec *r = ps->red_stack;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, subst_ineq);
    EXPECT_EQ(r->index, 0);
    EXPECT_EQ(r->count, 1);
    EXPECT_EQ(std::vector<int32_t>(r->ind, r->ind + 6), (std::vector<int32_t>{-1, 0, 1, 6, 0, 1}));
    EXPECT_EQ(std::vector<double>(r->val, r->val + 6), (std::vector<double>{c.cost, c.a, 1, c.b, -c.a, 1}));

    // The reduced problem, solved, and its optimum taken back.
    ASSERT_EQ(pre_finish_reduced_problem(env, lp, ps), 0);
    vntlp *red = ps->reduced;
    ASSERT_NE(red, nullptr);
    ASSERT_EQ(VNTdualopt(env, red), 0);
    ASSERT_EQ(red->status, VNT_STAT_OPTIMAL);
    const int rn = red->lpdata->ncols, rm = red->lpdata->nrows;
    std::vector<double> prex(static_cast<size_t>(rn)), prepi(static_cast<size_t>(rm));
    ASSERT_EQ(VNTgetx(env, red, prex.data(), 0, rn - 1), 0);
    ASSERT_EQ(VNTgetpi(env, red, prepi.data(), 0, rm - 1), 0);
    std::vector<double> x(4), pi(2), slack(2), dj(4);
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    ASSERT_EQ(VNTuncrushpi(env, lp, pi.data(), prepi.data()), 0);
    ASSERT_EQ(VNTslackfromx(env, lp, x.data(), slack.data()), 0);
    ASSERT_EQ(VNTdjfrompi(env, lp, pi.data(), dj.data()), 0);
    EXPECT_EQ(kkt_violations(lp->lpdata, x, slack, pi, dj, 1e-9, who), 0);
    EXPECT_EQ(std::fabs(slack[0]) > 1e-9, upper == (c.cost > 0)) << "first row loose";
    // Crushed back: the slack value again.
    std::vector<double> back(static_cast<size_t>(rn));
    ASSERT_EQ(VNTcrushx(env, lp, x.data(), back.data()), 0);
    for (int k = 0; k < rn; ++k) EXPECT_NEAR(back[size_t(k)], prex[size_t(k)], 1e-12) << "column " << k;
    // Forms: a user row crushed takes at prex the row's value at x; a unit
    // form of a reduced column uncrushed takes at x the column's value.
    std::vector<int> pc(4);
    ASSERT_EQ(VNTgetprestat(env, lp, nullptr, pc.data(), nullptr, nullptr, nullptr), 0);
    for (int i = 0; i < 2; ++i) {
      const std::vector<int> ind = {0, 1, 2, 3};
      std::vector<int> pind(4);
      std::vector<double> pval(4);
      int plen = 0;
      double off = 0;
      ASSERT_EQ(VNTcrushform(env, lp, 4, ind.data(), p.a[size_t(i)].data(), &plen, &off, pind.data(), pval.data()),
                0);
      double v = off, want = 0;
      for (int k = 0; k < plen; ++k) v += pval[size_t(k)] * prex[size_t(pind[size_t(k)])];
      for (int j = 0; j < 4; ++j) want += p.a[size_t(i)][size_t(j)] * x[size_t(j)];
      EXPECT_NEAR(v, want, 1e-9) << "row " << i;
    }
    for (int k = 0; k < rn; ++k) {
      const double one = 1;
      std::vector<int> oind(4);
      std::vector<double> oval(4);
      int olen = 0;
      double off = 0;
      ASSERT_EQ(VNTuncrushform(env, lp, 1, &k, &one, &olen, &off, oind.data(), oval.data()), 0);
      double v = off;
      for (int t = 0; t < olen; ++t) v += oval[size_t(t)] * x[size_t(oind[size_t(t)])];
      EXPECT_NEAR(v, prex[size_t(k)], 1e-9) << "reduced column " << k;
    }
  }
}

// Every allocation of one aggregator call failing in turn: 1001 and no
// leak (the sanitizer build checks), then success.
TEST_F(PreAgg, MemoryFailures) {
  const dense_lp p = substitution_lp();
  for (int64_t k = 1;; ++k) {
    TearDown();
    SetUp();
    presolvestate *ps = record_of(p);
    ASSERT_NE(ps, nullptr);
    mem_test_fail_at(k);
    const int st = aggregate();
    mem_test_fail_at(0);
    if (st == 0) break;
    ASSERT_EQ(st, VNTERR_NO_MEMORY) << "allocation " << k;
    ASSERT_LT(k, 200);
  }
}

}  // namespace
