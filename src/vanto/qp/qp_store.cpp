// The quadratic objective store: building, replacing, copying, growing and
// freeing the qpdata record of a problem, and the problem hooks.
#include "qp/qp_store.h"
#include "qp/qp_factor.h"
#include "qp/qp_kkt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto_params.h"

namespace {

int32_t col_capacity(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  return std::max({d->colspace, d->ncolsext, d->ncols, 1});
}

void free_qmatrix(qmatrix **qp) {
  qmatrix *q = *qp;
  if (!q) return;
  mem_free_each(&q->qbeg, &q->qcnt, &q->qind, &q->qval, &q->qdiag, &q->qcols, &q->qcolpos);
  mem_free(qp);
}

void free_record(vntenv *env, qpdata **rp) {
  qpdata *r = *rp;
  if (!r) return;
  qp_free_qfactor(&r->qfac, env_clock(env));
  if (r->kktlp) prob_free(env, &r->kktlp);
  free_qmatrix(&r->qmat);
  mem_free(&r->pendi);
  mem_free(&r->pendj);
  mem_free(&r->pendv);
  mem_free(rp);
}

const double *active_colscale(const vntlp *lp) { return prob_is_scaled(lp) ? lp->lpdata->colscale : nullptr; }

// Builds a detached record from general-form arrays or a dense diagonal
// over n structural columns, range columns up to rangeend, capacity colcap.
// The arrays are taken over only on success.
int build_record(int32_t n, int32_t rangeend, int32_t colcap, int64_t **qbeg, int32_t **qcnt, int32_t **qind,
                 double **qval, int64_t qnzcap, double **qdiag, qpdata **out) {
  *out = nullptr;
  qpdata *r = static_cast<qpdata *>(mem_calloc(1, sizeof(qpdata)));
  qmatrix *q = static_cast<qmatrix *>(mem_calloc(1, sizeof(qmatrix)));
  double *diag = (qdiag && *qdiag) ? *qdiag : static_cast<double *>(mem_calloc(size_t(colcap), sizeof(double)));
  int32_t *cols = mem_alloc_n<int32_t>(colcap), *pos = mem_alloc_n<int32_t>(colcap);
  if (!r || !q || !diag || !cols || !pos) {
    mem_free(&r);
    mem_free(&q);
    if (!(qdiag && *qdiag)) mem_free(&diag);
    mem_free(&cols);
    mem_free(&pos);
    return VNTERR_NO_MEMORY;
  }
  r->qmat = q;
  std::fill(pos, pos + colcap, -1);
  q->colcap = colcap;
  q->qdiag = diag;
  q->qcols = cols;
  q->qcolpos = pos;
  if (qdiag && *qdiag) {
    *qdiag = nullptr;
    q->diagonly = 1;
    for (int32_t j = 0; j < n; ++j) {
      if (diag[j] != 0.0 || std::isnan(diag[j])) {
        pos[j] = q->nqcols;
        cols[q->nqcols++] = j;
      } else {
        pos[j] = -1;
      }
    }
    q->qnnz = q->nqcols;
  } else {
    q->qbeg = *qbeg, q->qcnt = *qcnt, q->qind = *qind, q->qval = *qval;
    *qbeg = nullptr, *qcnt = nullptr, *qind = nullptr, *qval = nullptr;
    q->qnzcap = qnzcap;
    if (int st = qp_rebuild_q_index(q, n, rangeend, colcap)) {
      free_record(nullptr, &r);
      return st;
    }
  }
  for (int32_t j = n; j < rangeend; ++j) pos[j] = -1, diag[j] = 0.0;
  *out = r;
  return 0;
}

// Puts a built record into the problem in place of the old one.
void swap_in(vntenv *env, vntlp *lp, qpdata *r) {
  prob_invalidate(env, lp, CHANGE_QOBJ);
  free_record(env, &lp->qp);
  lp->qp = r;
  if (const double *s = active_colscale(lp)) qp_scale_q(lp, s);
  prob_update_type(lp);
}

// Sorts each column by row (values along); drops later duplicates of a row
// (only reachable with the data check off, where the caller's arrays are
// trusted) keeping the last one given.
void sort_columns(int32_t n, const int64_t *qbeg, int32_t *qcnt, int32_t *qind, double *qval) {
  for (int32_t j = 0; j < n; ++j) {
    const int64_t b = qbeg[j];
    const int32_t c = qcnt[j];
    if (c < 2) continue;
    bool sorted = true;
    for (int32_t k = 1; k < c && sorted; ++k) sorted = qind[b + k - 1] < qind[b + k];
    if (sorted) continue;
    std::vector<std::pair<int32_t, double>> tmp{size_t(c)};
    for (int32_t k = 0; k < c; ++k) tmp[size_t(k)] = {qind[b + k], qval[b + k]};
    std::stable_sort(tmp.begin(), tmp.end(), [](auto &a, auto &x) { return a.first < x.first; });
    int32_t w = 0;
    for (int32_t k = 0; k < c; ++k) {
      if (w > 0 && qind[b + w - 1] == tmp[size_t(k)].first) {
        qval[b + w - 1] = tmp[size_t(k)].second;
        continue;
      }
      qind[b + w] = tmp[size_t(k)].first;
      qval[b + w] = tmp[size_t(k)].second;
      ++w;
    }
    qcnt[j] = w;
  }
}

bool bit_equal(double a, double b) { return !std::isnan(a) && !std::isnan(b) && std::memcmp(&a, &b, sizeof a) == 0; }

// Exact symmetry of sorted columns: every off-diagonal (i, j, v) has a
// bit-equal (j, i, v); a NaN anywhere fails.
bool is_symmetric(int32_t n, const int64_t *qbeg, const int32_t *qcnt, const int32_t *qind, const double *qval) {
  for (int32_t j = 0; j < n; ++j) {
    for (int64_t p = qbeg[j]; p < qbeg[j] + qcnt[j]; ++p) {
      const int32_t i = qind[p];
      if (std::isnan(qval[p])) return false;
      if (i == j) continue;
      const int32_t *b = qind + qbeg[i], *e = b + qcnt[i];
      const int32_t *f = std::lower_bound(b, e, j);
      if (f == e || *f != j || !bit_equal(qval[f - qind], qval[p])) return false;
    }
  }
  return true;
}

// Validates, copies and builds a record from the caller's column arrays; the
// problem is not touched. checks: run the argument checks.
int build_from_columns(vntenv *env, vntlp *lp, const int64_t *qmatbeg, const int32_t *qmatcnt, const int32_t *qmatind,
                       const double *qmatval, bool checks, qpdata **out) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, C = col_capacity(lp);
  if (checks && n > 0) {
    // Shape (begins, counts, overlaps, index ranges, repeated indices)
    // always; the full check (magnitudes) under the data-check parameter.
    // Entries of Q are finite whatever the data check says.
    int st = prob_check_sparse_counted_shape(env, 'c', n, n, qmatbeg, qmatcnt, qmatind, qmatval);
    if (!st && param_get_intval(env, VNT_PARAM_DATACHECK))
      st = prob_check_sparse_counted(env, 'c', n, n, qmatbeg, qmatcnt, qmatind, qmatval);
    for (int32_t j = 0; j < n && !st; ++j) st = prob_check_doubles(env, qmatcnt[j], qmatval + qmatbeg[j]);
    if (st) return st;
  }
  int64_t cap = param_get_intval(env, VNT_PARAM_QPNZREADLIM);
  if (n > 0) cap = std::max<int64_t>(cap, qmatbeg[n - 1] + qmatcnt[n - 1]);
  int64_t *qbeg = mem_alloc_n<int64_t>(C);
  int32_t *qcnt = mem_alloc_n<int32_t>(C);
  int32_t *qind = mem_alloc_n<int32_t>(cap);
  double *qval = mem_alloc_n<double>(cap);
  auto drop = [&] {
    mem_free(&qbeg);
    mem_free(&qcnt);
    mem_free(&qind);
    mem_free(&qval);
  };
  if (!qbeg || !qcnt || !qind || !qval) return drop(), VNTERR_NO_MEMORY;
  std::fill(qbeg, qbeg + C, int64_t(0));
  std::fill(qcnt, qcnt + C, 0);
  for (int32_t j = 0; j < n; ++j) {
    const int64_t b = qmatbeg[j];
    const int64_t next = j + 1 < n ? qmatbeg[j + 1] : b + qmatcnt[j];
    int32_t w = 0;
    for (int32_t k = 0; k < qmatcnt[j]; ++k)
      if (qmatval[b + k] != 0.0) qind[b + w] = qmatind[b + k], qval[b + w] = qmatval[b + k], ++w;
    for (int64_t p = b + w; p < next && p < cap; ++p) qind[p] = 0, qval[p] = 0.0;
    qbeg[j] = b;
    qcnt[j] = w;
  }
  int64_t end = n > 0 ? qbeg[n - 1] + qcnt[n - 1] : 0;
  for (int32_t j = n; j < C; ++j) qbeg[j] = end;
  sort_columns(n, qbeg, qcnt, qind, qval);
  if (cap < 1) return drop(), ERR_CAPACITY_BELOW_ONE;
  if (!is_symmetric(n, qbeg, qcnt, qind, qval)) {
    drop();
    if (const char *fmt = err_text(env, VNTERR_Q_NOT_SYMMETRIC)) {
      char line[512];
      std::snprintf(line, sizeof line, fmt, "objective");
      msg_print(env->errch, "%s", line);
    }
    return -VNTERR_Q_NOT_SYMMETRIC;
  }
  int st = build_record(n, d->ncolsext, C, &qbeg, &qcnt, &qind, &qval, cap, nullptr, out);
  drop();
  return st;
}

