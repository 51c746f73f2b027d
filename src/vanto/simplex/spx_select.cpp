// Pricing candidate selector: each pick either scans all elements or takes
// the top of a heap kept over the candidates, by a decaying average of how
// many priced values change per pick.
#include <cstring>

#include "base/util_detclock.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_heap.h"

namespace {

// Rounds up to a multiple of 16: 1 gives 16, 16 stays, 17 gives 32. Each array in the block thus
// starts at a multiple of 16 bytes from its beginning.
inline int64_t round16(int64_t n) { return (n + 15) / 16 * 16; }

inline double cs_weight(const candselect *s, int i) { return s->bias ? s->bias->weights[i] : 1.0; }

// Leaves pos and keys outdated. They must not be read again until a pick has rebuilt the heap,
// which rewrites both for all n elements.
inline void cs_empty_heap(candselect *s) { s->heap.size = 0; }

// The mode rule every update applies first; true when the update goes on
// in heap mode.
bool cs_mode_rule(candselect *s, int c, bool bounded) {
  s->total += c;
  if (s->mode == CANDSEL_RESET) {
    s->rebuild = 1;
    cs_empty_heap(s);
    s->mode = CANDSEL_SCAN;
    return false;
  }
  // Below 10 picks the average says too little, so the mode stays as it is.
  if (s->calls >= 10) {
    if (s->calls >= 100) {
      // Halving both numbers keeps their ratio but lets older picks fade.
      s->total *= 0.5;
      s->calls /= 2;
    }
    // An empty heap adds n for the rebuild it would need. With n = 1000, total 500, 20 calls and
    // an empty heap, the average is 1500 / 20 = 75, and 1000 > 750 selects the heap.
    const double avg = (s->total + (s->heap.size == 0 ? s->n : 0)) / double(s->calls);
    // Two thresholds keep the mode from flipping back and forth. For n = 1000 the heap is entered
    // below an average of 100 and left only at 200 or more.
    const bool heap = s->n > 10.0 * avg || (s->mode == CANDSEL_HEAP && s->n > 5.0 * avg);
    s->mode = heap ? CANDSEL_HEAP : CANDSEL_SCAN;
  }
  if (s->mode == CANDSEL_SCAN) {
    cs_empty_heap(s);
    // The bounded pick decides by this flag whether to build its heap, while the other picks go by
    // an empty heap, so only the bounded kind must set it here.
    if (bounded) s->rebuild = 1;
    return false;
  }
  return true;
}

// A pick that finds nothing puts the selector back to a fresh scan.
int cs_result(candselect *s, int r) {
  if (r < 0) {
    s->calls = 0;
    s->total = 0;
    s->mode = CANDSEL_SCAN;
    s->rebuild = 1;
  }
  return r;
}

// Heap-mode update of the weighted and ratio kinds: key(i) < 0 for
// candidates (v_i < 0), the others leave the heap.
template <class K>
void cs_update_keys(candselect *s, const double *v, int c, const int32_t *list, detclock *clock, K &&key) {
  // With an empty heap there is nothing to maintain: the next heap-mode pick builds it from the
  // current values.
  if (!cs_mode_rule(s, c, false) || s->heap.size == 0) return;
  for (int k = 0; k < c; ++k) {
    const int i = list[k];
    if (v[i] >= 0) {
      if (s->pos[i] >= 0) spx_keyheap_remove(&s->heap, i, 0.0);
    } else if (s->pos[i] >= 0) {
      spx_keyheap_update(&s->heap, i, key(i));
    } else {
      spx_keyheap_insert(&s->heap, i, key(i));
    }
  }
  detclock_charge(clock, 3 * uint64_t(c) + 1);
}

// Pick of the weighted and ratio kinds. key(i) gives the key, cand(i)
// whether i is a candidate; ratio_work selects the ratio kind's counts and
// its 0 key for non-candidates.
template <class K, class C> int cs_pick_keys(candselect *s, detclock *clock, bool ratio, K &&key, C &&cand) {
  const int n = s->n;
  // The first pick after a restart or reset counts as if all n values had changed.
  if (s->rebuild) {
    s->total += n;
    s->rebuild = 0;
  }
  ++s->calls;
  if (s->mode != CANDSEL_HEAP) {
    int best = -1;
    // Starting from 0 admits only negative keys, and the strict test gives ties to the lowest
    // index.
    double top = 0.0;
    for (int i = 0; i < n; ++i) {
      const double k = key(i);
      if (k < top) {
        top = k;
        best = i;
      }
    }
    detclock_charge(clock, (ratio ? 2 : 1) * uint64_t(n) + 1);
    return cs_result(s, best);
  }
  // The heap's storage is the list array itself, so collecting the candidates there already places
  // them in the heap. The build then receives k members whose pos matches their slots.
  if (s->heap.size == 0) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
      if (cand(i)) {
        s->keys[i] = key(i);
        s->pos[i] = k;
        s->list[k++] = i;
      } else {
        s->keys[i] = ratio ? 0.0 : key(i);
        s->pos[i] = -1;
      }
    }
    spx_keyheap_build_over(&s->heap, k, s->list, s->keys, s->pos);
    detclock_charge(clock, 3 * uint64_t(n) + (ratio ? 0 : uint64_t(k)) + 1);
  }
  return cs_result(s, s->heap.size > 0 ? s->heap.heap[0] : -1);
}

