// Crossover: a start of primal values and duals without a basis (the
// optimum of an LP moved into the interior) is turned into a basis by the
// primal or dual crossover, and the simplex that follows ends at the
// optimum; the logs, the counters and the memory-failure path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include <thread>
#include <cstring>
#include <cstdio>
#include <chrono>

#include "base/param.h"
#include "dualopt_testutil.h"
#include "base/env.h"
#include "lp/lpopt_cross.h"
#include "base/mem.h"
#include "optimal_tsv.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "simplex/spx_sbset.h"
#include "test_data_dir.h"

namespace {

// A start in the user's terms.
struct user_start {
  std::vector<double> x, pi, dj;
};

// The point x moved into the interior of its bounds by the fraction theta
// (towards the middle of a finite box, away from a single finite bound).
std::vector<double> interior(const std::vector<double> &x, const std::vector<double> &lb, const std::vector<double> &ub,
                             double theta) {
  std::vector<double> out(x);
  for (size_t j = 0; j < x.size(); ++j) {
    const bool haslb = lb[j] > -INF, hasub = ub[j] < INF;
    if (haslb && hasub)
      out[j] = x[j] + theta * (0.5 * (lb[j] + ub[j]) - x[j]);
    else if (haslb)
      out[j] = x[j] + theta * (1 + std::fabs(x[j]));
    else if (hasub)
      out[j] = x[j] - theta * (1 + std::fabs(x[j]));
  }
  return out;
}

int64_t cross_moves(VNTENVptr env, VNTLPptr lp) {
  return int64_t(VNTgetcrossppushcnt(env, lp)) + VNTgetcrosspexchcnt(env, lp) + VNTgetcrossdpushcnt(env, lp) +
         VNTgetcrossdexchcnt(env, lp);
}

using optimizer = int (*)(VNTENVptr, VNTLPptr);

struct method_case {
  const char *name;
  optimizer run;
  const char *banner;  // the crossover's first log line
  const char *first;   // the side its first phase reports
};

const method_case kMethods[] = {
    {"primal", VNTprimopt, "\nPrimal crossover.\n", "  Primal:  "},
    {"dual", VNTdualopt, "\nDual crossover.\n", "  Dual:  "},
};

// The count N of "  <side>:  Fixing N variables." after the crossover
// banner in the log; 0 when the line is missing, -1 without the banner.
int64_t fixed_count(const std::string &log, const char *banner, const char *side) {
  const size_t at = log.find(banner);
  if (at == std::string::npos) return -1;
  const std::string key = std::string("  ") + side + ":  Fixing ";
  const size_t line = log.find(key, at);
  return line == std::string::npos ? 0 : std::atoll(log.c_str() + line + key.size());
}

// An optimizer, the banner of the crossover it runs from a start without a
// basis, and the side whose superbasics that crossover's refinement hands
// to the push phase.
struct refining_crossover {
  optimizer run;
  const char *banner, *side;
};
const refining_crossover kDualCrossover{VNTdualopt, "\nDual crossover.\n", "Primal"};
const refining_crossover kPrimalCrossover{VNTprimopt, "\nPrimal crossover.\n", "Dual"};

class Crossover : public LpOptTest {
 protected:
  // Solves p by c.run from the start values x and duals pi (unscaled),
  // checks the optimum (KKT, one basic variable per row) and stores in
  // *handed how many superbasics the crossover's refinement handed over.
  void refine_from_start(const dense_lp &p, const std::vector<double> &x, const std::vector<double> &pi,
                         const refining_crossover &c, int64_t *handed) {
    *handed = -1;
    reload(p, -1);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x.data(), nullptr, nullptr, pi.data()), 0);
    results.clear();
    ASSERT_EQ(c.run(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const user_soln u = read_solution(env, lp, p);
    expect_kkt(p, u);
    expect_one_basic_per_row(env, lp, int(p.obj.size()), int(p.rhs.size()));
    *handed = fixed_count(results, c.banner, c.side);
  }

  // Runs `run` on the problem with the LP callback cb(handle) set and the
  // log cleared; the callback is removed again.
  int run_with_callback(optimizer run, VNTCALLBACKFUNC cb, void *handle) {
    if (int st = VNTsetlpcallbackfunc(env, cb, handle)) return st;
    results.clear();
    const int st = run(env, lp);
    VNTsetlpcallbackfunc(env, nullptr, nullptr);
    return st;
  }

  // The optimum of p (dual simplex from scratch) as a start, moved into
  // the interior.
  user_start optimum_start(const dense_lp &p, int scaind) {
    reload(p, scaind);
    EXPECT_EQ(VNTdualopt(env, lp), 0);
    const user_soln u = read_solution(env, lp, p);
    return {interior(u.x, p.lb, p.ub, 1e-3), u.pi, u.dj};
  }
};

// Every optimal LP of the shared table, scaled and unscaled, through both
// crossovers: the optimum with a KKT-checked solution, a basis of one
// variable per row, the banner and the phase lines in the log.
TEST_F(Crossover, TableLpsReachTheOptimumThroughBothCrossovers) {
  for (const dense_lp &p : lp_table()) {
    if (p.status != VNT_STAT_OPTIMAL || p.obj.empty() || p.rhs.empty()) continue;
    for (int scaind : {-1, 0}) {
      for (const method_case &mc : kMethods) {
        SCOPED_TRACE(p.name + " " + mc.name + " scaind " + std::to_string(scaind));
        const user_start s = optimum_start(p, scaind);
        reload(p, scaind);
        ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, s.dj.data(), s.pi.data()), 0);
        results.clear();
        ASSERT_EQ(mc.run(env, lp), 0);
        EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
        const user_soln u = read_solution(env, lp, p);
        EXPECT_NEAR(u.obj, p.objval, 1e-6 * (1 + std::fabs(p.objval)));
        expect_kkt(p, u);
        expect_one_basic_per_row(env, lp, int(p.obj.size()), int(p.rhs.size()));
        EXPECT_NE(results.find(mc.banner), std::string::npos) << results;
        EXPECT_NE(results.find(mc.first), std::string::npos) << results;
      }
    }
  }
}

