// Branch and cut on several threads: the same optima as one thread with
// every incumbent feasible (opportunistic and deterministic mode), exact
// repetition of deterministic runs (node and iteration counts, ticks,
// incumbent sequence, node log with times masked), and clean ends at a node
// limit and a callback abort. These run in the ThreadSanitizer stage.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_mask.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "base/env.h"
#include "base/mem.h"
#include "mip/mip_pointcheck.h"
#include "mip/mip_search.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "regex_testutil.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

std::vector<int> worker_counts() {
  return std::vector<int>{2, 4};
}

// A multi-dimensional knapsack with general integers: max c x, A x <= b,
// x in {0..3} for the first half, binary for the rest. Small enough to
// solve in a fraction of a second, big enough for a search tree.
struct model {
  int n = 0, m = 0;
  std::vector<double> obj, rhs, lb, ub, val;
  std::vector<int> beg, cnt, ind;
  std::vector<char> sense, ctype;
};

model make_model(uint64_t seed, int n, int m) {
  model d;
  d.n = n;
  d.m = m;
  uint64_t s = seed * 2654435761ULL + 1;
  auto next = [&s] {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return double((s >> 33) % 1000) / 1000.0;
  };
  std::vector<double> dense(size_t(n) * size_t(m));
  for (int j = 0; j < n; ++j) {
    d.obj.push_back(std::floor(10 + 40 * next()));
    d.lb.push_back(0);
    d.ub.push_back(j < n / 2 ? 3 : 1);
    d.ctype.push_back(j < n / 2 ? 'I' : 'B');
    d.beg.push_back(int(d.ind.size()));
    int c = 0;
    for (int i = 0; i < m; ++i) {
      const double a = std::floor(5 + 30 * next());
      d.ind.push_back(i);
      d.val.push_back(a);
      dense[size_t(i) * size_t(n) + size_t(j)] = a;
      ++c;
    }
    d.cnt.push_back(c);
  }
  for (int i = 0; i < m; ++i) {
    double sum = 0;
    for (int j = 0; j < n; ++j) sum += dense[size_t(i) * size_t(n) + size_t(j)];
    d.rhs.push_back(std::floor(sum * 0.35));
    d.sense.push_back('L');
  }
  return d;
}

// Independent check of a point on the model: bounds, integrality, rows,
// objective.
::testing::AssertionResult feasible(const model &d, const std::vector<double> &x, double obj) {
  double z = 0;
  for (int j = 0; j < d.n; ++j) {
    const double v = x[size_t(j)];
    if (v < d.lb[size_t(j)] - 1e-6 || v > d.ub[size_t(j)] + 1e-6)
      return ::testing::AssertionFailure() << "column " << j << " outside its bounds: " << v;
    if (std::fabs(v - std::round(v)) > 1e-5) return ::testing::AssertionFailure() << "column " << j << " = " << v;
    z += d.obj[size_t(j)] * v;
  }
  for (int i = 0; i < d.m; ++i) {
    double a = 0;
    for (int j = 0; j < d.n; ++j)
      for (int k = d.beg[size_t(j)]; k < d.beg[size_t(j)] + d.cnt[size_t(j)]; ++k)
        if (d.ind[size_t(k)] == i) a += d.val[size_t(k)] * x[size_t(j)];
    if (a > d.rhs[size_t(i)] + 1e-6) return ::testing::AssertionFailure() << "row " << i << ": " << a;
  }
  if (std::fabs(z - obj) > 1e-6 * (1 + std::fabs(z)))
    return ::testing::AssertionFailure() << "objective " << obj << " recomputed " << z;
  return ::testing::AssertionSuccess();
}

struct outcome {
  int status = 0;
  int mipstat = 0;
  double obj = 0;
  std::vector<double> x;
  int nodes = 0;
  int iters = 0;
  uint64_t ticks = 0;
  // Objective of every incumbent the callback saw, in order, per worker
  // thread (workers find theirs in parallel, so only each worker's own
  // order is fixed; the order of the merged incumbents shows in the log).
  std::map<int, std::vector<double>> incumbents;
  std::string log;
  std::vector<std::string> badincumbent;
  // The cut exchange of the solve's run on several workers (runs 0: none).
  mipbclastrun exchange{};
  int cuts = 0;  // VNTgetnumcuts over every type
};

struct incctx {
  const model *d;
  outcome *out;
};

int VNTAPI on_incumbent(VNTCENVptr env, void *cbdata, int wherefrom, void *h, double objval, double *x, int *isfeas,
                        int *) {
  auto *c = static_cast<incctx *>(h);
  *isfeas = 1;
  int t = -1;
  VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_MY_THREAD_NUM, &t);
  c->out->incumbents[t].push_back(objval);
  // The point is over the columns of the callback's problem: the model's
  // own until a restart presolves it again (fewer columns), then the
  // reduced problem's. Both are checked on their own data; a point of the
  // model is also checked against the generated data.
  VNTCLPptr cblp = nullptr;
  const std::string at = " (wherefrom " + std::to_string(wherefrom) + ", thread " + std::to_string(t) + ")";
  if (VNTgetcallbacklp(env, cbdata, wherefrom, &cblp) != 0 || !cblp) {
    c->out->badincumbent.push_back("no callback problem" + at);
    return 0;
  }
  if (auto r = mip_test_point_check(env, cblp, x, objval); !r) {
    c->out->badincumbent.push_back(std::string(r.message()) + at);
  } else if (VNTgetnumcols(env, cblp) == c->d->n) {
    std::vector<double> v(x, x + c->d->n);
    if (auto q = feasible(*c->d, v, objval); !q) c->out->badincumbent.push_back(std::string(q.message()) + at);
  }
  return 0;
}

struct settings {
  int threads = 1;
  int mode = 0;
  int64_t nodelim = -1;
  bool incumbentcb = true;
  bool log = false;
  VNTCALLBACKFUNC mipcb = nullptr;
  // Covers, MIR and flow covers aggressive: the workers separate at nodes.
  bool nodecuts = false;
  double epgap = -1;  // relative gap, the default when negative
};

// Node cuts from the workers: aggressive cover, MIR and flow-cover cuts.
void set_node_cuts(VNTENVptr env) {
  VNTsetintparam(env, VNT_PARAM_COVERS, 2);
  VNTsetintparam(env, VNT_PARAM_MIRCUTS, 2);
  VNTsetintparam(env, VNT_PARAM_FLOWCOVERS, 2);
  // Node cuts need a tree search: no auxiliary root search deciding the model.
  VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1);
}

