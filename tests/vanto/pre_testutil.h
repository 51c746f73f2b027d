// Helpers of the presolve tests: an environment whose channels are
// captured, a small LP loaded from a dense description with its presolve
// record built, independent recomputations of what the record keeps
// incrementally (activity sums), and a generator of small random LPs.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "env.h"
#include "lp.h"
#include "param.h"
#include "pre.h"
#include "pre_reductions.h"

class PreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, collect), 0);
    lp = VNTcreateprob(env, &st, "t");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) {
      pre_free_presolve(env, lp);
      VNTfreeprob(env, &lp);
    }
    if (env) VNTcloseVANTO(&env);
  }
  static void collect(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }

  // Loads p and builds its presolve record with the activity sums.
  presolvestate *record_of(const dense_lp &p) {
    EXPECT_EQ(load_dense(env, lp, p), 0);
    EXPECT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
    presolvestate *ps = lp->presolve;
    if (ps) pre_compute_row_activities(ps, env_clock(env));
    return ps;
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string results, errors;
};

// Activity sums of the record recomputed from scratch with the record's
// current bounds, without the outward widening.
struct plain_sums {
  std::vector<double> max_act, min_act;
  std::vector<int> max_inf, min_inf;
};

inline plain_sums recompute_sums(const presolvestate *ps) {
  plain_sums s;
  const size_t m = size_t(ps->nrows);
  s.max_act.assign(m, 0.0);
  s.min_act.assign(m, 0.0);
  s.max_inf.assign(m, 0);
  s.min_inf.assign(m, 0);
  for (int j = 0; j < ps->ncols; ++j) {
    if (ps->col_len[j] <= 0) continue;
    const double l = ps->lb[j], u = ps->ub[j];
    for (int64_t k = ps->col_beg[j]; k < ps->col_end[j]; ++k) {
      const int i = ps->row_ind[k];
      if (ps->row_len[i] <= 0) continue;
      const double a = ps->col_val[k];
      const double hi = a > 0 ? u : l, lo = a > 0 ? l : u;
      if (std::fabs(hi) >= 1e20)
        ++s.max_inf[size_t(i)];
      else
        s.max_act[size_t(i)] += a * hi;
      if (std::fabs(lo) >= 1e20)
        ++s.min_inf[size_t(i)];
      else
        s.min_act[size_t(i)] += a * lo;
    }
  }
  return s;
}

// The record's sums of the active rows equal a recomputation (finite parts
// within tol, counts exactly).
inline void expect_sums_consistent(const presolvestate *ps, double tol, const std::string &where) {
  const plain_sums s = recompute_sums(ps);
  for (int i = 0; i < ps->nrows; ++i) {
    if (ps->row_len[i] <= 0) continue;
    EXPECT_EQ(ps->max_inf[i], s.max_inf[size_t(i)]) << where << " row " << i;
    EXPECT_EQ(ps->min_inf[i], s.min_inf[size_t(i)]) << where << " row " << i;
    EXPECT_NEAR(ps->max_act[i], s.max_act[size_t(i)], tol) << where << " row " << i;
    EXPECT_NEAR(ps->min_act[i], s.min_act[size_t(i)], tol) << where << " row " << i;
  }
}

// The kinds of the LP reduction stack, newest first.
inline std::vector<int> stack_kinds(const presolvestate *ps) {
  std::vector<int> k;
  for (const reductionrec *r = ps->red_stack; r; r = r->next) k.push_back(r->kind);
  return k;
}

// ---- random small LPs ----------------------------------------------------------

// A small generator of its own (the tests must not depend on the library's).
struct test_rng {
  uint64_t s;
  explicit test_rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
  int below(int n) { return int(next() % uint64_t(n)); }
  bool chance(double p) { return unit() < p; }
  // Small integers keep the optimum well conditioned.
  double coef() {
    double v = double(1 + below(9));
    return chance(0.5) ? -v : v;
  }
};

// What a generated LP is made to show.
enum class gen_shape { random, infeasible, unbounded };

