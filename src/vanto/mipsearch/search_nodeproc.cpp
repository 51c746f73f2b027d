// Node LP loading, the classification of a node LP, the stop tests, node
// processing and the next-node choice of one worker.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "factor/lu_record.h"
#include "genc/genc_kinds.h"
#include "genc/ind_search.h"
#include "genc/mipext_branch.h"
#include "genc/mipext_lazy.h"
#include "heur/heur_periodic.h"
#include "lp/lpopt_resolve.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_branch.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_conflict.h"
#include "mip/mip_cutloop.h"
#include "mip/mip_data.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_localrows.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_nodeoutcome.h"
#include "mip/mip_nodepack.h"
#include "mip/mip_nodeprop.h"
#include "mip/mip_pool.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_rcfix.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_sos.h"
#include "mip/mip_sosbranch.h"
#include "mip/mip_sospseudo.h"
#include "mip/mip_sosscore.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "mip/mip_usercb.h"
#include "mippre/mippre_infeascut.h"
#include "mipsearch/search_cutloop.h"
#include "mipsearch/search_nocand.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// The wall seconds and ticks of one part of node processing, added to the
// node clock of the state at the end of the scope (the search profile).
class part_clock {
 public:
  part_clock(vntenv *env, double *seconds, uint64_t *ticks)
      : clock_(env_clock(env)),
        seconds_(seconds),
        ticks_(ticks),
        t0_(util_wall_time()),
        k0_(clock_ ? clock_->count : 0) {}
  ~part_clock() {
    *seconds_ += util_wall_time() - t0_;
    if (clock_) *ticks_ += clock_->count - k0_;
  }
  part_clock(const part_clock &) = delete;
  part_clock &operator=(const part_clock &) = delete;

 private:
  const detclock *clock_;
  double *seconds_;
  uint64_t *ticks_;
  double t0_;
  uint64_t k0_;
};

constexpr double kNone = 1e75;

// SOS members at most this far from 0 count as zero.
constexpr double kSosZero = 1e-9;

// The end of a node whose LP could not be solved nor the node split: the
// stop of a limit reached on the way, else 3019.
int unsolved_node_end(vntenv *env, const vntlp *nodelp) {
  const int stop = mip_unsolved_stop(env, nodelp);
  return stop ? stop : VNTERR_SUBPROB_SOLVE;
}

// Under the pool-gap pruning (hidden 2113) a node whose integral LP solution
// lies beyond the pool's gap of the incumbent holds nothing the pool keeps:
// the no-candidate step leaves it, and it is closed.
bool pool_gap_left(const vntenv *env, const mipstate *state, const mipsearchctx *ctx) {
  return env->mip->CONTINUE_AT_SOLUTIONS == 1 && state->incumbent &&
         mip_incumbent_pool_gap_bound(state->incumbent) < ctx->node_objval;
}

// The current node's bound has reached the search's cutoff: nothing below
// the node beats the incumbent by the gaps' allowance, and it is closed.
bool node_at_cutoff(const mipstate *s, const mipsearchctx *ctx) {
  return mip_bound_at_cutoff(ctx->node_bound, mip_state_cutoff(s));
}

// A node that reaches the branching without a candidate (its LP unsolved,
// its integral point refused by the incumbent store or left to process
// further, or a fractional outcome without a fractional column) is split
// by mipbr_node_no_candidates on an unfixed integer column, an open SOS
// set or an undecided indicator constraint of lp into *nch children, or
// closed (*nch 0). When nothing splits and the node is not done, an
// unsolved one ends the search with the stop of a limit reached on the
// way, else 3019; an integral one is closed when it lies beyond the pool's
// gap, else ends it with 3019. 0 or that status (memory as 9012).
enum class nocand { unsolved, integral };
int split_open_node(vntenv *env, mipstate *state, const vntlp *lp, vntlp *nodelp, mipsearchctx *ctx, const char *ctype,
                    const sosdata *sos, nocand kind, int nodestatus, int32_t *nch) {
  // A node without a judged LP whose known bound has reached the cutoff is
  // closed: its children would be pruned as they are made.
  if (kind == nocand::unsolved && node_at_cutoff(state, ctx)) {
    *nch = 0;
    return 0;
  }
  int ns = nodestatus;
  int st = mipbr_node_no_candidates(env, state, lp, nodelp, ctx, ctype, sos, 0, &ns, &ctx->children, &ctx->nchildren,
                                    nch);
  const bool open = !st && *nch == 0 && ns != MIP_NODE_FINISHED;
  if (kind == nocand::unsolved && (st == VNTERR_SUBPROB_SOLVE || open)) st = unsolved_node_end(env, nodelp);
  if (kind == nocand::integral && open && !pool_gap_left(env, state, ctx)) st = VNTERR_SUBPROB_SOLVE;
  return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
}

double incumbent_obj(const mipstate *s) {
  return s->incumbent && mip_incumbent_exists(s->incumbent) ? mip_incumbent_objective(s->incumbent) : kNone;
}
bool has_incumbent(const mipstate *s) { return s->incumbent && mip_incumbent_exists(s->incumbent); }

// In an opportunistic parallel search the state admits into its own slot of
// the shared incumbent store. The slot goes to the main record at once, so
// that the pruning that follows a find and every other worker's next node
// see the new cutoff; then the state takes up the main record (its own
// find or another worker's): keys, incumbent bound fixings, its tree.
void share_incumbent(vntenv *env, mipstate *state, vntlp *lp, mipsearchctx *ctx) {
  incumbentstore *s = state->incumbent;
  if (!s || !s->slots) return;
  mip_incumbent_take_slot(s, env, state->incslot, &ctx->tilim);
  mip_incumbent_follow(s, env, state, lp);
}

// Restores one column's bounds from the global vectors.
void restore_column(vntenv *env, vntlp *lp, int32_t j, char kind, const double *glb, const double *gub) {
  if (kind == 'L' || kind == 'B') {
    const char k = 'L';
    mip_lp_set_bound_list(env, lp, 1, &j, &k, &glb[j]);
  }
  if (kind == 'U' || kind == 'B') {
    const char k = 'U';
    mip_lp_set_bound_list(env, lp, 1, &j, &k, &gub[j]);
  }
}

// The search's best bound: incumbent, tree and held nodes.
double search_best_bound(const mipworkctx *w) {
  double b = std::min(incumbent_obj(w->state), mip_tree_best_bound(mip_state_tree(w->state)));
  for (mipnode *n : w->held.slots)
    if (n) b = std::min(b, n->bound);
  return b;
}

void update_tracker(mipworkctx *w) {
  if (w->state->bestbd) mip_bestbound_set(w->state->bestbd, 0, mip_state_tracked_bound(w->state, search_best_bound(w)));
}

int64_t held_count(const mipnodeslots *h) {
  int64_t c = 0;
  for (mipnode *n : h->slots) c += n != nullptr;
  return c;
}

// Gives a held node to the pending row, packed with the context's lists
// when it is still unpacked (its changes are those the node LP holds).
int give_up(vntenv *env, mipworkctx *w, int slot) {
  mipnode *n = mip_nodeslots_take(&w->held, slot);
  if (!n) return 0;
  mipdata *mip = w->lp->mip;
  if (n->state != 'T') {
    if (int st = mip_node_pack(env, w->nodelp, mip, w->lp->lpdata->ctype, w->lp->lpdata->sos, n,
                               mip->searchctx->bdchg_a, mip_node_localcuts(n), nullptr, 0)) {
      mip_nodeslots_put(&w->held, slot, n);
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    }
  }
  miptree *t = mip_state_tree(w->state);
  if (int st = mip_tree_pending_add(env, w->state, t, &n)) {
    mip_nodeslots_put(&w->held, slot, n);
    return st;
  }
  return 0;
}

void move_slot(mipnodeslots *h, int from, int to) {
  mipnode *n = mip_nodeslots_take(h, from);
  if (n) mip_nodeslots_put(h, to, n);
}

}  // namespace

