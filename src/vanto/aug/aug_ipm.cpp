// Measures, stopping test, directions, ratio test and update of the
// augmented-system barrier.
#include "aug/aug_ipm.h"

#include <cmath>

#include "aug/aug_kkt.h"
#include "aug/aug_work.h"
#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

// Fraction of the step to the boundary that is really taken. With a quadratic objective the
// iterate keeps 0.05% of the distance instead of 0.005%.
double aug_damping(const vntlp *lp) { return aug_view(lp).q ? 0.9995 : 0.99995; }

double aug_norm1(int64_t k, const double *v) {
  double s = 0.0;
  for (int64_t i = 0; i < k; ++i) s += std::fabs(v[i]);
  return s;
}

// Gives 0 for an empty vector. fmax returns its other operand when one is a NaN, so a NaN entry
// does not show here, while aug_norm1 passes it on.
double aug_norm_inf(int64_t k, const double *v) {
  double s = 0.0;
  for (int64_t i = 0; i < k; ++i) s = std::fmax(s, std::fabs(v[i]));
  return s;
}

// Refreshes rp, rd, both objectives, the complementarity sum and the gap for the current iterate.
// It borrows sdx as work space, so a direction kept there by save_direction is lost.
void aug_compute_residuals(vntenv *env, const vntlp *lp, augiterate *it, augwork *work) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m, N = n + m;
  const double sg = a.sigma;
  const double *x = it->x, *y = it->y, *z = it->z, *w = it->w;
  // rp = b - (A x + g s).
  aug_mult_a(lp, x, work->rp, 1);
  for (int32_t i = 0; i < m; ++i) work->rp[i] = a.rhs[i] - work->rp[i];
  // rd = sc + sQx - A'y - z + w; sdx holds -sQx.
  double *qx = work->sdx;
  for (int32_t k = 0; k < N; ++k) qx[k] = 0.0;
  aug_sub_q_times(lp, x, qx);
  aug_mult_at(lp, y, work->rd);
  double cx = 0.0, xqx = 0.0, by = 0.0, bounds = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    cx += a.obj[j] * x[j];
    // qx holds -sQx, so multiplying by -s turns it back into the x'Qx term for a sigma of 1 or -1.
    xqx += -sg * qx[j] * x[j];
    const double r = sg * a.obj[j] - qx[j] - work->rd[j];
    if (aug_fixed(a, j)) {
      // The reduced cost of a fixed column is free.
      bounds += a.lb[j] * r;
      work->rd[j] = 0.0;
      continue;
    }
    work->rd[j] = r - z[j] + w[j];
    if (aug_has_lower(a, j)) bounds += a.lb[j] * z[j];
    if (aug_has_upper(a, j)) bounds -= a.ub[j] * w[j];
  }
  for (int32_t i = 0; i < m; ++i) {
    work->rd[n + i] = -aug_slack_sign(a, i) * y[i] - z[n + i];
    by += a.rhs[i] * y[i];
  }
  it->pobj = sg * (cx + 0.5 * xqx);
  it->dobj = by + bounds - sg * 0.5 * xqx;
  // With both step lengths 0 the direction terms drop out and the sum is that of the iterate
  // itself.
  it->complsum = aug_trial_complementarity(lp, it, work, 0.0, 0.0);
  it->gap = sg * (it->pobj - it->dobj);
  env_charge(env, uint64_t(2 * work->nnz + 6 * int64_t(N) + 1));
}

// Sums the products of distance to bound and multiplier after a step ap in the primal and ad in
// the dual part, without changing the iterate. Rows whose slack sign is 0 have no pair and are
// left out.
double aug_trial_complementarity(const vntlp *lp, const augiterate *it, const augwork *work, double ap, double ad) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m;
  double s = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    if (aug_has_lower(a, j)) s += (it->x[j] - a.lb[j] + ap * work->dx[j]) * (it->z[j] + ad * work->dz[j]);
    if (aug_has_upper(a, j)) s += (it->t[j] + ap * work->dt[j]) * (it->w[j] + ad * work->dw[j]);
  }
  for (int32_t i = 0; i < m; ++i)
    if (aug_slack_sign(a, i) != 0.0) s += (it->x[n + i] + ap * work->dx[n + i]) * (it->z[n + i] + ad * work->dz[n + i]);
  return s;
}

