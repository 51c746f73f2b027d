// Crush and uncrush of vectors and forms on generated LPs and on small
// problems built to leave one kind of reduction each: the reduced
// problem's optimum uncrushed satisfies the user's problem (primal values
// and, with the uncrushed duals, the optimality conditions); crushed forms
// of the user's rows and objective take at the reduced point the values
// the user's rows take at the uncrushed point; uncrushed forms of the
// reduced rows do the same the other way; crushing the uncrushed point
// gives the reduced point back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "base/param.h"
#include "presolve/pre_crush.h"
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
  bool presolve_and_solve(const dense_lp &p, reduced_point *pt, int method = 2) {
    EXPECT_EQ(load_dense(env, lp, p), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    if (VNTpresolve(env, lp, method) != 0 || !lp->presolve) return false;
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

// Generated LPs of the shapes that reach every reduction kind the crush
// services go through: substitutions (and, presolving for the barrier,
// inequality pivot rows), parallel rows and duplicate columns, range pairs.
struct source_case {
  const char *name;
  bool parallel;       // parallel_lp instead of the aggregate shape
  int method;          // presolve method
  bool range_pairs;    // hidden 1079 on
  uint64_t first;
  int min_checked;         // LPs of the 300 that must reach the checks
  std::vector<pre_kind> kinds;  // kinds that must be met
};

class PreCrushSources : public PreCrush, public ::testing::WithParamInterface<source_case> {};

TEST_P(PreCrushSources, UncrushedOptimaSolveTheUserProblemAndFormsAgree) {
  const source_case c = GetParam();
  int checked = 0;
  std::map<pre_kind, int> kinds;
  for (uint64_t seed = c.first; seed < c.first + 300; ++seed) {
    const dense_lp p = c.parallel ? parallel_lp(seed) : random_lp(seed, gen_shape::aggregate);
    const std::string who = "seed " + std::to_string(seed);
    SCOPED_TRACE(who);
    TearDown();
    SetUp();
    if (c.range_pairs) { ASSERT_EQ(VNTsetintparam(env, PRM_PARALLEL_ROWS, 1), 0); }
    reduced_point pt;
    if (!presolve_and_solve(p, &pt, c.method)) continue;
    for (pre_kind k : stack_kinds(lp->presolve)) ++kinds[k];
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
      if (st == VNTERR_PRESLV_CRUSHFORM) continue;  // a column defined through others: no crushed form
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
      if (st == VNTERR_PRESLV_UNCRUSHFORM) continue;  // a range column has no user column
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
  EXPECT_GT(checked, c.min_checked);
  for (pre_kind k : c.kinds) EXPECT_GT(kinds[k], 0) << "kind " << int(k) << " never met";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PreCrushSources,
    ::testing::Values(source_case{"aggregate", false, 2, false, 5001, 150,
                                  {fixed, at_lower, at_upper, singleton_fix, implied_free, free_singleton_lower,
                                   free_singleton_upper, subst_eq, doubleton_lower, doubleton_upper, doubleton_both}},
                      source_case{"barrier", false, 4, false, 5001, 150, {subst_eq, subst_ineq}},
                      source_case{"parallel", true, 2, false, 3001, 75,
                                  {with_rows_up, with_rows_down, duplicate_free, duplicate_merged, parallel_rows}},
                      source_case{"rangepairs", true, 2, true, 4001, 75, {parallel_rows, slack_column}}),
    [](const ::testing::TestParamInfo<source_case> &i) { return std::string(i.param.name); });

// One small problem per reduction kind (primal reductions only), a form
// over the user's columns, and its crushed form written in the user's
// column numbers; then the reduced form uncrushed back.
TEST_F(PreCrush, FormsPerReductionKind) {
  struct form_case {
    const char *name;
    dense_lp p;
    std::vector<pre_kind> kinds;                  // records the form may go through
    int protect;                                  // a column kept from removal, or -1
    std::vector<std::pair<int, double>> form;     // user's columns
    std::vector<std::pair<int, double>> crushed;  // user's numbering of kept columns
    double offset;
  };
  // Unit costs.
  auto lp_of = [](std::vector<double> lb, std::vector<double> ub, std::vector<std::vector<double>> a,
                  std::vector<double> rhs, std::string sense) {
    const std::vector<double> ones(lb.size(), 1.0);
    return ::lp_of(std::move(lb), std::move(ub), std::move(a), std::move(rhs), std::move(sense), ones);
  };
  const double inf = 1e20;
  const form_case cases[] = {
      {"fixed column", lp_of({2, 0, 0}, {2, 10, 10}, {{1, 1, 1}, {0, 1, -1}}, {8, 1}, "LG"), {fixed}, -1,
       {{0, 3}, {1, 1}}, {{1, 1}}, 6},
      {"free column substituted", lp_of({-inf, 0, 0}, {inf, 10, 5}, {{1, 2, 0}, {1, 1, 1}}, {4, 1}, "EG"), {subst_eq},
       1, {{0, 1}, {2, 1}}, {{1, -2}, {2, 1}}, 4},
      {"doubleton row", lp_of({0, 2, 0}, {10, 4, 1}, {{1, 1, 0}, {1, 0, 1}}, {5, 3.5}, "EL"),
       {free_singleton_lower, free_singleton_upper, subst_eq}, -1,
       {{1, 2}, {2, 1}}, {{0, -2}, {2, 1}}, 10},
  };
  for (const form_case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(load_dense(env, lp, c.p), 0);
    if (c.protect >= 0) {
      ASSERT_EQ(VNTcopyprotected(env, lp, 1, &c.protect), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
    ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
    ASSERT_NE(lp->presolve, nullptr);
    const std::vector<pre_kind> kinds = stack_kinds(lp->presolve);
    EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [&](pre_kind k) {
      return std::find(c.kinds.begin(), c.kinds.end(), k) != c.kinds.end();
    }));
    const int n = int(c.p.obj.size());
    std::vector<int> pc(size_t(n) + 1);
    ASSERT_EQ(VNTgetprestat(env, lp, nullptr, pc.data(), nullptr, nullptr, nullptr), 0);
    std::vector<int> ind, pind(size_t(n) + 1);
    std::vector<double> val, pval(size_t(n) + 1);
    for (const auto &[j, v] : c.form) {
      ind.push_back(j);
      val.push_back(v);
    }
    int plen = 0;
    double off = 0;
    ASSERT_EQ(VNTcrushform(env, lp, int(ind.size()), ind.data(), val.data(), &plen, &off, pind.data(), pval.data()),
              0);
    EXPECT_NEAR(off, c.offset, 1e-12);
    std::vector<std::pair<int, double>> want, got;
    for (const auto &[j, v] : c.crushed) want.emplace_back(pc[size_t(j)], v);
    for (int k = 0; k < plen; ++k) got.emplace_back(pind[size_t(k)], pval[size_t(k)]);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // Back to the user's columns: the kept columns with their coefficients.
    std::vector<int> oind(size_t(n) + 1);
    std::vector<double> oval(size_t(n) + 1);
    int olen = 0;
    double ooff = 0;
    ASSERT_EQ(VNTuncrushform(env, lp, plen, pind.data(), pval.data(), &olen, &ooff, oind.data(), oval.data()), 0);
    std::vector<std::pair<int, double>> back;
    for (int k = 0; k < olen; ++k) back.emplace_back(oind[size_t(k)], oval[size_t(k)]);
    std::vector<std::pair<int, double>> kept = c.crushed;
    std::sort(back.begin(), back.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(back, kept);
    EXPECT_EQ(ooff, 0);
  }
}

}  // namespace
