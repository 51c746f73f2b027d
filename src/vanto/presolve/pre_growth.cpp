// Growth of the presolve problem: per-column arrays made room for new
// columns, new empty columns, and the range pairs of parallel rows turned
// into ranged equality rows with a new range column each.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "presolve/pre_colgroup.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"

namespace {

// Makes room for new columns and fills them, either as empty columns or as range columns that
// merge two parallel inequality rows into one equality. pre_grow_columns picks a new capacity and
// enlarges the per-column arrays through pre_grow_array and pre_grow_names, while ncols stays as
// it is until the new columns are written. pre_range_pairs selects pairs, grows the arrays, pushes
// the undo records, removes the second rows, packs the column-wise copy, appends the range columns
// and finally rebuilds the row-wise copy. That order matters, since the appended entries must
// follow the packed ones and the row-wise copy is derived from the result.
constexpr int32_t MAX_COLS = 2147483647;
// Enough for the names written here: "Rg" with a ten-digit index and the closing zero takes 13
// bytes.
constexpr int64_t NAME_ROOM = 17;  // bytes reserved per new name

}  // namespace

// Returns the first free byte behind the names in the store. It takes the largest end instead of
// the last name's, so names need not lie in column order and null names are skipped. A
// three-letter name at offset 10 ends at 14, its closing zero included.
int64_t pre_name_end(char *const *names, int32_t n, const char *store) {
  int64_t used = 0;
  for (int32_t j = 0; j < n; ++j)
    if (names[j]) {
      const int64_t e = (names[j] - store) + int64_t(std::strlen(names[j])) + 1;
      if (e > used) used = e;
    }
  return used;
}

int pre_grow_names(char ***names, char **store, int64_t *store_size, int32_t used, int32_t old_cap, int32_t new_cap,
                   detclock *clock) {
  const int64_t filled = *store ? pre_name_end(*names, used, *store) : 0;
  // With 40 bytes filled and the capacity going from 10 to 14, 40 + 17 * 4 = 108 bytes are needed.
  // Without a store, only the pointer array grows.
  const int64_t need = filled + NAME_ROOM * (int64_t(new_cap) - old_cap);
  if (*store && need > *store_size) {
    std::memset(*store + filled, 0, size_t(*store_size - filled));
    char *old = *store;
    char *grown = static_cast<char *>(mem_realloc(old, size_t(need)));
    if (!grown) return VNTERR_NO_MEMORY;
    // The names point into the store, so each keeps its offset but gets the new base; otherwise a
    // moved block would leave them dangling.
    for (int32_t j = 0; j < used; ++j)
      if ((*names)[j]) (*names)[j] = grown + ((*names)[j] - old);
    *store = grown;
    *store_size = need;
  }
  if (pre_grow_array(names, used, old_cap, new_cap, clock)) return VNTERR_NO_MEMORY;
  // Null marks a slot without a name, which pre_name_end relies on to skip it.
  if (*names)
    for (int32_t j = used; j < new_cap; ++j) (*names)[j] = nullptr;
  return 0;
}

// Writes one name at *pos and moves *pos past its closing zero. The caller must have made room
// first: snprintf returns the full length even when it cuts the text, so *pos is right only if the
// name fitted.
void pre_write_name(char **names, char *store, int64_t store_size, int32_t j, int64_t *pos, const char *fmt,
                    long long v) {
  char *dst = store + *pos;
  const int len = std::snprintf(dst, size_t(store_size - *pos), fmt, v);
  names[j] = dst;
  *pos += len + 1;
}

