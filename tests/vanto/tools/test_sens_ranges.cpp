// The ranging entries on small LPs whose ranges are known by hand: values,
// the edge cases of the queries (infinite steps, values near 0, fixed and
// free columns, maximisation, basic rows, one pair of bound arrays, an
// unbounded primal solution), the preconditions in their order, a bad
// status entry, and the promise that the queries change nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "factor/lu_record.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "tools/sens_ranges.h"

namespace {

constexpr double S = -12345.0;  // sentinel: an entry not written

// min -x - y  s.t. x + 2y <= 4, 3x + y <= 6, x + y <= 10: optimum (1.6, 1.2);
// the third row is basic with slack 7.2.
dense_lp three_rows() {
  dense_lp p = two_by_two();
  p.name = "three_rows";
  p.a.push_back({1, 1});
  p.rhs.push_back(10);
  p.sense = "LLL";
  return p;
}

using quad = std::array<double, 4>;

class SensRanges : public LpOptTest {
 protected:
  void solve(const dense_lp &p, int (*opt)(VNTENVptr, VNTLPptr) = VNTdualopt, int scaind = -1) {
    reload(p, scaind);
    ASSERT_EQ(opt(env, lp), 0);
  }
  std::vector<double> rhs_lo, rhs_hi;
  void rhs(int b, int e) {
    rhs_lo.assign(size_t(e - b + 1), S);
    rhs_hi.assign(size_t(e - b + 1), S);
    ASSERT_EQ(VNTrhssa(env, lp, b, e, rhs_lo.data(), rhs_hi.data()), 0);
  }
  std::pair<double, double> obj(int j) {
    double l = S, u = S;
    EXPECT_EQ(VNTobjsa(env, lp, j, j, &l, &u), 0);
    return {l, u};
  }
  quad bounds(int j) {
    quad q{S, S, S, S};
    EXPECT_EQ(VNTboundsa(env, lp, j, j, &q[0], &q[1], &q[2], &q[3]), 0);
    return q;
  }
  quad limits(int i) {
    quad q{S, S, S, S};
    EXPECT_EQ(VNTErangesa(env, lp, i, i, &q[0], &q[1], &q[2], &q[3]), 0);
    return q;
  }
};

void expect_quad(const quad &got, const quad &want) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1e-9) << "entry " << k;
}

TEST_F(SensRanges, KnownRangesOfASmallLp) {
  for (int scaind : {-1, 1})
    for (auto opt : {VNTdualopt, VNTprimopt}) {
      SCOPED_TRACE(scaind);
      solve(three_rows(), opt, scaind);
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      rhs(0, 2);
      // x = (2 b1 - b0) / 5 and y = (3 b0 - b1) / 5 stay nonnegative.
      EXPECT_NEAR(rhs_lo[0], 2, 1e-9);
      EXPECT_NEAR(rhs_hi[0], 12, 1e-9);
      EXPECT_NEAR(rhs_lo[1], 2, 1e-9);
      EXPECT_NEAR(rhs_hi[1], 12, 1e-9);
      EXPECT_NEAR(rhs_lo[2], 2.8, 1e-9);
      EXPECT_EQ(rhs_hi[2], 1e20);
      // The optimal vertex stays while -c lies in the cone of (1,2), (3,1).
      EXPECT_NEAR(obj(0).first, -3, 1e-9);
      EXPECT_NEAR(obj(0).second, -0.5, 1e-9);
      EXPECT_NEAR(obj(1).first, -2, 1e-9);
      EXPECT_NEAR(obj(1).second, -1.0 / 3, 1e-9);
      // Basic columns: no solve, the value bounds each side.
      expect_quad(bounds(0), {-1e20, 1.6, 1.6, 1e20});
      expect_quad(bounds(1), {-1e20, 1.2, 1.2, 1e20});
      // Binding 'L' rows: the upper limit moves like the right-hand side; a
      // basic 'L' row with slack s: (-inf, b - s, b - s, +inf).
      expect_quad(limits(0), {-1e20, 4, 2, 12});
      expect_quad(limits(2), {-1e20, 2.8, 2.8, 1e20});
    }
}

