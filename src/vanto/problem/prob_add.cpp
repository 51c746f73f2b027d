// Additions of rows, columns and coefficients to the stored data, and the
// API entries that add rows and columns directly or through the pending
// addition cache.
#include "problem/prob_add.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_names.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_copy.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"
#include "problem/prob_util.h"

// ---- small shared helpers ------------------------------------------------------

int32_t prob_num_rows(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  return d->nrows + (d->cache ? d->cache->nrows : 0);
}

int32_t prob_num_cols(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  return d->ncols + (d->cache ? d->cache->ncols : 0);
}

bool prob_datacheck_on(const vntenv *env) { return param_get_intval(env, VNT_PARAM_DATACHECK) != 0; }

void prob_pool_stale(vntenv *env, vntlp *lp, int level) {
  if (lp->pool) prob_ext_mark(prob_hooks_get().pool_mark, env, lp, level);
}

// ---- names -----------------------------------------------------------------------

int prob_names_build(const lpdata *d, int letter, int32_t count, prob_name_fn get, void *ctx, prob_namebuild *nb) {
  int32_t slots = letter == 'c' ? d->rowspace : d->colspace;
  if (slots < count) slots = count;
  char buf[24];
  int64_t bytes = 0;
  for (int32_t k = 0; k < count; ++k) bytes += int64_t(std::strlen(get(ctx, k, buf))) + 1;
  nb->ptr = mem_alloc_n<char *>(slots);
  nb->store = mem_alloc_n<char>(bytes > 0 ? bytes : 1);
  if (!nb->ptr || !nb->store) {
    prob_names_discard(nb);
    return VNTERR_NO_MEMORY;
  }
  nb->bytes = bytes > 0 ? bytes : 1;
  int64_t pos = 0;
  for (int32_t k = 0; k < count; ++k) {
    const char *s = get(ctx, k, buf);
    size_t len = std::strlen(s);
    std::memcpy(nb->store + pos, s, len + 1);
    nb->ptr[k] = nb->store + pos;
    pos += int64_t(len) + 1;
  }
  for (int32_t k = count; k < slots; ++k) nb->ptr[k] = nullptr;
  return 0;
}

void prob_names_install(lpdata *d, int letter, prob_namebuild *nb) {
  if (letter == 'c') {
    mem_free(&d->rowname);
    mem_free(&d->rownamestore);
    d->rowname = nb->ptr;
    d->rownamestore = nb->store;
    d->rownamestoresize = nb->bytes;
  } else {
    mem_free(&d->colname);
    mem_free(&d->colnamestore);
    d->colname = nb->ptr;
    d->colnamestore = nb->store;
    d->colnamestoresize = nb->bytes;
  }
  nb->ptr = nullptr;
  nb->store = nullptr;
}

void prob_names_discard(prob_namebuild *nb) {
  mem_free(&nb->ptr);
  mem_free(&nb->store);
}

int prob_names_rebuild(vntlp *lp, int letter, int32_t count, prob_name_fn get, void *ctx) {
  prob_namebuild nb{};
  int st = prob_names_build(lp->lpdata, letter, count, get, ctx, &nb);
  if (st) return st;
  prob_names_install(lp->lpdata, letter, &nb);
  return 0;
}

void prob_default_name(char *buf, int letter, int64_t num) {
  std::snprintf(buf, 24, "%c%lld", letter, static_cast<long long>(num));
}

int prob_default_base(vntenv *env, const lpdata *d, int letter, int32_t n, int32_t add, int64_t *base) {
  char **names = letter == 'c' ? d->rowname : d->colname;
  int32_t tag = letter == 'c' ? d->rownametag : d->colnametag;
  if (!names) {
    *base = n;  // the existing items become letter1 .. letter n
    return 0;
  }
  if (tag >= 0) {
    *base = tag;
    return 0;
  }
  int64_t counter = -1, width = 0;
  int st = rw_default_name_start(n, int64_t(n) + add, letter, names, &counter, &width, env_clock(env));
  if (st) return st;
  *base = counter;
  return 0;
}

