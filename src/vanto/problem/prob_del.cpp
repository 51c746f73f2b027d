// Deleting rows and columns: every row- or column-indexed array of the data
// and of the basis record is compacted, references to later rows and
// columns are renumbered, and the lists of a basis head lose the deleted
// entries.
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"

// ---- basis-head lists --------------------------------------------------------------

void prob_head_drop_rows(int32_t *code, double *val, int32_t *count, int first, int last, detclock *clock) {
  // Negative codes stand for rows, with row i stored as -i-1; codes from 0 up are columns and pass
  // through unchanged. Kept pairs slide down in place, which works because w never overtakes k, so
  // codes and values stay matched in their old order.
  int32_t n = *count, w = 0, span = last - first + 1;
  for (int32_t k = 0; k < n; ++k) {
    int32_t c = code[k];
    if (c < 0) {
      int32_t i = -c - 1;
      if (i >= first && i <= last) continue;
      // Adding the span lowers the row number, since the code is negated: with rows 2..3 deleted,
      // row 5 is stored as -6 and becomes -4, which is row 3.
      if (i > last) c += span;
    }
    code[w] = c;
    val[w] = val[k];
    ++w;
  }
  *count = w;
  detclock_charge(clock, uint64_t(n) * 5 + 1);
}

// Column counterpart of prob_head_drop_rows: row codes are negative, so they lie below first and
// are kept as they are. With columns 2..3 deleted, code 5 becomes 3.
void prob_head_drop_cols(int32_t *code, double *val, int32_t *count, int first, int last, detclock *clock) {
  int32_t n = *count, w = 0, span = last - first + 1;
  for (int32_t k = 0; k < n; ++k) {
    int32_t c = code[k];
    if (c >= first && c <= last) continue;
    if (c > last) c -= span;
    code[w] = c;
    val[w] = val[k];
    ++w;
  }
  *count = w;
  detclock_charge(clock, uint64_t(n) * 4 + 1);
}

// Cuts the range out of a dense sequence by moving the tail down; memmove is needed because source
// and target can overlap. The range must lie wholly inside the count, as the full span is
// subtracted even when there is no tail to move.
void prob_seq_drop_range(double *val, int32_t *count, int first, int last, detclock *clock) {
  int32_t n = *count;
  if (last + 1 < n) std::memmove(val + first, val + last + 1, size_t(n - last - 1) * sizeof(double));
  *count = n - (last - first + 1);
  // Taking the larger of n and last + 1 keeps the difference at 1 or more, so the unsigned work
  // count cannot wrap.
  detclock_charge(clock, 2 * uint64_t((n > last + 1 ? n : last + 1) - last) + 1);
}

// Variant for a sequence that may end before or inside the deleted range. With range 2..4, a count
// of 7 becomes 4, a count of 4 is cut to 2, and a count of 2 stays, as its entries all precede the
// range.
void prob_seq_drop_range_clipped(double *val, int32_t *count, int first, int last, detclock *clock) {
  int32_t n = *count;
  if (last + 1 < n) std::memmove(val + first, val + last + 1, size_t(n - last - 1) * sizeof(double));
  if (n > first) *count = n > last ? n - (last - first + 1) : first;
  detclock_charge(clock, 2 * uint64_t((n > last + 1 ? n : last + 1) - last) + 1);
}

// ---- deletion cores ----------------------------------------------------------------

