// FeasOpt on the infeasible netlib LPs with every row relaxable at
// preference 1: the phase-one objective equals the optimum of an
// independent elastic LP, the returned point violates the rows by exactly
// that amount, mode 1 reaches the optimum of the two-stage elastic LP, and
// the problem comes back unchanged (its LP file byte-identical).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feasopt_test_util.h"
#include "data_model.h"

namespace {

using namespace feasopt_test;

struct netlib_case {
  const char *name;
  int mode;
};
void PrintTo(const netlib_case &c, std::ostream *os) { *os << c.name << " mode " << c.mode; }

std::vector<netlib_case> cases(std::initializer_list<const char *> names) {
  std::vector<netlib_case> t;
  for (const char *name : names)
    for (int mode : {0, 1})
      // The test's own two-stage LP of gran runs for minutes in the simplex;
      // gran is checked in mode 0 only.
      if (mode == 0 || std::string(name) != "gran") t.push_back({name, mode});
  return t;
}

// galenet runs in every build; the whole set runs in the data stage.
const std::initializer_list<const char *> kAll = {"itest2", "itest6", "bgprtr", "woodinfe", "forest6", "klein1", "ex73a", "ex72a",
                           "infc2", "box1", "bgdbg1", "refinery", "qual", "vol1", "pang", "chemcom", "bgetam",
                           "reactor", "mondou2", "klein2", "pilot4i", "klein3", "infc1", "ceria3d", "gran",
                           "greenbea", "bgindy", "gosh"};

class FeasoptInfeasible : public DataModelTest<netlib_case> {
 protected:
  void SetUp() override { open("netlib-infeas", "netlib-infeas"); }
};

void agrees_with_elastic_lp(VNTENVptr env, VNTLPptr lp, const netlib_case &c) {
  const int mode = c.mode;
  const std::string file = ::testing::TempDir() + "feasopt_" + c.name + std::to_string(mode) + ".lp";
  const std::string before = lp_text(env, lp, file);
  const elastic_result want = elastic_optimum(env, lp, mode == 1);
  const int m = VNTgetnumrows(env, lp);
  std::vector<double> rowpref(sz(m), 1.0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, mode), 0);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lp_text(env, lp, file), before);
  int pfeas = -1, dfeas = -1;
  ASSERT_EQ(VNTsolninfo(env, lp, nullptr, nullptr, &pfeas, &dfeas), 0);
  const std::vector<double> x = get_x(env, lp);
  double obj = 0.0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  const double viol = row_violation(env, lp, x);
  const double tol = violation_tolerance(env, lp);
  const int stat = VNTgetstat(env, lp);
  const int n = VNTgetnumcols(env, lp);
  if (want.phase1 <= n * 1e-6 && (stat == VNT_STAT_FEASIBLE || VNTgetmethod(env, lp) != VNT_ALG_FEASOPT)) {
    // Infeasible only within the tolerances: the point passed the unrelaxed
    // test (23, own objective); in mode 1 phase two then runs on the problem
    // itself and leaves the optimizer's status.
    if (stat == VNT_STAT_FEASIBLE) {
      EXPECT_LE(viol, tol);
      EXPECT_TRUE(close_rel(obj, VNTEobjfromx(lp, x.data()))) << obj;
    }
    return;
  }
  EXPECT_EQ(VNTgetmethod(env, lp), VNT_ALG_FEASOPT);
  EXPECT_EQ(pfeas, 0);
  if (mode == 0) {
    EXPECT_EQ(stat, VNT_STAT_FEASIBLE_RELAXED_SUM);
    EXPECT_EQ(dfeas, 0);
    EXPECT_TRUE(close_rel(obj, want.phase1)) << obj << " vs " << want.phase1;
    EXPECT_NEAR(viol, obj, tol);
  } else if (want.phase2stat == VNT_STAT_OPTIMAL) {
    EXPECT_EQ(stat, VNT_STAT_OPTIMAL_RELAXED_SUM);
    EXPECT_EQ(dfeas, 1);
    // The own objective is very sensitive to the relaxation measure, which
    // the optimizer holds only to its feasibility tolerance: on qual it
    // moves by 5e7 per unit of relaxation; on refinery a measure 4.7e-7
    // above its bound (within EPRHS) buys 30 units (5e-4 relative) below
    // the exact optimum of the phase-two LP (-55143.70, glpsol --exact).
    // On vol1 it moves by 2.3e9 per unit: the slack of 1e-9 this test's
    // bound adds alone is worth 2.4 units, and the two-stage optimum with
    // the exact phase-one value (0.034180753394279) is 11058.93 (glpsol
    // --exact), 2e-4 from either answer.
    const bool steep = c.name == std::string("refinery") || c.name == std::string("vol1");
    const double reltol = steep ? 1e-3 : 1e-5;
    EXPECT_TRUE(close_rel(obj, want.phase2, reltol)) << obj << " vs " << want.phase2;
    EXPECT_TRUE(close_rel(obj, VNTEobjfromx(lp, x.data()))) << obj;
    EXPECT_NEAR(viol, want.phase1, tol);
  } else {
    // The own objective is unbounded among the cheapest relaxations: the
    // phase-one point stays, not dual feasible.
    EXPECT_EQ(stat, VNT_STAT_FEASIBLE_RELAXED_SUM);
    EXPECT_EQ(dfeas, 0);
    EXPECT_NEAR(viol, want.phase1, tol);
  }
}

class FeasoptGalenet : public FeasoptInfeasible {};
class FeasoptNetlib : public FeasoptInfeasible {};
TEST_P(FeasoptGalenet, AgreesWithElasticLp) { agrees_with_elastic_lp(env, lp, GetParam()); }
TEST_P(FeasoptNetlib, AgreesWithElasticLp) { agrees_with_elastic_lp(env, lp, GetParam()); }

// A limit that stops phase one: no relaxed point, the optimizer's status
// stays, and the model and the parameters come back unchanged.
TEST_P(FeasoptGalenet, LimitLeavesTheModel) {
  const std::string file = ::testing::TempDir() + "feasopt_galenet_limit.lp";
  const std::string before = lp_text(env, lp, file);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, GetParam().mode), 0);
  std::vector<double> rowpref(sz(VNTgetnumrows(env, lp)), 1.0);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  EXPECT_EQ(lp_text(env, lp, file), before);
  VNTLONG itlim = 0;
  EXPECT_EQ(VNTgetlongparam(env, VNT_PARAM_ITLIM, &itlim), 0);
  EXPECT_EQ(itlim, 1);
}

std::string case_name(const ::testing::TestParamInfo<netlib_case> &info) {
  return std::string(info.param.name) + "_m" + std::to_string(info.param.mode);
}
INSTANTIATE_TEST_SUITE_P(One, FeasoptGalenet, ::testing::ValuesIn(cases({"galenet"})), case_name);
INSTANTIATE_TEST_SUITE_P(All, FeasoptNetlib, ::testing::ValuesIn(cases(kAll)), case_name);

}  // namespace
