// Primal-side quality measures: column values against their bounds, row
// slacks against their senses and ranges, the row residual b - s - Ax and
// the integrality error. Values come in the user's units (the solution
// getters unscale them); scaled outputs are formed with the stored factors:
// scaled x_j c_j, scaled slack and residual s_i / r_i.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "presolve/pre_values.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "quality/quality_util.h"
#include "vanto/vanto.h"

namespace {

// After the scaled triples were filled alongside the unscaled ones: for a
// problem that is not scaled both are the same.
void copy_unscaled(const lpdata *d, qpair *p) {
  if (!qual_scaled(d)) p->scaled = p->unscaled;
}

}  // namespace

bool qual_mip_has_incumbent(const vntlp *lp) {
  const prob_hooks &h = prob_hooks_get();
  return h.mip_has_incumbent && h.mip_has_incumbent(lp);
}

int qual_fetch_x(vntenv *env, vntlp *lp, const double *x, std::vector<double> &out) {
  const int32_t n = lp->lpdata->ncols;
  out.assign(size_t(n), 0.0);
  if (x) {
    for (int32_t j = 0; j < n; ++j) out[size_t(j)] = x[j];
    return 0;
  }
  if (n == 0) return 0;
  // The current solution of a MIP is its incumbent, kept by the MIP search.
  if (prob_is_mip(lp)) {
    const prob_hooks &h = prob_hooks_get();
    if (!qual_mip_has_incumbent(lp) || !h.mip_incumbent_values) return VNTERR_NO_SOLN;
    return h.mip_incumbent_values(env, lp, nullptr, out.data(), 0, n - 1);
  }
  return prob_get_x(env, lp, out.data(), 0, n - 1);
}

int qual_fetch_pool_x(vntenv *env, vntlp *lp, int soln, std::vector<double> &out) {
  const int32_t n = lp->lpdata->ncols;
  out.assign(size_t(n > 0 ? n : 1), 0.0);
  if (int st = VNTgetsolnpoolx(env, lp, soln, out.data(), 0, n - 1)) return -st;
  out.resize(size_t(n));
  return 0;
}

int qual_fetch_slack(vntenv *env, vntlp *lp, const double *x, const std::vector<double> &xv, std::vector<double> &out) {
  const int32_t m = lp->lpdata->nrows;
  out.assign(size_t(m), 0.0);
  if (m == 0) return 0;
  if (!x && prob_is_mip(lp)) {
    // The incumbent holds column values only: its slacks follow from them.
    std::vector<double> inc;
    if (int st = qual_fetch_x(env, lp, nullptr, inc)) return st;
    pre_slack_from_x(lp, inc.data(), out.data(), 0, env_clock(env));
    return 0;
  }
  if (x) {
    // Structural columns only, so that a ranged row's slack is a.x - b.
    pre_slack_from_x(lp, xv.data(), out.data(), 0, env_clock(env));
    return 0;
  }
  return prob_get_slack(env, lp, out.data(), 0, m - 1);
}

int quality_x(vntenv *env, vntlp *lp, const double *x, qpair *absx, qpair *viol) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  *absx = qpair{};
  *viol = qpair{};
  std::vector<double> v;
  if (int st = qual_fetch_x(env, lp, x, v)) return st;
  const bool sc = qual_scaled(d);
  for (int32_t j = 0; j < n; ++j) {
    const double xj = v[size_t(j)], cj = qry_colfac(d, j);
    absx->unscaled.offer(std::fabs(xj), j);
    if (sc) absx->scaled.offer(std::fabs(cj * xj), j);
    const double lb = qry_unscale_lb(d, j), ub = qry_unscale_ub(d, j);
    double U = xj - ub, L = lb - xj;
    const char t = d->ctype ? d->ctype[j] : 'C';
    if ((t == 'S' || t == 'N') && xj < lb) {
      // A semi-continuous column may rest at 0.
      L = 0.0;
      U = xj <= 0.0 ? -xj : std::min(lb - xj, xj);
    }
    const bool hasU = d->ub[j]<PROB_INFBOUND, hasL = d->lb[j]> - PROB_INFBOUND;
    if (hasU) viol->unscaled.offer(U, j);
    if (hasL) viol->unscaled.offer(L, j);
    if (sc) {
      if (hasU) viol->scaled.offer(cj * U, j);
      if (hasL) viol->scaled.offer(cj * L, j);
    }
  }
  copy_unscaled(d, absx);
  copy_unscaled(d, viol);
  env_charge(env, 4 * uint64_t(n) + 1);
  if (vntlp *c = x ? nullptr : qual_kkt_child(lp))
    return n > 0 ? quality_kkt_x_bound(env, c, 0, n - 1, &absx->scaled, &viol->scaled) : 0;
  return 0;
}

double qual_row_violation(char sense, double s, double r) {
  switch (sense) {
    case 'E': return std::fabs(s);
    case 'G': return s;
    case 'L': return -s;
    case 'R':
      if (r * s < 0) return std::fabs(s);
      if (std::fabs(s) > std::fabs(r) && std::fabs(r) < PROB_INFBOUND) return std::fabs(s - r);
      return 0.0;
    default: return 0.0;
  }
}

