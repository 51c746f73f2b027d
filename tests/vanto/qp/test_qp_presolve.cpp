// QP presolve on small QPs: the fixing of a column at the minimiser of its
// one-variable objective (with the interior_fix record for an interior value),
// the separable form of a non-diagonal Q (names, diagonal reduced Q, the
// column of a zero pivot), the presolve road of the QP simplex driver and
// of the barrier (outcomes, a reduced LP, the mapped-back start, messages),
// and solutions mapped back from reduced problems compared with direct
// solves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "qp/qp_presolve.h"
#include "qp/qp_store.h"
#include "qp_kkt_check.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

class QpPresolve : public ::testing::Test {
 public:
  static void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
    lp = VNTcreateprob(env, &st, "qp");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  // Dense data: a (m x n, by rows), Q (n x n); names "x0".. and "r0"...
  void load(int n, int m, int objsen, const std::vector<double> &c, const std::vector<double> &a,
            const std::string &sense, const std::vector<double> &b, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &q) {
    std::vector<int> beg, cnt, ind, qbeg, qcnt, qind;
    std::vector<double> val, qval;
    for (int j = 0; j < n; ++j) {
      beg.push_back(int(ind.size()));
      for (int i = 0; i < m; ++i)
        if (a[size_t(i * n + j)] != 0) ind.push_back(i), val.push_back(a[size_t(i * n + j)]);
      cnt.push_back(int(ind.size()) - beg.back());
      qbeg.push_back(int(qind.size()));
      for (int i = 0; i < n; ++i)
        if (q[size_t(i * n + j)] != 0) qind.push_back(i), qval.push_back(q[size_t(i * n + j)]);
      qcnt.push_back(int(qind.size()) - qbeg.back());
    }
    std::vector<std::string> cn, rn;
    std::vector<char *> cp, rp;
    for (int j = 0; j < n; ++j) cn.push_back("x" + std::to_string(j));
    for (int i = 0; i < m; ++i) rn.push_back("r" + std::to_string(i));
    for (auto &s : cn) cp.push_back(s.data());
    for (auto &s : rn) rp.push_back(s.data());
    // Arrays of zero rows are still passed (not null).
    const double no_rhs = 0;
    const char no_sense = 'L';
    char *no_name = nullptr;
    (void)no_name;
    if (m == 0) {
      const int no_ind = 0;
      const double no_val = 0;
      ASSERT_EQ(VNTcopylp(env, lp, n, m, objsen, c.data(), &no_rhs, &no_sense, beg.data(), cnt.data(), &no_ind,
                          &no_val, lb.data(), ub.data(), nullptr),
                0);
    } else {
      ASSERT_EQ(VNTcopylpwnames(env, lp, n, m, objsen, c.data(), b.data(), sense.data(), beg.data(), cnt.data(),
                                ind.data(), val.data(), lb.data(), ub.data(), nullptr, cp.data(), rp.data()),
                0);
    }
    ASSERT_EQ(VNTcopyquad(env, lp, qbeg.data(), qcnt.data(), qind.data(), qval.data()), 0);
  }
  // The newest record of `kind` for column j on the record's stack.
  const reductionrec *record(pre_kind kind, int j) const {
    for (const reductionrec *r = lp->presolve->red_stack; r; r = r->next)
      if (r->kind == kind && r->index == j) return r;
    return nullptr;
  }
  std::vector<double> solution(double *obj = nullptr) {
    std::vector<double> x(size_t(VNTgetnumcols(env, lp)));
    int stat = 0;
    double z = 0;
    VNTsolution(env, lp, &stat, &z, x.data(), nullptr, nullptr, nullptr);
    if (obj) *obj = z;
    return x;
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string errors, results;
};

constexpr double INF = 1e20;

// One column in no row: its objective alone decides where it goes.
TEST_F(QpPresolve, ColumnWithOnlyItsDiagonalIsFixedAtTheMinimiser) {
  struct row {
    const char *what;
    int objsen;
    double c, q, lb, ub;
    bool integer;
    double value;
    bool interior_record;
  };
  const row rows[] = {
      {"0.5x^2 - 4x, x >= 0", 1, -4, 1, 0, INF, false, 4, true},
      {"0.5x^2 - 4x on [0, 3]", 1, -4, 1, 0, 3, false, 3, false},
      {"integer 0.5x^2 - 2.5x on [0, 10]: f(2) = f(3), the later wins", 1, -2.5, 1, 0, 10, true, 3, false},
      {"max -0.5x^2 + 4x, x >= 0", -1, 4, -1, 0, INF, false, 4, true},
      {"0.5x^2 + x on [-5, 5] free of rows", 1, 1, 1, -5, 5, false, -1, true},
      {"minimiser below the bounds", 1, 0, 2, 1, 4, false, 1, false},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    load(1, 0, r.objsen, {r.c}, {}, "", {}, {r.lb}, {r.ub}, {r.q});
    ASSERT_EQ(pre_create_presolve(env, lp, 4, 0), 0);
    presolvestate *ps = lp->presolve;
    ASSERT_NE(ps->q_diag, nullptr);
    if (r.integer) {
      ps->ctype = static_cast<char *>(std::calloc(1, 1));
      ps->ctype[0] = 'I';
    }
    ASSERT_EQ(qp_pre_fix_objective_columns(env, ps), 0);
    EXPECT_LT(ps->col_len[0], 0);
    EXPECT_EQ(ps->lb[0], r.value);
    const reductionrec *k23 = record(pre_kind::interior_fix, 0);
    if (r.interior_record) {
      ASSERT_NE(k23, nullptr);
      EXPECT_EQ(k23->value_b, r.value);
      EXPECT_EQ(k23->value_a, 0.0);
    } else {
      EXPECT_EQ(k23, nullptr);
    }
    pre_free_presolve(env, lp);
  }
}

TEST_F(QpPresolve, ColumnsTheFixingLeaves) {
  // A Q column with an off-diagonal entry (full copy of the simplex road).
  load(2, 0, 1, {-1, -1}, {}, "", {}, {0, 0}, {INF, INF}, {2, 1, 1, 2});
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  ASSERT_NE(lp->presolve->q_beg, nullptr);
  ASSERT_EQ(qp_pre_fix_objective_columns(env, lp->presolve), 0);
  EXPECT_GE(lp->presolve->col_len[0], 0);
  EXPECT_GE(lp->presolve->col_len[1], 0);
  pre_free_presolve(env, lp);
  VNTfreeprob(env, &lp);
  // With the convexity note only, a concave column with an infinite bound
  // is never fixed (at +-1e20 or anywhere).
  int st = 0;
  lp = VNTcreateprob(env, &st, "qp");
  load(1, 0, 1, {0}, {}, "", {}, {0}, {INF}, {-1});
  param_set_intval(env, PRM_QP_REQUIRE_PSD, 0);
  param_set_intval(env, PRM_QP_MAKE_SEPARABLE, 0);
  ASSERT_EQ(pre_create_presolve(env, lp, 4, 0), 0);
  EXPECT_NE(results.find("Note: Q in objective is not positive semi-definite.\n"), std::string::npos);
  ASSERT_EQ(qp_pre_fix_objective_columns(env, lp->presolve), 0);
  EXPECT_GE(lp->presolve->col_len[0], 0);
  EXPECT_EQ(lp->presolve->ub[0], INF);
  pre_free_presolve(env, lp);
  // The separable-form switch above the convexity switch is refused.
  param_set_intval(env, PRM_QP_MAKE_SEPARABLE, 1);
  errors.clear();
  EXPECT_EQ(pre_create_presolve(env, lp, 4, 0), VNTERR_PRESLV_BAD_PARAM);
  EXPECT_EQ(errors, "Invalid combination of VNT_PARAM_QPSD and VNT_PARAM_MAKEQSEP.\n");
  pre_free_presolve(env, lp);
}

TEST_F(QpPresolve, SeparableFormOfANonDiagonalQ) {
  // min x'Qx/2 - x0 - 2x2 with Q = [2 1 0; 1 2 1; 0 1 2], x0 + x1 + x2 = 2,
  // x0 - x2 <= 1, x >= 0.
  const std::vector<double> Q = {2, 1, 0, 1, 2, 1, 0, 1, 2};
  load(3, 2, 1, {-1, 0, -2}, {1, 1, 1, 1, 0, -1}, "EL", {2, 1}, {0, 0, 0}, {INF, INF, INF}, Q);
  VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  VNTsetintparam(env, VNT_PARAM_QPMETHOD, 2);
  ASSERT_EQ(VNTqpopt(env, lp), 0);
  double direct_obj = 0;
  const std::vector<double> direct = solution(&direct_obj);
  VNTsetintparam(env, VNT_PARAM_PREIND, 1);
  ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  // The added columns and rows by name; the reduced Q is diagonal.
  const int rn = VNTgetnumcols(env, red), rm = VNTgetnumrows(env, red);
  std::vector<std::string> cols, rows;
  for (int j = 0; j < rn; ++j) {
    char *name = nullptr;
    char store[64];
    int surplus = 0;
    ASSERT_EQ(VNTgetcolname(env, red, &name, store, sizeof store, &surplus, j, j), 0);
    cols.push_back(name);
  }
  for (int i = 0; i < rm; ++i) {
    char *name = nullptr;
    char store[64];
    int surplus = 0;
    ASSERT_EQ(VNTgetrowname(env, red, &name, store, sizeof store, &surplus, i, i), 0);
    rows.push_back(name);
  }
  EXPECT_NE(std::find(cols.begin(), cols.end(), "QY0"), cols.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "QR0"), rows.end());
  ASSERT_NE(red->qp, nullptr);
  EXPECT_TRUE(red->qp->qmat->diagonly);
  // The barrier road: the same optimum, a solution of the user's problem
  // that passes the KKT check (reduced costs recomputed with Qx).
  VNTsetintparam(env, VNT_PARAM_QPMETHOD, 0);
  ASSERT_EQ(VNTqpopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  const std::vector<double> x = solution(&obj);
  EXPECT_NEAR(obj, direct_obj, 1e-6);
  for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], direct[j], 1e-5);
  const qp_kkt_report k = qp_kkt_check(env, lp);
  EXPECT_LE(k.primal, 1e-6);
  EXPECT_LE(k.bounds, 1e-6);
  EXPECT_LE(k.station, 1e-6);
  EXPECT_LE(k.sign, 1e-5);
}

