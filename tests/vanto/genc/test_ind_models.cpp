// Generated models with indicator constraints (facility location, machine
// scheduling with on/off machines, fixed-charge flows) solved by VNTmipopt
// beside their big-M twins: both optima are recomputed from the model
// description, both points are checked against it by code of this file
// (bounds, integrality, rows, every switched constraint by its type), and
// the two optima agree, with presolve on and off, 1 and 4 threads. The
// forms vary per case: one or several terms, repeated columns, indicator
// column complemented or not, senses L, G and E, the three types, linked
// columns bounded, with bounds of 1e10 or unbounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "prob_rows.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

constexpr double kInf = VNT_INFBOUND;
// The margin by which an only-if constraint must be violated (the default
// of VNT_PARAM_EPLIN).
constexpr double kMargin = 1e-3;

using row = sparse_row;

// z at its active value (1, or 0 when complemented) switches a x sense rhs
// on (type 1), its converse (type 2) or both (type 3). lo and hi bound a x
// at some optimal point: the big-M twin's rows use them.
struct switched {
  int z, comp, type;
  row lin;
  double lo, hi;
};

struct model {
  std::vector<double> obj, lb, ub;
  std::vector<char> ctype;
  std::vector<row> rows;
  std::vector<switched> sw;
  int col(double c, double l, double u, char t) {
    obj.push_back(c), lb.push_back(l), ub.push_back(u), ctype.push_back(t);
    return int(obj.size()) - 1;
  }
};

// How a case states its switched constraints.
struct form {
  int comp;       // through a complemented twin column w = 1 - z
  int flip;       // every L or G constraint negated into the other sense
  int dup;        // every term split into two halves on the same column
  int bounds;     // linked columns: 0 bounded by the data, 1 up to 1e10, 2 unbounded
  int integral;   // production and flows integer
};

double ubound(const form &f, double data) { return f.bounds == 0 ? data : f.bounds == 1 ? 1e10 : kInf; }

// Adds the switched constraint "column z at 1 -> a x sense rhs" in the
// case's form.
void add_switch(model &m, const form &f, int z, int type, row lin, double lo, double hi) {
  int comp = 0;
  if (f.comp) {
    const int w = m.col(0, 0, 1, 'B');
    m.rows.push_back({{z, w}, {1, 1}, 'E', 1});
    z = w;
    comp = 1;
  }
  if (f.flip && lin.sense != 'E') {
    for (double &v : lin.val) v = -v;
    lin.rhs = -lin.rhs;
    lin.sense = lin.sense == 'L' ? 'G' : 'L';
    std::swap(lo, hi);
    lo = -lo, hi = -hi;
  }
  if (f.dup) {
    const size_t n = lin.ind.size();
    for (size_t k = 0; k < n; ++k) {
      lin.val[k] *= 0.5;
      lin.ind.push_back(lin.ind[k]);
      lin.val.push_back(lin.val[k]);
    }
  }
  m.sw.push_back({z, comp, type, lin, lo, hi});
}

// Small deterministic data.
struct rng {
  uint32_t s;
  int operator()(int a, int b) {
    s = s * 1103515245u + 12345u;
    return a + int((s >> 8) % uint32_t(b - a + 1));
  }
};

