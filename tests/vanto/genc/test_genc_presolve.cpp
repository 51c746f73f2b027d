// Presolve of models with minimum, maximum, absolute-value constraints and
// semi-continuous columns: VNTpresolve works on a linearised copy, and the
// reduced problem, the status arrays and the crush and uncrush entries of
// the user's problem answer through it. And the bound propagation of
// piecewise-linear constraints through VNTbasicpresolve.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "prob_rows.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"
#include "test_data_dir.h"

namespace {

constexpr double I = 1e20;

class GencPresolve : public ProbMipEnv {
 protected:
  void SetUp() override {
    ProbMipEnv::SetUp();
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  }
  void TearDown() override {
    for (auto *&p : probs)
      if (p) VNTfreeprob(env, &p);
    ProbEnv::TearDown();
  }
  VNTLPptr create(int n, const double *obj, const double *lb, const double *ub) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "gp");
    EXPECT_EQ(st, 0);
    probs.push_back(p);
    EXPECT_EQ(VNTnewcols(env, p, n, obj, lb, ub, nullptr, nullptr), 0);
    return p;
  }
  void add_row(VNTLPptr p, std::vector<int> ind, std::vector<double> val, char sense, double rhs) {
    ASSERT_EQ(sparse_row_add(env, p, {std::move(ind), std::move(val), sense, rhs}), 0);
  }
  // Largest violation of the rows and bounds of p at x.
  double violation(VNTCLPptr p, const std::vector<double> &x) {
    const int n = VNTgetnumcols(env, p), m = VNTgetnumrows(env, p);
    std::vector<double> lb(size_t(n) + 1), ub(size_t(n) + 1), rhs(size_t(m) + 1);
    std::vector<char> sense(size_t(m) + 1);
    double worst = 0;
    if (n > 0) {
      EXPECT_EQ(VNTgetlb(env, p, lb.data(), 0, n - 1), 0);
      EXPECT_EQ(VNTgetub(env, p, ub.data(), 0, n - 1), 0);
    }
    // A semi-continuous column may also be 0.
    std::vector<char> ctype(size_t(n) + 1, 'C');
    if (n > 0 && VNTgetctype(env, p, ctype.data(), 0, n - 1) != 0) ctype.assign(size_t(n) + 1, 'C');
    for (int j = 0; j < n; ++j)
      if (!(ctype[size_t(j)] == 'S' && x[size_t(j)] == 0.0))
        worst = std::max({worst, lb[size_t(j)] - x[size_t(j)], x[size_t(j)] - ub[size_t(j)]});
    if (m == 0) return worst;
    EXPECT_EQ(VNTgetrhs(env, p, rhs.data(), 0, m - 1), 0);
    EXPECT_EQ(VNTgetsense(env, p, sense.data(), 0, m - 1), 0);
    for (int i = 0; i < m; ++i) {
      int nz = 0, beg = 0, surplus = 0;
      VNTgetrows(env, p, &nz, &beg, nullptr, nullptr, 0, &surplus, i, i);
      std::vector<int> ind(size_t(-surplus) + 1);
      std::vector<double> val(size_t(-surplus) + 1);
      EXPECT_EQ(VNTgetrows(env, p, &nz, &beg, ind.data(), val.data(), -surplus, &surplus, i, i), 0);
      double a = 0;
      for (int k = 0; k < nz; ++k) a += val[size_t(k)] * x[size_t(ind[size_t(k)])];
      const double d = a - rhs[size_t(i)];
      const char s = sense[size_t(i)];
      worst = std::max(worst, s == 'L' ? d : s == 'G' ? -d : std::fabs(d));
    }
    return worst;
  }
  std::vector<VNTLPptr> probs;
};

struct presolve_case {
  const char *name;
  // Builds the model; returns it.
  std::function<VNTLPptr()> build;
  // The general constraint (or semi-continuous rule) holds at x.
  std::function<bool(const std::vector<double> &)> holds;
  double optimum;
};

