// The hooks of the user control callbacks and the frame of one MIP solve.
#include "mip/mip_usercb.h"

#include <pthread.h>

#include <atomic>

#include "base/env.h"

namespace {

std::atomic<const mipusercbhooks *> g_hooks{nullptr};

// The callback mutex of solves whose environment brings none. Recursive, so
// that a callback may run an optimizer of its own whose callbacks take the
// lock again on the same thread; it lives as long as the process, so that
// child environments made during a solve never keep a pointer to a freed
// mutex.
pthread_mutex_t g_cb_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

}  // namespace

void mip_install_usercb_hooks(const mipusercbhooks *h) { g_hooks.store(h); }
const mipusercbhooks *mip_usercb_hooks() { return g_hooks.load(); }

mip_usercb_scope::mip_usercb_scope(vntenv *env, vntlp *user, int reaches)
    : env_(env), saved_(env ? env->mipuser : nullptr), owns_lock_(false), savedreach_(0) {
  if (!env_) return;
  env_->mipuser = user;
  if (!env_->cblock) {
    env_->cblock = &g_cb_mutex;
    owns_lock_ = true;
  }
  savedreach_ = env_->userprogress;
  if (reaches >= 0) env_->userprogress = reaches;
  ++env_->mipframes;
}

mip_usercb_scope::~mip_usercb_scope() {
  if (!env_) return;
  env_->mipuser = saved_;
  if (owns_lock_) env_->cblock = nullptr;
  --env_->mipframes;
  env_->userprogress = savedreach_;
}

vntlp *mip_usercb_user_problem(const vntenv *env) { return env ? env->mipuser : nullptr; }

pthread_mutex_t *mip_usercb_process_mutex() { return &g_cb_mutex; }
