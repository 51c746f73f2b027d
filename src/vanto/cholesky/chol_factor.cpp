// Creation and release of the sparse factor record.
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"

#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"

namespace {

// An array of count entries of T; a size of zero still allocates one byte.
template <class T> bool alloc_array(T **p, int64_t count) {
  const uint64_t bytes = uint64_t(count) * sizeof(T);
  *p = static_cast<T *>(mem_alloc(bytes == 0 ? 1 : bytes));
  // Because empty arrays still get storage, null here can only mean that the allocation failed.
  return *p != nullptr;
}

// The same, cleared: arrays the release reads must be cleared at once so
// that a record left part-built by a later failure frees safely.
template <class T> bool alloc_cleared(T **p, int64_t count) {
  *p = static_cast<T *>(mem_calloc(size_t(std::max<int64_t>(count, 1)), sizeof(T)));
  return *p != nullptr;
}

}  // namespace

int bar_create_factor(vntenv *env, cholfactor **out, int32_t nbase, int32_t dim, int64_t lrmax, int32_t nthreads) {
  cholfactor *f = static_cast<cholfactor *>(mem_calloc(1, sizeof(cholfactor)));
  *out = f;
  if (!f) return VNTERR_NO_MEMORY;
  f->dim = dim;
  f->nbase = nbase;
  f->nthreads = nthreads;
  f->pivratio = 1.0;
  f->minpivot = 1e75;
  f->lrmax = lrmax;
  // Done before the first error return below, because bar_free_factor hands this state to the
  // out-of-core release even for a record that got no further.
  bar_ooc_state_reset(&f->ooc);
  f->oocwanted = (env && env->gen && env->gen->MEMORYEMPHASIS != 0) ? 1 : 0;
  // No array exists yet at this point, so the release finds only null pointers.
  if (dim < 0 || nbase < 0 || nthreads < 1 || lrmax < 0) return VNTERR_NO_MEMORY;
  const int64_t n = dim;
  const int64_t nn = std::max<int64_t>(n, nbase);
  // For n = 10000 and nbase = 8000 this is 20000; for n = 100 and nbase = 50 the minimum applies.
  // It also covers the n + 1 entries that the engine set-up uses as scratch.
  f->dworklen = std::max<int64_t>(std::max<int64_t>(2 * n, 2 * int64_t(nbase)), CHOL_DWORK_MIN);
  // The per-thread sizes must not overflow when multiplied by the thread count.
  const int64_t big = INT64_MAX / 16;
  // Dividing instead of multiplying keeps the test itself from overflowing. The factor 16 leaves
  // room for the later multiplication by the 8 bytes of a double.
  if (n + 1 > big / nthreads || f->dworklen > big / nthreads) return VNTERR_NO_MEMORY;
  if (!alloc_cleared(&f->rowlist, n) || !alloc_array(&f->collen, n) || !alloc_array(&f->panelbeg, n + 1) ||
      !alloc_cleared(&f->snodemap, n) || !alloc_array(&f->srcbeg, n + 1) || !alloc_array(&f->perm, nn) ||
      !alloc_array(&f->iperm, nn) || !alloc_array(&f->diag, n) || !alloc_array(&f->diagref, n) ||
      !alloc_array(&f->panelmap, n))
    return VNTERR_NO_MEMORY;
  if (lrmax > 0) {
    // The release frees the entries of lridx, lrval and lrmul slot by slot, so these start null;
    // it does not read the entries of lrlen.
    if (!alloc_cleared(&f->lrcap, lrmax) || !alloc_array(&f->lrlen, lrmax) || !alloc_cleared(&f->lridx, lrmax) ||
        !alloc_cleared(&f->lrval, lrmax) || !alloc_cleared(&f->lrmul, lrmax))
      return VNTERR_NO_MEMORY;
  }
  // The engine set-up writes a task list only when these arrays exist.
  if (nthreads > 1) {
    if (!alloc_array(&f->taskfirst, n) || !alloc_array(&f->taskend, n) || !alloc_array(&f->paneldone, n))
      return VNTERR_NO_MEMORY;
  }
  if (!alloc_array(&f->scattermap, nthreads * n) || !alloc_array(&f->iwork, nthreads * n + nthreads) ||
      !alloc_array(&f->dwork, nthreads * f->dworklen))
    return VNTERR_NO_MEMORY;
  env_charge(env, uint64_t(2 * n + 4 * lrmax));
  return 0;
}

void bar_free_factor(cholfactor **fp, detclock *clock) {
  if (!fp || !*fp) return;
  cholfactor *f = *fp;
  // The engine goes first: its blocks point into scattermap, iwork and dwork, which are freed
  // further down.
  chol_free_engine(&f->engine, clock);
  chol_ooc_remove_files(&f->ooc, clock);
  chol_ooc_release(&f->ooc, clock);
  uint64_t work = 0;
  if (f->lrcap) {
    for (int64_t k = 0; k < f->lrmax; ++k) {
      // Each table is tested by itself because creation may have stopped after lrcap but before
      // the others.
      if (f->lridx) mem_free(&f->lridx[k]);
      if (f->lrval) mem_free(&f->lrval[k]);
      if (f->lrmul) mem_free(&f->lrmul[k]);
    }
    work += 3 * uint64_t(f->lrmax);
  }
  mem_free(&f->lrcap);
  mem_free(&f->lrlen);
  mem_free(&f->lridx);
  mem_free(&f->lrval);
  mem_free(&f->lrmul);
  // Only the first column of each supernode owns its index list.
  if (f->rowlist && f->snodemap) {
    const int32_t n = std::max(f->dim, 0);
    for (int32_t j = 0; j < n;) {
      mem_free(&f->rowlist[j]);
      const int32_t h = j;
      // Skips the columns that map back to h. With snodemap 2, 0, 0, 3 the lists of columns 0 and
      // 3 are freed; the next first column maps to itself or later, never to h. A map still
      // cleared reads as one supernode whose list is null.
      for (++j; j < n && f->snodemap[j] == h; ++j) {
      }
    }
    work += uint64_t(n);
  }
  mem_free(&f->lval);
  mem_free(&f->rowlist);
  mem_free(&f->collen);
  mem_free(&f->panelbeg);
  mem_free(&f->snodemap);
  mem_free(&f->srcbeg);
  mem_free(&f->srcpanel);
  mem_free(&f->srcpos);
  mem_free(&f->diag);
  mem_free(&f->diagref);
  mem_free(&f->perm);
  mem_free(&f->iperm);
  mem_free(&f->panelmap);
  mem_free(&f->taskfirst);
  mem_free(&f->taskend);
  mem_free(&f->paneldone);
  mem_free(&f->scattermap);
  mem_free(&f->iwork);
  mem_free(&f->dwork);
  mem_free(fp);
  // The count is kept in a local variable because the record is already gone here.
  detclock_charge(clock, work);
}
