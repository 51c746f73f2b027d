// Worker clones, clone logs and the "solclone" copy (see the header).
#include "mip/mip_clone.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_tempdir.h"
#include "lp/lpopt_starts.h"
#include "mip/mip_data.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_tmpcache.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// A null src counts as success with a null copy, so a buffer the source never had stays absent in
// the clone. For n of 0 or less one element is still allocated, with its value unset, so that a
// non-null source gives a non-null copy. False therefore means only that memory ran out.
template <class T> bool dup_n(T **dst, const T *src, int64_t n) {
  *dst = nullptr;
  if (!src) return true;
  *dst = static_cast<T *>(mem_alloc(sizeof(T) * size_t(n > 0 ? n : 1)));
  if (!*dst) return false;
  if (n > 0) std::memcpy(*dst, src, sizeof(T) * size_t(n));
  return true;
}

// Follows the null and size rules of dup_n but copies no values: the buffer is zeroed with zero
// set and uninitialised otherwise, so its user must write it before reading.
template <class T> bool alloc_like(T **dst, const T *src, int64_t n, bool zero) {
  *dst = nullptr;
  if (!src) return true;
  const size_t k = size_t(n > 0 ? n : 1);
  *dst = static_cast<T *>(zero ? mem_calloc(k, sizeof(T)) : mem_alloc(sizeof(T) * k));
  return *dst != nullptr;
}

// The solver state a working problem belongs to: its own MIP data's, or
// the one its MIP link points to.
const mipstate *state_of(const vntlp *lp) {
  // The problem's own MIP data takes precedence; the link is consulted only when that has no
  // state. A null result is possible and callers must test for it.
  if (lp->mip && lp->mip->state) return lp->mip->state;
  if (lp->nodelink && lp->nodelink->data) return static_cast<const mipstate *>(lp->nodelink->data);
  return nullptr;
}

// Owned pointers of a context copied by memcpy: cleared before the copy
// gets its own.
void clear_owned(mipsearchctx *c) {
  // After the memcpy these pointers still refer to the source's buffers, so freeing the copy would
  // free memory the source uses. A newly added owned pointer must be cleared here as well. Counts
  // tied to a cleared array, such as nchildren, sbhelpers and bascap, go to 0 with it, while
  // frac_cap and the list capacities keep their copied values because the clone's buffers get
  // those sizes.
  c->colwork = nullptr;
  c->rowvec_1 = c->rowvec_2 = nullptr;
  c->fracvec_1 = c->fracvec_2 = nullptr;
  c->col_priority = c->col_direction = nullptr;
  c->frac_cols = nullptr;
  c->frac_vals = nullptr;
  c->fracvec_3 = c->fracvec_4 = nullptr;
  c->col_mark = nullptr;
  c->colvec_1 = nullptr;
  c->colvec_2 = c->colvec_3 = nullptr;
  c->col_flags = nullptr;
  c->bdchg_a = c->bdchg_b = c->bdchg_c = c->bdchg_d = c->bdchg_ind = nullptr;
  c->lcut_a = c->lcut_b = nullptr;
  for (auto &a : c->tmp_coldbl) a = nullptr;
  c->heur_array = nullptr;
  c->row_list_1 = c->row_list_2 = nullptr;
  c->col_list_1 = c->col_list_2 = nullptr;
  c->conflict_work = nullptr;
  c->rowcol_work = nullptr;
  c->search_array_1 = c->search_array_2 = nullptr;
  c->tmp_cache = nullptr;
  c->children = nullptr;
  c->nchildren = 0;
  c->sbhelp = nullptr;
  c->sbhelpers = 0;
  c->local_cut_part = nullptr;
  c->node_fixings_work = nullptr;
  c->current_node = nullptr;
  c->has_current_node = 0;
  c->node_x = nullptr;
  c->prop = nullptr;
  c->lp.bascstat = c->lp.basrstat = nullptr;
  c->lp.bascap = 0;
}

// With always set, a null source yields a new empty list; otherwise it yields null and leaves the
// status alone, so a null result is not by itself an error.
bdchglist *copy_list(const bdchglist *src, bool always, int *st, detclock *clock) {
  if (!src) return always ? mip_bdchg_new(st) : nullptr;
  bdchglist *l = mip_bdchg_dup(src, st, clock);
  // The copy also gets the source's capacity, not just its entries. A non-zero result of the
  // reserve call means failure.
  if (l && mip_bdchg_reserve(l, mip_bdchg_capacity(src))) {
    mip_bdchg_free(&l);
    *st = VNTERR_NO_MEMORY;
  }
  return l;
}

}  // namespace

