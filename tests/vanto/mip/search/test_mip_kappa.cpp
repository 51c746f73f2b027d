// Condition statistics of node-LP bases: classes, sampling, failed
// estimates, attention level and report lines, the thread-copy steps, and
// through VNTmipopt the quality queries and the tick count of a search.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "heur/heur_beforelp.h"
#include "base/util_detclock.h"
#include "mip/mip_kappa.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

// Scripted estimates of the seam: one value per call, a negative value a
// failed estimate.
std::vector<double> g_script;
size_t g_next = 0;
int scripted(vntenv *, vntlp *, double *kappa) {
  const double v = g_next < g_script.size() ? g_script[g_next] : 1.0;
  ++g_next;
  *kappa = v < 0 ? -1.0 : v;
  return v < 0 ? VNTERR_NO_LU_FACTOR : 0;
}

class MipKappa : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    int st = 0;
    k = mip_kappa_create(env, &st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    mip_kappa_set_estimator(nullptr);
    mip_kappa_free(&k);
    MipEnv::TearDown();
  }
  // Records n calls with the scripted estimates; returns the estimates made.
  size_t record(int setting, int n, std::vector<double> script) {
    g_script = std::move(script);
    g_next = 0;
    mip_kappa_set_estimator(scripted);
    vntlp dummy{};
    for (int i = 0; i < n; ++i) mip_kappa_record(env, setting, k, &dummy);
    mip_kappa_set_estimator(nullptr);
    return g_next;
  }
  // The report of a solved MIP whose record holds the given class counts.
  std::string report_of(int stable, int suspicious, int unstable, int illposed) {
    for (int i = 0; i < stable; ++i) mip_kappa_add(k, 10.0);
    for (int i = 0; i < suspicious; ++i) mip_kappa_add(k, 1e8);
    for (int i = 0; i < unstable; ++i) mip_kappa_add(k, 1e11);
    for (int i = 0; i < illposed; ++i) mip_kappa_add(k, 1e15);
    make(2, {-1, -1}, {0, 0}, {3, 3});
    const char t[2] = {'I', 'I'};
    const int idx[2] = {0, 1};
    EXPECT_EQ(VNTchgctype(env, lp, 2, idx, t), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    kappastats *own = mip_kappa_of(lp);
    if (!own) return "no record";
    own->maximum = k->maximum;
    own->calls = k->calls;
    own->measured = k->measured;
    own->stable = k->stable;
    own->suspicious = k->suspicious;
    own->unstable = k->unstable;
    own->illposed = k->illposed;
    results.clear();
    EXPECT_EQ(mip_kappa_report(env, lp), 0);
    return joined(results);
  }
  kappastats *k = nullptr;
};

// The class boundaries belong to the higher class.
TEST_F(MipKappa, ClassBoundariesAreInclusive) {
  struct Case {
    double kappa;
    int cls;  // 0 stable .. 3 ill-posed
  };
  const Case cases[] = {{1.0, 0},   {9.999999e6, 0}, {1e7, 1},  {9.99e9, 1},
                        {1e10, 2},  {9.99e13, 2},    {1e14, 3}, {1e75, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kappa);
    int st = 0;
    kappastats *r = mip_kappa_create(env, &st);
    ASSERT_EQ(st, 0);
    mip_kappa_add(r, c.kappa);
    const int64_t got[4] = {r->stable, r->suspicious, r->unstable, r->illposed};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], i == c.cls ? 1 : 0) << i;
    EXPECT_EQ(mip_kappa_count(r), 1);
    EXPECT_EQ(r->maximum, c.kappa);
    mip_kappa_free(&r);
  }
}

