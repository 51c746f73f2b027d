// Vector kernels of the barrier iteration.
#include "barrier/bar_kernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "barrier/bar_matvec.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/util_detclock.h"

namespace {

// The comparison is strict, so a bound of exactly -BAR_INF counts as absent; finite_ub mirrors
// this for BAR_INF.
inline bool finite_lb(double l) { return l > -BAR_INF; }
inline bool finite_ub(double u) { return u < BAR_INF; }

}  // namespace

// The stretches join without gaps and cover all columns and rows, but the last jobs may get short
// or empty ones. With n = 8 and T = 4 the stretch length is 3, so the jobs take [0,3), [3,6),
// [6,8) and [8,8).
void bar_slices(int32_t n, int32_t m, int32_t T, int32_t t, int32_t *cf, int32_t *ce, int32_t *rf, int32_t *re) {
  // Lengths are 64-bit so that the products with t + 1 cannot wrap before std::min cuts them to n
  // or m.
  const int64_t cs = int64_t(n) / T + 1, rs = int64_t(m) / T + 1;
  *cf = int32_t(std::min<int64_t>(n, cs * t));
  *ce = int32_t(std::min<int64_t>(n, cs * (t + 1)));
  *rf = int32_t(std::min<int64_t>(m, rs * t));
  *re = int32_t(std::min<int64_t>(m, rs * (t + 1)));
}

bool bar_on_team(const barwork *work, const barview *v) {
  const int T = bar_team_threads(work);
  // With 4 threads the team is used from 400 entries on. Below that, the callers run the same
  // range function once over the full ranges.
  return T > 1 && int64_t(v->nrows) + v->ncolsall >= 100 * int64_t(T);
}

namespace {

// Free columns get a regularised Θ: scaled by their |x| relative to the
// largest free |x|, with a level V taken from the Θ of the bounded columns
// and inequality rows. With a diagonal Q only the free columns without a
// quadratic term take part.
void regularise_free(const barview *v, const barpoint *pt, double *th, detclock *clock) {
  const int32_t n = v->ncolsall, m = v->nrows;
  const double *q = v->qdiag;
  auto is_free = [v](int32_t j) { return !finite_lb(v->lb[j]) && !finite_ub(v->ub[j]); };
  int64_t k = 0;
  // G is the largest Θ of the bounded columns and inequality rows, S the sum of 1/Θ over the k
  // entries with Θ >= 1, and X the largest |x| of the free columns that take part.
  double G = 0.0, S = 0.0, X = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    if (is_free(j)) {
      // A free column with a quadratic term already has a usable Θ from bar_ne_diagonal_qp, so it
      // neither counts towards X nor is overwritten below.
      if (!q || q[j] == 0.0) X = std::max(X, std::fabs(pt->x[j]));
      continue;
    }
    G = std::max(G, th[j]);
    if (th[j] >= 1.0) {
      ++k;
      S += 1.0 / th[j];
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    // Equality rows carry Θ = 0 and would say nothing about the level.
    if (v->sense[i] == 'E') continue;
    const double t = th[n + i];
    G = std::max(G, t);
    if (t >= 1.0) {
      ++k;
      S += 1.0 / t;
    }
  }
  // When all participating free columns sit at 0, this avoids 0/0 below; each of them then gets
  // 1e-6 V.
  if (X == 0.0) X = 1.0;
  double V;
  if (k == 0) {
    V = 1e8;
  } else {
    V = std::min(1e37, G);
    // k / S is the harmonic mean of the Θ values that are at least 1, and a level beyond a million
    // times that mean is pulled back to the geometric mean of the two. For Θ values 1 and 1e12, S
    // is about 1, lim about 2e6 and V about 1.4e9 instead of 1e12.
    const double lim = 1e6 * double(k) / S;
    if (V >= lim) V = std::sqrt(V * lim);
  }
  // The floor of 1e-6 X keeps the new values between 1e-6 V and V, so a free column at x = 0 still
  // gets a positive Θ.
  for (int32_t j = 0; j < n; ++j)
    if (is_free(j) && (!q || q[j] == 0.0)) th[j] = std::max(1e-6 * X, std::fabs(pt->x[j])) / X * V;
  detclock_charge(clock, 2 * uint64_t(n) + uint64_t(m) + 1);
}

void rows_theta(const barview *v, const barpoint *pt, double *th) {
  const int32_t n = v->ncolsall;
  // The sense is tested before the division, so the slack entries of an 'E' row are not read. Its
  // Θ of 0 removes the slack from A·Θ·A'.
  for (int32_t i = 0; i < v->nrows; ++i) th[n + i] = v->sense[i] != 'E' ? pt->x[n + i] / pt->z[n + i] : 0.0;
}

}  // namespace

