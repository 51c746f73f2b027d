// The dual simplex loop: set-up of the records, start basis, phase 1 on the
// auxiliary boxes and phase 2, limits, callback and logs, the end-of-run
// checks (perturbation and shifts removed, a claimed infeasibility verified
// on a fresh factor) and the solution left in the problem.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_timer.h"
#include "lp/lpopt_cross.h"
#include "lp/lpopt_dual_cbinfo.h"
#include "lp/lpopt_dual_run.h"
#include "lp/lpopt_farkas.h"
#include "lp/lpopt_primal.h"
#include "lp/lpopt_release.h"
#include "lp/lpopt_resolve.h"
#include "lp/lpopt_starts.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_bulk.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_progress.h"
#include "simplex/spx_ratio.h"
#include "simplex/spx_savebasis.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_tol.h"

namespace {

// Parameters and generator state that the loop changes for its run and puts
// back on every exit.
struct loop_saved {
  vntenv *env;
  int32_t fastmip, lu_abort_checks;
  uint64_t seed;
  explicit loop_saved(vntenv *e) : env(e) {
    fastmip = e->gen->FASTMIP;
    lu_abort_checks = e->gen->LU_ABORT_CHECKS;
    seed = util_get_seed(e);
  }
  ~loop_saved() {
    env->gen->FASTMIP = fastmip;
    env->gen->LU_ABORT_CHECKS = lu_abort_checks;
    util_set_seed(env, seed);
  }
};

// Values from scratch on the current factor: duals, reduced costs, basic
// values and the objective.
void recompute_values(dualrun &r) { dual_compute_values(r); }

int refresh(dualrun &r) {
  if (int st = dual_factor(r)) return st;
  recompute_values(r);
  return 0;
}

// Reduced costs in the solution record's convention: signed at the upper
// bound, 0 for basic variables.
void store_solution(dualrun &r, int status) {
  lpsoln *s = r.s;
  const int nv = r.nv;
  for (int j = 0; j < nv; ++j) {
    double d = r.status[j] == VSTAT_BASIC ? 0.0 : r.dj[j];
    if (r.status[j] == VSTAT_UPPER) d = -d;
    s->dj[j] = d;
  }
  for (int p = 0; p < r.m; ++p) {
    const int j = r.head[p];
    if (s->bcost) s->bcost[p] = r.c0[j];
    if (s->blb) s->blb[p] = r.lb[j];
    if (s->bub) s->bub[p] = r.ub[j];
  }
  lpopt_run_store_counts(r, 2);
  s->objval = r.phase == 1 ? dual_infeasibility_sum(r) : dual_user_objective(r);
  s->basicvalid = 1;
  s->available = r.factored ? 1 : 0;
  switch (status) {
    case VNT_STAT_OPTIMAL: s->pfeas = s->dfeas = 1; break;
    case VNT_STAT_UNBOUNDED: s->pfeas = s->dfeas = 0; break;
    case VNT_STAT_INFEASIBLE:
    case VNT_STAT_ABORT_OBJ_LIM:
      s->pfeas = 0;
      s->dfeas = 1;
      break;
    default:
      s->pfeas = 0;
      s->dfeas = r.phase == 2 && !dual_costs_moved(r) ? 1 : 0;
      break;
  }
  r.lp->status = status;
  dualstate *ds = r.ds;
  ds->nart = r.nv - r.n;
  for (int k = 0; k < ds->nart; ++k) ds->artrow[k] = r.d->slackrow[r.nslack + k];
  ds->phase = r.phase;
}

// A run stopped before its first factorization was complete: the stop is
// the problem's status, with no solution to query.
void store_stop_without_point(dualrun &r, int status) {
  lpsoln *s = r.s;
  lpopt_run_store_counts(r, 2);
  s->available = 0;
  s->pfeas = s->dfeas = 0;
  r.lp->status = status;
}

// The working bounds become the problem's own and the nonbasic variables
// move to them (a boxed one by its reduced cost beyond tol).
void to_problem_bounds(dualrun &r, double tol) {
  dual_use_problem_bounds(r);
  dual_place_nonbasics(r, tol);
}

// A run that ends in phase 1 leaves the auxiliary boxes of that phase: the
// nonbasic variables go to the problem's own bounds (a status never names
// an infinite bound) and the basic values are those of the problem's
// right-hand side, so the point reported is a basic solution of the
// problem.
void leave_auxiliary_bounds(dualrun &r) {
  to_problem_bounds(r, HUGE_VAL);
  r.phase = 2;
  dual_compute_primal(r);
  r.phase = 1;
}

// Objective limit of the phase-2 objective (minimisation form). On the
// problem's costs the phase-2 objective bounds the optimum. On perturbed or
// shifted costs it bounds only the working problem's: the stop then rests
// on the bound the duals prove for the problem's costs
// (dual_proven_bound), recorded in limit_bound. Such a proof costs a pass
// over the matrix, and the working objective may stay past the limit for
// thousands of iterations while the proof fails: after the k-th failure
// the next try waits k iterations.
bool beyond_objective_limit(dualrun &r) {
  r.limit_bound = NAN;
  if (r.phase != 2) return false;
  const double lim = r.objsen > 0 ? r.env->gen->OBJULIM : r.env->gen->OBJLLIM;
  if (std::fabs(lim) >= 1e75) return false;
  auto beyond = [&](double obj) {
    const double z = r.objsen * obj + r.d->objoffset;
    return r.objsen > 0 ? z > lim : z < lim;
  };
  if (!beyond(r.obj)) return false;
  if (!dual_costs_moved(r)) return true;
  if (r.itcnt < r.proof_retry) return false;
  const double bound = dual_proven_bound(r);
  if (!beyond(bound)) {
    r.proof_retry = r.itcnt + ++r.proof_failures;
    return false;
  }
  r.limit_bound = bound;
  return true;
}

// Hidden parameter FASTMIP (the end-processing level, 0 to 3) above 0
// trusts a run in phase 2 whose tolerances are still those of the
// parameters and whose basis no repair touched: its optimum, its stop at
// the objective limit and its stop at a limit are taken on the updated
// factor, without a fresh factorization to confirm them.
bool trusted(const dualrun &r) {
  const genparams *g = r.env->gen;
  return g->FASTMIP > 0 && r.phase == 2 && r.repairs == 0 && r.lp->work && r.ds && r.feastol - 1e-10 <= g->EPRHS &&
         r.opttol - 1e-10 <= g->EPOPT && r.markowitz - 1e-10 <= g->EPMRK;
}

// Status of iterate: the primal simplex finishes from the current basis.
constexpr int DUAL_PRIMAL_CLEANUP = -100;

// After the costs were put back on an optimal basis: whether the primal
// simplex finishes instead of the dual (FINISH_OTHER_SIMPLEX: -1 never,
// 1 always, 0 automatic). The automatic choice takes the primal when a
// column without a finite box is left dual infeasible: the dual would go
// back to its auxiliary phase 1 and give up the primal feasible basis the
// run has reached, from which the primal goes on as it stands. With only
// boxed columns wrong (the dual flips them and stays in phase 2) it takes
// the primal when few basic variables sit at a bound compared with the dual
// degenerate nonbasics. *decisions counts the declined decisions and
// becomes -1 once the primal clean-up was chosen.
bool primal_cleanup_chosen(const dualrun &r, int mode, int *decisions) {
  if (mode == -1 || *decisions == -1) return false;
  const int nv = r.nv;
  int64_t infeasible = 0, unboxed = 0, degenerate = 0, fixed = 0;
  for (int j = 0; j < nv; ++j) {
    const int st = r.status[j];
    if (st == VSTAT_BASIC) continue;
    const double d = r.dj[j];
    if (r.lb[j] == r.ub[j]) ++fixed;
    const bool wrong = st == VSTAT_UPPER ? d > r.opttol : st == VSTAT_LOWER ? d < -r.opttol : std::fabs(d) > r.opttol;
    if (wrong && r.lb[j] != r.ub[j]) {
      ++infeasible;
      if (r.lb[j] <= -DUAL_INF || r.ub[j] >= DUAL_INF) ++unboxed;
    }
    if (std::fabs(d) <= r.opttol) ++degenerate;
  }
  env_charge(r.env, uint64_t(nv) + 1);
  if (infeasible == 0) return false;
  bool choose = mode == 1 || unboxed > 0;
  if (!choose) {
    int64_t near = 0;
    for (int p = 0; p < r.m; ++p) {
      const int j = r.head[p];
      near += std::fabs(r.xb[p] - r.lb[j]) <= r.feastol || std::fabs(r.xb[p] - r.ub[j]) <= r.feastol;
    }
    choose = double(near) / (*decisions + 1) * double(nv - fixed) < double(r.m) * double(degenerate - 10);
  }
  if (choose)
    *decisions = -1;
  else
    ++*decisions;
  return choose;
}

// The measure the progress monitor watches, in the solution record: the
// working objective (user's sense) in phase 2, the auxiliary objective
// negated in phase 1; both improve as the dual objective rises.
void store_progress_measure(dualrun &r) { r.s->objval = r.phase == 1 ? -r.obj : r.objsen * r.obj + r.d->objoffset; }

// Progress monitor hooks: the measure recomputed (with the solution
// record's reduced costs, which the monitor's shifts read), and the restart
// after a perturbation started (fresh factor and values).
void progress_objective(vntenv *, vntlp *, void *owner) {
  dualrun &r = *static_cast<dualrun *>(owner);
  dual_reset_objective(r);
  store_progress_measure(r);
  for (int j = 0; j < r.nv; ++j)
    r.s->dj[j] = r.status[j] == VSTAT_BASIC ? 0.0 : r.status[j] == VSTAT_UPPER ? -r.dj[j] : r.dj[j];
  env_charge(r.env, uint64_t(r.nv));
}
int progress_restart(vntenv *, vntlp *, void *owner) { return refresh(*static_cast<dualrun *>(owner)); }

void start_progress(dualrun &r) {
  progressmon *pm = r.ds->progress;
  pm->hooks.owner = &r;
  pm->hooks.objective = progress_objective;
  pm->hooks.restart = progress_restart;
  r.s->itcnt = r.itcnt;
  store_progress_measure(r);
  spx_progress_start(pm, r.lp);
}

// The monitor's check after an iteration: it may start a perturbation
// (the restart recomputes the values) or shift costs (reduced costs and
// objective recomputed here). 0 or an error.
int check_progress(dualrun &r) {
  r.s->itcnt = r.itcnt;
  store_progress_measure(r);
  const int64_t shifts = r.ps->nshift;
  if (int st = spx_progress_check(r.ds->progress, r.env, r.lp)) return st;
  if (r.ps->nshift != shifts) {
    dual_compute_duals(r);
    dual_reset_objective(r);
  }
  return 0;
}

// Rows whose duals a singularity repair fixed (positions marked
// DUAL_ROW_FIXED, passed over by the pricing) are released at an optimum:
// each mark is cleared and the basic value of the position is checked
// against its bounds. Violations are worked off by further iterations the
// first time; the second time they make the optimum non-optimal (the
// outcomes of lpopt_release_verdict).
int release_fixed_rows(dualrun &r, int *attempts) {
  const simplexwork *w = r.lp->work;
  if (!w || w->singular_count <= w->singular_grace) return RELEASE_NONE;
  vntenv *env = r.env;
  const bool display = env->gen->SIMDISPLAY != 0;
  const double tol = r.phase == 1 ? r.ds->p1tol : r.feastol;
  const char *form = prob_is_scaled(r.lp) ? "Scaled reduced cost of fixed row '%.255s' %g\n"
                                          : "Reduced cost of fixed row '%.255s' %g\n";
  bool marked = false;
  int64_t violations = 0;
  for (int p = 0; p < r.m; ++p) {
    if (r.ds->rowmark[p] != DUAL_ROW_FIXED) continue;
    r.ds->rowmark[p] = 0;
    marked = true;
    const int j = r.head[p];
    const double x = r.xb[p];
    double v = 0;
    if (r.lb[j] > -DUAL_INF && x < r.lb[j] - tol)
      v = x - r.lb[j];
    else if (r.ub[j] < DUAL_INF && x > r.ub[j] + tol)
      v = x - r.ub[j];
    if (v == 0) continue;
    ++violations;
    if (display) {
      const char *name = j < r.nstruct ? util_colname(env, r.d->colname, r.d->ncols, j)
                                       : util_rowname(env, r.d->rowname, r.m, spx_unit_row(r.lp, j));
      msg_print(env->warnch, form, name, v);
    }
  }
  env_charge(env, uint64_t(r.m) + 1);
  return lpopt_release_verdict(env, marked, violations, attempts, "Fixed rows satisfy optimality criteria.\n",
                               "Attempting to free fixed rows.\n");
}

struct loop_log {
  int64_t last_factor = -1;
  int last_phase = -1;
  int64_t last_count = 0;
  double last_time = 0;
};

void log_iteration(dualrun &r, loop_log &lg, double starttime) {
  const int display = r.env->gen->SIMDISPLAY;
  if (display >= 2) {
    lpopt_dual_log_pivot(r);
  } else if (display == 1 && (r.factor_count != lg.last_factor || r.phase != lg.last_phase)) {
    lpopt_dual_log_iteration(r);
    lg.last_factor = r.factor_count;
  }
  lg.last_phase = r.phase;
  if (display != 0 && r.itcnt % 1000 == 0 && r.itcnt >= lg.last_count + 1000) {
    lg.last_count = r.itcnt;
    const double now = util_time(r.env);
    if (now - lg.last_time >= 10.0) {
      lg.last_time = now;
      msg_print(r.env->resch, "Elapsed time = %7.2f sec. (%lld iterations).\n", now - starttime, (long long)r.itcnt);
      msg_flush_channel(r.env->resch);
    }
  }
}

// Iterates until a status; returns 0 with *status set, or an error code.
int iterate(dualrun &r, const spx_loop_args &args, int *status) {
  vntenv *env = r.env;
  loop_log lg;
  lg.last_count = r.itcnt;
  lg.last_time = args.starttime;
  int cbstop = 0, rejected = 0, verified = 0, restorations = 0, decisions = 0, tight_rounds = 0;
  int fixed_attempts = 0;
  double cleantol = 1e-10;  // threshold of the superbasic clean-up
  int cleanerr = 0;
  // The dual superbasic clean-up at an optimum: a first round with the
  // threshold, a second that settles the rest when the first moved none;
  // the threshold grows tenfold per round up to the optimality tolerance.
  // True when a clean-up ran (cleanerr holds its error).
  auto clean_superbasics = [&](dualrun &run, double *tol, bool *plainflag) {
    const sbset *sb = run.s->sbrows;
    if (!sb || sb->count == 0) return false;
    *plainflag = false;
    const int before = sb->count;
    cleanerr = spx_clean_superbasics_dual(run, -*tol);
    if (!cleanerr && sb->count == before) cleanerr = spx_clean_superbasics_dual(run, -1e75);
    if (!cleanerr && sb->count > 0) *tol = std::min(run.opttol, 10 * *tol);
    if (!cleanerr) cleanerr = refresh(run);
    if (!cleanerr) dual_decide_phase(run);
    return true;
  };
  const int64_t itlim = env->gen->ITLIM;
  // The LP callback may ask for the run's progress values meanwhile.
  cbinfo_source cbsrc;
  lpopt_dual_cbinfo_source(r, &cbsrc);
  cbinfo_scope cbscope(&cbsrc);
  // The last event was a plain step, which kept the infeasibility set of
  // the run up to date; anything else may have moved basic values, bounds
  // or the header, and the set is built afresh.
  bool plain = false;
  for (;;) {
    if (!plain) ++r.vepoch;
    plain = false;
    // A clean-up run for the primal simplex works in phase 2 alone: a basis
    // that is not dual feasible goes back to the primal loop.
    if (r.ds->cleanup_stop && r.phase == 1) {
      *status = DUAL_PRIMAL_CLEANUP;
      return 0;
    }
    const int answer = env_check_abort(env);
    if (r.itcnt >= itlim || args.abort || cbstop || answer) {
      if (answer >= 1000 && answer != ABORT_SIGNALLED) return answer;
      if (r.updates > 0 && trusted(r)) {
        // A trusted run stops on the updated factor, its values computed
        // afresh on it.
        recompute_values(r);
      } else if (r.updates > 0) {
        // The closing factorization must not be stopped by the same request
        // that ends the run: its result would replace the stop status.
        const int32_t checks = env->gen->LU_ABORT_CHECKS;
        env->gen->LU_ABORT_CHECKS = 0;
        const int st = refresh(r);
        env->gen->LU_ABORT_CHECKS = checks;
        if (st) return st;
      }
      *status = cbstop ? ABORT_USER : r.itcnt >= itlim ? VNT_STAT_ABORT_IT_LIM : args.abort ? ABORT_USER : answer;
      if (*status == ABORT_SIGNALLED) *status = ABORT_USER;
      return 0;
    }
    int res = dual_iterate_once(r);
    plain = res == DUAL_STEP_OK;
    if (res == DUAL_STEP_REFACTORED) {
      // The basis changed on a factor built afresh (or still to be built):
      // values from scratch, then the step counts as any other.
      const int st = r.factored ? dual_after_factor(r) : dual_factor(r);
      if (st) return st;
      recompute_values(r);
      res = DUAL_STEP_OK;
    }
    if (res == DUAL_STEP_OK) {
      rejected = 0;
      if (r.ds->ntried) dual_clear_tried(r);
      verified = 0;
      ++r.itcnt;
      if (r.phase == 1) ++r.phase1cnt;
      if (dual_perturb_on_shifts(r)) plain = false;
      if (env->gen->BASINTERVAL > 0 && r.itcnt % env->gen->BASINTERVAL == 0) {
        r.s->itcnt = r.itcnt;
        spx_basis_interval_write(env, r.lp, r.itcnt);
      }
      if (beyond_objective_limit(r)) {
        plain = false;
        if (trusted(r)) {
          // The duals the run reports (and a conflict analysis of the
          // cut-off node reads) are computed afresh on the updated factor;
          // on moved costs the end of the run computes those of the
          // problem's costs.
          if (!dual_costs_moved(r)) dual_compute_duals(r);
          *status = VNT_STAT_ABORT_OBJ_LIM;
          return 0;
        }
        if (int st = refresh(r)) return st;
        if (beyond_objective_limit(r)) {
          *status = VNT_STAT_ABORT_OBJ_LIM;
          return 0;
        }
      }
      if (int st = check_progress(r)) return st;
      log_iteration(r, lg, args.starttime);
      if (cb_call_lp(env, r.lp, VNT_CALLBACK_DUAL) == ABORT_USER) cbstop = 1;
      continue;
    }
    if (res == DUAL_REJECTED || res == DUAL_STEP_ALLTRIED) {
      // No row could pivot even judged by size alone, or the factor lost
      // accuracy: a fresh factor (with a stricter threshold from the second
      // time on) and every row offered again. A run that keeps failing on
      // fresh factors hands its basis to the primal simplex, which finishes
      // with the problem's costs (and repairs the basis when it must).
      dual_clear_tried(r);
      if (++rejected > 5) {
        if (!r.factored) return VNTERR_SINGULAR;
        dual_restore_costs(r);
        dual_compute_duals(r);
        *status = DUAL_PRIMAL_CLEANUP;
        return 0;
      }
      if (rejected > 1) r.markowitz = std::min(0.99999, std::max(0.1, r.markowitz * 2));
      if (int st = refresh(r)) return st;
      continue;
    }
    if (res == DUAL_STEP_INFEASIBLE) {
      if (!verified) {
        verified = 1;
        if (int st = refresh(r)) return st;
        if (!dual_is_dual_feasible(r, r.lbw, r.ubw, r.opttol)) dual_decide_phase(r);
        continue;
      }
      *status = VNT_STAT_INFEASIBLE;
      return 0;
    }
    if (res != DUAL_STEP_OPTIMAL) return res;
    // No primal infeasibility left: confirm on a fresh factor (unless the
    // run is trusted).
    if (r.updates > 0 && !trusted(r)) {
      if (int st = refresh(r)) return st;
      if (!dual_is_dual_feasible(r, r.lbw, r.ubw, r.opttol)) {
        dual_decide_phase(r);
        continue;
      }
      bool infeasible = false;
      for (int p = 0; p < r.m && !infeasible; ++p) {
        const int j = r.head[p];
        infeasible = (r.lbw[j] > -DUAL_INF && r.xb[p] < r.lbw[j] - r.feastol) ||
                     (r.ubw[j] < DUAL_INF && r.xb[p] > r.ubw[j] + r.feastol);
      }
      if (infeasible) continue;
    }
    if (r.phase == 1) {
      // The auxiliary problem is solved: dual feasible or not. A basis dual
      // feasible for the working costs goes on to phase 2 with them,
      // perturbed and shifted alike: they are removed at the optimum of
      // phase 2. Removing the shifts here would give back the dual
      // infeasibility phase 1 worked off.
      if (dual_decide_phase(r) == 2) {
        dual_perturb_phase2_start(r);
        continue;
      }
      // Costs shifted by the ratio test are put back first; the infeasibility
      // they leave is worked off by further passes of phase 1.
      const bool changed = dual_restore_costs(r);
      dual_compute_duals(r);
      if (dual_decide_phase(r) == 1) {
        if (changed && ++restorations <= 20) continue;
        // No dual feasible point: the problem is unbounded only when it has
        // a feasible point at all. The primal simplex decides from this
        // basis (infeasible, or unbounded).
        *status = DUAL_PRIMAL_CLEANUP;
        return 0;
      }
      continue;
    }
    // Optimal with dual superbasic positions left (a start from dual
    // values): they are pivoted out or settled, and the run goes on from
    // the basis that leaves.
    if (clean_superbasics(r, &cleantol, &plain)) {
      if (cleanerr) return cleanerr;
      continue;
    }
    // Optimal for the working costs: remove perturbation and shifts.
    const bool restored = dual_restore_costs(r);
    if (restored) {
      dual_compute_duals(r);
      if (primal_cleanup_chosen(r, env->gen->FINISH_OTHER_SIMPLEX, &decisions)) {
        *status = DUAL_PRIMAL_CLEANUP;
        return 0;
      }
    }
    // The first rounds accept reduced costs only within the tight tolerance.
    const double tight = SPX_TIGHT_FACTOR * r.opttol;
    const double tol = tight_rounds < SPX_TIGHT_ROUNDS ? tight : r.opttol;
    if (!dual_is_dual_feasible(r, r.lb, r.ub, tol)) {
      // Removing the shifts keeps undoing dual feasibility: the basis is
      // primal feasible for the problem's costs, so the primal simplex
      // finishes from it rather than the run failing.
      if (++restorations > 20) {
        *status = DUAL_PRIMAL_CLEANUP;
        return 0;
      }
      if (dual_is_dual_feasible(r, r.lb, r.ub, r.opttol)) ++tight_rounds;
      dual_decide_phase(r, tol);
      continue;
    }
    if (restored) {
      dual_place_nonbasics(r);
      dual_compute_primal(r);
      continue;
    }
    // The tight rounds are spent and reduced costs beyond the tight
    // tolerance are left (the dual's passes put back the same shifts): the
    // primal simplex prices them out from this primal feasible basis. Left
    // as they are, on columns with a long way to a bound, they hold the
    // objective far from the optimum (a phase-one LP of qual: 0.4 percent
    // above it with reduced costs of 1e-7).
    if (tol > tight && env->gen->FINISH_OTHER_SIMPLEX != -1 && !dual_is_dual_feasible(r, r.lb, r.ub, tight)) {
      *status = DUAL_PRIMAL_CLEANUP;
      return 0;
    }
    const int fixed = release_fixed_rows(r, &fixed_attempts);
    if (fixed == RELEASE_RETRY) continue;
    *status = fixed == RELEASE_VIOLATED ? VNT_STAT_NUM_BEST : VNT_STAT_OPTIMAL;
    return 0;
  }
}

}  // namespace

