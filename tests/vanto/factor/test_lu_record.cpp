/*
 * Tests the life of the factor record: how its value type and position width are chosen, how it is
 * prepared, re-used, converted and freed, and what remains after a failed allocation. Typed tests
 * run once per variant, handing the variant's two flags to the prepare call and then working on
 * the record, held by the lp view, as the matching lufactor type. The last tests cover the eta
 * file's limits and re-sizing, then the refactor vote and the unit row spike, which both read
 * state set directly on a prepared record.
 */
#include "lu_testutil.h"

template <class T> class LuRecord : public ::testing::Test {};
TYPED_TEST_SUITE(LuRecord, lu_variants);

TEST(LuRecordChoice, VariantFromParameters) {
  // A parameter of -1 selects the same as 0, and narrow is the inverse of the wide-positions
  // parameter.
  struct {
    int factor_precision, lu_wide_positions, ext, narrow;
  } cases[] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}};
  for (auto c : cases) {
    int e = -1, n = -1;
    lu_variant_from_params(c.factor_precision, c.lu_wide_positions, &e, &n);
    EXPECT_EQ(e, c.ext);
    EXPECT_EQ(n, c.narrow);
  }
  // Defaults make a d32 record.
  lu_testlp lp(2, 0, {});
  ASSERT_EQ(lu_prepare_factor(nullptr, &lp.view), 0);
  EXPECT_EQ(lp.view.factor->extended, 0);
  EXPECT_EQ(lp.view.factor->narrow_positions, 1);
}

TEST(LuRecordChoice, InitialEstimates) {
  // The expected values follow min(rows x interval, 5000) + 1: 10 rows with reinv 2 (interval 1)
  // give 11, 30 rows with reinv 101 (interval 100) give 3001, and 200 rows reach the cap at 5001.
  struct {
    int m;
    int64_t reinv, expect;
  } cases[] = {{30, 0, 3001}, {50, 0, 5001}, {1000, 0, 5001}, {30, 101, 3001}, {200, 101, 5001}, {10, 2, 11}};
  for (auto c : cases) {
    int iv, au;
    lu_refactor_interval(c.reinv, &iv, &au);
    EXPECT_EQ((lu_initial_estimate<double, int32_t>(c.m, iv, au)), c.expect) << c.m << " " << c.reinv;
    EXPECT_EQ((lu_initial_estimate<long double, int64_t>(c.m, iv, au)), c.expect);
  }
}

TYPED_TEST(LuRecord, PrepareSizesAndLimits) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  lu_testlp lp(10, 0, {});
  detclock clk{};
  lu_prepare_settings s;
  s.reinv = 5001;  // interval 5000
  ASSERT_EQ(lu_prepare_factor_with(s, lu_traits<V, P>::extended, lu_traits<V, P>::narrow, &clk, &lp.view), 0);
  auto *f = static_cast<lufactor<V, P> *>(lp.view.factor);
  EXPECT_EQ(f->extended, (lu_traits<V, P>::extended));
  EXPECT_EQ(f->narrow_positions, (lu_traits<V, P>::narrow));
  EXPECT_EQ(f->etas.etamax, 5000);
  // 10 rows x 5000 etas + 1.
  EXPECT_EQ(int64_t(f->etas.entrymax), 50001);
  EXPECT_LE(lp.view.eta_entry_hint, 50001);
  EXPECT_EQ(f->singleton_order, 1);
  EXPECT_EQ(f->spike_pos, -1);
  EXPECT_EQ(clk.count, 6u * 10 + 1);
  // Per-row arrays are carved 16-byte aligned and do not overlap.
  auto *b = static_cast<char *>(f->block);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f->mark_b) % 16, 0u);
  EXPECT_GT(reinterpret_cast<char *>(f->mark_b), b);
  for (int i = 0; i < 10; ++i) {
    f->mark_a[i] = 7;
    f->mark_b[i] = 9;
  }
  EXPECT_EQ(f->mark_a[9], 7);
  // Huge etamax caps entrymax at the variant's limit.
  f->etas.etamax = 2000000000;
  // 1e9 rows x 2e9 etas is 2e18, too large for a 32-bit position but still within int64_t.
  f->m = 1000000000;
  lu_set_update_limits(f, &lp.view);
  EXPECT_EQ(int64_t(f->etas.entrymax), (int64_t(lu_traits<V, P>::size_limit)));
  // Puts the real sizes back before the next prepare, because the per-row arrays were carved for
  // 10 rows.
  f->m = 10;
  f->etas.etamax = 5000;
  // Re-preparing re-uses the record and charges nothing.
  auto *before = lp.view.factor;
  clk.count = 0;
  // The flags 0, 0 may name another variant than the record's; an existing record is kept
  // regardless of them.
  ASSERT_EQ(lu_prepare_factor_with(s, 0, 0, &clk, &lp.view), 0);
  EXPECT_EQ(lp.view.factor, before);
  EXPECT_EQ(clk.count, 0u);
}

