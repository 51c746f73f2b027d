// Barrier solutions without crossover measured and written: on netlib LPs
// the primal and dual objective, the complementarity and the residuals
// against the same figures worked out from the model file's text and the
// solution's values; the solution files of LP, QP and QCP barrier solutions
// with their quality attributes, read back as the advanced start of a copy
// that the simplex finishes from there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "mps_text_model.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

size_t sz(int n) { return static_cast<size_t>(n); }

std::string read_text(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  std::string s;
  if (!f) return s;
  char buf[4096];
  for (size_t k; (k = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, k);
  std::fclose(f);
  return s;
}

class BarrierQuality : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCROSSALG, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    file = ::testing::TempDir() + "barrier_quality_" + std::to_string(::getpid()) + ".sol";
  }
  void TearDown() override {
    std::remove(file.c_str());
    VNTcloseVANTO(&env);
  }
  double q(VNTLPptr lp, int id) {
    double v = NAN;
    EXPECT_EQ(VNTgetdblquality(env, lp, &v, id), 0) << id;
    return v;
  }
  std::vector<double> vec(int (*get)(VNTCENVptr, VNTCLPptr, double *, int, int), VNTLPptr lp, int n) {
    std::vector<double> v(sz(n));
    EXPECT_EQ(get(env, lp, v.data(), 0, n - 1), 0);
    return v;
  }
  // The solution written, its quality attributes equal to the queries, and
  // the file read back by a copy whose simplex run starts from it.
  void write_and_restart(VNTLPptr lp, const std::string &model, const std::vector<const char *> &attrs,
                         const std::vector<int> &ids) {
    ASSERT_EQ(VNTsolwrite(env, lp, file.c_str()), 0);
    const std::vector<mps_text::solution> sol = mps_text::read_solutions(file);
    ASSERT_EQ(sol.size(), 1u);
    EXPECT_EQ(sol[0].header.at("solutionMethodString"), "barrier");
    for (size_t k = 0; k < attrs.size(); ++k) {
      ASSERT_TRUE(sol[0].quality.count(attrs[k])) << attrs[k] << "\n" << read_text(file);
      if (ids[k] == 0) continue;  // a tolerance
      EXPECT_NEAR(std::strtod(sol[0].quality.at(attrs[k]).c_str(), nullptr), q(lp, ids[k]),
                  1e-14 * (1 + std::fabs(q(lp, ids[k]))))
          << attrs[k];
    }
    int st = 0;
    VNTLPptr copy = VNTcreateprob(env, &st, "copy");
    ASSERT_EQ(VNTreadcopyprob(env, copy, model.c_str(), nullptr), 0);
    ASSERT_EQ(VNTreadcopysol(env, copy, file.c_str()), 0);
    double z = NAN, want = NAN;
    ASSERT_EQ(VNTgetobjval(env, lp, &want), 0);
    const bool qp = VNTgetprobtype(env, copy) == VNTPROB_QP;
    ASSERT_EQ(qp ? VNTqpopt(env, copy) : VNTlpopt(env, copy), 0);
    EXPECT_EQ(VNTgetstat(env, copy), VNT_STAT_OPTIMAL);
    ASSERT_EQ(VNTgetobjval(env, copy, &z), 0);
    EXPECT_NEAR(z, want, 1e-6 * (1 + std::fabs(want)));
    VNTfreeprob(env, &copy);
  }
  VNTENVptr env = nullptr;
  std::string file;
};

class BarrierQualityNetlib : public BarrierQuality, public ::testing::WithParamInterface<const char *> {};

