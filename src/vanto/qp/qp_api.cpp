// C API of the quadratic objective: copies, queries and coefficient changes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// The result is at least 1, so arrays sized by it are never empty, even for a problem without
// columns.
int32_t col_capacity(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  return std::max({d->colspace, d->ncolsext, d->ncols, 1});
}

// Null means unscaled, and callers test it before each use. In a scaled problem Q holds v / (s[i]
// * s[j]): with scales 2 and 4, a user value of 24 is stored as 3 and multiplied back to 24 when
// read.
const double *scale_of(const vntlp *lp) { return prob_is_scaled(lp) ? lp->lpdata->colscale : nullptr; }

// Keeps the column-indexed arrays of Q as long as the problem's columns.
int sync_columns(vntlp *lp) { return lp->qp ? qp_grow_q_capacity(lp, col_capacity(lp), 0) : 0; }

// Diagonal-only form to general form: one entry per Q column at position c.
int to_general(vntlp *lp) {
  qmatrix *q = lp->qp->qmat;
  const int32_t C = q->colcap, n = lp->lpdata->ncols;
  // The new arrays are built beside the old form and attached only when all four exist, so running
  // out of memory leaves the diagonal form intact.
  int64_t *qbeg = static_cast<int64_t *>(mem_calloc(size_t(C), sizeof(int64_t)));
  int32_t *qcnt = static_cast<int32_t *>(mem_calloc(size_t(C), sizeof(int32_t)));
  int32_t *qind = static_cast<int32_t *>(mem_calloc(size_t(C) + 2, sizeof(int32_t)));
  double *qval = static_cast<double *>(mem_calloc(size_t(C) + 2, sizeof(double)));
  if (!qbeg || !qcnt || !qind || !qval) {
    mem_free(&qbeg), mem_free(&qcnt), mem_free(&qind), mem_free(&qval);
    return VNTERR_NO_MEMORY;
  }
  int32_t lastq = -1;
  for (int32_t c = 0; c < C; ++c) {
    // Positions from n up to the capacity are spare room, not columns, and are treated as empty.
    if (c < n && q->qcolpos[c] >= 0) {
      qbeg[c] = c, qcnt[c] = 1, qind[c] = c, qval[c] = q->qdiag[c];
      lastq = c;
    } else {
      // An empty column begins just after the last entry written. With capacity 4 and entries in
      // columns 0 and 3, qbeg is 0, 1, 1, 3 and qcnt is 1, 0, 0, 1; the unused positions 1 and 2
      // do no harm because readers go by qbeg and qcnt.
      qbeg[c] = lastq + 1;
    }
  }
  q->qbeg = qbeg, q->qcnt = qcnt, q->qind = qind, q->qval = qval;
  q->qnzcap = int64_t(C) + 2;
  // qdiag is kept, and chgqpcoef goes on updating it in general form.
  q->diagonly = 0;
  return 0;
}

// Position of row r in column j, or -1.
int64_t find_entry(const qmatrix *q, int32_t j, int32_t r) {
  // A plain scan of the column, so the rows need not be sorted. Column j must lie within the
  // arrays; an empty column gives -1.
  for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p)
    if (q->qind[p] == r) return p;
  return -1;
}

void remove_entry(qmatrix *q, int32_t j, int64_t p) {
  const int64_t end = q->qbeg[j] + q->qcnt[j];
  // Only this column's later entries move. Its freed position stays as a gap behind it, so no
  // other column's qbeg changes.
  std::memmove(q->qind + p, q->qind + p + 1, size_t(end - p - 1) * sizeof(int32_t));
  std::memmove(q->qval + p, q->qval + p + 1, size_t(end - p - 1) * sizeof(double));
  q->qcnt[j]--;
  q->qnnz--;
}

// qcols lists the columns with entries in ascending order, and qcolpos is its inverse, with -1 for
// unlisted columns. Removing 4 from 1, 4, 6 leaves 1, 6, with qcolpos[6] lowered to 1 and
// qcolpos[4] set to -1.
void list_remove(qmatrix *q, int32_t j) {
  const int32_t k = q->qcolpos[j];
  if (k < 0) return;
  for (int32_t m = k + 1; m < q->nqcols; ++m) q->qcols[m - 1] = q->qcols[m], q->qcolpos[q->qcols[m - 1]] = m - 1;
  q->qcolpos[j] = -1;
  q->nqcols--;
}
// The column must not be listed yet, since no test is made for that. The tail is shifted from the
// end downwards so that no entry is overwritten before it has moved.
void list_insert(qmatrix *q, int32_t j) {
  int32_t k = int32_t(std::lower_bound(q->qcols, q->qcols + q->nqcols, j) - q->qcols);
  for (int32_t m = q->nqcols; m > k; --m) q->qcols[m] = q->qcols[m - 1], q->qcolpos[q->qcols[m]] = m;
  q->qcols[k] = j;
  q->qcolpos[j] = k;
  q->nqcols++;
}

