// Indicator constraints solved natively by VNTmipopt against their big-M
// twins: fixed-charge, facility-location and scheduling models (senses 'L',
// 'G', 'E', complemented and not), presolve on and off, one and four
// threads; repeated runs agree, and every solution in the pool passes an
// independent check of the indicator constraints. Also the search services
// themselves on small sets: the activity rule at exactly 0.5, the exact test
// of the propagation walk, crossed bounds from two fixed indicators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "genc/ind_search.h"
#include "genc/ind_set.h"
#include "prob_rows.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

constexpr double I = 1e20;

// A model with implications z (at 1, or at 0 when complemented) -> x
// (sense) r, written either as indicator constraints or as big-M rows over
// x's bounds.
struct model {
  struct col {
    double obj, lb, ub;
    char type;
  };
  using row = sparse_row;
  struct impl {
    int z, comp, x;
    char sense;
    double rhs;
  };
  std::vector<col> cols;
  std::vector<row> rows;
  std::vector<impl> impls;
  int add(double obj, double lb, double ub, char type) {
    cols.push_back({obj, lb, ub, type});
    return int(cols.size()) - 1;
  }
  void add_row(std::vector<int> ind, std::vector<double> val, char sense, double rhs) {
    rows.push_back({std::move(ind), std::move(val), sense, rhs});
  }

  VNTLPptr build(VNTENVptr env, bool bigm) const {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, bigm ? "twin" : "ind");
    for (const col &c : cols) {
      double o = c.obj, l = c.lb, u = c.ub;
      char t = c.type;
      EXPECT_EQ(VNTnewcols(env, lp, 1, &o, &l, &u, &t, nullptr), 0);
    }
    auto put = [&](const std::vector<int> &ind, const std::vector<double> &val, char sense, double rhs) {
      EXPECT_EQ(sparse_row_add(env, lp, {ind, val, sense, rhs}), 0);
    };
    for (const row &r : rows) EXPECT_EQ(sparse_row_add(env, lp, r), 0);
    for (const impl &m : impls) {
      if (!bigm) {
        double one = 1.0;
        EXPECT_EQ(VNTaddindconstr(env, lp, m.z, m.comp, 1, m.rhs, m.sense, &m.x, &one, nullptr), 0);
        continue;
      }
      // x <= r + M (1 - z) for z active at 1, x <= r + M z for z active at 0.
      const double lb = cols[size_t(m.x)].lb, ub = cols[size_t(m.x)].ub;
      if (m.sense != 'G') {
        const double M = ub - m.rhs;
        if (m.comp) put({m.x, m.z}, {1.0, -M}, 'L', m.rhs);
        else put({m.x, m.z}, {1.0, M}, 'L', m.rhs + M);
      }
      if (m.sense != 'L') {
        const double M = m.rhs - lb;
        if (m.comp) put({m.x, m.z}, {1.0, M}, 'G', m.rhs);
        else put({m.x, m.z}, {1.0, -M}, 'G', m.rhs - M);
      }
    }
    return lp;
  }
  // The independent check of the implications at x.
  bool implications_hold(const std::vector<double> &x) const {
    for (const impl &m : impls) {
      const bool on = m.comp ? x[size_t(m.z)] < 0.5 : x[size_t(m.z)] > 0.5;
      if (!on) continue;
      const double v = x[size_t(m.x)];
      if (m.sense == 'L' && v > m.rhs + 1e-6) return false;
      if (m.sense == 'G' && v < m.rhs - 1e-6) return false;
      if (m.sense == 'E' && std::fabs(v - m.rhs) > 1e-6) return false;
    }
    return true;
  }
};

// min sum c x + f y, sum x >= D, x_j in [0, U_j]; y_j = 0 -> x_j <= 0.
model fixed_charge(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> c(1, 9), f(5, 40), u(3, 12);
  model m;
  std::vector<int> xs;
  double total = 0;
  for (int j = 0; j < 12; ++j) {
    const double U = u(g);
    total += U;
    const int x = m.add(c(g), 0, U, 'C');
    const int y = m.add(f(g), 0, 1, 'B');
    xs.push_back(x);
    m.impls.push_back({y, 1, x, 'L', 0.0});
  }
  m.add_row(xs, std::vector<double>(xs.size(), 1.0), 'G', std::floor(total * 0.45));
  return m;
}

