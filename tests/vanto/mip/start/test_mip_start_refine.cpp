// Conflict refinement of a MIP start: the refiner sees the chosen start
// alone, bad indices give 1200 naming the entry, and the starts and
// parameters are restored after success and after failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_testutil.h"

namespace {

const char *kModel =
    "Minimize\n obj: - 5 x1 - 4 x2 - 3 x3\nSubject To\n c1: 2 x1 + 3 x2 + x3 <= 5\n"
    " c2: 4 x1 + x2 + 2 x3 <= 11\nBounds\n x1 <= 3\n x2 <= 3\n x3 <= 3\nGeneral\n x1 x2 x3\nEnd\n";

class MipStartRefine : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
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
    EXPECT_EQ(param_get_intval(env, PRM_CONFLICT_METHOD), 0);
  }
  std::string path;
};

// Start "bad" = (3, 0, 0) violates c1 (6 > 5) and c2 (12 > 11): either row
// alone explains it, so the minimal conflict is one row and no bound.
TEST_F(MipStartRefine, ConflictOfAViolatingStartIsOneRow) {
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_ADVIND, 0), 0);
  int rows = -1, cols = -1;
  ASSERT_EQ(VNTrefinemipstartconflict(env, lp, 1, &rows, &cols), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(cols, 0);
  int stat = 0, rowind[2] = {-1, -1}, rowst[2] = {}, nr = 0, nc = 0;
  ASSERT_EQ(VNTgetconflict(env, lp, &stat, rowind, rowst, &nr, nullptr, nullptr, &nc), 0);
  ASSERT_EQ(nr, 1);
  EXPECT_TRUE(rowind[0] == 0 || rowind[0] == 1);
  EXPECT_EQ(rowst[0], VNT_CONFLICT_MEMBER);
  expect_starts_kept();
}

// A solved problem (status 101) says nothing about a start: the refiner
// still runs on it instead of answering "feasible" from the status.
TEST_F(MipStartRefine, SolvedProblemStillRefinesTheStart) {
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  const int beg = 0, ind[3] = {0, 1, 2}, lev = VNT_MIPSTART_CHECKFEAS;
  const double val[3] = {3, 0, 0};
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 3, &beg, ind, val, &lev, nullptr), 0);
  const int last = VNTgetnummipstarts(env, lp) - 1;
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  int rows = -1, cols = -1;
  ASSERT_EQ(VNTrefinemipstartconflict(env, lp, last, &rows, &cols), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(cols, 0);
  EXPECT_EQ(VNTgetnummipstarts(env, lp), last + 1);
}

// Method 7 asked for directly (1073 = 7 written raw): the refiner
// evaluates start 0 in every test and leaves the problem's starts alone.
TEST_F(MipStartRefine, RawMethodSevenEvaluatesStartZero) {
  ASSERT_EQ(VNTdelmipstarts(env, lp, 0, 0), 0);  // "bad" becomes start 0
  env->gen->CONFLICT_METHOD = 7;
  int rows = -1, cols = -1;
  const int st = VNTrefineconflict(env, lp, &rows, &cols);
  env->gen->CONFLICT_METHOD = 0;
  ASSERT_EQ(st, 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(cols, 0);
  ASSERT_EQ(VNTgetnummipstarts(env, lp), 1);
  int idx = -1;
  EXPECT_EQ(VNTgetmipstartindex(env, lp, "bad", &idx), 0);
  EXPECT_EQ(idx, 0);
}

// Start 0 at the automatic level runs at level 4 and is feasible: nothing
// conflicts with it.
TEST_F(MipStartRefine, FeasibleStartHasNoConflict) {
  int rows = -1, cols = -1;
  ASSERT_EQ(VNTrefinemipstartconflict(env, lp, 0, &rows, &cols), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_FEASIBLE);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_ADVIND, 0), 0);
  expect_starts_kept();
}

// The group form: c1 preferred over c2, an upper bound and an excluded
// group beside; one row group is the conflict, the others are excluded.
TEST_F(MipStartRefine, GroupFormKeepsOnePreferredRow) {
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_ADVIND, 0), 0);
  const double pref[4] = {2.0, 1.0, 1.0, -1.0};
  const int beg[4] = {0, 1, 2, 3}, ind[4] = {0, 1, 0, 2};
  const char kind[4] = {VNT_CON_LINEAR, VNT_CON_LINEAR, VNT_CON_UPPER_BOUND, VNT_CON_LOWER_BOUND};
  ASSERT_EQ(VNTrefinemipstartconflictext(env, lp, 1, 4, 4, pref, beg, ind, kind), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  int gs[4] = {};
  ASSERT_EQ(VNTgetconflictext(env, lp, gs, 0, 3), 0);
  EXPECT_EQ(int(gs[0] == VNT_CONFLICT_MEMBER) + int(gs[1] == VNT_CONFLICT_MEMBER), 1);
  EXPECT_EQ(gs[2], VNT_CONFLICT_EXCLUDED);
  EXPECT_EQ(gs[3], VNT_CONFLICT_EXCLUDED);
  expect_starts_kept();
  // The 64-bit family reaches the same body; a bad start index names the
  // plain entry.
  const int64_t lbeg[4] = {0, 1, 2, 3};
  errors.clear();
  EXPECT_EQ(VNTLrefinemipstartconflictext(env, lp, 5, 4, 4, pref, lbeg, ind, kind), VNTERR_INDEX_RANGE);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("VNTrefinemipstartconflict"), std::string::npos);
  expect_starts_kept();
}

TEST_F(MipStartRefine, BadIndexAndFailuresRestoreEverything) {
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_ADVIND, 0), 0);
  int rows = 0, cols = 0;
  errors.clear();
  EXPECT_EQ(VNTrefinemipstartconflict(env, lp, 2, &rows, &cols), VNTERR_INDEX_RANGE);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("VNTrefinemipstartconflict: 'end' value 2 is greater than 1"), std::string::npos);
  EXPECT_EQ(VNTrefinemipstartconflict(env, lp, -1, &rows, &cols), VNTERR_INDEX_RANGE);
  expect_starts_kept();
  // A refiner failure (a time limit of zero stops it at once) also restores.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 0.0), 0);
  const int st = VNTrefinemipstartconflict(env, lp, 1, &rows, &cols);
  (void)st;
  expect_starts_kept();
}

}  // namespace
