// The shared steps and the heuristics inside a real search: a test
// heuristic takes the place of id 2 at the root (every other id is
// switched off) and runs its checks on the search's own node LP.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "heur/heur_beforelp.h"
#include "base/env.h"
#include "heur/heur_mgr.h"
#include "heur/heur_periodic.h"
#include "heur/heur_pump.h"
#include "heur/heur_steps.h"
#include "heur/heur_table.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

std::function<void(heurrun &)> g_body;
int test_heuristic(heurrun &r, int *found, double *obj) {
  *found = 0;
  *obj = 1e75;
  // Once per solve (the body may run the driver, which comes back here).
  const std::function<void(heurrun &)> body = std::move(g_body);
  g_body = nullptr;
  if (body) body(r);
  return 0;
}

// What the tests compare of the node LP before and after a heuristic.
struct lpsnap {
  int rows = 0, sense = 0;
  double objllim = 0, objulim = 0;
  std::vector<double> lb, ub, obj;
  std::vector<int> cstat, rstat;
  bool operator==(const lpsnap &) const = default;
};
lpsnap snap(vntenv *env, vntlp *lp) {
  lpsnap s;
  const int n = VNTgetnumcols(env, lp);
  s.rows = VNTgetnumrows(env, lp);
  s.sense = VNTgetobjsen(env, lp);
  s.objllim = env->gen->OBJLLIM;
  s.objulim = env->gen->OBJULIM;
  s.lb.resize(size_t(n));
  s.ub.resize(size_t(n));
  s.obj.resize(size_t(n));
  s.cstat.resize(size_t(n));
  s.rstat.resize(size_t(s.rows));
  VNTgetlb(env, lp, s.lb.data(), 0, n - 1);
  VNTgetub(env, lp, s.ub.data(), 0, n - 1);
  VNTgetobj(env, lp, s.obj.data(), 0, n - 1);
  VNTgetbase(env, lp, s.cstat.data(), s.rstat.data());
  return s;
}

class HeurSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int id = 0; id < HEUR_NUM_IDS; ++id) saved[id] = heur_set_function(id, nullptr);
    heur_set_function(2, test_heuristic);
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    // The search follows its path from a root without a solution: no
    // feasibility sub-MIP beside the root LP.
    heur_beforelp_set_off(env, true);
    VNTsetintparam(env, VNT_PARAM_PREIND, 0);
    VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1);
    // The models hold independent blocks (a free column, separate triangles)
    // that the heuristics must see as they are: no component decomposition.
    VNTsetintparam(env, PRM_COMPONENTS, -1);
    lp = VNTcreateprob(env, &st, "h");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    g_body = nullptr;
    for (int id = 0; id < HEUR_NUM_IDS; ++id) heur_set_function(id, saved[id]);
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  void cols(std::vector<double> obj, std::vector<double> lb, std::vector<double> ub, std::string types) {
    ASSERT_EQ(VNTnewcols(env, lp, int(obj.size()), obj.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
  }
  void row(std::vector<int> ind, std::vector<double> val, char sense, double rhs) {
    const int beg = 0;
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr,
                         nullptr),
              0);
  }
  // The triangle x0 + x1 >= 1, x1 + x2 >= 1, x0 + x2 >= 1: root LP at 0.5.
  void triangle() {
    row({0, 1}, {1, 1}, 'G', 1);
    row({1, 2}, {1, 1}, 'G', 1);
    row({0, 2}, {1, 1}, 'G', 1);
  }
  // Runs the search with body as the root heuristic; true when it ran.
  bool solve_with(std::function<void(heurrun &)> body) {
    bool ran = false;
    g_body = [&, body](heurrun &r) {
      ran = true;
      body(r);
    };
    // The heuristic's work on the root LP: root probing could solve the
    // small models before it.
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, -1), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    return ran;
  }
  heurfn saved[HEUR_NUM_IDS] = {};
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
};

