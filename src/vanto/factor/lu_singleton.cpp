// Kernel set-up: counting, shared file, row file, singleton passes, column
// file and buckets.
#include <algorithm>
#include <cmath>

#include "factor/lu_kernel.h"

namespace {

// Entries of the basis column at list position p: a matrix column, or a
// slack with one entry.
struct colref {
  const int32_t *ind;
  const double *val;
  int64_t len;
  int32_t slack_row;
  double slack_val;
};

inline colref column_of(const lu_lpview *lp, int j) {
  colref c{};
  if (j < lp->ncols) {
    c.ind = lp->ind + lp->beg[j];
    c.val = lp->val + lp->beg[j];
    c.len = lp->cnt[j];
  } else {
    // Slacks are numbered after the ncols columns of the view: with ncols 10, index 12 is slack 2.
    int s = j - lp->ncols;
    c.slack_row = lp->slack_row[s];
    c.slack_val = lp->slack_coef[s];
    c.ind = &c.slack_row;
    c.val = &c.slack_val;
    c.len = 1;
  }
  return c;
}

}  // namespace

// Transposes the listed columns into the shared file, row by row. row_count must already hold the
// entries per row. Each row has a header slot in front of its entries, holding the row number, or
// -1 when the row is empty. With counts 2, 0, 3 the starts become 1, 4, 5, the headers lie at 0,
// 3, 4, and *rowend, one past the last entry, is 8.
template <class V, class P>
void lu_build_row_file(lufactor<V, P> *f, const lu_lpview *lp, const int *list, int count, P *rowend, int *pdone,
                       int *rdone, detclock *clock) {
  const int m = lp->m;
  for (int p = 0; p < count; ++p) pdone[p] = 0;
  // Without rows there is no row_start[0] or row_start[m - 1] to use below.
  if (m == 0) {
    *rowend = 0;
    return;
  }
  int64_t h = 0;
  f->row_start[0] = 1;
  for (int r = 1; r < m; ++r) f->row_start[r] = f->row_start[r - 1] + f->row_count[r - 1] + 1;
  for (int p = 0; p < count; ++p) {
    colref c = column_of(lp, list[p]);
    for (int64_t i = 0; i < c.len; ++i) {
      int r = c.ind[i];
      // row_start doubles as the write cursor, so after this loop it stands at the row's end; the
      // next loop takes row_count off again to get the start back. Within a row the positions come
      // out in list order.
      P at = f->row_start[r]++;
      f->rowfile_index[at] = p;
      f->rowfile_value[at] = V(c.val[i]);
    }
    h += c.len;
  }
  for (int r = m - 1; r >= 1; --r) {
    f->row_start[r] -= f->row_count[r];
    f->rowfile_index[f->row_start[r] - 1] = f->row_count[r] ? r : -1;
  }
  f->row_start[0] -= f->row_count[0];
  f->rowfile_index[0] = f->row_count[0] ? 0 : -1;
  *rowend = f->row_start[m - 1] + f->row_count[m - 1];
  for (int r = 0; r < m; ++r) rdone[r] = 0;
  detclock_charge(clock, uint64_t(9 * int64_t(m) + 5 * h + count / 2 + m / 2 + 1));
}

