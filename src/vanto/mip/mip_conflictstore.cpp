// The conflict store: creation, growth, add, copies, the column counters
// and the three merge steps between a worker store and the main store.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_conflict.h"
#include "mip/mip_state.h"

namespace {

// On failure the caller's pointer stays as it was, so the old array remains in use. A request for
// zero elements asks for one, so a null result can only mean failure.
template <class T> bool grow_array(T **a, int64_t oldn, int64_t newn) {
  auto *p = static_cast<T *>(mem_realloc(*a, sizeof(T) * size_t(newn > 0 ? newn : 1)));
  if (!p) return false;
  (void)oldn;
  *a = p;
  return true;
}

// Room for `conflicts` conflicts and `literals` literals.
bool ensure_room(conflictstore *s, int64_t conflicts, int64_t literals) {
  // Capacity doubles unless that is too little: from 50, a request for 51 gives 100 and a request
  // for 120 gives 120. Near 2^30 growth becomes exact, because a doubled value would no longer fit
  // the 32-bit capacity. The capacity is raised only after both arrays have grown, so a failure
  // halfway never overstates the room.
  if (conflicts > s->capacity) {
    const int64_t c = s->capacity;
    int64_t nc = 2 * c;
    if (nc < conflicts || c >= (int64_t(1) << 30) - 1) nc = conflicts;
    if (!grow_array(&s->begin, c, nc) || !grow_array(&s->end, c, nc)) return false;
    s->capacity = int32_t(nc);
  }
  if (literals > s->litcapacity) {
    const int64_t nl = std::max(2 * s->litcapacity, literals);
    // The three literal arrays share one capacity. If a later one fails, the earlier ones are
    // merely larger than recorded.
    if (!grow_array(&s->col, s->litcapacity, nl) || !grow_array(&s->val, s->litcapacity, nl) ||
        !grow_array(&s->sense, s->litcapacity, nl))
      return false;
    s->litcapacity = nl;
  }
  return true;
}

// Adds or removes a range of literals in the per-column counters, with sign 1 or -1. Every change
// of the conflict count has to be matched here, or branching would read counts of conflicts that
// are gone.
void count_literals(conflictstore *s, int64_t b, int64_t e, int64_t sign) {
  for (int64_t p = b; p < e; ++p) {
    if (mipbr_literal_group(s->sense[p]) == 0)
      s->upcount[s->col[p]] += sign;
    else
      s->lowcount[s->col[p]] += sign;
  }
}

// Appends conflict i of src to dst (dst's lock taken by the add).
int append_from(conflictstore *dst, const conflictstore *src, int32_t i, detclock *clock) {
  const int64_t b = src->begin[i];
  return mipbr_conflictstore_add(dst, int32_t(src->end[i] - b), src->col + b, src->val + b, src->sense + b, nullptr,
                                 clock);
}

// Appends conflicts from..to-1 of src to dst as that many appends of one
// conflict would (the same contents and charges), under one lock of dst
// and with one room check: the merges move hundreds of conflicts a pass.
int append_range(conflictstore *dst, const conflictstore *src, int32_t from, int32_t to, detclock *clock) {
  if (from >= to) return 0;
  int64_t lits = 0;
  // Summing the literals first makes the append all or nothing: when memory runs out, dst still
  // holds just its old conflicts.
  for (int32_t i = from; i < to; ++i) lits += src->end[i] - src->begin[i];
  // Only dst is locked here. The caller has to make sure that src does not change during the loop.
  mipbr_conflicts_lock(dst);
  // Literals are stored without gaps, so the end of the last conflict is where the next one
  // begins.
  int64_t t = mipbr_conflictstore_literals(dst);
  if (!ensure_room(dst, int64_t(dst->count) + (to - from), t + lits)) {
    mipbr_conflicts_unlock(dst);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = from; i < to; ++i) {
    const int64_t b = src->begin[i], k = src->end[i] - b;
    std::memcpy(dst->col + t, src->col + b, sizeof(int32_t) * size_t(k));
    std::memcpy(dst->val + t, src->val + b, sizeof(double) * size_t(k));
    std::memcpy(dst->sense + t, src->sense + b, size_t(k));
    dst->begin[dst->count] = t;
    dst->end[dst->count] = t + k;
    ++dst->count;
    count_literals(dst, t, t + k, 1);
    detclock_charge(clock, uint64_t(k / 4) + 7 * uint64_t(k) + 4);
    t += k;
  }
  mipbr_conflicts_unlock(dst);
  return 0;
}

}  // namespace

