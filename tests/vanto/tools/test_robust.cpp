// VNTrobustopt against the budgeted robust counterpart that the test writes
// out itself (the dual form: per row a budget column z and a column p per
// uncertain coefficient with z + p >= deviation * x), on a generated
// knapsack-style LP, on afiro and on the MILP p0033: the objectives agree
// for budgets 0, 1, 2.5 and full, budget 0 gives the nominal optimum, full
// protection equals the LP with every coefficient at its worst; the
// bounding problems' checks and sign sorting; an uncertain equality
// right-hand side; the problem comes back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "feasopt_test_util.h"
#include "test_data_dir.h"

namespace {

using namespace feasopt_test;

// One uncertain matrix coefficient: its row, column and deviations.
struct matdev {
  int row, col;
  double down, up;  // down <= 0 <= up
};
struct deviations {
  std::vector<double> objdown, objup;  // per column
  std::vector<matdev> mat;
};

// A bounding problem: a copy of lp holding deviations (everything else 0).
VNTLPptr bounding(VNTENVptr env, VNTLPptr lp, const deviations &d, bool up) {
  int st = 0;
  VNTLPptr b = VNTcloneprob(env, lp, &st);
  EXPECT_EQ(st, 0);
  const int n = VNTgetnumcols(env, b), m = VNTgetnumrows(env, b);
  std::vector<int> cols(sz(n)), rows(sz(m));
  for (int j = 0; j < n; ++j) cols[sz(j)] = j;
  for (int i = 0; i < m; ++i) rows[sz(i)] = i;
  const std::vector<double> &obj = up ? d.objup : d.objdown;
  EXPECT_EQ(VNTchgobj(env, b, n, cols.data(), obj.data()), 0);
  std::vector<double> zero(sz(std::max(n, m)), 0.0);
  EXPECT_EQ(VNTchgrhs(env, b, m, rows.data(), zero.data()), 0);
  std::vector<char> l(sz(n), 'L'), u(sz(n), 'U');
  EXPECT_EQ(VNTchgbds(env, b, n, cols.data(), l.data(), zero.data()), 0);
  EXPECT_EQ(VNTchgbds(env, b, n, cols.data(), u.data(), zero.data()), 0);
  // Every nominal coefficient becomes 0 unless it is uncertain.
  std::vector<int> ri, ci;
  std::vector<double> vi;
  for (int j = 0; j < n; ++j) {
    int nz = 0, beg = 0, surplus = 0;
    std::vector<int> ind(sz(m));
    std::vector<double> val(sz(m));
    EXPECT_EQ(VNTgetcols(env, b, &nz, &beg, ind.data(), val.data(), m, &surplus, j, j), 0);
    for (int k = 0; k < nz; ++k) ri.push_back(ind[sz(k)]), ci.push_back(j), vi.push_back(0.0);
  }
  EXPECT_EQ(VNTchgcoeflist(env, b, int(vi.size()), ri.data(), ci.data(), vi.data()), 0);
  ri.clear(), ci.clear(), vi.clear();
  for (const matdev &e : d.mat) ri.push_back(e.row), ci.push_back(e.col), vi.push_back(up ? e.up : e.down);
  if (!vi.empty()) {
    EXPECT_EQ(VNTchgcoeflist(env, b, int(vi.size()), ri.data(), ci.data(), vi.data()), 0);
  }
  return b;
}

// The explicit counterpart of lp (every column >= 0, no uncertain
// coefficient in an equality row): the optimum of its copy.
double explicit_counterpart(VNTENVptr env, VNTLPptr orig, const deviations &d, const std::vector<double> &gr,
                            double g0, bool mip) {
  int st = 0;
  VNTLPptr lp = VNTcloneprob(env, orig, &st);
  EXPECT_EQ(st, 0);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const int objsen = VNTgetobjsen(env, lp);
  std::vector<char> sense(sz(m));
  EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
  const char ge = 'G';
  const int rbeg = 0;
  const double zero = 0.0;
  auto newcol = [&](double obj, int row, double coef) {
    const int beg = 0;
    const double lb = 0.0, ub = 1e20;
    EXPECT_EQ(VNTaddcols(env, lp, 1, row >= 0 ? 1 : 0, &obj, &beg, &row, &coef, &lb, &ub, nullptr), 0);
    return VNTgetnumcols(env, lp) - 1;
  };
  auto protect = [&](int z, int p, int x, double w) {
    const int ind[3] = {z, p, x};
    const double val[3] = {1.0, 1.0, -w};
    EXPECT_EQ(VNTaddrows(env, lp, 0, 1, 3, &zero, &ge, &rbeg, ind, val, nullptr, nullptr), 0);
  };
  // Objective: the worst change of a cost is its rise (min) or fall (max).
  const int z0 = newcol(objsen * g0, -1, 0.0);
  for (int j = 0; j < n; ++j) {
    const double w = objsen == VNT_MIN ? d.objup[sz(j)] : -d.objdown[sz(j)];
    if (g0 > 0 && w > 0) protect(z0, newcol(objsen, -1, 0.0), j, w);
  }
  std::vector<int> zr(sz(m));
  for (int i = 0; i < m; ++i) zr[sz(i)] = newcol(0.0, i, sense[sz(i)] == 'G' ? -gr[sz(i)] : gr[sz(i)]);
  // A '<=' row suffers from a coefficient's rise, a '>=' row from its fall.
  for (const matdev &e : d.mat) {
    const char s = sense[sz(e.row)];
    const double w = s == 'L' ? e.up : -e.down;
    if (gr[sz(e.row)] > 0 && w > 0) protect(zr[sz(e.row)], newcol(0.0, e.row, s == 'L' ? 1.0 : -1.0), e.col, w);
  }
  EXPECT_EQ(mip ? VNTmipopt(env, lp) : VNTlpopt(env, lp), 0);
  double v = NAN;
  if (VNTgetobjval(env, lp, &v) != 0) v = NAN;  // infeasible
  VNTfreeprob(env, &lp);
  return v;
}

// The optimum of lp with every coefficient (and cost) at its worst.
double worst_data_optimum(VNTENVptr env, VNTLPptr orig, const deviations &d, bool mip) {
  int st = 0;
  VNTLPptr lp = VNTcloneprob(env, orig, &st);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<char> sense(sz(m));
  EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
  const int objsen = VNTgetobjsen(env, lp);
  std::vector<double> c(sz(n));
  EXPECT_EQ(VNTgetobj(env, lp, c.data(), 0, n - 1), 0);
  std::vector<int> cols(sz(n));
  for (int j = 0; j < n; ++j) {
    cols[sz(j)] = j;
    c[sz(j)] += objsen == VNT_MIN ? d.objup[sz(j)] : d.objdown[sz(j)];
  }
  EXPECT_EQ(VNTchgobj(env, lp, n, cols.data(), c.data()), 0);
  for (const matdev &e : d.mat) {
    double a = 0.0;
    EXPECT_EQ(VNTgetcoef(env, lp, e.row, e.col, &a), 0);
    EXPECT_EQ(VNTchgcoef(env, lp, e.row, e.col, a + (sense[sz(e.row)] == 'L' ? e.up : e.down)), 0);
  }
  EXPECT_EQ(mip ? VNTmipopt(env, lp) : VNTlpopt(env, lp), 0);
  double v = NAN;
  EXPECT_EQ(VNTgetobjval(env, lp, &v), 0);
  VNTfreeprob(env, &lp);
  return v;
}

// Deviations of a fraction of every coefficient in the inequality rows and
// of every cost.
deviations fractions(VNTENVptr env, VNTLPptr lp, double down, double up) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  deviations d;
  std::vector<double> c(sz(n));
  EXPECT_EQ(VNTgetobj(env, lp, c.data(), 0, n - 1), 0);
  for (int j = 0; j < n; ++j) d.objdown.push_back(-down * std::fabs(c[sz(j)])), d.objup.push_back(up * std::fabs(c[sz(j)]));
  std::vector<char> sense(sz(m));
  EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
  for (int j = 0; j < n; ++j) {
    int nz = 0, beg = 0, surplus = 0;
    std::vector<int> ind(sz(m));
    std::vector<double> val(sz(m));
    EXPECT_EQ(VNTgetcols(env, lp, &nz, &beg, ind.data(), val.data(), m, &surplus, j, j), 0);
    for (int k = 0; k < nz; ++k)
      if (sense[sz(ind[sz(k)])] != 'E')
        d.mat.push_back({ind[sz(k)], j, -down * std::fabs(val[sz(k)]), up * std::fabs(val[sz(k)])});
  }
  return d;
}

class RobustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
    lp = VNTcreateprob(env, &st, "robust");
  }
  void TearDown() override {
    if (lo) VNTfreeprob(env, &lo);
    if (up) VNTfreeprob(env, &up);
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  // max sum c x, 2 knapsack rows, 0 <= x <= 1.
  void knapsack() {
    const int n = 6, m = 2;
    const double obj[n] = {10, 13, 7, 8, 11, 6};
    const double a[m][n] = {{4, 6, 3, 5, 5, 2}, {3, 2, 6, 4, 3, 5}};
    const double rhs[m] = {12, 11};
    std::vector<int> beg, cnt, ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      beg.push_back(int(ind.size()));
      for (int i = 0; i < m; ++i) ind.push_back(i), val.push_back(a[i][j]);
      cnt.push_back(m);
    }
    const double lb[n] = {0, 0, 0, 0, 0, 0}, ub[n] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(VNTcopylp(env, lp, n, m, VNT_MAX, obj, rhs, "LL", beg.data(), cnt.data(), ind.data(), val.data(), lb, ub,
                        nullptr),
              0);
  }
  std::string text(const char *tag) {
    return lp_text(env, lp, ::testing::TempDir() + "robust_" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag + ".lp");
  }
  double objval() {
    double v = NAN;
    EXPECT_EQ(VNTgetobjval(env, lp, &v), 0);
    return v;
  }
  // Budgets 0, 1, 2.5 and full (each row's count of coefficients, every
  // cost): VNTrobustopt equals the explicit counterpart and leaves the
  // problem unchanged.
  void budgets(const deviations &d, bool mip) {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    const std::string before = text("before");
    for (double g : {0.0, 1.0, 2.5, -1.0}) {
      SCOPED_TRACE(g);
      std::vector<double> gr(sz(m), g);
      double g0 = g;
      if (g < 0) {
        gr.assign(sz(m), 0.0);
        for (const matdev &e : d.mat) gr[sz(e.row)] += 1.0;
        for (int i = 0; i < m; ++i) gr[sz(i)] = std::fmax(gr[sz(i)], 1.0) + 1.0;
        g0 = n + 1.0;
      }
      const double want = explicit_counterpart(env, lp, d, gr, g0, mip);
      lo = bounding(env, lp, d, false);
      up = bounding(env, lp, d, true);
      ASSERT_EQ(VNTrobustopt(env, lp, lo, up, gr.data(), g0), 0);
      EXPECT_EQ(text("after"), before);
      // (a MILP the relative gap settles at the root ends with 102: its root
      // is not closed)
      const int stat = VNTgetstat(env, lp);
      if (mip) {
        EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
      } else {
        EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
      }
      EXPECT_TRUE(close_rel(objval(), want, 1e-7)) << objval() << " vs " << want;
      std::vector<double> x = get_x(env, lp);
      if (mip) {
        EXPECT_EQ(VNTgetnummipstarts(env, lp), 1);
      } else {
        EXPECT_EQ(VNTgetmethod(env, lp), VNT_ALG_ROBUST);
        int pfeas = 0;
        EXPECT_EQ(VNTsolninfo(env, lp, nullptr, nullptr, &pfeas, nullptr), 0);
        EXPECT_EQ(pfeas, 1);
      }
      if (g == 0.0) {
        int st = 0;
        VNTLPptr nominal = VNTcloneprob(env, lp, &st);
        ASSERT_EQ(mip ? VNTmipopt(env, nominal) : VNTlpopt(env, nominal), 0);
        double v = NAN;
        EXPECT_EQ(VNTgetobjval(env, nominal, &v), 0);
        EXPECT_TRUE(close_rel(objval(), v, 1e-7)) << objval() << " vs nominal " << v;
        VNTfreeprob(env, &nominal);
      }
      if (g < 0) {
        const double worst = worst_data_optimum(env, lp, d, mip);
        EXPECT_TRUE(close_rel(objval(), worst, 1e-7)) << objval() << " vs worst data " << worst;
      }
      VNTfreeprob(env, &lo);
      VNTfreeprob(env, &up);
    }
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr, lo = nullptr, up = nullptr;
};

