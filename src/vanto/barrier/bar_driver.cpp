// The barrier optimizer as the API sees it: the dispatch between the closed
// forms and the normal-equations barrier with its outcome mapping, one
// barrier run with presolve and unpresolve, and VNTbaropt.
#include <algorithm>
#include <cmath>
#include <vector>

#include "aug/aug_ipm.h"
#include "barrier/bar_cone.h"
#include "barrier/bar_driver.h"
#include "barrier/bar_measure.h"
#include "barrier/bar_setup.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_optentry.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "genc/genc_agg.h"
#include "genc/genc_linearize.h"
#include "presolve/pre.h"
#include "presolve/pre_outcome.h"
#include "presolve/pre_unpresolve.h"
#include "presolve/pre_values.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_rowcheck.h"
#include "qcp/qcp_cone.h"
#include "qp/qp_factor.h"
#include "qp/qp_presolve.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "quality/quality_sound.h"
#include "vanto/vanto.h"

namespace {

// A problem without rows: each column on its own. With a diagonal
// quadratic term q the minimum of ½ s q x² + s c x is clipped into [l, u];
// without one the column goes to the bound its cost points to (unbounded
// when that bound is infinite), and a column without any objective term
// takes the point of [l, u] nearest 0.
int closed_form_columns(const vntlp *lp, double *x, double *dj, barresult *res) {
  const lpdata *d = lp->lpdata;
  const double *qd = lp->qp && lp->qp->qmat ? lp->qp->qmat->qdiag : nullptr;
  const double s = double(d->objsen);
  int status = VNT_STAT_OPTIMAL;
  double obj = 0.0;
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    const double l = d->lb[j], u = d->ub[j], c = d->obj[j], h = s * c;
    const double q = qd && j < d->ncols ? qd[j] : 0.0, k = 0.5 * s * q;
    double v;
    if (std::fabs(k) > 1e-10) {
      const double t = -h / (2.0 * k);
      v = t > u ? u : std::max(l, t);
    } else if (std::fabs(h) < 1e-10) {
      v = std::min(u, std::max(l, 0.0));
    } else if (h < 0.0) {
      v = u;
      if (u >= 1e20) status = VNT_STAT_UNBOUNDED;
    } else {
      v = l;
      if (l <= -1e20) status = VNT_STAT_UNBOUNDED;
    }
    x[j] = v;
    dj[j] = h + 2.0 * k * v;
    obj += c * v + 0.5 * q * v * v;
  }
  res->obj = status == VNT_STAT_OPTIMAL ? obj + d->objoffset : 0.0;
  res->pfeas = res->dfeas = status == VNT_STAT_OPTIMAL;
  return status;
}

// A problem with rows and no columns: every row's slack is its right-hand
// side; infeasible when a row cannot hold at 0 activity.
int closed_form_rows(vntenv *env, const vntlp *lp, double *slack, double *pi, barresult *res) {
  const lpdata *d = lp->lpdata;
  const double e = env->gen->EPRHS;
  int status = VNT_STAT_OPTIMAL;
  for (int32_t i = 0; i < d->nrows; ++i) {
    const double r = d->rhs[i];
    pi[i] = 0.0;
    slack[i] = d->sense[i] == 'G' ? -r : r;
    const char sn = d->sense[i];
    if ((sn == 'E' && std::fabs(r) > e) || (sn == 'G' && r > e) || (sn != 'E' && sn != 'G' && r < -e))
      status = VNT_STAT_INFEASIBLE;
  }
  res->obj = d->objoffset;
  res->pfeas = status == VNT_STAT_OPTIMAL;
  res->dfeas = 1;
  return status;
}

