// Records of the augmented-system barrier: view, allocation, row copy, free.
#include "aug/aug_work.h"

#include <climits>
#include <cstring>

#include "aug/aug_ldl.h"
#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "qp/qp_store.h"

// Collects the problem data that the methods below and the symbolic analysis read. Nothing is
// copied but the scalars: the pointers stay owned by the problem, so a view must not outlive it or
// a reallocation of its arrays. lpdata has to be present. A negative objsen gives sigma -1, any
// other value, zero included, gives +1.
augview aug_view(const vntlp *lp) {
  augview v;
  const lpdata *d = lp->lpdata;
  v.m = d->nrows;
  v.n = d->ncolsext;
  v.ns = d->ncols;
  v.sigma = d->objsen < 0 ? -1.0 : 1.0;
  v.objoffset = d->objoffset;
  v.obj = d->obj;
  v.rhs = d->rhs;
  v.sense = d->sense;
  v.matbeg = d->matbeg;
  v.matend = d->matend;
  v.matind = d->matind;
  v.matval = d->matval;
  v.lb = d->lb;
  v.ub = d->ub;
  v.q = lp->qp ? lp->qp->qmat : nullptr;
  return v;
}

// Cuts both blocks into vectors with the same sizes used to add up their length. After a failure
// the first block may already be attached to the work record, where aug_free releases it.
int aug_alloc(vntenv *env, const vntlp *lp, augiterate *it, augwork *work) {
  const augview v = aug_view(lp);
  const int64_t N64 = int64_t(v.n) + v.m;
  if (N64 > INT32_MAX) return VNTERR_OVERFLOW;
  const size_t N = size_t(N64), m = size_t(v.m), n = size_t(v.n);
  // Without barrier parameters the defaults of the record stay: pivot tolerance 0.001 and the
  // built-in factorization.
  if (env && env->bar) {
    work->pivtol = env->bar->AUG_PIVOT_TOL;
    work->useindef = env->bar->AUG_INDEF_SOLVER;
  }
  // One zeroed allocation for the 22 vectors (18 of N entries, 4 of m),
  // each starting on a 16-byte boundary; one for perm, iperm, colflags.
  double **dvec[] = {&it->x,     &it->y,      &it->z,         &it->t,        &it->w,     &work->dx,
                     &work->dy,  &work->dz,   &work->dt,      &work->dw,     &work->sdx, &work->sdy,
                     &work->sdz, &work->sdt,  &work->sdw,     &work->rp,     &work->rd,  &work->rcl,
                     &work->rcu, &work->diag, &work->posdiag, &work->negdiag};
  const size_t dlen[] = {N, m, N, N, N, N, m, N, N, N, N, m, N, N, N, m, N, N, N, N, N, N};
  static_assert(sizeof dlen / sizeof dlen[0] == sizeof dvec / sizeof dvec[0]);
  uint64_t dbytes = 0, ibytes = 0, part = 0;
  for (size_t k : dlen) {
    // The remaining room is compared before the addition, so the unsigned total cannot wrap to a
    // small block.
    if (!mem_sum_sizes(&part, {{sizeof(double), k}}) || part > UINT64_MAX - dbytes) return VNTERR_NO_MEMORY;
    dbytes += part;
  }
  if (!mem_sum_sizes(&ibytes, {{sizeof(int32_t), N}, {sizeof(int32_t), N}, {sizeof(int32_t), n}}))
    return VNTERR_NO_MEMORY;
  work->dblock = static_cast<double *>(mem_calloc(size_t(dbytes > 0 ? dbytes : 1), 1));
  if (!work->dblock) return VNTERR_NO_MEMORY;
  char *p = reinterpret_cast<char *>(work->dblock);
  for (size_t k = 0; k < sizeof dlen / sizeof dlen[0]; ++k) {
    *dvec[k] = reinterpret_cast<double *>(p);
    // Recomputes the size that was summed above for this vector. Both loops must go through dlen
    // in the same order, or the vectors would overlap or run past the block.
    mem_sum_sizes(&part, {{sizeof(double), dlen[k]}});
    p += part;
  }
  work->iblock = static_cast<int32_t *>(mem_calloc(size_t(ibytes > 0 ? ibytes : 1), 1));
  if (!work->iblock) return VNTERR_NO_MEMORY;
  char *q = reinterpret_cast<char *>(work->iblock);
  uint64_t step = 0;
  mem_sum_sizes(&step, {{sizeof(int32_t), N}});
  work->symb.perm = reinterpret_cast<int32_t *>(q);
  work->symb.iperm = reinterpret_cast<int32_t *>(q + step);
  work->symb.colflags = reinterpret_cast<int32_t *>(q + 2 * step);
  work->symb.ntotal = int32_t(N);
  env_charge(env, uint64_t(dbytes / 64 + ibytes / 64 + 1));
  return 0;
}

