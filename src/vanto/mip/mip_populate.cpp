// VNTpopulate: fills the solution pool of a MIP in two phases on top of
// VNTmipopt. Phase I is an ordinary MIP optimization (skipped when a usable
// one exists); phase II searches on with settings that favour finding
// further solutions (no cuts, no restarts, no repeated presolve, exploring
// node selection and backtracking). The user's limits are one budget over
// both phases; every parameter changed is put back on every path.
#include <cmath>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "base/util_timer.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_pool.h"
#include "mip/mip_state.h"
#include "mip/mip_tree.h"
#include "presolve/pre.h"
#include "problem/prob_cache.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

constexpr double kNoTime = 1e74;
constexpr int64_t kNoCount = 9223372036800000000LL;

bool nothing_to_find(int s) {
  return s == VNTMIP_INFEASIBLE || s == VNTMIP_FAIL_INFEAS || s == VNTMIP_MEM_LIM_INFEAS ||
         s == VNTMIP_FAIL_INFEAS_NO_TREE || s == VNTMIP_UNBOUNDED || s == VNTMIP_INForUNBD;
}

// Carries phase I's node count into the search of phase II for the scope's
// life, on the populated problem (lproadmarks; the previous carry comes
// back).
class carry_scope {
 public:
  carry_scope(vntlp *top, int64_t nodes)
      : top_(top), popcarry_(top->road.popcarry), popnodes_(top->road.popnodes), poptaken_(top->road.poptaken) {
    top->road.popcarry = 1;
    top->road.popnodes = nodes;
    top->road.poptaken = 0;
  }
  ~carry_scope() {
    top_->road.popcarry = popcarry_;
    top_->road.popnodes = popnodes_;
    top_->road.poptaken = poptaken_;
  }
  carry_scope(const carry_scope &) = delete;
  carry_scope &operator=(const carry_scope &) = delete;
  bool taken() const { return top_->road.poptaken != 0; }

 private:
  vntlp *top_;
  int32_t popcarry_;
  int64_t popnodes_;
  int32_t poptaken_;
};

// The parameters populate changes, saved at the start and stored back at
// the end, whatever path the call takes.
class populate_params {
 public:
  explicit populate_params(vntenv *env)
      : env_(env), m_(*env->mip), tilim_(env->gen->TILIM), advind_(env->gen->ADVIND) {}
  ~populate_params() {
    mipparams *p = env_->mip;
    p->SOLNPOOLINTENSITY = m_.SOLNPOOLINTENSITY;
    p->DISJCUTS = m_.DISJCUTS;
    p->FRACCUTS = m_.FRACCUTS;
    p->MIRCUTS = m_.MIRCUTS;
    p->CLIQUES = m_.CLIQUES;
    p->COVERS = m_.COVERS;
    p->FLOWCOVERS = m_.FLOWCOVERS;
    p->FLOWPATHS = m_.FLOWPATHS;
    p->GUBCOVERS = m_.GUBCOVERS;
    p->IMPLBD = m_.IMPLBD;
    p->ZEROHALFCUTS = m_.ZEROHALFCUTS;
    p->MCFCUTS = m_.MCFCUTS;
    p->POPULATION_SUBMIP_FREQ = m_.POPULATION_SUBMIP_FREQ;
    p->RINSHEUR = m_.RINSHEUR;
    p->BTTOL = m_.BTTOL;
    p->REPEATPRESOLVE = m_.REPEATPRESOLVE;
    p->RESTART_NODES = m_.RESTART_NODES;
    p->NODELIM = m_.NODELIM;
    p->MIP_ITLIM = m_.MIP_ITLIM;
    p->NODESEL = m_.NODESEL;
    env_->gen->TILIM = tilim_;
    env_->gen->ADVIND = advind_;
  }
  populate_params(const populate_params &) = delete;
  populate_params &operator=(const populate_params &) = delete;
  const mipparams &saved() const { return m_; }
  double tilim() const { return tilim_; }

 private:
  vntenv *env_;
  mipparams m_;
  double tilim_;
  int32_t advind_;
};

// The phase fields of the filter set go back to 0 at the end.
struct phase_reset {
  vntlp *lp;
  ~phase_reset() {
    if (lp->poolfilters) {
      lp->poolfilters->popstep = 0;
      lp->poolfilters->popphase = 0;
    }
  }
};

void clear_final_status(vntlp *lp) {
  if (lp->mip && lp->mip->state) lp->mip->state->finalstatus = 0;
}

int64_t open_nodes(const vntlp *lp) { return lp->mip && lp->mip->state ? lp->mip->state->nodesleft : 0; }

bool has_incumbent(const vntlp *lp) { return mip_problem_has_incumbent(lp); }

