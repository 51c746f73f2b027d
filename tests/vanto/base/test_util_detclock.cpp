/*
 * Tests the deterministic work clock from unit conversion up to its use by environments. Work is
 * charged as ticks to a clock, scaled by that clock's shift. A block points at the current clock,
 * which it either owns or borrows from a parent, and push and pop swap in a dummy so that some
 * work goes uncounted. A root environment owns its clock and a child charges to the same one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "base/util_detclock.h"
#include "base/env.h"
#include "base/mem.h"

namespace {

TEST(DetClock, UnitConversions) {
  // One unit is 2^20 ticks and fractions of a tick are dropped: 1e-7 units is about 0.1 tick, so
  // 0. Negative input gives 0, while NaN and values too large for 64 bits give the maximum. One
  // unit below the 2^64 limit is still exact: 2^64 - 2^20.
  struct {
    double units;
    uint64_t ticks;
  } cases[] = {
      {1.0, 1048576},      {0.0, 0},          {-3.0, 0},           {1e75, UINT64_MAX}, {NAN, UINT64_MAX},
      {0.5, 524288},       {1e-7, 0},         {17592186044416.0, UINT64_MAX},  // exactly 2^64 ticks
      {17592186044415.0, UINT64_MAX - 1048575},
  };
  for (const auto &c : cases) EXPECT_EQ(util_units_to_ticks(c.units), c.ticks) << c.units;
  EXPECT_EQ(util_ticks_to_units(3145728), 3.0);
  EXPECT_EQ(util_ticks_to_units(0), 0.0);
  EXPECT_EQ(util_ticks_to_units(1), 1.0 / 1048576.0);
}

TEST(DetClock, ChargeUsesShiftModulo64) {
  // Starts at count 100 with shift 2, so a charge of 5 adds 5 * 4 = 20.
  detclock c{100, 2, nullptr};
  detclock_charge(&c, 5);
  EXPECT_EQ(c.count, 120u);
  c.shift = 66;  // 66 mod 64 = 2
  detclock_charge(&c, 5);
  EXPECT_EQ(c.count, 140u);
  c.shift = 0;
  detclock_charge(&c, 7);
  EXPECT_EQ(c.count, 147u);
  detclock_charge(nullptr, 5);  // no clock: nothing to count
}

TEST(DetClock, ClocksAreAlignedAndCopyTheTemplate) {
  detclock tmpl{42, 3, nullptr};
  detclock *c = util_detclock_create(&tmpl);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 128, 0u);
  EXPECT_EQ(c->count, 42u);
  EXPECT_EQ(c->shift, 3);
  detclock *z = util_detclock_create(nullptr);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->count, 0u);
  EXPECT_EQ(z->shift, 0);
  // The free function takes the pointer's address and sets it to null.
  util_detclock_free(&c);
  util_detclock_free(&z);
  EXPECT_EQ(c, nullptr);
  util_detclock_free(&c);  // freeing twice through the nulled pointer is harmless

  mem_test_fail_at(1);
  EXPECT_EQ(util_detclock_create(nullptr), nullptr);
  mem_test_fail_at(0);
}

TEST(DetClock, BlockOwnsOrBorrows) {
  detclockblock root{}, child{};
  ASSERT_EQ(util_detclock_block_init(&root, nullptr), 0);
  ASSERT_NE(root.current, nullptr);
  EXPECT_EQ(root.current, root.owned);
  EXPECT_EQ(root.current->count, 0u);
  EXPECT_EQ(root.depth, 0);

  ASSERT_EQ(util_detclock_block_init(&child, root.current), 0);
  EXPECT_EQ(child.current, root.current);
  // A null owned pointer marks the clock as borrowed, so freeing the child leaves the root's clock
  // alive, as the count read afterwards shows.
  EXPECT_EQ(child.owned, nullptr);
  detclock_charge(child.current, 9);
  EXPECT_EQ(root.current->count, 9u);  // a child's charges add to the parent's clock
  util_detclock_block_free(&child);
  EXPECT_EQ(root.current->count, 9u);
  util_detclock_block_free(&root);
  EXPECT_EQ(root.current, nullptr);
  util_detclock_block_free(nullptr);

  mem_test_fail_at(1);
  EXPECT_EQ(util_detclock_block_init(&root, nullptr), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  // A failed init leaves nothing owned, so there is nothing to release.
  EXPECT_EQ(root.owned, nullptr);
}

TEST(DetClock, PushMakesDummyCurrentAndPopRestores) {
  detclockblock b{};
  ASSERT_EQ(util_detclock_block_init(&b, nullptr), 0);
  detclock *mine = b.current;
  detclock_push(&b);
  EXPECT_TRUE(detclock_is_dummy(b.current));
  detclock_charge(b.current, 1000);  // work that must not count
  // The second push saves the dummy itself, so the first pop brings back the dummy and only the
  // second restores the real clock.
  detclock_push(&b);
  detclock_pop(&b);
  EXPECT_TRUE(detclock_is_dummy(b.current));
  detclock_pop(&b);
  EXPECT_EQ(b.current, mine);
  EXPECT_EQ(mine->count, 0u);
  detclock_pop(&b);  // unmatched pop keeps the clock
  EXPECT_EQ(b.current, mine);

  // Nesting deeper than the saved stack stays balanced.
  for (int i = 0; i < DETCLOCK_STACK + 5; ++i) detclock_push(&b);
  for (int i = 0; i < DETCLOCK_STACK + 5; ++i) detclock_pop(&b);
  EXPECT_EQ(b.current, mine);
  EXPECT_EQ(b.depth, 0);
  util_detclock_block_free(&b);
}

TEST(DetClock, EnvironmentsCountOnTheirClock) {
  // Without an environment the dummy is returned instead of null, so callers can charge it without
  // a test.
  EXPECT_TRUE(detclock_is_dummy(env_clock(nullptr)));
  int st;
  vntenv *root = env_create(&st, 1, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(env_clock(root), root->ticks->owned);
  uint64_t before = env_clock(root)->count;
  vntenv *child = env_create(&st, 0, root);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(env_clock(child), env_clock(root));
  env_charge(child, 11);
  // At least 11, since creating the child may have charged work to the shared clock as well.
  EXPECT_GE(env_clock(root)->count, before + 11);
  // The child goes first because it uses the clock that the root owns.
  env_destroy(&child);
  env_destroy(&root);
}

}  // namespace
