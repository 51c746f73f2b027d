// Progress values of a running dual simplex for VNTgetcallbackinfo: the
// objective of the current iterate, the primal and dual infeasibility
// measures, the phase and the iteration count.
#include "lp/lpopt_dual_cbinfo.h"

#include <algorithm>

#include "base/env.h"
#include "base/env_callback.h"
#include "lp/lpopt_dual_run.h"

namespace {

// Sum of the bound violations of the basic variables.
double basic_bound_violation(const dualrun &r) {
  double s = 0;
  for (int p = 0; p < r.m; ++p) {
    const int j = r.head[p];
    s += std::max(0.0, r.lb[j] - r.xb[p]) + std::max(0.0, r.xb[p] - r.ub[j]);
  }
  return s;
}

int dual_value(const cbinfo_source *src, int wherefrom, int which, cbinfo_value *out) {
  (void)wherefrom;
  const dualrun &r = *static_cast<const dualrun *>(src->ctx);
  switch (which) {
    case VNT_CALLBACK_INFO_DUAL_OBJ: out->x = dual_user_objective(r); return 0;
    case VNT_CALLBACK_INFO_PRIMAL_INFMEAS:
      env_charge(r.env, uint64_t(3) * uint64_t(r.m) + 1);
      out->x = basic_bound_violation(r);
      return 0;
    case VNT_CALLBACK_INFO_DUAL_INFMEAS: out->x = dual_infeasibility_sum(r); return 0;
    case VNT_CALLBACK_INFO_DUAL_FEAS: out->count = r.phase == 2 ? 1 : 0; return 0;
    case VNT_CALLBACK_INFO_ITCOUNT:
    case VNT_CALLBACK_INFO_ITCOUNT_LONG: out->count = r.itcnt; return 0;
    default: return VNTERR_BAD_ARGUMENT;
  }
}

}  // namespace

void lpopt_dual_cbinfo_source(dualrun &r, cbinfo_source *src) {
  src->cbdata = r.lp;
  src->problem = r.lp;
  src->workenv = r.env;
  src->value = dual_value;
  src->ctx = &r;
}
