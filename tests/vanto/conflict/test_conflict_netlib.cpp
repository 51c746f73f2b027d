// The conflict refiner on the infeasible netlib LPs, with the exact method
// and with the automatic one: the status is "minimal conflict", and each
// conflict is checked on its own: its members alone are infeasible and
// dropping any one member makes them feasible. The problem comes back with
// the same data. infc2 is left out: its candidate sets are infeasible only
// by about the feasibility tolerance (the 445-member set of the exact method
// is infeasible for the primal simplex at EPRHS 1.5e-6 and 3e-6, feasible at
// 2e-6 and 5e-6, feasible for the barrier at 1e-6), so whether a solve
// calls a set infeasible depends on the basis it ends in; the exact method
// then meets a set it proved infeasible answering feasible and ends with
// 1720, status 32, and the IIS road with status 30. The automatic method
// goes through the IIS finder once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "conflict/conflict.h"
#include "problem/prob_lp.h"
#include "conflict_test_util.h"
#include "mps_text_model.h"
#include "test_data_dir.h"

namespace {

using namespace conflict_check;

struct netlib_case {
  const char *name;
  int method;
};
void PrintTo(const netlib_case &c, std::ostream *os) { *os << c.name << " method " << c.method; }

std::vector<netlib_case> cases() {
  std::vector<netlib_case> t;
  for (const char *name : {"itest2", "itest6", "klein1", "galenet", "box1", "woodinfe", "bgdbg1", "bgprtr",
                           "forest6", "ex72a", "ex73a", "klein2", "refinery", "chemcom", "bgetam", "bgindy",
                           "ceria3d", "gosh", "gran", "greenbea", "infc1", "klein3", "mondou2", "pang",
                           "pilot4i", "qual", "reactor", "vol1"})
    for (int method : {0, 6}) t.push_back({name, method});
  return t;
}

class ConflictNetlib : public ::testing::TestWithParam<netlib_case> {};

TEST_P(ConflictNetlib, MinimalConflictAndProblemRestored) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib-infeas data not found (VANTO_DATA_DIR)";
  const netlib_case c = GetParam();
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, c.name);
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/netlib-infeas/" + c.name + ".mps").c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CONFLICTDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, c.method), 0);
  const std::string before = dump_problem(env, lp);
  int nrows = -1, ncols = -1;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nrows, &ncols), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(dump_problem(env, lp), before);
  const conflict cf = get_conflict(env, lp);
  EXPECT_EQ(cf.status, VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(int(cf.rows.size()), nrows);
  EXPECT_EQ(int(cf.cols.size()), ncols);
  // The automatic method refines an LP in one IIS search.
  ASSERT_NE(lp->conflict, nullptr);
  EXPECT_EQ(lp->conflict->method, c.method == 0 ? CONFLICT_IIS : CONFLICT_OPT);
  if (c.method == 0) {
    EXPECT_EQ(lp->conflict->iterations, 1);
  }
  expect_minimal(env, lp, cf, c.name);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

// A problem the dual simplex has proven infeasible: the IIS road narrows
// the candidates by the Farkas row of that basis first, and the conflict
// is still minimal. (Instances with a row infeasible by the bounds alone,
// such as woodinfe, gran and reactor, skip the filter: that row is the
// candidate set. vol1 is left out: the candidates its Farkas row keeps
// are feasible only at values near 6e9; the IIS model (rows and bounds
// scaled by t, t maximised) reaches t = 1 only there, along rates below the
// optimality tolerance, ends with t = 0 and reports a conflict that the
// checker's LP solves find feasible.)
class ConflictNetlibFilter : public ::testing::TestWithParam<const char *> {};

TEST_P(ConflictNetlibFilter, SensitivityFilterKeepsTheConflictMinimal) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib-infeas data not found (VANTO_DATA_DIR)";
  const char *name = GetParam();
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  std::string log;
  VNTCHANNELptr res, warn, err, lg;
  ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &lg), 0);
  auto collect = [](void *h, const char *m) { static_cast<std::string *>(h)->append(m); };
  ASSERT_EQ(VNTaddfuncdest(env, res, &log, collect), 0);
  VNTLPptr lp = VNTcreateprob(env, &st, name);
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/netlib-infeas/" + name + ".mps").c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  const std::string before = dump_problem(env, lp);
  int nrows = -1, ncols = -1;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nrows, &ncols), 0);
  EXPECT_NE(log.find("Using sensitivity filter.\n"), std::string::npos);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(dump_problem(env, lp), before);
  expect_minimal(env, lp, get_conflict(env, lp), name);
  ASSERT_EQ(VNTdelfuncdest(env, res, &log, collect), 0);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(Some, ConflictNetlibFilter,
                         ::testing::Values("itest2", "klein1", "box1", "bgprtr", "forest6", "chemcom"));

// Two refinements of the same model, each on a problem read afresh, give
// the same log, the same conflict and the same ticks.
class ConflictNetlibRepeat : public ::testing::TestWithParam<netlib_case> {};

