// Local improvement of a heuristic solution: single moves with singleton
// repairs, pair moves, the ranged-row rule, the cutoff and the re-solve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "cuts/cut_improve.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_state.h"
#include "prob_rows.h"
#include "vanto/vanto.h"

namespace {

struct Model {
  std::vector<double> obj, lb, ub;
  std::string ctype;
  std::vector<term_row> rows;
};

class CutImproveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (state) {
      state->incumbent = nullptr;
      mip_state_destroy(env, &state);
    }
    mip_incumbent_store_free(&store, nullptr);
    if (sub) VNTfreeprob(env, &sub);
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  vntlp *build(const Model &m, bool mip) {
    int st = 0;
    vntlp *p = VNTcreateprob(env, &st, "imp");
    EXPECT_EQ(st, 0);
    const int n = int(m.obj.size());
    EXPECT_EQ(VNTnewcols(env, p, n, m.obj.data(), m.lb.data(), m.ub.data(), nullptr, nullptr), 0);
    for (const auto &r : m.rows) EXPECT_EQ(sparse_row_add(env, p, r), 0);
    if (mip) {
      EXPECT_EQ(VNTcopyctype(env, p, m.ctype.data()), 0);
    }
    return p;
  }
  // The working MIP and its LP copy with the listed columns fixed, solved.
  void setup(const Model &m, const std::vector<std::pair<int, double>> &fix, Model *relaxed = nullptr) {
    lp = build(m, true);
    sub = build(relaxed ? *relaxed : m, false);
    for (auto [j, v] : fix) {
      char b = 'B';
      ASSERT_EQ(VNTchgbds(env, sub, 1, &j, &b, &v), 0);
    }
    ASSERT_EQ(VNTlpopt(env, sub), 0);
    ASSERT_EQ(VNTgetstat(env, sub), VNT_STAT_OPTIMAL);
  }
  void with_cutoff(double u) {
    int st = 0;
    state = mip_state_create(env, lp, &st);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(mip_incumbent_store_create(&store, env, lp, nullptr), 0);
    mip_incumbent_apply_user_cutoff(env, store, u);
    state->incumbent = store;
  }
  std::vector<double> bounds(char which) {
    const int n = VNTgetnumcols(env, sub);
    std::vector<double> v(static_cast<size_t>(n));
    if (which == 'L') {
      EXPECT_EQ(VNTgetlb(env, sub, v.data(), 0, n - 1), 0);
    } else {
      EXPECT_EQ(VNTgetub(env, sub, v.data(), 0, n - 1), 0);
    }
    return v;
  }
  std::vector<double> xsub() {
    const int n = VNTgetnumcols(env, sub);
    std::vector<double> v(static_cast<size_t>(n));
    EXPECT_EQ(VNTgetx(env, sub, v.data(), 0, n - 1), 0);
    return v;
  }
  VNTENVptr env = nullptr;
  vntlp *lp = nullptr;
  vntlp *sub = nullptr;
  mipstate *state = nullptr;
  incumbentstore *store = nullptr;
};

// min 3 x1 + 2 x2 + s, x1 + x2 + s >= 3; x integer, s a continuous
// singleton of the row.
Model singleton_model() {
  Model m;
  m.obj = {3, 2, 1};
  m.lb = {0, 0, 0};
  m.ub = {10, 10, 100};
  m.ctype = "IIC";
  m.rows.push_back({{{0, 1}, {1, 1}, {2, 1}}, 'G', 3, 0});
  return m;
}

TEST_F(CutImproveTest, SingleMovesImproveARoundedPointAndTheLpFixesTheIntegers) {
  setup(singleton_model(), {{0, 3}, {1, 0}});
  with_cutoff(5.0);
  double z = 0;
  int improved = 0;
  ASSERT_EQ(mip_improve_solution(env, state, lp, sub, nullptr, nullptr, &z, &improved), 0);
  ASSERT_EQ(improved, 1);
  // x1 stepped down to 0 with s repairing the row: 3 x 0 + 2 x 0 + 3.
  EXPECT_NEAR(z, 3.0, 1e-9);
  EXPECT_LT(z, 5.0);
  std::vector<double> l = bounds('L'), u = bounds('U'), x = xsub();
  EXPECT_EQ(l[0], 0.0);
  EXPECT_EQ(u[0], 0.0);
  EXPECT_EQ(l[1], 0.0);
  EXPECT_EQ(u[1], 0.0);
  EXPECT_EQ(u[2], 100.0);  // the continuous column stays free
  EXPECT_NEAR(x[2], 3.0, 1e-9);
}

TEST_F(CutImproveTest, AnImprovementThatDoesNotBeatTheCutoffSolvesNoLp) {
  setup(singleton_model(), {{0, 3}, {1, 0}});
  with_cutoff(2.0);  // the best the moves reach is 3
  double z = -7;
  int improved = 0;
  const std::vector<double> l0 = bounds('L'), u0 = bounds('U');
  ASSERT_EQ(mip_improve_solution(env, state, lp, sub, nullptr, nullptr, &z, &improved), 0);
  EXPECT_EQ(improved, 0);
  EXPECT_EQ(z, -7);
  EXPECT_EQ(bounds('L'), l0);
  EXPECT_EQ(bounds('U'), u0);
  EXPECT_NEAR(xsub()[0], 3.0, 1e-9);
}