namespace {

// The direction of unboundedness of the primal clean-up's end (the
// primal's own computation from its diverging variable) into the dual
// state; a direction that cannot be computed is no failure of the run, the
// ray query then says so. 0 or 1001.
int keep_cleanup_ray(vntenv *env, vntlp *lp) {
  const int32_t n = lp->lpdata->ncols;
  std::vector<double> z(size_t(n), 0.0);
  if (lpopt_unbounded_ray(env, lp, z.data())) return 0;
  return lpopt_dual_keep_ray(env, lp, z.data(), n);
}

// One pass of the dual simplex: set-up, iterations, end-of-run checks and
// the solution left in the problem.
int dual_pass(vntenv *env, vntlp *lp, const spx_loop_args &args) {
  loop_saved saved(env);
  util_reset_seed(env);
  if (env->gen->LU_ABORT_CHECKS == 0) env->gen->LU_ABORT_CHECKS = 1;
  lpdata *d = lp->lpdata;
  const int m = d->nrows;
  double markowitz = args.markowitz ? *args.markowitz : env->gen->EPMRK;
  if (args.kind > 6) return VNTERR_PRIIND;
  prob_invalidate(env, lp, CHANGE_SIMPLEX_LOOP);
  int st = prob_apply_scaling(env, lp, env->gen->SCAIND);
  if (!st) st = prob_work_create(lp, d->ncolsslack + m, markowitz);
  if (!st) st = prob_soln_create(lp, 2, env_clock(env));
  if (!st) st = lpopt_dual_state_init(env, lp);
  // A run after one that needed extended precision (the presolved problem
  // of the same model) starts in extended precision.
  if (!st && args.longdouble && env->gen->FACTOR_PRECISION == 0) st = spx_factor_to_extended(env, lp);
  if (st) return st;
  lpopt_dual_set_tolerances(env, lp, args.kind);
  prob_work_set_singularity(lp->work, m, env->gen->SINGLIM);
  st = lpopt_dual_pricing_setup(env, lp, args.kind);
  if (st) return st;
  lpsoln *s = lp->soln;
  dualstate *ds = lp->dual;
  // Rows fixed by repairs of an earlier run are free again.
  std::fill(ds->rowmark, ds->rowmark + m, 0);
  ds->ntried = 0;
  int32_t nart = ds->nart;
  if (nart == 0)  // a kept basis of another run may hold artificials of its own
    for (int j = d->ncolsslack; j < d->ncolsused && nart < m; ++j) ds->artrow[nart++] = d->slackrow[j - d->ncolsext];
  // A basis built from the record's statuses is factored by the build: the
  // run starts on that factor instead of factoring the same basis again.
  bool start_factored = false;
  lpopt_build_start_basis(env, lp, s->varstat, s->basishead, env->gen->ADVIND, ds->artrow, &nart, true,
                          &start_factored);
  if (cross_end_stopped_run(env, lp, &st)) return st;
  ds->nart = nart;
  // Artificial columns of the start basis go into the slack list after the
  // slacks; those of an earlier run are dropped first.
  spx_drop_artificials(lp);
  dualrun r;
  st = dual_run_open(r, env, lp);
  if (st) {
    dual_run_close(r);
    return st;
  }
  lpopt_run_take_counts(r, args);
  r.lazy_rowcopy = args.lazy_rowcopy != 0;
  r.markowitz = markowitz;
  r.singtol = env->gen->SINGTOL;
  r.feastol = ds->feastol;
  r.opttol = ds->opttol;
  spx_ratio_init_dual(ds->ratio, env, lp);
  dual_load_problem(r);
  for (int k = 0; k < nart && st == 0; ++k) {
    // The start basis already names the artificial basic.
    const int32_t keep = s->varstat[r.n + k];
    if (dual_add_artificial(r, ds->artrow[k]) < 0) st = VNTERR_NO_MEMORY;
    s->varstat[r.n + k] = keep;
  }
  int status = 0;
  bool point = false;
  // A start basis kept from the last run finds the factor that run ended
  // with; when it is that basis's fresh factor on unchanged columns, the
  // run starts on it as well.
  if (st == 0) st = start_factored || (nart == 0 && dual_factor_fits_start(r)) ? dual_adopt_factor(r) : dual_factor(r);
  if (abort_is_stop(st)) {
    // Stopped inside the first factorization: the run ends with the stop
    // as its status before any point exists.
    status = st;
    st = 0;
  } else if (st == 0) {
    // Later factorizations run to their end: a stop is taken at the limit
    // checks between iterations, where the run has a point to report.
    if (saved.lu_abort_checks == 0) env->gen->LU_ABORT_CHECKS = -1;
    point = true;
    dual_start_weights(r);
    dual_compute_duals(r);
    dual_decide_phase(r);
    if (env->gen->PERIND)
      dual_perturb(r);
    else
      dual_perturb_phase2_start(r);
    start_progress(r);
    // On a large sparse problem the infeasible positions of the start may
    // first be pivoted out in bulk: in the dual loop only when hidden
    // parameter 1054 is 3 (at its default 2 only the primal loop's pass
    // runs). The pass makes no weight updates; the positions it pivots
    // start the iterations at weight 1.
    bulk_log blog;  // its clock is read when a bulk pass runs
    if (env->gen->BULK_PIVOT_LEVEL >= 3) st = lpopt_dual_bulk_pivot(r, &blog);
    if (st == 0) st = iterate(r, args, &status);
    // A limit or a stop request met inside a refactorization ends the run
    // like one met between iterations: as the problem's status.
    if (abort_is_stop(st)) {
      status = st;
      st = 0;
    }
  }
  if (st == 0 && status == DUAL_PRIMAL_CLEANUP) {
    // The primal simplex finishes from this basis (after a clean-up primal
    // feasible, after a failed phase 1 or a run no row could pivot in
    // possibly not; the problem's costs back): it takes the basis with the
    // run's counters.
    // After phase 1 the nonbasic variables leave their auxiliary boxes for
    // the problem's bounds first.
    if (r.phase == 1) to_problem_bounds(r, r.opttol);
    // The primal simplex prices with the true basic costs: dual superbasic
    // positions left by this run do not carry over.
    if (s->sbrows) spx_sbset_clear(s->sbrows, env_clock(env));
    store_solution(r, 0);
    dual_run_close(r);
    const int32_t advind = env->gen->ADVIND;
    env->gen->ADVIND = 1;
    spx_loop_args pargs = args;
    pargs.itcnt = s->itcnt;
    pargs.phase1cnt = s->phase1cnt;
    pargs.itcnt2 = s->itcnt2;
    // Automatic pricing finishes with steepest edge on the reference
    // framework of this basis (unit weights, no start-up solves) rather
    // than with partial pricing: the basis is primal feasible and the
    // reduced costs to price out are few and spread over the columns the
    // costs' perturbation moved; partial pricing walked nesm for 974
    // iterations after its 1085 dual ones, steepest edge for 256.
    pargs.kind = env->gen->PPRIIND == PPRICE_AUTO ? PPRICE_PSE_FRAMEWORK : env->gen->PPRIIND;
    // The zero-objective start that the concurrent optimizer forces on a
    // clone solving from scratch (PRIMAL_ZERO_START 2) is the clone's
    // start; at 1 this basis, a kept solution, is an advanced start that
    // the clean-up continues from.
    const auto zero_start = env->gen->PRIMAL_ZERO_START;
    if (zero_start == 2) env->gen->PRIMAL_ZERO_START = 1;
    st = lpopt_primal_simplex_loop(env, lp, pargs);
    env->gen->PRIMAL_ZERO_START = zero_start;
    env->gen->ADVIND = advind;
    // An unbounded end keeps the primal's direction in the dual state while
    // the basis that proves it is at hand: the answer is the dual
    // simplex's, and its ray is read from that state.
    if (st == 0 && lp->status == VNT_STAT_UNBOUNDED) st = keep_cleanup_ray(env, lp);
    // The result is the dual simplex's, except an infeasibility that the
    // primal proved: no dual ray backs it (no Farkas proof from this run).
    if (st == 0 && lp->status != VNT_STAT_INFEASIBLE) lp->soln->method = 2;
    msg_flush_channel(env->resch);
    return st;
  }
  if (st == 0 && !point) {
    store_stop_without_point(r, status);
  } else if (st == 0) {
    // Report the problem's own costs, whatever the run ended with.
    if (dual_restore_costs(r) && r.factored) dual_compute_duals(r);
    if (r.phase == 1 && r.factored) {
      // The phase-1 measure is that of the statuses the run ended with.
      const double measure = dual_infeasibility_sum(r);
      leave_auxiliary_bounds(r);
      store_solution(r, status);
      r.s->objval = measure;
    } else {
      // An optimum's basic values get the refinement the primal simplex
      // gives its own: on an ill-conditioned basis one solve with the
      // factor leaves residuals well above the feasibility tolerance. Fast
      // end processing (the node LPs of the MIP search) keeps the values
      // as solved.
      if (status == VNT_STAT_OPTIMAL && r.factored && env->gen->FASTMIP == 0)
        spx_refine_basic_values(lp, r.xb, 2, env_clock(env));
      store_solution(r, status);
      // A stop on moved costs reports the bound its duals proved: the
      // problem's costs at the basic solution are no bound.
      if (status == VNT_STAT_ABORT_OBJ_LIM && !std::isnan(r.limit_bound))
        s->objval = r.objsen * r.limit_bound + d->objoffset;
    }
  } else {
    s->available = 0;
  }
  if (args.markowitz) *args.markowitz = r.markowitz;
  // The basis goes into the basis record with the steepest-edge weights of
  // its positions, for the next run and the norm queries.
  if (st == 0 && s->available) st = spx_save_basis(env, lp, ds->dse ? r.wt : nullptr);
  dual_run_close(r);
  msg_flush_channel(env->resch);
  return st;
}

}  // namespace

