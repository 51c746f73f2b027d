// Helpers of the dual simplex tests: small LPs given densely, the solution
// read back in the user's terms from the problem's records, and a KKT check
// that does not trust the optimizer (primal and dual feasibility,
// complementary slackness, the objective).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/env.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

constexpr double INF = 1e20;

struct dense_lp {
  std::string name;
  int objsen = 1;
  std::vector<double> obj, lb, ub;
  std::vector<std::vector<double>> a;  // rows
  std::vector<double> rhs, rng;
  std::string sense;
  int status = VNT_STAT_OPTIMAL;       // expected solution status
  double objval = 0;    // expected optimum (status 1)
};

// A deterministic generated LP: maximise c'x over 'L' rows with positive
// coefficients (each entry present with the given density) and every tenth
// row 'G', 0 <= x <= 10. x = 0 satisfies the 'L' rows and the 'G' rows ask
// for half their row sum, so the LP is feasible and bounded.
inline dense_lp generated_packing_lp(int m, int n, uint32_t seed, double density) {
  uint32_t s = seed;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return double(s >> 8) / double(1u << 24);
  };
  dense_lp p;
  p.name = "generated";
  p.objsen = VNT_MAX;
  p.a.assign(size_t(m), std::vector<double>(size_t(n), 0.0));
  for (int j = 0; j < n; ++j) {
    p.obj.push_back(1 + std::floor(9 * next()));
    p.lb.push_back(0);
    p.ub.push_back(10);
  }
  for (int i = 0; i < m; ++i) {
    const bool ge = i % 10 == 9;
    double sum = 0;
    for (int j = 0; j < n; ++j)
      if (next() < density) {
        const double v = 1 + std::floor(20 * next());
        p.a[size_t(i)][size_t(j)] = v;
        sum += v;
      }
    p.sense.push_back(ge ? 'G' : 'L');
    p.rhs.push_back(ge ? std::floor(0.5 * sum) : std::floor(2 + 3 * sum * next()));
  }
  return p;
}

// A solve's status against the expected one: presolve may prove an
// infeasible or unbounded LP "infeasible or unbounded" (4).
inline bool status_matches(int got, int want) { return got == want || ((want == 2 || want == 3) && got == 4); }

inline int load_dense(VNTENVptr env, VNTLPptr lp, const dense_lp &p) {
  const int m = int(p.rhs.size()), n = int(p.obj.size());
  std::vector<int> beg, cnt, ind;
  std::vector<double> val;
  for (int j = 0; j < n; ++j) {
    beg.push_back(int(ind.size()));
    for (int i = 0; i < m; ++i)
      if (p.a[size_t(i)][size_t(j)] != 0) {
        ind.push_back(i);
        val.push_back(p.a[size_t(i)][size_t(j)]);
      }
    cnt.push_back(int(ind.size()) - beg.back());
  }
  std::vector<double> rng = p.rng.empty() ? std::vector<double>(size_t(m), 0.0) : p.rng;
  return VNTcopylp(env, lp, n, m, p.objsen, p.obj.data(), p.rhs.data(), p.sense.data(), beg.data(), cnt.data(),
                   ind.empty() ? nullptr : ind.data(), val.empty() ? nullptr : val.data(), p.lb.data(), p.ub.data(),
                   rng.data());
}

// A new problem named name holding p (the creation status checked).
inline VNTLPptr new_dense_problem(VNTENVptr env, const char *name, const dense_lp &p) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, name);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(load_dense(env, lp, p), 0);
  return lp;
}

// The solution in the user's terms, through the solution query.
struct user_soln {
  std::vector<double> x, slack, pi, dj;
  double obj = 0;
};

inline user_soln read_solution(VNTENVptr env, VNTLPptr lp, const dense_lp &p) {
  const size_t m = p.rhs.size(), n = p.obj.size();
  user_soln u;
  u.x.resize(n);
  u.dj.resize(n);
  u.pi.resize(m);
  u.slack.resize(m);
  int stat = 0;
  EXPECT_EQ(VNTsolution(env, lp, &stat, &u.obj, u.x.data(), u.pi.data(), u.slack.data(), u.dj.data()), 0);
  EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
  return u;
}