// Facilities i with capacity, customers k with demand: s_i = sum_k d_k
// x_ik, y_i = 0 -> s_i = 0; every customer served once.
model facility(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> d(1, 6), open(20, 60), ship(1, 15);
  const int F = 4, K = 8;
  model m;
  std::vector<int> dem(K);
  for (int &v : dem) v = d(g);
  std::vector<std::vector<int>> x(F, std::vector<int>(K));
  for (int i = 0; i < F; ++i)
    for (int k = 0; k < K; ++k) x[size_t(i)][size_t(k)] = m.add(ship(g), 0, 1, 'C');
  for (int i = 0; i < F; ++i) {
    const int y = m.add(open(g), 0, 1, 'B');
    const int s = m.add(0, 0, 14, 'C');
    std::vector<int> ind{s};
    std::vector<double> val{1.0};
    for (int k = 0; k < K; ++k) {
      ind.push_back(x[size_t(i)][size_t(k)]);
      val.push_back(-dem[size_t(k)]);
    }
    m.add_row(ind, val, 'E', 0.0);
    m.impls.push_back({y, 1, s, 'E', 0.0});
  }
  for (int k = 0; k < K; ++k) {
    std::vector<int> ind;
    for (int i = 0; i < F; ++i) ind.push_back(x[size_t(i)][size_t(k)]);
    m.add_row(ind, std::vector<double>(size_t(F), 1.0), 'E', 1.0);
  }
  return m;
}

// Single-machine scheduling: order binaries o_jk with d_jk = t_k - t_j,
// o = 1 -> d >= p_j, o = 0 -> d <= -p_k; minimise the weighted completion.
model scheduling(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> p(1, 6), w(1, 5);
  const int J = 5;
  model m;
  std::vector<int> t(J), dur(J);
  double H = 0;
  for (int &v : dur) H += (v = p(g));
  for (int j = 0; j < J; ++j) t[size_t(j)] = m.add(w(g), 0, H, 'C');
  for (int j = 0; j < J; ++j)
    for (int k = j + 1; k < J; ++k) {
      const int o = m.add(0, 0, 1, 'B');
      const int dv = m.add(0, -H, H, 'C');
      m.add_row({dv, t[size_t(k)], t[size_t(j)]}, {1.0, -1.0, 1.0}, 'E', 0.0);
      m.impls.push_back({o, 0, dv, 'G', double(dur[size_t(j)])});
      m.impls.push_back({o, 1, dv, 'L', -double(dur[size_t(k)])});
    }
  // Release dates make the order matter beyond the durations.
  for (int j = 0; j < J; ++j) m.add_row({t[size_t(j)]}, {1.0}, 'G', double(j % 3));
  return m;
}

class IndSearch : public ProbMipEnv {
 protected:
  void SetUp() override {
    ProbMipEnv::SetUp();
    // Optimality proved, not within the default gap: the forms are compared
    // at their optima.
    VNTsetdblparam(env, VNT_PARAM_EPGAP, 0);
    VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0);
  }
  struct result {
    double obj;
    std::vector<double> x;
  };
  result solve(const model &m, bool bigm, int preind, int threads) {
    VNTLPptr lp = m.build(env, bigm);
    VNTsetintparam(env, VNT_PARAM_PREIND, preind);
    VNTsetintparam(env, VNT_PARAM_THREADS, threads);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    result r{0, std::vector<double>(m.cols.size())};
    EXPECT_EQ(VNTgetobjval(env, lp, &r.obj), 0);
    EXPECT_EQ(VNTgetx(env, lp, r.x.data(), 0, int(m.cols.size()) - 1), 0);
    EXPECT_TRUE(m.implications_hold(r.x));
    for (int s = 0; s < VNTgetsolnpoolnumsolns(env, lp); ++s) {
      std::vector<double> px(m.cols.size());
      EXPECT_EQ(VNTgetsolnpoolx(env, lp, s, px.data(), 0, int(m.cols.size()) - 1), 0);
      EXPECT_TRUE(m.implications_hold(px)) << "pool solution " << s;
    }
    VNTfreeprob(env, &lp);
    return r;
  }
};

TEST_F(IndSearch, IndicatorFormMatchesBigMTwin) {
  const struct {
    const char *name;
    model (*make)(unsigned);
  } kinds[] = {{"fixed charge", fixed_charge}, {"facility", facility}, {"scheduling", scheduling}};
  for (const auto &k : kinds)
    for (unsigned seed : {1u, 2u}) {
      const model m = k.make(seed);
      const double twin = solve(m, true, 1, 1).obj;
      for (int preind : {1, 0})
        for (int threads : {1, 4}) {
          SCOPED_TRACE(std::string(k.name) + " seed " + std::to_string(seed) + " preind " +
                       std::to_string(preind) + " threads " + std::to_string(threads));
          const result a = solve(m, false, preind, threads);
          EXPECT_NEAR(a.obj, twin, 1e-6 * (1 + std::fabs(twin)));
          if (threads > 1) {
            // Deterministic: a second run gives the same point.
            const result b = solve(m, false, preind, threads);
            EXPECT_EQ(a.x, b.x);
          }
        }
    }
}

