// Condition estimate of a factored basis against the exact infinity-norm
// condition number of small bases, and its special outcomes.
#include "dualopt_testutil.h"
#include "problem/prob_lp.h"
#include "lu_testutil.h"
#include "factor/lu_solve.h"
#include "param_testutil.h"
#include "problem/prob_records.h"

template <class T> class CondEst : public ::testing::Test {};
TYPED_TEST_SUITE(CondEst, lu_variants);

namespace {

using ld = long double;

// Factors the basis list of lp; the head afterwards gives the positions.
template <class V, class P> lufactor<V, P> *factor(CapturedEnv &ce, lu_sparselp &lp, const std::vector<int> &list) {
  lp.set_basis(list);
  auto *f = lu_test_prepare<V, P>(lp);
  double u = 0.01;
  EXPECT_EQ(lu_factor_basis(ce.env, &lp.view, &lp.basis, &u, 0, nullptr, 1e-13), 0);
  return f;
}

ld exact_kappa(const lu_sparselp &lp) {
  const size_t m = size_t(lp.m);
  std::vector<ld> A(m * m, 0.0L);
  for (size_t p = 0; p < m; ++p)
    for (auto [r, v] : lp.column(lp.head[p])) A[size_t(r) * m + p] += ld(v);
  return lu_exact_kappa(m, A);
}

}  // namespace

// On random bases the estimate never exceeds the exact value (up to
// rounding) and stays within a small factor below it.
TYPED_TEST(CondEst, RandomBasesAreWithinASmallFactorOfTheExactValue) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const int m = 2 + int(seed % 29);
    const auto rb = lu_make_random_basis(m, seed % 3 == 0 ? 0.3 : 0.0, 3, 2 + int(seed % 4), seed);
    CapturedEnv ce;
    lu_sparselp lp(m, rb.cols);
    auto *f = factor<V, P>(ce, lp, rb.list);
    ASSERT_TRUE(f->factored);
    double kappa = 0;
    ASSERT_EQ(lu_estimate_condition(&lp.view, lp.head.data(), &kappa, nullptr), 0) << seed;
    const double exact = double(exact_kappa(lp));
    EXPECT_LE(kappa, exact * (1 + 1e-9)) << seed;
    EXPECT_GE(kappa, exact / 10) << seed;
    for (int i = 0; i < m; ++i) EXPECT_EQ(f->work_b[i], V(0)) << "work_b is left zero";
  }
}

// The special outcomes: identity, m = 0, no factor, out of memory, and the
// overflow of the sign-choosing solve.
TYPED_TEST(CondEst, SpecialOutcomes) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  {
    CapturedEnv ce;
    lu_sparselp lp(4, {{{0, 3.0}}});
    factor<V, P>(ce, lp, {1, 2, 3, 4});  // the four slacks
    double kappa = 0;
    EXPECT_EQ(lu_estimate_condition(&lp.view, lp.head.data(), &kappa, nullptr), 0);
    EXPECT_EQ(kappa, 1.0) << "identity slack basis";
    for (int k = 1; k <= 2; ++k) {
      mem_test_fail_at(k);
      kappa = 0;
      EXPECT_EQ(lu_estimate_condition(&lp.view, lp.head.data(), &kappa, nullptr), VNTERR_NO_MEMORY) << k;
      mem_test_fail_at(0);
      EXPECT_EQ(kappa, -1.0);
    }
    lp.view.factor->factored = 0;
    EXPECT_EQ(lu_estimate_condition(&lp.view, lp.head.data(), &kappa, nullptr), VNTERR_NO_LU_FACTOR);
    EXPECT_EQ(kappa, -1.0);
  }
  {
    lu_sparselp lp(2, {});
    double kappa = 0;
    EXPECT_EQ(lu_estimate_condition(&lp.view, lp.head.data(), &kappa, nullptr), VNTERR_NO_LU_FACTOR) << "no factor record";
    EXPECT_EQ(kappa, -1.0);
  }
  {
    CapturedEnv ce;
    lu_sparselp lp(0, {});
    factor<V, P>(ce, lp, {});
    double kappa = -5;
    EXPECT_EQ(lu_estimate_condition(&lp.view, lp.head.data(), &kappa, nullptr), 0);
    EXPECT_EQ(kappa, 0.0) << "m = 0";
  }
  // B = [1 b; 0 1]. With b = -1e40 the sign solve's second value is about
  // +1e40 and ends the estimate with 1e75; with b = +1e40 it is about -1e40,
  // which goes on to the finite estimate (1 + 1e40)^2.
  struct big {
    double b, want;
  };
  for (const big &t : {big{-1e40, 1e75}, big{1e40, 1e80}}) {
    CapturedEnv ce;
    lu_sparselp lp(2, {{{0, 1.0}}, {{0, t.b}, {1, 1.0}}});
    auto *f = factor<V, P>(ce, lp, {0, 1});
    double kappa = 0;
    EXPECT_EQ(lu_estimate_condition(&lp.view, lp.head.data(), &kappa, nullptr), 0);
    EXPECT_NEAR(kappa / t.want, 1.0, 1e-9) << t.b;
    EXPECT_EQ(f->work_b[0], V(0));
    EXPECT_EQ(f->work_b[1], V(0));
  }
}