TEST_F(QpPresolve, ZeroPivotGivesAnAddedColumnFixedAtZero) {
  // Q = [1 1; 1 1] is singular: the second factor column has pivot 0.
  load(2, 1, 1, {1, 1}, {1, 2}, "G", {1}, {0, 0}, {INF, INF}, {1, 1, 1, 1});
  ASSERT_EQ(pre_create_presolve(env, lp, 4, 0), 0);
  const presolvestate *ps = lp->presolve;
  ASSERT_EQ(ps->sep_added, 2);
  ASSERT_EQ(ps->ncols, 4);
  int fixed = 0;
  for (int j = 2; j < 4; ++j) {
    EXPECT_EQ(ps->q_diag[j], 1.0);
    if (ps->lb[j] == 0 && ps->ub[j] == 0) {
      ++fixed;
      // Its row holds only its own -1.
      const int32_t row = ps->row_ind[ps->col_beg[j]];
      EXPECT_EQ(ps->row_len[row], 1);
      EXPECT_EQ(ps->col_val[ps->col_beg[j]], -1.0);
    }
  }
  EXPECT_EQ(fixed, 1);
  EXPECT_EQ(ps->q_diag[0], 0.0);
  EXPECT_EQ(ps->q_diag[1], 0.0);
  pre_free_presolve(env, lp);
}

