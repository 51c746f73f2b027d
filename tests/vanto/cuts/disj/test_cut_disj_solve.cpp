// Disjunctive and objective-disjunction cuts through VNTmipopt with one
// family on and every other family off (one thread, no heuristics): root
// bounds at node limit 0 against the bound without the family, the caller's
// parameters after the solve, and the optima of full solves.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "cuts/cut_disj.h"
#include "cuts/loop/cutloop_settings.h"
#include "mip/mip_testutil.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

using cutloop_test::k_families;
constexpr int kObjDisjParam = PRM_OBJDISJ_CUTS;

struct DisjRun {
  int stat = 0;
  double bound = 1e75, obj = 0;
  int disj = 0, objdisj = 0;
  double epopt = 0;
  int fastmip = 0;
};

// The caller's values that the separators change for their own solves.
constexpr double kCallerEpopt = 3e-6;
constexpr int kCallerFastmip = 1;

class DisjSolve : public MipEnv {
 protected:
  void TearDown() override {
    cut_disj_set_improve(env, true);
    MipEnv::TearDown();
  }
  // disj: DISJCUTS; objdisj: hidden 2081 (-1 off); rootonly: node limit 0.
  DisjRun run(const std::string &f, int disj, int objdisj, bool rootonly, int candlim = 10, double tilim = 120) {
    DisjRun r;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    EXPECT_EQ(VNTsetdefaults(env), 0);
    for (int p : k_families) {
      EXPECT_EQ(VNTsetintparam(env, p, p == VNT_PARAM_DISJCUTS ? disj : -1), 0);
    }
    EXPECT_EQ(VNTsetintparam(env, kObjDisjParam, objdisj), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_STRONGCANDLIM, candlim), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, tilim), 0);
    EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, kCallerEpopt), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_FASTMIP, kCallerFastmip), 0);
    if (rootonly) {
      EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    } else {
      EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
    }
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    r.stat = VNTgetstat(env, lp);
    if (VNTgetbestobjval(env, lp, &r.bound) != 0) r.bound = 1e75;
    if (r.stat == VNTMIP_OPTIMAL || r.stat == VNTMIP_OPTIMAL_TOL) {
      EXPECT_EQ(VNTgetobjval(env, lp, &r.obj), 0);
    }
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_DISJ, &r.disj), 0);
    EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_OBJDISJ, &r.objdisj), 0);
    EXPECT_EQ(VNTgetdblparam(env, VNT_PARAM_EPOPT, &r.epopt), 0);
    EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_FASTMIP, &r.fastmip), 0);
    return r;
  }
};

bool known_optimum(const std::string &name, double *opt) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.name == name && r.known()) {
      *opt = r.optimum();
      return true;
    }
  return false;
}

struct DisjModel {
  const char *name;
  bool rises;  // the root bound rises with the cuts (stein27's stays at 13 within the loop's five rounds)
};

class DisjCutsMiplib : public DisjSolve, public ::testing::WithParamInterface<DisjModel> {};

