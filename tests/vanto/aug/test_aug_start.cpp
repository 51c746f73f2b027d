// Start point: the least-norm point, the margin theta = sqrt(mu0), the
// duals, fixed columns, and out-of-memory from the factorization.
#include "aug/aug_start.h"
#include "base/mem.h"

#include "aug_testutil.h"

namespace {

class AugStart : public AugEnv {
 protected:
  run *start(vntlp *lp) {
    run *r = analyse(lp, 0);
    for (int i = 0; i < lp->lpdata->nrows; ++i) r->it.y[i] = 99.0;  // overwritten with 0
    EXPECT_EQ(aug_start_point(env, lp, &r->it, &r->work), 0);
    return r;
  }
};

TEST_F(AugStart, LeastNormPointOnAllBoundsGivesMuOne) {
  // x0 + x1 = 0 over x >= 0 with zero costs: the least-norm point is 0, on
  // both bounds, so mu0 = 1 and theta = 1.
  aug_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}}};
  p.obj = {0, 0};
  p.lb = {0, 0};
  p.ub = {1e20, 1e20};
  p.rhs = {0};
  p.sense = "E";
  vntlp *lp = build(p);
  run *r = start(lp);
  EXPECT_EQ(r->it.x[0], 1.0);
  EXPECT_EQ(r->it.x[1], 1.0);
  EXPECT_EQ(r->it.z[0], 1.0);
  EXPECT_EQ(r->it.z[1], 1.0);
  EXPECT_EQ(r->it.x[2], 0.0);  // 'E' slack
  EXPECT_EQ(r->it.z[2], 0.0);
  EXPECT_EQ(r->it.y[0], 0.0);
}

TEST_F(AugStart, BoxColumnStartsAtItsMidpointWhenThetaIsLarge) {
  // x1 = 100 ('E') gives x1 = 100 and mu0 = 100, theta = 10; x0 on [0, 1]
  // (in no row) starts at 0.5 with z = w = mu0 / 0.5.
  aug_lp p;
  p.cols = {{}, {{0, 1.0}}};
  p.obj = {0, 0};
  p.lb = {0, 0};
  p.ub = {1, 1e20};
  p.rhs = {100};
  p.sense = "E";
  vntlp *lp = build(p);
  run *r = start(lp);
  EXPECT_EQ(r->it.x[0], 0.5);
  EXPECT_DOUBLE_EQ(r->it.z[0], 200.0);
  EXPECT_EQ(r->it.t[0], 0.5);
  EXPECT_DOUBLE_EQ(r->it.w[0], 200.0);
  EXPECT_DOUBLE_EQ(r->it.x[1], 100.0);
  EXPECT_DOUBLE_EQ(r->it.z[1], 1.0);
  EXPECT_EQ(r->it.t[1], 0.0);
  EXPECT_EQ(r->it.w[1], 0.0);
}

TEST_F(AugStart, NegativeRowSlackBecomesThetaWithDualTheta) {
  // Free x0 <= -5: lambda = -2.5, x0 = -2.5, s = -2.5; nothing is bounded,
  // so mu0 = 1, theta = 1. A 'G' row x1 >= -4 over a free x1 gives
  // lambda = -2, s = -lambda = 2 (above theta) with dual mu0 / s.
  aug_lp p;
  p.cols = {{{0, 1.0}}, {{1, 1.0}}};
  p.obj = {1, 1};
  p.lb = {-1e20, -1e20};
  p.ub = {1e20, 1e20};
  p.rhs = {-5, -4};
  p.sense = "LG";
  vntlp *lp = build(p);
  run *r = start(lp);
  EXPECT_DOUBLE_EQ(r->it.x[0], -2.5);
  EXPECT_EQ(r->it.x[2], 1.0);
  EXPECT_EQ(r->it.z[2], 1.0);
  EXPECT_DOUBLE_EQ(r->it.x[1], -2.0);
  EXPECT_DOUBLE_EQ(r->it.x[3], 2.0);
  EXPECT_DOUBLE_EQ(r->it.z[3], 0.5);
  EXPECT_EQ(r->it.z[0], 0.0);
  EXPECT_EQ(r->it.y[0], 0.0);
  EXPECT_EQ(r->it.y[1], 0.0);
}

TEST_F(AugStart, EqualComplementarityProductsOnARandomProblem) {
  aug_lp p = aug_random_lp(8, 14, 3, 71, 0);
  p.lb[2] = p.ub[2] = 1.5;  // fixed: held at its value, out of the pairs
  vntlp *lp = build(p);
  run *r = start(lp);
  const augview a = aug_view(lp);
  double mu0 = -1;
  auto same = [&](double prod) {
    if (mu0 < 0) mu0 = prod;
    EXPECT_NEAR(prod, mu0, 1e-9 * mu0);
  };
  for (int j = 0; j < a.n; ++j) {
    if (aug_fixed(a, j)) {
      EXPECT_EQ(r->it.x[j], 1.5);
      EXPECT_EQ(r->it.z[j], 0.0);
      EXPECT_EQ(r->it.t[j], 0.0);
      EXPECT_EQ(r->it.w[j], 0.0);
      continue;
    }
    if (aug_has_lower(a, j)) {
      EXPECT_GT(r->it.x[j], a.lb[j]);
      same((r->it.x[j] - a.lb[j]) * r->it.z[j]);
    }
    if (aug_has_upper(a, j)) {
      EXPECT_GT(r->it.t[j], 0.0);
      EXPECT_EQ(r->it.t[j], a.ub[j] - r->it.x[j]);
      same(r->it.t[j] * r->it.w[j]);
    }
  }
  const double theta = std::sqrt(mu0);
  for (int i = 0; i < a.m; ++i) {
    if (aug_slack_sign(a, i) == 0.0) {
      EXPECT_EQ(r->it.x[a.n + i], 0.0);
      continue;
    }
    const double s = r->it.x[a.n + i], z = r->it.z[a.n + i];
    EXPECT_GE(s, theta);
    if (s == theta) {
      EXPECT_EQ(z, theta);
    } else {
      EXPECT_NEAR(s * z, mu0, 1e-9 * mu0);
    }
  }
}

TEST_F(AugStart, FixedColumnsComeOffTheRightHandSide) {
  // x0 fixed at 2, x1 free: x0 + x1 = 5 gives x1 = 3 and a feasible row.
  aug_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}}};
  p.obj = {0, 0};
  p.lb = {2, -1e20};
  p.ub = {2, 1e20};
  p.rhs = {5};
  p.sense = "E";
  vntlp *lp = build(p);
  run *r = start(lp);
  EXPECT_EQ(r->it.x[0], 2.0);
  EXPECT_DOUBLE_EQ(r->it.x[1], 3.0);
}

TEST_F(AugStart, FactorWithoutMemoryIsReported) {
  vntlp *lp = build(aug_random_lp(5, 8, 2, 72, 0));
  run *r = analyse(lp, 0);
  mem_test_fail_at(1);
  const int st = aug_start_point(env, lp, &r->it, &r->work);
  mem_test_fail_at(0);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  EXPECT_EQ(aug_start_point(env, lp, &r->it, &r->work), 0);
}

}  // namespace
