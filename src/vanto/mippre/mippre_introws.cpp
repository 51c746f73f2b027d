// Integer-row reductions: the per-row count of integer entries, rows of
// integer columns scaled to coprime integral coefficients with their
// right-hand side rounded, and covering or equality rows over columns that
// serve nothing else filled greedily by cost; and the diagonal quadratic
// term of a binary turned into cost.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_intscale.h"
#include "base/util_sort.h"
#include "mip/mip_searchutil.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"

namespace {

bool integral(const presolvestate *ps, int32_t j) { return ps->ctype[j] != 'C' && ps->ctype[j] != 'c'; }

// Drops the entries of inactive columns from row i of the row-wise copy.
void compact_row(presolvestate *ps, int32_t i, uint64_t *work) {
  // Packs in place: w never passes p, so no entry is overwritten before it is read. row_len is
  // left alone.
  int64_t w = ps->row_beg[i];
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    if (ps->col_len[ps->col_ind[p]] < 0) continue;
    ps->col_ind[w] = ps->col_ind[p];
    ps->row_val[w] = ps->row_val[p];
    ++w;
  }
  *work += 3 * uint64_t(ps->row_end[i] - ps->row_beg[i]) + 1;
  ps->row_end[i] = w;
}

// Divides row i by u in both copies; entries that become negligible leave
// the row and their column.
void divide_row(presolvestate *ps, int32_t i, double u, uint64_t *work) {
  // Expects a compacted row, since each stored entry is counted as active, and u > 0, since the
  // sense stays and max_act and min_act do not trade places.
  int64_t w = ps->row_beg[i];
  int32_t kept = 0, ints = 0;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    const double v = ps->row_val[p] / u;
    int64_t q = ps->col_beg[j];
    while (q < ps->col_end[j] && ps->row_ind[q] != i) ++q;
    *work += uint64_t(q - ps->col_beg[j]) + 6;
    if (std::fabs(v) <= MIPPRE_ZERO) {
      // Out of the column too.
      if (q < ps->col_end[j]) {
        // The column keeps its entries in row order.
        for (int64_t r = q + 1; r < ps->col_end[j]; ++r) {
          ps->row_ind[r - 1] = ps->row_ind[r];
          ps->col_val[r - 1] = ps->col_val[r];
        }
        --ps->col_end[j];
      }
      // The column's length has to shrink along with its stored entries, because other reductions
      // rely on it, such as the test for columns with a single entry.
      --ps->col_len[j];
      continue;
    }
    if (q < ps->col_end[j]) ps->col_val[q] = v;
    ps->col_ind[w] = j;
    ps->row_val[w] = v;
    ++w;
    ++kept;
    if (integral(ps, j)) ++ints;
  }
  ps->row_end[i] = w;
  ps->row_len[i] = kept;
  ps->row_int_len[i] = ints;
  ps->rhs[i] /= u;
  ps->max_act[i] /= u;
  ps->min_act[i] /= u;
  ++ps->coefs_modified;
}

}  // namespace

// Goes by columns so that continuous ones are skipped whole. The row reductions below recognise an
// all-integer row by row_len being equal to this count, so the counts must be current when they
// run.
void mippre_count_integer_entries(presolvestate *ps, detclock *clock) {
  uint64_t work = uint64_t(ps->nrows) / 2 + 1;
  for (int32_t i = 0; i < ps->nrows; ++i) ps->row_int_len[i] = 0;
  for (int32_t j = 0; j < ps->ncols; ++j) {
    work += 2;
    if (ps->col_len[j] < 0 || !integral(ps, j)) continue;
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p)
      if (ps->row_len[ps->row_ind[p]] >= 0) ++ps->row_int_len[ps->row_ind[p]];
    work += 3 * uint64_t(ps->col_end[j] - ps->col_beg[j]) + 1;
  }
  detclock_charge(clock, work);
}

