// The predictor-corrector loop of the normal-equations barrier.
#include "barrier/bar_loop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "barrier/bar_centrality.h"
#include "barrier/bar_cleanup.h"
#include "barrier/bar_dirs.h"
#include "barrier/bar_engine.h"
#include "barrier/bar_iterate.h"
#include "barrier/bar_kernels.h"
#include "barrier/bar_log.h"
#include "barrier/bar_matvec.h"
#include "barrier/bar_measure.h"
#include "barrier/bar_ratio.h"
#include "barrier/bar_start.h"
#include "barrier/bar_stop.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"

namespace {

// The double just below 1e-5: the largest-entry bound of "feasible seen".
constexpr double FEAS_EPS = 9.999999999999999e-06;
constexpr double LARGEST_BELOW_ONE = 0.9999999999999998;

inline bool finite_lb(double l) { return l > -BAR_INF; }
inline bool finite_ub(double u) { return u < BAR_INF; }

// Complementary pairs: every column with a finite lower bound (every column
// when all lower bounds are 0), every finite upper bound, every row that is
// not 'E'.
int64_t count_pairs(const barview *v) {
  const int32_t n = v->ncolsall;
  int64_t np = n;
  for (int32_t j = 0; j < n; ++j) {
    if ((v->boundflags & 1) && finite_ub(v->ub[j])) ++np;
    if ((v->boundflags & 2) && !finite_lb(v->lb[j])) --np;
  }
  for (int32_t i = 0; i < v->nrows; ++i)
    if (v->sense[i] != 'E') ++np;
  return np;
}

// The quality of a pair of step lengths: the step of the larger relative
// infeasibility counts twice.
double step_quality(const barpoint *pt, double cap, double ap, double ad) {
  const double p = std::min(cap, ap), d = std::min(cap, ad);
  return pt->relpinf > pt->reldinf ? 2.0 * p + d : p + 2.0 * d;
}

void scale_n(double *v, int64_t len, double f) {
  for (int64_t k = 0; k < len; ++k) v[k] *= f;
}

// The residual vectors scaled by f (the homogeneous form with residual
// scaling aims at a fraction of the residuals).
void scale_residuals(const barview *v, bariterate *it, double f, detclock *clock) {
  const int64_t n = v->ncolsall, m = v->nrows;
  scale_n(it->presid, m, f);
  scale_n(it->dresid, n + m, f);
  if (it->uresid) scale_n(it->uresid, n, f);
  detclock_charge(clock, uint64_t(2 * n + 2 * m) + 1);
}

// The right-hand side of a corrector with target t: the predictor's
// reduced right-hand side less the centering terms.
void corrector_rhs(vntenv *env, barwork *work, double t) {
  bar_dual_rhs_reduced(env, work, work->iterate->colrhs);
  bar_add_centering(env, work, t);
}

}  // namespace

int bar_predictor_direction(vntenv *env, barwork *work) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  detclock *clock = env_clock(env);
  const densecols *d = work->dense;
  const bool kind1 = d && d->kind == 1 && d->count > 0;
  const int32_t m = v->nrows, nd = kind1 ? d->count : 0;
  const bool hsd = it->hsdmode != 0;
  int st = 0;
  it->dtau = 0.0;
  if (hsd) {
    bar_tau_rhs(env, work, it->hsdaux);
    st = kind1 ? bar_matvec_ax_sparse(env, work, it->hsdrhs, it->hsdaux, d->mark)
               : bar_matvec_ax(env, work, it->hsdrhs, it->hsdaux);
    if (st) return st;
    for (int32_t i = 0; i < m; ++i) it->hsdrhs[i] -= v->rhs[i];
    for (int32_t k = 0; k < nd; ++k) it->hsdrhs[m + k] = it->hsdaux[d->list[k]] / it->theta[d->list[k]];
    detclock_charge(clock, uint64_t(m) + uint64_t(nd) + 1);
  }
  if ((st = bar_predictor_rhs(env, work, it->colrhs, it->nerhs))) return st;
  if (hsd) {
    // The second solution goes through refdy (its length covers the
    // bordered columns); hsdy keeps the rows.
    if ((st = bar_solve_normal_pair(env, work, it->dy, it->nerhs, it->refdy, it->hsdrhs))) return st;
    std::memcpy(it->hsdy, it->refdy, size_t(m) * sizeof(double));
    if ((st = bar_primal_direction(env, work, it->hsdaux, it->hsdx, it->hsdy))) return st;
    for (int32_t k = 0; k < nd; ++k) it->hsdx[d->list[k]] = it->refdy[m + k];
  } else {
    if ((st = bar_solve_normal(env, work, it->dy, it->nerhs))) return st;
  }
  if ((st = bar_primal_direction(env, work, it->colrhs, it->dx, it->dy))) return st;
  for (int32_t k = 0; k < nd; ++k) it->dx[d->list[k]] = it->dy[m + k];
  if ((st = bar_dual_directions(env, work, 0, 0.0))) return st;
  if (hsd) {
    if ((st = bar_tau_step(env, work, v, pt, it, 0, clock, 0.0))) return st;
    if ((st = bar_hsd_combine(env, work, v, pt, it, clock, it->dtau))) return st;
  }
  return bar_upper_slack_direction(work, clock);
}