void aug_measure_norms(const vntlp *lp, const augiterate *it, augwork *work, int *pfeas, int *dfeas) {
  const augview a = aug_view(lp);
  const int64_t N = int64_t(a.n) + a.m;
  work->xnorm1 = aug_norm1(N, it->x);
  work->ynorm1 = aug_norm1(a.m, it->y);
  work->znorm1 = aug_norm1(N, it->z);
  work->pinf1 = aug_norm1(a.m, work->rp);
  work->dinf1 = aug_norm1(N, work->rd);
  work->pinfmax = aug_norm_inf(a.m, work->rp);
  work->dinfmax = aug_norm_inf(N, work->rd);
  // The flags are only ever raised here, never cleared, so they tell whether the iterate has been
  // feasible at some point. aug_check_stop tests current feasibility separately.
  if (work->pinf1 < (work->xnorm1 + 1.0) * work->epcomp) *pfeas = 1;
  if (work->dinf1 < (work->ynorm1 + 1.0 + work->znorm1) * work->epcomp) *dfeas = 1;
}

namespace {

// Ratio of ring r's newest value to the one 19 iterations earlier (1 when
// that is exactly 0).
double ring_ratio(const augwork *work, int r, int64_t iter) {
  // The ring has 20 slots, so the slot after the newest is the oldest. At iteration 500 slot 0 is
  // compared with slot 1, which was filled at iteration 481.
  const double now = work->hist[r][iter % 20], old = work->hist[r][(iter + 1) % 20];
  return old == 0.0 ? 1.0 : now / old;
}

}  // namespace

// Returns 0 to go on, otherwise a stop code. The tests run in order of priority and each later one
// applies only while H is still 0. A callback or abort request is looked at last and replaces
// whatever code was found.
int aug_check_stop(vntenv *env, vntlp *lp, const augiterate *it, const augwork *work, int64_t iter, int pfeas,
                   int dfeas) {
  const augview a = aug_view(lp);
  const double P = it->pobj, D = it->dobj, C = it->complsum, G = it->gap, e = work->epcomp;
  const double sg = a.sigma, c0 = a.objoffset;
  int H = 0;
  const bool pok = work->pinf1 < (1.0 + work->xnorm1) * e;
  const bool dok = work->dinf1 < (1.0 + work->ynorm1 + work->znorm1) * e;
  if ((1.0 + std::fabs(D)) * e > std::fabs(G) && pok && dok) {
    H = 24;
  } else {
    // Stall: no progress over the last 19 iterations, never before 500.
    int64_t floor = env && env->bar ? int64_t(env->bar->BAR_STALL_START) : 50;
    // The parameter can only delay the stall test: 300 still gives 500, while 800 gives 800.
    if (floor < 500) floor = 500;
    if (iter >= floor) {
      const double rc = ring_ratio(work, 0, iter), rg = ring_ratio(work, 1, iter);
      const double rpi = ring_ratio(work, 2, iter), rdi = ring_ratio(work, 3, iter);
      // Only a side that has not yet been feasible is asked for progress in its residual. Once
      // both have been, rings 0 and 1 must each keep more than 0.9 of their old size to count as a
      // stall; the second may change sign, hence the absolute value.
      if (pfeas && dfeas) {
        if (rc > 0.9 && std::fabs(rg) > 0.9) H = 6;
      } else if (pfeas) {
        if (rdi > 0.99) H = 6;
      } else if (dfeas) {
        if (rpi > 0.99) H = 6;
      } else if (rpi > 0.99 && rdi > 0.99) {
        H = 6;
      }
    }
    // Infeasibility or unboundedness once the complementarity is small.
    if (H == 0 && e * (1.0 + std::fmax(std::fabs(P), std::fabs(D))) > std::fabs(C)) {
      const int32_t n = a.n, m = a.m;
      double xa = 0.0, b1 = 0.0, b2 = 0.0;
      // These products weigh the remaining residuals against the iterate. Being 100 times the
      // complementarity or more, they show that infeasibility rather than the pairs keeps the
      // objectives apart.
      for (int32_t k = 0; k < n + m; ++k) xa += it->x[k] * work->rd[k];
      for (int32_t i = 0; i < m; ++i) b1 += it->y[i] * work->rp[i];
      for (int32_t j = 0; j < n; ++j)
        if (aug_has_upper(a, j)) b2 += (a.ub[j] - it->x[j] - it->t[j]) * it->w[j];
      env_charge(env, uint64_t(2 * (n + m) + 1));
      const double ac = std::fabs(C);
      if (std::fabs(xa) >= 100.0 * ac || std::fabs(b1) + std::fabs(b2) >= 100.0 * ac) {
        // With C = 1, P = 50 and D = 0.5 the code is 2, and with P = 0.5 it is 3. If both
        // objectives are at least as large as C in size, no verdict is given and the tests below
        // still run.
        if (ac > std::fabs(D))
          H = std::fabs(P) < ac ? 3 : 2;
        else if (std::fabs(P) < ac)
          H = 3;
      }
    }
    // sigma turns the objective with its offset into the minimized form, so one limit serves both
    // senses. For sigma 1 and offset 5, the code is 21 once P + 5 falls below -objrng.
    if (H == 0 && -work->objrng > sg * (sg * P + c0)) H = 21;
    if (H == 0 && work->objrng < sg * (c0 + sg * D)) H = 22;
    if (H == 0 && iter >= work->itlim) H = 10;
    if (H == 0 && (std::fabs(D) > 9.999999999999999e75 || std::fabs(P) > 9.999999999999999e75 || C > 1e75 ||
                   work->xnorm1 > 1e75 || work->ynorm1 > 1e75 || work->znorm1 > 1e75))
      H = 42;
  }
  if (!env) return H;
  const param_cbslot &cb = env->gen->lpcb;
  if (cb.func) {
    // The callback runs under the environment lock, which is given back before its result is acted
    // on, so the early return cannot leave it held.
    env_lockguard g;
    env_lock(&g, env);
    const int r = reinterpret_cast<VNTCALLBACKFUNC>(cb.func)(env, lp, VNT_CALLBACK_BARRIER, cb.handle);
    env_unlock(&g);
    if (r) return 13;
  }
  if (const int st = env_check_abort(env)) return st;
  return H;
}

