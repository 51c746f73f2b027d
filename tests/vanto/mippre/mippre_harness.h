// Validity harness of MIP presolve: random small MIPs, a brute-force
// enumerator that reads a problem back through the C API only, and the
// three properties every presolve reduction must keep:
//  (a) presolve on and off give the same optimum (the reduced problem
//      enumerated, its objective offset added);
//  (b) every feasible point of the reduced problem uncrushes to a feasible
//      point of the original with the same objective;
//  (c) with primal reductions only, every feasible point of the original
//      crushes to a feasible point of the reduced problem.
// Integer columns are enumerated; continuous columns (mixed models, range
// columns of the reduced problem) get their best values from an LP over
// them for each integer assignment.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mippre/mippre_presolve.h"
#include "prob_rows.h"
#include "problem/prob_cache.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace mippre_harness {

constexpr double kInf = 1e20;
constexpr double kFeasTol = 1e-6;

// Senses 'L', 'G', 'E', 'R'; an 'R' row's range is at least 0.
using Row = term_row;

struct Sos {
  char type;  // '1' or '2'
  std::vector<int> members;
};

// A problem as the enumerator sees it.
struct Model {
  std::vector<double> obj, lb, ub;
  std::string ctype;
  int objsen = 1;
  double offset = 0;
  std::vector<Row> rows;
  std::vector<Sos> sos;
  int n() const { return int(obj.size()); }
};

// Reads a problem back through the C API.
inline Model read_model(VNTENVptr env, VNTCLPptr lp) {
  Model m;
  const int n = VNTgetnumcols(env, lp), r = VNTgetnumrows(env, lp);
  m.obj.assign(size_t(n), 0);
  m.lb.assign(size_t(n), 0);
  m.ub.assign(size_t(n), 0);
  m.ctype.assign(size_t(n), 'C');
  if (n > 0) {
    EXPECT_EQ(VNTgetobj(env, lp, m.obj.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetlb(env, lp, m.lb.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetub(env, lp, m.ub.data(), 0, n - 1), 0);
    if (VNTgetnumint(env, lp) + VNTgetnumbin(env, lp) > 0) {
      EXPECT_EQ(VNTgetctype(env, lp, m.ctype.data(), 0, n - 1), 0);
    }
  }
  m.objsen = VNTgetobjsen(env, lp);
  EXPECT_EQ(VNTgetobjoffset(env, lp, &m.offset), 0);
  if (r > 0) {
    std::vector<double> rhs(static_cast<size_t>(r)), rng(static_cast<size_t>(r));
    std::string sense(size_t(r), 'L');
    EXPECT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, r - 1), 0);
    EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, r - 1), 0);
    if (sense.find('R') != std::string::npos) {
      EXPECT_EQ(VNTgetrngval(env, lp, rng.data(), 0, r - 1), 0);
    }
    int nz = 0, surplus = 0;
    VNTgetrows(env, lp, &nz, nullptr, nullptr, nullptr, 0, &surplus, 0, r - 1);
    const int space = -surplus;
    std::vector<int> beg(size_t(r) + 1), ind(size_t(space > 0 ? space : 1));
    std::vector<double> val(size_t(space > 0 ? space : 1));
    EXPECT_EQ(VNTgetrows(env, lp, &nz, beg.data(), ind.data(), val.data(), space, &surplus, 0, r - 1), 0);
    beg[size_t(r)] = nz;
    for (int i = 0; i < r; ++i) {
      Row row;
      row.sense = sense[size_t(i)];
      row.rhs = rhs[size_t(i)];
      if (row.sense == 'R') {
        row.range = std::fabs(rng[size_t(i)]);
        if (rng[size_t(i)] < 0) row.rhs += rng[size_t(i)];
      }
      for (int k = beg[size_t(i)]; k < beg[size_t(i) + 1]; ++k) row.terms.push_back({ind[size_t(k)], val[size_t(k)]});
      m.rows.push_back(row);
    }
  }
  const int ns = VNTgetnumsos(env, lp);
  if (ns > 0) {
    int nz = 0, surplus = 0;
    VNTgetsos(env, lp, &nz, nullptr, nullptr, nullptr, nullptr, 0, &surplus, 0, ns - 1);
    const int space = -surplus;
    std::string type(size_t(ns), '1');
    std::vector<int> beg(size_t(ns) + 1), ind(size_t(space > 0 ? space : 1));
    std::vector<double> wt(size_t(space > 0 ? space : 1));
    EXPECT_EQ(VNTgetsos(env, lp, &nz, type.data(), beg.data(), ind.data(), wt.data(), space, &surplus, 0, ns - 1), 0);
    beg[size_t(ns)] = nz;
    for (int k = 0; k < ns; ++k) {
      Sos s{type[size_t(k)], {}};
      for (int p = beg[size_t(k)]; p < beg[size_t(k) + 1]; ++p) s.members.push_back(ind[size_t(p)]);
      m.sos.push_back(s);
    }
  }
  return m;
}

inline bool integer_type(char t) { return t == 'B' || t == 'I'; }

inline double objective(const Model &m, const std::vector<double> &x) {
  double v = m.offset;
  for (int j = 0; j < m.n(); ++j) v += m.obj[size_t(j)] * x[size_t(j)];
  return v;
}

