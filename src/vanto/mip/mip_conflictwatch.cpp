// The watch index of a conflict store: two watched literals per conflict,
// the check queue, conflict propagation with adaptive disabling of costly
// conflicts, compaction and purge of the store.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "mip/mip_conflict.h"

namespace {

template <class T> T *alloc_n(int64_t n) { return static_cast<T *>(mem_alloc(sizeof(T) * size_t(n > 0 ? n : 1))); }

// On a null return *a keeps its old pointer, so the array still belongs to the caller and can be
// freed later.
template <class T> bool grow(T **a, int64_t n) {
  auto *p = static_cast<T *>(mem_realloc(*a, sizeof(T) * size_t(n > 0 ? n : 1)));
  if (!p) return false;
  *a = p;
  return true;
}

// A head of -1 is an empty list; queue_list stops at the first negative index.
void fill_heads(conflictwatch *x) {
  for (int g = 0; g < 2; ++g)
    for (int32_t j = 0; j < x->ncols; ++j) x->head1[g][j] = x->head2[g][j] = -1;
}

// Grows the per-conflict arrays to hold `need` conflicts (the store's rule).
bool grow_watch(conflictwatch *x, int32_t need) {
  if (need <= x->capacity) return true;
  const int64_t c = x->capacity;
  int64_t nc = 2 * c;
  if (nc < need || c >= (int64_t(1) << 30) - 1) nc = need;
  if (!grow(&x->w1, nc) || !grow(&x->w2, nc) || !grow(&x->next1, nc) || !grow(&x->next2, nc) || !grow(&x->prev1, nc) ||
      !grow(&x->prev2, nc) || !grow(&x->qflags, nc) || !grow(&x->qring, nc) || !grow(&x->work, nc))
    return false;
  mipbr_queue_resize(&x->queue, int32_t(nc), x->qring, x->qflags, nullptr);
  x->capacity = int32_t(nc);
  return true;
}

// One of the two watch slots of all conflicts: the watched positions, the list heads by group and
// column, and the links. Each slot has lists of its own, so a conflict can sit in one list per
// slot at the same time.
struct slotref {
  int64_t *w;
  int32_t **head;
  int32_t *next, *prev;
};
slotref slot_of(conflictwatch *x, int k) {
  return k == 0 ? slotref{x->w1, x->head1, x->next1, x->prev1} : slotref{x->w2, x->head2, x->next2, x->prev2};
}

// Finds the list through the sense and column stored at the watched position, so the store must
// still hold that literal where it was when linked. Once compaction has moved literals the index
// has to be reset, not unlinked. A negative position (-1 no watch, -2 disabled) is in no list. The
// slot's position itself is left for the caller to overwrite.
void unlink(conflictwatch *x, const conflictstore *s, int32_t i, int k) {
  slotref r = slot_of(x, k);
  const int64_t p = r.w[i];
  if (p < 0) return;
  int32_t *h = &r.head[mipbr_literal_group(s->sense[p])][s->col[p]];
  if (r.prev[i] >= 0)
    r.next[r.prev[i]] = r.next[i];
  else
    *h = r.next[i];
  if (r.next[i] >= 0) r.prev[r.next[i]] = r.prev[i];
  r.next[i] = r.prev[i] = -1;
}

// Inserts at the front of the list. The slot must be out of its old list already, because its
// links are overwritten. With p = -1 the slot is only marked empty.
void link(conflictwatch *x, const conflictstore *s, int32_t i, int k, int64_t p) {
  slotref r = slot_of(x, k);
  r.w[i] = p;
  r.next[i] = r.prev[i] = -1;
  if (p < 0) return;
  int32_t *h = &r.head[mipbr_literal_group(s->sense[p])][s->col[p]];
  r.next[i] = *h;
  if (*h >= 0) r.prev[*h] = i;
  *h = i;
}

// Moves the watches of conflict i to the pair (a, b); a position already
// held by a slot stays in that slot.
void set_watches(conflictwatch *x, const conflictstore *s, int32_t i, int64_t a, int64_t b) {
  int64_t n1 = a, n2 = b;
  // Example: with slots (5, 9) and the wanted pair (9, 12), a equals the second slot, so the pair
  // is swapped to (12, 9) and only the first slot is relinked.
  if ((b >= 0 && b == x->w1[i]) || (a >= 0 && a == x->w2[i])) n1 = b, n2 = a;
  if (x->w1[i] != n1) {
    unlink(x, s, i, 0);
    link(x, s, i, 0, n1);
  }
  if (x->w2[i] != n2) {
    unlink(x, s, i, 1);
    link(x, s, i, 1, n2);
  }
}

void queue_list(conflictwatch *x, int32_t head, const int32_t *next, uint64_t *walked) {
  for (int32_t i = head; i >= 0; i = next[i]) {
    ++*walked;
    // The flag marks a conflict that is already waiting, so one reached through both of its lists
    // is queued once.
    if (!x->qflags[i]) mipbr_queue_push(&x->queue, i);
  }
}

// Queues the conflicts of both lists of (group, column).
uint64_t queue_group(conflictwatch *x, int g, int32_t j) {
  uint64_t walked = 0;
  queue_list(x, x->head1[g][j], x->next1, &walked);
  queue_list(x, x->head2[g][j], x->next2, &walked);
  return walked;
}

// Takes the conflict out of propagation but leaves it in the store until the next compaction,
// which recognises it by the -2. A queue entry it may still have is harmless, since check returns
// on that mark.
void disable(conflictwatch *x, const conflictstore *s, int32_t i) {
  unlink(x, s, i, 0);
  unlink(x, s, i, 1);
  x->w1[i] = x->w2[i] = -2;
  ++x->disabled;
}

// State of one propagation run. lb and ub are the caller's arrays and are tightened in place; colq
// may be null; ticks gathers the effort, which is charged in one go at the end.
struct checkctx {
  conflictstore *s;
  conflictwatch *x;
  indexqueue *colq;
  double *lb, *ub;
  int violated;
  int64_t changes;
  uint64_t ticks;
};

// Called when a conflict forces a bound or is violated. Its work enters a slowly moving average
// and starts again from zero: with a mean of 500 and work of 200 the new mean is 499.5 + 0.2 =
// 499.7.
void useful(conflictwatch *x, int32_t i) {
  x->meanwork = 0.999 * x->meanwork + 0.001 * x->work[i];
  x->work[i] = 0.0;
}

// Disables a conflict whose work since its last useful check exceeds a limit T. With meanwork 500,
// four times the mean is 2000, capped to 1000; with 4000 active conflicts this shrinks to 1000 *
// 1000 / 4000 = 250. A conflict of 10 literals adds 2 per rescan, so it is disabled at the 126th
// fruitless one.
void disabling_test(conflictwatch *x, const conflictstore *s, int32_t i) {
  double T = std::min(1000.0, std::max(100.0, 4.0 * x->meanwork));
  const int64_t active = int64_t(x->indexed) - x->disabled;
  if (active > 1000) T = T * 1000.0 / double(active);
  if (x->work[i] > T) disable(x, s, i);
}

// Checks conflict i.
void check(checkctx &c, int32_t i) {
  conflictstore *s = c.s;
  conflictwatch *x = c.x;
  c.ticks += 31;
  const int64_t p1 = x->w1[i], p2 = x->w2[i];
  // A conflict can be disabled while it waits in the queue; its watches must not be used as
  // positions.
  if (p1 == -2) return;
  const int64_t b = s->begin[i], e = s->end[i], k = e - b;
  const double unit = 0.1 * double(k) + 1.0;
  auto state = [&](int64_t p) { return mipbr_literal_state(s->sense[p], s->val[p], c.lb[s->col[p]], c.ub[s->col[p]]); };
  // One TRUE watch satisfies the conflict, so no scan is needed and only a hundredth of the unit
  // is booked as work.
  if ((p1 >= 0 && state(p1) == CONFLICT_TRUE) || (p2 >= 0 && state(p2) == CONFLICT_TRUE)) {
    x->work[i] += 0.01 * unit;
    disabling_test(x, s, i);
    return;
  }
  // From here a and bb are the watches that are still undecided, or -1 if FALSE or unset. With
  // both left the conflict can neither force nor fail.
  const int64_t a = p1 >= 0 && state(p1) != CONFLICT_FALSE ? p1 : -1;
  const int64_t bb = p2 >= 0 && state(p2) != CONFLICT_FALSE ? p2 : -1;
  if (a >= 0 && bb >= 0) return;
  // Circular scan from the literal after the later watch.
  const int64_t last = std::max(p1, p2);
  // Example: begin 10, end 15, watches 10 and 12. The scan starts at 13 and visits 13, 14, then 15
  // wraps to 10 (skipped as a watch), 11, and 12 (skipped). Without watches it starts at the first
  // literal.
  const int64_t start = last >= 0 ? last + 1 : b;
  int64_t scanned = 0;
  auto scan = [&](int64_t skip, int *found) -> int64_t {
    for (int64_t q = 0; q < k; ++q) {
      int64_t p = start + q;
      if (p >= e) p -= k;
      // The watches can be passed over: their states were read above, and the one still usable, if
      // there is one, is t.
      if (p == p1 || p == p2 || p == skip) continue;
      ++scanned;
      const int st = state(p);
      if (st != CONFLICT_FALSE) {
        *found = st;
        return p;
      }
    }
    *found = CONFLICT_FALSE;
    return -1;
  };
  int64_t t = a >= 0 ? a : bb;
  // No usable watch is left, as for a newly indexed conflict, so a first literal that is not FALSE
  // is searched before a second one.
  if (t < 0) {
    int found = 0;
    const int64_t p = scan(-1, &found);
    if (found == CONFLICT_TRUE) {
      // A TRUE literal is enough as the only watch: it stays TRUE while bounds are only tightened,
      // and when they are loosened sync queues the conflict through this list.
      set_watches(x, s, i, p, -1);
      x->work[i] += unit;
      disabling_test(x, s, i);
      c.ticks += 4 * uint64_t(scanned) + 1;
      return;
    }
    // All literals are FALSE; a conflict without literals ends here as well.
    if (p < 0) {
      c.violated = 1;
      x->lastfail = i;
      useful(x, i);
      // With no watch left, no list reaches this conflict any more. It comes back only through
      // lastfail, which sync queues again.
      set_watches(x, s, i, -1, -1);
      c.ticks += 4 * uint64_t(scanned) + 1;
      return;
    }
    t = p;
  }
  int found = 0;
  const int64_t q = scan(t, &found);
  c.ticks += 4 * uint64_t(scanned) + 1;
  if (q >= 0) {
    set_watches(x, s, i, found == CONFLICT_TRUE ? q : t, found == CONFLICT_TRUE ? t : q);
    x->work[i] += unit;
    disabling_test(x, s, i);
    return;
  }
  // Every other literal is FALSE: t is forced.
  x->qflags[i] = 1;
  const int32_t j = s->col[t];
  const double v = s->val[t];
  bool upper = false;
  // t is neither TRUE nor FALSE here, since each path with a TRUE literal has returned. Making it
  // TRUE sets one bound, which the checks still to come read at once.
  switch (s->sense[t]) {
    case '0': c.ub[j] = 0.0, upper = true; break;
    case '1': c.lb[j] = 1.0; break;
    case 'L': c.ub[j] = v, upper = true; break;
    default: c.lb[j] = v; break;
  }
  // A lowered upper bound can falsify literals of group 1, a raised lower bound those of group 0.
  if (x->indexed > 0) c.ticks += 2 * queue_group(x, upper ? 1 : 0, j) + 1;
  if (c.colq) {
    // The column queue numbers upper bounds from 0 and lower bounds from ncols. With 100 columns,
    // column 7 is entry 7 for its upper and 107 for its lower bound.
    const int32_t entry = upper ? j : s->ncols + j;
    if (!c.colq->flags[entry]) mipbr_queue_push(c.colq, entry);
  }
  ++c.changes;
  x->qflags[i] = 0;
  useful(x, i);
  // The forced literal stays as the only watch. If its bound is loosened later, sync finds the
  // conflict through it and the next check looks for a second watch.
  set_watches(x, s, i, t, -1);
}

// Indexes the store's conflicts beyond the indexed count.
bool index_new(conflictwatch *x, const conflictstore *s, detclock *clock) {
  if (s->count <= x->indexed) return true;
  if (!grow_watch(x, s->count)) return false;
  const int32_t added = s->count - x->indexed;
  for (int32_t i = x->indexed; i < s->count; ++i) {
    x->w1[i] = x->w2[i] = -1;
    x->next1[i] = x->next2[i] = x->prev1[i] = x->prev2[i] = -1;
    x->work[i] = 0.0;
    x->qflags[i] = 0;
    // A new conflict has no watch and is in no list, so this queue entry is what leads to its
    // first check, where the watches are chosen.
    mipbr_queue_push(&x->queue, i);
  }
  x->indexed = s->count;
  detclock_charge(clock, 11 * uint64_t(added) + 2);
  return true;
}

}  // namespace

