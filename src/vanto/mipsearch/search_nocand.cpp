// Nodes without branching candidates and the split of integral nodes.
#include "mipsearch/search_nocand.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "genc/ind_search.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_sos.h"
#include "mip/mip_sosbranch.h"
#include "mip/mip_splitduals.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

constexpr double kFixTol = 1e-10;

// Every non-continuous column within tol of an integer at x.
bool integral_point(const lpdata *d, const char *ctype, const double *x, double tol) {
  for (int32_t j = 0; j < d->ncols; ++j)
    if (ctype[j] != 'C' && x[j] - std::floor(x[j] + tol) > tol) return false;
  return true;
}

// The feasibility sub-MIP of an unbounded node: the node LP with its
// bounds, the column types and SOS sets, a zero objective, solved by the MIP
// optimizer on a child environment with the search's tolerances and no
// solution pool. *feasible when it found a point. 0, 108 or 132 (limits in
// the sub-MIP), or a failure status.
int feasibility_submip(vntenv *env, vntlp *nodelp, const mipsearchctx *ctx, const char *ctype, const sosdata *sos,
                       bool *feasible) {
  *feasible = false;
  int st = 0;
  vntenv *child = env_clone_child(env, &st);
  if (!child) return st ? st : VNTERR_NO_MEMORY;
  child->mip->EPINT = ctx->lp.epint;
  child->gen->EPRHS = env->gen->EPRHS;
  child->mip->MIPDISPLAY = 0;
  child->gen->SIMDISPLAY = 0;
  child->mip->SOLNPOOLCAPACITY = 0;
  vntlp *sub = VNTcloneprob(child, nodelp, &st);
  if (sub) {
    const int32_t n = nodelp->lpdata->ncols;
    std::vector<int> idx(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) idx[size_t(j)] = j;
    const std::vector<double> zero(static_cast<size_t>(n), 0.0);
    if (n > 0) st = VNTchgobj(child, sub, n, idx.data(), zero.data());
    if (!st && n > 0) st = VNTcopyctype(child, sub, ctype);
    if (!st && sos && sos->count > 0) {
      const int64_t nz = sos->beg[sos->count];
      std::vector<int> beg(static_cast<size_t>(sos->count));
      for (int32_t k = 0; k < sos->count; ++k) beg[size_t(k)] = int(sos->beg[k]);
      st = VNTaddsos(child, sub, sos->count, int(nz), sos->types, beg.data(), sos->ind, sos->wt, nullptr);
    }
    if (!st) st = VNTmipopt(child, sub);
    if (!st) {
      const int stat = VNTgetstat(child, sub);
      if (stat == VNTMIP_TIME_LIM_INFEAS || stat == VNTMIP_DETTIME_LIM_INFEAS) st = stat;
      *feasible = stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL || stat == VNTMIP_SOL_LIM ||
                  stat == VNTMIP_POPULATESOL_LIM || stat == VNTMIP_OPTIMAL_POPULATED ||
                  stat == VNTMIP_OPTIMAL_POPULATED_TOL;
    }
    VNTfreeprob(child, &sub);
  }
  VNTfreeparenv(env, &child);
  return st;
}

}  // namespace

int mipbr_sos_branch_integral(vntenv *env, vntlp *lp, mipsearchctx *ctx, const char *ctype, const sosdata *sos,
                              int find, mipchild **children, int32_t *capacity, int32_t *count) {
  *count = 0;
  if (!sos || sos->count <= 0) return 0;
  const double tol = ctx->lp.epint;
  auto first_violated = [&] {
    for (int32_t s = 0; s < sos->count; ++s)
      if (mipbr_sos_split(sos, s, ctx->node_x, tol) >= 0) return s;
    return int32_t(-1);
  };
  int32_t s = find ? first_violated() : -1;
  if (s < 0) {
    // The upper bounds show which members may still be nonzero.
    if (int st = prob_get_ub(env, lp, ctx->node_x, 0, lp->lpdata->ncols - 1)) return st;
    s = first_violated();
  }
  env_charge(env, uint64_t(sos->beg[sos->count]) + 1);
  if (s < 0) return 0;
  if (int st = mipbr_sos_children(sos, s, ctx->node_x, tol, ctype, lp, ctx->node_objval, 0.0, children, capacity, count,
                                  env_clock(env)))
    return st;
  for (int32_t c = 0; c < *count; ++c) mip_child_set_node_number(&(*children)[c], mip_next_node_number(ctx));
  return 0;
}

