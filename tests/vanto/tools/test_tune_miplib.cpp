// Tuning of MIPs in memory: the rule tests chosen from the default run's
// figures, repeats on permuted copies, the caller's problem and MIP starts
// left alone, the abort of the default run and the repeat warning for
// models with general constraints.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/param.h"
#include "problem/prob_add.h"
#include "tools/tune.h"
#include "tune_test_util.h"

namespace {

using namespace tune_test;

class TuneMip : public TuneEnv {
 protected:
  VNTLPptr read(const char *name) {
    auto f = files("miplib", {name});
    if (f.empty()) return nullptr;
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name);
    EXPECT_EQ(VNTreadcopyprob(env, lp, f[0].c_str(), nullptr), 0);
    path = f[0];
    return lp;
  }
  int tune(VNTLPptr lp, int *tunestat) {
    return VNTtuneparam(env, lp, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, tunestat);
  }
  // The rule tests for the default runs of lp and its copies, made through
  // the engine directly with the base set the entry point uses.
  std::string path;
  std::vector<std::string> expected_rule_tests(VNTLPptr lp, int repeat) {
    tuneprobset set;
    std::vector<VNTLPptr> mine;
    int st = 0;
    mine.push_back(VNTcloneprob(env, lp, &st));
    tune_probset_add_problem(&set, env, mine.back());
    for (int j = 1; j < repeat; ++j) {
      mine.push_back(VNTcloneprob(env, lp, &st));
      VNTsetintparam(env, PRM_PERMUTE_SEED, 511 + j);
      EXPECT_EQ(prob_random_permute(env, mine.back()), 0);
      tune_probset_add_problem(&set, env, mine.back());
    }
    VNTsetintparam(env, PRM_PERMUTE_SEED, 0);
    paramset_ptr base = tune_make_set(&st);
    for (int num : {VNT_PARAM_ADVIND, VNT_PARAM_SOLNPOOLCAPACITY, VNT_PARAM_SIMDISPLAY, VNT_PARAM_BARDISPLAY,
                    VNT_PARAM_MIPDISPLAY, VNT_PARAM_NETDISPLAY, VNT_PARAM_SIFTDISPLAY, 1043})
      param_set_add_int(base.get(), num, 0);
    param_set_add_int(base.get(), VNT_PARAM_TUNINGDISPLAY, 0);
    tunetestlist list;
    tune_testlist_set_base(&list, base.get());
    tune_testlist_add(&list, nullptr, "defaults");
    std::unique_ptr<tuneresults> res;
    double progress = 0;
    int tunestat = 0;
    tunebatch b;
    b.t0 = 0;
    b.tunetilim = 20;
    b.mode = -3;
    EXPECT_EQ(tune_run_tests(env, &set, &list, b, &progress, &res, &tunestat), 0);
    tunesummary S;
    tune_summarize(res.get(), 0, &S);
    bool schedule = false, stop = false;
    EXPECT_EQ(tune_mip_rule_tests(env, &list, S, 20, false, &schedule, &stop), 0);
    EXPECT_FALSE(schedule);
    for (VNTLPptr &p : mine) VNTfreeprob(env, &p);
    param_reset_keep_screen(env);
    return std::vector<std::string>(list.names.begin() + 1, list.names.end());
  }
};

class TuneMiplib : public TuneMip, public ::testing::WithParamInterface<const char *> {};
using TuneMipSmall = TuneMip;

