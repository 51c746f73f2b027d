#include "mip/mip_rcfix.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_tmpcache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

constexpr double kNoValue = 1e75;

// The LP carries what the fixing reads: an optimal solution with duals and
// a basis.
// A QP's reduced costs are not the objective's rate along a bound move (the
// objective is not linear): no fixing on a node QP.
bool usable(const vntlp *lp) {
  return lp && lp->lpdata && !prob_is_qp(lp) && prob_soln_is_optimal_strict(lp) && prob_has_dual_values(lp) &&
         prob_has_basis(lp) && lp->soln && lp->soln->dj && lp->soln->varstat;
}

// Nonnegative cost of moving column j off its bound, unscaled. The stored
// reduced cost is that of the minimisation form, negated for a column at
// its upper bound.
double moving_cost(const vntlp *lp, int32_t j) { return lp->soln->dj[j] * qry_colfac(lp->lpdata, j); }

// Work arrays of the search context's cache, given back on every exit.
struct cachedarrays {
  tmparraycache *cache;
  int64_t n;
  double *a[4] = {nullptr, nullptr, nullptr, nullptr};
  cachedarrays(tmparraycache *c, int64_t size) : cache(c), n(size) {}
  bool take(int k) {
    for (int i = 0; i < k; ++i)
      if (!(a[i] = cache ? mip_tmp_get_coldbl(cache, n) : nullptr)) return false;
    return true;
  }
  ~cachedarrays() {
    for (double *&p : a)
      if (p) mip_tmp_put_coldbl(cache, &p, n);
  }
};

int64_t cache_columns(const mipsearchctx *ctx) { return ctx && ctx->tmp_cache ? ctx->tmp_cache->ncols : 0; }

}  // namespace

int mipbr_redcost_root_enabled(const vntenv *env) {
  return env->mip->REDCOST_FIX_LEVEL >= 1 && env->mip->OPTIMALITY_REDUCTIONS != 0;
}

int mipbr_redcost_node_enabled(const vntenv *env, const mipstate *state) {
  if (!mipbr_redcost_root_enabled(env) || !state || !state->incumbent) return 0;
  return mip_incumbent_exists(state->incumbent) || std::fabs(mip_cutoff(state->incumbent)) < 1e74;
}

int mipbr_implied_redcosts(vntlp *lp, const mipstate *state, const mipsearchctx *, const char *types, double *D,
                           double *R, double *V, detclock *clock) {
  if (!D) return VNTERR_NO_MEMORY;
  const lpdata *d = lp->lpdata;
  const int32_t n = state ? std::min(d->ncols, state->ncols) : d->ncols;
  if (prob_is_qp(lp)) {
    // No linear objective to read a moving cost from: nothing is implied.
    std::fill(D, D + n, 0.0);
    if (V) std::fill(V, V + n, kNoValue);
    if (R && state) std::fill(R, R + state->nrows, 0.0);
    detclock_charge(clock, uint64_t(n > 0 ? n : 0) + 1);
    return 0;
  }
  const int32_t *stat = lp->soln->varstat;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t s = stat[j];
    if (s == VSTAT_BASIC || s == VSTAT_FREE) {
      D[j] = 0.0;
      if (V) V[j] = kNoValue;
      continue;
    }
    const double dj = std::max(0.0, moving_cost(lp, j));
    if (!V) {
      D[j] = dj;
      continue;
    }
    const char t = types ? types[j] : 'C';
    const double l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j);
    D[j] = dj;
    V[j] = kNoValue;
    if (t == 'B') {
      if (l == 0.0 && u != 0.0)
        V[j] = s == VSTAT_LOWER ? 0.0 : 1.0;
      else
        D[j] = 0.0;
      continue;
    }
    const double b = s == VSTAT_LOWER ? l : u;
    if (t == 'I' && b > -2.1e9 && b < 2.1e9)
      V[j] = s == VSTAT_LOWER ? std::floor(l + 0.5) : std::ceil(u - 0.5);
    else if (t == 'C')
      V[j] = b;
    else
      D[j] = 0.0;
  }
  detclock_charge(clock, (V ? 4 : 3) * uint64_t(n > 0 ? n : 0));
  if (R && state) {
    // Explicit slack columns beyond the structural ones name their rows;
    // the search keeps none of them yet, so only the clearing remains.
    std::fill(R, R + state->nrows, 0.0);
    detclock_charge(clock, uint64_t(state->nrows > 0 ? state->nrows : 0));
  }
  return 0;
}

