// Parallel strong branching: the fixed split of the candidates into task
// blocks, results that do not depend on the thread count, the number of
// tasks on existing child environments, and the stops of a task whose
// solclone meets a time limit. These run in the ThreadSanitizer stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/mt/thr.h"
#include "base/util_detclock.h"
#include "mip/mip_sbhelp.h"
#include "mip/mip_sbrun.h"
#include "mip/mip_sos.h"
#include "mip/mip_sbtrials.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

namespace fs = std::filesystem;

// Thread counts to compare: 1, 2 and 4, as far as the machine has cores.
std::vector<int> thread_counts() {
  return std::vector<int>{1, 2, 4};
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

class SbParallel : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  // max c x over m rows a x <= b with pseudo-random positive data and
  // x in [0, 10]: an optimal vertex with many fractional basic columns.
  void dense_lp(int n, int m) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "dense");
    ASSERT_EQ(st, 0);
    uint64_t s = 12345;
    auto next = [&s] {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      return double((s >> 33) % 1000) / 1000.0;
    };
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
    std::vector<double> obj(nn), lb(nn, 0.0), ub(nn, 10.0), val, rhs(mm);
    std::vector<int> beg(nn), cnt(nn, m), ind;
    std::vector<char> sense(mm, 'L');
    for (int j = 0; j < n; ++j) {
      obj[size_t(j)] = 1.0 + next();
      beg[size_t(j)] = j * m;
      for (int i = 0; i < m; ++i) {
        ind.push_back(i);
        val.push_back(0.1 + next());
      }
    }
    for (int i = 0; i < m; ++i) rhs[size_t(i)] = 7.0 + 3.0 * next();
    ASSERT_EQ(VNTcopylp(env, lp, n, m, VNT_MAX, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                        ind.data(), val.data(), lb.data(), ub.data(), nullptr),
              0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
  // Columns with a fractional LP value (at most `most`).
  std::vector<int> fractional(const std::string &ctype, size_t most) {
    const int n = VNTgetnumcols(env, lp);
    std::vector<double> x(static_cast<size_t>(n));
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    std::vector<int> cols;
    for (int j = 0; j < n && cols.size() < most; ++j) {
      const double f = x[size_t(j)] - std::floor(x[size_t(j)]);
      if ((ctype.empty() || ctype[size_t(j)] != 'C') && f > 1e-6 && f < 1 - 1e-6) cols.push_back(j);
    }
    return cols;
  }
  struct columns_call {
    VNTLPptr lp;
    const sbargs *a;
    int threads;
    int status;
  };
  static int columns_in_team(vntenv *e, void *data) {
    auto *c = static_cast<columns_call *>(data);
    c->status = mipbr_strongbranch_columns(e, c->lp, *c->a, c->threads);
    return 0;
  }
  struct outcome {
    std::vector<double> down, up;
    int64_t its = 0;
  };
  // VNTstrongbranch's values, and the iteration total of the same run
  // through the columns entry, with THREADS t.
  outcome run(const std::vector<int> &cols, int t, int itlim) {
    outcome o;
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, t), 0);
    o.down.assign(cols.size(), 0.0);
    o.up.assign(cols.size(), 0.0);
    EXPECT_EQ(VNTstrongbranch(env, lp, cols.data(), int(cols.size()), o.down.data(), o.up.data(), itlim), 0);
    std::vector<int32_t> c(cols.begin(), cols.end());
    std::vector<double> d(cols.size()), u(cols.size());
    sbargs a;
    a.cols = c.data();
    a.count = int32_t(c.size());
    a.down = d.data();
    a.up = u.data();
    a.itlim = itlim;
    a.stop_beyond_limit = false;
    a.ittotal = &o.its;
    // Inside a team of t threads, as the entry runs.
    columns_call call{lp, &a, t, -1};
    EXPECT_EQ(thr_run_team(env, &call, columns_in_team, t, thr_deterministic(env), 0), 0);
    EXPECT_EQ(call.status, 0);
    EXPECT_TRUE(same_bits(d, o.down));
    EXPECT_TRUE(same_bits(u, o.up));
    return o;
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