TEST_F(RobustTest, KnapsackBudgets) {
  knapsack();
  budgets(fractions(env, lp, 0.1, 0.3), false);
}

TEST_F(RobustTest, AfiroBudgets) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib data not found (VANTO_DATA_DIR)";
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/netlib/afiro.mps").c_str(), nullptr), 0);
  budgets(fractions(env, lp, 0.05, 0.1), false);
}

TEST_F(RobustTest, P0033Budgets) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "miplib data not found (VANTO_DATA_DIR)";
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/p0033.mps").c_str(), nullptr), 0);
  // Costs uncertain by 10%: the budgets compared with the explicit MILP.
  deviations d = fractions(env, lp, 0.1, 0.1);
  d.mat.clear();
  budgets(d, true);
  // Coefficients uncertain by 5% as well: a cover row (-x1 - x2 <= -1)
  // then holds for no integer point; the robust MILP is integer infeasible
  // (as is the explicit one), the call returns 0 with status 103 and no
  // incumbent, and the problem is back.
  d = fractions(env, lp, 0.1, 0.1);
  const std::vector<double> gr(sz(VNTgetnumrows(env, lp)), 1.0);
  EXPECT_TRUE(std::isnan(explicit_counterpart(env, lp, d, gr, 1.0, true)));
  lo = bounding(env, lp, d, false);
  up = bounding(env, lp, d, true);
  const std::string before = text("");
  ASSERT_EQ(VNTrobustopt(env, lp, lo, up, gr.data(), 1.0), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
  double v = 0.0;
  EXPECT_EQ(VNTgetobjval(env, lp, &v), VNTERR_NO_SOLN);
  EXPECT_EQ(text(""), before);
}

