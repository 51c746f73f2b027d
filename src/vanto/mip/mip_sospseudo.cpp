// SOS pseudo-costs of the solver state.
#include "mip/mip_sospseudo.h"

#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"

namespace {

// Header, then both arrays on 16-byte boundaries.
size_t header_size() { return (sizeof(sospseudocosts) + 15) & ~size_t(15); }
// Rounding to a multiple of 16 keeps the second array on a 16-byte offset: n = 3 needs 24 bytes
// and takes 32.
size_t array_size(int32_t n) { return (size_t(n) * sizeof(double) + 15) & ~size_t(15); }

// Leaves both cost arrays unset, so the caller must fill them for all n sets before use.
sospseudocosts *make(vntenv *env, int32_t n, int *status) {
  *status = 0;
  void *blk = mem_alloc(header_size() + 2 * array_size(n));
  if (!blk) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *p = static_cast<sospseudocosts *>(blk);
  // Must come before thr_lock_init, since clearing the header afterwards would wipe the lock. It
  // also starts the update counter at 0.
  std::memset(static_cast<void *>(p), 0, sizeof(sospseudocosts));
  char *a = static_cast<char *>(blk) + header_size();
  p->count = n;
  p->rcost = reinterpret_cast<double *>(a);
  p->lcost = reinterpret_cast<double *>(a + array_size(n));
  if (int st = thr_lock_init(env, &p->lock)) {
    mem_free(&blk);
    *status = st;
    return nullptr;
  }
  return p;
}

// costs must be one of p's own two arrays, as the range check uses p->count. With SOS_PC_NONE
// stored, a first value of 2.5 replaces it; a later 1.0 leaves 2.5 but still raises the counter.
void update(sospseudocosts *p, double *costs, int32_t set, double value) {
  if (!p || set < 0 || set >= p->count) return;
  thr_lock_scope hold(&p->lock);
  costs[set] = std::max(costs[set], value);
  ++p->updates;
}

}  // namespace

sospseudocosts *mipbr_create_sos_pseudocosts(vntenv *env, const vntlp *lp, int *status) {
  *status = 0;
  const sosdata *sos = lp && lp->lpdata ? lp->lpdata->sos : nullptr;
  // Null with status 0 means no sets, so callers tell this from a failure by *status alone.
  if (!sos || sos->count <= 0) return nullptr;
  sospseudocosts *p = make(env, sos->count, status);
  if (!p) return nullptr;
  std::fill(p->rcost, p->rcost + p->count, SOS_PC_NONE);
  std::fill(p->lcost, p->lcost + p->count, SOS_PC_NONE);
  env_charge(env, 2 * uint64_t(p->count) + 1);
  return p;
}

sospseudocosts *mipbr_clone_sos_pseudocosts(vntenv *env, const sospseudocosts *src, int *status) {
  *status = 0;
  if (!src) return nullptr;
  sospseudocosts *p = make(env, src->count, status);
  if (!p) return nullptr;
  std::copy(src->rcost, src->rcost + src->count, p->rcost);
  std::copy(src->lcost, src->lcost + src->count, p->lcost);
  env_charge(env, 2 * uint64_t(p->count) + 1);
  return p;
}

void mipbr_free_sos_pseudocosts(sospseudocosts **p) {
  if (!p || !*p) return;
  // The lock lies inside the block, so it has to be destroyed before the memory goes.
  thr_lock_destroy(&(*p)->lock);
  mem_free(p);
}

int32_t mipbr_sos_pseudocosts_count(const sospseudocosts *p) { return p ? p->count : 0; }

void mipbr_sos_pseudocost_update_r(sospseudocosts *p, int32_t set, double value) {
  if (p) update(p, p->rcost, set, value);
}
void mipbr_sos_pseudocost_update_l(sospseudocosts *p, int32_t set, double value) {
  if (p) update(p, p->lcost, set, value);
}

void mipbr_sos_pseudocosts_merge(sospseudocosts *main, sospseudocosts *worker, detclock *clock) {
  if (!main || !worker || main == worker || worker->updates <= 0) return;
  const int32_t n = std::min(main->count, worker->count);
  for (int32_t s = 0; s < n; ++s) {
    main->rcost[s] = std::max(main->rcost[s], worker->rcost[s]);
    main->lcost[s] = std::max(main->lcost[s], worker->lcost[s]);
  }
  // With main at 5 and the worker at 2, the worker gets 5 and main 6, so the worker's next pull
  // sees 6 > 5 and copies the merged costs.
  worker->updates = main->updates;
  ++main->updates;
  detclock_charge(clock, 4 * uint64_t(n) + 1);
}

void mipbr_sos_pseudocosts_pull(const sospseudocosts *main, sospseudocosts *worker, detclock *clock) {
  if (!main || !worker || main == worker || main->updates <= worker->updates) return;
  const int32_t n = std::min(main->count, worker->count);
  std::copy(main->rcost, main->rcost + n, worker->rcost);
  std::copy(main->lcost, main->lcost + n, worker->lcost);
  // Pulled costs are not the worker's own observations; at 0, merge skips this worker until its
  // next update.
  worker->updates = 0;
  detclock_charge(clock, 2 * uint64_t(n) + 1);
}

int mipbr_sos_pseudocosts_at_root(vntenv *env, mipstate *state, const vntlp *lp) {
  auto *p = static_cast<sospseudocosts *>(state->sospseudocosts);
  const sosdata *sos = lp->lpdata->sos;
  const int32_t n = sos ? sos->count : 0;
  // A record of matching size is kept with the costs it has learned.
  if (p && p->count == n) return 0;
  mipbr_free_sos_pseudocosts(&p);
  // p is a local copy, so freeing through it does not clear the state's own pointer.
  state->sospseudocosts = nullptr;
  int st = 0;
  state->sospseudocosts = mipbr_create_sos_pseudocosts(env, lp, &st);
  return st;
}
