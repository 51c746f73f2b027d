// Linearisation of a problem's general constraints and semi-continuous
// columns, the crush list, and the helpers the kinds' linearise operations
// use (rows, columns and indicators added to the copy, the direction test).
#include "genc/genc_linearize.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "genc/genc_agg.h"
#include "genc/genc_kinds.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "mip/mip_data.h"
#include "mip/mip_order.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qcp/qcp_store.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {

gccrushlist *list_of(vntlp *lp, bool create) {
  lpdata *d = lp->lpdata;
  if (!d->gccrush && create) d->gccrush = static_cast<gccrushlist *>(mem_calloc(1, sizeof(gccrushlist)));
  return d->gccrush;
}

// Frees the records but keeps the marks.
void free_nodes(gccrushlist *l) {
  crushnode *n = l->head;
  while (n) {
    crushnode *next = n->next;
    if (n->ops && n->ops->free) n->ops->free(&n->data);
    mem_free(&n);
    n = next;
  }
  l->head = l->tail = nullptr;
}

}  // namespace

int32_t genc_lin_marks(const vntlp *lp) { return lp->lpdata->gccrush ? lp->lpdata->gccrush->marks : 0; }

int genc_crush_register(vntlp *lp, const crushops *ops, void *data) {
  gccrushlist *l = list_of(lp, true);
  crushnode *n = l ? static_cast<crushnode *>(mem_calloc(1, sizeof(crushnode))) : nullptr;
  if (!n) {
    if (ops && ops->free) ops->free(&data);
    return VNTERR_NO_MEMORY;
  }
  n->ops = ops;
  n->data = data;
  n->prev = l->tail;
  if (l->tail)
    l->tail->next = n;
  else
    l->head = n;
  l->tail = n;
  return 0;
}

void genc_free_crush_list(vntlp *lp) {
  gccrushlist *l = lp->lpdata->gccrush;
  if (!l) return;
  free_nodes(l);
  mem_free(&lp->lpdata->gccrush);
}

void genc_crush_truncate(vntlp *lp, crushnode *tail) {
  gccrushlist *l = lp->lpdata->gccrush;
  if (!l) return;
  crushnode *nd = tail ? tail->next : l->head;
  while (nd) {
    crushnode *next = nd->next;
    if (nd->ops && nd->ops->free) nd->ops->free(&nd->data);
    mem_free(&nd);
    nd = next;
  }
  if (tail)
    tail->next = nullptr;
  else
    l->head = nullptr;
  l->tail = tail;
}

int genc_add_lin_mark(vntlp *lp, int32_t mark) {
  gccrushlist *l = list_of(lp, true);
  if (!l) return VNTERR_NO_MEMORY;
  l->marks |= mark;
  return 0;
}

int genc_crush_extend_point(vntenv *env, vntlp *lp, double *x) {
  const gccrushlist *l = lp->lpdata->gccrush;
  for (crushnode *n = l ? l->head : nullptr; n; n = n->next)
    if (n->ops->crush)
      if (int st = n->ops->crush(env, n->data, x, nullptr)) return st;
  return 0;
}

int genc_crush_sparse_x(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *ind, const double *val,
                        std::vector<int32_t> &oind, std::vector<double> &oval) {
  const int32_t n = lp->lpdata->ncols;
  std::vector<double> x(size_t(n) + 1, 0.0);
  // Marker 2: a value given; the records mark the columns they compute.
  std::vector<int32_t> markers(size_t(n) + 1, 0);
  for (int32_t k = 0; k < cnt; ++k) {
    x[size_t(ind[k])] = val[k];
    markers[size_t(ind[k])] = 2;
  }
  const gccrushlist *l = lp->lpdata->gccrush;
  for (crushnode *nd = l ? l->head : nullptr; nd; nd = nd->next)
    if (nd->ops->crush)
      if (int st = nd->ops->crush(env, nd->data, x.data(), markers.data())) return st;
  oind.clear();
  oval.clear();
  for (int32_t j = 0; j < n; ++j)
    if (markers[size_t(j)] > 0) {
      oind.push_back(j);
      oval.push_back(x[size_t(j)]);
    }
  env_charge(env, 2 * uint64_t(n) + uint64_t(cnt) + 1);
  return 0;
}