// TRUE is tested before FALSE, and a literal that neither test decides is open. For x <= 2, bounds
// 2..5 leave it open and bounds 3..5 make it FALSE. When both bounds are the same number the two
// tests complement each other, so the answer is never open; the transfer of conflicts relies on
// this for fixed columns.
int mipbr_literal_state(char sense, double v, double l, double u) {
  switch (sense) {
    case '0': return u <= 1e-6 ? CONFLICT_TRUE : l > 1e-6 ? CONFLICT_FALSE : CONFLICT_OPEN;
    case '1': return l >= 0.999999 ? CONFLICT_TRUE : u < 0.999999 ? CONFLICT_FALSE : CONFLICT_OPEN;
    case 'L': return u <= v + 1e-6 ? CONFLICT_TRUE : l > v + 1e-6 ? CONFLICT_FALSE : CONFLICT_OPEN;
    default: return l >= v - 1e-6 ? CONFLICT_TRUE : u < v - 1e-6 ? CONFLICT_FALSE : CONFLICT_OPEN;
  }
}

int mipbr_conflictstore_alloc(vntenv *env, conflictstore **out, int32_t n, int32_t capacity, int64_t litcap) {
  *out = nullptr;
  // Zeroed memory leaves the array pointers null and lockmade at 0, so the free routine can clean
  // up after a failure at any later step. It also starts the count and all versions at 0.
  auto *s = static_cast<conflictstore *>(mem_calloc(1, sizeof(conflictstore)));
  if (!s) return VNTERR_NO_MEMORY;
  s->ncols = n;
  s->capacity = capacity;
  s->litcapacity = litcap;
  // At least one element is requested even for size zero, so the null test below detects failure
  // and nothing else.
  s->begin = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * size_t(capacity > 0 ? capacity : 1)));
  s->end = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * size_t(capacity > 0 ? capacity : 1)));
  s->col = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(litcap > 0 ? litcap : 1)));
  s->val = static_cast<double *>(mem_alloc(sizeof(double) * size_t(litcap > 0 ? litcap : 1)));
  s->sense = static_cast<char *>(mem_alloc(size_t(litcap > 0 ? litcap : 1)));
  s->upcount = static_cast<int64_t *>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(int64_t)));
  s->lowcount = static_cast<int64_t *>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(int64_t)));
  if (!s->begin || !s->end || !s->col || !s->val || !s->sense || !s->upcount || !s->lowcount) {
    mipbr_free_conflicts(&s);
    return VNTERR_NO_MEMORY;
  }
  if (int st = thr_lock_init(env, &s->lockrec_)) {
    mipbr_free_conflicts(&s);
    return st;
  }
  // Set only once the lock exists; the free routine destroys the lock on this flag alone.
  s->lockmade = 1;
  s->lock = &s->lockrec_;
  env_charge(env, 2 * uint64_t(n > 0 ? n : 0) + 2);
  *out = s;
  return 0;
}

int mipbr_conflictstore_create(vntenv *env, conflictstore **out, int32_t n) {
  return mipbr_conflictstore_alloc(env, out, n, 50, 500);
}

void mipbr_free_conflicts(conflictstore **sp) {
  if (!sp || !*sp) return;
  conflictstore *s = *sp;
  // The caller must make sure that no thread still holds or waits for the lock. The structure
  // itself goes last, as the lock and the array pointers live inside it.
  if (s->lockmade) thr_lock_destroy(&s->lockrec_);
  mem_free(&s->begin);
  mem_free(&s->end);
  mem_free(&s->col);
  mem_free(&s->val);
  mem_free(&s->sense);
  mem_free(&s->upcount);
  mem_free(&s->lowcount);
  mem_free(sp);
}

// The append routines take this lock themselves, so they are called without holding it on the
// destination. Where a merge holds two locks at once, the main store's is taken before the
// worker's; the opposite order elsewhere could deadlock.
void mipbr_conflicts_lock(conflictstore *s) { thr_lock_acquire(s->lock); }
void mipbr_conflicts_unlock(conflictstore *s) { thr_lock_release(s->lock); }