// Fills the right-hand sides of the complementarity equations. The centred form also reads dx, dz,
// dt and dw, so the predictor must have been solved before. For a distance of 2, z = 3, mu = 1, dx
// = -0.5 and dz = -1 the plain value is -6 and the centred one 1 - 6 - 0.5 = -5.5.
void aug_compl_rhs(const vntlp *lp, const augiterate *it, augwork *work, int centred, double mu) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m;
  const double *dx = work->dx, *dz = work->dz, *dt = work->dt, *dw = work->dw;
  for (int32_t j = 0; j < n; ++j) {
    // Missing bounds need a zero, as aug_central_correction adds to these entries and the solve
    // must not see values from an earlier iteration.
    work->rcl[j] = work->rcu[j] = 0.0;
    if (aug_has_lower(a, j)) {
      const double v = it->x[j] - a.lb[j];
      work->rcl[j] = centred ? mu - v * it->z[j] - dx[j] * dz[j] : -v * it->z[j];
    }
    if (aug_has_upper(a, j)) work->rcu[j] = centred ? mu - it->t[j] * it->w[j] - dt[j] * dw[j] : -it->t[j] * it->w[j];
  }
  for (int32_t i = 0; i < m; ++i) {
    const int32_t k = n + i;
    work->rcu[k] = 0.0;
    if (aug_slack_sign(a, i) == 0.0) {
      work->rcl[k] = 0.0;
      continue;
    }
    const double s = it->x[k];
    work->rcl[k] = centred ? mu - s * it->z[k] - dx[k] * dz[k] : -s * it->z[k];
  }
}

namespace {

// One pair of the ratio test: v + a d must stay positive.
inline void ratio(double v, double d, double delta, double &alpha) {
  // alpha only ever shrinks, so running over all pairs leaves the smallest limit. With v = 2, d =
  // -4 and alpha = 1.05 the trial value is -2.2, and alpha becomes 0.5.
  if (alpha * d + v < 0.0) alpha = -v / d;
  // Catches a value that is still not positive after damping, for instance when v is already 0.
  if (v + d * delta * alpha <= 0.0) alpha *= 0.49999;
}

}  // namespace

