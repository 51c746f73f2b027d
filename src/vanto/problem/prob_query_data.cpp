// Problem data queries: counts, coefficients, vectors over a range and the
// matrix by columns and by rows, in the user's terms.
#include <climits>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/util.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_util.h"

// ---- the query frame -------------------------------------------------------------

int qry_open(vntenv *env, vntlp **lpp, bool accept_cb, bool merge) {
  // The status for a call from an informational callback is the only one forgiven, and only when
  // the caller asks for it; any other nonzero status ends the query before the problem is touched.
  int st = env_check_handles_redirect(env, lpp);
  if (st == VNTERR_IN_INFOCALLBACK && accept_cb) st = 0;
  if (st) return st;
  // The merge works on *lpp after its replacement, so the additions merged are those of the
  // problem the query will read, not those of the handle passed in.
  return merge ? prob_complete(env, *lpp) : 0;
}

int qry_open_change(vntenv *env, vntlp **lpp, bool merge, unsigned use) {
  // qry_open overwrites *lpp, so the handle the user gave is kept here: both it and the problem it
  // resolves to must pass the busy test, and being busy on either one refuses the change.
  vntlp *given = *lpp;
  if (int st = qry_open(env, lpp, false, merge)) return st;
  const cb_use u = cb_use(use);
  return cb_refuse_busy(env, given, u) ? VNTERR_IN_INFOCALLBACK : cb_refuse_busy(env, *lpp, u);
}

int qry_range(vntenv *env, const char *fname, int64_t begin, int64_t end, int64_t count) {
  // The bounds themselves are not looked at for an empty range, so begin 7, end 6 passes even with
  // a count of 0. Callers must therefore not index with begin before they have ruled the empty
  // range out.
  if (end < begin) return 0;
  return util_check_range(env, fname, begin, end, 0, count) ? VNTERR_INDEX_RANGE : 0;
}

double qry_unscale_lb(const lpdata *d, int64_t j) {
  double v = d->lb[j];
  // Bounds are divided by the factor while objective coefficients are multiplied by it, which
  // keeps cost times value unchanged: with factor 4, a stored cost 3 and bound 8 (product 24) read
  // as 12 and 2. An infinite bound is passed through, since dividing it would make it look like a
  // finite one.
  return (d->colscale && v > -PROB_INFBOUND) ? v / d->colscale[j] : v;
}

double qry_unscale_ub(const lpdata *d, int64_t j) {
  double v = d->ub[j];
  // Mirror of the lower bound: only values below the positive infinity mark are divided.
  return (d->colscale && v < PROB_INFBOUND) ? v / d->colscale[j] : v;
}

namespace {

// Fills out[0..end-begin] with value(k) for k in begin..end and charges the
// copy (three units a value when it is transformed).
template <class T, class F> void fill_range(vntenv *env, T *out, int begin, int end, bool transformed, F value) {
  for (int k = begin; k <= end; ++k) out[k - begin] = value(k);
  // The length is computed only for a nonempty range, because a negative difference would wrap to
  // a huge unsigned charge. Ten values cost 31 units when transformed and 21 when copied as they
  // are.
  uint64_t n = end >= begin ? uint64_t(end - begin + 1) : 0;
  env_charge(env, (transformed ? 3 : 2) * n + 1);
}

// Entry (i, j) of the stored matrix in user units; 0 when absent.
double stored_entry(const lpdata *d, int32_t i, int32_t j) {
  // A linear scan over the matcnt[j] entries starting at matbeg[j]; it needs no row order within
  // the column, and the first match is returned.
  for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p)
    if (d->matind[p] == i) return d->matval[p] * qry_rowfac(d, i) * qry_colfac(d, j);
  return 0.0;
}

}  // namespace

// ---- internal forms ---------------------------------------------------------------

int prob_get_obj(vntenv *env, vntlp *lp, double *obj, int begin, int end) {
  const lpdata *d = lp->lpdata;
  // The colscale pointer doubles as the flag for the higher charge: without factors the lambda
  // multiplies by 1 and the values count as a plain copy.
  fill_range(env, obj, begin, end, d->colscale, [d](int j) { return d->obj[j] * qry_colfac(d, j); });
  return 0;
}

