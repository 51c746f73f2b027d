// In-place changes of a problem: coefficients, objective and its sense,
// right-hand sides, ranges, senses and bounds. Changes of stored items keep
// the start values consistent and call the invalidation hub; changes of
// pending items are made in the addition cache.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/mem.h"
#include "base/msg.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_copy.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"

namespace {

// Scale factors are 1.0 while the problem is unscaled. A stored coefficient is the caller's value
// divided by both factors, an objective or right-hand-side entry is divided by its one factor, and
// a bound is multiplied by the column factor. With row factor 4 and column factor 2, coefficient
// 24 is stored as 3, right-hand side 8 as 2 and bound 5 as 10.
double row_factor(const lpdata *d, int32_t i) { return d->rowscale ? d->rowscale[i] : 1.0; }
double col_factor(const lpdata *d, int32_t j) { return d->colscale ? d->colscale[j] : 1.0; }

// Sign of a start slack relative to rhs - activity: -1 for 'G' rows.
double slack_sign(char s) { return s == 'G' ? -1.0 : 1.0; }

// The end is taken as a maximum over all columns, so it holds even if the last column is not the
// one stored furthest back. Without columns it is 0.
int64_t max_structural_end(const lpdata *d) {
  int64_t e = 0;
  for (int32_t j = 0; j < d->ncols; ++j) e = std::max(e, d->matbeg[j] + d->matcnt[j]);
  return e;
}

// Counts stored rows only; ranged rows still in the addition cache are not included.
int32_t ranged_rows(const lpdata *d) {
  int32_t n = 0;
  for (int32_t i = 0; i < d->nrows; ++i) n += d->sense[i] == 'R';
  return n;
}

// Room for `ranged` range columns behind the structural data, and the range
// array; 0 or the growth status. Changes no content.
int room_for_ranges(vntenv *env, vntlp *lp, int32_t ranged) {
  // Each ranged row takes one extra column and one extra matrix entry. With 10 columns, entries
  // ending at 40 and 3 ranged rows, colspace must reach 13 and nzspace 43.
  lpdata *d = lp->lpdata;
  int64_t nz = max_structural_end(d) + ranged;
  if (int64_t(d->ncols) + ranged > d->colspace || nz > d->nzspace) {
    int st = rw_expand_row_storage(env, lp, int64_t(d->ncols) + ranged, d->nrows, nz > 0 ? nz : 1, 0, 0, 1);
    if (st) return st;
    // The growth call works through lp, so the data pointer is fetched again before use. Callers
    // that go on using their own pointer do the same.
    d = lp->lpdata;
  }
  if (!d->rngval) {
    // Sized by the allocated row space, not the current row count, and zeroed, so a row without a
    // given value has range 0.
    d->rngval = static_cast<double *>(mem_calloc(size_t(d->rowspace), sizeof(double)));
    if (!d->rngval) return VNTERR_NO_MEMORY;
  }
  return 0;
}

// Status of a nonbasic variable brought in line with its bounds.
int32_t status_for_bounds(int32_t st, double lb, double ub) {
  // A basic variable keeps its status whatever its bounds. The test for two infinite bounds comes
  // first, so the later switches always land on a finite bound: at lower with bounds -infinity and
  // 5 becomes at upper, and free with lower bound 0 becomes at lower.
  if (st == VSTAT_BASIC) return st;
  if (lb <= -PROB_INFBOUND && ub >= PROB_INFBOUND) return VSTAT_FREE;
  if (lb <= -PROB_INFBOUND && st == VSTAT_LOWER) return VSTAT_UPPER;
  if (st == VSTAT_UPPER && ub >= PROB_INFBOUND) return VSTAT_LOWER;
  if (st == VSTAT_FREE) return lb > -PROB_INFBOUND ? VSTAT_LOWER : VSTAT_UPPER;
  return st;
}

// After the range columns were rebuilt: statuses of the range columns.
void range_statuses(vntlp *lp) {
  // Range columns sit behind the structural ones, at ncols up to ncolsext-1. This must follow
  // prob_build_range_columns, since it reads the bounds and the column count that the rebuild
  // leaves.
  lpdata *d = lp->lpdata;
  if (!lp->soln || !lp->soln->varstat) return;
  for (int32_t k = d->ncols; k < d->ncolsext; ++k) {
    int32_t &s = lp->soln->varstat[k];
    if (s == VSTAT_BASIC) continue;
    if (d->lb[k] <= -PROB_INFBOUND && d->ub[k] >= PROB_INFBOUND)
      s = VSTAT_FREE;
    else if (d->lb[k] <= -PROB_INFBOUND && s == VSTAT_LOWER)
      s = VSTAT_UPPER;
    else if (s == VSTAT_UPPER && d->ub[k] >= PROB_INFBOUND)
      s = VSTAT_LOWER;
  }
}

// The matrix coefficient (i, j) of stored row and column; the caller has
// checked the indices. 0 or 1001.
int set_stored_coef(vntenv *env, vntlp *lp, int32_t i, int32_t j, double v) {
  lpdata *d = lp->lpdata;
  int found = 0;
  int64_t pos = 0;
  rw_find_row_in_column(d, i, j, &found, &pos, env_clock(env));
  // The caller's value is brought to the stored scale before it is compared or written: 24 with
  // factors 4 and 2 becomes 3.
  double nv = v / (row_factor(d, i) * col_factor(d, j));
  double delta;
  if (!found) {
    addcache *c = d->cache;
    // An entry absent from the stored matrix may still wait in the addition cache, so even a zero
    // goes there when the cache holds entries. The cache is given the unscaled v. Only a zero with
    // no pending entries falls through, and then the change is 0.
    if (v != 0.0 || (c && c->nnz > 0)) return prob_cache_add_coefs(env, lp, 1, &i, &j, &v);
    delta = 0.0;
  } else {
    delta = (nv == 0.0 ? 0.0 : nv) - d->matval[pos];
  }
  // A nonbasic column is not part of the basis matrix, so changing one of its coefficients leaves
  // that matrix intact and the milder kind of invalidation is enough. Without a recorded status
  // the full kind is used.
  bool keepbasis = lp->soln && lp->soln->varstat && lp->soln->varstat[j] != VSTAT_BASIC;
  prob_invalidate(env, lp, keepbasis ? CHANGE_COEFS_KEEP_BASIS : CHANGE_COEFS);
  if (found) {
    if (nv != 0.0) {
      d->matval[pos] = nv;
    } else {
      // A zero is not stored: later entries move down one place, which keeps their order, and the
      // column start stays fixed. In a column starting at 10 with 4 entries, removing position 11
      // moves 12 and 13 to 11 and 12, and leaves count 3 and end 13.
      int64_t end = d->matbeg[j] + d->matcnt[j];
      for (int64_t p = pos + 1; p < end; ++p) {
        d->matind[p - 1] = d->matind[p];
        d->matval[p - 1] = d->matval[p];
      }
      --d->matcnt[j];
      if (d->matend) d->matend[j] = d->matbeg[j] + d->matcnt[j];
    }
  }
  if (lpbasis *b = lp->basis) {
    // The row activity moves by delta times the start value of the column, and the slack moves
    // against it. With delta 2 and xstart 3 the slack of an 'L' row falls by 6 and that of a 'G'
    // row rises by 6.
    if (b->slackstart && b->xstart) b->slackstart[i] -= slack_sign(d->sense[i]) * delta * b->xstart[j];
    // The reduced cost follows the dual in the same way: delta 2, pistart 4 and objsen 1 lower
    // djstart by 8.
    if (b->djstart && b->pistart) b->djstart[j] -= d->objsen * delta * b->pistart[i];
  }
  return 0;
}

// Routes one change by position: row -1 is the objective, column -1 the right-hand side, column -2
// the range value, the rest is matrix. The position must have been checked before, because indices
// at or above the stored count are used directly as cache offsets: with 10 stored columns, column
// 12 is cache slot 2.
int chgcoef_apply(vntenv *env, vntlp *lp, int32_t i, int32_t j, double v) {
  lpdata *d = lp->lpdata;
  addcache *c = d->cache;
  if (i == -1) {
    // The objective row has neither a right-hand side nor a range value, and the test also keeps a
    // negative j from being used as an array index below.
    if (j < 0) return VNTERR_NO_RHS_IN_OBJ;
    if (j >= d->ncols) {
      c->obj[j - d->ncols] = v;
      return 0;
    }
    double nv = v / col_factor(d, j);
    prob_invalidate(env, lp, CHANGE_OBJ_COEF);
    // The start value is corrected before d->obj[j] is overwritten, because the step needs the old
    // coefficient.
    if (lp->basis && lp->basis->djstart) lp->basis->djstart[j] += d->objsen * (nv - d->obj[j]);
    d->obj[j] = nv;
    return 0;
  }
  if (j == -1) {
    if (i >= d->nrows) {
      c->rhs[i - d->nrows] = v;
      return 0;
    }
    double nv = v / row_factor(d, i);
    prob_invalidate(env, lp, CHANGE_RHS_COEF);
    // The slack follows the right-hand side: raising it by 2 adds 2 to the slack of an 'L' row and
    // takes 2 from that of a 'G' row.
    if (lp->basis && lp->basis->slackstart) lp->basis->slackstart[i] += slack_sign(d->sense[i]) * (nv - d->rhs[i]);
    d->rhs[i] = nv;
    return 0;
  }
  if (j == -2) {
    // A row that is not ranged is refused before anything is written,
    // pending or stored alike.
    if (i >= d->nrows) {
      if (c->sense[i - d->nrows] != 'R') return VNTERR_NO_RNGVAL;
      c->rngval[i - d->nrows] = v;
      c->rngseen = 1;
      return 0;
    }
    if (d->sense[i] != 'R' || !d->rngval) return VNTERR_NO_RNGVAL;
    prob_invalidate(env, lp, CHANGE_RANGE_COEF);
    d->rngval[i] = v;
    // The range columns are rebuilt from the new value first; only then can the statuses be
    // matched to their bounds.
    prob_build_range_columns(lp, env_clock(env));
    range_statuses(lp);
    return 0;
  }
  // The direct path needs both the row and the column in the stored data. If either is pending,
  // the coefficient goes to the addition cache as the caller gave it, unscaled.
  if (i < d->nrows && j < d->ncols) {
    int st = set_stored_coef(env, lp, i, j, v);
    // A matrix without entries is unscaled and scaled afresh when it gets some.
    if (!st && v == 0.0) prob_unscale_if_empty(env, lp);
    return st;
  }
  return prob_cache_add_coefs(env, lp, 1, &i, &j, &v);
}

// A count of 0 returns 0 before the arrays are looked at, so they may be null then. Callers must
// test cnt again, since a status of 0 alone does not mean there is work to do.
int list_frame(vntenv *env, vntlp *lp, int cnt, const void *ind, const void *vals) {
  if (int st = env_check_handles_unfixed(env, lp)) return st;
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  if (cnt == 0) return 0;
  if (!ind || !vals) return VNTERR_NULL_POINTER;
  return 0;
}

// Index check and NaN values (always) and, with the data check on, repeats
// and infinite values.
int check_list(vntenv *env, int kind, int32_t dim, int cnt, const int32_t *ind, const double *vals) {
  int st = prob_datacheck_on(env) ? prob_check_index_list(env, kind, dim, cnt, ind)
                                  : prob_check_index_range(env, kind, dim, cnt, ind);
  // Values are looked at only once the indices have passed. A sense change has no values and
  // passes null.
  if (!st && vals) st = prob_check_values(env, prob_datacheck_on(env), cnt, vals);
  return st;
}

}  // namespace

