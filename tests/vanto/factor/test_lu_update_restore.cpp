// Restoring a saved factor record: the restored record solves exactly like
// the saved one, owns all it reads (the saved record may go first), keeps
// larger arrays of its own, and follows the saved record's variant.
#include "lu_update_testutil.h"

template <class T> class LuRestore : public ::testing::Test {};
TYPED_TEST_SUITE(LuRestore, lu_variants);

namespace {

// Frees a record that no problem holds.
void free_detached(lufactor_base *f) {
  lu_lpview v;
  v.m = f->m;
  v.factor = f;
  lu_free_factor(&v);
}

// Dense FTRAN and BTRAN of a few vectors agree bit for bit.
template <class A, class B> ::testing::AssertionResult same_solves(A *f, B *g, unsigned seed) {
  const int m = f->m;
  std::mt19937_64 rng(seed);
  for (int t = 0; t < 3; ++t) {
    std::vector<double> b(static_cast<size_t>(m), 0.0);
    for (auto &v : b) v = std::uniform_real_distribution<double>(-1, 1)(rng);
    std::vector<double> x1(b), x2(b), y1(b), y2(b);
    lu_ftran_dense(f, x1.data(), x1.data(), nullptr);
    lu_ftran_dense(g, x2.data(), x2.data(), nullptr);
    lu_btran_dense(f, y1.data(), y1.data(), nullptr);
    lu_btran_dense(g, y2.data(), y2.data(), nullptr);
    if (x1 != x2) return ::testing::AssertionFailure() << "FTRAN differs";
    if (y1 != y2) return ::testing::AssertionFailure() << "BTRAN differs";
  }
  return ::testing::AssertionSuccess();
}

// A run whose factor carries updates (and, when `separate`, an L file moved
// out of the shared block), with its record detached as the saved one.
template <class V, class P> struct saved_factor {
  std::vector<int> list;
  upd_colvec cols;
  std::unique_ptr<upd_run<V, P>> run;
  lufactor<V, P> *S = nullptr;
  saved_factor(int updates, bool separate, unsigned seed) {
    cols = upd_columns(40, 20, seed, &list);
    run = std::make_unique<upd_run<V, P>>(40, cols, list, 0, seed);
    for (int k = 0; k < updates || (separate && !run->F()->lsep_index && k < 60); ++k) {
      if (separate && !run->F()->lsep_index) run->F()->rowfile_limit = run->F()->rowfile_last;
      EXPECT_EQ(run->random_change(), 0);
    }
    if (separate) { EXPECT_NE(run->F()->lsep_index, nullptr); }
    S = run->F();
    run->lp.view.factor = nullptr;
  }
  ~saved_factor() {
    if (S) free_detached(S);
  }
  // A second problem on the same data and the saved record's basis.
  std::unique_ptr<upd_run<V, P>> twin() {
    auto t = std::make_unique<upd_run<V, P>>(40, cols, list, 0, 99);
    t->lp.head = run->lp.head;
    t->lp.status = run->lp.status;
    return t;
  }
};

}  // namespace

// The restored record solves exactly like the saved one, carries its
// updates and etas, and stays usable after the saved record is freed: the
// following updates still match a fresh factorization (run under ASan).
TYPED_TEST(LuRestore, SolvesLikeSavedAndOwnsItsArrays) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (const bool separate : {false, true}) {
    SCOPED_TRACE(separate ? "L file in its own arrays" : "L file in the shared block");
    saved_factor<V, P> sv(6, separate, 3);
    auto t = sv.twin();
    ASSERT_EQ(lu_restore_factor(t->ce.env, &t->lp.view, sv.S, nullptr), 0);
    auto *R = t->F();
    EXPECT_EQ(R->updates, sv.S->updates);
    EXPECT_EQ(R->etas.etacount, sv.S->etas.etacount);
    EXPECT_EQ(t->lp.view.eta_entry_hint, int64_t(R->etas.entrycap));
    EXPECT_TRUE(same_solves(R, sv.S, 1));
    EXPECT_NE(R->l_index, sv.S->l_index);
    free_detached(sv.S);
    sv.S = nullptr;
    EXPECT_TRUE(upd_matches_fresh(*t, sv.cols, 2));
    for (int k = 0; k < 8; ++k) {
      // Force row-copy rebuilds as well: they read the L file.
      R = t->F();
      R->rowfile_limit = std::max(R->rowfile_last, R->rowfile_limit - 3);
      ASSERT_EQ(t->random_change(), 0);
    }
    EXPECT_TRUE(upd_check_structure(t->F()));
    EXPECT_TRUE(upd_matches_fresh(*t, sv.cols, 3));
  }
}