namespace {

// The products of every pair at the point moved by (ap, ad): their sum,
// smallest and largest.
void trial_products(const barwork *work, double ap, double ad, double *sum, double *lo, double *hi) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const int32_t n = v->ncolsall, m = v->nrows;
  double S = 0.0, mn = BAR_NONE, mx = -BAR_NONE;
  auto add = [&](double p) {
    S += p;
    mn = std::min(mn, p);
    mx = std::max(mx, p);
  };
  for (int32_t j = 0; j < n; ++j) {
    if (finite_lb(v->lb[j])) add((pt->x[j] - v->lb[j] + ap * it->dx[j]) * (pt->z[j] + ad * it->dz[j]));
    if ((v->boundflags & 1) && finite_ub(v->ub[j]))
      add((pt->s[j] + ap * (it->uresid[j] - it->dx[j])) * (pt->w[j] + ad * it->dw[j]));
  }
  for (int32_t i = 0; i < m; ++i)
    if (v->sense[i] != 'E') add((pt->x[n + i] + ap * it->dx[n + i]) * (pt->z[n + i] + ad * it->dz[n + i]));
  *sum = S;
  *lo = mn;
  *hi = mx;
}

// Halves the steps (at most five times) until every product of the trial
// point lies within a factor 1e5 of the mean product.
void spread_search(const barwork *work, int64_t npairs, double *ap, double *ad, detclock *clock) {
  const barview *v = work->view;
  for (int trial = 0; trial < 5; ++trial) {
    double S, lo, hi;
    trial_products(work, *ap, *ad, &S, &lo, &hi);
    detclock_charge(clock, 2 * uint64_t(v->ncolsall) + uint64_t(v->nrows) + 1);
    const double mean = S / double(npairs);
    if (lo > mean * 1e-5 && hi < mean / 1e-5) return;
    *ap *= 0.5;
    *ad *= 0.5;
  }
}

// The step limit of the growth guard for an old infeasibility v and the
// norm nu of the new point.
double growth_limit(double v, double nu) { return std::min(1000.0 * v, std::max((nu + 1.0) * 1e-9, 20.0 * v)); }

// A step cut back so that a measure that grew beyond its limit L grows only
// up to it.
double cut_step(double a, double oldv, double newv, double L) {
  if (newv > L && newv != oldv) return a * std::min(1.0, (L - oldv) / (newv - oldv));
  return a;
}

// The step lengths; τ moves with the primal step and κ with the dual one.
int step_lengths(vntenv *env, barwork *work, double *ap, double *ad) {
  if (int st = bar_step_lengths(env, work, ap, ad)) return st;
  work->iterate->alphatau = *ap;
  work->iterate->alphakappa = *ad;
  return 0;
}

bool feasible_seen(const barpoint *pt, const bariterate *it) {
  const bool p = it->minpinfmax < FEAS_EPS || it->minpinf / (pt->xnorm + 1.0) < 1e-6;
  const bool d = it->mindinfmax < FEAS_EPS || it->mindinf / (pt->ynorm + 1.0) < 1e-6;
  return p && d;
}

