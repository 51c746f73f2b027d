// Starting points: the constant start with and without the start
// parameters, the least-squares start for every BARSTARTALG value on small
// LPs with hand-computed values, its edge cases (half-range guess, the
// shift rules, free columns, inconsistent equalities) and the norms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bar_normal_testutil.h"
#include "bar_testutil.h"
#include "barrier/bar_start.h"

namespace {

class BarStart : public BarEnv {
 protected:
  void TearDown() override {
    bar_work_free(&w, nullptr);
    BarEnv::TearDown();
  }
  void setup(const bar_lp &p) {
    w = work_of(build(p));
    ASSERT_NE(w, nullptr);
    bar_test_engine(env, w, 0, {});
    if (HasFatalFailure()) return;
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
  }
  barwork *w = nullptr;
};

// Two columns, an 'E' and an 'L' row.
bar_lp two_rows(std::vector<double> obj, std::vector<double> lb, std::vector<double> ub) {
  bar_lp p;
  p.cols = {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}}};
  p.sense = "EL";
  p.rhs = {2, 4};
  p.obj = std::move(obj);
  p.lb = std::move(lb);
  p.ub = std::move(ub);
  return p;
}

TEST_F(BarStart, ConstantStart) {
  struct row {
    const char *name;
    std::vector<double> obj, lb, ub;
    double pstart, dstart;
    std::vector<double> x, z, s, wv;
    double kappa;
  };
  const double inf = 1e20;
  const row rows[] = {
      // Gap c'x = 3 > 0: κ stays 1.
      {"defaults", {1, 2}, {0, 0}, {inf, inf}, 0, 0, {1, 1, 0, 1}, {1, 1, 0, 1}, {}, {}, 1.0},
      // Gap -3: κ = 3.
      {"negative gap", {-1, -2}, {0, 0}, {inf, inf}, 0, 0, {1, 1, 0, 1}, {1, 1, 0, 1}, {}, {}, 3.0},
      {"all lower bounds 0", {1, 2}, {0, 0}, {inf, inf}, 2, 5, {2, 2, 0, 2}, {5, 5, 0, 5}, {}, {}, 1.0},
      // A nonzero lower bound: the column duals take P; the upper-bounded
      // column sits P below its bound.
      {"bound by bound", {1, 1}, {3, -inf}, {inf, 7}, 2, 5, {5, 5, 0, 2}, {2, 0, 0, 5}, {0, 2}, {0, 5}, 1.0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    env->bar->BARPSTART = r.pstart;
    env->bar->BARDSTART = r.dstart;
    setup(two_rows(r.obj, r.lb, r.ub));
    bar_start_constant(env, w);
    const barpoint *pt = w->point;
    EXPECT_EQ(std::vector<double>(pt->x, pt->x + 4), r.x);
    EXPECT_EQ(std::vector<double>(pt->z, pt->z + 4), r.z);
    EXPECT_EQ(std::vector<double>(pt->y, pt->y + 2), (std::vector<double>{0, 0}));
    if (!r.s.empty()) {
      EXPECT_EQ(std::vector<double>(pt->s, pt->s + 2), r.s);
      EXPECT_EQ(std::vector<double>(pt->w, pt->w + 2), r.wv);
    }
    EXPECT_EQ(pt->tau, 1.0);
    EXPECT_EQ(pt->kappa, r.kappa);
    EXPECT_EQ(w->iterate->ratio0, 1.0 / r.kappa);
    EXPECT_EQ(w->iterate->ratiohist[9], 1.0 / r.kappa);
    bar_work_free(&w, nullptr);
  }
}

// One 'E' row x0 + x1 = 2, c = (1, 2): the least-squares x is (1, 1).
// Without the dual estimate z = c shifted to at least D = max(1, Σ|c|/n);
// with it y = 3/2 and z = c - 3/2 lifted to D = 1.
TEST_F(BarStart, LeastSquaresByAlgorithm) {
  bar_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}}};
  p.sense = "E";
  p.rhs = {2};
  p.obj = {1, 2};
  p.lb = {0, 0};
  p.ub = {1e20, 1e20};
  struct row {
    int alg;
    double y, P, D;
    std::vector<double> z;
  };
  // The mean distance of values 3 and 4 is Σ|x| / (n + m) = 2/3.
  for (const row &r : {row{1, 0.0, 1.0, 1.5, {1.5, 2, 0}}, row{2, 1.5, 1.0, 1.0, {1, 1, 0}},
                       row{3, 0.0, 2.0 / 3.0, 1.5, {1.5, 2, 0}}, row{4, 1.5, 2.0 / 3.0, 1.0, {1, 1, 0}}}) {
    SCOPED_TRACE(r.alg);
    env->bar->BARSTARTALG = r.alg;
    setup(p);
    int outcome = 0;
    ASSERT_EQ(bar_start_least_squares(env, w, &outcome), 0);
    EXPECT_EQ(outcome, 0);
    const barpoint *pt = w->point;
    EXPECT_DOUBLE_EQ(w->iterate->pshift, r.P);
    EXPECT_DOUBLE_EQ(w->iterate->dshift, r.D);
    EXPECT_DOUBLE_EQ(pt->x[0], 1.0);
    EXPECT_DOUBLE_EQ(pt->x[1], 1.0);
    EXPECT_EQ(pt->x[2], 0.0);
    EXPECT_DOUBLE_EQ(pt->y[0], r.y);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(pt->z[k], r.z[size_t(k)]) << k;
    EXPECT_EQ(pt->tau, 1.0);
    bar_work_free(&w, nullptr);
  }
}

