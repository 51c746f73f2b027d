// Thread copies of the MIP solver state: the shared slots, the clone, and
// the delta, merge and refresh of a worker against the main state.
#include "mip/mip_threadcopy.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/util_hash.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_conflict.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_kappa.h"
#include "mip/mip_localrows.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_pool.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sospseudo.h"
#include "mip/mip_tree.h"
#include "problem/prob_lp.h"

namespace {

constexpr int kNumCounters = 5;  // the additive int64 search counters

// What a copy keeps of itself: its flags and the snapshot of its additive
// figures taken at the last refresh (or at the clone).
struct mipcopyrec {
  int32_t flags = 0;
  int32_t fresh = 0;    // a snapshot waits for its delta
  int32_t pending = 0;  // a delta waits for its merge
  int64_t counters[kNumCounters] = {};
  double accumulated = 0.0;
  int64_t lpstats[3][MIP_NUM_LPSETTINGS] = {};
  int64_t incchanges = 0;
  int64_t sepsucc[MIP_NUM_CUTTYPES] = {};
  int64_t sepfail[MIP_NUM_CUTTYPES] = {};
  pseudocosts *pc = nullptr;
  kappastats kappa{};  // the figures only (its lock is never made)
  void *heur = nullptr;
};

mipcopyrec *rec_of(const mipstate *s) { return static_cast<mipcopyrec *>(s->threadcopy); }

mipcopyrec *ensure_rec(mipstate *s) {
  if (!s->threadcopy) {
    void *p = mem_calloc(1, sizeof(mipcopyrec));
    if (!p) return nullptr;
    s->threadcopy = new (p) mipcopyrec{};
  }
  return rec_of(s);
}

int64_t *const *counter_fields(mipstate *s, int64_t **out) {
  out[0] = &s->nodes;
  out[1] = &s->nodescreated;
  out[2] = &s->lpticks;
  out[3] = &s->itcnt;
  out[4] = &s->sbitcnt;
  return out;
}

int64_t *lpstat_row(mipstate *s, int k) { return k == 0 ? s->lpsolves : k == 1 ? s->lpticksper : s->lpitsper; }

bool valid_slot(int k) { return k >= 0 && k < MIP_NUM_SHAREDSLOTS; }

mipsharedslot *owner_slot(const mipstate *s, int k) {
  auto *sl = const_cast<mipsharedslot *>(&s->slots[k]);
  return sl->owner ? sl->owner : sl;
}

void *load_object(const mipsharedslot *sl) { return __atomic_load_n(&sl->object, __ATOMIC_ACQUIRE); }
void store_object(mipsharedslot *sl, void *obj) { __atomic_store_n(&sl->object, obj, __ATOMIC_RELEASE); }

void slot_lock(mipsharedslot *sl) {
  if (sl->made) pthread_mutex_lock(&sl->mutex);
}
void slot_unlock(mipsharedslot *sl) {
  if (sl->made) pthread_mutex_unlock(&sl->mutex);
}

void free_object(mip_slot_release_fn release, void *obj, detclock *clock) {
  if (!obj) return;
  if (release) {
    release(obj, clock);
  } else {
    mem_free(&obj);
  }
}

// Copies n entries of src into a new block (null source: null, true).
template <class T> bool copy_array(T **dst, const T *src, size_t n, uint64_t *bytes) {
  *dst = nullptr;
  if (!src) return true;
  *dst = static_cast<T *>(mem_alloc(sizeof(T) * (n > 0 ? n : 1)));
  if (!*dst) return false;
  if (n) std::memcpy(*dst, src, sizeof(T) * n);
  *bytes += sizeof(T) * n;
  return true;
}

// The row-wise row count, which sizes the per-row arrays of the state.
size_t rw_rows(const mipstate *s) { return s->rwnrows > 0 ? size_t(s->rwnrows) : 0; }

void copy_global_bounds(mipstate *dst, const mipstate *src, int withrows, detclock *clock) {
  if (!dst->globallb || !dst->globalub || !src->globallb || !src->globalub) return;
  size_t n = size_t(std::min(dst->ncols, src->ncols));
  if (withrows && dst->nrows == src->nrows) n += size_t(src->nrows);
  std::memcpy(dst->globallb, src->globallb, sizeof(double) * n);
  std::memcpy(dst->globalub, src->globalub, sizeof(double) * n);
  detclock_charge(clock, 4 * uint64_t(n) + 1);
}

void lock_pc(void *p) {
  if (p) thr_lock_acquire(&static_cast<pseudocosts *>(p)->lock);
}
void unlock_pc(void *p) {
  if (p) thr_lock_release(&static_cast<pseudocosts *>(p)->lock);
}

// The worker's solutions go into the main search pool (in the order the
// worker found them; the pool's own rules decide what it keeps) and leave
// the worker's pool, whose solution count keeps them as inherited. The
// first failing insertion's status.
//
// Populate stops at its solution limit. The workers find theirs side by
// side, so the solutions a worker brings once the main pool's total has
// reached the limit are dropped, as if the search had stopped before it
// found them. *lost tells that the worker's best solution was among them
// (then its incumbent does not replace the main one either: the pool
// keeps the incumbent and never more solutions than the limit).
int merge_pools(vntenv *env, vntlp *lp, mipstate *main, mipstate *worker, bool *lost) {
  *lost = false;
  auto *mp = static_cast<solnpool *>(main->searchpool);
  auto *wp = static_cast<solnpool *>(worker->searchpool);
  if (!mp || !wp || mp == wp || wp->count == 0 || mp->ncols != wp->ncols) return 0;
  vntlp *plp = lp ? lp : mp->lp;
  int st = 0;
  int32_t moved = 0;
  const int phase = mip_populate_phase(env);
  const int64_t limit = phase == 1 || phase == 2 ? env->mip->POPULATELIM : INT64_MAX;
  const double sense = mp->objsen < 0 ? -1.0 : 1.0;
  double kept = 1e75, dropped = 1e75;  // best objectives, minimisation form
  {
    thr_lock_scope g(&wp->lock);
    for (int32_t i = 0; i < wp->count && !st; ++i, ++moved) {
      const double z = wp->sols[i][wp->ncols];
      if (pool_total(mp) >= limit) {
        dropped = std::min(dropped, sense * z);
        continue;
      }
      kept = std::min(kept, sense * z);
      int outcome = 0;
      st = pool_insert(env, plp, mp, wp->sols[i], 0, 0, z, &outcome);
    }
    for (int32_t i = 0; i < wp->count; ++i) {
      util_hash_remove(wp->index, i);
      mem_free(&wp->sols[i]);
    }
    wp->count = 0;
    wp->incumbent_first = 0;
  }
  mem_free(&wp->mean);
  wp->inherited += moved;
  detclock_charge(env_clock(env), uint64_t(moved) + 1);
  *lost = dropped < kept;
  return st;
}

// The worker's snapshot of its own additive figures, taken right after a
// refresh (or the clone). 0 or 1001.
int take_snapshot(vntenv *env, const vntlp *lp, mipstate *w) {
  mipcopyrec *r = ensure_rec(w);
  if (!r) return VNTERR_NO_MEMORY;
  int64_t *c[kNumCounters];
  counter_fields(w, c);
  for (int i = 0; i < kNumCounters; ++i) r->counters[i] = *c[i];
  r->accumulated = w->accumulated;
  for (int k = 0; k < 3; ++k) std::memcpy(r->lpstats[k], lpstat_row(w, k), sizeof(r->lpstats[k]));
  r->incchanges = w->incumbent ? mip_incumbent_change_count(w->incumbent) : 0;
  std::memcpy(r->sepsucc, w->sepsucc, sizeof(r->sepsucc));
  std::memcpy(r->sepfail, w->sepfail, sizeof(r->sepfail));
  auto *pc = static_cast<pseudocosts *>(w->pseudocosts);
  if (r->pc && (!pc || r->pc->ncols != pc->ncols)) mipbr_free_pseudocosts(&r->pc);
  if (pc && !r->pc) {
    if (int st = mipbr_clone_pseudocosts(env, &r->pc, lp, pc)) return st;
  } else if (pc) {
    mipbr_pseudocosts_copy(pc, r->pc, env_clock(env));
  }
  if (const auto *k = static_cast<const kappastats *>(w->kappa)) {
    r->kappa.maximum = k->maximum;
    r->kappa.calls = k->calls;
    r->kappa.measured = k->measured;
    r->kappa.stable = k->stable;
    r->kappa.suspicious = k->suspicious;
    r->kappa.unstable = k->unstable;
    r->kappa.illposed = k->illposed;
  }
  if (w->heurops)
    if (int st = w->heurops->snapshot(env, &r->heur, w)) return st;
  r->fresh = 1;
  r->pending = 0;
  return 0;
}

}  // namespace