// Block k of m items on n tasks is [k q + min(k, r), (k + 1) q + min(k + 1, r)):
// ten candidates on four tasks give 3, 3, 2, 2; SOS blocks go in reverse,
// so three sets on four tasks give task 3 the first set and task 0 none.
TEST(SbBlocks, FixedSplit) {
  struct row {
    int64_t m;
    int n;
    std::vector<int64_t> begins;
  };
  const row rows[] = {{10, 4, {0, 3, 6, 8, 10}}, {3, 4, {0, 1, 2, 3, 3}}, {0, 2, {0, 0, 0}}, {7, 1, {0, 7}}};
  for (const row &r : rows) {
    for (int k = 0; k < r.n; ++k) {
      int64_t b = -1, e = -1;
      mipbr_sb_block(r.m, r.n, k, &b, &e);
      EXPECT_EQ(b, r.begins[size_t(k)]) << r.m << " on " << r.n << ", task " << k;
      EXPECT_EQ(e, r.begins[size_t(k) + 1]) << r.m << " on " << r.n << ", task " << k;
    }
  }
  // The SOS block of task k is block n - 1 - k: the first set goes to
  // task 3, the second to task 2, the third to task 1, none to task 0.
  const int64_t sos_begin[] = {3, 2, 1, 0}, sos_size[] = {0, 1, 1, 1};
  for (int k = 0; k < 4; ++k) {
    int64_t b = 0, e = 0;
    mipbr_sb_block(3, 4, 4 - 1 - k, &b, &e);
    EXPECT_EQ(b, sos_begin[k]) << "task " << k;
    EXPECT_EQ(e - b, sos_size[k]) << "task " << k;
  }
}

// The same values, bit for bit, and the same iteration total with 1, 2 and
// 4 threads; a second run on the children of the first agrees too.
TEST_F(SbParallel, ThreadCountsAgree) {
  dense_lp(60, 25);
  const std::vector<int> cols = fractional("", 12);
  ASSERT_GE(cols.size(), 4u);
  const outcome ref = run(cols, 1, 1000000);
  EXPECT_GT(ref.its, 0);
  for (int t : thread_counts()) {
    // Each thread count on children of its own; the second run reuses them.
    mip_child_envs_free(env);
    for (int again = 0; again < 2; ++again) {
      SCOPED_TRACE(::testing::Message() << "THREADS " << t << " run " << again);
      const outcome o = run(cols, t, 1000000);
      EXPECT_TRUE(same_bits(o.down, ref.down));
      EXPECT_TRUE(same_bits(o.up, ref.up));
      EXPECT_EQ(o.its, ref.its);
    }
  }
  // Short trials stop at their iteration limit: still the same.
  const outcome shortref = run(cols, 1, 3);
  for (int t : thread_counts()) {
    mip_child_envs_free(env);
    const outcome o = run(cols, t, 3);
    EXPECT_TRUE(same_bits(o.down, shortref.down)) << "THREADS " << t;
    EXPECT_EQ(o.its, shortref.its) << "THREADS " << t;
  }
}

// The tasks are as many as the environment has child environments when it
// has fewer than the threads asked for; SOS candidates run in the tasks'
// reversed blocks with the values of a run in this thread.
TEST_F(SbParallel, TasksOnExistingChildren) {
  dense_lp(30, 12);
  const std::vector<int> cols = fractional("", 10);
  ASSERT_GE(cols.size(), 3u);
  std::vector<int32_t> c(cols.begin(), cols.end());
  std::vector<double> d(cols.size()), u(cols.size()), rd(cols.size()), ru(cols.size());
  sbargs a;
  a.cols = c.data();
  a.count = int32_t(c.size());
  a.itlim = 1000000;
  a.stop_beyond_limit = false;
  a.fresh = true;
  a.down = rd.data();
  a.up = ru.data();
  int64_t its1 = 0, its2 = 0;
  a.ittotal = &its1;
  ASSERT_EQ(mipbr_strongbranch_trials(env, lp, a), 0);
  ASSERT_EQ(mip_child_envs_create(env, 2), 0);
  a.down = d.data();
  a.up = u.data();
  a.ittotal = &its2;
  int ntasks = 0;
  ASSERT_EQ(mipbr_strongbranch_parallel(env, lp, a, 4, &ntasks), 0);
  EXPECT_EQ(ntasks, 2);
  EXPECT_EQ(env->nworkers, 2);  // the children stay for later runs
  EXPECT_TRUE(same_bits(d, rd));
  EXPECT_TRUE(same_bits(u, ru));
  EXPECT_EQ(its2, its1);
  mip_child_envs_free(env);
  ASSERT_EQ(mipbr_strongbranch_parallel(env, lp, a, 3, &ntasks), 0);
  EXPECT_EQ(ntasks, 3);
  EXPECT_EQ(env->nworkers, 3);
  EXPECT_TRUE(same_bits(d, rd));

  // Three SOS sets of four columns each (type 1, 2, 1), split after their
  // second member: on four tasks task 0 gets none of them.
  char types[] = {'1', '2', '1'};
  int64_t beg[] = {0, 4, 8, 12};
  int32_t ind[12];
  double wt[12];
  for (int k = 0; k < 12; ++k) {
    ind[k] = k;
    wt[k] = 1 + k % 4;
  }
  sosdata sos{3, types, beg, ind, wt, nullptr};
  const int32_t sets[] = {0, 1, 2}, splits[] = {1, 1, 1};
  sbargs b;
  b.sos = &sos;
  b.sosset = sets;
  b.sossplit = splits;
  b.soscount = 3;
  b.itlim = 1000000;
  b.fresh = true;
  double l1[3], r1[3], l4[3], r4[3];
  b.left = l1;
  b.right = r1;
  ASSERT_EQ(mipbr_strongbranch_trials(env, lp, b), 0);
  double z0 = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z0), 0);
  int moved = 0;
  for (int k = 0; k < 3; ++k) moved += (l1[k] != z0) + (r1[k] != z0);
  EXPECT_GT(moved, 0);  // the sets' trials changed the objective
  mip_child_envs_free(env);
  b.left = l4;
  b.right = r4;
  ASSERT_EQ(mipbr_strongbranch_parallel(env, lp, b, 4, &ntasks), 0);
  EXPECT_EQ(ntasks, 4);
  EXPECT_EQ(std::memcmp(l1, l4, sizeof l1), 0);
  EXPECT_EQ(std::memcmp(r1, r4, sizeof r1), 0);
  ASSERT_EQ(mipbr_strongbranch_sos(env, lp, b, 4), 0);
  EXPECT_EQ(std::memcmp(l1, l4, sizeof l1), 0);
  EXPECT_EQ(std::memcmp(r1, r4, sizeof r1), 0);
}

