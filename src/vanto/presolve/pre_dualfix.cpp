// Dual fixing: arguments from the objective applied to single columns. A
// column whose cost pushes it towards a bound that no row resists is fixed
// there; a column with one resisting row whose bound on that side is
// implied anyway turns that row into an equality and loses the bound; a
// zero-cost column unbounded in a direction no row resists leaves the
// problem together with its rows, to be computed back from them.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_intscale.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double INF = 1e20;
constexpr double ZTOL = 1e-10;
constexpr int32_t LOCK_QUAD = 0x38;
constexpr int32_t LOCK_KEEP = 0xe00;  // the column may not leave with its rows

// The blocking rows of one column in one direction: none, one or several.
struct blockers {
  int n = 0;
  int32_t row = -1;
  void add(int32_t r) {
    if (n++ == 0) row = r;
  }
};

enum choice { NO_CHOICE, DOWN_CHOICE, UP_CHOICE, EITHER_CHOICE };

struct column_scan {
  blockers up, down;
  int nE = 0;
  bool singleton_row = false;
};

// Row r becomes an equality in place of k's bound on its side.
int make_equality(vntenv *env, presolvestate *ps, int32_t k, int32_t r, bool up_side) {
  if (std::fabs(ps->rhs[r]) >= 1e10) return 0;
  ps->sense[r] = 'E';
  ++ps->bound_changes;
  if (!ps->mip) pre_relax_column_bound(ps, k, up_side, env_clock(env));
  pre_mark_modified(ps, r, 0, 0, env_clock(env));
  return 0;
}

// Entry of column k in row r.
double entry_of(const presolvestate *ps, int32_t k, int32_t r) {
  for (int64_t p = ps->col_beg[k]; p < ps->col_end[k]; ++p)
    if (ps->row_ind[p] == r) return ps->col_val[p];
  return 0.0;
}

// MIP columns need the row to stay integral when divided by k's entry.
bool integral_ok(vntenv *env, const presolvestate *ps, int32_t k, int32_t r) {
  if (!ps->mip || !ps->ctype || ps->ctype[k] == 'C' || ps->ctype[k] == 'c') return true;
  const int64_t b = ps->row_beg[r];
  return pre_integral_row_multiple(ps->row_end[r] - b, ps->col_ind + b, ps->row_val + b, ps->col_len, ps->ctype,
                                   env_clock(env), entry_of(ps, k, r), ps->rhs[r]);
}

int apply_choice(vntenv *env, presolvestate *ps, int32_t k, const column_scan &c, choice ch) {
  if (ch == NO_CHOICE) return 0;
  double lo, hi;
  pre_implied_column_bounds(ps, k, 'C', ps->lb, ps->ub, &lo, &hi, 0, env_clock(env));
  const double l = ps->lb[k], u = ps->ub[k];
  const bool down_in = l <= -INF || l <= lo + ZTOL;
  const bool up_in = u >= INF || u >= hi - ZTOL;
  bool up;
  if (ch == DOWN_CHOICE) {
    if (!down_in) return 0;
    up = false;
  } else if (ch == UP_CHOICE) {
    if (!up_in) return 0;
    up = true;
  } else {
    if (!up_in && !down_in) return 0;
    if (up_in && down_in)
      up = ps->row_len[c.up.row] <= ps->row_len[c.down.row];
    else
      up = up_in;
  }
  const int32_t r = up ? c.up.row : c.down.row;
  if (integral_ok(env, ps, k, r)) return make_equality(env, ps, k, r, up);
  // The other row only when the column reaches it within its bounds too.
  if (ch != EITHER_CHOICE || !(up ? down_in : up_in)) return 0;
  const int32_t other = up ? c.down.row : c.up.row;
  if (integral_ok(env, ps, k, other)) return make_equality(env, ps, k, other, !up);
  return 0;
}

