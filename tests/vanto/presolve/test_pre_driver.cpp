// The LP presolve driver: its log lines, the three states it leaves (a
// reduced problem, a record without one, no record), the outcome codes of
// infeasible and unbounded problems by the reductions allowed, stops from
// the LP callback, the profile events, the reduced problem with its maps,
// and memory failures at every allocation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "problem/prob_lp.h"
#include "base/mem.h"
#include "pre_testutil.h"
#include "vanto/vanto.h"

namespace {

class PreDriver : public PreFixture {
 protected:
  bool logged(const std::string &line) const { return results.find(line) != std::string::npos; }
  void load(const dense_lp &p) { ASSERT_EQ(load_dense(env, lp, p), 0); }
};

// min x0 + x1 s.t. x0 + x1 >= 1, x0 - x1 <= 2: nothing to reduce.
dense_lp plain_lp() {
  dense_lp p;
  p.obj = {1, 1};
  p.lb = {0, 0};
  p.ub = {INF, INF};
  p.a = {{1, 1}, {1, -1}};
  p.rhs = {1, 2};
  p.sense = "GL";
  return p;
}

TEST_F(PreDriver, NothingToReduceFreesTheRecordAndSaysSo) {
  load(plain_lp());
  EXPECT_EQ(pre_presolve_lp(env, lp, 2), 0);
  EXPECT_EQ(lp->presolve, nullptr);
  EXPECT_EQ(results, "Tried aggregator 1 time.\nNo LP presolve or aggregator reductions.\n");
}

TEST_F(PreDriver, AggregatorCountAndReducedPresolveLines) {
  load(plain_lp());
  struct row {
    int preind, aggind, msgs;
    const char *expected;
  } cases[] = {
      {1, 0, 1, "Tried aggregator 0 times.\nNo LP presolve or aggregator reductions.\n"},
      {1, 2, 1, "Tried aggregator 1 time.\nNo LP presolve or aggregator reductions.\n"},
      // A reduced presolve runs no aggregator; with AGGIND 0 it says nothing
      // about the absent reductions.
      {0, 0, 1, "Tried aggregator 0 times.\n"},
      {0, 1, 1, "Tried aggregator 0 times.\nNo LP presolve or aggregator reductions.\n"},
      {1, -1, 0, ""},
  };
  for (const row &c : cases) {
    results.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, c.aggind), 0);
    env->gen->PRESOLVE_MESSAGES = c.msgs;
    EXPECT_EQ(pre_presolve_lp(env, lp, 2), 0);
    EXPECT_EQ(lp->presolve, nullptr);
    EXPECT_EQ(results, c.expected) << "PREIND " << c.preind << " AGGIND " << c.aggind;
  }
}

int stop_callback(VNTCENVptr, void *, int wherefrom, void *handle) {
  static_cast<std::vector<int> *>(handle)->push_back(wherefrom);
  return 1;
}

void profile_callback(VNTCENVptr, int event, void *handle) { static_cast<std::vector<int> *>(handle)->push_back(event); }

TEST_F(PreDriver, CallbackStopEndsPresolveWithAbortCode) {
  load(plain_lp());
  std::vector<int> calls, events;
  ASSERT_EQ(VNTsetlpcallbackfunc(env, stop_callback, &calls), 0);
  ASSERT_EQ(VNTsetprofcallbackfunc(env, profile_callback, &events), 0);
  EXPECT_EQ(pre_presolve_lp(env, lp, 2), PRE_ABORTED);
  EXPECT_EQ(lp->presolve, nullptr);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], VNT_CALLBACK_PRESOLVE);
  EXPECT_EQ(events, (std::vector<int>{4, 5}));
}

