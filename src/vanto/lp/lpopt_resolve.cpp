// The unscaled re-solve of the simplex loops (see lpopt_resolve.h).
#include "lp/lpopt_resolve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "lp/lpopt_binv.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "quality/quality.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_savebasis.h"
#include "simplex/spx_workvec.h"

namespace {

// Settings of a further pass: the saved basis as start, no perturbation,
// scaling mode and iteration limit as given, and no stop inside its
// factorizations (as after the first factorization of the first pass); put
// back when the pass ends.
struct pass_settings {
  vntenv *env;
  int32_t scaind, advind, perind, lu_abort_checks;
  int64_t itlim;
  pass_settings(vntenv *e, int32_t scale, int64_t limit)
      : env(e),
        scaind(e->gen->SCAIND),
        advind(e->gen->ADVIND),
        perind(e->gen->PERIND),
        lu_abort_checks(e->gen->LU_ABORT_CHECKS),
        itlim(e->gen->ITLIM) {
    e->gen->SCAIND = scale;
    e->gen->ADVIND = 1;
    e->gen->PERIND = 0;
    e->gen->ITLIM = limit;
    if (lu_abort_checks == 0) e->gen->LU_ABORT_CHECKS = -1;
  }
  ~pass_settings() {
    env->gen->SCAIND = scaind;
    env->gen->ADVIND = advind;
    env->gen->PERIND = perind;
    env->gen->ITLIM = itlim;
    env->gen->LU_ABORT_CHECKS = lu_abort_checks;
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
  return st == VNTERR_SINGULAR || (st == 0 && (s == 10 || abort_is_stop(s)));
}

// Iteration limit of the unscaled pass: floor(1.025 x iterations) + 20 when
// the optimum is ill-conditioned and that is below the parameter's limit.
int64_t resolve_limit(vntenv *env, vntlp *lp, bool condition_limit) {
  const int64_t itlim = env->gen->ITLIM;
  if (!condition_limit) return itlim;
  double kappa = -1;
  if (quality_estimate_condition(env, lp, &kappa) != 0 || kappa < 0) return itlim;
  const int64_t L = int64_t(std::floor(1.025 * double(lp->soln->itcnt))) + 20;
  if (kappa * (std::fabs(lp->soln->objval) + 1) >= 1e11 && L < itlim) return L;
  return itlim;
}

// Largest reduced cost of a column or row dual of the user's (unscaled)
// problem on the wrong side for its status; fixed columns take either sign.
double max_dual_infeasibility_unscaled(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const int n = d->ncols, m = d->nrows;
  std::vector<double> dj(static_cast<size_t>(n)), pi(static_cast<size_t>(m));
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m));
  if ((n > 0 && prob_get_dj(env, lp, dj.data(), 0, n - 1)) || (m > 0 && prob_get_pi(env, lp, pi.data(), 0, m - 1)) ||
      prob_get_base(env, lp, cstat.data(), rstat.data()))
    return 0;
  const double sen = d->objsen < 0 ? -1.0 : 1.0;
  // Wrong side of a value v that must be >= 0 (dir 1), <= 0 (dir -1) or 0.
  auto wrong = [&](int dir, double v) {
    return dir > 0 ? std::max(0.0, -sen * v) : dir < 0 ? std::max(0.0, sen * v) : std::fabs(v);
  };
  double worst = 0;
  for (int j = 0; j < n; ++j) {
    if (qry_unscale_lb(d, j) == qry_unscale_ub(d, j)) continue;
    const int dir = cstat[size_t(j)] == VNT_AT_LOWER ? 1 : cstat[size_t(j)] == VNT_AT_UPPER ? -1 : 0;
    worst = std::max(worst, wrong(dir, dj[size_t(j)]));
  }
  for (int i = 0; i < m; ++i) {
    if (d->sense[i] == 'E' || d->sense[i] == 'R' || rstat[size_t(i)] != VNT_AT_LOWER) {
      if (rstat[size_t(i)] == VNT_BASIC) worst = std::max(worst, std::fabs(pi[size_t(i)]));
      continue;
    }
    worst = std::max(worst, wrong(d->sense[i] == 'L' ? -1 : 1, pi[size_t(i)]));
  }
  env_charge(env, 2 * (uint64_t(n) + uint64_t(m)) + 1);
  return worst;
}

}  // namespace

