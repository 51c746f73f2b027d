// FeasOpt on small models of every kind whose cheapest relaxation is known
// by hand: indicator and quadratic-constraint group members, qcpref, a
// semi-continuous lower bound, the counting modes on an LP, SOS members;
// the problem comes back unchanged (LP file, type, general constraints).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/param.h"
#include "feasopt_test_util.h"

namespace {

using namespace feasopt_test;

class FeasoptKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
    lp = VNTcreateprob(env, &st, "kinds");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  std::string text() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return lp_text(env, lp, ::testing::TempDir() + "feasopt_kinds_" + name + ".lp");
  }
  double objval() {
    double v = NAN;
    EXPECT_EQ(VNTgetobjval(env, lp, &v), 0);
    return v;
  }
  // Columns with bounds and types (null: continuous), no rows.
  void columns(std::vector<double> lb, std::vector<double> ub, const char *ctype) {
    const int n = int(lb.size());
    std::vector<double> obj(sz(n), 1.0);
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), ctype, nullptr), 0);
  }
  void row(std::vector<int> ind, std::vector<double> val, char sense, double rhs) {
    const int beg = 0;
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr,
                         nullptr),
              0);
  }
  // x^2 + y^2 <= 1 with x + y >= 2 over [0, 10]^2: the quadratic
  // constraint is off by 1 (at x = y = 1).
  void qcp() {
    columns({0, 0}, {10, 10}, nullptr);
    row({0, 1}, {1, 1}, 'G', 2.0);
    const int q[2] = {0, 1};
    const double qv[2] = {1.0, 1.0};
    ASSERT_EQ(VNTaddqconstr(env, lp, 0, 2, 1.0, 'L', nullptr, nullptr, q, q, qv, nullptr), 0);
    ASSERT_EQ(VNTgetprobtype(env, lp), VNTPROB_QCP);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

// An indicator member: z = 1 forces x >= 5, z is 1 and a row keeps x <= 3.
// Relaxing the indicator by 2 is the only way. The relaxation gives the
// indicator a second term, so the MIP optimizer solves the relaxation on
// its linearised road (the indicator as a big-M row); the same with a
// semi-continuous column w in {0} u [1, 2] beside it. The problem comes
// back unchanged with the point as its only MIP start.
TEST_F(FeasoptKinds, IndicatorMember) {
  columns({1, 0}, {1, 10}, "BC");
  row({1}, {1.0}, 'L', 3.0);
  const int x = 1;
  const double one = 1.0;
  ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 1, 5.0, 'G', &x, &one, nullptr), 0);
  const double gp = 1.0;
  const int beg = 0, idx = 0;
  const char kind = VNT_CON_INDICATOR;
  for (bool semicont : {false, true}) {
    SCOPED_TRACE(semicont);
    if (semicont) columns({1}, {2}, "S");
    const std::string before = text();
    for (int mode : {0, 1}) {
      SCOPED_TRACE(mode);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, mode), 0);
      ASSERT_EQ(VNTfeasoptext(env, lp, 1, 1, &gp, &beg, &idx, &kind), 0);
      EXPECT_EQ(VNTgetstat(env, lp), mode == 0 ? VNTMIP_FEASIBLE_RELAXED_SUM : VNTMIP_OPTIMAL_RELAXED_SUM);
      // Mode 1: z + x (+ w) = 1 + 3 (+ 0), with the measure held within 2 EPRHS.
      EXPECT_NEAR(objval(), mode == 0 ? 2.0 : 4.0, 3e-6);
      EXPECT_NEAR(get_x(env, lp)[1], 3.0, 3e-6);
      EXPECT_EQ(text(), before);
      EXPECT_EQ(VNTgetnumindconstrs(env, lp), 1);
      EXPECT_EQ(VNTgetnummipstarts(env, lp), 1);
    }
  }
  // Members are counted per kind: there is no second indicator.
  const int past = 1;
  EXPECT_EQ(VNTfeasoptext(env, lp, 1, 1, &gp, &beg, &past, &kind), VNTERR_INDEX_RANGE);
}

