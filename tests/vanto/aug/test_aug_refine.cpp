// Iterative refinement of solves with K: correction of a perturbed
// solution, refinement with the factor of a nearby K, the stop on an exact
// solution, out of memory, and the extended-precision sums.
#include <limits>

#include "aug/aug_refine.h"
#include "base/mem.h"

#include "aug_testutil.h"

namespace {

class AugRefine : public AugEnv {
 protected:
  // K of a random problem with a barrier-like diagonal, factored; b = K xt.
  run *setup(int kind, unsigned seed, std::vector<double> &b, std::vector<double> &xt) {
    vntlp *lp = build(aug_random_lp(10, 16, 3, seed, kind));
    lps.push_back(lp);
    run *r = analyse(lp, 1);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> U(0.1, 10.0), S(-1.0, 1.0);
    const int n = 16, m = 10, N = n + m;
    for (int j = 0; j < n; ++j) r->work.diag[j] = -U(rng);
    for (int i = 0; i < m; ++i) r->work.diag[n + i] = lp->lpdata->sense[i] == 'E' ? 0.0 : U(rng);
    EXPECT_EQ(aug_factor(env, lp, &r->work, 1), 0);
    xt.resize(size_t(N));
    for (double &v : xt) v = S(rng);
    b.assign(size_t(N), 0.0);
    aug_mult_kkt(lp, &r->work, xt.data(), b.data());
    return r;
  }
  double residual(const vntlp *lp, const run *r, const std::vector<double> &x, const std::vector<double> &b) {
    std::vector<double> kx(b.size());
    aug_mult_kkt(lp, &r->work, x.data(), kx.data());
    double rn = 0, bn = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      rn = std::max(rn, std::fabs(kx[i] - b[i]));
      bn = std::max(bn, std::fabs(b[i]));
    }
    return rn / bn;
  }
  std::vector<vntlp *> lps;
};

TEST_F(AugRefine, CorrectsAPerturbedSolution) {
  for (int kind : {0, 1}) {
    std::vector<double> b, xt;
    run *r = setup(kind, 81 + unsigned(kind), b, xt);
    vntlp *lp = lps.back();
    std::vector<double> x = xt;
    for (size_t i = 0; i < x.size(); ++i) x[i] += 1e-3 * std::sin(double(i) + 1);
    ASSERT_GT(residual(lp, r, x, b), 1e-5);
    ASSERT_EQ(aug_refine(env, lp, &r->work, x.data(), b.data()), 0);
    EXPECT_LE(residual(lp, r, x, b), 1e-13);
    EXPECT_LE(r->work.refinepasses, 20);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], xt[i], 1e-10);
  }
}

TEST_F(AugRefine, ConvergesWithTheFactorOfANearbyMatrix) {
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    std::vector<double> b, xt;
    run *r = setup(kind, 91 + unsigned(kind), b, xt);
    vntlp *lp = lps.back();
    const int N = r->work.symb.ntotal;
    // Factor a matrix whose diagonal is off by up to 1e-4, then refine
    // against the true one.
    std::vector<double> diag(r->work.diag, r->work.diag + N);
    for (int k = 0; k < N; ++k) r->work.diag[k] *= 1.0 + 1e-4 * std::cos(3.0 * k);
    ASSERT_EQ(aug_factor(env, lp, &r->work, 1), 0);
    std::copy(diag.begin(), diag.end(), r->work.diag);
    std::vector<double> x = b;
    ASSERT_EQ(aug_solve_factor(env, &r->work, x.data()), 0);
    const double before = residual(lp, r, x, b);
    ASSERT_GT(before, 1e-8);
    ASSERT_EQ(aug_refine(env, lp, &r->work, x.data(), b.data()), 0);
    EXPECT_LE(residual(lp, r, x, b), 1e-12);
    EXPECT_LE(r->work.refinepasses, 20);
  }
}

TEST_F(AugRefine, ExactSolutionStopsAtTheFirstPassUnchanged) {
  // b = K x exactly: the residual is 0, so omega = 0 and nothing changes.
  std::vector<double> b, xt;
  run *r = setup(0, 101, b, xt);
  vntlp *lp = lps.back();
  std::vector<double> x = xt;
  ASSERT_EQ(aug_refine(env, lp, &r->work, x.data(), b.data()), 0);
  EXPECT_EQ(x, xt);
  EXPECT_EQ(r->work.refinepasses, 1);
}

TEST_F(AugRefine, PassThatReachesTheSolutionKeepsItsCorrection) {
  // K = [-2 0 1; 0 -0.5 0; 1 0 3.5] with pivots -2, -0.5 and 4: on dyadic
  // numbers every step is exact, the first pass brings the residual to
  // exactly 0 and the smoothed residual tau to 0 < 1e-75; the correction of
  // that pass is the whole answer and must not be lost by the stop.
  aug_lp p;
  p.cols = {{{0, 1.0}}, {}};
  p.obj = {0, 0};
  p.lb = {0, 0};
  p.ub = {1e20, 1e20};
  p.rhs = {1};
  p.sense = "L";
  vntlp *lp = build(p);
  run *r = analyse(lp, 0);
  r->work.diag[0] = -2.0;
  r->work.diag[1] = -0.5;
  r->work.diag[2] = 3.5;
  ASSERT_EQ(aug_factor(env, lp, &r->work, 0), 0);
  const std::vector<double> xt = {1.0, -3.0, 0.5};
  std::vector<double> b(3), x = {1.25, -2.5, 1.5};
  aug_mult_kkt(lp, &r->work, xt.data(), b.data());
  ASSERT_EQ(aug_refine(env, lp, &r->work, x.data(), b.data()), 0);
  EXPECT_EQ(x, xt);
  EXPECT_EQ(r->work.refinepasses, 1);
}

TEST_F(AugRefine, OutOfMemoryLeavesTheSolutionUnchanged) {
  std::vector<double> b, xt;
  run *r = setup(1, 102, b, xt);
  vntlp *lp = lps.back();
  std::vector<double> x = xt;
  x[0] += 1.0;
  const std::vector<double> keep = x;
  for (int k = 1; k <= 7; ++k) {
    mem_test_fail_at(k);
    const int st = aug_refine(env, lp, &r->work, x.data(), b.data());
    mem_test_fail_at(0);
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
    EXPECT_EQ(x, keep);
  }
}

TEST_F(AugRefine, SumsKeepSixtyFourBits) {
  static_assert(std::numeric_limits<long double>::digits >= 64);
  // 1e16 + 1 - 1e16 is 0 in double and 1 with a 64-bit mantissa.
  const double a[3] = {1e16, 1.0, -1e16}, one[3] = {1.0, 1.0, 1.0};
  EXPECT_EQ(aug_dot(3, a, one), 1.0);
  double c[3];
  aug_axpy(3, a, one, c, 2.0);
  EXPECT_EQ(c[1], 3.0);
}

}  // namespace
