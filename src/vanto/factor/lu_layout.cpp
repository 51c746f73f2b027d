// Layout of the factors after a complete basis factorization: L column
// lengths, U rows in pivot order, the row copy of L, the column copy of U,
// the U row copy with room for updates, and the permutations.
#include <algorithm>
#include <limits>

#include "factor/lu_nucleus.h"

// Rearranges the arrays of a finished basis factorization into row and column copies of L and U
// ordered by pivot step. On entry to lu_layout, row_pivot_step must hold the L column lengths as
// lu_set_lcol_lengths writes them; it then serves as a counter and ends as the map from row to
// step. The row file supplies the U rows at first and is rewritten near the end by
// lu_build_u_rowcopy from the column copy, so that copy must be complete by then. A failed
// allocation ends lu_layout midway with an error status.
template <class V, class P>
void lu_set_lcol_lengths(int a, int b, int npiv, P *lcol_end, const int *counts, int *row_pivot_step,
                         const int *pivot_col, detclock *clock) {
  // Two passes: the counts may be row_pivot_step itself.
  for (int k = 0; k < a; ++k) lcol_end[k] = counts[pivot_col[k]];
  for (int k = b; k < npiv; ++k) lcol_end[k] = counts[pivot_col[k]];
  // A count includes the pivot itself, so a column counted 4 has an L column of length 3; steps a
  // to b - 1 get length 0.
  for (int k = 0; k < a; ++k) row_pivot_step[k] = int(lcol_end[k]) - 1;
  for (int k = a; k < b; ++k) row_pivot_step[k] = 0;
  for (int k = b; k < npiv; ++k) row_pivot_step[k] = int(lcol_end[k]) - 1;
  detclock_charge(clock, 5 * uint64_t(a + npiv - b) + 2 * uint64_t(b - a) + 5);
}

// Rows are numbered by step here, because ucol_index holds steps; row_count must therefore already
// be in step order.
template <class V, class P> void lu_build_u_rowcopy(lufactor<V, P> *f, int m, detclock *clock) {
  const P T = f->rowfile_limit;
  if (m == 0) {
    f->rowfile_last = T;
    return;
  }
  int64_t total = 0;
  for (int r = 0; r < m; ++r) total += f->row_count[r];
  // The loose layout gives each row twice its length plus one slot, 2 * total + m in all. With T =
  // 100 and m = 10 it is used up to total = 45, which needs exactly 100 slots; from 46 on the rows
  // are packed without gaps.
  const bool tight = total > (int64_t(T) - m) / 2;
  f->row_end[0] = 0;
  for (int r = 1; r < m; ++r)
    f->row_end[r] = f->row_end[r - 1] + P(f->row_count[r - 1]) + (tight ? 0 : P(f->row_count[r - 1]) + 1);
  for (int r = 0; r < m; ++r) f->row_start[r] = f->row_end[r];
  f->rowfile_last = std::min<P>(T, f->row_end[m - 1] + f->row_count[m - 1]);
  // Slot T is cleared too: it is the free slot just below the L entries, so the loop stops short
  // of them.
  for (P i = 0; i <= T; ++i) f->rowfile_index[i] = -1;
  // row_end is the write cursor of its row and finishes at the true end. Taking columns in
  // ascending order leaves each row sorted by list position.
  for (int b = 0; b < m; ++b)
    for (P e = f->ucol_start[b]; e < f->ucol_end[b]; ++e) {
      const int r = f->ucol_index[e];
      const P at = f->row_end[r]++;
      f->rowfile_index[at] = b;
      f->rowfile_value[at] = f->ucol_value[e];
    }
  detclock_charge(clock, 7 * uint64_t(m) + uint64_t(T) + 6 * uint64_t(total) + 6);
}

