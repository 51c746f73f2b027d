// The QP simplex loop on the KKT problem: set-up of its simplex records, the
// start, the iterations with their limits, callback, stall control and log,
// and the end handling (removal of perturbations and shifts with a restart,
// tolerance tightening, re-inclusion of excluded columns, the final checks
// and the transfer of the results to the QP).
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "factor/lu_record.h"
#include "factor/lu_view.h"
#include "problem/prob.h"
#include "problem/prob_inval.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qp/qp_cross.h"
#include "qp/qp_simplex.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_tol.h"
#include "vanto/vanto.h"

namespace {

// Restarts after a removal of perturbations or shifts: at most this many,
// and each one only after iterations were made since the previous one.
constexpr int MAX_REMOVAL_RESTARTS = 200;
constexpr int SHIFTING_OFF_AFTER = 100;
// Optima that fail their confirmation on a fresh factor before the run
// ends with what it has.
constexpr int MAX_CONFIRMATIONS = 5;
// Re-inclusions of excluded columns whose check fails before the run ends
// with status 6 (each attempt runs on with the columns back).
constexpr int MAX_REINCLUSIONS = 1;
// Selection passes of one iteration before it gives up.
constexpr int MAX_PASSES = 1000;

// Hidden parameters 1120 and 1137 and the random state, back on return.
struct loop_saved {
  vntenv *env;
  int32_t lu_basis_sort, lu_abort_checks;
  uint64_t seed;
  explicit loop_saved(vntenv *e)
      : env(e),
        lu_basis_sort(e->gen->LU_BASIS_SORT),
        lu_abort_checks(e->gen->LU_ABORT_CHECKS),
        seed(util_get_seed(e)) {}
  ~loop_saved() {
    env->gen->LU_BASIS_SORT = lu_basis_sort;
    env->gen->LU_ABORT_CHECKS = lu_abort_checks;
    util_set_seed(env, seed);
  }
};

bool trusted(vntenv *env, const vntlp *kkt) { return env->gen->FASTMIP > 0 && qp_tolerances_unchanged(env, kkt); }

// A limit met while the basis is factored (the factorization tests the
// time and the abort) ends the run with that status like one met in the
// iterations, with no claim on either feasibility: 0 then, else code.
int factor_limit_to_status(vntlp *kkt, int code) {
  if (!is_limit_status(code)) return code;
  kkt->status = code;
  kkt->soln->pfeas = kkt->soln->dfeas = 0;
  return 0;
}

// Do the working bounds or costs differ from the stored ones?
bool working_data_moved(const vntlp *kkt) {
  const qpsimplexstate *s = kkt->qpsimplex;
  const lpdata *d = kkt->lpdata;
  const kktlayout *k = qp_kkt_layout(kkt);
  for (int j = 0; j < k->nprimal; ++j)
    if (s->wlb[j] != d->lb[j] || s->wub[j] != d->ub[j]) return true;
  for (int i = 0; i < d->nrows; ++i)
    if (s->wrhs[i] != d->rhs[i]) return true;
  return false;
}

// Objective limit of the form and sense.
double objective_limit(const vntenv *env, int method, int objsen) {
  const genparams *g = env->gen;
  const bool minimize = objsen >= 0;
  if (method == 1) return minimize ? g->OBJLLIM : -g->OBJULIM;
  return minimize ? g->OBJULIM : -g->OBJLLIM;
}

struct loopctx {
  vntenv *env;
  vntlp *lp;
  vntlp *kkt;
  int method;
  int stop;
  int64_t itlim;
  double start_time;
  double last_time_print;
  int64_t last_time_iter = 0;
  int64_t last_log_factor = -1;
  int last_log_phase = -1;
};

int64_t factor_count(const vntlp *kkt) { return kkt->qpsimplex->nfactor; }

// Progress values of the running QP simplex for VNTgetcallbackinfo: the
// objective (primal and dual alike), the feasibility the basis has at the
// pricing tolerance, the iteration count; no infeasibility measures (1018).
int qp_cbvalue(const cbinfo_source *src, int, int which, cbinfo_value *out) {
  const loopctx &c = *static_cast<const loopctx *>(src->ctx);
  const vntlp *kkt = c.kkt;
  detclock *clock = env_clock(c.env);
  switch (which) {
    case VNT_CALLBACK_INFO_PRIMAL_OBJ:
    case VNT_CALLBACK_INFO_DUAL_OBJ: out->x = kkt->soln->objval; return 0;
    case VNT_CALLBACK_INFO_PRIMAL_INFMEAS:
    case VNT_CALLBACK_INFO_DUAL_INFMEAS: return VNTERR_NOT_FOR_QP;
    case VNT_CALLBACK_INFO_PRIMAL_FEAS:
      out->count = qp_test_primal_feasible(kkt, clock, kkt->qpsimplex->pricetol);
      return 0;
    case VNT_CALLBACK_INFO_DUAL_FEAS:
      out->count = qp_test_dual_feasible(kkt, clock, kkt->qpsimplex->pricetol);
      return 0;
    case VNT_CALLBACK_INFO_ITCOUNT:
    case VNT_CALLBACK_INFO_ITCOUNT_LONG: out->count = kkt->soln->itcnt; return 0;
    default: return VNTERR_BAD_ARGUMENT;
  }
}

// The iterations until a verdict, a limit or an error; the result code of
// the run (0 with a status in the KKT problem).
int iterate(loopctx &c) {
  vntenv *env = c.env;
  vntlp *kkt = c.kkt;
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  simplexwork *w = kkt->work;
  detclock *clock = env_clock(env);
  const double sense = kkt->lpdata->objsen < 0 ? -1.0 : 1.0;
  // The callback receives the KKT problem and may ask for the progress.
  cbinfo_source cbsrc;
  cbsrc.cbdata = kkt;
  cbsrc.problem = c.lp;
  cbsrc.workenv = env;
  cbsrc.value = qp_cbvalue;
  cbsrc.ctx = &c;
  cbinfo_scope cbscope(&cbsrc);
  for (;;) {
    // 1.-3. Callback, abort test, limits.
    const int ab = cb_call_lp(env, kkt, VNT_CALLBACK_QPSIMPLEX);
    const bool at_itlim = sol->itcnt >= c.itlim;
    if (at_itlim || c.stop || ab) {
      if (is_unreported_error(ab)) return ab;
      if (!trusted(env, kkt) && qp_factor_updates(kkt) > 0)
        if (int st = qp_refactor(env, kkt)) return st;
      if (ab == VNT_STAT_ABORT_USER) return VNT_STAT_ABORT_USER;
      if (at_itlim) return VNT_STAT_ABORT_IT_LIM;
      return ab ? ab : VNT_STAT_ABORT_USER;
    }
    // 4.-6. One iteration.
    int q = -1;
    int st = qp_choose_entering(env, kkt, &q);
    int passes = 1;
    while (st == 0 && kkt->status == 0) {
      st = qp_pivot_with_retry(env, kkt, q);
      if (st != QP_UNSAFE_PIVOT) break;
      if (passes >= MAX_PASSES) {
        // No candidate can be pivoted in: the run ends with what it has.
        st = 0;
        kkt->status = VNT_STAT_NUM_BEST;
        sol->pfeas = sol->dfeas = 0;
        break;
      }
      st = qp_choose_entering(env, kkt, &q);
      ++passes;
    }
    detclock_charge(clock, 16 * uint64_t(passes) + 1);
    if (st) return st;
    // 7. Objective limit.
    if (kkt->status == 0 && s->phase == 2 && s->openpair < 0) {
      auto beyond = [&] {
        const double v = sol->objval * sense;
        return c.method == 1 ? (s->pendcost == 0 && v < w->objlimit) : v > w->objlimit;
      };
      if (beyond()) {
        bool hit = trusted(env, kkt);
        if (!hit) {
          if (qp_factor_updates(kkt) > 0)
            if (int rs = qp_refactor(env, kkt)) return rs;
          sol->objval = qp_basic_objective(kkt, clock);
          hit = s->phase == 2 && beyond();
        }
        if (hit) {
          kkt->status = VNT_STAT_ABORT_OBJ_LIM;
          qp_set_feasibility_flags(sol, 1, 0);
          return 0;
        }
      }
    }
    // 8.
    if (kkt->status != 0) return 0;
    // 9. Elapsed time.
    if (env->gen->SIMDISPLAY && sol->itcnt >= c.last_time_iter + 1000 && sol->itcnt % 1000 == 0) {
      c.last_time_iter = sol->itcnt;
      const double now = util_time(env);
      if (sol->itcnt != 0 && now - c.last_time_print >= 10) {
        c.last_time_print = now;
        msg_print(env->resch, "Elapsed time = %7.2f sec. (%lld iterations)\n", now - c.start_time,
                  static_cast<long long>(sol->itcnt));
        VNTflushchannel(env, env->resch);
      }
    }
    // 10.
    if (int ps = qp_progress_check(&s->progress, env, kkt)) return ps;
    // 11.
    ++sol->itcnt;
    if (s->phase == 1) ++sol->phase1cnt;
    // 12. Log.
    if (env->gen->SIMDISPLAY >= 2) {
      qp_log_iteration_detail(env, kkt);
    } else if (env->gen->SIMDISPLAY == 1) {
      const int64_t fc = factor_count(kkt);
      if (fc != c.last_log_factor || s->phase != c.last_log_phase) {
        qp_log_iteration(env, kkt);
        c.last_log_factor = fc;
        c.last_log_phase = s->phase;
      }
    }
  }
}

// Re-inclusion of columns excluded by singular-basis recoveries: back to
// class 0 and measured. Returns the number of violations; *found the
// columns re-included.
int64_t reinclude(vntenv *env, vntlp *kkt, int64_t *found) {
  const kktlayout *k = qp_kkt_layout(kkt);
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  const lpdata *d = kkt->lpdata;
  int32_t *cls = kkt->work->colclass;
  const double eps = s->pricetol;
  const bool scaled = prob_is_scaled(kkt) != 0, show = env->gen->SIMDISPLAY != 0;
  int64_t viol = 0;
  *found = 0;
  for (int i = 0; i < d->nrows; ++i) {
    const int c = sol->basishead[i];
    if (qp_is_dual(k, c)) continue;
    const int p = qp_partner(k, c);
    if (cls[c] != QP_CLASS_EXCLUDED && cls[p] != QP_CLASS_EXCLUDED) continue;
    for (int t : {c, p})
      if (cls[t] == QP_CLASS_EXCLUDED) cls[t] = QP_CLASS_ORDINARY, --s->nexcluded, ++*found;
    const double x = sol->xbasic[i];
    if (qp_is_primal(k, c)) {
      const double v = x < d->lb[c] - eps ? d->lb[c] - x : x > d->ub[c] + eps ? x - d->ub[c] : 0.0;
      if (v != 0.0) {
        ++viol;
        if (show)
          msg_print(env->warnch,
                    scaled ? "Scaled bound violation of dropped variable '%.255s' = %g\n"
                           : "Bound violation of dropped variable '%.255s' = %g\n",
                    util_colname(env, d->colname, d->ncols, c), v);
      }
    } else {
      const int st = sol->varstat[p];
      double v = 0.0;
      if ((st == QP_AT_LOWER && x < -eps) || (st == QP_AT_UPPER && x > eps) || (st == QP_FREE && std::fabs(x) > eps))
        v = -x;
      if (v != 0.0) {
        ++viol;
        if (show)
          msg_print(env->warnch,
                    scaled ? "Scaled reduced cost of dropped variable '%.255s' = %g\n"
                           : "Reduced cost of dropped variable '%.255s' = %g\n",
                    util_colname(env, d->colname, d->ncols, p), v);
      }
    }
  }
  detclock_charge(env_clock(env), 4 * uint64_t(d->nrows) + 1);
  return viol;
}

}  // namespace

