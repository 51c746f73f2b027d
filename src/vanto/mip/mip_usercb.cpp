// The hooks of the user control callbacks and the frame of one MIP solve.
#include "mip/mip_usercb.h"

#include <pthread.h>

#include <atomic>
#include <new>

#include "base/env.h"

namespace {

std::atomic<const mipusercbhooks *> g_hooks{nullptr};
thread_local vntlp *t_user_problem = nullptr;

// The callback mutex of solves whose environment brings none. Recursive, so
// that a callback may run an optimizer of its own on the same environment
// whose callbacks take the lock again on the same thread.
pthread_mutex_t *make_recursive_mutex() {
  auto *m = new (std::nothrow) pthread_mutex_t;
  if (!m) return nullptr;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  const int rc = pthread_mutex_init(m, &a);
  pthread_mutexattr_destroy(&a);
  if (rc != 0) {
    delete m;
    return nullptr;
  }
  return m;
}

}  // namespace

void mip_install_usercb_hooks(const mipusercbhooks *h) { g_hooks.store(h); }
const mipusercbhooks *mip_usercb_hooks() { return g_hooks.load(); }

mip_usercb_scope::mip_usercb_scope(vntenv *env, vntlp *user) : env_(env), saved_(t_user_problem), owns_lock_(false) {
  t_user_problem = user;
  if (env_ && !env_->cblock) {
    env_->cblock = make_recursive_mutex();
    owns_lock_ = env_->cblock != nullptr;
  }
}

mip_usercb_scope::~mip_usercb_scope() {
  t_user_problem = saved_;
  if (owns_lock_) {
    pthread_mutex_t *m = env_->cblock;
    env_->cblock = nullptr;
    pthread_mutex_destroy(m);
    delete m;
  }
}

vntlp *mip_usercb_user_problem() { return t_user_problem; }
