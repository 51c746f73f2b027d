// The root cut loop, the node cut passes and the cut summary through
// VNTmipopt, on MIPLIB instances and on generated MILPs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "heur/heur_beforelp.h"
#include "mipsearch/search_cutloop.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "optimal_tsv.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;


int64_t total_cuts(VNTENVptr env, VNTLPptr lp) {
  int64_t t = 0;
  for (int q = 0; q < VNT_CUT_NUM_TYPES; ++q) {
    int n = 0;
    EXPECT_EQ(VNTgetnumcuts(env, lp, q, &n), 0);
    t += n;
  }
  return t;
}

class CutLoop : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    // The search follows its path from a root without a solution: no
    // feasibility sub-MIP beside the root LP.
    heur_beforelp_set_off(env, true);
  }
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "cuts");
    ASSERT_EQ(load_milp(env, lp, m), 0);
  }
  std::string results_text() const {
    std::string s;
    for (const auto &r : results) s += r;
    return s;
  }
};

// The summary prints nothing, not even the blank line, when no cut was
// applied and no family was asked for; a positive setting prints its line
// with 0.
TEST_F(CutLoop, SummaryLinesFollowCountsAndSettings) {
  Milp m;
  m.obj = {1, 1};
  m.lb = {0, 0};
  m.ub = {3, 3};
  m.types = "II";
  m.rows = {{1, 1}};
  m.sense = "G";
  m.rhs = {2};
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
  // A search of the model itself (presolve would settle it without one).
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  EXPECT_EQ(results_text().find("cuts applied"), std::string::npos) << results_text();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIRCUTS, 1), 0);
  ASSERT_NO_FATAL_FAILURE(load(m));
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_NE(results_text().find("\nMixed integer rounding cuts applied:  0\n"), std::string::npos) << results_text();
  EXPECT_EQ(results_text().find("Cover cuts applied"), std::string::npos);
}

TEST_F(CutLoop, NumCutsArgumentsAndSolveData) {
  Milp m;
  m.obj = {1, 1};
  m.lb = {0, 0};
  m.ub = {3, 3};
  m.types = "II";
  m.rows = {{2, 2}};
  m.sense = "G";
  m.rhs = {3};
  ASSERT_NO_FATAL_FAILURE(load(m));
  int n = -1;
  EXPECT_EQ(VNTgetnumcuts(env, lp, 0, &n), VNTERR_NO_SOLN);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetnumcuts(env, lp, 0, &n), 0);
  EXPECT_EQ(VNTgetnumcuts(env, lp, -1, &n), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_NUM_TYPES, &n), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTgetnumcuts(env, lp, 0, nullptr), VNTERR_NULL_POINTER);
}