namespace {

// Names of the data after an addition: existing names (or default names for
// a problem that had none), then the new ones (given or default, numbered on
// from the running number).
struct addnames {
  char **old;
  int32_t oldn;
  const char *const *given;
  int letter;
  int64_t base;
};

const char *addname_get(void *ctx, int32_t k, char *buf) {
  const addnames *a = static_cast<const addnames *>(ctx);
  if (k < a->oldn) {
    if (a->old) return a->old[k];
    prob_default_name(buf, a->letter, int64_t(k) + 1);
    return buf;
  }
  int32_t i = k - a->oldn;
  if (a->given && a->given[i] && a->given[i][0]) return a->given[i];
  prob_default_name(buf, a->letter, a->base + i + 1);
  return buf;
}

double row_factor(const lpdata *d, int32_t i) { return d->rowscale ? d->rowscale[i] : 1.0; }
double col_factor(const lpdata *d, int32_t j) { return d->colscale ? d->colscale[j] : 1.0; }

int32_t count_ranged(const char *sense, int32_t n) {
  int32_t r = 0;
  if (sense)
    for (int32_t i = 0; i < n; ++i) r += sense[i] == 'R';
  return r;
}

int64_t structural_nonzeros(const lpdata *d) {
  int64_t s = 0;
  for (int32_t j = 0; j < d->ncols; ++j) s += d->matcnt[j];
  return s;
}

}  // namespace

bool prob_additions_fit(const vntlp *lp, const prob_additions &a) {
  const lpdata *d = lp->lpdata;
  int32_t nr = count_ranged(d->sense, d->nrows) + count_ranged(a.sense, a.nrows);
  if (int64_t(d->nrows) + a.nrows > d->rowspace) return false;
  if (int64_t(d->ncols) + a.ncols + nr > d->colspace) return false;
  return structural_nonzeros(d) + a.nnz + nr <= d->nzspace;
}

