// Dense column kernels of the indefinite factorization (no BLAS library):
// column-major matrices with leading dimensions, the column of the result
// outside, the inner dimension in the middle and a contiguous axpy inside;
// columns whose multiplier is zero are skipped. Each kernel charges its
// work to the clock it is given.
#pragma once
#include <cstdint>

struct detclock;
struct indefpivots;

// Lower triangle (diagonal included) of C := alpha A B' + beta C, with A and B
// n x k and C n x n; beta is 0 or 1. Returns at once (no charge) when n = 0
// or when k = 0 and beta = 1. Charges k n (n + 1) + n (n + 1) / 2 + n k + 2.
void indef_blas_lower_abt(int32_t n, int32_t k, const double *A, int32_t lda, const double *B, int32_t ldb,
                          double alpha, double beta, double *C, int32_t ldc, detclock *clock);
// C := A B' (C overwritten), A m x k, B n x k, C m x n. Charges
// m n + k (2 m n + n) + 2; nothing when m or n is 0.
void indef_blas_abt(int32_t m, int32_t n, int32_t k, const double *A, int32_t lda, const double *B, int32_t ldb,
                    double *C, int32_t ldc, detclock *clock);
// y := y + x a over n doubles. Charges 2 n + 1; nothing when n <= 0 or x = 0.
void indef_blas_axpy(int32_t n, const double *a, double *y, detclock *clock, double x);
// P := V D for the pivots D (npiv columns, 2x2 blocks by pfirst/psecond/poff),
// V m x npiv with leading dimension ldv, P m x npiv with leading dimension m.
// Charges npiv (3 m + 2) + n2x2 (4 m + 3) + 2.
void indef_blas_times_d(const indefpivots *D, int32_t m, const double *V, int32_t ldv, double *P, detclock *clock);