int genc_crush_uncrush_point(vntenv *env, vntlp *lp, double *x) {
  const gccrushlist *l = lp->lpdata->gccrush;
  for (crushnode *n = l ? l->tail : nullptr; n; n = n->prev)
    if (n->ops->uncrush)
      if (int st = n->ops->uncrush(env, n->data, x)) return st;
  return 0;
}

int genc_add_rows(vntenv *env, vntlp *lp, int32_t rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                  const int64_t *beg, const int32_t *ind, const double *val, const char *const *rownames) {
  if (rcnt <= 0) return 0;
  // Rows without terms still need a begin array.
  static const int64_t zero_beg[1] = {0};
  std::vector<int64_t> zeros;
  if (!beg) {
    zeros.assign(size_t(rcnt), 0);
    beg = rcnt == 1 ? zero_beg : zeros.data();
  }
  const int32_t dummy_i = 0;
  const double dummy_v = 0;
  return prob_addrows(env, lp, 0, rcnt, nzcnt, rhs, sense, beg, nzcnt > 0 ? ind : &dummy_i, nzcnt > 0 ? val : &dummy_v,
                      nullptr, rownames);
}

int genc_add_cols(vntenv *env, vntlp *lp, int32_t ccnt, const double *obj, const double *lb, const double *ub,
                  const char *ctype, const char *const *colnames) {
  if (ccnt <= 0) return 0;
  return prob_newcols(env, lp, ccnt, obj, lb, ub, ctype, colnames);
}

int genc_add_indicator(vntenv *env, vntlp *lp, int32_t indcol, int complemented, int32_t nzcnt, double rhs, int sense,
                       const int32_t *ind, const double *val, int type, const char *name) {
  // The private copy is invalidated as any addition invalidates it.
  return ind_add_one(env, lp, indcol, complemented, nzcnt, rhs, sense, ind, val, type, name);
}

// ---- direction test -----------------------------------------------------------------

int genc_resultant_direction(vntenv *env, vntlp *lp, int32_t c) {
  if (param_get_intval(env, PRM_INDICATOR_PRESOLVE) == 0) return 0;
  if (genc_column_refcount(lp, c) > 1) return 0;
  const lpdata *d = lp->lpdata;
  if (c < 0 || c >= d->ncols) return 0;
  if (lp->qp && lp->qp->qmat) {
    const qmatrix *q = lp->qp->qmat;
    if (c < q->colcap && ((q->qcnt && q->qcnt[c] > 0) || (q->qdiag && q->qdiag[c] != 0.0))) return 0;
  }
  if (const sosdata *s = d->sos)
    for (int64_t k = 0; k < s->beg[s->count]; ++k)
      if (s->ind[k] == c) return 0;
  bool up = false, down = false;
  uint64_t work = 1;
  // The objective pushes like a row: a minimised positive cost pushes the
  // column down (a larger value only costs), a negative one up.
  if (const double cost = d->obj[c] * (d->objsen < 0 ? -1.0 : 1.0); cost != 0.0) (cost > 0 ? down : up) = true;
  if (const qconstrstore *qs = lp->qc) {
    for (int32_t i = 0; i < qs->count; ++i) {
      const qconstr *q = qs->records[i];
      for (int64_t k = 0; k < q->quadnzcnt; ++k)
        if (q->quadrow[k] == c || q->quadcol[k] == c) return 0;
      for (int32_t k = 0; k < q->linnzcnt; ++k) {
        if (q->linind[k] != c) continue;
        const double v = q->sense == 'G' ? q->linval[k] : -q->linval[k];
        (v > 0 ? up : down) = true;
      }
      work += uint64_t(q->linnzcnt + q->quadnzcnt);
    }
  }
  for (int64_t p = d->matbeg[c]; p < d->matbeg[c] + d->matcnt[c]; ++p) {
    const double a = d->matval[p];
    const char s = d->sense[d->matind[p]];
    if (a == 0.0) continue;
    if (s == 'G')
      (a > 0 ? up : down) = true;
    else if (s == 'L')
      (a > 0 ? down : up) = true;
    else
      return 0;
  }
  env_charge(env, work + uint64_t(d->matcnt[c]));
  if (!down) return 1;
  return up ? 0 : -1;
}

// ---- semi-continuous columns ----------------------------------------------------------

