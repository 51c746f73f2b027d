// Walk on the optimal face: fewer fractional integer columns at the same
// objective, the LP's bounds kept, the same result for the same seed, and
// LPs with few fractional columns left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_faceswalk.h"
#include "mip/mip_state.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_root.h"
#include "problem/prob_lp.h"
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
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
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
  ASSERT_EQ(mipbr_optimal_face_walk(env, nullptr, lp, types.c_str()), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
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
    ASSERT_EQ(mipbr_optimal_face_walk(env, nullptr, lp, types.c_str()), 0);
    if (run == 0) first = x();
    else EXPECT_EQ(x(), first);
  }
  ASSERT_NO_FATAL_FAILURE(build(9));
  const std::vector<double> before = x();
  ASSERT_EQ(mipbr_optimal_face_walk(env, nullptr, lp, types.c_str()), 0);
  EXPECT_EQ(x(), before);
}


// Rows x_j + y_j + v_j = 1.5 and x_j + q_j <= 1 over binaries x, y, q and
// v in [0, 0.5], all without cost, start at x_j = 0.5 (y_j at 1). The
// solver state's clique table holds {x_j, q_j}: when the walk fixes x_j at
// 1 in its copy, q_j is fixed at 0 with it, which the rows imply anyway, so
// the walk ends where it ends without the table: at the same optimum with
// the LP's bounds and fewer fractional binaries.
TEST_F(MipFaceWalk, CliqueConsequencesOfTheFixings) {
  constexpr int k = 12, n = 4 * k;
  std::vector<double> first;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "without the table" : "with the table");
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "cliques");
    const std::vector<double> zero(n, 0.0);
    std::vector<double> ub(n, 1.0);
    for (int j = 3 * k; j < n; ++j) ub[size_t(j)] = 0.5;
    ASSERT_EQ(VNTnewcols(env, lp, n, zero.data(), zero.data(), ub.data(), nullptr, nullptr), 0);
    for (int j = 0; j < k; ++j) {
      const int beg = 0, xyv[3] = {j, k + j, 3 * k + j}, xq[2] = {j, 2 * k + j};
      const double val[3] = {1, 1, 1}, rhs = 1.5, one = 1;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, &rhs, "E", &beg, xyv, val, nullptr, nullptr), 0);
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &one, "L", &beg, xq, val, nullptr, nullptr), 0);
    }
    std::vector<int> cstat(n, VNT_AT_LOWER), rstat(2 * k, VNT_AT_LOWER);
    for (int j = 0; j < k; ++j) {
      cstat[size_t(j)] = VNT_BASIC;
      cstat[size_t(k + j)] = VNT_AT_UPPER;
      rstat[size_t(2 * j + 1)] = VNT_BASIC;
    }
    ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    types.assign(3 * k, 'B');
    types.append(k, 'C');
    ASSERT_EQ(fractional(), k);
    // A solver state of the MIP model over the same columns, set up as the
    // search sets it up (its structure answers the clique queries), its
    // clique table holding {x_j, q_j}.
    VNTLPptr model = VNTcloneprob(env, lp, &st);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(VNTcopyctype(env, model, types.c_str()), 0);
    ASSERT_NE(mipdata_ensure(env, model, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, model, nullptr), 0);
    mipstate *state = model->mip->state;
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(mippre_setup_search(env, model, state), 0);
    auto **table = reinterpret_cast<cliquetable **>(&state->cliques);
    ASSERT_EQ(mippre_create_clique_table(table, n, nullptr), 0);
    for (int j = 0; j < k; ++j) {
      const int32_t lits[2] = {j + 1, 2 * k + j + 1};
      int32_t at = -1;
      ASSERT_EQ(mippre_add_clique(*table, 2, lits, CLQ_TAG_ROW, &at, nullptr), 0);
    }
    ASSERT_EQ(mippre_purge_clique_table(*table, nullptr, nullptr, nullptr), 0);
    int32_t partner[4];
    ASSERT_EQ(mip_state_clique_partners(state, 0, 1, partner, 4, nullptr), 1);
    EXPECT_EQ(partner[0], 2 * k + 1);
    ASSERT_EQ(mipbr_optimal_face_walk(env, run == 0 ? nullptr : state, lp, types.c_str()), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_LT(fractional(), k / 2);
    std::vector<double> lb(n), ubafter(n);
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ubafter.data(), 0, n - 1), 0);
    EXPECT_EQ(lb, zero);
    EXPECT_EQ(ubafter, ub);
    const std::vector<double> v = x();
    for (int j = 0; j < k; ++j) {
      EXPECT_NEAR(v[size_t(j)] + v[size_t(k + j)] + v[size_t(3 * k + j)], 1.5, 1e-9);
      EXPECT_LE(v[size_t(j)] + v[size_t(2 * k + j)], 1.0 + 1e-9);
    }
    if (run == 0) first = v;
    else EXPECT_EQ(v, first);
    VNTfreeprob(env, &model);
  }
}

}  // namespace