// One table of models, each with a point of the user's problem that its
// optimum gives: VNTpresolve leaves a reduced problem of the linearised
// copy; the crush of the point satisfies the reduced problem and its
// uncrush gives the point back (primal reductions only keep every feasible
// point); the reduced problem solved and uncrushed satisfies the user's
// constraint at the same optimum; the status arrays and the index maps
// speak of the user's columns and rows only; a change of the user's problem
// frees the record.
TEST_F(GencPresolve, ReducedProblemOfTheLinearisation) {
  const std::vector<presolve_case> cases = {
      {"max minimised: no binaries",
       [this]() {
         const double obj[3] = {0, 0, 1}, lb[3] = {0, 0, -I}, ub[3] = {5, 5, I};
         VNTLPptr p = create(3, obj, lb, ub);
         add_row(p, {0, 1}, {1, 1}, 'G', 6);
         const int beg[2] = {0, 1}, ind[2] = {0, 1};
         const double val[2] = {1, 1};
         EXPECT_EQ(VNTEaddmaxexpr(env, p, 2, 2, 2, beg, 2.0, ind, val, "m"), 0);
         return p;
       },
       [](const std::vector<double> &x) { return std::fabs(x[2] - std::max({x[0], x[1], 2.0})) < 1e-6; }, 3.0},
      {"max maximised: binaries, MIP copy",
       [this]() {
         const double obj[3] = {0, 0, 1}, lb[3] = {0, 0, -I}, ub[3] = {5, 5, 10};
         VNTLPptr p = create(3, obj, lb, ub);
         EXPECT_EQ(VNTchgobjsen(env, p, -1), 0);
         add_row(p, {0, 1}, {1, 1}, 'L', 7);
         const int beg[2] = {0, 1}, ind[2] = {0, 1};
         const double val[2] = {1, 1};
         EXPECT_EQ(VNTEaddmaxexpr(env, p, 2, 2, 2, beg, -I, ind, val, "m"), 0);
         return p;
       },
       [](const std::vector<double> &x) { return std::fabs(x[2] - std::max(x[0], x[1])) < 1e-6; }, 5.0},
      {"semi-continuous column",
       [this]() {
         // x2 is fixed, for presolve to have something to remove.
         const double obj[3] = {3, 2, 1}, lb[3] = {2, 0, 1}, ub[3] = {6, 10, 1};
         VNTLPptr p = create(3, obj, lb, ub);
         const int j = 0;
         const char s = 'S';
         EXPECT_EQ(VNTchgctype(env, p, 1, &j, &s), 0);
         add_row(p, {0, 1, 2}, {1, 1, 1}, 'G', 2);
         return p;
       },
       [](const std::vector<double> &x) { return std::fabs(x[0]) < 1e-6 || (x[0] > 2 - 1e-6 && x[0] < 6 + 1e-6); },
       3.0},
      {"absolute value maximised",
       [this]() {
         const double obj[3] = {0, 0, 1}, lb[3] = {-4, -2, 0}, ub[3] = {3, 2, 10};
         VNTLPptr p = create(3, obj, lb, ub);
         EXPECT_EQ(VNTchgobjsen(env, p, -1), 0);
         add_row(p, {0, 1}, {1, 1}, 'E', 1);
         EXPECT_EQ(VNTEaddabs(env, p, 2, 0, "a"), 0);
         return p;
       },
       [](const std::vector<double> &x) { return std::fabs(x[2] - std::fabs(x[0])) < 1e-6; }, 3.0},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
  for (const presolve_case &c : cases) {
    SCOPED_TRACE(c.name);
    VNTLPptr lp = c.build();
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    // The optimum through the MIP road on a twin.
    VNTLPptr twin = VNTcloneprob(env, lp, nullptr);
    probs.push_back(twin);
    ASSERT_EQ(VNTmipopt(env, twin), 0);
    ASSERT_EQ(VNTgetstat(env, twin), VNTMIP_OPTIMAL);
    std::vector<double> xs(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, twin, xs.data(), 0, n - 1), 0);
    ASSERT_TRUE(c.holds(xs));

    ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_DUAL), 0);
    // The user's problem is unchanged.
    EXPECT_EQ(VNTgetnumcols(env, lp), n);
    EXPECT_EQ(VNTgetnumrows(env, lp), m);
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    int prestat = -1;
    std::vector<int> pcstat(static_cast<size_t>(n)), prstat(size_t(m) + 1);
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pcstat.data(), prstat.data(), nullptr, nullptr), 0);
    ASSERT_NE(prestat, 0);
    if (!red) {
      // Presolve solved it: the uncrush alone gives the point.
      EXPECT_EQ(prestat, 2);
      std::vector<double> x(static_cast<size_t>(n));
      ASSERT_EQ(VNTuncrushx(env, lp, x.data(), nullptr), 0);
      EXPECT_TRUE(c.holds(x));
      continue;
    }
    EXPECT_EQ(prestat, 1);
    const int rn = VNTgetnumcols(env, red);
    for (int j = 0; j < n; ++j) EXPECT_LT(pcstat[size_t(j)], rn);
    for (int j = 0; j < rn; ++j) {
      const int o = VNTEgetorigcolind(env, lp, j);
      EXPECT_LT(o, n);
      if (o >= 0) {
        EXPECT_EQ(pcstat[size_t(o)], j);
      }
    }

    // Crush of the optimum: a point of the reduced problem (the binaries of
    // the linearisation included); its uncrush is the optimum again.
    std::vector<double> prex(size_t(rn) + 1, -7.0), back(size_t(n), -7.0);
    ASSERT_EQ(VNTcrushx(env, lp, xs.data(), prex.data()), 0);
    EXPECT_LT(violation(red, prex), 1e-6);
    ASSERT_EQ(VNTuncrushx(env, lp, back.data(), prex.data()), 0);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(back[size_t(j)], xs[size_t(j)], 1e-6) << "column " << j;

    // The reduced problem solved on its own, then uncrushed.
    VNTLPptr rcopy = VNTcloneprob(env, red, nullptr);
    probs.push_back(rcopy);
    int probtype = VNTgetprobtype(env, rcopy);
    ASSERT_EQ(probtype == VNTPROB_MILP ? VNTmipopt(env, rcopy) : VNTdualopt(env, rcopy), 0);
    std::vector<double> rx(size_t(rn) + 1);
    ASSERT_EQ(VNTgetx(env, rcopy, rx.data(), 0, rn - 1), 0);
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), rx.data()), 0);
    EXPECT_TRUE(c.holds(x));
    EXPECT_LT(violation(lp, x), 1e-6);
    std::vector<double> obj(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
    double v = 0;
    for (int j = 0; j < n; ++j) v += obj[size_t(j)] * x[size_t(j)];
    EXPECT_NEAR(v, c.optimum, 1e-6);

    // The objective as a form over the reduced columns: its value at the
    // crushed optimum is the optimum.
    {
      std::vector<int> oi(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) oi[size_t(j)] = j;
      std::vector<int> fi(size_t(rn) + 1);
      std::vector<double> fv(size_t(rn) + 1);
      int flen = 0;
      double foff = 0;
      ASSERT_EQ(VNTcrushform(env, lp, n, oi.data(), obj.data(), &flen, &foff, fi.data(), fv.data()), 0);
      double fval = foff;
      for (int k = 0; k < flen; ++k) fval += fv[size_t(k)] * prex[size_t(fi[size_t(k)])];
      EXPECT_NEAR(fval, c.optimum, 1e-6);
    }
    // Forms over the user's columns only.
    const int bad = n;
    const double one = 1;
    int plen = 0, pind[8];
    double poff = 0, pval[8];
    EXPECT_NE(VNTcrushform(env, lp, 1, &bad, &one, &plen, &poff, pind, pval), 0);

    // A change of the user's problem frees the record (and the copy).
    const int j0 = 0;
    const double c0 = obj[0] + 1;
    ASSERT_EQ(VNTchgobj(env, lp, 1, &j0, &c0), 0);
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    EXPECT_EQ(red, nullptr);
    EXPECT_EQ(VNTcrushx(env, lp, xs.data(), prex.data()), VNTERR_PRESLV_NO_PROB);
  }
}