int mip_node_load_lp(vntenv *env, vntlp *nodelp, mipdata *mip, const char *ctype, const double *glb, const double *gub,
                     int32_t nrows, mipnode *node) {
  (void)nrows;
  mipsearchctx *ctx = mip->searchctx;
  detclock *clock = env_clock(env);
  bdchglist *a = ctx->bdchg_a;
  for (int32_t i = 0; i < a->length; ++i) restore_column(env, nodelp, a->cols[i], a->kinds[i], glb, gub);
  detclock_charge(clock, 2 * uint64_t(a->length) + 1);
  a->length = 0;
  // The local rows the node does not share with the loaded one leave
  // before its basis is installed; its further rows enter at the end.
  if (int st = mip_localrows_swap(env, mip->state, nodelp, node, 0)) return st;
  if (!node) {
    prob_invalidate(env, nodelp, CHANGE_NODE_BOUNDS);
    prob_clear_status(nodelp);
    return 0;
  }
  const bool packed = node->state == 'T';
  if (packed) {
    if (int st = mip_node_unpack(env, nodelp, mip, ctype, node, 0)) return st;
  } else if (int st = mip_node_apply_branch(a, node, ctype, clock)) {
    return st;
  }
  // Entries the global bounds already imply are dropped.
  int32_t k = 0;
  for (int32_t i = 0; i < a->length; ++i) {
    const int32_t j = a->cols[i];
    char kind = a->kinds[i];
    const double v = a->vals[i];
    if (kind == 'L' && v < glb[j]) continue;
    if (kind == 'U' && v > gub[j]) continue;
    if (kind == 'B' && v > glb[j] && v > gub[j])
      kind = 'L';
    else if (kind == 'B' && v < glb[j] && v < gub[j])
      kind = 'U';
    a->cols[k] = j;
    a->kinds[k] = kind;
    a->vals[k++] = v;
  }
  a->length = k;
  if (k > 0) mip_lp_apply_bdchg_list(env, nodelp, a);
  mip_bdchg_clear(ctx->bdchg_c);
  return mip_localrows_swap(env, mip->state, nodelp, node, packed ? 2 : 1);
}

mipworkctx mip_workctx_make(vntlp *lp, vntlp *nodelp, mipstate *state, const mipsearchctx *ctx) {
  mipworkctx w{};
  w.lp = lp;
  w.nodelp = nodelp;
  w.state = state;
  w.nodestart = ctx->nodes_at_start;
  mip_nodeslots_reset(&w.held, nullptr);
  return w;
}

int mip_search_stop_test(vntenv *env, mipworkctx *w) {
  mipstate *state = w->state;
  mipsearchctx *ctx = w->lp->mip->searchctx;
  // 1. The MIP callback, and on the thread of the informational callback
  // that one too, with the search's progress (wherefrom 101).
  if (env->mip && (env->mip->mipcb.func || env->mip->infocb.func) && env_progress_reaches_user(env)) {
    const mipusercbhooks *h = mip_usercb_hooks();
    int maxthread = 0;
    env_root(env, &maxthread);
    if (h && h->progress && h->progress(env, w->lp, w->nodelp, maxthread == 0 ? 1 : 0))
      return env_abort_to_mip_status(ABORT_USER);
  }
  if (int a = env_check_abort(env)) return env_abort_to_mip_status(a);
  if (int p = mip_populate_limit_status(env, state)) return p;
  const bool inc = has_incumbent(state);
  const double root = state->rootobj < kNone ? state->rootobj : -kNone;
  const double own = state->bestbd ? mip_bestbound_min_own(state->bestbd) : -kNone;
  // Both bounds are raised to the one carried in from earlier passes.
  const double B = mip_state_tracked_bound(state, std::max(root, own));
  double thr = 0;
  if (!mip_bound_can_improve(env, state, B, &thr)) {
    const double B2 = mip_state_tracked_bound(state, std::max(root, state->bestbd ? mip_bestbound_min(state->bestbd)
                                                                                  : -kNone));
    if ((B2 != B || std::isnan(B2)) && mip_bound_can_improve(env, state, B2, &thr)) return MIP_LOOK_AGAIN;
    return mip_populate_end_status(env, B2 == incumbent_obj(state) ? VNTMIP_OPTIMAL : VNTMIP_OPTIMAL_TOL);
  }
  if (state->stats && !mip_populate_phase(env)) {
    // The solution limit, and the solution condition of polishing once a
    // solution exists.
    const int32_t found = inc ? mip_stats_incumbent_count(state->stats) : 0;
    if (inc && found >= ctx->intsollim) return VNTMIP_SOL_LIM;
    if (inc && found >= env->mip->POLISHAFTERINTSOL) return VNTMIP_SOL_LIM;
  }
  if (ctx->lp.itlim < 9223372036800000000LL && mip_state_iteration_count(state) >= ctx->lp.itlim)
    return inc ? VNTMIP_ITER_LIM_FEAS : VNTMIP_ITER_LIM_INFEAS;
  if (state->nodes - w->nodestart >= ctx->nodelim) return inc ? VNTMIP_NODE_LIM_FEAS : VNTMIP_NODE_LIM_INFEAS;
  // The node condition of polishing fires once a solution exists.
  if (inc && state->nodes - w->nodestart >= env->mip->POLISHAFTERNODE) return VNTMIP_NODE_LIM_FEAS;
  const miptree *t = mip_state_tree(state);
  if (t && mip_tree_memory(t) > t->treememlimit) return inc ? VNTMIP_MEM_LIM_FEAS : VNTMIP_MEM_LIM_INFEAS;
  return 0;
}

void mip_nodeslots_prune(vntenv *env, mipnodeslots *held, mipstate *state, double cutoff) {
  for (int i = 0; i < MIP_HELD_SLOTS; ++i) {
    mipnode *n = mip_nodeslots_get(held, i);
    if (n && mip_bound_at_cutoff(n->bound, cutoff)) {
      n = mip_nodeslots_take(held, i);
      mip_node_done(env, state, &n, MIPNODE_AT_CUTOFF);
    }
  }
}

mipnode *mip_nodeslots_take_current(mipnodeslots *held) { return mip_nodeslots_take(held, held->current); }

