// The BTRAN of the primal partial-pricing update: adds into dense duals
// either the most recent update's eta, scaled and carried through the older
// etas and L transposed, or (with no update since the factorization) the
// scaled row r of the basis inverse.
#include "lu_solve.h"

namespace {

template <class V> inline void add_into(double *y, int row, V v) { y[row] = double(V(y[row]) + v); }

}  // namespace

template <class V, class P>
void lu_btran_ltrans_add(lufactor<V, P> *F, double *y, int c, const int *list, detclock *clock) {
  const double tol = lu_solve_traits<V, P>::tol;
  const int m = F->m, D = F->col_singleton_steps;
  V *W = F->work_b, *z = F->work_c;
  const V *inv = F->inv_pivot;
  int *mark = F->mark_a, *keys = F->heap.keys;
  intheap *h = &F->heap;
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
  for (int i = 0; i < c; ++i) {
    keys[i] = list[i];
    mark[list[i]] = 1;
  }
  uint64_t ticks = 3 * uint64_t(c) + 1;
  int n = c;
  lu_eta_apply_transposed_sparse(&F->etas, z, mark, keys, &n, clock);
  int K = -1;
  if (double(m) > 30.0 * double(n)) {
    // Heap form. Steps below D are parked at the top end of the key array
    // (m > 30 n keeps them clear of the list being read).
    h->count = 0;
    int low = m;
    for (int i = 0; i < n; ++i) {
      const int k = keys[i];
      z[k] *= inv[k];
      if (k < D)
        keys[--low] = k;
      else
        lu_maxheap_push(h, k);
    }
    ticks += 4 * uint64_t(n) + 1 + 2 * uint64_t(m - low);
    bool finish = h->count == 0;
    if (!finish && double(keys[0]) > 30.0 * double(n)) {
      uint64_t pops = 0, added = 0;
      for (;;) {
        const int k = lu_maxheap_pop(h);
        ++pops;
        mark[k] = 0;
        const V v = z[k];
        z[k] = V(0);
        if (lu_keep(v, tol)) {
          add_into(y, F->pivot_row[k], v);
          ++added;
          for (P e = F->lrow_start[k]; e < F->lrow_end[k]; ++e) {
            const int q = F->lrow_index[e];
            z[q] += F->lrow_value[e] * v;
            if (!mark[q]) {
              mark[q] = 1;
              if (q < D)
                keys[--low] = q;
              else
                lu_maxheap_push(h, q);
            }
          }
        }
        if (h->count == 0) {
          finish = true;
          break;
        }
        if (20.0 * double(h->count) >= double(keys[0])) break;
      }
      ticks += 2 * pops + 4 * added + lu_lterm(F, 4, int64_t(added)) + 3;
    } else {
      ticks += 1;
    }
    const int parked = m - low;
    if (finish) {
      for (int i = low; i < m; ++i) {
        const int k = keys[i];
        mark[k] = 0;
        if (lu_keep(z[k], tol)) add_into(y, F->pivot_row[k], z[k]);
        z[k] = V(0);
      }
      detclock_charge(clock, ticks + 5 * uint64_t(parked) + 1);
      return;
    }
    for (int i = 0; i < h->count; ++i) mark[keys[i]] = 0;
    for (int i = low; i < m; ++i) mark[keys[i]] = 0;
    K = keys[0];
    ticks += 2 * uint64_t(h->count) + 2 + 2 * uint64_t(parked);
  } else {
    for (int i = 0; i < n; ++i) {
      const int k = keys[i];
      mark[k] = 0;
      z[k] *= inv[k];
      K = std::max(K, k);
    }
    ticks += 4 * uint64_t(n) + 1;
    if (K < 0) {
      detclock_charge(clock, ticks);
      return;
    }
  }
  // Scatter sweep along the L row copy from K, then the low part.
  uint64_t added = 0;
  for (int k = K; k >= D; --k) {
    const V v = z[k];
    if (v == V(0)) continue;
    z[k] = V(0);
    if (!lu_keep(v, tol)) continue;
    add_into(y, F->pivot_row[k], v);
    ++added;
    for (P e = F->lrow_start[k]; e < F->lrow_end[k]; ++e) z[F->lrow_index[e]] += F->lrow_value[e] * v;
  }
  const uint64_t S = K >= D ? uint64_t(K - D + 1) : 0;
  ticks += 4 * added + lu_lterm(F, 3, int64_t(added)) + 2 + 2 * S;
  uint64_t low_steps = 0;
  for (int k = 0; k <= std::min(K, D - 1); ++k, ++low_steps) {
    const V v = z[k];
    if (v == V(0)) continue;
    z[k] = V(0);
    if (lu_keep(v, tol)) add_into(y, F->pivot_row[k], v);
  }
  detclock_charge(clock, ticks + 2 * low_steps + 1);
}

template <class V, class P>
void lu_btran_unit_partial(lufactor<V, P> *F, double *y, int r, detclock *clock, double s) {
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

#define LU_BTRAN_PARTIAL_INST(V, P)                                                                 \
  template void lu_btran_ltrans_add<V, P>(lufactor<V, P> *, double *, int, const int *, detclock *); \
  template void lu_btran_unit_partial<V, P>(lufactor<V, P> *, double *, int, detclock *, double);
LU_FOR_EACH_VARIANT(LU_BTRAN_PARTIAL_INST)