// A solclone solve that meets the deterministic time limit stops its task
// with 1270, the time limit with 1266; the candidates keep the node
// objective.
TEST_F(SbParallel, LimitInTheCloneSolve) {
  dense_lp(30, 12);
  const std::vector<int> cols = fractional("", 6);
  ASSERT_GE(cols.size(), 2u);
  double z0 = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z0), 0);
  std::vector<int32_t> c(cols.begin(), cols.end());
  std::vector<double> d(cols.size()), u(cols.size());
  sbargs a;
  a.cols = c.data();
  a.count = int32_t(c.size());
  a.down = d.data();
  a.up = u.data();
  a.itlim = 1000000;
  a.stop_beyond_limit = false;
  struct row {
    int param;
    int expected;
  };
  for (const row r : {row{VNT_PARAM_DETTILIM, 1270}, row{VNT_PARAM_TILIM, 1266}}) {
    SCOPED_TRACE(r.expected);
    ASSERT_EQ(VNTsetdblparam(env, r.param, 0.0), 0);
    EXPECT_EQ(mipbr_strongbranch_parallel(env, lp, a, 2), r.expected);
    for (size_t k = 0; k < cols.size(); ++k) {
      EXPECT_EQ(d[k], z0);
      EXPECT_EQ(u[k], z0);
    }
    ASSERT_EQ(VNTsetdblparam(env, r.param, 1e75), 0);
  }
  // Without limits the same children run the trials.
  EXPECT_EQ(mipbr_strongbranch_parallel(env, lp, a, 2), 0);
}

