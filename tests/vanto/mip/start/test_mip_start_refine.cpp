// Conflict refinement of a MIP start: the refiner sees the chosen start
// alone, bad indices give 1200 naming the entry, and the starts and
// parameters are restored after success and after failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/param.h"
#include "mip/mip_testutil.h"
#include "mippre/mippre_starthooks.h"

namespace {

const char *kModel =
    "Minimize\n obj: - 5 x1 - 4 x2 - 3 x3\nSubject To\n c1: 2 x1 + 3 x2 + x3 <= 5\n"
    " c2: 4 x1 + x2 + 2 x3 <= 11\nBounds\n x1 <= 3\n x2 <= 3\n x3 <= 3\nGeneral\n x1 x2 x3\nEnd\n";

class MipStartRefine : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    mippre_start_hooks_install();
    path = (std::filesystem::temp_directory_path() / ("mipstart_refine_" + std::to_string(::getpid()) + ".lp"))
               .string();
    std::ofstream(path) << kModel;
    int st = 0;
    lp = VNTcreateprob(env, &st, "refine");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    // Start 0 is feasible, start 1 violates c1.
    const int beg[2] = {0, 3}, ind[6] = {0, 1, 2, 0, 1, 2}, lev[2] = {0, 1};
    const double val[6] = {2, 0, 1, 3, 0, 0};
    char a[] = "good", b[] = "bad";
    char *names[2] = {a, b};
    ASSERT_EQ(VNTaddmipstarts(env, lp, 2, 6, beg, ind, val, lev, names), 0);
  }
  void TearDown() override {
    std::remove(path.c_str());
    MipEnv::TearDown();
  }
  // The starts must be exactly as added, whatever the refiner did.
  void expect_starts_kept() {
    ASSERT_EQ(VNTgetnummipstarts(env, lp), 2);
    int nz = 0, sur = 0, beg[2], ind[6], lev[2];
    double val[6];
    ASSERT_EQ(VNTgetmipstarts(env, lp, &nz, beg, ind, val, lev, 6, &sur, 0, 1), 0);
    EXPECT_EQ(nz, 6);
    EXPECT_EQ(lev[0], 0);
    EXPECT_EQ(lev[1], 1);
    EXPECT_EQ(val[3], 3);
    int idx = -1;
    EXPECT_EQ(VNTgetmipstartindex(env, lp, "bad", &idx), 0);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(param_get_intval(env, VNT_PARAM_ADVIND), 0);
    EXPECT_EQ(param_get_intval(env, 1073), 0);
  }
  std::string path;
};

TEST_F(MipStartRefine, RefinementRunsAndKeepsTheStarts) {
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_ADVIND, 0), 0);
  int rows = -1, cols = -1;
  ASSERT_EQ(VNTrefinemipstartconflict(env, lp, 1, &rows, &cols), 0);
  // The refiner ran on the chosen start and left a conflict status.
  const int stat = VNTgetstat(env, lp);
  EXPECT_GE(stat, 30);
  EXPECT_LE(stat, 39);
  expect_starts_kept();
}

TEST_F(MipStartRefine, BadIndexAndFailuresRestoreEverything) {
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_ADVIND, 0), 0);
  int rows = 0, cols = 0;
  errors.clear();
  EXPECT_EQ(VNTrefinemipstartconflict(env, lp, 2, &rows, &cols), 1200);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("VNTrefinemipstartconflict: 'end' value 2 is greater than 1"), std::string::npos);
  EXPECT_EQ(VNTrefinemipstartconflict(env, lp, -1, &rows, &cols), 1200);
  expect_starts_kept();
  // A refiner failure (a time limit of zero stops it at once) also restores.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 0.0), 0);
  const int st = VNTrefinemipstartconflict(env, lp, 1, &rows, &cols);
  (void)st;
  expect_starts_kept();
}

}  // namespace
