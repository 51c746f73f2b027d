// Changes made after an optimal solve that keep what the solve made:
// columns added straight into the problem keep the factor (the basis head
// and the basis inverse answer without a factorization, and a re-solve
// starts from the optimal basis), and a tightening of basic
// columns keeps the row copy. Each is checked on netlib models against the
// same model solved from its file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_rowcopy.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

class EditsAfterSolve : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vanto_data_dir();
    if (dir.empty()) GTEST_SKIP() << "the netlib models are not here (set VANTO_DATA_DIR)";
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  }
  void TearDown() override {
    if (env) VNTcloseVANTO(&env);
  }
  VNTLPptr read(const std::string &name) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
    EXPECT_EQ(VNTreadcopyprob(env, lp, (dir + "/netlib/" + name + ".mps").c_str(), nullptr), 0) << name;
    return lp;
  }
  double solve(VNTLPptr lp) {
    EXPECT_EQ(VNTlpopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double z = NAN;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
  std::string dir;
  VNTENVptr env = nullptr;
};

// bore3d ends the dual simplex with artificial columns of its equality rows
// basic at zero.
constexpr const char *kModels[] = {"afiro", "sc50a", "adlittle", "blend", "bore3d"};

// The number of basic columns and rows of the problem's basis.
int basic_count(VNTENVptr env, VNTLPptr lp) {
  std::vector<int> c(static_cast<size_t>(VNTgetnumcols(env, lp))), r(static_cast<size_t>(VNTgetnumrows(env, lp)));
  EXPECT_EQ(VNTgetbase(env, lp, c.data(), r.data()), 0);
  int b = 0;
  for (int s : c) b += s == VNT_BASIC;
  for (int s : r) b += s == VNT_BASIC;
  return b;
}

// One new column with entries in the first three rows, cost c, bounds [0, 1].
int add_column(VNTENVptr env, VNTLPptr lp, double c) {
  int beg = 0, ind[3] = {0, 1, 2};
  double val[3] = {1, 1, 1}, lb = 0, ub = 1;
  return VNTaddcols(env, lp, 1, 3, &c, &beg, ind, val, &lb, &ub, nullptr);
}

TEST_F(EditsAfterSolve, AddedColumnsKeepTheOptimalBasis) {
  for (const char *m : kModels) {
    for (int method : {VNT_ALG_PRIMAL, VNT_ALG_DUAL}) {
      for (double cost : {1e4, -1e2}) {
        SCOPED_TRACE(std::string(m) + " method " + std::to_string(method) + " cost " + std::to_string(cost));
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, method), 0);
        VNTLPptr lp = read(m);
        solve(lp);
        // The factor of the optimal basis stays with the problem: the basis
        // head and the rows of the basis inverse answer as before the
        // addition (a problem holding only a basis, from VNTcopybase or
        // after a change that drops the factor, answers 1217 and 1258).
        const size_t rows = static_cast<size_t>(VNTgetnumrows(env, lp));
        std::vector<int> head0(rows), head1(rows);
        std::vector<double> xb(rows), rho0(rows), rho1(rows);
        ASSERT_EQ(VNTgetbhead(env, lp, head0.data(), xb.data()), 0);
        ASSERT_EQ(VNTbinvrow(env, lp, 0, rho0.data()), 0);
        ASSERT_EQ(add_column(env, lp, cost), 0);
        ASSERT_EQ(VNTgetbhead(env, lp, head1.data(), xb.data()), 0);
        EXPECT_EQ(head1, head0);
        ASSERT_EQ(VNTbinvrow(env, lp, 0, rho1.data()), 0);
        EXPECT_EQ(rho1, rho0);
        const double warm = solve(lp);
        // A column that prices out leaves the basis optimal: no iteration.
        if (cost > 0) {
          EXPECT_EQ(VNTgetitcnt(env, lp), 0);
        }
        // The basis of the re-solve names one basic variable per row.
        EXPECT_EQ(basic_count(env, lp), VNTgetnumrows(env, lp));
        VNTLPptr fresh = read(m);
        ASSERT_EQ(add_column(env, fresh, cost), 0);
        EXPECT_NEAR(warm, solve(fresh), 1e-7 * (1 + std::fabs(warm)));
        VNTfreeprob(env, &fresh);
        VNTfreeprob(env, &lp);
      }
    }
  }
}

