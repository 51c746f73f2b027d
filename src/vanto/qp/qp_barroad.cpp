// The barrier road of a QP: QP presolve with the separable form, the
// barrier on the reduced problem through its public entry VNThybbaropt
// (the presolved QP re-enters it with a diagonal Q), and the map back of
// its solution by values (the reduced problem has no simplex basis).
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_outcome.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_inval.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_rowcheck.h"
#include "qp/qp_presolve.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {

// PREIND, PRESOLVE_MESSAGES and the barrier's tolerance factor (hidden
// 3037), back at every exit.
struct road_saved {
  vntenv *env;
  int32_t preind, presolve_messages;
  double bar_tol_factor;
  explicit road_saved(vntenv *e)
      : env(e),
        preind(e->gen->PREIND),
        presolve_messages(e->gen->PRESOLVE_MESSAGES),
        bar_tol_factor(e->bar->BAR_TOL_FACTOR) {}
  ~road_saved() {
    env->gen->PREIND = preind;
    env->gen->PRESOLVE_MESSAGES = presolve_messages;
    env->bar->BAR_TOL_FACTOR = bar_tol_factor;
  }
};

// 0 with a status stored; a positive code to report; a negative one
// already printed.
int road(vntenv *env, vntlp *lp, int method) {
  genparams *g = env->gen;
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (prob_is_qcp(lp)) return VNTERR_NOT_FOR_QCP;
  if (!prob_is_qp(lp) || !lp->qp) return VNTERR_NOT_QP;
  // A node QP of the MIP search has no QP presolve: the barrier takes it as
  // it is.
  if (!prob_is_continuous_qp(lp)) {
    const int st = VNThybbaropt(env, lp, method);
    return st ? -st : 0;
  }
  if (env->bar->BARDISPLAY == 0) g->PRESOLVE_MESSAGES = 0;
  // No crossover follows: the barrier's answer is the QP's answer. As on the
  // driver's crossover road, an iteration that meets the complementarity
  // tolerance is only a candidate, and the run goes on while the measures
  // still halve, down to a tenth of the tolerance. Without it the answer is
  // 1e-9 relative off, which is too much for a model whose own objective
  // constant (an RHS on the objective row, which the reader drops) nearly
  // cancels the optimum: hs268 is 6e-7 with its constant and -1.4e4 here.
  if (env->bar->BAR_TOL_FACTOR == 0.0) env->bar->BAR_TOL_FACTOR = 0.1;
  prob_unscale(env, lp);
  prob_invalidate(env, lp, CHANGE_QP_SIMPLEX);
  if (int st = qp_presolve(env, lp)) return st;
  presolvestate *ps = lp->presolve;
  // Nothing reduced (a diagonal Q that presolve left alone): the barrier
  // solves the problem itself, without coming back here.
  if (!ps) {
    g->PREIND = 0;
    const int st = VNThybbaropt(env, lp, method);
    return st ? -st : 0;
  }
  if (int st = prob_soln_create(lp, 4, env_clock(env))) {
    pre_free_presolve(env, lp);
    return st;
  }
  vntlp *red = ps->reduced;
  int status = VNT_STAT_OPTIMAL;
  int64_t its = 0;
  if (red) {
    g->PREIND = 0;
    const int st = VNThybbaropt(env, red, method);
    if (st) {
      pre_free_presolve(env, lp);
      prob_free_soln(lp);
      return -st;  // reported by the barrier
    }
    status = red->status;
    if (red->soln) {
      red->soln->available = 1;
      its = red->soln->baritcnt;
    }
  }
  int st = 0;
  if (!red || prob_has_solution(red)) {
    st = pre_unpresolve(env, lp, 1);
    if (st == 0 && lp->soln) {
      lp->soln->baritcnt = its;
      lp->soln->available = 1;
    }
  } else {
    prob_free_soln(lp);
  }
  pre_free_presolve(env, lp);
  if (st) {
    prob_free_soln(lp);
    return st;
  }
  // The barrier judged its point on the separable form, whose added rows
  // and columns the user never sees (a residual there can be larger than
  // any on the QP's own rows, or smaller than what the map back spreads):
  // the answer is judged again on the QP's own rows and bounds.
  if (is_optimal_status(status) && red && lp->soln)
    status = prob_point_within(env, lp, g->EPRHS, env->bar->BAREPCOMP) ? VNT_STAT_OPTIMAL : VNT_STAT_OPTIMAL_INFEAS;
  lp->status = status;
  return 0;
}

}  // namespace

int qp_barrier_presolved(vntenv *env, vntlp *lp, int method) {
  if (!prob_is_valid_env(env)) {
    int st = VNTERR_NO_ENVIRONMENT;
    err_report(env, &st);
    return st;
  }
  int st;
  {
    road_saved saved(env);
    st = road(env, lp, method);
    if (st > 0) {
      vntlp *q = lp;
      if (prob_resolve_fixed(&q)) st = pre_outcome_to_status(env, q, st, env_clock(env));
    }
  }
  if (st < 0 && st != -VNTERR_Q_NOT_POS_DEF) return -st;  // an entry it called reported it
  if (st) err_report(env, &st);
  return st;
}

int qp_barrier_crossover(vntenv *env, vntlp *lp, int method) {
  // The barrier alone first, on the QP road (presolve with the separable
  // form); a failure has been reported there.
  if (int st = qp_barrier_presolved(env, lp, 'n')) return -st;
  vntlp *q = lp;
  if (!prob_resolve_fixed(&q)) return VNTERR_NO_PROBLEM;
  if (q->status != VNT_STAT_OPTIMAL || !prob_has_solution(q)) return 0;  // the barrier's verdict stands
  const int n = q->lpdata->ncols, m = q->lpdata->nrows;
  const int64_t baritcnt = q->soln ? q->soln->baritcnt : 0;
  std::vector<double> x(size_t(n) + 1), dj(size_t(n) + 1), slack(size_t(m) + 1), pi(size_t(m) + 1);
  int st = 0;
  if (n > 0) st = VNTgetx(env, q, x.data(), 0, n - 1);
  if (!st && n > 0) st = VNTgetdj(env, q, dj.data(), 0, n - 1);
  if (!st && m > 0) st = VNTgetslack(env, q, slack.data(), 0, m - 1);
  if (!st && m > 0) st = VNTgetpi(env, q, pi.data(), 0, m - 1);
  // The point becomes the start of a problem without basis, so that the
  // QP simplex crosses over from it.
  prob_free_basis(q);
  if (!st) st = VNTcopystart(env, q, nullptr, nullptr, x.data(), slack.data(), dj.data(), pi.data());
  if (st) return -st;
  genparams *g = env->gen;
  const int32_t advind = g->ADVIND;
  g->ADVIND = 1;
  st = qp_simplex_optimize(env, q, method == 2 ? 2 : 1, 0);
  g->ADVIND = advind;
  if (st) return -st;
  if (q->soln) q->soln->baritcnt = baritcnt;
  return 0;
}
