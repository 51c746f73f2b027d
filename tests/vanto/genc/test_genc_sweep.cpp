// Small random models with minimum, maximum, absolute-value,
// piecewise-linear and indicator constraints, solved by VNTmipopt with
// presolve on and off, on one and four threads, against the answer that
// enumerating the integer points gives: the resultants follow exactly from
// the integer columns, and the continuous columns named by indicator
// constraints alone take their best value over the bounds that the active
// indicators give them. Many resultants are free or half-bounded with a
// cost that pushes them out, so that their only bounds come from the
// general constraints and the relaxation of the model is unbounded while
// the model is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace genc_sweep {

constexpr double kInf = 1e20;

enum class kind { min, max, abs, pwl };

struct linexpr {
  std::vector<int> ind;
  std::vector<double> val;
};

// y = min / max(exprs, d), y = |arg|, y = f(arg) (point form).
struct general {
  kind k;
  int y;
  std::vector<linexpr> exprs;
  double d;
  int arg;
  std::vector<double> bx, by;
  double pre, post;
};

// (z == 1, or z == 0 when complemented) implies lin sense rhs.
struct indicator {
  int z;
  int comp;
  linexpr lin;
  char sense;
  double rhs;
};

struct model {
  int objsen = 1;
  int nint = 0, ncols = 0;
  std::vector<double> obj, lb, ub;
  std::vector<char> type;
  std::vector<int> wcols;  // continuous columns named by indicators only
  bool hasrow = false;
  linexpr row;
  char rowsense = 'L';
  double rowrhs = 0;
  std::vector<general> gens;
  std::vector<indicator> inds;
};

// What enumeration says: infeasible, unbounded, or the optimum.
enum class verdict { infeasible, unbounded, optimal };
struct answer {
  verdict v = verdict::infeasible;
  double obj = 0;
};

double dot(const linexpr &e, const std::vector<double> &x) {
  double a = 0;
  for (size_t k = 0; k < e.ind.size(); ++k) a += e.val[k] * x[size_t(e.ind[k])];
  return a;
}

double pwl_value(const general &g, double t) {
  const size_t n = g.bx.size();
  if (t <= g.bx[0]) return g.by[0] + g.pre * (t - g.bx[0]);
  if (t >= g.bx[n - 1]) return g.by[n - 1] + g.post * (t - g.bx[n - 1]);
  for (size_t i = 1; i < n; ++i)
    if (t <= g.bx[i]) return g.by[i - 1] + (g.by[i] - g.by[i - 1]) * (t - g.bx[i - 1]) / (g.bx[i] - g.bx[i - 1]);
  return g.by[n - 1];
}

// The value the constraint gives its resultant at x.
double general_value(const general &g, const std::vector<double> &x) {
  switch (g.k) {
    case kind::abs: return std::fabs(x[size_t(g.arg)]);
    case kind::pwl: return pwl_value(g, x[size_t(g.arg)]);
    default: {
      const bool mn = g.k == kind::min;
      double m = g.d;
      for (const linexpr &e : g.exprs) {
        const double v = dot(e, x);
        m = mn ? std::min(m, v) : std::max(m, v);
      }
      return m;
    }
  }
}

bool holds(double a, char sense, double rhs, double tol) {
  if (sense == 'L') return a <= rhs + tol;
  if (sense == 'G') return a >= rhs - tol;
  return std::fabs(a - rhs) <= tol;
}

bool active(const indicator &c, double z) { return (z > 0.5) != (c.comp != 0); }

int rnd(std::mt19937 &r, int lo, int hi) { return lo + int(r() % uint32_t(hi - lo + 1)); }

// A column whose bounds only the general constraints give: free, or open
// on one side.
void open_bounds(std::mt19937 &r, double *lb, double *ub) {
  switch (rnd(r, 0, 4)) {
    case 0: *lb = rnd(r, -3, 0), *ub = kInf; break;
    case 1: *lb = -kInf, *ub = rnd(r, 0, 3); break;
    default: *lb = -kInf, *ub = kInf; break;
  }
}

