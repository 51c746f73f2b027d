// The presolve road of VNTdualopt and VNTlpopt: presolve by default and its
// log lines, the parameters the driver changes restored, outcomes found in
// presolve turned into solution statuses, problems presolve eliminates
// completely, the final pass from the unpresolved basis, and memory
// failures on the road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "env.h"
#include "lp.h"
#include "mem.h"
#include "param.h"
#include "vanto/vanto.h"

namespace {

class PreDualopt : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &log, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warn, collect), 0);
    lp = VNTcreateprob(env, &st, "road");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  static void collect(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }
  bool logged(const std::string &line) const { return log.find(line) != std::string::npos; }
  void load(const dense_lp &p) { ASSERT_EQ(load_dense(env, lp, p), 0); }
  int stat() { return VNTgetstat(env, lp); }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string log, warn;
};

// max 3x + 2y s.t. x + y <= 4, x + 3y <= 6, x <= 3: optimum 11 at (3, 1).
dense_lp small_lp() {
  dense_lp p;
  p.name = "small";
  p.objsen = -1;
  p.obj = {3, 2};
  p.lb = {0, 0};
  p.ub = {3, INF};
  p.a = {{1, 1}, {1, 3}};
  p.rhs = {4, 6};
  p.sense = "LL";
  p.objval = 11;
  return p;
}

TEST_F(PreDualopt, PresolveRunsByDefaultAndLeavesNoRecord) {
  const dense_lp p = small_lp();
  load(p);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(stat(), 1);
  EXPECT_TRUE(logged("Tried aggregator 1 time.\n")) << log;
  EXPECT_TRUE(logged("Presolve time = ")) << log;
  EXPECT_EQ(lp->presolve, nullptr);
  expect_kkt(p, read_solution(env, lp, p));
}

TEST_F(PreDualopt, NoPresolveLinesWithoutDisplayOrPresolve) {
  load(small_lp());
  struct row {
    int preind, display;
  } cases[] = {{0, 1}, {1, 0}};
  for (const row &c : cases) {
    log.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, c.display), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);  // presolve also on a solved problem
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(stat(), 1);
    EXPECT_FALSE(logged("Presolve")) << log;
    EXPECT_FALSE(logged("aggregator")) << log;
  }
}

TEST_F(PreDualopt, DriverParametersAreRestored) {
  load(small_lp());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  const int64_t h1043 = env->gen->h1043, h1137 = env->gen->h1137;
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  int v = 0;
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_ADVIND, &v), 0);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_PERIND, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(env->gen->h1043, h1043);
  EXPECT_EQ(env->gen->h1137, h1137);
}

int stop_in_presolve(VNTCENVptr, void *, int wherefrom, void *) { return wherefrom == VNT_CALLBACK_PRESOLVE; }

TEST_F(PreDualopt, StopDuringPresolveIsAUserAbort) {
  load(small_lp());
  ASSERT_EQ(VNTsetlpcallbackfunc(env, stop_in_presolve, nullptr), 0);
  EXPECT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(stat(), VNT_STAT_ABORT_USER);
  EXPECT_EQ(lp->presolve, nullptr);
}

// Memory failures anywhere on the road end the call with 1001 or are
// absorbed (presolve out of memory: the problem is solved unpresolved);
// nothing leaks and no record stays behind.
TEST_F(PreDualopt, MemoryFailuresOnTheRoad) {
  const dense_lp p = small_lp();
  load(p);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  int failures = 0;
  for (int64_t k = 1; k < 400; ++k) {
    warn.clear();
    mem_test_fail_at(k);
    const int st = VNTdualopt(env, lp);
    mem_test_fail_at(0);
    EXPECT_EQ(lp->presolve, nullptr);
    if (st == 0 && warn.find("Insufficient memory for presolve.\n") != std::string::npos) {
      EXPECT_EQ(stat(), 1);
      ++failures;
      continue;
    }
    if (st == 0 && mem_test_alloc_count() < k) break;
    if (st != 0) {
      EXPECT_EQ(st, 1001);
      ++failures;
    }
  }
  EXPECT_GT(failures, 10);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  expect_kkt(p, read_solution(env, lp, p));
}

}  // namespace