// Pivots on columns with a single entry left in the unpivoted rows. Such a pivot changes no other
// row and needs no L entries; the rest of its row, divided by the pivot, is the finished U row.
// The pass relies on an unpivoted row holding exactly its row_count active entries from row_start
// on, as lu_build_row_file leaves them and lu_compact_active_rows restores them after a row pass.
template <class V, class P> void lu_column_singletons(lu_kernel<V, P> *k, double tol) {
  lufactor<V, P> *f = k->f;
  int *wl = k->work1;
  int ql = 0;
  uint64_t ticks = 2 * uint64_t(k->count) + 1;
  for (int p = 0; p < k->count; ++p)
    if (k->pcount[p] == 1 && !k->pdone[p]) wl[ql++] = p;
  const int first = k->npiv;
  int64_t ukept = 0;
  for (int qi = 0; qi < ql; ++qi) {
    int p = wl[qi];
    // An earlier pivot of this pass took the row of the column's last active entry, so this
    // position gets no pivot here.
    if (k->pcount[p] == 0) continue;
    colref c = column_of(k->lp, k->list[p]);
    int64_t e = 0;
    while (e < c.len && k->rdone[c.ind[e]]) ++e;
    if (e == c.len) continue;  // no active entry left
    // The tolerance is applied to matrix columns; a slack is accepted whatever its coefficient. A
    // rejected column keeps its count of 1 and stays active.
    if (k->list[p] < k->lp->ncols) {
      ticks += 2 * uint64_t(e) + 1;
      if (tol > std::fabs(c.val[e])) continue;
    }
    const int v = c.ind[e];
    const V inv = V(1) / V(c.val[e]);
    const P s = f->row_start[v];
    // len is the count before the pivot is taken out; row_count then covers the U row without its
    // pivot, whose inverse goes to inv_pivot.
    const int len = f->row_count[v]--;
    if (len == 1) {
      f->rowfile_index[s - 1] = -1;
      f->rowfile_index[s] = -1;
    } else {
      // The last entry fills the hole of the pivot: positions 7, 4, 9 with p = 4 become 7, 9, -1.
      // Index and value must move together.
      P at = s;
      while (f->rowfile_index[at] != p) ++at;
      f->rowfile_index[at] = f->rowfile_index[s + len - 1];
      f->rowfile_value[at] = f->rowfile_value[s + len - 1];
      f->rowfile_index[s + len - 1] = -1;
      for (P i = s; i < s + len - 1; ++i) {
        f->rowfile_value[i] *= inv;
        int q = f->rowfile_index[i];
        // True when the count falls from 2 to 1. Counts never rise in this pass, so a position is
        // queued at most once and work1, with max(m, count) entries, is long enough.
        if (k->pcount[q]-- == 2) wl[ql++] = q;
      }
      k->active -= len - 1;
      ukept += len - 1;
    }
    f->inv_pivot[k->npiv] = inv;
    f->pivot_row[k->npiv] = v;
    f->pivot_col[k->npiv] = p;
    k->rdone[v] = 1;
    k->pdone[p] = 1;
    ++k->npiv;
  }
  // The L columns of these steps are empty. L fills the shared file downwards from its end, so
  // lowmark + 1 is where the part in use begins.
  for (int s = first; s < k->npiv; ++s) f->lcol_start[s] = k->lowmark + 1;
  // The loop has already taken off the other entries of the pivot rows; this removes the pivots
  // themselves, one per step.
  k->active -= k->npiv - first;
  ticks += uint64_t(ukept & ~int64_t(1)) + 2 * uint64_t(ukept) + 2 * uint64_t(ql) + 7 * uint64_t(k->npiv - first) + 2;
  detclock_charge(k->clock, ticks);
}

// Removes entries of pivoted positions from the unpivoted rows. During a row pass row_end is not a
// position but the number of entries stored, while row_count is the number still active; the two
// differ where a pivot column crossed the row. row_end is left as it is, so a caller that
// continues the pass must set it to row_count afterwards.
template <class V, class P>
void lu_compact_active_rows(lufactor<V, P> *f, const int *rdone, const int *pdone, detclock *clock) {
  const int m = f->m;
  uint64_t ticks = 3 * uint64_t(m) + 1;
  for (int r = 0; r < m; ++r) {
    if (rdone[r] || P(f->row_count[r]) == f->row_end[r]) continue;
    const P s = f->row_start[r];
    const P old = f->row_end[r];
    const P now = f->row_count[r];
    // One dead entry: the last stored entry moves into its slot. With 4 stored and 3 active, that
    // is the entry at s + 3. This saves rewriting the row but does not keep its order, unlike the
    // general case below.
    if (old - now == 1) {
      P at = s;
      while (!pdone[f->rowfile_index[at]]) ++at;
      f->rowfile_index[at] = f->rowfile_index[s + now];
      f->rowfile_value[at] = f->rowfile_value[s + now];
      f->rowfile_index[s + now] = -1;
      ticks += 2 * uint64_t(at - s) + 1;
    } else {
      P w = s;
      for (P i = s; i < s + old; ++i) {
        int q = f->rowfile_index[i];
        if (!pdone[q]) {
          f->rowfile_index[w] = q;
          f->rowfile_value[w] = f->rowfile_value[i];
          ++w;
        }
      }
      // The freed tail is set to -1, so that no stale position remains behind the row.
      for (P i = w; i < s + old; ++i) f->rowfile_index[i] = -1;
      ticks += 3 * uint64_t(old) + uint64_t(s + old - w) + 2;
    }
  }
  detclock_charge(clock, ticks);
}

