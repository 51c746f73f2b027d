// The automatic ordering choice: minimum degree kept for cheap factors,
// nested-dissection trials for expensive ones (one batch when the cost
// ratio allows no failure, no more when their work outweighs the saving
// expected), the work a trial counts, the same choice on one or two trial
// threads, and a team too small for the trial threads asked for.
#include <gtest/gtest.h>

#include <thread>

#include "bar_testutil.h"
#include "barrier/bar_dense.h"
#include "base/env.h"
#include "base/mt/thr.h"
#include "chol_testutil.h"
#include "cholesky/chol_order.h"
#include "regex_testutil.h"

namespace {

// A grid of a x b x c points with the 7-point stencil (c = 1: 5-point).
edge_list grid3(int a, int b, int c) {
  edge_list e;
  auto id = [a, b](int i, int j, int k) { return (k * b + j) * a + i; };
  for (int k = 0; k < c; ++k)
    for (int j = 0; j < b; ++j)
      for (int i = 0; i < a; ++i) {
        if (i + 1 < a) e.push_back({id(i, j, k), id(i + 1, j, k)});
        if (j + 1 < b) e.push_back({id(i, j, k), id(i, j + 1, k)});
        if (k + 1 < c) e.push_back({id(i, j, k), id(i, j, k + 1)});
      }
  return e;
}

// A grid of a^d points, each joined to its neighbours along every axis.
edge_list grid_cube(int a, int d) {
  edge_list e;
  int n = 1;
  for (int k = 0; k < d; ++k) n *= a;
  for (int v = 0; v < n; ++v)
    for (int k = 0, stride = 1; k < d; ++k, stride *= a)
      if ((v / stride) % a + 1 < a) e.push_back({v, v + stride});
  return e;
}

class CholOrderTrials : public BarEnv {
 protected:
  struct choice {
    int status = -1;
    ordstats stats;
    std::vector<int32_t> perm;
    std::string log;
  };
  choice choose(vntenv *e, const test_qpattern &q, int order, int trialthreads) {
    choice c;
    c.perm.assign(size_t(q.q.n), -1);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_BARORDER, order), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
    env->bar->ORDER_TRIAL_THREADS = trialthreads;
    results.clear();
    c.status = chol_choose_ordering_kind(e, CHOL_KIND_Q, &q.q, q.q.n, c.perm.data(), &c.stats);
    for (const std::string &s : results) c.log += s;
    c.log = test_regex("= [0-9]+\\.[0-9]{2} sec").replace(c.log, "= %s sec");
    return c;
  }
  choice choose(const test_qpattern &q, int order, int trialthreads) { return choose(env, q, order, trialthreads); }
  // The automatic choice for A·A' of a netlib model on one trial thread
  // (status -2 when the data are absent).
  choice choose_netlib(const std::string &name, int64_t *nnz) {
    choice c;
    c.status = -2;
    vntlp *lp = netlib(name);
    if (!lp) return c;
    barwork *w = work_of(lp);
    EXPECT_EQ(bar_rowcopy_create(w), 0);
    bar_rowcopy_fill(w->view, env_clock(env));
    EXPECT_EQ(bar_dense_find(env, w), 0);
    cholview cv;
    bar_chol_view(w, &cv);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_BARORDER, 0), 0);
    env->bar->ORDER_TRIAL_THREADS = 1;
    c.perm.assign(size_t(cv.nrows), -1);
    c.status = chol_choose_ordering_kind(env, CHOL_KIND_NORMAL, &cv, cv.nrows, c.perm.data(), &c.stats, 1);
    int64_t best = INT64_MAX;
    int32_t bt = CHOL_SCORE_CAP;
    std::vector<int32_t> perm(size_t(cv.nrows));
    EXPECT_EQ(chol_order_trial(env, env, &cv, 1, CHOL_KIND_NORMAL, 0, 1e75, 0, perm.data(), nnz, &best, &bt, nullptr,
                               nullptr),
              0);
    bar_work_free(&w, nullptr);
    return c;
  }
  // The cost of one nested-dissection trial with the given seed.
  int64_t trial_cost(const test_qpattern &q, int32_t seed) {
    std::vector<int32_t> perm(size_t(q.q.n));
    int64_t best = INT64_MAX;
    int32_t bt = CHOL_SCORE_CAP;
    EXPECT_EQ(chol_order_trial(env, env, &q.q, 3, CHOL_KIND_Q, 0, 1e75, seed, perm.data(), nullptr, &best, &bt,
                               nullptr, nullptr),
              0);
    return best;
  }
};

