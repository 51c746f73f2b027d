// Copying a whole problem, and the storage growth of the problem data.
#include "problem/prob_copy.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_names.h"
#include "problem/prob.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_predicates.h"
#include "problem/prob_util.h"

namespace {

int64_t round8(int64_t n) { return n > INT64_MAX - 7 ? INT64_MAX : (n + 7) & ~int64_t(7); }

// Total bytes of count names with their terminators; -1 on overflow.
int64_t name_bytes(int64_t count, const char *const *names) {
  int64_t total = count;
  for (int64_t i = 0; i < count; ++i) {
    size_t l = std::strlen(names[i]);
    if (int64_t(l) > INT64_MAX - total) return -1;
    total += int64_t(l);
  }
  return total;
}

// Packs the names one after another into store and points the slots at them.
void pack_names(int64_t count, const char *const *names, char **slots, char *store) {
  char *p = store;
  for (int64_t i = 0; i < count; ++i) {
    size_t l = std::strlen(names[i]) + 1;
    std::memcpy(p, names[i], l);
    slots[i] = p;
    p += l;
  }
}

// New arrays of a copy; everything is allocated before the problem changes.
struct copy_arrays {
  double *obj = nullptr, *lb = nullptr, *ub = nullptr, *rhs = nullptr, *rngval = nullptr, *matval = nullptr;
  double *slackcoef = nullptr;
  int64_t *matbeg = nullptr, *matend = nullptr;
  int32_t *matcnt = nullptr, *matind = nullptr, *slackrow = nullptr;
  char *sense = nullptr, *ctype = nullptr;
  char **colname = nullptr, **rowname = nullptr;
  char *colstore = nullptr, *rowstore = nullptr;

  void release() {
    mem_free_each(&obj, &lb, &ub, &rhs, &rngval, &matval, &slackcoef, &matbeg, &matend, &matcnt, &matind, &slackrow,
                  &sense, &ctype, &colname, &rowname, &colstore, &rowstore);
  }
};

template <class T> void install(T *&field, T *&fresh) {
  mem_free(&field);
  field = fresh;
  fresh = nullptr;
}

// The array of n elements for a field: the caller's block when it is handed
// over (grown to n in place or moved, so that the caller's pointer follows
// it), else a new one. False when memory is short.
template <class T> bool take_or_alloc(T **fresh, T **given, int64_t n) {
  if (!given || !*given) return mem_alloc_into(fresh, n);
  if (n > 0 && uint64_t(n) > (SIZE_MAX / 2) / sizeof(T)) return false;
  T *p = static_cast<T *>(mem_realloc(*given, size_t(n > 0 ? n : 1) * sizeof(T)));
  if (!p) return false;
  *fresh = *given = p;
  return true;
}

// Whether names[0..count-1] lie one after another from the start of store,
// each with its terminator, as a packed name array has them.
bool names_packed(int64_t count, const char *const *names, const char *store) {
  const char *p = store;
  for (int64_t i = 0; i < count; ++i) {
    if (names[i] != p) return false;
    p += std::strlen(p) + 1;
  }
  return true;
}

// Points slots[0..count-1] at the names packed one after another in store.
void point_names(int64_t count, char **slots, char *store) {
  char *p = store;
  for (int64_t i = 0; i < count; ++i) {
    slots[i] = p;
    p += std::strlen(p) + 1;
  }
}

}  // namespace

// ---- growth rules ----------------------------------------------------------------

int32_t rw_grow_count(int64_t n, int geometric, int64_t spare) {
  if (n >= INT_MAX) return INT_MAX;
  int64_t c;
  if (spare >= 0) {
    c = spare > INT64_MAX - n ? INT64_MAX : n + spare;
  } else {
    if (double(n) > 1789569705.8333335 || n > 2147483547) return INT_MAX;
    c = n + 100;
    if (geometric) {
      int64_t g = int64_t(1.2 * double(n));
      if (g > c) c = g;
    }
  }
  if (c > INT_MAX) c = INT_MAX;
  return int32_t(c < n ? n : c);
}

