#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/util_hash.h"
#include "base/mem.h"

namespace {

int32_t text_hash(void *, const void *key, int32_t nb) {
  const char *s = *static_cast<const char *const *>(key);
  uint32_t h = 0;
  for (; *s; s++) h = 31u * h + uint32_t(static_cast<signed char>(*s));
  return int32_t(h % uint32_t(nb));
}
int text_equal(void *, const void *a, const void *b) {
  return std::strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b)) == 0;
}
// Integer keys; a few buckets only, so chains get long.
int32_t int_hash(void *, const void *key, int32_t nb) {
  return int32_t(uint32_t(*static_cast<const int32_t *>(key)) % 7u % uint32_t(nb));
}
int int_equal(void *, const void *a, const void *b) {
  return *static_cast<const int32_t *>(a) == *static_cast<const int32_t *>(b);
}

// Every used entry is on its bucket's chain exactly once, with matching
// links; no free entry is on a chain.
void check_chains(const hashtable *t) {
  std::vector<int> seen(size_t(t->capacity), 0);
  for (int32_t b = 0; b < t->nbuckets; b++) {
    int32_t prev = -1;
    for (int32_t i = t->buckets[b]; i >= 0; i = t->entries[i].older) {
      ASSERT_LT(i, t->capacity);
      ASSERT_EQ(t->entries[i].index, i);
      ASSERT_EQ(t->entries[i].bucket, b);
      ASSERT_EQ(t->entries[i].newer, prev);
      ASSERT_EQ(seen[size_t(i)]++, 0);
      prev = i;
    }
  }
  for (int32_t i = 0; i < t->capacity; i++) ASSERT_EQ(seen[size_t(i)], t->entries[i].index >= 0 ? 1 : 0);
}

TEST(Hash, BucketCounts) {
  const struct {
    int64_t cap;
    int32_t buckets;
  } cases[] = {{0, 1021},        {100, 1021},      {2917, 1021},      {2918, 8191},
               {3000, 8191},     {23402, 8191},    {23403, 65521},    {2147483647LL, 1073741788}};
  for (auto c : cases) EXPECT_EQ(util_hash_bucket_count(c.cap), c.buckets) << c.cap;
}

TEST(Hash, GrowthSizes) {
  int st = -1;
  hashtable *t = util_hash_create(nullptr, text_hash, text_equal, 100, 42, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(t->nbuckets, 1021);
  EXPECT_EQ(t->tag, 42);
  ASSERT_EQ(util_hash_insert(t, "a", 500), 0);
  EXPECT_EQ(t->capacity, 501);
  ASSERT_EQ(util_hash_insert(t, "b", 501), 0);
  EXPECT_EQ(t->capacity, 1002);
  EXPECT_EQ(util_hash_insert(t, "c", -1), VNTERR_INDEX_RANGE);
  // Growing to 3000 and beyond rebuilds the buckets; every key stays found.
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; i++) keys.push_back("k" + std::to_string(i));
  for (int i = 0; i < 3000; i++) ASSERT_EQ(util_hash_insert(t, keys[size_t(i)].c_str(), 1002 + i), 0);
  EXPECT_EQ(t->nbuckets, 8191);
  for (int i = 0; i < 3000; i++) ASSERT_EQ(util_hash_find(t, keys[size_t(i)].c_str()), 1002 + i);
  EXPECT_EQ(util_hash_find(t, "a"), 500);
  check_chains(t);
  util_hash_free(&t);
  EXPECT_EQ(t, nullptr);
  util_hash_free(&t);
}

TEST(Hash, EqualKeysRemoveTruncate) {
  int st;
  hashtable *t = util_hash_create(nullptr, text_hash, text_equal, 10, 0, &st);
  util_hash_insert(t, "same", 0);
  util_hash_insert(t, "same", 5);
  EXPECT_EQ(util_hash_find(t, "same"), 5);
  util_hash_remove(t, 5);
  EXPECT_EQ(util_hash_find(t, "same"), 0);
  // Removing a free index or truncating above the capacity changes nothing.
  util_hash_remove(t, 5);
  util_hash_remove(t, 7);
  util_hash_remove(t, 1000);
  util_hash_truncate(t, 50);
  EXPECT_EQ(util_hash_find(t, "same"), 0);
  check_chains(t);
  util_hash_truncate(t, 0);
  EXPECT_EQ(util_hash_find(t, "same"), -1);
  EXPECT_EQ(util_hash_find(nullptr, "same"), -1);
  EXPECT_EQ(util_hash_find_int(nullptr, 3), -1);
  util_hash_free(&t);
}

