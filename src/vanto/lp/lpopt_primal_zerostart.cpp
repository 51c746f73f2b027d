// Zero-objective start of the primal simplex: a large LP whose slack-like
// starting point is far from feasible first gets a feasible basis from the
// presolved problem with the objective replaced by zero; the primal loop
// then continues from the unpresolved basis as an advanced start.
#include <cstdint>
#include <vector>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "presolve/pre.h"
#include "problem/prob_add.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

constexpr double ZS_INF = 1e20;

// Presolve outcomes that end the path without an error: the caller's own
// solve decides them.
bool quiet_outcome(int st) {
  switch (st) {
    case VNTERR_PRESLV_INForUNBD:
    case VNTERR_PRESLV_ABORT:
    case VNTERR_PRESLV_INF:
    case VNTERR_PRESLV_UNBD:
    case VNTERR_PRESLV_TIME_LIM:
    case VNTERR_PRESLV_DETTIME_LIM: return true;
    default: return false;
  }
}

// Parameters the path changes for the duration of the call.
struct zs_saved {
  vntenv *env;
  int32_t primal_zero_start, presolve_messages, preind, predual;
  explicit zs_saved(vntenv *e)
      : env(e),
        primal_zero_start(e->gen->PRIMAL_ZERO_START),
        presolve_messages(e->gen->PRESOLVE_MESSAGES),
        preind(e->gen->PREIND),
        predual(int32_t(e->gen->PREDUAL)) {}
  ~zs_saved() {
    env->gen->PRIMAL_ZERO_START = primal_zero_start;
    env->gen->PRESOLVE_MESSAGES = presolve_messages;
    env->gen->PREIND = preind;
    env->gen->PREDUAL = predual;
  }
};

// Adds v to a row activity bound unless an infinite part already sits in it
// (then later additions continue from the infinite mark).
void add_to(double *bound, double v, double inf_mark, bool infinite) {
  if (infinite)
    *bound = inf_mark;
  else
    *bound += v;
}

}  // namespace

int lpopt_primal_zero_start_looks_hard(vntenv *env, const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  if (m < 2000) return 0;
  bool anyobj = false;
  for (int j = 0; j < d->ncols && !anyobj; ++j) anyobj = d->obj[j] != 0.0;
  if (!anyobj) return 0;
  std::vector<double> lo(size_t(m), 0.0), hi(size_t(m), 0.0);
  bool singleton = false, monotone = false;
  uint64_t work = 0;
  for (int j = 0; j < d->ncolsext; ++j) {
    const int64_t b = d->matbeg[j], e = d->matend[j];
    const double lb = d->lb[j], ub = d->ub[j];
    work += uint64_t(e - b) + 1;
    if (e - b == 1) {
      singleton = true;
      const int i = d->matind[b];
      const double a = d->matval[b];
      // a > 0: the lower bound feeds lo, the upper bound hi; reversed for a <= 0.
      const double for_lo = a > 0 ? lb : ub, for_hi = a > 0 ? ub : lb;
      add_to(&lo[size_t(i)], a * for_lo, -ZS_INF, a > 0 ? lb <= -ZS_INF : ub >= ZS_INF);
      add_to(&hi[size_t(i)], a * for_hi, ZS_INF, a > 0 ? ub >= ZS_INF : lb <= -ZS_INF);
      continue;
    }
    // A representative value of the column within its bounds.
    double r;
    if (lb >= 0)
      r = lb;
    else if (lb > -ZS_INF)
      r = ub > -lb ? lb : ub;
    else
      r = ub < ZS_INF ? ub : 0.0;
    bool first = false, second = false, ended = false;
    for (int64_t q = b; q < e; ++q) {
      const int i = d->matind[q];
      const double a = d->matval[q];
      lo[size_t(i)] += r * a;
      hi[size_t(i)] += r * a;
      const char s = d->sense[i];
      if (s == 'E' || s == 'R') {
        ended = true;
        break;
      }
      // An entry that pushes the row activity towards its bound (a > 0 in
      // an 'L' row, a < 0 in a 'G' row) is of the first kind.
      ((s == 'L') == (a > 0) ? first : second) = true;
    }
    if (!ended && !(first && second)) monotone = true;
  }
  env_charge(env, work + uint64_t(m) + 1);
  if (!singleton && !monotone) return 0;
  const double eps = env->gen->EPRHS;
  int64_t violated = 0;
  for (int i = 0; i < m; ++i) {
    const char s = d->sense[i];
    const bool over = lo[size_t(i)] > d->rhs[i] + eps, under = d->rhs[i] - eps > hi[size_t(i)];
    if ((s == 'L' && over) || (s == 'G' && under) || ((s == 'E' || s == 'R') && (over || under))) ++violated;
  }
  return violated > 0;
}

