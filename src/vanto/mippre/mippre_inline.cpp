// Small MIP reductions the driver runs in its rounds and closing sequence:
// coefficient tightening of inequality rows on integer columns, retyping of
// [0, 1] integer columns as binaries, the final move of column bounds to
// those the rows imply, and snapping of near-rational data to multiples of
// 1/300.
#include <cmath>

#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

bool integral(const presolvestate *ps, int32_t j) { return ps->ctype[j] != 'C' && ps->ctype[j] != 'c'; }

// Appends v to a pending list once and raises its flag.
void list_mark(unsigned char *flags, int32_t *list, int32_t *live, int32_t v, unsigned char below, unsigned char mark) {
  // The test against `below` keeps an index from being listed twice: the calls below pass a mark
  // higher than `below`, so once the flag is raised the test fails.
  if (flags[v] < below) list[(*live)++] = v;
  flags[v] = mark;
}

}  // namespace

// When lists are off, or the list already holds as many entries as there are rows, a null list
// with the full count stands for a scan of every row.
mippre_scan mippre_inner_rows(const presolvestate *ps) {
  if (ps->pending_state != PRE_LISTS_OFF && ps->pass_row_live < ps->nrows)
    return {ps->pass_row_list, ps->pass_row_live};
  return {nullptr, ps->nrows};
}

// The list may name columns at or beyond `total`, so a caller that wants only a prefix has to test
// the index itself, as mippre_retype_binaries does.
mippre_scan mippre_inner_cols(const presolvestate *ps, int32_t total) {
  if (ps->pending_state != PRE_LISTS_OFF && ps->pass_col_live < total) return {ps->pass_col_list, ps->pass_col_live};
  return {nullptr, total};
}

// Goes by the cycle lists, not the pass lists that the inner scans read.
mippre_scan mippre_pass_rows(const presolvestate *ps) {
  if (ps->pending_state != PRE_LISTS_OFF && ps->cycle_row_live < ps->nrows)
    return {ps->cycle_row_list, ps->cycle_row_live};
  return {nullptr, ps->nrows};
}

mippre_scan mippre_pass_cols(const presolvestate *ps, int32_t total) {
  if (ps->pending_state != PRE_LISTS_OFF && ps->cycle_col_live < total) return {ps->cycle_col_list, ps->cycle_col_live};
  return {nullptr, total};
}

// Queues both for later scans in the lists of the active state; in any other state nothing is
// recorded.
void mippre_mark_row_and_column(presolvestate *ps, int32_t row, int32_t col) {
  if (ps->pending_state == PRE_LISTS_PASS) {
    list_mark(ps->pass_col_flags, ps->pass_col_list, &ps->pass_col_live, col, 1, 2);
    list_mark(ps->pass_row_flags, ps->pass_row_list, &ps->pass_row_live, row, 1, 2);
  } else if (ps->pending_state == PRE_LISTS_CYCLE) {
    list_mark(ps->cycle_col_flags, ps->cycle_col_list, &ps->cycle_col_live, col, 2, 3);
    list_mark(ps->cycle_row_flags, ps->cycle_row_list, &ps->cycle_row_live, row, 2, 3);
  }
}

// For a <= row, d = max_act - rhs is the most by which it can be violated. If an integer column
// has |a| > d, one step away from its worst bound already makes the row slack, so |a| can shrink
// to d if rhs moves along. With binaries, 5x + 3y <= 6 has max_act 8 and d = 2: x gives 2x + 3y <=
// 3 with max_act 5, then y gives 2x + 2y <= 2. A >= row mirrors this with min_act.
void mippre_tighten_row_coefficients(presolvestate *ps, detclock *clock) {
  const double margin = 100 * ps->feas_tol;
  uint64_t work = 1;
  const mippre_scan scan = mippre_inner_rows(ps);
  for (int32_t k = 0; k < scan.count; ++k) {
    const int32_t i = scan.at(k);
    work += 3;
    if (ps->row_len[i] <= 0 || ps->sense[i] == 'E') continue;
    const bool le = ps->sense[i] == 'L';
    const double d = le ? ps->max_act[i] - ps->rhs[i] : ps->rhs[i] - ps->min_act[i];
    const int32_t inf = le ? ps->max_inf[i] : ps->min_inf[i];
    // With an infinite contribution the sum is no limit, and a d within the margin means the row
    // can hardly be violated at all.
    if (inf != 0 || d <= margin) continue;
    // Under this setting only a whole d may become a coefficient: 2 passes, 2.5 does not.
    if (ps->coeredind == 1 && d - std::floor(d + 1e-10) > 1e-10) continue;
    const double sigma = le ? 1.0 : -1.0;
    work += 1;
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
      work += 7;
      const int32_t j = ps->col_ind[p];
      if (ps->col_len[j] < 0 || !integral(ps, j)) continue;
      const double a = ps->row_val[p];
      if (!(std::fabs(a) > d + 1e-10 * (1 + std::fabs(a)))) continue;
      const double s = a < 0 ? -1.0 : 1.0;
      const double delta = a - s * d;
      const double lb = ps->lb[j], ub = ps->ub[j];
      if (a > 0) {
        // Only finite bounds are part of the sums. The counts of infinite ones stay right because
        // the coefficient keeps its sign.
        if (ub < MIPPRE_INF) ps->max_act[i] -= ub * delta;
        if (lb > -MIPPRE_INF) ps->min_act[i] -= lb * delta;
      } else {
        if (ub < MIPPRE_INF) ps->min_act[i] -= ub * delta;
        if (lb > -MIPPRE_INF) ps->max_act[i] -= lb * delta;
      }
      // The bound at which the column adds most to the violation. Activity and rhs both move by
      // delta * b, so d holds for the rest of the row.
      const double b = s * sigma > 0 ? ub : lb;
      if (b != 0.0) {
        ps->rhs[i] -= delta * b;
        ++ps->coefs_modified;
      }
      ++ps->coefs_modified;
      ps->row_val[p] = s * d;
      for (int64_t q = ps->col_beg[j]; q < ps->col_end[j]; ++q) {
        ++work;
        if (ps->row_ind[q] == i) {
          ps->col_val[q] = s * d;
          break;
        }
      }
      mippre_mark_row_and_column(ps, i, j);
    }
  }
  detclock_charge(clock, work);
}