// Resizes one array in place. A null array counts as an unused optional one and succeeds
// untouched. The spare slots from used to old_cap are zeroed, but those from old_cap on are left
// for the caller to fill. On failure *slot still holds the old block.
template <class T> int pre_grow_array(T **slot, int64_t used, int64_t old_cap, int64_t new_cap, detclock *clock) {
  // Keeps the byte count below half of the size_t range, so the product in the allocation cannot
  // wrap.
  if (new_cap < 0 || uint64_t(new_cap) > std::numeric_limits<size_t>::max() / sizeof(T) / 2) return VNTERR_NO_MEMORY;
  if (!*slot) return 0;
  for (int64_t k = used; k < old_cap; ++k) (*slot)[k] = T{};
  // A capacity of zero still asks for one element, which keeps a null result a clear sign of
  // failure.
  T *grown = static_cast<T *>(mem_realloc(*slot, size_t(new_cap < 1 ? 1 : new_cap) * sizeof(T)));
  if (!grown) return VNTERR_NO_MEMORY;
  *slot = grown;
  detclock_charge(clock, uint64_t(old_cap > used ? old_cap - used : 0) + 1);
  return 0;
}
// The template body lives in this source file, so other files can link only against the element
// types instantiated here.
template int pre_grow_array<int32_t>(int32_t **, int64_t, int64_t, int64_t, detclock *);
template int pre_grow_array<int64_t>(int64_t **, int64_t, int64_t, int64_t, detclock *);
template int pre_grow_array<double>(double **, int64_t, int64_t, int64_t, detclock *);
template int pre_grow_array<char>(char **, int64_t, int64_t, int64_t, detclock *);
template int pre_grow_array<unsigned char>(unsigned char **, int64_t, int64_t, int64_t, detclock *);
template int pre_grow_array<char *>(char ***, int64_t, int64_t, int64_t, detclock *);

namespace {
// Null until hooks are installed, so users must test a loaded pointer before the call.
std::atomic<decltype(pre_colgroup_hooks::group)> g_group{nullptr};
std::atomic<decltype(pre_colgroup_hooks::reserve)> g_reserve{nullptr};
std::atomic<decltype(pre_colgroup_hooks::release)> g_release{nullptr};
}  // namespace

void pre_set_colgroup_hooks(const pre_colgroup_hooks &h) {
  g_group.store(h.group);
  g_reserve.store(h.reserve);
  g_release.store(h.release);
}

pre_colgroup_hooks pre_get_colgroup_hooks() { return {g_group.load(), g_reserve.load(), g_release.load()}; }

// Ensures capacity for k more columns without adding them; ncols is unchanged. Column pointers may
// move, so callers must not hold on to them across the call.
int pre_grow_columns(presolvestate *ps, int32_t k, detclock *clock) {
  // Written as a subtraction because n + k could overflow; past this test the sum fits.
  if (MAX_COLS - ps->ncols < k) return VNTERR_LIMITS_TOO_BIG;
  const int32_t n = ps->ncols;
  if (n + k <= ps->col_cap) return 0;
  // The first guess adds half the row count, the second the full one. With 100 original columns
  // and 40 rows the guess is 120; if 125 are needed, the capacity becomes max(125, 140) = 140.
  int64_t cap = int64_t(ps->orig_struct_cols) + ps->nrows / 2;
  if (cap < int64_t(n) + k) cap = std::max(int64_t(n) + k, int64_t(ps->orig_struct_cols) + ps->nrows);
  if (cap > MAX_COLS) cap = MAX_COLS;
  // The relation store of the column grouping covers the new columns too.
  if (ps->agg_union) {
    // Loaded once, so the pointer tested is the pointer called.
    const auto reserve = g_reserve.load();
    if (reserve && reserve(ps->agg_union, int32_t(cap), clock)) return VNTERR_NO_MEMORY;
  }
  const int32_t old = ps->col_cap;
  // The chain stops at the first failure. Arrays grown by then keep their larger blocks while
  // col_cap keeps the old value, so the recorded capacity does not exceed their size. The start
  // arrays have one slot more than there are columns, for the closing position.
  bool ok = pre_grow_array(&ps->col_beg, n + 1, int64_t(old) + 1, cap + 1, clock) == 0 &&
            pre_grow_array(&ps->col_scratch, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->lb, n, old, cap, clock) == 0 && pre_grow_array(&ps->ub, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->obj, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->q_beg, n + 1, int64_t(old) + 1, cap + 1, clock) == 0 &&
            pre_grow_array(&ps->q_cnt, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->q_diag, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->ctype, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->col_status, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->col_end, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->col_len, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->col_locks, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->pass_col_flags, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->cycle_col_flags, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->pass_col_list, n, old, cap, clock) == 0 &&
            pre_grow_array(&ps->cycle_col_list, n, old, cap, clock) == 0;
  if (ok && cap > ps->row_cap) ok = pre_grow_array(&ps->pending_scratch, 0, 0, cap, clock) == 0;
  if (ok && ps->agg_work) {
    // The neutral value of this array is 1.0, so the zeros left by pre_grow_array are overwritten
    // from n on, not just from old.
    ok = pre_grow_array(&ps->agg_work, n, old, cap, clock) == 0;
    if (ok)
      for (int64_t j = n; j < cap; ++j) ps->agg_work[j] = 1.0;
  }
  if (ok)
    ok = pre_grow_names(&ps->col_names, &ps->col_name_store, &ps->col_name_store_size, n, old, int32_t(cap), clock) ==
         0;
  if (!ok) return VNTERR_NO_MEMORY;
  // New flag slots start unmarked.
  for (unsigned char *f : {ps->pass_col_flags, ps->cycle_col_flags})
    if (f) std::memset(f + old, 0, size_t(cap - old));
  // Starting at old is enough, as pre_grow_array has already zeroed the slots from n to old.
  if (ps->col_locks) std::memset(ps->col_locks + old, 0, sizeof(int32_t) * size_t(cap - old));
  ps->col_cap = int32_t(cap);
  return 0;
}

