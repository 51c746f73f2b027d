/*
 * Records which earlier supernodes update which later ones, as lists the numeric factorization
 * walks. The lists follow from the rows below each supernode and the column-to-supernode map; with
 * recompute the map is refilled first, because delayed columns may have changed owner.
 */
#include "indef/indef_dependset.h"

#include "base/util_detclock.h"
#include "indef/indef_binsearch.h"
#include "indef/indef_snode.h"
#include "indef/indef_solver.h"

int indef_rebuild_update_lists(int32_t nsuper, indefsnode **snodes, int32_t *col2snode, int recompute,
                               detclock *clock) {
  uint64_t work = uint64_t(nsuper) + 1;
  if (recompute) {
    for (int32_t s = 0; s < nsuper; ++s) {
      indefsnode *sn = snodes[s];
      for (int32_t k = 0; k < sn->width; ++k) col2snode[sn->cols[k]] = s;
      if (indeflist_reset(sn->updlist, 0)) return VNTERR_NO_MEMORY;
      work += uint64_t(sn->width);
    }
  }
  for (int32_t s = 0; s < nsuper; ++s) {
    indefsnode *sn = snodes[s];
    const int32_t nr = sn->nrows - sn->width;
    // Runs of consecutive rows owned by one supernode t add s to t's list
    // once; s grows, so the last entry tells whether s is there already.
    for (int32_t l = 0; l < nr;) {
      // Example: if the rows of s = 2 belong to supernodes 4, 4, 7, then 2 is appended to the
      // lists of 4 and 7, and the parent becomes 4, the owner of the first row.
      const int32_t t = col2snode[sn->offrows[l]];
      while (l < nr && col2snode[sn->offrows[l]] == t) ++l;
      indeflist *u = snodes[t]->updlist;
      if (indeflist_last_is(u, s) != 0 && indeflist_append(u, s)) return VNTERR_NO_MEMORY;
    }
    work += uint64_t(nr);
    if (nr == 0)
      sn->parent = -1;
    else if (!recompute)
      sn->parent = col2snode[sn->offrows[0]];
  }
  detclock_charge(clock, work);
  return 0;
}

int indef_build_update_lists(indefsolver *solver, int recompute, detclock *clock) {
  return indef_rebuild_update_lists(solver->nsuper, solver->snodes, solver->col2snode, recompute, clock);
}

int indef_copy_update_lists(indefsolver *solver, detclock *clock) {
  if (solver->nthreads == 1) return 0;
  for (int32_t s = 0; s < solver->nsuper; ++s) {
    indefsnode *sn = solver->snodes[s];
    // Supernodes without a working list are passed over.
    if (sn->worklist && indeflist_copy(sn->worklist, sn->updlist, clock)) return VNTERR_NO_MEMORY;
  }
  return 0;
}