int mip_choose_next_node(vntenv *env, mipworkctx *w, int32_t nmade, int varbranch, int freedir) {
  mipstate *state = w->state;
  mipsearchctx *ctx = w->lp->mip->searchctx;
  mipnodeslots *h = &w->held;
  miptree *tree = mip_state_tree(state);
  // 1. A node still in the current slot returns to the tree.
  if (mip_nodeslots_current(h)) {
    mip_nodeslots_get(h, h->current)->bound = std::max(mip_nodeslots_get(h, h->current)->bound, ctx->node_bound);
    if (int st = give_up(env, w, h->current)) return st;
  }
  // 2. Compact the triplets.
  if (mip_nodeslots_get(h, MIP_HELD_A_CHILD2) && !mip_nodeslots_get(h, MIP_HELD_A_CHILD1))
    move_slot(h, MIP_HELD_A_CHILD2, MIP_HELD_A_CHILD1);
  if (mip_nodeslots_get(h, MIP_HELD_B_CHILD2) && !mip_nodeslots_get(h, MIP_HELD_B_CHILD1))
    move_slot(h, MIP_HELD_B_CHILD2, MIP_HELD_B_CHILD1);
  mipnode *p = mip_nodeslots_get(h, MIP_HELD_A_CHILD1), *J = mip_nodeslots_get(h, MIP_HELD_B),
          *I = mip_nodeslots_get(h, MIP_HELD_B_CHILD1);
  const int O = h->current + MIP_HELD_CHILD1;

  const double hb = state->bestbd ? mip_bestbound_min(state->bestbd) : -kNone;
  const bool tagged = state->incumbent && mip_incumbent_tag(state->incumbent) < 0;
  const double Iv = tagged ? kNone : incumbent_obj(state);
  const double z = tagged ? kNone : mip_state_cutoff(state);
  const double gI = Iv - hb;
  const double M = has_incumbent(state) ? gI : z - hb;
  const double t = ctx->bttol;
  const double T = t * M + hb;
  const double Z = ctx->node_bound;
  const int64_t Q = ctx->dive_end_count;
  const int32_t R = state->rootnfrac;
  const double r0 = state->rootobj;
  const int64_t m = w->lp->lpdata->ncols;
  const bool N = tree && tree->nodesel == 1 && env->mip->MIPEMPHASIS == 0 &&
                 ctx->worker_node_count > 200 * ctx->dive_end_count;
  const int nodesel = tree ? tree->nodesel : 1;

  // 3. Backtrack flag.
  bool F = false;
  if (t > 0) {
    if (Q < 2)
      F = true;
    else if (nodesel == 1 && Q - ctx->backtrack_mark >= 20)
      F = true;
    else if (N)
      F = false;
    else if (R >= 1 && Q % (5 * int64_t{R}) == 0)
      F = true;
    else if (std::fabs(z) > 1e74 && Q % 2 == 0)
      F = true;
    else if (t >= 0.99 && Q % 5 == 0)
      F = true;
  }
  // 4. Estimates of p, J and I.
  bool est = false;
  double g = 0;
  if (freedir) {
    if (ctx->divetype == 2)
      est = true, g = -1;
    else if (ctx->divetype == 1 || ctx->brdir != 0)
      est = false;
    else if (F)
      est = true, g = 1e-4;
    else if (Q % 10 == 0)
      est = true, g = 1;
  }
  double u = 0, o = kNone, mJ = kNone, oI = kNone;
  if (est) {
    u = (M <= 1e72 ? M * 10.0 / (R + 10.0) * g : 0.0) - 1e-10;
    auto value = [&](const mipnode *n) {
      if (!n) return kNone;
      if (ctx->varsel == 2) return n->objval + n->estimate + 1e-4 * n->niinf;
      const double k = n->niinf;
      double d = n->objval - r0;
      if (k < R) d /= (R - k);
      return k * (d + (std::fabs(r0) + 1.0) * 1e-4) + n->objval;
    };
    o = value(p), mJ = value(J), oI = value(I);
  }
  // 5. Candidate: slot index, -1 none; jump marks a jump to the kept sibling.
  int q = -1;
  bool jump = false;
  bool tryother = true;
  if (nmade > 0 && t > 0) {
    q = O;
    if (!varbranch && nodesel != 0) {
      q = -1;
      if (h->current == MIP_HELD_A) {
        if (J && est && u <= o - mJ) q = MIP_HELD_B;
      } else if (I && p) {
        q = o <= oI + 1e-10 ? MIP_HELD_A_CHILD1 : MIP_HELD_B_CHILD1;
      }
      if (q < 0) {
        if (std::fabs(z) > 1e74 ||
            ((std::fabs(hb) + 1) * 0.1 < M &&
             (ctx->nfrac < w->snaps[MIP_HELD_A].niinf || ctx->sum_infeas < w->snaps[MIP_HELD_A].siinf)) ||
            Z < T || F)
          q = O;
      }
    }
    tryother = q < 0;
  }
  if (tryother) {
    if (h->current == MIP_HELD_B) {
      if (!I && p) q = MIP_HELD_A_CHILD1;
    } else if (J && t > 0) {
      if (nodesel == 0 || F || J->bound < 0.2 * gI + hb || (J->niinf < 4 && 0.15 * (std::fabs(hb) + 1) < gI) ||
          J->bound < T) {
        q = MIP_HELD_B;
        jump = true;
      }
    }
  }
  if (!F && N) q = -1;
  // 6. Limits.
  if (10 * m < ctx->dive_length) q = -1;
  if (env->mip->CONTINUE_AT_SOLUTIONS) {
    if (state->incumbent && Z > mip_incumbent_pool_gap_bound(state->incumbent)) q = -1;
  } else if (env->mip->OPTIMALITY_REDUCTIONS == 0 && state->incumbent && Z > mip_incumbent_cutoff(state->incumbent)) {
    q = -1;
  }
  if (q >= 0 && !mip_nodeslots_get(h, q)) q = -1;
  // 7. The first child goes packed when it is not taken next.
  if (mip_nodeslots_get(h, O) && q != O)
    if (int st = give_up(env, w, O)) return st;
  // 8. No candidate: everything goes back.
  if (q < 0) {
    for (int i = 0; i < MIP_HELD_SLOTS; ++i)
      if (int st = give_up(env, w, i)) return st;
    h->current = MIP_HELD_A;
    ctx->dive_length = 0;
    if (F) ctx->backtrack_request = 1;
    return 0;
  }
  // 9. Rearrange.
  if (q == MIP_HELD_A_CHILD1) {
    for (int i = MIP_HELD_B; i < MIP_HELD_SLOTS; ++i)
      if (int st = give_up(env, w, i)) return st;
    move_slot(h, MIP_HELD_A_CHILD1, MIP_HELD_A);
    move_slot(h, MIP_HELD_A_CHILD2, MIP_HELD_B);
    h->current = MIP_HELD_A;
  } else if (q == MIP_HELD_B_CHILD1) {
    for (int i = MIP_HELD_A; i < MIP_HELD_B; ++i)
      if (int st = give_up(env, w, i)) return st;
    move_slot(h, MIP_HELD_B_CHILD1, MIP_HELD_A);
    move_slot(h, MIP_HELD_B_CHILD2, MIP_HELD_B);
    h->current = MIP_HELD_A;
  } else if (q == MIP_HELD_B && jump) {
    for (int i = MIP_HELD_A_CHILD1; i <= MIP_HELD_A_CHILD2; ++i)
      if (int st = give_up(env, w, i)) return st;
    move_slot(h, MIP_HELD_B, MIP_HELD_A);
    for (int i = MIP_HELD_B_CHILD1; i <= MIP_HELD_B_CHILD2; ++i)
      if (int st = give_up(env, w, i)) return st;
    h->current = MIP_HELD_A;
  } else {
    h->current = MIP_HELD_B;
  }
  // 10.
  if (F) ctx->backtrack_request = 1;
  ctx->dive_length++;
  return 0;
}

namespace {

// Bit 0 of the restart flags: RINS at every node and no backtracking
// tolerance; bit 1: the hidden heuristic frequency at every node; bit 2:
// the hidden heuristic limit; bit 3: the second sub-MIP node limit.
class restart_flags_scope {
 public:
  restart_flags_scope(mipsearchctx *ctx, int32_t f)
      : ctx_(ctx),
        rins_(ctx->rinsheur),
        freq_(ctx->heur_freq_hidden),
        limit_(ctx->heur_limit_hidden),
        sublim_(ctx->submipnodelim_2),
        bttol_(ctx->bttol) {
    if (f & 1) ctx->rinsheur = 1, ctx->bttol = 0.0;
    if (f & 2) ctx->heur_freq_hidden = 1;
    if (f & 4) ctx->heur_limit_hidden = 1;
    if (f & 8) ctx->submipnodelim_2 = 1;
  }
  restart_flags_scope(const restart_flags_scope &) = delete;
  restart_flags_scope &operator=(const restart_flags_scope &) = delete;
  ~restart_flags_scope() {
    ctx_->rinsheur = rins_;
    ctx_->heur_freq_hidden = freq_;
    ctx_->heur_limit_hidden = limit_;
    ctx_->submipnodelim_2 = sublim_;
    ctx_->bttol = bttol_;
  }

