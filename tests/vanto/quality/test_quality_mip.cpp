// Solutions of a MIP search written, read back and measured: the solution
// files of the incumbent and of every pool solution, the quality queries,
// the report and the metrics of each, against the figures worked out from
// the model file's own text (mps_text_model.h) or by enumeration; the files
// read back as MIP starts and a search started from them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/param.h"
#include "mps_text_model.h"
#include "optimal_tsv.h"
#include "scratch_dir.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

namespace fs = std::filesystem;

void append_text(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }

class MipSolutionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env_errors(), &errors, append_text), 0);
    dir = test_scratch_dir("vanto_quality_mip");
    fs::create_directories(dir);
  }
  void TearDown() override {
    for (VNTLPptr &p : probs) VNTfreeprob(env, &p);
    VNTcloseVANTO(&env);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  VNTCHANNELptr env_errors() {
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    EXPECT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
    return e;
  }
  VNTLPptr fresh(const char *name) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, name);
    EXPECT_EQ(st, 0);
    probs.push_back(p);
    return p;
  }
  std::string path(const std::string &name) const { return (dir / name).string(); }
  // The report of solution soln on the results channel.
  std::string report(VNTLPptr lp, int soln) {
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    EXPECT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
    std::string out;
    EXPECT_EQ(VNTaddfuncdest(env, r, &out, append_text), 0);
    EXPECT_EQ(VNTEshowquality(env, lp, soln), 0);
    EXPECT_EQ(VNTdelfuncdest(env, r, &out, append_text), 0);
    return out;
  }
  double pool_quality(VNTLPptr lp, int soln, int id) {
    double v = NAN;
    EXPECT_EQ(VNTgetsolnpooldblquality(env, lp, soln, &v, id), 0) << "id " << id << " soln " << soln;
    return v;
  }
  std::vector<double> pool_x(VNTLPptr lp, int soln) {
    std::vector<double> x(size_t(VNTgetnumcols(env, lp)));
    EXPECT_EQ(VNTgetsolnpoolx(env, lp, soln, x.data(), 0, int(x.size()) - 1), 0);
    return x;
  }

  // Every solution of the search (-1 the incumbent, then the pool) written,
  // measured and read back, against the model's own figures.
  void check_all_solutions(VNTLPptr lp, const mps_text::model &m, double optimum) {
    const int n = VNTgetnumcols(env, lp), pool = VNTgetsolnpoolnumsolns(env, lp);
    ASSERT_GE(pool, 1);
    const std::string all = path("all.sol");
    ASSERT_EQ(VNTsolwritesolnpoolall(env, lp, all.c_str()), 0) << errors;
    const std::vector<mps_text::solution> file = mps_text::read_solutions(all);
    ASSERT_EQ(int(file.size()), pool + 1);
    const double scale = 1.0 + std::fabs(optimum);
    for (int k = -1; k < pool; ++k) {
      SCOPED_TRACE("solution " + std::to_string(k));
      const mps_text::solution &s = file[size_t(k + 1)];
      std::vector<double> x = pool_x(lp, k);
      // The file holds the solution's values (15 significant digits), each
      // column once.
      ASSERT_EQ(int(s.value.size()), n);
      for (int j = 0; j < n; ++j) ASSERT_NEAR(s.value.at(j), x[size_t(j)], 1e-14 * (1 + std::fabs(x[size_t(j)]))) << j;
      const mps_text::figures f = mps_text::measure(m, x);
      // Header and quality attributes.
      EXPECT_EQ(s.header.at("solutionIndex"), std::to_string(k));
      EXPECT_EQ(s.header.at("solutionName"), k < 0 ? std::string("incumbent") : "p" + std::to_string(k + 1));
      EXPECT_EQ(s.header.at("solutionMethodString"), "mip");
      EXPECT_NEAR(std::strtod(s.header.at("objectiveValue").c_str(), nullptr), f.obj, 1e-9 * scale);
      EXPECT_EQ(s.header.count("MIPNodes"), k < 0 ? 1u : 0u);
      EXPECT_NEAR(std::strtod(s.quality.at("maxIntInfeas").c_str(), nullptr), f.max_int, 1e-12);
      EXPECT_NEAR(std::strtod(s.quality.at("maxPrimalInfeas").c_str(), nullptr),
                  std::max(f.max_bound_viol, f.max_row_viol), 1e-9);
      EXPECT_NEAR(std::strtod(s.quality.at("maxX").c_str(), nullptr), f.max_x, 1e-14 * (1 + f.max_x));
      EXPECT_NEAR(std::strtod(s.quality.at("maxSlack").c_str(), nullptr), f.max_slack, 1e-9 * (1 + f.max_slack));
      // The rows' slacks from the model.
      ASSERT_EQ(s.slack.size(), m.rows.size());
      for (size_t i = 0; i < m.rows.size(); ++i)
        EXPECT_NEAR(s.slack.at(int(i)), f.slack[i], 1e-9 * (1 + std::fabs(f.slack[i]))) << m.rowname[i];
      // The pool queries of the solution.
      EXPECT_NEAR(pool_quality(lp, k, VNT_MAX_INT_INFEAS), f.max_int, 1e-12);
      EXPECT_NEAR(pool_quality(lp, k, VNT_MAX_PRIMAL_INFEAS), std::max(f.max_bound_viol, f.max_row_viol), 1e-9);
      EXPECT_EQ(pool_quality(lp, k, VNT_MAX_X), f.max_x);
      EXPECT_NEAR(pool_quality(lp, k, VNT_MAX_SLACK), f.max_slack, 1e-9 * (1 + f.max_slack));
      EXPECT_LT(pool_quality(lp, k, VNT_MAX_PRIMAL_RESIDUAL), 1e-9 * (1 + f.max_slack));
      EXPECT_EQ(pool_quality(lp, k, VNT_MAX_QCPRIMAL_RESIDUAL), 0.0);
      EXPECT_EQ(pool_quality(lp, k, VNT_MAX_INDSLACK_INFEAS), 0.0);
      // The metrics of the solution (kind 4).
      double data[26];
      int idata[10];
      ASSERT_EQ(VNTEgetqualitymetrics(env, lp, k, data, idata), 0);
      EXPECT_EQ(idata[0], 4);
      EXPECT_EQ(idata[4], 1);
      EXPECT_NEAR(data[1], f.obj, 1e-9 * scale);
      EXPECT_EQ(data[3], f.max_x);
      EXPECT_NEAR(data[9], std::max(0.0, f.max_bound_viol), 1e-12);
      EXPECT_NEAR(data[11], f.max_int, 1e-12);
      EXPECT_NEAR(data[13], std::max(0.0, f.max_row_viol), 1e-9);
      // The report's block of the solution.
      const std::string text = report(lp, k);
      char line[128];
      std::snprintf(line, sizeof line, "%-46s%17.10e\n", "MILP objective", data[1]);
      EXPECT_NE(text.find(line), std::string::npos) << text;
      EXPECT_EQ(text.find(k < 0 ? "Incumbent solution:\n" : "Solution pool solution 'p"), 0u) << text;
    }
    // The incumbent is the optimum; the plain queries measure it.
    EXPECT_NEAR(std::strtod(file[0].header.at("objectiveValue").c_str(), nullptr), optimum, 1e-6 * scale);
    double q = NAN;
    ASSERT_EQ(VNTgetdblquality(env, lp, &q, VNT_MAX_INT_INFEAS), 0);
    EXPECT_EQ(q, pool_quality(lp, -1, VNT_MAX_INT_INFEAS));
    // One pool solution alone, and an index beyond the pool.
    ASSERT_EQ(VNTsolwritesolnpool(env, lp, pool - 1, path("last.sol").c_str()), 0) << errors;
    const std::vector<mps_text::solution> last = mps_text::read_solutions(path("last.sol"));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].value, file.back().value);
    EXPECT_EQ(VNTsolwritesolnpool(env, lp, pool, path("none.sol").c_str()), VNTERR_INDEX_RANGE);
    EXPECT_EQ(VNTgetsolnpooldblquality(env, lp, pool, &q, VNT_MAX_X), VNTERR_INDEX_RANGE);
  }

  // The solution files read back by a copy of the model as its MIP starts,
  // and a search started from them.
  void check_read_back(VNTLPptr lp, const std::string &model_file, double optimum) {
    const int pool = VNTgetsolnpoolnumsolns(env, lp), n = VNTgetnumcols(env, lp);
    VNTLPptr copy = fresh("copy");
    ASSERT_EQ(VNTreadcopyprob(env, copy, model_file.c_str(), nullptr), 0);
    // A MIP reads every solution of a solution file as a MIP start; a
    // second read replaces the starts.
    ASSERT_EQ(VNTreadcopysol(env, copy, path("all.sol").c_str()), 0) << errors;
    EXPECT_EQ(VNTgetnummipstarts(env, copy), pool + 1);
    ASSERT_EQ(VNTreadcopymipstarts(env, copy, path("all.sol").c_str()), 0) << errors;
    EXPECT_EQ(VNTgetnummipstarts(env, copy), pool + 1);
    // Written with nonzero values only, the start is completed with zeros.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_WRITELEVEL, 3), 0);
    ASSERT_EQ(VNTsolwrite(env, lp, path("nz.sol").c_str()), 0) << errors;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_WRITELEVEL, 0), 0);
    ASSERT_EQ(VNTreadcopymipstart(env, copy, path("nz.sol").c_str()), 0) << errors;
    ASSERT_EQ(VNTgetnummipstarts(env, copy), 1);
    int nz = 0, beg = 0, effort = 0, surplus = 0;
    std::vector<int> ind(static_cast<size_t>(n));
    std::vector<double> val(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetmipstarts(env, copy, &nz, &beg, ind.data(), val.data(), &effort, n, &surplus, 0, 0), 0);
    EXPECT_EQ(nz, n);
    std::vector<double> start(static_cast<size_t>(n), NAN);
    for (int k = 0; k < nz; ++k) start[size_t(ind[size_t(k)])] = val[size_t(k)];
    const std::vector<double> inc = pool_x(lp, -1);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(start[size_t(j)], inc[size_t(j)], 1e-14 * (1 + std::fabs(inc[size_t(j)]))) << j;
    // The search starts from the incumbent read back and ends at the optimum.
    std::string results;
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
    ASSERT_EQ(VNTaddfuncdest(env, r, &results, append_text), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
    ASSERT_EQ(VNTmipopt(env, copy), 0);
    ASSERT_EQ(VNTdelfuncdest(env, r, &results, append_text), 0);
    EXPECT_NE(results.find("defined initial solution with objective"), std::string::npos) << results;
    double z = NAN;
    ASSERT_EQ(VNTgetobjval(env, copy, &z), 0);
    EXPECT_NEAR(z, optimum, 1e-6 * (1 + std::fabs(optimum)));
  }

  VNTENVptr env = nullptr;
  std::vector<VNTLPptr> probs;
  std::string errors;
  fs::path dir;
};

