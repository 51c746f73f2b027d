// The node queue of the branch-and-cut tree.
#include "mip/mip_nodequeue.h"

#include <atomic>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "mip/mip_node.h"
#include "mip/mip_stats.h"

namespace {

// Keeps open nodes in an array of slots and orders the slots with one or two min-heaps, by
// selection key and by bound. Free slots form a linked list through the same array, so finding a
// place needs no search, and the slot number is the node's handle in both heaps until it leaves.
// Under rule 1 the selection keys are themselves the bounds, so there is no second heap and the
// bound queries fall back to the first. Changes in slot and heap memory go into a total owned by
// the caller.
constexpr double kNone = 1e75;
constexpr int64_t kDoublingLimit = 99999;
constexpr double kMessageSeconds = 5.0;

// Test seam (mip_nodequeue_set_wall_clock), process-wide: null in every run
// but the tests that arm it.
std::atomic<double (*)()> g_wall_clock{nullptr};

double wall_now() {
  double (*f)() = g_wall_clock.load();
  return f ? f() : util_wall_time();
}

double heap_bytes(const mipnodequeue *q) {
  return double(util_heap64_bytes(q->selheap) + util_heap64_bytes(q->boundheap));
}

// Adds the difference since the last measurement, so repeated calls do not count the same bytes
// twice: heaps grown from 1000 to 1600 bytes add 600.
void measure_heaps(mipnodequeue *q, double *treemem) {
  const double now = heap_bytes(q);
  if (treemem) *treemem += now - q->heapmem;
  q->heapmem = now;
}

// Both heaps hold every id below the slot capacity, so that an insertion
// never fails in one heap after it succeeded in the other.
int reserve_heaps(mipnodequeue *q) {
  for (heap64 *h : {q->selheap, q->boundheap}) {
    if (h && h->capacity < q->capacity && util_heap64_resize(h, q->capacity)) return VNTERR_NO_MEMORY;
  }
  return 0;
}

// Must be called with no slot free, because the free list is restarted at the first new slot. A
// capacity of 100 becomes 200 and one of 100000 becomes 120000; if that much memory is refused,
// ten more slots are tried.
int grow_slots(mipnodequeue *q, double *treemem, detclock *clock) {
  const int64_t cap = q->capacity;
  int64_t want;
  if (cap <= kDoublingLimit) {
    want = 2 * cap;
  } else {
    const double w = double(cap) * 1.2;
    // The clamp avoids converting a double beyond the int64_t range, which is undefined.
    want = w >= 9.2233720368547758e18 ? INT64_MAX : int64_t(w);
  }
  void *p = want > cap && uint64_t(want) <= SIZE_MAX / sizeof(mipnodeslot)
                ? mem_realloc(q->slots, sizeof(mipnodeslot) * size_t(want))
                : nullptr;
  if (!p) {
    want = cap + 10;
    p = mem_realloc(q->slots, sizeof(mipnodeslot) * size_t(want));
    if (!p) return ERR_SEARCH_NO_MEMORY;
  }
  if (want <= cap) return VNTERR_NO_MEMORY;
  q->slots = static_cast<mipnodeslot *>(p);
  // The last new slot links to the new capacity, which marks the end of the free list.
  for (int64_t k = cap; k < want; ++k) q->slots[k] = {nullptr, k + 1};
  q->firstfree = cap;
  q->capacity = want;
  if (treemem) *treemem += 16.0 * double(want - cap);
  const int st = reserve_heaps(q);
  measure_heaps(q, treemem);
  detclock_charge(clock, uint64_t(want - cap) + 1);
  return st;
}

double top_key(const heap64 *h) { return h && h->size > 0 ? h->key[h->heap[0]] : kNone; }

}  // namespace

void mip_nodequeue_set_wall_clock(double (*clock)()) { g_wall_clock.store(clock); }