// afiro with y = max of its first three row activities minimised (the
// original objective dropped): the reduced problem of the linearisation,
// solved and uncrushed, gives the optimum of the epigraph LP (min t, t >=
// each activity) and a point whose y is the maximum.
TEST_F(GencPresolve, MaxOfActivitiesOnAfiro) {
  const std::string f = vanto_data_dir() + "/netlib/afiro.mps";
  if (!std::filesystem::exists(f))
    GTEST_SKIP() << "netlib models not found (VANTO_DATA_DIR, else " << VANTO_TEST_DATA_DIR << ")";
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "afiro");
  probs.push_back(lp);
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  VNTLPptr twin = VNTcloneprob(env, lp, nullptr);
  probs.push_back(twin);
  const int n = VNTgetnumcols(env, lp);
  std::vector<int> zi(static_cast<size_t>(n));
  std::vector<double> zv(static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) zi[size_t(j)] = j;
  ASSERT_EQ(VNTchgobj(env, lp, n, zi.data(), zv.data()), 0);
  ASSERT_EQ(VNTchgobj(env, twin, n, zi.data(), zv.data()), 0);
  std::vector<int> beg, ind;
  std::vector<double> val;
  std::vector<std::vector<int>> rind(3);
  std::vector<std::vector<double>> rval(3);
  for (int i = 0; i < 3; ++i) {
    int nz = 0, b = 0, surplus = 0;
    VNTgetrows(env, lp, &nz, &b, nullptr, nullptr, 0, &surplus, i, i);
    rind[size_t(i)].assign(size_t(-surplus), 0);
    rval[size_t(i)].assign(size_t(-surplus), 0.0);
    ASSERT_EQ(VNTgetrows(env, lp, &nz, &b, rind[size_t(i)].data(), rval[size_t(i)].data(), -surplus, &surplus, i, i),
              0);
    beg.push_back(int(ind.size()));
    ind.insert(ind.end(), rind[size_t(i)].begin(), rind[size_t(i)].end());
    val.insert(val.end(), rval[size_t(i)].begin(), rval[size_t(i)].end());
  }
  const double one = 1, lo = -I, hi = I;
  ASSERT_EQ(VNTnewcols(env, lp, 1, &one, &lo, &hi, nullptr, nullptr), 0);
  ASSERT_EQ(VNTEaddmaxexpr(env, lp, n, 3, int(ind.size()), beg.data(), -I, ind.data(), val.data(), "m"), 0);
  ASSERT_EQ(VNTnewcols(env, twin, 1, &one, &lo, &hi, nullptr, nullptr), 0);
  for (int i = 0; i < 3; ++i) {
    std::vector<int> ri = rind[size_t(i)];
    std::vector<double> rv = rval[size_t(i)];
    for (double &v : rv) v = -v;
    ri.push_back(n);
    rv.push_back(1.0);
    add_row(twin, ri, rv, 'G', 0.0);
  }
  ASSERT_EQ(VNTdualopt(env, twin), 0);
  double want = 0;
  ASSERT_EQ(VNTgetobjval(env, twin, &want), 0);

  ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_DUAL), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  std::vector<double> rx(1), x(size_t(n) + 1);
  // Presolve may solve the linearised problem by itself (the aggregator
  // substitutes its continuous columns): its one point is then uncrushed.
  if (red) {
    VNTLPptr rcopy = VNTcloneprob(env, red, nullptr);
    probs.push_back(rcopy);
    const int rn = VNTgetnumcols(env, rcopy);
    ASSERT_EQ(VNTgetprobtype(env, rcopy) == VNTPROB_MILP ? VNTmipopt(env, rcopy) : VNTdualopt(env, rcopy), 0);
    rx.assign(size_t(rn) + 1, 0.0);
    ASSERT_EQ(VNTgetx(env, rcopy, rx.data(), 0, rn - 1), 0);
  }
  ASSERT_EQ(VNTuncrushx(env, lp, x.data(), red ? rx.data() : nullptr), 0);
  EXPECT_LT(violation(twin, x), 1e-6);
  double mx = -I;
  for (int i = 0; i < 3; ++i) {
    double a = 0;
    for (size_t k = 0; k < rind[size_t(i)].size(); ++k) a += rval[size_t(i)][k] * x[size_t(rind[size_t(i)][k])];
    mx = std::max(mx, a);
  }
  EXPECT_NEAR(x[size_t(n)], mx, 1e-6 * (1 + std::fabs(mx)));
  EXPECT_NEAR(x[size_t(n)], want, 1e-6 * (1 + std::fabs(want)));
}

