// The two copies of the presolve matrix: new empty rows, room for more
// entries, and compaction of both copies after many removals.
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "presolve/pre_parallel.h"

namespace {
// Largest magnitude treated as zero: entries of 1e-13 or less, of either sign, are left out when
// the copies are rebuilt.
constexpr double DROP = 1e-13;
}  // namespace

// The k rows go behind the last one as empty slots, all with the same sense and right-hand side.
// Capacity is secured before any row is written, so a failure leaves nrows as it was.
int pre_add_rows(presolvestate *ps, int32_t k, char sense, detclock *clock, double rhs) {
  const int32_t n = ps->nrows;
  // Summed in 64 bits, so that a count beyond the int32_t range is seen and refused instead of
  // wrapping.
  const int64_t e = int64_t(n) + k;
  if (e > 2147483647) return VNTERR_NO_MEMORY;
  if (ps->row_cap < e) {
    const int32_t old = ps->row_cap;
    auto grow = [&](auto **slot, int64_t extra = 0) {
      return pre_grow_array(slot, n + extra, old + extra, e + extra, clock) == 0;
    };
    // The scratch array serves rows and columns, so it follows the larger capacity: with row_cap
    // 100, col_cap 500 and e 120 it need not grow.
    const int64_t scratch = e > ps->col_cap ? e : ps->col_cap;
    const bool ok = grow(&ps->sense) && grow(&ps->rhs) && grow(&ps->row_status) && grow(&ps->row_beg, 1) &&
                    grow(&ps->row_end) && grow(&ps->row_len) && grow(&ps->max_act) && grow(&ps->min_act) &&
                    grow(&ps->min_inf) && grow(&ps->max_inf) && grow(&ps->row_int_len) && grow(&ps->pass_row_flags) &&
                    grow(&ps->cycle_row_flags) && grow(&ps->pass_row_list) && grow(&ps->cycle_row_list) &&
                    (scratch <= (old > ps->col_cap ? old : ps->col_cap) ||
                     pre_grow_array(&ps->pending_scratch, 0, 0, scratch, clock) == 0) &&
                    grow(&ps->pair_first) && grow(&ps->pair_second) && grow(&ps->pair_ratio) && grow(&ps->dual_lo) &&
                    grow(&ps->dual_hi) &&
                    pre_grow_names(&ps->row_names, &ps->row_name_store, &ps->row_name_store_size, n, old, int32_t(e),
                                   clock) == 0;
    if (!ok) return VNTERR_NO_MEMORY;
    // Raised only once every array has grown, so row_cap never promises more than the smallest of
    // them holds.
    ps->row_cap = int32_t(e);
  }
  // New rows start and end where the last row ends, so they take no room in the entry arrays.
  const int64_t at = n > 0 ? ps->row_end[n - 1] : 0;
  int64_t name_at = ps->row_name_store ? pre_name_end(ps->row_names, n, ps->row_name_store) : 0;
  for (int64_t i = n; i < e; ++i) {
    ps->row_beg[i] = ps->row_end[i] = at;
    ps->rhs[i] = rhs;
    ps->sense[i] = sense;
    ps->row_len[i] = ps->min_inf[i] = ps->max_inf[i] = ps->row_status[i] = 0;
    ps->max_act[i] = ps->min_act[i] = 0.0;
    if (ps->row_int_len) ps->row_int_len[i] = 0;
    if (ps->pass_row_flags) ps->pass_row_flags[i] = 0;
    if (ps->cycle_row_flags) ps->cycle_row_flags[i] = 0;
    if (ps->dual_lo) ps->dual_lo[i] = -1e20;
    if (ps->dual_hi) ps->dual_hi[i] = 1e20;
    // Default names count from 1: two rows added to five become c6 and c7.
    if (ps->row_name_store)
      pre_write_name(ps->row_names, ps->row_name_store, ps->row_name_store_size, int32_t(i), &name_at, "c%lld",
                     i + 1LL);
  }
  // There is one more start than there are rows, which is why row_beg grows with an extra element.
  ps->row_beg[e] = at;
  ps->nrows = int32_t(e);
  ps->rows_added += k;
  detclock_charge(clock, 4 * uint64_t(k) + 1);
  return 0;
}