linexpr random_expr(std::mt19937 &r, const std::vector<int> &cols) {
  linexpr e;
  const int terms = rnd(r, 1, 2);
  for (int t = 0; t < terms; ++t) {
    const int j = cols[size_t(rnd(r, 0, int(cols.size()) - 1))];
    if (std::find(e.ind.begin(), e.ind.end(), j) != e.ind.end()) continue;
    int a = rnd(r, -2, 2);
    if (a == 0) a = 1;
    e.ind.push_back(j);
    e.val.push_back(a);
  }
  return e;
}

model random_model(std::mt19937 &r) {
  model m;
  m.objsen = rnd(r, 0, 1) ? 1 : -1;
  m.nint = rnd(r, 2, 4);
  auto add_col = [&](double lb, double ub, char t, double c) {
    m.lb.push_back(lb), m.ub.push_back(ub), m.type.push_back(t), m.obj.push_back(c);
    return m.ncols++;
  };
  for (int j = 0; j < m.nint; ++j) {
    const bool bin = j == 0 || rnd(r, 0, 1);
    const int lo = bin ? 0 : rnd(r, -2, 0);
    add_col(lo, bin ? 1 : lo + rnd(r, 1, 3), bin ? 'B' : 'I', rnd(r, -2, 2));
  }
  std::vector<int> args;  // integer columns and resultants made so far
  for (int j = 0; j < m.nint; ++j) args.push_back(j);
  const int ngen = rnd(r, 1, 3);
  for (int g = 0; g < ngen; ++g) {
    general G{};
    G.k = kind(rnd(r, 0, 3));
    double lb, ub;
    open_bounds(r, &lb, &ub);
    int c = rnd(r, -1, 1);
    if (c == 0) c = rnd(r, 0, 1) ? 1 : -1;
    G.y = add_col(lb, ub, 'C', c);
    if (G.k == kind::min || G.k == kind::max) {
      const int k = rnd(r, 1, 3);
      for (int i = 0; i < k; ++i) G.exprs.push_back(random_expr(r, args));
      const bool mn = G.k == kind::min;
      G.d = rnd(r, 0, 2) == 0 ? (mn ? kInf : -kInf) : 0.5 * rnd(r, -4, 4);
    } else {
      G.arg = args[size_t(rnd(r, 0, int(args.size()) - 1))];
      if (G.k == kind::pwl) {
        const int nb = rnd(r, 2, 4);
        double x = rnd(r, -3, 0);
        for (int i = 0; i < nb; ++i) {
          G.bx.push_back(x);
          G.by.push_back(rnd(r, -3, 3));
          x += rnd(r, 1, 2);
        }
        G.pre = rnd(r, -1, 1);
        G.post = rnd(r, -1, 1);
      }
    }
    m.gens.push_back(G);
    args.push_back(G.y);
  }
  // Continuous columns that only indicators bound, each with a cost.
  const int nw = rnd(r, 0, 2);
  for (int k = 0; k < nw; ++k) {
    double lb, ub;
    open_bounds(r, &lb, &ub);
    m.wcols.push_back(add_col(lb, ub, 'C', rnd(r, 0, 1) ? 1 : -1));
  }
  std::vector<int> bins;
  for (int j = 0; j < m.nint; ++j)
    if (m.type[size_t(j)] == 'B') bins.push_back(j);
  // Each w is bounded on the side its cost pushes it to by a pair of
  // indicators on both values of one binary (most models stay bounded).
  for (int w : m.wcols) {
    const int z = bins[size_t(rnd(r, 0, int(bins.size()) - 1))];
    for (int comp : {0, 1}) {
      if (rnd(r, 0, 5) == 0) continue;
      indicator c;
      c.z = z;
      c.comp = comp;
      c.lin = random_expr(r, args);
      const double a = rnd(r, 0, 1) ? 1 : -1;
      c.lin.ind.push_back(w);
      c.lin.val.push_back(a);
      const bool lower = m.objsen * m.obj[size_t(w)] > 0;
      c.sense = rnd(r, 0, 3) == 0 ? 'E' : (lower == (a > 0)) ? 'G' : 'L';
      c.rhs = rnd(r, -2, 2);
      m.inds.push_back(c);
    }
  }
  const int nind = rnd(r, 0, 2);
  for (int k = 0; k < nind; ++k) {
    indicator c;
    c.z = bins[size_t(rnd(r, 0, int(bins.size()) - 1))];
    c.comp = rnd(r, 0, 1);
    c.lin = random_expr(r, args);
    if (!m.wcols.empty() && rnd(r, 0, 3) > 0) {
      c.lin.ind.push_back(m.wcols[size_t(rnd(r, 0, int(m.wcols.size()) - 1))]);
      c.lin.val.push_back(rnd(r, 0, 1) ? 1 : -1);
    }
    c.sense = "LGE"[rnd(r, 0, 2)];
    c.rhs = rnd(r, -2, 2);
    m.inds.push_back(c);
  }
  if (rnd(r, 0, 2) == 0) {
    m.hasrow = true;
    for (int j = 0; j < m.nint; ++j) {
      const int a = rnd(r, -2, 2);
      if (a == 0) continue;
      m.row.ind.push_back(j);
      m.row.val.push_back(a);
    }
    m.rowsense = rnd(r, 0, 1) ? 'L' : 'G';
    m.rowrhs = rnd(r, -2, 2);
    m.hasrow = !m.row.ind.empty();
  }
  return m;
}