int32_t mipbr_conflictstore_count(const conflictstore *s) { return s ? s->count : 0; }

// The new conflict goes behind the last one, so the indices of earlier conflicts, and with them
// the shared prefix, stay valid. After a failure the store is unchanged and *total reports the old
// literal count.
int mipbr_conflictstore_add(conflictstore *s, int32_t k, const int32_t *cols, const double *vals, const char *senses,
                            int64_t *total, detclock *clock) {
  mipbr_conflicts_lock(s);
  const int64_t t0 = mipbr_conflictstore_literals(s);
  int st = 0;
  if (!ensure_room(s, int64_t(s->count) + 1, t0 + k)) {
    st = VNTERR_NO_MEMORY;
  } else {
    std::memcpy(s->col + t0, cols, sizeof(int32_t) * size_t(k));
    std::memcpy(s->val + t0, vals, sizeof(double) * size_t(k));
    std::memcpy(s->sense + t0, senses, size_t(k));
    s->begin[s->count] = t0;
    s->end[s->count] = t0 + k;
    ++s->count;
    count_literals(s, t0, t0 + k, 1);
    detclock_charge(clock, uint64_t(k / 4) + 7 * uint64_t(k) + 4);
  }
  if (total) *total = mipbr_conflictstore_literals(s);
  mipbr_conflicts_unlock(s);
  return st;
}

// Takes no lock; the callers hold the locks they need. Offsets are copied as they are, which works
// because the literals are copied from position 0. Room in dst is only ever enlarged, and the
// counters are copied rather than recounted.
int mipbr_conflictstore_copy(conflictstore *dst, const conflictstore *src, int versions, detclock *clock) {
  const int64_t lits = mipbr_conflictstore_literals(src);
  if (!ensure_room(dst, src->count, lits)) return VNTERR_NO_MEMORY;
  if (src->ncols > dst->ncols) {
    if (!grow_array(&dst->upcount, dst->ncols, src->ncols) || !grow_array(&dst->lowcount, dst->ncols, src->ncols))
      return VNTERR_NO_MEMORY;
  }
  dst->ncols = src->ncols;
  dst->count = src->count;
  dst->shared = src->shared;
  dst->mainseen = src->mainseen;
  if (src->count > 0) {
    std::memcpy(dst->begin, src->begin, sizeof(int64_t) * size_t(src->count));
    std::memcpy(dst->end, src->end, sizeof(int64_t) * size_t(src->count));
  }
  if (lits > 0) {
    std::memcpy(dst->col, src->col, sizeof(int32_t) * size_t(lits));
    std::memcpy(dst->val, src->val, sizeof(double) * size_t(lits));
    std::memcpy(dst->sense, src->sense, size_t(lits));
  }
  if (src->ncols > 0) {
    std::memcpy(dst->upcount, src->upcount, sizeof(int64_t) * size_t(src->ncols));
    std::memcpy(dst->lowcount, src->lowcount, sizeof(int64_t) * size_t(src->ncols));
  }
  // The merges pass 0 here and set the versions themselves, because each store numbers its own
  // changes and a copied number could hide one from the other workers.
  if (versions) {
    dst->version = src->version;
    dst->ownversion = src->ownversion;
    dst->mainversion = src->mainversion;
  }
  detclock_charge(clock,
                  uint64_t(lits / 4) + 3 * uint64_t(lits) + 4 * uint64_t(src->count) + 4 * uint64_t(src->ncols) + 7);
  return 0;
}

int mipbr_conflictstore_clone(vntenv *env, conflictstore **out, conflictstore *src) {
  // Held from sizing to the last marker, so that the contents, count and version all describe the
  // same moment.
  mipbr_conflicts_lock(src);
  int st = mipbr_conflictstore_alloc(env, out, src->ncols, std::max(src->count, 1),
                                     std::max<int64_t>(mipbr_conflictstore_literals(src), 1));
  if (!st) st = mipbr_conflictstore_copy(*out, src, 1, env_clock(env));
  if (!st) {
    // The clone's main store is its source, and everything the clone holds
    // is the source's as it is now: the whole store is the shared prefix,
    // and the source's count and version are what the clone last saw of
    // it. Copying the source's own markers instead would let a merge before
    // the first refresh append the source's conflicts to it again.
    conflictstore *c = *out;
    c->shared = c->count;
    c->mainseen = src->count;
    c->mainversion = src->version;
    // Equal versions tell the upward merge that the clone has not been compacted, so it appends
    // new conflicts instead of replacing the main store.
    c->ownversion = c->version;
  }
  mipbr_conflicts_unlock(src);
  // If the allocation itself failed, *out is already null and the free does nothing.
  if (st) mipbr_free_conflicts(out);
  return st;
}

