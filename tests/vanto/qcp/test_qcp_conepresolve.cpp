// Presolve on the cones of the presolve record: infeasible cones, single
// active columns, tight cones, integer rounding, the recorded cone bound
// reductions and the cone bits of the surviving cones' columns.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_cone.h"
#include "vanto/vanto.h"

namespace {

constexpr double INF = 1e20;

struct qc_spec {
  std::vector<int> qr, qc;
  std::vector<double> qv;
  double rhs;
};

class QcpConePresolve : public ProbLpEnv {
 protected:
  // Columns with bounds, the constraints, the record with its cones.
  void make(const std::vector<double> &lb, const std::vector<double> &ub, const std::vector<qc_spec> &qcs) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "cones");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTnewcols(env, lp, int(lb.size()), nullptr, lb.data(), ub.data(), nullptr, nullptr), 0);
    for (const qc_spec &q : qcs) {
      ASSERT_EQ(VNTaddqconstr(env, lp, 0, int(q.qr.size()), q.rhs, 'L', nullptr, nullptr, q.qr.data(), q.qc.data(),
                              q.qv.data(), nullptr),
                0);
    }
    ASSERT_EQ(pre_create_presolve(env, lp, 4, 0), 0);
    ps = lp->presolve;
    int changed = 0;
    ASSERT_EQ(qcp_presolve_setup(env, lp, ps, &changed), 0);
  }
  int run() { return qcp_presolve_cones(env, ps, ps->lb, ps->ub); }
  // Kinds of the reduction records, newest first.
  std::vector<pre_kind> kinds() const {
    std::vector<pre_kind> k;
    for (const reductionrec *r = ps->red_stack; r; r = r->next) k.push_back(r->kind);
    return k;
  }
  presolvestate *ps = nullptr;
};

TEST_F(QcpConePresolve, InfeasibleCone) {
  // x^2 + y^2 <= t^2, t <= 1, x >= 2.
  make({2, -INF, 0}, {INF, INF, 1}, {{{0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0}});
  EXPECT_EQ(run(), VNTERR_PRESLV_INForUNBD);
}

TEST_F(QcpConePresolve, SingleMemberGetsBoundsAndTheConeGoes) {
  make({-INF}, {INF}, {{{0}, {0}, {1}, 4}});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(ps->lb[0], -2.0);
  EXPECT_EQ(ps->ub[0], 2.0);
  EXPECT_EQ(qcp_cones_of(ps)->ncones, 0);
  EXPECT_EQ(qcp_cones_of(ps)->ndropped, 1);
  EXPECT_EQ(qcp_cones_of(ps)->colmembercnt[0], 0);
}

TEST_F(QcpConePresolve, SingleActiveMemberOfALargerConeIsRecorded) {
  // x^2 + y^2 <= 4 once y has left the matrix: x in [-2, 2] with cone_bound_both,
  // the record listing y with its bound.
  make({-INF, 0}, {INF, 1}, {{{0, 1}, {0, 1}, {1, 1}, 4}});
  ASSERT_EQ(pre_record_and_fix(env, ps, 1, pre_kind::fixed, PRE_AT_LOWER), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(ps->lb[0], -2.0);
  EXPECT_EQ(ps->ub[0], 2.0);
  // Newest first: the bound moves (34, 35) after the cone record (38),
  // after the fixing of y (3).
  EXPECT_EQ(kinds(), (std::vector<pre_kind>{pre_kind::cone_upper, pre_kind::cone_lower, pre_kind::cone_bound_both,
                                            pre_kind::fixed}));
  const reductionrec *r = ps->red_stack->next->next;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, pre_kind::cone_bound_both);
  EXPECT_EQ(r->index, 0);
  EXPECT_EQ(r->value_b, -2.0);
  EXPECT_EQ(r->value_c, 2.0);
  ASSERT_EQ(r->count, 1);
  EXPECT_EQ(r->ind[0], 1);
  EXPECT_EQ(r->val[0], INF);
}

TEST_F(QcpConePresolve, TightConeFixesHeadAndMembers) {
  // x^2 + y^2 <= t^2 with t <= 2, x >= 2, y free: no room left.
  make({2, -INF, 0}, {INF, INF, 2}, {{{0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0}});
  ASSERT_EQ(run(), 0);
  const double want[] = {2, 0, 2};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(ps->lb[j], want[j]) << j;
    EXPECT_EQ(ps->ub[j], want[j]) << j;
    EXPECT_EQ(ps->col_len[j], -1) << "column " << j << " left the matrix";
  }
  EXPECT_EQ(qcp_cones_of(ps)->ncones, 0);
  EXPECT_EQ(kinds(), (std::vector<pre_kind>(3, pre_kind::fixed)));
}

TEST_F(QcpConePresolve, IntegerMemberIsRounded) {
  make({-INF}, {INF}, {{{0}, {0}, {1}, 2.4 * 2.4}});
  ps->ctype = static_cast<char *>(mem_calloc(1, 1));
  ps->ctype[0] = 'I';
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(ps->lb[0], -2.0);
  EXPECT_EQ(ps->ub[0], 2.0);
}

TEST_F(QcpConePresolve, SurvivingConesKeepTheirColumnsWithConeBits) {
  // One cone with room left and one single-member cone that goes.
  make({-INF, -INF, 0, -INF}, {INF, INF, INF, INF},
       {{{0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0}, {{3}, {3}, {1}, 9}});
  ASSERT_EQ(run(), 0);
  const conestruct *cs = qcp_cones_of(ps);
  ASSERT_EQ(cs->ncones, 1);
  EXPECT_EQ(ps->cone_index[0], 0);
  EXPECT_EQ(cs->membercone[cs->colmemberbeg[2]], -1);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(ps->col_locks[j] & 0x1c0, 0x1c0) << j;
  EXPECT_EQ(ps->col_locks[3] & 0x1c0, 0);
  EXPECT_EQ(ps->ub[3], 3.0);
}

}  // namespace
