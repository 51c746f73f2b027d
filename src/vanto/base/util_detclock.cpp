#include "base/util_detclock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>

#include "base/mem.h"

namespace {
// The process-wide dummy clock. Many threads may charge it at once; its count
// is never read, so each thread gets its own copy to keep those charges free
// of data races (per-thread infrastructure).
thread_local detclock t_dummy{0, 0, nullptr, 0, 0};
}  // namespace

detclock *util_detclock_default() { return &t_dummy; }

// The sleep of a waiter is a futex wait on the clock's wake counter: a wake
// moves the counter first, so a waiter that read it before the wake never
// sleeps through it.
void detclock_wake(detclock *c) {
  std::atomic_ref<uint64_t>(c->waitmark).store(0, std::memory_order_seq_cst);
  std::atomic_ref<uint32_t>(c->wakes).fetch_add(1, std::memory_order_seq_cst);
  syscall(SYS_futex, &c->wakes, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void detclock_wait_until(detclock *c, uint64_t mark) {
  if (mark == 0) mark = 1;
  std::atomic_ref<uint64_t> count(c->count), waitmark(c->waitmark);
  const uint32_t seen = std::atomic_ref<uint32_t>(c->wakes).load(std::memory_order_seq_cst);
  // The lowest mark of all waiters is the one the clock watches; each
  // waiter woken early reads the count and waits again.
  for (uint64_t m = waitmark.load(std::memory_order_seq_cst);;) {
    if (m != 0 && m <= mark) break;
    if (waitmark.compare_exchange_weak(m, mark, std::memory_order_seq_cst)) break;
  }
  if (count.load(std::memory_order_seq_cst) >= mark) return;
  const timespec limit{0, 1000000};
  syscall(SYS_futex, &c->wakes, FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
}

detclock *util_detclock_create(const detclock *tmpl) {
  // Over-allocate through the memory layer and align by hand; the clock keeps
  // the address of its block for the free.
  void *blk = mem_alloc(sizeof(detclock) + alignof(detclock) - 1);
  if (!blk) return nullptr;
  uintptr_t a = (reinterpret_cast<uintptr_t>(blk) + alignof(detclock) - 1) & ~uintptr_t(alignof(detclock) - 1);
  detclock *c = new (reinterpret_cast<void *>(a)) detclock{};
  c->block = blk;
  if (tmpl) {
    c->count = tmpl->count;
    c->shift = tmpl->shift;
    c->surcharge = tmpl->surcharge;
  }
  return c;
}

void util_detclock_free(detclock **pp) {
  if (pp && *pp) {
    void *blk = (*pp)->block;
    *pp = nullptr;
    if (blk) mem_free(&blk);
  }
}

int util_detclock_block_init(detclockblock *blk, detclock *parent_current) {
  std::memset(blk, 0, sizeof(*blk));
  if (parent_current) {
    blk->current = parent_current;
    return 0;
  }
  detclock *c = util_detclock_create(nullptr);
  if (!c) return VNTERR_NO_MEMORY;
  blk->owned = c;
  blk->current = c;
  return 0;
}

void util_detclock_block_free(detclockblock *blk) {
  if (!blk) return;
  util_detclock_free(&blk->owned);
  std::memset(blk, 0, sizeof(*blk));
}

double util_ticks_to_units(uint64_t ticks) { return double(ticks) * (1.0 / double(DETCLOCK_UNIT)); }

uint64_t util_units_to_ticks(double units) {
  double t = units * double(DETCLOCK_UNIT);
  if (!(t < 18446744073709551616.0)) return UINT64_MAX;
  if (t <= 0) return 0;
  return uint64_t(t);
}

void detclock_push(detclockblock *blk) {
  if (!blk || !blk->current) return;
  if (blk->depth < DETCLOCK_STACK) blk->saved[blk->depth] = blk->current;
  blk->depth++;
  blk->current = util_detclock_default();
}

void detclock_pop(detclockblock *blk) {
  if (!blk || !blk->current || blk->depth <= 0) return;
  blk->depth--;
  if (blk->depth < DETCLOCK_STACK) blk->current = blk->saved[blk->depth];
}
