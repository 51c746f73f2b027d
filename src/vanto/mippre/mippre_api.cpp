// VNTpresolve: presolve by itself. An LP goes to the LP presolve, a MIP to
// the MIP presolve driver, a QP to the LP presolve for the simplex methods
// (1, 2, 3) and to the QP presolve for every other method. MIQPs and
// MIQCPs go to the MIP presolve driver too; a MIQCP with a quadratic
// objective is refused (1017).
// VNTbasicpresolve: the bounds that propagation proves and the rows it
// finds redundant, without a presolve record.
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "mippre/mippre_presolve.h"
#include "mippre/mippre_propagate.h"
#include "presolve/pre.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qp/qp_presolve.h"
#include "vanto/vanto.h"

extern "C" {

int VNTpresolve(VNTENVptr env, VNTLPptr lp, int method) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (int st = prob_complete(e, lp)) return f.ret(st);
  return f.run([&] {
    prob_unscale(e, lp);
    int handled = 0;
    const int lst = mippre_presolve_linearized(e, lp, method, &handled);
    if (handled) return lst;
    if (prob_is_mip(lp)) {
      if (prob_is_qcp(lp) && prob_is_qp(lp)) return VNTERR_NOT_FOR_MIP;
      return mippre_presolve(e, lp, 0);
    }
    // A QCP's quadratic constraints (and objective) become cones.
    if (prob_is_qcp(lp) && pre_get_qcp_presolve()) return pre_get_qcp_presolve()(e, lp, method);
    if (prob_is_qcp(lp)) return VNTERR_NOT_FOR_QP;
    if (prob_is_qp(lp))
      return method == 1 || method == 2 || method == 3 ? pre_presolve_lp(e, lp, method) : qp_presolve(e, lp);
    return pre_presolve_lp(e, lp, method);
  });
}

int VNTbasicpresolve(VNTENVptr env, VNTLPptr lp, double *redlb, double *redub, int *rstat) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  int st = f.check_prob(lp);
  if (!st && !prob_is_valid(lp)) st = VNTERR_NO_PROBLEM;
  if (!st) st = prob_complete(e, lp);
  if (!st) st = f.run([&] { return mippre_propagate_problem_bounds(e, lp, redlb, redub, rstat); });
  mem_thread_cache_release();
  return f.ret(st);
}

}  // extern "C"