int lpopt_primal_feasibility_start(vntenv *env, vntlp *lp, int *pricing, int *stopflag, int64_t *count,
                                   double *markowitz, int *done) {
  zs_saved saved(env);
  genparams *g = env->gen;
  int st = 0;
  // Presolve and the activity test work on the user's data.
  prob_unscale(env, lp);
  if (g->PRIMAL_ZERO_START == 0) {
    if (!lpopt_primal_zero_start_looks_hard(env, lp)) {
      if (lp->presolve) pre_free_presolve(env, lp);
      return 0;
    }
    g->PRESOLVE_MESSAGES = 0;
  }
  lpdata *d = lp->lpdata;
  const int n = d->ncols;
  std::vector<double> obj, zero;
  std::vector<int32_t> ind;
  try {
    obj.assign(size_t(n), 0.0);
    zero.assign(size_t(n), 0.0);
    ind.resize(size_t(n));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
  if (n > 0) st = prob_get_obj(env, lp, obj.data(), 0, n - 1);
  if (!st && n > 0) st = prob_chgobj(env, lp, n, ind.data(), zero.data());
  if (st) {
    if (lp->presolve) pre_free_presolve(env, lp);
    return st;
  }
  g->PRIMAL_ZERO_START = -1;
  g->PREDUAL = -1;
  g->PREIND = 1;
  const double start = util_time(env);
  if (!lp->presolve) {
    st = pre_presolve_lp(env, lp, 1);
    if (g->PRESOLVE_MESSAGES && g->SIMDISPLAY)
      msg_print(env->resch, "Presolve time = %7.2f sec.\n", util_time(env) - start);
  }
  if (!st && lp->presolve) {
    presolvestate *ps = lp->presolve;
    if (vntlp *red = ps->reduced) {
      spx_loop_args args;
      args.kind = g->PPRIIND;
      args.starttime = start;
      args.markowitz = markowitz;
      args.abort = *stopflag;
      st = lpopt_primal_simplex_loop(env, red, args);
      // Whatever basis a run that ran out of memory reached is carried back.
      if (st == VNTERR_NO_MEMORY) st = 0;
      if (!st) {
        *stopflag = red->status == VNT_STAT_ABORT_USER ? 1 : 0;
        if (const primalstate *rps = red->primal) *pricing = rps->devex ? PPRICE_DEVEX : rps->kind;
        if (red->soln) *count = red->soln->phase1cnt;
        const int rs = red->status;
        if (is_optimal_status(rs) || rs == VNT_STAT_UNBOUNDED || rs == VNT_STAT_INFEASIBLE)
          prob_invalidate(env, red, CHANGE_OPT_DONE);
        if (prob_has_lp_simplex_status(red)) {
          st = pre_unpresolve(env, lp, 0);
        } else {
          prob_free_soln(lp);
        }
        if (!st) *done = 1;
      }
    } else {
      // Presolve reduced everything: the solution is mapped back directly.
      st = pre_unpresolve(env, lp, 0);
      if (!st) *done = 1;
    }
  }
  if (n > 0) {
    const int rst = prob_chgobj(env, lp, n, ind.data(), obj.data());
    if (!st) st = rst;
  }
  if (quiet_outcome(st)) st = 0;
  if (lp->presolve) pre_free_presolve(env, lp);
  return st;
}