namespace {

// Whether the multipliers y = B^-T cost prove that no point of the box
// satisfies the rows, for the measure w = cost'x_B - (the bounds the costs
// point at) of the basic values: every x of the box has measure(x) >= w +
// sum_j d_j (x_j - x*_j) with d_j = -y'a_j over the nonbasic variables, so
// the proof holds when the largest decrease that the box allows stays
// below w. A rate beyond the rounding noise of its own terms on a variable
// that may move without limit decreases without limit: a feasible point
// may then lie far out, at values the tolerances of the run never looked
// at.
bool certificate_holds(vntenv *env, vntlp *lp, const std::vector<double> &cost, double w, std::vector<double> &y) {
  const lpsoln *s = lp->soln;
  const int nv = lp->lpdata->ncolsused;
  lu_visit(lp->factor, [&](auto *F) { lu_btran_dense(F, y.data(), cost.data(), env_clock(env)); });
  // Entries whose exact value is 0 come out of the solve as noise of the
  // size of the rounding unit times the largest multiplier; they are
  // cleared. (Kept, such an entry on the row of a slack without upper
  // limit, a column of one term, would pass the noise test below and
  // count as an unlimited decrease.)
  double ymax = 0;
  for (const double v : y) ymax = std::max(ymax, std::fabs(v));
  for (double &v : y)
    if (std::fabs(v) <= 1e-14 * ymax) v = 0.0;
  double decrease = 0;
  uint64_t work = 2 * uint64_t(y.size());
  for (int j = 0; j < nv && decrease < 0.5 * w; ++j) {
    if (s->varstat[j] == VSTAT_BASIC) continue;
    packedvec a;
    spx_get_column(lp, j, &a);
    double dj = 0, size = 0;
    for (int e = 0; e < a.len; ++e) {
      const double t = y[size_t(a.ind[e])] * a.val[e];
      dj -= t;
      size += std::fabs(t);
    }
    work += 3 * uint64_t(a.len) + 1;
    if (std::fabs(dj) <= 1e-12 * size) continue;
    double lo, up;
    spx_var_bounds(lp, j, &lo, &up);
    const double x = spx_nonbasic_value(lp, j);
    const double room = dj < 0 ? (up >= 1e20 ? HUGE_VAL : up - x) : (lo <= -1e20 ? HUGE_VAL : x - lo);
    if (room > 0) decrease += std::fabs(dj) * room;
  }
  env_charge(env, work + uint64_t(nv) + 1);
  return decrease < 0.5 * w;
}

}  // namespace

bool lpopt_infeasibility_unproven(vntenv *env, vntlp *lp) {
  if (lp->status != VNT_STAT_INFEASIBLE || !lp->soln || !lp->soln->available) return false;
  if (lpopt_need_factor(env, lp) != 0) return false;
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  const int m = d->nrows, nv = d->ncolsused;
  for (int p = 0; p < m; ++p)
    if (s->basishead[p] >= nv) return false;
  // Basic values afresh and their violations beyond the feasibility
  // tolerance (sign -1 below a lower bound, +1 above an upper one).
  const size_t mm = size_t(std::max(m, 1));
  std::vector<double> xb(mm), viol(mm, 0.0), sign(mm, 0.0), cost(mm, 0.0), y(mm);
  spx_solve_basic_values(lp, xb.data(), env_clock(env));
  const double tol = env->gen->EPRHS;
  double w = 0;
  for (int p = 0; p < m; ++p) {
    double lo, up;
    spx_var_bounds(lp, s->basishead[p], &lo, &up);
    const double x = xb[size_t(p)];
    if (x < lo - tol) sign[size_t(p)] = -1, viol[size_t(p)] = lo - x;
    if (x > up + tol) sign[size_t(p)] = 1, viol[size_t(p)] = x - up;
    w += viol[size_t(p)];
  }
  env_charge(env, 3 * uint64_t(m) + 1);
  // No violation left on a fresh solve: nothing proves infeasibility.
  if (w == 0) return true;
  // The row of the basic variable that ended the run (the dual simplex's
  // proof), then the sum of every violation (the primal's phase 1).
  for (int p = 0; p < m; ++p)
    if (s->basishead[p] == s->divvar && viol[size_t(p)] > 0) {
      cost[size_t(p)] = sign[size_t(p)];
      if (certificate_holds(env, lp, cost, viol[size_t(p)], y)) return false;
      cost[size_t(p)] = 0;
    }
  return !certificate_holds(env, lp, sign, w, y);
}

bool lpopt_infeasible_unscaled(vntenv *env, vntlp *lp) {
  // Bound or row violations beyond the feasibility tolerance, or reduced
  // costs on the wrong side beyond the optimality tolerance, in the user's
  // terms. (The quality measure's dual side counts fixed columns at either
  // sign as violations: the dual side is measured here instead.)
  double primal = 0.0;
  if (quality_get_dbl_measure(env, lp, &primal, VNT_MAX_PRIMAL_INFEAS, nullptr)) return false;
  if (primal > env->gen->EPRHS) return true;
  // The slacks of nonbasic rows are their limits, so the violation above
  // does not see a basic solution that fails to satisfy its own rows (an
  // inaccurate factor of an ill-conditioned scaled basis): the residual
  // b - s - Ax, relative to the size of the row's terms, is checked too.
  qpair residual;
  double relative = 0.0;
  if (quality_primal_residual(env, lp, nullptr, &residual, &relative) == 0 && relative > env->gen->EPRHS) return true;
  return max_dual_infeasibility_unscaled(env, lp) > env->gen->EPOPT;
}