int mippre_integer_rows(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  detclock *clock = env_clock(env);
  const double t = ps->int_tol > 1e-5 ? ps->int_tol : 1e-5;
  uint64_t work = 1;
  const mippre_scan scan = mippre_pass_rows(ps);
  for (int32_t k = 0; k < scan.count; ++k) {
    const int32_t i = scan.at(k);
    work += 4;
    if (ps->row_len[i] < 2 || ps->row_len[i] != ps->row_int_len[i]) continue;
    // The scaling reads the row's values as one plain array, so entries of inactive columns have
    // to go first.
    compact_row(ps, i, &work);
    const int64_t b = ps->row_beg[i], n = ps->row_end[i] - b;
    double u = 0;
    // A failure sets u to 0, which rules out the division and then ends the row at the test
    // against 1.
    if (!mip_integral_scale(n, ps->row_val + b, clock, 1e-10, &u)) u = 0;
    // A u of 1 means that the row needs no division. Otherwise, for 4x + 6y <= 9, a u of 2 gives
    // 2x + 3y <= 4.5, and the rounding below makes the right-hand side 4.
    if (std::fabs(u - 1) > 1e-10 && u > 0.0099999999) {
      // Only a divisor that leaves whole coefficients is used.
      bool whole = true;
      for (int64_t p = b; p < b + n && whole; ++p) {
        const double v = ps->row_val[p] / u;
        whole = std::fabs(v - std::nearbyint(v)) <= 1e-9 * std::fmax(1.0, std::fabs(v));
      }
      if (!whole) continue;
      divide_row(ps, i, u, &work);
      u = 1;
    }
    if (std::fabs(u - 1) >= 1e-10) continue;
    const double v = ps->rhs[i];
    // A right-hand side within t of an integer, on either side, is left alone: with t = 1e-5, both
    // 3.999999 and 4.000005 stay, while 4.5 is rounded.
    if (std::fabs(v) >= MIPPRE_INF || !(v - std::floor(v + t) > t)) continue;
    switch (ps->sense[i]) {
      case 'L': ps->rhs[i] = std::floor(v); break;
      case 'G': ps->rhs[i] = std::ceil(v); break;
      // Whole coefficients times integer values cannot add up to a fractional right-hand side, so
      // an equality has no solution.
      default:
        pre_row_message(env, ps, i, "Integer infeasible equality row '%.255s'.\n");
        detclock_charge(clock, work);
        return PRE_INFEASIBLE_OR_UNBOUNDED;
    }
    ++ps->coefs_modified;
    pre_mark_modified(ps, i, 0, 0, clock);
  }
  detclock_charge(clock, work);
  return 0;
}