// The answer by enumeration of the integer points.
answer enumerate(const model &m) {
  answer best;
  std::vector<double> x(size_t(m.ncols), 0.0);
  for (int j = 0; j < m.nint; ++j) x[size_t(j)] = m.lb[size_t(j)];
  const double tol = 1e-9;
  while (true) {
    bool ok = !m.hasrow || holds(dot(m.row, x), m.rowsense, m.rowrhs, tol);
    for (const general &g : m.gens) {
      if (!ok) break;
      const double v = general_value(g, x);
      x[size_t(g.y)] = v;
      ok = v >= m.lb[size_t(g.y)] - tol && v <= m.ub[size_t(g.y)] + tol;
    }
    // The bounds the active indicators put on each w; constraints without
    // one hold or not.
    std::vector<double> wlo(size_t(m.ncols), -kInf), whi(size_t(m.ncols), kInf);
    for (int w : m.wcols) wlo[size_t(w)] = m.lb[size_t(w)], whi[size_t(w)] = m.ub[size_t(w)];
    for (const indicator &c : m.inds) {
      if (!ok || !active(c, x[size_t(c.z)])) continue;
      int w = -1;
      double a = 0, rest = 0;
      for (size_t k = 0; k < c.lin.ind.size(); ++k) {
        const int j = c.lin.ind[k];
        if (std::find(m.wcols.begin(), m.wcols.end(), j) != m.wcols.end()) w = j, a = c.lin.val[k];
        else rest += c.lin.val[k] * x[size_t(j)];
      }
      if (w < 0) {
        ok = holds(rest, c.sense, c.rhs, tol);
        continue;
      }
      const double t = (c.rhs - rest) / a;  // a w (sense) rhs - rest
      const bool upper = (c.sense == 'L') == (a > 0);
      if (c.sense == 'E' || upper) whi[size_t(w)] = std::min(whi[size_t(w)], t);
      if (c.sense == 'E' || !upper) wlo[size_t(w)] = std::max(wlo[size_t(w)], t);
    }
    double v = 0;
    bool unbounded = false;
    for (int j = 0; j < m.ncols && ok; ++j) {
      const double c = m.objsen * m.obj[size_t(j)];
      if (std::find(m.wcols.begin(), m.wcols.end(), j) == m.wcols.end()) {
        v += c * x[size_t(j)];
        continue;
      }
      if (wlo[size_t(j)] > whi[size_t(j)] + tol) ok = false;
      const double at = c > 0 ? wlo[size_t(j)] : c < 0 ? whi[size_t(j)] : 0.0;
      if (std::fabs(at) >= kInf) unbounded = true;
      else v += c * at;
    }
    if (ok && unbounded) return {verdict::unbounded, 0};
    if (ok && (best.v == verdict::infeasible || v < best.obj)) best = {verdict::optimal, v};
    int j = 0;
    for (; j < m.nint; ++j) {
      if (x[size_t(j)] < m.ub[size_t(j)]) {
        x[size_t(j)] += 1;
        break;
      }
      x[size_t(j)] = m.lb[size_t(j)];
    }
    if (j == m.nint) break;
  }
  best.obj *= m.objsen;
  return best;
}

