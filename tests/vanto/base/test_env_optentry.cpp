// The frame of the optimizer entry points, tried with internal test jobs in
// place of the drivers, and the method dispatch of VNTlpopt / VNTqpopt.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/env_handles.h"
#include "base/env_limits.h"
#include "problem/prob_lp.h"
#include "base/env_optentry.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

struct FakeProb {
  vntlp lp{};
  int data = 0;
  FakeProb(VNTENVptr root, int type = PROBTYPE_LP) {
    lp.self = lp.self2 = lp.self3 = &lp;
    lp.env = root;
    lp.status = -1;
    lp.probtype = type;
    lp.lpdata = reinterpret_cast<lpdata *>(&data);
    EXPECT_EQ(handle_add(&lp, HANDLE_PROB), 0);
  }
  ~FakeProb() { handle_remove(&lp); }
};

struct Captured {
  std::vector<std::string> lines;
  static void take(void *h, const char *s) { static_cast<Captured *>(h)->lines.emplace_back(s); }
};

// What a test driver saw and what it answers.
struct Job {
  int calls = 0;
  int depth = -1;            // parallel depth inside the driver
  limitframe *frame = nullptr;  // top limit frame inside the driver
  int result = 0;            // status the driver returns
  bool report = false;       // the driver reports its failure itself
  bool throw_oom = false;
  std::vector<int> *events = nullptr;
};

int job_work(vntenv *env, void *, void *data) {
  Job *j = static_cast<Job *>(data);
  ++j->calls;
  j->depth = env->pardepth;
  j->frame = env->limits;
  if (j->events) j->events->push_back(-1);
  if (j->throw_oom) throw std::bad_alloc();
  int st = j->result;
  if (j->report && st) err_report(env, &st);  // prints once; st stays positive
  return st;
}

void VNTAPI record_event(VNTCENVptr, int event, void *handle) {
  static_cast<std::vector<int> *>(handle)->push_back(event);
}

class OptEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = -1;
    env = VNTopenVANTO(&st);
    other = VNTopenVANTO(&st);
    ASSERT_TRUE(env && other);
    VNTCHANNELptr err = nullptr, warn = nullptr;
    ASSERT_EQ(VNTgetchannels(env, nullptr, &warn, &err, nullptr), 0);
    ASSERT_EQ(VNTaddfuncdest(env, err, &errors, Captured::take), 0);
    ASSERT_EQ(VNTaddfuncdest(env, warn, &warnings, Captured::take), 0);
    lp = new FakeProb(env);
    qp = new FakeProb(env, PROBTYPE_QP);
    foreign = new FakeProb(other);
  }
  void TearDown() override {
    delete lp;
    delete qp;
    delete foreign;
    VNTcloseVANTO(&env);
    VNTcloseVANTO(&other);
  }
  VNTENVptr env = nullptr, other = nullptr;
  FakeProb *lp = nullptr, *qp = nullptr, *foreign = nullptr;
  Captured errors, warnings;
};

// From outside a parallel run every entry re-enters on a thread team: the
// driver runs once, at a raised parallel depth, inside a limit frame of its
// own (strong branching excepted), and everything is restored afterwards.
TEST_F(OptEntry, OuterPathReentersWithRaisedDepthAndOneLimitFrame) {
  limitframe *bottom = env->limits;
  for (int id = 0; id < OPT_NENTRIES; ++id) {
    SCOPED_TRACE(opt_entries[id].name);
    Job j;
    EXPECT_EQ(opt_entry_run(env, &lp->lp, opt_entry_id(id), job_work, &j, 2), 0);
    EXPECT_EQ(j.calls, 1);
    EXPECT_EQ(j.depth, 1);
    if (opt_entries[id].push_limits) {
      EXPECT_NE(j.frame, bottom);
    } else {
      EXPECT_EQ(j.frame, bottom);
    }
    EXPECT_EQ(env->pardepth, 0);
    EXPECT_EQ(env->limits, bottom);
  }
  // Inside a parallel run the call takes the inner path at once.
  env->pardepth = 3;
  Job j;
  EXPECT_EQ(opt_entry_run(env, &lp->lp, OPT_MIPOPT, job_work, &j), 0);
  EXPECT_EQ(j.depth, 3);
  env->pardepth = 0;
}

