// The node queue (`mipnodequeue`): the open nodes of a search that are in
// memory. Every node sits in a slot of a growable slot array; the slots are
// indexed by two min-heaps, the selection heap (key: the node's selection key
// under the node-selection rule; its top is the next node to process) and,
// unless the rule is best bound (1), the bound heap (key: the node's bound).
// The node tree owns the queue and serialises access to it; the
// queue takes no lock.
//
// Memory: the queue counts 96 bytes + 16 per slot + the heaps' bytes into the
// tree's memory in use (a double of the tree passed by pointer); the heaps
// are measured only when the slot array grows or the rule changes.
#pragma once
#include <cstdint>

#include "base/util_heap.h"

struct vntenv;
struct detclock;
struct mipnode;
struct mipstats;

struct mipnodeslot {
  mipnode *node;  // null when free
  int64_t link;   // occupied: the node number; free: the next free slot
};

struct mipnodequeue {
  int64_t capacity;
  int64_t count;
  int64_t inuse;      // one past the highest slot ever occupied
  int64_t firstfree;  // capacity when no slot is free
  double heapmem;
  mipnodeslot *slots;
  heap64 *boundheap;  // null under rule 1
  heap64 *selheap;
};

// The selection key of a node under the tree's current rule (smaller is
// better); the tree supplies it.
struct mipnodekeyer {
  double (*key)(vntenv *env, void *ctx, const mipnode *node);
  void *ctx;
};

// Capacity at most 0 means 1. Sets *treemem to the queue's memory. Null with
// *status 1001 on memory.
mipnodequeue *mip_nodequeue_create(int64_t capacity, int rule, double *treemem, int *status, detclock *clock);
// Puts the node into the first free slot. 0, 1001 (a heap cannot grow) or
// 9012 (the slot array cannot grow); on failure the node stays outside.
int mip_nodequeue_insert(mipnodequeue *q, mipnode *node, double *treemem, detclock *clock, double key);
// Takes the node of a slot out of the heaps and the slot.
void mip_nodequeue_remove(mipnodequeue *q, int64_t slot, mipnode **node);
// Recomputes the selection key of every queued node.
void mip_nodequeue_rekey(vntenv *env, mipnodequeue *q, const mipnodekeyer *keyer, detclock *clock);
// Stores the new rule in *rule and rebuilds the heaps. 0 or 1001.
int mip_nodequeue_set_rule(vntenv *env, mipnodequeue *q, int *rule, int newrule, const mipnodekeyer *keyer,
                           double *treemem);
// A new array of (key, slot) pairs of the selection heap in heap order (free
// with mem_free); 0 or 1001.
int mip_nodequeue_list(const mipnodequeue *q, heap64_pair **out, detclock *clock);
// Removes and frees every node whose bound (its selection key without a
// bound heap) is at least the cutoff, subtracting its memory from *treemem
// and counting it in stats as pruned (cutoff above -1e75) or discarded.
// Returns the number removed.
int64_t mip_nodequeue_prune(vntenv *env, mipnodequeue *q, double *treemem, mipstats *stats, double cutoff);
int64_t mip_nodequeue_top(const mipnodequeue *q);
int64_t mip_nodequeue_best_bound_node(const mipnodequeue *q);
double mip_nodequeue_best_bound(const mipnodequeue *q);
double mip_nodequeue_node_bound(const mipnodequeue *q, int64_t slot);
double mip_nodequeue_best_key(const mipnodequeue *q);
int64_t mip_nodequeue_count(const mipnodequeue *q);
// Frees the nodes by decreasing node number (counted as discarded), with
// progress messages when that takes more than 5 seconds, then the queue.
void mip_nodequeue_free(vntenv *env, mipnodequeue **qp, mipstats *stats);

// Test seam: the wall clock read while a queue is freed (null restores it).
void mip_nodequeue_set_wall_clock(double (*clock)());
