// Indicator constraints in MIP presolve: the indicator table queries and the
// writers that read through them, the simplification and dual analysis, the
// linearisation into indicator-set entries with its crush records, the
// indicator aggregations, and a validity check on small generated models
// whose indicator constraints are checked directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "genc/ind_set.h"
#include "mippre/mippre_indtable.h"
#include "mippre/mippre_preind.h"
#include "problem/prob_lp.h"
#include "prob_rows.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class IndTable : public ProbLpEnv {
 protected:
  void make(int ncols) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "indtab");
    ASSERT_EQ(st, 0);
    std::vector<double> obj(size_t(ncols), 1.0), lb(size_t(ncols), 0.0), ub(size_t(ncols), 4.0);
    std::string ctype(size_t(ncols), 'I');
    ctype[0] = 'B';
    ub[0] = 1.0;
    ASSERT_EQ(VNTnewcols(env, lp, ncols, obj.data(), lb.data(), ub.data(), ctype.data(), nullptr), 0);
  }
  const gconstrtable *table() const { return lp->lpdata->gconstrs; }
};

TEST_F(IndTable, PerConstraintQueries) {
  make(4);
  int ind0[2] = {1, 2}, ind1[1] = {2}, ind2[2] = {3, 1};
  double val0[2] = {1.0, 2.0}, val1[1] = {-1.5}, val2[2] = {4.0, 5.0};
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 2, 3.0, 'L', ind0, val0, VNT_INDICATOR_IF, "a"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 1, 1, -2.0, 'G', ind1, val1, VNT_INDICATOR_ONLYIF, "b"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 2, 7.0, 'E', ind2, val2, VNT_INDICATOR_IFANDONLYIF, "c"), 0);
  const gconstrtable *t = table();
  ASSERT_EQ(mippre_indtable_count(t), 3);
  const struct {
    double rhs;
    int sense, type, comp;
    int32_t col;
  } want[3] = {{3.0, 'L', 1, 0, 0}, {-2.0, 'G', 2, 1, 0}, {7.0, 'E', 3, 0, 0}};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mippre_indtable_rhs(t, i), want[i].rhs);
    EXPECT_EQ(mippre_indtable_sense(t, i), want[i].sense);
    EXPECT_EQ(mippre_indtable_type(t, i), want[i].type);
    EXPECT_EQ(mippre_indtable_complemented(t, i), want[i].comp);
    EXPECT_EQ(mippre_indtable_column(t, i), want[i].col);
  }

  int32_t cnt = -1;
  int64_t *beg = nullptr;
  int32_t *ind = nullptr;
  double *val = nullptr;
  ASSERT_EQ(mippre_indtable_rows(t, &cnt, &beg, &ind, &val, nullptr), 0);
  EXPECT_EQ(cnt, 3);
  EXPECT_EQ(std::vector<int64_t>(beg, beg + 4), (std::vector<int64_t>{0, 2, 3, 5}));
  EXPECT_EQ(std::vector<int32_t>(ind, ind + 5), (std::vector<int32_t>{1, 2, 2, 3, 1}));
  EXPECT_EQ(std::vector<double>(val, val + 5), (std::vector<double>{1.0, 2.0, -1.5, 4.0, 5.0}));
  mem_free(&beg);
  mem_free(&ind);
  mem_free(&val);

  // Column-major: column 1 holds constraints 0 and 2, column 2 holds 0 and 1
  // (lower-numbered first), column 3 holds 2, column 0 nothing.
  int32_t *ccnt = nullptr;
  ASSERT_EQ(mippre_indtable_columns(t, 4, &beg, &ccnt, &ind, &val, nullptr), 0);
  EXPECT_EQ(std::vector<int32_t>(ccnt, ccnt + 4), (std::vector<int32_t>{0, 2, 2, 1}));
  EXPECT_EQ(std::vector<int64_t>(beg, beg + 4), (std::vector<int64_t>{0, 0, 2, 4}));
  EXPECT_EQ(std::vector<int32_t>(ind, ind + 5), (std::vector<int32_t>{0, 2, 0, 1, 2}));
  EXPECT_EQ(std::vector<double>(val, val + 5), (std::vector<double>{1.0, 5.0, 2.0, -1.5, 4.0}));
  mem_free(&beg);
  mem_free(&ccnt);
  mem_free(&ind);
  mem_free(&val);
  // n = 0 allocates nothing.
  ASSERT_EQ(mippre_indtable_columns(t, 0, &beg, &ccnt, &ind, &val, nullptr), 0);
  EXPECT_EQ(beg, nullptr);
  EXPECT_EQ(ccnt, nullptr);
}

TEST_F(IndTable, EmptyTableGivesOneOffset) {
  make(2);
  int st = 0;
  ASSERT_NE(genc_get_table(env, lp, &st), nullptr);
  ASSERT_EQ(st, 0);
  int32_t cnt = -1;
  int64_t *beg = nullptr;
  int32_t *idx = nullptr;
  double *v = nullptr;
  ASSERT_EQ(mippre_indtable_rows(table(), &cnt, &beg, &idx, &v, nullptr), 0);
  EXPECT_EQ(cnt, 0);
  ASSERT_NE(beg, nullptr);
  EXPECT_EQ(beg[0], 0);
  mem_free(&beg);
  mem_free(&idx);
  mem_free(&v);
}

