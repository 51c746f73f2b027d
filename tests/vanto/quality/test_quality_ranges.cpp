// The five range operations and the ranges VNTEgetprobstats reports: user
// values also on a scaled problem, first occurrence on ties, starting
// values without data.
#include <gtest/gtest.h>

#include <tuple>

#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "quality/quality.h"

namespace {

struct Ranges {
  double amin, amax, bmin, bmax, rmin, rmax, cmin, cmax, lmin, umax;
  int aminr, aminc, amaxr, amaxc, bminr, bmaxr, rminr, rmaxr, cminc, cmaxc, lminc, umaxc;
  bool operator==(const Ranges &o) const {
    auto t = [](const Ranges &r) {
      return std::make_tuple(r.amin, r.amax, r.bmin, r.bmax, r.rmin, r.rmax, r.cmin, r.cmax, r.lmin, r.umax, r.aminr,
                             r.aminc, r.amaxr, r.amaxc, r.bminr, r.bmaxr, r.rminr, r.rmaxr, r.cminc, r.cmaxc, r.lminc,
                             r.umaxc);
    };
    return t(*this) == t(o);
  }
};

Ranges measure(const vntlp *lp) {
  Ranges r{};
  quality_matrix_coef_range(lp, &r.amin, &r.aminr, &r.aminc, &r.amax, &r.amaxr, &r.amaxc, nullptr);
  quality_rhs_range(lp, &r.bmin, &r.bminr, &r.bmax, &r.bmaxr, nullptr);
  quality_rngval_range(lp, &r.rmin, &r.rminr, &r.rmax, &r.rmaxr, nullptr);
  quality_obj_coef_range(lp, &r.cmin, &r.cminc, &r.cmax, &r.cmaxc, nullptr);
  quality_bound_range(lp, &r.lmin, &r.lminc, &r.umax, &r.umaxc, nullptr);
  return r;
}

class QualityRanges : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "ranges");
    ASSERT_EQ(st, 0);
  }
};

TEST_F(QualityRanges, UserValuesFirstOccurrenceAndScaling) {
  // Columns 0..3; entries -300 (r0,c0), 0.5 (r1,c0), 2 (r0,c1), -0.5 (r2,c1),
  // 300 (r1,c2), 7 (r2,c3); ranged rows 1 (range -4) and 2 (range 4).
  double obj[4] = {0, -3, 3, 0.25}, rhs[3] = {0, 8, -8}, rng[3] = {0, -4, 4};
  double lb[4] = {-1e20, -6, 1, -6}, ub[4] = {5, 1e20, 12, 12};
  int beg[4] = {0, 2, 4, 5}, cnt[4] = {2, 2, 1, 1}, ind[6] = {0, 1, 0, 2, 1, 2};
  double val[6] = {-300, 0.5, 2, -0.5, 300, 7};
  ASSERT_EQ(VNTcopylp(env, lp, 4, 3, VNT_MIN, obj, rhs, "LRR", beg, cnt, ind, val, lb, ub, rng), 0);
  const Ranges r = measure(lp);
  EXPECT_EQ(r.amin, 0.5);
  EXPECT_EQ(r.aminr, 1);  // the first 0.5 in column order
  EXPECT_EQ(r.aminc, 0);
  EXPECT_EQ(r.amax, 300);
  EXPECT_EQ(r.amaxr, 0);
  EXPECT_EQ(r.amaxc, 0);
  EXPECT_EQ(r.bmin, 8);  // the zero right-hand side is skipped
  EXPECT_EQ(r.bminr, 1);
  EXPECT_EQ(r.bmax, 8);
  EXPECT_EQ(r.bmaxr, 1);
  EXPECT_EQ(r.rmin, 4);
  EXPECT_EQ(r.rminr, 1);
  EXPECT_EQ(r.rmax, 4);
  EXPECT_EQ(r.rmaxr, 1);
  EXPECT_EQ(r.cmin, 0.25);
  EXPECT_EQ(r.cminc, 3);
  EXPECT_EQ(r.cmax, 3);
  EXPECT_EQ(r.cmaxc, 1);
  EXPECT_EQ(r.lmin, -6);  // the free lower bound is skipped
  EXPECT_EQ(r.lminc, 1);
  EXPECT_EQ(r.umax, 12);
  EXPECT_EQ(r.umaxc, 2);
  // Scaling changes none of them (range values are stored unscaled and
  // are not multiplied by a row factor).
  ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
  ASSERT_TRUE(lp->lpdata->rowscale || lp->lpdata->colscale);
  EXPECT_TRUE(measure(lp) == r);
}

TEST_F(QualityRanges, StartingValuesAndSemiContinuousBounds) {
  // No ranged rows, no nonzero objective or right-hand side.
  double obj[2] = {0, 0}, rhs[1] = {0}, lb[2] = {5, -1e20}, ub[2] = {1e20, 1e20};
  int beg[2] = {0, 1}, cnt[2] = {1, 0}, ind[1] = {0};
  double val[1] = {1};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 1, VNT_MIN, obj, rhs, "L", beg, cnt, ind, val, lb, ub, nullptr), 0);
  Ranges r = measure(lp);
  EXPECT_EQ(r.rmin, 1e75);
  EXPECT_EQ(r.rmax, -1e75);
  EXPECT_EQ(r.rminr, -1);
  EXPECT_EQ(r.rmaxr, -1);
  EXPECT_EQ(r.cmin, 1e75);
  EXPECT_EQ(r.cmax, 0);
  EXPECT_EQ(r.cminc, -1);
  EXPECT_EQ(r.bmin, 1e75);
  EXPECT_EQ(r.umax, -1e75);
  EXPECT_EQ(r.umaxc, -1);
  EXPECT_EQ(r.lmin, 5);
  // A semi-continuous column with lower bound 5 counts 0.
  ASSERT_EQ(VNTcopyctype(env, lp, "SC"), 0);
  r = measure(lp);
  EXPECT_EQ(r.lmin, 0);
  EXPECT_EQ(r.lminc, 0);
  // A ranged row with range 0 makes the smallest range 0; through
  // VNTEgetprobstats as well.
  char R = 'R';
  int row = 0;
  ASSERT_EQ(VNTchgsense(env, lp, 1, &row, &R), 0);
  double zero = 0;
  ASSERT_EQ(VNTchgrngval(env, lp, 1, &row, &zero), 0);
  r = measure(lp);
  EXPECT_EQ(r.rmin, 0);
  EXPECT_EQ(r.rminr, 0);
  double minrng = -1, maxrng = -1;
  ASSERT_EQ(VNTEgetprobstats(env, lp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, &minrng, &maxrng, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            0);
  EXPECT_EQ(minrng, 0);
  EXPECT_EQ(maxrng, 0);
}

}  // namespace
