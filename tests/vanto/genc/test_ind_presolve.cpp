// Indicator constraints through MIP presolve: the reduced problem that
// VNTgetredlp returns (big-M rows, kept indicator constraints, bounds), the
// infeasibility outcome, and the big-M rows that hidden parameter 2096 turns
// into indicator constraints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

struct indspec {
  int comp;
  char sense;
  double rhs;
};

class IndPresolve : public ProbMipLpEnv {
 protected:
  void SetUp() override {
    ProbMipLpEnv::SetUp();
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  }
  // max x + 20 z + y over x in [0, xub], y in [0, 10] continuous, z binary,
  // with y + z <= 10.5 (no row bounds x), and indicators z (comp) -> x
  // (sense) rhs. Presolve on.
  void build(double xub, const std::vector<indspec> &inds, double zlb = 0.0, double zub = 1.0) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "indpre");
    ASSERT_EQ(st, 0);
    VNTchgobjsen(env, lp, VNT_MAX);
    VNTsetintparam(env, VNT_PARAM_PREIND, 1);
    double obj[3] = {1.0, 20.0, 1.0}, lb[3] = {0.0, zlb, 0.0}, ub[3] = {xub, zub, 10.0};
    char type[3] = {'C', 'B', 'C'};
    char n0[] = "x", n1[] = "z", n2[] = "y";
    char *names[3] = {n0, n1, n2};
    ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, type, names), 0);
    int beg = 0, ind[2] = {2, 1};
    double val[2] = {1.0, 1.0}, rhs = 10.5;
    char sense = 'L';
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
    for (const indspec &s : inds) {
      int col = 0;
      double one = 1.0;
      ASSERT_EQ(VNTaddindconstr(env, lp, 1, s.comp, 1, s.rhs, s.sense, &col, &one, nullptr), 0);
    }
  }
  // The reduced problem's rows over the original column names.
  struct redrow {
    std::map<std::string, double> coef;
    char sense;
    double rhs;
  };
  std::vector<redrow> reduced_rows(VNTCLPptr red) {
    std::vector<redrow> out;
    const int m = VNTgetnumrows(env, red), n = VNTgetnumcols(env, red);
    std::vector<std::string> cn;
    for (int j = 0; j < n; ++j) {
      char buf[64];
      int surplus = 0;
      char *p = nullptr;
      EXPECT_EQ(VNTgetcolname(env, red, &p, buf, sizeof buf, &surplus, j, j), 0);
      cn.push_back(p ? p : "");
    }
    for (int i = 0; i < m; ++i) {
      int nz = 0, beg = 0, surplus = 0;
      std::vector<int> ind(size_t(n) + 1);
      std::vector<double> val(size_t(n) + 1);
      EXPECT_EQ(VNTgetrows(env, red, &nz, &beg, ind.data(), val.data(), n + 1, &surplus, i, i), 0);
      redrow r;
      for (int k = 0; k < nz; ++k) r.coef[cn[size_t(ind[size_t(k)])]] = val[size_t(k)];
      VNTgetsense(env, red, &r.sense, i, i);
      VNTgetrhs(env, red, &r.rhs, i, i);
      out.push_back(r);
    }
    return out;
  }
  // Row with exactly the entries x and z, or null.
  static const redrow *xz_row(const std::vector<redrow> &rows) {
    for (const redrow &r : rows)
      if (r.coef.size() == 2 && r.coef.count("x") && r.coef.count("z")) return &r;
    return nullptr;
  }
  double solve(int preind) {
    VNTsetintparam(env, VNT_PARAM_PREIND, preind);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    double v = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &v), 0);
    return v;
  }
};

