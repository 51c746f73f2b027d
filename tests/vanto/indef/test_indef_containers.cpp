// The containers of the indefinite solver: binary search with insertion
// point and tick count, the growable int list and the counting bit set.
#include <gtest/gtest.h>

#include <vector>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "indef/indef_binsearch.h"
#include "vanto/vanto_errors.h"

namespace {

detclock make_clock() {
  detclock c{};
  c.count = 0;
  c.shift = 0;
  c.block = nullptr;
  return c;
}

struct SearchCase {
  std::vector<int32_t> values;
  int32_t key;
  int index;
  int notfound;
  uint64_t ticks;  // probes + 1
};

TEST(IndefBinsearch, FoundIndexOrInsertionPointAndTicks) {
  const std::vector<SearchCase> cases = {
      {{}, 5, 0, 1, 1},                   // empty: insertion point 0, one tick
      {{7}, 7, 0, 0, 2},                  // one probe
      {{7}, 3, 0, 1, 2},                  // before the only entry
      {{7}, 9, 1, 1, 2},                  // after it
      {{1, 3, 5, 7, 9}, 5, 2, 0, 2},      // middle hit at once
      {{1, 3, 5, 7, 9}, 9, 4, 0, 4},      // probes 2, 3, 4
      {{1, 3, 5, 7, 9}, 4, 2, 1, 4},      // probes 2, 0, 1 -> lo = 2
      {{1, 3, 5, 7, 9}, 0, 0, 1, 3},      // probes 2, 0
      {{1, 3, 5, 7, 9}, 10, 5, 1, 4},     // probes 2, 3, 4
      {{2, 4, 6, 8}, 6, 2, 0, 3},         // probes 1, 2
  };
  for (const SearchCase &c : cases) {
    detclock clk = make_clock();
    int nf = -7;
    int r = indef_binsearch(c.key, c.values.data(), int32_t(c.values.size()), &nf, &clk);
    EXPECT_EQ(r, c.index) << "key " << c.key;
    EXPECT_EQ(nf, c.notfound) << "key " << c.key;
    EXPECT_EQ(clk.count, c.ticks) << "key " << c.key;
  }
}

TEST(IndefList, CreateAppendDoubleLastAndCopy) {
  indeflist *l = nullptr;
  ASSERT_EQ(indeflist_create(&l), 0);
  EXPECT_EQ(l->count, 0);
  EXPECT_EQ(l->capacity, 16);
  EXPECT_EQ(indeflist_last_is(l, 0), -1);  // empty list
  for (int v = 0; v < 16; ++v) ASSERT_EQ(indeflist_append(l, 100 + v), 0);
  EXPECT_EQ(l->capacity, 16);
  ASSERT_EQ(indeflist_append(l, 116), 0);  // full: doubles
  EXPECT_EQ(l->capacity, 32);
  ASSERT_EQ(l->count, 17);
  for (int v = 0; v < 17; ++v) EXPECT_EQ(l->values[v], 100 + v);
  EXPECT_EQ(indeflist_last_is(l, 116), 0);
  EXPECT_EQ(indeflist_last_is(l, 115), -1);

  // A failed growth keeps values and capacity.
  for (int v = 17; v < 32; ++v) ASSERT_EQ(indeflist_append(l, 100 + v), 0);
  mem_test_fail_at(1);
  EXPECT_EQ(indeflist_append(l, 999), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(l->count, 32);
  EXPECT_EQ(l->capacity, 32);
  EXPECT_EQ(l->values[31], 131);

  indeflist *c = nullptr;
  ASSERT_EQ(indeflist_create(&c), 0);
  detclock clk = make_clock();
  ASSERT_EQ(indeflist_copy(c, l, &clk), 0);
  EXPECT_EQ(clk.count, 33u);
  EXPECT_EQ(c->count, 32);
  EXPECT_EQ(c->capacity, 32);
  for (int v = 0; v < 32; ++v) EXPECT_EQ(c->values[v], 100 + v);

  // Reset: same capacity keeps the storage, another one gets max(cap, 16).
  int32_t *before = c->values;
  ASSERT_EQ(indeflist_reset(c, 32), 0);
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(c->values, before);
  ASSERT_EQ(indeflist_reset(c, 0), 0);
  EXPECT_EQ(c->capacity, 16);
  mem_test_fail_at(1);
  EXPECT_EQ(indeflist_reset(c, 40), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(c->capacity, 0);
  EXPECT_EQ(c->values, nullptr);
  ASSERT_EQ(indeflist_append(c, 5), 0);  // a list without room gets 16
  EXPECT_EQ(c->capacity, 16);
  indeflist_free(&c);
  indeflist_free(&l);
  EXPECT_EQ(l, nullptr);
  indeflist_free(&l);  // an empty handle stays as it is
}

TEST(IndefList, CreateFailureLeavesNothing) {
  for (int k = 1; k <= 2; ++k) {
    indeflist *l = reinterpret_cast<indeflist *>(0x1);
    mem_test_fail_at(k);
    EXPECT_EQ(indeflist_create(&l), VNTERR_NO_MEMORY);
    mem_test_fail_at(0);
    EXPECT_EQ(l, nullptr);
  }
}

TEST(IndefSet, AddCountsOnceAndClearByFlipOrZeroing) {
  indefset *s = nullptr;
  ASSERT_EQ(indefset_create(&s, 1000), 0);
  EXPECT_EQ(s->nbytes, 126);  // 1000 / 8 + 1
  indefset_add(s, 7);
  indefset_add(s, 7);  // twice counts once
  indefset_add(s, 999);
  indefset_add(s, 0);
  EXPECT_EQ(s->count, 3);

  // Three listed members: 3 * 8 < 126, the three bits are flipped (ticks
  // tell which road was taken).
  const int32_t three[] = {7, 999, 0};
  detclock clk = make_clock();
  indefset_clear(s, 1000, three, 3, &clk);
  EXPECT_EQ(clk.count, 4u);
  EXPECT_EQ(s->count, 0);
  for (int64_t b = 0; b < s->nbytes; ++b) EXPECT_EQ(s->bits[b], 0) << b;

  // 200 members: 1600 >= 126, all 126 bytes are zeroed. A stray bit that is
  // not on the list shows the zeroing.
  std::vector<int32_t> many;
  for (int v = 0; v < 1000 && many.size() < 200; v += 5) many.push_back(v);
  indeflist *l = nullptr;
  ASSERT_EQ(indeflist_create(&l), 0);
  for (int32_t v : many) ASSERT_EQ(indeflist_append(l, v), 0);
  indefset_add_list(l, s, nullptr);
  EXPECT_EQ(s->count, 200);
  s->bits[125] |= 0x80;  // bit 1007, outside the list
  clk = make_clock();
  indefset_clear(s, 1000, l->values, l->count, &clk);
  EXPECT_EQ(s->count, 0);
  for (int64_t b = 0; b < s->nbytes; ++b) EXPECT_EQ(s->bits[b], 0) << b;
  // Without a member list the set is zeroed too.
  indefset_add(s, 3);
  indefset_clear(s, 1000, nullptr, 0, nullptr);
  EXPECT_EQ(s->bits[0], 0);
  indeflist_free(&l);
  indefset_free(&s);
  EXPECT_EQ(s, nullptr);
}

TEST(IndefSet, ListFromSetAscending) {
  indefset *s = nullptr;
  ASSERT_EQ(indefset_create(&s, 100), 0);
  const int32_t vals[] = {64, 3, 99, 8, 9, 40};
  for (int32_t v : vals) indefset_add(s, v);
  indeflist *l = nullptr;
  ASSERT_EQ(indeflist_create(&l), 0);
  ASSERT_EQ(indeflist_from_set(l, s, 100, nullptr), 0);
  ASSERT_EQ(l->count, 6);
  const int32_t want[] = {3, 8, 9, 40, 64, 99};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(l->values[k], want[k]);
  EXPECT_EQ(l->capacity, 16);
  // 40 members grow the list beyond 16 by doubling from the set size.
  for (int v = 10; v < 50; ++v) indefset_add(s, v);
  ASSERT_EQ(indeflist_from_set(l, s, 100, nullptr), 0);
  EXPECT_EQ(l->count, s->count);
  for (int k = 1; k < l->count; ++k) EXPECT_LT(l->values[k - 1], l->values[k]);
  indeflist_free(&l);
  indefset_free(&s);
}

}  // namespace
