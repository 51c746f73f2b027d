// Small containers of the sparse indefinite LDL' solver: a binary search that
// also reports the insertion point, a growable list of ints (update lists and
// the factorization's lists) and a bit set that counts its members. Work is
// charged to the tick clock passed in (may be null).
#pragma once
#include <cstdint>

struct detclock;

// Searches key among values[0..length) (ascending). Returns the index of an
// equal entry with *notfound = 0, or the number of entries smaller than key
// with *notfound = 1. Charges probes + 1 ticks.
int indef_binsearch(int32_t key, const int32_t *values, int32_t length, int *notfound, detclock *clock);

// A list of ints in insertion order; a list made by indeflist_create or
// indeflist_reset has room for at least 16 values.
struct indeflist {
  int32_t count;
  int32_t *values;
  int64_t capacity;  // in entries
};

constexpr int64_t INDEFLIST_MINCAP = 16;

// An empty list of capacity 16 into *handle; on failure *handle is null. 0 or 1001.
int indeflist_create(indeflist **handle);
// Frees the values and the record and nulls the handle (an empty handle stays).
void indeflist_free(indeflist **handle);
// Empties the list; unless the capacity already equals `capacity` the values
// get fresh storage of max(capacity, 16) entries (1001 leaves capacity 0 and
// no storage).
int indeflist_reset(indeflist *list, int64_t capacity);
// Appends v, doubling the capacity of a full list (a list without room gets
// 16). On failure the list keeps its values and capacity. 0 or 1001.
int indeflist_append(indeflist *list, int32_t v);
// 0 when the list is not empty and its last value is v, else -1.
int indeflist_last_is(const indeflist *list, int32_t v);
void indeflist_get(const indeflist *list, const int32_t **values, int32_t *count);
// Replaces target's storage by a copy of source's values (count and capacity
// := source's count). Charges count + 1 ticks. A failure leaves the target
// without storage, its count and capacity unchanged. 0 or 1001.
int indeflist_copy(indeflist *target, const indeflist *source, detclock *clock);

// A set of ints below a universe size n: bit v of byte v/8 (least
// significant bit first) is member v; n/8 + 1 bytes.
struct indefset {
  uint8_t *bits;
  int32_t count;   // members
  int64_t nbytes;  // n/8 + 1
};

int indefset_create(indefset **handle, int32_t n);
void indefset_free(indefset **handle);
// Sets bit v; the member count grows only when the bit was clear.
void indefset_add(indefset *set, int32_t v);
// indefset_add for every value of the list, in order.
void indefset_add_list(const indeflist *list, indefset *set, detclock *clock);
// Empties the set: when a member list (exactly the members) is given and
// count * 8 is below the byte length n/8 + 1, the listed bits are flipped,
// otherwise all bytes are zeroed.
void indefset_clear(indefset *set, int32_t n, const int32_t *members, int32_t count, detclock *clock);

// Rebuilds the list from the set (members ascending). Nothing is done when
// the list's count already equals the member count. 0 or 1001.
int indeflist_from_set(indeflist *list, const indefset *set, int32_t n, detclock *clock);
