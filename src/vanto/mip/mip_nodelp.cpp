// The node-LP solve and the adaptive choice of node-LP settings.
#include "mip/mip_nodelp.h"

#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_kappa.h"
#include "mip/mip_slackround.h"
#include "mip/mip_state.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

const miplpsetting k_mip_lpsettings[MIP_LPSETTING_COUNT] = {
    {2, VNT_PARAM_DPRIIND, 5}, {2, VNT_PARAM_DPRIIND, 6}, {2, VNT_PARAM_DPRIIND, 4},
    {2, VNT_PARAM_DPRIIND, 2}, {1, VNT_PARAM_PPRIIND, 1}, {1, VNT_PARAM_PPRIIND, -1},
    {1, VNT_PARAM_PPRIIND, 4}, {1, VNT_PARAM_PPRIIND, 3}, {1, VNT_PARAM_PPRIIND, 2},
};

namespace {

constexpr int64_t k_no_itlim = 9223372036800000000LL;

// Restores a parameter field when the scope ends, on every exit.
template <class T> struct param_restore {
  T &field;
  T saved;
  explicit param_restore(T &f) : field(f), saved(f) {}
  ~param_restore() { field = saved; }
  param_restore(const param_restore &) = delete;
  param_restore &operator=(const param_restore &) = delete;
};

// The MIP status of an LP that stopped at the MIP's iteration budget, a
// time limit or a user abort; 0 otherwise.
int mip_stop_of(int lpstatus, bool mipbudget) {
  switch (lpstatus) {
    case VNT_STAT_ABORT_IT_LIM: return mipbudget ? VNTMIP_ITER_LIM_INFEAS : 0;
    case VNT_STAT_ABORT_TIME_LIM: return VNTMIP_TIME_LIM_INFEAS;
    case VNT_STAT_ABORT_DETTIME_LIM: return VNTMIP_DETTIME_LIM_INFEAS;
    case VNT_STAT_ABORT_USER: return VNTMIP_ABORT_INFEAS;
    default: return 0;
  }
}

int64_t iterations_of(const vntlp *lp) {
  const lpsoln *s = lp->soln;
  return s ? s->itcnt + s->baritcnt + s->siftitcnt : 0;
}

bool is_reported_failure(int st) {
  return st == VNTERR_NO_MEMORY || st == VNTERR_NOT_FOR_QP || st == VNTERR_DECOMPRESSION ||
         st == VNTERR_Q_NOT_POS_DEF || st == ERR_MT_SIGNALLED;
}

// Barrier settings of node solves: no advanced start, presolve on, REDUCE
// with bit 1, the barrier's two hidden settings.
void barrier_settings(vntenv *env) {
  env->gen->ADVIND = 0;
  env->gen->PREIND = 1;
  env->gen->REDUCE |= 2;
  if (env->bar->CONE_TOL_FACTOR == 0.0) env->bar->CONE_TOL_FACTOR = 0.01;
  env->bar->CONE_SECOND_SOLVE = 1;
}

// Runs one method on lp; every temporary parameter change is undone right
// after the call. *its receives the iterations of the call.
int run_method(vntenv *env, vntlp *lp, int method, int64_t *its) {
  int st = 0;
  *its = 0;
  // A node QP is solved by the QP simplex (the dual one unless the primal
  // or the barrier is asked for), from the basis the node LP holds: the
  // parent's, or the one of the previous solve.
  if (prob_is_qp(lp) && !prob_is_qcp(lp) && method != 1 && method != 4) method = 2;
  // The QP simplex factors Q for the convexity test of a node problem's
  // first solve; the search's Q was tested and reported before the search,
  // so that factor's ordering and summary lines stay out of the MIP log.
  param_restore<int32_t> bardisplay(env->bar->BARDISPLAY);
  if (prob_is_qp(lp) && !prob_is_qcp(lp) && method != 4) env->bar->BARDISPLAY = 0;
  switch (method) {
    case 1: st = VNTprimopt(env, lp); break;
    case 2: st = VNTdualopt(env, lp); break;
    case 3: st = VNThybnetopt(env, lp, 2); break;
    case 5: st = VNTsiftopt(env, lp); break;
    case 6: {
      param_restore<int32_t> m(env->gen->LPMETHOD);
      env->gen->LPMETHOD = 6;
      st = VNTlpopt(env, lp);
      break;
    }
    case 4: {
      if (prob_has_basis(lp) && !prob_is_qcp(lp) && env->gen->ADVIND != 0) {
        param_restore<int64_t> itl(env->gen->ITLIM);
        env->gen->ITLIM = 1;
        st = VNTdualopt(env, lp);
        *its += iterations_of(lp);
        if (st || prob_soln_is_optimal(lp)) return st;
      }
      param_restore<int32_t> adv(env->gen->ADVIND), pre(env->gen->PREIND), red(env->gen->REDUCE),
          cone_second_solve(env->bar->CONE_SECOND_SOLVE), cross(env->bar->BARCROSSALG), display(env->bar->BARDISPLAY);
      param_restore<double> cone_tol_factor(env->bar->CONE_TOL_FACTOR);
      barrier_settings(env);
      if (prob_is_qcp(lp)) env->bar->BARDISPLAY = 0;
      if (prob_is_qp(lp) && env->bar->BARCROSSALG == 0) env->bar->BARCROSSALG = 1;
      st = VNThybbaropt(env, lp, 0);
      *its += iterations_of(lp);
      const int ls = lp->status;
      const bool stopped = ls == VNT_STAT_ABORT_USER || ls == VNT_STAT_ABORT_TIME_LIM ||
                           ls == VNT_STAT_ABORT_DETTIME_LIM;
      if (st == 0 && !stopped && !prob_is_qcp(lp) && !lp->nodeqcp && cross.saved != -1 && !prob_has_basis(lp)) {
        env->gen->ADVIND = 1;
        st = cross.saved == 1 ? VNTprimopt(env, lp) : VNTdualopt(env, lp);
      }
      break;
    }
    default: {
      if (prob_is_qcp(lp)) {
        param_restore<int32_t> adv(env->gen->ADVIND), pre(env->gen->PREIND), red(env->gen->REDUCE),
            cone_second_solve(env->bar->CONE_SECOND_SOLVE), display(env->bar->BARDISPLAY);
        param_restore<double> cone_tol_factor(env->bar->CONE_TOL_FACTOR);
        barrier_settings(env);
        // The node relaxations' barrier and presolve lines stay out of the
        // MIP log.
        env->bar->BARDISPLAY = 0;
        st = VNThybbaropt(env, lp, 0);
      } else if (lp->nodeqcp) {
        param_restore<int32_t> m(env->gen->LPMETHOD);
        env->gen->LPMETHOD = 2;
        st = VNTlpopt(env, lp);
      } else if (prob_is_qp(lp)) {
        st = VNThybbaropt(env, lp, 1);
      } else {
        param_restore<int32_t> m(env->gen->LPMETHOD);
        param_restore<double> bar_tol_factor(env->bar->BAR_TOL_FACTOR);
        env->gen->LPMETHOD = 0;
        if (param_is_default(env, PRM_BAR_TOL_FACTOR)) env->bar->BAR_TOL_FACTOR = 1.0;
        st = VNTlpopt(env, lp);
      }
    }
  }
  *its += iterations_of(lp);
  return st;
}

}  // namespace

