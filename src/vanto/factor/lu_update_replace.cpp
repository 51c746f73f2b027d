// One basis change inside the LU factor: the leaving position's column and
// its diagonal row leave U, the row eta of the change is appended, the
// column spike becomes the position's new U column, and the order of U is
// permuted so that U stays triangular. The row copy of U follows.
#include <algorithm>
#include <cmath>
#include <limits>

#include "factor/lu_nucleus.h"
#include "factor/lu_update.h"

namespace {

// Moves the column and row slot at place o to place y (o <= y); the places
// between move one place down.
template <class V, class P> void rotate_places(lufactor<V, P> *f, int o, int y) {
  const int col = f->pivot_col[o], row = f->step_row[o];
  for (int p = o; p < y; ++p) {
    f->pivot_col[p] = f->pivot_col[p + 1];
    f->step_row[p] = f->step_row[p + 1];
    f->col_step[f->pivot_col[p]] = p;
    f->row_step[f->step_row[p]] = p;
  }
  f->pivot_col[y] = col;
  f->step_row[y] = row;
  f->col_step[col] = y;
  f->row_step[row] = y;
}

// Exchanges the columns and row slots of places a and b.
template <class V, class P> void swap_places(lufactor<V, P> *f, int a, int b) {
  std::swap(f->pivot_col[a], f->pivot_col[b]);
  std::swap(f->step_row[a], f->step_row[b]);
  f->col_step[f->pivot_col[a]] = a;
  f->col_step[f->pivot_col[b]] = b;
  f->row_step[f->step_row[a]] = a;
  f->row_step[f->step_row[b]] = b;
}

template <class V, class P> inline P ucol_entries(const lufactor<V, P> *f, int b) {
  return f->ucol_end[b] - f->ucol_start[b];
}

// Largest place among the row slots of basis position b's U column, at
// least lo.
template <class V, class P> int last_place_of(const lufactor<V, P> *f, int b, int lo) {
  int z = lo;
  for (P e = f->ucol_start[b]; e < f->ucol_end[b]; ++e) z = std::max(z, f->row_step[f->ucol_index[e]]);
  return z;
}

// Grows the U column file so that N entries fit (step 3 of the
// replacement). Returns false when the update must be declined.
template <class V, class P> bool grow_ucol(lufactor<V, P> *f, int n, int64_t N, int64_t *ufile_hint) {
  using T = lu_traits<V, P>;
  const int64_t H = *ufile_hint;
  double d = (double(N - int64_t(f->ucol_capacity)) + double(H)) * 1.2 + 1.0;
  if (f->etas.autorefactor == 0 && n < f->etas.etamax)
    d = d / double(n + 1) * double(f->etas.etamax);
  else if (f->etas.autorefactor == 1 && n < 100)
    d = d / double(n + 1) * 100.0;
  const int64_t Hn = d > double(f->size_limit) ? int64_t(f->size_limit) : int64_t(d);
  *ufile_hint = Hn;
  int64_t G;
  const int64_t cap = f->ucol_capacity;
  if (__builtin_add_overflow(cap, Hn - H, &G) || G > int64_t(T::pos_max)) G = int64_t(T::pos_max);
  if (N < G && lu_resize_pair(&f->ucol_value, cap, G, &f->ucol_index, cap, G)) {
    f->ucol_capacity = P(G);
    return true;
  }
  f->size_limit = P(H);
  *ufile_hint = H;
  return false;
}

// Moves the L file out of the shared block into its own arrays, reading it
// through l_index and l_value. Returns false when memory runs out.
template <class V, class P> bool separate_l(lufactor<V, P> *f, detclock *clock) {
  const P base = f->rowfile_limit + 1;
  const int64_t k = int64_t(f->rowfile_capacity) - int64_t(base);
  mem_free(&f->lsep_value);
  f->lsep_value = lu_alloc<V>(k);
  f->lsep_index = f->lsep_value ? lu_alloc<int>(k) : nullptr;
  if (!f->lsep_value || !f->lsep_index) {
    mem_free(&f->lsep_value);
    mem_free(&f->lsep_index);
    return false;
  }
  for (int64_t i = 0; i < k; ++i) {
    f->lsep_index[i] = f->l_index[int64_t(base) + i];
    f->lsep_value[i] = f->l_value[int64_t(base) + i];
  }
  f->l_index = f->lsep_index;
  f->l_value = f->lsep_value;
  for (int s = 0; s < f->m; ++s) {
    f->lcol_start[s] -= base;
    f->lcol_end[s] -= base;
  }
  f->rowfile_limit = f->rowfile_capacity - 1;
  detclock_charge(clock, 3 * uint64_t(k) + 2 * uint64_t(f->m) + 3);
  return true;
}

// Rebuilds the full row copy of U (step 9 of the replacement): first by
// taking back the L part of the shared block, else by growing the block.
template <class V, class P> int rebuild_rowcopy(lufactor<V, P> *f, int c, double *rowfile_growth, detclock *clock) {
  using T = lu_traits<V, P>;
  const int64_t newcol = int64_t(ucol_entries(f, c));
  bool in_place = false;
  if (!f->lsep_index && f->rowfile_limit + 1 < f->rowfile_capacity) {
    if (!separate_l(f, clock)) return 1;
    if (int64_t(f->rowfile_capacity) - int64_t(f->rowfile_last) > newcol) {
      if (!f->files_compressed) *rowfile_growth *= 1.1;
      in_place = true;
    }
  }
  if (!in_place) {
    const double G = (double(newcol) + double(f->rowfile_capacity)) * 1.1;
    if (G < T::pos_max_d) {
      f->rowfile_capacity = P(G);
      if (!f->files_compressed) *rowfile_growth *= 1.1;
    } else {
      f->rowfile_capacity = T::pos_max;
    }
    mem_free(&f->rowfile_index);
    mem_free(&f->rowfile_value);
    // One slot more than the capacity: the kernel keeps a stop mark there.
    f->rowfile_index = lu_alloc<int>(int64_t(f->rowfile_capacity) + 1);
    f->rowfile_value = f->rowfile_index ? lu_alloc<V>(int64_t(f->rowfile_capacity) + 1) : nullptr;
    if (!f->rowfile_index || !f->rowfile_value) {
      mem_free(&f->rowfile_index);
      mem_free(&f->rowfile_value);
      f->rowfile_capacity = 0;
      f->rowfile_room = 0;
      f->factored = 0;
      return 1;
    }
    f->rowfile_room = f->rowfile_capacity;
    f->rowfile_limit = f->rowfile_capacity - 1;
  }
  lu_build_u_rowcopy(f, f->m, clock);
  detclock_charge(clock, 1);
  return 0;
}

}  // namespace

