// The presolve road of the MIP driver and the resumed search.
//
// Road: MIP presolve (through the driver hooks) before the root, the search
// on the reduced MIP, and the map back of its incumbent, pool solutions,
// counts and best bound into the user's problem. The reduced problem keeps
// its solver state while its status is not final, so that the next call
// continues its search; a proven result frees the record.
#include "mip/mip_road.h"

#include <atomic>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_optimize.h"
#include "mip/mip_pool.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_tree.h"
#include "presolve/pre.h"
#include "presolve/pre_outcome.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"

namespace {

std::atomic<const mipdriverhooks *> g_driver_hooks{nullptr};
thread_local int t_last_presolved = 0;

bool is_outcome(int st) { return st == 1101 || st == 1117 || st == 1118; }

// A fresh solver state on q for the results of the road.
int fresh_state(vntenv *env, vntlp *q) {
  int st = 0;
  if (!mipdata_ensure(env, q, &st)) return st ? st : 1001;
  return mipdata_state_reset(env, q, nullptr);
}

// Runs the search on the reduced problem and closes it as the driver closes
// a search of its own. *redstat receives the reduced problem's MIP status.
int solve_reduced(vntenv *env, vntlp *red, double start, mip_sequence_fn seq, int *redstat) {
  int stale = 0;
  *redstat = 0;
  int st = seq(env, red, start, redstat, &stale);
  red->status = *redstat;
  return mip_search_close(env, red, st, *redstat, stale);
}

}  // namespace

void mip_install_driver_hooks(const mipdriverhooks *h) { g_driver_hooks.store(h); }
const mipdriverhooks *mip_driver_hooks() { return g_driver_hooks.load(); }
int mip_road_last_presolved() { return t_last_presolved; }

int mip_search_close(vntenv *env, vntlp *q, int st, int mipstat, int poolstale) {
  // The search pool's solutions go back to the problem's pool on every path.
  if (int pst = mip_pool_end(env, q, q->mip ? q->mip->state : nullptr, poolstale); pst && !st) st = pst;
  if (q->mip && q->mip->state) {
    mipstate *state = q->mip->state;
    if (mip_status_is_final(mipstat)) state->finalstatus = mipstat;
    // The search context and the packing layout go; state, tree, incumbent
    // and counts stay for the queries and for a resumed search.
    mipdata_searchctx_free(&q->mip->searchctx, q->lpdata->ncolsext, env_clock(env));
    mipdata_packlayout_free(&q->mip->packlayout);
  }
  return st;
}

int mip_road_solve(vntenv *env, vntlp *lp, double start, mip_sequence_fn seq, int *mipstat, int *poolstale) {
  t_last_presolved = 0;
  const mipdriverhooks *h = mip_driver_hooks();
  // A record kept from an earlier call is resumed; otherwise presolve runs
  // unless switched off or an advanced start brings a basis.
  const bool kept = h && env->gen->ADVIND != 0 && lp->presolve && lp->presolve->reduced &&
                    prob_is_mip(lp->presolve->reduced);
  if (lp->presolve && !kept) pre_free_presolve(env, lp);
  const bool wanted =
      h && !kept && env->gen->PREIND != 0 && !(env->gen->ADVIND != 0 && prob_has_basis(lp));
  if (!kept && !wanted) return seq(env, lp, start, mipstat, poolstale);

  int st = fresh_state(env, lp);
  if (st) return st;
  mipstate *state = lp->mip->state;
  if ((st = mip_pool_begin(env, lp, state, poolstale))) return st;
  const int32_t reduce = env->gen->REDUCE;
  if (wanted) {
    // Presolve mode: always a reduced problem when restarts or probing may
    // presolve it again.
    const int repeat = env->mip->REPEATPRESOLVE == -1
                           ? (env->mip->MIPEMPHASIS == 3 ? 3 : env->mip->MIPEMPHASIS == 2 ? 2 : -1)
                           : env->mip->REPEATPRESOLVE;
    const int mode = env->mip->PROBE >= 2 || env->mip->h2116 >= 0 || env->mip->MIPEMPHASIS == 3 || repeat > 0;
    const double t0 = util_time(env);
    st = h->presolve(env, lp, mode);
    t_last_presolved = 1;
    if (env->gen->h1043 && env->mip->MIPDISPLAY)
      msg_print(env->resch, "Presolve time = %7.2f sec.\n", util_time(env) - t0);
    if (is_outcome(st)) {
      // Presolve proved the model infeasible or unbounded.
      lp->status = 119;
      if (pre_outcome_to_mip_status(lp, st, env_clock(env)) == 0) {
        *mipstat = lp->status;
        return 0;
      }
    }
    if (st) return st;
    // Nothing reduced: the record is gone and the problem is searched itself.
    if (!lp->presolve) return seq(env, lp, start, mipstat, poolstale);
  }
  vntlp *red = lp->presolve->reduced;
  int mapped = 101;
  if (red) {
    prob_unscale(env, red);
    int redstat = 0;
    st = solve_reduced(env, red, start, seq, &redstat);
    if (st) return st;
    mapped = redstat;
    // Dual reductions may have removed every feasible point of an unbounded
    // model, and primal ones every improving ray of an infeasible one.
    if (reduce > 1 && mapped == 103) mapped = 119;
    if ((reduce & 1) && mapped == 118) mapped = 119;
  }
  st = h->unpresolve(env, lp);
  if (st == 1117) {
    mapped = 103;
    st = 0;
  }
  if (st) return st;
  lp->status = mapped;
  if (mapped == 119) {
    // Infeasible or unbounded: decided by an incumbent or an open direction.
    pre_outcome_to_mip_status(lp, 1101, env_clock(env));
    mapped = lp->status;
  }
  if (mapped == 117 && mip_problem_has_incumbent(lp)) mapped = 116;
  // A proven result needs the record no more; otherwise it stays so that the
  // next call continues the reduced search.
  if (!red || (mip_status_is_final(mapped) && env->mip->h2112 != 0 && env->mip->h2114 == 0))
    pre_free_presolve(env, lp);
  *mipstat = mapped;
  return 0;
}

// ---- resume ----------------------------------------------------------------------

bool mip_search_can_resume(const vntlp *lp) {
  if (!lp->mip || !lp->mip->state) return false;
  const mipstate *s = lp->mip->state;
  if (s->rootnfrac < 0 || s->finalstatus != 0 || !s->tree) return false;
  return !mip_tree_is_empty(static_cast<const miptree *>(s->tree));
}

int mip_search_keep_node(vntenv *env, mipstate *state, void **node) {
  if (!*node) return 0;
  mipnode *n = static_cast<mipnode *>(*node);
  miptree *t = mip_state_tree(state);
  if (!t || n->state != 'T') {
    mip_node_done(env, state, &n, 6);
    *node = nullptr;
    return 0;
  }
  int st = mip_tree_pending_add(env, state, t, &n);
  if (n) mip_node_done(env, state, &n, 6);
  *node = nullptr;
  if (!st) st = mip_tree_pending_flush(env, state, t);
  return st;
}