int mip_unsolved_stop(vntenv *env, const vntlp *lp) {
  if (lp)
    if (int stop = mip_stop_of(lp->status, false)) return stop;
  const int ab = env_check_abort(env);
  return abort_is_stop(ab) ? env_abort_to_mip_status(ab) : 0;
}

void mip_nodelp_ctx_init(vntenv *env, const vntlp *lp, const mipstate *st, mipnodelpctx *ctx) {
  const mipparams *m = env->mip;
  const genparams *g = env->gen;
  // A MIQCP searched on its QCP relaxations (strategy 1) keeps the barrier.
  const bool qcprelax = prob_is_qcp(lp) && st && st->miqcpstrat == 1;
  std::memset(static_cast<void *>(ctx), 0, sizeof(*ctx));
  ctx->method = m->SUBALG != 0 ? m->SUBALG : prob_is_qcp(lp) ? (qcprelax ? 4 : 0) : 2;
  ctx->canchgmethod = m->SUBALG == 0 && !qcprelax;
  ctx->canchgppri = g->PPRIIND == 0;
  ctx->canchgdpri = g->DPRIIND == 0;
  ctx->itlim = m->MIP_ITLIM;
  ctx->epint = m->EPINT;
  ctx->kappastats = mip_kappa_setting(m, g);
}