// The value is checked before the position, so a call that is wrong in both returns the code of
// the value.
int prob_chgcoef(vntenv *env, vntlp *lp, int i, int j, double v) {
  if (int st = env_check_handles_unfixed(env, lp)) return st;
  if (int st = prob_check_values(env, prob_datacheck_on(env), 1, &v)) return st;
  prob_pool_stale(env, lp, 1);
  if (int st = prob_check_coef_position(env, "VNTchgcoef", lp, i, j)) return st;
  return chgcoef_apply(env, lp, i, j, v);
}

int prob_chgcoeflist(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *rows, const int32_t *cols,
                     const double *vals) {
  if (int st = env_check_handles_unfixed(env, lp)) return st;
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  if (cnt == 0) return 0;
  if (!rows || !cols || !vals) return VNTERR_NULL_POINTER;
  if (int st = prob_check_values(env, prob_datacheck_on(env), cnt, vals)) return st;
  prob_pool_stale(env, lp, 1);
  int32_t m = prob_num_rows(lp), n = prob_num_cols(lp);
  // Lists of one or two entries accept the special positions of a single change (row -1, columns
  // -1 and -2). Longer lists go through the plain row and column range checks and can only name
  // matrix coefficients.
  if (cnt <= 2) {
    if (cnt == 2 && rows[0] == rows[1] && cols[0] == cols[1]) return VNTERR_DUP_ENTRY;
    // Both positions are checked before the first change is applied, so a bad second position
    // leaves the first coefficient as it was.
    for (int64_t k = 0; k < cnt; ++k)
      if (int st = prob_check_coef_position(env, "VNTchgcoeflist", lp, rows[k], cols[k])) return st;
    for (int64_t k = 0; k < cnt; ++k)
      if (int st = chgcoef_apply(env, lp, rows[k], cols[k], vals[k])) return st;
    return 0;
  }
  if (int st = prob_check_index_range(env, 'r', m, cnt, rows)) return st;
  if (int st = prob_check_index_range(env, 'c', n, cnt, cols)) return st;
  int64_t *key = mem_alloc_n<int64_t>(cnt);
  if (!key) return VNTERR_NO_MEMORY;
  // Column times row count plus row gives each position its own number, since the checks above
  // keep every row below m; with m = 100, row 7 of column 3 gives 307. The product is formed in 64
  // bits so that large problems do not overflow. After sorting, equal positions are neighbours.
  for (int64_t k = 0; k < cnt; ++k) key[k] = int64_t(cols[k]) * m + rows[k];
  std::sort(key, key + cnt);
  bool dup = std::adjacent_find(key, key + cnt) != key + cnt;
  mem_free(&key);
  env_charge(env, uint64_t(cnt) * 3 + 1);
  if (dup) return VNTERR_DUP_ENTRY;
  // Each triplet goes through the single-coefficient change, so the start
  // values are corrected whatever the length of the list.
  for (int64_t k = 0; k < cnt; ++k)
    if (int st = chgcoef_apply(env, lp, rows[k], cols[k], vals[k])) return st;
  return 0;
}