void hook_free_qp(vntenv *env, vntlp *lp) { free_record(env, &lp->qp); }
void hook_free_kkt(vntenv *env, vntlp *lp, int) { qp_free_kkt_problem(env, lp); }
void hook_drop_qfactor(vntenv *, vntlp *lp, int) { qp_drop_qfactor(lp); }
void hook_kkt_stale(vntenv *, vntlp *lp, int) { qp_mark_kkt_bounds_stale(lp); }
vntlp *hook_kkt_child(vntlp *lp) { return lp->qp ? lp->qp->kktlp : nullptr; }
int hook_ensure(vntenv *env, vntlp *lp) { return lp->qp ? 0 : qp_create_zero_q(env, lp); }
int hook_copy(vntenv *env, vntlp *dst, const vntlp *src) { return qp_copy_q(env, dst, src); }
int hook_merge(vntenv *env, vntlp *lp) { return qp_merge_pending_entries(env, lp); }
void hook_delete_range(vntlp *lp, int32_t first, int32_t last) { qp_delete_column_range(lp, first, last); }
void hook_delete_marked(vntlp *lp, const int32_t *delstat, const int32_t *newindex) {
  qp_delete_marked_columns(lp, delstat, newindex);
}
void hook_add_columns(vntlp *lp, int32_t newn) { qp_add_columns(lp, newn); }
int hook_grow(vntlp *lp, int32_t newcolcap) { return qp_grow_q_capacity(lp, newcolcap, 0); }
void hook_scale(vntlp *lp, const double *s, int undo) { undo ? qp_unscale_q(lp, s) : qp_scale_q(lp, s); }

