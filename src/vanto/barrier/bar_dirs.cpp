// Search directions of the barrier.
#include "barrier/bar_dirs.h"

#include <algorithm>

#include "barrier/bar_engine.h"
#include "barrier/bar_kernels.h"
#include "barrier/bar_matvec.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/util_detclock.h"

namespace {

// A bound at or beyond BAR_INF in size counts as absent, so no barrier term is formed for it.
inline bool finite_lb(double l) { return l > -BAR_INF; }
inline bool finite_ub(double u) { return u < BAR_INF; }

// With k == 0 the directions leave out both mu and the corrector terms; any other k includes them.
struct dual_args {
  int64_t k;
  double mu;
};

// Recovers dz and dw from dx through the linearised complementarity products, so dx must be final
// for the range. With xt = 2, z = 3, dx = -1, mu = 4 and no corrector term, dz = 4/2 - 3 + 3/2 =
// 0.5; with k == 0 it is -1.5.
void dual_range(const barwork *work, const dual_args &a, int32_t cf, int32_t ce, int32_t rf, int32_t re,
                uint64_t *ticks) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  bariterate *it = work->iterate;
  const int32_t n = v->ncolsall;
  const double tau = pt->tau, mu = a.mu, *lb = v->lb, *ub = v->ub;
  // Bit 2 of boundflags announces lower bounds and bit 1 upper bounds. Without bit 2 every column
  // has lower bound zero and lb is not read.
  const bool lower = v->boundflags & 2, upper = (v->boundflags & 1) && it->dw;
  for (int32_t j = cf; j < ce; ++j) {
    if (!lower || finite_lb(lb[j])) {
      // The bound is scaled by tau, so xt is the distance to the bound in the homogeneous scaling.
      const double xt = lower ? pt->x[j] - lb[j] * tau : pt->x[j];
      const double start = a.k != 0 ? mu / xt + it->corrlo[j] : 0.0;
      it->dz[j] = start - pt->z[j] - pt->z[j] * it->dx[j] / xt;
    } else {
      it->dz[j] = 0.0;
    }
  }
  if (upper)
    for (int32_t j = cf; j < ce; ++j) {
      if (finite_ub(ub[j])) {
        const double start = a.k != 0 ? mu / pt->s[j] + it->corrup[j] : 0.0;
        // The bracket is minus the slack step uresid - dx, hence the plus sign where dz has a
        // minus.
        it->dw[j] = start - pt->w[j] + pt->w[j] * (it->dx[j] - it->uresid[j]) / pt->s[j];
      } else {
        it->dw[j] = 0.0;
      }
    }
  for (int32_t i = rf; i < re; ++i) {
    const int32_t r = n + i;
    // An equality row has no slack to price; skipping it also avoids dividing by its x entry.
    if (v->sense[i] == 'E') {
      it->dz[r] = 0.0;
      continue;
    }
    const double start = a.k != 0 ? mu / pt->x[r] + it->corrlo[r] : 0.0;
    it->dz[r] = start - pt->z[r] - pt->z[r] * it->dx[r] / pt->x[r];
  }
  *ticks += 4 * uint64_t(std::max(ce - cf, 0)) + 2 * uint64_t(std::max(re - rf, 0)) + 1;
}

// Each member writes only its own slice of dz and dw and counts ticks in its own block, so no
// locking is needed.
void dual_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  const barview *v = b->work->view;
  int32_t cf, ce, rf, re;
  bar_slices(v->ncolsall, v->nrows, b->nthreads, b->tid, &cf, &ce, &rf, &re);
  dual_range(b->work, *static_cast<const dual_args *>(b->args), cf, ce, rf, re, &b->ticks);
}

}  // namespace

// Computes out = theta * (A'dy) - v over columns and row slacks. The product is written to out
// before v is read, so the two must not overlap.
int bar_primal_direction(vntenv *env, barwork *work, const double *v, double *out, const double *dy) {
  const barview *bv = work->view;
  const double *theta = work->iterate->theta;
  if (const int st = bar_matvec_aty(env, work, out, dy)) return st;
  const int64_t nm = int64_t(bv->ncolsall) + bv->nrows;
  for (int64_t k = 0; k < nm; ++k) out[k] = theta[k] * out[k] - v[k];
  env_charge(env, uint64_t(nm) + 1);
  return 0;
}

int bar_dual_directions(vntenv *env, barwork *work, int64_t k, double mu) {
  const barview *v = work->view;
  const dual_args a{k, mu};
  if (!bar_on_team(work, v)) {
    uint64_t ticks = 0;
    dual_range(work, a, 0, v->ncolsall, 0, v->nrows, &ticks);
    env_charge(env, ticks);
    return 0;
  }
  for (int32_t t = 0; t < work->team->nthreads; ++t) {
    work->team->blocks[t].work = work;
    // The blocks point at the local a, which must outlive the team's run.
    work->team->blocks[t].args = &a;
  }
  return bar_team_run(env, work, dual_job);
}

// Keeps dx + ds = uresid + ub * dtau for the columns with an upper bound, so dx and dtau must be
// final before the call.
int bar_upper_slack_direction(barwork *work, detclock *clock) {
  const barview *v = work->view;
  bariterate *it = work->iterate;
  if (!(v->boundflags & 1) || !it->ds) return 0;
  const int32_t n = v->ncolsall;
  for (int32_t j = 0; j < n; ++j)
    it->ds[j] = finite_ub(v->ub[j]) ? it->uresid[j] - it->dx[j] + v->ub[j] * it->dtau : 0.0;
  detclock_charge(clock, uint64_t(n) + 1);
  return 0;
}

