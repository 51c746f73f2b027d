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

#include "base/param.h"
#include "mps_text_model.h"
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

// Where the barrier's point breaks a row of the file by more than the
// feasibility tolerance, and the check on the user's problem reports it with
// status 5: qforplan's rows with small sides beside very large ones, which
// neither the iterations nor their last correction bring within 1e-6 of
// their size.
bool reported_unscaled(const std::string &name) { return name == "qforplan"; }

// The largest violation at x, each relative to its own size as the check on
// the user's problem measures it, of the file's rows and bounds (read from
// the text) and of the constraint 1/2 x'Qx - t <= 0 (triplets qr, qc, qv).
double worst_violation(const mps_text::model &m, const std::vector<double> &x, const std::vector<int> &qr,
                       const std::vector<int> &qc, const std::vector<double> &qv, int t) {
  const double worst = mps_text::relative_violation(m, x);
  long double q = -static_cast<long double>(x[size_t(t)]);
  double size = std::max(1.0, std::fabs(x[size_t(t)]));
  for (size_t k = 0; k < qv.size(); ++k) {
    const double term = qv[k] * x[size_t(qr[k])] * x[size_t(qc[k])];
    q += term;
    size = std::max(size, std::fabs(term));
  }
  return std::max(worst, static_cast<double>(q) / size);
}

// An environment, a problem, and the QCP form of a model of the set.
template <class Param>
class MarosMeszarosQcp : public ::testing::TestWithParam<Param> {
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
  // The file of model name, read into lp and rewritten into its QCP form:
  // Q out of the objective, a column t of cost 1 and the constraint
  // 1/2 x'Qx - t <= 0 (its triplets kept in qr, qc, qv).
  std::string file;
  int n = 0, t = 0;
  std::vector<int> qr, qc;
  std::vector<double> qv;
  void qcp_form(const std::string &dir, const std::string &name) {
    file = (std::filesystem::path(dir) / "qp" / (name + ".qps")).string();
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    n = VNTgetnumcols(env, lp);
    const int qnz = VNTgetnumqpnz(env, lp);
    std::vector<int> beg(size_t(n) + 1), ind(size_t(qnz) + 1);
    std::vector<double> val(size_t(qnz) + 1);
    int got = 0, surplus = 0;
    ASSERT_EQ(VNTgetquad(env, lp, &got, beg.data(), ind.data(), val.data(), qnz, &surplus, 0, n - 1), 0);
    beg[size_t(n)] = got;
    qr.clear();
    qc.clear();
    qv.clear();
    for (int j = 0; j < n; ++j)
      for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) {
        qr.push_back(ind[size_t(k)]);
        qc.push_back(j);
        qv.push_back(0.5 * val[size_t(k)]);
      }
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
    const double one = 1.0, zero = 0.0, inf = 1e20;
    ASSERT_EQ(VNTnewcols(env, lp, 1, &one, &zero, &inf, nullptr, nullptr), 0);
    t = n;
    const double minus1 = -1.0;
    // The file's objective constant (which the reader drops) as a column
    // fixed at 1: the optimum is then the published one, and the barrier
    // must reach it to 1e-6 also where the constant nearly cancels the rest.
    const double constant = mps_objective_constant(file);
    if (constant != 0.0) {
      ASSERT_EQ(VNTnewcols(env, lp, 1, &constant, &one, &one, nullptr, nullptr), 0);
    }
    ASSERT_EQ(
        VNTaddqconstr(env, lp, 1, int(qv.size()), 0.0, 'L', &t, &minus1, qr.data(), qc.data(), qv.data(), "obj"), 0);
  }
  // The largest violation of lp's point on the file (worst_violation).
  void point_violation(double *worst) {
    const mps_text::model m = mps_text::read(file);
    ASSERT_TRUE(m.ok) << file;
    ASSERT_EQ(int(m.lb.size()), n);
    std::vector<double> x(size_t(VNTgetnumcols(env, lp)));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    *worst = worst_violation(m, x, qr, qc, qv, t);
  }
};

using ConeMarosMeszaros = MarosMeszarosQcp<std::string>;