TEST_P(TuneMiplib, RuleTestsWithRepeats) {
  VNTLPptr lp = read(GetParam());
  if (!lp) GTEST_SKIP() << "miplib data not found (../shared/data)";
  // A MIP start of the caller stays on the caller's problem.
  const int n = VNTgetnumcols(env, lp);
  std::vector<int> idx(static_cast<size_t>(n));
  std::vector<double> val(static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
  int beg = 0, effort = 0;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, n, &beg, idx.data(), val.data(), &effort, nullptr), 0);
  const std::vector<std::string> rules = expected_rule_tests(lp, 2);
  ASSERT_FALSE(rules.empty());
  out.clear();

  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_TUNINGREPEAT, 2), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, 20), 0);
  int tunestat = -1;
  ASSERT_EQ(tune(lp, &tunestat), 0) << errors;
  EXPECT_EQ(tunestat, 0);
  EXPECT_NE(out.find("\nTuning on problem '" + path + "'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nTuning on problem 'copy1'\n"), std::string::npos);
  EXPECT_NE(out.find("\nMore tuning on problem 'copy1'\n"), std::string::npos);
  EXPECT_NE(out.find("  Objective = "), std::string::npos);
  // Batch 1: defaults on both; batch 2: the rule tests on both (a test may
  // be skipped on the copy when its time already exceeds the best total).
  const std::vector<std::string> names = test_names(out);
  ASSERT_GE(names.size(), 2 + rules.size());
  EXPECT_EQ(names[0], "defaults");
  EXPECT_EQ(names[1], "defaults");
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.begin() + 2 + long(rules.size())), rules);
  for (size_t i = 2 + rules.size(); i < names.size(); ++i)
    EXPECT_NE(std::find(rules.begin(), rules.end(), names[i]), rules.end()) << names[i];
  const std::string best = best_test(out);
  ASSERT_FALSE(best.empty()) << out;
  // The parameters: defaults plus the chosen rule test's settings.
  const std::set<int> rule_params = {VNT_PARAM_STARTALG, VNT_PARAM_SUBALG, VNT_PARAM_CUTPASS,  VNT_PARAM_HEURFREQ,
                                     VNT_PARAM_VARSEL,   VNT_PARAM_FRACCUTS, VNT_PARAM_RINSHEUR, VNT_PARAM_BTTOL,
                                     VNT_PARAM_BRDIR,    VNT_PARAM_PROBE,  VNT_PARAM_FLOWPATHS, VNT_PARAM_FLOWCOVERS,
                                     VNT_PARAM_COVERS,   VNT_PARAM_GUBCOVERS, VNT_PARAM_CLIQUES, VNT_PARAM_MIRCUTS,
                                     VNT_PARAM_IMPLBD,   VNT_PARAM_ZEROHALFCUTS, VNT_PARAM_MCFCUTS};
  const std::vector<int> changed = changed_params(env);
  for (int num : changed) EXPECT_TRUE(rule_params.count(num)) << num;
  if (best == "defaults") {
    EXPECT_TRUE(changed.empty());
  }
  // The caller's problem: no solution of the runs, its MIP start kept.
  EXPECT_EQ(VNTgetstat(env, lp), 0);
  EXPECT_EQ(VNTgetnummipstarts(env, lp), 1);
  VNTfreeprob(env, &lp);
}

INSTANTIATE_TEST_SUITE_P(Models, TuneMiplib, ::testing::Values("p0201.mps", "p0548.mps"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                           return std::string(i.param).substr(0, 5);
                         });

// min -y  s.t. y = |x|, x integer in [-3, 2], plus a knapsack row on two
// binaries: a MIP with a general constraint (kind 9).
VNTLPptr small_abs_mip(VNTENVptr env) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "absmip");
  const double obj[4] = {0, -1, -1, -1}, lb[4] = {-3, 0, 0, 0}, ub[4] = {2, 10, 1, 1};
  const char ctype[4] = {'I', 'C', 'B', 'B'};
  EXPECT_EQ(VNTnewcols(env, lp, 4, obj, lb, ub, ctype, nullptr), 0);
  const double rhs = 1;
  const char sense = 'L';
  const int beg = 0, ind[2] = {2, 3};
  const double val[2] = {1, 1};
  EXPECT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
  EXPECT_EQ(VNTEaddabs(env, lp, 1, 0, nullptr), 0);
  return lp;
}

int abort_cb(VNTCENVptr, void *, int, void *h) {
  ++*static_cast<int *>(h);
  return 1;
}