// ---- norms ----

double bar_norm1(const double *v, int64_t first, int64_t end) {
  double s = 0.0;
  for (int64_t k = first; k < end; ++k) s += std::fabs(v[k]);
  return s;
}

double bar_normmax(const double *v, int64_t first, int64_t end) {
  double s = 0.0;
  for (int64_t k = first; k < end; ++k) s = std::max(s, std::fabs(v[k]));
  return s;
}

double bar_norm1_counted(const double *v, int64_t count, detclock *clock) {
  detclock_charge(clock, uint64_t(count) + 1);
  return bar_norm1(v, 0, count);
}

double bar_max_abs(int64_t nm, int64_t n, int32_t boundflags, const double *x, const double *s, detclock *clock) {
  double r = bar_normmax(x, 0, nm);
  if ((boundflags & 1) && s) r = std::max(r, bar_normmax(s, 0, n));
  // The charge follows the flag alone, so it includes n even when s is null.
  detclock_charge(clock, uint64_t(nm) + ((boundflags & 1) ? uint64_t(n) : 0) + 1);
  return r;
}

// ---- Θ ----

void bar_ne_diagonal(vntenv *, const barview *v, const barpoint *pt, bariterate *it, detclock *clock) {
  const int32_t n = v->ncolsall;
  const double *x = pt->x, *z = pt->z, *s = pt->s, *w = pt->w, *lb = v->lb, *ub = v->ub;
  const double tau = pt->tau;
  double *th = it->theta;
  // Each pair adds its dual divided by its distance to 1/Θ, and the formulas are that sum inverted
  // with the fractions cleared. For x = 2, z = 1, s = 1, w = 3 and lower bound 0, 1/Θ = 1/2 + 3/1,
  // which the code gets as 2·1 / (1·1 + 3·2) = 2/7. The cases only spare bound tests; the default
  // handles every mix of bounds.
  switch (v->boundflags) {
    case 0:
      for (int32_t j = 0; j < n; ++j) th[j] = x[j] / z[j];
      break;
    case 1:
      for (int32_t j = 0; j < n; ++j)
        th[j] = finite_ub(ub[j]) ? x[j] * s[j] / (s[j] * z[j] + w[j] * x[j]) : x[j] / z[j];
      break;
    case 2:
      for (int32_t j = 0; j < n; ++j) th[j] = finite_lb(lb[j]) ? (x[j] - lb[j] * tau) / z[j] : 0.0;
      break;
    default:
      for (int32_t j = 0; j < n; ++j) {
        const bool lf = finite_lb(lb[j]), uf = finite_ub(ub[j]);
        // The lower bound is multiplied by tau because the homogeneous point is kept undivided.
        // The value is used only where lf holds.
        const double d = x[j] - lb[j] * tau;
        if (lf && uf)
          th[j] = s[j] * d / (s[j] * z[j] + w[j] * d);
        else if (lf)
          th[j] = d / z[j];
        else if (uf)
          th[j] = s[j] / w[j];
        else
          th[j] = 0.0;
      }
      break;
  }
  // The row entries must be filled before regularise_free, which reads them to find its level and
  // replaces the zeros left on free columns.
  rows_theta(v, pt, th);
  detclock_charge(clock, uint64_t(n) + uint64_t(v->nrows) + 1);
  if (v->nfree > 0) regularise_free(v, pt, th, clock);
}

