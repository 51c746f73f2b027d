// The QP simplex driver behind VNTprimopt (method 1) and VNTdualopt
// (method 2) for a problem with a quadratic objective: the problem checks,
// presolve with the solve of the reduced problem (the QP simplex while it
// keeps a quadratic term, the LP simplex otherwise) and the map back, the
// convexity test on the road without presolve, the final run of the QP
// simplex loop on the user's problem from the mapped-back basis (once more
// from the default start when the starting basis is singular), the
// parameters it changes restored on every exit, and one report of a
// failure. Also the refresh of the KKT problem's bounds from the QP.
#include <cstdio>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "presolve/pre.h"
#include "presolve/pre_outcome.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_inval.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qp/qp_factor.h"
#include "qp/qp_presolve.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// ADVIND and PRESOLVE_MESSAGES and LU_ABORT_CHECKS, back at every exit.
struct driver_saved {
  vntenv *env;
  int32_t advind, presolve_messages, lu_abort_checks;
  explicit driver_saved(vntenv *e)
      : env(e),
        advind(e->gen->ADVIND),
        presolve_messages(e->gen->PRESOLVE_MESSAGES),
        lu_abort_checks(e->gen->LU_ABORT_CHECKS) {}
  ~driver_saved() {
    env->gen->ADVIND = advind;
    env->gen->PRESOLVE_MESSAGES = presolve_messages;
    env->gen->LU_ABORT_CHECKS = lu_abort_checks;
  }
};

double start_markowitz(const vntenv *env) {
  const genparams *g = env->gen;
  return g->NUMERICALEMPHASIS && g->EPMRK == 0.01 ? 0.9 : g->EPMRK;
}

bool q_is_diagonal(const vntlp *lp) {
  const qmatrix *q = lp->qp->qmat;
  if (q->diagonly) return true;
  for (int32_t k = 0; k < q->nqcols; ++k) {
    const int32_t j = q->qcols[k];
    if (q->qcnt[j] > 1 || (q->qcnt[j] == 1 && q->qind[q->qbeg[j]] != j)) return false;
  }
  return true;
}

}  // namespace

int qp_objective_is_convex(vntenv *env, vntlp *lp, int *convex, bool quiet) {
  *convex = 1;
  if (qp_q_columns_fixed(lp, env_clock(env))) return 0;
  detclock *clock = env_clock(env);
  const int sense = lp->lpdata->objsen < 0 ? -1 : 1;
  if (!q_is_diagonal(lp) && !lp->qp->qfac) {
    const int32_t display = env->bar->BARDISPLAY;
    if (quiet) env->bar->BARDISPLAY = 0;
    const int st = qp_factor_q(env, lp->qp, sense);
    env->bar->BARDISPLAY = display;
    if (st) return pre_limit_status_code(st);
  }
  *convex = qp_minor_convex_pretest(lp, 1, clock) || (q_is_diagonal(lp) && qp_diag_convex_pretest(lp, 1, clock));
  return 0;
}

int qp_objective_convexity_test(vntenv *env, vntlp *lp) {
  int convex = 1;
  if (int st = qp_objective_is_convex(env, lp, &convex)) return st;
  if (convex) return 0;
  if (const char *fmt = err_text(env, VNTERR_Q_NOT_POS_DEF)) {
    char line[256];
    std::snprintf(line, sizeof line, fmt, "objective");
    msg_print(env->errch, "%s", line);
  }
  return -VNTERR_Q_NOT_POS_DEF;
}

