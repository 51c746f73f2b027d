// Implied column bounds: what each row, with the bounds of its other
// columns, says about each of its columns. Used to find rows that can never
// be violated or never be met, to propagate finite bounds to columns with
// infinite ones, and to strengthen column bounds at the end of presolve.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double INF = PRE_INF;

inline bool is_continuous(char type) { return type == 'C' || type == 'c'; }

// Integer rounding of implied bounds (1e-5 slack against round-off).
void round_implied(double *lo, double *hi) {
  if (*hi < INF) *hi = std::floor(*hi + 1e-5);
  if (*lo > -INF) *lo = std::ceil(*lo - 1e-5);
}

// Narrows column j's implied bounds by what row i (entry a) implies.
void narrow_by_row(const presolvestate *rec, int32_t i, double a, int32_t j, double *imp_hi, double *imp_lo) {
  double lo, hi;
  pre_row_implied_bounds(rec, i, a, rec->lb[j], rec->ub[j], &lo, &hi);
  if (lo > imp_lo[j]) imp_lo[j] = lo;
  if (hi < imp_hi[j]) imp_hi[j] = hi;
}

// The implied bounds of every active column from every active row, with
// the record's bounds as the start.
void implied_from_all_rows(const presolvestate *rec, double *imp_hi, double *imp_lo, detclock *clock) {
  const int32_t n = rec->ncols - rec->sep_added, m = rec->nrows - rec->sep_added;
  for (int32_t j = 0; j < n; ++j) {
    imp_lo[j] = rec->lb[j];
    imp_hi[j] = rec->ub[j];
  }
  uint64_t work = uint64_t(n) + uint64_t(m);
  for (int32_t i = 0; i < m; ++i) {
    if (rec->row_len[i] <= 0) continue;
    for (int64_t p = rec->row_beg[i]; p < rec->row_end[i]; ++p) {
      const int32_t j = rec->col_ind[p];
      const double a = rec->row_val[p];
      if (j >= n || rec->col_len[j] <= 0 || std::fabs(a) <= PRE_ZERO) continue;
      narrow_by_row(rec, i, a, j, imp_hi, imp_lo);
    }
    work += 3 * uint64_t(rec->row_end[i] - rec->row_beg[i]);
  }
  detclock_charge(clock, work);
}

// The implied bounds of active column j (below the first separated column)
// from its active rows, with its bounds as the start: the same values the
// row-wise sweep above gives the column.
void implied_of_column(const presolvestate *rec, int32_t j, int32_t m, double *imp_hi, double *imp_lo, uint64_t *work) {
  imp_lo[j] = rec->lb[j];
  imp_hi[j] = rec->ub[j];
  if (rec->col_len[j] <= 0) return;
  for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) {
    const int32_t i = rec->row_ind[p];
    const double a = rec->col_val[p];
    if (i >= m || rec->row_len[i] <= 0 || std::fabs(a) <= PRE_ZERO) continue;
    narrow_by_row(rec, i, a, j, imp_hi, imp_lo);
  }
  *work += 3 * uint64_t(rec->col_end[j] - rec->col_beg[j]) + 1;
}