template <class V, class P>
int lu_insert_spike(lufactor<V, P> *f, int c, int E, const lu_packed<V> *spike, detclock *clock) {
  const int m = f->m, n = spike->count;
  int o = f->row_step[E];
  // 1. The spike becomes c's U column, appended to the file.
  const P first = f->ucol_len;
  P at = first;
  int last = o, lastEmpty = o;
  for (int i = 0; i < n; ++i) {
    const int r = spike->index[i];
    if (r == E) continue;
    f->ucol_index[at] = r;
    f->ucol_value[at] = spike->value[i];
    ++at;
    ++f->row_count[r];
    const int pl = f->row_step[r];
    last = std::max(last, pl);
    if (pl > lastEmpty && ucol_entries(f, f->pivot_col[pl]) == 0) lastEmpty = pl;
  }
  f->ucol_start[c] = first;
  f->ucol_end[c] = f->ucol_len = at;
  // 2./3. The triangular order.
  uint64_t base;
  if (int64_t(m) - o < 10 * int64_t(n)) {
    rotate_places(f, o, m - 1);
    detclock_charge(clock, 6 * uint64_t(m - 1 - o) + 1);
    if (o < f->u_free_steps) --f->u_free_steps;
    base = 5 * uint64_t(n) + 1;
  } else {
    base = 6 * uint64_t(n) + 1;
    int B = f->u_free_steps;
    if (last < B) {
      --B;
      swap_places(f, o, B);
      f->u_free_steps = B;
    } else {
      if (o < lastEmpty) {
        swap_places(f, o, lastEmpty);
        o = lastEmpty;
      }
      if (o < B) {
        --B;
        swap_places(f, o, B);
        o = B;
        f->u_free_steps = B;
      }
      if (o < last) {
        int y = last, swaps = 0, z = y;
        bool stop = false;
        while (int64_t(o) < int64_t(y) - 2 * int64_t(ucol_entries(f, f->pivot_col[y]))) {
          const int b = f->pivot_col[y];
          z = last_place_of(f, b, o);
          swap_places(f, o, y);
          base += 1 + 2 * uint64_t(ucol_entries(f, b));
          ++swaps;
          y = z;
        }
        if (swaps > 0) {
          base += 2 * uint64_t(swaps) + 1;
          stop = z <= o;
        } else {
          base += 1;
        }
        if (!stop) {
          rotate_places(f, o, y);
          detclock_charge(clock, 6 * uint64_t(y - o) + 1);
        }
      }
    }
  }
  // 4. The new entries enter the row copy.
  const P last0 = f->rowfile_last;
  int entered = 0, result = 0;
  for (P e = first; e < at; ++e) {
    const int r = f->ucol_index[e];
    const P end = f->row_end[r];
    if (end <= f->rowfile_last && f->rowfile_index[end] < 0) {
      f->rowfile_index[end] = c;
      f->rowfile_value[end] = f->ucol_value[e];
      f->row_end[r] = end + 1;
    } else {
      const P cnt = P(f->row_count[r]);
      if (int64_t(f->rowfile_last) + 2 * int64_t(cnt) >= int64_t(f->rowfile_limit)) {
        result = 1;
        break;
      }
      P to = f->rowfile_last + 1;
      const P s0 = to;
      for (P i = f->row_start[r]; i < end; ++i) {
        f->rowfile_index[to] = f->rowfile_index[i];
        f->rowfile_value[to++] = f->rowfile_value[i];
        f->rowfile_index[i] = -1;
      }
      f->rowfile_index[to] = c;
      f->rowfile_value[to++] = f->ucol_value[e];
      f->row_start[r] = s0;
      f->row_end[r] = to;
      f->rowfile_last += 2 * cnt + 1;
    }
    ++entered;
  }
  // 5.
  detclock_charge(clock,
                  base + uint64_t(5 * (int64_t(f->rowfile_last) - int64_t(last0)) / 2) + 6 * uint64_t(entered) + 1);
  return result;
}