// Without duals (or without x) there is no crossover.
TEST_F(Crossover, NeedsBothPrimalAndDualValues) {
  const dense_lp p = lp_table().front();
  const user_start s = optimum_start(p, 0);
  for (const method_case &mc : kMethods) {
    reload(p, 0);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, nullptr, nullptr), 0);
    results.clear();
    ASSERT_EQ(mc.run(env, lp), 0);
    EXPECT_EQ(results.find("crossover."), std::string::npos) << mc.name;
    EXPECT_EQ(cross_moves(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
}

// The display parameter 0 silences every crossover line.
TEST_F(Crossover, SilentWithoutDisplay) {
  const dense_lp p = lp_table().front();
  const user_start s = optimum_start(p, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  for (const method_case &mc : kMethods) {
    reload(p, 0);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, s.dj.data(), s.pi.data()), 0);
    results.clear();
    ASSERT_EQ(mc.run(env, lp), 0);
    EXPECT_EQ(results, "") << mc.name;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
}

// An LP callback that asks to stop is asked after the first move of a
// phase: the phase ends there and so does the run, with status 13 and the
// point the crossover reached as an interior solution (no basis). After
// the primal crossover's first move that point still satisfies every row;
// the dual crossover's first phase leaves the given x.
struct phase_stop {
  int where = 0;
  int calls = 0;
};
int stop_in_phase(VNTCENVptr, void *, int wherefrom, void *handle) {
  auto *c = static_cast<phase_stop *>(handle);
  if (wherefrom != c->where) return 0;
  ++c->calls;
  return 1;
}

TEST_F(Crossover, CallbackStopsTheRunAfterTheFirstMove) {
  struct stop_case {
    optimizer run;
    int where;
    const char *fixing;  // the first phase's opening line
  };
  const stop_case kCases[] = {{VNTprimopt, VNT_CALLBACK_PRIMAL_CROSSOVER, "  Primal:  Fixing "},
                              {VNTdualopt, VNT_CALLBACK_DUAL_CROSSOVER, "  Dual:  Fixing "}};
  int stopped = 0;
  for (const dense_lp &p : lp_table()) {
    if (p.status != VNT_STAT_OPTIMAL || p.obj.empty() || p.rhs.empty()) continue;
    for (const stop_case &sc : kCases) {
      SCOPED_TRACE(p.name);
      const user_start s = optimum_start(p, 0);
      reload(p, 0);
      ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, s.dj.data(), s.pi.data()), 0);
      phase_stop c;
      c.where = sc.where;
      ASSERT_EQ(run_with_callback(sc.run, stop_in_phase, &c), 0);
      if (results.find(sc.fixing) == std::string::npos) {
        EXPECT_EQ(c.calls, 0);
        EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
        continue;
      }
      ++stopped;
      EXPECT_EQ(c.calls, 1);
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER) << results;
      int method = 0, type = 0;
      ASSERT_EQ(VNTsolninfo(env, lp, &method, &type, nullptr, nullptr), 0);
      EXPECT_EQ(method, VNT_ALG_BARRIER);
      EXPECT_EQ(type, VNT_NONBASIC_SOLN);
      const size_t m = p.rhs.size(), n = p.obj.size();
      std::vector<double> x(n), slack(m), pi(m), dj(n);
      ASSERT_EQ(VNTsolution(env, lp, nullptr, nullptr, x.data(), pi.data(), slack.data(), dj.data()), 0);
      if (sc.where == VNT_CALLBACK_DUAL_CROSSOVER) {
        for (size_t j = 0; j < n; ++j) EXPECT_NEAR(x[j], s.x[j], 1e-9) << j;
        continue;
      }
      for (size_t i = 0; i < m; ++i) {
        double ax = 0;
        for (size_t j = 0; j < n; ++j) ax += p.a[i][j] * x[j];
        EXPECT_NEAR(p.sense[i] == 'R' ? ax - p.rhs[i] : p.rhs[i] - ax, slack[i], 1e-9) << "row " << i;
      }
    }
  }
  EXPECT_GE(stopped, 2);  // the cases that exercise a stop (the others have no first phase)
}