namespace {

// Iteration counters a run continues from.
struct run_counts {
  int64_t iterations = 0, phase1 = 0, third = 0;
};

// Builds the KKT problem when missing, refreshes its bounds when stale and
// runs the loop; the problem takes the KKT problem's status.
int qp_run(vntenv *env, vntlp *lp, int method, int netstart, double start, double *markowitz, run_counts c, int stop) {
  if (!lp->qp->kktlp)
    if (int st = qp_build_kkt_problem(env, lp, 0)) return st;
  if (!qp_kkt_layout(lp->qp->kktlp)->boundsok) qp_sync_kkt_bounds(env, lp);
  vntlp *kkt = lp->qp->kktlp;
  const int st = qp_simplex_loop(env, lp, kkt, c.iterations, c.phase1, c.third, start, markowitz, stop, method,
                                 netstart, 0);
  lp->status = kkt->status;
  return st;
}

// The LP simplex on a reduced problem without quadratic terms, through its
// public entry with presolve off (the reduced problem is presolved).
int lp_run(vntenv *env, vntlp *red, int method) {
  genparams *g = env->gen;
  const int32_t preind = g->PREIND;
  g->PREIND = 0;
  const int st = method == 2 ? VNTdualopt(env, red) : VNTprimopt(env, red);
  g->PREIND = preind;
  return st;
}

// Presolve, the solve of the reduced problem and the map back (steps that
// end with the record freed or the user's problem holding the mapped-back
// basis). *unpresolved tells the final run to start from that basis.
// 0 to go on to the final run, or a status that ends the call.
int presolve_road(vntenv *env, vntlp *lp, int method, int netstart, double start, double *markowitz, run_counts *counts,
                  int *stop, bool *tested, bool *unpresolved) {
  genparams *g = env->gen;
  prob_invalidate(env, lp, CHANGE_QP_SIMPLEX);
  prob_unscale(env, lp);
  const int pst = pre_presolve_lp(env, lp, method);
  if (g->SIMDISPLAY) msg_print(env->resch, "Presolve time = %7.2f sec.\n", util_time(env) - start);
  if (pst == VNTERR_NO_MEMORY) {
    msg_print(env->warnch, "Insufficient memory for presolve.\n");
    pre_free_presolve(env, lp);
    return 0;
  }
  if (pst) return pst;
  // The set-up tested convexity (a record that reduced nothing is freed
  // after it too).
  *tested = true;
  presolvestate *ps = lp->presolve;
  if (!ps) return 0;
  vntlp *red = ps->reduced;
  bool has_status = red == nullptr;
  if (red) {
    int st;
    if (prob_is_qp(red) && red->qp) {
      st = qp_run(env, red, method, netstart, start, markowitz, run_counts{}, 0);
    } else {
      st = lp_run(env, red, method);
    }
    if (st == VNTERR_NO_MEMORY) st = 0;
    if (st) return st;
    *stop = red->status == VNT_STAT_ABORT_USER;
    has_status = red->status != 0 && prob_has_basis(red);
    if (red->soln && has_status) {
      counts->iterations = red->soln->itcnt;
      counts->phase1 = red->soln->phase1cnt;
      counts->third = red->soln->itcnt2;
      if (g->LU_ABORT_CHECKS == 0) g->LU_ABORT_CHECKS = -1;
    }
    const int rs = red->status;
    if (is_optimal_status(rs) || rs == VNT_STAT_UNBOUNDED || rs == VNT_STAT_INFEASIBLE)
      prob_invalidate(env, red, CHANGE_OPT_DONE);
  }
  if (has_status) {
    if (pre_unpresolve(env, lp, 0) == 0) {
      *unpresolved = true;
      if (vntlp *kkt = lp->qp->kktlp) {
        prob_invalidate(env, kkt, CHANGE_START_USER);
        prob_work_clear_active(kkt);
      }
    }
  } else {
    prob_free_soln(lp);
  }
  pre_free_presolve(env, lp);
  // The final run starts from the mapped-back basis.
  if (*unpresolved) g->ADVIND = 1;
  return 0;
}

int body(vntenv *env, vntlp *lp, int method, int netstart) {
  genparams *g = env->gen;
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (method != 1 && method != 2) return VNTERR_BAD_METHOD;
  if (int st = prob_complete(env, lp)) return st;
  int code = 0;
  if (prob_is_mip(lp)) code = VNTERR_NOT_FOR_MIP;
  if (prob_is_qcp(lp)) code = VNTERR_NOT_FOR_QCP;
  if (!prob_is_qp(lp) || !lp->qp) code = VNTERR_NOT_QP;
  if (code) return code;
  double markowitz = start_markowitz(env);
  // A record left by an earlier run is not reused: the settings it was
  // made under are not kept with it.
  if (lp->presolve) pre_free_presolve(env, lp);
  const bool user_basis = g->ADVIND != 0 && prob_has_basis(lp);
  // Only a plain QP carries its Q into the presolve record (a node QP of the
  // MIP search is solved as it is).
  // A primal-dual start point without basis is crossed over on the problem
  // itself: the point belongs to it, not to a reduced problem.
  const bool crossover_start = g->ADVIND != 0 && !prob_has_basis(lp) && prob_has_start_x(lp) && prob_has_start_dual(lp);
  const bool presolve = g->PREIND != 0 && !user_basis && !crossover_start && prob_is_continuous_qp(lp);
  const double start = util_time(env);
  if (g->SIMDISPLAY == 0) g->PRESOLVE_MESSAGES = 0;
  run_counts counts;
  int stop = 0;
  bool tested = false, unpresolved = false;
  if (presolve)
    if (int st = presolve_road(env, lp, method, netstart, start, &markowitz, &counts, &stop, &tested, &unpresolved))
      return st;
  // Convexity is decided on every road: here when no presolve set-up
  // tested it (none ran, or it ran out of memory before its test).
  if (!tested)
    if (int st = qp_objective_convexity_test(env, lp)) return st;
  int st = qp_run(env, lp, method, netstart, start, &markowitz, counts, stop);
  vntlp *kkt = lp->qp->kktlp;
  // A singular starting basis (the user's, or the mapped-back one) before
  // any iteration: one more run from the default start.
  // The same after a crossover start whose basis turned out singular.
  if (st == QP_BASIS_SINGULAR && (user_basis || unpresolved || crossover_start) && kkt && kkt->soln &&
      kkt->soln->itcnt == counts.iterations) {
    if (g->SIMDISPLAY && !crossover_start) msg_print(env->warnch, "Advanced basis is singular.\n");
    prob_free_basis(lp);
    prob_free_soln(lp);
    prob_free_basis(kkt);
    prob_free_soln(kkt);
    markowitz = start_markowitz(env);
    g->ADVIND = 0;
    st = qp_run(env, lp, method, netstart, start, &markowitz, run_counts{}, 0);
  }
  // A verdict other than optimal after a crossover start (status 6, or
  // unbounded or infeasible, which the QP simplex may conclude from a basis
  // the crossover left with superbasics at bounds) is checked once from the
  // default start, without the point.
  if (st == 0 && crossover_start && lp->status != 0 &&
      (lp->status == VNT_STAT_NUM_BEST || lp->status == VNT_STAT_UNBOUNDED || lp->status == VNT_STAT_INFEASIBLE)) {
    prob_free_soln(lp);
    if (kkt) {
      prob_free_basis(kkt);
      prob_free_soln(kkt);
    }
    markowitz = start_markowitz(env);
    g->ADVIND = 0;
    st = qp_run(env, lp, method, netstart, start, &markowitz, run_counts{}, 0);
  }
  return st;
}

}  // namespace

