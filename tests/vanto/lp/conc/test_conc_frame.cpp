// The concurrent optimizer (LP method 6) through VNTlpopt: on every thread
// count this machine allows and in both parallel modes it reaches the dual
// simplex's optimum, names the winner, leaves a basis that VNTgetbase
// returns and that a warm restart confirms without iterations; the
// deterministic mode repeats winner, iterations and ticks; limits, user
// aborts and the terminate flag stop every clone and leave a consistent
// problem; clone logs; the crossover-off warning; the thread plan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mt/thr.h"
#include "conc_testutil.h"
#include "lp/lpopt_conc.h"
#include "vanto/vanto_errors.h"

namespace {

using conc_test::conc_env;
using conc_test::max_threads;
using conc_test::transport_lp;
using conc_test::winner_of;

constexpr int kOpportunistic = -1, kDeterministic = 1;

double dual_optimum(VNTENVptr env, VNTLPptr lp) {
  VNTLPptr c = nullptr;
  int st = 0;
  c = VNTcloneprob(env, lp, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(VNTdualopt(env, c), 0);
  double obj = 0;
  EXPECT_EQ(VNTgetobjval(env, c, &obj), 0);
  VNTfreeprob(env, &c);
  return obj;
}

// After a concurrent solve: optimal at the reference value, a basis to
// read, and a dual simplex restart from it that takes no iteration.
void expect_optimal_with_basis(VNTENVptr env, VNTLPptr lp, double ref) {
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, ref, 1e-6 * std::max(1.0, std::fabs(ref)));
  std::vector<int> cstat(size_t(VNTgetnumcols(env, lp))), rstat(size_t(VNTgetnumrows(env, lp)));
  EXPECT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  int method = 0, type = 0, pf = 0, df = 0;
  EXPECT_EQ(VNTsolninfo(env, lp, &method, &type, &pf, &df), 0);
  EXPECT_EQ(type, VNT_BASIC_SOLN);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
  EXPECT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0) << "the restart from the concurrent basis iterates";
}

TEST(ConcFrame, MethodSixOnEveryThreadCountAndMode) {
  conc_env e;
  VNTLPptr lp = transport_lp(e.env, 12, 30);
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_SIMDISPLAY, 0), 0);
  const double ref = dual_optimum(e.env, lp);
  for (int mode : {kOpportunistic, kDeterministic})
    for (int t = 1; t <= max_threads(); ++t) {
      SCOPED_TRACE("threads " + std::to_string(t) + (mode == kDeterministic ? " deterministic" : " opportunistic"));
      ASSERT_EQ(VNTsetdefaults(e.env), 0);
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, t), 0);
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_PARALLELMODE, mode), 0);
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, 6), 0);
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_ADVIND, 0), 0);
      e.clear();
      ASSERT_EQ(VNTlpopt(e.env, lp), 0);
      EXPECT_EQ(e.errors, "");
      if (t >= 2) {
        const std::string w = winner_of(e.results);
        EXPECT_TRUE(w == "Dual simplex" || w == "Primal simplex" || w == "Barrier") << e.results;
        EXPECT_NE(e.results.find(std::string("Parallel mode: ") +
                                 (mode == kDeterministic ? "deterministic" : "opportunistic")),
                  std::string::npos)
            << e.results;
      } else {
        EXPECT_EQ(e.results.find("Parallel mode"), std::string::npos) << "one thread runs one method";
      }
      expect_optimal_with_basis(e.env, lp, ref);
    }
  VNTfreeprob(e.env, &lp);
}

// The tick count of a call: the environment's clock before and after.
struct det_run {
  std::string winner;
  int itcnt = 0;
  uint64_t ticks = 0;
  double obj = 0;
};