// Sets one coefficient together with its mirror. A diagonal change in diagonal form is made
// directly, an entry that exists in general form is overwritten or removed, and a new entry is
// queued with qp_queue_entries.
int chgqpcoef(vntenv *env, vntlp *lp, int32_t i, int32_t j, double v) {
  const int32_t N = prob_num_cols(lp), n = lp->lpdata->ncols;
  if (int st = util_pair_fault(env, "VNTchgqpcoef", i, N, 0, j, N, 0)) return st;
  // A NaN or infinite entry of Q is refused whatever the data check says.
  if (int st = prob_check_doubles(env, 1, &v)) return st;
  if (!lp->qp) {
    if (int st = qp_create_zero_q(env, lp)) return st;
    prob_update_type(lp);
  }
  if (int st = sync_columns(lp)) return st;
  qmatrix *q = lp->qp->qmat;
  const double *s = scale_of(lp);
  // prob_num_cols may count columns that lpdata does not hold yet. For those neither the scale
  // factors nor the columns of Q may be indexed, so the change has to go to the queue.
  const bool pending = i >= n || j >= n;
  if (q->diagonly) {
    // A diagonal Q has no off-diagonal entry to clear, so the conversion to general form is
    // spared.
    if (i != j && v == 0.0) return 0;
    if (i != j || pending) {
      if (int st = to_general(lp)) return st;
    } else {
      const double sv = s ? v / (s[i] * s[i]) : v;
      // A diagonal value is nonzero exactly when its column is listed and counted in qnnz. All
      // three change together: a new zero unlists the column, a first nonzero lists it, and
      // otherwise only the value changes.
      if (q->qdiag[i] != 0.0) {
        q->qdiag[i] = sv;
        if (sv == 0.0) list_remove(q, i), q->qnnz--;
      } else if (sv != 0.0) {
        q->qdiag[i] = sv;
        list_insert(q, i);
        q->qnnz++;
      }
      prob_invalidate(env, lp, CHANGE_QOBJ_COEF);
      return 0;
    }
  }
  // The pending test comes first because find_entry would read qbeg and qcnt for a column that is
  // not there.
  int64_t p = pending ? -1 : find_entry(q, i, j);
  if (p >= 0) {
    const double sv = s ? v / (s[i] * s[j]) : v;
    // Both halves of Q are stored, so column i, row j is followed by column j, row i. A diagonal
    // entry has one side only; a second pass would look for it again.
    for (int side = 0; side < (i == j ? 1 : 2); ++side) {
      const int32_t col = side ? j : i, row = side ? i : j;
      const int64_t at = find_entry(q, col, row);
      if (at < 0) continue;
      if (sv == 0.0) {
        remove_entry(q, col, at);
        // A column that loses its last entry must leave the list, or qp_count_q_columns would
        // still count it.
        if (q->qcnt[col] == 0) list_remove(q, col);
        if (col == row) q->qdiag[col] = 0.0;
      } else {
        q->qval[at] = sv;
        if (col == row) q->qdiag[col] = sv;
      }
    }
    prob_invalidate(env, lp, CHANGE_QOBJ_COEF);
    return 0;
  }
  // Clearing an absent entry is a no-op only while the queue is empty. Otherwise an earlier queued
  // value may exist for the same pair, and the zero has to be queued after it.
  if (v == 0.0 && lp->qp->npend == 0) return 0;
  // The value is queued as the user gave it; no scaling is applied here.
  if (qp_queue_entries(lp, 1, &i, &j, &v)) return VNTERR_NO_MEMORY;
  prob_invalidate(env, lp, CHANGE_QOBJ_COEF);
  return 0;
}

// Counts: calls from inside the informational callback are allowed.
template <class F> int64_t count_query(VNTCENVptr env, VNTCLPptr lp, F body) {
  // The body runs once the problem is completed and its Q arrays match the columns. A failure is
  // recorded through the frame and the caller sees a count of 0, which alone cannot be told from
  // an empty Q.
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  int st = f.check_prob_redirect(&q);
  // The callback status is dropped only if the problem itself is valid; other errors stay.
  if (st == VNTERR_IN_INFOCALLBACK && prob_is_valid(q)) st = 0;
  if (!st) st = prob_complete(const_cast<vntenv *>(env), q);
  if (!st) st = sync_columns(q);
  if (st) {
    f.ret(st);
    return 0;
  }
  return body(q);
}

}  // namespace