TYPED_TEST(LuRecord, KeepsValidFactorUnderAdvind) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  lu_testlp lp(3, 0, {});
  auto *f = lu_test_prepare<V, P>(lp);
  f->factored = 1;
  f->updates = 4;
  lu_prepare_settings s;
  // With advind set, prepare keeps a record marked as factored; with 0 the same call resets both
  // the mark and the update count.
  s.advind = 1;
  ASSERT_EQ(lu_prepare_factor_with(s, 0, 0, nullptr, &lp.view), 0);
  EXPECT_EQ(f->factored, 1);
  EXPECT_EQ(f->updates, 4);
  s.advind = 0;
  ASSERT_EQ(lu_prepare_factor_with(s, 0, 0, nullptr, &lp.view), 0);
  EXPECT_EQ(f->factored, 0);
  EXPECT_EQ(f->updates, 0);
}

TYPED_TEST(LuRecord, ZeroRowsAndFree) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  lu_testlp lp(0, 0, {});
  auto *f = lu_test_prepare<V, P>(lp);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->heap.capacity, 0);
  EXPECT_NE(f->block, nullptr);
  lu_free_factor(&lp.view);
  EXPECT_EQ(lp.view.factor, nullptr);
  // The first free nulled the view's pointer, so a repeated free finds nothing to release; null
  // views are accepted too.
  lu_free_factor(&lp.view);
  lu_free_factor(nullptr);
  lu_discard_factor(nullptr);
}

TYPED_TEST(LuRecord, EveryAllocationFailureGives1001AndNoRecord) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // Fails allocation 1, then 2, and so on with a fresh lp each time, until prepare succeeds. This
  // reaches each allocation without fixing their number here.
  for (int k = 1;; ++k) {
    lu_testlp lp(20, 0, {});
    lu_prepare_settings s;
    mem_test_fail_at(k);
    int st = lu_prepare_factor_with(s, lu_traits<V, P>::extended, lu_traits<V, P>::narrow, nullptr, &lp.view);
    int64_t made = mem_test_alloc_count();
    mem_test_fail_at(0);
    if (st == 0) {
      // Success is legitimate only if the k-th allocation was never requested; otherwise a failure
      // was swallowed.
      EXPECT_LT(made, k);
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(lp.view.factor, nullptr);
    // Bounds the loop in case prepare never succeeds.
    ASSERT_LT(k, 50);
  }
}

TEST(LuRecordChoice, Conversions) {
  lu_testlp lp(4, 0, {});
  ASSERT_EQ(lu_prepare_factor(nullptr, &lp.view), 0);  // d32
  // Each conversion changes one property and keeps the other, so the two calls lead from d32 to
  // long double with wide positions.
  ASSERT_EQ(lu_convert_to_long_double(nullptr, &lp.view), 0);
  EXPECT_EQ(lp.view.factor->extended, 1);
  EXPECT_EQ(lp.view.factor->narrow_positions, 1);
  ASSERT_EQ(lu_convert_to_wide_positions(nullptr, &lp.view), 0);
  EXPECT_EQ(lp.view.factor->extended, 1);
  EXPECT_EQ(lp.view.factor->narrow_positions, 0);
  lu_free_factor(&lp.view);
  // Without a record, the conversion creates one that has wide positions and the default double
  // values.
  ASSERT_EQ(lu_convert_to_wide_positions(nullptr, &lp.view), 0);
  EXPECT_EQ(lp.view.factor->extended, 0);
  EXPECT_EQ(lp.view.factor->narrow_positions, 0);
}

