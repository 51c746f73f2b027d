// The presolve road of VNTmipopt, MIP presolve's side: the presolve the
// driver runs before the root and the map back of the reduced search's
// results into the user's problem (incumbent, pool solutions, counts, best
// bound), called by the driver's road (mipsearch/search_road.cpp).
#include "mippre/mippre_road.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "genc/ind_constr.h"
#include "genc/mipext_check.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_pool.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_userpoint.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_values.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qp/qp_store.h"

namespace {

// Offers the reduced point rx (rn values; null when presolve removed every
// column) to lp's incumbent store, mapped back, and to lp's search pool,
// which maps the points of a presolved problem back itself. With hidden
// 2087 at 1 the mapped point is first checked on lp (column types, SOS
// sets, indicator and general constraints, rows); a point that fails is
// not offered. *taken: the store took it.
int offer_uncrushed(vntenv *env, vntlp *lp, mipstate *state, const double *rx, int32_t rn, std::vector<double> *x,
                    const mipoffer &base, int *taken) {
  *taken = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  x->assign(size_t(n > 0 ? n : 1), 0.0);
  if (int st = pre_uncrush_x(env, lp, x->data(), rx, n)) return st;
  if (env->mip->CHECK_ORIGINAL == 1) {
    int feasible = 1;
    if (int st = mipext_check_solution(env, lp, d->ctype, d->sos, d->indicators, d->gconstrs, x->data(), &feasible))
      return st;
    if (!feasible) return 0;
  }
  // The reduced search met its tolerances on the reduced rows; mapped back,
  // a row of lp can be broken beyond EPRHS. The point is checked in lp's
  // terms as every candidate is (and repaired where the repair applies).
  double z = double(d->objsen < 0 ? -1 : 1) * pre_objective_from_x(lp, x->data(), env_clock(env));
  bool ok = false;
  if (int st = mip_point_admissible(env, lp, x->data(), &z, &ok)) return st;
  if (!ok) return 0;
  mipoffer o = base;
  o.lp = lp;
  // The reduced search enforced lp's quadratic constraints (the reduced
  // problem holds them over its columns) and took the point within its own
  // tolerances; checked again here as an outside point, a point its
  // completion left within those tolerances but beyond EPRHS was lost, and
  // the user's problem kept no incumbent at all.
  o.enforced = 1;
  o.obj = z;
  o.x = x->data();
  int accepted = 0;
  if (int st = mip_incumbent_offer(state->incumbent, env, o, &accepted)) return st;
  mip_incumbent_take_slot(state->incumbent, env, o.slot, nullptr);
  *taken = accepted;
  const mipsolnsink *sink = mip_pool_sink(state);
  if (!sink || !sink->insert) return 0;
  int result = 0;
  return sink->insert(sink->pool, rx, rn, o.obj, accepted, &result);
}

}  // namespace

int pre_uncrush_solution_pool(vntenv *env, vntlp *lp, vntlp *red, int32_t slot, int32_t run, int64_t nodecount,
                              int64_t nodenum, int64_t progress, int *accepted) {
  if (accepted) *accepted = 0;
  if (!lp->mip || !lp->mip->state || !red->mip || !red->mip->state) return 0;
  mipstate *ls = lp->mip->state;
  incumbentstore *rinc = red->mip->state->incumbent;
  if (!rinc || mip_incumbent_x_stale(rinc)) return 0;
  const int32_t rn = red->lpdata->ncols;
  std::vector<double> rx(size_t(rn > 0 ? rn : 1)), x;
  mipoffer base{};
  base.slot = slot;
  base.run = run;
  base.nodecount = nodecount;
  base.nodenum = nodenum;
  base.progress = progress;
  int taken = 0;
  // The solutions the reduced store keeps beside its incumbent, last first.
  if (const int32_t k = mip_incumbent_num_extra(rinc); k > 0) {
    if (int st = mip_incumbent_reserve_extra(ls->incumbent, k, env_clock(env))) return st;
    for (int32_t i = k - 1; i >= 0; --i) {
      double obj = 0;
      if (int st = mip_incumbent_get_extra(rinc, i, rx.data(), &obj, env_clock(env))) return st;
      if (int st = offer_uncrushed(env, lp, ls, rx.data(), rn, &x, base, &taken)) return st;
      if (taken && accepted) *accepted = 1;
    }
  }
  // Then the incumbent, with the number of the node that found it.
  if (mip_problem_has_incumbent(red) && mip_incumbent_has_x(rinc)) {
    if (rn > 0)
      if (int st = mip_incumbent_copy_x_range(rinc, rx.data(), 0, rn - 1, env_clock(env))) return st;
    base.nodenum = mip_incumbent_node_number(rinc);
    if (int st = offer_uncrushed(env, lp, ls, rx.data(), rn, &x, base, &taken)) return st;
    if (taken && accepted) *accepted = 1;
  }
  return 0;
}