int64_t qp_count_q_nonzeros(vntenv *, vntlp *lp) {
  if (!lp->qp || !lp->qp->qmat) return 0;
  return lp->qp->qmat->qnnz;
}

int32_t qp_count_q_columns(const vntlp *lp) { return lp->qp && lp->qp->qmat ? lp->qp->qmat->nqcols : 0; }

int qp_getquad_checked(vntenv *env, vntlp *lp, int64_t *nzcnt, int64_t *qmatbeg, int32_t *qmatind, double *qmatval,
                       int64_t qmatspace, int64_t *surplus, int32_t begin, int32_t end) {
  // The outputs are set before anything can fail, so early returns leave them defined.
  if (nzcnt) *nzcnt = 0;
  if (surplus) *surplus = 0;
  if (int st = prob_complete(env, lp)) return st;
  // This must follow prob_complete, so that the arrays are matched to the columns as they stand
  // after it.
  if (int st = sync_columns(lp)) return st;
  const int32_t n = lp->lpdata->ncols;
  if (util_check_range(env, "VNTgetquad", begin, end, 0, n)) return VNTERR_INDEX_RANGE;
  if (begin > end) return 0;
  if (!lp->qp) {
    if (qmatbeg) std::fill(qmatbeg, qmatbeg + (end - begin + 1), int64_t(0));
    return 0;
  }
  const qmatrix *q = lp->qp->qmat;
  const double *s = scale_of(lp);
  const int64_t S = qmatspace;
  // g counts all entries in the range, including those that no longer fit, because the final
  // surplus is computed from it.
  int64_t g = 0;
  for (int32_t k = begin; k <= end; ++k) {
    if (q->diagonly) {
      if (qmatbeg) qmatbeg[k - begin] = g;
      if (q->qcolpos[k] >= 0) {
        if (g < S) {
          if (qmatind) qmatind[g] = k;
          // Undoes the scaling; on the diagonal both factors are the same column's.
          if (qmatval) qmatval[g] = s ? q->qdiag[k] * (s[k] * s[k]) : q->qdiag[k];
        }
        ++g;
      }
      continue;
    }
    if (qmatbeg) qmatbeg[k - begin] = g < S ? g : S;
    for (int64_t p = q->qbeg[k]; p < q->qbeg[k] + q->qcnt[k]; ++p, ++g) {
      // Once the space is used up the loop goes on counting but writes nothing more.
      if (g >= S) continue;
      if (qmatind) qmatind[g] = q->qind[p];
      if (qmatval) qmatval[g] = s ? q->qval[p] * (s[k] * s[q->qind[p]]) : q->qval[p];
    }
  }
  if (nzcnt) *nzcnt = g;
  if (surplus) *surplus = S - g;
  // With space 2 and 5 entries the count is 5, the surplus is -3 and the error is returned. With
  // no space at all the code is negated, which lets a caller who only asks for the size be told
  // apart from one whose arrays were too short.
  if (S - g < 0) return S > 0 ? VNTERR_NEGATIVE_SURPLUS : -VNTERR_NEGATIVE_SURPLUS;
  return 0;
}

extern "C" {

int VNTLcopyquad(VNTENVptr env, VNTLPptr lp, const VNTLONG *qmatbeg, const VNTDIM *qmatcnt, const VNTDIM *qmatind,
                 const double *qmatval) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] { return qp_copyquad_checked(env, lp, qmatbeg, qmatcnt, qmatind, qmatval); });
}

int VNTcopyquad(VNTENVptr env, VNTLPptr lp, const int *qmatbeg, const int *qmatcnt, const int *qmatind,
                const double *qmatval) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    // The pointers are tested here because the widening loop reads qmatbeg before the common
    // routine is reached.
    if (!qmatbeg || !qmatcnt || !qmatind || !qmatval) return VNTERR_NULL_POINTER;
    // At least one element is requested, so a problem without columns does not ask for zero bytes
    // and take a null result for lack of memory.
    const int32_t n = std::max(prob_num_cols(lp), 1);
    int64_t *beg = static_cast<int64_t *>(mem_alloc(size_t(n) * sizeof(int64_t)));
    if (!beg) return VNTERR_NO_MEMORY;
    // The common routine takes 64-bit begins; the other arrays are passed through unchanged.
    for (int32_t j = 0; j < prob_num_cols(lp); ++j) beg[j] = qmatbeg[j];
    int st = qp_copyquad_checked(env, lp, beg, qmatcnt, qmatind, qmatval);
    mem_free(&beg);
    return st;
  });
}

