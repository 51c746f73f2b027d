// The cut pools and cut parts of a MIP solver state: made when the search
// is set up, freed with the state and copied with it through the functions
// the state carries for them (mipstate::cutops).
#include <algorithm>
#include <vector>

#include "base/env.h"
#include "cuts/cut_lp.h"
#include "cuts/cut_mcf.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_strengthen.h"
#include "mip/mip_cutloop.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"

namespace {

void free_state_pools(mipstate *s, detclock *clock) {
  auto *main = static_cast<cutpool *>(s->cutpool);
  auto *second = static_cast<cutpool *>(s->localcutpool);
  cut_pool_free(&main, clock);
  cut_pool_free(&second, clock);
  s->cutpool = s->localcutpool = nullptr;
  mip_shared_release(s, MIP_SLOT_ENUMCOVER, clock);
  mip_state_release_mcf_networks(s);
  for (void *&slot : s->cutparts) {
    auto *p = static_cast<cutpoolpart *>(slot);
    cut_pool_part_free(&p);
    slot = nullptr;
  }
}

int clone_state_pools(vntenv *env, mipstate *dst, mipstate *src, int link);

const mipcutops k_ops{free_state_pools, clone_state_pools};

}  // namespace

int cut_state_create_pools(vntenv *env, mipstate *s) {
  if (s->cutpool) return 0;
  s->cutops = &k_ops;
  cutpool *main = nullptr, *second = nullptr;
  int st = cut_pool_create(env, s->nrows, CUTKIND_LHS, &main);
  s->cutpool = main;
  if (!st) st = cut_pool_create(env, s->nrows, CUTKIND_NOINDEX, &second);
  s->localcutpool = second;
  // Purged cuts get a duplicate index: a cut purged or rejected again and
  // again is kept once.
  const int32_t kinds[3] = {CUTKIND_SCALED, CUTKIND_NOINDEX, CUTKIND_NOINDEX};
  for (int k = 0; k < 3 && !st; ++k) {
    cutpoolpart *p = nullptr;
    st = cut_pool_part_create(env, 50, 500, kinds[k], &p);
    s->cutparts[k] = p;
  }
  if (st) free_state_pools(s, env_clock(env));
  return st;
}

namespace {

// The pools and parts of a thread copy dst of src: copies of src's; with
// link, the second pool names src's as its origin and works on its shared
// part, and the main pool gets an outlet on src's main pool (a pool that
// shares nothing, src's main pool its origin). The copy of the main pool
// keeps its shared part until the branch and cut decides
// (cut_bc_sync_start): a deterministic worker's node cuts enter its own LP
// at once and reach src's pool through the outlet at the turns of the
// search (cut_pool_sync_worker), so that the order of the cut rows does not
// depend on timing; a worker of an opportunistic search merges straight
// into src's pool through the outlet. 0, 1001.
int clone_state_pools(vntenv *env, mipstate *dst, mipstate *src, int link) {
  detclock *clock = env_clock(env);
  dst->cutops = &k_ops;
  auto *smain = static_cast<cutpool *>(src->cutpool);
  auto *ssecond = static_cast<cutpool *>(src->localcutpool);
  cutpool *second = nullptr, *main = nullptr;
  int st = 0;
  if (ssecond) st = cut_pool_clone(env, ssecond, &second);
  dst->localcutpool = second;
  if (!st && smain) st = cut_pool_clone(env, smain, &main);
  dst->cutpool = main;
  if (st) return st;
  if (link) cut_pool_share(second, ssecond, 1);
  if (link && main) {
    if ((st = cut_pool_create(env, smain->creation, smain->threadkind, &main->outlet))) return st;
    cut_pool_share(main->outlet, smain, 0);
  }
  for (int k = 0; k < 3 && !st; ++k) {
    const auto *from = static_cast<const cutpoolpart *>(src->cutparts[k]);
    if (!from) continue;
    cutpoolpart *p = nullptr;
    st = cut_pool_part_create(env, 50, 500, from->kind, &p);
    dst->cutparts[k] = p;
    for (int32_t i = 0; !st && i < from->count; ++i)
      if (from->records[i].length >= 0) st = cut_pool_part_insert(p, &from->records[i], nullptr, nullptr, clock);
  }
  return st;
}

}  // namespace

