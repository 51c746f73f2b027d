// Superbasic set: members in insertion order with a position map.
#include "simplex/spx_sbset.h"

#include <climits>
#include <cmath>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "problem/prob_lp.h"

namespace {

constexpr int32_t SB_FIRST_CAPACITY = 32;

// Charges factor * count + 1 and calls f(element, value) for every member.
template <class F> void sb_walk(const sbset *s, uint64_t factor, detclock *clock, F &&f) {
  for (int p = 0; p < s->count; ++p) f(s->elem[p], s->val[p]);
  detclock_charge(clock, factor * uint64_t(s->count) + 1);
}

// The first growth allocates all three arrays, with the map sized by the universe and filled with
// -1 for "not a member". Later growths touch only the two member arrays, because the map already
// has a slot for each element the universe allows.
int sb_grow(sbset *s) {
  if (s->capacity == 0) {
    mem_free(&s->elem);
    mem_free(&s->val);
    mem_free(&s->map);
    // An empty universe still asks for one map slot, so that a null result can only mean a failed
    // allocation.
    const int u = s->universe > 0 ? s->universe : 1;
    s->val = static_cast<double *>(mem_alloc(SB_FIRST_CAPACITY * sizeof(double)));
    s->elem = static_cast<int32_t *>(mem_alloc(SB_FIRST_CAPACITY * sizeof(int32_t)));
    s->map = static_cast<int32_t *>(mem_alloc(size_t(u) * sizeof(int32_t)));
    if (!s->val || !s->elem || !s->map) {
      mem_free(&s->elem);
      mem_free(&s->val);
      mem_free(&s->map);
      return VNTERR_NO_MEMORY;
    }
    for (int e = 0; e < u; ++e) s->map[e] = -1;
    s->capacity = SB_FIRST_CAPACITY;
    return 0;
  }
  if (s->capacity == INT_MAX) return VNTERR_NO_MEMORY;
  // Capacity runs 32, 64, 128 and so on. At 2^30 another doubling would overflow int32_t, so the
  // last step goes to INT_MAX.
  const int32_t cap = s->capacity < (1 << 30) ? 2 * s->capacity : INT_MAX;
  if (void *v = mem_realloc(s->val, size_t(cap) * sizeof(double)))
    s->val = static_cast<double *>(v);
  else
    return VNTERR_NO_MEMORY;
  if (void *e = mem_realloc(s->elem, size_t(cap) * sizeof(int32_t)))
    s->elem = static_cast<int32_t *>(e);
  else
    return VNTERR_NO_MEMORY;
  // Raised only after both arrays have grown. If the second one fails, the first is merely larger
  // than recorded and the set stays usable at its old capacity.
  s->capacity = cap;
  return 0;
}

}  // namespace

void spx_sbset_clear(sbset *s, detclock *clock) {
  const int c = s->count;
  // Resets only the slots of current members, so the cost follows the count and not the size of
  // the universe.
  if (s->map && s->elem)
    for (int p = 0; p < c; ++p) s->map[s->elem[p]] = -1;
  s->changes += c;
  s->count = 0;
  detclock_charge(clock, 2 * uint64_t(c) + 1);
}

// An element already present keeps its position and only gets the new value, so elements stay
// unique. Growth happens before anything is written, so a failure leaves the members as they were.
int spx_sbset_put(sbset *s, int e, detclock *clock, double value) {
  (void)clock;
  if (e < 0 || e >= s->universe) return VNTERR_INDEX_RANGE;  // no map slot for it
  const int p = spx_sbset_find(s, e);
  if (p >= 0) {
    s->val[p] = value;
    return 0;
  }
  if (s->count >= s->capacity) {
    if (int st = sb_grow(s)) return st;
  }
  s->elem[s->count] = e;
  s->val[s->count] = value;
  s->map[e] = s->count++;
  return 0;
}

int spx_sbset_find(const sbset *s, int e) {
  if (e < 0 || !s->map || e >= s->universe) return -1;
  const int p = s->map[e];
  // The slot counts only if the member at that position points back to e. An outdated map entry,
  // such as one left by spx_sbset_set_position, therefore reads as absent.
  if (p < 0 || p >= s->count || s->elem[p] != e) return -1;
  return p;
}

// Fills the hole with the last member, so positions are not stable across a removal. With elements
// 7, 4, 9, removing position 0 leaves 9, 4 with map[7] = -1 and map[9] = 0. An out-of-range p does
// nothing, which also makes spx_sbset_remove harmless for an absent element, since find then gives
// -1.
void spx_sbset_remove_at(sbset *s, int p) {
  if (p < 0 || p >= s->count) return;
  ++s->changes;
  const int last = --s->count;
  s->map[s->elem[p]] = -1;
  if (p != last) {
    s->elem[p] = s->elem[last];
    s->val[p] = s->val[last];
    s->map[s->elem[p]] = p;
  }
}

void spx_sbset_remove(sbset *s, int e) { spx_sbset_remove_at(s, spx_sbset_find(s, e)); }

// Both positions must be below the count; they are not checked here.
void spx_sbset_swap(sbset *s, int i, int j) {
  const int32_t ei = s->elem[i], ej = s->elem[j];
  const double vi = s->val[i];
  s->elem[i] = ej;
  s->elem[j] = ei;
  s->val[i] = s->val[j];
  s->val[j] = vi;
  if (s->map) {
    s->map[ej] = i;
    s->map[ei] = j;
  }
}

