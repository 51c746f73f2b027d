// The QP simplex state record: the checkpoint interval, creation and reset,
// the feasibility flags and the tolerance predicate.
#include <gtest/gtest.h>

#include <cmath>

#include "base/mem.h"
#include "base/param.h"
#include "problem/prob_records.h"
#include "qp/qp_state.h"
#include "qp_kkt_fixture.h"

namespace {

TEST(QpCheckpointInterval, ExactForEveryNUpToAMillion) {
  EXPECT_EQ(qp_checkpoint_interval(1000), 110);  // not a status: a count
  EXPECT_EQ(qp_checkpoint_interval(8), 14);
  EXPECT_EQ(qp_checkpoint_interval(1), 11);
  EXPECT_EQ(qp_checkpoint_interval(0), 10);
  // Brute force: the largest k with k^3 <= N^2, followed as N grows.
  int64_t k = 0;
  int64_t bad = 0, first_bad = -1;
  for (int64_t N = 1; N <= 1000000; ++N) {
    const unsigned __int128 sq = (unsigned __int128)N * N;
    while ((unsigned __int128)(k + 1) * (k + 1) * (k + 1) <= sq) ++k;
    if (qp_checkpoint_interval(N) != k + 10) {
      if (first_bad < 0) first_bad = N;
      ++bad;
    }
  }
  EXPECT_EQ(bad, 0) << "first wrong N " << first_bad;
  // Perfect cubes of N^2 at the top of the range.
  EXPECT_EQ(qp_checkpoint_interval(1000000), 10000 + 10);
  EXPECT_EQ(qp_checkpoint_interval(int64_t(1) << 30), 1048576 + 10);
  EXPECT_EQ(qp_checkpoint_interval((int64_t(1) << 30) - 1), 1048575 + 10);
}

TEST(QpCandidatesPerPivot, ByRowCount) {
  const struct {
    int64_t r;
    int t;
  } cases[] = {{99, 5}, {100, 10}, {499, 10}, {500, 15}, {999, 15}, {1000, 20}, {9999, 25}, {10000, 30}, {100000, 35}};
  for (const auto &c : cases) EXPECT_EQ(qp_candidates_per_pivot(c.r), c.t) << c.r;
}

class QpState : public QpKktEnv {};

TEST_F(QpState, CreateResetAndFree) {
  make_two_row();
  vntlp *kkt = build();
  ASSERT_NE(kkt, nullptr);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPRHS, 1e-7), 0);
  ASSERT_EQ(qp_state_create(env, kkt), 0);
  qpsimplexstate *s = kkt->qpsimplex;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ckinterval, qp_checkpoint_interval(10));
  EXPECT_EQ(s->ckinterval, 14);  // trunc(10^(2/3)) = 4
  EXPECT_EQ(s->openpair, -1);
  EXPECT_EQ(s->firstentered, -1);
  EXPECT_EQ(s->lastleaving, -1);
  EXPECT_EQ(s->partnerpos, -1);
  EXPECT_EQ(s->pricetol, 1e-7);
  EXPECT_EQ(s->shifttol, std::fmin(1e-7, kkt->lpdata->feastolseen));
  EXPECT_EQ(s->ncandpivot, 5);
  ASSERT_NE(s->ratio, nullptr);
  EXPECT_EQ(s->ratio->colcount, kkt->lpdata->matcnt);
  EXPECT_EQ(s->ratio->pivtol, 1e-8);
  EXPECT_EQ(s->wub[3], 2.0);
  EXPECT_EQ(s->wrhs[3], -2.0);
  // A second call resets the scalars and keeps the arrays.
  s->openpair = 2, s->phase = 2, s->recoveries = 3, s->wlb[0] = -7;
  ASSERT_EQ(qp_state_create(env, kkt), 0);
  EXPECT_EQ(kkt->qpsimplex, s);
  EXPECT_EQ(s->openpair, -1);
  EXPECT_EQ(s->phase, 0);
  EXPECT_EQ(s->recoveries, 0);
  EXPECT_EQ(s->wlb[0], -7);
  qp_state_free(kkt);
  EXPECT_EQ(kkt->qpsimplex, nullptr);
  // Out of memory at every allocation of the first call leaves no record.
  for (int64_t k = 1; k <= 20; ++k) {
    mem_test_fail_at(k);
    int st = qp_state_create(env, kkt);
    mem_test_fail_at(0);
    if (st == 0) {
      qp_state_free(kkt);
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(kkt->qpsimplex, nullptr);
  }
  // The record goes with the KKT problem (ASan checks the release).
  ASSERT_EQ(qp_state_create(env, kkt), 0);
}

TEST(QpFeasibilityFlags, ByMethod) {
  lpsoln s{};
  s.method = 2;
  qp_set_feasibility_flags(&s, 1, 0);
  EXPECT_EQ(s.pfeas, 0);
  EXPECT_EQ(s.dfeas, 1);
  s.method = 1;
  qp_set_feasibility_flags(&s, 1, 0);
  EXPECT_EQ(s.pfeas, 1);
  EXPECT_EQ(s.dfeas, 0);
}

TEST_F(QpState, TolerancesUnchangedStrict) {
  make_two_row();
  vntlp *kkt = build();
  ASSERT_NE(kkt, nullptr);
  EXPECT_FALSE(qp_tolerances_unchanged_strict(env, kkt));  // no records yet
  ASSERT_EQ(qp_state_create(env, kkt), 0);
  ASSERT_EQ(prob_work_create(kkt, kkt->lpdata->ncols + kkt->lpdata->nrows, env->gen->EPMRK), 0);
  EXPECT_TRUE(qp_tolerances_unchanged_strict(env, kkt));
  kkt->qpsimplex->pricetol = env->gen->EPRHS * 10;
  EXPECT_FALSE(qp_tolerances_unchanged_strict(env, kkt));
  kkt->qpsimplex->pricetol = env->gen->EPRHS;
  kkt->work->tol = env->gen->EPMRK + 1e-9;
  EXPECT_FALSE(qp_tolerances_unchanged_strict(env, kkt));
}

}  // namespace