// Feasibility of x for the model (bounds, integrality, rows, SOS); the
// reason of the first violation in *why.
inline bool feasible(const Model &m, const std::vector<double> &x, std::string *why = nullptr) {
  auto fail = [&](const std::string &s) {
    if (why) *why = s;
    return false;
  };
  for (int j = 0; j < m.n(); ++j) {
    const double v = x[size_t(j)];
    if (v < m.lb[size_t(j)] - kFeasTol || v > m.ub[size_t(j)] + kFeasTol) return fail("bound of column " + std::to_string(j));
    if (integer_type(m.ctype[size_t(j)]) && std::fabs(v - std::nearbyint(v)) > 1e-6)
      return fail("integrality of column " + std::to_string(j));
  }
  for (size_t i = 0; i < m.rows.size(); ++i) {
    const Row &r = m.rows[i];
    double a = 0, scale = 1;
    for (auto [j, c] : r.terms) {
      a += c * x[size_t(j)];
      scale = std::fmax(scale, std::fabs(c * x[size_t(j)]));
    }
    const double t = kFeasTol * scale;
    const bool ok = r.sense == 'L'   ? a <= r.rhs + t
                    : r.sense == 'G' ? a >= r.rhs - t
                    : r.sense == 'E' ? std::fabs(a - r.rhs) <= t
                                     : a >= r.rhs - t && a <= r.rhs + r.range + t;
    if (!ok) return fail("row " + std::to_string(i) + " activity " + std::to_string(a));
  }
  for (size_t k = 0; k < m.sos.size(); ++k) {
    const Sos &s = m.sos[k];
    std::vector<int> nz;
    for (size_t p = 0; p < s.members.size(); ++p)
      if (std::fabs(x[size_t(s.members[p])]) > 1e-6) nz.push_back(int(p));
    const bool ok = s.type == '1' ? nz.size() <= 1 : nz.size() <= 1 || (nz.size() == 2 && nz[1] == nz[0] + 1);
    if (!ok) return fail("SOS " + std::to_string(k));
  }
  return true;
}

// The model as text, for failure messages.
inline std::string describe(const Model &m) {
  std::string s = m.objsen > 0 ? "min" : "max";
  char buf[96];
  for (int j = 0; j < m.n(); ++j) {
    std::snprintf(buf, sizeof buf, " %+gx%d", m.obj[size_t(j)], j);
    s += buf;
  }
  s += "\n";
  for (const Row &r : m.rows) {
    for (auto [j, c] : r.terms) {
      std::snprintf(buf, sizeof buf, " %+.12gx%d", c, j);
      s += buf;
    }
    std::snprintf(buf, sizeof buf, " %c %.12g", r.sense, r.rhs);
    s += buf;
    if (r.sense == 'R') {
      std::snprintf(buf, sizeof buf, " (range %g)", r.range);
      s += buf;
    }
    s += "\n";
  }
  for (int j = 0; j < m.n(); ++j) {
    std::snprintf(buf, sizeof buf, " x%d %c [%g, %g]", j, m.ctype[size_t(j)], m.lb[size_t(j)], m.ub[size_t(j)]);
    s += buf;
  }
  for (const Sos &q : m.sos) {
    s += "\n SOS";
    s += q.type;
    for (int j : q.members) s += " x" + std::to_string(j);
  }
  return s;
}

