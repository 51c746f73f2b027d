// Soundness of an optimizer's answer on the user's problem: data too large
// to be solved soundly is refused before a run, and an optimal status is
// confirmed after it against the rows and bounds of the user's problem at
// the point reported.
#include "quality/quality_sound.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "quality/quality.h"
#include "quality/quality_constr.h"
#include "quality/quality_util.h"
#include "vanto/vanto.h"

namespace {

// Values beyond this size are infinite as bounds; as a coefficient or a cost
// they turn products into infinities (and differences of them into NaN).
// Values that are not finite are refused by the optimizers' own check.
constexpr double k_huge = 1e20;
bool huge(double v) { return std::isfinite(v) && std::fabs(v) > k_huge; }

// The name of column j or row i for a message, or its default form.
std::string col_name(const lpdata *d, int32_t j) {
  return d->colname && d->colname[j] ? d->colname[j] : "x" + std::to_string(j + 1);
}
std::string row_name(const lpdata *d, int32_t i) {
  return d->rowname && d->rowname[i] ? d->rowname[i] : "c" + std::to_string(i + 1);
}

// Prints the fault's text and the message of VNTERR_DBL_MAX; the code comes
// back negated (printed).
int refuse(vntenv *env, const std::string &what, int64_t entry) {
  msg_print(env->errch, "%s is beyond 1e+20 in magnitude: the problem cannot be solved soundly.\n", what.c_str());
  if (const char *t = err_text(env, VNTERR_DBL_MAX)) {
    msg_print(env->errch, t, static_cast<long long>(entry), k_huge);
    msg_print(env->errch, ".\n");
  }
  return -VNTERR_DBL_MAX;
}

// Violation of row i with activity a: how far a lies outside the row's
// interval (sense and range, in the user's units).
double row_violation(char sense, double a, double b, double r) {
  switch (sense) {
    case 'L': return a - b;
    case 'G': return b - a;
    case 'E': return std::fabs(a - b);
    case 'R': {
      const double lo = r >= 0 ? b : b + r, hi = r >= 0 ? b + r : b;
      return a < lo ? lo - a : a > hi ? a - hi : 0.0;
    }
    default: return 0.0;
  }
}

}  // namespace

bool quality_user_call(vntenv *env, vntlp *lp) {
  if (!lp || !env_handle_ok(env) || !env_is_outermost(env)) return false;
  return env_check_handles(env, lp) == 0 && cb_refuse_busy(env, lp) == 0;
}