TEST_F(QpPresolve, OutcomesOfThePresolveRoad) {
  // Infeasible rows: presolve decides; status 3, success, nothing printed
  // on the error channel, for both simplex methods and the barrier.
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "qp");
    load(2, 1, 1, {0, 0}, {1, 1}, "G", {10}, {0, 0}, {1, 1}, {1, 0, 0, 1});
    errors.clear();
    VNTsetintparam(env, VNT_PARAM_QPMETHOD, method);
    EXPECT_EQ(VNTqpopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
    EXPECT_EQ(errors, "");
  }
  // A Q that is not convex is refused before the barrier iterates.
  VNTfreeprob(env, &lp);
  int st = 0;
  lp = VNTcreateprob(env, &st, "qp");
  load(2, 1, 1, {1, 1}, {1, 1}, "L", {4}, {0, 0}, {3, 3}, {1, 2, 2, 1});
  VNTsetintparam(env, VNT_PARAM_QPMETHOD, 0);
  EXPECT_EQ(VNTqpopt(env, lp), VNTERR_Q_NOT_POS_DEF);
  EXPECT_EQ(VNTgetbaritcnt(env, lp), 0);
}

// Presolve running out of memory: the warning line, and the run goes on
// without presolve; convexity is still decided (a Q that is not convex is
// refused with 5002 on that road too).
TEST_F(QpPresolve, PresolveOutOfMemoryGoesOnWithoutIt) {
  std::string warnings;
  ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warnings, collect), 0);
  struct row {
    std::vector<double> q;
    int rc, stat;
  };
  for (const row &r : {row{{2, 1, 1, 2}, 0, 1}, row{{1, 2, 2, 1}, 5002, 0}}) {
    int seen = 0;
    for (int k = 1; k <= 400 && seen == 0; ++k) {
      if (lp) VNTfreeprob(env, &lp);
      int st = 0;
      lp = VNTcreateprob(env, &st, "qp");
      load(2, 1, 1, {-1, -1}, {1, 1}, "L", {3}, {0, 0}, {3, 3}, r.q);
      VNTsetintparam(env, VNT_PARAM_QPMETHOD, 2);
      warnings.clear();
      mem_test_fail_at(k);
      const int rc = VNTqpopt(env, lp);
      mem_test_fail_at(0);
      if (warnings.find("Insufficient memory for presolve.\n") == std::string::npos) continue;
      ++seen;
      SCOPED_TRACE(k);
      EXPECT_EQ(rc, r.rc);
      if (r.rc == 0) {
        EXPECT_EQ(VNTgetstat(env, lp), r.stat);
      }
    }
    EXPECT_EQ(seen, 1);
  }
}