// ---- shared slots -----------------------------------------------------------------------

void *mip_shared_object(const mipstate *s, int slot) {
  if (!s || !valid_slot(slot)) return nullptr;
  // Read on every use by every thread: no lock, the pointer is written
  // atomically (under the slot's mutex).
  return load_object(owner_slot(s, slot));
}

int32_t mip_shared_holders(const mipstate *s, int slot) {
  if (!s || !valid_slot(slot)) return 0;
  mipsharedslot *sl = owner_slot(s, slot);
  slot_lock(sl);
  const int32_t n = sl->object ? sl->refcount : 0;
  slot_unlock(sl);
  return n;
}

bool mip_shared_borrowed(const mipstate *s, int slot) { return s && valid_slot(slot) && s->slots[slot].owner; }

void mip_shared_release(mipstate *s, int slot, detclock *clock) {
  if (!s || !valid_slot(slot)) return;
  mipsharedslot *own = &s->slots[slot];
  mipsharedslot *sl = owner_slot(s, slot);
  void *obj = nullptr;
  mip_slot_release_fn release = nullptr;
  slot_lock(sl);
  // An owner lets go of its own reference once; its copies each of theirs.
  const bool holds = own != sl || sl->ownerheld;
  if (own == sl) sl->ownerheld = 0;
  if (sl->object && holds) {
    if (--sl->refcount <= 0) {
      obj = sl->object;
      release = sl->release;
      store_object(sl, nullptr);
      sl->release = nullptr;
      sl->refcount = 0;
    }
  }
  slot_unlock(sl);
  own->owner = nullptr;
  if (own != sl) {
    own->object = nullptr;
    own->refcount = 0;
  }
  free_object(release, obj, clock);
}

