// The dual simplex starting on the factor the last run left: a run whose
// start basis is the kept basis of the run before takes that run's fresh
// factor instead of factoring the same basis again, but only while the basic
// columns are those the factor was made of and the factor was not updated
// since. Each case compares the re-solve with a solve of a copy from scratch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "factor/lu_record.h"
#include "prob_test_env.h"

namespace {

dense_lp generated_lp(int m, int n, uint32_t seed) { return generated_packing_lp(m, n, seed, 0.1); }

uint64_t factor_serial(VNTLPptr lp) { return lp->factor ? lp->factor->serial : 0; }

// A structural column basic in the problem's current basis, with entries.
int basic_structural(VNTENVptr env, VNTLPptr lp, int n) {
  std::vector<int> cstat(size_t(n), 0);
  EXPECT_EQ(VNTgetbase(env, lp, cstat.data(), nullptr), 0);
  for (int j = 0; j < n; ++j)
    if (cstat[size_t(j)] == 1 && lp->lpdata->matcnt[j] > 0 && lp->lpdata->ub[j] > lp->lpdata->lb[j]) return j;
  return -1;
}

class DualStartFactor : public ProbEnv {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    // Unscaled, so that the stored matrix is the user's and a copy of the
    // problem is the same problem; without presolve, so that the simplex
    // runs on the problem itself.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  }
  VNTLPptr make(const dense_lp &p) { return new_dense_problem(env, "start-factor", p); }
  int status_of(VNTLPptr lp, double *obj) {
    int stat = 0;
    EXPECT_EQ(VNTsolution(env, lp, &stat, obj, nullptr, nullptr, nullptr, nullptr), 0);
    return stat;
  }
  // The optimum of a copy of lp solved from scratch.
  double fresh_optimum(VNTLPptr lp) {
    int st = 0;
    VNTLPptr copy = VNTcloneprob(env, lp, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(VNTdualopt(env, copy), 0);
    double z = 0;
    EXPECT_EQ(status_of(copy, &z), 1);
    VNTfreeprob(env, &copy);
    return z;
  }
};

TEST_F(DualStartFactor, UnchangedProblemStartsOnTheFactorLeft) {
  const dense_lp p = generated_lp(60, 90, 777u);
  VNTLPptr lp = make(p);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double z0 = 0;
  ASSERT_EQ(status_of(lp, &z0), 1);
  const uint64_t serial = factor_serial(lp);
  ASSERT_NE(serial, 0u);
  ASSERT_EQ(lp->factor->factored, 1);
  // Nothing changed: the re-solve needs no pivot and no factorization.
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double z1 = 0;
  ASSERT_EQ(status_of(lp, &z1), 1);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
  EXPECT_EQ(factor_serial(lp), serial);
  EXPECT_EQ(z1, z0);
}

// What happens between two solves of the same problem object; each case must
// end at the optimum of a copy solved from scratch.
enum class between { bounds, basic_column_scaled, basic_entry_moved, stopped_run };

struct between_case {
  const char *name;
  between what;
  bool factors;  // the second solve must factor (the factor left does not fit)
};

TEST_F(DualStartFactor, ResolveReachesTheOptimumOfAFreshSolve) {
  const between_case cases[] = {
      {"bounds of a basic column", between::bounds, false},
      {"basic column changed in place", between::basic_column_scaled, true},
      {"entry of a basic column moved to another row", between::basic_entry_moved, true},
      {"run stopped with an updated factor", between::stopped_run, true},
  };
  for (const between_case &c : cases) {
    SCOPED_TRACE(c.name);
    const int m = 60, n = 90;
    const dense_lp p = generated_lp(m, n, 4242u);
    VNTLPptr lp = make(p);
    if (c.what == between::stopped_run) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 7), 0);
    }
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 2100000000), 0);
    const int j = basic_structural(env, lp, n);
    ASSERT_GE(j, 0);
    lpdata *d = lp->lpdata;
    const int64_t b = d->matbeg[j];
    switch (c.what) {
      case between::bounds: {
        // The basic column is held at a tenth of its bound range: the basis
        // stays, its values do not.
        const char lu[2] = {'L', 'U'};
        const int ind[2] = {j, j};
        const double bd[2] = {1.0, 1.5};
        ASSERT_EQ(VNTchgbds(env, lp, 2, ind, lu, bd), 0);
        break;
      }
      case between::basic_column_scaled:
        // An in-place write that leaves the factor and the basis in the
        // problem (as the search's own writes of the node LP may).
        for (int64_t e = b; e < b + d->matcnt[j]; ++e) d->matval[e] *= 2.0;
        break;
      case between::basic_entry_moved: {
        // Same values, one entry in another row (one not in the column yet).
        int row = 0;
        for (bool used = true; used && row < m; row += used ? 1 : 0) {
          used = false;
          for (int64_t e = b; e < b + d->matcnt[j]; ++e) used = used || d->matind[e] == row;
        }
        ASSERT_LT(row, m);
        d->matind[b + d->matcnt[j] - 1] = row;
        // Keep the column's indices ascending.
        for (int64_t e = b + d->matcnt[j] - 1; e > b && d->matind[e] < d->matind[e - 1]; --e) {
          std::swap(d->matind[e], d->matind[e - 1]);
          std::swap(d->matval[e], d->matval[e - 1]);
        }
        break;
      }
      case between::stopped_run: break;
    }
    const uint64_t serial = factor_serial(lp);
    const double want = fresh_optimum(lp);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    double z = 0;
    ASSERT_EQ(status_of(lp, &z), 1);
    EXPECT_NEAR(z, want, 1e-7 * std::max(1.0, std::fabs(want)));
    if (c.factors && VNTgetitcnt(env, lp) == 0) {
      EXPECT_NE(factor_serial(lp), serial);
    }
    // A check that does not trust the solve: every row holds at x.
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    for (int i = 0; i < m; ++i) {
      double act = 0;
      for (int k = 0; k < n; ++k)
        for (int64_t e = d->matbeg[k]; e < d->matbeg[k] + d->matcnt[k]; ++e)
          if (d->matind[e] == i) act += d->matval[e] * x[size_t(k)];
      const double rhs = p.rhs[size_t(i)];
      const bool holds = p.sense[size_t(i)] == 'L' ? act <= rhs + 1e-6 : act >= rhs - 1e-6;
      EXPECT_TRUE(holds) << "row " << i << " activity " << act << " rhs " << rhs;
    }
    VNTfreeprob(env, &lp);
  }
}