// Every type, complemented and not, without an indicator column, with
// names: the MPS and SAV files written before and after reading them back
// are identical.
TEST_F(IndTable, WritersRoundTripThroughFiles) {
  make(5);
  ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
  int rind[2] = {1, 2};
  double rval[2] = {1.0, 1.0}, rrhs = 6.0;
  char rs = 'L';
  int rbeg = 0;
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rrhs, &rs, &rbeg, rind, rval, nullptr, nullptr), 0);
  int i0[2] = {1, 2}, i1[1] = {3}, i2[3] = {1, 3, 4};
  double v0[2] = {1.0, 2.0}, v1[1] = {-1.0}, v2[3] = {3.0, 6.0, 1.0};
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 2, 3.0, 'L', i0, v0, VNT_INDICATOR_IF, "if1"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 1, 1, -2.0, 'G', i1, v1, VNT_INDICATOR_ONLYIF, "oi"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 3, 7.0, 'E', i2, v2, VNT_INDICATOR_IFANDONLYIF, "iff"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 1, 2, 1.0, 'G', i0, v0, VNT_INDICATOR_IFANDONLYIF, "ciff"), 0);
  // A constraint without an indicator column could not be written and read
  // back: it is refused.
  EXPECT_EQ(VNTEaddindconstr(env, lp, -1, 0, 1, 2.0, 'L', i1, v1, VNT_INDICATOR_IF, "nocol"), VNTERR_COL_INDEX_RANGE);
  const char *base = "indtable_roundtrip";
  for (const char *ext : {"mps", "sav"}) {
    SCOPED_TRACE(ext);
    const std::string a = std::string(base) + "_a." + ext, b = std::string(base) + "_b." + ext;
    // The readers name the problem after its file.
    ASSERT_EQ(VNTchgprobname(env, lp, a.c_str()), 0);
    ASSERT_EQ(VNTwriteprob(env, lp, a.c_str(), nullptr), 0);
    int st = 0;
    VNTLPptr back = VNTcreateprob(env, &st, "back");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, back, a.c_str(), nullptr), 0);
    EXPECT_EQ(VNTgetnumindconstrs(env, back), 4);
    ASSERT_EQ(VNTwriteprob(env, back, b.c_str(), nullptr), 0);
    const std::string fa = slurp(a), fb = slurp(b);
    EXPECT_FALSE(fa.empty());
    EXPECT_EQ(fa, fb);
    VNTfreeprob(env, &back);
    std::remove(a.c_str());
    std::remove(b.c_str());
  }
}

// ---- models with indicator constraints -----------------------------------------------

struct IndSpec {
  int col;  // -1: none
  int comp;
  int type;
  char sense;
  double rhs;
  std::vector<int> ind;
  std::vector<double> val;
};

struct IndModel {
  std::vector<double> obj, lb, ub;
  std::string ctype;
  int objsen = VNT_MIN;
  using Row = sparse_row;
  std::vector<Row> rows;
  std::vector<IndSpec> inds;
};

bool lin_holds(const std::vector<int> &ind, const std::vector<double> &val, char sense, double rhs,
               const double *x, double tol = 1e-6) {
  double a = 0;
  for (size_t k = 0; k < ind.size(); ++k) a += val[k] * x[ind[k]];
  if (sense == 'L') return a <= rhs + tol;
  if (sense == 'G') return a >= rhs - tol;
  return std::fabs(a - rhs) <= tol;
}

// An indicator constraint checked directly by its type.
bool ind_holds(const IndSpec &c, const double *x) {
  const double zv = c.col >= 0 ? x[c.col] : 0.0;
  const bool active = c.comp ? zv < 0.5 : zv > 0.5;
  const bool holds = lin_holds(c.ind, c.val, c.sense, c.rhs, x);
  if ((c.type & VNT_INDICATOR_IF) && active && !holds) return false;
  if ((c.type & VNT_INDICATOR_ONLYIF) && holds && !active) return false;
  return true;
}

bool feasible(const IndModel &m, const double *x) {
  for (size_t j = 0; j < m.obj.size(); ++j)
    if (x[j] < m.lb[j] - 1e-6 || x[j] > m.ub[j] + 1e-6) return false;
  for (const auto &r : m.rows)
    if (!lin_holds(r.ind, r.val, r.sense, r.rhs, x)) return false;
  for (const auto &c : m.inds)
    if (!ind_holds(c, x)) return false;
  return true;
}

// Brute force over the integer box (every column integer with finite
// bounds): the optimum, or NaN when infeasible.
double enumerate(const IndModel &m) {
  const size_t n = m.obj.size();
  std::vector<double> x(m.lb);
  double best = NAN;
  for (;;) {
    if (feasible(m, x.data())) {
      double v = 0;
      for (size_t j = 0; j < n; ++j) v += m.obj[j] * x[j];
      if (std::isnan(best) || (m.objsen == VNT_MIN ? v < best : v > best)) best = v;
    }
    size_t j = 0;
    while (j < n && x[j] >= m.ub[j]) {
      x[j] = m.lb[j];
      ++j;
    }
    if (j == n) break;
    x[j] += 1;
  }
  return best;
}

