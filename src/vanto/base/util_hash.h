// Hash tables from keys to dense indices 0, 1, 2, ...: entry i belongs to
// index i, so an index can be removed, moved or rekeyed without a search.
// The owner supplies hash and equality functions over pointer keys or 32-bit
// integer keys; the functions receive a pointer to the key.
#pragma once
#include <cstdint>

typedef int32_t (*hash_func)(void *context, const void *key, int32_t nbuckets);
typedef int (*hash_equal_func)(void *context, const void *key1, const void *key2);

union hash_key {
  const void *ptr;
  int32_t ival;
};

struct hash_entry {
  int32_t newer;  // next newer entry of the same bucket, -1 for the newest
  int32_t older;  // next older entry, -1 for the oldest
  hash_key key;
  int32_t index;  // -1 while free
  int32_t bucket;
};

struct hashtable {
  void *context;
  hash_func hash;
  hash_equal_func equal;
  int32_t capacity;
  int32_t nbuckets;
  int32_t *buckets;  // newest entry of each bucket, -1 when empty
  hash_entry *entries;
  int32_t tag;
  bool rebuild;  // the buckets are fewer than the capacity asks for
};

// Bucket count for a capacity: the first prime-table value above 0.35 x c.
int32_t util_hash_bucket_count(int64_t capacity);

hashtable *util_hash_create(void *context, hash_func hash, hash_equal_func equal, int32_t capacity, int32_t tag,
                            int *status);
void util_hash_free(hashtable **tp);
int32_t util_hash_find(const hashtable *t, const void *key);
int32_t util_hash_find_int(const hashtable *t, int32_t key);
int util_hash_insert(hashtable *t, const void *key, int32_t index);
int util_hash_insert_int(hashtable *t, int32_t key, int32_t index);
int util_hash_reserve(hashtable *t, int32_t index);
// Buckets for count entries from now on (the count a growth to that capacity
// would give, when more than the table has), so that a table filled to about
// count keeps its chains short and rebuilds no buckets on the way; the
// entries still grow with the indices. 0 or 1001 (the table unchanged).
int util_hash_expect(hashtable *t, int64_t count);
void util_hash_remove(hashtable *t, int32_t index);
void util_hash_truncate(hashtable *t, int32_t first);
int util_hash_move(hashtable *t, int32_t from, int32_t to);
void util_hash_set_key(hashtable *t, const void *key, int32_t index);
void util_hash_set_key_int(hashtable *t, int32_t key, int32_t index);
void util_hash_rekey(hashtable *t, const void *key, int32_t index);
void util_hash_rekey_int(hashtable *t, int32_t key, int32_t index);