// Cuts never cut off a feasible point: the optima of generated knapsack,
// set-cover and general-integer MILPs are the enumerated ones with cuts at
// their defaults, with every family at 2 (and with the lifted tightening
// cuts besides) and with cuts off.
TEST_F(CutLoop, GeneratedModelsKeepTheirOptimaWithCutsOnAndOff) {
  // Families at 2 also separate at tree nodes; hidden 2141 -1 keeps every
  // node cut without a trial LP.
  // Tightening cuts (hidden 2080 at 2, also at nodes) lift their rows by
  // sub-MIPs; with covers at 2 the GCS separator runs too.
  struct Setting {
    const char *name;
    int cutpass, families, node_cut_trial;  // families: -2 leave, else the value of every family
    int tighten_cuts = -1;
  };
  const Setting settings[] = {{"default", 0, -2, 0},
                              {"families 2", 0, 2, 0},
                              {"families 2, NODE_CUT_TRIAL -1", 0, 2, -1},
                              {"CUTPASS -1", -1, -2, 0},
                              {"families 2, tightening 2", 0, 2, 0, 2}};
  const int families[] = {VNT_PARAM_COVERS, VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_MIRCUTS,
                          VNT_PARAM_CLIQUES, VNT_PARAM_IMPLBD, VNT_PARAM_FLOWPATHS, VNT_PARAM_ZEROHALFCUTS,
                          VNT_PARAM_MCFCUTS, VNT_PARAM_FRACCUTS};
  std::mt19937 g(91);
  const std::function<Milp(std::mt19937 &)> gens[] = {knapsack, set_cover, general, assignment};
  int64_t cutsseen = 0, tightenseen = 0;
  for (int rep = 0; rep < 10; ++rep) {
    for (const auto &gen : gens) {
      const Milp m = gen(g);
      const double opt = brute_force(m);
      for (const Setting &s : settings) {
        SCOPED_TRACE(std::string(s.name) + " rep " + std::to_string(rep));
        ASSERT_NO_FATAL_FAILURE(load(m));
        ASSERT_EQ(VNTsetdefaults(env), 0);
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, s.cutpass), 0);
        ASSERT_EQ(VNTsetintparam(env, PRM_NODE_CUT_TRIAL, s.node_cut_trial), 0);
        ASSERT_EQ(VNTsetintparam(env, PRM_TIGHTEN_CUTS, s.tighten_cuts), 0);
        if (s.families != -2) {
          for (int p : families) {
            ASSERT_EQ(VNTsetintparam(env, p, s.families), 0);
          }
        }
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        const int stat = VNTgetstat(env, lp);
        if (opt >= 1e75) {
          EXPECT_EQ(stat, VNTMIP_INFEASIBLE);
          continue;
        }
        ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
        double z = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, opt, 1e-6 * (1 + std::fabs(opt)));
        const int64_t cuts = total_cuts(env, lp);
        if (s.cutpass == -1) {
          EXPECT_EQ(cuts, 0);
        }
        cutsseen += cuts;
        if (s.tighten_cuts > 0) {
          int k = 0;
          ASSERT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_TIGHTEN, &k), 0);
          tightenseen += k;
        }
      }
    }
  }
  // The property is only worth something when cuts were applied.
  EXPECT_GT(cutsseen, 0);
  EXPECT_GT(tightenseen, 0);
}

// Profiling events: 14 and 15 around the root cut loop, 16 and 17 around
// every node's cut passes, paired.
std::vector<int> g_events;
void VNTAPI record_event(VNTCENVptr, int event, void *) {
  if (event >= 14 && event <= 17) g_events.push_back(event);
}

TEST_F(CutLoop, ProfilingEventsFrameTheLoopAndTheNodePasses) {
  std::mt19937 g(7);
  const Milp m = general(g);
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIRCUTS, 2), 0);
  ASSERT_EQ(VNTsetprofcallbackfunc(env, record_event, nullptr), 0);
  g_events.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTsetprofcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_GE(g_events.size(), 2u);
  EXPECT_EQ(g_events[0], 14);
  EXPECT_EQ(g_events[1], 15);
  int open = 0;
  for (size_t k = 2; k < g_events.size(); ++k) {
    if (g_events[k] == 16) {
      EXPECT_EQ(open, 0);
      ++open;
    } else {
      EXPECT_EQ(g_events[k], 17);
      EXPECT_EQ(open, 1);
      --open;
    }
  }
  EXPECT_EQ(open, 0);
  if (VNTgetnodecnt(env, lp) > 1) {
    EXPECT_GT(g_events.size(), 2u);
  }
}

class CutLoopMiplib : public CutLoop, public ::testing::WithParamInterface<const char *> {
 protected:
  bool read(std::string *skip, double *opt) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) {
      *skip = "MIPLIB data not found";
      return false;
    }
    const std::string f = dir + "/miplib/" + GetParam() + ".mps";
    bool known = false;
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == GetParam() && r.known()) known = true, *opt = r.optimum();
    if (!std::filesystem::exists(f) || !known) {
      *skip = "missing " + f;
      return false;
    }
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    return true;
  }
  // Root LP bound (user sense): the bound after a node-limit-0 run with
  // CUTPASS -1.
  double root_bound() {
    EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
    EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    double b = 0;
    EXPECT_EQ(VNTgetbestobjval(env, lp, &b), 0);
    return b;
  }
};

