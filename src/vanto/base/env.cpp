// Environment record and lifecycle.
#include "base/env.h"

#include <unicode/ucnv.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_handles.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "problem/prob.h"

namespace {
std::once_flag g_atexit_once;
bool g_shared_object = false;
const char k_version[] = VANTO_VERSION_TEXT;
const char k_build_id[] = "vanto " VANTO_VERSION_TEXT;

void env_free_object(vntenv *env, env_regentry *e);

// Free function of the network problems (written once, see
// env_install_object_freer).
std::atomic<env_object_freer> g_network_freer{nullptr};
}  // namespace

void env_install_object_freer(int kind, env_object_freer fn) {
  if (kind != ENV_OBJ_NETWORK || !fn) return;
  env_object_freer none = nullptr;
  g_network_freer.compare_exchange_strong(none, fn, std::memory_order_acq_rel);
}

bool env_handle_ok(const vntenv *env) { return handle_live(env, HANDLE_ENV) && env->gen && env->self == env; }

const char *env_version_string() { return k_build_id; }

namespace {
// The object list of a root environment is extended by every thread that
// makes a problem in one of its children (the clones of a concurrent run):
// its changes take the environment's mutex.
struct objects_lock {
  vntenv *env;
  explicit objects_lock(vntenv *e) : env(e->mutex_made ? e : nullptr) {
    if (env) pthread_mutex_lock(&env->mutex);
  }
  ~objects_lock() {
    if (env) pthread_mutex_unlock(&env->mutex);
  }
  objects_lock(const objects_lock &) = delete;
  objects_lock &operator=(const objects_lock &) = delete;
};
}  // namespace

namespace {
// The registry's list walk: walked + 1 on env's clock, or one tick on the
// caller's (the list also holds what other threads registered meanwhile,
// so its length is no work the caller can count on).
void charge_walk(vntenv *env, vntenv *caller, uint64_t walked) {
  if (!caller)
    env_charge(env, walked + 1);
  else
    env_charge(caller, 1);
}
}  // namespace

int env_register_object(vntenv *env, int kind, void *obj) { return env_register_object_by(env, nullptr, kind, obj); }

void env_unregister_object(vntenv *env, int kind, void *obj) { env_unregister_object_by(env, nullptr, kind, obj); }

int env_register_object_by(vntenv *env, vntenv *caller, int kind, void *obj) {
  if (!env->registering) return 0;
  auto *e = static_cast<env_regentry *>(mem_alloc(sizeof(env_regentry)));
  if (!e) return VNTERR_NO_MEMORY;
  e->kind = kind;
  e->object = obj;
  e->next = nullptr;
  objects_lock guard(env);
  uint64_t walked = 0;
  env_regentry **pp = &env->objects;
  while (*pp) {
    pp = &(*pp)->next;
    ++walked;
  }
  *pp = e;
  charge_walk(env, caller, walked);
  return 0;
}

void env_unregister_object_by(vntenv *env, vntenv *caller, int kind, void *obj) {
  if (!env->registering) return;
  objects_lock guard(env);
  uint64_t passed = 0;
  for (env_regentry **pp = &env->objects; *pp; pp = &(*pp)->next, ++passed) {
    if ((*pp)->kind == kind && (*pp)->object == obj) {
      env_regentry *e = *pp;
      *pp = e->next;
      mem_free(&e);
      break;
    }
  }
  charge_walk(env, caller, passed);
}

vntenv *env_root(vntenv *env, int *maxthread) {
  int m = 0;
  vntenv *r = env;
  if (env) m = env->threadnum;
  while (r && r->parent) {
    r = r->parent;
    if (r->threadnum > m) m = r->threadnum;
  }
  if (maxthread) *maxthread = m;
  return r;
}

int env_is_outermost(const vntenv *env) { return env && env->pardepth == 0; }

