// VNTpreslvwrite: the presolved problem as a SAV file with the objective
// offset presolve moved out of it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "rw_write_test_env.h"
#include "vanto/vanto.h"

namespace {

class RwPreslvTest : public RwWriteTest {
 protected:
  // min -x - y + 5w s.t. w <= 5, x + 2y + w <= 4, 3x + y + w <= 6, w fixed
  // at 1: presolve removes w (offset 5) and the singleton row and keeps the
  // two-column core. The removed row's long name leaves dead octets before
  // the kept names in the reduced problem's name store.
  void build_core() {
    build("core", 1, {-1, -1, 5}, {{0, 0, 1}, {1, 2, 1}, {3, 1, 1}}, "LLL", {5, 4, 6}, {0, 0, 1},
          {1e20, 1e20, 1}, {"x", "y", "w"}, {"a_singleton_row_with_a_name_long_enough_to_leave_a_gap", "r1", "r2"});
  }
  double solve(VNTLPptr p) {
    EXPECT_EQ(VNTlpopt(env, p), 0) << errors;
    double z = NAN;
    EXPECT_EQ(VNTgetobjval(env, p, &z), 0);
    return z;
  }
  VNTCLPptr redlp() {
    VNTCLPptr red = nullptr;
    EXPECT_EQ(VNTgetredlp(env, lp, &red), 0);
    return red;
  }
};

// The file solves to the problem's optimum once the offset is added back;
// presolve run for the file leaves no record behind, and a scaled (solved)
// problem keeps its scaling and its optimum.
TEST_F(RwPreslvTest, FileSolvesToTheOptimumWithTheOffset) {
  build_core();
  const double want = solve(lp);
  EXPECT_NEAR(want, 2.8, 1e-9);
  const bool scaled = lp->lpdata->rowscale != nullptr;
  const std::string p = path("core.sav");
  double off = -1;
  ASSERT_EQ(VNTpreslvwrite(env, lp, p.c_str(), &off), 0) << errors;
  EXPECT_EQ(off, 5.0);
  EXPECT_EQ(redlp(), nullptr);
  EXPECT_EQ(lp->lpdata->rowscale != nullptr, scaled);
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(VNTgetnumcols(env, back), 2);
  EXPECT_EQ(VNTgetnumrows(env, back), 2);
  EXPECT_NEAR(solve(back) + off, want, 1e-9);
  EXPECT_NEAR(solve(lp), want, 1e-9);
}

// A record kept for the current settings is written as it stands and stays.
TEST_F(RwPreslvTest, KeptRecordIsWrittenAndKept) {
  build_core();
  ASSERT_EQ(VNTpresolve(env, lp, -1), 0) << errors;
  VNTCLPptr red = redlp();
  ASSERT_NE(red, nullptr);
  const std::string p = path("kept.sav");
  double off = 0;
  ASSERT_EQ(VNTpreslvwrite(env, lp, p.c_str(), &off), 0) << errors;
  EXPECT_EQ(redlp(), red);
  EXPECT_EQ(off, 5.0);
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_NEAR(solve(back) + off, 2.8, 1e-9);
}

// Failures: nothing left after presolve gives 1103 with no file and offset
// 0; a null offset 1004; a missing problem 1009.
TEST_F(RwPreslvTest, Failures) {
  build("one", 1, {1}, {{1}}, "G", {1}, {0}, {1e20});
  const std::string p = path("none.sav");
  double off = -1;
  EXPECT_EQ(VNTpreslvwrite(env, lp, p.c_str(), &off), VNTERR_PRESLV_NO_PROB);
  EXPECT_EQ(off, 0.0);
  EXPECT_FALSE(std::filesystem::exists(p));
  EXPECT_EQ(redlp(), nullptr);
  EXPECT_EQ(VNTpreslvwrite(env, lp, p.c_str(), nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTpreslvwrite(env, nullptr, p.c_str(), &off), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTSpreslvwrite(env, lp, p.c_str(), nullptr), VNTERR_NULL_POINTER);
}

}  // namespace