class IndPresolveModels : public ProbMipLpEnv {
 protected:
  void SetUp() override {
    ProbMipLpEnv::SetUp();
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  }
  void load(const IndModel &m) {
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "indmodel");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, m.objsen), 0);
    std::vector<double> obj(m.obj), lb(m.lb), ub(m.ub);
    std::string ct(m.ctype);
    ASSERT_EQ(VNTnewcols(env, lp, int(obj.size()), obj.data(), lb.data(), ub.data(), ct.data(), nullptr), 0);
    for (const auto &r : m.rows) ASSERT_EQ(sparse_row_add(env, lp, r), 0);
    int k = 0;
    for (const auto &c : m.inds) {
      const std::string nm = "ic" + std::to_string(k++);
      ASSERT_EQ(VNTEaddindconstr(env, lp, c.col, c.comp, int(c.ind.size()), c.rhs, c.sense, c.ind.data(),
                                 c.val.data(), c.type, nm.c_str()),
                0);
    }
  }
  // The reduced problem of VNTpresolve (null when presolve solved it).
  VNTCLPptr presolve() {
    EXPECT_EQ(VNTpresolve(env, lp, VNT_ALG_NONE), 0);
    VNTCLPptr red = nullptr;
    EXPECT_EQ(VNTgetredlp(env, lp, &red), 0);
    return red;
  }
  // Solves the reduced problem, maps its solution back and returns the
  // original point (empty when the reduced problem has no solution).
  std::vector<double> solve_reduced_and_uncrush(VNTCLPptr red) {
    std::vector<double> x;
    if (!red) return x;
    VNTLPptr copy = VNTcloneprob(env, red, nullptr);
    if (!copy) return x;
    const int nr = VNTgetnumcols(env, copy);
    if (VNTmipopt(env, copy) == 0 && VNTgetstat(env, copy) == VNTMIP_OPTIMAL) {
      std::vector<double> rx(size_t(nr > 0 ? nr : 1));
      if (nr > 0) {
        EXPECT_EQ(VNTgetx(env, copy, rx.data(), 0, nr - 1), 0);
      }
      x.assign(size_t(VNTgetnumcols(env, lp)), 0.0);
      EXPECT_EQ(VNTuncrushx(env, lp, x.data(), rx.data()), 0);
    }
    VNTfreeprob(env, &copy);
    return x;
  }
};

IndModel base_model(int n, int objsen = VNT_MAX) {
  IndModel m;
  m.obj.assign(size_t(n), 0.0);
  m.lb.assign(size_t(n), 0.0);
  m.ub.assign(size_t(n), 1.0);
  m.ctype.assign(size_t(n), 'B');
  m.objsen = objsen;
  return m;
}

TEST_F(IndPresolveModels, SimplificationAndDualAnalysis) {
  // z = 1 implies x1 + x2 <= 5 over binaries: always true, dropped; a second
  // constraint of type 3 keeps the model on the linearised road.
  {
    IndModel m = base_model(4);
    m.obj = {1, 1, 1, 0};
    m.rows.push_back({{0, 1, 2}, {1, 1, 1}, 'L', 2});
    m.inds.push_back({2, 0, VNT_INDICATOR_IF, 'L', 5.0, {0, 1}, {1, 1}});
    m.inds.push_back({3, 0, VNT_INDICATOR_IFANDONLYIF, 'G', 1.0, {0, 1}, {1, 1}});
    load(m);
    VNTCLPptr red = presolve();
    if (red) {
      EXPECT_EQ(VNTgetnumindconstrs(env, red), 0);
    }
    const std::vector<double> x = solve_reduced_and_uncrush(red);
    if (red) {
      ASSERT_FALSE(x.empty());
      EXPECT_TRUE(feasible(m, x.data()));
    }
  }
  // z = 1 implies x1 + x2 >= 3 over binaries never holds: z is fixed at 0
  // although the objective rewards it.
  {
    IndModel m = base_model(3);
    m.obj = {1, 1, 10};
    m.inds.push_back({2, 0, VNT_INDICATOR_IF, 'G', 3.0, {0, 1}, {1, 1}});
    load(m);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 2.0, 1e-9);
  }
  // z = 1 if and only if x >= 1 over a binary x becomes x - z = 0: whatever
  // the objective, the solution has x = z.
  for (double cz : {3.0, -3.0}) {
    IndModel m = base_model(3);
    m.obj = {-1, cz, 0.5};
    m.inds.push_back({1, 0, VNT_INDICATOR_IFANDONLYIF, 'G', 1.0, {0}, {1}});
    load(m);
    VNTCLPptr red = presolve();
    if (red) {
      EXPECT_EQ(VNTgetnumindconstrs(env, red), 0);
    }
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double x[3];
    ASSERT_EQ(VNTgetx(env, lp, x, 0, 2), 0);
    EXPECT_NEAR(x[0], x[1], 1e-9);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, enumerate(m), 1e-9);
  }
  // A non-complemented if-and-only-if whose z is used nowhere else and has
  // no cost loses both directions; mapping a point back sets z from the
  // constraint's truth.
  for (const double c1 : {1.5, 0.25}) {
    // A knapsack over six more binaries keeps presolve from solving the
    // model outright.
    IndModel m = base_model(9, VNT_MIN);
    m.obj = {1, c1, 0, -3, -5, -7, -4, -6, -8};
    m.ub = {3, 3, 1, 1, 1, 1, 1, 1, 1};
    m.ctype = "IIBBBBBBB";
    m.rows.push_back({{0, 1}, {1, 1}, 'G', 1});
    m.rows.push_back({{3, 4, 5, 6, 7, 8}, {3, 5, 7, 4, 6, 8}, 'L', 13});
    m.inds.push_back({2, 0, VNT_INDICATOR_IFANDONLYIF, 'G', 2.0, {0, 1}, {1, 2}});
    load(m);
    // Solved: the optimum puts x1 = 1 (c1 = 1.5) or x2 = 1 (c1 = 0.25), and z
    // comes back as the truth of x1 + 2 x2 >= 2.
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    std::vector<double> sx(9);
    ASSERT_EQ(VNTgetx(env, lp, sx.data(), 0, 8), 0);
    EXPECT_EQ(sx[2], c1 > 1 ? 0.0 : 1.0);
    EXPECT_TRUE(feasible(m, sx.data()));
    load(m);
    VNTCLPptr red = presolve();
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(VNTgetnumindconstrs(env, red), 0);
    // Crush then uncrush user points (presolve may move x1 and x2, which
    // the reduced problem no longer holds freely): z comes back as the
    // truth of x1 + 2 x2 >= 2 at the point mapped back, whatever z was.
    const int nr = VNTgetnumcols(env, red);
    for (std::vector<double> pt : std::vector<std::vector<double>>{{1, 0, 1}, {0, 1, 0}, {2, 0, 0}, {0, 1, 1}}) {
      pt.resize(9, 0.0);
      std::vector<double> px(size_t(nr > 0 ? nr : 1)), back(9, -7.0);
      ASSERT_EQ(VNTcrushx(env, lp, pt.data(), px.data()), 0);
      ASSERT_EQ(VNTuncrushx(env, lp, back.data(), px.data()), 0);
      EXPECT_EQ(back[2], back[0] + 2 * back[1] >= 2 - 1e-9 ? 1.0 : 0.0);
      EXPECT_TRUE(ind_holds(m.inds[0], back.data()));
    }
  }
}

