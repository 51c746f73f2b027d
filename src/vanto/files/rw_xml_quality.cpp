// Solution-quality measures recorded in XML solution files: largest values,
// infeasibilities and residuals of a solution in the user's terms, and the
// condition estimate of the final basis.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env_apiframe.h"
#include "base/env.h"
#include "problem/prob_lp.h"
#include "factor/lu_solve.h"
#include "factor/lu_view.h"
#include "presolve/pre_values.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "files/rw_xml.h"

namespace {

// Condition estimate of the factored final basis, when the problem still
// holds the factor of its simplex solution and no artificial column is
// basic.
bool basis_kappa(vntenv *env, vntlp *lp, double *kappa) {
  const lpsoln *s = lp->soln;
  const int m = lp->lpdata->nrows;
  if (!s || !s->basishead || m == 0 || !qry_factor_valid(lp->factor) || qry_factor_dim(lp->factor) != m) return false;
  // Only a head of structural, range and slack columns is read through the
  // problem's matrix and slack table.
  const int32_t limit = lp->lpdata->ncolsslack;
  for (int p = 0; p < m; ++p)
    if (s->basishead[p] < 0 || s->basishead[p] >= limit) return false;
  lu_lpview view;
  lu_view_set_matrix(lp, &view);
  view.factor = lp->factor;
  return lu_estimate_condition(&view, s->basishead, kappa, env_clock(env)) == 0 && *kappa >= 0;
}

// Sign violation of the reduced cost d of a column with status st, for the
// objective sense sen (a basic or superbasic column should have none).
double sign_violation(int st, double d, double sen) {
  switch (st) {
    case VNT_AT_LOWER: return std::max(0.0, -sen * d);
    case VNT_AT_UPPER: return std::max(0.0, sen * d);
    default: return std::fabs(d);
  }
}

}  // namespace

int rw_quality_measures(vntenv *env, vntlp *lp, const double *values, double out[RWQ_COUNT], unsigned *avail) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  std::fill(out, out + RWQ_COUNT, 0.0);
  *avail = 0;
  if (!values && !prob_has_solution(lp)) return 1217;
  std::vector<double> x(static_cast<size_t>(n)), sx(static_cast<size_t>(m)), slack(static_cast<size_t>(m)), pi, dj;
  std::vector<int> cstat, rstat;
  if (values) {
    std::copy(values, values + n, x.begin());
  } else if (n > 0) {
    if (int st = prob_get_x(env, lp, x.data(), 0, n - 1)) return st;
  }
  pre_slack_from_x(lp, x.data(), sx.data(), 0, env_clock(env));
  if (values) {
    slack = sx;
  } else if (m > 0) {
    if (int st = prob_get_slack(env, lp, slack.data(), 0, m - 1)) return st;
  }
  const bool duals = !values && prob_has_dual_values(lp);
  if (duals) {
    pi.resize(size_t(m));
    dj.resize(size_t(n));
    if (m > 0)
      if (int st = prob_get_pi(env, lp, pi.data(), 0, m - 1)) return st;
    if (n > 0)
      if (int st = prob_get_dj(env, lp, dj.data(), 0, n - 1)) return st;
    if (prob_has_basis(lp)) {
      cstat.resize(size_t(n));
      rstat.resize(size_t(m));
      if (int st = prob_get_base(env, lp, cstat.data(), rstat.data())) return st;
    }
  }
  auto put = [&](int k, double v) {
    out[k] = std::max(out[k], v);
    *avail |= 1u << k;
  };
  for (int k : {RWQ_MAX_PRIMAL_INFEAS, RWQ_MAX_X, RWQ_MAX_SLACK}) put(k, 0.0);
  // Primal side: bounds, rows, residuals, sizes.
  for (int32_t j = 0; j < n; ++j) {
    const double l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j);
    put(RWQ_MAX_PRIMAL_INFEAS, std::max({0.0, l - x[size_t(j)], x[size_t(j)] - u}));
    put(RWQ_MAX_X, std::fabs(x[size_t(j)]));
  }
  for (int32_t i = 0; i < m; ++i) {
    const double s = sx[size_t(i)];
    double inf = 0.0;
    switch (d->sense[i]) {
      case 'E': inf = std::fabs(s); break;
      case 'L': inf = std::max(0.0, -s); break;
      case 'G': inf = std::max(0.0, s); break;
      default: {
        const double r = d->rngval ? d->rngval[i] * qry_rowfac(d, i) : 0.0;
        inf = std::max({0.0, std::min(0.0, r) - s, s - std::max(0.0, r)});
      }
    }
    put(RWQ_MAX_PRIMAL_INFEAS, inf);
    put(RWQ_MAX_SLACK, std::fabs(slack[size_t(i)]));
  }
  if (!values) {
    put(RWQ_MAX_PRIMAL_RESIDUAL, 0.0);
    for (int32_t i = 0; i < m; ++i) put(RWQ_MAX_PRIMAL_RESIDUAL, std::fabs(sx[size_t(i)] - slack[size_t(i)]));
  }
  // Dual side: residuals of dj = c - A'pi, sign violations, sizes.
  if (duals) {
    const double sen = d->objsen < 0 ? -1.0 : 1.0;
    for (int k : {RWQ_MAX_DUAL_INFEAS, RWQ_MAX_DUAL_RESIDUAL, RWQ_MAX_PI, RWQ_MAX_RED_COST}) put(k, 0.0);
    std::vector<double> djpi(static_cast<size_t>(n));
    pre_dj_from_pi(lp, pi.data(), djpi.data(), env_clock(env));
    for (int32_t j = 0; j < n; ++j) {
      put(RWQ_MAX_DUAL_RESIDUAL, std::fabs(djpi[size_t(j)] - dj[size_t(j)]));
      put(RWQ_MAX_RED_COST, std::fabs(dj[size_t(j)]));
      int st = cstat.empty() ? -1 : cstat[size_t(j)];
      if (st < 0) {
        const double l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j), v = x[size_t(j)];
        st = (v <= l && l > -1e20) ? VNT_AT_LOWER : (v >= u && u < 1e20) ? VNT_AT_UPPER : VNT_BASIC;
        if (l == u) st = VNT_FREE_SUPER + 1;  // fixed: any sign
      }
      if (st <= VNT_FREE_SUPER) put(RWQ_MAX_DUAL_INFEAS, sign_violation(st, dj[size_t(j)], sen));
    }
    for (int32_t i = 0; i < m; ++i) {
      const double y = pi[size_t(i)];
      put(RWQ_MAX_PI, std::fabs(y));
      double v = 0.0;
      if (!rstat.empty() && rstat[size_t(i)] == VNT_BASIC)
        v = std::fabs(y);
      else if (d->sense[i] == 'L')
        v = std::max(0.0, sen * y);
      else if (d->sense[i] == 'G')
        v = std::max(0.0, -sen * y);
      put(RWQ_MAX_DUAL_INFEAS, v);
    }
    double kappa = 0.0;
    if (basis_kappa(env, lp, &kappa)) put(RWQ_KAPPA, kappa);
  }
  env_charge(env, 6 * (uint64_t(n) + uint64_t(m)) + 1);
  return 0;
}