namespace {

// Forward copying in place needs a map whose kept indices ascend without gaps, so that map[k] <= k
// and no unread entry is overwritten. Slots behind the kept part retain their old values. A null
// array is an optional one that the problem doesn't hold.
template <class T> void compact(T *a, const int32_t *map, int32_t n) {
  if (!a) return;
  for (int32_t k = 0; k < n; ++k)
    if (map[k] >= 0) a[map[k]] = a[k];
}

// map[i]: new index of row i or -1.
void delete_rows(vntenv *env, vntlp *lp, const int32_t *map) {
  lpdata *d = lp->lpdata;
  int32_t m = d->nrows, kept = 0;
  for (int32_t i = 0; i < m; ++i) kept += map[i] >= 0;
  if (lpbasis *b = lp->basis) {
    if (b->dnormhead && b->dnorm) {
      int32_t w = 0;
      // The norms are listed by head code, not by row, so compact can't serve here: row codes are
      // decoded, mapped and encoded again, while column codes stay. Each norm moves with its code.
      for (int32_t k = 0; k < b->ndnorm; ++k) {
        int32_t c = b->dnormhead[k];
        if (c < 0) {
          int32_t ni = map[-c - 1];
          if (ni < 0) continue;
          c = -ni - 1;
        }
        b->dnormhead[w] = c;
        b->dnorm[w] = b->dnorm[k];
        ++w;
      }
      b->ndnorm = w;
    }
    compact(b->rstat, map, m);
    compact(b->slackstart, map, m);
    compact(b->pistart, map, m);
    compact(b->pnormrow, map, m);
  }
  compact(d->sense, map, m);
  compact(d->rhs, map, m);
  compact(d->rowname, map, m);
  compact(d->rowscalestore, map, m);
  compact(d->rngval, map, m);
  uint64_t work = uint64_t(m);
  // Entries close up within their own column and keep their order; matbeg stays, so a column that
  // loses entries leaves a gap behind it. A column starting at 10 with 4 entries, one of them in a
  // deleted row, then fills 10..12 and has count 3.
  for (int32_t j = 0; j < d->ncols; ++j) {
    int64_t b = d->matbeg[j], e = b + d->matcnt[j], w = b;
    for (int64_t p = b; p < e; ++p) {
      int32_t ni = map[d->matind[p]];
      if (ni < 0) continue;
      d->matind[w] = ni;
      d->matval[w] = d->matval[p];
      ++w;
    }
    d->matcnt[j] = int32_t(w - b);
    if (d->matend) d->matend[j] = w;
    work += uint64_t(e - b) + 1;
  }
  d->nrows = kept;
  // After compaction the tail still holds old pointers, some of them equal to ones moved down;
  // clearing it leaves no second reference to a kept name.
  if (d->rowname)
    for (int32_t i = kept; i < m; ++i) d->rowname[i] = nullptr;
  env_charge(env, work);
  // The range columns and slack list are rebuilt once nrows and the row arrays describe the
  // reduced problem.
  prob_build_range_columns(lp, env_clock(env));
  prob_build_slack_list(lp, env_clock(env));
  prob_unscale_if_empty(env, lp);
}

// first..last: the deleted range when the deletion is one (the quadratic
// stores then take the range form), else first is -1.
void delete_cols(vntenv *env, vntlp *lp, const int32_t *map, int32_t first, int32_t last) {
  lpdata *d = lp->lpdata;
  int32_t n = d->ncols, kept = 0, nonc = 0;
  for (int32_t j = 0; j < n; ++j) {
    kept += map[j] >= 0;
    // Counted here because compacting ctype below overwrites the types of deleted columns. Without
    // a ctype array the count stays 0 and nintcols is unchanged.
    if (map[j] < 0 && d->ctype && d->ctype[j] != 'C') ++nonc;
  }
  if (d->usercuts) {
    msg_print(env->warnch, "Warning:  User cuts freed during column deletion.\n");
    prob_ext_free(env, lp, PEXT_usercuts);
  }
  if (d->lazycons) {
    msg_print(env->warnch, "Warning:  Lazy constraints freed during column deletion.\n");
    prob_ext_free(env, lp, PEXT_lazycons);
  }
  if (lpbasis *b = lp->basis) {
    if (b->dnormhead && b->dnorm) {
      int32_t w = 0;
      for (int32_t k = 0; k < b->ndnorm; ++k) {
        int32_t c = b->dnormhead[k];
        // Row codes are negative and must not index map; they are kept unchanged, as are codes at
        // or above n.
        if (c >= 0 && c < n) {
          if (map[c] < 0) continue;
          c = map[c];
        }
        b->dnormhead[w] = c;
        b->dnorm[w] = b->dnorm[k];
        ++w;
      }
      b->ndnorm = w;
    }
    if (b->pnormcol) {
      // This array has its own length, which may differ from n, so the loop stops at the shorter
      // of the two. With npnorm 5 and columns 1 and 6 deleted, just column 1 counts and npnorm
      // becomes 4.
      int32_t lim = b->npnorm < n ? b->npnorm : n, w = 0;
      for (int32_t j = 0; j < lim; ++j)
        if (map[j] >= 0) b->pnormcol[w++] = b->pnormcol[j];
      b->npnorm = w;
    }
    compact(b->cstat, map, n);
    compact(b->xstart, map, n);
    compact(b->djstart, map, n);
  }
  compact(d->obj, map, n);
  compact(d->lb, map, n);
  compact(d->ub, map, n);
  // No nonzeros move: kept columns take their old start positions along, and the entries of
  // deleted columns remain in matind and matval as unreferenced gaps.
  compact(d->matbeg, map, n);
  compact(d->matcnt, map, n);
  compact(d->matend, map, n);
  compact(d->colscalestore, map, n);
  compact(d->ctype, map, n);
  compact(d->colname, map, n);
  // This is a list of column indices, so its values are renumbered as well as packed. Deleted and
  // out-of-range indices drop out.
  if (protlist *pl = lp->protectedcols) {
    int32_t w = 0;
    for (int32_t k = 0; k < pl->count; ++k) {
      int32_t c = pl->cols[k];
      if (c >= 0 && c < n && map[c] >= 0) pl->cols[w++] = map[c];
    }
    pl->count = w;
  }
  // Priority order, SOS members, pool solutions and pool filters follow the
  // columns.
  if (const prob_hooks &h = prob_hooks_get(); h.mip_delete_cols && (lp->mip || d->sos || lp->pool || lp->poolfilters))
    h.mip_delete_cols(env, lp, map, n);
  // General constraints follow the columns (those on deleted columns go).
  if (const prob_hooks &h = prob_hooks_get(); h.genc_delete_cols && d->gconstrs) h.genc_delete_cols(env, lp, map, n);
  // Q and the quadratic constraints drop the deleted columns and renumber
  // the rest.
  if (const prob_hooks &h = prob_hooks_get(); lp->qp) {
    // The marked form gets map twice, since it serves both as the deletion flags (-1 for deleted)
    // and as the new indices. It also takes over for a range when no range hook is installed.
    if (first >= 0 && h.qp_delete_column_range)
      h.qp_delete_column_range(lp, first, last);
    else if (h.qp_delete_marked_columns)
      h.qp_delete_marked_columns(lp, map, map);
  }
  if (const prob_hooks &h = prob_hooks_get(); lp->qc) {
    if (first >= 0 && h.qc_delete_column_range)
      h.qc_delete_column_range(lp, first, last);
    else if (h.qc_delete_marked_columns)
      h.qc_delete_marked_columns(lp, map, map);
  }
  // Set after the hooks above, which therefore run while ncols still holds the old count.
  d->ncols = kept;
  d->nintcols -= nonc;
  if (d->colname)
    for (int32_t j = kept; j < n; ++j) d->colname[j] = nullptr;
  env_charge(env, uint64_t(n) * 4 + 1);
  prob_build_range_columns(lp, env_clock(env));
  prob_build_slack_list(lp, env_clock(env));
  prob_unscale_if_empty(env, lp);
}

// Completion comes first because it can fail, and then nothing has been invalidated yet.
// Invalidation in turn precedes the compaction of the arrays.
int del_start(vntenv *env, vntlp *lp, prob_change kind) {
  if (int st = prob_complete(env, lp)) return st;
  prob_invalidate(env, lp, kind);
  prob_pool_stale(env, lp, 1);
  return 0;
}

// delstat: 1 deletes; rewritten to the new index or -1.
void rewrite_delstat(int32_t *delstat, int32_t n) {
  // Just the value 1 deletes; anything else keeps. {0,1,0,1,0} becomes {0,-1,1,-1,2}, which is
  // also the map that the deletion cores need.
  int32_t next = 0;
  for (int32_t k = 0; k < n; ++k) delstat[k] = delstat[k] == 1 ? -1 : next++;
}

// Builds the same kind of map for a range: n 6 with range 2..3 gives {0,1,-1,-1,2,3}. The caller
// frees the map.
int range_map(int32_t n, int begin, int end, int32_t **map) {
  *map = mem_alloc_n<int32_t>(n);
  if (!*map) return VNTERR_NO_MEMORY;
  int32_t span = end - begin + 1;
  for (int32_t k = 0; k < n; ++k) (*map)[k] = k < begin ? k : (k > end ? k - span : -1);
  return 0;
}

}  // namespace