// Appends k columns without entries, all with the same type, cost and bounds. Rows and activity
// sums need no update because no entry refers to the new columns yet.
int pre_add_columns(presolvestate *ps, int32_t k, char type, detclock *clock, double cost, double lower, double upper) {
  const int32_t n = ps->ncols;
  if (MAX_COLS - n < k) return VNTERR_LIMITS_TOO_BIG;
  if (n + k > ps->col_cap) {
    // Saved first, since pre_grow_columns overwrites col_cap and the two arrays it does not cover
    // still have the old size.
    const int32_t old = ps->col_cap;
    if (int st = pre_grow_columns(ps, k, clock)) return st;
    if (pre_grow_array(&ps->removed_values, n, old, ps->col_cap, clock) ||
        pre_grow_array(&ps->tightened, n, old, ps->col_cap, clock))
      return VNTERR_NO_MEMORY;
    mem_free(&ps->col_map);
    mem_free(&ps->col_map_rev);
    mem_free(&ps->col_map_same);
    for (int32_t t = 0; t < ps->thread_count; ++t) {
      if (ps->thread_work_a) mem_free(&ps->thread_work_a[t]);
      if (ps->thread_work_b) mem_free(&ps->thread_work_b[t]);
    }
  }
  // New columns start and end where the last column ends, so the storage stays in column order and
  // later entries can be appended there.
  const int64_t h = n > 0 ? ps->col_end[n - 1] : 0;
  const int64_t qh = ps->q_beg && n > 0 ? ps->q_beg[n - 1] + ps->q_cnt[n - 1] : 0;
  int64_t name_at = ps->col_name_store ? pre_name_end(ps->col_names, n, ps->col_name_store) : 0;
  for (int32_t j = n; j < n + k; ++j) {
    ps->col_beg[j] = ps->col_end[j] = h;
    ps->obj[j] = cost;
    ps->lb[j] = lower;
    ps->ub[j] = upper;
    ps->col_scratch[j] = ps->col_len[j] = ps->col_status[j] = 0;
    // Default names count from one: the column with index 7 becomes "x8".
    if (ps->col_name_store)
      pre_write_name(ps->col_names, ps->col_name_store, ps->col_name_store_size, j, &name_at, "x%lld", j + 1LL);
    if (ps->removed_values) ps->removed_values[j] = PRE_REC_INF;
    if (ps->agg_work) ps->agg_work[j] = 1.0;
    if (ps->pass_col_flags) ps->pass_col_flags[j] = 0;
    if (ps->cycle_col_flags) ps->cycle_col_flags[j] = 0;
    if (ps->q_cnt) ps->q_cnt[j] = 0;
    if (ps->q_diag) ps->q_diag[j] = 0.0;
    if (ps->q_beg) ps->q_beg[j] = qh;
    if (ps->tightened) ps->tightened[j] = 0;
    if (ps->col_locks) ps->col_locks[j] = 0;
    if (ps->ctype) ps->ctype[j] = type;
  }
  ps->col_beg[n + k] = h;
  ps->ncols += k;
  ps->cols_added += k;
  if (type != 'C') ps->int_cols += k;
  detclock_charge(clock, 4 * uint64_t(k) + 1);
  return 0;
}

