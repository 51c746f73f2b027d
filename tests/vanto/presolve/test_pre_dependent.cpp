// Dependent equality rows: a row the others imply is removed when its
// right-hand side agrees within the feasibility tolerance, reported
// infeasible when it is off by more than 100 times that, and kept in
// between; the driver runs the search at the start or at the end of the
// reductions as the parameter asks.
#include <gtest/gtest.h>

#include "pre_testutil.h"
#include "regex_testutil.h"
#include "vanto/vanto_params.h"

namespace {

using PreDependent = PreFixture;

// r2 = r0 + r1 up to delta in its right-hand side; x in [0, 10].
dense_lp dependent_lp(double delta) {
  return lp_of({0, 0, 0}, {10, 10, 10}, {{1, 1, 0}, {0, 1, 1}, {1, 2, 1}}, {2, 3, 5 + delta}, "EEE", {1, 2, 3});
}

TEST_F(PreDependent, ConsistentRemovedInfeasibleReportedOthersKept) {
  const test_regex infeasible("Row 'c[123]' is dependent and infeasible\\.\n");
  struct dep_case {
    const char *name;
    double delta;
    int start;
    int status, removed;
  };
  const dep_case cases[] = {
      {"exactly dependent, at the start", 0, 1, 0, 1},
      {"exactly dependent, at the end", 0, 0, 0, 1},
      {"off by half the tolerance", 0.5e-6, 0, 0, 1},
      {"off by 50 tolerances", 50e-6, 0, 0, 0},
      {"off by 1", 1, 0, 1101, 0},
      {"off by 1, at the start", 1, 1, 1101, 0},
  };
  for (const dep_case &c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    pre_free_presolve(env, lp);
    presolvestate *ps = record_of(dependent_lp(c.delta));
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(pre_dependent_rows(env, ps, c.start), c.status);
    int removed = 0;
    for (int i = 0; i < 3; ++i) removed += ps->row_len[i] < 0;
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(ps->rows_removed, c.removed);
    if (c.status) {
      EXPECT_TRUE(infeasible.match(results)) << results;
    } else {
      EXPECT_EQ(results, "");
    }
  }
  // Rows already removed are not part of the search.
  pre_free_presolve(env, lp);
  presolvestate *ps = record_of(dependent_lp(1));
  ASSERT_EQ(pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, 2, 0), 0);
  EXPECT_EQ(pre_dependent_rows(env, ps, 0), 0);
  EXPECT_EQ(ps->rows_removed, 1);
}

// The driver: DEPIND 1 searches at the start, 2 at the end, 0 never; the
// inconsistent system ends presolve at once only when searched.
TEST_F(PreDependent, DriverRunsTheSearchAsAsked) {
  for (int depind : {0, 1, 2, 3}) {
    SCOPED_TRACE("DEPIND " + std::to_string(depind));
    results.clear();
    pre_free_presolve(env, lp);
    ASSERT_EQ(load_dense(env, lp, dependent_lp(1)), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DEPIND, depind), 0);
    // Keep the other reductions and the aggregator from settling the
    // system first.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREPASS, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, 0), 0);
    const int st = pre_presolve_lp(env, lp, 2);
    const bool reported = results.find("is dependent and infeasible.\n") != std::string::npos;
    EXPECT_EQ(reported, depind != 0);
    if (depind != 0) { EXPECT_EQ(st, VNTERR_PRESLV_INForUNBD); }
  }
}

}  // namespace
