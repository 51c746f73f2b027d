// The cut pools and cut parts of a MIP solver state: made when the search
// is set up, freed with the state. Installed in the state's hooks once,
// while the library loads (from cut_pool.cpp, which every user of pools
// links).
#include <mutex>

#include "base/env.h"
#include "cuts/cut_enumcover.h"
#include "cuts/cut_mcf.h"
#include "cuts/cut_pool.h"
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

int create_state_pools(vntenv *env, mipstate *s) {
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

// The pools and parts of a thread copy dst of src: copies of src's; with
// link, the main pool shares src's shared part and cut set, the second pool
// names src's as its origin. 0, 1001.
int clone_state_pools(vntenv *env, mipstate *dst, mipstate *src, int link) {
  detclock *clock = env_clock(env);
  auto *smain = static_cast<cutpool *>(src->cutpool);
  auto *ssecond = static_cast<cutpool *>(src->localcutpool);
  cutpool *second = nullptr, *main = nullptr;
  int st = 0;
  if (ssecond) st = cut_pool_clone(env, ssecond, &second);
  dst->localcutpool = second;
  if (!st && smain) st = cut_pool_clone(env, smain, &main);
  dst->cutpool = main;
  if (st) return st;
  if (link) {
    cut_pool_share(second, ssecond, 1);
    cut_pool_share(main, smain, 0);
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

void release_enumcover_slot(void *object, detclock *) {
  auto *d = static_cast<enumcoverdata *>(object);
  cut_free_enumcover_data(&d);
}

}  // namespace

void cut_install_state_hooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    const mipcuthooks h{create_state_pools, free_state_pools};
    mip_install_cut_hooks(&h);
    mip_shared_install_release(MIP_SLOT_MCF, cut_release_mcf_slot);
    mip_shared_install_release(MIP_SLOT_ENUMCOVER, release_enumcover_slot);
    const mipcopycuthooks c{clone_state_pools};
    mip_install_copy_cut_hooks(&c);
  });
}
