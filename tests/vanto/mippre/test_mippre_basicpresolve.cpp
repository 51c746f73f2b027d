// VNTbasicpresolve: the bounds propagation proves and the rows it finds
// redundant, on small LPs and with indicator constraints; the problem
// itself is left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prob_rows.h"
#include "base/param.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

constexpr double INF = 1e20;

class BasicPresolve : public ProbLpEnv {
 protected:
  void build(const std::vector<double> &lb, const std::vector<double> &ub, const std::vector<sparse_row> &rows) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "basic");
    ASSERT_EQ(st, 0);
    const int n = int(lb.size());
    std::vector<double> obj(size_t(n), 1.0);
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
    for (const sparse_row &r : rows) ASSERT_EQ(sparse_row_add(env, lp, r), 0);
  }
};

TEST_F(BasicPresolve, PropagatedBoundsAndRedundantRows) {
  struct Case {
    const char *what;
    std::vector<double> lb, ub;
    std::vector<sparse_row> rows;
    int status;
    std::vector<double> wantlb, wantub;
    std::vector<int> rstat;
  };
  const Case cases[] = {
      {"x + y <= 4 with x >= 3 bounds y by 1 and x by 4",
       {0, 0},
       {10, 10},
       {{{0, 1}, {1, 1}, 'L', 4}, {{0}, {1}, 'G', 3}},
       0,
       {3, 0},
       {4, 1},
       {0, 0}},
      {"rows no point within the bounds can violate are redundant",
       {0, 0},
       {10, 10},
       {{{0, 1}, {1, 1}, 'L', 100}, {{0, 1}, {1, -1}, 'G', -50}},
       0,
       {0, 0},
       {10, 10},
       {1, 1}},
      {"an equality fixes what it forces",
       {0, 0, 0},
       {5, 5, INF},
       {{{0, 1, 2}, {1, 1, 1}, 'E', 10}, {{2}, {1}, 'L', 0}},
       0,
       {5, 5, 0},
       {5, 5, 0},
       {0, 0}},
      {"x + y >= 30 over [0, 10]^2 is infeasible",
       {0, 0},
       {10, 10},
       {{{0, 1}, {1, 1}, 'G', 30}},
       1117,
       {},
       {},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build(c.lb, c.ub, c.rows));
    const size_t n = c.lb.size(), m = c.rows.size();
    std::vector<double> lo(n, -7), hi(n, -7);
    std::vector<int> rs(m, -7);
    EXPECT_EQ(VNTbasicpresolve(env, lp, lo.data(), hi.data(), rs.data()), c.status);
    if (c.status == 0) {
      for (size_t j = 0; j < n; ++j) {
        EXPECT_NEAR(lo[j], c.wantlb[j], 1e-9) << "column " << j;
        EXPECT_NEAR(hi[j], c.wantub[j], 1e-9) << "column " << j;
      }
      EXPECT_EQ(rs, c.rstat);
    } else {
      // The arrays are filled all the same.
      for (size_t j = 0; j < n; ++j) EXPECT_NE(lo[j], -7);
    }
    // The problem keeps its own bounds and no presolve record.
    std::vector<double> ub(n);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, int(n) - 1), 0);
    EXPECT_EQ(ub, c.ub);
    VNTCLPptr red = nullptr;
    EXPECT_EQ(VNTgetredlp(env, lp, &red), 0);
    EXPECT_EQ(red, nullptr);
    VNTfreeprob(env, &lp);
  }
}

