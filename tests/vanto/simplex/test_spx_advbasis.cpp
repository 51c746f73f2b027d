// Advanced basis from basis statuses: exact, surplus, short, singular and
// 'E'-row-basic statuses give a basis of m variables with a factorization
// that reproduces it; failures never hand back a basis without one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/err.h"
#include "base/mem.h"
#include "dualopt_testutil.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_advbasis.h"

namespace {

// min sum of costs over 3 'E' rows, 3 'L' rows and 1 'G' row, 9 columns
// with finite and infinite bounds; columns 7 and 8 are equal.
dense_lp model() {
  dense_lp p;
  p.name = "adv";
  p.obj = {1, 2, -1, 3, 1, 0, 2, 1, 1};
  p.lb = {0, 0, -INF, 0, -5, 0, 0, 0, 0};
  p.ub = {10, INF, INF, 4, 5, INF, 1, 3, 3};
  p.a = {{1, 1, 0, 0, 2, 0, 0, 1, 1},   //
         {0, 1, 1, 0, 0, 1, 0, 2, 2},   //
         {1, 0, 0, 1, 0, 0, 1, 0, 0},   //
         {2, 0, 1, 0, 1, 0, 0, 1, 1},   //
         {0, 3, 0, 1, 0, 1, 0, 0, 0},   //
         {0, 0, 1, 1, 1, 0, 0, 3, 3},   //
         {1, 1, 1, 1, 1, 1, 1, 0, 0}};
  p.rhs = {4, 3, 2, 20, 20, 20, 1};
  p.sense = "EEELLLG";
  return p;
}

class AdvBasis : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "adv");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    d = lp->lpdata;
    m = d->nrows;
    ntot = d->ncolsslack + m;
    status.assign(size_t(ntot), -1);
    head.assign(size_t(m), -1);
    artrow.assign(size_t(m), -1);
  }
  int build(const std::vector<int> &cs, const std::vector<int> &rs) {
    EXPECT_EQ(VNTcopybase(env, lp, cs.data(), rs.data()), 0);
    nart = -1;
    return lpopt_build_advanced_basis(env, lp, status.data(), head.data(), artrow.data(), &nart, &args);
  }
  // Column of variable j in the simplex index space, densely.
  std::vector<double> column(int j) const {
    std::vector<double> a(size_t(m), 0.0);
    if (j < d->ncolsext) {
      for (int64_t q = d->matbeg[j]; q < d->matbeg[j] + d->matcnt[j]; ++q) a[size_t(d->matind[q])] = d->matval[q];
    } else if (j < d->ncolsslack) {
      a[size_t(d->slackrow[j - d->ncolsext])] = d->slackcoef[j - d->ncolsext];
    } else {
      a[size_t(artrow[size_t(j - d->ncolsslack)])] = 1.0;
    }
    return a;
  }
  // The factor solves B x = a_head[p] with x = e_p, and the statuses mark
  // exactly the head as basic.
  void expect_valid_basis() {
    ASSERT_NE(lp->factor, nullptr);
    int basic = 0;
    for (int j = 0; j < d->ncolsslack + nart; ++j) basic += status[size_t(j)] == VSTAT_BASIC;
    EXPECT_EQ(basic, m);
    for (int p = 0; p < m; ++p) {
      const int j = head[size_t(p)];
      ASSERT_GE(j, 0);
      ASSERT_LT(j, d->ncolsslack + nart);
      EXPECT_EQ(status[size_t(j)], VSTAT_BASIC) << j;
      std::vector<double> a = column(j), x(static_cast<size_t>(m));
      lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, x.data(), a.data(), nullptr); });
      for (int i = 0; i < m; ++i) EXPECT_NEAR(x[size_t(i)], i == p ? 1.0 : 0.0, 1e-9) << "position " << p;
    }
  }
  bool in_head(int j) const {
    for (int h : head)
      if (h == j) return true;
    return false;
  }
  // Variable index of the slack of row i.
  int slack_of(int i) const {
    for (int k = 0; k < d->ncolsslack - d->ncolsext; ++k)
      if (d->slackrow[k] == i) return d->ncolsext + k;
    return -1;
  }

  dense_lp p = model();
  const lpdata *d = nullptr;
  int m = 0, ntot = 0;
  std::vector<int> status, head;
  std::vector<int32_t> artrow;
  int32_t nart = 0;
  spx_advbasis_args args;
};

TEST_F(AdvBasis, OptimalBasisIsTakenAsItIs) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  std::vector<int> cs(9), rs(7);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  ASSERT_EQ(build(cs, rs), 0);
  EXPECT_FALSE(args.flawed || args.completed || args.repaired);
  for (int j = 0; j < 9; ++j)
    if (cs[size_t(j)] == VSTAT_BASIC) { EXPECT_TRUE(in_head(j)) << j; }
  expect_valid_basis();
  EXPECT_TRUE(warnings.empty());
}

TEST_F(AdvBasis, SurplusBasicColumnsAreDropped) {
  // Columns 0..6 basic, and every row basic: 7 + 7 = m + 7 requests.
  std::vector<int> cs = {1, 1, 1, 1, 1, 1, 1, 0, 2}, rs(7, 1);
  ASSERT_EQ(build(cs, rs), 0);
  EXPECT_TRUE(args.flawed);
  EXPECT_GE(args.used_markowitz, 0.1);
  EXPECT_GE(args.used_pivot_tol, 0.001);
  EXPECT_EQ(args.markowitz, 0.01);  // not kept for the run: the basis was flawed
  expect_valid_basis();
  // m + 3 basic columns: the last three fall back to their default status.
  std::vector<int> cs2 = {1, 1, 1, 1, 1, 1, 1, 1, 1}, rs2 = {1, 0, 0, 0, 0, 0, 0};
  args = {};
  ASSERT_EQ(build(cs2, rs2), 0);
  EXPECT_TRUE(args.flawed);
  EXPECT_GE(args.used_markowitz, 0.1);
  EXPECT_EQ(status[8], VSTAT_LOWER);
  expect_valid_basis();
}