// The implied bounds of the columns the check of the rows below reads: the
// active columns of the active inequality rows of two entries or more. When
// those rows hold under a third of the active rows' entries (on problems of
// equality rows mostly, where the sweep of every row would compute bounds
// that no check reads), each such column's bounds come from its own rows,
// the values the sweep of every row gives it, and the work charged is the
// sweep's; otherwise that sweep runs. Other columns' bounds are not set.
void implied_for_checked_rows(const presolvestate *rec, double *imp_hi, double *imp_lo, detclock *clock) {
  const int32_t n = rec->ncols - rec->sep_added, m = rec->nrows - rec->sep_added;
  int64_t entries = 0, checked = 0;
  for (int32_t i = 0; i < m; ++i) {
    if (rec->row_len[i] <= 0) continue;
    const int64_t len = rec->row_end[i] - rec->row_beg[i];
    entries += len;
    if (rec->row_len[i] >= 2 && rec->sense[i] != 'E') checked += len;
  }
  unsigned char *mark = nullptr;
  if (checked > 0 && (3 * checked >= entries || !(mark = static_cast<unsigned char *>(mem_calloc(size_t(n) + 1, 1))))) {
    implied_from_all_rows(rec, imp_hi, imp_lo, clock);
    return;
  }
  uint64_t unused = 0;
  for (int32_t i = 0; i < m && mark; ++i) {
    if (rec->row_len[i] < 2 || rec->sense[i] == 'E') continue;
    for (int64_t p = rec->row_beg[i]; p < rec->row_end[i]; ++p) {
      const int32_t j = rec->col_ind[p];
      if (j >= n || mark[j]) continue;
      mark[j] = 1;
      implied_of_column(rec, j, m, imp_hi, imp_lo, &unused);
    }
  }
  mem_free(&mark);
  detclock_charge(clock, uint64_t(n) + uint64_t(m) + 3 * uint64_t(entries));
}

// The rows worth checking when few rows changed since the last check, and
// the implied bounds of every column in them.
//
// A row's verdict changes only through its own data or the implied bounds
// of its columns, and those only through the rows of the columns. So the
// rows listed as changed in this cycle (marked since it began included)
// are checked, and with them every row of a column whose implied bounds
// from the changed rows' neighbourhood are tighter than its bounds. Every
// other row keeps the verdict it had at the last check: it was kept then.
// The rows come in index order, the order of the full sweep.
//
// Returns false (nothing computed) when the lists are off, when they hold
// too many rows or entries for the restriction to pay, or without memory.
struct changed_rows {
  int32_t *rows = nullptr;
  int32_t count = 0;
  ~changed_rows() { mem_free(&rows); }
};

bool implied_from_changed_rows(const presolvestate *rec, double *imp_hi, double *imp_lo, changed_rows *out,
                               detclock *clock) {
  if (rec->pending_state == PRE_LISTS_OFF) return false;
  const int32_t n = rec->ncols - rec->sep_added, m = rec->nrows - rec->sep_added;
  const int32_t listed = rec->cycle_row_live;
  if (listed >= m / 20) return false;
  unsigned char *rowmark = static_cast<unsigned char *>(mem_calloc(size_t(m) + 1, 1));
  unsigned char *colmark = static_cast<unsigned char *>(mem_calloc(size_t(n) + 1, 1));
  int32_t *cols = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(n) + 1)));
  out->rows = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(m) + 1)));
  bool used = rowmark && colmark && cols && out->rows;
  uint64_t work = uint64_t(listed) + 1;
  int32_t ncols = 0, nrows = 0;
  auto take_row = [&](int32_t i) {
    if (i >= m || rec->row_len[i] <= 0 || rowmark[i]) return;
    rowmark[i] = 1;
    out->rows[nrows++] = i;
  };
  // The columns of rows[from, to) not yet taken, with their implied bounds.
  auto take_columns = [&](int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k) {
      const int32_t i = out->rows[k];
      for (int64_t p = rec->row_beg[i]; p < rec->row_end[i]; ++p) {
        const int32_t j = rec->col_ind[p];
        if (j >= n || rec->col_len[j] < 0 || colmark[j]) continue;
        colmark[j] = 1;
        cols[ncols++] = j;
        implied_of_column(rec, j, m, imp_hi, imp_lo, &work);
      }
      work += uint64_t(rec->row_end[i] - rec->row_beg[i]) + 1;
    }
  };
  if (used) {
    for (int32_t k = 0; k < listed; ++k) take_row(rec->cycle_row_list[k]);
    int64_t entries = 0;
    for (int32_t k = 0; k < nrows; ++k) entries += rec->row_len[out->rows[k]];
    used = entries < n / 3;
  }
  if (used) {
    const int32_t changed = nrows;
    take_columns(0, changed);
    const int32_t gathered = ncols;
    for (int32_t k = 0; k < gathered; ++k) {
      const int32_t j = cols[k];
      if (imp_lo[j] <= rec->lb[j] + PRE_ZERO && imp_hi[j] >= rec->ub[j] - PRE_ZERO) continue;
      for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) take_row(rec->row_ind[p]);
      work += uint64_t(rec->col_end[j] - rec->col_beg[j]) + 1;
    }
    take_columns(changed, nrows);
    std::sort(out->rows, out->rows + nrows);
    out->count = nrows;
    work += uint64_t(nrows) + 1;
  }
  mem_free(&rowmark);
  mem_free(&colmark);
  mem_free(&cols);
  detclock_charge(clock, work);
  return used;
}

