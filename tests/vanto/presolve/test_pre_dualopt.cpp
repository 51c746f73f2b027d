// The presolve road of VNTdualopt and VNTlpopt: presolve by default and its
// log lines, the parameters the driver changes restored, outcomes found in
// presolve turned into solution statuses, problems presolve eliminates
// completely, the final pass from the unpresolved basis, and memory
// failures on the road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "problem/prob_lp.h"
#include "base/mem.h"
#include "pre_testutil.h"
#include "vanto/vanto.h"

namespace {

class PreDualopt : public PreFixture {
 protected:
  void SetUp() override {
    PreFixture::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warn, collect), 0);
  }
  bool logged(const std::string &line) const { return results.find(line) != std::string::npos; }
  void load(const dense_lp &p) { ASSERT_EQ(load_dense(env, lp, p), 0); }
  int stat() { return VNTgetstat(env, lp); }
  std::string warn;
};

// max 3x + 2y s.t. x + y <= 4, x + 3y <= 6, x <= 3: optimum 11 at (3, 1).
dense_lp small_lp() {
  dense_lp p;
  p.name = "small";
  p.objsen = -1;
  p.obj = {3, 2};
  p.lb = {0, 0};
  p.ub = {3, INF};
  p.a = {{1, 1}, {1, 3}};
  p.rhs = {4, 6};
  p.sense = "LL";
  p.objval = 11;
  return p;
}

TEST_F(PreDualopt, PresolveRunsByDefaultAndLeavesNoRecord) {
  const dense_lp p = small_lp();
  load(p);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(stat(), VNT_STAT_OPTIMAL);
  EXPECT_TRUE(logged("Tried aggregator 1 time.\n")) << results;
  EXPECT_TRUE(logged("Presolve time = ")) << results;
  EXPECT_EQ(lp->presolve, nullptr);
  expect_kkt(p, read_solution(env, lp, p));
}

TEST_F(PreDualopt, NoPresolveLinesWithoutDisplayOrPresolve) {
  load(small_lp());
  struct row {
    int preind, display;
  } cases[] = {{0, 1}, {1, 0}};
  for (const row &c : cases) {
    results.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, c.display), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);  // presolve also on a solved problem
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(stat(), VNT_STAT_OPTIMAL);
    EXPECT_FALSE(logged("Presolve")) << results;
    EXPECT_FALSE(logged("aggregator")) << results;
  }
}

TEST_F(PreDualopt, DriverParametersAreRestored) {
  load(small_lp());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  const int64_t presolve_messages = env->gen->PRESOLVE_MESSAGES, lu_abort_checks = env->gen->LU_ABORT_CHECKS;
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  int v = 0;
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_ADVIND, &v), 0);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_PERIND, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(env->gen->PRESOLVE_MESSAGES, presolve_messages);
  EXPECT_EQ(env->gen->LU_ABORT_CHECKS, lu_abort_checks);
}

int stop_in_presolve(VNTCENVptr, void *, int wherefrom, void *) { return wherefrom == VNT_CALLBACK_PRESOLVE; }

TEST_F(PreDualopt, StopDuringPresolveIsAUserAbort) {
  load(small_lp());
  ASSERT_EQ(VNTsetlpcallbackfunc(env, stop_in_presolve, nullptr), 0);
  EXPECT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(stat(), VNT_STAT_ABORT_USER);
  EXPECT_EQ(lp->presolve, nullptr);
}

// Memory failures anywhere on the road end the call with 1001 or are
// absorbed (presolve out of memory: the problem is solved unpresolved);
// nothing leaks and no record stays behind.
TEST_F(PreDualopt, MemoryFailuresOnTheRoad) {
  const dense_lp p = small_lp();
  load(p);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  int failures = 0;
  for (int64_t k = 1; k < 400; ++k) {
    warn.clear();
    mem_test_fail_at(k);
    const int st = VNTdualopt(env, lp);
    mem_test_fail_at(0);
    EXPECT_EQ(lp->presolve, nullptr);
    if (st == 0 && warn.find("Insufficient memory for presolve.\n") != std::string::npos) {
      EXPECT_EQ(stat(), VNT_STAT_OPTIMAL);
      ++failures;
      continue;
    }
    if (st == 0 && mem_test_alloc_count() < k) break;
    if (st != 0) {
      EXPECT_EQ(st, VNTERR_NO_MEMORY);
      ++failures;
    }
  }
  EXPECT_GT(failures, 10);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  expect_kkt(p, read_solution(env, lp, p));
}