int64_t rw_grow_nonzeros(int64_t n, int geometric, int64_t spare) {
  int64_t c;
  if (spare >= 0) {
    c = spare > INT64_MAX - n ? INT64_MAX : n + spare;
  } else {
    if (double(n) > 7.686143364045647e18 || n > INT64_MAX - 500) return INT64_MAX;
    c = n + 500;
    if (geometric) {
      int64_t g = int64_t(1.2 * double(n));
      if (g > c) c = g;
    }
  }
  return c < n ? n : c;
}

int64_t rw_grow_namebytes(int64_t n, int geometric, int64_t spare) {
  int64_t c;
  if (spare >= 0) {
    c = spare > (INT64_MAX - n) / 17 ? INT64_MAX : n + 17 * spare;
  } else {
    c = n > INT64_MAX - 1700 ? INT64_MAX : n + 1700;
    if (geometric && double(n) < 7.0e18) {
      int64_t g = int64_t(1.2 * double(n));
      if (g > c) c = g;
    }
  }
  c = round8(c);
  return c < n ? n : c;
}

int rw_expand_row_storage(vntenv *env, vntlp *lp, int64_t cols, int64_t rows, int64_t nz, int64_t colnamebytes,
                          int64_t rownamebytes, int geometric) {
  lpdata *d = lp->lpdata;
  if (rows > INT_MAX || cols > INT_MAX) return VNTERR_OVERFLOW;
  int32_t nr = d->rowspace, nc = d->colspace;
  int64_t nn = d->nzspace, cb = d->colnamestoresize, rb = d->rownamestoresize;
  if (rows > nr) nr = rw_grow_count(rows, geometric, param_get_intval(env, PRM_ROW_GROWTH));
  if (cols > nc) nc = rw_grow_count(cols, geometric, param_get_intval(env, PRM_COL_GROWTH));
  if (nz > nn) nn = rw_grow_nonzeros(nz, geometric, param_get_intval(env, PRM_NZ_GROWTH));
  if (colnamebytes > cb) cb = rw_grow_namebytes(colnamebytes, geometric, param_get_intval(env, PRM_COL_GROWTH));
  if (rownamebytes > rb) rb = rw_grow_namebytes(rownamebytes, geometric, param_get_intval(env, PRM_ROW_GROWTH));
  if (nr == d->rowspace && nc == d->colspace && nn == d->nzspace && cb == d->colnamestoresize &&
      rb == d->rownamestoresize)
    return 0;
  return prob_grow_capacity(env, lp, nr, nc, nn, cb, rb);
}

void rw_compact_columns(lpdata *d, detclock *clock) {
  int64_t pos = 0;
  bool packed = true;
  for (int j = 0; j < d->ncolsext && packed; ++j) {
    if (d->matbeg[j] != pos) packed = false;
    pos = d->matbeg[j] + d->matcnt[j];
  }
  if (packed) {
    detclock_charge(clock, uint64_t(d->ncolsext) + 1);
    return;
  }
  // Moving down in column order never overwrites entries not yet moved when
  // the columns lie in ascending order, which the invariants guarantee.
  pos = 0;
  uint64_t moved = 0;
  for (int j = 0; j < d->ncolsext; ++j) {
    int64_t b = d->matbeg[j];
    if (b != pos) {
      std::memmove(d->matind + pos, d->matind + b, size_t(d->matcnt[j]) * sizeof(int32_t));
      std::memmove(d->matval + pos, d->matval + b, size_t(d->matcnt[j]) * sizeof(double));
    }
    d->matbeg[j] = pos;
    pos += d->matcnt[j];
    if (d->matend) d->matend[j] = pos;
    moved += uint64_t(d->matcnt[j]);
  }
  detclock_charge(clock, 2 * moved + uint64_t(d->ncolsext) + 1);
}

void rw_find_row_in_column(const lpdata *d, int32_t row, int32_t col, int *found, int64_t *pos, detclock *clock) {
  int64_t b = d->matbeg[col], e = b + d->matcnt[col];
  int64_t k = b;
  while (k < e && d->matind[k] != row) ++k;
  *found = k < e;
  *pos = k;
  detclock_charge(clock, uint64_t(k - b) + 1);
}