int prob_apply_additions(vntenv *env, vntlp *lp, const prob_additions &a, int direct) {
  lpdata *d = lp->lpdata;
  if (a.ncols <= 0 && a.nrows <= 0 && a.nnz <= 0) return 0;
  const int32_t oc = d->ncols, orr = d->nrows, nc = a.ncols, nr = a.nrows;
  const int32_t nrold = count_ranged(d->sense, orr), nrnew = count_ranged(a.sense, nr);
  if (int64_t(oc) + nc + nrold + nrnew >= INT_MAX || int64_t(orr) + nr >= INT_MAX) return VNTERR_LIMITS_TOO_BIG;
  const int32_t ncol = oc + nc, nrow = orr + nr;
  const int64_t nzneed = structural_nonzeros(d) + a.nnz + nrold + nrnew;

  // 1. Room (all-or-nothing; larger capacities change no content).
  if (nrow > d->rowspace || ncol + nrold + nrnew > d->colspace || nzneed > d->nzspace) {
    int st = rw_expand_row_storage(env, lp, int64_t(ncol) + nrold + nrnew, nrow, nzneed > 0 ? nzneed : 1, 0, 0, 1);
    if (st) return st;
  }
  d = lp->lpdata;

  // 2. Everything that can fail is made before the first change.
  mem_array<int32_t> tind, start, order;
  mem_array<double> tval;
  mem_array<int64_t> rowpos;
  if (!tind.make(d->nzspace) || !tval.make(d->nzspace) || !start.make(int64_t(ncol) + 1) ||
      !order.make(a.nnz > 0 ? a.nnz : 1) || !rowpos.make(nrow > 0 ? nrow : 1))
    return VNTERR_NO_MEMORY;
  char *newctype = nullptr;
  double *newrng = nullptr;
  int32_t *slackrow = nullptr;
  double *slackcoef = nullptr;
  int64_t *matend = nullptr;
  prob_namebuild cn{}, rn{};
  auto fail = [&](int st) {
    mem_free(&newctype);
    mem_free(&newrng);
    mem_free(&slackrow);
    mem_free(&slackcoef);
    mem_free(&matend);
    prob_names_discard(&cn);
    prob_names_discard(&rn);
    return st;
  };
  if (a.ctype && nc > 0 && !d->ctype) {
    if (!(newctype = mem_alloc_n<char>(d->colspace))) return fail(VNTERR_NO_MEMORY);
    std::memset(newctype, 'C', size_t(d->colspace));
  }
  if ((nrnew > 0 || (a.rngval && nr > 0)) && !d->rngval) {
    if (!(newrng = static_cast<double *>(mem_calloc(size_t(d->rowspace), sizeof(double)))))
      return fail(VNTERR_NO_MEMORY);
  }
  if (!d->slackrow && !(slackrow = mem_alloc_n<int32_t>(d->rowspace))) return fail(VNTERR_NO_MEMORY);
  if (!d->slackcoef && !(slackcoef = mem_alloc_n<double>(d->rowspace))) return fail(VNTERR_NO_MEMORY);
  if (!d->matend && !(matend = mem_alloc_n<int64_t>(d->colspace))) return fail(VNTERR_NO_MEMORY);
  // Q's column arrays as long as the column capacity (the new columns and
  // the range columns behind them are read there).
  if (const prob_hooks &h = prob_hooks_get(); nc > 0 && lp->qp && h.qp_grow_capacity)
    if (int st = h.qp_grow_capacity(lp, d->colspace)) return fail(st);
  bool colnames = nc > 0 && (d->colname || a.colname);
  bool rownames = nr > 0 && (d->rowname || a.rowname);
  int64_t cbase = 0, rbase = 0;
  if (colnames) {
    if (int st = prob_default_base(env, d, 'x', oc, nc, &cbase)) return fail(st);
    addnames ctx{d->colname, oc, a.colname, 'x', cbase};
    if (int st = prob_names_build(d, 'x', ncol, addname_get, &ctx, &cn)) return fail(st);
  }
  if (rownames) {
    if (int st = prob_default_base(env, d, 'c', orr, nr, &rbase)) return fail(st);
    addnames ctx{d->rowname, orr, a.rowname, 'c', rbase};
    if (int st = prob_names_build(d, 'c', nrow, addname_get, &ctx, &rn)) return fail(st);
  }

  // 3. From here on nothing fails.
  // Columns added straight into a problem without range columns, with
  // coefficients in the new columns only, keep the solution and the factor:
  // the basis is the same and the slacks behind the new columns move up by
  // their count. Every other addition (through the cache, with rows, range
  // columns or changes of existing columns) drops them.
  bool keep = direct && nc > 0 && nr == 0 && nrold == 0 && d->ncolsext == oc;
  for (int64_t t = 0; keep && t < a.nnz; ++t) keep = a.col[t] >= oc;
  const int32_t oldslack = d->ncolsslack, oldused = d->ncolsused;
  if (keep) {
    prob_invalidate(env, lp, CHANGE_COLS_ADDED);
  } else {
    if (nc > 0) prob_invalidate(env, lp, CHANGE_COLS_MERGED);
    if (nr > 0) prob_invalidate(env, lp, CHANGE_ROWS_ADDED);
    if (a.nnz > 0) prob_invalidate(env, lp, CHANGE_COEFS);
  }
  if (newctype) d->ctype = newctype;
  if (newrng) d->rngval = newrng;
  if (slackrow) d->slackrow = slackrow;
  if (slackcoef) d->slackcoef = slackcoef;
  if (matend) d->matend = matend;
  newctype = nullptr;
  newrng = nullptr;
  slackrow = nullptr;
  slackcoef = nullptr;
  matend = nullptr;

  // New rows.
  for (int32_t i = 0; i < nr; ++i) {
    int32_t r = orr + i;
    d->rhs[r] = a.rhs ? a.rhs[i] : 0.0;
    d->sense[r] = a.sense ? a.sense[i] : 'E';
    if (d->rngval) d->rngval[r] = a.rngval ? a.rngval[i] : 0.0;
    if (d->rowscalestore) d->rowscalestore[r] = 1.0;
  }
  // New columns.
  int32_t nint = 0;
  for (int32_t k = 0; k < nc; ++k) {
    int32_t j = oc + k;
    char t = a.ctype ? a.ctype[k] : 'C';
    d->obj[j] = a.obj ? a.obj[k] : 0.0;
    d->lb[j] = a.lb ? a.lb[k] : 0.0;
    d->ub[j] = a.ub ? a.ub[k] : (t == 'B' ? 1.0 : PROB_INFBOUND);
    if (d->ctype) d->ctype[j] = t;
    if (t != 'C') ++nint;
    if (d->colscalestore) d->colscalestore[j] = 1.0;
  }
  // Start values of the new rows and columns.
  if (lpbasis *b = lp->basis) {
    for (int32_t i = 0; i < nr; ++i) {
      int32_t r = orr + i;
      if (b->rstat) b->rstat[r] = VSTAT_BASIC;
      if (b->slackstart) b->slackstart[r] = d->sense[r] == 'G' ? -d->rhs[r] : d->rhs[r];
      if (b->pnormrow) b->pnormrow[r] = 2.0;
      if (b->pistart) b->pistart[r] = 0.0;
    }
    for (int32_t k = 0; k < nc; ++k) {
      int32_t j = oc + k;
      if (b->cstat) b->cstat[j] = d->lb[j] > -1e17 ? VSTAT_LOWER : (d->ub[j] < 1e17 ? VSTAT_UPPER : VSTAT_FREE);
      if (b->xstart) b->xstart[j] = 0.0;
      if (b->djstart) b->djstart[j] = d->objsen * d->obj[j];
    }
  }

  // Matrix: the structural columns are laid out again, packed, with the new
  // coefficients after the kept entries of their column. A triplet for an
  // entry that exists (or came earlier in the list) replaces its value;
  // entries of value exactly 0 are dropped.
  for (int32_t j = 0; j <= ncol; ++j) start.p[j] = 0;
  for (int64_t t = 0; t < a.nnz; ++t) ++start.p[a.col[t] + 1];
  for (int32_t j = 0; j < ncol; ++j) start.p[j + 1] += start.p[j];
  if (a.nnz > 0) {
    // Stable bucket order of the triplets by column (fewer than 2^31 per
    // call, checked by the callers).
    for (int64_t t = 0; t < a.nnz; ++t) order.p[start.p[a.col[t]]++] = int32_t(t);
    for (int32_t j = ncol; j > 0; --j) start.p[j] = start.p[j - 1];
    start.p[0] = 0;
  }
  for (int32_t r = 0; r < nrow; ++r) rowpos.p[r] = -1;
  lpbasis *b = lp->basis;
  bool fixslack = b && b->slackstart && b->xstart;
  bool fixdj = b && b->djstart && b->pistart;
  int64_t pos = 0;
  for (int32_t j = 0; j < ncol; ++j) {
    int64_t first = pos;
    if (j < oc) {
      for (int64_t p = d->matbeg[j], e = d->matbeg[j] + d->matcnt[j]; p < e; ++p) {
        tind.p[pos] = d->matind[p];
        tval.p[pos] = d->matval[p];
        rowpos.p[d->matind[p]] = pos;
        ++pos;
      }
    }
    for (int32_t q = start.p[j]; q < start.p[j + 1]; ++q) {
      int64_t t = order.p[q];
      int32_t r = a.row[t];
      double v = a.val[t] / (row_factor(d, r) * col_factor(d, j));
      double old = 0.0;
      if (rowpos.p[r] >= 0) {
        old = tval.p[rowpos.p[r]];
        tval.p[rowpos.p[r]] = v;
      } else {
        tind.p[pos] = r;
        tval.p[pos] = v;
        rowpos.p[r] = pos++;
      }
      double delta = v - old;
      if (fixslack && b->xstart[j] != 0.0 && delta != 0.0)
        b->slackstart[r] += (d->sense[r] == 'G' ? 1.0 : -1.0) * delta * b->xstart[j];
      if (fixdj && b->pistart[r] != 0.0 && delta != 0.0) b->djstart[j] -= d->objsen * delta * b->pistart[r];
    }
    int64_t w = first;
    for (int64_t p = first; p < pos; ++p) {
      rowpos.p[tind.p[p]] = -1;
      if (tval.p[p] == 0.0) continue;
      tind.p[w] = tind.p[p];
      tval.p[w] = tval.p[p];
      ++w;
    }
    pos = w;
    d->matbeg[j] = first;
    d->matcnt[j] = int32_t(pos - first);
    d->matend[j] = pos;
  }
  if (pos > 0) {
    std::memcpy(d->matind, tind.p, size_t(pos) * sizeof(int32_t));
    std::memcpy(d->matval, tval.p, size_t(pos) * sizeof(double));
  }
  // The new columns hold no Q (before the column count is raised).
  if (const prob_hooks &h = prob_hooks_get(); nc > 0 && lp->qp && h.qp_add_columns) h.qp_add_columns(lp, ncol);
  d->ncols = ncol;
  d->nrows = nrow;
  d->nintcols += nint;
  if (colnames) {
    prob_names_install(d, 'x', &cn);
    d->colnametag = int32_t(cbase + nc);
  }
  if (rownames) {
    prob_names_install(d, 'c', &rn);
    d->rownametag = int32_t(rbase + nr);
  }
  // Room was made for every range column and the list arrays exist.
  prob_build_range_columns(lp, env_clock(env));
  prob_build_slack_list(lp, env_clock(env));
  if (a.ctype && nc > 0) prob_update_type(lp);
  if (keep) {
    // Artificial columns of the kept basis stay behind the slacks: the
    // rebuilt list holds the slacks alone, while the kept head and statuses
    // name the artificials at their moved indices (their rows stay in the
    // list's entries after the slacks).
    if (oldused > oldslack) d->ncolsused = d->ncolsslack + (oldused - oldslack);
    prob_addcols_update_soln(lp, oc, std::max(oldslack, oldused), nc);
  }
  env_charge(env, uint64_t(pos) * 2 + uint64_t(a.nnz) * 4 + uint64_t(ncol) + uint64_t(nrow) + 1);
  return 0;
}