// Both copies share nz_cap, so the one that reaches further decides. With the last column ending
// at 900, the last row at 950 and extra 100, all four arrays need 1050 places. The last row and
// column must end furthest in their copies.
int pre_reserve_entries(presolvestate *ps, int64_t extra) {
  int64_t b = ps->ncols > 0 ? ps->col_end[ps->ncols - 1] : 0;
  if (b < 0) b = 0;
  if (ps->nrows > 0 && ps->row_end[ps->nrows - 1] > b) b = ps->row_end[ps->nrows - 1];
  const int64_t need = b + extra;
  if (ps->nz_cap >= need) return 0;
  const bool ok = pre_grow_array(&ps->row_ind, ps->nz_cap, ps->nz_cap, need, nullptr) == 0 &&
                  pre_grow_array(&ps->col_val, ps->nz_cap, ps->nz_cap, need, nullptr) == 0 &&
                  pre_grow_array(&ps->col_ind, ps->nz_cap, ps->nz_cap, need, nullptr) == 0 &&
                  pre_grow_array(&ps->row_val, ps->nz_cap, ps->nz_cap, need, nullptr) == 0;
  if (!ok) return VNTERR_NO_MEMORY;
  ps->nz_cap = need;
  return 0;
}

// Rows are squeezed in place, the column copy is rebuilt from them, then the row copy is packed
// from the columns. Each pass reads only the copy it is not overwriting, apart from the first,
// whose write position never passes its read position.
int pre_compact_matrix(presolvestate *ps, detclock *clock) {
  const int32_t m = ps->nrows, n = ps->ncols;
  // At least one element is requested, so that a problem without rows is not mistaken for a failed
  // allocation.
  int32_t *kept = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(m > 0 ? m : 1)));
  if (!kept) return VNTERR_NO_MEMORY;
  uint64_t work = 1;
  for (int32_t j = 0; j < n; ++j) ps->col_scratch[j] = 0;
  // Rows compacted in place.
  for (int32_t i = 0; i < m; ++i) {
    const int64_t b = ps->row_beg[i];
    // The slot is emptied but row_len stays untouched, so a negative value survives.
    if (ps->row_len[i] < 1) {
      ps->row_end[i] = b;
      kept[i] = 0;
      continue;
    }
    int64_t w = b;
    int32_t ints = 0;
    for (int64_t k = b; k < ps->row_end[i]; ++k) {
      const int32_t j = ps->col_ind[k];
      const double a = ps->row_val[k];
      // A column with no positive length loses its entries here; col_len must therefore keep its
      // old values until this pass is over.
      if (ps->col_len[j] <= 0 || !(a > DROP || a < -DROP)) continue;
      ps->col_ind[w] = j;
      ps->row_val[w++] = a;
      ++ps->col_scratch[j];
      if (ps->ctype && ps->ctype[j] != 'C' && ps->ctype[j] != 'c') ++ints;
    }
    work += uint64_t(ps->row_end[i] - b);
    kept[i] = int32_t(w - b);
    ps->row_len[i] = kept[i];
    if (ps->row_int_len) ps->row_int_len[i] = ints;
    ps->row_end[i] = w;
  }
  // Column starts from the counts; the column copy from the rows.
  int64_t pos = 0;
  // col_end starts as the fill position and ends as the true end. Counts 2, 0, 3 give starts 0, 2,
  // 2 and a final start of 5.
  for (int32_t j = 0; j < n; ++j) {
    ps->col_beg[j] = pos;
    ps->col_end[j] = pos;
    pos += ps->col_scratch[j];
  }
  ps->col_beg[n] = pos;
  // Rows are visited in ascending order, so each column lists its entries by ascending row.
  for (int32_t i = 0; i < m; ++i)
    for (int64_t k = ps->row_beg[i]; k < ps->row_end[i]; ++k) {
      const int32_t j = ps->col_ind[k];
      const int64_t at = ps->col_end[j]++;
      ps->row_ind[at] = i;
      ps->col_val[at] = ps->row_val[k];
    }
  // Negative lengths are kept as they are; the others take the new counts.
  for (int32_t j = 0; j < n; ++j)
    if (ps->col_len[j] >= 0) ps->col_len[j] = ps->col_scratch[j];
  // Row copy again from the columns, packed from position 0 in row order.
  int64_t at = 0;
  // The old row positions can be overwritten now, since the column copy holds every surviving
  // entry.
  for (int32_t i = 0; i < m; ++i) {
    ps->row_beg[i] = ps->row_end[i] = at;
    at += kept[i];
  }
  if (m > 0) ps->row_beg[m] = at;
  int64_t placed = 0;
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = ps->col_beg[j]; k < ps->col_end[j]; ++k) {
      const double a = ps->col_val[k];
      if (!(a > DROP || a < -DROP)) continue;
      const int32_t i = ps->row_ind[k];
      ps->col_ind[ps->row_end[i]] = j;
      ps->row_val[ps->row_end[i]++] = a;
      ++placed;
    }
  if (placed < at) {
    int64_t s = 0;
    for (int32_t i = 0; i < m; ++i) {
      ps->row_beg[i] = s;
      s += kept[i];
    }
  }
  work += 4 * uint64_t(placed) + uint64_t(m) + uint64_t(n);
  detclock_charge(clock, work);
  mem_free(&kept);
  return 0;
}
