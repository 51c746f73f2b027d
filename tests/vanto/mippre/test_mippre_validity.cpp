// Random small MIPs through VNTpresolve: the optimum, the mapping of
// reduced points back and (with primal reductions only) of original points
// forward stay right, and the record's invariants hold after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "base/err.h"
#include "base/param.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "mippre_harness.h"
#include "vanto/vanto.h"

namespace {

using namespace mippre_harness;

class MipPresolveValidity : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    mippre_set_debug_checks(env, true);
  }
  void TearDown() override {
    mippre_set_debug_checks(env, false);
    VNTcloseVANTO(&env);
  }
  VNTENVptr env = nullptr;
};
class MipPresolveValiditySweep : public MipPresolveValidity {};

struct ValidityCase {
  const char *name;
  int kind;    // 0 binary, 1 integer, 2 mixed, 3 binary with pending lists, 4-7 structured, 8 tied, 9 cliques
  int reduce;  // REDUCE setting
  int models;
  uint64_t seed;
};

// The sweeps below run every model in the long suite MipPresolveValiditySweep
// (optimized build only, tests/CMakeLists.txt: thousands of presolves take
// minutes under the sanitizers) and the first 1/share of each case's models
// (the same seeds) in MipPresolveValidity, which every stage runs.
constexpr int kShortShare = 8;

template <size_t N>
void run_cases(VNTENVptr env, const ValidityCase (&cases)[N], int share,
               const std::function<void(VNTENVptr, VNTLPptr)> &after = nullptr) {
  for (const ValidityCase &c : cases) {
    Generator g(c.seed);
    const int models = std::max(1, c.models / share);
    for (int k = 0; k < models; ++k) {
      const Model m = g.make(c.kind);
      check_properties(env, m, c.reduce, std::string(c.name) + " #" + std::to_string(k), after);
      ASSERT_EQ(std::string(mippre_check_failure(env)), "") << c.name << " #" << k;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

void sweep_RandomModelsKeepOptimumAndPoints(VNTENVptr env, int share) {
  const ValidityCase cases[] = {
      {"binary, primal and dual", 0, 3, 800, 11},  {"integer, primal and dual", 1, 3, 800, 12},
      {"mixed, primal and dual", 2, 3, 400, 13},   {"binary, primal only", 0, 1, 300, 21},
      {"integer, primal only", 1, 1, 300, 22},     {"mixed, primal only", 2, 1, 150, 23},
      {"integer, dual only", 1, 2, 200, 32},       {"binary, dual only", 0, 2, 200, 31},
      {"wide binary, primal and dual", 3, 3, 150, 41}, {"wide binary, primal only", 3, 1, 60, 42},
      // Nested, proportional and clique-like rows for the row reductions.
      {"structured binary, primal and dual", 4, 3, 600, 51}, {"structured integer, primal and dual", 5, 3, 400, 52},
      {"structured mixed, primal and dual", 6, 3, 300, 53},  {"structured binary, primal only", 4, 1, 400, 54},
      {"structured integer, primal only", 5, 1, 300, 55},    {"structured mixed, primal only", 6, 1, 200, 56},
      {"structured wide binary, primal and dual", 7, 3, 150, 57}, {"structured wide binary, primal only", 7, 1, 60, 58},
      // Equality rows and continuous columns tied to binaries.
      {"tied mixed, primal and dual", 8, 3, 300, 61}, {"tied mixed, primal only", 8, 1, 300, 62},
      // Set-packing and set-partitioning rows for the clique presolve.
      {"cliques, primal and dual", 9, 3, 600, 81}, {"cliques, primal only", 9, 1, 400, 82},
      // SOS1 and SOS2 sets with partition rows for the SOS presolve.
      {"SOS partitions, primal and dual", 12, 3, 600, 83}, {"SOS partitions, primal only", 12, 1, 600, 84},
  };
  run_cases(env, cases, share);
}
TEST_F(MipPresolveValidity, RandomModelsKeepOptimumAndPoints) {
  sweep_RandomModelsKeepOptimumAndPoints(env, kShortShare);
}
TEST_F(MipPresolveValiditySweep, RandomModelsKeepOptimumAndPoints) {
  sweep_RandomModelsKeepOptimumAndPoints(env, 1);
}

// The same with equality-row pairs combined in general mode (hidden 1094 at
// 1; by default they need an indicator copy).
void sweep_RowPairsKeepOptimumAndPoints(VNTENVptr env, int share) {
  ASSERT_EQ(VNTsetintparam(env, PRM_ROW_PAIRS, 1), 0);
  const ValidityCase cases[] = {{"tied mixed, row pairs", 8, 3, 300, 71},
                                {"structured mixed, row pairs", 6, 3, 300, 72},
                                {"structured integer, row pairs", 5, 1, 300, 73}};
  run_cases(env, cases, share);
}
TEST_F(MipPresolveValidity, RowPairsKeepOptimumAndPoints) {
  sweep_RowPairsKeepOptimumAndPoints(env, kShortShare);
}
TEST_F(MipPresolveValiditySweep, RowPairsKeepOptimumAndPoints) {
  sweep_RowPairsKeepOptimumAndPoints(env, 1);
}

// Three two-literal clique rows whose cliques merge into one: the rows of
// the absorbed cliques go, and a column they held that stands only in the
// merged clique now must not be settled as an empty column on the way.
TEST_F(MipPresolveValidity, MergedCliqueRowsKeepTheirColumns) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, 0), 0);
  Model m;
  m.obj = {3, -1, 0, 0, -4, 0};
  m.lb.assign(6, 0);
  m.ub.assign(6, 1);
  m.ctype = "BBBBBB";
  m.objsen = -1;
  m.rows = {{{{5, 4}, {4, 1}, {0, -2.5}, {3, 2.5}, {2, 4}}, 'G', 9},
            {{{0, -4.0 / 3}, {1, 3}}, 'G', -1},
            {{{1, 5}, {4, 4}, {2, -5}, {5, -5}}, 'G', -7}};
  check_properties(env, m, 3, "merged clique rows");
  EXPECT_EQ(std::string(mippre_check_failure(env)), "");
}

