// The normal-equations barrier of one problem: set-up, loop, export.
#include "barrier/bar_setup.h"

#include <cmath>

#include "barrier/bar_dense.h"
#include "barrier/bar_engine.h"
#include "barrier/bar_iterate.h"
#include "barrier/bar_loop.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_order.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

inline bool finite_lb(double l) { return l > -BAR_INF; }
inline bool finite_ub(double u) { return u < BAR_INF; }

// The factor of a new run: row-wise copy, dense columns, the factor record
// sized for the bordered block or the update slots, the ordering, the
// symbolic analysis with the engine's copy of the matrix, the point and the
// iterate.
int build_new(vntenv *env, barwork *work) {
  barview *v = work->view;
  int st = bar_rowcopy_create(work);
  if (st) return st;
  bar_rowcopy_fill(v, env_clock(env));
  if ((st = bar_dense_find(env, work))) return st;
  const densecols *d = work->dense;
  int32_t D = v->nrows;
  if (d && d->kind == 1) {
    D += d->blockcount;
    v->hasdense = 1;
  } else if (d) {
    v->hasdense = 1;
  }
  // The factor and the vector kernels split their work over the threads of
  // the team running the call (at most the barrier's thread count).
  const int32_t T = std::max(1, std::min(v->threads, thr_team_size(env)));
  v->threads = T;
  if ((st = bar_create_factor(env, &work->factor, v->nrows, D, d && d->kind == 2 ? d->count : 0, T))) return st;
  cholview cv;
  bar_chol_view(work, &cv);
  if ((st = chol_choose_ordering(env, &cv, work->factor))) return st;
  if ((st = env_check_abort(env))) return st;
  if (T > 1 && (st = bar_team_create(work, T))) return st;
  if ((st = bar_symbolic_normal(env, work, 1))) return st;
  if ((st = bar_point_create(work, env_clock(env)))) return st;
  return bar_iterate_create(env, work, 0);
}

// How far each pair moved in the last step, for a crossover that follows.
void crossover_ratios(const barwork *work, double *colratio, double *upratio, double *rowratio) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const int32_t n = v->ncolsall, m = v->nrows;
  const double ap = it->alphap, ad = it->alphad;
  for (int32_t j = 0; j < n; ++j) {
    const double zr = std::fabs(1.0 - pt->z[j] / (pt->z[j] - ad * it->dz[j]));
    if (!(v->boundflags & 2)) {
      colratio[j] = (std::fabs(pt->x[j] / (pt->x[j] - ap * it->dx[j])) + zr) / 2.0;
    } else if (!finite_lb(v->lb[j])) {
      colratio[j] = -1.0;
    } else {
      const double dd = pt->x[j] - v->lb[j];
      colratio[j] = (zr + std::fabs(dd / (dd - ap * it->dx[j]))) / 2.0;
    }
    if (!(v->boundflags & 1) || !finite_ub(v->ub[j]))
      upratio[j] = -1.0;
    else
      upratio[j] = std::fabs(pt->w[j] / (pt->w[j] - ad * it->dw[j]));
  }
  for (int32_t i = 0; i < m; ++i) {
    const int32_t r = n + i;
    if (v->sense[i] == 'E') {
      rowratio[i] = -1.0;
      continue;
    }
    rowratio[i] = (std::fabs(pt->x[r] / (pt->x[r] - ap * it->dx[r])) +
                   std::fabs(1.0 - pt->y[i] / (pt->y[i] - ad * it->dy[i]))) /
                  2.0;
  }
}

// The automatic choice of the homogeneous form starts from the
// least-squares point; a run from there that ends undecided (status 6) is
// run once more on a new work record in the constant-start form
// (VNT_PARAM_BARALG 2), within what is left of the iteration limit. The
// least-squares start follows the scaled data: on fffff800 with the sense
// reversed the default scaling leaves every cost at 1 and right-hand sides
// up to 3e4, so the start takes x near 4.4e3 and z near 2 while the duals
// of the optimum reach 7e5 unscaled. tau then falls from the first
// iteration (0.23, 0.13, 0.05, ..., 5e-10 at iteration 24) and the run ends
// in numerical difficulties after 50 iterations; from x = z = 1 it reaches
// the optimum in 23. The same run on 80bau3b with the sense reversed (no
// optimum) ended undecided on two and three threads while its dual point
// grew to 1e22, and now ends "infeasible or unbounded" as on one and four.
bool restart_wanted(const vntenv *env, const barwork *work, int status, int64_t its) {
  return status == VNT_STAT_NUM_BEST && env->bar->BARALG == 0 && work->iterate->hsdmode == 1 &&
         work->view->qdiag == nullptr && its < env->bar->BARITLIM;
}

}  // namespace

