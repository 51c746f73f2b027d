// The node LPs of the search end without the measure in the user's terms
// (and on their updated factor) while their tolerances hold. An integral
// node LP is measured before its point becomes an incumbent: on dsbmip a
// node LP whose scaled solution met every tolerance violated a row of the
// model by 2.3e-4 unscaled, and the search reported that point as optimal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"
#include "../mip_pointcheck.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"

namespace {

class IncumbentCheckMiplib : public ::testing::TestWithParam<const char *> {};

TEST_P(IncumbentCheckMiplib, OptimaMeetTheModel) {
  const std::string dir = vanto_data_dir();
  const std::string name = GetParam();
  if (dir.empty()) GTEST_SKIP() << "miplib data not found (VANTO_DATA_DIR)";
  double optimum = 0;
  bool known = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.name == name && r.known()) optimum = r.optimum(), known = true;
  ASSERT_TRUE(known) << name;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/" + name + ".mps").c_str(), nullptr), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int stat = VNTgetstat(env, lp);
  EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> x(static_cast<size_t>(n));
  double z = 0;
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_TRUE(mip_test_point_check(env, lp, x.data(), z));
  EXPECT_NEAR(z, optimum, 1e-4 * std::max(1.0, std::fabs(optimum)));
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(Models, IncumbentCheckMiplib, ::testing::Values("dsbmip", "bell5", "egout", "p0282", "vpm2"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