void prob_addcols_update_soln(vntlp *lp, int32_t first, int32_t oldend, int32_t n) {
  lpsoln *s = lp->soln;
  if (!s || !s->varstat || !s->basishead || n <= 0) return;
  const lpdata *d = lp->lpdata;
  sbset *sb = s->sbcols;
  // Statuses (and reduced costs) of the positions behind the new columns
  // move up, highest first; a superbasic member follows to its new index.
  for (int32_t k = oldend - 1; k >= first; --k) {
    const int32_t to = k + n;
    s->varstat[to] = s->varstat[k];
    if (s->dj) s->dj[to] = s->dj[k];
    if (s->varstat[to] == VSTAT_FREE && sb && k < sb->universe && to < sb->universe && sb->map[k] >= 0) {
      const int32_t at = sb->map[k];
      sb->elem[at] = to;
      sb->map[to] = at;
      sb->map[k] = -1;
    }
  }
  for (int32_t j = first; j < first + n; ++j) {
    s->varstat[j] = d->lb[j] > -1e17 ? VSTAT_LOWER : (d->ub[j] < 1e17 ? VSTAT_UPPER : VSTAT_FREE);
    if (s->dj) s->dj[j] = 0.0;
  }
  for (int32_t i = 0; i < d->nrows; ++i)
    if (s->basishead[i] >= first) s->basishead[i] += n;
}