vntenv *env_create(int *status, int root, vntenv *parent) {
  int st = 0;
  vntenv *env = nullptr;
  uint64_t bytes = 0;

  if (!g_shared_object) std::call_once(g_atexit_once, [] { std::atexit(VNTfinalize); });

  if (!mem_sum_sizes(&bytes, {{sizeof(vntenv), 1}, {sizeof(detclockblock), 1}})) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  {
    uint64_t head = 0;
    mem_sum_sizes(&head, {{sizeof(vntenv), 1}});
    void *blk = mem_calloc(1, bytes);
    if (!blk) {
      *status = VNTERR_NO_MEMORY;
      return nullptr;
    }
    env = static_cast<vntenv *>(blk);
    env->ticks = reinterpret_cast<detclockblock *>(static_cast<char *>(blk) + head);
  }
  env->randstate = 1;
  env->randseed = 1;
  env->bartargetfactor = 1.0;
  env->self = env;
  std::memset(env->errindex, 0xff, sizeof(env->errindex));
  env->ticks->current = util_detclock_default();

  // The handle is live from here on so that the channel and parameter code
  // can use the environment while it is built; env_handle_ok still refuses it
  // until the general parameter block exists.
  if ((st = handle_add(env, HANDLE_ENV)) != 0) {
    mem_free(&env);
    *status = st;
    return nullptr;
  }

  {
    UErrorCode uerr = U_ZERO_ERROR;
    const char *name = "ISO-8859-1";
    if (!root && parent) name = param_get_strval(parent, VNT_PARAM_APIENCODING);
    env->apiconv = ucnv_open(name, &uerr);
    if (U_FAILURE(uerr)) env->apiconv = nullptr;
  }
  // The stream over the process's standard input (it never closes stdin).
  if ((st = io_open(env, nullptr, stdin, nullptr, nullptr, nullptr, 0, 0, &env->stdinstream)) != 0) goto fail;

  if (pthread_mutex_init(&env->mutex, nullptr) != 0) {
    st = VNTERR_THREAD_FAILED;
    goto fail;
  }
  env->mutex_made = 1;
  env->version = k_version;

  param_blocks_alloc(env);
  env->errch = msg_channel_create(env);
  env->warnch = msg_channel_create(env);
  env->resch = msg_channel_create(env);
  env->logch = msg_channel_create(env);
  if (!env->gen || !env->mip || !env->bar || !env->qp || !env->net || !env->errch || !env->warnch || !env->resch ||
      !env->logch) {
    st = VNTERR_NO_MEMORY;
    goto fail;
  }
  thr_count_cpus(env);
  if (!root && parent) {
    env->cblock = parent->cblock;
    env->member = parent->member;
    env->pardepth = parent->pardepth;
    if (parent->host && (st = VNTEsetJNI(env, parent->host)) != 0) goto fail;
  }
  if ((st = param_install_defaults(env)) != 0) goto fail;
  env->registering = 1;
  err_build_index(env->errindex);
  if (root) {
    const char *override_file = std::getenv("ZELT_VANTO_PARAMETER_FILE");
    if (override_file) param_override_file(env, override_file);
  }

  if ((st = util_detclock_block_init(env->ticks, (!root && parent) ? env_clock(parent) : nullptr)) != 0) goto fail;
  if ((st = env_push_limits(env)) != 0) goto fail;

  *status = 0;
  return env;

fail:
  env_destroy(&env);
  *status = st;
  return nullptr;
}

void env_destroy(vntenv **envp) {
  if (!envp || !*envp) return;
  vntenv *env = *envp;
  uint64_t freed = 0;
  mip_child_envs_free(env);
  // The bottom frame, and any frame a failed caller left behind.
  while (env->limits) env_pop_limits(env);
  while (env->objects) {
    env_regentry *e = env->objects;
    env_free_object(env, e);
    // The kind's free function removes the entry; make sure we progress even
    // if it did not.
    if (env->objects == e) {
      env->objects = e->next;
      mem_free(&e);
    }
    ++freed;
  }
  env_charge(env, freed + 1);
  if (env->mutex_made) {
    pthread_mutex_destroy(&env->mutex);
    env->mutex_made = 0;
  }
  msg_channel_free(&env->errch);
  msg_channel_free(&env->warnch);
  msg_channel_free(&env->resch);
  msg_channel_free(&env->logch);
  param_blocks_free(env);
  if (env->apiconv) {
    ucnv_close(env->apiconv);
    env->apiconv = nullptr;
  }
  io_close(env, nullptr, &env->stdinstream, 0);
  env->self = nullptr;
  handle_remove(env);
  mem_free(&env->gckinds);
  util_detclock_block_free(env->ticks);
  mem_free(envp);
}