// Facilities i open or closed, customers j with demand d_j: closed ->
// sum_j x_ij <= 0 (or = 0 with equality), optional capacity rows.
model facility(const form &f, uint32_t seed, bool capacity, bool equality) {
  rng r{seed};
  model m;
  const int F = 4, C = 6;
  std::vector<double> d(C);
  double D = 0;
  for (double &v : d) D += (v = r(2, 9));
  std::vector<int> open(F), x(F * C);
  for (int i = 0; i < F; ++i) open[size_t(i)] = m.col(r(15, 40), 0, 1, 'B');
  for (int i = 0; i < F; ++i)
    for (int j = 0; j < C; ++j) x[size_t(i * C + j)] = m.col(r(1, 6), 0, ubound(f, d[size_t(j)]), f.integral ? 'I' : 'C');
  for (int j = 0; j < C; ++j) {
    row dem{{}, {}, 'G', d[size_t(j)]};
    for (int i = 0; i < F; ++i) dem.ind.push_back(x[size_t(i * C + j)]), dem.val.push_back(1);
    m.rows.push_back(dem);
  }
  for (int i = 0; i < F; ++i) {
    row lin{{}, {}, equality ? 'E' : 'L', 0};
    for (int j = 0; j < C; ++j) lin.ind.push_back(x[size_t(i * C + j)]), lin.val.push_back(1);
    if (capacity) m.rows.push_back({lin.ind, lin.val, 'L', std::floor(D / 2.5)});
    // "closed" is the twin 1 - open: the switch is on open at 0.
    const int closed = m.col(0, 0, 1, 'B');
    m.rows.push_back({{open[size_t(i)], closed}, {1, 1}, 'E', 1});
    add_switch(m, f, closed, 1, lin, 0, D);
  }
  return m;
}

// Machines k on or off over periods t: off -> no production, on -> at
// least a minimum run; overtime o_k is paid whenever the run reaches T_k
// (only-if), and a costly special batch flag b_k is set exactly when the
// first two periods produce Q_k together (if and only if, equality).
model scheduling(const form &f, uint32_t seed) {
  rng r{seed};
  model m;
  const int K = 3, T = 4;
  std::vector<double> dem(T);
  double D = 0;
  for (double &v : dem) D += (v = r(3, 8));
  std::vector<int> on(K), o(K), b(K), p(K * T);
  for (int k = 0; k < K; ++k) on[size_t(k)] = m.col(r(10, 25), 0, 1, 'B');
  for (int k = 0; k < K; ++k) o[size_t(k)] = m.col(r(4, 12), 0, 1, 'B');
  for (int k = 0; k < K; ++k) b[size_t(k)] = m.col(r(1, 5), 0, 1, 'B');
  for (int k = 0; k < K; ++k)
    for (int t = 0; t < T; ++t) p[size_t(k * T + t)] = m.col(r(1, 4), 0, ubound(f, 12), f.integral ? 'I' : 'C');
  for (int t = 0; t < T; ++t) {
    row d{{}, {}, 'G', dem[size_t(t)]};
    for (int k = 0; k < K; ++k) d.ind.push_back(p[size_t(k * T + t)]), d.val.push_back(1);
    m.rows.push_back(d);
  }
  const double H = 4 * D;  // no optimal run is longer
  for (int k = 0; k < K; ++k) {
    row run{{}, {}, 'L', 0};
    for (int t = 0; t < T; ++t) run.ind.push_back(p[size_t(k * T + t)]), run.val.push_back(1);
    const int off = m.col(0, 0, 1, 'B');
    m.rows.push_back({{on[size_t(k)], off}, {1, 1}, 'E', 1});
    add_switch(m, f, off, 1, run, 0, H);
    row minrun = run;
    minrun.sense = 'G', minrun.rhs = r(4, 9);
    add_switch(m, f, on[size_t(k)], 1, minrun, 0, H);
    row over = run;
    over.sense = 'G', over.rhs = r(6, 12);
    add_switch(m, f, o[size_t(k)], 2, over, 0, H);
    row batch{{p[size_t(k * T)], p[size_t(k * T + 1)]}, {1, 1}, 'E', double(r(3, 7))};
    add_switch(m, f, b[size_t(k)], 3, batch, 0, H);
  }
  return m;
}

