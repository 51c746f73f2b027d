// The primal simplex loop: set-up of the records, start basis, phase 1 on
// the sum of bound violations and phase 2 on the objective, limits,
// callback and logs, the end-of-run checks on a fresh factor and the
// solution left in the problem.
//
// The loop works on the problem's own records: basic values in the
// solution record's xbasic, duals in pi, reduced costs in dj (negated at
// the upper bound, so that a negative entry improves), artificial columns
// in the problem's slack list, basis changes and the factor update through
// spx_change_basis. Duals and reduced costs are kept in minimisation form
// (sense x objective), as the solution record stores them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "callback.h"
#include "env.h"
#include "limitframe.h"
#include "lp.h"
#include "lpopt_dual.h"
#include "lpopt_primal.h"
#include "lu_record.h"
#include "lu_solve.h"
#include "msg.h"
#include "param.h"
#include "probinval.h"
#include "prob_query.h"
#include "probrecords.h"
#include "spx_basis_change.h"
#include "spx_fixed.h"
#include "spx_ratio.h"
#include "spx_rowcopy.h"
#include "spx_savebasis.h"
#include "timer.h"
#include "util.h"

namespace {

constexpr double PRIMAL_INF = 1e20;

// Parameters and generator state that the loop changes for its run and puts
// back on every exit.
struct primal_saved {
  vntenv *env;
  int32_t p1137;
  uint64_t seed;
  explicit primal_saved(vntenv *e) : env(e), p1137(e->gen->h1137), seed(util_get_seed(e)) {}
  ~primal_saved() {
    env->gen->h1137 = p1137;
    util_set_seed(env, seed);
  }
};

struct primalrun {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
  lpdata *d = nullptr;
  lpsoln *s = nullptr;
  primalstate *ps = nullptr;
  detclock *clock = nullptr;
  int m = 0, ns = 0, nv = 0;
  double objsen = 1;
  std::vector<double> cost;      // minimisation-form cost per variable
  std::vector<double> cb;        // cost of the phase by basis position
  std::vector<double> blo, bup;  // ratio-test bounds by basis position
  std::vector<char> refused;     // candidates whose pivots were refused since the last factor
  int phase = PRIMAL_PHASE_1;
  double feastol = 1e-6, opttol = 1e-6;
  double obj = 0;                // measure of the phase (violations or objective)
  int64_t itcnt = 0, phase1cnt = 0, itcnt2 = 0;
  int64_t factor_count = 0;
  int factored = 0;
};

// ---- utilities ----

double violation(const primalrun &r, int p) {
  const int j = r.s->basishead[p];
  const double x = r.s->xbasic[p];
  if (x < r.ps->lb[j] - r.feastol) return r.ps->lb[j] - x;
  if (x > r.ps->ub[j] + r.feastol) return x - r.ps->ub[j];
  return 0.0;
}

// Phase and its costs by position: phase 1 while some basic variable
// violates a bound (cost -1 below, +1 above), else the problem's costs.
// Returns the sum of violations.
double decide_phase(primalrun &r) {
  double sum = 0;
  for (int p = 0; p < r.m; ++p) sum += violation(r, p);
  r.phase = sum > 0 ? PRIMAL_PHASE_1 : PRIMAL_PHASE_2;
  for (int p = 0; p < r.m; ++p) {
    const int j = r.s->basishead[p];
    if (r.phase == PRIMAL_PHASE_2) {
      r.cb[size_t(p)] = r.cost[size_t(j)];
      continue;
    }
    const double x = r.s->xbasic[p];
    r.cb[size_t(p)] = x < r.ps->lb[j] - r.feastol ? -1.0 : x > r.ps->ub[j] + r.feastol ? 1.0 : 0.0;
  }
  r.ps->phase = r.phase;
  env_charge(r.env, 2 * uint64_t(r.m) + 1);
  return sum;
}

// Objective of the current basic solution in the user's sense.
double user_objective(const primalrun &r) {
  double z = 0;
  for (int j = 0; j < r.d->ncols; ++j)
    if (r.s->varstat[j] != VSTAT_BASIC) z += r.d->obj[j] * spx_nonbasic_value(r.lp, j);
  for (int p = 0; p < r.m; ++p) {
    const int j = r.s->basishead[p];
    if (j < r.d->ncols) z += r.d->obj[j] * r.s->xbasic[p];
  }
  env_charge(r.env, uint64_t(r.nv) + uint64_t(r.m));
  return z + r.d->objoffset;
}

// Duals of the phase's costs and the reduced costs of every nonbasic
// variable (negated at the upper bound; 0 for basic variables).
void compute_duals(primalrun &r) {
  double *pi = r.s->pi;
  lu_visit(r.lp->factor, [&](auto *F) { lu_btran_dense(F, pi, r.cb.data(), r.clock); });
  for (int j = 0; j < r.nv; ++j) {
    const int st = r.s->varstat[j];
    if (st == VSTAT_BASIC) {
      r.s->dj[j] = 0.0;
      continue;
    }
    packedvec a;
    spx_get_column(r.lp, j, &a);
    double dj = r.phase == PRIMAL_PHASE_2 ? r.cost[size_t(j)] : 0.0;
    for (int e = 0; e < a.len; ++e) dj -= pi[a.ind[e]] * a.val[e];
    r.s->dj[j] = st == VSTAT_UPPER ? -dj : dj;
  }
  env_charge(r.env, 3 * uint64_t(r.nv) + uint64_t(r.m) + 1);
}

// Factorizes the basis head afresh and recomputes the basic values; the
// refused candidates become eligible again.
int refactor(primalrun &r) {
  const int st = spx_refactor(r.env, r.lp);
  if (st) return st;
  r.factored = 1;
  ++r.factor_count;
  spx_solve_basic_values(r.lp, r.s->xbasic, r.clock);
  std::fill(r.refused.begin(), r.refused.end(), 0);
  return 0;
}

// Entering candidate by the largest improving reduced cost among the
// eligible nonbasic variables (fixed, artificial and refused ones excluded);
// -1 when none improves by more than the tolerance.
int choose_entering(const primalrun &r) {
  const double tol = r.phase == PRIMAL_PHASE_1 ? r.ps->p1opttol : r.opttol;
  int best = -1;
  double bv = -tol;
  for (int j = 0; j < r.nv; ++j) {
    const int st = r.s->varstat[j];
    if (st == VSTAT_BASIC || r.refused[size_t(j)] || r.ps->lb[j] == r.ps->ub[j]) continue;
    const double dj = r.s->dj[j];
    const double v = st == VSTAT_FREE ? -std::fabs(dj) : dj;
    if (v < bv) bv = v, best = j;
  }
  env_charge(r.env, uint64_t(r.nv) + 1);
  return best;
}

// Direction of entering variable q ('I' increase, 'D' decrease) and the
// objective change per unit step.
char entering_direction(const primalrun &r, int q, double *slope) {
  const int st = r.s->varstat[q];
  const double dj = r.s->dj[q];
  if (st == VSTAT_UPPER) {
    *slope = dj;  // stored negated: the true reduced cost is -dj, the step decreases
    return 'D';
  }
  if (st == VSTAT_FREE && dj > 0) {
    *slope = -dj;
    return 'D';
  }
  *slope = dj;
  return 'I';
}

// Distance from q's value to its other bound in direction dir.
double entering_range(const primalrun &r, int q) {
  const double lb = r.ps->lb[q], ub = r.ps->ub[q];
  return (lb <= -PRIMAL_INF || ub >= PRIMAL_INF) ? RATIO_INF : ub - lb;
}

// Column q of [A I] solved with the current factor into the work vector,
// with a valid list of its nonzero positions.
workvec *entering_column(primalrun &r, int q) {
  workvec *col = r.lp->work->vec;
  packedvec a;
  spx_get_column(r.lp, q, &a);
  lu_visit(r.lp->factor, [&](auto *F) { lu_ftran_spike(F, col, &a, r.clock); });
  if (col->count < 0) {
    col->count = 0;
    for (int i = 0; i < r.m; ++i)
      if (col->val[i] != 0.0) col->ind[col->count++] = i;
  }
  return col;
}

// Bounds the ratio test sees by position: in phase 1 a variable below its
// lower bound may rise to it (and one above its upper bound fall to it)
// but is not held by the bound it already violates.
void ratio_bounds(primalrun &r) {
  for (int p = 0; p < r.m; ++p) {
    const int j = r.s->basishead[p];
    double lo = r.ps->lb[j], up = r.ps->ub[j];
    if (r.phase == PRIMAL_PHASE_1) {
      const double x = r.s->xbasic[p];
      if (x < lo - r.feastol) {
        up = lo;
        lo = -RATIO_INF;
      } else if (x > up + r.feastol) {
        lo = up;
        up = RATIO_INF;
      }
    }
    r.blo[size_t(p)] = lo <= -PRIMAL_INF ? -RATIO_INF : lo;
    r.bup[size_t(p)] = up >= PRIMAL_INF ? RATIO_INF : up;
  }
  env_charge(r.env, 2 * uint64_t(r.m) + 1);
}

// Status the leaving variable takes: the bound of its own that its new
// value is nearest to.
int leaving_status(const primalrun &r, int j, double value) {
  const double lb = r.ps->lb[j], ub = r.ps->ub[j];
  if (lb <= -PRIMAL_INF) return ub >= PRIMAL_INF ? VSTAT_LOWER : VSTAT_UPPER;
  if (ub >= PRIMAL_INF) return VSTAT_LOWER;
  return std::fabs(value - lb) <= std::fabs(ub - value) ? VSTAT_LOWER : VSTAT_UPPER;
}

// ---- iteration step ----

enum { STEP_OK = 0, STEP_NONE = -1, STEP_UNBOUNDED = -2, STEP_REFUSED = -3, STEP_REFACTOR = -4 };

// One primal iteration with entering variable q: ratio test, then the basis
// change or the bound flip of q.
int step(primalrun &r, int q, int *enter, int *leave) {
  double slope = 0;
  const char dir = entering_direction(r, q, &slope);
  workvec *col = entering_column(r, q);
  ratio_bounds(r);
  primal_ratio_in in;
  in.x = r.s->xbasic;
  in.lb = r.blo.data();
  in.ub = r.bup.data();
  in.head = r.s->basishead;
  in.entering = q;
  in.elb = &r.ps->lb[q];
  in.eub = &r.ps->ub[q];
  in.entering_structural = q < r.ns;
  ratiotest *rt = r.ps->ratio;
  const double limit = entering_range(r, q);
  const int res = spx_primal_ratio_for_core(rt, in, dir, col, slope, limit, r.clock);
  if (res == RATIO_UNBOUNDED) return STEP_UNBOUNDED;
  if (res == RATIO_REFUSED) return STEP_REFUSED;
  spx_change_data data;
  data.xb = r.s->xbasic;
  spx_change_info info;
  int st;
  *enter = q;
  if (rt->result < 0) {
    *leave = -1;
    const int to = dir == 'I' ? VSTAT_UPPER : VSTAT_LOWER;
    st = spx_change_basis(r.env, r.lp, -1, to, q, nullptr, col, nullptr, nullptr, data, &info);
  } else {
    const int p = rt->result;
    const int j = r.s->basishead[p];
    const double a = col->val[p];
    const double value = dir == 'I' ? r.s->xbasic[p] - rt->step * a : r.s->xbasic[p] + rt->step * a;
    *leave = j;
    st = spx_change_basis(r.env, r.lp, p, leaving_status(r, j, value), q, nullptr, col, nullptr, nullptr, data,
                          &info);
  }
  if (st == RATIO_REFUSED) return STEP_REFUSED;
  if (st) return STEP_REFACTOR;
  if (info.refactored) {
    ++r.factor_count;
    std::fill(r.refused.begin(), r.refused.end(), 0);
  }
  return STEP_OK;
}

// ---- logs ----

void log_iteration(primalrun &r) {
  vntenv *env = r.env;
  if (r.itcnt <= 1) msg_print(env->resch, "\nIteration log . . .\n");
  if (r.phase == PRIMAL_PHASE_1)
    msg_print(env->resch, "Iteration: %5lld    %s = %20.6f\n", (long long)r.itcnt,
              r.d->rowscale ? "Scaled infeas" : "Infeasibility", r.obj);
  else
    msg_print(env->resch, "Iteration: %5lld    Objective     = %20.6f\n", (long long)r.itcnt, r.obj);
  msg_flush_channel(env->resch);
}

// ---- the loop ----

struct loop_log {
  int64_t last_factor = -1;
  int last_phase = -1;
};

// Iterates until a status; returns 0 with *status set, or an error code.
int iterate(primalrun &r, const spx_loop_args &args, int *status) {
  vntenv *env = r.env;
  loop_log lg;
  int cbstop = 0, troubles = 0, verified = 0, stalls = 0;
  const int64_t itlim = env->gen->ITLIM;
  double sum = decide_phase(r);
  r.obj = r.phase == PRIMAL_PHASE_1 ? sum : user_objective(r);
  for (;;) {
    const int answer = env_check_abort(env);
    if (r.itcnt >= itlim || args.abort || cbstop || answer) {
      if (answer >= 1000 && answer != ABORT_SIGNALLED) return answer;
      *status = cbstop ? ABORT_USER : r.itcnt >= itlim ? 10 : args.abort ? ABORT_USER : answer;
      if (*status == ABORT_SIGNALLED) *status = ABORT_USER;
      return 0;
    }
    sum = decide_phase(r);
    compute_duals(r);
    const int q = choose_entering(r);
    if (q < 0) {
      // No improving candidate: confirm on a fresh factor before ending.
      const bool refused = std::find(r.refused.begin(), r.refused.end(), 1) != r.refused.end();
      // Every candidate refused on fresh factors again and again: the basis
      // is numerically unusable.
      if (refused && ++stalls > 3) return 1256;
      if (!verified || refused) {
        verified = 1;
        if (int st = refactor(r)) return st;
        continue;
      }
      *status = r.phase == PRIMAL_PHASE_1 ? 3 : 1;
      return 0;
    }
    int enter = -1, leave = -1;
    const int res = step(r, q, &enter, &leave);
    if (res == STEP_REFUSED) {
      r.refused[size_t(q)] = 1;
      continue;
    }
    if (res == STEP_UNBOUNDED) {
      if (r.phase == PRIMAL_PHASE_2 && verified) {
        r.s->divvar = q;  // the entering variable that moves without limit
        *status = 2;
        return 0;
      }
      // Confirm on a fresh factor (phase 1 cannot be unbounded: the
      // candidate is dropped until the next factor).
      if (r.phase == PRIMAL_PHASE_1) r.refused[size_t(q)] = 1;
      verified = 1;
      if (int st = refactor(r)) return st;
      continue;
    }
    if (res == STEP_REFACTOR) {
      if (++troubles > 5) return 1256;
      if (int st = refactor(r)) return st;
      continue;
    }
    troubles = 0;
    verified = 0;
    stalls = 0;
    ++r.itcnt;
    if (r.phase == PRIMAL_PHASE_1) ++r.phase1cnt;
    sum = decide_phase(r);
    r.obj = r.phase == PRIMAL_PHASE_1 ? sum : user_objective(r);
    // Objective limit: the primal objective only improves in phase 2.
    if (r.phase == PRIMAL_PHASE_2 && (r.objsen > 0 ? r.obj < env->gen->OBJLLIM : r.obj > env->gen->OBJULIM)) {
      *status = 12;
      return 0;
    }
    const int display = env->gen->SIMDISPLAY;
    if (display >= 1 && (r.factor_count != lg.last_factor || r.phase != lg.last_phase || display >= 2)) {
      log_iteration(r);
      lg.last_factor = r.factor_count;
    }
    lg.last_phase = r.phase;
    if (cb_call_lp(env, r.lp, VNT_CALLBACK_PRIMAL) == ABORT_USER) cbstop = 1;
  }
}

// The solution record after the run. Feasibility is claimed only for the
// side the run established: primal feasible in phase 2, dual feasible only
// at the optimum (limit stops do not check the reduced costs).
void store_solution(primalrun &r, int status) {
  lpsoln *s = r.s;
  for (int p = 0; p < r.m; ++p) {
    const int j = s->basishead[p];
    if (s->bcost) s->bcost[p] = r.cost[size_t(j)];
    if (s->blb) s->blb[p] = r.ps->lb[j];
    if (s->bub) s->bub[p] = r.ps->ub[j];
  }
  s->method = 1;
  s->itcnt = r.itcnt;
  s->phase1cnt = r.phase1cnt;
  s->itcnt2 = r.itcnt2;
  s->objval = r.phase == PRIMAL_PHASE_1 ? r.obj : user_objective(r);
  s->basicvalid = 1;
  s->available = r.factored ? 1 : 0;
  s->pfeas = r.phase == PRIMAL_PHASE_2 ? 1 : 0;
  s->dfeas = status == 1 ? 1 : 0;
  r.lp->status = status;
}

// Artificial columns for the rows of artrow in the problem's slack list.
// Fresh ones are basic (the start basis has them in its head); those of a
// kept basis keep the statuses the basis gives them.
int add_artificials(primalrun &r, const std::vector<int32_t> &artrow, int nart, bool fresh) {
  spx_drop_artificials(r.lp);
  for (int k = 0; k < nart; ++k) {
    const int idx = r.d->ncolsused;
    const int32_t keep = r.s->varstat[idx];
    const int j = spx_add_artificial(r.lp, artrow[size_t(k)]);
    if (j < 0) return 1001;
    r.s->varstat[j] = fresh ? VSTAT_BASIC : keep;
  }
  return 0;
}

}  // namespace