void mipbr_conflictstore_col_counts(mipstate *state, int32_t col, int64_t *upper, int64_t *lower) {
  auto *s = state ? static_cast<conflictstore *>(state->conflicts) : nullptr;
  // A missing store or a column outside its range reads as zero, so branching needs no check of
  // its own.
  if (!s || col < 0 || col >= s->ncols) {
    *upper = *lower = 0;
    return;
  }
  *upper = s->upcount[col];
  *lower = s->lowcount[col];
}

// ---- merges ---------------------------------------------------------------------------------

int mipbr_conflictstore_merge_up(conflictstore *m, conflictstore *w, detclock *clock) {
  // Three outcomes are possible: the worker's contents replace the main store, its own conflicts
  // are appended, or they are appended and then dropped from the worker. Suppose the worker shares
  // 10 conflicts and holds 13. If the main store still has 10, it grows to 13. If it has 12 by
  // now, it grows to 15, the worker falls back to 10, and the downward merge then brings it all
  // five.
  const bool mchanged = m->version != w->mainversion || m->count != w->mainseen;
  if (w->ownversion < w->version && !mchanged) {
    // The worker compacted and the main store stayed as the worker saw it:
    // the main store takes the worker's contents.
    mipbr_conflicts_lock(m);
    const int st = mipbr_conflictstore_copy(m, w, 0, clock);
    if (!st) {
      w->ownversion = w->version;
      // The higher version makes the other workers take a full copy, since the conflict indices
      // they knew no longer apply. Recording it in mainversion spares this worker from copying its
      // own contents back.
      ++m->version;
      w->mainversion = m->version;
    }
    mipbr_conflicts_unlock(m);
    return st;
  }
  const int64_t mversion0 = m->version;
  // Read before the append, which raises the main store's count; read afterwards, it would make
  // every merge look like a foreign change.
  const int32_t mcount0 = m->count;
  int st = 0;
  const int32_t appended = w->count - w->shared;
  st = append_range(m, w, w->shared, w->count, clock);
  if (st) return st;
  detclock_charge(clock, 2 * uint64_t(appended) + 1);
  if (mversion0 > w->mainversion || mcount0 > w->mainseen) {
    // The main store changed meanwhile: the worker drops its own conflicts
    // again and receives the main store's contents in the next step.
    uint64_t ticks = 0;
    mipbr_conflicts_lock(w);
    // The counters must be reduced while the dropped range is still known. The literals stay in
    // the arrays until later appends overwrite them.
    for (int32_t i = w->shared; i < w->count; ++i) {
      count_literals(w, w->begin[i], w->end[i], -1);
      ticks += 4 * uint64_t(w->end[i] - w->begin[i]) + 1;
    }
    const int32_t dropped = w->count - w->shared;
    w->count = w->shared;
    mipbr_conflicts_unlock(w);
    detclock_charge(clock, ticks + 2 * uint64_t(dropped) + 1);
  }
  return 0;
}

namespace {

int merge_down(conflictstore *m, conflictstore *w, conflictwatch *x, detclock *clock, bool lockmain) {
  int st = 0;
  if (lockmain) mipbr_conflicts_lock(m);
  // A newer main version means that conflicts there may have moved, so the common prefix is lost
  // and only a full copy helps. Otherwise the worker's contents are a prefix of the main store and
  // the missing tail is enough: with 10 of 15 held, conflicts 10 to 14 are appended.
  if (w->mainversion < m->version) {
    mipbr_conflicts_lock(w);
    st = mipbr_conflictstore_copy(w, m, 0, clock);
    if (!st) {
      // The worker's indices now mean other conflicts, so its version rises and the watch is
      // rebuilt below. Setting ownversion to match keeps the next upward merge from taking this
      // for a compaction by the worker.
      ++w->version;
      w->ownversion = w->version;
      w->mainversion = m->version;
    }
    mipbr_conflicts_unlock(w);
    if (!st && x && x->version != w->version) mipbr_conflictwatch_reset(x, w, clock);
  } else if (w->count < m->count) {
    const int32_t appended = m->count - w->count;
    st = append_range(w, m, w->count, m->count, clock);
    if (!st) detclock_charge(clock, 2 * uint64_t(appended) + 1);
  }
  // Also reached when nothing had to be moved. After a failure the markers keep their old values,
  // so the next merge tries the same step again.
  if (!st) {
    w->shared = w->count;
    w->mainseen = m->count;
  }
  if (lockmain) mipbr_conflicts_unlock(m);
  return st;
}

}  // namespace

