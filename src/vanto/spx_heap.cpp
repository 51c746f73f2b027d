// Keyed binary min-heap with a position map. Two orders share one code:
// by key alone (an equal key never overtakes), and by (key, element index).
#include <climits>
#include <cstring>

#include "detclock.h"
#include "mem.h"
#include "spx_heap.h"

namespace {

// Keeps a set of integer elements with the smallest key at slot 0. The heap array maps slots to
// elements, while keys and pos are indexed by element; kh_place writes heap and pos together so
// that they stay inverse to each other. Insertion appends and moves up, whereas update and removal
// find the slot through pos and repair in both directions. The exported functions bind the shared
// templates to one of the two orders, and a heap must stay with the order it was built in, because
// each operation relies on the arrangement left by the one before.
struct order_key {
  static bool before(const keyheap32 *h, int a, int b) { return h->keys[a] < h->keys[b]; }
};
struct order_key_index {
  static bool before(const keyheap32 *h, int a, int b) {
    return h->keys[a] < h->keys[b] || (h->keys[a] == h->keys[b] && a < b);
  }
};

inline void kh_place(keyheap32 *h, int slot, int e) {
  h->heap[slot] = e;
  h->pos[e] = slot;
}

// The element is held aside while later parents drop into the gap, and is written once at the end.
// From slot 5 the path runs over slots 2 and 0.
template <class O> void kh_up(keyheap32 *h, int slot) {
  const int e = h->heap[slot];
  while (slot > 0) {
    const int parent = (slot - 1) / 2;
    if (!O::before(h, e, h->heap[parent])) break;
    kh_place(h, slot, h->heap[parent]);
    slot = parent;
  }
  kh_place(h, slot, e);
}

// Moves the element at the slot down: it changes places with the child that
// comes first (the right one between equals in the key order) while that
// child comes before it.
template <class O> void kh_down(keyheap32 *h, int slot) {
  const int e = h->heap[slot];
  for (;;) {
    const int l = 2 * slot + 1;
    if (l >= h->count) break;
    int c = l;
    if (l + 1 < h->count && !O::before(h, h->heap[l], h->heap[l + 1])) c = l + 1;
    if (!O::before(h, h->heap[c], e)) break;
    kh_place(h, slot, h->heap[c]);
    slot = c;
  }
  kh_place(h, slot, e);
}

int kh_grow_for(keyheap32 *h, int e) {
  // Capacity -1 marks arrays supplied by the caller, which are not grown; they must already have
  // room for e.
  if (h->capacity == -1 || e < h->capacity) return 0;
  // The size follows the element index, not the count, because keys and pos are indexed by
  // element. Element 100 asks for 121 places, element 0 for 1.
  const double want = 1.2 * double(e) + 1.0;
  return spx_keyheap_reserve(h, want >= double(INT_MAX) ? INT_MAX : int(want));
}

template <class O> int kh_insert(keyheap32 *h, int e, double key) {
  // Growth comes first, so a failure leaves the contents unchanged. Nothing checks whether e is
  // already present; inserting it twice would break the position map.
  if (int st = kh_grow_for(h, e)) return st;
  h->keys[e] = key;
  kh_place(h, h->count++, e);
  kh_up<O>(h, h->count - 1);
  return 0;
}

// The element moves up; then whatever element now holds its former slot
// moves down.
template <class O> void kh_update(keyheap32 *h, int e, double key) {
  const int slot = h->pos[e];
  h->keys[e] = key;
  // If the element rose, its former parent now holds the slot and belongs before everything below
  // it, so the second call leaves it there.
  kh_up<O>(h, slot);
  kh_down<O>(h, slot);
}

template <class O> void kh_remove(keyheap32 *h, int e, double key) {
  const int slot = h->pos[e];
  h->pos[e] = -1;
  // The key stays readable after the removal, and position -1 marks the element as absent.
  h->keys[e] = key;
  const int last = --h->count;
  if (slot == last) return;
  kh_place(h, slot, h->heap[last]);
  // The element filling the gap may come from another branch, so it can belong above the slot as
  // well as below it.
  kh_up<O>(h, slot);
  kh_down<O>(h, slot);
}

// Works directly in the caller's arrays. The keys of all listed elements must be set beforehand;
// only the listed elements get a position.
template <class O> void kh_build_over(keyheap32 *h, int n, int32_t *list, double *keys, int32_t *pos) {
  h->heap = list;
  h->keys = keys;
  h->pos = pos;
  h->capacity = -1;
  h->count = 0;
  for (int k = 0; k < n; ++k) {
    const int e = list[k];  // slot k is written only after it was read
    kh_place(h, h->count++, e);
    kh_up<O>(h, h->count - 1);
  }
}

}  // namespace

