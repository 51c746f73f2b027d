// The numeric driver, the solves and the solver interface on K of small
// LPs written by the tests: factor and refined solve against dense
// checks, stale lists rebuilt, value memory emptied, the refinement's ends,
// the accuracy check with its escalation, and the inertia.
#include <gtest/gtest.h>

#include "indef_numeric_testutil.h"

namespace {

using namespace indeftest;

class IndefNumeric : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    indef_solver_free(&sv, nullptr);
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  // K = [-D_x, A'; A, D_s] of a random A in minimum-degree order.
  void build(int m, int n, unsigned seed, int T = 1) {
    lp = lp_of(env, m, n, random_a(m, n, 0.25, seed));
    k = kmodel_of(env, lp, seed);
    sv = setup(lp, k, min_degree_order(k.adjacency()), T);
    ASSERT_NE(sv, nullptr);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  kmodel k;
  indefsolver *sv = nullptr;
};

TEST_F(IndefNumeric, FactorAndRefinedSolveOnQuasiDefiniteK) {
  build(25, 40, 11);
  ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
  EXPECT_LE(factor_residual(sv, k), 1e-12);
  const inertia in = inertia_of(sv);
  int32_t pos = 0, neg = 0, zero = 0;
  indef_inertia(nullptr, sv, &pos, &neg, &zero);
  EXPECT_EQ(pos, in.pos);
  EXPECT_EQ(neg, in.neg);
  EXPECT_EQ(pos, 25);
  EXPECT_EQ(neg, 40);
  EXPECT_EQ(zero, 0);
  const std::vector<double> b = seq_b(k.N);
  EXPECT_LT(relres(sv, k, plain_solve(sv, b), b), 1e-12);
  std::vector<double> x(static_cast<size_t>(k.N));
  double rinf = -1, r1 = -1, rel = -1;
  ASSERT_EQ(indef_solve_refine(nullptr, sv, b.data(), x.data(), &rinf, &r1, &rel), 0);
  EXPECT_LT(rel, 1e-14);
  EXPECT_LT(relres(sv, k, x, b), 1e-14);
  EXPECT_LE(rinf, r1);
  // The public entry works in problem order.
  std::vector<double> xp(static_cast<size_t>(k.N));
  for (int p = 0; p < k.N; ++p) xp[static_cast<size_t>(sv->perm[p])] = b[static_cast<size_t>(p)];
  ASSERT_EQ(indef_solve(nullptr, sv, xp.data()), 0);
  for (int p = 0; p < k.N; ++p) EXPECT_EQ(xp[static_cast<size_t>(sv->perm[p])], x[static_cast<size_t>(p)]);
}

TEST_F(IndefNumeric, ZeroRightHandSideReturnsAtOnce) {
  build(6, 9, 2);
  ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
  std::vector<double> b(static_cast<size_t>(k.N), 0.0), x(static_cast<size_t>(k.N), 7.0);
  double rinf = 1, r1 = 1, rel = 1;
  ASSERT_EQ(indef_solve_refine(nullptr, sv, b.data(), x.data(), &rinf, &r1, &rel), 0);
  EXPECT_EQ(rinf, 0);
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(rel, 0);
  for (double v : x) EXPECT_EQ(v, 0.0);
}

TEST_F(IndefNumeric, RefinementOnAStaleFactorEndsUsableAndEscalatesTheNextFactorization) {
  build(10, 14, 4);
  ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
  // The matrix moves away from the factor: the refinement cannot reach its
  // target and ends on a stall or its step limit, still changing x.
  for (int a = 0; a < k.N; ++a) sv->data->diag[a] *= a % 2 ? 3.0 : 0.2;
  sv->normstate = 1;
  sv->kdiagcurrent = 0;
  ASSERT_EQ(indef_compute_norm(sv, nullptr), 0);
  const std::vector<double> b = seq_b(k.N);
  std::vector<double> xp(static_cast<size_t>(k.N));
  for (int p = 0; p < k.N; ++p) xp[static_cast<size_t>(sv->perm[p])] = b[static_cast<size_t>(p)];
  const std::vector<double> before = xp;
  const int st = indef_solve(nullptr, sv, xp.data());
  EXPECT_TRUE(st == INDEF_REFINE_STALLED || st == INDEF_REFINE_STEPS) << st;
  EXPECT_NE(xp, before);
  EXPECT_EQ(sv->nescalate, 1);
  // The next factorization starts one step higher (u = 1: the threshold).
  const double tau = sv->tau;
  const std::vector<double> diag(sv->data->diag, sv->data->diag + k.N);
  ASSERT_EQ(indef_factor(nullptr, sv, diag.data()), 0);
  EXPECT_DOUBLE_EQ(sv->tau, 10 * tau);
}

TEST_F(IndefNumeric, StaleEntriesBeyondTheSupernodeCountRebuildTheLists) {
  build(12, 20, 8);
  std::vector<std::vector<int>> lists(static_cast<size_t>(sv->nsuper));
  int added = 0;
  for (int t = 0; t < sv->nsuper; ++t) {
    indeflist *l = sv->snodes[t]->updlist;
    lists[static_cast<size_t>(t)].assign(l->values, l->values + l->count);
    // Every earlier supernode not on the list shares nothing with t.
    std::vector<int> all;
    for (int s = 0; s < t; ++s) all.push_back(s);
    ASSERT_EQ(indeflist_reset(l, 0), 0);
    for (int s : all) ASSERT_EQ(indeflist_append(l, s), 0);
    added += t - int(lists[static_cast<size_t>(t)].size());
  }
  ASSERT_GT(added, sv->nsuper);
  ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
  EXPECT_GE(sv->nstale, added);
  for (int t = 0; t < sv->nsuper; ++t) {
    const indeflist *l = sv->snodes[t]->updlist;
    EXPECT_EQ(std::vector<int>(l->values, l->values + l->count), lists[static_cast<size_t>(t)]) << t;
  }
  const std::vector<double> b = seq_b(k.N);
  EXPECT_LT(relres(sv, k, plain_solve(sv, b), b), 1e-12);
}

TEST_F(IndefNumeric, ValueMemoryStartsEmptyEachFactorization) {
  build(10, 15, 6);
  // A tiny first block: the first factorization grows a chain.
  indefvalmem_free_chain(&sv->valmem[0]);
  ASSERT_EQ(indefvalmem_create(&sv->valmem[0], 2), 0);
  ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
  ASSERT_NE(sv->valmem[0]->next, nullptr);
  const factor_image first = image_of(sv);
  int64_t used = 0;
  for (const indefvalmem *b = sv->valmem[0]; b; b = b->next) used += b->used;
  // The chain becomes one block of its total size; the same blocks fit.
  ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
  EXPECT_EQ(sv->valmem[0]->next, nullptr);
  EXPECT_EQ(sv->valmem[0]->used, used);
  EXPECT_TRUE(image_of(sv) == first);
  ASSERT_EQ(indef_factor_numeric(nullptr, sv), 0);
  EXPECT_EQ(sv->valmem[0]->used, used);
}

TEST_F(IndefNumeric, EscalationRaisesUBeforeTheThreshold) {
  build(3, 3, 1);
  struct row {
    double u0;
    int steps;
    double u, tau;
  };
  const row table[] = {
      {-1.0, 1, 0.0, 1e-3},   {-1.0, 2, 1e-14, 1e-3}, {-1.0, 3, 1e-13, 1e-3}, {0.5, 1, 5.0, 1e-3},
      {0.5, 2, 5.0, 1e-2},    {1.0, 2, 1.0, 1e-1},    {1.0, 5, 1.0, 1e-1},
  };
  for (const row &r : table) {
    sv->mu = r.u0;
    sv->tau = 1e-3;
    indef_escalate(sv, r.steps);
    EXPECT_DOUBLE_EQ(sv->mu, r.u) << r.u0 << " " << r.steps;
    EXPECT_DOUBLE_EQ(sv->tau, r.tau) << r.u0 << " " << r.steps;
  }
  sv->tau = 0;
  sv->mu = 1;
  indef_escalate(sv, 1);
  EXPECT_EQ(sv->tau, 1e-14);
}

// K of one column and one row. [1.3, -0.7; -0.7, 2] is factored by
// diagonal pivots without the threshold; with the scattered copy that the
// blocks are assembled from changed, the factor is not one of K and the
// accuracy check fails.
class IndefCheck : public IndefNumeric {
 protected:
  void build_pair(double dx, double a, double ds) {
    std::vector<double> A = {a};
    lp = lp_of(env, 1, 1, A);
    k = kmodel_of(env, lp, 1);
    set_diag(k, {dx, ds});
    sv = setup(lp, k, {0, 1}, 1);
    ASSERT_NE(sv, nullptr);
    ASSERT_EQ(sv->nsuper, 1);
  }
  void spoil_copy() { sv->data->orig->blocks[0][1] = -0.6; }
};

TEST_F(IndefCheck, ThresholdAtItsCapEndsAfterOneFactorization) {
  build_pair(1.3, -0.7, 2.0);
  spoil_copy();
  sv->tau = 0.1;
  sv->mu = 0.5;  // a second factorization would have raised u
  ASSERT_EQ(indef_factor(nullptr, sv, nullptr), 0);
  EXPECT_EQ(sv->nescalate, 1);
  EXPECT_EQ(sv->mu, 0.5);
  EXPECT_EQ(sv->tau, 0.1);
}

TEST_F(IndefCheck, FailedCheckWithoutTheThresholdInUseIsNotRepeated) {
  build_pair(1.3, -0.7, 2.0);
  spoil_copy();
  sv->tau = 1e-3;
  sv->mu = 1;
  ASSERT_EQ(indef_factor(nullptr, sv, nullptr), 0);
  EXPECT_EQ(sv->tauchanges, 0);
  // The same factor would come out again: no refactorization, the step
  // stays pending.
  EXPECT_EQ(sv->nescalate, 1);
  EXPECT_EQ(sv->tau, 1e-3);
}

TEST_F(IndefCheck, SingularKRaisesTheThresholdWhileItIsRead) {
  build_pair(1.0, -1.0, 1.0);  // K = [1, -1; -1, 1]: a zero pivot
  sv->tau = 1e-3;
  ASSERT_EQ(indef_factor(nullptr, sv, nullptr), 0);
  EXPECT_EQ(sv->tauchanges, 1);
  EXPECT_DOUBLE_EQ(sv->tau, 0.1);
  EXPECT_EQ(sv->nescalate, 1);
  int32_t pos = 0, neg = 0, zero = 0;
  indef_inertia(nullptr, sv, &pos, &neg, &zero);
  EXPECT_EQ(pos + neg + zero, 2);
  EXPECT_EQ(zero, 1);
}

TEST_F(IndefCheck, TwoByTwoBlockCountsOnePositiveAndOneNegative) {
  build_pair(0.0, 1.0, 0.0);  // K = [0, 1; 1, 0]
  ASSERT_EQ(indef_factor(nullptr, sv, nullptr), 0);
  ASSERT_EQ(sv->snodes[0]->kinds[0], indefpivkind::first);
  int32_t pos = 0, neg = 0, zero = 0;
  indef_inertia(nullptr, sv, &pos, &neg, &zero);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(neg, 1);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(sv->nescalate, 0);
  std::vector<double> x = {1.0, 2.0};  // problem order: solution (2, 1)
  ASSERT_EQ(indef_solve(nullptr, sv, x.data()), 0);
  EXPECT_DOUBLE_EQ(x[0], 2.0);
  EXPECT_DOUBLE_EQ(x[1], 1.0);
}

}  // namespace
