// The QP simplex driver behind VNTprimopt (method 1) and VNTdualopt
// (method 2) for a problem with a quadratic objective: the problem checks,
// the convexity test, the run of the QP simplex loop on the KKT problem
// (once more from the default start when the user's basis is singular), the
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
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qp/qp_factor.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {

// ADVIND and hidden parameters 1043 and 1137, back at every exit.
struct driver_saved {
  vntenv *env;
  int32_t advind, p1043, p1137;
  explicit driver_saved(vntenv *e) : env(e), advind(e->gen->ADVIND), p1043(e->gen->h1043), p1137(e->gen->h1137) {}
  ~driver_saved() {
    env->gen->ADVIND = advind;
    env->gen->h1043 = p1043;
    env->gen->h1137 = p1137;
  }
};

double start_markowitz(const vntenv *env) {
  const genparams *g = env->gen;
  return g->NUMERICALEMPHASIS && g->EPMRK == 0.01 ? 0.9 : g->EPMRK;
}

// Q is a constant when every column with a Q entry is fixed.
bool q_columns_fixed(const vntlp *lp) {
  const qmatrix *q = lp->qp ? lp->qp->qmat : nullptr;
  if (!q) return true;
  const lpdata *d = lp->lpdata;
  for (int32_t k = 0; k < q->nqcols; ++k) {
    const int32_t j = q->qcols[k];
    if (d->lb[j] != d->ub[j]) return false;
  }
  return true;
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

// 0 when s*Q passes the strict test (or is a constant); the factor's
// limit codes as presolve outcomes; -5002 after the message.
int convexity_test(vntenv *env, vntlp *lp) {
  if (q_columns_fixed(lp)) return 0;
  detclock *clock = env_clock(env);
  const int sense = lp->lpdata->objsen < 0 ? -1 : 1;
  if (!q_is_diagonal(lp) && !lp->qp->qfac) {
    const int st = qp_factor_q(env, lp->qp, sense);
    if (st) return pre_limit_status_code(st);
  }
  if (qp_minor_convex_pretest(lp, 1, clock) || (q_is_diagonal(lp) && qp_diag_convex_pretest(lp, 1, clock))) return 0;
  if (const char *fmt = err_text(env, 5002)) {
    char line[256];
    std::snprintf(line, sizeof line, fmt, "objective");
    msg_print(env->errch, "%s", line);
  }
  return -5002;
}

// Builds the KKT problem when missing, refreshes its bounds when stale and
// runs the loop; the problem takes the KKT problem's status.
int final_run(vntenv *env, vntlp *lp, int method, int netstart, double start, double *markowitz, int64_t counts) {
  if (!lp->qp->kktlp)
    if (int st = qp_build_kkt_problem(env, lp, 0)) return st;
  if (!qp_kkt_layout(lp->qp->kktlp)->boundsok) qp_sync_kkt_bounds(env, lp);
  vntlp *kkt = lp->qp->kktlp;
  const int st = qp_simplex_loop(env, lp, kkt, counts, 0, 0, start, markowitz, 0, method, netstart, 0);
  lp->status = kkt->status;
  return st;
}

int body(vntenv *env, vntlp *lp, int method, int netstart) {
  genparams *g = env->gen;
  if (!prob_resolve_fixed(&lp)) return 1009;
  if (method != 1 && method != 2) return 1292;
  if (int st = prob_complete(env, lp)) return st;
  int code = 0;
  if (prob_is_mip(lp)) code = 1017;
  if (prob_is_qcp(lp)) code = 1031;
  if (!prob_is_qp(lp) || !lp->qp) code = 5004;
  if (code) return code;
  double markowitz = start_markowitz(env);
  // QP presolve does not exist yet: every run takes the road without it,
  // and a record left by an earlier run is not reused.
  if (lp->presolve) pre_free_presolve(env, lp);
  const bool advanced = g->ADVIND != 0 && prob_has_basis(lp);
  const double start = util_time(env);
  if (g->SIMDISPLAY == 0) g->h1043 = 0;
  // The convexity test runs on every road that no presolve of this run
  // has tested (a stored factor of Q makes it cheap).
  if (int st = convexity_test(env, lp)) return st;
  int st = final_run(env, lp, method, netstart, start, &markowitz, 0);
  vntlp *kkt = lp->qp->kktlp;
  if (st == QP_BASIS_SINGULAR && advanced && kkt && kkt->soln && kkt->soln->itcnt == 0) {
    if (g->SIMDISPLAY) msg_print(env->warnch, "Advanced basis is singular.\n");
    prob_free_basis(lp);
    prob_free_soln(lp);
    prob_free_basis(kkt);
    prob_free_soln(kkt);
    markowitz = start_markowitz(env);
    st = final_run(env, lp, method, netstart, start, &markowitz, 0);
  }
  return st;
}

}  // namespace

int qp_simplex_optimize(vntenv *env, vntlp *lp, int method, int netstart) {
  if (!prob_is_valid_env(env)) {
    int st = 1002;
    err_report(env, &st);
    return st;
  }
  int st;
  {
    driver_saved saved(env);
    cb_profile_event(env, 2);
    st = body(env, lp, method, netstart);
    if (st > 0) {
      vntlp *q = lp;
      if (prob_resolve_fixed(&q)) st = pre_outcome_to_status(env, q, st, env_clock(env));
    }
  }
  if (st) err_report(env, &st);
  cb_profile_event(env, 3);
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
