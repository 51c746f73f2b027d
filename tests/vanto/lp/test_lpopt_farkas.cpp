// Evidence from the last simplex basis: the dual Farkas certificate of an
// infeasible LP (checked against the user's data, and positive on the
// infeasible netlib instances), the unbounded ray (a feasible improving
// direction), and the dual pricing weights of rows not in the problem.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto_params.h"

namespace {

// The proof value recomputed from the user's data: y'b minus the largest
// value of y'Ax within the column bounds (+inf stays infinite).
double proof_from_data(const dense_lp &p, const std::vector<double> &y) {
  const size_t m = p.rhs.size(), n = p.obj.size();
  double proof = 0;
  for (size_t i = 0; i < m; ++i) proof += y[i] * p.rhs[i];
  for (size_t j = 0; j < n; ++j) {
    double s = 0;
    for (size_t i = 0; i < m; ++i) s += y[i] * p.a[i][j];
    if (std::fabs(s) <= 1e-13) continue;
    const double bound = s > 0 ? p.ub[j] : p.lb[j];
    if (std::fabs(bound) >= INF) return -INF;
    proof -= bound * s;
  }
  return proof;
}

// The LPs of the table with the given status.
std::vector<dense_lp> lps_with_status(int status) {
  std::vector<dense_lp> t;
  for (const dense_lp &p : lp_table())
    if (p.status == status) t.push_back(p);
  return t;
}

std::vector<dense_lp> infeasible_lps() { return lps_with_status(3); }

using Farkas = LpOptTest;

// The certificate's signs follow the row senses and its proof value is
// positive and equals the one recomputed from the data.
TEST_F(Farkas, CertificateProvesInfeasibility) {
  for (int scaind : {-1, 1})
    for (const dense_lp &p : infeasible_lps()) {
      SCOPED_TRACE(p.name + (scaind == 1 ? " scaled" : " unscaled"));
      reload(p, scaind);
      ASSERT_EQ(VNTdualopt(env, lp), 0);
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
      std::vector<double> y(p.rhs.size());
      double proof = 0;
      if (lp->soln->method != 2) {
        // Dual infeasible as well: the primal simplex proved the primal
        // infeasibility, and only a dual simplex result carries the proof.
        EXPECT_EQ(VNTdualfarkas(env, lp, y.data(), &proof), VNTERR_NOT_DUAL_UNBOUNDED);
        continue;
      }
      ASSERT_EQ(VNTdualfarkas(env, lp, y.data(), &proof), 0);
      EXPECT_GT(proof, 1e-6);
      EXPECT_NEAR(proof, proof_from_data(p, y), 1e-9 * (1 + std::fabs(proof)));
      for (size_t i = 0; i < y.size(); ++i) {
        if (p.sense[i] == 'L') { EXPECT_LE(y[i], 0.0) << "row " << i; }
        if (p.sense[i] == 'G') { EXPECT_GE(y[i], 0.0) << "row " << i; }
      }
      EXPECT_EQ(VNTdualfarkas(env, lp, nullptr, nullptr), 0);
      EXPECT_EQ(VNTgetray(env, lp, y.data()), VNTERR_NOT_UNBOUNDED);
    }
}

TEST_F(Farkas, RefusedWithoutDualInfeasibleResult) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  double proof = 0;
  EXPECT_EQ(VNTdualfarkas(env, lp, nullptr, &proof), VNTERR_NOT_DUAL_UNBOUNDED);  // nothing solved
  dense_lp p = infeasible_lps()[0];
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  EXPECT_EQ(VNTdualfarkas(env, lp, nullptr, &proof), VNTERR_NOT_DUAL_UNBOUNDED);  // primal simplex result
  ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(VNTdualfarkas(env, lp, nullptr, &proof), VNTERR_NOT_DUAL_UNBOUNDED);  // optimal
  EXPECT_NE(errors.find("VANTO Error  1265: Dual unbounded solution required.\n"), std::string::npos);
  EXPECT_EQ(VNTdualfarkas(nullptr, lp, nullptr, &proof), VNTERR_NO_ENVIRONMENT);
}

// Unbounded LPs: the ray is a direction of the feasible set's recession cone
// along which the objective improves.
std::vector<dense_lp> unbounded_lps() { return lps_with_status(2); }

using Ray = LpOptTest;

// z is a direction of the feasible set's recession cone of p, not zero,
// along which the objective improves.
void expect_ray(const dense_lp &p, const std::vector<double> &z) {
  const size_t m = p.rhs.size(), n = p.obj.size();
  double cz = 0, size = 0;
  for (size_t j = 0; j < n; ++j) {
    cz += p.obj[j] * z[j];
    size = std::max(size, std::fabs(z[j]));
    if (p.lb[j] > -INF) { EXPECT_GE(z[j], -1e-9) << "column " << j; }
    if (p.ub[j] < INF) { EXPECT_LE(z[j], 1e-9) << "column " << j; }
  }
  EXPECT_GT(size, 1e-6);  // a direction, not the zero vector
  EXPECT_LT(p.objsen * cz, -1e-9);
  for (size_t i = 0; i < m; ++i) {
    double az = 0;
    for (size_t j = 0; j < n; ++j) az += p.a[i][j] * z[j];
    const char s = p.sense[i];
    if (s == 'L') { EXPECT_LE(az, 1e-9) << "row " << i; }
    if (s == 'G') { EXPECT_GE(az, -1e-9) << "row " << i; }
    if (s == 'E' || s == 'R') { EXPECT_NEAR(az, 0, 1e-9) << "row " << i; }
  }
}