// Allocates the arrays without filling them: create or clone has to set the heads, the stored
// bounds and the per-conflict data. On failure *out stays null.
int mipbr_conflictwatch_alloc(conflictwatch **out, int32_t n, int32_t capacity, detclock *clock) {
  *out = nullptr;
  // The zeroed struct lets the failure path below free a partly allocated index, and starts the
  // counts, the version and boundsstored at 0.
  auto *x = static_cast<conflictwatch *>(mem_calloc(1, sizeof(conflictwatch)));
  if (!x) return VNTERR_NO_MEMORY;
  x->ncols = n;
  x->capacity = capacity;
  x->storedlb = alloc_n<double>(n);
  x->storedub = alloc_n<double>(n);
  x->w1 = alloc_n<int64_t>(capacity);
  x->w2 = alloc_n<int64_t>(capacity);
  for (int g = 0; g < 2; ++g) {
    x->head1[g] = alloc_n<int32_t>(n);
    x->head2[g] = alloc_n<int32_t>(n);
  }
  x->next1 = alloc_n<int32_t>(capacity);
  x->next2 = alloc_n<int32_t>(capacity);
  x->prev1 = alloc_n<int32_t>(capacity);
  x->prev2 = alloc_n<int32_t>(capacity);
  x->qflags = alloc_n<int32_t>(capacity);
  x->qring = alloc_n<int32_t>(capacity);
  x->work = alloc_n<double>(capacity);
  if (!x->storedlb || !x->storedub || !x->w1 || !x->w2 || !x->head1[0] || !x->head1[1] || !x->head2[0] ||
      !x->head2[1] || !x->next1 || !x->next2 || !x->prev1 || !x->prev2 || !x->qflags || !x->qring || !x->work) {
    mipbr_conflictwatch_free(&x);
    return VNTERR_NO_MEMORY;
  }
  mipbr_queue_init(&x->queue, capacity, x->qring, x->qflags, clock);
  *out = x;
  return 0;
}

