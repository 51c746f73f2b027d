// Write views of problem objects.
#include <cstring>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "files/rw_stores.h"
#include "files/rw_toolkit.h"
#include "files/rw_write.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "mippre/mippre_indtable.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"

// The view borrows the set's arrays and must not outlive them. Clearing first leaves indcol and
// indtype null, which marks rows without indicators, and gives count 0 for a missing set.
void rw_view_cutset(const usercutset *s, rw_wrows *r) {
  *r = rw_wrows{};
  if (!s || !s->begin) return;
  r->count = s->count;
  r->beg = s->begin;
  r->ind = s->index;
  r->val = s->value;
  r->sense = s->sense;
  r->rhs = s->rhs;
  // Names are taken only when there is one for every row; a shorter name set would be read past
  // its end, so the default names are used instead.
  r->names = s->names && util_names_count(s->names) >= s->count ? util_names_array(s->names) : nullptr;
}

namespace {

// Allocates at least one element, so null means only that memory ran out, even for n = 0. The
// block is remembered in owned for rw_view_free. Each slot serves one array: 0 the column ends, 1
// to 4 the diagonal objective, 5 the indicator block. Using a slot twice would lose the earlier
// block.
template <class T> T *view_own(rw_wview *v, int slot, int64_t n) {
  T *p = static_cast<T *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(T)));
  v->owned[slot] = p;
  return p;
}

// The indicator constraints as rows of the view, in one block owned by the
// view: begins, right-hand sides, values, indices, indicator columns, signed
// types, senses. A problem with a general-constraint table is read through
// the indicator table queries (the linear parts in row-major form); a
// problem without one (a reduced problem) holds its constraints in its
// internal set.
int view_indicators(const vntlp *lp, rw_wview *v) {
  const gconstrtable *t = lp->lpdata->gconstrs;
  const int32_t n = t ? mippre_indtable_count(t) : ind_count(lp);
  if (n == 0) return 0;
  int64_t *rbeg = nullptr;
  int32_t *rind = nullptr;
  double *rval = nullptr;
  int32_t rcount = 0;
  int64_t nz = 0;
  ind_view iv;
  if (t) {
    if (int st = mippre_indtable_rows(t, &rcount, &rbeg, &rind, &rval, nullptr)) {
      mem_free(&rbeg);
      mem_free(&rind);
      mem_free(&rval);
      return st;
    }
    // The closing begin is the total number of entries.
    nz = rbeg[n];
  } else {
    // Sizes the block by the same test as the filling loop below: a constraint without a view
    // counts no entries here and stores none there.
    for (int32_t i = 0; i < n; ++i)
      if (ind_view_of(lp, i, &iv)) nz += iv.cnt;
  }
  // The parts are laid out by falling element size, 8-byte, then 4-byte, then single bytes, so
  // each is aligned without padding. With n = 2 and nz = 3 the offsets are begins 0, right-hand
  // sides 24, values 40, indices 64, columns 76, types 84 and senses 92, 94 bytes in all. The
  // pointers below must follow the same order as this sum.
  const size_t bytes = size_t(n + 1) * sizeof(int64_t) + size_t(n) * sizeof(double) + size_t(nz) * sizeof(double) +
                       size_t(nz) * sizeof(int32_t) + 2 * size_t(n) * sizeof(int32_t) + size_t(n);
  char *blk = view_own<char>(v, 5, int64_t(bytes));
  if (!blk) {
    mem_free(&rbeg);
    mem_free(&rind);
    mem_free(&rval);
    return VNTERR_NO_MEMORY;
  }
  int64_t *beg = reinterpret_cast<int64_t *>(blk);
  double *rhs = reinterpret_cast<double *>(beg + n + 1);
  double *val = rhs + n;
  int32_t *ind = reinterpret_cast<int32_t *>(val + nz);
  int32_t *col = ind + nz, *type = col + n;
  char *sense = reinterpret_cast<char *>(type + n);
  if (t) {
    v->indtable = t;
    std::memcpy(beg, rbeg, size_t(n + 1) * sizeof(int64_t));
    // Without entries the source arrays may be null, which memcpy does not allow even for length
    // 0.
    if (nz > 0) {
      std::memcpy(ind, rind, size_t(nz) * sizeof(int32_t));
      std::memcpy(val, rval, size_t(nz) * sizeof(double));
    }
    mem_free(&rbeg);
    mem_free(&rind);
    mem_free(&rval);
    for (int32_t i = 0; i < n; ++i) {
      rhs[i] = mippre_indtable_rhs(t, i);
      sense[i] = char(mippre_indtable_sense(t, i));
      col[i] = mippre_indtable_column(t, i);
      const int ty = mippre_indtable_type(t, i);
      // The sign carries the complement: type 1 becomes -1 when the constraint is complemented.
      type[i] = mippre_indtable_complemented(t, i) ? -ty : ty;
    }
  } else {
    int64_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
      beg[i] = k;
      // A constraint without a view still takes its row, empty and with column -1, so that row i
      // stays constraint i and the later rows keep their numbers.
      if (!ind_view_of(lp, i, &iv)) iv = ind_view{-1, false, 1, 'L', 0.0, 0, nullptr, nullptr};
      for (int32_t q = 0; q < iv.cnt; ++q, ++k) {
        ind[k] = iv.ind[q];
        val[k] = iv.val[q];
      }
      rhs[i] = iv.rhs;
      sense[i] = iv.sense;
      col[i] = iv.col;
      type[i] = iv.comp ? -iv.type : iv.type;
    }
    // Closes the last row; k equals nz here.
    beg[n] = k;
  }
  rw_wrows &w = v->ind;
  w = rw_wrows{};
  w.count = n;
  w.beg = beg;
  w.ind = ind;
  w.val = val;
  w.sense = sense;
  w.rhs = rhs;
  w.indcol = col;
  w.indtype = type;
  w.names = genc_kind_name_array(t, VNT_CON_INDICATOR);
  return 0;
}

}  // namespace

