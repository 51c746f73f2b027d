// Cones appended to the presolve record: new columns and rows per cone
// kind, member lists with the head first, names of the new items, the
// objective's epigraph cone, and on random convex constraints the identity
// "cone value = constraint activity - right-hand side" once the new columns
// take the values their rows define.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "presolve/pre.h"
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

class QcpConeBuild : public ProbLpEnv {
 protected:
  void make(const std::vector<double> &lb, const std::vector<double> &ub, const std::vector<qc_spec> &qcs,
            bool names = false) {
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "cones");
    ASSERT_EQ(st, 0);
    std::vector<std::string> nm;
    std::vector<char *> np;
    for (size_t j = 0; j < lb.size(); ++j) nm.push_back("c" + std::to_string(j));
    for (auto &s : nm) np.push_back(s.data());
    ASSERT_EQ(VNTnewcols(env, lp, int(lb.size()), nullptr, lb.data(), ub.data(), nullptr, names ? np.data() : nullptr),
              0);
    for (const qc_spec &q : qcs) {
      ASSERT_EQ(VNTaddqconstr(env, lp, int(q.li.size()), int(q.qr.size()), q.rhs, q.sense,
                              q.li.empty() ? nullptr : q.li.data(), q.lv.empty() ? nullptr : q.lv.data(),
                              q.qr.data(), q.qc.data(), q.qv.data(), nullptr),
                0);
    }
  }
  // Loads the record and runs the cone stages.
  int setup() {
    EXPECT_EQ(pre_create_presolve(env, lp, 4, 0), 0);
    ps = lp->presolve;
    int changed = 0;
    return qcp_presolve_setup(env, lp, ps, &changed);
  }
  // The member list of cone k (heads as ~column).
  std::vector<int32_t> members(int k) {
    const conestruct *cs = qcp_cones_of(ps);
    return std::vector<int32_t>(cs->qcmembers + cs->qcmemberbeg[k], cs->qcmembers + cs->qcmemberbeg[k + 1]);
  }
  double entry(int32_t row, int32_t col) {
    for (int64_t p = ps->col_beg[col]; p < ps->col_end[col]; ++p)
      if (ps->row_ind[p] == row) return ps->col_val[p];
    return 0.0;
  }
  presolvestate *ps = nullptr;
};

