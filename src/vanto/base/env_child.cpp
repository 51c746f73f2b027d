// Child environments and parameter snapshots.
#include <cstring>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/param_api.h"
#include "vanto/vanto.h"

namespace {

// Builds environments below a parent, duplicates parameter blocks into them or into snapshots, and
// tears the results down again. Creation runs through make_child, which links the child before the
// callers add settings, the random seed and, for library children, limits. mip_child_envs_create
// keeps its clones in env->workers, and mip_child_envs_free folds their clocks and statistics back
// into the parent before destroying them. Registry entry and child count are set up together and
// have to be undone together.
constexpr uint64_t k_copy_ticks = 1525;

// Makes a child of parent and links it in: registry entry of kind 3, child
// count, parent link. Null with the status on failure (nothing left behind).
vntenv *make_child(vntenv *parent, int *status) {
  int st = 0;
  vntenv *child = env_create(&st, 0, parent);
  if (!child) {
    *status = st;
    return nullptr;
  }
  // The count and the parent link follow a successful registration, so the failure path has just
  // the child itself to destroy.
  if ((st = env_register_object_by(parent, parent, ENV_OBJ_CHILDENV, child)) != 0) {
    env_destroy(&child);
    *status = st;
    return nullptr;
  }
  parent->childcount++;
  child->parent = parent;
  child->libchild = 1;
  child->submipdepth = parent->submipdepth;
  child->beforelp_off = parent->beforelp_off;
  child->blpobserver = parent->blpobserver;
  child->blpobserverdata = parent->blpobserverdata;
  child->presolvechecks = parent->presolvechecks;
  child->gcsoff = parent->gcsoff;
  child->prepassoff = parent->prepassoff;
  child->disjimproveoff = parent->disjimproveoff;
  child->disjfailwork = parent->disjfailwork;
  child->barconeroad = parent->barconeroad;
  child->bartargetfactor = parent->bartargetfactor;
  child->barreentries = parent->barreentries;
  child->miprestarts = parent->miprestarts;
  child->mipuser = parent->mipuser;
  *status = 0;
  return child;
}

void seed_from_param(vntenv *env) {
  env->randstate = uint64_t(int64_t(env->gen->RANDOM_SEED));
  env->randseed = env->gen->RANDOM_SEED;
}

// The settings that must agree across the workers of a parallel run.
void copy_worker_settings(vntenv *child, const vntenv *parent) {
  child->gen->CLOCKTYPE = parent->gen->CLOCKTYPE;
  child->gen->RANDOM_SEED = parent->gen->RANDOM_SEED;
  child->gen->PARALLELMODE = parent->gen->PARALLELMODE;
  child->gen->THREADS = parent->gen->THREADS;
  child->mip->MIP_THREADS = parent->mip->MIP_THREADS;
  child->bar->CHOL_KERNELS = parent->bar->CHOL_KERNELS;
  // Just the value -1 is passed on here; with another value in the parent the child keeps the one
  // it was created with.
  if (parent->mip->AUXROOTTHREADS == -1) child->mip->AUXROOTTHREADS = -1;
}

template <class T> T *dup_block(const T *src) {
  T *b = static_cast<T *>(mem_alloc(sizeof(T)));
  if (b) std::memcpy(static_cast<void *>(b), src, sizeof(T));
  return b;
}

}  // namespace

// Overwrites the contents of blocks that dst already has; the blocks themselves are not exchanged.
// The copy is shallow, so pointers inside them, such as gen->logfile, are shared afterwards.
void param_copy_blocks(vntenv *dst, const vntenv *src) {
  // The terminate flag set by VNTsetterminate travels with the parameters.
  dst->terminate_p = src->terminate_p;
  std::memcpy(static_cast<void *>(dst->gen), src->gen, sizeof(genparams));
  std::memcpy(static_cast<void *>(dst->mip), src->mip, sizeof(mipparams));
  std::memcpy(static_cast<void *>(dst->bar), src->bar, sizeof(barparams));
  std::memcpy(static_cast<void *>(dst->net), src->net, sizeof(netparams));
  std::memcpy(static_cast<void *>(dst->qp), src->qp, sizeof(qpparams));
}

