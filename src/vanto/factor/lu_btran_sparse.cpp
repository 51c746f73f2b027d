// Sparse and unit BTRAN and the row spike of an update: the U-transposed
// stage forwards over U positions, the etas transposed, and the
// L-transposed stage backwards over pivot steps, each in a heap-ordered
// hypersparse form or a plain form chosen per call.
#include "factor/lu_solve.h"

namespace {

inline bool nonzero(double v) { return !(v == 0.0); }  // a NaN counts as nonzero

inline void res_append(packedvec *res, int i, double v) {
  res->ind[res->len] = i;
  res->val[res->len++] = v;
}

// Scatters w along the U row of step k (entries are basis positions).
template <class V, class P> inline void urow_scatter(lufactor<V, P> *F, int k, V w, bool marks) {
  V *W = F->work_b;
  for (P e = F->row_start[k]; e < F->row_end[k]; ++e) {
    const int j = F->rowfile_index[e];
    W[j] -= F->rowfile_value[e] * w;
    if (marks && !F->mark_a[j]) {
      F->mark_a[j] = 1;
      lu_minheap_push(&F->heap, F->col_step[j]);
    }
  }
}

}  // namespace

template <class V, class P>
void lu_btran_utrans(lufactor<V, P> *F, const packedvec *in, int *list, int *count, detclock *clock) {
  const double tol = lu_solve_traits<V, P>::tol;
  const int m = F->m, N = in->len;
  V *W = F->work_b, *wc = F->work_c;
  int *mark = F->mark_a, *keys = F->heap.keys;
  intheap *h = &F->heap;
  int a = m;
  const bool marked = double(m) > 30.0 * double(N);
  for (int i = 0; i < N; ++i) {
    const int j = in->ind[i];
    W[j] = V(in->val[i]);
    a = std::min(a, F->col_step[j]);
    if (marked) {
      mark[j] = 1;
      keys[i] = F->col_step[j];
    }
  }
  uint64_t ticks = (marked ? 6 : 4) * uint64_t(N) + 1;
  int cnt = 0, s = a;
  // Takes the value of pivot step p out of the work array and, when it is
  // kept, records it and scatters its U row (marking new entries on the
  // heap path). Returns whether it was kept.
  auto take = [&](int p, bool heap) {
    const int j = F->pivot_col[p];
    const V w = W[j];
    W[j] = V(0);
    if (!lu_keep(w, tol)) return false;
    const int k = F->step_row[p];
    wc[k] = w;
    list[cnt++] = k;
    urow_scatter(F, k, w, heap);
    return true;
  };
  if (marked) {
    if (double(m - a) > 20.0 * double(N)) {
      h->count = 0;
      for (int i = 0; i < N; ++i) {
        const int k = keys[i];
        lu_minheap_push(h, k);
      }
      uint64_t hk = 0;
      while (h->count > 0) {
        const int p = lu_minheap_pop(h);
        mark[F->pivot_col[p]] = 0;
        if (!take(p, true)) continue;
        ++hk;
        if (h->count > 0 && 10.0 * double(h->count) >= double(keys[0])) break;
      }
      s = h->count > 0 ? keys[0] : m;
      ticks += uint64_t(N) + 1 + 10 * hk + lu_uterm(F, 4.0, int64_t(hk)) + 2;
    } else {
      h->count = N;
    }
    for (int i = 0; i < h->count; ++i) mark[F->pivot_col[keys[i]]] = 0;
    ticks += 3 * uint64_t(h->count) + 1;
  }
  uint64_t d = 0;
  for (int p = s; p < m; ++p)
    if (take(p, false)) ++d;
  ticks += 5 * d + 3 * uint64_t(m - s) + lu_uterm(F, 3.0, int64_t(d)) + 2;
  detclock_charge(clock, ticks);
  *count = cnt;
}

