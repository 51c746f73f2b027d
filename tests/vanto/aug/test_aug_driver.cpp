// The driver of the augmented-system barrier from the inside: every
// allocation failure ends the run with 1001, the ranged rows back to 'R'
// and the feasibility flags off; the stopping test's stall floor of 500
// iterations; the ratio test and the central correction on small cases.
#include <gtest/gtest.h>

#include "aug/aug_ipm.h"
#include "aug/aug_kkt.h"
#include "aug_testutil.h"
#include "base/mem.h"
#include "problem/prob_cache.h"

namespace {

class AugDriver : public AugEnv {};

// A small LP with a ranged row (row 0) and rows of every sense.
aug_lp ranged_lp() {
  aug_lp p = aug_random_lp(5, 8, 3, 7, 0);
  p.sense[0] = 'R';
  p.rng.assign(p.rhs.size(), 0.0);
  p.rng[0] = 2.0;
  return p;
}

struct outcome {
  int status = -1, pfeas = -1, dfeas = -1, both = -1;
  int64_t its = 0;
  double obj = 0.0;
};

outcome optimize(vntenv *env, vntlp *lp) {
  const int n = lp->lpdata->ncolsext, m = lp->lpdata->nrows;
  std::vector<double> x(size_t(n) + 1), dj(size_t(n) + 1), s(size_t(m) + 1), pi(size_t(m) + 1);
  outcome o;
  o.status = aug_optimize(env, lp, x.data(), s.data(), dj.data(), pi.data(), &o.obj, &o.pfeas, &o.dfeas, &o.its,
                          &o.both);
  return o;
}

TEST_F(AugDriver, EveryAllocationFailureIsOutOfMemoryWithTheRangeRestored) {
  for (int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    aug_lp p = ranged_lp();
    if (kind == 1) p = aug_random_lp(5, 8, 3, 9, 1), p.sense[0] = 'R', p.rng.assign(5, 0.0), p.rng[0] = 1.5;
    vntlp *lp = build(p);
    ASSERT_EQ(prob_complete(env, lp), 0);
    ASSERT_GT(lp->lpdata->ncolsext, lp->lpdata->ncols);
    const outcome ok = optimize(env, lp);
    ASSERT_EQ(ok.status, VNT_STAT_FIRSTORDER);
    EXPECT_EQ(ok.pfeas, 1);
    EXPECT_EQ(ok.dfeas, 1);
    int failures = 0;
    for (int k = 1; k < 2000; k += k < 80 ? 1 : 13) {
      mem_test_fail_at(k);
      const outcome o = optimize(env, lp);
      const int64_t made = mem_test_alloc_count();
      mem_test_fail_at(0);
      EXPECT_EQ(lp->lpdata->sense[0], 'R') << k;
      if (o.status == VNT_STAT_FIRSTORDER && made < k) break;  // nothing left to fail
      // The indefinite solver takes a failed value block as a cue to retry
      // with a smaller one: that failure is absorbed and the run converges.
      if (o.status == VNT_STAT_FIRSTORDER) continue;
      ASSERT_EQ(o.status, VNTERR_NO_MEMORY) << k;
      EXPECT_EQ(o.both, 0) << k;
      ++failures;
    }
    EXPECT_GT(failures, 20);
  }
}

// The stall test never fires before iteration 500, whatever hidden
// parameter 3023 says; an old ring value of 0 counts as no progress.
TEST_F(AugDriver, StallFloorIs500) {
  vntlp *lp = build(aug_random_lp(4, 6, 2, 3, 0));
  ASSERT_EQ(VNTsetlongparam(env, PRM_BAR_STALL_START, 1), 0);
  run *r = analyse(lp, 0);
  augwork &w = r->work;
  augiterate &it = r->it;
  w.itlim = 1LL << 40;
  w.epcomp = 1e-8;
  w.objrng = 1e20;
  // Far from converged, complementarity large: only the stall test can
  // fire.
  it.pobj = 10.0;
  it.dobj = -10.0;
  it.gap = 20.0;
  it.complsum = 1e3;
  w.pinf1 = w.dinf1 = 1.0;
  w.xnorm1 = w.ynorm1 = w.znorm1 = 1.0;
  for (auto &ring : w.hist)
    for (double &v : ring) v = 5.0;
  for (int pf : {0, 1})
    for (int df : {0, 1}) {
      SCOPED_TRACE(pf * 2 + df);
      EXPECT_EQ(aug_check_stop(env, lp, &it, &w, 499, pf, df), 0);
      EXPECT_EQ(aug_check_stop(env, lp, &it, &w, 500, pf, df), 6);
    }
  // Progress over the 19 iterations: no stall.
  w.hist[0][(500 + 1) % 20] = 50.0;
  w.hist[1][(500 + 1) % 20] = 50.0;
  EXPECT_EQ(aug_check_stop(env, lp, &it, &w, 500, 1, 1), 0);
  // An old value of exactly 0 gives the ratio 1.
  w.hist[0][(500 + 1) % 20] = 0.0;
  w.hist[1][(500 + 1) % 20] = 5.0;
  EXPECT_EQ(aug_check_stop(env, lp, &it, &w, 500, 1, 1), 6);
  // Above the floor hidden 3023 counts.
  ASSERT_EQ(VNTsetlongparam(env, PRM_BAR_STALL_START, 800), 0);
  EXPECT_EQ(aug_check_stop(env, lp, &it, &w, 799, 1, 1), 0);
  EXPECT_EQ(aug_check_stop(env, lp, &it, &w, 800, 1, 1), 6);
  // The iteration limit, then convergence, which wins over it.
  w.itlim = 700;
  EXPECT_EQ(aug_check_stop(env, lp, &it, &w, 700, 0, 0), 10);
  it.gap = 0.0;
  w.pinf1 = w.dinf1 = 0.0;
  EXPECT_EQ(aug_check_stop(env, lp, &it, &w, 700, 0, 0), 24);
}

// The ratio test: a direction that meets no bound gives 1.05; a QP takes
// the smaller step on both sides. The central correction returns 0 without
// touching the right-hand sides when every trial product lies in
// [0.1 mu, 10 mu].
TEST_F(AugDriver, StepsAndCorrections) {
  for (int kind : {0, 3}) {
    SCOPED_TRACE(kind);
    aug_lp p = aug_random_lp(3, 5, 2, 5, kind);
    for (double &l : p.lb) l = 0.0;
    for (double &u : p.ub) u = 1e20;
    for (char &c : p.sense) c = 'L';
    vntlp *lp = build(p);
    run *r = analyse(lp, kind != 0);
    augiterate &it = r->it;
    augwork &w = r->work;
    const int n = 5, m = 3;
    it.npairs = n + m;
    for (int k = 0; k < n + m; ++k) {
      it.x[k] = 1.0;
      it.z[k] = 2.0;
      w.dx[k] = 0.5;
      w.dz[k] = k == 1 ? -4.0 : 1.0;  // z_1 + a dz_1 reaches 0 at a = 0.5
    }
    aug_step_lengths(env, lp, &it, &w);
    EXPECT_DOUBLE_EQ(w.pstep, kind ? 0.5 : 1.05);
    EXPECT_DOUBLE_EQ(w.dstep, 0.5);
    w.dz[1] = 1.0;
    aug_step_lengths(env, lp, &it, &w);
    EXPECT_DOUBLE_EQ(w.pstep, 1.05);
    EXPECT_DOUBLE_EQ(w.dstep, 1.05);
    // Equal trial products: nothing to clip.
    for (int k = 0; k < n + m; ++k) w.rcl[k] = 7.0;
    EXPECT_EQ(aug_central_correction(env, lp, &it, &w, 1.0), 0);
    for (int k = 0; k < n + m; ++k) EXPECT_EQ(w.rcl[k], 7.0);
    // One product far below the others is raised to 0.1 mu.
    w.dx[2] = -0.99;
    EXPECT_EQ(aug_central_correction(env, lp, &it, &w, 1.0), 1);
    EXPECT_GT(w.rcl[2], 7.0);
    // Without pairs: 0 and no change.
    it.npairs = 0;
    EXPECT_EQ(aug_central_correction(env, lp, &it, &w, 1.0), 0);
  }
}

}  // namespace
