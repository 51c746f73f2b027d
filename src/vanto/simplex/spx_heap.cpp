// Keyed min-heap of 32-bit elements with a position map, binary on the key
// and 4-ary on (key, element index); the sift steps are those of every
// keyed heap (util_heap_core.h).
#include <climits>
#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_heap_core.h"
#include "simplex/spx_heap.h"

namespace {

using order_key = heapcore_by_key;
using order_key_index = heapcore_by_key_id;
// Arity of the heaps on (key, element index). The order is total, so the
// top, the only slot their users read, is the same at every arity; four
// children a slot halve the levels a sift passes (an update of the dual
// pricing's infeasibility set sifts up, then down).
constexpr int TB_ARITY = 4;

int kh_grow_for(keyheap32 *h, int e) {
  if (h->capacity == -1 || e < h->capacity) return 0;
  const double want = 1.2 * double(e) + 1.0;
  return spx_keyheap_reserve(h, want >= double(INT_MAX) ? INT_MAX : int(want));
}

template <class O, int D = 2> int kh_insert(keyheap32 *h, int e, double key) {
  if (int st = kh_grow_for(h, e)) return st;
  heapcore_push<O, D>(h, e, key);
  return 0;
}

template <class O, int D = 2> void kh_build_over(keyheap32 *h, int n, int32_t *list, double *keys, int32_t *pos) {
  h->heap = list;
  h->key = keys;
  h->pos = pos;
  h->capacity = -1;
  heapcore_build<O, D>(h, n);
}

}  // namespace

keyheap32 *spx_keyheap_create(int capacity, int *status) {
  *status = VNTERR_NO_MEMORY;
  if (capacity < 0) return nullptr;
  auto *h = static_cast<keyheap32 *>(mem_calloc(1, sizeof(keyheap32)));
  if (!h) return nullptr;
  const size_t c = capacity > 0 ? size_t(capacity) : 0;
  h->heap = static_cast<int32_t *>(mem_alloc(c ? 4 * c : 1));
  h->key = static_cast<double *>(mem_alloc(c ? 8 * c : 1));
  h->pos = static_cast<int32_t *>(mem_alloc(c ? 4 * c : 1));
  if (!h->heap || !h->key || !h->pos) {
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
  mem_free(&(*h)->key);
  mem_free(&(*h)->pos);
  mem_free(h);
}

int spx_keyheap_reserve(keyheap32 *h, int capacity) {
  const size_t c = capacity > 0 ? size_t(capacity) : 1;
  void *p = mem_realloc(h->heap, 4 * c);
  if (!p) return VNTERR_NO_MEMORY;
  h->heap = static_cast<int32_t *>(p);
  if (!(p = mem_realloc(h->key, 8 * c))) return VNTERR_NO_MEMORY;
  h->key = static_cast<double *>(p);
  if (!(p = mem_realloc(h->pos, 4 * c))) return VNTERR_NO_MEMORY;
  h->pos = static_cast<int32_t *>(p);
  h->capacity = capacity;
  return 0;
}

int spx_keyheap_insert(keyheap32 *h, int e, double key) { return kh_insert<order_key>(h, e, key); }
void spx_keyheap_update(keyheap32 *h, int e, double key) { heapcore_update<order_key>(h, e, key); }
void spx_keyheap_remove(keyheap32 *h, int e, double key) { heapcore_remove<order_key>(h, e, key); }
void spx_keyheap_build_over(keyheap32 *h, int n, int32_t *list, double *keys, int32_t *pos) {
  kh_build_over<order_key>(h, n, list, keys, pos);
}
int spx_keyheap_insert_tb(keyheap32 *h, int e, double key) { return kh_insert<order_key_index, TB_ARITY>(h, e, key); }
void spx_keyheap_update_tb(keyheap32 *h, int e, double key) { heapcore_update<order_key_index, TB_ARITY>(h, e, key); }
void spx_keyheap_remove_tb(keyheap32 *h, int e, double key) { heapcore_remove<order_key_index, TB_ARITY>(h, e, key); }
void spx_keyheap_build_over_tb(keyheap32 *h, int n, int32_t *list, double *keys, int32_t *pos) {
  kh_build_over<order_key_index, TB_ARITY>(h, n, list, keys, pos);
}

int64_t spx_keyheap_bytes(const keyheap32 *h) { return h ? 16 * int64_t(h->capacity > 0 ? h->capacity : 0) : 0; }

void spx_keyheap_export(const keyheap32 *h, keyheap_entry *out, detclock *clock) {
  for (int s = 0; s < h->size; ++s) {
    out[s].key = h->key[h->heap[s]];
    out[s].elem = h->heap[s];
  }
  detclock_charge(clock, 3 * uint64_t(h->size) + 1);
}