det_run run_deterministic(int threads, int m, int n, uint32_t seed) {
  conc_env e;
  VNTLPptr lp = transport_lp(e.env, m, n, seed);
  EXPECT_NE(lp, nullptr);
  EXPECT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, threads), 0);
  EXPECT_EQ(VNTsetintparam(e.env, VNT_PARAM_PARALLELMODE, kDeterministic), 0);
  EXPECT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, 6), 0);
  const uint64_t before = env_clock(e.env)->count;
  EXPECT_EQ(VNTlpopt(e.env, lp), 0);
  det_run r;
  r.ticks = env_clock(e.env)->count - before;
  r.winner = winner_of(e.results);
  r.itcnt = VNTgetitcnt(e.env, lp);
  EXPECT_EQ(VNTgetobjval(e.env, lp, &r.obj), 0);
  VNTfreeprob(e.env, &lp);
  return r;
}

TEST(ConcFrame, DeterministicRunsRepeatWinnerIterationsAndTicks) {
  if (max_threads() < 2) GTEST_SKIP() << "one processor: no concurrent run";
  struct shape {
    int m, n;
    uint32_t seed;
  };
  for (const shape &s : {shape{8, 20, 3}, shape{15, 40, 11}, shape{25, 25, 5}})
    for (int t = 2; t <= max_threads(); ++t) {
      SCOPED_TRACE(std::to_string(s.m) + "x" + std::to_string(s.n) + ", threads " + std::to_string(t));
      const det_run a = run_deterministic(t, s.m, s.n, s.seed);
      const det_run b = run_deterministic(t, s.m, s.n, s.seed);
      EXPECT_FALSE(a.winner.empty());
      EXPECT_EQ(a.winner, b.winner);
      EXPECT_EQ(a.itcnt, b.itcnt);
      EXPECT_EQ(a.ticks, b.ticks);
      EXPECT_EQ(a.obj, b.obj);
    }
}

// An LP callback that asks to stop from its k-th call on.
struct stop_after {
  int k;
  std::atomic<int> calls{0};
};
int VNTAPI stop_cb(VNTCENVptr, void *, int, void *h) {
  auto *s = static_cast<stop_after *>(h);
  return s->calls.fetch_add(1) + 1 >= s->k ? 1 : 0;
}

// Whatever stopped the run: the call succeeds, the problem holds a
// solution of the stop (or the optimum when a clone finished first) with
// values that can be read, and a later dual simplex solves it.
void expect_consistent_after_stop(VNTENVptr env, VNTLPptr lp, double ref, std::initializer_list<int> stops) {
  const int stat = VNTgetstat(env, lp);
  bool expected = stat == VNT_STAT_OPTIMAL;
  for (int s : stops) expected = expected || stat == s;
  EXPECT_TRUE(expected) << "status " << stat;
  std::vector<double> x(size_t(VNTgetnumcols(env, lp)));
  if (stat != VNT_STAT_OPTIMAL) {
    int method = 0, type = 0, pf = 0, df = 0;
    EXPECT_EQ(VNTsolninfo(env, lp, &method, &type, &pf, &df), 0);
    if (type != VNT_NO_SOLN) {
      EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    }
  }
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, 2), 0);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 2100000000), 0);
  EXPECT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(VNTsetterminate(env, nullptr), 0);
  EXPECT_EQ(VNTlpopt(env, lp), 0);
  double obj = 0;
  EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, ref, 1e-6 * std::max(1.0, std::fabs(ref)));
}

// Objects registered in an environment (problems, channels, children).
int registered(VNTENVptr env) {
  int n = 0;
  for (const env_regentry *e = env->objects; e; e = e->next) ++n;
  return n;
}