// Node limit 0: the loop runs and ends with 105/106, its bound strictly
// above the root LP's; CUTPASS -1 adds no cut, CUTPASS 2 at most what two
// rounds select; every family at -1 starts no round.
TEST_P(CutLoopMiplib, RootLoopRaisesTheBound) {
  std::string skip;
  double opt = 0;
  if (!read(&skip, &opt)) GTEST_SKIP() << skip;
  // The loop on the model's own rows, compared with the model's root LP
  // (presolve would tighten the root LP as far as the cuts do).
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  const double b0 = root_bound();
  EXPECT_EQ(total_cuts(env, lp), 0);
  ASSERT_EQ(VNTsetdefaults(env), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  ASSERT_TRUE(read(&skip, &opt));
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int stat = VNTgetstat(env, lp);
  EXPECT_TRUE(stat == VNTMIP_NODE_LIM_FEAS || stat == VNTMIP_NODE_LIM_INFEAS) << stat;
  double b = 0;
  ASSERT_EQ(VNTgetbestobjval(env, lp, &b), 0);
  EXPECT_GT(b, b0 + 1e-6 * (1 + std::fabs(b0))) << "root LP " << b0;
  EXPECT_LE(b, opt + 1e-6 * (1 + std::fabs(opt)));
  EXPECT_GT(total_cuts(env, lp), 0);
}

// CUTPASS bounds the rounds: -1 none (one LP, no cut), 1 and 2 at most
// that many; the default runs until the bound stalls.
TEST_P(CutLoopMiplib, CutpassLimitsTheRounds) {
  std::string skip;
  double opt = 0;
  if (!read(&skip, &opt)) GTEST_SKIP() << skip;
  for (int64_t cutpass : {-1, 1, 2, 0}) {
    SCOPED_TRACE(cutpass);
    ASSERT_TRUE(read(&skip, &opt));
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, cutpass), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int64_t rounds = lp->mip->state->rootcutrounds;
    if (cutpass == -1) {
      EXPECT_EQ(rounds, 0);
      EXPECT_EQ(total_cuts(env, lp), 0);
    } else if (cutpass > 0) {
      EXPECT_LE(rounds, cutpass);
      EXPECT_GE(rounds, 1);
    } else {
      EXPECT_GE(rounds, 2);
    }
  }
}

TEST_P(CutLoopMiplib, AllFamiliesOffStartNoRound) {
  std::string skip;
  double opt = 0;
  if (!read(&skip, &opt)) GTEST_SKIP() << skip;
  const double b0 = root_bound();
  ASSERT_EQ(VNTsetdefaults(env), 0);
  for (int p : {VNT_PARAM_COVERS, VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_MIRCUTS, VNT_PARAM_CLIQUES,
                VNT_PARAM_IMPLBD, VNT_PARAM_FLOWPATHS, VNT_PARAM_ZEROHALFCUTS, VNT_PARAM_MCFCUTS, VNT_PARAM_FRACCUTS,
                VNT_PARAM_DISJCUTS}) {
    ASSERT_EQ(VNTsetintparam(env, p, -1), 0);
  }
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  ASSERT_TRUE(read(&skip, &opt));
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double b = 0;
  ASSERT_EQ(VNTgetbestobjval(env, lp, &b), 0);
  // No round: the bound is the first root LP's. With CUTPASS -1 the loop
  // still re-solves once over the global bounds that root processing
  // tightened, so its bound can only be the higher one.
  EXPECT_EQ(lp->mip->state->rootcutrounds, 0);
  EXPECT_LE(b, b0 + 1e-9 * (1 + std::fabs(b0)));
  EXPECT_EQ(total_cuts(env, lp), 0);
}

// Branch and cut to the end: the optimum on record with cuts at their
// defaults, and the incumbent feasible for the model as read (bounds,
// integrality, every row), checked apart from the search.
class CutSearchMiplib : public CutLoopMiplib {};

