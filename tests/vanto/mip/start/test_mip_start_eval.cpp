// Evaluation of MIP starts through VNTmipopt: the report lines, check and
// sub-MIP levels, the lazy-constraint level rule, evaluate-only mode and the
// carried-over starts after the solve; p0033 and misc03 of the data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/mem.h"
#include "heur/heur_pointcheck.h"
#include "heur/heur_submip.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "mip/mip_testutil.h"
#include "presolve/pre.h"
#include "test_data_dir.h"

namespace {

// min -5 x1 - 4 x2 - 3 x3 over three knapsack rows, integers in [0, 3]; the
// optimum is x = (2, 0, 1) with -13.
const char *kModel =
    "Minimize\n obj: - 5 x1 - 4 x2 - 3 x3\nSubject To\n c1: 2 x1 + 3 x2 + x3 <= 5\n"
    " c2: 4 x1 + x2 + 2 x3 <= 11\n c3: 3 x1 + 4 x2 + 2 x3 <= 8\nBounds\n x1 <= 3\n x2 <= 3\n x3 <= 3\n"
    "General\n x1 x2 x3\nEnd\n";

class MipStartEval : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    path = (std::filesystem::temp_directory_path() / ("mipstart_eval_" + std::to_string(::getpid()) + ".lp")).string();
    std::ofstream(path) << kModel;
    load(path);
  }
  void TearDown() override {
    std::remove(path.c_str());
    MipEnv::TearDown();
  }
  void load(const std::string &file) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "start");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  }
  int add(std::vector<int> ind, std::vector<double> val, int level) {
    int beg = 0;
    return VNTaddmipstarts(env, lp, 1, int(ind.size()), &beg, ind.data(), val.data(), &level, nullptr);
  }
  bool printed(const std::vector<std::string> &lines, const std::string &text) {
    const std::string all = joined(lines);
    return all.find(text) != std::string::npos;
  }
  double objective() {
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
  std::string path;
};

TEST_F(MipStartEval, FeasibleCheckedStartDefinesTheIncumbent) {
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_MIPDISPLAY, 3), 0);
  ASSERT_EQ(add({0, 1, 2}, {2, 0, 1}, VNT_MIPSTART_CHECKFEAS), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(printed(results, "MIP start 'm1' defined solution with objective -13.0000.\n"));
  EXPECT_TRUE(printed(results, "1 of 1 MIP starts provided solutions.\n"));
  EXPECT_TRUE(printed(results, "MIP start 'm1' defined initial solution with objective -13.0000.\n"));
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  EXPECT_DOUBLE_EQ(objective(), -13.0);
}

// A start that reaches the solution limit ends the optimization at once,
// with and without the presolve road, unless polishing is requested.
TEST_F(MipStartEval, StartReachingTheSolutionLimitStops) {
  for (const int preind : {1, 0}) {
    SCOPED_TRACE(preind);
    load(path);
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1), 0);
    ASSERT_EQ(add({0, 1, 2}, {1, 1, 0}, VNT_MIPSTART_CHECKFEAS), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_SOL_LIM);
    EXPECT_DOUBLE_EQ(objective(), -9.0);
    EXPECT_EQ(VNTgetnodecnt(env, lp), 0);
    // With polishing requested the search goes on: stopped by the limit, it
    // polishes to the optimum.
    load(path);
    results.clear();
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHTIME, 100), 0);
    ASSERT_EQ(add({0, 1, 2}, {1, 1, 0}, VNT_MIPSTART_CHECKFEAS), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHTIME, 0), 0);
    EXPECT_TRUE(printed(results, "1 of 1 MIP starts provided solutions.\n"));
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    EXPECT_DOUBLE_EQ(objective(), -13.0);
  }
}

