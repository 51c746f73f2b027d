// Hash tables with chains through an entry array indexed by the owner's
// index. Links are entry numbers rather than addresses, so growing the entry
// array needs no rebasing.
#include "base/util_hash.h"

#include <cstring>

#include "base/mem.h"

namespace {

// Steps of the bucket count, ascending, since util_hash_bucket_count takes the first one large
// enough. The last entry still fits an int32_t, so any count taken from here can be used as
// nbuckets.
constexpr int32_t hash_primes[] = {1021,     8191,      65521,     131071,    262139,    524287,
                                   1048573,  2097143,   4194301,   8388593,   16777213,  33554393,
                                   67108859, 134217689, 268435399, 536870909, 1073741788};
constexpr int hash_nprimes = int(sizeof hash_primes / sizeof hash_primes[0]);

// Folds a result outside the range back into it. With 1021 buckets, -3 becomes (-3 % 1021 + 1021)
// % 1021 = 1018, and 1021 becomes 0. The 64-bit step keeps the addition from overflowing.
int32_t hash_bucket_of(const hashtable *t, const hash_key &k) {
  int32_t b = t->hash(t->context, &k, t->nbuckets);
  // A hash function out of range would index outside the bucket array.
  if (b < 0 || b >= t->nbuckets) b = int32_t(((int64_t(b) % t->nbuckets) + t->nbuckets) % t->nbuckets);
  return b;
}

// Puts entry i in front of its chain as the newest. The caller must have set e.bucket and the
// entry must not be linked yet.
void hash_link_head(hashtable *t, int32_t i) {
  hash_entry &e = t->entries[i];
  e.newer = -1;
  e.older = t->buckets[e.bucket];
  if (e.older >= 0) t->entries[e.older].newer = i;
  t->buckets[e.bucket] = i;
}

// Takes entry i out of its chain in constant time. It relies on the stored bucket and not on the
// key, so it still works after the text behind the key has changed.
void hash_unlink(hashtable *t, int32_t i) {
  hash_entry &e = t->entries[i];
  if (e.older >= 0) t->entries[e.older].newer = e.newer;
  if (e.newer >= 0)
    t->entries[e.newer].older = e.older;
  else
    t->buckets[e.bucket] = e.older;
  e.newer = e.older = -1;
}

void hash_mark_free(hash_entry *e, int64_t n) {
  for (int64_t i = 0; i < n; i++) e[i] = hash_entry{-1, -1, {nullptr}, -1, 0};
}

// Relinks every entry into nb new buckets; the table is unchanged when the
// bucket array cannot be had.
int hash_rebuild(hashtable *t, int32_t nb) {
  // The new array is obtained before the old one is freed, which is what leaves the table intact
  // on a failure.
  auto *b = static_cast<int32_t *>(mem_alloc(size_t(nb) * sizeof(int32_t)));
  if (!b) return VNTERR_NO_MEMORY;
  mem_free(&t->buckets);
  t->buckets = b;
  t->nbuckets = nb;
  for (int32_t k = 0; k < nb; k++) b[k] = -1;
  // Entries are relinked in index order, so within a chain the highest index now counts as the
  // newest, whatever the order of insertion was.
  for (int32_t k = 0; k < t->capacity; k++) {
    if (t->entries[k].index < 0) continue;
    t->entries[k].bucket = hash_bucket_of(t, t->entries[k].key);
    hash_link_head(t, k);
  }
  return 0;
}

// Makes index i fit: doubles the capacity (at least i + 1) and rebuilds the
// buckets when their count for the new capacity grows.
// A bucket array that could not be rebuilt after a growth is rebuilt at the
// next insertion.
int hash_fit(hashtable *t, int32_t i) {
  if (i < 0) return VNTERR_INDEX_RANGE;
  // The bucket count follows the capacity: within it, with the buckets
  // built for it, there is nothing to do (the common case of an insertion).
  if (i < t->capacity && !t->rebuild) return 0;
  if (i >= t->capacity) {
    // Doubling a capacity above 1073741823 would pass INT32_MAX, so it is capped there. A far
    // index overrides the doubling: capacity 4 grows to 8 for index 4, but to 21 for index 20.
    int64_t cap = t->capacity > 1073741823 ? INT32_MAX : 2 * int64_t(t->capacity);
    if (cap < int64_t(i) + 1) cap = int64_t(i) + 1;
    if (cap > INT32_MAX || cap <= i) return VNTERR_LIMITS_TOO_BIG;
    auto *ne = static_cast<hash_entry *>(mem_realloc(t->entries, size_t(cap) * sizeof(hash_entry)));
    if (!ne) return VNTERR_NO_MEMORY;
    // A table of capacity 0 still owns one entry, already marked free by util_hash_create, so
    // marking starts at entry 1 in that case.
    int64_t oldn = t->capacity > 0 ? t->capacity : 1;
    if (cap > oldn) hash_mark_free(ne + oldn, cap - oldn);
    t->entries = ne;
    t->capacity = int32_t(cap);
  }
  int32_t nb = util_hash_bucket_count(t->capacity);
  // The flag is set before the attempt and cleared after it, so a failed rebuild leaves it set and
  // gets past the early return on the next call.
  t->rebuild = nb > t->nbuckets;
  if (nb > t->nbuckets) {
    if (int st = hash_rebuild(t, nb)) return st;
    t->rebuild = false;
  }
  return 0;
}

// Links key k under index i. Equal keys under other indices are not looked for: they stay in the
// chain, hidden behind the new entry until it is removed.
int hash_insert_key(hashtable *t, const hash_key &k, int32_t i) {
  if (!t) return VNTERR_NULL_POINTER;
  int st = hash_fit(t, i);
  if (st) return st;
  // An index in use is replaced rather than linked a second time.
  if (t->entries[i].index >= 0) util_hash_remove(t, i);
  // The reference is taken only after hash_fit, which may have moved the entry array.
  hash_entry &e = t->entries[i];
  e.key = k;
  e.index = i;
  e.bucket = hash_bucket_of(t, k);
  hash_link_head(t, i);
  return 0;
}

// Walks from the newest entry to older ones, so of several equal keys the most recently linked one
// answers. Returns -1 when nothing matches.
int32_t hash_find_key(const hashtable *t, const hash_key &k) {
  if (!t) return -1;
  for (int32_t i = t->buckets[hash_bucket_of(t, k)]; i >= 0; i = t->entries[i].older)
    if (t->equal(t->context, &k, &t->entries[i].key)) return t->entries[i].index;
  return -1;
}

// Gives index i a new key. Within the same bucket the entry keeps its place in the chain; in
// another bucket it becomes the newest there, which matters when equal keys exist. A free or
// out-of-range index is ignored.
void hash_rekey(hashtable *t, const hash_key &k, int32_t i) {
  if (!t || i < 0 || i >= t->capacity || t->entries[i].index < 0) return;
  int32_t b = hash_bucket_of(t, k);
  hash_entry &e = t->entries[i];
  if (b == e.bucket) {
    e.key = k;
    return;
  }
  hash_unlink(t, i);
  e.key = k;
  e.bucket = b;
  hash_link_head(t, i);
}

// Swaps the stored key without hashing it. The new key must hash to the same bucket as the old
// one, as when a name's text has moved to another address; for a changed value use hash_rekey.
void hash_set_key(hashtable *t, const hash_key &k, int32_t i) {
  if (t && i >= 0 && i < t->capacity && t->entries[i].index >= 0) t->entries[i].key = k;
}

hash_key key_of(const void *p) {
  hash_key k;
  k.ptr = p;
  return k;
}
hash_key key_of_int(int32_t v) {
  hash_key k;
  // The pointer is written first so that the bytes of the union beyond the 32-bit value are
  // defined too.
  k.ptr = nullptr;
  k.ival = v;
  return k;
}

}  // namespace