TEST_F(QcpConeBuild, KindsOfCones) {
  // Standard cone: nothing added, the head first.
  make({-INF, -INF, 0}, {INF, INF, INF}, {{{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0, 'L'}});
  ASSERT_EQ(setup(), 0);
  EXPECT_EQ(ps->ncols, 3);
  EXPECT_EQ(ps->nrows, 0);
  EXPECT_EQ(members(0), (std::vector<int32_t>{~2, 0, 1}));
  const conestruct *cs = qcp_cones_of(ps);
  ASSERT_EQ(cs->ncones, 1);
  EXPECT_EQ(cs->membercone[cs->colmemberbeg[2]], -1);
  EXPECT_EQ(cs->membercone[cs->colmemberbeg[0]], 0);
  EXPECT_EQ(cs->coneconst[0], 0.0);

  // 2x^2 + y^2 <= 4: y1 = sqrt(2) x, members y1 and y, constant -4.
  make({-INF, -INF}, {INF, INF}, {{{}, {}, {0, 1}, {0, 1}, {2, 1}, 4, 'L'}});
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(ps->ncols, 3);
  ASSERT_EQ(ps->nrows, 1);
  EXPECT_DOUBLE_EQ(entry(0, 0), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(entry(0, 2), -1.0);
  EXPECT_EQ(ps->sense[0], 'E');
  EXPECT_EQ(ps->col_status[2], -100);
  EXPECT_EQ(ps->lb[2], -INF);
  EXPECT_EQ(members(0), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(qcp_cones_of(ps)->coneconst[0], -4.0);

  // x^2 + y^2 <= z: t0 (head, lb 0) and t1; z in one or both rows.
  for (int h : {0, 1}) {
    SCOPED_TRACE(h);
    env->gen->CONE_SUM_FORM = h;
    make({-INF, -INF, 0}, {INF, INF, INF}, {{{2}, {-1}, {0, 1}, {0, 1}, {1, 1}, 0, 'L'}});
    ASSERT_EQ(setup(), 0);
    ASSERT_EQ(ps->ncols, 5);
    ASSERT_EQ(ps->nrows, 2);
    EXPECT_EQ(ps->col_len[2], h ? 2 : 1);
    EXPECT_EQ(members(0), (std::vector<int32_t>{~3, 0, 1, 4}));
    EXPECT_EQ(ps->lb[3], 0.0);
    env->gen->CONE_SUM_FORM = 0;
  }
}

TEST_F(QcpConeBuild, RecordsOfTheNewRows) {
  // 2x^2 + y^2 - z^2 <= 0: the cone_squares record lists (x, 2) and (y1, 0).
  make({-INF, -INF, 0}, {INF, INF, INF}, {{{}, {}, {0, 1, 2}, {0, 1, 2}, {2, 1, -1}, 0, 'L'}});
  ASSERT_EQ(setup(), 0);
  const reductionrec *r = ps->red_stack;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, pre_kind::cone_squares);
  ASSERT_EQ(r->count, 2);
  EXPECT_EQ(r->ind[0], 0);
  EXPECT_EQ(r->val[0], 2.0);
  EXPECT_EQ(r->ind[1], 3);
  EXPECT_EQ(r->val[1], 0.0);
  EXPECT_EQ(r->next, nullptr);

  // w^2 <= x y: one cone_factor_rows record per new row, then the columns used.
  make({-INF, 0, 0}, {INF, INF, INF}, {{{}, {}, {0, 1}, {0, 2}, {1, -1}, 0, 'L'}});
  ASSERT_EQ(setup(), 0);
  std::vector<int32_t> idx;
  for (r = ps->red_stack; r; r = r->next) {
    EXPECT_EQ(r->kind, pre_kind::cone_factor_rows);
    idx.push_back(r->index);
  }
  EXPECT_EQ(idx, (std::vector<int32_t>{-1, 2, 1, 0}));
  EXPECT_EQ(ps->red_stack->count, 3);
  // The rotated pair's two rows hold X at both columns: same signs in the
  // head's row, opposite signs in the member's.
  int same = 0, opposite = 0;
  for (r = ps->red_stack->next; r; r = r->next) {
    if (r->count != 2) continue;
    EXPECT_EQ(std::fabs(r->val[0]), std::fabs(r->val[1]));
    (r->val[0] == r->val[1] ? same : opposite)++;
  }
  EXPECT_EQ(same, 1);
  EXPECT_EQ(opposite, 1);
}

TEST_F(QcpConeBuild, ObjectiveCone) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    make({-INF, -INF}, {INF, INF}, {});
    const double q[] = {2.0 * sense, 2.0 * sense};
    ASSERT_EQ(VNTcopyqpsep(env, lp, q), 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, sense), 0);
    ASSERT_EQ(setup(), 0);
    // t (epigraph), h and m; two rows.
    ASSERT_EQ(ps->ncols, 5);
    ASSERT_EQ(ps->nrows, 2);
    EXPECT_EQ(ps->obj[2], sense == 1 ? 1.0 : -1.0);
    EXPECT_EQ(entry(0, 2), -0.5);
    EXPECT_EQ(ps->rhs[0], 0.5);
    EXPECT_EQ(ps->rhs[1], 1.0);
    EXPECT_EQ(members(0), (std::vector<int32_t>{~3, 0, 1, 4}));
  }
}

TEST_F(QcpConeBuild, NewItemsAreNamed) {
  make({-INF, -INF}, {INF, INF}, {{{}, {}, {0, 1}, {0, 1}, {2, 3}, 4, 'L'}}, true);
  ASSERT_EQ(VNTnewrows(env, lp, 1, nullptr, nullptr, nullptr, nullptr), 0);
  char rn[] = "r0";
  char *rp[] = {rn};
  const int zero = 0;
  ASSERT_EQ(VNTchgrowname(env, lp, 1, &zero, rp), 0);
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(ps->ncols, 4);
  ASSERT_EQ(ps->nrows, 3);
  EXPECT_STREQ(ps->col_names[0], "c0");
  EXPECT_STREQ(ps->col_names[2], "QCV0");
  EXPECT_STREQ(ps->col_names[3], "QCV1");
  EXPECT_STREQ(ps->row_names[0], "r0");
  EXPECT_STREQ(ps->row_names[1], "QCR0");
  EXPECT_STREQ(ps->row_names[2], "QCR1");
}