// KKT conditions of the user's problem at u within tol.
// Exactly one basic variable per row in the basis query.
inline void expect_one_basic_per_row(VNTENVptr env, VNTLPptr lp, int ncols, int nrows) {
  std::vector<int> cstat(static_cast<size_t>(ncols)), rstat(static_cast<size_t>(nrows));
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  int basic = 0;
  for (int v : cstat) basic += v == 1;
  for (int v : rstat) basic += v == 1;
  EXPECT_EQ(basic, nrows);
}

inline void expect_kkt(const dense_lp &p, const user_soln &u, double tol = 1e-6) {
  const int m = int(p.rhs.size()), n = int(p.obj.size());
  const double sg = p.objsen;
  double z = 0;
  for (int j = 0; j < n; ++j) {
    const double x = u.x[size_t(j)], l = p.lb[size_t(j)], h = p.ub[size_t(j)];
    EXPECT_GE(x, l - tol) << p.name << " column " << j;
    EXPECT_LE(x, h + tol) << p.name << " column " << j;
    z += p.obj[size_t(j)] * x;
    // Reduced cost recomputed from the duals.
    double d = p.obj[size_t(j)];
    for (int i = 0; i < m; ++i) d -= p.a[size_t(i)][size_t(j)] * u.pi[size_t(i)];
    EXPECT_NEAR(d, u.dj[size_t(j)], tol) << p.name << " reduced cost " << j;
    const double ds = sg * d;  // minimisation sign
    if (x > l + tol) {
      EXPECT_LE(ds, tol) << p.name << " column " << j << " above its lower bound";
    }
    if (x < h - tol) {
      EXPECT_GE(ds, -tol) << p.name << " column " << j << " below its upper bound";
    }
  }
  EXPECT_NEAR(z, u.obj, tol * (1 + std::fabs(z))) << p.name;
  for (int i = 0; i < m; ++i) {
    double ax = 0;
    for (int j = 0; j < n; ++j) ax += p.a[size_t(i)][size_t(j)] * u.x[size_t(j)];
    double lo = -INF, hi = INF;
    const double r = p.rhs[size_t(i)];
    switch (p.sense[size_t(i)]) {
      case 'L': hi = r; break;
      case 'G': lo = r; break;
      case 'E': lo = hi = r; break;
      default: {
        const double g = p.rng[size_t(i)];
        lo = g >= 0 ? r : r + g;
        hi = g >= 0 ? r + g : r;
      }
    }
    EXPECT_NEAR(u.slack[size_t(i)], p.sense[size_t(i)] == 'R' ? ax - r : r - ax, tol) << p.name << " slack " << i;
    EXPECT_GE(ax, lo - tol) << p.name << " row " << i;
    EXPECT_LE(ax, hi + tol) << p.name << " row " << i;
    const double ys = sg * u.pi[size_t(i)];  // minimisation sign
    if (ax > lo + tol) {
      EXPECT_LE(ys, tol) << p.name << " row " << i << " above its lower limit";
    }
    if (ax < hi - tol) {
      EXPECT_GE(ys, -tol) << p.name << " row " << i << " below its upper limit";
    }
  }
}

// Runs optimize on the loaded p: the call succeeds with the expected status
// and an optimum has the expected objective and passes the KKT check. True
// for a checked optimum (its solution in *out when given).
inline bool solved_as_expected(VNTENVptr env, VNTLPptr lp, const dense_lp &p, int (*optimize)(VNTENVptr, VNTLPptr),
                               const std::string &errors, user_soln *out = nullptr) {
  const int rc = optimize(env, lp);
  EXPECT_EQ(rc, 0) << errors;
  if (rc != 0) return false;
  EXPECT_TRUE(status_matches(lp->status, p.status)) << lp->status;
  if (p.status != VNT_STAT_OPTIMAL || lp->status != VNT_STAT_OPTIMAL) return false;
  const user_soln u = read_solution(env, lp, p);
  EXPECT_NEAR(u.obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
  expect_kkt(p, u);
  if (out) *out = u;
  return true;
}

// Environment with the results, warning and error channels collected and
// one empty problem.
class LpOptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warnings, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, collect), 0);
    lp = VNTcreateprob(env, &st, "t");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  static void collect(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }
  // A fresh problem holding p, with presolve off and the scaling given.
  void reload(const dense_lp &p, int scaind) {
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, p.name.c_str());
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, scaind), 0);
    ASSERT_EQ(load_dense(env, lp, p), 0);
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string results, warnings, errors;
};

