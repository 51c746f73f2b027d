// The heuristics on MIPLIB models: the search reaches the published optima
// with them on, every incumbent a heuristic stores checks out against the
// model read again from its file, repeated runs give the same log per
// thread count, and the feasibility pump finds points at the root.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "heur/heur_fixture.h"
#include "heur/heur_pointcheck.h"
#include "base/env.h"
#include "mipsearch/search_cutloop.h"
#include "heur/heur_beforelp.h"
#include "heur/heur_mgr.h"
#include "heur/heur_periodic.h"
#include "heur/heur_pump.h"
#include "heur/heur_steps.h"
#include "heur/heur_submip.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_state.h"
#include "mip_optimum.h"
#include "optimal_tsv.h"
#include "regex_testutil.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"
#include "log_mask.h"

namespace {

// What the wrappers saw: per stored heuristic incumbent the identifier,
// its wherefrom and the point in the columns of the user's problem.
struct seen {
  int id;
  int tag;
  std::vector<double> x;
};
// The search's threads run heuristics at once: the wrappers count and
// record under a lock (the tests read after the solve).
std::vector<seen> g_seen;
std::mutex g_seen_lock;
vntlp *g_user = nullptr;
// The search runs on a linearised copy of g_user (general constraints).
bool g_leading = false;
heurfn g_orig[HEUR_NUM_IDS] = {};

std::atomic<int> g_calls[HEUR_NUM_IDS] = {};

template <int ID>
int wrapped(heurrun &r, int *found, double *obj) {
  ++g_calls[ID];
  const int st = g_orig[ID](r, found, obj);
  // Heuristics also run inside the sub-MIPs of other heuristics, on
  // sub-problems of their own: only the search of the user's problem counts.
  if (r.env->submipdepth > 0) return st;
  if (*found && r.state && r.state->incumbent) {
    const int n = VNTgetnumcols(r.env, r.lp);
    std::vector<double> x(static_cast<size_t>(n));
    mip_incumbent_copy_x(r.state->incumbent, x.data(), env_clock(r.env));
    seen s{ID, mip_incumbent_tag(r.state->incumbent), {}};
    if (r.lp != g_user && g_leading) {
      // A linearised copy's first columns are the user's.
      s.x.assign(x.begin(), x.begin() + VNTgetnumcols(r.env, g_user));
    } else if (r.lp != g_user) {
      s.x.resize(static_cast<size_t>(VNTgetnumcols(r.env, g_user)));
      EXPECT_EQ(VNTuncrushx(r.env, g_user, s.x.data(), x.data()), 0);
    } else {
      s.x = x;
    }
    const std::lock_guard<std::mutex> hold(g_seen_lock);
    g_seen.push_back(std::move(s));
  }
  return st;
}

template <int... I>
constexpr std::array<heurfn, sizeof...(I)> wrappers(std::integer_sequence<int, I...>) {
  return {&wrapped<I>...};
}
constexpr auto k_wrappers = wrappers(std::make_integer_sequence<int, HEUR_NUM_IDS>{});

void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

double g_fake_now = 0;
double fake_clock(const vntenv *) { return g_fake_now += 11.0; }

class HeurData : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    if (const std::string why = heur_test_miplib_case(GetParam(), &dir, &file, &opt); !why.empty()) GTEST_SKIP() << why;
    for (int id = 0; id < HEUR_NUM_IDS; ++id) {
      g_orig[id] = heur_function(id);
      heur_set_function(id, g_orig[id] ? k_wrappers[size_t(id)] : nullptr);
    }
    g_seen.clear();
  }
  void TearDown() override {
    for (int id = 0; id < HEUR_NUM_IDS; ++id)
      if (g_orig[id]) heur_set_function(id, g_orig[id]);
    heur_feaspump_set_clock(nullptr);
    if (lp) VNTfreeprob(env, &lp);
    if (model) VNTfreeprob(env, &model);
    if (env) VNTcloseVANTO(&env);
    g_user = nullptr;
  }
  void open(int threads, std::string *log = nullptr) {
    if (lp) VNTfreeprob(env, &lp);
    if (model) VNTfreeprob(env, &model);
    if (env) VNTcloseVANTO(&env);
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    if (log) {
      VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
      ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
      ASSERT_EQ(VNTaddfuncdest(env, r, log, collect), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
    heur_beforelp_set_off(env, !beside_root);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    model = VNTcreateprob(env, &st, "check");
    ASSERT_EQ(VNTreadcopyprob(env, model, file.c_str(), nullptr), 0);
    g_user = lp;
  }
  // The search with the given threads reaches the optimum on record, and
  // every heuristic incumbent and the final point check out.
  void solve_and_check(int threads);
  // Independent check of a point against the model read from the file.
  void check_point(const std::vector<double> &x) { heur_check_point_on_model(env, model, file, x); }
  std::string dir, file;
  double opt = 0;
  // With the heuristics beside the root LP (suites that need a root
  // without a solution switch them off).
  bool beside_root = true;
  vntenv *env = nullptr;
  vntlp *lp = nullptr, *model = nullptr;
};

using HeurMiplib = HeurData;

// On one thread and on four (the workers' heuristics offer their points
// to the shared store at once).
TEST_P(HeurMiplib, ReachesTheOptimumAndHeuristicIncumbentsCheckOut) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    g_seen.clear();
    ASSERT_NO_FATAL_FAILURE(solve_and_check(threads));
  }
}