namespace {

int chgobj_body(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals) {
  if (int st = list_frame(env, lp, cnt, ind, vals); st || cnt == 0) return st;
  if (int st = check_list(env, 'c', prob_num_cols(lp), cnt, ind, vals)) return st;
  prob_pool_stale(env, lp, 2);
  // The hook of a kept presolved model sees the caller's unscaled list before any coefficient is
  // written. If it fails, the objective is still unchanged.
  if (lp->presolve && prob_hooks_get().keep_chgobj)
    if (int st = prob_hooks_get().keep_chgobj(env, lp, cnt, ind, vals)) return st;
  lpdata *d = lp->lpdata;
  bool first = true;
  for (int k = 0; k < cnt; ++k) {
    int32_t j = ind[k];
    if (j >= d->ncols) {
      d->cache->obj[j - d->ncols] = vals[k];
      continue;
    }
    // Invalidation happens once, at the first stored column. A list that names pending columns
    // only never triggers it.
    if (first) prob_invalidate(env, lp, CHANGE_OBJ);
    first = false;
    double nv = vals[k] / col_factor(d, j);
    // Each step uses the current coefficient as the old one, so a column listed twice, possible
    // with the data check off, still adds up: 5 to 7 to 6 gives +2 and -1, together +1.
    if (lp->basis && lp->basis->djstart) lp->basis->djstart[j] += d->objsen * (nv - d->obj[j]);
    d->obj[j] = nv;
  }
  env_charge(env, uint64_t(cnt) * 3 + 1);
  return 0;
}

// Works as chgobj_body does, with rows for columns: pending rows are written to the cache
// unscaled, stored ones are divided by the row factor and carry their start slack along.
int chgrhs_body(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals) {
  if (int st = list_frame(env, lp, cnt, ind, vals); st || cnt == 0) return st;
  if (int st = check_list(env, 'r', prob_num_rows(lp), cnt, ind, vals)) return st;
  prob_pool_stale(env, lp, 1);
  if (lp->presolve && prob_hooks_get().keep_chgrhs)
    if (int st = prob_hooks_get().keep_chgrhs(env, lp, cnt, ind, vals)) return st;
  lpdata *d = lp->lpdata;
  bool first = true;
  for (int k = 0; k < cnt; ++k) {
    int32_t i = ind[k];
    if (i >= d->nrows) {
      d->cache->rhs[i - d->nrows] = vals[k];
      continue;
    }
    if (first) prob_invalidate(env, lp, CHANGE_RHS);
    first = false;
    double nv = vals[k] / row_factor(d, i);
    if (lp->basis && lp->basis->slackstart) lp->basis->slackstart[i] += slack_sign(d->sense[i]) * (nv - d->rhs[i]);
    d->rhs[i] = nv;
  }
  env_charge(env, uint64_t(cnt) * 3 + 1);
  return 0;
}

}  // namespace