namespace {

// Outputs of the sparse L-transposed stage.
template <class V> struct packed_out {
  static constexpr bool adds = false;
  packedvec *res;
  void put(int row, V v) { res_append(res, row, double(v)); }
  // Steps below D wait in the result's index array before they move to the
  // top of the heap's key array.
  template <class F> int *park(F *) { return res->ind; }
  void unpark(int *, int) {}
};
template <class V> struct add_out {
  static constexpr bool adds = true;
  double *y;
  void put(int row, V v) { y[row] = double(V(y[row]) + v); }
  // No result array here: the steps wait in row_mark, which is zero again
  // once they have moved.
  template <class F> int *park(F *f) { return f->mark_b; }
  void unpark(int *park, int n) {
    for (int i = 0; i < n; ++i) park[i] = 0;
  }
};

// Sparse form of the etas-and-L-transposed stage from work_c (nonzero
// steps list[0..c)). Out receives each (row, value) that passes the drop
// test: appended to a packed result, or added into dense duals. The tick
// model is the plain one, the counted one (Cnt::on) or the adding one
// (Out::adds).
template <class Cnt, class Out, class V, class P>
void btran_ltrans_sparse_t(lufactor<V, P> *F, Out &out, int c, const int *list, Cnt &cnt, detclock *clock) {
  const double tol = lu_solve_traits<V, P>::tol;
  const int m = F->m, D = F->col_singleton_steps;
  V *z = F->work_c;
  const V *inv = F->inv_pivot;
  int *mark = F->mark_a, *keys = F->heap.keys;
  intheap *h = &F->heap;
  constexpr bool adds = Out::adds;
  for (int i = 0; i < c; ++i) {
    keys[i] = list[i];
    mark[list[i]] = 1;
  }
  uint64_t ticks = 3 * uint64_t(c) + 1;
  int n = c;
  if constexpr (Cnt::on)
    cnt.add(uint64_t(lu_eta_apply_transposed_sparse_counted(&F->etas, z, mark, keys, &n, clock)));
  else
    lu_eta_apply_transposed_sparse(&F->etas, z, mark, keys, &n, clock);
  cnt.add(uint64_t(n));
  int K = -1;
  if (double(m) > 30.0 * double(n)) {
    h->count = 0;
    int P0 = 0;
    int *park = out.park(F);
    for (int i = 0; i < n; ++i) {
      const int k = keys[i];
      z[k] *= inv[k];
      if (k < D)
        park[P0++] = k;
      else
        lu_maxheap_push(h, k);
    }
    int low = m - P0;
    for (int i = 0; i < P0; ++i) keys[low + i] = park[i];
    out.unpark(park, P0);
    ticks += 4 * uint64_t(n) + 1 + 2 * uint64_t(P0) + (Cnt::on ? 1 : 0);
    bool finish = h->count == 0;
    if (!finish && double(keys[0]) > 30.0 * double(n)) {
      uint64_t hk = 0, rows = 0, pops = 0;
      for (;;) {
        const int k = lu_maxheap_pop(h);
        ++pops;
        mark[k] = 0;
        const V v = z[k];
        z[k] = V(0);
        if (lu_keep(v, tol)) {
          out.put(F->pivot_row[k], v);
          ++hk;
          rows += uint64_t(F->lrow_end[k] - F->lrow_start[k]);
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
      cnt.add(rows);
      if constexpr (Cnt::on)
        ticks += 9 * hk + 4 * rows + 1;
      else if constexpr (adds)
        ticks += 2 * pops + 4 * hk + lu_lterm(F, 4, int64_t(hk)) + 3;
      else
        ticks += 9 * hk + lu_lterm(F, 6, int64_t(hk)) + 3;
    } else if (!Cnt::on) {
      ticks += 1;
    }
    const int parked = m - low;
    if (finish) {
      for (int i = low; i < m; ++i) {
        const int k = keys[i];
        mark[k] = 0;
        if (lu_keep(z[k], tol)) out.put(F->pivot_row[k], z[k]);
        z[k] = V(0);
      }
      detclock_charge(clock, ticks + (Cnt::on || adds ? 5 : 7) * uint64_t(parked) + 1);
      return;
    }
    // Switch to the scatter sweep from the largest pending step.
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
    ticks += (Cnt::on ? 3 : 4) * uint64_t(n) + 1;
    if (K < 0) {
      detclock_charge(clock, ticks);
      return;
    }
  }
  // Scatter sweep along the L row copy, then the low part.
  uint64_t kept = 0;
  for (int k = K; k >= D; --k) {
    const V v = z[k];
    if (v == V(0)) continue;
    z[k] = V(0);
    if (!lu_keep(v, tol)) continue;
    out.put(F->pivot_row[k], v);
    ++kept;
    cnt.add(uint64_t(F->lrow_end[k] - F->lrow_start[k]));
    for (P e = F->lrow_start[k]; e < F->lrow_end[k]; ++e) z[F->lrow_index[e]] += F->lrow_value[e] * v;
  }
  const uint64_t S = K >= D ? uint64_t(K - D + 1) : 0;
  ticks += lu_lterm(F, 3, int64_t(kept)) + 2 + (Cnt::on ? 4 * kept + S : (adds ? 4 : 5) * kept + 2 * S);
  uint64_t e = 0, kl = 0;
  for (int k = 0; k <= std::min(K, D - 1); ++k, ++e) {
    const V v = z[k];
    if (v == V(0)) continue;
    z[k] = V(0);
    if (lu_keep(v, tol)) {
      out.put(F->pivot_row[k], v);
      ++kl;
    }
  }
  detclock_charge(clock, ticks + (Cnt::on ? 4 * e : 2 * e + (adds ? 0 : 3 * kl)) + 1);
}

// Etas and L transposed from work_c (nonzero steps list[0..c)) into res by
// row. With a counting policy the work is added to cnt and the counted tick
// model is charged; results are the same either way.
template <class Cnt, class V, class P>
void btran_ltrans_t(lufactor<V, P> *F, packedvec *res, int c, const int *list, Cnt &cnt, detclock *clock) {
  const double tol = lu_solve_traits<V, P>::tol;
  const int m = F->m, D = F->col_singleton_steps;
  V *W = F->work_b, *z = F->work_c;
  const V *inv = F->inv_pivot;
  res->len = 0;
  if (F->high_fill || 10.0 * double(c) >= double(m)) {
    // Gather form: dot products with the L columns.
    if constexpr (Cnt::on)
      cnt.add(uint64_t(lu_eta_apply_transposed_dense_counted(&F->etas, z, clock)));
    else
      lu_eta_apply_transposed_dense(&F->etas, z, clock);
    int t = m - 1;
    while (t >= 0 && z[t] == V(0)) --t;
    uint64_t kept = 0;
    for (int k = t; k >= D; --k) {
      V y = inv[k] * z[k];
      for (P e = F->lcol_start[k]; e < F->lcol_end[k]; ++e) y += F->l_value[e] * W[F->l_index[e]];
      cnt.add(uint64_t(F->lcol_end[k] - F->lcol_start[k]) + 1);
      z[k] = V(0);
      if (!lu_keep(y, tol)) continue;
      W[F->pivot_row[k]] = y;
      res->ind[res->len++] = F->pivot_row[k];
      ++kept;
    }
    for (int i = 0; i < res->len; ++i) {
      res->val[i] = double(W[res->ind[i]]);
      W[res->ind[i]] = V(0);
    }
    // Low part: the test is on z before the scaling.
    for (int k = 0; k < D && k < m; ++k) {
      const V v = z[k];
      if (v == V(0)) continue;
      z[k] = V(0);
      if (lu_keep(v, tol)) {
        res_append(res, F->pivot_row[k], double(inv[k] * v));
        cnt.add(1);
      }
    }
    const uint64_t S = t >= D ? uint64_t(t - D + 1) : 0, uD = uint64_t(std::max(D, 0));
    const uint64_t common = uint64_t(int64_t(m) - t) + lu_lterm(F, 3, int64_t(S)) + 4 * kept + 4;
    detclock_charge(clock, common + (Cnt::on ? 7 * S + 2 * uD : 5 * S + 3 * uD));
    return;
  }
  packed_out<V> out{res};
  btran_ltrans_sparse_t(F, out, c, list, cnt, clock);
}
// The row spike of basis position r: row col_step[r] of U^-1, as
// (pivot step, value) in increasing U position.
template <class Cnt, class V, class P> void btran_utrans_spike_t(lufactor<V, P> *F, int r, Cnt &cnt, detclock *clock) {
  const double tol = lu_solve_traits<V, P>::tol;
  lu_packed<V> *sp = &F->row_spike;
  if (sp->count > 0 && F->spike_pos == r) return;
  const int m = F->m;
  const int p0 = F->col_step[r], k0 = F->step_row[p0];
  F->spike_pos = r;
  if (F->row_start[k0] == F->row_end[k0]) {
    sp->count = 1;
    sp->index[0] = k0;
    sp->value[0] = V(1);
    return;
  }
  V *W = F->work_b;
  int *mark = F->mark_a, *keys = F->heap.keys;
  intheap *h = &F->heap;
  W[r] = V(1);
  int len = 0, s = p0;
  uint64_t ticks = 0;
  if (float(m - p0) > 50.0f) {
    h->count = 0;
    lu_minheap_push(h, p0);
    uint64_t pops = 0, hk = 0;
    while (h->count > 0) {
      const int p = lu_minheap_pop(h);
      ++pops;
      const int j = F->pivot_col[p];
      mark[j] = 0;
      const V g = W[j];
      W[j] = V(0);
      if (!lu_keep(g, tol)) continue;
      const int k = F->step_row[p];
      sp->index[len] = k;
      sp->value[len++] = g;
      ++hk;
      cnt.add(uint64_t(F->row_end[k] - F->row_start[k]));
      urow_scatter(F, k, g, true);
      if (h->count > 0 && 50.0 * double(h->count) >= double(keys[0])) break;
    }
    ticks += 5 * hk + lu_uterm(F, Cnt::on ? 5.0 : 4.0, int64_t(hk)) + 2 + 4 * (pops - 1);
    if (h->count > 0) {
      for (int i = 0; i < h->count; ++i) mark[F->pivot_col[keys[i]]] = 0;
      ticks += 3 * uint64_t(h->count) + 1;
      s = keys[0];
    } else {
      s = m;
    }
  }
  uint64_t d = 0;
  for (int p = s; p < m; ++p) {
    const int j = F->pivot_col[p];
    const V v = W[j];
    if (v == V(0)) continue;
    W[j] = V(0);
    if (!lu_keep(v, tol)) continue;
    const int k = F->step_row[p];
    sp->index[len] = k;
    sp->value[len++] = v;
    ++d;
    cnt.add(uint64_t(F->row_end[k] - F->row_start[k]));
    urow_scatter(F, k, v, false);
  }
  ticks += 5 * d + lu_uterm(F, 3.0, int64_t(d)) + 2 + 2 * uint64_t(m - s);
  sp->count = len;
  detclock_charge(clock, ticks);
}

// Row r of B^-1 through the row spike (kept for r, reused when held).
template <class Cnt, class V, class P>
void btran_unit_spike_t(lufactor<V, P> *F, packedvec *res, int r, Cnt &cnt, detclock *clock) {
  btran_utrans_spike_t(F, r, cnt, clock);
  const lu_packed<V> &sp = F->row_spike;
  for (int i = 0; i < sp.count; ++i) F->work_c[sp.index[i]] = sp.value[i];
  btran_ltrans_t(F, res, sp.count, sp.index, cnt, clock);
  detclock_charge(clock, 3 * uint64_t(sp.count) + 1);
}

}  // namespace

template <class V, class P>
void lu_btran_ltrans(lufactor<V, P> *F, packedvec *res, int c, const int *list, detclock *clock) {
  lu_nocount none;
  btran_ltrans_t(F, res, c, list, none, clock);
}
template <class V, class P>
void lu_btran_ltrans_add_sparse(lufactor<V, P> *F, double *y, int c, const int *list, detclock *clock) {
  lu_nocount none;
  add_out<V> out{y};
  btran_ltrans_sparse_t(F, out, c, list, none, clock);
}
template <class V, class P>
void lu_btran_ltrans_counted(lufactor<V, P> *F, packedvec *res, int c, const int *list, uint64_t *count,
                             detclock *clock) {
  lu_count k;
  btran_ltrans_t(F, res, c, list, k, clock);
  *count += k.n;
}
template <class V, class P> void lu_btran_utrans_spike(lufactor<V, P> *F, int r, detclock *clock) {
  lu_nocount none;
  btran_utrans_spike_t(F, r, none, clock);
}
template <class V, class P>
void lu_btran_utrans_spike_counted(lufactor<V, P> *F, int r, uint64_t *count, detclock *clock) {
  lu_count k;
  btran_utrans_spike_t(F, r, k, clock);
  *count += k.n;
}

template <class V, class P> void lu_row_spike(lufactor<V, P> *F, int r, detclock *clock) {
  lu_btran_utrans_spike(F, r, clock);
}

template <class V, class P>
void lu_btran_sparse(lufactor<V, P> *F, packedvec *res, const packedvec *in, detclock *clock) {
  int c = 0;
  lu_btran_utrans(F, in, res->ind, &c, clock);
  lu_btran_ltrans(F, res, c, res->ind, clock);
}

template <class V, class P> void lu_btran_unit(lufactor<V, P> *F, packedvec *res, int r, detclock *clock) {
  double one = 1.0;
  res->ind[0] = r;
  const packedvec e{1, res->ind, &one};
  lu_btran_sparse(F, res, &e, clock);
}

template <class V, class P> void lu_btran_unit_spike(lufactor<V, P> *F, packedvec *res, int r, detclock *clock) {
  lu_nocount none;
  btran_unit_spike_t(F, res, r, none, clock);
}

template <class V, class P>
void lu_btran_unit_dual(lufactor<V, P> *F, packedvec *res, int r, uint64_t *count, detclock *clock) {
  lu_count k;
  btran_unit_spike_t(F, res, r, k, clock);
  *count += k.n;
}

#define LU_BTRAN_SPARSE_INST(V, P)                                                                          \
  template void lu_btran_utrans<V, P>(lufactor<V, P> *, const packedvec *, int *, int *, detclock *);       \
  template void lu_btran_ltrans<V, P>(lufactor<V, P> *, packedvec *, int, const int *, detclock *);         \
  template void lu_btran_ltrans_add_sparse<V, P>(lufactor<V, P> *, double *, int, const int *, detclock *); \
  template void lu_btran_utrans_spike<V, P>(lufactor<V, P> *, int, detclock *);                             \
  template void lu_row_spike<V, P>(lufactor<V, P> *, int, detclock *);                                      \
  template void lu_btran_sparse<V, P>(lufactor<V, P> *, packedvec *, const packedvec *, detclock *);        \
  template void lu_btran_unit<V, P>(lufactor<V, P> *, packedvec *, int, detclock *);                        \
  template void lu_btran_unit_spike<V, P>(lufactor<V, P> *, packedvec *, int, detclock *);                  \
  template void lu_btran_unit_dual<V, P>(lufactor<V, P> *, packedvec *, int, uint64_t *, detclock *);       \
  template void lu_btran_ltrans_counted<V, P>(lufactor<V, P> *, packedvec *, int, const int *, uint64_t *,  \
                                              detclock *);                                                  \
  template void lu_btran_utrans_spike_counted<V, P>(lufactor<V, P> *, int, uint64_t *, detclock *);
LU_FOR_EACH_VARIANT(LU_BTRAN_SPARSE_INST)
