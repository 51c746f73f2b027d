// Two-vector FTRAN: B x = a and B t = v in one pass over the factors, with
// t delivered at x's pattern. A hypersparse path orders both sweeps by
// heaps; a dense path and a listed path (a listed, v dense) sweep in full.
// The counted twin runs the same code with the lu_count policy: n1 counts
// the L, eta and U entries processed for a (shared with v), n2 those for v
// alone; its tick model is that of the measured iterations.
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/util_scatter.h"
#include "factor/lu_solve.h"

namespace {

inline bool nonzero(double v) { return !(v == 0.0); }  // a NaN counts as nonzero
template <class V> inline bool nz(V v) { return !(v == V(0)); }

// y[2s] = a[s], y[2s + 1] = b[s], and a, b cleared, for s in [0, m).
template <class V> inline void pair_take(V *__restrict y, V *__restrict a, V *__restrict b, int m) {
  for (int s = 0; s < m; ++s) {
    y[2 * s] = a[s];
    y[2 * s + 1] = b[s];
    a[s] = V(0);
    b[s] = V(0);
  }
}

// y[2i] -= u[e] * a and y[2i + 1] -= u[e] * b for i = ind[e], e in [e0, e1).
// Doubles go as one pair per entry; each value is still one multiply and
// one subtraction, so the results are those of the plain loop.
template <class V, class P>
inline void pair_sub_scaled(V *__restrict y, const int *__restrict ind, const V *__restrict u, P e0, P e1, V a, V b) {
  if constexpr (std::is_same_v<V, double>) {
    typedef double two __attribute__((vector_size(16)));
    const two ab = {a, b};
    // Two entries loaded before either is stored (their indices differ).
    P e = e0;
    for (; e + 2 <= e1; e += 2) {
      double *q0 = y + 2 * int64_t(ind[e]), *q1 = y + 2 * int64_t(ind[e + 1]);
      two t0, t1;
      std::memcpy(&t0, q0, sizeof t0);
      std::memcpy(&t1, q1, sizeof t1);
      t0 -= two{u[e], u[e]} * ab;
      t1 -= two{u[e + 1], u[e + 1]} * ab;
      std::memcpy(q0, &t0, sizeof t0);
      std::memcpy(q1, &t1, sizeof t1);
    }
    if (e < e1) {
      double *q = y + 2 * int64_t(ind[e]);
      two t;
      std::memcpy(&t, q, sizeof t);
      t -= two{u[e], u[e]} * ab;
      std::memcpy(q, &t, sizeof t);
    }
  } else {
    for (P e = e0; e < e1; ++e) {
      V *q = y + 2 * int64_t(ind[e]);
      const V v = u[e];
      q[0] -= v * a;
      q[1] -= v * b;
    }
  }
}

// pair_sub_scaled with a third vector beside the pair: z[i] -= f * u[e]
// as well (one pass along the column for the three).
template <class V, class P>
inline void pair_sub_scaled3(V *__restrict y, V *__restrict z, const int *__restrict ind, const V *__restrict u, P e0,
                             P e1, V a, V b, V f) {
  P e = e0;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<V, double>) {
    // Two entries at a time: their two U values loaded as one pair, which
    // times (f, f) gives both products of the third vector.
    const __m128d ab = _mm_set_pd(b, a), ff = _mm_set1_pd(f);
    for (; e + 2 <= e1; e += 2) {
      const int64_t i0 = ind[e], i1 = ind[e + 1];
      const __m128d uu = _mm_loadu_pd(u + e);
      double *q0 = y + 2 * i0, *q1 = y + 2 * i1;
      __m128d t0 = _mm_loadu_pd(q0), t1 = _mm_loadu_pd(q1);
      __m128d zz = _mm_loadh_pd(_mm_load_sd(z + i0), z + i1);
      t0 = _mm_sub_pd(t0, _mm_mul_pd(_mm_unpacklo_pd(uu, uu), ab));
      t1 = _mm_sub_pd(t1, _mm_mul_pd(_mm_unpackhi_pd(uu, uu), ab));
      zz = _mm_sub_pd(zz, _mm_mul_pd(ff, uu));
      _mm_storeu_pd(q0, t0);
      _mm_storeu_pd(q1, t1);
      _mm_store_sd(z + i0, zz);
      _mm_storeh_pd(z + i1, zz);
    }
  }
#endif
  for (; e < e1; ++e) {
    const int64_t i = ind[e];
    V *q = y + 2 * i;
    const V v = u[e];
    q[0] -= v * a;
    q[1] -= v * b;
    z[i] -= f * v;
  }
}