int mip_lplink_create(vntlp *lp, const nodelinkrec *src) {
  // This test comes before the validity check, so a null src returns 0 whatever lp is.
  if (!src) return 0;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  auto *link = static_cast<nodelinkrec *>(mem_calloc(1, sizeof(nodelinkrec)));
  if (!link) return VNTERR_NO_MEMORY;
  // The count comes from lp itself and not from src, whose problem may have a different number of
  // columns.
  link->ncols = lp->lpdata->ncols;
  link->marker = -1;
  link->data = nullptr;
  link->ctypecopy = src->ctypecopy;
  // The old link goes only once the new one is complete: a failed allocation leaves lp unchanged,
  // and src may be lp's own link, since its fields have been read by now.
  mem_free(&lp->nodelink);
  lp->nodelink = link;
  return 0;
}

int mip_clone_log_open(vntenv *parent, vntenv *wenv, const vntlp *lp, int index) {
  const int64_t mode = param_get_intval(parent, VNT_PARAM_CLONELOG);
  FILE *plog = nullptr;
  // A failed query is treated as a parent without a log file, which matters only for mode 0.
  if (VNTgetlogfile(parent, &plog) != 0) plog = nullptr;
  if (!(mode == 1 || (mode == 0 && plog))) return 0;
  char name[32];
  // The longest 32-bit index takes 11 characters, so the name needs at most 5 + 11 + 4 + 1 = 21 of
  // the 32 bytes.
  std::snprintf(name, sizeof name, "clone%d.log", index);
  // Kept in the current directory: the clone logs of several runs of one
  // process follow each other in the same files.
  FILE *f = std::fopen(name, "a");
  if (!f) return 0;
  // Once attached, the file stays open for the worker environment; it is closed here only when
  // attaching fails.
  if (VNTsetlogfile(wenv, f) != 0) {
    std::fclose(f);
    return 0;
  }
  const mipstate *s = lp ? state_of(lp) : nullptr;
  // Without a problem or a state the run number is unknown and the header is written. It goes
  // through wenv's log channel, so the file has to be attached first.
  if (!s || s->runrec.run == 0) {
    char when[64];
    util_ctime(std::time(nullptr), when, sizeof when);
    const char *pname = lp && lp->lpdata && lp->lpdata->name ? lp->lpdata->name : "";
    msg_print(wenv->logch, "\nLog for '%s' Clone_%d (V%s) %s\n", pname, index, VNTversion(wenv), when);
  }
  return 1;
}