TEST_P(DisjCutsMiplib, RootBoundRisesAndOptimumStays) {
  const std::string name = GetParam().name;
  const std::string f = vanto_data_dir() + "/miplib/" + name + ".mps";
  double opt = 0;
  if (!known_optimum(name, &opt) || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  const double tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
  const DisjRun off = run(f, -1, -1, true);
  const DisjRun on = run(f, 3, -1, true);
  const disjstats ds = cut_disj_last_stats(env);
  RecordProperty("improvement_iterations", ds.improve_its);
  RecordProperty("shallower", ds.shallower);
  EXPECT_EQ(ds.shallower, 0);  // the step never makes the branch-1 inequality shallower
  // Inside the call the tolerance is 1% of the caller's and FASTMIP 0.
  EXPECT_DOUBLE_EQ(ds.epopt, 0.01 * kCallerEpopt);
  EXPECT_EQ(ds.fastmip, 0);
  RecordProperty("bound_off", std::to_string(off.bound));
  RecordProperty("bound_on", std::to_string(on.bound));
  RecordProperty("cuts", on.disj);
  EXPECT_GT(on.disj, 0);
  if (GetParam().rises) {
    EXPECT_GT(on.bound, off.bound + tol);
  }
  EXPECT_GE(on.bound, off.bound - tol);
  EXPECT_LE(on.bound, opt + tol);
  EXPECT_EQ(on.epopt, kCallerEpopt);
  EXPECT_EQ(on.fastmip, kCallerFastmip);
  // Without the improvement step the cuts come from the branch bases alone.
  cut_disj_set_improve(env, false);
  const DisjRun plain = run(f, 3, -1, true);
  cut_disj_set_improve(env, true);
  RecordProperty("bound_plain", std::to_string(plain.bound));
  EXPECT_GE(on.bound, plain.bound - tol);
  EXPECT_LE(plain.bound, opt + tol);
  const DisjRun full = run(f, 3, -1, false);
  ASSERT_EQ(full.stat, VNTMIP_OPTIMAL);
  EXPECT_NEAR(full.obj, opt, tol);
  EXPECT_EQ(full.epopt, kCallerEpopt);
  EXPECT_EQ(full.fastmip, kCallerFastmip);
}

// The moderate and aggressive settings run disjunctive rounds of their own
// (one and two): cuts on every model, a valid root bound, the same figures
// on a repeat, and the optimum of the full solve.
TEST_P(DisjCutsMiplib, ModerateAndAggressiveSettingsSeparate) {
  const std::string name = GetParam().name;
  const std::string f = vanto_data_dir() + "/miplib/" + name + ".mps";
  double opt = 0;
  if (!known_optimum(name, &opt) || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  const double tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
  const DisjRun off = run(f, -1, -1, true);
  EXPECT_EQ(off.disj, 0);
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    const DisjRun on = run(f, level, -1, true);
    RecordProperty("bound_" + std::to_string(level), std::to_string(on.bound));
    RecordProperty("cuts_" + std::to_string(level), on.disj);
    EXPECT_GT(on.disj, 0);
    EXPECT_GE(on.bound, off.bound - tol);
    EXPECT_LE(on.bound, opt + tol);
    EXPECT_EQ(on.epopt, kCallerEpopt);
    EXPECT_EQ(on.fastmip, kCallerFastmip);
    const DisjRun again = run(f, level, -1, true);
    EXPECT_EQ(again.disj, on.disj);
    EXPECT_EQ(again.bound, on.bound);
  }
  const DisjRun full = run(f, 1, -1, false);
  ASSERT_EQ(full.stat, VNTMIP_OPTIMAL);
  EXPECT_NEAR(full.obj, opt, tol);
}

INSTANTIATE_TEST_SUITE_P(Models, DisjCutsMiplib,
                         ::testing::Values(DisjModel{"p0033", true}, DisjModel{"p0201", true},
                                           DisjModel{"stein27", false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

class ObjDisjMiplib : public DisjSolve, public ::testing::WithParamInterface<const char *> {};

// Hidden 2081 adds the objective disjunctions to the final stage of the
// root loop; the loop itself runs for a user-cut callback that adds
// nothing, every family off, so the objective disjunctions are alone.
TEST_P(ObjDisjMiplib, OneCutPerCallAndOptimumStays) {
  const std::string name = GetParam();
  const std::string f = vanto_data_dir() + "/miplib/" + name + ".mps";
  double opt = 0;
  if (!known_optimum(name, &opt) || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  const double tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
  auto nothing = [](VNTCENVptr, void *, int, void *, int *) { return 0; };
  ASSERT_EQ(VNTsetusercutcallbackfunc(env, nothing, nullptr), 0);
  const DisjRun off = run(f, -1, -1, true, 1);
  cut_objdisj_reset_stats(env);
  const DisjRun on = run(f, -1, 1, true, 1);
  EXPECT_EQ(on.disj, 0);
  const objdisjstats os = cut_objdisj_stats(env);
  EXPECT_EQ(off.objdisj, 0);
  EXPECT_GT(on.objdisj, 0);
  EXPECT_GT(os.calls, 0);
  EXPECT_LE(os.maxcuts, 1);
  EXPECT_GE(on.bound, off.bound - tol);
  EXPECT_LE(on.bound, opt + tol);
  const DisjRun full = run(f, -1, 1, false, 1);
  ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(full.stat, VNTMIP_OPTIMAL);
  EXPECT_NEAR(full.obj, opt, tol);
}

INSTANTIATE_TEST_SUITE_P(Models, ObjDisjMiplib, ::testing::Values("p0033", "p0201"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace

namespace {

std::vector<optimal_row> miplib_known() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.known()) out.push_back(r);
  return out;
}

std::string test_name(const std::string &name) {
  std::string n = name;
  for (char &ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// Instances whose root with disjunctive rounds takes more than a few
// seconds here: only with VANTO_MIPLIB_ALL set.
const char *const k_long[] = {"10teams", "air04", "l152lav", "mod011", "nw04"};

class DisjCutsMiplibAll : public DisjSolve, public ::testing::WithParamInterface<optimal_row> {};

TEST_P(DisjCutsMiplibAll, RootBoundStaysValidAndParametersComeBack) {
  const optimal_row &row = GetParam();
  const std::string f = vanto_data_dir() + "/" + row.file;
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  for (const char *l : k_long)
    if (row.name == l && !std::getenv("VANTO_MIPLIB_ALL"))
      GTEST_SKIP() << row.name << ": a long root, run with VANTO_MIPLIB_ALL set";
  const DisjRun r = run(f, 3, 1, true, 10, 60);
  EXPECT_EQ(r.epopt, kCallerEpopt);
  EXPECT_EQ(r.fastmip, kCallerFastmip);
  if (r.bound >= 1e75) GTEST_SKIP() << "no bound within the limit";
  RecordProperty("root_bound", std::to_string(r.bound));
  RecordProperty("disj_cuts", r.disj);
  RecordProperty("objdisj_cuts", r.objdisj);
  const double opt = row.optimum(), sense = row.sense == "max" ? -1.0 : 1.0;
  EXPECT_LE(sense * (r.bound - opt), 1e-6 * std::fmax(1.0, std::fabs(opt)));
}

INSTANTIATE_TEST_SUITE_P(All, DisjCutsMiplibAll, ::testing::ValuesIn(miplib_known()),
                         [](const auto &info) { return test_name(info.param.name); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DisjCutsMiplibAll);

}  // namespace

namespace {

// Deterministic time limits that end the solve during the disjunctive
// rounds: the MIP ends with the time-limit status and the caller's
// parameters are back.
TEST_F(DisjSolve, DeadlineInsideTheSeparator) {
  const std::string f = vanto_data_dir() + "/miplib/p0201.mps";
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  for (double ticks : {50.0, 100.0, 200.0, 400.0}) {
    SCOPED_TRACE(ticks);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    for (int p : k_families) {
      ASSERT_EQ(VNTsetintparam(env, p, p == VNT_PARAM_DISJCUTS ? 3 : -1), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, kCallerEpopt), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FASTMIP, kCallerFastmip), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, ticks), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    const disjstats ds = cut_disj_last_stats(env);
    // The call that met the limit ended with its own stop status or, when a
    // branch solve met it first, with 0 (the loop's stop test follows).
    EXPECT_TRUE(ds.status == 0 || ds.status == VNTMIP_DETTIME_LIM_INFEAS) << ds.status;
    EXPECT_TRUE(stat == VNTMIP_DETTIME_LIM_FEAS || stat == VNTMIP_DETTIME_LIM_INFEAS) << stat;
    double e = 0;
    int fm = 0;
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPOPT, &e), 0);
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_FASTMIP, &fm), 0);
    EXPECT_EQ(e, kCallerEpopt);
    EXPECT_EQ(fm, kCallerFastmip);
  }
}

}  // namespace
