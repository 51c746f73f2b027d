// Marks on the pending lists of the presolve: the rows and columns changed
// since a pass (or a cycle) last looked at them, so that the next one looks
// only there.
// Two generations: the pass lists (flags 0 not listed, 1 listed, 2 marked
// during the pass) and the cycle lists (0 never listed, 1 listed earlier,
// 2 listed for the current or coming cycle, 3 marked during the cycle).
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

// One list of the current generation: flags, entries and the live count.
struct pending_list {
  unsigned char *flags;
  int32_t *list;
  // Points into the presolve state, so an append through a copy of this struct still advances the
  // shared count.
  int32_t *live;
};

// Marks one vector: appended once between two turn-overs, flag raised to
// the generation's "marked" value.
inline void mark(const pending_list &l, int32_t k, unsigned char listed, unsigned char marked) {
  // A flag below the listed value means the vector is not yet in this generation's list. Raising
  // the flag afterwards stops a second append, so the entries stay distinct.
  if (l.flags[k] < listed) l.list[(*l.live)++] = k;
  l.flags[k] = marked;
}

pending_list col_list(presolvestate *rec) {
  // Any state other than 1 selects the cycle lists; the caller has to rule out the off state
  // first.
  if (rec->pending_state == 1) return {rec->pass_col_flags, rec->pass_col_list, &rec->pass_col_live};
  return {rec->cycle_col_flags, rec->cycle_col_list, &rec->cycle_col_live};
}
pending_list row_list(presolvestate *rec) {
  if (rec->pending_state == 1) return {rec->pass_row_flags, rec->pass_row_list, &rec->pass_row_live};
  return {rec->cycle_row_flags, rec->cycle_row_list, &rec->cycle_row_live};
}

template <class T> bool alloc_into(T *&p, int64_t n) {
  // An existing buffer is kept as it is, without a check of its size, and n < 1 still yields one
  // element.
  if (!p) p = static_cast<T *>(mem_alloc(size_t(n < 1 ? 1 : n) * sizeof(T)));
  return p != nullptr;
}

}  // namespace

int pre_alloc_pending_lists(vntenv *env, presolvestate *rec) {
  // With the option off or a tiny model, nothing is allocated, the state is left alone and the
  // call still succeeds.
  if (!env->gen->PRESOLVE_PENDING_LISTS || rec->ncols <= 9 || rec->nrows <= 9) return 0;
  // The arrays span the capacities rather than the current counts, so columns and rows added later
  // within them already have a flag of 0.
  const int32_t C = rec->col_cap, R = rec->row_cap;
  const bool ok = alloc_into(rec->pass_col_flags, C) && alloc_into(rec->pass_row_flags, R) &&
                  alloc_into(rec->cycle_col_flags, C) && alloc_into(rec->cycle_row_flags, R) &&
                  alloc_into(rec->pass_col_list, C) && alloc_into(rec->pass_row_list, R) &&
                  alloc_into(rec->cycle_col_list, C) && alloc_into(rec->cycle_row_list, R) &&
                  alloc_into(rec->pending_scratch, C > R ? C : R);
  // Buffers obtained before the failure stay in rec, where pre_free_pending_lists can release
  // them.
  if (!ok) return VNTERR_NO_MEMORY;
  const int32_t n = rec->ncols, m = rec->nrows;
  // At the start everything counts as changed: the lists hold the identity and the first n or m
  // entries are live. Slots beyond them have flag 0 and are overwritten by later appends.
  for (int32_t j = 0; j < C; ++j) {
    rec->pass_col_flags[j] = j < n ? 1 : 0;
    rec->cycle_col_flags[j] = j < n ? 2 : 0;
    rec->pass_col_list[j] = rec->cycle_col_list[j] = j;
  }
  for (int32_t i = 0; i < R; ++i) {
    rec->pass_row_flags[i] = i < m ? 1 : 0;
    rec->cycle_row_flags[i] = i < m ? 2 : 0;
    rec->pass_row_list[i] = rec->cycle_row_list[i] = i;
  }
  rec->pass_col_snapshot = rec->pass_col_live = rec->cycle_col_snapshot = rec->cycle_col_live = n;
  rec->pass_row_snapshot = rec->pass_row_live = rec->cycle_row_snapshot = rec->cycle_row_live = m;
  rec->pending_state = PRE_LISTS_PASS;
  env_charge(env, 4 * (uint64_t(C) + uint64_t(R)) + 2);
  return 0;
}

void pre_free_pending_lists(presolvestate *rec) {
  // Switched off along with the arrays, because marking and gathering test this state before they
  // touch a list.
  rec->pending_state = PRE_LISTS_OFF;
  mem_free(&rec->pass_col_flags);
  mem_free(&rec->pass_row_flags);
  mem_free(&rec->cycle_col_flags);
  mem_free(&rec->cycle_row_flags);
  mem_free(&rec->pass_col_list);
  mem_free(&rec->pass_row_list);
  mem_free(&rec->cycle_col_list);
  mem_free(&rec->cycle_row_list);
  mem_free(&rec->pending_scratch);
}

