// Rounding locks of the columns.
#include "mippre/mippre_locks.h"

#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "problem/prob_lp.h"

// Counts in one pass over the matrix columns how many entries block each column from falling or
// rising, and sets *out only once the record is complete.
int mippre_create_varlocks(varlocks **out, const vntlp *lp, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  // With no columns, each array still gets one slot, so both pointers stay inside the block.
  const size_t bytes = sizeof(varlocks) + 2 * sizeof(int32_t) * size_t(n > 0 ? n : 1);
  void *block = mem_calloc(1, bytes);
  if (!block) return VNTERR_NO_MEMORY;
  auto *l = static_cast<varlocks *>(block);
  l->down = reinterpret_cast<int32_t *>(l + 1);
  l->up = l->down + (n > 0 ? n : 1);
  uint64_t entries = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int64_t end = d->matbeg[j] + d->matcnt[j];
    for (int64_t p = d->matbeg[j]; p < end; ++p) {
      const char s = d->sense[d->matind[p]];
      // A zero coefficient counts as negative.
      const bool pos = d->matval[p] > 0.0;
      if (s == 'L') {
        // In an 'L' row, coefficient 2 adds an up-lock and -2 a down-lock.
        ++(pos ? l->up : l->down)[j];
      } else if (s == 'G') {
        ++(pos ? l->down : l->up)[j];
      } else {
        // Other senses block both directions, whatever the sign.
        ++l->up[j];
        ++l->down[j];
      }
    }
    entries += uint64_t(d->matcnt[j]);
    // An empty column has both counts at zero but adds one here.
    if (l->down[j] == 0 || l->up[j] == 0) ++l->onesided;
  }
  detclock_charge(clock, 3 * entries + uint64_t(n) + 4 * uint64_t(n) + 1);
  *out = l;
  return 0;
}

void mippre_free_varlocks(varlocks **slot) {
  if (slot && *slot) mem_free(slot);
}
