// The barrier's iteration log.
#include "barrier/bar_log.h"

#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"

namespace {

// Runs `print` on the dummy tick clock when the display level is on.
template <class F> void quietly(vntenv *env, F print) {
  // Nothing is formatted, and the clock is not switched, when the display is off.
  if (!env || !env->bar || env->bar->BARDISPLAY == 0) return;
  // Push and pop must stay paired, so `print` must come back normally.
  if (env->ticks) detclock_push(env->ticks);
  print();
  if (env->ticks) detclock_pop(env->ticks);
}

void ratio_and_end(vntenv *env, const barwork *work) {
  const barpoint *pt = work->point;
  // Also ends the line, so callers print theirs without a newline. tau = 0.5, kappa = 0.1 and
  // ratio0 = 2 show 2.5.
  if (work->iterate->hsdmode != 0) msg_print(env->resch, " %9.2e", pt->tau / pt->kappa / work->iterate->ratio0);
  msg_print(env->resch, "\n");
}

}  // namespace

void bar_log_iteration(vntenv *env, barwork *work, int64_t k) {
  quietly(env, [&] {
    const barpoint *pt = work->point;
    // The point's objectives are kept without the constant, so it is added only for display.
    const double c0 = work->view->objoffset;
    if (k == 0)
      msg_print(env->resch, " %3s %15s %15s %9s %9s %9s %9s\n", "Itn", "Primal Obj", "Dual Obj", "Prim Inf",
                "Upper Inf", "Dual Inf", work->iterate->hsdmode != 0 ? "Inf Ratio" : " ");
    msg_print(env->resch, " %3lld %15.7e %15.7e %9.2e %9.2e %9.2e", static_cast<long long>(k), pt->pobj + c0,
              pt->dobj + c0, pt->pinf, pt->uinf, pt->dinf);
    ratio_and_end(env, work);
  });
}

void bar_log_restored_iterate(vntenv *env, barwork *work) {
  quietly(env, [&] {
    const barpoint *pt = work->point;
    const double c0 = work->view->objoffset;
    // The star replaces the three-digit iteration number at the same width. The point must already
    // be restored, since its measures are printed as they stand.
    msg_print(env->resch, "  *  %15.7e %15.7e %9.2e %9.2e %9.2e", pt->pobj + c0, pt->dobj + c0, pt->pinf, pt->uinf,
              pt->dinf);
    ratio_and_end(env, work);
  });
}