void bar_scale_point(barwork *work, int inverse, detclock *clock) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  if (!pt || !v) return;
  const int32_t n = v->ncolsall, m = v->nrows;
  const double ds = pt->taunext > 0.0 ? pt->taunext : pt->tau;
  const double a = inverse ? 1.0 / pt->tau : pt->tau, b = inverse ? 1.0 / ds : ds;
  const int64_t nm = int64_t(n) + m;
  for (int64_t k = 0; k < nm; ++k) {
    pt->x[k] *= a;
    pt->z[k] *= b;
  }
  for (int32_t i = 0; i < m; ++i) pt->y[i] *= b;
  if ((v->boundflags & 1) && pt->s)
    for (int32_t j = 0; j < n; ++j) {
      pt->s[j] *= a;
      pt->w[j] *= b;
    }
  detclock_charge(clock, 2 * uint64_t(nm) + uint64_t(m) + 1);
}

int bar_ne_optimize(vntenv *env, vntlp *lp, double *x, double *slack, double *dj, double *pi, barresult *res,
                    double *colratio, double *upratio, double *rowratio) {
  *res = barresult{};
  detclock *clock = env_clock(env);
  int st = prob_apply_scaling(env, lp, int(env->gen->SCAIND));
  if (st) return st;
  barwork *work = lp->bar;
  const bool continuing = work != nullptr && work->iterate && work->point && work->factor;
  if (work && !continuing) {
    bar_free_problem_record(lp, clock);
    work = nullptr;
  }
  if (continuing) {
    // The loop resumes from the best point it kept (in its own form).
    if ((st = bar_work_refresh(env, lp, work->view))) return st;
  } else {
    work = bar_work_create(env, lp, &st);
    if (!work) return st ? st : VNTERR_NO_MEMORY;
  }
  bool ranged = false, keep = false;
  int status = env_check_abort(env);
  if (status == 0) {
    bar_set_range_senses(work, 'E', clock);
    ranged = true;
    if (!continuing) {
      status = build_new(env, work);
      if (status == 0) status = env_check_abort(env);
    }
  }
  bool looped = false;
  if (status == 0) {
    looped = true;
    status = bar_pc_loop(env, work, continuing, &res->obj, &res->pfeas, &res->dfeas, &res->itcnt, &res->feasseen);
    if (!continuing && restart_wanted(env, work, status, res->itcnt)) {
      barparams *bp = env->bar;
      const int64_t first = res->itcnt, itlim = bp->BARITLIM;
      if (bp->BARDISPLAY != 0) msg_print(env->resch, "Barrier restarts from a constant start point.\n");
      bar_set_range_senses(work, 'R', clock);
      ranged = false;
      bar_free_problem_record(lp, clock);
      work = bar_work_create(env, lp, &st);
      if (!work) return st ? st : VNTERR_NO_MEMORY;
      bar_set_range_senses(work, 'E', clock);
      ranged = true;
      bp->BARALG = 2;
      bp->BARITLIM = itlim - first;
      status = build_new(env, work);
      if (status == 0) status = env_check_abort(env);
      if (status == 0)
        status = bar_pc_loop(env, work, 0, &res->obj, &res->pfeas, &res->dfeas, &res->itcnt, &res->feasseen);
      else
        looped = false;
      bp->BARALG = 0;
      bp->BARITLIM = itlim;
      res->itcnt += first;
    }
  }
  if (looped) {
    if (status == VNT_STAT_ABORT_IT_LIM)
      keep = true;
    else if (abort_is_stop(status) && res->itcnt > 0)
      keep = true;
    if (!is_unreported_error(status)) {
      if (work->iterate->hsdmode != 0) bar_scale_point(work, 1, clock);
      bar_copy_solution(work->view, work->point, x, slack, dj, pi, clock);
    }
  } else if (abort_is_stop(status) && work->point) {
    // An abort before the loop still hands the caller the point there is.
    bar_copy_solution(work->view, work->point, x, slack, dj, pi, clock);
  }
  if (abort_is_stop(status) && !work->point) {
    // An abort before the point existed still hands the caller one.
    if (int cs = bar_point_create(work, clock))
      status = cs;
    else
      bar_copy_solution(work->view, work->point, x, slack, dj, pi, clock);
  }
  if (!is_unreported_error(status) && work->iterate && work->iterate->crossready && colratio && upratio && rowratio) {
    crossover_ratios(work, colratio, upratio, rowratio);
    res->crossready = 1;
  }
  if (ranged) bar_set_range_senses(work, 'R', clock);
  if (!keep) bar_free_problem_record(lp, clock);
  return status;
}
