// The optimizer entries whose optimizers are not built yet, through the C
// API: each refuses the run with VNTERR_BAD_METHOD, prints one line naming
// the missing optimizer and leaves the problem (its solution included) as it
// was; a bad handle still gets the handle error first. VNTlpopt with LP
// method 6 and VNTqpopt with the QP method that reaches it do the same.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/env.h"
#include "vanto/vanto.h"
#include "vanto/vanto_errors.h"
#include "vanto/vanto_params.h"

namespace {

using call = std::function<int(VNTENVptr, VNTLPptr)>;

call lpopt_with(int method) {
  return [method](VNTENVptr env, VNTLPptr lp) {
    VNTsetintparam(env, VNT_PARAM_LPMETHOD, method);
    return VNTlpopt(env, lp);
  };
}
call qpopt_with(int method) {
  return [method](VNTENVptr env, VNTLPptr lp) {
    VNTsetintparam(env, VNT_PARAM_QPMETHOD, method);
    return VNTqpopt(env, lp);
  };
}

struct pending_case {
  const char *name;
  call run;
  const char *line;
};

const pending_case kCases[] = {
    {"VNTlpopt method 6", lpopt_with(6), "VNTlpopt: the concurrent optimizer is not available.\n"},
    {"VNTqpopt method 6", qpopt_with(6), "VNTlpopt: the concurrent optimizer is not available.\n"},
};

class PendingOptimizers : public ::testing::Test {
 protected:
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string errors, warnings, results;

  static void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warnings, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
    lp = VNTcreateprob(env, &st, "pending");
    ASSERT_EQ(st, 0);
    // max x + y  s.t.  x + 2y <= 4, 3x + y <= 6, x, y >= 0: optimum 2.8.
    const double obj[] = {1, 1}, rhs[] = {4, 6}, val[] = {1, 3, 2, 1}, lb[] = {0, 0}, ub[] = {1e20, 1e20};
    const char sense[] = {'L', 'L'};
    const int beg[] = {0, 2}, cnt[] = {2, 2}, ind[] = {0, 1, 0, 1};
    ASSERT_EQ(VNTcopylp(env, lp, 2, 2, -1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
};

TEST_F(PendingOptimizers, RefuseWithOneLineAndLeaveTheProblemAlone) {
  for (const pending_case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    ASSERT_NEAR(obj, 2.8, 1e-9);
    const int itcnt = VNTgetitcnt(env, lp);
    errors.clear();
    warnings.clear();
    results.clear();

    EXPECT_EQ(c.run(env, lp), VNTERR_BAD_METHOD);
    EXPECT_EQ(errors, c.line) << "one line, and no second report of the status";
    EXPECT_EQ(warnings, "");
    // The solution of the earlier run is still there: nothing ran.
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double after = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &after), 0);
    EXPECT_EQ(after, obj);
    EXPECT_EQ(VNTgetitcnt(env, lp), itcnt);
  }
}

TEST_F(PendingOptimizers, BadHandlesGetTheHandleErrorFirst) {
  for (const pending_case &c : kCases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    EXPECT_EQ(c.run(nullptr, lp), VNTERR_NO_ENVIRONMENT);
    EXPECT_EQ(c.run(env, nullptr), VNTERR_NO_PROBLEM);
    EXPECT_EQ(errors, "VANTO Error  1009: No problem exists.\n") << "reported once";
  }
}

}  // namespace
