// Condition estimate of the factored basis: kappa = ||B||_inf times an
// estimate of ||B^-1||_inf. The inverse norm comes from the sign-choosing
// method: solve B'y = e with each sign of e picked during the U-transposed
// solve so that y grows as much as it can, then x = B^-1 y, and take
// ||x||_inf / ||y||_inf.
#include <cmath>

#include "factor/lu_solve.h"
#include "factor/lu_view.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

constexpr double k_overflow_value = 1e37;
constexpr double k_overflow_kappa = 1e75;

// A sign-solve value too large to carry on. A huge negative value goes on
// and gives a finite estimate; one that overflows to inf or NaN is caught
// at the end, where a kappa that is not finite becomes the overflow value.
template <class V> bool sign_solve_overflows(V z) { return z > V(k_overflow_value); }

}  // namespace

template <class V, class P>
int lu_estimate_condition_body(const lu_lpview *lp, const int *head, lufactor<V, P> *F, double *kappa,
                               detclock *clock) {
  const int m = F->m;
  const double tol = lu_solve_traits<V, P>::tol;
  const uint64_t um = uint64_t(m > 0 ? m : 0);
  const uint64_t first_term = lu_traits<V, P>::extended ? 2 * um + 1 : um + 1;
  V *z = lu_alloc<V>(m);
  double *y = z ? lu_alloc<double>(m) : nullptr;
  if (!z || !y) {
    mem_free(&z);
    mem_free(&y);
    *kappa = -1.0;
    return VNTERR_NO_MEMORY;
  }
  // Norm of B: the largest row sum of |B|, a slack counting as one entry of 1.
  for (int i = 0; i < m; ++i) z[i] = V(0);
  uint64_t ticks = first_term + (2 * um + 1) + (um + 1);
  for (int i = 0; i < m; ++i) {
    const int j = head[i];
    if (j >= lp->ncols) {
      z[lp->slack_row[j - lp->ncols]] += V(1);
      continue;
    }
    const int64_t b = lp->beg[j], n = lp->cnt[j];
    for (int64_t e = b; e < b + n; ++e) z[lp->ind[e]] += V(std::fabs(lp->val[e]));
    ticks += 3 * uint64_t(n) + 1;
  }
  V C = V(0);
  for (int i = 0; i < m; ++i)
    if (z[i] > C) C = z[i];
  detclock_charge(clock, ticks);

  // Sign-choosing U-transposed solve; work_b accumulates by basis position.
  V *wb = F->work_b;
  for (int p = 0; p < m; ++p) {
    const int s = F->step_row[p], j = F->pivot_col[p];
    const V R = wb[j], zp = V(1) - R, zm = V(-1) - R;
    V Sp = V(std::fabs(double(zp))), Sm = V(std::fabs(double(zm)));
    for (P e = F->row_start[s]; e < F->row_end[s]; ++e) {
      const V w = wb[F->rowfile_index[e]], u = F->rowfile_value[e];
      Sp += V(std::fabs(double(w + u * zp)));
      Sm += V(std::fabs(double(w + u * zm)));
    }
    const V zs = Sp >= Sm ? zp : zm;
    if (sign_solve_overflows(zs)) {
      for (int i = 0; i < m; ++i) wb[i] = V(0);
      detclock_charge(clock, um + 1);
      mem_free(&z);
      mem_free(&y);
      *kappa = k_overflow_kappa;
      return 0;
    }
    for (P e = F->row_start[s]; e < F->row_end[s]; ++e) wb[F->rowfile_index[e]] += F->rowfile_value[e] * zs;
    z[s] = zs;
  }
  for (int i = 0; i < m; ++i) wb[i] = V(0);
  detclock_charge(clock, first_term + lu_trunc(6.0 * lu_weight_u(F) + 8.0 * double(m) + 1.0));

  // Etas and L transposed give y by row; then x = B^-1 y in place.
  lu_btran_dense_ltrans(F, y, z, clock);
  double ynorm = tol;
  for (int i = 0; i < m; ++i) ynorm = std::max(ynorm, std::fabs(y[i]));
  detclock_charge(clock, um + 1);
  lu_ftran_dense(F, y, y, clock);
  double xnorm = 0.0;
  for (int i = 0; i < m; ++i) xnorm = std::max(xnorm, std::fabs(y[i]));
  detclock_charge(clock, um + 1);
  mem_free(&z);
  mem_free(&y);
  const double k = double(C * V(xnorm / ynorm));
  // An estimate that is not a finite number is reported as the overflow value.
  *kappa = std::isfinite(k) ? k : k_overflow_kappa;
  return 0;
}

int lu_estimate_condition(const lu_lpview *lp, const int *head, double *kappa, detclock *clock) {
  if (!lp || !lp->factor || !lp->factor->factored) {
    *kappa = -1.0;
    return VNTERR_NO_LU_FACTOR;
  }
  return lu_visit(lp->factor, [&](auto *F) { return lu_estimate_condition_body(lp, head, F, kappa, clock); });
}

int lu_estimate_condition(vntenv *env, vntlp *lp, double *kappa, detclock *clock) {
  const int st = prob_complete(env, lp);
  if (st != 0) {
    *kappa = -1.0;
    return st;
  }
  // The factor must belong to the problem's current basis: factored, of the
  // problem's row count, with a basis head to read.
  if (!prob_has_factor(lp) || !lp->soln || !lp->soln->basishead || lp->factor->m != lp->lpdata->nrows) {
    *kappa = -1.0;
    return VNTERR_NO_LU_FACTOR;
  }
  lu_lpview view{};
  lu_view_set_matrix(lp, &view);
  view.factor = lp->factor;
  return lu_estimate_condition(&view, lp->soln->basishead, kappa, clock);
}

#define LU_CONDEST_INST(V, P) \
  template int lu_estimate_condition_body<V, P>(const lu_lpview *, const int *, lufactor<V, P> *, double *, detclock *);
LU_FOR_EACH_VARIANT(LU_CONDEST_INST)