// With a ranged row the user's range column keeps its place in forms: the
// copy holds it after its own structural columns, the added ones before it.
TEST_F(GencPresolve, RangedRowThroughTheCopy) {
  const double obj[3] = {0, 0, 1}, lb[3] = {0, 0, -I}, ub[3] = {5, 5, 10};
  VNTLPptr p = create(3, obj, lb, ub);
  ASSERT_EQ(VNTchgobjsen(env, p, -1), 0);
  add_row(p, {0, 1}, {1, 1}, 'R', 2);
  const int r0 = 0;
  const double rng = 5;
  ASSERT_EQ(VNTchgrngval(env, p, 1, &r0, &rng), 0);
  const int beg[2] = {0, 1}, ind[2] = {0, 1};
  const double val[2] = {1, 1};
  ASSERT_EQ(VNTEaddmaxexpr(env, p, 2, 2, 2, beg, -I, ind, val, "m"), 0);
  ASSERT_EQ(VNTpresolve(env, p, VNT_ALG_DUAL), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, p, &red), 0);
  ASSERT_NE(red, nullptr);
  const int rn = VNTgetnumcols(env, red);
  const double x[3] = {5, 2, 5};
  std::vector<double> prex(size_t(rn) + 1), back(3, -1.0);
  ASSERT_EQ(VNTcrushx(env, p, x, prex.data()), 0);
  EXPECT_LT(violation(red, prex), 1e-6);
  ASSERT_EQ(VNTuncrushx(env, p, back.data(), prex.data()), 0);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[size_t(j)], x[j], 1e-6) << j;
  std::vector<int> fi(size_t(rn) + 4);
  std::vector<double> fv(size_t(rn) + 4);
  int flen = 0;
  double foff = 0;
  const double one = 1;
  const int ext = p->lpdata->ncolsext;
  ASSERT_EQ(ext, 4);
  for (int j = 3; j <= ext; ++j) {
    const int st = VNTcrushform(env, p, 1, &j, &one, &flen, &foff, fi.data(), fv.data());
    if (j < ext) {
      EXPECT_EQ(st, 0) << "range column " << j;
      // Its value at the crushed point is the row's distance from its
      // right-hand side, 7 - 2 (a binary of the copy would read 0 or 1).
      double v = foff;
      for (int k = 0; k < flen; ++k) v += fv[size_t(k)] * prex[size_t(fi[size_t(k)])];
      EXPECT_NEAR(std::fabs(v), 5.0, 1e-6);
    } else {
      EXPECT_NE(st, 0) << "column " << j;
    }
  }
}