int mipbr_conflictwatch_create(conflictwatch **out, int32_t n, detclock *clock) {
  if (int st = mipbr_conflictwatch_alloc(out, n, 50, clock)) return st;
  conflictwatch *x = *out;
  for (int32_t j = 0; j < n; ++j) x->storedlb[j] = 1e75, x->storedub[j] = -1e75;
  fill_heads(x);
  x->lastfail = -1;
  x->meanwork = 500.0;
  detclock_charge(clock, 8 * uint64_t(n > 0 ? n : 0) + 3);
  return 0;
}

void mipbr_conflictwatch_free(conflictwatch **xp) {
  if (!xp || !*xp) return;
  conflictwatch *x = *xp;
  mem_free(&x->storedlb);
  mem_free(&x->storedub);
  mem_free(&x->w1);
  mem_free(&x->w2);
  for (int g = 0; g < 2; ++g) {
    mem_free(&x->head1[g]);
    mem_free(&x->head2[g]);
  }
  mem_free(&x->next1);
  mem_free(&x->next2);
  mem_free(&x->prev1);
  mem_free(&x->prev2);
  mem_free(&x->qflags);
  mem_free(&x->qring);
  mem_free(&x->work);
  mem_free(xp);
}

// The source's capacity is passed on, so ring positions, queue head and count can be copied as
// they are. The average work is not taken over but starts at 500 again.
int mipbr_conflictwatch_clone(conflictwatch **out, const conflictwatch *src, detclock *clock) {
  if (int st = mipbr_conflictwatch_alloc(out, src->ncols, src->capacity, clock)) return st;
  conflictwatch *x = *out;
  const size_t n = size_t(src->ncols), c = size_t(src->capacity);
  x->indexed = src->indexed;
  x->disabled = src->disabled;
  x->version = src->version;
  x->boundsstored = src->boundsstored;
  std::memcpy(x->storedlb, src->storedlb, sizeof(double) * n);
  std::memcpy(x->storedub, src->storedub, sizeof(double) * n);
  std::memcpy(x->w1, src->w1, sizeof(int64_t) * c);
  std::memcpy(x->w2, src->w2, sizeof(int64_t) * c);
  for (int g = 0; g < 2; ++g) {
    std::memcpy(x->head1[g], src->head1[g], sizeof(int32_t) * n);
    std::memcpy(x->head2[g], src->head2[g], sizeof(int32_t) * n);
  }
  std::memcpy(x->next1, src->next1, sizeof(int32_t) * c);
  std::memcpy(x->next2, src->next2, sizeof(int32_t) * c);
  std::memcpy(x->prev1, src->prev1, sizeof(int32_t) * c);
  std::memcpy(x->prev2, src->prev2, sizeof(int32_t) * c);
  std::memcpy(x->qflags, src->qflags, sizeof(int32_t) * c);
  std::memcpy(x->qring, src->qring, sizeof(int32_t) * c);
  std::memcpy(x->work, src->work, sizeof(double) * c);
  x->queue.head = src->queue.head;
  x->queue.count = src->queue.count;
  x->lastfail = src->lastfail;
  x->meanwork = 500.0;
  detclock_charge(clock, 8 * n + 12 * c + 15);
  return 0;
}