void mippre_retype_binaries(presolvestate *ps, detclock *clock) {
  const int32_t n = ps->orig_struct_cols < ps->ncols ? ps->orig_struct_cols : ps->ncols;
  uint64_t work = 1;
  const mippre_scan scan = mippre_inner_cols(ps, n);
  for (int32_t k = 0; k < scan.count; ++k) {
    const int32_t j = scan.at(k);
    work += 3;
    if (j >= n || ps->col_len[j] < 0 || ps->ctype[j] != 'I' || ps->lb[j] != 0.0 || ps->ub[j] != 1.0) continue;
    ps->ctype[j] = 'B';
    ++ps->other_reductions;
    pre_mark_modified(ps, j, 1, 0, clock);
  }
  detclock_charge(clock, work);
}

void mippre_final_implied_bounds(presolvestate *ps, detclock *clock) {
  uint64_t work = 1;
  for (int32_t j = 0; j < ps->ncols; ++j) {
    work += 3;
    if (ps->col_len[j] < 0 || ps->ctype[j] == 'B') continue;
    double lo = -MIPPRE_INF, hi = MIPPRE_INF;
    // Since lo and hi start infinite, a side for which no bound comes back fails its test below.
    pre_implied_column_bounds(ps, j, ps->ctype[j], ps->lb, ps->ub, &lo, &hi, 1, clock);
    const double lb = ps->lb[j];
    // An implied bound must be tighter and must not cross the opposite bound. A far one may
    // replace a finite bound but not an infinite one: lo = -3e7 replaces lb = -5e7, but a column
    // free below stays free.
    if (lo > lb && lo <= ps->ub[j] && (lo > -2.1e7 || lb > -MIPPRE_INF)) pre_update_row_activity(ps, j, 'L', clock, lo);
    const double ub = ps->ub[j];
    if (hi < ub && hi >= ps->lb[j] && (hi < 2.1e7 || ub < MIPPRE_INF)) pre_update_row_activity(ps, j, 'U', clock, hi);
  }
  detclock_charge(clock, work);
}

double mippre_snap_value(double v) {
  // Values of 7e6 and more in size, infinite bounds among them, come back unchanged, as does NaN.
  if (!(std::fabs(v) * 300 < 2.1e9) || std::fabs(v) >= 7e6) return v;
  // The shift lets a value just below a multiple reach it: 0.33333333332 gives
  // floor(100.000000026) / 300 and becomes 1/3, while 0.3334 is too far from 1/3 and stays.
  const double r = std::floor(300 * (v + 1e-10)) / 300;
  // The limit is tighter at zero so that a tiny value such as 5e-11 is not wiped out.
  const double tol = r == 0.0 ? 1e-13 : 1e-10;
  return std::fabs(v - r) < tol ? r : v;
}

void mippre_snap_coefficients(presolvestate *ps, detclock *clock) {
  uint64_t work = 3;
  // Integer columns' coefficients in both copies of the matrix.
  for (int32_t j = 0; j < ps->ncols; ++j) {
    work += 4;
    if (ps->col_len[j] < 0 || ps->ctype[j] == 'C') continue;
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
      const double v = mippre_snap_value(ps->col_val[p]);
      if (v == ps->col_val[p]) continue;
      ps->col_val[p] = v;
      const int32_t i = ps->row_ind[p];
      for (int64_t q = ps->row_beg[i]; q < ps->row_end[i]; ++q)
        if (ps->col_ind[q] == j) {
          ps->row_val[q] = v;
          break;
        }
      work += uint64_t(ps->row_end[i] - ps->row_beg[i]);
    }
    work += uint64_t(ps->col_end[j] - ps->col_beg[j]) + 1;
  }
  // Unlike the coefficients, the bounds of continuous columns are snapped as well.
  for (int32_t j = 0; j < ps->ncols; ++j) {
    if (ps->col_len[j] < 0) continue;
    ps->lb[j] = mippre_snap_value(ps->lb[j]);
    ps->ub[j] = mippre_snap_value(ps->ub[j]);
  }
  for (int32_t i = 0; i < ps->nrows; ++i) {
    work += 2;
    if (ps->row_len[i] >= 0) ps->rhs[i] = mippre_snap_value(ps->rhs[i]);
  }
  detclock_charge(clock, work);
  // The sums follow the snapped values.
  pre_compute_row_activities(ps, clock);
}