// ---- whole-problem copy -----------------------------------------------------------

int prob_copy_core(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const double *obj, const double *rhs,
                   const char *sense, const int64_t *matbeg, const int32_t *matcnt, const int32_t *matind,
                   const double *matval, const double *lb, const double *ub, const double *rngval,
                   const char *const *colname, const char *const *rowname, int mode, const prob_handover *give) {
  int st = env_check_handles(env, lp);
  if (st) return st;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  if (numcols < 0 || numrows < 0) return VNTERR_BAD_ARGUMENT;
  if ((st = cb_refuse_busy(env, lp))) return st;
  if (!obj || !rhs || !sense || !matbeg || !matcnt || !matind || !matval || !lb || !ub) return VNTERR_NULL_POINTER;
  if (param_get_intval(env, VNT_PARAM_DATACHECK)) {
    if ((st = prob_check_objsense(objsense)) || (st = prob_check_doubles(env, numcols, obj)) ||
        (st = prob_check_doubles(env, numrows, rhs)) || (st = prob_check_senses(env, numrows, sense)) ||
        (st = prob_check_range_given(env, numrows, sense, rngval)) ||
        (st = prob_check_sparse_counted(env, 'r', numrows, numcols, matbeg, matcnt, matind, matval)) ||
        (st = prob_check_doubles(env, numcols, lb)) || (st = prob_check_doubles(env, numcols, ub)) ||
        (st = prob_check_doubles(env, numrows, rngval)) || (st = prob_check_names(env, numcols, colname)) ||
        (st = prob_check_names(env, numrows, rowname)))
      return st;
  } else {
    // Checked always, in the order of the full check: begins, counts and row
    // indices decide where the copy reads and writes, the senses how the rows
    // are built, a null name would be read, and no solve can use a NaN.
    if ((st = prob_check_objsense(objsense)) || (st = prob_check_nan(env, numcols, obj)) ||
        (st = prob_check_nan(env, numrows, rhs)) || (st = prob_check_senses(env, numrows, sense)) ||
        (st = prob_check_sparse_counted_shape(env, 'r', numrows, numcols, matbeg, matcnt, matind, matval)) ||
        (st = prob_check_nan(env, numcols, lb)) || (st = prob_check_nan(env, numcols, ub)) ||
        (st = prob_check_nan(env, numrows, rngval)) || (st = prob_check_names(env, numcols, colname)) ||
        (st = prob_check_names(env, numrows, rowname)))
      return st;
  }
  lpdata *d = lp->lpdata;
  detclock *clock = env_clock(env);

  // Sizes.
  int64_t nz = numcols > 0 ? matbeg[numcols - 1] + matcnt[numcols - 1] : 0;
  int64_t colbytes = colname ? name_bytes(numcols, colname) : 0;
  int64_t rowbytes = rowname ? name_bytes(numrows, rowname) : 0;
  if (colbytes < 0 || rowbytes < 0) return VNTERR_NO_MEMORY;
  int nR = 0;
  for (int i = 0; i < numrows; ++i)
    if (sense[i] == 'R') ++nR;
  detclock_charge(clock, uint64_t(numrows) + uint64_t(numcols) + 1);
  if (INT_MAX - nR < numcols) return VNTERR_NO_MEMORY;
  if (nz > INT64_MAX - nR) return VNTERR_NO_MEMORY;
  int64_t needcols = int64_t(numcols) + nR, needrows = numrows, neednz = nz + nR;
  if (needcols < 1) needcols = 1;
  if (needrows < 1) needrows = 1;
  if (neednz < 1) neednz = 1;
  bool exact = mode == PROB_COPY_EXACT;
  int64_t sparerows = exact ? 0 : param_get_intval(env, PRM_ROW_GROWTH);
  int64_t sparecols = exact ? 0 : param_get_intval(env, PRM_COL_GROWTH);
  int64_t sparenz = exact ? 0 : param_get_intval(env, PRM_NZ_GROWTH);
  int32_t colcap = d->colspace >= needcols ? d->colspace : rw_grow_count(needcols, 0, sparecols);
  int32_t rowcap = d->rowspace >= needrows ? d->rowspace : rw_grow_count(needrows, 0, sparerows);
  int64_t nzcap = d->nzspace >= neednz ? d->nzspace : rw_grow_nonzeros(neednz, 0, sparenz);
  int64_t colstoresize = 0, rowstoresize = 0;
  if (colname) {
    if (d->colname && d->colnamestore)
      colstoresize = d->colnamestoresize >= colbytes ? d->colnamestoresize : rw_grow_namebytes(colbytes, 0, sparecols);
    else
      colstoresize = colbytes + 17 * int64_t(colcap - numcols);
  }
  if (rowname) {
    if (d->rowname && d->rownamestore)
      rowstoresize = d->rownamestoresize >= rowbytes ? d->rownamestoresize : rw_grow_namebytes(rowbytes, 0, sparerows);
    else
      rowstoresize = rowbytes + 17 * int64_t(rowcap - numrows);
  }
  bool node = (prob_type_class(lp->probtype) & PCLASS_NODE) != 0;

  // Every allocation before the first change. Blocks handed over are grown
  // to the capacities and read where they now are.
  const prob_handover none{};
  const prob_handover &g = give ? *give : none;
  copy_arrays a;
  bool ok = take_or_alloc(&a.obj, g.obj, colcap) && take_or_alloc(&a.lb, g.lb, colcap) &&
            take_or_alloc(&a.ub, g.ub, colcap) && take_or_alloc(&a.matbeg, g.matbeg, colcap) &&
            mem_alloc_into(&a.matend, colcap) && take_or_alloc(&a.matcnt, g.matcnt, colcap) &&
            take_or_alloc(&a.rhs, g.rhs, rowcap) && take_or_alloc(&a.sense, g.sense, rowcap) &&
            mem_alloc_each(rowcap, &a.slackrow, &a.slackcoef) && take_or_alloc(&a.matind, g.matind, nzcap) &&
            take_or_alloc(&a.matval, g.matval, nzcap);
  if (ok && rngval) ok = take_or_alloc(&a.rngval, g.rngval, rowcap);
  if (ok && node && d->ctype) ok = mem_alloc_into(&a.ctype, colcap);
  // Names packed in order in a handed-over store are kept there: the slots
  // grow to the capacity (null beyond the names, as a new array has them)
  // and follow the store when it moves.
  const auto names_of = [](const char *const *names, char ***slots, char **store, int64_t count) {
    return names && slots && *slots == names && store && *store && names_packed(count, names, *store);
  };
  const bool takecols = names_of(colname, g.colname, g.colstore, numcols);
  const bool takerows = names_of(rowname, g.rowname, g.rowstore, numrows);
  const auto name_arrays = [&](bool take, char ***slots, char **store, int64_t count, int32_t cap, int64_t bytes,
                               char **&outslots, char *&outstore) {
    if (!take) {
      outslots = static_cast<char **>(mem_calloc(size_t(cap), sizeof(char *)));
      outstore = mem_alloc_n<char>(bytes);
      return outslots && outstore;
    }
    if (!take_or_alloc(&outslots, slots, cap)) return false;
    for (int64_t i = count; i < cap; ++i) outslots[i] = nullptr;
    if (!take_or_alloc(&outstore, store, bytes)) return false;
    point_names(count, outslots, outstore);
    return true;
  };
  if (ok && colname)
    ok = name_arrays(takecols, g.colname, g.colstore, numcols, colcap, colstoresize, a.colname, a.colstore);
  if (ok && rowname)
    ok = name_arrays(takerows, g.rowname, g.rowstore, numrows, rowcap, rowstoresize, a.rowname, a.rowstore);
  // The caller's blocks, also those that failed to grow, stay the caller's
  // until the problem holds them.
  const auto given = [](auto *fresh, auto **held) { return held && *held && fresh == *held; };
  const auto each_given = [&](auto &&f) {
    f(a.obj, g.obj), f(a.lb, g.lb), f(a.ub, g.ub), f(a.matbeg, g.matbeg), f(a.matcnt, g.matcnt), f(a.rhs, g.rhs);
    f(a.sense, g.sense), f(a.matind, g.matind), f(a.matval, g.matval), f(a.rngval, g.rngval);
    if (takecols) f(a.colname, g.colname), f(a.colstore, g.colstore);
    if (takerows) f(a.rowname, g.rowname), f(a.rowstore, g.rowstore);
  };
  if (!ok) {
    each_given([&](auto *&fresh, auto **held) {
      if (given(fresh, held)) fresh = nullptr;
    });
    a.release();
    return VNTERR_NO_MEMORY;
  }
  if (g.obj && *g.obj) obj = *g.obj;
  if (g.lb && *g.lb) lb = *g.lb;
  if (g.ub && *g.ub) ub = *g.ub;
  if (g.matbeg && *g.matbeg) matbeg = *g.matbeg;
  if (g.matcnt && *g.matcnt) matcnt = *g.matcnt;
  if (g.rhs && *g.rhs) rhs = *g.rhs;
  if (g.sense && *g.sense) sense = *g.sense;
  if (g.matind && *g.matind) matind = *g.matind;
  if (g.matval && *g.matval) matval = *g.matval;
  if (rngval && g.rngval && *g.rngval) rngval = *g.rngval;

  // From here on nothing fails before the new data are in place.
  each_given([](auto *fresh, auto **held) {
    if (held && *held == fresh) *held = nullptr;
  });
  if (!node) prob_make_lp(env, lp);
  prob_invalidate(env, lp, CHANGE_REPLACED);
  mem_free(&d->implb);
  mem_free(&d->impub);
  if (a.ctype) {
    int keep = d->ncols < numcols ? d->ncols : numcols;
    std::memcpy(a.ctype, d->ctype, size_t(keep));
    std::memset(a.ctype + keep, 'C', size_t(colcap - keep));
  }
  install(d->obj, a.obj);
  install(d->lb, a.lb);
  install(d->ub, a.ub);
  install(d->matbeg, a.matbeg);
  install(d->matend, a.matend);
  install(d->matcnt, a.matcnt);
  install(d->rhs, a.rhs);
  install(d->sense, a.sense);
  install(d->slackrow, a.slackrow);
  install(d->slackcoef, a.slackcoef);
  install(d->matind, a.matind);
  install(d->matval, a.matval);
  install(d->rngval, a.rngval);  // a null rngval drops the range array
  if (node && d->ctype) install(d->ctype, a.ctype);
  install(d->colname, a.colname);
  install(d->colnamestore, a.colstore);
  install(d->rowname, a.rowname);
  install(d->rownamestore, a.rowstore);
  d->colnamestoresize = colname ? colstoresize : 0;
  d->rownamestoresize = rowname ? rowstoresize : 0;
  d->colspace = colcap;
  d->rowspace = rowcap;
  d->nzspace = nzcap;

  // Unchecked (data check off), any negative sense means maximize and any
  // other minimize, as for VNTchgobjsen: the optimizers rely on +1 or -1.
  d->objsen = objsense < 0 ? -1 : 1;
  d->ncols = numcols;
  d->nrows = numrows;
  d->ncolsext = d->ncolsslack = d->ncolsused = numcols;
  d->objoffset = 0.0;
  // The names are replaced: default names number on from the new ones.
  d->colnametag = d->rownametag = -1;
  d->lusize1 = d->lusize2 = 1;
  d->nintcols = 0;
  if (d->ctype)
    for (int j = 0; j < numcols; ++j)
      if (d->ctype[j] != 'C') ++d->nintcols;

  // Rows (a block handed over is in place already).
  const auto copy_in = [](auto *dst, const auto *src, int64_t n) {
    if (dst != src) std::memcpy(dst, src, size_t(n) * sizeof *src);
  };
  copy_in(d->rhs, rhs, numrows);
  copy_in(d->sense, sense, numrows);
  if (rngval) copy_in(d->rngval, rngval, numrows);
  if (rowname && !takerows) pack_names(numrows, rowname, d->rowname, d->rownamestore);
  // Columns: explicit zeros are dropped; a column keeps the caller's begin.
  // A row given twice in one column (only possible with the data check off)
  // keeps one entry, at the place of its first occurrence, with the value of
  // its last occurrence, as for coefficient lists: every consumer of the
  // matrix (factorization, solves, row copy) relies on distinct rows.
  copy_in(d->obj, obj, numcols);
  copy_in(d->lb, lb, numcols);
  copy_in(d->ub, ub, numcols);
  // The entries are copied as they are, then the columns with zeros or with
  // rows out of increasing order are packed again from the caller's arrays
  // (in place when the matrix was handed over: a column is written only at
  // or below the entry being read). The slack list is rebuilt below; until
  // then it holds, per row, the position of the row's entry in the column
  // being packed (-1: none).
  {
    // Up to the end of the last column with entries: an empty column may
    // begin anywhere.
    int j = numcols - 1;
    while (j >= 0 && matcnt[j] == 0) --j;
    const int64_t span = j >= 0 ? matbeg[j] + matcnt[j] : 0;
    copy_in(d->matind, matind, span);
    copy_in(d->matval, matval, span);
  }
  int32_t *at = d->slackrow;
  for (int i = 0; i < numrows; ++i) at[i] = -1;
  uint64_t entries = 0;
  for (int j = 0; j < numcols; ++j) {
    const int64_t b = matbeg[j];
    const int32_t cnt = matcnt[j];
    entries += uint64_t(cnt);
    int64_t k = b;
    while (k < b + cnt && matval[k] != 0.0 && (k == b || matind[k - 1] < matind[k])) ++k;
    if (k == b + cnt) {
      d->matbeg[j] = b;
      d->matcnt[j] = cnt;
      continue;
    }
    int64_t w = b;
    bool zero_left = false;
    for (int64_t k = b; k < b + cnt; ++k) {
      const int32_t r = matind[k];
      if (at[r] >= 0) {
        d->matval[b + at[r]] = matval[k];
        zero_left |= matval[k] == 0.0;
        continue;
      }
      if (matval[k] == 0.0) continue;
      at[r] = int32_t(w - b);
      d->matind[w] = r;
      d->matval[w] = matval[k];
      ++w;
    }
    int64_t kept = b;
    for (int64_t k = b; k < w; ++k) {
      at[d->matind[k]] = -1;
      if (zero_left && d->matval[k] == 0.0) continue;
      d->matind[kept] = d->matind[k];
      d->matval[kept] = d->matval[k];
      ++kept;
    }
    d->matbeg[j] = b;
    d->matcnt[j] = int32_t(kept - b);
  }
  if (colname && !takecols) pack_names(numcols, colname, d->colname, d->colnamestore);
  detclock_charge(clock, 4 * entries + 4 * uint64_t(numcols) + 6 * uint64_t(numcols) + 2 * uint64_t(numrows) +
                             uint64_t(numrows) / 4 + 3 * uint64_t(colname ? numcols : 0) +
                             2 * uint64_t(rowname ? numrows : 0) + 1);

  // Range columns and slacks fit: room was made for them above.
  if ((st = prob_build_range_columns(lp, clock)) != 0) return st;
  if ((st = prob_build_slack_list(lp, clock)) != 0) return st;
  prob_ext_free(env, lp, PEXT_cache);  // pending additions of the old data
  prob_update_type(lp);
  return 0;
}