// Disabled conflicts are included until compaction or drop_own removes them.
int32_t mipbr_conflictwatch_count(const conflictwatch *x) { return x ? x->indexed : 0; }

// Forgets all watches after the store's literals have moved. The per-conflict arrays need no
// clearing, because index_new rewrites each entry when it indexes the conflicts from 0 again. The
// stored bounds and the average work are kept.
void mipbr_conflictwatch_reset(conflictwatch *x, const conflictstore *s, detclock *clock) {
  x->lastfail = -1;
  x->indexed = 0;
  x->disabled = 0;
  x->version = s->version;
  mipbr_queue_init(&x->queue, x->capacity, x->qring, x->qflags, nullptr);
  fill_heads(x);
  detclock_charge(clock, 4 * uint64_t(x->ncols) + 2);
}

// Takes the snapshot that sync later compares with; both arrays must hold ncols entries.
void mipbr_conflictwatch_store_bounds(conflictwatch *x, const double *lb, const double *ub, detclock *clock) {
  std::memcpy(x->storedlb, lb, sizeof(double) * size_t(x->ncols));
  std::memcpy(x->storedub, ub, sizeof(double) * size_t(x->ncols));
  x->boundsstored = 1;
  detclock_charge(clock, 4 * uint64_t(x->ncols) + 2);
}

