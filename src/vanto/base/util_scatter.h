// Small kernels of the sparse loops.
//
// Scatter update s[ind[p]] -= r * val[p] for p in [p0, p1), where the
// indices of the range are distinct (one sparse row or column). With the
// indices distinct the order of the updates does not matter, so four are
// loaded before any is stored; each target still gets exactly one
// multiply and one subtract, so the results equal the plain loop bit for
// bit. The restrict qualifiers tell the compiler that the target never
// overlaps the index or value arrays (it could not know that for double
// values and targets).
#pragma once
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

//
// With Stride k the target of index i is s[k * i] (one vector of several
// laid side by side: pass the first one's slot as s).
template <int Stride = 1, class T, class A, class I, class P>
inline void scatter_sub_scaled(T *__restrict s, const I *__restrict ind, const A *__restrict val, P p0, P p1, T r) {
  P p = p0;
  for (; p + 4 <= p1; p += 4) {
    const int64_t j0 = Stride * int64_t(ind[p]), j1 = Stride * int64_t(ind[p + 1]), j2 = Stride * int64_t(ind[p + 2]),
                  j3 = Stride * int64_t(ind[p + 3]);
    const T t0 = s[j0] - r * T(val[p]);
    const T t1 = s[j1] - r * T(val[p + 1]);
    const T t2 = s[j2] - r * T(val[p + 2]);
    const T t3 = s[j3] - r * T(val[p + 3]);
    s[j0] = t0;
    s[j1] = t1;
    s[j2] = t2;
    s[j3] = t3;
  }
  for (; p < p1; ++p) s[Stride * int64_t(ind[p])] -= r * T(val[p]);
}

// The same with every value 1: s[ind[p]] -= r (equal to subtracting r * 1.0).
template <class T, class I, class P>
inline void scatter_sub(T *__restrict s, const I *__restrict ind, P p0, P p1, T r) {
  P p = p0;
  for (; p + 4 <= p1; p += 4) {
    const I j0 = ind[p], j1 = ind[p + 1], j2 = ind[p + 2], j3 = ind[p + 3];
    const T t0 = s[j0] - r, t1 = s[j1] - r, t2 = s[j2] - r, t3 = s[j3] - r;
    s[j0] = t0;
    s[j1] = t1;
    s[j2] = t2;
    s[j3] = t3;
  }
  for (; p < p1; ++p) s[ind[p]] -= r;
}

// Position of the first v in a[from, end), which must hold it: eight
// entries are compared at a time while they lie in the range, then one by
// one. Same answer as the plain forward search.
template <class P> inline P find_present_int(const int *a, P from, P end, int v) {
  P p = from;
#ifdef __SSE2__
  const __m128i key = _mm_set1_epi32(v);
  for (; p + 8 <= end; p += 8) {
    const __m128i lo = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + p)), key);
    const __m128i hi = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + p + 4)), key);
    if (_mm_movemask_epi8(_mm_or_si128(lo, hi))) break;
  }
#else
  (void)end;
#endif
  while (a[p] != v) ++p;
  return p;
}

// Lists the positions j < n with v[j] != 0 in increasing order into list
// and returns their count: NaN is listed, -0.0 is not (as with the plain
// comparison). Four values are tested at a time, so a block of four zeros
// costs one test; within a block every position is written to the next
// free slot and the count moves on only for a nonzero one (no branch on
// the data), so list needs room for n entries.
inline int list_nonzeros(const double *__restrict v, int n, int *__restrict list) {
  int c = 0, j = 0;
#ifdef __SSE2__
  const __m128d zero = _mm_setzero_pd();
  for (; j + 4 <= n; j += 4) {
    const int mask = _mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(v + j), zero)) |
                     (_mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(v + j + 2), zero)) << 2);
    if (mask == 0) continue;
    list[c] = j;
    c += mask & 1;
    list[c] = j + 1;
    c += (mask >> 1) & 1;
    list[c] = j + 2;
    c += (mask >> 2) & 1;
    list[c] = j + 3;
    c += mask >> 3;
  }
#endif
  for (; j < n; ++j) {
    list[c] = j;
    c += v[j] != 0;
  }
  return c;
}