// VNTfreepresolve and freeing the problem release the copy; a second
// presolve replaces the first record.
TEST_F(GencPresolve, RecordLifecycle) {
  const double obj[3] = {0, 0, 1}, lb[3] = {0, 0, -I}, ub[3] = {5, 5, 10};
  VNTLPptr p = create(3, obj, lb, ub);
  ASSERT_EQ(VNTchgobjsen(env, p, -1), 0);
  add_row(p, {0, 1}, {1, 1}, 'L', 7);
  const int beg[2] = {0, 1}, ind[2] = {0, 1};
  const double val[2] = {1, 1};
  ASSERT_EQ(VNTEaddmaxexpr(env, p, 2, 2, 2, beg, -I, ind, val, "m"), 0);
  ASSERT_EQ(VNTpresolve(env, p, VNT_ALG_DUAL), 0);
  ASSERT_EQ(VNTpresolve(env, p, VNT_ALG_DUAL), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, p, &red), 0);
  ASSERT_EQ(VNTfreepresolve(env, p), 0);
  ASSERT_EQ(VNTgetredlp(env, p, &red), 0);
  EXPECT_EQ(red, nullptr);
  // The model still solves through the MIP road after its records went.
  ASSERT_EQ(VNTpresolve(env, p, VNT_ALG_DUAL), 0);
  ASSERT_EQ(VNTmipopt(env, p), 0);
  double v = 0;
  ASSERT_EQ(VNTgetobjval(env, p, &v), 0);
  EXPECT_NEAR(v, 5.0, 1e-6);
}