template <class V, class P> int lu_layout(lu_kernel<V, P> *k, lu_lpview *lp, int64_t net_fill, uint64_t *end_ticks) {
  using Tr = lu_traits<V, P>;
  lufactor<V, P> *f = k->f;
  const int m = f->m;
  detclock *clock = k->clock;
  // 1. U rows in pivot order.
  for (int s = 0; s < m; ++s) f->row_end[s] = f->row_start[f->pivot_row[s]];
  // row_start is still indexed by row in the loop above, so the permuted starts wait in row_end
  // before row_start is overwritten. With pivot_row = {2, 0, 1} and starts {10, 20, 30}, they
  // become {30, 10, 20}. row_count must stay in row order until the loop after this one.
  for (int s = 0; s < m; ++s) {
    f->row_start[s] = f->row_end[s];
    f->row_end[s] += f->row_count[f->pivot_row[s]];
    f->lcol_end[s] = f->lcol_start[s] + f->row_pivot_step[s];
  }
  for (int s = 0; s < m; ++s) f->row_count[s] = int(f->row_end[s] - f->row_start[s]);
  detclock_charge(clock, 15 * uint64_t(m) + 1);
  // 3.
  f->high_fill = 0.3 * double(k->h) > double(net_fill) ? 0 : 1;
  // Number of L entries, which fill the shared file from lowmark + 1 to its end: capacity 100 and
  // lowmark 89 give 10.
  const P T = f->rowfile_capacity - k->lowmark - 1;
  if (!f->high_fill) {
    // 4. Row copy of L.
    if (T == 0) {
      f->lrow_capacity = 0;
      mem_free(&f->lrow_index);
      mem_free(&f->lrow_value);
    } else if (!f->lrow_index || !f->lrow_value || f->lrow_capacity < T) {
      // When only one array of the pair exists, both are dropped and the resize starts from size
      // 0.
      const bool both = f->lrow_index && f->lrow_value;
      if (!both) {
        mem_free(&f->lrow_index);
        mem_free(&f->lrow_value);
      }
      if (!lu_resize_pair(&f->lrow_index, both ? int64_t(f->lrow_capacity) : 0, int64_t(T), &f->lrow_value,
                          both ? int64_t(f->lrow_capacity) : 0, int64_t(T)))
        return LU_NO_MEMORY;
      f->lrow_capacity = T;
    }
    if (!f->lrow_start || !f->lrow_end) {
      mem_free(&f->lrow_start);
      mem_free(&f->lrow_end);
      f->lrow_start = lu_alloc<P>(m);
      f->lrow_end = f->lrow_start ? lu_alloc<P>(m) : nullptr;
      if (!f->lrow_start || !f->lrow_end) return LU_NO_MEMORY;
    }
    // The lengths in row_pivot_step have already gone into lcol_end, so the array is free to count
    // the entries of each L row.
    int *cnt = f->row_pivot_step;
    for (int r = 0; r < m; ++r) cnt[r] = 0;
    for (int s = 0; s < m; ++s)
      for (P e = f->lcol_start[s]; e < f->lcol_end[s]; ++e) ++cnt[f->l_index[e]];
    if (m > 0) {
      f->lrow_start[0] = f->lrow_end[0] = 0;
      for (int r = 1; r < m; ++r) f->lrow_start[r] = f->lrow_end[r] = f->lrow_start[r - 1] + cnt[r - 1];
      f->l_nnz = f->lrow_end[m - 1] + cnt[m - 1];
      // Steps run downwards, so the entries of each L row end up in descending step order.
      for (int s = m - 1; s >= 0; --s)
        for (P e = f->lcol_start[s]; e < f->lcol_end[s]; ++e) {
          const int r = f->l_index[e];
          f->lrow_index[f->lrow_end[r]] = s;
          f->lrow_value[f->lrow_end[r]] = f->l_value[e];
          ++f->lrow_end[r];
        }
      detclock_charge(clock, 8 * uint64_t(m) + uint64_t(m / 2) + 8 * uint64_t(T));
    } else {
      f->l_nnz = 0;
    }
    // Reorders the row bounds from row to step order with cnt as the only scratch: lengths first,
    // then ends while lrow_start is still by row, and the starts last.
    for (int s = 0; s < m; ++s) cnt[s] = int(f->lrow_end[f->pivot_row[s]] - f->lrow_start[f->pivot_row[s]]);
    for (int s = 0; s < m; ++s) f->lrow_end[s] = f->lrow_start[f->pivot_row[s]] + cnt[s];
    for (int s = 0; s < m; ++s) f->lrow_start[s] = f->lrow_end[s] - cnt[s];
    detclock_charge(clock, 11 * uint64_t(m) + 1);
  } else {
    // 5. No row copy.
    P l = 0;
    for (int s = 0; s < m; ++s) l += f->lcol_end[s] - f->lcol_start[s];
    f->l_nnz = l;
    f->lrow_capacity = 0;
    mem_free(&f->lrow_index);
    mem_free(&f->lrow_value);
    mem_free(&f->lrow_start);
    mem_free(&f->lrow_end);
    *end_ticks += 2 * uint64_t(m) + 1;
  }
  // 6. Column copy of U.
  const int64_t U = k->h + net_fill - m - int64_t(T);
  // Comparing against pos_max minus the addend keeps the sum from overflowing P.
  const P F = U > int64_t(Tr::pos_max - f->size_limit) ? Tr::pos_max : P(f->size_limit + U);
  // The hint is clamped to 0 through size_limit, and W adds it to U as spare room: U = 34 with a
  // hint of 20 asks for 54 slots.
  const P hint = lp->ufile_hint > int64_t(f->size_limit) ? f->size_limit : P(std::max<int64_t>(lp->ufile_hint, 0));
  const P W = U > int64_t(Tr::pos_max - hint) ? Tr::pos_max : P(U + hint);
  if (W == 0) {
    f->ucol_capacity = 0;
    f->ucol_limit = F;
    mem_free(&f->ucol_index);
    mem_free(&f->ucol_value);
    for (int p = 0; p < m; ++p) {
      f->ucol_start[p] = f->ucol_end[p] = 0;
      f->ucol_count[p] = 0;
    }
    detclock_charge(clock, 3 * uint64_t(m) + 1);
  } else {
    if (!f->ucol_index || !f->ucol_value || f->ucol_capacity < W) {
      const bool both = f->ucol_index && f->ucol_value;
      if (!both) {
        mem_free(&f->ucol_index);
        mem_free(&f->ucol_value);
      }
      // The old contents are not needed (the dense block may have used the
      // value array as scratch), so nothing is copied.
      if (!lu_resize_pair(&f->ucol_index, 0, int64_t(W), &f->ucol_value, 0, int64_t(W))) return LU_NO_MEMORY;
      f->ucol_capacity = W;
      f->ucol_limit = F;
    }
    for (int p = 0; p < m; ++p) f->ucol_count[p] = 0;
    for (int s = 0; s < m; ++s)
      for (P e = f->row_start[s]; e < f->row_end[s]; ++e) ++f->ucol_count[f->rowfile_index[e]];
    // Finds the first step whose pivot column has entries in U; pivot-order counts 0, 0, 3 give 2,
    // and m means that no column has any.
    int d = m;
    for (int s = 0; s < m; ++s)
      if (f->ucol_count[f->pivot_col[s]] != 0) {
        d = s;
        break;
      }
    f->u_free_steps = d;
    if (m > 0) {
      f->ucol_start[0] = f->ucol_end[0] = 0;
      for (int p = 1; p < m; ++p) f->ucol_end[p] = f->ucol_end[p - 1] + f->ucol_count[p - 1];
    }
    // Ascending steps leave each column sorted by step. ucol_end moves as the cursor, so the
    // starts are recovered from the counts afterwards.
    for (int s = 0; s < m; ++s)
      for (P e = f->row_start[s]; e < f->row_end[s]; ++e) {
        const int p = f->rowfile_index[e];
        f->ucol_index[f->ucol_end[p]] = s;
        f->ucol_value[f->ucol_end[p]] = f->rowfile_value[e];
        ++f->ucol_end[p];
      }
    for (int p = 0; p < m; ++p) f->ucol_start[p] = f->ucol_end[p] - f->ucol_count[p];
    detclock_charge(clock, 9 * uint64_t(m) + uint64_t(m / 2) + 2 * uint64_t(d) + 8 * uint64_t(U) + 4);
  }
  // 7.
  f->ucol_len = m > 0 ? f->ucol_end[m - 1] : 0;
  // Must be set before the row copy is built, which reads it as its upper bound.
  f->rowfile_limit = k->lowmark;
  // 8.
  lu_build_u_rowcopy(f, m, clock);
  // 9. Update file.
  int64_t hint_e = lp->eta_entry_hint;
  if (Tr::narrow) hint_e = std::min<int64_t>(hint_e, 2147483647);
  const int st = lu_eta_set_entrycap(&f->etas, hint_e);
  if (st) return st;
  // 10. Permutations.
  for (int s = 0; s < m; ++s) {
    f->col_step[f->pivot_col[s]] = s;
    f->step_row[s] = s;
    f->row_step[s] = s;
    // The array takes its final meaning only here, after its last use as scratch.
    f->row_pivot_step[f->pivot_row[s]] = s;
  }
  *end_ticks += 6 * uint64_t(m) + 1;
  return 0;
}

#define LU_LAYOUT_INST(V, P)                                                                                \
  template void lu_set_lcol_lengths<V, P>(int, int, int, P *, const int *, int *, const int *, detclock *); \
  template void lu_build_u_rowcopy<V, P>(lufactor<V, P> *, int, detclock *);                                \
  template int lu_layout<V, P>(lu_kernel<V, P> *, lu_lpview *, int64_t, uint64_t *);
LU_FOR_EACH_VARIANT(LU_LAYOUT_INST)