// Small random models with indicator constraints of every type, with and
// without complement, some without an indicator column, over binaries and
// small integers (one of them straddling 0).
IndModel random_model(std::mt19937 &rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  IndModel m;
  const int nb = pick(2, 3), ni = pick(1, 2), n = nb + ni;
  m.objsen = pick(0, 1) ? VNT_MAX : VNT_MIN;
  for (int j = 0; j < n; ++j) {
    m.obj.push_back(double(pick(-3, 3)));
    const bool bin = j < nb;
    m.lb.push_back(bin ? 0.0 : (j == n - 1 && pick(0, 1) ? -1.0 : 0.0));
    m.ub.push_back(bin ? 1.0 : double(pick(1, 3)));
    m.ctype.push_back(bin ? 'B' : 'I');
  }
  auto terms = [&](std::vector<int> &ind, std::vector<double> &val, int k) {
    std::vector<int> cols(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) cols[size_t(j)] = j;
    std::shuffle(cols.begin(), cols.end(), rng);
    for (int t = 0; t < k; ++t) {
      int a = pick(-3, 3);
      if (a == 0) a = 2;
      ind.push_back(cols[size_t(t)]);
      val.push_back(double(a));
    }
  };
  const char senses[3] = {'L', 'G', 'E'};
  for (int r = pick(0, 2); r > 0; --r) {
    IndModel::Row row;
    terms(row.ind, row.val, pick(2, n));
    row.sense = senses[pick(0, 1)];
    row.rhs = double(pick(-1, 4));
    m.rows.push_back(row);
  }
  // A two-entry row tying two binaries (the ties the indicator aggregation
  // looks for, both ways and one way).
  if (pick(0, 1)) {
    const struct {
      double a, b;
      char sense;
      double rhs;
    } ties[] = {{1, -1, 'E', 0}, {1, 1, 'E', 1}, {1, 1, 'L', 1}, {1, 1, 'G', 1}, {1, -1, 'G', 0}, {-1, 1, 'L', 0}};
    const auto &t = ties[pick(0, 5)];
    const int u = pick(0, nb - 1), v = (u + 1) % nb;
    m.rows.push_back({{u, v}, {t.a, t.b}, t.sense, t.rhs});
  }
  for (int c = pick(1, 3); c > 0; --c) {
    IndSpec sp;
    sp.col = pick(0, nb - 1);
    sp.comp = pick(0, 1);
    sp.type = pick(1, 3);
    sp.sense = senses[pick(0, 2)];
    sp.rhs = double(pick(-2, 4));
    terms(sp.ind, sp.val, pick(1, std::min(3, n)));
    m.inds.push_back(sp);
  }
  return m;
}

