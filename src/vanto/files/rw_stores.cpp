// Stores of the data beyond the linear program that the readers load.
#include "files/rw_stores.h"

#include <cstring>
#include <mutex>

#include "problem/prob_lp.h"
#include "base/env.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "problem/prob_hooks.h"
#include "files/rw_toolkit.h"
#include "genc/ind_constr.h"
#include "mip/mip_data.h"

namespace {

void free_cutset(usercutset **sp) {
  if (!*sp) return;
  rw_rowblock_free(&(*sp)->rows);
  mem_free(sp);
}
void free_usercuts(vntenv *, vntlp *lp) { free_cutset(&lp->lpdata->usercuts); }
void free_lazycons(vntenv *, vntlp *lp) { free_cutset(&lp->lpdata->lazycons); }

// A copy of a row block (rows, entries, indicator columns, names).
int copy_rowblock(vntenv *env, const rowblock *src, rowblock **out) {
  int st = 0;
  const int letter = src->names ? src->names->letter : 'c';
  rowblock *b = rw_rowblock_create(src->nrows, src->nnz, letter, src->indcol != nullptr, &st);
  if (!b) return st ? st : 1001;
  const size_t m = size_t(src->nrows), nz = size_t(src->nnz);
  if (m > 0) {
    std::memcpy(b->beg, src->beg, (m + 1) * sizeof(int64_t));
    std::memcpy(b->sense, src->sense, m);
    std::memcpy(b->rhs, src->rhs, m * sizeof(double));
    if (src->indcol) {
      std::memcpy(b->indcol, src->indcol, m * sizeof(int32_t));
      std::memcpy(b->indtype, src->indtype, m * sizeof(int32_t));
    }
  }
  if (nz > 0) {
    std::memcpy(b->ind, src->ind, nz * sizeof(int32_t));
    std::memcpy(b->val, src->val, nz * sizeof(double));
  }
  b->nrows = src->nrows;
  b->nnz = src->nnz;
  const bool named = src->names && util_names_count(src->names) >= src->nrows;
  st = util_names_add(b->names, src->nrows, named ? util_names_array(src->names) : nullptr, env_clock(env));
  if (st) {
    rw_rowblock_free(&b);
    return st;
  }
  *out = b;
  return 0;
}

// Copies the user cuts and lazy constraints of src into dst (a clone): the
// previous ones of dst are replaced. Indicators are general constraints and
// are copied with the general-constraint table.
int copy_model_stores(vntenv *env, vntlp *dst, const vntlp *src) {
  const lpdata *s = src->lpdata;
  struct part {
    rowblock *from;
    prob_ext_id id;
  } parts[] = {{s->usercuts ? s->usercuts->rows : nullptr, PEXT_usercuts},
               {s->lazycons ? s->lazycons->rows : nullptr, PEXT_lazycons}};
  for (const part &p : parts) {
    if (!p.from) continue;
    rowblock *rows = nullptr;
    if (int st = copy_rowblock(env, p.from, &rows)) return st;
    usercutset *rec = static_cast<usercutset *>(mem_calloc(1, sizeof(usercutset)));
    if (!rec) {
      rw_rowblock_free(&rows);
      return 1001;
    }
    prob_ext_free(env, dst, p.id);
    rec->rows = rows;
    (p.id == PEXT_usercuts ? dst->lpdata->usercuts : dst->lpdata->lazycons) = rec;
  }
  return 0;
}

// Adds the indicator rows of a reader's block to the problem's
// general-constraint table (signed type: negative when complemented).
int take_indicators(vntenv *env, vntlp *lp, const rowblock *b) {
  const bool named = b->names && util_names_count(b->names) >= b->nrows;
  for (int32_t k = 0; k < b->nrows; ++k) {
    const int64_t beg = b->beg[k], cnt = b->beg[k + 1] - beg;
    const int32_t code = b->indtype ? b->indtype[k] : 1;
    const char *name = named ? util_names_get(b->names, k) : nullptr;
    int st = ind_add_one(env, lp, b->indcol ? b->indcol[k] : -1, code < 0 ? 1 : 0, int(cnt), b->rhs[k], b->sense[k],
                         b->ind + beg, b->val + beg, code < 0 ? -code : code, name);
    if (st) return st;
  }
  return 0;
}

}  // namespace