void bar_ne_diagonal_qp(vntenv *, const barview *v, const barpoint *pt, bariterate *it, detclock *clock) {
  const int32_t n = v->ncolsall;
  const double *x = pt->x, *z = pt->z, *s = pt->s, *w = pt->w, *lb = v->lb, *ub = v->ub, *Q = v->qdiag;
  const double tau = pt->tau, sg = double(v->objsen);
  double *th = it->theta;
  const bool bit0 = v->boundflags & 1, bit1 = v->boundflags & 2;
  for (int32_t j = 0; j < n; ++j) {
    // The sense factor turns the quadratic term into that of a minimisation. It joins 1/Θ as one
    // more summand: q = 2, d = z = s = w = 1 gives 1 / ((2 + 1)·1 + 1) = 1/4.
    const double q = sg * Q[j];
    // The flags are tested first because s and w exist only with bit 0.
    const bool lf = !bit1 || finite_lb(lb[j]), uf = bit0 && finite_ub(ub[j]);
    // Without bit 1 every lower bound is 0.
    const double d = bit1 ? x[j] - lb[j] * tau : x[j];
    if (lf && uf)
      th[j] = s[j] * d / ((q * d + z[j]) * s[j] + w[j] * d);
    else if (lf)
      th[j] = d / (q * d + z[j]);
    else if (uf)
      th[j] = s[j] / (q * s[j] + w[j]);
    else
      th[j] = Q[j] != 0.0 ? sg / Q[j] : 0.0;
  }
  rows_theta(v, pt, th);
  detclock_charge(clock, uint64_t(n) + uint64_t(v->nrows) + 1);
  // Only the free columns without a quadratic term, set to 0 above, are changed here; the others
  // keep sg / Q.
  if (v->nfree > 0) regularise_free(v, pt, th, clock);
}

// ---- right-hand sides and second-order terms ----

int bar_predictor_rhs(vntenv *env, barwork *work, double *colrhs, double *nerhs) {
  // Builds colrhs = Θ(z - w - w r_u / s + r_d) and then nerhs = A·colrhs + r_p. It therefore needs
  // Θ and the residuals of the current point, and nerhs needs room for m entries plus the dense
  // columns of a kind-1 record.
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const int32_t n = v->ncolsall, m = v->nrows;
  const double *z = pt->z, *lb = v->lb, *ub = v->ub;
  if (v->boundflags & 2)
    for (int32_t j = 0; j < n; ++j) colrhs[j] = finite_lb(lb[j]) ? z[j] : 0.0;
  else
    for (int32_t j = 0; j < n; ++j) colrhs[j] = z[j];
  // The second term accounts for the upper slack also having to absorb its residual: w = 2, r_u =
  // 1 and s = 4 subtract 2.5 rather than 2.
  if (v->boundflags & 1)
    for (int32_t j = 0; j < n; ++j)
      if (finite_ub(ub[j])) colrhs[j] -= pt->w[j] + pt->w[j] * it->uresid[j] / pt->s[j];
  for (int32_t i = 0; i < m; ++i) colrhs[n + i] = z[n + i];
  // Θ = 0 wipes out the z entry just stored for an 'E' row.
  for (int64_t k = 0; k < int64_t(n) + m; ++k) colrhs[k] = (colrhs[k] + it->dresid[k]) * it->theta[k];
  env_charge(env, 3 * uint64_t(n) + 2 * uint64_t(m) + 1);
  const densecols *d = work->dense;
  const bool kind1 = d && d->kind == 1 && d->count > 0;
  const int st = kind1 ? bar_matvec_ax_sparse(env, work, nerhs, colrhs, d->mark)
                       : bar_matvec_ax(env, work, nerhs, colrhs);
  if (st != 0) return st;
  // The residual goes in after the product has filled nerhs. On a failed product the function has
  // already returned, leaving nerhs incomplete.
  for (int32_t i = 0; i < m; ++i) nerhs[i] += it->presid[i];
  // A dense column has its own equation in the bordered system, so its entry is the right-hand
  // side without the factor Θ, which is divided out again.
  if (kind1)
    for (int32_t k = 0; k < d->count; ++k) nerhs[m + k] = colrhs[d->list[k]] / it->theta[d->list[k]];
  env_charge(env, uint64_t(m) + (kind1 ? uint64_t(d->count) : 0) + 1);
  return 0;
}

