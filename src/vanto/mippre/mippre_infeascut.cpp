// Infeasibility cuts: the proof row of an infeasible or cut-off LP in <=
// form over the global bounds, and the global bound tightening it gives.
// The strengthened row enters the state's infeasibility-cut part as a
// mixed-integer rounding cut when it cuts off the caller's point (or, without
// a point, when the strengthening changed it); otherwise a knapsack cover
// derived from it at the point goes there (through the cut and structure
// hooks).
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cuts/cut_pool.h"
#include "lp/lpopt_farkas.h"
#include "mip/mip_conflict.h"
#include "mip/mip_cutloop.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_localrows.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_probview.h"
#include "mip/mip_prop.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mippre/mippre_infeascut.h"
#include "mippre/mippre_knapsack.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {
constexpr double kInf = 1e20;
}  // namespace

int mipbr_infeas_proof_row(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *state, int32_t *level, int32_t *count,
                           double *rho, int32_t *cols, double *coefs) {
  (void)lp;
  *level = 0;
  *count = 0;
  *rho = 0;
  const lpdata *d = nodelp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  std::vector<double> y(size_t(m > 0 ? m : 1), 0.0), a(size_t(n > 0 ? n : 1), 0.0);
  const int status = nodelp->status;
  if (status == VNT_STAT_INFEASIBLE) {
    const lpsoln *s = nodelp->soln;
    if (!prob_has_lp_simplex_soln(nodelp) || !s || s->method != 2) return 0;
    const int32_t k = s->divvar;
    if (k < 0 || k >= d->ncolsused || !s->varstat || s->varstat[k] != VSTAT_BASIC) return 0;
    if (lpopt_dual_farkas_row(env, nodelp, y.data(), nullptr, k)) return 0;
  } else if (status == VNT_STAT_ABORT_OBJ_LIM) {
    if (m > 0 && prob_get_pi(env, nodelp, y.data(), 0, m - 1)) return 0;
  } else {
    return 0;
  }
  // Aggregation a = y'A, rho = y'b (user units).
  const bool sc = d->colscale && d->rowscale;
  double r = 0;
  uint64_t nz = 0;
  for (int32_t j = 0; j < n; ++j) {
    double s = 0;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      const int32_t i = d->matind[p];
      s += y[size_t(i)] * d->matval[p] * (sc ? d->rowscale[i] : 1.0);
    }
    nz += uint64_t(d->matcnt[j]);
    a[size_t(j)] = sc ? s * d->colscale[j] : s;
  }
  for (int32_t i = 0; i < m; ++i) r += y[size_t(i)] * d->rhs[i] * (sc ? d->rowscale[i] : 1.0);
  env_charge(env, (sc ? 4 : 3) * nz + uint64_t(n) + 3 * uint64_t(n) + (sc ? 3 : 2) * uint64_t(m) + 2);
  // Orientation from the multipliers of inequality rows.
  bool pos = false, neg = false;
  for (int32_t i = 0; i < m; ++i) {
    const double t = d->sense[i] == 'L' ? y[size_t(i)] : d->sense[i] == 'G' ? -y[size_t(i)] : 0.0;
    if (t > 1e-10) pos = true;
    if (t < -1e-10) neg = true;
  }
  if (pos && neg) return 0;
  if (!pos) {
    for (int32_t j = 0; j < n; ++j) a[size_t(j)] = -a[size_t(j)];
    r = -r;
  }
  // Objective limit: the objective row with the cutoff joins the proof.
  if (status == VNT_STAT_ABORT_OBJ_LIM) {
    if (!state->incumbent) return 0;
    const double sigma = d->objsen < 0 ? -1.0 : 1.0;
    for (int32_t j = 0; j < n; ++j) a[size_t(j)] += sigma * d->obj[j] * (sc ? d->colscale[j] : 1.0);
    r = r - state->objoffset + mip_cutoff(state->incumbent);
  }
  // A proof that leans on a local row (valid only in the subtree of the
  // node on the LP) says nothing about the whole tree: its level is beyond
  // every caller's limit. The global rows give level 1.
  *level = 1;
  for (const int32_t i : mip_localrows_lp_rows(state, nodelp))
    if (i >= 0 && i < m && std::fabs(y[size_t(i)]) > 1e-10) {
      *level = 2100000001;
      break;
    }
  double w = 0;
  for (int32_t i = 0; i < m; ++i) w = std::max(w, std::fabs(y[size_t(i)]));
  const double v = w > 1e-10 ? 1.0 / w : 1.0;
  r *= v;
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double c = v * a[size_t(j)];
    const double L = state->globallb[j], U = state->globalub[j];
    if (std::fabs(c) < 1e-10 || U - L < 1e-10) {
      if (std::fabs(c) > 1e-13) {
        const double b = c > 0 ? L : U;
        if (std::fabs(b) >= kInf) {
          *level = 0;
          *rho = 0;
          return 0;
        }
        r -= c * b;
      }
      continue;
    }
    cols[k] = j;
    coefs[k++] = c;
  }
  env_charge(env, 2 * uint64_t(n) + 1);
  *count = k;
  *rho = r;
  return 0;
}

