// Bound loaders of the node LP (tightening, setting, loading whole vectors
// on a warm basis, the status table, work counts against a recount,
// warnings, warm dual re-solves on MIPLIB relaxations) and the fractionality analysis of an LP solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_searchctx.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "simplex/spx_fixed.h"
#include "test_data_dir.h"

namespace {

class MipLpBounds : public MipEnv {
 protected:
  std::pair<double, double> bd(int j) { return {lp->lpdata->lb[j], lp->lpdata->ub[j]}; }
  void base(int *c) { ASSERT_EQ(VNTgetbase(env, lp, c, nullptr), 0); }
};

TEST_F(MipLpBounds, TighteningAndSettingRules) {
  ASSERT_NO_FATAL_FAILURE(make(2, {}, {5, 0}, {10, 10}));
  const int32_t c0[1] = {0};
  auto tighten = [&](char k, double v) { mip_lp_apply_bound_changes(env, lp, 1, c0, &k, &v); };
  tighten('L', 3);
  EXPECT_EQ(bd(0), std::make_pair(5.0, 10.0));
  tighten('U', 7);
  EXPECT_EQ(bd(0), std::make_pair(5.0, 7.0));
  tighten('B', 1e20);
  EXPECT_EQ(bd(0), std::make_pair(5.0, 7.0));
  const int32_t outside[2] = {-1, 2};
  const char kk[2] = {'B', 'B'};
  const double vv[2] = {1, 1};
  mip_lp_apply_bound_changes(env, lp, 2, outside, kk, vv);
  EXPECT_EQ(bd(0), std::make_pair(5.0, 7.0));

  auto set = [&](char k, double v) { mip_lp_set_bound_list(env, lp, 1, c0, &k, &v); };
  set('L', 2);  // loosening is allowed
  EXPECT_EQ(bd(0), std::make_pair(2.0, 7.0));
  warnings.clear();
  set('B', 1e20);
  EXPECT_EQ(joined(warnings), "Warning:  Infinity lower bound ignored.\n");
  EXPECT_EQ(bd(0), std::make_pair(2.0, 1e20));
  warnings.clear();
  set('U', -1e20);
  EXPECT_EQ(joined(warnings), "Warning:  -Infinity upper bound ignored.\n");
  set('L', -1e30);
  EXPECT_EQ(bd(0), std::make_pair(-1e20, 1e20));
}

TEST_F(MipLpBounds, StatusesFollowTheBounds) {
  // min x0 - x1 + 0 x2 s.t. x0 + x1 + x2 <= 100: x0 at lower, x1 at upper.
  ASSERT_NO_FATAL_FAILURE(make(3, {1, -1, 0}, {0, 0, 0}, {10, 10, 10}));
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  int c[3];
  base(c);
  ASSERT_EQ(c[0], 0);
  ASSERT_EQ(c[1], 2);
  const int32_t cols[2] = {0, 1};
  const char kinds[2] = {'L', 'U'};
  const double vals[2] = {-1e20, 1e20};
  mip_lp_set_bound_list(env, lp, 2, cols, kinds, vals);
  base(c);
  EXPECT_EQ(c[0], 2);  // lower bound gone: at its finite upper bound
  EXPECT_EQ(c[1], 0);  // upper bound gone: at its lower bound
  const double both[2] = {-1e20, 1e20};
  const char lk[1] = {'L'}, uk[1] = {'U'};
  mip_lp_set_bound_list(env, lp, 1, &cols[1], lk, &both[0]);
  mip_lp_set_bound_list(env, lp, 1, &cols[1], uk, &both[1]);
  base(c);
  EXPECT_EQ(c[1], 3);  // free
  const double four = 4;
  mip_lp_set_bound_list(env, lp, 1, &cols[1], lk, &four);
  base(c);
  EXPECT_EQ(c[1], 0);  // a free column with a finite lower bound
}

TEST_F(MipLpBounds, WorkCountsAgreeWithARecount) {
  ASSERT_NO_FATAL_FAILURE(make(6, {1, 2, 3, 4, 5, 6}, {0, 0, -1e20, 0, 0, 1}, {10, 10, 1e20, 10, 10, 1}));
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  // The work record as a warm node LP keeps it between solves.
  if (!lp->work) {
    ASSERT_EQ(prob_work_create(lp, lp->lpdata->ncolsslack + lp->lpdata->nrows, 0.01), 0);
  }
  simplexwork *w = lp->work;
  ASSERT_NE(w->colclass, nullptr);
  ASSERT_EQ(spx_classify_bounds(env, lp, w->colclass), 0);
  w->active = 1;
  const int32_t cols[5] = {0, 1, 2, 3, 5};
  const char kinds[5] = {'B', 'U', 'L', 'L', 'U'};
  const double vals[5] = {3, 0, -5, 10, 1};
  mip_lp_apply_bound_changes(env, lp, 5, cols, kinds, vals);
  const int32_t set_cols[2] = {5, 1};
  const char set_kinds[2] = {'U', 'U'};
  const double set_vals[2] = {4, 6};
  mip_lp_set_bound_list(env, lp, 2, set_cols, set_kinds, set_vals);
  ASSERT_EQ(w->active, 1);
  const int32_t nfixed = w->nfixed, nfree = w->nfree;
  const int64_t nz = w->nzcount;
  std::vector<int32_t> cls(w->colclass, w->colclass + lp->lpdata->ncolsext);
  w->active = 0;
  std::vector<int32_t> fresh(size_t(lp->lpdata->ncolsslack) + 1);
  ASSERT_EQ(spx_classify_bounds(env, lp, fresh.data()), 0);
  EXPECT_EQ(nfixed, w->nfixed);
  EXPECT_EQ(nfree, w->nfree);
  EXPECT_EQ(nz, w->nzcount);
  EXPECT_EQ(cls, std::vector<int32_t>(fresh.begin(), fresh.begin() + lp->lpdata->ncolsext));
  EXPECT_EQ(nfixed, 2);  // x0 = 3, x3 = 10
  EXPECT_EQ(nfree, 0);
}

TEST_F(MipLpBounds, SetWholeVectors) {
  ASSERT_NO_FATAL_FAILURE(make(2, {1, 1}, {0, 0}, {10, 10}));
  const double lb[2] = {1, 2};
  const double ub[3] = {3, 4, -0.0};  // the row's slack bound: -0.0 counts as 0
  mip_lp_set_bounds(env, lp, 1, lb, ub);
  EXPECT_EQ(bd(0), std::make_pair(1.0, 3.0));
  EXPECT_EQ(bd(1), std::make_pair(2.0, 4.0));
  EXPECT_EQ(lp->lpdata->sense[0], 'E');
  ASSERT_NO_FATAL_FAILURE(make(2, {1, 1}, {0, 0}, {10, 10}));
  const double ub2[3] = {3, 4, 1e-300};
  mip_lp_set_bounds(env, lp, 1, lb, ub2);
  EXPECT_EQ(bd(1), std::make_pair(2.0, 4.0));
  EXPECT_EQ(lp->lpdata->sense[0], 'L');
  mip_lp_set_ub_int(env, lp, 0, 2);
  mip_lp_set_lb_int(env, lp, 1, 0);
  EXPECT_EQ(bd(0), std::make_pair(1.0, 2.0));
  EXPECT_EQ(bd(1), std::make_pair(0.0, 4.0));
  // Loading on a warm basis: a move within 1e-10 leaves the bound as it
  // is, a larger one is taken, and the row rule is that of the setter.
  const double wl[2] = {1 + 1e-12, 0.5};
  const double wu[3] = {2, 4, 0.0};
  mip_lp_load_bounds(env, lp, 1, wl, wu);
  EXPECT_EQ(bd(0), std::make_pair(1.0, 2.0));
  EXPECT_EQ(bd(1), std::make_pair(0.5, 4.0));
  EXPECT_EQ(lp->lpdata->sense[0], 'E');
}

TEST_F(MipLpBounds, Fractionality) {
  // Rows x_j = v_j make every column basic at its value.
  const std::vector<double> v = {2.999999, 2.99, 1e16 + 2, 0.5, 0.25};
  int st = 0;
  lp = VNTcreateprob(env, &st, "frac");
  const std::vector<double> obj(5, 1.0), lb(5, 0.0), ub = {10, 10, 1e17, 1, 1};
  ASSERT_EQ(VNTnewcols(env, lp, 5, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
  for (int j = 0; j < 5; ++j) {
    const double one = 1.0;
    const char e = 'E';
    int beg = 0;
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 1, &v[size_t(j)], &e, &beg, &j, &one, nullptr, nullptr), 0);
  }
  const char t[5] = {'I', 'I', 'I', 'B', 'C'};
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  int32_t cnt = -1, pos[5];
  double sum = -1, frac[5];
  mip_list_fractionals(env, lp, t, 0, &cnt, &sum, 1e-5, pos, frac);
  // Fractional: 2.99 (0.01) and the binary at 0.5; 2.999999 is integral
  // within the tolerance, 1e16 + 2 whatever its fraction, and 'C' columns
  // are not examined.
  ASSERT_EQ(cnt, 2);
  EXPECT_NEAR(sum, 0.51, 1e-9);
  std::vector<int> head(5);
  ASSERT_EQ(VNTgetbhead(env, lp, head.data(), nullptr), 0);
  std::vector<std::pair<int, double>> got;
  for (int k = 0; k < cnt; ++k) got.push_back({head[size_t(pos[k])], frac[k]});  // basis positions
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 1);
  EXPECT_NEAR(got[0].second, 0.99, 1e-9);  // the fractional part, not the distance 0.01
  EXPECT_EQ(got[1].first, 3);
  EXPECT_NEAR(got[1].second, 0.5, 1e-12);
  // Tolerance 1e-7 makes 2.999999 fractional as well.
  mip_list_fractionals(env, lp, t, 0, &cnt, &sum, 1e-7, nullptr, nullptr);
  EXPECT_EQ(cnt, 3);
  EXPECT_FALSE(mip_lp_is_infeasible(lp));
}