int map_outcome(vntenv *env, int status, int feasflag) {
  const bool display = env->bar->BARDISPLAY != 0;
  if (feasflag &&
      (status == VNT_STAT_UNBOUNDED || status == VNT_STAT_INFEASIBLE || status == VNT_STAT_OPTIMAL_FACE_UNBOUNDED ||
       status == VNT_STAT_ABORT_PRIM_OBJ_LIM || status == VNT_STAT_ABORT_DUAL_OBJ_LIM))
    return VNT_STAT_NUM_BEST;
  switch (status) {
    case VNT_STAT_OPTIMAL_FACE_UNBOUNDED:
      if (display) msg_print(env->resch, " Barrier detects unbounded optimal face.\n");
      return status;
    case VNT_STAT_ABORT_PRIM_OBJ_LIM:
      if (display)
        msg_print(env->resch,
                  " Barrier limit on primal objective exceeded.\n Unbounded barrier solution (dependent on objective "
                  "limit).\n");
      return status;
    case VNT_STAT_ABORT_DUAL_OBJ_LIM:
      if (display)
        msg_print(env->resch,
                  " Barrier limit on dual objective exceeded.\n Infeasible barrier solution (dependent on objective "
                  "limit).\n");
      return status;
    case BAR_NUMERICAL_TROUBLE:
      msg_print(env->warnch, "Numerical difficulties in barrier algorithm.\n");
      return -BAR_NUMERICAL_TROUBLE;
    case ERR_MT_SIGNALLED: return -ERR_MT_SIGNALLED;
    default: break;
  }
  if (!is_unreported_error(status)) return status;
  // Every error is reported here once and passed on negated.
  msg_print(env->errch, "%s", err_text(env, status));
  return -status;
}

// ADVIND, PERIND, PRESOLVE_MESSAGES and BAR_TOL_FACTOR and BARCROSSALG, put back on exit.
struct driver_saved {
  vntenv *env;
  int64_t advind, perind, presolve_messages, crossalg;
  double bar_tol_factor;
  explicit driver_saved(vntenv *e)
      : env(e),
        advind(e->gen->ADVIND),
        perind(e->gen->PERIND),
        presolve_messages(e->gen->PRESOLVE_MESSAGES),
        crossalg(e->bar->BARCROSSALG),
        bar_tol_factor(e->bar->BAR_TOL_FACTOR) {}
  ~driver_saved() {
    env->gen->ADVIND = decltype(env->gen->ADVIND)(advind);
    env->gen->PERIND = decltype(env->gen->PERIND)(perind);
    env->gen->PRESOLVE_MESSAGES = decltype(env->gen->PRESOLVE_MESSAGES)(presolve_messages);
    env->bar->BARCROSSALG = decltype(env->bar->BARCROSSALG)(crossalg);
    env->bar->BAR_TOL_FACTOR = bar_tol_factor;
  }
};

// The presolve settings of the re-entry way (REDUCE 3, PRELINEAR 1, PREIND
// 1, PREPASS -1, PREDUAL -1), put back on exit.
struct presolve_forced {
  vntenv *env;
  int64_t reduce, prelinear, preind, prepass, predual;
  explicit presolve_forced(vntenv *e)
      : env(e),
        reduce(e->gen->REDUCE),
        prelinear(e->gen->PRELINEAR),
        preind(e->gen->PREIND),
        prepass(e->gen->PREPASS),
        predual(e->gen->PREDUAL) {
    e->gen->REDUCE = 3;
    e->gen->PRELINEAR = 1;
    e->gen->PREIND = 1;
    e->gen->PREPASS = -1;
    e->gen->PREDUAL = -1;
  }
  ~presolve_forced() {
    genparams *g = env->gen;
    g->REDUCE = decltype(g->REDUCE)(reduce);
    g->PRELINEAR = decltype(g->PRELINEAR)(prelinear);
    g->PREIND = decltype(g->PREIND)(preind);
    g->PREPASS = decltype(g->PREPASS)(prepass);
    g->PREDUAL = decltype(g->PREDUAL)(predual);
  }
};

// The re-entry way: the driver without crossover on target (the presolved
// problem, or lp itself) under the barrier's presolve settings. The
// target's status, or a negated error (reported by the driver).
int reenter(vntenv *env, vntlp *target) {
  int st;
  {
    presolve_forced forced(env);
    ++env->barreentries;
    st = bar_driver(env, target, -1);
    --env->barreentries;
  }
  return st ? -st : target->status;
}

