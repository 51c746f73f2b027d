// The services the MIP-start evaluation of the MIP model reaches upward:
// the candidate-solution check and whole-problem bound propagation.
#include <mutex>

#include "genc/mipext_check.h"
#include "mip/mip_start.h"
#include "mippre/mippre_propagate.h"
#include "mippre/mippre_starthooks.h"
#include "problem/prob_lp.h"

namespace {

int check_hook(vntenv *env, const vntlp *lp, const double *x, int *feasible) {
  return mipext_check_solution(env, lp, lp->lpdata->ctype, lp->lpdata->sos, nullptr, nullptr, x, feasible);
}

int propagate_hook(vntenv *env, vntlp *lp, double *lb, double *ub) {
  return mippre_propagate_problem_bounds(env, lp, lb, ub, nullptr);
}

}  // namespace

void mippre_start_hooks_install() {
  static std::once_flag once;
  std::call_once(once, [] {
    const mipstarthooks h{check_hook, propagate_hook};
    mipstart_install_hooks(&h);
  });
}

namespace {
// Installed while the library loads, before any optimization can read them.
[[maybe_unused]] const bool g_hooks_installed = (mippre_start_hooks_install(), true);

}  // namespace
