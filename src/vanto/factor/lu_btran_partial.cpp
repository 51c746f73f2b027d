// The BTRAN of the primal partial-pricing update: adds into dense duals
// either the most recent update's eta, scaled and carried through the older
// etas and L transposed, or (with no update since the factorization) the
// scaled row r of the basis inverse.
#include "factor/lu_solve.h"

namespace {

template <class V> inline void add_into(double *y, int row, V v) { y[row] = double(V(y[row]) + v); }

}  // namespace

template <class V, class P>
void lu_btran_ltrans_add(lufactor<V, P> *F, double *y, int c, const int *list, detclock *clock) {
  const int m = F->m, D = F->col_singleton_steps;
  V *W = F->work_b, *z = F->work_c;
  const V *inv = F->inv_pivot;
  if (F->high_fill || 10.0 * double(c) >= double(m)) {
    // Gather form without a tolerance: every step from the top nonzero down.
    lu_eta_apply_transposed_dense(&F->etas, z, clock);
    int t = m - 1;
    while (t >= 0 && z[t] == V(0)) --t;
    for (int k = t; k >= D; --k) {
      V x = inv[k] * z[k];
      for (P e = F->lcol_start[k]; e < F->lcol_end[k]; ++e) x += F->l_value[e] * W[F->l_index[e]];
      z[k] = V(0);
      W[F->pivot_row[k]] = x;
      add_into(y, F->pivot_row[k], x);
    }
    for (int k = t; k >= D; --k) W[F->pivot_row[k]] = V(0);
    for (int k = 0; k < D && k < m; ++k) {
      add_into(y, F->pivot_row[k], inv[k] * z[k]);
      z[k] = V(0);
    }
    const uint64_t S = t >= D ? uint64_t(t - D + 1) : 0;
    detclock_charge(clock, uint64_t(int64_t(m) - t) + 8 * S + lu_lterm(F, 3, int64_t(S)) + 3 +
                               5 * uint64_t(std::max(D, 0)) + 1);
    return;
  }
  lu_btran_ltrans_add_sparse(F, y, c, list, clock);
}

template <class V, class P> void lu_btran_unit_partial(lufactor<V, P> *F, double *y, int r, detclock *clock, double s) {
  if (F->updates != 0) {
    lu_eta_view<V> last;
    lu_eta_last_view(&F->etas, &last);
    for (int i = 0; i < last.count; ++i) F->work_c[last.index[i]] = last.value[i] * V(s);
    lu_eta_hide_last(&F->etas);
    lu_btran_ltrans_add(F, y, last.count, last.index, clock);
    lu_eta_restore_last(&F->etas);
    detclock_charge(clock, uint64_t(last.count));
    return;
  }
  // Row r of B^-1, built in the row spike's arrays (the value array holds
  // m doubles in every variant). The spike they held is gone, so the record
  // no longer claims one.
  packedvec row{0, F->row_spike.index, reinterpret_cast<double *>(F->row_spike.value)};
  lu_btran_unit(F, &row, r, clock);
  for (int i = 0; i < row.len; ++i) y[row.ind[i]] += s * row.val[i];
  F->row_spike.count = 0;
  F->spike_pos = -1;
  detclock_charge(clock, 3 * uint64_t(row.len) + 1);
}

#define LU_BTRAN_PARTIAL_INST(V, P)                                                                  \
  template void lu_btran_ltrans_add<V, P>(lufactor<V, P> *, double *, int, const int *, detclock *); \
  template void lu_btran_unit_partial<V, P>(lufactor<V, P> *, double *, int, detclock *, double);
LU_FOR_EACH_VARIANT(LU_BTRAN_PARTIAL_INST)