 private:
  mipsearchctx *ctx_;
  int64_t rins_, freq_, limit_, sublim_;
  double bttol_;
};

void take_snapshot(mipworkctx *w, int slot) {
  const mipnode *n = mip_nodeslots_get(&w->held, slot);
  if (!n) return;
  w->snaps[slot] = mipslotsnap{n->niinf, n->siinf, n->bound, n->objval + n->estimate};
}

// Makes the node LP describe the current node after a jump (or the global
// bounds without a node).
int load_current(vntenv *env, mipworkctx *w) {
  mipstate *state = w->state;
  mipdata *mip = w->lp->mip;
  mipnode *n = mip_nodeslots_current(&w->held);
  const bool packed = n && n->state == 'T';
  const mipsearchctx *ctx = mip->searchctx;
  const int64_t stride = ctx->node_stride > 0 ? ctx->node_stride : 1;
  const bool moved = packed && stride > 1 && n->seqnum > 0 && n->seqnum % stride != ctx->next_node_number % stride;
  const int st = mip_node_load_lp(env, w->nodelp, mip, w->lp->lpdata->ctype, state->globallb, state->globalub,
                                  state->nrows, n);
  // A factor that went to extended precision (a basis singular in double
  // precision) keeps it for every later factorization of the node LP, and
  // the pivot rows are then summed in extended precision too. The packed
  // basis of a node another worker made names the rows of that worker's
  // node LP, whose cut rows sit in another order, and is often such a
  // basis: on air04 the worker that took those nodes spent about twice the
  // wall time per simplex tick of the others for the rest of the search,
  // and the deterministic passes waited for it. A node loaded from its
  // packed form is factored afresh anyway: its factor starts again in
  // double precision, the retry in extended precision still there for a
  // basis that needs it.
  if (st == 0 && packed && env->gen->FACTOR_PRECISION == 0 && w->nodelp->factor && w->nodelp->factor->extended)
    prob_ext_free(env, w->nodelp, PEXT_factor);
  w->loaded = st == 0 && n != nullptr;
  w->unpacked = w->loaded && packed ? (moved ? 2 : 1) : 0;
  return st;
}

// Puts the nodes made by a branching into the held slots; a third or
// further survivor goes to the pending row so that no child is lost.
int place_children(vntenv *env, mipworkctx *w, mipnode **out, int32_t nmade) {
  mipnodeslots *h = &w->held;
  if (nmade >= 1) mip_nodeslots_put(h, h->current + MIP_HELD_CHILD1, out[0]);
  if (nmade >= 2) mip_nodeslots_put(h, h->current + MIP_HELD_CHILD2, out[1]);
  int status = 0;
  miptree *t = mip_state_tree(w->state);
  [[maybe_unused]] const int64_t pending0 = t->npending;
  int32_t dropped = 0;
  for (int32_t k = 2; k < nmade; ++k) {
    if (!status) status = mip_tree_pending_add(env, w->state, t, &out[k]);
    if (out[k]) {
      // Only when the pending row cannot grow: the node is counted out.
      mip_node_done(env, w->state, &out[k], MIPNODE_DISCARDED);
      ++dropped;
    }
  }
  // Every survivor reached a slot or the pending row (or was counted out
  // with the error returned).
  assert(t->npending - pending0 + dropped == (nmade > 2 ? nmade - 2 : 0));
  assert(dropped == 0 || status != 0);
  return status;
}

// A node's classification while it is processed: the outcome of its LP
// (MIP_OUT_*) at objective z, whether its LP or its bounds proved it
// infeasible, the violated SOS set it branches on (-1 none), the children a
// step made of it in the search context's list, and whether it gave a new
// incumbent.
struct nodeverdict {
  int outcome = MIP_OUT_NONE;
  double z = 0;
  bool lpinfeasible = false;
  int32_t sosset = -1;
  int32_t nch = 0;
  int newinc = 0;
};

// What the node steps below work on, taken from the worker w: the search
// problem, its node LP, MIP data, search context and solver state.
struct nodestep {
  vntlp *lp;
  vntlp *nodelp;
  mipdata *mip;
  mipsearchctx *ctx;
  mipstate *state;
};
nodestep node_step(const mipworkctx *w) { return {w->lp, w->nodelp, w->lp->mip, w->lp->mip->searchctx, w->state}; }

// What the solution of the node LP of w makes of the current node before
// the heuristics run, from the classification in *v (an LP solved at the
// node's cutoff, the one it started with):
// - an integral point solved under the search's end-processing level is
//   measured in the user's terms, and solved again with the full end
//   processing when it fails the measure;
// - a violated SOS set keeps an integral node fractional (v->sosset);
// - an integral point that violates indicator constraints is branched on an
//   indicator column, one that violates lazy constraints gets them in the
//   node LP, solved again;
// - an unsolved LP ends the search at a limit it stopped on, else the node
//   is split on an open domain or closed;
// - an integral point is offered to the incumbent store (v->newinc when it
//   is taken, the tree pruned and the heuristics on the new incumbent run),
//   and the node is then closed or, when the store refused the point or
//   left it to process further, split.
// The children of a split are in the search context's list (v->nch) with
// outcome MIP_OUT_SPECIAL. Returns 0, or the status that stops the search
// (memory as 9012); the node stays current either way.
int settle_node(vntenv *env, mipworkctx *w, mipnode *node, double cutoff, nodeverdict *v) {
  const auto [lp, nodelp, mip, ctx, state] = node_step(w);
  const char *ctype = lp->lpdata->ctype;
  const sosdata *sos = lp->lpdata->sos;
  miptree *tree = mip_state_tree(state);
  detclock *clock = env_clock(env);
  int st = 0;
  // An integral point solved under the search's end-processing level is
  // measured in the user's terms before it may become an incumbent.
  bool measured = false;
  if ((st = mip_lazy_measure_integral(env, lp, nodelp, cutoff, &v->z, &v->outcome, &ctx->node_bound, &measured)))
    return st;
  if (measured) v->lpinfeasible = v->outcome == MIP_OUT_INFEASIBLE;
  // A violated SOS set keeps an otherwise integral node open.
  v->sosset = -1;
  if ((v->outcome == MIP_OUT_INTEGRAL || v->outcome == MIP_OUT_FRACTIONAL) && sos && sos->count > 0) {
    double viol = 0;
    v->sosset = mipbr_sos_pick(sos, ctx->node_x, kSosZero, &viol, clock);
    // Rule 4 prices the violated sets by pseudo reduced costs; at a
    // node that branches on a set (no fractional column) rules 2 and 3
    // price them by pseudo-costs and strong branching. Without their
    // choice the most violated set stays.
    if (v->sosset >= 0 && ctx->varsel == 4 &&
        (st = mipbr_sos_pick_reduced(env, nodelp, ctx, sos, kSosZero, &v->sosset)))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    if (v->sosset >= 0 && ctx->nfrac == 0 && (ctx->varsel == 2 || ctx->varsel == 3)) {
      int32_t ruled = -1;
      if ((st = mipbr_sos_select_rule(env, state, nodelp, ctx, sos, kSosZero, ctx->varsel, &ruled)))
        return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
      if (ruled >= 0) v->sosset = ruled;
    }
    if (v->sosset >= 0 && v->outcome == MIP_OUT_INTEGRAL) v->outcome = MIP_OUT_FRACTIONAL;
  }
  // An integral node that violates indicator constraints branches on
  // an indicator column.
  if (v->outcome == MIP_OUT_INTEGRAL && v->sosset < 0) {
    if ((st = ind_search_branch_integral(env, lp, nodelp, ctx->node_x, ctx->node_bound, ctx->node_estimate,
                                         &ctx->children, &ctx->nchildren, &v->nch)))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    if (v->nch > 0) v->outcome = MIP_OUT_SPECIAL;
  }
  // Lazy constraints (and the lazy-constraint callback) at an integral
  // node LP: violated rows enter the node LP, which is solved again and
  // measured in the user's terms.
  if (v->outcome == MIP_OUT_INTEGRAL && v->sosset < 0 && v->nch == 0) {
    bool resolved = false;
    if ((st = mip_lazy_enforce_measured(env, lp, nodelp, cutoff, &v->z, &v->outcome, &ctx->node_bound, &resolved)))
      return st;
    if (resolved) {
      node->kind = 'N';
      v->lpinfeasible = v->outcome == MIP_OUT_INFEASIBLE;
    }
  }
  if (v->outcome == MIP_OUT_UNSOLVED) {
    // A node LP that a step left at a limit ends the search with the
    // limit's stop; the node stays.
    if (int stop = mip_unsolved_stop(env, nodelp)) return stop;
    // A node LP that cannot be solved is split on the domain of an
    // unfixed integer column or an open SOS set; crossed bounds close
    // it; otherwise the search stops rather than drop the node (or ends
    // with the stop of a limit reached meanwhile).
    ctx->node_objval = ctx->node_bound;
    if ((st = split_open_node(env, state, lp, nodelp, ctx, ctype, sos, nocand::unsolved, MIP_NODE_UNSOLVED, &v->nch)))
      return st;
    v->outcome = v->nch > 0 ? MIP_OUT_SPECIAL : MIP_OUT_CUTOFF;
  }
  if (v->outcome == MIP_OUT_INTEGRAL && state->incumbent) {
    mipaccept a{};
    a.lp = lp;
    a.state = state;
    a.slot = state->incslot;
    a.obj = v->z;
    a.nodecount = ctx->node_count;
    a.nodenum = mip_state_node_number(state);
    a.progress = ctx->dive_end_count;
    a.nodelp = nodelp;
    a.pool = mip_pool_sink(state);
    // The first incumbent arms the polishing time on the search deadline.
    a.polishdeadline = &ctx->tilim;
    double objout = v->z;
    int accepted = 0, poolres = 0, oc = 0;
    if (int ast = mip_incumbent_accept(state->incumbent, env, a, &objout, &accepted, &poolres, &oc)) return ast;
    if (accepted) {
      share_incumbent(env, state, lp, ctx);
      mip_tree_prune(env, tree, state, mip_state_cutoff(state));
      mipbr_apply_incumbent_bounds(env, lp, state);
      v->newinc = 1;
      // The heuristics that build on the new incumbent (below the root).
      if (ctx->node_count > 0) {
        int hfound = 0;
        double hobj = 0;
        int hst = 0;
        {
          part_clock pc(env, &state->lpclock.heurseconds, &state->lpclock.heurticks);
          hst = heur_search_submip(env, lp, nodelp, node, -1, &hfound, &hobj);
        }
        if (hst) return hst;
        if (hfound) {
          share_incumbent(env, state, lp, ctx);
          mip_tree_prune(env, tree, state, mip_state_cutoff(state));
          mipbr_apply_incumbent_bounds(env, lp, state);
        }
      }
    }
    v->outcome = MIP_OUT_CUTOFF;
    // A refused integral solution (infeasible before presolve, over the
    // user cutoff) or one to process further (under the pool-gap pruning
    // of populate, also an accepted one): the node is split on an open
    // integer column or SOS set, or closed. A refused one whose node bound
    // has reached the cutoff is closed: its children would be pruned as
    // they are made, each one a cutoff observation in the pseudo-costs.
    if (!accepted && oc == MIP_NODE_REFUSED && node_at_cutoff(state, ctx)) oc = 0;
    if (oc == MIP_NODE_UNSOLVED || (!accepted && oc == MIP_NODE_REFUSED)) {
      if ((st = split_open_node(env, state, lp, nodelp, ctx, ctype, sos, nocand::integral, oc, &v->nch))) return st;
      if (v->nch > 0) v->outcome = MIP_OUT_SPECIAL;
    }
  }
  return 0;
}

// One node's pass through mip_node_process: what its steps share.
struct nodepass {
  mipnode *node = nullptr;
  mipslotsnap snap{};      // the node's slot when it was taken up
  double cutoff = 0;       // the cutoff when the node was taken up
  bool localrows = false;  // local rows sit in the node LP
  nodeverdict nv;          // the classification, which the settle step reads and updates
  bool processed = false;  // counted as a processed node
  // The fractional count of the node LP for the node log, taken before the
  // branching rule, which clears ctx->nfrac when it decides without the
  // candidate list (strong branching that forces or fixes).
  int32_t lognfrac = -1;
  mipbrobs obs;  // the branching's pseudo-cost observation (haveobs)
  bool haveobs = false;
  int32_t nmade = 0;  // children made
  mipnode *firstchild = nullptr;
  int64_t firstnum = -1;
  bool abandoned = false;  // the children's list could not be allocated: the loop ends at once
};

// Where a call of mip_node_process started, for its batch limits.
struct batchmark {
  uint64_t tick0;
  int64_t wnc0, dive0;
};

// The node of w's current slot taken up at the start of a call. Held nodes
// without a current one (the current node was pruned by a new cutoff
// between two calls) go back to the tree, which the selection draws from:
// kept in their slots, nothing would ever process them. An empty current
// slot takes the tree's next node; a node not yet in the node LP is loaded
// on the global bounds, which may have changed since the node LP was last
// loaded.
int take_up_node(vntenv *env, mipworkctx *w) {
  mipstate *state = w->state;
  mipsearchctx *ctx = w->lp->mip->searchctx;
  miptree *tree = mip_state_tree(state);
  mipnodeslots *h = &w->held;
  int status = 0;
  if (!mip_nodeslots_current(h) && held_count(h) > 0) {
    for (int i = 0; i < MIP_HELD_SLOTS; ++i)
      if ((status = give_up(env, w, i))) return status;
    if ((status = mip_tree_pending_flush(env, state, tree))) return status;
    h->current = MIP_HELD_A;
    ctx->dive_length = 0;
    w->loaded = 0;
  }
  if (!mip_nodeslots_current(h) && !mip_tree_is_empty(tree)) {
    mipnode *n = nullptr;
    if ((status = mip_tree_select(env, state, tree, &n))) return status;
    h->current = MIP_HELD_A;
    mip_nodeslots_put(h, MIP_HELD_A, n);
    w->loaded = 0;
  }
  if (mip_nodeslots_current(h) && !w->loaded) {
    take_snapshot(w, h->current);
    mip_lp_set_bounds(env, w->nodelp, state->nrows, state->globallb, state->globalub);
    w->boundscutoff = mip_state_cutoff(state);
    mip_bdchg_clear(ctx->bdchg_a);
    if ((status = load_current(env, w))) return status;
  }
  return 0;
}

// The bounds of the node before its LP: node propagation, the bounds its
// fixed indicator columns imply, and a scan for crossed bounds (an SOS child
// fixing to zero a member whose lower bound is positive, or a branch
// against a propagated bound), which leave no point though the LP solve may
// not say so and keep the parent's solution. Sets *propinf when the bounds
// admit no solution.
int tighten_node_bounds(vntenv *env, mipworkctx *w, mipnode *node, int *propinf) {
  const auto [lp, nodelp, mip, ctx, state] = node_step(w);
  int st = 0;
  if (!*propinf && env->mip->PRESLVND != -1) {
    // e = 0 keeps the parent's cached bounds while a sibling still waits in
    // the held slots.
    const int e = w->held.current == MIP_HELD_A && mip_nodeslots_get(&w->held, MIP_HELD_B) ? 0 : 1;
    int32_t moved = 0;
    if ((st = mipbr_node_propagate(env, mip, w->state, lp, nodelp, node, ctx, e, &moved, propinf)))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
  }
  if (!*propinf) {
    st = ind_search_node_fixings(env, lp, nodelp, lp->lpdata->ctype, ctx->bdchg_a, &ctx->node_fixings_work, propinf);
    if (ctx->node_fixings_work) ctx->node_fixings_free = genc_pwl_node_work_free;
    if (st) return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
  }
  if (!*propinf) {
    const lpdata *d = nodelp->lpdata;
    int32_t j = 0;
    for (; j < d->ncols && !*propinf; ++j) *propinf = d->lb[j] - d->ub[j] > 1e-6 * (1.0 + std::fabs(d->ub[j]));
    detclock_charge(env_clock(env), uint64_t(j) + 1);
  }
  return 0;
}

// The node LP solved with the cheapest of the node-LP settings measured so
// far (dual or primal simplex with a pricing rule; a solve callback may
// solve it itself, the solve then takes its solution), and what its outcome
// teaches: conflicts and infeasibility cuts from an infeasible or cut-off
// LP, the SOS and column pseudo-cost observations. Returns the status that
// stops the search (a limit, abort, or memory; the node stays).
int solve_node(vntenv *env, mipworkctx *w, nodepass *p) {
  const auto [lp, nodelp, mip, ctx, state] = node_step(w);
  const char *ctype = lp->lpdata->ctype;
  mipnode *node = p->node;
  int &outcome = p->nv.outcome;
  double &z = p->nv.z;
  int st = 0;
  int64_t its = 0, ticks = 0;
  if (const mipusercbhooks *uh = mip_usercb_hooks(); uh && uh->solve) {
    int solved = 0;
    if ((st = uh->solve(env, lp, nodelp, &its, &solved))) return st;
  }
  st = mip_solve_node_lp_adaptive(env, state, nodelp, &ctx->lp, ctype, &state->trouble, &its, &ticks, &z, ctx->node_x);
  state->itcnt += its;
  if (w->unpacked) {
    mipnodelpclock &c = state->lpclock;
    c.unpacked += 1;
    c.unpackediters += its;
    if (w->unpacked == 2) c.moved += 1, c.movediters += its;
    w->unpacked = 0;
  }
  if (is_unreported_error(st)) return st;
  if (st > 0 || st == -VNTERR_NO_MEMORY) return st > 0 ? st : VNTERR_NO_MEMORY;
  p->processed = true;
  ctx->node_objval = z;
  mip_node_lp_outcome(env, state, nodelp, mip, ctype, p->cutoff, st, &outcome);
  z = ctx->node_objval;  // a re-test may have solved the LP again
  p->nv.lpinfeasible = outcome == MIP_OUT_INFEASIBLE;
  if (st == 0 && (nodelp->status == VNT_STAT_INFEASIBLE || nodelp->status == VNT_STAT_ABORT_OBJ_LIM)) {
    // Conflict analysis learns from the infeasible or cut-off node LP
    // (not while local rows sit in it: its proofs do not tell them apart).
    if (!p->localrows && (st = mipbr_analyze_node_conflict(env, lp, nodelp, state, ctx, node,
                                                           static_cast<conflictstore *>(state->conflicts),
                                                           static_cast<conflictwatch *>(ctx->conflict_work))))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    // Cuts from the node LP's proof: of infeasible LPs at a positive
    // switch, also of LPs at the objective limit above 1. A proof that
    // leans on a local row gives none.
    const int32_t sw = state->cutsw[CUTSW_INFEAS];
    if (((nodelp->status == VNT_STAT_INFEASIBLE && sw >= 1) || (nodelp->status == VNT_STAT_ABORT_OBJ_LIM && sw > 1)) &&
        !state->globalinfeasible) {
      int32_t moved = 0;
      if ((st = mipbr_add_infeasibility_cuts(env, lp, nodelp, nullptr, ctx, state, &moved)))
        return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    }
    // No solution the search can still use exists: every open node goes
    // (held nodes are dropped when they are taken up).
    if (state->globalinfeasible) mip_tree_prune(env, mip_state_tree(state), state, -1e75);
  }
  if (outcome == MIP_OUT_INTEGRAL || outcome == MIP_OUT_FRACTIONAL) ctx->node_bound = std::max(ctx->node_bound, z);
  const char k = node->kind;
  // An SOS child learns what its branch cost per unit of its share.
  if (node->branchset >= 0 && (k == 'L' || k == 'R') && node->branchval > 0 &&
      (outcome == MIP_OUT_INTEGRAL || outcome == MIP_OUT_FRACTIONAL) && z > node->objval) {
    auto *spc = static_cast<sospseudocosts *>(state->sospseudocosts);
    const double gain = (z - node->objval) / node->branchval;
    if (k == 'L')
      mipbr_sos_pseudocost_update_l(spc, node->branchset, gain);
    else
      mipbr_sos_pseudocost_update_r(spc, node->branchset, gain);
  }
  if (node->branchcol >= 0 && (k == 'U' || k == 'D' || k == 'u' || k == 'd')) {
    const double c = outcome == MIP_OUT_INFEASIBLE ? p->snap.bound : z;
    mip_branch_observation(static_cast<pseudocosts *>(state->pseudocosts), outcome, k, node->branchcol, node->objval, c,
                           node->branchval, node->shift, p->cutoff, &p->obs);
    p->haveobs = p->obs.col >= 0 && (p->obs.change >= 0 || p->obs.cutoff || p->obs.infeasible);
  }
  return 0;
}

// On several workers a node at depth 2 or more gets no new cut families
// once the node cut passes that had them cost more than an eighth of a
// deterministic pass's tick cap on average (the whole search's passes as
// the worker's context took them at its last refresh, and its own since;
// search_bcpar.cpp). A pass then holds only one to four such nodes a
// worker, so the cuts one worker's dive finds reach the others only after
// they have separated much the same cuts again below their own nodes: on
// mod011 one thread's second dive inherits the first dive's 193 cut rows
// and adds 0 to 16 a node, while on four threads the dives run side by
// side and each adds 58 to 81 cut rows a node, at 0.5e9 to 1.3e9 ticks a
// node. The cuts of the pool, of the user and of the callback still reach
// such a node (cut_node_passes).
bool dear_node_cuts(const mipsearchctx *ctx, const mipnode *node) {
  if (ctx->nthreads <= 1 || node->depth < 2 || ctx->nodecut_calls == 0) return false;
  return ctx->nodecut_ticks / uint64_t(ctx->nodecut_calls) > MIP_PASS_TICK_CAP / 8;
}

// A fractional node LP tightened: reduced-cost fixing, tangent cuts of the
// quadratic constraints the node LP leaves to the outer approximation, and
// the cut passes.
int tighten_node_lp(vntenv *env, mipworkctx *w, nodepass *p) {
  const auto [lp, nodelp, mip, ctx, state] = node_step(w);
  mipnode *node = p->node;
  int &outcome = p->nv.outcome;
  double &z = p->nv.z;
  int st = 0;
  if (outcome == MIP_OUT_FRACTIONAL && mipbr_redcost_node_enabled(env, state)) {
    // The fixings keep the LP optimum; the re-solve only restores the
    // solution the bound changes cleared.
    int32_t nfix = 0;
    if ((st = mipbr_redcost_fix_node(env, nodelp, state, lp->lpdata->ctype, mip, mip_state_cutoff(state) - z, &nfix)))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    if (nfix > 0)
      if ((st = mip_resolve_node_lp(env, state, lp, nodelp, p->cutoff, &z, &outcome))) return st;
    // Shallow nodes leave thresholds valid for the whole search.
    if (env->mip->REDCOST_FIX_LEVEL >= 2 && !(node->ext && node->ext->localcuts) && !p->localrows && node->depth <= 10)
      if ((st = mipbr_redcost_record_node(env, lp, nodelp, state))) return st;
  }
  if (outcome == MIP_OUT_FRACTIONAL && nodelp->nodeqcp) {
    mip_lazy_effect effect = MIP_LAZY_KEPT;
    if ((st = mipext_separate_cones(env, lp, nodelp, &z, &outcome, &effect, false)))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    if (effect == MIP_LAZY_RESOLVED) {
      node->kind = 'N';
      if (outcome == MIP_OUT_INTEGRAL || outcome == MIP_OUT_FRACTIONAL) ctx->node_bound = std::max(ctx->node_bound, z);
      p->nv.lpinfeasible = outcome == MIP_OUT_INFEASIBLE;
    }
  }
  // A node whose bound is within 2 % of the best bound may get new cut
  // families.
  if (outcome == MIP_OUT_FRACTIONAL) {
    const double best = state->bestbd ? mip_bestbound_min(state->bestbd) : z;
    int near = z - best <= 0.02 * std::max(1.0, std::fabs(best)) ? 1 : 0;
    if (near && dear_node_cuts(ctx, node)) near = 0;
    int found = 0;
    detclock *clock = env_clock(env);
    const uint64_t t0 = clock ? clock->count : 0;
    {
      part_clock pc(env, &state->lpclock.cutseconds, &state->lpclock.cutticks);
      st = cut_node_passes(env, lp, nodelp, node, near, &z, &outcome, &found);
    }
    if (near && clock) {
      ctx->nodecut_calls++;
      ctx->nodecut_ticks += clock->count - t0;
    }
    if (st) return st;
    if (outcome == MIP_OUT_INTEGRAL || outcome == MIP_OUT_FRACTIONAL) ctx->node_bound = std::max(ctx->node_bound, z);
  }
  return 0;
}

// A solution a heuristic found at the node becomes the search's incumbent:
// shared, the tree pruned, the incumbent's bounds applied; the node is cut
// off when its bound has reached the new cutoff.
void take_heuristic_incumbent(vntenv *env, mipworkctx *w, nodepass *p) {
  vntlp *lp = w->lp;
  mipsearchctx *ctx = lp->mip->searchctx;
  mipstate *state = w->state;
  share_incumbent(env, state, lp, ctx);
  mip_tree_prune(env, mip_state_tree(state), state, mip_state_cutoff(state));
  mipbr_apply_incumbent_bounds(env, lp, state);
  p->nv.newinc = 1;
  if (node_at_cutoff(state, ctx)) p->nv.outcome = MIP_OUT_CUTOFF;
}

// The heuristics at a fractional node: the periodic ones at every 10th node
// (HEURFREQ 0) or every HEURFREQ-th node, the sub-MIP heuristics of a
// processed tree node, and the user's heuristic callback; a solution they
// find may cut the node off. A heuristic that changed the node LP solved it
// again on its way out (heur_nodelp_guard); that solve may end at another
// vertex than the node's own (from the restored basis it may still pivot,
// and a degenerate optimum has several vertices), and the point, objective
// and fractional list are then that vertex's. The node is what that vertex
// makes of it: an integral one goes through the lazy constraints and the
// incumbent store like any integral node, a fractional one branches on its
// own candidates.
int run_node_heuristics(vntenv *env, mipworkctx *w, nodepass *p) {
  const auto [lp, nodelp, mip, ctx, state] = node_step(w);
  mipnode *node = p->node;
  int &outcome = p->nv.outcome;
  int st = 0;
  const int64_t resolves = ctx->nodelp_resolves;
  part_clock pc(env, &state->lpclock.heurseconds, &state->lpclock.heurticks);
  if (outcome == MIP_OUT_FRACTIONAL) {
    const int64_t hf = ctx->heurfreq, k = ctx->node_count;
    const int64_t kn = k / (ctx->node_stride > 0 ? ctx->node_stride : 1);
    if (k != 0 && ((hf == 0 && kn % 10 == 0) || (hf > 0 && kn % hf == 0))) {
      int hfound = 0;
      double hobj = 0;
      const int heavy = env->mip->MIPEMPHASIS == 1 && hf == 0 ? 0 : 1;
      if ((st = heur_search_periodic(env, lp, nodelp, node, 0, 1, heavy, &hfound, &hobj))) return st;
      if (hfound) take_heuristic_incumbent(env, w, p);
    }
  }
  if (outcome == MIP_OUT_FRACTIONAL && ctx->node_count >= 1) {
    int hfound = 0;
    double hobj = 0;
    if ((st = heur_search_submip(env, lp, nodelp, node, 0, &hfound, &hobj))) return st;
    if (hfound) take_heuristic_incumbent(env, w, p);
  }
  if (const mipusercbhooks *uh = mip_usercb_hooks(); outcome == MIP_OUT_FRACTIONAL && uh && uh->heuristic) {
    int found = 0;
    double hz = 0;
    if ((st = uh->heuristic(env, lp, nodelp, &found, &hz))) return st;
    if (found) take_heuristic_incumbent(env, w, p);
  }
  if (outcome == MIP_OUT_FRACTIONAL && ctx->nodelp_resolves != resolves) {
    p->nv.z = ctx->node_objval;
    mip_node_lp_outcome(env, state, nodelp, mip, lp->lpdata->ctype, mip_state_cutoff(state), 0, &outcome);
    p->nv.z = ctx->node_objval;
    p->nv.lpinfeasible = outcome == MIP_OUT_INFEASIBLE;
    if (outcome == MIP_OUT_INTEGRAL || outcome == MIP_OUT_FRACTIONAL)
      ctx->node_bound = std::max(ctx->node_bound, p->nv.z);
    if ((st = settle_node(env, w, node, p->cutoff, &p->nv))) return st;
  }
  return 0;
}

// The children of a fractional node in the search context's list: by the
// branching rule (indicator constraints the LP point violates offer their
// indicator columns beside the fractional columns), or of the violated SOS
// set, then as the user's branch callback replaces them. A fractional
// outcome without a fractional column, an SOS set or a forced choice leaves
// nothing to branch on, yet the node's domain is open: it is split on an
// unfixed integer column (or the search stops) rather than closed
// unbranched. (The classification after the heuristics does not leave such
// a node; this keeps any other step that might from losing a subtree.)
int branch_node(vntenv *env, mipworkctx *w, nodepass *p) {
  const auto [lp, nodelp, mip, ctx, state] = node_step(w);
  const char *ctype = lp->lpdata->ctype;
  const sosdata *sos = lp->lpdata->sos;
  int32_t &nch = p->nv.nch, sosset = p->nv.sosset;
  double nodeest = 0, score = 0;
  int32_t prifloor = 0;
  int forced = 0;
  int st = 0;
  if (sosset >= 0 && ctx->nfrac == 0) {
    st = 0;
  } else {
    const mipbrindicators ind = mip_node_indicator_candidates(env, lp, nodelp, ctx);
    p->lognfrac = ctx->nfrac;
    part_clock pc(env, &state->lpclock.branchseconds, &state->lpclock.branchticks);
    st = mipbr_select_branch(env, state, nodelp, mip, ctype, lp->lpdata->sos, 1.0, ind.set ? &ind : nullptr, &nodeest,
                             &prifloor, &score, &forced, 0, p->node->depth, state->itcnt, &ctx->children,
                             &ctx->nchildren, &nch);
    if (st < 0) st = unsolved_node_end(env, nodelp);
  }
  if (!st && nch == 0 && sosset >= 0)
    st = mipbr_sos_children(sos, sosset, ctx->node_x, kSosZero, ctype, nodelp, ctx->node_bound, 0.0, &ctx->children,
                            &ctx->nchildren, &nch, env_clock(env))
             ? ERR_SEARCH_NO_MEMORY
             : 0;
  if (st) return st;
  ctx->est_delta = nodeest;
  ctx->node_estimate = ctx->node_bound + nodeest;
  for (int32_t c = 0; c < nch; ++c) mip_child_set_estimate(&ctx->children[c], nodeest);
  if (nch > 0)
    if ((st = mipext_branch_callback(env, lp, nodelp, &ctx->children, &ctx->nchildren, &nch)))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
  if (nch == 0 && p->lognfrac == 0 && sosset < 0 && !forced)
    if ((st = split_open_node(env, state, lp, nodelp, ctx, ctype, sos, nocand::unsolved, MIP_NODE_UNSOLVED, &nch)))
      return st;
  if (nch == 0) p->nv.outcome = MIP_OUT_CUTOFF;
  return 0;
}

// What the node is: cut off by its bound, infeasible by its bounds, or what
// its LP, the cut passes, the settle step and the heuristics make of it; a
// fractional node gets its children. Returns the status that stops the
// search.
int classify_node(vntenv *env, mipworkctx *w, nodepass *p) {
  int propinf = w->state->globalinfeasible ? 1 : 0;
  const bool bycutoff = mip_bound_at_cutoff(p->node->bound, p->cutoff);
  int st = 0;
  if (!bycutoff && (st = tighten_node_bounds(env, w, p->node, &propinf))) return st;
  if (bycutoff) {
    p->nv.outcome = MIP_OUT_CUTOFF;
    return 0;
  }
  if (propinf) {
    // The node's bounds admit no solution: dropped without an LP.
    p->processed = true;
    p->nv.lpinfeasible = true;
    p->nv.outcome = MIP_OUT_INFEASIBLE;
    return 0;
  }
  if ((st = solve_node(env, w, p)) || (st = tighten_node_lp(env, w, p))) return st;
  // What the node LP's solution makes of the node before the heuristics.
  if ((st = settle_node(env, w, p->node, p->cutoff, &p->nv)) || (st = run_node_heuristics(env, w, p))) return st;
  if (p->nv.outcome == MIP_OUT_FRACTIONAL) return branch_node(env, w, p);
  return 0;
}

// A processed node counted, in the statistics and the node log.
int count_node(vntenv *env, mipworkctx *w, nodepass *p) {
  mipstate *state = w->state;
  mipsearchctx *ctx = w->lp->mip->searchctx;
  state->nodes++;
  ctx->node_count += ctx->node_stride > 0 ? ctx->node_stride : 1;
  const double bb = std::max(state->rootobj < kNone ? state->rootobj : -kNone,
                             state->bestbd ? mip_bestbound_min(state->bestbd) : -kNone);
  const int64_t open = mip_tree_open_count(mip_state_tree(state)) + held_count(&w->held) - 1;
  mip_stats_node(state->stats, state->itcnt, state->nodes, open, bb);
  if (auto *log = static_cast<nodeloghandle *>(state->nodelog)) {
    const nodeverdict &nv = p->nv;
    const int kind = nv.lpinfeasible ? 1 : nv.outcome == MIP_OUT_CUTOFF && !nv.newinc ? 2 : 0;
    const int32_t infeas = mip_log_infeasibilities(env, w->nodelp, ctx, w->lp->lpdata->ctype, w->lp,
                                                   p->lognfrac >= 0 ? p->lognfrac : ctx->nfrac);
    return mip_nodelog_report(env, log, state, w->nodelp, ctx, p->node, kind == 0 ? ctx->node_objval : kNone, bb,
                              incumbent_obj(state), p->node->kind, kind, has_incumbent(state) ? 1 : 0, nullptr, open,
                              state->itcnt, infeas, nv.newinc, 0, 1);
  }
  return 0;
}

// What the children of a branching inherit before they are made: the
// bounds the branchings imply through indicator constraints, and the node's
// local rows (they stay in the node LP until another node is loaded).
int pass_on_to_children(vntenv *env, mipworkctx *w, nodepass *p) {
  vntlp *lp = w->lp, *nodelp = w->nodelp;
  mipsearchctx *ctx = lp->mip->searchctx;
  const int32_t nch = p->nv.nch;
  int st = 0;
  if (nch > 0)
    if ((st = ind_search_child_implications(env, lp, nodelp, ctx->children, nch)))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
  if (nch > 0 && (st = mip_localrows_finish(lp, nodelp, p->node, ctx->children, nch)))
    return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
  return 0;
}

// The children made and placed in the held slots or the tree, or the node's
// end when it has none. Returns the status that stops the search; sets
// p->abandoned when the list of the children could not be allocated (the
// node then stays current).
int place_or_close_node(vntenv *env, mipworkctx *w, nodepass *p) {
  const auto [lp, nodelp, mip, ctx, state] = node_step(w);
  mipnodeslots *h = &w->held;
  int32_t nch = p->nv.nch;
  if (nch <= 0) {
    mipnode *cur = mip_nodeslots_take_current(h);
    mip_node_done(env, state, &cur,
                  p->nv.outcome == MIP_OUT_CUTOFF && !p->processed ? MIPNODE_AT_CUTOFF : MIPNODE_PROCESSED);
    return 0;
  }
  mipnode *outbuf[8];
  mipnode **out = outbuf;
  mipnode *cur = mip_nodeslots_take_current(h);
  if (nch > 8 && !(out = static_cast<mipnode **>(mem_alloc(sizeof(mipnode *) * size_t(nch))))) {
    mip_nodeslots_put(h, h->current, cur);
    p->abandoned = true;
    return ERR_SEARCH_NO_MEMORY;
  }
  int st = mip_make_children(env, nodelp, mip, state, lp->lpdata->ctype, lp->lpdata->sos, p->cutoff, p->snap.bound,
                             ctx->children, &nch, cur, out, &p->nmade);
  p->nv.nch = nch;
  if (const int lst = mip_localrows_give_children(lp, nodelp, out, p->nmade); !st && lst) st = lst;
  if (p->nmade == 0) {
    // Every child pruned: the branching counted the node done and only the
    // record remains. A branching that failed before making anything left
    // the node counted open: it is counted out here.
    if (st)
      mip_node_done(env, state, &cur, MIPNODE_DISCARDED);
    else
      mip_node_free(env, &cur);
    p->nv.outcome = MIP_OUT_CUTOFF;
  } else {
    p->firstchild = out[0];
    p->firstnum = out[0]->seqnum;
    const int pst = place_children(env, w, out, p->nmade);
    if (!st) st = pst;
  }
  if (out != outbuf) mem_free(&out);
  state->nodescreated += p->nmade;
  return st ? (st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st) : 0;
}

// The global bounds a better incumbent tightened, taken up by the node LP
// of a dive on its warm basis: each column's bounds become the tighter of
// its global bounds and those the node LP holds (the node's own branchings
// and fixings), the rows' slack bounds the global ones.
void take_up_global_bounds(vntenv *env, mipworkctx *w) {
  mipstate *state = w->state;
  vntlp *nodelp = w->nodelp;
  const lpdata *d = nodelp->lpdata;
  const int32_t n = d->ncols, m = state->nrows;
  w->boundscutoff = mip_state_cutoff(state);
  if (!state->globallb || !state->globalub || n != state->ncols) return;
  const bool scaled = d->colscale && d->rowscale;
  auto user = [&](int32_t j, double b) { return std::fabs(b) >= 1e20 || !scaled ? b : b / d->colscale[j]; };
  std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n) + size_t(std::max(m, 0)));
  for (int32_t j = 0; j < n; ++j) {
    lb[size_t(j)] = std::max(state->globallb[j], user(j, d->lb[j]));
    ub[size_t(j)] = std::min(state->globalub[j], user(j, d->ub[j]));
  }
  for (int32_t i = 0; i < m; ++i) ub[size_t(n + i)] = state->globalub[n + i];
  detclock_charge(env_clock(env), 2 * uint64_t(n) + uint64_t(std::max(m, 0)) + 1);
  mip_lp_load_bounds(env, nodelp, m, lb.data(), ub.data());
}