int prob_delrows(vntenv *env, vntlp *lp, int begin, int end) {
  if (int st = prob_complete(env, lp)) return st;
  int32_t *map = nullptr;
  // The map is sized after completion, when nrows is current, and allocated before del_start, so
  // running out of memory returns before anything is invalidated.
  if (int st = range_map(lp->lpdata->nrows, begin, end, &map)) return st;
  del_start(env, lp, CHANGE_ROWS_DELETED);
  delete_rows(env, lp, map);
  mem_free(&map);
  return 0;
}

// Needs no map of its own: delstat is rewritten in place, serves as the map, and hands the new
// indices back to the caller. If del_start fails, it is left as it was.
int prob_delsetrows(vntenv *env, vntlp *lp, int32_t *delstat) {
  if (int st = del_start(env, lp, CHANGE_ROWS_DELETED_FLAGS)) return st;
  rewrite_delstat(delstat, lp->lpdata->nrows);
  delete_rows(env, lp, delstat);
  return 0;
}

int prob_delcols(vntenv *env, vntlp *lp, int begin, int end) {
  if (int st = prob_complete(env, lp)) return st;
  int32_t *map = nullptr;
  if (int st = range_map(lp->lpdata->ncols, begin, end, &map)) return st;
  del_start(env, lp, CHANGE_COLS_DELETED);
  // The bounds go along with the map so that the quadratic stores can use their range form;
  // prob_delsetcols passes -1 instead.
  delete_cols(env, lp, map, begin, end);
  mem_free(&map);
  return 0;
}

