// Auxiliary root threads: how many spare threads work beside the root, and
// the auxiliary branch and cut that they run beside the root cut loop.
#include "mipsearch/search_auxroot.h"
#include "cuts/cut_family.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/mt/mt.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "heur/heur_periodic.h"
#include "lp/lpopt_starts.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_branch.h"
#include "mip/mip_clone.h"
#include "mip/mip_cutloop.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_localrows.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_sos.h"
#include "mip/mip_sosbranch.h"
#include "mip/mip_sosscore.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_threadcopy.h"
#include "mip/mip_tree.h"
#include "mipsearch/search_cutloop.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// The tolerance under which an SOS member counts as zero (as the node
// processing has it).
constexpr double kAuxSosZero = 1e-9;

// The surcharge of the task's clock (see detclock): a quarter more.
constexpr int32_t kAuxClockSurcharge = 2;

// The team whose ordered lock serialises the exchanges: the main thread's.
mtteam *team_of(const vntenv *env) {
  const auto *m = static_cast<const mtmember *>(env->member);
  return m ? m->team : nullptr;
}

// The task's copy of the working problem and everything on it: its MIP
// data (state, search context, layout) and its node LP; the stats record.
// Runs on the main thread after the join (or when the set-up fails).
void free_clone(vntenv *child, mipauxtask *t) {
  vntlp *c = t->clone;
  if (c) {
    detclock *clock = env_clock(child);
    if (mipdata *m = c->mip) {
      if (m->state) {
        m->state->stats = nullptr;
        mip_state_destroy(child, &m->state);
      }
      const int32_t ncolsext = c->lpdata ? c->lpdata->ncolsext : 0;
      c->mip = nullptr;
      mip_worker_mipdata_free(&m, ncolsext, clock);
    }
    if (vntlp *n = c->companion) {
      c->companion = nullptr;
      VNTfreeprob(child, &n);
    }
    VNTfreeprob(child, &t->clone);
  }
  mip_stats_free(&t->stats);
  mip_syncdata_free(&t->own);
  t->sync = nullptr;
}

// Frees what the record holds besides the hub and the main settings: the
// task's copy and the child environment.
void free_task_side(vntenv *env, mipauxrootrec *r) {
  if (r->child) {
    free_clone(r->child, &r->data);
    VNTfreeparenv(env, &r->child);
    r->child = nullptr;
  }
}

// Settings of the child environment: a quiet plain branch and cut in the
// search's selection rules, without cuts, pool, callbacks or further
// auxiliary threads.
void child_settings(vntenv *child, const mipsearchctx *ctx) {
  env_clear_callbacks(child);
  child->gen->logfile = nullptr;
  child->gen->SCRIND = 0;
  child->gen->SIMDISPLAY = 0;
  child->mip->MIPDISPLAY = 0;
  child->mip->SOLNPOOLCAPACITY = 0;
  child->mip->MIPSEARCH = 1;
  child->mip->RESTART_NODES = -1;
  child->mip->VARSEL = ctx->varsel;
  child->mip->NODESEL = ctx->nodesel;
  child->mip->CUTPASS = -1;
  child->mip->AUXROOTTHREADS = -1;
  cut_aux_families_off(child);
}

