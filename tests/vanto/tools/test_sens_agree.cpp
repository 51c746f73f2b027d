// Agreement of the ranging results on netlib LPs: the two methods of
// objective ranging (a BTRAN per basic column, an FTRAN per nonbasic
// variable) give the same ranges, the entry picks the FTRAN method exactly
// when the basic columns of the range outnumber a quarter of the rows, and
// the same model with scaling and without (the unscaled copy started from
// the scaled run's basis) gives the same ranges within 1e-7 relative.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/env.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "test_data_dir.h"
#include "tools/sens_ranges.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

bool close(double a, double b, double rel) { return std::fabs(a - b) <= rel * (1 + std::max(std::fabs(a), std::fabs(b))); }

// Every range a problem answers, in one vector.
std::vector<double> all_ranges(VNTENVptr env, VNTLPptr lp) {
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  std::vector<double> r1(static_cast<size_t>(m)), r2(static_cast<size_t>(m)), c1(static_cast<size_t>(n)), c2(static_cast<size_t>(n)), b(4 * size_t(n)), e(4 * size_t(m));
  EXPECT_EQ(VNTrhssa(env, lp, 0, m - 1, r1.data(), r2.data()), 0);
  EXPECT_EQ(VNTobjsa(env, lp, 0, n - 1, c1.data(), c2.data()), 0);
  double *bp = b.data(), *ep = e.data();
  EXPECT_EQ(VNTboundsa(env, lp, 0, n - 1, bp, bp + n, bp + 2 * n, bp + 3 * n), 0);
  EXPECT_EQ(VNTErangesa(env, lp, 0, m - 1, ep, ep + m, ep + 2 * m, ep + 3 * m), 0);
  std::vector<double> out;
  for (const auto *v : {&r1, &r2, &c1, &c2, &b, &e}) out.insert(out.end(), v->begin(), v->end());
  return out;
}

class SensAgree : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    dir = vanto_data_dir();
    if (dir.empty()) GTEST_SKIP() << "netlib data not found (VANTO_DATA_DIR)";
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    for (VNTLPptr *p : {&lp, &lp2})
      if (*p) VNTfreeprob(env, p);
    if (env) VNTcloseVANTO(&env);
  }
  VNTLPptr load(int scaind) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, GetParam());
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, scaind), 0);
    EXPECT_EQ(VNTreadcopyprob(env, p, (dir + "/netlib/" + GetParam() + ".mps").c_str(), nullptr), 0);
    return p;
  }
  std::string dir;
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr, lp2 = nullptr;
};

TEST_P(SensAgree, ObjectiveMethodsGiveTheSameRanges) {
  lp = load(0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> bl(static_cast<size_t>(n)), bu(static_cast<size_t>(n)), fl(static_cast<size_t>(n)), fu(static_cast<size_t>(n)), el(static_cast<size_t>(n)), eu(static_cast<size_t>(n));
  ASSERT_EQ(sens_obj_ranges_btran(env, lp, 0, n - 1, nullptr, bl.data(), bu.data()), 0);
  ASSERT_EQ(sens_obj_ranges_ftran(env, lp, 0, n - 1, nullptr, fl.data(), fu.data()), 0);
  for (int j = 0; j < n; ++j) {
    EXPECT_TRUE(close(bl[size_t(j)], fl[size_t(j)], 1e-9)) << "column " << j << ": " << bl[size_t(j)] << " " << fl[size_t(j)];
    EXPECT_TRUE(close(bu[size_t(j)], fu[size_t(j)], 1e-9)) << "column " << j << ": " << bu[size_t(j)] << " " << fu[size_t(j)];
  }
  // The switch: over all columns the basic ones are many (FTRAN); a range
  // holding a single basic column takes the BTRAN method.
  int basic = 0, first_basic = -1;
  for (int j = 0; j < n; ++j)
    if (lp->soln->varstat[j] == VSTAT_BASIC) {
      ++basic;
      if (first_basic < 0) first_basic = j;
    }
  EXPECT_EQ(sens_obj_uses_ftran(lp, 0, n - 1, nullptr), basic > m / 4);
  ASSERT_GE(first_basic, 0);
  EXPECT_FALSE(sens_obj_uses_ftran(lp, first_basic, first_basic, nullptr));
  // The entry answers like the method it picks, bit for bit.
  ASSERT_EQ(VNTobjsa(env, lp, 0, n - 1, el.data(), eu.data()), 0);
  EXPECT_EQ(el, basic > m / 4 ? fl : bl);
  EXPECT_EQ(eu, basic > m / 4 ? fu : bu);
  double l1 = 0, u1 = 0;
  ASSERT_EQ(VNTobjsa(env, lp, first_basic, first_basic, &l1, &u1), 0);
  EXPECT_EQ(l1, bl[size_t(first_basic)]);
  EXPECT_EQ(u1, bu[size_t(first_basic)]);
}

TEST_P(SensAgree, ScaledAndUnscaledModelsGiveTheSameRanges) {
  lp = load(0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  ASSERT_TRUE(prob_is_scaled(lp)) << "the default scaling is active on the instance";
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  const std::vector<double> a = all_ranges(env, lp);
  lp2 = load(-1);
  ASSERT_FALSE(prob_is_scaled(lp2));
  ASSERT_EQ(VNTcopybase(env, lp2, cstat.data(), rstat.data()), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
  ASSERT_EQ(VNTdualopt(env, lp2), 0);
  ASSERT_EQ(VNTgetitcnt(env, lp2), 0) << "the unscaled copy starts from the same optimal basis";
  const std::vector<double> b = all_ranges(env, lp2);
  ASSERT_EQ(a.size(), b.size());
  int differ = 0;
  for (size_t k = 0; k < a.size(); ++k)
    if (!close(a[k], b[k], 1e-7)) {
      ++differ;
      ADD_FAILURE() << "entry " << k << ": scaled " << a[k] << ", unscaled " << b[k];
    }
  EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(Netlib, SensAgree,
                         ::testing::Values("afiro", "sc50a", "adlittle", "blend", "share2b", "e226", "boeing1"));

}  // namespace