// ---- cores -------------------------------------------------------------------------

namespace {

int check_lp(vntenv *env, vntlp *lp, unsigned use = CB_USE_CHANGE) { return env_check_handles_unfixed(env, lp, use); }

// Begin-form coefficients of `nvec` vectors, whatever the data check says:
// structure and indices guard every later read and write, and a repeated
// index within a vector would lose one of its values.
int check_begin_form(vntenv *env, int kind, int32_t dim, int32_t nvec, int64_t nnz, const int64_t *beg,
                     const int32_t *ind, const double *val) {
  if (nnz <= 0) return 0;
  return prob_check_sparse(env, kind, dim, nvec, nnz, beg, ind, val);
}

// Triplets of the entries beg[0] .. nnz-1 of a begin form (positions before
// the first begin belong to no vector); vector k gets the index first + k on
// its own side.
int to_triplets(int32_t nvec, int64_t nnz, const int64_t *beg, const int32_t *ind, int32_t first, bool rowmajor,
                int32_t **rows, int32_t **cols) {
  const int64_t from = beg[0];
  *rows = mem_alloc_n<int32_t>(nnz - from);
  *cols = mem_alloc_n<int32_t>(nnz - from);
  if (!*rows || !*cols) {
    mem_free(rows);
    mem_free(cols);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t k = 0; k < nvec; ++k) {
    int64_t e = k + 1 < nvec ? beg[k + 1] : nnz;
    for (int64_t p = beg[k]; p < e; ++p) {
      (rowmajor ? (*rows)[p - from] : (*cols)[p - from]) = first + k;
      (rowmajor ? (*cols)[p - from] : (*rows)[p - from]) = ind[p];
    }
  }
  return 0;
}

// Adds through the direct road when the cache is clean and the additions
// fit, else through the cache (flushed at once when it is full).
int add_road(vntenv *env, vntlp *lp, const prob_additions &a, bool flush_when_full) {
  addcache *c = lp->lpdata->cache;
  if ((!c || (c->clean && !c->defer)) && prob_additions_fit(lp, a)) return prob_apply_additions(env, lp, a, 1);
  int st = prob_cache_add(env, lp, a);
  if (!st && flush_when_full && prob_cache_is_full(lp->lpdata->cache)) st = prob_complete(env, lp);
  return st;
}

// Adds the items of a together with a block of nvec rows (byrow) or columns
// given in begin form, whose first new index is `first`.
int add_block(vntenv *env, vntlp *lp, prob_additions a, int32_t nvec, int64_t nnz, const int64_t *beg,
              const int32_t *ind, const double *val, int32_t first, bool byrow) {
  int32_t *rows = nullptr, *cols = nullptr;
  // The checks have kept 0 <= beg[0] <= nnz.
  const int64_t from = nnz > 0 && nvec > 0 ? beg[0] : 0;
  if (nnz > from) {
    if (int st = to_triplets(nvec, nnz, beg, ind, first, byrow, &rows, &cols)) return st;
  }
  a.nnz = nnz > from ? nnz - from : 0;
  a.row = rows;
  a.col = cols;
  a.val = val ? val + from : val;
  int st = add_road(env, lp, a, true);
  mem_free(&rows);
  mem_free(&cols);
  return st;
}

}  // namespace

