// The crossover road of the barrier driver for an LP: presolve for the
// barrier, the barrier on the presolved problem, the crossover there from
// the barrier point to an optimal basis (the primal or the dual simplex loop
// started from the point as start values, so that its start-basis selection
// crosses over), the basis mapped back, and the clean-up on the user's
// problem from that basis. Counters of both crossovers are summed; the
// timing lines follow SIMDISPLAY. The concurrent crossover races the primal
// and the dual crossover on clones of the problem (the concurrent optimizer
// without its barrier clone); the winner's method crosses over on the rest
// of the road.
#include <vector>

#include "barrier/bar_driver.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "lp/lpopt_conc.h"
#include "lp/lpopt_driver.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "lp/lpopt_starts.h"
#include "presolve/pre.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

// What the runs on the presolved problem hand to the user's problem.
struct cross_counts {
  int64_t baritcnt = 0;
  int64_t itcnt = 0, phase1cnt = 0, itcnt2 = 0;
  int64_t ppush = 0, pexch = 0, dpush = 0, dexch = 0;
  int aborted = 0;

  void take_simplex(const lpsoln *s) {
    itcnt = s->itcnt;
    phase1cnt = s->phase1cnt;
    itcnt2 = s->itcnt2;
  }
  void add_crossover(const lpsoln *s) {
    ppush += s->crossppush;
    pexch += s->crosspexch;
    dpush += s->crossdpush;
    dexch += s->crossdexch;
  }
};

// The settings of the simplex runs, read once.
struct cross_settings {
  int kind;          // BAR_CROSS_PRIMAL, BAR_CROSS_DUAL or BAR_CROSS_CONCURRENT
  int64_t ppricing;  // VNT_PARAM_PPRIIND, 1 in clean-up mode
  int64_t dpricing;  // VNT_PARAM_DPRIIND, 4 in clean-up mode
  double markowitz;  // the start Markowitz threshold, written back by the loops
  double start;      // start time of the call
  int resolve_once;  // the once-only unscaled re-solve of the simplex runs
};

bool complete_start(const vntlp *lp) { return prob_has_start_x(lp) && prob_has_start_dual(lp); }

// The barrier point of p (its solution record, method 4) becomes p's start
// values without statuses, so that the simplex loop's start basis crosses
// over from it. 0 or an error code.
int point_to_start(vntenv *env, vntlp *p) {
  const lpdata *d = p->lpdata;
  const int n = d->ncols, m = d->nrows;
  std::vector<double> x(size_t(n) + 1), dj(size_t(n) + 1), slack(size_t(m) + 1), pi(size_t(m) + 1);
  int st = 0;
  if (n > 0 && !st) st = VNTgetx(env, p, x.data(), 0, n - 1);
  if (n > 0 && !st) st = VNTgetdj(env, p, dj.data(), 0, n - 1);
  if (m > 0 && !st) st = VNTgetslack(env, p, slack.data(), 0, m - 1);
  if (m > 0 && !st) st = VNTgetpi(env, p, pi.data(), 0, m - 1);
  if (st) return st;
  st = lpopt_install_start(env, p, nullptr, nullptr, x.data(), slack.data(), dj.data(), pi.data(), LPSTART_PRESOLVE);
  return st < 0 ? -st : st;
}

// One simplex run on p by the crossover kind, from the given counters. The
// concurrent crossover runs once: the method of its winner, recorded in p's
// solution, is the kind of the road's later runs.
int simplex_run(vntenv *env, vntlp *p, cross_settings &cs, const cross_counts &from, int kind) {
  if (kind == BAR_CROSS_CONCURRENT) {
    const int st = conc_optimize_lp(env, p, 0);
    if (st) return -st;  // reported by the concurrent optimizer
    cs.kind = p->soln && p->soln->method == BAR_CROSS_DUAL ? BAR_CROSS_DUAL : BAR_CROSS_PRIMAL;
    return 0;
  }
  spx_loop_args args;
  args.itcnt = from.itcnt;
  args.phase1cnt = from.phase1cnt;
  args.itcnt2 = from.itcnt2;
  args.starttime = cs.start;
  args.markowitz = &cs.markowitz;
  args.abort = from.aborted;
  args.resolve_once = &cs.resolve_once;
  if (kind == BAR_CROSS_PRIMAL) {
    args.kind = int(cs.ppricing);
    return lpopt_primal_simplex_loop(env, p, args);
  }
  args.kind = int(cs.dpricing);
  return lpopt_dual_simplex_loop(env, p, args);
}