// The big-M rule of the transfer: M = ub - rhs below the limit 1e4 gives a
// row; at or above 10 the constraint also stays; beyond the limit it stays
// an indicator constraint only. Below 10 the row replaces the constraint
// only when it holds it to the feasibility tolerance with z anywhere within
// the integrality tolerance (M * 1e-5 <= 1e-6); otherwise z = 1e-6 would
// let x pass its bound by M * 1e-6 in the reduced search, and the user
// problem would reject the point. Optima are those without presolve.
TEST_F(IndPresolve, BigMRowsByBoundRange) {
  const struct {
    double xub;
    bool row;
    double zcoef, rhs;
    int kept;
    double opt;
  } cases[] = {
      {3.0625, true, 0.0625, 3.0625, 0, 32.5},
      {8.0, true, 5.0, 8.0, 1, 32.5},
      {100.0, true, 97.0, 100.0, 1, 110.0},
      {1e5, false, 0, 0, 1, 100010.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xub);
    build(c.xub, {{0, 'L', 3.0}});
    ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    ASSERT_NE(red, nullptr);
    const auto rows = reduced_rows(red);
    const redrow *r = xz_row(rows);
    EXPECT_EQ(r != nullptr, c.row);
    if (r) {
      EXPECT_EQ(r->sense, 'L');
      EXPECT_DOUBLE_EQ(r->coef.at("x"), 1.0);
      EXPECT_DOUBLE_EQ(r->coef.at("z"), c.zcoef);
      EXPECT_DOUBLE_EQ(r->rhs, c.rhs);
    }
    EXPECT_EQ(VNTgetnumindconstrs(env, red), c.kept);
    if (c.kept == 1) {
      int col = -1, comp = -1, nz = 0, surplus = 0, ind = -1;
      double rhs = 0, val = 0;
      char sense = 0;
      ASSERT_EQ(VNTgetindconstr(env, red, &col, &comp, &nz, &rhs, &sense, &ind, &val, 1, &surplus, 0), 0);
      EXPECT_EQ(comp, 0);
      EXPECT_EQ(sense, 'L');
      EXPECT_DOUBLE_EQ(rhs, 3.0);
    }
    const double on = solve(1);
    VNTfreepresolve(env, lp);
    const double off = solve(0);
    EXPECT_NEAR(on, c.opt, 1e-9);
    EXPECT_NEAR(off, c.opt, 1e-9);
    VNTfreeprob(env, &lp);
  }
}

// x <= 2 when z = 1 and x <= r0 when z = 0 on x in [0, 8]: with r0 = 2.0625
// one row x + 0.0625 z <= 2.0625 and no indicator constraint left; with
// r0 = 7 the row x + 5 z <= 7 would hold the pair only to 5 times the
// integrality tolerance, so each constraint gets its own row and stays.
TEST_F(IndPresolve, PairOnOneColumnBecomesOneRow) {
  // Probing would take the pair's bounds on x first.
  VNTsetintparam(env, PRM_PROBE_BINARIES, 0);
  for (double r0 : {2.0625, 7.0}) {
    SCOPED_TRACE(r0);
    build(8.0, {{0, 'L', 2.0}, {1, 'L', r0}});
    ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    ASSERT_NE(red, nullptr);
    const auto rows = reduced_rows(red);
    const bool one = r0 < 3;
    int xzrows = 0;
    for (const redrow &r : rows) xzrows += r.coef.size() == 2 && r.coef.count("x") && r.coef.count("z");
    EXPECT_EQ(xzrows, one ? 1 : 2);
    const redrow *r = xz_row(rows);
    ASSERT_NE(r, nullptr);
    if (one) {
      EXPECT_EQ(r->sense, 'L');
      EXPECT_DOUBLE_EQ(r->coef.at("x"), 1.0);
      EXPECT_DOUBLE_EQ(r->coef.at("z"), 0.0625);
      EXPECT_DOUBLE_EQ(r->rhs, 2.0625);
    }
    EXPECT_EQ(VNTgetnumindconstrs(env, red), one ? 0 : 2);
    EXPECT_NEAR(solve(1), 31.5, 1e-9);
    VNTfreepresolve(env, lp);
    EXPECT_NEAR(solve(0), 31.5, 1e-9);
    VNTfreeprob(env, &lp);
  }
}