// Overwrites the element only: the value at p, the count and the map entry of the displaced
// element stay as they are.
void spx_sbset_set_position(sbset *s, int p, int e) {
  s->elem[p] = e;
  if (s->map) s->map[e] = p;
}

void spx_sbset_keep_free(sbset *s, const int32_t *status, detclock *clock) {
  const int c = s->count;
  // Runs backwards because a removal moves the last member into p. That member has already been
  // tested, whereas a forward loop would step past it.
  for (int p = c - 1; p >= 0; --p)
    if (status[s->elem[p]] != 3) spx_sbset_remove_at(s, p);
  detclock_charge(clock, 2 * uint64_t(c) + 1);
}

void spx_sbset_subtract_from(const sbset *s, double *a, detclock *clock) {
  sb_walk(s, 3, clock, [&](int e, double v) { a[e] -= v; });
}

// The array is indexed through m, not by element; entries that no member maps to keep their old
// contents.
void spx_sbset_scatter(const sbset *s, double *a, const int32_t *m, detclock *clock) {
  sb_walk(s, 4, clock, [&](int e, double v) { a[m[e]] = v; });
}

void spx_sbset_scatter_split(const sbset *s, const vntlp *lp, double *col, double *row, detclock *clock) {
  const lpdata *d = lp->lpdata;
  // Elements below ncols go to col under their own index. Those from ncols up to ncolsext go to
  // the row of their first matrix entry, and those beyond to the row given by slackrow.
  sb_walk(s, 3, clock, [&](int e, double v) {
    if (e < d->ncols)
      col[e] = v;
    else if (e < d->ncolsext)
      row[d->matind[d->matbeg[e]]] = v;
    else
      row[d->slackrow[e - d->ncolsext]] = v;
  });
}

void spx_sbset_negate(const sbset *s, double *a, detclock *clock) {
  sb_walk(s, 2, clock, [&](int e, double) { a[e] = -a[e]; });
}

double spx_sbset_dot(const sbset *s, const double *a, int n, detclock *clock) {
  double sum = 0.0;
  sb_walk(s, 2, clock, [&](int e, double v) {
    if (e < n) sum += v * a[e];
  });
  return sum;
}

double spx_sbset_weighted_sum(const sbset *s, const int32_t *m, int n, const double *pos, const double *neg,
                              detclock *clock) {
  double sum = 0.0;
  sb_walk(s, 3, clock, [&](int e, double v) {
    // Here and in the next two sums, m translates the element to index k, and members with k at or
    // above n contribute nothing.
    const int k = m[e];
    if (k >= n) return;
    if (v > 0)
      sum += v * pos[k];
    else if (v < 0)
      sum += v * neg[k];
  });
  return sum;
}

double spx_sbset_infeas_sum(const sbset *s, const int32_t *m, const int32_t *status, int n, detclock *clock) {
  double sum = 0.0;
  // Status 3 counts either sign, status 0 only negative values and status 2 only positive ones. A
  // value of -2 adds 2 under status 0 and nothing under status 2.
  sb_walk(s, 3, clock, [&](int e, double v) {
    const int k = m[e];
    if (k >= n) return;
    if (status[k] == 3)
      sum += std::fabs(v);
    else if (status[k] == 0 && v < 0)
      sum -= v;
    else if (status[k] == 2 && v > 0)
      sum += v;
  });
  return sum;
}

double spx_sbset_bound_sum(const sbset *s, const int32_t *m, const int32_t *status, int n, const double *lower,
                           const double *upper, detclock *clock) {
  double sum = 0.0;
  sb_walk(s, 3, clock, [&](int e, double v) {
    const int k = m[e];
    if (k >= n) return;
    if (status[k] == 0)
      sum += v * lower[k];
    else if (status[k] == 2)
      sum += v * upper[k];
  });
  return sum;
}

namespace {
// The unmarked member with the largest measure strictly above t; ties to
// the lowest position.
template <class M>
int sb_pick(const sbset *s, const int32_t *mark, uint64_t factor, detclock *clock, double t, double *best,
            M &&measure) {
  int at = -1;
  double top = t;
  for (int p = 0; p < s->count; ++p) {
    const int e = s->elem[p];
    if (mark[e] != 0) continue;
    const double g = measure(e, s->val[p]);
    // The strict test lets the threshold t act as the first value to beat, and a NaN measure is
    // never picked.
    if (g > top) {
      top = g;
      at = p;
    }
  }
  detclock_charge(clock, factor * uint64_t(s->count) + 1);
  if (best) *best = top;
  return at;
}
}  // namespace

int spx_sbset_pick_largest(const sbset *s, const double *a, const int32_t *mark, detclock *clock, double t,
                           double *mag) {
  return sb_pick(s, mark, 3, clock, t, mag, [&](int e, double) { return std::fabs(a[e]); });
}

int spx_sbset_pick_farthest(const sbset *s, const double *x, const double *lower, const double *upper,
                            const int32_t *mark, detclock *clock, double t, double *dist) {
  // The sign of the value chooses the bound: negative measures to the upper one, zero or positive
  // to the lower one. With v = -1, x = 3 and upper 10 the distance is 7.
  return sb_pick(s, mark, 4, clock, t, dist,
                 [&](int e, double v) { return v < 0 ? std::fabs(x[e] - upper[e]) : std::fabs(lower[e] - x[e]); });
}
