// Row activity sums of the presolve: for every row the smallest and the
// largest value a·x can take under the column bounds, each as a finite part
// and a count of entries whose bound is infinite.
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"

namespace {

constexpr double INF = 1e20;
// Relative widening of a finite bound before it enters the sums: outward,
// so that rounding of the products cannot shrink the computed range.
constexpr double SHRINK = 0.9999999999999997;  // 1 - 3 * 2^-53
constexpr double GROW = 1.0000000000000002;    // 1 + 2^-52

double widen_lower(double l) { return l > 0 ? l * SHRINK : l * GROW; }
double widen_upper(double u) { return u > 0 ? u * GROW : u * SHRINK; }

// One entry a of a column with (widened) bounds l, u added to row i.
inline void add_entry(double a, double l, double u, int32_t i, double *max_act, double *min_act, int32_t *max_inf,
                      int32_t *min_inf) {
  const bool lfin = l > -INF, ufin = u < INF;
  if (a > 0) {
    if (ufin)
      max_act[i] += a * u;
    else
      ++max_inf[i];
    if (lfin)
      min_act[i] += a * l;
    else
      ++min_inf[i];
  } else {
    if (lfin)
      max_act[i] += a * l;
    else
      ++max_inf[i];
    if (ufin)
      min_act[i] += a * u;
    else
      ++min_inf[i];
  }
}

void clear_sums(int32_t m, double *max_act, double *min_act, int32_t *max_inf, int32_t *min_inf) {
  for (int32_t i = 0; i < m; ++i) {
    max_act[i] = min_act[i] = 0.0;
    max_inf[i] = min_inf[i] = 0;
  }
}

}  // namespace

void pre_compute_row_activities(presolvestate *rec, detclock *clock) {
  const int32_t m = rec->nrows, n = rec->ncols;
  clear_sums(m, rec->max_act, rec->min_act, rec->max_inf, rec->min_inf);
  uint64_t work = uint64_t(m) + uint64_t(n);
  for (int32_t j = 0; j < n; ++j) {
    if (rec->col_len[j] <= 0) continue;
    const double l = rec->lb[j] > -INF ? widen_lower(rec->lb[j]) : rec->lb[j];
    const double u = rec->ub[j] < INF ? widen_upper(rec->ub[j]) : rec->ub[j];
    for (int64_t k = rec->col_beg[j]; k < rec->col_end[j]; ++k) {
      const int32_t i = rec->row_ind[k];
      if (rec->row_len[i] <= 0) continue;
      add_entry(rec->col_val[k], l, u, i, rec->max_act, rec->min_act, rec->max_inf, rec->min_inf);
    }
    work += uint64_t(rec->col_end[j] - rec->col_beg[j]);
  }
  detclock_charge(clock, work);
}

void pre_problem_row_activities(const vntlp *lp, const double *lb, const double *ub, double *max_act, double *min_act,
                                int32_t *max_inf, int32_t *min_inf, detclock *clock) {
  const lpdata *d = lp->lpdata;
  clear_sums(d->nrows, max_act, min_act, max_inf, min_inf);
  uint64_t work = uint64_t(d->nrows) + uint64_t(d->ncolsext);
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    const double l = lb[j] > -INF ? widen_lower(lb[j]) : lb[j];
    const double u = ub[j] < INF ? widen_upper(ub[j]) : ub[j];
    const int64_t end = d->matbeg[j] + d->matcnt[j];
    for (int64_t k = d->matbeg[j]; k < end; ++k)
      add_entry(d->matval[k], l, u, d->matind[k], max_act, min_act, max_inf, min_inf);
    work += uint64_t(d->matcnt[j]);
  }
  detclock_charge(clock, work);
}

uint64_t pre_move_bound_share(presolvestate *rec, int32_t j, int upper, double oldv, double newv) {
  const bool oldinf = upper ? oldv >= INF : oldv <= -INF;
  const bool newinf = upper ? newv >= INF : newv <= -INF;
  uint64_t visited = 0;
  for (int64_t k = rec->col_beg[j]; k < rec->col_end[j]; ++k) {
    const int32_t i = rec->row_ind[k];
    if (rec->row_len[i] <= 0) continue;
    ++visited;
    if (oldinf && newinf) continue;
    const double a = rec->col_val[k];
    // The upper bound of a positive entry (lower bound of a negative one)
    // is in the row's maximum; the other cases in its minimum.
    const bool maxside = upper ? a > 0 : a < 0;
    double &act = maxside ? rec->max_act[i] : rec->min_act[i];
    int32_t &inf = maxside ? rec->max_inf[i] : rec->min_inf[i];
    if (oldinf) {
      --inf;
      act += a * newv;
    } else if (newinf) {
      ++inf;
      act -= a * oldv;
    } else {
      act += a * (newv - oldv);
    }
  }
  return visited;
}

void pre_update_row_activity(presolvestate *rec, int32_t j, char which, detclock *clock, double newbound) {
  const bool upper = which == 'U';
  double &bound = upper ? rec->ub[j] : rec->lb[j];
  const uint64_t work = pre_move_bound_share(rec, j, upper, bound, newbound);
  bound = newbound;
  pre_mark_modified(rec, j, 1, 0, clock);
  ++rec->bound_changes;
  detclock_charge(clock, 2 * work + 1);
}