void mip_nodelp_ctx_free(mipnodelpctx *ctx) {
  mem_free(&ctx->bascstat);
  mem_free(&ctx->basrstat);
  ctx->bascap = 0;
}

int mip_solve_node_lp(vntenv *env, mipstate *state, vntlp *lp, mipnodelpctx *ctx, const char *ctype, int method,
                      mipsubstat *trouble, int64_t *itacc, int64_t *ticks, double *obj, double *x) {
  genparams *g = env->gen;
  // ITLIM, ADVIND and PREIND are restored on every exit; so are the
  // objective limits, which the cutoff of this solve must not leave behind
  // for the next solve on the environment.
  param_restore<int64_t> itlim(g->ITLIM);
  param_restore<int32_t> advind(g->ADVIND), preind(g->PREIND);
  param_restore<double> objulim(g->OBJULIM), objllim(g->OBJLLIM);
  detclock *clock = env_clock(env);
  const uint64_t start = clock->count;
  const double wallstart = util_wall_time();
  const int64_t itstart = itacc ? *itacc : 0;
  cb_profile_event(env, PROF_OPT_START);
  double cutoff = state && state->incumbent ? mip_cutoff(state->incumbent) : 1e75;
  if (env->mip->KEEP_CUTOFF_NODES == 3) cutoff = 1e75;
  if (trouble) mip_substat_init(trouble);
  bool mipbudget = false;
  if (ctx && ctx->itlim < k_no_itlim) {
    const int64_t done = mip_state_iteration_count(state);
    const int64_t rem = ctx->itlim - done;
    if (rem < g->ITLIM) {
      g->ITLIM = rem > 0 ? rem : 0;
      mipbudget = true;
    }
  }
  int result = 0;
  int64_t passes = 0;
  bool solved_or_skipped = prob_soln_is_optimal(lp);
  bool done = false;
  if (!solved_or_skipped && env->mip->FIXED_NODE_LPS && method != 0) {
    // Node LPs of problems whose non-continuous columns are all fixed only.
    const lpdata *d = lp->lpdata;
    int32_t j = 0;
    bool open = false;
    for (; j < d->ncols && !open; ++j) open = d->ctype && d->ctype[j] != 'C' && d->ub[j] - d->lb[j] > 1e-10;
    env_charge(env, 2 * uint64_t(j));
    if (open) {
      if (obj) *obj = -1e37;
      done = true;
    }
  }
  if (!solved_or_skipped && !done) {
    if (lp->lpdata->objsen > 0) {
      g->OBJULIM = cutoff;
    } else {
      g->OBJLLIM = -cutoff;
    }
    if (env->mip->NODELP_PRESOLVE) g->ADVIND = 0;
    const bool qcp = prob_is_qcp(lp) != 0;
    const int cross = env->bar->BARCROSSALG;
    if (qcp && ((method == 4 && (cross == 1 || cross == 2)) || (method != 0 && method != 4))) {
      result = VNTERR_NOT_FOR_QCP;
      done = true;
    } else {
      param_restore<int32_t> reduce(g->REDUCE);
      int m = method;
      int st = 0;
      for (;;) {
        int64_t its = 0;
        st = run_method(env, lp, m, &its);
        ++passes;
        if (itacc) *itacc += its;
        pre_free_presolve(env, lp);
        if (lp->status == VNT_STAT_INForUNBD && g->REDUCE >= 2 && st == 0) {
          g->REDUCE -= 2;
          continue;
        }
        // A starting basis the simplex cannot factor (seen on node LPs with
        // many cut rows): once more without it.
        if (st == VNTERR_SINGULAR && g->ADVIND != 0) {
          g->ADVIND = 0;
          continue;
        }
        // A node QP the dual QP simplex leaves without a verdict (status
        // 6) is solved once more by the primal one before the node counts
        // as unsolved.
        if (lp->status == VNT_STAT_NUM_BEST && st == 0 && prob_is_qp(lp) && !qcp && m != 1) {
          m = 1;
          continue;
        }
        if (lp->status == VNT_STAT_UNBOUNDED) {
          if (env->mip->NODELP_PRESOLVE && g->PREIND != 0 && st == 0) {
            g->PREIND = 0;
            continue;
          }
          if (m != 1 && !qcp) {
            m = 1;
            continue;
          }
        }
        break;
      }
      if (st) {
        if (is_reported_failure(st)) {
          result = -st;
        } else if (trouble) {
          mip_substat_set(trouble, st, -1);
        }
      }
    }
    if (result == 0 && !done) {
      const int ls = lp->status;
      if (int stop = mip_stop_of(lp->status, mipbudget)) {
        result = stop;
      } else if (ls != VNT_STAT_OPTIMAL && ls != VNT_STAT_INFEASIBLE && ls != VNT_STAT_ABORT_OBJ_LIM && trouble &&
                 !mip_substat_is_set(trouble) && prob_has_solution(lp)) {
        mip_substat_set(trouble, ls, lp->soln ? lp->soln->method : -1);
      }
    }
  }
  // Strictly optimal LPs of the search get fewer fractional binaries by
  // slack rounding (same objective), once, after the solve that found them.
  // An LP optimal on entry is left as it is: its caller may hold lists
  // keyed by the positions of its basis (the fractional candidates of a
  // node), which a second rounding would reorder or move to another vertex.
  if (!solved_or_skipped && !done && result == 0 && ctype && ctx && prob_soln_is_optimal_strict(lp) &&
      !prob_is_qp(lp) && !prob_is_qcp(lp)) {
    result = mipbr_slack_rounding(env, lp, ctype, ctx->epint);
    // A re-solve of the rounding may stop at a limit like the solve itself.
    if (result == 0) result = mip_stop_of(lp->status, mipbudget);
  }
  if (!done) {
    if (state && ctx) mip_kappa_record(env, ctx->kappastats, static_cast<kappastats *>(state->kappa), lp);
    const double sense = double(lp->lpdata->objsen);
    if (result == 0 && (obj || x)) {
      if (prob_soln_is_optimal(lp)) {
        if (obj || x) {
          double z = 0;
          prob_get_solution(env, lp, nullptr, &z, x, nullptr, nullptr, nullptr, 0, -1, 0,
                            x ? lp->lpdata->ncols - 1 : -1);
          if (obj) *obj = z * sense;
        }
      } else if (obj && lp->status != VNT_STAT_ABORT_OBJ_LIM && prob_soln_dual_feasible(lp) && lp->soln) {
        *obj = lp->soln->objval * sense;
      }
      if (obj && lp->status == VNT_STAT_UNBOUNDED) *obj = -1e37;
      // A stop at the objective limit proves the LP bound reaches the
      // cutoff: the cutoff is the objective the caller gets.
      if (obj && lp->status == VNT_STAT_ABORT_OBJ_LIM) *obj = cutoff;
    } else if (obj && env->mip->KEEP_CUTOFF_NODES != 0 && lp->status == VNT_STAT_ABORT_OBJ_LIM) {
      *obj = cutoff;
    }
  }
  detclock_charge(clock, uint64_t(passes));
  cb_profile_event(env, PROF_OPT_END);
  if (ticks) *ticks = int64_t(clock->count - start);
  if (state) {
    mipnodelpclock &c = state->lpclock;
    c.seconds += util_wall_time() - wallstart;
    c.ticks += clock->count - start;
    c.solves += 1;
    if (itacc) c.iters += *itacc - itstart;
  }
  return result;
}