// Common body of both row passes; a guarded pass passes growth.
template <class V, class P> static int row_pass(lu_kernel<V, P> *k, double tol, double *growth) {
  lufactor<V, P> *f = k->f;
  const int m = f->m;
  int *wl = k->work1;
  int ql = 0;
  for (int r = 0; r < m; ++r)
    if (f->row_count[r] == 1 && !k->rdone[r]) wl[ql++] = r;
  // Leaves before row_end is touched: without a row singleton nothing is removed lazily, so there
  // is nothing to compact either.
  if (ql == 0) {
    detclock_charge(k->clock, 2 * uint64_t(m) + 1);
    return 0;
  }
  // The plain and the guarded pass count their work differently.
  uint64_t ticks = growth ? 4 * uint64_t(m) + 2 + 2 * uint64_t(m) + 1 : 4 * uint64_t(m) + 3 + uint64_t(ql);
  for (int r = 0; r < m; ++r) {
    // From here on row_end keeps the stored length while row_count falls with the pivots. Entries
    // of pivoted columns stay in the rows until the compaction, which avoids a search in each row
    // the pivot column crosses.
    f->row_end[r] = f->row_count[r];
    if (!growth) ticks += uint64_t(f->row_count[r]);
  }
  const int first = k->npiv;
  int64_t lwritten = 0;
  int status = 0;
  for (int qi = 0; qi < ql; ++qi) {
    const int r = wl[qi];
    // The row was queued with one entry left, but that entry's column was pivoted in another row.
    // The row is emptied and stays without pivot.
    if (f->row_count[r] == 0) {
      f->rowfile_index[f->row_start[r] - 1] = -1;
      for (P i = f->row_start[r]; i < f->row_start[r] + f->row_end[r]; ++i) f->rowfile_index[i] = -1;
      f->row_end[r] = 0;
      continue;
    }
    const P s = f->row_start[r];
    P at = s;
    while (k->pdone[f->rowfile_index[at]]) ++at;
    const int p = f->rowfile_index[at];
    const V a = f->rowfile_value[at];
    if (growth) ticks += 2 * uint64_t(at - s) + 1;
    // Unlike in the column pass, slacks are tested too. A rejected row keeps its count of 1, and
    // the compaction at the end clears its dead entries.
    if (tol > lu_mag(a)) continue;
    if (growth) ticks += uint64_t(f->row_end[r]) + 2;
    const V c = V(-1) / a;
    // The other stored entries belong to columns pivoted earlier, so the U row is empty apart from
    // its pivot and its slots can be given back.
    f->rowfile_index[s - 1] = -1;
    for (P i = s; i < s + f->row_end[r]; ++i) f->rowfile_index[i] = -1;
    f->row_count[r] = 0;
    f->row_end[r] = 0;
    k->rdone[r] = 1;
    // The column can be read from the problem's own data: neither singleton pass changes a value
    // in a row that is still unpivoted.
    colref col = column_of(k->lp, k->list[p]);
    if (growth && k->list[p] < k->lp->ncols) ticks += 3 * uint64_t(col.len) + 1;
    if (growth) {
      // Room test before the L column is written.
      const P need = P(col.len);
      // need counts the whole column, with the pivot and entries in pivoted rows, so it is an
      // upper bound on what the loop below writes. The row file ends before rowend and L grows
      // down towards it.
      if (k->lowmark - need - k->rowend < 0) {
        // Compaction comes first because the compression takes row_count as the length of a row.
        // It must also run before pdone[p] is set: the counts of the rows that p crosses have not
        // been lowered yet, and both have to change together.
        lu_compact_active_rows(f, k->rdone, k->pdone, k->clock);
        for (int q = 0; q < m; ++q) f->row_end[q] = f->row_count[q];
        lu_compress_row_file(f->row_start, f->row_count, f->rowfile_index, &k->rowend, f->rowfile_value, k->clock);
        if (k->lowmark - need - k->rowend < 0) {
          // The growth reports no failure by itself; the room test after it finds out whether
          // there is enough space now.
          lu_grow_rowfile(&f->rowfile_capacity, &k->lowmark, k->npiv - 1, &f->rowfile_index, &f->rowfile_value,
                          &f->l_index, &f->l_value, f->lcol_start, P(k->rowend + need - k->lowmark), growth, k->clock);
          f->rowfile_room = f->rowfile_capacity;
        }
        if (k->lowmark - need - k->rowend < 0) {
          status = LU_NO_MEMORY;
          break;
        }
        ticks += 2 * uint64_t(m) + 1;
      }
    }
    // c is the negated inverse, so the sign is turned back here. With pivot 4, inv_pivot is 0.25,
    // and an entry 2 of the column is stored in L as -0.5.
    f->inv_pivot[k->npiv] = -c;
    f->pivot_row[k->npiv] = r;
    f->pivot_col[k->npiv] = p;
    k->pdone[p] = 1;
    for (int64_t e = 0; e < col.len; ++e) {
      const int i = col.ind[e];
      // Skips the pivot row itself, marked above, and rows pivoted earlier. No position count
      // needs an update, since the pivot row held no other active entry.
      if (k->rdone[i]) continue;
      f->l_index[k->lowmark] = i;
      f->l_value[k->lowmark] = V(col.val[e]) * c;
      --k->lowmark;
      ++lwritten;
      if (f->row_count[i]-- == 2) wl[ql++] = i;
    }
    f->lcol_start[k->npiv] = k->lowmark + 1;
    ++k->npiv;
  }
  lu_compact_active_rows(f, k->rdone, k->pdone, k->clock);
  k->active -= lwritten + (k->npiv - first);
  if (growth)
    ticks += 10 * uint64_t(k->npiv - first) + 1;
  else
    ticks += 8 * uint64_t(k->npiv - first) + 2 * uint64_t(ql + lwritten);
  detclock_charge(k->clock, ticks);
  return status;
}