// Capacity 2917 gives 0.35 x 2917 = 1020.95 and so 1021 buckets; 2918 gives 1021.3 and so 8191.
// Beyond the table the last value is used.
int32_t util_hash_bucket_count(int64_t capacity) {
  int k = 0;
  while (k < hash_nprimes - 1 && double(hash_primes[k]) <= 0.35 * double(capacity)) k++;
  return hash_primes[k];
}

// Builds an empty table with every entry free and every bucket -1. A negative capacity is reported
// as VNTERR_NO_MEMORY, like a failed allocation, and whatever was obtained by then is released.
hashtable *util_hash_create(void *context, hash_func hash, hash_equal_func equal, int32_t capacity, int32_t tag,
                            int *status) {
  int st = 0;
  auto *t = static_cast<hashtable *>(mem_calloc(1, sizeof(hashtable)));
  if (!t || capacity < 0) {
    st = VNTERR_NO_MEMORY;
  } else {
    t->context = context;
    t->hash = hash;
    t->equal = equal;
    t->capacity = capacity;
    t->tag = tag;
    t->nbuckets = util_hash_bucket_count(capacity);
    int64_t n = capacity > 0 ? capacity : 1;
    t->entries = static_cast<hash_entry *>(mem_alloc(size_t(n) * sizeof(hash_entry)));
    t->buckets = static_cast<int32_t *>(mem_alloc(size_t(t->nbuckets) * sizeof(int32_t)));
    if (!t->entries || !t->buckets) {
      st = VNTERR_NO_MEMORY;
    } else {
      hash_mark_free(t->entries, n);
      for (int32_t k = 0; k < t->nbuckets; k++) t->buckets[k] = -1;
    }
  }
  if (st) util_hash_free(&t);
  if (status) *status = st;
  return t;
}

