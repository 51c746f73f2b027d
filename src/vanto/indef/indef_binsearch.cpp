/*
 * Searches a sorted integer array and keeps sets of small non-negative integers in two forms, a
 * growable list and a bit set with a member count. Members can be added to the bit set from a list
 * and read back out of it in ascending order. Several operations charge their work to a
 * deterministic clock, and those that may allocate return 0 or VNTERR_NO_MEMORY.
 */
#include "indef/indef_binsearch.h"

#include <algorithm>
#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"

// Needs ascending values. Returns the match, or with notfound = 1 the place where the key belongs:
// for 6 in {2, 5, 9} the probes see 5 and 9 and the result is 2. An empty array gives 0. Among
// duplicates it may return any of them.
int indef_binsearch(int32_t key, const int32_t *values, int32_t length, int *notfound, detclock *clock) {
  int32_t lo = 0, hi = length - 1;
  uint64_t probes = 0;
  while (lo <= hi) {
    // Written this way because lo + hi could overflow.
    int32_t mid = lo + (hi - lo) / 2;
    ++probes;
    if (values[mid] == key) {
      *notfound = 0;
      detclock_charge(clock, probes + 1);
      return mid;
    }
    if (values[mid] < key)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  *notfound = 1;
  detclock_charge(clock, probes + 1);
  return lo;
}

// ---- int list ----

int indeflist_create(indeflist **handle) {
  *handle = nullptr;
  auto *l = static_cast<indeflist *>(mem_alloc(sizeof(indeflist)));
  if (!l) return VNTERR_NO_MEMORY;
  l->values = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(INDEFLIST_MINCAP)));
  if (!l->values) {
    mem_free(&l);
    return VNTERR_NO_MEMORY;
  }
  l->count = 0;
  l->capacity = INDEFLIST_MINCAP;
  *handle = l;
  return 0;
}

void indeflist_free(indeflist **handle) {
  if (!handle || !*handle) return;
  mem_free(&(*handle)->values);
  mem_free(handle);
}

// Drops the contents. A buffer of exactly the requested capacity is kept.
int indeflist_reset(indeflist *list, int64_t capacity) {
  list->count = 0;
  if (capacity == list->capacity) return 0;
  mem_free(&list->values);
  int64_t cap = std::max(capacity, INDEFLIST_MINCAP);
  list->values = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(cap)));
  if (!list->values) {
    // Leaves an empty list without a buffer, which indeflist_append can grow again.
    list->capacity = 0;
    return VNTERR_NO_MEMORY;
  }
  list->capacity = cap;
  return 0;
}

static int list_grow(indeflist *list) {
  int64_t cap = list->capacity > 0 ? 2 * list->capacity : INDEFLIST_MINCAP;
  // The result goes to a local first, so that on failure the list keeps its fields.
  auto *v = static_cast<int32_t *>(mem_realloc(list->values, sizeof(int32_t) * size_t(cap)));
  if (!v) return VNTERR_NO_MEMORY;
  list->values = v;
  list->capacity = cap;
  return 0;
}

int indeflist_append(indeflist *list, int32_t v) {
  if (int64_t(list->count) >= list->capacity || !list->values) {
    if (!list->values) list->capacity = 0;
    if (list_grow(list)) return VNTERR_NO_MEMORY;
  }
  list->values[list->count++] = v;
  return 0;
}

// Returns 0 for a match and -1 otherwise, also for an empty list.
int indeflist_last_is(const indeflist *list, int32_t v) {
  return list->count > 0 && list->values[list->count - 1] == v ? 0 : -1;
}

// Lends out the list's own buffer; a later append, reset, copy or free may invalidate the pointer.
void indeflist_get(const indeflist *list, const int32_t **values, int32_t *count) {
  *values = list->values;
  *count = list->count;
}

