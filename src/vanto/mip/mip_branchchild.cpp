// Prepared children of a branching: initialisation, growth, filling, freeing.
#include "mip/mip_branchchild.h"

#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_node.h"

// Child records sit in a caller-owned array that grows on demand: new slots get neutral values
// here, filling a slot overwrites its branch data, and freeing releases the bound-change lists
// before the array. The null list pointers matter, because filling and freeing both read them.
void mip_child_init(mipchild *c) {
  c->kind = 'N';
  c->branchcol = -1;
  c->branchset = 0;
  c->seqnum = -1;
  c->branchval = 0.0;
  c->shift = -2.0;
  c->bound = 0.0;
  c->userestimate = 0.0;
  c->estimate = 0.0;
  c->userhandle = nullptr;
  c->bdchg = nullptr;
  c->bdchg2 = nullptr;
  c->cuts = nullptr;
  c->indmeasure = 0.0;
}

int mip_children_reserve(mipchild **arr, int32_t *capacity, int32_t n, detclock *clock) {
  // A null array counts as capacity 0, whatever *capacity holds.
  const int32_t old = *arr ? *capacity : 0;
  if (n <= old) return 0;
  auto *p = static_cast<mipchild *>(mem_realloc(*arr, sizeof(mipchild) * size_t(n)));
  // On failure *arr and *capacity stay unchanged, so the old children remain usable.
  if (!p) return VNTERR_NO_MEMORY;
  // Growing from 2 to 5 initialises slots 2, 3 and 4 only; slots 0 and 1 keep their lists.
  for (int32_t k = old; k < n; ++k) mip_child_init(&p[k]);
  *arr = p;
  *capacity = n;
  detclock_charge(clock, uint64_t(n - old) + 1);
  return 0;
}

void mip_children_free(mipchild **arr, int32_t count, detclock *clock) {
  if (!arr || !*arr) return;
  // count must not exceed the initialised slots.
  for (int32_t k = 0; k < count; ++k) {
    mip_bdchg_free(&(*arr)[k].bdchg);
    mip_bdchg_free(&(*arr)[k].bdchg2);
  }
  mem_free(arr);
  detclock_charge(clock, uint64_t(count > 0 ? count : 0) + 1);
}

void mip_child_set(mipchild *c, char kind, int32_t col, int32_t set, int64_t seqnum, double branchval, double bound,
                   double estimate) {
  c->kind = kind;
  c->branchcol = col;
  c->branchset = set;
  c->seqnum = seqnum;
  c->branchval = branchval;
  c->bound = bound;
  c->estimate = estimate;
  c->userhandle = nullptr;
  c->indmeasure = 0.0;
  // The list is emptied but stays allocated, so a child's extra bound changes must be added after
  // this call.
  if (c->bdchg) mip_bdchg_clear(c->bdchg);
}

void mip_child_get(const mipchild *c, char *kind, int32_t *col, int32_t *set, double *branchval, int64_t *seqnum,
                   double *bound, double *estimate, double *userestimate) {
  if (kind) *kind = c->kind;
  if (col) *col = c->branchcol;
  if (set) *set = c->branchset;
  if (branchval) *branchval = c->branchval;
  if (seqnum) *seqnum = c->seqnum;
  if (bound) *bound = c->bound;
  if (estimate) *estimate = c->estimate;
  if (userestimate) *userestimate = c->userestimate;
}
