// Row reductions of every presolve pass: rows that their activity bounds
// settle (redundant rows go, forcing rows take their columns with them at
// the bounds that attain the activity bound, rows that can never be met end
// presolve), and rows with a single active entry, which are bounds of their
// column in disguise.
#include <cmath>

#include "base/env.h"
#include "base/msg.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double INF = PRE_INF;

// Rows a pass visits: the pass row list when it holds fewer than a third
// of `total` rows, otherwise every row below total.
struct row_scan {
  const int32_t *list = nullptr;
  int32_t count = 0;
  int32_t at(int32_t k) const { return list ? list[k] : k; }
};

row_scan pass_rows(const presolvestate *rec, int32_t total) {
  row_scan s;
  s.count = total;
  if (rec->pending_state != PRE_LISTS_OFF && rec->pass_row_snapshot < total / 3) {
    s.list = rec->pass_row_list;
    s.count = rec->pass_row_snapshot;
  }
  return s;
}

// A forcing row: its row record (forcing_min or forcing_max)
// first, then each active column fixed at the bound that attains the
// activity bound (at_lower, at_upper).
int force_row(vntenv *env, presolvestate *rec, int32_t i, bool at_min) {
  const int64_t b = rec->row_beg[i], e = rec->row_end[i];
  if (!rec->mip) {
    int32_t k = 0;
    for (int64_t p = b; p < e; ++p) k += rec->col_len[rec->col_ind[p]] > 0;
    reductionrec *r = nullptr;
    if (int st = pre_push_reduction_values(rec, k, &r, at_min ? pre_kind::forcing_min : pre_kind::forcing_max, i, k,
                                           rec->rhs[i], 0.0, 0.0))
      return st;
    int32_t n = 0;
    for (int64_t p = b; p < e; ++p) {
      if (rec->col_len[rec->col_ind[p]] <= 0) continue;
      r->ind[n] = rec->col_ind[p];
      r->val[n] = rec->row_val[p];
      ++n;
    }
    // Cone mode: the row's columns again, a column written as -(j + 1)
    // when it goes to a zero lower bound and is in no cone: its reduced
    // cost stays whole in the map back rather than in the split parts.
    if (rec->cone_stages) {
      reductionrec *m = nullptr;
      if (int st = pre_push_reduction_values(rec, k, &m, pre_kind::forcing_split, i, k, 0.0, 0.0, 0.0)) return st;
      for (int32_t t = 0; t < n; ++t) {
        const int32_t j = r->ind[t];
        const bool to_lower = (r->val[t] > 0) == at_min;
        const bool whole = to_lower && std::fabs(rec->lb[j]) <= PRE_ZERO &&
                           rec->cone_stages->cone_member(rec, j, nullptr) < 0;
        m->ind[t] = whole ? -j - 1 : j;
        m->val[t] = r->val[t];
      }
    }
  }
  for (int64_t p = b; p < e; ++p) {
    const int32_t j = rec->col_ind[p];
    if (rec->col_len[j] <= 0) continue;
    // The minimum takes a positive entry's column to its lower bound.
    const bool lower = (rec->row_val[p] > 0) == at_min;
    if (int st = pre_record_and_fix(env, rec, j, lower ? pre_kind::at_lower : pre_kind::at_upper,
                                    lower ? PRE_AT_LOWER : PRE_AT_UPPER))
      return st;
  }
  rec->row_len[i] = -1;
  ++rec->rows_removed;
  return 0;
}

}  // namespace

void pre_row_message(vntenv *env, const presolvestate *rec, int32_t i, const char *fmt) {
  const int64_t user_rows = int64_t(rec->nrows) - rec->rows_added;
  if (!pre_may_name(env, rec, i, user_rows)) return;
  msg_print(env->resch, fmt, util_rowname(env, rec->row_names, user_rows, i));
}

bool pre_forcing_coefficients_ok(int64_t beg, int64_t end, const int32_t *col_ind, const double *val,
                                 const int32_t *col_len, const double *lb, double tol, const double *ub, int mip,
                                 detclock *clock) {
  const double t = tol > 1e-6 ? tol : 1e-6;
  bool ok = true;
  int64_t p = beg;
  for (; p < end && ok; ++p) {
    const int32_t j = col_ind[p];
    if (col_len[j] <= 0) continue;
    const double a = std::fabs(val[p]);
    ok = a >= t && (!mip || a * (ub[j] - lb[j]) >= t);
  }
  detclock_charge(clock, 2 * uint64_t(p - beg) + 1);
  return ok;
}