void mip_shared_attach(mipstate *dst, mipstate *src, int slot) {
  if (!dst || !src || dst == src || !valid_slot(slot)) return;
  mipsharedslot *sl = owner_slot(src, slot);
  if (owner_slot(dst, slot) == sl) return;
  mip_shared_release(dst, slot, nullptr);
  slot_lock(sl);
  const bool any = sl->object != nullptr;
  if (any) ++sl->refcount;
  slot_unlock(sl);
  if (any) dst->slots[slot].owner = sl;
}

void *mip_shared_offer(mipstate *s, int slot, void *obj, mip_slot_release_fn release, detclock *clock) {
  if (!s || !valid_slot(slot)) return nullptr;
  mipsharedslot *sl = owner_slot(s, slot);
  bool taken = false;
  slot_lock(sl);
  if (!sl->object) {
    store_object(sl, obj);
    sl->release = obj ? release : nullptr;
    sl->refcount = obj ? 1 : 0;
    sl->ownerheld = obj ? 1 : 0;
    taken = true;
  }
  void *inuse = sl->object;
  slot_unlock(sl);
  if (!taken) free_object(release, obj, clock);
  return inuse;
}

bool mip_shared_set(mipstate *s, int slot, void *obj, mip_slot_release_fn release, detclock *clock) {
  if (!s || !valid_slot(slot)) return false;
  mipsharedslot *sl = &s->slots[slot];
  if (!sl->owner) {
    slot_lock(sl);
    const bool lent = sl->object && sl->refcount > sl->ownerheld;
    slot_unlock(sl);
    if (lent) return false;
  }
  mip_shared_release(s, slot, clock);
  slot_lock(sl);
  store_object(sl, obj);
  sl->release = obj ? release : nullptr;
  sl->refcount = obj ? 1 : 0;
  sl->ownerheld = obj ? 1 : 0;
  slot_unlock(sl);
  return true;
}

int mip_state_copy_flags(const mipstate *s) {
  const mipcopyrec *r = s ? rec_of(s) : nullptr;
  return r ? r->flags : 0;
}

void mip_threadcopy_release(vntenv *env, mipstate *s) {
  if (!s) return;
  detclock *clock = env ? env_clock(env) : nullptr;
  for (int k = 0; k < MIP_NUM_SHAREDSLOTS; ++k) mip_shared_release(s, k, clock);
  if (mipcopyrec *r = rec_of(s)) {
    mipbr_free_pseudocosts(&r->pc);
    if (r->heur) s->heurops->free_snapshot(&r->heur);
    r->~mipcopyrec();
    mem_free(&s->threadcopy);
  }
  s->threadcopy = nullptr;
}

// ---- clone ------------------------------------------------------------------------------------

