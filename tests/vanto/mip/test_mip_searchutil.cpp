// Search utilities: step of a value set, relative gap, node-log texts, node
// numbering, polishing request, subproblem status.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "mip/mip_searchctx.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_intscale.h"
#include "mip/mip_searchutil.h"
#include "mip_testmodels.h"
#include "mip_testutil.h"

namespace {

TEST(MipSearchUtil, IntegralScale) {
  const double r2 = std::sqrt(2.0);
  struct Case {
    std::vector<double> v;
    bool ok;
    double step;
  };
  // Signs do not matter and the step need not be an integer: 6 and -9 share 3, and 0.1 and 0.35
  // share 0.05 (2 and 7 steps). The step may also be irrational, as with r2 and 2 * r2. A set of
  // zeros has no step.
  const Case cases[] = {
      {{3, 3, 3}, true, 3},     {{6, -9}, true, 3},      {{0.5, 1.5}, true, 0.5},
      {{0.1, 0.35}, true, 0.05}, {{r2, 2 * r2}, true, r2}, {{1.0, M_PI}, false, 0},
      {{0, 0}, false, 0},
  };
  for (const Case &c : cases) {
    double step = -1;
    EXPECT_EQ(mip_integral_scale(int64_t(c.v.size()), c.v.data(), nullptr, 1e-10, &step), c.ok) << c.v[0];
    // Without a common step just the return value is checked; the 0 in those table rows is a
    // filler.
    if (c.ok) {
      EXPECT_NEAR(step, c.step, 1e-12) << c.v[0];
    }
  }
  // The second value lies below the tolerance 1e-10 and counts as zero, so the first comes back
  // unchanged.
  EXPECT_EQ(mip_real_gcd(5.0, 1e-12, 1e-10), 5.0);
}

TEST(MipSearchUtil, RelativeGap) {
  // The first argument is the sign applied to the difference of the other two, and the divisor is
  // the second argument's size plus 1e-10. The last check gives -1 * (99 - 100) = 1 over 99 +
  // 1e-10.
  EXPECT_DOUBLE_EQ(mip_relative_gap(1, 100, 99), 1 / (100 + 1e-10));
  // A difference of 5e-10 gives exactly 0, where plain division would leave about 5e-12.
  EXPECT_EQ(mip_relative_gap(1, 100, 100 - 5e-10), 0.0);
  EXPECT_DOUBLE_EQ(mip_relative_gap(-1, 99, 100), 1 / (99 + 1e-10));
}

class MipSearchUtilEnv : public MipEnv {};

TEST_F(MipSearchUtilEnv, NodeLogTexts) {
  results.clear();
  env->mip->MIPDISPLAY = 1;
  mip_nodelog_header(env);
  EXPECT_EQ(joined(results), "\nNode log . . .\n");
  results.clear();
  env->mip->MIPDISPLAY = 2;
  mip_nodelog_header(env);
  EXPECT_EQ(joined(results),
            "\n        Nodes                                         Cuts/\n"
            "   Node  Left     Objective  IInf  Best Integer    Best Bound    ItCnt     Gap\n\n");
  // The last argument of the calls below is the text width without the terminator, so the widest
  // request, 40, needs 41 bytes.
  char buf[64];
  mip_nodelog_status_text(env, 12, buf, 13);
  EXPECT_EQ(std::string(buf), "       cutoff");
  mip_nodelog_status_text(env, 0, buf, 15);
  EXPECT_EQ(std::string(buf), "  no solution  ");
  mip_nodelog_status_text(env, 2, buf, 13);
  EXPECT_EQ(std::string(buf).size(), 13u);
  mip_nodelog_status_text(env, 3, buf, 40);
  EXPECT_EQ(std::string(buf).size(), 40u);
  EXPECT_EQ(std::string(buf).substr(0, 2), "  ");  // a long text follows two blanks
  char a[40], b[40];
  mip_nodelog_status_text(env, 10, a, 13);
  mip_nodelog_status_text(env, 6, b, 13);
  EXPECT_EQ(std::string(a), std::string(b));
}

TEST_F(MipSearchUtilEnv, PolishRequestAndNumbering) {
  EXPECT_FALSE(mip_polish_requested(env));
  env->mip->POLISHAFTERNODE = 1000;
  EXPECT_TRUE(mip_polish_requested(env));
  // This value must make no request by itself, or the next check could not show that
  // POLISHAFTERTIME alone is enough.
  env->mip->POLISHAFTERNODE = 210000000;
  EXPECT_FALSE(mip_polish_requested(env));
  env->mip->POLISHAFTERTIME = 10;
  EXPECT_TRUE(mip_polish_requested(env));
  mipsearchctx c{};
  // Each call returns the stored number and then advances it by the stride. Counters that share a
  // stride of 4 but start at different remainders can therefore never hand out the same number.
  c.next_node_number = 2;
  c.node_stride = 4;
  std::vector<int64_t> got;
  for (int i = 0; i < 3; ++i) got.push_back(mip_next_node_number(&c));
  EXPECT_EQ(got, (std::vector<int64_t>{2, 6, 10}));
  mipsubstat s;
  mip_substat_init(&s);
  EXPECT_FALSE(mip_substat_is_set(&s));
  EXPECT_EQ(mip_substat_method(&s), -1);
  // A negative status marks an error, and the code is read back with its sign turned: -1001
  // becomes 1001.
  mip_substat_set(&s, -1001, 2);
  EXPECT_TRUE(mip_substat_is_error(&s));
  EXPECT_EQ(mip_substat_code(&s), VNTERR_NO_MEMORY);
}

TEST(MipSearchUtil, GrowPair) {
  void *a = nullptr, *b = nullptr;
  int64_t cap = 0;
  ASSERT_EQ(mip_grow_pair(&a, &b, &cap, 10), 0);
  EXPECT_EQ(cap, 10);
  // Writing the last of the 10 entries checks that the capacity counts elements, not bytes; the
  // value must survive the next growth.
  static_cast<double *>(a)[9] = 1.5;
  ASSERT_EQ(mip_grow_pair(&a, &b, &cap, 20), 0);
  EXPECT_EQ(static_cast<double *>(a)[9], 1.5);
  EXPECT_EQ(mip_grow_pair(&a, &b, &cap, -1), VNTERR_NO_MEMORY);
  EXPECT_EQ(cap, 20);
  // The second allocation fails, when one array may already have grown. The capacity must stay at
  // 20, the size both arrays are sure to have.
  mem_test_fail_at(2);
  EXPECT_EQ(mip_grow_pair(&a, &b, &cap, 40), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(cap, 20);
  // Both arrays still belong to the caller after the failed growth.
  mem_free(&a);
  mem_free(&b);
}

TEST(MipSearchUtil, ExpressionStep) {
  const char t[4] = {'I', 'B', 'C', 'N'};
  struct Case {
    std::vector<int32_t> lc;
    std::vector<double> lv;
    std::vector<int32_t> q1, q2;
    std::vector<double> qv;
    int flag;
    double step;
  };
  // A quadratic entry on the diagonal stands for half its value: 6 on x0 * x0 contributes 3 x0^2,
  // hence step 3. In the third case the continuous column 2 does no harm because its coefficient
  // 1e-12 is dropped first.
  const Case cases[] = {
      {{0, 1}, {2, 4}, {}, {}, {}, 1, 2},              // 2 x0 + 4 x1 takes even values
      {{0, 1}, {0.5, 1}, {}, {}, {}, 0, 0.5},          // step 0.5 is not integral
      {{0, 2}, {1, 1e-12}, {}, {}, {}, 1, 1},          // tiny terms do not count
      {{0, 2}, {1, 1}, {}, {}, {}, 0, 0},              // a continuous column
      {{}, {}, {0}, {0}, {6}, 1, 3},                   // diagonal halved
      {{3}, {2}, {0}, {1}, {4}, 1, 2},                 // off-diagonal kept
      {{}, {}, {}, {}, {}, 1, 0},                      // no terms
  };
  for (const Case &c : cases) {
    int flag = -1;
    double step = -1;
    ASSERT_EQ(mip_expr_integral_scale(int32_t(c.lc.size()), c.lc.data(), c.lv.data(), int64_t(c.q1.size()),
                                      c.q1.data(), c.q2.data(), c.qv.data(), t, &flag, &step, nullptr),
              0);
    EXPECT_EQ(flag, c.flag);
    // Flag 0 with step 0 in the table means that no step is expected, so the output is not
    // compared; a step of 0 with flag 1 is.
    if (c.flag || c.step != 0) {
      EXPECT_NEAR(step, c.step, 1e-12);
    }
  }
}

TEST_F(MipSearchUtilEnv, ObjectiveStepAndPredicates) {
  ASSERT_NO_FATAL_FAILURE(make(3, {3, 6, 0}));
  // The continuous column has cost 0 and does not disturb the step, which is the common divisor of
  // 3 and 6. With the types in tc, the column of cost 6 turns continuous and the step is lost.
  const char t[3] = {'I', 'B', 'C'};
  double step = -1;
  ASSERT_EQ(mip_objective_step(env, lp, t, &step), 0);
  EXPECT_EQ(step, 3.0);
  const char tc[3] = {'I', 'C', 'C'};
  ASSERT_EQ(mip_objective_step(env, lp, tc, &step), 0);
  EXPECT_EQ(step, 0.0);
  EXPECT_FALSE(mip_has_solve_data(lp));
  EXPECT_FALSE(mip_has_incumbent(lp));
  mipcbdata cb;
  mip_cbdata_init(&cb, lp, lp, nullptr, env, nullptr, nullptr, t, nullptr, 3);
  EXPECT_EQ(cb.thread, 3);
  EXPECT_EQ(cb.scratch, nullptr);
  // The record takes over this block: the release has to leave the pointer null, and the test does
  // not free it itself.
  cb.scratch = mem_alloc(8);
  mip_cbdata_release(&cb);
  EXPECT_EQ(cb.scratch, nullptr);
}

// The step of a continuous objective column held at its optimum by rows
// over binaries (x0, x1; y continuous; t the objective's column): the
// common step of the blocking rows' other coefficients and right-hand
// sides over t's coefficient and of t's bound the same way; none where a
// row or the bound breaks it, where nothing blocks the move, or where the
// column is semi-continuous.
TEST_F(MipSearchUtilEnv, ContinuousObjectiveColumnStep) {
  const double inf = VNT_INFBOUND;
  struct Case {
    const char *what;
    std::vector<std::vector<double>> rows;  // over x0, x1, y, t
    std::string sense;
    std::vector<double> rhs;
    double tobj, tlb, tub;
    char ttype;
    double step;
    int objsen = 1;
  };
  // Worked steps: 0.5 and right-hand side 0.2 share 0.1; 0.5 and bound 0.75 share 0.25; the
  // equation gives 0.25 / 2 = 0.125 and the 'G' row 3 / 2 = 1.5. Cost -1 minimised and cost 1
  // maximised both push t up against the 'L' rows, while cost 1 minimised pushes it away from
  // them. The row y - t <= 0 loosens as t rises, so its continuous y is harmless.
  const Case cases[] = {
      {"max-min rows", {{-0.5, 0, 0, 1}, {0, -0.5, 0, 1}}, "LL", {0, 0}, -1, 0, inf, 'C', 0.5},
      {"max-min rows, maximised", {{-0.5, 0, 0, 1}, {0, -0.5, 0, 1}}, "LL", {0, 0}, 1, 0, inf, 'C', 0.5, -1},
      {"max-min rows, minimised", {{-0.5, 0, 0, 1}, {0, -0.5, 0, 1}}, "LL", {0, 0}, 1, 0, inf, 'C', 0},
      {"right-hand side joins the step", {{-0.5, 0, 0, 1}, {0, -0.5, 0, 1}}, "LL", {0.2, 0}, -1, 0, inf, 'C', 0.1},
      {"bound joins the step", {{-0.5, 0, 0, 1}}, "L", {0}, -1, 0, 0.75, 'C', 0.25},
      {"bound off every step", {{-0.5, 0, 0, 1}}, "L", {0}, -1, 0, M_PI, 'C', 0},
      {"continuous column in a blocking row", {{-0.5, 0, -1, 1}}, "L", {0}, -1, 0, inf, 'C', 0},
      {"continuous column in a loosened row", {{-0.5, 0, 0, 1}, {0, 0, 1, -1}}, "LL", {0, 0}, -1, 0, inf, 'C', 0.5},
      {"equation", {{-0.25, -0.5, 0, 2}}, "E", {0}, 1, -inf, inf, 'C', 0.125},
      {"minimisation blocked by a 'G' row", {{-3, 0, 0, 2}}, "G", {0}, 1, -inf, inf, 'C', 1.5},
      {"nothing blocks the move", {{-0.5, 0, 0, 1}}, "G", {0}, -1, 0, inf, 'C', 0},
      {"semi-continuous", {{-0.5, 0, 0, 1}}, "L", {0}, -1, 0, inf, 'S', 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    mip_test_models::Milp m;
    m.obj = {0, 0, 0, c.tobj};
    m.lb = {0, 0, 0, c.tlb};
    m.ub = {1, 1, 1, c.tub};
    m.types = std::string("BBC") + c.ttype;
    m.rows = c.rows;
    m.sense = c.sense;
    m.rhs = c.rhs;
    m.objsen = c.objsen;
    int st = 0;
    // The handle is overwritten next, so the problem of the previous case has to be freed first.
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "step");
    ASSERT_EQ(mip_test_models::load_milp(env, lp, m), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    // Starting at -1 makes a call that leaves the output unset fail, also where 0 is expected.
    double step = -1;
    ASSERT_EQ(mip_objective_step(env, lp, m.types.c_str(), &step), 0);
    EXPECT_NEAR(step, c.step, 1e-12);
  }
}

}  // namespace