// Objective and right-hand-side changes close for a kept presolved model
// whatever their outcome (a failed change drops it).
int prob_chgobj(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals) {
  // A busy refusal returns before prob_keep_close, so it is the one outcome that does not close
  // the change for the kept model.
  if (int st = env_refuse_busy_first(env, lp)) return st;
  return prob_keep_close(env, lp, chgobj_body(env, lp, cnt, ind, vals));
}

int prob_chgrhs(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals) {
  if (int st = env_refuse_busy_first(env, lp)) return st;
  return prob_keep_close(env, lp, chgrhs_body(env, lp, cnt, ind, vals));
}

int prob_chgrngval(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals) {
  if (int st = env_check_handles_unfixed(env, lp)) return st;
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  // Unlike the other list changes here, null arrays are refused even when the count is 0.
  if (!ind || !vals) return VNTERR_NULL_POINTER;
  if (cnt == 0) return 0;
  if (int st = check_list(env, 'r', prob_num_rows(lp), cnt, ind, vals)) return st;
  prob_pool_stale(env, lp, 1);
  lpdata *d = lp->lpdata;
  bool stored = false;
  // Whether any stored row is listed is settled first, because growth and invalidation have to
  // come before the first write.
  for (int k = 0; k < cnt; ++k) stored |= ind[k] < d->nrows;
  if (stored) {
    if (int st = room_for_ranges(env, lp, ranged_rows(d))) return st;
    d = lp->lpdata;
    prob_invalidate(env, lp, CHANGE_RANGES);
  }
  for (int k = 0; k < cnt; ++k) {
    int32_t i = ind[k];
    if (i >= d->nrows) {
      d->cache->rngval[i - d->nrows] = vals[k];
      d->cache->rngseen = 1;
    } else {
      // The sense of the row is not tested here, so a value is also taken for a row that is not
      // ranged; the single-coefficient change refuses that case.
      d->rngval[i] = vals[k];
    }
  }
  if (stored) {
    // One rebuild after the loop serves all listed rows, and the statuses are matched to the new
    // bounds after it.
    prob_build_range_columns(lp, env_clock(env));
    range_statuses(lp);
  }
  env_charge(env, uint64_t(cnt) * 2 + 1);
  return 0;
}