TEST(ConcFrame, StopsEndEveryCloneAndLeaveTheProblemConsistent) {
  conc_env e;
  VNTLPptr lp = transport_lp(e.env, 20, 40);
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_SIMDISPLAY, 0), 0);
  const double ref = dual_optimum(e.env, lp);
  for (int mode : {kOpportunistic, kDeterministic})
    for (int t = 1; t <= max_threads(); ++t) {
      SCOPED_TRACE("threads " + std::to_string(t) + (mode == kDeterministic ? " deterministic" : " opportunistic"));
      const int objects = registered(e.env);
      // Every clone's environment and problem is gone after the call.
      auto expect_clones_freed = [&] {
        EXPECT_EQ(e.env->childcount, 0);
        EXPECT_EQ(e.env->nworkers, 0);
        EXPECT_EQ(registered(e.env), objects);
      };
      auto prepare = [&] {
        ASSERT_EQ(VNTsetdefaults(e.env), 0);
        ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_SIMDISPLAY, 0), 0);
        ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, t), 0);
        ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_PARALLELMODE, mode), 0);
        ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, 6), 0);
        ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_ADVIND, 0), 0);
        ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_PREIND, 0), 0);
      };
      {
        SCOPED_TRACE("callback stops after 5 calls");
        prepare();
        stop_after s{5};
        ASSERT_EQ(VNTsetlpcallbackfunc(e.env, stop_cb, &s), 0);
        EXPECT_EQ(VNTlpopt(e.env, lp), 0);
        expect_clones_freed();
        expect_consistent_after_stop(e.env, lp, ref, {VNT_STAT_ABORT_USER});
      }
      {
        SCOPED_TRACE("iteration limit 3");
        prepare();
        ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_ITLIM, 3), 0);
        EXPECT_EQ(VNTlpopt(e.env, lp), 0);
        expect_clones_freed();
        expect_consistent_after_stop(e.env, lp, ref, {VNT_STAT_ABORT_IT_LIM});
      }
      {
        SCOPED_TRACE("terminate flag set");
        prepare();
        volatile int flag = 1;
        ASSERT_EQ(VNTsetterminate(e.env, &flag), 0);
        EXPECT_EQ(VNTlpopt(e.env, lp), 0);
        expect_clones_freed();
        expect_consistent_after_stop(e.env, lp, ref, {VNT_STAT_ABORT_USER});
      }
    }
  VNTfreeprob(e.env, &lp);
}

TEST(ConcFrame, CrossoverOffLeavesBarrierOutWithTheWarning) {
  if (max_threads() < 2) GTEST_SKIP() << "one processor: no concurrent run";
  conc_env e;
  VNTLPptr lp = transport_lp(e.env, 10, 20);
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, max_threads()), 0);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_PARALLELMODE, kOpportunistic), 0);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, 6), 0);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_BARCROSSALG, -1), 0);
  ASSERT_EQ(VNTlpopt(e.env, lp), 0);
  EXPECT_EQ(e.warnings, "Warning: concurrent optimization will not use barrier because\ncrossover was disabled.\n");
  const std::string w = winner_of(e.results);
  EXPECT_TRUE(w == "Dual simplex" || w == "Primal simplex") << e.results;
  EXPECT_EQ(VNTgetstat(e.env, lp), VNT_STAT_OPTIMAL);
  VNTfreeprob(e.env, &lp);
}

// Runs in a fresh temporary directory and goes back on exit.
struct in_temp_dir {
  std::filesystem::path old, dir;
  in_temp_dir() {
    old = std::filesystem::current_path();
    char tmpl[] = "/tmp/vanto_clonelog_XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
  }
  ~in_temp_dir() {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
};

std::string file_text(const std::filesystem::path &p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ConcFrame, CloneLogsByTheCloneLogParameter) {
  if (max_threads() < 2) GTEST_SKIP() << "one processor: no concurrent run";
  in_temp_dir tmp;
  conc_env e;
  VNTLPptr lp = transport_lp(e.env, 10, 20);
  ASSERT_NE(lp, nullptr);
  const int t = max_threads();
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, t), 0);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_PARALLELMODE, kOpportunistic), 0);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, 6), 0);
  const int clones = std::min(t, 3);
  // -1: none, also with a log file; 0 without a log file: none.
  for (int v : {-1, 0}) {
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_CLONELOG, v), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_ADVIND, 0), 0);
    FILE *f = v == -1 ? std::fopen("parent.log", "w") : nullptr;
    ASSERT_EQ(VNTsetlogfile(e.env, f), 0);
    ASSERT_EQ(VNTlpopt(e.env, lp), 0);
    ASSERT_EQ(VNTsetlogfile(e.env, nullptr), 0);
    if (f) std::fclose(f);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(std::filesystem::exists("clone" + std::to_string(i) + ".log")) << v;
  }
  // 1: a log per clone but the first, appended to by each run.
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_CLONELOG, 1), 0);
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_ADVIND, 0), 0);
    ASSERT_EQ(VNTlpopt(e.env, lp), 0);
    EXPECT_EQ(VNTgetstat(e.env, lp), VNT_STAT_OPTIMAL);
  }
  EXPECT_FALSE(std::filesystem::exists("clone0.log"));
  for (int i = 1; i < clones; ++i) {
    const std::string text = file_text("clone" + std::to_string(i) + ".log");
    const std::string head = "\nLog for 'transport' Clone_" + std::to_string(i) + " (V";
    size_t count = 0;
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << text;
  }
  EXPECT_FALSE(std::filesystem::exists("clone" + std::to_string(clones) + ".log"));
  VNTfreeprob(e.env, &lp);
}