// Setting 1 measures calls 1, 11, 21, ...; 2 every call; others none. A
// failed estimate is not counted and the next call estimates again.
TEST_F(MipKappa, SamplingAndFailedEstimates) {
  struct Case {
    const char *name;
    int setting;
    int calls;
    std::vector<double> script;
    size_t estimates;
    int64_t measured;
    int64_t callcount;
  };
  const Case cases[] = {
      {"sampled, 12 calls", 1, 12, {}, 2, 2, 12},
      {"sampled, 21 calls", 1, 21, {}, 3, 3, 21},
      {"full", 2, 12, {}, 12, 12, 12},
      {"off", -1, 12, {}, 0, 0, 0},
      {"unknown setting", 3, 5, {}, 0, 0, 0},
      // The first estimate fails: the second call measures (calls 0 -> 1),
      // then calls 3..11 only count, the 12th measures again.
      {"sampled, first estimate fails", 1, 12, {-1, 5.0, 5.0}, 3, 2, 11},
      {"full, one failure", 2, 4, {1.0, -1, 1.0, 1.0}, 4, 3, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mip_kappa_free(&k);
    int st = 0;
    k = mip_kappa_create(env, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(record(c.setting, c.calls, c.script), c.estimates);
    EXPECT_EQ(mip_kappa_count(k), c.measured);
    EXPECT_EQ(k->calls, c.callcount);
    EXPECT_EQ(k->stable + k->suspicious + k->unstable + k->illposed, k->measured);
  }
}

TEST_F(MipKappa, AttentionLevelAndReportLines) {
  // 90 stable and 10 unstable: 0.3 x 0.1 = 0.03, both closing lines.
  std::string out = report_of(90, 0, 10, 0);
  EXPECT_NEAR(mip_kappa_attention(mip_kappa_of(lp)), 0.03, 1e-15);
  EXPECT_EQ(out,
            "\nBranch-and-cut subproblem optimization:\n"
            "Max condition number:                    1.0000e+11\n"
            "Percentage (number) of stable bases:     90.00%   (90)\n"
            "Percentage (number) of suspicious bases:  0.00%   (0)\n"
            "Percentage (number) of unstable bases:   10.00%   (10)\n"
            "Percentage (number) of ill-posed bases:   0.00%   (0)\n"
            "Attention level:                         0.030000\n"
            "VANTO encountered numerical difficulties while solving this model.\n");
  // A share of 0.05 prints with one leading blank.
  mip_kappa_free(&k);
  int st = 0;
  k = mip_kappa_create(env, &st);
  out = report_of(95, 0, 0, 5);
  EXPECT_NE(out.find("Percentage (number) of ill-posed bases:   5.00%   (5)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Attention level:                         0.050000\n"), std::string::npos) << out;
  // Only stable bases: level 0, no closing lines.
  mip_kappa_free(&k);
  k = mip_kappa_create(env, &st);
  out = report_of(7, 0, 0, 0);
  EXPECT_EQ(mip_kappa_attention(mip_kappa_of(lp)), 0.0);
  EXPECT_NE(out.find("of stable bases:     100.00%   (7)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Attention"), std::string::npos);
  EXPECT_EQ(out.find("difficulties"), std::string::npos);
}

// Delta against the base snapshot, merge into the main record, refresh
// back, and the carry from the working problem.
TEST_F(MipKappa, ThreadCopySteps) {
  int st = 0;
  kappastats *base = mip_kappa_create(env, &st);
  for (double v : {1.0, 1e8}) mip_kappa_add(base, v);
  base->calls = 2;
  kappastats *worker = mip_kappa_copy(env, base, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(worker->measured, 2);
  for (double v : {1e11, 1e15, 3.0}) mip_kappa_add(worker, v);
  worker->calls = 5;
  mip_kappa_delta(base, worker);
  EXPECT_EQ(worker->calls, 3);
  EXPECT_EQ(worker->measured, 3);
  EXPECT_EQ(worker->stable, 1);
  EXPECT_EQ(worker->suspicious, 0);
  kappastats *main = mip_kappa_copy(env, base, &st);
  mip_kappa_merge(main, worker);
  EXPECT_EQ(main->measured, 5);
  EXPECT_EQ(main->calls, 5);
  EXPECT_EQ(main->maximum, 1e15);
  EXPECT_EQ(main->illposed, 1);
  kappastats *other = mip_kappa_create(env, &st);
  mip_kappa_add(other, 1e20);
  mip_kappa_refresh(main, other);
  EXPECT_EQ(other->measured, 5);
  EXPECT_EQ(other->maximum, 1e20);
  // A worker that counted no calls beyond the base has a zero delta (its
  // maximum stays), and merging it changes nothing in the main record.
  mip_kappa_delta(main, other);
  EXPECT_EQ(other->calls, 0);
  EXPECT_EQ(other->measured, 0);
  EXPECT_EQ(other->stable + other->suspicious + other->unstable + other->illposed, 0);
  EXPECT_EQ(other->maximum, 1e20);
  mip_kappa_merge(main, other);
  EXPECT_EQ(main->calls, 5);
  EXPECT_EQ(main->measured, 5);
  EXPECT_EQ(main->illposed, 1);
  // Fewer calls than the base (a worker refreshed from an older record)
  // is nothing new either.
  kappastats *stale = mip_kappa_copy(env, base, &st);
  mip_kappa_delta(main, stale);
  EXPECT_EQ(stale->measured, 0);
  mip_kappa_free(&stale);
  for (kappastats **p : {&base, &worker, &main, &other}) mip_kappa_free(p);
}

class MipKappaSolve : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    // The search follows its path from a root without a solution: no
    // feasibility sub-MIP beside the root LP.
    heur_beforelp_set_off(env, true);
  }
  void load_knapsack() {
    std::mt19937 g(11);
    const Milp m = knapsack(g);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "kappa");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_milp(env, lp, m), 0);
  }
  uint64_t solve_ticks() {
    const uint64_t t0 = env_clock(env)->count;
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    return env_clock(env)->count - t0;
  }
};

