// Unit BTRAN with a second right-hand side: y1 = row r of B^-1 (packed) and
// y2' = v'B^-1 (dense) in one sweep over the factors. Where y1 is carried,
// y2 rides along; where y1 is negligible, y2 is carried alone only above a
// coarser tolerance. The counted twin runs the same code with a counting
// policy and its own tick model.
#include "factor/lu_solve.h"

namespace {

// The empty calls let one body serve both variants, while `on` picks the tick model at compile
// time.
struct pair_nocount {
  static constexpr bool on = false;
  void add1(uint64_t) {}
  void add2(uint64_t) {}
};
// c1 takes the work of steps where y1 is carried, y2's share included without counting it twice;
// c2 takes the work done for y2 alone.
struct pair_count {
  static constexpr bool on = true;
  uint64_t c1 = 0, c2 = 0;
  void add1(uint64_t k) { c1 += k; }
  void add2(uint64_t k) { c2 += k; }
};

// Applies only where y1 has been dropped; next to a kept y1, y2 is carried whatever its size.
template <class V> constexpr double second_tol() { return std::is_same_v<V, double> ? 1.0000000000000001e-7 : 1e-12; }

// L-form term with factor c over x steps.
template <class V, class P> uint64_t el(const lufactor<V, P> *F, uint64_t c, int64_t x) { return lu_lterm(F, c, x); }

// U stage: Z1, Z2 by step from W1 (unit vector) and W2 (v) by basis
// position. The steps of y1 go to y1list, the steps of either to the pair
// list (row_mark). Returns their counts in *ni and *nh.
template <class Cnt, class V, class P>
void pair_utrans(lufactor<V, P> *F, int r, const workvec *v, int *y1list, int *ni, int *nh, Cnt &cnt, detclock *clock) {
  const double tol1 = lu_solve_traits<V, P>::tol, tol2 = second_tol<V>();
  const int m = F->m;
  V *W1 = F->work_b, *Z1 = F->work_c, *W2 = F->work_d, *Z2 = F->work_e;
  int *mark = F->mark_a, *pair = F->mark_b, *keys = F->heap.keys;
  intheap *h = &F->heap;
  // W1, W2 and the marks must be zero on entry. In this stage marks go by basis position, while
  // the keys are pivot steps.
  W1[r] = V(1);
  mark[r] = 1;
  int k = 0;
  keys[k++] = F->col_step[r];
  for (int q = 0; q < v->count; ++q) {
    const int j = v->ind[q];
    W2[j] = V(v->val[j]);
    // The mark keeps a position from being queued twice, for instance when v also has an entry at
    // r.
    if (!mark[j]) {
      mark[j] = 1;
      keys[k++] = F->col_step[j];
    }
  }
  // Both vectors are zero before the smallest step s0, so the work can start there.
  int s0 = m;
  for (int q = 0; q < k; ++q) s0 = std::min(s0, keys[q]);
  uint64_t ticks = 6 + 5 * uint64_t(v->count) + 2;
  int i = 0, hh = 0, s = s0, held = k;
  // One step of either phase: kind 1 = kept for y1, 2 = y2 alone, 0 = dropped.
  auto step = [&](int p, bool heap) -> int {
    const int j = F->pivot_col[p];
    if (heap) mark[j] = 0;
    const V w = W1[j], a = W2[j];
    // Values leave the work arrays even when they are then dropped, so both arrays are zero again
    // after the stage.
    W1[j] = V(0);
    W2[j] = V(0);
    const int q = F->step_row[p];
    // The heap phase counts one extra per kept step, the plain sweep only the row entries.
    const uint64_t len = uint64_t(F->row_end[q] - F->row_start[q]) + (heap ? 1 : 0);
    // The test looks at y1 alone. Once y1 passes, y2 is scattered along the same U row and
    // recorded too, even if it is zero here.
    if (lu_keep(w, tol1)) {
      for (P e = F->row_start[q]; e < F->row_end[q]; ++e) {
        const int t = F->rowfile_index[e];
        const V u = F->rowfile_value[e];
        W1[t] -= w * u;
        W2[t] -= u * a;
        if (heap && !mark[t]) {
          mark[t] = 1;
          lu_minheap_push(h, F->col_step[t]);
        }
      }
      Z1[q] = w;
      Z2[q] = a;
      y1list[i++] = q;
      pair[hh++] = q;
      cnt.add1(len);
      return 1;
    }
    // Z1[q] is not written here and stays zero, so q enters the pair list but not y1's list.
    if (lu_keep(a, tol2)) {
      for (P e = F->row_start[q]; e < F->row_end[q]; ++e) {
        const int t = F->rowfile_index[e];
        W2[t] -= F->rowfile_value[e] * a;
        if (heap && !mark[t]) {
          mark[t] = 1;
          lu_minheap_push(h, F->col_step[t]);
        }
      }
      Z2[q] = a;
      pair[hh++] = q;
      cnt.add2(len);
      return 2;
    }
    return 0;
  };
  // The heap is used only when more than 30 steps remain: with m = 1000, s0 = 980 goes straight to
  // the plain sweep and s0 = 900 starts with the heap.
  if (float(m - s0) > 30.0f) {
    h->count = 0;
    // Builds the heap in place: the keys already lie in its array, and before push q the heap
    // fills only the q slots in front of the key being read.
    for (int q = 0; q < k; ++q) lu_minheap_push(h, keys[q]);
    const Cnt before = cnt;
    while (h->count > 0) {
      const int kind = step(lu_minheap_pop(h), true);
      // Leaves the heap once many steps are pending compared with the next step number: 40 pending
      // with step 350 next gives 400 >= 350 and stops, with step 500 next it goes on.
      if (kind != 0 && h->count > 0 && 10.0 * double(h->count) >= double(keys[0])) break;
    }
    s = h->count > 0 ? keys[0] : m;
    held = h->count;
    if constexpr (Cnt::on)
      ticks += uint64_t(k) + 1 + 5 * (cnt.c1 - before.c1) + 9 * uint64_t(hh) + 4 * (cnt.c2 - before.c2) +
               11 * uint64_t(i) + 1;
    else
      ticks += uint64_t(k) + 13 * uint64_t(hh) + 2 * uint64_t(i) + 3 + lu_uterm(F, 5.0, hh);
  } else {
    h->count = k;
  }
  // The sweep does not use marks, so those of the still pending steps are cleared here; the L
  // stage needs mark_a zero because it marks pivot steps in the same array.
  for (int q = 0; q < held; ++q) mark[F->pivot_col[keys[q]]] = 0;
  ticks += 3 * uint64_t(held) + (Cnt::on ? 1 : 0);
  const int i0 = i, h0 = hh;
  const Cnt before = cnt;
  // Visits every remaining step in increasing order, so each value has received all its updates
  // before it is tested.
  for (int p = s; p < m; ++p) step(p, false);
  const uint64_t iD = uint64_t(i - i0), hD = uint64_t(hh - h0);
  if constexpr (Cnt::on)
    ticks += 3 * ((cnt.c2 - before.c2) + uint64_t(m - s)) + 5 * hD + 7 * iD + 4 * (cnt.c1 - before.c1) + 1;
  else
    ticks += 7 * hD + 3 * uint64_t(m - s) + 3 + lu_uterm(F, 3.0, int64_t(hD));
  detclock_charge(clock, ticks);
  *ni = i;
  *nh = hh;
}

// Gather form of the L stage from step t: dot products with the L columns,
// no tolerance; exact zeros of y1 stay out of res.
template <class Cnt, class V, class P>
void pair_ltrans_rows(lufactor<V, P> *F, int t, packedvec *res, double *dense, Cnt &cnt, detclock *clock) {
  // Steps below D have no L entries and need only the scaling by the inverse pivot. W1 and W2,
  // zero again after the U stage, are now indexed by row.
  const int D = F->col_singleton_steps;
  V *W1 = F->work_b, *Z1 = F->work_c, *W2 = F->work_d, *Z2 = F->work_e;
  const V *d = F->inv_pivot;
  int len = 0;
  // Uses results of later steps through W, so steps must be taken in decreasing order.
  auto lsum = [&](int p, V z, const V *W) {
    V y = d[p] * z;
    for (P e = F->lcol_start[p]; e < F->lcol_end[p]; ++e) y += F->l_value[e] * W[F->l_index[e]];
    return y;
  };
  auto lcount = [&](int p) { return uint64_t(F->lcol_end[p] - F->lcol_start[p]) + 1; };
  int p = t;
  int64_t first = 0;
  // Above the first step where the other vector is nonzero, its result is zero as well, so only
  // one dot product is formed per step until both are needed.
  const bool phase_a = Z1[t] != V(0);
  if (phase_a) {
    // y2 is not stored for these steps; dense already holds zero there.
    for (; p >= D && Z2[p] == V(0); --p, ++first) {
      const V y1 = lsum(p, Z1[p], W1);
      Z1[p] = V(0);
      cnt.add1(lcount(p));
      if (y1 != V(0)) {
        const int row = F->pivot_row[p];
        res->ind[len] = row;
        res->val[len++] = double(y1);
        W1[row] = y1;
      }
    }
  } else {
    for (; p >= D && Z1[p] == V(0); --p, ++first) {
      const V y2 = lsum(p, Z2[p], W2);
      Z2[p] = V(0);
      cnt.add2(lcount(p));
      const int row = F->pivot_row[p];
      W2[row] = y2;
      dense[row] = double(y2);
    }
  }
  uint64_t ticks = (Cnt::on ? (phase_a ? 7 : 8) : 9) * uint64_t(first) + el(F, 3, first) + 2;
  int64_t both = 0;
  // From here on both vectors share one pass over each L column, counted once, for y1.
  for (; p >= D; --p, ++both) {
    V y1 = d[p] * Z1[p], y2 = d[p] * Z2[p];
    for (P e = F->lcol_start[p]; e < F->lcol_end[p]; ++e) {
      const int x = F->l_index[e];
      y1 += F->l_value[e] * W1[x];
      y2 += F->l_value[e] * W2[x];
    }
    Z1[p] = V(0);
    Z2[p] = V(0);
    cnt.add1(lcount(p));
    const int row = F->pivot_row[p];
    if (y1 != V(0)) {
      res->ind[len] = row;
      res->val[len++] = double(y1);
      W1[row] = y1;
    }
    W2[row] = y2;
    dense[row] = double(y2);
  }
  ticks += (Cnt::on ? 10 : 9) * uint64_t(both) + el(F, 4, both) + 2;
  // Only rows of steps t down to D were written, so clearing these restores the zero work arrays
  // without a pass over all m rows.
  for (int q = t; q >= D; --q) {
    W1[F->pivot_row[q]] = V(0);
    W2[F->pivot_row[q]] = V(0);
  }
  ticks += 3 * uint64_t(t >= D ? t - D + 1 : 0) + 1;
  uint64_t low = 0;
  // Nothing above t needs a visit, as both vectors are zero there.
  for (int q = 0; q <= std::min(t, D - 1); ++q, ++low) {
    const V z1 = Z1[q], z2 = Z2[q];
    Z1[q] = V(0);
    Z2[q] = V(0);
    const int row = F->pivot_row[q];
    if (z1 != V(0)) {
      res->ind[len] = row;
      res->val[len++] = double(d[q] * z1);
    }
    dense[row] = double(d[q] * z2);
  }
  ticks += (Cnt::on ? 7 : 8) * low + 1;
  res->len = len;
  detclock_charge(clock, ticks);
}

// Etas and L transposed for both systems, then the gather or scatter form.
template <class Cnt, class V, class P>
void pair_ltrans(lufactor<V, P> *F, packedvec *res, int ni, int nh, double *dense, Cnt &cnt, detclock *clock) {
  const double tol1 = lu_solve_traits<V, P>::tol, tol2 = second_tol<V>();
  const int m = F->m, D = F->col_singleton_steps;
  V *Z1 = F->work_c, *Z2 = F->work_e;
  const V *d = F->inv_pivot;
  int *mark = F->mark_a, *pair = F->mark_b, *keys = F->heap.keys;
  intheap *h = &F->heap;
  auto eta_dense = [&](V *z) -> uint64_t {
    if constexpr (Cnt::on) {
      return uint64_t(lu_eta_apply_transposed_dense_counted(&F->etas, z, clock));
    } else {
      lu_eta_apply_transposed_dense(&F->etas, z, clock);
      return 0;
    }
  };
  auto eta_sparse = [&](V *z, int *n) -> uint64_t {
    if constexpr (Cnt::on) {
      return uint64_t(lu_eta_apply_transposed_sparse_counted(&F->etas, z, mark, keys, n, clock));
    } else {
      lu_eta_apply_transposed_sparse(&F->etas, z, mark, keys, n, clock);
      return 0;
    }
  };
  // Only y1's count decides, not the pair count: with m = 1000, 50 steps of y1 are enough for the
  // dense path.
  if (F->high_fill || 20.0 * double(ni) >= double(m)) {
    // Path A: dense etas, then the gather form from the top nonzero step.
    for (int q = 0; q < nh; ++q) pair[q] = 0;
    cnt.add1(eta_dense(Z1));
    cnt.add2(eta_dense(Z2));
    int t = m - 1;
    while (t > 0 && Z1[t] == V(0) && Z2[t] == V(0)) --t;
    detclock_charge(clock, uint64_t(nh / 2) + 2 * uint64_t(m - t));
    pair_ltrans_rows(F, t, res, dense, cnt, clock);
    return;
  }
  // Path B: the position list (y1's steps, then the rest of the pair list).
  int n = 0;
  // From here marks go by pivot step. Copying y1's steps into keys also frees res->ind, which
  // later parks low steps and then receives the result.
  for (int q = 0; q < ni; ++q) {
    keys[n++] = res->ind[q];
    mark[res->ind[q]] = 1;
  }
  for (int q = 0; q < nh; ++q) {
    const int k = pair[q];
    pair[q] = 0;
    if (!mark[k]) {
      mark[k] = 1;
      keys[n++] = k;
    }
  }
  detclock_charge(clock, 3 * uint64_t(ni) + 4 * uint64_t(nh) + 2);
  // Both eta passes share one list: n goes on from the first call to the second, so the list
  // covers the steps of both vectors.
  cnt.add1(eta_sparse(Z1, &n));
  cnt.add2(eta_sparse(Z2, &n));
  // Chooses the gather form when the listed steps are many for the size of L: with m = 1000 and D
  // = 500 it is taken from n = 100 on. Working in double avoids integer overflow in m * m.
  if (double(m) * double(m) <= 20.0 * double(m - D) * double(n)) {
    int t = 0;
    for (int q = 0; q < n; ++q) {
      mark[keys[q]] = 0;
      t = std::max(t, keys[q]);
    }
    detclock_charge(clock, 2 * uint64_t(n) + 1);
    pair_ltrans_rows(F, t, res, dense, cnt, clock);
    return;
  }
  // Scatter form along the L row copy, in decreasing step.
  int len = 0, parked = 0;
  h->count = 0;
  // The heap grows over the part of keys already read. Low steps cannot go to the top of keys yet,
  // since unread entries may lie there, so they wait in res->ind.
  for (int q = 0; q < n; ++q) {
    const int p = keys[q];
    // Scaling must come before any scatter: contributions along L are added unscaled, as in the
    // gather form.
    Z1[p] *= d[p];
    Z2[p] *= d[p];
    if (p < D)
      res->ind[parked++] = p;
    else
      lu_maxheap_push(h, p);
  }
  // Heap and low steps now share keys from opposite ends. The marks admit each step once, so
  // together they need at most m slots and do not meet.
  for (int q = 0; q < parked; ++q) keys[m - 1 - q] = res->ind[q];
  int low = m - parked;
  uint64_t ticks = Cnt::on ? 5 * uint64_t(n) + 1 + 2 * uint64_t(parked) + 1
                           : 4 * uint64_t(n) + 2 * uint64_t(parked) + 2;
  auto put = [&](int p, V z1) {
    res->ind[len] = F->pivot_row[p];
    res->val[len++] = double(z1);
  };
  // Scatters along the L row of p; marks and queues new steps when asked.
  auto scatter = [&](int p, V z1, V z2, bool both, bool queue) {
    for (P e = F->lrow_start[p]; e < F->lrow_end[p]; ++e) {
      const int q = F->lrow_index[e];
      const V c = F->lrow_value[e];
      if (!queue || mark[q]) {
        if (both) Z1[q] += z1 * c;
        Z2[q] += c * z2;
        continue;
      }
      // An unmarked step holds zero in both vectors, so assigning is enough. When y1 was dropped,
      // Z1 is left at zero.
      if (both) Z1[q] = z1 * c;
      Z2[q] = c * z2;
      mark[q] = 1;
      if (q < D)
        keys[--low] = q;
      else
        lu_maxheap_push(h, q);
    }
  };
  auto lrow_len = [&](int p) { return uint64_t(F->lrow_end[p] - F->lrow_start[p]) + 1; };
  // Takes the values of step p (a step with L entries): 1 = y1 kept and both
  // scattered, 2 = y2 alone scattered, 0 = both dropped.
  auto take = [&](int p, bool queue) -> int {
    const V z1 = Z1[p], z2 = Z2[p];
    Z1[p] = V(0);
    Z2[p] = V(0);
    if (lu_keep(z1, tol1)) {
      put(p, z1);
      // Stored without a test. In double, a z2 of 5e-8 is kept here beside a kept y1, but it is
      // dropped below when y1 is negligible, and dense keeps its zero.
      dense[F->pivot_row[p]] = double(z2);
      scatter(p, z1, z2, true, queue);
      cnt.add1(lrow_len(p));
      return 1;
    }
    if (!lu_keep(z2, tol2)) return 0;
    dense[F->pivot_row[p]] = double(z2);
    scatter(p, z1, z2, false, queue);
    cnt.add2(lrow_len(p));
    return 2;
  };
  // A step without L entries: y1 when kept, y2 always.
  auto take_low = [&](int p) {
    const V z1 = Z1[p], z2 = Z2[p];
    Z1[p] = V(0);
    Z2[p] = V(0);
    if (lu_keep(z1, tol1)) put(p, z1);
    dense[F->pivot_row[p]] = double(z2);
  };
  bool finish = h->count == 0;
  // The heap loop runs only when the pending steps are few for the largest one: 20 pending below
  // step 900 qualify (900 > 600), 40 do not.
  if (!finish && double(keys[0]) > 30.0 * double(h->count)) {
    uint64_t pops = 0, E = 0, Fy = 0;
    const Cnt before = cnt;
    for (;;) {
      const int p = lu_maxheap_pop(h);
      ++pops;
      // Clearing the mark at the pop is enough, because L rows lead only to smaller steps and p
      // does not come back.
      mark[p] = 0;
      const int kind = take(p, true);
      E += kind == 1;
      Fy += kind == 2;
      if (h->count == 0) {
        finish = true;
        break;
      }
      if (10.0 * double(h->count) >= double(keys[0])) break;
    }
    if constexpr (Cnt::on)
      ticks += 9 * pops + 6 * (cnt.c1 - before.c1) + 4 * (cnt.c2 - before.c2) + 1;
    else
      ticks += 7 * Fy + 10 * E + 3 + el(F, 6, int64_t(E)) + el(F, 5, int64_t(Fy));
  }
  const int side = m - low;
  // With the heap empty, the nonzeros left are all in the low list, so only its steps are visited.
  if (finish) {
    for (int q = low; q < m; ++q) {
      const int p = keys[q];
      mark[p] = 0;
      take_low(p);
    }
    ticks += (Cnt::on ? 8 : 9) * uint64_t(side) + 1;
  } else {
    // The pending values stay in Z1 and Z2; only the marks go, since the sweep visits every step
    // from K down and needs no queue.
    for (int q = 0; q < h->count; ++q) mark[keys[q]] = 0;
    for (int q = low; q < m; ++q) mark[keys[q]] = 0;
    const int K = keys[0];
    ticks += 2 * uint64_t(h->count) + 2 + 2 * uint64_t(side);
    uint64_t E2 = 0, F2 = 0;
    const Cnt before = cnt;
    for (int p = K; p >= D; --p) {
      const int kind = take(p, false);
      E2 += kind == 1;
      F2 += kind == 2;
    }
    // Must follow the sweep, which may still add to steps below D.
    for (int p = 0; p < D; ++p) take_low(p);
    const uint64_t span = uint64_t(K - D + 1), uD = uint64_t(std::max(D, 0));
    if constexpr (Cnt::on)
      ticks += 10 * span + 4 * (cnt.c1 - before.c1) + 3 * (cnt.c2 - before.c2) + 1 + 6 * uD + 1;
    else
      ticks += 9 * span + 3 + el(F, 3, int64_t(F2)) + el(F, 4, int64_t(E2)) + 8 * uD + 1;
  }
  res->len = len;
  detclock_charge(clock, ticks);
}

template <class Cnt, class V, class P>
void btran_unit_dense_t(lufactor<V, P> *F, packedvec *res, int r, double *dense, const workvec *v, Cnt &cnt,
                        detclock *clock) {
  const int m = F->m;
  // The later stages write dense only at the steps they treat, so all other rows rely on this
  // zero.
  for (int i = 0; i < m; ++i) dense[i] = 0.0;
  res->ind[0] = r;
  int ni = 0, nh = 0;
  // res->ind carries y1's pivot steps from the U stage to the L stage, which replaces them with
  // row indices and sets res->len.
  pair_utrans(F, r, v, res->ind, &ni, &nh, cnt, clock);
  pair_ltrans(F, res, ni, nh, dense, cnt, clock);
  detclock_charge(clock, uint64_t(m > 0 ? m : 0) + 1);
}

}  // namespace