int qp_simplex_optimize(vntenv *env, vntlp *lp, int method, int netstart) {
  if (!prob_is_valid_env(env)) {
    int st = VNTERR_NO_ENVIRONMENT;
    err_report(env, &st);
    return st;
  }
  int st;
  {
    driver_saved saved(env);
    cb_profile_event(env, PROF_OPT_START);
    st = body(env, lp, method, netstart);
    if (st > 0) {
      vntlp *q = lp;
      if (prob_resolve_fixed(&q)) st = pre_outcome_to_status(env, q, st, env_clock(env));
    }
  }
  if (st) err_report(env, &st);
  cb_profile_event(env, PROF_OPT_END);
  return st;
}

void qp_sync_kkt_bounds(vntenv *env, vntlp *lp) {
  vntlp *kkt = lp && lp->qp ? lp->qp->kktlp : nullptr;
  kktlayout *k = qp_kkt_layout(kkt);
  if (!k) return;
  k->boundsok = 1;
  prob_unscale(env, lp);
  const lpdata *d = lp->lpdata;
  lpdata *kd = kkt->lpdata;
  const double *s = prob_is_scaled(kkt) ? kd->colscale : nullptr;
  auto put = [&](int target, double lo, double up) {
    const double f = s ? s[target] : 1.0;
    kd->lb[target] = lo > -QP_INF ? lo * f : -QP_INF;
    kd->ub[target] = up < QP_INF ? up * f : QP_INF;
  };
  for (int32_t j = 0; j < k->n; ++j) put(j, d->lb[j], d->ub[j]);
  // A range column lends its bounds to the slack of its own row, as the
  // KKT build does.
  for (int32_t r = k->n; r < d->ncolsext; ++r) {
    if (d->matcnt[r] < 1) continue;
    const int32_t i = d->matind[d->matbeg[r]];
    if (i >= 0 && i < k->m) put(k->n + i, d->lb[r], d->ub[r]);
  }
  prob_work_clear_active(kkt);
  // Nonbasic statuses that no longer fit the bounds.
  if (prob_has_qp_simplex_soln(kkt) && kkt->soln->varstat) {
    int32_t *stat = kkt->soln->varstat;
    for (int32_t j = 0; j < k->nprimal; ++j) {
      int32_t &st = stat[j];
      if (st == QP_BASIC) continue;
      const double lo = kd->lb[j], up = kd->ub[j];
      if (lo <= -QP_INF) {
        if (up >= QP_INF)
          st = QP_FREE;
        else if (st == QP_AT_LOWER)
          st = QP_AT_UPPER;
      }
      if (st == QP_AT_UPPER && up >= QP_INF) st = QP_AT_LOWER;
      if (st == QP_FREE && lo > -QP_INF)
        st = QP_AT_LOWER;
      else if (st == QP_FREE && up < QP_INF)
        st = QP_AT_UPPER;
    }
  }
  detclock_charge(env_clock(env), (s ? 5 : 4) * uint64_t(d->ncolsext) + 3 * uint64_t(k->nprimal) + 2);
}