void aug_step_lengths(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m;
  const double delta = aug_damping(lp);
  // Starting above 1 lets the damped step still reach a full 1 when nothing blocks. Users of pstep
  // and dstep therefore have to cap them.
  double ap = 1.05, ad = 1.05;
  for (int32_t j = 0; j < n; ++j) {
    if (aug_has_lower(a, j)) {
      ratio(it->x[j] - a.lb[j], work->dx[j], delta, ap);
      ratio(it->z[j], work->dz[j], delta, ad);
    }
    if (aug_has_upper(a, j)) {
      ratio(it->t[j], work->dt[j], delta, ap);
      ratio(it->w[j], work->dw[j], delta, ad);
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    if (aug_slack_sign(a, i) == 0.0) continue;
    ratio(it->x[n + i], work->dx[n + i], delta, ap);
    ratio(it->z[n + i], work->dz[n + i], delta, ad);
  }
  // Qx is part of the dual residual, so a primal step changes it too; with equal steps the linear
  // residuals shrink together.
  if (a.q) ap = ad = std::fmin(ap, ad);
  work->pstep = ap;
  work->dstep = ad;
  env_charge(env, uint64_t(2 * (n + m) + 1));
}

// Looks at each product as it would be after the step and shifts the right-hand side for those
// outside 0.1 mu to 10 mu. It adds to what aug_compl_rhs and earlier rounds left, and returns how
// many products were clipped.
int64_t aug_central_correction(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work, double mutarget) {
  if (it->npairs == 0) return 0;
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m;
  const double ap = std::fmin(1.0, work->pstep), ad = std::fmin(1.0, work->dstep);
  double mu = aug_trial_complementarity(lp, it, work, ap, ad) / it->npairs;
  // A negative average cannot serve as the centre of the range, so the centring target takes its
  // place.
  if (mu < 0.0) mu = mutarget;
  const double hi = 10.0 * mu, lo = 0.1 * mu;
  int64_t count = 0;
  auto clip = [&](double p, double &rhs) {
    const double q = p > hi ? hi : std::fmax(p, lo);
    // With mu = 1 a product of 0.02 adds 0.08 and one of 15 adds -5. One of 50 would add -40 but
    // is held at -10, so that a single large pair cannot dominate the correction.
    rhs += std::fmax(-hi, q - p);
    if (q != p) ++count;
  };
  const double *dx = work->dx, *dz = work->dz;
  for (int32_t j = 0; j < n; ++j)
    if (aug_has_lower(a, j)) clip((it->x[j] - a.lb[j] + ap * dx[j]) * (it->z[j] + ad * dz[j]), work->rcl[j]);
  for (int32_t i = 0; i < m; ++i) {
    const int32_t k = n + i;
    if (aug_slack_sign(a, i) != 0.0) clip((it->x[k] + ap * dx[k]) * (it->z[k] + ad * dz[k]), work->rcl[k]);
  }
  for (int32_t j = 0; j < n; ++j)
    if (aug_has_upper(a, j)) clip((it->t[j] + ap * work->dt[j]) * (it->w[j] + ad * work->dw[j]), work->rcu[j]);
  env_charge(env, uint64_t(3 * (n + m) + 1));
  return count;
}

// Scores a direction by its steps, counting the side with the larger relative infeasibility twice.
// Steps of 1 and 0.5 score 2.5 when the primal side is worse and 2 otherwise. The cap kappa is the
// step that damping turns into exactly 1, so a longer one earns nothing.
double aug_step_merit(const vntlp *lp, const augwork *work) {
  const double kappa = 1.0 / aug_damping(lp);
  const double E = std::fmin(kappa, work->pstep), F = std::fmin(kappa, work->dstep);
  return work->pinf1 / (work->xnorm1 + 1.0) > work->dinf1 / (work->ynorm1 + 1.0 + work->znorm1) ? 2.0 * E + F
                                                                                                : E + 2.0 * F;
}

namespace {

// The direction and steps into the saved copies, or back (restore).
void save_direction(const vntlp *lp, augwork *w, bool restore) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m, N = n + m;
  double *d[5] = {w->dx, w->dy, w->dz, w->dt, w->dw};
  double *s[5] = {w->sdx, w->sdy, w->sdz, w->sdt, w->sdw};
  const int32_t len[5] = {N, m, N, N, N};
  for (int v = 0; v < 5; ++v) {
    double *from = restore ? s[v] : d[v], *to = restore ? d[v] : s[v];
    for (int32_t k = 0; k < len[v]; ++k) to[k] = from[k];
  }
  if (restore) {
    w->pstep = w->spstep;
    w->dstep = w->sdstep;
  } else {
    w->spstep = w->pstep;
    w->sdstep = w->dstep;
  }
}

}  // namespace