namespace {

struct semicrush {
  int32_t col;
  int32_t bincol;
  double lb;
};

int semi_crush(vntenv *, const void *rec, double *x, int32_t *markers) {
  const semicrush *r = static_cast<const semicrush *>(rec);
  if (!markers || markers[r->col] != 0) {
    // A negative lower bound L reads L z <= x: z = 1 unless x is 0.
    if (r->lb < 0)
      x[r->bincol] = x[r->col] == 0.0 ? 0.0 : 1.0;
    else
      x[r->bincol] = x[r->col] < 0.5 * r->lb ? 0.0 : 1.0;
  }
  if (markers) {
    // The binary is known only when its column is: a partial point that
    // leaves the column open leaves its binary open too.
    if (markers[r->bincol] != -1 && markers[r->col] != 0) markers[r->bincol] = 1;
    if (markers[r->col] != 2) markers[r->col] = -1;
  }
  return 0;
}

void semi_free(void **rec) {
  if (rec && *rec) mem_free_raw(*rec);
  if (rec) *rec = nullptr;
}

const crushops g_semi_crush = {semi_crush, nullptr, semi_free};

// The binaries c0 + k enter the priority order with the priority and
// direction of their columns (0 for a column outside the order).
int append_to_order(vntenv *env, vntlp *lp, const std::vector<int32_t> &cols, int32_t c0) {
  const priorityorder *o = lp->mip->order;
  const size_t n = size_t(o->count), nb = cols.size();
  std::vector<int32_t> ind(n + nb), pri(n + nb, 0), dir(n + nb, 0);
  for (size_t i = 0; i < n; ++i) {
    ind[i] = o->indices[i];
    if (o->priorities) pri[i] = o->priorities[i];
    if (o->directions) dir[i] = o->directions[i];
  }
  for (size_t k = 0; k < nb; ++k) {
    ind[n + k] = c0 + int32_t(k);
    for (size_t i = 0; i < n; ++i)
      if (o->indices[i] == cols[k]) {
        pri[n + k] = pri[i];
        dir[n + k] = dir[i];
      }
  }
  env_charge(env, uint64_t(n) * uint64_t(nb) + 1);
  return mipdata_copy_order(env, lp, int32_t(n + nb), ind.data(), pri.data(), dir.data());
}

}  // namespace

