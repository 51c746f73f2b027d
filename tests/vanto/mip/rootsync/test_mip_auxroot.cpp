// The auxiliary root task through VNTmipopt: the count rule inside a team,
// the conditions that start nothing, the same optimum with and without the
// task on generated MIPs and on MIPLIB instances with many cuts, incumbents
// that pass the model's checks, the task's finds in the main store after
// the stop, and deterministic runs that repeat exactly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "mipsearch/search_auxroot.h"
#include "mip/mip_pointcheck.h"
#include "mip/mip_testutil.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

// A team of `threads` for the count rule: the function runs on one member,
// the others are idle.
struct CountRun {
  int want;
  int got;
};
int count_on_team(vntenv *env, void *data) {
  auto *r = static_cast<CountRun *>(data);
  env->mip->AUXROOTTHREADS = r->want;
  r->got = mip_auxroot_count(env, nullptr, 1, 0);
  return 0;
}

class MipAuxRoot : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  }
  // A multi-dimensional knapsack over n binaries with m rows (fixed
  // pseudo-random data): fractional root LPs with covers to separate.
  void knapsack(int n, int m, unsigned seed) {
    int st = 0;
    replace_model();
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "knap");
    ASSERT_EQ(st, 0);
    unsigned x = seed;
    auto next = [&x]() {
      x = x * 1103515245u + 12345u;
      return int((x >> 16) % 1000u);
    };
    std::vector<double> obj(static_cast<size_t>(n)), lb(size_t(n), 0.0), ub(size_t(n), 1.0);
    for (int j = 0; j < n; ++j) obj[size_t(j)] = 10 + next() % 90;
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), std::string(size_t(n), 'B').c_str(), nullptr),
              0);
    for (int i = 0; i < m; ++i) {
      std::vector<int> ind(static_cast<size_t>(n));
      std::vector<double> val(static_cast<size_t>(n));
      double sum = 0;
      for (int j = 0; j < n; ++j) {
        ind[size_t(j)] = j;
        val[size_t(j)] = 5 + next() % 60;
        sum += val[size_t(j)];
      }
      const double rhs = std::floor(sum / 3);
      const char sense = 'L';
      int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, n, &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr), 0);
    }
    VNTchgobjsen(env, lp, VNT_MAX);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  void threads(int t) { ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, t), 0); }
  // Solves a fresh copy of the model (a proven result of an unchanged model
  // is not searched again).
  // The model as built or read; every solve runs on a copy of it (a solved
  // problem also carries the starts made from its solutions).
  VNTLPptr model = nullptr;
  void fresh() {
    int st = 0;
    if (!model) {
      model = lp;
      lp = nullptr;
    }
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcloneprob(env, model, &st);
    EXPECT_EQ(st, 0);
  }
  void TearDown() override {
    if (model) VNTfreeprob(env, &model);
    MipEnv::TearDown();
  }
  // A new model replaces the one kept.
  void replace_model() {
    if (model) VNTfreeprob(env, &model);
  }
  // The ticks of the last solve.
  uint64_t ticks = 0;
  double solve() {
    fresh();
    const uint64_t t0 = env_clock(env)->count;
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    ticks = env_clock(env)->count - t0;
    const int s = VNTgetstat(env, lp);
    EXPECT_TRUE(s == VNTMIP_OPTIMAL || s == VNTMIP_OPTIMAL_TOL) << s;
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
  // Starts of auxiliary tasks during one solve.
  int64_t started_by_solve(double *z) {
    const int64_t before = mip_auxroot_started(env);
    *z = solve();
    return mip_auxroot_started(env) - before;
  }
};

// The count rule inside a team: a positive setting is capped at the idle
// members, -1 gives none, automatic takes them all for the dual simplex.
TEST_F(MipAuxRoot, CountRuleInsideATeam) {
  struct row {
    int want, expect;
  };
  for (const row &r : {row{4, 2}, row{1, 1}, row{-1, 0}, row{0, 2}}) {
    CountRun run{r.want, -7};
    ASSERT_EQ(thr_run_team(env, &run, count_on_team, 3, 0, 0), 0);
    EXPECT_EQ(run.got, r.expect) << "AUXROOTTHREADS " << r.want;
  }
  // Outside a team there is no idle member.
  env->mip->AUXROOTTHREADS = 4;
  EXPECT_EQ(mip_auxroot_count(env, nullptr, 1, 0), 0);
}