TEST_F(HeurSteps, TryPointRoundsHalfUpWidensIntegerBoundsAndRestores) {
  // max x0 + x1 over 2 x0 + 2 x1 <= 7; x2 integer on [0.3, 4.7].
  cols({-1, -1, 0}, {-10, -10, 0.3}, {10, 10, 4.7}, "III");
  row({0, 1}, {2, 2}, 'L', 7);
  row({0, 1}, {1, -1}, 'L', 20);
  ASSERT_TRUE(solve_with([&](heurrun &r) {
    ASSERT_NE(r.state->ctype, nullptr);
    const char keep = r.state->ctype[2];
    r.state->ctype[2] = 'C';  // the search treats x2 as continuous
    const double gl = r.state->globallb[2], gu = r.state->globalub[2];
    r.state->globallb[2] = 0.3;
    r.state->globalub[2] = 4.7;
    const lpsnap before = snap(env, r.nodelp);
    // The bounds of the try itself: without the local-improvement
    // pre-pass, which would fix the columns at an improved point.
    const int64_t keepfreq = r.ctx->heurfreq;
    r.ctx->heurfreq = -1;
    {
      heur_nodelp_guard g(r);
      ASSERT_EQ(g.save(), 0);
      const double x[3] = {2.5, -2.5, 1.0};
      int found = 0, acc = 0;
      double z = 0;
      EXPECT_EQ(heur_try_point(r, x, 0, 0, nullptr, 0, nullptr, nullptr, &found, &acc, &z, 0), 0);
      const lpsnap during = snap(env, r.nodelp);
      EXPECT_EQ(during.lb[0], 3.0);
      EXPECT_EQ(during.ub[0], 3.0);
      EXPECT_EQ(during.lb[1], -2.0);
      EXPECT_EQ(during.ub[1], -2.0);
      EXPECT_EQ(during.lb[2], 0.0);
      EXPECT_EQ(during.ub[2], 5.0);
      EXPECT_EQ(g.restore(0), 0);
    }
    r.ctx->heurfreq = keepfreq;
    r.state->ctype[2] = keep;
    r.state->globallb[2] = gl;
    r.state->globalub[2] = gu;
    EXPECT_EQ(snap(env, r.nodelp), before);
  }));
}

TEST_F(HeurSteps, EveryHeuristicLeavesTheNodeLpAsItWas) {
  using call = std::function<int(heurrun &, int *, double *)>;
  const std::vector<std::pair<const char *, call>> runs = {
      {"singleton", [](heurrun &r, int *f, double *z) { return heur_singleton_round(r, f, z, 0); }},
      {"lock", [](heurrun &r, int *f, double *z) { return heur_lock_round(r, r.ctx->node_x, 1, f, z, 0); }},
      {"lower", [](heurrun &r, int *f, double *z) { return heur_round_from_start(r, -1, f, z, 0, -1); }},
      {"upper", [](heurrun &r, int *f, double *z) { return heur_round_from_start(r, 1, f, z, 0, -1); }},
      {"dive", [](heurrun &r, int *f, double *z) { return heur_dive_fix_round(r, f, z, 0); }},
      {"pump", [](heurrun &r, int *f, double *z) { return heur_feaspump(r, f, z); }},
      {"lockdive", [](heurrun &r, int *f, double *z) { return heur_lock_dive(r, f, z, 0); }},
  };
  for (const auto &[name, fn] : runs) {
    SCOPED_TRACE(name);
    VNTfreeprob(env, &lp);  // a fresh search each time
    int st = 0;
    lp = VNTcreateprob(env, &st, "e");
    cols({1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 3}, "BBBC");
    triangle();
    row({0, 1, 2, 3}, {1, 1, 1, -1}, 'E', 0);
    ASSERT_TRUE(solve_with([&, fn = fn](heurrun &r) {
      VNTsetdblparam(env, VNT_PARAM_OBJLLIM, -123.0);
      const lpsnap before = snap(env, r.nodelp);
      int found = 0;
      double z = 0;
      EXPECT_EQ(fn(r, &found, &z), 0);
      EXPECT_EQ(snap(env, r.nodelp), before);
    }));
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 2.0, 1e-9);
    VNTsetdblparam(env, VNT_PARAM_OBJLLIM, -1e75);
  }
}