// Null arrays still propagate and return the outcome; 1117 is printed only
// while the presolve messages are on (hidden 1043, on by default); a
// foreign problem is refused before anything is written.
TEST_F(BasicPresolve, NullArraysHandlesAndMessages) {
  ASSERT_NO_FATAL_FAILURE(build({0, 0}, {10, 10}, {{{0, 1}, {1, 1}, 'G', 30}}));
  ASSERT_EQ(VNTsetintparam(env, PRM_PRESOLVE_MESSAGES, 0), 0);
  errors.clear();
  EXPECT_EQ(VNTbasicpresolve(env, lp, nullptr, nullptr, nullptr), VNTERR_PRESLV_INF);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(VNTsetintparam(env, PRM_PRESOLVE_MESSAGES, 1), 0);
  EXPECT_EQ(VNTbasicpresolve(env, lp, nullptr, nullptr, nullptr), VNTERR_PRESLV_INF);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("1117"), std::string::npos);

  EXPECT_EQ(VNTbasicpresolve(env, nullptr, nullptr, nullptr, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTbasicpresolve(nullptr, lp, nullptr, nullptr, nullptr), VNTERR_NO_ENVIRONMENT);
  int st = 0;
  VNTENVptr other = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  double lo[2] = {-7, -7};
  EXPECT_EQ(VNTbasicpresolve(other, lp, lo, nullptr, nullptr), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(lo[0], -7);
  VNTcloseVANTO(&other);

  // A column added later is propagated too.
  double obj = 1, clb = 0, cub = 3;
  ASSERT_EQ(VNTnewcols(env, lp, 1, &obj, &clb, &cub, nullptr, nullptr), 0);
  double lo3[3], hi3[3];
  EXPECT_EQ(VNTbasicpresolve(env, lp, lo3, hi3, nullptr), VNTERR_PRESLV_INF);
  EXPECT_EQ(hi3[2], 3);
}

// Indicator constraints take part in the propagation: z (column 0, binary)
// switches a linear part over x and y (columns 1 and 2). An if-part that
// cannot hold switches z off, a fixed z bounds the linear part (or, for the
// only-if part of an off z, its failure), a linear part sure to hold
// switches an only-if z on; a free z with a linear part that may hold or
// fail changes nothing.
TEST_F(BasicPresolve, IndicatorConstraints) {
  struct Case {
    const char *what;
    std::vector<double> lb, ub;
    int complemented, type;
    std::vector<double> val;
    char sense;
    double rhs;
    int status;
    std::vector<double> wantlb, wantub;
  };
  const Case cases[] = {
      {"z = 1 -> x + y <= 4 with x >= 5 switches z off", {0, 5, 0}, {1, 10, 10}, 0, 1, {1, 1}, 'L', 4, 0,
       {0, 5, 0}, {0, 10, 10}},
      {"complemented: z = 0 -> x + y <= 4 with x >= 5 switches z on", {0, 5, 0}, {1, 10, 10}, 1, 1, {1, 1}, 'L',
       4, 0, {1, 5, 0}, {1, 10, 10}},
      {"z fixed on bounds x + y <= 4", {1, 0, 0}, {1, 10, 10}, 0, 1, {1, 1}, 'L', 4, 0, {1, 0, 0}, {1, 4, 4}},
      {"z fixed on bounds x + y = 4 from both sides", {1, 0, 3}, {1, 10, 10}, 0, 1, {1, 1}, 'E', 4, 0,
       {1, 0, 3}, {1, 1, 4}},
      {"z fixed on with x >= 20 out of reach is infeasible", {1, 0, 0}, {1, 10, 10}, 0, 1, {1, 0}, 'G', 20, 1117,
       {}, {}},
      {"only-if: x + y <= 30 always holds and switches z on", {0, 0, 0}, {1, 10, 10}, 0, 2, {1, 1}, 'L', 30, 0,
       {1, 0, 0}, {1, 10, 10}},
      {"only-if with z fixed off: x >= 3 fails, so x <= 3", {0, 0, 0}, {0, 10, 10}, 0, 3, {1, 0}, 'G', 3, 0,
       {0, 0, 0}, {0, 3, 10}},
      {"free z, a linear part that may hold or fail: nothing moves", {0, 0, 0}, {1, 10, 10}, 0, 3, {1, 1}, 'L', 4,
       0, {0, 0, 0}, {1, 10, 10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build(c.lb, c.ub, {}));
    const int z = 0;
    const char b = 'B';
    ASSERT_EQ(VNTchgctype(env, lp, 1, &z, &b), 0);
    const int ind[2] = {1, 2};
    ASSERT_EQ(VNTEaddindconstr(env, lp, 0, c.complemented, 2, c.rhs, c.sense, ind, c.val.data(), c.type, nullptr),
              0);
    std::vector<double> lo(3, -7), hi(3, -7);
    EXPECT_EQ(VNTbasicpresolve(env, lp, lo.data(), hi.data(), nullptr), c.status);
    if (c.status == 0) {
      for (size_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(lo[j], c.wantlb[j], 1e-9) << "column " << j;
        EXPECT_NEAR(hi[j], c.wantub[j], 1e-9) << "column " << j;
      }
    }
    VNTfreeprob(env, &lp);
  }
}

}  // namespace