int prob_get_rhs(vntenv *env, vntlp *lp, double *rhs, int begin, int end) {
  const lpdata *d = lp->lpdata;
  // Right-hand sides follow the row factor in the same way as matrix entries: a stored 5 in a row
  // with factor 2 is 10 for the user.
  fill_range(env, rhs, begin, end, d->rowscale, [d](int i) { return d->rhs[i] * qry_rowfac(d, i); });
  return 0;
}

int prob_get_sense(vntenv *env, vntlp *lp, char *sense, int begin, int end) {
  const lpdata *d = lp->lpdata;
  fill_range(env, sense, begin, end, false, [d](int i) { return d->sense[i]; });
  return 0;
}

int prob_get_lb(vntenv *env, vntlp *lp, double *lb, int begin, int end) {
  const lpdata *d = lp->lpdata;
  fill_range(env, lb, begin, end, d->colscale, [d](int j) { return qry_unscale_lb(d, j); });
  return 0;
}

int prob_get_ub(vntenv *env, vntlp *lp, double *ub, int begin, int end) {
  const lpdata *d = lp->lpdata;
  fill_range(env, ub, begin, end, d->colscale, [d](int j) { return qry_unscale_ub(d, j); });
  return 0;
}

int prob_get_rngval(vntenv *env, vntlp *lp, double *rngval, int begin, int end) {
  const lpdata *d = lp->lpdata;
  if (!d->rngval) return VNTERR_NO_RNGVAL;
  fill_range(env, rngval, begin, end, false, [d](int i) { return d->rngval[i]; });
  return 0;
}

int64_t prob_get_numnz(vntenv *env, vntlp *lp) {
  const addcache *c = lp->lpdata->cache;
  // Pending coefficients are merged first, and a failed merge gives 0, which the caller cannot
  // tell from an empty matrix. The cache pointer read above must not be used after this call, so
  // the data and cache are fetched again below.
  if (c && c->nnz > 0 && prob_complete(env, lp)) return 0;
  const lpdata *d = lp->lpdata;
  int64_t nz = 0;
  // Column counts are summed rather than taken from the matrix begins, so the result does not
  // depend on the columns being stored without gaps.
  for (int j = 0; j < d->ncols; ++j) nz += d->matcnt[j];
  if (d->cache) nz += d->cache->nnz;
  env_charge(env, uint64_t(d->ncols) + 1);
  return nz;
}

int64_t prob_get_numrownz(vntenv *env, vntlp *lp, const int *rowflags) {
  // A failed merge gives -1 because 0 is a legitimate count here. After the merge rowflags is
  // indexed by every row that occurs in the matrix, including rows that were pending before, so it
  // needs an element for each of them.
  if (prob_complete(env, lp)) return -1;
  const lpdata *d = lp->lpdata;
  int64_t nz = 0;
  for (int j = 0; j < d->ncols; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) nz += rowflags[d->matind[p]] != 0;
  env_charge(env, uint64_t(nz) + uint64_t(d->ncols) + 1);
  return nz;
}

namespace {

// Entries of columns begin..end by the surplus protocol (after the checks).
int get_cols(vntenv *env, const lpdata *d, int64_t *nzcnt, int64_t *beg, int32_t *ind, double *val, int64_t space,
             int64_t *surplus, int begin, int end) {
  int64_t k = 0;
  // The total is known before anything is written, so a size query never walks the entries
  // themselves.
  for (int j = begin; j <= end; ++j) k += d->matcnt[j];
  env_charge(env, 3 * (uint64_t(k) + uint64_t(end >= begin ? end - begin + 1 : 0)) + 1);
  // A size query needs both space 0 and a surplus pointer; with space 0 alone the call goes on to
  // the null checks. Columns with 3 and 2 entries give surplus -5, zeroed begins and the negated
  // status, while columns without entries give plain 0.
  if (space == 0 && surplus) {
    *surplus = -k;
    if (beg)
      for (int j = begin; j <= end; ++j) beg[j - begin] = 0;
    return k > 0 ? -VNTERR_NEGATIVE_SURPLUS : 0;
  }
  // Outside a size query all five outputs are required, even when the columns hold no entries.
  if (!nzcnt || !beg || !ind || !val || !surplus) return VNTERR_NULL_POINTER;
  int64_t pos = 0;
  for (int j = begin; j <= end; ++j) {
    beg[j - begin] = pos;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p, ++pos) {
      // The loop continues instead of stopping so that pos keeps counting and later columns still
      // get the begin they would have in a complete answer. Columns of 3 and 2 entries with space
      // 4 give begins 0 and 3, four entries written, nzcnt 4 and surplus -1.
      if (pos >= space) continue;
      int32_t i = d->matind[p];
      ind[pos] = i;
      // Stored entries are the user's values divided by both factors, hence the two
      // multiplications; either factor is 1 when that side is not scaled.
      val[pos] = d->matval[p] * qry_rowfac(d, i) * qry_colfac(d, j);
    }
  }
  *surplus = space - k;
  *nzcnt = k <= space ? k : space;
  return k <= space ? 0 : VNTERR_NEGATIVE_SURPLUS;
}

}  // namespace

