// Tuning of small netlib LP sets, QP sets and the error paths of the two
// entry points: the log lines in order, monotone progress, the environment
// afterwards at defaults + fixed + chosen, the problems unchanged, and the
// abort, time, tick and callback rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "tune_test_util.h"

namespace {

using namespace tune_test;

const std::set<int> kLpTuned = {VNT_PARAM_LPMETHOD, VNT_PARAM_DPRIIND, VNT_PARAM_PPRIIND, VNT_PARAM_PERIND};

class TuneNetlib : public TuneEnv {
 protected:
  std::vector<std::string> lps() { return files("netlib", {"afiro.mps", "sc50a.mps", "sc50b.mps", "blend.mps", "kb2.mps"}); }
};

#define NEED(v)                                                   \
  if ((v).empty()) GTEST_SKIP() << "netlib data not found (../shared/data)"

TEST_F(TuneNetlib, LpSetLogProgressAndOutcome) {
  auto f = lps();
  NEED(f);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, 60), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 123456), 0);  // not fixed: back at its default afterwards
  int tunestat = -1;
  ASSERT_EQ(tune_files(f, &tunestat, {VNT_PARAM_SCAIND}, {1}), 0) << errors;
  EXPECT_EQ(tunestat, 0);
  // Each file is read once for the set, then every test runs on it.
  for (const std::string &p : f) EXPECT_NE(out.find("\nReading problem '" + p + "' for tuning.\n"), std::string::npos);
  const size_t head = out.find("\nTuning on problem '");
  ASSERT_NE(head, std::string::npos) << out;
  // The pricing tests, when built, come as a second batch after every method test.
  const size_t more = out.find("\nMore tuning on problem '");
  if (more != std::string::npos) {
    EXPECT_GT(more, out.rfind("Test 'network':\n"));
  }
  const std::vector<std::string> names = test_names(out);
  ASSERT_GE(names.size(), 4 * f.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"dual", "primal", "barrier", "network"}));
  EXPECT_LT(head, out.find("Test 'dual':\n"));
  EXPECT_NE(out.find("   Time = "), std::string::npos);
  EXPECT_NE(out.find("  Objective = "), std::string::npos);
  const size_t deflt = out.find("\nDefault test: Time = ");
  ASSERT_NE(deflt, std::string::npos) << out;
  const std::string best = best_test(out);
  ASSERT_FALSE(best.empty());
  EXPECT_LT(deflt, out.find("Best test: '"));
  // Progress lines come only once the estimate of the time left puts the
  // run at 1% or more, which depends on how long the first tests took: on a
  // loaded machine there may be none; those printed never go down.
  const std::vector<int> prog = progress_values(out);
  EXPECT_TRUE(std::is_sorted(prog.begin(), prog.end()));
  for (int v : prog) EXPECT_LE(v, 100);
  // Defaults + the fixed parameter + the chosen test's settings only.
  int v = 0;
  EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_SCAIND, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_ITLIM, &v), 0);
  EXPECT_NE(v, 123456);
  double t = 0;
  EXPECT_EQ(VNTgetdblparam(env, VNT_PARAM_TUNINGTILIM, &t), 0);
  EXPECT_EQ(t, 10000.0);
  for (int num : changed_params(env)) EXPECT_TRUE(num == VNT_PARAM_SCAIND || kLpTuned.count(num)) << num;
  if (best == "dual" || best == "defaults") {
    EXPECT_EQ(changed_params(env).size(), 1u);
  }
  if (best == "primal") {
    EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_LPMETHOD, &v), 0);
    EXPECT_EQ(v, 1);
  }
  EXPECT_TRUE(errors.empty()) << errors;
}

TEST_F(TuneNetlib, FixedMethodGivesDefaultsThenItsPricingTests) {
  auto f = files("netlib", {"afiro.mps", "sc50a.mps"});
  NEED(f);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, 60), 0);
  int tunestat = -1;
  ASSERT_EQ(tune_files(f, &tunestat, {VNT_PARAM_LPMETHOD}, {1}), 0) << errors;
  EXPECT_EQ(tunestat, 0);
  // Batch 1 "defaults" on both problems, then the primal pricing tests.
  EXPECT_EQ(test_names(out), (std::vector<std::string>{"defaults", "defaults", "primal_devex", "primal_partial",
                                                       "primal_steep", "simplex_perturb", "primal_devex",
                                                       "primal_partial", "primal_steep", "simplex_perturb"}));
  EXPECT_NE(out.find("\nMore tuning on problem '"), std::string::npos);
  int v = 0;
  EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_LPMETHOD, &v), 0);
  EXPECT_EQ(v, 1);
  // A fixed method of another kind (network) gets no pricing tests.
  out.clear();
  ASSERT_EQ(tune_files(f, &tunestat, {VNT_PARAM_LPMETHOD}, {3}), 0) << errors;
  EXPECT_EQ(test_names(out), (std::vector<std::string>{"defaults", "defaults"}));
}

