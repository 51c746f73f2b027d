// Product-form rank-one updates of the normal-equations factor: each slot
// holds the forward-solved vector p of one update and the multipliers β of
// the diagonal recurrence, so that one application costs one pass over the
// slot.
#include <algorithm>
#include <cmath>

#include "barrier/bar_engine.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"

// One slot stands for a unit lower triangular matrix whose entry below the diagonal is
// p[i]·beta[j] for i > j. The running sum sigma replaces the inner loop over j, so it must take
// beta[t]·v after v has been corrected. Slots are applied oldest first.
void bar_update_forward(int32_t len, const int32_t *pos, const double *p, const double *beta, double *y,
                        detclock *clock) {
  double sigma = 0.0;
  for (int32_t t = 0; t < len; ++t) {
    double &v = y[pos[t]];
    v -= p[t] * sigma;
    sigma += beta[t] * v;
  }
  detclock_charge(clock, uint64_t(len) + 1);
}

// Solves with the transpose of the same matrix: p and beta swap roles and the scan runs from the
// last entry to the first.
void bar_update_backward(int32_t len, const int32_t *pos, const double *p, const double *beta, double *y,
                         detclock *clock) {
  double sigma = 0.0;
  for (int32_t t = len - 1; t >= 0; --t) {
    double &v = y[pos[t]];
    v -= beta[t] * sigma;
    sigma += p[t] * v;
  }
  detclock_charge(clock, uint64_t(len) + 1);
}

namespace {

// Room for len entries in slot s; 1001 leaves the slot empty.
int grow_slot(cholfactor *f, int64_t s, int32_t len) {
  // Old contents are dropped, not copied, so a slot may only be grown before it is filled.
  if (f->lrcap[s] >= len) return 0;
  mem_free(&f->lridx[s]);
  mem_free(&f->lrval[s]);
  mem_free(&f->lrmul[s]);
  f->lrcap[s] = 0;
  const size_t n = size_t(std::max(len, 1));
  f->lridx[s] = static_cast<int32_t *>(mem_alloc(n * sizeof(int32_t)));
  f->lrval[s] = static_cast<double *>(mem_alloc(n * sizeof(double)));
  f->lrmul[s] = static_cast<double *>(mem_alloc(n * sizeof(double)));
  if (!f->lridx[s] || !f->lrval[s] || !f->lrmul[s]) {
    mem_free(&f->lridx[s]);
    mem_free(&f->lrval[s]);
    mem_free(&f->lrmul[s]);
    return VNTERR_NO_MEMORY;
  }
  f->lrcap[s] = len;
  return 0;
}

}  // namespace

// Adds x·v·v' to the factored matrix. v is overwritten by its forward solve, through the base
// factor and then through the earlier slots, because the new p must be expressed in the factor as
// already updated.
int bar_update_vector(barwork *work, double *v, detclock *clock, double x) {
  cholfactor *f = work->factor;
  const int32_t N = f->dim;
  if (f->lrcount >= f->lrmax) return VNTERR_NO_MEMORY;
  if (N > 0) {
    if (const int st = chol_forward_solve(f, v, clock)) return st;
  }
  for (int64_t s = 0; s < f->lrcount; ++s)
    bar_update_forward(f->lrlen[s], f->lridx[s], f->lrval[s], f->lrmul[s], v, clock);
  int32_t len = 0;
  for (int32_t i = 0; i < N; ++i) len += v[i] != 0.0;
  const int64_t s = f->lrcount;
  // Room is secured before diag and diagref change, so a failure here leaves the factor as it was.
  if (grow_slot(f, s, len) != 0) return VNTERR_NO_MEMORY;
  int32_t *pos = f->lridx[s];
  double *p = f->lrval[s], *beta = f->lrmul[s];
  int32_t t = 0;
  for (int32_t i = 0; i < N; ++i)
    if (v[i] != 0.0) {
      pos[t] = i;
      p[t] = v[i];
      f->diagref[i] += x * v[i] * v[i];
      ++t;
    }
  // alpha is the weight left for the remaining entries. With x = 1, d = {2, 1} and p = {1, 1}, the
  // first step gives dbar 3, beta 1/3, alpha 2/3; the second gives dbar 5/3, beta 0.4.
  double alpha = x;
  for (t = 0; t < len; ++t) {
    const int32_t i = pos[t];
    const double d = f->diag[i], dbar = d + alpha * p[t] * p[t];
    // A pivot tiny against its reference counts as cancelled and becomes exactly 0. With diagref
    // 1000 the limit is about 1.84e-12. The zero beta keeps the division by dbar away, and alpha
    // passes on unchanged.
    if (std::fabs(f->diagref[i] + 1e-10) * 1.84e-15 > std::fabs(dbar)) {
      f->diag[i] = 0.0;
      beta[t] = 0.0;
    } else {
      f->diag[i] = dbar;
      if (d != 0.0) {
        beta[t] = alpha * p[t] / dbar;
        alpha = alpha * d / dbar;
      } else {
        // This is the limit of the formulas above for d = 0: alpha·p / (alpha·p²) = 1/p, with no
        // weight left over. p[t] is nonzero because only nonzeros were stored.
        beta[t] = 1.0 / p[t];
        alpha = 0.0;
      }
    }
  }
  f->lrlen[s] = len;
  // The slot becomes visible to later solves only now, once it is complete. A zero vector also
  // uses up a slot, of length 0.
  f->lrcount = s + 1;
  detclock_charge(clock, 2 * uint64_t(N) + 3 * uint64_t(len) + 1);
  return 0;
}

// Scatters column j into wv, which needs f->dim entries and is lost. Rows with a negative rpos
// have no place in the factor and are skipped.
int bar_update_column(vntenv *env, barwork *work, int32_t j, double *wv, double x) {
  const barview *v = work->view;
  const cholfactor *f = work->factor;
  std::fill(wv, wv + f->dim, 0.0);
  const int32_t *rpos = work->normal->rpos;
  for (int64_t q = v->matbeg[j]; q < v->matend[j]; ++q)
    if (rpos[v->matind[q]] >= 0) wv[rpos[v->matind[q]]] += v->matval[q];
  env_charge(env, uint64_t(f->dim) + uint64_t(v->matend[j] - v->matbeg[j]));
  return bar_update_vector(work, wv, env_clock(env), x);
}

int bar_update_cone(vntenv *env, barwork *work, int32_t j) {
  const barcone *cone = work->cone;
  const cholfactor *f = work->factor;
  double *wv = work->normal->work;
  std::fill(wv, wv + f->dim, 0.0);
  const int32_t *rpos = work->normal->rpos;
  const int64_t b = cone->vecbeg[j];
  for (int64_t q = b; q < b + cone->veclen[j]; ++q)
    if (rpos[cone->vecrow[q]] >= 0) wv[rpos[cone->vecrow[q]]] += cone->vecval[q];
  env_charge(env, uint64_t(f->dim) + uint64_t(cone->veclen[j]) + 1);
  // The vector is already copied into its slot when this returns, so wv can be reused for the
  // column. A cone head therefore takes two slots, and if the second update fails the first one
  // stays in the factor.
  if (const int st = bar_update_vector(work, wv, env_clock(env), 1.0)) return st;
  return bar_update_column(env, work, j, wv, -cone->conecoef[j]);
}