template <class V, class P>
void lu_btran_unit_dense(lufactor<V, P> *F, packedvec *res, int r, double *dense, const workvec *v, detclock *clock) {
  pair_nocount none;
  btran_unit_dense_t(F, res, r, dense, v, none, clock);
}

// Sets both counts to the work of this call instead of adding to what they held. The numerical
// results are the same as in the uncounted form.
template <class V, class P>
void lu_btran_unit_dense_counted(lufactor<V, P> *F, packedvec *res, int r, double *dense, const workvec *v,
                                 uint64_t *count1, uint64_t *count2, detclock *clock) {
  *count1 = 0;
  *count2 = 0;
  pair_count k;
  btran_unit_dense_t(F, res, r, dense, v, k, clock);
  *count1 = k.c1;
  *count2 = k.c2;
}

// The template bodies are visible only in this source file, so each variant needs this explicit
// instantiation for callers elsewhere to link.
#define LU_BTRAN_PAIR_INST(V, P)                                                                                      \
  template void lu_btran_unit_dense<V, P>(lufactor<V, P> *, packedvec *, int, double *, const workvec *, detclock *); \
  template void lu_btran_unit_dense_counted<V, P>(lufactor<V, P> *, packedvec *, int, double *, const workvec *,      \
                                                  uint64_t *, uint64_t *, detclock *);
LU_FOR_EACH_VARIANT(LU_BTRAN_PAIR_INST)
