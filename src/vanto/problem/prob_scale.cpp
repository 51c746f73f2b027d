// Scaling: each row is divided by a row factor and each column by a column
// factor, both powers of two, so that the entries of the stored matrix are
// near 1 in magnitude. The stored data are the scaled ones while scaling is
// active; the factors survive unscaling and are reused by the next solve.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util_detclock.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"

namespace {

constexpr double k_tiny = 1e-13;   // entries at or below are ignored by the factor computations
constexpr int k_geom_passes = 50;  // cap of the geometric scaling passes

template <class F> void for_entries(const lpdata *d, int32_t ncols, F f) {
  for (int32_t j = 0; j < ncols; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) f(j, d->matind[p], std::fabs(d->matval[p]));
}

uint64_t nnz_of(const lpdata *d, int32_t ncols) {
  uint64_t n = 0;
  for (int32_t j = 0; j < ncols; ++j) n += uint64_t(d->matcnt[j]);
  return n;
}

// The matrix needs scaling when an entry above the tiny limit lies outside
// [0.1, 10] or their spread exceeds 10.
bool needs_scaling(const lpdata *d, detclock *clock) {
  double big = 0.0, small = 0.0;
  bool any = false;
  for_entries(d, d->ncols, [&](int32_t, int32_t, double a) {
    if (a <= k_tiny) return;
    if (!any || a > big) big = a;
    if (!any || a < small) small = a;
    any = true;
  });
  detclock_charge(clock, nnz_of(d, d->ncols) + 1);
  return any && (big > 10.0 || small < 0.1 || big / small > 10.0);
}

bool alloc_stores(lpdata *d) {
  d->rowscalestore = mem_alloc_n<double>(d->rowspace);
  d->colscalestore = mem_alloc_n<double>(d->colspace);
  if (!d->rowscalestore || !d->colscalestore) {
    mem_free(&d->rowscalestore);
    mem_free(&d->colscalestore);
    return false;
  }
  for (int32_t i = 0; i < d->rowspace; ++i) d->rowscalestore[i] = 1.0;
  for (int32_t j = 0; j < d->colspace; ++j) d->colscalestore[j] = 1.0;
  return true;
}

// One equilibration pass: r[i] = the largest |a| / c[j] of row i, then
// c[j] = the largest |a| / r[i] of column j; a row or column whose largest
// ratio is 0 keeps its factor (1 when the factors start at 1).
void equilibrate(lpdata *d, double *r, double *c, detclock *clock) {
  int32_t N = d->ncolsext;
  double *mx = mem_alloc_n<double>(d->nrows);
  if (!mx) throw std::bad_alloc();
  for (int32_t i = 0; i < d->nrows; ++i) mx[i] = 0.0;
  for_entries(d, N, [&](int32_t j, int32_t i, double a) { mx[i] = std::fmax(mx[i], a / c[j]); });
  for (int32_t i = 0; i < d->nrows; ++i)
    if (mx[i] != 0.0) r[i] = mx[i];
  mem_free(&mx);
  for (int32_t j = 0; j < N; ++j) {
    double v = 0.0;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p)
      v = std::fmax(v, std::fabs(d->matval[p]) / r[d->matind[p]]);
    if (v != 0.0) c[j] = v;
  }
  detclock_charge(clock, 2 * nnz_of(d, N) + uint64_t(d->nrows) + uint64_t(N) + 1);
}