// Every allocation of a presolve run may fail: the run ends with 1001 and
// leaves no record (leaks show under ASan).
TEST_F(PreDriver, MemoryFailureLeavesNoRecord) {
  load(plain_lp());
  int failures = 0;
  for (int64_t k = 1; k < 300; ++k) {
    mem_test_fail_at(k);
    const int st = pre_presolve_lp(env, lp, 2);
    mem_test_fail_at(0);
    EXPECT_EQ(lp->presolve, nullptr);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << "allocation " << k;
    ++failures;
  }
  EXPECT_GT(failures, 10);
}

// min x0 + 2 x1 - x2 s.t. r0: x0 + x1 + x2 >= 2, r1: x2 <= 5,
// r2: x0 - x1 <= 4 with x2 fixed at 1: the fixed column goes, r1 is emptied
// and goes; the rest is beyond presolve.
dense_lp fixed_column_lp() {
  dense_lp p;
  p.obj = {1, 2, -1};
  p.lb = {0, 0, 1};
  p.ub = {INF, INF, 1};
  p.a = {{1, 1, 1}, {0, 0, 1}, {1, -1, 0}};
  p.rhs = {2, 5, 4};
  p.sense = "GLL";
  return p;
}

TEST_F(PreDriver, ReducedProblemWithMapsAndSummary) {
  load(fixed_column_lp());
  ASSERT_EQ(pre_presolve_lp(env, lp, 2), 0);
  ASSERT_NE(lp->presolve, nullptr);
  const presolvestate *ps = lp->presolve;
  ASSERT_NE(ps->reduced, nullptr);
  EXPECT_TRUE(logged("LP Presolve eliminated 1 rows and 1 columns.\n")) << results;
  EXPECT_TRUE(logged("Reduced LP has 2 rows, 2 columns, and 4 nonzeros.\n")) << results;
  // Maps: kept rows and columns to their new indices, removed ones negative.
  EXPECT_EQ(ps->row_status[0], 0);
  EXPECT_LT(ps->row_status[1], 0);
  EXPECT_EQ(ps->row_status[2], 1);
  EXPECT_EQ(ps->col_status[0], 0);
  EXPECT_EQ(ps->col_status[1], 1);
  EXPECT_LT(ps->col_status[2], 0);
  // The reduced problem: r0 becomes x0 + x1 >= 1, the offset holds -1.
  const lpdata *rd = ps->reduced->lpdata;
  EXPECT_EQ(rd->nrows, 2);
  EXPECT_EQ(rd->ncols, 2);
  EXPECT_EQ(rd->rhs[0], 1.0);
  EXPECT_EQ(rd->sense[0], 'G');
  EXPECT_EQ(rd->objoffset, -1.0);
  EXPECT_EQ(rd->obj[1], 2.0);
  EXPECT_EQ(ps->reduced->self2, lp);  // refers back to the user's problem
  // The stack holds the fixed column with its entries.
  ASSERT_NE(ps->red_stack, nullptr);
  const reductionrec *r = ps->red_stack;
  while (r && r->kind != fixed) r = r->next;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->index, 2);
  EXPECT_EQ(r->value_b, 1.0);
  pre_free_presolve(env, lp);
}

TEST_F(PreDriver, EverythingEliminatedLeavesARecordWithoutReducedProblem) {
  dense_lp p;
  p.obj = {1, 1};
  p.lb = {1, 2};
  p.ub = {1, 2};
  p.a = {{1, 1}};
  p.rhs = {5};
  p.sense = "L";
  load(p);
  ASSERT_EQ(pre_presolve_lp(env, lp, 2), 0);
  ASSERT_NE(lp->presolve, nullptr);
  EXPECT_EQ(lp->presolve->reduced, nullptr);
  EXPECT_TRUE(logged("LP Presolve eliminated 1 rows and 2 columns.\nAll rows and columns eliminated.\n")) << results;
  pre_free_presolve(env, lp);
}

