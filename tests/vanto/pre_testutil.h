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
#include "base/env.h"
#include "problem/prob_lp.h"
#include "base/param.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

// LpOptTest's environment and problem; the presolve record is freed first.
class PreFixture : public LpOptTest {
 protected:
  void TearDown() override {
    if (lp) pre_free_presolve(env, lp);
    LpOptTest::TearDown();
  }

  // Loads p and builds its presolve record with the activity sums.
  presolvestate *record_of(const dense_lp &p) {
    EXPECT_EQ(load_dense(env, lp, p), 0);
    EXPECT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
    presolvestate *ps = lp->presolve;
    if (ps) pre_compute_row_activities(ps, env_clock(env));
    return ps;
  }

  // As record_of, with rows named "r0", "r1", ... and columns "x0", ...
  presolvestate *named_record_of(const dense_lp &p) {
    EXPECT_EQ(load_dense(env, lp, p), 0);
    for (int key : {0, 1}) {
      const int n = key ? int(p.obj.size()) : int(p.rhs.size());
      std::vector<std::string> names;
      std::vector<char *> ptrs;
      std::vector<int> idx;
      for (int k = 0; k < n; ++k) names.push_back((key ? "x" : "r") + std::to_string(k));
      for (int k = 0; k < n; ++k) {
        ptrs.push_back(names[size_t(k)].data());
        idx.push_back(k);
      }
      EXPECT_EQ(key ? VNTchgcolname(env, lp, n, idx.data(), ptrs.data())
                    : VNTchgrowname(env, lp, n, idx.data(), ptrs.data()),
                0);
    }
    EXPECT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
    presolvestate *ps = lp->presolve;
    if (ps) pre_compute_row_activities(ps, env_clock(env));
    return ps;
  }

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

// The tests name reduction kinds without the enumeration's prefix.
using enum pre_kind;

// A reduction kind in a failure message: its number.
inline void PrintTo(pre_kind k, std::ostream *os) { *os << "pre_kind(" << int(k) << ")"; }

// The kinds of the LP reduction stack, newest first.
inline std::vector<pre_kind> stack_kinds(const presolvestate *ps) {
  std::vector<pre_kind> k;
  for (const reductionrec *r = ps->red_stack; r; r = r->next) k.push_back(r->kind);
  return k;
}

// Small LPs whose fate presolve decides alone: x0 + x1 <= 2 with both
// columns fixed (1 and 2), an infeasible row once they go; a column of
// cost -1 in no row, unbounded above; and the two together.
inline dense_lp presolve_infeasible_lp() {
  dense_lp p;
  p.obj = {1, 1};
  p.lb = {1, 2};
  p.ub = {1, 2};
  p.a = {{1, 1}};
  p.rhs = {2};
  p.sense = "L";
  return p;
}
inline dense_lp presolve_unbounded_lp() {
  dense_lp p;
  p.obj = {1, -1};
  p.lb = {0, 0};
  p.ub = {INF, INF};
  p.a = {{1, 0}};
  p.rhs = {1};
  p.sense = "G";
  return p;
}
// The infeasible row of presolve_infeasible_lp beside the unbounded column of
// presolve_unbounded_lp: a model with no feasible point whose dual
// reductions alone find a column free to improve the objective without end.
inline dense_lp presolve_infeasible_with_free_column_lp() {
  dense_lp p;
  p.obj = {1, 1, -1};
  p.lb = {1, 2, 0};
  p.ub = {1, 2, INF};
  p.a = {{1, 1, 0}};
  p.rhs = {2};
  p.sense = "L";
  return p;
}

// ---- one reduction step on a small LP ----------------------------------------

#include <functional>

// A step of the presolve as the driver calls it.
using step_fn = std::function<int(vntenv *, presolvestate *)>;

// An LP from bounds, dense rows, right-hand sides and senses (costs 0 unless
// given).
inline dense_lp lp_of(std::vector<double> lb, std::vector<double> ub, std::vector<std::vector<double>> a,
                      std::vector<double> rhs, std::string sense, std::vector<double> obj = {}) {
  dense_lp p;
  p.lb = std::move(lb);
  p.ub = std::move(ub);
  p.obj = obj.empty() ? std::vector<double>(p.lb.size(), 0.0) : std::move(obj);
  p.a = std::move(a);
  p.rhs = std::move(rhs);
  p.sense = std::move(sense);
  return p;
}

inline const double NaN = std::nan("");

// One step on one LP and what it must leave behind.
struct step_case {
  const char *name;
  dense_lp lp;
  int status;
  std::vector<pre_kind> kinds;  // reduction records, newest first
  std::string rows;          // per row: 'k' kept, 'r' removed
  std::vector<double> lb, ub;  // column bounds afterwards (NaN: not checked; empty: none checked)
  const char *message;       // printed line, or nullptr for no output
  std::string senses = "";   // row senses afterwards (empty: not checked)
};

// Runs a step on a fresh record of the case's LP and checks status, the
// records pushed, the rows kept, the bounds, the output and the sums.
class PreStepTable : public PreFixture {
 protected:
  void run(const step_fn &step, const step_case &c) {
    SCOPED_TRACE(c.name);
    results.clear();
    pre_free_presolve(env, lp);
    presolvestate *ps = record_of(c.lp);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(step(env, ps), c.status);
    EXPECT_EQ(stack_kinds(ps), c.kinds);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(ps->row_len[i] >= 0, c.rows[i] == 'k') << "row " << i;
    for (size_t j = 0; j < c.lb.size(); ++j)
      if (!std::isnan(c.lb[j])) { EXPECT_NEAR(ps->lb[j], c.lb[j], 1e-12) << "lower bound of column " << j; }
    for (size_t j = 0; j < c.ub.size(); ++j)
      if (!std::isnan(c.ub[j])) { EXPECT_NEAR(ps->ub[j], c.ub[j], 1e-12) << "upper bound of column " << j; }
    if (c.message) {
      EXPECT_EQ(results, c.message);
    } else {
      EXPECT_EQ(results, "");
    }
    if (!c.senses.empty()) { EXPECT_EQ(std::string(ps->sense, size_t(ps->nrows)), c.senses); }
    if (c.status == 0) expect_sums_consistent(ps, 1e-9, c.name);
  }
};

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
// forcing: a row whose limit is its activity bound; dependent: two
// equality rows and their sum; implied_free: a free column singleton with a
// cost in an equality row.
enum class gen_shape { random, infeasible, unbounded, aggregate, forcing, dependent, implied_free };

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
  if (shape == gen_shape::forcing) {
    // Rows whose minimum (or maximum) activity is finite get it as their
    // limit: every column of the row then sits at a bound.
    for (int i = 0; i < m; ++i) {
      if (!g.chance(0.5)) continue;
      double lo = 0, hi = 0;
      bool lofin = true, hifin = true;
      for (int j = 0; j < n; ++j) {
        const double a = p.a[size_t(i)][size_t(j)];
        if (a == 0) continue;
        const double l = p.lb[size_t(j)], u = p.ub[size_t(j)];
        const double dn = a > 0 ? l : u, up = a > 0 ? u : l;
        if (std::fabs(dn) >= INF) lofin = false; else lo += a * dn;
        if (std::fabs(up) >= INF) hifin = false; else hi += a * up;
      }
      if (lofin) {
        p.sense[size_t(i)] = 'L';
        p.rhs[size_t(i)] = lo;
        p.rng[size_t(i)] = 0;
      } else if (hifin) {
        p.sense[size_t(i)] = 'G';
        p.rhs[size_t(i)] = hi;
        p.rng[size_t(i)] = 0;
      }
    }
  } else if (shape == gen_shape::dependent && m >= 2) {
    // Two rows made equalities at x0, and their sum (or difference) added.
    const int r0 = g.below(m), r1 = (r0 + 1 + g.below(m - 1)) % m;
    const double f = g.chance(0.5) ? 1.0 : -2.0;
    std::vector<double> sum(size_t(n), 0.0);
    double rhs = 0;
    for (int r : {r0, r1}) {
      double ax = 0;
      for (int j = 0; j < n; ++j) ax += p.a[size_t(r)][size_t(j)] * x0[size_t(j)];
      p.sense[size_t(r)] = 'E';
      p.rhs[size_t(r)] = ax;
      p.rng[size_t(r)] = 0;
      const double w = r == r0 ? 1.0 : f;
      for (int j = 0; j < n; ++j) sum[size_t(j)] += w * p.a[size_t(r)][size_t(j)];
      rhs += w * ax;
    }
    p.a.push_back(sum);
    p.sense += 'E';
    p.rhs.push_back(rhs);
    p.rng.push_back(0);
  } else if (shape == gen_shape::implied_free) {
    // A free column with a cost, alone in a row made an equality at x0.
    const int r = g.below(m);
    double ax = 0;
    for (int j = 0; j < n; ++j) ax += p.a[size_t(r)][size_t(j)] * x0[size_t(j)];
    const double a = g.coef(), xf = double(g.below(5)) - 2;
    for (int i = 0; i < m; ++i) p.a[size_t(i)].push_back(i == r ? a : 0.0);
    p.sense[size_t(r)] = 'E';
    p.rhs[size_t(r)] = ax + a * xf;
    p.rng[size_t(r)] = 0;
    p.obj.push_back(g.coef());
    p.lb.push_back(-INF);
    p.ub.push_back(INF);
  } else if (shape == gen_shape::infeasible) {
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
  } else if (shape == gen_shape::aggregate) {
    // Doubleton equality rows between two columns, and a column with wide
    // bounds that lives in one or two equality rows (implied free there).
    const int pairs = 1 + g.below(3);
    for (int k = 0; k < pairs; ++k) {
      const int i = g.below(n), j = (i + 1 + g.below(n - 1)) % n;
      std::vector<double> row(size_t(n), 0.0);
      row[size_t(i)] = g.coef();
      row[size_t(j)] = g.coef();
      p.a.push_back(row);
      p.sense += 'E';
      p.rhs.push_back(row[size_t(i)] * x0[size_t(i)] + row[size_t(j)] * x0[size_t(j)]);
      p.rng.push_back(0);
    }
    const double y0 = double(g.below(5));
    const int rows_of_y = 1 + g.below(2);
    std::vector<double> col(p.rhs.size(), 0.0);
    for (int k = 0; k < rows_of_y; ++k) {
      std::vector<double> row(size_t(n), 0.0);
      double ax = 0;
      for (int j = 0; j < n; ++j)
        if (g.chance(0.4) && p.lb[size_t(j)] > -INF && p.ub[size_t(j)] < INF) {
          row[size_t(j)] = g.coef();
          ax += row[size_t(j)] * x0[size_t(j)];
        }
      const double a = g.coef();
      p.a.push_back(row);
      col.push_back(a);
      p.sense += 'E';
      p.rhs.push_back(ax + a * y0);
      p.rng.push_back(0);
    }
    for (size_t i = 0; i < col.size(); ++i) p.a[i].push_back(col[i]);
    p.obj.push_back(g.chance(0.5) ? 0.0 : g.coef());
    p.lb.push_back(y0 - 1000);
    p.ub.push_back(y0 + 1000);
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

// A random LP (as random_lp) with parallel rows and duplicate columns
// added: rows that are multiples of an existing one with every sense and
// offsets that make them looser, tighter, equal, a range with a gap or
// contradictory; columns that are multiples of an existing one with
// proportional or other costs and every kind of bounds.
inline dense_lp parallel_lp(uint64_t seed) {
  dense_lp p = random_lp(seed);
  test_rng g(seed * 7 + 3);
  const size_t m = p.rhs.size(), n = p.obj.size();
  static constexpr double factors[] = {1, 2, -1, 0.5, -2, 3};
  auto factor = [&]() { return factors[g.below(6)]; };
  for (int t = 1 + g.below(3); t > 0; --t) {
    const size_t i = size_t(g.below(int(m)));
    if (p.sense[i] == 'R') continue;
    const double e = factor();
    static constexpr char seen_senses[] = {'L', 'G', 'E'};
    static constexpr double offsets[] = {-1, 0, 0, 1, 2, 5, 8};
    const char seen = seen_senses[g.below(3)];
    // An equality copy is mostly consistent; other offsets loosen more often
    // than they tighten.
    const double off = seen == 'E' && g.chance(0.8) ? 0.0 : offsets[g.below(7)];
    std::vector<double> row(n);
    for (size_t j = 0; j < n; ++j) row[j] = e * p.a[i][j];
    p.a.push_back(row);
    p.rhs.push_back(e * (p.rhs[i] + off));
    p.rng.push_back(0);
    p.sense += e > 0 || seen == 'E' ? seen : (seen == 'L' ? 'G' : 'L');
  }
  for (int t = 1 + g.below(3); t > 0; --t) {
    const size_t j = size_t(g.below(int(n)));
    const double J = factor();
    for (auto &row : p.a) row.push_back(row[j] / J);
    p.obj.push_back(g.chance(0.6) ? p.obj[j] / J : p.obj[j] / J + g.coef());
    struct bounds {
      double l, u;
    };
    static constexpr bounds kinds[] = {{0, INF}, {-INF, 0}, {-INF, INF}, {0, 4}, {-3, 3}, {-INF, 2}, {-2, INF}};
    const bounds b = kinds[g.below(7)];
    p.lb.push_back(b.l);
    p.ub.push_back(b.u);
  }
  return p;
}

// ---- the presolve road, step by step -----------------------------------------

#include <algorithm>

#include "presolve/pre_outcome.h"
#include "presolve/pre_unpresolve.h"
#include "problem/prob_records.h"
#include "vanto/vanto_params.h"

// KKT conditions of the user's problem (its unscaled data) at given values
// in the user's conventions: x per structural column, slack per row (rhs -
// Ax, a ranged row Ax - rhs), pi per row, dj per column, signs of the user's
// objective. Tolerances are tol relative to the magnitudes involved.
// Returns the number of violated conditions (each also reported once).
inline int kkt_violations(const lpdata *d, const std::vector<double> &x, const std::vector<double> &slack,
                          const std::vector<double> &pi, const std::vector<double> &dj, double tol,
                          const std::string &who) {
  const int m = d->nrows, n = d->ncols;
  const double sg = d->objsen;
  int bad = 0;
  auto fail = [&](const std::string &what, double have, double want) {
    if (bad++ < 5) ADD_FAILURE() << who << ": " << what << " is " << have << ", expected " << want;
  };
  std::vector<double> ax(size_t(m), 0.0), axscale(size_t(m), 1.0);
  for (int j = 0; j < n; ++j) {
    const double l = d->lb[j], u = d->ub[j], xj = x[size_t(j)];
    const double tl = tol * std::max(1.0, std::fabs(l)), tu = tol * std::max(1.0, std::fabs(u));
    if (xj < l - tl) fail("x" + std::to_string(j) + " below its lower bound", xj, l);
    if (xj > u + tu) fail("x" + std::to_string(j) + " above its upper bound", xj, u);
    double d_j = d->obj[j], dscale = std::max(1.0, std::fabs(d->obj[j]));
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) {
      const int i = d->matind[k];
      ax[size_t(i)] += d->matval[k] * xj;
      axscale[size_t(i)] = std::max(axscale[size_t(i)], std::fabs(d->matval[k] * xj));
      d_j -= d->matval[k] * pi[size_t(i)];
      dscale = std::max(dscale, std::fabs(d->matval[k] * pi[size_t(i)]));
    }
    const double td = tol * dscale;
    if (std::fabs(d_j - dj[size_t(j)]) > td) fail("dj" + std::to_string(j) + " against c - A'pi", dj[size_t(j)], d_j);
    const double ds = sg * d_j;  // minimising sign
    if (xj > l + tl && ds > td) fail("dj" + std::to_string(j) + " of a column above its lower bound", ds, 0);
    if (xj < u - tu && ds < -td) fail("dj" + std::to_string(j) + " of a column below its upper bound", ds, 0);
  }
  for (int i = 0; i < m; ++i) {
    const double r = d->rhs[i];
    double lo = -INF, hi = INF;
    switch (d->sense[i]) {
      case 'L': hi = r; break;
      case 'G': lo = r; break;
      case 'E': lo = hi = r; break;
      default: {
        const double g = d->rngval[i];
        lo = g >= 0 ? r : r + g;
        hi = g >= 0 ? r + g : r;
      }
    }
    const double a = ax[size_t(i)], t = tol * std::max(axscale[size_t(i)], std::fabs(r));
    const double want_slack = d->sense[i] == 'R' ? a - r : r - a;
    if (std::fabs(slack[size_t(i)] - want_slack) > t) fail("slack of row " + std::to_string(i), slack[size_t(i)], want_slack);
    if (a < lo - t) fail("row " + std::to_string(i) + " below its lower limit", a, lo);
    if (a > hi + t) fail("row " + std::to_string(i) + " above its upper limit", a, hi);
    const double ys = sg * pi[size_t(i)];
    if (a > lo + t && ys > tol) fail("pi of row " + std::to_string(i) + " above its lower limit", ys, 0);
    if (a < hi - t && ys < -tol) fail("pi of row " + std::to_string(i) + " below its upper limit", ys, 0);
  }
  return bad;
}

// The statuses of a basis agree with values and reduced costs in the user's
// conventions: a nonbasic column sits at its bound with a reduced cost of
// the right sign, a basic column or row has a zero reduced cost or dual, a
// tight row is tight, and there is one basic variable per row. Returns the
// number of violations (each reported).
inline int basis_violations(const lpdata *d, const int32_t *cstat, const int32_t *rstat, const std::vector<double> &x,
                            const std::vector<double> &slack, const std::vector<double> &pi,
                            const std::vector<double> &dj, double tol, const std::string &who) {
  const double sg = d->objsen;
  int bad = 0, basic = 0;
  auto fail = [&](const std::string &what) {
    if (bad++ < 5) ADD_FAILURE() << who << ": " << what;
  };
  for (int j = 0; j < d->ncols; ++j) {
    const double ds = sg * dj[size_t(j)], xj = x[size_t(j)];
    const double t = tol * std::max(1.0, std::fabs(xj));
    const std::string c = "column " + std::to_string(j) + " status " + std::to_string(cstat[j]);
    switch (cstat[j]) {
      case 0:
        if (std::fabs(xj - d->lb[j]) > t || ds < -tol) fail(c + " at x " + std::to_string(xj) + " dj " + std::to_string(ds));
        break;
      case 2:
        if (std::fabs(xj - d->ub[j]) > t || ds > tol) fail(c + " at x " + std::to_string(xj) + " dj " + std::to_string(ds));
        break;
      case 1:
        ++basic;
        if (std::fabs(ds) > tol) fail(c + " dj " + std::to_string(ds));
        break;
      case 3:
        if (std::fabs(ds) > tol) fail(c + " dj " + std::to_string(ds));
        break;
      default: fail(c);
    }
  }
  for (int i = 0; i < d->nrows; ++i) {
    const std::string r = "row " + std::to_string(i) + " status " + std::to_string(rstat[i]);
    const double sl = slack[size_t(i)], t = tol * std::max(1.0, std::fabs(d->rhs[i]));
    if (rstat[i] == 1) {
      ++basic;
      if (std::fabs(pi[size_t(i)]) > tol) fail(r + " pi " + std::to_string(pi[size_t(i)]));
    } else if (d->sense[i] == 'R') {
      const double g = d->rngval[i], lo = std::min(0.0, g), hi = std::max(0.0, g);
      if (rstat[i] == 0 && std::fabs(sl - lo) > t) fail(r + " range value " + std::to_string(sl));
      if (rstat[i] == 2 && std::fabs(sl - hi) > t) fail(r + " range value " + std::to_string(sl));
      if (rstat[i] != 0 && rstat[i] != 2) fail(r);
    } else if (rstat[i] != 0 || std::fabs(sl) > t) {
      fail(r + " slack " + std::to_string(sl));
    }
  }
  if (basic != d->nrows) fail("basic variables " + std::to_string(basic) + " for " + std::to_string(d->nrows) + " rows");
  return bad;
}

// What one run of the road gave.
struct road_result {
  int status = -1;              // solution status of the user's problem
  double objective = 0;         // objective of the unpresolved values (status 1)
  bool reduced = false;         // a presolve record stayed
  bool unpresolved = false;     // values and basis were mapped back
  int final_iterations = -1;    // iterations of the final dual pass
  int kkt_bad = 0;              // violated KKT conditions of the unpresolved values
  double final_objective = 0;   // objective after the final pass
  std::vector<pre_kind> kinds;  // reduction kinds replayed
};

// Presolve for the dual simplex (or the method given), solve the reduced
// problem, map values and basis back (the values checked against the KKT
// conditions), install the basis and run the final dual pass on the user's
// problem.
inline road_result presolve_road(VNTENVptr env, VNTLPptr lp, double tol, const std::string &who, int method = 2) {
  road_result r;
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  const int code = pre_presolve_lp(env, lp, method);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  if (code) {
    EXPECT_EQ(lp->presolve, nullptr) << who;
    EXPECT_EQ(pre_outcome_to_status(env, lp, code, env_clock(env)), 0) << who << " code " << code;
    r.status = lp->status;
    return r;
  }
  presolvestate *ps = lp->presolve;
  if (!ps) {  // nothing reduced: the problem is solved as it is
    EXPECT_EQ(VNTdualopt(env, lp), 0);
    r.status = lp->status;
    r.objective = lp->soln ? lp->soln->objval : 0;
    return r;
  }
  r.reduced = true;
  r.kinds = stack_kinds(ps);
  if (ps->reduced) {
    EXPECT_EQ(VNTdualopt(env, ps->reduced), 0) << who;
    if (ps->reduced->status != VNT_STAT_OPTIMAL) {
      r.status = ps->reduced->status;
      return r;
    }
  }
  const lpdata *d = lp->lpdata;
  std::vector<int32_t> cstat(size_t(ps->ncols) + 1), rstat(size_t(ps->nrows) + 1);
  std::vector<double> x(size_t(ps->ncols) + 1), dj(size_t(ps->ncols) + 1), pi(size_t(ps->nrows) + 1),
      slack(size_t(ps->nrows) + 1);
  EXPECT_EQ(pre_unpresolve_statuses(env, lp, 0, rstat.data(), cstat.data()), 0) << who;
  EXPECT_EQ(pre_unpresolve_values(env, lp, 0, rstat.data(), cstat.data(), x.data(), slack.data(), pi.data(),
                                  dj.data()),
            0)
      << who;
  // To the user's conventions: duals with the objective's sign, 'G' slacks
  // as rhs - Ax, a ranged row's slack the value of its range column.
  for (int i = 0; i < d->nrows; ++i) {
    pi[size_t(i)] *= d->objsen;
    if (d->sense[i] == 'G') slack[size_t(i)] = -slack[size_t(i)];
  }
  for (int j = 0; j < d->ncols; ++j) dj[size_t(j)] *= d->objsen;
  for (int j = d->ncols; j < d->ncolsext; ++j) slack[size_t(d->matind[d->matbeg[j]])] = x[size_t(j)];
  r.kkt_bad = kkt_violations(d, x, slack, pi, dj, tol, who) +
              basis_violations(d, cstat.data(), rstat.data(), x, slack, pi, dj, tol, who);
  r.objective = d->objoffset;
  for (int j = 0; j < d->ncols; ++j) r.objective += d->obj[j] * x[size_t(j)];
  // The start installed from the same replay, then the final pass.
  EXPECT_EQ(pre_unpresolve(env, lp, 0), 0) << who;
  r.unpresolved = true;
  pre_free_presolve(env, lp);
  EXPECT_EQ(VNTdualopt(env, lp), 0) << who;
  r.status = lp->status;
  r.final_iterations = VNTgetitcnt(env, lp);
  r.final_objective = lp->soln ? lp->soln->objval : 0;
  return r;
}

// Status and objective of the user's problem solved without presolve.
inline void solve_unpresolved(VNTENVptr env, VNTLPptr lp, int *status, double *objective) {
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  EXPECT_EQ(VNTdualopt(env, lp), 0);
  *status = lp->status;
  *objective = lp->soln ? lp->soln->objval : 0;
}

// Presolve proves "infeasible or unbounded" (4) where the simplex says
// which; every other outcome must agree exactly.
inline bool statuses_agree(int with_presolve, int without) {
  if (with_presolve == without) return true;
  return with_presolve == VNT_STAT_INForUNBD && (without == VNT_STAT_INFEASIBLE || without == VNT_STAT_UNBOUNDED);
}