TEST_F(QpPresolve, PresolveThatRemovesEveryQColumn) {
  // min x0^2 + x1 with x0 = 2 (a singleton row fixes the only Q column) and
  // x0 + x1 >= 3: the reduced problem is an LP; the final QP run starts
  // from the mapped-back basis and needs no iteration.
  load(2, 2, 1, {0, 1}, {1, 0, 1, 1}, "EG", {2, 3}, {0, 0}, {10, 10}, {2, 0, 0, 0});
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    VNTsetintparam(env, VNT_PARAM_ADVIND, 0);
    VNTsetintparam(env, VNT_PARAM_QPMETHOD, method);
    ASSERT_EQ(VNTqpopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    const std::vector<double> x = solution(&obj);
    EXPECT_NEAR(obj, 5, 1e-9);
    EXPECT_NEAR(x[0], 2, 1e-9);
    EXPECT_NEAR(x[1], 1, 1e-9);
    EXPECT_EQ(VNTgetitcnt(env, lp), 0);
    int advind = -1;
    VNTgetintparam(env, VNT_PARAM_ADVIND, &advind);
    EXPECT_EQ(advind, 0);
    prob_free_soln(lp);
    prob_free_basis(lp);
  }
}

TEST_F(QpPresolve, AggregatorLineAndDependentRows) {
  // Three equalities of which the third is the sum of the first two.
  const std::vector<double> a = {1, 1, 0, 0, 1, 1, 1, 2, 1};
  struct row {
    int preind, depind;
    const char *line;
    int reduced_rows;
    const char *summary;
  };
  // Without the dependent-row pass nothing is reduced (no reduced problem
  // is kept); with it one row goes.
  const char *none = "No QP presolve or aggregator reductions.\n";
  const char *one = "QP Presolve eliminated 1 rows and 0 columns.\n";
  for (const row r : {row{1, -1, "Tried aggregator 1 time.\n", 0, none}, row{0, -1, "Tried aggregator 0 times.\n", 0, none},
                      row{1, 1, "Tried aggregator 1 time.\n", 2, one}, row{1, 2, "Tried aggregator 1 time.\n", 2, one},
                      row{1, 3, "Tried aggregator 1 time.\n", 2, one}}) {
    SCOPED_TRACE(r.depind);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "qp");
    load(3, 3, 1, {-1, -2, -3}, a, "EEE", {2, 3, 5}, {0, 0, 0}, {INF, INF, INF}, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    VNTsetintparam(env, VNT_PARAM_PREIND, r.preind);
    VNTsetintparam(env, VNT_PARAM_DEPIND, r.depind);
    results.clear();
    ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
    EXPECT_NE(results.find(r.line), std::string::npos) << results;
    EXPECT_NE(results.find(r.summary), std::string::npos) << results;
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    if (red) {
      EXPECT_EQ(VNTgetnumrows(env, red), r.reduced_rows);
    } else {
      EXPECT_EQ(r.reduced_rows, 0);
    }
    // Every setting keeps the optimum.
    VNTsetintparam(env, VNT_PARAM_QPMETHOD, 0);
    ASSERT_EQ(VNTqpopt(env, lp), 0);
    double obj = 0;
    solution(&obj);
    EXPECT_NEAR(obj, -6, 1e-6);
  }
}

