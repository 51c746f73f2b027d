// The propagation engine: runs, pass limits, type rounding, the change
// threshold, removal and reactivation, and whole-problem propagation.
#include <cmath>
#include <limits>

#include "prop_testutil.h"

namespace {

constexpr double INF = 1e20;

TEST_F(PropEnv, EngineRunWithoutConstraints) {
  columns({0, -1}, {1, 2});
  EXPECT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_EQ(state->lb[0], 0);
  EXPECT_EQ(state->ub[0], 1);
  EXPECT_EQ(state->lb[1], -1);
  EXPECT_EQ(state->ub[1], 2);
  mippre_prop_free(&state, nullptr);

  // Crossed by more than the tolerance, also with an infinite lower bound
  // on the other column.
  columns({1, -INF}, {1 - 2e-6, 0});
  EXPECT_EQ(mippre_prop_run(state, nullptr), PROP_INFEASIBLE);
  mippre_prop_free(&state, nullptr);
  columns({1, -INF}, {1 - 5e-7, 0});
  EXPECT_EQ(mippre_prop_run(state, nullptr), 0);
}

// Row 0: x <= 5 (x in [0, xub]); row 1: y - x <= 0 (y in [0, yub]).
TEST_F(PropEnv, EnginePassLimits) {
  struct Case {
    double xub, yub;
    int32_t limit;
    double xexp, yexp;  // expected upper bounds
  };
  const Case cases[] = {
      {INF, INF, 0, INF, INF},   // set-up only
      {INF, INF, 1, 5, 5},       // x's bound became finite: a second pass runs
      {100, 1000, 1, 5, 100},    // only finite bounds moved: one pass
      {100, 1000, 2, 5, 5},      // the second pass brings y down
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "xub " << c.xub << " limit " << c.limit);
    build({0, 0}, {c.xub, c.yub}, "", {{{{0, 1}}, 'L', 5}, {{{1, 1}, {0, -1}}, 'L', 0}});
    load();
    state->passlimit = c.limit;
    EXPECT_EQ(mippre_prop_run(state, nullptr), 0);
    const double got[2] = {state->ub[0], state->ub[1]}, want[2] = {c.xexp, c.yexp};
    for (int j = 0; j < 2; ++j) {
      if (want[j] >= INF) {
        EXPECT_GE(got[j], INF);
      } else {
        EXPECT_NEAR(got[j], want[j], 1e-9);
      }
    }
    mippre_prop_free(&state, nullptr);
  }
}

TEST_F(PropEnv, EngineTypeRounding) {
  struct Case {
    char type;
    double lb, ub;
    bool upper;  // offer an upper bound, else a lower bound
    double offered, expected;
  };
  const Case cases[] = {
      {'B', 0, 1, true, 0.6, 0},          {'B', 0, 1, false, 0.4, 1},
      {'B', 0, 1, false, 1.2, INF},       {'B', 0, 1, true, -0.2, -INF},
      {'I', 0, 10, true, 2.999999, 2.999999}, {'I', 0, 10, true, 2.5, 2},
      {'I', 0, 10, false, 2.000001, 2.000001}, {'I', 0, 10, false, 2.5, 3},
      {'S', 5, 10, true, 3, 0},           {'S', 5, 10, false, 1, 5},
      {'S', 5, 10, true, -0.5, -INF},     {'N', 5, 10, true, 7.5, 7},
      {'N', 5, 10, true, 4.5, 0},         {'C', 0, 10, true, 2.5, 2.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << (c.upper ? "ub " : "lb ") << c.offered);
    const char t[2] = {c.type, 0};
    columns({c.lb}, {c.ub}, t);
    ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
    if (c.upper) {
      mippre_prop_tighten_ub(state, 0, c.offered);
      EXPECT_EQ(state->ub[0], c.expected);
    } else {
      mippre_prop_tighten_lb(state, 0, c.offered);
      EXPECT_EQ(state->lb[0], c.expected);
    }
    // Bounds beyond each other end the next run as infeasible.
    const bool crossed = state->ub[0] - state->lb[0] < -1e-6;
    EXPECT_EQ(mippre_prop_run(state, nullptr), crossed ? PROP_INFEASIBLE : 0);
    mippre_prop_free(&state, nullptr);
  }
}