// Open facilities y_j serve a demand through x_j in [0, 1e5] (the bound too
// wide for presolve to write big-M rows, and for the big-M cuts of the root
// relaxation): y_j = 0 -> x_j <= 0. The
// relaxation opens nothing; the implications
// y_j = 0 -> x_j <= 0 show that the demand row needs an open facility, an
// implication cover cut ("Covers", type 0). The row 2 y_0 + 2 y_1 >= 1
// makes the relaxation fractional (separation runs at fractional points)
// while presolve is off; presolve tightens it to y_0 + y_3 >= 1 and the
// relaxation is integral there: only the optimum is compared.
model wide_facilities() {
  model m;
  const double open[] = {30, 41, 35, 50, 22, 57}, unit[] = {3, 2, 4, 1, 5, 2};
  std::vector<int> xs;
  for (int j = 0; j < 6; ++j) {
    const int x = m.add(unit[j], 0, 1e5, 'C');
    const int y = m.add(open[j], 0, 1, 'B');
    xs.push_back(x);
    m.impls.push_back({y, 1, x, 'L', 0.0});
  }
  m.add_row(xs, std::vector<double>(xs.size(), 1.0), 'G', 13);
  m.add_row({1, 3}, {2.0, 2.0}, 'G', 1);
  return m;
}

TEST_F(IndSearch, ImplicationCoverCutsSeparatedOnIndicatorModel) {
  const model m = wide_facilities();
  const double twin = solve(m, true, 1, 1).obj;
  for (int preind : {1, 0}) {
    SCOPED_TRACE("preind " + std::to_string(preind));
    VNTLPptr lp = m.build(env, false);
    VNTsetintparam(env, VNT_PARAM_PREIND, preind);
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    double obj = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, twin, 1e-6 * (1 + std::fabs(twin)));
    std::vector<double> x(m.cols.size());
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, int(m.cols.size()) - 1), 0);
    EXPECT_TRUE(m.implications_hold(x));
    int covers = 0;
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_COVER, &covers), 0);
    if (preind == 0) {
      EXPECT_GT(covers, 0);
    }
    VNTfreeprob(env, &lp);
  }
  // With cover cuts off none is made, and the optimum stays.
  VNTLPptr lp = m.build(env, false);
  VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  VNTsetintparam(env, VNT_PARAM_COVERS, -1);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double obj = 0;
  EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, twin, 1e-6 * (1 + std::fabs(twin)));
  int covers = -1;
  EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_COVER, &covers), 0);
  EXPECT_EQ(covers, 0);
  VNTfreeprob(env, &lp);
}

// Fixed charge with the implications y_j = 0 -> x_j <= 0 on x_j in [0, U_j]
// (sum x >= D) and a complemented 'G' constraint z = 0 -> w >= 5. The
// optimum by enumeration of the open sets (each filled greedily by unit
// cost); the relaxation of the big-M rows by the greedy fill at the unit
// costs c_j + f_j / U_j (the rows x_j <= U_j y_j make y_j = x_j / U_j),
// plus 3 for the pair (z, w).
TEST_F(IndSearch, PresolveOffRelaxationHoldsBigMRows) {
  const double c[] = {2, 3, 1, 4, 2, 5}, f[] = {20, 9, 35, 6, 14, 3}, U[] = {6, 5, 8, 7, 4, 9}, D = 17;
  const int K = 6;
  model m;
  std::vector<int> xs;
  for (int j = 0; j < K; ++j) {
    const int x = m.add(c[j], 0, U[j], 'C');
    const int y = m.add(f[j], 0, 1, 'B');
    xs.push_back(x);
    m.impls.push_back({y, 1, x, 'L', 0.0});
  }
  m.add_row(xs, std::vector<double>(size_t(K), 1.0), 'G', D);
  const int z = m.add(3, 0, 1, 'B'), w = m.add(1, 0, 10, 'C');
  m.impls.push_back({z, 1, w, 'G', 5.0});
  // Greedy fill of D over the items in `order` with capacities U at unit
  // costs u; 1e75 when they cannot hold D.
  auto fill = [&](std::vector<int> order, const double *u) {
    std::sort(order.begin(), order.end(), [&](int a, int b) { return u[a] < u[b] || (u[a] == u[b] && a < b); });
    double left = D, v = 0;
    for (int j : order) {
      const double t = std::min(left, U[j]);
      v += t * u[j];
      left -= t;
    }
    return left > 1e-9 ? 1e75 : v;
  };
  double best = 1e75;
  for (int mask = 0; mask < (1 << K); ++mask) {
    std::vector<int> open;
    double fixed = 0;
    for (int j = 0; j < K; ++j)
      if (mask >> j & 1) open.push_back(j), fixed += f[j];
    best = std::min(best, fixed + fill(open, c));
  }
  best += 3;  // z = 1, w = 0
  std::vector<double> u(static_cast<size_t>(K));
  for (int j = 0; j < K; ++j) u[size_t(j)] = c[j] + f[j] / U[j];
  const double relax = fill({0, 1, 2, 3, 4, 5}, u.data()) + 3;
  const double plain = fill({0, 1, 2, 3, 4, 5}, c) + 0;  // without the rows: nothing open, w = 0, z = 0
  ASSERT_LT(plain + 1e-6, relax);
  ASSERT_LT(relax + 1e-6, best);
  VNTLONG nodelim = 0;
  ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_NODELIM, &nodelim), 0);
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    // The root alone: its bound is the relaxation of the rows (cuts off, so
    // nothing else raises it), and stays below the optimum.
    VNTLPptr lp = m.build(env, false);
    VNTsetintparam(env, VNT_PARAM_PREIND, 0);
    VNTsetintparam(env, VNT_PARAM_THREADS, threads);
    VNTsetlongparam(env, VNT_PARAM_NODELIM, 0);
    VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double bound = 0;
    EXPECT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
    EXPECT_NEAR(bound, relax, 1e-6 * (1 + relax));
    VNTfreeprob(env, &lp);
    VNTsetlongparam(env, VNT_PARAM_NODELIM, nodelim);
    VNTsetlongparam(env, VNT_PARAM_CUTPASS, 0);
    const result r = solve(m, false, 0, threads);
    EXPECT_NEAR(r.obj, best, 1e-6 * (1 + best));
  }
}