void util_hash_free(hashtable **tp) {
  if (!tp || !*tp) return;
  mem_free(&(*tp)->entries);
  mem_free(&(*tp)->buckets);
  mem_free(tp);
}

int32_t util_hash_find(const hashtable *t, const void *key) { return hash_find_key(t, key_of(key)); }
int32_t util_hash_find_int(const hashtable *t, int32_t key) { return hash_find_key(t, key_of_int(key)); }
int util_hash_insert(hashtable *t, const void *key, int32_t index) { return hash_insert_key(t, key_of(key), index); }
int util_hash_insert_int(hashtable *t, int32_t key, int32_t index) {
  return hash_insert_key(t, key_of_int(key), index);
}
int util_hash_reserve(hashtable *t, int32_t index) { return t ? hash_fit(t, index) : VNTERR_NULL_POINTER; }

// Only ever raises the bucket count. Later growth keeps the larger count, because hash_fit
// rebuilds only when it needs more buckets than there are.
int util_hash_expect(hashtable *t, int64_t count) {
  if (!t) return VNTERR_NULL_POINTER;
  const int32_t nb = util_hash_bucket_count(count);
  return nb > t->nbuckets ? hash_rebuild(t, nb) : 0;
}

// Frees the entry of an index; a free or out-of-range index is ignored, so removing twice does no
// harm.
void util_hash_remove(hashtable *t, int32_t index) {
  if (!t || index < 0 || index >= t->capacity || t->entries[index].index < 0) return;
  hash_unlink(t, index);
  t->entries[index].index = -1;
}

void util_hash_truncate(hashtable *t, int32_t first) {
  if (!t) return;
  for (int32_t i = first < 0 ? 0 : first; i < t->capacity; i++) util_hash_remove(t, i);
}

// Moves an entry to another index, replacing what was there. The entry keeps its place in the
// chain, so the choice between equal keys does not change.
int util_hash_move(hashtable *t, int32_t from, int32_t to) {
  if (!t) return VNTERR_NULL_POINTER;
  int st = hash_fit(t, to);
  if (st) return st;
  if (from < 0 || from >= t->capacity || from == to || t->entries[from].index < 0) return 0;
  // The target is removed before the copy, because it may be a neighbour of the moved entry and
  // unlinking it changes the links being copied.
  if (t->entries[to].index >= 0) util_hash_remove(t, to);
  hash_entry &e = t->entries[to];
  e = t->entries[from];
  e.index = to;
  if (e.newer >= 0)
    t->entries[e.newer].older = to;
  else
    t->buckets[e.bucket] = to;
  if (e.older >= 0) t->entries[e.older].newer = to;
  t->entries[from] = hash_entry{-1, -1, {nullptr}, -1, 0};
  return 0;
}

void util_hash_set_key(hashtable *t, const void *key, int32_t index) { hash_set_key(t, key_of(key), index); }
void util_hash_set_key_int(hashtable *t, int32_t key, int32_t index) { hash_set_key(t, key_of_int(key), index); }
void util_hash_rekey(hashtable *t, const void *key, int32_t index) { hash_rekey(t, key_of(key), index); }
void util_hash_rekey_int(hashtable *t, int32_t key, int32_t index) { hash_rekey(t, key_of_int(key), index); }