// Outcomes proven in presolve become statuses and the call succeeds: an
// infeasible empty row gives 3; an unbounded empty column 4 (infeasible or
// unbounded, decided by the ray test), whichever reductions ran. The
// infeasible row beside that column is never called unbounded: dual
// reductions alone gave 2 there.
TEST_F(PreDualopt, PresolveOutcomesBecomeStatuses) {
  const dense_lp infeasible = presolve_infeasible_lp();
  const dense_lp unbounded = presolve_unbounded_lp();
  const dense_lp both = presolve_infeasible_with_free_column_lp();
  struct row {
    const dense_lp *p;
    int reduce, status;
  } cases[] = {{&infeasible, 3, 3}, {&infeasible, 1, 3}, {&unbounded, 3, 4}, {&unbounded, 2, 4},
               {&both, 0, 3},       {&both, 1, 3},       {&both, 2, 4},     {&both, 3, 4}};
  for (const row &c : cases) {
    load(*c.p);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, c.reduce), 0);
    EXPECT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(stat(), c.status) << "REDUCE " << c.reduce;
    EXPECT_EQ(lp->presolve, nullptr);
  }
}

// Every row and column eliminated: unpresolve alone builds the solution and
// basis, and the final pass confirms it without an iteration.
TEST_F(PreDualopt, EverythingEliminatedNeedsNoIteration) {
  dense_lp p;
  p.name = "eliminated";
  p.obj = {1, -1};
  p.lb = {1, 2};
  p.ub = {1, 2};
  p.a = {{1, 1}, {1, -1}};
  p.rhs = {5, -5};
  p.sense = "LG";
  p.rng.assign(2, 0.0);
  load(p);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_TRUE(logged("All rows and columns eliminated.\n")) << results;
  ASSERT_EQ(stat(), VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
  expect_kkt(p, read_solution(env, lp, p));
}

// Dual simplex iterations seen by the LP callback, by problem.
struct iteration_calls {
  VNTLPptr user;
  int reduced = 0;
  int user_pass = 0;
};

int count_iterations(VNTCENVptr, void *cbdata, int wherefrom, void *handle) {
  auto *c = static_cast<iteration_calls *>(handle);
  if (wherefrom == VNT_CALLBACK_DUAL) ++(cbdata == c->user ? c->user_pass : c->reduced);
  return 0;
}

// A reduced problem solved by the dual simplex: the iterations on it count
// for the user's problem, and the unpresolved basis is optimal at once.
TEST_F(PreDualopt, IterationsOnTheReducedProblemCount) {
  dense_lp p = small_lp();
  // A third column fixed at 2 with a row of its own: both go in presolve.
  p.obj.push_back(5);
  p.lb.push_back(2);
  p.ub.push_back(2);
  p.a[0].push_back(0);
  p.a[1].push_back(1);
  p.a.push_back({0, 0, 1});
  p.rhs = {4, 8, 3};
  p.sense = "LLL";
  p.objval = 21;
  load(p);
  iteration_calls calls{lp};
  ASSERT_EQ(VNTsetlpcallbackfunc(env, count_iterations, &calls), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(stat(), VNT_STAT_OPTIMAL);
  EXPECT_TRUE(logged("Reduced LP has 2 rows, 2 columns, and 4 nonzeros.\n")) << results;
  EXPECT_GT(calls.reduced, 0);
  EXPECT_EQ(calls.user_pass, 0);  // the unpresolved basis is optimal
  EXPECT_EQ(VNTgetitcnt(env, lp), calls.reduced);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 21.0, 1e-9);
  expect_kkt(p, read_solution(env, lp, p));
}

}  // namespace
