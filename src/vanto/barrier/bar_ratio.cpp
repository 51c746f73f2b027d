// Step lengths of the barrier.
#include "barrier/bar_ratio.h"

#include <algorithm>

#include "barrier/bar_kernels.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/util_detclock.h"

namespace {

// Both step lengths start here and the tests below only shrink them, so a direction that nothing
// blocks gets 1.05.
constexpr double STEP_MAX = 1.05;

inline bool finite_lb(double l) { return l > -BAR_INF; }
inline bool finite_ub(double u) { return u < BAR_INF; }

inline void ratio(double v, double d, double *a) {
  // Assumes v >= 0 and *a >= 0, so the test can only hold for d < 0 and the division is never by
  // zero. With v = 2, d = -4 and *a = 1.05 the trial value is -2.2, so *a becomes 0.5. A v of 0
  // that is falling cuts the step to 0.
  if (v + *a * d < 0.0) *a = -v / d;
}

// Partial slopes of the gap over a slice: [0] along the primal step,
// [1] along the dual step.
void slope_range(const barwork *work, int32_t cf, int32_t ce, int32_t rf, int32_t re, double *sp, double *sd,
                 uint64_t *ticks) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const int32_t n = v->ncolsall;
  const double tau = pt->tau;
  double p = 0.0, d = 0.0, lz = 0.0, ldz = 0.0;
  for (int32_t j = cf; j < ce; ++j) {
    p += pt->z[j] * it->dx[j];
    d += pt->x[j] * it->dz[j];
  }
  for (int32_t i = rf; i < re; ++i) {
    p += pt->z[n + i] * it->dx[n + i];
    d += pt->x[n + i] * it->dz[n + i];
  }
  if (v->boundflags & 1)
    for (int32_t j = cf; j < ce; ++j)
      if (finite_ub(v->ub[j])) {
        p += pt->w[j] * it->ds[j];
        d += pt->s[j] * it->dw[j];
      }
  if (v->boundflags & 2)
    for (int32_t j = cf; j < ce; ++j)
      if (finite_lb(v->lb[j])) {
        // A lower pair is (x - lb·τ)·z. The sums over z and dz collect its bound part, which is
        // taken off both slopes after the loop.
        lz += v->lb[j] * pt->z[j];
        ldz += v->lb[j] * it->dz[j];
      }
  *sp = p - it->dtau * lz;
  *sd = d - tau * ldz;
  *ticks += 3 * uint64_t(std::max(ce - cf, 0)) + uint64_t(std::max(re - rf, 0)) + 1;
}

void step_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  const barview *v = b->work->view;
  int32_t cf, ce, rf, re;
  bar_slices(v->ncolsall, v->nrows, b->nthreads, b->tid, &cf, &ce, &rf, &re);
  // bar_step_range only lowers the values it is given, and slope_job leaves its sums in the same
  // slots, so each run has to reset them.
  b->result[0] = b->result[1] = STEP_MAX;
  bar_step_range(b->work, cf, ce, rf, re, &b->result[0], &b->result[1], &b->ticks);
}

void slope_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  const barview *v = b->work->view;
  int32_t cf, ce, rf, re;
  bar_slices(v->ncolsall, v->nrows, b->nthreads, b->tid, &cf, &ce, &rf, &re);
  slope_range(b->work, cf, ce, rf, re, &b->result[0], &b->result[1], &b->ticks);
}

}  // namespace