int prob_chgsense(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const char *sense) {
  if (int st = list_frame(env, lp, cnt, ind, sense); st || cnt == 0) return st;
  if (int st = check_list(env, 'r', prob_num_rows(lp), cnt, ind, nullptr)) return st;
  // Always checked: the slack list and the range columns rely on the letters.
  if (int st = prob_check_senses(env, cnt, sense)) return st;
  prob_pool_stale(env, lp, 1);
  lpdata *d = lp->lpdata;
  bool stored = false;
  int32_t ranged = ranged_rows(d);
  // The final number of ranged rows (a row listed twice counts by its last letter).
  int32_t after = ranged;
  {
    // The letters are tried out on a copy, so the room needed is known, and a failed allocation
    // returned, before any stored sense changes.
    char *fin = mem_alloc_n<char>(d->nrows);
    if (!fin) return VNTERR_NO_MEMORY;
    std::memcpy(fin, d->sense, size_t(d->nrows));
    for (int k = 0; k < cnt; ++k)
      if (ind[k] < d->nrows) {
        fin[ind[k]] = sense[k];
        stored = true;
      }
    after = 0;
    for (int32_t i = 0; i < d->nrows; ++i) after += fin[i] == 'R';
    mem_free(&fin);
  }
  // Growth is needed when the number of ranged rows rises, or when ranged rows will exist while
  // the range array does not.
  if (stored && (after > ranged || (after > 0 && !d->rngval))) {
    if (int st = room_for_ranges(env, lp, after)) return st;
    d = lp->lpdata;
  }
  if (stored) prob_invalidate(env, lp, CHANGE_ROW_SENSES);
  bool rebuild = false;
  for (int k = 0; k < cnt; ++k) {
    int32_t i = ind[k];
    char s = sense[k];
    if (i >= d->nrows) {
      // For a pending row only the letter changes; start values and range columns belong to stored
      // rows.
      d->cache->sense[i - d->nrows] = s;
      continue;
    }
    char old = d->sense[i];
    if (old == s) continue;
    rebuild |= old == 'R' || s == 'R';
    if (lpbasis *b = lp->basis) {
      if (b->rstat && b->rstat[i] != VSTAT_BASIC && old != 'R') b->rstat[i] = VSTAT_LOWER;
      // Slacks and duals change sign when the row moves between 'G' and the
      // other senses ('E', 'L' and 'R' share one convention).
      if ((old == 'G') != (s == 'G')) {
        // Example: right-hand side 10 and activity 12 give slack 2 in a 'G' row and -2 once the
        // row is 'L'.
        if (b->slackstart) b->slackstart[i] = -b->slackstart[i];
        if (b->pistart) b->pistart[i] = -b->pistart[i];
      }
    }
    d->sense[i] = s;
  }
  if (stored) {
    // Range columns are rebuilt only if some row became or ceased to be ranged. The slack list is
    // rebuilt for every call that lists a stored row, after all letters are final.
    if (rebuild) prob_build_range_columns(lp, env_clock(env));
    prob_build_slack_list(lp, env_clock(env));
  }
  env_charge(env, uint64_t(cnt) * 5 + 3);
  return 0;
}

