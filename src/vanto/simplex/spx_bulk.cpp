// The primal bulk pass: candidates priced once, sorted by improvement per
// unit of column length, pivoted in a row with one ratio test each and no
// factor update; independence of the pivots keeps the basic values exact.
#include "simplex/spx_bulk.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "base/util_timer.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_pivot.h"
#include "simplex/spx_ratio.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_workvec.h"

namespace {

constexpr int BULK_MIN_CANDIDATES = 200;
constexpr int64_t BULK_REPEAT_PIVOTS = 2000;

// Length of the column of variable k of [A I].
int column_length(const vntlp *lp, int32_t k) {
  const lpdata *d = lp->lpdata;
  return k < d->ncolsext ? d->matcnt[k] : 1;
}

// The rows of the column of variable k.
void column_rows(const vntlp *lp, int32_t k, std::vector<int> &rows) {
  packedvec a;
  spx_get_column(lp, k, &a);
  rows.assign(a.ind, a.ind + a.len);
}

}  // namespace

void lpopt_bulk_progress(vntenv *env, int64_t it, bulk_log *log) {
  const int display = env->gen->SIMDISPLAY;
  if (display == 0 || !log) return;
  if (it - log->lastiter < 1000) return;
  log->lastiter = it - it % 1000;
  const double now = util_time(env);
  if (it != 0 && now - log->lasttime >= 10) {
    log->lasttime = now;
    msg_print(env->resch, "Elapsed time = %7.2f sec. (%lld iterations)\n", now - log->start,
              static_cast<long long>(it));
    msg_flush_channel(env->resch);
  }
}

void spx_flip_value_changes(int k, int32_t *list, const int32_t *status, const double *lb, const double *ub, double *dx,
                            detclock *clock) {
  std::sort(list, list + k);
  for (int t = 0; t < k; ++t) {
    const int j = list[t];
    dx[t] = status[j] != VSTAT_LOWER ? ub[j] - lb[j] : lb[j] - ub[j];
  }
  detclock_charge(clock, 2 * uint64_t(k) + 1);
}

bool lpopt_bulk_applies(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const int64_t nnz = prob_get_numnz(env, lp);
  return d->nrows / (nnz / (int64_t(d->ncols) + 1) + 1) >= 500;
}