void HeurData::solve_and_check(int threads) {
  ASSERT_NO_FATAL_FAILURE(open(threads));
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
  ASSERT_NO_FATAL_FAILURE(expect_mip_optimum(env, lp, opt));
  for (const seen &p : g_seen) {
    SCOPED_TRACE(p.id);
    EXPECT_EQ(p.tag, HEUR_WHEREFROM);
    ASSERT_NO_FATAL_FAILURE(check_point(p.x));
  }
  std::vector<double> x(static_cast<size_t>(VNTgetnumcols(env, lp)));
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
  ASSERT_NO_FATAL_FAILURE(check_point(x));
}

TEST_P(HeurMiplib, RepeatsItsLogPerThreadCount) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::string logs[2];
    double z[2] = {0, 0};
    int nodes[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      ASSERT_NO_FATAL_FAILURE(open(threads, &logs[k]));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);  // deterministic
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      ASSERT_EQ(VNTgetobjval(env, lp, &z[k]), 0);
      nodes[k] = VNTgetnodecnt(env, lp);
    }
    EXPECT_EQ(z[0], z[1]);
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(untimed_log(logs[0]), untimed_log(logs[1]));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, HeurMiplib,
                         ::testing::Values("p0033", "gr4x6", "stein27", "p0201", "p0282", "p0548", "egout", "misc03",
                                           "rgn", "fixnet6", "air03"));

// The pump alone at the root (every other heuristic off, node limit 0):
// with FPHEUR 1 and 2 it prints its progress line (a clock that moves 11
// seconds per reading) and every point it stores checks out. On stein27
// and p0201 its phases reach an integral point, on the general-integer
// models bell5, gesa2 and rout its second phase does; on p0548 they stall
// and the sub-MIP towards the best point (stage 3) finds one. On air04 the
// pump's LP solves use up the first-run work budget of id 10 before its
// rounding becomes integral, and a run stopped by its budget skips stage 3:
// no point (with the budget lifted, HEURFREQ 1, it finds one).
// The root starts without a solution: no feasibility sub-MIP beside the
// root LP.
class HeurPumpMiplib : public HeurData {
 protected:
  HeurPumpMiplib() { beside_root = false; }
};