// A quadratic-constraint member and the same through qcpref: relaxation 1.
TEST_F(FeasoptKinds, QuadraticConstraint) {
  qcp();
  const std::string before = text();
  const double gp = 1.0;
  const int beg = 0, idx = 0;
  const char kind = VNT_CON_QUADRATIC;
  ASSERT_EQ(VNTfeasoptext(env, lp, 1, 1, &gp, &beg, &idx, &kind), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FEASIBLE_RELAXED_SUM);
  EXPECT_NEAR(objval(), 1.0, 1e-5);
  EXPECT_EQ(text(), before);
  const double qcpref = 0.5;  // weight 2
  ASSERT_EQ(VNTEfeasopt(env, lp, nullptr, nullptr, nullptr, nullptr, &qcpref), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FEASIBLE_RELAXED_SUM);
  EXPECT_NEAR(objval(), 2.0, 1e-5);
  const std::vector<double> x = get_x(env, lp);
  EXPECT_NEAR(x[0] + x[1], 2.0, 1e-5);
  EXPECT_EQ(text(), before);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QCP);
  EXPECT_EQ(VNTgetnumqconstrs(env, lp), 1);
  // There is no second quadratic constraint.
  const int past = 1;
  EXPECT_EQ(VNTfeasoptext(env, lp, 1, 1, &gp, &beg, &past, &kind), VNTERR_INDEX_RANGE);
}

// A cheap quadratic-constraint relaxation beside a row preference of 1:
// the measure 1e-6 passes the gate of the unrelaxed test, but the point
// still violates the quadratic constraint by 1, so it is a relaxed point
// (14), never a "feasible solution" (23).
TEST_F(FeasoptKinds, QuadraticViolationIsNotFeasible) {
  qcp();
  const double rowpref = 1.0, qcpref = 1e6;
  ASSERT_EQ(VNTEfeasopt(env, lp, &rowpref, nullptr, nullptr, nullptr, &qcpref), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FEASIBLE_RELAXED_SUM);
  EXPECT_NEAR(objval(), 1e-6, 1e-7);
}

// A semi-continuous x in {0} u [2, 10] with 1 <= x <= 1.5: relaxing its
// lower bound costs 0.5 (x = 1.5). During the run the relaxation has 3
// columns, 2 rows and 1 indicator more (read back from the phase file),
// none after.
TEST_F(FeasoptKinds, SemiContinuousLowerBound) {
  columns({2}, {10}, "S");
  row({0}, {1.0}, 'G', 1.0);
  row({0}, {1.0}, 'L', 1.5);
  const std::string before = text();
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "feasopt_kinds_sc";
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(VNTsetstrparam(env, PRM_FEASOPT_FILE, (dir / "feas.lp").c_str()), 0);
  const double lbpref = 1.0;
  ASSERT_EQ(VNTfeasopt(env, lp, nullptr, nullptr, &lbpref, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_FEASIBLE_RELAXED_SUM);
  EXPECT_NEAR(objval(), 0.5, 1e-6);
  EXPECT_NEAR(get_x(env, lp)[0], 1.5, 1e-6);
  EXPECT_EQ(text(), before);
  EXPECT_EQ(VNTgetnumindconstrs(env, lp), 0);
  double lb = 0.0;
  EXPECT_EQ(VNTgetlb(env, lp, &lb, 0, 0), 0);
  EXPECT_EQ(lb, 2.0);
  int st = 0;
  VNTLPptr phase = VNTcreateprob(env, &st, "phase");
  ASSERT_EQ(VNTreadcopyprob(env, phase, (dir / "feas_1.lp").c_str(), nullptr), 0);
  EXPECT_EQ(VNTgetnumcols(env, phase), 1 + 3);
  EXPECT_EQ(VNTgetnumrows(env, phase), 2 + 2);
  EXPECT_EQ(VNTgetnumindconstrs(env, phase), 1);
  VNTfreeprob(env, &phase);
  fs::remove_all(dir);
}

// The counting modes on an LP: the problem is a MILP for the run only.
// x + y <= 1, x + y >= 3 and x - y >= 2.5 over [0, 10]^2: one row relaxed
// suffices (the first), the own objective x + y then is 3 at best (mode 3).
TEST_F(FeasoptKinds, CountingOnAnLp) {
  columns({0, 0}, {10, 10}, nullptr);
  row({0, 1}, {1, 1}, 'L', 1.0);
  row({0, 1}, {1, 1}, 'G', 3.0);
  row({0, 1}, {1, -1}, 'G', 2.5);
  ASSERT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
  const std::string before = text();
  const double rowpref[3] = {1.0, 1.0, 1.0};
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, mode), 0);
    ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(VNTgetstat(env, lp), mode == 2 ? VNT_STAT_FEASIBLE_RELAXED_INF : VNT_STAT_OPTIMAL_RELAXED_INF);
    EXPECT_NEAR(objval(), mode == 2 ? 1.0 : 3.0, 1e-6);
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
    EXPECT_EQ(VNTgetmethod(env, lp), VNT_ALG_FEASOPT);
    EXPECT_EQ(text(), before);
  }
}

