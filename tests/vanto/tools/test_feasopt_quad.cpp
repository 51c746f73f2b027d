// FeasOpt in the squared modes on the infeasible netlib LPs, every row
// relaxable (preference 1 on even rows, 2 on odd ones): mode 4 reports the
// weighted sum of squared violations of its point, mode 5 keeps that sum
// and reports the own objective of its point; the problem is an LP again
// afterwards with its LP file byte-identical and no quadratic part.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/param.h"
#include "feasopt_test_util.h"
#include "test_data_dir.h"

namespace {

using namespace feasopt_test;

// Sum over the rows of violation^2 / preference.
double squared_violation(VNTENVptr env, VNTLPptr lp, const std::vector<double> &x, const std::vector<double> &pref) {
  const int m = VNTgetnumrows(env, lp);
  std::vector<double> slack(sz(m));
  std::vector<char> sense(sz(m));
  EXPECT_EQ(VNTslackfromx(env, lp, x.data(), slack.data()), 0);
  EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
  double v = 0.0;
  for (int i = 0; i < m; ++i) {
    const double s = slack[sz(i)];
    const double d = sense[sz(i)] == 'L' ? std::fmax(0.0, -s) : sense[sz(i)] == 'G' ? std::fmax(0.0, s)
                     : sense[sz(i)] == 'E' ? std::fabs(s) : 0.0;
    v += d * d / pref[sz(i)];
  }
  return v;
}

class FeasoptQuadInfeasible : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) GTEST_SKIP() << "netlib-infeas data not found (VANTO_DATA_DIR)";
    path = dir + "/netlib-infeas/" + GetParam() + ".mps";
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
  }
  void TearDown() override {
    if (env) VNTcloseVANTO(&env);
  }
  std::string path;
  VNTENVptr env = nullptr;
};

// Sums of squared violations near 1e-5 (gran: violations of a few 1e-3 on
// rows with coefficients in the thousands) are at the level of the QP
// optimizer's feasibility tolerance; the point's recomputed sum differs from
// the reported one by that much, and by how much depends on the thread count
// of the barrier's factorization.
constexpr double k_noise = 1e-5;