// A small network with commodities c from node 0 to the last node: flow on
// arc a needs its fixed charge y_a paid (unused -> sum_c f_ac <= 0); one
// commodity gives one-term constraints.
model flows(const form &f, uint32_t seed, int commodities, bool capacity) {
  rng r{seed};
  model m;
  const int N = 5;
  const int arcs[][2] = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {1, 4}, {0, 3}};
  const int A = int(sizeof arcs / sizeof arcs[0]);
  std::vector<double> supply(static_cast<size_t>(commodities));
  double S = 0;
  for (double &v : supply) S += (v = r(2, 6));
  std::vector<int> y(static_cast<size_t>(A)), fl(static_cast<size_t>(A * commodities));
  for (int a = 0; a < A; ++a) y[size_t(a)] = m.col(r(5, 20), 0, 1, 'B');
  for (int a = 0; a < A; ++a)
    for (int c = 0; c < commodities; ++c)
      fl[size_t(a * commodities + c)] = m.col(r(1, 5), 0, ubound(f, supply[size_t(c)]), f.integral ? 'I' : 'C');
  for (int c = 0; c < commodities; ++c)
    for (int v = 0; v < N; ++v) {
      row bal{{}, {}, 'E', v == 0 ? supply[size_t(c)] : v == N - 1 ? -supply[size_t(c)] : 0.0};
      for (int a = 0; a < A; ++a) {
        if (arcs[a][0] == v) bal.ind.push_back(fl[size_t(a * commodities + c)]), bal.val.push_back(1);
        if (arcs[a][1] == v) bal.ind.push_back(fl[size_t(a * commodities + c)]), bal.val.push_back(-1);
      }
      m.rows.push_back(bal);
    }
  for (int a = 0; a < A; ++a) {
    row use{{}, {}, 'L', 0};
    for (int c = 0; c < commodities; ++c) use.ind.push_back(fl[size_t(a * commodities + c)]), use.val.push_back(1);
    if (capacity) m.rows.push_back({use.ind, use.val, 'L', std::ceil(0.6 * S)});
    const int unused = m.col(0, 0, 1, 'B');
    m.rows.push_back({{y[size_t(a)], unused}, {1, 1}, 'E', 1});
    add_switch(m, f, unused, 1, use, 0, S);
  }
  return m;
}

double activity(const row &r, const std::vector<double> &x) {
  double a = 0;
  for (size_t k = 0; k < r.ind.size(); ++k) a += r.val[k] * x[size_t(r.ind[k])];
  return a;
}

// Largest violation of x against the model, the switched constraints read
// by their types (the converse violated by at least the margin).
double violation(const model &m, const std::vector<double> &x) {
  double w = 0;
  for (size_t j = 0; j < m.obj.size(); ++j) {
    w = std::max({w, m.lb[j] - x[j], x[j] - m.ub[j]});
    if (m.ctype[j] != 'C') w = std::max(w, std::fabs(x[j] - std::round(x[j])));
  }
  auto holds = [](char s, double g) { return s == 'L' ? std::max(g, 0.0) : s == 'G' ? std::max(-g, 0.0) : std::fabs(g); };
  for (const row &r : m.rows) w = std::max(w, holds(r.sense, activity(r, x) - r.rhs));
  for (const switched &s : m.sw) {
    const double g = activity(s.lin, x) - s.lin.rhs;
    const bool active = s.comp ? x[size_t(s.z)] < 0.5 : x[size_t(s.z)] > 0.5;
    if (active && (s.type & 1)) w = std::max(w, holds(s.lin.sense, g));
    if (!active && (s.type & 2)) {
      const double v = s.lin.sense == 'L' ? kMargin - g : s.lin.sense == 'G' ? g + kMargin : kMargin - std::fabs(g);
      w = std::max(w, v - 1e-9);
    }

  }
  return w;
}

double objective(const model &m, const std::vector<double> &x) {
  double v = 0;
  for (size_t j = 0; j < m.obj.size(); ++j) v += m.obj[j] * x[j];
  return v;
}

struct indcase {
  const char *name;
  model (*make)(const form &);
  form f;
};

model fl_plain(const form &f) { return facility(f, 7, true, false); }
model fl_uncap(const form &f) { return facility(f, 11, false, false); }
model fl_equal(const form &f) { return facility(f, 13, false, true); }
model sched(const form &f) { return scheduling(f, 5); }
model flow_one(const form &f) { return flows(f, 3, 1, false); }
model flow_two(const form &f) { return flows(f, 9, 2, true); }