std::string dump(const IndModel &m, const std::vector<double> &x, int redinds) {
  std::string o = "obj";
  for (double c : m.obj) o += " " + std::to_string(c);
  o += "\nbounds";
  for (size_t j = 0; j < m.lb.size(); ++j) o += " [" + std::to_string(m.lb[j]) + "," + std::to_string(m.ub[j]) + "]";
  for (const auto &r : m.rows) {
    o += "\nrow";
    for (size_t k = 0; k < r.ind.size(); ++k) o += " " + std::to_string(r.val[k]) + "x" + std::to_string(r.ind[k]);
    o += std::string(" ") + r.sense + " " + std::to_string(r.rhs);
  }
  for (const auto &c : m.inds) {
    o += "\nind z" + std::to_string(c.col) + " comp " + std::to_string(c.comp) + " type " + std::to_string(c.type) + ":";
    for (size_t k = 0; k < c.ind.size(); ++k) o += " " + std::to_string(c.val[k]) + "x" + std::to_string(c.ind[k]);
    o += std::string(" ") + c.sense + " " + std::to_string(c.rhs) + (ind_holds(c, x.data()) ? " ok" : " VIOLATED");
  }
  o += "\nx";
  for (double v : x) o += " " + std::to_string(v);
  o += "\nreduced indicators " + std::to_string(redinds);
  return o;
}

struct Setting {
  int preind, indicator_presolve;
  double indicator_bigm;
};

TEST_F(IndPresolveModels, GeneratedModelsKeepTheirOptimum) {
  std::mt19937 rng(20261219);
  const Setting settings[] = {{0, 1, 0.0}, {1, 0, 0.0}, {1, 1, 0.0}, {1, 2, 0.0}, {1, 3, 0.0}, {1, 1, 50.0}};
  int solved = 0;
  for (int t = 0; t < 300; ++t) {
    const IndModel m = random_model(rng);
    SCOPED_TRACE("model " + std::to_string(t));
    const double opt = enumerate(m);
    for (const Setting &s : settings) {
      SCOPED_TRACE("preind " + std::to_string(s.preind) + " INDICATOR_PRESOLVE " + std::to_string(s.indicator_presolve) + " INDICATOR_BIGM " +
                   std::to_string(s.indicator_bigm));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, s.preind), 0);
      ASSERT_EQ(VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, s.indicator_presolve), 0);
      ASSERT_EQ(VNTsetdblparam(env, PRM_INDICATOR_BIGM, s.indicator_bigm), 0);
      load(m);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const int stat = VNTgetstat(env, lp);
      if (std::isnan(opt)) {
        EXPECT_TRUE(stat == VNTMIP_INFEASIBLE || stat == VNTMIP_INForUNBD) << stat;
        continue;
      }
      ASSERT_EQ(stat, VNTMIP_OPTIMAL);
      double obj = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
      EXPECT_NEAR(obj, opt, 1e-6);
      std::vector<double> x(m.obj.size());
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
      EXPECT_TRUE(feasible(m, x.data()));
      ++solved;
      // The reduced problem of VNTpresolve, solved and mapped back.
      if (s.preind == 0) continue;
      load(m);
      VNTCLPptr red = presolve();
      if (!red) continue;
      const std::vector<double> ux = solve_reduced_and_uncrush(red);
      ASSERT_FALSE(ux.empty());
      EXPECT_TRUE(feasible(m, ux.data())) << dump(m, ux, VNTgetnumindconstrs(env, red));
      double v = 0;
      for (size_t j = 0; j < ux.size(); ++j) v += m.obj[j] * ux[j];
      EXPECT_NEAR(v, opt, 1e-6);
    }
  }
  EXPECT_GT(solved, 500);
  VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, 1);
  VNTsetdblparam(env, PRM_INDICATOR_BIGM, 0.0);
}

// The linearised copy of a model: its indicator set entries, the rows and
// columns added with their names, and the crush of a point.
class IndLinearize : public IndPresolveModels {
 protected:
  void TearDown() override {
    if (copy) VNTfreeprob(env, &copy);
    VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, 1);
    VNTsetdblparam(env, PRM_INDICATOR_BIGM, 0.0);
    IndPresolveModels::TearDown();
  }
  // z, x1, x2 in [0, 4] integer; named z <-> 3 x1 + 6 x2 = 7 and
  // z = 1 -> -2 x1 <= 4.
  void linearize(double bigm) {
    IndModel m = base_model(3);
    m.ub = {1, 4, 4};
    m.ctype = "BII";
    m.obj = {1, 1, 1};
    load(m);
    int i2[2] = {1, 2}, i1[1] = {1};
    double v2[2] = {3, 6}, v1[1] = {-2};
    ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 2, 7.0, 'E', i2, v2, VNT_INDICATOR_IFANDONLYIF, "eq"), 0);
    ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 1, 4.0, 'L', i1, v1, VNT_INDICATOR_IF, nullptr), 0);
    // Without the dual analysis every direction is converted.
    ASSERT_EQ(VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, 0), 0);
    ASSERT_EQ(VNTsetdblparam(env, PRM_INDICATOR_BIGM, bigm), 0);
    bool infeasible = false;
    ASSERT_EQ(genc_prepare_linearized_copy(env, lp, &copy, &infeasible, false, mippre_linearize_indicators), 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_FALSE(infeasible);
  }
  int col(const char *name) {
    int j = -1;
    EXPECT_EQ(VNTgetcolindex(env, copy, name, &j), 0) << name;
    return j;
  }
  bool has_row(const char *name) {
    int i = -1;
    return VNTgetrowindex(env, copy, name, &i) == 0 && i >= 0;
  }
  VNTLPptr copy = nullptr;
};