vntenv *env_create_child(vntenv *parent, int *status) {
  int st;
  vntenv *child = make_child(parent, &st);
  if (child) {
    copy_worker_settings(child, parent);
    seed_from_param(child);
    env_inherit_limits(child, parent);
  }
  // err_report gets the address of st, so the status is handed out after it has run.
  err_report(parent, &st);
  *status = st;
  return child;
}

// Goes further than env_create_child: the child also gets all five parameter blocks and the
// parent's start time and ticks, so a time limit set on it later counts from the parent's start.
// Seeding may precede the block copy because copy_worker_settings has already brought over
// RANDOM_SEED.
vntenv *env_clone_child(vntenv *parent, int *status) {
  int st;
  vntenv *child = make_child(parent, &st);
  if (child) {
    copy_worker_settings(child, parent);
    seed_from_param(child);
    env_inherit_limits(child, parent);
    env_inherit_start(child, parent);
    param_copy_blocks(child, parent);
    param_sync_screen(child);
    env_charge(parent, k_copy_ticks);
  }
  err_report(parent, &st);
  *status = st;
  return child;
}

int env_save_params(vntenv *env, paramsnapshot **out) {
  *out = nullptr;
  auto *s = static_cast<paramsnapshot *>(mem_calloc(1, sizeof(paramsnapshot)));
  if (!s) return VNTERR_NO_MEMORY;
  s->gen = dup_block(env->gen);
  s->mip = dup_block(env->mip);
  s->bar = dup_block(env->bar);
  s->qp = dup_block(env->qp);
  s->net = dup_block(env->net);
  // All five copies are attempted before this test; if one is missing, the others are given back
  // and *out stays null.
  if (!s->gen || !s->mip || !s->bar || !s->qp || !s->net) {
    env_free_params(&s);
    return VNTERR_NO_MEMORY;
  }
  env_charge(env, k_copy_ticks);
  *out = s;
  return 0;
}

// Writes the five blocks back and leaves the snapshot intact, so it can be restored repeatedly and
// is still the caller's to free. terminate_p is not part of a snapshot and is not written here.
void env_restore_params(vntenv *env, const paramsnapshot *snap) {
  if (!snap) return;
  std::memcpy(static_cast<void *>(env->gen), snap->gen, sizeof(genparams));
  std::memcpy(static_cast<void *>(env->mip), snap->mip, sizeof(mipparams));
  std::memcpy(static_cast<void *>(env->bar), snap->bar, sizeof(barparams));
  std::memcpy(static_cast<void *>(env->qp), snap->qp, sizeof(qpparams));
  std::memcpy(static_cast<void *>(env->net), snap->net, sizeof(netparams));
  param_sync_screen(env);
  env_charge(env, k_copy_ticks);
}

void env_free_params(paramsnapshot **snap) {
  if (!snap || !*snap) return;
  paramsnapshot *s = *snap;
  mem_free(&s->gen);
  mem_free(&s->mip);
  mem_free(&s->bar);
  mem_free(&s->qp);
  mem_free(&s->net);
  mem_free(snap);
}

namespace {

// Frees one child made by make_child: unregisters and destroys it.
void free_child(vntenv *parent, vntenv **child) {
  // The registry entry is removed by pointer value, so this comes before env_destroy ends the
  // object.
  env_unregister_object_by(parent, parent, ENV_OBJ_CHILDENV, *child);
  env_destroy(child);
  if (parent->childcount > 0) parent->childcount--;
}

}  // namespace

void mip_child_envs_free(vntenv *env) {
  if (!env || !env_handle_ok(env) || !env->workers) return;
  uint64_t most = 0;
  const int32_t n = env->nworkers;
  for (int32_t i = 0; i < n; ++i) {
    vntenv *c = env->workers[i];
    // Slots are null where mip_child_envs_create stopped early, for example slots 2 and 3 of 4
    // when the third clone failed.
    if (!c) continue;
    if (!detclock_is_dummy(env_clock(c)) && env_clock(c)->count > most) most = env_clock(c)->count;
    env->stats.pwltightened += c->stats.pwltightened;
    if (FILE *f = c->gen->logfile) {
      VNTsetlogfile(c, nullptr);
      io_close_file(&f);
    }
    free_child(env, &env->workers[i]);
  }
  detclock *pc = env_clock(env);
  // The workers' counts overlap, so the parent takes the largest and not the sum: workers at 1500
  // and 1800 bring a parent at 1200 to 1800. A parent already further on is not set back.
  if (!detclock_is_dummy(pc) && most > pc->count) pc->count = most;
  mem_free(&env->workers);
  env->nworkers = 0;
  env_charge(env, uint64_t(n) + 1);
}