namespace {

// The tolerances the pass ended with are still those of the parameters:
// its working feasibility and optimality tolerances not above EPRHS and
// EPOPT and its Markowitz threshold not above EPMRK (each with 1e-10 of
// slack).
bool tolerances_still_met(const vntenv *env, const vntlp *lp, const spx_loop_args &args) {
  const genparams *g = env->gen;
  if (!lp->work) return false;
  const double markowitz = args.markowitz ? *args.markowitz : lp->work->tol;
  if (markowitz - 1e-10 > g->EPMRK) return false;
  double feas = 0, opt = 0;
  if (lp->soln && lp->soln->method == 2 && lp->dual) {
    feas = lp->dual->feastol;
    opt = lp->dual->opttol;
  } else if (lp->primal) {
    feas = lp->primal->feastol;
    opt = lp->primal->opttol;
  } else {
    return false;
  }
  return feas - 1e-10 <= g->EPRHS && opt - 1e-10 <= g->EPOPT;
}

int run_passes(vntenv *env, vntlp *lp, const spx_loop_args &args, lpopt_pass_fn pass, bool condition_limit) {
  int st = pass(env, lp, args);
  const lpdata *d = lp->lpdata;
  const int status = lp->status;
  if (st || (!is_optimal_status(status) && status != VNT_STAT_INFEASIBLE) || !args.resolve_once || !*args.resolve_once)
    return st;
  // An optimum of an unscaled problem was measured in the user's terms
  // already; an infeasible end without a proof is doubted on either.
  const bool scaled = d->rowscale || d->colscale;
  if (!scaled && status != VNT_STAT_INFEASIBLE) return st;
  // Hidden parameter FASTMIP above 0 re-solves no optimum unscaled; one
  // whose tolerances are still those in force is not measured either.
  if (status == VNT_STAT_OPTIMAL && env->gen->FASTMIP > 0) {
    if (!tolerances_still_met(env, lp, args) && lpopt_infeasible_unscaled(env, lp))
      lp->status = VNT_STAT_OPTIMAL_INFEAS;
    return st;
  }
  if (status == VNT_STAT_OPTIMAL && !lpopt_infeasible_unscaled(env, lp)) return st;
  if (status == VNT_STAT_INFEASIBLE && !lpopt_infeasibility_unproven(env, lp)) return st;
  if (status != VNT_STAT_INFEASIBLE) lp->status = VNT_STAT_OPTIMAL_INFEAS;
  const int32_t scaind = env->gen->SCAIND;
  // A doubtful infeasibility is worth a re-solve of a few times the first
  // pass's length, not a run without end on a problem that is infeasible
  // after all.
  const int64_t limit = status == VNT_STAT_INFEASIBLE ? std::min<int64_t>(env->gen->ITLIM, 3 * lp->soln->itcnt + 1000)
                                                      : resolve_limit(env, lp, condition_limit);
  {
    pass_settings unscaled(env, -1, limit);
    st = pass(env, lp, next_pass_args(lp, args));
    // The basis of a doubtful infeasible end can hold the unscaled pass
    // where the scaled one stopped (pivots too small to take on either
    // scale): without a proof again, the unscaled pass starts afresh.
    if (!st && status == VNT_STAT_INFEASIBLE && lp->status == VNT_STAT_INFEASIBLE &&
        lpopt_infeasibility_unproven(env, lp)) {
      env->gen->ADVIND = 0;
      spx_loop_args fresh = next_pass_args(lp, args);
      fresh.slack_start = 1;
      // Its phase 1 stops at the first breakpoint: passing breakpoints
      // clears most of the violation on the near side and can leave a rest
      // that only pivots too small to take remove (nearly dependent rows
      // whose feasible points lie at values of 1e9); the stepwise road
      // keeps the larger violation whose rate such a pivot does not need.
      fresh.p1_breakpoints = 0;
      st = pass(env, lp, fresh);
    }
  }
  if (!pass_stopped(st, lp)) return st;
  *args.resolve_once = 0;
  pass_settings rescaled(env, scaind, env->gen->ITLIM);
  return pass(env, lp, next_pass_args(lp, args));
}

}  // namespace

int lpopt_run_with_unscaled_resolve(vntenv *env, vntlp *lp, const spx_loop_args &args, lpopt_pass_fn pass,
                                    bool condition_limit) {
  const int st = run_passes(env, lp, args, pass, condition_limit);
  // A run that failed for memory leaves its basis to recover from.
  if (st == VNTERR_NO_MEMORY) spx_write_recovery_basis(env, lp, 'X');
  return st;
}