// The fixed charge above with the capacities as rows x_j - w_j <= U_j
// (overflow w_j at a prohibitive cost) and the bounds x_j, w_j in [0, 1e5]:
// nothing tightens x_j, its bound is too wide for big-M rows, so only branching on
// the indicator columns enforces y_j = 0 -> x_j <= 0 at points where y_j is
// 0 and x_j positive (the rows y_0 + y_1 >= 0.5 and y_2 + y_3 >= 0.5 keep
// other binaries fractional beside them). Every variable selection rule
// reaches the optimum by enumeration.
TEST_F(IndSearch, IndicatorCandidatesInEveryVariableSelection) {
  const double c[] = {2, 3, 1, 4, 2, 5}, f[] = {20, 9, 35, 6, 14, 3}, U[] = {6, 5, 8, 7, 4, 9}, D = 17;
  const int K = 6;
  model m;
  std::vector<int> xs, ys;
  for (int j = 0; j < K; ++j) {
    const int x = m.add(c[j], 0, 1e5, 'C');
    const int y = m.add(f[j], 0, 1, 'B');
    xs.push_back(x);
    ys.push_back(y);
    m.impls.push_back({y, 1, x, 'L', 0.0});
    const int w = m.add(1000, 0, 1e5, 'C');
    m.add_row({x, w}, {1.0, -1.0}, 'L', U[j]);
  }
  m.add_row(xs, std::vector<double>(size_t(K), 1.0), 'G', D);
  m.add_row({ys[0], ys[1]}, {1.0, 1.0}, 'G', 0.5);
  m.add_row({ys[2], ys[3]}, {1.0, 1.0}, 'G', 0.5);
  double best = 1e75;
  for (int mask = 0; mask < (1 << K); ++mask) {
    if (!(mask & 3) || !(mask & 12)) continue;
    std::vector<int> open;
    double v = 0;
    for (int j = 0; j < K; ++j)
      if (mask >> j & 1) open.push_back(j), v += f[j];
    std::sort(open.begin(), open.end(), [&](int a, int b) { return c[a] < c[b] || (c[a] == c[b] && a < b); });
    double left = D;
    for (int j : open) {
      const double t = std::min(left, U[j]);
      v += t * c[j];
      left -= t;
    }
    if (left <= 1e-9) best = std::min(best, v);
  }
  // Without cuts (which would bind x_j to y_j) the relaxation keeps such
  // points in the tree.
  VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1);
  for (int varsel : {-1, 0, 1, 2, 3, 4}) {
    SCOPED_TRACE("varsel " + std::to_string(varsel));
    VNTsetintparam(env, VNT_PARAM_VARSEL, varsel);
    const result r = solve(m, false, 0, 1);
    EXPECT_NEAR(r.obj, best, 1e-6 * (1 + best));
  }
  VNTsetintparam(env, VNT_PARAM_VARSEL, 0);
  VNTsetlongparam(env, VNT_PARAM_CUTPASS, 0);
}