TEST_F(TuneNetlib, TwoRunsGiveTheSameTestsAndChoice) {
  auto f = files("netlib", {"afiro.mps", "sc50b.mps"});
  NEED(f);
  std::vector<std::string> names[2];
  std::string best[2];
  for (int k = 0; k < 2; ++k) {
    out.clear();
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, 60), 0);
    int tunestat = -1;
    // CPU time of this process: the other processes of a loaded machine
    // cannot push a solve past 0.05 s.
    ASSERT_EQ(tune_files(f, &tunestat, {VNT_PARAM_CLOCKTYPE}, {1}), 0) << errors;
    names[k] = test_names(out);
    best[k] = best_test(out);
  }
  EXPECT_EQ(names[0], names[1]);
  // These LPs solve in far less than 0.05 s, which every run counts as: no
  // test beats the first by more than 0.5 %, so the first method test wins.
  EXPECT_EQ(best[0], "dual");
  EXPECT_EQ(best[1], "dual");
}

TEST_F(TuneNetlib, InMemoryProblemIsLeftUnchanged) {
  auto f = files("netlib", {"afiro.mps"});
  NEED(f);
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "afiro");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f[0].c_str(), nullptr), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  double obj0 = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj0), 0);
  const int it0 = VNTgetitcnt(env, lp);
  int tunestat = -1;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, 60), 0);
  ASSERT_EQ(VNTtuneparam(env, lp, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, &tunestat), 0)
      << errors;
  EXPECT_EQ(tunestat, 0);
  EXPECT_NE(out.find("\nTuning on problem '" + f[0] + "'\n"), std::string::npos) << out;
  // The solution of the caller's own solve is still there.
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj1 = 0;
  EXPECT_EQ(VNTgetobjval(env, lp, &obj1), 0);
  EXPECT_EQ(obj0, obj1);
  EXPECT_EQ(VNTgetitcnt(env, lp), it0);
  VNTfreeprob(env, &lp);
}

TEST_F(TuneNetlib, ArgumentErrorsAndEmptySet) {
  int tunestat = 7;
  // A null tuning-status pointer is refused.
  EXPECT_EQ(VNTtuneparamprobset(env, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                nullptr, nullptr),
            VNTERR_NULL_POINTER);
  int nums[1] = {VNT_PARAM_SCAIND};
  EXPECT_EQ(VNTtuneparamprobset(env, 0, nullptr, nullptr, -1, nums, nums, 0, nullptr, nullptr, 0, nullptr, nullptr,
                                &tunestat),
            VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(tunestat, 0);
  EXPECT_EQ(VNTtuneparamprobset(env, 0, nullptr, nullptr, 1, nums, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                nullptr, &tunestat),
            VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTtuneparamprobset(env, 2, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                nullptr, &tunestat),
            VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTtuneparam(env, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, &tunestat),
            VNTERR_NO_PROBLEM);
  // An empty set: nothing runs, the parameters become defaults + fixed.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 99), 0);
  int vals[1] = {1};
  tunestat = 7;
  errors.clear();
  EXPECT_EQ(VNTtuneparamprobset(env, 0, nullptr, nullptr, 1, nums, vals, 0, nullptr, nullptr, 0, nullptr, nullptr,
                                &tunestat),
            0);
  EXPECT_EQ(tunestat, 0);
  EXPECT_TRUE(out.find("Test '") == std::string::npos);
  EXPECT_EQ(changed_params(env), std::vector<int>{VNT_PARAM_SCAIND});
  // A file that cannot be read: its reader's error, once.
  char bad[] = "/nonexistent/tune.mps";
  char *names[1] = {bad};
  const int st = VNTtuneparamprobset(env, 1, names, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                     nullptr, &tunestat);
  EXPECT_NE(st, 0);
  EXPECT_NE(out.find("\nReading problem '/nonexistent/tune.mps' for tuning.\n"), std::string::npos);
}

TEST_F(TuneNetlib, MixedSetAndIllegalGoal) {
  auto mixed = files("netlib", {"afiro.mps"});
  auto mip = files("miplib", {"p0201.mps"});
  NEED(mixed);
  NEED(mip);
  mixed.push_back(mip[0]);
  int tunestat = -1;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 99), 0);
  EXPECT_EQ(tune_files(mixed, &tunestat), VNTERR_TUNE_MIXED);
  EXPECT_NE(errors.find("Mixed problem sets cannot be tuned"), std::string::npos) << errors;
  int v = 0;
  EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_ITLIM, &v), 0);
  EXPECT_EQ(v, 99);  // parameters as before the call on failure
  // Goal 2 (gap) has no meaning for LPs.
  errors.clear();
  ASSERT_EQ(VNTsetintparam(env, PRM_TUNING_GOAL, 2), 0);
  EXPECT_EQ(tune_files(files("netlib", {"afiro.mps"}), &tunestat), 1);
  EXPECT_EQ(tunestat, VNT_TUNE_ABORT);
  EXPECT_EQ(errors, "Illegal tuning goal");
  EXPECT_EQ(test_names(out).size(), 0u);
}

