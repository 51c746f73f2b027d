// Whole-problem propagation on the MIPLIB instances of the shared data
// sets: status 0, the LP relaxation over the propagated bounds never above
// the optimum on record (1e-6 relative), and a second run gives the same
// bounds, flags and ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data_model.h"
#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_propagate.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Called while the suites are registered, before any test runs. Without a data directory it
// returns an empty list, so the suite gets no instances instead of failing.
std::vector<optimal_row> miplib_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set == "miplib") out.push_back(row);
  }
  return out;
}

class MippreMiplib : public ::testing::TestWithParam<optimal_row> {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  }
  void TearDown() override {
    // The problem goes before the environment it belongs to; lp is still null when SetUp or the
    // read failed early.
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

TEST_P(MippreMiplib, PropagatedBoundsKeepTheOptimum) {
  const optimal_row &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(read_data_model(env, c, &lp));
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);

  std::vector<double> lb[2], ub[2];
  std::vector<int32_t> flags[2];
  uint64_t ticks[2];
  // Both runs see the same problem, since the propagated bounds go to these arrays and reach lp
  // only after the loop. The clock keeps counting across calls, hence the difference.
  for (int run = 0; run < 2; ++run) {
    lb[run].assign(size_t(n), 0);
    ub[run].assign(size_t(n), 0);
    flags[run].assign(size_t(m), 0);
    const uint64_t t0 = env_clock(env)->count;
    ASSERT_EQ(mippre_propagate_problem_bounds(env, lp, lb[run].data(), ub[run].data(), flags[run].data()), 0);
    ticks[run] = env_clock(env)->count - t0;
  }
  // Compares bit patterns, so even 0.0 against -0.0 counts as a change.
  EXPECT_EQ(std::memcmp(lb[0].data(), lb[1].data(), sizeof(double) * size_t(n)), 0);
  EXPECT_EQ(std::memcmp(ub[0].data(), ub[1].data(), sizeof(double) * size_t(n)), 0);
  EXPECT_EQ(flags[0], flags[1]);
  EXPECT_EQ(ticks[0], ticks[1]);
  // Two runs that charge nothing would also agree.
  EXPECT_GT(ticks[0], 0u);

  // The LP relaxation over the propagated bounds.
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
  std::vector<char> lo(static_cast<size_t>(n), 'L'), up(static_cast<size_t>(n), 'U');
  ASSERT_EQ(VNTchgbds(env, lp, n, idx.data(), lo.data(), lb[0].data()), 0);
  ASSERT_EQ(VNTchgbds(env, lp, n, idx.data(), up.data(), ub[0].data()), 0);
  // Dropping integrality can only improve the objective, so a value worse than the recorded
  // optimum, or an infeasible LP, means that propagation cut off the optimal points.
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  // Relative for large optima, absolute near zero: 3000 allows 0.003, 0 allows 1e-6.
  const double opt = c.optimum(), tol = 1e-6 * std::max(1.0, std::fabs(opt));
  if (c.sense == "max") {
    EXPECT_GE(obj, opt - tol);
  } else {
    EXPECT_LE(obj, opt + tol);
  }
}

INSTANTIATE_TEST_SUITE_P(Instances, MippreMiplib, ::testing::ValuesIn(miplib_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &info) {
                           // Test names may hold only letters, digits and underscores, and must
                           // stay distinct after the replacement.
                           std::string n = info.param.name;
                           std::replace_if(
                               n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
                           return n;
                         });
// GoogleTest otherwise reports a parameterised suite without instances as a failure, which would
// happen on machines without the data.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MippreMiplib);

TEST(MippreMiplibData, Present) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR): MIPLIB suite skipped";
  // Catches a record that lost instances, which the suite above would silently run without.
  EXPECT_EQ(miplib_rows().size(), 40u);
}

}  // namespace
