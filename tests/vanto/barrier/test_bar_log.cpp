// The barrier's iteration log: golden header and lines of a standard and a
// homogeneous run on two small LPs (objectives shifted by the objective
// constant), no header on a resumed run, silence at display 0, the line of
// a restored best iterate, and no ticks charged for printing.
#include <gtest/gtest.h>

#include <string>

#include "bar_testutil.h"
#include "barrier/bar_iterate.h"
#include "barrier/bar_kernels.h"
#include "barrier/bar_log.h"
#include "barrier/bar_measure.h"

namespace {

const char *const kHeaderStd =
    " Itn      Primal Obj        Dual Obj  Prim Inf Upper Inf  Dual Inf          \n";
const char *const kHeaderHsd =
    " Itn      Primal Obj        Dual Obj  Prim Inf Upper Inf  Dual Inf Inf Ratio\n";

class BarLog : public BarEnv {
 protected:
  void TearDown() override {
    bar_work_free(&w, nullptr);
    BarEnv::TearDown();
  }
  std::string text() const {
    std::string s;
    for (const std::string &r : results) s += r;
    return s;
  }
  // min x0 + 2 x1 subject to x0 + x1 <= 4, x >= 0 (and x0 <= 3 with
  // `upper`), objective constant c0.
  void make(bool upper, double c0, int hsd) {
    bar_lp p;
    p.cols = {{{0, 1.0}}, {{0, 1.0}}};
    p.sense = "L";
    p.rhs = {4};
    p.obj = {1, 2};
    p.lb = {0, 0};
    p.ub = {upper ? 3.0 : 1e20, 1e20};
    vntlp *lp = build(p);
    lp->lpdata->objoffset = c0;
    w = work_of(lp);
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
    ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
    w->iterate->hsdmode = hsd;
    results.clear();  // the parallel-mode line of the record
  }
  // Residuals, norms and measures of the current point, then its line.
  void measure_and_log(int64_t k) {
    ASSERT_EQ(bar_residuals(env, w, w->view, w->point, w->iterate), 0);
    bar_point_norms(env, w->view, w->point, nullptr);
    bar_measure_iterate(env, w, k);
    bar_log_iteration(env, w, k);
  }
  barwork *w = nullptr;
};

// Standard form, τ = 1: x = (1, 1), slack 1, y = -0.5, z = (0.5, 1.5, 0.5)
// give r_p = 1, r_d = (1, 1, 0): objectives 3 and -2, shown as 8 and 3.
TEST_F(BarLog, StandardGolden) {
  make(false, 5.0, 0);
  barpoint *pt = w->point;
  pt->x[0] = pt->x[1] = pt->x[2] = 1.0;
  pt->y[0] = -0.5;
  pt->z[0] = 0.5, pt->z[1] = 1.5, pt->z[2] = 0.5;
  measure_and_log(0);
  EXPECT_NEAR(pt->gap, 5.0, 1e-15);  // without c0
  pt->x[2] = 2.0;                     // r_p = 0
  measure_and_log(1);
  EXPECT_EQ(text(), std::string(kHeaderStd) +
                        "   0   8.0000000e+00   3.0000000e+00  1.00e+00  0.00e+00  2.00e+00\n"
                        "   1   8.0000000e+00   3.0000000e+00  0.00e+00  0.00e+00  2.00e+00\n");
}

// Homogeneous form, τ = 2, κ = 0.5, ρ0 = 2, with an upper bound: x = (2, 2),
// slack 2, s0 = 3, w0 = 1, y = -1, z = (1, 3, 1): r_p = 2, r_u = 1,
// r_d = (3, 2, 0), all divided by τ; objectives 3 and -3.5, shown with
// c0 = -1. A resumed run (first line at k = 4) prints no header.
TEST_F(BarLog, HomogeneousGoldenAndResumed) {
  make(true, -1.0, 1);
  barpoint *pt = w->point;
  pt->tau = 2.0, pt->kappa = 0.5;
  w->iterate->ratio0 = 2.0;
  pt->x[0] = pt->x[1] = pt->x[2] = 2.0;
  pt->s[0] = 3.0, pt->w[0] = 1.0;
  pt->y[0] = -1.0;
  pt->z[0] = 1.0, pt->z[1] = 3.0, pt->z[2] = 1.0;
  measure_and_log(0);
  EXPECT_EQ(text(), std::string(kHeaderHsd) +
                        "   0   2.0000000e+00  -4.5000000e+00  1.00e+00  5.00e-01  2.50e+00  2.00e+00\n");
  results.clear();
  measure_and_log(4);
  EXPECT_EQ(text(), "   4   2.0000000e+00  -4.5000000e+00  1.00e+00  5.00e-01  2.50e+00  2.00e+00\n");
}

// The "  *  " line shows the restored point's values in the same columns.
TEST_F(BarLog, RestoredIterateLine) {
  make(false, 5.0, 0);
  barpoint *pt = w->point;
  pt->x[0] = pt->x[1] = pt->x[2] = 1.0;
  pt->y[0] = -0.5;
  pt->z[0] = 0.5, pt->z[1] = 1.5, pt->z[2] = 0.5;
  measure_and_log(2);
  bar_set_merit_norms(pt, w->iterate);
  bar_keep_best_iterate(env, w, 2);
  pt->x[0] = 50.0;
  measure_and_log(3);
  bar_restore_iterate(w, &w->iterate->bestslot, nullptr);
  results.clear();
  bar_log_restored_iterate(env, w);
  EXPECT_EQ(text(), "  *    8.0000000e+00   3.0000000e+00  1.00e+00  0.00e+00  2.00e+00\n");
}

// Display 0 prints nothing; printing charges no ticks, so a run counts the
// same at display 0 and 1.
TEST_F(BarLog, DisplayLevelAndTicks) {
  make(true, 0.0, 1);
  barpoint *pt = w->point;
  pt->tau = 1.0, pt->kappa = 1.0;
  w->iterate->ratio0 = 1.0;
  pt->x[0] = pt->x[1] = pt->x[2] = 1.0;
  pt->s[0] = 1.0, pt->w[0] = 1.0;
  uint64_t counted[2];
  for (int display : {0, 1}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, display), 0);
    results.clear();
    const uint64_t before = env_clock(env)->count;
    measure_and_log(0);
    bar_log_restored_iterate(env, w);
    counted[display] = env_clock(env)->count - before;
    EXPECT_EQ(results.empty(), display == 0);
  }
  EXPECT_EQ(counted[0], counted[1]);
  EXPECT_GT(counted[0], 0u);
}

}  // namespace