// The best values of the continuous columns for fixed integer columns, by
// an LP over them (built once per model; only the right-hand sides and the
// integer values change).
class ContinuousPart {
 public:
  ContinuousPart(VNTENVptr env, const Model &m) : env_(env), m_(m) {
    for (int j = 0; j < m.n(); ++j)
      if (!integer_type(m.ctype[size_t(j)])) cont_.push_back(j);
    if (cont_.empty()) return;
    int st = 0;
    lp_ = VNTcreateprob(env, &st, "cont");
    std::vector<double> obj, lb, ub;
    for (int j : cont_) {
      obj.push_back(m.obj[size_t(j)]);
      lb.push_back(m.lb[size_t(j)]);
      ub.push_back(m.ub[size_t(j)]);
    }
    VNTnewcols(env, lp_, int(cont_.size()), obj.data(), lb.data(), ub.data(), nullptr, nullptr);
    VNTchgobjsen(env, lp_, m.objsen);
    where_.assign(size_t(m.n()), -1);
    std::vector<int> &where = where_;
    for (size_t k = 0; k < cont_.size(); ++k) where[size_t(cont_[k])] = int(k);
    for (const Row &r : m.rows) {
      std::vector<int> ind;
      std::vector<double> val;
      for (auto [j, c] : r.terms)
        if (where[size_t(j)] >= 0) {
          ind.push_back(where[size_t(j)]);
          val.push_back(c);
        }
      // Rows without continuous entries and free rows are checked with the
      // whole point; the LP gets the others.
      if (ind.empty() || std::fabs(r.rhs) >= kInf) continue;
      rows_.push_back(&r);
      EXPECT_EQ(sparse_row_add(env, lp_, {ind, val, r.sense, r.rhs, r.range}), 0);
    }
  }
  ~ContinuousPart() {
    if (lp_) VNTfreeprob(env_, &lp_);
  }
  bool any() const { return !cont_.empty(); }
  // Completes x (integer columns set) with the best continuous values;
  // false when no continuous values make the rows hold.
  bool complete(std::vector<double> &x) {
    if (cont_.empty()) return true;
    std::vector<double> rhs;
    for (const Row *row : rows_) {
      const Row &r = *row;
      double v = r.rhs;
      for (auto [j, c] : r.terms)
        if (integer_type(m_.ctype[size_t(j)])) v -= c * x[size_t(j)];
      rhs.push_back(v);
    }
    std::vector<int> idx(rhs.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
    if (!rhs.empty()) VNTchgrhs(env_, lp_, int(rhs.size()), idx.data(), rhs.data());
    // SOS sets with continuous members: each choice of the members allowed
    // to be nonzero (one for an SOS1, an adjacent pair for an SOS2) is an
    // LP with the other continuous members at 0.
    std::vector<const Sos *> sets;
    for (const Sos &q : m_.sos)
      for (int j : q.members)
        if (where_[size_t(j)] >= 0) {
          sets.push_back(&q);
          break;
        }
    std::vector<int> choice(sets.size(), 0);
    auto choices = [](const Sos &q) { return q.type == '1' ? int(q.members.size()) : int(q.members.size()) - 1; };
    bool found = false;
    double best = 0;
    std::vector<double> best_y;
    for (;;) {
      // Allowed positions of the current choice.
      bool ok = true;
      std::vector<char> zero(cont_.size(), 0);
      for (size_t t = 0; t < sets.size() && ok; ++t) {
        const Sos &q = *sets[t];
        for (int p = 0; p < int(q.members.size()); ++p) {
          const bool allowed = p == choice[t] || (q.type == '2' && p == choice[t] + 1);
          if (allowed) continue;
          const int j = q.members[size_t(p)];
          if (where_[size_t(j)] >= 0)
            zero[size_t(where_[size_t(j)])] = 1;
          else if (std::fabs(x[size_t(j)]) > 1e-9)
            ok = false;
        }
      }
      if (ok && !sets.empty()) {
        for (size_t k = 0; k < cont_.size() && ok; ++k) {
          const int j = cont_[k], c = int(k);
          const double lo = zero[k] ? 0.0 : m_.lb[size_t(j)], up = zero[k] ? 0.0 : m_.ub[size_t(j)];
          if (zero[k] && (m_.lb[size_t(j)] > 0 || m_.ub[size_t(j)] < 0)) ok = false;
          const char l = 'L', u = 'U';
          VNTchgbds(env_, lp_, 1, &c, &l, &lo);
          VNTchgbds(env_, lp_, 1, &c, &u, &up);
        }
      }
      if (ok) {
        int stat = 0;
        double obj = 0;
        std::vector<double> y(cont_.size());
        if (VNTlpopt(env_, lp_) == 0 && VNTsolution(env_, lp_, &stat, &obj, y.data(), nullptr, nullptr, nullptr) == 0 &&
            stat == VNT_STAT_OPTIMAL && (!found || m_.objsen * obj < m_.objsen * best)) {
          found = true;
          best = obj;
          best_y = y;
        }
      }
      size_t t = 0;
      for (; t < sets.size(); ++t) {
        if (++choice[t] < choices(*sets[t])) break;
        choice[t] = 0;
      }
      if (t == sets.size()) break;
    }
    if (!found) return false;
    for (size_t k = 0; k < cont_.size(); ++k) x[size_t(cont_[k])] = best_y[k];
    return true;
  }

 private:
  VNTENVptr env_;
  const Model &m_;
  std::vector<int> cont_;
  std::vector<int> where_;  // LP column of a continuous column, else -1
  std::vector<const Row *> rows_;  // the rows of the LP
  VNTLPptr lp_ = nullptr;
};

// Outcome of an enumeration: the best objective (user sense) and its
// point, and up to `keep` feasible points.
struct Enumeration {
  bool too_large = false;
  bool feasible = false;
  double best = 0;
  std::vector<double> best_x;
  std::vector<std::vector<double>> points;
};

// An integer column with coefficient +-1 in an equality row whose other
// entries are integer columns with integer coefficients (an aggregate
// column and its linking row) takes the value the row gives, instead of a
// place in the grid: row index per column, -1 for none.
inline std::vector<int> defined_columns(const Model &m) {
  std::vector<int> by(size_t(m.n()), -1);
  std::vector<char> used(size_t(m.n()), 0);
  auto whole = [](double v) { return std::fabs(v - std::nearbyint(v)) < 1e-12; };
  for (size_t i = 0; i < m.rows.size(); ++i) {
    const Row &r = m.rows[i];
    if (r.sense != 'E' || !whole(r.rhs)) continue;
    bool ok = true;
    for (auto [j, v] : r.terms) ok = ok && integer_type(m.ctype[size_t(j)]) && whole(v) && by[size_t(j)] < 0;
    if (!ok) continue;
    for (auto [j, v] : r.terms)
      if (std::fabs(v) == 1 && !used[size_t(j)]) {
        by[size_t(j)] = int(i);
        for (auto [k, w] : r.terms) used[size_t(k)] = 1;
        break;
      }
  }
  return by;
}

inline Enumeration enumerate(VNTENVptr env, const Model &m, size_t keep = 0, double limit = 20000) {
  Enumeration e;
  std::vector<int> ints;
  const std::vector<int> defined_by = defined_columns(m);
  double count = 1;
  for (int j = 0; j < m.n(); ++j)
    if (integer_type(m.ctype[size_t(j)]) && defined_by[size_t(j)] < 0) {
      ints.push_back(j);
      if (std::fabs(m.lb[size_t(j)]) >= 1e6 || std::fabs(m.ub[size_t(j)]) >= 1e6) {
        e.too_large = true;
        return e;
      }
      count *= std::floor(m.ub[size_t(j)] + 1e-9) - std::ceil(m.lb[size_t(j)] - 1e-9) + 1;
    }
  if (count > limit) {
    e.too_large = true;
    return e;
  }
  if (count < 1) return e;  // an empty integer domain
  ContinuousPart cont(env, m);
  std::vector<double> x(size_t(m.n()), 0.0);
  for (int j : ints) x[size_t(j)] = std::ceil(m.lb[size_t(j)] - 1e-9);
  for (;;) {
    std::vector<double> y = x;
    for (int j = 0; j < m.n(); ++j)
      if (defined_by[size_t(j)] >= 0) {
        const Row &r = m.rows[size_t(defined_by[size_t(j)])];
        double rest = r.rhs, own = 0;
        for (auto [k, v] : r.terms)
          if (k == j)
            own = v;
          else
            rest -= v * y[size_t(k)];
        y[size_t(j)] = rest / own;
      }
    if (cont.complete(y) && mippre_harness::feasible(m, y)) {
      const double v = objective(m, y);
      if (!e.feasible || m.objsen * v < m.objsen * e.best) {
        e.best = v;
        e.best_x = y;
      }
      e.feasible = true;
      if (e.points.size() < keep) e.points.push_back(y);
    }
    size_t k = 0;
    for (; k < ints.size(); ++k) {
      const int j = ints[k];
      if (x[size_t(j)] + 1 <= m.ub[size_t(j)] + 1e-9) {
        x[size_t(j)] += 1;
        break;
      }
      x[size_t(j)] = std::ceil(m.lb[size_t(j)] - 1e-9);
    }
    if (k == ints.size()) break;
  }
  return e;
}

// Random small MIPs: binary, integer and mixed columns; 'L', 'G', 'E',
// ranged and free rows; sometimes SOS sets. Most are feasible (the
// right-hand sides are drawn around the activity of a random point).
struct Generator {
  std::mt19937_64 rng;
  explicit Generator(uint64_t seed) : rng(seed) {}
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