TEST_F(TuneMipSmall, GeneralConstraintsAndAbortedDefaultRun) {
  VNTLPptr lp = small_abs_mip(env);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double opt = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &opt), 0);
  EXPECT_EQ(opt, -4.0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_TUNINGREPEAT, 3), 0);
  int tunestat = -1;
  ASSERT_EQ(tune(lp, &tunestat), 0) << errors;
  EXPECT_EQ(tunestat, 0);
  EXPECT_NE(warnings.find("Warning:  no tuning repeats due to general constraints.\n"), std::string::npos);
  EXPECT_EQ(out.find("copy1"), std::string::npos);
  EXPECT_EQ(test_names(out)[0], "defaults");
  EXPECT_NE(out.find("  Objective = -4   Best bound = "), std::string::npos) << out;
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);  // the caller's solve is kept

  // The tuning callback stops the default run: no report, no result.
  int calls = 0;
  out.clear();
  ASSERT_EQ(VNTsettuningcallbackfunc(env, abort_cb, &calls), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPEMPHASIS, 1), 0);  // not fixed: reset afterwards
  ASSERT_EQ(tune(lp, &tunestat), 0) << errors;
  EXPECT_EQ(tunestat, VNT_TUNE_ABORT);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(out.find("Best test"), std::string::npos);
  EXPECT_TRUE(changed_params(env).empty());
  VNTfreeprob(env, &lp);
}

// The schedule of short tests for a hard default run, on a small model
// with a made-up summary: the starting tests, one dimension after the
// other, combinations, and up to three long tests handed to the main list.
TEST_F(TuneMipSmall, ScheduleBuildsShortAndLongTests) {
  VNTLPptr lp = small_abs_mip(env);
  tuneprobset set;
  ASSERT_EQ(tune_probset_add_problem(&set, env, lp), 0);
  tunetestlist mainlist;
  ASSERT_EQ(tune_testlist_add(&mainlist, nullptr, "defaults"), 0);
  std::unique_ptr<tuneresults> res;
  double progress = 0;
  int tunestat = 0;
  tunebatch b;
  b.tunetilim = 10;
  b.mode = -3;
  ASSERT_EQ(tune_run_tests(env, &set, &mainlist, b, &progress, &res, &tunestat), 0);
  tunesummary S;
  S.count = 1, S.nodes = 5000, S.finishedtime = 2, S.columns = 4, S.rows = 1, S.iterations = 1e9;
  S.cutgain = 0.6, S.treegain = 0.1, S.incumbents = 3;
  tunecall c;
  c.tunetilim = 10;
  out.clear();
  ASSERT_EQ(tune_mip_schedule(env, &set, &mainlist, c, res.get(), S, &progress, &tunestat), 0);
  EXPECT_EQ(tunestat, 0);
  // The short tests as they were run: short1, short2 (iteration-heavy
  // default run: primal node LPs), then numbered tests.
  const std::vector<std::string> names = test_names(out);
  ASSERT_GE(names.size(), 2u + 7u);
  EXPECT_EQ(names[0], "short1");
  EXPECT_EQ(names[1], "short2");
  EXPECT_EQ(names[2], "short_test3");
  // Two starting tests, levels 3-9 of the cuts, 1-3 of the heuristics (few
  // incumbents), 4 probing levels, 1 branching level, and the 8
  // combinations of keep counts {3, 2, 2, 2}.
  EXPECT_EQ(names.size(), 25u);
  EXPECT_GE(progress, 0.0);
  EXPECT_LE(progress, 100.0);
  ASSERT_GE(mainlist.count(), 2);
  ASSERT_LE(mainlist.count(), 4);
  for (int t = 1; t < mainlist.count(); ++t) EXPECT_EQ(mainlist.names[size_t(t)], "long_test" + std::to_string(t));
  param_reset_keep_screen(env);
  VNTfreeprob(env, &lp);
}

}  // namespace