template <class V, class P> void lu_row_singletons(lu_kernel<V, P> *k, double tol) { row_pass(k, tol, nullptr); }

template <class V, class P> int lu_row_singletons_guarded(lu_kernel<V, P> *k, double tol, double *growth) {
  return row_pass(k, tol, growth);
}

// Enlarges the shared file by moving the row part and the L part to new arrays and widening the
// gap between them. With capacity 100 (not above grow_cap) and shortfall 5 the new capacity is 130
// + 5 = 135; a lowmark of 60 becomes 95 and an L column starting at 61 starts at 96. *growth rises
// by the factor 135 / 101, which enlarges the file of the next set-up. When the new size does not
// fit the position type or memory runs out, everything stays as it was.
template <class V, class P>
void lu_grow_rowfile(P *cap, P *lowmark, int laststep, int **rowfile_index, V **rowfile_value, int **l_index,
                     V **l_value, P *lcol_start, P shortfall, double *growth, detclock *clock) {
  using T = lu_traits<V, P>;
  if (shortfall < 1) return;
  const P C = *cap;
  P grown = C;
  if (double(C) <= T::grow_cap) {
    // Clamped: 1.3 x capacity can round up to the position type's limit.
    double g = std::trunc(double(C) * 1.3);
    grown = g >= T::pos_max_d ? T::pos_max : P(g);
  }
  // Written as a subtraction because grown + shortfall could overflow the position type.
  if (grown > T::pos_max - shortfall) return;
  const P nw = grown + shortfall;
  int *ni = lu_alloc<int>(int64_t(nw) + 1);
  V *nv = ni ? lu_alloc<V>(nw) : nullptr;
  if (!ni || !nv) {
    mem_free(&ni);
    mem_free(&nv);
    return;
  }
  const P low = *lowmark, d = nw - C;
  for (P i = 0; i <= low; ++i) {
    ni[i] = (*rowfile_index)[i];
    nv[i] = (*rowfile_value)[i];
  }
  // The L part keeps its distance from the end of the file, hence the shift by d here, in
  // lcol_start and in lowmark.
  for (P i = low + 1; i < C; ++i) {
    ni[i + d] = (*rowfile_index)[i];
    nv[i + d] = (*rowfile_value)[i];
  }
  mem_free(rowfile_index);
  mem_free(rowfile_value);
  *rowfile_index = *l_index = ni;
  *rowfile_value = *l_value = nv;
  for (int s = 0; s <= laststep; ++s)
    if (lcol_start[s] != 0) lcol_start[s] += d;
  *growth *= double(nw) / (double(C) + 1.0);
  *lowmark = low + d;
  *cap = nw;
  detclock_charge(clock, uint64_t(laststep + 1) + 4 * uint64_t(C - 1 - low + 1) + 2);
}

