// The pivoting API: sequences of single pivots chosen from the user's view
// of the basis reach the optimum the optimizer finds; the ratio queries
// agree with a brute-force walk along the edge in the user's data; codes,
// messages and the specified side effects (status 13, the caller's list
// rewritten in place).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "vanto/vanto_params.h"

namespace {

constexpr int NONE = 2100000000;

// A generated LP whose slack basis is feasible: 'L' rows with positive
// right-hand sides, columns in [0, ub] or [0, inf).
dense_lp generated(int m, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  dense_lp p;
  p.name = "generated";
  for (int j = 0; j < n; ++j) {
    p.obj.push_back(-1 - 9 * u(rng));
    p.lb.push_back(0);
    p.ub.push_back(j % 3 == 0 ? 2 + 3 * u(rng) : INF);
  }
  p.a.assign(static_cast<size_t>(m), std::vector<double>(size_t(n), 0.0));
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j)
      if (u(rng) < 0.4) p.a[size_t(i)][size_t(j)] = 1 + 9 * u(rng);
    p.a[size_t(i)][size_t(i % n)] += 1;
    p.rhs.push_back(10 + 40 * u(rng));
  }
  p.sense = std::string(static_cast<size_t>(m), 'L');
  return p;
}

// LPs whose slack basis is primal feasible, for primal pivot sequences.
std::vector<dense_lp> primal_start_lps() {
  std::vector<dense_lp> t;
  for (const dense_lp &p : lp_table())
    if (p.name == "two_by_two" || p.name == "maximisation" || p.name == "degenerate") t.push_back(p);
  t.push_back(generated(12, 18, 5));
  return t;
}

class Pivoting;
using PivotCodes = Pivoting;

class Pivoting : public LpOptTest {
 protected:
  // The optimum of p by the dual simplex on a separate problem.
  double reference_optimum(const dense_lp &p) {
    int st = 0;
    VNTLPptr q = VNTcreateprob(env, &st, "ref");
    EXPECT_EQ(load_dense(env, q, p), 0);
    EXPECT_EQ(VNTdualopt(env, q), 0);
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, q, &z), 0);
    VNTfreeprob(env, &q);
    return z;
  }
  // The most violated reduced cost in the user's view: a column by its
  // status and d_j, a row slack by the sign its dual must have (none:
  // NONE). Minimisation form throughout.
  int dantzig_candidate(const dense_lp &p) {
    const int m = int(p.rhs.size()), n = int(p.obj.size());
    std::vector<double> dj(static_cast<size_t>(n)), pi(static_cast<size_t>(m));
    std::vector<int> cs(static_cast<size_t>(n)), rs(static_cast<size_t>(m));
    EXPECT_EQ(VNTgetdj(env, lp, dj.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetpi(env, lp, pi.data(), 0, m - 1), 0);
    EXPECT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
    int best = NONE;
    double worst = 1e-9;
    for (int j = 0; j < n; ++j) {
      const double d = p.objsen * dj[size_t(j)];
      const double v = cs[size_t(j)] == 0 ? -d : cs[size_t(j)] == 2 ? d : cs[size_t(j)] == 3 ? std::fabs(d) : 0;
      if (v > worst) {
        worst = v;
        best = j;
      }
    }
    for (int i = 0; i < m; ++i) {
      if (rs[size_t(i)] == 1 || p.sense[size_t(i)] != 'L') continue;
      const double v = p.objsen * pi[size_t(i)];  // an 'L' row's dual must be <= 0
      if (v > worst) {
        worst = v;
        best = -i - 1;
      }
    }
    return best;
  }
};