// Queues the conflicts that watch a literal on column j which the changed bound may have
// falsified. With nothing indexed there is nothing to do, as index_new queues new conflicts
// itself.
void mipbr_conflictwatch_touch(conflictwatch *x, int32_t j, char side, detclock *clock) {
  if (!x || x->indexed == 0) return;
  // A raised lower bound can falsify upper-group literals, a lowered upper
  // bound lower-group ones.
  detclock_charge(clock, 2 * queue_group(x, side == 'L' ? 0 : 1, j) + 1);
}

void mipbr_conflictwatch_sync(vntenv *env, conflictwatch *x, const double *lb, const double *ub) {
  if (!x || x->indexed == 0) return;
  uint64_t ticks = 4 * uint64_t(x->ncols) + 1;
  if (x->boundsstored) {
    for (int32_t j = 0; j < x->ncols; ++j) {
      // Both directions matter. A tightened bound can make a watched literal FALSE, and a loosened
      // one can undo a TRUE literal that was the conflict's only watch. So a higher lower or upper
      // bound concerns group 0, a lower one group 1. Differences up to 1e-10 are ignored.
      const double L = x->storedlb[j], U = x->storedub[j];
      bool up = false, low = false;
      if (lb[j] > L + 1e-10) up = true;
      if (lb[j] < L - 1e-10) low = true;
      if (ub[j] < U - 1e-10) low = true;
      if (ub[j] > U + 1e-10) up = true;
      if (up) ticks += 2 * queue_group(x, 0, j) + 1;
      if (low) ticks += 2 * queue_group(x, 1, j) + 1;
    }
  }
  if (x->lastfail >= 0 && x->lastfail < x->indexed && !x->qflags[x->lastfail]) mipbr_queue_push(&x->queue, x->lastfail);
  env_charge(env, ticks);
}