// y[Stride i] -= b * u[e] and z[i] -= f * u[e] for i = ind[e] (the second
// vector of a pair, alone or laid out by pairs, with a third vector).
template <int Stride, class V, class P>
inline void sub_scaled2(V *__restrict y, V *__restrict z, const int *__restrict ind, const V *__restrict u, P e0, P e1,
                        V b, V f) {
  P e = e0;
  for (; e + 2 <= e1; e += 2) {
    const int64_t i0 = ind[e], i1 = ind[e + 1];
    const V y0 = y[Stride * i0] - b * u[e], y1 = y[Stride * i1] - b * u[e + 1];
    const V z0 = z[i0] - f * u[e], z1 = z[i1] - f * u[e + 1];
    y[Stride * i0] = y0;
    y[Stride * i1] = y1;
    z[i0] = z0;
    z[i1] = z1;
  }
  if (e < e1) {
    const int64_t i = ind[e];
    y[Stride * i] -= b * u[e];
    z[i] -= f * u[e];
  }
}

// x[i] -= u[e] * a, y[i] -= u[e] * b and z[i] -= f * u[e] for i = ind[e]
// (the two vectors in separate arrays, with a third).
template <class V, class P>
inline void sub_scaled3(V *__restrict x, V *__restrict y, V *__restrict z, const int *__restrict ind,
                        const V *__restrict u, P e0, P e1, V a, V b, V f) {
  for (P e = e0; e < e1; ++e) {
    const int64_t i = ind[e];
    const V v = u[e];
    x[i] -= v * a;
    y[i] -= v * b;
    z[i] -= f * v;
  }
}