// Indicator constraints z_j = 0 -> x_j <= 0 and z_j = 1 -> x_j <= 3 over
// x_j in [0, 20] with the triangle on z: the relaxation ignores them (x at
// 20, z at 0.5); their big-M rows (M = 20 and 17) tie x to z in the node LP
// of the heuristics, and the guard takes them out again.
TEST_F(HeurSteps, IndicatorBigMRowsEnterTheNodeLpOfPumpAndLockDive) {
  using call = std::function<int(heurrun &, int *, double *)>;
  const std::vector<std::pair<const char *, call>> runs = {
      {"rows", nullptr},
      {"pump", [](heurrun &r, int *f, double *z) { return heur_feaspump(r, f, z); }},
      {"lockdive", [](heurrun &r, int *f, double *z) { return heur_lock_dive(r, f, z, 0); }},
  };
  for (const auto &[name, fn] : runs) {
    SCOPED_TRACE(name);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "ind");
    cols({1, 1, 1, -1, -1, -1}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 20, 20, 20}, "BBBCCC");
    triangle();
    for (int j = 0; j < 3; ++j) {
      const int x = 3 + j;
      const double one = 1.0;
      ASSERT_EQ(VNTaddindconstr(env, lp, j, 1, 1, 0.0, 'L', &x, &one, nullptr), 0);
      ASSERT_EQ(VNTaddindconstr(env, lp, j, 0, 1, 3.0, 'L', &x, &one, nullptr), 0);
    }
    ASSERT_TRUE(solve_with([&, fn = fn](heurrun &r) {
      const lpsnap before = snap(env, r.nodelp);
      if (fn) {
        int found = 0;
        double z = 0;
        EXPECT_EQ(fn(r, &found, &z), 0);
      } else {
        heur_nodelp_guard g(r);
        ASSERT_EQ(g.save(), 0);
        std::vector<double> x(6);
        double z = 0;
        bool optimal = false;
        ASSERT_EQ(heur_add_indicator_rows(r, &z, x.data(), &optimal), 0);
        EXPECT_TRUE(optimal);
        EXPECT_EQ(VNTgetnumrows(env, r.nodelp), before.rows + 6);
        for (int j = 0; j < 3; ++j) {
          EXPECT_LE(x[size_t(3 + j)], 20 * x[size_t(j)] + 1e-9);
          EXPECT_LE(x[size_t(3 + j)], 3 + 17 * (1 - x[size_t(j)]) + 1e-9);
        }
        EXPECT_EQ(g.restore(0), 0);
      }
      EXPECT_EQ(snap(env, r.nodelp), before);
    }));
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, -6.0, 1e-9);
  }
}

TEST_F(HeurSteps, SingletonColumnAbsorbsTheRounding) {
  // x0 + x1 + x2 - y = 0 with y continuous: y takes up the rounding when
  // its range allows, otherwise the rounding fails.
  for (double yub : {3.0, 1.5}) {
    SCOPED_TRACE(yub);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "s");
    cols({1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, yub}, "BBBC");
    triangle();
    row({0, 1, 2, 3}, {1, 1, 1, -1}, 'E', 0);
    int found = -1;
    double z = 0;
    // The rounding itself: without the local-improvement pre-pass, which
    // would move the rounded point on to a cheaper one.
    ASSERT_TRUE(solve_with([&](heurrun &r) {
      const int64_t keep = r.ctx->heurfreq;
      r.ctx->heurfreq = -1;
      EXPECT_EQ(heur_singleton_round(r, &found, &z, 0), 0);
      r.ctx->heurfreq = keep;
    }));
    EXPECT_EQ(found, yub == 3.0 ? 1 : 0);
    if (found) {
      EXPECT_EQ(z, 3.0);  // the rounding moves up on a positive cost (kept as specified)
    }
  }
}

