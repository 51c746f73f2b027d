// Dense final block: once the active part has become dense, the remaining
// square block is copied into a row-major array and factored with partial
// pivoting along each row (column interchanges only).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "factor/lu_nucleus.h"

namespace {

// y[q] += x[q] * a for q in [from, to); y and x are different rows. Doubles
// go two at a time; each element is still one multiply and one add, so the
// result is the same as the plain loop.
template <class V> inline void row_update(V *__restrict y, const V *__restrict x, V a, int64_t from, int64_t to) {
  int64_t q = from;
  if constexpr (std::is_same_v<V, double>) {
    typedef double pair __attribute__((vector_size(16)));
    const pair av = {a, a};
    for (; q + 2 <= to; q += 2) {
      pair xv, yv;
      std::memcpy(&xv, x + q, sizeof xv);
      std::memcpy(&yv, y + q, sizeof yv);
      yv += xv * av;
      std::memcpy(y + q, &yv, sizeof yv);
    }
  }
  for (; q < to; ++q) y[q] += x[q] * a;
}

// Grows the shared file by exactly `add` slots, moving the L file to the
// top. False (nothing changed) when the size does not fit or memory is short.
template <class V, class P> bool grow_exact(lu_kernel<V, P> *k, lu_lpview *lp, P add) {
  using T = lu_traits<V, P>;
  lufactor<V, P> *f = k->f;
  const P C = f->rowfile_capacity;
  if (add > T::pos_max - 1 - C) return false;
  const P nw = C + add;
  int *ni = lu_alloc<int>(int64_t(nw) + 1);
  V *nv = ni ? lu_alloc<V>(nw) : nullptr;
  if (!ni || !nv) {
    mem_free(&ni);
    mem_free(&nv);
    return false;
  }
  const P low = k->lowmark;
  std::copy(f->rowfile_index, f->rowfile_index + low + 1, ni);
  std::copy(f->rowfile_value, f->rowfile_value + low + 1, nv);
  std::copy(f->rowfile_index + low + 1, f->rowfile_index + C, ni + low + 1 + add);
  std::copy(f->rowfile_value + low + 1, f->rowfile_value + C, nv + low + 1 + add);
  mem_free(&f->rowfile_index);
  mem_free(&f->rowfile_value);
  f->rowfile_index = f->l_index = ni;
  f->rowfile_value = f->l_value = nv;
  if (C > 0 && !f->files_compressed) lp->rowfile_growth *= double(nw) / double(C);
  for (int s = 0; s < k->npiv; ++s) f->lcol_start[s] += add;
  k->lowmark += add;
  f->rowfile_capacity = nw;
  f->rowfile_room = nw;
  detclock_charge(k->clock, 4 * uint64_t(C - 1 - low + 1) + uint64_t(k->npiv) + 2);
  return true;
}

// Steps a block of the extended-precision elimination takes together.
constexpr int DENSE_BLOCK = 4;

// Whether the elimination keeps an L entry of this value (a NaN counts).
template <class V> inline bool kept(V v) { return v != V(0) || v != v; }

// Bookkeeping of one elimination step, shared by the blocked and the plain
// loop: a step whose pivot row has no entry above the tolerance gets an
// empty L column; an L entry -x of row r is written from the top of the file
// down; a step's column of e entries is closed and its pivot row marked done.
template <class V, class P> void singular_step(lu_kernel<V, P> *k, int step) {
  k->f->row_pivot_step[step] = 0;
  k->f->lcol_start[step] = k->lowmark + 1;
}
template <class V, class P> void push_l_entry(lu_kernel<V, P> *k, int64_t r, V x) {
  k->f->l_index[k->lowmark] = int(r);
  k->f->l_value[k->lowmark] = -x;
  --k->lowmark;
}
template <class V, class P> void close_step(lu_kernel<V, P> *k, int step, int e) {
  k->f->row_pivot_step[step] = e;
  k->f->lcol_start[step] = k->lowmark + 1;
  k->rdone[k->f->pivot_row[step]] = 1;
}

// The elimination of step 6 in blocks of DENSE_BLOCK steps, with the
// values the plain loop gives. The columns stay where they are: place q is
// array column perm[q]. The rows of a block take its steps one after the
// other as the plain loop does; a later row gets the value of a block
// step's pivot column through the block's earlier steps when that step
// takes it, and after the block all the block's updates in one pass, each
// entry still updated step after step in the same order of operations (an
// x87 value is 80 bits in a register as in memory). One load and store of
// an entry per block instead of per step is what makes it faster.
// mult holds DENSE_BLOCK * n values, cols n columns. Returns the status.
template <class V, class P>
int eliminate_blocked(lu_kernel<V, P> *k, V *D, int64_t n, double tol, int *perm, V *mult, int *cols, uint64_t *ticks) {
  const int npiv = k->npiv;
  int status = 0;
  for (int64_t l0 = 0; l0 < n; l0 += DENSE_BLOCK) {
    const int64_t end = std::min<int64_t>(l0 + DENSE_BLOCK, n);
    bool live[DENSE_BLOCK] = {};
    for (int64_t l = l0; l < end; ++l) {
      const int b = int(l - l0);
      V *rl = D + l * n;
      int64_t p = l;
      double best = lu_mag(rl[perm[l]]);
      for (int64_t q = l + 1; q < n; ++q) {
        const double v = lu_mag(rl[perm[q]]);
        if (v > best) {
          best = v;
          p = q;
        }
      }
      const int step = npiv + int(l);
      if (tol > best) {
        status = LU_SINGULAR;
        singular_step(k, step);
        *ticks += 1;
        continue;
      }
      const int c = perm[p];
      V *mb = mult + int64_t(b) * n;
      int e = 0;
      for (int64_t r = l + 1; r < n; ++r) {
        V x = D[r * n + c];
        if (r >= end)
          for (int b2 = 0; b2 < b; ++b2) {
            const V a = mult[int64_t(b2) * n + r];
            if (live[b2] && kept(a)) x = x + D[(l0 + b2) * n + c] * a;
          }
        mb[r] = kept(x) ? -x : V(0);
        if (kept(x)) {
          push_l_entry(k, r, x);
          ++e;
        }
      }
      close_step(k, step, e);
      std::swap(perm[l], perm[p]);
      const V inv = V(1) / rl[c];
      rl[c] = inv;
      int64_t na = 0;
      for (int64_t q = l + 1; q < n; ++q) {
        const int j = perm[q];
        rl[j] *= inv;
        cols[na++] = j;
      }
      for (int64_t r = l + 1; r < end; ++r) {
        const V a = mb[r];
        if (!kept(a)) continue;
        V *y = D + r * n;
        for (int64_t t = 0; t < na; ++t) y[cols[t]] += rl[cols[t]] * a;
      }
      live[b] = true;
      *ticks += 1 + uint64_t(e) * (2 * uint64_t(n - l) + 1);
    }
    // The block's updates of the later rows on the columns still to pivot.
    int64_t na = 0;
    for (int64_t q = end; q < n; ++q) cols[na++] = perm[q];
    for (int64_t r = end; r < n; ++r) {
      const V *x[DENSE_BLOCK];
      V a[DENSE_BLOCK];
      int cnt = 0;
      for (int b = 0; b < int(end - l0); ++b) {
        const V v = mult[int64_t(b) * n + r];
        if (live[b] && kept(v)) {
          x[cnt] = D + (l0 + b) * n;
          a[cnt] = v;
          ++cnt;
        }
      }
      V *y = D + r * n;
      switch (cnt) {
        case 1:
          for (int64_t t = 0; t < na; ++t) {
            const int j = cols[t];
            y[j] += x[0][j] * a[0];
          }
          break;
        case 2:
          for (int64_t t = 0; t < na; ++t) {
            const int j = cols[t];
            const V v = y[j] + x[0][j] * a[0];
            y[j] = v + x[1][j] * a[1];
          }
          break;
        case 3:
          for (int64_t t = 0; t < na; ++t) {
            const int j = cols[t];
            V v = y[j] + x[0][j] * a[0];
            v = v + x[1][j] * a[1];
            y[j] = v + x[2][j] * a[2];
          }
          break;
        case 4:
          for (int64_t t = 0; t < na; ++t) {
            const int j = cols[t];
            V v = y[j] + x[0][j] * a[0];
            v = v + x[1][j] * a[1];
            v = v + x[2][j] * a[2];
            y[j] = v + x[3][j] * a[3];
          }
          break;
        default: break;
      }
    }
  }
  return status;
}

}  // namespace