TEST(Hash, MoveSetKeyRekey) {
  int st;
  hashtable *t = util_hash_create(nullptr, text_hash, text_equal, 4, 0, &st);
  char a1[] = "alpha", a2[] = "alpha";
  util_hash_insert(t, a1, 0);
  util_hash_insert(t, "beta", 1);
  util_hash_insert(t, "gamma", 2);
  // Move 2 -> 0 after removing 0 (items shift down after a deletion), and
  // 1 beyond the capacity (the table grows).
  util_hash_remove(t, 0);
  ASSERT_EQ(util_hash_move(t, 2, 0), 0);
  EXPECT_EQ(util_hash_find(t, "gamma"), 0);
  ASSERT_EQ(util_hash_move(t, 1, 9), 0);
  EXPECT_EQ(t->capacity, 10);
  EXPECT_EQ(util_hash_find(t, "beta"), 9);
  check_chains(t);
  // Set key: the same text at another address.
  util_hash_insert(t, a1, 3);
  util_hash_set_key(t, a2, 3);
  EXPECT_EQ(t->entries[3].key.ptr, static_cast<const void *>(a2));
  EXPECT_EQ(util_hash_find(t, "alpha"), 3);
  // Rekey to a new text: the old one is gone, the new one found.
  util_hash_rekey(t, "delta", 3);
  EXPECT_EQ(util_hash_find(t, "alpha"), -1);
  EXPECT_EQ(util_hash_find(t, "delta"), 3);
  check_chains(t);
  util_hash_free(&t);
}

// Random operations on integer keys against a plain model: find gives an
// index holding the key (the newest such index while no moves happened).
TEST(Hash, RandomIntegerOperations) {
  int st;
  hashtable *t = util_hash_create(nullptr, int_hash, int_equal, 2, 0, &st);
  std::vector<int32_t> model;  // key per index, -1 free
  std::mt19937 rng(99);
  for (int step = 0; step < 5000; step++) {
    int32_t i = int32_t(rng() % 64);
    if (size_t(i) >= model.size()) model.resize(size_t(i) + 1, -1);
    int op = int(rng() % 4);
    if (op == 0 || model[size_t(i)] < 0) {
      int32_t key = int32_t(rng() % 40);
      util_hash_remove(t, i);
      ASSERT_EQ(util_hash_insert_int(t, key, i), 0);
      model[size_t(i)] = key;
    } else if (op == 1) {
      util_hash_remove(t, i);
      model[size_t(i)] = -1;
    } else if (op == 2) {
      int32_t j = int32_t(rng() % 64);
      if (size_t(j) >= model.size()) model.resize(size_t(j) + 1, -1);
      if (j != i && model[size_t(j)] < 0) {
        ASSERT_EQ(util_hash_move(t, i, j), 0);
        model[size_t(j)] = model[size_t(i)];
        model[size_t(i)] = -1;
      }
    } else {
      int32_t key = int32_t(rng() % 40);
      util_hash_rekey_int(t, key, i);
      model[size_t(i)] = key;
    }
    check_chains(t);
    for (int32_t key = 0; key < 40; key++) {
      int32_t f = util_hash_find_int(t, key);
      bool any = false;
      for (int32_t v : model) any = any || v == key;
      ASSERT_EQ(f >= 0, any);
      if (f >= 0) {
        ASSERT_EQ(model[size_t(f)], key);
      }
    }
  }
  util_hash_free(&t);
}

TEST(Hash, OutOfMemoryKeepsTable) {
  for (int k = 1; k <= 3; k++) {
    int st = -1;
    mem_test_fail_at(k);
    hashtable *t = util_hash_create(nullptr, text_hash, text_equal, 10, 0, &st);
    mem_test_fail_at(0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
  }
  // Growth: the entry array (1st) or the bucket array (2nd) fails.
  for (int k = 1; k <= 2; k++) {
    int st;
    hashtable *t = util_hash_create(nullptr, text_hash, text_equal, 2917, 0, &st);
    ASSERT_EQ(t->nbuckets, 1021);
    util_hash_insert(t, "x", 0);
    util_hash_insert(t, "y", 2916);
    mem_test_fail_at(k);
    EXPECT_EQ(util_hash_insert(t, "z", 2917), VNTERR_NO_MEMORY);
    mem_test_fail_at(0);
    EXPECT_EQ(util_hash_find(t, "x"), 0);
    EXPECT_EQ(util_hash_find(t, "y"), 2916);
    EXPECT_EQ(util_hash_find(t, "z"), -1);
    check_chains(t);
    EXPECT_EQ(util_hash_insert(t, "z", 2917), 0);
    EXPECT_EQ(t->nbuckets, 8191);
    EXPECT_EQ(util_hash_find(t, "z"), 2917);
    EXPECT_EQ(util_hash_find(t, "x"), 0);
    check_chains(t);
    util_hash_free(&t);
  }
}

}  // namespace
