// The simplex drivers behind VNTdualopt and VNTprimopt: problem checks, the
// Markowitz threshold, the parameters they change for the run (restored on
// every exit), the run of the dual or primal simplex loop and the single
// report of a failure. Presolve is not run on these roads yet: the problem
// is solved as it is.
#include "callback.h"
#include "env.h"
#include "err.h"
#include "lp.h"
#include "lpopt_dual.h"
#include "lpopt_primal.h"
#include "param.h"
#include "predicates.h"
#include "prob_cache.h"
#include "timer.h"

namespace {

// ADVIND, PERIND and hidden parameters 1043 and 1137, put back at exit.
struct driver_saved {
  vntenv *env;
  int32_t advind, perind, p1043, p1137;
  explicit driver_saved(vntenv *e)
      : env(e), advind(e->gen->ADVIND), perind(e->gen->PERIND), p1043(e->gen->h1043), p1137(e->gen->h1137) {}
  ~driver_saved() {
    env->gen->ADVIND = advind;
    env->gen->PERIND = perind;
    env->gen->h1043 = p1043;
    env->gen->h1137 = p1137;
  }
};

int driver_body(vntenv *env, vntlp *lp, bool primal) {
  driver_saved saved(env);
  if (!prob_resolve_fixed(&lp)) return 1009;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return 1017;
  if (prob_is_qp(lp)) return 1018;
  if (prob_is_qcp(lp)) return 1031;
  const genparams *g = env->gen;
  double markowitz = g->EPMRK;
  if (g->NUMERICALEMPHASIS && g->EPMRK == 0.01) markowitz = 0.9;
  int resolve_once = 1;
  spx_loop_args args;
  args.kind = primal ? g->PPRIIND : g->DPRIIND;
  args.markowitz = &markowitz;
  args.resolve_once = &resolve_once;
  if (g->SIMDISPLAY == 0)
    env->gen->h1043 = 0;
  else
    args.starttime = util_time(env);
  return primal ? lpopt_primal_simplex_loop(env, lp, args) : lpopt_dual_simplex_loop(env, lp, args);
}

int run_driver(vntenv *env, vntlp *lp, bool primal) {
  if (!prob_is_valid_env(env)) {
    int st = 1002;
    err_report(env, &st);
    return st;
  }
  cb_profile_event(env, 2);
  int st = driver_body(env, lp, primal);
  if (st) err_report(env, &st);
  cb_profile_event(env, 3);
  return st;
}

}  // namespace

int lpopt_dual_optimize(vntenv *env, vntlp *lp) { return run_driver(env, lp, false); }

int lpopt_primal_optimize(vntenv *env, vntlp *lp) { return run_driver(env, lp, true); }