// Outcomes of a proof found in presolve, by the reductions allowed: an
// infeasible empty row needs primal reductions, an unbounded empty column
// dual ones; 1101 is narrowed to infeasible when only primal reductions ran,
// never to unbounded: dual reductions give the same proof on a model that
// has no feasible point.
TEST_F(PreDriver, OutcomeCodesByReductionsAllowed) {
  const dense_lp infeasible = presolve_infeasible_lp();
  const dense_lp unbounded = presolve_unbounded_lp();
  const dense_lp both = presolve_infeasible_with_free_column_lp();
  struct row {
    const dense_lp *p;
    int reduce, code;
  } cases[] = {
      {&infeasible, 3, PRE_INFEASIBLE_OR_UNBOUNDED},
      {&infeasible, 1, PRE_INFEASIBLE},
      {&unbounded, 3, PRE_INFEASIBLE_OR_UNBOUNDED},
      {&unbounded, 2, PRE_INFEASIBLE_OR_UNBOUNDED},
      {&both, 2, PRE_INFEASIBLE_OR_UNBOUNDED},
      {&both, 1, PRE_INFEASIBLE},
  };
  for (const row &c : cases) {
    load(*c.p);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, c.reduce), 0);
    EXPECT_EQ(pre_presolve_lp(env, lp, 2), c.code) << "REDUCE " << c.reduce;
    EXPECT_EQ(lp->presolve, nullptr);
  }
}

// Pass and cycle ends on hand-set marks: the pass list keeps the marked,
// active entries; the cycle end starts both generations from the entries
// marked in the cycle; a spent budget switches the lists off.
TEST_F(PreDriver, PassAndCycleEndsTurnTheListsOver) {
  dense_lp p;
  const int n = 10;
  p.obj.assign(n, 1.0);
  p.lb.assign(n, 0.0);
  p.ub.assign(n, 10.0);
  p.a.assign(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i) p.a[size_t(i)][size_t(i)] = p.a[size_t(i)][size_t((i + 1) % n)] = 1.0;
  p.rhs.assign(n, 1.0);
  p.sense.assign(n, 'G');
  load(p);
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  presolvestate *ps = lp->presolve;
  ASSERT_EQ(pre_alloc_pending_lists(env, ps), 0);
  ASSERT_EQ(ps->pending_state, PRE_LISTS_PASS);
  ps->pass_limit = 3;
  // Columns 2 and 5 marked during the pass, column 5 removed since.
  ps->pass_col_flags[2] = ps->pass_col_flags[5] = 2;
  ps->col_len[5] = -1;
  ASSERT_EQ(pre_end_pass(env, ps), 0);
  EXPECT_EQ(ps->passes_done, 1);
  ASSERT_EQ(ps->pass_col_live, 1);
  EXPECT_EQ(ps->pass_col_list[0], 2);
  EXPECT_EQ(ps->pass_col_flags[2], 1);
  EXPECT_EQ(ps->pass_col_flags[3], 0);
  EXPECT_EQ(ps->pass_row_live, 0);
  // Cycle: column 7 marked during the cycle.
  ps->cycle_col_flags[7] = 3;
  ASSERT_EQ(pre_end_cycle(env, ps), 0);
  EXPECT_EQ(ps->passes_done, 2);
  ASSERT_EQ(ps->cycle_col_live, 1);
  EXPECT_EQ(ps->cycle_col_list[0], 7);
  EXPECT_EQ(ps->pass_col_list[0], 7);
  EXPECT_EQ(ps->pass_col_flags[7], 1);
  EXPECT_EQ(ps->cycle_col_flags[7], 2);
  EXPECT_EQ(ps->pass_col_flags[2], 0);
  EXPECT_EQ(ps->cycle_col_flags[2], 1);
  // The third end spends the budget.
  EXPECT_EQ(pre_end_pass(env, ps), PRE_BUDGET_SPENT);
  EXPECT_EQ(ps->pending_state, PRE_LISTS_OFF);
  EXPECT_EQ(ps->pass_col_list, nullptr);
  EXPECT_EQ(pre_end_cycle(env, ps), 0);  // nothing while the lists are off
  pre_free_presolve(env, lp);
}

}  // namespace
