// Sift steps of the keyed binary min-heaps (heap64 and the simplex's
// keyheap32): one code for both index widths and both orders. A heap record
// H has `heap` (ids by slot; children of p are 2p+1 and 2p+2), `key` (by
// id), `pos` (by id: slot, -1 once removed) and `size`.
#pragma once
#include <cstdint>

// Order by key; sifting down takes the left child only when its key is
// strictly smaller, so ties go right and an equal key never overtakes.
struct heapcore_by_key {
  template <class H> static bool before(const H *h, int64_t a, int64_t b) { return h->key[a] < h->key[b]; }
};
// Order by (key, id).
struct heapcore_by_key_id {
  template <class H> static bool before(const H *h, int64_t a, int64_t b) {
    return h->key[a] < h->key[b] || (h->key[a] == h->key[b] && a < b);
  }
};

template <class H> inline void heapcore_place(H *h, int64_t p, int64_t id) {
  h->heap[p] = decltype(+h->heap[0])(id);
  h->pos[id] = decltype(+h->pos[0])(p);
}

// Moves the item at p up while it strictly precedes its parent; returns its
// final slot.
template <class O, class H> int64_t heapcore_sift_up(H *h, int64_t p) {
  const int64_t id = h->heap[p];
  while (p > 0) {
    const int64_t q = (p - 1) / 2;
    if (!O::before(h, id, h->heap[q])) break;
    heapcore_place(h, p, h->heap[q]);
    p = q;
  }
  heapcore_place(h, p, id);
  return p;
}

template <class O, class H> void heapcore_sift_down(H *h, int64_t p) {
  const int64_t id = h->heap[p];
  for (;;) {
    int64_t c = 2 * p + 1;
    if (c >= h->size) break;
    if (c + 1 < h->size && !O::before(h, h->heap[c], h->heap[c + 1])) ++c;
    if (!O::before(h, h->heap[c], id)) break;
    heapcore_place(h, p, h->heap[c]);
    p = c;
  }
  heapcore_place(h, p, id);
}

// Adds an id that is not in the heap (the arrays have room for it).
template <class O, class H> void heapcore_push(H *h, int64_t id, double key) {
  h->key[id] = key;
  heapcore_place(h, h->size, id);
  h->size++;
  heapcore_sift_up<O>(h, h->size - 1);
}

template <class O, class H> void heapcore_update(H *h, int64_t id, double key) {
  h->key[id] = key;
  heapcore_sift_down<O>(h, heapcore_sift_up<O>(h, h->pos[id]));
}

template <class O, class H> void heapcore_remove(H *h, int64_t id, double leave) {
  const int64_t p = h->pos[id];
  h->pos[id] = -1;
  h->key[id] = leave;
  h->size--;
  if (p == h->size) return;
  heapcore_place(h, p, h->heap[h->size]);
  heapcore_sift_down<O>(h, heapcore_sift_up<O>(h, p));
}

// Heap over the first n ids already listed in h->heap, inserted in list
// order (slot i is written only after it was read).
template <class O, class H> void heapcore_build(H *h, int64_t n) {
  h->size = 0;
  for (int64_t i = 0; i < n; i++) {
    const int64_t id = h->heap[i];
    heapcore_place(h, i, id);
    h->size = i + 1;
    heapcore_sift_up<O>(h, i);
  }
}