// A singular basis repaired during the dual push phase (a refactorization
// inside an exchange; here the repair count grows during the first move)
// ends the phase after that move and the crossover with it: "Dual
// singularity." on the results channel although the display is off, no
// primal phase, and the simplex that follows reaches the optimum from the
// dual superbasics left.
struct repair_in_phase {
  VNTLPptr lp = nullptr;
  int calls = 0;
};
int repair_on_first_move(VNTCENVptr, void *, int wherefrom, void *handle) {
  auto *c = static_cast<repair_in_phase *>(handle);
  if (wherefrom != VNT_CALLBACK_DUAL_CROSSOVER || c->calls++ > 0) return 0;
  ++c->lp->work->singular_count;
  return 0;
}

TEST_F(Crossover, DualSingularityEndsTheDualPhase) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  int ended = 0;
  for (const method_case &mc : kMethods)
    for (const dense_lp &p : lp_table()) {
      if (p.status != VNT_STAT_OPTIMAL || p.obj.empty() || p.rhs.empty()) continue;
      SCOPED_TRACE(p.name + ", " + mc.name);
      const user_start s = optimum_start(p, 0);
      reload(p, 0);
      ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, s.dj.data(), s.pi.data()), 0);
      repair_in_phase c;
      c.lp = lp;
      ASSERT_EQ(VNTsetlpcallbackfunc(env, repair_on_first_move, &c), 0);
      results.clear();
      ASSERT_EQ(mc.run(env, lp), 0);
      ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      double obj = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
      EXPECT_NEAR(obj, p.objval, 1e-6 * (1 + std::fabs(p.objval)));
      if (c.calls == 0) {
        EXPECT_EQ(results, "");
        continue;
      }
      ++ended;
      EXPECT_EQ(results, "Dual singularity.\n");
      EXPECT_EQ(int64_t(VNTgetcrossdpushcnt(env, lp)) + VNTgetcrossdexchcnt(env, lp), 1);
      // The dual crossover starts with the dual phase: no primal phase
      // follows it.
      if (mc.run == VNTdualopt) {
        EXPECT_EQ(int64_t(VNTgetcrossppushcnt(env, lp)) + VNTgetcrosspexchcnt(env, lp), 0);
      }
    }
  EXPECT_GE(ended, 2);
}