// A QP step from an iterate that is already primal and dual feasible.
// Along the direction the total complementarity is a quadratic in the
// (common) step length whose curvature is dx'Q dx, 0 for an LP. When the
// full step would raise it by half or more, the step is cut toward the
// smallest complementarity along the direction, by at most half: without
// this the iteration can circle between a few points, a short predictor
// with strong centering followed by a long step that the quadratic term
// undoes, and ends in a stall away from the optimum.
constexpr double QP_GUARD_FEAS = 1e-6;
constexpr double QP_GUARD_GROWTH = 1.5;
constexpr double QP_GUARD_MINCUT = 0.5;

void qp_complementarity_guard(barwork *work, detclock *clock, double g0, double *ap, double *ad) {
  const barpoint *pt = work->point;
  const double a = std::min(*ap, *ad);
  if (!(a > 0.0) || !(g0 > 0.0) || pt->relpinf >= QP_GUARD_FEAS || pt->reldinf >= QP_GUARD_FEAS) return;
  const double g1 = bar_trial_complementarity(work, clock, a, a);
  if (!(g1 > QP_GUARD_GROWTH * g0)) return;
  // The quadratic through g(0), g(a/2) and g(a).
  const double gh = bar_trial_complementarity(work, clock, 0.5 * a, 0.5 * a);
  const double curv = 2.0 * (g1 - 2.0 * gh + g0) / (a * a), slope = (4.0 * gh - g1 - 3.0 * g0) / a;
  double best = curv > 0.0 ? -slope / (2.0 * curv) : a;
  best = std::max(best, QP_GUARD_MINCUT * a);
  if (best < a) *ap = *ad = best;
}

// The part of the way to a bound that a primal correction may use.
constexpr double CORRECTION_STEP = 0.9;
// Primal corrections tried on a point that is optimal but off its residual
// targets.
constexpr int CORRECTION_PASSES = 3;

// A primal correction of the current point from the factorization of
// A Θ A': dx = Θ A'dy with (A Θ A') dy = r_p, so that A dx = r_p (slack part
// included), the upper slacks taking up r_u - dx. Each component's move is
// cut on its own so that it stays inside its bound (a lower pair, a row
// slack, an upper slack): near the optimum the columns that go to a bound
// would otherwise cut the whole step to almost nothing, and the residual
// left is that of the cut moves alone. Only x and s move: the dual residual
// of an LP stays as it was (a diagonal Q moves it by Q dx, which the targets
// check again). Ends with the residuals of the point it leaves.
int primal_correction(vntenv *env, barwork *work) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  const int32_t n = v->ncolsall, m = v->nrows;
  const int64_t nm = int64_t(n) + m;
  const bool lower = v->boundflags & 2, upper = (v->boundflags & 1) && it->ds;
  const double tau = pt->tau;
  std::fill(it->colrhs, it->colrhs + nm, 0.0);
  if (int st = bar_normal_direction(env, work)) return st;
  detclock *clock = env_clock(env);
  // The share of a move toward a bound that keeps its component inside.
  auto share = [](double room, double move) {
    return move < 0.0 ? std::min(1.0, CORRECTION_STEP * room / -move) : 1.0;
  };
  for (int32_t j = 0; j < n; ++j) {
    double a = 1.0;
    if (!lower) {
      a = share(pt->x[j], it->dx[j]);
    } else if (finite_lb(v->lb[j])) {
      a = share(pt->x[j] - v->lb[j] * tau, it->dx[j]);
    }
    if (upper && finite_ub(v->ub[j])) {
      // The upper slack moves by r_u - a dx_j: a move of x toward its upper
      // bound is cut to what the slack can give.
      if (it->dx[j] > 0.0) a = std::min(a, std::max(0.0, (it->uresid[j] + CORRECTION_STEP * pt->s[j]) / it->dx[j]));
      it->dx[j] *= a;
      it->ds[j] = it->uresid[j] - it->dx[j];
      it->ds[j] *= share(pt->s[j], it->ds[j]);
    } else {
      it->dx[j] *= a;
      if (upper) it->ds[j] = 0.0;
    }
  }
  for (int32_t i = 0; i < m; ++i)
    if (v->sense[i] != 'E') it->dx[n + i] *= share(pt->x[n + i], it->dx[n + i]);
  for (int64_t k = 0; k < nm; ++k) pt->x[k] += it->dx[k];
  if (upper)
    for (int32_t j = 0; j < n; ++j)
      if (finite_ub(v->ub[j])) pt->s[j] += it->ds[j];
  detclock_charge(clock, 4 * uint64_t(nm) + 1);
  bar_point_norms(env, v, pt, clock);
  return bar_residuals(env, work, v, pt, it);
}

