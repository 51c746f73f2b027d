// The simplex drivers behind VNTdualopt and VNTprimopt: problem checks,
// the Markowitz threshold, the parameters they change for the run (restored
// on every exit), the presolve road (presolve, solve the reduced problem --
// by the other simplex when presolve handed over the dual --, map the
// solution and basis back), the final pass on the user's problem, presolve
// outcomes as solution statuses, and the single report of a failure.
#include "lp/lpopt_driver.h"
#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "factor/lu_record.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "lp/lpopt_starts.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_outcome.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_compress.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qp/qp_simplex.h"

lpopt_driver_saved::lpopt_driver_saved(vntenv *e)
    : env(e),
      advind(e->gen->ADVIND),
      perind(e->gen->PERIND),
      presolve_messages(e->gen->PRESOLVE_MESSAGES),
      lu_abort_checks(e->gen->LU_ABORT_CHECKS) {}

lpopt_driver_saved::~lpopt_driver_saved() {
  env->gen->ADVIND = advind;
  env->gen->PERIND = perind;
  env->gen->PRESOLVE_MESSAGES = presolve_messages;
  env->gen->LU_ABORT_CHECKS = lu_abort_checks;
}

namespace {

// What the solve of the reduced problem hands to the final pass.
struct presolved_run {
  int64_t itcnt = 0, phase1cnt = 0, itcnt2 = 0;
  int64_t crossppush = 0, crosspexch = 0, crossdpush = 0, crossdexch = 0;
  int aborted = 0;
  int longdouble = 0;
  int installed = 0;  // the presolved optimum was installed as it is
};

bool has_start(const vntlp *lp) { return prob_has_basis(lp) || prob_has_start_dual(lp); }
// The start the primal simplex would use: a basis or primal start values.
bool has_primal_start(const vntlp *lp) { return prob_has_basis(lp) || prob_has_start_x(lp); }

// Presolve, the solve of the reduced problem and unpresolve. Returns 0 to
// go on with the final pass (*unpresolved tells whether the user's problem
// now holds the mapped basis) or a status that ends the call.
int presolve_road(vntenv *env, vntlp *lp, spx_loop_args args, bool primal, presolved_run *pr, int *unpresolved) {
  genparams *g = env->gen;
  prob_invalidate(env, lp, CHANGE_DUAL_START);
  prob_unscale(env, lp);
  if (!lp->presolve) {
    // A start that must be carried into the presolved problem forbids
    // forming the dual.
    const int32_t predual = int32_t(g->PREDUAL);
    if (g->ADVIND == 2 && has_start(lp)) g->PREDUAL = -1;
    const int st = lpopt_presolve_call(env, lp, primal ? 1 : 2, g->SIMDISPLAY != 0, args.starttime);
    g->PREDUAL = predual;
    if (st) return st;
  }
  presolvestate *ps = lp->presolve;
  // The user's start is carried into the presolved problem; when it cannot
  // be, presolve is given up and the start serves the user's problem.
  bool (*start_of)(const vntlp *) = primal ? has_primal_start : has_start;
  if (ps && ps->reduced && g->ADVIND == 2 && g->PREDUAL <= 0 && start_of(lp) && !start_of(ps->reduced) &&
      pre_crush_start(env, lp, primal ? 1 : 2) != 0) {
    pre_free_presolve(env, lp);
    ps = nullptr;
  }
  if (ps && ps->reduced) {
    vntlp *red = ps->reduced;
    args.itcnt = args.phase1cnt = args.itcnt2 = 0;
    args.abort = 0;
    args.longdouble = 0;
    // The dual of the presolved problem goes to the other simplex method.
    const bool run_primal = primal != (ps->dual_mode == 1);
    args.kind = run_primal ? g->PPRIIND : g->DPRIIND;
    // The restart file of an earlier run of the presolved problem (its
    // basis file: the presolved problem has the user's name) starts it.
    if (g->XXXIND) {
      const prob_hooks &h = prob_hooks_get();
      if (h.load_restart_file && h.load_restart_file(env, red, run_primal ? 1 : 2) == 0) g->ADVIND = 1;
    }
    // With memory emphasis the user's column-wise arrays are parked
    // compressed while the presolved problem is solved.
    matcompress packed;
    matcompress_clear(&packed);
    const int64_t squeeze = g->MATRIX_COMPRESS;
    const int pt = lp->probtype;
    if (pt != 4 && pt != 9 && pt != 12 && (squeeze == 1 || (squeeze == 0 && g->MEMORYEMPHASIS)))
      prob_compress_matrix(env, lp, &packed);
    int st = run_primal ? lpopt_primal_simplex_loop(env, red, args) : lpopt_dual_simplex_loop(env, red, args);
    if (int us = prob_uncompress_matrix(env, lp, &packed)) return us;
    if (st == VNTERR_NO_MEMORY) st = 0;
    if (st) return st;
    pr->aborted = red->status == VNT_STAT_ABORT_USER;
    pr->longdouble = red->factor ? red->factor->extended : 0;
    if (const lpsoln *so = red->soln) {
      if (g->LU_ABORT_CHECKS == 0) g->LU_ABORT_CHECKS = -1;
      pr->itcnt = so->itcnt;
      pr->phase1cnt = so->phase1cnt;
      pr->itcnt2 = so->itcnt2;
      pr->crossppush = so->crossppush;
      pr->crosspexch = so->crosspexch;
      pr->crossdpush = so->crossdpush;
      pr->crossdexch = so->crossdexch;
    }
    const int rs = red->status;
    if (is_optimal_status(rs) || rs == VNT_STAT_UNBOUNDED || rs == VNT_STAT_INFEASIBLE)
      prob_invalidate(env, red, CHANGE_OPT_DONE);
    if (!prob_has_lp_simplex_status(red)) {
      pre_free_presolve(env, lp);
      prob_free_soln(lp);
      return 0;
    }
  }
  // Under memory emphasis an optimal presolved solution that carries over
  // is installed as it is, without the clean-up run.
  if (lp->presolve) {
    const int sf = spx_start_from_presolved(env, lp, primal ? 1 : 2);
    if (sf == 0) {
      pr->installed = 1;
      if (lp->presolve && lp->presolve->keep_mode == 0) pre_free_presolve(env, lp);
      return 0;
    }
    if (sf > 1) return sf;
  }
  // Unpresolve only while a presolve record exists: a run that reduced
  // nothing has already freed it.
  if (lp->presolve) {
    if (pre_unpresolve(env, lp, 0) == 0)
      *unpresolved = 1;
    else
      pre_free_presolve(env, lp);
  }
  if (lp->presolve && lp->presolve->keep_mode == 0) pre_free_presolve(env, lp);
  return 0;
}

int driver_body(vntenv *env, vntlp *lp, bool primal) {
  lpopt_driver_saved saved(env);
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (prob_is_qp(lp)) return VNTERR_NOT_FOR_QP;
  if (prob_is_qcp(lp)) return VNTERR_NOT_FOR_QCP;
  // Data no solve can use (NaN, infinite coefficients) are refused here, so
  // that no run reports an optimum of them.
  if (int st = prob_check_solvable(env, lp)) return st;
  genparams *g = env->gen;
  double markowitz = lpopt_start_markowitz(env);
  int resolve_once = 1;
  spx_loop_args args;
  args.kind = primal ? g->PPRIIND : g->DPRIIND;
  args.markowitz = &markowitz;
  args.resolve_once = &resolve_once;
  args.slack_start = lp->slackstart != 0;
  // A record left by an earlier solve is not reused.
  if (lp->presolve) pre_free_presolve(env, lp);
  bool wanted = g->PREIND != 0;
  if (g->ADVIND == 2 && g->PREDUAL == 1) wanted = false;
  if (g->ADVIND == 1 && (primal ? has_primal_start(lp) : has_start(lp))) wanted = false;
  if (g->SIMDISPLAY == 0)
    g->PRESOLVE_MESSAGES = 0;
  else
    args.starttime = util_time(env);
  presolved_run pr;
  int unpresolved = 0;
  int st = 0;
  if (wanted) st = presolve_road(env, lp, args, primal, &pr, &unpresolved);
  if (st == 0 && !pr.installed) {
    if (unpresolved) {
      g->ADVIND = 1;
      g->PERIND = 0;
    } else if (g->XXXIND && (g->ADVIND == 0 || !has_primal_start(lp))) {
      // The restart file of an earlier run (its basis file) as the start.
      const prob_hooks &h = prob_hooks_get();
      if (h.load_restart_file && h.load_restart_file(env, lp, primal ? 1 : 2) == 0) g->ADVIND = 1;
    }
    args.itcnt = pr.itcnt;
    args.phase1cnt = pr.phase1cnt;
    args.itcnt2 = pr.itcnt2;
    args.abort = pr.aborted;
    args.longdouble = pr.longdouble;
    args.lazy_rowcopy = unpresolved;
    st = primal ? lpopt_primal_simplex_loop(env, lp, args) : lpopt_dual_simplex_loop(env, lp, args);
    if (lpsoln *so = lp->soln) {
      so->crossppush += pr.crossppush;
      so->crosspexch += pr.crosspexch;
      so->crossdpush += pr.crossdpush;
      so->crossdexch += pr.crossdexch;
    }
  }
  if (lp->presolve && lp->presolve->keep_mode == 0) pre_free_presolve(env, lp);
  return st;
}

int run_driver(vntenv *env, vntlp *lp, bool primal) {
  if (!prob_is_valid_env(env)) {
    int st = VNTERR_NO_ENVIRONMENT;
    err_report(env, &st);
    return st;
  }
  cb_profile_event(env, PROF_OPT_START);
  int st = driver_body(env, lp, primal);
  if (st) st = lpopt_close_failure(env, lp, st);
  cb_profile_event(env, PROF_OPT_END);
  return st;
}

}  // namespace