// The lists must differ, since the target's buffer is freed before the source is read. Capacity
// becomes the count, so the next append has to grow.
int indeflist_copy(indeflist *target, const indeflist *source, detclock *clock) {
  mem_free(&target->values);
  int32_t n = source->count;
  target->values = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n)));
  if (!target->values) return VNTERR_NO_MEMORY;
  if (n > 0) std::memcpy(target->values, source->values, sizeof(int32_t) * size_t(n));
  target->count = n;
  target->capacity = n;
  detclock_charge(clock, uint64_t(n) + 1);
  return 0;
}

// ---- bit set ----

int indefset_create(indefset **handle, int32_t n) {
  *handle = nullptr;
  if (n < 0) n = 0;
  auto *s = static_cast<indefset *>(mem_alloc(sizeof(indefset)));
  if (!s) return VNTERR_NO_MEMORY;
  // One byte more than n / 8, so n = 0 still gets storage.
  s->nbytes = int64_t(n) / 8 + 1;
  s->bits = static_cast<uint8_t *>(mem_calloc(size_t(s->nbytes), 1));
  if (!s->bits) {
    mem_free(&s);
    return VNTERR_NO_MEMORY;
  }
  s->count = 0;
  *handle = s;
  return 0;
}

void indefset_free(indefset **handle) {
  if (!handle || !*handle) return;
  mem_free(&(*handle)->bits);
  mem_free(handle);
}

// Does no range check. Value 13 is bit 5 of byte 1; adding it again leaves the count alone.
void indefset_add(indefset *set, int32_t v) {
  uint8_t bit = uint8_t(1u << (v & 7));
  uint8_t &b = set->bits[v >> 3];
  if (!(b & bit)) {
    b = uint8_t(b | bit);
    ++set->count;
  }
}

void indefset_add_list(const indeflist *list, indefset *set, detclock *clock) {
  for (int32_t k = 0; k < list->count; ++k) indefset_add(set, list->values[k]);
  detclock_charge(clock, 2 * uint64_t(list->count) + 1);
}

void indefset_clear(indefset *set, int32_t n, const int32_t *members, int32_t count, detclock *clock) {
  int64_t nbytes = int64_t(n) / 8 + 1;
  // Flipping pays while the list is short: n = 8000 means 1001 bytes, so up to 125 members are
  // flipped. A duplicate in the list would set its bit again.
  if (members && int64_t(count) * 8 < nbytes) {
    // The list holds exactly the members: flipping their bits clears them.
    for (int32_t k = 0; k < count; ++k) {
      int32_t v = members[k];
      set->bits[v >> 3] = uint8_t(set->bits[v >> 3] ^ (1u << (v & 7)));
    }
    detclock_charge(clock, uint64_t(count) + 1);
  } else {
    std::memset(set->bits, 0, size_t(nbytes));
    detclock_charge(clock, uint64_t(nbytes) / 8 + 1);
  }
  set->count = 0;
}

int indeflist_from_set(indeflist *list, const indefset *set, int32_t n, detclock *clock) {
  // Equal counts end the call without comparing members.
  if (list->count == set->count) return 0;
  list->count = 0;
  if (list->capacity != set->count) {
    mem_free(&list->values);
    // Sized for the whole set up front, so the appends below need not grow the buffer.
    int64_t cap = std::max<int64_t>(set->count, INDEFLIST_MINCAP);
    list->values = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(cap)));
    if (!list->values) {
      list->capacity = 0;
      return VNTERR_NO_MEMORY;
    }
    list->capacity = cap;
  }
  int64_t nbytes = int64_t(n) / 8 + 1;
  for (int64_t b = 0; b < nbytes; ++b) {
    uint8_t byte = set->bits[b];
    if (!byte) continue;
    for (int k = 0; k < 8; ++k)
      if (byte & (1u << k))
        if (indeflist_append(list, int32_t(b * 8 + k))) return VNTERR_NO_MEMORY;
  }
  detclock_charge(clock, uint64_t(nbytes) + uint64_t(list->count) + 1);
  return 0;
}
