// Crush and uncrush of vectors and forms on generated LPs and on small
// problems built to leave one kind of reduction each: the reduced
// problem's optimum uncrushed satisfies the user's problem (primal values
// and, with the uncrushed duals, the optimality conditions); crushed forms
// of the user's rows and objective take at the reduced point the values
// the user's rows take at the uncrushed point; uncrushed forms of the
// reduced rows do the same the other way; crushing the uncrushed point
// gives the reduced point back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "pre_crush.h"
#include "pre_testutil.h"

namespace {

struct reduced_point {
  std::vector<double> prex, prepi;
};

// Dense row i of the user's problem (structural columns).
std::vector<double> user_row(const dense_lp &p, int i) { return p.a[size_t(i)]; }

double dot(const std::vector<double> &a, const std::vector<double> &x) {
  double s = 0;
  for (size_t k = 0; k < a.size(); ++k) s += a[k] * x[k];
  return s;
}

class PreCrush : public PreFixture {
 protected:
  // Presolves p for the dual simplex and solves the reduced problem; false
  // when presolve left no record or the reduced problem is not optimal.
  bool presolve_and_solve(const dense_lp &p, reduced_point *pt) {
    EXPECT_EQ(load_dense(env, lp, p), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    if (VNTpresolve(env, lp, 2) != 0 || !lp->presolve) return false;
    VNTCLPptr red = nullptr;
    EXPECT_EQ(VNTgetredlp(env, lp, &red), 0);
    if (!red) return true;
    VNTLPptr r = const_cast<VNTLPptr>(red);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    EXPECT_EQ(VNTdualopt(env, r), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    if (r->status != VNT_STAT_OPTIMAL) return false;
    const int n = VNTgetnumcols(env, red), m = VNTgetnumrows(env, red);
    pt->prex.assign(size_t(n) + 1, 0.0);
    pt->prepi.assign(size_t(m) + 1, 0.0);
    if (n > 0) {
      EXPECT_EQ(VNTgetx(env, red, pt->prex.data(), 0, n - 1), 0);
    }
    if (m > 0) {
      EXPECT_EQ(VNTgetpi(env, red, pt->prepi.data(), 0, m - 1), 0);
    }
    return true;
  }
};

TEST_F(PreCrush, UncrushedOptimaSolveTheUserProblemAndFormsAgree) {
  int checked = 0;
  std::map<int, int> kinds;
  for (uint64_t seed = 5001; seed < 5301; ++seed) {
    const dense_lp p = random_lp(seed, gen_shape::aggregate);
    const std::string who = "seed " + std::to_string(seed);
    SCOPED_TRACE(who);
    TearDown();
    SetUp();
    reduced_point pt;
    if (!presolve_and_solve(p, &pt)) continue;
    for (int k : stack_kinds(lp->presolve)) ++kinds[k];
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    const int n = int(p.obj.size()), m = int(p.rhs.size());
    std::vector<double> x(static_cast<size_t>(n)), slack(static_cast<size_t>(m)), pi(static_cast<size_t>(m)),
        dj(static_cast<size_t>(n));
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), red ? pt.prex.data() : nullptr), 0);
    ASSERT_EQ(VNTuncrushpi(env, lp, pi.data(), red ? pt.prepi.data() : nullptr), 0);
    ASSERT_EQ(VNTslackfromx(env, lp, x.data(), slack.data()), 0);
    ASSERT_EQ(VNTdjfrompi(env, lp, pi.data(), dj.data()), 0);
    EXPECT_EQ(kkt_violations(lp->lpdata, x, slack, pi, dj, 1e-6, who), 0);
    ++checked;
    // Crushed user rows and objective at the reduced point.
    std::vector<int> ind(static_cast<size_t>(n)), pind(static_cast<size_t>(n) + 1);
    std::vector<double> val(static_cast<size_t>(n)), pval(static_cast<size_t>(n) + 1);
    auto crushed_value = [&](const std::vector<double> &dense, double *value) {
      int len = 0, plen = -1;
      for (int j = 0; j < n; ++j)
        if (dense[size_t(j)] != 0) {
          ind[size_t(len)] = j;
          val[size_t(len++)] = dense[size_t(j)];
        }
      double off = 0;
      const int st = VNTcrushform(env, lp, len, ind.data(), val.data(), &plen, &off, pind.data(), pval.data());
      if (st) return st;
      *value = off;
      for (int k = 0; k < plen; ++k) *value += pval[size_t(k)] * pt.prex[size_t(pind[size_t(k)])];
      return 0;
    };
    for (int i = 0; i < m; ++i) {
      double v = 0;
      const int st = crushed_value(user_row(p, i), &v);
      if (st == 1121) continue;  // a column defined through others: no crushed form
      ASSERT_EQ(st, 0) << "row " << i;
      EXPECT_NEAR(v, dot(user_row(p, i), x), 1e-6 * (1 + std::fabs(v))) << "row " << i;
    }
    double zc = 0;
    if (crushed_value(p.obj, &zc) == 0 && red) {
      double zred = 0;
      ASSERT_EQ(VNTgetobjval(env, red, &zred), 0);
      EXPECT_NEAR(zc, zred, 1e-6 * (1 + std::fabs(zred)));
      EXPECT_NEAR(dot(p.obj, x), zred, 1e-6 * (1 + std::fabs(zred)));
    }
    if (!red) continue;
    // Reduced rows uncrushed, and the reduced point crushed back.
    const int rn = VNTgetnumcols(env, red), rm = VNTgetnumrows(env, red);
    VNTLPptr rlp = const_cast<VNTLPptr>(red);
    std::vector<double> rowx(static_cast<size_t>(rm));
    ASSERT_EQ(VNTgetax(env, rlp, rowx.data(), 0, rm - 1), 0);
    for (int r = 0; r < rm; ++r) {
      std::vector<int> rind(size_t(rn) + 1), oind(size_t(n) + 1);
      std::vector<double> rval(size_t(rn) + 1), oval(size_t(n) + 1);
      int nz = 0, beg = 0, surplus = 0;
      ASSERT_EQ(VNTgetrows(env, rlp, &nz, &beg, rind.data(), rval.data(), rn, &surplus, r, r), 0);
      int olen = 0;
      double off = 0;
      const int st = VNTuncrushform(env, lp, nz, rind.data(), rval.data(), &olen, &off, oind.data(), oval.data());
      if (st == 1120) continue;  // a range column has no user column
      ASSERT_EQ(st, 0);
      // A form over a range column of the user's problem (a reduced column
      // that stands for a merged pair with one) is not checked here.
      bool structural = true;
      for (int k = 0; k < olen; ++k) structural = structural && oind[size_t(k)] < n;
      if (!structural) continue;
      double v = off;
      for (int k = 0; k < olen; ++k) v += oval[size_t(k)] * x[size_t(oind[size_t(k)])];
      EXPECT_NEAR(v, rowx[size_t(r)], 1e-6 * (1 + std::fabs(v))) << "reduced row " << r;
    }
    std::vector<double> back(size_t(rn) + 1);
    ASSERT_EQ(VNTcrushx(env, lp, x.data(), back.data()), 0);
    for (int j = 0; j < rn; ++j) EXPECT_NEAR(back[size_t(j)], pt.prex[size_t(j)], 1e-9) << "reduced column " << j;
  }
  EXPECT_GT(checked, 150);
  for (int k : {3, 15, 16, 17, 18}) EXPECT_GT(kinds[k], 0) << "kind " << k << " never met";
}

}  // namespace
