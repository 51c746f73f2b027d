// Stores of the data beyond the linear program that the readers load.
#include "files/rw_stores.h"

#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "files/rw_toolkit.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "genc/mipext_cuts.h"
#include "mip/mip_data.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"

namespace {

// Appends the rows of a reader's block to one of the problem's sets.
int take_cut_rows(vntenv *env, vntlp *lp, usercutset **set, const rowblock *b, int letter) {
  if (!b || b->nrows <= 0) return 0;
  const bool named = b->names && util_names_count(b->names) >= b->nrows;
  return mipext_cutset_append(env, lp, set, b->nrows, b->nnz, b->rhs, b->sense, b->beg, b->ind, b->val,
                              named ? util_names_array(b->names) : nullptr, letter);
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

// The cut sets' hooks are installed while the library loads (genc/); this
// makes sure of them before the stores are used.
void rw_stores_install() { genc_install(); }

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
  if (m->ctype && !(ctype = static_cast<char *>(mem_alloc(size_t(d->colspace > 0 ? d->colspace : 1)))))
    return VNTERR_NO_MEMORY;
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
  // The readers' cut rows join the problem's sets through the append of the
  // sets, with its checks; a failure there is kept unless one came first.
  for (int part = 0; part < 2; ++part) {
    rowblock **b = part == 0 ? &m->usercuts : &m->lazycons;
    int cst = take_cut_rows(env, lp, part == 0 ? &d->usercuts : &d->lazycons, *b,
                            part == 0 ? MIPEXT_USERCUT_LETTER : MIPEXT_LAZY_LETTER);
    if (!st) st = cst;
    rw_rowblock_free(b);
  }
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
const qpdata *rw_prob_qp(const vntlp *lp) { return lp->qp; }
const qconstrstore *rw_prob_qconstrs(const vntlp *lp) { return lp->qc; }