namespace {

int newrows_body(vntenv *env, vntlp *lp, int rcnt, const double *rhs, const char *sense, const double *rngval,
                 const char *const *rownames) {
  if (int st = check_lp(env, lp, CB_USE_ROWS)) return st;
  if (rcnt < 0) return VNTERR_BAD_ARGUMENT;
  if (rcnt == 0) return 0;
  // Senses are always checked: every later step relies on the four letters.
  if (int st = prob_check_senses(env, rcnt, sense)) return st;
  // NaN values are refused always; infinite ones with the data check on.
  const bool full = prob_datacheck_on(env);
  {
    int st = full ? prob_check_range_given(env, rcnt, sense, rngval) : 0;
    if (!st) st = prob_check_values(env, full, rcnt, rhs);
    if (!st) st = prob_check_values(env, full, rcnt, rngval);
    if (!st && full) st = prob_check_names(env, rcnt, rownames);
    if (st) return st;
  }
  prob_pool_stale(env, lp, 1);
  if (lp->presolve && prob_hooks_get().keep_addrows)
    if (int st = prob_hooks_get().keep_addrows(env, lp, 0, rcnt, 0, rhs, sense, nullptr, nullptr, nullptr, rownames))
      return st;
  prob_additions a;
  a.nrows = rcnt;
  a.rhs = rhs;
  a.sense = sense;
  a.rngval = rngval;
  a.rowname = rownames;
  return add_road(env, lp, a, true);
}

int newcols_body(vntenv *env, vntlp *lp, int ccnt, const double *obj, const double *lb, const double *ub,
                 const char *ctype, const char *const *colnames) {
  if (int st = check_lp(env, lp)) return st;
  if (ccnt < 0) return VNTERR_BAD_ARGUMENT;
  if (ccnt == 0) return 0;
  {
    const bool full = prob_datacheck_on(env);
    int st = prob_check_values(env, full, ccnt, obj);
    if (!st) st = prob_check_values(env, full, ccnt, lb);
    if (!st) st = prob_check_values(env, full, ccnt, ub);
    if (!st) st = prob_check_ctypes(env, ccnt, ctype);
    if (!st && full) st = prob_check_names(env, ccnt, colnames);
    if (st) return st;
  }
  prob_pool_stale(env, lp, 3);
  if (lp->presolve && ctype) {
    // Typed columns make a mixed-integer problem, which the presolved
    // linear model does not describe.
    prob_ext_free(env, lp, PEXT_presolve);
  } else if (lp->presolve && prob_hooks_get().keep_addcols) {
    if (int st = prob_hooks_get().keep_addcols(env, lp, ccnt, 0, obj, nullptr, nullptr, nullptr, lb, ub, colnames))
      return st;
  }
  prob_additions a;
  a.ncols = ccnt;
  a.obj = obj;
  a.lb = lb;
  a.ub = ub;
  a.ctype = ctype;
  a.colname = colnames;
  int st = add_road(env, lp, a, false);
  if (!st && ctype) prob_update_type_pending(lp);
  return st;
}

int addrows_body(vntenv *env, vntlp *lp, int ccnt, int rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                 const int64_t *rmatbeg, const int32_t *rmatind, const double *rmatval, const char *const *colnames,
                 const char *const *rownames) {
  if (int st = check_lp(env, lp, ccnt > 0 ? CB_USE_CHANGE : CB_USE_ROWS)) return st;
  if (ccnt < 0 || rcnt < 0 || nzcnt < 0) return VNTERR_BAD_ARGUMENT;
  if (rcnt == 0) return 0;
  if (nzcnt > 0 && (!rmatbeg || !rmatind || !rmatval)) return VNTERR_NULL_POINTER;
  if (nzcnt >= INT_MAX) return VNTERR_LIMITS_TOO_BIG;
  if (int st = prob_check_senses(env, rcnt, sense)) return st;
  int32_t first_col = prob_num_cols(lp), first_row = prob_num_rows(lp);
  if (int64_t(first_col) + ccnt >= INT_MAX || int64_t(first_row) + rcnt >= INT_MAX) return VNTERR_LIMITS_TOO_BIG;
  if (int st = check_begin_form(env, 'c', first_col + ccnt, rcnt, nzcnt, rmatbeg, rmatind, rmatval)) return st;
  {
    const bool full = prob_datacheck_on(env);
    int st = prob_check_values(env, full, rcnt, rhs);
    if (!st && full) st = prob_check_names(env, rcnt, rownames);
    if (!st && full) st = prob_check_names(env, ccnt, colnames);
    if (st) return st;
  }
  prob_pool_stale(env, lp, 1);
  if (lp->presolve && prob_hooks_get().keep_addrows)
    if (int st = prob_hooks_get().keep_addrows(env, lp, ccnt, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval,
                                               rownames))
      return st;
  prob_additions a;
  a.ncols = ccnt;
  a.colname = colnames;
  a.nrows = rcnt;
  a.rhs = rhs;
  a.sense = sense;
  a.rowname = rownames;
  return add_block(env, lp, a, rcnt, nzcnt, rmatbeg, rmatind, rmatval, first_row, true);
}

int addcols_body(vntenv *env, vntlp *lp, int ccnt, int64_t nzcnt, const double *obj, const int64_t *cmatbeg,
                 const int32_t *cmatind, const double *cmatval, const double *lb, const double *ub,
                 const char *const *colnames) {
  if (int st = check_lp(env, lp)) return st;
  if (ccnt < 0 || nzcnt < 0) return VNTERR_BAD_ARGUMENT;
  if (ccnt == 0) return 0;
  if (nzcnt > 0 && (!cmatbeg || !cmatind || !cmatval)) return VNTERR_NULL_POINTER;
  if (nzcnt >= INT_MAX) return VNTERR_LIMITS_TOO_BIG;
  int32_t first_col = prob_num_cols(lp), nrows = prob_num_rows(lp);
  if (int64_t(first_col) + ccnt >= INT_MAX) return VNTERR_LIMITS_TOO_BIG;
  const bool full = prob_datacheck_on(env);
  if (int st = prob_check_values(env, full, ccnt, obj)) return st;
  if (int st = check_begin_form(env, 'r', nrows, ccnt, nzcnt, cmatbeg, cmatind, cmatval)) return st;
  {
    int st = prob_check_values(env, full, ccnt, lb);
    if (!st) st = prob_check_values(env, full, ccnt, ub);
    if (!st && full) st = prob_check_names(env, ccnt, colnames);
    if (st) return st;
  }
  prob_pool_stale(env, lp, 3);
  if (lp->presolve && prob_hooks_get().keep_addcols)
    if (int st = prob_hooks_get().keep_addcols(env, lp, ccnt, nzcnt, obj, cmatbeg, cmatind, cmatval, lb, ub, colnames))
      return st;
  prob_additions a;
  a.ncols = ccnt;
  a.obj = obj;
  a.lb = lb;
  a.ub = ub;
  a.colname = colnames;
  return add_block(env, lp, a, ccnt, nzcnt, cmatbeg, cmatind, cmatval, first_col, false);
}

}  // namespace