// Every bounded quantity strictly inside, 'E' slacks and their duals zero,
// on an LP with all bound kinds and row senses, for every algorithm.
TEST_F(BarStart, LeastSquaresStartIsInterior) {
  bar_lp p;
  p.cols = {{{0, 1.0}, {1, 2.0}}, {{0, -1.0}, {2, 1.0}}, {{1, 3.0}, {2, 1.0}}, {{0, 1.0}, {2, -2.0}}, {{1, 1.0}}};
  p.sense = "ELG";
  p.rhs = {1, 10, -3};
  p.obj = {1, -1, 2, 0.5, 0};
  const double inf = 1e20;
  p.lb = {0, -2, -inf, 1, -inf};
  p.ub = {4, inf, 3, 1.5, inf};
  for (int alg = 1; alg <= 4; ++alg) {
    SCOPED_TRACE(alg);
    env->bar->BARSTARTALG = alg;
    setup(p);
    int outcome = 0;
    ASSERT_EQ(bar_start_least_squares(env, w, &outcome), 0);
    EXPECT_EQ(outcome, 0);
    const barpoint *pt = w->point;
    const int n = 5;
    for (int j = 0; j < n; ++j) {
      SCOPED_TRACE(j);
      if (p.lb[size_t(j)] > -inf) {
        EXPECT_GT(pt->x[j] - p.lb[size_t(j)], 0.0);
        EXPECT_GT(pt->z[j], 0.0);
      }
      if (p.ub[size_t(j)] < inf) {
        EXPECT_GT(pt->s[j], 0.0);
        EXPECT_GT(pt->w[j], 0.0);
      }
      if (p.lb[size_t(j)] <= -inf && p.ub[size_t(j)] >= inf) {  // free: duals zero, D at least 1000
        EXPECT_EQ(pt->z[j], 0.0);
        EXPECT_EQ(pt->w[j], 0.0);
      }
    }
    EXPECT_GE(w->iterate->dshift, 1000.0);
    EXPECT_EQ(pt->x[n], 0.0);
    EXPECT_EQ(pt->z[n], 0.0);
    for (int i = 1; i < 3; ++i) {
      EXPECT_GT(pt->x[n + i], 0.0);
      EXPECT_GT(pt->z[n + i], 0.0);
    }
    bar_work_free(&w, nullptr);
  }
}

// b = 0 with both bounds finite: the guess is half the range (u - l)/2, not
// the midpoint, so h = -A x0 = -2 for l = 1, u = 5.
TEST_F(BarStart, ZeroRightHandSideHalfRange) {
  bar_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}}};
  p.sense = "L";
  p.rhs = {0};
  p.obj = {1, 1};
  p.lb = {1, 0};
  p.ub = {5, 1e20};
  setup(p);
  int outcome = 0;
  ASSERT_EQ(bar_start_least_squares(env, w, &outcome), 0);
  EXPECT_EQ(w->iterate->nerhs[0], -2.0);
}

TEST_F(BarStart, InconsistentEqualitiesEndWithOutcome3) {
  bar_lp p;
  p.cols = {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}};
  p.sense = "EE";
  p.obj = {1, 1};
  p.lb = {0, 0};
  p.ub = {1e20, 1e20};
  for (auto [b1, expect] : {std::pair{1.0, 0}, std::pair{3.0, 3}}) {
    p.rhs = {1, b1};
    setup(p);
    int outcome = 0;
    ASSERT_EQ(bar_start_least_squares(env, w, &outcome), 0);
    EXPECT_EQ(outcome, expect) << b1;
    bar_work_free(&w, nullptr);
  }
}