// Default budgets: half of each row's coefficients, half of the uncertain
// costs (the hidden parameter 1101 at 0.5).
TEST_F(RobustTest, DefaultBudgets) {
  knapsack();
  const deviations d = fractions(env, lp, 0.1, 0.3);
  const double want = explicit_counterpart(env, lp, d, {3.0, 3.0}, 3.0, false);
  lo = bounding(env, lp, d, false);
  up = bounding(env, lp, d, true);
  ASSERT_EQ(VNTrobustopt(env, lp, lo, up, nullptr, -1.0), 0);
  EXPECT_TRUE(close_rel(objval(), want, 1e-7)) << objval() << " vs " << want;
}

// Values on the wrong side change places; a value on the same side in both
// problems gives 9017 before anything moves; so do other shapes; a missing
// bounding problem gives 1009.
TEST_F(RobustTest, SignSortingAndChecks) {
  knapsack();
  deviations d = fractions(env, lp, 0.0, 0.0);
  lo = bounding(env, lp, d, false);
  up = bounding(env, lp, d, true);
  // Cost 0: upper -2, lower +3 (swapped); coefficient (0, 1): upper -1.5,
  // lower none (moves to the lower problem).
  int j = 0;
  double v = -2.0;
  ASSERT_EQ(VNTchgobj(env, up, 1, &j, &v), 0);
  v = 3.0;
  ASSERT_EQ(VNTchgobj(env, lo, 1, &j, &v), 0);
  ASSERT_EQ(VNTchgcoef(env, up, 0, 1, -1.5), 0);
  const double g[2] = {1.0, 1.0};
  ASSERT_EQ(VNTrobustopt(env, lp, lo, up, g, 1.0), 0);
  double c = 0.0;
  ASSERT_EQ(VNTgetobj(env, lo, &c, 0, 0), 0);
  EXPECT_EQ(c, -2.0);
  ASSERT_EQ(VNTgetobj(env, up, &c, 0, 0), 0);
  EXPECT_EQ(c, 3.0);
  ASSERT_EQ(VNTgetcoef(env, lo, 0, 1, &c), 0);
  EXPECT_EQ(c, -1.5);
  ASSERT_EQ(VNTgetcoef(env, up, 0, 1, &c), 0);
  EXPECT_EQ(c, 0.0);

  // -2 in both at cost 1, with a swap pending at cost 0: 9017, nothing moved.
  v = 5.0;
  ASSERT_EQ(VNTchgobj(env, lo, 1, &j, &v), 0);  // lower +5 at cost 0: to swap
  j = 1, v = -2.0;
  ASSERT_EQ(VNTchgobj(env, lo, 1, &j, &v), 0);
  ASSERT_EQ(VNTchgobj(env, up, 1, &j, &v), 0);
  const std::string lotext = lp_text(env, lo, ::testing::TempDir() + "robust_lo.lp");
  const std::string uptext = lp_text(env, up, ::testing::TempDir() + "robust_up.lp");
  const std::string before = text("");
  EXPECT_EQ(VNTrobustopt(env, lp, lo, up, g, 1.0), 9017);
  EXPECT_EQ(lp_text(env, lo, ::testing::TempDir() + "robust_lo.lp"), lotext);
  EXPECT_EQ(lp_text(env, up, ::testing::TempDir() + "robust_up.lp"), uptext);
  EXPECT_EQ(text(""), before);

  // Another shape: a row more in both.
  int st = 0;
  VNTLPptr lo2 = VNTcloneprob(env, lo, &st), up2 = VNTcloneprob(env, up, &st);
  const double rhs = 0.0;
  ASSERT_EQ(VNTnewrows(env, lo2, 1, &rhs, "L", nullptr, nullptr), 0);
  ASSERT_EQ(VNTnewrows(env, up2, 1, &rhs, "L", nullptr, nullptr), 0);
  EXPECT_EQ(VNTrobustopt(env, lp, lo2, up2, g, 1.0), 9017);
  // Different senses.
  const int r = 0;
  const char gs = 'G';
  ASSERT_EQ(VNTchgsense(env, lo, 1, &r, &gs), 0);
  EXPECT_EQ(VNTrobustopt(env, lp, lo, up, g, 1.0), 9017);
  VNTfreeprob(env, &lo2);
  VNTfreeprob(env, &up2);
  EXPECT_EQ(VNTrobustopt(env, lp, nullptr, up, g, 1.0), VNTERR_NO_PROBLEM);
  EXPECT_EQ(text(""), before);
}

