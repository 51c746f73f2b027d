// Starting points of the barrier and the norms it uses.
#include "barrier/bar_start.h"

#include <algorithm>
#include <cmath>

#include "barrier/bar_engine.h"
#include "barrier/bar_kernels.h"
#include "barrier/bar_matvec.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"

namespace {

// The comparison is strict, so a bound at exactly -BAR_INF or below counts as absent; finite_ub
// mirrors this at BAR_INF.
inline bool finite_lb(double l) { return l > -BAR_INF; }
inline bool finite_ub(double u) { return u < BAR_INF; }
// x itself when it is at least P, else the larger of -x and P.
inline double at_least(double x, double P) { return x >= P ? x : std::max(-x, P); }

}  // namespace

double bar_range_sum_abs(const double *v, int64_t a, int64_t e) { return bar_norm1(v, a, e); }
double bar_range_max_abs(const double *v, int64_t a, int64_t e) { return bar_normmax(v, a, e); }

// A negative k is clamped before the cast, because converted to uint64_t it would charge an
// enormous count.
double bar_sum_abs(const double *v, int64_t k, detclock *clock) {
  detclock_charge(clock, uint64_t(std::max<int64_t>(k, 0)) + 1);
  return k > 0 ? bar_norm1(v, 0, k) : 0.0;
}

double bar_max_abs(const double *v, int64_t k, detclock *clock) {
  detclock_charge(clock, uint64_t(std::max<int64_t>(k, 0)) + 1);
  return k > 0 ? bar_normmax(v, 0, k) : 0.0;
}

// q is read only when bit 0 of flags is set, so callers can pass the whole bound flags and an s
// that was never filled.
double bar_max_abs_pair(int64_t k, int64_t k2, int32_t flags, const double *p, const double *q, detclock *clock) {
  double r = bar_max_abs(p, k, clock);
  if (flags & 1) r = std::max(r, bar_max_abs(q, k2, clock));
  return r;
}

// Computes g = objsen·c'x - b'y + u'w - l'z over the finite bounds. x, y, z, w, tau and kappa must
// be set beforehand, since a g that is not negative leaves the caller's kappa in place.
void bar_init_homogeneous_ratio(const barview *v, barpoint *pt, bariterate *it, detclock *clock) {
  const int32_t n = v->ncolsall, m = v->nrows;
  double g = 0.0, cx = 0.0;
  for (int32_t j = 0; j < n; ++j) cx += v->obj[j] * pt->x[j];
  g = v->objsen * cx;
  for (int32_t i = 0; i < m; ++i) g -= v->rhs[i] * pt->y[i];
  if (v->boundflags & 1)
    for (int32_t j = 0; j < n; ++j)
      if (finite_ub(v->ub[j])) g += v->ub[j] * pt->w[j];
  if (v->boundflags & 2)
    for (int32_t j = 0; j < n; ++j)
      if (finite_lb(v->lb[j])) g -= v->lb[j] * pt->z[j];
  detclock_charge(clock, 3 * uint64_t(n) + uint64_t(m) + 1);
  // With tau = 1, g = -4 gives kappa = 4 and ratio0 = 0.25. The zero test that follows keeps the
  // division defined.
  if (g < 0.0) pt->kappa = -g;
  if (pt->kappa == 0.0) pt->kappa = 1.0;
  it->ratio0 = pt->tau / pt->kappa;
  // Filling the whole history gives bar_stop_test a value to compare with in slots that no
  // iteration has written yet.
  std::fill(it->ratiohist, it->ratiohist + 10, it->ratio0);
}