void bar_second_order_terms(vntenv *env, const barview *v, const barpoint *pt, bariterate *it) {
  // Each term is minus the product of a pair's two steps, divided by the pair's primal distance:
  // dx = -1, dz = -2 and x = 4 give -0.5. The predictor direction must be complete, dw and dtau
  // included.
  const int32_t n = v->ncolsall, m = v->nrows;
  const double *x = pt->x, *lb = v->lb, *ub = v->ub, *dx = it->dx, *dz = it->dz;
  const double tau = pt->tau, dtau = it->dtau;
  if (v->boundflags & 2) {
    for (int32_t j = 0; j < n; ++j)
      it->corrlo[j] = finite_lb(lb[j]) ? -(dx[j] - dtau * lb[j]) * dz[j] / (x[j] - lb[j] * tau) : 0.0;
  } else {
    for (int32_t j = 0; j < n; ++j) it->corrlo[j] = -dx[j] * dz[j] / x[j];
  }
  // The bracket is the step of the upper slack, written out from dx, the residual and dtau instead
  // of being read from ds.
  if (v->boundflags & 1)
    for (int32_t j = 0; j < n; ++j)
      it->corrup[j] = finite_ub(ub[j]) ? -it->dw[j] * (it->uresid[j] - dx[j] + ub[j] * dtau) / pt->s[j] : 0.0;
  for (int32_t i = 0; i < m; ++i) it->corrlo[n + i] = v->sense[i] != 'E' ? -dx[n + i] * dz[n + i] / x[n + i] : 0.0;
  env_charge(env, 2 * uint64_t(n) + uint64_t(m) + 1);
}

// ---- the step ----

void bar_take_step(vntenv *env, const barview *v, barpoint *pt, const bariterate *it, double ap, double ad) {
  // The residuals are not updated here and describe the old point until bar_residuals runs; the
  // main loop calls it right after each step.
  const int32_t n = v->ncolsall, m = v->nrows;
  const int64_t N = int64_t(n) + m;
  const double *ub = v->ub;
  const bool upper = v->boundflags & 1;
  detclock *clock = env_clock(env);
  if (upper)
    for (int32_t j = 0; j < n; ++j) {
      pt->s[j] += ap * it->ds[j];
      pt->w[j] += ad * it->dw[j];
    }
  for (int64_t k = 0; k < N; ++k) {
    pt->x[k] += ap * it->dx[k];
    pt->z[k] += ad * it->dz[k];
  }
  for (int32_t i = 0; i < m; ++i) pt->y[i] += ad * it->dy[i];
  detclock_charge(clock, 2 * uint64_t(N) + uint64_t(m) + (upper ? 2 * uint64_t(n) : 0) + 1);
  if (it->hsdmode != 0) {
    const double tau = pt->tau, dtau = it->dtau;
    // x and s have moved with ap and y, z and w with ad, so they belong to two different values of
    // tau. Both groups are rescaled to the common T. With tau = 1, dtau = 0.5, alphatau = ap = 0.4
    // and ad = 0.8, T is 1.2, rp is 1 and rd is 1.2/1.4.
    const double T = tau + it->alphatau * dtau;
    const double rp = T / (tau + ap * dtau), rd = T / (tau + ad * dtau);
    if (rp != 1.0) {
      for (int64_t k = 0; k < N; ++k) pt->x[k] *= rp;
      if (upper)
        for (int32_t j = 0; j < n; ++j)
          if (finite_ub(ub[j])) pt->s[j] *= rp;
    }
    if (rd != 1.0) {
      for (int32_t i = 0; i < m; ++i) pt->y[i] *= rd;
      for (int64_t k = 0; k < N; ++k) pt->z[k] *= rd;
      if (upper)
        for (int32_t j = 0; j < n; ++j)
          if (finite_ub(ub[j])) pt->w[j] *= rd;
    }
    pt->tau = T;
    pt->kappa += it->alphakappa * it->dkappa;
    // Both homogenizing values near 0: rescale the point so that tau is 1
    // (a tau of exactly 0 cannot be divided out and is left alone).
    if (pt->tau < 1e-10 && pt->kappa < 1e-10 && pt->tau > 0.0) {
      const double f = 1.0 / pt->tau;
      for (int64_t k = 0; k < N; ++k) {
        pt->x[k] *= f;
        pt->z[k] *= f;
      }
      for (int32_t i = 0; i < m; ++i) pt->y[i] *= f;
      if (upper)
        for (int32_t j = 0; j < n; ++j)
          if (finite_ub(ub[j])) {
            pt->s[j] *= f;
            pt->w[j] *= f;
          }
      // Scaling kappa with the rest keeps kappa / tau unchanged: tau = 1e-11 and kappa = 1e-12
      // become 1 and 0.1.
      pt->kappa *= f;
      pt->tau = 1.0;
    }
    pt->taunext = pt->tau;
    detclock_charge(clock, 2 * uint64_t(N) + uint64_t(m) + 1);
  }
  // A column near a nonzero lower bound keeps its distance to it only to
  // the rounding of x, a few units of |l tau| in the last place: a step
  // that the ratio test keeps inside can still round x onto the bound or
  // past it (tuff with the sense reversed: x 737.0037719 beside l tau
  // 737.0037719 one iteration before the optimum), and the point then ends
  // in numerical difficulties. Such a column is put back a few units in the
  // last place above its bound, a move within the rounding of x itself.
  if (v->boundflags & 2) {
    // Taken after the rescaling, so the bound is compared at the final tau. For l·t = 737 the
    // column is put about 6.5e-13 above it, some six spacings of doubles at that size. Bounds of 0
    // are left out, since there x itself is the distance.
    const double t = pt->tau;
    for (int32_t j = 0; j < n; ++j) {
      const double l = v->lb[j];
      if (l > -BAR_INF && l != 0.0 && !(pt->x[j] - l * t > 0.0))
        pt->x[j] = l * t + 4.0 * DBL_EPSILON * std::fabs(l * t);
    }
  }
  // The norms come last because the rescaling and the move off the bounds both change the vectors.
  pt->xnorm = bar_norm1_counted(pt->x, N, clock);
  pt->xnormcols = bar_norm1_counted(pt->x, n, clock);
  pt->ynorm = bar_norm1_counted(pt->y, m, clock);
  pt->znorm = bar_norm1_counted(pt->z, N, clock);
}

