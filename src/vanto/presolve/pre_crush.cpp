// Crush and uncrush of vectors and linear forms, the caches they share and
// the per-thread work slots.
#include "presolve/pre_crush.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "lp/lpopt_starts.h"
#include "presolve/pre.h"
#include "presolve/pre_unpresolve.h"
#include "presolve/pre_values.h"
#include "problem/prob_check.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"

namespace {

constexpr double PRESENT = 1e-13;       // a coefficient counts above this
// It equals PRESENT, and `present` tests for strictly greater, so a held entry stays listed in the
// slot without counting as a coefficient.
constexpr double CRUSH_HOLD = 1e-13;    // placeholder of a cancelled crush sum
constexpr double UNCRUSH_HOLD = 1e-25;  // the same in the uncrush
// Marks a column for which `pre_removed_column_values` found no value.
constexpr double NO_VALUE = 1e75;

bool present(double v) { return std::fabs(v) > PRESENT; }

// The records of the LP stack that pass keep, oldest first, in a fresh
// array (null with *n = 0 when there are none). 0 or 1001.
template <class Keep> int oldest_first(const presolvestate *ps, Keep keep, const reductionrec ***out, int64_t *n) {
  // The stack links newest to oldest, so one pass counts and a second fills the array from its
  // end: of three kept records the newest lands in a[2] and the oldest in a[0]. The caller frees
  // the array.
  int64_t count = 0;
  for (const reductionrec *r = ps->red_stack; r; r = r->next)
    if (keep(r->kind)) ++count;
  *out = nullptr;
  *n = count;
  if (count == 0) return 0;
  const reductionrec **a = mem_calloc_n<const reductionrec *>(count);
  if (!a) return VNTERR_NO_MEMORY;
  int64_t k = count;
  for (const reductionrec *r = ps->red_stack; r; r = r->next)
    if (keep(r->kind)) a[--k] = r;
  *out = a;
  return 0;
}

// Checks shared by the vector services: 1103, 1018, 1031 in that order.
int common_checks(const vntlp *lp, bool need_reduced) {
  // Callers rely on this order of tests when several conditions hold at once: a missing record is
  // reported before any problem class is looked at.
  const presolvestate *ps = lp->presolve;
  if (!ps || (need_reduced && !ps->reduced)) return VNTERR_PRESLV_NO_PROB;
  if (prob_is_continuous_qp(lp) && ps->method != 1 && ps->method != 2) return VNTERR_NOT_FOR_QP;
  if (prob_is_qcp(lp)) return VNTERR_NOT_FOR_QCP;
  return 0;
}

}  // namespace

// ---- caches -----------------------------------------------------------------

int pre_column_status(presolvestate *ps, detclock *clock) {
  // A status array already built is taken as it is. Whoever changes `col_status` or the stack must
  // free it first, as `drop_caches` does after a composition.
  if (ps->col_map) return 0;
  int32_t *s = mem_calloc_n<int32_t>(ps->col_cap > ps->ncols ? ps->col_cap : ps->ncols);
  if (!s) return VNTERR_NO_MEMORY;
  // Columns from `orig_cols` on are marked PRE_COL_DUAL from the start, so whatever is defined
  // through them is marked by the walk below.
  for (int32_t j = 0; j < ps->ncols; ++j) s[j] = j < ps->orig_cols ? ps->col_status[j] : PRE_COL_DUAL;
  const reductionrec **recs = nullptr;
  int64_t n = 0;
  auto kind_ok = [](pre_kind k) {
    return k == pre_kind::implied_free || k == pre_kind::free_singleton_lower || k == pre_kind::free_singleton_upper ||
           k == pre_kind::subst_eq || k == pre_kind::duplicate_free || k == pre_kind::duplicate_merged ||
           k == pre_kind::subst_ineq;
  };
  if (oldest_first(ps, kind_ok, &recs, &n)) {
    mem_free(&s);
    return VNTERR_NO_MEMORY;
  }
  uint64_t work = uint64_t(ps->ncols) + 1;
  // Tells whether the entries from..to of a record name a marked column; negative entries are
  // markers, not columns, and are passed over.
  auto any_defined = [&](const reductionrec *r, int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k)
      if (r->ind[k] >= 0 && s[r->ind[k]] == PRE_COL_DUAL) return true;
    return false;
  };
  // The walk goes from the oldest record up so that marks spread along chains. If a merge marks
  // column 4 and a later subst_eq removes column 7 through a row holding column 4, column 7 is
  // marked too.
  for (int64_t q = 0; q < n; ++q) {
    const reductionrec *r = recs[q];
    work += 2 + uint64_t(r->count > 0 ? r->count : 0);
    if (r->kind == pre_kind::duplicate_free || r->kind == pre_kind::duplicate_merged) {
      s[r->index] = PRE_COL_DUAL;
    } else if (r->kind == pre_kind::subst_eq || r->kind == pre_kind::subst_ineq) {
      // The row's columns start at count + 3 and end before the position stored in ind[count + 2].
      // With count = 2 that end is read from ind[4] and the first column is ind[5].
      if (any_defined(r, r->count + 3, r->ind[r->count + 2])) s[r->index] = PRE_COL_DUAL;
    } else if (r->count > 3 && any_defined(r, 3, r->count)) {
      // In the remaining kinds, ind[0] is the eliminated column and the row's other columns begin
      // at position 3, so a count of 3 means there are none.
      s[r->ind[0]] = PRE_COL_DUAL;
    }
  }
  mem_free(&recs);
  ps->col_map = s;
  detclock_charge(clock, work);
  return 0;
}