// Runs queued checks until the queue is empty or a conflict is violated. Bounds are tightened in
// place and each tightening may queue more conflicts. After a violation the remaining entries stay
// queued for a later call.
void mipbr_conflicts_propagate(vntenv *env, conflictstore *s, conflictwatch *x, indexqueue *colq, double *lb,
                               double *ub, int *violated, int64_t *changes) {
  detclock *clock = env_clock(env);
  mipbr_conflicts_lock(s);
  // A different version means that the store was compacted, so the watched positions no longer
  // point at the same literals.
  if (x->version != s->version) mipbr_conflictwatch_reset(x, s, clock);
  index_new(x, s, clock);
  checkctx c{s, x, colq, lb, ub, 0, 0, 0};
  int64_t checks = 0;
  while (x->queue.count > 0 && !c.violated) {
    check(c, mipbr_queue_pop(&x->queue));
    ++checks;
  }
  detclock_charge(clock, c.ticks + 2 * uint64_t(checks) + 1);
  mipbr_conflicts_unlock(s);
  // Runs after the unlock because compaction takes the lock itself. It leaves the index empty, and
  // the next propagation indexes and queues all kept conflicts again.
  if (x->disabled > 9999) mipbr_conflictstore_compact(s, x, clock);
  *violated = c.violated;
  *changes = c.changes;
}

// Example: lengths 3, 2, 4 at 0, 3, 5 with the second conflict disabled. The third moves from 5 to
// 3 and gets begin 3, end 7. The order is kept, so the shared conflicts remain the leading ones.
void mipbr_conflictstore_compact(conflictstore *s, conflictwatch *x, detclock *clock) {
  mipbr_conflicts_lock(s);
  int32_t kept = 0, keptshared = 0;
  int64_t pos = 0;
  uint64_t ticks = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    if (i < x->indexed && x->w1[i] == -2) continue;
    const int64_t b = s->begin[i], k = s->end[i] - b;
    if (b != pos) {
      // Source and target can overlap when the gap is shorter than the conflict, hence memmove.
      std::memmove(s->col + pos, s->col + b, sizeof(int32_t) * size_t(k));
      std::memmove(s->val + pos, s->val + b, sizeof(double) * size_t(k));
      std::memmove(s->sense + pos, s->sense + b, size_t(k));
      ticks += uint64_t(k / 4) + 3 * uint64_t(k) + 3;
    }
    s->begin[kept] = pos;
    s->end[kept] = pos + k;
    pos += k;
    if (i < s->shared) ++keptshared;
    ++kept;
  }
  detclock_charge(clock, ticks + uint64_t(s->count) + 4 * uint64_t(kept) + 1);
  s->shared = keptshared;
  s->count = kept;
  // The new version tells each index built on the old positions to reset itself before its next
  // use.
  ++s->version;
  mipbr_conflicts_unlock(s);
  if (x->version != s->version) mipbr_conflictwatch_reset(x, s, clock);
}

