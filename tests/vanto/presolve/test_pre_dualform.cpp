// Presolve handing the optimizer the dual LP: the shape of the dual built
// from the reduced problem (bound columns, senses, names, objective sense),
// the choice by the row and column counts, and solves through the dual
// formulation by both simplex methods mapped back to the user's problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "covering_lp.h"
#include "dualopt_testutil.h"
#include "base/env.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "presolve/pre.h"
#include "problem/prob_records.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double INF = 1e20;

class PreDualForm : public LpOptTest {};

// Five columns with the bound shapes that decide the bound columns and the
// dual row senses: [0, inf), [0, 0], [-5, 0], free, [2, 7].
struct shapes_lp {
  std::vector<double> obj{1, 2, 3, 4, 5}, lb{0, 0, -5, -INF, 2}, ub{INF, 0, 0, INF, 7};
  std::vector<int> beg{0, 2, 3, 4, 6}, cnt{2, 1, 1, 2, 2}, ind{0, 1, 0, 0, 0, 1, 0, 1};
  std::vector<double> val{1, 2, 1, 1, 1, 1, 1, 1};
  std::vector<double> rhs{1, 10};
  std::string sense = "GL";
};

struct dual_case {
  const char *what;
  int objsen;
  bool colnames, rownames;
};

TEST_F(PreDualForm, DualOfTheReducedProblem) {
  // No reductions, so the dual is formed from the problem as given.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREDUAL, 1), 0);
  const dual_case cases[] = {
      {"minimise with names", 1, true, true},
      {"maximise swaps L and G", -1, true, true},
      {"no row names: no column names in the dual", 1, true, false},
  };
  for (const dual_case &c : cases) {
    SCOPED_TRACE(c.what);
    shapes_lp p;
    char c0[] = "x0", c1[] = "x1", c2[] = "x2", c3[] = "x3", c4[] = "x4", r0[] = "r0", r1[] = "r1";
    char *cn[] = {c0, c1, c2, c3, c4}, *rn[] = {r0, r1};
    ASSERT_EQ(VNTcopylpwnames(env, lp, 5, 2, c.objsen, p.obj.data(), p.rhs.data(), p.sense.data(), p.beg.data(),
                              p.cnt.data(), p.ind.data(), p.val.data(), p.lb.data(), p.ub.data(), nullptr,
                              c.colnames ? cn : nullptr, c.rownames ? rn : nullptr),
              0);
    ASSERT_EQ(pre_presolve_lp(env, lp, 2), 0);
    ASSERT_NE(lp->presolve, nullptr);
    EXPECT_EQ(lp->presolve->dual_mode, 1);
    const vntlp *red = lp->presolve->reduced;
    ASSERT_NE(red, nullptr);
    const lpdata *d = red->lpdata;
    const double s = c.objsen;
    // Two row columns, then z2 (lower of [-5, 0]), z4 and w4 ([2, 7]); the
    // [0, 0] column gets an upper-bound column w1 before them.
    ASSERT_EQ(d->ncols, 6);
    ASSERT_EQ(d->nrows, 5);
    EXPECT_EQ(d->objsen, -c.objsen);
    const std::string senses(d->sense, d->sense + 5);
    EXPECT_EQ(senses, c.objsen > 0 ? "LLGEE" : "GGLEE");
    const double obj[] = {1, 10, -0.0 * s, -5 * s, 2 * s, -7 * s};
    const int row[] = {-1, -1, 1, 2, 4, 4};
    const double coef[] = {0, 0, -s, s, s, -s};
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(d->obj[k], obj[k]);
      if (k < 2) continue;
      ASSERT_EQ(d->matcnt[k], 1);
      EXPECT_EQ(d->matind[d->matbeg[k]], row[k]);
      EXPECT_EQ(d->matval[d->matbeg[k]], coef[k]);
      EXPECT_EQ(d->lb[k], 0.0);
      EXPECT_GE(d->ub[k], INF);
    }
    // Row duals: a 'G' row's dual is nonnegative when minimising, an 'L'
    // row's nonpositive; maximising turns both around.
    EXPECT_EQ(d->lb[0], c.objsen > 0 ? 0.0 : -INF);
    EXPECT_EQ(d->ub[0], c.objsen > 0 ? INF : 0.0);
    EXPECT_EQ(d->lb[1], c.objsen > 0 ? -INF : 0.0);
    EXPECT_EQ(d->ub[1], c.objsen > 0 ? 0.0 : INF);
    // Column 0 of the dual is row 0 of the primal.
    ASSERT_EQ(d->matcnt[0], 5);
    for (int q = 0; q < 5; ++q) EXPECT_EQ(d->matind[d->matbeg[0] + q], q);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(d->rhs[j], p.obj[size_t(j)]);
    if (c.rownames) {
      ASSERT_NE(d->colname, nullptr);
      const char *want[] = {"r0", "r1", "w1", "z2", "z4", "w4"};
      for (int k = 0; k < 6; ++k) EXPECT_STREQ(d->colname[k], want[k]);
    } else {
      EXPECT_EQ(d->colname, nullptr);
    }
    ASSERT_NE(d->rowname, nullptr);
    EXPECT_STREQ(d->rowname[3], "x3");
    pre_free_presolve(env, lp);
  }
}

