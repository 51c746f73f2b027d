// Quadratic constraints and a quadratic objective analysed into cones: the
// less-or-equal copies with fixed columns substituted, the cone kinds and
// the counts of new columns, rows and entries, the convexity refusals with
// their messages, and the rewriting over binary columns.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_cone.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

namespace {

constexpr double INF = 1e20;

struct qc_spec {
  std::vector<int> li;
  std::vector<double> lv;
  std::vector<int> qr, qc;
  std::vector<double> qv;
  double rhs;
  char sense;
};

struct model {
  std::vector<double> lb, ub;
  std::string ctype;        // empty: continuous problem
  std::vector<qc_spec> qcs;
  std::vector<double> qsep{};  // objective's diagonal Q (empty: none)
  int objsen = 1;
};

class QcpCone : public ProbEnv {
 protected:
  void TearDown() override {
    qcp_free_coneconv(&conv, nullptr);
    if (lp) VNTfreeprob(env, &lp);
    ProbEnv::TearDown();
  }
  void build(const model &m) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "cones");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTnewcols(env, lp, int(m.lb.size()), nullptr, m.lb.data(), m.ub.data(),
                         m.ctype.empty() ? nullptr : m.ctype.c_str(), nullptr),
              0);
    for (const qc_spec &q : m.qcs) {
      ASSERT_EQ(VNTaddqconstr(env, lp, int(q.li.size()), int(q.qr.size()), q.rhs, q.sense,
                              q.li.empty() ? nullptr : q.li.data(), q.lv.empty() ? nullptr : q.lv.data(),
                              q.qr.data(), q.qc.data(), q.qv.data(), nullptr),
                0);
    }
    if (!m.qsep.empty()) {
      ASSERT_EQ(VNTcopyqpsep(env, lp, m.qsep.data()), 0);
    }
    ASSERT_EQ(VNTchgobjsen(env, lp, m.objsen), 0);
  }
  // The presolve set-up's first two stages; returns the analysis status.
  int analyze(int substitute, int binaryfix) {
    const int32_t n = lp->lpdata->ncols;
    const int32_t nq = qcp_count(env, lp);
    const bool obj = lp->qp != nullptr;
    EXPECT_EQ(qcp_create_coneconv(&conv, nq + (obj ? 1 : 0), n), 0);
    std::vector<double> work(size_t(n), 0.0);
    for (int32_t t = 0; t < nq; ++t) {
      EXPECT_EQ(qcp_copy_constraint_le(lp, substitute, nullptr, nullptr, &conv->qccopy[t], t, work.data(), nullptr), 0);
    }
    if (obj) {
      EXPECT_EQ(qcp_objective_constraint(lp, substitute, nullptr, nullptr, conv, conv->linshift, nullptr), 0);
    }
    changed = 0;
    return qcp_analyze_cones(env, lp, nullptr, nullptr, binaryfix, conv, &changed);
  }
  std::string all_errors() const {
    std::string s;
    for (const auto &e : errors) s += e;
    return s;
  }
  VNTLPptr lp = nullptr;
  coneconv *conv = nullptr;
  int changed = 0;
};