TYPED_TEST(LuRecord, EtaFileLife) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  etafile<V, P> e;
  lu_eta_init(&e);
  EXPECT_EQ(e.etamax, -1);
  ASSERT_EQ(lu_eta_setup(&e, 10, 0, 5), 0);
  EXPECT_EQ(e.firstetasize, 5);
  EXPECT_EQ(int64_t(e.etastart[0]), 0);
  e.entrymax = 100;
  ASSERT_EQ(lu_eta_set_entrycap(&e, 500), 0);
  EXPECT_EQ(int64_t(e.entrycap), 100);  // clamped to entrymax
  // A failed re-size leaves the arrays and sizes as they were.
  e.etaind[99] = 42;
  // Lifts the limit so that the request for 300 is not clamped back to 100 and really allocates.
  e.entrymax = 1000;
  // Failing the second allocation means one new array was already obtained, so the old ones must
  // not be replaced until both exist.
  mem_test_fail_at(2);
  EXPECT_EQ(lu_eta_set_entrycap(&e, 300), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(int64_t(e.entrycap), 100);
  EXPECT_EQ(e.etaind[99], 42);
  mem_test_fail_at(1);
  EXPECT_EQ(lu_eta_set_etamax(&e, 20, 1), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(e.etamax, 10);
  ASSERT_EQ(lu_eta_set_etamax(&e, 20, 1), 0);
  EXPECT_EQ(e.autorefactor, 1);
  // Returning to -1, the value set by init, drops the pivot array.
  ASSERT_EQ(lu_eta_set_etamax(&e, -1, 0), 0);
  EXPECT_EQ(e.etapivot, nullptr);
  lu_eta_free(&e);
  EXPECT_EQ(e.firsteta, nullptr);
  EXPECT_EQ(int64_t(e.entrycap), 0);
}

namespace {
struct Draws {
  std::vector<double> values;
  size_t used = 0;
};
// Replays preset numbers in place of a random source; used shows how many the vote consumed, and
// at() throws if it asks for too many.
double next_draw(void *ctx) {
  auto *d = static_cast<Draws *>(ctx);
  return d->values.at(d->used++);
}
}  // namespace

TYPED_TEST(LuRecord, RefactorVoteAndUnitSpike) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  lu_testlp lp(3, 0, {});
  auto *f = lu_test_prepare<V, P>(lp);
  Draws d{{0.6, 0.4, 0.96, 0.5}};
  // Draws are consumed in order across the cases. One update and no early refactor votes yes on
  // 0.6 but no on 0.4; after 20 early refactors, 3 updates need a higher draw, so 0.96 passes and
  // 0.5 does not. Cases with 0, 5 or 25 updates are settled without a draw, and the vote at 25
  // leaves the early count alone.
  struct {
    int updates, early, vote, early_after;
    size_t draws;
  } cases[] = {{0, 0, 0, 0, 0},  {5, 0, 1, 1, 0},   {25, 3, 1, 3, 0}, {1, 0, 1, 1, 1},
               {1, 0, 0, 0, 2},  {0, 20, 0, 20, 2}, {3, 20, 1, 21, 3}, {3, 20, 0, 20, 4}};
  for (auto c : cases) {
    f->updates = c.updates;
    f->early_refactors = c.early;
    EXPECT_EQ(lu_refactor_vote(lp.view.factor, next_draw, &d), c.vote) << c.updates << " " << c.early;
    EXPECT_EQ(f->early_refactors, c.early_after);
    EXPECT_EQ(d.used, c.draws);
  }
  for (int i = 0; i < 3; ++i) {
    // Gives col_step = {1, 2, 0} and step_row = {2, 1, 0}, so a spike that skipped either mapping
    // would not land on slot 0 for column 1.
    f->col_step[i] = (i + 1) % 3;
    f->step_row[i] = 2 - i;
  }
  lu_set_unit_row_spike(f, 1);  // U position 2, row slot 0
  EXPECT_EQ(f->row_spike.count, 1);
  EXPECT_EQ(f->row_spike.index[0], 0);
  EXPECT_EQ(double(f->row_spike.value[0]), 1.0);
}