// The barrier solve of p into its own method-4 solution record; the status
// is stored when positive.
int solve_into_record(vntenv *env, vntlp *p, int *feasflag) {
  lpsoln *s = p->soln;
  barresult res;
  const int st = bar_dispatch(env, p, s->x, s->rowval, s->dj, s->pi, &res);
  s->baritcnt = res.itcnt;
  s->objval = res.obj;
  s->pfeas = res.pfeas;
  s->dfeas = res.dfeas;
  if (res.feasseen) *feasflag = 1;
  if (st > 0) {
    p->status = st;
    s->available = 1;
  }
  return st;
}

// Whether lp's barrier point meets every row and column bound of lp in the
// user's units within the feasibility tolerance (VNT_PARAM_EPRHS) times
// max(1, |side|), plus the barrier's relative tolerance
// (VNT_PARAM_BAREPCOMP) of the row's terms sum |a_ij x_j| (of |x_j| for a
// bound). The barrier meets its residual targets on the problem it solved;
// the postsolve of presolve's reductions can spread a residual over the
// rows and columns it restores.
bool point_within_tolerance(vntenv *env, vntlp *lp) {
  return prob_point_within(env, lp, env->gen->EPRHS, env->bar->BAREPCOMP);
}

}  // namespace

namespace {

// The cone barrier's point on the presolved problem mapped back to the
// user's QCP (the unpresolve of kind 3): x, slacks and, where the
// reductions allow, duals.
int qcp_map_back(vntenv *env, vntlp *lp) {
  if (!lp->soln) return VNTERR_NO_MEMORY;
  return pre_unpresolve(env, lp, PRE_UNPRESOLVE_CONES);
}

}  // namespace

int bar_presolve(vntenv *env, vntlp *lp, double start) {
  // A QCP's quadratic constraints (and objective) become cones.
  const pre_qcp_presolve_fn qcp = prob_is_qcp(lp) ? pre_get_qcp_presolve() : nullptr;
  const int st = qcp ? qcp(env, lp, 4) : pre_presolve_lp(env, lp, 4);
  if (env->gen->SIMDISPLAY != 0) msg_print(env->resch, "Presolve time = %7.2f sec.\n", util_time(env) - start);
  if (st) pre_free_presolve(env, lp);
  return st;
}

