// Column grouping of the MIP presolve (affine relations between columns
// substituted out of the record), reached from the load and the column
// growth of the presolve record. The MIP presolve sits above this layer and
// installs the three functions once while the library loads; without them
// the load groups nothing and the record holds no relation store.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct presolvestate;
struct detclock;

struct pre_colgroup_hooks {
  // Groups the columns of a freshly loaded (or probed) record: status, and
  // in *count the columns substituted. With a count of 0 the column-wise
  // copy is left to the caller.
  int (*group)(vntenv *env, vntlp *lp, presolvestate *ps, int sources, int refresh, int64_t *count);
  // Enlarges the relation store `agg_union` to cap columns. 0 or 1001.
  int (*reserve)(void *agg, int32_t cap, detclock *clock);
  // Frees the relation store and clears the slot.
  void (*release)(void **agg);
};

void pre_set_colgroup_hooks(const pre_colgroup_hooks &h);
pre_colgroup_hooks pre_get_colgroup_hooks();
