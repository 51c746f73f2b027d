// Fill bias in the dual simplex: the dual state's record stays off on small
// problems and when hidden parameter 1054 is 0; with more than 200 rows and
// an active bias the dual pricing keys carry the position's bias weight
// (full pricing and steepest edge); a dual run on a large generated LP ends
// with weights that describe its final basis.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "covering_lp.h"
#include "dualopt_testutil.h"
#include "base/util_detclock.h"
#include "dprice_testutil.h"
#include "base/env.h"
#include "lp/lpopt_dual.h"
#include "problem/prob_records.h"
#include "bias_testutil.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_dprice.h"
#include "spx_lp_testutil.h"

namespace {

// A factored slack basis with a dual state of the given pricing kind in
// phase 2.
struct BiasFixture {
  spx_testlp t;
  explicit BiasFixture(int kind, int m, int n) {
    std::vector<double> obj(static_cast<size_t>(n), 1.0);
    t.load(m, spx_random_columns(m, n, 3, 0, 7), "L", obj);
    std::vector<int> head;
    for (int p = 0; p < m; ++p) head.push_back(t.ns() + p);
    t.set_head(head);
    dual_pricing_ready(t, kind);
    if (!spx_dual_kind_full(kind)) {
      int abort = 0;
      EXPECT_EQ(spx_dse_compute_norms(t.env, t.lp, &abort, 0), 0);
    }
    for (int p = 0; p < m; ++p) {
      t.lp->soln->xbasic[p] = 0.5;
      t.lp->soln->blb[p] = 0.0;
      t.lp->soln->bub[p] = 1.0;
    }
  }
  ~BiasFixture() {
    spx_dse_free(t.lp);
    spx_dual_full_free(t.lp);
  }
  // The leaving row the dual loop's choice takes over every position: the
  // key -|delta| (full pricing) or -delta^2 over the weight, delta the
  // violation beyond the tolerance, with the bias weights the pricing
  // applies.
  int price() {
    const dualstate *ds = t.lp->dual;
    const int m = t.m();
    std::vector<int> all(static_cast<size_t>(m));
    for (int p = 0; p < m; ++p) all[size_t(p)] = p;
    const lpsoln *s = t.lp->soln;
    const bool full = spx_dual_kind_full(ds->kind);
    auto value = [&](int p) {
      const double x = s->xbasic[p];
      const double delta = x < s->blb[p] - ds->feastol ? x - s->blb[p] : x > s->bub[p] + ds->feastol ? x - s->bub[p] : 0;
      return full ? -std::fabs(delta) : -delta * delta;
    };
    return spx_dual_pick_row_keyed(m, all.data(), value, full ? nullptr : ds->dse->weights, nullptr, 0.0,
                                   spx_dual_bias_keys(ds, m));
  }
};

}  // namespace

TEST(DualBias, SmallProblemsAndSwitchedOffKeepUnitWeights) {
  for (int bulk_pivot_level : {2, 0}) {
    SCOPED_TRACE(bulk_pivot_level);
    BiasFixture f(2, 40, 60);
    if (bulk_pivot_level == 0) {
      ASSERT_EQ(VNTsetintparam(f.t.env, PRM_BULK_PIVOT_LEVEL, 0), 0);
      ASSERT_EQ(lpopt_dual_state_init(f.t.env, f.t.lp), 0);
    }
    biasweights *b = f.t.lp->dual->bias;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->dim, 40);
    EXPECT_EQ(b->mode, bulk_pivot_level ? BIAS_OFF : BIAS_SWITCHED_OFF);
    // A factorization leaves them alone.
    spx_bias_after_factor_dual(b, f.t.lp, f.t.clock());
    EXPECT_EQ(b->mode, bulk_pivot_level ? BIAS_OFF : BIAS_SWITCHED_OFF);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(b->weights[i], 1.0) << i;
    EXPECT_EQ(spx_dual_bias_keys(f.t.lp->dual, 40), nullptr);
  }
}

