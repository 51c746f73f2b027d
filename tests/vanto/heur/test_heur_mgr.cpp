// The heuristic manager: budget rule, run bookkeeping, counters and the
// progress line.
#include <gtest/gtest.h>

#include <string>

#include "base/env.h"
#include "base/util_detclock.h"
#include "heur/heur_mgr.h"
#include "heur/heur_steps.h"
#include "mip/mip_state.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

class HeurMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(heur_counters_create(env, &c), 0);
  }
  void TearDown() override {
    heur_counters_free(&c);
    VNTcloseVANTO(&env);
  }
  vntenv *env = nullptr;
  heurcounters *c = nullptr;
};

TEST_F(HeurMgr, FirstRunBudgetsAndTheirLimits) {
  // Own share 1907.3486328125 units, global share 7629.39453125 units.
  EXPECT_DOUBLE_EQ(heur_budget(env, c, 7, nullptr), 1907.3486328125);
  // The global share minus what all heuristics spent binds first.
  c->ticks[0] = int64_t(util_units_to_ticks(7629.39453125 - 100.0));
  EXPECT_NEAR(heur_budget(env, c, 7, nullptr), 100.0, 1e-6);
  // A mean cost (doubled) above the remaining budget skips the run.
  c->ticks[0] = 0;
  c->fruitless[7] = 1;
  c->ticks[7] = int64_t(util_units_to_ticks(1000.0));
  EXPECT_EQ(heur_budget(env, c, 7, nullptr), 0.0);
  // HEURFREQ > 0 lifts the budget of every id; RINSHEUR > 0 that of id 19.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, 5), 0);
  EXPECT_EQ(heur_budget(env, c, 7, nullptr), 1e75);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_RINSHEUR, 3), 0);
  EXPECT_EQ(heur_budget(env, c, 19, nullptr), 1e75);
  EXPECT_EQ(heur_budget(env, c, 7, nullptr), 0.0);
}

// Fake heuristics: charge ticks, report a solution or a status.
int g_fake_status = 0;
int g_fake_found = 0;
uint64_t g_fake_ticks = 0;
int fake(heurrun &r, int *found, double *obj) {
  detclock_charge(env_clock(r.env), g_fake_ticks);
  *found = g_fake_found;
  *obj = g_fake_found ? 42.0 : 1e75;
  return g_fake_status;
}

TEST_F(HeurMgr, RunBookkeepingByStatus) {
  const heurfn old = heur_set_function(30, fake);
  heurrun r{};
  r.env = env;
  r.pointidx = -1;
  struct row {
    int status, found;
    uint64_t ticks;
    int rc;                   // status heur_run returns
    int64_t succ, fail, spent;  // counters of id 30 after the run
  } cases[] = {
      {0, 0, 100, 0, 0, 1, 100},     // fruitless run that cost ticks
      {0, 0, 0, 0, 0, 1, 100},       // no ticks, nothing found: no change
      {25, 0, 50, 0, 0, 2, 150},     // stopped by its tick limit: counted, status 0
      {0, 1, 10, 0, 1, 2, 160},      // success
      {1001, 0, 10, 1001, 1, 2, 160},  // an error leaves the counters alone
  };
  for (const row &k : cases) {
    g_fake_status = k.status;
    g_fake_found = k.found;
    g_fake_ticks = k.ticks;
    int found = -1;
    double obj = 0;
    EXPECT_EQ(heur_run(c, 30, r, &found, &obj), k.rc);
    EXPECT_EQ(c->success[30], k.succ);
    EXPECT_EQ(c->fruitless[30], k.fail);
    EXPECT_EQ(c->ticks[30], k.spent);
    EXPECT_EQ(c->ticks[0], k.spent);
    if (k.rc == 0) {
      EXPECT_EQ(found, k.found);
      EXPECT_EQ(obj, k.found ? 42.0 : 1e75);
    }
  }
  // Id 25 runs nothing and changes nothing.
  int found = -1;
  EXPECT_EQ(heur_run(c, 25, r, &found, nullptr), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(c->ticks[25] + c->success[25] + c->fruitless[25], 0);
  heur_set_function(30, old);
}

TEST_F(HeurMgr, CounterMergesAndSameRecord) {
  heurcounters *b = nullptr;
  ASSERT_EQ(heur_counters_create(env, &b), 0);
  c->success[3] = 2;
  c->ticks[0] = 7;
  heur_counters_add(c, c);
  heur_counters_copy(c, c);
  EXPECT_EQ(c->success[3], 2);
  heur_counters_copy(c, b);
  heur_counters_add(b, c);
  EXPECT_EQ(b->success[3], 4);
  heur_counters_subtract(c, b);
  EXPECT_EQ(b->success[3], 2);
  EXPECT_EQ(b->ticks[0], 7);
  heur_counters_free(&b);
  EXPECT_EQ(b, nullptr);
}

TEST_F(HeurMgr, StatsGeneratorRepeatsAndMergesSkipGenerator) {
  heurstats a, b;
  heur_stats_init(env, &a);
  heur_stats_init(env, &b);
  EXPECT_EQ(a.divefactor, 0.5);
  for (int i = 0; i < 5; ++i) {
    const double u = heur_stats_random(&a);
    EXPECT_EQ(u, heur_stats_random(&b));
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  b.streak = 3;
  b.success[2] = 4;
  b.rng = 99;
  heur_stats_add(&a, &b);
  EXPECT_EQ(a.streak, 3);
  EXPECT_EQ(a.success[2], 4);
  EXPECT_NE(a.rng, 99u);
}

double g_now = 0;
double fake_clock(const vntenv *) { return g_now; }
void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

TEST_F(HeurMgr, ProgressLineAtMostEveryTenSeconds) {
  std::string out;
  VNTCHANNELptr res = nullptr, w = nullptr, e = nullptr, l = nullptr;
  ASSERT_EQ(VNTgetchannels(env, &res, &w, &e, &l), 0);
  ASSERT_EQ(VNTaddfuncdest(env, res, &out, collect), 0);
  g_now = 100;
  heurprogress on(env, true, fake_clock), off(env, false, fake_clock);
  g_now = 105;
  EXPECT_FALSE(on.tick());
  g_now = 110.5;
  EXPECT_TRUE(on.tick());
  g_now = 115;
  EXPECT_FALSE(on.tick());
  g_now = 200;
  EXPECT_FALSE(off.tick());
  on.restart();
  g_now = 205;
  EXPECT_FALSE(on.tick());
  EXPECT_EQ(out, "Heuristic still looking.\n");
}

}  // namespace
