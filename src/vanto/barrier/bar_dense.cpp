// Detection of the dense columns of an LP or diagonal-Q QP view.
#include "barrier/bar_dense.h"

#include <algorithm>
#include <vector>

#include "barrier/bar_cone.h"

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
  if (!d) return VNTERR_NO_MEMORY;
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
    return VNTERR_NO_MEMORY;
  }
  work->dense = d;
  detclock_charge(clock, uint64_t(v->ncolsall) + 1);
  return 0;
}

namespace {

// The automatic threshold over the column counts cnt and the pattern pat
// (columns by their counts, rows listing the columns they gather): the
// level chosen by the fill estimate plus one, m + 1 when the split level
// leaves every column sparse. 0 or 1001.
int automatic_threshold(vntenv *env, int32_t m, int32_t n, const int32_t *cnt, const bar_pattern *pat, int largecap,
                        int64_t *threshold) {
  detclock *clock = env_clock(env);
  int64_t *hist = static_cast<int64_t *>(mem_calloc(size_t(m) + 1, sizeof(int64_t)));
  double *fill = static_cast<double *>(mem_alloc((size_t(m) + 1) * sizeof(double)));
  int st = 0;
  if (!hist || !fill) {
    st = VNTERR_NO_MEMORY;
  } else {
    for (int32_t j = 0; j < n; ++j) ++hist[std::min(cnt[j], m)];
    detclock_charge(clock, uint64_t(n) + 1);
    const int64_t split = bar_dense_split_level(m, hist, clock);
    if (split > m) {
      *threshold = int64_t(m) + 1;
    } else if (bar_dense_fill_levels(env, hist, fill, pat) != 0) {
      st = VNTERR_NO_MEMORY;
    } else {
      int64_t level;
      double cost;
      bar_dense_choose_level(m, hist, fill, &level, &cost, largecap, clock);
      *threshold = level + 1;
    }
  }
  mem_free(&hist);
  mem_free(&fill);
  return st;
}

// Marks the columns whose count cnt reaches the threshold (a column with
// exactly the threshold's count is dense), except where keep says no, and
// attaches the record of the given kind. 0 or 1001.
int mark_dense(vntenv *env, barwork *work, const int32_t *cnt, int64_t threshold, int kind, const int32_t *keep) {
  const barview *v = work->view;
  const barparams *bp = env->bar;
  detclock *clock = env_clock(env);
  const int32_t n = v->ncolsall;
  auto dense = [&](int32_t j) { return cnt[j] >= threshold && !(keep && keep[j]); };
  int32_t count = 0;
  int64_t nnz = 0;
  for (int32_t j = 0; j < n; ++j)
    if (dense(j)) {
      ++count;
      nnz += cnt[j];
    }
  detclock_charge(clock, uint64_t(n) + 1);
  if (bp->BARDISPLAY >= 2)
    msg_print(env->resch, "Looking for dense columns with more than %lld nonzeros.\n",
              static_cast<long long>(threshold));
  if (count == 0) return 0;
  if (bar_densecols_create(work, kind, count, nnz, clock) != 0) return VNTERR_NO_MEMORY;
  if (bp->BARDISPLAY > 0)
    msg_print(env->resch, "\n***NOTE: Found %lld dense columns.\n\n", static_cast<long long>(count));
  densecols *d = work->dense;
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j)
    if (dense(j)) {
      d->mark[j] = 1;
      d->list[k++] = j;
    }
  return 0;
}

}  // namespace

int bar_dense_find(vntenv *env, barwork *work) {
  const barview *v = work->view;
  const barparams *bp = env->bar;
  const int32_t m = v->nrows, n = v->ncolsall;
  int64_t threshold;
  if (bp->BARCOLNZ >= 1) {
    threshold = bp->BARCOLNZ;
  } else if (m < 100) {
    return 0;
  } else {
    const barrowcopy *r = v->rowwise;
    const bar_pattern pat{n, nullptr, v->matbeg, v->matend, v->matind, m, nullptr, r->rowbeg, nullptr, r->rowcol};
    const int largecap = !(v->qdiag || bp->BARALG == 3 || bp->BAR_RESID_SCALE == -1);
    if (automatic_threshold(env, m, n, v->matcnt, &pat, largecap, &threshold) != 0) return VNTERR_NO_MEMORY;
  }
  return mark_dense(env, work, v->matcnt, threshold, bp->DENSE_COL_KIND == 2 ? 2 : 1, nullptr);
}