keyheap32 *spx_keyheap_create(int capacity, int *status) {
  *status = 1001;
  if (capacity < 0) return nullptr;
  auto *h = static_cast<keyheap32 *>(mem_calloc(1, sizeof(keyheap32)));
  if (!h) return nullptr;
  const size_t c = capacity > 0 ? size_t(capacity) : 0;
  h->heap = static_cast<int32_t *>(mem_alloc(c ? 4 * c : 1));
  // Zero capacity still requests one byte, so that a null result can be taken as failure.
  h->keys = static_cast<double *>(mem_alloc(c ? 8 * c : 1));
  h->pos = static_cast<int32_t *>(mem_alloc(c ? 4 * c : 1));
  if (!h->heap || !h->keys || !h->pos) {
    spx_keyheap_free(&h);
    return nullptr;
  }
  h->capacity = capacity;
  *status = 0;
  return h;
}

void spx_keyheap_free(keyheap32 **h) {
  if (!h || !*h) return;
  mem_free(&(*h)->heap);
  mem_free(&(*h)->keys);
  mem_free(&(*h)->pos);
  mem_free(h);
}

int spx_keyheap_reserve(keyheap32 *h, int capacity) {
  const size_t c = capacity > 0 ? size_t(capacity) : 1;
  void *p = mem_realloc(h->heap, 4 * c);
  if (!p) return 1001;
  // Each pointer is stored as soon as its array has moved, and the capacity only after all three
  // succeed, so a failure midway leaves valid pointers.
  h->heap = static_cast<int32_t *>(p);
  if (!(p = mem_realloc(h->keys, 8 * c))) return 1001;
  h->keys = static_cast<double *>(p);
  if (!(p = mem_realloc(h->pos, 4 * c))) return 1001;
  h->pos = static_cast<int32_t *>(p);
  h->capacity = capacity;
  return 0;
}

int spx_keyheap_insert(keyheap32 *h, int e, double key) { return kh_insert<order_key>(h, e, key); }
void spx_keyheap_update(keyheap32 *h, int e, double key) { kh_update<order_key>(h, e, key); }
void spx_keyheap_remove(keyheap32 *h, int e, double key) { kh_remove<order_key>(h, e, key); }
void spx_keyheap_build_over(keyheap32 *h, int n, int32_t *list, double *keys, int32_t *pos) {
  kh_build_over<order_key>(h, n, list, keys, pos);
}
int spx_keyheap_insert_tb(keyheap32 *h, int e, double key) { return kh_insert<order_key_index>(h, e, key); }
void spx_keyheap_update_tb(keyheap32 *h, int e, double key) { kh_update<order_key_index>(h, e, key); }
void spx_keyheap_remove_tb(keyheap32 *h, int e, double key) { kh_remove<order_key_index>(h, e, key); }
void spx_keyheap_build_over_tb(keyheap32 *h, int n, int32_t *list, double *keys, int32_t *pos) {
  kh_build_over<order_key_index>(h, n, list, keys, pos);
}

// Each element takes 4 + 8 + 4 bytes, so capacity 100 gives 1600; arrays supplied by the caller
// count as 0.
int64_t spx_keyheap_bytes(const keyheap32 *h) { return h ? 16 * int64_t(h->capacity > 0 ? h->capacity : 0) : 0; }

void spx_keyheap_export(const keyheap32 *h, keyheap_entry *out, detclock *clock) {
  // Entries come out in slot order: the first is the smallest, the rest are not sorted.
  for (int s = 0; s < h->count; ++s) {
    out[s].key = h->keys[h->heap[s]];
    out[s].elem = h->heap[s];
  }
  detclock_charge(clock, 3 * uint64_t(h->count) + 1);
}