int pre_forcing_rows(vntenv *env, presolvestate *rec) {
  detclock *clock = env_clock(env);
  const double tol = rec->feas_tol;
  const row_scan scan = pass_rows(rec, rec->nrows - rec->sep_added);
  uint64_t work = 1;
  int st = 0;
  for (int32_t k = 0; k < scan.count && !st; ++k) {
    const int32_t i = scan.at(k);
    work += 8;
    if (rec->row_len[i] < 1) continue;
    const char s = rec->sense[i];
    const double b = rec->rhs[i];
    const double hi = b - rec->max_act[i], lo = rec->min_act[i] - b;
    const bool maxfin = rec->max_inf[i] == 0, minfin = rec->min_inf[i] == 0;
    work += 3 * uint64_t(rec->row_len[i]) + 1;
    if ((s == 'L' && maxfin && hi > -PRE_ZERO) || (s == 'G' && minfin && lo > -PRE_ZERO) ||
        (maxfin && minfin && hi > -PRE_ZERO && lo > -PRE_ZERO)) {
      st = pre_remove_row(env, rec, rec->row_beg, rec->row_end, rec->col_ind, rec->row_len, rec->col_len, i, 1);
      continue;
    }
    if ((s != 'G' && minfin && lo > 100 * tol) || (s != 'L' && maxfin && hi > 100 * tol)) {
      pre_row_message(env, rec, i, "Row '%.255s' infeasible, all entries at implied bounds.\n");
      st = PRE_INFEASIBLE_OR_UNBOUNDED;
      break;
    }
    const bool at_min = s != 'G' && minfin && lo > -PRE_ZERO && lo < tol;
    const bool at_max = s != 'L' && maxfin && hi > -PRE_ZERO && hi < tol;
    // An 'E' row forced at its minimum is not tested at its maximum; a row
    // whose entries are too small to force is left alone.
    if ((at_min || at_max) && pre_forcing_coefficients_ok(rec->row_beg[i], rec->row_end[i], rec->col_ind, rec->row_val,
                                                          rec->col_len, rec->lb, tol, rec->ub, rec->mip, clock))
      st = force_row(env, rec, i, at_min);
  }
  detclock_charge(clock, work);
  return st;
}

// ---- singleton rows ----

bool pre_shift_bound(presolvestate *rec, int32_t j, int upper, double newv, detclock *clock) {
  double &bound = upper ? rec->ub[j] : rec->lb[j];
  const bool was_inf = upper ? bound >= INF : bound <= -INF;
  const bool now_fin = was_inf && std::fabs(newv) < INF;
  // The change as the distance the bound moves inward.
  const double d = now_fin ? (upper ? -newv : newv) : (upper ? bound - newv : newv - bound);
  if (!(d > PRE_ZERO) && !now_fin) {
    bound = newv;  // too small a move to touch the sums
    return false;
  }
  // Rounded so that the finite parts stay outer bounds of the activities.
  const double dr = d > 0 ? d * 0x1.ffffffffffffdp-1 : d * 0x1.0000000000001p+0;
  uint64_t work = 1;
  for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) {
    const int32_t i = rec->row_ind[p];
    if (rec->row_len[i] <= 0) continue;
    const double a = rec->col_val[p];
    // A lower bound feeds the minimum of a positive entry's row, an upper
    // bound its maximum; a negative entry swaps the sides.
    const bool minside = (a > 0) != (upper != 0);
    if (minside) {
      if (now_fin) --rec->min_inf[i];
      rec->min_act[i] += upper ? -a * dr : a * dr;
    } else {
      if (now_fin) --rec->max_inf[i];
      rec->max_act[i] += upper ? -a * dr : a * dr;
    }
    work += 5;
  }
  bound = newv;
  detclock_charge(clock, work);
  return true;
}

