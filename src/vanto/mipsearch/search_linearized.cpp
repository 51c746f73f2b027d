// The MIP optimizer's road for models with general constraints or
// semi-continuous columns: a private copy is linearised, its indicator
// constraints become rows over the bounds of their linear parts (the branch
// and bound works on rows, bounds and SOS only), the copy is solved, and its
// incumbent is carried back through the crush records into the user's
// problem, whose status and results then read as if it had been solved.
#include "mipsearch/search_linearized.h"
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "genc/genc_agg.h"
#include "genc/genc_kinds.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "genc/ind_presolve.h"
#include "genc/ind_rows.h"
#include "genc/ind_search.h"
#include "genc/ind_set.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_ctype.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_pool.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "mippre/mippre_preind.h"
#include "mipsearch/search_optimize.h"
#include "mipsearch/search_starteval.h"
#include "presolve/pre.h"
#include "presolve/pre_values.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qcp/qcp_api.h"
#include "qcp/qcp_cone.h"
#include "qp/qp_factor.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {

// The user's MIP starts, over the user's columns, go to the copy extended
// by the crush records: each added column whose value follows from the
// start's values gets it, so that a complete start stays complete.
int carry_starts(vntenv *env, vntlp *lp, vntlp *c) {
  const mipstartset *s = mipstart_store(lp);
  if (!s || s->count == 0) return 0;
  if (int st = mipstart_copy_store(env, lp, c)) return st;
  mipstartset *cs = mipstart_store(c);
  std::vector<int32_t> ind;
  std::vector<double> val;
  for (int32_t j = 0; cs && j < cs->count; ++j) {
    if (int st = genc_crush_sparse_x(env, c, cs->nz[j], cs->idx[j], cs->val[j], ind, val)) return st;
    const int64_t beg[1] = {0};
    if (ind.empty()) continue;
    if (int st = mipstart_set_values(env, c, 1, &j, int64_t(ind.size()), beg, ind.data(), val.data(), nullptr))
      return st;
  }
  return 0;
}

// The solutions of the copy's pool, mapped back to the user's columns,
// offered to the user's search pool (whose filters and capacity then apply
// as in any search).
int take_pool(vntenv *env, vntlp *lp, vntlp *c, solnpool *search) {
  const solnpool *cp = c->pool;
  if (!search || !cp) return 0;
  const int32_t n = lp->lpdata->ncols, cn = cp->ncols;
  std::vector<double> x(size_t(cn > n ? cn : n) + 1, 0.0);
  for (int32_t i = 0; i < cp->count; ++i) {
    std::copy(cp->sols[i], cp->sols[i] + cn, x.begin());
    if (int st = genc_crush_uncrush_point(env, c, x.data())) return st;
    int outcome = 0;
    if (int st = pool_insert(env, lp, search, x.data(), 0, 0, pre_objective_from_x(lp, x.data(), env_clock(env)),
                             &outcome))
      return st;
  }
  return 0;
}