int lpopt_primal_bulk_pass(vntenv *env, vntlp *lp, bulk_log *log, bulk_pass_info *info) {
  bulk_pass_info local;
  bulk_pass_info &out = info ? *info : local;
  out = bulk_pass_info();
  const lpdata *d = lp->lpdata;
  lpsoln *s = lp->soln;
  detclock *clock = env_clock(env);
  const int m = d->nrows;
  const double tol = env->gen->EPOPT;
  const int indep = param_get_intval(env, PRM_BULK_PIVOT_LEVEL);

  // Prices afresh, then the attractive candidates: negative signed reduced
  // cost at a bound, any beyond the tolerance for a free or superbasic
  // variable. Artificial columns never enter.
  spx_pivot_recompute_duals(env, lp);
  std::vector<int32_t> cand;
  std::vector<double> key;
  for (int32_t j = 0; j < d->ncolsslack; ++j) {
    const int st = s->varstat[j];
    if (st == VSTAT_BASIC) continue;
    const double dj = s->dj[j];
    if (st == VSTAT_FREE ? std::fabs(dj) > tol : dj < -tol) {
      cand.push_back(j);
      key.push_back(dj / (column_length(lp, j) + 1e-4));
    }
  }
  env_charge(env, uint64_t(d->ncolsslack) + 1);
  out.candidates = int64_t(cand.size());
  if (cand.size() < size_t(BULK_MIN_CANDIDATES)) return 0;
  std::vector<int32_t> order(cand.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = int32_t(k);
  util_sort_index_by_double(int64_t(order.size()), key.data(), order.data(), clock);

  // The walk.
  const std::vector<int32_t> head0(s->basishead, s->basishead + m);
  std::vector<char> rowmark(size_t(m), 0), pivoted(size_t(m), 0);
  std::vector<double> blb(static_cast<size_t>(m)), bub(static_cast<size_t>(m));
  for (int p = 0; p < m; ++p) spx_var_bounds(lp, s->basishead[p], &blb[size_t(p)], &bub[size_t(p)]);
  workvec col;
  if (util_workvec_create(&col, m)) return VNTERR_NO_MEMORY;
  int st = 0;
  ratiotest *rt = spx_pivot_ratio_record(env, lp, &st);
  if (!rt) {
    util_workvec_free(&col);
    return st;
  }
  const int64_t itlim = env->gen->ITLIM;
  std::vector<int> rows;
  size_t visited = 0;
  int64_t pivots = 0;
  for (; visited < order.size(); ++visited) {
    if (s->itcnt >= itlim || env_check_abort(env)) break;
    const int32_t q = cand[size_t(order[visited])];
    column_rows(lp, q, rows);
    if (indep > 1) {
      bool touched = false;
      for (int i : rows) touched |= rowmark[size_t(i)] != 0;
      if (touched) continue;
    }
    // Direction and slope: a variable at its upper bound, or a free one
    // whose cost rises with it, decreases.
    const int qst = s->varstat[q];
    const double dq = s->dj[q];
    const bool dec = qst == VSTAT_UPPER || (qst == VSTAT_FREE && dq > 0);
    const int dir = dec ? 'D' : 'I';
    const double slope = qst == VSTAT_FREE ? -std::fabs(dq) : dq;
    double lb, ub;
    spx_var_bounds(lp, q, &lb, &ub);
    double limit = RATIO_INF;
    if (qst == VSTAT_FREE) {
      const double x = spx_nonbasic_value(lp, q);
      if (dec ? lb > -1e20 : ub < 1e20) limit = dec ? x - lb : ub - x;
    } else if (lb > -1e20 && ub < 1e20) {
      limit = ub - lb;
    }
    packedvec a;
    spx_get_column(lp, q, &a);
    util_workvec_clear(&col, clock);
    lu_visit(lp->factor, [&](auto *F) { lu_ftran_sparse(F, &col, &a, clock); });
    if (col.count < 0) util_workvec_rebuild_index(&col, clock);
    // A position pivoted in this pass must not be in the column: the old
    // factor no longer describes it.
    bool meets = false;
    for (int k = 0; k < col.count && !meets; ++k) {
      const int p = col.ind[k];
      meets = pivoted[size_t(p)] && col.val[p] != 0.0;
    }
    if (meets) continue;
    const primal_ratio_in in = spx_pivot_ratio_input(lp, q, blb.data(), bub.data(), &lb, &ub);
    if (spx_primal_ratio_for_core(rt, in, dir, &col, slope, limit, clock) != RATIO_OK) continue;
    const int r = rt->result;
    if (r >= 0 && std::fabs(col.val[r]) < 1e-8) continue;
    const double step = rt->step;
    if (indep == 3 && std::fabs(step) < 1e-6) continue;
    // The move: x_B -= t B^-1 a_q with t the signed change of q.
    const double t = dec ? -step : step;
    const double from = spx_nonbasic_value(lp, q);
    for (int k = 0; k < col.count; ++k) {
      const int p = col.ind[k];
      s->xbasic[p] -= t * col.val[p];
    }
    if (s->sbcols && spx_sbset_find(s->sbcols, q) >= 0) spx_sbset_remove(s->sbcols, q);
    if (r < 0) {
      s->varstat[q] = rt->leavestat;
      if (rt->leavestat == VSTAT_FREE) {
        // A free variable stays where the step took it.
        if (!s->sbcols || spx_sbset_put(s->sbcols, q, clock, from + t)) break;
      }
    } else {
      const int32_t leaving = s->basishead[r];
      s->varstat[leaving] = leaving >= d->ncolsext ? VSTAT_LOWER : rt->leavestat;
      s->varstat[q] = VSTAT_BASIC;
      s->basishead[r] = q;
      s->xbasic[r] = from + t;
      blb[size_t(r)] = lb;
      bub[size_t(r)] = ub;
      pivoted[size_t(r)] = 1;
      if (indep > 1)
        for (int i : rows) rowmark[size_t(i)] = 1;
    }
    if (pivots % 8 == 0) {
      ++s->itcnt;
      if (lp->work) {
        lp->work->entering = q;
        lp->work->leaving = r >= 0 ? head0[size_t(r)] : q;
      }
    }
    ++pivots;
  }
  spx_ratio_free(&rt);
  util_workvec_free(&col);
  out.pivots = pivots;
  // A tick limit or a stop of the team reached here ends the repetition,
  // not the pass: the pivots made need their factor, values and prices
  // before the iterations' own abort test stops the run with a point (a
  // stop returned from here was taken for a failure of the run).
  const bool stopping = env_check_ticks(env) != 0;
  out.repeat = !stopping && pivots >= BULK_REPEAT_PIVOTS && visited == order.size() ? 1 : 0;
  // Only free members stay in the superbasic set.
  if (s->sbcols) spx_sbset_keep_free(s->sbcols, s->varstat, clock);
  if (pivots > 0) {
    // The row copy follows the statuses: rebuilt for the new basis.
    if (lp->rowcopy) {
      spx_rowcopy_clear_valid(lp);
      if (int rs = spx_rowcopy_build(lp, clock)) return rs;
    }
    if (int rs = spx_refactor(env, lp)) return rs;
    spx_solve_basic_values(lp, s->xbasic, clock);
    spx_pivot_recompute_duals(env, lp);
  }
  lpopt_bulk_progress(env, lp->soln->itcnt, log);
  return 0;
}

int lpopt_primal_bulk_pivot(vntenv *env, vntlp *lp, bulk_log *log, int64_t *pivots) {
  if (pivots) *pivots = 0;
  if (!lpopt_bulk_applies(env, lp)) return 0;
  bulk_pass_info info;
  do {
    if (int st = lpopt_primal_bulk_pass(env, lp, log, &info)) return st;
    if (pivots) *pivots += info.pivots;
  } while (info.repeat);
  return 0;
}
