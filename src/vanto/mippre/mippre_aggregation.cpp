// Union-find of affine column relations and the reversible value array.
#include "mippre/mippre_aggregation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"

namespace {

// Absolute threshold: a coefficient this small counts as zero in a join, so it is never used as a
// divisor.
constexpr double VANISH = 1e-10;

// Stores only a non-null result, so a failed call does not lose the caller's old pointer.
template <class T> bool grow(T **arr, int32_t cap) {
  void *p = mem_realloc(*arr, size_t(cap) * sizeof(T));
  if (!p) return false;
  *arr = static_cast<T *>(p);
  return true;
}

// Clears the free slots and enlarges the three arrays to cap slots.
int enlarge(aggunionfind *uf, int32_t cap, detclock *clock) {
  const int32_t d = uf->capacity - uf->count;
  for (int32_t i = uf->count; i < uf->capacity; ++i) {
    uf->parent[i] = 0;
    uf->scale[i] = 0;
    uf->offset[i] = 0;
  }
  detclock_charge(clock, uint64_t(2 * int64_t(d) + d / 2 + 3));
  // Each array that grows is stored at once, so after a failure some arrays may be longer than
  // capacity says; capacity stays at the old, smaller value.
  const bool ok = grow(&uf->parent, cap) & grow(&uf->scale, cap) & grow(&uf->offset, cap);
  if (!ok) return VNTERR_NO_MEMORY;
  // A parent of 0 is a link to column 0, not a root, so these slots must get a real parent before
  // count is raised over them.
  for (int32_t i = uf->capacity; i < cap; ++i) {
    uf->parent[i] = 0;
    uf->scale[i] = 0;
    uf->offset[i] = 0;
  }
  uf->capacity = cap;
  return 0;
}

// Bounds r to the value v: a continuous column ('C', or 'c' in an SOS) takes v, any other column
// the integer within the tolerance of v, or crossing bounds when v is
// fractional.
void fix_at(const vntenv *env, const char *ctype, int32_t r, double *lb, double *ub, double v) {
  // The tolerance is at least 1e-5, even when the parameter is smaller.
  const double tol = std::max(param_get_dblval(env, VNT_PARAM_EPINT), 1e-5);
  double w = v, lo = v, hi = v;
  if (ctype && ctype[r] != 'C' && ctype[r] != 'c') {
    w = std::floor(v + tol);
    lo = hi = w;
    // With v = 2.5 the bounds become lo = 3 and hi = 2, which cross whatever lb and ub held
    // before. With v = 2.999999 the floor already gives 3, and both sides are 3.
    if (v - w > tol) lo = w + 1;
  }
  // Bounds are only tightened, so a value outside the old range also shows up as lb > ub.
  if (lb) lb[r] = std::max(lb[r], lo);
  if (ub) ub[r] = std::min(ub[r], hi);
}

}  // namespace

int mippre_create_aggregation(aggunionfind **slot, int32_t count, int32_t capacity, detclock *clock) {
  mippre_free_aggregation(slot);
  const int32_t cap = std::max(count, capacity);
  if (count < 0 || cap < 0) return VNTERR_NO_MEMORY;
  aggunionfind *uf = static_cast<aggunionfind *>(mem_calloc(1, sizeof(aggunionfind)));
  if (!uf) return VNTERR_NO_MEMORY;
  const size_t n = size_t(std::max(cap, 1));
  uf->parent = static_cast<int32_t *>(mem_alloc(n * sizeof(int32_t)));
  uf->scale = static_cast<double *>(mem_alloc(n * sizeof(double)));
  uf->offset = static_cast<double *>(mem_alloc(n * sizeof(double)));
  if (!uf->parent || !uf->scale || !uf->offset) {
    mippre_free_aggregation(&uf);
    return VNTERR_NO_MEMORY;
  }
  uf->capacity = cap;
  uf->count = count;
  uf->joins = 0;
  // Scale and offset stay unset for a root: find reads them only where the parent is 0 or more,
  // and join writes all three together.
  for (int32_t i = 0; i < count; ++i) uf->parent[i] = AGG_ROOT;
  detclock_charge(clock, uint64_t(count) + 1);
  *slot = uf;
  return 0;
}