int bar_dense_cone_heads(vntenv *env, barwork *work) {
  const barview *v = work->view;
  if (v->ncones <= 0) return 0;
  std::vector<int32_t> heads;
  for (int32_t c = 0; c < v->ncones; ++c) heads.push_back(v->conecols[v->conebeg[c]]);
  std::sort(heads.begin(), heads.end());
  if (bar_densecols_create(work, 2, v->ncones, 0, env_clock(env)) != 0) return VNTERR_NO_MEMORY;
  for (int32_t t = 0; t < v->ncones; ++t) {
    work->dense->list[t] = heads[size_t(t)];
    work->dense->mark[heads[size_t(t)]] = 1;
  }
  env_charge(env, 2 * uint64_t(v->ncones) + 1);
  return 0;
}

int bar_dense_find_cones(vntenv *env, barwork *work) {
  const barview *v = work->view;
  const barparams *bp = env->bar;
  const int32_t m = v->nrows, n = v->ncolsall;
  if (bp->DENSE_COL_KIND == 1 || (bp->BARCOLNZ == 0 && m < 100)) return bar_dense_cone_heads(env, work);
  // Each head takes its cone's merged pattern; the other members keep their
  // own (every head is skipped for them).
  std::vector<int32_t> cnt(size_t(std::max(n, 1))), head(size_t(std::max(n, 1)), -1), patlen(size_t(std::max(n, 1)), 0);
  std::vector<int32_t *> pattern(size_t(std::max(n, 1)), nullptr);
  for (int32_t c = 0; c < v->ncones; ++c)
    for (int64_t p = v->conebeg[c]; p < v->conebeg[c + 1]; ++p)
      head[size_t(v->conecols[p])] = v->conecols[v->conebeg[c]];
  std::vector<int32_t> skip(size_t(std::max(n, 1)), 1);
  int st = qcp_cone_row_patterns(env, v, skip.data(), patlen.data(), pattern.data());
  for (int32_t j = 0; j < n && st == 0; ++j)
    cnt[size_t(j)] = pattern[size_t(j)] ? patlen[size_t(j)] : int32_t(v->matend[j] - v->matbeg[j]);
  int64_t threshold = 0;
  if (st == 0 && bp->BARCOLNZ >= 1) {
    threshold = bp->BARCOLNZ;
  } else if (st == 0) {
    // The pattern of the estimate: columns with the merged pattern at the
    // heads; each row gathers its own columns and, once, the head of every
    // cone one of them belongs to.
    std::vector<int64_t> cbeg(size_t(n) + 1), rbeg(size_t(m) + 1);
    std::vector<int32_t> rind, rcol, seen(size_t(std::max(n, 1)), -1);
    try {
      for (int32_t j = 0; j < n; ++j) {
        cbeg[size_t(j)] = int64_t(rind.size());
        if (pattern[size_t(j)])
          rind.insert(rind.end(), pattern[size_t(j)], pattern[size_t(j)] + patlen[size_t(j)]);
        else
          rind.insert(rind.end(), v->matind + v->matbeg[j], v->matind + v->matend[j]);
      }
      cbeg[size_t(n)] = int64_t(rind.size());
      const barrowcopy *r = v->rowwise;
      for (int32_t i = 0; i < m; ++i) {
        rbeg[size_t(i)] = int64_t(rcol.size());
        for (int64_t e = r->rowbeg[i]; e < r->rowbeg[i + 1]; ++e) {
          const int32_t j = r->rowcol[e], h = head[size_t(j)];
          if (h != j) rcol.push_back(j);
          if (h >= 0 && seen[size_t(h)] != i) {
            seen[size_t(h)] = i;
            rcol.push_back(h);
          }
        }
      }
      rbeg[size_t(m)] = int64_t(rcol.size());
    } catch (const std::bad_alloc &) {
      st = VNTERR_NO_MEMORY;
    }
    if (st == 0) {
      env_charge(env, 2 * uint64_t(rind.size() + rcol.size()) + uint64_t(n) + uint64_t(m) + 1);
      const bar_pattern pat{n, cnt.data(), cbeg.data(), cbeg.data() + 1, rind.data(),
                            m, nullptr,    rbeg.data(), nullptr,         rcol.data()};
      st = automatic_threshold(env, m, n, cnt.data(), &pat, 0, &threshold);
    }
  }
  qcp_free_cone_row_patterns(env, v, pattern.data());
  if (st != 0) return st;
  // A member of a cone whose head stays in the factor brings nothing to
  // set aside: the cone's block is there through the head.
  std::vector<int32_t> keep(size_t(std::max(n, 1)), 0);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t h = head[size_t(j)];
    keep[size_t(j)] = h >= 0 && h != j && cnt[size_t(h)] < threshold;
  }
  return mark_dense(env, work, cnt.data(), threshold, 2, keep.data());
}
