// The supernode factorization on K of small random LPs and QPs written by
// the test (quasi-definite sign pattern), in random orders: residual of
// P K P' - L D L' and the inertia of the construction.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "indef_testutil.h"

namespace {

using namespace indeftest;

// Each trial draws an LP or QP, builds K from it, factors it in a shuffled order, then checks the
// residual and the signs of the pivots.
TEST(IndefFactorRandom, QuasiDefiniteModelsInRandomOrders) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  // One fixed-seed generator feeds every trial, so adding or removing a draw anywhere changes all
  // later models.
  std::mt19937 rng(424242);
  std::uniform_real_distribution<double> u(-2, 2), z(0, 1);
  int twobytwo = 0, wide = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // n runs from 1 to 25 and m from 0 to 17, so a model without rows can occur.
    const int n = 1 + int(rng() % 25), m = int(rng() % 18);
    const double dens = 0.1 + 0.4 * z(rng);
    // This uses the same trial % 3 as qkind below, so the general Q comes with maximization and
    // the other two kinds with minimization. Trial 5, for example, maximizes with a general Q and,
    // as 5 % 4 is 1, scales A by 100.
    const int sense = trial % 3 == 2 ? VNT_MAX : VNT_MIN;
    std::vector<int> beg(static_cast<size_t>(n)), cnt(static_cast<size_t>(n)), ind;
    std::vector<double> val, obj(static_cast<size_t>(n), 1.0), lb(static_cast<size_t>(n), 0.0), ub(static_cast<size_t>(n), 1.0);
    for (int j = 0; j < n; ++j) {
      beg[static_cast<size_t>(j)] = int(ind.size());
      for (int i = 0; i < m; ++i)
        if (z(rng) < dens) {
          ind.push_back(i);
          // large couplings make complete pivoting take 2x2 pivots
          val.push_back(u(rng) * (trial % 4 == 1 ? 100.0 : 1.0));
        }
      cnt[static_cast<size_t>(j)] = int(ind.size()) - beg[static_cast<size_t>(j)];
    }
    // At least one element, so that data() points at real storage when m is 0.
    std::vector<double> rhs(static_cast<size_t>(std::max(m, 1)), 1.0), rngv(static_cast<size_t>(std::max(m, 1)), 2.0);
    std::vector<char> sen(static_cast<size_t>(std::max(m, 1)));
    for (int i = 0; i < m; ++i) sen[static_cast<size_t>(i)] = "LGER"[rng() % 4];
    // Padding added after the counts were taken: no column covers it, and the arrays are never
    // empty even if A has no entries.
    ind.push_back(0);
    val.push_back(0);
    VNTLPptr lp = VNTcreateprob(env, &st, "rand");
    ASSERT_EQ(VNTcopylp(env, lp, n, m, sense, obj.data(), rhs.data(), sen.data(), beg.data(), cnt.data(), ind.data(),
                        val.data(), lb.data(), ub.data(), rngv.data()),
              0);
    const int qkind = trial % 3;  // none, diagonal, general B'B
    if (qkind == 1) {
      std::vector<double> sep(static_cast<size_t>(n));
      // About half of the columns get no quadratic term.
      for (double &v : sep) v = z(rng) < 0.5 ? 0.0 : 3 * z(rng) * double(sense);
      ASSERT_EQ(VNTcopyqpsep(env, lp, sep.data()), 0);
    } else if (qkind == 2) {
      // Q = s B'B with B sparse (convex for a minimization, concave for a
      // maximization): -sigma Q is negative semi-definite either way.
      std::vector<std::vector<double>> Q(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
      // Three rank-one terms give Q a rank of at most 3, so for n above 3 it is singular and only
      // semi-definite.
      for (int r = 0; r < 3; ++r) {
        std::vector<double> b(static_cast<size_t>(n));
        for (double &v : b) v = z(rng) < 0.3 ? u(rng) : 0.0;
        for (int a = 0; a < n; ++a)
          for (int c = 0; c < n; ++c)
            Q[static_cast<size_t>(a)][static_cast<size_t>(c)] +=
                double(sense) * b[static_cast<size_t>(a)] * b[static_cast<size_t>(c)];
      }
      std::vector<int> qb(static_cast<size_t>(n)), qc(static_cast<size_t>(n)), qi;
      std::vector<double> qv;
      for (int c = 0; c < n; ++c) {
        qb[static_cast<size_t>(c)] = int(qi.size());
        // Both triangles are stored, since Q is filled symmetrically and every nonzero of the
        // column is kept.
        for (int a = 0; a < n; ++a)
          if (Q[static_cast<size_t>(a)][static_cast<size_t>(c)] != 0) {
            qi.push_back(a);
            qv.push_back(Q[static_cast<size_t>(a)][static_cast<size_t>(c)]);
          }
        qc[static_cast<size_t>(c)] = int(qi.size()) - qb[static_cast<size_t>(c)];
      }
      qi.push_back(0);
      qv.push_back(0);
      ASSERT_EQ(VNTcopyquad(env, lp, qb.data(), qc.data(), qi.data(), qv.data()), 0);
    }
    const kmodel k = kmodel_of(env, lp, unsigned(trial));
    std::vector<int32_t> perm(static_cast<size_t>(k.N));
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), rng);
    const symb s = symbolic_of(k.adjacency(), perm);
    indefsolver *sv = solver_of(s, 1, 1);
    ASSERT_NE(sv, nullptr);
    attach_problem(sv, lp, k);
    numeric num;
    ASSERT_EQ(factor_all(sv, num, 1e-3), 0);
    EXPECT_EQ(num.ndelayed, 0);
    EXPECT_LE(factor_residual(sv, k), 1e-12);
    const inertia in = inertia_of(sv);
    // A symmetric permutation and the factorization are congruences, which keep the inertia: the
    // counts must be n and m whatever the order or the mix of 1x1 and 2x2 pivots.
    EXPECT_EQ(in.neg, k.n);
    EXPECT_EQ(in.pos, k.m);
    EXPECT_EQ(in.zero, 0);
    for (int t = 0; t < sv->nsuper; ++t) {
      // Summed over all trials and checked after the loop, because a single small model may have
      // neither.
      twobytwo += sv->snodes[t]->d->n2x2;
      wide += sv->snodes[t]->width > 1;
    }
    indef_solver_free(&sv, nullptr);
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  EXPECT_GT(twobytwo, 0);  // 2x2 pivots were taken
  EXPECT_GT(wide, 0);      // and supernodes had several columns
}

}  // namespace