// Columns with Q coefficients, Q nonzeros (both halves of a pair) and the
// extremes of |Q_ij| in the caller's space.
void hook_stats(const vntlp *lp, prob_stats *s, detclock *clock) {
  const qmatrix *q = lp->qp ? lp->qp->qmat : nullptr;
  if (!q) return;
  const double *sc = active_colscale(lp);
  prob_absrange r;
  s->nqcols = q->nqcols;
  s->nqnz = q->qnnz;
  for (int32_t k = 0; k < q->nqcols; ++k) {
    const int32_t j = q->qcols[k];
    if (q->diagonly) {
      r.add(sc ? q->qdiag[j] * sc[j] * sc[j] : q->qdiag[j]);
      continue;
    }
    for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p)
      r.add(sc ? q->qval[p] * sc[j] * sc[q->qind[p]] : q->qval[p]);
  }
  r.put(&s->qmin, &s->qmax);
  detclock_charge(clock, uint64_t(q->nqcols) + uint64_t(q->qnnz) + 1);
}

const int k_installed = (qp_install_hooks(), 0);

}  // namespace

void qp_install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    prob_hooks &h = prob_hooks_get();
    h.free_ext[PEXT_qp] = hook_free_qp;
    h.qp_free_kkt_problem = hook_free_kkt;
    h.qp_drop_qfactor = hook_drop_qfactor;
    h.qp_mark_kkt_bounds_stale = hook_kkt_stale;
    h.qp_kkt_child = hook_kkt_child;
    h.qp_ensure = hook_ensure;
    h.qp_copy = hook_copy;
    h.qp_merge_pending = hook_merge;
    h.qp_add_columns = hook_add_columns;
    h.qp_grow_capacity = hook_grow;
    h.qp_delete_column_range = hook_delete_range;
    h.qp_delete_marked_columns = hook_delete_marked;
    h.qp_scale = hook_scale;
    h.qp_stats = hook_stats;
  });
}

