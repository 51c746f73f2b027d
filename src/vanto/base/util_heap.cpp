// Heap with 64-bit ids. Both families share the sift steps; they differ only
// in the order (a policy type below).
#include "base/util_heap.h"

#include "base/mem.h"
#include "base/util_heap_core.h"

namespace {

using by_key = heapcore_by_key;
using by_key_id = heapcore_by_key_id;

// Reallocates the three arrays to cap entries. On a failure the arrays that
// could be reallocated keep their new blocks, and the capacity becomes the
// smaller of the old and the new one, which every array still holds.
int heap_realloc(heap64 *h, int64_t cap) {
  size_t n = size_t(cap);
  int st = 0;
  if (void *p = mem_realloc(h->heap, n * 8))
    h->heap = static_cast<int64_t *>(p);
  else
    st = VNTERR_NO_MEMORY;
  if (void *p = mem_realloc(h->key, n * 8))
    h->key = static_cast<double *>(p);
  else
    st = VNTERR_NO_MEMORY;
  if (void *p = mem_realloc(h->pos, n * 8))
    h->pos = static_cast<int64_t *>(p);
  else
    st = VNTERR_NO_MEMORY;
  if (st == 0 || cap < h->capacity) h->capacity = cap;
  return st;
}

// The id must not be in the heap already; this is not checked. With arrays of the caller (capacity
// -1) nothing grows, so they must have room for the id.
template <class Order> int heap_insert(heap64 *h, int64_t id, double key) {
  if (!h) return VNTERR_NULL_POINTER;
  if (id < 0) return VNTERR_INDEX_RANGE;
  if (h->capacity >= 0 && id >= h->capacity) {
    // Capacity is counted in ids rather than items, since key and pos are indexed by id: id 100
    // grows the arrays to 121 even in an empty heap. For huge ids the double may round, hence the
    // test against id below.
    double want = double(id) * 1.2 + 1.0;
    int64_t cap = want > 9.2233720368547758e18 ? id : int64_t(want);
    if (cap > HEAP64_MAX_CAPACITY || cap <= id) return VNTERR_NO_MEMORY;
    int st = heap_realloc(h, cap);
    if (st) return st;
  }
  heapcore_push<Order>(h, id, key);
  return 0;
}

}  // namespace

// HEAP64_MAX_CAPACITY keeps capacity x 8 within 64 bits. A capacity outside the range is reported
// as VNTERR_NO_MEMORY too.
heap64 *util_heap64_create(int64_t capacity, int *status) {
  int st = 0;
  auto *h = static_cast<heap64 *>(mem_calloc(1, sizeof(heap64)));
  if (capacity < 0 || capacity > HEAP64_MAX_CAPACITY || !h) {
    st = VNTERR_NO_MEMORY;
  } else {
    size_t n = size_t(capacity) * 8;
    h->heap = static_cast<int64_t *>(mem_alloc(n));
    h->key = static_cast<double *>(mem_alloc(n));
    h->pos = static_cast<int64_t *>(mem_alloc(n));
    h->capacity = capacity;
    if (!h->heap || !h->key || !h->pos) st = VNTERR_NO_MEMORY;
  }
  if (st) util_heap64_free(&h);
  if (status) *status = st;
  return h;
}

void util_heap64_free(heap64 **hp) {
  if (!hp || !*hp) return;
  heap64 *h = *hp;
  if (h->capacity >= 0) {
    mem_free(&h->heap);
    mem_free(&h->key);
    mem_free(&h->pos);
  }
  mem_free(hp);
}

// Only the size is reset: pos keeps the old slots, so after this it does not tell which ids are in
// the heap.
void util_heap64_clear(heap64 *h) {
  if (h) h->size = 0;
}

// Can shrink as well as grow. No id at or above the new capacity may be in the heap, because its
// key and position would be cut off.
int util_heap64_resize(heap64 *h, int64_t capacity) {
  if (!h) return VNTERR_NULL_POINTER;
  // Arrays of the caller are never reallocated here.
  if (h->capacity < 0 || capacity < 0) return VNTERR_BAD_ARGUMENT;
  if (capacity > HEAP64_MAX_CAPACITY) return VNTERR_NO_MEMORY;
  return heap_realloc(h, capacity);
}

// Turns the caller's arrays into a heap in place: ids is reordered, and positions is filled in for
// the listed ids. The ids must be distinct, and the arrays must outlive their use here;
// util_heap64_free leaves them alone.
void util_heap64_build(heap64 *h, int64_t n, int64_t *ids, double *keys, int64_t *positions) {
  if (!h) return;
  if (h->capacity >= 0) {
    mem_free(&h->heap);
    mem_free(&h->key);
    mem_free(&h->pos);
  }
  h->heap = ids;
  h->key = keys;
  h->pos = positions;
  h->capacity = -1;
  heapcore_build<by_key>(h, n);
}

int util_heap64_insert(heap64 *h, int64_t id, double key) { return heap_insert<by_key>(h, id, key); }
// The id must be in the heap, since its slot is read from pos unchecked. A heap used through the
// _by_id calls should be filled through them as well: the plain calls and util_heap64_build ignore
// ids on equal keys.
void util_heap64_update(heap64 *h, int64_t id, double key) { heapcore_update<by_key>(h, id, key); }
// The value of leave stays in the key array as the key of the removed id, where it can still be
// read.
void util_heap64_remove(heap64 *h, int64_t id, double leave) { heapcore_remove<by_key>(h, id, leave); }
int util_heap64_insert_by_id(heap64 *h, int64_t id, double key) { return heap_insert<by_key_id>(h, id, key); }
void util_heap64_update_by_id(heap64 *h, int64_t id, double key) { heapcore_update<by_key_id>(h, id, key); }
void util_heap64_remove_by_id(heap64 *h, int64_t id, double leave) { heapcore_remove<by_key_id>(h, id, leave); }

int64_t util_heap64_bytes(const heap64 *h) { return h && h->capacity > 0 ? 24 * h->capacity : 0; }

// Writes the pairs in heap order, not sorted; only the first is known to be the smallest. The
// output needs room for size pairs.
void util_heap64_export(const heap64 *h, heap64_pair *out, detclock *clock) {
  int64_t n = h ? h->size : 0;
  for (int64_t p = 0; p < n; p++) out[p] = {h->key[h->heap[p]], h->heap[p]};
  detclock_charge(clock, 3 * uint64_t(n) + 1);
}
