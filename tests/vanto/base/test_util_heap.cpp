#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "base/util_heap.h"
#include "base/mem.h"

namespace {

// Heap order and position map hold for every position.
void check_heap(const heap64 *h, bool by_id) {
  for (int64_t p = 0; p < h->size; p++) {
    int64_t id = h->heap[p];
    ASSERT_EQ(h->pos[id], p);
    if (p == 0) continue;
    int64_t q = h->heap[(p - 1) / 2];
    ASSERT_FALSE(h->key[id] < h->key[q]) << "p=" << p;
    if (by_id && h->key[id] == h->key[q]) {
      ASSERT_GT(id, q);
    }
  }
}

struct HeapFamily {
  bool by_id;
  int (*insert)(heap64 *, int64_t, double);
  void (*update)(heap64 *, int64_t, double);
  void (*remove)(heap64 *, int64_t, double);
};
const HeapFamily families[] = {
    {false, util_heap64_insert, util_heap64_update, util_heap64_remove},
    {true, util_heap64_insert_by_id, util_heap64_update_by_id, util_heap64_remove_by_id},
};

TEST(Heap64, EqualKeysAndRemoval) {
  for (const HeapFamily &f : families) {
    int st = -1;
    heap64 *h = util_heap64_create(16, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(f.insert(h, 5, 2.0), 0);
    ASSERT_EQ(f.insert(h, 3, 1.0), 0);
    ASSERT_EQ(f.insert(h, 9, 2.0), 0);
    EXPECT_EQ(h->heap[0], 3);
    EXPECT_EQ(h->heap[1], 5);
    EXPECT_EQ(h->heap[2], 9);
    f.remove(h, 3, -1.0);
    EXPECT_EQ(h->pos[3], -1);
    EXPECT_EQ(h->key[3], -1.0);
    // Plain: 9 does not sink below the equal key of 5; by id: 5 precedes 9.
    EXPECT_EQ(h->heap[0], f.by_id ? 5 : 9);
    EXPECT_EQ(h->size, 2);
    // Removing the item at the last position moves nothing.
    int64_t last = h->heap[1], root = h->heap[0];
    f.remove(h, last, 0.0);
    EXPECT_EQ(h->heap[0], root);
    EXPECT_EQ(h->pos[root], 0);
    util_heap64_free(&h);
    EXPECT_EQ(h, nullptr);
  }
}

TEST(Heap64, NewItemWithParentsKeyStaysBelow) {
  for (const HeapFamily &f : families) {
    int st;
    heap64 *h = util_heap64_create(4, &st);
    f.insert(h, 1, 1.0);
    f.insert(h, 0, 1.0);
    // Plain: an equal key stops below its parent; by id: 0 precedes 1.
    EXPECT_EQ(h->heap[0], f.by_id ? 0 : 1);
    check_heap(h, f.by_id);
    util_heap64_free(&h);
  }
}

TEST(Heap64, GrowthAndLimits) {
  int st = -1;
  heap64 *h = util_heap64_create(10, &st);
  ASSERT_EQ(util_heap64_bytes(h), 240);
  ASSERT_EQ(util_heap64_insert(h, 100, 1.0), 0);
  EXPECT_EQ(h->capacity, 121);
  EXPECT_EQ(util_heap64_bytes(h), 24 * 121);
  EXPECT_EQ(util_heap64_insert(h, -1, 1.0), VNTERR_INDEX_RANGE);
  // Growth beyond the largest capacity is refused without allocating.
  EXPECT_EQ(util_heap64_insert(h, HEAP64_MAX_CAPACITY, 1.0), VNTERR_NO_MEMORY);
  EXPECT_EQ(h->capacity, 121);
  util_heap64_free(&h);

  EXPECT_EQ(util_heap64_create(HEAP64_MAX_CAPACITY + 1, &st), nullptr);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  EXPECT_EQ(util_heap64_create(-1, &st), nullptr);
  EXPECT_EQ(util_heap64_bytes(nullptr), 0);
  util_heap64_free(nullptr);
  h = util_heap64_create(0, &st);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(util_heap64_insert(h, 0, 3.0), 0);
  EXPECT_EQ(h->capacity, 1);
  util_heap64_free(&h);
}

TEST(Heap64, OutOfMemoryLeavesHeapUsable) {
  // Creation: every allocation failing gives null and 1001, nothing leaks.
  for (int k = 1; k <= 4; k++) {
    int st = -1;
    mem_test_fail_at(k);
    heap64 *h = util_heap64_create(4, &st);
    mem_test_fail_at(0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
  }
  // Growth: the k-th of the three reallocations fails; capacity and items
  // stay, and the next insertion grows.
  for (int k = 1; k <= 3; k++) {
    int st = -1;
    heap64 *h = util_heap64_create(4, &st);
    ASSERT_EQ(st, 0);
    for (int i = 0; i < 4; i++) util_heap64_insert(h, i, 4.0 - i);
    mem_test_fail_at(k);
    st = util_heap64_insert(h, 50, 0.5);
    mem_test_fail_at(0);
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(h->capacity, 4);
    EXPECT_EQ(h->size, 4);
    check_heap(h, false);
    EXPECT_EQ(util_heap64_insert(h, 50, 0.5), 0);
    EXPECT_EQ(h->heap[0], 50);
    check_heap(h, false);
    util_heap64_free(&h);
  }
  // A failed shrink keeps a capacity that every array still holds.
  int st;
  heap64 *h = util_heap64_create(100, &st);
  mem_test_fail_at(2);
  EXPECT_EQ(util_heap64_resize(h, 10), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(h->capacity, 10);
  EXPECT_EQ(util_heap64_resize(h, 200), 0);
  EXPECT_EQ(h->capacity, 200);
  util_heap64_free(&h);
}

TEST(Heap64, RandomOperationsKeepInvariant) {
  for (const HeapFamily &f : families) {
    std::mt19937 rng(7);
    int st;
    heap64 *h = util_heap64_create(8, &st);
    std::set<int64_t> in;
    for (int step = 0; step < 4000; step++) {
      int64_t id = int64_t(rng() % 300);
      double key = double(rng() % 20);
      if (!in.count(id)) {
        ASSERT_EQ(f.insert(h, id, key), 0);
        in.insert(id);
      } else if (rng() % 2) {
        f.update(h, id, key);
      } else {
        f.remove(h, id, 0.0);
        in.erase(id);
        ASSERT_EQ(h->pos[id], -1);
      }
      ASSERT_EQ(h->size, int64_t(in.size()));
      check_heap(h, f.by_id);
    }
    // Draining gives ascending keys (and ascending ids on ties by id).
    double last = -1;
    int64_t lastid = -1;
    while (h->size) {
      int64_t id = h->heap[0];
      double k = h->key[id];
      ASSERT_GE(k, last);
      if (f.by_id && k == last) {
        ASSERT_GT(id, lastid);
      }
      last = k;
      lastid = id;
      f.remove(h, id, 0.0);
    }
    util_heap64_free(&h);
  }
}

TEST(Heap64, ExportAndCallerArrays) {
  int st;
  heap64 *h = util_heap64_create(4, &st);
  detclock c{};
  std::vector<heap64_pair> out(4);
  util_heap64_export(h, out.data(), &c);
  EXPECT_EQ(c.count, 1u);
  util_heap64_insert(h, 2, 7.0);
  util_heap64_insert(h, 1, 3.0);
  util_heap64_insert(h, 0, 5.0);
  util_heap64_export(h, out.data(), &c);
  EXPECT_EQ(c.count, 1u + 10u);
  EXPECT_EQ(out[0].id, 1);
  EXPECT_EQ(out[0].key, 3.0);
  EXPECT_EQ(out[1].id, 2);
  EXPECT_EQ(out[2].id, 0);

  // Caller arrays: the id array becomes the heap array and is never freed
  // or grown by the heap.
  int64_t ids[5] = {4, 3, 2, 1, 0};
  double keys[5] = {0.5, 0.4, 0.3, 0.2, 0.1};
  int64_t pos[5];
  util_heap64_build(h, 5, ids, keys, pos);
  EXPECT_EQ(h->capacity, -1);
  EXPECT_EQ(h->size, 5);
  EXPECT_EQ(ids[0], 4);
  check_heap(h, false);
  EXPECT_EQ(util_heap64_resize(h, 10), VNTERR_BAD_ARGUMENT);
  util_heap64_free(&h);
}

}  // namespace
