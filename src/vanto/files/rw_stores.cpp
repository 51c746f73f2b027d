// Stores of the data beyond the linear program that the readers load.
#include "files/rw_stores.h"

#include <cstring>
#include <mutex>

#include "problem/prob_lp.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "problem/prob_hooks.h"
#include "files/rw_toolkit.h"

namespace {

void free_sos(vntenv *, vntlp *lp) {
  sosstore *&s = lp->lpdata->sos;
  if (!s) return;
  mem_free(&s->type);
  mem_free(&s->beg);
  mem_free(&s->ind);
  mem_free(&s->wt);
  util_names_free(&s->names);
  mem_free(&s);
}
void free_cutset(usercutset **sp) {
  if (!*sp) return;
  rw_rowblock_free(&(*sp)->rows);
  mem_free(sp);
}
void free_usercuts(vntenv *, vntlp *lp) { free_cutset(&lp->lpdata->usercuts); }
void free_lazycons(vntenv *, vntlp *lp) { free_cutset(&lp->lpdata->lazycons); }
void free_indicators(vntenv *, vntlp *lp) {
  indicatorset *&s = lp->lpdata->indicators;
  if (!s) return;
  rw_rowblock_free(&s->rows);
  mem_free(&s);
}
void free_qp(vntenv *, vntlp *lp) {
  qpdata *&q = lp->qp;
  if (!q) return;
  mem_free(&q->qbeg);
  mem_free(&q->qcnt);
  mem_free(&q->qind);
  mem_free(&q->qval);
  mem_free(&q);
}
void free_qc(vntenv *, vntlp *lp) { qcp_free_store(&lp->qc); }
int qc_count(const vntlp *lp) { return lp->qc ? lp->qc->count : 0; }

}  // namespace

void rw_stores_install() {
  static std::once_flag once;
  std::call_once(once, [] {
    prob_hooks &h = prob_hooks_get();
    h.free_ext[PEXT_sos] = free_sos;
    h.free_ext[PEXT_usercuts] = free_usercuts;
    h.free_ext[PEXT_lazycons] = free_lazycons;
    h.free_ext[PEXT_indicators] = free_indicators;
    h.free_ext[PEXT_qp] = free_qp;
    h.free_ext[PEXT_qc] = free_qc;
    h.qc_count = qc_count;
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
  for (prob_ext_id id : {PEXT_sos, PEXT_usercuts, PEXT_lazycons, PEXT_indicators, PEXT_qp, PEXT_qc})
    prob_ext_free(env, lp, id);
}

int rw_stores_take(vntenv *env, vntlp *lp, filemodel *m) {
  rw_stores_install();
  lpdata *d = lp->lpdata;
  // Everything is allocated first, so a failure stores nothing.
  char *ctype = nullptr;
  sosstore *sos = nullptr;
  usercutset *cuts = nullptr, *lazy = nullptr;
  indicatorset *ind = nullptr;
  qpdata *qp = nullptr;
  bool ok = true;
  if (m->ctype) ok = (ctype = static_cast<char *>(mem_alloc(size_t(d->colspace > 0 ? d->colspace : 1)))) != nullptr;
  if (ok && m->nsos > 0) ok = (sos = static_cast<sosstore *>(mem_calloc(1, sizeof(sosstore)))) != nullptr;
  if (ok && m->usercuts) ok = (cuts = static_cast<usercutset *>(mem_calloc(1, sizeof(usercutset)))) != nullptr;
  if (ok && m->lazycons) ok = (lazy = static_cast<usercutset *>(mem_calloc(1, sizeof(usercutset)))) != nullptr;
  if (ok && m->indicators) ok = (ind = static_cast<indicatorset *>(mem_calloc(1, sizeof(indicatorset)))) != nullptr;
  if (ok && m->qnz > 0) ok = (qp = static_cast<qpdata *>(mem_calloc(1, sizeof(qpdata)))) != nullptr;
  if (!ok) {
    for (void *p : {static_cast<void *>(ctype), static_cast<void *>(sos), static_cast<void *>(cuts),
                    static_cast<void *>(lazy), static_cast<void *>(ind), static_cast<void *>(qp)})
      mem_free_raw(p);
    return 1001;
  }
  rw_stores_free_all(env, lp);
  mem_free(&d->ctype);
  d->nintcols = 0;
  if (ctype) {
    std::memset(ctype, 'C', size_t(d->colspace > 0 ? d->colspace : 1));
    std::memcpy(ctype, m->ctype, size_t(m->ncols));
    for (int32_t j = 0; j < m->ncols; j++) d->nintcols += ctype[j] != 'C';
    d->ctype = ctype;
  }
  if (sos) {
    *sos = {m->nsos, m->nsosmem, m->sostype, m->sosbeg, m->sosind, m->soswt, m->sosnames};
    m->sostype = nullptr, m->sosbeg = nullptr, m->sosind = nullptr, m->soswt = nullptr, m->sosnames = nullptr;
    m->nsos = 0;
    d->sos = sos;
  }
  if (cuts) cuts->rows = m->usercuts, m->usercuts = nullptr, d->usercuts = cuts;
  if (lazy) lazy->rows = m->lazycons, m->lazycons = nullptr, d->lazycons = lazy;
  if (ind) ind->rows = m->indicators, m->indicators = nullptr, d->indicators = ind;
  if (qp) {
    *qp = {m->qnz, m->qbeg, m->qcnt, m->qind, m->qval};
    m->qbeg = nullptr, m->qcnt = nullptr, m->qind = nullptr, m->qval = nullptr;
    m->qnz = 0;
    lp->qp = qp;
  }
  if (m->qconstrs) lp->qc = m->qconstrs, m->qconstrs = nullptr;
  return 0;
}

const sosstore *rw_prob_sos(const vntlp *lp) { return lp->lpdata->sos; }
const usercutset *rw_prob_usercuts(const vntlp *lp) { return lp->lpdata->usercuts; }
const usercutset *rw_prob_lazycons(const vntlp *lp) { return lp->lpdata->lazycons; }
const indicatorset *rw_prob_indicators(const vntlp *lp) { return lp->lpdata->indicators; }
const qpdata *rw_prob_qp(const vntlp *lp) { return lp->qp; }
const qconstrstore *rw_prob_qconstrs(const vntlp *lp) { return lp->qc; }