// The next node: chosen among the held ones (or the tree's next when none
// is held, or as the user's node callback selects), the end of the batch
// judged, and the node loaded into the node LP unless it is the first child
// just made, whose bounds the node LP already has. Sets *batchend when the
// call's batch is spent.
int advance_to_next_node(vntenv *env, mipworkctx *w, const nodepass *p, const batchmark &mark, bool *batchend) {
  const auto [lp, nodelp, mip, ctx, state] = node_step(w);
  miptree *tree = mip_state_tree(state);
  mipnodeslots *h = &w->held;
  detclock *clock = env_clock(env);
  int st = 0;
  if ((st = mip_choose_next_node(env, w, p->nmade, 1, ctx->brdir == 0 ? 1 : 0))) return st;
  if ((st = mip_tree_pending_flush(env, state, tree))) return st;
  if (p->processed) {
    ctx->worker_node_count++;
    if (!mip_nodeslots_current(h)) ctx->dive_end_count++;
  }
  // Batch limits.
  if (ctx->worker_node_count != mark.wnc0) {
    const mipnodebatch &b = w->batch;
    if ((clock && clock->count - mark.tick0 >= b.tickbudget) ||
        (b.diveendcap >= 0 && ctx->dive_end_count - mark.dive0 >= b.diveendcap) ||
        (b.nodecap >= 0 && ctx->worker_node_count - mark.wnc0 >= b.nodecap) ||
        (b.opencap >= 0 && mip_tree_queue_count(tree) >= b.opencap))
      *batchend = true;
  }
  if (!mip_nodeslots_current(h) && !*batchend) {
    const double before = mip_tree_best_bound(tree);
    mipnode *n = nullptr;
    if ((st = mip_tree_select(env, state, tree, &n))) return st;
    if (n) {
      h->current = MIP_HELD_A;
      mip_nodeslots_put(h, MIP_HELD_A, n);
    }
    if (ctx->backtrack_request) {
      ctx->backtrack_mark = ctx->dive_end_count;
      ctx->backtrack_request = 0;
    } else if (mip_tree_best_bound(tree) - before > (before + 1.0) * 1e-10) {
      ctx->backtrack_mark = ctx->dive_end_count;
    }
  }
  // A node callback may choose another node.
  if (const mipusercbhooks *uh = mip_usercb_hooks(); uh && uh->node && mip_nodeslots_current(h) && !*batchend) {
    int selected = 0;
    if ((st = uh->node(env, lp, nodelp, h, &selected))) return st;
  }
  mipnode *next = mip_nodeslots_current(h);
  update_tracker(w);
  state->nodesleft = mip_tree_open_count(tree) + held_count(h);
  if (next) take_snapshot(w, h->current);
  if (next && next == p->firstchild && next->seqnum == p->firstnum) {
    if (next->state == 'T') next->state = 'F';
    w->loaded = 1;
    if (mip_state_cutoff(state) < w->boundscutoff) take_up_global_bounds(env, w);
  } else if (next) {
    mip_lp_set_bounds(env, nodelp, state->nrows, state->globallb, state->globalub);
    w->boundscutoff = mip_state_cutoff(state);
    mip_bdchg_clear(ctx->bdchg_a);
    if ((st = load_current(env, w))) return st;
  } else {
    w->loaded = 0;
  }
  return 0;
}

}  // namespace

