// VNTreadcopyprob under the seeds of the performance-variability runs:
// hidden parameter 1108 perturbs the numbers read, 1088 permutes rows and
// columns. Either gives an equivalent problem in another form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rw_write_test_env.h"
#include "vanto/vanto.h"

namespace {

class RwReadPermTest : public RwWriteTest {
 protected:
  std::string file;
  void SetUp() override {
    RwWriteTest::SetUp();
    // min sum of costs over a small transportation-like LP with distinct
    // costs (a unique optimum) and names on every row and column.
    build("t", 1, {4, 6, 9, 5, 3, 8}, {{1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1}, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}},
          "LLGG", {7, 9, 5, 6}, {0, 0, 0, 0, 0, 0}, {1e20, 1e20, 1e20, 1e20, 1e20, 1e20},
          {"a1", "a2", "a3", "b1", "b2", "b3"}, {"s1", "s2", "d1", "d2"});
    file = path("t.lp");
    ASSERT_EQ(VNTwriteprob(env, lp, file.c_str(), nullptr), 0) << errors;
  }
  // The names of the count rows or columns of p through the query get.
  std::vector<std::string> names(VNTLPptr p, decltype(&VNTgetcolname) get, int count) {
    std::vector<char *> ptrs(size_t(count) + 1);
    std::vector<char> store(1000);
    int sur = 0;
    EXPECT_EQ(get(env, p, ptrs.data(), store.data(), 1000, &sur, 0, count - 1), 0);
    return std::vector<std::string>(ptrs.begin(), ptrs.begin() + count);
  }
  std::vector<std::string> colnames(VNTLPptr p) { return names(p, VNTgetcolname, VNTgetnumcols(env, p)); }
  std::vector<std::string> rownames(VNTLPptr p) { return names(p, VNTgetrowname, VNTgetnumrows(env, p)); }
  std::vector<double> obj(VNTLPptr p) {
    std::vector<double> c(size_t(VNTgetnumcols(env, p)));
    EXPECT_EQ(VNTgetobj(env, p, c.data(), 0, int(c.size()) - 1), 0);
    return c;
  }
  double solve(VNTLPptr p) {
    EXPECT_EQ(VNTlpopt(env, p), 0) << errors;
    double z = NAN;
    EXPECT_EQ(VNTgetobjval(env, p, &z), 0);
    return z;
  }
};

TEST_F(RwReadPermTest, SeedsChangeTheFormNotTheProblem) {
  ASSERT_EQ(read_back(file), 0) << errors;
  const auto plain_names = colnames(back);
  const auto plain_rows = rownames(back);
  const auto plain_obj = obj(back);
  const double want = solve(back);

  // The permutation: another order of the same named rows and columns, the same
  // optimum, and the same order again for the same seed.
  ASSERT_EQ(VNTsetintparam(env, 1088, 5), 0);
  ASSERT_EQ(read_back(file), 0) << errors;
  const auto perm_names = colnames(back);
  EXPECT_NE(perm_names, plain_names);
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(perm_names), sorted(plain_names));
  const auto perm_rows = rownames(back);
  EXPECT_NE(perm_rows, plain_rows);
  EXPECT_EQ(sorted(perm_rows), sorted(plain_rows));
  EXPECT_NEAR(solve(back), want, 1e-9);
  ASSERT_EQ(read_back(file), 0) << errors;
  EXPECT_EQ(colnames(back), perm_names);
  ASSERT_EQ(VNTsetintparam(env, 1088, 0), 0);

  // The perturbation: costs move by at most (|c| + 1) 1e-15 (plus the
  // rounding of the sum), some move; the optimum stays.
  ASSERT_EQ(VNTsetintparam(env, 1108, 3), 0);
  ASSERT_EQ(read_back(file), 0) << errors;
  const auto pert = obj(back);
  int moved = 0;
  for (size_t j = 0; j < pert.size(); ++j) {
    moved += pert[j] != plain_obj[j];
    const double c = std::fabs(plain_obj[j]);
    EXPECT_LE(std::fabs(pert[j] - plain_obj[j]), (c + 1) * 1e-15 + c * 2.3e-16);
  }
  EXPECT_GT(moved, 0);
  EXPECT_EQ(colnames(back), plain_names);
  EXPECT_NEAR(solve(back), want, 1e-9);
}

}  // namespace