TEST_F(OptEntry, TeamSizesFollowTheEntryAndTheProblem) {
  const int maxt = VNTEgetmaxthreads(env);
  ASSERT_GE(maxt, 1);
  EXPECT_EQ(opt_team_size_of(env, &lp->lp, OPT_PRIMOPT, 0), 1);
  EXPECT_EQ(opt_team_size_of(env, &lp->lp, OPT_DUALOPT, 0), 1);
  EXPECT_EQ(opt_team_size_of(env, &qp->lp, OPT_PRIMOPT, 0), maxt);
  EXPECT_EQ(opt_team_size_of(env, &lp->lp, OPT_BAROPT, 0), maxt);
  EXPECT_EQ(opt_team_size_of(env, &lp->lp, OPT_MIPOPT, 0), maxt);
  EXPECT_EQ(opt_team_size_of(env, &lp->lp, OPT_NETPRIMOPT, 0), 1);
  EXPECT_EQ(opt_team_size_of(env, &lp->lp, OPT_STRONGBRANCH, 0), 1);
  EXPECT_EQ(opt_team_size_of(env, &lp->lp, OPT_STRONGBRANCH, 3), std::min(3, maxt));
  EXPECT_EQ(opt_team_size_of(env, &lp->lp, OPT_STRONGBRANCH, 1000), maxt);
}

// A QP run with two threads builds a real team; the driver still runs once.
TEST_F(OptEntry, TeamOfTwoRunsTheDriverOnce) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 2), 0);
  Job j;
  EXPECT_EQ(opt_entry_run(env, &qp->lp, OPT_PRIMOPT, job_work, &j), 0);
  EXPECT_EQ(j.calls, 1);
  EXPECT_GE(j.depth, 1);
  EXPECT_EQ(env->pardepth, 0);
}

// Every failure is printed once: a driver's own report is not repeated, and
// a handle failure is printed by the entries whose row says so and returned
// unprinted by the others.
TEST_F(OptEntry, FailuresAreReportedExactlyOnce) {
  for (int id = 0; id < OPT_NENTRIES; ++id) {
    SCOPED_TRACE(opt_entries[id].name);
    errors.lines.clear();
    Job j;
    j.result = VNTERR_SINGULAR;
    j.report = true;
    EXPECT_EQ(opt_entry_run(env, &lp->lp, opt_entry_id(id), job_work, &j, 1), VNTERR_SINGULAR);
    EXPECT_EQ(errors.lines.size(), 1u);

    if (opt_entries[id].env_only) continue;  // the network entry checks no problem
    errors.lines.clear();
    Job k;
    EXPECT_EQ(opt_entry_run(env, &foreign->lp, opt_entry_id(id), job_work, &k, 1), VNTERR_LP_NOT_IN_ENVIRONMENT);
    EXPECT_EQ(k.calls, 0);
    const bool printed = opt_entries[id].status == OPT_STATUS_REPORT;
    EXPECT_EQ(errors.lines.size(), printed ? 1u : 0u);
  }
  // An allocation failure of the driver becomes 1001, reported once.
  errors.lines.clear();
  Job j;
  j.throw_oom = true;
  EXPECT_EQ(opt_entry_run(env, &lp->lp, OPT_MIPOPT, job_work, &j), VNTERR_NO_MEMORY);
  EXPECT_EQ(errors.lines.size(), 1u);
  // No environment: nothing can be printed, nothing is read.
  EXPECT_EQ(opt_entry_run(nullptr, &lp->lp, OPT_MIPOPT, job_work, &j), VNTERR_NO_ENVIRONMENT);
  vntenv *stale = env;
  VNTENVptr gone = nullptr;
  {
    int st = 0;
    gone = VNTopenVANTO(&st);
    stale = gone;
    VNTcloseVANTO(&gone);
  }
  EXPECT_EQ(opt_entry_run(stale, &lp->lp, OPT_PRIMOPT, job_work, &j), VNTERR_NO_ENVIRONMENT);
}