TEST_F(SensRanges, EqualityRowSitsAtTheLimitItsDualAsksFor) {
  // min c x  s.t.  x = 2, 0 <= x <= 5: with c = 1 the row holds x up from
  // its lower limit, which may fall to 0; with c = -1 it holds x down from
  // its upper limit, which may rise to 5.
  dense_lp p;
  p.name = "equality";
  p.lb = {0};
  p.ub = {5};
  p.a = {{1}};
  p.rhs = {2};
  p.sense = "E";
  for (double c : {1.0, -1.0}) {
    p.obj = {c};
    solve(p);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    expect_quad(limits(0), c > 0 ? quad{0, 2, 2, 1e20} : quad{-1e20, 2, 2, 5});
  }
}

TEST_F(SensRanges, MaximisationMirrorsTheObjectiveRanges) {
  dense_lp p = three_rows();
  p.objsen = -1;
  p.obj = {1, 1};
  solve(p);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_NEAR(obj(0).first, 0.5, 1e-9);
  EXPECT_NEAR(obj(0).second, 3, 1e-9);
  EXPECT_NEAR(obj(1).first, 1.0 / 3, 1e-9);
  EXPECT_NEAR(obj(1).second, 2, 1e-9);
}

// min x + 2y + z  s.t.  x + y >= 1, f = 5, z >= 1; y fixed at 2, w free and
// in no row, f free. At the optimum x sits at its lower bound, the slack of
// the first row is basic (activity 2), f is basic at 5 and z at 1.
dense_lp edge_lp() {
  dense_lp p;
  p.name = "edges";
  p.obj = {1, 2, 0, 0, 1};
  p.lb = {0, 2, -INF, -INF, 0};
  p.ub = {INF, 2, INF, INF, INF};
  p.a = {{1, 1, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}};
  p.rhs = {1, 5, 1};
  p.sense = "GEG";
  return p;
}

TEST_F(SensRanges, EdgeCasesOfTheSteps) {
  solve(edge_lp());
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  rhs(0, 2);
  // Row 1 moves the free basic f only: no finite limit.
  EXPECT_EQ(rhs_lo[1], -1e20);
  EXPECT_EQ(rhs_hi[1], 1e20);
  // Row 2 stops where z reaches its bound 0; nothing stops it upward.
  EXPECT_EQ(rhs_lo[2], 0.0);
  EXPECT_EQ(rhs_hi[2], 1e20);
  // Row 0's slack is basic: the right-hand side may rise to the activity.
  EXPECT_EQ(rhs_lo[0], -1e20);
  EXPECT_NEAR(rhs_hi[0], 2, 1e-9);
  // Fixed nonbasic y: any cost; free nonbasic w: exactly its cost.
  EXPECT_EQ(obj(1), std::make_pair(-1e20, 1e20));
  EXPECT_EQ(obj(2), std::make_pair(0.0, 0.0));
  // x at its lower bound: its cost may rise freely and fall by its
  // reduced cost.
  EXPECT_NEAR(obj(0).first, 0, 1e-12);
  EXPECT_EQ(obj(0).second, 1e20);
}

TEST_F(SensRanges, TinyLimitsBecomeZero) {
  // z >= 1 with z's lower bound 3e-11: the right-hand side may fall to
  // 3e-11, reported as 0.
  dense_lp p;
  p.name = "tiny";
  p.obj = {1};
  p.lb = {3e-11};
  p.ub = {INF};
  p.a = {{1}};
  p.rhs = {1};
  p.sense = "G";
  solve(p);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  rhs(0, 0);
  EXPECT_EQ(rhs_lo[0], 0.0);
  EXPECT_EQ(rhs_hi[0], 1e20);
}

TEST_F(SensRanges, BoundsWithOnePairWriteOnlyThatPair) {
  solve(three_rows());
  std::array<double, 4> q{S, S, S, S};
  // Only the upper-bound pair (the lower pair is incomplete): written alone.
  ASSERT_EQ(VNTboundsa(env, lp, 0, 0, &q[0], nullptr, &q[2], &q[3]), 0);
  EXPECT_EQ(q[0], S);
  EXPECT_NEAR(q[2], 1.6, 1e-9);
  EXPECT_EQ(q[3], 1e20);
  // Neither pair complete.
  EXPECT_EQ(VNTboundsa(env, lp, 0, 0, &q[0], nullptr, nullptr, &q[3]), VNTERR_NULL_POINTER);
}