void cut_bc_sync_start(mipstate *main, mipstate *worker, int direct, mipcutsync *pos) {
  auto *wp = static_cast<cutpool *>(worker->cutpool);
  if (direct && main != worker && wp && wp->outlet && wp->outlet->origin == main->cutpool) {
    // The outlet becomes the worker's pool: its LP carries the main pool's
    // merged cuts as rows, so its catch-up starts at their end.
    cutpool *out = wp->outlet;
    wp->outlet = nullptr;
    out->catchpos = cut_set_count(cut_pool_merged_set(out));
    cut_pool_free(&wp, nullptr);
    worker->cutpool = out;
  }
  cutsyncpos p{};
  cut_pool_sync_start(static_cast<const cutpool *>(main->cutpool), static_cast<const cutpool *>(worker->cutpool), &p);
  wp = static_cast<cutpool *>(worker->cutpool);
  pos->sentmark = wp ? wp->sent : 0;
  pos->recvmark = wp ? wp->received : 0;
  pos->mainpos = p.main;
  pos->workerpos = p.worker;
  // The copy holds the live cuts of each part: the common prefix is the
  // shorter of the two (a removed record in the main part shortens the copy).
  for (int k = 0; k < 3; ++k) {
    const auto *a = static_cast<const cutpoolpart *>(main->cutparts[k]);
    const auto *b = static_cast<const cutpoolpart *>(worker->cutparts[k]);
    pos->parts[k] = a && b ? std::min(a->count, b->count) : 0;
  }
}

int cut_bc_sync(vntenv *env, mipstate *main, mipstate *worker, mipcutsync *pos, int32_t *sent, int32_t *received) {
  if (sent) *sent = 0;
  if (received) *received = 0;
  if (!main || !worker || main == worker) return 0;
  detclock *clock = env_clock(env);
  auto *mp = static_cast<cutpool *>(main->cutpool);
  auto *wp = static_cast<cutpool *>(worker->cutpool);
  if (mp && wp && !wp->shared && wp->origin == mp) {
    // A worker merging straight into the main pool: the cuts the others
    // merged since its last merge; the counts since the last exchange.
    if (int st = cut_pool_merge_worker(mp, wp, &wp->catchpos, clock)) return st;
    if (sent) *sent = int32_t(wp->sent - pos->sentmark);
    if (received) *received = int32_t(wp->received - pos->recvmark);
    pos->sentmark = wp->sent;
    pos->recvmark = wp->received;
  } else if (mp && wp) {
    cutsyncpos p{pos->mainpos, pos->workerpos};
    if (int st = cut_pool_sync_worker(mp, wp, &p, sent, received, clock)) return st;
    pos->mainpos = p.main;
    pos->workerpos = p.worker;
  }
  for (int k = 0; k < 3; ++k) {
    auto *a = static_cast<cutpoolpart *>(main->cutparts[k]);
    auto *b = static_cast<cutpoolpart *>(worker->cutparts[k]);
    if (!a || !b) continue;
    if (int st = cut_pool_part_sync(a, b, &pos->parts[k], clock)) return st;
  }
  return 0;
}

int cut_bc_to_lp(vntenv *env, mipstate *s, vntlp *nodelp) {
  if (!s || !nodelp) return 0;
  return cut_pool_add_to_lp(env, nodelp, static_cast<cutpool *>(s->cutpool), 0);
}

int cut_bc_catch_up(vntenv *env, mipstate *s, vntlp *nodelp, int32_t *from) {
  auto *pool = s ? static_cast<cutpool *>(s->cutpool) : nullptr;
  if (!pool || !nodelp) return 0;
  if (int st = cut_pool_merge_part(pool, 0, from, nullptr, env_clock(env))) return st;
  return cut_pool_add_to_lp(env, nodelp, pool, 0);
}

bool cut_proof_strengthen(vntenv *env, mipstate *s, const char *ctype, int32_t *nz, double *rhs, int32_t *cols,
                          double *vals) {
  int code = CUTSTR_NONE;
  cut_strengthen(env, ctype, s->globallb, s->globalub, 3, nz, rhs, cols, vals, nullptr, &code);
  return code != CUTSTR_NONE;
}

int cut_proof_cut(vntenv *env, mipstate *s, int kind, int32_t level, int32_t nz, double rhs, const int32_t *cols,
                  const double *vals, const mipproofdest *dest) {
  auto *part = static_cast<cutpoolpart *>(s->cutparts[MIP_CUTPART_PURGED]);
  auto *pool = static_cast<cutpool *>(s->cutpool);
  if (nz == 0 || !(dest ? pool != nullptr : part != nullptr)) return 0;
  // The part normalises the arrays it is given: it gets copies.
  std::vector<int32_t> ind(cols, cols + nz);
  std::vector<double> val(vals, vals + nz);
  detclock *clock = env_clock(env);
  if (!dest) return cut_pool_part_add(part, kind, level, nz, 'L', rhs, ind.data(), val.data(), nullptr, nullptr, clock);
  // Straight into the pool and the LP: the cut is merged like a cut of a
  // separation pass, so the LP's cut rows stay the merged cuts in order.
  if (int st = cut_pool_add(pool, dest->thread, kind, level, nz, 'L', rhs, ind.data(), val.data(), nullptr, nullptr,
                            clock))
    return st;
  if (int st = cut_pool_merge_new(pool, dest->thread, clock)) return st;
  return cut_pool_add_to_lp(env, dest->lp, pool, dest->thread);
}