// An optimal point off its primal residual targets gets up to
// CORRECTION_PASSES primal corrections from one factorization at the point
// (the dual residual is left to the iterations), each kept only when it
// brings the largest primal residual ratio down (the point before it is put
// back otherwise). Sets *ontarget when the point then meets both targets;
// the measures of the point are those of iteration k.
int correct_accepted_point(vntenv *env, barwork *work, int64_t k, bool *ontarget) {
  bariterate *it = work->iterate;
  detclock *clock = env_clock(env);
  double pr = 0.0, dr = 0.0;
  bar_residual_targets(env, work, &pr, &dr);
  *ontarget = false;
  if (pr > 1.0 && dr <= 1.0) {
    // Θ of the point itself: near the optimum the last iteration's Θ is far
    // larger on the columns that go to a bound, and its correction would
    // run them into it.
    if (work->view->qdiag)
      bar_ne_diagonal_qp(env, work->view, work->point, it, clock);
    else
      bar_ne_diagonal(env, work->view, work->point, it, clock);
    if (int st = bar_factor_normal(env, work)) return st;
  }
  for (int pass = 0; pass < CORRECTION_PASSES && pr > 1.0 && dr <= 1.0; ++pass) {
    bar_copy_iterate(work, &it->saveslot, k, clock);
    if (int st = primal_correction(env, work)) return st;
    double np = 0.0, nd = 0.0;
    bar_residual_targets(env, work, &np, &nd);
    if (!(np < pr)) {
      bar_restore_iterate(work, &it->saveslot, clock);
      if (int st = bar_residuals(env, work, work->view, work->point, it)) return st;
      break;
    }
    pr = np;
    dr = nd;
  }
  bar_measure_iterate(env, work, k);
  *ontarget = pr <= 1.0 && dr <= 1.0;
  return 0;
}

}  // namespace

int64_t bar_max_corrections(const vntenv *env, const barwork *work) {
  const barparams *bp = env->bar;
  if (bp->BARMAXCOR >= 0) return bp->BARMAXCOR;
  const barview *v = work->view;
  const cholfactor *f = work->factor;
  if (!f) return 0;
  const double r = f->opcount /
                   (2.0 * (double(f->lnnz) + double(v->nnz)) + 30.0 * (double(v->nrows) + double(v->ncolsall)));
  const double h = 30.0 * (double(v->threads) - 1.0) + 50.0;
  if (r < h) return 0;
  const double dd = f->oocwanted ? 500.0 : h;
  return std::min<int64_t>(20, int64_t(std::floor(r / dd)) + 2);
}

double bar_step_factor(const vntenv *env, const barwork *work) {
  if (env->bar->BAR_STEP_FACTOR != 0.0) return env->bar->BAR_STEP_FACTOR;
  if (env->gen->NUMERICALEMPHASIS) return 0.99;
  return work->view->qdiag ? 0.995 : 0.99995;
}

