// The building blocks of the disjunctive separator on small inputs: the two-sided
// ratio test, the unit rows of the elimination matrix, the exits of the
// improvement step, the normalisation with its tolerances, the exit status
// mapping, and the equality-form separation LP.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "cuts/cut_disj.h"
#include "vanto/vanto.h"

namespace {

class DisjUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (sep) VNTfreeprob(env, &sep);
    if (env) VNTcloseVANTO(&env);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr, sep = nullptr;
};

struct RatioCase {
  const char *what;
  std::vector<double> g, d;
  std::vector<int> stat;
  double lplus;
  int32_t qplus;
  double lminus;
  int32_t qminus;
};

TEST_F(DisjUnits, RatioTestTable) {
  const RatioCase cases[] = {
      {"at lower, falling direction limits the step up", {-1}, {2}, {0}, 2, 0, -1e75, -1},
      {"at lower, rising direction limits the step down", {2}, {2}, {0}, 1e75, -1, -1, 0},
      {"at upper, rising direction limits the step up", {1}, {-3}, {2}, 3, 0, -1e75, -1},
      {"basic entries never limit", {5}, {0}, {1}, 1e75, -1, -1e75, -1},
      {"tiny direction entries are skipped", {1e-11, -1}, {0, 4}, {0, 0}, 4, 1, -1e75, -1},
      {"the smallest positive and the largest negative limit win", {-1, -2, 1, 4}, {3, 2, 1, 8}, {0, 0, 0, 0}, 1, 1,
       -1, 2},
      {"first entry wins ties", {-1, -1}, {2, 2}, {0, 0}, 2, 0, -1e75, -1},
      {"a free nonbasic entry blocks at once", {-1, 1, -1}, {5, 0, 1}, {0, 3, 0}, 0, 1, -1e75, -1},
      {"a slightly infeasible value gives a zero step", {-1}, {-1e-9}, {0}, 0, 0, -1e75, -1},
  };
  detclock *clock = env_clock(env);
  for (const RatioCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> col(c.g.size());
    for (size_t i = 0; i < col.size(); ++i) col[i] = int32_t(i);
    double lp = 0, lm = 0;
    int32_t qp = -2, qm = -2;
    cut_disj_ratio_test(int32_t(c.g.size()), c.g.data(), c.stat.data(), col.data(), c.d.data(), clock, &lp, &qp,
                        &lm, &qm);
    EXPECT_DOUBLE_EQ(lp, c.lplus);
    EXPECT_EQ(qp, c.qplus);
    EXPECT_DOUBLE_EQ(lm, c.lminus);
    EXPECT_EQ(qm, c.qminus);
  }
}

TEST_F(DisjUnits, UnitRowSetsOneRowOnly) {
  std::vector<double> m(3 * 4, 7.0);
  cut_disj_unit_row(1, 4, 2, m.data(), env_clock(env));
  for (int r = 0; r < 3; ++r)
    for (int h = 0; h < 4; ++h) EXPECT_EQ(m[size_t(r * 4 + h)], r != 1 ? 7.0 : h == 2 ? 1.0 : 0.0);
}

TEST_F(DisjUnits, ExitStatusMapping) {
  const struct {
    int st;
    bool inc;
    int want;
  } cases[] = {{11, true, 107}, {11, false, 108}, {25, true, 131}, {25, false, 132}, {114, true, 113},
               {114, false, 114}, {0, true, 0}, {1001, false, 1001}, {-1217, true, -1217}, {108, true, 108}};
  for (const auto &c : cases) EXPECT_EQ(cut_disj_exit_status(c.st, c.inc), c.want) << c.st << " " << c.inc;
}

