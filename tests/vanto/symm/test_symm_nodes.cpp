// Symmetry in the search at the default setting: node propagation lowers
// the upper bounds of blocks that stay interchangeable at a node to the
// smallest one of their class. On stein27 the tree gets smaller than with
// SYMMETRY 0 and the optimum on record stays, the final point checked by
// the file's own reader.
//
// Orbit fixing (SYMMETRY 4) on a bin packing with identical bins: each
// item's assignment row lets one bin of the interchangeable ones take the
// item and the others not. On the presolved problem it runs before the root
// LP, without LP values; on the problem as given on the root LP solution.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "mip_check.h"
#include "binpacking_gen.h"
#include "optimal_tsv.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "thread_testutil.h"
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

// SYMMETRY 4 on the bin packing: the optimum by enumeration under presolve
// on and off and on several threads, every point checked by the model's own
// rows. On one thread, presolved, orbit fixing before the root LP settles
// the model in a tenth of the nodes of the search with SYMMETRY 0 (which
// takes over 2000 nodes on it and is stopped at 2000); without the fixing
// both searches are alike.
TEST_F(SymmNodes, OrbitFixingOnIdenticalBins) {
  // Weights between a quarter and just over half of the capacity: two or
  // three items share a bin, and the optimum lies above the rounded-up
  // bound of the total weight, which the LP relaxation gives.
  const binpacking m = make_binpacking(10, 26, 52, 6, 100, 12);
  const int opt = m.optimum();
  ASSERT_LE(opt, m.nbins);
  const int total = std::accumulate(m.w.begin(), m.w.end(), 0);
  ASSERT_GT(opt, (total + m.cap - 1) / m.cap);
  constexpr long long kNodeLimit = 2000;
  for (int threads : test_thread_counts({1, 4})) {
    for (int preind : {1, 0}) {
      long long nodes[2] = {0, 0};
      // The search without symmetry only where the trees are compared.
      const bool compared = threads == 1 && preind == 1;
      for (int k = compared ? 0 : 1; k < 2; ++k) {
        const int symmetry = k == 0 ? 0 : 4;
        SCOPED_TRACE(testing::Message() << "SYMMETRY " << symmetry << ", PREIND " << preind << ", threads " << threads);
        int st = 0;
        if (lp) VNTfreeprob(env, &lp);
        lp = VNTcreateprob(env, &st, "bins");
        ASSERT_EQ(load_binpacking(env, lp, m), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, symmetry), 0);
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, k == 0 ? kNodeLimit : 1000000), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        const int stat = VNTgetstat(env, lp);
        std::vector<double> x(size_t(m.ncols()));
        ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, m.ncols() - 1), 0);
        EXPECT_LE(m.violation(x), 1e-6);
        if (k == 1 || stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) {
          EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
          EXPECT_NEAR(m.objective(x), opt, 1e-6);
        }
        double bound = 0;
        ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
        EXPECT_LE(bound, opt + 1e-6);
        nodes[k] = VNTgetnodecnt(env, lp);
      }
      if (compared) {
        EXPECT_LT(10 * nodes[1], nodes[0]);
      }
    }
  }
}

}  // namespace