// The timing lines at the end of a run with a crossover.
void timing_lines(vntenv *env, double start, double crosstime, bool crosstimed) {
  if (env->gen->SIMDISPLAY == 0) return;
  if (crosstimed) msg_print(env->resch, "Total crossover time = %7.2f sec.\n", crosstime);
  msg_print(env->resch, "\nTotal time on %d threads = %7.2f sec.\n", thr_count_barrier(env), util_time(env) - start);
}

// A barrier result of the presolved problem that is not optimal: mapped back
// to the user's problem as a barrier solution. 0, or 9001 when it cannot be
// mapped (the caller then crosses over from scratch), or an error.
int map_barrier_result(vntenv *env, vntlp *lp, vntlp *p) {
  if (int st = prob_soln_create(lp, 4, env_clock(env))) return st;
  if (!p->soln || !p->soln->available) return ERR_NOT_BUILT;
  if (pre_unpresolve(env, lp, 1) != 0) return ERR_NOT_BUILT;
  int status = p->status;
  if (lp->presolve && lp->presolve->dual_mode == 1) {
    status = dual_pair_status(status);
  }
  lp->status = status;
  lp->soln->available = 1;
  lp->soln->baritcnt = p->soln->baritcnt;
  lp->soln->pfeas = p->soln->pfeas;
  lp->soln->dfeas = p->soln->dfeas;
  return 0;
}

// A barrier that ends "infeasible or unbounded" has seen neither a
// feasible point nor a proof of which: its point is no start for a
// crossover, and the simplex from scratch decides the status. An unbounded
// end (in the user's terms: an infeasible one when presolve formed the
// dual) is decided there as well: a crossover is asked for a basis, and the
// ray of an unbounded answer comes from the simplex basis that proves it.
bool undecided(const vntlp *lp, const vntlp *p) {
  const bool dual = p != lp && lp->presolve && lp->presolve->dual_mode == 1;
  return p->status == VNT_STAT_INForUNBD || p->status == (dual ? VNT_STAT_INFEASIBLE : VNT_STAT_UNBOUNDED);
}

}  // namespace