TEST_F(QcpCone, ConversionTable) {
  struct Case {
    const char *what;
    model m;
    int cone_sum_form;
    int status;
    int kind;  // of copy 0
    int32_t newcols, newrows;
    std::vector<int64_t> colnewnz;
    const char *message;  // part of the error text, or null
  };
  // Columns: x, y, z (w, x, y for the rotated cone).
  const Case cases[] = {
      {"standard cone, head >= 0",
       {{-INF, -INF, 0}, {INF, INF, INF}, "", {{{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0, 'L'}}},
       0, 0, QCP_KIND_STANDARD, 0, 0, {0, 0, 0}, nullptr},
      {"standard cone with a free head",
       {{-INF, -INF, -INF}, {INF, INF, INF}, "", {{{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0, 'L'}}},
       0, -5002, 0, 0, 0, {}, "Q in 'q1' is not positive semi-definite"},
      {"diagonal cone with a scaled square",
       {{-INF, -INF, 0}, {INF, INF, INF}, "", {{{}, {}, {0, 1}, {0, 1}, {2, 1}, 4, 'L'}}},
       0, 0, QCP_KIND_DIAGONAL, 1, 1, {1, 0, 0}, nullptr},
      {"linear term, one entry per linear column",
       {{-INF, -INF, 0}, {INF, INF, INF}, "", {{{2}, {-1}, {0, 1}, {0, 1}, {1, 1}, 0, 'L'}}},
       0, 0, QCP_KIND_DIAGONAL, 2, 2, {0, 0, 1}, nullptr},
      {"linear term, two entries under CONE_SUM_FORM",
       {{-INF, -INF, 0}, {INF, INF, INF}, "", {{{2}, {-1}, {0, 1}, {0, 1}, {1, 1}, 0, 'L'}}},
       1, 0, QCP_KIND_DIAGONAL, 2, 2, {0, 0, 2}, nullptr},
      {"rotated cone w^2 <= x y",
       {{-INF, 0, 0}, {INF, INF, INF}, "", {{{}, {}, {0, 1}, {0, 2}, {1, -1}, 0, 'L'}}},
       0, 0, QCP_KIND_FACTORED, 3, 3, {1, 2, 2}, nullptr},
      {"rotated cone with a free partner",
       {{-INF, -INF, 0}, {INF, INF, INF}, "", {{{}, {}, {0, 1}, {0, 2}, {1, -1}, 0, 'L'}}},
       0, -5002, 0, 0, 0, {}, "Q in 'q1' is not positive semi-definite"},
      {"'G' form of a convex constraint",
       {{-INF, -INF, 0}, {INF, INF, INF}, "", {{{}, {}, {0, 1}, {0, 1}, {-1, -3}, -9, 'G'}}},
       0, 0, QCP_KIND_DIAGONAL, 1, 1, {0, 1, 0}, nullptr},
      {"minimised negative square",
       {{-INF, -INF, 0}, {INF, INF, INF}, "", {}, {-2, 0, 0}, 1},
       0, -5002, 0, 0, 0, {}, "Q in objective is not positive semi-definite"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    build(c.m);
    env->gen->CONE_SUM_FORM = c.cone_sum_form;
    const int st = analyze(0, 0);
    EXPECT_EQ(st, c.status);
    if (c.message) {
      EXPECT_NE(all_errors().find(c.message), std::string::npos) << all_errors();
    } else if (st == 0) {
      EXPECT_EQ(conv->qckind[0], c.kind);
      EXPECT_EQ(conv->newcols, c.newcols);
      EXPECT_EQ(conv->newrows, c.newrows);
      for (size_t j = 0; j < c.colnewnz.size(); ++j) EXPECT_EQ(conv->colnewnz[j], c.colnewnz[j]) << "column " << j;
      EXPECT_EQ(conv->conecnt, 1);
    }
    env->gen->CONE_SUM_FORM = 0;
    qcp_free_coneconv(&conv, nullptr);
    VNTfreeprob(env, &lp);
  }
}

TEST_F(QcpCone, ObjectiveOfAMaximisationBecomesACone) {
  build({{-INF, -INF}, {INF, INF}, "", {}, {-2, -2}, -1});
  ASSERT_EQ(analyze(0, 0), 0);
  const qconstr *q = conv->qccopy[0];
  ASSERT_EQ(q->quadnzcnt, 2);
  EXPECT_DOUBLE_EQ(q->quadval[0], 1.0);
  EXPECT_DOUBLE_EQ(q->quadval[1], 1.0);
  EXPECT_EQ(conv->qckind[0], QCP_KIND_DIAGONAL);
  EXPECT_EQ(conv->hasobjcone, 1);
  // The epigraph column, the head and the member with their two rows.
  EXPECT_EQ(conv->newcols, 3);
  EXPECT_EQ(conv->newrows, 2);
  EXPECT_EQ(conv->membercnt, 4);
}

TEST_F(QcpCone, FixedColumnsAreSubstituted) {
  // x*y + 2x >= 3 with y fixed at 2 is -4x <= -3 in less-or-equal form; a
  // square of a fixed column moves into the right-hand side.
  build({{-INF, 2, 1}, {INF, 2, 1}, "",
         {{{0}, {2}, {1}, {0}, {1}, 3, 'G'}, {{}, {}, {2}, {2}, {1}, 0, 'L'}}});
  ASSERT_EQ(qcp_create_coneconv(&conv, 2, 3), 0);
  std::vector<double> work(3, 0.0);
  ASSERT_EQ(qcp_copy_constraint_le(lp, 1, nullptr, nullptr, &conv->qccopy[0], 0, work.data(), nullptr), 0);
  const qconstr *q = conv->qccopy[0];
  EXPECT_EQ(q->sense, 'L');
  EXPECT_EQ(q->quadnzcnt, 0);
  ASSERT_EQ(q->linnzcnt, 1);
  EXPECT_EQ(q->linind[0], 0);
  EXPECT_DOUBLE_EQ(q->linval[0], -4.0);
  EXPECT_DOUBLE_EQ(q->rhs, -3.0);
  for (double w : work) EXPECT_EQ(w, 0.0);
  // Without substitution the product stays.
  ASSERT_EQ(qcp_copy_constraint_le(lp, 0, nullptr, nullptr, &conv->qccopy[0], 0, work.data(), nullptr), 0);
  EXPECT_EQ(conv->qccopy[0]->quadnzcnt, 1);
  EXPECT_EQ(conv->qccopy[0]->linnzcnt, 1);
  qcp_free_coneconv(&conv, nullptr);
  // The second constraint, x2^2 <= 0 with x2 fixed at 1, is 0 <= -1 once
  // substituted: infeasible.
  EXPECT_EQ(analyze(1, 0), VNTERR_PRESLV_INForUNBD);
  EXPECT_EQ(changed, 1);
}

TEST_F(QcpCone, ConvexityCheckOnTheFactor) {
  build({{-INF, 0, 0}, {INF, INF, INF}, "", {{{}, {}, {0, 1, 1}, {0, 2, 1}, {1, -1, 1}, 0, 'L'}}});
  ASSERT_EQ(qcp_create_coneconv(&conv, 1, 3), 0);
  std::vector<double> work(3, 0.0);
  ASSERT_EQ(qcp_copy_constraint_le(lp, 0, nullptr, nullptr, &conv->qccopy[0], 0, work.data(), nullptr), 0);
  // w^2 + x^2 - x y: x carries two entries, y is a lone negative product:
  // a rotated partner, accepted only when heads are allowed.
  int ok = -1;
  ASSERT_EQ(qcp_check_convex(env, conv->qccopy[0], 3, 1, 1.0, &ok), 0);
  EXPECT_EQ(ok, 1);
  ASSERT_EQ(qcp_check_convex(env, conv->qccopy[0], 3, 0, 1.0, &ok), 0);
  EXPECT_EQ(ok, 0);
}

// Value of a copy at x.
double value_at(const qconstr *q, const std::vector<double> &x) {
  double v = 0;
  for (int32_t k = 0; k < q->linnzcnt; ++k) v += q->linval[k] * x[size_t(q->linind[k])];
  for (int64_t k = 0; k < q->quadnzcnt; ++k)
    v += q->quadval[k] * x[size_t(q->quadrow[k])] * x[size_t(q->quadcol[k])];
  return v;
}

TEST_F(QcpCone, BinaryColumns) {
  // Squares over binaries become a linear row.
  build({{0, 0}, {1, 1}, "BB", {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 1, 'L'}}});
  ASSERT_EQ(analyze(1, 1), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(conv->qckind[0], QCP_KIND_LINEAR);
  ASSERT_EQ(conv->qccopy[0]->linnzcnt, 2);
  EXPECT_EQ(conv->qccopy[0]->linval[0], 1.0);
  EXPECT_EQ(conv->qccopy[0]->linval[1], 1.0);
  EXPECT_EQ(conv->qccopy[0]->rhs, 1.0);
  qcp_free_coneconv(&conv, nullptr);
  VNTfreeprob(env, &lp);

  // An objective 1/2·3x^2 over a binary x: the cost of x in the objective's
  // own sense grows by 1.5 whatever the sense, and no cone is left.
  for (int sense : {1, -1}) {
    build({{0}, {1}, "B", {}, {3}, sense});
    ASSERT_EQ(analyze(1, 1), 0);
    EXPECT_EQ(conv->hasobjcone, 0);
    EXPECT_DOUBLE_EQ(conv->linshift[0], 1.5);
    EXPECT_EQ(conv->newcols, 0);
    qcp_free_coneconv(&conv, nullptr);
    VNTfreeprob(env, &lp);
  }

  // x y - x^2 <= 0 over binaries fails the check; the rewrite passes it and
  // keeps the value at every binary point.
  build({{0, 0}, {1, 1}, "BB", {{{}, {}, {1, 0}, {0, 0}, {1, -1}, 0, 'L'}}});
  ASSERT_EQ(analyze(1, 1), 0);
  EXPECT_EQ(changed, 1);
  const qconstr *q = conv->qccopy[0];
  int ok = 0;
  for (double x0 : {0.0, 1.0})
    for (double x1 : {0.0, 1.0}) {
      const double old = x0 * x1 - x0 * x0;
      EXPECT_NEAR(value_at(q, {x0, x1}), old, 1e-12) << x0 << "," << x1;
    }
  bool diag0 = false, diag1 = false;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) {
    if (q->quadrow[k] == 0 && q->quadcol[k] == 0) diag0 = q->quadval[k] > 0;
    if (q->quadrow[k] == 1 && q->quadcol[k] == 1) diag1 = q->quadval[k] > 0;
  }
  EXPECT_TRUE(diag0);
  EXPECT_TRUE(diag1);
  ASSERT_EQ(qcp_check_convex(env, conv->qccopy[0], 2, 0, 1.0, &ok), 0);
  EXPECT_EQ(ok, 1);
  qcp_free_coneconv(&conv, nullptr);
  VNTfreeprob(env, &lp);

  // An integer column with bounds [0, 2] is not binary: nothing changes and
  // the constraint is refused.
  errors.clear();
  build({{0, 0}, {2, 1}, "IB", {{{}, {}, {1, 0}, {0, 0}, {1, -1}, 0, 'L'}}});
  EXPECT_EQ(analyze(1, 1), -VNTERR_Q_NOT_POS_DEF);
  EXPECT_NE(all_errors().find("Q in 'q1' is not positive semi-definite"), std::string::npos);
}

}  // namespace