// Solutions mapped back from presolved problems against the solve without
// presolve, for the two simplex methods and the barrier (whose road always
// presolves; PREIND 0 leaves it one round of passes).
TEST_F(QpPresolve, MappedBackSolutionsMatchTheDirectSolve) {
  using enum pre_kind;
  struct fixture {
    const char *what;
    std::vector<pre_kind> kinds;  // reductions the simplex road's presolve records
    int n, m, objsen;
    std::vector<double> c, a;
    std::string sense;
    std::vector<double> b, lb, ub, q;
    int rowpairs = 0;  // hidden 1079: the parallel-row pass
  };
  const fixture fixtures[] = {
      {"singleton rows become bounds", {singleton_lower, singleton_upper}, 3, 3, 1, {-4, -1, 1},
       {1, 0, 0, 0, 2, 0, 1, 1, 1}, "LGL", {3, 1, 4},
       {0, 0, 0}, {INF, INF, INF}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"fixed column and forcing row", {at_lower, singleton_lower, forcing_min}, 3, 2, 1, {1, -2, 1},
       {1, 1, 0, 0, 1, 1}, "LG", {0, 1}, {0, 0, 0},
       {5, 5, 5}, {0, 0, 0, 0, 2, 0, 0, 0, 2}},
      {"free linear column singleton in an equality", {implied_free}, 3, 2, 1, {1, 0, 0}, {1, 1, 1, 0, 1, -1}, "EL",
       {4, 1},
       {-INF, 0, 0}, {INF, INF, INF}, {0, 0, 0, 0, 2, 1, 0, 1, 2}},
      {"dominated linear columns fixed by their costs", {at_lower}, 4, 1, 1, {1, -1, 0, 0}, {1, 1, 1, 1}, "L", {4},
       {0, 0, 0, 0},
       {2, 2, INF, INF}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"linear columns at bounds beside a singleton row", {at_lower, singleton_lower}, 3, 2, 1, {1, 1, -3},
       {1, 1, 1, 2, 2, 0}, "LG", {6, 1}, {0, 0, 0}, {INF, INF, 4},
       {0, 0, 0, 0, 0, 0, 0, 0, 2}},
      {"maximisation with an interior fix", {fixed, interior_fix}, 3, 1, -1, {4, 1, 2}, {0, 1, 1}, "L", {3}, {0, 0, 0},
       {INF, INF, INF},
       {-1, 0, 0, 0, -1, 0, 0, 0, -1}},
      {"ranged row", {}, 2, 1, 1, {-1, -1}, {1, 1}, "R", {1}, {0, 0}, {INF, INF}, {2, 0, 0, 2}},
      {"equality singleton row", {fixed, singleton_fix}, 3, 2, 1, {-1, -2, -3}, {1, 0, 0, 1, 1, 1}, "EL", {1.5, 4},
       {0, 0, 0},
       {INF, INF, INF}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"duplicate columns", {duplicate_merged}, 4, 2, 1, {-1, -1, 0, 0}, {1, 1, 1, 0, 1, 1, 0, 1}, "LL", {3, 3},
       {0, 0, 0, 0},
       {2, 2, INF, INF}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"forcing row at the upper side", {at_upper, singleton_upper, forcing_max}, 3, 2, 1, {1, 1, -1},
       {1, 1, 0, 0, 1, 1}, "GL", {4, 5}, {0, 0, 0},
       {2, 2, INF}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"costless linear singleton in an equality, bounded below", {free_singleton_lower}, 3, 1, 1, {-1, -1, 0},
       {1, 1, 1}, "E", {4},
       {0, 0, 0}, {INF, INF, INF}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"costless linear singleton in an equality, bounded above", {free_singleton_upper}, 3, 1, 1, {-1, -1, 0},
       {1, 1, 1}, "E", {4},
       {0, 0, -INF}, {INF, INF, 10}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"empty free linear column", {at_zero}, 3, 1, 1, {-1, -1, 0}, {1, 1, 0}, "L", {1}, {0, 0, -INF}, {INF, INF, INF},
       {1, 0, 0, 0, 1, 0, 0, 0, 0}},
      // x2 >= 0 and x3 <= 5 with the same column and cost: their sum is free.
      {"duplicate linear columns merged into a free one", {duplicate_free}, 4, 2, 1, {-1, -2, 1, 1},
       {1, 0, 1, 1, 0, 1, 1, 1}, "EL", {2, 3}, {-INF, -INF, 0, -INF}, {INF, INF, INF, 5},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // 1 <= x0 + x1 + x2 <= 4 from two rows, one twice the other: a ranged row.
      {"parallel rows of opposite senses", {parallel_rows}, 3, 2, 1, {-3, -3, -1}, {1, 1, 1, 2, 2, 2}, "LG", {4, 2},
       {0, 0, 0},
       {INF, INF, INF},
       {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
      // A costless linear column that can satisfy its rows by itself leaves
      // with them; its value comes back from the rows (open above, below).
      {"costless column open above removed with its row", {with_rows_down}, 3, 2, 1, {-1, -1, 0}, {1, 1, 1, 1, 1, 0},
       "GL",
       {5, 3}, {0, 0, 0}, {INF, INF, INF}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"costless column open below removed with its row", {with_rows_up}, 3, 2, 1, {-1, -1, 0}, {1, 1, -1, 1, 1, 0},
       "GL",
       {5, 3}, {0, 0, -INF}, {INF, INF, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
      // A doubleton equality between a Q column and a linear one: the
      // linear column is substituted out and its bounds become bounds of
      // its partner (both, the lower only, the upper only).
      {"doubleton row, both bounds move", {subst_eq, doubleton_both}, 3, 2, 1, {-4, -3, 1}, {1, 0, 2, 1, 1, 1}, "EL",
       {4, 5}, {0, 0, 0},
       {INF, INF, 1.5}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"doubleton row, the lower bound moves", {subst_eq, doubleton_lower}, 3, 2, 1, {-4, -3, 1}, {1, 0, -2, 1, 1, 1},
       "EL", {1, 5},
       {0, 0, 0}, {INF, INF, INF}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"doubleton row, the upper bound moves", {subst_eq, doubleton_upper}, 3, 2, 1, {-4, -3, 1}, {1, 0, 2, 1, 1, 1},
       "EL", {4, 5},
       {0, 0, 0}, {INF, INF, INF}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (const fixture &f : fixtures) {
    for (int method : {1, 2, 0}) {
      SCOPED_TRACE(std::string(f.what) + " method " + std::to_string(method));
      if (lp) VNTfreeprob(env, &lp);
      int st = 0;
      lp = VNTcreateprob(env, &st, "qp");
      load(f.n, f.m, f.objsen, f.c, f.a, f.sense, f.b, f.lb, f.ub, f.q);
      if (f.sense == "R") {
        const int i0 = 0;
        const double rng = 2;
        ASSERT_EQ(VNTchgrngval(env, lp, 1, &i0, &rng), 0);
      }
      ASSERT_EQ(VNTsetintparam(env, PRM_PARALLEL_ROWS, f.rowpairs), 0);
      if (method == 2) {
        // The fixture exercises the reductions it is named after.
        VNTsetintparam(env, VNT_PARAM_PREIND, 1);
        ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
        for (pre_kind kind : f.kinds) {
          bool found = false;
          for (const reductionrec *r = lp->presolve ? lp->presolve->red_stack : nullptr; r; r = r->next)
            found = found || r->kind == kind;
          std::string all;
          for (const reductionrec *r = lp->presolve ? lp->presolve->red_stack : nullptr; r; r = r->next)
            all += " " + std::to_string(int(r->kind));
          EXPECT_TRUE(found) << "kind " << int(kind) << " among" << all;
        }
        if (f.kinds.empty()) {
          EXPECT_EQ(lp->presolve, nullptr);
        }
        VNTfreepresolve(env, lp);
      }
      VNTsetintparam(env, VNT_PARAM_QPMETHOD, method);
      VNTsetintparam(env, VNT_PARAM_PREIND, 0);
      ASSERT_EQ(VNTqpopt(env, lp), 0);
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      double direct_obj = 0;
      const std::vector<double> direct = solution(&direct_obj);
      prob_free_soln(lp);
      prob_free_basis(lp);
      VNTsetintparam(env, VNT_PARAM_PREIND, 1);
      ASSERT_EQ(VNTqpopt(env, lp), 0);
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      double obj = 0;
      const std::vector<double> x = solution(&obj);
      const double tol = method == 0 ? 1e-6 : 1e-9;
      EXPECT_NEAR(obj, direct_obj, tol);
      const qp_kkt_report k = qp_kkt_check(env, lp);
      EXPECT_LE(k.primal, tol);
      EXPECT_LE(k.bounds, tol);
      EXPECT_LE(k.station, tol);
      // A barrier point without crossover is only near its bounds: the
      // signs of its reduced costs are judged for the simplex methods.
      if (method != 0) {
        EXPECT_LE(k.sign, tol);
      }
      VNTsetintparam(env, VNT_PARAM_PREIND, 1);
    }
  }
}

}  // namespace