// Prepares a factorization of the listed columns and takes the singleton pivots;
// lu_kernel_nucleus_setup continues with what is left active. Error returns leave the work block
// in k->own, to be freed by lu_kernel_release.
template <class V, class P>
int lu_kernel_setup(lu_kernel<V, P> *k, lu_lpview *lp, const int *list, int count, double tol, detclock *clock) {
  using T = lu_traits<V, P>;
  auto *f = static_cast<lufactor<V, P> *>(lp->factor);
  const int m = lp->m;
  k->f = f;
  k->lp = lp;
  k->list = list;
  k->count = count;
  // Some work arrays are indexed by row in one pass and by list position in another, so they take
  // the longer of the two lengths.
  k->n = std::max(m, count);
  k->clock = clock;
  // 1. Singleton order from the fill growth over the last updates.
  if (f->updates_at_factor != 0 && f->lu_nnz != 0) {
    // The two thresholds keep the order from flipping back and forth. With m 1000, lu_nnz 20000
    // and 50 updates, a net_fill of 19100 gives r = 1e-4 and changes nothing, while 19200 gives
    // 2e-4 and turns order 0 into 1.
    double r = (double(m) + f->net_fill - double(f->lu_nnz)) / double(f->lu_nnz) / double(f->updates_at_factor);
    if (f->singleton_order == 1 && r < 7.5e-5)
      f->singleton_order = 0;
    else if (f->singleton_order == 0 && r > 1.5e-4)
      f->singleton_order = 1;
  }
  // 2. Work arrays of the kernel, in one block of ints.
  const uint64_t n = uint64_t(k->n);
  uint64_t total = 0;
  // Position counts live in the record while the list is not longer than m.
  const uint64_t extra = count > m ? uint64_t(count) : 0;
  if (!mem_sum_sizes(&total, {{4, uint64_t(m)}, {4, uint64_t(count)}, {4, n}, {4, n}, {4, n}, {4, extra}}))
    return LU_NO_MEMORY;
  char *b = static_cast<char *>(mem_alloc(total ? size_t(total) : 1));
  if (!b) return LU_NO_MEMORY;
  k->own = b;
  // Sizes are rounded up to 16 bytes: 5 ints take 32. The pieces must be cut in the order and with
  // the lengths of the list passed to mem_sum_sizes.
  auto r16 = [](uint64_t x) { return (x * 4 + 15) / 16 * 16; };
  k->rdone = reinterpret_cast<int *>(b);
  b += r16(uint64_t(m));
  k->pdone = reinterpret_cast<int *>(b);
  b += r16(uint64_t(count));
  k->work1 = reinterpret_cast<int *>(b);
  b += r16(n);
  k->work2 = reinterpret_cast<int *>(b);
  b += r16(n);
  k->colmark = reinterpret_cast<int *>(b);
  b += r16(n);
  k->pcount = count > m ? reinterpret_cast<int *>(b) : f->row_pivot_step;
  // 3. Discard the current factorization.
  lu_discard_factor_t<V, P>(lp);
  // 4. Count.
  for (int r = 0; r < m; ++r) f->row_count[r] = 0;
  int64_t h = 0;
  for (int p = 0; p < count; ++p) {
    colref c = column_of(lp, list[p]);
    k->pcount[p] = int(c.len);
    for (int64_t e = 0; e < c.len; ++e) ++f->row_count[c.ind[e]];
    h += c.len;
  }
  // For a list shorter than m, pcount is the record's row_pivot_step with m entries; the ones
  // beyond the list are cleared.
  for (int p = count; p < m; ++p) k->pcount[p] = 0;
  detclock_charge(clock, uint64_t(m / 2) + 2 * uint64_t(h) + 3 * uint64_t(count) + n + 3);
  // 5.
  if (T::narrow && h > 2147483647) return LU_NO_MEMORY;
  k->h = h;
  f->basis_nnz = P(h);
  f->basis_nnz_now = P(h);
  // 6. Shared file: m + growth x h positions.
  const double g1 = lp->rowfile_growth;
  if (double(h) > std::trunc((9.223372036854776e18 - double(m)) / g1)) return LU_NO_MEMORY;
  const double cd = std::trunc(double(m) + g1 * double(h));
  // The size is worked out in double and tested before the cast, since converting an out-of-range
  // double to an integer is undefined. The negated comparison also rejects a NaN.
  if (!(cd < T::pos_max_d)) return LU_NO_MEMORY;
  const P C = P(cd);
  if (!f->rowfile_index || !f->rowfile_value || f->rowfile_capacity < C) {
    if (f->rowfile_index && f->rowfile_value && f->rowfile_room >= C) {
      // The arrays already hold the grown file.
      f->rowfile_capacity = C;
    } else {
      // The old contents are rebuilt, so both arrays are had anew, with a
      // quarter more room: the basis of a run gains entries as structural
      // columns replace slacks (ken-13: 44 k to 83 k positions over 24
      // factorizations, each of which took a fresh file), and a file that
      // grows in place keeps its pages. A failure keeps the old pair and
      // its capacity.
      const P R = C > T::pos_max - C / 4 ? T::pos_max : P(C + C / 4);
      // The index array has one entry more than the value array, as in lu_grow_rowfile.
      int *ni = lu_alloc<int>(int64_t(R) + 1);
      V *nv = ni ? lu_alloc<V>(R) : nullptr;
      if (!ni || !nv) {
        mem_free(&ni);
        mem_free(&nv);
        f->l_index = f->rowfile_index;
        f->l_value = f->rowfile_value;
        return LU_NO_MEMORY;
      }
      mem_free(&f->rowfile_index);
      mem_free(&f->rowfile_value);
      f->rowfile_index = ni;
      f->rowfile_value = nv;
      f->rowfile_capacity = C;
      f->rowfile_room = R;
    }
  }
  f->l_index = f->rowfile_index;
  f->l_value = f->rowfile_value;
  // 8. Row file.
  lu_build_row_file(f, lp, list, count, &k->rowend, k->pdone, k->rdone, clock);
  // 9. Singleton passes in the record's order.
  k->active = h;
  k->lowmark = f->rowfile_capacity - 1;
  k->npiv = 0;
  auto rowpass = [&]() -> int {
    // The row file takes m headers and h entries, and L at most h more. A growth of 2 gives at
    // least m + 2h positions, so the pass needs no room test. Below that the guarded pass checks
    // each column and may raise rowfile_growth.
    if (lp->rowfile_growth >= 2.0) {
      lu_row_singletons(k, tol);
      return 0;
    }
    return lu_row_singletons_guarded(k, tol, &lp->rowfile_growth);
  };
  int st = 0;
  if (f->singleton_order == 1) {
    lu_column_singletons(k, tol);
    // Both fields hold the running pivot total, not the pivots of one pass: 300 column steps
    // followed by 200 row steps are stored as 300 and 500.
    f->col_singleton_steps = k->npiv;
    st = rowpass();
    f->row_singleton_steps = k->npiv;
  } else {
    st = rowpass();
    f->row_singleton_steps = k->npiv;
    if (!st) lu_column_singletons(k, tol);
    f->col_singleton_steps = k->npiv;
  }
  if (st) return st;
  // 10.
  f->elimination_work = double(h - k->active);
  return 0;
}

