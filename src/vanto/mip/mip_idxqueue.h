// A first-in first-out ring of small integer indices in which each index
// stands at most once (`indexqueue`): the work list of bound propagation
// and conflict checking. The ring and the membership flags belong to the
// caller (a search context or a reused record), so no queue operation
// allocates.
//
// Push does not test the flag: the caller tests it first. A caller may keep
// an index flagged while it processes it (it sets and clears the flag
// itself) so that the index is not queued again meanwhile.
#pragma once
#include <cstdint>

struct detclock;

struct indexqueue {
  int32_t head;      // ring position of the oldest index
  int32_t count;     // queued indices
  int32_t capacity;  // ring and flag size; indices lie in 0 .. capacity - 1
  int32_t *ring;     // borrowed
  int32_t *flags;    // borrowed: flags[i] = 1 while i is queued
};

// Takes the arrays, empties the queue and zeroes all flags.
void mipbr_queue_init(indexqueue *q, int32_t capacity, int32_t *ring, int32_t *flags, detclock *clock);

inline void mipbr_queue_push(indexqueue *q, int32_t index) {
  q->flags[index] = 1;
  int64_t pos = int64_t(q->head) + q->count;
  if (pos >= q->capacity) pos -= q->capacity;
  q->ring[pos] = index;
  ++q->count;
}

inline int32_t mipbr_queue_pop(indexqueue *q) {
  const int32_t index = q->ring[q->head];
  if (++q->head == q->capacity) q->head = 0;
  --q->count;
  q->flags[index] = 0;
  return index;
}

// Empties the queue: a queue holding fewer than a third of its capacity
// clears the flags of its own indices, a fuller one zeroes all flags.
void mipbr_queue_clear(indexqueue *q, detclock *clock);

// Takes over arrays the caller has grown to `capacity` with their old
// contents kept; the wrapped part of the ring is moved so that the queue
// keeps its order. Shrinking only takes the arrays.
void mipbr_queue_resize(indexqueue *q, int32_t capacity, int32_t *ring, int32_t *flags, detclock *clock);