int quality_refuse_huge_data(vntenv *env, vntlp *lp) {
  if (int st = prob_complete(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  uint64_t work = 1;
  for (int32_t j = 0; j < d->ncols; ++j) {
    const double cj = d->obj[j] * qry_colfac(d, j);
    if (huge(cj)) {
      char v[32];
      std::snprintf(v, sizeof v, "%g", cj);
      return refuse(env, "The objective coefficient " + std::string(v) + " of column '" + col_name(d, j) + "'", j);
    }
    const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
    for (int64_t p = beg; p < end; ++p) {
      const int32_t i = d->matind[p];
      const double a = d->matval[p] * qry_rowfac(d, i) * qry_colfac(d, j);
      if (huge(a)) {
        char v[32];
        std::snprintf(v, sizeof v, "%g", a);
        return refuse(env,
                      "The coefficient " + std::string(v) + " of column '" + col_name(d, j) + "' in row '" +
                          row_name(d, i) + "'",
                      p);
      }
    }
    work += uint64_t(end - beg) + 1;
  }
  env_charge(env, work);
  return 0;
}

int quality_point_violation(vntenv *env, vntlp *lp, const double *x, double *worst, int64_t *where) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  *worst = 0.0;
  *where = -1;
  // Activities in long double, and each row's size: its largest term, its
  // right-hand side, at least 1.
  std::vector<long double> act(static_cast<size_t>(m), 0.0L);
  std::vector<double> size(static_cast<size_t>(m), 1.0);
  uint64_t work = 2 * uint64_t(m) + uint64_t(n) + 1;
  for (int32_t j = 0; j < n; ++j) {
    const double xj = x[j];
    if (xj == 0.0) continue;
    const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
    for (int64_t p = beg; p < end; ++p) {
      const int32_t i = d->matind[p];
      const double a = d->matval[p] * qry_rowfac(d, i) * qry_colfac(d, j);
      act[size_t(i)] += static_cast<long double>(a) * static_cast<long double>(xj);
      size[size_t(i)] = std::fmax(size[size_t(i)], std::fabs(a * xj));
    }
    work += 2 * uint64_t(end - beg);
  }
  auto offer = [&](double v, int64_t k) {
    if (std::isnan(v) || v > *worst) {
      *worst = std::isnan(v) ? INFINITY : v;
      *where = k;
    }
  };
  for (int32_t i = 0; i < m; ++i) {
    const double b = d->rhs[i] * qry_rowfac(d, i);
    const double r = d->rngval ? d->rngval[i] : 0.0;  // ranges are kept in the user's units
    const double s = std::fmax(size[size_t(i)], std::fabs(b));
    offer(row_violation(d->sense[i], static_cast<double>(act[size_t(i)]), b, r) / s, i);
  }
  // Bounds, relative to the bound's size (at least 1); a semi-continuous
  // column may rest at 0 below its lower bound. A column the problem's
  // aggregation eliminated stands fixed at 0 in place of the bounds it had
  // (which its rows implied) and takes its value from its record.
  std::vector<char> recomputed(static_cast<size_t>(n) + 1, 0);
  quality_mark_recomputed(lp, recomputed.data(), n);
  for (int32_t j = 0; j < n; ++j) {
    if (recomputed[size_t(j)]) continue;
    const double lb = qry_unscale_lb(d, j), ub = qry_unscale_ub(d, j), xj = x[j];
    const char t = d->ctype ? d->ctype[j] : 'C';
    double v = 0.0;
    if (ub < PROB_INFBOUND) v = std::fmax(v, (xj - ub) / std::fmax(1.0, std::fabs(ub)));
    if (lb > -PROB_INFBOUND && !((t == 'S' || t == 'N') && xj == 0.0))
      v = std::fmax(v, (lb - xj) / std::fmax(1.0, std::fabs(lb)));
    if (std::isnan(xj)) v = NAN;
    offer(v, int64_t(m) + j);
  }
  env_charge(env, work);
  // Quadratic constraints, relative to their own size.
  double qworst = 0.0;
  int32_t q = -1;
  if (int st = quality_qc_point_violation(env, lp, x, &qworst, &q)) return st;
  if (q >= 0) offer(qworst, int64_t(m) + n + q);
  return 0;
}

void quality_confirm_optimal(vntenv *env, vntlp *lp) {
  if (!lp || !lp->lpdata) return;
  const bool mip = prob_is_mip(lp);
  const bool optimal = mip ? (lp->status == VNTMIP_OPTIMAL || lp->status == VNTMIP_OPTIMAL_TOL)
                           : lp->status == VNT_STAT_OPTIMAL;
  if (!optimal) return;
  std::vector<double> x;
  if (qual_fetch_x(env, lp, nullptr, x)) return;
  const lpdata *d = lp->lpdata;
  double worst = 0.0;
  int64_t where = -1;
  if (quality_point_violation(env, lp, x.data(), &worst, &where)) return;
  // The objective at the point, linear part and offset.
  long double obj = 0.0L;
  for (int32_t j = 0; j < d->ncols; ++j)
    if (x[size_t(j)] != 0.0)
      obj += static_cast<long double>(d->obj[j] * qry_colfac(d, j)) * static_cast<long double>(x[size_t(j)]);
  const bool bad_obj = !std::isfinite(static_cast<double>(obj));
  const double tol = param_get_dblval(env, VNT_PARAM_EPRHS);
  if (!(worst > tol) && !bad_obj) return;
  lp->status = mip ? VNTMIP_OPTIMAL_INFEAS : VNT_STAT_OPTIMAL_INFEAS;
  if (!mip && lp->soln) lp->soln->pfeas = 0;
  if (bad_obj) {
    msg_print(env->warnch, "Warning: the objective value at the optimal point is not a finite number.\n");
  } else if (where < d->nrows) {
    msg_print(env->warnch, "Warning: row '%s' is violated by %g of its size at the optimal point.\n",
              row_name(d, int32_t(where)).c_str(), worst);
  } else if (where >= int64_t(d->nrows) + d->ncols) {
    msg_print(env->warnch, "Warning: quadratic constraint '%s' is violated by %g of its size at the optimal point.\n",
              quality_qc_name(env, lp, int32_t(where - d->nrows - d->ncols)), worst);
  } else {
    msg_print(env->warnch, "Warning: a bound of column '%s' is violated by %g of its size at the optimal point.\n",
              col_name(d, int32_t(where - d->nrows)).c_str(), worst);
  }
}
