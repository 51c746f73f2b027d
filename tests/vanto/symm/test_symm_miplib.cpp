// Symmetric MIPLIB instances under every symmetry setting: the optimum is
// reached and the solution passes a check against the model file, read
// here by the tests' own reader. A data suite (optimized build only).
#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/env.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "prob_test_env.h"
#include "symm/symm_detect.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

class SymmMiplib : public ProbLpEnv, public ::testing::WithParamInterface<const char *> {};

TEST_P(SymmMiplib, EverySymmetrySettingReachesTheOptimum) {
  // stein45 and 10teams take minutes per setting with this search.
  if (std::string(GetParam()) != "stein27" && !std::getenv("VANTO_MIPLIB_ALL"))
    GTEST_SKIP() << GetParam() << ": minutes of MIP solves, run with VANTO_MIPLIB_ALL set";
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "MIPLIB data not found";
  const std::string f = dir + "/miplib/" + GetParam() + ".mps";
  double opt = 0;
  bool known = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.name == GetParam() && r.known()) opt = r.optimum(), known = true;
  const mps_model model = mps_read(f);
  if (!model.error.empty() || !known) GTEST_SKIP() << "missing " << f;
  // On four workers (each with a copy of the symmetry record), every
  // setting reaches the optimum too, and a deterministic search repeats.
  int nodes4 = -1;
  for (auto [symmetry, threads] : {std::pair{0, 1}, std::pair{-1, 1}, std::pair{1, 1}, std::pair{2, 1},
                                   std::pair{4, 1}, std::pair{5, 1}, std::pair{-1, 4}, std::pair{-1, 4},
                                   std::pair{5, 4}}) {
    threads = threads;
    SCOPED_TRACE(testing::Message() << "SYMMETRY " << symmetry << ", threads " << threads);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, symmetry), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int s = VNTgetstat(env, lp);
    EXPECT_TRUE(s == 101 || s == 102) << s;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, opt, 1e-6 * (1 + std::fabs(opt)));
    std::vector<double> x(model.obj.size());
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    EXPECT_NEAR(model.objective(x.data()), opt, 1e-6 * (1 + std::fabs(opt)));
    EXPECT_LE(model.violation(x.data()), 1e-6);
    EXPECT_LE(model.fractionality(x.data()), 1e-5);
    if (threads > 1 && symmetry == -1) {
      if (nodes4 >= 0) {
        EXPECT_EQ(VNTgetnodecnt(env, lp), nodes4) << "a repeat";
      }
      nodes4 = VNTgetnodecnt(env, lp);
    }
    const symmdetectstats &ds = symm_last_detect_stats(env);
    EXPECT_EQ(ds.rejected, 0);
    printf("%s SYMMETRY %d: structures %d blocks %lld ln|G| %.2f detect %.3fs\n", GetParam(), symmetry,
           ds.structures, (long long)ds.blocks, ds.lngroup, ds.seconds);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SymmMiplib, ::testing::Values("stein27", "stein45", "10teams"));

}  // namespace