// Column k with zero cost removed with every row it is in (with_rows_up
// when unbounded below, with_rows_down when unbounded above); its value comes back from the
// rows at unpresolve.
int remove_with_rows(vntenv *env, presolvestate *ps, int32_t k, bool open_above) {
  int64_t n = 1;
  for (int64_t p = ps->col_beg[k]; p < ps->col_end[k]; ++p)
    if (ps->row_len[ps->row_ind[p]] >= 1) n += ps->row_len[ps->row_ind[p]] + 1;
  // The primal-stack form of this record belongs to the MIP presolve.
  if (n > INT32_MAX || ps->mip) return 0;
  ps->col_status[k] = PRE_COL_DUAL;
  {
    reductionrec *r;
    const double l = ps->lb[k] <= -INF ? -PRE_REC_INF : ps->lb[k], u = ps->ub[k] >= INF ? PRE_REC_INF : ps->ub[k];
    if (pre_push_reduction_values(ps, int(n), &r, open_above ? pre_kind::with_rows_down : pre_kind::with_rows_up, k, 0,
                                  ps->obj[k], l, u))
      return VNTERR_NO_MEMORY;
    int32_t w = 0;
    r->ind[w] = open_above ? -1 : -2;
    r->val[w++] = 0.0;
    uint64_t work = 1;
    for (int64_t p = ps->col_beg[k]; p < ps->col_end[k]; ++p) {
      const int32_t i = ps->row_ind[p];
      if (ps->row_len[i] < 1) continue;
      const double a = ps->col_val[p];
      ps->row_status[i] = PRE_ROW_REMOVED;
      r->ind[w] = -1;
      r->val[w++] = a;
      r->ind[w] = -i - 1;
      r->val[w++] = ps->rhs[i] / a;
      for (int64_t q = ps->row_beg[i]; q < ps->row_end[i]; ++q) {
        const int32_t j = ps->col_ind[q];
        if (j == k || ps->col_len[j] < 1) continue;
        r->ind[w] = j;
        r->val[w++] = -ps->row_val[q] / a;
      }
      work += 3 * uint64_t(ps->row_end[i] - ps->row_beg[i]) + 2;
    }
    r->count = w;
    env_charge(env, work);
  }
  if (int st = pre_fix_column(env, ps, k, PRE_AT_ZERO)) return st;
  for (int64_t p = ps->col_beg[k]; p < ps->col_end[k]; ++p) {
    const int32_t i = ps->row_ind[p];
    if (ps->row_len[i] < 0) continue;
    if (int st = pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, i, 1))
      return st;
  }
  return 0;
}