// What starts no task: AUXROOTTHREADS -1, every cut family -1, a single
// thread; the optimum stays the same in every case.
TEST_F(MipAuxRoot, ConditionsThatStartNothing) {
  knapsack(40, 4, 7u);
  threads(3);
  double base = 0;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
  EXPECT_EQ(started_by_solve(&base), 0);
  static const int kFamilies[] = {VNT_PARAM_CLIQUES,   VNT_PARAM_COVERS,  VNT_PARAM_DISJCUTS, VNT_PARAM_FLOWCOVERS,
                                  VNT_PARAM_FRACCUTS,  VNT_PARAM_GUBCOVERS, VNT_PARAM_IMPLBD, VNT_PARAM_MCFCUTS,
                                  VNT_PARAM_MIRCUTS,   VNT_PARAM_FLOWPATHS, VNT_PARAM_ZEROHALFCUTS};
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
  for (int p : kFamilies) ASSERT_EQ(VNTsetintparam(env, p, -1), 0);
  env->mip->LOCAL_COVERS = env->mip->TIGHTEN_CUTS = env->mip->OBJDISJ_CUTS = -1;
  double z = 0;
  EXPECT_EQ(started_by_solve(&z), 0) << "all cut families -1";
  EXPECT_NEAR(z, base, 1e-6);
  for (int p : kFamilies) ASSERT_EQ(VNTsetintparam(env, p, 0), 0);
  env->mip->LOCAL_COVERS = env->mip->TIGHTEN_CUTS = env->mip->OBJDISJ_CUTS = 0;
  threads(1);
  EXPECT_EQ(started_by_solve(&z), 0) << "one thread";
  EXPECT_NEAR(z, base, 1e-6);
}

// A problem with a quadratic constraint starts no task.
TEST_F(MipAuxRoot, QuadraticConstraintStartsNothing) {
  knapsack(20, 2, 11u);
  // x0^2 + x1^2 <= 1 (convex). Presolve would rewrite it over the binaries
  // as the row x0 + x1 <= 1 (x^2 = x); without that rewriting the searched
  // problem keeps it as a quadratic constraint.
  const int ind[2] = {0, 1};
  const double val[2] = {1, 1};
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 2, 1.0, 'L', nullptr, nullptr, ind, ind, val, nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMAKEPSDIND, 0), 0);
  threads(3);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
  const int64_t before = mip_auxroot_started(env);
  EXPECT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(mip_auxroot_started(env), before);
}

// Generated knapsacks: the task starts beside the cut loop, the optimum is
// the one without it, the task's incumbents reach the main store by the
// stop at the latest, and a deterministic run repeats exactly.
TEST_F(MipAuxRoot, GeneratedKnapsacks) {
  int64_t started = 0, paused = 0, gave = 0;
  for (unsigned seed : {3u, 5u, 9u}) {
    SCOPED_TRACE(seed);
    knapsack(60, 5, seed);
    threads(3);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
    const double base = solve();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
    for (int mode : {1, -1}) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, mode), 0);
      double z = 0;
      const int64_t n = started_by_solve(&z);
      EXPECT_NEAR(z, base, 1e-6) << "mode " << mode;
      started += n;
      if (n == 0) continue;  // the root was decided before the cut loop
      const mipauxrootlast last = mip_auxroot_last(env);
      paused += last.pauses;
      EXPECT_GE(last.threads, 1);
      EXPECT_LE(last.threads, 2);
      // The main store holds what the task gave (internal minimisation form).
      if (last.given < 1e75) {
        EXPECT_LE(last.mainafter, last.given + 1e-9);
        if (mode == 1) ++gave;
      }
    }
  }
  EXPECT_GT(started, 0);
  // With three threads the deterministic runs are fixed: in one of them the
  // task's incumbent reaches the hub (and so the main store).
  EXPECT_GE(gave, 1);
  std::printf("tasks %lld, their branch-and-cut runs %lld, deterministic runs whose task gave an incumbent %lld\n",
              (long long)started, (long long)paused, (long long)gave);
}

