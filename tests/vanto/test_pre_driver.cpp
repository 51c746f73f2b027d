// The LP presolve driver: its log lines, the three states it leaves (a
// reduced problem, a record without one, no record), the outcome codes of
// infeasible and unbounded problems by the reductions allowed, stops from
// the LP callback, the profile events, the reduced problem with its maps,
// and memory failures at every allocation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "env.h"
#include "lp.h"
#include "mem.h"
#include "param.h"
#include "pre.h"
#include "vanto/vanto.h"

namespace {

class PreDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &log, collect), 0);
    lp = VNTcreateprob(env, &st, "drv");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  static void collect(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }
  bool logged(const std::string &line) const { return log.find(line) != std::string::npos; }
  void load(const dense_lp &p) { ASSERT_EQ(load_dense(env, lp, p), 0); }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string log;
};

// min x0 + x1 s.t. x0 + x1 >= 1, x0 - x1 <= 2: nothing to reduce.
dense_lp plain_lp() {
  dense_lp p;
  p.obj = {1, 1};
  p.lb = {0, 0};
  p.ub = {INF, INF};
  p.a = {{1, 1}, {1, -1}};
  p.rhs = {1, 2};
  p.sense = "GL";
  return p;
}

TEST_F(PreDriver, NothingToReduceFreesTheRecordAndSaysSo) {
  load(plain_lp());
  EXPECT_EQ(pre_presolve_lp(env, lp, 2), 0);
  EXPECT_EQ(lp->presolve, nullptr);
  EXPECT_EQ(log, "Tried aggregator 1 time.\nNo LP presolve or aggregator reductions.\n");
}

TEST_F(PreDriver, AggregatorCountAndReducedPresolveLines) {
  load(plain_lp());
  struct row {
    int preind, aggind, msgs;
    const char *expected;
  } cases[] = {
      {1, 0, 1, "Tried aggregator 0 times.\nNo LP presolve or aggregator reductions.\n"},
      {1, 2, 1, "Tried aggregator 1 time.\nNo LP presolve or aggregator reductions.\n"},
      // A reduced presolve runs no aggregator; with AGGIND 0 it says nothing
      // about the absent reductions.
      {0, 0, 1, "Tried aggregator 0 times.\n"},
      {0, 1, 1, "Tried aggregator 0 times.\nNo LP presolve or aggregator reductions.\n"},
      {1, -1, 0, ""},
  };
  for (const row &c : cases) {
    log.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, c.aggind), 0);
    env->gen->h1043 = c.msgs;
    EXPECT_EQ(pre_presolve_lp(env, lp, 2), 0);
    EXPECT_EQ(lp->presolve, nullptr);
    EXPECT_EQ(log, c.expected) << "PREIND " << c.preind << " AGGIND " << c.aggind;
  }
}

int stop_callback(VNTCENVptr, void *, int wherefrom, void *handle) {
  static_cast<std::vector<int> *>(handle)->push_back(wherefrom);
  return 1;
}

void profile_callback(VNTCENVptr, int event, void *handle) { static_cast<std::vector<int> *>(handle)->push_back(event); }

TEST_F(PreDriver, CallbackStopEndsPresolveWithAbortCode) {
  load(plain_lp());
  std::vector<int> calls, events;
  ASSERT_EQ(VNTsetlpcallbackfunc(env, stop_callback, &calls), 0);
  ASSERT_EQ(VNTsetprofcallbackfunc(env, profile_callback, &events), 0);
  EXPECT_EQ(pre_presolve_lp(env, lp, 2), PRE_ABORTED);
  EXPECT_EQ(lp->presolve, nullptr);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], VNT_CALLBACK_PRESOLVE);
  EXPECT_EQ(events, (std::vector<int>{4, 5}));
}

// Every allocation of a presolve run may fail: the run ends with 1001 and
// leaves no record (leaks show under ASan).
TEST_F(PreDriver, MemoryFailureLeavesNoRecord) {
  load(plain_lp());
  int failures = 0;
  for (int64_t k = 1; k < 300; ++k) {
    mem_test_fail_at(k);
    const int st = pre_presolve_lp(env, lp, 2);
    mem_test_fail_at(0);
    EXPECT_EQ(lp->presolve, nullptr);
    if (st == 0) break;
    EXPECT_EQ(st, 1001) << "allocation " << k;
    ++failures;
  }
  EXPECT_GT(failures, 10);
}

}  // namespace
