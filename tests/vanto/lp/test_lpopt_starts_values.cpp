// Slacks, objective values and reduced costs of given vectors, on scaled and
// unscaled problems with 'L', 'G' and ranged rows and on a QP; the
// presolve outcome codes and the solution statuses they become.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/util_detclock.h"
#include "presolve/pre_outcome.h"
#include "presolve/pre_values.h"
#include "problem/prob_query.h"
#include "query_testutil.h"

namespace {

// The fixture's LP, densely: A, c, rhs and senses.
const double A[3][3] = {{1, 2, 0}, {0, 1, 1}, {300, 0, 1}};
const double C[3] = {1, -2, 3};
const double RHS[3] = {4, 3, 300};

// Reference values in the user's terms.
void ref_slack(const double *x, double *s) {
  for (int i = 0; i < 3; ++i) {
    double act = 0;
    for (int j = 0; j < 3; ++j) act += A[i][j] * x[j];
    s[i] = i == 2 ? act - RHS[i] : RHS[i] - act;  // r2 is ranged
  }
}
void ref_dj(const double *pi, double *dj) {
  for (int j = 0; j < 3; ++j) {
    dj[j] = C[j];
    for (int i = 0; i < 3; ++i) dj[j] -= pi[i] * A[i][j];
  }
}

class ValuesTest : public QueryLp, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    QueryLp::SetUp();
    if (GetParam()) {
      ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
      ASSERT_TRUE(prob_is_scaled(lp));
      ASSERT_NE(rf(2), 1.0);  // the 300 entry makes the factors nontrivial
    }
  }
};

TEST_P(ValuesTest, SlacksAndReducedCostsInUserTerms) {
  const double xs[][3] = {{2, -1, 3}, {0, 0, 0}, {1, 1, 2}, {-7.5, 0.25, 1e3}};
  for (const auto &x : xs) {
    double s[3], want[3];
    ASSERT_EQ(VNTslackfromx(env, lp, x, s), 0);
    ref_slack(x, want);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << i;
    EXPECT_NEAR(VNTEobjfromx(lp, x), C[0] * x[0] + C[1] * x[1] + C[2] * x[2], 1e-9);
  }
  const double pis[][3] = {{0.5, -1, 0.25}, {0, 0, 0}, {-3, 2, 1e-3}};
  for (const auto &pi : pis) {
    double dj[3], want[3];
    ASSERT_EQ(VNTdjfrompi(env, lp, pi, dj), 0);
    ref_dj(pi, want);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(dj[j], want[j], 1e-9 * (1 + std::fabs(want[j]))) << j;
  }
}

TEST_P(ValuesTest, WholeSlacksCountTheRangeColumn) {
  // Internal form: with the range column at value v the ranged row's slack
  // is rhs - activity + v (in the user's terms); the sign is not turned.
  const double x[4] = {2, -1, 3, 0};
  double xi[4], s[3];
  for (int j = 0; j < 4; ++j) xi[j] = x[j];
  xi[3] = 5;  // the range column, in user terms
  pre_slack_from_x(lp, xi, s, 1, nullptr);
  EXPECT_NEAR(s[0], 4, 1e-9);
  EXPECT_NEAR(s[1], 1, 1e-9);
  EXPECT_NEAR(s[2], 300 - 603 + 5, 1e-9);
}