TEST(ConcFrame, InconsistentBoundsGoToThePrimalSimplexAlone) {
  if (max_threads() < 2) GTEST_SKIP() << "one processor: no concurrent run";
  conc_env e;
  VNTLPptr lp = transport_lp(e.env, 4, 5);
  ASSERT_NE(lp, nullptr);
  const int idx = 3;
  const char lu[] = {'L', 'U'};
  const int ids[] = {idx, idx};
  const double bd[] = {5, 1};
  ASSERT_EQ(VNTchgbds(e.env, lp, 2, ids, lu, bd), 0);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, 2), 0);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, 6), 0);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTlpopt(e.env, lp), 0);
  EXPECT_EQ(VNTgetstat(e.env, lp), VNT_STAT_INFEASIBLE);
  EXPECT_EQ(VNTgetmethod(e.env, lp), VNT_ALG_PRIMAL);
  EXPECT_EQ(winner_of(e.results), "") << "no clones ran";
  VNTfreeprob(e.env, &lp);
}

// The thread plan inside a team of four.
struct plan_seen {
  int t = 0, n = 0;
};
int plan_body(vntenv *env, void *d) {
  auto *p = static_cast<plan_seen *>(d);
  p->t = conc_thread_count(env, &p->n);
  return 0;
}

TEST(ConcFrame, ThreadPlan) {
  conc_env e;
  struct plan_case {
    int deterministic, threads, barthreads, t, n;
  };
  const plan_case cases[] = {
      {1, 0, 0, 3, 2},  // one thread fewer for THREADS 0
      {1, 4, 0, 4, 2},  // THREADS set: all four
      {1, 0, 1, 2, 2},  // barrier threads 1: T = min(4, 2)
      {0, 0, 0, 4, 3},  // opportunistic: three clones
  };
  for (const plan_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.deterministic) + " " + std::to_string(c.threads) + " " +
                 std::to_string(c.barthreads));
    e.env->gen->THREADS = c.threads;
    e.env->bar->BAR_THREADS = c.barthreads;
    plan_seen p;
    ASSERT_EQ(thr_run_team(e.env, &p, plan_body, 4, c.deterministic, 0), 0);
    EXPECT_EQ(p.t, c.t);
    EXPECT_EQ(p.n, c.n);
  }
  e.env->gen->THREADS = 0;
  e.env->bar->BAR_THREADS = 0;
  int n = 0;
  EXPECT_EQ(conc_thread_count(e.env, &n), 1) << "outside a team";
  EXPECT_EQ(n, 1);
}

TEST(ConcFrame, BadHandlesGetTheHandleErrorOnce) {
  conc_env e;
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, 6), 0);
  EXPECT_EQ(VNTlpopt(nullptr, nullptr), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTlpopt(e.env, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(e.errors, "VANTO Error  1009: No problem exists.\n");
}

}  // namespace