outcome solve(const model &d, const settings &s) {
  outcome o;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  EXPECT_EQ(st, 0);
  if (!env) return o;
  VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, s.threads);
  VNTsetintparam(env, VNT_PARAM_PARALLELMODE, s.mode);
  VNTsetintparam(env, VNT_PARAM_CLONELOG, -1);
  if (s.nodelim >= 0) VNTsetintparam(env, VNT_PARAM_NODELIM, int(s.nodelim));
  if (s.nodecuts) set_node_cuts(env);
  if (s.epgap >= 0) VNTsetdblparam(env, VNT_PARAM_EPGAP, s.epgap);
  std::FILE *logf = nullptr;
  if (s.log) {
    logf = std::tmpfile();
    VNTsetlogfile(env, logf);
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2);
  }
  incctx ic{&d, &o};
  if (s.incumbentcb) VNTsetincumbentcallbackfunc(env, on_incumbent, &ic);
  if (s.mipcb) VNTsetmipcallbackfunc(env, s.mipcb, nullptr);
  VNTLPptr lp = VNTcreateprob(env, &st, "knap");
  EXPECT_EQ(VNTcopylp(env, lp, d.n, d.m, VNT_MAX, d.obj.data(), d.rhs.data(), d.sense.data(), d.beg.data(),
                      d.cnt.data(), d.ind.data(), d.val.data(), d.lb.data(), d.ub.data(), nullptr),
            0);
  EXPECT_EQ(VNTcopyctype(env, lp, d.ctype.data()), 0);
  const int64_t runs = mip_bc_last_run(env).runs;
  o.status = VNTmipopt(env, lp);
  if (mip_bc_last_run(env).runs != runs) o.exchange = mip_bc_last_run(env);
  o.mipstat = VNTgetstat(env, lp);
  o.x.assign(size_t(d.n), 0.0);
  if (VNTgetobjval(env, lp, &o.obj) != 0) o.obj = NAN;
  VNTgetx(env, lp, o.x.data(), 0, d.n - 1);
  o.nodes = VNTgetnodecnt(env, lp);
  o.iters = VNTgetmipitcnt(env, lp);
  for (int t = 0; t < VNT_CUT_NUM_TYPES; ++t) {
    int k = 0;
    EXPECT_EQ(VNTgetnumcuts(env, lp, t, &k), 0);
    o.cuts += k;
  }
  o.ticks = env_clock(reinterpret_cast<vntenv *>(env))->count;
  VNTfreeprob(env, &lp);
  if (logf) {
    VNTsetlogfile(env, nullptr);
    std::fflush(logf);
    std::rewind(logf);
    char buf[4096];
    size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, logf)) > 0) o.log.append(buf, k);
    std::fclose(logf);
  }
  VNTcloseVANTO(&env);
  return o;
}

class BcParallel : public ::testing::TestWithParam<uint64_t> {};

// Both modes on 2 and 4 threads reach the optimum of one thread; every
// incumbent the callback sees is feasible.
TEST_P(BcParallel, SameOptimumAsOneThread) {
  const model d = make_model(GetParam(), 30, 4);
  const outcome ref = solve(d, settings{1, 0});
  ASSERT_EQ(ref.status, 0);
  ASSERT_EQ(ref.mipstat, VNTMIP_OPTIMAL);
  for (int t : worker_counts()) {
    for (int mode : {-1, 1}) {
      SCOPED_TRACE("threads " + std::to_string(t) + " mode " + std::to_string(mode));
      const outcome o = solve(d, settings{t, mode});
      ASSERT_EQ(o.status, 0);
      EXPECT_TRUE(o.mipstat == VNTMIP_OPTIMAL || o.mipstat == 102) << o.mipstat;
      EXPECT_NEAR(o.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj)));
      EXPECT_TRUE(feasible(d, o.x, o.obj));
      EXPECT_TRUE(o.badincumbent.empty()) << o.badincumbent.front();
    }
  }
}

// Deterministic mode repeats exactly, on 1, 2 and 4 threads.
TEST_P(BcParallel, DeterministicRunsRepeat) {
  const model d = make_model(GetParam(), 30, 4);
  std::vector<int> ts{1};
  for (int t : worker_counts()) ts.push_back(t);
  for (int t : ts) {
    SCOPED_TRACE("threads " + std::to_string(t));
    settings s{t, 1};
    s.log = true;
    const outcome a = solve(d, s);
    const outcome b = solve(d, s);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.mipstat, b.mipstat);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.iters, b.iters);
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.incumbents, b.incumbents);
    EXPECT_EQ(mask_times(a.log), mask_times(b.log));
    EXPECT_FALSE(a.log.empty());
  }
}

// Workers that separate cuts at nodes give them to the main pool (in
// deterministic mode at the turns of the search, in opportunistic mode at
// each merge of their cut loop) and get the others' (on 4 threads each cut
// reaches more than one worker); VNTgetnumcuts counts them beside the root's
// cuts; the optimum stays that of one thread and deterministic runs with
// the exchange still repeat exactly.
TEST_P(BcParallel, WorkersExchangeNodeCuts) {
  const model d = make_model(GetParam(), 40, 5);
  settings one{1, 0};
  one.nodecuts = true;
  const outcome ref = solve(d, one);
  ASSERT_TRUE(ref.mipstat == VNTMIP_OPTIMAL || ref.mipstat == 102) << ref.mipstat;
  for (int t : worker_counts()) {
    for (int mode : {1, -1}) {
      SCOPED_TRACE("threads " + std::to_string(t) + " mode " + std::to_string(mode));
      settings s{t, mode};
      s.nodecuts = true;
      s.log = mode == 1;
      const outcome a = solve(d, s);
      ASSERT_EQ(a.status, 0);
      EXPECT_TRUE(a.mipstat == VNTMIP_OPTIMAL || a.mipstat == 102) << a.mipstat;
      EXPECT_NEAR(a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj)));
      EXPECT_TRUE(feasible(d, a.x, a.obj));
      EXPECT_TRUE(a.badincumbent.empty()) << a.badincumbent.front();
      EXPECT_EQ(a.exchange.workers, t);
      EXPECT_GT(a.exchange.cutssent, 0);
      settings rootonly = s;
      rootonly.nodelim = 0;
      rootonly.log = false;
      const outcome root = solve(d, rootonly);
      EXPECT_GT(a.cuts, root.cuts);
      // (which worker finds what is a matter of timing in opportunistic mode)
      if (mode != 1) continue;
      EXPECT_GT(a.exchange.cutsreceived, 0);
      if (t > 2) {
        EXPECT_GT(a.exchange.cutsreceived, a.exchange.cutssent);
      }
      const outcome b = solve(d, s);
      EXPECT_EQ(a.nodes, b.nodes);
      EXPECT_EQ(a.iters, b.iters);
      EXPECT_EQ(a.ticks, b.ticks);
      EXPECT_EQ(a.incumbents, b.incumbents);
      EXPECT_EQ(a.exchange.cutssent, b.exchange.cutssent);
      EXPECT_EQ(a.exchange.cutsreceived, b.exchange.cutsreceived);
      EXPECT_EQ(mask_times(a.log), mask_times(b.log));
    }
  }
}