// A counting sort of the column-wise matrix by row. The old copy is released first, so the method
// can be called again after the matrix has changed. nnz is set only on success; after a failure it
// is 0 and the arrays obtained so far stay attached for aug_free.
int aug_build_row_copy(const vntlp *lp, augwork *work, detclock *clock) {
  const augview v = aug_view(lp);
  const int32_t m = v.m, n = v.n;
  mem_free(&work->rowbeg);
  mem_free(&work->rowcol);
  mem_free(&work->rowval);
  work->nnz = 0;
  if (m == 0) return 0;
  work->rowbeg = static_cast<int64_t *>(mem_calloc(size_t(m) + 1, sizeof(int64_t)));
  if (!work->rowbeg) return VNTERR_NO_MEMORY;
  int64_t nnz = 0;
  for (int32_t j = 0; j < n; ++j) {
    // Row i is counted in slot i + 1, so that the prefix sums turn the counts into starts: counts
    // 2, 0, 3 give rowbeg 0, 2, 2, 5.
    for (int64_t p = v.matbeg[j]; p < v.matend[j]; ++p) ++work->rowbeg[v.matind[p] + 1];
    nnz += v.matend[j] - v.matbeg[j];
  }
  for (int32_t i = 0; i < m; ++i) work->rowbeg[i + 1] += work->rowbeg[i];
  work->rowcol = static_cast<int32_t *>(mem_alloc(size_t(nnz > 0 ? nnz : 1) * sizeof(int32_t)));
  work->rowval = static_cast<double *>(mem_alloc(size_t(nnz > 0 ? nnz : 1) * sizeof(double)));
  int64_t *fill = static_cast<int64_t *>(mem_alloc(size_t(m) * sizeof(int64_t)));
  if (!work->rowcol || !work->rowval || !fill) {
    mem_free(&fill);
    return VNTERR_NO_MEMORY;
  }
  // The cursors advance in a copy, because rowbeg has to keep the row starts.
  std::memcpy(fill, work->rowbeg, size_t(m) * sizeof(int64_t));
  // Going through the columns in increasing order is what leaves the entries of each row sorted by
  // column.
  for (int32_t j = 0; j < n; ++j) {
    for (int64_t p = v.matbeg[j]; p < v.matend[j]; ++p) {
      const int64_t q = fill[v.matind[p]]++;
      work->rowcol[q] = j;
      work->rowval[q] = v.matval[p];
    }
  }
  mem_free(&fill);
  work->nnz = nnz;
  detclock_charge(clock, uint64_t(2 * nnz + 2 * m + n));
  return 0;
}

// The symbolic data needs its nsuper for the release, and perm, iperm and colflags lie inside
// iblock. The records are therefore reset only at the end, which also clears the pointers into the
// two blocks.
void aug_free(augiterate *it, augwork *work, detclock *clock) {
  aug_free_factor(work);
  aug_symb_free(work, clock);
  mem_free(&work->dblock);
  mem_free(&work->iblock);
  mem_free(&work->rowbeg);
  mem_free(&work->rowcol);
  mem_free(&work->rowval);
  *it = augiterate{};
  *work = augwork{};
}
