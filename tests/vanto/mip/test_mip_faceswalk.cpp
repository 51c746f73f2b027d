// Walk on the optimal face: fewer fractional integer columns at the same
// objective, the LP's bounds kept, the same result for the same seed, and
// LPs with few fractional columns left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/param.h"
#include "mip/mip_faceswalk.h"
#include "mip_testutil.h"

namespace {

class MipFaceWalk : public MipEnv {
 protected:
  // k pairs x_j + z_j = 0.5 with x_j, z_j in [0, 1] and no cost: every
  // split of 0.5 is optimal; the LP starts at x_j = 0.5 (x basic).
  void build(int k) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "face");
    ASSERT_EQ(st, 0);
    const std::vector<double> zero(size_t(2 * k), 0.0), one(size_t(2 * k), 1.0);
    ASSERT_EQ(VNTnewcols(env, lp, 2 * k, zero.data(), zero.data(), one.data(), nullptr, nullptr), 0);
    for (int j = 0; j < k; ++j) {
      const int beg = 0, ind[2] = {j, k + j};
      const double val[2] = {1, 1}, rhs = 0.5;
      const char e = 'E';
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, &e, &beg, ind, val, nullptr, nullptr), 0);
    }
    std::vector<int> cstat(size_t(2 * k), VNT_AT_LOWER), rstat(size_t(k), VNT_AT_LOWER);
    for (int j = 0; j < k; ++j) cstat[size_t(j)] = VNT_BASIC;
    ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), 1);
    types.assign(size_t(k), 'B');
    types.append(size_t(k), 'C');
    ASSERT_EQ(fractional(), k);
  }
  std::vector<double> x() {
    std::vector<double> v(types.size());
    EXPECT_EQ(VNTgetx(env, lp, v.data(), 0, int(v.size()) - 1), 0);
    return v;
  }
  int fractional() {
    int f = 0;
    const std::vector<double> v = x();
    for (size_t j = 0; j < v.size(); ++j)
      if (types[j] == 'B' && v[j] > 1e-6 && v[j] < 1 - 1e-6) ++f;
    return f;
  }
  std::string types;
};

TEST_F(MipFaceWalk, FewerFractionalColumnsAtTheSameOptimum) {
  ASSERT_NO_FATAL_FAILURE(build(12));
  ASSERT_EQ(mipbr_optimal_face_walk(env, lp, types.c_str()), 0);
  EXPECT_EQ(VNTgetstat(env, lp), 1);
  EXPECT_LT(fractional(), 12);
  double z = -1;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_EQ(z, 0.0);
  std::vector<double> lb(24), ub(24);
  ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, 23), 0);
  ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, 23), 0);
  EXPECT_EQ(lb, std::vector<double>(24, 0.0));
  EXPECT_EQ(ub, std::vector<double>(24, 1.0));
  for (int j = 0; j < 12; ++j) EXPECT_NEAR(x()[size_t(j)] + x()[size_t(12 + j)], 0.5, 1e-9);
  // The parameters the walk changes are back.
  int adv = -1;
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_ADVIND, &adv), 0);
  EXPECT_EQ(adv, 1);
}

TEST_F(MipFaceWalk, SameSeedSameResultAndFewFractionalColumnsLeftAlone) {
  std::vector<double> first;
  for (int run = 0; run < 2; ++run) {
    ASSERT_NO_FATAL_FAILURE(build(12));
    ASSERT_EQ(mipbr_optimal_face_walk(env, lp, types.c_str()), 0);
    if (run == 0) first = x();
    else EXPECT_EQ(x(), first);
  }
  ASSERT_NO_FATAL_FAILURE(build(9));
  const std::vector<double> before = x();
  ASSERT_EQ(mipbr_optimal_face_walk(env, lp, types.c_str()), 0);
  EXPECT_EQ(x(), before);
}

}  // namespace
