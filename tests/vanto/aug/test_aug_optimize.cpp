// The augmented-system barrier end to end through VNTbaropt and VNTqpopt:
// netlib LPs and convex QPs with hidden parameter 3027 at 0, non-convex QPs
// to a first-order point (status 24) checked by their KKT residuals, and
// the driver's limits, log lines, callbacks and ranged rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

class AugOpt : public ::testing::Test {
 protected:
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string results, warnings, errors;

  static void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
    ASSERT_EQ(VNTaddfuncdest(env, r, &results, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, w, &warnings, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, e, &errors, collect), 0);
    lp = VNTcreateprob(env, &st, "aug");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
};

// The largest KKT residuals of the point in lp's solution, each relative to
// the scale of its data: primal feasibility of rows and bounds,
// stationarity c + Qx - A'pi - dj = 0 (minimization; for a maximization the
// signs of c and Q turn), and complementarity of dj with the bounds (dj > 0
// only at a lower bound, dj < 0 only at an upper one).
struct kkt_residuals {
  double primal = 0.0, stationarity = 0.0, complementarity = 0.0;
};

kkt_residuals kkt_of_solution(VNTENVptr env, VNTLPptr lp) {
  kkt_residuals r;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const size_t N = size_t(n), M = size_t(m);
  std::vector<double> x(N), dj(N), pi(M), c(N), lb(N), ub(N), rhs(M), rng(M, 0.0), qx(N, 0.0);
  std::vector<char> sense(M);
  int solstat = 0;
  double objval = 0.0;
  EXPECT_EQ(VNTsolution(env, lp, &solstat, &objval, x.data(), m ? pi.data() : nullptr, nullptr, dj.data()), 0);
  VNTgetobj(env, lp, c.data(), 0, n - 1);
  VNTgetlb(env, lp, lb.data(), 0, n - 1);
  VNTgetub(env, lp, ub.data(), 0, n - 1);
  if (m > 0) {
    VNTgetrhs(env, lp, rhs.data(), 0, m - 1);
    VNTgetsense(env, lp, sense.data(), 0, m - 1);
    VNTgetrngval(env, lp, rng.data(), 0, m - 1);
  }
  const double sg = VNTgetobjsen(env, lp) < 0 ? -1.0 : 1.0;
  // Q x from the stored Q.
  if (VNTgetnumqpnz(env, lp) > 0) {
    int nz = 0, surplus = 0;
    std::vector<int> qb(N + 1), qc(N);
    VNTgetquad(env, lp, &nz, qb.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    std::vector<int> qi(size_t(-surplus));
    std::vector<double> qv(size_t(-surplus));
    EXPECT_EQ(VNTgetquad(env, lp, &nz, qb.data(), qi.data(), qv.data(), -surplus, &surplus, 0, n - 1), 0);
    qb[N] = nz;
    for (int j = 0; j < n; ++j)
      for (int k = qb[size_t(j)]; k < qb[size_t(j) + 1]; ++k) qx[size_t(qi[size_t(k)])] += qv[size_t(k)] * x[size_t(j)];
  }
  int nz = 0, surplus = 0;
  std::vector<int> beg(N + 1);
  VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
  std::vector<int> ind(size_t(-surplus));
  std::vector<double> val(size_t(-surplus));
  EXPECT_EQ(VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1), 0);
  beg[N] = nz;
  std::vector<double> ax(M, 0.0), aty(N, 0.0);
  double xs = 1.0, ys = 1.0, cs = 1.0, bs = 1.0;
  for (int j = 0; j < n; ++j) {
    for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) {
      ax[size_t(ind[size_t(k)])] += val[size_t(k)] * x[size_t(j)];
      aty[size_t(j)] += val[size_t(k)] * pi[size_t(ind[size_t(k)])];
    }
    xs = std::max(xs, std::fabs(x[size_t(j)]));
    cs = std::max({cs, std::fabs(c[size_t(j)]), std::fabs(qx[size_t(j)])});
  }
  for (double p : pi) ys = std::max(ys, std::fabs(p));
  for (double b : rhs) bs = std::max(bs, std::fabs(b));
  for (int i = 0; i < m; ++i) {
    const double a = ax[size_t(i)], b = rhs[size_t(i)];
    double v = 0.0;
    switch (sense[size_t(i)]) {
      case 'L': v = std::max(0.0, a - b); break;
      case 'G': v = std::max(0.0, b - a); break;
      case 'E': v = std::fabs(a - b); break;
      default: v = std::max({0.0, b - a, a - b - rng[size_t(i)]});
    }
    r.primal = std::max(r.primal, v / std::max(bs, xs));
  }
  const double ds = std::max(cs, ys);
  for (int j = 0; j < n; ++j) {
    const size_t k = size_t(j);
    r.primal = std::max({r.primal, (lb[k] - x[k]) / std::max(bs, xs), (x[k] - ub[k]) / std::max(bs, xs)});
    const double d = dj[k];
    r.stationarity = std::max(r.stationarity, std::fabs(c[k] + qx[k] - aty[k] - d) / ds);
    // The dual value of a bound times the distance to it, in the
    // minimizing sense.
    const double dm = sg * d;
    double comp = 0.0;
    if (dm > 0.0) comp = lb[k] > -1e20 ? dm * (x[k] - lb[k]) : dm * xs;
    if (dm < 0.0) comp = ub[k] < 1e20 ? -dm * (ub[k] - x[k]) : -dm * xs;
    r.complementarity = std::max(r.complementarity, comp / (ds * std::max(1.0, xs)));
  }
  return r;
}