int prob_chgobjsen(vntenv *env, vntlp *lp, int sense) {
  if (int st = env_check_handles_unfixed(env, lp)) return st;
  if (sense != 1 && sense != -1) return VNTERR_BAD_ARGUMENT;
  prob_pool_stale(env, lp, 1);
  int s = sense < 0 ? -1 : 1;
  // Setting the sense the problem already has invalidates nothing, so an existing solution is
  // kept.
  if (lp->lpdata->objsen != s) {
    lp->lpdata->objsen = s;
    if (lp->presolve && prob_hooks_get().keep_chgobjsen) prob_hooks_get().keep_chgobjsen(env, lp, s);
    prob_invalidate(env, lp, CHANGE_OBJ_SENSE);
  }
  return prob_keep_close(env, lp, 0);
}

namespace {

int chgbds_body(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *ind, const char *lu, const double *bd) {
  if (int st = env_check_handles_unfixed(env, lp, CB_USE_BOUNDS)) return st;
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  if (cnt == 0) return 0;
  if (!ind || !lu || !bd) return VNTERR_NULL_POINTER;
  // Column indices are always checked (the stored arrays are written through them).
  if (int st = prob_check_index_range(env, 'c', prob_num_cols(lp), cnt, ind)) return st;
  // The letters and NaN values are checked always: another letter would
  // change nothing and report success, a NaN bound cannot be solved.
  if (int st = prob_check_bound_letters(env, cnt, lu)) return st;
  if (int st = prob_check_values(env, prob_datacheck_on(env), cnt, bd)) return st;
  prob_pool_stale(env, lp, 1);
  // The hook runs after all argument checks and before the first bound is written, so its failure
  // leaves the bounds as they were.
  if (lp->presolve && prob_hooks_get().keep_chgbds)
    if (int st = prob_hooks_get().keep_chgbds(env, lp, cnt, ind, lu, bd)) return st;
  lpdata *d = lp->lpdata;
  bool first = true;
  for (int64_t k = 0; k < cnt; ++k) {
    int32_t j = ind[k];
    char l = lu[k];
    double v = bd[k];
    double *lo, *up;
    // The factor stays 1.0 for pending columns, whose bounds are held unscaled in the cache.
    double f = 1.0;
    if (j >= d->ncols) {
      addcache *c = d->cache;
      lo = &c->lb[j - d->ncols];
      up = &c->ub[j - d->ncols];
    } else {
      if (first) prob_invalidate(env, lp, CHANGE_BOUNDS);
      first = false;
      lo = &d->lb[j];
      up = &d->ub[j];
      f = col_factor(d, j);
    }
    // 'B' goes through both branches with the same value. With +infinity the lower part is ignored
    // with a warning and the upper bound becomes infinite; with 3 and a column factor of 2 both
    // stored bounds become 6.
    if (l == 'L' || l == 'B') {
      // The infinity and near-zero tests use the caller's value, before scaling. An infinite bound
      // is therefore stored as exactly PROB_INFBOUND, never multiplied, and 5e-11 becomes 0.
      if (v >= PROB_INFBOUND)
        msg_print(env->warnch, "Warning:  Infinity lower bound ignored.\n");
      else if (v <= -PROB_INFBOUND)
        *lo = -PROB_INFBOUND;
      else
        *lo = std::fabs(v) < 1e-10 ? 0.0 : v * f;
    }
    if (l == 'U' || l == 'B') {
      if (v <= -PROB_INFBOUND)
        msg_print(env->warnch, "Warning:  -Infinity upper bound ignored.\n");
      else if (v >= PROB_INFBOUND)
        *up = PROB_INFBOUND;
      else
        *up = std::fabs(v) < 1e-10 ? 0.0 : v * f;
    }
    // Statuses are matched after both bounds are set. A column at its lower bound whose lower
    // bound becomes -infinity moves to the upper bound, or to free if that is infinite too.
    if (j < d->ncols) {
      if (lp->soln && lp->soln->varstat)
        lp->soln->varstat[j] = status_for_bounds(lp->soln->varstat[j], d->lb[j], d->ub[j]);
      if (lp->basis && lp->basis->cstat)
        lp->basis->cstat[j] = status_for_bounds(lp->basis->cstat[j], d->lb[j], d->ub[j]);
    }
  }
  env_charge(env, uint64_t(cnt) * 4 + 1);
  return 0;
}

}  // namespace