// A semi-continuous column without an upper bound that propagation can
// prove has no big-M row: presolve keeps the user's columns, without
// reductions, and crush and uncrush map them one to one.
TEST_F(GencPresolve, UnboundedSemiContinuousKeepsTheRecordWithoutReductions) {
  const double obj[2] = {1, 1}, lb[2] = {2, 0}, ub[2] = {I, 10};
  VNTLPptr p = create(2, obj, lb, ub);
  const int j = 0;
  const char s = 'S';
  ASSERT_EQ(VNTchgctype(env, p, 1, &j, &s), 0);
  add_row(p, {0, 1}, {1, 1}, 'G', 1);
  ASSERT_EQ(VNTpresolve(env, p, VNT_ALG_DUAL), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, p, &red), 0);
  ASSERT_NE(red, nullptr);
  ASSERT_EQ(VNTgetnumcols(env, red), 2);
  char rt[2] = {0, 0};
  ASSERT_EQ(VNTgetctype(env, red, rt, 0, 1), 0);
  EXPECT_EQ(rt[0], 'S');
  const double x[2] = {0, 1};
  double prex[2] = {-1, -1}, back[2] = {-1, -1};
  ASSERT_EQ(VNTcrushx(env, p, x, prex), 0);
  ASSERT_EQ(VNTuncrushx(env, p, back, prex), 0);
  EXPECT_EQ(back[0], 0.0);
  EXPECT_EQ(back[1], 1.0);
}

// Piecewise-linear constraints take part in whole-problem propagation: y =
// |x| with y <= 5 bounds x to [-5(1+eps), 5(1+eps)]; a lower bound of y above
// every value of a function with flat ends is infeasible; bounds of x tighten
// y and are themselves never loosened.
TEST_F(GencPresolve, PiecewiseLinearPropagation) {
  {
    const double lb[2] = {-I, 0}, ub[2] = {I, 5};
    VNTLPptr p = create(2, nullptr, lb, ub);
    ASSERT_EQ(VNTEaddabs(env, p, 1, 0, nullptr), 0);
    std::vector<double> rl(2), ru(2);
    std::vector<int> rs(1);
    ASSERT_EQ(VNTbasicpresolve(env, p, rl.data(), ru.data(), rs.data()), 0);
    EXPECT_LE(rl[0], -5.0);
    EXPECT_GE(rl[0], -5.0 * (1 + 1e-15));
    EXPECT_GE(ru[0], 5.0);
    EXPECT_LE(ru[0], 5.0 * (1 + 1e-15));
    EXPECT_EQ(ru[1], 5.0);
  }
  {
    // f through (0, 1) and (1, 2), flat on both sides: y in [1, 2].
    const double lb[2] = {-I, 3}, ub[2] = {I, I};
    VNTLPptr p = create(2, nullptr, lb, ub);
    const double bx[2] = {0, 1}, by[2] = {1, 2};
    ASSERT_EQ(VNTEaddpwl(env, p, 1, 2, bx, 2, 0.0, 0.0, by, 0, nullptr), 0);
    std::vector<double> rl(2), ru(2);
    std::vector<int> rs(1);
    EXPECT_NE(VNTbasicpresolve(env, p, rl.data(), ru.data(), rs.data()), 0);
  }
  {
    const double lb[2] = {1, -I}, ub[2] = {2, 100};
    VNTLPptr p = create(2, nullptr, lb, ub);
    ASSERT_EQ(VNTEaddabs(env, p, 1, 0, nullptr), 0);
    std::vector<double> rl(2), ru(2);
    std::vector<int> rs(1);
    ASSERT_EQ(VNTbasicpresolve(env, p, rl.data(), ru.data(), rs.data()), 0);
    EXPECT_EQ(rl[0], 1.0);
    EXPECT_EQ(ru[0], 2.0);
    EXPECT_NEAR(rl[1], 1.0, 1e-12);
    EXPECT_NEAR(ru[1], 2.0, 1e-12);
  }
}

}  // namespace