template <class V, class P>
int lu_replace_column(detclock *clock, lufactor<V, P> *f, int c, int64_t *ufile_hint, double *rowfile_growth,
                      double alpha) {
  if (!clock) clock = util_detclock_default();
  const int n = f->updates;
  const int E = f->step_row[f->col_step[c]];
  // 1.
  f->updates = n + 1;
  // 2. Reasons to decline.
  const int64_t N = int64_t(f->ucol_len) + f->col_spike.count;
  if (n >= f->etas.etamax || (n > 99 && f->etas.pivotrejected) ||
      lu_eta_reserve(&f->etas, int64_t(f->row_spike.count)) || N >= int64_t(f->ucol_limit)) {
    detclock_charge(clock, 1);
    return 1;
  }
  // 3. Room in the U file.
  if (N >= int64_t(f->ucol_capacity) && !grow_ucol(f, n, N, ufile_hint)) {
    detclock_charge(clock, 1);
    return 1;
  }
  // 4. Column c leaves the row copy.
  uint64_t search = 0;
  const P cs = f->ucol_start[c], ce = f->ucol_end[c];
  for (P e = cs; e < ce; ++e) {
    const int r = f->ucol_index[e];
    P i = f->row_start[r];
    while (f->rowfile_index[i] != c) ++i;
    search += uint64_t(i - f->row_start[r]) + 1;
    const P lastslot = --f->row_end[r];
    f->rowfile_index[i] = f->rowfile_index[lastslot];
    f->rowfile_value[i] = f->rowfile_value[lastslot];
    f->rowfile_index[lastslot] = -1;
    --f->row_count[r];
  }
  // 5. Row E leaves U.
  const P rs = f->row_start[E], re = f->row_end[E];
  for (P i = rs; i < re; ++i) {
    const int b = f->rowfile_index[i];
    f->rowfile_index[i] = -1;
    P j = f->ucol_start[b];
    while (f->ucol_index[j] != E) ++j;
    search += uint64_t(j - f->ucol_start[b]) + 1;
    const P lastslot = --f->ucol_end[b];
    f->ucol_index[j] = f->ucol_index[lastslot];
    f->ucol_value[j] = f->ucol_value[lastslot];
  }
  f->row_count[E] = 0;
  f->row_end[E] = rs;
  // 6.
  detclock_charge(clock, search + 11 * uint64_t(ce - cs) + 9 * uint64_t(re - rs) + 2);
  // 7. The row eta.
  lu_eta_append(&f->etas, E, &f->row_spike, clock, V(alpha));
  // 8. The new column.
  if (lu_insert_spike(f, c, E, &f->col_spike, clock) == 0) {
    detclock_charge(clock, 1);
    return 0;
  }
  // 9. The row copy is full: rebuild it.
  if (rebuild_rowcopy(f, c, rowfile_growth, clock)) {
    detclock_charge(clock, 1);
    return 1;
  }
  return 0;
}

#define LU_REPLACE_INST(V, P)                                                                       \
  template int lu_insert_spike<V, P>(lufactor<V, P> *, int, int, const lu_packed<V> *, detclock *); \
  template int lu_replace_column<V, P>(detclock *, lufactor<V, P> *, int, int64_t *, double *, double);
LU_FOR_EACH_VARIANT(LU_REPLACE_INST)