// A limit of phase I used up: the status of that limit (with or without an
// incumbent) unless the problem already has it.
void limit_status(vntlp *lp, int with, int without) {
  if (lp->status != with && lp->status != without) lp->status = has_incumbent(lp) ? with : without;
}

int populate(vntenv *env, vntlp *lp) {
  if (int st = prob_complete(env, lp)) return st;
  if (!prob_is_mip(lp) || !lp->lpdata->ctype) return VNTERR_NOT_MIP;
  const int32_t cap = pool_capacity(env);
  if (cap == 0) {
    msg_print(env->warnch, "Warning: the solution pool needs a positive capacity in order to be populated.\n");
    if (lp->poolfilters) lp->poolfilters->popstate = 1;
    return 0;
  }
  if (cap < 0) return 0;
  populate_params saved(env);
  const mipparams &user = saved.saved();
  mipparams *p = env->mip;
  const double tilim = saved.tilim();
  const double start = tilim < kNoTime ? util_time(env) : 0.0;
  solnpool *pool = nullptr;
  if (int st = pool_create_for_problem(&pool, env, lp, POOL_PROBLEM)) return st;
  poolfilterset *set = lp->poolfilters;
  if (!pool || !set) return VNTERR_NO_MEMORY;
  phase_reset reset{lp};
  if (env->gen->ADVIND == 0 && set->popphase != 2) {
    pool_clear(pool, set, 1, env_clock(env));
    pool_reset_counters(pool);
    pool_filters_reset(set);
  }
  const int W = pool->stale;
  // Whether the last search on this problem was a phase II: only its tree
  // holds what is left to enumerate.
  const bool after_phase2 = set->popstate == 2;

  // Which phases run.
  int I = p->SOLNPOOLINTENSITY;
  bool both = false;
  int step = 3;
  if (I == 0) {
    if (set->popstate != -1 && set->popintensity == 1 && env->gen->ADVIND != 0 && W == 0) {
      I = 1;
    } else {
      I = 2;
      step = 2;
    }
  } else {
    step = 2;
  }
  p->SOLNPOOLINTENSITY = I;
  if (step == 2) {
    if (env->gen->ADVIND == 0) {
      pool_clear(pool, set, 1, env_clock(env));
      both = true;
    } else if (W != 0) {
      both = true;
    }
  }
  if (!both) {
    if (set->deleted > 0 || set->popintensity < I) {
      prob_invalidate(env, lp, CHANGE_MIP_SEARCH);
      both = true;
    }
  }
  if (!both) {
    if (nothing_to_find(lp->status)) {
      set->popstate = 1;
      return 0;
    }
    const bool open = open_nodes(lp) > 0, inc = has_incumbent(lp);
    const bool solved = lp->status == VNTMIP_OPTIMAL || lp->status == VNTMIP_OPTIMAL_TOL;
    const int ps = set->popstate;
    if (ps == 2)
      both = false;
    else if (ps == 0)
      both = !((open && inc) || solved) && (I != 1 || pool->count == 0);
    else
      both = !(ps == 1 && solved);
  }
  pool_mark_stale(env, lp, W);

  const int32_t s0 = pool->count, r0 = pool->replaced.load();
  int32_t s1 = s0;
  // The nodes phase I processed in this call.
  int64_t nodes1 = 0;
  if (both) {
    if (p->MIPDISPLAY != 0) msg_print(env->resch, "\nPopulate: phase I \n");
    set->popphase = 1;
    if (int st = VNTmipopt(env, lp)) return -st;
    set->popstate = 1;
    set->popstep = 1;
    if (nothing_to_find(lp->status) || lp->status == VNTMIP_ITER_LIM_INFEAS) return 0;
    clear_final_status(lp);
    nodes1 = lp->mip && lp->mip->state ? lp->mip->state->nodes : 0;
    const int64_t its = lp->mip && lp->mip->state ? lp->mip->state->itcnt : 0;
    if (tilim < kNoTime) {
      const double left = start + tilim - util_time(env);
      if (left <= 0) {
        limit_status(lp, 107, 108);
        return 0;
      }
      env->gen->TILIM = left;
    }
    if (env->gen->DETTILIM < kNoTime) {
      if (const int t = env_check_ticks(env)) {
        if (t != ABORT_DETTIME_LIMIT) return t;
        limit_status(lp, 131, 132);
        return 0;
      }
    }
    if (user.NODELIM < kNoCount) {
      const int64_t left = user.NODELIM - nodes1;
      if (left < 1) {
        limit_status(lp, 105, 106);
        return 0;
      }
      p->NODELIM = left;
    }
    if (user.MIP_ITLIM < kNoCount) {
      const int64_t left = user.MIP_ITLIM - its;
      if (left < 1) {
        limit_status(lp, VNTMIP_ITER_LIM_FEAS, VNTMIP_ITER_LIM_INFEAS);
        return 0;
      }
      p->MIP_ITLIM = left;
    }
    s1 = pool->count;
    if (!(p->POPULATELIM > 2099999999 || s1 - s0 < p->POPULATELIM)) return 0;
  }

  // Phase II.
  if (nothing_to_find(lp->status)) return 0;
  if (lp->status == VNTMIP_OPTIMAL || lp->status == VNTMIP_OPTIMAL_TOL) pool->optimal = 1;
  if (p->MIPDISPLAY != 0) msg_print(env->resch, "\nPopulate: phase II \n");
  set->popphase = 2;
  const bool fresh = I != 1 && (both || !after_phase2);
  if (!fresh && open_nodes(lp) == 0 && I != 1 && lp->mip && lp->mip->state) {
    // Every reachable solution has been enumerated.
    lp->status = p->SOLNPOOLGAP < 1e75 || p->SOLNPOOLAGAP < 1e75 ? VNTMIP_OPTIMAL_POPULATED_TOL
                                                                 : VNTMIP_OPTIMAL_POPULATED;
    set->popstate = 2;
    return 0;
  }
  if (set->popstep == 1) {
    set->popstep = 2;
    if (I == 1) {
      if (pool->names) util_names_set_tag(pool->names, util_names_tag(pool->names) + (s0 - s1));
    } else {
      // Phase II searches again from the root: what phase I found is
      // found again and counted once.
      const int32_t before = pool->count;
      pool_delete_range_locked(pool, set, s0, pool->count - 1, 0, env_clock(env));
      if (pool->names) util_names_set_tag(pool->names, util_names_tag(pool->names) + (s0 - before));
      pool->replaced = r0;
    }
  }
  if (fresh) {
    // A search that was not a phase II closed the nodes phase II must
    // visit: it starts again from the root, with the pool-gap pruning.
    prob_invalidate(env, lp, CHANGE_MIP_SEARCH);
  }
  clear_final_status(lp);
  p->RESTART_NODES = -1;
  p->REPEATPRESOLVE = 0;
  p->DISJCUTS = p->FRACCUTS = p->MIRCUTS = p->CLIQUES = p->COVERS = p->FLOWCOVERS = -1;
  p->FLOWPATHS = p->GUBCOVERS = p->IMPLBD = p->ZEROHALFCUTS = p->MCFCUTS = -1;
  if (p->NODESEL == 1) p->NODESEL = 4;
  if (p->BTTOL == 0.9999) p->BTTOL = 0.1;
  if (I == 1) {
    p->POPULATION_SUBMIP_FREQ = 1;
    p->RINSHEUR = 1;
  }
  {
    // A search that phase II starts afresh counts on from phase I's nodes,
    // and the call's node count is that of both phases; a search that goes
    // on with phase I's tree counts on by itself.
    carry_scope carry(lp, nodes1);
    if (int st = VNTmipopt(env, lp)) return -st;
    if (carry.taken()) {
      // Into the state of the problem searched (the reduced problem while
      // its record stays, so that a later call continuing it counts on
      // from both phases) and into lp's results.
      vntlp *w = lp->presolve && lp->presolve->reduced ? lp->presolve->reduced : lp;
      if (w->mip && w->mip->state) mip_state_fold_pass(w->mip->state, nodes1, 0);
      if (w != lp && lp->mip && lp->mip->state) lp->mip->state->nodes += nodes1;
    }
  }
  set->popstate = 2;
  if (has_incumbent(lp)) {
    const int sen = VNTgetobjsen(env, lp);
    double v = 0, b = 0;
    if (int st = VNTgetobjval(env, lp, &v)) return -st;
    if (int st = VNTgetbestobjval(env, lp, &b)) return -st;
    v *= sen;
    b *= sen;
    if (v - b <= user.EPAGAP * 1.0000000000001 || v - b <= (std::fabs(v) + 1e-10) * user.EPGAP) pool->optimal = 1;
  }
  return 0;
}

}  // namespace

int64_t mip_populate_take_carried_nodes(const vntlp *lp) {
  for (const vntlp *q = lp; q; q = q->poolorigin)
    if (q->road.popcarry) {
      q->road.poptaken = 1;
      return q->road.popnodes;
    }
  return 0;
}

extern "C" int VNTpopulate(VNTENVptr env, VNTLPptr lp) {
  api_frame f(env);
  vntlp *q = lp;
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  if (int st = cb_refuse_busy(env, q)) return f.ret(st);
  return f.run([&] {
    cb_busy_scope busy(env, q);
    // One limit frame around both phases: the optimizations inside inherit
    // its deadline and tick budget, so the user's time limits cover the
    // whole call.
    if (int st = env_push_limits(env)) return st;
    struct frame_pop {
      vntenv *env;
      ~frame_pop() { env_pop_limits(env); }
    } pop{env};
    return populate(env, q);
  });
}
