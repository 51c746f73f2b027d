// Feasibility checks of the current basis: VNTcheckpfeas names the most
// violated basic variable, VNTcheckdfeas the most violated nonbasic
// reduced cost, VNTchecksoln says whether the basis is optimal and sets
// the problem status from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "vanto/vanto_params.h"

namespace {

constexpr int NONE = 2100000000;

class FeasCheck : public LpOptTest {
 protected:
  struct outcome {
    int pinf = -7, dinf = -7, feasible = -7, status = -7;
  };
  outcome check_all() {
    outcome o;
    EXPECT_EQ(VNTcheckpfeas(env, lp, &o.pinf), 0);
    EXPECT_EQ(VNTcheckdfeas(env, lp, &o.dinf), 0);
    EXPECT_EQ(VNTchecksoln(env, lp, &o.feasible), 0);
    o.status = VNTgetstat(env, lp);
    return o;
  }
};

// At the optimum of every feasible bounded LP of the table, scaled and
// unscaled, nothing is violated and the basis is optimal.
TEST_F(FeasCheck, OptimalBasesPass) {
  for (int scaind : {-1, 1})
    for (const dense_lp &p : lp_table()) {
      if (p.status != VNT_STAT_OPTIMAL) continue;
      SCOPED_TRACE(p.name + (scaind == 1 ? " scaled" : " unscaled"));
      reload(p, scaind);
      ASSERT_EQ(VNTdualopt(env, lp), 0);
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      const outcome o = check_all();
      EXPECT_EQ(o.pinf, NONE);
      EXPECT_EQ(o.dinf, NONE);
      EXPECT_EQ(o.feasible, 1);
      EXPECT_EQ(o.status, VNT_STAT_OPTIMAL);
    }
}

// Slack bases of small LPs: which variable each scan names (ties keep the
// earlier one), and the verdict with its problem status.
TEST_F(FeasCheck, SlackBases) {
  struct row {
    const char *what;
    dense_lp lp;
    int pinf, dinf;
  };
  std::vector<row> table;
  table.push_back({"minimisation: both columns improve, equally", two_by_two(), NONE, 0});
  {
    dense_lp p = two_by_two();
    p.obj = {-1, -3};
    table.push_back({"column 1 improves most", p, NONE, 1});
  }
  {
    dense_lp p = two_by_two();
    p.obj = {1, 1};
    p.sense = "GG";  // slacks -4 and -6: row 1 is the most violated
    table.push_back({"covering", p, -2, NONE});
  }
  {
    dense_lp p = two_by_two();
    p.obj = {1, 1};
    p.sense = "GG";
    p.rhs = {7, 6};
    table.push_back({"covering, row 0 worse", p, -1, NONE});
  }
  {
    dense_lp p = two_by_two();
    p.obj = {2, 0.5};
    p.lb = {-INF, 0};  // a free nonbasic column: any reduced cost is a violation
    table.push_back({"free column with a positive cost", p, NONE, 0});
  }
  {
    dense_lp p = two_by_two();
    p.lb = {1, 0};
    p.ub = {1 + 1e-7, INF};  // bound range below EPOPT: column 0 is skipped
    table.push_back({"nearly fixed column skipped", p, NONE, 1});
  }
  {
    dense_lp p = two_by_two();
    p.lb = {0, 0};
    p.ub = {INF, 0};  // fixed column skipped
    table.push_back({"fixed column skipped", p, NONE, 0});
  }
  for (int scaind : {-1, 1})
    for (const row &r : table) {
      SCOPED_TRACE(std::string(r.what) + (scaind == 1 ? " scaled" : " unscaled"));
      reload(r.lp, scaind);
      const outcome o = check_all();
      EXPECT_EQ(o.pinf, r.pinf);
      EXPECT_EQ(o.dinf, r.dinf);
      const bool opt = r.pinf == NONE && r.dinf == NONE;
      EXPECT_EQ(o.feasible, opt ? 1 : 0);
      EXPECT_EQ(o.status, opt ? 1 : 0);
    }
}

// A violation exactly equal to the feasibility tolerance is not reported;
// one just above it is.
TEST_F(FeasCheck, ToleranceIsStrict) {
  double eprhs = 0;
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs), 0);
  for (double factor : {1.0, 1.5}) {
    dense_lp p = two_by_two();
    p.obj = {1, 1};
    p.sense = "GL";
    p.rhs = {factor * eprhs, 6};  // the slack of row 0 is -rhs in the slack basis
    reload(p, -1);
    int inf = -7;
    ASSERT_EQ(VNTcheckpfeas(env, lp, &inf), 0);
    EXPECT_EQ(inf, factor == 1.0 ? NONE : -1) << "factor " << factor;
  }
}

// After a feasibility check the basis is unchanged and a following pivot
// or optimization starts from it.
TEST_F(FeasCheck, ChecksLeaveTheBasis) {
  reload(two_by_two(), -1);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  std::vector<int> cs(2), rs(2), cs2(2), rs2(2);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  check_all();
  ASSERT_EQ(VNTgetbase(env, lp, cs2.data(), rs2.data()), 0);
  EXPECT_EQ(cs, cs2);
  EXPECT_EQ(rs, rs2);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
}

TEST_F(FeasCheck, Codes) {
  reload(two_by_two(), -1);
  errors.clear();
  EXPECT_EQ(VNTcheckpfeas(env, lp, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTcheckdfeas(env, lp, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTchecksoln(env, lp, nullptr), VNTERR_NULL_POINTER);
  EXPECT_NE(errors.find("VANTO Error  1004: "), std::string::npos) << errors;
  int v = 0;
  EXPECT_EQ(VNTcheckpfeas(env, nullptr, &v), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTcheckpfeas(nullptr, lp, &v), VNTERR_NO_ENVIRONMENT);
  ASSERT_EQ(VNTchgprobtype(env, lp, 1), 0);
  EXPECT_EQ(VNTcheckpfeas(env, lp, &v), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTcheckdfeas(env, lp, &v), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTchecksoln(env, lp, &v), VNTERR_NOT_FOR_MIP);
}

}  // namespace
