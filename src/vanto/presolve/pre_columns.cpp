// Fixed and empty columns, empty rows: the light reductions every presolve
// pass runs over what changed, and the settling rule of a column that a row
// removal left without entries.
#include <cmath>

#include "base/env.h"
#include "base/msg.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"

namespace {

constexpr double INF = 1e20;
// The two masks share no bit, so one column can be locked up, down, both ways or not at all.
constexpr int32_t LOCK_UP = 0x12492;    // bits forbidding a move up
constexpr int32_t LOCK_DOWN = 0x24924;  // bits forbidding a move down
constexpr int32_t LOCK_ANY = LOCK_UP | LOCK_DOWN;

}  // namespace

// Records column j leaving at a position (kind of the LP stack, or the
// primal stack in MIP mode) and takes it out of the problem.
int pre_record_and_fix(vntenv *env, presolvestate *rec, int32_t j, pre_kind kind, int pos) {
  const double l = rec->lb[j], u = rec->ub[j];
  int st;
  if (rec->mip) {
    // A MIP record stores the leaving value itself, so the position is turned into a number here;
    // a position that is neither bound means 0.
    const double v = pos == PRE_AT_LOWER ? l : pos == PRE_AT_UPPER ? u : 0.0;
    st = pre_push_fixed_column(rec, j, v);
  } else {
    const int32_t n = rec->col_len[j] > 0 ? rec->col_len[j] : 0;
    st = pre_push_reduction(rec, j, kind, n, rec->obj[j], l, u, pos, env_clock(env));
  }
  // The record goes on its stack before the column leaves the problem. If the push fails, the
  // column stays in and the two remain in step.
  if (st) return st;
  return pre_fix_column(env, rec, j, pos);
}

// Returns 0 both when the column leaves and when it is kept; a nonzero status ends the sweep that
// called it. Bit 0 of `reduce` allows the bound tests, and a value of 2 or more also allows empty
// columns to be settled.
int pre_settle_column(vntenv *env, presolvestate *rec, int32_t j) {
  if (rec->col_len[j] < 0) return 0;
  const double l = rec->lb[j], u = rec->ub[j];
  if (rec->reduce & 1) {
    // Bounds that cross by no more than the tolerance fall through and fix the column at its lower
    // bound. With l = 1, u = 1 - 1e-7 and tolerance 1e-6, the column is fixed at 1.
    if (l - u > rec->feas_tol) {
      pre_col_message(env, rec, j, "Bound infeasibility column '%.255s'.\n");
      return VNTERR_PRESLV_INForUNBD;
    }
    // For example, a range of 5e-11 with a largest coefficient of 10 moves a row by 5e-10 and is
    // kept; with a largest coefficient of 1 the column is fixed.
    if (u - l < 1e-10) {
      // A tiny range that still moves the rows noticeably is kept.
      if (u - l >= 1e-13 && (u - l) * pre_column_max_abs(rec, j, env_clock(env)) >= 1e-10) return 0;
      return pre_record_and_fix(env, rec, j, pre_kind::fixed, PRE_AT_LOWER);
    }
  }
  if (rec->reduce < 2 || rec->col_len[j] != 0) return 0;
  // The cost is turned to the minimising sense, so a positive s pulls the column down and a
  // negative s pushes it up.
  const double s = rec->obj[j] * rec->obj_sense;
  const int32_t locks = rec->col_locks ? rec->col_locks[j] : 0;
  const bool up_locked = locks & LOCK_UP, down_locked = locks & LOCK_DOWN;
  if ((u >= INF && s < -rec->opt_tol && !up_locked) || (l <= -INF && s > rec->opt_tol && !down_locked)) {
    pre_col_message(env, rec, j, "Dual infeasible due to empty column '%.255s'.\n");
    return VNTERR_PRESLV_INForUNBD;
  }
  // A tiny range gets this far only when bit 0 of `reduce` is off, since the block above returns
  // in either case.
  if (u - l < 1e-10) return 0;
  // A cost within the tolerance passes this test and the next, so a costless column takes a finite
  // lower bound first, then a finite upper one.
  if (s >= -rec->opt_tol && l > -INF && !down_locked)
    return pre_record_and_fix(env, rec, j, pre_kind::at_lower, PRE_AT_LOWER);
  if (s <= rec->opt_tol && u < INF && !up_locked)
    return pre_record_and_fix(env, rec, j, pre_kind::at_upper, PRE_AT_UPPER);
  // Without locks, what remains is a column free on both sides with a negligible cost, for which
  // zero is as good as any value.
  if (locks & LOCK_ANY) return 0;
  return pre_record_and_fix(env, rec, j, pre_kind::at_zero, PRE_AT_ZERO);
}

int pre_fixed_and_empty_columns(vntenv *env, presolvestate *rec) {
  const int32_t *list = nullptr;
  // The full sweep leaves out the last `sep_added` columns. A change list replaces it only when it
  // is shorter than the column count.
  int32_t count = rec->ncols - rec->sep_added;
  if (rec->pending_state == 1 && rec->pass_col_snapshot < rec->ncols) {
    list = rec->pass_col_list;
    count = rec->pass_col_snapshot;
  } else if (rec->pending_state == 2 && rec->cycle_col_snapshot < rec->ncols) {
    list = rec->cycle_col_list;
    count = rec->cycle_col_snapshot;
  }
  for (int32_t k = 0; k < count; ++k)
    if (int st = pre_settle_column(env, rec, list ? list[k] : k)) return st;
  env_charge(env, uint64_t(count) + 1);
  return 0;
}

int pre_empty_rows(vntenv *env, vntlp *lp) {
  presolvestate *rec = lp->presolve;
  const int32_t *list = nullptr;
  int32_t count = rec->nrows;
  // The list is used only below a third of the rows, in integer division: with 10 rows it may hold
  // at most 2.
  if (rec->pending_state != 0 && rec->pass_row_snapshot < rec->nrows / 3) {
    list = rec->pass_row_list;
    count = rec->pass_row_snapshot;
  }
  env_charge(env, uint64_t(count) + 1);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = list ? list[k] : k;
    if (rec->row_len[i] != 0) continue;
    // The row is marked and counted before its right-hand side is tested, so an infeasible row is
    // already gone from the counts when the error returns.
    rec->row_len[i] = -1;
    ++rec->rows_removed;
    const double b = rec->rhs[i], tol = rec->feas_tol;
    const char sense = rec->sense[i];
    // An empty row reads 0 against b. With tolerance 1e-6, an L row with b = -1e-9 passes and one
    // with b = -1 is infeasible.
    const bool ok = sense == 'L' ? b >= -tol : sense == 'G' ? b <= tol : std::fabs(b) <= tol;
    if (ok) continue;
    const int64_t user_rows = int64_t(rec->nrows) - rec->rows_added;
    if (pre_may_name(env, rec, i, user_rows)) {
      const char rel = sense == 'L' ? '<' : sense == 'G' ? '>' : ' ';
      msg_print(env->resch, "Infeasibility row '%.255s':  0 %c= %g.\n", util_rowname(env, rec->row_names, user_rows, i),
                rel, b);
    }
    return VNTERR_PRESLV_INForUNBD;
  }
  return 0;
}