// The optimizers that can end an LP unbounded. The dual simplex ends one
// through its primal clean-up and keeps the direction in its own state;
// the barrier's dual crossover and the LP optimizer's automatic and
// concurrent choices end with the dual simplex here. Sifting ends one on
// its working problem and proves it with the primal simplex on the
// problem's own columns.
struct ray_road {
  const char *name;
  int method;  // VNT_PARAM_LPMETHOD for VNTlpopt; -1 VNTprimopt, -2 VNTdualopt, -3 VNThybbaropt dual
};
const ray_road k_ray_roads[] = {
    {"VNTprimopt", -1},         {"VNTdualopt", -2},          {"VNThybbaropt dual", -3},
    {"VNTlpopt automatic", VNT_ALG_AUTOMATIC}, {"VNTlpopt dual", VNT_ALG_DUAL},
    {"VNTlpopt barrier, dual crossover", VNT_ALG_BARRIER}, {"VNTlpopt concurrent", VNT_ALG_CONCURRENT},
    {"VNTlpopt sifting", VNT_ALG_SIFTING},
};

int solve_by(VNTENVptr env, VNTLPptr lp, const ray_road &o) {
  if (o.method == -1) return VNTprimopt(env, lp);
  if (o.method == -2) return VNTdualopt(env, lp);
  if (o.method == -3) return VNThybbaropt(env, lp, VNT_ALG_DUAL);
  if (int st = VNTsetintparam(env, VNT_PARAM_LPMETHOD, o.method)) return st;
  if (int st = VNTsetintparam(env, VNT_PARAM_BARCROSSALG, 2)) return st;
  return VNTlpopt(env, lp);
}

// Presolve cannot settle an LP whose every column is held by a row in the
// improving direction (max x1 + x2 + x3 with x1 - x2 + x3 <= 1,
// -x1 + x2 + x3 <= 1, x1 + x2 - 2 x3 >= 1; unbounded along (1, 1, 0)): the
// solve that ends the road runs on the user's columns and keeps its proof.
dense_lp unbounded_past_presolve() {
  dense_lp p;
  p.name = "unbounded_past_presolve";
  p.objsen = -1;
  p.obj = {1, 1, 1};
  p.lb = {0, 0, 0};
  p.ub = {INF, INF, INF};
  p.a = {{1, -1, 1}, {-1, 1, 1}, {1, 1, -2}};
  p.rhs = {1, 1, 1};
  p.sense = "LLG";
  p.status = VNT_STAT_UNBOUNDED;
  return p;
}

TEST_F(Ray, DirectionIsFeasibleAndImproving) {
  struct ray_lp {
    dense_lp p;
    int scaind, presolve;
  };
  std::vector<ray_lp> lps;
  for (int scaind : {-1, 1})
    for (const dense_lp &p : unbounded_lps()) lps.push_back({p, scaind, 0});
  for (int presolve : {1, 0}) lps.push_back({unbounded_past_presolve(), 1, presolve});
  for (const ray_road &o : k_ray_roads)
    for (const ray_lp &c : lps) {
      SCOPED_TRACE(c.p.name + (c.scaind == 1 ? " scaled, " : " unscaled, ") + (c.presolve ? "presolve on, " : "") +
                   o.name);
      reload(c.p, c.scaind);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.presolve), 0);
      ASSERT_EQ(solve_by(env, lp, o), 0);
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_UNBOUNDED);
      std::vector<double> z(c.p.obj.size(), 99);
      ASSERT_EQ(VNTgetray(env, lp, z.data()), 0);
      expect_ray(c.p, z);
    }
}

TEST_F(Ray, RefusedUnlessUnbounded) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  std::vector<double> z(2, 7);
  EXPECT_EQ(VNTgetray(env, lp, z.data()), VNTERR_NOT_UNBOUNDED);
  EXPECT_EQ(z, (std::vector<double>{7, 7}));
  EXPECT_EQ(VNTgetray(env, lp, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetray(env, nullptr, z.data()), VNTERR_NO_PROBLEM);
}

