/*
 * Exercises one integer heap struct in both orders: the push and pop functions called decide
 * whether it acts as a min-heap or a max-heap, so each test drains it before switching order.
 * Popped sequences are compared with the sorted keys, duplicates included, and creation is checked
 * for zero, negative and failing requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "factor/lu_record.h"

TEST(LuHeap, MinAndMaxOrderWithDuplicates) {
  intheap h;
  ASSERT_EQ(lu_heap_create(&h, 4), 0);
  for (int k : {5, 3, 3, 9}) lu_minheap_push(&h, k);
  std::vector<int> out;
  while (h.count) out.push_back(lu_minheap_pop(&h));
  EXPECT_EQ(out, (std::vector<int>{3, 3, 5, 9}));
  for (int k : {5, 3, 3, 9}) lu_maxheap_push(&h, k);
  out.clear();
  while (h.count) out.push_back(lu_maxheap_pop(&h));
  EXPECT_EQ(out, (std::vector<int>{9, 5, 3, 3}));
  lu_heap_free(&h);
  EXPECT_EQ(h.keys, nullptr);
  EXPECT_EQ(h.capacity, 0);
  lu_heap_free(&h);
}

TEST(LuHeap, RandomKeysPopSorted) {
  std::mt19937 rng(7);
  intheap h;
  ASSERT_EQ(lu_heap_create(&h, 200), 0);
  for (int round = 0; round < 2; ++round) {
    std::vector<int> keys(200);
    for (int &k : keys) k = int(rng() % 50);
    for (int k : keys) round ? lu_maxheap_push(&h, k) : lu_minheap_push(&h, k);
    std::vector<int> out;
    while (h.count) out.push_back(round ? lu_maxheap_pop(&h) : lu_minheap_pop(&h));
    std::sort(keys.begin(), keys.end());
    if (round) std::reverse(keys.begin(), keys.end());
    EXPECT_EQ(out, keys);
  }
  lu_heap_free(&h);
}

TEST(LuHeap, EmptyAndFailedCreation) {
  intheap h;
  ASSERT_EQ(lu_heap_create(&h, 0), 0);
  // Zero capacity succeeds with a non-null key array, whereas a failed creation leaves keys null.
  EXPECT_NE(h.keys, nullptr);
  lu_heap_free(&h);
  EXPECT_EQ(lu_heap_create(&h, -1), VNTERR_NO_MEMORY);
  EXPECT_EQ(h.keys, nullptr);
  // Makes the next allocation fail; passing 0 afterwards switches the injection off.
  mem_test_fail_at(1);
  EXPECT_EQ(lu_heap_create(&h, 10), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(h.capacity, 0);
}