// Which side of a row its implied activity range misses or clears.
enum row_verdict { ROW_KEEP, ROW_REDUNDANT, ROW_INFEASIBLE };

row_verdict judge_row(const presolvestate *rec, int32_t i, const double *imp_lo, const double *imp_hi, uint64_t *work) {
  bool maxfin = true, minfin = true;
  double amax = 0, amin = 0;
  for (int64_t p = rec->row_beg[i]; p < rec->row_end[i] && (maxfin || minfin); ++p) {
    const int32_t j = rec->col_ind[p];
    if (rec->col_len[j] <= 0) continue;
    const double a = rec->row_val[p];
    pre_activity_term(a, a > 0 ? imp_hi[j] : imp_lo[j], &amax, &maxfin);
    pre_activity_term(a, a > 0 ? imp_lo[j] : imp_hi[j], &amin, &minfin);
    *work += 3;
  }
  const double b = rec->rhs[i], tol = rec->feas_tol;
  if (rec->sense[i] == 'L') {
    if (maxfin && amax < b - tol) return ROW_REDUNDANT;
    if (minfin && amin > b + tol) return ROW_INFEASIBLE;
  } else {
    if (minfin && amin > b + tol) return ROW_REDUNDANT;
    if (maxfin && amax < b - tol) return ROW_INFEASIBLE;
  }
  return ROW_KEEP;
}

// One propagated bound: the working bound of column j moves to v and the
// side of each of its rows that the bound feeds counts it as finite; rows
// not yet queued for the next sweep are.
struct propagation {
  presolvestate *rec;
  double *lo, *up;
  int32_t *next;
  int32_t next_count = 0;
  unsigned char *flag;
  uint64_t work = 0;

  void set(int32_t j, double v, bool upper) {
    if (std::fabs(v) >= 1e10) return;
    (upper ? up : lo)[j] = v;
    for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) {
      const int32_t i = rec->row_ind[p];
      if (rec->row_len[i] <= 0) continue;
      const double a = rec->col_val[p];
      if ((a > 0) == upper) {
        --rec->max_inf[i];
        rec->max_act[i] += a * v;
      } else {
        --rec->min_inf[i];
        rec->min_act[i] += a * v;
      }
      if (flag[i] != 2) {
        flag[i] = 2;
        next[next_count++] = i;
      }
      work += 4;
    }
  }

  // One side of row i: h is the room left by the finite part; `upper_side`
  // for the row's upper limit ('L', 'E'), where positive entries get upper
  // bounds.
  void side(int32_t i, double h, int32_t ninf, bool upper_side) {
    if (ninf > 1) return;
    for (int64_t p = rec->row_beg[i]; p < rec->row_end[i]; ++p) {
      const int32_t j = rec->col_ind[p];
      if (rec->col_len[j] <= 0) continue;
      const double a = rec->row_val[p];
      if (std::fabs(a) <= PRE_ZERO) continue;
      const bool gets_upper = (a > 0) == upper_side;
      work += 2;
      if (ninf == 0) {
        // The column's own share is inside the finite part: only the
        // infinite bound it leaves open gains a value.
        if (gets_upper && up[j] >= INF) set(j, h / a + lo[j], true);
        if (!gets_upper && lo[j] <= -INF) set(j, h / a + up[j], false);
      } else if (lo[j] <= -INF && up[j] >= INF) {
        set(j, h / a, gets_upper);
      }
    }
  }
};

}  // namespace