// A reduced problem holds its indicator constraints in its internal set
// only; the LP writer writes them from there.
TEST_F(IndPresolve, ReducedProblemWritesItsIndicators) {
  build(1e5, {{0, 'L', 3.0}});
  ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  const std::string file = ::testing::TempDir() + "ind_reduced.lp";
  ASSERT_EQ(VNTwriteprob(env, red, file.c_str(), nullptr), 0);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("z = 1 -> x <= 3"), std::string::npos) << text;
  std::remove(file.c_str());
}

// z fixed at 1 makes the constraint always active: it becomes x's bound.
TEST_F(IndPresolve, AlwaysActiveBecomesBound) {
  build(10.0, {{0, 'L', 5.0}}, 1.0, 1.0);
  ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  // x has no rows: with its new bound it leaves at 5 (and the reduced
  // problem may then hold nothing at all); no indicator constraint is left.
  if (red) {
    EXPECT_EQ(VNTgetnumindconstrs(env, red), 0);
  }
  EXPECT_NEAR(solve(1), 34.5, 1e-9);
  double x = 0;
  ASSERT_EQ(VNTgetx(env, lp, &x, 0, 0), 0);
  EXPECT_DOUBLE_EQ(x, 5.0);
}

// x >= 9 when z = 1 with z fixed at 1 and x <= 8: "Infeasible indicator
// constraint" and the outcome 1101.
TEST_F(IndPresolve, InfeasibleIndicatorConstraint) {
  build(8.0, {{0, 'G', 9.0}}, 1.0, 1.0);
  std::vector<std::string> lines;
  ASSERT_EQ(VNTaddfuncdest(env, env->resch, &lines, collect), 0);
  EXPECT_EQ(VNTpresolve(env, lp, 0), VNTERR_PRESLV_INForUNBD);
  bool seen = false;
  for (const std::string &l : lines) seen = seen || l.find("Infeasible indicator constraint\n") != std::string::npos;
  EXPECT_TRUE(seen);
}

// A constraint violated by x's bounds fixes its indicator column.
TEST_F(IndPresolve, ViolatedConstraintFixesIndicator) {
  build(8.0, {{0, 'G', 9.0}});
  EXPECT_NEAR(solve(1), 18.0, 1e-9);
  std::vector<double> x(3);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 2), 0);
  EXPECT_NEAR(x[1], 0.0, 1e-9);
}

}  // namespace

namespace {

// With hidden parameter 2096 at 50 (and coefficient reduction off), the row x + 100 z <= 105 (x in [0, 10])
// is redundant at z = 0: z's entry gives way to a new column "NI0" in
// [0, 100] with the indicator z = 1 -> NI0 >= 100; optima stay.
TEST_F(IndPresolve, BigMRowBecomesIndicator) {
  const auto make = [&] {
    int st = 0;
    lp = VNTcreateprob(env, &st, "bigm");
    VNTchgobjsen(env, lp, VNT_MAX);
    double obj[2] = {1.0, 6.0}, lb[2] = {0.0, 0.0}, ub[2] = {10.0, 1.0};
    char type[2] = {'C', 'B'};
    char n0[] = "x", n1[] = "z";
    char *names[2] = {n0, n1};
    ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, type, names), 0);
    int beg = 0, ind[2] = {0, 1};
    double val[2] = {1.0, 100.0}, rhs = 105;
    char sense = 'L';
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
  };
  // Coefficient reduction or probing would shrink the big coefficient first.
  VNTsetintparam(env, VNT_PARAM_COEREDIND, 0);
  VNTsetintparam(env, PRM_PROBE_BINARIES, 0);
  env->mip->BIGM_INDICATORS = 50;
  make();
  ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  int ni = -1;
  ASSERT_EQ(VNTgetcolindex(env, red, "NI0", &ni), 0);
  double lo = -1, up = -1;
  VNTgetlb(env, red, &lo, ni, ni);
  VNTgetub(env, red, &up, ni, ni);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(up, 100.0);
  ASSERT_GE(VNTgetnumindconstrs(env, red), 1);
  int col = -1, comp = -1, nz = 0, surplus = 0, lind = -1;
  double r = 0, v = 0;
  char s = 0;
  ASSERT_EQ(VNTgetindconstr(env, red, &col, &comp, &nz, &r, &s, &lind, &v, 1, &surplus, 0), 0);
  EXPECT_EQ(comp, 0);
  EXPECT_EQ(s, 'G');
  EXPECT_EQ(r, 100.0);
  EXPECT_EQ(lind, ni);
  // max x + 6 z: z = 1 leaves x <= 5, so 11.
  EXPECT_NEAR(solve(1), 11.0, 1e-9);
  VNTfreeprob(env, &lp);
  make();
  EXPECT_NEAR(solve(0), 11.0, 1e-9);
  env->mip->BIGM_INDICATORS = 1e75;
}

}  // namespace

