// The best-bound tracker: the smallest objective bound (minimisation form)
// that the search can still guarantee. One slot per thread in an
// opportunistic parallel search; deterministic workers own child trackers
// that publish into their parent in thread order. -1e75 means no bound.
//
// Slots are relaxed atomics with a single writer each; the parent's inline
// slot is written only inside a thread's turn on the turn ring.
#pragma once
#include <atomic>
#include <cstdint>

struct eventring;

struct bestbound {
  bestbound *parent;
  int32_t nslots;
  std::atomic<double> inl;
  std::atomic<double> *slots;  // &inl while nslots is 1
  double round;                // minimum of the current round of publications
};

bestbound *mip_bestbound_create(int *status);
bestbound *mip_bestbound_create_child(bestbound *parent, int *status);
int mip_bestbound_resize(bestbound *b, int32_t n);
void mip_bestbound_free(bestbound **b);
void mip_bestbound_set(bestbound *b, int32_t i, double v);
double mip_bestbound_min_own(const bestbound *b);
double mip_bestbound_min(const bestbound *b);
void mip_bestbound_fill(bestbound *b, double v);
// Publishes v for thread a of n on ring (see the .cpp for the round rule).
void mip_bestbound_publish(bestbound *b, eventring *ring, int32_t a, double v);