int bar_run(vntenv *env, vntlp *lp, bool skip_presolve, int *feasflag, double start) {
  genparams *g = env->gen;
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  detclock *clock = env_clock(env);
  prob_unscale(env, lp);
  prob_invalidate(env, lp, CHANGE_BARRIER);
  if (int st = prob_soln_create(lp, 4, clock)) return st;
  bool presolved_here = false;
  // With presolve off, a QCP that the cone barrier cannot take as it stands
  // (a quadratic objective, a constraint not in cone form) is rewritten into
  // cones without any reduction and mapped back as a presolved one.
  const bool rewrite = !skip_presolve && g->PREIND == 0 && prob_is_qcp(lp) && !qcp_in_cone_form(lp);
  // A quadratic objective has its own presolve, not wired here yet. The
  // LP barrier's kept record belongs to the problem as it is (no presolve);
  // the cone barrier's kept point to the presolved one.
  if (rewrite ||
      (!skip_presolve && (!lp->bar || prob_is_qcp(lp)) && g->PREIND != 0 && (!prob_is_qp(lp) || prob_is_qcp(lp)))) {
    presolved_here = true;
    if (!lp->presolve) {
      if (int st = rewrite ? qcp_cone_rewrite(env, lp, 4) : bar_presolve(env, lp, start)) {
        prob_free_soln(lp);
        return st;
      }
    }
  }
  int status = 0, err = 0;
  bool mapback = false;
  presolvestate *ps = lp->presolve;
  // Settings the barrier presolve does not run under, and a Q off the
  // diagonal, take the re-entry way.
  const bool diagonal = !prob_is_qp(lp) || (lp->qp && lp->qp->qmat && lp->qp->qmat->diagonly);
  const bool reentry = !rewrite && env->barreentries == 0 && (!diagonal || g->REDUCE != 3 || g->PRELINEAR != 1);
  // The solve and the map back of its point; 0, or a status to return at
  // once.
  auto solve_and_map = [&]() -> int {
    status = 0;
    mapback = false;
    if (reentry) {
      vntlp *target = ps ? ps->reduced : lp;
      if (!target) {
        status = VNT_STAT_OPTIMAL;
        mapback = true;
      } else {
        status = reenter(env, target);
        if (status > 0 && target != lp) {
          if (target->soln)
            mapback = true;
          else
            prob_free_soln(lp);
        }
      }
    } else if (presolved_here && ps) {
      vntlp *red = ps->reduced;
      if (!red) {
        status = VNT_STAT_OPTIMAL;
        mapback = true;
      } else {
        prob_invalidate(env, red, CHANGE_BARRIER);
        prob_unscale(env, red);
        if (int st = prob_soln_create(red, 4, clock)) {
          pre_free_presolve(env, lp);
          prob_free_soln(lp);
          return st;
        }
        status = solve_into_record(env, red, feasflag);
        if (status > 0) mapback = true;
      }
    } else {
      status = solve_into_record(env, lp, feasflag);
    }
    if (ps && ps->dual_mode == 1) {
      status = dual_pair_status(status);
    }
    err = status < 0 ? -status : 0;
    if (mapback) {
      vntlp *red = ps->reduced;
      if (red && red->soln) red->soln->available = 1;
      const int64_t its = red && red->soln ? red->soln->baritcnt : 0;
      int st = prob_is_qcp(lp) ? qcp_map_back(env, lp) : pre_unpresolve(env, lp, 1);
      if (st == 0) {
        if (lp->soln) lp->soln->baritcnt = its;
        if (red && red->soln && lp->soln) {
          lp->soln->pfeas = red->soln->pfeas;
          lp->soln->dfeas = red->soln->dfeas;
        }
      } else {
        err = st;
      }
      if (lp->presolve && !lp->presolve->reduced) pre_free_presolve(env, lp);
    }
    return 0;
  };
  if (int st = solve_and_map()) return st;
  // An optimum of the reduced problem whose point the postsolve spread off
  // lp's rows or bounds (a substituted row's residual lands on the rows the
  // substitution touched, measured there against their own, smaller sides):
  // the reduced problem is solved once more with targets a hundred times
  // closer, and its iterations count as well.
  if (!err && status == VNT_STAT_OPTIMAL && mapback && !skip_presolve && !prob_is_qcp(lp) && lp->soln && lp->presolve &&
      lp->presolve->reduced && !point_within_tolerance(env, lp)) {
    const int64_t its = lp->soln->baritcnt;
    bar_target_tightening closer(env, 0.01);
    if (int st = solve_and_map()) return st;
    if (lp->soln) lp->soln->baritcnt += its;
  }
  if (!err && status > 0) {
    lp->status = status;
    if (lp->soln) lp->soln->available = 1;
    // The answer of a barrier without crossover: an optimum whose point is
    // off lp's rows or bounds is optimal only in the terms of the problem
    // the barrier solved.
    if (status == VNT_STAT_OPTIMAL && !skip_presolve && !prob_is_qcp(lp) && lp->soln &&
        !point_within_tolerance(env, lp))
      lp->status = VNT_STAT_OPTIMAL_INFEAS;
  }
  if (presolved_here && lp->presolve && (err || lp->presolve->keep_mode == 0)) pre_free_presolve(env, lp);
  if (err) {
    if (lp->soln && !lp->soln->available) prob_free_soln(lp);
    // A barrier error has been reported already.
    return status < 0 ? status : err;
  }
  return 0;
}