int genc_linearize_semicont(vntenv *env, vntlp *lp) {
  if (int st = prob_complete(env, lp)) return st;
  lpdata *d = lp->lpdata;
  if (!d->ctype) return 0;
  const int32_t c0 = d->ncols, r0 = d->nrows;
  std::vector<int32_t> cols;
  for (int32_t j = 0; j < c0; ++j)
    if (d->ctype[j] == 'S' || d->ctype[j] == 'N') cols.push_back(j);
  env_charge(env, uint64_t(c0) + 1);
  if (cols.empty()) return 0;
  int st = 0;
  if (!lp->mip && (st = mipdata_create(env, lp))) return st;
  if (!genc_get_table(env, lp, &st)) return st;
  const bool naming = d->colname && d->rowname;
  std::vector<double> L(cols.size()), U(cols.size());
  for (size_t k = 0; k < cols.size(); ++k) {
    // A negative lower bound stays: L z <= x <= U z lets z = 1 cover
    // [L, U] and z = 0 give 0 (raising it to 0 would lose [L, 0)).
    L[k] = d->lb[cols[k]];
    U[k] = d->ub[cols[k]];
  }
  // The binaries.
  const int32_t nb = int32_t(cols.size());
  std::vector<std::string> names;
  std::vector<const char *> cn;
  if (naming) {
    for (int32_t j : cols) names.push_back(std::string("SCBV_") + d->colname[j]);
    for (auto &s : names) cn.push_back(s.c_str());
  }
  std::vector<char> bt(size_t(nb), 'B');
  if ((st = genc_add_cols(env, lp, nb, nullptr, nullptr, nullptr, bt.data(), naming ? cn.data() : nullptr))) return st;
  int32_t r = r0;
  for (int32_t k = 0; k < nb; ++k) {
    const int32_t j = cols[size_t(k)], z = c0 + k;
    const std::string cname = naming ? std::string(d->colname[j]) : std::string();
    const std::string lbn = "SCLB_" + cname, ubn = "SCUB_" + cname;
    const char *lbname[1] = {lbn.c_str()};
    const int64_t beg[1] = {0};
    const double lo = L[size_t(k)] > -1e20 ? L[size_t(k)] : 0.0;
    {
      const int32_t ind[2] = {j, z};
      const double val[2] = {1.0, -lo};
      const double rhs = 0.0;
      const char sense = 'G';
      if ((st = genc_add_rows(env, lp, 1, 2, &rhs, &sense, beg, ind, val, naming ? lbname : nullptr))) return st;
      ++r;
    }
    const double u = U[size_t(k)];
    if (u < 1e20) {
      const int32_t ind[2] = {j, z};
      const double val[2] = {1.0, -u};
      const double rhs = 0.0;
      const char sense = 'L';
      const char *ubname[1] = {ubn.c_str()};
      if ((st = genc_add_rows(env, lp, 1, 2, &rhs, &sense, beg, ind, val, naming ? ubname : nullptr))) return st;
      ++r;
    } else {
      const int32_t ind[1] = {j};
      const double val[1] = {1.0};
      if ((st = genc_add_indicator(env, lp, z, 1, 1, 0.0, 'L', ind, val, VNT_INDICATOR_IF,
                                   naming ? ubn.c_str() : nullptr)))
        return st;
    }
    semicrush *rec = static_cast<semicrush *>(mem_alloc(sizeof(semicrush)));
    if (!rec) return VNTERR_NO_MEMORY;
    *rec = {j, z, lo};
    if ((st = genc_crush_register(lp, &g_semi_crush, rec))) return st;
  }
  if ((st = prob_complete(env, lp))) return st;
  d = lp->lpdata;
  for (size_t k = 0; k < cols.size(); ++k) d->lb[cols[k]] = L[k] < 0 ? L[k] : 0.0;
  // The binaries join a priority order with their columns' priorities.
  if (param_get_intval(env, VNT_PARAM_MIPORDIND) != 0 && lp->mip && lp->mip->order)
    if ((st = append_to_order(env, lp, cols, c0))) return st;
  std::vector<char> types(cols.size());
  for (size_t k = 0; k < cols.size(); ++k) types[k] = d->ctype[cols[k]] == 'S' ? 'C' : 'I';
  for (size_t k = 0; k < cols.size(); ++k) d->ctype[cols[k]] = types[k];
  prob_update_type(lp);
  env_charge(env, 8 * uint64_t(nb) + 1);
  return 0;
}

// ---- the whole linearisation -------------------------------------------------------

bool genc_needs_linearization(const vntlp *lp, bool semicont) {
  const lpdata *d = lp->lpdata;
  if (semicont && d->ctype)
    for (int32_t j = 0; j < d->ncols; ++j)
      if (d->ctype[j] == 'S' || d->ctype[j] == 'N') return true;
  if (const gconstrtable *t = d->gconstrs)
    for (int k = GENC_FIRST_TABLE_KIND + 1; k < t->nkinds; ++k) {
      const gconstrops *ops = genc_kind_ops(k);
      if (ops && ops->linearize && t->entries[k].count > 0) return true;
    }
  return false;
}

vntlp *genc_clone_for_linearize(vntenv *env, vntlp *lp, int *status) {
  *status = 0;
  if (genc_lin_marks(lp) != 0) return lp;
  int st = 0;
  vntlp *c = prob_clone(env, lp, &st);
  if (!c) {
    *status = -(st ? st : VNTERR_NO_MEMORY);
    return nullptr;
  }
  gccrushlist *l = list_of(c, true);
  if (!l) {
    prob_free(env, &c);
    *status = -VNTERR_NO_MEMORY;
    return nullptr;
  }
  l->marks |= GENC_MARK_COPY;
  return c;
}

