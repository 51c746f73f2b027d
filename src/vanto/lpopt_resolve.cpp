// The unscaled re-solve of the simplex loops (see lpopt_resolve.h).
#include "lpopt_resolve.h"

#include <cmath>

#include "env.h"
#include "limitframe.h"
#include "lp.h"
#include "lpopt_dual.h"
#include "lu_solve.h"
#include "param.h"
#include "probrecords.h"
#include "rwxml.h"

namespace {

// Settings of a further pass: the saved basis as start, no perturbation,
// scaling mode and iteration limit as given; put back when the pass ends.
struct pass_settings {
  vntenv *env;
  int32_t scaind, advind, perind;
  int64_t itlim;
  pass_settings(vntenv *e, int32_t scale, int64_t limit)
      : env(e), scaind(e->gen->SCAIND), advind(e->gen->ADVIND), perind(e->gen->PERIND), itlim(e->gen->ITLIM) {
    e->gen->SCAIND = scale;
    e->gen->ADVIND = 1;
    e->gen->PERIND = 0;
    e->gen->ITLIM = limit;
  }
  ~pass_settings() {
    env->gen->SCAIND = scaind;
    env->gen->ADVIND = advind;
    env->gen->PERIND = perind;
    env->gen->ITLIM = itlim;
  }
};

// Arguments of a further pass: the counters continue from the solution.
spx_loop_args next_pass_args(const vntlp *lp, const spx_loop_args &args) {
  spx_loop_args a = args;
  a.itcnt = lp->soln->itcnt;
  a.phase1cnt = lp->soln->phase1cnt;
  a.itcnt2 = lp->soln->itcnt2;
  return a;
}

bool pass_stopped(int st, const vntlp *lp) {
  const int s = lp->status;
  return st == 1256 || (st == 0 && (s == 10 || s == 11 || s == ABORT_USER || s == 25));
}

// Iteration limit of the unscaled pass: floor(1.025 x iterations) + 20 when
// the optimum is ill-conditioned and that is below the parameter's limit.
int64_t resolve_limit(vntenv *env, vntlp *lp, bool condition_limit) {
  const int64_t itlim = env->gen->ITLIM;
  if (!condition_limit) return itlim;
  double kappa = -1;
  if (lu_estimate_condition(env, lp, &kappa, env_clock(env)) != 0 || kappa < 0) return itlim;
  const int64_t L = int64_t(std::floor(1.025 * double(lp->soln->itcnt))) + 20;
  if (kappa * (std::fabs(lp->soln->objval) + 1) >= 1e11 && L < itlim) return L;
  return itlim;
}

}  // namespace

bool lpopt_infeasible_unscaled(vntenv *env, vntlp *lp) {
  // The quality measure's dual side counts fixed columns at either sign as
  // violations, so only the primal side decides.
  double q[RWQ_COUNT];
  unsigned avail = 0;
  if (rw_quality_measures(env, lp, nullptr, q, &avail)) return false;
  return ((avail >> RWQ_MAX_PRIMAL_INFEAS) & 1u) && q[RWQ_MAX_PRIMAL_INFEAS] > env->gen->EPRHS;
}

int lpopt_run_with_unscaled_resolve(vntenv *env, vntlp *lp, const spx_loop_args &args, lpopt_pass_fn pass,
                                    bool condition_limit) {
  int st = pass(env, lp, args);
  const lpdata *d = lp->lpdata;
  if (st || (lp->status != 1 && lp->status != 5) || !args.resolve_once || !*args.resolve_once ||
      (!d->rowscale && !d->colscale))
    return st;
  if (lp->status == 1 && !lpopt_infeasible_unscaled(env, lp)) return st;
  lp->status = 5;
  const int32_t scaind = env->gen->SCAIND;
  const int64_t limit = resolve_limit(env, lp, condition_limit);
  {
    pass_settings unscaled(env, -1, limit);
    st = pass(env, lp, next_pass_args(lp, args));
  }
  if (!pass_stopped(st, lp)) return st;
  *args.resolve_once = 0;
  pass_settings rescaled(env, scaind, env->gen->ITLIM);
  return pass(env, lp, next_pass_args(lp, args));
}
