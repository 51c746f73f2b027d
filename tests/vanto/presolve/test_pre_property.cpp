// Presolve on many generated small LPs (random sparse, fixed, free and
// boxed columns, empty and singleton rows, ranged rows, empty columns,
// doubleton equality rows and implied-free columns, infeasible and
// unbounded ones): the presolve road, taken step by step and
// as VNTdualopt takes it, and the problem solved without presolve agree on
// status and objective; the unpresolved values pass an independent KKT and
// basis check, and the installed basis is optimal (the final dual pass takes
// no iterations).
#include <gtest/gtest.h>

#include <map>

#include "base/param.h"
#include "pre_testutil.h"

namespace {

struct shape_case {
  gen_shape shape;
  const char *name;
  uint64_t first, count;
  bool parallel = false;     // parallel rows and duplicate columns added
  bool range_pairs = false;  // range pairs of parallel rows on (hidden 1079)
  int method = 2;            // presolve for this method (4: inequality pivot rows)
};

class PreProperty : public PreFixture, public ::testing::WithParamInterface<shape_case> {};

TEST_P(PreProperty, PresolveOnAndOffAgree) {
  const shape_case c = GetParam();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  // The shapes made for particular reductions also run the dependent-row
  // search at both ends and bound strengthening.
  const bool special = c.shape == gen_shape::forcing || c.shape == gen_shape::dependent ||
                       c.shape == gen_shape::implied_free;
  if (special) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DEPIND, 3), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BNDSTRENIND, 1), 0);
  }
  if (c.range_pairs) { ASSERT_EQ(VNTsetintparam(env, PRM_PARALLEL_ROWS, 1), 0); }
  int reduced = 0, unpresolved = 0, proven = 0;
  std::map<pre_kind, int> kinds;  // replayed reduction kinds
  for (uint64_t seed = c.first; seed < c.first + c.count; ++seed) {
    const dense_lp p = c.parallel ? parallel_lp(seed) : random_lp(seed, c.shape);
    const std::string who = std::string(c.name) + " seed " + std::to_string(seed);
    SCOPED_TRACE(who);
    int st = 0;
    VNTLPptr off = VNTcreateprob(env, &st, "off");
    ASSERT_EQ(load_dense(env, off, p), 0);
    int status_off = 0;
    double obj_off = 0;
    solve_unpresolved(env, off, &status_off, &obj_off);
    VNTfreeprob(env, &off);

    VNTLPptr on = VNTcreateprob(env, &st, "on");
    ASSERT_EQ(load_dense(env, on, p), 0);
    const road_result r = presolve_road(env, on, 1e-6, who, c.method);
    pre_free_presolve(env, on);
    VNTfreeprob(env, &on);

    // The same road as VNTdualopt runs it by default.
    VNTLPptr full = VNTcreateprob(env, &st, "full");
    ASSERT_EQ(load_dense(env, full, p), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    EXPECT_EQ(VNTdualopt(env, full), 0) << who;
    const int status_full = full->status;
    const double obj_full = full->soln ? full->soln->objval : 0;
    VNTfreeprob(env, &full);

    EXPECT_TRUE(statuses_agree(r.status, status_off)) << who << ": presolve " << r.status << ", none " << status_off;
    EXPECT_TRUE(statuses_agree(status_full, status_off)) << who << ": VNTdualopt " << status_full << ", none "
                                                         << status_off;
    if (status_off == VNT_STAT_OPTIMAL && status_full == VNT_STAT_OPTIMAL) {
      EXPECT_NEAR(obj_full, obj_off, 1e-6 * (1 + std::fabs(obj_off))) << who;
    }
    reduced += r.reduced;
    unpresolved += r.unpresolved;
    proven += !r.reduced && r.status != VNT_STAT_OPTIMAL;
    if (!r.unpresolved) continue;
    for (pre_kind k : r.kinds) ++kinds[k];
    EXPECT_EQ(r.kkt_bad, 0) << who;
    EXPECT_EQ(r.final_iterations, 0) << who;
    if (status_off == VNT_STAT_OPTIMAL) {
      EXPECT_NEAR(r.objective, obj_off, 1e-6 * (1 + std::fabs(obj_off))) << who;
      EXPECT_NEAR(r.final_objective, obj_off, 1e-6 * (1 + std::fabs(obj_off))) << who;
    }
  }
  for (const auto &[k, count] : kinds) std::printf("  kind %d replayed %d times\n", int(k), count);
  std::printf("%s: %d reduced, %d unpresolved, %d decided by presolve\n", c.name, reduced, unpresolved, proven);
  // The generator must reach the road it is meant for.
  if (c.shape == gen_shape::random) {
    EXPECT_GT(unpresolved, int(c.count) / 4);
    for (pre_kind k : {fixed, at_lower, at_upper, singleton_lower, singleton_upper, singleton_fix, at_zero,
                       free_singleton_lower, free_singleton_upper})
      EXPECT_GT(kinds[k], 0) << "kind " << int(k) << " never replayed";
  }
  if (c.shape == gen_shape::forcing) {
    for (pre_kind k : {forcing_min, forcing_max}) EXPECT_GT(kinds[k], 0) << "kind " << int(k) << " never replayed";
  }
  if (c.shape == gen_shape::implied_free) { EXPECT_GT(kinds[implied_free], 0) << "implied_free never replayed"; }
  if (c.parallel && !c.range_pairs) {
    for (pre_kind k : {with_rows_up, with_rows_down, duplicate_free, duplicate_merged, parallel_rows})
      EXPECT_GT(kinds[k], 0) << "kind " << int(k) << " never replayed";
  }
  if (c.range_pairs) {
    for (pre_kind k : {parallel_rows, slack_column}) EXPECT_GT(kinds[k], 0) << "kind " << int(k) << " never replayed";
  }
  if (c.shape == gen_shape::aggregate) {
    EXPECT_GT(unpresolved, int(c.count) / 2);
    for (pre_kind k : {subst_eq, doubleton_lower, doubleton_upper, doubleton_both})
      EXPECT_GT(kinds[k], 0) << "kind " << int(k) << " never replayed";
    if (c.method == 4) { EXPECT_GT(kinds[subst_ineq], 0) << "subst_ineq never replayed"; }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PreProperty,
                         ::testing::Values(shape_case{gen_shape::random, "random", 1, 400},
                                           shape_case{gen_shape::infeasible, "infeasible", 1001, 100},
                                           shape_case{gen_shape::unbounded, "unbounded", 2001, 100},
                                           shape_case{gen_shape::random, "parallel", 3001, 400, true},
                                           shape_case{gen_shape::random, "rangepairs", 4001, 300, true, true},
                                           shape_case{gen_shape::aggregate, "aggregate", 3001, 300},
                                           shape_case{gen_shape::aggregate, "barrier", 5001, 1000, false, false, 4},
                                           shape_case{gen_shape::forcing, "forcing", 6001, 200},
                                           shape_case{gen_shape::dependent, "dependent", 7001, 200},
                                           shape_case{gen_shape::implied_free, "implied_free", 8001, 200}),
                         [](const ::testing::TestParamInfo<shape_case> &i) { return std::string(i.param.name); });

}  // namespace