// The LP table solved with the dual formed by presolve: both simplex
// methods give the statuses and optima of the table, and the unpresolved
// solution and basis pass the independent checks.
TEST_F(PreDualForm, LpTableThroughTheDual) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREDUAL, 1), 0);
  for (auto optimize : {VNTdualopt, VNTprimopt}) {
    for (const dense_lp &p : lp_table()) {
      SCOPED_TRACE(p.name + (optimize == VNTdualopt ? " dual" : " primal"));
      ASSERT_EQ(load_dense(env, lp, p), 0);
      ASSERT_EQ(optimize(env, lp), 0) << errors;
      // Contradictory parallel rows and an unbounded column are proven
      // "infeasible or unbounded" by presolve before any dual is formed.
      ASSERT_TRUE(status_matches(lp->status, p.status)) << lp->status;
      if (p.status != VNT_STAT_OPTIMAL) continue;
      const user_soln u = read_solution(env, lp, p);
      EXPECT_NEAR(u.obj, p.objval, 1e-9 * (1 + std::fabs(p.objval)));
      expect_kkt(p, u);
      expect_one_basic_per_row(env, lp, int(p.obj.size()), int(p.rhs.size()));
    }
  }
}

// A covering LP with m rows and n columns: nothing for presolve to remove.
void load_covering(VNTENVptr env, VNTLPptr lp, int m, int n, unsigned seed) {
  covering_spec c;
  c.m = m;
  c.n = n;
  c.seed = seed;
  ASSERT_EQ(load_covering(env, lp, c), 0);
}

TEST_F(PreDualForm, ChoiceByRowsAndColumns) {
  struct choice_case {
    int m, n;
    bool formed;
  };
  const choice_case cases[] = {{4999, 10, false}, {6000, 1500, true}, {6000, 1501, false}};
  for (const choice_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.m) + " x " + std::to_string(c.n));
    load_covering(env, lp, c.m, c.n, 7);
    results.clear();
    ASSERT_EQ(pre_presolve_lp(env, lp, 2), 0);
    // A record that reduced nothing is not kept.
    EXPECT_EQ(lp->presolve ? lp->presolve->dual_mode : -1, c.formed ? 1 : -1);
    EXPECT_EQ(results.find("DUAL formed by presolve\n") != std::string::npos, c.formed) << results;
    pre_free_presolve(env, lp);
  }
}

// A large covering LP: presolve forms the dual, the other simplex method
// solves it, and the mapped basis is optimal for the user's problem.
TEST_F(PreDualForm, LargeLpSolvedThroughItsDual) {
#if defined(VANTO_SANITIZER_ADDRESS) || defined(VANTO_SANITIZER_THREAD)
  GTEST_SKIP() << "three solves of a 6000-row LP: run in the normal build only (the mapping is checked on the LP table)";
#endif
  // Rows at least 5000 and columns at most a quarter of them: the simplex
  // methods get the dual.
  const int m = 6000, n = 1500;
  load_covering(env, lp, m, n, 11);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0) << errors;
  ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
  const double reference = lp->soln->objval;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  for (auto optimize : {VNTdualopt, VNTprimopt}) {
    SCOPED_TRACE(optimize == VNTdualopt ? "dual" : "primal");
    load_covering(env, lp, m, n, 11);
    results.clear();
    ASSERT_EQ(optimize(env, lp), 0) << errors;
    EXPECT_NE(results.find("DUAL formed by presolve\n"), std::string::npos) << results;
    ASSERT_EQ(lp->status, VNT_STAT_OPTIMAL);
    EXPECT_NEAR(lp->soln->objval, reference, 1e-6 * std::fabs(reference));
    expect_one_basic_per_row(env, lp, n, m);
    // The basis handed back is (nearly) optimal for the user's problem.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_LE(VNTgetitcnt(env, lp), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  }
}

// The barrier (and the other non-simplex methods) compare the estimated
// fill of A·A' with that of A'·A: long columns make the primal's normal
// matrix dense and the dual is formed; very wide, square or small problems
// keep the primal.
TEST_F(PreDualForm, BarrierComparesTheNormalMatrices) {
  struct shape_case {
    const char *what;
    int m, n, len;
    bool formed;
  };
  const shape_case cases[] = {
      {"2000 rows, 400 columns of 60 entries", 2000, 400, 60, true},
      {"more than five times as many columns as rows", 50, 300, 5, false},
      {"as many rows as columns", 600, 600, 60, false},
      {"small normal matrix", 80, 100, 3, false},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
  env->gen->PRESOLVE_MESSAGES = 1;
  for (const shape_case &c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937_64 rng(5);
    std::vector<int> beg, cnt, ind;
    std::vector<double> val, obj(size_t(c.n)), lb(size_t(c.n), 0.0), ub(size_t(c.n), INF), rhs(size_t(c.m), 1.0);
    for (int j = 0; j < c.n; ++j) {
      std::vector<int> rows;
      // Row j % m and random others.
      rows.push_back(j % c.m);
      while (int(rows.size()) < c.len) {
        const int r = int(rng() % uint64_t(c.m));
        if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
      }
      std::sort(rows.begin(), rows.end());
      beg.push_back(int(ind.size()));
      cnt.push_back(c.len);
      for (int r : rows) {
        ind.push_back(r);
        val.push_back(1.0 + double(rng() % 100) / 100.0);
      }
      obj[size_t(j)] = 1.0 + double(rng() % 100) / 50.0;
    }
    const std::string sense(size_t(c.m), 'G');
    ASSERT_EQ(VNTcopylp(env, lp, int(cnt.size()), c.m, 1, obj.data(), rhs.data(), sense.data(), beg.data(),
                        cnt.data(), ind.data(), val.data(), lb.data(), ub.data(), nullptr),
              0);
    results.clear();
    ASSERT_EQ(pre_presolve_lp(env, lp, 4), 0);
    EXPECT_EQ(lp->presolve ? lp->presolve->dual_mode : -1, c.formed ? 1 : -1);
    EXPECT_EQ(results.find("DUAL formed by presolve\n") != std::string::npos, c.formed) << results;
    pre_free_presolve(env, lp);
  }
}

}  // namespace