TEST_F(MipStartEval, StartViolatingARowGivesNoSolution) {
  ASSERT_EQ(add({0, 1, 2}, {3, 0, 0}, VNT_MIPSTART_CHECKFEAS), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(printed(warnings, "Warning:  No solution found from 1 MIP starts.\n"));
  EXPECT_FALSE(printed(results, "MIP starts provided solutions"));
  EXPECT_DOUBLE_EQ(objective(), -13.0);
}

// A start that yields no solution is no error at any level that solves it
// (the check, the fixed solve, the sub-MIP over the free columns, repair),
// with and without presolve: the warning says so, no error line reaches the
// error channel or the screen, and the search reaches the optimum. (The sub-MIP of the fixed
// solve was asked for the values it did not have: 1217 on the error
// channel, which the child environment shares.)
TEST_F(MipStartEval, StartWithoutASolutionWritesNoError) {
  const int levels[] = {VNT_MIPSTART_AUTO, VNT_MIPSTART_CHECKFEAS, VNT_MIPSTART_SOLVEFIXED, VNT_MIPSTART_SOLVEMIP,
                        VNT_MIPSTART_REPAIR};
  for (const int preind : {1, 0})
    for (const int level : levels) {
      SCOPED_TRACE(testing::Message() << "level " << level << " presolve " << preind);
      load(path);
      ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREIND, preind), 0);
      // x1 = 3 violates c1 and c3 whatever x2 and x3 are.
      ASSERT_EQ(add({0, 1, 2}, {3, 3, 3}, level), 0);
      errors.clear();
      warnings.clear();
      // With screen output on, as a user sees it: the sub-MIPs' child
      // environments print on standard output too.
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 1), 0);
      testing::internal::CaptureStdout();
      const int st = VNTmipopt(env, lp);
      const std::string screen = testing::internal::GetCapturedStdout();
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
      ASSERT_EQ(st, 0);
      EXPECT_EQ(joined(errors), "");
      EXPECT_EQ(screen.find("VANTO Error"), std::string::npos) << screen;
      EXPECT_TRUE(printed(warnings, "Warning:  No solution found from 1 MIP starts.\n")) << joined(warnings);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      EXPECT_DOUBLE_EQ(objective(), -13.0);
    }
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREIND, 1), 0);
}