// Inverts `col_status`: entry c holds the user's column that became reduced column c, or -1. The
// result is cached in the record and stays valid until `col_status` changes.
int pre_reduced_to_original(presolvestate *ps, detclock *clock) {
  if (ps->col_map_rev) return 0;
  const int32_t cap = ps->col_cap > ps->ncols ? ps->col_cap : ps->ncols;
  int32_t *m = mem_calloc_n<int32_t>(cap);
  if (!m) return VNTERR_NO_MEMORY;
  for (int32_t k = 0; k < cap; ++k) m[k] = -1;
  // Only structural columns are entered. A reduced column that stems from a later column keeps -1,
  // and `pre_uncrush_form` refuses a form that uses it.
  for (int32_t j = 0; j < ps->orig_struct_cols; ++j)
    if (ps->col_status[j] >= 0 && ps->col_status[j] < cap) m[ps->col_status[j]] = j;
  ps->col_map_rev = m;
  detclock_charge(clock, uint64_t(cap) + uint64_t(ps->orig_struct_cols) + 1);
  return 0;
}

// Maps each column to its reduced index if no record on the stack writes its value, so that its
// value is the same in both problems; other columns get -1. The array belongs to the record and is
// handed out again on later calls.
int pre_unchanged_columns(presolvestate *ps, const int32_t **mapp, detclock *clock) {
  if (!ps->col_map_same) {
    const int32_t cap = ps->col_cap > ps->ncols ? ps->col_cap : ps->ncols;
    int32_t *m = mem_calloc_n<int32_t>(cap);
    if (!m) return VNTERR_NO_MEMORY;
    // Without a reduced problem, or in dual mode, no column can be matched, so the whole map is
    // -1.
    bool known = ps->reduced && ps->dual_mode != 1;
    for (int32_t j = 0; j < cap; ++j) m[j] = known && j < ps->ncols && ps->col_status[j] >= 0 ? ps->col_status[j] : -1;
    uint64_t work = uint64_t(cap) + 1;
    for (const reductionrec *r = ps->red_stack; r && known; r = r->next) {
      int32_t cols[2];
      // A negative count means the written columns of this record cannot be told. One such record
      // ends the walk and voids the whole map, since any column might be affected.
      const int n = pre_record_written_columns(r, cols);
      known = n >= 0;
      for (int k = 0; k < n; ++k)
        if (cols[k] >= 0 && cols[k] < cap) m[cols[k]] = -1;
      ++work;
    }
    if (!known)
      for (int32_t j = 0; j < cap; ++j) m[j] = -1;
    ps->col_map_same = m;
    detclock_charge(clock, work);
  }
  *mapp = ps->col_map_same;
  return 0;
}

// Either pointer may be null, and then that map is not built. The arrays handed out belong to the
// record and must not be freed by the caller.
int pre_get_column_maps(presolvestate *ps, const int32_t **statusp, const int32_t **mapp, detclock *clock) {
  if (statusp) {
    if (int st = pre_column_status(ps, clock)) return st;
    *statusp = ps->col_map;
  }
  if (mapp) {
    if (int st = pre_reduced_to_original(ps, clock)) return st;
    *mapp = ps->col_map_rev;
  }
  return 0;
}

// With a null `values` the result goes to an array kept in the record, which is allocated once and
// refilled on each call; otherwise the caller's array needs room for `ncols` entries.
int pre_removed_column_values(vntlp *lp, double *values, detclock *clock) {
  presolvestate *ps = lp->presolve;
  if (!ps) return VNTERR_PRESLV_NO_PROB;
  if (int st = pre_column_status(ps, clock)) return st;
  if (!values) {
    if (!ps->removed_values) {
      ps->removed_values = mem_calloc_n<double>(ps->col_cap > ps->ncols ? ps->col_cap : ps->ncols);
      if (!ps->removed_values) return VNTERR_NO_MEMORY;
    }
    values = ps->removed_values;
  }
  const lpdata *d = lp->lpdata;
  for (int32_t j = 0; j < ps->ncols; ++j) {
    values[j] = NO_VALUE;
    // Columns from `ncolsext` on have no bounds in the user's problem to read, so only a stack
    // record can give them a value.
    if (j >= d->ncolsext) continue;
    if (ps->col_map[j] == PRE_COL_FIXED_LB) values[j] = qry_unscale_lb(d, j);
    if (ps->col_map[j] == PRE_COL_FIXED_UB) values[j] = qry_unscale_ub(d, j);
  }
  uint64_t work = uint64_t(ps->ncols) + 1;
  // From the top: the oldest record of a column is written last and wins.
  for (const reductionrec *r = ps->red_stack; r; r = r->next) {
    ++work;
    if (r->kind == pre_kind::fixed) values[r->index] = r->value_b;
    if (r->kind == pre_kind::at_upper) values[r->index] = r->value_c;
    // A singleton row a x = b fixes its column at b / a: with value_a = 6 and val[0] = 2 the value
    // is 3.
    if (r->kind == pre_kind::singleton_fix) values[r->ind[0]] = r->value_a / r->val[0];
  }
  detclock_charge(clock, work);
  return 0;
}

// ---- vectors ------------------------------------------------------------------

namespace {

// The slack that stands for column j = r->index after its subst_ineq
// substitution through row ind[1] (pivot a, right-hand side b), from the
// values w before it: (a x_j + rest - b) / a, rest over the row's other
// columns (its entry list holds (j, -a) too, passed over here).
double slack_value(const reductionrec *r, const double *w) {
  // With a = 2, x_j = 3, one other term 1 * 4 and b = 12 the slack is (6 + 4 - 12) / 2 = -1. The
  // right-hand side sits at val[n + 2], just before the row's entries.
  const int32_t n = r->count, j = r->index;
  const double a = r->val[1];
  double v = a * w[j] - r->val[n + 2];
  for (int32_t k = n + 3; k < r->ind[n + 2]; ++k)
    if (r->ind[k] != j) v += r->val[k] * w[r->ind[k]];
  return v / a;
}

}  // namespace

// Fills in columns defined by others: kind 1 is a sum of val * x * x, the other kinds solve coef *
// w + sum = rhs, so rhs 10, sum 4 and coef 2 give 3. They are filled in storage order, so a
// definition can read the ones before it but not those after it.
void pre_added_column_values(const presolvestate *ps, double *w) {
  const preaddedcols *d = ps->added_cols;
  if (!d) return;
  for (int32_t k = 0; k < d->count; ++k) {
    double v = 0;
    for (int64_t p = d->beg[k]; p < d->beg[k + 1]; ++p) {
      const double x = w[d->ind[p]];
      v += d->kind[k] == 1 ? d->val[p] * x * x : d->val[p] * x;
    }
    w[d->col[k]] = d->kind[k] == 1 ? v : (d->rhs[k] - v) / d->coef[k];
  }
}