void bar_start_constant(vntenv *env, barwork *work) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  const barparams *bp = env->bar;
  detclock *clock = env_clock(env);
  const int32_t n = v->ncolsall, m = v->nrows;
  // bar_stop_test picks its stall rule by these two flags, so values left from an earlier run
  // would select the wrong one.
  it->pfeasseen = it->dfeasseen = 0;
  const double P = bp->BARPSTART > 0 ? bp->BARPSTART : 1.0;
  const double D = bp->BARDSTART > 0 ? bp->BARDSTART : 1.0;
  it->pshift = P;
  it->dshift = D;
  const bool by_bound = (v->boundflags & 2) != 0;
  for (int32_t j = 0; j < n; ++j) {
    if (by_bound) {
      const double l = v->lb[j], u = v->ub[j];
      // With P = 1, a lower bound of 2 gives x = 3, an upper bound of 5 alone gives x = 4, and a
      // free column starts at 0.
      pt->x[j] = finite_lb(l) ? l + P : (finite_ub(u) ? u - P : 0.0);
      pt->z[j] = finite_lb(l) ? P : 0.0;
    } else {
      pt->x[j] = P;
      pt->z[j] = D;
    }
  }
  const bool upper = (v->boundflags & 1) != 0;
  if (upper)
    for (int32_t j = 0; j < n; ++j) {
      const bool fu = finite_ub(v->ub[j]);
      // For a column with only an upper bound, x + s = ub holds exactly. A boxed column sits P
      // above its lower bound and still gets s = P, so its bound equation may start with a
      // residual.
      pt->s[j] = fu ? P : 0.0;
      pt->w[j] = fu ? D : 0.0;
    }
  for (int32_t i = 0; i < m; ++i) {
    // An equality row has no slack to move, so its slack and slack dual start at zero.
    const bool eq = v->sense[i] == 'E';
    pt->x[n + i] = eq ? 0.0 : P;
    pt->z[n + i] = eq ? 0.0 : D;
    pt->y[i] = 0.0;
  }
  detclock_charge(clock, 3 * uint64_t(n) + 3 * uint64_t(m) + 1);
  it->pmag = bar_max_abs_pair(int64_t(n) + m, n, upper ? 1 : 0, pt->x, pt->s, clock) + 1.0;
  pt->tau = 1.0;
  pt->taunext = 1.0;
  pt->kappa = 1.0;
  bar_init_homogeneous_ratio(v, pt, it, clock);
}

// bar_start_least_squares passes V >= 1, because its minimum starts at -1.
double bar_start_min_distance_shift(double V, double bmax, bool bzero, bool upper, double R) {
  if (!bzero) {
    const double M = std::max(V, bmax / 100.0);
    if (M >= 100.0)
      V = M;
    else if (V < bmax / 10.0) {
      // bmax = 50 with V = 2 gives 51, while bmax = 1000 with V = 5 keeps 5, since 1001 is not
      // below 100.
      if (bmax + 1.0 < 100.0) V = bmax + 1.0;
    } else if ((bmax <= V && V <= 1.0) || (bmax > 10.0 && V < 10.0))
      V = 10.0;
    else
      V = std::max(1.0, V);
  }
  if (upper && R < 0.001) {
    // A range of 1e-5 gives a cap of 101, so V = 500 drops to 101.
    const double cap = R * 1e7 + 1.0;
    if (V > cap)
      V = cap;
    else if (V > 1000.0)
      V = 100.0;
  }
  return V;
}