namespace {

// Bound tightening of the full mode: every column's bounds from the
// whole-problem propagation; semi-continuous columns take part on
// [min(0, L), max(0, U)] and keep their lower bound.
// The problem's bounds tightened by one propagation of the whole problem;
// rowmarks (when given) receive its marks of the rows found redundant (1),
// one per row, or stay empty when the propagation fails.
void tighten_bounds(vntenv *env, vntlp *lp, std::vector<int32_t> *rowmarks) {
  lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  std::vector<double> lb(size_t(n) + 1), ub(size_t(n) + 1), keep_lb(static_cast<size_t>(n)),
      keep_ub(static_cast<size_t>(n));
  std::vector<int> rstat(size_t(m) + 1);
  for (int32_t j = 0; j < n; ++j) {
    keep_lb[size_t(j)] = d->lb[j];
    keep_ub[size_t(j)] = d->ub[j];
    if (d->ctype && (d->ctype[j] == 'S' || d->ctype[j] == 'N')) {
      d->lb[j] = std::min(0.0, d->lb[j]);
      d->ub[j] = std::max(0.0, d->ub[j]);
    }
  }
  // Semi-continuous types read as their relaxation while propagating.
  std::vector<char> keep_type;
  if (d->ctype) {
    keep_type.assign(d->ctype, d->ctype + n);
    for (int32_t j = 0; j < n; ++j)
      if (d->ctype[j] == 'S')
        d->ctype[j] = 'C';
      else if (d->ctype[j] == 'N')
        d->ctype[j] = 'I';
  }
  const int st = VNTbasicpresolve(env, lp, lb.data(), ub.data(), rstat.data());
  if (d->ctype) std::memcpy(d->ctype, keep_type.data(), size_t(n));
  for (int32_t j = 0; j < n; ++j) {
    d->lb[j] = keep_lb[size_t(j)];
    d->ub[j] = keep_ub[size_t(j)];
  }
  // An infeasible or failed propagation leaves the bounds as they are: the
  // solve finds the infeasibility itself.
  if (st) return;
  if (rowmarks) rowmarks->assign(rstat.begin(), rstat.begin() + m);
  for (int32_t j = 0; j < n; ++j) {
    const bool semi = d->ctype && (d->ctype[j] == 'S' || d->ctype[j] == 'N');
    if (!semi && lb[size_t(j)] > d->lb[j]) d->lb[j] = lb[size_t(j)];
    if (ub[size_t(j)] < d->ub[j]) d->ub[j] = ub[size_t(j)];
  }
  env_charge(env, 4 * uint64_t(n) + 1);
}

struct param_keep {
  vntenv *env;
  int64_t preind, reduce;
  ~param_keep() {
    param_set_int(env, VNT_PARAM_PREIND, int32_t(preind));
    param_set_int(env, VNT_PARAM_REDUCE, int32_t(reduce));
  }
};

// Removes what a failed run added after the counts were saved.
void undo_additions(vntenv *env, vntlp *lp, gconstrtable *t) {
  if (!t || t->saved_cols < 0) return;
  if (lp->lpdata->cache) prob_cache_discard(lp->lpdata->cache);
  lpdata *d = lp->lpdata;
  if (d->ncols > t->saved_cols) prob_delcols(env, lp, t->saved_cols, d->ncols - 1);
  if (d->nrows > t->saved_rows) prob_delrows(env, lp, t->saved_rows, d->nrows - 1);
  if (d->sos && d->sos->count > t->saved_sos) {
    std::vector<int32_t> flags(size_t(d->sos->count), 0);
    for (int32_t i = t->saved_sos; i < d->sos->count; ++i) flags[size_t(i)] = 1;
    mipdata_del_sos_flagged(env, lp, flags.data());
  }
  for (int k = GENC_FIRST_TABLE_KIND; k < GENC_NKINDS; ++k) {
    t = lp->lpdata->gconstrs;
    if (!t) break;
    const gcentry &e = t->entries[k];
    if (e.count > e.saved_count) genc_remove_range(env, lp, k, e.saved_count, e.count - 1);
  }
}

}  // namespace

