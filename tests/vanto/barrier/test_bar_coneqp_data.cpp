// The Maros-Meszaros QPs rewritten as QCPs: the objective's 1/2 x'Qx moves
// into the constraint 1/2 x'Qx - t <= 0 over a new column t of cost 1, and
// VNTbaropt must reach the published optimum through the cone barrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// The whole set; values (Q is not convex) must be refused with 5002 before
// any iteration, as on the QP form. The objective constants of gouldqp3, hs268 and s268 enter as
// a column fixed at 1; in hs268 and s268 it cancels the rest to an optimum
// near 0 (absolute comparison), which the barrier reaches on its second run
// with the split free columns held back.
// qforplan and qgfrdxpn (an epigraph near 1e10 and 1e11 split into a
// rotated cone's head and member) solve on the second run with the pair
// rotated into balance.
std::vector<std::string> qp_models() {
  return {"aug3dcqp", "aug3dqp", "cont-050", "cvxqp1_m", "cvxqp1_s", "cvxqp2_m", "cvxqp2_s", "cvxqp3_m",
          "cvxqp3_s", "dpklo1", "dual1", "dual2", "dual3", "dual4", "dualc1", "dualc2",
          "dualc5", "dualc8", "genhs28", "gouldqp2", "gouldqp3", "hs118", "hs21", "hs268", "hs35", "hs35mod",
          "hs51", "hs52", "hs53", "hs76", "ksip", "laser", "lotschd", "mosarqp1",
          "primal1", "primal2", "primalc1", "primalc2", "primalc5", "primalc8", "qadlittl", "qafiro",
          "qbandm", "qbeaconf", "qbore3d", "qbrandy", "qetamacr", "qfffff80", "qforplan", "qgfrdxpn", "qgrow7", "qisrael",
          "qpcblend", "qpcboei1", "qpcboei2", "qpcstair", "qptest", "qrecipe", "qsc205", "qscagr7",
          "qscfxm1", "qscorpio", "qscsd1", "qsctap1", "qshare1b", "qshare2b", "qstair", "qstandat",
          "s268", "tame", "values", "zecevic2"};
}

class ConeMarosMeszaros : public ::testing::TestWithParam<std::string> {
 protected:
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    lp = VNTcreateprob(env, &st, "mm");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
};

TEST_P(ConeMarosMeszaros, QcpFormReachesTheOptimum) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::string name = GetParam();
  double z = NAN;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "qp" && r.name == name && r.known()) z = r.optimum();
  if (std::isnan(z)) GTEST_SKIP() << name << ": no known optimum";
  const std::string file = (std::filesystem::path(dir) / "qp" / (name + ".qps")).string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  const int n = VNTgetnumcols(env, lp);
  // Q, then the problem without it plus the column t and the constraint.
  const int qnz = VNTgetnumqpnz(env, lp);
  std::vector<int> beg(size_t(n) + 1), ind(size_t(qnz) + 1);
  std::vector<double> val(size_t(qnz) + 1);
  int got = 0, surplus = 0;
  ASSERT_EQ(VNTgetquad(env, lp, &got, beg.data(), ind.data(), val.data(), qnz, &surplus, 0, n - 1), 0);
  beg[size_t(n)] = got;
  std::vector<int> qr, qc;
  std::vector<double> qv;
  for (int j = 0; j < n; ++j)
    for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) {
      qr.push_back(ind[size_t(k)]);
      qc.push_back(j);
      qv.push_back(0.5 * val[size_t(k)]);
    }
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  const double one = 1.0, zero = 0.0, inf = 1e20;
  ASSERT_EQ(VNTnewcols(env, lp, 1, &one, &zero, &inf, nullptr, nullptr), 0);
  const int t = n;
  const double minus1 = -1.0;
  // The file's objective constant (which the reader drops) as a column
  // fixed at 1: the optimum is then the published one, and the barrier
  // must reach it to 1e-6 also where the constant nearly cancels the rest.
  const double constant = mps_objective_constant(file);
  if (constant != 0.0) {
    ASSERT_EQ(VNTnewcols(env, lp, 1, &constant, &one, &one, nullptr, nullptr), 0);
  }
  ASSERT_EQ(VNTaddqconstr(env, lp, 1, int(qv.size()), 0.0, 'L', &t, &minus1, qr.data(), qc.data(), qv.data(), "obj"),
            0);
  // The factor's dense blocks by the library's own kernels (hidden 3026 = 1):
  // OpenBLAS picks its kernels by processor and rounds differently with each,
  // and near the optimum of these models the iterations are sensitive enough
  // that the outcome would depend on the machine.
  ASSERT_EQ(VNTsetintparam(env, 3026, 1), 0);
  const int rc = VNTbaropt(env, lp);
  if (name == "values") {
    EXPECT_EQ(rc, VNTERR_Q_NOT_POS_DEF);
    EXPECT_EQ(VNTgetbaritcnt(env, lp), 0);
    return;
  }
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(VNTgetstat(env, lp), 1);
  double obj = 0.0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  const double tol = optimal_absolute(name) ? 1e-6 : 1e-6 * std::max(1.0, std::fabs(z));
  std::printf("%s: status %d, %d iterations, objective %.10g\n", name.c_str(), VNTgetstat(env, lp),
              VNTgetbaritcnt(env, lp), obj);
  EXPECT_NEAR(obj, z, tol) << name << " status " << VNTgetstat(env, lp) << " iterations " << VNTgetbaritcnt(env, lp);
}

INSTANTIATE_TEST_SUITE_P(Qp, ConeMarosMeszaros, ::testing::ValuesIn(qp_models()),
                         [](const ::testing::TestParamInfo<std::string> &i) {
                           std::string s = i.param;
                           std::replace(s.begin(), s.end(), '-', '_');
                           return s;
                         });

// The QP form itself: VNTbaropt on a convex Q off the diagonal (through the
// QP presolve's separable form) ends optimal at the published optimum, with
// the default solution target and with the optimal one (1), and with
// presolve off as well as on.
class BarrierMarosMeszaros : public ConeMarosMeszaros {};

TEST_P(BarrierMarosMeszaros, ConvexQOffTheDiagonalEndsOptimal) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::string name = GetParam();
  const std::map<std::string, double> known = optimal_values(dir, "qp");
  ASSERT_TRUE(known.count(name)) << name << ": no known optimum";
  const double z = known.at(name);
  const std::string file = (std::filesystem::path(dir) / "qp" / (name + ".qps")).string();
  ASSERT_EQ(mps_objective_constant(file), 0.0);
  for (int preind : {1, 0})
    for (int target : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "presolve " << preind << ", solution target " << target);
      ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLUTIONTARGET, target), 0);
      ASSERT_EQ(VNTbaropt(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      double obj = 0.0;
      ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
      EXPECT_NEAR(obj, z, 1e-6 * std::max(1.0, std::fabs(z)));
    }
}

INSTANTIATE_TEST_SUITE_P(Qp, BarrierMarosMeszaros,
                         ::testing::Values("cvxqp1_s", "cvxqp2_s", "cvxqp3_s", "qafiro", "dualc1", "primalc1",
                                           "genhs28", "qadlittl", "qshare2b"),
                         [](const ::testing::TestParamInfo<std::string> &i) { return i.param; });

}  // namespace