TEST_P(HeurPumpMiplib, PumpFindsCheckedPointsAtTheRoot) {
  for (int fp : {1, 2}) {
    SCOPED_TRACE(fp);
    for (int id = 0; id < HEUR_NUM_IDS; ++id)
      if (id != 10) heur_set_function(id, nullptr);
    g_seen.clear();
    std::string log;
    ASSERT_NO_FATAL_FAILURE(open(1, &log));
    heur_feaspump_set_clock(fake_clock);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, fp), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_NE(log.find("Feasibility pump: elapsed "), std::string::npos);
    EXPECT_TRUE(test_regex("Feasibility pump: elapsed [0-9]+\\.[0-9]{2} sec\\., phase [12], "
                                    "iter [0-9]+, best infeas [0-9]+\\.[0-9]{2}\n")
                        .search(log));
    const std::string name = GetParam();
    const bool general = name == "bell5" || name == "gesa2" || name == "rout";
    if (general) {
      EXPECT_NE(log.find(", phase 2, "), std::string::npos);  // general integers: phase 2 runs
    }
    // bell5 under the pump's second form ends without a point at the root
    // (with presolve on and off): its first form finds one.
    const bool expect_point = name == "stein27" || name == "p0201" || name == "p0548" || (general && !(name == "bell5" && fp == 2));
    if (expect_point) {
      ASSERT_FALSE(g_seen.empty());
    }
    for (const seen &p : g_seen) {
      EXPECT_EQ(p.id, 10);
      EXPECT_EQ(p.tag, HEUR_WHEREFROM);
      ASSERT_NO_FATAL_FAILURE(check_point(p.x));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, HeurPumpMiplib,
                         ::testing::Values("stein27", "p0201", "p0548", "air04", "bell5", "gesa2", "rout"));

// The propagation dives (ids 3-6) and fix-and-propagate (ids 14-17), each
// alone at the root (every other heuristic off, node limit 0): each runs,
// and every point it stores checks out against the model read again. With
// VANTO_HEUR_PROP_BASELINE naming a file, one line per model and
// identifier is appended to it (found, objective): the baseline kept under
// bench/ is made this way; no result is asserted per model.
// The root starts without a solution: no feasibility sub-MIP beside the
// root LP.
class HeurPropMiplib : public HeurData {
 protected:
  HeurPropMiplib() { beside_root = false; }
};

TEST_P(HeurPropMiplib, EachIdentifierRunsAtTheRootAndItsPointsCheckOut) {
  const char *out = std::getenv("VANTO_HEUR_PROP_BASELINE");
  for (int id : {3, 4, 5, 6, 14, 15, 16, 17}) {
    SCOPED_TRACE(id);
    for (int k = 0; k < HEUR_NUM_IDS; ++k) heur_set_function(k, k == id ? k_wrappers[size_t(k)] : nullptr);
    g_seen.clear();
    g_calls[id] = 0;
    ASSERT_NO_FATAL_FAILURE(open(1));
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_GE(g_calls[id].load(), 1);
    double best = 1e75;
    for (const seen &p : g_seen) {
      EXPECT_EQ(p.id, id);
      EXPECT_EQ(p.tag, HEUR_WHEREFROM);
      ASSERT_NO_FATAL_FAILURE(check_point(p.x));
      double z = 0;
      const int n = VNTgetnumcols(env, model);
      std::vector<double> c(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetobj(env, model, c.data(), 0, n - 1), 0);
      for (int j = 0; j < n; ++j) z += c[size_t(j)] * p.x[size_t(j)];
      best = std::min(best, z);
    }
    if (out) {
      std::ofstream f(out, std::ios::app);
      f << GetParam() << "\t" << id << "\t" << g_calls[id].load() << "\t" << g_seen.size() << "\t";
      if (g_seen.empty()) f << "-\n";
      else f << best << "\n";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, HeurPropMiplib,
                         ::testing::Values("p0033", "gr4x6", "stein27", "p0201", "p0282", "p0548", "egout", "misc03",
                                           "rgn", "fixnet6", "air03", "air04", "bell5", "vpm2", "10teams", "pp08a"));

// The dual neighbourhood for feasibility (id 32) alone at the root (node
// limit 0, no heuristic beside the root LP): it runs once, and on the
// models where it finds a point the point checks out against the model,
// the manager counts the success and the node log shows the heuristic's
// incumbent line ('*' in the first column, '+' after the node count).
class HeurDualSubmipMiplib : public HeurData {
 protected:
  HeurDualSubmipMiplib() { beside_root = false; }
};

TEST_P(HeurDualSubmipMiplib, RunsAtTheRootAndItsPointsCheckOut) {
  for (int k = 0; k < HEUR_NUM_IDS; ++k) heur_set_function(k, k == 32 ? k_wrappers[size_t(k)] : nullptr);
  g_calls[32] = 0;
  std::string log;
  ASSERT_NO_FATAL_FAILURE(open(1, &log));
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(g_calls[32].load(), 1);
  for (const seen &p : g_seen) {
    EXPECT_EQ(p.id, 32);
    EXPECT_EQ(p.tag, HEUR_WHEREFROM);
    ASSERT_NO_FATAL_FAILURE(check_point(p.x));
  }
  static const test_regex heurline("^\\*[ ]+[0-9]+\\+");
  int lines = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines += heurline.search(line);
  EXPECT_EQ(lines > 0, !g_seen.empty()) << log;
  // Where it is known to succeed, it still does.
  const std::string name = GetParam();
  if (name == "fixnet6" || name == "vpm2") {
    EXPECT_FALSE(g_seen.empty());
  }
}

// Models whose root LP is not integral; id 32 finds a point on fixnet6 and
// vpm2.
INSTANTIATE_TEST_SUITE_P(Models, HeurDualSubmipMiplib,
                         ::testing::Values("p0201", "misc03", "rgn", "fixnet6", "vpm2", "pp08a", "bell5"));

// Round and cut (id 9) alone under MIPEMPHASIS 3: it runs at the root, the
// points it stores check out against the model read again, the rows it
// leaves in the root LP are cuts of the search's pool, and a whole search
// with it still reaches the optimum on record (its cuts cut off no
// solution that matters). Under the default emphasis it does not run.
std::atomic<int64_t> g_roundcut_rows{0};
std::atomic<int64_t> g_roundcut_repeats{0};
// Cut rows named alike in the node LP (a cut made a row twice).
int64_t repeated_cut_rows(VNTENVptr env, vntlp *nodelp, int32_t first) {
  const int m = VNTgetnumrows(env, nodelp);
  if (m <= first) return 0;
  int surplus = 0;
  VNTgetrowname(env, nodelp, nullptr, nullptr, 0, &surplus, first, m - 1);
  if (surplus >= 0) return 0;
  std::vector<char *> ptr(static_cast<size_t>(m - first));
  std::vector<char> store(static_cast<size_t>(-surplus));
  if (VNTgetrowname(env, nodelp, ptr.data(), store.data(), -surplus, &surplus, first, m - 1) != 0) return 0;
  std::set<std::string> seen;
  int64_t repeats = 0;
  for (const char *p : ptr) repeats += seen.insert(p ? p : "").second ? 0 : 1;
  return repeats;
}
int roundcut_counting(heurrun &r, int *found, double *obj) {
  if (r.nodelp && r.state && r.env->submipdepth == 0)
    g_roundcut_repeats += repeated_cut_rows(r.env, r.nodelp, r.state->nrows);
  const int32_t m0 = r.nodelp ? r.nodelp->lpdata->nrows : 0;
  const int st = wrapped<9>(r, found, obj);
  if (r.nodelp && r.env->submipdepth == 0) g_roundcut_rows += r.nodelp->lpdata->nrows - m0;
  return st;
}

using HeurRoundCutMiplib = HeurData;

TEST_P(HeurRoundCutMiplib, RunsUnderEmphasisThreeAndKeepsTheOptimum) {
  for (const int emphasis : {0, 3}) {
    SCOPED_TRACE(emphasis);
    for (int k = 0; k < HEUR_NUM_IDS; ++k) heur_set_function(k, k == 9 ? roundcut_counting : nullptr);
    g_seen.clear();
    g_calls[9] = 0;
    g_roundcut_rows = 0;
    g_roundcut_repeats = 0;
    ASSERT_NO_FATAL_FAILURE(open(1));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPEMPHASIS, emphasis), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    if (emphasis == 0) {
      EXPECT_EQ(g_calls[9].load(), 0);
      continue;
    }
    EXPECT_GE(g_calls[9].load(), 1);
    for (const seen &p : g_seen) {
      EXPECT_EQ(p.id, 9);
      ASSERT_NO_FATAL_FAILURE(check_point(p.x));
    }
    // The root loop takes the cuts the heuristic made rows as caught up.
    EXPECT_EQ(g_roundcut_repeats.load(), 0);
    const std::string name = GetParam();
    if (name == "p0033" || name == "p0282" || name == "misc03" || name == "vpm2") {
      EXPECT_GT(g_roundcut_rows.load(), 0);
    }
    // The whole search with the heuristic among the others.
    for (int k = 0; k < HEUR_NUM_IDS; ++k)
      heur_set_function(k, !g_orig[k] ? nullptr : k == 9 ? roundcut_counting : k_wrappers[size_t(k)]);
    g_seen.clear();
    ASSERT_NO_FATAL_FAILURE(open(1));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPEMPHASIS, 3), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, opt, 1e-6 * (1 + std::fabs(opt)));
    for (const seen &p : g_seen) ASSERT_NO_FATAL_FAILURE(check_point(p.x));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, HeurRoundCutMiplib,
                         ::testing::Values("p0033", "p0201", "p0282", "misc03", "stein27", "gr4x6", "vpm2"));

// The neighbourhood sizes of id 32 grow with the column count n up to
// their caps.
TEST(HeurDualSubmip, SizeAndColumnLimits) {
  // n = 1000: min(980, 1300) and min(500, 450); small n: 0.98 n, 0.5 n.
  EXPECT_EQ(heur_feas_size_limit(1000), 980);
  EXPECT_EQ(heur_feas_column_limit(1000), 450);
  EXPECT_EQ(heur_feas_size_limit(100), 98);
  EXPECT_EQ(heur_feas_column_limit(100), 50);
  EXPECT_EQ(heur_feas_size_limit(1000000000), 800000500);
}

}  // namespace