// An inner-path call that fails its handle check leaves the enclosing limit
// frame where it was.
TEST_F(OptEntry, FailedInnerCheckKeepsTheEnclosingFrame) {
  ASSERT_EQ(env_push_limits(env), 0);
  limitframe *enclosing = env->limits;
  env->pardepth = 1;
  Job j;
  EXPECT_EQ(opt_entry_run(env, &foreign->lp, OPT_DUALOPT, job_work, &j), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(env->limits, enclosing);
  env->pardepth = 0;
  env_pop_limits(env);
}

TEST_F(OptEntry, ProfilingEventsEncloseTheMipAndNetworkDrivers) {
  std::vector<int> events;
  ASSERT_EQ(VNTsetprofcallbackfunc(env, record_event, &events), 0);
  Job j;
  j.events = &events;
  EXPECT_EQ(opt_entry_run(env, &lp->lp, OPT_MIPOPT, job_work, &j), 0);
  EXPECT_EQ(events, (std::vector<int>{0, -1, 1}));
  events.clear();
  EXPECT_EQ(opt_entry_run(env, &lp->lp, OPT_NETPRIMOPT, job_work, &j), 0);
  EXPECT_EQ(events, (std::vector<int>{2, -1, 3}));
  events.clear();
  EXPECT_EQ(opt_entry_run(env, &lp->lp, OPT_DUALOPT, job_work, &j), 0);
  EXPECT_EQ(events, (std::vector<int>{-1}));
  events.clear();
  EXPECT_EQ(opt_entry_run(env, &foreign->lp, OPT_MIPOPT, job_work, &j), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_TRUE(events.empty());
  // A failing driver still gets its end event.
  j.result = VNTERR_SINGULAR;
  EXPECT_EQ(opt_entry_run(env, &lp->lp, OPT_MIPOPT, job_work, &j), VNTERR_SINGULAR);
  EXPECT_EQ(events, (std::vector<int>{0, -1, 1}));
}

TEST_F(OptEntry, MethodTable) {
  struct Row {
    int code;
    opt_method_target lp, qp;
    int lpmethod, qpmethod;
  } rows[] = {
      {0, OPT_RUN_NOTHING, OPT_RUN_HYBBAROPT, 0, 0},
      {1, OPT_RUN_PRIMOPT, OPT_RUN_PRIMOPT, 0, 0},
      {2, OPT_RUN_DUALOPT, OPT_RUN_DUALOPT, 0, 0},
      {3, OPT_RUN_HYBNETOPT, OPT_RUN_HYBNETOPT, 'd', 'p'},
      {4, OPT_RUN_HYBBAROPT, OPT_RUN_HYBBAROPT, 0, 0},
      {5, OPT_RUN_SIFTOPT, OPT_RUN_SIFTOPT, 0, 0},
      {6, OPT_RUN_CONCURRENT, OPT_RUN_CONCURRENT, 1, 1},
      {7, OPT_RUN_NOTHING, OPT_RUN_NOTHING, 0, 0},
      {-1, OPT_RUN_NOTHING, OPT_RUN_NOTHING, 0, 0},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(opt_method_of(r.code, 0).target, r.lp) << r.code;
    EXPECT_EQ(opt_method_of(r.code, 1).target, r.qp) << r.code;
    EXPECT_EQ(opt_method_of(r.code, 0).method, r.lpmethod) << r.code;
    EXPECT_EQ(opt_method_of(r.code, 1).method, r.qpmethod) << r.code;
  }
}

// Test entries for the dispatcher: each records its call and fails with a
// reported status when asked to.
struct DispatchLog {
  std::vector<std::string> calls;
  int chosen = 0;
  int fail = 0;
};
DispatchLog *g_log = nullptr;

int entry_result(vntenv *env) {
  int st = g_log->fail;
  if (st) err_report(env, &st);
  return st;
}
int t_choose(vntenv *, vntlp *, int flag, int *method) {
  g_log->calls.push_back("choose" + std::to_string(flag));
  *method = g_log->chosen;
  return 0;
}
int t_primopt(vntenv *env, vntlp *) {
  g_log->calls.push_back("primopt");
  return entry_result(env);
}
int t_dualopt(vntenv *env, vntlp *) {
  g_log->calls.push_back("dualopt");
  return entry_result(env);
}
int t_hybnetopt(vntenv *env, vntlp *, int method) {
  g_log->calls.push_back("hybnetopt " + std::to_string(method));
  return entry_result(env);
}
int t_hybbaropt(vntenv *env, vntlp *, int method) {
  g_log->calls.push_back("hybbaropt " + std::to_string(method));
  return entry_result(env);
}
int t_siftopt(vntenv *env, vntlp *) {
  g_log->calls.push_back("siftopt");
  return entry_result(env);
}
int t_concurrent(vntenv *env, vntlp *, int flag) {
  g_log->calls.push_back("concurrent " + std::to_string(flag));
  return entry_result(env);
}
const opt_method_entries k_entries = {t_choose, t_primopt, t_dualopt, t_hybnetopt, t_hybbaropt, t_siftopt,
                                      t_concurrent};

TEST_F(OptEntry, DispatchRunsTheChosenEntryAndReportsOnce) {
  DispatchLog log;
  g_log = &log;
  struct Case {
    int method;
    const char *call;
  } cases[] = {{1, "primopt"}, {2, "dualopt"}, {3, "hybnetopt 100"}, {4, "hybbaropt 0"},
               {5, "siftopt"}, {6, "concurrent 1"}};
  for (const Case &c : cases) {
    for (int fail : {0, 1256}) {
      log = DispatchLog{};
      log.chosen = c.method;
      log.fail = fail;
      errors.lines.clear();
      EXPECT_EQ(opt_dispatch(env, &lp->lp, 0, k_entries), fail) << c.call;
      EXPECT_EQ(log.calls, (std::vector<std::string>{"choose1", c.call}));
      EXPECT_EQ(errors.lines.size(), fail ? 1u : 0u) << c.call;
    }
  }
  // Codes that name no method run nothing and succeed.
  log = DispatchLog{};
  log.chosen = 0;
  EXPECT_EQ(opt_dispatch(env, &lp->lp, 0, k_entries), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"choose1"}));
  // The handle failure is the dispatcher's own: printed once, nothing runs.
  log = DispatchLog{};
  errors.lines.clear();
  EXPECT_EQ(opt_dispatch(env, &foreign->lp, 0, k_entries), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(errors.lines.size(), 1u);
  g_log = nullptr;
}

// The QP dispatcher reads QPMETHOD itself: 0 is the barrier, like 4, and 3
// hands 'p' to the network-then-simplex entry.
TEST_F(OptEntry, QpDispatchReadsTheQpMethod) {
  DispatchLog log;
  g_log = &log;
  EXPECT_EQ(opt_dispatch(env, &qp->lp, 1, k_entries), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"hybbaropt 0"}));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, 3), 0);
  log = DispatchLog{};
  EXPECT_EQ(opt_dispatch(env, &qp->lp, 1, k_entries), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"hybnetopt 112"}));
  g_log = nullptr;
}

