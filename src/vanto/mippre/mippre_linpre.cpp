// Presolve of a problem with general constraints of a kind that has a
// linearisation (minimum, maximum, piecewise-linear) or with semi-continuous
// columns: presolve works on a linearised private copy, and the user's
// problem holds the copy's record (pre_attach_linearized), so that the
// reduced problem, the status arrays and the crush and uncrush entries
// answer for the user's problem through the copy's crush records.
#include <cmath>

#include "base/env.h"
#include "base/param.h"
#include "genc/genc_agg.h"
#include "genc/genc_linearize.h"
#include "mippre/mippre_preind.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qp/qp_presolve.h"
#include "vanto/vanto.h"

namespace {

// Integer bounds of the copy that no integer value satisfies (within EPINT).
bool integer_bounds_inconsistent(const vntenv *env, const vntlp *c) {
  const lpdata *d = c->lpdata;
  if (!d->ctype) return false;
  const double eps = env->mip->EPINT;
  for (int32_t j = 0; j < d->ncols; ++j) {
    const char t = d->ctype[j];
    if (t != 'I' && t != 'B') continue;
    const double l = d->lb[j], u = d->ub[j];
    if (l > u + 1e-10) return true;
    if (l > -1e20 && u < 1e20 && std::floor(u + eps) < std::ceil(l - eps)) return true;
  }
  return false;
}

// Presolve of a continuous model with a quadratic equality: the copy, with
// its quadratic equalities aggregated away, is presolved by the road of
// what it has become.
int presolve_aggregated(vntenv *env, vntlp *c, int method) {
  if (prob_is_qcp(c)) return pre_get_qcp_presolve() ? pre_get_qcp_presolve()(env, c, method) : VNTERR_NOT_FOR_QP;
  if (prob_is_qp(c))
    return method == 1 || method == 2 || method == 3 ? pre_presolve_lp(env, c, method) : qp_presolve(env, c);
  return pre_presolve_lp(env, c, method);
}

}  // namespace

int mippre_presolve_linearized(vntenv *env, vntlp *lp, int method, int *handled) {
  *handled = 0;
  // A continuous QP or QCP takes this road only for its quadratic
  // equalities, which are aggregated away on the copy first.
  const bool quadratic = prob_is_qp(lp) || prob_is_qcp(lp);
  if (quadratic && (prob_is_mip(lp) || !genc_agg_needed(env, lp))) return 0;
  // A copy made for linearisation is presolved as it stands.
  if (genc_lin_marks(lp) != 0 || !(quadratic || genc_needs_linearization(lp) || genc_needs_indicator_linearization(lp)))
    return 0;
  *handled = 1;
  pre_free_presolve(env, lp);
  vntlp *c = nullptr;
  bool infeasible = false;
  int st = genc_prepare_linearized_copy(env, lp, &c, &infeasible, false, mippre_linearize_indicators);
  if (st == VNTERR_NOT_FOR_MIP) {
    // Indicator constraints without a finite big-M (a semi-continuous
    // column without an upper bound that propagation cannot bound, or an
    // indicator of type 2 or 3): the problem keeps its record without
    // reductions, as before the linearisation existed.
    prob_free(env, &c);
    *handled = 0;
    return 0;
  }
  if (!st && (infeasible || integer_bounds_inconsistent(env, c))) {
    c->status = VNTMIP_INFEASIBLE;
    st = VNTERR_PRESLV_INForUNBD;
  }
  if (!st)
    st = quadratic        ? presolve_aggregated(env, c, method)
         : prob_is_mip(c) ? mippre_presolve(env, c, 0)
                          : pre_presolve_lp(env, c, method);
  if (!st && c->presolve) {
    pre_attach_linearized(env, lp, c);
    return 0;
  }
  if (c && c->presolve) pre_free_presolve(env, c);
  prob_free(env, &c);
  return st;
}