int lpopt_dual_loop_for_primal(vntenv *env, vntlp *lp, const spx_loop_args &args, int *status) {
  *status = 0;
  dualstate *ds = lp->dual;
  lpsoln *s = lp->soln;
  if (!ds || !s || !lp->work) return VNTERR_NO_PROBLEM;
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  std::fill(ds->rowmark, ds->rowmark + m, 0);
  ds->ntried = 0;
  // The primal run's artificial columns (bounds 0 and 0) stay where they
  // are; the dual run knows them by their rows.
  ds->nart = 0;
  for (int j = d->ncolsslack; j < d->ncolsused && ds->nart < m; ++j)
    ds->artrow[ds->nart++] = d->slackrow[j - d->ncolsext];
  dualrun r;
  int st = dual_run_open(r, env, lp);
  if (st == 0) {
    lpopt_run_take_counts(r, args);
    r.markowitz = args.markowitz ? *args.markowitz : env->gen->EPMRK;
    r.singtol = env->gen->SINGTOL;
    r.feastol = ds->feastol;
    r.opttol = ds->opttol;
    dual_load_problem(r);
    // The basic values are recomputed in full, on a fresh factor.
    st = dual_factor(r);
  }
  bool point = false;
  if (abort_is_stop(st)) {
    *status = st;
    st = 0;
  } else if (st == 0) {
    point = true;
    dual_start_weights(r);
    dual_compute_values(r);
    dual_decide_phase(r);
    start_progress(r);
    st = iterate(r, args, status);
    if (abort_is_stop(st)) {
      *status = st;
      st = 0;
    }
  }
  if (st == 0 && point) {
    // The problem's own costs and bounds: a hand-back from phase 1 puts the
    // nonbasic variables from the auxiliary boxes to the problem's bounds.
    if (dual_restore_costs(r) && r.factored) dual_compute_duals(r);
    if (r.phase == 1) {
      to_problem_bounds(r, r.opttol);
      dual_compute_primal(r);
    }
    if (*status == DUAL_PRIMAL_CLEANUP) *status = 0;
    store_solution(r, *status);
  } else {
    lpopt_run_store_counts(r, 2);
  }
  if (args.markowitz) *args.markowitz = r.markowitz;
  dual_run_close(r);
  return st;
}