// The signal of the test above: a problem that holds the same optimal basis
// without its factor (copied in, or after a change of an existing column)
// has no basis head and no basis inverse to give.
TEST_F(EditsAfterSolve, ABasisWithoutItsFactorHasNoHead) {
  VNTLPptr lp = read("afiro");
  solve(lp);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m)), head(static_cast<size_t>(m));
  std::vector<double> xb(static_cast<size_t>(m)), rho(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  VNTLPptr copy = read("afiro");
  ASSERT_EQ(VNTcopybase(env, copy, cstat.data(), rstat.data()), 0);
  EXPECT_EQ(VNTgetbhead(env, copy, head.data(), xb.data()), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTbinvrow(env, copy, 0, rho.data()), VNTERR_NO_LU_FACTOR);
  double a = 0;
  ASSERT_EQ(VNTgetcoef(env, lp, 0, 0, &a), 0);
  ASSERT_EQ(VNTchgcoef(env, lp, 0, 0, a), 0);
  EXPECT_EQ(VNTgetbhead(env, lp, head.data(), xb.data()), VNTERR_NO_SOLN);
  VNTfreeprob(env, &copy);
  VNTfreeprob(env, &lp);
}

// Without presolve: the final pass after presolve, which mostly ends at its
// first factorization, builds no row copy to keep.
TEST_F(EditsAfterSolve, TighteningBasicColumnsKeepsTheRowCopy) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, VNT_ALG_DUAL), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  for (const char *m : kModels) {
    SCOPED_TRACE(m);
    VNTLPptr lp = read(m);
    const double z = solve(lp);
    const int n = VNTgetnumcols(env, lp);
    const size_t cols = static_cast<size_t>(n), rows = static_cast<size_t>(VNTgetnumrows(env, lp));
    std::vector<int> cstat(cols), rstat(rows);
    std::vector<double> x(cols), ub(cols);
    ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    int basic = -1, nonbasic = -1;
    for (int j = 0; j < n; ++j) {
      if (cstat[size_t(j)] == VNT_BASIC && basic < 0 && ub[size_t(j)] > x[size_t(j)] + 1) basic = j;
      if (cstat[size_t(j)] == VNT_AT_LOWER && nonbasic < 0) nonbasic = j;
    }
    ASSERT_GE(basic, 0);
    ASSERT_NE(lp->rowcopy, nullptr);
    ASSERT_TRUE(lp->rowcopy->valid);
    // An upper bound above the basic value: the optimum stays, and so does
    // the row copy of the nonbasic columns.
    const char u = 'U';
    double bound = x[size_t(basic)] + 0.5;
    ASSERT_EQ(VNTtightenbds(env, lp, 1, &basic, &u, &bound), 0);
    EXPECT_TRUE(lp->rowcopy->valid);
    EXPECT_NEAR(solve(lp), z, 1e-9 * (1 + std::fabs(z)));
    EXPECT_EQ(VNTgetitcnt(env, lp), 0);
    // The same change through VNTchgbds, and a tightening that reaches a
    // nonbasic column, mark the row copy not valid.
    ASSERT_TRUE(lp->rowcopy->valid);
    bound += 0.25;
    ASSERT_EQ(VNTchgbds(env, lp, 1, &basic, &u, &bound), 0);
    EXPECT_FALSE(lp->rowcopy->valid);
    solve(lp);
    if (nonbasic >= 0) {
      ASSERT_TRUE(lp->rowcopy->valid);
      int both[2] = {basic, nonbasic};
      const char uu[2] = {'U', 'U'};
      double bds[2] = {bound + 0.25, 1e6};
      ASSERT_EQ(VNTtightenbds(env, lp, 2, both, uu, bds), 0);
      EXPECT_FALSE(lp->rowcopy->valid);
    }
    VNTfreeprob(env, &lp);
  }
}

}  // namespace
