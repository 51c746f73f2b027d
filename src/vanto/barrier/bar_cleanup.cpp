// Moving nearly-bound columns onto their bounds at the end of a barrier run.
#include "barrier/bar_cleanup.h"

#include <algorithm>
#include <cmath>

#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/util_detclock.h"

namespace {

// The residual row i would have after its column entry changes by t, with
// the row's slack absorbing what it can.
double moved_residual(char sense, double slack, double r, double t) {
  if (sense == 'L') return std::min(0.0, slack - t + r);
  if (sense == 'G') {
    const double a = t + slack - r;
    return a > 0.0 ? 0.0 : -a;
  }
  return r - t;
}

}  // namespace

void bar_push_to_bounds(vntenv *env, barwork *work) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  double *rp = work->iterate->presid;
  const int32_t n = v->ncolsall, m = v->nrows;
  if (n <= 0) return;
  detclock *clock = env_clock(env);
  double *x = pt->x;
  const double sg = double(v->objsen);
  const double objscale = std::fabs(pt->pobj) + 1.0;
  // The allowance by which a move may worsen the residuals, fixed for the
  // whole walk.
  double eps = 0.0;
  for (int32_t i = 0; i < m; ++i) eps += std::fabs(rp[i]);
  eps /= double(n);
  uint64_t ticks = uint64_t(m) + 1;
  for (int32_t j = 0; j < n; ++j) {
    const int64_t b = v->matbeg[j], e = v->matend[j];
    for (int side = 0; side < 2; ++side) {
      const double bound = side == 0 ? v->lb[j] : v->ub[j];
      if (side == 0 ? !(bound > -BAR_INF) : !(bound < BAR_INF)) continue;
      ++ticks;
      const double delta = bound - x[j];
      if (!(sg * delta * v->obj[j] / objscale < 1e-10)) continue;
      double S = 0.0;
      for (int64_t p = b; p < e; ++p) {
        const int32_t i = v->matind[p];
        const double r = rp[i];
        S += std::fabs(moved_residual(v->sense[i], x[n + i], r, v->matval[p] * delta)) - std::fabs(r);
      }
      ticks += 3 * uint64_t(e - b);
      if (!(eps > S)) continue;
      for (int64_t p = b; p < e; ++p) {
        const int32_t i = v->matind[p];
        const double t = v->matval[p] * delta;
        double &sl = x[n + i];
        if (v->sense[i] == 'L') {
          const double a = sl - t + rp[i];
          if (a > 0.0) {
            sl = a;
            rp[i] = 0.0;
          } else {
            sl = 0.0;
            rp[i] = a;
          }
        } else if (v->sense[i] == 'G') {
          const double a = t + sl - rp[i];
          if (a > 0.0) {
            sl = a;
            rp[i] = 0.0;
          } else {
            sl = 0.0;
            rp[i] = -a;
          }
        } else {
          rp[i] -= t;
        }
      }
      ticks += 3 * uint64_t(e - b);
      x[j] = bound;
    }
  }
  detclock_charge(clock, ticks);
}