TEST_P(BarrierQualityNetlib, MeasuresMeetTheModelFile) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR)";
  const std::string name = GetParam(), path = dir + "/netlib/" + name + ".mps";
  const mps_text::model m = mps_text::read(path);
  ASSERT_TRUE(m.ok);
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  int method = 0;
  ASSERT_EQ(VNTsolninfo(env, lp, &method, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(method, VNT_ALG_BARRIER);
  const int n = VNTgetnumcols(env, lp), rows = VNTgetnumrows(env, lp);
  const std::vector<double> x = vec(VNTgetx, lp, n), pi = vec(VNTgetpi, lp, rows), dj = vec(VNTgetdj, lp, n),
                            s = vec(VNTgetslack, lp, rows);
  const double sigma = 1.0;  // every case minimizes
  // Primal objective c'x, and the published optimum.
  const double primal = mps_text::objective(m, x);
  const double scale = 1 + std::fabs(primal);
  EXPECT_NEAR(q(lp, VNT_PRIMAL_OBJ), primal, 1e-12 * scale);
  const std::map<std::string, double> optima = optimal_values(dir, "netlib");
  ASSERT_TRUE(optima.count(name));
  EXPECT_NEAR(primal + mps_objective_constant(path), optima.at(name), 1e-6 * scale);
  // Dual objective b'pi plus the bound terms of the reduced costs, and the
  // complementarity of columns and rows.
  long double dual = 0, comp = 0;
  for (size_t i = 0; i < m.rows.size(); ++i) dual += static_cast<long double>(m.rhs[i]) * sigma * pi[i];
  for (size_t j = 0; j < sz(n); ++j) {
    const double w = sigma * dj[j];
    if (m.lb[j] > -mps_text::kInf && w > 0) dual += static_cast<long double>(m.lb[j]) * w;
    if (m.ub[j] < mps_text::kInf && w < 0) dual += static_cast<long double>(m.ub[j]) * w;
    if (m.lb[j] > -mps_text::kInf && w > 0 && x[j] > m.lb[j]) comp += (x[j] - m.lb[j]) * w;
    if (m.ub[j] < mps_text::kInf && w < 0 && x[j] < m.ub[j]) comp += (x[j] - m.ub[j]) * w;
    if (m.lb[j] <= -mps_text::kInf && m.ub[j] >= mps_text::kInf) comp += std::fabs(x[j]) * std::fabs(w);
  }
  for (size_t i = 0; i < m.rows.size(); ++i) {
    const double v = sigma * pi[i];
    if ((m.sense[i] == 'L' && s[i] > 0 && v < 0) || (m.sense[i] == 'G' && s[i] < 0 && v > 0)) comp += -s[i] * v;
  }
  EXPECT_NEAR(q(lp, VNT_DUAL_OBJ), static_cast<double>(dual), 1e-9 * scale);
  EXPECT_NEAR(q(lp, VNT_OBJ_GAP), primal - static_cast<double>(dual), 1e-9 * scale);
  EXPECT_NEAR(q(lp, VNT_SUM_COMP_SLACK), static_cast<double>(comp), 1e-9 * (1 + static_cast<double>(comp)));
  EXPECT_LT(q(lp, VNT_SUM_COMP_SLACK), 1e-5 * scale);
  // The primal residual b - s - Ax of every row from the file's data.
  double res = 0;
  for (size_t i = 0; i < m.rows.size(); ++i)
    res = std::max(res, std::fabs(m.rhs[i] - s[i] - mps_text::activity(m, i, x)));
  EXPECT_NEAR(q(lp, VNT_MAX_PRIMAL_RESIDUAL), res, 1e-9 * (1 + res));
  // The metrics hold the same figures (kind 3), the normalized residuals
  // are small at an optimum.
  double data[26];
  int idata[10];
  ASSERT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), 0);
  EXPECT_EQ(idata[0], 3);
  EXPECT_EQ(data[0], q(lp, VNT_PRIMAL_OBJ));
  EXPECT_EQ(data[1], q(lp, VNT_DUAL_OBJ));
  EXPECT_EQ(data[3], q(lp, VNT_SUM_COMP_SLACK));
  EXPECT_EQ(data[13], q(lp, VNT_MAX_PRIMAL_RESIDUAL));
  EXPECT_EQ(data[15], q(lp, VNT_MAX_DUAL_RESIDUAL));
  EXPECT_LT(data[24], 1e-8);
  EXPECT_LT(data[25], 1e-6);
  write_and_restart(lp, path, {"barEpComp", "maxCompSlack", "objGap", "maxDualResidual"},
                    {0, VNT_MAX_COMP_SLACK, VNT_OBJ_GAP, VNT_MAX_DUAL_RESIDUAL});
  VNTfreeprob(env, &lp);
}

INSTANTIATE_TEST_SUITE_P(Models, BarrierQualityNetlib,
                         ::testing::Values("afiro", "sc50a", "sc105", "adlittle", "blend", "share2b", "kb2"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

// A QP of the Maros-Meszaros set by the barrier: its solution file and a
// simplex restart from it.
TEST_F(BarrierQuality, QpSolutionFileRestartsTheSimplex) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR)";
  const std::string path = dir + "/qp/hs21.qps";
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "hs21");
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  // The objective gap holds the quadratic part on both sides.
  EXPECT_LT(std::fabs(q(lp, VNT_OBJ_GAP)), 1e-5 * (1 + std::fabs(q(lp, VNT_PRIMAL_OBJ))));
  EXPECT_LT(q(lp, VNT_MAX_DUAL_RESIDUAL), 1e-6);
  write_and_restart(lp, path, {"maxPrimalInfeas", "maxCompSlack", "objGap"},
                    {VNT_MAX_PRIMAL_INFEAS, VNT_MAX_COMP_SLACK, VNT_OBJ_GAP});
  VNTfreeprob(env, &lp);
}

