// Memory emphasis: an optimal solution of the presolved problem that maps
// back to an optimal basic solution is installed as the problem's solution
// without the clean-up simplex run. On netlib instances the result equals
// that of the normal road (the clean-up run after unpresolve), for both
// simplex optimizers; the installation itself reports whether it took
// place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "lp/lpopt_starts.h"
#include "optimal_tsv.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct road_result {
  int stat = 0, iterations = 0;
  double obj = 0;
  std::vector<double> x, pi;
};

class PresolvedStartNetlib : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }

  road_result solve(bool primal, int memory) {
    road_result r;
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, memory), 0);
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, GetParam().c_str());
    EXPECT_EQ(st, 0);
    const std::string path = (std::filesystem::path(vanto_data_dir()) / "netlib" / (GetParam() + ".mps")).string();
    EXPECT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    EXPECT_EQ(primal ? VNTprimopt(env, lp) : VNTdualopt(env, lp), 0);
    r.stat = VNTgetstat(env, lp);
    r.iterations = VNTgetitcnt(env, lp);
    EXPECT_EQ(VNTgetobjval(env, lp, &r.obj), 0);
    r.x.resize(size_t(VNTgetnumcols(env, lp)));
    r.pi.resize(size_t(VNTgetnumrows(env, lp)));
    EXPECT_EQ(VNTgetx(env, lp, r.x.data(), 0, int(r.x.size()) - 1), 0);
    EXPECT_EQ(VNTgetpi(env, lp, r.pi.data(), 0, int(r.pi.size()) - 1), 0);
    VNTfreeprob(env, &lp);
    return r;
  }

  VNTENVptr env = nullptr;
};

TEST_P(PresolvedStartNetlib, MemoryEmphasisGivesTheNormalRoadsResult) {
  for (bool primal : {true, false}) {
    SCOPED_TRACE(primal ? "VNTprimopt" : "VNTdualopt");
    const road_result normal = solve(primal, 0), memory = solve(primal, 1);
    ASSERT_EQ(normal.stat, VNT_STAT_OPTIMAL);
    ASSERT_EQ(memory.stat, VNT_STAT_OPTIMAL);
    EXPECT_NEAR(memory.obj, normal.obj, 1e-9 * std::max(1.0, std::fabs(normal.obj)));
    double dx = 0, dpi = 0;
    for (size_t j = 0; j < normal.x.size(); ++j)
      dx = std::max(dx, std::fabs(memory.x[j] - normal.x[j]) / std::max(1.0, std::fabs(normal.x[j])));
    for (size_t i = 0; i < normal.pi.size(); ++i)
      dpi = std::max(dpi, std::fabs(memory.pi[i] - normal.pi[i]) / std::max(1.0, std::fabs(normal.pi[i])));
    EXPECT_LE(dx, 1e-6);
    EXPECT_LE(dpi, 1e-6);
    // No clean-up iterations beyond those of the presolved problem.
    EXPECT_LE(memory.iterations, normal.iterations);
  }
}

// The outcomes of the installation itself: 1 with memory emphasis off, -1
// while the presolved problem is not solved, 0 once its optimum maps back.
TEST_P(PresolvedStartNetlib, InstallsOnlyAnOptimalPresolvedSolution) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, GetParam().c_str());
  ASSERT_EQ(st, 0);
  const std::string path = (std::filesystem::path(vanto_data_dir()) / "netlib" / (GetParam() + ".mps")).string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_PRIMAL), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 0), 0);
  EXPECT_EQ(spx_start_from_presolved(env, lp, 1), 1);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 1), 0);
  EXPECT_EQ(spx_start_from_presolved(env, lp, 1), -1);
  ASSERT_EQ(VNTprimopt(env, const_cast<VNTLPptr>(red)), 0);
  ASSERT_EQ(VNTgetstat(env, red), VNT_STAT_OPTIMAL);
  ASSERT_EQ(spx_start_from_presolved(env, lp, 1), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0, redobj = 0;
  EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_EQ(VNTgetobjval(env, red, &redobj), 0);
  EXPECT_NEAR(obj, redobj, 1e-9 * std::max(1.0, std::fabs(redobj)));
  VNTfreeprob(env, &lp);
}

std::vector<std::string> instances() {
  if (vanto_data_dir().empty()) return {};
  return {"afiro", "adlittle", "sc205", "share2b", "israel"};
}

INSTANTIATE_TEST_SUITE_P(Instances, PresolvedStartNetlib, ::testing::ValuesIn(instances()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PresolvedStartNetlib);

}  // namespace