int lpopt_presolve_call(vntenv *env, vntlp *lp, int method, bool display, double starttime) {
  const int st = pre_presolve_lp(env, lp, method);
  if (display) msg_print(env->resch, "Presolve time = %7.2f sec.\n", util_time(env) - starttime);
  if (st != VNTERR_NO_MEMORY) return st;
  msg_print(env->warnch, "Insufficient memory for presolve.\n");
  return 0;
}

double lpopt_start_markowitz(const vntenv *env) {
  const genparams *g = env->gen;
  return g->NUMERICALEMPHASIS && g->EPMRK == 0.01 ? 0.9 : g->EPMRK;
}

int lpopt_close_failure(vntenv *env, vntlp *lp, int st) {
  st = pre_outcome_to_status(env, lp, st, env_clock(env));
  if (st) err_report(env, &st);
  return st;
}

namespace {
// A problem with a quadratic objective goes to the QP simplex driver.
bool to_qp_driver(vntenv *env, vntlp *lp) {
  if (!prob_is_valid_env(env) || !prob_resolve_fixed(&lp)) return false;
  return prob_is_qp(lp) != 0;
}
}  // namespace

int lpopt_dual_optimize(vntenv *env, vntlp *lp) {
  return to_qp_driver(env, lp) ? qp_simplex_optimize(env, lp, 2, 0) : run_driver(env, lp, false);
}

int lpopt_primal_optimize(vntenv *env, vntlp *lp) {
  return to_qp_driver(env, lp) ? qp_simplex_optimize(env, lp, 1, 0) : run_driver(env, lp, true);
}