const indcase kCases[] = {
    {"FacilityCapacity", fl_plain, {0, 0, 0, 0, 0}},
    {"FacilityCapacityComplementedFlipped", fl_plain, {1, 1, 0, 0, 0}},
    {"FacilityUnbounded", fl_uncap, {0, 0, 0, 2, 0}},
    {"FacilityUnboundedComplemented", fl_uncap, {1, 0, 0, 2, 0}},
    {"FacilityHugeBoundsRepeatedColumns", fl_uncap, {0, 1, 1, 1, 0}},
    {"FacilityEqualityIntegral", fl_equal, {1, 0, 0, 2, 1}},
    {"SchedulingBounded", sched, {0, 0, 0, 0, 0}},
    {"SchedulingIntegralUnbounded", sched, {0, 0, 0, 2, 1}},
    {"SchedulingComplementedFlippedRepeated", sched, {1, 1, 1, 2, 0}},
    {"SchedulingHugeBoundsIntegral", sched, {1, 0, 0, 1, 1}},
    {"FlowOneTermUnbounded", flow_one, {0, 0, 0, 2, 0}},
    {"FlowOneTermComplementedFlipped", flow_one, {1, 1, 0, 0, 1}},
    {"FlowOneTermRepeatedColumn", flow_one, {0, 0, 1, 2, 0}},
    {"FlowTwoCommodities", flow_two, {0, 0, 0, 2, 1}},
    {"FlowTwoCommoditiesComplemented", flow_two, {1, 1, 1, 1, 0}},
};

struct setting {
  int presolve, threads;
};

