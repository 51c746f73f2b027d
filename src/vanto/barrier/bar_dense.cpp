// Detection of the dense columns of an LP or diagonal-Q QP view.
#include "barrier/bar_dense.h"

#include <algorithm>

#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_densefill.h"
#include "base/util_detclock.h"

int bar_densecols_create(barwork *work, int kind, int32_t count, int64_t nnz, detclock *clock) {
  const barview *v = work->view;
  auto *d = static_cast<densecols *>(mem_calloc(1, sizeof(densecols)));
  if (!d) return 1001;
  d->kind = kind;
  d->count = count;
  d->blockcount = 0;
  d->list = static_cast<int32_t *>(mem_alloc(size_t(std::max(count, 1)) * sizeof(int32_t)));
  d->mark = static_cast<int32_t *>(mem_calloc(size_t(std::max(v->ncolsall, 1)), sizeof(int32_t)));
  bool ok = d->list && d->mark;
  if (ok && kind == 1) {
    d->blockcount = count;
    d->blockbeg = static_cast<int64_t *>(mem_alloc(size_t(int64_t(v->nrows) + count + 1) * sizeof(int64_t)));
    d->blockind = static_cast<int32_t *>(mem_alloc(size_t(std::max<int64_t>(nnz, 1)) * sizeof(int32_t)));
    d->blockval = static_cast<double *>(mem_alloc(size_t(std::max<int64_t>(nnz, 1)) * sizeof(double)));
    ok = d->blockbeg && d->blockind && d->blockval;
  }
  if (!ok) {
    mem_free(&d->list);
    mem_free(&d->mark);
    mem_free(&d->blockbeg);
    mem_free(&d->blockind);
    mem_free(&d->blockval);
    mem_free(&d);
    return 1001;
  }
  work->dense = d;
  detclock_charge(clock, uint64_t(v->ncolsall) + 1);
  return 0;
}

int bar_dense_find(vntenv *env, barwork *work) {
  const barview *v = work->view;
  const barparams *bp = env->bar;
  detclock *clock = env_clock(env);
  const int32_t m = v->nrows, n = v->ncolsall;
  int64_t threshold;
  if (bp->BARCOLNZ >= 1) {
    threshold = bp->BARCOLNZ;
  } else if (m < 100) {
    return 0;
  } else {
    int64_t *hist = static_cast<int64_t *>(mem_calloc(size_t(m) + 1, sizeof(int64_t)));
    double *fill = static_cast<double *>(mem_alloc((size_t(m) + 1) * sizeof(double)));
    if (!hist || !fill) {
      mem_free(&hist);
      mem_free(&fill);
      return 1001;
    }
    for (int32_t j = 0; j < n; ++j) ++hist[std::min(v->matcnt[j], m)];
    detclock_charge(clock, uint64_t(n) + 1);
    const int64_t split = bar_dense_split_level(m, hist, clock);
    if (split > m) {
      threshold = int64_t(m) + 1;
    } else {
      const barrowcopy *r = v->rowwise;
      const bar_pattern pat{n, nullptr, v->matbeg, v->matend, v->matind, m, nullptr, r->rowbeg, nullptr, r->rowcol};
      if (bar_dense_fill_levels(env, hist, fill, &pat) != 0) {
        mem_free(&hist);
        mem_free(&fill);
        return 1001;
      }
      const int largecap = !(v->qdiag || bp->BARALG == 3 || bp->h3034 == -1);
      int64_t level;
      double cost;
      bar_dense_choose_level(m, hist, fill, &level, &cost, largecap, clock);
      threshold = level + 1;
    }
    mem_free(&hist);
    mem_free(&fill);
  }
  // A column with exactly the threshold's count is dense.
  int32_t count = 0;
  int64_t nnz = 0;
  for (int32_t j = 0; j < n; ++j)
    if (v->matcnt[j] >= threshold) {
      ++count;
      nnz += v->matcnt[j];
    }
  detclock_charge(clock, uint64_t(n) + 1);
  if (bp->BARDISPLAY >= 2)
    msg_print(env->resch, "Looking for dense columns with more than %lld nonzeros.\n",
              static_cast<long long>(threshold));
  if (count == 0) return 0;
  if (bar_densecols_create(work, bp->h3015 == 2 ? 2 : 1, count, nnz, clock) != 0) return 1001;
  if (bp->BARDISPLAY > 0) msg_print(env->resch, "\n***NOTE: Found %lld dense columns.\n\n", static_cast<long long>(count));
  densecols *d = work->dense;
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j)
    if (v->matcnt[j] >= threshold) {
      d->mark[j] = 1;
      d->list[k++] = j;
    }
  return 0;
}