namespace {

// The propagation dives and fix-and-propagate, each alone at the root, on
// a facility-location model whose indicator constraints closed_i ->
// sum_j x_ij <= 0 have unbounded integer x_ij (so that no big-M row enters
// the LP): a facility fixed closed fixes its assignments at 0 only through
// the indicator items of the propagation (a weighted row on the closings
// makes the root fractional). Each identifier stores a point, and each
// point serves every customer from open facilities only (checked here).
TEST(HeurPropIndicators, FixingsReachTheLinkedColumns) {
  for (int id = 0; id < HEUR_NUM_IDS; ++id) g_orig[id] = heur_function(id);
  g_leading = true;
  const int F = 5, C = 8;
  const double fixed[F] = {30, 24, 35, 28, 26};
  for (int id : {3, 4, 5, 6, 14, 15, 16, 17}) {
    SCOPED_TRACE(id);
    for (int k = 0; k < HEUR_NUM_IDS; ++k) heur_set_function(k, k == id ? k_wrappers[size_t(k)] : nullptr);
    g_seen.clear();
    int st = 0;
    vntenv *env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
    VNTsetintparam(env, VNT_PARAM_PREIND, 0);
    VNTsetlongparam(env, VNT_PARAM_NODELIM, 0);
    heur_beforelp_set_off(env, true);
    vntlp *lp = VNTcreateprob(env, &st, "facilities");
    // Columns: closed_i (F), then x_ij (F x C).
    for (int i = 0; i < F; ++i) {
      const double obj = -fixed[i], lb = 0, ub = 1;
      const char b = 'B';
      ASSERT_EQ(VNTnewcols(env, lp, 1, &obj, &lb, &ub, &b, nullptr), 0);
    }
    for (int i = 0; i < F; ++i)
      for (int j = 0; j < C; ++j) {
        const double obj = 1 + (3 * i + 5 * j) % 7, lb = 0, ub = VNT_INFBOUND;
        const char t = 'I';
        ASSERT_EQ(VNTnewcols(env, lp, 1, &obj, &lb, &ub, &t, nullptr), 0);
      }
    for (int j = 0; j < C; ++j) {
      std::vector<int> ind;
      std::vector<double> val(size_t(F), 1.0);
      for (int i = 0; i < F; ++i) ind.push_back(F + i * C + j);
      const double rhs = 1 + j % 3;
      const char g = 'G';
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, F, &rhs, &g, &beg, ind.data(), val.data(), nullptr, nullptr), 0);
    }
    {
      // At most a weight of 12.5 closed: a fractional root.
      const int ind[F] = {0, 1, 2, 3, 4};
      const double val[F] = {3, 4, 5, 6, 7}, rhs = 12.5;
      const char l = 'L';
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, F, &rhs, &l, &beg, ind, val, nullptr, nullptr), 0);
    }
    for (int i = 0; i < F; ++i) {
      std::vector<int> ind;
      std::vector<double> val(size_t(C), 1.0);
      for (int j = 0; j < C; ++j) ind.push_back(F + i * C + j);
      ASSERT_EQ(VNTaddindconstr(env, lp, i, 0, C, 0.0, 'L', ind.data(), val.data(), nullptr), 0);
    }
    g_user = lp;
    g_calls[id] = 0;
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_GE(g_calls[id].load(), 1);
    EXPECT_GE(g_seen.size(), 1u);
    for (const seen &p : g_seen) {
      for (int i = 0; i < F; ++i) {
        if (p.x[size_t(i)] < 0.5) continue;
        for (int j = 0; j < C; ++j) EXPECT_LE(p.x[size_t(F + i * C + j)], 1e-6) << "closed " << i << " serves " << j;
      }
    }
    g_user = nullptr;
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  for (int id = 0; id < HEUR_NUM_IDS; ++id)
    if (g_orig[id]) heur_set_function(id, g_orig[id]);
  g_leading = false;
}

}  // namespace