inline bool cs_eligible(const candsel_bounded &a, int i) {
  return a.v[i] < -a.t && a.flag[i] != 0 && a.upper[i] < 1e20 && a.lower[i] > -1e20;
}

}  // namespace

// Must agree with the layout in spx_candsel_init. For n = 5 it is 48 + 2 * 32 = 112 bytes.
int64_t spx_candsel_size(int n) { return round16(8 * int64_t(n)) + 2 * round16(4 * int64_t(n)); }

void spx_candsel_init(candselect *s, void *block, int n, biasweights *bias) {
  // Lays out pos, list and keys in that order; for n = 5 they start at bytes 0, 32 and 64. A null
  // block keeps the array pointers already in the selector.
  if (block) {
    char *b = static_cast<char *>(block);
    s->pos = reinterpret_cast<int32_t *>(b);
    s->list = reinterpret_cast<int32_t *>(b + round16(4 * int64_t(n)));
    s->keys = reinterpret_cast<double *>(b + 2 * round16(4 * int64_t(n)));
  }
  s->n = n;
  s->bias = bias;
  s->heap.heap = s->list;
  s->heap.key = s->keys;
  s->heap.pos = s->pos;
  s->heap.capacity = -1;
  spx_candsel_restart(s);
}

void spx_candsel_restart(candselect *s) {
  s->total = 0;
  s->calls = 0;
  s->rebuild = 1;
  s->mode = CANDSEL_SCAN;
  cs_empty_heap(s);
}

// Unlike a restart this keeps the mode and the running average, so a selector in heap mode
// rebuilds its heap at the next pick.
void spx_candsel_reset(candselect *s) {
  s->rebuild = 1;
  cs_empty_heap(s);
}

// The list must name each index whose value changed since the last update. In heap mode an
// unlisted change leaves the old key in place until the next rebuild.
void spx_candsel_update(candselect *s, const double *v, int c, const int32_t *list, detclock *clock) {
  cs_update_keys(s, v, c, list, clock, [&](int i) { return v[i] * cs_weight(s, i); });
}

int spx_candsel_pick(candselect *s, const double *v, detclock *clock) {
  auto key = [&](int i) { return v[i] * cs_weight(s, i); };
  return cs_pick_keys(s, clock, false, key, [&](int i) { return key(i) < 0; });
}

int spx_candsel_pick_listed(candselect *s, const double *v, int c, const int32_t *list, detclock *clock) {
  spx_candsel_update(s, v, c, list, clock);
  return spx_candsel_pick(s, v, clock);
}

void spx_candsel_update_ratio(candselect *s, const double *v, const double *d, int c, const int32_t *list,
                              detclock *clock) {
  cs_update_keys(s, v, c, list, clock, [&](int i) { return v[i] / d[i] * cs_weight(s, i); });
}

int spx_candsel_pick_ratio(candselect *s, const double *v, const double *d, detclock *clock) {
  return cs_pick_keys(
      s, clock, true, [&](int i) { return v[i] / d[i] * cs_weight(s, i); }, [&](int i) { return v[i] < 0; });
}

void spx_candsel_update_bounded(candselect *s, const candsel_bounded &a, int c, const int32_t *list, detclock *clock) {
  // A pending rebuild will read all values anyway, so single updates would be wasted on a heap
  // about to be replaced.
  if (!cs_mode_rule(s, c, true) || s->rebuild) return;
  for (int k = 0; k < c; ++k) {
    const int i = list[k];
    if (i >= s->n) continue;
    if (cs_eligible(a, i)) {
      if (s->pos[i] >= 0)
        spx_keyheap_update_tb(&s->heap, i, a.v[i]);
      else
        spx_keyheap_insert_tb(&s->heap, i, a.v[i]);
    } else if (s->pos[i] >= 0) {
      spx_keyheap_remove_tb(&s->heap, i, 0.0);
    }
  }
  detclock_charge(clock, 2 * uint64_t(c) + 1);
}

// Keys are the plain values, without bias weights. A pick that finds nothing returns -1 but,
// unlike the other kinds, leaves mode and average alone.
int spx_candsel_pick_bounded(candselect *s, const candsel_bounded &a, detclock *clock) {
  const int n = s->n;
  ++s->calls;
  if (s->mode != CANDSEL_HEAP) {
    int best = -1;
    for (int i = 0; i < n; ++i)
      if (cs_eligible(a, i) && (best < 0 || a.v[i] < a.v[best])) best = i;
    detclock_charge(clock, 2 * uint64_t(n) + 1);
    return best;
  }
  // Goes by the flag and not by the heap size, so a heap emptied by removals answers -1 without
  // another full pass.
  if (s->rebuild) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
      s->keys[i] = a.v[i];
      s->pos[i] = -1;
      if (cs_eligible(a, i)) {
        s->pos[i] = k;
        s->list[k++] = i;
      }
    }
    spx_keyheap_build_over_tb(&s->heap, k, s->list, s->keys, s->pos);
    s->rebuild = 0;
    detclock_charge(clock, 2 * (uint64_t(n) + uint64_t(k)) + 1);
  }
  return s->heap.size > 0 ? s->heap.heap[0] : -1;
}
