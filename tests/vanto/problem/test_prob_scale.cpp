// Scaling by powers of two: when it is needed, the two methods, rounding,
// narrow columns, exact round trips and what drops the factors.
#include <cmath>
#include <vector>

#include "base/mem.h"
#include "problem/prob_predicates.h"
#include "query_testutil.h"

namespace {

bool power_of_two(double v) {
  int e;
  return v > 0 && std::frexp(v, &e) == 0.5;
}

// Every stored datum of the problem, bit for bit.
std::vector<double> stored(const lpdata *d) {
  std::vector<double> v;
  for (int j = 0; j < d->ncolsext; ++j) {
    v.insert(v.end(), {d->obj[j], d->lb[j], d->ub[j], double(d->matcnt[j])});
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) v.push_back(d->matval[p]);
  }
  v.insert(v.end(), d->rhs, d->rhs + d->nrows);
  return v;
}

TEST(ScaleRound, PowersOfTwoWithinTheBand) {
  struct {
    double v, t;
  } cases[] = {{1, 1},          {1.5, 1},      {1.6, 2},         {0.75, 1},          {0.7, 0.5},
               {1000, 1024},    {1e-3, 1.0 / 1024}, {384, 256},   {385, 512},         {0.0029, 1.0 / 512},
               {0.21, 0.25},    {1e80, std::ldexp(1.0, 249)}, {1e-320, std::ldexp(1.0, -249)}};
  for (auto c : cases) {
    double t = prob_scale_round(c.v);
    EXPECT_EQ(t, c.t) << c.v;
    EXPECT_TRUE(power_of_two(t));
    double q = std::fmax(std::fmin(c.v, 1e75), 1e-75) / t;
    EXPECT_GE(q, 0.75) << c.v;
    EXPECT_LE(q, 1.5) << c.v;
  }
}

class Scale : public QueryLp, public ::testing::WithParamInterface<int> {};

TEST_P(Scale, RoundTripsAreExactAndFactorsAreReused) {
  int mode = GetParam();
  lpdata *d = data();
  std::vector<double> orig = stored(d);
  // A start kept with the problem follows the data.
  install_basis();
  lpbasis *b = lp->basis;
  b->xstart = static_cast<double *>(mem_alloc(d->colspace * sizeof(double)));
  b->slackstart = static_cast<double *>(mem_alloc(d->rowspace * sizeof(double)));
  for (int j = 0; j < n; ++j) b->xstart[j] = x[j];
  for (int i = 0; i < m; ++i) b->slackstart[i] = slack[i];

  ASSERT_EQ(prob_apply_scaling(env, lp, mode), 0);
  ASSERT_EQ(d->scalemode, mode);
  ASSERT_TRUE(prob_is_scaled(lp));
  for (int i = 0; i < d->nrows; ++i) EXPECT_TRUE(power_of_two(d->rowscale[i])) << i;
  for (int j = 0; j < d->ncolsext; ++j) EXPECT_TRUE(power_of_two(d->colscale[j])) << j;
  // The range column carries its row's range in the row's units.
  EXPECT_EQ(d->colscale[3] * d->rowscale[2], 1.0);
  EXPECT_NE(stored(d), orig);
  double spread = 0;
  for (int64_t p = 0; p < 6; ++p) spread = std::fmax(spread, std::fabs(d->matval[p]));
  EXPECT_LT(spread, 300);
  EXPECT_EQ(b->xstart[0], x[0] * d->colscale[0]);

  const double *rows = d->rowscalestore;
  prob_unscale(env, lp);
  EXPECT_FALSE(prob_is_scaled(lp));
  EXPECT_EQ(stored(d), orig);
  for (int j = 0; j < n; ++j) EXPECT_EQ(b->xstart[j], x[j]);
  for (int i = 0; i < m; ++i) EXPECT_EQ(b->slackstart[i], slack[i]);
  // Same mode again: the stored factors come back without recomputation.
  std::vector<double> factors(rows, rows + m);
  ASSERT_EQ(prob_apply_scaling(env, lp, mode), 0);
  EXPECT_EQ(d->rowscale, rows);
  EXPECT_EQ(std::vector<double>(d->rowscale, d->rowscale + m), factors);
  // VNTunscaleprob unscales and drops the factors.
  ASSERT_EQ(VNTunscaleprob(env, lp), 0);
  EXPECT_EQ(d->scalemode, -1);
  EXPECT_FALSE(prob_has_scale_factors(lp));
  EXPECT_EQ(stored(d), orig);
}

INSTANTIATE_TEST_SUITE_P(Modes, Scale, ::testing::Values(0, 1));

