// Warm starts: an LP solved once, perturbed slightly and solved again from
// its basis reaches the optimum of a solve from scratch in far fewer
// iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "prob_test_env.h"

namespace {

dense_lp generated_lp(int m, int n, uint32_t seed) { return generated_packing_lp(m, n, seed, 0.08); }

class WarmStart : public ProbEnv {
 protected:
  VNTLPptr make(const dense_lp &p) { return new_dense_problem(env, "warm", p); }
  // Solves and returns the iteration count; the status must be optimal.
  int solve(VNTLPptr lp, double *obj) {
    EXPECT_EQ(VNTdualopt(env, lp), 0);
    int stat = 0;
    EXPECT_EQ(VNTsolution(env, lp, &stat, obj, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
    return VNTgetitcnt(env, lp);
  }
};

TEST_F(WarmStart, RhsChangeResolvesFromTheBasis) {
  const int m = 150, n = 220;
  const dense_lp p = generated_lp(m, n, 12345u);
  VNTLPptr lp = make(p);
  double z0 = 0;
  const int it0 = solve(lp, &z0);
  ASSERT_GT(it0, 40);
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);

  // Tighten one binding 'L' row by 10 % of its right-hand side: the old
  // basis stays dual feasible but turns primal infeasible.
  int row = -1;
  for (int i = 0; i < m && row < 0; ++i)
    if (p.sense[size_t(i)] == 'L' && rstat[size_t(i)] != 1) row = i;
  ASSERT_GE(row, 0);
  const double newrhs = p.rhs[size_t(row)] * 0.9;
  dense_lp q = p;
  q.rhs[size_t(row)] = newrhs;

  // From scratch on a fresh copy.
  VNTLPptr fresh = make(q);
  double zs = 0;
  const int its = solve(fresh, &zs);

  // From the old basis.
  ASSERT_EQ(VNTchgrhs(env, lp, 1, &row, &newrhs), 0);
  ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
  double zw = 0;
  const int itw = solve(lp, &zw);

  EXPECT_NEAR(zw, zs, 1e-6 * (1 + std::fabs(zs)));
  EXPECT_LT(zs, z0 + 1e-9);  // a tighter row cannot make the maximum larger
  EXPECT_GT(itw, 0);
  EXPECT_LT(4 * itw, its) << "warm " << itw << " cold " << its;
  RecordProperty("iterations", std::to_string(it0) + " first, " + std::to_string(its) + " cold, " + std::to_string(itw) + " warm");
  expect_kkt(q, read_solution(env, lp, q));
  VNTfreeprob(env, &fresh);
  VNTfreeprob(env, &lp);
}

TEST_F(WarmStart, SavedBasisAndNormsStartACopy) {
  const int m = 60, n = 90;
  const dense_lp p = generated_lp(m, n, 777u);
  VNTLPptr lp = make(p);
  double z0 = 0;
  ASSERT_GT(solve(lp, &z0), 0);
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m));
  std::vector<double> dn(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbasednorms(env, lp, cstat.data(), rstat.data(), dn.data()), 0);
  for (double v : dn) EXPECT_GT(v, 0);

  VNTLPptr copy = make(p);
  ASSERT_EQ(VNTcopybasednorms(env, copy, cstat.data(), rstat.data(), dn.data()), 0);
  std::vector<double> back(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbasednorms(env, copy, nullptr, nullptr, back.data()), 0);
  EXPECT_EQ(back, dn);
  double z1 = 0;
  EXPECT_EQ(solve(copy, &z1), 0);
  EXPECT_NEAR(z1, z0, 1e-9 * (1 + std::fabs(z0)));
  VNTfreeprob(env, &copy);
  VNTfreeprob(env, &lp);
}

}  // namespace