TEST_F(IndLinearize, EntriesRowsNamesAndCrush) {
  linearize(0.0);
  const indicatorset *s = copy->lpdata->indicators;
  ASSERT_NE(s, nullptr);
  // if: z -> s_eq = 7; only-if: y1 -> s_split <= 6, y2 -> s_split >= 9
  // (granularity 3); the one-entry part: z -> x1 >= -2.
  ASSERT_EQ(s->count, 4);
  const int seq = col("eq"), ssplit = col("eq.split");
  ASSERT_GE(seq, 3);
  ASSERT_GE(ssplit, 3);
  EXPECT_TRUE(has_row("eq_row"));
  EXPECT_TRUE(has_row("eq.split_row"));
  EXPECT_FALSE(has_row("eq_bigM1"));
  EXPECT_FALSE(has_row("eq_bigM2"));
  const char *names[3] = {"eq", "eq.split", "eq.split2"};
  for (int k = 0; k < 3; ++k) EXPECT_STREQ(util_names_get(s->names, k), names[k]);
  EXPECT_EQ(s->indcol[0], 0);
  EXPECT_EQ(s->lincol[0], seq);
  EXPECT_EQ(s->sense[0], 'E');
  EXPECT_EQ(s->rhs[0], 7.0);
  EXPECT_EQ(s->lincol[1], ssplit);
  EXPECT_EQ(s->sense[1], 'L');
  EXPECT_EQ(s->rhs[1], 6.0);
  EXPECT_EQ(s->lincol[2], ssplit);
  EXPECT_EQ(s->sense[2], 'G');
  EXPECT_EQ(s->rhs[2], 9.0);
  const int y1 = s->indcol[1];
  EXPECT_EQ(s->indcol[2], y1 + 1);
  EXPECT_EQ(s->indcol[3], 0);
  EXPECT_EQ(s->lincol[3], 1);
  EXPECT_EQ(s->sense[3], 'G');
  EXPECT_EQ(s->rhs[3], -2.0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s->linrow[k], -1);
  EXPECT_EQ(s->state[0], 1);

  // The crush extends a point to the activity columns and the two binaries
  // of the converse; the binaries stay 0 at the active value of z.
  const int n = VNTgetnumcols(env, copy);
  const struct {
    double z, x1, x2, y1, y2;
  } cases[] = {{0, 1, 1, 0, 1}, {0, 1, 0, 1, 0}, {1, 1, 0, 0, 0}};
  for (const auto &c : cases) {
    std::vector<double> x(size_t(n), -5.0);
    x[0] = c.z;
    x[1] = c.x1;
    x[2] = c.x2;
    ASSERT_EQ(genc_crush_extend_point(env, copy, x.data()), 0);
    EXPECT_EQ(x[size_t(seq)], 3 * c.x1 + 6 * c.x2);
    EXPECT_EQ(x[size_t(ssplit)], 3 * c.x1 + 6 * c.x2);
    EXPECT_EQ(x[size_t(y1)], c.y1);
    EXPECT_EQ(x[size_t(y1 + 1)], c.y2);
  }
}

TEST_F(IndLinearize, BigMRowsOnlyWithTheCap) {
  linearize(100.0);
  EXPECT_TRUE(has_row("eq_bigM1"));
  EXPECT_TRUE(has_row("eq_bigM2"));
  const indicatorset *s = copy->lpdata->indicators;
  ASSERT_NE(s, nullptr);
  int bm2 = -1;
  ASSERT_EQ(VNTgetrowindex(env, copy, "eq_bigM2", &bm2), 0);
  EXPECT_EQ(s->linrow[0], bm2);
  // The one-entry constraint always holds on its 'L' side (-2 x1 <= 0 < 4):
  // no row and no row index.
  EXPECT_EQ(s->linrow[3], -1);
}

// A row the bound tightening of the linearisation proves redundant locks
// no column in the dual analysis: z = 1 -> x <= 2 (z free of cost) is
// locked downward only by z + y >= -1, which always holds; so the if
// direction goes (z can always be lowered) and nothing is converted for
// it, while a row that can bind (z + y >= 1) keeps it. Without the dual
// analysis (1107 = 0) it is converted either way. Every case keeps the
// optimum 10 of the model.
TEST_F(IndLinearize, RedundantRowsLockNothing) {
  struct Case {
    double rowrhs;
    int analysis;
    bool converted;
  };
  const Case cases[] = {{-1, 1, false}, {1, 1, true}, {-1, 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.rowrhs) + " " + std::to_string(c.analysis));
    if (copy) VNTfreeprob(env, &copy);
    // Columns z (B), x (C, [0, 10], cost 1 maximised), y (C, [0, 1]).
    IndModel m = base_model(3);
    m.obj = {0, 1, 0};
    m.ub = {1, 10, 1};
    m.ctype = "BCC";
    m.rows = {{{0, 2}, {1, 1}, 'G', c.rowrhs}};
    m.inds.push_back({0, 0, VNT_INDICATOR_IF, 'L', 2.0, {1}, {1}});
    load(m);
    ASSERT_EQ(VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, c.analysis), 0);
    bool infeasible = false;
    ASSERT_EQ(genc_prepare_linearized_copy(env, lp, &copy, &infeasible, false, mippre_linearize_indicators), 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_FALSE(infeasible);
    const indicatorset *set = copy->lpdata->indicators;
    EXPECT_EQ(set != nullptr && set->count > 0, c.converted);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    // z = 0, x = 10 (y = 1 meets the binding row).
    EXPECT_NEAR(z, 10.0, 1e-6);
  }
}