// Takes rows whose columns are all integer, have no other row, start at 0 and share one
// coefficient w. They differ only in cost and upper bound, so the row just asks for a number of
// units and the cheapest columns can supply them first. For x + y >= 5 with upper bounds 3 and 4
// and x cheaper, both at positive cost, x is fixed at 3 and y at 2.
int mippre_singleton_knapsack_fill(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  detclock *clock = env_clock(env);
  uint64_t work = 1;
  std::vector<int32_t> cols, order;
  std::vector<double> cost;
  const double sense = ps->obj_sense;
  const mippre_scan scan = mippre_pass_rows(ps);
  for (int32_t s_k = 0; s_k < scan.count; ++s_k) {
    const int32_t i = scan.at(s_k);
    work += 3;
    if (ps->row_len[i] < 2 || ps->row_len[i] != ps->row_int_len[i]) continue;
    // No infinite contribution on either side means finite upper bounds, which the fixings below
    // need.
    if (ps->max_inf[i] != 0 || ps->min_inf[i] != 0) continue;
    cols.clear();
    double w = 0;
    bool ok = true;
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i] && ok; ++p) {
      const int32_t j = ps->col_ind[p];
      if (ps->col_len[j] < 0) continue;
      work += 3;
      const double a = ps->row_val[p];
      if (cols.empty()) w = a;
      ok = ps->col_len[j] == 1 && std::fabs(a - w) <= 1e-10 && ps->lb[j] == 0.0 &&
           !(ps->col_locks && (ps->col_locks[j] & 0x36db6)) && integral(ps, j);
      if (ok) cols.push_back(j);
    }
    work += 1;
    if (!ok || cols.size() < 2) continue;
    const double rhs = ps->rhs[i];
    const char s = ps->sense[i];
    // Equal signs of w and rhs mean that a positive number of units is asked for; a zero rhs is
    // passed over.
    if (!(w * rhs > 0)) continue;
    // Keeps rows that force a minimum and can reach it: >= or = for positive w, <= or = for
    // negative w, as in -x - y <= -5.
    if (!((w > 0 && rhs <= ps->max_act[i] && s != 'L') || (w < 0 && rhs >= ps->min_act[i] && s != 'G'))) continue;
    // Cheapest first.
    const int32_t k = int32_t(cols.size());
    cost.assign(size_t(k), 0.0);
    order.resize(size_t(k));
    for (int32_t q = 0; q < k; ++q) {
      // The factor makes the sort see costs to be minimised, whichever way the objective runs.
      cost[size_t(q)] = sense * ps->obj[cols[size_t(q)]];
      order[size_t(q)] = q;
    }
    util_sort_index_by_double(k, cost.data(), order.data(), clock);
    work += 2 * uint64_t(k) + 2;
    int32_t q = 0;
    auto fix_at = [&](int32_t j, double v) -> int {
      ps->lb[j] = ps->ub[j] = v;
      if (int st = pre_push_fixed_column(ps, j, v)) return st;
      work += 5;
      return pre_fix_column(env, ps, j, PRE_AT_UPPER);
    };
    // A column of negative cost gains at its upper bound and helps to cover the row as well. An
    // equality could be overshot that way, so it goes straight to the unit count.
    if (s != 'E')
      for (; q < k && cost[size_t(order[size_t(q)])] < 0; ++q) {
        const int32_t j = cols[size_t(order[size_t(q)])];
        if (int st = fix_at(j, std::floor(ps->ub[j] + 1e-10))) return st;
      }
    for (; q < k; ++q) {
      // The whole units still open, read anew in each turn: the loop counts on pre_fix_column
      // taking the fixed column's share out of rhs.
      const double r = std::floor(ps->rhs[i] / w + 1e-10);
      if (!(r > 1e-10)) break;
      const int32_t j = cols[size_t(order[size_t(q)])];
      if (int st = fix_at(j, std::fmin(r, std::floor(ps->ub[j] + 1e-10)))) return st;
    }
    // The other columns go to 0, which is already their lower bound, so lb needs no change first.
    for (; q < k; ++q) {
      const int32_t j = cols[size_t(order[size_t(q)])];
      if (int st = pre_push_fixed_column(ps, j, 0.0)) return st;
      if (int st = pre_fix_column(env, ps, j, PRE_AT_LOWER)) return st;
    }
    // No column is left in the row, so setting the sums to 0 clears any rounding residue.
    ps->max_act[i] = ps->min_act[i] = 0;
  }
  detclock_charge(clock, work);
  return 0;
}

// For x in {0, 1}, x * x = x, so the term 0.5 q x^2 equals the linear cost 0.5 q x: a diagonal
// entry of 6 adds 3 to the cost.
void mippre_binary_diagonal_to_linear(presolvestate *ps, detclock *clock) {
  if (!ps->ctype || !pre_record_has_q(ps)) return;
  const mippre_scan scan = mippre_pass_cols(ps, ps->ncols);
  uint64_t work = 1;
  for (int32_t k = 0; k < scan.count; ++k) {
    const int32_t j = scan.at(k);
    work += 3;
    if (ps->col_len[j] < 0 || ps->ctype[j] != 'B') continue;
    // Stays null in the sparse form unless the diagonal is the column's only entry.
    double *q = nullptr;
    if (ps->q_diag) {
      q = &ps->q_diag[j];
    } else if (ps->q_cnt[j] == 1 && ps->q_ind[ps->q_beg[j]] == j) {
      q = &ps->q_val[ps->q_beg[j]];
    }
    if (!q || *q == 0.0) continue;
    ps->obj[j] += 0.5 * *q;
    *q = 0.0;
    if (!ps->q_diag) ps->q_cnt[j] = 0;
    // The lock stood for the quadratic term and goes with it.
    if (ps->col_locks) ps->col_locks[j] &= ~PRE_LOCK_QUADRATIC;
    pre_mark_modified(ps, j, 1, 0, clock);
    ++ps->coefs_modified;
  }
  detclock_charge(clock, work);
}