int prob_get_rows(vntenv *env, vntlp *lp, int64_t *nzcnt, int64_t *beg, int32_t *ind, double *val, int64_t space,
                  int64_t *surplus, int begin, int end) {
  const lpdata *d = lp->lpdata;
  // Settled before the row count is formed, since that would be zero or negative and is used as an
  // allocation size. The whole space is then left over as surplus.
  if (end < begin) {
    if (surplus) *surplus = space;
    if (nzcnt) *nzcnt = 0;
    return 0;
  }
  int32_t nr = end - begin + 1;
  bool single = nr == 1;
  // Entries per row of the range (a column gives a single row at most its
  // first entry there).
  int64_t *cnt = mem_alloc_n<int64_t>(nr);
  // From here on cnt is owned by this function, and each later return has to free it first.
  if (!cnt) return VNTERR_NO_MEMORY;
  for (int32_t r = 0; r < nr; ++r) cnt[r] = 0;
  // The matrix is stored by columns, so rows are extracted in two passes over all columns: this
  // one counts the entries per row, the second places them. The cost therefore grows with the
  // whole matrix and not just with the rows asked for.
  for (int j = 0; j < d->ncols; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      int32_t i = d->matind[p];
      if (i < begin || i > end) continue;
      ++cnt[i - begin];
      if (single) break;
    }
  int64_t k = 0;
  for (int32_t r = 0; r < nr; ++r) k += cnt[r];
  env_charge(env, 3 * (uint64_t(k) + uint64_t(d->ncols) + uint64_t(nr)) + 1);
  // Same size query protocol as for columns, answered after the counting pass alone.
  if (space == 0 && surplus) {
    mem_free(&cnt);
    *surplus = -k;
    if (beg)
      for (int32_t r = 0; r < nr; ++r) beg[r] = 0;
    return k > 0 ? -VNTERR_NEGATIVE_SURPLUS : 0;
  }
  if (!nzcnt || !beg || !ind || !val || !surplus) {
    mem_free(&cnt);
    return VNTERR_NULL_POINTER;
  }
  // Begin positions, then the entries at a running position per row. Only
  // positions below the space are written, so a short fill holds the first
  // `space` entries in row order and nzcnt tells how many are valid.
  int64_t pos = 0;
  // Counts become begins, and cnt is reused as the next free position of each row. Counts 2, 0, 3
  // give begins 0, 2, 2, and the cursors start at those same values; an empty row shares its begin
  // with the row after it.
  for (int32_t r = 0; r < nr; ++r) {
    beg[r] = pos;
    pos += cnt[r];
    cnt[r] = beg[r];
  }
  // Because columns are visited in increasing order, the column indices within each row come out
  // ascending.
  for (int j = 0; j < d->ncols; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      int32_t i = d->matind[p];
      if (i < begin || i > end) continue;
      // The cursor moves even when the entry does not fit. With the counts 2, 0, 3 and space 3,
      // positions 0 to 2 are filled, the last two entries of the third row are dropped, and
      // surplus is -2.
      int64_t at = cnt[i - begin]++;
      if (at < space) {
        ind[at] = j;
        val[at] = d->matval[p] * qry_rowfac(d, i) * qry_colfac(d, j);
      }
      // This pass must stop at the same entry as the counting pass; if it went on, a row could
      // receive more entries than were counted and the positions would run past the total.
      if (single) break;
    }
  mem_free(&cnt);
  *surplus = space - k;
  *nzcnt = k <= space ? k : space;
  return k <= space ? 0 : VNTERR_NEGATIVE_SURPLUS;
}