// The ticks of an identity basis of m slacks with no etas and empty L and U
// (weights zero): norm (m+1)+(2m+1)+(m+1), or 2m+1 first in the q variants;
// the sign solve first term + 8m + 1; the BTRAN stage 2; two norms m+1; the
// FTRAN in place.
TYPED_TEST(CondEst, ChargesTheWorkOfItsSteps) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  CapturedEnv ce;
  const int m = 5;
  lu_sparselp lp(m, {});
  auto *f = factor<V, P>(ce, lp, {0, 1, 2, 3, 4});
  ASSERT_EQ(f->l_nnz, P(0));
  detclock whole{}, parts{};
  double kappa = 0;
  ASSERT_EQ(lu_estimate_condition(&lp.view, lp.head.data(), &kappa, &whole), 0);
  const uint64_t first = lu_traits<V, P>::extended ? 2 * m + 1 : m + 1;
  std::vector<double> y(size_t(m), 1.0);
  std::vector<V> w(size_t(m), V(1));
  lu_btran_dense_ltrans(f, y.data(), w.data(), &parts);
  lu_ftran_dense(f, y.data(), y.data(), &parts);
  const uint64_t own = first + (2 * m + 1) + (m + 1) + first + uint64_t(8 * m + 1) + 2 * (m + 1);
  EXPECT_EQ(whole.count, parts.count + own);
}

// The problem-level estimate reads the problem's own factor and basis head:
// 1258 before any optimization and once the rows changed under the factor,
// else the estimate of the basis the dual simplex left.
TEST(CondEstProblem, UsesTheFactorOfTheProblemsBasis) {
  CapturedEnv ce;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(ce.env, &st, "cond");
  ASSERT_EQ(st, 0);
  const dense_lp p{"cond", 1, {-1, -2, 1}, {0, 0, 0}, {INF, INF, INF},
                   {{1, 1, 0}, {3, -1, 2}, {0, 4, 1}}, {4, 6, 8}, {}, "LLL"};
  ASSERT_EQ(load_dense(ce.env, lp, p), 0);
  double kappa = 0;
  EXPECT_EQ(lu_estimate_condition(ce.env, lp, &kappa, nullptr), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(kappa, -1.0);
  ASSERT_EQ(VNTdualopt(ce.env, lp), 0);
  const lpdata *d = lp->lpdata;
  const size_t m = size_t(d->nrows);
  std::vector<ld> A(m * m, 0.0L);
  for (size_t i = 0; i < m; ++i) {
    const int j = lp->soln->basishead[i];
    if (j < d->ncolsext) {
      for (int64_t e = d->matbeg[j]; e < d->matend[j]; ++e) A[size_t(d->matind[e]) * m + i] += ld(d->matval[e]);
    } else {
      A[size_t(d->slackrow[j - d->ncolsext]) * m + i] += 1.0L;  // a slack counts with magnitude 1
    }
  }
  const double exact = double(lu_exact_kappa(m, A));
  detclock clock{};
  ASSERT_EQ(lu_estimate_condition(ce.env, lp, &kappa, &clock), 0);
  EXPECT_LE(kappa, exact * (1 + 1e-9));
  EXPECT_GE(kappa, exact / 10);
  EXPECT_GT(clock.count, 0u);
  const double one = 1.0;
  const int beg = 0, ind = 0;
  const char sense = 'L';
  ASSERT_EQ(VNTaddrows(ce.env, lp, 0, 1, 1, &one, &sense, &beg, &ind, &one, nullptr, nullptr), 0);
  EXPECT_EQ(lu_estimate_condition(ce.env, lp, &kappa, nullptr), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(kappa, -1.0);
  VNTfreeprob(ce.env, &lp);
}