mipstate *mip_state_clone(vntenv *env, vntenv *copyenv, vntlp *lp, mipstate *src, int flags, int *status) {
  int st = 0;
  detclock *clock = env_clock(env);
  uint64_t bytes = 0, arrays = 0;
  const bool light = flags & MIP_COPY_LIGHT, nocuts = flags & MIP_COPY_NOCUTS;
  mipstate *c = mip_state_create(copyenv, lp, &st);
  if (!c) {
    *status = st;
    return nullptr;
  }
  auto fail = [&](int code) {
    mip_state_destroy(copyenv, &c);
    *status = code;
    err_report(env, status);
    return nullptr;
  };
  mipcopyrec *rec = ensure_rec(c);
  if (!rec) return fail(VNTERR_NO_MEMORY);
  rec->flags = flags;
  // Counters, applied cuts, node-LP setting statistics.
  mip_state_copy_stats(c, src, 0);
  c->nodesleft = src->nodesleft;
  // Cut switches and the probing level.
  for (int k = 0; k < MIP_NUM_CUTSWITCHES; ++k) c->cutsw[k] = nocuts ? -1 : src->cutsw[k];
  c->probe = src->probe;
  // Scalars.
  c->field13 = src->field13;
  c->mark = src->mark;
  c->miqcpstrat = src->miqcpstrat;
  c->miqcpdecided = src->miqcpdecided;
  c->nodenumbase = src->nodenumbase;
  c->firstnodecounter = src->firstnodecounter;
  c->rootvalue = src->rootvalue;
  c->maxcutrows = src->maxcutrows;
  c->maxcutnz = src->maxcutnz;
  c->estweight[0] = src->estweight[0];
  c->estweight[1] = src->estweight[1];
  c->runrec = src->runrec;
  c->incobj.store(src->incobj.load(std::memory_order_relaxed), std::memory_order_relaxed);
  c->field48 = src->field48;
  c->field25 = src->field25;
  c->ncolsext = src->ncolsext;
  c->ncols = src->ncols;
  c->nrows = src->nrows;
  c->nnz = src->nnz;
  c->globalinfeasible = src->globalinfeasible;
  c->finalstatus = src->finalstatus;
  // Best-bound tracker.
  if (src->bestbd) {
    if (light) {
      if ((c->bestbd = mip_bestbound_create(&st))) mip_bestbound_fill(c->bestbd, mip_bestbound_min(src->bestbd));
    } else {
      c->bestbd = mip_bestbound_create_child(src->bestbd, &st);
    }
    if (!c->bestbd) return fail(st ? st : VNTERR_NO_MEMORY);
  }
  // Incumbent store, linked to the copy and the problem.
  if (src->incumbent) {
    if ((st = mip_incumbent_store_copy(copyenv, &c->incumbent, src->incumbent))) return fail(st);
    if (light) mip_incumbent_clear_extra(c->incumbent);
    mip_incumbent_link_state(c->incumbent, c);
    mip_incumbent_link_problem(c->incumbent, lp);
  }
  // Search pool: one of the copy's own (when the problem keeps a pool) that
  // counts the source's solutions as inherited.
  if (auto *sp = static_cast<solnpool *>(src->searchpool); sp && lp->pool) {
    solnpool *wp = nullptr;
    if ((st = pool_create(&wp, copyenv, lp, POOL_WORKER))) return fail(st);
    if (wp) {
      wp->env = copyenv;
      wp->lp = lp;
      thr_lock_scope g(&sp->lock);
      wp->inherited = int32_t(pool_total(sp));
      c->searchpool = wp;
    }
  }
  // Heuristic counters and statistics.
  if (src->heurops)
    if ((st = src->heurops->copy(copyenv, c, src))) return fail(st);
  // Row-wise copy and the root structure: MIP presolve copies its records
  // and takes its references to the implication table and the dominance
  // lists itself.
  if (src->structops)
    if ((st = src->structops->clone(env, c, src))) return fail(st);
  // Incumbent bound table.
  if (src->incbounds) {
    incumbentbounds *ib = nullptr;
    if ((st = mipbr_incumbent_bounds_clone(copyenv, &ib, static_cast<incumbentbounds *>(src->incbounds))))
      return fail(st);
    c->incbounds = ib;
  }
  // Global bounds and column types (the sizes the source was set up with).
  const size_t nn = size_t(src->ncols) + size_t(src->nrows);
  if (src->globallb && src->globalub) {
    if (!copy_array(&c->globallb, src->globallb, nn, &bytes) || !copy_array(&c->globalub, src->globalub, nn, &bytes))
      return fail(VNTERR_NO_MEMORY);
    arrays += 2;
  }
  if (src->ctype && src->ctypeslack) {
    if (!copy_array(&c->ctype, src->ctype, size_t(src->ncols), &bytes) ||
        !copy_array(&c->ctypeslack, src->ctypeslack, nn, &bytes))
      return fail(VNTERR_NO_MEMORY);
    arrays += 2;
  }
  // Cut pools and separator slots: none without cuts; a light copy has
  // pools of its own and leaves the networks.
  if (!nocuts) {
    if (src->cutops)
      if ((st = src->cutops->clone(copyenv, c, src, !light))) return fail(st);
    mip_shared_attach(c, src, MIP_SLOT_ENUMCOVER);
    if (!light) mip_shared_attach(c, src, MIP_SLOT_MCF);
  }
  // Local rows: a worker of the search names them by the positions of the
  // store of its source, so nodes keep them from worker to worker.
  if (!light) mip_localrows_share(c, src);
  // Node tree: one of the copy's own with the source's settings, linked to
  // the source's tree (a light copy's tree keeps no link).
  if (src->tree) {
    const auto *from = static_cast<const miptree *>(src->tree);
    const auto mb = [](double bytes) { return bytes >= 1e69 ? bytes : bytes / 1048576.0; };
    miptree *t = nullptr;
    st = mip_tree_create(copyenv, &t, 0, from->nodesel, from->varsel, mb(from->nodememlimit), mb(from->treememlimit));
    c->tree = t;
    if (!st) st = mip_tree_set_nodefiles(copyenv, t, from->nfmode, from->workdir);
    if (st) return fail(st);
    t->bbinterval = from->bbinterval;
    if (!light) t->parent = const_cast<miptree *>(from);
  }
  mip_shared_attach(c, src, MIP_SLOT_ROWCLASSES);
  mip_shared_attach(c, src, MIP_SLOT_VARLOCKS);
  // Pseudo-costs and SOS pseudo-costs.
  if (src->pseudocosts) {
    pseudocosts *pc = nullptr;
    if ((st = mipbr_clone_pseudocosts(copyenv, &pc, lp, static_cast<pseudocosts *>(src->pseudocosts)))) return fail(st);
    c->pseudocosts = pc;
  }
  if (src->sospseudocosts) {
    c->sospseudocosts = mipbr_clone_sos_pseudocosts(copyenv, static_cast<const sospseudocosts *>(src->sospseudocosts),
                                                    &st);
    if (!c->sospseudocosts) return fail(st ? st : VNTERR_NO_MEMORY);
  }
  // Implication table and dominance lists published without the root
  // structure of MIP presolve (which took its own above: a reference with
  // MIP_COPY_SHAREIMPL, else a copy the copy owns). A table this layer
  // cannot copy is read through a reference by every copy kind.
  if (!mip_shared_object(c, MIP_SLOT_IMPLTABLE)) mip_shared_attach(c, src, MIP_SLOT_IMPLTABLE);
  if (!light && !c->slots[MIP_SLOT_DOMINANCE].owner) mip_shared_attach(c, src, MIP_SLOT_DOMINANCE);
  mip_shared_attach(c, src, MIP_SLOT_PARTITIONROWS);
  mip_shared_attach(c, src, MIP_SLOT_ROOTREDCOSTS);
  // Per-row doubles and row marks (one per row of the row-wise copy).
  const size_t rows = rw_rows(src);
  if (!copy_array(&c->rowimpact, src->rowimpact, rows, &bytes) ||
      !copy_array(&c->rowmarks, src->rowmarks, rows, &bytes))
    return fail(VNTERR_NO_MEMORY);
  arrays += (src->rowimpact != nullptr) + (src->rowmarks != nullptr);
  // Start vectors.
  if (src->nstartvecs > 0 && src->startvecs) {
    c->startvecs = static_cast<double **>(mem_calloc(size_t(src->nstartvecs), sizeof(double *)));
    if (!c->startvecs) return fail(VNTERR_NO_MEMORY);
    for (int32_t i = 0; i < src->nstartvecs; ++i) {
      if (!copy_array(&c->startvecs[i], src->startvecs[i], size_t(src->ncols), &bytes)) return fail(VNTERR_NO_MEMORY);
      c->nstartvecs = i + 1;
      ++arrays;
    }
  }
  // Separation counters.
  std::memcpy(c->sepsucc, src->sepsucc, sizeof(c->sepsucc));
  std::memcpy(c->sepfail, src->sepfail, sizeof(c->sepfail));
  // Conflict store.
  if (src->conflicts) {
    conflictstore *cs = nullptr;
    if ((st = mipbr_conflictstore_clone(copyenv, &cs, static_cast<conflictstore *>(src->conflicts)))) return fail(st);
    c->conflicts = cs;
  }
  // Node log: a light copy has its own, any other copy shares the source's.
  if (light) {
    nodeloghandle *h = nullptr;
    if ((st = mip_nodelog_create(copyenv, lp, &h, nullptr))) return fail(st);
    c->nodelog = h;
  } else if (src->nodelog) {
    nodeloghandle *h = nullptr;
    if ((st = mip_nodelog_attach(&h, static_cast<const nodeloghandle *>(src->nodelog)))) return fail(st);
    c->nodelog = h;
  }
  // Condition statistics.
  if (src->kappa) {
    kappastats *k = mip_kappa_copy(copyenv, static_cast<const kappastats *>(src->kappa), &st);
    if (!k) return fail(st ? st : VNTERR_NO_MEMORY);
    auto *old = static_cast<kappastats *>(c->kappa);
    mip_kappa_free(&old);
    c->kappa = k;
  }
  detclock_charge(clock, bytes / 4 + arrays + 98);
  if ((st = take_snapshot(copyenv, lp, c))) return fail(st);
  *status = 0;
  return c;
}