// The decision for one column; the work of its scan is added to *held.
int dual_fix_column(vntenv *env, presolvestate *ps, const char *work_sense, int32_t k, uint64_t *held) {
  const double l = ps->lb[k], u = ps->ub[k];
  if (u - l < ZTOL) return 0;
  const int32_t Q = ps->col_locks ? ps->col_locks[k] & PRE_LOCK_ANY : 0;
  // Columns of a quadratic objective are left to the QP presolve.
  if ((Q & LOCK_QUAD) && !(Q & ~LOCK_QUAD)) return 0;
  const bool up_lock = Q & PRE_LOCK_UP, down_lock = Q & PRE_LOCK_DOWN;
  if (up_lock && down_lock) return 0;
  if (ps->col_len[k] <= 0) return 0;
  column_scan c;
  for (int64_t p = ps->col_beg[k]; p < ps->col_end[k]; ++p) {
    const int32_t i = ps->row_ind[p];
    if (ps->row_len[i] < 1) continue;
    if (ps->sense[i] == 'E') ++c.nE;
    if (work_sense[i] == 'E') return 0;
    if (ps->row_len[i] == 1) c.singleton_row = true;
    const double a = ps->col_val[p] * (work_sense[i] == 'L' ? 1.0 : -1.0);
    (a > 0 ? c.up : c.down).add(i);
  }
  *held += 2 * uint64_t(ps->col_end[k] - ps->col_beg[k]) + 1;
  const double s = ps->obj[k] * ps->obj_sense;
  const bool r3 = ps->reduce == 3 && c.nE == 0;
  if (s > ZTOL) {
    if (c.down.n == 0) {
      if (l > -INF && !down_lock) return pre_record_and_fix(env, ps, k, pre_kind::at_lower, PRE_AT_LOWER);
      return 0;
    }
    if (c.down.n == 1 && r3 && !down_lock) return apply_choice(env, ps, k, c, DOWN_CHOICE);
    return 0;
  }
  if (s < -ZTOL) {
    if (c.up.n == 0) {
      if (u < INF && !up_lock) return pre_record_and_fix(env, ps, k, pre_kind::at_upper, PRE_AT_UPPER);
      return 0;
    }
    if (c.up.n == 1 && r3 && !up_lock) return apply_choice(env, ps, k, c, UP_CHOICE);
    return 0;
  }
  // Zero cost. A row made an equality in this pass cannot be met exactly
  // by the value the removal computes back, so nE also blocks it.
  const bool may_remove = !c.singleton_row && ps->prelinear && ps->reduce == 3 && !(Q & LOCK_KEEP) && c.nE == 0;
  if (c.up.n == 0 && u >= INF) {
    if (may_remove && (!up_lock || down_lock)) return remove_with_rows(env, ps, k, true);
    return 0;
  }
  if (c.up.n == 0 && c.down.n > 0) {
    if (!up_lock) return pre_record_and_fix(env, ps, k, pre_kind::at_upper, PRE_AT_UPPER);
    return 0;
  }
  if (c.down.n == 0) {
    if (l > -INF) {
      if (c.up.n > 0) return down_lock ? 0 : pre_record_and_fix(env, ps, k, pre_kind::at_lower, PRE_AT_LOWER);
      return up_lock ? 0 : pre_record_and_fix(env, ps, k, pre_kind::at_upper, PRE_AT_UPPER);
    }
    if (may_remove && !down_lock) return remove_with_rows(env, ps, k, false);
    return 0;
  }
  if (!r3) return 0;
  if (c.up.n == 1 && c.down.n == 1) {
    if (down_lock) return apply_choice(env, ps, k, c, UP_CHOICE);
    if (up_lock) return apply_choice(env, ps, k, c, DOWN_CHOICE);
    return apply_choice(env, ps, k, c, EITHER_CHOICE);
  }
  if (c.up.n == 1 && (!up_lock || down_lock)) return apply_choice(env, ps, k, c, UP_CHOICE);
  if (c.down.n == 1 && !down_lock) return apply_choice(env, ps, k, c, DOWN_CHOICE);
  return 0;
}

}  // namespace

bool pre_integral_row_multiple(int64_t n, const int32_t *cols, const double *vals, const int32_t *col_len,
                               const char *ctype, detclock *clock, double a, double b) {
  bool ok = mip_integral_multiple(b, a);
  int64_t k = 0;
  for (; k < n && ok; ++k) {
    if (col_len[cols[k]] <= 0) continue;
    const char t = ctype[cols[k]];
    ok = t != 'c' && t != 'C' && mip_integral_multiple(vals[k], a);
  }
  detclock_charge(clock, 2 * uint64_t(k) + 1);
  return ok;
}

int pre_dual_fixing(vntenv *env, presolvestate *ps) {
  const int32_t n = ps->ncols - ps->sep_added;
  char *work_sense = static_cast<char *>(mem_alloc(size_t(ps->nrows > 0 ? ps->nrows : 1)));
  if (!work_sense) return VNTERR_NO_MEMORY;
  if (ps->nrows > 0) std::memcpy(work_sense, ps->sense, size_t(ps->nrows));
  // The columns the pending lists name when they are few, else all.
  // The list is copied: a reduction may grow the record's arrays.
  bool listed = false;
  const int32_t gathered = pre_gather_list_columns(ps, true, &listed, env_clock(env));
  int32_t *list = nullptr;
  if (listed && gathered < n / 3 && gathered > 0 &&
      (list = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(gathered)))))
    std::memcpy(list, ps->pending_scratch, sizeof(int32_t) * size_t(gathered));
  const int32_t count = list ? gathered : (listed && gathered == 0 ? 0 : n);
  int st = 0;
  // The scans' work is charged in one step at the end (a charge is an
  // atomic addition, a stall on each short column); nothing in between
  // reads the clock.
  uint64_t held = 0;
  for (int32_t k = 0; k < count && st == 0; ++k) {
    const int32_t j = list ? list[k] : k;
    if (ps->col_len[j] >= 0) st = dual_fix_column(env, ps, work_sense, j, &held);
  }
  mem_free(&work_sense);
  mem_free(&list);
  env_charge(env, held + uint64_t(count) + uint64_t(ps->nrows) + 1);
  return st;
}