int prob_chgbds(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *ind, const char *lu, const double *bd) {
  // The bounds-use flag is passed both here and to the handle check in the body, so the two tests
  // judge the call by the same kind of use.
  if (int st = env_refuse_busy_first(env, lp, CB_USE_BOUNDS)) return st;
  return prob_keep_close(env, lp, chgbds_body(env, lp, cnt, ind, lu, bd));
}

namespace {

// Every listed column is a stored column, basic in the solution record, with
// upper - lower at least 1e-10 (indices checked here: the caller's are not yet).
bool basic_unfixed(const vntlp *lp, int64_t cnt, const int32_t *ind) {
  const lpdata *d = lp->lpdata;
  if (!lp->soln || !lp->soln->varstat) return false;
  for (int64_t k = 0; k < cnt; ++k) {
    int32_t j = ind[k];
    // The index tests come first, so a bad index ends the evaluation before it can reach the
    // arrays. The width is measured on the stored, scaled bounds.
    if (j < 0 || j >= d->ncols || lp->soln->varstat[j] != VSTAT_BASIC || d->ub[j] - d->lb[j] < 1e-10) return false;
  }
  return true;
}

}  // namespace

// ---- API ---------------------------------------------------------------------------

extern "C" {

// The entry points share one pattern: the frame is set up, the environment is checked, and the
// work runs inside f.run, with an early status leaving through f.ret.
int VNTchgcoef(VNTENVptr env, VNTLPptr lp, int i, int j, double newvalue) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] { return prob_chgcoef(env, lp, i, j, newvalue); });
}