// An advanced start of 0 ignores the starts, with and without presolve:
// neither the report of a feasible start nor the warning of a violating one.
TEST_F(MipStartEval, AdvancedStartZeroIgnoresTheStarts) {
  for (const int preind : {1, 0}) {
    SCOPED_TRACE(preind);
    load(path);
    results.clear();
    warnings.clear();
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
    ASSERT_EQ(add({0, 1, 2}, {1, 1, 0}, VNT_MIPSTART_CHECKFEAS), 0);
    ASSERT_EQ(add({0, 1, 2}, {3, 0, 0}, VNT_MIPSTART_CHECKFEAS), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_FALSE(printed(results, "MIP starts provided solutions"));
    EXPECT_FALSE(printed(warnings, "No solution found from"));
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    EXPECT_DOUBLE_EQ(objective(), -13.0);
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
}

TEST_F(MipStartEval, PartialStartIsCompletedBySubMip) {
  // Only x1 given at level 3: the sub-MIP over x2, x3 finds x3 = 1.
  ASSERT_EQ(add({0}, {2}, VNT_MIPSTART_SOLVEMIP), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(printed(results, "MIP start 'm1' defined initial solution with objective -13.0000.\n"));
  // The starts are evaluated before presolve, with and without it: presolve
  // tightens x1 to [0, 2], which would drop x1 = 3 from the level-4 start
  // below and let what is left give a solution.
  for (const int preind : {1, 0}) {
    SCOPED_TRACE(preind);
    // A level-4 start whose fixing is infeasible is kept for repair.
    load(path);
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(add({0, 1}, {3, 3}, VNT_MIPSTART_REPAIR), 0);
    results.clear();
    warnings.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(printed(warnings, "Warning:  No solution found from 1 MIP starts.\n"));
    EXPECT_FALSE(printed(results, "MIP starts provided solutions"));
    EXPECT_TRUE(printed(results, "Retaining values of one MIP start for possible repair.\n"));
    EXPECT_DOUBLE_EQ(objective(), -13.0);
    // Its values wait in the user's problem's solver state as one dense
    // vector; the start that gave a solution is not kept.
    load(path);
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(add({0, 1}, {3, 3}, VNT_MIPSTART_REPAIR), 0);
    ASSERT_EQ(add({0, 1, 2}, {2, 0, 1}, VNT_MIPSTART_SOLVEMIP), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_NE(lp->mip, nullptr);
    ASSERT_NE(lp->mip->state, nullptr);
    ASSERT_EQ(lp->mip->state->nstartvecs, 1);
    const double *v = lp->mip->state->startvecs[0];
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{3, 3, 0}));
  }
}

// On the presolve road the reduced problem's search starts from the start's
// solution and repair list, crushed into its columns: with heuristics and
// cuts off and a node limit of 0 nothing else gives it an incumbent (the
// knapsack's root LP is fractional, b = 1/4).
TEST_F(MipStartEval, ReducedSearchTakesTheStartSolution) {
  const std::string knap = path + ".knap.lp";
  std::ofstream(knap) << "Maximize\n obj: 10 a + 13 b + 7 c + 8 d\nSubject To\n w: 3 a + 4 b + 2 c + 3 d <= 6\n"
                         "Binaries\n a b c d\nEnd\n";
  load(knap);
  std::remove(knap.c_str());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  ASSERT_EQ(add({0, 1, 2, 3}, {1, 0, 1, 0}, VNT_MIPSTART_CHECKFEAS), 0);
  ASSERT_EQ(add({0, 1}, {1, 1}, VNT_MIPSTART_REPAIR), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_NODE_LIM_FEAS);
  EXPECT_DOUBLE_EQ(objective(), 17.0);
  // The stopped search keeps its record; its problem holds the incumbent.
  ASSERT_NE(lp->presolve, nullptr);
  vntlp *red = lp->presolve->reduced;
  ASSERT_NE(red, nullptr);
  ASSERT_NE(red->mip, nullptr);
  ASSERT_TRUE(mip_problem_has_incumbent(red));
  const int rn = red->lpdata->ncols;
  std::vector<double> rx(static_cast<size_t>(rn));
  ASSERT_EQ(mip_incumbent_copy_x(red->mip->state->incumbent, rx.data(), nullptr), 0);
  std::vector<double> x(4);
  ASSERT_EQ(VNTuncrushx(env, lp, x.data(), rx.data()), 0);
  EXPECT_EQ(x, (std::vector<double>{1, 0, 1, 0}));
  EXPECT_EQ(lp->mip->state->nstartvecs, 1);
  EXPECT_EQ(red->mip->state->nstartvecs, 1);
}

// With lazy constraints level 1 is raised to 2 (once), on the problem that
// holds them, with and without presolve.
TEST_F(MipStartEval, LazyConstraintsRaiseCheckFeasOnce) {
  for (const int preind : {1, 0}) {
    SCOPED_TRACE(preind);
    load(path);
    warnings.clear();
    results.clear();
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREIND, preind), 0);
    const double rhs = 3;
    const char sense = 'L';
    const int beg = 0, ind = 0;
    const double val = 1;
    ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 1, &rhs, &sense, &beg, &ind, &val, nullptr), 0);
    ASSERT_EQ(add({0, 1, 2}, {2, 0, 1}, VNT_MIPSTART_CHECKFEAS), 0);
    ASSERT_EQ(add({0, 1, 2}, {1, 0, 0}, VNT_MIPSTART_CHECKFEAS), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const std::string w = joined(warnings);
    const std::string text =
        "Warning: Effort level 'CheckFeas' is incompatible with lazy constraints.\n"
        "         Effort level increased to 'SolveFixed'.\n";
    ASSERT_NE(w.find(text), std::string::npos);
    EXPECT_EQ(w.find(text, w.find(text) + 1), std::string::npos);
    EXPECT_TRUE(printed(results, "2 of 2 MIP starts provided solutions.\n"));
  }
}