// An infeasible MIP start leaves a repair point: the task repairs it at its
// root, and the pseudo-cost and strong-branching rules initialise their
// branching there. The optimum is the one without the task, and a
// deterministic run repeats exactly (also what the task did at its root).
TEST_F(MipAuxRoot, RepairPointAndBranchingInitAtTaskRoot) {
  struct row {
    unsigned seed;
    int varsel;
  };
  const int n = 60;
  int64_t repaired = 0, started = 0;
  for (const row &c : {row{3u, 1}, row{5u, 2}, row{9u, 3}, row{13u, 4}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + " VARSEL " + std::to_string(c.varsel));
    knapsack(n, 5, c.seed);
    threads(3);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, c.varsel), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
    // No restart after the root: the task looked at is the first pass's.
    // (Its search can prove the optimum, and the pass after a restart then
    // starts from that bound and ends at once.)
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
    // (without reduced-cost fixing, with which the main root finds the
    // optimum before the task can repair the start into an improvement)
    ASSERT_EQ(VNTsetintparam(env, PRM_REDCOST_FIX_LEVEL, 0), 0);
    const double base = solve();
    // The start: the optimum with three more items packed, over a capacity
    // (the optimum fills them).
    std::vector<double> start(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, start.data(), 0, n - 1), 0);
    for (int j = 0, more = 0; j < n && more < 3; ++j)
      if (start[size_t(j)] < 0.5) {
        start[size_t(j)] = 1;
        ++more;
      }
    struct result {
      double z;
      int nodes, its;
      uint64_t ticks;
      mipauxrootlast last;
    };
    auto solve_with_start = [&]() {
      fresh();
      std::vector<int> ind(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
      int beg = 0, level = VNT_MIPSTART_REPAIR;
      EXPECT_EQ(VNTaddmipstarts(env, lp, 1, n, &beg, ind.data(), start.data(), &level, nullptr), 0);
      const uint64_t t0 = env_clock(env)->count;
      EXPECT_EQ(VNTmipopt(env, lp), 0);
      result r{0, VNTgetnodecnt(env, lp), VNTgetmipitcnt(env, lp), env_clock(env)->count - t0, mip_auxroot_last(env)};
      const int s = VNTgetstat(env, lp);
      EXPECT_TRUE(s == VNTMIP_OPTIMAL || s == VNTMIP_OPTIMAL_TOL) << s;
      EXPECT_EQ(VNTgetobjval(env, lp, &r.z), 0);
      return r;
    };
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
    const int64_t before = mip_auxroot_started(env);
    const result a = solve_with_start(), b = solve_with_start();
    EXPECT_NEAR(a.z, base, 1e-6);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.its, b.its);
    EXPECT_EQ(a.ticks, b.ticks);
    const int64_t runs = mip_auxroot_started(env) - before;
    started += runs;
    if (runs == 0) continue;  // the root was decided before the cut loop
    EXPECT_EQ(a.last.repaired, b.last.repaired);
    EXPECT_EQ(a.last.rootinits, b.last.rootinits);
    // Only the pseudo-cost and strong-branching rules initialise.
    EXPECT_EQ(a.last.rootinits, c.varsel == 2 || c.varsel == 3 ? 1 : 0);
    if (a.last.repaired < 1e75) {
      ++repaired;
      // The main store holds the repaired point or a better one.
      EXPECT_LE(a.last.mainafter, a.last.repaired + 1e-9);
    }
  }
  EXPECT_GT(started, 0);
  EXPECT_GT(repaired, 0);
}

// With children of tableau-row disjunctions (hidden 2086 -1) the branching
// initialisation at the task's root prepares children whose branching rows
// enter the task's local-row store; it makes none of them, so the rows go
// again. The optimum is the one without the task (one solve without it per
// model: the optimum does not depend on the branching rule).
TEST_F(MipAuxRoot, DisjunctionChildrenOfTheTaskRootGiveBackTheirRows) {
  int64_t inited = 0;
  for (const unsigned seed : {3u, 5u, 9u}) {
    double base = 0;
    for (const int varsel : {2, 3}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " VARSEL " + std::to_string(varsel));
      if (varsel == 2) knapsack(60, 5, seed);
      threads(3);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, varsel), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, 0), 0);
      ASSERT_EQ(VNTsetlongparam(env, PRM_TABLEAU_DISJ_FREQ, -1), 0);
      if (varsel == 2) {
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
        base = solve();
      }
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
      double z = 0;
      const int64_t runs = started_by_solve(&z);
      EXPECT_NEAR(z, base, 1e-6);
      if (runs == 0) continue;  // the root was decided before the cut loop
      const mipauxrootlast last = mip_auxroot_last(env);
      if (last.rootinits == 0) continue;
      ++inited;
      EXPECT_EQ(last.rootrows, 0);
    }
  }
  EXPECT_GT(inited, 0);
}