// Rows 10 and 20 are equally violated with equal steepest-edge weights; row
// 20 has the larger bias weight. Above 200 rows an active bias picks row 20;
// at 200 rows or with the bias off the first of the tie (row 10) wins. A row
// with a tiny violation and a huge bias weight never beats a real violation
// it does not outweigh, and a row within tolerance is never chosen.
TEST(DualBias, PricingKeyCarriesTheBiasWeight) {
  struct bias_case {
    int m, kind, mode, want;
  } cases[] = {
      {250, 2, BIAS_DUAL, 20},        {250, 1, BIAS_DUAL, 20}, {250, 2, BIAS_DUAL_TROUBLE, 20},
      {250, 2, BIAS_OFF, 10},         {250, 1, BIAS_ENABLED, 10},
      {200, 2, BIAS_DUAL, 10},        {200, 1, BIAS_DUAL, 10},
  };
  for (const bias_case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " rows, kind " << c.kind << ", mode " << c.mode);
    BiasFixture f(c.kind, c.m, c.m + 30);
    dualstate *ds = f.t.lp->dual;
    if (ds->dse)
      for (int p = 0; p < c.m; ++p) ds->dse->weights[p] = 2.0;
    biasweights *b = ds->bias;
    for (int p = 0; p < c.m; ++p) b->weights[p] = 1.0;
    b->mode = c.mode;
    f.t.lp->soln->xbasic[10] = -3.0;
    f.t.lp->soln->xbasic[20] = -3.0;
    b->weights[10] = 1.0;
    b->weights[20] = 1.5;
    // Within the feasibility tolerance: never a candidate, whatever its weight.
    f.t.lp->soln->xbasic[30] = -0.1 * ds->feastol;
    b->weights[30] = 1e12;
    EXPECT_EQ(f.price(), c.want);
    // A weight that outweighs the violation moves the choice.
    f.t.lp->soln->xbasic[40] = -1.0;
    b->weights[40] = c.kind == 1 ? 10.0 : 100.0;
    const bool active = c.m > 200 && (c.mode == BIAS_DUAL || c.mode == BIAS_DUAL_TROUBLE);
    EXPECT_EQ(f.price(), active ? 40 : 10);
  }
}

namespace {

struct run_watch {
  VNTLPptr lp;
  int calls = 0, active = 0, bad = 0;
};

// Checks the weights in the middle of the run, where the last pivots
// reached them through the update alone.
int VNTAPI watch_bias(VNTCENVptr, void *, int, void *handle) {
  auto *w = static_cast<run_watch *>(handle);
  ++w->calls;
  const dualstate *ds = w->lp->dual;
  if (ds && ds->bias && (ds->bias->mode == BIAS_DUAL || ds->bias->mode == BIAS_DUAL_TROUBLE)) {
    ++w->active;
    w->bad += bias_mismatches(w->lp, nullptr, true);
  }
  return 0;
}

}  // namespace

class DualBiasRun : public LpOptTest {};

// A dual run on a covering LP with rows x columns >= 3e7 turns the bias on
// at its first factorization and keeps it describing its basis after every
// basis update and at the end.
TEST_F(DualBiasRun, DualRunOnALargeLpKeepsWeightsOfItsBasis) {
  covering_spec spec;
  spec.m = 4000;
  spec.n = 7500;
  spec.seed = 5;
  ASSERT_EQ(load_covering(env, lp, spec), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  run_watch w{lp};
  ASSERT_EQ(VNTsetlpcallbackfunc(env, watch_bias, &w), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
  ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_GT(w.active, 10);
  EXPECT_EQ(w.bad, 0);
  ASSERT_NE(lp->dual, nullptr);
  const biasweights *b = lp->dual->bias;
  EXPECT_TRUE(b->mode == BIAS_DUAL || b->mode == BIAS_DUAL_TROUBLE) << b->mode;
  int nonunit = 0;
  EXPECT_EQ(bias_mismatches(lp, &nonunit, true), 0);
  EXPECT_GT(nonunit, 0);
}