int mippre_reserve_aggregation(aggunionfind *uf, int32_t cap, detclock *clock) {
  if (!uf || cap <= uf->capacity) return 0;
  return enlarge(uf, cap, clock);
}

int mippre_copy_aggregation(aggunionfind *dst, const aggunionfind *src, detclock *clock) {
  // The test is on the columns in use, so a dst that already holds them keeps its own capacity.
  if (dst->capacity < src->count) {
    const int st = enlarge(dst, src->capacity, clock);
    if (st) return st;
  }
  const size_t n = size_t(src->count);
  if (n) {
    std::memcpy(dst->parent, src->parent, n * sizeof(int32_t));
    std::memcpy(dst->scale, src->scale, n * sizeof(double));
    std::memcpy(dst->offset, src->offset, n * sizeof(double));
  }
  dst->count = src->count;
  dst->joins = src->joins;
  detclock_charge(clock, 5 * uint64_t(src->count) + 3);
  return 0;
}

int32_t mippre_aggregation_joins(const aggunionfind *uf) { return uf ? uf->joins : 0; }

int32_t mippre_aggregation_find(aggunionfind *uf, int32_t c, double *m, double *s, detclock *clock) {
  uint64_t steps = 0;
  int32_t *par = uf->parent;
  double *sc = uf->scale, *of = uf->offset;
  while (par[c] >= 0) {
    const int32_t p = par[c];
    ++steps;
    if (par[p] >= 0) {  // halve the path: link c to its grandparent
      // The offset must be updated first because it needs the old scale. With x_c = 2 x_p + 1 and
      // x_p = 3 x_g + 4, the offset becomes 2 * 4 + 1 = 9 and the scale 6, so x_c = 6 x_g + 9.
      of[c] = sc[c] * of[p] + of[c];
      sc[c] = sc[c] * sc[p];
      par[c] = par[p];
    }
    *s = *s + *m * of[c];
    *m = *m * sc[c];
    // After a halving this is the former grandparent, so the walk skips a node whose effect is
    // already in *m and *s.
    c = par[c];
  }
  detclock_charge(clock, 7 * steps + 1);
  return c;
}

// Both columns are first rewritten in terms of their roots, which leaves one equation e * x_rj = c
// * x_rk + d. Which of e and c vanish decides between a new tree edge, a fixing, a redundant
// relation and a contradiction.
int mippre_aggregation_join(vntenv *env, aggunionfind *uf, const char *ctype, int32_t j, int32_t k, double *lb,
                            double *ub, double a, double b) {
  if (!uf) return 0;
  detclock *clock = env_clock(env);
  double mj = 1, sj = 0, mk = a, sk = b;
  const int32_t rj = mippre_aggregation_find(uf, j, &mj, &sj, clock);
  const int32_t rk = mippre_aggregation_find(uf, k, &mk, &sk, clock);
  // mj * x_rj + sj = mk * x_rk + sk
  const double d = sk - sj;
  double e = mj, c = mk;
  if (rj == rk) {
    // Both sides share one root, so its terms are collected on the left. If x_0 = 2 x_1 + 3 is
    // stored and x_0 = 4 x_1 + 1 arrives, then e = 2 - 4 = -2 and d = 1 - 3 = -2, which fixes x_1
    // at 1.
    e = mj - mk;
    c = 0;
  }
  const bool e_on = std::fabs(e) > VANISH, c_on = std::fabs(c) > VANISH;
  if (e_on && c_on) {
    // Only a root is ever linked, and to a different root, so no cycle can form. The bounds of
    // x_rj are not carried over to x_rk here.
    uf->parent[rj] = rk;
    uf->scale[rj] = c / e;
    uf->offset[rj] = d / e;
    ++uf->joins;
  } else if (e_on) {
    fix_at(env, ctype, rj, lb, ub, d / e);
  } else if (c_on) {
    fix_at(env, ctype, rk, lb, ub, -d / c);
  } else if (std::fabs(d) > (env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6)) {
    // 0 = d: the relation contradicts those merged before. Crossing bounds
    // written as lb - 1 would not cross on an infinite lower bound, so the
    // contradiction is reported directly.
    return VNTERR_PRESLV_INForUNBD;
  }
  return 0;
}

