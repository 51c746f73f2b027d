// Symmetry in the search at the default setting: node propagation lowers
// the upper bounds of blocks that stay interchangeable at a node to the
// smallest one of their class. On stein27 the tree gets smaller than with
// SYMMETRY 0 and the optimum on record stays, the final point checked by
// the file's own reader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "mip_check.h"
#include "optimal_tsv.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

class SymmNodes : public ProbLpEnv {};

// stein27: fewer nodes than with SYMMETRY 0, the optimum on record, the
// point checked by the file's own reader.
TEST_F(SymmNodes, SymmNodesMiplibStein27) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "MIPLIB data not found";
  const std::string file = dir + "/miplib/stein27.mps";
  const mps_model model = mps_read(file);
  double opt = 0;
  bool known = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.name == "stein27" && r.known()) opt = r.optimum(), known = true;
  if (!model.error.empty() || !known) GTEST_SKIP() << "missing " << file;
  long long nodes[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const int symmetry = k == 0 ? 0 : -1;
    SCOPED_TRACE(symmetry);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "stein27");
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, symmetry), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    const int n = VNTgetnumcols(env, lp);
    ASSERT_EQ(size_t(n), model.obj.size());
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    EXPECT_NEAR(model.objective(x.data()), opt, 1e-6);
    EXPECT_LE(model.violation(x.data()), 1e-6);
    EXPECT_LE(model.fractionality(x.data()), 1e-5);
    nodes[k] = VNTgetnodecnt(env, lp);
  }
  EXPECT_LT(nodes[1], nodes[0]);
}

}  // namespace