// Most pointers are borrowed from the problem, so the view holds only while the problem lives and
// its arrays stay in place. What the problem stores in another form is built in blocks of the
// view.
int rw_view_from_problem(vntenv *env, vntlp *lp, rw_wview *v) {
  (void)env;
  *v = rw_wview{};
  if (!prob_is_valid(lp) || !lp->lpdata) return VNTERR_NO_PROBLEM;
  const lpdata *d = lp->lpdata;
  v->probname = d->name ? d->name : "";
  v->objname = d->objname;
  v->nrows = d->nrows;
  v->ncols = d->ncols;
  // Never below ncols, so loops over the extended columns cover the structural ones even when the
  // problem has no range columns.
  v->ncolsext = d->ncolsext > d->ncols ? d->ncolsext : d->ncols;
  v->objsen = d->objsen;
  v->obj = d->obj;
  v->rhs = d->rhs;
  v->sense = d->sense;
  v->rngval = d->rngval;
  v->matbeg = d->matbeg;
  v->matind = d->matind;
  v->matval = d->matval;
  v->lb = d->lb;
  v->ub = d->ub;
  v->ctype = d->ctype;
  v->colname = d->colname;
  v->rowname = d->rowname;
  if (d->rowscale && d->colscale) {
    v->rowscale = d->rowscale;
    v->colscale = d->colscale;
  }
  if (d->matend) {
    v->matend = d->matend;
  } else {
    int64_t *end = view_own<int64_t>(v, 0, v->ncolsext);
    if (!end) return VNTERR_NO_MEMORY;
    // Ends are exclusive: a column that begins at 4 with 3 entries ends at 7. The next column's
    // begin cannot serve as the end, as columns may have gaps between them.
    for (int32_t j = 0; j < v->ncolsext; ++j) end[j] = d->matbeg[j] + d->matcnt[j];
    v->matend = end;
  }
  v->psb = lp->soln && lp->soln->sbcols && lp->soln->sbcols->count > 0;
  if (const sosdata *s = rw_prob_sos(lp); s && s->count > 0) {
    v->nsos = s->count;
    v->sostype = s->types;
    v->sosbeg = s->beg;
    v->sosind = s->ind;
    v->soswt = s->wt;
    v->sosname = s->names && util_names_count(s->names) >= s->count ? util_names_array(s->names) : nullptr;
  }
  if (const qpdata *q = rw_prob_qp(lp); q && q->qmat && q->qmat->nqcols > 0) {
    const qmatrix *m = q->qmat;
    if (!m->diagonly) {
      v->qbeg = m->qbeg;
      v->qcnt = m->qcnt;
      v->qind = m->qind;
      v->qval = m->qval;
    } else {
      // The diagonal-only form as columns of one entry each.
      int64_t *qb = view_own<int64_t>(v, 1, v->ncols);
      int32_t *qc = view_own<int32_t>(v, 2, v->ncols);
      // Sized by nqcols, so at most that many columns may have a qcolpos that is not negative.
      int32_t *qi = view_own<int32_t>(v, 3, m->nqcols);
      double *qv = view_own<double>(v, 4, m->nqcols);
      if (!qb || !qc || !qi || !qv) return VNTERR_NO_MEMORY;
      int64_t k = 0;
      for (int32_t j = 0; j < v->ncols; ++j) {
        qb[j] = k;
        qc[j] = m->qcolpos[j] >= 0 ? 1 : 0;
        // qdiag is indexed by the column, not by qcolpos. With three columns and diagonals on 0
        // and 2, the begins are 0, 1, 1, the counts 1, 0, 1 and the indices 0, 2.
        if (qc[j]) qi[k] = j, qv[k++] = m->qdiag[j];
      }
      v->qbeg = qb, v->qcnt = qc, v->qind = qi, v->qval = qv;
      v->qdiag = 1;
    }
  }
  if (const qconstrstore *q = rw_prob_qconstrs(lp); q && q->count > 0) {
    v->nqc = q->count;
    v->qc = q->records;
    v->qcname = q->names && util_names_count(q->names) >= q->count ? util_names_array(q->names) : nullptr;
  }
  const usercutset *cuts = lp->lpdata->usercuts, *lazy = lp->lpdata->lazycons;
  if (int st = view_indicators(lp, v)) return st;
  rw_view_cutset(cuts, &v->cuts);
  rw_view_cutset(lazy, &v->lazy);
  // Tells whether the record exists, which differs from a count above zero: an empty set gives 1
  // here and count 0 in the view.
  v->hascuts = cuts != nullptr;
  v->haslazy = lazy != nullptr;
  return 0;
}

// Frees only the view's own blocks, never the problem's arrays. Pointers into those blocks, such
// as a built matend or the indicator rows, are invalid afterwards.
void rw_view_free(rw_wview *v) {
  for (auto &p : v->owned) mem_free(&p);
}