namespace {

// Common body of the two matrix extractions: checks, merge, work.
template <class Work>
int get_matrix_checked(vntenv *env, vntlp *lp, const char *fname, bool rows, int64_t *nzcnt, int64_t *surplus,
                       int begin, int end, Work work) {
  // Set before any check, so that a call refused for its handles or range leaves 0 and not an old
  // value in the caller's variable.
  if (surplus) *surplus = 0;
  int st = env_check_handles_redirect(env, &lp);
  if (st) return st;
  int64_t count = rows ? prob_num_rows(lp) : prob_num_cols(lp);
  // Checked before the merge, so a bad range is refused without changing the stored problem.
  if (int s = qry_range(env, fname, begin, end, count)) return s;
  // Written only once handles and range have passed; matrix_int relies on this to tell a refused
  // call, where the caller's nzcnt stays as it was, from one that got further.
  if (nzcnt) *nzcnt = 0;
  if (int s = prob_complete(env, lp)) return s;
  // The work receives the problem as an argument because lp may have been replaced by the handle
  // check; the callers' lambdas must use that argument and not the handle they captured.
  return work(lp);
}

}  // namespace

int prob_get_cols_checked(vntenv *env, vntlp *lp, int64_t *nzcnt, int64_t *beg, int32_t *ind, double *val,
                          int64_t space, int64_t *surplus, int begin, int end) {
  return get_matrix_checked(env, lp, "VNTgetcols", false, nzcnt, surplus, begin, end, [&](vntlp *q) {
    return get_cols(env, q->lpdata, nzcnt, beg, ind, val, space, surplus, begin, end);
  });
}

int prob_get_rows_checked(vntenv *env, vntlp *lp, int64_t *nzcnt, int64_t *beg, int32_t *ind, double *val,
                          int64_t space, int64_t *surplus, int begin, int end) {
  return get_matrix_checked(env, lp, "VNTgetrows", true, nzcnt, surplus, begin, end, [&](vntlp *q) {
    return prob_get_rows(env, q, nzcnt, beg, ind, val, space, surplus, begin, end);
  });
}

// ---- API -------------------------------------------------------------------------------

namespace {

// The int interface of the matrix extractions: a 64-bit begin array for the
// body, every value narrowed back (1810 when one does not fit). A range
// outside the count of vectors gets no begin array: the body refuses it.
template <class Body>
int matrix_int(VNTENVptr env, VNTLPptr lp, int *nzcnt, int *beg, int *ind, double *val, int space, int *surplus,
               int begin, int end, int64_t count, Body body) {
  api_frame f(env);
  if (surplus) *surplus = 0;
  int64_t n = end >= begin && begin >= 0 && end < count ? int64_t(end) - begin + 1 : 0;
  int64_t *wide = nullptr;
  // Values the body leaves unset are not written back: the caller's array
  // is neither read nor written where the body writes nothing, and a range
  // the body refuses (end beyond the last vector) never reaches past the
  // array the caller sized for it.
  constexpr int64_t unset = INT64_MIN;
  if (beg && n > 0) {
    wide = mem_alloc_n<int64_t>(n);
    if (!wide) return f.ret(VNTERR_NO_MEMORY);
    for (int64_t r = 0; r < n; ++r) wide[r] = unset;
  }
  // nzcnt is written back only when the body set it.
  int64_t nz = unset, sur = 0;
  // Null outputs of the caller are passed on as null, so the body applies its own rules for
  // missing pointers instead of seeing the local substitutes.
  int st = f.run([&] { return body(env, lp, nzcnt ? &nz : nullptr, wide, ind, val, space, surplus ? &sur : nullptr); });
  bool overflow = false;
  // Values that do not fit are clamped to the nearest int limit and remembered: a count of
  // 3000000000 is stored as 2147483647 with overflow set.
  auto narrow = [&overflow](int64_t v) {
    if (v > INT_MAX || v < INT_MIN) {
      overflow = true;
      return v > 0 ? INT_MAX : INT_MIN;
    }
    return int(v);
  };
  if (wide)
    for (int64_t r = 0; r < n; ++r)
      if (wide[r] != unset) beg[r] = narrow(wide[r]);
  if (nzcnt && nz != unset) *nzcnt = narrow(nz);
  // Unlike the begins and nzcnt, surplus is written on every path that reaches here; it is 0 when
  // the body failed before computing one.
  if (surplus) *surplus = narrow(sur);
  mem_free(&wide);
  // An overflow replaces only success or a negative surplus. Any other failure is kept, as it
  // explains more than the clamped numbers do.
  if (overflow && (st == 0 || st == VNTERR_NEGATIVE_SURPLUS)) return f.ret(VNTERR_OVERFLOW);
  return st;
}

}  // namespace