TEST_F(HeurSteps, OfferedPointsAreImprovedLocallyFirst) {
  // The singleton rounding of the model above reaches x = (1, 1, 1), y = 3
  // at cost 3; the pre-pass of the offer moves one binary down (y follows)
  // while the triangle rows hold, so the stored point costs 2.
  VNTfreeprob(env, &lp);
  int st = 0;
  lp = VNTcreateprob(env, &st, "s");
  cols({1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 3}, "BBBC");
  triangle();
  row({0, 1, 2, 3}, {1, 1, 1, -1}, 'E', 0);
  int found = -1;
  double z = 0;
  int64_t before = 0, after = 0;
  ASSERT_TRUE(solve_with([&](heurrun &r) {
    before = r.env->stats.heurimproved;
    EXPECT_EQ(heur_singleton_round(r, &found, &z, 0), 0);
    after = r.env->stats.heurimproved;
  }));
  EXPECT_EQ(found, 1);
  EXPECT_EQ(z, 2.0);
  EXPECT_EQ(after, before + 1);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, 2.0, 1e-9);
}

TEST_F(HeurSteps, StartHeuristicsGiveUpOnAFreeIntegerColumn) {
  cols({1, 1, 1, 0}, {0, 0, 0, -1e20}, {1, 1, 1, 1e20}, "BBBI");
  triangle();
  ASSERT_TRUE(solve_with([&](heurrun &r) {
    for (int sel : {-1, 1}) {
      const uint64_t t0 = env_clock(env)->count;
      int found = -1;
      double z = 0;
      EXPECT_EQ(heur_round_from_start(r, sel, &found, &z, 0, -1), 0);
      EXPECT_EQ(found, 0);
      EXPECT_EQ(env_clock(env)->count, t0);  // nothing ran
    }
  }));
}

TEST_F(HeurSteps, LockRoundingStepsAreCappedAtOneMillion) {
  // y integer on [0, 1e7] must reach need + 1 from 0 (the start from the
  // lower bounds); one move goes at most 1e6, and the modes allow two
  // passes while the row stays violated: 1.5e6 is reached, 2.5e6 is not.
  for (double need : {1.5e6, 2.5e6}) {
    SCOPED_TRACE(need);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "c");
    cols({1}, {0}, {1e7}, "I");
    row({0}, {1}, 'G', need + 0.5);
    row({0}, {1}, 'L', 9e6);
    int found = -1;
    double z = 0;
    ASSERT_TRUE(solve_with([&](heurrun &r) { EXPECT_EQ(heur_round_from_start(r, -1, &found, &z, 0, -1), 0); }));
    EXPECT_EQ(found, need < 2e6 ? 1 : 0);
    if (found) {
      EXPECT_EQ(z, need + 1);
    }
  }
}