int prob_copy_problem(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const double *obj,
                      const double *rhs, const char *sense, const int64_t *matbeg, const int32_t *matcnt,
                      const int32_t *matind, const double *matval, const double *lb, const double *ub,
                      const double *rngval, const char *const *colname, const char *const *rowname) {
  return prob_copy_core(env, lp, numcols, numrows, objsense, obj, rhs, sense, matbeg, matcnt, matind, matval, lb, ub,
                        rngval, colname, rowname, PROB_COPY_SPARE);
}

int prob_take_problem(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const prob_handover &h) {
  const auto at = [](auto **p) { return p ? *p : nullptr; };
  return prob_copy_core(env, lp, numcols, numrows, objsense, at(h.obj), at(h.rhs), at(h.sense), at(h.matbeg),
                        at(h.matcnt), at(h.matind), at(h.matval), at(h.lb), at(h.ub), at(h.rngval), at(h.colname),
                        at(h.rowname), PROB_COPY_SPARE, &h);
}

int prob_copylpwnames_wide(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const double *obj,
                           const double *rhs, const char *sense, const int64_t *matbeg, const int32_t *matcnt,
                           const int32_t *matind, const double *matval, const double *lb, const double *ub,
                           const double *rngval, const char *const *colname, const char *const *rowname) {
  api_frame f(env);
  int st = f.check_env();
  if (st) return f.ret(st);
  namevector cn{}, rn{};
  st = f.run([&] {
    // A negative count is the copy's bad argument (1003), not a failed name
    // conversion.
    if (numcols < 0 || numrows < 0)
      return prob_copy_problem(env, lp, numcols, numrows, objsense, obj, rhs, sense, matbeg, matcnt, matind, matval, lb,
                               ub, rngval, nullptr, nullptr);
    int s = util_names_to_utf8(env, colname, numcols, &cn);
    if (!s) s = util_names_to_utf8(env, rowname, numrows, &rn);
    if (!s)
      s = prob_copy_problem(env, lp, numcols, numrows, objsense, obj, rhs, sense, matbeg, matcnt, matind, matval, lb,
                            ub, rngval, colname ? cn.names : nullptr, rowname ? rn.names : nullptr);
    return s;
  });
  util_free_name_vector(&cn);
  util_free_name_vector(&rn);
  return st;
}