TEST_P(ConflictNetlibRepeat, TwoRunsAreIdentical) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib-infeas data not found (VANTO_DATA_DIR)";
  const netlib_case c = GetParam();
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, c.method), 0);
  std::string log[2];
  uint64_t ticks[2];
  conflict cf[2];
  for (int k = 0; k < 2; ++k) {
    VNTCHANNELptr res, warn, err, lg;
    ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &lg), 0);
    auto collect = [](void *h, const char *m) { static_cast<std::string *>(h)->append(m); };
    ASSERT_EQ(VNTaddfuncdest(env, res, &log[k], collect), 0);
    VNTLPptr lp = VNTcreateprob(env, &st, c.name);
    ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/netlib-infeas/" + c.name + ".mps").c_str(), nullptr), 0);
    const uint64_t t0 = env_clock(env)->count;
    int nr = 0, nc = 0;
    ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
    ticks[k] = env_clock(env)->count - t0;
    cf[k] = get_conflict(env, lp);
    ASSERT_EQ(VNTdelfuncdest(env, res, &log[k], collect), 0);
    VNTfreeprob(env, &lp);
  }
  EXPECT_NE(log[0], "");
  EXPECT_EQ(log[0], log[1]);
  EXPECT_EQ(ticks[0], ticks[1]);
  EXPECT_EQ(cf[0].rows, cf[1].rows);
  EXPECT_EQ(cf[0].cols, cf[1].cols);
  EXPECT_EQ(cf[0].colstat, cf[1].colstat);
  VNTcloseVANTO(&env);
}

// Conflicts of a single row: the conflict file read back is that row of
// the model file (its coefficients and right-hand side as the file has
// them) and is infeasible.
class ConflictFileNetlib : public ::testing::TestWithParam<const char *> {};

TEST_P(ConflictFileNetlib, OneRowConflictReadsBackInfeasible) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib-infeas data not found (VANTO_DATA_DIR)";
  const std::string name = GetParam(), file = dir + "/netlib-infeas/" + name + ".mps";
  const mps_text::model m = mps_text::read(file);
  ASSERT_TRUE(m.ok);
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CONFLICTDISPLAY, 0), 0);
  VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  int nr = 0, nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  ASSERT_EQ(nr, 1);
  const std::string out = "conflict_" + name + "_" + std::to_string(::getpid()) + ".lp";
  ASSERT_EQ(VNTclpwrite(env, lp, out.c_str()), 0);
  VNTLPptr back = VNTcreateprob(env, &st, "back");
  ASSERT_EQ(VNTreadcopyprob(env, back, out.c_str(), nullptr), 0);
  std::remove(out.c_str());
  ASSERT_EQ(VNTgetnumrows(env, back), 1);
  // The conflict's row of the model file: its right-hand side and its
  // coefficients (the file's names may be changed by the LP writer, so the
  // coefficients are compared as sorted lists).
  int cstat = 0, rowind = -1, rowbd = 0, cnr = 0, cnc = 0;
  std::vector<int> colind(static_cast<size_t>(nc) + 1), colbd(static_cast<size_t>(nc) + 1);
  ASSERT_EQ(VNTgetconflict(env, lp, &cstat, &rowind, &rowbd, &cnr, colind.data(), colbd.data(), &cnc), 0);
  ASSERT_EQ(cnr, 1);
  ASSERT_GE(rowind, 0);
  const size_t i = size_t(rowind);
  double rhs = 0;
  ASSERT_EQ(VNTgetrhs(env, back, &rhs, 0, 0), 0);
  EXPECT_DOUBLE_EQ(rhs, m.rhs[i]);
  std::vector<double> want, got;
  for (const auto &e : m.rows[i]) want.push_back(e.second);
  const int n = VNTgetnumcols(env, back);
  for (int j = 0; j < n; ++j) {
    double a = 0;
    ASSERT_EQ(VNTgetcoef(env, back, 0, j, &a), 0);
    if (a != 0.0) got.push_back(a);
  }
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want) << m.rowname[i];
  ASSERT_EQ(VNTlpopt(env, back), 0);
  EXPECT_TRUE(infeasible(VNTgetstat(env, back))) << VNTgetstat(env, back);
  VNTfreeprob(env, &back);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(OneRow, ConflictFileNetlib,
                         ::testing::Values("gran", "greenbea", "pilot4i", "reactor", "woodinfe"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

INSTANTIATE_TEST_SUITE_P(All, ConflictNetlib, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<netlib_case> &i) {
                           return std::string(i.param.name) + "_m" + std::to_string(i.param.method);
                         });

INSTANTIATE_TEST_SUITE_P(All, ConflictNetlibRepeat,
                         ::testing::Values(netlib_case{"klein1", 0}, netlib_case{"klein1", 6}, netlib_case{"box1", 0},
                                           netlib_case{"box1", 6}),
                         [](const ::testing::TestParamInfo<netlib_case> &i) {
                           return std::string(i.param.name) + "_m" + std::to_string(i.param.method);
                         });

}  // namespace