int mipbr_redcost_fix_root(vntenv *env, vntlp *problem, vntlp *lp, mipstate *state, mipsearchctx *ctx) {
  if (!usable(lp) || !state || !problem) return 0;
  const int32_t n = std::min({problem->lpdata->ncols, lp->lpdata->ncols, state->ncols});
  cachedarrays w(ctx ? ctx->tmp_cache : nullptr, cache_columns(ctx));
  // An LP wider than the cache's arrays is left alone; only a failed
  // allocation is an error.
  if (w.n < lp->lpdata->ncols) return 0;
  if (!w.take(2)) return VNTERR_NO_MEMORY;
  double *D = w.a[0], *V = w.a[1];
  detclock *clock = env_clock(env);
  if (int st = mipbr_implied_redcosts(lp, state, ctx, state->ctype, D, nullptr, V, clock)) return st;
  // The LP objective in the minimisation form of the search.
  const double z = lp->soln->objval * (lp->lpdata->objsen < 0 ? -1.0 : 1.0);
  auto *ib = static_cast<incumbentbounds *>(state->incbounds);
  const char *t = state->ctype;
  double *glb = state->globallb, *gub = state->globalub;
  // Thresholds for later: fixing column j away from V_j costs at least D_j.
  for (int32_t j = 0; j < n; ++j) {
    if (t[j] == 'C' || gub[j] - glb[j] <= 1e-10 || V[j] == kNoValue || !(D[j] > 1e-10)) continue;
    mipbr_incumbent_bound_raise(ib, j, int32_t(V[j]), z + D[j]);
  }
  detclock_charge(clock, 3 * uint64_t(n) + 2);
  const double cutoff = state->incumbent ? mip_cutoff(state->incumbent) : kNoValue;
  if (cutoff < 1e74) {
    const double eps = ctx ? ctx->lp.epint : env->mip->EPINT;
    for (int32_t j = 0; j < n; ++j) {
      if (t[j] == 'B' || !(D[j] > 1e-9) || V[j] == kNoValue) continue;
      const double r = (cutoff - z) / (D[j] - 1e-10);
      const int32_t s = lp->soln->varstat[j];
      if (s == VSTAT_LOWER) {
        const double nu = t[j] == 'I' ? std::floor(V[j] + r + eps) : V[j] + r;
        if (nu < gub[j] - 1e-10 && nu < 1e10) gub[j] = nu;
      } else if (s == VSTAT_UPPER) {
        const double nl = t[j] == 'I' ? std::ceil(V[j] - r - eps) : V[j] - r;
        if (nl > glb[j] + 1e-10 && nl > -1e10) glb[j] = nl;
      }
    }
    detclock_charge(clock, 2 * uint64_t(n));
  }
  mipbr_apply_incumbent_bounds(env, problem, state);
  return 0;
}

int mipbr_redcost_fix_node(vntenv *env, vntlp *lp, mipstate *state, const char *types, mipdata *mip, double gap,
                           int32_t *changed) {
  *changed = 0;
  if (!usable(lp) || !types || !mip) return 0;
  mipsearchctx *ctx = mip->searchctx;
  const lpdata *d = lp->lpdata;
  const int32_t n = state ? std::min(d->ncols, state->ncols) : d->ncols;
  cachedarrays w(ctx ? ctx->tmp_cache : nullptr, cache_columns(ctx));
  if (w.n < d->ncols) return 0;
  if (!w.take(4)) return VNTERR_NO_MEMORY;
  double *D = w.a[0], *V = w.a[1], *NL = w.a[2], *NU = w.a[3];
  detclock *clock = env_clock(env);
  std::fill(NL, NL + d->ncols, -1e20);
  std::fill(NU, NU + d->ncols, 1e20);
  detclock_charge(clock, 2 * uint64_t(d->ncols));
  if (int st = mipbr_implied_redcosts(lp, state, ctx, types, D, nullptr, V, clock)) return st;
  const double eps = ctx ? ctx->lp.epint : env->mip->EPINT;
  // Statuses are copied before the first change: a bound change clears the
  // solution status of the LP.
  int32_t *stat = ctx && ctx->tmp_cache ? mip_tmp_get_colint(ctx->tmp_cache, w.n) : nullptr;
  if (!stat) return VNTERR_NO_MEMORY;
  std::copy(lp->soln->varstat, lp->soln->varstat + n, stat);
  int32_t count = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (!(D[j] >= 1e-9)) continue;
    const double l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j);
    if (types[j] == 'B') {
      if (!(D[j] > gap) || l != 0.0 || u == 0.0) continue;
      const char kind = V[j] == 0.0 ? 'U' : 'L';
      const double val = V[j] == 0.0 ? 0.0 : 1.0;
      (kind == 'U' ? NU : NL)[j] = val;
      mip_lp_apply_bound_changes(env, lp, 1, &j, &kind, &val);
      ++count;
    } else if (types[j] == 'I' && u - l >= 1e-10) {
      const double r = gap / (D[j] - 1e-10);
      if (stat[j] == VSTAT_LOWER) {
        const double nu = std::floor(l + r + eps);
        if (nu < u && nu < 2.1e9) {
          NU[j] = double(int64_t(nu));
          mip_lp_set_ub_int(env, lp, j, int64_t(nu));
          ++count;
        }
      } else if (stat[j] == VSTAT_UPPER) {
        const double nl = std::ceil(u - r - eps);
        if (nl > l && nl > -2.1e9) {
          NL[j] = double(int64_t(nl));
          mip_lp_set_lb_int(env, lp, j, int64_t(nl));
          ++count;
        }
      }
    }
  }
  detclock_charge(clock, 4 * uint64_t(n));
  mip_tmp_put_colint(ctx->tmp_cache, &stat, w.n);
  if (count > 0 && ctx->bdchg_a) {
    // Children inherit the fixings through the node's bound-change list.
    if (int st = mip_bdchg_merge_arrays(ctx->bdchg_a, NL, NU, types, d->ncols, clock)) return st;
  }
  *changed = count;
  return 0;
}