int lpopt_dual_simplex_loop(vntenv *env, vntlp *lp, const spx_loop_args &args) {
  // Crossed column bounds (lower above upper): the dual simplex keeps
  // nonbasic columns at a bound and checks only basic values against their
  // box, so it could end "optimal" at a point outside the bounds (a kept
  // basis, or one built from scratch). The primal simplex proves the
  // infeasibility instead.
  {
    const lpdata *d = lp->lpdata;
    for (int32_t j = 0; j < d->ncols; ++j)
      if (d->lb[j] > d->ub[j] + env->gen->EPRHS) {
        spx_loop_args pargs = args;
        pargs.kind = env->gen->PPRIIND;
        return lpopt_primal_simplex_loop(env, lp, pargs);
      }
  }
  // Primal superbasic variables left by an earlier run or start.
  if (const lpsoln *s = lp->soln; s && s->sbcols && s->sbcols->count > 0 && env->gen->ADVIND && env->gen->SIMDISPLAY)
    msg_print(env->resch, "%lld primal superbasics exist.\n", (long long)s->sbcols->count);
  const int st = lpopt_run_with_unscaled_resolve(env, lp, args, dual_pass, false);
  // A stop before the optimum can leave dual superbasic positions.
  if (const lpsoln *s = lp->soln; lp->status != 0 && s && s->sbrows && s->sbrows->count > 0 && env->gen->SIMDISPLAY)
    msg_print(env->resch, "Dual superbasis exists (%lld).\n", (long long)s->sbrows->count);
  return st;
}