int prob_copylp_wide(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const double *obj,
                     const double *rhs, const char *sense, const int64_t *matbeg, const int32_t *matcnt,
                     const int32_t *matind, const double *matval, const double *lb, const double *ub,
                     const double *rngval) {
  return prob_copylpwnames_wide(env, lp, numcols, numrows, objsense, obj, rhs, sense, matbeg, matcnt, matind, matval,
                                lb, ub, rngval, nullptr, nullptr);
}

extern "C" {

int VNTcopylpwnames(VNTENVptr env, VNTLPptr lp, int numcols, int numrows, int objsense, const double *obj,
                    const double *rhs, const char *sense, const int *matbeg, const int *matcnt, const int *matind,
                    const double *matval, const double *lb, const double *ub, const double *rngval, char **colname,
                    char **rowname) {
  // With a negative column count there is nothing to widen: the copy refuses
  // the count (1003) before it reads the begins.
  static const int64_t no_begins = 0;
  int64_t *beg = nullptr;
  if (matbeg && numcols >= 0 && mem_widen_ints(&beg, matbeg, numcols) != 0) {
    api_frame f(env);
    return f.ret(VNTERR_NO_MEMORY);
  }
  const int64_t *wide = matbeg && numcols < 0 ? &no_begins : beg;
  int st = prob_copylpwnames_wide(env, lp, numcols, numrows, objsense, obj, rhs, sense, wide, matcnt, matind, matval,
                                  lb, ub, rngval, colname, rowname);
  mem_free_wide(&beg);
  return st;
}

int VNTcopylp(VNTENVptr env, VNTLPptr lp, int numcols, int numrows, int objsense, const double *obj, const double *rhs,
              const char *sense, const int *matbeg, const int *matcnt, const int *matind, const double *matval,
              const double *lb, const double *ub, const double *rngval) {
  return VNTcopylpwnames(env, lp, numcols, numrows, objsense, obj, rhs, sense, matbeg, matcnt, matind, matval, lb, ub,
                         rngval, nullptr, nullptr);
}

}  // extern "C"