void bar_restore_direction(vntenv *, const barview *v, bariterate *it, detclock *clock) {
  // Valid only after bar_record_correction has saved a copy in this iteration. The kept step
  // lengths are not touched; the main loop reads them from keptalphap and keptalphad.
  const int64_t n = v->ncolsall, m = v->nrows, N = n + m;
  auto cp = [](double *dst, const double *src, int64_t len) {
    if (len > 0) std::memcpy(dst, src, size_t(len) * sizeof(double));
  };
  cp(it->dx, it->bdx, N);
  cp(it->dy, it->bdy, m);
  cp(it->dz, it->bdz, N);
  cp(it->corrlo, it->bcorrlo, N);
  cp(it->colrhs, it->bcolrhs, N);
  if (v->boundflags & 1) {
    cp(it->ds, it->bds, n);
    cp(it->dw, it->bdw, n);
    cp(it->corrup, it->bcorrup, n);
  }
  // The scalars must return with the vectors, since bar_take_step combines dx with dtau and
  // alphatau.
  it->dtau = it->bdtau;
  it->alphatau = it->balphatau;
  it->dkappa = it->bdkappa;
  it->alphakappa = it->balphakappa;
  detclock_charge(clock, 4 * uint64_t(N) + uint64_t(m) + ((v->boundflags & 1) ? 3 * uint64_t(n) : 0) + 1);
}

// ---- the tau step and the combination ----