// The families at their automatic setting (covers, implied bounds,
// tightening) are separated at nodes once the search's progress estimate
// says the tree grows: several deterministic workers read it from their
// share of the run statistics and separate them at nodes as one worker
// does; the runs still repeat exactly.
TEST_P(BcParallel, WorkersSeparateAutomaticFamiliesAtNodes) {
  // All binary: covers to separate.
  // Costs off a common step (whole numbers plus multiples of a thousandth of
  // the square root of 2), so that the cutoff does not step down to the
  // next attainable value: with it some seeds close the tree before the
  // progress estimate asks for node cuts.
  model d = make_model(GetParam(), 60, 5);
  for (int j = 0; j < d.n; ++j) {
    d.ub[size_t(j)] = 1;
    d.ctype[size_t(j)] = 'B';
    d.obj[size_t(j)] += 1e-3 * std::sqrt(2.0) * (j % 5);
  }
  // The cuts of every type counted by the solve (cut pool entries).
  auto solve_counting = [&](int threads, int64_t nodelim, outcome *o) {
    std::array<int, 3> counts{};
    int st = 0;
    VNTENVptr env = VNTopenVANTO(&st);
    EXPECT_EQ(st, 0);
    VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
    VNTsetintparam(env, VNT_PARAM_THREADS, threads);
    VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1);
    VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1);
    if (nodelim >= 0) VNTsetintparam(env, VNT_PARAM_NODELIM, int(nodelim));
    VNTLPptr lp = VNTcreateprob(env, &st, "knap");
    EXPECT_EQ(VNTcopylp(env, lp, d.n, d.m, VNT_MAX, d.obj.data(), d.rhs.data(), d.sense.data(), d.beg.data(),
                        d.cnt.data(), d.ind.data(), d.val.data(), d.lb.data(), d.ub.data(), nullptr),
              0);
    EXPECT_EQ(VNTcopyctype(env, lp, d.ctype.data()), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    const int types[3] = {VNT_CUT_COVER, VNT_CUT_IMPLBD, VNT_CUT_TIGHTEN};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(VNTgetnumcuts(env, lp, types[k], &counts[size_t(k)]), 0);
    if (o) {
      o->mipstat = VNTgetstat(env, lp);
      VNTgetobjval(env, lp, &o->obj);
      o->nodes = VNTgetnodecnt(env, lp);
      o->iters = VNTgetmipitcnt(env, lp);
      o->ticks = env_clock(reinterpret_cast<vntenv *>(env))->count;
    }
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
    return counts;
  };
  auto sum = [](const std::array<int, 3> &c) { return c[0] + c[1] + c[2]; };
  // Cuts found at nodes: those of the whole solve beyond the root's.
  const int one = sum(solve_counting(1, -1, nullptr)) - sum(solve_counting(1, 0, nullptr));
  ASSERT_GT(one, 0) << "one worker separates at nodes";
  for (int t : worker_counts()) {
    SCOPED_TRACE("threads " + std::to_string(t));
    outcome a, b;
    const auto ca = solve_counting(t, -1, &a);
    const auto cb = solve_counting(t, -1, &b);
    EXPECT_EQ(a.mipstat, VNTMIP_OPTIMAL);
    EXPECT_GT(sum(ca) - sum(solve_counting(t, 0, nullptr)), 0) << "one worker: " << one;
    EXPECT_EQ(ca, cb);
    EXPECT_EQ(a.obj, b.obj);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.iters, b.iters);
    EXPECT_EQ(a.ticks, b.ticks);
  }
}

// Lazy constraints on several workers: a violated one enters the LP of the
// worker that found it (and the others' through the exchange), so the
// optimum is that of the model with every row, and the point satisfies the
// rows given as lazy constraints.
TEST(BcParallelLazy, LazyRowsHoldOnSeveralThreads) {
  if (worker_counts().empty()) GTEST_SKIP() << "one core";
  const model d = make_model(2, 30, 4);
  const outcome ref = solve(d, settings{1, 0});
  ASSERT_EQ(ref.mipstat, VNTMIP_OPTIMAL);
  // The model without its last two rows; they come back as lazy constraints.
  const int kept = d.m - 2;
  std::vector<int> beg, cnt, ind;
  std::vector<double> val;
  std::vector<std::vector<std::pair<int, double>>> lazyrows(2);
  for (int j = 0; j < d.n; ++j) {
    beg.push_back(int(ind.size()));
    for (int k = d.beg[size_t(j)]; k < d.beg[size_t(j)] + d.cnt[size_t(j)]; ++k) {
      const int i = d.ind[size_t(k)];
      if (i < kept) {
        ind.push_back(i);
        val.push_back(d.val[size_t(k)]);
      } else {
        lazyrows[size_t(i - kept)].push_back({j, d.val[size_t(k)]});
      }
    }
    cnt.push_back(int(ind.size()) - beg.back());
  }
  std::vector<int> lbeg, lind;
  std::vector<double> lval, lrhs;
  std::vector<char> lsense;
  for (int r = 0; r < 2; ++r) {
    lbeg.push_back(int(lind.size()));
    for (auto [j, a] : lazyrows[size_t(r)]) {
      lind.push_back(j);
      lval.push_back(a);
    }
    lrhs.push_back(d.rhs[size_t(kept + r)]);
    lsense.push_back('L');
  }
  for (int t : {1, worker_counts().front()}) {
    for (int mode : {1, -1}) {
      SCOPED_TRACE("threads " + std::to_string(t) + " mode " + std::to_string(mode));
      int st = 0;
      VNTENVptr env = VNTopenVANTO(&st);
      VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
      VNTsetintparam(env, VNT_PARAM_THREADS, t);
      VNTsetintparam(env, VNT_PARAM_PARALLELMODE, mode);
      VNTLPptr lp = VNTcreateprob(env, &st, "lazy");
      ASSERT_EQ(VNTcopylp(env, lp, d.n, kept, VNT_MAX, d.obj.data(), d.rhs.data(), d.sense.data(), beg.data(),
                          cnt.data(), ind.data(), val.data(), d.lb.data(), d.ub.data(), nullptr),
                0);
      ASSERT_EQ(VNTcopyctype(env, lp, d.ctype.data()), 0);
      ASSERT_EQ(VNTaddlazyconstraints(env, lp, 2, int(lind.size()), lrhs.data(), lsense.data(), lbeg.data(),
                                      lind.data(), lval.data(), nullptr),
                0);
      const int64_t runs = mip_bc_last_run(env).runs;
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      if (t > 1) {
        EXPECT_NE(mip_bc_last_run(env).runs, runs) << "no run on several workers";
      }
      EXPECT_TRUE(VNTgetstat(env, lp) == VNTMIP_OPTIMAL || VNTgetstat(env, lp) == VNTMIP_OPTIMAL_TOL)
          << VNTgetstat(env, lp);
      double obj = 0;
      std::vector<double> x(size_t(d.n));
      ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, d.n - 1), 0);
      EXPECT_NEAR(obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj)));
      EXPECT_TRUE(feasible(d, x, obj));
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
  }
}