// ---- delta, merge, refresh -----------------------------------------------------------------

void mip_state_delta(vntenv *env, mipstate *main, mipstate *worker, mipsearchctx *ctx) {
  (void)ctx;  // the conflicts a worker merges are those past its shared prefix
  if (!main || !worker || main == worker) return;
  mipcopyrec *r = rec_of(worker);
  if (!r || !r->fresh) return;
  detclock *clock = env_clock(env);
  int64_t *c[kNumCounters];
  counter_fields(worker, c);
  for (int i = 0; i < kNumCounters; ++i) *c[i] -= r->counters[i];
  worker->accumulated -= r->accumulated;
  for (int k = 0; k < 3; ++k) {
    int64_t *row = lpstat_row(worker, k);
    for (int i = 0; i < MIP_NUM_LPSETTINGS; ++i) row[i] -= r->lpstats[k][i];
  }
  // (A worker that shares the main store has no count of its own.)
  if (worker->incumbent && worker->incumbent != main->incumbent) mip_incumbent_delta(worker->incumbent, r->incchanges);
  mipbr_pseudocosts_subtract(r->pc, static_cast<pseudocosts *>(worker->pseudocosts), clock);
  if (r->heur) worker->heurops->delta(r->heur, worker);
  for (int t = 0; t < MIP_NUM_CUTTYPES; ++t) {
    worker->sepsucc[t] -= r->sepsucc[t];
    // After a success the worker's failure streak is the one that counts:
    // it travels as its complement (negative), which the merge takes as is.
    if (worker->sepsucc[t] > 0) {
      worker->sepfail[t] = ~worker->sepfail[t];
    } else {
      worker->sepfail[t] -= r->sepfail[t];
    }
  }
  mip_kappa_delta(&r->kappa, static_cast<kappastats *>(worker->kappa));
  detclock_charge(clock, 3 * uint64_t(MIP_NUM_CUTTYPES) + 1);
  r->fresh = 0;
  r->pending = 1;
}