namespace {

// The records an earlier run left: the presolve record and the barrier work
// record stay for a following run when advanced starts are on and the record
// was made for the barrier under the current presolve settings.
void keep_or_free_records(vntenv *env, vntlp *lp) {
  const bool matches = pre_record_matches(env, lp, 4);
  if (env->gen->ADVIND == 0) bar_free_problem_record(lp, env_clock(env));
  if (!matches || env->gen->ADVIND == 0) pre_free_presolve(env, lp);
}

int barrier_only(vntenv *env, vntlp *lp, double start);

int driver_body(vntenv *env, vntlp *lp, int method, double start);

// The point of the aggregated copy c carried back into lp: the columns that
// the aggregation eliminated are recomputed by c's uncrush records (the
// last eliminated first), the slacks follow from x over lp's rows. The
// substitutions leave no duals of lp's pivot rows, so the record reports
// none.
int take_aggregated_point(vntenv *env, vntlp *lp, vntlp *c) {
  const lpsoln *cs = c->soln;
  lp->status = c->status;
  if (!cs || !cs->available || !cs->x) return 0;
  detclock *clock = env_clock(env);
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncolsext, cn = c->lpdata->ncolsext;
  std::vector<double> x(size_t(n > cn ? n : cn) + 1, 0.0), slack(size_t(d->nrows) + 1, 0.0);
  std::copy(cs->x, cs->x + c->lpdata->ncols, x.begin());
  if (int st = genc_crush_uncrush_point(env, c, x.data())) return st;
  if (int st = prob_soln_create(lp, 4, clock)) return st;
  pre_slack_from_x(lp, x.data(), slack.data(), 0, clock);
  for (int32_t m = d->ncols; m < d->ncolsext; ++m) {
    const int32_t i = d->matind[d->matbeg[m]];
    x[size_t(m)] = -slack[size_t(i)] / d->matval[d->matbeg[m]];
    slack[size_t(i)] = 0.0;
  }
  pre_restore_row_form(1, d, nullptr, nullptr, x.data(), slack.data(), nullptr, d->nrows);
  lpsoln *s = lp->soln;
  std::copy(x.begin(), x.begin() + n, s->x);
  if (s->rowval) std::copy(slack.begin(), slack.begin() + d->nrows, s->rowval);
  s->pi = nullptr;
  s->dj = nullptr;
  s->objval = pre_objective_from_x(lp, x.data(), clock);
  s->baritcnt = cs->baritcnt;
  s->pfeas = cs->pfeas;
  s->dfeas = cs->dfeas;
  s->available = 1;
  return 0;
}

// A quadratic equality constraint is not convex: before presolve it is
// substituted away, through a column solved from it, on a private copy
// (5002 naming the constraint when no column can be solved for). The copy
// is solved in lp's place and its point carried back. A problem that is
// itself such a copy is aggregated in place.
int aggregated_road(vntenv *env, vntlp *lp, int method, double start) {
  int st = 0;
  prob_unscale(env, lp);
  prob_invalidate(env, lp, CHANGE_BARRIER);
  pre_free_presolve(env, lp);
  vntlp *c = genc_clone_for_linearize(env, lp, &st);
  // The copy's failure is not reported yet: the driver reports it.
  if (!c) return st < 0 ? -st : st;
  st = genc_agg_presolve(env, c);
  if (c == lp) return st ? st : driver_body(env, lp, method, start);
  if (!st) st = driver_body(env, c, method, start);
  if (!st) st = take_aggregated_point(env, lp, c);
  prob_free(env, &c);
  return st;
}

// The reduced costs of a QCP's barrier solution in one convention whatever
// form the quadratic parts took on the way (the objective moved into a
// cone, a constraint rewritten through rows or kept as a cone over its own
// columns): dj = c + Qx - A'pi on the user's model, the quadratic
// constraints' multipliers left out, as the duals of a QP report them.
// Range columns keep what the map back gave them.
void qcp_user_reduced_costs(const vntlp *lp) {
  lpsoln *s = lp->soln;
  const lpdata *d = lp->lpdata;
  if (!s || !s->dj || !s->pi || !s->x || !d || prob_is_scaled(lp)) return;
  // The record holds duals in the minimising sense (the objective's sense
  // times the user's); the formula reads the user's: d = S (c - A'(S pi) + Qx).
  const double S = double(d->objsen);
  std::vector<double> pu(size_t(d->nrows) + 1), du(size_t(d->ncols) + 1);
  for (int32_t i = 0; i < d->nrows; ++i) pu[size_t(i)] = S * s->pi[i];
  pre_qp_dj_from_pi(lp, pu.data(), s->x, du.data(), nullptr);
  for (int32_t j = 0; j < d->ncols; ++j) s->dj[j] = S * du[size_t(j)];
}

// The cone road for a problem with quadratic constraints: no crossover
// there; the cone barrier runs on the presolved problem (its constraints in
// cone form), or on the problem itself when presolve is off.
int cone_road(vntenv *env, vntlp *lp, int method, double start) {
  const int64_t alg = env->bar->BARCROSSALG;
  const bool refused = method == 0 ? (alg != -1 && alg != 0) : (method != -1 && method != 'n');
  if (refused) return VNTERR_NOT_FOR_QCP;
  if (genc_agg_needed(env, lp)) return aggregated_road(env, lp, method, start);
  keep_or_free_records(env, lp);
  const int st = barrier_only(env, lp, start);
  if (st == 0) qcp_user_reduced_costs(lp);
  return st;
}

// Barrier only: no crossover, the total-time line at the end.
int barrier_only(vntenv *env, vntlp *lp, double start) {
  env->bar->BARCROSSALG = -1;
  int feasflag = 0;
  const int st = bar_run(env, lp, false, &feasflag, start);
  // A re-entered driver leaves the line to the outer one.
  if (st == 0 && env->gen->SIMDISPLAY != 0 && env->barreentries == 0)
    msg_print(env->resch, "\nTotal time on %d threads = %7.2f sec.\n", thr_count_barrier(env), util_time(env) - start);
  return st;
}

int driver_body(vntenv *env, vntlp *lp, int method, double start) {
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (env->bar->BARDISPLAY == 0) env->gen->PRESOLVE_MESSAGES = 0;
  if (prob_is_qcp(lp)) return cone_road(env, lp, method, start);
  int kind = BAR_CROSS_NONE;
  if (int st = bar_cross_resolve(env, lp, method, &kind)) return st;
  keep_or_free_records(env, lp);
  // A convex QP whose Q is off the diagonal goes through the QP presolve,
  // whose separable form hands the barrier a diagonal Q (the normal
  // equations, which report an optimum); the augmented system, which takes
  // a Q that is not convex, certifies a first-order point only. With
  // presolve off the problem comes here through the re-entry way of
  // bar_run, which turns presolve on for a Q off the diagonal.
  if (kind == BAR_CROSS_NONE && prob_is_continuous_qp(lp) && env->gen->PREIND != 0 &&
      !(lp->qp && lp->qp->qmat && lp->qp->qmat->diagonly)) {
    int convex = 0;
    if (int st = qp_objective_is_convex(env, lp, &convex, true)) return st;
    if (convex) {
      const int st = qp_barrier_presolved(env, lp, 'n');
      return st ? -st : 0;  // reported by the QP road
    }
  }
  if (kind == BAR_CROSS_NONE) return barrier_only(env, lp, start);
  // A quadratic objective crosses over in the QP simplex.
  if (prob_is_qp(lp)) return qp_barrier_crossover(env, lp, kind == BAR_CROSS_DUAL ? 2 : 1);
  return bar_crossover_road(env, lp, kind, start);
}

}  // namespace

