// The check of a point in the user's terms and the repair of an integer
// point by an unscaled solve of its continuous part (see mip_userpoint.h).
#include "mip/mip_userpoint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_lazy.h"
#include "mip/mip_road.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_rowcheck.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

bool mip_point_columns_ok(vntenv *env, const vntlp *lp, const char *ctype, const double *x, double epf, double epi) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  int32_t j = 0;
  bool ok = true;
  for (; j < n && ok; ++j) {
    const char t = ctype ? ctype[j] : 'C';
    const double v = x[j], l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j);
    if (epi >= 0 && (t == 'B' || t == 'I' || t == 'N') && v - std::floor(v + epi) > epi) ok = false;
    const bool semi = t == 'S' || t == 'N';
    if (ok && v < l - epf && !(semi && std::fabs(v) <= epf)) ok = false;
    if (ok && v > u + epf) ok = false;
  }
  env_charge(env, 2 * uint64_t(j) + 1);
  return ok;
}

int mip_point_rows_ok(vntenv *env, const vntlp *lp, const double *x, double epf, bool *ok) {
  prob_rowtol tol;
  tol.abs = epf;
  return prob_rows_within(env, lp, x, tol, ok);
}

int mip_point_check(vntenv *env, const vntlp *lp, const double *x, double epf, double epi, bool *ok) {
  *ok = mip_point_columns_ok(env, lp, lp->lpdata->ctype, x, epf, epi);
  if (!*ok) return 0;
  return mip_point_rows_ok(env, lp, x, epf, ok);
}

namespace {

// Problems whose points the repair's LP (a QP for a quadratic objective)
// does not describe: quadratic constraints, SOS sets, general constraints,
// and a lazy-constraint or cut callback (only the callback knows its rows).
// lp's own lazy constraints become rows of the repair's LP, and so do the
// indicator constraints its fixed binaries make active.
bool repair_applies(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  if (!d->ctype || prob_is_qcp(lp) || VNTgetnumqconstrs(env, lp) > 0) return false;
  if ((d->sos && d->sos->count > 0) || d->gconstrs) return false;
  return !mip_lazy_callback_installed(env);
}

// The indicator constraints of the copy sub whose indicator column the
// repair fixes at the value that makes them active (idx, val) become rows
// of the copy; the LP solve of the copy reads no indicator record. 0 or a
// status.
int active_indicators_to_rows(vntenv *child, vntlp *sub, const std::vector<int> &idx, const std::vector<double> &val) {
  const int count = VNTgetnumindconstrs(child, sub);
  if (count <= 0) return 0;
  std::vector<double> fixed(static_cast<size_t>(VNTgetnumcols(child, sub)), NAN);
  for (size_t k = 0; k < idx.size(); ++k) fixed[size_t(idx[k])] = val[k];
  std::vector<int> beg, ind, one;
  std::vector<double> coef, rhs, oneval;
  std::vector<char> sense;
  for (int k = 0; k < count; ++k) {
    int indvar = -1, complemented = 0, nz = 0, surplus = 0;
    double r = 0;
    char s = 'L';
    VNTgetindconstr(child, sub, &indvar, &complemented, &nz, &r, &s, nullptr, nullptr, 0, &surplus, k);
    one.assign(size_t(std::max(-surplus, 1)), 0);
    oneval.assign(one.size(), 0.0);
    if (int st = VNTgetindconstr(child, sub, &indvar, &complemented, &nz, &r, &s, one.data(), oneval.data(),
                                 int(one.size()), &surplus, k))
      return st;
    const double v = indvar >= 0 && size_t(indvar) < fixed.size() ? fixed[size_t(indvar)] : NAN;
    if (std::isnan(v) || v != (complemented ? 0.0 : 1.0)) continue;
    beg.push_back(int(ind.size()));
    ind.insert(ind.end(), one.begin(), one.begin() + nz);
    coef.insert(coef.end(), oneval.begin(), oneval.begin() + nz);
    rhs.push_back(r);
    sense.push_back(s);
  }
  if (rhs.empty()) return 0;
  return VNTaddrows(child, sub, 0, int(rhs.size()), int(ind.size()), rhs.data(), sense.data(), beg.data(), ind.data(),
                    coef.data(), nullptr, nullptr);
}

// lp's lazy constraints as rows of its copy sub: lp's own, else those of
// the pool its search loaded (a presolved problem carries none of its own).
// 0 or a status.
int add_lazy_rows(vntenv *child, vntenv *env, vntlp *lp, vntlp *sub) {
  mip_lazy_rows r;
  if (int st = mip_lazy_rows_of(env, lp, &r)) return st;
  if (r.count > 0) {
    std::vector<int> beg(static_cast<size_t>(r.count));
    for (int64_t i = 0; i < r.count; ++i) beg[size_t(i)] = int(r.beg[i]);
    return VNTaddrows(child, sub, 0, int(r.count), int(r.nz), r.rhs, r.sense, beg.data(), r.ind, r.val, nullptr,
                      nullptr);
  }
  const miplazyhooks *h = mip_lazy_hooks();
  if (!h || !h->pool_rows) return 0;
  mip_lazy_rowset p;
  if (int st = h->pool_rows(lp, &p)) return st;
  if (p.count <= 0) return 0;
  env_charge(env, 2 * uint64_t(p.ind.size()) + uint64_t(p.count));
  return VNTaddrows(child, sub, 0, p.count, int(p.ind.size()), p.rhs.data(), p.sense.data(), p.beg.data(), p.ind.data(),
                    p.val.data(), nullptr, nullptr);
}

// The bounds of the repair's LP: integer columns at the rounded value
// within their bounds, semi-continuous and semi-integer columns at 0 where
// x is 0 (within epf), semi-integer ones at their rounded value otherwise.
// Only the columns fixed are listed.
void repair_bounds(const lpdata *d, const double *x, double epf, std::vector<int> &idx, std::vector<double> &val) {
  for (int32_t j = 0; j < d->ncols; ++j) {
    const char t = d->ctype[j];
    if (t == 'C') continue;
    const double l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j);
    double v;
    if (t == 'S') {
      if (std::fabs(x[j]) > epf) continue;
      v = 0.0;
    } else {
      v = std::nearbyint(x[j]);
      if (t != 'N' || v != 0.0) v = std::min(std::max(v, l), u);
    }
    idx.push_back(j);
    val.push_back(v);
  }
}