int mip_node_process(vntenv *env, mipworkctx *w) {
  vntlp *lp = w->lp;
  mipsearchctx *ctx = lp->mip->searchctx;
  mipstate *state = w->state;
  vntlp *nodelp = w->nodelp;
  mipnodeslots *h = &w->held;
  detclock *clock = env_clock(env);
  const batchmark mark{clock ? clock->count : 0, ctx->worker_node_count, ctx->dive_end_count};
  pseudocosts *pc = static_cast<pseudocosts *>(state->pseudocosts);
  bool batchend = false;
  int status = take_up_node(env, w);
  if (status) return status;

  // The intensified heuristics the restart decision asked for, for this
  // call (the settings come back at its end).
  restart_flags_scope flags(ctx, state->runrec.flags[0]);
  bool restartdue = false;
  update_tracker(w);
  while (!status && !w->stop && !batchend) {
    int st = mip_search_stop_test(env, w);
    if (st == MIP_LOOK_AGAIN) st = 0;
    if (st) {
      status = st;
      break;
    }
    share_incumbent(env, state, lp, ctx);
    // A restart check is due: worker 0 decides before the next node.
    if (state->runrec.restartmark > 0 && state->nodes >= state->runrec.restartmark) {
      restartdue = true;
      break;
    }
    mipnode *node = mip_nodeslots_current(h);
    if (!node) break;
    mip_set_current_node(ctx, node);
    // Rows valid in the node's subtree enter the node LP.
    if ((st = mip_localrows_load(env, lp, nodelp, node))) {
      status = st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
      break;
    }
    nodepass p;
    p.node = node;
    p.localrows = mip_localrows_in_lp(lp, nodelp) > 0;
    p.snap = w->snaps[h->current];
    p.cutoff = mip_state_cutoff(state);
    ctx->node_bound = node->bound;
    ctx->est_multiplier = 0.0;
    if ((status = classify_node(env, w, &p))) break;
    if (p.processed && (status = count_node(env, w, &p))) break;
    // Children, or the end of the node.
    if ((status = pass_on_to_children(env, w, &p))) break;
    status = place_or_close_node(env, w, &p);
    if (p.abandoned) break;
    if (p.haveobs && pc)
      mipbr_pseudocost_update(pc, ctx, p.obs.col, state->itcnt, 0, p.obs.infeasible, p.obs.change, p.obs.dist,
                              p.obs.estimated);
    mip_set_current_node(ctx, nullptr);
    if (status) break;
    if ((status = advance_to_next_node(env, w, &p, mark, &batchend))) break;
  }
  if (status == ERR_SEARCH_NO_MEMORY) {
    for (int i = 0; i < MIP_HELD_SLOTS; ++i) {
      mipnode *n = mip_nodeslots_take(h, i);
      mip_node_done(env, state, &n, MIPNODE_DISCARDED);
    }
    w->loaded = 0;
  }
  update_tracker(w);
  // Local rows leave the node LP between calls: the LP then describes the
  // global problem and the packed nodes, whoever takes them up.
  if (const int lst = mip_localrows_swap(env, state, nodelp, nullptr, 0); !status && lst)
    status = lst == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : lst;
  return status ? status : restartdue ? MIP_RESTART_CHECK_DUE : 0;
}

mipbrindicators mip_node_indicator_candidates(vntenv *env, vntlp *lp, vntlp *nodelp, mipsearchctx *ctx) {
  if (!ctx->node_x) return mipbrindicators{nullptr, ind_add_branch_degradation};
  int32_t ni = 0;
  const int32_t nf = std::max(ctx->nfrac, 0);
  std::vector<int32_t> fc(static_cast<size_t>(nf));
  for (int32_t k = 0; k < nf; ++k) fc[size_t(k)] = mipbr_candidate_column(nodelp, ctx, k, nf);
  ind_search_branch_candidates(env, lp, nodelp, ctx->node_x, nf, fc.data(), ctx->frac_cols + nf, ctx->frac_vals + nf,
                               ctx->frac_cap - nf, &ni);
  ctx->nind_infeas = ni;
  return mipbrindicators{ni > 0 ? lp->lpdata->indicators : nullptr, ind_add_branch_degradation};
}