// A crossover whose work arrays cannot be had says so on the warning
// channel and the simplex still solves from the superbasis; every other
// failing allocation ends the solve with 1001 or is absorbed, and the
// user's start stays.
TEST_F(Crossover, MemoryFailureSkipsTheCrossover) {
  const dense_lp p = lp_table().front();
  const user_start s = optimum_start(p, 0);
  for (const method_case &mc : kMethods) {
    bool seen = false;
    for (int64_t k = 1; k < 2000 && !seen; ++k) {
      reload(p, 0);
      ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, s.dj.data(), s.pi.data()), 0);
      warnings.clear();
      mem_test_fail_at(k);
      const int st = mc.run(env, lp);
      const bool hit = mem_test_alloc_count() >= k;
      mem_test_fail_at(0);
      ASSERT_TRUE(hit) << mc.name << ": no allocation " << k << " failed before the message";
      ASSERT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << st;
      seen = warnings.find("Not enough memory for standard crossover.\n") != std::string::npos;
      if (seen) {
        EXPECT_EQ(st, 0);
        EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
        const user_soln u = read_solution(env, lp, p);
        EXPECT_NEAR(u.obj, p.objval, 1e-6 * (1 + std::fabs(p.objval)));
      }
      // A solve that failed leaves the user's start for the next one.
      EXPECT_TRUE(st == 0 || prob_has_start_x(lp)) << mc.name << " allocation " << k;
    }
    EXPECT_TRUE(seen) << mc.name;
  }
  errors.clear();
}

// A generated LP for the block pass: max c x with A x <= b, 0 <= x <= u,
// blocks of four rows, each column with two to four positive entries in
// one block (so rows of the basis inverse stay short), and positive row
// prices w. A tenth of the columns cost less than a_j w (start at 0), a
// tenth more (start at u), a fifteenth exactly a_j w (start in the middle
// of the box: the basis), and the rest a millionth less (start just above
// 0). b = A x0 makes every row tight, so the start is near the optimum and
// the primal crossover begins with thousands of superbasics near a bound.
struct wide_start {
  dense_lp p;
  std::vector<double> x0, w;
};
wide_start wide_near_optimal(int m, int n, unsigned seed) {
  std::mt19937 gen(seed);
  constexpr int kBlock = 4;
  std::uniform_int_distribution<int> block(0, m / kBlock - 1), len(2, kBlock), kind(0, 29);
  std::uniform_real_distribution<double> coef(1.0, 5.0), price(0.5, 2.0), upper(1.0, 4.0);
  wide_start k;
  dense_lp &p = k.p;
  p.name = "wide_near_optimal";
  p.objsen = -1;
  p.a.assign(size_t(m), std::vector<double>(size_t(n), 0.0));
  p.rhs.assign(size_t(m), 0.0);
  p.sense.assign(size_t(m), 'L');
  for (int i = 0; i < m; ++i) k.w.push_back(price(gen));
  for (int j = 0; j < n; ++j) {
    double aw = 0;
    const int first = kBlock * block(gen);
    std::uniform_int_distribution<int> row(first, first + kBlock - 1);
    for (int e = len(gen); e > 0; --e) {
      const int i = row(gen);
      if (p.a[size_t(i)][size_t(j)] != 0) continue;
      p.a[size_t(i)][size_t(j)] = coef(gen);
      aw += p.a[size_t(i)][size_t(j)] * k.w[size_t(i)];
    }
    const double u = upper(gen);
    p.lb.push_back(0.0);
    p.ub.push_back(u);
    const int t = kind(gen);
    double x = 0.5 * u, c = aw;
    if (t < 3) {
      x = 0, c = 0.5 * aw;
    } else if (t < 6) {
      x = u, c = 1.5 * aw;
    } else if (t >= 8) {
      x = 0.005 * u, c = aw * (1 - 1e-6);
    }
    p.obj.push_back(c);
    k.x0.push_back(x);
    for (int i = 0; i < m; ++i) p.rhs[size_t(i)] += p.a[size_t(i)][size_t(j)] * x;
  }
  return k;
}

int count_primal_phase_calls(VNTCENVptr, void *, int wherefrom, void *handle) {
  if (wherefrom == VNT_CALLBACK_PRIMAL_CROSSOVER) ++*static_cast<int *>(handle);
  return 0;
}

