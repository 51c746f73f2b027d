// A user cutoff at the optimum of a presolved MIP, through VNTmipopt: the
// reduced search meets the cutoff on its own objective, and the point it
// maps back is judged again on the user's objective, which can differ by a
// rounding. Whatever the side the rounding falls on, the answer is either an
// optimum with a point (checked against the model file by the independent
// reader, its objective the published optimum and within the cutoff) or a
// proof that nothing beats the cutoff; never an optimal status without a
// point. Presolve on and off, 1 and several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data_model.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

class MipPresolveCutoffMiplib : public ProbLpEnv, public ::testing::WithParamInterface<const char *> {};

TEST_P(MipPresolveCutoffMiplib, CutoffAtTheOptimumKeepsThePoint) {
  const std::string dir = vanto_data_dir();
  const std::string name = GetParam();
  const std::filesystem::path f = std::filesystem::path(dir.empty() ? "." : dir) / "miplib" / (name + ".mps");
  if (dir.empty() || !std::filesystem::exists(f)) GTEST_SKIP() << "MIPLIB file not found: " << f;
  const auto optima = optimal_values(dir, "miplib");
  ASSERT_TRUE(optima.count(name)) << name << " has no published optimum";
  const mps_model model = mps_read(f.string());
  ASSERT_TRUE(model.error.empty()) << model.error;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  const int sense = model.maximize ? -1 : 1;
  // The optimum without a cutoff, to the digits the cutoffs need (the
  // published value may be rounded).
  double zstar = NAN;
  {
    int st = 0;
    lp = VNTcreateprob(env, &st, name.c_str());
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetobjval(env, lp, &zstar), 0);
    EXPECT_NEAR(zstar, optima.at(name), 1e-6 * (1 + std::fabs(zstar)));
  }
  // Cutoffs at the optimum, a rounding to either side of it, and clearly
  // below it (nothing beats that one).
  for (const double rel : {0.0, -1e-13, 1e-13, -1e-7})
    for (const int preind : {1, 0})
      for (const int threads : {1, 3}) {
        const double cut = zstar + sense * rel * (1 + std::fabs(zstar));
        SCOPED_TRACE(testing::Message() << name << " cutoff " << rel << " presolve " << preind << " threads "
                                        << threads);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        ASSERT_EQ(VNTsetdblparam(env, sense > 0 ? VNT_PARAM_CUTUP : VNT_PARAM_CUTLO, cut), 0);
        if (lp) VNTfreeprob(env, &lp);
        int st = 0;
        lp = VNTcreateprob(env, &st, name.c_str());
        ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        const int stat = VNTgetstat(env, lp);
        double z = NAN;
        const bool has = VNTgetobjval(env, lp, &z) == 0;
        if (stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) {
          ASSERT_TRUE(has) << "optimal status " << stat << " without a point";
          const int n = VNTgetnumcols(env, lp);
          std::vector<double> x(static_cast<size_t>(n));
          std::vector<std::string> names;
          ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
          ASSERT_NO_FATAL_FAILURE(read_column_names(env, lp, &names));
          const mip_check_result r = mip_check_point(model, names, x, z);
          EXPECT_TRUE(r.ok) << r.why;
          EXPECT_NEAR(r.objective, zstar, 1e-6 * (1 + std::fabs(zstar)));
          EXPECT_LE(sense * (r.objective - cut), 1e-6 * (1 + std::fabs(zstar)));
        } else {
          // Only a cutoff below the optimum leaves nothing to find.
          EXPECT_LT(rel, 0.0) << "status " << stat;
          EXPECT_TRUE(stat == VNTMIP_INFEASIBLE || stat == VNTMIP_INForUNBD) << stat;
          EXPECT_FALSE(has);
        }
      }
}

INSTANTIATE_TEST_SUITE_P(Models, MipPresolveCutoffMiplib, ::testing::Values("p0033", "egout", "gr4x6", "bell5"),
                         [](const testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
