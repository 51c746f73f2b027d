// The dual written by VNTdualwrite, read back and solved, has the optimal
// value that duality promises: its optimum plus the returned shift equals
// the primal optimum times minus the objective sense.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Netlib files up to this size take part in the dual check.
constexpr uintmax_t kMaxBytes = 200 * 1024;

struct lpcase {
  const char *name;
  int objsense;
  std::vector<double> obj, rhs;
  const char *sense;
  std::vector<int> beg, cnt, ind;
  std::vector<double> val, lb, ub, rng;
};

class DualWriteSolve : public ::testing::Test {
 protected:
  void SetUp() override {
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    dir = std::filesystem::temp_directory_path() / ("vanto_dualsolve_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    VNTcloseVANTO(&env);
  }
  double solve(VNTLPptr lp) {
    EXPECT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
  // Writes the dual of lp, solves both and checks the duality relation.
  void check(VNTLPptr lp, const std::string &name, const double *optimum = nullptr) {
    SCOPED_TRACE(name);
    const std::string file = (dir / (name + ".dual.mps")).string();
    double shift = 0;
    ASSERT_EQ(VNTdualwrite(env, lp, file.c_str(), &shift), 0);
    const int sigma = VNTgetobjsen(env, lp);
    const double zp = solve(lp);
    if (optimum) { EXPECT_NEAR(zp, *optimum, 1e-6 * std::max(1.0, std::fabs(*optimum))); }
    VNTLPptr dl = VNTcreateprob(env, &st, "dual");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, dl, file.c_str(), nullptr), 0);
    const double zd = solve(dl);
    EXPECT_NEAR(zd + shift, -sigma * zp, 1e-6 * std::max(1.0, std::fabs(zp))) << "primal " << zp << " dual " << zd
                                                                              << " shift " << shift;
    VNTfreeprob(env, &dl);
  }
  int st = 0;
  VNTENVptr env = nullptr;
  std::filesystem::path dir;
};

TEST_F(DualWriteSolve, SmallLps) {
  const std::vector<lpcase> cases = {
      // min x1 + 2 x2, x1 + x2 >= 1
      {"cover", 1, {1, 2}, {1}, "G", {0, 1}, {1, 1}, {0, 0}, {1, 1}, {0, 0}, {1e20, 1e20}, {}},
      // max 3x + 2y, x + y <= 4, x + 3y <= 6, x <= 3, y in [1, 10]
      {"max_bounds", -1, {3, 2}, {4, 6}, "LL", {0, 2}, {2, 2}, {0, 1, 0, 1}, {1, 1, 1, 3}, {0, 1}, {3, 10}, {}},
      // min with an equality row, a fixed column and a ranged row
      {"fixed_ranged",
       1,
       {2, -1, 3},
       {5, 2},
       "ER",
       {0, 2, 4},
       {2, 2, 1},
       {0, 1, 0, 1, 0},
       {1, 1, 2, -1, 1},
       {0, -4, 1.5},
       {10, 4, 1.5},
       {0, 3}},
      // free column, 'G' and 'L' rows
      {"free_col", 1, {1, 1}, {2, 6}, "GL", {0, 2}, {2, 2}, {0, 1, 0, 1}, {1, 1, -1, 2}, {-1e20, 0}, {1e20, 1e20}, {}},
  };
  for (const lpcase &c : cases) {
    VNTLPptr lp = VNTcreateprob(env, &st, c.name);
    ASSERT_EQ(st, 0);
    const int n = int(c.obj.size()), m = int(c.rhs.size());
    ASSERT_EQ(VNTcopylp(env, lp, n, m, c.objsense, c.obj.data(), c.rhs.data(), c.sense, c.beg.data(), c.cnt.data(),
                        c.ind.data(), c.val.data(), c.lb.data(), c.ub.data(), c.rng.empty() ? nullptr : c.rng.data()),
              0);
    check(lp, c.name);
    VNTfreeprob(env, &lp);
  }
}

TEST_F(DualWriteSolve, NetlibLps) {
  const std::string data = vanto_data_dir();
  if (data.empty()) GTEST_SKIP() << "shared data sets not found (VANTO_DATA_DIR)";
  // The smaller netlib instances of the catalogue: the primal optimum is the
  // catalogue's, and the dual's matches it.
  int checked = 0;
  for (const optimal_row &r : read_optimal_tsv(data)) {
    const std::filesystem::path path = std::filesystem::path(data) / r.file;
    std::error_code ec;
    if (r.set != "netlib" || !r.known() || std::filesystem::file_size(path, ec) > kMaxBytes || ec) continue;
    VNTLPptr lp = VNTcreateprob(env, &st, r.name.c_str());
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    const double want = r.optimum();
    check(lp, r.name, &want);
    ++checked;
    VNTfreeprob(env, &lp);
  }
  EXPECT_GT(checked, 0) << "no netlib file found under " << data;
}

}  // namespace