// Fills t with the theta-scaled coefficients of tau: the signed objective plus the terms by which
// tau moves the finite bounds. Row slacks have no such term and get zero.
void bar_tau_rhs(vntenv *env, barwork *work, double *t) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const int32_t n = v->ncolsall, m = v->nrows;
  const double tau = pt->tau, *lb = v->lb, *ub = v->ub;
  for (int32_t j = 0; j < n; ++j) {
    double r = -double(v->objsen) * v->obj[j];
    if ((v->boundflags & 1) && pt->s && finite_ub(ub[j])) r += pt->w[j] * ub[j] / pt->s[j];
    if ((v->boundflags & 2) && finite_lb(lb[j])) r += pt->z[j] * lb[j] / (pt->x[j] - lb[j] * tau);
    t[j] = it->theta[j] * r;
  }
  std::fill(t + n, t + n + m, 0.0);
  env_charge(env, 3 * uint64_t(n) + uint64_t(m) + 1);
}

// Subtracts from colrhs in place, so it must run once on a freshly built right-hand side.
void bar_add_centering(vntenv *env, barwork *work, double mu) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  bariterate *it = work->iterate;
  const int32_t n = v->ncolsall, m = v->nrows;
  const double tau = pt->tau, *lb = v->lb, *ub = v->ub;
  const bool lower = v->boundflags & 2, upper = (v->boundflags & 1) && pt->s;
  for (int32_t j = 0; j < n; ++j) {
    double g = 0.0;
    if (!lower)
      g = mu / pt->x[j];
    else if (finite_lb(lb[j]))
      g = mu / (pt->x[j] - lb[j] * tau);
    // The upper bound pushes the opposite way: with mu = 2, a lower distance of 1 and s = 4, g = 2
    // - 0.5 = 1.5 before the corrector terms.
    if (upper && finite_ub(ub[j])) g -= mu / pt->s[j];
    g += upper ? it->corrlo[j] - it->corrup[j] : it->corrlo[j];
    it->colrhs[j] -= it->theta[j] * g;
  }
  for (int32_t i = 0; i < m; ++i) {
    const int32_t r = n + i;
    const double g = (v->sense[i] != 'E' ? mu / pt->x[r] : 0.0) + it->corrlo[r];
    it->colrhs[r] -= it->theta[r] * g;
  }
  env_charge(env, 3 * uint64_t(n) + 2 * uint64_t(m) + 1);
}

// Without upper bounds this is theta * (z + dresid); a finite upper bound takes off w * (1 +
// uresid / s).
void bar_dual_rhs_reduced(vntenv *env, barwork *work, double *out) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const int32_t n = v->ncolsall, m = v->nrows;
  const bool lower = v->boundflags & 2, upper = (v->boundflags & 1) && pt->s;
  for (int32_t j = 0; j < n; ++j) {
    double zh = !lower || finite_lb(v->lb[j]) ? pt->z[j] : 0.0;
    if (upper && finite_ub(v->ub[j])) zh -= pt->w[j] + pt->w[j] * it->uresid[j] / pt->s[j];
    out[j] = (zh + it->dresid[j]) * it->theta[j];
  }
  for (int32_t i = 0; i < m; ++i) out[n + i] = (pt->z[n + i] + it->dresid[n + i]) * it->theta[n + i];
  env_charge(env, 3 * uint64_t(n) + uint64_t(m) + 1);
}

// Eliminates dx: putting dx = theta * A'dy - q into A dx = presid gives the normal equations with
// right-hand side A q + presid.
int bar_normal_direction(vntenv *env, barwork *work) {
  const barview *v = work->view;
  bariterate *it = work->iterate;
  const densecols *d = work->dense;
  const int32_t m = v->nrows;
  // Only kind 1 adds unknowns to the system; nerhs and dy then need m + count entries.
  const bool block = d && d->kind == 1 && d->count > 0;
  double *h = it->nerhs, *q = it->colrhs;
  int st = block ? bar_matvec_ax_sparse(env, work, h, q, d->mark) : bar_matvec_ax(env, work, h, q);
  if (st) return st;
  for (int32_t i = 0; i < m; ++i) h[i] += it->presid[i];
  // A dense column keeps its own equation, divided by theta: q = 3 and theta = 0.5 give 6.
  if (block)
    for (int32_t t = 0; t < d->count; ++t) h[m + t] = q[d->list[t]] / it->theta[d->list[t]];
  env_charge(env, uint64_t(m) + 1);
  if ((st = bar_solve_normal(env, work, it->dy, h))) return st;
  if ((st = bar_primal_direction(env, work, q, it->dx, it->dy))) return st;
  // The solve already yields dx for the dense columns, and it replaces the value just formed from
  // dy. This has to follow bar_primal_direction, which writes all of dx.
  if (block)
    for (int32_t t = 0; t < d->count; ++t) it->dx[d->list[t]] = it->dy[m + t];
  return 0;
}

// The order is fixed: dz and dw need dx, and ds comes last because it reads both dx and dtau. The
// first failing step ends the call with its code, leaving the directions partly updated.
int bar_corrector_direction(vntenv *env, barwork *work, int64_t k, double mu) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  int st = bar_normal_direction(env, work);
  if (st) return st;
  if ((st = bar_dual_directions(env, work, k, mu))) return st;
  if (it->hsdmode != 0) {
    if ((st = bar_tau_step(env, work, v, pt, it, k != 0, env_clock(env), mu))) return st;
    if ((st = bar_hsd_combine(env, work, v, pt, it, env_clock(env), it->dtau))) return st;
  }
  return bar_upper_slack_direction(work, env_clock(env));
}