// min -x - y  s.t. x + 2y <= 4, 3x + y <= 6: optimum (1.6, 1.2), -2.8.
inline dense_lp two_by_two() {
  dense_lp p;
  p.name = "two_by_two";
  p.obj = {-1, -1};
  p.lb = {0, 0};
  p.ub = {INF, INF};
  p.a = {{1, 2}, {3, 1}};
  p.rhs = {4, 6};
  p.sense = "LL";
  p.objval = -2.8;
  return p;
}

// Small LPs with their statuses and optima (independent of the method).
inline std::vector<dense_lp> lp_table() {
  std::vector<dense_lp> t;
  t.push_back(two_by_two());
  {
    dense_lp p = two_by_two();
    p.name = "maximisation";
    p.objsen = -1;
    p.obj = {1, 1};
    p.objval = 2.8;
    t.push_back(p);
  }
  {
    // Dual feasible from the start: min x + y, x + 2y >= 4, 3x + y >= 6.
    dense_lp p = two_by_two();
    p.name = "covering";
    p.obj = {1, 1};
    p.sense = "GG";
    p.objval = 2.8;
    t.push_back(p);
  }
  {
    dense_lp p = two_by_two();
    p.name = "infeasible";
    p.a = {{1, 1}, {1, 1}};
    p.rhs = {5, 3};
    p.sense = "GL";
    p.status = VNT_STAT_INFEASIBLE;
    t.push_back(p);
  }
  {
    dense_lp p;
    p.name = "unbounded";
    p.obj = {-1, 0};
    p.lb = {0, 0};
    p.ub = {INF, INF};
    p.a = {{1, -1}};
    p.rhs = {1};
    p.sense = "L";
    p.status = VNT_STAT_UNBOUNDED;
    t.push_back(p);
  }
  {
    dense_lp p;
    p.name = "unbounded_free_column";
    p.obj = {1, 1};
    p.lb = {-INF, 0};
    p.ub = {INF, INF};
    p.a = {{1, 1}};
    p.rhs = {1};
    p.sense = "L";
    p.status = VNT_STAT_UNBOUNDED;
    t.push_back(p);
  }
  {
    // Four constraints through the optimal vertex (1, 1).
    dense_lp p;
    p.name = "degenerate";
    p.obj = {-1, -1};
    p.lb = {0, 0};
    p.ub = {INF, INF};
    p.a = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}};
    p.rhs = {1, 1, 2, 3, 3};
    p.sense = "LLLLL";
    p.objval = -2;
    t.push_back(p);
  }
  {
    // Free columns, a free row, an empty row and an empty column.
    dense_lp p;
    p.name = "free_and_empty";
    p.obj = {1, -1, 2, -3};
    p.lb = {-INF, -INF, 0, 0};
    p.ub = {INF, INF, INF, 4};
    p.a = {{1, 1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}};
    p.rhs = {2, 0, 1e20, 5};
    p.sense = "EGLL";
    p.objval = -12;  // x = (1, 1, 0, 4)
    t.push_back(p);
  }
  {
    // Ranged rows with positive and negative ranges.
    dense_lp p;
    p.name = "ranged";
    p.obj = {-2, -1, 1};
    p.lb = {0, 0, 0};
    p.ub = {INF, INF, INF};
    p.a = {{1, 1, 0}, {1, -1, 0}, {0, 1, 1}};
    p.rhs = {1, 3, 2};
    p.rng = {3, -4, 2};
    p.sense = "RRR";
    p.objval = -6;  // x + y in [1, 4], x - y in [-1, 3], y + z in [2, 4]: e.g. (3, 1, 1)
    t.push_back(p);
  }
  {
    // Equality rows, boxed and upper-bounded columns, negative bounds.
    dense_lp p;
    p.name = "boxed_equality";
    p.obj = {3, -2, 1, -1};
    p.lb = {-2, -5, -INF, 0};
    p.ub = {4, 3, 2, 1};
    p.a = {{1, 1, 1, 0}, {1, -1, 0, 1}, {0, 1, 1, 1}};
    p.rhs = {1, 0, 2};
    p.sense = "EEG";
    p.objval = -3;  // (0, 1, 0, 1)
    t.push_back(p);
  }
  {
    dense_lp p = two_by_two();
    p.name = "infeasible_equality";
    p.a = {{1, 1}, {1, 1}};
    p.rhs = {1, 2};
    p.sense = "EE";
    p.status = VNT_STAT_INFEASIBLE;
    t.push_back(p);
  }
  {
    // A fixed column and bounds that make every row slack.
    dense_lp p;
    p.name = "fixed_column";
    p.obj = {1, -1, 2};
    p.lb = {2, 0, 0};
    p.ub = {2, 1, 3};
    p.a = {{1, 1, 1}, {1, -1, 0}};
    p.rhs = {10, -5};
    p.sense = "LG";
    p.objval = 1;
    t.push_back(p);
  }
  {
    // The two-by-two rows multiplied by 1000 and 0.001: solved scaled,
    // reported in the user's units.
    dense_lp p = two_by_two();
    p.name = "badly_scaled";
    p.a = {{1000, 2000}, {0.003, 0.001}};
    p.rhs = {4000, 0.006};
    t.push_back(p);
  }
  {
    // Assignment: equality rows whose coefficients are all 1 (the dual
    // crash makes the cheapest column of such a row basic); rank 3 of 4.
    dense_lp p;
    p.name = "assignment";
    p.obj = {4, 1, 2, 3};  // x11 x12 x21 x22
    p.lb = {0, 0, 0, 0};
    p.ub = {INF, INF, INF, INF};
    p.a = {{1, 1, 0, 0}, {0, 0, 1, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    p.rhs = {1, 1, 1, 1};
    p.sense = "EEEE";
    p.objval = 3;
    t.push_back(p);
  }
  {
    // No feasible point and an improving ray (1, 1): the dual is infeasible
    // too, and the answer is infeasible, not unbounded.
    dense_lp p;
    p.name = "infeasible_with_improving_ray";
    p.obj = {-1, -1};
    p.lb = {0, 0};
    p.ub = {INF, INF};
    p.a = {{1, -1}, {1, -1}};
    p.rhs = {1, -1};
    p.sense = "GL";
    p.status = VNT_STAT_INFEASIBLE;
    t.push_back(p);
  }
  {
    // Rows that no point meets (x + y >= 5 and x + y <= 3) beside a column
    // whose cost falls without limit once it has crossed a violated row
    // (z >= 2): a phase 1 that weighs the objective meets the ray there.
    dense_lp p;
    p.name = "infeasible_with_ray_past_a_violation";
    p.obj = {0, 0, -1};
    p.lb = {0, 0, 0};
    p.ub = {INF, INF, INF};
    p.a = {{1, 1, 0}, {1, 1, 0}, {0, 0, 1}};
    p.rhs = {5, 3, 2};
    p.sense = "GLG";
    p.status = VNT_STAT_INFEASIBLE;
    t.push_back(p);
  }
  {
    // Violated rows at the start (x + y >= 1, z >= 2) and an improving ray
    // in z: unbounded once feasible.
    dense_lp p;
    p.name = "unbounded_from_a_violated_start";
    p.obj = {1, 1, -1};
    p.lb = {0, 0, 0};
    p.ub = {INF, INF, INF};
    p.a = {{1, 1, 0}, {0, 0, 1}};
    p.rhs = {1, 2};
    p.sense = "GG";
    p.status = VNT_STAT_UNBOUNDED;
    t.push_back(p);
  }
  {
    // x + y >= 10 with x, y in [0, 3] boxed, and an 'E' row.
    dense_lp p;
    p.name = "boxes_too_small";
    p.obj = {1, 2, 0};
    p.lb = {0, 0, -1};
    p.ub = {3, 3, 1};
    p.a = {{1, 1, 0}, {0, 1, 1}, {1, 0, -1}};
    p.rhs = {10, 1, 0};
    p.sense = "GEL";
    p.status = VNT_STAT_INFEASIBLE;
    t.push_back(p);
  }
  {
    // Badly scaled: 1e3 x <= 1, 1e-3 y >= 2, x + 1e4 y <= 5.
    dense_lp p;
    p.name = "scaled_infeasible";
    p.obj = {-1, 1};
    p.lb = {0, 0};
    p.ub = {INF, INF};
    p.a = {{1e3, 0}, {0, 1e-3}, {1, 1e4}};
    p.rhs = {1, 2, 5};
    p.sense = "LGL";
    p.status = VNT_STAT_INFEASIBLE;
    t.push_back(p);
  }
  {
    dense_lp p;
    p.name = "maximise_along_two";
    p.objsen = -1;
    p.obj = {1, 2, 0};
    p.lb = {0, 0, 0};
    p.ub = {INF, INF, 4};
    p.a = {{1, -1, 1}, {-2, 1, 0}, {1, 1, 1}};
    p.rhs = {2, 3, 1};
    p.sense = "LLG";
    p.status = VNT_STAT_UNBOUNDED;
    t.push_back(p);
  }
  {
    dense_lp p;
    p.name = "ranged_and_equal";
    // x = y, z - y in [0, 4], x + z >= 1: the ray (1, 1, 1) lowers -x - z.
    p.obj = {-1, 0, -1};
    p.lb = {0, -INF, 0};
    p.ub = {INF, INF, INF};
    p.a = {{1, -1, 0}, {0, -1, 1}, {1, 0, 1}};
    p.rhs = {0, 0, 1};
    p.rng = {0, 4, 0};
    p.sense = "ERG";
    p.status = VNT_STAT_UNBOUNDED;
    t.push_back(p);
  }
  return t;
}

// What a stop request does to an optimizer (where: its callback code): a
// terminate flag set before the run gives status 13; a callback that asks
// to stop after the first iteration gives 13 after exactly one iteration.
struct stop_count {
  int where = 0;
  int calls = 0;
};
inline int stop_after_first(VNTCENVptr, void *, int wherefrom, void *handle) {
  auto *c = static_cast<stop_count *>(handle);
  ++c->calls;
  return wherefrom == c->where ? 1 : 0;
}
inline void expect_stop_requests(VNTENVptr env, VNTLPptr lp, int (*optimize)(VNTENVptr, VNTLPptr), int where) {
  {
    ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
    volatile int flag = 1;
    ASSERT_EQ(VNTsetterminate(env, &flag), 0);
    ASSERT_EQ(optimize(env, lp), 0);
    EXPECT_EQ(lp->status, VNT_STAT_ABORT_USER);
    ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
  }
  {
    // The loop's callback (presolve, which calls it too, left out).
    ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    stop_count c;
    c.where = where;
    ASSERT_EQ(VNTsetlpcallbackfunc(env, stop_after_first, &c), 0);
    ASSERT_EQ(optimize(env, lp), 0);
    EXPECT_EQ(lp->status, VNT_STAT_ABORT_USER);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(lp->soln->itcnt, 1);
    ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  }
}

// A MIP is refused with 1017, reported on the error channel.
inline void expect_mip_refused(VNTENVptr env, VNTLPptr lp, int (*optimize)(VNTENVptr, VNTLPptr),
                               const std::string &errors) {
  ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
  const double zero = 0, one = 1;
  ASSERT_EQ(VNTnewcols(env, lp, 1, &zero, &zero, &one, "I", nullptr), 0);
  EXPECT_EQ(optimize(env, lp), VNTERR_NOT_FOR_MIP);
  EXPECT_NE(errors.find("1017"), std::string::npos) << errors;
}