namespace {

// The reduced search's incumbent, refused by lp's store as an outside
// point: the user's cutoff, checked on the objective recomputed from the
// mapped point, can refuse a point the reduced search took at the cutoff
// by a rounding difference. Such a point is the search's answer: it is
// taken within the objective tolerance of the cutoff when it passes the
// check of every candidate in lp's terms (bounds, integrality and rows,
// repaired where the repair applies; lazy constraints) and meets lp's
// indicator constraints. (A point refused for any other reason
// leaves lp without an incumbent; the road then reports the search's end
// without a solution.)
int keep_reduced_incumbent(vntenv *env, vntlp *lp, vntlp *red) {
  if (mip_problem_has_incumbent(lp) || !mip_problem_has_incumbent(red)) return 0;
  incumbentstore *rinc = red->mip->state->incumbent;
  if (!rinc || !mip_incumbent_has_x(rinc) || mip_incumbent_x_stale(rinc)) return 0;
  const int32_t rn = red->lpdata->ncols;
  std::vector<double> rx(size_t(rn > 0 ? rn : 1)), x(size_t(std::max(lp->lpdata->ncols, 1)), 0.0);
  if (rn > 0)
    if (int st = mip_incumbent_copy_x_range(rinc, rx.data(), 0, rn - 1, env_clock(env))) return st;
  if (int st = pre_uncrush_x(env, lp, x.data(), rx.data(), lp->lpdata->ncols)) return st;
  mipstate *ls = lp->mip->state;
  double z = double(lp->lpdata->objsen < 0 ? -1 : 1) * pre_objective_from_x(lp, x.data(), env_clock(env));
  // The point in lp's terms, as every other candidate: bounds, integrality
  // and rows (repaired where the repair applies), lazy constraints.
  bool ok = false;
  if (int st = mip_point_admissible(env, lp, x.data(), &z, &ok)) return st;
  if (!ok) return 0;
  if (z > mip_incumbent_user_bound(ls->incumbent, env, lp) + 1e-9 * (1 + std::fabs(z))) return 0;
  if (ind_search_count(lp) > 0 && ind_search_violated(env, lp, x.data()) > 0) return 0;
  mipoffer o{};
  o.lp = lp;
  o.obj = z;
  o.x = x.data();
  o.enforced = 1;
  o.skipcheck = 1;
  o.nodenum = mip_incumbent_node_number(rinc);
  int accepted = 0;
  if (int st = mip_incumbent_offer(ls->incumbent, env, o, &accepted)) return st;
  mip_incumbent_take_slot(ls->incumbent, env, o.slot, nullptr);
  return 0;
}

}  // namespace

int mippre_road_unpresolve(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  if (!ps) return VNTERR_PRESLV_NO_PROB;
  vntlp *red = ps->reduced;
  // Presolve alone solved the model: its one point.
  if (!red) {
    if (int st = mippre_unpresolve_incumbent(env, lp)) return st;
    // Its point for the pool too, with the point's own objective: the
    // incumbent may be a better point found before (by an earlier pass or
    // populate's first phase), and a point that breaks a lazy constraint
    // was not taken. (The pool once got the point under the incumbent's
    // objective, marked as the incumbent, whatever it was.)
    mipstate *ls = lp->mip->state;
    const mipsolnsink *sink = mip_pool_sink(ls);
    if (!sink || !sink->insert || !mip_problem_has_incumbent(lp)) return 0;
    const int32_t n = lp->lpdata->ncols;
    std::vector<double> x(size_t(n > 0 ? n : 1), 0.0);
    if (int st = pre_uncrush_x(env, lp, x.data(), nullptr, n)) return st;
    if (!mip_lazy_point_ok(env, lp, x.data(), false)) return 0;
    const double z = (lp->lpdata->objsen < 0 ? -1.0 : 1.0) * pre_objective_from_x(lp, x.data(), env_clock(env));
    const double inc = mip_incumbent_objective(ls->incumbent);
    const int incumbent = z <= inc + 1e-9 * (1 + std::fabs(inc)) ? 1 : 0;
    int result = 0;
    return sink->insert(sink->pool, nullptr, 0, z, incumbent, &result);
  }
  if (!lp->mip || !lp->mip->state) return VNTERR_NULL_POINTER;
  mipstate *ls = lp->mip->state;
  const mipstate *rs = red->mip ? red->mip->state : nullptr;
  if (!rs) return 0;
  mippre_copy_search_results(red, lp);
  // The reduced store's solutions, then the other solutions of the
  // reduced pool.
  int accepted = 0;
  if (int st = pre_uncrush_solution_pool(env, lp, red, 0, 0, 0, -1, 0, &accepted)) return st;
  const int32_t rn = red->lpdata->ncols;
  std::vector<double> x;
  // A pool solution becomes the incumbent only when it is as good as the
  // reduced search's (the incumbent's point may be missing, or map back to a
  // slightly different objective): it then answers that incumbent's node.
  // Populate's solution limit holds for the pool the solutions join: the
  // reduced search counted only what it could take over of this pool.
  mipoffer base{};
  base.nodenum = rs->incumbent ? mip_incumbent_node_number(rs->incumbent) : -1;
  const int phase = mip_populate_phase(env);
  const int64_t limit = phase == 1 || phase == 2 ? env->mip->POPULATELIM : INT64_MAX;
  if (const solnpool *p = red->pool; p && p->ncols == rn) {
    for (int32_t k = 0; k < p->count && mip_pool_log_count(ls) < limit; ++k)
      if (int st = offer_uncrushed(env, lp, ls, p->sols[k], rn, &x, base, &accepted)) return st;
  }
  return keep_reduced_incumbent(env, lp, red);
}
