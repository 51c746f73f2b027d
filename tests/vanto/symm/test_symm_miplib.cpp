// Symmetric MIPLIB instances under every symmetry setting: the optimum is
// reached and the solution passes a check against the model read back
// through the API. A data suite (optimized build only).
#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "symm/symm_detect.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

struct SymmMiplib : public ::testing::TestWithParam<const char *> {
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  // Largest violation of bounds, integrality and rows by x.
  double violation() {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
    std::vector<double> x(nn), lb(nn), ub(nn), rhs(mm), act(mm, 0.0);
    std::string ctype(nn, 'C'), sense(mm, 'L');
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    VNTgetlb(env, lp, lb.data(), 0, n - 1);
    VNTgetub(env, lp, ub.data(), 0, n - 1);
    VNTgetctype(env, lp, ctype.data(), 0, n - 1);
    VNTgetrhs(env, lp, rhs.data(), 0, m - 1);
    VNTgetsense(env, lp, sense.data(), 0, m - 1);
    double worst = 0;
    for (int j = 0; j < n; ++j) {
      const double v = x[size_t(j)];
      worst = std::max({worst, lb[size_t(j)] - v, v - ub[size_t(j)]});
      if (ctype[size_t(j)] != 'C') worst = std::max(worst, std::fabs(v - std::round(v)));
      int cnt = 0, beg = 0, surplus = 0;
      VNTgetcols(env, lp, &cnt, &beg, nullptr, nullptr, 0, &surplus, j, j);
      std::vector<int> ind(size_t(-surplus));
      std::vector<double> val(size_t(-surplus));
      EXPECT_EQ(VNTgetcols(env, lp, &cnt, &beg, ind.data(), val.data(), -surplus, &surplus, j, j), 0);
      for (int k = 0; k < cnt; ++k) act[size_t(ind[size_t(k)])] += val[size_t(k)] * v;
    }
    for (int i = 0; i < m; ++i) {
      const double a = act[size_t(i)], b = rhs[size_t(i)];
      if (sense[size_t(i)] != 'G') worst = std::max(worst, (a - b) / (1 + std::fabs(b)));
      if (sense[size_t(i)] != 'L') worst = std::max(worst, (b - a) / (1 + std::fabs(b)));
    }
    return worst;
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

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
  if (!std::filesystem::exists(f) || !known) GTEST_SKIP() << "missing " << f;
  // On four workers (each with a copy of the symmetry record), every
  // setting reaches the optimum too, and a deterministic search repeats.
  int nodes4 = -1;
  for (auto [symmetry, threads] : {std::pair{0, 1}, std::pair{-1, 1}, std::pair{1, 1}, std::pair{2, 1},
                                   std::pair{4, 1}, std::pair{5, 1}, std::pair{-1, 4}, std::pair{-1, 4},
                                   std::pair{5, 4}}) {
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
    EXPECT_LE(violation(), 1e-6);
    if (threads == 4 && symmetry == -1) {
      if (nodes4 >= 0) {
        EXPECT_EQ(VNTgetnodecnt(env, lp), nodes4) << "a repeat";
      }
      nodes4 = VNTgetnodecnt(env, lp);
    }
    const symmdetectstats &ds = symm_last_detect_stats();
    EXPECT_EQ(ds.rejected, 0);
    printf("%s SYMMETRY %d: structures %d blocks %lld ln|G| %.2f detect %.3fs\n", GetParam(), symmetry,
           ds.structures, (long long)ds.blocks, ds.lngroup, ds.seconds);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SymmMiplib, ::testing::Values("stein27", "stein45", "10teams"));

}  // namespace