// Adds the refusals by problem class to `pre_crush_point`, which can be called directly where a
// quadratic or cone problem has to be accepted.
int pre_crush_x(vntenv *env, vntlp *lp, const double *x, double *prex) {
  if (int st = common_checks(lp, true)) return st;
  return pre_crush_point(env, lp, x, prex);
}

// Carries x through the stack in the record's column space and then picks out the surviving
// columns. The result goes to `prex` only once both work arrays and the record list exist, so a
// failed allocation leaves it untouched.
int pre_crush_point(vntenv *env, vntlp *lp, const double *x, double *prex) {
  if (!lp->presolve || !lp->presolve->reduced) return VNTERR_PRESLV_NO_PROB;
  if (!x || !prex) return VNTERR_NULL_POINTER;
  presolvestate *ps = lp->presolve;
  const lpdata *d = lp->lpdata;
  // Columns added to the user's problem after presolve have no place.
  if (d->ncolsext > ps->orig_cols) return ERR_COLUMNS_AFTER_PRESOLVE;
  if (ps->dual_mode == 1) return VNTERR_PRESLV_DUAL;
  double *w = mem_calloc_n<double>(ps->ncols);
  double *slack = mem_calloc_n<double>(d->nrows);
  const reductionrec **recs = nullptr;
  int64_t n = 0;
  int st = (w && slack) ? 0 : VNTERR_NO_MEMORY;
  if (!st)
    st = oldest_first(
        ps,
        [](pre_kind k) {
          return k == pre_kind::duplicate_free || k == pre_kind::duplicate_merged || k == pre_kind::slack_column ||
                 k == pre_kind::subst_ineq;
        },
        &recs, &n);
  if (!st) {
    detclock *clock = env_clock(env);
    // The caller's x covers the structural columns; range columns and added columns are worked out
    // below because later records may read them.
    for (int32_t j = 0; j < d->ncols; ++j) w[j] = x[j];
    // A range column takes the value that makes its row hold with equality;
    // for a ranged row the slack service returns activity - rhs.
    if (d->ncolsext > d->ncols) {
      // A range column has its single row at matbeg, and that row's slack is its value. This must
      // come before the added columns and the records, which may use it.
      pre_slack_from_x(lp, x, slack, 0, clock);
      for (int32_t r = d->ncols; r < d->ncolsext; ++r) w[r] = slack[d->matind[d->matbeg[r]]];
    }
    // The cone columns are functions of the user's columns.
    pre_added_column_values(ps, w);
    // Oldest first, since each record reads values as they stood when it was made. For
    // duplicate_free with val = 1, 2, 4, a partner at 14 and the column at 1 give (14 - 2) / 4 - 1
    // + 1 = 3, which undoes the split made in the replay.
    for (int64_t q = 0; q < n; ++q) {
      const reductionrec *r = recs[q];
      if (r->kind == pre_kind::duplicate_free)
        w[r->index] = (w[r->ind[2]] - r->val[1]) / r->val[2] - r->val[0] + w[r->index];
      else if (r->kind == pre_kind::duplicate_merged)
        w[r->index] = w[r->ind[2]] / r->val[2] + w[r->index];
      else if (r->kind == pre_kind::subst_ineq)
        w[r->index] = slack_value(r, w);
      else {
        // Position 0 of a slack_column record holds its row, or a negative number for none, so the
        // terms start at 1 and value_a is the constant.
        double v = r->value_a;
        for (int32_t k = 1; k < r->count; ++k) v += r->val[k] * w[r->ind[k]];
        w[r->index] = v;
      }
    }
    for (int32_t j = 0; j < ps->ncols; ++j)
      if (ps->col_status[j] >= 0) prex[ps->col_status[j]] = w[j];
    // Columns the reduced problem alone has (a cone's constant as a member
    // fixed at its square root) take their fixed value.
    uint64_t extra = 0;
    if (ps->added_cols && ps->reduced) {
      const lpdata *rd = ps->reduced->lpdata;
      // Marks the reduced columns that some record column leads to, so the loop below can find
      // those that exist in the reduced problem alone.
      std::vector<char> mapped(size_t(rd->ncols > 0 ? rd->ncols : 1), 0);
      for (int32_t j = 0; j < ps->ncols; ++j)
        if (ps->col_status[j] >= 0 && ps->col_status[j] < rd->ncols) mapped[size_t(ps->col_status[j])] = 1;
      for (int32_t j = 0; j < rd->ncols; ++j)
        if (!mapped[size_t(j)] && rd->lb[j] == rd->ub[j]) prex[j] = rd->lb[j];
      extra = uint64_t(rd->ncols) + uint64_t(ps->ncols);
    }
    detclock_charge(clock, 2 * uint64_t(ps->ncols) + 3 * uint64_t(n) + 1 + extra);
  }
  mem_free(&w);
  mem_free(&slack);
  mem_free(&recs);
  return st;
}

