// Bound strengthening in MIP presolve: rounds over the rows that tighten
// column bounds from the rows' activity bounds (the next round only over
// the rows that improved something), then the columns whose bounds met are
// fixed and crossed bounds prove infeasibility.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"

namespace {

constexpr int kRowRounds = 10;

double widen_upper(double u) { return u > 0 ? u * MIPPRE_WIDEN_UP : u * MIPPRE_WIDEN_DOWN; }
double widen_lower(double l) { return l > 0 ? l * MIPPRE_WIDEN_DOWN : l * MIPPRE_WIDEN_UP; }

// Finite parts of the activity bounds of row i over slightly widened bounds.
void row_sums(presolvestate *ps, int32_t i, uint64_t *work) {
  double mx = 0, mn = 0;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0) continue;
    const double a = ps->row_val[p];
    const double l = ps->lb[j], u = ps->ub[j];
    const double hi = a > 0 ? u : l, lo = a > 0 ? l : u;
    if (std::fabs(hi) < MIPPRE_INF) mx += a * (a > 0 ? widen_upper(hi) : widen_lower(hi));
    if (std::fabs(lo) < MIPPRE_INF) mn += a * (a > 0 ? widen_lower(lo) : widen_upper(lo));
  }
  ps->max_act[i] = mx;
  ps->min_act[i] = mn;
  *work += 3 * uint64_t(ps->row_end[i] - ps->row_beg[i]) + 1;
}

// A new bound is worth taking only when it shrinks the domain noticeably
// or makes the bound finite.
bool significant(double oldlo, double oldhi, double newlo, double newhi) {
  if (newlo > oldlo) {
    if (oldlo <= -MIPPRE_INF) return true;
    const double width = oldhi < MIPPRE_INF ? oldhi - oldlo : std::fabs(oldlo) + 1;
    if (newlo - oldlo >= MIPPRE_PROGRESS_SHRINK * std::fmax(width, 1e-9)) return true;
  }
  if (newhi < oldhi) {
    if (oldhi >= MIPPRE_INF) return true;
    const double width = oldlo > -MIPPRE_INF ? oldhi - oldlo : std::fabs(oldhi) + 1;
    if (oldhi - newhi >= MIPPRE_PROGRESS_SHRINK * std::fmax(width, 1e-9)) return true;
  }
  return false;
}

// Tightens the bounds of the columns of row i from the slack s on one side
// (dir +1: the row bounds the activity from above). Counts improvements.
int tighten_side(vntenv *env, presolvestate *ps, int32_t i, double s, double dir, int *improved, uint64_t *work) {
  if (!(s > 1e-10)) return 0;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0) continue;
    const double m = dir * ps->row_val[p];
    double lo = ps->lb[j], hi = ps->ub[j];
    if (m > 1e-10) {
      if (lo <= -MIPPRE_INF) continue;
      hi = lo + s / m;
    } else if (m < -1e-10) {
      if (hi >= MIPPRE_INF) continue;
      lo = hi + s / m;
    } else {
      continue;
    }
    *work += 3;
    if (ps->ctype[j] != 'C' && ps->ctype[j] != 'c') {
      // Integer bounds move by whole units; on a narrow domain every unit
      // counts.
      const double e = ps->int_tol > 1e-5 ? ps->int_tol : 1e-5;
      if (lo > -MIPPRE_INF) lo = std::ceil(lo - e);
      if (hi < MIPPRE_INF) hi = std::floor(hi + e);
      const bool narrow = ps->ub[j] - ps->lb[j] <= 1e3;
      if (narrow ? !(lo > ps->lb[j] || hi < ps->ub[j]) : !significant(ps->lb[j], ps->ub[j], lo, hi)) continue;
    } else if (!significant(ps->lb[j], ps->ub[j], lo, hi)) {
      continue;
    }
    if (int st = pre_tighten_column_bounds(env, ps, j, i, 0, improved, lo, hi)) return st;
  }
  return 0;
}

}  // namespace

int mippre_bound_strengthening(vntenv *env, vntlp *lp, double *last_time, uint64_t *last_ticks) {
  presolvestate *ps = lp->presolve;
  detclock *clock = env_clock(env);
  std::vector<int32_t> rows, next;
  const mippre_scan first = mippre_inner_rows(ps);
  for (int32_t k = 0; k < first.count; ++k) rows.push_back(first.at(k));
  std::vector<char> listed(size_t(ps->nrows > 0 ? ps->nrows : 1), 0);
  uint64_t work = 6;
  int total = 0;
  for (int round = 0; round < kRowRounds && !rows.empty(); ++round) {
    work += 4;
    next.clear();
    int round_total = 0;
    for (int32_t i : rows) {
      work += 4;
      if (ps->row_len[i] <= 0) continue;
      const char sense = ps->sense[i];
      const bool use_min = sense != 'G' && ps->min_inf[i] == 0;
      const bool use_max = sense != 'L' && ps->max_inf[i] == 0;
      if (!use_min && !use_max) continue;
      row_sums(ps, i, &work);
      int improved = 0;
      if (use_min && ps->rhs[i] < MIPPRE_INF)
        if (int st = tighten_side(env, ps, i, ps->rhs[i] - ps->min_act[i], 1.0, &improved, &work)) return st;
      if (use_max && ps->rhs[i] > -MIPPRE_INF) {
        // The other side may have moved the maximum.
        if (sense == 'E') row_sums(ps, i, &work);
        if (ps->max_inf[i] == 0)
          if (int st = tighten_side(env, ps, i, ps->max_act[i] - ps->rhs[i], -1.0, &improved, &work)) return st;
      }
      if (improved > 0 && !listed[size_t(i)]) {
        listed[size_t(i)] = 1;
        next.push_back(i);
      }
      round_total += improved;
    }
    total += round_total;
    for (int32_t i : next) listed[size_t(i)] = 0;
    if (round_total == 0) break;
    rows.swap(next);
  }
  detclock_charge(clock, work);
  ps->bound_changes += total;
  if (int st = pre_check_progress(env, lp, last_time, last_ticks)) return st;
  if (total == 0) return 0;
  work = 1;
  const mippre_scan cols = mippre_inner_cols(ps, ps->ncols);
  for (int32_t k = 0; k < cols.count; ++k) {
    const int32_t j = cols.at(k);
    if (ps->col_len[j] < 0) continue;
    work += 2;
    const double l = ps->lb[j], u = ps->ub[j];
    if (l - u > ps->feas_tol) {
      pre_col_message(env, ps, j, "Bound infeasibility column '%.255s'.\n");
      detclock_charge(clock, work);
      return PRE_INFEASIBLE_OR_UNBOUNDED;
    }
    if (u - l < 1e-10 && (u - l < 1e-13 || (u - l) * pre_column_max_abs(ps, j, clock) < 1e-10)) {
      if (int st = pre_push_fixed_column(ps, j, l)) return st;
      if (int st = pre_fix_column(env, ps, j, PRE_AT_LOWER)) return st;
    }
  }
  detclock_charge(clock, work);
  return 0;
}
