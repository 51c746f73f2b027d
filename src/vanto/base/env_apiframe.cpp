// Handle checks and the end of the API frame.
#include "base/env_apiframe.h"

#include <atomic>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/mem.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

int env_check_handles(const vntenv *env, const vntlp *lp) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  int maxthread = 0;
  vntenv *root = env_root(const_cast<vntenv *>(env), &maxthread);
  if (lp) {
    // The owner is read only from a problem known to be alive.
    const vntenv *owner = prob_owner_env(lp);
    if (!owner) return VNTERR_NO_PROBLEM;
    if (owner != root) return VNTERR_LP_NOT_IN_ENVIRONMENT;
  }
  // (set by the thread inside the informational callback, read by any)
  if (env_info_callback_refuses(std::atomic_ref<int>(root->in_info_callback).load(std::memory_order_relaxed)) &&
      maxthread == 0)
    return VNTERR_IN_INFOCALLBACK;
  return 0;
}

int env_check_handles_unfixed(const vntenv *env, const vntlp *lp, unsigned use) {
  int st = env_check_handles(env, lp);
  if (st != 0 && st != VNTERR_IN_INFOCALLBACK) return st;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  // A problem that an optimizer is working on is not changed from a user
  // callback of that run.
  if (st == 0) st = cb_refuse_busy(env, lp, cb_use(use));
  return st;
}

int env_refuse_busy_first(const vntenv *env, const vntlp *lp, unsigned use) {
  if (!lp || env_check_handles(env, lp) != 0) return 0;
  return cb_refuse_busy(env, lp, cb_use(use));
}

int env_check_handles_redirect(const vntenv *env, vntlp **lpp) {
  if (!lpp) return prob_is_valid_env(env) ? VNTERR_NO_PROBLEM : VNTERR_NO_ENVIRONMENT;
  int st = env_check_handles(env, *lpp);
  if (st != 0 && st != VNTERR_IN_INFOCALLBACK) return st;
  if (!prob_resolve_fixed(lpp)) return VNTERR_NO_PROBLEM;
  return st;
}

int api_frame::check_prob(const vntlp *lp) noexcept {
  int st = env_check_handles(env_, lp);
  if (st == 0 && !lp) st = VNTERR_NO_PROBLEM;
  return st;
}

int api_frame::check_prob_change(const vntlp *lp) noexcept {
  int st = check_prob(lp);
  if (st == 0) st = cb_refuse_busy(env_, lp);
  return st;
}

api_frame::~api_frame() {
  if (quiet_) {
    if (status_ < 0) status_ = -status_;
  } else {
    err_report(env_, &status_);
  }
  mem_thread_cache_release();
}
