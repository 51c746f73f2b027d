// Dense FTRAN and BTRAN: every pivot step and U position is visited, so the
// cost does not depend on the sparsity of the data.
#include "base/util_scatter.h"
#include "factor/lu_solve.h"

#include <cstring>

// Solves systems with the basis factor and with its transpose on full-length vectors. The forward
// solve runs the L sweep, the row etas and then U backwards; the transposed solve takes the same
// three parts in reverse order, split into two functions that hand over an intermediate vector.
// Both solves use the factor's work_a as scratch, so two solves on one factor must not overlap.
// The work done is charged to the clock passed in.
template <class V, class P> int64_t lu_basis_nnz(const lufactor<V, P> *F) { return int64_t(F->basis_nnz); }
template <class V, class P> int64_t lu_factor_nnz(const lufactor<V, P> *F) { return int64_t(F->lu_nnz); }

// On entry x is indexed by row, on return by basis position. It may be the same array as b, but a
// partial overlap would break the memcpy.
template <class V, class P> void lu_ftran_dense(lufactor<V, P> *F, double *x, const double *b, detclock *clock) {
  const int m = F->m;
  const double tol = lu_solve_traits<V, P>::tol;
  uint64_t C = 0;
  if (x != b) {
    if (m > 0) std::memcpy(x, b, size_t(m) * sizeof(double));
    C = 2 * uint64_t(m) + 1;
  }
  V *w = F->work_a;
  const int lt = F->col_singleton_steps, ut = F->u_free_steps;
  for (int k = 0; k < lt; ++k) w[k] = V(x[F->pivot_row[k]]) * F->inv_pivot[k];
  // L sweep: rows that receive additions are pivoted by later steps.
  for (int k = lt; k < m; ++k) {
    const V v = V(x[F->pivot_row[k]]);
    if (!lu_keep(v, tol)) {
      w[k] = V(0);
      continue;
    }
    // The L entries multiply the unscaled v, not w[k]. With v = 6, an inverse pivot of 0.5 and an
    // L entry of -0.5, w[k] becomes 3 and x[i] gains -3.
    w[k] = F->inv_pivot[k] * v;
    for (P e = F->lcol_start[k]; e < F->lcol_end[k]; ++e) {
      const int i = F->l_index[e];
      x[i] = double(V(x[i]) + F->l_value[e] * v);
    }
  }
  lu_eta_apply_dense(&F->etas, w, clock);
  // U sweep backwards over U positions; each basis position written once.
  for (int p = m - 1; p >= ut; --p) {
    // Later positions have already subtracted their share, so v is final. No division follows
    // because the L sweep applied the inverse pivots.
    const V v = w[F->step_row[p]];
    const int j = F->pivot_col[p];
    if (!lu_keep(v, tol)) {
      x[j] = 0.0;
      continue;
    }
    scatter_sub_scaled(w, F->ucol_index, F->ucol_value, F->ucol_start[j], F->ucol_end[j], v);
    x[j] = double(v);
  }
  for (int p = 0; p < ut && p < m; ++p) x[F->pivot_col[p]] = double(w[F->step_row[p]]);
  detclock_charge(clock, C + 8 * uint64_t(m) - uint64_t(ut) + 6 + lu_lterm(F, 3, m - lt) + lu_uterm(F, 3.0, m - ut));
}

template <class V, class P> void lu_btran_dense_utrans(lufactor<V, P> *F, V *w, const double *y, detclock *clock) {
  const int m = F->m, ut = F->u_free_steps;
  // Each position depends on earlier ones alone, so a leading run of zeros in y stays zero. With
  // ut = 2, z = 1 copies position 1 and starts the sums at 2; z = 3 starts them at 3.
  int z = 0;
  while (z < m && y[F->pivot_col[z]] == 0.0) w[F->step_row[z++]] = V(0);
  for (int p = z; p < ut; ++p) w[F->step_row[p]] = V(y[F->pivot_col[p]]);
  const int s = std::max(z, ut);
  for (int p = s; p < m; ++p) {
    const int j = F->pivot_col[p];
    V sum = V(y[j]);
    for (P e = F->ucol_start[j]; e < F->ucol_end[j]; ++e) sum -= w[F->ucol_index[e]] * F->ucol_value[e];
    w[F->step_row[p]] = sum;
  }
  detclock_charge(clock, 5 * uint64_t(m) - uint64_t(s) + 4 + lu_uterm(F, 3.0, m - s));
}

template <class V, class P> void lu_btran_dense_ltrans(lufactor<V, P> *F, double *y, V *w, detclock *clock) {
  const int m = F->m, lt = F->col_singleton_steps;
  lu_eta_apply_transposed_dense(&F->etas, w, clock);
  int last = m - 1;
  while (last >= 0 && w[last] == V(0)) y[F->pivot_row[last--]] = 0.0;
  const int n = std::max(0, last - lt + 1);
  uint64_t extra = 0;
  // Both branches solve the same system; the second overwrites w.
  if (F->high_fill) {
    // Dot products with the L columns; the rows read belong to later steps.
    for (int k = last; k >= lt; --k) {
      V s = w[k] * F->inv_pivot[k];
      for (P e = F->lcol_start[k]; e < F->lcol_end[k]; ++e) s += V(y[F->l_index[e]]) * F->l_value[e];
      y[F->pivot_row[k]] = double(s);
    }
  } else {
    // Scatter along the L row copy into earlier steps.
    for (int k = last; k >= lt; --k) w[k] *= F->inv_pivot[k];
    for (int k = last; k >= lt; --k) {
      const V g = w[k];
      y[F->pivot_row[k]] = double(g);
      if (g == V(0)) continue;
      for (P e = F->lrow_start[k]; e < F->lrow_end[k]; ++e) w[F->lrow_index[e]] += F->lrow_value[e] * g;
    }
    extra = 1;
  }
  for (int k = 0; k < lt && k < m; ++k) y[F->pivot_row[k]] = double(w[k] * F->inv_pivot[k]);
  detclock_charge(clock, uint64_t(3 * (int64_t(m) - last)) + 6 * uint64_t(n) + 4 * uint64_t(lt) + 1 +
                             lu_lterm(F, 3, n) + extra);
}

template <class V, class P> void lu_btran_dense(lufactor<V, P> *F, double *y, const double *c, detclock *clock) {
  const int m = F->m;
  uint64_t C = 0;
  if (y != c) {
    if (m > 0) std::memcpy(y, c, size_t(m) * sizeof(double));
    C = 2 * uint64_t(m) + 1;
  }
  // This call reads y completely into work_a before the next one overwrites y, which lets y and c
  // be the same array.
  lu_btran_dense_utrans(F, F->work_a, y, clock);
  lu_btran_dense_ltrans(F, y, F->work_a, clock);
  detclock_charge(clock, C);
}

#define LU_SOLVE_DENSE_INST(V, P)                                                               \
  template int64_t lu_basis_nnz<V, P>(const lufactor<V, P> *);                                  \
  template int64_t lu_factor_nnz<V, P>(const lufactor<V, P> *);                                 \
  template void lu_ftran_dense<V, P>(lufactor<V, P> *, double *, const double *, detclock *);   \
  template void lu_btran_dense<V, P>(lufactor<V, P> *, double *, const double *, detclock *);   \
  template void lu_btran_dense_utrans<V, P>(lufactor<V, P> *, V *, const double *, detclock *); \
  template void lu_btran_dense_ltrans<V, P>(lufactor<V, P> *, double *, V *, detclock *);
LU_FOR_EACH_VARIANT(LU_SOLVE_DENSE_INST)