// A MIP whose infeasibility nothing may relax: phase one finds no relaxed
// point, the call returns 0 with the search's status, and the caller's own
// MIP start is still there (FeasOpt replaces it only by a point of its own).
TEST_F(FeasoptKinds, MipStartsStayWithoutAPoint) {
  columns({0, 0}, {1, 1}, "BB");
  row({0, 1}, {1, 1}, 'G', 3.0);
  const int beg = 0, ind = 1;
  const double val = 1.0;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 1, &beg, &ind, &val, nullptr, nullptr), 0);
  const std::string before = text();
  ASSERT_EQ(VNTfeasopt(env, lp, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
  EXPECT_EQ(text(), before);
  ASSERT_EQ(VNTgetnummipstarts(env, lp), 1);
  int nz = 0, sbeg = 0, sind = -1, effort = 0, surplus = 0;
  double sval = 0.0;
  ASSERT_EQ(VNTgetmipstarts(env, lp, &nz, &sbeg, &sind, &sval, &effort, 1, &surplus, 0, 0), 0);
  EXPECT_EQ(nz, 1);
  EXPECT_EQ(sind, 1);
  EXPECT_EQ(sval, 1.0);
}

// Phase one of a MIP starts from the caller's first MIP start when it names
// every column: x0 + x1 + x2 + x3 >= 5 and x0 + x1 <= 1 over binaries, both
// rows relaxable, the start all zeros (measure 5, the optimum is 2). With
// a limit of one integer solution the search stops at that start, so the
// point is the start (status 126); the start itself is then replaced by
// the point.
TEST_F(FeasoptKinds, PhaseOneStartsFromTheMipStart) {
  columns({0, 0, 0, 0}, {1, 1, 1, 1}, "BBBB");
  row({0, 1, 2, 3}, {1, 1, 1, 1}, 'G', 5.0);
  row({0, 1}, {1, 1}, 'L', 1.0);
  const int beg = 0, ind[4] = {0, 1, 2, 3};
  const double zero[4] = {0, 0, 0, 0};
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 4, &beg, ind, zero, nullptr, nullptr), 0);
  VNTLONG nolimit = 0;
  ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_INTSOLLIM, &nolimit), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1), 0);
  const double rowpref[2] = {1.0, 1.0};
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_ABORT_RELAXED);
  EXPECT_NEAR(objval(), 5.0, 1e-9);
  for (double v : get_x(env, lp)) EXPECT_EQ(v, 0.0);
  // Without the limit the search goes on to the optimum 2.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, nolimit), 0);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_FEASIBLE_RELAXED_SUM);
  EXPECT_NEAR(objval(), 2.0, 1e-9);
}

// An SOS member is refused (1212) whether or not the data check is on, and
// nothing changes.
TEST_F(FeasoptKinds, SosMemberRefused) {
  columns({0, 0}, {10, 10}, nullptr);
  row({0, 1}, {1, 1}, 'L', 1.0);
  const std::string before = text();
  const double gp = 1.0;
  const int beg = 0, idx = 0;
  const char kind = VNT_CON_SOS;
  for (int check : {0, 1}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, check), 0);
    EXPECT_EQ(VNTfeasoptext(env, lp, 1, 1, &gp, &beg, &idx, &kind), VNTERR_UNSUPPORTED_CONSTRAINT_TYPE);
  }
  EXPECT_EQ(text(), before);
}

}  // namespace