int mip_searchctx_clone(const mipsearchctx *src, mipsearchctx **out, detclock *clock) {
  *out = nullptr;
  if (!src) return 0;
  auto *c = static_cast<mipsearchctx *>(mem_alloc(sizeof(mipsearchctx)));
  if (!c) return VNTERR_NO_MEMORY;
  // The flat copy brings over all plain settings at once. The order matters: owned pointers are
  // cleared next, then the per-node defaults are set, and only then are buffers allocated.
  std::memcpy(static_cast<void *>(c), src, sizeof(mipsearchctx));
  clear_owned(c);
  // The per-node part of a worker's context starts as a newly built
  // context's does.
  mipdata_searchctx_node_defaults(c);
  const tmparraycache *tc = src->tmp_cache;
  const int32_t ncols = src->ncols;
  // Needed only to free a partly built context; the cache's column count is preferred to the
  // context's own.
  const int32_t ncolsext = tc ? tc->ncols : ncols;
  const int32_t fcap = src->frac_cap;
  int st = 0;
  bool ok = true;
  // The cache is built from the source's dimensions; its contents are not copied.
  if (tc) ok = mip_tmp_cache_create(&c->tmp_cache, tc->nrows, tc->ncols, tc->nsos) == 0;
  if (ok) {
    c->bdchg_a = copy_list(src->bdchg_a, true, &st, clock);
    c->bdchg_b = copy_list(src->bdchg_b, false, &st, clock);
    c->bdchg_c = copy_list(src->bdchg_c, true, &st, clock);
    // Lists a and c must exist in the clone even when the source has none, while b may be null if
    // it is null in the source.
    ok = st == 0 && c->bdchg_a && c->bdchg_c && (!src->bdchg_b || c->bdchg_b);
  }
  if (ok && src->bdchg_ind) {
    // This list starts empty and takes over only the capacity of the source's list.
    c->bdchg_ind = mip_bdchg_new(&st);
    ok = c->bdchg_ind && mip_bdchg_reserve(c->bdchg_ind, mip_bdchg_capacity(src->bdchg_ind)) == 0;
  }
  // Candidate buffers of the source's capacity with its values; the other
  // buffers of the same sizes, not filled.
  ok = ok && dup_n(&c->frac_cols, src->frac_cols, fcap) && dup_n(&c->frac_vals, src->frac_vals, fcap) &&
       dup_n(&c->fracvec_3, src->fracvec_3, fcap) && dup_n(&c->fracvec_4, src->fracvec_4, fcap) &&
       alloc_like(&c->fracvec_1, src->fracvec_1, fcap, false) &&
       alloc_like(&c->fracvec_2, src->fracvec_2, fcap, false) &&
       alloc_like(&c->rowvec_1, src->rowvec_1, src->nrowcap, false) &&
       alloc_like(&c->rowvec_2, src->rowvec_2, src->nrowcap, false) &&
       alloc_like(&c->colwork, src->colwork, ncols, false) && alloc_like(&c->col_mark, src->col_mark, ncols, false) &&
       alloc_like(&c->colvec_1, src->colvec_1, ncols, true) && alloc_like(&c->colvec_2, src->colvec_2, ncols, true) &&
       alloc_like(&c->colvec_3, src->colvec_3, ncols, true) && alloc_like(&c->col_flags, src->col_flags, ncols, true) &&
       alloc_like(&c->node_x, src->node_x, ncols, true) &&
       alloc_like(&c->row_list_1, src->row_list_1, src->row_list_cap, false) &&
       alloc_like(&c->row_list_2, src->row_list_2, src->row_list_cap, false) &&
       alloc_like(&c->col_list_1, src->col_list_1, src->col_list_cap, false) &&
       alloc_like(&c->col_list_2, src->col_list_2, src->col_list_cap, false) &&
       alloc_like(&c->rowcol_work, src->rowcol_work, int64_t(tc ? tc->nrows : 0) + ncols, false) &&
       dup_n(&c->col_priority, src->col_priority, ncols) && dup_n(&c->col_direction, src->col_direction, ncols);
  // One exit serves every failure: the chain above stops at the first failed allocation, and the
  // members it did not reach are still null from clear_owned.
  if (!ok) {
    mipdata_searchctx_free(&c, ncolsext, clock);
    return VNTERR_NO_MEMORY;
  }
  // The marks were allocated without values, so each column is set to -1 here.
  if (c->col_mark)
    for (int32_t j = 0; j < ncols; ++j) c->col_mark[j] = -1;
  // With 100 columns and a candidate capacity of 20 the charge is 400 + 20 + 1 = 421.
  detclock_charge(clock, 4 * uint64_t(ncols > 0 ? ncols : 0) + uint64_t(fcap > 0 ? fcap : 0) + 1);
  *out = c;
  return 0;
}

int mip_packlayout_clone(const nodepacklayout *src, mipdata *m, detclock *clock) {
  // The old layout is freed before src is read, so src must not be the layout m already holds.
  mipdata_packlayout_free(&m->packlayout);
  if (!src) return 0;
  auto *p = static_cast<nodepacklayout *>(mem_alloc(sizeof(nodepacklayout)));
  if (!p) return VNTERR_NO_MEMORY;
  std::memcpy(static_cast<void *>(p), src, sizeof(nodepacklayout));
  const int32_t n = src->ncols;
  // The class ends fix the sizes of the per-class arrays (classes 3..11
  // small-range integers, class 12 explicit, class 2 binaries).
  const int64_t nsmall = src->classend ? int64_t(src->classend[12]) - src->classend[3] : 0;
  // With classsize[12] = 4 and classsize[2] = 10 this gives 2 * 4 + 3 * 10 = 38 entries.
  const int64_t nscratch = src->classsize ? 2 * int64_t(src->classsize[12]) + 3 * int64_t(src->classsize[2]) : 0;
  // Cleared for the same reason as in clear_owned: the failure path below frees p, which must by
  // then hold only its own arrays. The scratch values stay null with capacity 0, and the keys
  // start empty.
  p->classend = p->classsize = p->classwords = p->order = p->colpos = nullptr;
  p->rootlb = p->rootrange = p->lowoff = p->upoff = p->scratchpos = p->scratchvals = p->kindcode = nullptr;
  p->codekind = nullptr;
  p->scratch = nullptr;
  p->scratchcap = 0;
  p->keys = nodepackkeys{};
  int st = 0;
  const bool ok = dup_n(&p->classend, src->classend, 14) && dup_n(&p->classsize, src->classsize, 14) &&
                  dup_n(&p->classwords, src->classwords, 14) && dup_n(&p->order, src->order, n) &&
                  dup_n(&p->colpos, src->colpos, n) && dup_n(&p->rootlb, src->rootlb, nsmall) &&
                  dup_n(&p->rootrange, src->rootrange, nsmall) && dup_n(&p->lowoff, src->lowoff, nsmall) &&
                  dup_n(&p->upoff, src->upoff, nsmall) && dup_n(&p->scratchpos, src->scratchpos, nscratch) &&
                  dup_n(&p->kindcode, src->kindcode, 256) && dup_n(&p->codekind, src->codekind, 3) &&
                  (p->scratch = mip_bdchg_new(&st)) != nullptr;
  if (!ok) {
    mipdata_packlayout_free(&p);
    return VNTERR_NO_MEMORY;
  }
  detclock_charge(clock, 2 * uint64_t(n > 0 ? n : 0) + uint64_t(nsmall) + 300);
  // Attached only when complete, so m never refers to a partly copied layout.
  m->packlayout = p;
  return 0;
}