// Every point the incumbent callback sees while the task runs beside the
// root (and in the search after it) is a solution of the callback's
// problem, the reduced one or (MIPCBREDLP 0) the model. The task's
// fixings can make the root restart: the reduced problem then has fewer
// columns, and its points are read over its own column count (reading
// them over the model's columns reads past them).
struct IncumbentCheck {
  int seen = 0;
  int reduced = 0;
  int ncols = 0;
  std::vector<std::string> bad;
};
int VNTAPI check_incumbent(VNTCENVptr env, void *cbdata, int wherefrom, void *h, double objval, double *x,
                           int *isfeas, int *) {
  auto *c = static_cast<IncumbentCheck *>(h);
  *isfeas = 1;
  ++c->seen;
  VNTCLPptr cblp = nullptr;
  if (VNTgetcallbacklp(env, cbdata, wherefrom, &cblp) != 0 || !cblp) {
    c->bad.push_back("no callback problem");
    return 0;
  }
  if (VNTgetnumcols(env, cblp) != c->ncols) ++c->reduced;
  if (auto r = mip_test_point_check(env, cblp, x, objval); !r)
    c->bad.push_back(std::string(r.message()) + " (wherefrom " + std::to_string(wherefrom) + ")");
  return 0;
}

TEST_F(MipAuxRoot, IncumbentCallbackSeesSolutions) {
  // Multi-dimensional knapsacks with general integers (0..3) in the first
  // half and binaries in the second: the task fixes enough columns for a
  // restart of the root on some of them.
  int seen = 0, reduced = 0;
  for (unsigned seed : {1u, 2u, 3u}) {
    const int n = 30, m = 4;
    int st = 0;
    replace_model();
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "knapint");
    ASSERT_EQ(st, 0);
    uint64_t r = seed * 2654435761ULL + 1;
    auto next = [&r] {
      r = r * 6364136223846793005ULL + 1442695040888963407ULL;
      return double((r >> 33) % 1000) / 1000.0;
    };
    const size_t sn = size_t(n);
    std::vector<double> obj(sn), lb(sn, 0.0), ub(sn), a(sn * size_t(m));
    std::string ctype;
    for (int j = 0; j < n; ++j) {
      obj[size_t(j)] = std::floor(10 + 40 * next());
      ub[size_t(j)] = j < n / 2 ? 3 : 1;
      ctype += j < n / 2 ? 'I' : 'B';
      for (int i = 0; i < m; ++i) a[size_t(i) * size_t(n) + size_t(j)] = std::floor(5 + 30 * next());
    }
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), ctype.c_str(), nullptr), 0);
    std::vector<int> ind(sn);
    for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
    for (int i = 0; i < m; ++i) {
      double sum = 0;
      for (int j = 0; j < n; ++j) sum += a[size_t(i) * size_t(n) + size_t(j)];
      const double rhs = std::floor(sum * 0.35);
      const char sense = 'L';
      int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, n, &rhs, &sense, &beg, ind.data(), &a[size_t(i) * size_t(n)], nullptr,
                           nullptr),
                0);
    }
    VNTchgobjsen(env, lp, VNT_MAX);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    threads(4);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
    const double base = solve();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
    // (MIPCBREDLP 0: the points are mapped back to the model, also those
    // of the branch-and-cut workers, which search copies of the reduced
    // problem.)
    for (int mode : {1, -1}) {
      for (int redlp : {1, 0}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " mode " + std::to_string(mode) + " MIPCBREDLP " +
                     std::to_string(redlp));
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, mode), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, redlp), 0);
        IncumbentCheck chk;
        chk.ncols = n;
        ASSERT_EQ(VNTsetincumbentcallbackfunc(env, check_incumbent, &chk), 0);
        EXPECT_NEAR(solve(), base, 1e-6);
        ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
        EXPECT_TRUE(chk.bad.empty()) << chk.bad.size() << " bad points, the first: " << chk.bad.front();
        seen += chk.seen;
        reduced += chk.reduced;
      }
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 1), 0);
  }
  EXPECT_GT(seen, 0);
  std::printf("incumbent callbacks %d, on a restarted (reduced) problem %d\n", seen, reduced);
}

// ---- MIPLIB ------------------------------------------------------------------------