// Solves the normal equations with unit-like weights for x, optionally again for y, takes z from
// the reduced costs, then pushes the point away from its bounds by P and D. One factor serves both
// solves.
int bar_start_least_squares(vntenv *env, barwork *work, int *outcome) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  const barparams *bp = env->bar;
  detclock *clock = env_clock(env);
  const int32_t n = v->ncolsall, m = v->nrows, F = v->boundflags & 3;
  const int64_t nm = int64_t(n) + m;
  const double sigma = v->objsen;
  const double *lb = v->lb, *ub = v->ub, *c = v->obj;
  double *x = pt->x, *y = pt->y, *z = pt->z, *s = pt->s, *w = pt->w, *th = it->theta;
  double *h = it->nerhs, *sol = it->refdy;
  const int alg = bp->BARSTARTALG;
  // Values of BARSTARTALG other than 2, 3 and 4 give y = 0 and the minimum-distance shift.
  const bool lsdual = alg == 2 || alg == 4, meandist = alg == 3 || alg == 4;

  it->pfeasseen = it->dfeasseen = 0;
  const double bmax = bar_max_abs(v->rhs, m, clock), gmax = bar_max_abs(c, n, clock);
  const bool bzero = bmax == 0.0;
  for (int32_t j = 0; j < n; ++j) th[j] = 1.0;
  // The zero weight keeps the slacks of equality rows out of the normal equations.
  for (int32_t i = 0; i < m; ++i) th[n + i] = v->sense[i] == 'E' ? 0.0 : 1.0;
  std::fill(x, x + nm, 0.0);

  // The primal guess and the right-hand side h = b - A x.
  bool shifted = false;
  if (bzero) {
    shifted = true;
    if (F & 1)
      for (int32_t j = 0; j < n; ++j)
        if (finite_ub(ub[j])) th[j] = (F == 3 && !finite_lb(lb[j])) ? 1.0 : 0.5;
    for (int32_t j = 0; j < n; ++j) {
      const bool fl = finite_lb(lb[j]), fu = finite_ub(ub[j]);
      if (F == 1 && fu) x[j] = ub[j] / 2.0;
      if (F == 2 && fl) x[j] = lb[j];
      if (F == 3) x[j] = fl && fu ? (ub[j] - lb[j]) / 2.0 : (fu ? ub[j] : (fl ? lb[j] : 0.0));
    }
  } else if (F & 2) {
    shifted = true;
    for (int32_t j = 0; j < n; ++j) {
      // x is already 0 for a zero bound. As fl is then false too, the next branch tests finite_lb
      // again, or such a column would jump to its upper bound.
      const bool fl = finite_lb(lb[j]) && lb[j] != 0.0;
      if (fl)
        x[j] = lb[j];
      else if (F == 3 && !finite_lb(lb[j]) && finite_ub(ub[j]))
        x[j] = ub[j];
    }
  }
  const int32_t N = work->factor->dim;
  // The factor's dimension can differ from m, so the larger length is cleared and no old entries
  // of this shared work array reach the solve.
  std::fill(h, h + std::max<int64_t>(N, m), 0.0);
  if (shifted) {
    if (const int st = bar_matvec_ax(env, work, h, x)) return st;
    for (int32_t i = 0; i < m; ++i) h[i] = v->rhs[i] - h[i];
  } else {
    std::copy(v->rhs, v->rhs + m, h);
  }
  detclock_charge(clock, 4 * uint64_t(nm) + 1);

  // theta must be complete by now.
  if (const int st = bar_factor_normal(env, work)) return st;
  int flag = 1;
  if (const int st = bar_solve_normal_check(env, work, sol, h, &flag)) return st;
  // An inconsistent primal system does not end the start: the point is still completed, and the
  // caller learns of it through outcome.
  if (flag == 2) *outcome = 3;
  if (const int st = bar_matvec_aty(env, work, x, sol)) return st;

  std::fill(y, y + m, 0.0);
  if (lsdual) {
    for (int32_t j = 0; j < n; ++j) z[j] = sigma * c[j];
    std::fill(z + n, z + nm, 0.0);
    std::fill(h, h + std::max<int64_t>(N, m), 0.0);
    if (const int st = bar_matvec_ax(env, work, h, z)) return st;
    // The dual solve goes in with flag 1 only if the primal system was consistent.
    int dflag = *outcome == 0 ? 1 : 0;
    if (const int st = bar_solve_normal_check(env, work, sol, h, &dflag)) return st;
    // The dual system comes out inconsistent only through round-off (the
    // normal equations of a consistent system): note it and go on.
    if (dflag == 2 && bp->BARDISPLAY >= 2) msg_print(env->resch, "Dual least-squares system inconsistent\n");
    std::copy(sol, sol + m, y);
  }
  if (const int st = bar_matvec_aty(env, work, z, y)) return st;
  // With y = 0 this is just the signed cost. Free columns have no bound to carry a dual and get 0.
  for (int32_t j = 0; j < n; ++j) z[j] = (finite_lb(lb[j]) || finite_ub(ub[j])) ? sigma * c[j] - z[j] : 0.0;
  // Slacks cost nothing, so their reduced cost is 0 minus their part of A'y.
  for (int32_t i = 0; i < m; ++i) z[n + i] = -z[n + i];
  if (F >= 2)
    for (int32_t j = 0; j < n; ++j)
      if (finite_lb(lb[j])) x[j] += lb[j];
  if (bzero && (F & 1))
    for (int32_t j = 0; j < n; ++j)
      if (finite_ub(ub[j])) {
        // s must be taken before x changes: ub = 10 and x = 4 give s = 3, then x = 7, which add up
        // to 10. In the other order s would be 1.5.
        s[j] = (ub[j] - x[j]) / 2.0;
        x[j] = (x[j] + ub[j]) / 2.0;
      }
  // The product with A' may have left a value in these slacks.
  for (int32_t i = 0; i < m; ++i)
    if (v->sense[i] == 'E') x[n + i] = 0.0;
  detclock_charge(clock, 6 * uint64_t(nm) + 1);

  // Primal shift V.
  double V;
  if (meandist) {
    double S = 0.0;
    if (F & 2) {
      for (int32_t j = 0; j < n; ++j)
        S += finite_lb(lb[j]) ? std::fabs(x[j] - lb[j])
                              : (F == 3 && finite_ub(ub[j]) ? std::fabs(ub[j] - x[j]) : std::fabs(x[j]));
      for (int32_t i = 0; i < m; ++i) S += std::fabs(x[n + i]);
    } else {
      S = bar_norm1(x, 0, nm);
    }
    V = nm > 0 ? S / double(nm) : 0.0;
    // A point lying exactly on its bounds would otherwise get no shift.
    if (V == 0.0) V = 1.0;
  } else {
    // Starting at -1 makes the shift passed on at least 1, even when the whole point is well
    // inside. A worst distance of -7 passes 7.
    double q = -1.0;
    if (F & 2) {
      for (int32_t j = 0; j < n; ++j) {
        if (finite_lb(lb[j]))
          q = std::min(q, x[j] - lb[j]);
        else if (finite_ub(ub[j]))
          q = std::min(q, ub[j] - x[j]);
      }
      for (int32_t i = 0; i < m; ++i) q = std::min(q, x[n + i]);
    } else {
      for (int64_t k = 0; k < nm; ++k) q = std::min(q, x[k]);
    }
    // s has been filled at this point only under this same condition.
    if (bzero && (F & 1))
      for (int32_t j = 0; j < n; ++j)
        if (finite_ub(ub[j])) q = std::min(q, s[j]);
    // Ranges of 1e-10 or less are skipped, so practically fixed columns do not force the cap down.
    double R = 1e20;
    if (F & 1)
      for (int32_t j = 0; j < n; ++j)
        if (finite_lb(lb[j]) && finite_ub(ub[j]) && ub[j] - lb[j] > 1e-10) R = std::min(R, ub[j] - lb[j]);
    V = bar_start_min_distance_shift(-q, bmax, bzero, F & 1, R);
  }

  // Dual base value.
  double Db = 1.0;
  if (lsdual) {
    double mn = nm > 0 ? std::fabs(z[0]) : 1.0;
    for (int64_t k = 1; k < nm; ++k) mn = std::min(mn, std::fabs(z[k]));
    Db = std::max(1.0, mn);
  } else if (V / 12.0 > 1.0) {
    // V = 120 gives 4 when gmax = 3, and 10 when gmax = 50.
    Db = V / 10.0 > gmax + 1.0 ? gmax + 1.0 : V / 12.0;
  } else {
    // q turns negative at the first column whose cost favours moving away from its bound, and Db
    // then stays 1. Otherwise the mean |c| is used, at least 1.
    double q = 0.0;
    for (int32_t j = 0; j < n && q >= 0.0; ++j) {
      const double cj = sigma > 0 ? c[j] : -c[j];
      if (finite_lb(lb[j]))
        q = std::min(q, cj);
      else if (finite_ub(ub[j]))
        q = std::min(q, -cj);
    }
    if (q >= 0.0) Db = std::max(1.0, (n > 0 ? bar_norm1(c, 0, n) / n : 0.0));
  }
  // Free columns raise the base to at least 1000, or to the mean of the nonzero |c| if that is
  // larger.
  if (v->nfree > 0) {
    double sum = 0.0;
    int64_t cnt = 0;
    for (int32_t j = 0; j < n; ++j)
      if (c[j] != 0.0) {
        sum += std::fabs(c[j]);
        ++cnt;
      }
    Db = std::max({1000.0, cnt ? sum / double(cnt) : 0.0, Db});
  }
  const double P = bp->BARPSTART > 0 ? bp->BARPSTART : V;
  // A positive BARDSTART overrides the whole estimate, including the floor for free columns.
  const double D = bp->BARDSTART > 0 ? bp->BARDSTART : std::max(0.001 * gmax, Db);
  it->pshift = P;
  it->dshift = D;

  // Dual shifting.
  for (int32_t j = 0; j < n; ++j) {
    const bool fl = finite_lb(lb[j]), fu = finite_ub(ub[j]);
    if (F & 1) {
      if (fl && fu) {
        // Both cases keep z - w equal to the old reduced cost while making both duals at least D.
        // With D = 10, z = 3 becomes 13 and 10, and z = -3 becomes 10 and 13.
        if (z[j] > 0.0) {
          z[j] += D;
          w[j] = D;
        } else {
          w[j] = D - z[j];
          z[j] = D;
        }
      } else if (fu) {
        // With a single bound only the size of the reduced cost is kept, not its sign.
        w[j] = std::max(std::fabs(z[j]), D);
        z[j] = 0.0;
      } else if (fl) {
        z[j] = std::max(std::fabs(z[j]), D);
        w[j] = 0.0;
      } else {
        z[j] = w[j] = 0.0;
      }
    } else {
      z[j] = fl ? std::max(std::fabs(z[j]), D) : 0.0;
    }
  }
  for (int32_t i = 0; i < m; ++i) z[n + i] = v->sense[i] == 'E' ? 0.0 : std::max(std::fabs(z[n + i]), D);

  // Primal shifting.
  for (int32_t j = 0; j < n; ++j) {
    const bool fl = finite_lb(lb[j]), fu = finite_ub(ub[j]);
    if (F <= 1) x[j] = at_least(x[j], P);
    // Too small a distance is reflected or raised: lb = 10, x = 4, P = 3 gives 16, and x = 11
    // gives 13. The guard spares the other columns a rounding change.
    if (F >= 2 && fl && x[j] - lb[j] < P) x[j] = lb[j] + at_least(x[j] - lb[j], P);
    if (F == 1 || F == 3) {
      // s is measured from the shifted x, so this must follow the lines above.
      s[j] = fu ? at_least(ub[j] - x[j], P) : 0.0;
      // Recomputing x from s restores x + s = ub after s was raised. A boxed column keeps its x
      // and may start with a residual.
      if (F == 3 && fu && !fl) x[j] = ub[j] - s[j];
    }
  }
  for (int32_t i = 0; i < m; ++i) x[n + i] = v->sense[i] == 'E' ? 0.0 : at_least(x[n + i], P);
  detclock_charge(clock, 8 * uint64_t(nm) + 1);

  it->pmag = bar_max_abs_pair(nm, n, F, x, s, clock) + 1.0;
  pt->tau = 1.0;
  pt->taunext = 1.0;
  // The standard form keeps kappa at 0 and leaves the ratio history unset; bar_stop_test reads it
  // only in homogeneous mode.
  pt->kappa = 0.0;
  if (it->hsdmode != 0) {
    pt->kappa = 1.0;
    bar_init_homogeneous_ratio(v, pt, it, clock);
  }
  // Zero is also returned when outcome is 3, so the caller has to look at both.
  return 0;
}