// Only parallel_rows records alter the multipliers that are carried over; the other surviving rows
// are copied to their new places as they are.
int pre_crush_pi(vntenv *env, vntlp *lp, const double *pi, double *prepi) {
  presolvestate *ps = lp->presolve;
  if (!ps || !ps->reduced) return VNTERR_PRESLV_NO_PROB;
  if (!pi || !prepi) return VNTERR_NULL_POINTER;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (int st = common_checks(lp, true)) return st;
  if (ps->dual_mode == 1) return VNTERR_PRESLV_DUAL;
  const int32_t m = lp->lpdata->nrows;
  // A record index can reach past the user's rows when presolve added some, so the work array
  // covers the larger of the two counts.
  double *w = mem_calloc_n<double>(ps->nrows > m ? ps->nrows : m);
  const reductionrec **recs = nullptr;
  int64_t n = 0;
  int st = w ? 0 : VNTERR_NO_MEMORY;
  if (!st)
    st = oldest_first(
        ps, [](pre_kind k) { return k == pre_kind::parallel_rows; }, &recs, &n);
  if (!st) {
    for (int32_t i = 0; i < m; ++i) w[i] = pi[i];
    // The partner's multiplier is folded into the kept row, scaled by the ratio: 1 on the kept
    // row, 6 on the partner and ratio 2 give 4. Oldest first, so a partner that has already
    // absorbed a row passes on its total.
    for (int64_t q = 0; q < n; ++q) w[recs[q]->index] += w[recs[q]->ind[2]] / recs[q]->val[2];
    for (int32_t i = 0; i < m; ++i)
      if (ps->row_status[i] >= 0) prepi[ps->row_status[i]] = w[i];
    detclock_charge(env_clock(env), 2 * uint64_t(m) + uint64_t(n) + 1);
  }
  mem_free(&w);
  mem_free(&recs);
  return st;
}

namespace {

// Old-style primal replay of the LP stack into x (column space), newest
// record first.
void replay_x_oldstyle(const presolvestate *ps, double *x) {
  for (const reductionrec *r = ps->red_stack; r; r = r->next) {
    const int32_t i = r->index, n = r->count;
    switch (r->kind) {
      case pre_kind::with_rows_up:
      case pre_kind::with_rows_down: {
        const bool lowest = r->kind == pre_kind::with_rows_up;
        // The entries are read from the end in groups: terms, then a negative index that carries
        // the group's constant. For with_rows_up, x takes the smallest of the upper bound and all
        // group values: with bound 10 and a group of 2 * 3 plus constant 1, it becomes 7.
        double best = lowest ? r->value_c : r->value_b, sum = 0;
        for (int32_t k = n - 1; k >= 1; --k) {
          if (r->ind[k] >= 0) {
            sum += r->val[k] * x[r->ind[k]];
            continue;
          }
          const double c = sum + r->val[k];
          if (lowest ? c < best : c > best) best = c;
          sum = 0;
          // A group's constant is followed, going down, by one more slot that holds no term, so it
          // is skipped on top of the loop's own step.
          --k;
        }
        x[i] = best;
        break;
      }
      case pre_kind::fixed:
      case pre_kind::at_lower:
      case pre_kind::interior_fix: x[i] = r->value_b; break;
      case pre_kind::at_upper: x[i] = r->value_c; break;
      case pre_kind::singleton_fix: x[r->ind[0]] = r->value_a / r->val[0]; break;
      case pre_kind::implied_free:
      case pre_kind::free_singleton_lower:
      case pre_kind::free_singleton_upper: {
        const int32_t j = r->ind[0];
        // The row is solved for its pivot column: with val[2] = 12, val[0] = 2 and one other term
        // 3 * 2 the column becomes (12 - 6) / 2 = 3.
        double s = r->val[2];
        for (int32_t k = 3; k < n; ++k)
          if (r->ind[k] != j) s -= r->val[k] * x[r->ind[k]];
        x[j] = s / r->val[0];
        break;
      }
      case pre_kind::at_zero: x[i] = 0; break;
      case pre_kind::subst_eq:
      case pre_kind::subst_ineq: {
        // subst_ineq: i's own entry stands for its slack, whose value x[i] holds.
        double s = r->val[n + 2];
        // The subst_ineq entry of i carries -a, so it adds a times the slack. With a = 2, b = 12,
        // other terms worth 4 and slack -1 the result is (12 - 4 - 2) / 2 = 3, the inverse of
        // `slack_value`.
        for (int32_t k = n + 3; k < r->ind[n + 2]; ++k)
          if (r->ind[k] != i || r->kind == pre_kind::subst_ineq) s -= r->val[k] * x[r->ind[k]];
        x[i] = s / r->val[1];
        break;
      }
      case pre_kind::duplicate_free: {
        const double y = x[i];
        // Shares y between the two columns so that one rests at its stored value. With val = 1, 2,
        // 4 and y = 3, the first branch gives partner 2 and column 4; the second gives partner 14
        // and column 1.
        if ((y >= 0 && r->ind[0] == 0) || (y < 0 && r->ind[0] == 2)) {
          x[r->ind[2]] = r->val[1];
          x[i] = r->val[0] + y;
        } else {
          x[r->ind[2]] = y * r->val[2] + r->val[1];
          x[i] = r->val[0];
        }
        break;
      }
      case pre_kind::duplicate_merged: {
        const double y = x[i], s = r->val[2], sg = s > 0 ? 1.0 : -1.0;
        // The merged value is y = x_i + x_partner / s, and the test decides which column rests at
        // its stored value. With val = 5, 4, 2 the switch is at 7: y = 6 gives column 4 and
        // partner 4, while y = 9 gives column 5 and partner 8. The sign factor turns the test
        // round for a negative s.
        if (sg * (r->val[1] / s + r->val[0]) >= sg * y) {
          x[r->ind[2]] = r->val[1];
          x[i] = y - r->val[1] / s;
        } else {
          x[r->ind[2]] = s * (y - r->val[0]);
          x[i] = r->val[0];
        }
        break;
      }
      case pre_kind::affine: x[i] = r->val[0] * x[r->ind[0]] + r->value_b; break;
      case pre_kind::cone_shift:
        // A negative index encodes column -i - 1 and means a reflection, not a shift: index -4
        // sets x[3] to value_a - x[3].
        if (i >= 0)
          x[i] += r->value_a;
        else
          x[-i - 1] = r->value_a - x[-i - 1];
        break;
      default: break;
    }
  }
}

}  // namespace