template <class V, class P>
int lu_dense_factor(lu_kernel<V, P> *k, lu_lpview *lp, double tol, int64_t *net_fill, int selection) {
  using T = lu_traits<V, P>;
  lufactor<V, P> *f = k->f;
  const int npiv = k->npiv;
  const int64_t n = int64_t(f->m) - npiv;
  if (n <= 0) return 0;
  // 1. Size checks.
  if (double(T::pos_max) / double(n + 1) < double(n)) return LU_DENSE_NO_MEMORY;
  f->elimination_work += double(n + n) * double(n) * double(n) / 3.0;
  const int64_t nn = n * n;
  // 2. Dense array.
  V *D = nullptr;
  bool own = false;
  if (f->ucol_value && int64_t(f->ucol_capacity) >= nn) {
    D = f->ucol_value;
    for (int64_t i = 0; i < nn; ++i) D[i] = V(0);
    detclock_charge(k->clock, uint64_t(nn) * sizeof(V) / 8 + 1);
  } else {
    size_t bytes;
    if (!lu_bytes(nn, sizeof(V), &bytes)) return LU_DENSE_NO_MEMORY;
    D = static_cast<V *>(mem_calloc(size_t(nn), sizeof(V)));
    if (!D) return LU_DENSE_NO_MEMORY;
    own = true;
  }
  int *colnum = k->work1;  // per list position: its dense column
  int *perm = k->work2;    // per place: the initial dense column standing there
  // 3. Columns in bucket order.
  uint64_t ticks = 0;
  int64_t j = 0;
  for (int64_t b = 0; b <= n && j < n; ++b)
    for (int x = k->chead[b]; x >= 0 && j < n; x = k->cnode[x].next) {
      colnum[x] = int(j);
      f->pivot_col[npiv + j] = x;
      ++j;
    }
  ticks += 2 * uint64_t(j) + uint64_t(n + 1) + 1;
  // 4. Rows in bucket order, scattered.
  int64_t i = 0;
  for (int64_t b = 0; b <= n && i < n; ++b)
    for (int x = k->rhead[b]; x >= 0 && i < n; x = k->rnode[x].next) {
      f->pivot_row[npiv + i] = x;
      V *row = D + i * n;
      for (P e = f->row_start[x]; e < f->row_start[x] + f->row_count[x]; ++e)
        row[colnum[f->rowfile_index[e]]] = f->rowfile_value[e];
      ticks += 4 * uint64_t(f->row_count[x]) + 1;
      ++i;
    }
  ticks += uint64_t(n + 1) + 4 * uint64_t(i) + 1;
  // The initial column of each place, kept for step 7.
  for (int64_t q = 0; q < n; ++q) {
    perm[q] = int(q);
    colnum[q] = f->pivot_col[npiv + q];
  }
  // 5. Room for n^2 - n entries, made once.
  auto fail = [&](int st) {
    if (own) mem_free(&D);
    detclock_charge(k->clock, ticks);
    return st;
  };
  if (double(n) * double(n - 1) > T::pos_max_d) return fail(LU_DENSE_NO_MEMORY);
  const P need = P(n * (n - 1));
  if (k->lowmark - k->rowend < need) {
    const P oldend = k->rowend;
    lu_compress_row_file(f->row_start, f->row_count, f->rowfile_index, &k->rowend, f->rowfile_value, nullptr);
    ticks += 2 * uint64_t(oldend) + 4 * uint64_t(k->rowend) + 1;
    if (k->lowmark - k->rowend < need) {
      if (!grow_exact(k, lp, P(need - (k->lowmark - k->rowend)))) return fail(LU_DENSE_NO_MEMORY);
    }
  }
  // 6. Elimination, row by row.
  int status = 0;
  const P low0 = k->lowmark;
  int *lcount = f->row_pivot_step;
  // Extended precision takes its steps in blocks (below); its scratch
  // missing, the plain loop does.
  V *mult = nullptr;
  int *cols = nullptr;
  if constexpr (std::is_same_v<V, long double>) {
    mult = lu_alloc<V>(DENSE_BLOCK * n);
    cols = mult ? lu_alloc<int>(n) : nullptr;
  }
  const bool blocked = mult && cols;
  if (blocked) status = eliminate_blocked(k, D, n, tol, perm, mult, cols, &ticks);
  mem_free(&mult);
  mem_free(&cols);
  if (!blocked) {
    for (int64_t l = 0; l < n; ++l) {
      V *rl = D + l * n;
      int64_t p = l;
      double best = lu_mag(rl[l]);
      for (int64_t q = l + 1; q < n; ++q)
        if (lu_mag(rl[q]) > best) {
          best = lu_mag(rl[q]);
          p = q;
        }
      const int step = npiv + int(l);
      if (tol > best) {
        status = LU_SINGULAR;
        singular_step(k, step);
        ticks += 1;
        continue;
      }
      int e = 0;
      for (int64_t r = l + 1; r < n; ++r) {
        const V x = D[r * n + p];
        if (kept(x)) {
          push_l_entry(k, r, x);
          ++e;
        }
      }
      close_step(k, step, e);
      std::swap(perm[l], perm[p]);
      for (int64_t r = 0; r < l; ++r) std::swap(D[r * n + l], D[r * n + p]);
      const V piv = rl[p];
      for (int64_t r = l; r < n; ++r) D[r * n + p] = D[r * n + l];
      const V inv = V(1) / piv;
      rl[l] = inv;
      for (int64_t q = l + 1; q < n; ++q) rl[q] *= inv;
      for (P a = f->lcol_start[step]; a < f->lcol_start[step] + e; ++a)
        row_update(D + int64_t(f->l_index[a]) * n, rl, f->l_value[a], l + 1, n);
      ticks += 1 + uint64_t(e) * (2 * uint64_t(n - l) + 1);
    }
  }
  // The array column of place q: the plain loop moved the columns to their
  // places, the blocked form left them where they were.
  auto at = [&](int64_t q) { return blocked ? int64_t(perm[q]) : q; };
  ticks += 4 * uint64_t(nn) + 17 * uint64_t(n) + 4 + (status ? 1 : 0);
  // 7. Column order after the interchanges.
  for (int64_t l = 0; l < n; ++l) f->pivot_col[npiv + l] = colnum[perm[l]];
  // 8. L values.
  int64_t lkept = 0;
  if (status == 0) {
    for (int64_t l = 0; l < n; ++l) {
      const int step = npiv + int(l);
      const V inv = D[l * n + at(l)];
      f->inv_pivot[step] = inv;
      for (P a = f->lcol_start[step]; a < f->lcol_start[step] + lcount[step]; ++a) {
        f->l_value[a] *= inv;
        f->l_index[a] = f->pivot_row[npiv + f->l_index[a]];
      }
      lkept += lcount[step];
    }
    ticks += 2 * uint64_t(n) + 3 + uint64_t(lkept + n) + 3 * uint64_t(n - 1) + 1 + 2 * uint64_t(lkept);
  } else {
    k->lowmark = low0;
  }
  // 9. Finish.
  *net_fill += lkept;
  if (status || selection) {
    for (int64_t l = 0; l < n; ++l)
      if (k->rdone[f->pivot_row[npiv + l]]) k->pdone[f->pivot_col[npiv + l]] = 1;
    ticks += 3 * uint64_t(n) + 1;
  } else {
    int64_t ucount = 0;
    for (int64_t l = 0; l < n; ++l) {
      const int r = f->pivot_row[npiv + l];
      const V *rl = D + l * n;
      P w = k->rowend;
      f->row_start[r] = w;
      for (int64_t q = l + 1; q < n; ++q) {
        const V v = rl[at(q)];
        if (v != V(0) || v != v) {
          f->rowfile_index[w] = f->pivot_col[npiv + q];
          f->rowfile_value[w] = v;
          ++w;
        }
      }
      f->row_count[r] = int(w - k->rowend);
      ucount += w - k->rowend;
      k->rowend = w;
      k->pdone[f->pivot_col[npiv + l]] = 1;
    }
    *net_fill += ucount + n - k->active;
    k->active = 0;
    k->npiv = f->m;
    ticks += 5 * uint64_t(n) + 2 * uint64_t(ucount) + 1;
  }
  if (own) mem_free(&D);
  detclock_charge(k->clock, ticks);
  return status;
}

#define LU_DENSE_INST(V, P) template int lu_dense_factor<V, P>(lu_kernel<V, P> *, lu_lpview *, double, int64_t *, int);
LU_FOR_EACH_VARIANT(LU_DENSE_INST)