int bar_crossover_road(vntenv *env, vntlp *lp, int kind, double start) {
  genparams *g = env->gen;
  const bool display = g->SIMDISPLAY != 0;
  cross_settings cs{kind, g->PPRIIND, g->DPRIIND, lpopt_start_markowitz(env), start, 1};
  cross_counts kept;
  double crosstime = 0.0;
  bool crosstimed = false;

  // A complete start of the user's problem is crossed over directly when
  // advanced starts are on and nothing better is kept.
  bool presolve = g->PREIND != 0;
  if (g->ADVIND != 0) {
    const presolvestate *ps = lp->presolve;
    if (ps && ps->reduced && !ps->reduced->bar && !complete_start(ps->reduced) && (complete_start(lp) || lp->bar)) {
      pre_free_presolve(env, lp);
      presolve = false;
    } else if (!ps && complete_start(lp)) {
      presolve = false;
    }
  }
  const double bar_tol_factor = env->bar->BAR_TOL_FACTOR;
  if (bar_tol_factor == 0.0) env->bar->BAR_TOL_FACTOR = 0.1;
  bool cleanup = false;
  bool barrier_point = false;  // the user's problem holds a barrier point to cross over from

  if (presolve) {
    prob_invalidate(env, lp, CHANGE_BARRIER_START);
    prob_unscale(env, lp);
    if (!lp->presolve)
      if (int st = bar_presolve(env, lp, start)) return st;
    g->ADVIND = 1;
  }
  presolvestate *ps = lp->presolve;
  if (presolve && ps && ps->reduced) {
    vntlp *p = ps->reduced;
    bool ok = true;
    if (p->bar || !complete_start(p)) {
      int feasflag = 0;
      int st = bar_run(env, p, true, &feasflag, start);
      if (p->soln && prob_has_barrier_soln(p)) kept.baritcnt = p->soln->baritcnt;
      kept.aborted = p->status == VNT_STAT_ABORT_USER;
      ok = st == 0 && prob_status_optimal_like(p, feasflag);
      if (display && (ok || st)) msg_print(env->resch, "Barrier time = %7.2f sec.\n", util_time(env) - start);
      if (st) return st;
      if (ok && (st = point_to_start(env, p))) return st;
    }
    if (ok) {
      // The crossover on the presolved problem.
      const double t0 = util_time(env);
      if (complete_start(p)) crosstimed = true;
      cross_counts zero;
      zero.aborted = kept.aborted;
      const int st = simplex_run(env, p, cs, zero, cs.kind);
      crosstime += util_time(env) - t0;
      if (st) return st;
      if (const lpsoln *s = p->soln) {
        kept.take_simplex(s);
        kept.add_crossover(s);
      }
      if (!prob_status_not_final(p)) prob_invalidate(env, p, CHANGE_OPT_DONE);
    }
    if (!ok || !prob_has_lp_simplex_status(p)) {
      // No basis: the barrier result is what the user's problem gets, but
      // "infeasible or unbounded" is decided by the simplex from scratch.
      if (!ok && !undecided(lp, p)) {
        const int st = map_barrier_result(env, lp, p);
        if (st == 0) {
          if (lp->presolve && lp->presolve->keep_mode == 0) pre_free_presolve(env, lp);
          env->bar->BAR_TOL_FACTOR = bar_tol_factor;
          timing_lines(env, start, crosstime, crosstimed);
          return 0;
        }
        if (st != ERR_NOT_BUILT) return st;
      }
      pre_free_presolve(env, lp);
      prob_free_soln(lp);
    } else if (pre_unpresolve(env, lp, 0) == 0) {
      cleanup = true;
    } else {
      pre_free_presolve(env, lp);
    }
  } else if (presolve && ps) {
    // Presolve removed the whole problem: its basis is mapped back.
    if (pre_unpresolve(env, lp, 0) == 0)
      cleanup = true;
    else
      pre_free_presolve(env, lp);
  } else if (lp->bar || !complete_start(lp)) {
    // Nothing was reduced (or presolve is off): the barrier runs on the
    // user's problem itself and the crossover starts from its point.
    int feasflag = 0;
    const int st = bar_run(env, lp, true, &feasflag, start);
    if (lp->soln && prob_has_barrier_soln(lp)) kept.baritcnt = lp->soln->baritcnt;
    kept.aborted = lp->status == VNT_STAT_ABORT_USER;
    const bool ok = st == 0 && prob_status_optimal_like(lp, feasflag);
    if (display && (ok || st)) msg_print(env->resch, "Barrier time = %7.2f sec.\n", util_time(env) - start);
    if (st) return st;
    if (!ok && !undecided(lp, lp)) {
      timing_lines(env, start, crosstime, crosstimed);
      return 0;
    }
    if (ok) {
      if (int rc = point_to_start(env, lp)) return rc;
      barrier_point = true;
    } else {
      prob_free_soln(lp);
    }
  }
  if (lp->presolve && lp->presolve->keep_mode == 0) pre_free_presolve(env, lp);
  env->bar->BAR_TOL_FACTOR = bar_tol_factor;
  if (cleanup) {
    cs.dpricing = 4;
    cs.ppricing = 1;
    g->PERIND = 0;
  }
  if (cleanup || barrier_point) g->ADVIND = 1;

  // The crossover (or clean-up) on the user's problem.
  const double t0 = util_time(env);
  if (complete_start(lp)) crosstimed = true;
  int st = simplex_run(env, lp, cs, kept, cs.kind);
  if (lp->soln) kept.add_crossover(lp->soln);
  if (st == VNTERR_NO_MEMORY && cleanup && cs.kind == BAR_CROSS_PRIMAL && cs.ppricing == 1) {
    cs.ppricing = -1;
    cross_counts from = kept;
    if (lp->soln) from.take_simplex(lp->soln);
    st = simplex_run(env, lp, cs, from, BAR_CROSS_PRIMAL);
    if (lp->soln) kept.add_crossover(lp->soln);
  }
  crosstime += util_time(env) - t0;
  if (lpsoln *s = lp->soln) {
    s->baritcnt = kept.baritcnt;
    s->crossppush = kept.ppush;
    s->crosspexch = kept.pexch;
    s->crossdpush = kept.dpush;
    s->crossdexch = kept.dexch;
  }
  if (st) return st;
  timing_lines(env, start, crosstime, crosstimed);
  return 0;
}