// max 8a + 11b + 6c + 4d  s.t.  5a + 7b + 4c + 3d <= 14, binaries; the
// optimum 21 (b, c, d) and every feasible point are enumerated by the test.
TEST_F(MipSolutionFiles, KnapsackSolutionsAreWrittenMeasuredAndReadBack) {
  const std::string model = path("knap.lp");
  {
    std::FILE *f = std::fopen(model.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("max\n obj: 8 a + 11 b + 6 c + 4 d\nst\n w: 5 a + 7 b + 4 c + 3 d <= 14\nbinary\n a b c d\nend\n", f);
    std::fclose(f);
  }
  VNTLPptr lp = fresh("knap");
  ASSERT_EQ(VNTreadcopyprob(env, lp, model.c_str(), nullptr), 0);
  const double w[4] = {5, 7, 4, 3}, p[4] = {8, 11, 6, 4};
  // Before the search: no incumbent, nothing to write or measure.
  double q = 0;
  EXPECT_EQ(VNTsolwrite(env, lp, path("early.sol").c_str()), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetdblquality(env, lp, &q, VNT_MAX_X), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetsolnpooldblquality(env, lp, 0, &q, VNT_MAX_X), VNTERR_NO_SOLNPOOL);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  const int pool = VNTgetsolnpoolnumsolns(env, lp);
  ASSERT_GE(pool, 1);
  for (int k = -1; k < pool; ++k) {
    SCOPED_TRACE(k);
    const std::vector<double> x = pool_x(lp, k);
    double used = 0, value = 0;
    for (int j = 0; j < 4; ++j) used += w[j] * x[size_t(j)], value += p[j] * x[size_t(j)];
    EXPECT_LE(used, 14.0);  // every pool solution is feasible
    EXPECT_EQ(pool_quality(lp, k, VNT_MAX_SLACK), 14.0 - used);
    EXPECT_EQ(pool_quality(lp, k, VNT_SUM_X), x[0] + x[1] + x[2] + x[3]);
    EXPECT_EQ(pool_quality(lp, k, VNT_MAX_PRIMAL_INFEAS), 0.0);
    int idx = 7;
    ASSERT_EQ(VNTgetsolnpoolintquality(env, lp, k, &idx, VNT_MAX_INT_INFEAS), 0);
    EXPECT_EQ(idx, -1);
    double data[26];
    int idata[10];
    ASSERT_EQ(VNTEgetqualitymetrics(env, lp, k, data, idata), 0);
    EXPECT_EQ(data[1], value);
    if (k < 0) {
      EXPECT_EQ(value, 21.0);
    }
  }
  // Dual measures are not defined for a MIP; a pool index beyond the pool
  // is refused.
  EXPECT_EQ(VNTgetdblquality(env, lp, &q, VNT_MAX_RED_COST), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTgetsolnpooldblquality(env, lp, pool, &q, VNT_MAX_X), VNTERR_INDEX_RANGE);
  double data[26];
  int idata[10];
  EXPECT_EQ(VNTEgetqualitymetrics(env, lp, pool, data, idata), VNTERR_INDEX_RANGE);
  // The incumbent's file: header and lists.
  ASSERT_EQ(VNTsolwrite(env, lp, path("inc.sol").c_str()), 0) << errors;
  const std::vector<mps_text::solution> inc = mps_text::read_solutions(path("inc.sol"));
  ASSERT_EQ(inc.size(), 1u);
  EXPECT_EQ(inc[0].header.at("objectiveValue"), "21");
  EXPECT_EQ(inc[0].header.at("solutionStatusValue"), std::to_string(VNTMIP_OPTIMAL));
  EXPECT_EQ(inc[0].header.at("primalFeasible"), "1");
  EXPECT_EQ(inc[0].slack.at(0), 0.0);
  EXPECT_EQ(inc[0].value.at(0), 0.0);
  EXPECT_EQ(inc[0].value.at(1), 1.0);
  int method = 0, type = 0, pfeas = 0, dfeas = 0;
  ASSERT_EQ(VNTsolninfo(env, lp, &method, &type, &pfeas, &dfeas), 0);
  EXPECT_EQ(method, VNT_ALG_MIP);
  EXPECT_EQ(type, VNT_PRIMAL_SOLN);
  EXPECT_EQ(pfeas, 1);
  // Every solution, and the files read back.
  mps_text::model m;  // the same model by hand
  m.colname = {"a", "b", "c", "d"};
  m.obj = {8, 11, 6, 4};
  m.lb = {0, 0, 0, 0};
  m.ub = {1, 1, 1, 1};
  m.isint = {1, 1, 1, 1};
  m.rowname = {"w"};
  m.sense = {'L'};
  m.rhs = {14};
  m.lo = {-mps_text::kInf};
  m.hi = {14};
  m.rows = {{{0, 5.0}, {1, 7.0}, {2, 4.0}, {3, 3.0}}};
  check_all_solutions(lp, m, 21.0);
  check_read_back(lp, model, 21.0);
}

// An indicator constraint beside the knapsack: z = 1 forces a + b <= 1.
// Its measure answers for the incumbent and every pool solution, and the
// file lists its slack.
TEST_F(MipSolutionFiles, IndicatorConstraintsAreMeasured) {
  const std::string model = path("ind.lp");
  {
    std::FILE *f = std::fopen(model.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "max\n obj: 8 a + 11 b + 6 c + 4 d + z\nst\n w: 5 a + 7 b + 4 c + 3 d <= 14\n"
        " i1: z = 1 -> a + b <= 1\nbinary\n a b c d z\nend\n",
        f);
    std::fclose(f);
  }
  VNTLPptr lp = fresh("ind");
  ASSERT_EQ(VNTreadcopyprob(env, lp, model.c_str(), nullptr), 0) << errors;
  ASSERT_EQ(VNTgetnumindconstrs(env, lp), 1);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int pool = VNTgetsolnpoolnumsolns(env, lp);
  for (int k = -1; k < pool; ++k) {
    const std::vector<double> x = pool_x(lp, k);
    const double s = 1.0 - x[0] - x[1];
    // Active (z = 1): violated by max(0, -s); inactive: no violation.
    const double v = x[4] > 0.5 ? std::max(0.0, -s) : 0.0;
    EXPECT_EQ(pool_quality(lp, k, VNT_MAX_INDSLACK_INFEAS), v) << k;
    EXPECT_EQ(pool_quality(lp, k, VNT_SUM_INDSLACK_INFEAS), v) << k;
    double data[26];
    int idata[10];
    ASSERT_EQ(VNTEgetqualitymetrics(env, lp, k, data, idata), 0);
    EXPECT_EQ(idata[3], 1);
    EXPECT_EQ(data[17], v);
  }
  const std::string text = report(lp, -1);
  EXPECT_NE(text.find("MILP indicator slack bound error (Total, Max)"), std::string::npos) << text;
  ASSERT_EQ(VNTsolwrite(env, lp, path("ind.sol").c_str()), 0) << errors;
  std::FILE *f = std::fopen(path("ind.sol").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string body(1 << 16, '\0');
  body.resize(std::fread(body.data(), 1, body.size(), f));
  std::fclose(f);
  EXPECT_NE(body.find("<indicatorConstraints>"), std::string::npos) << body;
}

// A quadratic constraint beside the knapsack: a^2 + b^2 + c^2 + d^2 <= 2
// leaves two items, a and b (19). The constraint's measures, its slack and
// the slacks of the incumbent answer for every solution of the search.
TEST_F(MipSolutionFiles, QuadraticConstraintsOfAMipAreMeasured) {
  const std::string model = path("miqcp.lp");
  {
    std::FILE *f = std::fopen(model.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "max\n obj: 8 a + 11 b + 6 c + 4 d\nst\n w: 5 a + 7 b + 4 c + 3 d <= 14\n"
        " q1: [ a ^ 2 + b ^ 2 + c ^ 2 + d ^ 2 ] <= 2\nbinary\n a b c d\nend\n",
        f);
    std::fclose(f);
  }
  VNTLPptr lp = fresh("miqcp");
  ASSERT_EQ(VNTreadcopyprob(env, lp, model.c_str(), nullptr), 0) << errors;
  ASSERT_EQ(VNTgetprobtype(env, lp), VNTPROB_MIQCP);
  ASSERT_EQ(VNTmipopt(env, lp), 0) << errors;
  double z = NAN;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 19.0, 1e-6);
  const double w[4] = {5, 7, 4, 3};
  const int pool = VNTgetsolnpoolnumsolns(env, lp);
  for (int k = -1; k < pool; ++k) {
    SCOPED_TRACE(k);
    const std::vector<double> x = pool_x(lp, k);
    double sq = 0, used = 0;
    for (int j = 0; j < 4; ++j) sq += x[size_t(j)] * x[size_t(j)], used += w[j] * x[size_t(j)];
    const double qs = 2.0 - sq;
    EXPECT_NEAR(pool_quality(lp, k, VNT_MAX_QCSLACK), std::fabs(qs), 1e-9);
    EXPECT_NEAR(pool_quality(lp, k, VNT_SUM_QCSLACK_INFEAS), std::max(0.0, -qs), 1e-9);
    EXPECT_LT(pool_quality(lp, k, VNT_MAX_QCPRIMAL_RESIDUAL), 1e-12);
    double slack = NAN;
    ASSERT_EQ(VNTgetsolnpoolqconstrslack(env, lp, k, &slack, 0, 0), 0) << errors;
    EXPECT_NEAR(slack, qs, 1e-9);
    ASSERT_EQ(VNTgetsolnpoolslack(env, lp, k, &slack, 0, 0), 0) << errors;
    EXPECT_NEAR(slack, 14.0 - used, 1e-9);
    double data[26];
    int idata[10];
    ASSERT_EQ(VNTEgetqualitymetrics(env, lp, k, data, idata), 0);
    EXPECT_EQ(idata[2], 2);
    EXPECT_NEAR(data[15], std::max(0.0, -qs), 1e-9);
  }
  double slack = NAN, activity = NAN;
  ASSERT_EQ(VNTgetqconstrslack(env, lp, &slack, 0, 0), 0) << errors;
  EXPECT_NEAR(slack, 0.0, 1e-9);
  ASSERT_EQ(VNTgetxqxax(env, lp, &activity, 0, 0), 0) << errors;
  EXPECT_NEAR(activity, 2.0, 1e-9);
  const std::string text = report(lp, -1);
  EXPECT_NE(text.find("MIQCP solution error (x'Qx+dx=f) (Total, Max)"), std::string::npos) << text;
  EXPECT_NE(text.find("MIQCP quad. slack bound error (Total, Max)"), std::string::npos) << text;
}

// MIPLIB models: every solution of the search against the model file.
class MipQualityMiplib : public MipSolutionFiles, public ::testing::WithParamInterface<const char *> {};

TEST_P(MipQualityMiplib, SolutionsMeetTheModelFile) {
  const std::string data = vanto_data_dir();
  if (data.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR)";
  const std::string name = GetParam();
  const std::string file = data + "/miplib/" + name + ".mps";
  const std::map<std::string, double> optima = optimal_values(data, "miplib");
  ASSERT_TRUE(optima.count(name)) << name;
  const mps_text::model m = mps_text::read(file);
  ASSERT_TRUE(m.ok) << file;
  VNTLPptr lp = fresh(name.c_str());
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0) << errors;
  ASSERT_EQ(VNTgetnumcols(env, lp), int(m.colname.size()));
  ASSERT_EQ(VNTgetnumrows(env, lp), int(m.rows.size()));
  ASSERT_EQ(VNTmipopt(env, lp), 0) << errors;
  const int stat = VNTgetstat(env, lp);
  ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
  check_all_solutions(lp, m, optima.at(name));
  check_read_back(lp, file, optima.at(name));
}

