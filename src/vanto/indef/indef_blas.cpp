/*
 * Forms the dense products the factorization needs, on column-major blocks. Each product builds a
 * result column by adding multiples of whole input columns through the one axpy loop below. Ticks
 * are computed from the dimensions in 64 bits, so zero multipliers skipped inside a product do not
 * change the charge.
 */
#include "indef/indef_blas.h"

#include "base/util_detclock.h"
#include "indef/indef_snode.h"

namespace {
inline void axpy(int64_t n, double x, const double *a, double *y) {
  for (int64_t i = 0; i < n; ++i) y[i] += x * a[i];
}
}  // namespace

void indef_blas_lower_abt(int32_t n, int32_t k, const double *A, int32_t lda, const double *B, int32_t ldb,
                          double alpha, double beta, double *C, int32_t ldc, detclock *clock) {
  if (n == 0 || (k == 0 && beta == 1.0)) return;
  for (int32_t i = 0; i < n; ++i) {
    double *c = C + int64_t(i) * ldc;
    // Zeroing instead of scaling means old contents of C, even NaN, do not matter. Any other beta
    // leaves C as it is.
    if (beta == 0.0)
      for (int32_t r = i; r < n; ++r) c[r] = 0.0;
    for (int32_t j = 0; j < k; ++j) {
      // Column i starts at its diagonal: with n = 3 and i = 1 only rows 1 and 2 are updated.
      const double s = alpha * B[i + int64_t(j) * ldb];
      if (s != 0.0) axpy(n - i, s, A + int64_t(j) * lda + i, c + i);
    }
  }
  const uint64_t un = uint64_t(n), uk = uint64_t(k);
  detclock_charge(clock, uk * un * (un + 1) + un * (un + 1) / 2 + un * uk + 2);
}

void indef_blas_abt(int32_t m, int32_t n, int32_t k, const double *A, int32_t lda, const double *B, int32_t ldb,
                    double *C, int32_t ldc, detclock *clock) {
  if (m == 0 || n == 0) return;
  for (int32_t i = 0; i < n; ++i) {
    double *c = C + int64_t(i) * ldc;
    for (int32_t r = 0; r < m; ++r) c[r] = 0.0;
    for (int32_t j = 0; j < k; ++j) {
      const double x = B[i + int64_t(j) * ldb];
      if (x != 0.0) axpy(m, x, A + int64_t(j) * lda, c);
    }
  }
  const uint64_t um = uint64_t(m), un = uint64_t(n), uk = uint64_t(k);
  detclock_charge(clock, um * un + uk * (2 * um * un + un) + 2);
}

void indef_blas_axpy(int32_t n, const double *a, double *y, detclock *clock, double x) {
  if (n <= 0 || x == 0.0) return;
  axpy(n, x, a, y);
  detclock_charge(clock, 2 * uint64_t(n) + 1);
}

void indef_blas_times_d(const indefpivots *D, int32_t m, const double *V, int32_t ldv, double *P, detclock *clock) {
  // The diagonal pass overwrites P, so it must come before the 2x2 terms are added.
  for (int32_t i = 0; i < D->npiv; ++i) {
    const double *v = V + int64_t(i) * ldv;
    double *p = P + int64_t(i) * m;
    const double d = D->pdiag[i];
    for (int32_t r = 0; r < m; ++r) p[r] = v[r];
    for (int32_t r = 0; r < m; ++r) p[r] *= d;
  }
  for (int32_t c = 0; c < D->n2x2; ++c) {
    const double b = D->poff[c];
    const int32_t f = D->pfirst[c], s = D->psecond[c];
    // For a block (f, s) column f gains b times V's column s and the reverse. P must not overlap
    // V, since V is read again after P has changed.
    axpy(m, b, V + int64_t(s) * ldv, P + int64_t(f) * m);
    axpy(m, b, V + int64_t(f) * ldv, P + int64_t(s) * m);
  }
  const uint64_t um = uint64_t(m);
  detclock_charge(clock, uint64_t(D->npiv) * (3 * um + 2) + uint64_t(D->n2x2) * (4 * um + 3) + 2);
}