// Brings the store down to about 5000000 literals. The index is first brought up to date, because
// the loop reads the watch mark of each stored conflict.
int mipbr_conflictstore_purge(conflictstore *s, conflictwatch *x, detclock *clock) {
  if (x->version != s->version) mipbr_conflictwatch_reset(x, s, clock);
  if (!index_new(x, s, clock)) return VNTERR_NO_MEMORY;
  mipbr_conflicts_lock(s);
  const int32_t c = s->count;
  int32_t *len = alloc_n<int32_t>(c), *perm = alloc_n<int32_t>(c);
  if (!len || !perm) {
    mem_free(&len);
    mem_free(&perm);
    mipbr_conflicts_unlock(s);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < c; ++i) len[i] = int32_t(s->end[i] - s->begin[i]), perm[i] = i;
  util_sort_int_with_int(c, len, perm, clock);
  const int64_t total = mipbr_conflictstore_literals(s);
  int64_t counted = 0;
  int32_t looked = 0;
  // Example: with 5000300 literals and lengths 200 and 150 at the end of the sorted order, both
  // are disabled, as 0 and 200 are below 300 but 350 is not. Conflicts disabled earlier count too,
  // since compaction removes their literals as well.
  for (int32_t q = c - 1; q >= 0 && counted < total - 5000000; --q, ++looked) {
    const int32_t i = perm[q];
    counted += len[q];
    if (x->w1[i] != -2) disable(x, s, i);
  }
  detclock_charge(clock, 4 * uint64_t(c) + 2 * uint64_t(looked));
  mem_free(&len);
  mem_free(&perm);
  mipbr_conflicts_unlock(s);
  mipbr_conflictstore_compact(s, x, clock);
  return 0;
}

// Cuts the index back to the shared conflicts. The store must still hold the literals of the
// dropped ones, because unlink reads them to find the lists.
void mipbr_conflictwatch_drop_own(conflictstore *w, conflictwatch *x, detclock *clock) {
  if (!w || !x) return;
  const int32_t keep = std::max<int32_t>(0, std::min(x->indexed, w->shared));
  int32_t dropped = 0;
  for (int32_t i = keep; i < x->indexed; ++i, ++dropped) {
    // A disabled conflict leaves the disabled count with it, so that the
    // count stays that of the indexed conflicts.
    if (x->w1[i] == -2) --x->disabled;
    unlink(x, w, i, 0);
    unlink(x, w, i, 1);
    x->w1[i] = x->w2[i] = -1;
  }
  x->indexed = keep;
  if (x->disabled < 0) x->disabled = 0;
  if (x->lastfail >= x->indexed) x->lastfail = -1;
  // Pending checks of dropped conflicts must not run; those of kept
  // conflicts stay pending in their order.
  if (dropped > 0) {
    // Goes once round the queue, bounded by the count at the start, so entries pushed back are not
    // seen twice. With keep 5 the queue 2, 7, 3 becomes 2, 3.
    for (int32_t k = x->queue.count; k > 0; --k) {
      const int32_t i = mipbr_queue_pop(&x->queue);
      if (i < keep) mipbr_queue_push(&x->queue, i);
    }
  }
  detclock_charge(clock, 6 * uint64_t(dropped) + 1);
}