std::string describe(const model &m) {
  std::string s = std::string(m.objsen > 0 ? "min" : "max") + ", " + std::to_string(m.nint) + " integers";
  const char *names[] = {"min", "max", "abs", "pwl"};
  for (const general &g : m.gens) s += std::string(", ") + names[int(g.k)];
  s += ", " + std::to_string(m.inds.size()) + " indicators, " + std::to_string(m.wcols.size()) + " w";
  return s;
}

class GencSweep : public ProbMipEnv {
 protected:
  // The model through the API; null on a failure (reported).
  VNTLPptr build(const model &m) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "sweep");
    EXPECT_EQ(st, 0);
    if (!p) return nullptr;
    bool ok = VNTnewcols(env, p, m.ncols, m.obj.data(), m.lb.data(), m.ub.data(), m.type.data(), nullptr) == 0;
    if (ok && m.objsen < 0) ok = VNTchgobjsen(env, p, VNT_MAX) == 0;
    if (ok && m.hasrow) {
      const int beg = 0;
      ok = VNTaddrows(env, p, 0, 1, int(m.row.ind.size()), &m.rowrhs, &m.rowsense, &beg, m.row.ind.data(),
                      m.row.val.data(), nullptr, nullptr) == 0;
    }
    for (const general &g : m.gens) {
      if (!ok) break;
      if (g.k == kind::abs) {
        ok = VNTEaddabs(env, p, g.y, g.arg, nullptr) == 0;
      } else if (g.k == kind::pwl) {
        ok = VNTEaddpwl(env, p, g.y, int(g.bx.size()), g.bx.data(), int(g.by.size()), g.pre, g.post, g.by.data(),
                        g.arg, nullptr) == 0;
      } else {
        std::vector<int> beg, ind;
        std::vector<double> val;
        for (const linexpr &e : g.exprs) {
          beg.push_back(int(ind.size()));
          ind.insert(ind.end(), e.ind.begin(), e.ind.end());
          val.insert(val.end(), e.val.begin(), e.val.end());
        }
        const int k = int(g.exprs.size()), nz = int(ind.size());
        ok = (g.k == kind::min ? VNTEaddminexpr : VNTEaddmaxexpr)(env, p, g.y, k, nz, beg.data(), g.d, ind.data(),
                                                                 val.data(), nullptr) == 0;
      }
    }
    for (const indicator &c : m.inds) {
      if (!ok) break;
      ok = VNTaddindconstr(env, p, c.z, c.comp, int(c.lin.ind.size()), c.rhs, c.sense, c.lin.ind.data(),
                           c.lin.val.data(), nullptr) == 0;
    }
    EXPECT_TRUE(ok);
    if (!ok) VNTfreeprob(env, &p);
    return p;
  }

  // The solution satisfies every constraint of m and has the objective
  // reported.
  void check_point(const model &m, const std::vector<double> &x, double obj) {
    const double tol = 1e-5;
    for (int j = 0; j < m.ncols; ++j) {
      EXPECT_GE(x[size_t(j)], m.lb[size_t(j)] - tol) << "column " << j;
      EXPECT_LE(x[size_t(j)], m.ub[size_t(j)] + tol) << "column " << j;
      if (m.type[size_t(j)] != 'C') {
        EXPECT_NEAR(x[size_t(j)], std::round(x[size_t(j)]), tol) << "column " << j;
      }
    }
    if (m.hasrow) {
      EXPECT_TRUE(holds(dot(m.row, x), m.rowsense, m.rowrhs, tol)) << "row";
    }
    for (size_t g = 0; g < m.gens.size(); ++g) {
      const double v = general_value(m.gens[g], x);
      EXPECT_NEAR(x[size_t(m.gens[g].y)], v, tol * (1 + std::fabs(v))) << "general constraint " << g;
    }
    for (size_t i = 0; i < m.inds.size(); ++i)
      if (active(m.inds[i], x[size_t(m.inds[i].z)])) {
        EXPECT_TRUE(holds(dot(m.inds[i].lin, x), m.inds[i].sense, m.inds[i].rhs, tol)) << "indicator " << i;
      }
    double v = 0;
    for (int j = 0; j < m.ncols; ++j) v += m.obj[size_t(j)] * x[size_t(j)];
    EXPECT_NEAR(v, obj, tol * (1 + std::fabs(obj)));
  }

  void solve_and_compare(const model &m, const answer &want) {
    VNTLPptr p = build(m);
    if (!p) return;
    ASSERT_EQ(VNTmipopt(env, p), 0);
    const int stat = VNTgetstat(env, p);
    switch (want.v) {
      case verdict::infeasible:
        EXPECT_TRUE(stat == VNTMIP_INFEASIBLE || stat == VNTMIP_INForUNBD) << "status " << stat;
        break;
      case verdict::unbounded:
        EXPECT_TRUE(stat == VNTMIP_UNBOUNDED || stat == VNTMIP_INForUNBD) << "status " << stat;
        break;
      case verdict::optimal: {
        EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << "status " << stat;
        if (stat != VNTMIP_OPTIMAL && stat != VNTMIP_OPTIMAL_TOL) break;
        double obj = 0;
        EXPECT_EQ(VNTgetobjval(env, p, &obj), 0);
        // Within the default relative gap of the search.
        EXPECT_NEAR(obj, want.obj, 1e-4 * std::fabs(want.obj) + 1e-6);
        std::vector<double> x(size_t(m.ncols));
        ASSERT_EQ(VNTgetx(env, p, x.data(), 0, m.ncols - 1), 0);
        check_point(m, x, obj);
        break;
      }
    }
    VNTfreeprob(env, &p);
  }
};

