// Bulk pivoting inside the primal simplex: on a problem with many rows and
// short columns the run, once in phase 2, pivots its attractive candidates
// in one pass (one iteration counted per eight pivots) before it goes on
// with ordinary iterations; hidden parameter 1054 below 2 switches it off.
#include <gtest/gtest.h>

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

}  // namespace