// Spreads the reduced values over the record's columns and replays the stack to recover the
// removed ones. If x has room for all record columns it serves as the work array itself, so its
// contents may change even when the replay fails.
int pre_uncrush_x(vntenv *env, vntlp *lp, double *x, const double *prex, int32_t xlen) {
  presolvestate *ps = lp->presolve;
  if (!ps) return VNTERR_PRESLV_NO_PROB;
  if (!x || (ps->reduced && !prex)) return VNTERR_NULL_POINTER;
  if (prob_is_continuous_qp(lp) && ps->method != 1 && ps->method != 2) return VNTERR_NOT_FOR_QP;
  if (ps->dual_mode == 1) return VNTERR_PRESLV_DUAL;
  const lpdata *d = lp->lpdata;
  // The replay needs space for every record column, including those presolve added. A shorter x is
  // filled from a temporary afterwards.
  const bool temp = xlen < ps->ncols;
  double *v = temp ? mem_calloc_n<double>(ps->ncols) : x;
  if (!v) return VNTERR_NO_MEMORY;
  // Only the exact value "yes" selects the replay in this file; an unset variable or any other
  // text takes the general one.
  const char *old = std::getenv("VANTO_OLDSTYLE_UNCRUSH");
  int st = 0;
  if (old && std::strcmp(old, "yes") == 0) {
    // The old replay writes only columns that have a record, so those merely fixed at a bound must
    // get their values here, from the user's bounds.
    for (int32_t j = 0; j < ps->ncols; ++j) {
      const int32_t c = ps->col_status[j];
      v[j] = c >= 0                                       ? prex[c]
             : (c == PRE_COL_FIXED_LB && j < d->ncolsext) ? qry_unscale_lb(d, j)
             : (c == PRE_COL_FIXED_UB && j < d->ncolsext) ? qry_unscale_ub(d, j)
                                                          : 0.0;
    }
    replay_x_oldstyle(ps, v);
  } else {
    for (int32_t j = 0; j < ps->ncols; ++j) v[j] = ps->col_status[j] >= 0 && prex ? prex[ps->col_status[j]] : 0.0;
    st = pre_unpresolve_lp(env, lp, nullptr, nullptr, v, nullptr, nullptr, nullptr, 1, 1, 0, nullptr);
  }
  if (!st && temp)
    for (int32_t j = 0; j < xlen; ++j) x[j] = v[j];
  if (temp) mem_free(&v);
  detclock_charge(env_clock(env), 2 * uint64_t(ps->ncols) + 1);
  return st;
}

// Recovers the row multipliers through the dual part of the stack replay, which also needs the
// reduced costs of the reduced problem. Those are not passed in, so they are first computed from
// `prepi`, and for a quadratic objective from the crushed x as well.
int pre_uncrush_pi(vntenv *env, vntlp *lp, double *pi, const double *prepi, const double *x) {
  presolvestate *ps = lp->presolve;
  if (!ps) return VNTERR_PRESLV_NO_PROB;
  vntlp *red = ps->reduced;
  const bool qp = prob_is_qp(lp);
  if (!pi || (red && !prepi) || (qp && !x)) return VNTERR_NULL_POINTER;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (qp && ps->method != 1 && ps->method != 2) return VNTERR_NOT_FOR_QP;
  if (prob_is_qcp(lp)) return VNTERR_NOT_FOR_QCP;
  if (ps->dual_mode == 1) return VNTERR_PRESLV_DUAL;
  detclock *clock = env_clock(env);
  const int32_t rn = red ? red->lpdata->ncolsext : 0;
  double *rdj = mem_calloc_n<double>(rn);
  double *dj = mem_calloc_n<double>(ps->ncols);
  double *w = mem_calloc_n<double>(ps->ncols);
  double *p = mem_calloc_n<double>(ps->nrows);
  double *prex = qp && red ? mem_calloc_n<double>(rn) : nullptr;
  int st = (rdj && dj && w && p && (!qp || !red || prex)) ? 0 : VNTERR_NO_MEMORY;
  if (!st && red) {
    if (qp) {
      // With a quadratic objective the reduced costs depend on the point, so x has to be crushed
      // before they can be computed.
      st = pre_crush_x(env, lp, x, prex);
      // A failure of the crush is handed back with its sign reversed, which keeps it apart from
      // errors raised by this function itself.
      if (st == 0)
        pre_qp_dj_from_pi(red, prepi, prex, rdj, clock);
      else
        st = -st;
    } else {
      pre_dj_from_pi(red, prepi, rdj, clock);
    }
  }
  if (!st) {
    const double P = ps->obj_sense;
    // Multiplying by the objective sense brings a maximisation into the minimising sense for the
    // replay; the copy into `pi` turns the sign back. Removed rows and columns start at zero.
    for (int32_t i = 0; i < ps->nrows; ++i) p[i] = red && ps->row_status[i] >= 0 ? P * prepi[ps->row_status[i]] : 0.0;
    for (int32_t j = 0; j < ps->ncols; ++j) dj[j] = red && ps->col_status[j] >= 0 ? P * rdj[ps->col_status[j]] : 0.0;
    st = pre_unpresolve_lp(env, lp, nullptr, nullptr, w, nullptr, p, dj, 1, 1, 0, nullptr);
  }
  if (!st) {
    const int32_t m = lp->lpdata->nrows;
    for (int32_t i = 0; i < m; ++i) pi[i] = ps->obj_sense != 1 ? -p[i] : p[i];
  }
  mem_free(&rdj);
  mem_free(&dj);
  mem_free(&w);
  mem_free(&p);
  mem_free(&prex);
  return st;
}

// ---- forms --------------------------------------------------------------------