TEST_F(MipLpBounds, SosAndIndicatorCountsOnTheNodeLp) {
  // x0 = x1 = 0.5 by rows, SOS1 {x0, x1}; z fixed at 1 with the indicator
  // z = 1 -> y <= 0 while y is fixed at 2.
  int st = 0;
  lp = VNTcreateprob(env, &st, "src");
  const std::vector<double> obj(4, 0.0), lb = {0, 0, 1, 2}, ub = {1, 1, 1, 2};
  ASSERT_EQ(VNTnewcols(env, lp, 4, obj.data(), lb.data(), ub.data(), "CCBC", nullptr), 0);
  for (int j = 0; j < 2; ++j) {
    const double one = 1.0, half = 0.5;
    const char e = 'E';
    int beg = 0;
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 1, &half, &e, &beg, &j, &one, nullptr, nullptr), 0);
  }
  const int sosbeg = 0, sosind[2] = {0, 1};
  const double wt[2] = {1, 2};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 2, "1", &sosbeg, sosind, wt, nullptr), 0);
  const int y = 3;
  const double one = 1.0;
  ASSERT_EQ(VNTaddindconstr(env, lp, 2, 0, 1, 0.0, 'L', &y, &one, nullptr), 0);
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
  mipsearchctx *ctx = lp->mip->searchctx;
  EXPECT_NE(ctx->bdchg_ind, nullptr);  // the context knows the indicator
  EXPECT_EQ(mip_bdchg_capacity(ctx->bdchg_ind), 4);
  ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  vntlp *node = lp->companion;
  ASSERT_EQ(VNTprimopt(env, node), 0);
  ASSERT_EQ(VNTgetstat(env, node), VNT_STAT_OPTIMAL);
  const char *t = lp->lpdata->ctype;
  double sum = 0;
  EXPECT_EQ(mip_collect_fractionals(env, node, ctx, t, lp, 0, &sum), 1);
  EXPECT_EQ(ctx->nfrac, 0);
  EXPECT_EQ(ctx->nsos_infeas, 1);
  EXPECT_EQ(ctx->nind_infeas, 1);
  EXPECT_EQ(ctx->ninfeas, 2);
  EXPECT_GT(sum, 0.0);
  node->status = VNT_STAT_INFEASIBLE;
  EXPECT_TRUE(mip_lp_is_infeasible(node));
}