// Restores into records of the same variant: larger arrays are kept with
// the saved capacity; a saved record without an L row copy or without etas
// leaves none; two restores give equal figures and files.
TYPED_TEST(LuRestore, SameVariantCopies) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  saved_factor<V, P> sv(0, false, 5);
  auto t = sv.twin();
  auto *R = t->F();
  // Make the destination's shared file larger than the saved one.
  const int64_t big = int64_t(sv.S->rowfile_capacity) * 2 + 10;
  mem_free(&R->rowfile_index);
  mem_free(&R->rowfile_value);
  R->rowfile_index = lu_alloc<int>(big + 1);
  R->rowfile_value = lu_alloc<V>(big + 1);
  R->l_index = R->rowfile_index;
  R->l_value = R->rowfile_value;
  R->rowfile_capacity = P(big);
  int *kept = R->rowfile_index;
  ASSERT_EQ(sv.S->etas.etacount, 0);
  // No L row copy in the saved record.
  mem_free(&sv.S->lrow_index);
  mem_free(&sv.S->lrow_value);
  mem_free(&sv.S->lrow_start);
  mem_free(&sv.S->lrow_end);
  sv.S->lrow_capacity = 0;
  sv.S->high_fill = 1;
  ASSERT_EQ(lu_restore_factor(t->ce.env, &t->lp.view, sv.S, nullptr), 0);
  ASSERT_EQ(t->F(), R) << "the record of the same variant is re-used";
  EXPECT_EQ(R->rowfile_index, kept);
  EXPECT_EQ(R->rowfile_capacity, sv.S->rowfile_capacity);
  EXPECT_EQ(R->lrow_capacity, 0);
  EXPECT_EQ(R->lrow_index, nullptr);
  EXPECT_EQ(R->etas.etacount, 0);
  EXPECT_TRUE(same_solves(R, sv.S, 4));
  // A second restore: the same figures and files.
  std::vector<int> pc1(R->pivot_col, R->pivot_col + R->m);
  const P len1 = R->ucol_len, last1 = R->rowfile_last;
  ASSERT_EQ(lu_restore_factor(t->ce.env, &t->lp.view, sv.S, nullptr), 0);
  EXPECT_EQ(std::vector<int>(R->pivot_col, R->pivot_col + R->m), pc1);
  EXPECT_EQ(R->ucol_len, len1);
  EXPECT_EQ(R->rowfile_last, last1);
  EXPECT_TRUE(same_solves(R, sv.S, 5));
}

// A saved record of another variant replaces the problem's record.
TEST(LuRestoreVariant, SavedVariantWins) {
  saved_factor<double, int32_t> sv(4, false, 7);
  auto t = std::make_unique<upd_run<long double, int64_t>>(40, sv.cols, sv.list, 0, 8);
  t->lp.head = sv.run->lp.head;
  t->lp.status = sv.run->lp.status;
  ASSERT_EQ(lu_restore_factor(t->ce.env, &t->lp.view, sv.S, nullptr), 0);
  ASSERT_EQ(t->lp.view.factor->extended, 0);
  ASSERT_EQ(t->lp.view.factor->narrow_positions, 1);
  auto *R = static_cast<lufactor_d32 *>(t->lp.view.factor);
  EXPECT_EQ(R->updates, 4);
  EXPECT_TRUE(same_solves(R, sv.S, 9));
}

// Out of memory on the way: 1001 and no crash; the partly copied record
// can be freed.
TYPED_TEST(LuRestore, OutOfMemory) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  saved_factor<V, P> sv(5, false, 9);
  for (int k = 1; k <= 12; ++k) {
    auto t = std::make_unique<upd_run<V, P>>(40, sv.cols, sv.list, 0, 10);
    // An empty destination allocates every array anew.
    lu_free_factor(&t->lp.view);
    mem_test_fail_at(k);
    const int st = lu_restore_factor(t->ce.env, &t->lp.view, sv.S, nullptr);
    mem_test_fail_at(0);
    EXPECT_TRUE(st == 0 || st == LU_NO_MEMORY) << st;
    if (st == 0) { EXPECT_TRUE(same_solves(static_cast<lufactor<V, P> *>(t->lp.view.factor), sv.S, 11)); }
  }
}