const char *const kAmdLine = "Using Approximate Minimum Degree ordering\n";
const char *const kNdLine = "Using Nested Dissection ordering\n";

TEST_F(CholOrderTrials, CheapFactorsKeepMinimumDegree) {
  // A 60 x 60 grid: cost / nonzeros about 215.
  test_qpattern q(3600, grid3(60, 60, 1));
  const choice amd = choose(q, 1, 0), automatic = choose(q, 0, 2);
  ASSERT_EQ(automatic.status, 0);
  EXPECT_EQ(automatic.stats.trials, 1);
  EXPECT_EQ(automatic.perm, amd.perm);
  EXPECT_EQ(automatic.log,
            std::string("Number of nonzeros in lower triangle of Q = 7080\n") + kAmdLine +
                "Total time for automatic ordering = %s sec.\n");
}

TEST_F(CholOrderTrials, FixedOrderingsRunOnceWithoutAChoiceLine) {
  // A 16^3 grid, where the automatic mode would try nested dissection.
  test_qpattern q(4096, grid3(16, 16, 16));
  const char *const names[] = {"", "approximate-min-degree", "approximate-min-fill", "nested dissection"};
  for (int order : {1, 2, 3}) {
    SCOPED_TRACE(order);
    const choice c = choose(q, order, 2);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.stats.trials, 1);
    EXPECT_TRUE(is_permutation_of(c.perm, 4096));
    EXPECT_EQ(c.log.find("Using "), std::string::npos) << c.log;
    EXPECT_NE(c.log.find(std::string("Total time for ") + names[order] + " ordering"), std::string::npos);
  }
}

TEST_F(CholOrderTrials, RatioBelowAThousandRunsOneTrialOrOneBatch) {
  // A 120 x 120 grid: the minimum-degree cost is between 501 and 999 times
  // the nonzeros, so no unsuccessful trial is allowed.
  test_qpattern q(14400, grid3(120, 120, 1));
  const choice amd = choose(q, 1, 0);
  const int64_t N = 28560 + 14400;
  ASSERT_GT(amd.stats.cost / N, 500);
  ASSERT_LT(amd.stats.cost / N, 1000);
  const choice one = choose(q, 0, 1);
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(one.stats.trials, 2);
  EXPECT_EQ(one.stats.batches, 1);
  EXPECT_EQ(one.stats.besttrial, 1);
  EXPECT_NE(one.log.find(kNdLine), std::string::npos) << one.log;
  choice two;
  ASSERT_EQ(on_team(2, [&](vntenv *e) { two = choose(e, q, 0, 2); }), 0);
  ASSERT_EQ(two.status, 0);
  EXPECT_EQ(two.stats.threads, 2);
  EXPECT_EQ(two.stats.batches, 1);
  EXPECT_EQ(two.stats.trials, 3);
  // The better of seeds 1 and 2 wins (the lower seed on a tie).
  const int64_t c1 = trial_cost(q, 1), c2 = trial_cost(q, 2);
  EXPECT_EQ(two.stats.cost, std::min(c1, c2));
  EXPECT_EQ(two.stats.besttrial, c2 < c1 ? 2 : 1);
}