TEST_F(SensRanges, BadRangesWriteNothing) {
  solve(three_rows());
  struct bad {
    int b, e;
  };
  for (bad r : {bad{1, 0}, bad{-1, 0}, bad{0, 3}, bad{2, 2}}) {
    std::array<double, 4> q{S, S, S, S};
    const bool rows_ok = r.b == 2;  // row 2 exists, column 2 does not
    EXPECT_EQ(VNTrhssa(env, lp, r.b, r.e, &q[0], &q[1]), rows_ok ? 0 : 1200);
    q = {S, S, S, S};
    EXPECT_EQ(VNTErangesa(env, lp, r.b, r.e, &q[0], &q[1], &q[2], &q[3]), rows_ok ? 0 : 1200);
    q = {S, S, S, S};
    EXPECT_EQ(VNTboundsa(env, lp, r.b, r.e, &q[0], &q[1], &q[2], &q[3]), VNTERR_INDEX_RANGE);
    EXPECT_EQ(q, (std::array<double, 4>{S, S, S, S})) << r.b << ".." << r.e;
    EXPECT_EQ(VNTobjsa(env, lp, r.b, r.e, &q[0], &q[1]), VNTERR_INDEX_RANGE);
    EXPECT_EQ(q, (std::array<double, 4>{S, S, S, S})) << r.b << ".." << r.e;
  }
}

// min -x - y  s.t.  x - y <= 1: unbounded along x = y.
dense_lp unbounded() {
  dense_lp p;
  p.name = "unbounded";
  p.obj = {-1, -1};
  p.lb = {0, 0};
  p.ub = {INF, INF};
  p.a = {{1, -1}};
  p.rhs = {1};
  p.sense = "L";
  p.status = VNT_STAT_UNBOUNDED;
  return p;
}

TEST_F(SensRanges, UnboundedPrimalSolutionHasNoObjectiveRange) {
  solve(unbounded(), VNTprimopt);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_UNBOUNDED);
  ASSERT_NE(lp->soln->method, 2);
  double l[2], u[2];
  ASSERT_EQ(VNTobjsa(env, lp, 0, 1, l, u), 0);
  // The basic column's ratio test meets the ray's column on both sides.
  int none = 0;
  for (int j = 0; j < 2; ++j) none += l[j] == 1e20 && u[j] == -1e20;
  EXPECT_EQ(none, 1);
  EXPECT_EQ(VNTrhssa(env, lp, 0, 0, l, u), 0);
  // The dual simplex's unbounded solution has no ranges.
  solve(unbounded(), VNTdualopt);
  if (VNTgetstat(env, lp) == VNT_STAT_UNBOUNDED && lp->soln->method == 2) {
    EXPECT_EQ(VNTrhssa(env, lp, 0, 0, l, u), VNTERR_NO_SENSIT);
    EXPECT_EQ(VNTobjsa(env, lp, 0, 1, l, u), VNTERR_NO_SENSIT);
  }
}

// x >= 2 and x <= 1: infeasible.
dense_lp infeasible() {
  dense_lp p;
  p.name = "infeasible";
  p.obj = {1};
  p.lb = {0};
  p.ub = {INF};
  p.a = {{1}, {1}};
  p.rhs = {2, 1};
  p.sense = "GL";
  p.status = VNT_STAT_INFEASIBLE;
  return p;
}