// The copy's incumbent, pool, counters, bound and status into the user's
// problem, whose search pool is open.
int take_incumbent_and_pool(vntenv *env, vntlp *lp, vntlp *c, mipstate *state) {
  int st = 0;
  const int32_t n = lp->lpdata->ncols, cn = c->lpdata->ncols;
  const double sense = lp->lpdata->objsen < 0 ? -1.0 : 1.0;
  if (mip_problem_has_incumbent(c) && prob_hooks_get().mip_incumbent_values) {
    std::vector<double> x(size_t(cn > n ? cn : n) + 1, 0.0);
    double obj = 0;
    if (prob_hooks_get().mip_incumbent_values(env, c, &obj, x.data(), 0, cn - 1) == 0) {
      if ((st = genc_crush_uncrush_point(env, c, x.data()))) return st;
      // The objective with its quadratic part (a model aggregated through
      // quadratic equalities keeps a quadratic objective).
      const double v = pre_objective_from_x(lp, x.data(), env_clock(env));
      mipoffer o{};
      o.lp = lp;
      o.obj = sense * v;
      if (const incumbentstore *ci = c->mip && c->mip->state ? c->mip->state->incumbent : nullptr) {
        o.nodecount = mip_incumbent_node_count(ci);
        o.nodenum = mip_incumbent_node_number(ci);
      }
      o.x = x.data();
      o.skipcheck = 1;
      o.pool = mip_pool_sink(state);
      int accepted = 0;
      if ((st = mip_incumbent_offer(state->incumbent, env, o, &accepted))) return st;
      mip_incumbent_take_slot(state->incumbent, env, 0, nullptr);
    }
  }
  if ((st = take_pool(env, lp, c, static_cast<solnpool *>(state->searchpool)))) return st;
  if (c->mip && c->mip->state) {
    // The search counters of the copy are those of the user's solve.
    const mipstate *cs = c->mip->state;
    state->nodes = cs->nodes;
    state->nodescreated = cs->nodescreated;
    state->nodesleft = cs->nodesleft;
    state->lpticks = cs->lpticks;
    state->itcnt = cs->itcnt;
    state->sbitcnt = cs->sbitcnt;
    std::copy(std::begin(cs->cutsapplied), std::end(cs->cutsapplied), std::begin(state->cutsapplied));
    std::copy(std::begin(cs->lpsolves), std::end(cs->lpsolves), std::begin(state->lpsolves));
    std::copy(std::begin(cs->lpticksper), std::end(cs->lpticksper), std::begin(state->lpticksper));
    std::copy(std::begin(cs->lpitsper), std::end(cs->lpitsper), std::begin(state->lpitsper));
    state->finalstatus = cs->finalstatus;
    double bb = 0;
    if (state->bestbd && VNTgetbestobjval(env, c, &bb) == 0) mip_bestbound_fill(state->bestbd, sense * bb);
  }
  lp->status = c->status;
  return 0;
}

// Carries the copy's result into the user's problem: its incumbent, its
// solution pool (without it the user's pool stayed empty after an optimal
// search), its counters and bound.
int take_result(vntenv *env, vntlp *lp, vntlp *c) {
  int st = 0;
  if (!lp->mip && (st = mipdata_create(env, lp))) return st;
  if ((st = mipdata_state_reset(env, lp, nullptr))) return st;
  mipstate *state = lp->mip->state;
  int poolstale = 0;
  if ((st = mip_pool_begin(env, lp, state, &poolstale))) return st;
  st = take_incumbent_and_pool(env, lp, c, state);
  if (int pst = mip_pool_end(env, lp, state, poolstale); pst && !st) st = pst;
  return st;
}

// ---- a quadratic objective beside quadratic constraints ----------------------------

// The search on quadratic constraints reads the objective as linear: the
// node LPs of the outer approximation, the barrier completions of its
// integral points and the cone barrier's node relaxations hold c'x only. A
// MIQCP whose objective has a quadratic part is therefore solved on the copy
// with that part moved into a column t: the objective c'x + t and the
// constraint s (1/2 x'Qx - t) <= 0, s the objective sense, convex when s Q
// is positive semi-definite, which holds t at 1/2 x'Qx at every optimum.
// t >= 0 (t <= 0 when maximising) follows from the same semi-definiteness.

// The crush record of t: 1/2 x'Qx over the entries of Q (each pair once,
// the diagonal halved), known once every column of Q is.
struct epigraphcrush {
  int32_t tcol;
  double sense;
  std::vector<int32_t> cols;  // the columns Q names
  std::vector<int32_t> qi, qj;
  std::vector<double> qv;
};

int epigraph_crush(vntenv *env, const void *rec, double *x, int32_t *markers) {
  const epigraphcrush *r = static_cast<const epigraphcrush *>(rec);
  if (markers)
    for (int32_t j : r->cols)
      if (markers[j] <= 0) return 0;  // a partial point leaves t open
  double q = 0.0;
  for (size_t k = 0; k < r->qv.size(); ++k) q += r->qv[k] * x[r->qi[k]] * x[r->qj[k]];
  // Rounding must not take t across the bound that s Q >= 0 gives it.
  x[r->tcol] = r->sense > 0 ? std::max(q, 0.0) : std::min(q, 0.0);
  if (markers) markers[r->tcol] = 1;
  env_charge(env, uint64_t(r->qv.size()) + 1);
  return 0;
}