int prob_delsetcols(vntenv *env, vntlp *lp, int32_t *delstat) {
  if (int st = del_start(env, lp, CHANGE_COLS_DELETED_FLAGS)) return st;
  rewrite_delstat(delstat, lp->lpdata->ncols);
  delete_cols(env, lp, delstat, -1, -1);
  return 0;
}

// ---- API ---------------------------------------------------------------------------

namespace {

template <class F> int del_range(VNTENVptr env, VNTLPptr lp, int begin, int end, bool rows, F core) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    int32_t n = rows ? prob_num_rows(lp) : prob_num_cols(lp);
    // The cores don't check their range, so it is done here. A reversed range is refused before
    // util_check_range is called.
    if (end < begin || util_check_range(env, rows ? "VNTdelrows" : "VNTdelcols", begin, end, 0, n))
      return VNTERR_INDEX_RANGE;
    return core(env, lp, begin, end);
  });
}

template <class F> int del_set(VNTENVptr env, VNTLPptr lp, int *delstat, F core) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  // Only null can be detected; the array must hold one entry per row or column.
  if (!delstat) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] { return core(env, lp, delstat); });
}

}  // namespace

extern "C" {

int VNTdelrows(VNTENVptr env, VNTLPptr lp, int begin, int end) {
  return del_range(env, lp, begin, end, true, prob_delrows);
}

int VNTdelcols(VNTENVptr env, VNTLPptr lp, int begin, int end) {
  return del_range(env, lp, begin, end, false, prob_delcols);
}

int VNTdelsetrows(VNTENVptr env, VNTLPptr lp, int *delstat) { return del_set(env, lp, delstat, prob_delsetrows); }

int VNTdelsetcols(VNTENVptr env, VNTLPptr lp, int *delstat) { return del_set(env, lp, delstat, prob_delsetcols); }

}  // extern "C"