// Every addition closes for a kept presolved model whatever its outcome (a
// failed addition drops it).
int prob_newrows(vntenv *env, vntlp *lp, int rcnt, const double *rhs, const char *sense, const double *rngval,
                 const char *const *rownames) {
  if (int st = env_refuse_busy_first(env, lp, CB_USE_ROWS)) return st;
  return prob_keep_close(env, lp, newrows_body(env, lp, rcnt, rhs, sense, rngval, rownames));
}

int prob_newcols(vntenv *env, vntlp *lp, int ccnt, const double *obj, const double *lb, const double *ub,
                 const char *ctype, const char *const *colnames) {
  if (int st = env_refuse_busy_first(env, lp)) return st;
  return prob_keep_close(env, lp, newcols_body(env, lp, ccnt, obj, lb, ub, ctype, colnames));
}

int prob_addrows(vntenv *env, vntlp *lp, int ccnt, int rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                 const int64_t *rmatbeg, const int32_t *rmatind, const double *rmatval, const char *const *colnames,
                 const char *const *rownames) {
  if (int st = env_refuse_busy_first(env, lp, ccnt > 0 ? CB_USE_CHANGE : CB_USE_ROWS)) return st;
  return prob_keep_close(env, lp,
                         addrows_body(env, lp, ccnt, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, colnames,
                                      rownames));
}