TEST_F(AdvBasis, BasicEqualityRowGetsAnArtificial) {
  // Slacks of rows 3..6 and row 1 ('E') basic, columns 0 and 3 basic.
  std::vector<int> cs = {1, 0, 0, 1, 0, 0, 0, 0, 0}, rs = {0, 1, 0, 1, 1, 1, 1};
  ASSERT_EQ(build(cs, rs), 0);
  EXPECT_FALSE(args.flawed);
  ASSERT_EQ(nart, 1);
  EXPECT_EQ(artrow[0], 1);
  EXPECT_TRUE(in_head(d->ncolsslack));
  for (int i = 3; i < 7; ++i) EXPECT_TRUE(in_head(slack_of(i))) << i;
  expect_valid_basis();
}

TEST_F(AdvBasis, ShortBasisIsCompleted) {
  // Two basic variables: m - 5.
  std::vector<int> cs = {0, 1, 0, 0, 0, 0, 0, 0, 0}, rs = {0, 0, 0, 0, 1, 0, 0};
  ASSERT_EQ(build(cs, rs), 0);
  EXPECT_TRUE(args.flawed && args.completed);
  EXPECT_TRUE(in_head(1));
  EXPECT_TRUE(in_head(slack_of(4)));
  // The crash completion found further structural columns.
  int structural = 0;
  for (int j = 0; j < 9; ++j) structural += in_head(j);
  EXPECT_GT(structural, 1);
  expect_valid_basis();
}

TEST_F(AdvBasis, DependentColumnsAreRepaired) {
  // Columns 7 and 8 are equal: one of them cannot stay basic.
  std::vector<int> cs = {0, 0, 0, 0, 0, 0, 0, 1, 1}, rs = {1, 1, 1, 1, 1, 0, 0};
  ASSERT_EQ(build(cs, rs), 0);
  EXPECT_TRUE(args.repaired);
  EXPECT_FALSE(args.flawed || args.completed);
  EXPECT_NE(in_head(7), in_head(8));
  expect_valid_basis();
}

TEST_F(AdvBasis, SingularBasisWithoutRepairIsRefused) {
  // With no singularity repairs allowed both factorizations fail: the
  // statuses still count m basic variables, but there is no factor for them.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SINGLIM, 0), 0);
  std::vector<int> cs = {0, 0, 0, 0, 0, 0, 0, 1, 1}, rs = {1, 1, 1, 1, 1, 0, 0};
  EXPECT_EQ(build(cs, rs), ERR_NOT_BUILT);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back(), "Advanced basis not built.\n");
  EXPECT_EQ(nart, 0);
}

TEST_F(AdvBasis, WishesWithoutTheBoundKeepTheDefault) {
  // Column 1 at upper bound (infinite) and column 2 free-wish on a free
  // column; column 4 (lb -5) at lower bound.
  std::vector<int> cs = {0, 2, 3, 0, 0, 0, 0, 0, 2}, rs = {1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(build(cs, rs), 0);
  EXPECT_EQ(status[1], VSTAT_LOWER);
  EXPECT_EQ(status[2], VSTAT_FREE);
  EXPECT_EQ(status[4], VSTAT_LOWER);
  EXPECT_EQ(status[8], VSTAT_UPPER);
  EXPECT_EQ(nart, 3);  // the three 'E' rows
  expect_valid_basis();
}

TEST_F(AdvBasis, NoStatusesNoBasis) {
  ASSERT_EQ(lpopt_build_advanced_basis(env, lp, status.data(), head.data(), artrow.data(), &nart, &args),
            ERR_NOT_BUILT);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back(), "Advanced basis not built.\n");
  EXPECT_EQ(nart, 0);
}

TEST_F(AdvBasis, OutOfMemoryNeverLeavesABasisWithoutFactor) {
  // A short basis (completion) and a singular one (repair, then the second
  // factorization with raised tolerances): a failure in any allocation,
  // also in the second factorization, must not give 0.
  const std::vector<int> cases[][2] = {{{0, 1, 0, 0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 0, 0}},
                                       {{0, 0, 0, 0, 0, 0, 0, 1, 1}, {1, 1, 1, 1, 1, 0, 0}}};
  for (const auto &c : cases) {
    ASSERT_EQ(VNTcopybase(env, lp, c[0].data(), c[1].data()), 0);
    for (int k = 1;; ++k) {
      args = {};
      mem_test_fail_at(k);
      const int st = lpopt_build_advanced_basis(env, lp, status.data(), head.data(), artrow.data(), &nart, &args);
      const bool hit = mem_test_alloc_count() >= k;
      mem_test_fail_at(0);
      if (st == 0) expect_valid_basis();
      if (!hit) {
        ASSERT_EQ(st, 0);
        break;
      }
      EXPECT_TRUE(st == 0 || st == VNTERR_NO_MEMORY || st == ERR_NOT_BUILT) << k << " " << st;
      if (st) { EXPECT_EQ(warnings.back(), "Advanced basis not built.\n"); }
    }
  }
}

}  // namespace