int lpopt_primal_simplex_loop(vntenv *env, vntlp *lp, const spx_loop_args &args) {
  primal_saved saved(env);
  util_reset_seed(env);
  if (env->gen->h1137 == 0) env->gen->h1137 = 1;
  lpdata *d = lp->lpdata;
  const int m = d->nrows;
  const double markowitz = args.markowitz ? *args.markowitz : env->gen->EPMRK;
  prob_invalidate(env, lp, 38);
  // A kept dual basis names the dual run's artificial columns (numbered
  // after the slacks like the slack list's own); the basis change follows
  // the dual state's records when one exists, and a primal run has none.
  std::vector<int32_t> dualart;
  if (lp->dual && lp->dual->artrow) dualart.assign(lp->dual->artrow, lp->dual->artrow + lp->dual->nart);
  lpopt_dual_state_free(lp);
  // The problem frees the factor this run builds through the simplex hooks.
  lpopt_dual_install_hooks();
  const int prev_method = lp->soln ? lp->soln->method : 0;
  int st = prob_apply_scaling(env, lp, env->gen->SCAIND);
  if (!st) st = prob_work_create(lp, d->ncolsslack + m, markowitz);
  if (!st) st = prob_soln_create(lp, 1, env_clock(env));
  if (!st) st = lpopt_primal_state_init(env, lp);
  if (st) return st;
  primalrun r;
  r.env = env;
  r.lp = lp;
  r.d = d;
  r.s = lp->soln;
  r.ps = lp->primal;
  r.clock = env_clock(env);
  r.m = m;
  r.ns = d->ncolsext;
  r.objsen = d->objsen;
  r.feastol = env->gen->EPRHS;
  r.opttol = env->gen->EPOPT;
  r.ps->feastol = r.feastol;
  r.ps->opttol = r.opttol;
  r.ps->kind = args.kind;
  r.itcnt = args.itcnt;
  r.phase1cnt = args.phase1cnt;
  r.itcnt2 = args.itcnt2;
  spx_ratio_init_primal(r.ps->ratio, env, lp);
  // Pivots are judged by their size alone: a small step against the
  // objective (a basic value within its tolerance beyond a bound) is taken
  // as a degenerate step instead of refusing every such candidate.
  r.ps->ratio->relaxed = 1;

  // Start basis; a kept basis that names artificials of an earlier run
  // other than this problem's slack list holds is replaced by a fresh one.
  std::vector<int32_t> artrow(size_t(std::max(m, 1)), 0);
  int32_t nart = 0;
  const bool reuse = env->gen->ADVIND && r.s->available && (prev_method == 1 || prev_method == 2);
  if (reuse && prev_method == 2) {
    std::copy(dualart.begin(), dualart.end(), artrow.begin());
    st = add_artificials(r, artrow, int32_t(dualart.size()), false);
    if (st) return st;
  }
  const int32_t used_before = d->ncolsused;
  lpopt_build_start_basis(env, lp, r.s->varstat, r.s->basishead, env->gen->ADVIND, artrow.data(), &nart);
  bool kept = reuse;
  for (int p = 0; p < m && kept; ++p) kept = r.s->basishead[p] < used_before;
  if (reuse && !kept) lpopt_build_start_basis(env, lp, r.s->varstat, r.s->basishead, 0, artrow.data(), &nart);
  if (!kept) st = add_artificials(r, artrow, nart, true);
  if (st) return st;
  r.nv = d->ncolsused;
  for (int j = 0; j < r.nv; ++j) spx_var_bounds(lp, j, &r.ps->lb[j], &r.ps->ub[j]);
  r.cost.assign(size_t(r.nv), 0.0);
  for (int j = 0; j < d->ncols; ++j) r.cost[size_t(j)] = r.objsen * d->obj[j];
  r.cb.assign(size_t(std::max(m, 1)), 0.0);
  r.blo.assign(size_t(std::max(m, 1)), 0.0);
  r.bup.assign(size_t(std::max(m, 1)), 0.0);
  r.refused.assign(size_t(r.nv), 0);

  int status = 0;
  st = refactor(r);
  if (st == 0) st = iterate(r, args, &status);
  if (st == 0) {
    decide_phase(r);
    compute_duals(r);
    store_solution(r, status);
  } else {
    r.s->available = 0;
  }
  if (st == 0 && r.s->available) st = spx_save_basis(env, lp, nullptr);
  msg_flush_channel(env->resch);
  return st;
}
