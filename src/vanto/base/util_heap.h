// Binary min-heap of items identified by 64-bit ids, each with a double key,
// with a position map so that any item's key can change and any item can be
// removed in logarithmic time. The plain family orders by key; the _by_id
// family orders by (key, id).
#pragma once
#include <cstdint>

#include "base/util_detclock.h"

struct heap64 {
  int64_t *heap;  // ids in heap order; children of p are 2p+1, 2p+2
  double *key;    // indexed by id
  int64_t *pos;   // indexed by id: position in heap, -1 once removed
  int64_t size;
  int64_t capacity;  // -1 when the arrays belong to the caller
};

struct heap64_pair {
  double key;
  int64_t id;
};

constexpr int64_t HEAP64_MAX_CAPACITY = 2305843009213693949LL;

heap64 *util_heap64_create(int64_t capacity, int *status);
void util_heap64_free(heap64 **hp);
void util_heap64_clear(heap64 *h);
int util_heap64_resize(heap64 *h, int64_t capacity);
void util_heap64_build(heap64 *h, int64_t n, int64_t *ids, double *keys, int64_t *positions);
int util_heap64_insert(heap64 *h, int64_t id, double key);
void util_heap64_update(heap64 *h, int64_t id, double key);
void util_heap64_remove(heap64 *h, int64_t id, double leave);
int util_heap64_insert_by_id(heap64 *h, int64_t id, double key);
void util_heap64_update_by_id(heap64 *h, int64_t id, double key);
void util_heap64_remove_by_id(heap64 *h, int64_t id, double leave);
int64_t util_heap64_bytes(const heap64 *h);
void util_heap64_export(const heap64 *h, heap64_pair *out, detclock *clock);