int mipbr_conflictstore_merge_down(conflictstore *m, conflictstore *w, conflictwatch *x, detclock *clock) {
  return merge_down(m, w, x, clock, true);
}

int mipbr_conflictstore_merge_down_unlocked(conflictstore *m, conflictstore *w, conflictwatch *x, detclock *clock) {
  return merge_down(m, w, x, clock, false);
}

int mipbr_conflictstore_append_all(conflictstore *dst, const conflictstore *src, detclock *clock) {
  // Appending a store to itself would never end, because its count grows with each pass of the
  // loop. A null source counts as empty.
  if (!src || src == dst) return 0;
  for (int32_t i = 0; i < src->count; ++i)
    if (int st = append_from(dst, src, i, clock)) return st;
  return 0;
}

// Take the conflict x1 = 0 or x2 = 1 or x3 >= 4 with x1 fixed at 1. The first literal fails and
// two go to dst. If x3 is fixed at 5 as well, the conflict is satisfied and dropped; if it is
// fixed at 2, only x2 = 1 remains and goes to the one* arrays.
int mipbr_conflicts_transfer(const conflictstore *src, const int32_t *map, const double *fixval, conflictstore *dst,
                             int32_t *onecol, char *onesense, double *oneval, int32_t *nsingle, detclock *clock) {
  *nsingle = 0;
  if (!src || src->count == 0) return 0;
  std::vector<int32_t> col;
  std::vector<double> val;
  std::vector<char> sense;
  uint64_t work = 2 * uint64_t(src->count) + 1;
  for (int32_t i = 0; i < src->count; ++i) {
    col.clear();
    val.clear();
    sense.clear();
    bool drop = false;
    const int64_t b = src->begin[i], e = src->end[i];
    work += 3 * uint64_t(e - b) + 1;
    for (int64_t p = b; p < e && !drop; ++p) {
      const int32_t j = src->col[p];
      // A column index outside src's range is given -3, which takes the same path as an unknown
      // map value and drops the conflict.
      const int32_t q = j >= 0 && j < src->ncols ? map[j] : -3;
      if (q >= 0) {
        col.push_back(q);
        val.push_back(src->val[p]);
        sense.push_back(src->sense[p]);
      } else if (q == -1 || q == -2) {
        const double f = fixval[j];
        // Fixed: the literal holds (the conflict is satisfied) or fails.
        drop = !(std::fabs(f) < 1e75) || mipbr_literal_state(src->sense[p], src->val[p], f, f) == CONFLICT_TRUE;
      } else {
        drop = true;
      }
    }
    // Must come before the test for an empty conflict: a satisfied conflict may have collected no
    // literals yet and would otherwise be reported as infeasible.
    if (drop) continue;
    // Every literal failed at its fixed value, so the clause cannot be satisfied. Conflicts
    // handled earlier remain in dst and in the one* arrays when this returns.
    if (col.empty()) {
      detclock_charge(clock, work);
      return VNTERR_PRESLV_INF;
    }
    // A single literal is a bound rather than a clause, and the watch index needs two literals to
    // follow, so it is left to the caller to apply.
    if (col.size() == 1) {
      onecol[*nsingle] = col[0];
      onesense[*nsingle] = sense[0];
      oneval[(*nsingle)++] = val[0];
      continue;
    }
    if (int st = mipbr_conflictstore_add(dst, int32_t(col.size()), col.data(), val.data(), sense.data(), nullptr,
                                         clock))
      return st;
  }
  detclock_charge(clock, work);
  return 0;
}