TEST_F(HeurSteps, DiveFactorFollowsTheStartMode) {
  cols({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, "BBB");
  triangle();
  int found = 0;
  double before = 0, after = 0;
  ASSERT_TRUE(solve_with([&](heurrun &r) {
    heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
    ASSERT_NE(hs, nullptr);
    before = hs->divefactor;
    double z = 0;
    EXPECT_EQ(heur_dive_fix_round(r, &found, &z, 0), 0);
    after = hs->divefactor;
  }));
  EXPECT_EQ(before, 0.5);
  ASSERT_EQ(found, 1);
  EXPECT_TRUE(after == 0.5 * 1.1 || after == 0.5 * 0.9) << after;
}

TEST(HeurDiveRule, AtMostN0PlusOneRoundsWithInfeasibilityLeft) {
  // Worst case: every round fixes something and leaves 1..n0
  // infeasibilities. The dive stops after n0 + 1 rounds, the last in
  // nearest rounding (mode 2); more infeasibilities than n0 stop at once.
  for (int32_t n0 : {1, 2, 5, 40}) {
    for (int start : {0, 1}) {
      for (int32_t d : {1, n0}) {
        SCOPED_TRACE(::testing::Message() << "n0 " << n0 << " start " << start << " d " << d);
        int mode = start, lastmode = -1;
        int64_t rounds = 0;
        for (;;) {
          lastmode = mode;
          ++rounds;
          ASSERT_LE(rounds, 1000);
          if (!heur_dive_goes_on(d, n0, rounds, &mode)) break;
        }
        EXPECT_EQ(rounds, n0 + 1);
        EXPECT_EQ(lastmode, 2);
      }
      int mode = start;
      EXPECT_FALSE(heur_dive_goes_on(n0 + 1, n0, 1, &mode));
      EXPECT_EQ(mode, start);
    }
  }
}

TEST(HeurDiveRule, LockDiveGivesUpOnSlowProgressOrWork) {
  // theta = 15 / (i + 14), h = 0.5 w / max(1, t); give up when
  // clip(v / theta - 0.5) + clip(v / h - 0.5) >= 1 (each clipped to
  // [0, 1]) or t >= 1e10.
  struct row {
    double v;
    int32_t i;
    double w, t;
    bool gives_up;
  };
  const double th0 = 15.0 / 14;  // theta of step 0; step 16 has 0.5
  const row cases[] = {
      {0.0, 0, 1e9, 1e3, false},          // nothing left to lose
      {1.6 * th0, 0, 1e12, 1.0, true},    // the step term alone (clipped to 1)
      {1.4 * th0, 0, 1e12, 1.0, false},   // 0.9, the work term 0
      {0.6, 16, 1e8, 5e7, false},         // 0.7 + 0.1 (h = 1)
      {0.6, 16, 1e8, 1e8, true},          // 0.7 + 0.7 (h = 0.5)
      {0.6, 0, 1e8, 1e8, false},          // the same at step 0: 0.06 + 0.7
      {1e-3, 0, 1e8, 1e10, true},         // the work cap alone
      {1e-3, 0, 1e8, 9.99e9, false},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(::testing::Message() << "v " << c.v << " i " << c.i << " t " << c.t);
    EXPECT_EQ(heur_lock_dive_gives_up(c.v, c.i, c.w, c.t), c.gives_up);
  }
}

TEST(HeurDiveRule, LockDiveFixingChoice) {
  struct change {
    int col;
    char kind;
    double value;
    bool operator==(const change &) const = default;
  };
  struct row {
    const char *name;
    std::vector<double> x, down, up;
    std::vector<char> hard, binary;
    std::vector<change> want;
  };
  const row cases[] = {
      // the same penalties: the binary column wins by its 1e6
      {"binary first", {2.5, 0.5}, {1, 1}, {3, 3}, {1, 1}, {0, 1}, {{1, 'U', 0}}},
      // down >= up rounds up; ties of score go to the first column
      {"round up", {2.5, 3.5}, {4, 1}, {1, 4}, {1, 1}, {0, 0}, {{0, 'L', 3}}},
      // an infinite down penalty raises that lower bound and nothing else
      // is rounded, even a higher-scoring binary
      {"infinite down", {2.5, 0.5}, {1e20, 0}, {0, 50}, {0, 1}, {0, 1}, {{0, 'L', 3}}},
      {"infinite up", {0.5, 1.25}, {0, 0}, {0, 1e75}, {1, 1}, {1, 0}, {{1, 'U', 1}}},
      // freely roundable columns are never chosen
      {"all roundable", {0.5, 0.5}, {1, 2}, {3, 4}, {0, 0}, {1, 1}, {}},
  };
  const int cols[2] = {0, 1};
  for (const row &c : cases) {
    SCOPED_TRACE(c.name);
    int col[4];
    char kind[4];
    double val[4];
    const int32_t k = heur_lock_dive_choose(2, cols, c.x.data(), c.down.data(), c.up.data(), c.hard.data(),
                                            c.binary.data(), 1e-6, col, kind, val);
    std::vector<change> got;
    for (int32_t q = 0; q < k; ++q) got.push_back({col[q], kind[q], val[q]});
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(HeurSteps, StopStatusHonoursThePopulateLimit) {
  // After a heuristic solution at the root the gap is still open: the
  // search goes on (0), while a populate run with a limit of one solution
  // stops (128).
  for (bool populate : {false, true}) {
    SCOPED_TRACE(populate);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "p");
    cols({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, "BBB");
    triangle();
    int found = 0, stop = -1;
    g_body = [&](heurrun &r) {
      double z = 0;
      EXPECT_EQ(heur_dive_fix_round(r, &found, &z, 0), 0);
      stop = heur_stop_status(env, r.lp, r.state, r.ctx);
    };
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_POPULATELIM, 1), 0);
    if (populate) {
      EXPECT_EQ(VNTpopulate(env, lp), 0);
    } else {
      EXPECT_EQ(VNTmipopt(env, lp), 0);
    }
    ASSERT_EQ(found, 1);
    EXPECT_EQ(stop, populate ? 128 : 0);
  }
}

TEST_F(HeurSteps, HeuristicIncumbentsCarryTheirWherefrom) {
  cols({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, "BBB");
  triangle();
  int tag = 0;
  ASSERT_TRUE(solve_with([&](heurrun &r) {
    int found = 0;
    double z = 0;
    EXPECT_EQ(heur_dive_fix_round(r, &found, &z, 0), 0);
    if (found) tag = mip_incumbent_tag(r.state->incumbent);
  }));
  EXPECT_EQ(tag, HEUR_WHEREFROM);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, 2.0, 1e-9);
}

}  // namespace