TEST_P(CutSearchMiplib, ReachesTheOptimumWithCuts) {
  std::string skip;
  double opt = 0;
  if (!read(&skip, &opt)) GTEST_SKIP() << skip;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 120), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int stat = VNTgetstat(env, lp);
  ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, opt, 1e-4 * (1 + std::fabs(opt)));
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const size_t nn = static_cast<size_t>(n);
  std::vector<double> x(nn), lb(nn), ub(nn);
  std::string ctype(nn, 'C');
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
  for (size_t j = 0; j < nn; ++j) {
    EXPECT_GE(x[j], lb[j] - 1e-6);
    EXPECT_LE(x[j], ub[j] + 1e-6);
    if (ctype[j] != 'C') {
      EXPECT_LE(std::fabs(x[j] - std::round(x[j])), 1e-5);
    }
  }
  for (int i = 0; i < m; ++i) {
    int nzcnt = 0, beg = 0, surplus = 0;
    VNTgetrows(env, lp, &nzcnt, &beg, nullptr, nullptr, 0, &surplus, i, i);
    std::vector<int> ind(size_t(-surplus));
    std::vector<double> val(size_t(-surplus));
    ASSERT_EQ(VNTgetrows(env, lp, &nzcnt, &beg, ind.data(), val.data(), -surplus, &surplus, i, i), 0);
    double act = 0, rhs = 0, range = 0;
    char sense = 'L';
    for (int k = 0; k < nzcnt; ++k) act += val[size_t(k)] * x[size_t(ind[size_t(k)])];
    ASSERT_EQ(VNTgetrhs(env, lp, &rhs, i, i), 0);
    ASSERT_EQ(VNTgetsense(env, lp, &sense, i, i), 0);
    // Integral columns are integral within the integrality tolerance 1e-5.
    const double tol = 1e-4 * (1 + std::fabs(rhs));
    if (sense == 'L') {
      EXPECT_LE(act, rhs + tol) << "row " << i;
    } else if (sense == 'G') {
      EXPECT_GE(act, rhs - tol) << "row " << i;
    } else if (sense == 'E') {
      EXPECT_NEAR(act, rhs, tol) << "row " << i;
    } else {
      ASSERT_EQ(VNTgetrngval(env, lp, &range, i, i), 0);
      EXPECT_GE(act, std::min(rhs, rhs + range) - tol) << "row " << i;
      EXPECT_LE(act, std::max(rhs, rhs + range) + tol) << "row " << i;
    }
  }
}

// The cut counts of a search stopped after a restart: rout on four
// deterministic workers restarts its search and, at 1100 ticks, the root of
// the second pass has purged slack rows, some of them found again by
// another family than the one that stored them. On one and two workers the
// restart comes later (3000 ticks). Every count stays at or above zero, and
// the summary prints no negative count.
class CutCountsMiplib : public CutLoopMiplib {};

TEST_P(CutCountsMiplib, CountsStayNonNegativeAcrossARestart) {
  std::string skip;
  double opt = 0;
  if (!read(&skip, &opt)) GTEST_SKIP() << skip;
  // The search as a user runs it, the heuristics beside the root LP too.
  heur_beforelp_set_off(env, false);
  struct run {
    int threads;
    double ticks;
  };
  for (const run r : {run{4, 1100}, run{2, 3000}, run{1, 3000}}) {
    SCOPED_TRACE("threads " + std::to_string(r.threads));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, r.threads), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, r.ticks), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
    // Each run starts from the model as read.
    ASSERT_TRUE(read(&skip, &opt)) << skip;
    results.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const std::string log = results_text();
    EXPECT_NE(log.find("Repeating presolve"), std::string::npos) << "no restart: the case no longer covers one";
    EXPECT_EQ(log.find("applied:  -"), std::string::npos) << log;
    for (int q = 0; q < VNT_CUT_NUM_TYPES; ++q) {
      int n = 0;
      ASSERT_EQ(VNTgetnumcuts(env, lp, q, &n), 0);
      EXPECT_GE(n, 0) << "cut type " << q;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, CutCountsMiplib, ::testing::Values("rout"));

INSTANTIATE_TEST_SUITE_P(Models, CutSearchMiplib,
                         ::testing::Values("p0033", "gr4x6", "stein27", "p0201", "p0282", "p0548", "misc03",
                                           "vpm2", "fixnet6", "egout", "gesa2", "pp08a"));

INSTANTIATE_TEST_SUITE_P(Models, CutLoopMiplib, ::testing::Values("p0201", "p0282", "p0548", "fixnet6", "vpm2"));

}  // namespace