TEST_F(CutImproveTest, AnInfeasiblePointIsUntouched) {
  // The sub-problem relaxes the row to >= 1; its optimum (0, 0, 1) violates
  // the working problem's row >= 3.
  Model m = singleton_model(), r = m;
  r.rows[0].rhs = 1;
  setup(m, {{0, 0}, {1, 0}}, &r);
  double z = -7;
  int improved = 0;
  const std::vector<double> l0 = bounds('L'), u0 = bounds('U');
  ASSERT_EQ(mip_improve_solution(env, nullptr, lp, sub, nullptr, nullptr, &z, &improved), 0);
  EXPECT_EQ(improved, 0);
  EXPECT_EQ(bounds('L'), l0);
  EXPECT_EQ(bounds('U'), u0);
  EXPECT_EQ(VNTgetstat(env, sub), VNT_STAT_OPTIMAL);
}

TEST_F(CutImproveTest, APointThatCannotBeImprovedLeavesTheSubProblemAlone) {
  // At (0, 0, 3) every step worsens the objective or leaves the bounds.
  setup(singleton_model(), {{0, 0}, {1, 0}});
  double z = -7;
  int improved = 0;
  const std::vector<double> l0 = bounds('L'), u0 = bounds('U');
  ASSERT_EQ(mip_improve_solution(env, nullptr, lp, sub, nullptr, nullptr, &z, &improved), 0);
  EXPECT_EQ(improved, 0);
  EXPECT_EQ(bounds('L'), l0);
  EXPECT_EQ(bounds('U'), u0);
}

// Pair moves: no singleton repairs, x1 - 1 and x2 + 1 gain 1 each time
// while the row holds. The cases give the row as 'G' and as ranged rows
// (both signs of the range): the activity must stay within its range.
struct PairCase {
  const char *name;
  char sense;
  double rhs, rng;
  double start1, start2;
  double z;  // objective reached
  double x1, x2;
};

class CutImprovePairs : public CutImproveTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(CutImprovePairs, MovesKeepEveryRowAndReachTheExpectedPoint) {
  const PairCase &c = GetParam();
  Model m;
  m.obj = {3, 2};
  m.lb = {0, 0};
  m.ub = {10, 10};
  m.ctype = "II";
  m.rows.push_back({{{0, 1}, {1, 1}}, c.sense, c.rhs, c.rng});
  // x2 <= 2 keeps the moves from going further than the case says.
  m.rows.push_back({{{1, 1}}, 'L', 2, 0});
  setup(m, {{0, c.start1}, {1, c.start2}});
  double z = 0;
  int improved = 0;
  ASSERT_EQ(mip_improve_solution(env, nullptr, lp, sub, nullptr, nullptr, &z, &improved), 0);
  ASSERT_EQ(improved, 1);
  EXPECT_NEAR(z, c.z, 1e-9);
  std::vector<double> x = xsub();
  EXPECT_NEAR(x[0], c.x1, 1e-9);
  EXPECT_NEAR(x[1], c.x2, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CutImprovePairs,
    ::testing::Values(PairCase{"greater", 'G', 3, 0, 3, 0, 7, 1, 2},
                      // 3 <= x1 + x2 <= 5: from (5, 0) down to (1, 2).
                      PairCase{"ranged", 'R', 3, 2, 5, 0, 7, 1, 2},
                      PairCase{"rangednegative", 'R', 5, -2, 5, 0, 7, 1, 2},
                      // 4 <= x1 + x2 <= 4 as a ranged row of width 0:
                      // (4, 0) to (2, 2).
                      PairCase{"rangedzero", 'R', 4, 0, 4, 0, 10, 2, 2}),
    [](const ::testing::TestParamInfo<PairCase> &i) { return std::string(i.param.name); });

TEST_F(CutImproveTest, SingleStepsRespectTheBoundsAndTheRangeEnds) {
  // min -x1 (x1 integer in [0, 4]) with 1 <= x1 <= 2.5 as a ranged row: the
  // point 1 moves to 2 and no further (3 leaves the range, 5 the bound).
  Model m;
  m.obj = {-1};
  m.lb = {0};
  m.ub = {4};
  m.ctype = "I";
  m.rows.push_back({{{0, 1}}, 'R', 1, 1.5});
  setup(m, {{0, 1}});
  double z = 0;
  int improved = 0;
  ASSERT_EQ(mip_improve_solution(env, nullptr, lp, sub, nullptr, nullptr, &z, &improved), 0);
  ASSERT_EQ(improved, 1);
  EXPECT_NEAR(xsub()[0], 2.0, 1e-9);
  EXPECT_NEAR(z, -2.0, 1e-9);
}

}  // namespace

namespace {

TEST_F(CutImproveTest, PairMovesWorkWhereNoSingletonCanRepair) {
  // Both columns lie in two rows, so a single step has no repair; only the
  // pair x1 - 1, x2 + 1 keeps x1 + x2 >= 3.
  Model m;
  m.obj = {3, 2};
  m.lb = {0, 0};
  m.ub = {10, 2};
  m.ctype = "II";
  m.rows.push_back({{{0, 1}, {1, 1}}, 'G', 3, 0});
  m.rows.push_back({{{0, 1}, {1, 2}}, 'L', 8, 0});
  setup(m, {{0, 3}, {1, 0}});
  double z = 0;
  int improved = 0;
  ASSERT_EQ(mip_improve_solution(env, nullptr, lp, sub, nullptr, nullptr, &z, &improved), 0);
  ASSERT_EQ(improved, 1);
  EXPECT_NEAR(z, 7.0, 1e-9);
  EXPECT_NEAR(xsub()[0], 1.0, 1e-9);
  EXPECT_NEAR(xsub()[1], 2.0, 1e-9);
}

}  // namespace