// Row weights: method 2 is 1 + |B^-T v_B|^2 against a dense reference from
// the rows of the inverse; a row on nonbasic columns only weighs exactly 1;
// method 3 with both columns basic and both slacks nonbasic is 2 + |y|^2 +
// |y|^2 (the reduced row is -y on the slacks), twice the full weight; the
// codes and the warning.
TEST_F(Ray, RowWeights) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  dense_lp p = lp_table()[0];
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  const int m = 2;
  std::vector<int> head(m);
  ASSERT_EQ(VNTgetbhead(env, lp, head.data(), nullptr), 0);
  std::vector<std::vector<double>> y(m, std::vector<double>(m));
  for (int q = 0; q < m; ++q) ASSERT_EQ(VNTbinvrow(env, lp, q, y[size_t(q)].data()), 0);
  // Row 0: 2x + 5y; row 1: an entry on column 0 only.
  const int beg[] = {0, 2, 3}, ind[] = {0, 1, 0};
  const double val[] = {2, 5, -1};
  std::vector<double> w2(2), w3(2);
  ASSERT_EQ(VNTgetweight(env, lp, 2, beg, ind, val, w2.data(), 2), 0);
  ASSERT_EQ(VNTgetweight(env, lp, 2, beg, ind, val, w3.data(), 3), 0);
  for (int t = 0; t < 2; ++t) {
    std::vector<double> v(m, 0.0);
    for (int e = beg[t]; e < beg[t + 1]; ++e)
      for (int q = 0; q < m; ++q)
        if (head[size_t(q)] == ind[e]) v[size_t(q)] = val[e];
    double want = 1;
    for (int i = 0; i < m; ++i) {
      double r = 0;
      for (int q = 0; q < m; ++q) r += v[size_t(q)] * y[size_t(q)][size_t(i)];
      want += r * r;
    }
    EXPECT_NEAR(w2[size_t(t)], want, 1e-9) << "row " << t;
    EXPECT_NEAR(w3[size_t(t)], 2 * want, 1e-9) << "row " << t;
  }
  // Both columns are basic at the optimum; a row on the slacks only.
  const int sbeg[] = {0, 1}, sind[] = {3};
  const double sval[] = {4};
  double w = 0;
  ASSERT_EQ(VNTgetweight(env, lp, 1, sbeg, sind, sval, &w, 2), 0);
  EXPECT_EQ(w, 1.0);
  ASSERT_EQ(VNTgetweight(env, lp, 0, nullptr, nullptr, nullptr, nullptr, 2), 0);
  EXPECT_NE(warnings.find("Warning:  No weights computed.\n"), std::string::npos);
  EXPECT_EQ(VNTgetweight(env, lp, 1, beg, ind, val, &w, 1), VNTERR_PRIIND);
  EXPECT_EQ(VNTgetweight(env, lp, -1, beg, ind, val, &w, 2), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTgetweight(env, lp, 1, beg, nullptr, val, &w, 2), VNTERR_NULL_POINTER);
  const int far[] = {99};
  EXPECT_EQ(VNTgetweight(env, lp, 1, sbeg, far, sval, &w, 2), VNTERR_COL_INDEX_RANGE);
  const int64_t lbeg[] = {0, 2};
  EXPECT_EQ(VNTLgetweight(env, lp, 1, lbeg, ind, val, &w, 2), 0);
  EXPECT_NEAR(w, w2[0], 1e-12);
}

// The infeasible netlib instances: the dual simplex's certificate proves
// infeasibility on each.
class FarkasNetlib : public ::testing::TestWithParam<optimal_row> {};

std::vector<optimal_row> infeasible_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir)) {
    if (r.set != "netlib-infeas" || !r.infeasible()) continue;
#if defined(VANTO_SANITIZER_ADDRESS)
    // Under the sanitizers only the smaller files run.
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(dir) / r.file, ec);
    if (ec || size > 150000) continue;
#endif
    out.push_back(r);
  }
  return out;
}

TEST_P(FarkasNetlib, ProofIsPositive) {
  const optimal_row &c = GetParam();
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  VNTLPptr lp = VNTcreateprob(env, &st, c.name.c_str());
  const std::string path = (std::filesystem::path(vanto_data_dir()) / c.file).string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  const int m = VNTgetnumrows(env, lp);
  std::vector<double> y(static_cast<size_t>(m));
  double proof = 0;
  if (lp->soln->method == 2) {
    ASSERT_EQ(VNTdualfarkas(env, lp, y.data(), &proof), 0);
    EXPECT_GT(proof, 1e-7);
  } else {
    // Dual infeasible too: the primal simplex proved the infeasibility.
    EXPECT_EQ(VNTdualfarkas(env, lp, y.data(), &proof), VNTERR_NOT_DUAL_UNBOUNDED);
  }
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(Instances, FarkasNetlib, ::testing::ValuesIn(infeasible_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &info) {
                           std::string n = info.param.name;
                           for (char &ch : n)
                             if (!std::isalnum((unsigned char)ch)) ch = '_';
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FarkasNetlib);

TEST(FarkasNetlibData, Present) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR): infeasible set skipped";
  EXPECT_FALSE(infeasible_rows().empty());
}

}  // namespace