// The copy the task searches: the working problem cloned in the child
// environment, a worker clone of its node LP (with the root basis) and MIP
// data, and a light copy of the state without cuts. 0 or an error (what was
// made stays in t for free_clone).
int build_clone(vntenv *env, vntenv *child, vntlp *lp, mipstate *state, mipauxtask *t) {
  int st = 0;
  t->clone = VNTcloneprob(child, lp, &st);
  if (!t->clone) return st ? st : VNTERR_NO_MEMORY;
  vntlp *c = t->clone;
  // The copy carries no solver records of its own.
  if (c->mip) mipdata_free(child, c);
  vntlp *nodelp = nullptr;
  mipdata *wm = nullptr;
  st = mip_worker_clone_create(env, lp->companion, lp->mip, child, &nodelp, &wm, 0, 0);
  if (st) return st < 0 ? -st : st;
  c->companion = nodelp;
  c->mip = wm;
  if (lp->companion->basis) {
    st = lpopt_copy_start(child, lp->companion, nodelp);
    if (st == ERR_NO_BASIS_RECORD) st = 0;
    if (st) return st;
  }
  wm->state = mip_state_clone(env, child, c, state, MIP_COPY_LIGHT | MIP_COPY_NOCUTS, &st);
  if (!wm->state) return st ? st : VNTERR_NO_MEMORY;
  mipstate *s = wm->state;
  if (state->stats) {
    if ((st = mip_stats_create_child(env, state->stats, &t->stats))) return st;
    s->stats = t->stats;
  }
  if (!s->bestbd && !(s->bestbd = mip_bestbound_create(&st))) return st ? st : VNTERR_NO_MEMORY;
  // No restart of the task's search; its nodes are numbered from 1.
  mip_state_set_restart_mark(s, -1);
  mipsearchctx *k = wm->searchctx;
  if (!k) return VNTERR_NO_PROBLEM;
  k->nthreads = 1;
  k->treethreads = 0;
  k->parallel_mode = -1;
  k->mipdisplay = 0;
  k->auxroot = nullptr;
  k->cb_branch = k->cb_branch_nosoln = k->cb_cut = k->cb_lazy = k->cb_usercut = nullptr;
  k->cb_node = k->cb_heuristic = k->cb_incumbent = k->cb_solve = nullptr;
  k->next_node_number = 1;
  k->node_stride = 1;
  return 0;
}

// Undoes a start that ends before the task runs: the task side, the hub
// and the settings, the deterministic section; the record is freed.
void abandon(vntenv *env, mipauxrootrec **rp) {
  mipauxrootrec *r = *rp;
  free_task_side(env, r);
  mip_syncdata_free(&r->side.main);
  mip_sync_free(env, &r->side.sync);
  if (r->inturn) thr_team_leave(env);
  r->~mipauxrootrec();
  mem_free(rp);
}

// The branching of the copy's root with the node LP solved there: the
// fractional columns (listed by the caller) and the violated indicator
// constraints are the candidates, the selection rule of the copy's search
// (pseudo-costs or strong branching) scores them, and the SOS sets are
// priced by the same rule. What the rule learns stays in the state; the
// children are dropped.
int init_root_branching(vntenv *env, vntlp *c, vntlp *nodelp, mipstate *s, mipsearchctx *ctx, mipnode *root) {
  const char *ctype = c->lpdata->ctype;
  const sosdata *sos = c->lpdata->sos;
  const mipbrindicators ind = mip_node_indicator_candidates(env, c, nodelp, ctx);
  // The root is the current node (number 0): bound changes the rule
  // proves there are global.
  mip_set_current_node(ctx, root);
  cb_profile_event(env, PROF_BRANCH_START);
  double est = 0, score = 0;
  int32_t prifloor = 0, nch = 0;
  int forced = 0;
  int st = 0;
  if (ctx->nfrac > 0 || ctx->nind_infeas > 0) {
    st = mipbr_select_branch(env, s, nodelp, c->mip, ctype, sos, 1.0, ind.set ? &ind : nullptr, &est, &prifloor, &score,
                             &forced, 1, 0, s->itcnt, &ctx->children, &ctx->nchildren, &nch);
    if (st < 0) st = -st;
    // The children are not made: the branching rows a disjunction gave
    // them leave the local-row store.
    mip_localrows_drop_children(c, ctx->children, nch);
  }
  if (st == 0 && sos && sos->count > 0 && ctx->node_x) {
    double viol = 0;
    if (mipbr_sos_pick(sos, ctx->node_x, kAuxSosZero, &viol, env_clock(env)) >= 0) {
      int32_t set = -1;
      st = mipbr_sos_select_rule(env, s, nodelp, ctx, sos, kAuxSosZero, ctx->varsel, &set);
    }
  }
  cb_profile_event(env, PROF_BRANCH_END);
  mip_set_current_node(ctx, nullptr);
  return st;
}

}  // namespace