// An SOS1 over a partition row whose members become binaries: x3, which a
// singleton row had bounded by 1/6, can then only be 0. Kept at [0, 1/6]
// as a binary, probing strengthened the row x0 - 4x3 + 2x6 >= -0.5 as if
// x3 moved by a whole unit, and cut off the points with x0 = x6 = 0.
TEST_F(MipPresolveValidity, SosMembersRetypedToBinaryGetIntegralBounds) {
  Model m;
  m.obj.assign(8, 0);
  m.lb.assign(8, 0);
  m.ub = {1, 1, 2, 1, 1, 1, 1, 1};
  m.ctype = "BCCCCCCB";
  m.rows = {{{{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}, 'E', 1},
            {{{0, 1}, {3, -4}, {6, 2}}, 'G', -0.5},
            {{{3, -3}}, 'G', -0.5}};
  m.sos = {{'1', {2, 3, 4, 5, 6}}};
  for (const int reduce : {1, 3}) check_properties(env, m, reduce, "SOS members retyped, REDUCE " + std::to_string(reduce));
  EXPECT_EQ(std::string(mippre_check_failure(env)), "");
}

// The same with the aggregator off (hidden 1003 at 0): the other
// reductions then meet the rows and columns it would have substituted out.
void sweep_WithoutAggregatorKeepOptimumAndPoints(VNTENVptr env, int share) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, 0), 0);
  const ValidityCase cases[] = {
      {"binary, no aggregator", 0, 3, 300, 121},           {"integer, no aggregator", 1, 3, 300, 122},
      {"mixed, no aggregator", 2, 3, 200, 123},            {"integer primal only, no aggregator", 1, 1, 200, 124},
      {"structured integer, no aggregator", 5, 3, 300, 125}, {"structured mixed, no aggregator", 6, 3, 200, 126},
      {"tied mixed, no aggregator", 8, 3, 300, 127},       {"tied mixed primal only, no aggregator", 8, 1, 200, 128},
      {"cliques, no aggregator", 9, 3, 200, 129},          {"singletons, no aggregator", 10, 3, 300, 130},
      {"knapsacks, no aggregator", 11, 3, 200, 131},       {"SOS partitions, no aggregator", 12, 3, 200, 132},
  };
  run_cases(env, cases, share);
}
TEST_F(MipPresolveValidity, WithoutAggregatorKeepOptimumAndPoints) {
  sweep_WithoutAggregatorKeepOptimumAndPoints(env, kShortShare);
}
TEST_F(MipPresolveValiditySweep, WithoutAggregatorKeepOptimumAndPoints) {
  sweep_WithoutAggregatorKeepOptimumAndPoints(env, 1);
}


// The same with the optional reductions switched on: binary knapsack
// strengthening (hidden 1059), singleton-column dual reductions (1069),
// coefficient reduction by an auxiliary LP (COEREDIND 3), hydraulic
// lifting (1092), sparsification with fill (1071 at 2).
void sweep_OptionalReductionsKeepOptimumAndPoints(VNTENVptr env, int share) {
  ASSERT_EQ(VNTsetintparam(env, PRM_KNAPSACK_COEFS, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_HYDRAULIC_LIFTING, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_SPARSIFY_ROWS, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, 3), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_MIP_SINGLETON_STEP, 1), 0);
  const ValidityCase cases[] = {{"binary, optional reductions", 0, 3, 400, 91},
                                {"structured binary, optional reductions", 4, 3, 300, 92},
                                {"structured integer, optional reductions", 5, 1, 200, 93},
                                {"mixed, optional reductions", 2, 3, 300, 94},
                                {"cliques, optional reductions", 9, 1, 200, 95},
                                {"singletons, optional reductions", 10, 3, 800, 96},
                                {"knapsacks, optional reductions", 11, 3, 600, 97},
                                {"knapsacks primal only, optional reductions", 11, 1, 300, 98},
                                {"structured mixed, optional reductions", 6, 3, 300, 99},
                                {"tied mixed, optional reductions", 8, 3, 200, 100}};
  run_cases(env, cases, share);
}
TEST_F(MipPresolveValidity, OptionalReductionsKeepOptimumAndPoints) {
  sweep_OptionalReductionsKeepOptimumAndPoints(env, kShortShare);
}
TEST_F(MipPresolveValiditySweep, OptionalReductionsKeepOptimumAndPoints) {
  sweep_OptionalReductionsKeepOptimumAndPoints(env, 1);
}