// The starts' outcomes and the final optimum against the model itself, with
// presolve on (it tightens x1 to [0, 2]) and off: the best completion of a
// start and the optimum are found by enumerating the integer points of the
// box [0, 3]^3 over the rows of kModel and the lazy row, and the point the
// solve returns is checked row by row.
TEST_F(MipStartEval, StartOutcomesAgreeWithTheModel) {
  const double rows[3][3] = {{2, 3, 1}, {4, 1, 2}, {3, 4, 2}};
  const double rhs[3] = {5, 11, 8};
  const double cost[3] = {-5, -4, -3};
  // Lazy row x1 + x3 <= 2: it cuts off the optimum (2, 0, 1) of kModel.
  auto feasible = [&](const double *x, bool lazy) {
    for (int i = 0; i < 3; ++i)
      if (rows[i][0] * x[0] + rows[i][1] * x[1] + rows[i][2] * x[2] > rhs[i] + 1e-9) return false;
    return !lazy || x[0] + x[2] <= 2 + 1e-9;
  };
  // The best objective with the given columns fixed (1e75 when none is feasible).
  auto best = [&](const std::vector<int> &ind, const std::vector<double> &val, bool lazy) {
    double z = 1e75;
    for (int a = 0; a <= 3; ++a)
      for (int b = 0; b <= 3; ++b)
        for (int c = 0; c <= 3; ++c) {
          const double x[3] = {double(a), double(b), double(c)};
          bool match = true;
          for (size_t k = 0; k < ind.size(); ++k) match = match && x[ind[k]] == val[k];
          if (match && feasible(x, lazy)) z = std::min(z, cost[0] * a + cost[1] * b + cost[2] * c);
        }
    return z;
  };
  struct row {
    const char *what;
    int level;
    std::vector<int> ind;
    std::vector<double> val;
    bool lazy;
  } cases[] = {
      {"repair start outside the tightened bound of x1", VNT_MIPSTART_REPAIR, {0, 1}, {3, 0}, false},
      {"repair start inside the tightened bound", VNT_MIPSTART_REPAIR, {0}, {1}, false},
      {"sub-MIP start at the tightened bound", VNT_MIPSTART_SOLVEMIP, {0}, {2}, false},
      {"checked start raised to a fixed solve, violating the lazy row", VNT_MIPSTART_CHECKFEAS, {0, 1, 2}, {2, 0, 1},
       true},
      {"checked start raised to a fixed solve, within the lazy row", VNT_MIPSTART_CHECKFEAS, {0, 1, 2}, {1, 0, 1},
       true},
      {"repair start outside the tightened bound, with the lazy row", VNT_MIPSTART_REPAIR, {0}, {3}, true},
      {"sub-MIP start completed within the lazy row", VNT_MIPSTART_SOLVEMIP, {0}, {2}, true},
  };
  const std::string lazytext =
      "Warning: Effort level 'CheckFeas' is incompatible with lazy constraints.\n"
      "         Effort level increased to 'SolveFixed'.\n";
  for (const int preind : {1, 0})
    for (const row &r : cases) {
      SCOPED_TRACE(testing::Message() << r.what << ", presolve " << preind);
      load(path);
      results.clear();
      warnings.clear();
      ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREIND, preind), 0);
      if (r.lazy) {
        const double lrhs = 2;
        const char sense = 'L';
        const int beg = 0, ind[2] = {0, 2};
        const double val[2] = {1, 1};
        ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 2, &lrhs, &sense, &beg, ind, val, nullptr), 0);
      }
      ASSERT_EQ(add(r.ind, r.val, r.level), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const double zs = best(r.ind, r.val, r.lazy);
      if (zs < 1e75) {
        char line[128];
        std::snprintf(line, sizeof line, "MIP start 'm1' defined initial solution with objective %.4f.\n", zs);
        EXPECT_TRUE(printed(results, line)) << joined(results);
        EXPECT_FALSE(printed(warnings, "No solution found from")) << joined(warnings);
        EXPECT_FALSE(printed(results, "for possible repair"));
      } else {
        EXPECT_TRUE(printed(warnings, "Warning:  No solution found from 1 MIP starts.\n")) << joined(warnings);
        EXPECT_FALSE(printed(results, "MIP starts provided solutions")) << joined(results);
        EXPECT_EQ(printed(results, "Retaining values of one MIP start for possible repair.\n"),
                  r.level == VNT_MIPSTART_REPAIR);
      }
      EXPECT_EQ(printed(warnings, lazytext), r.lazy && r.level == VNT_MIPSTART_CHECKFEAS);
      // The optimum, as a point of the model.
      ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      std::vector<double> x(3);
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 2), 0);
      for (const double v : x) {
        EXPECT_NEAR(v, std::round(v), 1e-6);
        EXPECT_GE(v, -1e-9);
        EXPECT_LE(v, 3 + 1e-9);
      }
      EXPECT_TRUE(feasible(x.data(), r.lazy)) << x[0] << " " << x[1] << " " << x[2];
      const double zopt = best({}, {}, r.lazy);
      EXPECT_NEAR(cost[0] * x[0] + cost[1] * x[1] + cost[2] * x[2], zopt, 1e-6);
      EXPECT_NEAR(objective(), zopt, 1e-6);
    }
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREIND, 1), 0);
}