int64_t mip_auxroot_started(const vntenv *env) { return env->stats.auxrootstarts; }

mipauxrootlast mip_auxroot_last(const vntenv *env) { return env->stats.auxroot; }

mipauxrootrec *mip_auxroot_start(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx, int cutswanted,
                                 int *status) {
  *status = 0;
  if (!env || !lp || !state || !ctx || !lp->mip || !lp->companion || !env->member) return nullptr;
  // 1. Conditions of the search.
  if (!cutswanted || prob_is_qcp(lp) || lp->companion->nodeqcp) return nullptr;
  if (thr_team_running(env) != 1) return nullptr;
  // A heuristic's or a component's sub-MIP searches on one thread.
  if (env->submipdepth > 0) return nullptr;
  const int32_t beside_root_heur = env->mip->BESIDE_ROOT_HEUR;
  if (beside_root_heur != 0 && !(beside_root_heur & 2)) return nullptr;
  // Lazy constraints are enforced through the cut pools, which the task's
  // copy does not have: its incumbents could violate them.
  if (ctx->cb_lazy || cut_lazy_rows(state) > 0) return nullptr;
  if (!state->incumbent || !state->bestbd) return nullptr;
  const int n = mip_auxroot_count(env, lp, env->mip->SUBALG, 0);
  if (n <= 0) return nullptr;
  // 4. Conditions of the settings (tested before anything is made: they
  // decide alone whether a task starts).
  const int32_t reduce = env->gen->REDUCE;
  if (!(reduce == 2 || reduce == 3) || env->mip->HEURFREQ < 0 || env->mip->CUTPASS < 0) return nullptr;
  if (!cut_aux_families_set(env)) return nullptr;

  // 2. The record, the child environment, the hub and the main settings.
  void *p = mem_calloc(1, sizeof(mipauxrootrec));
  if (!p) {
    *status = VNTERR_NO_MEMORY;
    err_report(env, status);
    return nullptr;
  }
  auto *r = new (p) mipauxrootrec{};
  r->data.given.store(1e75, std::memory_order_relaxed);
  r->data.repaired.store(1e75, std::memory_order_relaxed);
  r->ctx = ctx;
  r->savedthreads = ctx->nthreads;
  r->savedmode = ctx->parallel_mode;
  int st = 0;
  // A copy of the parent's settings (tolerances, limits, node-LP
  // algorithm), then those of the auxiliary search.
  r->child = env_clone_child(env, &st);
  if (r->child) {
    r->child->mip->SOLNPOOLCAPACITY = env->mip->SOLNPOOLCAPACITY;
    r->side.sync = mip_sync_create(env, lp, team_of(env), state, &st);
  }
  if (!st) r->side.main = mip_syncdata_create(&st);
  if (st) {
    abandon(env, &r);
    *status = st < 0 ? -st : st;
    return nullptr;
  }
  // 3. The main side exchanges at most once per interval during the loop.
  mip_syncdata_set_interval(r->side.main, MIP_SYNC_MAIN_INTERVAL);
  thr_team_enter(env);
  r->inturn = true;
  // 5. - 7. The task's data and its copy.
  mipauxtask *t = &r->data;
  t->sync = r->side.sync;
  t->own = mip_syncdata_create(&st);
  if (!st) {
    child_settings(r->child, ctx);
    st = build_clone(env, r->child, lp, state, t);
  }
  if (st) {
    if (st > 0) err_report(env, &st);
    abandon(env, &r);
    *status = st < 0 ? -st : st;
    return nullptr;
  }
  // 8. The task. (Its environment keeps its parent link: the problem
  // copies belong to the root environment through it.)
  st = thr_spawn_task(env, mip_auxroot_task, r->child, t, n, 0, 0, &r->task);
  if (st || !r->task) {
    r->task = nullptr;
    abandon(env, &r);
    *status = st;
    if (st) err_report(env, status);
    return nullptr;
  }
  ++env->stats.auxrootstarts;
  r->threads = n;
  ctx->nthreads = std::max(1, ctx->nthreads - n);
  thr_team_leave(env);
  r->inturn = false;
  ctx->auxroot = &r->side;
  return r;
}