TEST_F(DisjUnits, NormaliseTolerances) {
  // alpha x >= beta with alpha = (2, -1e-4, 0, 4), beta = 1 at x = 0:
  // values -alpha / 4, the 2.5e-5 entry is kept only without cut rows.
  const double alpha[] = {2, -1e-4, 0, 4}, x[] = {0, 0, 0, 0};
  std::vector<int32_t> ind;
  std::vector<double> val;
  double rhs = 0, viol = 0;
  ASSERT_TRUE(cut_disj_normalise(4, alpha, 1.0, false, x, &ind, &val, &rhs, &viol));
  EXPECT_EQ(ind, (std::vector<int32_t>{0, 1, 3}));
  EXPECT_DOUBLE_EQ(val[0], -0.5);
  EXPECT_DOUBLE_EQ(val[1], 2.5e-5);
  EXPECT_DOUBLE_EQ(val[2], -1.0);
  EXPECT_DOUBLE_EQ(rhs, -0.25);
  EXPECT_DOUBLE_EQ(viol, 0.25);
  EXPECT_FALSE(cut_disj_normalise(4, alpha, 1.0, true, x, &ind, &val, &rhs, &viol));
  // Entries at or below 1e-10 after scaling are dropped, not rejected.
  const double tiny[] = {1, 1e-11, 0, 0};
  ASSERT_TRUE(cut_disj_normalise(4, tiny, 1.0, true, x, &ind, &val, &rhs, &viol));
  EXPECT_EQ(ind, (std::vector<int32_t>{0}));
  // Violation below 1e-5, a largest coefficient below 1e-5, nothing left.
  EXPECT_FALSE(cut_disj_normalise(4, alpha, 3e-5, false, x, &ind, &val, &rhs, &viol));
  const double small[] = {5e-6, 0, 0, 0};
  EXPECT_FALSE(cut_disj_normalise(4, small, 1.0, false, x, &ind, &val, &rhs, &viol));
  const double none[] = {0, 0, 0, 0};
  EXPECT_FALSE(cut_disj_normalise(4, none, 1.0, false, x, &ind, &val, &rhs, &viol));
}

// max 3x + 2y + z s.t. x + y <= 4 (L), x - z >= -1 (G), y + z = 3 (E),
// 1 <= x + 2z <= 6 (R: rhs 1, range 5); x, y, z in [0, 5]; the columns
// scaled apart by large factors so that the simplex scales the problem.
TEST_F(DisjUnits, SeparationLpIsEqualityFormAndUnscaled) {
  int st = 0;
  lp = VNTcreateprob(env, &st, "small");
  ASSERT_EQ(st, 0);
  const double obj[] = {3, 2000, 0.001}, lb[] = {0, 0, 0}, ub[] = {5, 5e-3, 5e3};
  // y = 1000 y', z = z'/1000 in the data.
  const int beg[] = {0, 3, 5}, cnt[] = {3, 2, 3};
  const int ind[] = {0, 1, 3, 0, 2, 1, 2, 3};
  const double val[] = {1, 1, 1, 1000, 1000, -1e-3, 1e-3, 2e-3};
  const double rhs[] = {4, -1, 3, 1}, rng[] = {0, 0, 0, 5};
  const char sense[] = {'L', 'G', 'E', 'R'};
  ASSERT_EQ(VNTcopylp(env, lp, 3, 4, VNT_MAX, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double zlp = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &zlp), 0);
  ASSERT_EQ(cut_disj_separation_lp(env, lp, "CCC", &sep), 0);
  ASSERT_NE(sep, nullptr);
  ASSERT_EQ(VNTgetnumcols(env, sep), 6);  // three columns, slacks of the 'L', 'G' and ranged rows
  ASSERT_EQ(VNTgetnumrows(env, sep), 4);
  EXPECT_EQ(VNTgetobjsen(env, sep), VNT_MIN);
  char s[4];
  ASSERT_EQ(VNTgetsense(env, sep, s, 0, 3), 0);
  for (char c : s) EXPECT_EQ(c, 'E');
  double r[4], o[6], l[6], u[6];
  ASSERT_EQ(VNTgetrhs(env, sep, r, 0, 3), 0);
  ASSERT_EQ(VNTgetobj(env, sep, o, 0, 5), 0);
  ASSERT_EQ(VNTgetlb(env, sep, l, 0, 5), 0);
  ASSERT_EQ(VNTgetub(env, sep, u, 0, 5), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], rhs[i]);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(o[j], -obj[j]);
    EXPECT_EQ(l[j], lb[j]);
    EXPECT_EQ(u[j], ub[j]);
  }
  for (int j = 3; j < 6; ++j) EXPECT_EQ(o[j], 0.0);
  EXPECT_EQ(l[3], 0.0);
  EXPECT_GE(u[3], 1e20);
  EXPECT_EQ(l[4], 0.0);
  EXPECT_GE(u[4], 1e20);
  EXPECT_EQ(l[5], 0.0);
  EXPECT_EQ(u[5], 5.0);
  // Slack columns: one entry each, +1 in the 'L' row, -1 in the others.
  const struct {
    int col, row;
    double v;
  } slacks[] = {{3, 0, 1.0}, {4, 1, -1.0}, {5, 3, -1.0}};
  for (const auto &c : slacks) {
    int nz = 0, cb = 0, ci[4], surplus = 0;
    double cv[4];
    ASSERT_EQ(VNTgetcols(env, sep, &nz, &cb, ci, cv, 4, &surplus, c.col, c.col), 0);
    ASSERT_EQ(nz, 1);
    EXPECT_EQ(ci[0], c.row);
    EXPECT_EQ(cv[0], c.v);
  }
  // The structural entries are the user's, whatever the scaling.
  for (int j = 0; j < 3; ++j) {
    int nz = 0, cb = 0, ci[4], surplus = 0;
    double cv[4];
    ASSERT_EQ(VNTgetcols(env, sep, &nz, &cb, ci, cv, 4, &surplus, j, j), 0);
    ASSERT_EQ(nz, cnt[j]);
    for (int p = 0; p < nz; ++p) {
      EXPECT_EQ(ci[p], ind[beg[j] + p]);
      EXPECT_EQ(cv[p], val[beg[j] + p]);
    }
  }
  // Same optimum, sign turned.
  ASSERT_EQ(VNTlpopt(env, sep), 0);
  ASSERT_EQ(VNTgetstat(env, sep), VNT_STAT_OPTIMAL);
  double zs = 0;
  ASSERT_EQ(VNTgetobjval(env, sep, &zs), 0);
  EXPECT_NEAR(zs, -zlp, 1e-7 * (1 + std::fabs(zlp)));
}