// ---- setting statistics and the adaptive choice -----------------------------------------

void mip_lpsetting_record(mipstate *s, int k, int64_t ticks, int64_t its) {
  s->lpsolves[k]++;
  s->lpticksper[k] += ticks;
  s->lpitsper[k] += its;
}

double mip_lpsetting_ticks_per_solve(const mipstate *s, int k, double prior) {
  const double div = prior + double(s->lpsolves[k]);
  return div > 0 ? double(s->lpticksper[k]) / div : 1e75;
}

double mip_lpsetting_iters_per_solve(const mipstate *s, int k) {
  return s->lpsolves[k] > 0 ? double(s->lpitsper[k]) / double(s->lpsolves[k]) : 1e75;
}

int mip_lpsetting_choose(vntenv *env, const mipstate *s, const mipnodelpctx *ctx, int first, int last, double *avgits,
                         double prior, double *avgticks) {
  int best = -1, other = -1;
  double bestcost = 0, othercost = 0;
  // With a prior an untried setting costs nothing and is chosen next. The
  // workers of a parallel search start each pass from the same merged
  // statistics: each leaves the untried settings of the other method (those
  // the search explores, which mostly stop at their limit) that fall to
  // another worker to it, unless no tried setting remains to choose from.
  const bool spread = prior > 0 && ctx->workers > 1;
  bool tried = false;
  for (int k = first; k <= last && spread && !tried; ++k) tried = s->lpsolves[k] > 0;
  for (int k = first; k <= last; ++k) {
    const miplpsetting &set = k_mip_lpsettings[k];
    if (!ctx->canchgmethod && set.method != ctx->method) continue;
    if (spread && tried && s->lpsolves[k] == 0 && set.method != ctx->method && k % ctx->workers != ctx->worker)
      continue;
    const bool primal = set.param == VNT_PARAM_PPRIIND;
    int32_t cur = 0;
    param_get_int(env, set.param, &cur);
    if (primal && !ctx->canchgppri && set.value != cur) continue;
    if (!primal && !ctx->canchgdpri && set.value != cur) continue;
    if (env->gen->MEMORYEMPHASIS && set.value == 2 && cur != 2) continue;
    const double c = mip_lpsetting_ticks_per_solve(s, k, prior);
    if (best < 0 || c < bestcost) {
      best = k;
      bestcost = c;
    }
    if (k != 3 && k != 8 && (other < 0 || c < othercost)) {
      other = k;
      othercost = c;
    }
  }
  if ((best == 3 || best == 8) && other >= 0 && mip_lpsetting_iters_per_solve(s, other) < 20) {
    best = other;
    bestcost = othercost;
  }
  if (avgits) *avgits = best >= 0 ? mip_lpsetting_iters_per_solve(s, best) : 1e75;
  if (avgticks) *avgticks = best >= 0 ? bestcost : 1e75;
  return best;
}

