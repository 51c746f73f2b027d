// The best-bound tracker.
#include "mip/mip_bestbound.h"

#include <new>

#include "base/mem.h"
#include "base/mt/thr.h"

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

bestbound *make(bestbound *parent, int *status) {
  void *p = mem_alloc(sizeof(bestbound));
  if (!p) {
    if (status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *b = new (p) bestbound;
  b->parent = parent;
  b->nslots = 1;
  b->inl.store(-1e75, relaxed);
  b->slots = &b->inl;
  b->round = 1e75;
  if (status) *status = 0;
  return b;
}

double min_slots(const bestbound *b) {
  double v = b->slots[0].load(relaxed);
  for (int32_t i = 1; i < b->nslots; ++i) {
    const double w = b->slots[i].load(relaxed);
    if (w < v) v = w;
  }
  return v;
}

void free_slots(bestbound *b) {
  if (b->nslots > 1) {
    for (int32_t i = 0; i < b->nslots; ++i) b->slots[i].~atomic();
    mem_free_raw(b->slots);
  }
  b->slots = &b->inl;
  b->nslots = 1;
}

}  // namespace

bestbound *mip_bestbound_create(int *status) { return make(nullptr, status); }
bestbound *mip_bestbound_create_child(bestbound *parent, int *status) { return make(parent, status); }

int mip_bestbound_resize(bestbound *b, int32_t n) {
  if (b->nslots == 1 && n <= 1) return 0;
  if (b->nslots > 1) {
    double v = min_slots(b);
    if (b->parent) {
      const double p = b->parent->slots[0].load(relaxed);
      if (p < v) v = p;
    }
    free_slots(b);
    b->inl.store(v, relaxed);
  }
  if (n > 1) {
    void *p = mem_alloc(sizeof(std::atomic<double>) * size_t(n));
    if (!p) return VNTERR_NO_MEMORY;
    auto *s = static_cast<std::atomic<double> *>(p);
    const double v = b->inl.load(relaxed);
    for (int32_t i = 0; i < n; ++i) new (&s[i]) std::atomic<double>(v);
    b->slots = s;
    b->nslots = n;
  }
  return 0;
}

void mip_bestbound_free(bestbound **bp) {
  if (!bp || !*bp) return;
  bestbound *b = *bp;
  free_slots(b);
  b->~bestbound();
  mem_free_raw(b);
  *bp = nullptr;
}

void mip_bestbound_set(bestbound *b, int32_t i, double v) { b->slots[i].store(v, relaxed); }

double mip_bestbound_min_own(const bestbound *b) { return min_slots(b); }

double mip_bestbound_min(const bestbound *b) {
  double v = min_slots(b);
  if (b->parent) {
    const double p = b->parent->slots[0].load(relaxed);
    if (p < v) v = p;
  }
  return v;
}

void mip_bestbound_fill(bestbound *b, double v) {
  for (int32_t i = 0; i < b->nslots; ++i) b->slots[i].store(v, relaxed);
}

// Each round of turns starts afresh with thread 0's value and ends with the
// minimum over all threads. The minimum is gathered in the parent's private
// round field and stored into the parent's slot once, by the last thread of
// the round: a reader never sees the partial minimum of the first threads,
// which could lie above the true bound and close a gap too early.
void mip_bestbound_publish(bestbound *b, eventring *ring, int32_t a, double v) {
  if (!b->parent || !ring) return;
  b->slots[0].store(v, relaxed);
  thr_ring_wait(ring, a);
  bestbound *p = b->parent;
  const double own = b->inl.load(relaxed);
  if (a == 0) {
    p->round = own < 1e75 ? own : 1e75;
  } else if (own < p->round) {
    p->round = own;
  }
  if (a == ring->n - 1) p->inl.store(p->round, relaxed);
  thr_ring_pass(ring, a);
}