// Without thread settings the search runs on min(processors, 32) workers in
// deterministic mode and repeats exactly; a control callback keeps it on
// one thread.
TEST(BcParallelDefault, DefaultThreadsRunDeterministicWorkers) {
  if (worker_counts().empty()) GTEST_SKIP() << "one core";
  int st = 0;
  VNTENVptr probe = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  const int cores = VNTEgetmaxthreads(probe);  // min(available processors, 32)
  VNTcloseVANTO(&probe);
  if (cores < 2) GTEST_SKIP() << "one available processor";
  const model d = make_model(2, 30, 4);
  settings s{0, 0};
  s.log = true;
  s.incumbentcb = false;
  const outcome a = solve(d, s), b = solve(d, s);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.exchange.workers, cores);
  EXPECT_NE(a.log.find("Parallel mode: deterministic, using up to " + std::to_string(cores) + " threads.\n"),
            std::string::npos)
      << a.log;
  EXPECT_EQ(a.nodes, b.nodes);
  EXPECT_EQ(a.iters, b.iters);
  EXPECT_EQ(a.ticks, b.ticks);
  EXPECT_EQ(mask_times(a.log), mask_times(b.log));
  s.incumbentcb = true;
  const outcome c = solve(d, s);
  EXPECT_EQ(c.exchange.runs, 0);
  EXPECT_NE(c.log.find("Parallel mode: none, using 1 thread.\n"), std::string::npos) << c.log;
  EXPECT_NEAR(c.obj, a.obj, 1e-6 * (1 + std::fabs(a.obj)));
}

// ---- messages, clone logs, errors in a worker -----------------------------------------
void VNTAPI collect(void *h, const char *m) { static_cast<std::string *>(h)->append(m); }

struct chanrun {
  std::string warnings, results;
  int status = 0;
  int mipstat = 0;
  double obj = 0;
};

// An environment of t threads in the parallel mode given, with the screen
// output off, and the clone logs off unless they are kept.
VNTENVptr open_threads_env(int t, int mode, bool clonelogs = false) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  EXPECT_EQ(st, 0);
  VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, t);
  VNTsetintparam(env, VNT_PARAM_PARALLELMODE, mode);
  if (!clonelogs) VNTsetintparam(env, VNT_PARAM_CLONELOG, -1);
  return env;
}

// Solves the model on t threads with the warning and results channels
// captured; fn adjusts the environment first.
template <class F>
chanrun solve_captured(const model &d, int t, int mode, F fn) {
  chanrun r;
  int st = 0;
  VNTENVptr env = open_threads_env(t, mode, true);
  // The messages come from the workers of the tree search: no auxiliary
  // root search, which may decide these small models at the root.
  VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1);
  VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
  VNTgetchannels(env, &res, &warn, &err, &log);
  VNTaddfuncdest(env, warn, &r.warnings, collect);
  VNTaddfuncdest(env, res, &r.results, collect);
  fn(env);
  VNTLPptr lp = VNTcreateprob(env, &st, "knap");
  VNTcopylp(env, lp, d.n, d.m, VNT_MAX, d.obj.data(), d.rhs.data(), d.sense.data(), d.beg.data(), d.cnt.data(),
            d.ind.data(), d.val.data(), d.lb.data(), d.ub.data(), nullptr);
  VNTcopyctype(env, lp, d.ctype.data());
  r.status = VNTmipopt(env, lp);
  r.mipstat = VNTgetstat(env, lp);
  if (VNTgetobjval(env, lp, &r.obj) != 0) r.obj = NAN;
  VNTfreeprob(env, &lp);
  VNTdelfuncdest(env, warn, &r.warnings, collect);
  VNTdelfuncdest(env, res, &r.results, collect);
  VNTcloseVANTO(&env);
  return r;
}

const char kSubLog[] = "Subproblem optimization logging appears only in clone logs.\n";
const char kEnableLog[] = "Enable log file output (e.g., call VNTsetlogfile() in C API) to get clone logs.\n";
const char kCloneErr[] = "\nThere may be further error information in the clone logs.\n";

// MIPDISPLAY 5 on several threads runs with display 3 and says where the
// subproblem logging went; with a log file the clone logs are written.
TEST(BcParallelLog, DisplayFiveSendsSubproblemLoggingToCloneLogs) {
  if (worker_counts().empty()) GTEST_SKIP() << "one core";
  const model d = make_model(5, 30, 4);
  // (without reduced-cost fixing, which closes this model at the root: the
  // messages need the tree search)
  const chanrun a = solve_captured(d, 2, 1, [](VNTENVptr env) {
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 5);
    VNTsetintparam(env, PRM_REDCOST_FIX_LEVEL, 0);
  });
  EXPECT_EQ(a.status, 0);
  EXPECT_NE(a.warnings.find(kSubLog), std::string::npos) << a.warnings;
  EXPECT_NE(a.warnings.find(kEnableLog), std::string::npos) << a.warnings;
  // With a log file: no hint, and the clone logs appear in the current
  // directory.
  namespace fs = std::filesystem;
  const fs::path old = fs::current_path();
  const fs::path tmp = fs::temp_directory_path() / ("bcparallel_" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  fs::current_path(tmp);
  std::FILE *f = std::fopen("main.log", "w");
  const chanrun b = solve_captured(d, 2, 1, [f](VNTENVptr env) {
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 5);
    VNTsetintparam(env, PRM_REDCOST_FIX_LEVEL, 0);
    VNTsetlogfile(env, f);
  });
  const bool clone0 = fs::exists("clone0.log"), clone1 = fs::exists("clone1.log");
  std::fclose(f);
  fs::current_path(old);
  fs::remove_all(tmp);
  EXPECT_EQ(b.status, 0);
  EXPECT_NE(b.warnings.find(kSubLog), std::string::npos);
  EXPECT_EQ(b.warnings.find(kEnableLog), std::string::npos);
  EXPECT_TRUE(clone0 && clone1);
  // Display 3 prints neither line.
  const chanrun c = solve_captured(d, 2, 1, [](VNTENVptr env) {
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 3);
    VNTsetintparam(env, PRM_REDCOST_FIX_LEVEL, 0);
  });
  EXPECT_EQ(c.warnings.find(kSubLog), std::string::npos);
}