TEST_F(Pivoting, PrimalPivotSequenceReachesTheOptimum) {
  for (int scaind : {-1, 1})
    for (const dense_lp &p : primal_start_lps()) {
      SCOPED_TRACE(p.name + (scaind == 1 ? " scaled" : " unscaled"));
      const double want = reference_optimum(p);
      reload(p, scaind);
      ASSERT_EQ(VNTsetphase2(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
      int pivots = 0;
      for (int q = dantzig_candidate(p); q != NONE && pivots < 200; q = dantzig_candidate(p), ++pivots) {
        ASSERT_EQ(VNTpivot(env, lp, q, NONE, 0), 0) << "pivot " << pivots << " entering " << q;
        ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
      }
      EXPECT_GT(pivots, 0);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, want, 1e-7 * (1 + std::fabs(want)));
      // The basis the pivots reached is optimal: the dual simplex needs no
      // further iteration from it.
      ASSERT_EQ(VNTdualopt(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      EXPECT_EQ(VNTgetitcnt(env, lp), 0);
    }
}

// Dual pivots from a dual feasible slack basis: the most infeasible basic
// variable leaves and the dual ratio test picks the entering variable.
TEST_F(Pivoting, DualPivotSequenceReachesTheOptimum) {
  dense_lp p = lp_table()[2];  // covering: min x + y, two 'G' rows
  ASSERT_EQ(p.name, "covering");
  reload(p, -1);
  const int m = 2;
  int pivots = 0;
  for (; pivots < 10; ++pivots) {
    if (pivots > 0) { EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER); }
    std::vector<int> head(m);
    std::vector<double> x(m), slack(m);
    if (pivots == 0) { ASSERT_EQ(VNTsetphase2(env, lp), 0); }
    ASSERT_EQ(VNTgetbhead(env, lp, head.data(), x.data()), 0);
    ASSERT_EQ(VNTgetslack(env, lp, slack.data(), 0, m - 1), 0);
    int leave = NONE;
    double worst = 1e-9;
    for (int i = 0; i < m; ++i)
      if (slack[size_t(i)] > worst) {  // a 'G' row's slack rhs - ax must be <= 0
        worst = slack[size_t(i)];
        leave = -i - 1;
      }
    if (leave == NONE) break;
    ASSERT_EQ(VNTpivot(env, lp, NONE, leave, 0), 0);
  }
  EXPECT_EQ(pivots, 2);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 2.8, 1e-9);
}

// Largest step along the edge of nonbasic column j moving in direction
// dir, found by walking every row and bound of the user's problem with the
// edge direction dx (dx_j = dir, basic columns -dir * (B^-1 a_j)).
struct edge_limit {
  double step = 1e75;
  int blocking = NONE;  // external index of the variable that blocks
  int ties = 0;         // further constraints that block at the same step
};

edge_limit brute_force_edge(VNTENVptr env, VNTLPptr lp, const dense_lp &p, int j, int dir) {
  const int m = int(p.rhs.size()), n = int(p.obj.size());
  std::vector<int> head(static_cast<size_t>(m));
  std::vector<double> w(static_cast<size_t>(m)), x(static_cast<size_t>(n)), dx(static_cast<size_t>(n), 0.0);
  EXPECT_EQ(VNTgetbhead(env, lp, head.data(), nullptr), 0);
  EXPECT_EQ(VNTbinvacol(env, lp, j, w.data()), 0);
  EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  dx[size_t(j)] = dir;
  for (int q = 0; q < m; ++q)
    if (head[size_t(q)] >= 0) dx[size_t(head[size_t(q)])] = -dir * w[size_t(q)];
  edge_limit r;
  auto take = [&](double t, int who) {
    t = std::max(t, 0.0);
    if (t < r.step - 1e-9) {
      r.step = t;
      r.blocking = who;
      r.ties = 0;
    } else if (t <= r.step + 1e-9) {
      ++r.ties;
    }
  };
  for (int k = 0; k < n; ++k) {
    if (dx[size_t(k)] > 1e-9 && p.ub[size_t(k)] < INF) take((p.ub[size_t(k)] - x[size_t(k)]) / dx[size_t(k)], k);
    if (dx[size_t(k)] < -1e-9 && p.lb[size_t(k)] > -INF) take((p.lb[size_t(k)] - x[size_t(k)]) / dx[size_t(k)], k);
  }
  for (int i = 0; i < m; ++i) {
    double ax = 0, adx = 0;
    for (int k = 0; k < n; ++k) {
      ax += p.a[size_t(i)][size_t(k)] * x[size_t(k)];
      adx += p.a[size_t(i)][size_t(k)] * dx[size_t(k)];
    }
    if (std::fabs(adx) <= 1e-9) continue;
    const char s = p.sense[size_t(i)];
    if (adx > 0 && s == 'L') take((p.rhs[size_t(i)] - ax) / adx, -i - 1);
    if (adx < 0 && s == 'G') take((p.rhs[size_t(i)] - ax) / adx, -i - 1);
  }
  return r;
}

TEST_F(Pivoting, PrimalRatioMatchesBruteForce) {
  for (int scaind : {-1, 1})
    for (const dense_lp &p : primal_start_lps()) {
      SCOPED_TRACE(p.name + (scaind == 1 ? " scaled" : " unscaled"));
      reload(p, scaind);
      ASSERT_EQ(VNTsetphase2(env, lp), 0);
      // Two pivots into the interior of the walk, so that both structural
      // and slack basics can block.
      for (int k = 0; k < 2; ++k) {
        const int q = dantzig_candidate(p);
        if (q != NONE) { ASSERT_EQ(VNTpivot(env, lp, q, NONE, 0), 0); }
      }
      const int n = int(p.obj.size());
      std::vector<int> cs(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetbase(env, lp, cs.data(), nullptr), 0);
      for (int j = 0; j < n; ++j) {
        if (cs[size_t(j)] == 1) continue;
        int ind = j;
        double down = -1, up = -1;
        int dl = -5, ul = -5, dls = -5, uls = -5, ust = -5, dst = -5;
        ASSERT_EQ(VNTpratio(env, lp, &ind, 1, &down, &up, &dl, &ul, &dls, &uls, &ust, &dst), 0);
        EXPECT_EQ(ind, j);
        const int movable = cs[size_t(j)] == 0 ? +1 : -1;  // into the box
        const edge_limit b = brute_force_edge(env, lp, p, j, movable);
        const double got = movable > 0 ? up : down;
        const int gotleave = movable > 0 ? ul : dl, gotstat = movable > 0 ? ust : dst;
        if (b.step >= 1e75) {
          EXPECT_EQ(gotstat, VNT_STAT_UNBOUNDED) << "column " << j;
        } else {
          EXPECT_EQ(gotstat, 0) << "column " << j;
          EXPECT_NEAR(got, b.step, 1e-7 * (1 + b.step)) << "column " << j;
          if (b.ties == 0) { EXPECT_EQ(gotleave, b.blocking) << "column " << j; }
        }
        if (cs[size_t(j)] != 0) continue;
        // Down from the lower bound: no step at all.
        const double against = movable > 0 ? down : up;
        const int againststat = movable > 0 ? dst : ust, againstleave = movable > 0 ? dl : ul;
        EXPECT_EQ(againststat, 0);
        EXPECT_EQ(against, 0.0);
        EXPECT_EQ(againstleave, j) << "meets its own bound";
      }
    }
}

// Dual ratio of basic structural columns at the optimum: the smallest
// ratio |d_j| / |alpha_j| over the nonbasic columns and 'L' slacks whose
// move pushes the leaving variable the right way. VNTdratio answers per
// position, VNTmdleave for every basic column in one list.
TEST_F(Pivoting, DualRatioMatchesBruteForce) {
  const dense_lp p = generated(10, 14, 9);
  reload(p, -1);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  const int m = int(p.rhs.size()), n = int(p.obj.size());
  std::vector<int> head(static_cast<size_t>(m)), cs(static_cast<size_t>(n)), rs(static_cast<size_t>(m));
  std::vector<double> dj(static_cast<size_t>(n)), pi(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbhead(env, lp, head.data(), nullptr), 0);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  ASSERT_EQ(VNTgetdj(env, lp, dj.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetpi(env, lp, pi.data(), 0, m - 1), 0);
  int checked = 0;
  std::vector<int> basic_cols;
  std::vector<double> want_down, want_up;
  for (int q = 0; q < m; ++q) {
    const int k = head[size_t(q)];
    if (k < 0) continue;
    basic_cols.push_back(k);
    std::vector<double> z(static_cast<size_t>(n)), y(static_cast<size_t>(m));
    ASSERT_EQ(VNTbinvarow(env, lp, q, z.data()), 0);
    ASSERT_EQ(VNTbinvrow(env, lp, q, y.data()), 0);
    for (int side = 0; side < 2; ++side) {
      const bool tolower = side == 1;  // up: leaves at its lower bound
      const double want_sign = tolower ? 1.0 : -1.0;
      double best = 1e75;
      int who = NONE;
      auto consider = [&](double a, int stat, double d, int ext) {
        if (std::fabs(a) <= 1e-8) return;
        if (stat == VSTAT_LOWER && a * want_sign <= 0) return;
        if (stat == VSTAT_UPPER && a * want_sign >= 0) return;
        const double t = std::fabs(d) / std::fabs(a);
        if (t < best - 1e-12) {
          best = t;
          who = ext;
        }
      };
      for (int j = 0; j < n; ++j)
        if (cs[size_t(j)] != 1 && p.ub[size_t(j)] - p.lb[size_t(j)] >= 1e-10) consider(z[size_t(j)], cs[size_t(j)], dj[size_t(j)], j);
      for (int i = 0; i < m; ++i)
        if (rs[size_t(i)] != 1) consider(y[size_t(i)], 0, pi[size_t(i)], -i - 1);
      int ind = k, dn = 0, upn = 0, ds = 0, us = 0;
      double down = 0, up = 0;
      ASSERT_EQ(VNTdratio(env, lp, &ind, 1, &down, &up, &dn, &upn, &ds, &us), 0);
      const double got = tolower ? up : down;
      const int gotwho = tolower ? upn : dn, gotstat = tolower ? us : ds;
      (tolower ? want_up : want_down).push_back(best);
      if (who == NONE) {
        EXPECT_EQ(gotstat, VNT_STAT_UNBOUNDED);
      } else {
        EXPECT_EQ(gotstat, 0) << "position " << q;
        EXPECT_NEAR(got, best, 1e-9 * (1 + best)) << "position " << q;
        EXPECT_EQ(gotwho, who) << "position " << q;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 3);
  const int cnt = int(basic_cols.size());
  std::vector<double> down(size_t(cnt), -1), up(size_t(cnt), -1);
  ASSERT_EQ(VNTmdleave(env, lp, basic_cols.data(), cnt, down.data(), up.data()), 0);
  for (int t = 0; t < cnt; ++t) {
    SCOPED_TRACE("column " + std::to_string(basic_cols[size_t(t)]));
    EXPECT_NEAR(down[size_t(t)], want_down[size_t(t)], 1e-9 * (1 + want_down[size_t(t)]));
    EXPECT_NEAR(up[size_t(t)], want_up[size_t(t)], 1e-9 * (1 + want_up[size_t(t)]));
  }
}

// VNTmdleave's list: codes and messages, entries processed in order until
// the first bad one, only the basic structural columns accepted.
TEST_F(PivotCodes, MdleaveCodes) {
  reload(two_by_two(), -1);
  ASSERT_EQ(VNTdualopt(env, lp), 0);  // optimum: both columns basic
  double d[3] = {-1, -1, -1}, u[3] = {-1, -1, -1};
  int both[2] = {0, 1};
  EXPECT_EQ(VNTmdleave(env, lp, both, -1, d, u), VNTERR_BAD_ARGUMENT);
  warnings.clear();
  EXPECT_EQ(VNTmdleave(env, lp, both, 0, d, u), 0);
  EXPECT_EQ(warnings, "Variable list empty.\n");
  EXPECT_EQ(VNTmdleave(env, lp, nullptr, 1, d, u), VNTERR_NULL_POINTER);
  ASSERT_EQ(VNTmdleave(env, lp, both, 2, d, nullptr), 0);  // outputs optional
  for (int t = 0; t < 2; ++t) EXPECT_GE(d[t], 0);
  for (int bad : {2, -1}) {
    errors.clear();
    int list[3] = {1, bad, 0};
    d[0] = d[2] = -1;
    EXPECT_EQ(VNTmdleave(env, lp, list, 3, d, u), VNTERR_COL_INDEX_RANGE);
    EXPECT_EQ(errors, "VANTO Error  1201: Column index " + std::to_string(bad) + " out of range.\n");
    EXPECT_GE(d[0], 0) << "entries before the bad one are answered";
    EXPECT_EQ(d[2], -1) << "entries after it are not";
  }
  // A nonbasic column: move column 0 out at its lower bound first.
  ASSERT_EQ(VNTpivot(env, lp, -1, 0, 0), 0);
  int col0[1] = {0};
  errors.clear();
  EXPECT_EQ(VNTmdleave(env, lp, col0, 1, d, u), VNTERR_INDEX_NOT_BASIC);
  EXPECT_EQ(errors, "VANTO Error  1251: Index must correspond to a basic variable.\n");
  // A query on a problem without a simplex basis builds one: status 13.
  reload(two_by_two(), -1);
  int col[1] = {0};
  EXPECT_EQ(VNTmdleave(env, lp, col, 1, d, u), VNTERR_INDEX_NOT_BASIC);  // slack basis: column 0 nonbasic
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
}

TEST_F(PivotCodes, PivotRefusals) {
  dense_lp p = two_by_two();
  p.ub = {3, INF};
  reload(p, -1);
  ASSERT_EQ(VNTsetphase2(env, lp), 0);
  // Slack basis: both columns at their lower bound, both slacks basic.
  EXPECT_EQ(VNTpivot(env, lp, NONE, NONE, 0), VNTERR_BAD_PIVOT);
  EXPECT_NE(errors.find("VANTO Error  1267: Illegal pivot.\n"), std::string::npos) << errors;
  EXPECT_EQ(VNTpivot(env, lp, -1, NONE, 0), VNTERR_BAD_PIVOT);   // basic entering
  EXPECT_EQ(VNTpivot(env, lp, 0, 1, 0), VNTERR_BAD_PIVOT);       // nonbasic leaving
  EXPECT_EQ(VNTpivot(env, lp, 2, NONE, 0), VNTERR_BAD_PIVOT);    // out of range
  EXPECT_EQ(VNTpivot(env, lp, -4, NONE, 0), VNTERR_BAD_PIVOT);
  EXPECT_EQ(VNTpivot(env, lp, 1, 1, 2), VNTERR_BAD_PIVOT);       // infinite upper bound
  std::vector<int> cs(2), rs(2);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  EXPECT_EQ(cs, (std::vector<int>{0, 0}));
  EXPECT_EQ(rs, (std::vector<int>{1, 1}));
  // Bound changes of a nonbasic column.
  ASSERT_EQ(VNTpivot(env, lp, 0, 0, 0), 0);
  ASSERT_EQ(VNTpivot(env, lp, 0, 0, 2), 0);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  EXPECT_EQ(cs, (std::vector<int>{2, 0}));
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
  // A slack leaves at status 0 whatever leavestat says.
  ASSERT_EQ(VNTpivot(env, lp, 1, -1, 2), 0);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  EXPECT_EQ(cs, (std::vector<int>{2, 1}));
  EXPECT_EQ(rs, (std::vector<int>{0, 1}));
  // Mixed-integer problems are refused.
  ASSERT_EQ(VNTchgprobtype(env, lp, 1), 0);
  EXPECT_EQ(VNTpivot(env, lp, 0, NONE, 0), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTsetphase2(env, lp), VNTERR_NOT_FOR_MIP);
}

// The ratio queries' list handling: the caller's array rewritten in place,
// per-entry statuses, the empty list, and nothing prepared or written when
// only statuses are asked for.
TEST_F(PivotCodes, RatioQueryLists) {
  reload(two_by_two(), -1);
  int ind[3] = {0, 0, 0};
  double d[3], u[3];
  int a[3], b[3], c[3], e[3], g[3], h[3];
  EXPECT_EQ(VNTpratio(env, lp, ind, 1, d, u, a, b, c, e, g, h), VNTERR_NO_LU_FACTOR);
  ASSERT_EQ(VNTsetphase2(env, lp), 0);
  EXPECT_EQ(VNTpratio(env, lp, nullptr, 1, d, u, a, b, c, e, g, h), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTpratio(env, lp, ind, -1, d, u, a, b, c, e, g, h), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTdratio(env, lp, ind, -1, d, u, a, b, c, e), VNTERR_BAD_ARGUMENT);
  warnings.clear();
  EXPECT_EQ(VNTdratio(env, lp, ind, 0, d, u, a, b, c, e), 0);
  EXPECT_EQ(warnings, "Variable list empty.\n");
  // Out of range and none become none; rows stay rows.
  int list[4] = {NONE, 2, -3, -1};
  for (int &v : g) v = -9;
  ASSERT_EQ(VNTpratio(env, lp, list, 3, d, u, a, b, c, e, g, h), 0);
  EXPECT_EQ(list[0], NONE);
  EXPECT_EQ(list[1], NONE);
  EXPECT_EQ(list[2], NONE);
  int basic[2] = {-1, -2};  // both slacks are basic
  ASSERT_EQ(VNTpratio(env, lp, basic, 2, d, u, a, b, c, e, g, h), 0);
  EXPECT_EQ(basic[0], -1);
  EXPECT_EQ(basic[1], -2);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(g[t], VNTERR_BAD_PIVOT);
    EXPECT_EQ(h[t], VNTERR_BAD_PIVOT);
    EXPECT_EQ(a[t], NONE);
    EXPECT_EQ(b[t], NONE);
  }
  // Only statuses asked for: nothing is written.
  int only[1] = {0};
  int us = -9, ds = -9;
  ASSERT_EQ(VNTpratio(env, lp, only, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &us, &ds), 0);
  EXPECT_EQ(us, -9);
  EXPECT_EQ(ds, -9);
  // The dual ratio of a nonbasic variable: statuses 1267, no entering.
  int nb[1] = {0};
  ASSERT_EQ(VNTdratio(env, lp, nb, 1, d, u, a, b, c, e), 0);
  EXPECT_EQ(c[0], VNTERR_BAD_PIVOT);
  EXPECT_EQ(e[0], VNTERR_BAD_PIVOT);
  EXPECT_EQ(a[0], NONE);
  EXPECT_EQ(nb[0], 0);
}

}  // namespace

namespace {

// Rows pivoted in: their row variables become basic (an 'E' row through an
// artificial column), the count line, status 6 and the method; a following
// optimization starts from the changed basis.
TEST_F(PivotCodes, RowsPivotedIn) {
  dense_lp p = two_by_two();
  p.a.push_back({1, 1});
  p.rhs.push_back(2.5);
  p.sense += "E";
  reload(p, -1);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  std::vector<int> cs(2), rs(3);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  const int moved = (rs[0] != 1) + (rs[2] != 1);
  ASSERT_GE(moved, 1);  // the 'E' row's variable is nonbasic at the optimum
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
  results.clear();
  const int rows[] = {0, 2};
  ASSERT_EQ(VNTpivotin(env, lp, rows, 2), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_NUM_BEST);
  EXPECT_EQ(VNTgetmethod(env, lp), 8);
  EXPECT_EQ(results, moved == 1 ? "1 row pivoted in.\n" : "2 rows pivoted in.\n");
  std::vector<int> head(3);
  ASSERT_EQ(VNTgetbhead(env, lp, head.data(), nullptr), 0);
  for (int r : {-1, -3}) EXPECT_NE(std::find(head.begin(), head.end(), r), head.end()) << "row " << -r - 1;
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, -2.5, 1e-9);  // the 'E' row x + y = 2.5 fixes the objective
}

// Codes, messages and the behaviour that depends on the display parameter:
// an empty list or a list of basic rows is a message and nothing else with
// the display on, and runs through (finding nothing) with it off.
TEST_F(PivotCodes, PivotInAndOutChecks) {
  dense_lp p = two_by_two();
  p.lb = {0, 2};
  p.ub = {INF, 2};  // column 1 fixed
  reload(p, -1);
  const int row0[] = {0}, bad[] = {5}, col0[] = {0}, col1[] = {1}, col2[] = {2};
  EXPECT_EQ(VNTpivotin(env, lp, row0, 1), VNTERR_NO_BASIS);  // no basis yet
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(VNTpivotin(env, lp, row0, -1), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTpivotin(env, lp, row0, 3), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTpivotout(env, lp, col0, 3), VNTERR_BAD_ARGUMENT);
  errors.clear();
  EXPECT_EQ(VNTpivotin(env, lp, bad, 1), VNTERR_ROW_INDEX_RANGE);
  EXPECT_EQ(errors, "VANTO Error  1203: Row index 5 out of range.\n");
  errors.clear();
  EXPECT_EQ(VNTpivotout(env, lp, col2, 1), VNTERR_COL_INDEX_RANGE);
  EXPECT_EQ(errors, "VANTO Error  1201: Column index 2 out of range.\n");
  EXPECT_EQ(VNTpivotout(env, lp, col0, 1), VNTERR_NOT_FIXED);
  EXPECT_NE(errors.find("Only fixed variables are pivoted out"), std::string::npos);
  const int status_before = VNTgetstat(env, lp);
  for (int display : {1, 0}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, display), 0);
    warnings.clear();
    EXPECT_EQ(VNTpivotin(env, lp, row0, 0), 0);
    EXPECT_EQ(VNTpivotout(env, lp, col1, 0), 0);
    if (display) {
      EXPECT_EQ(warnings, "No rows to pivot in.\nNo variables to pivot out.\n");
      EXPECT_EQ(VNTgetstat(env, lp), status_before);  // nothing happened
    } else {
      EXPECT_EQ(warnings, "");
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_NUM_BEST);  // ran through and moved nothing
    }
  }
}