TEST_F(OptEntry, HybnetWarnsUnlessPrimalSimplexForQp) {
  for (int m : {1, int('P'), int('p')}) opt_hybnet_qp_method_warning(env, m);
  EXPECT_TRUE(warnings.lines.empty());
  opt_hybnet_qp_method_warning(env, 'd');
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_EQ(warnings.lines[0], "The method should be primal simplex for QP in VNThybnetopt.\n");
}

}  // namespace

namespace {

struct SbSeen {
  int calls = 0;
  int count = -1;
  int64_t itlim = 0;
  int depth = -1;
  int result = 0;
};
SbSeen *g_sb = nullptr;

int sb_core(vntenv *env, vntlp *, const int *, int count, double *, double *, int64_t itlim) {
  ++g_sb->calls;
  g_sb->count = count;
  g_sb->itlim = itlim;
  g_sb->depth = env->pardepth;
  int st = g_sb->result;
  if (st) err_report(env, &st);
  return st;
}

// The 64-bit iteration limit reaches the core whole; the core runs on the
// team without a limit frame; its reported failure is not printed again, a
// handle failure of the outer check is printed once.
TEST_F(OptEntry, StrongBranchHandsTheLimitWholeAndReportsOnce) {
  SbSeen seen;
  g_sb = &seen;
  const int list[] = {0, 1, 2};
  double down[3] = {}, up[3] = {};
  limitframe *bottom = env->limits;
  EXPECT_EQ(opt_strongbranch(env, &lp->lp, list, 3, down, up, 3000000000LL, sb_core), 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.count, 3);
  EXPECT_EQ(seen.itlim, 3000000000LL);
  EXPECT_EQ(seen.depth, 1);
  EXPECT_EQ(env->limits, bottom);

  seen = SbSeen{};
  seen.result = VNTERR_NOT_FOR_MIP;
  EXPECT_EQ(opt_strongbranch(env, &lp->lp, list, 0, down, up, -1, sb_core), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(errors.lines.size(), 1u);

  seen = SbSeen{};
  errors.lines.clear();
  EXPECT_EQ(opt_strongbranch(env, &foreign->lp, list, 3, down, up, 5, sb_core), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(errors.lines.size(), 1u);
  g_sb = nullptr;
}

}  // namespace