int prob_addcols(vntenv *env, vntlp *lp, int ccnt, int64_t nzcnt, const double *obj, const int64_t *cmatbeg,
                 const int32_t *cmatind, const double *cmatval, const double *lb, const double *ub,
                 const char *const *colnames) {
  if (int st = env_refuse_busy_first(env, lp)) return st;
  return prob_keep_close(env, lp, addcols_body(env, lp, ccnt, nzcnt, obj, cmatbeg, cmatind, cmatval, lb, ub, colnames));
}

// ---- API ---------------------------------------------------------------------------

extern "C" {

int VNTnewrows(VNTENVptr env, VNTLPptr lp, int rcnt, const double *rhs, const char *sense, const double *rngval,
               char **rowname) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  namevector rn{};
  int st = f.run([&] {
    int s = rcnt > 0 ? util_names_to_utf8(env, rowname, rcnt, &rn) : 0;
    if (!s) s = prob_newrows(env, lp, rcnt, rhs, sense, rngval, rowname ? rn.names : nullptr);
    return s;
  });
  util_free_name_vector(&rn);
  return st;
}

int VNTnewcols(VNTENVptr env, VNTLPptr lp, int ccnt, const double *obj, const double *lb, const double *ub,
               const char *xctype, char **colname) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  namevector cn{};
  int st = f.run([&] {
    int s = ccnt > 0 ? util_names_to_utf8(env, colname, ccnt, &cn) : 0;
    if (!s) s = prob_newcols(env, lp, ccnt, obj, lb, ub, xctype, colname ? cn.names : nullptr);
    return s;
  });
  util_free_name_vector(&cn);
  return st;
}

int VNTaddrows(VNTENVptr env, VNTLPptr lp, int ccnt, int rcnt, int nzcnt, const double *rhs, const char *sense,
               const int *rmatbeg, const int *rmatind, const double *rmatval, char **colname, char **rowname) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  namevector cn{}, rn{};
  int64_t *beg = nullptr;
  int st = f.run([&] {
    int s = rcnt > 0 && rmatbeg ? mem_widen_ints(&beg, rmatbeg, rcnt) : 0;
    if (!s && ccnt > 0) s = util_names_to_utf8(env, colname, ccnt, &cn);
    if (!s && rcnt > 0) s = util_names_to_utf8(env, rowname, rcnt, &rn);
    if (!s)
      s = prob_addrows(env, lp, ccnt, rcnt, nzcnt, rhs, sense, beg, rmatind, rmatval, colname ? cn.names : nullptr,
                       rowname ? rn.names : nullptr);
    return s;
  });
  mem_free(&beg);
  util_free_name_vector(&cn);
  util_free_name_vector(&rn);
  return st;
}

int VNTaddcols(VNTENVptr env, VNTLPptr lp, int ccnt, int nzcnt, const double *obj, const int *cmatbeg,
               const int *cmatind, const double *cmatval, const double *lb, const double *ub, char **colname) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  namevector cn{};
  int64_t *beg = nullptr;
  int st = f.run([&] {
    int s = ccnt > 0 && cmatbeg ? mem_widen_ints(&beg, cmatbeg, ccnt) : 0;
    if (!s && ccnt > 0) s = util_names_to_utf8(env, colname, ccnt, &cn);
    if (!s) s = prob_addcols(env, lp, ccnt, nzcnt, obj, beg, cmatind, cmatval, lb, ub, colname ? cn.names : nullptr);
    return s;
  });
  mem_free(&beg);
  util_free_name_vector(&cn);
  return st;
}

}  // extern "C"
