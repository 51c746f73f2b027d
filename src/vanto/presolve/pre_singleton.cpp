// Column singletons: a column with one active entry is its row's slack in
// disguise. In an equality row with at most one bound that matters it is
// substituted out and the row becomes an inequality that keeps the other
// bound; when its row implies both its bounds it goes together with the row.
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double INF = PRE_INF;
constexpr double IMPLIED_TOL = 1e-8;  // a bound counts as implied within this

// The columns a singleton pass looks at: the pass-listed singletons and the
// singletons of the pass-listed rows when the lists are short, else every
// column below the added ones.
struct candidates {
  const int32_t *list = nullptr;
  int32_t count = 0;
  int32_t at(int32_t k) const { return list ? list[k] : k; }
};

candidates singleton_candidates(presolvestate *rec, detclock *clock) {
  candidates c;
  c.count = rec->ncols - rec->sep_added;
  if (rec->pending_state == PRE_LISTS_OFF || rec->ncols == 0 || rec->nrows == 0) return c;
  const int32_t nc = rec->pass_col_snapshot, nr = rec->pass_row_snapshot;
  if (double(nc) / rec->ncols + double(nr) / rec->nrows >= 0.2) return c;
  int64_t entries = 0;
  for (int32_t k = 0; k < nr; ++k) {
    const int32_t i = rec->pass_row_list[k];
    if (rec->row_len[i] > 0) entries += rec->row_len[i];
  }
  if (nc + entries >= rec->ncols / 3) return c;
  int32_t *out = rec->pending_scratch;
  int32_t n = 0;
  // A gathered column is marked by moving its length out of range for the
  // time of the gathering.
  const int32_t shift = rec->nrows + 10;
  for (int32_t k = 0; k < nc; ++k) {
    const int32_t j = rec->pass_col_list[k];
    if (rec->col_len[j] != 1) continue;
    out[n++] = j;
    rec->col_len[j] += shift;
  }
  for (int32_t k = 0; k < nr; ++k) {
    const int32_t i = rec->pass_row_list[k];
    if (rec->row_len[i] <= 0) continue;
    for (int64_t p = rec->row_beg[i]; p < rec->row_end[i]; ++p) {
      const int32_t j = rec->col_ind[p];
      if (rec->col_len[j] != 1) continue;
      out[n++] = j;
      rec->col_len[j] += shift;
    }
  }
  for (int32_t k = 0; k < n; ++k) rec->col_len[out[k]] -= shift;
  detclock_charge(clock, uint64_t(nc) + uint64_t(entries) + uint64_t(n) + 1);
  c.list = out;
  c.count = n;
  return c;
}

// The single active entry of column j: row and coefficient (row -1 when
// none).
int32_t entry_of(const presolvestate *rec, int32_t j, double *a) {
  for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p)
    if (rec->row_len[rec->row_ind[p]] > 0) {
      *a = rec->col_val[p];
      return rec->row_ind[p];
    }
  return -1;
}

bool added_row(const presolvestate *rec, int32_t r) { return r >= rec->nrows - rec->rows_added; }

// The record of a column singleton j of row r taken out (implied_free,
// free_singleton_lower, free_singleton_upper): (j, a), (-1, cost times the objective sense), (-1, rhs), then the
// row's other active columns. 0 or 1001.
int push_column_singleton(presolvestate *rec, int32_t j, pre_kind kind, int32_t r, double a, double c,
                          detclock *clock) {
  rec->row_status[r] = PRE_ROW_SUBST;
  bool dual_partner = rec->col_status[j] == PRE_COL_DUAL;
  const int32_t n = rec->row_len[r] + 2;
  reductionrec *rr = nullptr;
  if (int st = pre_push_reduction_values(rec, n, &rr, kind, r, n, c, rec->lb[j], rec->ub[j])) return st;
  rr->ind[0] = j;
  rr->val[0] = a;
  rr->ind[1] = -1;
  rr->val[1] = c;
  rr->ind[2] = -1;
  rr->val[2] = rec->rhs[r];
  int32_t k = 3;
  for (int64_t p = rec->row_beg[r]; p < rec->row_end[r] && k < n; ++p) {
    const int32_t q = rec->col_ind[p];
    if (q == j || rec->col_len[q] <= 0) continue;
    dual_partner |= rec->col_status[q] == PRE_COL_DUAL;
    rr->ind[k] = q;
    rr->val[k] = rec->row_val[p];
    ++k;
  }
  rr->count = k;
  rec->col_status[j] = dual_partner ? PRE_COL_DUAL : PRE_COL_SUBST_EQ;
  detclock_charge(clock, 2 * uint64_t(k) + 1);
  return 0;
}

// The cost of column j moved onto the other columns of its row r (entry a):
// c_k -= c / a * a_rk; marks those with further entries for the next pass.
void move_cost(presolvestate *rec, int32_t j, int32_t r, double a, detclock *clock) {
  const double f = rec->obj[j] / a;
  for (int64_t p = rec->row_beg[r]; p < rec->row_end[r]; ++p) {
    const int32_t k = rec->col_ind[p];
    if (k == j || rec->col_len[k] <= 0) continue;
    rec->obj[k] -= f * rec->row_val[p];
  }
  if (rec->pending_state == PRE_LISTS_PASS)
    for (int64_t p = rec->row_beg[r]; p < rec->row_end[r]; ++p) {
      const int32_t k = rec->col_ind[p];
      if (rec->col_len[k] <= 1) continue;
      if (rec->pass_col_flags[k] == 0) rec->pass_col_list[rec->pass_col_live++] = k;
      rec->pass_col_flags[k] = 2;
    }
  detclock_charge(clock, 2 * uint64_t(rec->row_end[r] - rec->row_beg[r]) + 1);
}