void epigraph_free(void **rec) {
  if (!rec) return;
  delete static_cast<epigraphcrush *>(*rec);
  *rec = nullptr;
}

const crushops g_epigraph_crush = {epigraph_crush, nullptr, epigraph_free};

// Moves the quadratic part of c's objective into the column t and its
// constraint (see above); c keeps no Q afterwards. A Q that is not convex
// for the objective sense is refused (-5002, reported).
int move_quadratic_objective(vntenv *env, vntlp *c) {
  if (int st = prob_complete(env, c)) return st;
  if (int st = qp_objective_convexity_test(env, c)) return st;
  const int n = VNTgetnumcols(env, c), qnz = VNTgetnumqpnz(env, c);
  std::vector<int> beg(static_cast<size_t>(n) + 1), ind(static_cast<size_t>(qnz) + 1);
  std::vector<double> val(static_cast<size_t>(qnz) + 1);
  int nz = 0, surplus = 0;
  if (int st = VNTgetquad(env, c, &nz, beg.data(), ind.data(), val.data(), qnz, &surplus, 0, n - 1)) return st;
  beg[size_t(n)] = nz;
  epigraphcrush *rec = nullptr;
  try {
    rec = new epigraphcrush;
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  const double s = c->lpdata->objsen < 0 ? -1.0 : 1.0;
  rec->tcol = n;
  rec->sense = s;
  std::vector<int32_t> qrow, qcol;
  std::vector<double> qval;
  try {
    for (int32_t j = 0; j < n; ++j) {
      if (beg[size_t(j)] < beg[size_t(j) + 1]) rec->cols.push_back(j);
      for (int p = beg[size_t(j)]; p < beg[size_t(j) + 1]; ++p) {
        const int32_t i = ind[size_t(p)];
        if (i > j) continue;
        const double v = i == j ? 0.5 * val[size_t(p)] : val[size_t(p)];
        rec->qi.push_back(i), rec->qj.push_back(j), rec->qv.push_back(v);
        qrow.push_back(i), qcol.push_back(j), qval.push_back(s * v);
      }
    }
  } catch (...) {
    delete rec;
    return VNTERR_NO_MEMORY;
  }
  const double one = 1.0, lb = s > 0 ? 0.0 : -VNT_INFBOUND, ub = s > 0 ? VNT_INFBOUND : 0.0;
  int st = genc_add_cols(env, c, 1, &one, &lb, &ub, nullptr, nullptr);
  const int32_t t = n;
  const double tcoef = -s;
  if (!st)
    st = qcp_add_one(env, c, 1, int64_t(qval.size()), 0.0, 'L', &t, &tcoef, qrow.data(), qcol.data(), qval.data(),
                     nullptr);
  if (st) {
    delete rec;
    return st;
  }
  qp_free_qdata(env, c);
  env_charge(env, uint64_t(n) + 2 * uint64_t(nz) + 1);
  return genc_crush_register(c, &g_epigraph_crush, rec);
}

// ---- a Q that is not convex over binary columns only ----------------------

// With x^2 = x on binary columns, the copy's Q is made convex without
// changing any value at a binary point: the objective's diagonal is shifted
// (half the shift moved into the linear costs), and each such quadratic
// constraint gains d x^2 - d x on its columns or, with squares only,
// becomes a linear row. A Q that stays non-convex is refused by the search
// as before (-5002, reported).
int repair_binary_q(vntenv *env, vntlp *c) {
  if (int st = prob_complete(env, c)) return st;
  if (c->qp && c->qp->qmat && c->qp->qmat->nqcols > 0) {
    int convex = 1;
    if (int st = qp_objective_is_convex(env, c, &convex, true)) return st;
    if (!convex) {
      const int st = qp_make_psd(env, c);
      // Not repairable: the search names the objective.
      if (st != 0 && st != VNTERR_Q_NOT_POS_DEF) return st;
    }
  }
  int changed = 0;
  return qcp_repair_binary_constraints(env, c, &changed);
}

// Models whose general constraints are indicator constraints of one term
// each are solved natively: the problem gets its internal set for the
// solve (presolve copies it, the search branches on and propagates it),
// which leaves it again afterwards. The problem is marked for the solve
// (lp->nativeind): a nested solve of another problem (the sub-MIP that
// completes a partial MIP start, a heuristic's copy) takes its own road.
int solve_native(vntenv *env, vntlp *lp) {
  if (int st = ind_prepare_set(env, lp)) return st;
  const int32_t outer = lp->nativeind;
  lp->nativeind = 1;
  const int st = mip_optimize(env, lp);
  lp->nativeind = outer;
  ind_free_set(&lp->lpdata->indicators);
  return st;
}

}  // namespace