namespace {

// Makes the setting's method that of the next solve and writes its pricing
// value where the context allows it. Returns the method.
int apply_setting(vntenv *env, const mipnodelpctx *ctx, int k) {
  const miplpsetting &set = k_mip_lpsettings[k];
  const bool primal = set.param == VNT_PARAM_PPRIIND;
  if ((primal && ctx->canchgppri) || (!primal && ctx->canchgdpri)) param_set_int(env, set.param, set.value);
  return set.method;
}

}  // namespace

int mip_solve_node_lp_adaptive(vntenv *env, mipstate *s, vntlp *lp, mipnodelpctx *ctx, const char *ctype,
                               mipsubstat *trouble, int64_t *itacc, int64_t *ticks, double *obj, double *x) {
  param_restore<double> dettilim(env->gen->DETTILIM);
  const bool pnorms = prob_has_pnorms(lp) != 0, dnorms = prob_has_dnorms(lp) != 0;
  detclock *clock = env_clock(env);
  const uint64_t start = clock->count;
  int64_t localits = 0;
  int64_t *acc = itacc ? itacc : &localits;
  const int64_t its0 = *acc;
  double dualits = 1e75, dualcost = 1e75;
  int dual = mip_lpsetting_choose(env, s, ctx, 0, 3, &dualits, 0.0, &dualcost);
  if (dual >= 0) apply_setting(env, ctx, dual);
  const int primal = mip_lpsetting_choose(env, s, ctx, 4, 8, nullptr, 0.0, nullptr);
  if (primal >= 0) apply_setting(env, ctx, primal);
  int first = 0, last = -1;
  bool explore = false;
  if (ctx->canchgmethod) {
    explore = !prob_is_qcp(lp) && !env->mip->FIXED_NODE_LPS && dualits < 1e75 && dualits >= 200;
    last = explore ? 8 : 3;
  } else if (ctx->method == 1) {
    first = 4, last = 8;
  } else if (ctx->method == 2) {
    first = 0, last = 3;
  }
  int chosen = -1;
  int method = ctx->method;
  if (last >= first) {
    const double prior = std::sqrt(double(s->nodes) / 10.0) + 10.0;
    chosen = mip_lpsetting_choose(env, s, ctx, first, last, nullptr, prior, nullptr);
    if (chosen >= 0) method = apply_setting(env, ctx, chosen);
  }
  int st;
  bool record = chosen >= 0;
  if (explore && chosen >= 0 && method != 2 && dualcost < 1e75) {
    const double units = 1.2 * dualcost * std::ldexp(1.0, -20);
    if (units < env->gen->DETTILIM) env->gen->DETTILIM = units;
    bool saved = false;
    if (prob_has_basis(lp)) {
      const int32_t need = lp->lpdata->ncols > lp->lpdata->nrows ? lp->lpdata->ncols : lp->lpdata->nrows;
      if (ctx->bascap < need) {
        mem_free(&ctx->bascstat);
        mem_free(&ctx->basrstat);
        ctx->bascap = 0;
        ctx->bascstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(need > 0 ? need : 1)));
        ctx->basrstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(need > 0 ? need : 1)));
        if (!ctx->bascstat || !ctx->basrstat) return VNTERR_NO_MEMORY;
        ctx->bascap = need;
      }
      saved = prob_get_base(env, lp, ctx->bascstat, ctx->basrstat) == 0;
    }
    const uint64_t t0 = clock->count;
    const int64_t i0 = *acc;
    st = mip_solve_node_lp(env, s, lp, ctx, ctype, method, trouble, acc, nullptr, obj, x);
    env->gen->DETTILIM = dettilim.saved;
    if (st != 0 || !prob_has_solution(lp)) {
      mip_lpsetting_record(s, chosen, 10 * int64_t(clock->count - t0), 10 * (*acc - i0));
      record = false;
      dual = mip_lpsetting_choose(env, s, ctx, 0, 3, nullptr, 0.0, nullptr);
      method = dual >= 0 ? apply_setting(env, ctx, dual) : 2;
      if (saved) VNTcopybase(env, lp, ctx->bascstat, ctx->basrstat);
      st = mip_solve_node_lp(env, s, lp, ctx, ctype, method, trouble, acc, nullptr, obj, x);
    }
  } else {
    st = mip_solve_node_lp(env, s, lp, ctx, ctype, method, trouble, acc, nullptr, obj, x);
  }
  const int64_t used = int64_t(clock->count - start), usedits = *acc - its0;
  if (record && s->nodes >= 1) {
    mip_lpsetting_record(s, chosen, used, usedits);
    if (pnorms && chosen == 8) mip_lpsetting_record(s, 7, used, usedits);
    if (pnorms && chosen == 7) mip_lpsetting_record(s, 8, used, usedits);
    if (dnorms && chosen == 3) mip_lpsetting_record(s, 2, used, usedits);
    if (dnorms && chosen == 2) mip_lpsetting_record(s, 3, used, usedits);
  }
  if (ticks) *ticks = used;
  return st;
}
