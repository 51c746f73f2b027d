// Count buckets of the nucleus: every active row and column sits in the
// doubly linked list of its current nonzero count. Nodes are addressed by
// index (-1 = none). Each kind also has a reject list on its own head,
// after the count heads, so it can never meet a line of any count.
#pragma once
#include <cstdint>

#include "base/util_detclock.h"

struct bucketnode {
  int next;
  int prev;
  int index;  // line number in a count bucket, its one's complement in the reject list
};

// Heads per kind: n + 3 entries; 0..n+1 are count buckets, the last is the reject list.
inline int64_t lu_bucket_heads(int64_t n) { return n + 3; }
inline int lu_bucket_reject(int64_t n) { return int(n + 2); }

void lu_bucket_build(int m, int *rhead, int *chead, bucketnode *rnode, bucketnode *cnode, const int *rcount,
                     const int *ccount, const int *rdone, const int *cdone, int p, int n, int count, detclock *clock);
void lu_bucket_insert(int64_t start, int64_t end, const int *counts, const int *list, bucketnode *nodes, int *heads,
                      detclock *clock);
void lu_bucket_remove(int64_t start, int64_t end, const int *counts, const int *list, bucketnode *nodes, int *heads,
                      detclock *clock);
// kind 'r' brings a rejected line back whenever it changes; other kinds only at count 1.
void lu_bucket_reinsert(int64_t start, int64_t end, const int *counts, const int *list, bucketnode *nodes, int *heads,
                        int reject, char kind, detclock *clock);
// Moves a line into the reject list of its kind (after removing it from its bucket).
void lu_bucket_reject_line(int id, bucketnode *nodes, int *heads, int reject);
