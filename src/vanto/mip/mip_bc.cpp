// The single-worker node loop and the branch-and-cut entry.
#include <algorithm>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodepack.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "problem/prob_lp.h"

namespace {

// Codes from -999 to 999 are not errors, so hand_back may overwrite them with a later failure,
// while a first real error is kept.
bool is_error(int st) { return st >= 1000 || st <= -1000; }

// Sets up the records the loop needs that the root did not make: the node
// tree and the packing layout.
int prepare(vntenv *env, vntlp *lp) {
  mipdata *mip = lp->mip;
  mipstate *state = mip->state;
  mipsearchctx *ctx = mip->searchctx;
  if (!state->tree) {
    miptree *t = nullptr;
    const int st = mip_tree_create(env, &t, 0, ctx->nodesel, ctx->varsel, env->gen->WORKMEM, env->mip->TRELIM);
    // Stored before the status check, so whatever the create call left in t stays reachable
    // through state.
    state->tree = t;
    if (st) return st;
  } else if (int st = mip_tree_update_params(env, state, mip_state_tree(state), ctx->nodesel, ctx->varsel,
                                             env->mip->BBINTERVAL)) {
    return st;
  }
  if (!mip->packlayout) {
    if (int st = mipdata_packlayout_create(lp)) return st;
    if (int st = mip_packlayout_build(env, lp, mip->packlayout)) return st;
  }
  // Only values below 1 are raised; numbering that is already under way continues.
  if (ctx->node_stride < 1) ctx->node_stride = 1;
  if (ctx->next_node_number < 1) ctx->next_node_number = 1;
  return 0;
}

// The end of the worker: the current node goes back to the caller packed,
// every other held node into the tree.
int hand_back(vntenv *env, mipworkctx *w, mipnode **root, int status) {
  mipstate *state = w->state;
  mipdata *mip = w->lp->mip;
  // Pruning comes first, so that nodes the incumbent already cuts off are not moved into the tree.
  if (state->incumbent && mip_incumbent_exists(state->incumbent) && env->mip->h2114 == 0)
    mip_nodeslots_prune(env, &w->held, state, mip_cutoff(state->incumbent));
  miptree *tree = mip_state_tree(state);
  // Taken out before the loop, which would otherwise treat the current node like the other held
  // ones.
  mipnode *cur = mip_nodeslots_take_current(&w->held);
  for (int i = 0; i < 6; ++i) {
    mipnode *n = mip_nodeslots_take(&w->held, i);
    if (!n) continue;
    // Only nodes in state 'T' go to the tree; any other held node is released below.
    if (n->state == 'T') {
      if (int st = mip_tree_pending_add(env, state, tree, &n); st && !is_error(status)) status = st;
    }
    if (n) mip_node_done(env, state, &n, 6);
  }
  // Must precede the open count and best bound below, which are read from the tree.
  if (int st = mip_tree_pending_flush(env, state, tree); st && !is_error(status)) status = st;
  // A node not yet in state 'T' still depends on the node LP, so it is packed before the caller
  // gets it.
  if (cur && cur->state != 'T') {
    const int st = mip_node_pack(env, w->nodelp, mip, w->lp->lpdata->ctype, w->lp->lpdata->sos, cur,
                                 mip->searchctx->bdchg_a, nullptr, nullptr, 0);
    if (st && !is_error(status)) status = st == 1001 ? 9012 : st;
    if (cur->state != 'T') mip_node_done(env, state, &cur, 6);
  }
  *root = cur;
  state->nodesleft = mip_tree_open_count(tree) + (cur ? 1 : 0);
  if (state->bestbd) {
    // The bound is the least of the tree's, the incumbent's and the current node's: 12, 15 and 10
    // give 10. Without an incumbent record, 1e75 drops out of the minimum.
    double b = std::min(mip_tree_best_bound(tree), state->incumbent ? mip_incumbent_objective(state->incumbent) : 1e75);
    if (cur) b = std::min(b, cur->bound);
    mip_bestbound_set(state->bestbd, 0, b);
  }
  return status;
}

}  // namespace

// Takes over *root and on return stores there the node still in hand, or null. The early error
// returns leave *root untouched.
int mip_branch_and_cut(vntenv *env, vntlp *lp, mipnode **root) {
  if (!lp || !lp->mip || !lp->mip->state || !lp->mip->searchctx || !lp->companion) return 1009;
  mipdata *mip = lp->mip;
  mipstate *state = mip->state;
  mipsearchctx *ctx = mip->searchctx;
  if (int st = prepare(env, lp)) return st;
  mipworkctx w{};
  w.lp = lp;
  w.nodelp = lp->companion;
  w.state = state;
  w.batch = mipnodebatch{-1, -1, -1, ~uint64_t{0}, -1};
  w.itstart = ctx->lp.itstart;
  w.nodestart = ctx->nodes_at_start;
  mip_nodeslots_reset(&w.held, *root);
  // A node still unpacked describes the node LP as it is (the root).
  w.loaded = *root && (*root)->state != 'T';
  if (*root) w.snaps[0] = mipslotsnap{(*root)->niinf, (*root)->siinf, (*root)->bound, (*root)->objval};
  *root = nullptr;
  int status = 0;
  miptree *tree = mip_state_tree(state);
  while (!status) {
    if (state->incumbent && mip_incumbent_exists(state->incumbent) && env->mip->h2114 == 0)
      mip_nodeslots_prune(env, &w.held, state, mip_cutoff(state->incumbent));
    status = mip_node_process(env, &w);
    // Status 202 does not end the search; the loop carries on as after 0.
    if (status == 202) status = 0;
    if (status) break;
    if (!mip_nodeslots_current(&w.held) && mip_tree_is_empty(tree)) break;
  }
  // Runs however the loop ended, errors included, so held nodes are always stored or released. Its
  // result replaces status, since handing back can fail too.
  const int hb = hand_back(env, &w, root, status);
  mip_children_free(&ctx->children, ctx->nchildren, env_clock(env));
  ctx->nchildren = 0;
  return hb;
}