// The solutions of the search of the presolved problem come back through
// the presolve road: with presolve off, on, and on with each carried point
// checked on the original model (hidden 2087), the optimum is the same and
// every pool solution meets the model file.
TEST_P(MipQualityMiplib, PresolveRoadCarriesTheSolutions) {
  const std::string data = vanto_data_dir();
  if (data.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR)";
  const std::string name = GetParam();
  const std::string file = data + "/miplib/" + name + ".mps";
  const double optimum = optimal_values(data, "miplib").at(name);
  const mps_text::model m = mps_text::read(file);
  ASSERT_TRUE(m.ok) << file;
  struct {
    int preind, check;
  } cases[] = {{0, 0}, {1, 0}, {1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE("presolve " + std::to_string(c.preind) + " check " + std::to_string(c.check));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_CHECK_ORIGINAL, c.check), 0);
    VNTLPptr lp = fresh(name.c_str());
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0) << errors;
    ASSERT_EQ(VNTmipopt(env, lp), 0) << errors;
    double z = NAN;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, optimum, 1e-6 * (1 + std::fabs(optimum)));
    const int pool = VNTgetsolnpoolnumsolns(env, lp);
    EXPECT_GE(pool, 1);
    for (int k = -1; k < pool; ++k) {
      const mps_text::figures f = mps_text::measure(m, pool_x(lp, k));
      EXPECT_LE(std::max(f.max_bound_viol, f.max_row_viol), 1e-6) << k;
      EXPECT_LE(f.max_int, 1e-5) << k;
      EXPECT_GE(f.obj, optimum - 1e-6 * (1 + std::fabs(optimum))) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, MipQualityMiplib, ::testing::Values("p0033", "bell5", "vpm2"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