void bar_step_range(const barwork *work, int32_t cf, int32_t ce, int32_t rf, int32_t re, double *ap, double *ad,
                    uint64_t *ticks) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const int32_t n = v->ncolsall;
  const double tau = pt->tau, *lb = v->lb;
  double a = *ap, b = *ad;
  // Without flag 2 each column is tested as if its lower bound were 0; with it, columns without a
  // finite lower bound are left out.
  if (v->boundflags & 2) {
    for (int32_t j = cf; j < ce; ++j)
      if (finite_lb(lb[j])) {
        // The bound moves with τ, so the distance to it changes by dx - lb·dτ. With x = 5, lb = 2,
        // τ = 1, dx = -4 and dτ = 1 the distance 3 changes by -6 and the step is 0.5: there x = 3
        // and lb·τ = 3.
        ratio(pt->x[j] - lb[j] * tau, it->dx[j] - lb[j] * it->dtau, &a);
        ratio(pt->z[j], it->dz[j], &b);
      }
  } else {
    for (int32_t j = cf; j < ce; ++j) {
      ratio(pt->x[j], it->dx[j], &a);
      ratio(pt->z[j], it->dz[j], &b);
    }
  }
  if (v->boundflags & 1)
    for (int32_t j = cf; j < ce; ++j)
      if (finite_ub(v->ub[j])) {
        ratio(pt->s[j], it->ds[j], &a);
        ratio(pt->w[j], it->dw[j], &b);
      }
  // An 'E' row has no slack and its entry is 0; testing it would let any negative direction cut
  // the step to 0.
  for (int32_t i = rf; i < re; ++i)
    if (v->sense[i] != 'E') {
      ratio(pt->x[n + i], it->dx[n + i], &a);
      ratio(pt->z[n + i], it->dz[n + i], &b);
    }
  *ap = a;
  *ad = b;
  *ticks += 3 * uint64_t(std::max(ce - cf, 0)) + 2 * uint64_t(std::max(re - rf, 0)) + 1;
}

int bar_step_lengths(vntenv *env, barwork *work, double *apout, double *adout) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  bariterate *it = work->iterate;
  const bool team = bar_on_team(work, v);
  double ap = STEP_MAX, ad = STEP_MAX;
  if (!team) {
    uint64_t ticks = 0;
    bar_step_range(work, 0, v->ncolsall, 0, v->nrows, &ap, &ad, &ticks);
    env_charge(env, ticks);
  } else {
    // Both jobs find the work record through their block, so this also serves the slope run
    // further down.
    for (int32_t k = 0; k < work->team->nthreads; ++k) work->team->blocks[k].work = work;
    if (const int st = bar_team_run(env, work, step_job)) return st;
    for (int32_t k = 0; k < work->team->nthreads; ++k) {
      ap = std::min(ap, work->team->blocks[k].result[0]);
      ad = std::min(ad, work->team->blocks[k].result[1]);
    }
  }
  // τ and κ belong to the primal and the dual side alike, so a falling one caps both steps.
  if (it->hsdmode != 0) {
    if (it->dtau < 0.0) {
      const double cap = pt->tau / -it->dtau;
      ap = std::min(ap, cap);
      ad = std::min(ad, cap);
    }
    if (it->dkappa < 0.0) {
      const double cap = pt->kappa / -it->dkappa;
      ap = std::min(ap, cap);
      ad = std::min(ad, cap);
    }
    if (ap != ad) {
      double sp = 0.0, sd = 0.0;
      if (!team) {
        uint64_t ticks = 0;
        slope_range(work, 0, v->ncolsall, 0, v->nrows, &sp, &sd, &ticks);
        env_charge(env, ticks);
      } else {
        // This overwrites the step limits in the result slots, which have already been folded into
        // ap and ad.
        if (const int st = bar_team_run(env, work, slope_job)) return st;
        for (int32_t k = 0; k < work->team->nthreads; ++k) {
          sp += work->team->blocks[k].result[0];
          sd += work->team->blocks[k].result[1];
        }
      }
      // A positive slope means the extra length of the longer step raises the gap to first order.
      // With ap = 1.0, ad = 0.6 and sp = 0.2, ap drops to 0.6; with sp = -0.2 both steps stay.
      if (ap > ad && sp > 0.0)
        ap = ad;
      else if (ap < ad && sd > 0.0)
        ad = ap;
    }
  }
  // With a quadratic term x also enters the dual residual, so unequal steps would spoil its linear
  // decrease.
  if (v->qdiag) ap = ad = std::min(ap, ad);
  it->alphap = ap;
  it->alphad = ad;
  *apout = ap;
  *adout = ad;
  return 0;
}
