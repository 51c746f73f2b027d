// Changes of a problem whose presolved model is kept: each change entry
// either carries the change into the reduced problem (which then solves the
// changed problem through uncrush) or prints its warning and drops the
// presolved model (and a re-solve still gives the changed problem's optimum).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "presolve/pre_crush.h"
#include "problem/prob_inval.h"
#include "pre_testutil.h"

namespace {

constexpr double INF = 1e20;

// min x0 + x1 + 2 x2 + 3 x3 + x4 with x0 fixed at 2 and x4 only in an 'L'
// row with a positive cost (dual reductions fix it at 0); every row keeps
// two or more columns. Optimum 5 at x = (2, 1, 1, 0, 0).
dense_lp base_lp() {
  dense_lp p;
  p.obj = {1, 1, 2, 3, 1};
  p.lb = {2, 0, 0, 0, 0};
  p.ub = {2, 10, 10, 10, 10};
  p.a = {{1, 0, 1, 1, 0}, {0, 1, 1, -1, 0}, {0, 1, 2, 1, 1}, {0, 1, 1, 1, 0}};
  p.rhs = {3, 4, 10, 2};
  p.rng = {0, 0, 0, 0};
  p.sense = "GLLG";
  return p;
}

// A column the reduced problem keeps (and, with dual reductions, that the
// column status keeps too), found from the record; -1 when there is none.
int kept_column(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  const int32_t *codes = nullptr;
  if (pre_get_column_maps(ps, &codes, nullptr, env_clock(env))) return -1;
  for (int j = 1; j < 4; ++j)
    if (ps->col_status[j] >= 0 && codes[j] >= 0) return j;
  return -1;
}

struct mirror_case {
  const char *name;
  int reduce;
  // The change, given a column the reduced problem keeps.
  std::function<int(vntenv *, vntlp *, int)> change;
  // Empty: the change is mirrored; otherwise the expected warning (the
  // presolved model is dropped). "-" stands for a silent drop.
  const char *warning;
};

class PreKeepMirror : public PreFixture {
 protected:
  // Objective value of x on lp (user sense, with the offset) and whether x
  // satisfies lp's rows and bounds.
  double value_of(const std::vector<double> &x, bool *feasible) {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    const size_t nn = size_t(n), mm = size_t(m);
    std::vector<double> c(nn), lb(nn), ub(nn), rhs(mm);
    std::string sense(mm, ' ');
    EXPECT_EQ(VNTgetobj(env, lp, c.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
    double z = 0;
    EXPECT_EQ(VNTgetobjoffset(env, lp, &z), 0);
    *feasible = true;
    for (int j = 0; j < n; ++j) {
      z += c[size_t(j)] * x[size_t(j)];
      if (x[size_t(j)] < lb[size_t(j)] - 1e-7 || x[size_t(j)] > ub[size_t(j)] + 1e-7) *feasible = false;
    }
    for (int i = 0; i < m; ++i) {
      double act = 0;
      for (int j = 0; j < n; ++j) {
        double a = 0;
        EXPECT_EQ(VNTgetcoef(env, lp, i, j, &a), 0);
        act += a * x[size_t(j)];
      }
      const double r = rhs[size_t(i)];
      const char s = sense[size_t(i)];
      if ((s != 'G' && act > r + 1e-7) || (s != 'L' && act < r - 1e-7)) *feasible = false;
    }
    return z;
  }

  // Optimum of the changed problem solved from scratch (no presolve).
  double scratch_optimum() {
    int st = 0;
    VNTLPptr copy = VNTcloneprob(env, lp, &st);
    EXPECT_EQ(st, 0);
    pre_free_presolve(env, copy);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    EXPECT_EQ(VNTdualopt(env, copy), 0);
    EXPECT_EQ(VNTgetstat(env, copy), VNT_STAT_OPTIMAL);
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, copy, &z), 0);
    VNTfreeprob(env, &copy);
    return z;
  }
};

TEST_F(PreKeepMirror, EveryChangeEntryMirrorsOrWarns) {
  const int one = 1;
  const double five = 5.0;
  const std::vector<mirror_case> cases = {
      {"obj of a kept column", 1,
       [](vntenv *e, vntlp *l, int j) {
         const double v = -1;
         return VNTchgobj(e, l, 1, &j, &v);
       },
       ""},
      {"obj of the fixed column", 1,
       [](vntenv *e, vntlp *l, int) {
         const int j = 0;
         const double v = 7;
         return VNTchgobj(e, l, 1, &j, &v);
       },
       "Warning: Changing obj. of the presolved model fails.\n"},
      {"obj under dual reductions", 2,
       [](vntenv *e, vntlp *l, int j) {
         const double v = 4;
         return VNTchgobj(e, l, 1, &j, &v);
       },
       "Warning: Changing obj. of the presolved model fails.\n"},
      {"rhs under dual reductions", 2,
       [&](vntenv *e, vntlp *l, int) {
         const int rows[] = {3, 0};
         const double v[] = {4, 4};
         return VNTchgrhs(e, l, 2, rows, v);
       },
       ""},
      {"rhs under primal reductions", 1,
       [&](vntenv *e, vntlp *l, int) { return VNTchgrhs(e, l, 1, &one, &five); },
       "Warning: Changing rhs of the presolved model fails.\n"},
      {"bounds tightened", 1,
       [](vntenv *e, vntlp *l, int j) {
         const char lu[] = {'U', 'L'};
         const double bd[] = {0.5, 0.25};
         const int ind[] = {j, j};
         return VNTchgbds(e, l, 2, ind, lu, bd);
       },
       ""},
      {"bounds relaxed under primal reductions", 1,
       [](vntenv *e, vntlp *l, int j) {
         const char lu = 'U';
         const double bd = 20;
         return VNTchgbds(e, l, 1, &j, &lu, &bd);
       },
       "Warning: Changing bounds of the presolved model fails.\n"},
      {"bounds relaxed under dual reductions", 2,
       [](vntenv *e, vntlp *l, int j) {
         const char lu = 'L';
         const double bd = -3;
         return VNTchgbds(e, l, 1, &j, &lu, &bd);
       },
       ""},
      {"bounds tightened under dual reductions", 2,
       [](vntenv *e, vntlp *l, int j) {
         const char lu = 'U';
         const double bd = 0.5;
         return VNTchgbds(e, l, 1, &j, &lu, &bd);
       },
       "Warning: Changing bounds of the presolved model fails.\n"},
      {"objective sense", 1, [](vntenv *e, vntlp *l, int) { return VNTchgobjsen(e, l, VNT_MAX); }, ""},
      {"objective sense under dual reductions", 2,
       [](vntenv *e, vntlp *l, int) { return VNTchgobjsen(e, l, VNT_MAX); }, "-"},
      {"rows on a kept column", 1,
       [](vntenv *e, vntlp *l, int j) {
         const int beg[] = {0, 1};
         const int ind[] = {j, j};
         const double val[] = {2, 1};
         const double rhs[] = {1, 0.25};
         return VNTaddrows(e, l, 0, 2, 2, rhs, "LG", beg, ind, val, nullptr, nullptr);
       },
       ""},
      {"row on the removed fixed column", 1,
       [](vntenv *e, vntlp *l, int j) {
         const int beg[] = {0};
         const int ind[] = {0, j};
         const double val[] = {1, 1};
         const double rhs[] = {2.5};
         return VNTaddrows(e, l, 0, 1, 2, rhs, "L", beg, ind, val, nullptr, nullptr);
       },
       "Warning: Adding rows to the presolved model fails.\n"},
      {"rows under dual reductions", 2,
       [](vntenv *e, vntlp *l, int j) {
         const int beg[] = {0};
         const double val[] = {1};
         const double rhs[] = {0.5};
         return VNTaddrows(e, l, 0, 1, 1, rhs, "L", beg, &j, val, nullptr, nullptr);
       },
       "Warning: Adding rows to the presolved model fails.\n"},
      {"ranged row", 1,
       [](vntenv *e, vntlp *l, int) {
         const double rhs = 0, rng = 1;
         return VNTnewrows(e, l, 1, &rhs, "R", &rng, nullptr);
       },
       "Warning: Adding rows to the presolved model fails.\n"},
      {"empty rows", 1,
       [](vntenv *e, vntlp *l, int) {
         const double rhs[] = {1, 0};
         return VNTnewrows(e, l, 2, rhs, "LE", nullptr, nullptr);
       },
       ""},
      {"columns under dual reductions", 2,
       [](vntenv *e, vntlp *l, int) {
         // Cheaper than x1 in the last row: the optimum moves to it.
         const int beg[] = {0};
         const int ind[] = {3, 1};
         const double val[] = {1, 1}, obj[] = {0.5}, lb[] = {0}, ub[] = {3};
         return VNTaddcols(e, l, 1, 2, obj, beg, ind, val, lb, ub, nullptr);
       },
       ""},
      {"columns under primal reductions", 1,
       [](vntenv *e, vntlp *l, int) {
         const int beg[] = {0};
         const int ind[] = {3};
         const double val[] = {1}, obj[] = {0.5};
         return VNTaddcols(e, l, 1, 1, obj, beg, ind, val, nullptr, nullptr, nullptr);
       },
       "Warning: Adding columns to the presolved model fails.\n"},
      {"empty columns under dual reductions", 2,
       [](vntenv *e, vntlp *l, int) {
         const double obj[] = {1, 2}, ub[] = {4, 5};
         return VNTnewcols(e, l, 2, obj, nullptr, ub, nullptr, nullptr);
       },
       ""},
      {"empty columns under primal reductions", 1,
       [](vntenv *e, vntlp *l, int) {
         const double obj[] = {1};
         return VNTnewcols(e, l, 1, obj, nullptr, nullptr, nullptr, nullptr);
       },
       "Warning: Adding columns to the presolved model fails.\n"},
  };

  for (const mirror_case &c : cases) {
    SCOPED_TRACE(c.name);
    int st = 0;
    VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "keep");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_dense(env, lp, base_lp()), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, c.reduce), 0);
    ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_DUAL), 0);
    ASSERT_NE(lp->presolve, nullptr);
    ASSERT_EQ(lp->presolve->keep_mode, 1);
    ASSERT_NE(lp->presolve->reduced, nullptr);
    const int j = kept_column(env, lp);
    ASSERT_GE(j, 0);
    warnings.clear();

    ASSERT_EQ(c.change(env, lp, j), 0);
    const double zscratch = scratch_optimum();

    if (*c.warning) {
      EXPECT_EQ(lp->presolve, nullptr);
      EXPECT_EQ(warnings, std::string(c.warning) == "-" ? "" : c.warning);
      // The problem itself took the change: a presolved re-solve agrees.
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
      ASSERT_EQ(VNTdualopt(env, lp), 0);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, zscratch, 1e-9);
      continue;
    }
    EXPECT_EQ(warnings, "");
    ASSERT_NE(lp->presolve, nullptr);
    EXPECT_EQ(lp->presolve->keep_mode, 1);
    // Solving the kept reduced problem and uncrushing solves the changed
    // problem.
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    ASSERT_NE(red, nullptr);
    VNTLPptr r = const_cast<VNTLPptr>(red);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTdualopt(env, r), 0);
    ASSERT_EQ(VNTgetstat(env, r), VNT_STAT_OPTIMAL);
    std::vector<double> prex(size_t(VNTgetnumcols(env, red))), x(size_t(VNTgetnumcols(env, lp)));
    ASSERT_EQ(VNTgetx(env, red, prex.data(), 0, int(prex.size()) - 1), 0);
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    bool feasible = false;
    const double z = value_of(x, &feasible);
    EXPECT_TRUE(feasible);
    EXPECT_NEAR(z, zscratch, 1e-9);
    double zred = 0;
    ASSERT_EQ(VNTgetobjval(env, red, &zred), 0);
    EXPECT_NEAR(zred, zscratch, 1e-9);
  }
}