// Geometric scaling: alternate passes r = sqrt(max * min) over the rows and
// c = sqrt(max * min) over the columns while the largest column spread keeps
// falling by more than 10 percent, then one equilibration pass.
void geometric(lpdata *d, double *r, double *c, detclock *clock) {
  int32_t N = d->ncolsext, m = d->nrows;
  double *rmin = mem_alloc_n<double>(m), *rmax = mem_alloc_n<double>(m);
  if (!rmin || !rmax) {
    mem_free(&rmin);
    mem_free(&rmax);
    throw std::bad_alloc();
  }
  // Spread of column j: smallest and largest |a| / r[i] (r null: |a|) of its
  // entries above the tiny limit; false for a column without such entries.
  auto column_span = [&](int32_t j, const double *rr, double *mn, double *mx) {
    bool any = false;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      double a = std::fabs(d->matval[p]);
      if (a <= k_tiny) continue;
      if (rr) a /= rr[d->matind[p]];
      if (!any || a < *mn) *mn = a;
      if (!any || a > *mx) *mx = a;
      any = true;
    }
    return any;
  };
  // Column factors sqrt(max * min); the largest spread (at least 1).
  auto spread = [&]() {
    double worst = 1.0, mn = 0.0, mx = 0.0;
    for (int32_t j = 0; j < N; ++j)
      if (column_span(j, r, &mn, &mx) && mx != 0.0) {
        c[j] = std::sqrt(mx * mn);
        worst = std::fmax(worst, mx / mn);
      }
    return worst;
  };
  // The first spread is measured before any factor is applied.
  double u = 1.0, mn0 = 0.0, mx0 = 0.0;
  for (int32_t j = 0; j < N; ++j)
    if (column_span(j, nullptr, &mn0, &mx0)) u = std::fmax(u, mx0 / mn0);
  double w = u <= 1.1111111111111112 ? u : 1e75;
  for (int pass = 0; pass < k_geom_passes && (u < 0.9 * w || u > 1.0000000001 * w); ++pass) {
    for (int32_t i = 0; i < m; ++i) {
      rmax[i] = 0.0;
      rmin[i] = 1e75;
    }
    for_entries(d, N, [&](int32_t j, int32_t i, double a) {
      if (a <= k_tiny) return;
      double v = a / c[j];
      rmax[i] = std::fmax(rmax[i], v);
      rmin[i] = std::fmin(rmin[i], v);
    });
    for (int32_t i = 0; i < m; ++i)
      if (rmax[i] != 0.0) r[i] = std::sqrt(rmax[i] * rmin[i]);
    w = u;
    u = spread();
    detclock_charge(clock, 2 * nnz_of(d, N) + uint64_t(m) + uint64_t(N) + 1);
  }
  mem_free(&rmin);
  mem_free(&rmax);
  equilibrate(d, r, c, clock);
}

void activate(vntenv *env, vntlp *lp) {
  lpdata *d = lp->lpdata;
  prob_invalidate(env, lp, CHANGE_SCALING);
  d->rowscale = d->rowscalestore;
  d->colscale = d->colscalestore;
  detclock *clock = env_clock(env);
  prob_scale_matrix(lp, clock);
  prob_scale_start(lp, clock);
  if (const prob_hooks &h = prob_hooks_get(); lp->bar && h.bar_scale_stored) h.bar_scale_stored(lp, 0, clock);
}

// New factors for mode 0 or 1 (the stores are dropped first).
void compute_factors(vntenv *env, vntlp *lp, int mode) {
  lpdata *d = lp->lpdata;
  detclock *clock = env_clock(env);
  if (mode != 0 && mode != 1) return;
  if (!needs_scaling(d, clock)) {
    d->scalemode = -2;
    return;
  }
  // The KKT problem of a QP has its own factors, chosen for its blocks.
  if (const prob_hooks &h = prob_hooks_get(); lp->qpobjscale && h.qp_scale_kkt) {
    if (h.qp_scale_kkt(env, lp) != 0) {
      prob_drop_scale_factors(lp);
      msg_print(env->warnch, "Not enough memory to scale.\n");
      return;
    }
    d->scalemode = mode;
    return;
  }
  bool ok = alloc_stores(d);
  if (ok) {
    try {
      if (mode == 0)
        equilibrate(d, d->rowscalestore, d->colscalestore, clock);
      else
        geometric(d, d->rowscalestore, d->colscalestore, clock);
    } catch (const std::bad_alloc &) {
      ok = false;
    }
  }
  if (!ok) {
    prob_drop_scale_factors(lp);
    msg_print(env->warnch, "Not enough memory to scale.\n");
    return;
  }
  d->scalemode = mode;
  double *r = d->rowscalestore, *c = d->colscalestore;
  // No scaled bound range of a structural column falls below 2e-10.
  for (int32_t j = 0; j < d->ncols; ++j) {
    double w = d->ub[j] - d->lb[j];
    if (w >= 1e-10 && c[j] * w < 2e-10) c[j] = 2.1e-10 / w;
  }
  for (int32_t i = 0; i < d->nrows; ++i) r[i] = prob_scale_round(r[i]);
  for (int32_t j = 0; j < d->ncolsext; ++j) c[j] = prob_scale_round(c[j]);
  // A range column carries its row's range in the row's units: its factor
  // is exactly the reciprocal of the row factor.
  for (int32_t j = d->ncols; j < d->ncolsext; ++j) c[j] = 1.0 / r[d->matind[d->matbeg[j]]];
  detclock_charge(clock, uint64_t(d->nrows) + uint64_t(d->ncolsext) + 1);
}