int qp_rebuild_q_index(qmatrix *q, int32_t ncols, int32_t rangeend, int32_t colcap) {
  if (!q->qcols) q->qcols = mem_alloc_n<int32_t>(colcap);
  if (!q->qcolpos) q->qcolpos = mem_alloc_n<int32_t>(colcap);
  if (!q->qcols || !q->qcolpos) return VNTERR_NO_MEMORY;
  bool diagonal = true;
  q->nqcols = 0;
  q->qnnz = 0;
  for (int32_t j = 0; j < ncols; ++j) {
    if (q->qcnt[j] < 1) {
      q->qcolpos[j] = -1;
      continue;
    }
    q->qcolpos[j] = q->nqcols;
    q->qcols[q->nqcols++] = j;
    q->qnnz += q->qcnt[j];
    for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p)
      if (q->qind[p] == j) q->qdiag[j] = q->qval[p];
    if (q->qcnt[j] > 1 || q->qind[q->qbeg[j]] != j) diagonal = false;
  }
  for (int32_t j = ncols; j < rangeend; ++j) q->qcolpos[j] = -1, q->qdiag[j] = 0.0;
  if (diagonal) {
    for (int32_t k = 0; k < q->nqcols; ++k) {
      const int32_t j = q->qcols[k];
      q->qdiag[j] = q->qval[q->qbeg[j]];
    }
    mem_free(&q->qbeg);
    mem_free(&q->qcnt);
    mem_free(&q->qind);
    mem_free(&q->qval);
    q->qnzcap = 0;
    q->diagonly = 1;
  }
  return 0;
}

int qp_construct_qdata(vntenv *env, vntlp *lp, int64_t **qbeg, int32_t **qcnt, int32_t **qind, double **qval,
                       int64_t qnzcap, double **qdiag) {
  const lpdata *d = lp->lpdata;
  const int32_t C = col_capacity(lp);
  if (!(qdiag && *qdiag))
    for (int32_t j = d->ncols; j < C; ++j)
      (*qbeg)[j] = d->ncols > 0 ? (*qbeg)[d->ncols - 1] + (*qcnt)[d->ncols - 1] : 0, (*qcnt)[j] = 0;
  qpdata *r = nullptr;
  int st = build_record(d->ncols, d->ncolsext, C, qbeg, qcnt, qind, qval, qnzcap, qdiag, &r);
  if (st) {
    qp_free_qdata(env, lp);
    return st;
  }
  swap_in(env, lp, r);
  return 0;
}

int qp_install_q(vntenv *env, vntlp *lp, int64_t **qbeg, int32_t **qcnt, int32_t **qind, double **qval,
                 int64_t qnzcap) {
  const int32_t n = lp->lpdata->ncols;
  sort_columns(n, *qbeg, *qcnt, *qind, *qval);
  int st = 0;
  if (qnzcap < 1) {
    st = ERR_CAPACITY_BELOW_ONE;
  } else if (!is_symmetric(n, *qbeg, *qcnt, *qind, *qval)) {
    if (const char *fmt = err_text(env, VNTERR_Q_NOT_SYMMETRIC)) {
      char line[512];
      std::snprintf(line, sizeof line, fmt, "objective");
      msg_print(env->errch, "%s", line);
    }
    st = -VNTERR_Q_NOT_SYMMETRIC;
  } else {
    st = qp_construct_qdata(env, lp, qbeg, qcnt, qind, qval, qnzcap, nullptr);
  }
  if (st) qp_free_qdata(env, lp);
  return st;
}

int qp_set_q_columns(vntenv *env, vntlp *lp, const int64_t *qbeg, const int32_t *qcnt, const int32_t *qind,
                     const double *qval) {
  if (int st = prob_complete(env, lp)) return st;
  qpdata *r = nullptr;
  if (int st = build_from_columns(env, lp, qbeg, qcnt, qind, qval, false, &r)) return st;
  swap_in(env, lp, r);
  return 0;
}