int mip_state_merge(vntenv *env, vntlp *lp, mipstate *main, mipstate *worker, mipsearchctx *ctx, int withrows) {
  if (!main || !worker || main == worker) return 0;
  mipcopyrec *r = rec_of(worker);
  const bool pending = r && r->pending;
  detclock *clock = env_clock(env);
  uint64_t ticks = 0;
  int st = 0;
  // Everything below writes into the main state: one worker at a time.
  thr_lock_scope guard(&main->lock);
  if (main->incbounds && worker->incbounds)
    mipbr_incumbent_bounds_merge(static_cast<incumbentbounds *>(main->incbounds),
                                 static_cast<incumbentbounds *>(worker->incbounds), withrows, clock);
  if (pending) mip_kappa_merge(static_cast<kappastats *>(main->kappa), static_cast<const kappastats *>(worker->kappa));
  bool lost = false;
  st = merge_pools(env, lp, main, worker, &lost);
  if (main->incumbent && worker->incumbent && worker->incumbent != main->incumbent && !lost) {
    // Without a delta the worker's change count is no increase.
    if (!pending) worker->incumbent->changes.store(0, std::memory_order_relaxed);
    if (mip_incumbent_merge(worker->incumbent, main->incumbent, env, nullptr)) {
      main->estweight[0] = worker->estweight[0];
      main->estweight[1] = worker->estweight[1];
      copy_global_bounds(main, worker, withrows, clock);
    }
  }
  if (pending) {
    if (worker->heurops) worker->heurops->merge(main, worker, r->heur);
    int64_t *mc[kNumCounters], *wc[kNumCounters];
    counter_fields(main, mc);
    counter_fields(worker, wc);
    for (int i = 0; i < kNumCounters; ++i) *mc[i] += *wc[i];
    main->accumulated += worker->accumulated;
    for (int k = 0; k < 3; ++k) {
      int64_t *m = lpstat_row(main, k);
      const int64_t *w = lpstat_row(worker, k);
      for (int i = 0; i < MIP_NUM_LPSETTINGS; ++i) m[i] += w[i];
    }
  }
  main->mark = std::max(main->mark, worker->mark);
  if (pending && main->pseudocosts && worker->pseudocosts) {
    lock_pc(main->pseudocosts);
    mipbr_pseudocosts_merge(static_cast<pseudocosts *>(main->pseudocosts),
                            static_cast<const pseudocosts *>(worker->pseudocosts), clock);
    unlock_pc(main->pseudocosts);
  }
  if (main->sospseudocosts && worker->sospseudocosts) {
    auto *ms = static_cast<sospseudocosts *>(main->sospseudocosts);
    thr_lock_scope g(&ms->lock);
    mipbr_sos_pseudocosts_merge(ms, static_cast<sospseudocosts *>(worker->sospseudocosts), clock);
  }
  if (mip_substat_is_set(&worker->trouble)) mip_substat_copy(&main->trouble, &worker->trouble);
  main->runrec.restartmark = std::max(main->runrec.restartmark, worker->runrec.restartmark);
  main->runrec.restartthreshold = std::min(main->runrec.restartthreshold, worker->runrec.restartthreshold);
  if (withrows && main->rowmarks && worker->rowmarks) {
    const size_t rows = std::min(rw_rows(main), rw_rows(worker));
    for (size_t i = 0; i < rows; ++i) {
      int32_t v = main->rowmarks[i];
      for (int shift : {6, 9}) {
        const int32_t a = (v >> shift) & 7, b = (worker->rowmarks[i] >> shift) & 7;
        v = (v & ~(7 << shift)) | (std::min(a, b) << shift);
      }
      main->rowmarks[i] = v;
    }
    ticks += 6 * uint64_t(rows);
  }
  if (pending) {
    for (int t = 0; t < MIP_NUM_CUTTYPES; ++t) {
      main->sepsucc[t] += worker->sepsucc[t];
      main->sepfail[t] = worker->sepfail[t] < 0 ? ~worker->sepfail[t] : main->sepfail[t] + worker->sepfail[t];
    }
    ticks += 4 * uint64_t(MIP_NUM_CUTTYPES);
    if (!st && main->conflicts && worker->conflicts) {
      auto *wcs = static_cast<conflictstore *>(worker->conflicts);
      // The worker's watch lets go of the conflicts past the shared prefix
      // first: the merge may truncate them and the refresh then put the
      // main store's conflicts at their places, which a watch still
      // indexing the old ones would read with stale positions. Kept ones
      // are indexed anew at the next propagation.
      if (auto *watch = ctx ? static_cast<conflictwatch *>(ctx->conflict_work) : nullptr)
        mipbr_conflictwatch_drop_own(wcs, watch, clock);
      st = mipbr_conflictstore_merge_up(static_cast<conflictstore *>(main->conflicts), wcs, clock);
    }
    r->pending = 0;
  }
  detclock_charge(clock, ticks + 1);
  return st;
}