TEST_F(SensRanges, PreconditionsInTheirOrder) {
  double l[3], u[3], q[4][3];
  // No solution yet; no environment; no problem; no outputs first.
  reload(three_rows(), -1);
  EXPECT_EQ(VNTrhssa(env, lp, 0, 0, l, u), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTobjsa(env, lp, 0, 0, l, u), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTrhssa(nullptr, lp, 0, 0, l, u), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTrhssa(env, nullptr, 0, 0, l, u), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTrhssa(env, nullptr, 0, 0, nullptr, u), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTErangesa(env, nullptr, 0, 0, q[0], q[1], q[2], nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTobjsa(env, nullptr, 0, 0, l, nullptr), VNTERR_NULL_POINTER);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  // Inside an informational callback: refused by the frame.
  env->in_info_callback = 1;
  EXPECT_EQ(VNTrhssa(env, lp, 0, 0, l, u), VNTERR_IN_INFOCALLBACK);
  EXPECT_EQ(VNTobjsa(env, lp, 0, 0, l, u), VNTERR_IN_INFOCALLBACK);
  env->in_info_callback = 0;
  // Without a factor: 1258; a bad range is tested after it.
  lp->factor->factored = 0;
  EXPECT_EQ(VNTrhssa(env, lp, 5, 0, l, u), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTboundsa(env, lp, 0, 0, q[0], q[1], q[2], q[3]), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTErangesa(env, lp, 0, 0, q[0], q[1], q[2], q[3]), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTobjsa(env, lp, 0, 0, l, u), VNTERR_NO_LU_FACTOR);
  lp->factor->factored = 1;
  EXPECT_EQ(VNTrhssa(env, lp, 0, 2, l, u), 0);

  // The dual simplex proving infeasibility: no query answers, and the
  // objective query tests the status before the factor.
  solve(infeasible(), VNTdualopt);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  EXPECT_EQ(VNTrhssa(env, lp, 0, 1, l, u), VNTERR_NO_SENSIT);
  EXPECT_EQ(VNTboundsa(env, lp, 0, 0, q[0], q[1], q[2], q[3]), VNTERR_NO_SENSIT);
  EXPECT_EQ(VNTErangesa(env, lp, 0, 1, q[0], q[1], q[2], q[3]), VNTERR_NO_SENSIT);
  EXPECT_EQ(VNTobjsa(env, lp, 0, 0, l, u), VNTERR_NO_SENSIT);
  lp->factor->factored = 0;
  EXPECT_EQ(VNTrhssa(env, lp, 0, 1, l, u), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTobjsa(env, lp, 0, 0, l, u), VNTERR_NO_SENSIT);
  lp->factor->factored = 1;

  // The primal simplex ending infeasible: the three feasibility queries
  // answer (limits in infeasible mode), the objective query does not.
  solve(infeasible(), VNTprimopt);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  ASSERT_EQ(lp->soln->method, 1);
  EXPECT_EQ(VNTrhssa(env, lp, 0, 1, l, u), 0);
  EXPECT_EQ(VNTboundsa(env, lp, 0, 0, q[0], q[1], q[2], q[3]), 0);
  EXPECT_EQ(VNTErangesa(env, lp, 0, 1, q[0], q[1], q[2], q[3]), 0);
  EXPECT_EQ(VNTobjsa(env, lp, 0, 0, l, u), VNTERR_NO_SENSIT);

  // A quadratic objective: no linear simplex solution.
  solve(three_rows());
  const double qsep[2] = {1, 1};
  ASSERT_EQ(VNTcopyqpsep(env, lp, qsep), 0);
  EXPECT_EQ(VNTrhssa(env, lp, 0, 0, l, u), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTobjsa(env, lp, 0, 0, l, u), VNTERR_NO_SOLN);
}

TEST_F(SensRanges, BadStatusEntryIsReportedWithItsIndex) {
  solve(three_rows());
  ASSERT_EQ(lp->soln->varstat[0], VSTAT_BASIC);
  const int32_t keep = lp->soln->varstat[1];
  lp->soln->varstat[1] = 7;
  errors.clear();
  std::array<double, 2> ll{S, S}, lu{S, S}, ul{S, S}, uu{S, S};
  EXPECT_EQ(VNTboundsa(env, lp, 0, 1, ll.data(), lu.data(), ul.data(), uu.data()), VNTERR_BAD_STATUS);
  lp->soln->varstat[1] = keep;
  // Printed once, with the index; the first column stays written.
  EXPECT_EQ(errors, "VANTO Error  1253: Invalid status entry 1 for basis specification.\n");
  EXPECT_NEAR(lu[0], 1.6, 1e-9);
  EXPECT_EQ(lu[1], S);
}

TEST_F(SensRanges, SelectionArraysSkipTheirZeroEntries) {
  solve(three_rows());
  const int select[3] = {1, 0, 1};
  std::array<double, 3> lo{S, S, S}, hi{S, S, S};
  ASSERT_EQ(sens_rhs_ranges(env, lp, 0, 2, select, lo.data(), hi.data()), 0);
  EXPECT_NEAR(lo[0], 2, 1e-9);
  EXPECT_EQ(lo[1], S);
  EXPECT_EQ(hi[1], S);
  EXPECT_EQ(hi[2], 1e20);
  lo = {S, S, S}, hi = {S, S, S};
  ASSERT_EQ(sens_obj_ranges(env, lp, 0, 1, select + 1, lo.data(), hi.data()), 0);
  EXPECT_EQ(lo[0], S);
  EXPECT_NEAR(lo[1], -2, 1e-9);
  std::array<double, 2> ll{S, S}, lu{S, S};
  ASSERT_EQ(sens_bound_ranges(env, lp, 0, 1, select + 1, ll.data(), lu.data(), nullptr, nullptr), 0);
  EXPECT_EQ(lu[0], S);
  EXPECT_NEAR(lu[1], 1.2, 1e-9);
}

// The badly scaled LP of the basis-query tests, with every row sense.
dense_lp wide_range() {
  dense_lp p;
  p.name = "wide_range";
  p.obj = {-1, -2e3, 3e-3, -1, 0.5};
  p.lb = {0, 0, -1, 0, 0};
  p.ub = {INF, 5e-3, 4, 8, INF};
  p.a = {{1, 1e3, 0, 2, 0}, {1e-3, 0, 1e-3, 0, 2e-3}, {4, 0, -2, 1, 1}, {0, 3e3, 1e-2, 0, 1}, {1, 0, 0, -1, 1}};
  p.rhs = {20, 1e-3, 3, 10, 1};
  p.rng = {0, 0, 0, 0, 5};
  p.sense = "LGELR";
  return p;
}

TEST_F(SensRanges, QueriesChangeNothing) {
  solve(wide_range(), VNTdualopt, 1);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const int m = 5, n = 5;
  struct snapshot {
    std::vector<double> x, pi, slack, dj, binv;
    double objval = 0;
    std::vector<int> cstat, rstat;
    bool operator==(const snapshot &o) const {
      auto same = [](const std::vector<double> &a, const std::vector<double> &b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
      };
      return same(x, o.x) && same(pi, o.pi) && same(slack, o.slack) && same(dj, o.dj) && same(binv, o.binv) &&
             std::memcmp(&objval, &o.objval, sizeof objval) == 0 && cstat == o.cstat && rstat == o.rstat;
    }
  };
  auto take = [&] {
    snapshot s;
    s.x.resize(n), s.dj.resize(n), s.pi.resize(m), s.slack.resize(m), s.binv.resize(m * m);
    s.cstat.resize(n), s.rstat.resize(m);
    int stat = 0;
    EXPECT_EQ(VNTsolution(env, lp, &stat, &s.objval, s.x.data(), s.pi.data(), s.slack.data(), s.dj.data()), 0);
    EXPECT_EQ(VNTgetbase(env, lp, s.cstat.data(), s.rstat.data()), 0);
    for (int p = 0; p < m; ++p) EXPECT_EQ(VNTbinvrow(env, lp, p, &s.binv[size_t(p * m)]), 0);
    return s;
  };
  auto query = [&] {
    std::vector<double> r(2 * m + 2 * n + 4 * n + 4 * m, S);
    double *p = r.data();
    EXPECT_EQ(VNTrhssa(env, lp, 0, m - 1, p, p + m), 0);
    p += 2 * m;
    EXPECT_EQ(VNTobjsa(env, lp, 0, n - 1, p, p + n), 0);
    p += 2 * n;
    EXPECT_EQ(VNTboundsa(env, lp, 0, n - 1, p, p + n, p + 2 * n, p + 3 * n), 0);
    p += 4 * n;
    EXPECT_EQ(VNTErangesa(env, lp, 0, m - 1, p, p + m, p + 2 * m, p + 3 * m), 0);
    return r;
  };
  const snapshot before = take();
  const lufactor_base *factor = lp->factor;
  const std::vector<double> first = query();
  const std::vector<double> second = query();
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
  EXPECT_EQ(lp->factor, factor);
  EXPECT_TRUE(take() == before);
  for (double v : first) EXPECT_NE(v, S);
  EXPECT_EQ(errors, "");
}

}  // namespace