namespace {

// The calling thread's slot arrays (created on first use). 0, 1020, 1001.
int thread_slot(vntenv *env, presolvestate *ps, double **dense, int32_t **list) {
  // Each thread works in its own slot, chosen by its number. Between calls the dense array must be
  // all zero, since a zero entry means that the column is not listed; every exit of the form
  // services therefore has to clear what it wrote.
  const int k = env->threadnum;
  if (k < 0 || k >= ps->thread_count || !ps->thread_work_a || !ps->thread_work_b) return VNTERR_TOO_MANY_THREADS;
  // The size covers the column capacity, not just the present count.
  const int32_t cap = ps->col_cap > ps->ncols ? ps->col_cap : ps->ncols;
  if (!ps->thread_work_a[k]) ps->thread_work_a[k] = mem_calloc_n<double>(cap);
  if (!ps->thread_work_b[k]) ps->thread_work_b[k] = mem_calloc_n<int32_t>(cap);
  if (!ps->thread_work_a[k] || !ps->thread_work_b[k]) return VNTERR_NO_MEMORY;
  *dense = static_cast<double *>(ps->thread_work_a[k]);
  *list = static_cast<int32_t *>(ps->thread_work_b[k]);
  return 0;
}

// Checks shared by both form services, in their order; *done is set for a
// form of length zero (answered here).
int form_checks(vntenv *env, const vntlp *lp, bool need_reduced, int32_t len, const void *ind, const void *val,
                int32_t *plen, double *poffset, const void *pind, const void *pval, bool *done) {
  *done = false;
  const presolvestate *ps = lp->presolve;
  if (!ps || (need_reduced && !ps->reduced)) return VNTERR_PRESLV_NO_PROB;
  if (prob_is_continuous_qp(lp) && ps->method != 1 && ps->method != 2) return VNTERR_NOT_FOR_QP;
  if (ps->dual_mode == 1) return VNTERR_PRESLV_DUAL;
  // The arrays are required even for a form of length zero, because this test comes before the
  // length is looked at.
  if (len < 0 || !ind || !val || !plen || !poffset || !pind || !pval) return VNTERR_BAD_ARGUMENT;
  // A NaN coefficient has no crushed value: refused whatever the data check says.
  if (int st = prob_check_nan(env, len, static_cast<const double *>(val))) return st;
  if (len == 0) {
    msg_print(env->warnch, "Warning: form length is zero.\n");
    *plen = 0;
    *poffset = 0.0;
    *done = true;
  }
  return 0;
}

// Clears the slot entries listed so far.
void clear_slot(double *dense, const int32_t *list, int32_t n) {
  // Costs time in proportion to the listed entries, not to the number of columns; it relies on
  // every nonzero entry being in the list.
  for (int32_t k = 0; k < n; ++k) dense[list[k]] = 0.0;
}

// Adds amount to column c of the slot (placeholder hold for a cancelled sum).
void add_to(double *dense, int32_t *list, int32_t *n, int32_t c, double amount, double hold) {
  // An entry has three states: zero is not listed, a placeholder is listed but cancelled, and
  // anything else is a coefficient. A negligible amount is dropped for an unlisted column, so the
  // list does not grow for it.
  const double v = dense[c];
  if (v == 0.0) {
    if (present(amount)) {
      dense[c] = amount;
      list[(*n)++] = c;
    }
    return;
  }
  // A cancelled column is already in the list, so the new amount only replaces its placeholder.
  if (std::fabs(v) <= hold) {
    dense[c] = amount;
    return;
  }
  const double s = v + amount;
  // Adding -2 to 2 leaves the placeholder and not 0. A zero would read as unlisted, and the next
  // amount would enter the column a second time.
  dense[c] = std::fabs(s) <= PRESENT ? hold : s;
}

// Substitution of one crush record: eliminated column E, constant C, the
// divisor w and the range of substitution entries.
struct crush_step {
  // The parts stand for x_E = C - (sum of val[k] * x[ind[k]] over from..to) / w. An empty range
  // means that the column is a plain constant.
  int32_t E = -1;
  double C = 0, w = 1;
  int32_t from = 0, to = 0;
};

// Brings the layouts of the different kinds to the one form of `crush_step`, so `pre_crush_form`
// needs a single substitution loop. It may be called only for kinds that `crush_kind` accepts, as
// anything not named here is read in the layout of the last case.
crush_step crush_record(const reductionrec *r) {
  crush_step s;
  switch (r->kind) {
    case pre_kind::fixed:
    case pre_kind::at_lower:
    case pre_kind::interior_fix:
      s.E = r->index;
      s.C = r->value_b;
      break;
    case pre_kind::at_upper:
      s.E = r->index;
      s.C = r->value_c;
      break;
    case pre_kind::at_zero: s.E = r->index; break;
    case pre_kind::singleton_fix:
      s.E = r->ind[0];
      s.C = r->value_a / r->val[0];
      break;
    case pre_kind::implied_free:
    case pre_kind::free_singleton_lower:
    case pre_kind::free_singleton_upper:
      s.E = r->ind[0];
      s.w = r->val[0];
      s.C = r->val[2] / s.w;
      s.from = 3;
      s.to = r->count;
      break;
    case pre_kind::affine:
      // x_E = C + s x_q: the row form with divisor -1 and the one term.
      s.E = r->index;
      // The caller adds -F / w * val, so a divisor of -1 keeps the sign of the term: with F = 2
      // and s = 3 the other column gains 6.
      s.w = -1.0;
      s.C = r->value_b;
      s.from = 0;
      s.to = 1;
      break;
    default:  // 15, 27
      s.E = r->index;
      s.w = r->val[1];
      s.C = r->val[r->count + 2] / s.w;
      // The range also takes in the entry of E itself, which the caller has to pass over.
      s.from = r->count + 3;
      s.to = r->ind[r->count + 2];
      break;
  }
  return s;
}

// This list and the cases of `crush_record` must be extended together. Merged duplicates are left
// out, because their columns are marked PRE_COL_DUAL and a form that names one is refused before
// the walk.
bool crush_kind(pre_kind k) {
  switch (k) {
    case pre_kind::fixed:
    case pre_kind::at_lower:
    case pre_kind::at_upper:
    case pre_kind::singleton_fix:
    case pre_kind::implied_free:
    case pre_kind::at_zero:
    case pre_kind::free_singleton_lower:
    case pre_kind::free_singleton_upper:
    case pre_kind::subst_eq:
    case pre_kind::interior_fix:
    case pre_kind::subst_ineq:
    case pre_kind::affine: return true;
    default: return false;
  }
}

}  // namespace