// A QP solved by the primal and by the dual simplex is measured through
// the KKT child problem the simplex ran on: the condition of its basis and
// the scaled figures come from the child, the unscaled ones from the QP
// itself (here against the model file).
TEST_F(BarrierQuality, QpSimplexSolutionIsMeasuredThroughItsKktChild) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR)";
  for (const char *name : {"hs21", "cvxqp1_s", "qafiro"}) {
    for (int method : {VNT_ALG_PRIMAL, VNT_ALG_DUAL}) {
      SCOPED_TRACE(std::string(name) + " method " + std::to_string(method));
      const std::string path = dir + "/qp/" + name + ".qps";
      const mps_text::model m = mps_text::read(path);
      ASSERT_TRUE(m.ok);
      int st = 0;
      VNTLPptr lp = VNTcreateprob(env, &st, name);
      ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, method), 0);
      ASSERT_EQ(VNTqpopt(env, lp), 0);
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      const int n = VNTgetnumcols(env, lp);
      const mps_text::figures f = mps_text::measure(m, vec(VNTgetx, lp, n));
      EXPECT_NEAR(q(lp, VNT_MAX_PRIMAL_INFEAS), std::max(0.0, std::max(f.max_bound_viol, f.max_row_viol)), 1e-9);
      EXPECT_NEAR(q(lp, VNT_MAX_X), f.max_x, 1e-14 * (1 + f.max_x));
      // The child's basis has a condition number; the optimum holds the
      // scaled tolerances on the child.
      EXPECT_GE(q(lp, VNT_KAPPA), 1.0);
      EXPECT_GE(q(lp, VNT_EXACT_KAPPA), 1.0);
      EXPECT_LT(q(lp, VNT_MAX_SCALED_PRIMAL_INFEAS), 1e-6);
      EXPECT_LT(q(lp, VNT_MAX_SCALED_DUAL_INFEAS), 1e-6);
      EXPECT_LT(q(lp, VNT_MAX_SCALED_PRIMAL_RESIDUAL), 1e-6);
      EXPECT_LT(q(lp, VNT_MAX_SCALED_DUAL_RESIDUAL), 1e-6);
      double data[26];
      int idata[10];
      ASSERT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), 0);
      EXPECT_EQ(idata[0], 1);
      EXPECT_EQ(idata[1], 1);  // the child is scaled
      EXPECT_EQ(idata[9], 1);  // with a factor
      EXPECT_EQ(data[16], q(lp, VNT_KAPPA));
      EXPECT_EQ(data[9], q(lp, VNT_MAX_SCALED_X));
      VNTfreeprob(env, &lp);
    }
  }
}

// min -x - y  s.t.  x - y = 1, x^2 + y^2 <= 5: optimum x = 2, y = 1 with
// the quadratic constraint tight.
TEST_F(BarrierQuality, QcpSolutionFileHoldsTheQuadraticMeasures) {
  const std::string model = ::testing::TempDir() + "barrier_qcp_" + std::to_string(::getpid()) + ".lp";
  {
    std::FILE *f = std::fopen(model.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("min\n obj: - x - y\nst\n c1: x - y = 1\n q1: [ x ^ 2 + y ^ 2 ] <= 5\nend\n", f);
    std::fclose(f);
  }
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "qcp");
  ASSERT_EQ(VNTreadcopyprob(env, lp, model.c_str(), nullptr), 0);
  std::remove(model.c_str());
  ASSERT_EQ(VNTgetnumqconstrs(env, lp), 1);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  ASSERT_EQ(VNTsolwrite(env, lp, file.c_str()), 0);
  const std::string text = read_text(file);
  const std::vector<mps_text::solution> sol = mps_text::read_solutions(file);
  ASSERT_EQ(sol.size(), 1u);
  for (const char *a : {"barQCPEpComp", "maxQCPrimalResidual", "maxQCSlackInfeas", "maxQCSlack"})
    EXPECT_TRUE(sol[0].quality.count(a)) << a << "\n" << text;
  double x[2];
  ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
  const double slack = 5.0 - x[0] * x[0] - x[1] * x[1];
  EXPECT_NEAR(std::strtod(sol[0].quality.at("maxQCSlack").c_str(), nullptr), std::fabs(slack), 1e-12);
  // The quadratic constraint's slack in its own list.
  const size_t at = text.find("<quadraticConstraints>");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string entry = text.substr(text.find("<constraint", at), text.find("/>", at) - text.find("<constraint", at));
  EXPECT_NEAR(std::strtod(mps_text::attributes(entry).at("slack").c_str(), nullptr), slack, 1e-12) << entry;
  VNTfreeprob(env, &lp);
}

}  // namespace