int mip_auxroot_task(vntenv *env, void *data) {
  auto *t = static_cast<mipauxtask *>(data);
  // The task's ticks run at about 0.7 of the main thread's per second of
  // wall time (nw04, air03), and the main thread's exchanges in the cut
  // loop, which come in tick order, waited for the task's clock to reach
  // its own (nw04 0.20 s of its 0.58 s parallel phase on four threads).
  // Counting the task's work a quarter more brings the clocks closer (nw04
  // 0.09 s); twice over (a shift step) made its incumbents reach the small
  // roots too early (fixnet6, rentacar slower).
  if (detclock *clock = env_clock(env); clock && !detclock_is_dummy(clock)) clock->surcharge = kAuxClockSurcharge;
  vntlp *c = t->clone;
  mipstate *s = c->mip->state;
  mipsearchctx *ctx = c->mip->searchctx;
  vntlp *nodelp = c->companion;
  const char *ctype = c->lpdata->ctype;
  auto exchange = [&]() {
    const int st = mip_sync_exchange(env, t->sync, s, nullptr, nullptr, t->own);
    if (!st) {
      t->exchanges.fetch_add(1, std::memory_order_relaxed);
      if (s->incumbent && mip_incumbent_exists(s->incumbent))
        t->given.store(mip_incumbent_objective(s->incumbent), std::memory_order_relaxed);
    }
    t->status.store(st, std::memory_order_relaxed);
    return st;
  };
  auto bounds_into_lp = [&]() {
    if (s->globallb && s->globalub) mip_lp_set_bounds(env, nodelp, s->nrows, s->globallb, s->globalub);
  };
  // 2. The root node of the copy.
  mipnode *root = mip_node_new();
  if (!root) {
    t->status.store(VNTERR_NO_MEMORY, std::memory_order_relaxed);
    return VNTERR_NO_MEMORY;
  }
  root->seqnum = 0;
  root->niinf = -1;
  mip_stats_node_created(s->stats, root, MIPNODE_NEW);
  // 3. Its LP, from the main root's basis.
  double z = 0;
  auto solve_root = [&]() {
    int64_t its = 0, ticks = 0;
    const int r = mip_solve_node_lp(env, s, nodelp, &ctx->lp, ctype, ctx->lp.method, &s->trouble, &its, &ticks, &z,
                                    ctx->node_x);
    s->itcnt += its;
    if (r == 0 && VNTgetstat(env, nodelp) == VNT_STAT_OPTIMAL) {
      root->bound = root->objval = ctx->node_objval = z;
      double sum = 0;
      mip_collect_fractionals(env, nodelp, ctx, ctype, nullptr, 0, &sum);
    }
    return r;
  };
  bounds_into_lp();
  int st = solve_root();
  // 4. The repair heuristic on the stored repair points (the MIP starts
  // that gave no solution); a solution it found changes the cutoff, so the
  // root LP is solved again.
  bool found = false;
  if (st == 0) {
    int f = 0;
    double fz = 0;
    if (s->nstartvecs > 0) st = heur_search_repair(env, c, nodelp, root, &f, &fz);
    if (st == 0 && f) {
      found = true;
      t->repaired.store(fz, std::memory_order_relaxed);
      st = solve_root();
    }
  }
  bool go = st == 0 && VNTgetstat(env, nodelp) == VNT_STAT_OPTIMAL;
  // 5. Pseudo-cost or strong-branching rules: the branching at the root
  // initialises the copy's pseudo-costs (and may fix columns globally);
  // the children it makes are not used.
  bool inited = false;
  if (go && (ctx->varsel == 2 || ctx->varsel == 3) && prob_soln_is_optimal(nodelp) && prob_has_basis(nodelp)) {
    st = init_root_branching(env, c, nodelp, s, ctx, root);
    inited = true;
    t->rootrows.store(mip_localrows_live(s->localrows), std::memory_order_relaxed);
    if (st == 0) st = solve_root();
    go = st == 0 && VNTgetstat(env, nodelp) == VNT_STAT_OPTIMAL;
    if (st == 0) t->rootinits.fetch_add(1, std::memory_order_relaxed);
  }
  // 6. What steps 4 and 5 learnt goes to the hub before the search.
  if (go && (found || inited)) {
    if (exchange() != 0)
      go = false;
    else
      bounds_into_lp();
  }
  // 7. Branch and cut, paused at every new incumbent for an exchange.
  while (go) {
    ctx->intsollim = (s->stats ? int64_t(s->stats->incumbents) : 0) + 1;
    const int r = mip_branch_and_cut(env, c, &root);
    t->pauses.fetch_add(1, std::memory_order_relaxed);
    if (is_error(r) || r < 0) break;
    if (exchange() != 0 || r != VNTMIP_SOL_LIM) break;
    bounds_into_lp();
    // The search goes on from its tree; nothing left to search ends it.
    const miptree *tree = mip_state_tree(s);
    if (!root && (!tree || mip_tree_is_empty(tree))) break;
  }
  // 8. The last exchange (refused once the task is signalled: the main
  // side then makes the final one).
  st = exchange();
  if (root) mip_node_done(env, s, &root, MIPNODE_DISCARDED);
  return st;
}