// Rewrites a linear form over the user's columns as one over the surviving columns plus a
// constant. Substitution can bring in new columns, so the output may be longer than `len` and the
// output arrays need room for that.
int pre_crush_form(vntenv *env, vntlp *lp, int32_t len, const int32_t *ind, const double *val, int32_t *plen,
                   double *poffset, int32_t *pind, double *pval, int mode) {
  bool done;
  if (int st = form_checks(env, lp, false, len, ind, val, plen, poffset, pind, pval, &done); st || done) return st;
  presolvestate *ps = lp->presolve;
  // The indices are checked before the slot is touched, as they are used directly as positions in
  // it.
  if (int st = prob_check_index_range(env, 'c', ps->orig_cols, len, ind)) return st;
  double *dense;
  int32_t *list;
  if (int st = thread_slot(env, ps, &dense, &list)) return st;
  detclock *clock = env_clock(env);
  if (pre_column_status(ps, clock)) return VNTERR_NO_MEMORY;
  const int32_t *status = ps->col_map;
  int32_t n = 0, pending = 0;
  for (int32_t k = 0; k < len; ++k) {
    const int32_t j = ind[k];
    if (!present(val[k])) continue;
    // The value of such a column is shared out by a merge and cannot be expressed in the form, so
    // the form is refused. The entries made so far are cleared for the thread's next call.
    if (status[j] == PRE_COL_DUAL) {
      clear_slot(dense, list, n);
      return VNTERR_PRESLV_CRUSHFORM;
    }
    if (dense[j] == 0.0) {
      list[n++] = j;
      // Counts the listed columns that a record still has to substitute, so the walk over the
      // stack can end as soon as none is left.
      if (status[j] < -2) ++pending;
    }
    // If a column is given twice, the later coefficient replaces the earlier one and the two are
    // not added.
    dense[j] = val[k];
  }
  double offset = 0;
  // A column that stayed as an inequality row's slack is no pending column,
  // but its record still rewrites the form: such records are always walked.
  const bool slacks = ps->slack_substitutions > 0;
  if (pending > 0 || slacks) {
    const reductionrec **recs = nullptr;
    int64_t nrec = 0;
    if (oldest_first(ps, crush_kind, &recs, &nrec)) {
      clear_slot(dense, list, n);
      return VNTERR_NO_MEMORY;
    }
    // Oldest first, because a substitution may bring in a column that a later record eliminates.
    // For 3 x_E + y and 4 x_E + 2 y = 12: F = 3, C = 3 and w = 4, so the offset gains 9 and y
    // becomes 1 - 3 / 4 * 2 = -0.5.
    for (int64_t q = 0; q < nrec && (pending > 0 || slacks); ++q) {
      const reductionrec *r = recs[q];
      const crush_step s = crush_record(r);
      const double F = dense[s.E];
      if (!present(F)) continue;
      // subst_ineq: F x_E = F slack + F (C - rest / w), so E keeps its
      // coefficient, now on the slack.
      if (r->kind != pre_kind::subst_ineq) dense[s.E] = 0.0;
      if (status[s.E] < -2) --pending;
      offset += F * s.C;
      for (int32_t k = s.from; k < s.to; ++k) {
        const int32_t c = r->ind[k];
        if (c == s.E) continue;
        const bool before = present(dense[c]);
        add_to(dense, list, &n, c, -F / s.w * r->val[k], CRUSH_HOLD);
        // The difference is 1 when the substitution brings in a column still to be eliminated, -1
        // when it cancels one, and 0 otherwise. Without it the walk could stop too early.
        if (status[c] < -2) pending += int32_t(present(dense[c])) - int32_t(before);
      }
    }
    mem_free(&recs);
  }
  const lpdata *d = lp->lpdata;
  int32_t out = 0;
  int st = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = list[k];
    const double v = dense[j];
    dense[j] = 0.0;
    // The loop goes on after an error so that the rest of the slot is still zeroed.
    if (!present(v) || st) continue;
    const int32_t c = status[j];
    // A column fixed at a bound becomes a constant: coefficient 2 and lower bound 5 add 10 to the
    // offset.
    if (c == PRE_COL_FIXED_LB) {
      offset += v * qry_unscale_lb(d, j);
    } else if (c == PRE_COL_FIXED_UB) {
      offset += v * qry_unscale_ub(d, j);
    } else if (c < 0) {
      st = VNTERR_PRESLV_CRUSHFORM;  // removed without a record that could substitute it
    } else {
      // Mode 1 names the surviving columns by their reduced index; any other mode keeps the user's
      // index.
      pind[out] = mode == 1 ? c : j;
      pval[out++] = v;
    }
  }
  detclock_charge(clock, 3 * uint64_t(len) + 2 * uint64_t(n) + 1);
  // On this error the length and offset are left unwritten, though entries may already have gone
  // to `pind` and `pval`.
  if (st) return st;
  *plen = out;
  *poffset = offset;
  return 0;
}

