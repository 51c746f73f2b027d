// The row-wise copy of the heuristics.
#include "heur/heur_rows.h"

#include "base/env.h"
#include "problem/prob_lp.h"

// Transposes the column-wise matrix by a counting sort: entries are counted per row, summed into
// row starts, then scattered column by column, so each row lists its columns in ascending order.
int heurrows::build(vntenv *env, const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  nrows = d->nrows;
  ncols = d->ncols;
  int64_t nnz = 0;
  for (int32_t j = 0; j < ncols; ++j) nnz += d->matcnt[j];
  if (!beg.alloc(int64_t(nrows) + 1) || !ind.alloc(nnz) || !val.alloc(nnz) || !low.alloc(nrows) || !up.alloc(nrows))
    return VNTERR_NO_MEMORY;
  // Counts go one slot up so that the running sum leaves starts: rows of 2, 0 and 3 entries give
  // 0, 2, 2, 5. This relies on alloc handing out zeroed memory.
  for (int32_t j = 0; j < ncols; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) beg[d->matind[p] + 1] += 1;
  for (int32_t i = 0; i < nrows; ++i) beg[i + 1] += beg[i];
  heurbuf<int64_t> next(nrows);
  if (!next) return VNTERR_NO_MEMORY;
  for (int32_t i = 0; i < nrows; ++i) next[i] = beg[i];
  for (int32_t j = 0; j < ncols; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      const int32_t i = d->matind[p];
      ind[next[i]] = j;
      val[next[i]] = d->matval[p];
      ++next[i];
    }
  for (int32_t i = 0; i < nrows; ++i) {
    const double b = d->rhs[i];
    low[i] = -1e75;
    up[i] = 1e75;
    switch (d->sense[i]) {
      case 'L': up[i] = b; break;
      case 'G': low[i] = b; break;
      case 'E': low[i] = up[i] = b; break;
      case 'R': {
        // The range extends from the rhs in the direction of its sign: rhs 10 with -3 gives [7,
        // 10].
        const double r = d->rngval ? d->rngval[i] : 0.0;
        low[i] = r >= 0 ? b : b + r;
        up[i] = r >= 0 ? b + r : b;
        break;
      }
      default: break;
    }
  }
  env_charge(env, 3 * uint64_t(nnz) + 2 * uint64_t(ncols) + uint64_t(nrows) + 1);
  return 0;
}