int g_arm_at = 0;
int g_mipcb_calls = 0;
std::thread::id g_main_thread;
// Arms the allocation fault from a worker running on another thread (so
// inside the parallel search, not at the root); the callbacks run one at a
// time under the run mutex.
int VNTAPI arm_memory_fault(VNTCENVptr, void *, int wherefrom, void *) {
  if (wherefrom == VNT_CALLBACK_MIP && std::this_thread::get_id() != g_main_thread && ++g_mipcb_calls == g_arm_at)
    mem_test_fail_at(1);
  return 0;
}

// An allocation that fails inside the parallel search ends the solve with
// an error status (never success, never a hang) and the clone-log hint.
TEST(BcParallelStop, MemoryFaultInAWorkerIsReported) {
  if (worker_counts().empty()) GTEST_SKIP() << "one core";
  const model d = make_model(7, 40, 5);
  int errors = 0;
  for (int mode : {-1, 1}) {
    for (int k : {3, 6, 12, 20}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " armed at call " + std::to_string(k));
      g_arm_at = k;
      g_mipcb_calls = 0;
      g_main_thread = std::this_thread::get_id();
      const chanrun r = solve_captured(d, worker_counts().back(), mode,
                                       [](VNTENVptr env) { VNTsetmipcallbackfunc(env, arm_memory_fault, nullptr); });
      mem_test_fail_at(0);
      if (r.status != 0) {
        ++errors;
        EXPECT_GE(r.status, 1000);
        EXPECT_NE(r.results.find(kCloneErr), std::string::npos) << r.results;
      } else {
        EXPECT_TRUE(r.mipstat == VNTMIP_OPTIMAL || r.mipstat == 102 || r.mipstat >= 109) << r.mipstat;
      }
    }
  }
  EXPECT_GT(errors, 0);
}

// A time limit with 4 workers ends cleanly.
TEST(BcParallelStop, TimeLimitEndsCleanly) {
  const model d = make_model(13, 60, 6);
  for (int t : worker_counts()) {
    for (int mode : {-1, 1}) {
      SCOPED_TRACE("threads " + std::to_string(t) + " mode " + std::to_string(mode));
      const chanrun r = solve_captured(d, t, mode, [](VNTENVptr env) { VNTsetdblparam(env, VNT_PARAM_TILIM, 0.05); });
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.mipstat == VNTMIP_OPTIMAL || r.mipstat == 102 || r.mipstat == VNTMIP_TIME_LIM_FEAS ||
                  r.mipstat == 108)
          << r.mipstat;
    }
  }
}

// A restart asked for by the search (worker 0's decision in deterministic
// mode, any worker's in opportunistic mode) presolves again and keeps the
// optimum of one thread.
TEST(BcParallelStop, RestartFromTheSearchKeepsTheOptimum) {
  if (worker_counts().empty()) GTEST_SKIP() << "one core";
  int restarted = 0;
  for (uint64_t seed : {1, 2, 3, 4}) {
    const model d = make_model(seed, 40, 3);
    // (the reference with the gap of the runs below: the exact optimum)
    const outcome ref = solve(d, settings{.threads = 1, .mode = 0, .epgap = 0});
    ASSERT_EQ(ref.mipstat, VNTMIP_OPTIMAL);
    for (int mode : {-1, 1}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " mode " + std::to_string(mode));
      const chanrun r = solve_captured(d, 2, mode, [](VNTENVptr env) {
        VNTsetlongparam(env, PRM_RESTART_NODES, 20);
        VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1);
        VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1);
        VNTsetintparam(env, VNT_PARAM_FPHEUR, -1);
        VNTsetdblparam(env, VNT_PARAM_EPGAP, 0);
        VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2);
      });
      EXPECT_EQ(r.status, 0);
      // (an opportunistic run may end with an open node whose bound lies
      // within the absolute gap below the incumbent: 102)
      if (mode == 1) EXPECT_EQ(r.mipstat, VNTMIP_OPTIMAL);
      else EXPECT_TRUE(r.mipstat == VNTMIP_OPTIMAL || r.mipstat == 102) << r.mipstat;
      if (r.results.find("\nRepeating presolve.\n") != std::string::npos) ++restarted;
      EXPECT_NEAR(r.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj)));
    }
  }
  EXPECT_GT(restarted, 0);
}

// Populate on several workers: the workers' solutions reach the pool, the
// search stops at the populate limit, every pool member is feasible, and
// the best one is the optimum.
TEST(BcParallelPool, PopulateCollectsFeasibleSolutions) {
  if (worker_counts().empty()) GTEST_SKIP() << "one core";
  const model d = make_model(3, 20, 3);
  const outcome ref = solve(d, settings{1, 0});
  for (int mode : {-1, 1}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    int st = 0;
    VNTENVptr env = VNTopenVANTO(&st);
    VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
    VNTsetintparam(env, VNT_PARAM_THREADS, 2);
    VNTsetintparam(env, VNT_PARAM_PARALLELMODE, mode);
    VNTsetintparam(env, VNT_PARAM_POPULATELIM, 15);
    VNTLPptr lp = VNTcreateprob(env, &st, "knap");
    VNTcopylp(env, lp, d.n, d.m, VNT_MAX, d.obj.data(), d.rhs.data(), d.sense.data(), d.beg.data(), d.cnt.data(),
              d.ind.data(), d.val.data(), d.lb.data(), d.ub.data(), nullptr);
    VNTcopyctype(env, lp, d.ctype.data());
    ASSERT_EQ(VNTpopulate(env, lp), 0);
    // The workers see the populate limit (the model has many more points).
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_POPULATESOL_LIM);
    const int k = VNTgetsolnpoolnumsolns(env, lp);
    EXPECT_GE(k, 5);
    double best = -1e75;
    for (int i = 0; i < k; ++i) {
      std::vector<double> x(size_t(d.n));
      double z = 0;
      ASSERT_EQ(VNTgetsolnpoolx(env, lp, i, x.data(), 0, d.n - 1), 0);
      ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, i, &z), 0);
      EXPECT_TRUE(feasible(d, x, z)) << "pool member " << i;
      best = std::max(best, z);
    }
    EXPECT_NEAR(best, ref.obj, 1e-6 * (1 + std::fabs(ref.obj)));
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BcParallel, ::testing::Values(1, 2, 3));