// Solves for the predictor, then the centred corrector, then tries further corrections while they
// pay off. The direction and step lengths are left in work for aug_update; a failed solve returns
// its status at once.
int aug_directions(vntenv *env, const vntlp *lp, augiterate *it, augwork *work, int64_t kmax) {
  // Predictor.
  aug_compl_rhs(lp, it, work, 0, 0.0);
  if (int st = aug_solve_newton(env, lp, it, work, 1, 0)) return st;
  aug_step_lengths(env, lp, it, work);
  // Centring target.
  double mut = 0.0;
  if (it->npairs > 0 && it->complsum != 0.0) {
    const double ap = std::fmin(1.0, work->pstep), ad = std::fmin(1.0, work->dstep);
    const double S = aug_trial_complementarity(lp, it, work, ap, ad);
    const double r = S / it->complsum;
    // The better the predictor does, the smaller the target. If it cuts the sum from 10 to 1 over
    // 10 pairs, r is 0.1 and the target 0.01 * 0.1 = 0.001. The first argument keeps the target
    // above 0.
    mut = std::fmax(1e-6 * work->epcomp * (std::fabs(it->dobj) + 1.0), r * r * (S / it->npairs));
  }
  // Mehrotra corrector with the predictor's second-order terms.
  aug_compl_rhs(lp, it, work, 1, mut);
  if (int st = aug_solve_newton(env, lp, it, work, 1, 1)) return st;
  aug_step_lengths(env, lp, it, work);
  work->ncorr = 0;
  if (kmax < 2) return 0;
  double merit = aug_step_merit(lp, work);
  for (int64_t k = 1;; ++k) {
    // The copy must be taken before the correction, as the next solve overwrites the direction.
    save_direction(lp, work, false);
    work->smerit = merit;
    work->ncorr = k;
    work->nclip = work->lastclip;
    const int64_t c = aug_central_correction(env, lp, it, work, mut);
    work->lastclip = c;
    // Nothing was clipped, so the right-hand side is unchanged and another solve would bring
    // nothing new.
    if (c == 0) break;
    if (int st = aug_solve_newton(env, lp, it, work, 1, 1)) return st;
    aug_step_lengths(env, lp, it, work);
    const double m2 = aug_step_merit(lp, work);
    // A correction that lowers the merit is undone together with its step lengths; an equal merit
    // keeps the new direction.
    if (work->smerit > m2) {
      save_direction(lp, work, true);
      break;
    }
    merit = m2;
    // At most kmax - 1 corrections are solved: kmax = 3 allows two.
    if (k + 1 >= kmax) break;
  }
  return 0;
}

// Moves x and t by the primal step and y, z and w by the dual one. Damping is applied here, before
// the cap: 1.05 becomes a full step of 1, while 0.5 stays just short of the boundary.
void aug_update(vntenv *env, const vntlp *lp, augiterate *it, const augwork *work) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m, N = n + m;
  const double delta = aug_damping(lp);
  const double ap = std::fmin(1.0, delta * work->pstep), ad = std::fmin(1.0, delta * work->dstep);
  for (int32_t j = 0; j < n; ++j) {
    // A fixed column keeps its x, t and w exactly as they are.
    if (aug_fixed(a, j)) continue;
    it->x[j] += ap * work->dx[j];
    it->t[j] += ap * work->dt[j];
    it->w[j] += ad * work->dw[j];
  }
  for (int32_t i = 0; i < m; ++i) it->x[n + i] += ap * work->dx[n + i];
  for (int32_t k = 0; k < N; ++k) it->z[k] += ad * work->dz[k];
  for (int32_t i = 0; i < m; ++i) it->y[i] += ad * work->dy[i];
  env_charge(env, uint64_t(5 * N + 1));
}
