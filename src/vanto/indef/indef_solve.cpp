/*
 * Applies the inverse of a factored symmetric matrix in three sweeps: unit lower triangle, block
 * diagonal, transposed triangle. Vectors enter and leave the sweeps' chain in solver order but
 * live in factor positions between them, reached through solver2fact. The in-place solve chains
 * the sweeps, and the refinement loop applies it to successive residuals until the error is tiny
 * or progress stops. The gathered solve arrays, and sv->norm for refinement, must be current
 * beforehand.
 */
#include "indef/indef_solve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "indef/indef_blas.h"
#include "indef/indef_snode.h"
#include "indef/indef_solver.h"
#include "indef/indef_spmat.h"

namespace {

constexpr uint8_t KIND_ZERO = uint8_t(indefpivkind::zero), KIND_FIRST = uint8_t(indefpivkind::first);

uint64_t factor_entries(const indefsolver *sv) {
  uint64_t w = 1;
  for (int32_t s = 0; s < sv->nsuper; ++s) w += uint64_t(sv->svnrows[s]) * uint64_t(sv->svwidth[s]);
  return w;
}

}  // namespace

// x and y must not overlap. With perm = {2, 0, 1}, {a, b, c} becomes {c, a, b}, and
// indef_permute_out turns that back into {a, b, c}.
void indef_permute_in(const indefsolver *sv, const double *x, double *y) {
  for (int32_t p = 0; p < sv->N; ++p) y[p] = x[sv->perm[p]];
  env_charge(sv->env, uint64_t(sv->N) + 1);
}

void indef_permute_out(const indefsolver *sv, const double *x, double *y) {
  for (int32_t p = 0; p < sv->N; ++p) y[sv->perm[p]] = x[p];
  env_charge(sv->env, uint64_t(sv->N) + 1);
}

void indef_solve_forward(const indefsolver *sv, const double *x, double *y) {
  const int32_t *c2f = sv->solver2fact;
  for (int32_t q = 0; q < sv->N; ++q) y[c2f[q]] = x[q];
  for (int32_t s = 0; s < sv->nsuper; ++s) {
    const int32_t w = sv->svwidth[s], L = sv->svnrows[s], f = sv->svfirst[s];
    const double *B = sv->svblock[s];
    const uint8_t *kind = sv->svkinds + sv->svkindoff[s];
    const int32_t *R = sv->svrows + sv->svrowoff[s];
    double *u = y + f;
    // Blocks are stored by column with L rows each, so entry (r, c) sits at c * L + r. Row r uses
    // u[0..r-1], which are final by then.
    for (int32_t r = 1; r < w; ++r) {
      if (kind[r] == KIND_ZERO) continue;
      double sum = 0;
      for (int32_t c = 0; c < r; ++c) sum += u[c] * B[int64_t(c) * L + r];
      u[r] -= sum;
    }
    for (int32_t c = 0; c < w; ++c) {
      if (kind[c] == KIND_ZERO || u[c] == 0.0) continue;
      const double uc = u[c];
      const double *col = B + int64_t(c) * L + w;
      // R lists solver positions while y is indexed by factor position, hence the map on each row.
      for (int32_t m = 0; m < L - w; ++m) y[c2f[R[m]]] -= uc * col[m];
    }
  }
  env_charge(sv->env, factor_entries(sv) + uint64_t(sv->N));
}

void indef_solve_diagonal(const indefsolver *sv, double *y) {
  int64_t e = 0;
  for (int32_t k = 0; k < sv->N; ++k) {
    const double d = sv->svdinv[k];
    // A 2x2 pivot covers k and k + 1 and takes the next svpoff value, so the values must be stored
    // in pivot order. With both diagonal inverses 0 and v = 0.5, the pair (4, 6) becomes (3, 2).
    if (sv->svkinds[k] == KIND_FIRST) {
      const double a = y[k], b = y[k + 1], v = sv->svpoff[e++];
      y[k] = d * a + v * b;
      y[k + 1] = sv->svdinv[k + 1] * b + v * a;
      ++k;
    } else {
      y[k] = d * y[k];
    }
  }
  env_charge(sv->env, 2 * uint64_t(sv->N) + 1);
}

