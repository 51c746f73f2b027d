// VNTpresolve on the MIPLIB instances of the shared data sets: status 0,
// the LP relaxation of the reduced problem never better than the optimum
// on record (1e-6 relative), and a second run gives the same sizes and
// ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

std::vector<optimal_row> miplib_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &row : read_optimal_tsv(dir))
    if (row.set == "miplib") out.push_back(row);
  return out;
}

class MipPresolveMiplib : public ::testing::TestWithParam<optimal_row> {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

struct sizes {
  int rows = -1, cols = -1, nz = -1, ints = -1;
  uint64_t ticks = 0;
  bool operator==(const sizes &) const = default;
};

TEST_P(MipPresolveMiplib, ReducedRelaxationKeepsTheOptimum) {
  const optimal_row &c = GetParam();
  int st = 0;
  lp = VNTcreateprob(env, &st, c.name.c_str());
  ASSERT_EQ(st, 0);
  const std::string path = (std::filesystem::path(vanto_data_dir()) / c.file).string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  sizes run[2];
  for (sizes &s : run) {
    ASSERT_EQ(VNTfreepresolve(env, lp), 0);
    const uint64_t t0 = env_clock(env)->count;
    ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
    s.ticks = env_clock(env)->count - t0;
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    if (red) {
      s.rows = VNTgetnumrows(env, red);
      s.cols = VNTgetnumcols(env, red);
      s.nz = VNTgetnumnz(env, red);
      s.ints = VNTgetnumint(env, red) + VNTgetnumbin(env, red);
    }
  }
  EXPECT_EQ(run[0], run[1]);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  if (!red) return;  // solved by presolve
  // The relaxation of a copy of the reduced problem.
  VNTLPptr relax = VNTcloneprob(env, red, &st);
  ASSERT_NE(relax, nullptr);
  ASSERT_EQ(VNTchgprobtype(env, relax, VNTPROB_LP), 0);
  ASSERT_EQ(VNTlpopt(env, relax), 0);
  const int stat = VNTgetstat(env, relax);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, relax, &obj), 0);
  VNTfreeprob(env, &relax);
  ASSERT_EQ(stat, VNT_STAT_OPTIMAL);
  const double opt = c.optimum(), tol = 1e-6 * std::max(1.0, std::fabs(opt));
  if (c.sense == "max") {
    EXPECT_GE(obj, opt - tol);
  } else {
    EXPECT_LE(obj, opt + tol);
  }
}

INSTANTIATE_TEST_SUITE_P(Instances, MipPresolveMiplib, ::testing::ValuesIn(miplib_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &info) {
                           std::string n = info.param.name;
                           std::replace_if(
                               n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MipPresolveMiplib);

}  // namespace