// A node limit with 4 workers ends with the limit's status and a feasible
// incumbent, or without one.
TEST(BcParallelStop, NodeLimitEndsCleanly) {
  const model d = make_model(7, 40, 5);
  for (int t : worker_counts()) {
    for (int mode : {-1, 1}) {
      SCOPED_TRACE("threads " + std::to_string(t) + " mode " + std::to_string(mode));
      settings s{t, mode};
      s.nodelim = 20;
      const outcome o = solve(d, s);
      ASSERT_EQ(o.status, 0);
      EXPECT_TRUE(o.mipstat == VNTMIP_NODE_LIM_FEAS || o.mipstat == 106 || o.mipstat == VNTMIP_OPTIMAL) << o.mipstat;
      if (o.mipstat == VNTMIP_NODE_LIM_FEAS) {
        EXPECT_TRUE(feasible(d, o.x, o.obj));
      }
      EXPECT_TRUE(o.badincumbent.empty());
    }
  }
}

int g_calls = 0;
int VNTAPI abort_after_some(VNTCENVptr, void *, int wherefrom, void *) {
  if (wherefrom == VNT_CALLBACK_MIP && ++g_calls > 30) return 1;
  return 0;
}

// A MIP callback that asks to stop ends the search with an abort status.
TEST(BcParallelStop, CallbackAbortEndsCleanly) {
  const model d = make_model(11, 40, 5);
  for (int t : worker_counts()) {
    for (int mode : {-1, 1}) {
      SCOPED_TRACE("threads " + std::to_string(t) + " mode " + std::to_string(mode));
      g_calls = 0;
      settings s{t, mode};
      s.mipcb = abort_after_some;
      const outcome o = solve(d, s);
      ASSERT_EQ(o.status, 0);
      EXPECT_TRUE(o.mipstat == VNTMIP_ABORT_FEAS || o.mipstat == VNTMIP_ABORT_INFEAS || o.mipstat == VNTMIP_OPTIMAL)
          << o.mipstat;
    }
  }
}

}  // namespace

// ---- MIPLIB: the published optima on 2 and 4 threads in both modes -----------------------
namespace {

std::map<std::string, double> miplib_optima(const std::string &dir) { return optimal_values(dir, "miplib"); }

// The file of MIPLIB model name and its listed optimum; returns why the
// case is skipped, or an empty string.
std::string miplib_case(const char *name, std::string *file, double *opt) {
  const std::string dir = vanto_data_dir();
  *file = dir + "/miplib/" + name + ".mps";
  if (dir.empty() || !std::ifstream(*file)) return "MIPLIB data not found (VANTO_TEST_DATA_DIR)";
  const auto optima = miplib_optima(dir);
  const auto it = optima.find(name);
  if (it == optima.end()) return std::string("no optimum listed for ") + name;
  *opt = it->second;
  return {};
}

// The point checked on the model as read: bounds, integrality, rows.
::testing::AssertionResult feasible_on(VNTENVptr env, VNTLPptr lp, const std::vector<double> &x) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp), nz = VNTgetnumnz(env, lp);
  const size_t nn = size_t(n), mm = size_t(m), zz = size_t(nz) + 1;
  std::vector<double> lb(nn), ub(nn), rhs(mm), rng(mm), val(zz);
  std::vector<char> ct(nn), sense(mm);
  std::vector<int> beg(mm + 1), ind(zz);
  VNTgetlb(env, lp, lb.data(), 0, n - 1);
  VNTgetub(env, lp, ub.data(), 0, n - 1);
  VNTgetctype(env, lp, ct.data(), 0, n - 1);
  VNTgetrhs(env, lp, rhs.data(), 0, m - 1);
  VNTgetsense(env, lp, sense.data(), 0, m - 1);
  VNTgetrngval(env, lp, rng.data(), 0, m - 1);
  int cnt = 0, surplus = 0;
  VNTgetrows(env, lp, &cnt, beg.data(), ind.data(), val.data(), nz + 1, &surplus, 0, m - 1);
  beg[size_t(m)] = cnt;
  for (int j = 0; j < n; ++j) {
    const double v = x[size_t(j)], t = 1e-6 * (1 + std::fabs(v));
    if (v < lb[size_t(j)] - t || v > ub[size_t(j)] + t) return ::testing::AssertionFailure() << "bound of column " << j;
    if (ct[size_t(j)] != 'C' && std::fabs(v - std::round(v)) > 1e-5)
      return ::testing::AssertionFailure() << "column " << j << " = " << v;
  }
  for (int i = 0; i < m; ++i) {
    double a = 0, mag = 1;
    for (int k = beg[size_t(i)]; k < beg[size_t(i) + 1]; ++k) {
      a += val[size_t(k)] * x[size_t(ind[size_t(k)])];
      mag = std::max(mag, std::fabs(val[size_t(k)] * x[size_t(ind[size_t(k)])]));
    }
    const double r = rhs[size_t(i)], t = 1e-6 * mag;
    bool ok = true;
    switch (sense[size_t(i)]) {
      case 'L': ok = a <= r + t; break;
      case 'G': ok = a >= r - t; break;
      case 'E': ok = std::fabs(a - r) <= t; break;
      case 'R': ok = a >= std::min(r, r + rng[size_t(i)]) - t && a <= std::max(r, r + rng[size_t(i)]) + t; break;
    }
    if (!ok) return ::testing::AssertionFailure() << "row " << i << " activity " << a;
  }
  return ::testing::AssertionSuccess();
}

class BcParallelMiplib : public ::testing::TestWithParam<const char *> {};

