// The index queue: order through wrap-around, clearing by the one-third
// rule, and growth of a wrapped ring.
#include <gtest/gtest.h>

#include <vector>

#include "mip/mip_idxqueue.h"

namespace {

std::vector<int32_t> drain(indexqueue *q) {
  std::vector<int32_t> out;
  while (q->count > 0) out.push_back(mipbr_queue_pop(q));
  return out;
}

TEST(MipIndexQueue, WrapsAroundAndPopsInPushOrder) {
  std::vector<int32_t> ring(5), flags(5, 7);
  indexqueue q{};
  mipbr_queue_init(&q, 5, ring.data(), flags.data(), nullptr);
  EXPECT_EQ(flags, std::vector<int32_t>(5, 0));
  mipbr_queue_push(&q, 4);
  mipbr_queue_push(&q, 0);
  EXPECT_EQ(mipbr_queue_pop(&q), 4);
  EXPECT_EQ(mipbr_queue_pop(&q), 0);
  ASSERT_EQ(q.head, 2);
  for (int32_t i : {3, 1, 4, 0, 2}) mipbr_queue_push(&q, i);
  EXPECT_EQ(flags, std::vector<int32_t>(5, 1));
  EXPECT_EQ(drain(&q), (std::vector<int32_t>{3, 1, 4, 0, 2}));
  EXPECT_EQ(flags, std::vector<int32_t>(5, 0));
}

TEST(MipIndexQueue, ClearWalksOnlyASmallQueue) {
  // Flag 8 is set by hand without being queued (as a caller does for the
  // item it processes): a walk leaves it, zeroing the array does not.
  struct Case {
    int32_t queued;
    int32_t expect8;
  } cases[] = {{2, 1}, {3, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.queued);
    std::vector<int32_t> ring(9), flags(9);
    indexqueue q{};
    mipbr_queue_init(&q, 9, ring.data(), flags.data(), nullptr);
    for (int32_t k = 0; k < 7; ++k) mipbr_queue_push(&q, k);
    for (int32_t k = 0; k < 7; ++k) mipbr_queue_pop(&q);  // head 7: the next pushes wrap
    for (int32_t k = 0; k < c.queued; ++k) mipbr_queue_push(&q, k + 1);
    flags[8] = 1;
    mipbr_queue_clear(&q, nullptr);
    EXPECT_EQ(q.count, 0);
    EXPECT_EQ(q.head, 0);
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(flags[size_t(k)], 0) << k;
    EXPECT_EQ(flags[8], c.expect8);
  }
}

TEST(MipIndexQueue, GrowingAWrappedRingKeepsTheOrder) {
  // Capacity 8, head 6, four indices at positions 6, 7, 0, 1.
  struct Case {
    int32_t capacity;
    std::vector<int32_t> at;  // ring positions 8.. then 0.. after the move
  } cases[] = {{10, {8, 9}}, {9, {8, 0}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.capacity);
    std::vector<int32_t> ring(8), flags(8);
    indexqueue q{};
    mipbr_queue_init(&q, 8, ring.data(), flags.data(), nullptr);
    for (int32_t k = 0; k < 6; ++k) mipbr_queue_push(&q, k);
    for (int32_t k = 0; k < 6; ++k) mipbr_queue_pop(&q);
    for (int32_t i : {5, 2, 7, 3}) mipbr_queue_push(&q, i);
    ring.resize(size_t(c.capacity));
    flags.resize(size_t(c.capacity), 9);
    mipbr_queue_resize(&q, c.capacity, ring.data(), flags.data(), nullptr);
    for (int32_t k = 8; k < c.capacity; ++k) EXPECT_EQ(flags[size_t(k)], 0);
    // The index pushed third (7) went to position 8, the fourth (3) to the
    // position the table names.
    EXPECT_EQ(ring[8], 7);
    EXPECT_EQ(ring[size_t(c.at[1])], 3);
    EXPECT_EQ(drain(&q), (std::vector<int32_t>{5, 2, 7, 3}));
  }
}

}  // namespace
