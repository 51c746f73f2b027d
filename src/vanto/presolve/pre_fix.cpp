// Fixing a column of the presolve problem at a value (its contribution
// moves into the right-hand sides, the activity sums and the objective
// offset) and relaxing one of its bounds to infinity.
#include <cmath>
#include <cstdarg>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

// Takes a column out of the problem at one of its bounds or at zero, and lifts single bounds to
// infinity. pre_fix_column settles the value, corrects the right-hand side and activity sums of
// the column's live rows, marks the column removed with length -1, then lets move_objective carry
// the cost over. The activity sums hold finite shares only; infinite ones are counted in max_inf
// and min_inf, so a share must leave by the same route it came in.
constexpr double INF = 1e20;

// Takes the contribution of entry a of a column with bounds l, u out of
// row i's activity sums.
void remove_share(presolvestate *rec, int32_t i, double a, double l, double u) {
  const bool lfin = l > -INF, ufin = u < INF;
  // A negative entry swaps the bounds: with a = -2, l = 1 and u = 5, max_act loses -2 and min_act
  // loses -10.
  const double hi = a > 0 ? u : l, lo = a > 0 ? l : u;
  const bool hifin = a > 0 ? ufin : lfin, lofin = a > 0 ? lfin : ufin;
  if (hifin)
    rec->max_act[i] -= a * hi;
  else
    --rec->max_inf[i];
  if (lofin)
    rec->min_act[i] -= a * lo;
  else
    --rec->min_inf[i];
}

// Objective of column j fixed at f: cost, quadratic terms and partners.
void move_objective(presolvestate *rec, int32_t j, double f, uint64_t *work) {
  rec->obj_offset += rec->obj[j] * f;
  rec->obj[j] = 0.0;
  if (rec->q_beg) {
    const int64_t b = rec->q_beg[j], e = b + rec->q_cnt[j];
    for (int64_t k = b; k < e; ++k) {
      const int32_t p = rec->q_ind[k];
      const double q = rec->q_val[k];
      if (p == j) {
        // The quadratic objective carries a factor of one half, so a diagonal q = 4 at f = 3 adds
        // 18 to the offset.
        rec->obj_offset += 0.5 * q * f * f;
        continue;
      }
      // The pair is stored in both lists, so its two halves add up to a full linear cost: q = 4
      // and f = 3 raise the partner's cost by 12.
      rec->obj[p] += f * q;
      // Column j leaves the partner's list; later entries move forward.
      const int64_t pb = rec->q_beg[p], pe = pb + rec->q_cnt[p];
      for (int64_t t = pb; t < pe; ++t) {
        if (rec->q_ind[t] != j) continue;
        for (int64_t s = t + 1; s < pe; ++s) {
          rec->q_ind[s - 1] = rec->q_ind[s];
          rec->q_val[s - 1] = rec->q_val[s];
        }
        --rec->q_cnt[p];
        break;
      }
      *work += 3 * uint64_t(pe - pb);
    }
    rec->q_cnt[j] = 0;
  } else if (rec->q_diag) {
    rec->obj_offset += 0.5 * f * f * rec->q_diag[j];
  }
}

}  // namespace

bool pre_may_name(const vntenv *env, const presolvestate *rec, int64_t index, int64_t count) {
  return env->gen->PRESOLVE_MESSAGES && rec->internal_copy == 0 && index >= 0 && index < count;
}

void pre_col_message(vntenv *env, const presolvestate *rec, int32_t j, const char *fmt, const char *word) {
  if (!pre_may_name(env, rec, j, rec->orig_cols)) return;
  const char *name = util_colname(env, rec->col_names, rec->orig_cols, j);
  if (word)
    msg_print(env->resch, fmt, name, word);
  else
    msg_print(env->resch, fmt, name);
}

int pre_fix_column(vntenv *env, presolvestate *rec, int j, int pos) {
  // Copied before the bounds are overwritten below: remove_share has to take out the shares of the
  // old bounds, not of the fixed value.
  const double l = rec->lb[j], u = rec->ub[j];
  const double f = pos == PRE_AT_LOWER ? l : pos == PRE_AT_UPPER ? u : 0.0;
  if (rec->col_locks) {
    if (rec->col_locks[j] & 0xe00) {
      const double v = std::fabs(f) <= rec->int_tol ? 0.0 : f;
      rec->lb[j] = rec->ub[j] = v;
    } else if (rec->mip) {
      rec->lb[j] = rec->ub[j] = f;
    }
  }
  // Tested ahead of the row loop and the objective, where an infinite f would swamp the right-hand
  // sides and the offset.
  if (std::fabs(f) >= INF) {
    pre_col_message(env, rec, j, "Column '%.255s' set to infinite %s bound.\n",
                    pos == PRE_AT_UPPER ? "upper" : "lower");
    return VNTERR_PRESLV_INForUNBD;
  }
  detclock *clock = env_clock(env);
  uint64_t work = 1;
  const bool integral = rec->mip && rec->ctype && rec->ctype[j] != 'C' && rec->ctype[j] != 'c';
  const bool had_entries = rec->col_len[j] > 0;
  if (had_entries) {
    for (int64_t k = rec->col_beg[j]; k < rec->col_end[j]; ++k) {
      const int32_t i = rec->row_ind[k];
      if (rec->row_len[i] <= 0) continue;
      if (integral && rec->row_int_len) --rec->row_int_len[i];
      const double a = rec->col_val[k];
      --rec->row_len[i];
      // With rhs 10, entry 2 and f = 3, the row's other columns are left with 4.
      rec->rhs[i] -= f * a;
      remove_share(rec, i, a, l, u);
      work += 5;
    }
  }
  // Read now because move_objective sets q_cnt[j] to zero.
  const bool partners = rec->q_beg && rec->q_cnt[j] > 0;
  if (rec->pending_state != 0 && (had_entries || partners)) pre_mark_modified(rec, j, 1, 1, clock);
  ++rec->cols_removed;
  rec->col_len[j] = -1;
  move_objective(rec, j, f, &work);
  detclock_charge(clock, work);
  return 0;
}

void pre_relax_column_bound(presolvestate *rec, int32_t j, int upper, detclock *clock) {
  double &bound = upper ? rec->ub[j] : rec->lb[j];
  if (upper ? bound >= INF : bound <= -INF) return;
  const double inf = upper ? INF : -INF;
  // The rows' shares move while the old bound is still stored; the result is the work to charge.
  detclock_charge(clock, pre_move_bound_share(rec, j, upper, bound, inf) + 1);
  bound = inf;
}
