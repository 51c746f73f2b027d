// Push-step support of crossover: candidate collections with their Harris
// bounds against hand-computed tables, the picks (largest magnitude, ties
// to the earlier, none when nothing qualifies), the phase-1 data of a basic
// position, singleton rows, and superbasic values set on a basis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dualopt_testutil.h"
#include "base/env.h"
#include "problem/prob_records.h"
#include "simplex/spx_pivot.h"
#include "simplex/spx_push.h"
#include "vanto/vanto_params.h"
#include "simplex/spx_workvec.h"

namespace {

// Storage for up to 8 candidates.
struct cand_store {
  int32_t index[8];
  double ratio[8], mag[8];
  push_cands c;
  cand_store() {
    c.index = index;
    c.ratio = ratio;
    c.mag = mag;
  }
};

// One column over 5 positions; every position's bounds and value chosen so
// that each rule of the collection is met once.
struct leave_fixture {
  double val[5] = {2.0, -4.0, 1e-13, -1.0, 0.5};
  int ind[5] = {0, 1, 2, 3, 4};
  double x[5] = {3, 1, 0, 2, 7};
  double l[5] = {1, -1e20, 0, 0, 5};
  double u[5] = {1e20, 5, 1, 6, 1e20};
  workvec col{5, 5, ind, val};
};

TEST(PushCandidates, LeavingTable) {
  struct row {
    char dir;
    std::vector<int32_t> pos;
    std::vector<double> ratio;
  };
  // 'I': a > 0 needs a finite lower bound, a < 0 a finite upper one.
  // 'D': a > 0 an upper, a < 0 a lower. Position 2 (1e-13) never counts.
  const row rows[] = {
      {'I', {0, 1, 3, 4}, {(3 - 1) / 2.0, (1 - 5) / -4.0, (2 - 6) / -1.0, (7 - 5) / 0.5}},
      {'D', {3}, {(0 - 2) / -1.0}},
      {'X', {}, {}},
  };
  for (const row &r : rows) {
    leave_fixture f;
    cand_store s;
    detclock clock{};
    spx_leave_candidates(&f.col, f.x, f.l, f.u, r.dir, 1e-9, &s.c, &clock);
    ASSERT_EQ(s.c.count, int(r.pos.size())) << r.dir;
    double bound = 1e75;
    for (int t = 0; t < s.c.count; ++t) {
      EXPECT_EQ(s.index[t], r.pos[size_t(t)]);
      EXPECT_DOUBLE_EQ(s.ratio[t], r.ratio[size_t(t)]);
      EXPECT_EQ(s.mag[t], std::fabs(f.val[r.pos[size_t(t)]]));
      bound = std::min(bound, 1e-9 / s.mag[t] + s.ratio[t]);
    }
    EXPECT_DOUBLE_EQ(s.c.bound, bound) << r.dir;
  }
}

TEST(PushCandidates, DualPushFlagsAndTinyEntries) {
  double val[4] = {2.0, -1e-13, -0.5, 4.0};
  int ind[4] = {0, 1, 2, 3};
  workvec row{4, 4, ind, val};
  const double d[4] = {1, 9, -1, 2};
  const int32_t P[4] = {1, 1, 0, 0}, N[4] = {0, 1, 1, 1};
  cand_store s;
  detclock clock{};
  spx_push_ratio_candidates(&row, d, P, N, 'I', 0, &s.c, &clock);
  EXPECT_EQ(val[1], 0.0);  // the tiny entry is cleared
  ASSERT_EQ(s.c.count, 2);  // 0 (a > 0, P) and 2 (a < 0, N); 3 has no P flag
  EXPECT_EQ(s.index[0], 0);
  EXPECT_EQ(s.ratio[0], 0.5);
  EXPECT_EQ(s.index[1], 2);
  EXPECT_EQ(s.ratio[1], 2.0);
  EXPECT_EQ(s.c.bound, 0.5);
  spx_push_ratio_candidates(&row, d, P, N, 'D', 0, &s.c, &clock);
  ASSERT_EQ(s.c.count, 1);  // 3: a > 0 with N
  EXPECT_EQ(s.index[0], 3);
  EXPECT_EQ(s.ratio[0], -0.5);
}

class PushPicks : public LpOptTest {
 protected:
  void SetUp() override {
    LpOptTest::SetUp();
    ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_NE(lp->work, nullptr);
  }
};

// Picks over a candidate table: within the bound, the largest magnitude,
// ties to the earlier; with nothing of positive magnitude none (-1), also
// in the work record, instead of a stale or unset choice.
TEST_F(PushPicks, LargestMagnitudeWithinTheBound) {
  cand_store s;
  const int32_t idx[] = {1, 0, 1, 0};
  const double ratio[] = {0.5, 2.0, 0.7, 0.1}, mag[] = {3, 9, 3, 1};
  for (int t = 0; t < 4; ++t) {
    s.index[t] = idx[t];
    s.ratio[t] = ratio[t];
    s.mag[t] = mag[t];
  }
  s.c.count = 4;
  const int32_t head[] = {7, 8};
  int32_t list[8];
  int n = 0;
  double r = -1, m = -1;
  detclock clock{};
  EXPECT_EQ(spx_push_pick_leaving(lp, &s.c, head, 1.0, list, &n, &r, &clock), 1);
  EXPECT_EQ(n, 3);  // candidates 0, 2, 3
  EXPECT_EQ(r, 0.5);  // candidate 0: ties with 2 go to the earlier
  EXPECT_EQ(lp->work->leavepos, 1);
  EXPECT_EQ(lp->work->leaving, 8);
  n = 0;
  EXPECT_EQ(spx_push_pick_max(lp, &s.c, 5.0, list, &n, &r, &m, &clock), 0);
  EXPECT_EQ(m, 9.0);
  EXPECT_EQ(lp->work->entering, 0);
  // Nothing qualifies: none, also in the work record.
  EXPECT_EQ(spx_push_pick_leaving(lp, &s.c, head, 0.05, list, &n, &r, &clock), -1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(lp->work->leavepos, -1);
  EXPECT_EQ(lp->work->leaving, -1);
  for (double &v : s.mag) v = 0;
  n = 0;
  EXPECT_EQ(spx_push_pick_max(lp, &s.c, 5.0, list, &n, &r, &m, &clock), -1);
  EXPECT_EQ(lp->work->entering, -1);
  EXPECT_EQ(m, 0.0);
  s.c.count = 0;
  EXPECT_EQ(spx_push_pick_max(lp, &s.c, 5.0, list, &n, &r, &m, &clock), -1);
}

// Phase-1 cost and bounds of a basic position by kind and value.
TEST_F(PushPicks, PhaseOnePosition) {
  lpsoln *s = lp->soln;
  const double l[] = {1, -1e20}, u[] = {4, 1e20};
  struct row {
    int32_t var;
    double x, cost, lo, hi;
  };
  const int32_t slack = lp->lpdata->ncolsext;
  const row rows[] = {
      {0, 0.5, -1, -1e20, 1}, {0, 5, 1, 4, 1e20}, {0, 2, 0, 1, 4}, {1, -7, 0, -1e20, 1e20},
      {slack, -2, -1, -1e20, 0}, {slack, 3, 0, 0, 1e20},
  };
  const int32_t keep = s->basishead[0];
  for (const row &r : rows) {
    s->basishead[0] = r.var;
    s->xbasic[0] = r.x;
    spx_set_phase1_position(lp, 0, l, u);
    EXPECT_EQ(s->bcost[0], r.cost) << r.var << " at " << r.x;
    EXPECT_EQ(s->blb[0], r.lo) << r.var << " at " << r.x;
    EXPECT_EQ(s->bub[0], r.hi) << r.var << " at " << r.x;
  }
  s->basishead[0] = keep;
}

// Two basic columns sharing both rows have no singleton row; a basic
// slack's row is a singleton when no basic column touches it; an explicit
// zero (presolve leaves some in the columns) touches no row.
TEST_F(PushPicks, SingletonRows) {
  int32_t rowpos[2], count[2];
  double coef[2];
  detclock clock{};
  spx_basis_singleton_rows(lp, rowpos, coef, count, &clock);  // both columns basic at the optimum
  EXPECT_EQ(rowpos[0], -1);
  EXPECT_EQ(rowpos[1], -1);
  // Column 0's entry in row 1 stored as a zero: row 1 is column 1's alone.
  lpdata *d = lp->lpdata;
  int64_t at = -1;
  for (int64_t e = d->matbeg[0]; e < d->matend[0]; ++e)
    if (d->matind[e] == 1) at = e;
  ASSERT_GE(at, 0);
  const double kept = d->matval[at];
  d->matval[at] = 0.0;
  spx_basis_singleton_rows(lp, rowpos, coef, count, &clock);
  d->matval[at] = kept;
  for (int p = 0; p < 2; ++p) {
    const bool second = lp->soln->basishead[p] == 1;
    EXPECT_EQ(rowpos[p], second ? 1 : -1) << "position " << p;
  }
  EXPECT_NE(coef[1], 0.0);
  int st = 0;
  VNTLPptr q = VNTcreateprob(env, &st, "s");
  ASSERT_EQ(load_dense(env, q, two_by_two()), 0);
  ASSERT_EQ(VNTsetphase2(env, q), 0);  // slack basis
  spx_basis_singleton_rows(q, rowpos, coef, count, &clock);
  for (int p = 0; p < 2; ++p) {
    EXPECT_GE(rowpos[p], 0);
    EXPECT_EQ(std::fabs(coef[rowpos[p]]), 1.0);
  }
  VNTfreeprob(env, &q);
}

// Superbasic values on a slack basis: the basic values follow, and entries
// that name no variable are skipped instead of indexing past the arrays.
TEST_F(PushPicks, SuperbasicValuesMoveTheBasicValues) {
  VNTfreeprob(env, &lp);
  int st = 0;
  lp = VNTcreateprob(env, &st, "sb");
  ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  ASSERT_EQ(VNTsetphase2(env, lp), 0);
  const int ind[] = {0, 5, -9, 1};
  const double val[] = {1.0, 3.0, 3.0, 0.5};
  ASSERT_EQ(spx_set_superbasics(lp, 4, ind, val, env_clock(env)), 0);
  EXPECT_EQ(lp->status, 0);
  EXPECT_EQ(lp->soln->varstat[0], VSTAT_FREE);
  EXPECT_EQ(lp->soln->varstat[1], VSTAT_FREE);
  EXPECT_EQ(lp->soln->sbcols->count, 2);
  // Slack values: 4 - (1 + 2 * 0.5) and 6 - (3 + 0.5).
  std::vector<double> xb(lp->soln->xbasic, lp->soln->xbasic + 2);
  std::sort(xb.begin(), xb.end());
  EXPECT_NEAR(xb[0], 2.0, 1e-12);
  EXPECT_NEAR(xb[1], 2.5, 1e-12);
}

}  // namespace