namespace {

TEST_F(HeurSteps, PumpReachesGeneralIntegerPointsInItsSecondPhase) {
  // General integers only, root LP at x0 + x1 = 1.5 with both strictly
  // inside their bounds: phase 2 with its distance columns finds an
  // integral point of objective 2, and the node LP comes back unchanged
  // (no distance row or column left).
  for (int fp : {1, 2}) {
    SCOPED_TRACE(fp);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "g");
    cols({1, 1}, {0, 0}, {10, 10}, "II");
    row({0, 1}, {2, 2}, 'G', 3);
    row({0, 1}, {1, -1}, 'L', 0.5);
    row({0, 1}, {1, -1}, 'G', -0.5);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, fp), 0);
    int found = 0;
    double z = 0;
    ASSERT_TRUE(solve_with([&](heurrun &r) {
      const lpsnap before = snap(env, r.nodelp);
      EXPECT_EQ(heur_feaspump(r, &found, &z), 0);
      EXPECT_EQ(snap(env, r.nodelp), before);
    }));
    ASSERT_EQ(found, 1);
    EXPECT_EQ(z, 2.0);
  }
}

TEST_F(HeurSteps, PumpSkipsSosProblemsOnlyInTheAutomaticSetting) {
  // FPHEUR 0 (automatic) with an SOS set: nothing runs; 1 and 2 run.
  for (int fp : {0, 1, 2}) {
    SCOPED_TRACE(fp);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "p");
    cols({1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, "BBBC");
    triangle();
    const char type = '1';
    const int beg = 0, ind[2] = {2, 3};
    const double wt[2] = {1, 2};
    ASSERT_EQ(VNTaddsos(env, lp, 1, 2, &type, &beg, ind, wt, nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, fp), 0);
    uint64_t spent = 0;
    ASSERT_TRUE(solve_with([&](heurrun &r) {
      const uint64_t t0 = env_clock(env)->count;
      int found = 0;
      double z = 0;
      EXPECT_EQ(heur_feaspump(r, &found, &z), 0);
      spent = env_clock(env)->count - t0;
    }));
    if (fp == 0) {
      EXPECT_EQ(spent, 0u);
    } else {
      EXPECT_GT(spent, 0u);
    }
  }
}

}  // namespace