int mipbr_node_no_candidates(vntenv *env, mipstate *state, const vntlp *lp, vntlp *nodelp, mipsearchctx *ctx,
                             const char *ctype, const sosdata *sos, int deferred, int *nodestatus, mipchild **children,
                             int32_t *capacity, int32_t *count) {
  *count = 0;
  const lpdata *d = nodelp->lpdata;
  const int32_t n = d->ncols;
  const bool unbounded = prob_status_is_unbounded(nodelp);
  // Crossed bounds: no point lies in the node.
  for (int32_t j = 0; j < n; ++j)
    if (d->ub[j] < 1e20 && d->ub[j] - d->lb[j] < -kFixTol) {
      env_charge(env, uint64_t(j) + 1);
      *nodestatus = MIP_NODE_FINISHED;
      return 0;
    }
  env_charge(env, uint64_t(n) + 1);
  if (prob_status_is_itlim(nodelp)) return 0;
  // Under the pool-gap pruning an integral node beyond the pool's gap of
  // the incumbent is left to the caller: nothing in it enters the pool.
  if (ctx->nfrac <= 0 && env->mip->CONTINUE_AT_SOLUTIONS == 1 && state->incumbent &&
      mip_incumbent_pool_gap_bound(state->incumbent) < ctx->node_objval)
    return 0;
  const int solnflag = prob_soln_primal_feasible(nodelp) ? 1 : 0;
  if (solnflag)
    if (int st = prob_get_x(env, nodelp, ctx->node_x, 0, n - 1)) return st;
  auto made = [&] {
    ctx->nfrac = 1;
    return 0;
  };
  const bool hassos = sos && sos->count > 0;
  const bool hasind = lp && lp->lpdata->indicators;
  // Two children on an indicator column that the node's bounds leave
  // undecided (the node's point chooses among the violated ones).
  auto indicator_split = [&]() -> int {
    if (!hasind) return 0;
    const int st = ind_search_branch_open(env, lp, nodelp, solnflag ? ctx->node_x : nullptr, ctx->node_objval,
                                          ctx->node_estimate, children, capacity, count);
    return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
  };
  constexpr double kMinusInf = -9.999999999999999e35;
  if (unbounded && (hassos || hasind) && state->rootobj <= kMinusInf && ctx->node_objval <= kMinusInf) {
    ctx->est_multiplier = 1.0;
    if (hassos) {
      if (int st = mipbr_sos_branch_integral(env, nodelp, ctx, ctype, sos, 0, children, capacity, count)) return st;
      if (*count > 0) return made();
      // The split search left the upper bounds in the point, which are no
      // point of the node: the LP solution is read again.
      if (solnflag)
        if (int st = prob_get_x(env, nodelp, ctx->node_x, 0, n - 1)) return st;
    }
    if (int st = indicator_split()) return st;
    if (*count > 0) return made();
    // Nothing to split: the node's bounds enforce every indicator
    // constraint, and an integral point of the unbounded relaxation, or one
    // that the feasibility sub-MIP finds, is a feasible point with the
    // objective unbounded below; without one nothing lies in the node.
    if (solnflag && integral_point(d, ctype, ctx->node_x, ctx->lp.epint)) return VNTMIP_UNBOUNDED;
    bool feasible = false;
    if (int st = feasibility_submip(env, nodelp, ctx, ctype, sos, &feasible)) return st;
    if (feasible) return VNTMIP_UNBOUNDED;
    *nodestatus = MIP_NODE_FINISHED;
    return 0;
  }
  if (int st = mipbr_split_integral_column(env, nodelp, ctx, ctype, solnflag, children, capacity, count)) return st;
  if (*count > 0) return made();
  if (hassos) {
    if (int st = mipbr_sos_branch_integral(env, nodelp, ctx, ctype, sos, 1, children, capacity, count)) return st;
    if (*count > 0) return made();
  }
  if (int st = indicator_split()) return st;
  if (*count > 0) return made();
  if (is_unreported_error(deferred)) return deferred;
  if (env->mip->FIXED_NODE_LPS) return 0;
  if (*nodestatus != MIP_NODE_REFUSED && env->mip->CONTINUE_AT_SOLUTIONS == 0 && env->mip->OPTIMALITY_REDUCTIONS)
    return VNTERR_SUBPROB_SOLVE;
  *nodestatus = MIP_NODE_FINISHED;
  return 0;
}