// The way back from `pre_crush_form`: a form over the reduced columns is written in the user's
// columns. Replacing merged columns and slacks can add entries, so the output may be longer than
// `len`.
int pre_uncrush_form(vntenv *env, vntlp *lp, int32_t len, const int32_t *ind, const double *val, int32_t *plen,
                     double *poffset, int32_t *pind, double *pval) {
  bool done;
  if (int st = form_checks(env, lp, true, len, ind, val, plen, poffset, pind, pval, &done); st || done) return st;
  presolvestate *ps = lp->presolve;
  double *dense;
  int32_t *list;
  if (int st = thread_slot(env, ps, &dense, &list)) return st;
  if (int st = prob_check_index_range(env, 'c', ps->reduced->lpdata->ncols, len, ind)) return st;
  detclock *clock = env_clock(env);
  const int32_t *status = nullptr, *map = nullptr;
  if (pre_get_column_maps(ps, &status, &map, clock)) return VNTERR_NO_MEMORY;
  int32_t n = 0, defined = 0;
  for (int32_t k = 0; k < len; ++k) {
    if (!present(val[k])) continue;
    const int32_t j = map[ind[k]];
    // A reduced column without a structural column behind it cannot be written in the user's
    // terms, so the form is refused.
    if (j < 0) {
      clear_slot(dense, list, n);
      return VNTERR_PRESLV_UNCRUSHFORM;
    }
    if (dense[j] == 0.0) list[n++] = j;
    dense[j] = val[k];
    if (status[j] == PRE_COL_DUAL) ++defined;
  }
  double offset = 0;
  // A slack column kept by subst_ineq need not be marked PRE_COL_DUAL, so the stack has to be
  // walked whenever such substitutions exist.
  if (defined > 0 || ps->slack_substitutions > 0) {
    // Newest first, the reverse of the crush, since each step undoes the latest change of meaning.
    // The other kinds are skipped because the columns they eliminate carry no coefficient here.
    for (const reductionrec *r = ps->red_stack; r; r = r->next) {
      if (r->kind != pre_kind::duplicate_free && r->kind != pre_kind::duplicate_merged &&
          r->kind != pre_kind::slack_column && r->kind != pre_kind::subst_ineq)
        continue;
      const int32_t i = r->index;
      const double v = dense[i];
      if (!present(v)) continue;
      if (r->kind == pre_kind::subst_ineq) {
        // The slack (a x_i + rest - b) / a in the user's columns.
        const int32_t e = r->count;
        const double a = r->val[1];
        // The column keeps v and the rest is spread over its row. With v = 3, a = 2, b = 12 and
        // another coefficient 1, that column gains 1.5 and the offset falls by 18.
        for (int32_t k = e + 3; k < r->ind[e + 2]; ++k)
          if (r->ind[k] != i) add_to(dense, list, &n, r->ind[k], v * r->val[k] / a, UNCRUSH_HOLD);
        offset -= v * r->val[e + 2] / a;
      } else if (r->kind == pre_kind::duplicate_merged) {
        // The merged column stands for x_i + x_partner / s, so the coefficient stays on i and the
        // partner gains v / s.
        add_to(dense, list, &n, r->ind[2], v / r->val[2], UNCRUSH_HOLD);
      } else if (r->kind == pre_kind::duplicate_free) {
        // Here the merged value is x_i - val[0] + (x_partner - val[1]) / val[2]. With v = 8 and
        // val = 1, 2, 4 the partner gains 2 and the offset falls by 4 and then by 8.
        const double e = v / r->val[2];
        add_to(dense, list, &n, r->ind[2], e, UNCRUSH_HOLD);
        offset -= r->val[1] * e;
        offset -= v * r->val[0];
      } else {
        for (int32_t k = 1; k < r->count; ++k) add_to(dense, list, &n, r->ind[k], r->val[k] * v, UNCRUSH_HOLD);
        // The column is replaced entirely by its defining terms. It is already in the list, so it
        // gets the placeholder and the output loop drops it.
        dense[i] = UNCRUSH_HOLD;
        offset += r->value_a * v;
      }
    }
  }
  int32_t out = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = list[k];
    const double v = dense[j];
    // Zeroing while reading leaves the slot ready for this thread's next form.
    dense[j] = 0.0;
    if (!present(v)) continue;
    pind[out] = j;
    pval[out++] = v;
  }
  detclock_charge(clock, 3 * uint64_t(len) + 2 * uint64_t(n) + 1);
  *plen = out;
  *poffset = offset;
  return 0;
}

// Builds the slots and the shared caches ahead of time. Crush and uncrush calls from several
// threads then find the maps ready and write only to their own slots, where building on first use
// would have them store into the same record. Without a record there is nothing to prepare and 0
// is returned.
int pre_prepare_thread_crush(vntenv *env, vntlp *lp, int nthreads) {
  presolvestate *ps = lp ? lp->presolve : nullptr;
  if (!ps) return 0;
  // The slot arrays have a fixed length, so a larger thread count is refused before anything is
  // allocated.
  if (nthreads > ps->thread_count) return VNTERR_TOO_MANY_THREADS;
  const int32_t cap = ps->col_cap > ps->ncols ? ps->col_cap : ps->ncols;
  for (int k = 0; k < nthreads; ++k) {
    if (!ps->thread_work_a[k] && !(ps->thread_work_a[k] = mem_calloc_n<double>(cap))) return VNTERR_NO_MEMORY;
    if (!ps->thread_work_b[k] && !(ps->thread_work_b[k] = mem_calloc_n<int32_t>(cap))) return VNTERR_NO_MEMORY;
  }
  detclock *clock = env_clock(env);
  if (int st = pre_get_column_maps(ps, nullptr, nullptr, clock)) return st;
  if (pre_column_status(ps, clock) || pre_reduced_to_original(ps, clock)) return VNTERR_NO_MEMORY;
  return pre_removed_column_values(lp, nullptr, clock);
}

// Hands a starting point for the user's problem to the reduced one. Either vector may be null and
// is then passed on as absent, but if one that is given cannot be crushed, nothing is installed.
// For a MIP a given `pi` is such a case, since `pre_crush_pi` refuses it.
int pre_copy_start_to_reduced(vntenv *env, vntlp *lp, const double *x, const double *pi) {
  presolvestate *ps = lp->presolve;
  if (!ps || !ps->reduced) return VNTERR_PRESLV_NO_PROB;
  vntlp *red = ps->reduced;
  // The reduced point is sized to include range columns, as a surviving column may map to one of
  // those.
  double *prex = x ? mem_calloc_n<double>(red->lpdata->ncolsext) : nullptr;
  double *prepi = pi ? mem_calloc_n<double>(red->lpdata->nrows) : nullptr;
  int st = ((!x || prex) && (!pi || prepi)) ? 0 : VNTERR_NO_MEMORY;
  if (!st && x) st = pre_crush_x(env, lp, x, prex);
  if (!st && pi) st = pre_crush_pi(env, lp, pi, prepi);
  if (!st) st = lpopt_install_start(env, red, nullptr, nullptr, prex, nullptr, nullptr, prepi, LPSTART_USER);
  mem_free(&prex);
  mem_free(&prepi);
  return st;
}