TEST_F(QueryLp, ScalingDecisions) {
  lpdata *d = data();
  // Mode -1 scales nothing.
  ASSERT_EQ(prob_apply_scaling(env, lp, -1), 0);
  EXPECT_FALSE(prob_has_scale_factors(lp));
  // Entries within [0.1, 10] and a spread of at most 10 need no scaling;
  // that decision stays for every mode until the data change.
  d->matval[1] = 3;
  ASSERT_EQ(prob_apply_scaling(env, lp, 0), 0);
  EXPECT_EQ(d->scalemode, -2);
  ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
  EXPECT_EQ(d->scalemode, -2);
  EXPECT_FALSE(prob_is_scaled(lp));
  // Unscaling an unscaled problem succeeds; fixed types are refused.
  EXPECT_EQ(VNTunscaleprob(env, lp), 0);
  EXPECT_EQ(d->scalemode, -1);
  int type = lp->probtype;
  lp->probtype = VNTPROB_FIXEDMILP;
  errors.clear();
  EXPECT_EQ(VNTunscaleprob(env, lp), VNTERR_NOT_ONE_PROBLEM);
  EXPECT_TRUE(errors.empty());
  lp->probtype = type;
}

TEST_F(ProbEnv, NarrowColumnsKeepTheirBoundRange) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "narrow");
  // Row 0: 0.1 x0 + x1; row 1: 1000 x2. Column 0 has width 1e-9.
  double obj[3] = {0, 0, 0}, lb[3] = {0, 0, 0}, ub[3] = {1e-9, 1, 1}, rhs[2] = {1, 1};
  int beg[3] = {0, 1, 2}, cnt[3] = {1, 1, 1}, ind[3] = {0, 0, 1};
  double val[3] = {0.1, 1, 1000};
  ASSERT_EQ(VNTcopylp(env, lp, 3, 2, 1, obj, rhs, "LL", beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(prob_apply_scaling(env, lp, 0), 0);
  // Equilibration gives 0.1, widened to 2.1e-10 / 1e-9 = 0.21, rounded 0.25.
  EXPECT_EQ(lp->lpdata->colscale[0], 0.25);
  EXPECT_EQ(lp->lpdata->rowscale[1], 1024);
  VNTfreeprob(env, &lp);
}

// A column whose only entry is tiny beside the largest entry of its row:
// equilibration would give it a factor near the underflow limit, and the
// scaled problem held infinite values (the optimum was reported with a NaN
// objective). The factors stay finite and both methods reach the optimum.
TEST_F(ProbEnv, TinyColumnBesideAHugeEntryKeepsFiniteFactors) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "tiny");
    // min -3 x0 - x1: 1e-300 x0 - 1e20 x1 <= 0, x0 in [0, 1e-300], x1 in [0, 1].
    double obj[2] = {-3, -1}, lb[2] = {0, 0}, ub[2] = {1e-300, 1}, rhs[1] = {0};
    int beg[2] = {0, 1}, cnt[2] = {1, 1}, ind[2] = {0, 0};
    double val[2] = {1e-300, -1e20};
    ASSERT_EQ(VNTcopylp(env, lp, 2, 1, 1, obj, rhs, "L", beg, cnt, ind, val, lb, ub, nullptr), 0);
    ASSERT_EQ(prob_apply_scaling(env, lp, mode), 0);
    if (prob_is_scaled(lp)) {
      EXPECT_GE(lp->lpdata->colscale[0], 1e-76);
      EXPECT_TRUE(std::isfinite(1.0 / lp->lpdata->colscale[0]));
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, mode), 0);
    ASSERT_EQ(VNTlpopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, -1.0, 1e-9);
    VNTfreeprob(env, &lp);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, 0), 0);
  }
}

TEST_F(QueryLp, ChangesThatEmptyTheMatrixDropTheFactors) {
  ASSERT_EQ(prob_apply_scaling(env, lp, 0), 0);
  // A coefficient change keeps the factors while entries are left.
  ASSERT_EQ(VNTchgcoef(env, lp, 0, 0, 0.0), 0);
  EXPECT_TRUE(prob_has_scale_factors(lp));
  double v;
  ASSERT_EQ(VNTgetcoef(env, lp, 2, 0, &v), 0);
  EXPECT_EQ(v, 300);
  ASSERT_EQ(VNTdelrows(env, lp, 0, 2), 0);
  EXPECT_FALSE(prob_has_scale_factors(lp));
  EXPECT_EQ(data()->scalemode, -1);
  double lb[3];
  ASSERT_EQ(VNTgetlb(env, lp, lb, 0, 2), 0);
  EXPECT_EQ(lb[0], 1);
  EXPECT_EQ(lb[1], -5);
}

}  // namespace