TEST_F(PropEnv, EngineChangeThreshold) {
  columns({0}, {10});
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  mippre_prop_tighten_ub(state, 0, 10 - 5e-7);
  EXPECT_EQ(state->ub[0], 10);
  EXPECT_EQ(state->changed.count, 0);
  mippre_prop_tighten_ub(state, 0, 10 - 2e-6);
  EXPECT_EQ(state->ub[0], 10 - 2e-6);
  EXPECT_EQ(state->changed.count, 1);
  // Snap to the opposite bound within 1e-10.
  mippre_prop_tighten_lb(state, 0, 10 - 2e-6 + 5e-11);
  EXPECT_EQ(state->lb[0], state->ub[0]);
}

TEST_F(PropEnv, EngineRemoveAndReactivate) {
  build({0, 0, 0}, {10, 10, 10}, "", {{{{0, 1}, {1, 1}}, 'L', 4}, {{{1, 1}, {2, 1}}, 'L', 6}});
  load();
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_NEAR(state->ub[0], 4, 1e-9);
  EXPECT_NEAR(state->ub[1], 4, 1e-9);
  EXPECT_NEAR(state->ub[2], 6, 1e-9);

  const int64_t row0 = 0;
  mippre_prop_remove_constraints(state, 1, &row0, nullptr);
  EXPECT_EQ(state->watch[0], nullptr);  // x watched only by row 0
  ASSERT_NE(state->watch[1], nullptr);
  EXPECT_EQ(state->watch[1]->cons, 1);
  EXPECT_EQ(state->watch[1]->next, nullptr);
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_EQ(state->ub[0], 10);
  EXPECT_NEAR(state->ub[1], 6, 1e-9);

  mippre_prop_reactivate_constraints(state, 1, &row0, nullptr);
  EXPECT_EQ(state->resetpending, 0);
  EXPECT_EQ(state->queued.count, 1);
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_NEAR(state->ub[0], 4, 1e-9);
  EXPECT_NEAR(state->ub[1], 4, 1e-9);
  EXPECT_NEAR(state->ub[2], 6, 1e-9);

  // Removing a row besides an SOS set takes the slow path.
  VNTfreeprob(env, &lp);
  mippre_prop_free(&state, nullptr);
  build({0, 0, 0}, {10, 10, 10}, "", {{{{0, 1}, {1, 1}}, 'L', 4}});
  const int beg = 0, ind[2] = {1, 2};
  const double wt[2] = {1, 2};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 2, "1", &beg, ind, wt, nullptr), 0);
  load();
  const int64_t both[2] = {1, 0};
  mippre_prop_remove_constraints(state, 2, both, nullptr);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(state->watch[j], nullptr);
  mippre_prop_reactivate_constraints(state, 2, both, nullptr);
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_NEAR(state->ub[1], 4, 1e-9);
}

// A marked row is inactive but still linked: reactivating it must not link
// its entries a second time.
TEST_F(PropEnv, EngineReactivateMarkedRow) {
  build({0, 0}, {1, 1}, "", {{{{0, 1}, {1, 1}}, 'L', 100}, {{{0, 1}, {1, 1}}, 'L', 1.5}});
  load();
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  ASSERT_EQ(state->nmarked, 1);
  const int64_t row0 = 0;
  mippre_prop_reactivate_constraints(state, 1, &row0, nullptr);
  EXPECT_EQ(state->nmarked, 0);
  int n = 0;
  for (propentry *e = state->watch[0]; e; e = e->next) ++n;
  EXPECT_EQ(n, 2);
}

TEST_F(PropEnv, EnginePassCap) {
  // x - y >= 1 and y - x >= 1 move the bounds by 1 per pass.
  for (int64_t prepass : {int64_t(-1), int64_t(2000000000)}) {
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_PREPASS, prepass), 0);
    build({-1e9, -1e9}, {1e9, 1e9}, "", {{{{0, 1}, {1, -1}}, 'G', 1}, {{{1, 1}, {0, -1}}, 'G', 1}});
    load();
    EXPECT_EQ(state->passlimit, PROP_MAX_PASSES);
    const int rc = mippre_prop_run(state, nullptr);
    EXPECT_TRUE(rc == 0 || rc == PROP_INFEASIBLE);
    for (int j = 0; j < 2; ++j) {
      EXPECT_GE(state->lb[j], -1e9);
      EXPECT_LE(state->ub[j], 1e9);
    }
    mippre_prop_free(&state, nullptr);
  }
  std::vector<double> lb, ub;
  std::vector<int32_t> flags;
  const int rc = whole(lb, ub, flags);
  EXPECT_TRUE(rc == 0 || rc == PROP_INFEASIBLE);
}