TEST(BarStartRules, MinimumDistanceShift) {
  struct row {
    double V, bmax;
    bool bzero, upper;
    double R, expect;
  };
  const row rows[] = {
      {1, 500, false, false, 1e20, 1},     // βmax + 1 >= 100: V unchanged
      {0.1, 5, false, false, 1e20, 6},     // V < βmax/10: βmax + 1
      {1, 5, false, false, 1e20, 1},       // none of the raises: max(1, V)
      {1, 2e4, false, false, 1e20, 200},   // βmax/100 = 200 >= 100
      {0.5, 0.5, false, false, 1e20, 10},  // βmax <= V <= 1
      {5, 50, false, false, 1e20, 10},     // βmax > 10, V < 10
      {6000, 0, true, true, 5e-4, 5001},   // narrow range: capped at R·1e7 + 1
      {3000, 0, true, true, 5e-4, 100},    // below the cap but above 1000
      {200, 0, true, true, 1e-5, 101},
      {50, 0, true, true, 1e-5, 50},
  };
  for (const row &r : rows)
    EXPECT_DOUBLE_EQ(bar_start_min_distance_shift(r.V, r.bmax, r.bzero, r.upper, r.R), r.expect)
        << r.V << " " << r.bmax << " " << r.R;
}

TEST(BarStartNorms, SumsAndMaxima) {
  const double v[] = {1, -4, 2, -3};
  const double q[] = {-9};
  EXPECT_EQ(bar_sum_abs(v, 4, nullptr), 10.0);
  EXPECT_EQ(bar_max_abs(v, 4, nullptr), 4.0);
  EXPECT_EQ(bar_sum_abs(v, 0, nullptr), 0.0);
  EXPECT_EQ(bar_max_abs(v, -1, nullptr), 0.0);
  EXPECT_EQ(bar_max_abs_pair(4, 1, 0, v, q, nullptr), 4.0);
  EXPECT_EQ(bar_max_abs_pair(4, 1, 1, v, q, nullptr), 9.0);
  EXPECT_EQ(bar_range_sum_abs(v, 1, 3), 6.0);
  EXPECT_EQ(bar_range_max_abs(v, 2, 4), 3.0);
  EXPECT_EQ(bar_range_max_abs(v, 3, 3), 0.0);
}

}  // namespace

namespace {

// A repeated 'E' row shows as a zero pivot of the start's factor: it is
// dropped, the factor covers the other rows and the solves give y = 0 on
// it; without a dependent row the factor stays as it was.
TEST_F(BarStart, DependentEqualityRowIsDropped) {
  bar_lp p;
  p.cols = {{{0, 1.0}, {1, 1.0}, {2, 1.0}}, {{0, 2.0}, {1, 1.0}, {2, 2.0}}, {{3, 1.0}}};
  p.sense = "EEEL";
  p.rhs = {1, 1, 1, 4};
  p.obj = {1, 1, 1};
  p.lb = {0, 0, 0};
  p.ub = {1e20, 1e20, 1e20};
  setup(p);
  int outcome = 0;
  ASSERT_EQ(bar_start_least_squares(env, w, &outcome), 0);
  EXPECT_EQ(outcome, 0);
  ASSERT_EQ(bar_drop_dependent_rows(env, w), 0);
  ASSERT_NE(w->factor, nullptr);
  ASSERT_EQ(w->factor->dim, 3);
  // Rows 0 and 2 are equal: one of them goes.
  const int dropped = w->normal->rpos[0] < 0 ? 0 : 2;
  EXPECT_LT(w->normal->rpos[dropped], 0);
  EXPECT_GE(w->normal->rpos[2 - dropped], 0);
  EXPECT_GE(w->normal->rpos[1], 0);
  EXPECT_GE(w->normal->rpos[3], 0);

  // Solves over the kept rows with Θ = 1: y = 0 on the dropped row and
  // the kept rows' equations hold.
  for (int k = 0; k < 7; ++k) w->iterate->theta[k] = 1.0;
  ASSERT_EQ(bar_factor_normal(env, w), 0);
  const std::vector<double> b = {1, 2, 1, 3};
  std::vector<double> y(4, 9.0);
  ASSERT_EQ(bar_solve_normal(env, w, y.data(), b.data()), 0);
  EXPECT_EQ(y[size_t(dropped)], 0.0);
  const int kept = 2 - dropped;
  // M over rows {kept, 1, 3}: [[5, 3, 0], [3, 2, 0], [0, 0, 2]].
  EXPECT_NEAR(5 * y[size_t(kept)] + 3 * y[1], 1.0, 1e-12);
  EXPECT_NEAR(3 * y[size_t(kept)] + 2 * y[1], 2.0, 1e-12);
  EXPECT_NEAR(2 * y[3], 3.0, 1e-12);

  // Nothing left to drop: the factor is kept.
  const cholfactor *before = w->factor;
  ASSERT_EQ(bar_drop_dependent_rows(env, w), 0);
  EXPECT_EQ(w->factor, before);
}

}  // namespace