// Pushes the record that ties column u to row r as its slack. Slot 0 holds the row index, and the
// row's other live columns follow, scaled by factor. With factor -1, a row 2x + 3y and rhs 10 are
// stored as -2, -3 and 10, which gives u = 10 - 2x - 3y. A negative r yields a record with slot 0
// alone.
int pre_push_row_column_link(presolvestate *ps, int32_t r, int32_t u, detclock *clock, double factor) {
  int32_t n = 1;
  // Counts with the same test as the filling loop below, so the record has exactly the slots that
  // get written.
  if (r >= 0)
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p)
      if (ps->col_ind[p] != u && ps->col_len[ps->col_ind[p]] >= 1) ++n;
  reductionrec *rec = pre_alloc_reduction(ps, n);
  if (!rec) return VNTERR_NO_MEMORY;
  int32_t w = 0;
  rec->ind[w] = r;
  rec->val[w++] = 0.0;
  if (r >= 0)
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
      const int32_t j = ps->col_ind[p];
      if (j == u || ps->col_len[j] < 1) continue;
      rec->ind[w] = j;
      rec->val[w++] = factor * ps->row_val[p];
    }
  rec->kind = pre_kind::slack_column;
  rec->index = u;
  rec->count = w;
  // The right-hand side as it stands at this call; later changes to the row do not reach the
  // record.
  rec->value_a = r >= 0 ? ps->rhs[r] : 0.0;
  rec->value_b = rec->value_c = 0.0;
  rec->next = ps->red_stack;
  ps->red_stack = rec;
  detclock_charge(clock, 2 * uint64_t(n) + 1);
  return 0;
}