int mip_state_refresh(vntenv *env, vntlp *lp, mipstate *main, mipstate *worker, mipsearchctx *ctx, int withrows,
                      mipconflictrefresh conflicts) {
  if (!main || !worker || main == worker) return 0;
  detclock *clock = env_clock(env);
  int st = 0;
  {
    // What merges write is read under the main state's lock.
    thr_lock_scope guard(&main->lock);
    if (main->incbounds && worker->incbounds)
      mipbr_incumbent_bounds_pull(static_cast<incumbentbounds *>(main->incbounds),
                                  static_cast<incumbentbounds *>(worker->incbounds), withrows, clock);
    if (main->incumbent && worker->incumbent && worker->incumbent != main->incumbent &&
        mip_incumbent_refresh(worker->incumbent, main->incumbent, env, nullptr)) {
      worker->estweight[0] = main->estweight[0];
      worker->estweight[1] = main->estweight[1];
      copy_global_bounds(worker, main, withrows, clock);
    } else if (worker->incumbent && worker->incumbent == main->incumbent) {
      // A worker sharing the main store fixes by the thresholds it pulled
      // at once (it takes up new incumbents itself, mip_incumbent_follow).
      mipbr_apply_incumbent_bounds(env, lp, worker);
    }
    if (worker->heurops) worker->heurops->refresh(main, worker);
    if (main->pseudocosts && worker->pseudocosts) {
      lock_pc(main->pseudocosts);
      mipbr_pseudocosts_copy(static_cast<const pseudocosts *>(main->pseudocosts),
                             static_cast<pseudocosts *>(worker->pseudocosts), clock);
      unlock_pc(main->pseudocosts);
    }
    if (main->sospseudocosts && worker->sospseudocosts) {
      auto *ms = static_cast<sospseudocosts *>(main->sospseudocosts);
      thr_lock_scope g(&ms->lock);
      mipbr_sos_pseudocosts_pull(ms, static_cast<sospseudocosts *>(worker->sospseudocosts), clock);
    }
    if (conflicts == mipconflictrefresh::with_rest && main->conflicts && worker->conflicts) {
      auto *watch = ctx ? static_cast<conflictwatch *>(ctx->conflict_work) : nullptr;
      st = mipbr_conflictstore_merge_down(static_cast<conflictstore *>(main->conflicts),
                                          static_cast<conflictstore *>(worker->conflicts), watch, clock);
    }
    if (!st) {
      worker->runrec.restartmark = main->runrec.restartmark;
      worker->runrec.restartthreshold = main->runrec.restartthreshold;
      worker->runrec.flags[0] = main->runrec.flags[0];
      worker->runrec.flags[1] = main->runrec.flags[1];
      int64_t *mc[kNumCounters], *wc[kNumCounters];
      counter_fields(main, mc);
      counter_fields(worker, wc);
      for (int i = 0; i < kNumCounters; ++i) *wc[i] = *mc[i];
      worker->nodesleft = main->nodesleft;
      worker->accumulated = main->accumulated;
      std::memcpy(worker->cutsapplied, main->cutsapplied, sizeof(worker->cutsapplied));
      for (int k = 0; k < 3; ++k)
        std::memcpy(lpstat_row(worker, k), lpstat_row(main, k), sizeof(int64_t) * MIP_NUM_LPSETTINGS);
      if (withrows && main->rowmarks && worker->rowmarks) {
        const size_t rows = std::min(rw_rows(main), rw_rows(worker));
        std::memcpy(worker->rowmarks, main->rowmarks, sizeof(int32_t) * rows);
        detclock_charge(clock, uint64_t(rows) + 1);
      }
      std::memcpy(worker->sepsucc, main->sepsucc, sizeof(worker->sepsucc));
      std::memcpy(worker->sepfail, main->sepfail, sizeof(worker->sepfail));
      mip_kappa_refresh(static_cast<const kappastats *>(main->kappa), static_cast<kappastats *>(worker->kappa));
      // The worker's pool counts the main pool's solutions as inherited
      // (its own went there at the merge): its total, which the populate
      // limit is tested on, is the main pool's plus what it finds.
      auto *mp = static_cast<solnpool *>(main->searchpool);
      auto *wp = static_cast<solnpool *>(worker->searchpool);
      if (mp && wp && mp != wp) {
        int64_t total = 0;
        {
          thr_lock_scope g(&mp->lock);
          total = pool_total(mp);
        }
        thr_lock_scope g(&wp->lock);
        wp->replaced = 0;
        wp->inherited = int32_t(std::min<int64_t>(total - wp->count, INT32_MAX));
      }
    }
  }
  if (st) return st;
  return take_snapshot(env, lp, worker);
}

int mip_state_refresh_conflicts(vntenv *env, mipstate *main, mipstate *worker, mipsearchctx *ctx) {
  if (!main || !worker || main == worker || !main->conflicts || !worker->conflicts) return 0;
  auto *watch = ctx ? static_cast<conflictwatch *>(ctx->conflict_work) : nullptr;
  return mipbr_conflictstore_merge_down_unlocked(static_cast<conflictstore *>(main->conflicts),
                                                 static_cast<conflictstore *>(worker->conflicts), watch,
                                                 env_clock(env));
}