// A changed column marks the rows it meets, a changed row its columns, and the vector itself joins
// them unless skipself is set. Neighbours with a negative length are removed and are passed over,
// while empty ones with length 0 are still marked.
void pre_mark_modified(presolvestate *rec, int index, int colflag, int skipself, detclock *clock) {
  if (rec->pending_state == 0) return;
  const unsigned char listed = rec->pending_state == 1 ? 1 : 2;
  const unsigned char marked = listed + 1;
  const pending_list cols = col_list(rec), rows = row_list(rec);
  uint64_t work = 1;
  if (colflag) {
    for (int64_t k = rec->col_beg[index]; k < rec->col_end[index]; ++k) {
      const int32_t i = rec->row_ind[k];
      if (rec->row_len[i] >= 0) mark(rows, i, listed, marked);
    }
    work += 3 * uint64_t(rec->col_end[index] - rec->col_beg[index]);
    if (!skipself) mark(cols, index, listed, marked);
    // Columns tied to this one through q_ind share no row with it necessarily, so the row loop
    // alone would not lead to them.
    if (rec->q_beg && rec->q_cnt[index] > 0) {
      const int64_t b = rec->q_beg[index], e = b + rec->q_cnt[index];
      for (int64_t k = b; k < e; ++k) {
        const int32_t p = rec->q_ind[k];
        if (rec->col_len[p] >= 0) mark(cols, p, listed, marked);
      }
      work += 3 * uint64_t(e - b) + 1;
    }
  } else {
    for (int64_t k = rec->row_beg[index]; k < rec->row_end[index]; ++k) {
      const int32_t j = rec->col_ind[k];
      if (rec->col_len[j] >= 0) mark(cols, j, listed, marked);
    }
    work += 3 * uint64_t(rec->row_end[index] - rec->row_beg[index]);
    if (!skipself) mark(rows, index, listed, marked);
  }
  detclock_charge(clock, work + 1);
}

// Only entries in rows with a positive length count; a column without any yields 0.
double pre_column_max_abs(const presolvestate *rec, int32_t j, detclock *clock) {
  double big = 0.0;
  for (int64_t k = rec->col_beg[j]; k < rec->col_end[j]; ++k)
    if (rec->row_len[rec->row_ind[k]] > 0) big = std::fmax(big, std::fabs(rec->col_val[k]));
  detclock_charge(clock, 3 * uint64_t(rec->col_end[j] - rec->col_beg[j]) + 1);
  return big;
}

// Returns the columns to look at in pending_scratch, each once. With list_mode false the count of
// 0 means that the lists do not apply; with it true, 0 means that no active column was found.
int32_t pre_gather_list_columns(presolvestate *rec, bool with_columns, bool *list_mode, detclock *clock) {
  *list_mode = false;
  if (rec->pending_state == PRE_LISTS_OFF) return 0;
  const bool pass = rec->pending_state == PRE_LISTS_PASS;
  const int32_t *rows = pass ? rec->pass_row_list : rec->cycle_row_list;
  const int32_t *cols = pass ? rec->pass_col_list : rec->cycle_col_list;
  // The snapshot counts are used, not the live ones, so entries appended after the snapshot wait
  // for a later one.
  const int32_t nr = pass ? rec->pass_row_snapshot : rec->cycle_row_snapshot;
  const int32_t nc = with_columns ? (pass ? rec->pass_col_snapshot : rec->cycle_col_snapshot) : 0;
  const int32_t m = rec->nrows - rec->sep_added, n = rec->ncols - rec->sep_added;
  // The list only pays if it is short. With m = 100 it is given up from 20 rows on, and for m
  // below 5 the quotient is 0, so it is never used.
  if (nr >= m / 5) return 0;
  // An upper estimate of the columns to gather, since one that meets several listed rows is
  // counted each time.
  int64_t sum = nc;
  for (int32_t k = 0; k < nr; ++k)
    if (rec->row_len[rows[k]] > 0) sum += rec->row_len[rows[k]];
  detclock_charge(clock, uint64_t(nr) + 1);
  if (sum >= n / 3) return 0;
  int32_t *out = rec->pending_scratch;
  int32_t count = 0;
  // A gathered column is marked by moving its length below every real one
  // for the time of the gathering.
  const int32_t shift = rec->nrows + 10;
  // A real length is at most nrows, so after the shift it is negative and the first test turns
  // away repeats as well as removed columns. With nrows = 100, a length of 7 becomes -103 until
  // the end.
  auto take = [&](int32_t j) {
    if (rec->col_len[j] < 0) return;
    out[count++] = j;
    rec->col_len[j] -= shift;
  };
  for (int32_t k = 0; k < nc; ++k) take(cols[k]);
  uint64_t work = uint64_t(nc) + 1;
  for (int32_t k = 0; k < nr; ++k) {
    const int32_t i = rows[k];
    if (rec->row_len[i] < 0) continue;
    for (int64_t p = rec->row_beg[i]; p < rec->row_end[i]; ++p) take(rec->col_ind[p]);
    work += uint64_t(rec->row_end[i] - rec->row_beg[i]) + 1;
  }
  // The lengths must be restored before anyone else reads them, as a shifted column looks removed.
  for (int32_t k = 0; k < count; ++k) rec->col_len[out[k]] += shift;
  detclock_charge(clock, work + uint64_t(count));
  *list_mode = true;
  return count;
}