// Hidden parameter 1054 at 3 lets the primal crossover move superbasics in
// block passes on one factor before the single pushes: the same optimum as
// with the default 2 (KKT-checked, one basic variable per row), and fewer
// single moves (the LP callback is asked once per 100 of them).
TEST_F(Crossover, BlockPassMovesManySuperbasicsAtOnce) {
  const wide_start k = wide_near_optimal(500, 6000, 7);
  const dense_lp &p = k.p;
  reload(p, 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double optimum = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &optimum), 0);
  int calls[2] = {0, 0};
  int64_t moves[2] = {0, 0};
  for (int level : {2, 3}) {
    SCOPED_TRACE("hidden 1054 = " + std::to_string(level));
    reload(p, 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_BULK_PIVOT_LEVEL, level), 0);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, k.x0.data(), nullptr, nullptr, k.w.data()), 0);
    int &c = calls[level - 2];
    ASSERT_EQ(VNTsetlpcallbackfunc(env, count_primal_phase_calls, &c), 0);
    results.clear();
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const user_soln u = read_solution(env, lp, p);
    EXPECT_NEAR(u.obj, optimum, 1e-7 * (1 + std::fabs(optimum)));
    expect_kkt(p, u);
    expect_one_basic_per_row(env, lp, int(p.obj.size()), int(p.rhs.size()));
    EXPECT_NE(results.find("\nPrimal crossover.\n"), std::string::npos);
    moves[level - 2] = int64_t(VNTgetcrossppushcnt(env, lp)) + VNTgetcrosspexchcnt(env, lp);
  }
  EXPECT_GT(moves[0], 4000);  // the case the block pass is for
  EXPECT_GT(moves[1], 4000);
  // Degenerate exchanges close rows early, so the pass leaves most moves
  // to the single pushes; still a share of them moved at once.
  EXPECT_LT(calls[1] * 10, calls[0] * 9) << calls[0] << " " << calls[1];
  ASSERT_EQ(VNTsetintparam(env, PRM_BULK_PIVOT_LEVEL, 2), 0);
}

// The crossover's progress line: after 200 moves since the last check, at a
// multiple of 200 moves left, when 10 seconds have passed since the
// crossover started (or since the last such line). The LP callback of the
// first phase sleeps 10.2 seconds (wall clock) at its first call, so that
// exactly one line follows: in the primal crossover's primal phase
// (PMoves), and in the dual crossover in the first of its phases that makes
// 200 moves more (its dual phase here has fewer than 400 moves: the line
// comes in the primal phase that follows). The two crossovers run side by
// side, each in an environment of its own: their sleeps overlap.
struct sleep_once {
  int where = 0;
  bool slept = false;
};
int sleep_in_phase(VNTCENVptr, void *, int wherefrom, void *handle) {
  auto *c = static_cast<sleep_once *>(handle);
  if (wherefrom != c->where || c->slept) return 0;
  c->slept = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(10200));
  return 0;
}

// One crossover of the progress-line case: the optimizer's status, the
// problem's, whether the callback slept, and the log.
struct sleeping_run {
  int status = -1, stat = -1;
  bool slept = false;
  std::string log;
};
void run_sleeping_crossover(const wide_start &k, optimizer run, int where, sleeping_run *out) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return void(out->status = st);
  auto collect = [](void *h, const char *m) { *static_cast<std::string *>(h) += m; };
  VNTLPptr lp = VNTcreateprob(env, &st, k.p.name.c_str());
  sleep_once s;
  s.where = where;
  if (!st) st = VNTaddfuncdest(env, env->resch, &out->log, collect);
  if (!st) st = VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 2);
  if (!st) st = VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  if (!st) st = VNTsetintparam(env, VNT_PARAM_SCAIND, 0);
  if (!st) st = load_dense(env, lp, k.p);
  if (!st) st = VNTcopystart(env, lp, nullptr, nullptr, k.x0.data(), nullptr, nullptr, k.w.data());
  if (!st) st = VNTsetlpcallbackfunc(env, sleep_in_phase, &s);
  if (!st) st = run(env, lp);
  if (!st) out->stat = VNTgetstat(env, lp);
  out->status = st;
  out->slept = s.slept;
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