// Builds the column file and the count buckets for the part the singleton passes left active. It
// needs pdone, rdone, the counts and the compacted rows of lu_kernel_setup. Only row indices are
// stored by column; the values stay in the row file.
template <class V, class P> int lu_kernel_nucleus_setup(lu_kernel<V, P> *k) {
  using T = lu_traits<V, P>;
  lufactor<V, P> *f = k->f;
  const lu_lpview *lp = k->lp;
  const int m = lp->m, n = k->n;
  // 11. Column file.
  const double g2 = lp->colfile_growth;
  if (double(k->active) >= std::trunc((9.223372036854776e18 - n + k->npiv) / g2)) return LU_NO_MEMORY;
  // Space for the active entries times the growth factor, plus one header slot for each position
  // that may still be active.
  const double ld = std::trunc(g2 * double(k->active + 1) + double(n - k->npiv));
  if (!(ld < T::pos_max_d)) return LU_NO_MEMORY;
  k->colcap = P(ld);
  k->colfile = lu_alloc<int>(int64_t(k->colcap) + 1);
  uint64_t total = 0;
  const uint64_t nn = uint64_t(n);
  if (!k->colfile ||
      !mem_sum_sizes(
          &total, {{sizeof(bucketnode), nn}, {sizeof(bucketnode), nn}, {4, nn + 3}, {4, nn + 3}, {sizeof(P), nn + 1}}))
    return LU_NO_MEMORY;
  char *b = static_cast<char *>(mem_alloc(size_t(total)));
  if (!b) return LU_NO_MEMORY;
  k->bucketmem = b;
  // Here r16 takes bytes, not ints as in lu_kernel_setup. The rounding also keeps colstart aligned
  // when P is wider than int.
  auto r16 = [](uint64_t x) { return (x + 15) / 16 * 16; };
  k->rnode = reinterpret_cast<bucketnode *>(b);
  b += r16(sizeof(bucketnode) * nn);
  k->cnode = reinterpret_cast<bucketnode *>(b);
  b += r16(sizeof(bucketnode) * nn);
  k->rhead = reinterpret_cast<int *>(b);
  b += r16(4 * (nn + 3));
  k->chead = reinterpret_cast<int *>(b);
  b += r16(4 * (nn + 3));
  k->colstart = reinterpret_cast<P *>(b);
  P w = 0;
  for (int p = 0; p < k->count; ++p) {
    if (k->pdone[p] || k->pcount[p] == 0) continue;
    colref c = column_of(lp, k->list[p]);
    // The header slot holds the list position, and colstart points behind it to the first row
    // index. Pivoted and empty columns are skipped, and their colstart is not set.
    k->colfile[w++] = p;
    k->colstart[p] = w;
    for (int64_t e = 0; e < c.len; ++e)
      if (!k->rdone[c.ind[e]]) k->colfile[w++] = c.ind[e];
  }
  k->colend = w;
  // The loop includes colcap itself, which is why the array was allocated with one more entry.
  for (P i = w; i <= k->colcap; ++i) k->colfile[i] = -1;
  detclock_charge(k->clock, 3 * uint64_t(w) + 4 * uint64_t(k->count) + 1);
  // 12. Buckets, then every active row starts with its largest entry.
  lu_bucket_build(m, k->rhead, k->chead, k->rnode, k->cnode, f->row_count, k->pcount, k->rdone, k->pdone, k->npiv, n,
                  k->count, k->clock);
  for (int r = 0; r < m; ++r) {
    if (k->rdone[r] || f->row_count[r] == 0) continue;
    const P s = f->row_start[r];
    P best = s;
    for (P i = s + 1; i < s + f->row_count[r]; ++i)
      if (lu_mag(f->rowfile_value[i]) > lu_mag(f->rowfile_value[best])) best = i;
    // Index and value are swapped together. The strict comparison above keeps the earliest of
    // equally large entries, and the counts used for the buckets do not change.
    if (best != s) {
      std::swap(f->rowfile_index[s], f->rowfile_index[best]);
      std::swap(f->rowfile_value[s], f->rowfile_value[best]);
    }
  }
  detclock_charge(k->clock, uint64_t(k->active) + 4 * uint64_t(m) + 1);
  for (int j = 0; j < n; ++j) k->colmark[j] = 0;
  return 0;
}