int mip_solve_linearized(vntenv *env, vntlp *lp, int *handled) {
  *handled = 0;
  if (lp->nativeind) return 0;
  // A column's type or bounds may have changed since its indicator was
  // added: a continuous indicator column is refused here too.
  if (int st = ind_columns_fault(env, lp)) {
    *handled = 1;
    return st;
  }
  const bool epigraph = genc_lin_marks(lp) == 0 && mip_quadratic_objective_with_qconstrs(env, lp);
  // The native indicator search works on linear node LPs; a quadratic
  // model's indicators become rows of the copy.
  const bool quadratic = prob_is_qp(lp) || VNTgetnumqconstrs(env, lp) > 0;
  if (lp->lpdata->gconstrs && ind_native_eligible(lp) && !epigraph && !quadratic) {
    *handled = 1;
    return solve_native(env, lp);
  }
  // Indicator constraints that the native search does not take (several
  // terms, or an "only if" side) go the linearised road as well: the copy
  // states them as big-M rows.
  const gconstrtable *t = lp->lpdata->gconstrs;
  const bool indicators = t && t->entries[VNT_CON_INDICATOR].count > 0;
  const bool repair = genc_lin_marks(lp) == 0 && mip_binary_nonconvex(env, lp);
  if (genc_lin_marks(lp) != 0 ||
      !(indicators || epigraph || repair || genc_needs_linearization(lp) || genc_agg_needed(env, lp)))
    return 0;
  *handled = 1;
  // A record of an earlier VNTpresolve (on its own linearised copy) goes,
  // as with every optimizer.
  if (lp->presolve) pre_free_presolve(env, lp);
  vntlp *c = nullptr;
  bool infeasible = false;
  int st = genc_prepare_linearized_copy(env, lp, &c, &infeasible, true, mippre_linearize_indicators);
  if (!c) return st;
  if (!st && !infeasible && repair) st = repair_binary_q(env, c);
  // (after the aggregation, which may leave a quadratic objective)
  if (!st && !infeasible && mip_quadratic_objective_with_qconstrs(env, c)) st = move_quadratic_objective(env, c);
  if (!st) st = carry_starts(env, lp, c);
  // Without aggregation the copy keeps the user's columns at their indices:
  // its search propagates the user's piecewise-linear constraints at nodes.
  const bool pwlnodes = !st && !infeasible && !genc_agg_needed(env, lp);
  if (pwlnodes) st = genc_pwl_search_begin(env, c, lp);
  if (!st && !infeasible) {
    // The copy's search runs the user's populate phase: without it the
    // second phase of VNTpopulate searched the copy as a plain
    // optimization and ended optimal with the incumbent alone.
    mip_populate_phase_scope phase(env, lp->poolfilters ? lp->poolfilters->popphase : mip_populate_phase(env));
    st = mip_optimize(env, c);
  }
  if (pwlnodes) genc_pwl_search_end(env, c);
  if (st == 0) st = take_result(env, lp, c);
  // Propagation proved the copy infeasible: so is the user's problem.
  if (st == 0 && infeasible) lp->status = VNTMIP_INFEASIBLE;
  prob_free(env, &c);
  // The user's starts give way to the solutions found, as after a search of
  // the problem itself: the second phase of VNTpopulate starts from them
  // (without, it searched the copy afresh and ended worse than the first
  // phase's optimum).
  if (int sst = mipstart_from_solutions(env, lp); sst && !st) st = sst;
  return st;
}
