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

int aug_alloc(vntenv *env, const vntlp *lp, augiterate *it, augwork *work) {
  const augview v = aug_view(lp);
  const int64_t N64 = int64_t(v.n) + v.m;
  if (N64 > INT32_MAX) return 1810;
  const size_t N = size_t(N64), m = size_t(v.m), n = size_t(v.n);
  if (env && env->bar) {
    work->pivtol = env->bar->h3028;
    work->useindef = env->bar->h3033;
  }
  const size_t nd = 18 * N + 4 * m;
  work->dblock = static_cast<double *>(mem_calloc(nd > 0 ? nd : 1, sizeof(double)));
  if (!work->dblock) return 1001;
  double *p = work->dblock;
  auto take = [&p](size_t k) {
    double *r = p;
    p += k;
    return r;
  };
  it->x = take(N);
  it->y = take(m);
  it->z = take(N);
  it->t = take(N);
  it->w = take(N);
  work->dx = take(N);
  work->dy = take(m);
  work->dz = take(N);
  work->dt = take(N);
  work->dw = take(N);
  work->sdx = take(N);
  work->sdy = take(m);
  work->sdz = take(N);
  work->sdt = take(N);
  work->sdw = take(N);
  work->rp = take(m);
  work->rd = take(N);
  work->rcl = take(N);
  work->rcu = take(N);
  work->diag = take(N);
  work->posdiag = take(N);
  work->negdiag = take(N);
  const size_t ni = 3 * n + 2 * m;
  work->iblock = static_cast<int32_t *>(mem_calloc(ni > 0 ? ni : 1, sizeof(int32_t)));
  if (!work->iblock) return 1001;
  work->symb.perm = work->iblock;
  work->symb.iperm = work->iblock + N;
  work->symb.colflags = work->iblock + 2 * N;
  work->symb.ntotal = int32_t(N);
  env_charge(env, uint64_t(nd / 8 + ni / 8 + 1));
  return 0;
}

int aug_build_row_copy(const vntlp *lp, augwork *work, detclock *clock) {
  const augview v = aug_view(lp);
  const int32_t m = v.m, n = v.n;
  mem_free(&work->rowbeg);
  mem_free(&work->rowcol);
  mem_free(&work->rowval);
  work->nnz = 0;
  if (m == 0) return 0;
  work->rowbeg = static_cast<int64_t *>(mem_calloc(size_t(m) + 1, sizeof(int64_t)));
  if (!work->rowbeg) return 1001;
  int64_t nnz = 0;
  for (int32_t j = 0; j < n; ++j) {
    for (int64_t p = v.matbeg[j]; p < v.matend[j]; ++p) ++work->rowbeg[v.matind[p] + 1];
    nnz += v.matend[j] - v.matbeg[j];
  }
  for (int32_t i = 0; i < m; ++i) work->rowbeg[i + 1] += work->rowbeg[i];
  work->rowcol = static_cast<int32_t *>(mem_alloc(size_t(nnz > 0 ? nnz : 1) * sizeof(int32_t)));
  work->rowval = static_cast<double *>(mem_alloc(size_t(nnz > 0 ? nnz : 1) * sizeof(double)));
  int64_t *fill = static_cast<int64_t *>(mem_alloc(size_t(m) * sizeof(int64_t)));
  if (!work->rowcol || !work->rowval || !fill) {
    mem_free(&fill);
    return 1001;
  }
  std::memcpy(fill, work->rowbeg, size_t(m) * sizeof(int64_t));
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