// The random models, each solved with presolve off and on, on one thread
// and on four where the process may run four (deterministic and
// opportunistic in turn).
TEST_F(GencSweep, RandomModelsMatchEnumeration) {
  std::mt19937 rng(20270101);
  const int models = 150;
  int counts[3] = {0, 0, 0};
  for (int t = 0; t < models; ++t) {
    const model m = random_model(rng);
    const answer want = enumerate(m);
    ++counts[int(want.v)];
    for (int pre : {0, 1})
      for (int threads : {1, 4}) {
        const int mode = t % 2 ? -1 : 1;
        SCOPED_TRACE("model " + std::to_string(t) + " (" + describe(m) + ") presolve " + std::to_string(pre) +
                     " threads " + std::to_string(threads) + " mode " + std::to_string(mode));
        VNTsetintparam(env, VNT_PARAM_PREIND, pre);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        VNTsetintparam(env, VNT_PARAM_PARALLELMODE, mode);
        solve_and_compare(m, want);
      }
  }
  // The sweep holds models of every verdict.
  EXPECT_GT(counts[int(verdict::infeasible)], 0);
  EXPECT_GT(counts[int(verdict::unbounded)], 0);
  EXPECT_GT(counts[int(verdict::optimal)], models / 2);
}

}  // namespace genc_sweep