bool locked(const presolvestate *rec, int32_t j) { return rec->col_locks && (rec->col_locks[j] & PRE_LOCK_ANY); }

}  // namespace

int pre_free_column_singletons(vntenv *env, presolvestate *rec) {
  detclock *clock = env_clock(env);
  const double B = rec->costed_singletons > 1 ? INF : PRE_ZERO;
  const candidates cand = singleton_candidates(rec, clock);
  uint64_t work = 1;
  for (int32_t k = 0; k < cand.count; ++k) {
    const int32_t j = cand.at(k);
    ++work;
    if (rec->col_len[j] != 1 || std::fabs(rec->obj[j]) >= B || locked(rec, j)) continue;
    double a = 0;
    const int32_t r = entry_of(rec, j, &a);
    if (r < 0 || rec->sense[r] != 'E' || added_row(rec, r)) continue;
    const double l = rec->lb[j], u = rec->ub[j];
    if (l <= -INF && u >= INF) continue;  // free: the implied-free step takes it
    if (rec->mip && rec->ctype && rec->ctype[j] != 'C' && rec->ctype[j] != 'c') continue;
    pre_kind kind = pre_kind::free_singleton_upper;
    if (u >= INF) {
      kind = pre_kind::free_singleton_lower;
    } else if (l > -INF) {
      double ilo, ihi;
      pre_implied_column_bounds(rec, j, 'C', rec->lb, rec->ub, &ilo, &ihi, 0, clock);
      if (u > ihi - IMPLIED_TOL)
        kind = pre_kind::free_singleton_lower;
      else if (l >= ilo + IMPLIED_TOL)
        continue;
    }
    double cost = 0;
    if (std::fabs(rec->obj[j]) >= PRE_ZERO) {
      cost = rec->obj[j] * rec->obj_sense;
      rec->obj_offset += rec->obj[j] / a * rec->rhs[r];
      move_cost(rec, j, r, a, clock);
      rec->obj[j] = 0;
    }
    if (int st = push_column_singleton(rec, j, kind, r, a, cost, clock)) return st;
    if (int st = pre_fix_column(env, rec, j, kind == pre_kind::free_singleton_lower ? PRE_AT_LOWER : PRE_AT_UPPER))
      return st;
    rec->sense[r] = (kind == pre_kind::free_singleton_lower ? a : -a) > 0 ? 'L' : 'G';
  }
  detclock_charge(clock, work);
  return 0;
}

int pre_implied_free_singletons(vntenv *env, presolvestate *rec, int mode, const double *lb, const double *ub) {
  (void)mode;
  detclock *clock = env_clock(env);
  const candidates cand = singleton_candidates(rec, clock);
  uint64_t work = 1;
  for (int32_t k = 0; k < cand.count; ++k) {
    const int32_t j = cand.at(k);
    ++work;
    if (rec->col_len[j] != 1 || locked(rec, j)) continue;
    double a = 0;
    const int32_t r = entry_of(rec, j, &a);
    if (r < 0 || added_row(rec, r)) continue;
    const double c = rec->obj[j] * rec->obj_sense;
    const char s = rec->sense[r];
    if (s != 'E') {
      // An inequality is tight at every optimum only when the column's cost
      // pushes it against the row.
      const double F = s == 'L' ? a : -a;
      if (rec->reduce < 2 || (F > 0 && c >= rec->feas_tol) || (F < 0 && c <= -rec->feas_tol) ||
          std::fabs(rec->rhs[r]) >= 1e10)
        continue;
    }
    double l = lb[j], u = ub[j];
    if ((l > -INF || u < INF) && rec->row_len[r] > 1) {
      double ilo, ihi;
      pre_row_implied_bounds(rec, r, a, l, u, &ilo, &ihi);
      if (u < INF && u + IMPLIED_TOL >= ihi) u = INF;
      if (l > -INF && l - IMPLIED_TOL <= ilo) l = -INF;
    }
    if (l > -INF || u < INF) continue;
    if (rec->mip && rec->ctype && rec->ctype[j] != 'C' && rec->ctype[j] != 'c') continue;
    move_cost(rec, j, r, a, clock);
    if (int st = push_column_singleton(rec, j, pre_kind::implied_free, r, a, c, clock)) return st;
    rec->obj_offset += rec->obj[j] / a * rec->rhs[r];
    rec->obj[j] = 0;
    rec->col_len[j] = -1;
    ++rec->cols_removed;
    rec->row_len[r] = -1;
    ++rec->rows_removed;
    for (int64_t p = rec->row_beg[r]; p < rec->row_end[r]; ++p) {
      const int32_t q = rec->col_ind[p];
      if (q == j || rec->col_len[q] <= 0) continue;
      if (--rec->col_len[q] == 0)
        if (int st = pre_settle_column(env, rec, q)) return st;
    }
    pre_mark_modified(rec, r, 0, 1, clock);
  }
  detclock_charge(clock, work);
  return 0;
}

int pre_singleton_columns(vntenv *env, presolvestate *rec) {
  return pre_implied_free_singletons(env, rec, 0, rec->lb, rec->ub);
}