// A small set over columns 0..5: z = 0, 1 indicator columns, x = 2, 3, 4.
struct smallset {
  indicatorset *s = nullptr;
  smallset() { EXPECT_EQ(ind_create_set(8, &s), 0); }
  ~smallset() { ind_free_set(&s); }
  void index() {
    EXPECT_EQ(ind_index_by_indicator(s, 6, 1, nullptr), 0);
    EXPECT_EQ(ind_index_by_linked(s, 6, 1, nullptr), 0);
  }
};

TEST_F(IndSearch, ActivityAtExactlyHalf) {
  smallset t;
  ASSERT_EQ(ind_append(t.s, 0, 2, 0, 'L', -1, 1.0, nullptr, nullptr), 0);
  t.index();
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "half");
  double o[6] = {0}, lb[6] = {0, 0, 0, 0, 0, 0}, ub[6] = {1, 1, 10, 10, 10, 1};
  ASSERT_EQ(VNTnewcols(env, lp, 6, o, lb, ub, nullptr, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  const std::vector<double> x{0.5, 0.0, 5.0, 0.0, 0.0, 0.0};
  std::vector<int32_t> cand, marks(6, 0);
  std::vector<double> viol;
  int32_t added = -1;
  double sum = -1;
  // Inactive for the checks (z must exceed 0.5).
  ind_find_violated(env, lp, t.s, x.data(), 0, cand, viol, marks, &added, &sum);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(ind_count_violated_set(env, lp, t.s, x.data()), 0);
  const std::vector<double> y{0.6, 0.0, 5.0, 0.0, 0.0, 0.0};
  ind_find_violated(env, lp, t.s, y.data(), 0, cand, viol, marks, &added, &sum);
  EXPECT_EQ(added, 1);
  EXPECT_DOUBLE_EQ(sum, 4.0);
  for (int v : marks) EXPECT_EQ(v, 0);
  VNTfreeprob(env, &lp);
}

// ind_branch_estimate on columns z = 0 (cost 4), x = 1 (cost 2), w = 2
// (cost -1) with rows z + x <= 10 and 3x - w >= 0, row weights of lowering
// {0.5, 2} and raising {1, 0.25}: z raises at 5 and lowers at 0.5, x at
// C = 3.75 and D = 6.5; x is at 5.
TEST_F(IndSearch, BranchEstimateTable) {
  const struct {
    const char *name;
    double a;  // z's value
    int comp, objsen;
    char sense;
    double rhs;
    int done;
    double down, up;
  } cases[] = {
      {"inactive below one half", 0.3, 0, 1, 'L', 2.0, 0, 0.15, 3.5},
      {"active at exactly one half: 'L' repaired by lowering x", 0.5, 0, 1, 'L', 2.0, 0, 0.25, 2.5 + 3 * 6.5},
      {"done constraint skipped", 0.5, 0, 1, 'L', 2.0, 1, 0.25, 2.5},
      {"complemented, inactive at 0.8", 0.8, 1, 1, 'L', 2.0, 0, 0.4, 1.0},
      {"complemented 'G' on the down side", 0.2, 1, 1, 'G', 7.0, 0, 0.1 + 2 * 3.75, 4.0},
      {"'E' costs both rates", 0.9, 0, 1, 'E', 4.0, 0, 0.45, 0.5 + 1 * 10.25},
      {"maximising turns the cost around", 0.3, 0, -1, 'L', 9.0, 0, 0.3 * 4.5, 0.7 * 1.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "est");
    double o[3] = {4, 2, -1}, lb[3] = {0, 0, 0}, ub[3] = {1, 10, 10};
    ASSERT_EQ(VNTnewcols(env, lp, 3, o, lb, ub, nullptr, nullptr), 0);
    const double rhs[2] = {10, 0};
    const char sense[2] = {'L', 'G'};
    const int beg[2] = {0, 2}, ind[4] = {0, 1, 1, 2};
    const double val[4] = {1, 1, 3, -1};
    ASSERT_EQ(VNTaddrows(env, lp, 0, 2, 4, rhs, sense, beg, ind, val, nullptr, nullptr), 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, c.objsen), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    indicatorset *s = nullptr;
    ASSERT_EQ(ind_create_set(2, &s), 0);
    ASSERT_EQ(ind_append(s, 0, 1, c.comp, c.sense, -1, c.rhs, nullptr, nullptr), 0);
    ASSERT_EQ(ind_index_by_indicator(s, 3, 1, nullptr), 0);
    int32_t donemark = c.done;
    s->done = &donemark;
    const double x[3] = {c.a, 5.0, 1.0}, wd[2] = {0.5, 2}, wu[2] = {1, 0.25};
    double down = 0, up = 0;
    ind_branch_estimate(lp, s, 0, x, wd, wu, &down, &up, nullptr);
    EXPECT_NEAR(down, c.down, 1e-12);
    EXPECT_NEAR(up, c.up, 1e-12);
    s->done = nullptr;
    ind_free_set(&s);
    VNTfreeprob(env, &lp);
  }
}

// ind_branch_degradation from an optimal basis of min 4z + 2x + 3w,
// x + w >= 5, z in [0, 1], x, w in [0, 10] (x = 5 basic): nonbasic z at 0
// rises at its reduced cost 4; an active violated constraint z = 0 -> x <= 2
// costs lowering x by 3, one unit of w per unit (rate 1), on the down side;
// with w left out, x cannot go down at all (no pivot: 1e75); without a
// solution everything is 0.
TEST_F(IndSearch, BranchDegradationTable) {
  const struct {
    const char *name;
    int comp;
    bool solve, withw;
    double down, up;
  } cases[] = {
      {"nonbasic candidate, its constraint inactive", 0, true, true, 0.0, 4.0},
      {"active violated constraint on the down side", 1, true, true, 3.0, 4.0},
      {"a repair without a pivot", 1, true, false, 1e75, 4.0},
      {"no solution", 1, false, true, 0.0, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "deg");
    double o[3] = {4, 2, 3}, lb[3] = {0, 0, 0}, ub[3] = {1, 10, c.withw ? 10.0 : 0.0};
    ASSERT_EQ(VNTnewcols(env, lp, 3, o, lb, ub, nullptr, nullptr), 0);
    const double rhs = 5;
    const char sense = 'G';
    const int beg = 0, ind[2] = {1, 2};
    const double val[2] = {1, 1};
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
    if (c.solve) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
      ASSERT_EQ(VNTdualopt(env, lp), 0);
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    }
    indicatorset *s = nullptr;
    ASSERT_EQ(ind_create_set(2, &s), 0);
    ASSERT_EQ(ind_append(s, 0, 1, c.comp, 'L', -1, 2.0, nullptr, nullptr), 0);
    ASSERT_EQ(ind_index_by_indicator(s, 3, 1, nullptr), 0);
    const double x[3] = {0.0, 5.0, 0.0};
    const int32_t cand = 0;
    double down = -1, up = -1;
    ind_branch_degradation(env, lp, s, 1, &cand, x, 1e-6, &down, &up);
    EXPECT_NEAR(down, c.down, 1e-9 * (1 + c.down));
    EXPECT_NEAR(up, c.up, 1e-9);
    ind_free_set(&s);
    VNTfreeprob(env, &lp);
  }
}