// The aggregations on a linearised copy built without them (1107 = 0), then
// run directly.
class IndAggregate : public IndLinearize {
 protected:
  // Columns x (C, [0, 5]), y, z, w (B); z = 1 (or 0 when comp) implies
  // x + 0 v <= 0 through an activity column, and the rows given.
  void build(int comp, const std::vector<IndModel::Row> &rows, double zcost = 0.0) {
    IndModel m = base_model(5);
    m.obj = {1, 10, zcost, 0, 0};
    m.ub = {5, 1, 1, 1, 0};
    m.ctype = "CBBBC";
    m.rows = rows;
    m.inds.push_back({2, comp, VNT_INDICATOR_IF, 'L', 0.0, {0, 4}, {1, 1}});
    load(m);
    ASSERT_EQ(VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, 0), 0);
    bool infeasible = false;
    ASSERT_EQ(genc_prepare_linearized_copy(env, lp, &copy, &infeasible, false, mippre_linearize_indicators), 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->lpdata->indicators, nullptr);
  }
};

TEST_F(IndAggregate, ReplacementRules) {
  const struct {
    const char *what;
    int comp;
    IndModel::Row row;
    int col, state;  // expected indicator column and state of the entry
    bool linked;     // a linking row was added
    double zcost = 0.0;
  } cases[] = {
      // A one-way row needs z free of cost (and dual reductions).
      {"z + y <= 1 with trigger 0, z with a cost: kept", 1, {{2, 1}, {1, 1}, 'L', 1}, 2, -1, false, 2.0},
      {"z - y = 0: y, same trigger", 0, {{2, 1}, {1, -1}, 'E', 0}, 1, 1, true},
      {"z + y = 1: y, opposite trigger", 0, {{2, 1}, {1, 1}, 'E', 1}, 1, -1, true},
      {"z + y <= 1 with trigger 1: kept", 0, {{2, 1}, {1, 1}, 'L', 1}, 2, 1, false},
      {"z + y <= 1 with trigger 0: y", 1, {{2, 1}, {1, 1}, 'L', 1}, 1, 1, true},
      {"z + y >= 1 with trigger 1: y, opposite", 0, {{2, 1}, {1, 1}, 'G', 1}, 1, -1, true},
      // The equal case forces z only one way: y - z >= 0 lets y = 1 with
      // z = 0, so y cannot carry the implication of z = 1.
      {"y - z >= 0 with trigger 1: kept", 0, {{1, 2}, {1, -1}, 'G', 0}, 2, 1, false},
      {"y - z <= 0 with trigger 1: y", 0, {{1, 2}, {1, -1}, 'L', 0}, 1, 1, true},
      {"y - z <= 0 with trigger 0: kept", 1, {{1, 2}, {1, -1}, 'L', 0}, 2, -1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    build(c.comp, {c.row}, c.zcost);
    const int rows = VNTgetnumrows(env, copy);
    mippre_aggregate_indicators(env, copy);
    const indicatorset *s = copy->lpdata->indicators;
    EXPECT_EQ(s->indcol[0], c.col);
    EXPECT_EQ(s->state[0], c.state);
    EXPECT_EQ(VNTgetnumrows(env, copy), rows + (c.linked ? 1 : 0));
    VNTfreeprob(env, &copy);
  }
}

TEST_F(IndAggregate, ChainsResolveThroughTheMap) {
  // z1 = z2 (the entry on z1 moves to z2), then z2 + w = 1: the entry ends
  // on w with its trigger flipped once.
  build(0, {{{2, 3}, {1, -1}, 'E', 0}, {{3, 1}, {1, 1}, 'E', 1}});
  mippre_aggregate_indicators(env, copy);
  const indicatorset *s = copy->lpdata->indicators;
  EXPECT_EQ(s->indcol[0], 3);
  EXPECT_EQ(s->state[0], 1);
  VNTfreeprob(env, &copy);
  // The two rows in the other order: first z2 + w = 1, then z1 = z2.
  build(0, {{{3, 1}, {1, 1}, 'E', 1}, {{2, 3}, {1, -1}, 'E', 0}});
  mippre_aggregate_indicators(env, copy);
  s = copy->lpdata->indicators;
  EXPECT_EQ(s->indcol[0], 3);
  EXPECT_EQ(s->state[0], 1);
}

// max x + 10 y, z = 1 implies x <= 0, y - z >= 0: the optimum is 15 (y = 1,
// z = 0, x = 5) at every setting of the indicator reductions.
TEST_F(IndAggregate, OneWayRowKeepsTheOptimum) {
  for (int h : {0, 1, 2, 3}) {
    SCOPED_TRACE(h);
    IndModel m = base_model(5);
    m.obj = {1, 10, 0, 0, 0};
    m.ub = {5, 1, 1, 1, 0};
    m.ctype = "CBBBC";
    m.rows.push_back({{1, 2}, {1, -1}, 'G', 0});
    m.inds.push_back({2, 0, VNT_INDICATOR_IF, 'L', 0.0, {0, 4}, {1, 1}});
    ASSERT_EQ(VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, h), 0);
    load(m);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 15.0, 1e-9);
  }
}