void pre_row_implied_bounds(const presolvestate *rec, int32_t i, double a, double l, double u, double *imp_lo,
                            double *imp_hi) {
  *imp_lo = -INF;
  *imp_hi = INF;
  const char s = rec->sense[i];
  const double b = rec->rhs[i];
  if (s != 'G') {  // the row's upper limit against its minimum activity
    const double r = b - rec->min_act[i];
    if (rec->min_inf[i] == 0) {
      if (a > 0)
        *imp_hi = l + r / a;
      else
        *imp_lo = u + r / a;
    } else if (rec->min_inf[i] == 1) {
      if (a > 0 && l <= -INF) *imp_hi = r / a;
      if (a < 0 && u >= INF) *imp_lo = r / a;
    }
  }
  if (s != 'L') {  // the row's lower limit against its maximum activity
    const double r = b - rec->max_act[i];
    if (rec->max_inf[i] == 0) {
      if (a < 0)
        *imp_hi = std::fmin(*imp_hi, l + r / a);
      else
        *imp_lo = std::fmax(*imp_lo, u + r / a);
    } else if (rec->max_inf[i] == 1) {
      if (a < 0 && l <= -INF) *imp_hi = std::fmin(*imp_hi, r / a);
      if (a > 0 && u >= INF) *imp_lo = std::fmax(*imp_lo, r / a);
    }
  }
}

int pre_implied_column_bounds(const presolvestate *rec, int32_t j, char type, const double *lb, const double *ub,
                              double *imp_lo, double *imp_hi, int dual_flag, detclock *clock) {
  double lo = -INF, hi = INF;
  const double l = lb[j], u = ub[j];
  uint64_t work = 1;
  for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) {
    const int32_t i = rec->row_ind[p];
    const double a = rec->col_val[p];
    if (rec->row_len[i] <= 0 || std::fabs(a) <= PRE_ZERO) continue;
    double rl, rh;
    pre_row_implied_bounds(rec, i, a, l, u, &rl, &rh);
    lo = std::fmax(lo, rl);
    hi = std::fmin(hi, rh);
    work += 4;
  }
  const bool rounds = !is_continuous(type);
  if (rounds) round_implied(&lo, &hi);
  const int32_t locks = rec->col_locks ? rec->col_locks[j] : 0;
  if (dual_flag && !(locks & PRE_LOCK_MOVE)) {
    // Levels B and C: below B (above C) every row of the column is slack
    // whatever the other columns do.
    double B = u, C = l;
    for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) {
      const int32_t i = rec->row_ind[p];
      const double a = rec->col_val[p];
      if (rec->row_len[i] <= 0 || std::fabs(a) <= PRE_ZERO) continue;
      const char s = rec->sense[i];
      const double b = rec->rhs[i];
      if (s != 'G') {
        if (rec->max_inf[i] == 0) {
          const double v = (rec->max_act[i] - b) / -a;
          if (-a <= 0)
            B = std::fmin(B, u + v);
          else
            C = std::fmax(C, l + v);
        } else if (a < 0) {
          C = INF;
        } else {
          B = -INF;
        }
      }
      if (s != 'L') {
        if (rec->min_inf[i] == 0) {
          const double v = (b - rec->min_act[i]) / a;
          if (a <= 0)
            B = std::fmin(B, u + v);
          else
            C = std::fmax(C, l + v);
        } else if (a > 0) {
          C = INF;
        } else {
          B = -INF;
        }
      }
      work += 4;
    }
    const double s = rec->obj[j] * rec->obj_sense;
    if (s > -PRE_ZERO && C < hi && C > -2.1e9) {
      const double c = rounds ? std::ceil(C - 1e-5) : C;
      if (c < hi) hi = c;
    }
    if (s < PRE_ZERO) {
      const double v = std::fmin(B, hi);
      if (v > lo && v < 2.1e9) lo = rounds ? std::floor(v + 1e-5) : v;
    }
    if (rounds) round_implied(&lo, &hi);
  }
  *imp_lo = lo;
  *imp_hi = hi;
  detclock_charge(clock, work);
  return 0;
}