TEST_F(IndSearch, PropagationWalk) {
  smallset t;
  // z0 = 1 -> x2 <= 3 and x2 <= 3 again (one entry); z0 = 1 -> column 1 >= 1
  // (an indicator column itself), z1 = 1 -> x3 >= 4.
  ASSERT_EQ(ind_append(t.s, 0, 2, 0, 'L', -1, 3.0, nullptr, nullptr), 0);
  ASSERT_EQ(ind_append(t.s, 0, 2, 0, 'L', -1, 3.0, nullptr, nullptr), 0);
  ASSERT_EQ(ind_append(t.s, 0, 1, 0, 'G', -1, 1.0, nullptr, nullptr), 0);
  ASSERT_EQ(ind_append(t.s, 1, 3, 0, 'G', -1, 4.0, nullptr, nullptr), 0);
  t.index();
  std::vector<int32_t> marks(6, 0);
  std::vector<indbound> out;
  const int32_t col = 0;
  const char kind = 'L';
  // 0.9999 is not a fixing at 1: nothing.
  double v = 0.9999;
  ind_propagate_bound_changes(nullptr, t.s, 1, &col, &kind, &v, marks, out, nullptr);
  EXPECT_TRUE(out.empty());
  v = 1.0;
  ind_propagate_bound_changes(nullptr, t.s, 1, &col, &kind, &v, marks, out, nullptr);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].col, 2);
  EXPECT_EQ(out[0].kind, 'U');
  EXPECT_EQ(out[0].val, 3.0);
  EXPECT_EQ(out[1].col, 1);
  EXPECT_EQ(out[1].kind, 'L');
  // The cascade through column 1 fixed at 1.
  EXPECT_EQ(out[2].col, 3);
  EXPECT_EQ(out[2].kind, 'L');
  EXPECT_EQ(out[2].val, 4.0);
  for (int m : marks) EXPECT_EQ(m, 0);
}