template <class V, class P, class C = lu_nocount> struct pair_ctx {
  lufactor<V, P> *F;
  workvec *W;
  double *D;
  detclock *clock;
  C n1{}, n2{};  // work for a (and v with it), work for v alone
  // A sparse FTRAN whose plain U stage rides along the U sweep (or null).
  lu_upper_plain<V, P> *ride = nullptr;
  static constexpr double tol1 = lu_traits<V, P>::drop_tol;
  static constexpr double tol2 = lu_traits<V, P>::extended ? 1e-12 : 1.0000000000000001e-7;

  // Row-space elimination of one step's row value along its L column.
  uint64_t lsweep(double *R, int s, V y) {
    for (P e = F->lcol_start[s]; e < F->lcol_end[s]; ++e) {
      const int i = F->l_index[e];
      R[i] = double(V(R[i]) + F->l_value[e] * y);
    }
    return uint64_t(F->lcol_end[s] - F->lcol_start[s]);
  }
  void w_append(int c, V xa, V yv) {
    W->val[c] = double(xa);
    W->ind[W->count++] = c;
    D[c] = double(yv);
  }

  // Dense L stage of two vectors; with a list, every step that stores an
  // a-value is marked and appended.
  void lower(int fv, int fa, int *list, int *n) {
    const int m = F->m;
    V *wb = F->work_b, *wc = F->work_c;
    double *Wv = W->val;
    const int s1 = std::min(fv, fa), s2 = std::max(fv, fa);
    uint64_t j = 0;
    for (int s = s1; s < s2; ++s) {
      const int r = F->pivot_row[s];
      if (fv < fa) {
        const V y = V(D[r]);
        if (!nz(y)) continue;
        D[r] = 0.0;
        n2.add(lsweep(D, s, y) + 1);
        wb[s] = F->inv_pivot[s] * y;
      } else {
        const V y = V(Wv[r]);
        if (!nz(y)) continue;
        Wv[r] = 0.0;
        lsweep(Wv, s, y);
        wc[s] = F->inv_pivot[s] * y;
        if (list) {
          F->mark_a[s] = 1;
          list[(*n)++] = s;
          ++j;
        }
      }
    }
    for (int s = s2; s < m; ++s) {
      const int r = F->pivot_row[s];
      const V xa = V(Wv[r]), yv = V(D[r]);
      if (nz(xa)) {
        Wv[r] = 0.0;
        D[r] = 0.0;
        for (P e = F->lcol_start[s]; e < F->lcol_end[s]; ++e) {
          const int i = F->l_index[e];
          D[i] = double(V(D[i]) + yv * F->l_value[e]);
          Wv[i] = double(V(Wv[i]) + F->l_value[e] * xa);
        }
        n1.add(uint64_t(F->lcol_end[s] - F->lcol_start[s]) + 1);
        wb[s] = F->inv_pivot[s] * yv;
        wc[s] = F->inv_pivot[s] * xa;
        if (list) {
          F->mark_a[s] = 1;
          list[(*n)++] = s;
        }
      } else if (nz(yv)) {
        D[r] = 0.0;
        n2.add(lsweep(D, s, yv) + 1);
        wb[s] = F->inv_pivot[s] * yv;
      }
    }
    const uint64_t d1 = uint64_t(s2 - s1), d2 = uint64_t(std::max(m - s2, 0));
    uint64_t t;
    if constexpr (C::on) {
      const uint64_t pre = (list && fa < fv) ? 7 * j + lu_lterm(F, 3, int64_t(j)) + 2 * d1 + 2
                                             : 4 * d1 + lu_lterm(F, 3, int64_t(d1)) + 2;
      t = pre + 10 * d2 + lu_lterm(F, 3, int64_t(d2)) + 2;
    } else if (!list)
      t = 3 * d1 + lu_lterm(F, 3, int64_t(d1)) + 2 + 8 * d2 + lu_lterm(F, 3, int64_t(d2)) + 2;
    else
      t = (fa < fv ? 6 * j + 2 * d1 + lu_lterm(F, 3, int64_t(j)) + 2 : 3 * d1 + lu_lterm(F, 3, int64_t(d1)) + 2) +
          9 * d2 + lu_lterm(F, 3, int64_t(d2)) + 2;
    detclock_charge(clock, t);
  }

  // Dense U stage of two vectors from one past U position S - 1 (the
  // factor's arrays in locals, loaded once). In the paired form the two
  // vectors are first laid side by side by step in work_pair, so that the
  // pass along a U column updates both values of an entry at once; that
  // pays for its pass over all m steps once U holds several entries per
  // row. Each value sees the same operations in the same order either way.
  // With Rides, the rider's plain U stage runs in the same sweep.
  template <bool Paired, bool Rides> void upper_sweep(int S) {
    const int m = F->m, ut = F->u_free_steps;
    V *wb = F->work_b, *wc = F->work_c, *pr = F->work_pair;
    const int *step_row = F->step_row, *pivot_col = F->pivot_col, *uci = F->ucol_index;
    const P *ucs = F->ucol_start, *uce = F->ucol_end;
    const V *ucv = F->ucol_value;
    if constexpr (Paired) pair_take(pr, wc, wb, m);
    auto xat = [&](int s) -> V & {
      if constexpr (Paired)
        return pr[2 * s];
      else
        return wc[s];
    };
    auto yat = [&](int s) -> V & {
      if constexpr (Paired)
        return pr[2 * s + 1];
      else
        return wb[s];
    };
    lu_upper_plain<V, P> *rd = Rides ? ride : nullptr;
    V *wd = Rides ? rd->wb : nullptr;
    // Position p; with Ride, the riding vector's value at p too.
    auto at = [&](int p, auto ride_here) __attribute__((always_inline)) {
      constexpr bool Ride = decltype(ride_here)::value;
      const int s = step_row[p];
      const V xa = xat(s), yv = yat(s);
      V fv = V(0);
      if constexpr (Ride) fv = rd->take(s);
      const bool f = Ride && fv != V(0);
      if (nz(xa)) {
        const int c = pivot_col[p];
        if constexpr (Paired) {
          if (f)
            pair_sub_scaled3(pr, wd, uci, ucv, ucs[c], uce[c], xa, yv, fv);
          else
            pair_sub_scaled(pr, uci, ucv, ucs[c], uce[c], xa, yv);
        } else {
          wc[s] = V(0);
          wb[s] = V(0);
          if (f) {
            sub_scaled3(wc, wb, wd, uci, ucv, ucs[c], uce[c], xa, yv, fv);
          } else {
            for (P e = ucs[c]; e < uce[c]; ++e) {
              const int i = uci[e];
              wc[i] -= ucv[e] * xa;
              wb[i] -= ucv[e] * yv;
            }
          }
        }
        n1.add(uint64_t(uce[c] - ucs[c]));
        w_append(c, xa, yv);
        if (f) rd->kept(c, fv, uint64_t(uce[c] - ucs[c]));
      } else if (nz(yv)) {
        const int c = pivot_col[p];
        if constexpr (Paired) {
          if (f)
            sub_scaled2<2>(pr + 1, wd, uci, ucv, ucs[c], uce[c], yv, fv);
          else
            scatter_sub_scaled<2>(pr + 1, uci, ucv, ucs[c], uce[c], yv);
        } else {
          wb[s] = V(0);
          if (f)
            sub_scaled2<1>(wb, wd, uci, ucv, ucs[c], uce[c], yv, fv);
          else
            scatter_sub_scaled(wb, uci, ucv, ucs[c], uce[c], yv);
        }
        n2.add(uint64_t(uce[c] - ucs[c]));
        if (f) rd->kept(c, fv, uint64_t(uce[c] - ucs[c]));
      } else if (f) {
        const int c = pivot_col[p];
        scatter_sub_scaled(wd, uci, ucv, ucs[c], uce[c], fv);
        rd->kept(c, fv, uint64_t(uce[c] - ucs[c]));
      }
    };
    int p = S - 1;
    if constexpr (Rides) {
      // The riding vector alone above the sweep, or the sweep alone above
      // the riding vector's start; then both.
      if (rd->S >= S)
        rd->alone(rd->S, std::max(S, ut));
      else
        for (; p > rd->S && p >= ut; --p) at(p, std::false_type{});
      for (; p >= ut; --p) at(p, std::true_type{});
    } else {
      for (; p >= ut; --p) at(p, std::false_type{});
    }
    uint64_t z = 0;
    for (int p = 0; p < ut; ++p) {
      const int s = step_row[p];
      if (nz(xat(s))) {
        w_append(pivot_col[p], xat(s), yat(s));
        if constexpr (!Paired) wc[s] = V(0);
        ++z;
      }
      if constexpr (!Paired) wb[s] = V(0);
    }
    if constexpr (Rides) rd->tail(clock);
    const uint64_t e = uint64_t(std::max(S - ut, 0));
    if constexpr (C::on)
      detclock_charge(clock, lu_uterm(F, 3.0, int64_t(e)) + 8 * e + 4 * uint64_t(std::max(ut, 0)) + 12 * z + 7);
    else
      detclock_charge(clock, 8 * e + 13 * z + 5 * uint64_t(std::max(ut, 0)) + 4 + lu_uterm(F, 3.0, int64_t(e + 1)));
  }
  // The paired form once U's entries below S average four per row or more.
  void upper_dense(int S) {
    const bool paired = double(S) * lu_weight_u(F) >= 4.0 * double(F->m) * double(F->m);
    if (ride && ride->S >= 0) {
      if (paired)
        upper_sweep<true, true>(S);
      else
        upper_sweep<false, true>(S);
    } else if (paired) {
      upper_sweep<true, false>(S);
    } else {
      upper_sweep<false, false>(S);
    }
  }

  // The scatters of the dense and listed paths; returns the first step.
  template <class VV>
  int scatter_rows(int len, const int *ind, const VV *val, V *steps, double *R, int *list, int *n, uint64_t *trivial) {
    int f = F->m;
    for (int i = 0; i < len; ++i) {
      const int r = ind[i], s = F->row_pivot_step[r];
      if (s < F->col_singleton_steps) {
        steps[s] = F->inv_pivot[s] * V(val[i]);
        ++*trivial;
        if (list) {
          F->mark_a[s] = 1;
          list[(*n)++] = s;
        }
      } else {
        R[r] = double(val[i]);
        f = std::min(f, s);
      }
    }
    return f;
  }

  // Dense (list == false) or listed path after v is scattered; returns n.
  int full_path(bool listed, int fv, const packedvec *a, uint64_t *ta) {
    const int m = F->m;
    int *list = F->col_spike.index;
    int n = 0;
    V *wb = F->work_b, *wc = F->work_c;
    const int fa = scatter_rows(a->len, a->ind, a->val, wc, W->val, listed ? list : nullptr, &n, ta);
    lower(fv, fa, listed ? list : nullptr, &n);
    int k = 0;
    if (!listed) {
      n1.add(uint64_t(lu_eta_apply_pair_dense(&F->etas, wb, wc, clock)));
      for (int s = 0; s < m; ++s) {
        if (!nz(wc[s])) continue;
        if (lu_keep(wc[s], tol1)) {
          F->col_spike.index[k] = s;
          F->col_spike.value[k++] = wc[s];
        } else {
          wc[s] = V(0);
        }
      }
    } else {
      n1.add(uint64_t(lu_eta_apply_pair_sparse(&F->etas, wb, wc, F->mark_a, list, &n, clock)));
      for (int i = 0; i < n; ++i) {
        const int s = list[i];
        F->mark_a[s] = 0;
        if (lu_keep(wc[s], tol1)) {
          list[k] = s;
          F->col_spike.value[k++] = wc[s];
        } else {
          wc[s] = V(0);
        }
      }
    }
    F->col_spike.count = k;
    return n;
  }

  // Seeds U position p: without a U column at the high end, else low end.
  void seed(int p, int *nU, int *d) {
    if (p < F->u_free_steps)
      F->heap.keys[--*d] = p;
    else
      F->heap.keys[(*nU)++] = p;
  }

  template <class VV> void core(const packedvec *a, int vlen, const int *vind, const VV *vval, bool qcore) {
    const int m = F->m, lt = F->col_singleton_steps;
    V *wb = F->work_b, *wc = F->work_c;
    int *mark = F->mark_a, *rmark = F->mark_b, *list = F->col_spike.index;
    intheap *h = &F->heap;
    double *Wv = W->val;
    util_workvec_clear(W, clock);
    const uint64_t na = uint64_t(a->len), nv = uint64_t(vlen);
    uint64_t tv = 0, ta = 0;
    if (!(!F->high_fill && 20.0 * double(std::max(a->len, vlen)) < double(m))) {
      const int fv = scatter_rows(vlen, vind, vval, wb, D, nullptr, nullptr, &tv);
      n2.add(tv);
      const bool listed = !(F->high_fill || 10.0 * double(a->len) >= double(m));
      const int n = full_path(listed, fv, a, &ta);
      if (m > 0) upper_dense(m);
      const uint64_t k = uint64_t(F->col_spike.count);
      uint64_t t;
      if constexpr (C::on)
        t = 5 * nv + 5 * na + (listed ? 4 * uint64_t(n) : 3 * uint64_t(m)) + 3;
      else if (!listed)
        t = qcore ? 6 * nv + 6 * na + uint64_t(m) + 2 * k + 3 : 5 * nv + 5 * na + 4 * uint64_t(m) + 3;
      else
        t = qcore ? 6 * nv + 6 * na + 2 * ta + 3 * uint64_t(n) + 2 * k + 3 : 5 * nv + 6 * na + 4 * uint64_t(n) + 3;
      detclock_charge(clock, t);
      return;
    }
    // Hypersparse path. H2, H3: scatters.
    h->count = 0;
    int n = 0;
    for (int i = 0; i < vlen; ++i) {
      const int r = vind[i], s = F->row_pivot_step[r];
      if (s < lt) {
        wb[s] = F->inv_pivot[s] * V(vval[i]);
        list[n++] = s;
        mark[s] = 1;
        ++tv;
        n2.add(1);
      } else {
        D[r] = double(vval[i]);
        rmark[r] = 1;
        lu_minheap_push(h, s);
      }
    }
    for (int i = 0; i < a->len; ++i) {
      const int r = a->ind[i], s = F->row_pivot_step[r];
      if (s < lt) {
        wc[s] = F->inv_pivot[s] * V(a->val[i]);
        if (!mark[s]) {
          mark[s] = 1;
          list[n++] = s;
        }
      } else {
        Wv[r] = a->val[i];
        if (!rmark[r]) {
          rmark[r] = 1;
          lu_minheap_push(h, s);
        }
      }
    }
    // H4: L stage, heap-ordered while the pending steps are few.
    auto step = [&](int s, bool push) -> bool {
      const int r = F->pivot_row[s];
      const V xa = V(Wv[r]), yv = V(D[r]);
      if (nz(xa)) {
        Wv[r] = 0.0;
        D[r] = 0.0;
        for (P e = F->lcol_start[s]; e < F->lcol_end[s]; ++e) {
          const int i = F->l_index[e];
          D[i] = double(V(D[i]) + F->l_value[e] * yv);
          Wv[i] = double(V(Wv[i]) + F->l_value[e] * xa);
          if (push && !rmark[i]) {
            rmark[i] = 1;
            lu_minheap_push(h, F->row_pivot_step[i]);
          }
        }
        n1.add(uint64_t(F->lcol_end[s] - F->lcol_start[s]) + 1);
        wb[s] = F->inv_pivot[s] * yv;
        wc[s] = F->inv_pivot[s] * xa;
      } else if (nz(yv)) {
        D[r] = 0.0;
        for (P e = F->lcol_start[s]; e < F->lcol_end[s]; ++e) {
          const int i = F->l_index[e];
          D[i] = double(V(D[i]) + F->l_value[e] * yv);
          if (push && !rmark[i]) {
            rmark[i] = 1;
            lu_minheap_push(h, F->row_pivot_step[i]);
          }
        }
        n2.add(uint64_t(F->lcol_end[s] - F->lcol_start[s]) + 1);
        wb[s] = F->inv_pivot[s] * yv;
      } else {
        return false;
      }
      list[n++] = s;
      mark[s] = 1;
      return true;
    };
    if (h->count > 0) {
      uint64_t hs = 0, t = 0;
      do {
        const int s = lu_minheap_pop(h);
        rmark[F->pivot_row[s]] = 0;
        hs += step(s, true);
      } while (h->count > 0 && 10 * int64_t(h->count) <= int64_t(m) - h->keys[0]);
      if (h->count > 0) {
        const uint64_t q = uint64_t(h->count);
        for (int i = 0; i < h->count; ++i) rmark[F->pivot_row[h->keys[i]]] = 0;
        const int k0 = h->keys[0];
        h->count = 0;
        uint64_t sq = 0;
        for (int s = k0; s < m; ++s) sq += step(s, false);
        if constexpr (C::on)
          t = 3 * q + 1 + 10 * uint64_t(m - k0) + lu_lterm(F, 4, int64_t(sq)) + 2;
        else
          t = 3 * q + 1 + 10 * sq + lu_lterm(F, 4, int64_t(sq)) + 2 + 2 * uint64_t(m - k0);
      }
      detclock_charge(clock, 12 * hs + lu_lterm(F, 5, int64_t(hs)) + 2 + t);
    }
    // H5: etas from the first one that can involve a listed step.
    n1.add(uint64_t(lu_eta_apply_pair_sparse_from(&F->etas, wb, wc, mark, list, &n, clock)));
    // H6: compaction into the spike and seeds of the U stage.
    int k = 0, nU = 0, d = m, maxU = 0;
    for (int i = 0; i < n; ++i) {
      const int s = list[i];
      const int p = F->row_step[s];
      if (lu_keep(wc[s], tol1)) {
        const V av = wc[s];
        list[k] = s;
        F->col_spike.value[k++] = av;
      } else {
        wc[s] = V(0);
        if (!lu_keep(wb[s], tol2)) {
          wb[s] = V(0);
          mark[s] = 0;
          continue;
        }
      }
      seed(p, &nU, &d);
      maxU = std::max(maxU, p);
    }
    F->col_spike.count = k;
    const uint64_t t6 = uint64_t(m - d);
    uint64_t rest = C::on   ? 6 * nv + 6 * na + 7 * uint64_t(n) + 3
                    : qcore ? 5 * nv + 2 * tv + 6 * na + 6 * uint64_t(n) + 3
                            : 6 * nv + 6 * na + 5 * uint64_t(n) + 3;
    int S = 0;
    int *keys = h->keys;
    if (double(maxU + 1) <= 30.0 * double(nU)) {
      // H7: the dense U stage does the work.
      h->count = nU;
      for (int i = d; i < m; ++i) mark[F->step_row[keys[i]]] = 0;
      S = maxU + 1;
      rest += (qcore || C::on ? 3 : 2) * t6 + 3 * uint64_t(nU) + 2;
    } else {
      // H8: hypersparse U stage.
      h->count = 0;
      for (int i = 0; i < nU; ++i) {
        const int key = keys[i];
        lu_maxheap_push(h, key);
      }
      uint64_t w = 0, y = 0, t8 = 0, pops = 0, u1 = 0, u2 = 0;
      bool popped = false, stopped = false;
      while (h->count > 0) {
        const int p = lu_maxheap_pop(h);
        popped = true;
        ++pops;
        const int s = F->step_row[p];
        mark[s] = 0;
        const V xa = wc[s], yv = wb[s];
        wc[s] = V(0);
        wb[s] = V(0);
        const int c = F->pivot_col[p];
        const double len = double(F->ucol_end[c] - F->ucol_start[c]);
        const bool ka = lu_keep(xa, tol1);
        const bool kv = !ka && lu_keep(yv, tol2);
        if (kv) ++y;
        if (ka || kv) {
          if (len > double(p) / 20.0) {
            // A long column: give the values back and sweep densely from p.
            if (ka) wc[s] = xa;
            wb[s] = yv;
            S = p + 1;
            stopped = true;
            break;
          }
          if (ka) {
            w_append(c, xa, yv);
            ++w;
          }
          (ka ? u1 : u2) += uint64_t(len);
          // Each step reached for the first time is marked and queued.
          auto reach = [&](int i) __attribute__((always_inline)) {
            if (!mark[i]) {
              mark[i] = 1;
              const int q = F->row_step[i];
              if (q < F->u_free_steps)
                keys[--d] = q;
              else
                lu_maxheap_push(h, q);
            }
          };
          const P e0 = F->ucol_start[c], e1 = F->ucol_end[c];
          const int *ui = F->ucol_index;
          const V *uv = F->ucol_value;
          if (ka) {
            for (P e = e0; e < e1; ++e) {
              const int i = ui[e];
              wc[i] -= xa * uv[e];
              wb[i] -= uv[e] * yv;
              reach(i);
            }
          } else {
            for (P e = e0; e < e1; ++e) {
              const int i = ui[e];
              wb[i] -= uv[e] * yv;
              reach(i);
            }
          }
        }
        if (h->count == 0) break;
        if (20.0 * double(h->count) >= double(keys[0])) {
          S = keys[0] + 1;
          stopped = true;
          break;
        }
      }
      uint64_t tail = 0;
      const uint64_t stack = uint64_t(m - d);
      if (stopped) {
        for (int i = d; i < m; ++i) mark[F->step_row[keys[i]]] = 0;
        t8 += 3 * uint64_t(m - d) + 1;
      } else {
        for (int i = d; i < m; ++i) {
          const int p = keys[i], s = F->step_row[p];
          mark[s] = 0;
          if (lu_keep(wc[s], tol1)) w_append(F->pivot_col[p], wc[s], wb[s]);
          wc[s] = V(0);
          wb[s] = V(0);
        }
        tail = uint64_t(m - d);
      }
      t8 += 12 * tail + 1;
      if (popped) t8 += 11 * w + 8 * y + lu_uterm(F, 6.0, int64_t(w)) + lu_uterm(F, 5.0, int64_t(y)) + 3;
      n1.add(u1);
      n2.add(u2);
      if constexpr (C::on) t8 = 10 * pops + 5 * u1 + 4 * u2 + 1 + (stopped ? 3 * stack + 2 : 10 * stack + 1);
      detclock_charge(clock, t8);
      rest += uint64_t(nU) + 3 * uint64_t(h->count) + 2;
    }
    // H9: unmark what is left in the heap; sweep densely from S.
    for (int i = 0; i < h->count; ++i) mark[F->step_row[keys[i]]] = 0;
    if (S > 0) upper_dense(S);
    detclock_charge(clock, rest);
  }
};

}  // namespace