// A fixed basic column is pivoted out; a superbasic start refuses.
TEST_F(PivotCodes, FixedColumnPivotedOut) {
  dense_lp p = two_by_two();
  p.lb = {0, 1};
  p.ub = {INF, 1};
  reload(p, -1);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  std::vector<int> cs(2), rs(2);
  const int col1[] = {1};
  // Make column 1 basic first: it enters in place of the slack of row 0.
  ASSERT_EQ(VNTpivot(env, lp, 1, -1, 0), 0);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  ASSERT_EQ(cs[1], 1);
  // Start values beside the statuses are incompatible with pivoting out;
  // start values alone are no basis.
  const double x[] = {0.5, 1};
  ASSERT_EQ(VNTcopystart(env, lp, cs.data(), rs.data(), x, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTpivotout(env, lp, col1, 1), VNTERR_SBASE_INCOMPAT);
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTpivotout(env, lp, col1, 1), VNTERR_NO_BASIS);
  ASSERT_EQ(VNTcopybase(env, lp, cs.data(), rs.data()), 0);
  results.clear();
  ASSERT_EQ(VNTpivotout(env, lp, col1, 1), 0);
  EXPECT_EQ(results, "One variable pivoted out.\n");
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  EXPECT_NE(cs[1], 1);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_NUM_BEST);
  EXPECT_EQ(VNTgetmethod(env, lp), 9);
  warnings.clear();
  ASSERT_EQ(VNTpivotout(env, lp, col1, 1), 0);
  EXPECT_EQ(warnings, "All indicated variables are nonbasic.\n");
}

}  // namespace