TEST_F(PropEnv, EngineChangeLog) {
  build({0, 0}, {10, 10}, "", {{{{0, 1}, {1, 1}}, 'L', 4}});
  load();
  ASSERT_EQ(mippre_prop_start_change_log(state, nullptr), 0);
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  ASSERT_EQ(state->log->count, 2);
  for (int k = 0; k < 2; ++k) {
    const int j = state->log->cols[k];
    EXPECT_EQ(state->log->savedlb[j], 0);
    EXPECT_EQ(state->log->savedub[j], 10);
  }
}

TEST_F(PropEnv, WholeProblemCrossedBounds) {
  struct Case {
    double lo, up;  // both columns
    char sense;
    double rhs;
  };
  const Case cases[] = {
      {0.6, 10, 'L', 1},       // written as found
      {3e9, 4e9, 'L', 1},      // lower bounds above 2.1e9
      {-4e9, -3e9, 'G', -1},   // upper bounds below -2.1e9
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lo);
    build({c.lo, c.lo}, {c.up, c.up}, "", {{{{0, 1}, {1, 1}}, c.sense, c.rhs}});
    std::vector<double> lb, ub;
    std::vector<int32_t> flags;
    ASSERT_EQ(whole(lb, ub, flags), PROP_INFEASIBLE);
    EXPECT_EQ(flags[0], 0);
    bool crossed = false;
    for (int j = 0; j < 2; ++j) {
      crossed = crossed || lb[size_t(j)] - ub[size_t(j)] > 1e-6;
      EXPECT_LE(std::fabs(lb[size_t(j)]), 2.1e9);
      EXPECT_LE(std::fabs(ub[size_t(j)]), 2.1e9);
    }
    EXPECT_TRUE(crossed);
  }
  // The first case exactly: the crossed upper bounds are written out.
  build({0.6, 0.6}, {10, 10}, "", {{{{0, 1}, {1, 1}}, 'L', 1}});
  std::vector<double> lb, ub;
  std::vector<int32_t> flags;
  ASSERT_EQ(whole(lb, ub, flags), PROP_INFEASIBLE);
  EXPECT_EQ(lb[0], 0.6);
  EXPECT_NEAR(ub[0], 0.4, 1e-12);
  // Outputs may be null.
  EXPECT_EQ(mippre_propagate_problem_bounds(env, lp, nullptr, nullptr, nullptr), PROP_INFEASIBLE);
}

TEST_F(PropEnv, WholeProblemOutOfMemory) {
  build({0, 0}, {10, 10}, "", {{{{0, 1}, {1, 1}}, 'L', 4}});
  std::vector<double> lb(2, -7), ub(2, -7);
  for (int64_t k = 1; k <= 20; ++k) {
    mem_test_fail_at(k);
    const int rc = mippre_propagate_problem_bounds(env, lp, lb.data(), ub.data(), nullptr);
    mem_test_fail_at(0);
    if (rc == 0) break;
    EXPECT_EQ(rc, VNTERR_NO_MEMORY);
    EXPECT_EQ(lb[0], -7);  // untouched
  }
}

}  // namespace

namespace {

// Quadratic constraints added through the C API take part in whole-problem
// propagation: x^2 + y^2 <= 1 bounds both columns by [-1, 1], and x^2 <= -1
// is infeasible.
TEST_F(PropEnv, WholeProblemReadsQuadraticConstraints) {
  const int qr[] = {0, 1}, qc[] = {0, 1};
  const double qv[] = {1, 1};
  build({-10, -10}, {10, 10}, "", {});
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 2, 1.0, 'L', nullptr, nullptr, qr, qc, qv, "disc"), 0);
  std::vector<double> lb, ub;
  std::vector<int32_t> flags;
  ASSERT_EQ(whole(lb, ub, flags), 0);
  for (int j = 0; j < 2; ++j) {
    EXPECT_NEAR(lb[size_t(j)], -1, 1e-9);
    EXPECT_NEAR(ub[size_t(j)], 1, 1e-9);
  }
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 1, -1.0, 'L', nullptr, nullptr, qr, qc, qv, "empty"), 0);
  EXPECT_EQ(whole(lb, ub, flags), PROP_INFEASIBLE);
}

}  // namespace