TEST_F(IndSearch, ApplyFixedCrossesBounds) {
  smallset t;
  ASSERT_EQ(ind_append(t.s, 0, 2, 0, 'L', -1, 3.0, nullptr, nullptr), 0);
  ASSERT_EQ(ind_append(t.s, 1, 2, 1, 'G', -1, 4.0, nullptr, nullptr), 0);
  t.index();
  std::vector<double> lb{1, 0, 0, 0, 0, 0}, ub{1, 0, 10, 10, 10, 1};
  ind_apply_fixed(env, t.s, lb.data(), ub.data(), 1);
  EXPECT_LT(ub[2], lb[2]);
  // One side alone tightens without crossing.
  std::vector<double> lb2{1, 0, 0, 0, 0, 0}, ub2{1, 1, 10, 10, 10, 1};
  ind_apply_fixed(env, t.s, lb2.data(), ub2.data(), 1);
  EXPECT_EQ(ub2[2], 3.0);
  EXPECT_EQ(lb2[2], 0.0);
}


// The counting relaxation of an LP on the native road: x1 + x2 <= 1,
// x1 + x2 >= 3, x1 - x2 >= 2.5 over [0, 10]^2 with a slack s_i and a binary
// z_i per row (z_i = 0 -> s_i <= 0) and at most one z_i on; minimise
// x1 + x2. The optimum is 3 (x = (3, 0), the first row relaxed by 2). A
// finite cutoff (a complete MIP start of objective 17.5 checked at effort 1,
// or CUTUP alone) must not prune the root, with presolve and the MIR and
// flow-cover cuts on or off and with the indicators as big-M rows.
model counting_relaxation() {
  model m;
  const int x1 = m.add(1, 0, 10, 'C'), x2 = m.add(1, 0, 10, 'C');
  const int s1 = m.add(0, 0, 19, 'C'), s2 = m.add(0, 0, 3, 'C'), s3 = m.add(0, 0, 12.5, 'C');
  const int z1 = m.add(0, 0, 1, 'B'), z2 = m.add(0, 0, 1, 'B'), z3 = m.add(0, 0, 1, 'B');
  m.add_row({x1, x2, s1}, {1, 1, -1}, 'L', 1.0);
  m.add_row({x1, x2, s2}, {1, 1, 1}, 'G', 3.0);
  m.add_row({x1, x2, s3}, {1, -1, 1}, 'G', 2.5);
  m.add_row({z1, z2, z3}, {1, 1, 1}, 'L', 1.000002);
  m.impls.push_back({z1, 1, s1, 'L', 0.0});
  m.impls.push_back({z2, 1, s2, 'L', 0.0});
  m.impls.push_back({z3, 1, s3, 'L', 0.0});
  return m;
}

TEST_F(IndSearch, FiniteCutoffKeepsTheRootOfACountingRelaxation) {
  const model m = counting_relaxation();
  const std::vector<double> start{10, 7.5, 16.5, 0, 0, 1, 0, 0};  // objective 17.5
  for (bool bigm : {false, true})
    for (int preind : {1, 0})
      for (int cuts : {0, -1})
        for (int how : {0, 1, 2}) {  // no cutoff, the MIP start, CUTUP 17.5
          SCOPED_TRACE(std::string(bigm ? "big-M" : "indicators") + " preind " + std::to_string(preind) +
                       " mir/flow " + std::to_string(cuts) + " cutoff by " + std::to_string(how));
          VNTLPptr lp = m.build(env, bigm);
          ASSERT_NE(lp, nullptr);
          VNTsetintparam(env, VNT_PARAM_PREIND, preind);
          VNTsetintparam(env, VNT_PARAM_THREADS, 1);
          VNTsetintparam(env, VNT_PARAM_MIRCUTS, cuts);
          VNTsetintparam(env, VNT_PARAM_FLOWCOVERS, cuts);
          VNTsetdblparam(env, VNT_PARAM_CUTUP, how == 2 ? 17.5 : 1e75);
          if (how == 1) {
            std::vector<int> ind(start.size());
            for (size_t j = 0; j < ind.size(); ++j) ind[j] = int(j);
            const int beg = 0, effort = VNT_MIPSTART_CHECKFEAS;
            ASSERT_EQ(VNTaddmipstarts(env, lp, 1, int(ind.size()), &beg, ind.data(), start.data(), &effort, nullptr),
                      0);
          }
          EXPECT_EQ(VNTmipopt(env, lp), 0);
          EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
          double obj = 0;
          std::vector<double> x(m.cols.size());
          EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
          EXPECT_NEAR(obj, 3.0, 1e-6);
          EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
          EXPECT_TRUE(m.implications_hold(x));
          VNTfreeprob(env, &lp);
        }
  VNTsetintparam(env, VNT_PARAM_MIRCUTS, 0);
  VNTsetintparam(env, VNT_PARAM_FLOWCOVERS, 0);
  VNTsetdblparam(env, VNT_PARAM_CUTUP, 1e75);
}