int genc_linearize_all(vntenv *env, vntlp *lp, double **point, int writer, std::vector<int32_t> *rowmarks) {
  if (rowmarks) rowmarks->clear();
  param_keep keep{env, param_get_intval(env, VNT_PARAM_PREIND), param_get_intval(env, VNT_PARAM_REDUCE)};
  if (int st = prob_complete(env, lp)) return st;
  prob_unscale(env, lp);
  const int32_t n_before = lp->lpdata->ncols;
  // The records of an aggregation of the quadratic equalities (which runs
  // first on the same copy) stay: the columns it eliminated come back
  // through them.
  if (gccrushlist *l = lp->lpdata->gccrush; l && !(l->marks & GENC_MARK_AGGREGATED)) free_nodes(l);
  if (!list_of(lp, true)) return VNTERR_NO_MEMORY;
  int st = 0;
  if (writer) {
    param_set_int(env, VNT_PARAM_PREIND, 0);
  } else {
    if (keep.preind != 0 && (keep.reduce == 1 || keep.reduce == 3)) tighten_bounds(env, lp, rowmarks);
    if ((st = genc_linearize_semicont(env, lp))) return st;
  }
  gconstrtable *t = lp->lpdata->gconstrs;
  if (t) {
    t->saved_cols = -1;
    t->reduce = int32_t(keep.reduce);
    if ((st = prob_complete(env, lp))) return st;
    genc_apply_pending_map(env, lp);
    const lpdata *d = lp->lpdata;
    t->saved_cols = d->ncols;
    t->saved_rows = d->nrows;
    t->saved_qcs = lp->qc ? lp->qc->count : 0;
    t->saved_sos = d->sos ? d->sos->count : 0;
    for (int k = GENC_FIRST_TABLE_KIND; k < t->nkinds; ++k) {
      t->entries[k].linearized_count = 0;
      t->entries[k].saved_count = t->entries[k].count;
    }
    bool again = true;
    while (again && !st) {
      again = false;
      for (int k = GENC_FIRST_TABLE_KIND; k < t->nkinds && !st; ++k) {
        if (writer && k == VNT_CON_INDICATOR) continue;
        const gconstrops *ops = genc_kind_ops(k);
        if (!ops || !ops->linearize) continue;
        if ((st = prob_complete(env, lp))) break;
        gcentry &e = t->entries[k];
        const int32_t from = e.linearized_count, to = e.count;
        e.linearized_count = to;
        // The rows and columns of piecewise-linear, minimum and maximum
        // constraints wait in the addition cache and go in a few merges,
        // not one per constraint: their linearisation reads no row or column
        // that an earlier one added (a resultant shared by two constraints
        // fails the direction test before its rows are read; the bounds read
        // are those of the columns the constraint names, none of them added;
        // the new binaries and indicators are indexed past the pending
        // columns).
        const bool defer = (ops == genc_pwl_ops() || ops == genc_minmax_ops()) && to > from;
        if (defer && (st = prob_cache_defer(lp, true))) break;
        for (int32_t i = from; i < to && !st; ++i) {
          again = true;
          st = ops->linearize(env, lp, t->entries[k].records[i]->data);
        }
        if (defer) prob_cache_defer(lp, false);
      }
    }
    if (!st) st = prob_complete(env, lp);
  }
  if (!st) st = prob_complete(env, lp);
  if (!st && point && *point) {
    const int32_t n = lp->lpdata->ncols;
    double *grown = static_cast<double *>(mem_realloc(*point, size_t(n > 0 ? n : 1) * sizeof(double)));
    if (!grown) {
      st = VNTERR_NO_MEMORY;
    } else {
      *point = grown;
      for (int32_t j = n_before; j < n; ++j) grown[j] = 0.0;
      st = genc_crush_extend_point(env, lp, grown);
    }
  }
  env_charge(env, 1);
  t = lp->lpdata->gconstrs;
  if (!st) {
    if (t) t->linearized = 1;
    if (gccrushlist *l = list_of(lp, true)) l->marks |= GENC_MARK_LINEARIZED;
  } else {
    undo_additions(env, lp, t);
  }
  return st;
}

vntlp *genc_for_writing(vntenv *env, vntlp *lp, vntlp **owned, int *status) {
  *owned = nullptr;
  *status = 0;
  if (genc_lin_marks(lp) != 0 || !genc_needs_linearization(lp, false)) return lp;
  vntlp *c = genc_clone_for_linearize(env, lp, status);
  if (!c) {
    *status = -*status;
    return nullptr;
  }
  if (c != lp) *owned = c;
  if ((*status = genc_linearize_all(env, c, nullptr, 1)) != 0) {
    if (*owned) prob_free(env, owned);
    return nullptr;
  }
  return c;
}

void genc_merge_terms(std::vector<int32_t> &ind, std::vector<double> &val) {
  size_t w = 0;
  for (size_t k = 0; k < ind.size(); ++k) {
    size_t q = 0;
    while (q < w && ind[q] != ind[k]) ++q;
    if (q < w) {
      val[q] += val[k];
    } else {
      ind[w] = ind[k];
      val[w++] = val[k];
    }
  }
  size_t z = 0;
  for (size_t k = 0; k < w; ++k)
    if (val[k] != 0.0) {
      ind[z] = ind[k];
      val[z++] = val[k];
    }
  ind.resize(z);
  val.resize(z);
}
