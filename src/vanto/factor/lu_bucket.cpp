// Count-bucket lists of the nucleus elimination.
#include "factor/lu_bucket.h"

static void push_head(int id, bucketnode *nodes, int *heads, int h) {
  int first = heads[h];
  nodes[id].next = first;
  nodes[id].prev = -1;
  if (first >= 0) nodes[first].prev = id;
  heads[h] = id;
}

// The caller must pass the h of the list that holds the node: for a first node (prev < 0),
// heads[h] is overwritten. The node's own links stay stale until push_head sets them again.
static void unlink(int id, bucketnode *nodes, int *heads, int h) {
  bucketnode &b = nodes[id];
  if (b.prev < 0) {
    heads[h] = b.next;
    if (b.next >= 0) nodes[b.next].prev = -1;
  } else {
    nodes[b.prev].next = b.next;
    if (b.next >= 0) nodes[b.next].prev = b.prev;
  }
}

void lu_bucket_build(int m, int *rhead, int *chead, bucketnode *rnode, bucketnode *cnode, const int *rcount,
                     const int *ccount, const int *rdone, const int *cdone, int p, int n, int count, detclock *clock) {
  for (int k = 0; k < n + 3; ++k) rhead[k] = chead[k] = -1;
  // Lines go in by ascending number and each becomes the head, so rows 2 and 5 of equal count are
  // listed as 5, then 2.
  for (int b = 0; b < m; ++b)
    if (!rdone[b]) {
      push_head(b, rnode, rhead, rcount[b]);
      rnode[b].index = b;
    }
  for (int b = 0; b < count; ++b)
    if (!cdone[b]) {
      push_head(b, cnode, chead, ccount[b]);
      cnode[b].index = b;
    }
  detclock_charge(clock, uint64_t(3 * (int64_t(m) + count) + 2 * (int64_t(n) + 2) + 2 * (int64_t(n) - p + 1) + 5));
}

void lu_bucket_insert(int64_t start, int64_t end, const int *counts, const int *list, bucketnode *nodes, int *heads,
                      detclock *clock) {
  for (int64_t i = start; i < end; ++i) push_head(list[i], nodes, heads, counts[list[i]]);
  detclock_charge(clock, uint64_t(5 * (end - start) + 1));
}

// Must run while counts still holds the values the lines were filed under, because the count
// selects the head to repair.
void lu_bucket_remove(int64_t start, int64_t end, const int *counts, const int *list, bucketnode *nodes, int *heads,
                      detclock *clock) {
  for (int64_t i = start; i < end; ++i) {
    int id = list[i];
    // A rejected line (negative index) is in no count bucket, so it stays linked in the reject
    // list.
    if (nodes[id].index >= 0) unlink(id, nodes, heads, counts[id]);
  }
  detclock_charge(clock, uint64_t(3 * (end - start) + 1));
}

void lu_bucket_reinsert(int64_t start, int64_t end, const int *counts, const int *list, bucketnode *nodes, int *heads,
                        int reject, char kind, detclock *clock) {
  for (int64_t i = start; i < end; ++i) {
    int id = list[i];
    if (nodes[id].index >= 0) {
      // Here the line must already be unlinked, as lu_bucket_remove leaves it; counts now gives
      // its new bucket.
      push_head(id, nodes, heads, counts[id]);
    } else if (counts[id] == 1 || kind == 'r') {
      nodes[id].index = id;
      unlink(id, nodes, heads, reject);
      push_head(id, nodes, heads, counts[id]);
    }
  }
  detclock_charge(clock, uint64_t(5 * (end - start) + 1));
}

void lu_bucket_reject_line(int id, bucketnode *nodes, int *heads, int reject) {
  nodes[id].index = ~id;
  push_head(id, nodes, heads, reject);
}
