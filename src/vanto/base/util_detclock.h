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
  // A thread that waits for the count to reach a mark (a member of a
  // deterministic team waiting for its turn) sleeps on `wakes`; the charge
  // that reaches `waitmark` (0: nobody waits) wakes it.
  uint64_t waitmark = 0;
  uint32_t wakes = 0;
  // Above 0: every charge also adds its increment shifted right by this
  // much (2: a quarter more), for work whose ticks run slow against the
  // clocks it meets at the deterministic exchanges.
  int32_t surcharge = 0;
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

// Wakes every thread asleep in detclock_wait_until on the clock.
void detclock_wake(detclock *c);
// Sleeps until the count of c may have reached `mark` (at least 1): the
// charge or count change that reaches it wakes the sleeper; a change written
// without detclock_charge or detclock_set is seen after at most a
// millisecond. Returns at once when the count is there already; the caller
// reads the count again.
void detclock_wait_until(detclock *c, uint64_t mark);
// Called after the count changed: wakes the sleepers whose mark it reached.
inline void detclock_count_moved(detclock *c, uint64_t now) {
  const uint64_t mark = std::atomic_ref<uint64_t>(c->waitmark).load(std::memory_order_seq_cst);
  if (mark != 0 && now >= mark) detclock_wake(c);
}

// Charges w units of work to a clock: adds w << (shift mod 64), and that
// shifted right by the surcharge when the clock has one. Counts of
// team members are read by other threads that wait for their turn, so the
// addition is one atomic step (and wakes them when it reaches their mark).
inline void detclock_charge(detclock *c, uint64_t w) {
  if (!c) return;
  uint64_t inc = w << (unsigned(c->shift) & 63u);
  if (c->surcharge > 0) inc += inc >> (unsigned(c->surcharge) & 63u);
  detclock_count_moved(c, std::atomic_ref<uint64_t>(c->count).fetch_add(inc, std::memory_order_seq_cst) + inc);
}
// Sets the count (a change other threads may wait for).
inline void detclock_set(detclock *c, uint64_t v) {
  std::atomic_ref<uint64_t>(c->count).store(v, std::memory_order_seq_cst);
  detclock_count_moved(c, v);
}
// Saves the current clock and makes the dummy clock current.
void detclock_push(detclockblock *blk);
// Restores the clock saved by the matching push.
void detclock_pop(detclockblock *blk);
