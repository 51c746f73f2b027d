// The index queue of propagation and conflict checking.
#include "mip/mip_idxqueue.h"

#include <algorithm>
#include <cstring>

#include "base/util_detclock.h"

void mipbr_queue_init(indexqueue *q, int32_t capacity, int32_t *ring, int32_t *flags, detclock *clock) {
  q->head = 0;
  q->count = 0;
  q->capacity = capacity;
  q->ring = ring;
  q->flags = flags;
  if (capacity > 0) std::memset(flags, 0, sizeof(int32_t) * size_t(capacity));
  detclock_charge(clock, uint64_t(capacity / 2) + 1);
}

void mipbr_queue_clear(indexqueue *q, detclock *clock) {
  if (q->count < q->capacity / 3) {
    // Walk the ring from the head to its end, then the wrapped part.
    const int32_t first = std::min(q->count, q->capacity - q->head);
    for (int32_t k = 0; k < first; ++k) q->flags[q->ring[q->head + k]] = 0;
    for (int32_t k = 0; k < q->count - first; ++k) q->flags[q->ring[k]] = 0;
    detclock_charge(clock, 2 * uint64_t(q->count) + 2);
  } else {
    if (q->capacity > 0) std::memset(q->flags, 0, sizeof(int32_t) * size_t(q->capacity));
    detclock_charge(clock, uint64_t(q->capacity / 2) + 1);
  }
  q->head = 0;
  q->count = 0;
}

void mipbr_queue_resize(indexqueue *q, int32_t capacity, int32_t *ring, int32_t *flags, detclock *clock) {
  const int32_t old = q->capacity;
  q->capacity = capacity;
  q->ring = ring;
  q->flags = flags;
  if (capacity <= old) return;
  std::memset(flags + old, 0, sizeof(int32_t) * size_t(capacity - old));
  const int64_t end = int64_t(q->head) + q->count;
  int64_t moved = 0;
  if (end > old) {
    // Wrapped part: positions 0 .. end - old - 1. Its first entries go to
    // the new room after the old end, the rest shift down to position 0.
    const int64_t wrapped = end - old;
    const int64_t up = std::min<int64_t>(capacity, end) - old;
    std::memmove(ring + old, ring, sizeof(int32_t) * size_t(up));
    if (wrapped > up) std::memmove(ring, ring + up, sizeof(int32_t) * size_t(wrapped - up));
    moved = wrapped;
  }
  detclock_charge(clock, uint64_t(capacity - old) / 2 + 3 + 2 * uint64_t(moved));
}