int pre_row_bound_tightening(vntenv *env, presolvestate *rec) {
  detclock *clock = env_clock(env);
  const int32_t n = rec->ncols - rec->sep_added, m = rec->nrows - rec->sep_added;
  double *imp_hi = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n + 1)));
  double *imp_lo = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n + 1)));
  int st = 0;
  if (imp_hi && imp_lo) {
    changed_rows changed;
    const bool restricted = implied_from_changed_rows(rec, imp_hi, imp_lo, &changed, clock);
    if (!restricted) implied_for_checked_rows(rec, imp_hi, imp_lo, clock);
    const int32_t count = restricted ? changed.count : m;
    uint64_t work = uint64_t(count);
    for (int32_t k = 0; k < count && !st; ++k) {
      const int32_t i = restricted ? changed.rows[k] : k;
      if (rec->row_len[i] < 2 || rec->sense[i] == 'E') continue;
      const row_verdict v = judge_row(rec, i, imp_lo, imp_hi, &work);
      if (v == ROW_REDUNDANT) {
        st = pre_remove_row(env, rec, rec->row_beg, rec->row_end, rec->col_ind, rec->row_len, rec->col_len, i, 1);
      } else if (v == ROW_INFEASIBLE) {
        pre_row_message(env, rec, i, "Implied bounds make row '%.255s' infeasible.\n");
        st = PRE_INFEASIBLE_OR_UNBOUNDED;
      }
    }
    detclock_charge(clock, work);
  }
  mem_free(&imp_hi);
  mem_free(&imp_lo);
  return st;
}

int pre_propagate_infinite_bounds(presolvestate *rec, double *ub_out, double *lb_out, detclock *clock) {
  const int32_t m = rec->nrows, n = rec->ncols;
  int32_t *list = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(2 * m + 2)));
  unsigned char *flag = static_cast<unsigned char *>(mem_alloc(size_t(m + 1)));
  if (!list || !flag) {
    mem_free(&list);
    mem_free(&flag);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < n; ++j) {
    lb_out[j] = rec->lb[j];
    ub_out[j] = rec->ub[j];
  }
  int32_t count = 0;
  for (int32_t i = 0; i < m; ++i) {
    flag[i] = rec->row_len[i] >= 0 ? 1 : 0;
    if (flag[i]) list[count++] = i;
  }
  propagation pr{rec, lb_out, ub_out, list + m + 1, 0, flag};
  while (count > 0) {
    pr.next_count = 0;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t i = list[k];
      if (rec->row_len[i] <= 0) continue;
      const char s = rec->sense[i];
      if (s != 'G') pr.side(i, rec->rhs[i] - rec->min_act[i], rec->min_inf[i], true);
      if (s != 'L') pr.side(i, rec->rhs[i] - rec->max_act[i], rec->max_inf[i], false);
    }
    for (int32_t k = 0; k < count; ++k)
      if (flag[list[k]] == 1) flag[list[k]] = 0;
    count = 0;
    for (int32_t k = 0; k < pr.next_count; ++k) {
      const int32_t i = pr.next[k];
      flag[i] = 1;
      list[count++] = i;
    }
  }
  // Tightening of the working bounds by the implied bounds over them.
  for (int32_t j = 0; j < n; ++j) {
    if (rec->col_len[j] <= 0 || ub_out[j] - lb_out[j] <= PRE_ZERO) continue;
    double l, u;
    pre_implied_column_bounds(rec, j, 'C', lb_out, ub_out, &l, &u, 0, clock);
    if (l > lb_out[j] + PRE_ZERO) lb_out[j] = l;
    if (u < ub_out[j] - PRE_ZERO) ub_out[j] = u;
  }
  detclock_charge(clock, pr.work + uint64_t(n) + 2 * uint64_t(m));
  mem_free(&list);
  mem_free(&flag);
  return 0;
}