void mippre_free_aggregation(aggunionfind **slot) {
  if (!slot || !*slot) return;
  aggunionfind *uf = *slot;
  mem_free(&uf->parent);
  mem_free(&uf->scale);
  mem_free(&uf->offset);
  mem_free(slot);
}

// ---- reversible value array ----

void mippre_revarray_reset(revarray *r) {
  if (!r) return;
  r->values = nullptr;
  r->idx = nullptr;
  r->saved = nullptr;
  r->slot = nullptr;
  r->count = r->undone = r->mark = 0;
}

// Returns at the first failed allocation without touching the later pointers, so reset a new
// struct beforehand to let the free after a failure see null there.
int mippre_revarray_init(revarray *r, int32_t n, double *values) {
  r->n = n;
  r->values = values;
  r->count = r->undone = r->mark = 0;
  if (n < 0) return VNTERR_NO_MEMORY;
  const size_t m = size_t(std::max(n, 1));
  r->idx = static_cast<int32_t *>(mem_calloc(m, sizeof(int32_t)));
  if (!r->idx) return VNTERR_NO_MEMORY;
  r->slot = static_cast<int32_t *>(mem_calloc(m, sizeof(int32_t)));
  if (!r->slot) return VNTERR_NO_MEMORY;
  r->saved = static_cast<double *>(mem_alloc(m * sizeof(double)));
  if (!r->saved) return VNTERR_NO_MEMORY;
  return 0;
}

void mippre_revarray_free(revarray *r) {
  r->count = r->undone = r->mark = 0;
  mem_free(&r->idx);
  mem_free(&r->slot);
  mem_free(&r->saved);
}

namespace {
// The slot must be live and must point back to j. Old slot entries therefore do no harm once count
// drops to 0, and nothing has to be wiped.
inline bool recorded(const revarray *r, int32_t j) { return r->slot[j] < r->count && r->idx[r->slot[j]] == j; }
}  // namespace

// The first write to an index saves its old value, even if x equals it; later writes leave that
// saved value alone, so an undo goes back past any mark.
double mippre_revarray_set(revarray *r, int32_t j, double x) {
  if (!recorded(r, j)) {
    r->slot[j] = r->count;
    r->idx[r->count] = j;
    r->saved[r->count] = r->values[j];
    ++r->count;
  } else if (std::fabs(r->values[j] - x) > 0) {
    const int32_t s = r->slot[j];
    if (s < r->mark) {
      // The entry changes again after the mark: move it behind the mark.
      const int32_t t = r->mark - 1;
      // Swapping with the last marked entry keeps the prefix dense. With mark 3 and indices 5, 7,
      // 9, a new value for 5 gives 9, 7, 5 and mark 2; each saved value moves with its index.
      if (s < t) {
        const int32_t o = r->idx[t];
        std::swap(r->idx[s], r->idx[t]);
        std::swap(r->saved[s], r->saved[t]);
        r->slot[j] = t;
        r->slot[o] = s;
      }
      --r->mark;
    }
  }
  r->values[j] = x;
  return x;
}

double mippre_revarray_saved_value(const revarray *r, int32_t j) {
  return recorded(r, j) ? r->saved[r->slot[j]] : r->values[j];
}

void mippre_revarray_undo(revarray *r, detclock *clock) {
  const int32_t c = r->count;
  // Swapping rather than copying leaves the abandoned values in saved, beside their indices in
  // idx, until later writes reuse the slots.
  for (int32_t i = 0; i < c; ++i) std::swap(r->values[r->idx[i]], r->saved[i]);
  r->undone = c;
  r->count = 0;
  detclock_charge(clock, 2 * uint64_t(c) + 1);
}

// Commits: the current values stay, the saved ones are forgotten, and the next write to an index
// records it afresh.
void mippre_revarray_clear(revarray *r) { r->count = r->undone = r->mark = 0; }

void mippre_revarray_mark(revarray *r) { r->mark = r->count; }