// An uncertain right-hand side of an equality row with a positive budget:
// status 3 without a solve, no solution, the problem unchanged; an
// uncertain coefficient there fixes its column at 0 for the run only.
TEST_F(RobustTest, EqualityRows) {
  knapsack();
  const int r = 1;
  const char e = 'E';
  ASSERT_EQ(VNTchgsense(env, lp, 1, &r, &e), 0);
  const double rhs = 5.0;
  ASSERT_EQ(VNTchgrhs(env, lp, 1, &r, &rhs), 0);
  deviations d = fractions(env, lp, 0.0, 0.0);
  lo = bounding(env, lp, d, false);
  up = bounding(env, lp, d, true);
  ASSERT_EQ(VNTchgsense(env, lo, 1, &r, &e), 0);
  ASSERT_EQ(VNTchgsense(env, up, 1, &r, &e), 0);
  const double dev = 0.5;
  ASSERT_EQ(VNTchgrhs(env, up, 1, &r, &dev), 0);
  const std::string before = text("");
  const double g[2] = {1.0, 1.0};
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(VNTrobustopt(env, lp, lo, up, g, 0.0), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  double v = 0.0;
  EXPECT_EQ(VNTgetobjval(env, lp, &v), VNTERR_NO_SOLN);
  EXPECT_EQ(text(""), before);

  // The coefficient of column 1 in the equality row is uncertain instead:
  // column 1 is 0 in the robust solution, its bounds back afterwards.
  const double zero = 0.0;
  ASSERT_EQ(VNTchgrhs(env, up, 1, &r, &zero), 0);
  ASSERT_EQ(VNTchgcoef(env, up, 1, 1, 0.2), 0);
  ASSERT_EQ(VNTrobustopt(env, lp, lo, up, g, 0.0), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(get_x(env, lp)[1], 0.0);
  EXPECT_EQ(text(""), before);
}

}  // namespace