int mipbr_redcost_record_node(vntenv *env, vntlp *problem, vntlp *lp, mipstate *state) {
  if (!usable(lp) || !state || !state->incbounds || !problem) return 0;
  if (prob_is_qp(problem) || prob_is_qcp(problem)) return 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = std::min(d->ncols, state->ncols);
  const int32_t *stat = lp->soln->varstat;
  const double *glb = state->globallb, *gub = state->globalub;
  detclock *clock = env_clock(env);
  // The node objective less what the node's own bounds contributed: a
  // bound valid for the whole search. Every nonbasic column counts with its
  // signed reduced cost over its global range: a column the node fixed may
  // carry a cost of either sign.
  double c = lp->soln->objval * (d->objsen < 0 ? -1.0 : 1.0);
  for (int32_t j = 0; j < n; ++j) {
    const double dj = moving_cost(lp, j);
    if (std::fabs(dj) < 1e-9) continue;
    double far = 0.0;  // how far the column may move globally, in its costly direction
    if (stat[j] == VSTAT_LOWER) {
      const double l = qry_unscale_lb(d, j);
      far = dj > 0 ? glb[j] - l : gub[j] - l;
      if (dj < 0 && gub[j] >= 1e20) return 0;
      if (dj > 0 && glb[j] <= -1e20) return 0;
    } else if (stat[j] == VSTAT_UPPER) {
      const double u = qry_unscale_ub(d, j);
      far = dj > 0 ? u - gub[j] : u - glb[j];
      if (dj > 0 && gub[j] >= 1e20) return 0;
      if (dj < 0 && glb[j] <= -1e20) return 0;
    } else {
      continue;
    }
    if (std::fabs(far) > 1e-10) c += dj * far;
  }
  detclock_charge(clock, 3 * uint64_t(n));
  const double bb = state->bestbd ? mip_bestbound_min(state->bestbd) : -1e75;
  auto *ib = static_cast<incumbentbounds *>(state->incbounds);
  for (int32_t j = 0; j < n; ++j) {
    const char t = state->ctype[j];
    const int32_t s = stat[j];
    const double dj = moving_cost(lp, j);
    if (t == 'C' || !(dj >= 1e-9) || (s != VSTAT_LOWER && s != VSTAT_UPPER)) continue;
    if (t == 'B' && (qry_unscale_lb(d, j) != 0.0 || qry_unscale_ub(d, j) == 0.0)) continue;
    const double v = s == VSTAT_LOWER ? glb[j] : gub[j];
    if (!(std::fabs(v) < 2.1e9)) continue;
    const double m = c + dj;
    if (m > bb) mipbr_incumbent_bound_raise_locked(ib, j, int32_t(v), m);
  }
  detclock_charge(clock, 3 * uint64_t(n));
  mipbr_apply_incumbent_bounds(env, problem, state);
  return 0;
}