bool scaled(const lpdata *d) { return d->rowscale && d->colscale; }

}  // namespace

double prob_scale_round(double v) {
  if (v > 1e75) v = 1e75;
  if (!(v > 0.0)) return 1.0;
  // A column whose entries are all tiny beside its row's largest one would
  // get a factor near the underflow limit, whose reciprocal is infinite:
  // factors are kept at or above 1e-75, as they are kept at or below 1e75.
  if (v < 1e-75) v = 1e-75;
  double t = 1.0;
  if (v > 1.5) {
    while (v > 384.0) v /= 512.0, t *= 512.0;
    while (v > 24.0) v /= 32.0, t *= 32.0;
    while (v > 1.5) v /= 2.0, t *= 2.0;
  } else if (v < 0.75) {
    while (v < 0.0029296875) v *= 512.0, t /= 512.0;
    while (v < 0.046875) v *= 32.0, t /= 32.0;
    while (v < 0.75) v *= 2.0, t /= 2.0;
  }
  return t;
}

void prob_scale_matrix(vntlp *lp, detclock *clock) {
  lpdata *d = lp->lpdata;
  const double *r = d->rowscale, *c = d->colscale;
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    int64_t b = d->matbeg[j], k = b;
    for (int64_t p = b; p < b + d->matcnt[j]; ++p) {
      double v = d->matval[p] / (r[d->matind[p]] * c[j]);
      if (v == 0.0) continue;
      d->matval[k] = v;
      d->matind[k] = d->matind[p];
      ++k;
    }
    d->matcnt[j] = int32_t(k - b);
    if (d->matend) d->matend[j] = k;
  }
  auto bound = [](double *v, double f) {
    if (*v > -PROB_INFBOUND && *v < PROB_INFBOUND) *v *= f;
  };
  for (int32_t i = 0; i < d->nrows; ++i) d->rhs[i] /= r[i];
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    d->obj[j] /= c[j];
    bound(&d->lb[j], c[j]);
    bound(&d->ub[j], c[j]);
    if (d->implb) bound(&d->implb[j], c[j]);
    if (d->impub) bound(&d->impub[j], c[j]);
  }
  // Q follows the column factors through its owner.
  if (const prob_hooks &h = prob_hooks_get(); lp->qp && h.qp_scale) h.qp_scale(lp, c, 0);
  detclock_charge(clock, nnz_of(d, d->ncolsext) + uint64_t(d->nrows) + 3 * uint64_t(d->ncolsext) + 1);
}

void prob_unscale_matrix(vntlp *lp, detclock *clock) {
  lpdata *d = lp->lpdata;
  const double *r = d->rowscale, *c = d->colscale;
  for (int32_t j = 0; j < d->ncolsext; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) d->matval[p] *= r[d->matind[p]] * c[j];
  auto bound = [](double *v, double f) {
    if (*v > -PROB_INFBOUND && *v < PROB_INFBOUND) *v /= f;
  };
  for (int32_t i = 0; i < d->nrows; ++i) d->rhs[i] *= r[i];
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    d->obj[j] *= c[j];
    bound(&d->lb[j], c[j]);
    bound(&d->ub[j], c[j]);
    if (d->implb) bound(&d->implb[j], c[j]);
    if (d->impub) bound(&d->impub[j], c[j]);
  }
  // Q follows the column factors through its owner.
  if (const prob_hooks &h = prob_hooks_get(); lp->qp && h.qp_scale) h.qp_scale(lp, c, 1);
  detclock_charge(clock, nnz_of(d, d->ncolsext) + uint64_t(d->nrows) + 3 * uint64_t(d->ncolsext) + 1);
}