  // kind 0 binary, 1 general integer, 2 mixed, 3 binary with at least 10
  // rows and columns (the size from which presolve keeps pending lists);
  // 4, 5, 6, 7: binary, integer, mixed, wide binary with structure that
  // row reductions look for and plain random rows rarely have (see
  // `structured`).
  Model make(int kind) {
    if (kind == 12) return sos_partitions();
    if (kind == 11) return knapsacks();
    if (kind == 10) return singletons();
    if (kind == 9) return cliques();
    if (kind == 8) return tied();
    if (kind >= 4) return structured(kind - 4);
    return make_base(kind);
  }
  Model structured(int kind);
  Model tied();
  Model cliques();
  Model singletons();
  Model knapsacks();
  Model sos_partitions();
  Model make_base(int kind) {
    Model m;
    const bool wide = kind == 3;
    if (wide) kind = 0;
    const int n = wide ? uniform(10, 13) : uniform(2, kind == 1 ? 7 : kind == 0 ? 12 : 6);
    std::vector<double> point;
    for (int j = 0; j < n; ++j) {
      char t = 'B';
      double lo = 0, hi = 1;
      if (kind == 1 || (kind == 2 && chance(0.5))) {
        t = 'I';
        lo = uniform(-2, 1);
        hi = lo + uniform(0, 3);
      }
      if (kind == 2 && chance(0.35)) {
        t = 'C';
        lo = uniform(-2, 0);
        hi = lo + uniform(1, 4) * 0.5;
      }
      m.ctype.push_back(t);
      m.lb.push_back(lo);
      m.ub.push_back(hi);
      m.obj.push_back(uniform(-5, 5));
      point.push_back(t == 'C' ? lo + (hi - lo) * 0.5 : uniform(int(lo), int(hi)));
    }
    m.objsen = chance(0.5) ? 1 : -1;
    const int rows = wide ? uniform(10, 14) : uniform(1, 6);
    for (int i = 0; i < rows; ++i) {
      Row r;
      const int k = uniform(1, std::min(n, 5));
      std::vector<int> cols(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) cols[size_t(j)] = j;
      std::shuffle(cols.begin(), cols.end(), rng);
      double act = 0;
      for (int t = 0; t < k; ++t) {
        double a = uniform(-5, 5);
        if (a == 0) a = 1;
        if (chance(0.1)) a *= 0.5;
        if (chance(0.05)) a = a / 3.0;
        r.terms.push_back({cols[size_t(t)], a});
        act += a * point[size_t(cols[size_t(t)])];
      }
      const int s = uniform(0, 9);
      const double shift = chance(0.85) ? uniform(0, 3) : -uniform(1, 3);
      if (s <= 3) {
        r.sense = 'L';
        r.rhs = act + shift;
      } else if (s <= 6) {
        r.sense = 'G';
        r.rhs = act - shift;
      } else if (s == 7) {
        r.sense = 'E';
        r.rhs = chance(0.9) ? act : act + 0.5;
      } else if (s == 8) {
        r.sense = 'R';
        r.rhs = act - uniform(0, 2);
        r.range = uniform(0, 3);
      } else {
        r.sense = 'L';  // a free row
        r.rhs = kInf;
      }
      m.rows.push_back(r);
    }
    if (chance(0.2) && n >= 3) {
      Sos s{chance(0.5) ? '1' : '2', {}};
      const int k = uniform(3, std::min(n, 5));
      const int first = uniform(0, n - k);
      for (int t = 0; t < k; ++t) s.members.push_back(first + t);
      m.sos.push_back(s);
    }
    return m;
  }
};

// Rows built from other rows: an inequality nested in a longer row with
// proportional coefficients, rows holding an equality's columns in
// proportion (plus noise), rows of binaries with coefficients above their
// slack next to rows holding some of those binaries, and pairs of
// binaries where one asks no more of every row than the other. The
// right-hand sides follow a random point, so most models stay feasible.
inline Model Generator::structured(int kind) {
  Model m = make_base(kind);
  const int n = m.n();
  std::vector<double> point;
  for (int j = 0; j < n; ++j)
    point.push_back(m.ctype[size_t(j)] == 'C' ? (m.lb[size_t(j)] + m.ub[size_t(j)]) / 2
                                              : uniform(int(m.lb[size_t(j)]), int(m.ub[size_t(j)])));
  auto activity = [&](const Row &r) {
    double a = 0;
    for (auto [j, c] : r.terms) a += c * point[size_t(j)];
    return a;
  };
  auto columns = [&](int k) {
    std::vector<int> cols(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) cols[size_t(j)] = j;
    std::shuffle(cols.begin(), cols.end(), rng);
    cols.resize(size_t(std::min(k, n)));
    std::sort(cols.begin(), cols.end());
    return cols;
  };
  auto slack = [&]() { return chance(0.7) ? 0.0 : double(uniform(0, 2)); };
  const int extra = uniform(2, 4);
  for (int t = 0; t < extra; ++t) {
    const int shape = uniform(0, 3);
    if (shape == 0 && n >= 3) {
      // P inside R = h P + rest.
      Row p;
      for (int j : columns(uniform(2, std::min(n - 1, 3)))) p.terms.push_back({j, double(uniform(1, 3))});
      const bool le = chance(0.6);
      p.sense = le ? 'L' : 'G';
      p.rhs = activity(p) + (le ? slack() : -slack());
      const double h = chance(0.7) ? uniform(1, 3) : -uniform(1, 3);
      Row r;
      for (auto [j, c] : p.terms) r.terms.push_back({j, h * c});
      for (int j = 0, added = 0; j < n && added < uniform(1, 2); ++j) {
        bool in = false;
        for (auto [q, c] : p.terms) in = in || q == j;
        if (in || !chance(0.5)) continue;
        r.terms.push_back({j, double(uniform(1, 4)) * (chance(0.8) ? 1 : -1)});
        ++added;
      }
      const int s = uniform(0, 2);
      r.sense = s == 0 ? 'E' : ((h > 0) == le ? 'L' : 'G');
      r.rhs = activity(r) + (r.sense == 'L' ? slack() : r.sense == 'G' ? -slack() : 0.0);
      m.rows.push_back(p);
      m.rows.push_back(r);
    } else if (shape == 1 && n >= 4) {
      // An equality and rows holding its columns in proportion.
      Row e;
      for (int j : columns(3)) e.terms.push_back({j, double(uniform(1, 3)) * (chance(0.8) ? 1 : -1)});
      e.sense = 'E';
      e.rhs = activity(e);
      m.rows.push_back(e);
      for (int k = uniform(1, 2); k > 0; --k) {
        Row r;
        const double f = chance(0.5) ? uniform(1, 3) : -0.5 * uniform(1, 3);
        for (auto [j, c] : e.terms) r.terms.push_back({j, chance(0.8) ? f * c : double(uniform(1, 3))});
        for (int j = 0; j < n; ++j) {
          bool in = false;
          for (auto [q, c] : e.terms) in = in || q == j;
          if (!in && chance(0.3)) r.terms.push_back({j, double(uniform(-3, 3) == 0 ? 1 : uniform(1, 3))});
        }
        const int s = uniform(0, 2);
        r.sense = s == 0 ? 'L' : s == 1 ? 'G' : 'E';
        r.rhs = activity(r) + (r.sense == 'L' ? slack() : r.sense == 'G' ? -slack() : 0.0);
        m.rows.push_back(r);
      }
    } else if (shape == 2) {
      // Binaries above a row's slack, and rows holding some of them.
      std::vector<int> bins;
      for (int j = 0; j < n; ++j)
        if (m.ctype[size_t(j)] == 'B') bins.push_back(j);
      if (bins.size() < 2) continue;
      std::shuffle(bins.begin(), bins.end(), rng);
      bins.resize(std::min<size_t>(bins.size(), size_t(uniform(2, 3))));
      const double big = uniform(3, 6);
      Row b;
      for (int j : bins) b.terms.push_back({j, big});
      for (int j = 0; j < n && chance(0.5); ++j)
        if (m.ctype[size_t(j)] == 'C') {
          b.terms.push_back({j, 1});
          break;
        }
      b.sense = 'L';
      b.rhs = std::max(activity(b), big + (b.terms.size() > bins.size() ? m.lb[size_t(b.terms.back().first)] : 0));
      m.rows.push_back(b);
      Row r;
      for (size_t k = 0; k < bins.size(); ++k)
        if (k == 0 || chance(0.5)) r.terms.push_back({bins[k], double(uniform(1, 3))});
      for (int j = 0; j < n && r.terms.size() < 4; ++j)
        if (chance(0.3)) {
          bool in = false;
          for (auto [q, c] : r.terms) in = in || q == j;
          if (!in) r.terms.push_back({j, double(uniform(1, 2))});
        }
      const bool le = chance(0.5);
      if (!le)
        for (auto &tc : r.terms) tc.second = -tc.second;
      r.sense = chance(0.3) ? (le ? 'G' : 'L') : (le ? 'L' : 'G');
      r.rhs = activity(r) + (r.sense == 'L' ? uniform(0, 3) : -uniform(0, 3));
      m.rows.push_back(r);
    } else if (n >= 2) {
      // A pair of binaries where one is no dearer and asks no more.
      std::vector<int> bins;
      for (int j = 0; j < n; ++j)
        if (m.ctype[size_t(j)] == 'B') bins.push_back(j);
      if (bins.size() < 2) continue;
      std::shuffle(bins.begin(), bins.end(), rng);
      const int k = bins[0], q = bins[1];
      m.obj[size_t(k)] = m.obj[size_t(q)] - (chance(0.5) ? 0 : 1) * m.objsen;
      Row r{{{std::min(k, q), 1}, {std::max(k, q), 1}}, 'L', 1};
      m.rows.push_back(r);
      Row w;
      w.terms = {{std::min(k, q), double(k < q ? 2 : 3)}, {std::max(k, q), double(k < q ? 3 : 2)}};
      w.sense = 'L';
      w.rhs = 4;
      m.rows.push_back(w);
    }
  }
  return m;
}

// Kind 8: a mixed model with continuous columns tied to binaries, through
// balanced equality rows (the range of the row's continuous part equals the
// binary's coefficient, the right-hand side in the middle) and through pairs
// of binaries b, c (b = 1 pushes x to its upper end, b + c >= 1, c = 1 pushes
// x to its lower end), each tied column also in a row with a base column;
// and pairs of proportional equality rows.
inline Model Generator::tied() {
  Model m = make_base(2);
  const int base = m.n();
  auto add = [&](char t, double lo, double hi) {
    m.obj.push_back(double(uniform(-3, 3)));
    m.lb.push_back(lo);
    m.ub.push_back(hi);
    m.ctype.push_back(t);
    return m.n() - 1;
  };
  auto link = [&](int x) {
    // x + base column <= (x's lower end) + (the base column's upper end)
    const int j = uniform(0, base - 1);
    m.rows.push_back({{{j, 1}, {x, 1}}, 'L', m.lb[size_t(x)] + m.ub[size_t(j)]});
  };
  for (int t = uniform(1, 3); t > 0; --t) {
    if (chance(0.3)) {
      // Two equality rows proportional on their common columns, each with
      // one column of its own, feasible at w = 1, u = 2, v = 1.
      const double f = chance(0.5) ? uniform(2, 3) : 0.5;
      const int w1 = add('I', 0, 2), w2 = add('I', 0, 2), u = add('C', 0, 4), v = add('C', 0, 4);
      m.rows.push_back({{{w1, 1}, {w2, 1}, {u, 1}}, 'E', 4});
      m.rows.push_back({{{w1, f}, {w2, f}, {v, 1}}, 'E', 2 * f + 1});
      link(u);
      link(v);
    } else if (chance(0.5)) {
      Row e;
      e.sense = 'E';
      double lo = 0, width = 0;
      for (int k = uniform(2, 3); k > 0; --k) {
        const double l = uniform(-2, 2), w = uniform(1, 3), a = uniform(1, 2) * (chance(0.7) ? 1.0 : -1.0);
        const int x = add('C', l, l + w);
        e.terms.push_back({x, a});
        lo += a > 0 ? a * l : a * (l + w);
        width += std::fabs(a) * w;
        if (chance(0.5)) link(x);
      }
      const double F = chance(0.5) ? width : -width;
      e.terms.push_back({add('B', 0, 1), F});
      e.rhs = lo + std::min(0.0, F) + width;
      m.rows.push_back(e);
    } else {
      const double l = uniform(-2, 2), w = uniform(1, 4);
      const int x = add('C', l, l + w), b = add('B', 0, 1), c = add('B', 0, 1);
      m.rows.push_back({{{x, 1}, {b, -w}}, 'G', l});
      m.rows.push_back({{{b, 1}, {c, 1}}, 'G', 1});
      m.rows.push_back({{{x, 1}, {c, w}}, 'L', l + w});
      link(x);
    }
  }
  return m;
}

// Kind 9: binaries in set-packing and set-partitioning rows over literals
// (a complemented column takes -1 and lowers the right-hand side by 1),
// written as <= rows, negated >= rows and = rows, plus now and then a
// general row; a random point satisfies every row.
inline Model Generator::cliques() {
  Model m;
  const int n = uniform(4, 12);
  std::vector<int> point;
  for (int j = 0; j < n; ++j) {
    m.ctype.push_back('B');
    m.lb.push_back(0);
    m.ub.push_back(1);
    m.obj.push_back(uniform(-5, 5));
    point.push_back(uniform(0, 1));
  }
  m.objsen = chance(0.5) ? 1 : -1;
  std::vector<int> cols(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) cols[size_t(j)] = j;
  for (int t = uniform(2, 7); t > 0; --t) {
    std::shuffle(cols.begin(), cols.end(), rng);
    const int k = uniform(2, std::min(5, n));
    const bool partition = chance(0.35);
    const bool one_true = partition || chance(0.5);
    Row r;
    int negative = 0;
    for (int q = 0; q < k; ++q) {
      const int j = cols[size_t(q)];
      // The first literal is true at the point when one should be.
      const int v = q == 0 && one_true ? point[size_t(j)] : 1 - point[size_t(j)];
      r.terms.push_back({j, v == 1 ? 1.0 : -1.0});
      negative += v == 0;
    }
    std::sort(r.terms.begin(), r.terms.end());
    r.sense = partition ? 'E' : 'L';
    r.rhs = 1.0 - negative;
    if (chance(0.4)) {
      for (auto &term : r.terms) term.second = -term.second;
      r.rhs = -r.rhs;
      if (!partition) r.sense = 'G';
    }
    m.rows.push_back(r);
  }
  if (chance(0.5)) {
    Row g;
    double act = 0;
    for (int j = 0; j < n; ++j)
      if (chance(0.5)) {
        const double a = uniform(-3, 3);
        if (a == 0) continue;
        g.terms.push_back({j, a});
        act += a * point[size_t(j)];
      }
    if (!g.terms.empty()) {
      g.sense = 'L';
      g.rhs = act + uniform(0, 2);
      m.rows.push_back(g);
    }
  }
  return m;
}

// Kind 10: a general-integer or mixed model whose rows also hold column
// singletons: continuous ones with unit or other coefficients, integral or
// fractional bounds and costs of either sign (now and then an integer
// singleton with coefficient +-1), so that rows with integral data and rows
// without meet columns of several rows.
inline Model Generator::singletons() {
  Model m = make_base(chance(0.5) ? 1 : 2);
  for (Row &r : m.rows) {
    if (r.rhs >= kInf) continue;
    for (int k = uniform(1, 2); k > 0; --k) {
      const bool integer = chance(0.2);
      double lo = uniform(-1, 1), hi = lo + uniform(1, 3);
      if (!integer && chance(0.25)) hi -= 0.5;
      const double a = chance(0.7) ? (chance(0.5) ? 1.0 : -1.0) : double(uniform(2, 3));
      m.ctype.push_back(integer ? 'I' : 'C');
      m.lb.push_back(lo);
      m.ub.push_back(hi);
      m.obj.push_back(uniform(-4, 4) * (chance(0.2) ? 0.5 : 1.0));
      r.terms.push_back({m.n() - 1, a});
      // The row stays satisfiable at the point it was drawn for with the
      // new column anywhere in its range.
      if (r.sense == 'E' || r.sense == 'R') r.rhs += a * (a > 0 ? lo : hi);
      else if (r.sense == 'L') r.rhs += a * (a > 0 ? lo : hi);
      else r.rhs += a * (a > 0 ? hi : lo);
    }
  }
  return m;
}

// Kind 11: small all-integer inequality rows (knapsacks) over binaries and
// integers in [0, 3] with integer coefficients of both signs, now and then
// a continuous column; right-hand sides around a random point.
inline Model Generator::knapsacks() {
  Model m;
  const int n = uniform(3, 8);
  std::vector<double> point;
  for (int j = 0; j < n; ++j) {
    const int t = uniform(0, 9);
    const char type = t < 6 ? 'B' : t < 9 ? 'I' : 'C';
    m.ctype.push_back(type);
    m.lb.push_back(0);
    m.ub.push_back(type == 'B' ? 1 : uniform(1, 3));
    m.obj.push_back(uniform(-5, 5));
    point.push_back(type == 'C' ? m.ub.back() / 2 : uniform(0, int(m.ub.back())));
  }
  m.objsen = chance(0.5) ? 1 : -1;
  for (int i = uniform(1, 5); i > 0; --i) {
    Row r;
    double act = 0;
    for (int j = 0; j < n; ++j)
      if (chance(0.6)) {
        const double a = double(uniform(1, 7)) * (chance(0.8) ? 1 : -1);
        r.terms.push_back({j, a});
        act += a * point[size_t(j)];
      }
    if (r.terms.size() < 2) continue;
    const bool le = chance(0.6);
    r.sense = le ? 'L' : 'G';
    r.rhs = act + (le ? 1 : -1) * uniform(0, 3);
    m.rows.push_back(r);
  }
  if (m.rows.empty()) m.rows.push_back({{{0, 2}, {1, 3}}, 'L', 4});
  return m;
}

// An SOS1 or SOS2 over a run of [0, 1] columns (continuous or binary) with
// a partition row over the run (now and then missing an end of an SOS2),
// and rows over all columns around a point that the set allows.
inline Model Generator::sos_partitions() {
  Model m;
  const int n = uniform(4, 8);
  for (int j = 0; j < n; ++j) {
    const bool cont = chance(0.6);
    m.ctype.push_back(cont ? 'C' : 'B');
    m.lb.push_back(0);
    m.ub.push_back(cont && chance(0.2) ? 2 : 1);
    m.obj.push_back(uniform(-5, 5));
  }
  m.objsen = chance(0.5) ? 1 : -1;
  Sos s{chance(0.7) ? '2' : '1', {}};
  const int k = uniform(3, std::min(n, 6));
  const int first = uniform(0, n - k);
  for (int t = 0; t < k; ++t) s.members.push_back(first + t);
  // A point the set allows: one member, or two neighbours of an SOS2.
  std::vector<double> point(size_t(n), 0.0);
  const int p = uniform(0, k - 1);
  const bool two = s.type == '2' && p + 1 < k;
  const double share = two ? uniform(0, 2) * 0.5 : 1.0;
  point[size_t(first + p)] = share;
  if (two) point[size_t(first + p + 1)] = 1.0 - share;
  for (int j = 0; j < n; ++j)
    if (m.ctype[size_t(j)] == 'B' && point[size_t(j)] != 0 && point[size_t(j)] != 1) point[size_t(j)] = 1;
  Row part;
  part.sense = 'E';
  part.rhs = 0;
  const bool drop_first = s.type == '2' && chance(0.2), drop_last = s.type == '2' && chance(0.2);
  for (int t = 0; t < k; ++t) {
    if ((t == 0 && drop_first) || (t == k - 1 && drop_last)) continue;
    part.terms.push_back({first + t, 1.0});
    part.rhs += point[size_t(first + t)];
  }
  // The partition row holds with right-hand side 1 at the point when it can.
  if (std::fabs(part.rhs - 1.0) < 1e-12) part.rhs = 1.0;
  m.rows.push_back(part);
  const int rows = uniform(1, 3);
  for (int i = 0; i < rows; ++i) {
    Row r;
    double act = 0;
    for (int j = 0; j < n; ++j) {
      if (!chance(0.6)) continue;
      const double a = uniform(-4, 4);
      if (a == 0) continue;
      r.terms.push_back({j, a});
      act += a * point[size_t(j)];
    }
    if (r.terms.empty()) r.terms.push_back({0, 1.0}), act = point[0];
    const bool le = chance(0.5);
    r.sense = le ? 'L' : 'G';
    r.rhs = act + (le ? 1 : -1) * uniform(0, 2) * 0.5;
    m.rows.push_back(r);
  }
  m.sos.push_back(s);
  return m;
}

// Builds the model as a problem through the API.
inline VNTLPptr build(VNTENVptr env, const Model &m) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "harness");
  if (!lp) return nullptr;
  EXPECT_EQ(VNTnewcols(env, lp, m.n(), m.obj.data(), m.lb.data(), m.ub.data(), m.ctype.c_str(), nullptr), 0);
  EXPECT_EQ(VNTchgobjsen(env, lp, m.objsen), 0);
  for (const Row &r : m.rows) EXPECT_EQ(sparse_row_add(env, lp, r), 0);
  if (!m.sos.empty()) {
    std::string types;
    std::vector<int> beg, ind;
    std::vector<double> wt;
    for (const Sos &s : m.sos) {
      types.push_back(s.type);
      beg.push_back(int(ind.size()));
      for (size_t p = 0; p < s.members.size(); ++p) {
        ind.push_back(s.members[p]);
        wt.push_back(double(p + 1));
      }
    }
    EXPECT_EQ(VNTcopysos(env, lp, int(types.size()), int(ind.size()), types.c_str(), beg.data(), ind.data(),
                         wt.data(), nullptr),
              0);
  }
  return lp;
}

