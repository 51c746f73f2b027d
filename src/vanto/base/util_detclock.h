// Deterministic tick clock: work is counted in ticks, never in seconds.
#pragma once
#include <atomic>
#include <cstdint>

// Each clock fills its own 128-byte block so that threads counting on
// different clocks never share a cache line.
struct alignas(128) detclock {
  uint64_t count;
  int32_t shift;
  void *block;  // the allocation the clock was placed in (null for the dummy)
};

constexpr uint64_t DETCLOCK_UNIT = uint64_t(1) << 20;  // ticks per time unit
constexpr int DETCLOCK_STACK = 128;

struct detclockblock {
  detclock *current;
  detclock *owned;
  detclock *saved[DETCLOCK_STACK];
  int64_t depth;
};

// The dummy clock: charged by work that must not count, never read.
detclock *util_detclock_default();
inline bool detclock_is_dummy(const detclock *c) { return c == util_detclock_default(); }
int util_detclock_block_init(detclockblock *blk, detclock *parent_current);
void util_detclock_block_free(detclockblock *blk);
detclock *util_detclock_create(const detclock *tmpl);
void util_detclock_free(detclock **pp);
double util_ticks_to_units(uint64_t ticks);
uint64_t util_units_to_ticks(double units);

// Charges w units of work to a clock: adds w << (shift mod 64). Counts of
// team members are read by other threads that wait for their turn, so the
// addition is one atomic step.
inline void detclock_charge(detclock *c, uint64_t w) {
  if (c) std::atomic_ref<uint64_t>(c->count).fetch_add(w << (unsigned(c->shift) & 63u), std::memory_order_relaxed);
}
// Saves the current clock and makes the dummy clock current.
void detclock_push(detclockblock *blk);
// Restores the clock saved by the matching push.
void detclock_pop(detclockblock *blk);