namespace {

// Applies the factors to the start values (scale) or takes them off.
void convert_start(vntlp *lp, bool scale, detclock *clock) {
  lpbasis *b = lp->basis;
  if (!b) return;
  const lpdata *d = lp->lpdata;
  const double *r = d->rowscale, *c = d->colscale;
  auto mul = [scale](double v, double f) { return scale ? v * f : v / f; };
  auto div = [scale](double v, double f) { return scale ? v / f : v * f; };
  for (int32_t j = 0; j < d->ncols; ++j) {
    if (b->xstart) b->xstart[j] = mul(b->xstart[j], c[j]);
    if (b->djstart) b->djstart[j] = div(b->djstart[j], c[j]);
  }
  for (int32_t i = 0; i < d->nrows; ++i) {
    if (b->slackstart) b->slackstart[i] = div(b->slackstart[i], r[i]);
    if (b->pistart) b->pistart[i] = mul(b->pistart[i], r[i]);
  }
  detclock_charge(clock, 2 * (uint64_t(d->ncols) + uint64_t(d->nrows)) + 1);
}

}  // namespace

void prob_scale_start(vntlp *lp, detclock *clock) { convert_start(lp, true, clock); }
void prob_unscale_start(vntlp *lp, detclock *clock) { convert_start(lp, false, clock); }

void prob_unscale(vntenv *env, vntlp *lp) {
  if (!prob_is_valid(lp) || !scaled(lp->lpdata)) return;
  prob_invalidate(env, lp, CHANGE_SCALING);
  detclock *clock = env_clock(env);
  prob_unscale_matrix(lp, clock);
  prob_unscale_start(lp, clock);
  if (const prob_hooks &h = prob_hooks_get(); lp->bar && h.bar_scale_stored) h.bar_scale_stored(lp, 1, clock);
  lp->lpdata->rowscale = lp->lpdata->colscale = nullptr;
}

int prob_apply_scaling(vntenv *env, vntlp *lp, int mode) {
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  lpdata *d = lp->lpdata;
  if (d->nrows == 0 || d->ncols == 0) {
    prob_unscale(env, lp);
    prob_drop_scale_factors(lp);
    return 0;
  }
  if (mode == d->scalemode) {
    if (prob_has_scale_factors(lp) && !scaled(d)) activate(env, lp);
    return 0;
  }
  if (d->scalemode == -2) return 0;
  prob_unscale(env, lp);
  prob_drop_scale_factors(lp);
  compute_factors(env, lp, mode);
  if (prob_has_scale_factors(lp) && !scaled(d)) activate(env, lp);
  return 0;
}

void prob_unscale_if_empty(vntenv *env, vntlp *lp) {
  if (!prob_is_valid(lp)) return;
  const lpdata *d = lp->lpdata;
  if (d->nrows > 0 && d->ncols > 0 && nnz_of(d, d->ncols) > 0) return;
  prob_unscale(env, lp);
  prob_drop_scale_factors(lp);
}

extern "C" {

int VNTunscaleprob(VNTCENVptr env, VNTLPptr lp) {
  api_frame f(env, api_frame::QUIET);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = env_check_handles(e, lp)) return f.ret(st);
  if (!prob_is_valid(lp) || !prob_is_not_fixed(lp)) return f.ret(VNTERR_NOT_ONE_PROBLEM);
  if (int st = cb_refuse_busy(env, lp)) return f.ret(st);
  return f.run([&] {
    if (int s = prob_complete(e, lp)) return s;
    prob_unscale(e, lp);
    prob_drop_scale_factors(lp);
    return 0;
  });
}

}  // extern "C"