namespace {
void env_free_object(vntenv *env, env_regentry *e) {
  switch (e->kind) {
    case ENV_OBJ_CHANNEL: {
      vntchannel *ch = static_cast<vntchannel *>(e->object);
      VNTdelchannel(env, &ch);
      break;
    }
    case ENV_OBJ_CHILDENV: {
      vntenv *child = static_cast<vntenv *>(e->object);
      env_unregister_object(env, ENV_OBJ_CHILDENV, child);
      env_destroy(&child);
      if (env->childcount > 0) env->childcount--;
      break;
    }
    case ENV_OBJ_PROBLEM: {
      // Unregisters the problem (and the problems it owns) itself.
      vntlp *lp = static_cast<vntlp *>(e->object);
      prob_free(env, &lp);
      break;
    }
    case ENV_OBJ_NETWORK:
      // The network code installed its free function before it registered
      // the network; the function removes the entry itself.
      if (env_object_freer fn = g_network_freer.load(std::memory_order_acquire)) {
        fn(env, e->object);
        break;
      }
      env_unregister_object(env, e->kind, e->object);
      break;
    default: env_unregister_object(env, e->kind, e->object); break;
  }
}
}  // namespace

extern "C" {

VNTENVptr VNTopenVANTO(int *status_p) {
  if (!status_p) return nullptr;
  vntenv *env = env_create(status_p, 1, nullptr);
  mem_thread_cache_release();
  return env;
}

int VNTcloseVANTO(VNTENVptr *env_p) {
  api_frame f(env_p ? *env_p : nullptr, api_frame::QUIET);
  if (!env_p) return f.ret(VNTERR_NO_ENVIRONMENT);
  if (int st = f.check_env()) return f.ret(st);
  if ((*env_p)->parent) return f.ret(VNTERR_CANT_CLOSE_CHILD);
  // Not from a callback of an optimizer running in it.
  if (int st = cb_refuse_busy(*env_p, nullptr)) return f.ret(st);
  env_destroy(env_p);
  return 0;
}

const char *VNTversion(VNTCENVptr env) {
  if (!env_handle_ok(env)) return nullptr;
  return env->version;
}

void VNTinitialize(void) { g_shared_object = true; }

void VNTfinalize(void) { mem_release_all(); }

int VNTgetchannels(VNTCENVptr env, VNTCHANNELptr *res, VNTCHANNELptr *warn, VNTCHANNELptr *err, VNTCHANNELptr *log) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  if (res) *res = env->resch;
  if (warn) *warn = env->warnch;
  if (err) *err = env->errch;
  if (log) *log = env->logch;
  return 0;
}

int VNTflushstdchannels(VNTCENVptr env) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  msg_flush_channel(env->resch);
  msg_flush_channel(env->logch);
  msg_flush_channel(env->errch);
  msg_flush_channel(env->warnch);
  return 0;
}

int VNTEsetJNI(VNTENVptr env, void *jnienv) {
  // No parameter check here (it also serves environments being built), but
  // only a live environment record is written to.
  if (!handle_live(env, HANDLE_ENV)) return VNTERR_NO_ENVIRONMENT;
  env->host = jnienv;
  if (env->mutex_made) pthread_mutex_destroy(&env->mutex);
  env->mutex_made = 0;
  if (pthread_mutex_init(&env->mutex, nullptr) != 0) return VNTERR_THREAD_FAILED;
  env->mutex_made = 1;
  return 0;
}

void *VNTEgetJNI(VNTCENVptr env) { return handle_live(env, HANDLE_ENV) ? env->host : nullptr; }

int VNTEgetThreadNumber(VNTCENVptr env) { return handle_live(env, HANDLE_ENV) ? env->threadnum : 0; }

double VNTEgetbigreal(void) { return 1e75; }

int VNTsetstaringsol(VNTCENVptr, ...) { return 0; }

int VNTEsetnamedef(VNTCENVptr, ...) { return 0; }

}  // extern "C"
