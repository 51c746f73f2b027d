// The numeric factorization of the indefinite solver on the thread team:
// 1 and 2 threads give bitwise identical factors and solutions, repeated
// runs charge the same ticks, delays cross threads, and a failing
// supernode fails its ancestors while the earlier supernodes finish.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "base/env.h"
#include "base/mt/thr.h"
#include "indef/indef_numeric_testutil.h"

namespace {

using namespace indeftest;

class IndefParallel : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    for (VNTLPptr &p : lps) VNTfreeprob(env, &p);
    VNTcloseVANTO(&env);
  }
  int on_team(int T, const std::function<void(vntenv *)> &fn) {
    struct rec {
      const std::function<void(vntenv *)> *fn;
    } r{&fn};
    return thr_run_team(
        env, &r,
        [](vntenv *e, void *d) {
          (*static_cast<rec *>(d)->fn)(e);
          return 0;
        },
        T, 1, 0);
  }
  // K of a random LP; zerocols: the column diagonal is 0 (delays), else
  // the quasi-definite diagonal of the test support.
  kmodel model(int m, int n, unsigned seed, bool zerocols, std::vector<int32_t> *perm) {
    lps.push_back(lp_of(env, m, n, random_a(m, n, 0.15, seed)));
    kmodel k = kmodel_of(env, lps.back(), seed);
    if (zerocols) {
      std::vector<double> d = k.diag;
      for (int j = 0; j < n; ++j) d[static_cast<size_t>(j)] = 0.0;
      set_diag(k, d);
      perm->resize(static_cast<size_t>(k.N));
      std::iota(perm->begin(), perm->end(), 0);
    } else {
      *perm = min_degree_order(k.adjacency());
    }
    return k;
  }
  struct outcome {
    int status = -1;
    factor_image image;
    std::vector<double> x;
    uint64_t ticks = 0;
  };
  // One factorization with T thread records on env e (null: no clock),
  // then a refined solve.
  outcome factor(vntenv *e, const kmodel &k, const std::vector<int32_t> &perm, int T) {
    outcome o;
    indefsolver *sv = setup(lps.back(), k, perm, T);
    if (!sv) return o;
    const uint64_t t0 = env_clock(e)->count;
    o.status = indef_factor_numeric(e, sv);
    o.ticks = env_clock(e)->count - t0;
    if (o.status == 0) {
      o.image = image_of(sv);
      const std::vector<double> b = seq_b(k.N);
      o.x.assign(static_cast<size_t>(k.N), 0.0);
      double a = 0, c = 0, r = 0;
      EXPECT_EQ(indef_solve_refine(nullptr, sv, b.data(), o.x.data(), &a, &c, &r), 0);
      EXPECT_LT(relres(sv, k, o.x, b), 1e-13);
    }
    indef_solver_free(&sv, nullptr);
    return o;
  }
  VNTENVptr env = nullptr;
  std::vector<VNTLPptr> lps;
};

TEST_F(IndefParallel, OneAndTwoThreadsGiveTheSameFactorAndTicks) {
  for (int zerocols = 0; zerocols < 2; ++zerocols) {
    SCOPED_TRACE(zerocols ? "with delays" : "quasi-definite");
    std::vector<int32_t> perm;
    // With a zero column diagonal K is regular only with more rows than columns.
    const kmodel k = zerocols ? model(60, 40, 22, true, &perm) : model(40, 60, 21, false, &perm);
    const outcome one = factor(env, k, perm, 1);
    ASSERT_EQ(one.status, 0);
    // Two thread records without a team run one after the other.
    const outcome seq2 = factor(env, k, perm, 2);
    ASSERT_EQ(seq2.status, 0);
    EXPECT_TRUE(seq2.image == one.image);
    EXPECT_EQ(std::memcmp(seq2.x.data(), one.x.data(), sizeof(double) * one.x.size()), 0);
    if (zerocols) {
      EXPECT_GT(one.image.ints[one.image.ints.size() - 3], 0);  // columns were delayed
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 2), 0);
    outcome two[2];
    for (outcome &o : two) ASSERT_EQ(on_team(2, [&](vntenv *e) { o = factor(e, k, perm, 2); }), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 0), 0);
    for (const outcome &o : two) {
      ASSERT_EQ(o.status, 0);
      EXPECT_TRUE(o.image == one.image);
      EXPECT_EQ(std::memcmp(o.x.data(), one.x.data(), sizeof(double) * one.x.size()), 0);
    }
    // Ticks are charged per task in task order, whatever the timing (the
    // team's own start adds its charge to the run's clock).
    EXPECT_EQ(two[0].ticks, two[1].ticks);
    EXPECT_GE(two[0].ticks, seq2.ticks);
  }
}

TEST_F(IndefParallel, FailingSupernodeFailsItsAncestorsOnly) {
  std::vector<int32_t> perm;
  const int m = 30, n = 40;
  kmodel k = model(m, n, 5, true, &perm);
  // Only column 17 keeps a zero diagonal: its supernode hands over, and
  // without a parent that fails (1003).
  std::vector<double> d = k.diag;
  for (int j = 0; j < n; ++j) d[static_cast<size_t>(j)] = j == 17 ? 0.0 : -1.0;
  set_diag(k, d);
  auto run = [&](vntenv *e, int T, std::vector<uint8_t> *states) {
    indefsolver *sv = setup(lps.back(), k, perm, T);
    ASSERT_NE(sv, nullptr);
    const int f = sv->col2snode[17];
    ASSERT_EQ(sv->snodes[f]->width, 1);
    std::vector<int> ancestors;
    for (int a = sv->snodes[f]->parent; a >= 0; a = sv->snodes[a]->parent) ancestors.push_back(a);
    ASSERT_FALSE(ancestors.empty());
    sv->snodes[f]->parent = -1;
    EXPECT_EQ(indef_factor_numeric(e, sv), VNTERR_BAD_ARGUMENT);
    EXPECT_EQ(sv->factored, 0);
    for (int s = 0; s < sv->nsuper; ++s) states->push_back(sv->state[s].load());
    EXPECT_EQ((*states)[static_cast<size_t>(f)], INDEF_FAILED);
    for (int a : ancestors) EXPECT_EQ((*states)[static_cast<size_t>(a)], INDEF_FAILED) << a;
    for (int s = 0; s < f; ++s) EXPECT_EQ((*states)[static_cast<size_t>(s)], INDEF_FACTORED) << s;
    indef_solver_free(&sv, nullptr);
  };
  std::vector<uint8_t> seq;
  run(env, 2, &seq);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 2), 0);
  std::vector<uint8_t> par;
  ASSERT_EQ(on_team(2, [&](vntenv *e) { run(e, 2, &par); }), 0);
}

}  // namespace