// Values of every new column from the rows that define them, given x (and
// the epigraph column's value when there is one).
std::vector<double> extend(const presolvestate *ps, std::vector<double> x) {
  x.resize(size_t(ps->ncols), std::nan(""));
  for (bool progress = true; progress;) {
    progress = false;
    for (int32_t i = 0; i < ps->nrows; ++i) {
      int32_t unknown = -1, count = 0;
      double sum = 0, coef = 0;
      for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
        const int32_t c = ps->col_ind[p];
        if (std::isnan(x[size_t(c)]))
          unknown = c, coef = ps->row_val[p], ++count;
        else
          sum += ps->row_val[p] * x[size_t(c)];
      }
      if (count == 1 && ps->sense[i] == 'E') {
        x[size_t(unknown)] = (ps->rhs[i] - sum) / coef;
        progress = true;
      }
    }
  }
  return x;
}

TEST_F(QcpConeBuild, ConeValueEqualsConstraintValueOnRandomConvexConstraints) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int built = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 4;
    const int form = trial % 4;
    qc_spec q{{}, {}, {}, {}, {}, 0.0, trial % 3 == 0 ? 'G' : 'L'};
    const double s = q.sense == 'G' ? -1.0 : 1.0;
    std::vector<double> lb(size_t(n), -INF);
    if (form == 0 || form == 3) {
      // Diagonal, some scaled squares, maybe linear terms.
      for (int j = 0; j < 3; ++j) q.qr.push_back(j), q.qc.push_back(j), q.qv.push_back(s * (0.5 + (trial + j) % 3));
    } else if (form == 1) {
      // Products: Q = B'B over three columns.
      double B[3][3];
      for (auto &r : B)
        for (double &v : r) v = u(rng);
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b <= a; ++b) {
          double m = 0;
          for (int r = 0; r < 3; ++r) m += B[r][a] * B[r][b];
          q.qr.push_back(a), q.qc.push_back(b), q.qv.push_back(s * (a == b ? m : 2 * m));
        }
    } else {
      // Rotated cone w^2 + v^2 <= x y with x, y >= 0 (columns 0, 1 w, v; 2, 3 x, y).
      q.qr = {0, 1, 2};
      q.qc = {0, 1, 3};
      q.qv = {s, s, -s};
      lb[2] = lb[3] = 0.0;
    }
    if (form != 2) {
      if (trial % 2) q.li = {3}, q.lv = {u(rng)};
      q.rhs = s * (1.0 + std::fabs(u(rng)));
    }
    env->gen->CONE_SUM_FORM = trial % 5 == 0;
    make(lb, std::vector<double>(size_t(n), INF), {q});
    ASSERT_EQ(setup(), 0) << "trial " << trial;
    env->gen->CONE_SUM_FORM = 0;
    const conestruct *cs = qcp_cones_of(ps);
    ASSERT_EQ(cs->ncones, 1);
    for (int rep = 0; rep < 5; ++rep) {
      std::vector<double> x0(size_t(n), 0.0);
      for (int j = 0; j < n; ++j) x0[size_t(j)] = lb[size_t(j)] == 0.0 ? std::fabs(2 * u(rng)) : 2 * u(rng);
      const std::vector<double> x = extend(ps, x0);
      // Every row holds.
      for (int32_t i = 0; i < ps->nrows; ++i) {
        double a = 0;
        for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) a += ps->row_val[p] * x[size_t(ps->col_ind[p])];
        ASSERT_FALSE(std::isnan(a)) << "row " << i;
        EXPECT_NEAR(a, ps->rhs[i], 1e-9);
      }
      double cone = cs->coneconst[0];
      for (int32_t j = 0; j < ps->ncols; ++j)
        for (int64_t e = cs->colmemberbeg[j]; e < cs->colmemberbeg[j] + cs->colmembercnt[j]; ++e)
          cone += (cs->membercone[e] < 0 ? -1.0 : 1.0) * x[size_t(j)] * x[size_t(j)];
      double act = 0;
      for (size_t k = 0; k < q.li.size(); ++k) act += q.lv[k] * x0[size_t(q.li[k])];
      for (size_t k = 0; k < q.qr.size(); ++k) act += q.qv[k] * x0[size_t(q.qr[k])] * x0[size_t(q.qc[k])];
      EXPECT_NEAR(cone, s * (act - q.rhs), 1e-9) << "trial " << trial;
      // The head stays nonnegative wherever the constraint holds.
      if (s * (act - q.rhs) > 0) continue;
      for (int32_t j = 0; j < ps->ncols; ++j)
        for (int64_t e = cs->colmemberbeg[j]; e < cs->colmemberbeg[j] + cs->colmembercnt[j]; ++e) {
          if (cs->membercone[e] < 0 && ps->lb[j] >= 0) {
            EXPECT_GE(x[size_t(j)], -1e-9);
          }
        }
    }
    ++built;
  }
  EXPECT_EQ(built, 60);
}

}  // namespace