int pre_tighten_column_bounds(vntenv *env, presolvestate *rec, int32_t j, int32_t row, int tight, int *changed,
                              double b, double c) {
  detclock *clock = env_clock(env);
  const double lo = rec->lb[j], up = rec->ub[j];
  if (std::fabs(b) >= 1e10) b = lo;
  if (std::fabs(c) >= 1e10) c = up;
  double u = std::fmax(lo, b), v = std::fmin(up, c);
  const bool integral = rec->ctype && rec->ctype[j] != 'C' && rec->ctype[j] != 'c';
  if (integral) {
    const double e = rec->int_tol > 1e-5 ? rec->int_tol : 1e-5;
    if (u > -INF) u = std::ceil(u - e);
    if (v < INF) v = std::floor(v + e);
  }
  double tl = PRE_ZERO, tu = PRE_ZERO;
  if (!tight) {
    const double range = (std::fabs(v - u) + 1) * 1e-6;
    tl = std::fmin(range, (std::fabs(u) + 1) * 1e-6);
    tu = std::fmin(range, (std::fabs(v) + 1) * 1e-6);
  }
  int moved = 0;
  const bool lfin = lo <= -INF && u > -INF, ufin = up >= INF && v < INF;
  if (lfin || u - lo > tl) moved += pre_shift_bound(rec, j, 0, u, clock);
  if (ufin || up - v > tu) moved += pre_shift_bound(rec, j, 1, v, clock);
  if (moved) pre_mark_modified(rec, j, 1, 0, clock);
  if (changed) *changed += moved;
  if (rec->lb[j] > rec->ub[j] + rec->feas_tol) {
    const bool binary = rec->ctype && rec->ctype[j] == 'B';
    const int64_t user_rows = int64_t(rec->nrows) - rec->rows_added;
    if (binary && row >= 0 && (rec->ub[j] < 0 || rec->lb[j] > 1)) {
      if (pre_may_name(env, rec, j, rec->orig_cols) && pre_may_name(env, rec, row, user_rows)) {
        msg_print(env->resch, "Row '%.255s' implies binary variable ",
                  util_rowname(env, rec->row_names, user_rows, row));
        pre_col_message(env, rec, j, "'%.255s' is %s.\n", rec->ub[j] < 0 ? "negative" : "greater than 1");
      }
    } else {
      pre_col_message(env, rec, j, "Bound infeasibility column '%.255s'.\n");
    }
    return PRE_INFEASIBLE_OR_UNBOUNDED;
  }
  return 0;
}

int pre_strengthen_bounds(vntenv *env, presolvestate *rec, double margin) {
  const int32_t n = rec->ncols;
  detclock *clock = env_clock(env);
  rec->final_bound_margin = margin;
  double *up = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n + 1)));
  double *lo = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n + 1)));
  mem_free(&rec->tightened);
  rec->tightened = static_cast<char *>(mem_calloc(size_t(rec->col_cap > n ? rec->col_cap : n) + 1, 1));
  int st = (up && lo && rec->tightened) ? 0 : VNTERR_NO_MEMORY;
  if (!st) st = pre_propagate_infinite_bounds(rec, up, lo, clock);
  bool any = false;
  for (int32_t j = 0; j < n && !st; ++j) {
    if (rec->col_len[j] < 0) continue;
    if (lo[j] > up[j] + rec->feas_tol) {
      pre_col_message(env, rec, j, "Bound infeasibility column '%.255s'.\n");
      st = PRE_INFEASIBLE_OR_UNBOUNDED;
      break;
    }
    if (lo[j] - margin > rec->lb[j]) {
      rec->lb[j] = lo[j] - margin;
      rec->tightened[j] |= 2;
      any = true;
    }
    if (up[j] + margin < rec->ub[j]) {
      rec->ub[j] = up[j] + margin;
      rec->tightened[j] |= 1;
      any = true;
    }
  }
  if (!any) mem_free(&rec->tightened);
  mem_free(&up);
  mem_free(&lo);
  detclock_charge(clock, uint64_t(n) + 1);
  return st;
}