int mip_auxroot_stop(vntenv *env, vntlp *lp, mipauxrootrec **slot) {
  if (!slot || !*slot) return 0;
  mipauxrootrec *r = *slot;
  // 2. The search context's threads back.
  if (r->ctx) {
    r->ctx->nthreads = r->savedthreads;
    r->ctx->parallel_mode = r->savedmode;
    if (r->ctx->auxroot == &r->side) r->ctx->auxroot = nullptr;
  }
  // 3. Signal and join: nothing of the task runs after this. The signal
  // takes the main thread's turn, which comes in tick order; how far the
  // task got after it is a matter of timing, so the join is charged one
  // tick whatever it waited for.
  if (r->task) {
    const double t0 = util_wall_time();
    thr_signal_tasks(env, 1, &r->task);
    detclock *clock = env_clock(env);
    const uint64_t before = mt_count_of(clock);
    thr_wait_task(env, r->task);
    r->task = nullptr;
    if (!detclock_is_dummy(clock)) mt_count_set(clock, before + 1);
    if (mipstate *state = lp && lp->mip ? lp->mip->state : nullptr) state->runrec.rootparwait += util_wall_time() - t0;
  }
  // The final exchange with interval 0, the global bounds into the node
  // LP; the hub and the settings are freed.
  int st = 0;
  {
    mipstate *state = lp && lp->mip ? lp->mip->state : nullptr;
    if (state) {
      mipcbdata cb{};
      mip_cbdata_init(&cb, lp, lp, state, env, lp->companion, lp->mip, lp->lpdata->ctype, lp->lpdata->sos, 0);
      st = mip_auxroot_finish(env, lp, state, &cb, &r->side);
      mip_cbdata_release(&cb);
      if (r->threads > 0) {
        mipauxrootlast &last = env->stats.auxroot;
        last.threads = r->threads;
        last.pauses = r->data.pauses.load();
        last.exchanges = r->data.exchanges.load();
        last.given = r->data.given.load();
        last.repaired = r->data.repaired.load();
        last.rootinits = r->data.rootinits.load();
        last.rootrows = r->data.rootrows.load();
        last.mainafter = state->incumbent && mip_incumbent_exists(state->incumbent)
                             ? mip_incumbent_objective(state->incumbent)
                             : 1e75;
      }
    }
  }
  // The task's records are as large as its search went: their release
  // runs with the tick clocks suspended.
  detclock_push(env->ticks);
  const bool own = r->child && r->child->ticks && r->child->ticks != env->ticks;
  if (own) detclock_push(r->child->ticks);  // (the child goes with its clocks)
  free_task_side(env, r);
  mip_syncdata_free(&r->side.main);
  mip_sync_free(env, &r->side.sync);
  detclock_pop(env->ticks);
  if (r->inturn) thr_team_leave(env);
  r->~mipauxrootrec();
  mem_free(slot);
  return st;
}