TEST_F(MipStartEval, EvaluateOnlyEndsWith104Or103) {
  struct row {
    std::vector<double> x;
    int stat;
  } rows[] = {{{2, 0, 1}, 104}, {{3, 0, 0}, 103}};
  for (const row &r : rows) {
    load(path);
    ASSERT_EQ(add({0, 1, 2}, r.x, VNT_MIPSTART_CHECKFEAS), 0);
    mipstart_set_evalonly(mipstart_store(lp), 1);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), r.stat);
    // Evaluate-only mode keeps the start for the next evaluation.
    EXPECT_EQ(VNTgetnummipstarts(env, lp), 1);
  }
}

TEST_F(MipStartEval, SolveReplacesStartsByCarriedOverStarts) {
  ASSERT_EQ(add({0, 1, 2}, {1, 0, 0}, VNT_MIPSTART_CHECKFEAS), 0);
  ASSERT_EQ(add({0}, {0}, VNT_MIPSTART_SOLVEMIP), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int n = VNTgetnummipstarts(env, lp);
  EXPECT_EQ(n, VNTgetsolnpoolnumsolns(env, lp));
  ASSERT_GT(n, 0);
  int nz = 0, sur = 0;
  std::vector<int> beg(static_cast<size_t>(n)), ind(static_cast<size_t>(3 * n)), lev(static_cast<size_t>(n), 9);
  std::vector<double> val(static_cast<size_t>(3 * n));
  ASSERT_EQ(VNTgetmipstarts(env, lp, &nz, beg.data(), ind.data(), val.data(), lev.data(), 3 * n, &sur, 0, n - 1), 0);
  EXPECT_EQ(nz, 3 * n);
  for (int k = 0; k < n; ++k) EXPECT_EQ(lev[size_t(k)], 0);
  // A second solve resumes nothing special: the carried-over starts are
  // evaluated like any other.
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_DOUBLE_EQ(objective(), -13.0);
}

// Out of memory in the solve, the optimization ends with 1001, drops the
// starts (none are carried over) and says so; a failure before the solve
// keeps them. The next solve starts afresh.
TEST_F(MipStartEval, OutOfMemoryDropsTheStarts) {
  // An LP failing for memory writes its basis recovery file into the
  // working directory: a scratch one.
  struct scratch_dir {
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mipstart_oom_" + std::to_string(::getpid()));
    scratch_dir() {
      std::filesystem::create_directories(dir);
      std::filesystem::current_path(dir);
    }
    ~scratch_dir() {
      std::filesystem::current_path(cwd);
      std::filesystem::remove_all(dir);
    }
  } scratch;
  int dropped = 0;
  for (int64_t k = 1; k < 600 && dropped < 3; k += 3) {
    SCOPED_TRACE(k);
    load(path);
    warnings.clear();
    ASSERT_EQ(add({0, 1, 2}, {1, 1, 0}, VNT_MIPSTART_CHECKFEAS), 0);
    mem_test_fail_at(k);
    const int st = VNTmipopt(env, lp);
    mem_test_fail_at(0);
    if (st != VNTERR_NO_MEMORY) continue;
    const bool warned = printed(warnings, "Warning: MIP starts not constructed because of out-of-memory status.\n");
    EXPECT_EQ(VNTgetnummipstarts(env, lp), warned ? 0 : 1);
    dropped += warned;
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_DOUBLE_EQ(objective(), -13.0);
  }
  EXPECT_GT(dropped, 0);
}

// ---- MIPLIB models ----------------------------------------------------------------------

class MipStartMiplib : public MipEnv {
 protected:
  bool load(const char *name) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) return false;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, name);
    EXPECT_EQ(st, 0);
    return VNTreadcopyprob(env, lp, (dir + "/miplib/" + name + ".mps").c_str(), nullptr) == 0;
  }
  std::vector<double> solve_x(double *z) {
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    const int n = VNTgetnumcols(env, lp);
    std::vector<double> x(static_cast<size_t>(n));
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetobjval(env, lp, z), 0);
    return x;
  }
};