// A basis from statuses in which equality rows are basic (their artificial
// columns in the basis, as unpresolve hands them over): the run starts on
// the factor its build made, with the artificials numbered as the build
// numbered them, and ends at the optimum without a pivot or a second
// factorization.
TEST_F(DualStartFactor, BasisWithBasicEqualityRowsStartsOnTheBuildsFactor) {
  // x0 + x1 + x2 = 3, x0 - x1 = 0 and their sum 2 x0 + x2 = 3 (redundant:
  // one of the three is basic at every basis), x2 - x3 = 1, x0 + x3 <= 5.
  dense_lp p;
  p.obj = {1, 2, 3, -1};
  p.lb = {0, 0, 0, 0};
  p.ub = {10, 10, 10, 10};
  p.a = {{1, 1, 1, 0}, {1, -1, 0, 0}, {2, 0, 1, 0}, {0, 0, 1, -1}, {1, 0, 0, 1}};
  p.rhs = {3, 0, 3, 1, 5};
  p.sense = "EEEEL";
  const int m = 5, n = 4;
  VNTLPptr solved = make(p);
  ASSERT_EQ(VNTdualopt(env, solved), 0);
  double want = 0;
  ASSERT_EQ(status_of(solved, &want), 1);
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbase(env, solved, cstat.data(), rstat.data()), 0);
  bool equality_basic = false;
  for (int i = 0; i < 4; ++i) equality_basic = equality_basic || rstat[size_t(i)] == 1;
  ASSERT_TRUE(equality_basic);
  VNTfreeprob(env, &solved);
  VNTLPptr lp = make(p);
  ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
  const uint64_t before = lu_next_serial();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double z = 0;
  ASSERT_EQ(status_of(lp, &z), 1);
  EXPECT_NEAR(z, want, 1e-9);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
  EXPECT_EQ(factor_serial(lp), before + 1);  // the build's factorization only
  std::vector<double> x(static_cast<size_t>(n));
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  for (int i = 0; i < m; ++i) {
    double act = 0;
    for (int k = 0; k < n; ++k) act += p.a[size_t(i)][size_t(k)] * x[size_t(k)];
    const double rhs = p.rhs[size_t(i)];
    if (p.sense[size_t(i)] == 'E')
      EXPECT_NEAR(act, rhs, 1e-9) << "row " << i;
    else
      EXPECT_LE(act, rhs + 1e-9) << "row " << i;
  }
  VNTfreeprob(env, &lp);
}

}  // namespace
