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
//
// Without the node step (SYMMETRY 2, 3 and 4) branching fixes the images of
// the branching column in its down child: every column that a block
// interchangeable at the node puts in its place gets the same upper bound.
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
#include "vanto/vanto.h"

namespace {

class SymmNodes : public ProbLpEnv {};

// stein27: fewer nodes than with SYMMETRY 0 under the node step (the
// default) and under the images fixed at branching (SYMMETRY 3), the
// optimum on record, the point checked by the file's own reader; SYMMETRY 3
// also with presolve off and on four threads.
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
  struct run {
    int symmetry, preind, threads;
    bool compared;  // fewer nodes than the first run
  };
  std::vector<run> runs = {{0, 1, 1, false}, {-1, 1, 1, true}, {3, 1, 1, true}, {3, 0, 1, true}};
  if (4 > 1) runs.push_back({3, 1, 4, false});
  long long nodes0 = 0;
  for (const run &r : runs) {
    SCOPED_TRACE(testing::Message() << "SYMMETRY " << r.symmetry << ", PREIND " << r.preind << ", threads "
                                    << r.threads);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "stein27");
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, r.threads), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, r.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, r.symmetry), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    const int n = VNTgetnumcols(env, lp);
    ASSERT_EQ(size_t(n), model.obj.size());
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    EXPECT_NEAR(model.objective(x.data()), opt, 1e-6);
    EXPECT_LE(model.violation(x.data()), 1e-6);
    EXPECT_LE(model.fractionality(x.data()), 1e-5);
    const long long nodes = VNTgetnodecnt(env, lp);
    if (&r == &runs[0]) nodes0 = nodes;
    if (r.compared) {
      EXPECT_LT(nodes, nodes0);
    }
  }
}

// One solve of the bin packing m under the given settings: the MIP status,
// the point (checked by the model's own rows), the best bound (never above
// the optimum opt) and the nodes.
struct bins_solve {
  int stat = 0;
  long long nodes = 0;
  std::vector<double> x;
};
void solve_bins(VNTENVptr env, VNTLPptr *lp, const binpacking &m, int opt, int symmetry, int preind, int threads,
                long long nodelim, bins_solve *out) {
  SCOPED_TRACE(testing::Message() << "SYMMETRY " << symmetry << ", PREIND " << preind << ", threads " << threads);
  int st = 0;
  if (*lp) VNTfreeprob(env, lp);
  *lp = VNTcreateprob(env, &st, "bins");
  ASSERT_EQ(load_binpacking(env, *lp, m), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, symmetry), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, nodelim), 0);
  ASSERT_EQ(VNTmipopt(env, *lp), 0);
  out->stat = VNTgetstat(env, *lp);
  out->x.assign(size_t(m.ncols()), 0.0);
  ASSERT_EQ(VNTgetx(env, *lp, out->x.data(), 0, m.ncols() - 1), 0);
  EXPECT_LE(m.violation(out->x), 1e-6);
  double bound = 0;
  ASSERT_EQ(VNTgetbestobjval(env, *lp, &bound), 0);
  EXPECT_LE(bound, opt + 1e-6);
  out->nodes = VNTgetnodecnt(env, *lp);
}

bool proved(int stat) { return stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL; }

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
  for (int threads : std::vector<int>{1, 4}) {
    for (int preind : {1, 0}) {
      long long nodes[2] = {0, 0};
      // The search without symmetry only where the trees are compared.
      const bool compared = threads == 1 && preind == 1;
      for (int k = compared ? 0 : 1; k < 2; ++k) {
        const int symmetry = k == 0 ? 0 : 4;
        bins_solve r;
        solve_bins(env, &lp, m, opt, symmetry, preind, threads, k == 0 ? kNodeLimit : 1000000, &r);
        if (HasFatalFailure()) return;
        if (k == 1 || proved(r.stat)) {
          EXPECT_TRUE(proved(r.stat)) << r.stat;
          EXPECT_NEAR(m.objective(r.x), opt, 1e-6);
        }
        nodes[k] = r.nodes;
      }
      if (compared) {
        EXPECT_LT(10 * nodes[1], nodes[0]);
        // Closed at the root: the images fixed at branching alone need
        // nodes (test below).
        EXPECT_EQ(nodes[1], 0);
      }
    }
  }
}

// The images fixed at branching on the bin packing of the test above:
// SYMMETRY 3 (every structure of the column, closed over columns in several
// structures) and 2 (the symmetric patterns, the column's first structure
// only), presolve on and off, one and four threads, the optimum by
// enumeration and every point checked by the model's own rows. On one
// thread, presolved, SYMMETRY 3 settles the model in a tenth of the nodes of
// the search with SYMMETRY 0 (stopped at 2000 nodes); detection alone, with
// nothing fixed at branching, leaves the tree as large as without symmetry.
TEST_F(SymmNodes, BranchingFixesImagesOnIdenticalBins) {
  const binpacking m = make_binpacking(10, 26, 52, 6, 100, 12);
  const int opt = m.optimum();
  ASSERT_LE(opt, m.nbins);
  struct run {
    int symmetry, preind, threads;
  };
  std::vector<run> runs = {{0, 1, 1}};
  for (int threads : std::vector<int>{1, 4})
    for (int symmetry : {3, 2})
      for (int preind : {1, 0}) runs.push_back({symmetry, preind, threads});
  long long nodes0 = 0;
  for (const run &r : runs) {
    bins_solve b;
    solve_bins(env, &lp, m, opt, r.symmetry, r.preind, r.threads, r.symmetry == 0 ? 2000 : 1000000, &b);
    if (HasFatalFailure()) return;
    if (r.symmetry == 0) {
      nodes0 = b.nodes;
      continue;
    }
    SCOPED_TRACE(testing::Message() << "SYMMETRY " << r.symmetry << ", PREIND " << r.preind << ", threads "
                                    << r.threads);
    EXPECT_TRUE(proved(b.stat)) << b.stat;
    EXPECT_NEAR(m.objective(b.x), opt, 1e-6);
    if (r.symmetry == 3 && r.preind == 1 && r.threads == 1) {
      EXPECT_LT(10 * b.nodes, nodes0);
    }
  }
}

}  // namespace