int mip_child_envs_create(vntenv *env, int n) {
  mip_child_envs_free(env);
  if (n < 0) return VNTERR_NO_MEMORY;
  if (n > 0) {
    env->workers = static_cast<vntenv **>(mem_calloc(size_t(n), sizeof(vntenv *)));
    if (!env->workers) return VNTERR_NO_MEMORY;
  }
  env->nworkers = n;
  // Read once before the loop: each env_clone_child charges the parent, and a fresh reading could
  // start later workers at higher counts.
  const uint64_t start = env_clock(env)->count;
  const bool clock2 = env->gen->CLOCKTYPE == 0 && env->gen->THREADS > 1;
  for (int i = 0; i < n; ++i) {
    int st = 0;
    vntenv *c = env_clone_child(env, &st);
    if (!c) {
      mip_child_envs_free(env);
      return st ? st : VNTERR_NO_MEMORY;
    }
    env->workers[i] = c;
    // Its own tick clock, started where the parent stands.
    util_detclock_block_free(c->ticks);
    if ((st = util_detclock_block_init(c->ticks, nullptr)) != 0) {
      mip_child_envs_free(env);
      return st;
    }
    // The inherited tick limit is absolute, so the new clock must begin at the parent's count.
    // With a limit of 5000 and a start of 4000 the worker has 1000 ticks left; from zero it would
    // have 5000.
    c->ticks->current->count = start;
    if ((st = param_set_int(c, VNT_PARAM_THREADS, 1)) == 0 && clock2) st = param_set_int(c, VNT_PARAM_CLOCKTYPE, 2);
    if (st) {
      mip_child_envs_free(env);
      return st;
    }
    c->threadnum = i;
    // The parent's log file stays the parent's: freeing the child must not
    // close it.
    c->gen->logfile = nullptr;
    // Worker 0 keeps the parent's seed and the others are shifted: 5 gives 5, 6 and 7. The clone
    // was seeded from the unshifted value, hence the second seeding.
    c->gen->RANDOM_SEED += i;
    seed_from_param(c);
  }
  env_charge(env, 3 * uint64_t(n) + uint64_t(n) + 2);
  return 0;
}

extern "C" {

VNTENVptr VNTparenv(VNTENVptr env, int *status_p) {
  vntenv *child = nullptr;
  int st = param_frame(env, [&](vntenv *parent) {
    if (parent->parent) return VNTERR_CHILD_OF_CHILD;
    int s;
    child = make_child(parent, &s);
    if (!child) return s;
    param_copy_blocks(child, parent);
    param_sync_screen(child);
    // copy_worker_settings is not called on this path, so RANDOM_SEED arrives with the block copy
    // and the seeding has to follow it.
    seed_from_param(child);
    // The caller's own environment: its searches are the user's.
    child->libchild = 0;
    child->member = nullptr;
    child->pardepth = 0;
    env_charge(parent, k_copy_ticks);
    return 0;
  });
  if (status_p) *status_p = st;
  return child;
}

int VNTfreeparenv(VNTENVptr env, VNTENVptr *child_p) {
  return param_frame(env, [&](vntenv *parent) {
    if (!child_p || !*child_p) return 0;
    vntenv *child = *child_p;
    // The handle is tested before child->parent is read. A child of another parent is refused,
    // since the registry entry and count undone below are this parent's.
    if (!env_handle_ok(child) || child->parent != parent) return VNTERR_BAD_ARGUMENT;
    env_unregister_object_by(parent, parent, ENV_OBJ_CHILDENV, child);
    env_destroy(child_p);
    if (parent->childcount > 0) parent->childcount--;
    return 0;
  });
}

}  // extern "C"
