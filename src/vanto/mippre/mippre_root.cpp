// The root structure driver and the solver-state hooks that reach it.
#include "mippre/mippre_root.h"

#include <mutex>

#include "base/env.h"
#include "mip/mip_state.h"
#include "mippre/mippre_rowwise.h"
#include "problem/prob_lp.h"

namespace {

int build_hook(vntenv *env, vntlp *lp, mipstate *s) { return mippre_build_rowwise_matrix(lp, s, env_clock(env)); }

int clone_hook(vntenv *env, mipstate *dst, const mipstate *src) {
  return mippre_clone_rowwise_matrix(dst, src, env_clock(env));
}

}  // namespace

int mippre_root_structure(vntenv *env, vntlp *lp, mipstate *s) {
  if (!s->rwbeg) {
    if (int st = mippre_build_rowwise_matrix(lp, s, env_clock(env))) return st;
  }
  mippre_classify_slacks(lp, s, env_clock(env));
  return 0;
}

void mippre_free_root_structure(mipstate *s, detclock *) { mippre_free_rowwise_matrix(s); }

void mippre_install_struct_hooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    const mipstructhooks h{build_hook, mippre_root_structure, mippre_free_root_structure, clone_hook};
    mip_install_struct_hooks(&h);
  });
}

namespace {
[[maybe_unused]] const bool g_hooks_installed = (mippre_install_struct_hooks(), true);
}  // namespace