extern "C" {

int VNTgetnumcols(VNTCENVptr env, VNTCLPptr lp) {
  // No merge is asked for, and the call is accepted from an informational callback, so asking for
  // the size leaves the stored problem unchanged.
  return qry_value(env, lp, true, false, 0, [](vntenv *, vntlp *q, int *) { return prob_num_cols(q); });
}

int VNTgetnumrows(VNTCENVptr env, VNTCLPptr lp) {
  return qry_value(env, lp, true, false, 0, [](vntenv *, vntlp *q, int *) { return prob_num_rows(q); });
}

int VNTgetnumnz(VNTCENVptr env, VNTCLPptr lp) {
  // The frame is opened without a merge because prob_get_numnz does one itself when coefficients
  // are pending.
  return qry_value(env, lp, true, false, 0,
                   [](vntenv *e, vntlp *q, int *) { return err_narrow_count(e, prob_get_numnz(e, q)); });
}

int VNTEgetnumrownz(VNTCENVptr env, VNTCLPptr lp, const int *rowflags) {
  return qry_value(env, lp, true, false, -1, [rowflags](vntenv *e, vntlp *q, int *st) {
    // Tested inside the body, so handle errors take precedence over a null array; the status set
    // here is what qry_value reports.
    if (!rowflags) {
      *st = VNTERR_NULL_POINTER;
      return -1;
    }
    int64_t nz = prob_get_numrownz(e, q, rowflags);
    return nz < 0 ? -1 : err_narrow_count(e, nz);
  });
}

int VNTgetobjsen(VNTCENVptr env, VNTCLPptr lp) {
  // Unlike the counts above, this is refused when called from an informational callback.
  return qry_value(env, lp, false, false, 0, [](vntenv *, vntlp *q, int *) { return q->lpdata->objsen; });
}

int VNTgetcoef(VNTCENVptr env, VNTCLPptr lp, int i, int j, double *coef_p) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = env_check_handles_redirect(e, &q)) return f.ret(st);
  // Besides real positions, row -1 stands for the objective, column -1 for the right-hand side and
  // column -2 for the range value; the branches below read these codes.
  if (int st = prob_check_coef_position(e, "VNTgetcoef", q, i, j)) return f.ret(st);
  if (!coef_p) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    // The data pointer is taken after the merge, so that a position belonging to a pending row or
    // column can be read like any other.
    if (int st = prob_complete(e, q)) return st;
    const lpdata *d = q->lpdata;
    if (i == -1) {
      // The objective has no right-hand side or range value, so pairs such as (-1, -1) are refused
      // before j is used as an index.
      if (j < 0) return VNTERR_INDEX_RANGE;
      *coef_p = d->obj[j] * qry_colfac(d, j);
    } else if (j == -1) {
      *coef_p = d->rhs[i] * qry_rowfac(d, i);
    } else if (j == -2) {
      if (!d->rngval) return VNTERR_NO_RNGVAL;
      *coef_p = d->rngval[i];
    } else {
      *coef_p = stored_entry(d, i, j);
    }
    env_charge(e, uint64_t(d->matcnt[j < 0 ? 0 : j]) + 1);
    return 0;
  });
}

}  // extern "C"

namespace {

// A vector query over rows or columns: frame steps 1 to 6.
template <class T>
int vector_query(VNTCENVptr env, VNTCLPptr lp, const char *fname, bool rows, T *out, int begin, int end,
                 int (*get)(vntenv *, vntlp *, T *, int, int)) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  // Merging comes first here, so the range below is checked against the stored dimensions with the
  // additions already included.
  if (int st = qry_open(e, &q, false, true)) return f.ret(st);
  if (int st = qry_range(e, fname, begin, end, rows ? q->lpdata->nrows : q->lpdata->ncols)) return f.ret(st);
  // A null array is an error only when there is something to write; an empty range with a null
  // array succeeds without calling the getter.
  if (!out && end >= begin) return f.ret(VNTERR_NULL_POINTER);
  if (end < begin) return f.ret(0);
  return f.run([&] { return get(e, q, out, begin, end); });
}

}  // namespace