struct cbrecord {
  int calls = 0;
  double progress = -1, endtime = -1;
  int ret = 1;
  int sleepms = 0;
};

int tuning_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h) {
  auto *r = static_cast<cbrecord *>(h);
  ++r->calls;
  EXPECT_EQ(wherefrom, VNT_CALLBACK_TUNING);
  EXPECT_EQ(VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_TUNING_PROGRESS, &r->progress), 0);
  EXPECT_EQ(VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_ENDTIME, &r->endtime), 0);
  if (r->sleepms) std::this_thread::sleep_for(std::chrono::milliseconds(r->sleepms));
  return r->ret;
}

int lp_cb(VNTCENVptr, void *, int, void *h) {
  ++*static_cast<int *>(h);
  return 0;
}

TEST_F(TuneNetlib, CallbackAbortAndLimits) {
  auto f = files("netlib", {"afiro.mps", "sc50a.mps"});
  NEED(f);
  cbrecord r;
  ASSERT_EQ(VNTsettuningcallbackfunc(env, tuning_cb, &r), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 1000.0), 0);
  int tunestat = -1;
  double before = 0;
  VNTgettime(env, &before);
  EXPECT_EQ(tune_files(f, &tunestat), 0);
  EXPECT_EQ(tunestat, VNT_TUNE_ABORT);
  EXPECT_EQ(r.calls, 1);
  EXPECT_GE(r.progress, 0.0);
  EXPECT_LE(r.progress, 100.0);
  EXPECT_GE(r.endtime, before + 1000.0 - 1.0);
  EXPECT_LE(r.endtime, before + 1000.0 + 5.0);
  EXPECT_EQ(out.find("Best test"), std::string::npos);  // no report, no result
  EXPECT_TRUE(changed_params(env).empty());

  // The overall time runs out while the callback sleeps: status 2.
  r = cbrecord{};
  r.ret = 0;
  r.sleepms = 60;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 0.05), 0);
  out.clear();
  EXPECT_EQ(tune_files(f, &tunestat), 0) << errors;
  EXPECT_EQ(tunestat, VNT_TUNE_TILIM);
  EXPECT_LE(r.calls, 2);

  // The tick limit of the call: status 3. The whole call spends between 1
  // and 1.5 ticks when every test runs, but on a loaded machine the tests
  // slower than the defaults are skipped on the second problem, so a limit
  // near the total may never be reached. 0.1 ticks run out within the runs
  // on the first problem, which are never skipped; the overall time limit
  // goes back up so that 0.05 s cannot end the call first.
  ASSERT_EQ(VNTsettuningcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 1000.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, 0.1), 0);
  out.clear();
  EXPECT_EQ(tune_files(f, &tunestat), 0) << errors;
  EXPECT_EQ(tunestat, VNT_TUNE_DETTILIM);
}

TEST_F(TuneNetlib, OtherCallbacksAreClearedAndComeBack) {
  auto f = files("netlib", {"afiro.mps"});
  NEED(f);
  int lpcalls = 0;
  ASSERT_EQ(VNTsetlpcallbackfunc(env, lp_cb, &lpcalls), 0);
  int tunestat = -1;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, 60), 0);
  ASSERT_EQ(tune_files(f, &tunestat), 0) << errors;
  EXPECT_EQ(warnings, "Warning: callbacks are ignored during tuning.\n");
  EXPECT_EQ(lpcalls, 0);
  VNTCALLBACKFUNC fn = nullptr;
  void *h = nullptr;
  ASSERT_EQ(VNTgetlpcallbackfunc(env, &fn, &h), 0);
  EXPECT_EQ(fn, &lp_cb);
  EXPECT_EQ(h, &lpcalls);
}

TEST_F(TuneNetlib, QpSetGetsTheQpTests) {
  auto f = files("qp", {"hs21.qps", "hs35.qps", "qptest.qps"});
  NEED(f);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, 60), 0);
  int tunestat = -1;
  ASSERT_EQ(tune_files(f, &tunestat), 0) << errors;
  EXPECT_EQ(tunestat, 0);
  const std::vector<std::string> names = test_names(out);
  ASSERT_EQ(names.size(), 9u) << out;
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"barrier", "dual", "primal"}));
  EXPECT_FALSE(best_test(out).empty()) << out;
  for (int num : changed_params(env)) EXPECT_EQ(num, VNT_PARAM_QPMETHOD);
  // A fixed QP method: "defaults" only.
  out.clear();
  ASSERT_EQ(tune_files(f, &tunestat, {VNT_PARAM_QPMETHOD}, {2}), 0) << errors;
  EXPECT_EQ(test_names(out), (std::vector<std::string>{"defaults", "defaults", "defaults"}));
}

}  // namespace