int mipbr_add_infeasibility_cuts(vntenv *env, vntlp *lp, vntlp *nodelp, const double *x, mipsearchctx *ctx,
                                 mipstate *state, int32_t *tightened, const mipproofdest *dest) {
  *tightened = 0;
  if (prob_is_qp(nodelp) || prob_is_qcp(nodelp)) return 0;
  const int32_t n = nodelp->lpdata->ncols;
  std::vector<int32_t> cols(size_t(n > 0 ? n : 1));
  std::vector<double> coefs(size_t(n > 0 ? n : 1));
  int32_t level = 0, count = 0;
  double rho = 0;
  if (int st = mipbr_infeas_proof_row(env, lp, nodelp, state, &level, &count, &rho, cols.data(), coefs.data()))
    return st;
  if (count == 0 || level > 2) return 0;
  // Without a point, entries whose node bound on their side is still the
  // global one move to the right-hand side: the rest is what the node's own
  // changes violate. A heuristic's point is cut by the whole row.
  int32_t k = x ? count : 0;
  for (int32_t q = 0; q < count && !x; ++q) {
    const int32_t j = cols[size_t(q)];
    const double a = coefs[size_t(q)];
    const double L = state->globallb[j], U = state->globalub[j];
    double l = 0, u = 0;
    prob_get_lb(env, nodelp, &l, j, j);
    prob_get_ub(env, nodelp, &u, j, j);
    if (a > 0 && L > -kInf && l < L + 1e-10) {
      rho -= a * L;
    } else if (a < 0 && U < kInf && u > U - 1e-10) {
      rho -= a * U;
    } else {
      cols[size_t(k)] = j;
      coefs[size_t(k++)] = a;
    }
  }
  if (!x) env_charge(env, 3 * uint64_t(count) + 1);
  if (k == 0) return 0;
  // The row strengthened over the global bounds before it tightens them.
  const bool changed = cut_proof_strengthen(env, state, lp->lpdata->ctype, &k, &rho, cols.data(), coefs.data());
  if (k == 0) return 0;
  // Tighten the global bounds with the row, as one propagation step of a
  // <= side over copies of the global bounds.
  mipprobview v;
  std::vector<double> lb(state->globallb, state->globallb + n), ub(state->globalub, state->globalub + n);
  mip_problem_view_fill(&v, lp, state, lb.data(), ub.data(), lp->lpdata->sense);
  v.matbeg = nullptr;  // nothing is queued
  mippropcall c{};
  c.v = &v;
  c.lb = lb.data();
  c.ub = ub.data();
  c.t = env->gen->EPRHS;
  c.clock = env_clock(env);
  if (mipbr_propagate_row(&c, -1, 0, k, cols.data(), coefs.data(), 'L', kInf, rho)) {
    state->globalinfeasible = 1;
    return 0;
  }
  const double eps = ctx ? ctx->epint : 1e-6;
  thr_lock_acquire(&state->lock);
  for (int32_t q = 0; q < k; ++q) {
    const int32_t j = cols[size_t(q)];
    double nl = lb[size_t(j)], nu = ub[size_t(j)];
    if (lp->lpdata->ctype && lp->lpdata->ctype[j] != 'C') {
      if (nl > -kInf) nl = std::ceil(nl - eps);
      if (nu < kInf) nu = std::floor(nu + eps);
    }
    if (nl > state->globallb[j]) state->globallb[j] = nl, ++*tightened;
    if (nu < state->globalub[j]) state->globalub[j] = nu, ++*tightened;
  }
  thr_lock_release(&state->lock);
  // At most one cut: the strengthened row when the point (or, without one,
  // the strengthening alone) says it cuts enough, else a knapsack cover
  // from it at the point.
  double viol = 0;
  if (changed) {
    viol = x ? -rho : 1.0;
    if (x)
      for (int32_t q = 0; q < k; ++q) viol += coefs[size_t(q)] * x[cols[size_t(q)]];
  }
  env_charge(env, 3 * uint64_t(k) + 1);
  const int32_t mir = env->mip->MIRCUTS, cov = env->mip->COVERS;
  if (viol > 0.1 && (mir == 0 || mir == 2)) {
    return cut_proof_cut(env, state, 5, level, k, rho, cols.data(), coefs.data(), dest);
  } else if (x && (cov == 0 || cov == 2 || cov == 3)) {
    return mippre_proof_cover(env, state, level, k, rho, cols.data(), coefs.data(), x, dest);
  }
  return 0;
}
