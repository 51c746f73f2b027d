// The QP simplex on the Maros-Meszaros set through VNTqpopt (QPMETHOD 1
// primal, 2 dual, presolve off): status 1 with the published objective and
// a solution that passes an independent KKT check, VALUES (not convex)
// refused with 5002, and never an optimal status with a wrong objective.
// A fast subset runs with the unit tests, the whole set in the data suite,
// and some instances again with their rows and columns in another order
// (the objective reported is the one of the point returned).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "prob_permute.h"
#include "qp_kkt_check.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Instances the primal method does not solve yet: each ends with a status
// that does not claim optimality (6) and the test only checks that.
const std::set<std::string> kPrimalOpen = {};

struct qp_case {
  optimal_row row;
  int method;
  bool permuted = false;
};
void PrintTo(const qp_case &c, std::ostream *os) {
  *os << c.row.name << " method " << c.method << (c.permuted ? " permuted" : "");
}

std::vector<qp_case> cases(const std::set<std::string> *only, bool permuted = false) {
  std::vector<qp_case> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir)) {
    if (r.set != "qp" || (only && !only->count(r.name))) continue;
    for (int method : {1, 2}) out.push_back({r, method, permuted});
  }
  return out;
}

void solve_and_check(const qp_case &c) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data)";
  const std::string path = dir + "/" + c.row.file;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  VNTsetintparam(env, VNT_PARAM_QPMETHOD, c.method);
  VNTLPptr lp = VNTcreateprob(env, &st, "qp");
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  if (c.permuted) {
    VNTLPptr p = prob_permuted_copy(env, lp, 12345, &st);
    ASSERT_NE(p, nullptr) << "status " << st;
    VNTfreeprob(env, &lp);
    lp = p;
  }
  const int rc = VNTqpopt(env, lp);
  if (c.row.name == "values") {
    EXPECT_EQ(rc, VNTERR_Q_NOT_POS_DEF);
    double obj = 0;
    EXPECT_NE(VNTgetobjval(env, lp, &obj), 0);
  } else {
    ASSERT_EQ(rc, 0);
    const int stat = VNTgetstat(env, lp);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    obj += mps_objective_constant(path);
    const double ref = c.row.optimum();
    const double err = optimal_absolute(c.row.name) ? std::fabs(obj - ref) : std::fabs(obj - ref) / std::fmax(1.0, std::fabs(ref));
    // Never optimal with a wrong objective.
    if (stat == VNT_STAT_OPTIMAL) {
      EXPECT_LE(err, 1e-6) << "objective " << obj << " reference " << ref;
    }
    if (c.method == 1 && kPrimalOpen.count(c.row.name)) {
      EXPECT_NE(stat, VNT_STAT_OPTIMAL) << "solved now: take it off the open list";
    } else {
      EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
    }
    if (stat == VNT_STAT_OPTIMAL) {
      const qp_kkt_report k = qp_kkt_check(env, lp);
      EXPECT_LE(k.primal, 1e-6);
      EXPECT_LE(k.bounds, 1e-6);
      EXPECT_LE(k.station, 1e-6);
      EXPECT_LE(k.sign, 1e-6);
      EXPECT_NEAR(k.objective + mps_objective_constant(path), obj, 1e-6 * std::fmax(1.0, std::fabs(obj)));
    }
  }
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

const std::set<std::string> kFast = {"hs21", "hs35", "hs76", "hs118", "qafiro", "genhs28", "dualc1", "cvxqp1_s",
                                     "qpcblend"};

class QpSimplexFast : public ::testing::TestWithParam<qp_case> {};
TEST_P(QpSimplexFast, SolvesToThePublishedOptimum) { solve_and_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Subset, QpSimplexFast, ::testing::ValuesIn(cases(&kFast)),
                         [](const auto &i) { return i.param.row.name + "_m" + std::to_string(i.param.method); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QpSimplexFast);

class QpSimplexData : public ::testing::TestWithParam<qp_case> {};
TEST_P(QpSimplexData, SolvesToThePublishedOptimum) { solve_and_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(MarosMeszaros, QpSimplexData, ::testing::ValuesIn(cases(nullptr)), [](const auto &i) {
  std::string n = i.param.row.name + "_m" + std::to_string(i.param.method);
  for (char &ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QpSimplexData);

// cont-050 in another order ended optimal at the optimum with an objective
// 2.5e-5 (primal) and 5e-5 (dual) off: the value came from the duality
// identity of the final basis, not from the point.
const std::set<std::string> kPermuted = {"cont-050", "hs118", "qpcblend", "dualc1"};
class QpSimplexPermutedData : public ::testing::TestWithParam<qp_case> {};
TEST_P(QpSimplexPermutedData, SolvesToThePublishedOptimum) { solve_and_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(MarosMeszaros, QpSimplexPermutedData, ::testing::ValuesIn(cases(&kPermuted, true)),
                         [](const auto &i) {
                           std::string n = i.param.row.name + "_m" + std::to_string(i.param.method);
                           for (char &ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QpSimplexPermutedData);

}  // namespace
