// The single-worker node loop and the branch-and-cut entry.
#include <algorithm>

#include "base/env.h"
#include "base/err.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_conflict.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_nodepack.h"
#include "mip/mip_nodeprop.h"
#include "mip/mip_prop.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "problem/prob_lp.h"

namespace {

// Sets up the records the loop needs that the root did not make: the node
// tree and the packing layout.
int prepare(vntenv *env, vntlp *lp) {
  mipdata *mip = lp->mip;
  mipstate *state = mip->state;
  mipsearchctx *ctx = mip->searchctx;
  if (!state->tree) {
    miptree *t = nullptr;
    const int st = mip_tree_create(env, &t, 0, ctx->nodesel, ctx->varsel, env->gen->WORKMEM, env->mip->TRELIM);
    state->tree = t;
    if (st) return st;
  } else if (int st = mip_tree_update_params(env, state, mip_state_tree(state), ctx->nodesel, ctx->varsel,
                                             env->gen->WORKMEM, env->mip->TRELIM, env->mip->BBINTERVAL)) {
    return st;
  }
  if (int st = mip_tree_set_nodefiles(env, mip_state_tree(state), ctx->nodefileind, env->gen->WORKDIR)) return st;
  // With pruning on, an incumbent found anywhere during the search applies
  // the incumbent bound table on the problem searched.
  if (state->incumbent && env->mip->OPTIMALITY_REDUCTIONS != 0) mip_incumbent_link_problem(state->incumbent, lp);
  if (!mip->packlayout) {
    if (int st = mipdata_packlayout_create(lp)) return st;
    if (int st = mip_packlayout_build(env, lp, mip->packlayout)) {
      // A layout half built must not be taken for a built one later.
      mipdata_packlayout_free(&mip->packlayout);
      return st;
    }
  }
  // Node propagation reads the row-wise copy and its row impacts.
  if (int st = mipbr_prop_setup(env, lp, state)) return st;
  if (int st = mipbr_propagation_reset(env, lp, state, ctx)) return st;
  if (int st = mipbr_conflicts_setup(env, lp, state, ctx)) return st;
  if (ctx->node_stride < 1) ctx->node_stride = 1;
  if (ctx->next_node_number < 1) ctx->next_node_number = 1;
  return 0;
}

// The end of the worker: the current node goes back to the worker record
// packed, every other held node into the tree.
int hand_back(vntenv *env, mipworkctx *w, mipnode **slot, int status) {
  mipstate *state = w->state;
  mipdata *mip = w->lp->mip;
  if (state->incumbent && mip_incumbent_exists(state->incumbent) && env->mip->KEEP_CUTOFF_NODES == 0)
    mip_nodeslots_prune(env, &w->held, state, mip_cutoff(state->incumbent));
  miptree *tree = mip_state_tree(state);
  mipnode *cur = mip_nodeslots_take_current(&w->held);
  for (int i = 0; i < MIP_HELD_SLOTS; ++i) {
    mipnode *n = mip_nodeslots_take(&w->held, i);
    if (!n) continue;
    if (n->state == 'T') {
      if (int st = mip_tree_pending_add(env, state, tree, &n); st && !is_error(status)) status = st;
    }
    if (n) mip_node_done(env, state, &n, MIPNODE_DISCARDED);
  }
  if (int st = mip_tree_pending_flush(env, state, tree); st && !is_error(status)) status = st;
  if (cur && cur->state != 'T') {
    const int st = mip_node_pack(env, w->nodelp, mip, w->lp->lpdata->ctype, w->lp->lpdata->sos, cur,
                                 mip->searchctx->bdchg_a, mip_node_localcuts(cur), nullptr, 0);
    if (st && !is_error(status)) status = st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    if (cur->state != 'T') mip_node_done(env, state, &cur, MIPNODE_DISCARDED);
  }
  *slot = cur;
  return status;
}

double incumbent_obj(const mipstate *s) {
  return s->incumbent && mip_incumbent_exists(s->incumbent) ? mip_incumbent_objective(s->incumbent) : 1e75;
}

}  // namespace