int bar_cross_resolve(const vntenv *env, const vntlp *lp, int method, int *kind) {
  switch (method) {
    case -1:
    case 'n': *kind = BAR_CROSS_NONE; return 0;
    case 1:
    case 'o':
    case 'O':
    case 'p':
    case 'P': *kind = BAR_CROSS_PRIMAL; return 0;
    case 2:
    case 'd':
    case 'D':
    case 't':
    case 'T': *kind = BAR_CROSS_DUAL; return 0;
    case 0: break;
    default: return VNTERR_BAD_METHOD;
  }
  switch (env->bar->BARCROSSALG) {
    case -1: *kind = BAR_CROSS_NONE; return 0;
    case 1: *kind = BAR_CROSS_PRIMAL; return 0;
    case 2: *kind = BAR_CROSS_DUAL; return 0;
    // Automatic: none for a quadratic objective; for an LP the concurrent
    // crossover on a team of two or more threads, else the primal one.
    case 0:
      *kind = prob_is_qp(lp) ? BAR_CROSS_NONE : thr_team_size(env) > 1 ? BAR_CROSS_CONCURRENT : BAR_CROSS_PRIMAL;
      return 0;
    default: return VNTERR_BAD_METHOD;
  }
}

int bar_driver(vntenv *env, vntlp *lp, int method) {
  if (!prob_is_valid_env(env)) {
    int st = VNTERR_NO_ENVIRONMENT;
    err_report(env, &st);
    return st;
  }
  cb_profile_event(env, PROF_OPT_START);
  int st = 0;
  {
    driver_saved saved(env);
    st = driver_body(env, lp, method, util_time(env));
  }
  if (st < 0) {
    // Reported by the dispatch already.
    st = -st;
  } else if (st) {
    st = pre_outcome_to_status(env, lp, st, env_clock(env));
    if (st) err_report(env, &st);
  }
  cb_profile_event(env, PROF_OPT_END);
  return st;
}

