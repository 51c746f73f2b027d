// Loading a problem into a freshly allocated presolve record: rows (a ranged
// row becomes 'E' with its range column), bounds, protected-column marks,
// the column-wise matrix without entries of magnitude 1e-13 or less, names
// ("Rg%lld" for range columns) and the row-wise copy; then the column-wise
// copy is rebuilt from the row-wise one so that every column lists its
// entries by ascending row.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_colgroup.h"
#include "problem/prob_lp.h"

namespace {

// Work of a transpose of n vectors into m that placed `placed` of the slots'
// `total` entries.
uint64_t transpose_work(int m, int n, int64_t placed, int64_t total) {
  uint64_t work = 1 + 2 * uint64_t(n) + 4 * uint64_t(placed) + uint64_t(total);
  if (m > 0) work += 3 * uint64_t(m) - 2 + (placed == total ? 0 : 6 * uint64_t(m) + 1);
  return work;
}

}  // namespace

void pre_transpose_sparse(int m, int n, const int32_t *counts, const int64_t *beg, const int64_t *end,
                          const int32_t *ind, const double *val, double tol, int64_t *rbeg, int64_t *rend,
                          int32_t *rind, double *rval, detclock *clock) {
  // Slots by the counts; the fill pointer of row i lives in rbeg[i + 1].
  int64_t total = 0;
  if (m > 0) {
    rbeg[0] = 0;
    for (int i = 0; i < m; ++i) {
      rbeg[i + 1] = total;
      total += counts[i] > 0 ? counts[i] : 0;
      rend[i] = total;
    }
  }
  int64_t placed = 0;
  for (int j = 0; j < n; ++j) {
    for (int64_t p = beg[j]; p < end[j]; ++p) {
      if (!(std::fabs(val[p]) > tol)) continue;
      int64_t &fill = rbeg[ind[p] + 1];
      rind[fill] = j;
      rval[fill] = val[p];
      ++fill;
      ++placed;
    }
  }
  if (m > 0) {
    if (placed == total) {
      // Every slot is full: the fill pointers are the next slots' starts.
      for (int i = 0; i < m; ++i) rbeg[i + 1] = rend[i];
      rbeg[0] = 0;
    } else {
      // Ends at the fill pointers; rbeg[i + 1] becomes the end of slot i,
      // which is the start of slot i + 1.
      for (int i = 0; i < m; ++i) {
        int64_t fill = rbeg[i + 1];
        int64_t slot_end = rend[i];
        rend[i] = fill;
        rbeg[i + 1] = slot_end;
      }
    }
  }
  detclock_charge(clock, transpose_work(m, n, placed, total));
}

namespace {

// Names: the problem's store copied with the pointers at the same offsets;
// range columns get "Rg%lld" (their row) behind the last structural name.
void load_names(const lpdata *d, presolvestate *ps, int nrows, int ncols) {
  if (ps->col_name_store) {
    std::memcpy(ps->col_name_store, d->colnamestore, size_t(d->colnamestoresize));
    int64_t pos = 0;
    for (int j = 0; j < d->ncols; ++j) {
      int64_t off = d->colname[j] - d->colnamestore;
      ps->col_names[j] = ps->col_name_store + off;
      int64_t e = off + int64_t(std::strlen(d->colname[j])) + 1;
      if (e > pos) pos = e;
    }
    for (int j = d->ncols; j < ncols; ++j) {
      int64_t row = d->matind[d->matbeg[j]];
      char *dst = ps->col_name_store + pos;
      int len = std::snprintf(dst, size_t(ps->col_name_store_size - pos), "Rg%lld", static_cast<long long>(row));
      ps->col_names[j] = dst;
      pos += len + 1;
    }
  }
  if (ps->row_name_store) {
    std::memcpy(ps->row_name_store, d->rownamestore, size_t(d->rownamestoresize));
    for (int i = 0; i < nrows; ++i) ps->row_names[i] = ps->row_name_store + (d->rowname[i] - d->rownamestore);
  }
}

}  // namespace

int pre_load_problem(vntenv *env, vntlp *lp, presolvestate *ps, int nrows, int ncols) {
  const lpdata *d = lp->lpdata;
  detclock *clock = env_clock(env);
  for (int i = 0; i < nrows; ++i) {
    ps->rhs[i] = d->rhs[i];
    ps->sense[i] = d->sense[i] == 'R' ? 'E' : d->sense[i];
    ps->row_len[i] = 0;
    ps->row_status[i] = 0;
  }
  for (int j = 0; j < ncols; ++j) {
    ps->lb[j] = d->lb[j];
    ps->ub[j] = d->ub[j];
  }
  if (ps->col_locks) {
    std::memset(ps->col_locks, 0, sizeof(int32_t) * size_t(ps->col_cap));
    if (lp->protectedcols)
      for (int k = 0; k < lp->protectedcols->count; ++k) {
        int32_t j = lp->protectedcols->cols[k];
        if (j >= 0 && j < ncols) ps->col_locks[j] |= 1;
      }
  }
  int64_t pos = 0;
  bool ascending = true;  // every column's rows in increasing order
  for (int j = 0; j < ncols; ++j) {
    ps->col_beg[j] = pos;
    ps->obj[j] = d->obj[j];
    ps->col_status[j] = 0;
    const int64_t b = d->matbeg[j];
    const int64_t e = b + d->matcnt[j];
    int32_t last = -1;
    for (int64_t p = b; p < e; ++p) {
      const double v = d->matval[p];
      const int32_t i = d->matind[p];
      if (!(std::fabs(v) > PRE_LOAD_DROP) || ps->row_status[i] < 0) continue;
      ps->col_val[pos] = v;
      ps->row_ind[pos] = i;
      ++pos;
      ++ps->row_len[i];
      if (i <= last) ascending = false;
      last = i;
    }
    const int64_t cnt = pos - ps->col_beg[j];
    if (cnt > PRE_NO_LIMIT) return VNTERR_LIMITS_TOO_BIG;
    ps->col_scratch[j] = ps->col_len[j] = int32_t(cnt);
    ps->col_end[j] = pos;
  }
  ps->col_beg[ncols] = pos;
  detclock_charge(clock, 2 * uint64_t(nrows) + 3 * uint64_t(ncols) + 2 * uint64_t(pos) + 1);
  load_names(d, ps, nrows, ncols);
  // Row-wise copy, then the column-wise copy rebuilt from it so that the
  // entries of each column are ordered by row.
  pre_transpose_sparse(nrows, ncols, ps->row_len, ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, PRE_LOAD_DROP,
                       ps->row_beg, ps->row_end, ps->col_ind, ps->row_val, clock);
  // Column grouping of the MIP presolve; when it substituted columns it
  // rebuilt the column-wise copy itself.
  int64_t grouped = 0;
  if (const auto group = pre_get_colgroup_hooks().group) {
    if (int st = group(env, lp, ps, 1, 0, &grouped)) return st;
  }
  // Columns loaded with their rows in increasing order (as the readers
  // leave them) are what the rebuild would write, entry for entry and slot
  // for slot: its work is charged and the copy kept.
  if (grouped == 0 && ascending)
    detclock_charge(clock, transpose_work(ncols, nrows, pos, pos));
  else if (grouped == 0)
    pre_transpose_sparse(ncols, nrows, ps->col_len, ps->row_beg, ps->row_end, ps->col_ind, ps->row_val, -1.0,
                         ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, clock);
  return 0;
}