mipnodequeue *mip_nodequeue_create(int64_t capacity, int rule, double *treemem, int *status, detclock *clock) {
  const int64_t cap = capacity <= 0 ? 1 : capacity;
  // Zeroed memory keeps pointers not yet set null, so the clean-up below can run after a failure
  // at any step.
  auto *q = static_cast<mipnodequeue *>(mem_calloc(1, sizeof(mipnodequeue)));
  int st = q ? 0 : VNTERR_NO_MEMORY;
  if (q) {
    q->capacity = cap;
    q->slots = static_cast<mipnodeslot *>(mem_alloc(sizeof(mipnodeslot) * size_t(cap)));
    if (q->slots) {
      for (int64_t k = 0; k < cap; ++k) q->slots[k] = {nullptr, k + 1};
      q->selheap = util_heap64_create(cap, &st);
      if (!st && rule != 1) q->boundheap = util_heap64_create(cap, &st);
    } else {
      st = VNTERR_NO_MEMORY;
    }
  }
  if (st) {
    if (q) {
      util_heap64_free(&q->selheap);
      util_heap64_free(&q->boundheap);
      mem_free(&q->slots);
      mem_free(&q);
    }
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  q->heapmem = heap_bytes(q);
  if (treemem) *treemem = 96.0 + 16.0 * double(cap) + q->heapmem;
  detclock_charge(clock, uint64_t(cap) + 1);
  *status = 0;
  return q;
}

int mip_nodequeue_insert(mipnodequeue *q, mipnode *node, double *treemem, detclock *clock, double key) {
  if (q->firstfree >= q->capacity) {
    if (int st = grow_slots(q, treemem, clock)) return st;
  }
  if (reserve_heaps(q)) return VNTERR_NO_MEMORY;
  const int64_t s = q->firstfree;
  if (util_heap64_insert(q->selheap, s, key)) return VNTERR_NO_MEMORY;
  if (q->boundheap && util_heap64_insert(q->boundheap, s, node->bound)) {
    // Undone so that both heaps keep holding the same slots.
    util_heap64_remove(q->selheap, s, 0.0);
    return VNTERR_NO_MEMORY;
  }
  // The link must be read before the next line replaces it with the node number.
  q->firstfree = q->slots[s].link;
  q->slots[s] = {node, node->seqnum};
  ++q->count;
  if (s + 1 > q->inuse) q->inuse = s + 1;
  return 0;
}

void mip_nodequeue_remove(mipnodequeue *q, int64_t slot, mipnode **node) {
  *node = q->slots[slot].node;
  util_heap64_remove(q->selheap, slot, 0.0);
  if (q->boundheap) util_heap64_remove(q->boundheap, slot, 0.0);
  // The freed slot becomes the head of the list: after removing 2 and then 5, the next insertions
  // take 5 and then 2. inuse is not lowered, so scans up to it still reach the occupied slots.
  q->slots[slot] = {nullptr, q->firstfree};
  q->firstfree = slot;
  --q->count;
}

// The bound heap needs no update, since its keys do not depend on the selection rule.
void mip_nodequeue_rekey(vntenv *env, mipnodequeue *q, const mipnodekeyer *keyer, detclock *clock) {
  for (int64_t s = 0; s < q->inuse; ++s) {
    if (q->slots[s].node) util_heap64_update(q->selheap, s, keyer->key(env, keyer->ctx, q->slots[s].node));
  }
  detclock_charge(clock, uint64_t(q->inuse) + 1);
}

int mip_nodequeue_set_rule(vntenv *env, mipnodequeue *q, int *rule, int newrule, const mipnodekeyer *keyer,
                           double *treemem) {
  const int old = *rule;
  *rule = newrule;
  // Under rule 1 the selection heap holds the bounds, so it can become the bound heap while a new
  // one is filled for selection. The new rule is already stored because the keyer works under the
  // current rule.
  if (old == 1) {
    int st = 0;
    heap64 *fresh = util_heap64_create(q->capacity, &st);
    if (!fresh) {
      *rule = old;
      return VNTERR_NO_MEMORY;
    }
    util_heap64_free(&q->boundheap);
    q->boundheap = q->selheap;  // the bound keys stay as they are
    q->selheap = fresh;
  } else {
    util_heap64_clear(q->selheap);
  }
  for (int64_t s = 0; s < q->inuse; ++s) {
    if (q->slots[s].node && util_heap64_insert(q->selheap, s, keyer->key(env, keyer->ctx, q->slots[s].node)))
      return VNTERR_NO_MEMORY;
  }
  if (newrule == 1) util_heap64_free(&q->boundheap);
  measure_heaps(q, treemem);
  return 0;
}

int mip_nodequeue_list(const mipnodequeue *q, heap64_pair **out, detclock *clock) {
  // An empty queue still yields an array with room for one pair, so a null result means failure.
  const int64_t n = q->selheap->size;
  *out = static_cast<heap64_pair *>(mem_alloc(sizeof(heap64_pair) * size_t(n > 0 ? n : 1)));
  if (!*out) return VNTERR_NO_MEMORY;
  util_heap64_export(q->selheap, *out, clock);
  return 0;
}

int64_t mip_nodequeue_prune(vntenv *env, mipnodequeue *q, double *treemem, mipstats *stats, double cutoff) {
  const heap64 *keys = q->boundheap ? q->boundheap : q->selheap;
  int64_t removed = 0;
  for (int64_t s = 0; s < q->inuse; ++s) {
    // Keys are looked up by slot, not by heap position, so removals do not disturb the scan. With
    // cutoff 10, nodes of bound 10 and 12 go and one of 9.5 stays.
    if (!q->slots[s].node || keys->key[s] < cutoff) continue;
    mipnode *node = nullptr;
    mip_nodequeue_remove(q, s, &node);
    // The size must be taken while the node still exists.
    if (treemem) *treemem -= double(mip_node_memory(node));
    mip_stats_node_removed(stats, node, cutoff > -kNone ? MIPNODE_QUEUE_CUTOFF : MIPNODE_DISCARDED);
    mip_node_free(env, &node);
    ++removed;
  }
  env_charge(env, 2 * uint64_t(q->inuse) + 1);
  return removed;
}

int64_t mip_nodequeue_top(const mipnodequeue *q) { return q->selheap->size > 0 ? q->selheap->heap[0] : -1; }

int64_t mip_nodequeue_best_bound_node(const mipnodequeue *q) {
  if (q->boundheap && q->boundheap->size > 0) return q->boundheap->heap[0];
  return mip_nodequeue_top(q);
}

double mip_nodequeue_best_bound(const mipnodequeue *q) {
  if (q->boundheap && q->boundheap->size > 0) return top_key(q->boundheap);
  return top_key(q->selheap);
}

// Without a bound heap the slot must be occupied, as the bound is read from the node itself.
double mip_nodequeue_node_bound(const mipnodequeue *q, int64_t slot) {
  if (q->boundheap && q->boundheap->size > 0) return q->boundheap->key[slot];
  if (q->selheap->size == 0) return kNone;
  return q->slots[slot].node->bound;
}

double mip_nodequeue_best_key(const mipnodequeue *q) { return top_key(q->selheap); }

int64_t mip_nodequeue_count(const mipnodequeue *q) { return q ? q->selheap->size : 0; }

void mip_nodequeue_free(vntenv *env, mipnodequeue **qp, mipstats *stats) {
  if (!qp || !*qp) return;
  mipnodequeue *q = *qp;
  // Nodes leave by decreasing node number.
  util_heap64_clear(q->selheap);
  for (int64_t s = 0; s < q->inuse; ++s) {
    // Negated numbers make the min-heap deliver the highest first: nodes 3, 8 and 5 get keys -3,
    // -8 and -5 and leave as 8, 5, 3.
    if (q->slots[s].node) (void)util_heap64_insert(q->selheap, s, -double(q->slots[s].link));
  }
  const bool display = env && param_get_intval(env, VNT_PARAM_MIPDISPLAY) > 0;
  const double start = wall_now();
  double last = start;
  bool announced = false;
  int64_t freed = 0;
  while (q->selheap->size > 0) {
    const int64_t s = q->selheap->heap[0];
    util_heap64_remove(q->selheap, s, 0.0);
    mipnode *node = q->slots[s].node;
    q->slots[s].node = nullptr;
    mip_stats_node_removed(stats, node, MIPNODE_DISCARDED);
    mip_node_free(env, &node);
    // The clock is read once per 1000 freed nodes, so smaller queues give no message however long
    // they take.
    if (++freed % 1000 != 0) continue;
    const double now = wall_now();
    if (now - last > kMessageSeconds && display) {
      // count is not lowered in this loop, so the message gives the number of nodes at the start.
      if (!announced) msg_print(env->resch, "Freeing branch-and-bound tree with %lld nodes\n", (long long)q->count);
      announced = true;
      msg_print(env->resch, "%lld nodes freed\n", (long long)freed);
      last = now;
    }
  }
  util_heap64_free(&q->selheap);
  util_heap64_free(&q->boundheap);
  mem_free(&q->slots);
  mem_free(qp);
}