namespace {

int baropt_work(vntenv *env, void *lp, void *) { return bar_driver(env, static_cast<vntlp *>(lp), -1); }

int hybbaropt_work(vntenv *env, void *lp, void *method) {
  return bar_driver(env, static_cast<vntlp *>(lp), *static_cast<int *>(method));
}

}  // namespace

int bar_dispatch(vntenv *env, vntlp *lp, double *x, double *slack, double *dj, double *pi, barresult *res) {
  *res = barresult{};
  const lpdata *d = lp->lpdata;
  const bool qp = prob_is_qp(lp);
  // The strict diagonal pre-test of a quadratic objective. It is taken
  // whatever the solution target says: a Q that fails it is not convex, and
  // the normal equations and the closed forms would give a wrong point for
  // it; the augmented system gives a first-order point.
  bool convex = true;
  if (qp) convex = qp_diag_convex_pretest(lp, 1, env_clock(env)) != 0;
  const bool diagonal = !qp || (lp->qp && lp->qp->qmat && lp->qp->qmat->diagonly);
  int status;
  if (prob_is_qcp(lp)) {
    status = qcp_baropt(env, lp, x, slack, dj, pi, res);
  } else if (d->nrows == 0 && convex && diagonal) {
    status = closed_form_columns(lp, x, dj, res);
  } else if (d->ncolsext == 0) {
    status = closed_form_rows(env, lp, slack, pi, res);
  } else if (!convex || !diagonal || env->bar->BAR_NORMAL_EQUATIONS == 0) {
    // The augmented system: a Q that fails the pre-test, a Q off the
    // diagonal (the normal equations here take a diagonal one), and every
    // problem with rows when BAR_NORMAL_EQUATIONS is 0.
    res->itcnt = 0;
    status = aug_optimize(env, lp, x, slack, dj, pi, &res->obj, &res->pfeas, &res->dfeas, &res->itcnt, &res->feasseen);
  } else {
    status = bar_ne_optimize(env, lp, x, slack, dj, pi, res, nullptr, nullptr, nullptr);
  }
  return map_outcome(env, status, res->feasseen);
}

extern "C" int VNTbaropt(VNTENVptr env, VNTLPptr lp) {
  return quality_sound_run(env, lp, [&] { return opt_entry_run(env, lp, OPT_BAROPT, baropt_work, nullptr); });
}

extern "C" int VNThybbaropt(VNTENVptr env, VNTLPptr lp, int method) {
  return quality_sound_run(env, lp, [&] { return opt_entry_run(env, lp, OPT_HYBBAROPT, hybbaropt_work, &method); });
}