// A random sparse LP with fixed, free and boxed columns, empty and
// singleton rows, ranged rows and empty columns. A random feasible point
// x0 inside the bounds fixes the right-hand sides so that the LP is
// feasible, unless the shape asks for an infeasible or unbounded one.
inline dense_lp random_lp(uint64_t seed, gen_shape shape = gen_shape::random) {
  test_rng g(seed);
  dense_lp p;
  p.name = "random" + std::to_string(seed);
  const int m = 2 + g.below(9), n = 2 + g.below(10);
  p.objsen = g.chance(0.3) ? -1 : 1;
  std::vector<double> x0(static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) {
    const int kind = g.below(10);
    double l = -double(g.below(5)), u = l + 1 + double(g.below(6));
    if (kind == 0) {  // fixed
      u = l;
    } else if (kind == 1) {  // free
      l = -INF;
      u = INF;
    } else if (kind == 2) {
      u = INF;
    } else if (kind == 3) {
      l = -INF;
    }
    p.lb.push_back(l);
    p.ub.push_back(u);
    const double lo = l > -INF ? l : (u < INF ? u - 3 : -2), hi = u < INF ? u : lo + 3;
    x0[size_t(j)] = lo + double(g.below(int(hi - lo) + 1));
    // Costs keep columns with an infinite bound bounded in the direction the
    // objective favours unless a row stops them; the dual simplex sorts out
    // the rest.
    p.obj.push_back(g.chance(0.2) ? 0.0 : g.coef());
  }
  p.a.assign(size_t(m), std::vector<double>(size_t(n), 0.0));
  for (int i = 0; i < m; ++i) {
    const int shape_of_row = g.below(10);
    if (shape_of_row == 0) continue;  // empty row
    if (shape_of_row == 1) {          // singleton row
      p.a[size_t(i)][size_t(g.below(n))] = g.coef();
      continue;
    }
    for (int j = 0; j < n; ++j)
      if (g.chance(0.45)) p.a[size_t(i)][size_t(j)] = g.coef();
  }
  // An empty column now and then.
  if (g.chance(0.3)) {
    const int j = g.below(n);
    for (int i = 0; i < m; ++i) p.a[size_t(i)][size_t(j)] = 0;
  }
  // At least one entry (the API refuses an empty matrix array).
  p.a[size_t(g.below(m))][size_t(g.below(n))] = g.coef();
  for (int i = 0; i < m; ++i) {
    double ax = 0;
    for (int j = 0; j < n; ++j) ax += p.a[size_t(i)][size_t(j)] * x0[size_t(j)];
    const int s = g.below(8);
    const double slackroom = double(g.below(4));
    if (s <= 2) {
      p.sense += 'L';
      p.rhs.push_back(ax + slackroom);
      p.rng.push_back(0);
    } else if (s <= 4) {
      p.sense += 'G';
      p.rhs.push_back(ax - slackroom);
      p.rng.push_back(0);
    } else if (s <= 5) {
      p.sense += 'E';
      p.rhs.push_back(ax);
      p.rng.push_back(0);
    } else {
      // Ranged row [ax - a, ax + b] written with either sign of the range.
      const double below = double(g.below(3)), above = double(g.below(3));
      p.sense += 'R';
      if (g.chance(0.5)) {
        p.rhs.push_back(ax - below);
        p.rng.push_back(below + above);
      } else {
        p.rhs.push_back(ax + above);
        p.rng.push_back(-(below + above));
      }
    }
  }
  if (shape == gen_shape::infeasible) {
    // Two rows that contradict each other on one column, or an empty row
    // that excludes zero.
    const int j = g.below(n);
    std::vector<double> row(size_t(n), 0.0);
    row[size_t(j)] = 1;
    p.a.push_back(row);
    p.a.push_back(row);
    p.sense += "LG";
    p.rhs.push_back(x0[size_t(j)]);
    p.rhs.push_back(x0[size_t(j)] + 2);
    p.rng.push_back(0);
    p.rng.push_back(0);
  } else if (shape == gen_shape::unbounded) {
    // A column that improves the objective without end: in no row, or in
    // rows that its direction only loosens.
    std::vector<double> col(size_t(p.rhs.size()), 0.0);
    const double dir = g.chance(0.5) ? 1.0 : -1.0;  // direction of travel
    for (size_t i = 0; i < col.size(); ++i) {
      if (!g.chance(0.4)) continue;
      const char s = p.sense[i];
      if (s == 'L') col[i] = -dir * double(1 + g.below(3));
      if (s == 'G') col[i] = dir * double(1 + g.below(3));
    }
    for (size_t i = 0; i < col.size(); ++i) p.a[i].push_back(col[i]);
    p.obj.push_back(-dir * double(p.objsen) * double(1 + g.below(4)));
    p.lb.push_back(dir > 0 ? 0 : -INF);
    p.ub.push_back(dir > 0 ? INF : 0);
  }
  return p;
}