TEST_P(ValuesTest, ObjectiveOfZeroIsTheOffset) {
  lp->lpdata->objoffset = 12.5;
  const double zero[3] = {0, 0, 0};
  EXPECT_EQ(VNTEobjfromx(lp, zero), 12.5);
  const double x[3] = {1, 1, 1};
  EXPECT_NEAR(VNTEobjfromx(lp, x), 12.5 + 2, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Scaling, ValuesTest, ::testing::Bool());

TEST_F(QueryLp, CalculatorErrors) {
  const double v[3] = {0, 0, 0};
  double out[3];
  EXPECT_EQ(VNTqpdjfrompi(env, lp, v, v, out), VNTERR_NOT_QP);
  EXPECT_EQ(VNTslackfromx(env, lp, nullptr, out), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTdjfrompi(env, lp, v, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTEobjfromx(nullptr, v), 0.0);
  VNTLPptr stale = lp;
  ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  EXPECT_EQ(VNTslackfromx(env, stale, v, out), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTEobjfromx(stale, v), 0.0);  // a freed handle is recognised, not read
  errors.clear();
}

TEST_F(QueryLp, FixedTypeIsNotASingleProblem) {
  lp->probtype = PROBTYPE_FIXEDMILP;
  const double v[3] = {0, 0, 0};
  double out[3];
  EXPECT_EQ(VNTslackfromx(env, lp, v, out), VNTERR_NOT_ONE_PROBLEM);
  EXPECT_EQ(VNTdjfrompi(env, lp, v, out), VNTERR_NOT_ONE_PROBLEM);
  EXPECT_EQ(VNTqpdjfrompi(env, lp, v, v, out), VNTERR_NOT_ONE_PROBLEM);
  lp->probtype = PROBTYPE_LP;
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("1023"), std::string::npos);
}

// A QP read from an LP file: min x + y + [ 2 x^2 + 2 x y + 4 y^2 ] / 2
// subject to x + y >= 1.
class QpValues : public ProbEnv {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    path = ::testing::TempDir() + "starts_qp_" + std::to_string(getpid()) + ".lp";
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("Minimize\n obj: x + y + [ 2 x ^ 2 + 2 x * y + 4 y ^ 2 ] / 2\nSubject To\n c1: x + y >= 1\nEnd\n", f);
    std::fclose(f);
    int st = 0;
    lp = VNTcreateprob(env, &st, "qp");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    ASSERT_TRUE(prob_is_qp(lp));
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    std::remove(path.c_str());
    ProbEnv::TearDown();
  }
  std::string path;
  VNTLPptr lp = nullptr;
};

TEST_F(QpValues, QuadraticPartOfReducedCostsAndObjective) {
  const double x[2] = {3, -1}, pi[1] = {0.5};
  double dj[2];
  ASSERT_EQ(VNTqpdjfrompi(env, lp, pi, x, dj), 0);
  // Qx = (2*3 + 1*(-1), 1*3 + 4*(-1)) = (5, -1); c - A'pi = (0.5, 0.5).
  EXPECT_NEAR(dj[0], 5.5, 1e-12);
  EXPECT_NEAR(dj[1], -0.5, 1e-12);
  // 1/2 x'Qx = 1/2 (2*9 + 2*3*(-1) + 4*1) = 8; c'x = 2.
  EXPECT_NEAR(VNTEobjfromx(lp, x), 10, 1e-12);
  EXPECT_EQ(VNTdjfrompi(env, lp, pi, dj), VNTERR_NOT_FOR_QP);
}

// ---- outcome codes ------------------------------------------------------------

TEST(OutcomeCodes, StatusAndCodeTables) {
  struct Case {
    int in, limit, code;
  };
  const Case cases[] = {{0, 0, 0},          {11, 1123, 1123}, {13, 1106, 1106}, {25, 1124, 1124},
                        {2, 2, 1118},       {3, 3, 1117},     {4, 4, 1101},     {1, 1, 1},
                        {5002, 5002, 5002}, {1001, 1001, 1001}};
  for (const Case &c : cases) {
    EXPECT_EQ(pre_limit_status_code(c.in), c.limit) << c.in;
    EXPECT_EQ(pre_status_to_code(c.in), c.code) << c.in;
  }
}

// One-column LPs for the ray test.
class OutcomeLp : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "ray");
    ASSERT_EQ(st, 0);
  }
  void load(int ncols, int sense, double cost, double lb, double ub) {
    double obj[1] = {cost}, l[1] = {lb}, u[1] = {ub}, rhs[1] = {1}, val[1] = {1};
    int beg[1] = {0}, cnt[1] = {1}, ind[1] = {0};
    char sen[1] = {'L'};
    ASSERT_EQ(VNTcopylp(env, lp, ncols, 1, sense, obj, rhs, sen, beg, cnt, ind, val, l, u, nullptr), 0);
  }
};