// Three blocks are owned by the kernel; the bucket arrays and colstart point into bucketmem and
// are therefore cleared, not freed.
template <class V, class P> void lu_kernel_release(lu_kernel<V, P> *k) {
  mem_free(&k->own);
  mem_free(&k->bucketmem);
  mem_free(&k->colfile);
  k->colstart = nullptr;
  k->rnode = k->cnode = nullptr;
  k->rhead = k->chead = nullptr;
}

#define LU_KERNEL_INST(V, P)                                                                                      \
  template void lu_build_row_file<V, P>(lufactor<V, P> *, const lu_lpview *, const int *, int, P *, int *, int *, \
                                        detclock *);                                                              \
  template void lu_column_singletons<V, P>(lu_kernel<V, P> *, double);                                            \
  template void lu_row_singletons<V, P>(lu_kernel<V, P> *, double);                                               \
  template int lu_row_singletons_guarded<V, P>(lu_kernel<V, P> *, double, double *);                              \
  template void lu_compact_active_rows<V, P>(lufactor<V, P> *, const int *, const int *, detclock *);             \
  template void lu_grow_rowfile<V, P>(P *, P *, int, int **, V **, int **, V **, P *, P, double *, detclock *);   \
  template int lu_kernel_setup<V, P>(lu_kernel<V, P> *, lu_lpview *, const int *, int, double, detclock *);       \
  template int lu_kernel_nucleus_setup<V, P>(lu_kernel<V, P> *);                                                  \
  template void lu_kernel_release<V, P>(lu_kernel<V, P> *);
// The template bodies are in this source file, so the functions used elsewhere need an
// instantiation for each variant; a new one has to be added to the list above.
LU_FOR_EACH_VARIANT(LU_KERNEL_INST)
