// Iterative refinement of augmented-system solves.
#include "aug/aug_refine.h"

#include <cstring>
#include <limits>

#include "aug/aug_indef.h"
#include "aug/aug_kkt.h"
#include "aug/aug_ldl.h"
#include "aug/aug_work.h"
#include "base/env.h"
#include "base/mem.h"

// An ordinary double has 53 bits. Where long double is no wider than that, the build stops here
// instead of silently losing the extra precision of the sums.
static_assert(std::numeric_limits<augacc>::digits >= 64,
              "the refinement needs a long double with at least 64 mantissa bits");

#if defined(__FAST_MATH__)
#error "the refinement's sums must not be reassociated: build without -ffast-math"
#endif

// Both factors are widened before the multiplication; widening the finished product would keep its
// rounding to double. An empty range gives 0.
double aug_dot(int64_t k, const double *a, const double *b) {
  augacc s = 0.0L;
  for (int64_t i = 0; i < k; ++i) s += augacc(a[i]) * augacc(b[i]);
  return double(s);
}

namespace {

// The halves of whichever factor the work record holds.
void fact_forward(const augwork *work, double *v) {
  // All three helpers make the same test, so the halves of one solve come from the same factor as
  // long as the solver in the record does not change between them.
  if (aug_indef_solver(work))
    aug_indef_forward(work, v);
  else
    aug_blk_forward(work, v);
}
void fact_diagonal(const augwork *work, double *v) {
  if (aug_indef_solver(work))
    aug_indef_diagonal(work, v);
  else
    aug_blk_diagonal(work, v);
}
void fact_backward(const augwork *work, double *v) {
  if (aug_indef_solver(work))
    aug_indef_backward(work, v);
  else
    aug_blk_backward(work, v);
}

}  // namespace

// Each entry is read before it is written at the same index, which is why c may be a or b but not
// a shifted overlap of them.
void aug_axpy(int64_t k, const double *a, const double *b, double *c, double alpha) {
  for (int64_t i = 0; i < k; ++i) c[i] = a[i] + alpha * b[i];
}

// The input p survives because the solves work on the copy in scratch, so h, p and scratch must be
// distinct. With an exact factor K = LDL' the steps cancel and h equals p; the further the factor
// is from K, the further h is from p.
void aug_precond_apply(const vntlp *lp, const augwork *work, const double *p, double *h, double *scratch) {
  const int32_t N = work->symb.ntotal;
  std::memcpy(scratch, p, size_t(N) * sizeof(double));
  fact_diagonal(work, scratch);
  fact_backward(work, scratch);
  aug_mult_kkt(lp, work, scratch, h);
  fact_forward(work, h);
}

int aug_refine(vntenv *env, const vntlp *lp, augwork *work, double *x, const double *v) {
  const int32_t N = work->symb.ntotal;
  // At least one element is requested, so an empty system cannot get a null block that reads as
  // lack of memory.
  const size_t bytes = size_t(N > 0 ? N : 1) * sizeof(double);
  double *vec[7] = {};
  int status = 0;
  for (double *&q : vec) {
    q = static_cast<double *>(mem_alloc(bytes));
    if (!q) status = VNTERR_NO_MEMORY;
  }
  if (status != 0) {
    for (double *&q : vec) mem_free(&q);
    return status;
  }
  double *r = vec[0], *p = vec[1], *q = vec[2], *h = vec[3], *e = vec[4], *c = vec[5], *scratch = vec[6];
  // r = Fw(v - K x), accumulated in extended precision.
  aug_mult_kkt(lp, work, x, h);
  for (int32_t i = 0; i < N; ++i) r[i] = double(augacc(v[i]) - augacc(h[i]));
  fact_forward(work, r);
  std::memset(c, 0, size_t(N) * sizeof(double));
  std::memset(e, 0, size_t(N) * sizeof(double));
  std::memcpy(p, r, size_t(N) * sizeof(double));
  std::memcpy(q, p, size_t(N) * sizeof(double));
  fact_diagonal(work, q);
  // D has pivots of both signs, so gamma may be negative; the tests below therefore compare with
  // exact zero and not with a sign.
  double tau = aug_dot(N, r, r), gamma = aug_dot(N, r, q), betaprev = 0.0;
  uint64_t passes = 0;
  for (int pass = 0; pass < 20; ++pass) {
    ++passes;
    aug_precond_apply(lp, work, p, h, scratch);
    const double omega = aug_dot(N, q, h);
    // Also catches a zero starting residual, where p and h are zero, before beta would divide by
    // tau = 0. Corrections gathered so far are still applied.
    if (omega == 0.0) break;
    // With an exact factor omega equals gamma, so alpha is 1, r drops to zero and the first pass
    // ends the loop with c = p.
    const double alpha = gamma / omega;
    aug_axpy(N, r, h, r, -alpha);
    // The new squared residual is measured against the smoothed tau. For tau = 4 and a new square
    // of 4, beta is 1, phi 0.5 and tau becomes 2, below both.
    const double beta = aug_dot(N, r, r) / tau;
    const double phi = 1.0 / (1.0 + beta);
    tau = tau * beta * phi;
    // The smoothed correction of this pass is kept before any stop, so a
    // pass that reaches the solution contributes it.
    for (int32_t i = 0; i < N; ++i) {
      // Uses the beta of the previous pass, so betaprev is updated only at the end of the loop; it
      // is 0 in the first pass, which leaves alpha * phi * p.
      e[i] = alpha * phi * p[i] + phi * betaprev * e[i];
      c[i] += e[i];
    }
    if (tau < 1e-75) break;
    if (gamma == 0.0) break;
    std::memcpy(scratch, r, size_t(N) * sizeof(double));
    fact_diagonal(work, scratch);
    const double gnew = aug_dot(N, r, scratch);
    aug_axpy(N, r, p, p, gnew / gamma);
    std::memcpy(q, p, size_t(N) * sizeof(double));
    fact_diagonal(work, q);
    betaprev = beta;
    gamma = gnew;
  }
  // The correction was gathered in the split variables; the diagonal and then the backward solve
  // bring it back to those of x, in the same order as in aug_precond_apply.
  fact_diagonal(work, c);
  fact_backward(work, c);
  for (int32_t i = 0; i < N; ++i) x[i] += c[i];
  work->refinepasses = int32_t(passes);
  for (double *&qq : vec) mem_free(&qq);
  env_charge(env, passes * uint64_t(8 * N + 4 * uint64_t(work->symb.fillnz)) + uint64_t(N));
  return 0;
}