namespace {

double g_clock = 0;
double jumping_clock(const vntenv *) { return g_clock += 11.0; }
void collect_text(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

TEST_F(HeurSteps, StillLookingLineOnlyAtTheRoot) {
  cols({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, "BBB");
  triangle();
  std::string out;
  VNTCHANNELptr res = nullptr, w = nullptr, e = nullptr, l = nullptr;
  ASSERT_EQ(VNTgetchannels(env, &res, &w, &e, &l), 0);
  ASSERT_EQ(VNTaddfuncdest(env, res, &out, collect_text), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
  size_t atroot = 0, atnode = 0;
  ASSERT_TRUE(solve_with([&](heurrun &r) {
    int found = 0;
    double z = 0;
    const size_t before = out.size();
    EXPECT_EQ(heur_periodic(r, &found, &z, 1, 1, 1, jumping_clock), 0);
    const std::string root = out.substr(before);
    for (size_t p = root.find("Heuristic still looking.\n"); p != std::string::npos;
         p = root.find("Heuristic still looking.\n", p + 1))
      ++atroot;
    const size_t mid = out.size();
    EXPECT_EQ(heur_periodic(r, &found, &z, 0, 1, 1, jumping_clock), 0);
    atnode = out.substr(mid).find("Heuristic still looking.") == std::string::npos ? 0 : 1;
  }));
  EXPECT_EQ(atroot, 4u);  // once per random node heuristic, the clock moving 11 s per reading
  EXPECT_EQ(atnode, 0u);
}

}  // namespace

namespace {

void profile_event(VNTCENVptr, int event, void *h) { static_cast<std::vector<int> *>(h)->push_back(event); }
int failing_heuristic(heurrun &, int *found, double *obj) {
  *found = 0;
  *obj = 1e75;
  return VNTERR_NO_MEMORY;
}

// The driver sends profiling event 6 on entry and 7 on the way out, also
// when a heuristic fails and ends it early.
TEST_F(HeurSteps, PeriodicDriverSendsProfilingEventsOnEveryExit) {
  cols({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, "BBB");
  triangle();
  std::vector<int> plain, failed;
  int plainst = -1, failedst = -1;
  ASSERT_TRUE(solve_with([&](heurrun &r) {
    int found = 0;
    double z = 0;
    EXPECT_EQ(VNTsetprofcallbackfunc(env, profile_event, &plain), 0);
    plainst = heur_periodic(r, &found, &z, 0, 1, 1);
    EXPECT_EQ(VNTsetprofcallbackfunc(env, profile_event, &failed), 0);
    const heurfn keep = heur_set_function(3, failing_heuristic);
    failedst = heur_periodic(r, &found, &z, 0, 1, 1);
    heur_set_function(3, keep);
    EXPECT_EQ(VNTsetprofcallbackfunc(env, nullptr, nullptr), 0);
  }));
  EXPECT_EQ(plainst, 0);
  EXPECT_EQ(plain, (std::vector<int>{6, 7}));
  EXPECT_EQ(failedst, VNTERR_NO_MEMORY);
  EXPECT_EQ(failed, (std::vector<int>{6, 7}));
}

}  // namespace

namespace {

// A point the LP refutes gives infeasibility cuts only when the caller hands
// a cut vector: y - 4 x0 >= 1 with y <= 3 and x0 fixed at 1 is infeasible,
// and its proof row 4 x0 <= 2 over the global bounds fixes x0 at 0.
TEST_F(HeurSteps, RefutedTryPointGivesInfeasibilityCutsOnRequest) {
  cols({0, -1}, {0, 0}, {3, 1}, "CB");
  row({0, 1}, {1, -4}, 'G', 1);
  double ubplain = -1, ubcut = -1;
  ASSERT_TRUE(solve_with([&](heurrun &r) {
    const double x[2] = {3.0, 1.0};
    int found = 1, acc = 0;
    double z = 0;
    for (const double *cutvec : {static_cast<const double *>(nullptr), x}) {
      heur_nodelp_guard g(r);
      ASSERT_EQ(g.save(), 0);
      EXPECT_EQ(heur_try_point(r, x, 0, 0, nullptr, 0, nullptr, cutvec, &found, &acc, &z, 0), 0);
      EXPECT_EQ(found, 0);
      (cutvec ? ubcut : ubplain) = r.state->globalub[1];
      EXPECT_EQ(g.restore(0), 0);
    }
  }));
  EXPECT_EQ(ubplain, 1.0);
  EXPECT_EQ(ubcut, 0.0);
}

}  // namespace