int VNTcopyqpsep(VNTENVptr env, VNTLPptr lp, const double *qsepvec) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    if (!qsepvec) return VNTERR_NULL_POINTER;
    return qp_copyqpsep_unchecked(env, lp, qsepvec);
  });
}

int VNTgetnumqpnz(VNTCENVptr env, VNTCLPptr lp) {
  vntenv *e = const_cast<vntenv *>(env);
  // The count is 64-bit inside and has to pass err_narrow_count before it is returned as an int.
  return int(count_query(env, lp, [&](vntlp *q) -> int64_t { return err_narrow_count(e, qp_count_q_nonzeros(e, q)); }));
}

int VNTgetnumquad(VNTCENVptr env, VNTCLPptr lp) {
  return int(count_query(env, lp, [&](vntlp *q) -> int64_t { return qp_count_q_columns(q); }));
}

int VNTgetqpcoef(VNTCENVptr env, VNTCLPptr lp, int i, int j, double *coef_p) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    if (int st = sync_columns(q)) return st;
    // A problem without Q is an error here, not a coefficient of 0, and it is reported before the
    // indices are checked.
    if (!q->qp) return VNTERR_NOT_QP;
    const int32_t n = q->lpdata->ncols;
    if (int st = util_pair_fault(e, "VNTgetqpcoef", i, n, 0, j, n, 0)) return st;
    if (!coef_p) return VNTERR_NULL_POINTER;
    const qmatrix *m = q->qp->qmat;
    const double *s = scale_of(q);
    double v = 0.0;
    if (m->diagonly) {
      if (i == j) v = m->qdiag[j];
    } else {
      // Since both halves are stored, looking for row i in column j is enough. An absent entry
      // leaves v at 0.
      int64_t p = find_entry(m, j, i);
      if (p >= 0) v = m->qval[p];
    }
    *coef_p = s ? v * (s[i] * s[j]) : v;
    return 0;
  });
}

int VNTLgetquad(VNTCENVptr env, VNTCLPptr lp, VNTLONG *nzcnt_p, VNTLONG *qmatbeg, VNTDIM *qmatind, double *qmatval,
                VNTLONG qmatspace, VNTLONG *surplus_p, VNTDIM begin, VNTDIM end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  // Done before the problem check, so the outputs are zero even if that check fails.
  if (nzcnt_p) *nzcnt_p = 0;
  if (surplus_p) *surplus_p = 0;
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  return f.run([&] {
    return qp_getquad_checked(const_cast<vntenv *>(env), q, nzcnt_p, qmatbeg, qmatind, qmatval, qmatspace, surplus_p,
                              begin, end);
  });
}

int VNTgetquad(VNTCENVptr env, VNTCLPptr lp, int *nzcnt_p, int *qmatbeg, int *qmatind, double *qmatval, int qmatspace,
               int *surplus_p, int begin, int end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (nzcnt_p) *nzcnt_p = 0;
  if (surplus_p) *surplus_p = 0;
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    const int32_t m = end >= begin ? end - begin + 1 : 0;
    int64_t *beg = nullptr;
    // A buffer is taken only for a non-empty range with a valid start. For a negative begin it
    // stays null and the range check of qp_getquad_checked decides the status.
    if (qmatbeg && m > 0 && begin >= 0 && !(beg = static_cast<int64_t *>(mem_alloc(size_t(m) * sizeof(int64_t)))))
      return VNTERR_NO_MEMORY;
    int64_t nz = 0, sur = 0;
    int st = qp_getquad_checked(e, q, &nz, beg, qmatind, qmatval, qmatspace, &sur, begin, end);
    // The buffer is filled only under these three statuses. After another error it may be
    // uninitialised, so the caller's array is left alone.
    if (beg && (st == 0 || st == VNTERR_NEGATIVE_SURPLUS || st == -VNTERR_NEGATIVE_SURPLUS))
      for (int32_t k = 0; k < m; ++k) qmatbeg[k] = int(beg[k]);
    mem_free(&beg);
    // The counts are tested before they are narrowed, and on overflow neither output is written,
    // so both keep the 0 set above.
    if (nz > INT32_MAX || sur > INT32_MAX || sur < INT32_MIN) return VNTERR_OVERFLOW;
    if (nzcnt_p) *nzcnt_p = int(nz);
    if (surplus_p) *surplus_p = int(sur);
    return st;
  });
}

int VNTchgqpcoef(VNTENVptr env, VNTLPptr lp, int i, int j, double newvalue) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] { return chgqpcoef(env, lp, i, j, newvalue); });
}

}  // extern "C"