// A presolved MIP presolved once more: the reduced problem's record is
// folded into the first, and the three properties hold between the user's
// problem and the newest reduced problem (VNTgetredlp, VNTuncrushx and
// VNTcrushx through the one composed record).
void sweep_RepeatedPresolveComposesRecords(VNTENVptr env, int share) {
  int composed = 0, shrunk = 0, calls = 0, withred = 0;
  auto again = [&](VNTENVptr e, VNTLPptr lp) {
    ++calls;
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(e, lp, &red), 0);
    const int before = red ? VNTgetnumcols(e, red) + VNTgetnumrows(e, red) : 0;
    // The first presolve ran one pass only, so that the second one finds
    // work left.
    EXPECT_EQ(VNTsetintparam(e, VNT_PARAM_PREPASS, -1), 0);
    const int st = pre_represolve_mip(const_cast<vntenv *>(e), lp, nullptr);
    EXPECT_EQ(VNTsetintparam(e, VNT_PARAM_PREPASS, 1), 0);
    // A second proof of infeasibility leaves the first record as it was.
    ASSERT_TRUE(st == 0 || st == VNTERR_PRESLV_INF || st == VNTERR_PRESLV_UNBD || st == VNTERR_PRESLV_INForUNBD) << "represolve status " << st;
    if (st != 0 || !lp->presolve) return;
    withred += red != nullptr;
    composed += lp->presolve->composed > 0;
    VNTCLPptr red2 = nullptr;
    ASSERT_EQ(VNTgetredlp(e, lp, &red2), 0);
    // The first reduced problem went with the second record (it is freed:
    // not looked at again); the newest one holds no record of its own, the
    // user's problem's record maps it back in one step.
    if (red2) {
      EXPECT_EQ(red2->presolve, nullptr);
    }
    const int after = red2 ? VNTgetnumcols(e, red2) + VNTgetnumrows(e, red2) : 0;
    shrunk += after < before;
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREPASS, 1), 0);
  const ValidityCase cases[] = {{"binary, twice", 0, 3, 500, 111},
                                {"mixed, twice", 2, 3, 300, 112},
                                {"structured integer, twice", 5, 3, 300, 113},
                                {"structured mixed primal only, twice", 6, 1, 300, 114},
                                {"tied mixed, twice", 8, 3, 300, 115},
                                {"cliques primal only, twice", 9, 1, 200, 116}};
  run_cases(env, cases, share, again);
  // Every presolve that left a reduced problem was composed.
  EXPECT_EQ(composed, withred) << calls << " models presolved";
  EXPECT_GT(shrunk, share == 1 ? 30 : 1) << "too few second presolves reduced anything further";
}
TEST_F(MipPresolveValidity, RepeatedPresolveComposesRecords) {
  sweep_RepeatedPresolveComposesRecords(env, kShortShare);
}
TEST_F(MipPresolveValiditySweep, RepeatedPresolveComposesRecords) {
  sweep_RepeatedPresolveComposesRecords(env, 1);
}

// The refusals of the repeated presolve.
TEST_F(MipPresolveValidity, RepeatedPresolveRefusals) {
  Generator g(7);
  Model m = g.make(2);
  VNTLPptr lp = build(env, m);
  ASSERT_NE(lp, nullptr);
  vntenv *e = const_cast<vntenv *>(static_cast<VNTCENVptr>(env));
  // Without a record: a plain presolve.
  ASSERT_EQ(pre_represolve_mip(e, lp, nullptr), 0);
  VNTCLPptr cred = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &cred), 0);
  VNTLPptr red = const_cast<VNTLPptr>(cred);
  if (red) {
    // A problem that is not lp's reduced problem, and a reduced problem
    // that already holds a record of its own.
    VNTLPptr other = build(env, m);
    EXPECT_EQ(pre_represolve_mip(e, lp, other), ERR_NOT_REDUCED_PROBLEM);
    VNTfreeprob(env, &other);
    ASSERT_EQ(VNTpresolve(env, red, 0), 0);
    if (red->presolve) {
      EXPECT_EQ(pre_represolve_mip(e, lp, red), ERR_NOT_REDUCED_PROBLEM);
      EXPECT_EQ(pre_represolve_mip(e, lp, nullptr), ERR_NOT_REDUCED_PROBLEM);
    }
  }
  EXPECT_EQ(pre_represolve_mip(nullptr, lp, nullptr), VNTERR_NO_ENVIRONMENT);
  VNTfreeprob(env, &lp);
  // An LP is no MIP.
  int st = 0;
  VNTLPptr plain = VNTcreateprob(env, &st, "lp");
  ASSERT_EQ(st, 0);
  EXPECT_EQ(pre_represolve_mip(e, plain, nullptr), VNTERR_NOT_MIP);
  VNTfreeprob(env, &plain);
}

}  // namespace
