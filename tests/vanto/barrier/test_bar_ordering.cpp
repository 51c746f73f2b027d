// The barrier on the large netlib models gives the same optimum whichever
// fill-reducing ordering it factors with: minimum degree, nested dissection
// or the automatic choice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct order_run {
  int status = -1, stat = 0;
  double obj = 0.0;
  std::string log;
};

void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

// With a workdir the factor lives in temporary files there, with the least
// working storage; maxcor >= 0 fixes the number of corrections (which the
// barrier otherwise chooses differently for a factor in files); epcomp is
// the complementarity tolerance.
order_run solve(const std::string &file, int order, int threads, const std::string &workdir = "",
                int maxcor = -1, double epcomp = 1e-8) {
  order_run r;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return r;
  VNTCHANNELptr res = nullptr, w = nullptr, e = nullptr, l = nullptr;
  VNTgetchannels(env, &res, &w, &e, &l);
  VNTaddfuncdest(env, res, &r.log, collect);
  VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1);
  VNTsetintparam(env, VNT_PARAM_BARORDER, order);
  VNTsetintparam(env, VNT_PARAM_THREADS, threads);
  VNTsetintparam(env, VNT_PARAM_BARMAXCOR, maxcor);
  VNTsetdblparam(env, VNT_PARAM_BAREPCOMP, epcomp);
  if (!workdir.empty()) {
    VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 1);
    VNTsetdblparam(env, VNT_PARAM_WORKMEM, 0.0);
    VNTsetstrparam(env, VNT_PARAM_WORKDIR, workdir.c_str());
  }
  VNTLPptr lp = VNTcreateprob(env, &st, "ord");
  if (VNTreadcopyprob(env, lp, file.c_str(), nullptr) == 0) {
    r.status = VNTbaropt(env, lp);
    r.stat = VNTgetstat(env, lp);
    VNTgetobjval(env, lp, &r.obj);
  }
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return r;
}

class BarOrderNetlib : public ::testing::TestWithParam<const char *> {};

TEST_P(BarOrderNetlib, SameOptimumWithEveryOrdering) {
  const std::string dir = vanto_data_dir();
  const std::string name = GetParam();
  const auto file = std::filesystem::path(dir) / "netlib" / (name + ".mps");
  if (dir.empty() || !std::filesystem::exists(file)) GTEST_SKIP() << "netlib " << name << " not found";
  double z = 0.0;
  bool known = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.name == name && r.set == "netlib" && r.known() && !r.infeasible()) {
      z = r.optimum();
      known = true;
    }
  const order_run amd = solve(file.string(), 1, 1);
  ASSERT_EQ(amd.status, 0);
  ASSERT_EQ(amd.stat, VNT_STAT_OPTIMAL) << amd.log;
  if (known) {
    EXPECT_NEAR(amd.obj, z, 1e-6 * std::max(1.0, std::fabs(z)));
  }
  const order_run nd = solve(file.string(), 3, 1);
  ASSERT_EQ(nd.status, 0);
  ASSERT_EQ(nd.stat, VNT_STAT_OPTIMAL) << nd.log;
  EXPECT_NE(nd.log.find("Total time for nested dissection ordering"), std::string::npos);
  EXPECT_EQ(nd.log.find("Using "), std::string::npos);
  // Two orderings give factors that differ by rounding, and each run stops
  // within the complementarity tolerance 1e-8 of the optimum, on either
  // side: their objectives agree to a few times that (the rounding of the
  // dense kernels also depends on the processor).
  const double agree = 5e-8 * std::max(1.0, std::fabs(amd.obj));
  EXPECT_NEAR(nd.obj, amd.obj, agree);
  // The automatic choice, on two threads where the machine has them.
  const int threads = 2;
  const order_run automatic = solve(file.string(), 0, threads);
  ASSERT_EQ(automatic.status, 0);
  ASSERT_EQ(automatic.stat, VNT_STAT_OPTIMAL) << automatic.log;
  EXPECT_NE(automatic.log.find("Total time for automatic ordering"), std::string::npos);
  EXPECT_NE(automatic.log.find("Using "), std::string::npos);
  EXPECT_NEAR(automatic.obj, amd.obj, agree);
  // Out of core, in a directory of the test's own.
  // (named by the process too: several checkouts may run the suite at once)
  const auto workdir = std::filesystem::temp_directory_path() /
                       ("vanto_barorder_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(workdir);
  std::filesystem::create_directories(workdir);
  const order_run inmem = solve(file.string(), 1, 1, "", 2, 1e-11);
  const order_run ooc = solve(file.string(), 1, 1, workdir.string(), 2, 1e-11);
  ASSERT_EQ(ooc.status, 0);
  ASSERT_EQ(ooc.stat, VNT_STAT_OPTIMAL) << ooc.log;
  EXPECT_NE(ooc.log.find("for Barrier out-of-core files"), std::string::npos) << ooc.log;
  // The factor in files agrees with the one in memory to rounding (its
  // updates are summed in another order), and the barrier amplifies that
  // into objectives that agree to its tolerance: compared with the same
  // corrections and a complementarity tolerance of 1e-11.
  EXPECT_NEAR(ooc.obj, inmem.obj, 1e-9 * std::max(1.0, std::fabs(amd.obj)));
  if (known) {
    EXPECT_NEAR(ooc.obj, z, 1e-8 * std::max(1.0, std::fabs(z)));
  }
  EXPECT_TRUE(std::filesystem::is_empty(workdir));
  std::filesystem::remove_all(workdir);
}

INSTANTIATE_TEST_SUITE_P(Large, BarOrderNetlib, ::testing::Values("dfl001", "qap12", "pilot87", "25fv47"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