// The improvement step's exits before any direction: more than 200
// differing columns, a candidate whose vertices coincide in every
// differing coordinate, and work arrays that cannot be allocated. The
// separation LP is min x0 + 2 x1 + 3 x2, x0 + x1 + x2 = 1, x in [0, 1]
// with x2 fixed at 0, solved (x0 basic).
TEST_F(DisjUnits, ImprovementStepExits) {
  int st = 0;
  sep = VNTcreateprob(env, &st, "disjd");
  ASSERT_EQ(st, 0);
  const double obj[] = {1, 2, 3}, lb[] = {0, 0, 0}, ub[] = {1, 1, 0}, rhs[] = {1};
  const int beg[] = {0, 1, 2}, cnt[] = {1, 1, 1}, ind[] = {0, 0, 0};
  const double val[] = {1, 1, 1};
  const char sense[] = {'E'};
  ASSERT_EQ(VNTcopylp(env, sep, 3, 1, VNT_MIN, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTdualopt(env, sep), 0);
  ASSERT_EQ(VNTgetstat(env, sep), VNT_STAT_OPTIMAL);
  const int64_t cbeg[] = {0, 1, 2, 3};
  const double x[] = {1, 0, 0}, d1[] = {0, 1, 2}, d2[] = {0, 1, 2};
  disjimprovein in;
  in.env = env;
  in.sep = sep;
  in.T = 3;
  in.m = 1;
  in.cbeg = cbeg;
  in.ccnt = cnt;
  in.cind = ind;
  in.cval = val;
  in.lb = lb;
  in.ub = ub;
  in.x = x;
  in.d1 = d1;
  in.d2 = d2;
  in.k = 0;
  in.fl = 0;
  // Column 2 at its upper bound in branch 1, at its lower in branch 2: the
  // same value 0, so no coordinate moves the inequality.
  int S1[] = {0, 0, 2}, S2[] = {0, 0, 0};
  in.S1 = S1;
  in.S2 = S2;
  disjimproveout out;
  EXPECT_EQ(cut_disj_improve(in, &out, &st), DISJ_IMPROVE_SKIP);
  EXPECT_EQ(S1[0], 2);  // the candidate's status is given back
  EXPECT_EQ(out.D1, 1);
  // Column 1 differs with delta 1: the candidate reaches the checks.
  S1[0] = 0;
  S1[1] = 2;
  S1[2] = 0;
  const int outcome = cut_disj_improve(in, &out, &st);
  EXPECT_TRUE(outcome == DISJ_IMPROVE_CUT || outcome == DISJ_IMPROVE_SKIP) << outcome;
  EXPECT_EQ(out.iterations, 0);  // D1 = 1: no improvement iteration
  EXPECT_EQ(S1[0], 2);
  // Work arrays failing: the candidate is skipped with its own outcome.
  S1[0] = 0;
  cut_disj_test_fail_work(env, true);
  EXPECT_EQ(cut_disj_improve(in, &out, &st), DISJ_IMPROVE_NOMEM);
  cut_disj_test_fail_work(env, false);
  EXPECT_EQ(S1[0], 2);
  // More than 200 differing nonbasic columns: skipped before anything else.
  const int32_t T = DISJ_MAX_DIFF + 2;
  std::vector<int> b1(size_t(T), 0), b2(size_t(T), 2);
  b2[0] = 0;
  disjimprovein big = in;
  big.T = T;
  big.sep = nullptr;  // never reached
  big.S1 = b1.data();
  big.S2 = b2.data();
  EXPECT_EQ(cut_disj_improve(big, &out, &st), DISJ_IMPROVE_SKIP);
  EXPECT_EQ(b1[0], 2);
}

}  // namespace
