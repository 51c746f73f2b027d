// The presolve road on the feasible netlib LPs of the shared data sets:
// the unpresolved values pass the independent KKT and basis checks, the
// final dual pass from the installed basis takes no (or few) iterations,
// and status and objective agree with the published optimum. The default
// size bound keeps the normal run short; VANTO_PRE_NETLIB_MAXBYTES widens
// it (0: no bound) and VANTO_NETLIB_ONLY names a single instance.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "optimal_tsv.h"
#include "pre_testutil.h"
#include "test_data_dir.h"

namespace {

using PreNetlib = PreFixture;

TEST_F(PreNetlib, UnpresolvedSolutionsAndBases) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (VANTO_DATA_DIR)";
  uintmax_t maxbytes = 40000;
  if (const char *e = std::getenv("VANTO_PRE_NETLIB_MAXBYTES")) maxbytes = std::strtoull(e, nullptr, 10);
  const char *only = std::getenv("VANTO_NETLIB_ONLY");
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  int tried = 0, good = 0;
  std::string failed;
  for (const optimal_row &in : read_optimal_tsv(dir)) {
    if (in.set != "netlib" || in.infeasible() || !in.known()) continue;
    const auto path = std::filesystem::path(dir) / in.file;
    if (only && in.name != only) continue;
    if (!only && maxbytes && std::filesystem::file_size(path) > maxbytes) continue;
    SCOPED_TRACE(in.name);
    ++tried;
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, in.name.c_str());
    ASSERT_EQ(VNTreadcopyprob(env, p, path.c_str(), nullptr), 0);
    const int failures_before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    const road_result r = presolve_road(env, p, 1e-6, in.name);
    const double tol = 1e-6 * std::max(1.0, std::fabs(in.optimum()));
    EXPECT_EQ(r.status, VNT_STAT_OPTIMAL);
    if (r.unpresolved) {
      EXPECT_EQ(r.kkt_bad, 0);
      EXPECT_NEAR(r.objective, in.optimum(), tol);
      EXPECT_NEAR(r.final_objective, in.optimum(), tol);
      // Degenerate optimal bases may need a few cleaning pivots.
      EXPECT_LE(r.final_iterations, 5);
    }
    const bool ok =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failures_before;
    std::printf("%-10s reduced %d  final-pass iterations %3d  objective %.12g  expected %.12g  %s\n",
                in.name.c_str(), int(r.reduced), r.final_iterations, r.objective, in.optimum(), ok ? "ok" : "FAILED");
    std::fflush(stdout);
    if (ok)
      ++good;
    else
      failed += " " + in.name;
    pre_free_presolve(env, p);
    VNTfreeprob(env, &p);
  }
  std::printf("%d of %d passed%s%s\n", good, tried, failed.empty() ? "" : "; failed:", failed.c_str());
}

}  // namespace