void rw_stores_install() {
  static std::once_flag once;
  std::call_once(once, [] {
    prob_hooks &h = prob_hooks_get();
    h.free_ext[PEXT_usercuts] = free_usercuts;
    h.free_ext[PEXT_lazycons] = free_lazycons;
    h.copy_model_stores = copy_model_stores;
  });
}

namespace {
// Installed while the library loads, before a thread of the host process
// can make or solve a problem: the process-wide hook table is written once
// and only read afterwards, so environments in several threads share it safely.
[[maybe_unused]] const bool g_hooks_installed = (rw_stores_install(), true);
}  // namespace

void rw_stores_free_all(vntenv *env, vntlp *lp) {
  rw_stores_install();
  qp_install_hooks();
  qcp_install_hooks();
  for (prob_ext_id id : {PEXT_usercuts, PEXT_lazycons, PEXT_gconstrs, PEXT_indicators, PEXT_qp, PEXT_qc})
    prob_ext_free(env, lp, id);
}

int rw_stores_take(vntenv *env, vntlp *lp, filemodel *m) {
  rw_stores_install();
  lpdata *d = lp->lpdata;
  // Everything is allocated first, so a failure stores nothing.
  char *ctype = nullptr;
  usercutset *cuts = nullptr, *lazy = nullptr;
  bool ok = true;
  if (m->ctype) ok = (ctype = static_cast<char *>(mem_alloc(size_t(d->colspace > 0 ? d->colspace : 1)))) != nullptr;
  if (ok && m->usercuts) ok = (cuts = static_cast<usercutset *>(mem_calloc(1, sizeof(usercutset)))) != nullptr;
  if (ok && m->lazycons) ok = (lazy = static_cast<usercutset *>(mem_calloc(1, sizeof(usercutset)))) != nullptr;
  if (!ok) {
    for (void *p : {static_cast<void *>(ctype), static_cast<void *>(cuts), static_cast<void *>(lazy)})
      mem_free_raw(p);
    return 1001;
  }
  rw_stores_free_all(env, lp);
  prob_ext_free(env, lp, PEXT_sos);
  mem_free(&d->ctype);
  d->nintcols = 0;
  int st = 0;
  if (ctype) {
    std::memset(ctype, 'C', size_t(d->colspace > 0 ? d->colspace : 1));
    std::memcpy(ctype, m->ctype, size_t(m->ncols));
    st = mipdata_ctype_install(env, lp, ctype);
  }
  if (!st && m->nsos > 0) {
    const bool named = m->sosnames && util_names_count(m->sosnames) >= m->nsos;
    const char *const *names = named ? util_names_array(m->sosnames) : nullptr;
    st = mipdata_copy_sos(env, lp, m->nsos, m->nsosmem, m->sostype, m->sosbeg, m->sosind, m->soswt, names);
  }
  if (cuts) cuts->rows = m->usercuts, m->usercuts = nullptr, d->usercuts = cuts;
  if (lazy) lazy->rows = m->lazycons, m->lazycons = nullptr, d->lazycons = lazy;
  if (!st && m->indicators) {
    st = take_indicators(env, lp, m->indicators);
    rw_rowblock_free(&m->indicators);
  }
  // The quadratic objective goes through the checked copy of the Q store
  // (symmetry, shape); the reader's arrays stay with the model.
  if (!st && m->qbeg && m->qnz > 0) st = qp_copyquad_checked(env, lp, m->qbeg, m->qcnt, m->qind, m->qval);
  if (m->qconstrs) lp->qc = m->qconstrs, m->qconstrs = nullptr;
  return st;
}

const sosdata *rw_prob_sos(const vntlp *lp) { return lp->lpdata->sos; }
const usercutset *rw_prob_usercuts(const vntlp *lp) { return lp->lpdata->usercuts; }
const usercutset *rw_prob_lazycons(const vntlp *lp) { return lp->lpdata->lazycons; }
const qpdata *rw_prob_qp(const vntlp *lp) { return lp->qp; }
const qconstrstore *rw_prob_qconstrs(const vntlp *lp) { return lp->qc; }