int pre_range_pairs(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  detclock *clock = env_clock(env);
  // Selection: a row serves in at most one pair.
  char *sense = static_cast<char *>(mem_alloc(size_t(ps->nrows > 0 ? ps->nrows : 1)));
  if (!sense) return VNTERR_NO_MEMORY;
  // A copy serves as the marker, with 'E' meaning taken or unsuitable. The real senses must
  // survive, because the range bounds below depend on them.
  std::memcpy(sense, ps->sense, size_t(ps->nrows));
  int32_t o = 0;
  for (int32_t t = 0; t < ps->pair_count; ++t) {
    const int32_t p = ps->pair_first[t], q = ps->pair_second[t];
    if (sense[p] == 'E' || sense[q] == 'E' || ps->row_len[p] < 1 || ps->row_len[q] < 1) continue;
    sense[p] = sense[q] = 'E';
    // Accepted pairs are packed to the front; o never passes t, so no unread pair is overwritten.
    ps->pair_first[o] = p;
    ps->pair_second[o] = q;
    ps->pair_ratio[o] = ps->pair_ratio[t];
    ++o;
  }
  mem_free(&sense);
  ps->pair_count = o;
  if (o == 0) return 0;
  if (int st = pre_grow_columns(ps, o, clock)) return st;
  const int32_t n0 = ps->ncols;
  for (int32_t t = 0; t < o; ++t) {
    const int32_t p = ps->pair_first[t], q = ps->pair_second[t], u = n0 + t;
    // Pushed while row p still lacks its range column and the row-wise copy is still the old one.
    if (int st = pre_push_row_column_link(ps, p, u, clock, -1.0)) return st;
    if (!ps->mip && pre_push_row_pair(ps, p, q, ps->pair_ratio[t])) return VNTERR_NO_MEMORY;
    if (int st = pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, q, 1))
      return st;
    if (ps->pending_state != PRE_LISTS_OFF) ps->cycle_row_flags[p] = 3;
    ps->row_status[q] = PRE_ROW_REMOVED;
  }
  // Column-wise copy packed without entries of removed rows; removed
  // columns keep no entries.
  int64_t w = 0;
  for (int32_t j = 0; j < n0; ++j) {
    // Both ends are read before col_beg[j] is overwritten. The packing works in place because
    // columns lie in index order, so w never overtakes the entry being read.
    const int64_t b = ps->col_beg[j], e = ps->col_end[j];
    ps->col_beg[j] = w;
    if (ps->col_len[j] >= 0)
      for (int64_t k = b; k < e; ++k)
        if (ps->row_len[ps->row_ind[k]] >= 0) {
          ps->row_ind[w] = ps->row_ind[k];
          ps->col_val[w++] = ps->col_val[k];
        }
    ps->col_end[j] = w;
    ps->col_scratch[j] = ps->col_len[j] > 0 ? ps->col_len[j] : 0;
  }
  // Each range column brings one entry, so o slots are needed behind the packed ones.
  if (w + o > ps->nz_cap && pre_reserve_entries(ps, w + o - ps->nz_cap)) return VNTERR_NO_MEMORY;
  // The range columns.
  int64_t name_at = ps->col_name_store ? pre_name_end(ps->col_names, n0, ps->col_name_store) : 0;
  for (int32_t t = 0; t < o; ++t) {
    const int32_t p = ps->pair_first[t], q = ps->pair_second[t], u = n0 + t;
    // Width of the range, signed. For x + y <= 10 paired with 2x + 2y >= 8 and ratio 0.5, v = 10 -
    // 4 = 6: the row becomes x + y + u = 10 with u in [0, 6], so x + y runs from 4 to 10. For a
    // 'G' row v takes the other sign and becomes the lower bound.
    const double v = ps->rhs[p] - ps->pair_ratio[t] * ps->rhs[q];
    ++ps->row_len[p];
    ps->col_beg[u] = w;
    ps->row_ind[w] = p;
    ps->col_val[w++] = 1.0;
    ps->col_end[u] = w;
    ps->col_len[u] = ps->col_scratch[u] = 1;
    if (ps->sense[p] == 'L') {
      ps->lb[u] = 0.0;
      ps->ub[u] = v;
      // The factor just above one pushes the sum outward to allow for rounding. min_act stays, as
      // the column's lower bound of zero adds nothing.
      ps->max_act[p] += v * 1.0000000000000002;
    } else {
      ps->lb[u] = v;
      ps->ub[u] = 0.0;
      ps->min_act[p] += v * 1.0000000000000002;
    }
    // Changed only after the sense has chosen the bounds above.
    ps->sense[p] = 'E';
    ps->obj[u] = 0.0;
    ps->col_status[u] = 0;
    if (ps->ctype) ps->ctype[u] = 'C';
    if (ps->col_locks) ps->col_locks[u] = 0;
    if (ps->q_diag) ps->q_diag[u] = 0.0;
    if (ps->q_beg) {
      ps->q_beg[u] = u > 0 ? ps->q_beg[u - 1] : 0;
      ps->q_cnt[u] = 0;
    }
    if (ps->col_name_store)
      pre_write_name(ps->col_names, ps->col_name_store, ps->col_name_store_size, u, &name_at, "Rg%lld", p);
    if (ps->pending_state != PRE_LISTS_OFF) {
      ps->pass_col_flags[u] = 0;
      ps->cycle_col_flags[u] = 3;
      ps->cycle_col_list[ps->cycle_col_live++] = u;
    }
  }
  ps->col_beg[n0 + o] = w;
  ps->cols_added += o;
  ps->ncols = n0 + o;
  // Row-wise copy from the column-wise one (the pair buffer holds the
  // counts; the pairs are spent).
  int32_t *counts = ps->pair_second;
  // The pairs have been read for the last time, so their buffer can be reused; it must hold nrows
  // counts.
  std::memset(counts, 0, sizeof(int32_t) * size_t(ps->nrows));
  for (int64_t k = 0; k < w; ++k) ++counts[ps->row_ind[k]];
  // Rebuilding from the columns brings the range entries into the rows and leaves out those of
  // removed rows; ncols must already include the new columns.
  pre_transpose_sparse(ps->nrows, ps->ncols, counts, ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, 0.0,
                       ps->row_beg, ps->row_end, ps->col_ind, ps->row_val, clock);
  detclock_charge(clock, 3 * uint64_t(w) + 4 * uint64_t(o) + 1);
  return 0;
}
