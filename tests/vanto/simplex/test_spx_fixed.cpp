// Fixed-column classification, the shift of fixed values into the
// right-hand side and its exact undoing on every exit, and artificial
// columns.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/err.h"
#include "base/mem.h"
#include "simplex/spx.h"
#include "spx_testutil.h"

namespace {

class SpxFixed : public SpxEnv {
 protected:
  // n columns over three rows 'L', 'E', 'G'; column j has entries in rows
  // j % 3 and (j + 1) % 3 with values j + 1 and 0.5, bounds [j, j + 2].
  vntlp *wide(int n) {
    model m{n, {}, {1, 2, 3}, {}, {}, {}, "LEG", {}, {}, {}, {}};
    for (int j = 0; j < n; ++j) {
      m.obj.push_back(j % 4 - 1.5);
      m.lb.push_back(j);
      m.ub.push_back(j + 2);
      m.beg.push_back(2 * j);
      m.cnt.push_back(2);
      const int r0 = j % 3, r1 = (j + 1) % 3;
      m.ind.push_back(r0 < r1 ? r0 : r1);
      m.ind.push_back(r0 < r1 ? r1 : r0);
      m.val.push_back(j + 1.0);
      m.val.push_back(0.5);
    }
    return build(m);
  }
  void fix(vntlp *lp, int j, double v) { lp->lpdata->lb[j] = lp->lpdata->ub[j] = v; }
  // The bytes the shift may touch.
  struct snapshot {
    std::vector<double> lb, ub, rhs;
    double obj;
    explicit snapshot(const vntlp *lp) {
      const lpdata *d = lp->lpdata;
      lb.assign(d->lb, d->lb + d->ncolsext);
      ub.assign(d->ub, d->ub + d->ncolsext);
      rhs.assign(d->rhs, d->rhs + d->nrows);
      obj = d->objoffset;
    }
    bool same_bits(const snapshot &o) const {
      auto eq = [](const std::vector<double> &a, const std::vector<double> &b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
      };
      return eq(lb, o.lb) && eq(ub, o.ub) && eq(rhs, o.rhs) && std::memcmp(&obj, &o.obj, sizeof obj) == 0;
    }
  };
};

TEST_F(SpxFixed, ClassificationByBoundGap) {
  vntlp *lp = wide(8);
  lpdata *d = lp->lpdata;
  struct {
    double lb, ub;
    int cls;
    bool free;
  } cases[] = {
      {5, 5, SPX_CLASS_FIXED, false},          {0, 5e-11, SPX_CLASS_FIXED, false},
      {1, 1 - 5e-11, SPX_CLASS_FIXED, false},  {1, 1 - 2e-10, SPX_CLASS_ELIGIBLE, false},
      {3, 1e20, SPX_CLASS_ELIGIBLE, false},    {-1e20, 1e20, SPX_CLASS_ELIGIBLE, true},
      {0, 1, SPX_CLASS_ELIGIBLE, false},       {2, 2 - 3e-10, SPX_CLASS_ELIGIBLE, false},
  };
  for (int j = 0; j < 8; ++j) {
    d->lb[j] = cases[j].lb;
    d->ub[j] = cases[j].ub;
  }
  int32_t *cls = lp->work->colclass;
  warnings.clear();
  EXPECT_EQ(spx_classify_bounds(env, lp, cls), ERR_REPORT_INFEASIBLE);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(cls[j], cases[j].cls) << "column " << j;
  EXPECT_EQ(lp->work->nfixed, 3);
  EXPECT_EQ(lp->work->nfree, 1);
  EXPECT_EQ(lp->work->nzcount, 2 * 5 + 2);  // five non-fixed columns of two entries, two slacks
  ASSERT_EQ(warnings.size(), 1u);  // two contradictory columns, one warning
  EXPECT_EQ(warnings[0], "Warning:  Bounds on 'x4' contradictory.\n");
  // Node subproblems get no warning; an active work record is left alone.
  lp->probtype = 4;
  warnings.clear();
  EXPECT_EQ(spx_classify_bounds(env, lp, cls), ERR_REPORT_INFEASIBLE);
  EXPECT_TRUE(warnings.empty());
  lp->work->active = 1;
  lp->work->nfixed = -7;
  EXPECT_EQ(spx_classify_bounds(env, lp, cls), 0);
  EXPECT_EQ(lp->work->nfixed, -7);
}

TEST_F(SpxFixed, ShiftMovesFixedValuesAndRestoreIsBitExact) {
  vntlp *lp = wide(7);
  fix(lp, 1, 0.1);
  fix(lp, 4, -1.0 / 3.0);
  fix(lp, 5, 0.0);  // listed, but the right-hand side does not move
  ASSERT_EQ(spx_classify_bounds(env, lp, lp->work->colclass), 0);
  const snapshot before(lp);
  lpdata *d = lp->lpdata;
  for (int cycle = 0; cycle < 3; ++cycle) {  // the second and third reuse the list
    spx_fixed_shift guard(lp, 0, &clock);
    ASSERT_EQ(guard.shift(), 0);
    for (int j : {1, 4, 5}) {
      EXPECT_EQ(d->lb[j], 0.0);
      EXPECT_EQ(d->ub[j], 0.0);
    }
    std::vector<double> rhs = before.rhs;
    for (int j : {1, 4}) {
      for (int64_t e = d->matbeg[j]; e < d->matend[j]; ++e) rhs[d->matind[e]] -= before.lb[j] * d->matval[e];
    }
    EXPECT_EQ(std::vector<double>(d->rhs, d->rhs + d->nrows), rhs);
    EXPECT_EQ(lp->work->objoffset, d->obj[1] * 0.1 + d->obj[4] * (-1.0 / 3.0));
  }
  EXPECT_TRUE(snapshot(lp).same_bits(before));
}

TEST_F(SpxFixed, EveryExitPathRestoresTheProblem) {
  vntlp *lp = wide(6);
  fix(lp, 2, 2.5);
  fix(lp, 3, 3.0);
  ASSERT_EQ(spx_classify_bounds(env, lp, lp->work->colclass), 0);
  const snapshot before(lp);
  // A run that stops part way (an error, an abort, a limit) returns early.
  auto run = [&](int stop_with) {
    spx_fixed_shift guard(lp, 0, &clock);
    if (int st = guard.shift()) return st;
    if (stop_with) return stop_with;
    guard.restore();
    return 0;
  };
  for (int st : {0, 1001, 13, 11, 25}) {
    EXPECT_EQ(run(st), st);
    EXPECT_TRUE(snapshot(lp).same_bits(before)) << "exit " << st;
  }
  // The problem is restored even when the solution record has gone.
  {
    spx_fixed_shift guard(lp, 0, &clock);
    ASSERT_EQ(guard.shift(), 0);
    prob_free_soln(lp);
  }
  EXPECT_TRUE(snapshot(lp).same_bits(before));
  // A failed allocation leaves the problem untouched and nothing to undo.
  prob_work_clear_fixshift(lp);
  lp->work->fixcap = 0;
  mem_free(&lp->work->fixind);
  for (int k = 1; k <= 4; ++k) {
    spx_fixed_shift guard(lp, 0, &clock);
    mem_test_fail_at(k);
    const int st = guard.shift();
    mem_test_fail_at(0);
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_FALSE(guard.active());
    EXPECT_EQ(lp->work->fixcap, 0);
    EXPECT_EQ(lp->work->fixshift, 0);
    EXPECT_TRUE(snapshot(lp).same_bits(before));
  }
}

TEST_F(SpxFixed, RestoreGivesBasicFixedColumnsTheirValue) {
  struct {
    int method, dfeas;
    bool repaired;
  } cases[] = {{2, 1, true}, {2, 0, false}, {1, 0, true}};
  for (auto &c : cases) {
    vntlp *lp = wide(3);
    fix(lp, 0, 4.0);
    fix(lp, 1, 1.5);
    ASSERT_EQ(spx_classify_bounds(env, lp, lp->work->colclass), 0);
    spx_fixed_shift guard(lp, 0, &clock);
    ASSERT_EQ(guard.shift(), 0);
    lpsoln *s = lp->soln;
    s->method = c.method;
    s->dfeas = c.dfeas;
    s->basishead[0] = 1;  // a fixed column, basic at 0 in the shifted run
    s->basishead[1] = 2;
    s->basishead[2] = lp->lpdata->ncolsext;
    s->xbasic[0] = 0.0;
    s->xbasic[1] = 7.0;
    s->varstat[1] = VSTAT_BASIC;
    guard.restore();
    EXPECT_EQ(s->xbasic[0], c.repaired ? 1.5 : 0.0) << c.method << "/" << c.dfeas;
    EXPECT_EQ(s->xbasic[1], 7.0);
  }
}

TEST_F(SpxFixed, ListCapacityIsReusedWithinItsSlack) {
  vntlp *lp = wide(200);
  auto shift_with = [&](int nfixed) {
    const lpdata *d = lp->lpdata;
    for (int j = 0; j < 200; ++j) {
      d->lb[j] = j;
      d->ub[j] = j < nfixed ? j : j + 2;
    }
    ASSERT_EQ(spx_classify_bounds(env, lp, lp->work->colclass), 0);
    spx_fixed_shift guard(lp, 0, &clock);
    ASSERT_EQ(guard.shift(), 0);
  };
  shift_with(150);
  EXPECT_EQ(lp->work->fixcap, 250);
  int32_t *list = lp->work->fixind;
  shift_with(60);
  EXPECT_EQ(lp->work->fixcap, 250);
  EXPECT_EQ(lp->work->fixind, list);
  shift_with(40);
  EXPECT_EQ(lp->work->fixcap, 140);
}

TEST_F(SpxFixed, RowColumnsAndArtificials) {
  // Rows 'L', 'E', 'G', 'R'.
  vntlp *lp = build({2, {1, 2}, {4, 1, 0, 2}, {0, 0}, {10, 10}, {0, 0, 0, 5}, "LEGR", {0, 3}, {3, 2},
                     {0, 1, 3, 1, 2}, {1, 2, 3, 4, 5}});
  const lpdata *d = lp->lpdata;
  EXPECT_EQ(spx_row_column(lp, 0, &clock), d->ncolsext);      // slack of row 0
  EXPECT_EQ(spx_row_column(lp, 2, &clock), d->ncolsext + 1);  // slack of row 2
  EXPECT_EQ(spx_row_column(lp, 3, &clock), 2);                // range column of row 3
  EXPECT_EQ(spx_find_row_column(lp, 1, &clock), -1);
  lp->soln->varstat[d->ncolsslack] = 9;
  const int a = spx_row_column(lp, 1, &clock);
  EXPECT_EQ(a, d->ncolsslack);
  EXPECT_EQ(d->ncolsused, d->ncolsslack + 1);
  EXPECT_EQ(lp->soln->varstat[a], VSTAT_LOWER);
  EXPECT_EQ(spx_row_column(lp, 1, &clock), a);
  packedvec col{};
  spx_get_column(lp, a, &col);
  EXPECT_EQ(col.ind[0], 1);
  EXPECT_EQ(col.val[0], 1.0);
  EXPECT_EQ(spx_row_column(lp, -1, &clock), -1);
  EXPECT_EQ(spx_row_column(lp, 4, &clock), -1);
  spx_drop_artificials(lp);
  EXPECT_EQ(d->ncolsused, d->ncolsslack);
  // The slack arrays never overflow: artificials stop at the row capacity.
  int added = 0;
  while (spx_add_artificial(lp, 1) >= 0) ++added;
  EXPECT_EQ(added, d->rowspace - (d->ncolsslack - d->ncolsext));
}

}  // namespace
