// The classification of a solved node LP and the re-solve that classifies
// it anew.
#include "mip/mip_nodeoutcome.h"

#include <algorithm>

#include "base/err.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// The re-test of a node LP point that looks integral when the search
// checks such points (check_solutions): the fractional list leaves out the
// columns outside their own bounds, which can stray from their integer
// bound by as much as the feasibility tolerance. Counted over all columns,
// a point with such strays gets its fixed basic columns pivoted out and
// the LP solved again from there, so that every fixed column takes its
// bound exactly, and the new point is classified again: infeasible, cut
// off, fractional (a column now fractional within its bounds), not solved,
// or integral. A stray the pivots could not remove (no basis change takes
// its column out) is a column within the feasibility tolerance of its
// integer bound; the incumbent store measures such a point in the user's
// terms and refuses one it cannot mend.
int recheck_integral(vntenv *env, mipstate *state, vntlp *nodelp, mipsearchctx *ctx, const char *ctype, double z) {
  int32_t strays = 0;
  mip_count_infeasibilities(env, nodelp, ctx, ctype, nullptr, ctx->lp.epint, 0, &strays);
  if (strays == 0) return MIP_OUT_INTEGRAL;
  double obj = ctx->node_objval;
  if (mip_lp_pivot_out_fixed(env, state, nodelp, &ctx->lp, ctype, nullptr, &obj, ctx->node_x) != 0 ||
      (!is_optimal_status(nodelp->status) && nodelp->status != VNT_STAT_INFEASIBLE &&
       nodelp->status != VNT_STAT_ABORT_OBJ_LIM)) {
    ctx->nfrac = 1;
    return MIP_OUT_UNSOLVED;
  }
  if (nodelp->status == VNT_STAT_INFEASIBLE) return MIP_OUT_INFEASIBLE;
  if (nodelp->status == VNT_STAT_ABORT_OBJ_LIM) return MIP_OUT_CUTOFF;
  ctx->node_objval = obj;
  if (mip_bound_at_cutoff(std::max(ctx->node_bound, obj), z)) return MIP_OUT_CUTOFF;
  double sum = 0;
  mip_collect_fractionals(env, nodelp, ctx, ctype, nullptr, 1, &sum);
  ctx->sum_infeas = sum;
  return ctx->nfrac > 0 ? MIP_OUT_FRACTIONAL : MIP_OUT_INTEGRAL;
}

}  // namespace

int mip_node_lp_outcome(vntenv *env, mipstate *state, vntlp *nodelp, mipdata *mip, const char *ctype, double z,
                        int lpstatus, int *outcome) {
  mipsearchctx *ctx = mip->searchctx;
  const int s = nodelp->status;
  if (lpstatus == 0 && s == 3) {
    *outcome = MIP_OUT_INFEASIBLE;
  } else if (lpstatus == 0 && s == 12) {
    *outcome = MIP_OUT_CUTOFF;
  } else if (mip_bound_at_cutoff(ctx->node_bound, z)) {
    *outcome = MIP_OUT_CUTOFF;
  } else if (state->bestbd && z <= mip_bestbound_min(state->bestbd)) {
    *outcome = MIP_OUT_CUTOFF;
  } else if (lpstatus == 0 && (s == 1 || s == 5)) {
    double sum = 0;
    mip_collect_fractionals(env, nodelp, ctx, ctype, nullptr, 1, &sum);
    ctx->sum_infeas = sum;
    *outcome = ctx->nfrac > 0 ? MIP_OUT_FRACTIONAL : MIP_OUT_INTEGRAL;
    if (*outcome == MIP_OUT_INTEGRAL && ctx->check_solutions)
      *outcome = recheck_integral(env, state, nodelp, ctx, ctype, z);
    // A fractional node whose own LP value reaches the cutoff is closed by
    // bound rather than branched (every child inherits that value). An
    // integral point goes on to the incumbent store and the pool, which
    // judge it themselves.
    if (*outcome == MIP_OUT_FRACTIONAL && mip_bound_at_cutoff(ctx->node_objval, z)) *outcome = MIP_OUT_CUTOFF;
  } else {
    ctx->nfrac = 1;
    *outcome = MIP_OUT_UNSOLVED;
  }
  return 0;
}

int mip_resolve_node_lp(vntenv *env, mipstate *state, vntlp *lp, vntlp *nodelp, double cutoff, double *z,
                        int *outcome) {
  mipsearchctx *ctx = lp->mip->searchctx;
  const char *ctype = lp->lpdata->ctype;
  int64_t its = 0, ticks = 0;
  const int st = mip_solve_node_lp(env, state, nodelp, &ctx->lp, ctype, ctx->lp.method, &state->trouble, &its, &ticks,
                                   z, ctx->node_x);
  state->itcnt += its;
  if (st > 0 || st == -VNTERR_NO_MEMORY) return st == -VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : st;
  ctx->node_objval = *z;
  mip_node_lp_outcome(env, state, nodelp, lp->mip, ctype, cutoff, st, outcome);
  *z = ctx->node_objval;
  return 0;
}