namespace {

// The packed two-vector FTRAN, with the rider's solve carried along: its
// stages up to the plain U stage first (they leave the factor's scratch as
// they found it), that stage inside the pair's U sweep or after it.
template <class V, class P, class C>
void pair_with_rider(pair_ctx<V, P, C> &c, const packedvec *a, const packedvec *v, const lu_rider *rider) {
  if (!rider) {
    c.core(a, v->len, v->ind, v->val, false);
    return;
  }
  lufactor<V, P> *F = c.F;
  lu_nocount none;
  lu_upper_plain<V, P> up{F, rider->z, F->work_d, lu_ftran_sparse_head(F, rider->z, rider->b, F->work_d, c.clock),
                          none};
  c.ride = &up;
  c.core(a, v->len, v->ind, v->val, false);
  up.run(c.clock);
}

}  // namespace

template <class V, class P>
void lu_ftran_spike_pair(lufactor<V, P> *F, workvec *W, const packedvec *a, double *D, const packedvec *v,
                         detclock *clock, const lu_rider *rider) {
  pair_ctx<V, P> c{F, W, D, clock};
  pair_with_rider(c, a, v, rider);
}

template <class V, class P>
void lu_ftran_spike_pair_counted(lufactor<V, P> *F, workvec *W, const packedvec *a, double *D, const packedvec *v,
                                 uint64_t *count1, uint64_t *count2, detclock *clock, const lu_rider *rider) {
  pair_ctx<V, P, lu_count> c{F, W, D, clock};
  pair_with_rider(c, a, v, rider);
  *count1 += c.n1.n;
  *count2 += c.n2.n;
}