TEST_F(CholOrderTrials, TrialsStopWhenTheirWorkOutweighsTheExpectedSaving) {
  // Models whose factor costs a few thousand times the nonzeros of A·A'
  // (so that unsuccessful trials would be allowed), where one trial's work
  // exceeds what another seed is expected to save over the factorizations:
  // minimum degree and one nested-dissection trial, which wins.
  for (const char *name : {"qap12", "dfl001"}) {
    SCOPED_TRACE(name);
    int64_t nnz = 0;
    const choice c = choose_netlib(name, &nnz);
    if (c.status == -2) GTEST_SKIP() << "netlib data not found (set VANTO_DATA_DIR)";
    ASSERT_EQ(c.status, 0);
    ASSERT_GE(c.stats.cost / nnz, 2000);
    EXPECT_EQ(c.stats.trials, 2);
    EXPECT_EQ(c.stats.besttrial, 1);
  }
}

TEST_F(CholOrderTrials, TrialWorkIsWhatItCharges) {
  test_qpattern q(4096, grid3(16, 16, 16));
  std::vector<int32_t> perm(4096);
  uint64_t work[2] = {0, 0};
  for (uint64_t &w : work) {
    int64_t best = INT64_MAX;
    int32_t bt = CHOL_SCORE_CAP;
    const uint64_t before = env_clock(env)->count;
    ASSERT_EQ(chol_order_trial(env, env, &q.q, 3, CHOL_KIND_Q, 0, 1e75, 1, perm.data(), nullptr, &best, &bt, nullptr,
                               &w),
              0);
    EXPECT_EQ(env_clock(env)->count - before, w);
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_EQ(work[0], work[1]);
}

TEST_F(CholOrderTrials, TwoTrialThreadsChooseAsOneWouldOnTheSameTrials) {
  // A 12^4 grid: a factor dear enough beside a trial's work for several
  // trials, and several batches on two threads.
  test_qpattern q(20736, grid_cube(12, 4));
  const choice serial = choose(q, 0, 1);
  ASSERT_EQ(serial.status, 0);
  EXPECT_GT(serial.stats.trials, 2);
  EXPECT_NE(serial.stats.besttrial, 0);
  EXPECT_NE(serial.log.find(kNdLine), std::string::npos);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 2), 0);
  choice two[2];
  for (choice &c : two) ASSERT_EQ(on_team(2, [&](vntenv *e) { c = choose(e, q, 0, 2); }), 0);
  for (const choice &c : two) {
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.stats.threads, 2);
    EXPECT_GT(c.stats.batches, 1);
    EXPECT_EQ(c.stats.trials, 1 + 2 * c.stats.batches);
    EXPECT_NE(c.log.find(kNdLine), std::string::npos);
  }
  // Repeatable.
  EXPECT_EQ(two[0].perm, two[1].perm);
  EXPECT_EQ(two[0].stats.besttrial, two[1].stats.besttrial);
  // Both take the best of the seeds they ran, 1 .. trials - 1: the lowest
  // cost, the lowest seed among equals.
  std::vector<int64_t> cost(size_t(std::max(serial.stats.trials, two[0].stats.trials)));
  for (int32_t s = 1; s < int32_t(cost.size()); ++s) cost[size_t(s)] = trial_cost(q, s);
  const choice *const chosen[] = {&serial, &two[0]};
  for (const choice *c : chosen) {
    int64_t best = INT64_MAX;
    int32_t bt = 0;
    for (int32_t s = 1; s < c->stats.trials; ++s)
      if (cost[size_t(s)] < best) {
        best = cost[size_t(s)];
        bt = s;
      }
    EXPECT_EQ(c->stats.cost, best);
    EXPECT_EQ(c->stats.besttrial, bt);
  }
}

TEST_F(CholOrderTrials, TeamSmallerThanTheTrialThreadsRunsThemInSequence) {
  test_qpattern q(14400, grid3(120, 120, 1));
  const choice one = choose(q, 0, 1);
  choice asked;
  ASSERT_EQ(on_team(1, [&](vntenv *e) { asked = choose(e, q, 0, 4); }), 0);
  ASSERT_EQ(asked.status, 0);
  EXPECT_EQ(asked.stats.threads, 1);
  EXPECT_EQ(asked.perm, one.perm);
  EXPECT_EQ(asked.stats.trials, one.stats.trials);
}

}  // namespace