TEST_F(MipStartMiplib, P0033OptimumAsCheckedStart) {
  if (!load("p0033")) GTEST_SKIP() << "MIPLIB data set not found (set VANTO_DATA_DIR)";
  double z = 0;
  const std::vector<double> x = solve_x(&z);
  ASSERT_NEAR(z, 3089.0, 1e-6);
  ASSERT_TRUE(load("p0033"));
  std::vector<int> ind(x.size());
  for (size_t j = 0; j < x.size(); ++j) ind[j] = int(j);
  int beg = 0, level = VNT_MIPSTART_CHECKFEAS;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, int(x.size()), &beg, ind.data(), x.data(), &level, nullptr), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const std::string out = joined(results);
  EXPECT_NE(out.find("1 of 1 MIP starts provided solutions.\n"), std::string::npos);
  EXPECT_NE(out.find("MIP start 'm1' defined initial solution with objective 3089.0000.\n"), std::string::npos);
  double z2 = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z2), 0);
  EXPECT_NEAR(z2, 3089.0, 1e-6);
}

TEST_F(MipStartMiplib, Misc03PartialStartSolvedBySubMip) {
  if (!load("misc03")) GTEST_SKIP() << "MIPLIB data set not found (set VANTO_DATA_DIR)";
  double z = 0;
  const std::vector<double> x = solve_x(&z);
  ASSERT_TRUE(load("misc03"));
  // Every second integer column of the optimum.
  const int n = VNTgetnumcols(env, lp);
  std::string ct(size_t(n), 'C');
  ASSERT_EQ(VNTgetctype(env, lp, ct.data(), 0, n - 1), 0);
  std::vector<int> ind;
  std::vector<double> val;
  int seen = 0;
  for (int j = 0; j < n; ++j)
    if (ct[size_t(j)] != 'C' && seen++ % 2 == 0) {
      ind.push_back(j);
      val.push_back(x[size_t(j)]);
    }
  int beg = 0, level = VNT_MIPSTART_SOLVEMIP;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, int(ind.size()), &beg, ind.data(), val.data(), &level, nullptr), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_NE(joined(results).find("1 of 1 MIP starts provided solutions.\n"), std::string::npos);
  double z2 = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z2), 0);
  EXPECT_GE(z2, z - 1e-6);
}

// The optimum given back as a level-1 start and half of its integer values
// as a level-3 start: the solve ends with the proved optimum. On air03 the
// start's cutoff lets the root fix most columns and restart; the second pass
// finds nothing better, which once came out as "unbounded" (118).
class MipStartMiplibOptima : public MipStartMiplib, public testing::WithParamInterface<const char *> {};

TEST_P(MipStartMiplibOptima, StartsOfTheOptimumEndProved) {
  const char *name = GetParam();
  if (!load(name)) GTEST_SKIP() << "MIPLIB data set not found (set VANTO_DATA_DIR)";
  double z = 0;
  const std::vector<double> x = solve_x(&z);
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  const int n = int(x.size());
  std::string ct(size_t(n), 'C');
  ASSERT_EQ(VNTgetctype(env, lp, ct.data(), 0, n - 1), 0);
  std::vector<int> all, half;
  std::vector<double> xhalf;
  for (int j = 0, k = 0; j < n; ++j) {
    all.push_back(j);
    if (ct[size_t(j)] != 'C' && k++ % 2 == 0) half.push_back(j), xhalf.push_back(std::round(x[size_t(j)]));
  }
  struct row {
    const std::vector<int> &ind;
    const std::vector<double> &val;
    int level;
  } rows[] = {{all, x, VNT_MIPSTART_CHECKFEAS}, {half, xhalf, VNT_MIPSTART_SOLVEMIP}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.level);
    ASSERT_TRUE(load(name));
    int beg = 0, level = r.level;
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, int(r.ind.size()), &beg, r.ind.data(), r.val.data(), &level, nullptr), 0);
    results.clear();
    double z2 = 0;
    solve_x(&z2);
    EXPECT_NE(joined(results).find("1 of 1 MIP starts provided solutions.\n"), std::string::npos);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    EXPECT_NEAR(z2, z, 1e-6 * (1 + std::fabs(z)));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, MipStartMiplibOptima, ::testing::Values("air03", "p0201", "misc03", "qnet1"));