TEST_P(BcParallelMiplib, PublishedOptimumOnSeveralThreads) {
  std::string file;
  double optimum = 0;
  if (const std::string why = miplib_case(GetParam(), &file, &optimum); !why.empty()) GTEST_SKIP() << why;
  for (int t : worker_counts()) {
    for (int mode : {-1, 1}) {
      SCOPED_TRACE(std::string(GetParam()) + " threads " + std::to_string(t) + " mode " + std::to_string(mode));
      int st = 0;
      VNTENVptr env = open_threads_env(t, mode);
      VNTLPptr lp = VNTcreateprob(env, &st, GetParam());
      ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      EXPECT_TRUE(VNTgetstat(env, lp) == VNTMIP_OPTIMAL || VNTgetstat(env, lp) == VNTMIP_OPTIMAL_TOL)
          << VNTgetstat(env, lp);
      double obj = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
      EXPECT_NEAR(obj, optimum, 1e-4 * (1 + std::fabs(optimum)));
      std::vector<double> x(size_t(VNTgetnumcols(env, lp)));
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
      EXPECT_TRUE(feasible_on(env, lp, x));
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
  }
}

// Deterministic runs with node cuts on 2, 3, 4 and 8 threads, each twice:
// the workers exchange cuts, and node counts, iteration counts, tick counts,
// the exchange itself and the deterministic parts of the search profile
// (each worker's nodes, node LP iterations, ticks and the ticks the clock
// alignment added) repeat exactly; the optimum is the published one, and
// the workers' nodes add up to no more than the search's.
class BcParallelMiplibRepeat : public ::testing::TestWithParam<const char *> {};

TEST_P(BcParallelMiplibRepeat, DeterministicRunsWithCutExchangeRepeat) {
  std::string file;
  double optimum = 0;
  if (const std::string why = miplib_case(GetParam(), &file, &optimum); !why.empty()) GTEST_SKIP() << why;
  struct run {
    int stat = 0, nodes = 0, iters = 0;
    uint64_t ticks = 0;
    double obj = 0;
    mipbclastrun exchange{};
    int32_t profworkers = 0;
    std::vector<std::array<int64_t, 5>> prof;  // per worker: nodes, LP iterations, ticks, aligned ticks, moved nodes
  };
  auto solve_file = [&](int t) {
    run r;
    int st = 0;
    VNTENVptr env = open_threads_env(t, 1);
    set_node_cuts(env);
    // Cuts are exchanged in the tree: without root reduced-cost fixing
    // (hidden 2091), which closes rgn at the root.
    VNTsetintparam(env, PRM_REDCOST_FIX_LEVEL, 0);
    VNTLPptr lp = VNTcreateprob(env, &st, GetParam());
    EXPECT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    const int64_t runs = mip_bc_last_run(env).runs;
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    if (mip_bc_last_run(env).runs != runs) r.exchange = mip_bc_last_run(env);
    r.stat = VNTgetstat(env, lp);
    VNTgetobjval(env, lp, &r.obj);
    r.nodes = VNTgetnodecnt(env, lp);
    r.iters = VNTgetmipitcnt(env, lp);
    r.ticks = env_clock(reinterpret_cast<vntenv *>(env))->count;
    if (const vntlp *q = reinterpret_cast<const vntlp *>(lp); q->mip && q->mip->state) {
      const miprunrecord &rec = q->mip->state->runrec;
      // The main thread's waits for the auxiliary root threads lie inside
      // the root's parallel phase.
      EXPECT_GE(rec.rootparwait, 0.0);
      EXPECT_LE(rec.rootparwait, rec.rootpar);
      r.profworkers = rec.profworkers;
      for (int i = 0; i < std::min(rec.profworkers, MIP_PROFILE_WORKERS); ++i) {
        const mipworkerprofile &w = rec.prof[i];
        r.prof.push_back({w.nodes, w.lpiters, int64_t(w.procticks), int64_t(w.alignticks), w.moved});
      }
    }
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
    return r;
  };
  for (int t : {2, 3, 4, 8}) {
    SCOPED_TRACE(std::string(GetParam()) + " threads " + std::to_string(t));
    const run a = solve_file(t), b = solve_file(t);
    EXPECT_TRUE(a.stat == VNTMIP_OPTIMAL || a.stat == VNTMIP_OPTIMAL_TOL) << a.stat;
    EXPECT_NEAR(a.obj, optimum, 1e-4 * (1 + std::fabs(optimum)));
    EXPECT_EQ(a.exchange.workers, t);
    EXPECT_GT(a.exchange.cutssent, 0);
    EXPECT_GT(a.exchange.cutsreceived, 0);
    EXPECT_EQ(a.stat, b.stat);
    EXPECT_EQ(a.obj, b.obj);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.iters, b.iters);
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.exchange.cutssent, b.exchange.cutssent);
    EXPECT_EQ(a.exchange.cutsreceived, b.exchange.cutsreceived);
    EXPECT_EQ(a.profworkers, t);
    EXPECT_EQ(a.prof, b.prof);
    int64_t nodes = 0;
    for (const auto &w : a.prof) nodes += w[0];
    EXPECT_LE(nodes, a.nodes);
  }
}

// Opportunistic workers admit into slots of one incumbent store and hand
// each find to its main record at once; a find still in a slot when the
// search stops is taken at the end. Whatever the stop (optimal, node
// limit), the answer is the best point any worker's incumbent callback
// accepted, feasible on the file as read independently, with the
// objective recomputed from it; the pool holds it, and every pool point
// is feasible too.
class BcParallelSlotsMiplib : public ::testing::TestWithParam<const char *> {};

struct slotseen {
  std::mutex mu;
  double best = 1e75;  // minimisation form
  double sense = 1;
  std::set<int> threads;
};

int VNTAPI on_slot_incumbent(VNTCENVptr env, void *cbdata, int wherefrom, void *h, double objval, double *, int *isfeas,
                             int *) {
  auto *c = static_cast<slotseen *>(h);
  *isfeas = 1;
  int t = -1;
  VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_MY_THREAD_NUM, &t);
  std::lock_guard<std::mutex> g(c->mu);
  c->best = std::min(c->best, c->sense * objval);
  c->threads.insert(t);
  return 0;
}