class MipAuxRootMiplib : public MipAuxRoot, public ::testing::WithParamInterface<const char *> {
 protected:
  bool read(const std::string &name) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) return false;
    const std::string file = dir + "/miplib/" + name + ".mps";
    if (!std::filesystem::exists(file)) return false;
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == name && r.known()) optimum = r.optimum();
    int st = 0;
    replace_model();
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, name.c_str());
    EXPECT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    return true;
  }
  // The solution of the last solve satisfies the model's bounds, types and
  // rows.
  void expect_feasible() {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    std::vector<double> x(static_cast<size_t>(n)), lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n)), slack(static_cast<size_t>(m));
    std::string t(size_t(n), 'C');
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    VNTgetlb(env, lp, lb.data(), 0, n - 1);
    VNTgetub(env, lp, ub.data(), 0, n - 1);
    VNTgetctype(env, lp, t.data(), 0, n - 1);
    for (int j = 0; j < n; ++j) {
      EXPECT_GE(x[size_t(j)], lb[size_t(j)] - 1e-6) << j;
      EXPECT_LE(x[size_t(j)], ub[size_t(j)] + 1e-6) << j;
      if (t[size_t(j)] != 'C') {
        EXPECT_NEAR(x[size_t(j)], std::round(x[size_t(j)]), 1e-5) << j;
      }
    }
    ASSERT_EQ(VNTgetslack(env, lp, slack.data(), 0, m - 1), 0);
    std::string sense(size_t(m), 'L');
    VNTgetsense(env, lp, sense.data(), 0, m - 1);
    for (int i = 0; i < m; ++i) {
      const char c = sense[size_t(i)];
      const double v = slack[size_t(i)];
      EXPECT_TRUE(c == 'L' ? v >= -1e-5 : c == 'G' ? v <= 1e-5 : c == 'E' ? std::fabs(v) <= 1e-5 : true)
          << "row " << i << " sense " << c << " slack " << v;
    }
  }
  struct run {
    double z;
    int nodes, its;
    uint64_t ticks;
  };
  run solve_once() {
    const double z = solve();
    return run{z, VNTgetnodecnt(env, lp), VNTgetmipitcnt(env, lp), ticks};
  }
  double optimum = 0;
};

TEST_P(MipAuxRootMiplib, SameOptimumAndRepeatable) {
  if (!read(GetParam())) GTEST_SKIP() << "MIPLIB data not found under VANTO_TEST_DATA_DIR";
  threads(3);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
  const run n1 = solve_once(), n2 = solve_once();
  const double base = n1.z;
  EXPECT_NEAR(base, optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
  const int64_t before = mip_auxroot_started(env);
  const run a = solve_once();
  expect_feasible();
  const run b = solve_once();
  expect_feasible();
  // One task per pass of the root (a restart makes another pass).
  const int64_t started = mip_auxroot_started(env) - before;
  EXPECT_GE(started, 2);
  EXPECT_EQ(started % 2, 0);
  EXPECT_NEAR(a.z, base, 1e-6 * std::max(1.0, std::fabs(base)));
  EXPECT_EQ(a.z, b.z);
  EXPECT_EQ(a.nodes, b.nodes);
  EXPECT_EQ(a.its, b.its);
  // Tick counts: wherever the search without the task repeats them (one
  // instance here does not: its second solve in a process differs).
  if (n1.ticks == n2.ticks) {
    EXPECT_EQ(a.ticks, b.ticks);
  } else {
    RecordProperty("ticks_not_compared", std::to_string(n1.ticks) + " " + std::to_string(n2.ticks));
  }
  const mipauxrootlast last = mip_auxroot_last(env);
  if (last.given < 1e75) {
    EXPECT_LE(last.mainafter, last.given + 1e-9);
  }
  // Opportunistic: the same optimum.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, -1), 0);
  const run c = solve_once();
  expect_feasible();
  EXPECT_NEAR(c.z, base, 1e-6 * std::max(1.0, std::fabs(base)));
}

INSTANTIATE_TEST_SUITE_P(CutHeavy, MipAuxRootMiplib, ::testing::Values("p0201", "fixnet6", "p0282", "vpm2"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

// The root stops the task while a strong-branching trial of the task's
// search factors the node's basis: the trial ends with the stop, and the
// log carries no warning of a start basis that could not be built. (Where
// the stop meets the task is a matter of timing; these printed "Advanced
// basis not built." in most solves on two and on four threads, as nw04
// and eight more of the set did.) The optimum is the published one.
class MipAuxRootStopped : public MipAuxRootMiplib {};

TEST_P(MipAuxRootStopped, NoWarningInTheLog) {
  if (!read(GetParam())) GTEST_SKIP() << "MIPLIB data not found under VANTO_TEST_DATA_DIR";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
  for (const int t : {2, 4}) {
    SCOPED_TRACE(std::to_string(t) + " threads");
    threads(t);
    warnings.clear();
    const int64_t before = mip_auxroot_started(env);
    // With screen output on, as a user sees it: the task's child
    // environment prints on standard output.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 1), 0);
    testing::internal::CaptureStdout();
    const double z = solve();
    const std::string screen = testing::internal::GetCapturedStdout();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
    EXPECT_NEAR(z, optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
    expect_feasible();
    EXPECT_GT(mip_auxroot_started(env), before);
    EXPECT_EQ(screen.find("not built"), std::string::npos) << screen;
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }
}

INSTANTIATE_TEST_SUITE_P(StopInATrial, MipAuxRootStopped, ::testing::Values("stein27", "p0548", "bell5"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