TEST_F(IndAggregate, DisjunctiveRow) {
  // z = 1 implies x + v <= 0 and z = 0 implies x + 2 y <= 4 (through
  // activity columns defined by equality rows): the merged row keeps
  // min(1, 1) for x, drops v (min(1, 0)) and y (min(0, 2)), and takes the
  // larger right-hand side: x <= 4.
  build(0, {});
  int ind[2] = {0, 1};
  double val[2] = {1, 2};
  ASSERT_EQ(VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, 0), 0);
  VNTfreeprob(env, &copy);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 2, 1, 2, 4.0, 'L', ind, val, VNT_INDICATOR_IF, nullptr), 0);
  bool infeasible = false;
  ASSERT_EQ(genc_prepare_linearized_copy(env, lp, &copy, &infeasible, false, mippre_linearize_indicators), 0);
  const int rows = VNTgetnumrows(env, copy);
  ASSERT_EQ(mippre_ind_disjunctive_rows(env, copy), 0);
  ASSERT_EQ(VNTgetnumrows(env, copy), rows + 1);
  int nz = 0, beg = 0, surplus = 0;
  int rind[8];
  double rval[8], rhs = 0;
  ASSERT_EQ(VNTgetrows(env, copy, &nz, &beg, rind, rval, 8, &surplus, rows, rows), 0);
  ASSERT_EQ(nz, 1);
  EXPECT_EQ(rind[0], 0);
  EXPECT_DOUBLE_EQ(rval[0], 1.0);
  ASSERT_EQ(VNTgetrhs(env, copy, &rhs, rows, rows), 0);
  EXPECT_DOUBLE_EQ(rhs, 4.0);
  char sense = 0;
  ASSERT_EQ(VNTgetsense(env, copy, &sense, rows, rows), 0);
  EXPECT_EQ(sense, 'L');
  VNTfreeprob(env, &copy);

  // An equality implication in the group, or a column with one
  // implication, gives no row.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    build(0, {});
    VNTfreeprob(env, &copy);
    if (variant == 0) {
      ASSERT_EQ(VNTEaddindconstr(env, lp, 2, 1, 2, 4.0, 'E', ind, val, VNT_INDICATOR_IF, nullptr), 0);
    }
    ASSERT_EQ(genc_prepare_linearized_copy(env, lp, &copy, &infeasible, false, mippre_linearize_indicators), 0);
    const int r0 = VNTgetnumrows(env, copy);
    ASSERT_EQ(mippre_ind_disjunctive_rows(env, copy), 0);
    EXPECT_EQ(VNTgetnumrows(env, copy), r0);
    VNTfreeprob(env, &copy);
  }
}

// Allocation failures anywhere in the presolve of an indicator model (the
// linearisation, the dual analysis, the conversion, the aggregations) end
// it with a status, and a later run gives the right result.
TEST_F(IndPresolveModels, AllocationFailuresEndWithAStatus) {
  IndModel m = base_model(5);
  m.obj = {1, 2, 3, 1, -1};
  m.ub = {1, 1, 3, 3, 1};
  m.ctype = "BBIIB";
  m.rows.push_back({{0, 1}, {1, 1}, 'E', 1});
  m.rows.push_back({{2, 3, 4}, {1, 1, 1}, 'L', 4});
  m.inds.push_back({0, 0, VNT_INDICATOR_IFANDONLYIF, 'E', 3.0, {2, 3}, {1, 2}});
  m.inds.push_back({0, 1, VNT_INDICATOR_IF, 'G', 2.0, {2, 4}, {1, 1}});
  m.inds.push_back({1, 0, VNT_INDICATOR_ONLYIF, 'L', 1.0, {3}, {1}});
  const double opt = enumerate(m);
  ASSERT_FALSE(std::isnan(opt));
  ASSERT_EQ(VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, 3), 0);
  ASSERT_EQ(VNTsetdblparam(env, PRM_INDICATOR_BIGM, 10.0), 0);
  // The allocations of one presolve run.
  load(m);
  mem_test_fail_at(int64_t(1) << 40);
  ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_NONE), 0);
  const int64_t total = mem_test_alloc_count();
  mem_test_fail_at(0);
  ASSERT_GT(total, 20);
  int failed = 0;
  for (int64_t k = 1; k <= total; ++k) {
    SCOPED_TRACE(k);
    load(m);
    mem_test_fail_at(k);
    const int st = VNTpresolve(env, lp, VNT_ALG_NONE);
    mem_test_fail_at(0);
    EXPECT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << st;
    failed += st == VNTERR_NO_MEMORY;
  }
  EXPECT_GT(failed, 0);
  load(m);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, opt, 1e-9);
  VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, 1);
  VNTsetdblparam(env, PRM_INDICATOR_BIGM, 0.0);
}

}  // namespace