TEST_F(Crossover, ElapsedTimeLinesEveryTenSeconds) {
  const wide_start k = wide_near_optimal(500, 3000, 11);
  const struct {
    optimizer run;
    int where;
    const char *moves;
  } kCases[] = {{VNTprimopt, VNT_CALLBACK_PRIMAL_CROSSOVER, "PMoves"}, {VNTdualopt, VNT_CALLBACK_DUAL_CROSSOVER, "PMoves"}};
  sleeping_run runs[2];
  std::thread other([&] { run_sleeping_crossover(k, kCases[1].run, kCases[1].where, &runs[1]); });
  run_sleeping_crossover(k, kCases[0].run, kCases[0].where, &runs[0]);
  other.join();
  for (int i = 0; i < 2; ++i) {
    const auto &c = kCases[i];
    const sleeping_run &r = runs[i];
    SCOPED_TRACE(i == 0 ? "primal crossover" : "dual crossover");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.stat, VNT_STAT_OPTIMAL);
    ASSERT_TRUE(r.slept);
    int lines = 0;
    const std::string key = "   Elapsed crossover time = ";
    for (size_t at = r.log.find(key); at != std::string::npos; at = r.log.find(key, at + 1)) {
      ++lines;
      double t = 0;
      long long left = 0;
      char kind[16] = "";
      ASSERT_EQ(std::sscanf(r.log.c_str() + at, "   Elapsed crossover time = %lf sec. (%lld %15[A-Za-z])", &t, &left,
                            kind),
                3);
      char line[128];
      std::snprintf(line, sizeof line, "   Elapsed crossover time = %7.2f sec. (%lld %s)\n", t, left, c.moves);
      EXPECT_EQ(r.log.compare(at, std::strlen(line), line), 0) << r.log.substr(at, 80);
      EXPECT_GE(t, 10.0);
      EXPECT_GT(left, 0);
      EXPECT_EQ(left % 200, 0);
    }
    EXPECT_EQ(lines, 1) << r.log;
  }
}

// The primal superbasic set is sorted by column length, longest first and
// stable among equal lengths (the walk from the end takes the sparsest
// first), with values and the position map moved along; a problem with
// fewer than 100 rows keeps its order.
TEST_F(Crossover, SortPutsTheSparsestSuperbasicsLast) {
  for (const int m : {120, 99}) {
    SCOPED_TRACE("rows " + std::to_string(m));
    dense_lp p;
    p.name = "lengths";
    const int n = 40;
    p.a.assign(size_t(m), std::vector<double>(size_t(n), 0.0));
    for (int j = 0; j < n; ++j) {
      p.obj.push_back(1);
      p.lb.push_back(0);
      p.ub.push_back(10);
      for (int i = 0; i < 1 + (j * 7) % 5; ++i) p.a[size_t(i + j)][size_t(j)] = 1;  // lengths 1 .. 5
    }
    p.rhs.assign(size_t(m), 100);
    p.sense.assign(size_t(m), 'L');
    reload(p, -1);
    lpdata *d = lp->lpdata;
    ASSERT_EQ(prob_work_create(lp, d->ncolsslack + m, 0.01), 0);
    ASSERT_EQ(prob_soln_create(lp, 1, env_clock(env)), 0);
    sbset *set = lp->soln->sbcols;
    std::vector<int> given;
    for (int j = 0; j < n; ++j) given.push_back(j);
    given.push_back(d->ncolsext + 3);  // a slack: one entry
    for (int k : given) ASSERT_EQ(spx_sbset_put(set, k, env_clock(env), 0.5 + k), 0);
    ASSERT_EQ(cross_sort_superbasics(env, lp, 1), 0);
    ASSERT_EQ(set->count, int(given.size()));
    auto length = [&](int k) { return k < n ? 1 + (k * 7) % 5 : 1; };
    std::vector<int> want(given);
    if (m >= 100)
      std::stable_sort(want.begin(), want.end(), [&](int a, int b) { return length(a) > length(b); });
    for (int t = 0; t < set->count; ++t) {
      EXPECT_EQ(set->elem[t], want[size_t(t)]) << t;
      EXPECT_EQ(set->val[t], 0.5 + set->elem[t]);
      EXPECT_EQ(spx_sbset_find(set, set->elem[t]), t);
    }
  }
}

