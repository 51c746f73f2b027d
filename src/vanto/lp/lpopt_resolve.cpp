// The unscaled re-solve of the simplex loops (see lpopt_resolve.h).
#include "lp/lpopt_resolve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "problem/prob_lp.h"
#include "lp/lpopt_dual.h"
#include "base/param.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_savebasis.h"
#include "quality/quality.h"

namespace {

// Settings of a further pass: the saved basis as start, no perturbation,
// scaling mode and iteration limit as given, and no stop inside its
// factorizations (as after the first factorization of the first pass); put
// back when the pass ends.
struct pass_settings {
  vntenv *env;
  int32_t scaind, advind, perind, p1137;
  int64_t itlim;
  pass_settings(vntenv *e, int32_t scale, int64_t limit)
      : env(e), scaind(e->gen->SCAIND), advind(e->gen->ADVIND), perind(e->gen->PERIND), p1137(e->gen->h1137),
        itlim(e->gen->ITLIM) {
    e->gen->SCAIND = scale;
    e->gen->ADVIND = 1;
    e->gen->PERIND = 0;
    e->gen->ITLIM = limit;
    if (p1137 == 0) e->gen->h1137 = -1;
  }
  ~pass_settings() {
    env->gen->SCAIND = scaind;
    env->gen->ADVIND = advind;
    env->gen->PERIND = perind;
    env->gen->ITLIM = itlim;
    env->gen->h1137 = p1137;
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
  return st == 1256 || (st == 0 && (s == 10 || abort_is_stop(s)));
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

int run_passes(vntenv *env, vntlp *lp, const spx_loop_args &args, lpopt_pass_fn pass, bool condition_limit) {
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

}  // namespace

int lpopt_run_with_unscaled_resolve(vntenv *env, vntlp *lp, const spx_loop_args &args, lpopt_pass_fn pass,
                                    bool condition_limit) {
  const int st = run_passes(env, lp, args, pass, condition_limit);
  // A run that failed for memory leaves its basis to recover from.
  if (st == 1001) spx_write_recovery_basis(env, lp, 'X');
  return st;
}