namespace {

// Shared by the jobs of one team run. It lives on the caller's stack, so it is valid only until
// that caller returns; d matters to combine_job alone.
struct kernel_args {
  const barview *v;
  const barpoint *pt;
  bariterate *it;
  double d;
};

// The sums N and D of the tau step over one slice.
void tau_sums(const barview *v, const barpoint *pt, const bariterate *it, int32_t cf, int32_t ce, int32_t rf,
              int32_t re, double *sn, double *sd, uint64_t *ticks) {
  // N is the objective part of the tau equation for the current direction, and D is its rate of
  // change under bar_hsd_combine: subtracting d times the second solution turns N into N - d·D.
  // The bound terms here must therefore match the updates of dz and dw in combine_range.
  const double sg = double(v->objsen), tau = pt->tau;
  const double *c = v->obj, *b = v->rhs, *lb = v->lb, *ub = v->ub;
  double N = 0.0, D = 0.0;
  for (int32_t j = cf; j < ce; ++j) {
    N += sg * c[j] * it->dx[j];
    D += sg * c[j] * it->hsdx[j];
  }
  for (int32_t i = rf; i < re; ++i) {
    N -= b[i] * it->dy[i];
    D -= b[i] * it->hsdy[i];
  }
  if (v->boundflags & 1)
    for (int32_t j = cf; j < ce; ++j)
      if (finite_ub(ub[j])) {
        N += ub[j] * it->dw[j];
        D += pt->w[j] * ub[j] * (it->hsdx[j] + ub[j]) / pt->s[j];
      }
  if (v->boundflags & 2)
    for (int32_t j = cf; j < ce; ++j)
      if (finite_lb(lb[j])) {
        N -= lb[j] * it->dz[j];
        D += pt->z[j] * lb[j] * (it->hsdx[j] + lb[j]) / (pt->x[j] - lb[j] * tau);
      }
  *sn = N;
  *sd = D;
  *ticks += 3 * uint64_t(std::max(ce - cf, 0)) + uint64_t(std::max(re - rf, 0)) + 1;
}

void tau_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  const auto *a = static_cast<const kernel_args *>(b->args);
  int32_t cf, ce, rf, re;
  bar_slices(a->v->ncolsall, a->v->nrows, b->nthreads, b->tid, &cf, &ce, &rf, &re);
  // Each job writes only to its own block, and the caller adds the results in block order.
  tau_sums(a->v, a->pt, a->it, cf, ce, rf, re, &b->result[0], &b->result[1], &b->ticks);
}

void combine_range(const barview *v, const barpoint *pt, bariterate *it, int32_t cf, int32_t ce, int32_t rf, int32_t re,
                   double d, uint64_t *ticks) {
  // A slice changes only its own entries and only reads the second solution, so the jobs need no
  // locks. The upper slack step ds is not updated here; bar_predictor_direction computes it after
  // the combination.
  const int32_t n = v->ncolsall;
  const double tau = pt->tau, *lb = v->lb, *ub = v->ub;
  for (int32_t i = rf; i < re; ++i) it->dy[i] -= d * it->hsdy[i];
  for (int32_t j = cf; j < ce; ++j) it->dx[j] -= d * it->hsdx[j];
  for (int32_t i = rf; i < re; ++i) it->dx[n + i] -= d * it->hsdx[n + i];
  if (v->boundflags & 2) {
    for (int32_t j = cf; j < ce; ++j)
      if (finite_lb(lb[j])) it->dz[j] += pt->z[j] * d * (it->hsdx[j] + lb[j]) / (pt->x[j] - lb[j] * tau);
  } else {
    for (int32_t j = cf; j < ce; ++j) it->dz[j] += pt->z[j] * d * it->hsdx[j] / pt->x[j];
  }
  for (int32_t i = rf; i < re; ++i)
    if (v->sense[i] != 'E') it->dz[n + i] += pt->z[n + i] * d * it->hsdx[n + i] / pt->x[n + i];
  if (v->boundflags & 1)
    for (int32_t j = cf; j < ce; ++j)
      if (finite_ub(ub[j])) it->dw[j] -= pt->w[j] * d * (ub[j] + it->hsdx[j]) / pt->s[j];
  *ticks += 3 * uint64_t(std::max(ce - cf, 0)) + 3 * uint64_t(std::max(re - rf, 0)) + 1;
}

void combine_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  const auto *a = static_cast<const kernel_args *>(b->args);
  int32_t cf, ce, rf, re;
  bar_slices(a->v->ncolsall, a->v->nrows, b->nthreads, b->tid, &cf, &ce, &rf, &re);
  combine_range(a->v, a->pt, a->it, cf, ce, rf, re, a->d, &b->ticks);
}

void set_args(barwork *work, const kernel_args *a) {
  // The blocks keep only a pointer, so this must run before each team run with the arguments of
  // that run.
  for (int32_t k = 0; k < work->team->nthreads; ++k) work->team->blocks[k].args = a;
}

}  // namespace