// Releases the context, the layout and the holder itself; other members of the holder are not
// freed here.
void mip_worker_mipdata_free(mipdata **m, int32_t ncolsext, detclock *clock) {
  if (!m || !*m) return;
  mipdata_searchctx_free(&(*m)->searchctx, ncolsext, clock);
  mipdata_packlayout_free(&(*m)->packlayout);
  mem_free(m);
}

int mip_worker_clone_create(vntenv *parent, vntlp *lp, const mipdata *src, vntenv *wenv, vntlp **clone, mipdata **wmip,
                            int index, int openlog) {
  *clone = nullptr;
  *wmip = nullptr;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  // The result is ignored because a clone works without a log. Opening it before the copy lets
  // messages of the copying reach it too.
  if (openlog) mip_clone_log_open(parent, wenv, lp, index);
  int st = 0;
  vntlp *c = VNTcloneprob(wenv, lp, &st);
  // The minus sign marks a failure that was already reported, for example -1001 for lack of
  // memory, whereas the later failures return positive codes.
  if (!c) return -(st ? st : VNTERR_NO_MEMORY);
  if ((st = mip_lplink_create(c, lp->nodelink)) != 0) {
    VNTfreeprob(wenv, &c);
    return st;
  }
  c->probtype = lp->probtype;
  c->self2 = lp->self2;
  if (!src) src = lp->mip;
  // The copying work is charged to the worker's clock, not the parent's.
  detclock *clock = env_clock(wenv);
  const int32_t ncolsext = c->lpdata->ncolsext;
  // Zeroed memory leaves both parts null, so the holder can be freed after a failure in either
  // one.
  auto *m = static_cast<mipdata *>(mem_calloc(1, sizeof(mipdata)));
  if (!m) {
    VNTfreeprob(wenv, &c);
    return VNTERR_NO_MEMORY;
  }
  st = mip_searchctx_clone(src ? src->searchctx : nullptr, &m->searchctx, clock);
  if (st == 0) st = mip_packlayout_clone(src ? src->packlayout : nullptr, m, clock);
  if (st != 0) {
    mip_worker_mipdata_free(&m, ncolsext, clock);
    VNTfreeprob(wenv, &c);
    return st;
  }
  *clone = c;
  *wmip = m;
  return 0;
}

int mip_solclone_copy(vntenv *env, vntlp *lp, vntlp **out) {
  *out = nullptr;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  int st = 0;
  // prob_clone copies the stored data exactly, with its scale factors, the
  // quadratic objective and constraints and the node-QCP problem.
  vntlp *c = prob_clone(env, lp, &st);
  if (!c) return st ? st : VNTERR_NO_MEMORY;
  static const char kName[] = "solclone";
  // The name must be a heap block because the problem's name is released with mem_free. The size
  // of 9 bytes includes the terminator.
  char *nm = static_cast<char *>(mem_alloc(sizeof kName));
  if (!nm) {
    prob_free(env, &c);
    return VNTERR_NO_MEMORY;
  }
  std::memcpy(nm, kName, sizeof kName);
  mem_free(&c->lpdata->name);
  c->lpdata->name = nm;
  if (lp->basis) {
    st = lpopt_copy_start(env, lp, c);
    // A missing basis record is no failure: the copy is then returned without a start.
    if (st == ERR_NO_BASIS_RECORD) st = 0;
    if (st) {
      prob_free(env, &c);
      return st;
    }
  }
  *out = c;
  return 0;
}

int mip_solclone_solve(vntenv *env, vntlp *clone) {
  // The setting is changed on env itself, so anything else reading env during the solve sees 0. It
  // is restored whatever status the solve returns.
  const auto saved = env->gen->FASTMIP;
  env->gen->FASTMIP = 0;
  const int st = VNTdualopt(env, clone);
  env->gen->FASTMIP = saved;
  return st;
}