void mip_worker_node_loop(vntenv *env, mipworker *wk) {
  vntlp *lp = wk->lp;
  mipstate *state = wk->state;
  mipsearchctx *ctx = lp->mip->searchctx;
  miptree *tree = mip_state_tree(state);
  wk->synctime = 0;
  if (*wk->stop) {
    wk->status = 0;
    return;
  }
  mipworkctx w = mip_workctx_make(lp, lp->companion, state, ctx);
  mip_nodeslots_reset(&w.held, wk->node);
  // A node still unpacked describes the node LP as it is (the root).
  w.loaded = wk->node && wk->node->state != 'T';
  if (wk->node) w.snaps[MIP_HELD_A] = mipslotsnap{wk->node->niinf, wk->node->siinf, wk->node->bound, wk->node->objval};
  wk->node = nullptr;
  int status = 0;
  while (!*wk->stop) {
    if (state->incumbent && mip_incumbent_exists(state->incumbent) && env->mip->KEEP_CUTOFF_NODES == 0)
      mip_nodeslots_prune(env, &w.held, state, mip_cutoff(state->incumbent));
    // Local bound of the worker.
    double b = std::min(incumbent_obj(state), mip_tree_best_bound(tree));
    for (mipnode *n : w.held.slots)
      if (n) b = std::min(b, n->bound);
    if (state->bestbd) mip_bestbound_set(state->bestbd, 0, mip_state_tracked_bound(state, b));
    // One worker: no limits on the batch, except one node at a time while
    // the hidden heuristic frequency asks for it.
    w.batch = mipnodebatch{-1, -1, -1, ~uint64_t{0}, -1};
    if (ctx->heur_freq_hidden == 1) w.batch.take = w.batch.nodecap = 1;
    status = mip_node_process(env, &w);
    const bool due = status == MIP_RESTART_CHECK_DUE;
    if (due) status = 0;
    int64_t held = 0;
    for (mipnode *n : w.held.slots) held += n != nullptr;
    state->nodesleft = mip_tree_open_count(tree) + held;
    // The restart decision (worker 0), once a check is due.
    if (!status && !w.stop && (due || (state->runrec.restartmark > 0 && state->nodes >= state->runrec.restartmark)))
      status = mip_restart_check(env, lp, state, ctx, &w.held);
    if (status || w.stop) *wk->stop = 1;
    // Idle test of one worker: no node held and none in the tree.
    if (held == 0 && mip_tree_is_empty(tree)) *wk->stop = 1;
  }
  wk->status = hand_back(env, &w, &wk->node, status);
}

int mip_bc_worker_count(const vntenv *env, const vntlp *lp, int *mode) {
  *mode = -1;
  const mipsearchctx *ctx = lp && lp->mip ? lp->mip->searchctx : nullptr;
  if (!ctx || ctx->nthreads <= 1 || !env->member || (lp->companion && lp->companion->nodeqcp)) return 1;
  // The MIP threads of the count rule (by default min(processors, 32), one
  // with control callbacks), as far as the team has the members.
  const int n = int(std::min<int64_t>(ctx->nthreads, thr_team_spare(env) + 1));
  if (n > 1) *mode = ctx->parallel_mode == 1 ? 1 : -1;
  return n > 1 ? n : 1;
}

int mip_bc_run_workers(vntenv *env, vntlp *caller, vntlp *lp, mipnode **rootslot) {
  mipdata *mip = lp->mip;
  mipstate *state = mip->state;
  mipsearchctx *ctx = mip->searchctx;
  int mode = -1;
  const int n = mip_bc_worker_count(env, lp, &mode);
  // With no node open (the root decided before the tree) there is nothing
  // to hand the workers: their copies, child environments and passes would
  // cost a short run more than its whole tree (gen, mod010 and gr4x6 about
  // 2 ms on four threads), and the one worker's loop ends at once. The
  // summary still names the threads the search had.
  const bool open = *rootslot || mip_tree_open_count(mip_state_tree(state)) > 0;
  if (n > 1 && open) return mip_bc_run_parallel(env, caller, lp, rootslot, n, mode == 1 ? 1 : 0);
  const double t0 = util_time(env);
  int stop = 0;
  mipworker wk{};
  wk.env = env;
  wk.caller = caller;
  wk.lp = lp;
  wk.state = state;
  wk.stop = &stop;
  wk.index = 0;
  wk.count = 1;
  wk.node = *rootslot;
  *rootslot = nullptr;
  if (auto *log = static_cast<nodeloghandle *>(state->nodelog)) mip_nodelog_begin(log, state, 0, 0);
  const mipnodelpclock lp0 = state->lpclock;
  const int64_t nodes0 = state->nodes;
  const uint64_t ticks0 = env_clock(env)->count;
  const double w0 = util_wall_time(), c0 = util_thread_cpu_time();
  mip_worker_node_loop(env, &wk);
  {
    // One worker: all of its time is node processing.
    mipworkerprofile &p = state->runrec.prof[0];
    p.nodeproc += util_wall_time() - w0;
    p.nodecpu += util_thread_cpu_time() - c0;
    mip_profile_add_lpclock(&p, lp0, state->lpclock);
    p.procticks += env_clock(env)->count - ticks0;
    p.nodes += state->nodes - nodes0;
    p.passes += 1;
    state->runrec.profworkers = std::max<int32_t>(state->runrec.profworkers, 1);
  }
  miptree *tree = mip_state_tree(state);
  int status = wk.status;
  // The node the worker handed back returns to the caller.
  *rootslot = wk.node;
  state->nodesleft = mip_tree_open_count(tree) + (wk.node ? 1 : 0);
  if (state->bestbd) {
    double b = std::min(mip_tree_best_bound(tree), incumbent_obj(state));
    if (wk.node) b = std::min(b, wk.node->bound);
    mip_bestbound_set(state->bestbd, 0, mip_state_tracked_bound(state, b));
    ctx->node_bound = mip_bestbound_min(state->bestbd);
  }
  mip_runrecord_add_bc_time(&state->runrec, n, util_time(env) - t0, wk.synctime, 0.0);
  mip_children_free(&ctx->children, ctx->nchildren, env_clock(env));
  ctx->nchildren = 0;
  return status;
}

int mip_branch_and_cut(vntenv *env, vntlp *lp, mipnode **root) {
  if (!lp || !lp->mip || !lp->mip->state || !lp->mip->searchctx || !lp->companion) return VNTERR_NO_PROBLEM;
  if (int st = prepare(env, lp)) return st;
  return mip_bc_run_workers(env, lp, lp, root);
}