namespace {

// VNTqpopt with method 6 races the QP simplex methods and the barrier on a
// QP and ends at the QP dual simplex's optimum, with a diagonal Q and with
// one that couples neighbouring columns. The latter is factored for the
// convexity test by every clone and by the re-solve from the winner's
// basis; the user's log reports one factor of Q per call.
TEST(ConcFrame, QpMethodSix) {
  conc_env e;
  for (const bool coupled : {false, true}) {
    SCOPED_TRACE(coupled ? "coupled Q" : "diagonal Q");
    VNTLPptr lp = transport_lp(e.env, 6, 10);
    ASSERT_NE(lp, nullptr);
    if (coupled) {
      // Q = tridiag(0.25, 1, 0.25): diagonally dominant, so convex.
      std::vector<int> beg, cnt, ind;
      std::vector<double> val;
      for (int j = 0; j < 60; ++j) {
        beg.push_back(int(ind.size()));
        for (int i = std::max(0, j - 1); i <= std::min(59, j + 1); ++i) {
          ind.push_back(i);
          val.push_back(i == j ? 1.0 : 0.25);
        }
        cnt.push_back(int(ind.size()) - beg.back());
      }
      ASSERT_EQ(VNTcopyquad(e.env, lp, beg.data(), cnt.data(), ind.data(), val.data()), 0);
    } else {
      std::vector<double> q(60, 0.5);
      ASSERT_EQ(VNTcopyqpsep(e.env, lp, q.data()), 0);
    }
    VNTLPptr ref = nullptr;
    int st = 0;
    ref = VNTcloneprob(e.env, lp, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_QPMETHOD, 2), 0);
    ASSERT_EQ(VNTqpopt(e.env, ref), 0);
    double want = 0;
    ASSERT_EQ(VNTgetobjval(e.env, ref, &want), 0);
    VNTfreeprob(e.env, &ref);
    for (int t = 1; t <= max_threads(); ++t) {
      SCOPED_TRACE("threads " + std::to_string(t));
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, t), 0);
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_QPMETHOD, 6), 0);
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_ADVIND, 0), 0);
      e.clear();
      ASSERT_EQ(VNTqpopt(e.env, lp), 0);
      EXPECT_EQ(e.errors, "");
      EXPECT_EQ(VNTgetstat(e.env, lp), VNT_STAT_OPTIMAL);
      double obj = 0;
      EXPECT_EQ(VNTgetobjval(e.env, lp, &obj), 0);
      EXPECT_NEAR(obj, want, 1e-6 * std::max(1.0, std::fabs(want)));
      for (const std::string line :
           {"Summary statistics for factor of Q:", "Number of nonzeros in lower triangle of Q"}) {
        size_t count = 0;
        for (size_t at = e.results.find(line); at != std::string::npos; at = e.results.find(line, at + 1)) ++count;
        EXPECT_EQ(count, coupled ? 1u : 0u) << line << "\n" << e.results;
      }
    }
    VNTfreeprob(e.env, &lp);
  }
}

// The MIP root solved by the concurrent optimizer (start algorithm 6) on
// the MIP's thread team gives the search's usual optimum.
TEST(ConcFrame, MipRootByTheConcurrentOptimizer) {
  conc_env e;
  VNTLPptr lp = transport_lp(e.env, 5, 8);
  ASSERT_NE(lp, nullptr);
  std::vector<char> ctype(40, 'I');
  ASSERT_EQ(VNTcopyctype(e.env, lp, ctype.data()), 0);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTmipopt(e.env, lp), 0);
  double want = 0;
  ASSERT_EQ(VNTgetobjval(e.env, lp, &want), 0);
  for (int t = 1; t <= max_threads(); ++t) {
    SCOPED_TRACE("threads " + std::to_string(t));
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, t), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_STARTALG, 6), 0);
    e.clear();
    ASSERT_EQ(VNTmipopt(e.env, lp), 0);
    EXPECT_EQ(e.errors, "");
    double obj = 0;
    EXPECT_EQ(VNTgetobjval(e.env, lp, &obj), 0);
    EXPECT_NEAR(obj, want, 1e-6 * std::max(1.0, std::fabs(want)));
  }
  VNTfreeprob(e.env, &lp);
}

}  // namespace
