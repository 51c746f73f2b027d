// Bulk pivoting inside the primal simplex: on a problem with many rows and
// short columns the run, once in phase 2, pivots its attractive candidates
// in one pass (one iteration counted per eight pivots) before it goes on
// with ordinary iterations; hidden parameter 1054 below 2 switches it off.
// The dual simplex pivots the infeasible rows of its start in bulk only when
// 1054 is 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr int PARAM_BULK = 1054;

// min -sum x_j over x_j <= 1 + j mod 7 (one row per column): every column
// prices in at the slack basis and every pivot touches a row of its own.
VNTLPptr separable_lp(VNTENVptr env, int n) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "bulk");
  EXPECT_EQ(st, 0);
  const size_t len = static_cast<size_t>(n);
  std::vector<double> rhs(len), obj(len, -1.0), lb(len, 0.0), ub(len, VNT_INFBOUND), val(len, 1.0);
  std::vector<char> sense(len, 'L');
  std::vector<int> beg(len), ind(len);
  for (int j = 0; j < n; ++j) {
    rhs[size_t(j)] = 1 + j % 7;
    beg[size_t(j)] = j;
    ind[size_t(j)] = j;
  }
  EXPECT_EQ(VNTnewrows(env, lp, n, rhs.data(), sense.data(), nullptr, nullptr), 0);
  EXPECT_EQ(VNTaddcols(env, lp, n, n, obj.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(), nullptr),
            0);
  return lp;
}

TEST(PrimalBulkRun, PhaseTwoStartPivotsInBulk) {
  const int n = 2000;
  double optimum = 0;
  for (int j = 0; j < n; ++j) optimum -= 1 + j % 7;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  struct row {
    int bulk;
    bool in_bulk;
  };
  for (const row &t : {row{2, true}, row{3, true}, row{1, false}}) {
    SCOPED_TRACE(t.bulk);
    ASSERT_EQ(VNTsetintparam(env, PARAM_BULK, t.bulk), 0);
    VNTLPptr lp = separable_lp(env, n);
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, optimum, 1e-9 * std::fabs(optimum));
    // One pivot per column: n iterations one by one, n / 8 in bulk.
    const int it = VNTgetitcnt(env, lp);
    if (t.in_bulk) {
      EXPECT_LE(it, n / 8 + 10);
    } else {
      EXPECT_GE(it, n);
    }
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
}

// min sum x_j over x_j >= 1 + j mod 7 (one 'G' row per column): the slack
// basis is dual feasible and every row is infeasible at it; each row pivots
// out on a column of its own.
VNTLPptr covering_lp(VNTENVptr env, int n) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "dualbulk");
  EXPECT_EQ(st, 0);
  const size_t len = static_cast<size_t>(n);
  std::vector<double> rhs(len), obj(len, 1.0), lb(len, 0.0), ub(len, VNT_INFBOUND), val(len, 1.0);
  std::vector<char> sense(len, 'G');
  std::vector<int> beg(len), ind(len);
  for (int j = 0; j < n; ++j) {
    rhs[size_t(j)] = 1 + j % 7;
    beg[size_t(j)] = j;
    ind[size_t(j)] = j;
  }
  EXPECT_EQ(VNTnewrows(env, lp, n, rhs.data(), sense.data(), nullptr, nullptr), 0);
  EXPECT_EQ(VNTaddcols(env, lp, n, n, obj.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(), nullptr),
            0);
  return lp;
}

// The dual simplex from the slack basis (given as a start, and as the cold
// start) pivots its infeasible rows out in one bulk pass when hidden
// parameter 1054 is 3; with dual pricing 2, which the pass does not serve,
// or 1054 below 3 (its default 2 among them), every row takes an iteration
// of its own.
TEST(DualBulkRun, InfeasibleRowsOfTheStartPivotInBulk) {
  const int n = 2000;
  double optimum = 0;
  for (int j = 0; j < n; ++j) optimum += 1 + j % 7;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  struct row {
    int pricing;
    int bulk;    // hidden parameter 1054
    bool start;  // slack basis given with VNTcopybase
    bool in_bulk;
  };
  for (const row &t : {row{0, 3, true, true}, row{0, 3, false, true}, row{1, 3, true, true}, row{2, 3, true, false},
                       row{0, 2, true, false}, row{0, 2, false, false}, row{1, 1, true, false},
                       row{0, 0, true, false}}) {
    SCOPED_TRACE(testing::Message() << "pricing " << t.pricing << " 1054 " << t.bulk << " start " << t.start);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DPRIIND, t.pricing), 0);
    ASSERT_EQ(VNTsetintparam(env, PARAM_BULK, t.bulk), 0);
    VNTLPptr lp = covering_lp(env, n);
    if (t.start) {
      std::vector<int> cstat(size_t(n), 0), rstat(size_t(n), 1);
      ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
    }
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, optimum, 1e-9 * std::fabs(optimum));
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    for (int j = 0; j < n; ++j) ASSERT_NEAR(x[size_t(j)], 1 + j % 7, 1e-9) << j;
    const int it = VNTgetitcnt(env, lp);
    if (t.in_bulk) {
      EXPECT_LE(it, n / 8 + 10);
    } else {
      EXPECT_GE(it, n);
    }
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
}

// Columns covering two rows each (rows i and 7i + 3 mod m): pivots of one
// pass (hidden parameter 1054 at 3) meet each other's rows, so the pass must
// pass over the ones it cannot take exactly. The optimum equals that of the
// run without bulk pass.
TEST(DualBulkRun, OverlappingColumnsReachTheSameOptimum) {
  const int m = 3000;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, PARAM_BULK, 3), 0);
  const size_t len = static_cast<size_t>(m);
  std::vector<double> rhs(len), obj(len), lb(len, 0.0), ub(len, VNT_INFBOUND), val(2 * len, 1.0);
  std::vector<char> sense(len, 'G');
  std::vector<int> beg(len), ind(2 * len);
  for (int j = 0; j < m; ++j) {
    rhs[size_t(j)] = 1 + j % 3;
    obj[size_t(j)] = 1 + j % 5;
    beg[size_t(j)] = 2 * j;
    const int a = j, b = (7 * j + 3) % m;
    ind[size_t(2 * j)] = std::min(a, b);
    ind[size_t(2 * j + 1)] = std::max(a, b);
    if (a == b) val[size_t(2 * j + 1)] = 0.0;
  }
  double objs[2] = {0, 0};
  int its[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DPRIIND, k == 0 ? 0 : 2), 0);
    VNTLPptr lp = VNTcreateprob(env, &st, "overlap");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTnewrows(env, lp, m, rhs.data(), sense.data(), nullptr, nullptr), 0);
    ASSERT_EQ(
        VNTaddcols(env, lp, m, 2 * m, obj.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(), nullptr),
        0);
    std::vector<int> cstat(len, 0), rstat(len, 1);
    ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    ASSERT_EQ(VNTgetobjval(env, lp, &objs[k]), 0);
    its[k] = VNTgetitcnt(env, lp);
    VNTfreeprob(env, &lp);
  }
  EXPECT_NEAR(objs[0], objs[1], 1e-9 * std::fabs(objs[1]));
  EXPECT_LT(its[0], its[1]);
  VNTcloseVANTO(&env);
}

}  // namespace