int bar_tau_step(vntenv *env, barwork *work, const barview *v, const barpoint *pt, bariterate *it, int corr,
                 detclock *clock, double t) {
  const double tau = pt->tau, kappa = pt->kappa;
  const double F = t / tau - it->dtauaff * it->dkappaaff / tau;
  double M = pt->gap * tau;
  // With residual scaling the target aims at the fraction 1 - sigma of the residual: gap·tau = 2,
  // kappa = 1, sigma = 0.1 and F = 0.05 give 0.05 + 0.9·3 - 1 = 1.75. With sigma = 0 and F = 0
  // both forms reduce to the predictor's gap·tau.
  if (corr) M = it->residscale == 1 ? F + (1.0 - it->sigma) * (pt->gap * tau + kappa) - kappa : pt->gap * tau + F;
  double N = 0.0, D = 0.0;
  if (!bar_on_team(work, v)) {
    uint64_t ticks = 0;
    tau_sums(v, pt, it, 0, v->ncolsall, 0, v->nrows, &N, &D, &ticks);
    detclock_charge(clock, ticks);
  } else {
    const kernel_args a{v, pt, it, 0.0};
    set_args(work, &a);
    if (int st = bar_team_run(env, work, tau_job)) return st;
    for (int32_t k = 0; k < work->team->nthreads; ++k) {
      N += work->team->blocks[k].result[0];
      D += work->team->blocks[k].result[1];
    }
  }
  // Solves M + N - dtau·D = dtau·kappa/tau. The vectors still hold the uncombined direction until
  // the caller passes dtau to bar_hsd_combine.
  it->dtau = (M + N) / (kappa / tau + D);
  if (!corr) {
    // Later correctors read these predictor values for their second-order term, so a predictor
    // call has to come first.
    it->dtauaff = it->dtau;
    it->dkappa = it->dkappaaff = -(tau + it->dtau) * kappa / tau;
  } else {
    // From tau·dkappa + kappa·dtau + dtauaff·dkappaaff = t - tau·kappa. The predictor line above
    // is the same equation with t = 0 and no product term.
    it->dkappa = (t - (tau + it->dtau) * kappa - it->dtauaff * it->dkappaaff) / tau;
  }
  return 0;
}

int bar_hsd_combine(vntenv *env, barwork *work, const barview *v, const barpoint *pt, bariterate *it, detclock *clock,
                    double d) {
  // Not repeatable: a second call with the same d would subtract the second solution again.
  if (!bar_on_team(work, v)) {
    uint64_t ticks = 0;
    combine_range(v, pt, it, 0, v->ncolsall, 0, v->nrows, d, &ticks);
    detclock_charge(clock, ticks);
    return 0;
  }
  const kernel_args a{v, pt, it, d};
  set_args(work, &a);
  return bar_team_run(env, work, combine_job);
}

// ---- residuals ----

void bar_residual_range(const barview *v, const barpoint *pt, bariterate *it, int32_t cf, int32_t ce, int32_t rf,
                        int32_t re, bar_resid_norms *out, uint64_t *ticks) {
  const int32_t n = v->ncolsall;
  const double tau = pt->tau, sg = double(v->objsen);
  const double *x = pt->x, *z = pt->z, *lb = v->lb, *ub = v->ub, *c = v->obj, *b = v->rhs, *Q = v->qdiag;
  double *pr = it->presid, *dr = it->dresid, *ur = it->uresid;
  const bool upper = v->boundflags & 1, lower = v->boundflags & 2;
  // The products are overwritten in place, so a range can be processed only once per product. For
  // b = 3, tau = 0.5 and A x = 1 the residual is 0.5.
  for (int32_t i = rf; i < re; ++i) pr[i] = b[i] * tau - pr[i];
  if (upper)
    for (int32_t j = cf; j < ce; ++j) ur[j] = finite_ub(ub[j]) ? ub[j] * tau - x[j] - pt->s[j] : 0.0;
  for (int32_t j = cf; j < ce; ++j) {
    // z enters only with a finite lower bound and w only with a finite upper one; a free column's
    // residual is the objective gradient less A'y.
    double r = sg * tau * c[j] - dr[j];
    if (!lower || finite_lb(lb[j])) r -= z[j];
    if (upper && finite_ub(ub[j])) r += pt->w[j];
    if (Q) r += sg * Q[j] * x[j];
    dr[j] = r;
  }
  for (int32_t i = rf; i < re; ++i) dr[n + i] = -dr[n + i] - z[n + i];
  // Only the norms are divided by tau; the vectors stay in the scale of the homogeneous point, as
  // the direction code expects.
  out->pinf = bar_norm1(pr, rf, re) / tau;
  out->pinfmax = bar_normmax(pr, rf, re) / tau;
  out->dinf = (bar_norm1(dr, cf, ce) + bar_norm1(dr, int64_t(n) + rf, int64_t(n) + re)) / tau;
  out->dinfmaxcols = bar_normmax(dr, cf, ce) / tau;
  out->dinfmaxrows = bar_normmax(dr, int64_t(n) + rf, int64_t(n) + re) / tau;
  out->uinf = upper ? bar_norm1(ur, cf, ce) / tau : 0.0;
  out->uinfmax = upper ? bar_normmax(ur, cf, ce) / tau : 0.0;
  *ticks += 4 * uint64_t(std::max(ce - cf, 0)) + 4 * uint64_t(std::max(re - rf, 0)) + 1;
}