TEST_F(OutcomeLp, RayTestDecidesInfeasibleOrUnbounded) {
  struct Case {
    int ncols, sense;
    double cost, lb, ub;
    int lpstat, mipstat;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 0, 3, 103},            // no columns
      {1, 1, 1, -1e20, 5, 4, 119},        // cost 1, lower bound -inf
      {1, 1, 1, -1e19, 5, 3, 103},        // finite lower bound
      {1, 1, 0, -1e20, 1e20, 3, 103},     // zero cost on a free column
      {1, -1, 1, 0, 1e20, 4, 119},        // maximisation, upper bound +inf
      {1, -1, -1, 0, 1e20, 3, 103},       // maximisation, improving only downwards
  };
  for (const Case &c : cases) {
    load(c.ncols, c.sense, c.cost, c.lb, c.ub);
    detclock clock{};
    EXPECT_EQ(pre_outcome_to_status(env, lp, 1101, &clock), 0);
    EXPECT_EQ(lp->status, c.lpstat) << c.ncols << " " << c.cost << " " << c.lb;
    // 2i + 1 ticks: i = 0 when the scan stops at the first column, else the count.
    EXPECT_EQ(clock.count, c.lpstat == VNT_STAT_INForUNBD ? 1u : 2u * uint64_t(c.ncols) + 1);
    EXPECT_EQ(pre_outcome_to_mip_status(lp, VNTERR_PRESLV_INForUNBD, &clock), 0);
    EXPECT_EQ(lp->status, c.mipstat);
  }
}

TEST_F(OutcomeLp, OutcomeTablesAndPassThrough) {
  load(1, 1, 1, 0, 1);
  struct Case {
    int code, lpstat, mipstat;
  };
  const Case cases[] = {{1106, 13, 114}, {1117, 3, 103}, {1118, 2, 118},
                        {1123, 11, 108}, {1124, 25, 132}, {108, -7, 108},
                        {132, -7, 132},  {106, -7, 106},  {110, -7, 110},
                        {112, -7, 112},  {114, -7, 114},  {117, -7, 117}, {134, -7, 134}};
  ASSERT_EQ(prob_soln_create(lp, 2, nullptr), 0);
  for (const Case &c : cases) {
    lp->status = -7;
    lp->soln->available = 1;
    const bool outcome = c.lpstat != -7;
    EXPECT_EQ(pre_outcome_to_status(env, lp, c.code, nullptr), outcome ? 0 : c.code);
    EXPECT_EQ(lp->status, c.lpstat) << c.code;
    EXPECT_EQ(lp->soln->available, outcome ? 0 : 1) << c.code;
    lp->soln->available = 1;
    EXPECT_EQ(pre_outcome_to_mip_status(lp, c.code, nullptr), 0);
    EXPECT_EQ(lp->status, c.mipstat) << c.code;
    EXPECT_EQ(lp->soln->available, 1);  // the MIP form leaves the solution record alone
  }
  // Codes that are no outcome leave the status alone.
  for (int code : {0, 1001, 1}) {
    lp->status = -7;
    EXPECT_EQ(pre_outcome_to_status(env, lp, code, nullptr), code);
    EXPECT_EQ(pre_outcome_to_mip_status(lp, code, nullptr), code);
    EXPECT_EQ(lp->status, -7);
  }
  // An invalid handle passes the code through.
  VNTLPptr stale = lp;
  ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  EXPECT_EQ(pre_outcome_to_status(env, stale, 1117, nullptr), VNTERR_PRESLV_INF);
  EXPECT_EQ(pre_outcome_to_mip_status(stale, VNTERR_PRESLV_INF, nullptr), VNTERR_PRESLV_INF);
}

}  // namespace