int pre_singleton_rows(vntenv *env, presolvestate *rec) {
  detclock *clock = env_clock(env);
  const double tol = rec->feas_tol;
  const row_scan scan = pass_rows(rec, rec->nrows);
  uint64_t work = 1;
  for (int32_t k = 0; k < scan.count; ++k) {
    const int32_t i = scan.at(k);
    work += 2;
    if (rec->row_len[i] != 1) continue;
    int32_t j = -1;
    double g = 0;
    for (int64_t p = rec->row_beg[i]; p < rec->row_end[i]; ++p) {
      if (rec->col_len[rec->col_ind[p]] <= 0) continue;
      j = rec->col_ind[p];
      g = rec->row_val[p];
      break;
    }
    if (j < 0 || std::fabs(g) < PRE_ZERO) continue;
    const double l = rec->lb[j], u = rec->ub[j], h = rec->rhs[i] / g;
    const bool integral = rec->ctype && rec->ctype[j] != 'C' && rec->ctype[j] != 'c';
    const double itol = rec->int_tol > 1e-5 ? rec->int_tol : 1e-5;
    double nl = l, nu = u;
    switch (rec->sense[i]) {
      case 'L': (g > 0 ? nu : nl) = g > 0 ? std::fmin(h, u) : std::fmax(h, l); break;
      case 'G': (g > 0 ? nl : nu) = g > 0 ? std::fmax(h, l) : std::fmin(h, u); break;
      default:
        // A value within the tolerance of an integer below or above it is
        // integral.
        if (rec->mip && integral && std::fabs(h - std::nearbyint(h)) > itol) {
          pre_col_message(env, rec, j, "Integer infeasible column '%.255s'.\n");
          return PRE_INFEASIBLE_OR_UNBOUNDED;
        }
        if (h > l - tol && h < u + tol) {
          nl = nu = h;
        } else if (h < l - tol / std::fabs(g) || h > u + tol / std::fabs(g)) {
          pre_col_message(env, rec, j, "Infeasible column '%.255s'.\n");
          return PRE_INFEASIBLE_OR_UNBOUNDED;
        } else {
          continue;  // within the tolerance scaled by the entry: left to the optimizer
        }
    }
    if (rec->mip && integral) {
      const double e = tol / std::fmax(1.0, std::fabs(g));
      nl = std::ceil(nl - e);
      nu = std::floor(nu + e);
    }
    const bool raises_lower = nl > l + PRE_ZERO, lowers_upper = nu < u - PRE_ZERO;
    if (!raises_lower && !lowers_upper) {
      // Weaker than the column's own bounds: a redundant row.
      if (int st = pre_remove_row(env, rec, rec->row_beg, rec->row_end, rec->col_ind, rec->row_len, rec->col_len, i, 1))
        return st;
      if (int st = pre_settle_column(env, rec, j)) return st;
      continue;
    }
    const pre_kind kind = !raises_lower  ? pre_kind::singleton_upper
                          : lowers_upper ? pre_kind::singleton_fix
                                         : pre_kind::singleton_lower;
    int st = 0;
    if (!rec->mip) {
      reductionrec *r = nullptr;
      st = pre_push_reduction_values(rec, 1, &r, kind, i, 1, rec->rhs[i], nl, nu);
      if (r) {
        r->ind[0] = j;
        r->val[0] = g;
      }
    }
    rec->row_len[i] = -1;
    --rec->col_len[j];
    ++rec->rows_removed;
    if (st) return st;
    // New bounds of 1e10 or more in magnitude come from tiny entries and are
    // not trusted.
    double lo = std::fabs(nl) >= 1e10 ? l : std::fmax(nl, l);
    double up = std::fabs(nu) >= 1e10 ? u : std::fmin(nu, u);
    if (integral) {
      if (lo > -INF) lo = std::ceil(lo - itol);
      if (up < INF) up = std::floor(up + itol);
    }
    const bool moved_l = pre_shift_bound(rec, j, 0, lo, clock);
    const bool moved_u = pre_shift_bound(rec, j, 1, up, clock);
    if (moved_l || moved_u) {
      pre_mark_modified(rec, j, 1, 0, clock);
      ++rec->bound_changes;
    }
    if (rec->lb[j] > rec->ub[j] + tol) {
      const bool binary = rec->ctype && rec->ctype[j] == 'B';
      if (binary && (rec->ub[j] < 0 || rec->lb[j] > 1)) {
        const int64_t user_rows = int64_t(rec->nrows) - rec->rows_added;
        if (pre_may_name(env, rec, j, rec->orig_cols) && pre_may_name(env, rec, i, user_rows)) {
          const char *rn = util_rowname(env, rec->row_names, user_rows, i);
          msg_print(env->resch, "Row '%.255s' implies binary variable ", rn);
          pre_col_message(env, rec, j, "'%.255s' is %s.\n", rec->ub[j] < 0 ? "negative" : "greater than 1");
        }
      } else {
        pre_col_message(env, rec, j, "Bound infeasibility column '%.255s'.\n");
      }
      return PRE_INFEASIBLE_OR_UNBOUNDED;
    }
    if ((st = pre_settle_column(env, rec, j)) != 0) return st;
  }
  detclock_charge(clock, work);
  return 0;
}