// A start outside the bounds of its columns, at the two levels that solve
// a sub-MIP over what it leaves free: the entries out of bounds are set
// aside, the start-repair sub-MIP of the heuristics finds values for them,
// and under a solution limit of 1 the repaired point ends the solve. The
// point is checked on the model file by the independent reader, its report
// line against the objective recomputed from the file; presolve on and
// off, one and several threads.
TEST_F(MipStartMiplib, StartOutsideItsBoundsIsRepaired) {
  struct model {
    const char *name;
    int stride;  // every stride-th integer column of the optimum gets a value out of its bounds
  } models[] = {{"p0033", 3}, {"misc03", 4}};
  for (const model &mo : models) {
    if (!load(mo.name)) GTEST_SKIP() << "MIPLIB data set not found (set VANTO_DATA_DIR)";
    const std::string file = vanto_data_dir() + "/miplib/" + mo.name + ".mps";
    double zopt = 0;
    const std::vector<double> xopt = solve_x(&zopt);
    const int n = int(xopt.size());
    std::string ct(size_t(n), 'C');
    std::vector<double> ub(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetctype(env, lp, ct.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    std::vector<int> ind;
    std::vector<double> val;
    int outside = 0;
    for (int j = 0, k = 0; j < n; ++j) {
      if (ct[size_t(j)] == 'C') continue;
      ind.push_back(j);
      const bool out = k++ % mo.stride == 0 && ub[size_t(j)] < 1e20;
      val.push_back(out ? ub[size_t(j)] + 1 : std::round(xopt[size_t(j)]));
      outside += out;
    }
    ASSERT_GT(outside, 0);
    for (const int level : {VNT_MIPSTART_SOLVEMIP, VNT_MIPSTART_REPAIR})
      for (const int preind : {1, 0})
        for (const int threads : {1, 4}) {
          SCOPED_TRACE(testing::Message() << mo.name << " level " << level << " presolve " << preind << " threads "
                                          << threads);
          ASSERT_TRUE(load(mo.name));
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 3), 0);
          ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1), 0);
          int beg = 0, lev = level;
          ASSERT_EQ(VNTaddmipstarts(env, lp, 1, int(ind.size()), &beg, ind.data(), val.data(), &lev, nullptr), 0);
          results.clear();
          const int64_t before = env->stats.startsubmips;
          ASSERT_EQ(VNTmipopt(env, lp), 0);
          EXPECT_GT(env->stats.startsubmips, before);
          EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_SOL_LIM);
          std::vector<double> x(static_cast<size_t>(n));
          ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
          heur_check_point_on_model(env, lp, file, x);
          const double z = heur_model_of_file(file).objective(x.data());
          double zrep = 0;
          ASSERT_EQ(VNTgetobjval(env, lp, &zrep), 0);
          EXPECT_NEAR(zrep, z, 1e-6 * (1 + std::fabs(z)));
          EXPECT_GE(z, zopt - 1e-6 * (1 + std::fabs(zopt)));
          char line[128];
          std::snprintf(line, sizeof line, "MIP start 'm1' defined solution with objective %.4f.\n", z);
          const std::string out = joined(results);
          EXPECT_NE(out.find(line), std::string::npos) << out;
          EXPECT_NE(out.find("1 of 1 MIP starts provided solutions.\n"), std::string::npos);
        }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 0), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 9223372036800000000LL), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  }
}

}  // namespace
