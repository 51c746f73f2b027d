// Sift steps of the keyed min-heaps (heap64 and the simplex's keyheap32):
// one code for both index widths, both orders and every arity D (binary by
// default). A heap record H has `heap` (ids by slot; children of p are
// Dp+1 to Dp+D), `key` (by id), `pos` (by id: slot, -1 once removed) and
// `size`.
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
template <class O, int D = 2, class H> int64_t heapcore_sift_up(H *h, int64_t p) {
  const int64_t id = h->heap[p];
  while (p > 0) {
    const int64_t q = (p - 1) / D;
    if (!O::before(h, id, h->heap[q])) break;
    heapcore_place(h, p, h->heap[q]);
    p = q;
  }
  heapcore_place(h, p, id);
  return p;
}

// The child taken is the first that no later child precedes (of two equal
// ones the later).
template <class O, int D = 2, class H> void heapcore_sift_down(H *h, int64_t p) {
  const int64_t id = h->heap[p];
  for (;;) {
    const int64_t first = D * p + 1;
    if (first >= h->size) break;
    const int64_t end = first + D < h->size ? first + D : h->size;
    int64_t c = first;
    for (int64_t k = first + 1; k < end; ++k)
      if (!O::before(h, h->heap[c], h->heap[k])) c = k;
    if (!O::before(h, h->heap[c], id)) break;
    heapcore_place(h, p, h->heap[c]);
    p = c;
  }
  heapcore_place(h, p, id);
}

// Adds an id that is not in the heap (the arrays have room for it).
template <class O, int D = 2, class H> void heapcore_push(H *h, int64_t id, double key) {
  h->key[id] = key;
  heapcore_place(h, h->size, id);
  h->size++;
  heapcore_sift_up<O, D>(h, h->size - 1);
}

template <class O, int D = 2, class H> void heapcore_update(H *h, int64_t id, double key) {
  h->key[id] = key;
  heapcore_sift_down<O, D>(h, heapcore_sift_up<O, D>(h, h->pos[id]));
}

template <class O, int D = 2, class H> void heapcore_remove(H *h, int64_t id, double leave) {
  const int64_t p = h->pos[id];
  h->pos[id] = -1;
  h->key[id] = leave;
  h->size--;
  if (p == h->size) return;
  heapcore_place(h, p, h->heap[h->size]);
  heapcore_sift_down<O, D>(h, heapcore_sift_up<O, D>(h, p));
}

// Heap over the first n ids already listed in h->heap, inserted in list
// order (slot i is written only after it was read).
template <class O, int D = 2, class H> void heapcore_build(H *h, int64_t n) {
  h->size = 0;
  for (int64_t i = 0; i < n; i++) {
    const int64_t id = h->heap[i];
    heapcore_place(h, i, id);
    h->size = i + 1;
    heapcore_sift_up<O, D>(h, i);
  }
}