// Netlib LPs from the shared data: the optimum moved into the interior,
// then both crossovers reach the catalogue's optimum and count their moves.
class CrossoverNetlib : public LpOptTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CrossoverNetlib, ReachesTheCatalogueOptimum) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data folder not found (set VANTO_DATA_DIR)";
  const std::string name = GetParam();
  const std::vector<optimal_row> rows = read_optimal_tsv(dir);
  auto it =
      std::find_if(rows.begin(), rows.end(), [&](const optimal_row &r) { return r.set == "netlib" && r.name == name; });
  if (it == rows.end()) GTEST_SKIP() << name << " is not in the catalogue";
  const std::string file = dir + "/" + it->file;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
  std::vector<double> x(nn), dj(nn), pi(mm), lb(nn), ub(nn);
  ASSERT_EQ(VNTsolution(env, lp, nullptr, nullptr, x.data(), pi.data(), nullptr, dj.data()), 0);
  ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
  const std::vector<double> start = interior(x, lb, ub, 1e-3);
  for (const method_case &mc : kMethods) {
    SCOPED_TRACE(name + " " + mc.name);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, name.c_str());
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    // x and pi only: the reduced costs follow from pi.
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, start.data(), nullptr, nullptr, pi.data()), 0);
    results.clear();
    ASSERT_EQ(mc.run(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, it->optimum(), 1e-6 * (1 + std::fabs(it->optimum())));
    EXPECT_NE(results.find(mc.banner), std::string::npos) << results;
    EXPECT_NE(results.find("  Primal:  "), std::string::npos) << results;
    EXPECT_NE(results.find("  Dual:  "), std::string::npos) << results;
    // From a start this near the optimum the simplex has little left to do.
    EXPECT_LE(VNTgetitcnt(env, lp), m / 2) << results;
    EXPECT_GT(cross_moves(env, lp), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Small, CrossoverNetlib,
                         ::testing::Values("afiro", "sc50a", "adlittle", "scagr25", "ship04s", "israel", "boeing1"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace

namespace {

// min c x over 0 <= x <= 1 with rows a x <= b that stay loose at the
// optimum x = 1 (every c_j < 0): the slacks form the optimal basis, the
// duals are 0. The start x lies below 1 by rooms spread over four decades,
// with |c_j| about 1e-4, so hundreds of columns have rooms over 100 times
// their reduced cost; the start duals (signed for <= rows of a minimum)
// spread over two decades around 1e-6, and every row is loose by only
// 1e-7, so every row whose start dual is above 1e-6 has a room below it.
struct spread_start {
  dense_lp p;
  std::vector<double> x, pi, room;
};
spread_start spread_rooms(int m, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> row(0, m - 1);
  std::uniform_real_distribution<double> coef(1.0, 2.0), cost(1e-3, 2e-3), decades(0.0, 1.0);
  spread_start k;
  dense_lp &p = k.p;
  p.name = "spread_rooms";
  p.a.assign(size_t(m), std::vector<double>(size_t(n), 0.0));
  p.rhs.assign(size_t(m), 1e-7);
  p.sense.assign(size_t(m), 'L');
  for (int j = 0; j < n; ++j) {
    for (int e = 0; e < 2; ++e) p.a[size_t(row(gen))][size_t(j)] = coef(gen);
    p.obj.push_back(-cost(gen));
    p.lb.push_back(0.0);
    p.ub.push_back(1.0);
    k.room.push_back(1e-3 * std::pow(10.0, 2.7 * decades(gen)));
    k.x.push_back(1.0 - k.room.back());
    for (int i = 0; i < m; ++i) p.rhs[size_t(i)] += p.a[size_t(i)][size_t(j)];
  }
  for (int i = 0; i < m; ++i) k.pi.push_back(-1e-7 * std::pow(10.0, 3.0 * decades(gen)));
  return k;
}

}  // namespace

// Hundreds of superbasic candidates, each with a basis that stays
// feasible whatever subset stays superbasic: the threshold search keeps
// every candidate, and the refinement must hand a much smaller set (the
// largest rooms, or the largest reduced costs) to the push phase; the
// crossover still ends at the optimum.
TEST_F(Crossover, RefinementShrinksLargeSuperbasicSets) {
  const spread_start k = spread_rooms(300, 900, 11);
  const dense_lp &p = k.p;
  const double epopt = 1e-6;
  // What the threshold searches keep: the dual crossover every column
  // whose room is at least 100 times its start reduced cost (the first
  // trial is feasible), the primal crossover every row whose start dual
  // exceeds the optimality tolerance (the first trial is dual feasible).
  int64_t columns = 0, rows = 0;
  for (size_t j = 0; j < p.obj.size(); ++j) {
    double d = p.obj[j];
    for (size_t i = 0; i < p.rhs.size(); ++i) d -= k.pi[i] * p.a[i][j];
    columns += k.room[j] >= 100 * std::fabs(d);
  }
  for (const double y : k.pi) rows += std::fabs(y) > epopt;
  ASSERT_GT(columns, 150);
  ASSERT_GT(rows, 150);
  const struct {
    const refining_crossover &cross;
    int64_t searched;
  } cases[] = {{kDualCrossover, columns}, {kPrimalCrossover, rows}};
  for (const auto &tc : cases) {
    SCOPED_TRACE(tc.cross.banner);
    int64_t handed = -1;
    ASSERT_NO_FATAL_FAILURE(refine_from_start(p, k.x, k.pi, tc.cross, &handed));
    EXPECT_GT(handed, 0) << results;
    EXPECT_LT(2 * handed, tc.searched) << results;
  }
}

// The refinement keeps the set that leaves the basic values feasible: a
// few columns in the lower part of the rooms get a row of their own that
// holds them at their start value (x_j <= 1 - room_j, tight at the
// optimum, start dual 0 so they look like the other columns), so moving
// any of them to its bound makes that row's slack negative. The
// dual crossover must hand over every candidate whose room is at least the
// smallest such room, and ends at the optimum.
TEST_F(Crossover, RoomRefinementKeepsTheBasicValuesFeasible) {
  spread_start k = spread_rooms(300, 900, 11);
  dense_lp &p = k.p;
  const size_t m = p.rhs.size(), n = p.obj.size();
  std::vector<double> d(n);
  std::vector<size_t> searched;
  for (size_t j = 0; j < n; ++j) {
    d[j] = p.obj[j];
    for (size_t i = 0; i < m; ++i) d[j] -= k.pi[i] * p.a[i][j];
    if (k.room[j] >= 100 * std::fabs(d[j])) searched.push_back(j);
  }
  std::sort(searched.begin(), searched.end(), [&](size_t a, size_t b) { return k.room[a] < k.room[b]; });
  ASSERT_GT(searched.size(), size_t(150));
  const size_t first = searched.size() * 3 / 10;
  for (size_t t = first; t < first + 10; ++t) {
    const size_t j = searched[t];
    std::vector<double> row(n, 0.0);
    row[j] = 1;
    p.a.push_back(row);
    p.rhs.push_back(1 - k.room[j]);
    p.sense.push_back('L');
    k.pi.push_back(0.0);
  }
  int64_t handed = -1;
  ASSERT_NO_FATAL_FAILURE(refine_from_start(p, k.x, k.pi, kDualCrossover, &handed));
  EXPECT_GE(handed, int64_t(searched.size() - first)) << results;
  EXPECT_LE(handed, int64_t(searched.size())) << results;
}

// The same for the primal crossover's dual superbasics: a few rows in the
// lower part of the start duals above the tolerance get a column of their
// own (coefficient 1, cost -|pi_i| / 2, start value 0 at its lower bound)
// whose reduced cost has the right sign only while the row keeps its start
// dual, so dropping that row from the set makes the duals infeasible. The
// crossover must hand over every row whose start dual is at least the
// smallest such dual, and ends at the optimum.
TEST_F(Crossover, DualRefinementKeepsTheDualsFeasible) {
  spread_start k = spread_rooms(300, 900, 11);
  dense_lp &p = k.p;
  const size_t m = p.rhs.size();
  std::vector<size_t> searched;
  for (size_t i = 0; i < m; ++i)
    if (std::fabs(k.pi[i]) > 1e-6) searched.push_back(i);
  std::sort(searched.begin(), searched.end(), [&](size_t a, size_t b) { return -k.pi[a] < -k.pi[b]; });
  ASSERT_GT(searched.size(), size_t(150));
  const size_t first = searched.size() * 3 / 10;
  ASSERT_GT(-k.pi[searched[first]], 2e-6);  // dropping the row breaks more than the tolerance
  for (size_t t = first; t < first + 10; ++t) {
    const size_t i = searched[t];
    for (size_t r = 0; r < m; ++r) p.a[r].push_back(r == i ? 1.0 : 0.0);
    p.obj.push_back(0.5 * k.pi[i]);
    p.lb.push_back(0.0);
    p.ub.push_back(1.0);
    k.x.push_back(0.0);
  }
  int64_t handed = -1;
  ASSERT_NO_FATAL_FAILURE(refine_from_start(p, k.x, k.pi, kPrimalCrossover, &handed));
  EXPECT_GE(handed, int64_t(searched.size() - first)) << results;
  EXPECT_LE(handed, int64_t(searched.size())) << results;
}
