#include "base/util_detclock.h"

#include <cstring>
#include <new>
#include <cstdint>

#include "base/mem.h"

namespace {
// The process-wide dummy clock. Many threads may charge it at once; its count
// is never read, so each thread gets its own copy to keep those charges free
// of data races.
thread_local detclock t_dummy{0, 0, nullptr};
}  // namespace

detclock *util_detclock_default() { return &t_dummy; }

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
  if (!c) return 1001;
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