TEST_P(ConeMarosMeszaros, QcpFormReachesTheOptimum) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::string name = GetParam();
  double z = NAN;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "qp" && r.name == name && r.known()) z = r.optimum();
  if (std::isnan(z)) GTEST_SKIP() << name << ": no known optimum";
  qcp_form(dir, name);
  if (HasFatalFailure()) return;
  // The factor's dense blocks by the library's own kernels (hidden 3026 = 1):
  // OpenBLAS picks its kernels by processor and rounds differently with each,
  // and near the optimum of these models the iterations are sensitive enough
  // that the outcome would depend on the machine.
  ASSERT_EQ(VNTsetintparam(env, PRM_CHOL_KERNELS, 1), 0);
  const int rc = VNTbaropt(env, lp);
  if (name == "values") {
    EXPECT_EQ(rc, VNTERR_Q_NOT_POS_DEF);
    EXPECT_EQ(VNTgetbaritcnt(env, lp), 0);
    return;
  }
  ASSERT_EQ(rc, 0);
  // The point against the file's own rows and bounds: optimal only where it
  // meets them within 1e-6 of their size, else reported as status 5.
  double worst = 0.0;
  ASSERT_NO_FATAL_FAILURE(point_violation(&worst));
  const int stat = VNTgetstat(env, lp);
  if (reported_unscaled(name)) {
    EXPECT_EQ(stat, VNT_STAT_OPTIMAL_INFEAS);
  } else {
    EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
  }
  if (stat == VNT_STAT_OPTIMAL) {
    EXPECT_LE(worst, 1e-6);
  } else if (stat == VNT_STAT_OPTIMAL_INFEAS) {
    EXPECT_GT(worst, 1e-6);
  }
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

// The QCP forms through VNTqpopt or, with up to three columns of finite
// bounds made integer, through VNTmipopt (on models small enough for a
// search): an optimal status (1; 101 or 102) only at a point that meets the
// file's rows and bounds and the quadratic constraint within 1e-6 of their
// size (and is integral where asked), the unscaled-infeasibility status
// (5; 115) only at a point that breaks them.
struct entry_case {
  const char *name;
  bool mip;
};

using EntriesMarosMeszaros = MarosMeszarosQcp<entry_case>;

TEST_P(EntriesMarosMeszaros, OptimalOnlyAtAPointThatMeetsTheFile) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const entry_case c = GetParam();
  ASSERT_EQ(VNTsetintparam(env, PRM_CHOL_KERNELS, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_NO_FATAL_FAILURE(qcp_form(dir, c.name));
  std::vector<int> ints;
  if (c.mip) {
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    for (int j = 0; j < n && ints.size() < 3; ++j)
      if (lb[size_t(j)] > -1e20 && ub[size_t(j)] < 1e20 && ub[size_t(j)] > lb[size_t(j)]) ints.push_back(j);
    ASSERT_FALSE(ints.empty());
    const std::string types(ints.size(), 'I');
    ASSERT_EQ(VNTchgctype(env, lp, int(ints.size()), ints.data(), types.c_str()), 0);
  }
  ASSERT_EQ(c.mip ? VNTmipopt(env, lp) : VNTqpopt(env, lp), 0);
  const int stat = VNTgetstat(env, lp);
  double worst = 0.0;
  ASSERT_NO_FATAL_FAILURE(point_violation(&worst));
  if (c.mip) {
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    for (int j : ints) worst = std::max(worst, std::fabs(x[size_t(j)] - std::nearbyint(x[size_t(j)])));
  }
  const bool optimal = c.mip ? stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL : stat == VNT_STAT_OPTIMAL;
  const bool unscaled = stat == (c.mip ? VNTMIP_OPTIMAL_INFEAS : VNT_STAT_OPTIMAL_INFEAS);
  EXPECT_TRUE(optimal || unscaled) << stat;
  if (optimal) {
    EXPECT_LE(worst, 1e-6);
  } else if (unscaled) {
    EXPECT_GT(worst, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Qp, EntriesMarosMeszaros,
                         ::testing::Values(entry_case{"qforplan", false}, entry_case{"qgfrdxpn", false},
                                           entry_case{"qpcboei2", false}, entry_case{"qafiro", false},
                                           entry_case{"hs118", true}, entry_case{"dualc1", true},
                                           entry_case{"hs21", true}),
                         [](const ::testing::TestParamInfo<entry_case> &i) {
                           return std::string(i.param.name) + (i.param.mip ? "_mipopt" : "_qpopt");
                         });

}  // namespace