int quality_slack(vntenv *env, vntlp *lp, const double *x, qpair *abss, qpair *viol) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  *abss = qpair{};
  *viol = qpair{};
  std::vector<double> xv, s;
  if (x)
    if (int st = qual_fetch_x(env, lp, x, xv)) return st;
  if (int st = qual_fetch_slack(env, lp, x, xv, s)) return st;
  const bool sc = qual_scaled(d);
  for (int32_t i = 0; i < m; ++i) {
    const double si = s[size_t(i)], ri = qry_rowfac(d, i);
    abss->unscaled.offer(std::fabs(si), i);
    if (sc) {
      // Equality rows add to the scaled total but never give its maximum.
      const double a = std::fabs(si / ri);
      if (d->sense[i] == 'E') {
        abss->scaled.total += a;
      } else {
        abss->scaled.offer(a, i);
      }
    }
    const double r = d->rngval ? d->rngval[i] : 0.0;
    const double vi = qual_row_violation(d->sense[i], si, r);
    viol->unscaled.offer(vi, i);
    if (sc) viol->scaled.offer(vi / ri, i);
  }
  copy_unscaled(d, abss);
  copy_unscaled(d, viol);
  env_charge(env, 3 * uint64_t(m) + 1);
  if (vntlp *c = x ? nullptr : qual_kkt_child(lp)) {
    const int32_t n = d->ncols;
    return m > 0 ? quality_kkt_x_bound(env, c, n, n + m - 1, &abss->scaled, &viol->scaled) : 0;
  }
  return 0;
}

int quality_primal_residual(vntenv *env, vntlp *lp, const double *x, qpair *res, double *relative) {
  *res = qpair{};
  if (relative) *relative = 0.0;
  if (!prob_resolve_query(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  std::vector<double> xv, s;
  if (int st = qual_fetch_x(env, lp, x, xv)) return st;
  if (int st = qual_fetch_slack(env, lp, x, xv, s)) return st;
  const bool sc = qual_scaled(d);
  uint64_t work = 5 * uint64_t(m) + 2 * uint64_t(n) + 3;
  if (sc) {
    for (int32_t j = 0; j < n; ++j) xv[size_t(j)] *= qry_colfac(d, j);
    for (int32_t i = 0; i < m; ++i) s[size_t(i)] /= qry_rowfac(d, i);
    work += 2 * uint64_t(n) + 5 * uint64_t(m) + 4;
  }
  // A solution stopped in dual phase 1 is measured with this same residual
  // of the problem itself.
  std::vector<long double> rho(static_cast<size_t>(m));
  // Size of each row's terms (b, s and every a_ij x_j), for the relative
  // residual: the same absolute error means little on a row of large terms.
  std::vector<double> size(relative ? static_cast<size_t>(m) : 0);
  for (int32_t i = 0; i < m; ++i) {
    const double b = d->rhs[i], si = s[size_t(i)];
    rho[size_t(i)] = static_cast<long double>(d->sense[i] == 'R' ? b + si : b - si);
    if (relative) size[size_t(i)] = std::max(std::fabs(b), std::fabs(si));
  }
  for (int32_t j = 0; j < n; ++j) {
    const double xj = xv[size_t(j)];
    if (xj == 0.0) continue;
    const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
    for (int64_t p = beg; p < end; ++p) {
      const double t = xj * d->matval[p];
      rho[size_t(d->matind[p])] -= static_cast<long double>(xj) * static_cast<long double>(d->matval[p]);
      if (relative) size[size_t(d->matind[p])] = std::max(size[size_t(d->matind[p])], std::fabs(t));
    }
    work += 3 * uint64_t(end - beg) + 1;
  }
  if (relative) {
    for (int32_t i = 0; i < m; ++i) {
      const double f = sc ? qry_rowfac(d, i) : 1.0;
      const double r = static_cast<double>(std::fabs(rho[size_t(i)])) * f;
      *relative = std::max(*relative, r / std::max(1.0, size[size_t(i)] * f));
    }
    work += 3 * uint64_t(m);
  }
  if (sc) {
    for (int32_t i = 0; i < m; ++i) res->scaled.offer(static_cast<double>(std::fabs(rho[size_t(i)])), i);
    for (int32_t i = 0; i < m; ++i)
      res->unscaled.offer(static_cast<double>(std::fabs(rho[size_t(i)] * static_cast<long double>(qry_rowfac(d, i)))),
                          i);
  } else {
    for (int32_t i = 0; i < m; ++i) res->unscaled.offer(static_cast<double>(std::fabs(rho[size_t(i)])), i);
    res->scaled = res->unscaled;
  }
  env_charge(env, work);
  if (vntlp *c = x ? nullptr : qual_kkt_child(lp))
    return m > 0 ? quality_kkt_primal_residual(env, c, 0, m - 1, n + m - 1, &res->scaled) : 0;
  return 0;
}

double qual_int_error(double v) {
  const double f = v - std::floor(v);
  return f <= 0.5 ? f : 1.0 - f;
}

int quality_int_infeas(vntenv *env, vntlp *lp, const double *x, qtriple *err) {
  *err = qtriple{};
  if (!prob_is_mip(lp)) return VNTERR_NOT_MIP;
  const lpdata *d = lp->lpdata;
  std::vector<double> v;
  if (int st = qual_fetch_x(env, lp, x, v)) return st;
  for (int32_t j = 0; j < d->ncols; ++j) {
    const char t = d->ctype ? d->ctype[j] : 'C';
    if (t == 'C' || t == 'S') continue;
    err->offer(qual_int_error(v[size_t(j)]), j);
  }
  env_charge(env, uint64_t(d->ncols) + 1);
  return 0;
}