// VNTpresolve of the MIP lp with the budgeted reductions' efforts starting
// at `start`; *spent receives the efforts at the end of the run (no entry of
// the library hands them out).
inline int presolve_counted(VNTENVptr env, VNTLPptr lp, mippre_efforts *spent, const mippre_efforts &start = {}) {
  if (int st = prob_complete(env, lp)) return st;
  prob_unscale(env, lp);
  return mippre_presolve(env, lp, 0, start, spent);
}

// Checks the three properties on one model; failures name the model by
// `label`. reduce is the REDUCE setting of the run. `after`, when given,
// runs on the presolved problem before the checks (a further presolve of
// the reduced problem, for example); the checks then judge its result.
inline void check_properties(VNTENVptr env, const Model &m, int reduce, const std::string &label,
                             const std::function<void(VNTENVptr, VNTLPptr)> &after = nullptr) {
  SCOPED_TRACE(label + "\n" + describe(m));
  VNTLPptr lp = build(env, m);
  ASSERT_NE(lp, nullptr);
  const Model orig = read_model(env, lp);
  const Enumeration base = enumerate(env, orig, reduce == 1 ? 200 : 0);
  if (base.too_large) {
    VNTfreeprob(env, &lp);
    return;
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, reduce), 0);
  const int st = VNTpresolve(env, lp, 0);
  if (st == VNTERR_PRESLV_INF || st == VNTERR_PRESLV_INForUNBD || st == VNTERR_PRESLV_UNBD) {
    // A proof of infeasibility must be right; the models are bounded.
    EXPECT_FALSE(base.feasible) << "presolve status " << st << " on a feasible model, optimum " << base.best;
    // Without primal reductions a proof reads as unboundedness.
    if (reduce != 2) {
      EXPECT_NE(st, VNTERR_PRESLV_UNBD);
    }
    VNTfreeprob(env, &lp);
    return;
  }
  ASSERT_EQ(st, 0);
  if (after) after(env, lp);
  if (::testing::Test::HasFatalFailure()) {
    VNTfreeprob(env, &lp);
    return;
  }
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  int prestat = 0;
  VNTgetprestat(env, lp, &prestat, nullptr, nullptr, nullptr, nullptr);
  const int n = orig.n();
  if (prestat == 0) {  // nothing reduced: the record is gone
    VNTfreeprob(env, &lp);
    return;
  }
  std::vector<std::vector<double>> reduced_points;
  double reduced_best = 0;
  bool reduced_feasible = false;
  Model rm;
  if (red) {
    rm = read_model(env, red);
    const Enumeration re = enumerate(env, rm, 200);
    // Continuous columns retyped to integers may leave more to enumerate
    // than the original had.
    auto integers = [](const Model &q) {
      return std::count_if(q.ctype.begin(), q.ctype.end(), [](char t) { return integer_type(t); });
    };
    if (re.too_large && integers(rm) > integers(orig)) {
      VNTfreeprob(env, &lp);
      return;
    }
    ASSERT_FALSE(re.too_large) << "the reduced problem has a domain too large to enumerate";
    reduced_feasible = re.feasible;
    reduced_best = re.best;
    reduced_points = re.points;
  } else {
    // Every row and column went: the only point is the one uncrushed.
    reduced_feasible = true;
    reduced_points.push_back({});
  }
  // (b) reduced points map back to feasible points of equal objective.
  for (const std::vector<double> &y : reduced_points) {
    std::vector<double> x(size_t(n), 0.0);
    double none = 0;  // a reduced problem without columns
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), red ? (y.empty() ? &none : y.data()) : nullptr), 0);
    std::string why;
    EXPECT_TRUE(feasible(orig, x, &why)) << "uncrushed point infeasible: " << why;
    if (red) {
      EXPECT_NEAR(objective(orig, x), objective(rm, y), 1e-6) << "objective changed by uncrush";
    }
    if (!red) reduced_best = objective(orig, x);
  }
  // (a) the same optimum.
  EXPECT_EQ(reduced_feasible, base.feasible);
  if (reduced_feasible && base.feasible) {
    EXPECT_NEAR(reduced_best, base.best, 1e-6) << "optimum changed";
  }
  // (c) primal reductions keep every feasible point.
  if (reduce == 1 && red) {
    for (const std::vector<double> &x : base.points) {
      std::vector<double> y(size_t(rm.n()), 0.0);
      ASSERT_EQ(VNTcrushx(env, lp, x.data(), y.data()), 0);
      // The crushed integer values are rounded (crushing is exact only up
      // to the arithmetic of the substitutions).
      for (int j = 0; j < rm.n(); ++j)
        if (integer_type(rm.ctype[size_t(j)])) y[size_t(j)] = std::nearbyint(y[size_t(j)]);
      std::string why;
      EXPECT_TRUE(feasible(rm, y, &why)) << "crushed point infeasible: " << why;
    }
  }
  VNTfreeprob(env, &lp);
}

}  // namespace mippre_harness