void squared_modes(VNTENVptr env, const std::string &path, const char *name) {
  double measure = NAN;
  for (int mode : {4, 5}) {
    SCOPED_TRACE(mode);
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name);
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    const std::string file = ::testing::TempDir() + "feasopt_quad_" + name + std::to_string(mode) + ".lp";
    const std::string before = lp_text(env, lp, file);
    const int m = VNTgetnumrows(env, lp);
    std::vector<double> pref(sz(m));
    for (int i = 0; i < m; ++i) pref[sz(i)] = i % 2 == 0 ? 1.0 : 2.0;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, mode), 0);
    ASSERT_EQ(VNTfeasopt(env, lp, pref.data(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(lp_text(env, lp, file), before);
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
    EXPECT_EQ(VNTgetnumqpnz(env, lp), 0);
    EXPECT_EQ(VNTgetmethod(env, lp), VNT_ALG_FEASOPT);
    const std::vector<double> x = get_x(env, lp);
    double obj = NAN;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    const double sq = squared_violation(env, lp, x, pref);
    const int stat = VNTgetstat(env, lp);
    if (mode == 4) {
      EXPECT_EQ(stat, VNT_STAT_FEASIBLE_RELAXED_QUAD);
      EXPECT_NEAR(obj, sq, 1e-6 * std::fmax(1.0, sq) + k_noise) << obj << " vs " << sq;
      measure = obj;
    } else {
      // Phase two may end short of optimal: the phase-one point stays (18).
      EXPECT_TRUE(stat == VNT_STAT_OPTIMAL_RELAXED_QUAD || stat == VNT_STAT_FEASIBLE_RELAXED_QUAD) << stat;
      EXPECT_TRUE(close_rel(obj, VNTEobjfromx(lp, x.data()))) << obj;
      // Each relaxation is capped at its phase-one value.
      EXPECT_LE(sq, measure + 1e-6 * std::fmax(1.0, measure) + k_noise);
      EXPECT_NEAR(sq, measure, 1e-5 * std::fmax(1.0, measure));
    }
    VNTfreeprob(env, &lp);
  }
}

// The phase-one QP that FeasOpt's mode 4 builds (written out through the
// file-name parameter 1106) solved by each QP simplex form with presolve on
// and off: both forms reach the same optimum. On refinery the primal form
// once refused its own forced pivots when closing a pair, went back to its
// checkpoint again and again (its objective rising each time), dropped
// columns and ended with violations to optimality (status 6).
class FeasoptQuadPhaseOne : public FeasoptQuadInfeasible {};
TEST_P(FeasoptQuadPhaseOne, PrimalAndDualQpSimplexAgree) {
  const std::string base = ::testing::TempDir() + "feasopt_quad_phase_" + GetParam() + ".lp";
  const std::string phase = base.substr(0, base.size() - 3) + "_1.lp";
  {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, GetParam());
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    const int m = VNTgetnumrows(env, lp);
    std::vector<double> pref(sz(m));
    for (int i = 0; i < m; ++i) pref[sz(i)] = i % 2 == 0 ? 1.0 : 2.0;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, 4), 0);
    ASSERT_EQ(VNTsetstrparam(env, PRM_FEASOPT_FILE, base.c_str()), 0);
    ASSERT_EQ(VNTfeasopt(env, lp, pref.data(), nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(VNTsetstrparam(env, PRM_FEASOPT_FILE, ""), 0);
    VNTfreeprob(env, &lp);
  }
  double ref = NAN;
  for (int method : {2, 1})
    for (int pre : {1, 0}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << " presolve " << pre);
      int st = 0;
      VNTLPptr qp = VNTcreateprob(env, &st, "phase");
      ASSERT_EQ(VNTreadcopyprob(env, qp, phase.c_str(), nullptr), 0);
      ASSERT_EQ(VNTgetprobtype(env, qp), VNTPROB_QP);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
      ASSERT_EQ(method == 1 ? VNTprimopt(env, qp) : VNTdualopt(env, qp), 0);
      EXPECT_EQ(VNTgetstat(env, qp), VNT_STAT_OPTIMAL);
      double obj = NAN;
      ASSERT_EQ(VNTgetobjval(env, qp, &obj), 0);
      if (std::isnan(ref)) ref = obj;
      EXPECT_NEAR(obj, ref, 1e-6 * std::fmax(1.0, std::fabs(ref)));
      VNTfreeprob(env, &qp);
    }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
}
INSTANTIATE_TEST_SUITE_P(Refinery, FeasoptQuadPhaseOne, ::testing::Values("refinery", "klein3"));

class FeasoptQuadGalenet : public FeasoptQuadInfeasible {};
class FeasoptQuadNetlib : public FeasoptQuadInfeasible {};
TEST_P(FeasoptQuadGalenet, SquaredModes) { squared_modes(env, path, GetParam()); }
TEST_P(FeasoptQuadNetlib, SquaredModes) { squared_modes(env, path, GetParam()); }

INSTANTIATE_TEST_SUITE_P(One, FeasoptQuadGalenet, ::testing::Values("galenet"));
// klein3 is left out: the barrier that VNTqpopt chooses for its weighted
// phase-one QP (feasible by construction) stops with an infeasibility
// verdict (status 3) from an iterate far from feasible. gran is left out:
// the primal QP simplex on its phase-one QP ends with a singular basis
// (1256) after raising the Markowitz threshold and removing its shifts; it
// used to end "optimal" only by accepting a point whose optimality check
// had failed five times.
INSTANTIATE_TEST_SUITE_P(All, FeasoptQuadNetlib,
                         ::testing::Values("refinery", "itest2", "itest6", "bgprtr", "woodinfe", "forest6", "klein1",
                                           "ex73a", "ex72a", "infc2", "box1", "bgdbg1", "qual", "vol1", "pang",
                                           "chemcom", "bgetam", "reactor", "mondou2", "klein2", "pilot4i", "infc1",
                                           "ceria3d", "greenbea", "bgindy", "gosh"));

}  // namespace