template <class V, class P>
void lu_ftran_pair_packed(lufactor<V, P> *F, double *D, double *vin, workvec *W, const packedvec *a, detclock *clock) {
  const int m = F->m;
  const double tol1 = lu_traits<V, P>::drop_tol;
  lu_packed<V> *sp = &F->col_spike;
  int k = 0;
  for (int i = 0; i < m; ++i) {
    if (D == vin ? !nonzero(vin[i]) : !lu_keep(vin[i], tol1)) continue;
    sp->index[k] = i;
    sp->value[k++] = V(vin[i]);
    if (D == vin) vin[i] = 0.0;
  }
  sp->count = k;
  pair_ctx<V, P> c{F, W, D, clock};
  c.core(a, k, sp->index, sp->value, lu_traits<V, P>::extended != 0);
  detclock_charge(clock, 2 * uint64_t(m) + 1);
}

template <class V, class P>
void lu_ftran_pair_dense(lufactor<V, P> *F, double *D, double *vin, workvec *W, const packedvec *a, detclock *clock) {
  const int m = F->m, lt = F->col_singleton_steps;
  const double tol1 = lu_traits<V, P>::drop_tol;
  const bool inplace = D == vin;
  int fv = m;
  for (int i = 0; i < m; ++i) {
    if (!lu_keep(vin[i], tol1)) {
      // In place, an entry too small to count is cleared too, so that the
      // L sweep never reads it and t is zero outside x's pattern.
      if (inplace) vin[i] = 0.0;
      continue;
    }
    const int s = F->row_pivot_step[i];
    if (s < lt) {
      F->work_b[s] = V(vin[i]) * F->inv_pivot[s];
      if (inplace) vin[i] = 0.0;
    } else {
      fv = std::min(fv, s);
      if (!inplace) D[i] = vin[i];
    }
  }
  util_workvec_clear(W, clock);
  pair_ctx<V, P> c{F, W, D, clock};
  uint64_t ta = 0;
  const bool listed = !(10.0 * double(a->len) >= double(m));
  const int n = c.full_path(listed, fv, a, &ta);
  c.upper_dense(m);
  const uint64_t na = uint64_t(a->len);
  detclock_charge(clock, (inplace ? 4 : 3) * uint64_t(m) +
                             (listed ? 6 * na + 4 * uint64_t(n) + 3 : 5 * na + 2 * uint64_t(m) + 3));
}

#define LU_FTRAN_PAIR_INST(V, P)                                                                                       \
  template void lu_ftran_spike_pair<V, P>(lufactor<V, P> *, workvec *, const packedvec *, double *, const packedvec *, \
                                          detclock *, const lu_rider *);                                               \
  template void lu_ftran_spike_pair_counted<V, P>(lufactor<V, P> *, workvec *, const packedvec *, double *,            \
                                                  const packedvec *, uint64_t *, uint64_t *, detclock *,               \
                                                  const lu_rider *);                                                   \
  template void lu_ftran_pair_packed<V, P>(lufactor<V, P> *, double *, double *, workvec *, const packedvec *,         \
                                           detclock *);                                                                \
  template void lu_ftran_pair_dense<V, P>(lufactor<V, P> *, double *, double *, workvec *, const packedvec *,          \
                                          detclock *);
LU_FOR_EACH_VARIANT(LU_FTRAN_PAIR_INST)