// Random counting relaxations of small LPs (rows 'L', 'G', 'E' relaxed by
// slacks whose binaries turn them on, at most k on, extra implications on
// the structural columns): the search with presolve, without a cutoff, with
// CUTUP above the optimum or with the worst feasible point as a MIP start
// checked at effort 1, finds the optimum of the search without presolve.
// Seed 15 once lost its optimum 9.5 (13.5 instead): an indicator with a
// small big-M (x <= 5 z) went into the reduced problem as a row only; the
// reduced search took a point with z = 2e-6 and x = 4e-6, which the user
// problem's check of the indicator rejected, and the search went on with
// its cutoff.
model random_relaxation(unsigned seed) {
  std::mt19937 g(seed);
  auto U = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
  model m;
  const int n = U(2, 5), rows = U(2, 6);
  for (int j = 0; j < n; ++j) m.add(U(0, 3), 0, 10, U(0, 3) == 0 ? 'I' : 'C');
  std::vector<int> zs;
  for (int i = 0; i < rows; ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (int a = U(-3, 3)) ind.push_back(j), val.push_back(a);
    const char sense = "LGE"[U(0, 2)];
    const std::vector<double> dirs = sense == 'E' ? std::vector<double>{1, -1}
                                                  : std::vector<double>{sense == 'L' ? -1.0 : 1.0};
    for (double d : dirs) {
      const int s = m.add(U(0, 1), 0, U(3, 20), 'C');
      const int z = m.add(U(0, 2), 0, 1, 'B');
      ind.push_back(s), val.push_back(d);
      zs.push_back(z);
      m.impls.push_back({z, 1, s, 'L', 0.0});
    }
    m.add_row(ind, val, sense, U(-5, 15) * 0.5);
  }
  m.add_row(zs, std::vector<double>(zs.size(), 1.0), 'L', U(1, rows) + 0.000002);
  for (int e = U(0, 2); e > 0; --e)
    m.impls.push_back({zs[size_t(U(0, int(zs.size()) - 1))], U(0, 1), U(0, n - 1), "LG"[U(0, 1)], U(0, 20) * 0.5});
  return m;
}

TEST_F(IndSearch, PresolvedSearchKeepsTheOptimumOfRandomCountingRelaxations) {
  int solved = 0;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const model m = random_relaxation(seed);
    const int n = int(m.cols.size());
    auto run = [&](int preind, int objsen, double cutup, const std::vector<double> *start, double *obj,
                   std::vector<double> *x) {
      VNTLPptr lp = m.build(env, false);
      VNTsetintparam(env, VNT_PARAM_PREIND, preind);
      VNTsetintparam(env, VNT_PARAM_THREADS, 1);
      VNTsetdblparam(env, VNT_PARAM_CUTUP, cutup);
      EXPECT_EQ(VNTchgobjsen(env, lp, objsen), 0);
      if (start) {
        std::vector<int> ind(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
        const int beg = 0, effort = VNT_MIPSTART_CHECKFEAS;
        EXPECT_EQ(VNTaddmipstarts(env, lp, 1, n, &beg, ind.data(), start->data(), &effort, nullptr), 0);
      }
      EXPECT_EQ(VNTmipopt(env, lp), 0);
      const int stat = VNTgetstat(env, lp);
      if (stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) {
        x->assign(size_t(n), 0.0);
        EXPECT_EQ(VNTgetobjval(env, lp, obj), 0);
        EXPECT_EQ(VNTgetx(env, lp, x->data(), 0, n - 1), 0);
        EXPECT_TRUE(m.implications_hold(*x));
      }
      VNTfreeprob(env, &lp);
      return stat;
    };
    double best = 0, worst = 0, obj = 0;
    std::vector<double> xbest, xworst, x;
    const int ref = run(0, 1, 1e75, nullptr, &best, &xbest);
    if (ref != 101) {
      EXPECT_EQ(ref, 103);
      EXPECT_EQ(run(1, 1, 1e75, nullptr, &obj, &x), VNTMIP_INFEASIBLE);
      continue;
    }
    ++solved;
    ASSERT_EQ(run(0, -1, 1e75, nullptr, &worst, &xworst), VNTMIP_OPTIMAL);
    const double tol = 1e-6 * (1 + std::fabs(best));
    for (int how : {0, 1, 2}) {
      SCOPED_TRACE("cutoff by " + std::to_string(how));
      obj = NAN;
      const int stat = how == 0   ? run(1, 1, 1e75, nullptr, &obj, &x)
                       : how == 1 ? run(1, 1, best + 1 + std::fabs(best), nullptr, &obj, &x)
                                  : run(1, 1, 1e75, &xworst, &obj, &x);
      EXPECT_EQ(stat, VNTMIP_OPTIMAL);
      EXPECT_NEAR(obj, best, tol);
    }
  }
  EXPECT_GE(solved, 20);
  VNTsetdblparam(env, VNT_PARAM_CUTUP, 1e75);
}

}  // namespace