// The objective of x (lp's columns) with its quadratic part, before the
// objective sense.
double objective_of(const vntlp *lp, const double *c, const double *x, detclock *clock) {
  double v = 0;
  for (int32_t j = 0; j < lp->lpdata->ncols; ++j) v += c[j] * x[j];
  detclock_charge(clock, 2 * uint64_t(lp->lpdata->ncols) + 1);
  return prob_is_qp(lp) ? v + qp_quad_objective_value(lp, x, clock) : v;
}

// The repair's solve on a copy of lp in the child environment: the LP (QP)
// with the columns idx fixed at val, without scaling. *solved with its
// point in xr. 0 or a failure status.
int solve_fixed_copy(vntenv *child, vntenv *env, vntlp *lp, const std::vector<int> &idx, const std::vector<double> &val,
                     std::vector<double> &xr, bool *solved) {
  *solved = false;
  int st = 0;
  vntlp *sub = VNTcloneprob(child, lp, &st);
  if (!sub) return st ? st : VNTERR_NO_MEMORY;
  const bool qp = prob_is_qp(lp);
  st = add_lazy_rows(child, env, lp, sub);
  if (!st) st = active_indicators_to_rows(child, sub, idx, val);
  if (!st) st = VNTchgprobtype(child, sub, qp ? VNTPROB_QP : VNTPROB_LP);
  if (!st) st = VNTunscaleprob(child, sub);
  const std::vector<char> both(idx.size(), 'B');
  if (!st && !idx.empty()) st = VNTchgbds(child, sub, int(idx.size()), idx.data(), both.data(), val.data());
  if (!st) st = qp ? VNTqpopt(child, sub) : VNTlpopt(child, sub);
  if (!st && VNTgetstat(child, sub) == VNT_STAT_OPTIMAL)
    *solved = VNTgetx(child, sub, xr.data(), 0, int(xr.size()) - 1) == 0;
  VNTfreeprob(child, &sub);
  return st;
}

}  // namespace

int mip_point_repair(vntenv *env, vntlp *lp, double *x, double *z, bool *repaired) {
  *repaired = false;
  if (!repair_applies(env, lp)) return 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  if (n <= 0) return 0;
  const double epf = env->gen->EPRHS, epi = env->mip->EPINT;
  std::vector<int> idx;
  std::vector<double> val;
  repair_bounds(d, x, epf, idx, val);
  env_charge(env, 2 * uint64_t(n) + 1);
  int st = 0;
  vntenv *child = env_clone_child(env, &st);
  if (!child) return st ? st : VNTERR_NO_MEMORY;
  child->gen->SCAIND = -1;
  child->gen->SIMDISPLAY = 0;
  child->mip->MIPDISPLAY = 0;
  child->bar->BARDISPLAY = 0;
  std::vector<double> xr(static_cast<size_t>(n)), c(static_cast<size_t>(n));
  bool solved = false;
  st = solve_fixed_copy(child, env, lp, idx, val, xr, &solved);
  VNTfreeparenv(env, &child);
  // A copy that cannot be solved leaves the point as it was; only memory
  // running out ends the search.
  if (st || !solved) return st == VNTERR_NO_MEMORY ? st : 0;
  bool ok = false;
  if ((st = mip_point_check(env, lp, xr.data(), epf, epi, &ok)) || !ok) return st;
  if (!mip_lazy_point_ok(env, lp, xr.data(), true)) return 0;
  if (mip_indicator_count(lp) > 0 && mip_indicator_violated(env, lp, xr.data()) > 0) return 0;
  if ((st = prob_get_obj(env, lp, c.data(), 0, n - 1))) return st;
  detclock *clock = env_clock(env);
  const double change = objective_of(lp, c.data(), xr.data(), clock) - objective_of(lp, c.data(), x, clock);
  *z += d->objsen < 0 ? -change : change;
  std::copy(xr.begin(), xr.end(), x);
  *repaired = true;
  return 0;
}

int mip_point_admissible(vntenv *env, vntlp *lp, double *x, double *z, bool *ok) {
  *ok = false;
  bool pass = false;
  if (int st = mip_point_check(env, lp, x, env->gen->EPRHS, env->mip->EPINT, &pass)) return st;
  if (!pass)
    if (int st = mip_point_repair(env, lp, x, z, &pass)) return st;
  *ok = pass && mip_lazy_point_ok(env, lp, x, true);
  return 0;
}