TEST_P(BcParallelSlotsMiplib, AnswerIsTheBestFindOfAnyWorker) {
  std::string file;
  double optimum = 0;
  if (const std::string why = miplib_case(GetParam(), &file, &optimum); !why.empty()) GTEST_SKIP() << why;
  const mps_model model = mps_read(file);
  ASSERT_TRUE(model.error.empty()) << model.error;
  const double sense = model.maximize ? -1.0 : 1.0;
  const int threads = 4;
  for (int nodelim : {-1, 40}) {
    SCOPED_TRACE(std::string(GetParam()) + " threads " + std::to_string(threads) + " node limit " +
                 std::to_string(nodelim));
    int st = 0;
    VNTENVptr env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
    VNTsetintparam(env, VNT_PARAM_THREADS, threads);
    VNTsetintparam(env, VNT_PARAM_PARALLELMODE, -1);
    VNTsetintparam(env, VNT_PARAM_CLONELOG, -1);
    if (nodelim >= 0) VNTsetintparam(env, VNT_PARAM_NODELIM, nodelim);
    slotseen seen;
    seen.sense = sense;
    VNTsetincumbentcallbackfunc(env, on_slot_incumbent, &seen);
    VNTLPptr lp = VNTcreateprob(env, &st, GetParam());
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    double obj = NAN, bound = NAN;
    const bool has = VNTgetobjval(env, lp, &obj) == 0;
    VNTgetbestobjval(env, lp, &bound);
    if (nodelim < 0) {
      EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
      ASSERT_TRUE(has);
    }
    const mip_answer kind = !has                                                   ? mip_answer::none
                            : stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL ? mip_answer::optimal
                                                                                   : mip_answer::feasible;
    EXPECT_EQ(mip_check_record(kind, model.maximize, obj, bound, optimum, 1e-4, 1e-6), "");
    if (has) {
      std::vector<double> x(model.obj.size());
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
      EXPECT_NEAR(model.objective(x.data()), obj, 1e-6 * (1 + std::fabs(obj)));
      EXPECT_LE(model.violation(x.data()), 1e-6);
      EXPECT_LE(model.fractionality(x.data()), 1e-5);
      // No worker's accepted find is better than the answer.
      EXPECT_LE(sense * obj, seen.best + 1e-9 * (1 + std::fabs(obj)));
      // The pool holds the answer; each of its points is a solution.
      const int k = VNTgetsolnpoolnumsolns(env, lp);
      EXPECT_GE(k, 1);
      double poolbest = 1e75;
      for (int i = 0; i < k; ++i) {
        double z = 0;
        ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, i, &z), 0);
        ASSERT_EQ(VNTgetsolnpoolx(env, lp, i, x.data(), 0, int(x.size()) - 1), 0);
        EXPECT_NEAR(model.objective(x.data()), z, 1e-6 * (1 + std::fabs(z))) << "pool point " << i;
        EXPECT_LE(model.violation(x.data()), 1e-6) << "pool point " << i;
        poolbest = std::min(poolbest, sense * z);
      }
      EXPECT_NEAR(poolbest, sense * obj, 1e-6 * (1 + std::fabs(obj)));
    }
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
}

INSTANTIATE_TEST_SUITE_P(Set, BcParallelSlotsMiplib,
                         ::testing::Values("p0201", "p0282", "misc03", "fixnet6", "bell5", "vpm2", "pp08a"));

// The repeats on five models in the data suites; on fixnet6 and pp08a
// (35 of the table's 60 CPU s on two processors), whose searches the other
// two tables run on several threads too, in the long form (Larger/, label
// "long").
INSTANTIATE_TEST_SUITE_P(Set, BcParallelMiplibRepeat, ::testing::Values("p0201", "p0282", "bell5", "dcmulti", "rgn"));
INSTANTIATE_TEST_SUITE_P(Larger, BcParallelMiplibRepeat, ::testing::Values("fixnet6", "pp08a"));

INSTANTIATE_TEST_SUITE_P(Set, BcParallelMiplib,
                         ::testing::Values("p0033", "p0201", "p0282", "stein27", "misc03", "fixnet6", "egout",
                                           "gr4x6", "vpm2", "bell5", "dcmulti", "rgn", "pp08a"));

}  // namespace

// Deterministic runs at the default settings, each twice: the passes
// (restarts), nodes, iterations and ticks repeat, the optimum is the
// published one and the point is feasible on the file as read.
// - misc07's tree grows at a falling rate until it closes, the open-node
//   growth at the search's restart checks falling from about 0.2 towards 0
//   while the check's threshold falls too: a reading that sits on the
//   threshold at one worker count and not at another restarted it on four
//   threads only, where the second pass took twice the nodes of one
//   thread. Every count takes the same passes as one thread.
// - mod011's node LPs average more than 200 iterations: the search tries
//   the primal settings on them too, each untried one on the worker it
//   falls to, on 2 and 4 threads.
// - l152lav's first passes deal single nodes, long enough that the workers
//   left without one search neighbourhoods of the incumbent meanwhile
//   (their finds reach the main state at the pass's merge), on 4 and 8
//   threads.
// The long form (label "long"): misc07's six solves take about 15 CPU s,
// mod011's four about 110, l152lav's four about 6.
TEST(BcParallelMiplibRestart, DecisionAndRunRepeatOnEveryThreadCount) {
  struct run {
    int stat = 0, nodes = 0, iters = 0, passes = 0;
    uint64_t ticks = 0;
    double obj = 0;
  };
  struct model {
    const char *name;
    std::vector<int> threads;
  };
  for (const model &m : std::vector<model>{{"misc07", {1, 2, 4}}, {"mod011", {2, 4}}, {"l152lav", {4, 8}}}) {
    std::string file;
    double optimum = 0;
    if (const std::string why = miplib_case(m.name, &file, &optimum); !why.empty()) {
      std::printf("%s skipped: %s\n", m.name, why.c_str());
      continue;
    }
    auto solve_file = [&](int t) {
      run r;
      int st = 0;
      VNTENVptr env = open_threads_env(t, 1);
      std::string results;
      VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
      VNTgetchannels(env, &res, &warn, &err, &log);
      VNTaddfuncdest(env, res, &results, collect);
      VNTLPptr lp = VNTcreateprob(env, &st, m.name);
      EXPECT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
      EXPECT_EQ(VNTmipopt(env, lp), 0);
      r.stat = VNTgetstat(env, lp);
      VNTgetobjval(env, lp, &r.obj);
      r.nodes = VNTgetnodecnt(env, lp);
      r.iters = VNTgetmipitcnt(env, lp);
      r.ticks = env_clock(reinterpret_cast<vntenv *>(env))->count;
      for (size_t at = results.find("\nRepeating presolve.\n"); at != std::string::npos;
           at = results.find("\nRepeating presolve.\n", at + 1))
        ++r.passes;
      std::vector<double> x(size_t(VNTgetnumcols(env, lp)));
      EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
      EXPECT_TRUE(feasible_on(env, lp, x));
      VNTfreeprob(env, &lp);
      VNTdelfuncdest(env, res, &results, collect);
      VNTcloseVANTO(&env);
      return r;
    };
    int passes1 = -1;
    for (int t : m.threads) {
      SCOPED_TRACE(std::string(m.name) + " threads " + std::to_string(t));
      const run a = solve_file(t), b = solve_file(t);
      EXPECT_TRUE(a.stat == VNTMIP_OPTIMAL || a.stat == VNTMIP_OPTIMAL_TOL) << a.stat;
      EXPECT_NEAR(a.obj, optimum, 1e-4 * (1 + std::fabs(optimum)));
      EXPECT_EQ(a.stat, b.stat);
      EXPECT_EQ(a.obj, b.obj);
      EXPECT_EQ(a.nodes, b.nodes);
      EXPECT_EQ(a.iters, b.iters);
      EXPECT_EQ(a.ticks, b.ticks);
      EXPECT_EQ(a.passes, b.passes);
      if (t == 1) passes1 = a.passes;
      if (passes1 >= 0) {
        EXPECT_EQ(a.passes, passes1) << "restarts on " << t << " threads against " << passes1 << " on one";
      }
    }
  }
}