class IndModels : public ProbMipEnv, public ::testing::WithParamInterface<indcase> {
 protected:
  void SetUp() override {
    ProbMipEnv::SetUp();
    VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0);
    VNTsetdblparam(env, VNT_PARAM_EPAGAP, 1e-9);
  }
  VNTLPptr columns_and_rows(const model &m) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, GetParam().name);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(VNTnewcols(env, lp, int(m.obj.size()), m.obj.data(), m.lb.data(), m.ub.data(), m.ctype.data(), nullptr),
              0);
    for (const row &r : m.rows) add_row(lp, r.ind, r.val, r.sense, r.rhs);
    return lp;
  }
  void add_row(VNTLPptr lp, const std::vector<int> &ind, const std::vector<double> &val, char sense, double rhs) {
    EXPECT_EQ(sparse_row_add(env, lp, {ind, val, sense, rhs}), 0);
  }
  VNTLPptr with_indicators(const model &m) {
    VNTLPptr lp = columns_and_rows(m);
    for (const switched &s : m.sw)
      EXPECT_EQ(VNTEaddindconstr(env, lp, s.z, s.comp, int(s.lin.ind.size()), s.lin.rhs, s.lin.sense, s.lin.ind.data(),
                                 s.lin.val.data(), s.type, nullptr),
                0);
    return lp;
  }
  // The big-M twin, with A the activity of the switch (z, or 1 - z when
  // complemented): a x <= rhs + (hi - rhs)(1 - A), a x >= rhs - (rhs - lo)(1 - A)
  // for the if side; the converse a x >= rhs + w - (rhs + w - lo) A, a x <=
  // rhs - w + (hi - rhs + w) A, and for an equality either of the two
  // chosen by a new binary.
  VNTLPptr with_bigm(const model &m) {
    VNTLPptr lp = columns_and_rows(m);
    for (const switched &s : m.sw) {
      const double alpha = s.comp ? 1 : 0, beta = s.comp ? -1 : 1;
      const double rhs = s.lin.rhs;
      // a x - c (A + e y) sense rhs0 + c (constant part) with A = alpha + beta z.
      // (the rows take each column once: repeated terms are summed)
      std::vector<int> lind;
      std::vector<double> lval;
      for (size_t k = 0; k < s.lin.ind.size(); ++k) {
        const size_t p = size_t(std::find(lind.begin(), lind.end(), s.lin.ind[k]) - lind.begin());
        if (p == lind.size()) lind.push_back(s.lin.ind[k]), lval.push_back(0);
        lval[p] += s.lin.val[k];
      }
      auto bigm = [&](char sense, double base, double c, int y, double ycoef, double yconst) {
        std::vector<int> ind = lind;
        std::vector<double> val = lval;
        ind.push_back(s.z), val.push_back(-c * beta);
        if (y >= 0) ind.push_back(y), val.push_back(-c * ycoef);
        add_row(lp, ind, val, sense, base + c * (alpha + yconst));
      };
      const char se = s.lin.sense;
      if (s.type & 1) {
        // (1 - A) = 1 - alpha - beta z: rewrite as base + c' A with c' = -M.
        if (se != 'G') bigm('L', rhs + (s.hi - rhs), -(s.hi - rhs), -1, 0, 0);
        if (se != 'L') bigm('G', rhs - (rhs - s.lo), rhs - s.lo, -1, 0, 0);
      }
      if (s.type & 2) {
        if (se == 'L') bigm('G', rhs + kMargin, -(rhs + kMargin - s.lo), -1, 0, 0);
        if (se == 'G') bigm('L', rhs - kMargin, s.hi - rhs + kMargin, -1, 0, 0);
        if (se == 'E') {
          const double zero = 0, one = 1, c = 0;
          const char b = 'B';
          EXPECT_EQ(VNTnewcols(env, lp, 1, &c, &zero, &one, &b, nullptr), 0);
          const int y = VNTgetnumcols(env, lp) - 1;
          bigm('L', rhs - kMargin, s.hi - rhs + kMargin, y, 1, 0);
          bigm('G', rhs + kMargin, -(rhs + kMargin - s.lo), y, -1, 1);
        }
      }
    }
    return lp;
  }
  // Solves lp; its optimum, its point over the model's columns checked
  // against the model, and the objective recomputed from that point.
  double solve(VNTLPptr lp, const model &m, const setting &s, const char *what) {
    VNTsetintparam(env, VNT_PARAM_PREIND, s.presolve);
    VNTsetintparam(env, VNT_PARAM_THREADS, s.threads);
    SCOPED_TRACE(std::string(what) + " presolve " + std::to_string(s.presolve) + " threads " +
                 std::to_string(s.threads));
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    std::vector<double> x(m.obj.size());
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    double obj = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_LE(violation(m, x), 1e-6);
    EXPECT_NEAR(objective(m, x), obj, 1e-6 * (1 + std::fabs(obj)));
    return obj;
  }
  // The slack and infeasibility queries answer from the incumbent: the
  // slack rhs - a x where the switch is at its active value (1e20
  // elsewhere), and no infeasibility beyond the tolerances.
  void check_queries(VNTLPptr lp, const model &m) {
    const int n = int(m.sw.size());
    std::vector<double> x(m.obj.size()), slack(static_cast<size_t>(n)), infeas(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    ASSERT_EQ(VNTgetindconstrslack(env, lp, slack.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetindconstrinfeas(env, lp, nullptr, infeas.data(), 0, n - 1), 0);
    for (int i = 0; i < n; ++i) {
      const switched &s = m.sw[size_t(i)];
      const bool active = s.comp ? x[size_t(s.z)] < 0.5 : x[size_t(s.z)] > 0.5;
      if (active) {
        EXPECT_NEAR(slack[size_t(i)], s.lin.rhs - activity(s.lin, x), 1e-6) << i;
      } else {
        EXPECT_EQ(slack[size_t(i)], 1e20) << i;
      }
      EXPECT_LE(std::fabs(infeas[size_t(i)]), 1e-6) << i;
    }
  }
};

TEST_P(IndModels, OptimumOfTheBigMTwin) {
  const indcase &c = GetParam();
  const model m = c.make(c.f);
  VNTLPptr twin = with_bigm(m);
  const double ref = solve(twin, m, {1, 1}, "big-M twin");
  VNTfreeprob(env, &twin);
  for (const setting s : {setting{1, 1}, setting{0, 1}, setting{1, 4}, setting{0, 4}}) {
    VNTLPptr lp = with_indicators(m);
    EXPECT_NEAR(solve(lp, m, s, "indicators"), ref, 1e-6 * (1 + std::fabs(ref)));
    check_queries(lp, m);
    VNTfreeprob(env, &lp);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IndModels, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<indcase> &i) { return std::string(i.param.name); });

}  // namespace