// A record held by a change in progress survives the invalidation of the
// problem; once kept again, the next change drops it as usual.
TEST_F(PreKeepMirror, HeldRecordSurvivesTheInvalidation) {
  ASSERT_EQ(load_dense(env, lp, base_lp()), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
  ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_DUAL), 0);
  presolvestate *ps = lp->presolve;
  ASSERT_NE(ps, nullptr);
  ps->keep_mode = 2;
  prob_invalidate(env, lp, CHANGE_ROWS_ADDED);
  EXPECT_EQ(lp->presolve, ps);
  ps->keep_mode = 1;
  prob_invalidate(env, lp, CHANGE_ROWS_ADDED);
  EXPECT_EQ(lp->presolve, nullptr);
}

// A failing change (bad index) drops a kept presolved model; a change of a
// pending column is no mirror case either.
TEST_F(PreKeepMirror, FailedChangeDropsTheRecord) {
  ASSERT_EQ(load_dense(env, lp, base_lp()), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
  ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_DUAL), 0);
  ASSERT_NE(lp->presolve, nullptr);
  const int bad = 99;
  const double v = 1;
  EXPECT_NE(VNTchgobj(env, lp, 1, &bad, &v), 0);
  EXPECT_EQ(lp->presolve, nullptr);
}

}  // namespace