int qp_copyquad_checked(vntenv *env, vntlp *lp, const int64_t *qmatbeg, const int32_t *qmatcnt, const int32_t *qmatind,
                        const double *qmatval) {
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  if (int st = cb_refuse_busy(env, lp)) return st;
  if (!qmatbeg || !qmatcnt || !qmatind || !qmatval) return VNTERR_NULL_POINTER;
  if (int st = prob_complete(env, lp)) return st;
  // The new record is built and checked first: a rejected copy leaves the
  // previous Q in place.
  qpdata *r = nullptr;
  if (int st = build_from_columns(env, lp, qmatbeg, qmatcnt, qmatind, qmatval, true, &r)) return st;
  swap_in(env, lp, r);
  return 0;
}

int qp_copyqpsep_unchecked(vntenv *env, vntlp *lp, const double *qsepvec) {
  if (int st = prob_complete(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, C = col_capacity(lp);
  // Entries of Q are finite whatever the data check says.
  if (int st = prob_check_doubles(env, n, qsepvec)) return st;
  double *diag = static_cast<double *>(mem_calloc(size_t(C), sizeof(double)));
  if (!diag) return VNTERR_NO_MEMORY;
  if (n > 0) std::memcpy(diag, qsepvec, size_t(n) * sizeof(double));
  qpdata *r = nullptr;
  int st = build_record(n, d->ncolsext, C, nullptr, nullptr, nullptr, nullptr, 0, &diag, &r);
  mem_free(&diag);
  if (st) return st;
  swap_in(env, lp, r);
  return 0;
}

int qp_copy_q(vntenv *env, vntlp *target, const vntlp *source) {
  const qpdata *sr = source->qp;
  if (!sr || !sr->qmat) return 0;
  const qmatrix *s = sr->qmat;
  const lpdata *d = target->lpdata;
  const int32_t n = std::min(d->ncols, source->lpdata->ncols), C = col_capacity(target);
  qpdata *r = nullptr;
  int st = 0;
  if (s->diagonly) {
    double *diag = static_cast<double *>(mem_calloc(size_t(C), sizeof(double)));
    if (!diag) return VNTERR_NO_MEMORY;
    if (n > 0) std::memcpy(diag, s->qdiag, size_t(n) * sizeof(double));
    st = build_record(d->ncols, d->ncolsext, C, nullptr, nullptr, nullptr, nullptr, 0, &diag, &r);
    mem_free(&diag);
  } else {
    int64_t *qbeg = mem_alloc_n<int64_t>(C);
    int32_t *qcnt = static_cast<int32_t *>(mem_calloc(size_t(C), sizeof(int32_t)));
    int32_t *qind = mem_alloc_n<int32_t>(s->qnzcap);
    double *qval = mem_alloc_n<double>(s->qnzcap);
    if (qbeg && qcnt && qind && qval) {
      std::memcpy(qind, s->qind, size_t(s->qnzcap) * sizeof(int32_t));
      std::memcpy(qval, s->qval, size_t(s->qnzcap) * sizeof(double));
      for (int32_t j = 0; j < C; ++j) qbeg[j] = j < n ? s->qbeg[j] : (n > 0 ? s->qbeg[n - 1] + s->qcnt[n - 1] : 0);
      for (int32_t j = 0; j < n; ++j) qcnt[j] = s->qcnt[j];
      std::fill(qbeg + n, qbeg + C, n > 0 ? s->qbeg[n - 1] + s->qcnt[n - 1] : 0);
      st = build_record(d->ncols, d->ncolsext, C, &qbeg, &qcnt, &qind, &qval, s->qnzcap, nullptr, &r);
    } else {
      st = VNTERR_NO_MEMORY;
    }
    mem_free(&qbeg);
    mem_free(&qcnt);
    mem_free(&qind);
    mem_free(&qval);
  }
  if (st) return st;
  // The stored values are copied verbatim; the clone installs the source's
  // scale factors itself.
  prob_invalidate(env, target, CHANGE_QOBJ);
  free_record(env, &target->qp);
  target->qp = r;
  prob_update_type(target);
  return 0;
}

int qp_create_zero_q(vntenv *env, vntlp *lp) {
  const int64_t cap = param_get_intval(env, VNT_PARAM_QPNZREADLIM);
  if (cap < 1) return ERR_CAPACITY_BELOW_ONE;
  const int32_t C = col_capacity(lp);
  int64_t *qbeg = static_cast<int64_t *>(mem_calloc(size_t(C), sizeof(int64_t)));
  int32_t *qcnt = static_cast<int32_t *>(mem_calloc(size_t(C), sizeof(int32_t)));
  int32_t *qind = mem_alloc_n<int32_t>(cap);
  double *qval = mem_alloc_n<double>(cap);
  int st = VNTERR_NO_MEMORY;
  if (qbeg && qcnt && qind && qval) st = qp_install_q(env, lp, &qbeg, &qcnt, &qind, &qval, cap);
  mem_free(&qbeg);
  mem_free(&qcnt);
  mem_free(&qind);
  mem_free(&qval);
  return st;
}

void qp_free_qdata(vntenv *env, vntlp *lp) {
  if (!lp->qp) return;
  free_record(env, &lp->qp);
  prob_update_type(lp);
}

int qp_grow_q_capacity(vntlp *lp, int32_t newcolcap, int64_t newnzcap) {
  if (!lp->qp || !lp->qp->qmat) return 0;
  qmatrix *q = lp->qp->qmat;
  auto grow = [](auto **arr, int64_t oldn, int64_t newn) {
    using T = std::remove_pointer_t<std::remove_reference_t<decltype(*arr)>>;
    T *p = static_cast<T *>(mem_realloc(*arr, size_t(newn) * sizeof(T)));
    if (!p) return false;
    std::fill(p + oldn, p + newn, T(0));
    *arr = p;
    return true;
  };
  if (newcolcap > q->colcap) {
    const int32_t old = q->colcap;
    if (!grow(&q->qcols, old, newcolcap) || !grow(&q->qcolpos, old, newcolcap) || !grow(&q->qdiag, old, newcolcap))
      return VNTERR_NO_MEMORY;
    if (!q->diagonly) {
      const int64_t end = old > 0 ? q->qbeg[old - 1] + q->qcnt[old - 1] : 0;
      if (!grow(&q->qbeg, old, newcolcap) || !grow(&q->qcnt, old, newcolcap)) return VNTERR_NO_MEMORY;
      for (int32_t j = old; j < newcolcap; ++j) q->qbeg[j] = end;
    }
    for (int32_t j = old; j < newcolcap; ++j) q->qcolpos[j] = -1;
    q->colcap = newcolcap;
  }
  if (!q->diagonly && newnzcap > q->qnzcap) {
    if (!grow(&q->qind, q->qnzcap, newnzcap) || !grow(&q->qval, q->qnzcap, newnzcap)) return VNTERR_NO_MEMORY;
    q->qnzcap = newnzcap;
  }
  return 0;
}

void qp_drop_qfactor(vntlp *lp) {
  if (lp->qp) qp_free_qfactor(&lp->qp->qfac, nullptr);
}
void qp_free_kkt_problem(vntenv *env, vntlp *lp) {
  if (lp->qp && lp->qp->kktlp) prob_free(env, &lp->qp->kktlp);
}
void qp_invalidate_kkt_problem(vntenv *env, vntlp *lp) {
  if (lp->qp && lp->qp->kktlp) prob_invalidate(env, lp->qp->kktlp, CHANGE_START_USER);
}
void qp_mark_kkt_bounds_stale(vntlp *lp) {
  // The next QP simplex run copies the bounds again (qp_sync_kkt_bounds).
  if (kktlayout *k = lp->qp ? qp_kkt_layout(lp->qp->kktlp) : nullptr) k->boundsok = 0;
}

// ---- scaling ------------------------------------------------------------------

namespace {
template <bool Undo> void apply_scale(vntlp *lp, const double *s) {
  if (!lp->qp || !lp->qp->qmat || !s) return;
  qmatrix *q = lp->qp->qmat;
  for (int32_t k = 0; k < q->nqcols; ++k) {
    const int32_t j = q->qcols[k];
    if (q->diagonly) {
      const double f = s[j] * s[j];
      q->qdiag[j] = Undo ? q->qdiag[j] * f : q->qdiag[j] / f;
      continue;
    }
    for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p) {
      const int32_t r = q->qind[p];
      const double f = s[j] * s[r];
      q->qval[p] = Undo ? q->qval[p] * f : q->qval[p] / f;
      if (r == j) q->qdiag[j] = q->qval[p];
    }
  }
}
}  // namespace

void qp_scale_q(vntlp *lp, const double *s) { apply_scale<false>(lp, s); }
void qp_unscale_q(vntlp *lp, const double *s) { apply_scale<true>(lp, s); }