// A search with full statistics answers the six measures, and makes the
// same ticks as a search without them; the statistics come back with the
// reduced search of presolve too.
TEST_F(MipKappaSolve, QueriesAndTicksThroughMipopt) {
  // The statistics come from the node LPs of branch and cut: no auxiliary
  // root search, whose incumbent would decide this knapsack at the root,
  // and no restart (the presolved problem of a restart closes it at its
  // root).
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, 0), 0);
  for (const int preind : {0, 1}) {
    SCOPED_TRACE(preind);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPKAPPASTATS, -1), 0);
    ASSERT_NO_FATAL_FAILURE(load_knapsack());
    const uint64_t off = solve_ticks();
    double q = 7;
    errors.clear();
    EXPECT_EQ(VNTgetdblquality(env, lp, &q, VNT_KAPPA_MAX), VNTERR_NO_KAPPASTATS);
    EXPECT_EQ(q, 0.0);
    EXPECT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPKAPPASTATS, 2), 0);
    ASSERT_NO_FATAL_FAILURE(load_knapsack());
    const uint64_t on = solve_ticks();
    EXPECT_EQ(on, off);
    const kappastats *rec = mip_kappa_of(lp);
    ASSERT_NE(rec, nullptr);
    EXPECT_GT(rec->measured, 0);
    double v[6];
    const int ids[6] = {VNT_KAPPA_MAX,      VNT_KAPPA_STABLE,   VNT_KAPPA_SUSPICIOUS,
                        VNT_KAPPA_UNSTABLE, VNT_KAPPA_ILLPOSED, VNT_KAPPA_ATTENTION};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(VNTgetdblquality(env, lp, &v[i], ids[i]), 0) << ids[i];
    EXPECT_GE(v[0], 1.0);
    EXPECT_NEAR(v[1] + v[2] + v[3] + v[4], 1.0, 1e-12);
    EXPECT_NEAR(v[5], v[4] + 0.3 * v[3] + 0.01 * v[2], 1e-15);
  }
  // An LP answers 3003, solved or not.
  make(3, {1, 2, 3});
  double q = 1;
  EXPECT_EQ(VNTgetdblquality(env, lp, &q, VNT_KAPPA_STABLE), VNTERR_NOT_MIP);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  EXPECT_EQ(VNTgetdblquality(env, lp, &q, VNT_KAPPA_ATTENTION), VNTERR_NOT_MIP);
  EXPECT_EQ(q, 0.0);
}

// The estimate itself runs on the dummy clock.
TEST_F(MipKappaSolve, EstimateChargesNoTicks) {
  make(3, {-1, -2, -3}, {0, 0, 0}, {4, 5, 6});
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  int st = 0;
  kappastats *k = mip_kappa_create(env, &st);
  const uint64_t t0 = env_clock(env)->count;
  mip_kappa_record(env, 2, k, lp);
  EXPECT_EQ(env_clock(env)->count, t0);
  EXPECT_EQ(k->measured, 1);
  EXPECT_GE(k->maximum, 1.0);
  mip_kappa_free(&k);
}

}  // namespace