void indef_solve_backward(const indefsolver *sv, double *x, double *y) {
  const int32_t *c2f = sv->solver2fact;
  for (int32_t s = sv->nsuper - 1; s >= 0; --s) {
    const int32_t w = sv->svwidth[s], L = sv->svnrows[s], f = sv->svfirst[s];
    const double *B = sv->svblock[s];
    const uint8_t *kind = sv->svkinds + sv->svkindoff[s];
    const int32_t *R = sv->svrows + sv->svrowoff[s];
    double *u = x + f;
    // The rows below belong to later supernodes, already final in this descending sweep, so their
    // share comes off before the own triangle is solved from its last column up.
    for (int32_t c = 0; c < w; ++c) {
      if (kind[c] == KIND_ZERO) continue;
      const double *col = B + int64_t(c) * L + w;
      double sum = 0;
      for (int32_t m = 0; m < L - w; ++m) sum += x[c2f[R[m]]] * col[m];
      u[c] -= sum;
    }
    for (int32_t c = w - 1; c >= 0; --c) {
      if (kind[c] == KIND_ZERO) continue;
      double sum = 0;
      for (int32_t r = c + 1; r < w; ++r) sum += B[int64_t(c) * L + r] * u[r];
      u[c] -= sum;
    }
  }
  for (int32_t q = 0; q < sv->N; ++q) y[q] = x[c2f[q]];
  env_charge(sv->env, factor_entries(sv) + uint64_t(sv->N));
}

int indef_solve_inplace(indefsolver *sv, double *x, detclock *clock) {
  auto *t = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(sv->N) + 1)));
  if (!t) return VNTERR_NO_MEMORY;
  // The forward sweep reads all of x into t before the backward sweep writes x, so x can be both
  // input and result.
  indef_solve_forward(sv, x, t);
  indef_solve_diagonal(sv, t);
  indef_solve_backward(sv, t, x);
  mem_free(&t);
  detclock_charge(clock, 1);
  return 0;
}

// b must not overlap x: x is cleared first, and b is read again for each residual.
int indef_solve_refine(vntenv *env, indefsolver *sv, const double *b, double *x, double *rinf, double *r1,
                       double *relres) {
  const int32_t N = sv->N;
  detclock *clock = env_clock(env);
  auto *r = static_cast<double *>(mem_alloc(sizeof(double) * (2 * size_t(N) + 1)));
  if (!r) return VNTERR_NO_MEMORY;
  double *t = r + N;
  double binf = 0, b1 = 0;
  for (int32_t p = 0; p < N; ++p) {
    x[p] = 0.0;
    r[p] = b[p];
    binf = std::max(binf, std::fabs(b[p]));
    b1 += std::fabs(b[p]);
  }
  // A zero right-hand side has the solution 0; leaving here also keeps the divisor below from
  // being 0.
  if (binf == 0) {
    *rinf = *r1 = *relres = 0;
    mem_free(&r);
    return 0;
  }
  const double nu = sv->norm;
  double pinf = binf, p1 = b1;
  int st = 0;
  for (int32_t k = 0;;) {
    // r holds b on the first pass and the latest residual later, so each solve yields a correction
    // that is added to x.
    if ((st = indef_solve_inplace(sv, r, clock))) break;
    indef_blas_axpy(N, r, x, clock, 1.0);
    // r := b - K x with the products summed in extended precision.
    if ((st = indef_residual_extended(env, sv, b, x, r, clock))) break;
    double ri = 0, ro = 0, xi = 0;
    for (int32_t p = 0; p < N; ++p) {
      ri = std::max(ri, std::fabs(r[p]));
      ro += std::fabs(r[p]);
      xi = std::max(xi, std::fabs(x[p]));
    }
    detclock_charge(clock, 3 * uint64_t(N) + 1);
    // With binf = 1, nu = 10 and xi = 0.1 the divisor is 2, so ri must be below 2e-14.
    if (ri / (nu * xi + binf) < 1e-14) {
      if (k >= 10) {
        st = INDEF_REFINE_STEPS;
      } else {
        *rinf = ri;
        *r1 = ro;
        *relres = ri / (binf + nu * xi);
      }
      break;
    }
    // Growth in either norm, against the previous residual or against b itself, ends the loop; x
    // keeps the last correction.
    if (ri > std::min(pinf, binf) || ro > std::min(p1, b1)) {
      st = k >= 10 ? INDEF_REFINE_STEPS : INDEF_REFINE_STALLED;
      break;
    }
    pinf = ri;
    p1 = ro;
    if (++k == 11) {
      st = INDEF_REFINE_STEPS;
      break;
    }
  }
  (void)t;
  mem_free(&r);
  return st;
}