int bar_pc_loop(vntenv *env, barwork *work, int continuing, double *obj, int *pfeas, int *dfeas, int64_t *itcnt,
                int *feasseen) {
  barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  const barparams *bp = env->bar;
  detclock *clock = env_clock(env);
  const int32_t n = v->ncolsall, m = v->nrows;
  const bool hsd = it->hsdmode != 0;
  const bool qp = v->qdiag != nullptr;
  const double cap = qp ? 1.0050251256281406 : 1.000050002500125;
  *obj = 0.0;
  *pfeas = *dfeas = 0;
  *feasseen = 0;

  // Start.
  const int64_t npairs = count_pairs(v);
  v->npairs = npairs;
  detclock_charge(clock, uint64_t(n) + uint64_t(m) + 1);
  int64_t count = 0, startit = 0;
  int status = 0;
  if (continuing) {
    count = startit = it->bestslot.point ? it->bestslot.point->itn : pt->itn;
    if (count < 0) count = startit = 0;
    bar_restore_iterate(work, &it->bestslot, clock);
  } else {
    if (it->hsdmode == 2) {
      bar_start_constant(env, work);
    } else {
      int outcome = 0;
      if ((status = bar_start_least_squares(env, work, &outcome))) return status;
      if (outcome) {
        *itcnt = 0;
        return outcome;
      }
      if ((status = bar_drop_dependent_rows(env, work))) return status;
    }
    it->growthbase = it->pmag > 0.0 ? it->pmag : 1.0;
  }
  bar_point_norms(env, v, pt, clock);
  const int64_t K = bar_max_corrections(env, work);
  if (bp->BARDISPLAY >= 2) msg_print(env->resch, "Max number of central corrections is %lld\n", (long long)K);
  it->minpinf = it->minpinfmax = it->mindinf = it->mindinfmax = BAR_NONE;
  for (auto &ring : it->hist) std::fill(ring, ring + 20, BAR_NONE);
  const double f = bar_step_factor(env, work);
  if ((status = bar_residuals(env, work, v, pt, it))) return status;
  if (!continuing) {
    bar_measure_iterate(env, work, 0);
    bar_set_merit_norms(pt, it);
  }

  int64_t pending = -1;
  double tolmem = bp->BAREPCOMP;
  for (;;) {
    const int64_t k = count;
    if (!hsd) bar_balance_products(env, work);
    bar_measure_iterate(env, work, k);
    bar_log_iteration(env, work, k);
    double g0 = 0.0, P = 0.0;
    int offtarget = 0;
    status = bar_stop_test(env, work, &g0, npairs, k, &P, obj, startit, &pending, &tolmem, &offtarget);
    if (status == 0 && offtarget && count > startit) {
      // Optimal but off the residual targets: a factorization at the point
      // corrects the primal residual; the iterations go on when that is not
      // enough.
      bool ontarget = false;
      if ((status = correct_accepted_point(env, work, k, &ontarget))) break;
      *obj = pt->pobj + v->objoffset;
      if (ontarget) status = VNT_STAT_OPTIMAL;
    }
    if (k == pending) bar_keep_best_iterate(env, work, k);
    if (status != 0) break;
    const int slot = int(k % 20);
    it->hist[0][slot] = pt->complsum;
    it->hist[1][slot] = pt->gap;
    it->hist[2][slot] = pt->pinf + pt->uinf;
    it->hist[3][slot] = pt->dinf;
    count = k + 1;
    detclock_charge(clock, 3);

    if (qp)
      bar_ne_diagonal_qp(env, v, pt, it, clock);
    else
      bar_ne_diagonal(env, v, pt, it, clock);
    if ((status = bar_factor_normal(env, work))) break;
    if ((status = bar_predictor_direction(env, work))) break;
    double ap = 0.0, ad = 0.0;
    if ((status = step_lengths(env, work, &ap, &ad))) break;
    bar_record_correction(env, v, it, 0, 0, 0, ap, ad, step_quality(pt, cap, ap, ad), clock);

    // Corrector and centrality corrections.
    double t = 0.0, sigma = it->sigma;
    bool lastkept = true;
    int64_t weak = 0;
    for (int64_t o = 1; o <= K + 1; ++o) {
      int64_t pairs = 1;
      if (o == 1) {
        ap = std::min(1.0, ap);
        ad = std::min(1.0, ad);
        bar_second_order_terms(env, v, pt, it);
        const double gaff = bar_trial_complementarity(work, clock, ap, ad);
        const double np1 = double(npairs) + 1.0;
        if (hsd && it->residscale == 1) {
          sigma = g0 > 0.0 ? std::min((gaff / g0) * (gaff / g0), 0.5) * (gaff / g0) : 0.5;
          sigma = std::min(0.25, std::max(1e-4, sigma));
          it->sigma = sigma;
          t = g0 * sigma / np1;
        } else if (hsd) {
          const double rho = g0 > 0.0 ? gaff / g0 : 0.0;
          sigma = rho * rho;
          if (sigma > 0.01) {
            sigma = rho * rho * rho;
            if (it->hsdmode == 2) sigma = std::min(0.1, std::max(1e-4, sigma));
          }
          it->sigma = sigma;
          t = g0 * sigma / np1;
        } else if (npairs == 0) {
          t = 0.0;
        } else {
          const double mu = g0 / double(npairs);
          if (mu >= 1.0 || (ap == 1.0 && ad == 1.0)) {
            const double r = g0 > 0.0 ? gaff / g0 : 0.0;
            t = g0 > 0.0 ? (gaff / double(npairs)) * r * r : 0.0;
          } else {
            t = g0 / (double(npairs) * double(npairs));
          }
          if (ap == 1.0 && ad == 1.0 && !qp && it->pfeasseen && it->dfeasseen) t = 0.0;
        }
        if (t == 0.0 && ap >= 1.0 && ad >= 1.0) break;
        if (hsd && it->residscale == 1) {
          scale_residuals(v, it, 1.0 - sigma, clock);
        }
        corrector_rhs(env, work, t);
      } else {
        if ((status = bar_centrality_correct(env, work, &pairs, t, ap, ad))) break;
      }
      if (pairs <= 0) continue;
      if ((status = bar_corrector_direction(env, work, o, t))) break;
      if ((status = step_lengths(env, work, &ap, &ad))) break;
      double q = step_quality(pt, cap, ap, ad);
      lastkept = false;
      if (o == 1 && k < 10 && q < 0.5 * it->keptquality && it->keptquality > 0.01) {
        // The corrected step is much shorter than the predictor's: less
        // centering.
        if (hsd && it->residscale == 1) {
          const double s2 = std::min(0.25, std::max(1e-4, std::max(0.1, q / it->keptquality) * sigma));
          t = t * s2 / sigma;
          scale_residuals(v, it, (1.0 - s2) / (1.0 - sigma), clock);
          it->sigma = sigma = s2;
          corrector_rhs(env, work, t);
          if ((status = bar_corrector_direction(env, work, 1, t))) break;
        } else {
          const double t2 = t / std::min(it->keptquality / q, 10.0), D = t2 - t;
          const double tau = pt->tau;
          for (int32_t j = 0; j < n; ++j) {
            double g = 0.0;
            if (finite_lb(v->lb[j])) g += D / (pt->x[j] - v->lb[j] * tau);
            if ((v->boundflags & 1) && finite_ub(v->ub[j])) g -= D / pt->s[j];
            it->colrhs[j] -= it->theta[j] * g;
          }
          for (int32_t i = 0; i < m; ++i)
            if (v->sense[i] != 'E') it->colrhs[n + i] -= it->theta[n + i] * D / pt->x[n + i];
          detclock_charge(clock, 2 * uint64_t(n) + uint64_t(m) + 1);
          if ((status = bar_corrector_direction(env, work, 1, t2))) break;
          t = t2;
        }
        if ((status = step_lengths(env, work, &ap, &ad))) break;
        q = step_quality(pt, cap, ap, ad);
      }
      if (o > 1 && q < 1.02 * it->keptquality) ++weak;
      const double best = it->keptquality;
      if (o == 1) {
        bar_record_correction(env, v, it, 1, pairs, K > 0, ap, ad, q, clock);
        lastkept = true;
      } else if (q > best) {
        bar_record_correction(env, v, it, o, pairs, 1, ap, ad, q, clock);
        lastkept = true;
      }
      if (o >= 2 && (q < best / 10.0 || weak > (K + 1) / 5)) break;
    }
    if (status) break;
    if (!lastkept) bar_restore_direction(env, v, it, clock);
    if (bp->BARDISPLAY >= 2 && K > 0)
      msg_print(env->resch, "Iteration %lld did %lld central corrections %lld vars\n", (long long)count,
                (long long)std::max<int64_t>(it->accepted - 1, 0), (long long)it->corrpairs);

    // Refinement.
    int riters = 0, r = 0;
    if (!work->dense || qp)
      r = bar_refine_ne(env, work, &riters, P, work->factor ? work->factor->pivratio : 0.0, t);
    else
      r = bar_refine_dense(env, work, &riters, t);
    if (is_unreported_error(r)) {
      status = r;
      break;
    }
    if ((k + 1) % 5 == 0 || r > 1) bar_keep_best_iterate(env, work, k);
    if (r > 2) {
      status = BAR_NUMERICAL_TROUBLE;
      break;
    }
    if (riters > 0) {
      if ((status = step_lengths(env, work, &ap, &ad))) break;
      it->keptalphap = ap;
      it->keptalphad = ad;
    } else {
      ap = it->keptalphap;
      ad = it->keptalphad;
    }

    // Damping.
    if (hsd) {
      ap = std::min(1.0, f * ap);
      ad = std::min(1.0, f * ad);
      it->alphatau = std::min(1.0, f * it->alphatau);
      it->alphakappa = std::min(1.0, f * it->alphakappa);
    } else if (t != 0.0 || ap != 1.0 || ad != 1.0) {
      ap *= f;
      ad *= f;
      if (env->gen->NUMERICALEMPHASIS && npairs != 0) spread_search(work, npairs, &ap, &ad, clock);
    } else {
      ap *= LARGEST_BELOW_ONE;
      ad *= LARGEST_BELOW_ONE;
    }
    ap = std::min(1.0, ap);
    ad = std::min(1.0, ad);

    if (qp && !hsd) qp_complementarity_guard(work, clock, g0, &ap, &ad);

    // The step, guarded after a refinement that stopped improving.
    const double oldp = pt->pinf, oldu = pt->uinf, oldd = pt->dinf;
    if (r == 2) bar_copy_iterate(work, &it->saveslot, k, clock);
    bar_take_step(env, v, pt, it, ap, ad);
    if ((status = bar_residuals(env, work, v, pt, it))) break;
    if (r == 2) {
      const double Pp = growth_limit(oldp, pt->xnorm), Pu = growth_limit(oldu, pt->xnormcols);
      const double Pd = growth_limit(oldd, pt->ynorm);
      double Sp = cut_step(ap, oldp, pt->pinf, Pp);
      Sp = cut_step(Sp, oldu, pt->uinf, Pu);
      double Sd = cut_step(ad, oldd, pt->dinf, Pd);
      if (ap > Sp || ad > Sd) {
        Sp = std::max(ap / 100.0, Sp);
        Sd = std::max(ad / 100.0, Sd);
        if (ap > Sp || ad > Sd) {
          bar_restore_iterate(work, &it->saveslot, clock);
          ap = Sp;
          ad = Sd;
          bar_take_step(env, v, pt, it, ap, ad);
          if ((status = bar_residuals(env, work, v, pt, it))) break;
        }
      }
    }
    it->alphap = ap;
    it->alphad = ad;
  }

  // End.
  if (!is_unreported_error(status)) {
    bar_keep_best_iterate(env, work, count);
    const bool keep_last = status == VNT_STAT_OPTIMAL || abort_is_stop(status) || status == ERR_MT_SIGNALLED;
    if (!keep_last && it->bestslot.point && it->bestslot.point->itn >= 0) {
      bar_restore_iterate(work, &it->bestslot, clock);
      if (pt->itn != count) bar_log_restored_iterate(env, work);
    }
    if (status == BAR_NUMERICAL_TROUBLE) {
      const bool feasible = pt->relpinf < 1e-8 && pt->reldinf < 1e-8;
      status = VNT_STAT_NUM_BEST;
      if (!feasible && bp->BARDISPLAY != 0) msg_print(env->resch, "Numerical difficulties encountered.\n");
    }
    if (!hsd && !qp && bp->BAR_NORMAL_EQUATIONS == 1) {
      const bool pbad = it->minpinfmax >= FEAS_EPS && it->minpinf / (pt->xnorm + 1.0) >= 1e-6;
      const bool dbad = it->mindinfmax >= FEAS_EPS && it->mindinf / (pt->ynorm + 1.0) >= 1e-6;
      if (pbad || dbad) {
        int st = bar_residuals(env, work, v, pt, it);
        if (!st) {
          bar_push_to_bounds(env, work);
          bar_split_residuals(work, clock);
          st = bar_residuals(env, work, v, pt, it);
        }
        if (st) status = st;
      }
    }
  }
  *itcnt = count;
  if (status == VNT_STAT_OPTIMAL) {
    *pfeas = *dfeas = 1;
  } else {
    *pfeas = pt->relpinf < 1e-8;
    *dfeas = pt->reldinf < 1e-8;
  }
  // The homogeneous form's certificate is the collapse of tau against
  // kappa with residuals that vanish beside the point's norms: a nearly
  // feasible point seen on the way there (a problem infeasible by less than
  // the tolerances) does not make it doubtful, as it makes the standard
  // form's certificate.
  *feasseen = hsd && (status == VNT_STAT_UNBOUNDED || status == VNT_STAT_INFEASIBLE) ? 0 : feasible_seen(pt, it);
  if (!hsd && !qp && count > startit) it->crossready = 1;
  return status;
}