// ---- warm dual re-solves on MIPLIB relaxations --------------------------------------

class MipLpBoundsMiplib : public MipEnv, public ::testing::WithParamInterface<const char *> {};

TEST_P(MipLpBoundsMiplib, WarmResolveMatchesColdSolve) {
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/miplib/" + GetParam() + ".mps";
  if (dir.empty() || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  lp = VNTcreateprob(env, &st, "src");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  vntlp *node = lp->companion;
  // Both solves start without presolve: the cold one from the slack basis,
  // the warm one from the basis of the previous round.
  env->gen->PREIND = 0;
  const int n = node->lpdata->ncols;
  const char *ctype = lp->lpdata->ctype;
  ASSERT_EQ(VNTdualopt(env, node), 0);
  std::mt19937 rng(12345);
  int64_t warm_its = 0, cold_its = 0;
  std::vector<int32_t> ints;
  for (int j = 0; j < n; ++j)
    if (ctype[j] != 'C') ints.push_back(j);
  for (int round = 0; round < 6; ++round) {
    // Fix a few integer columns at a bound chosen at random.
    std::vector<int32_t> cols;
    std::vector<char> kinds;
    std::vector<double> vals, saved_lb, saved_ub;
    for (int k = 0; k < 3; ++k) {
      const int32_t j = ints[rng() % ints.size()];
      const bool up = rng() % 2;
      cols.push_back(j);
      double l = 0, u = 0;
      ASSERT_EQ(VNTgetlb(env, node, &l, j, j), 0);
      ASSERT_EQ(VNTgetub(env, node, &u, j, j), 0);
      saved_lb.push_back(l);
      saved_ub.push_back(u);
      kinds.push_back(up ? 'L' : 'U');
      vals.push_back(up ? u : l);
    }
    if (round % 2 == 0) {
      mip_lp_apply_bound_changes(env, node, int32_t(cols.size()), cols.data(), kinds.data(), vals.data());
    } else {
      // The whole vectors, loaded on the warm basis: only the changed
      // columns move.
      std::vector<double> wl(static_cast<size_t>(n)), wu(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetlb(env, node, wl.data(), 0, n - 1), 0);
      ASSERT_EQ(VNTgetub(env, node, wu.data(), 0, n - 1), 0);
      for (size_t k = 0; k < cols.size(); ++k) {
        double &b = kinds[k] == 'L' ? wl[size_t(cols[k])] : wu[size_t(cols[k])];
        b = kinds[k] == 'L' ? std::max(b, vals[k]) : std::min(b, vals[k]);
      }
      mip_lp_load_bounds(env, node, 0, wl.data(), wu.data());
    }
    ASSERT_EQ(VNTdualopt(env, node), 0);
    warm_its += VNTgetitcnt(env, node);
    const int wstat = VNTgetstat(env, node);
    // Cold: a fresh copy of the node LP with the same bounds.
    VNTLPptr cold = VNTcreateprob(env, &st, "cold");
    ASSERT_EQ(VNTreadcopyprob(env, cold, f.c_str(), nullptr), 0);
    ASSERT_EQ(VNTchgprobtype(env, cold, 0), 0);
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    std::vector<char> lk(size_t(n), 'L'), uk(size_t(n), 'U');
    std::vector<double> nl(static_cast<size_t>(n)), nu(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetlb(env, node, nl.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, node, nu.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTchgbds(env, cold, n, idx.data(), lk.data(), nl.data()), 0);
    ASSERT_EQ(VNTchgbds(env, cold, n, idx.data(), uk.data(), nu.data()), 0);
    ASSERT_EQ(VNTdualopt(env, cold), 0);
    cold_its += VNTgetitcnt(env, cold);
    EXPECT_EQ(VNTgetstat(env, cold), wstat) << "round " << round;
    if (wstat == VNT_STAT_OPTIMAL) {
      double zw = 0, zc = 0;
      ASSERT_EQ(VNTgetobjval(env, node, &zw), 0);
      ASSERT_EQ(VNTgetobjval(env, cold, &zc), 0);
      EXPECT_NEAR(zw, zc, 1e-9 * std::max(1.0, std::fabs(zc))) << "round " << round;
    }
    VNTfreeprob(env, &cold);
    if (wstat != VNT_STAT_OPTIMAL) {
      // Undo the round (the set rule loosens) and go on from there.
      std::vector<double> back(cols.size());
      for (size_t k = 0; k < cols.size(); ++k) back[k] = kinds[k] == 'L' ? saved_lb[k] : saved_ub[k];
      mip_lp_set_bound_list(env, node, int32_t(cols.size()), cols.data(), kinds.data(), back.data());
      ASSERT_EQ(VNTdualopt(env, node), 0);
      ASSERT_EQ(VNTgetstat(env, node), VNT_STAT_OPTIMAL);
      warm_its += VNTgetitcnt(env, node);
    }
  }
  EXPECT_LT(warm_its, cold_its);
}

INSTANTIATE_TEST_SUITE_P(All, MipLpBoundsMiplib, ::testing::Values("p0201", "misc03", "stein27"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