int qp_simplex_loop(vntenv *env, vntlp *lp, vntlp *kkt, int64_t iterations, int64_t phase1_iterations,
                    int64_t third_counter, double start_time, double *markowitz, int stop, int method, int netstart,
                    int long_double) {
  (void)long_double;  // the factor is built in double precision
  genparams *g = env->gen;
  loop_saved saved(env);
  // 1.
  const int perind = g->PERIND, advind = g->ADVIND;
  g->LU_BASIS_SORT = -1;
  util_reset_seed(env);
  int64_t marker = -1;
  spx_refresh_tolerances(&marker, env, kkt);
  if (g->LU_ABORT_CHECKS == 0) g->LU_ABORT_CHECKS = 1;
  detclock *clock = env_clock(env);
  // 2.
  prob_invalidate(env, kkt, CHANGE_QP_SIMPLEX);
  int r = prob_apply_scaling(env, kkt, g->SCAIND);
  lpdata *kd = kkt->lpdata;
  const int N = kd->ncols, R = kd->nrows;
  // 3./4. Records.
  if (r == 0) r = prob_work_create(kkt, kd->ncolsslack + R, markowitz ? *markowitz : g->EPMRK);
  if (r == 0) r = prob_soln_create(kkt, method, clock);
  if (r == 0) r = qp_state_create(env, kkt);
  if (r) return r;
  simplexwork *w = kkt->work;
  lpsoln *sol = kkt->soln;
  qpsimplexstate *s = kkt->qpsimplex;
  prob_work_set_singularity(w, R, g->SINGLIM);
  w->objlimit = objective_limit(env, method, kd->objsen);
  sol->itcnt = iterations;
  sol->phase1cnt = phase1_iterations;
  sol->itcnt2 = third_counter;
  sol->crossppush = sol->crosspexch = sol->crossdpush = sol->crossdexch = 0;
  kkt->status = 0;
  loopctx c{env, lp, kkt, method, stop, g->ITLIM, start_time, start_time};
  r = spx_classify_bounds(env, kkt, w->colclass);
  int64_t restarts = 0, last_restart_iter = -1;
  int xinterrupted = 0;
  int tightenings = 0, attempts = 0, confirmations = 0;
  // The tolerances before the first tightening, for its undoing.
  double loosetol[3] = {0.0, 0.0, 0.0};
  auto tighten = [&] {
    if (!s->tightened) loosetol[0] = s->pricetol, loosetol[1] = s->shifttol, loosetol[2] = s->shiftfloor;
    s->tightened = 1;
    ++tightenings;
  };
  if (r == 0) {
    // 5. The objective constant; fixed columns stay in place (their values
    // enter the basic right-hand side like any nonbasic value).
    // The kernel's sums are in the units of the KKT scaling's objective
    // factor O: the reported objective is O times (sum + offset / O).
    kktlayout *k = qp_kkt_layout(kkt);
    k->firstscale = prob_is_scaled(kkt) && k->objscale > 0 ? k->objscale : 1.0;
    w->objoffset = kd->objoffset / k->firstscale;
    s->perturb.savedconst = w->objoffset;
    // 6. Working data.
    std::memcpy(s->wlb, kd->lb, sizeof(double) * size_t(N));
    std::memcpy(s->wub, kd->ub, sizeof(double) * size_t(N));
    std::memcpy(s->wrhs, kd->rhs, sizeof(double) * size_t(R));
    std::memset(s->boundmark, 0, size_t(s->nprimal));
    std::memset(s->costmark, 0, size_t(s->nprimal));
    // 7. Start: the crossover from a primal-dual start point of a problem
    // without basis, else the start basis.
    const bool cross = lp && advind && !prob_has_basis(lp) && prob_has_start_x(lp) && prob_has_start_dual(lp);
    if (cross && stop) {
      if (kkt->factor) kkt->factor->factored = 0;
      kkt->status = VNT_STAT_ABORT_USER;
      sol->pfeas = sol->dfeas = 0;
      xinterrupted = 1;
    } else if (cross) {
      const int bs = qp_build_crossover_basis(env, lp, kkt);
      if (bs == 0) {
        for (int j = 0; j < s->nprimal; ++j) s->ckstat[j] = sol->varstat[j];
        s->ckiter = sol->itcnt;
        if (saved.lu_abort_checks == 0) g->LU_ABORT_CHECKS = -1;
        r = qp_crossover(env, lp, kkt, &xinterrupted);
        if (r == 0 && !xinterrupted && sol->sbcols) spx_sbset_clear(sol->sbcols, clock);
      } else {
        if (sol->sbcols) spx_sbset_clear(sol->sbcols, clock);
        std::memcpy(s->wlb, kd->lb, sizeof(double) * size_t(N));
        std::memcpy(s->wub, kd->ub, sizeof(double) * size_t(N));
        std::memcpy(s->wrhs, kd->rhs, sizeof(double) * size_t(R));
        w->objoffset = s->perturb.savedconst;
        s->perturb.nshift = 0;
        sol->crossppush = sol->crosspexch = sol->crossdpush = sol->crossdexch = 0;
        qp_start_basis(env, lp, kkt, sol->varstat, sol->basishead, 0, netstart);
      }
    } else {
      qp_start_basis(env, lp, kkt, sol->varstat, sol->basishead, advind, netstart);
    }
    // A start is complementary: a checkpoint of it exists from here on.
    for (int j = 0; j < s->nprimal; ++j) s->ckstat[j] = sol->varstat[j];
    s->ckiter = sol->itcnt;
    // 8.
    if (perind && r == 0 && !xinterrupted) {
      r = factor_limit_to_status(kkt, qp_recompute_basic_solution(env, kkt));
      if (r == 0 && kkt->status == 0) {
        if (method == 2)
          qp_perturb_costs(&s->perturb, env, kkt, 2, clock);
        else
          qp_perturb_bounds(&s->perturb, env, kkt, 2, clock);
      }
    }
  }
  while (r == 0 && !xinterrupted && !is_limit_status(kkt->status)) {
    // 9.
    r = factor_limit_to_status(kkt, qp_recompute_basic_solution(env, kkt));
    if (r || kkt->status) break;
    if (saved.lu_abort_checks == 0) g->LU_ABORT_CHECKS = -1;
    qp_progress_start(&s->progress, kkt);
    if (s->pricestate < 1) qp_price_all(kkt, clock);
    r = iterate(c);
    // Tightened tolerances below the noise of the basic values make the
    // phases undo each other's pivots: the run goes on with the tolerances
    // it had before, and tightens no more (the final check reports what is
    // left beyond EPRHS).
    if (r == QP_PHASE_CYCLE) {
      s->pricetol = loosetol[0], s->shifttol = loosetol[1], s->shiftfloor = loosetol[2];
      s->tightened = 0;
      s->flips = 0;
      tightenings = 2;
      kkt->status = 0;
      sol->pfeas = sol->dfeas = 0;
      r = 0;
      continue;
    }
    // 12. Limits become statuses.
    if (is_limit_status(r)) {
      kkt->status = r;
      if (s->phase == 1)
        sol->pfeas = sol->dfeas = 0;
      else
        qp_set_feasibility_flags(sol, 1, 0);
      r = 0;
    }
    if (r) break;
    // 14. Perturbations and shifts come off; the run goes on from there.
    spx_set_if_unset(&marker, sol->itcnt);
    const int st = kkt->status;
    if (s->perturb.active || working_data_moved(kkt)) {
      qp_remove_perturbations(env, kkt);
      if (is_limit_status(st)) break;
      if (restarts < MAX_REMOVAL_RESTARTS && sol->itcnt > last_restart_iter) {
        kkt->status = 0;
        sol->pfeas = sol->dfeas = 0;
        if (++restarts > SHIFTING_OFF_AFTER) s->perturb.shifting = 0;
        last_restart_iter = sol->itcnt;
        continue;
      }
      // No progress since the last restart: the verdict stands on data
      // that still differ from the stored ones.
      if (st == 1) kkt->status = VNT_STAT_NUM_BEST;
      break;
    }
    // An optimum is confirmed on a fresh factor: the basic values are
    // solved again and both feasibilities tested on the stored data; a
    // failed test sends the run back to its iterations.
    // An optimum that still fails after the last confirmation is no optimum:
    // the run ends with what it has (status 6).
    if (st == 1) {
      if (kkt->factor) kkt->factor->factored = 0;
      // Refined outside the MIP search's node solves (fast end processing
      // keeps their values as solved, as the simplex does).
      r = factor_limit_to_status(kkt, qp_recompute_basic_solution(env, kkt, env->gen->FASTMIP == 0));
      if (r || kkt->status != VNT_STAT_OPTIMAL) break;
      const double tol = s->pricetol;
      if (s->pendbound > 0 || s->pendcost > 0 || s->phase != 2 || !qp_test_primal_feasible(kkt, clock, tol) ||
          !qp_test_dual_feasible(kkt, clock, tol)) {
        sol->pfeas = sol->dfeas = 0;
        if (confirmations >= MAX_CONFIRMATIONS) {
          kkt->status = VNT_STAT_NUM_BEST;
          break;
        }
        ++confirmations;
        kkt->status = 0;
        continue;
      }
      kkt->status = VNT_STAT_OPTIMAL;
      sol->pfeas = sol->dfeas = 1;
    }
    if (tightenings < 2 && (st == 1 || st == 2 || st == 3) && g->EPRHS < s->pricetol) {
      tighten();
      s->shiftfloor = std::fmin(g->EPRHS, s->shiftfloor);
      s->shifttol = std::fmin(s->shiftfloor, s->shifttol);
      s->pricetol = g->EPRHS;
      kkt->status = 0;
      sol->pfeas = sol->dfeas = 0;
      continue;
    }
    // An optimum whose infeasibilities, measured without scaling, exceed
    // EPRHS goes on with tolerances small enough for the unscaled values
    // (what the ratio test accepts on the scaled problem is amplified by
    // small column factors); the final check reports what is left.
    if (tightenings < 2 && st == 1 && !(g->FASTMIP > 0 && qp_tolerances_unchanged_strict(env, kkt))) {
      double m[4];
      qp_infeasibility_measures(kkt, m);
      const double worst = std::fmax(std::fmax(m[0], m[1]), std::fmax(m[2], m[3]));
      if (worst > g->EPRHS) {
        const double scaled = std::fmax(m[1], m[3]), unscaled = std::fmax(m[0], m[2]);
        const double amp = scaled > 0 ? std::fmax(1.0, unscaled / scaled) : 1.0;
        const double t = std::fmax(1e-10, 0.5 * g->EPRHS / amp);
        tighten();
        s->pricetol = std::fmin(s->pricetol, t);
        s->shifttol = std::fmin(s->shifttol, t);
        s->shiftfloor = std::fmin(s->shiftfloor, t);
        kkt->status = 0;
        sol->pfeas = sol->dfeas = 0;
        continue;
      }
    }
    // 15. Columns excluded by recoveries.
    if (s->nexcluded != 0 && (st == 1 || st == 2 || st == 3)) {
      int64_t found = 0;
      const int64_t viol = reinclude(env, kkt, &found);
      const bool show = g->SIMDISPLAY != 0;
      if (viol == 0) {
        if (found > 0 && show) msg_print(env->warnch, "Dropped variables satisfy KKT conditions.\n");
        break;
      }
      if (attempts < MAX_REINCLUSIONS) {
        ++attempts;
        if (show) msg_print(env->warnch, "Attempting to reinclude dropped variables.\n");
        kkt->status = 0;
        sol->pfeas = sol->dfeas = 0;
        continue;
      }
      if (show) msg_print(env->warnch, "There are %lld violations to optimality.\n", static_cast<long long>(viol));
      kkt->status = VNT_STAT_NUM_BEST;
      const int f = s->phase == 1 ? 0 : 1;
      sol->pfeas = sol->dfeas = f;
    }
    break;
  }
  // 16. Finish.
  if (r == ERR_REPORT_INFEASIBLE) {
    kkt->status = VNT_STAT_INFEASIBLE;
    sol->available = 0;
    r = 0;
  } else if (r == 0 && xinterrupted) {
    // An interrupted crossover leaves the start point as the solution.
    if (lp && qp_solution_from_start(env, lp, kkt) == 0 && lp->soln) qp_set_feasibility_flags(lp->soln, 0, 0);
    sol->pfeas = sol->dfeas = 0;
    spx_tighten_after_run(marker, env, kkt);
  } else if (r == 0) {
    if (!(s->phase == 2 && s->pendbound == 0)) prob_work_clear_active(kkt);
    sol->available = kkt->factor && kkt->factor->factored ? 1 : 0;
    if (!(g->FASTMIP > 1 && qp_tolerances_unchanged_strict(env, kkt))) sol->objval = qp_basic_objective(kkt, clock);
    if (kkt->status == VNT_STAT_UNBOUNDED && s->phase == 1) {
      kkt->status = VNT_STAT_INFEASIBLE;
      sol->pfeas = sol->dfeas = 0;
    }
    if (markowitz) *markowitz = w->tol;
    if (!(g->FASTMIP > 0 && qp_tolerances_unchanged_strict(env, kkt))) qp_check_unscaled_infeasibility(env, kkt);
    VNTflushchannel(env, env->resch);
    // 18. The dual form reports in the QP's terms.
    if (method == 2) {
      if (kkt->status == VNT_STAT_UNBOUNDED)
        kkt->status = VNT_STAT_INFEASIBLE;
      else if (kkt->status == VNT_STAT_INFEASIBLE)
        kkt->status = VNT_STAT_UNBOUNDED;
    }
    // 17. Results.
    if (lp) {
      int ts = qp_copy_solution_to_problem(env, lp);
      if (ts == 0) ts = qp_copy_basis_to_problem(lp, s->openpair >= 0 ? 1 : 0, clock);
      if (ts) {
        kkt->status = 0;
        qp_set_feasibility_flags(sol, 0, 0);
        if (lp->soln) qp_set_feasibility_flags(lp->soln, 0, 0);
      }
    }
    spx_tighten_after_run(marker, env, kkt);
  }
  // 19.
  detclock_charge(clock, 2 * uint64_t(N) + uint64_t(R) + 1);
  return r;
}
