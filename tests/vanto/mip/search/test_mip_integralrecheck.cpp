// Node LP points that look integral under an integrality tolerance tighter
// than the feasibility tolerance. A dual simplex solve may end with a basic
// binary column outside its bounds by up to the feasibility tolerance:
// branched up on x = 1 - delta, the child keeps x basic at 1 - delta within
// the tolerance. Such a column is not a branching candidate (its child
// would be the same LP), and the search tests the point again instead: the
// fixed column pivoted out of the basis, the LP solved again, x at 1.
// Without that test the search branched on x again and again and ended at
// its node limit without a solution on a model whose optimum is plain.
//
// The model: k pairs of a binary x_i and a continuous y_i in [0, 1 - d]
// with rows x_i + y_i = 2 - 2d, maximise the sum of the y_i; the only
// solution has x_i = 1, y_i = 1 - 2d, the objective k (1 - 2d). Presolve,
// probing and the heuristics are off so that the node LPs find it. The
// answer is checked on the model's data here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct recheck_case {
  const char *name;
  double d;       // the distance of y's bound below 1
  double eprhs;   // 0: the default feasibility tolerance
  double epint;
  int threads;    // deterministic mode above 1
  int pairs;
};

void add_pairs(VNTENVptr env, VNTLPptr lp, int k, double d) {
  for (int i = 0; i < k; ++i) {
    const double obj[2] = {0, 1}, lb[2] = {0, 0}, ub[2] = {1, 1 - d};
    const char ct[2] = {'B', 'C'};
    ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, ct, nullptr), 0);
    const int beg = 0, ind[2] = {2 * i, 2 * i + 1};
    const double val[2] = {1, 1}, rhs = 2 - 2 * d;
    const char sense = 'E';
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
  }
}

class IntegralRecheck : public ::testing::TestWithParam<recheck_case> {};

TEST_P(IntegralRecheck, StrayFixedColumnsDoNotStallTheSearch) {
  const recheck_case &c = GetParam();
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, c.threads), 0);
  if (c.threads > 1) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, VNT_PARALLEL_DETERMINISTIC), 0);
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NODELIM, 1000), 0);
  if (c.eprhs > 0) {
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPRHS, c.eprhs), 0);
  }
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, c.epint), 0);
  double eprhs = 0;
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs), 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "pairs");
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
  ASSERT_NO_FATAL_FAILURE(add_pairs(env, lp, c.pairs, c.d));

  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  const int n = 2 * c.pairs;
  std::vector<double> x(static_cast<size_t>(n), -1);
  double z = 0;
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  double sum = 0;
  for (int i = 0; i < c.pairs; ++i) {
    const double xi = x[size_t(2 * i)], yi = x[size_t(2 * i + 1)];
    EXPECT_NEAR(xi, 1.0, c.epint) << "pair " << i;
    EXPECT_LE(yi, 1 - c.d + eprhs) << "pair " << i;
    EXPECT_GE(yi, -eprhs) << "pair " << i;
    EXPECT_NEAR(xi + yi, 2 - 2 * c.d, eprhs) << "pair " << i;
    sum += yi;
  }
  EXPECT_NEAR(z, sum, 1e-9);
  EXPECT_NEAR(z, c.pairs * (1 - 2 * c.d), c.pairs * eprhs);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntegralRecheck,
    ::testing::Values(recheck_case{"DefaultFeasibilityTolerance", 4e-7, 0, 1e-9, 1, 1},
                      recheck_case{"WideFeasibilityTolerance", 4e-4, 1e-3, 1e-9, 1, 1},
                      recheck_case{"ThreePairs", 4e-7, 0, 1e-9, 1, 3},
                      recheck_case{"ThreePairsFourThreads", 4e-7, 0, 1e-8, 4, 3}),
    [](const ::testing::TestParamInfo<recheck_case> &i) { return std::string(i.param.name); });

// The wider feasibility tolerance with lazy constraints: the search does
// not re-test integral-looking points (the lazy constraints are enforced
// at such points on their own terms) and says so.
void VNTAPI keep_text(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }

TEST(IntegralRecheckLazy, WarnsOfTheTolerances) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, 1e-9), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
  ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &log), 0);
  std::string warnings;
  ASSERT_EQ(VNTaddfuncdest(env, warn, &warnings, keep_text), 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "pairs");
  ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
  ASSERT_NO_FATAL_FAILURE(add_pairs(env, lp, 1, 0.25));
  // x + y <= 1.6 as a lazy constraint: the optimum x = 1, y = 0.5 holds it.
  const int beg = 0, ind[2] = {0, 1};
  const double val[2] = {1, 1}, rhs = 1.6;
  const char sense = 'L';
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 2, &rhs, &sense, &beg, ind, val, nullptr), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 0.5, 1e-9);
  EXPECT_NE(warnings.find("Warning: Lazy constraints are present for the setting with smaller integrality\n"
                          "    tolerance than feasibility tolerance.\n"),
            std::string::npos)
      << warnings;
  VNTdelfuncdest(env, warn, &warnings, keep_text);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

}  // namespace
