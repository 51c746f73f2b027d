// Netlib LPs given a ball around the origin, sum x_j^2 <= R, solved by
// VNTbaropt and VNTqpopt as QCPs. A ball a hundred times wider than the
// LP's optimal point cannot bind: the answer is the LP's published optimum.
// A ball of half that point's square binds: the answer must then meet the
// best Lagrangian bound of the ball over the LP's rows and bounds, found by
// QPs that the primal simplex solves. Every point is measured on the model
// file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mps_text_model.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct ball_case {
  const char *name;
  bool binds;
  // The iterations stall in both layouts of the bounded cone members: the
  // answer (status 6, or 1) is the better of the two runs', near the
  // optimum (1e-5) and the rows (1e-4), not the first layout's best iterate.
  bool stalls = false;
};

void PrintTo(const ball_case &c, std::ostream *os) { *os << c.name << (c.binds ? " binding" : " inactive"); }

class BallNetlib : public ::testing::TestWithParam<ball_case> {
 protected:
  VNTENVptr env = nullptr;
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (env) VNTcloseVANTO(&env);
  }
  VNTLPptr read(const std::string &file) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "ball");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    return lp;
  }
};

TEST_P(BallNetlib, OptimalPointMeetsTheFileAndTheBall) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const ball_case c = GetParam();
  const std::string file = (std::filesystem::path(dir) / "netlib" / (std::string(c.name) + ".mps")).string();
  const std::map<std::string, double> known = optimal_values(dir, "netlib");
  ASSERT_TRUE(known.count(c.name)) << c.name << ": no published optimum";
  const mps_text::model m = mps_text::read(file);
  ASSERT_TRUE(m.ok) << file;
  const int n = int(m.colname.size());

  // The radius from the LP's optimal point.
  VNTLPptr lp = read(file);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  std::vector<double> xlp(size_t(n), 0.0);
  ASSERT_EQ(VNTgetx(env, lp, xlp.data(), 0, n - 1), 0);
  const int sense = VNTgetobjsen(env, lp);
  VNTfreeprob(env, &lp);
  double r2 = 0.0;
  for (double v : xlp) r2 += v * v;
  const double R = c.binds ? 0.5 * r2 : 100.0 * (r2 + 1.0);

  std::vector<int> idx(static_cast<size_t>(n));
  std::vector<double> ones(size_t(n), 1.0);
  for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
  using opt_fn = int (*)(VNTENVptr, VNTLPptr);
  const struct {
    const char *name;
    opt_fn run;
  } entries[] = {{"VNTbaropt", VNTbaropt}, {"VNTqpopt", VNTqpopt}};
  for (const auto &e : entries) {
    SCOPED_TRACE(e.name);
    lp = read(file);
    ASSERT_EQ(VNTaddqconstr(env, lp, 0, n, R, 'L', nullptr, nullptr, idx.data(), idx.data(), ones.data(), "ball"), 0);
    ASSERT_EQ(e.run(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    if (c.stalls) {
      EXPECT_TRUE(stat == VNT_STAT_OPTIMAL || stat == VNT_STAT_NUM_BEST) << stat;
    } else {
      EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
    }
    std::vector<double> x(size_t(n), 0.0);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    VNTfreeprob(env, &lp);

    // The point on the file's rows and bounds and on the ball.
    EXPECT_LE(mps_text::relative_violation(m, x), c.stalls ? 1e-4 : 1e-6);
    long double s = 0.0L;
    for (double v : x) s += static_cast<long double>(v) * v;
    const double xx = static_cast<double>(s);
    EXPECT_LE(xx, R * (1.0 + 1e-6));
    const double z = mps_text::objective(m, x);
    if (!c.binds) {
      const double ref = known.at(c.name);
      EXPECT_NEAR(z, ref, (c.stalls ? 1e-5 : 1e-6) * std::max(1.0, std::fabs(ref)));
      continue;
    }
    EXPECT_GE(xx, R * (1.0 - 1e-6));
    // No point of the rows and bounds in the ball does better: for every
    // l >= 0, g(l) = min c'y + l (y'y - R) over the rows and bounds (a QP,
    // solved by the primal simplex) bounds the optimum from below, and it is
    // largest at the l where y'y = R, its slope (bisection on l, doubled
    // from 1e-12 times |c|'s size until y'y < R). It must come within 1e-6
    // of z: g falls off its top with the square of l's error, so the bound
    // is tight where the point is optimal.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, VNT_ALG_PRIMAL), 0);
    double best = -1e300, lo = 0.0, hi = 0.0;
    auto bound = [&](double l, double *yy_out) {
      VNTLPptr q = read(file);
      const std::vector<double> qsep(size_t(n), 2.0 * l * sense);
      ASSERT_EQ(VNTcopyqpsep(env, q, qsep.data()), 0);
      ASSERT_EQ(VNTqpopt(env, q), 0);
      ASSERT_EQ(VNTgetstat(env, q), VNT_STAT_OPTIMAL);
      double g = 0.0;
      std::vector<double> y(size_t(n), 0.0);
      ASSERT_EQ(VNTgetobjval(env, q, &g), 0);
      ASSERT_EQ(VNTgetx(env, q, y.data(), 0, n - 1), 0);
      VNTfreeprob(env, &q);
      double yy = 0.0;
      for (double v : y) yy += v * v;
      best = std::max(best, sense * (g - sense * l * R));
      *yy_out = yy;
    };
    double cmax = 1.0;
    for (double v : m.obj) cmax = std::max(cmax, std::fabs(v));
    double yy = 0.0;
    for (hi = 1e-12 * cmax; hi < 1e12 * cmax; hi *= 4.0) {
      ASSERT_NO_FATAL_FAILURE(bound(hi, &yy));
      if (yy < R) break;
      lo = hi;
    }
    for (int k = 0; k < 60 && sense * z - best > 1e-6 * std::max(1.0, std::fabs(z)); ++k) {
      const double mid = 0.5 * (lo + hi);
      ASSERT_NO_FATAL_FAILURE(bound(mid, &yy));
      (yy > R ? lo : hi) = mid;
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, VNT_ALG_AUTOMATIC), 0);
    EXPECT_LE(sense * z - best, 1e-6 * std::max(1.0, std::fabs(z))) << "objective " << z << ", lower bound " << best;
    EXPECT_GE(sense * z - best, -1e-6 * std::max(1.0, std::fabs(z))) << "objective " << z << ", lower bound " << best;
  }
}

// israel, boeing1, capri and agg have columns at their bounds beside an
// inactive ball: the cone's scaling grows without limit there. cycle and
// pilot4 stall in both layouts (the first one's best iterate lay 38.7 and
// 0.8 times the optimum away).
INSTANTIATE_TEST_SUITE_P(Netlib, BallNetlib,
                         ::testing::Values(ball_case{"afiro", false}, ball_case{"scagr7", false},
                                           ball_case{"israel", false}, ball_case{"boeing1", false},
                                           ball_case{"capri", false}, ball_case{"agg", false},
                                           ball_case{"afiro", true}, ball_case{"adlittle", true},
                                           ball_case{"israel", true}, ball_case{"boeing1", true},
                                           ball_case{"agg", true}, ball_case{"e226", true},
                                           ball_case{"cycle", false, true}, ball_case{"pilot4", false, true}),
                         [](const ::testing::TestParamInfo<ball_case> &i) {
                           return std::string(i.param.name) + (i.param.binds ? "_binding" : "_inactive");
                         });

}  // namespace
