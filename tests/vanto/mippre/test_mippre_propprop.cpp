// Propagation against brute force on generated small MIPs: every feasible
// point the enumerator finds lies within the propagated bounds, 1117 comes
// only for models with no feasible point found, and a row flagged redundant
// holds on every enumerated point of the propagated box.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "prop_testutil.h"

namespace {

// Draws models from a fixed-seed generator, lists the grid points that satisfy all their
// constraints, runs the propagation and compares the two. The first test sends linear rows and an
// optional set through the problem object and propagates twice, while the second hands quadratic
// rows straight to a propagation state. Both rely on the same generator and the same grid walk.
// The comparison goes one way: a bound that cuts off a feasible grid point fails, but a missed
// tightening does not, so the counters at the end of each test check that enough happened.
constexpr double INF = 1e20;

// A small deterministic generator (the same models on every platform).
struct Rng {
  uint64_t s;
  // A 64-bit linear congruential step that relies on unsigned wraparound. The top 31 bits are
  // returned because the low bits of such a generator repeat with short periods.
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return uint32_t(s >> 33);
  }
  // Both ends are included, so in(-3, 1) has five outcomes; hi must not be below lo. Each call
  // uses one draw, so adding or reordering calls changes all later models.
  int in(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
  bool chance(int percent) { return in(0, 99) < percent; }
};

struct Model {
  std::vector<double> lb, ub;
  std::string ctype;
  std::vector<PropRow> rows;
  char sostype = 0;  // 0: no set
  std::vector<int> sos;
};

Model generate(Rng &r) {
  Model m;
  const int n = r.in(2, 4);
  for (int j = 0; j < n; ++j) {
    const int kind = r.in(0, 9);
    if (kind < 4) {
      m.ctype += 'I';
      // The ranges meet at 1, so lb <= ub holds for each integer column without a check.
      m.lb.push_back(r.chance(15) ? -INF : r.in(-3, 1));
      m.ub.push_back(r.chance(15) ? INF : r.in(1, 4));
    } else if (kind < 7) {
      m.ctype += 'B';
      m.lb.push_back(0);
      m.ub.push_back(1);
    } else if (kind < 9) {
      m.ctype += 'C';
      m.lb.push_back(r.in(-4, 0) * 0.5);
      m.ub.push_back(r.in(0, 4) * 0.5);
    } else {
      // The lower bound is at least 1, which keeps the value 0 apart from the interval [lb, ub].
      m.ctype += 'S';
      m.lb.push_back(r.in(1, 2));
      m.ub.push_back(r.in(2, 4));
    }
  }
  const int rows = r.in(1, 3);
  const char senses[] = {'L', 'G', 'E', 'R'};
  for (int i = 0; i < rows; ++i) {
    PropRow row;
    for (int j = 0; j < n; ++j) {
      if (!r.chance(70)) continue;
      int a = r.in(-3, 3);
      // A zero would be an empty entry, so it becomes 1, which is therefore drawn twice as often
      // as the other values.
      if (a == 0) a = 1;
      row.terms.push_back({j, r.chance(20) ? a * 0.5 : double(a)});
    }
    if (row.terms.empty()) row.terms.push_back({r.in(0, n - 1), 1});
    row.sense = senses[r.in(0, 3)];
    row.rhs = r.in(-4, 6);
    // The range may be negative: rhs 3 with range -2 means 1 <= activity <= 3, and range 2 means 3
    // <= activity <= 5.
    row.range = row.sense == 'R' ? r.in(-3, 3) : 0;
    m.rows.push_back(row);
  }
  // With only two columns a type 2 set would exclude nothing, since its two members are always
  // adjacent.
  if (n >= 3 && r.chance(30)) {
    m.sostype = r.chance(50) ? '1' : '2';
    for (int j = 0; j < n; ++j) m.sos.push_back(j);
  }
  return m;
}

// Grid of values a column takes in the enumeration (a finite box for
// infinite bounds; steps of 0.5 for continuous columns). A semi-continuous
// column takes 0 (when allowed) or a value in [lb, ub].
std::vector<double> grid(const Model &m, int j, bool zero = true) {
  // Cutting the box to [-5, 5] only loses points to compare; those that remain are still points of
  // the model.
  const double lo = std::max(m.lb[size_t(j)], -5.0), hi = std::min(m.ub[size_t(j)], 5.0);
  const char t = m.ctype[size_t(j)];
  std::vector<double> g;
  const double step = (t == 'C' || t == 'S') ? 0.5 : 1.0;
  if (t == 'S' && zero) g.push_back(0);
  // The start is rounded up to a multiple of the step, so -0.7 with step 0.5 starts at -0.5. The
  // 1e-12 keeps the upper end despite rounding.
  for (double v = std::ceil(lo / step) * step; v <= hi + 1e-12; v += step) {
    if (t != 'S' || v > 0) g.push_back(v);
  }
  return g;
}

bool row_holds(const PropRow &row, const std::vector<double> &x) {
  double act = 0;
  for (auto [j, a] : row.terms) act += a * x[size_t(j)];
  const double tol = 1e-9;
  switch (row.sense) {
    case 'L': return act <= row.rhs + tol;
    case 'G': return act >= row.rhs - tol;
    case 'E': return std::fabs(act - row.rhs) <= tol;
    default: {
      const double lo = row.range < 0 ? row.rhs + row.range : row.rhs;
      const double up = row.range < 0 ? row.rhs : row.rhs + row.range;
      return act >= lo - tol && act <= up + tol;
    }
  }
}

bool sos_holds(const Model &m, const std::vector<double> &x) {
  if (!m.sostype) return true;
  int first = -1, count = 0, last = -1;
  for (size_t k = 0; k < m.sos.size(); ++k) {
    // The exact test against 0 works because grid values are multiples of 0.5, which doubles hold
    // exactly.
    if (x[size_t(m.sos[k])] != 0) {
      if (first < 0) first = int(k);
      last = int(k);
      ++count;
    }
  }
  if (m.sostype == '1') return count <= 1;
  // Two nonzeros must be neighbours in set order: positions 0 and 2 give first 0, last 2, count 2
  // and fail.
  return count <= 2 && (count < 2 || last == first + 1);
}

// Calls f on every grid point of the box.
template <class F> void enumerate(const std::vector<std::vector<double>> &g, F f) {
  std::vector<size_t> at(g.size(), 0);
  // A column without values means there are no points, and indexing its empty list below would be
  // out of range.
  for (const auto &v : g) {
    if (v.empty()) return;
  }
  std::vector<double> x(g.size());
  for (;;) {
    for (size_t j = 0; j < g.size(); ++j) x[j] = g[j][at[j]];
    f(x);
    // Counts like an odometer with the first column fastest: sizes 2 and 3 give (0,0), (1,0),
    // (0,1) and so on. When the last digit also rolls over, j reaches the size and the walk ends.
    size_t j = 0;
    while (j < g.size() && ++at[j] == g[j].size()) at[j++] = 0;
    if (j == g.size()) return;
  }
}

std::string describe(const Model &m) {
  std::string s = "types " + m.ctype + " bounds";
  for (size_t j = 0; j < m.lb.size(); ++j) s += " [" + std::to_string(m.lb[j]) + "," + std::to_string(m.ub[j]) + "]";
  for (const PropRow &r : m.rows) {
    s += " |";
    for (auto [j, a] : r.terms) s += " " + std::to_string(a) + "x" + std::to_string(j);
    s += std::string(" ") + r.sense + " " + std::to_string(r.rhs) + " rng " + std::to_string(r.range);
  }
  if (m.sostype) s += std::string(" sos") + m.sostype;
  return s;
}

TEST_F(PropEnv, PropertySmallMips) {
  Rng r{12345};
  int infeasible = 0, tightened = 0, flagged = 0;
  for (int model = 0; model < 5000; ++model) {
    const Model m = generate(r);
    SCOPED_TRACE(describe(m));
    build(m.lb, m.ub, m.ctype, m.rows);
    if (m.sostype) {
      const int beg = 0;
      std::vector<double> wt;
      // Weights rising with the position match the index order that sos_holds uses for adjacency.
      for (size_t k = 0; k < m.sos.size(); ++k) wt.push_back(double(k + 1));
      ASSERT_EQ(VNTaddsos(env, lp, 1, int(m.sos.size()), &m.sostype, &beg, m.sos.data(), wt.data(), nullptr), 0);
    }
    const int n = int(m.lb.size());
    std::vector<std::vector<double>> g;
    for (int j = 0; j < n; ++j) g.push_back(grid(m, j));
    std::vector<std::vector<double>> feasible;
    enumerate(g, [&](const std::vector<double> &x) {
      for (const PropRow &row : m.rows) {
        if (!row_holds(row, x)) return;
      }
      if (sos_holds(m, x)) feasible.push_back(x);
    });

    std::vector<double> lb, ub;
    std::vector<int32_t> flags;
    const int rc = whole(lb, ub, flags);
    ASSERT_TRUE(rc == 0 || rc == PROP_INFEASIBLE) << rc;
    // The converse is not asserted: an empty list does not prove infeasibility, as solutions may
    // lie between grid points or outside the cut box.
    if (rc == PROP_INFEASIBLE) {
      ++infeasible;
      ASSERT_TRUE(feasible.empty()) << "a feasible point exists";
      continue;
    }
    for (const auto &x : feasible) {
      for (int j = 0; j < n; ++j) {
        // If a semi-continuous column is 0 at a feasible point, this requires its propagated lower
        // bound to be 0 up to the tolerance.
        ASSERT_GE(x[size_t(j)], lb[size_t(j)] - 1e-6) << "column " << j;
        ASSERT_LE(x[size_t(j)], ub[size_t(j)] + 1e-6) << "column " << j;
      }
    }
    for (int j = 0; j < n; ++j) {
      if (lb[size_t(j)] > m.lb[size_t(j)] || ub[size_t(j)] < m.ub[size_t(j)]) ++tightened;
    }
    // A flagged row holds on every point of the propagated box.
    std::vector<std::vector<double>> box;
    Model pm = m;
    for (int j = 0; j < n; ++j) {
      const bool sc = m.ctype[size_t(j)] == 'S';
      // A propagated lower bound of 0 may only stand for the zero choice, so the interval still
      // starts at the model's own bound. With model bound 2 and propagated bound 0 the grid is 0,
      // 2, 2.5 and so on; a positive propagated bound drops the 0.
      pm.lb[size_t(j)] = sc ? std::max(lb[size_t(j)], m.lb[size_t(j)]) : lb[size_t(j)];
      pm.ub[size_t(j)] = ub[size_t(j)];
      box.push_back(grid(pm, j, !sc || lb[size_t(j)] <= 0));
    }
    for (size_t i = 0; i < m.rows.size(); ++i) {
      if (!flags[i]) continue;
      ++flagged;
      // The points are not filtered by the other rows or the set, so the box alone must imply the
      // row. The assertion returns from the lambda only, so the walk goes on after a failure.
      enumerate(box, [&](const std::vector<double> &x) { ASSERT_TRUE(row_holds(m.rows[i], x)) << "row " << i; });
    }

    // The same through a state with the implied-redundancy rules on and
    // the default pass limit: bounds stay valid.
    load();
    const int rc2 = mippre_prop_run(state, nullptr);
    ASSERT_TRUE(rc2 == 0 || (rc2 == PROP_INFEASIBLE && feasible.empty())) << rc2;
    if (rc2 == 0) {
      for (const auto &x : feasible) {
        for (int j = 0; j < n; ++j) {
          ASSERT_GE(x[size_t(j)], state->lb[j] - 1e-6) << "column " << j;
          ASSERT_LE(x[size_t(j)], state->ub[j] + 1e-6) << "column " << j;
        }
      }
    }
    mippre_prop_free(&state, nullptr);
  }
  // The generator exercises every outcome.
  EXPECT_GT(infeasible, 20);
  // A propagation that changed nothing would pass the bound checks above, so these totals are
  // needed. They count columns, not models, and depend on the seed.
  EXPECT_GT(tightened, 200);
  EXPECT_GT(flagged, 20);
}

// Quadratic rows (squares and products with non-negative coefficients once
// normalised, sometimes a negative one, which is left alone) over small
// boxes, against the points of a grid.
TEST_F(PropEnv, PropertyQuadraticRows) {
  Rng r{777};
  int infeasible = 0, tightened = 0;
  for (int model = 0; model < 3000; ++model) {
    const int n = r.in(2, 3);
    std::vector<double> lb, ub;
    std::string types;
    for (int j = 0; j < n; ++j) {
      const bool integer = r.chance(30);
      types += integer ? 'I' : 'C';
      // Lower bounds reach 1 and upper bounds can be 0, so crossed boxes such as [1, 0.5] occur;
      // their grid is empty. Integer columns can also get fractional bounds.
      lb.push_back(r.chance(25) ? -INF : r.in(-6, 2) * 0.5);
      ub.push_back(r.chance(25) ? INF : r.in(0, 6) * 0.5);
    }
    struct Q {
      char sense;
      double rhs;
      std::vector<int32_t> li, qr, qc;
      std::vector<double> lv, qv;
    };
    std::vector<Q> rows(size_t(r.in(1, 2)));
    for (Q &q : rows) {
      // Multiplying the whole row by -1 and swapping the sense keeps its solutions: x*x + y <= 3
      // becomes -x*x - y >= -3. Both senses thus get the same kind of row.
      const double g = r.chance(50) ? 1 : -1;
      q.sense = g > 0 ? 'L' : 'G';
      q.rhs = g * r.in(-2, 12) * 0.5;
      for (int j = 0; j < n; ++j) {
        if (r.chance(50)) {
          q.li.push_back(j);
          q.lv.push_back(g * r.in(-4, 4) * 0.5);
        }
        if (r.chance(70)) {
          q.qr.push_back(j);
          q.qc.push_back(j);
          q.qv.push_back(g * r.in(1, 3));
        }
        for (int k = j + 1; k < n; ++k) {
          if (r.chance(35)) {
            // A product is stored once with its full coefficient: 2 at (0, 1) means 2 x0 x1, with
            // no mirrored entry. The coefficient may be an explicit 0.
            q.qr.push_back(j);
            q.qc.push_back(k);
            q.qv.push_back(g * (r.chance(10) ? -1 : r.in(0, 2)));
          }
        }
      }
      // Each row keeps at least one quadratic entry, here x0 squared with the row's sign.
      if (q.qv.empty()) {
        q.qr.push_back(0);
        q.qc.push_back(0);
        q.qv.push_back(g);
      }
    }
    auto holds = [&](const Q &q, const std::vector<double> &x) {
      double act = 0;
      for (size_t k = 0; k < q.li.size(); ++k) act += q.lv[k] * x[size_t(q.li[k])];
      for (size_t k = 0; k < q.qv.size(); ++k) act += q.qv[k] * x[size_t(q.qr[k])] * x[size_t(q.qc[k])];
      return q.sense == 'L' ? act <= q.rhs + 1e-9 : act >= q.rhs - 1e-9;
    };
    std::vector<std::vector<double>> g;
    for (int j = 0; j < n; ++j) {
      std::vector<double> v;
      // At most 33 values per continuous column over [-4, 4], so three columns give no more than
      // 35937 points.
      const double step = types[size_t(j)] == 'I' ? 1 : 0.25;
      for (double x = std::ceil(std::max(lb[size_t(j)], -4.0) / step) * step; x <= std::min(ub[size_t(j)], 4.0) + 1e-12;
           x += step)
        v.push_back(x);
      g.push_back(v);
    }
    std::vector<std::vector<double>> feasible;
    enumerate(g, [&](const std::vector<double> &x) {
      for (const Q &q : rows) {
        if (!holds(q, x)) return;
      }
      feasible.push_back(x);
    });
    columns(lb, ub, types.c_str());
    std::vector<propqrow> views;
    for (const Q &q : rows) {
      // The views point into the vectors of rows, which must stay alive and unchanged while the
      // views are in use.
      views.push_back({q.sense, q.rhs, int32_t(q.li.size()), q.li.data(), q.lv.data(), int32_t(q.qv.size()),
                       q.qr.data(), q.qc.data(), q.qv.data()});
    }
    ASSERT_EQ(mippre_prop_add_quadratic_rows(state, int32_t(views.size()), views.data(), nullptr), 0);
    const int rc = mippre_prop_run(state, nullptr);
    ASSERT_TRUE(rc == 0 || rc == PROP_INFEASIBLE) << rc;
    if (rc == PROP_INFEASIBLE) {
      ++infeasible;
      ASSERT_TRUE(feasible.empty()) << "model " << model << ": a feasible point exists";
    } else {
      for (const auto &x : feasible) {
        for (int j = 0; j < n; ++j) {
          ASSERT_GE(x[size_t(j)], state->lb[j] - 1e-6) << "model " << model << " column " << j;
          ASSERT_LE(x[size_t(j)], state->ub[j] + 1e-6) << "model " << model << " column " << j;
        }
      }
      for (int j = 0; j < n; ++j) {
        if (state->lb[j] > lb[size_t(j)] || state->ub[j] < ub[size_t(j)]) ++tightened;
      }
    }
    // Reached on both outcomes, since here the state is in use before the run; the first test
    // skips its infeasible models before load().
    mippre_prop_free(&state, nullptr);
  }
  EXPECT_GT(infeasible, 20);
  EXPECT_GT(tightened, 500);
}

}  // namespace