namespace {
void residual_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  const auto *a = static_cast<const kernel_args *>(b->args);
  int32_t cf, ce, rf, re;
  bar_slices(a->v->ncolsall, a->v->nrows, b->nthreads, b->tid, &cf, &ce, &rf, &re);
  bar_resid_norms r{};
  bar_residual_range(a->v, a->pt, a->it, cf, ce, rf, re, &r, &b->ticks);
  // The slot order is a contract with the reduction in bar_residuals.
  b->result[0] = r.pinf;
  b->result[1] = r.pinfmax;
  b->result[2] = r.dinf;
  b->result[3] = r.dinfmaxcols;
  b->result[4] = r.dinfmaxrows;
  b->result[5] = r.uinf;
  b->result[6] = r.uinfmax;
}
}  // namespace

int bar_residuals(vntenv *env, barwork *work, const barview *v, barpoint *pt, bariterate *it) {
  // A failure here or in the team run returns before the point's measures and the minima are
  // touched.
  if (int st = bar_matvec_both(env, work, it->presid, it->dresid, pt->x, pt->y)) return st;
  bar_resid_norms r{};
  if (!bar_on_team(work, v)) {
    uint64_t ticks = 0;
    bar_residual_range(v, pt, it, 0, v->ncolsall, 0, v->nrows, &r, &ticks);
    env_charge(env, ticks);
  } else {
    const kernel_args a{v, pt, it, 0.0};
    set_args(work, &a);
    if (int st = bar_team_run(env, work, residual_job)) return st;
    // 1-norms add up in thread order; maxima are the largest of the
    // threads' maxima, so they do not depend on the thread count.
    for (int32_t k = 0; k < work->team->nthreads; ++k) {
      const double *q = work->team->blocks[k].result;
      r.pinf += q[0];
      r.pinfmax = std::max(r.pinfmax, q[1]);
      r.dinf += q[2];
      r.dinfmaxcols = std::max(r.dinfmaxcols, q[3]);
      r.dinfmaxrows = std::max(r.dinfmaxrows, q[4]);
      r.uinf += q[5];
      r.uinfmax = std::max(r.uinfmax, q[6]);
    }
  }
  pt->pinf = r.pinf;
  pt->pinfmax = r.pinfmax;
  pt->dinf = r.dinf;
  // Added only after both maxima are final. Slices with (columns, rows) maxima of (3, 1) and (2,
  // 4) give 3 + 4 = 7, whereas summing within each slice would give 6.
  pt->dinfmax = r.dinfmaxcols + r.dinfmaxrows;
  pt->uinf = r.uinf;
  pt->uinfmax = r.uinfmax;
  // The minima only fall; bar_pc_loop resets them to BAR_NONE at its start and later judges from
  // them whether a feasible point was seen.
  it->minpinf = std::min(it->minpinf, pt->pinf);
  it->minpinfmax = std::min(it->minpinfmax, pt->pinfmax);
  it->mindinf = std::min(it->mindinf, pt->dinf);
  it->mindinfmax = std::min(it->mindinfmax, pt->dinfmax);
  return 0;
}
