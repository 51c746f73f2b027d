// Feasibility checks of the current basis and their API entries.
#include "simplex/spx_check.h"

#include <cmath>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_pivot.h"

// Two scans read the basis head, statuses, basic values and reduced costs and keep the largest
// violation. spx_check_optimality runs both and stores the verdict in the solution record and
// problem status. The API entries reach the scans through check_frame, which prepares the pivoting
// state first, since the scans trust it to be current.
spx_violation spx_max_primal_violation(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  double e = env->gen->EPRHS;
  int32_t found = SPX_NONE;
  for (int p = 0; p < d->nrows; ++p) {
    const int32_t k = s->basishead[p];
    const double x = s->xbasic[p];
    if (k < d->ncolsext) {
      double l, u;
      spx_var_bounds(lp, k, &l, &u);
      // Without an upper violation f stays e, so e changes only on a find. With e = 0.5, x = 5.3
      // over u = 5 is passed by, while x = -0.7 under l = 0 raises e to 0.7.
      double f = x > e + u ? x - u : e;
      if (x > e + u || x < l - f) found = k;
      if (x < l - f) f = l - x;
      e = f;
    } else if (k < d->ncolsslack) {
      if (x < -e) {
        found = k;
        e = -x;
      }
    } else if (std::fabs(x) > e) {
      found = k;
      e = std::fabs(x);
    }
  }
  env_charge(env, 4 * uint64_t(d->nrows) + 1);
  // spx_check_optimality compares this index with SPX_NONE, so the mapping must pass SPX_NONE
  // through unchanged.
  return {spx_external_index(lp, found), e};
}

spx_violation spx_max_dual_violation(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  const double t = env->gen->EPOPT;
  // Kept negated: after a reduced cost of -0.3 at a bound, a free variable needs |dj| > 0.3 to
  // replace it.
  double best = -t;
  int32_t found = SPX_NONE;
  // Artificial columns are fixed at zero: like fixed columns they never
  // make a basis dual infeasible.
  for (int32_t k = 0; k < d->ncolsslack; ++k) {
    if (s->varstat[k] == VSTAT_BASIC) continue;
    if (k < d->ncolsext) {
      double l, u;
      spx_var_bounds(lp, k, &l, &u);
      if (std::fabs(u - l) < t) continue;
    }
    // Lower and upper bounds share one test below, so dj must already be signed to be negative
    // when the variable is attractive.
    const double dj = s->dj[k];
    if (s->varstat[k] == VSTAT_FREE) {
      if (std::fabs(dj) > -best) {
        found = k;
        best = -std::fabs(dj);
      }
    } else if (dj < best) {
      found = k;
      best = dj;
    }
  }
  env_charge(env, 2 * uint64_t(d->ncolsslack) + 1);
  return {spx_external_index(lp, found), -best};
}

int spx_check_optimality(vntenv *env, vntlp *lp) {
  lpsoln *s = lp->soln;
  // Both scans run even if the first finds a violation, so neither flag is left stale.
  s->pfeas = spx_max_primal_violation(env, lp).index == SPX_NONE ? 1 : 0;
  s->dfeas = spx_max_dual_violation(env, lp).index == SPX_NONE ? 1 : 0;
  const int ok = s->pfeas && s->dfeas ? 1 : 0;
  lp->status = ok ? VNT_STAT_OPTIMAL : 0;
  return ok;
}

namespace {

// The frame shared by the three checks: handles, the output pointer, the
// pivoting checks and preparation, the scan (body), the finish; the first
// failure is the result.
template <class Body> int check_frame(vntenv *env, vntlp *lp, int *out, Body body) {
  // qry_open may replace lp, so the body gets the handle as an argument instead of capturing the
  // caller's.
  if (int st = qry_open(env, &lp, false, false)) return st;
  if (!out) return VNTERR_NULL_POINTER;
  if (int st = spx_pivot_checks(env, lp)) return st;
  if (int st = spx_prepare_pivot_api(env, lp)) return spx_api_status(st);
  *out = body(lp);
  // *out is already written here, so a failing finish returns an error with the output set;
  // earlier failures leave it untouched.
  return spx_api_status(spx_finish_pivoting(env, lp));
}

}  // namespace

int spx_check_primal_feasible(vntenv *env, vntlp *lp, int *infeas) {
  return check_frame(env, lp, infeas, [&](vntlp *q) { return int(spx_max_primal_violation(env, q).index); });
}

int spx_check_dual_feasible(vntenv *env, vntlp *lp, int *infeas) {
  return check_frame(env, lp, infeas, [&](vntlp *q) { return int(spx_max_dual_violation(env, q).index); });
}

int spx_check_solution(vntenv *env, vntlp *lp, int *feasible) {
  // Unlike the other two checks, this one also overwrites the problem status, with 0 when
  // infeasible.
  return check_frame(env, lp, feasible, [&](vntlp *q) { return spx_check_optimality(env, q); });
}

extern "C" {

int VNTcheckpfeas(VNTCENVptr env, VNTLPptr lp, int *infeas_p) {
  api_frame f(env);
  return f.run([&] { return spx_check_primal_feasible(const_cast<vntenv *>(env), lp, infeas_p); });
}

int VNTcheckdfeas(VNTCENVptr env, VNTLPptr lp, int *infeas_p) {
  api_frame f(env);
  return f.run([&] { return spx_check_dual_feasible(const_cast<vntenv *>(env), lp, infeas_p); });
}

int VNTchecksoln(VNTCENVptr env, VNTLPptr lp, int *feasible_p) {
  api_frame f(env);
  return f.run([&] { return spx_check_solution(const_cast<vntenv *>(env), lp, feasible_p); });
}

}  // extern "C"