int VNTchgcoeflist(VNTENVptr env, VNTLPptr lp, int numcoefs, const int *rowlist, const int *collist,
                   const double *vallist) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] { return prob_chgcoeflist(env, lp, numcoefs, rowlist, collist, vallist); });
}

int VNTchgobj(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] { return prob_chgobj(env, lp, cnt, indices, values); });
}

int VNTchgrhs(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] { return prob_chgrhs(env, lp, cnt, indices, values); });
}

int VNTchgrngval(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] { return prob_chgrngval(env, lp, cnt, indices, values); });
}

int VNTchgsense(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const char *sense) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] { return prob_chgsense(env, lp, cnt, indices, sense); });
}

int VNTchgobjsen(VNTENVptr env, VNTLPptr lp, int maxormin) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] { return prob_chgobjsen(env, lp, maxormin); });
}

int VNTchgbds(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const char *lu, const double *bd) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] { return prob_chgbds(env, lp, cnt, indices, lu, bd); });
}

int VNTtightenbds(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const char *lu, const double *bd) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete_if_valid(env, lp)) return st;
    if (cnt < 0) return VNTERR_BAD_ARGUMENT;
    // These tests are repeated ahead of prob_chgbds because basic_unfixed reads the index array
    // before that call.
    if (cnt > 0 && (!indices || !lu || !bd)) return VNTERR_NULL_POINTER;
    // A tightening of basic, non-fixed columns leaves the row copy of the
    // nonbasic columns as it is: the copy survives when it was valid and
    // every listed column is such a column before and after the change.
    const prob_hooks &h = prob_hooks_get();
    // Both hooks are tested before use, since either may be unset. The state has to be taken now,
    // because the bound change below goes through invalidation.
    bool keep = h.rowcopy_is_valid && h.rowcopy_set_valid && h.rowcopy_is_valid(lp) && lp->soln && lp->soln->varstat &&
                basic_unfixed(lp, cnt, indices);
    int st = prob_chgbds(env, lp, cnt, indices, lu, bd);
    // The copy is marked valid again only after a successful change. Tightening a column from 0..5
    // to 5..5 fixes it, so the second test fails and the mark is not restored.
    if (!st && keep && basic_unfixed(lp, cnt, indices)) h.rowcopy_set_valid(env, lp, 0);
    return st;
  });
}

}  // extern "C"