extern "C" {

int VNTgetobj(VNTCENVptr env, VNTCLPptr lp, double *obj, int begin, int end) {
  return vector_query(env, lp, "VNTgetobj", false, obj, begin, end, prob_get_obj);
}
int VNTgetrhs(VNTCENVptr env, VNTCLPptr lp, double *rhs, int begin, int end) {
  return vector_query(env, lp, "VNTgetrhs", true, rhs, begin, end, prob_get_rhs);
}
int VNTgetsense(VNTCENVptr env, VNTCLPptr lp, char *sense, int begin, int end) {
  return vector_query(env, lp, "VNTgetsense", true, sense, begin, end, prob_get_sense);
}
int VNTgetlb(VNTCENVptr env, VNTCLPptr lp, double *lb, int begin, int end) {
  return vector_query(env, lp, "VNTgetlb", false, lb, begin, end, prob_get_lb);
}
int VNTgetub(VNTCENVptr env, VNTCLPptr lp, double *ub, int begin, int end) {
  return vector_query(env, lp, "VNTgetub", false, ub, begin, end, prob_get_ub);
}

int VNTgetrngval(VNTCENVptr env, VNTCLPptr lp, double *rngval, int begin, int end) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = env_check_handles_redirect(e, &q)) return f.ret(st);
  // Checked against prob_num_rows because the merge happens only later, inside the run.
  if (int st = qry_range(e, "VNTgetrngval", begin, end, prob_num_rows(q))) return f.ret(st);
  if (!rngval && end >= begin) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    if (int st = prob_complete(e, q)) return st;
    // Tested before the empty range is let through, so a call with begin 0, end -1 and a null
    // array tells whether the problem has range values at all.
    if (!q->lpdata->rngval) return VNTERR_NO_RNGVAL;
    return end < begin ? 0 : prob_get_rngval(e, q, rngval, begin, end);
  });
}

int VNTgetcols(VNTCENVptr env, VNTCLPptr lp, int *nzcnt_p, int *cmatbeg, int *cmatind, double *cmatval, int cmatspace,
               int *surplus_p, int begin, int end) {
  // The count is needed before the body has checked the handles, so validity is tested here first.
  // An invalid problem counts as 0 vectors: no begin array is allocated and the body gets to
  // report the bad handle.
  return matrix_int(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), nzcnt_p, cmatbeg, cmatind, cmatval, cmatspace,
                    surplus_p, begin, end, lp && prob_is_valid(lp) ? prob_num_cols(lp) : 0,
                    [&](vntenv *e, vntlp *q, int64_t *nz, int64_t *b, int *ind, double *val, int64_t sp, int64_t *sur) {
                      return prob_get_cols_checked(e, q, nz, b, ind, val, sp, sur, begin, end);
                    });
}

int VNTgetrows(VNTCENVptr env, VNTCLPptr lp, int *nzcnt_p, int *rmatbeg, int *rmatind, double *rmatval, int rmatspace,
               int *surplus_p, int begin, int end) {
  // As for columns, but the count that bounds the begin array is the number of rows.
  return matrix_int(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), nzcnt_p, rmatbeg, rmatind, rmatval, rmatspace,
                    surplus_p, begin, end, lp && prob_is_valid(lp) ? prob_num_rows(lp) : 0,
                    [&](vntenv *e, vntlp *q, int64_t *nz, int64_t *b, int *ind, double *val, int64_t sp, int64_t *sur) {
                      return prob_get_rows_checked(e, q, nz, b, ind, val, sp, sur, begin, end);
                    });
}

int VNTLgetcols(VNTCENVptr env, VNTCLPptr lp, VNTLONG *nzcnt_p, VNTLONG *cmatbeg, VNTDIM *cmatind, double *cmatval,
                VNTLONG cmatspace, VNTLONG *surplus_p, VNTDIM begin, VNTDIM end) {
  api_frame f(env);
  // The caller's arrays already have the widths the body uses, so they are passed straight through
  // with no temporary begins and no overflow case.
  return f.run([&] {
    return prob_get_cols_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), nzcnt_p, cmatbeg, cmatind, cmatval,
                                 cmatspace, surplus_p, begin, end);
  });
}

int VNTLgetrows(VNTCENVptr env, VNTCLPptr lp, VNTLONG *nzcnt_p, VNTLONG *rmatbeg, VNTDIM *rmatind, double *rmatval,
                VNTLONG rmatspace, VNTLONG *surplus_p, VNTDIM begin, VNTDIM end) {
  api_frame f(env);
  return f.run([&] {
    return prob_get_rows_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), nzcnt_p, rmatbeg, rmatind, rmatval,
                                 rmatspace, surplus_p, begin, end);
  });
}

}  // extern "C"