#include "genc/ind_rows.h"
#include "genc/ind_set.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

// Big-M rows of a set: an 'E' constraint active at 0 gives -M z + x <= r
// and M z + x >= r; x in [0, 1e6] with rhs 5 gets M = 10000 (the cap) on
// the <= side and 5 on the >= side.
TEST_F(IndPresolve, BigMRowsOfASet) {
  int st = 0;
  lp = VNTcreateprob(env, &st, "rows");
  double obj[2] = {0, 0}, lb[2] = {0, 0}, ub[2] = {1, 1e6};
  ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, nullptr, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  indicatorset *s = nullptr;
  ASSERT_EQ(ind_create_set(2, &s), 0);
  ASSERT_EQ(ind_append(s, 0, 1, 1, 'E', -1, 5.0, nullptr, nullptr), 0);
  ASSERT_EQ(ind_add_bigm_rows(env, s, lp, 1e4), 0);
  ind_free_set(&s);
  ASSERT_EQ(VNTgetnumrows(env, lp), 2);
  const struct {
    char sense;
    double zcoef, rhs;
  } want[] = {{'L', -1e4, 5.0}, {'G', 5.0, 5.0}};
  for (int i = 0; i < 2; ++i) {
    int nz = 0, beg = 0, surplus = 0, ind[2];
    double val[2], rhs = 0;
    char sense = 0;
    ASSERT_EQ(VNTgetrows(env, lp, &nz, &beg, ind, val, 2, &surplus, i, i), 0);
    VNTgetsense(env, lp, &sense, i, i);
    VNTgetrhs(env, lp, &rhs, i, i);
    EXPECT_EQ(sense, want[i].sense);
    EXPECT_EQ(rhs, want[i].rhs);
    for (int k = 0; k < nz; ++k) EXPECT_EQ(val[k], ind[k] == 0 ? want[i].zcoef : 1.0);
  }
}

// The statistics of a problem with indicator constraints.
TEST_F(IndPresolve, StatisticsExtremes) {
  build(8.0, {{0, 'L', 3.0}, {1, 'G', 0.0}, {0, 'L', -7.0}});
  double mn = 0, mx = 0, rmn = 0, rmx = 0;
  int a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(ind_stat_extremes(env, lp, &mn, &a, &mx, &b, &rmn, &c, &rmx, &d), 0);
  EXPECT_EQ(mn, 1.0);
  EXPECT_EQ(mx, 1.0);
  EXPECT_EQ(rmn, 3.0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(rmx, 7.0);
  EXPECT_EQ(d, 2);
  prob_stats ps{};
  ASSERT_EQ(prob_get_stats(env, lp, &ps), 0);
  EXPECT_EQ(ps.nind, 3);
  EXPECT_EQ(ps.nindcompl, 1);
  EXPECT_EQ(ps.indrhsmin, 3.0);
  EXPECT_EQ(ps.indrhsmax, 7.0);
}

}  // namespace