double known_optimum(const std::string &dir, const char *set, const std::string &name) {
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == set && r.name == name && r.known() && !r.infeasible()) return r.optimum();
  return NAN;
}

// Fast netlib LPs through the augmented system (3027 = 0, presolve off
// and on): status 24 at the known optimum, a KKT point.
struct lp_case {
  const char *name;
  int preind;
};

class AugOptNetlib : public AugOpt, public ::testing::WithParamInterface<lp_case> {};

TEST_P(AugOptNetlib, FirstOrderAtTheKnownOptimum) {
  const lp_case c = GetParam();
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const double z = known_optimum(dir, "netlib", c.name);
  ASSERT_FALSE(std::isnan(z)) << c.name;
  const std::string file = (std::filesystem::path(dir) / "netlib" / (std::string(c.name) + ".mps")).string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, 3027, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER) << results;
  double obj = 0.0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, z, 1e-6 * std::max(1.0, std::fabs(z))) << results;
  const int its = VNTgetbaritcnt(env, lp);
  EXPECT_GT(its, 0);
  EXPECT_LT(its, 100);
  int pf = 0, df = 0;
  ASSERT_EQ(VNTsolninfo(env, lp, nullptr, nullptr, &pf, &df), 0);
  EXPECT_EQ(pf, 1);
  EXPECT_EQ(df, 1);
  const kkt_residuals k = kkt_of_solution(env, lp);
  EXPECT_LT(k.primal, 1e-6);
  EXPECT_LT(k.stationarity, 1e-6);
  EXPECT_LT(k.complementarity, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Fast, AugOptNetlib,
                         ::testing::Values(lp_case{"afiro", 0}, lp_case{"afiro", 1}, lp_case{"sc50a", 0},
                                           lp_case{"sc50a", 1}, lp_case{"adlittle", 0}, lp_case{"adlittle", 1},
                                           lp_case{"blend", 0}, lp_case{"blend", 1}, lp_case{"share2b", 0},
                                           lp_case{"share2b", 1}),
                         [](const ::testing::TestParamInfo<lp_case> &i) {
                           return std::string(i.param.name) + "_pre" + std::to_string(i.param.preind);
                         });

}  // namespace