// A run with a help board for three helpers gives the same values, counts,
// iteration total and ticks whether nobody, one or three threads serve it,
// with and without the look-ahead and direction preferences that decide
// which trials the run takes (a helper runs trials ahead that the run then
// skips), and with trials that stop at their iteration limit.
TEST_F(SbParallel, SharedTrialsDoNotDependOnTheHelpers) {
  dense_lp(60, 25);
  const std::vector<int> cols = fractional("", 16);
  ASSERT_GE(cols.size(), 8u);
  const int n = VNTgetnumcols(env, lp);
  const std::string ctype(size_t(n), 'I');
  struct result {
    std::vector<double> down, up;
    std::vector<int32_t> dc, uc;
    int64_t its = 0;
    uint64_t ticks = 0;
    int status = -1;
  };
  struct row {
    int32_t lookahead;
    const char *pref;  // per candidate, cycled; null for none
    int64_t itlim;
  };
  const row rows[] = {{SB_NO_LOOKAHEAD, nullptr, 1000000}, {2, "BNDU", 1000000}, {3, "NN", 4}};
  auto shared_run = [&](const row &r, int servers) {
    result o;
    std::vector<int32_t> c(cols.begin(), cols.end());
    o.down.assign(c.size(), 0.0);
    o.up.assign(c.size(), 0.0);
    o.dc.assign(c.size(), 0);
    o.uc.assign(c.size(), 0);
    std::string pref;
    if (r.pref)
      for (size_t k = 0; k < c.size(); ++k) pref.push_back(r.pref[k % std::strlen(r.pref)]);
    sbhelpboard board;
    sbargs a;
    a.cols = c.data();
    a.count = int32_t(c.size());
    a.ctype = ctype.data();
    a.inttol = 1e-5;
    a.down = o.down.data();
    a.up = o.up.data();
    a.downcnt = o.dc.data();
    a.upcnt = o.uc.data();
    a.pref = r.pref ? pref.data() : nullptr;
    a.itlim = r.itlim;
    a.lookahead = r.lookahead;
    a.ittotal = &o.its;
    a.help = &board;
    a.helpers = 3;
    // The servers' batches are done; this thread's runs the trials (on an
    // active board, where the servers wait for its job).
    board.active = true;
    mip_sbhelp_pass_begin(&board, servers + 1);
    std::vector<std::thread> team;
    for (int h = 0; h < servers; ++h)
      team.emplace_back([&board] {
        mip_sbhelp_batch_end(&board);
        mip_sbhelp_serve(&board);
      });
    vntenv *e = reinterpret_cast<vntenv *>(env);
    detclock clock{};
    detclock *saved = e->ticks->current;
    e->ticks->current = &clock;
    o.status = mipbr_strongbranch_trials(e, reinterpret_cast<vntlp *>(lp), a);
    e->ticks->current = saved;
    o.ticks = clock.count;
    mip_sbhelp_batch_end(&board);
    for (std::thread &t : team) t.join();
    return o;
  };
  // The helpers' child environments exist before the first run (whose
  // ticks would count their making).
  ASSERT_EQ(mip_child_envs_create(reinterpret_cast<vntenv *>(env), 3), 0);
  for (const row &r : rows) {
    SCOPED_TRACE(::testing::Message() << "look-ahead " << r.lookahead << " itlim " << r.itlim);
    const result ref = shared_run(r, 0);
    ASSERT_EQ(ref.status, 0);
    EXPECT_GT(ref.its, 0);
    EXPECT_GT(ref.ticks, 0u);
    for (int servers : {1, 3, 3}) {
      SCOPED_TRACE(::testing::Message() << servers << " serving");
      const result o = shared_run(r, servers);
      EXPECT_EQ(o.status, 0);
      EXPECT_TRUE(same_bits(o.down, ref.down));
      EXPECT_TRUE(same_bits(o.up, ref.up));
      EXPECT_EQ(o.dc, ref.dc);
      EXPECT_EQ(o.uc, ref.uc);
      EXPECT_EQ(o.its, ref.its);
      EXPECT_EQ(o.ticks, ref.ticks);
    }
  }
}

// MIPLIB LP relaxations: THREADS 1, 2 and 4 give identical values and
// iteration totals (a data suite: the optimized build only).
class SbParallelMiplib : public SbParallel {};

TEST_F(SbParallelMiplib, RelaxationsAgree) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !fs::exists(fs::path(dir) / "miplib")) GTEST_SKIP() << "MIPLIB data not found (VANTO_TEST_DATA_DIR)";
  int done = 0;
  for (const char *name : {"p0033", "stein27", "egout", "bell5", "vpm2", "pp08a", "fixnet6", "misc03", "dcmulti",
                           "gesa2", "qnet1", "10teams", "air03", "p0201", "modglob"}) {
    SCOPED_TRACE(name);
    const fs::path f = fs::path(dir) / "miplib" / (std::string(name) + ".mps");
    if (!fs::exists(f)) continue;
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, name);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    const int n = VNTgetnumcols(env, lp);
    std::string ctype(size_t(n), 'C');
    ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const std::vector<int> cols = fractional(ctype, 40);
    if (cols.empty()) continue;
    const outcome ref = run(cols, 1, 1000000);
    for (int t : thread_counts()) {
      if (t == 1) continue;
      mip_child_envs_free(env);
      const outcome o = run(cols, t, 1000000);
      EXPECT_TRUE(same_bits(o.down, ref.down)) << "THREADS " << t;
      EXPECT_TRUE(same_bits(o.up, ref.up)) << "THREADS " << t;
      EXPECT_EQ(o.its, ref.its) << "THREADS " << t;
    }
    mip_child_envs_free(env);  // the next instance makes its own children
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "no MIPLIB instance with fractional columns found";
}

}  // namespace
