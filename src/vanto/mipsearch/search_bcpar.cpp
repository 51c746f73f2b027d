// Branch and cut with several workers: each worker runs on a child
// environment with its own copy of the node LP, of the search problem with
// its MIP data, of the solver state and its own node tree. The workers meet
// the main state only at the ends of their passes:
//
//   deterministic   every pass is three turn sections handed round the
//                   event ring in worker order (refresh and the node
//                   distribution; tick alignment; delta, merge, the open
//                   nodes back to the main tree, the stop decision); the
//                   node processing between them runs in parallel, from
//                   the moment the last worker has its nodes (the copy of
//                   the main conflict store and the taking of a worker's
//                   open nodes out of its tree run out of turn, beside the
//                   others' turns and batches). Nothing a worker decides
//                   depends on timing, so a run repeats.
//   opportunistic   a worker locks the run mutex, refreshes its copy, takes
//                   a batch of the best nodes of the main tree, unlocks and
//                   processes them; then, under the run mutex, it merges
//                   what it learnt and gives its open nodes back. Workers
//                   without work wait at the idle barrier (a condition
//                   variable) until nodes appear or every worker is idle.
//
// Every flag read by another thread is atomic; every wait blocks (mutex and
// condition variable, or the ring's events), so more workers than cores
// make progress without spinning.
#include <immintrin.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "cuts/cut_pool.h"
#include "heur/heur_mgr.h"
#include "heur/heur_periodic.h"
#include "lp/lpopt_starts.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_branchrules.h"
#include "mip/mip_clone.h"
#include "mip/mip_cutloop.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_nodepack.h"
#include "mip/mip_pool.h"
#include "mip/mip_road.h"
#include "mip/mip_sbhelp.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_threadcopy.h"
#include "mip/mip_tree.h"
#include "mip/mip_usercb.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "symm/symm_record.h"
#include "vanto/vanto.h"

// Own namespace: the file shares a unity batch with the one-worker loop.
namespace mip_bcpar_detail {
namespace {

// The first error code wins; otherwise the first nonzero status.
void keep_status(int *into, int st) {
  if (!st) return;
  if (!*into || (is_error(st) && !is_error(*into))) *into = st;
}

bool has_incumbent(const mipstate *s) { return s->incumbent && mip_incumbent_exists(s->incumbent); }

// Seconds a deterministic worker looks for its turn (and the gate) before
// it sleeps, where the workers have a processor each.
constexpr double kTurnLook = 2e-3;

// The least idle budget worth the sub-MIPs of the idle heuristic: at the
// start of the small searches (bell5, rgn, p0282, qnet1_o) the passes are
// a few million ticks long, and the sub-MIPs' set-up alone made them
// longer than the finds gave back.
constexpr uint64_t kIdleMinTicks = 10000000;

struct bcshared;

struct bcworker {
  bcshared *sh = nullptr;
  int index = 0;
  vntenv *wenv = nullptr;
  vntlp *wlp = nullptr;       // the worker's copy of the search problem
  vntlp *wnodelp = nullptr;   // its node LP
  mipdata *wmip = nullptr;    // its MIP data (search context, layout, state)
  mipdata *ownmip = nullptr;  // what the copy of the search problem brought
  mipstate *wstate = nullptr;
  // Deterministic mode: the worker's child of the main run statistics,
  // merged into them in turn at every pass (opportunistic workers record
  // into the main statistics, under their lock).
  mipstats *stats = nullptr;
  mtteam *handle = nullptr;
  mipnode *node = nullptr;  // the node handed back at the end
  int status = 0;
  double synctime = 0.0;
  int stopreq = 0;  // a callback asked to stop (node processing)
  // The cut exchange with the main state: positions and what it carried.
  mipcutsync cutsync{};
  int64_t cutsent = 0;
  int64_t cutrecv = 0;
  // Where the worker's time went, and the start of its current exchange
  // section (a turn or the run mutex held).
  mipworkerprofile prof{};
  double mark = 0.0;
  // The node cut counts of the main context the worker's context took
  // at its last refresh (see take_node_cut_counts).
  int64_t cutcalls0 = 0;
  uint64_t cutticks0 = 0;
  // Deterministic mode: the worker's open nodes at the end of its batch, in
  // the order its tree gives them up (take_own_nodes), for the last turn of
  // the pass.
  std::vector<mipnode *> taken;
};

struct bcshared {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;  // search problem
  vntlp *user = nullptr;
  int userprogress = 0;  // the search is the user's (env_progress_reaches_user)
  mipstate *main = nullptr;
  mipsearchctx *mainctx = nullptr;
  int n = 0;
  int det = 0;
  int popphase = 0;  // the caller's populate phase, in force in every worker
  // Opportunistic mode outside populate: the workers admit into the main
  // incumbent store, worker i into slot i, and each takes its slot into
  // the main record after every find, so that every worker prunes with the
  // best cutoff from its next node on. (Populate keeps a store per worker:
  // its solution limit decides at the merge whether a worker's incumbent
  // counts, together with the pool's.)
  bool shareinc = false;
  std::atomic<int> stop{0};
  // Run mutex: start barrier, idle barrier and (opportunistic mode) every
  // access to the main tree and the main state.
  pthread_mutex_t mu;
  pthread_cond_t cv;
  int started = 0;
  // A worker could not be started: the ones that did leave at once, since a
  // deterministic worker would wait for the turn of one that never runs.
  bool spawnfailed = false;
  int idle = 0;
  // Deterministic mode: the last pass whose distribution turns are all done
  // (the gate before node processing; written under the run mutex, read
  // also without it by a worker that looks before it sleeps).
  std::atomic<int64_t> gatepass{0};
  // Deterministic mode: the last pass whose third turns are all done (the
  // main conflict store stays as it is from then to the merges of the next
  // pass's third turns; written like gatepass).
  std::atomic<int64_t> mergedpass{0};
  // Deterministic mode: the turn ring and what the turn sections share.
  eventring ring{};
  std::vector<mipnode *> dist;
  std::vector<int32_t> distto;  // the worker each node of dist goes to
  int64_t ndist = 0;
  // The first node number of the workers: worker i made the nodes numbered
  // i modulo n from here on.
  int64_t numbase = 0;
  mipnodebatch batch{};
  uint64_t tickword = 0;
  int64_t work = 0;
  int64_t nempty = 0;  // workers that ended the last pass without a node
  int status = 0;
  uint64_t proctickstotal = 0;
  int64_t nodes0 = 0;
  // Opportunistic mode: the node caps of the batches running (run mutex).
  int64_t inflight = 0;
  std::vector<double> wbound;  // lower bound of each worker's own work
  // Deterministic mode: the nodes each worker kept in its held slots at the
  // end of the last pass, and whether the deal gives the best nodes to the
  // workers without a dive (not in a search of node QPs: a node QP on
  // another worker's node problem starts far from its optimum, and dsbmip
  // with binary products in the objective, node limit 60 on four threads,
  // took 18 s with its nodes dealt to their makers and over 250 s with
  // them spread).
  std::vector<int64_t> wheld;
  bool spreaddives = false;
  // Deterministic mode: in a pass of single nodes (the start of a search),
  // a worker that the deal leaves without a node runs the idle heuristic
  // (heur_search_idle) for about `idlebudget` ticks instead of waiting for
  // the others' batches: half the longest batch of the last pass (turn 1
  // of worker 0 takes it from `longest`, which turn 2 gathers), none below
  // kIdleMinTicks. The length of a start pass is known only at its end and
  // varies from pass to pass by factors (rout: 1, 7 and 98 million ticks);
  // the whole of the last one as the budget made more of them longer (four
  // threads 1.01 of the set's ticks against 1.00). Not where the workers
  // serve the strong-branching board from the start: there they help the
  // batches.
  bool idleheur = false;
  uint64_t idlebudget = 0;
  uint64_t longest = 0;
  std::vector<bcworker> *workers = nullptr;
  // Deterministic mode: the workers whose batch of the pass is done run the
  // strong-branching trials the others post here (see mip_sbhelp.h).
  sbhelpboard sbboard;
};

// ---- small helpers ------------------------------------------------------------------

int64_t held_count(const mipnodeslots *h) {
  int64_t c = 0;
  for (mipnode *n : h->slots) c += n != nullptr;
  return c;
}

double held_bound(const mipnodeslots *h) {
  double b = 1e75;
  for (mipnode *n : h->slots)
    if (n) b = std::min(b, n->bound);
  return b;
}

// The nodes left of the node limit (and of the polishing node mark), INT64_MAX
// without one.
int64_t node_room(const bcshared *sh) {
  const int64_t L = std::min<int64_t>(sh->mainctx->nodelim, sh->env->mip->POLISHAFTERNODE);
  if (L >= INT64_MAX / 2) return INT64_MAX;
  return L - (sh->main->nodes - sh->mainctx->nodes_at_start);
}

// The batch of one pass: the take count, node cap and tick budget of the
// deterministic rule, computed from the main state only. `reserved` nodes of
// the node limit are held by batches of other workers still running
// (opportunistic mode): the limit then holds within a node per worker.
mipnodebatch batch_limits(const bcshared *sh, int64_t opentotal, int64_t empty, int64_t reserved = 0) {
  const mipstate *m = sh->main;
  const mipsearchctx *ctx = sh->mainctx;
  const int n = sh->n;
  mipnodebatch b{1, -1, -1, ~uint64_t{0}, -1};
  if (const int64_t room = node_room(sh); room != INT64_MAX) b.nodecap = std::max<int64_t>(0, room - reserved) / n + 1;
  const int64_t N = m->nodes - sh->nodes0;
  if (N > 10 * int64_t(n) || opentotal >= empty) {
    int64_t k = N < 100 ? N / 10 + 1 : N / 50 + 9;
    k = std::min<int64_t>(k, 200);
    b.take = k + 10;
    const uint64_t avg = N > 0 ? sh->proctickstotal / uint64_t(N) : 0;
    uint64_t budget = uint64_t(k) * (avg > 0 ? avg : 1);
    if (N > 10 * int64_t(n) && budget < (uint64_t{1} << 62)) budget += 1000000;
    if (sh->det) budget = std::min(budget, MIP_PASS_TICK_CAP);
    b.tickbudget = budget;
    // Opportunistic batches end after their take count of nodes. A
    // deterministic batch runs to its tick budget (its node cap is only the
    // worker's share of the node limit): the others wait at the next turn
    // for the slowest worker anyway, and a worker whose nodes are cheap
    // would otherwise stop after its take count (on dsbmip with binary
    // products a worker ended its 50 nodes in a sixth of the time the
    // slowest took for its budget) and leave its dive to the next pass.
    if (!sh->det && (b.nodecap < 0 || b.nodecap > b.take))
      b.nodecap = b.nodecap < 0 ? b.take : std::min(b.nodecap, b.take);
  } else {
    b.take = 1;
    b.opencap = 1;
    b.nodecap = b.nodecap < 0 ? 1 : std::min<int64_t>(b.nodecap, 1);
  }
  if (ctx->heur_freq_hidden == 1 || (m->runrec.flags[0] & 7)) b.take = b.nodecap = 1;
  return b;
}

// One node of the worker into the main tree, keyed there (one tick). 0 or
// the failing status, the node then discarded.
int put_in_main(bcworker *wk, mipnode *nd) {
  bcshared *sh = wk->sh;
  miptree *to = mip_state_tree(sh->main);
  const double key = mip_node_key(wk->wenv, sh->main, to, nd);
  const int st = mip_tree_insert(wk->wenv, sh->main, to, &nd, key);
  if (st) mip_node_done(wk->wenv, sh->main, &nd, MIPNODE_DISCARDED);
  env_charge(wk->wenv, 1);
  return st;
}

// A node taken out of the worker's tree back into it, discarded if that
// fails.
void put_back(bcworker *wk, mipnode *nd) {
  miptree *own = mip_state_tree(wk->wstate);
  if (mip_tree_insert(wk->wenv, wk->wstate, own, &nd, mip_node_key(wk->wenv, wk->wstate, own, nd)))
    mip_node_done(wk->wenv, wk->wstate, &nd, MIPNODE_DISCARDED);
}

// Moves every node of the worker's tree into the main tree. 0 or the first
// failing status.
int move_all_to_main(bcworker *wk) {
  miptree *from = mip_state_tree(wk->wstate);
  int st = 0;
  while (!st && !mip_tree_is_empty(from)) {
    mipnode *nd = nullptr;
    if ((st = mip_tree_select(wk->wenv, wk->wstate, from, &nd)) || !nd) break;
    st = put_in_main(wk, nd);
  }
  return st;
}

// The objective of a state's incumbent, 1e75 without one.
double incumbent_value(const mipstate *s) { return has_incumbent(s) ? mip_incumbent_objective(s->incumbent) : 1e75; }

// Deterministic mode, out of turn after the worker's batch: its open nodes
// leave its tree in the order move_all_to_main would take them in the last
// turn of the pass, which then only keys them and puts them into the main
// tree (move_taken_to_main). The order follows the worker's tree and its
// incumbent (a top node that cannot improve it gives way to the best-bound
// node). Nothing changes either between the end of the batch and the move
// but the merge before it, which hands the worker's incumbent to the main
// store when it is better than the main one and leaves the worker the main
// one's: so the nodes are taken early only in a pass in which the worker's
// incumbent stayed what its refresh gave it (`incumbent0`). The steps charge
// no ticks (the move's are charged in the turn, as before). A tree with node
// files stays as it is: its reads charge ticks.
void take_own_nodes(bcworker *wk, double incumbent0) {
  wk->taken.clear();
  miptree *from = mip_state_tree(wk->wstate);
  if (from->nindex > 0 || incumbent_value(wk->wstate) != incumbent0) return;
  while (!mip_tree_is_empty(from)) {
    mipnode *nd = nullptr;
    if (mip_tree_select(wk->wenv, wk->wstate, from, &nd) || !nd) break;
    try {
      wk->taken.push_back(nd);
    } catch (const std::bad_alloc &) {
      // Back where it was: the turn moves what is left.
      put_back(wk, nd);
      break;
    }
  }
}

// In turn: the nodes take_own_nodes took, keyed and put into the main tree
// in their order, then whatever the worker's tree still holds, as
// move_all_to_main moves it. After a failed insertion the nodes not yet
// moved go back to the worker's tree, where move_all_to_main would have
// left them. 0 or the first failing status.
int move_taken_to_main(bcworker *wk) {
  int st = 0;
  for (mipnode *nd : wk->taken) {
    if (st)
      put_back(wk, nd);
    else
      st = put_in_main(wk, nd);
  }
  wk->taken.clear();
  return st ? st : move_all_to_main(wk);
}

// Takes up to `count` of the best nodes of the main tree into the worker's
// tree; nodes the incumbent cuts off are counted done. 0 or an error.
int take_from_main(bcworker *wk, int64_t count) {
  bcshared *sh = wk->sh;
  miptree *from = mip_state_tree(sh->main);
  miptree *to = mip_state_tree(wk->wstate);
  const double z = mip_state_cutoff(sh->main);
  int st = 0;
  for (int64_t k = 0; k < count && !st && !mip_tree_is_empty(from);) {
    mipnode *nd = nullptr;
    if ((st = mip_tree_select(wk->wenv, sh->main, from, &nd)) || !nd) break;
    if (mip_bound_at_cutoff(nd->bound, z) && sh->env->mip->KEEP_CUTOFF_NODES == 0) {
      mip_node_done(wk->wenv, sh->main, &nd, MIPNODE_AT_CUTOFF);
      continue;
    }
    const double key = mip_node_key(wk->wenv, wk->wstate, to, nd);
    if ((st = mip_tree_insert(wk->wenv, wk->wstate, to, &nd, key)))
      mip_node_done(wk->wenv, sh->main, &nd, MIPNODE_DISCARDED);
    ++k;
  }
  return st;
}

// The best bound of all open work, published in the main tracker's slot,
// which the workers' trackers read as their parent. Caller holds the run
// mutex, or the last turn of a pass (every other worker waits for its next
// turn), or no worker runs yet.
void publish_bound(bcshared *sh) {
  double b = mip_tree_best_bound(mip_state_tree(sh->main));
  for (double w : sh->wbound) b = std::min(b, w);
  if (sh->main->bestbd) {
    if (has_incumbent(sh->main)) b = std::min(b, mip_incumbent_objective(sh->main->incumbent));
    mip_bestbound_set(sh->main->bestbd, 0, mip_state_tracked_bound(sh->main, b));
  }
}

double own_bound(bcworker *wk, const mipnodeslots *held) {
  return std::min(mip_tree_best_bound(mip_state_tree(wk->wstate)), held_bound(held));
}

// The stop test of the whole search, on the main state: the limits, the
// gap, the abort test. Run under the run mutex or in the last turn.
int main_stop_test(bcworker *wk) {
  bcshared *sh = wk->sh;
  mipworkctx w = mip_workctx_make(sh->lp, sh->lp->companion, sh->main, sh->mainctx);
  const int st = mip_search_stop_test(wk->wenv, &w);
  return st == MIP_LOOK_AGAIN ? 0 : st;
}

// The restart decision of worker 0 at the end of its pass (main state).
int restart_check(bcworker *wk, const mipnodeslots *held) {
  bcshared *sh = wk->sh;
  mipstate *m = sh->main;
  if (m->runrec.restartmark > 0 && m->nodes >= m->runrec.restartmark)
    return mip_restart_check(wk->wenv, sh->lp, m, sh->mainctx, held);
  return 0;
}

// Packs and hands back every held node: the current one goes to the worker
// record, the others into the worker's tree (then moved to the main tree).
int release_held(bcworker *wk, mipworkctx *w, int status) {
  mipstate *state = wk->wstate;
  mipdata *mip = wk->wmip;
  vntenv *env = wk->wenv;
  if (has_incumbent(state) && env->mip->KEEP_CUTOFF_NODES == 0)
    mip_nodeslots_prune(env, &w->held, state, mip_state_cutoff(state));
  miptree *tree = mip_state_tree(state);
  auto pack = [&](mipnode *n) -> mipnode * {
    if (n && n->state != 'T') {
      const int st = mip_node_pack(env, wk->wnodelp, mip, wk->wlp->lpdata->ctype, wk->wlp->lpdata->sos, n,
                                   mip->searchctx->bdchg_a, mip_node_localcuts(n), nullptr, 0);
      if (st) keep_status(&status, st == VNTERR_NO_MEMORY ? 9012 : st);
      if (n->state != 'T') mip_node_done(env, state, &n, MIPNODE_DISCARDED);
    }
    return n;
  };
  mipnode *cur = pack(mip_nodeslots_take_current(&w->held));
  for (int i = 0; i < MIP_HELD_SLOTS; ++i) {
    mipnode *n = mip_nodeslots_take(&w->held, i);
    if (!n) continue;
    if (n->state == 'T') {
      if (int st = mip_tree_pending_add(env, state, tree, &n)) keep_status(&status, st);
    }
    if (n) mip_node_done(env, state, &n, MIPNODE_DISCARDED);
  }
  if (int st = mip_tree_pending_flush(env, state, tree)) keep_status(&status, st);
  w->loaded = 0;
  wk->node = cur;
  return status;
}

// The node cut passes of all workers so far (calls with new families and
// their ticks) reach the worker's context at its refresh, and what it ran
// since goes back to the main context at its merge, both in turn or under
// the run mutex: a worker judges the cost of its node cut passes by the
// whole search's, from its first node on.
void take_node_cut_counts(bcworker *wk) {
  mipsearchctx *c = wk->wmip->searchctx;
  wk->cutcalls0 = c->nodecut_calls = wk->sh->mainctx->nodecut_calls;
  wk->cutticks0 = c->nodecut_ticks = wk->sh->mainctx->nodecut_ticks;
}
void give_node_cut_counts(bcworker *wk) {
  const mipsearchctx *c = wk->wmip->searchctx;
  wk->sh->mainctx->nodecut_calls += c->nodecut_calls - wk->cutcalls0;
  wk->sh->mainctx->nodecut_ticks += c->nodecut_ticks - wk->cutticks0;
  wk->cutcalls0 = c->nodecut_calls;
  wk->cutticks0 = c->nodecut_ticks;
}

// The cut exchange with the main state, in turn (deterministic) or under
// the run mutex: the worker's new cuts reach the main pool, the others'
// wait in the worker's transfer part for cuts_to_lp.
int sync_cuts(bcworker *wk) {
  int32_t sent = 0, received = 0;
  const int st = cut_bc_sync(wk->wenv, wk->sh->main, wk->wstate, &wk->cutsync, &sent, &received);
  wk->cutsent += sent;
  wk->cutrecv += received;
  return st;
}

// The cuts received become rows of the worker's node LP (its own work, out
// of turn).
int cuts_to_lp(bcworker *wk) { return cut_bc_to_lp(wk->wenv, wk->wstate, wk->wnodelp); }

// The waits of a worker: into its sync time and the profile's `part`;
// its exchange section starts where the wait ends.
void add_wait(bcworker *wk, double t0, double *part) {
  const double t1 = util_wall_time();
  wk->synctime += t1 - t0;
  *part += t1 - t0;
  wk->mark = t1;
}
// The end of an exchange section.
void section_end(bcworker *wk) { wk->prof.turns += util_wall_time() - wk->mark; }

void lock_run(bcshared *sh, bcworker *wk) {
  const double t0 = util_wall_time();
  pthread_mutex_lock(&sh->mu);
  add_wait(wk, t0, &wk->prof.turnwait);
}
void unlock_run(bcshared *sh, bcworker *wk) {
  section_end(wk);
  pthread_mutex_unlock(&sh->mu);
}
// A wait on the run condition inside a section under the run mutex.
void cond_wait_run(bcworker *wk, double t0, double *part) {
  wk->prof.turns += t0 - wk->mark;
  add_wait(wk, t0, part);
}

void turn_wait(bcworker *wk, double *part) {
  const double t0 = util_wall_time();
  thr_ring_wait(&wk->sh->ring, wk->index);
  add_wait(wk, t0, part);
}
void turn_pass(bcworker *wk) {
  section_end(wk);
  thr_ring_pass(&wk->sh->ring, wk->index);
}

// The gate after the distribution turns of a pass: the last worker opens it,
// the others wait there before their node processing. A worker that went on
// to its batch right after passing its turn would keep busy the processor
// its successor was just woken on, and each turn of the chain would wait
// for the scheduler to move the successor elsewhere (a few tenths of a
// millisecond each, a pass's whole first section with many workers). With
// the others waiting, every turn starts at once and the batches start
// together. Only the timing changes: what each worker does, and in which
// order, is the same.
//
// Where every worker has a processor of its own, the gate and the turns are
// looked for a while before the waiter sleeps (the ring's spin): a worker
// woken from its sleep starts some tens of microseconds after the wake, and
// a pass hands the turn on a dozen times. On markshare_4_0 with four
// threads (1173 passes) the run took 6.1 s with every wait asleep at once,
// 5.5 s with a look of 2 ms.
void pass_flag_open(bcshared *sh, std::atomic<int64_t> *flag, int64_t pass) {
  pthread_mutex_lock(&sh->mu);
  flag->store(pass, std::memory_order_release);
  pthread_cond_broadcast(&sh->cv);
  pthread_mutex_unlock(&sh->mu);
}
void pass_flag_wait(bcworker *wk, std::atomic<int64_t> *flag, int64_t pass) {
  bcshared *sh = wk->sh;
  const double t0 = util_wall_time();
  if (sh->ring.spin > 0)
    for (uint32_t k = 1; flag->load(std::memory_order_acquire) < pass; ++k) {
      _mm_pause();
      if ((k & 63) != 0) continue;
      if (util_wall_passed(t0, sh->ring.spin)) break;
      sched_yield();
    }
  if (flag->load(std::memory_order_acquire) < pass) {
    pthread_mutex_lock(&sh->mu);
    while (flag->load(std::memory_order_relaxed) < pass) pthread_cond_wait(&sh->cv, &sh->mu);
    pthread_mutex_unlock(&sh->mu);
  }
  add_wait(wk, t0, &wk->prof.turnwait);
}
void gate_open(bcshared *sh, int64_t pass) { pass_flag_open(sh, &sh->gatepass, pass); }
void gate_wait(bcworker *wk, int64_t pass) { pass_flag_wait(wk, &wk->sh->gatepass, pass); }

mipworkctx make_workctx(bcworker *wk) { return mip_workctx_make(wk->wlp, wk->wnodelp, wk->wstate, wk->sh->mainctx); }

// One batch of node processing; *nodes gets the nodes it processed.
int run_batch(bcworker *wk, mipworkctx *w, const mipnodebatch &b, int64_t *nodes) {
  w->batch = b;
  w->stop = 0;
  mipworkerprofile &p = wk->prof;
  const mipnodelpclock lp0 = wk->wstate->lpclock;
  const int64_t nodes0 = wk->wstate->nodes;
  const uint64_t ticks0 = env_clock(wk->wenv)->count;
  const double t0 = util_wall_time(), c0 = util_thread_cpu_time();
  // A restart check that is due is decided at the end of the pass (by
  // worker 0 in deterministic mode, by the worker itself in opportunistic
  // mode); looking again is no status.
  int st = mip_node_process(wk->wenv, w);
  if (st == MIP_RESTART_CHECK_DUE || st == MIP_LOOK_AGAIN) st = 0;
  if (w->stop) wk->stopreq = 1;
  const mipnodelpclock &lp1 = wk->wstate->lpclock;
  p.nodeproc += util_wall_time() - t0;
  p.nodecpu += util_thread_cpu_time() - c0;
  mip_profile_add_lpclock(&p, lp0, lp1);
  p.procticks += env_clock(wk->wenv)->count - ticks0;
  *nodes = wk->wstate->nodes - nodes0;
  p.nodes += *nodes;
  p.passes += 1;
  if (*nodes == 0) p.idlepasses += 1;
  return st;
}

// A worker without a node in this pass: the idle heuristic on its copy,
// under the pass's idle budget, the draws of its fixings its own (worker
// and pass), so that the idle workers of a pass search different
// neighbourhoods. What it finds waits in the worker's state for the merge
// of turn 3, in worker order like every find; the ticks it spent count in
// the pass's largest tick count like a batch's. 0, a MIP stop status or
// an error.
int idle_heuristic(bcworker *wk, int64_t pass) {
  bcshared *sh = wk->sh;
  if (!sh->idleheur || sh->idlebudget == 0) return 0;
  if (env_push_limits_with(wk->wenv, 1e75, util_ticks_to_units(sh->idlebudget))) return VNTERR_NO_MEMORY;
  int found = 0;
  double z = 0;
  const uint64_t salt = uint64_t(pass) * uint64_t(sh->n) + uint64_t(wk->index) + 1;
  int st = heur_search_idle(wk->wenv, wk->wlp, wk->wnodelp, salt, sh->idlebudget, &found, &z);
  env_pop_limits_with(wk->wenv);
  if (env_is_dettime_stop(st)) st = 0;
  return st;
}

// ---- deterministic worker -------------------------------------------------------------

// The worker each node of the distribution goes to. A worker that kept
// nodes of its dive from the last pass (its held slots) goes on with that
// dive first: a node given to it waits there, so it counts one node held
// already. The best nodes go one each to the workers without a dive (with
// spreaddives, see bcshared); then every node goes to the worker that made
// it while that one holds fewer than its share (the nodes and the dives
// over the workers, rounded up); the rest are dealt round the workers with
// room, from worker 1 on. On
// mod011, dealt by makers alone, the root's better child waited six passes
// behind its maker's dive while three workers stood idle, and the tree
// grew from 45 nodes on one thread to 197 on four. A packed node's basis
// names the rows of its maker's node LP, whose cut rows sit in an order of
// their own: on another worker its first LP starts from statuses of other
// rows (on mod011 such nodes took about 3000 simplex iterations against 110
// at home, on air04 400 to 2100 against 160 to 260). The node numbers and
// the workers' held counts of the last pass alone decide, so the deal
// repeats.
void deal_nodes(bcshared *sh) {
  const int n = sh->n;
  const int64_t nd = sh->ndist;
  std::vector<int64_t> held(size_t(n), 0);
  int64_t diving = 0;
  for (int o = 0; o < n; ++o)
    if (sh->wheld[size_t(o)] > 0 && sh->spreaddives) held[size_t(o)] = 1, ++diving;
  const int64_t share = (nd + diving + n - 1) / n;
  sh->distto.assign(size_t(nd), -1);
  auto maker = [&](int64_t k) {
    const int64_t num = sh->dist[size_t(k)]->seqnum;
    return num < sh->numbase ? -1 : int((num - sh->numbase) % n);
  };
  // The best nodes first, one to each worker without a dive, where its
  // batch starts (to the node's maker when that is one of them).
  const int64_t top = sh->spreaddives ? std::min<int64_t>(nd, n - diving) : 0;
  for (int64_t k = 0; k < top; ++k) {
    const int o = maker(k);
    if (o >= 0 && held[size_t(o)] == 0) sh->distto[size_t(k)] = o, held[size_t(o)] = 1;
  }
  for (int64_t k = 0, o = 0; k < top; ++k) {
    if (sh->distto[size_t(k)] >= 0) continue;
    while (held[size_t(o)] > 0) ++o;
    sh->distto[size_t(k)] = int32_t(o);
    held[size_t(o)] = 1;
  }
  for (int64_t k = 0; k < nd; ++k) {
    if (sh->distto[size_t(k)] >= 0) continue;
    const int o = maker(k);
    if (o >= 0 && held[size_t(o)] < share) {
      sh->distto[size_t(k)] = o;
      ++held[size_t(o)];
    }
  }
  int next = 1 % n;
  for (int64_t k = 0; k < nd; ++k) {
    if (sh->distto[size_t(k)] >= 0) continue;
    while (held[size_t(next)] >= share) next = (next + 1) % n;
    sh->distto[size_t(k)] = next;
    ++held[size_t(next)];
    next = (next + 1) % n;
  }
}

void det_loop(bcworker *wk) {
  bcshared *sh = wk->sh;
  const int i = wk->index, n = sh->n;
  mipworkctx w = make_workctx(wk);
  mipsearchctx *wctx = wk->wmip->searchctx;
  detclock *clock = env_clock(wk->wenv);
  auto *log = static_cast<nodeloghandle *>(wk->wstate->nodelog);
  int status = 0;
  for (int64_t pass = 1;; ++pass) {
    // The main conflict store into the worker's, side by side with the other
    // workers and out of turn: from the end of the last pass's third turns to
    // the merges of this pass's nothing writes the main store, so every
    // worker reads what it would have read in its turn. The copy grows with
    // the workers (the conflicts all of them merged in the last pass, about
    // 600 a pass on mas76 with eight, or the whole store after a compaction).
    // A worker after the first copies while the first selects and deals the
    // pass's nodes, the first while the others take their first turns
    // (the stop decision and the main store are final once the last worker
    // has passed its third turn): after the gate each worker's batch starts
    // at once. Copied after the gate, the longest copy of each pass held
    // every batch back, 0.1 s of markshare_4_0's 3.5 s on eight threads.
    bool conflictsdone = false;
    double incumbent0 = 0.0;
    if (i > 0) {
      pass_flag_wait(wk, &sh->mergedpass, pass - 1);
      if (!status && sh->stop.load(std::memory_order_acquire) == 0) {
        keep_status(&status, mip_state_refresh_conflicts(wk->wenv, sh->main, wk->wstate, wctx));
        conflictsdone = true;
      }
    }
    // Turn 1: the stop decision of the last pass, refresh, distribution.
    turn_wait(wk, &wk->prof.turnwait);
    const bool stop = sh->stop.load(std::memory_order_acquire) != 0;
    // The run statistics of the worker start the pass (and its end) from
    // the main ones, which every worker merged into in the last pass.
    mip_stats_refresh(sh->main->stats, wk->stats);
    if (!stop) {
      keep_status(&status,
                  mip_state_refresh(wk->wenv, wk->wlp, sh->main, wk->wstate, wctx, 1, mipconflictrefresh::later));
      take_node_cut_counts(wk);
      heur_ctx_marks_refresh(wk->wstate, wctx, sh->mainctx);
      incumbent0 = incumbent_value(wk->wstate);
      if (has_incumbent(wk->wstate) && wk->wenv->mip->KEEP_CUTOFF_NODES == 0)
        mip_nodeslots_prune(wk->wenv, &w.held, wk->wstate, mip_state_cutoff(wk->wstate));
      if (i == 0) {
        mip_sbhelp_pass_begin(&sh->sbboard, n);
        const int64_t open = mip_tree_open_count(mip_state_tree(sh->main)) + sh->work;
        sh->batch = batch_limits(sh, open, std::max<int64_t>(1, sh->nempty));
        sh->tickword = 0;
        sh->idlebudget = sh->batch.take == 1 && sh->batch.tickbudget == ~uint64_t{0} ? sh->longest / 2 : 0;
        if (sh->idlebudget < kIdleMinTicks) sh->idlebudget = 0;
        sh->longest = 0;
        sh->work = 0;
        sh->nempty = 0;
        // The best nodes of the main tree, dealt round the workers.
        const int64_t want = int64_t(n) * sh->batch.take;
        sh->dist.assign(size_t(want), nullptr);
        sh->ndist = 0;
        miptree *mt = mip_state_tree(sh->main);
        const double z = mip_state_cutoff(sh->main);
        while (sh->ndist < want && !mip_tree_is_empty(mt)) {
          mipnode *nd = nullptr;
          if (int st = mip_tree_select(wk->wenv, sh->main, mt, &nd)) {
            keep_status(&status, st);
            break;
          }
          if (!nd) break;
          if (mip_bound_at_cutoff(nd->bound, z) && sh->env->mip->KEEP_CUTOFF_NODES == 0) {
            mip_node_done(wk->wenv, sh->main, &nd, MIPNODE_AT_CUTOFF);
            continue;
          }
          sh->dist[size_t(sh->ndist++)] = nd;
        }
        deal_nodes(sh);
        env_charge(wk->wenv, 2 * uint64_t(sh->ndist) + uint64_t(n) + 2);
      }
      miptree *own = mip_state_tree(wk->wstate);
      for (int64_t p = 0; p < sh->ndist; ++p) {
        if (sh->distto[size_t(p)] != i) continue;
        mipnode *nd = sh->dist[size_t(p)];
        sh->dist[size_t(p)] = nullptr;
        const double key = mip_node_key(wk->wenv, wk->wstate, own, nd);
        if (int st = mip_tree_insert(wk->wenv, wk->wstate, own, &nd, key)) {
          keep_status(&status, st);
          mip_node_done(wk->wenv, wk->wstate, &nd, MIPNODE_DISCARDED);
        }
      }
      // (No publication here: the workers before this one already process
      // their nodes and read the main tracker. The distribution moves nodes
      // without changing the bound of all open work, which the last turn of
      // the previous pass, or the start, published.)
      keep_status(&status, sync_cuts(wk));
      sh->wbound[size_t(i)] = own_bound(wk, &w.held);
    }
    turn_pass(wk);
    if (stop) break;
    if (i == n - 1) gate_open(sh, pass);
    if (!conflictsdone && !status)
      keep_status(&status, mip_state_refresh_conflicts(wk->wenv, sh->main, wk->wstate, wctx));
    if (i != n - 1) gate_wait(wk, pass);
    keep_status(&status, cuts_to_lp(wk));
    // Node processing, in parallel.
    const uint64_t t0 = clock->count;
    int64_t done = 0;
    if (!status) keep_status(&status, run_batch(wk, &w, sh->batch, &done));
    const uint64_t used = clock->count - t0;
    if (!status && done == 0) keep_status(&status, idle_heuristic(wk, pass));
    // Until every batch of the pass is done, the trials others post.
    mip_sbhelp_batch_end(&sh->sbboard);
    take_own_nodes(wk, incumbent0);
    mip_sbhelp_serve(&sh->sbboard);
    // Turn 2: the largest tick count of the pass; the worker's statistics
    // become their increase since the refresh (all workers' before any
    // merge, so that the main growth estimate averages all of them). The
    // wait is for the slowest worker's batch (a whole pass without nodes
    // counts as idle).
    turn_wait(wk, done > 0 ? &wk->prof.slowwait : &wk->prof.idle);
    sh->tickword = std::max(sh->tickword, clock->count);
    sh->longest = std::max(sh->longest, used);
    mip_stats_delta(sh->main->stats, wk->stats);
    turn_pass(wk);
    // Turn 3: align the clocks, merge, give the open nodes back, decide.
    // (The wait ends when the last worker has passed turn 2: for the
    // slowest worker's batch as well.)
    turn_wait(wk, done > 0 ? &wk->prof.slowwait : &wk->prof.idle);
    if (clock->count < sh->tickword) {
      wk->prof.alignticks += sh->tickword - clock->count;
      clock->count = sh->tickword;
    }
    mip_stats_merge(sh->main->stats, wk->stats);
    mip_state_delta(wk->wenv, sh->main, wk->wstate, wctx);
    keep_status(&status, mip_state_merge(wk->wenv, sh->lp, sh->main, wk->wstate, wctx, 1));
    give_node_cut_counts(wk);
    heur_ctx_marks_merge(sh->mainctx, wctx);
    keep_status(&status, move_taken_to_main(wk));
    keep_status(&status, sync_cuts(wk));
    if (log) keep_status(&status, mip_nodelog_worker_done(wk->wenv, log, wk->wstate, wk->wnodelp, wctx));
    sh->proctickstotal += used;
    const int64_t held = held_count(&w.held);
    sh->work += held;
    sh->wheld[size_t(i)] = held;
    if (held == 0) sh->nempty++;
    sh->wbound[size_t(i)] = held_bound(&w.held);
    if (i == 0 && !status && !sh->status) keep_status(&status, restart_check(wk, &w.held));
    keep_status(&sh->status, status);
    if (wk->stopreq) sh->stop.store(1, std::memory_order_release);
    if (i == n - 1) {
      publish_bound(sh);
      const int64_t total = sh->work + mip_tree_open_count(mip_state_tree(sh->main));
      if (!sh->status) keep_status(&sh->status, main_stop_test(wk));
      if (sh->status || total == 0) sh->stop.store(1, std::memory_order_release);
    }
    if (i == n - 1) pass_flag_open(sh, &sh->mergedpass, pass);
    turn_pass(wk);
  }
  // The end: in turn, every held node is handed back.
  status = release_held(wk, &w, status);
  turn_wait(wk, &wk->prof.turnwait);
  keep_status(&status, move_all_to_main(wk));
  // (the nodes handed back leave the worker's open count)
  mip_stats_delta(sh->main->stats, wk->stats);
  mip_stats_merge(sh->main->stats, wk->stats);
  turn_pass(wk);
  mip_children_free(&wctx->children, wctx->nchildren, clock);
  wctx->nchildren = 0;
  wk->status = status;
}

// ---- opportunistic worker ---------------------------------------------------------------

// With the shared incumbent store, under the run mutex: the worker's slot
// goes to the main record (a find of its last node may still wait there),
// and the worker's and the main state take up a new main record; the main
// tree is pruned at the new cutoff.
void follow_incumbent(bcworker *wk) {
  bcshared *sh = wk->sh;
  if (!sh->shareinc) return;
  incumbentstore *s = sh->main->incumbent;
  mip_incumbent_take_slot(s, wk->wenv, wk->index, &wk->wmip->searchctx->tilim);
  mip_incumbent_follow(s, wk->wenv, wk->wstate, wk->wlp);
  mip_incumbent_follow(s, wk->wenv, sh->main, sh->lp);
}

void opp_loop(bcworker *wk) {
  bcshared *sh = wk->sh;
  const int i = wk->index;
  mipworkctx w = make_workctx(wk);
  mipsearchctx *wctx = wk->wmip->searchctx;
  auto *log = static_cast<nodeloghandle *>(wk->wstate->nodelog);
  int status = 0;
  while (!sh->stop.load(std::memory_order_acquire)) {
    mipnodebatch b{};
    lock_run(sh, wk);
    keep_status(&status, mip_state_refresh(wk->wenv, wk->wlp, sh->main, wk->wstate, wctx, 1));
    take_node_cut_counts(wk);
    keep_status(&status, sync_cuts(wk));
    follow_incumbent(wk);
    if (has_incumbent(wk->wstate) && wk->wenv->mip->KEEP_CUTOFF_NODES == 0)
      mip_nodeslots_prune(wk->wenv, &w.held, wk->wstate, mip_state_cutoff(wk->wstate));
    // The node limit is used up by the batches running: their merges decide
    // the stop; a batch started now would process nodes past the limit (its
    // held nodes wait with the worker).
    if (!status && sh->inflight > 0 && node_room(sh) - sh->inflight <= 0) {
      const double t0 = util_wall_time();
      while (!sh->stop.load(std::memory_order_acquire) && sh->inflight > 0 && node_room(sh) - sh->inflight <= 0)
        pthread_cond_wait(&sh->cv, &sh->mu);
      cond_wait_run(wk, t0, &wk->prof.idle);
      unlock_run(sh, wk);
      continue;
    }
    {
      int64_t open = mip_tree_open_count(mip_state_tree(sh->main));
      b = batch_limits(sh, open, sh->idle + 1, sh->inflight);
      // A fair share of the open nodes, so that one worker does not empty
      // the main tree while the others wait; with idle workers the batch
      // ends sooner, so that its open nodes come back earlier.
      const int64_t share = std::max<int64_t>(1, (open + sh->n - 1) / sh->n);
      b.take = std::min(b.take, share);
      if (sh->idle > 0 && (b.nodecap < 0 || b.nodecap > b.take)) b.nodecap = b.take;
      if (!status) keep_status(&status, take_from_main(wk, std::max<int64_t>(1, b.take)));
    }
    const bool haswork = held_count(&w.held) > 0 || !mip_tree_is_empty(mip_state_tree(wk->wstate));
    if (!haswork && !status) {
      // Idle barrier: wait for nodes or for every worker to be idle.
      sh->wbound[size_t(i)] = 1e75;
      publish_bound(sh);
      if (++sh->idle >= sh->n && mip_tree_is_empty(mip_state_tree(sh->main))) {
        sh->stop.store(1, std::memory_order_release);
        pthread_cond_broadcast(&sh->cv);
      }
      const double t0 = util_wall_time();
      while (!sh->stop.load(std::memory_order_acquire) && mip_tree_is_empty(mip_state_tree(sh->main)))
        pthread_cond_wait(&sh->cv, &sh->mu);
      cond_wait_run(wk, t0, &wk->prof.idle);
      --sh->idle;
      unlock_run(sh, wk);
      continue;
    }
    sh->wbound[size_t(i)] = own_bound(wk, &w.held);
    publish_bound(sh);
    const int64_t reserved = std::max<int64_t>(b.nodecap, 0);
    sh->inflight += reserved;
    unlock_run(sh, wk);
    keep_status(&status, cuts_to_lp(wk));
    int64_t done = 0;
    if (!status) keep_status(&status, run_batch(wk, &w, b, &done));
    lock_run(sh, wk);
    sh->inflight -= reserved;
    mip_state_delta(wk->wenv, sh->main, wk->wstate, wctx);
    keep_status(&status, mip_state_merge(wk->wenv, sh->lp, sh->main, wk->wstate, wctx, 1));
    give_node_cut_counts(wk);
    follow_incumbent(wk);
    const bool gave = !mip_tree_is_empty(mip_state_tree(wk->wstate));
    keep_status(&status, move_all_to_main(wk));
    keep_status(&status, sync_cuts(wk));
    if (log) keep_status(&status, mip_nodelog_worker_done(wk->wenv, log, wk->wstate, wk->wnodelp, wctx));
    sh->wbound[size_t(i)] = held_bound(&w.held);
    publish_bound(sh);
    // The restart decision, by whichever worker ends a batch: a worker
    // whose nodes wait for it (a check is due) would otherwise spin while
    // worker 0 sits idle at the barrier.
    if (!status && !sh->status) keep_status(&status, restart_check(wk, &w.held));
    keep_status(&sh->status, status);
    if (!sh->status) keep_status(&sh->status, main_stop_test(wk));
    if (sh->status || wk->stopreq) sh->stop.store(1, std::memory_order_release);
    if (gave || reserved > 0 || sh->status || wk->stopreq) pthread_cond_broadcast(&sh->cv);
    unlock_run(sh, wk);
  }
  status = release_held(wk, &w, status);
  lock_run(sh, wk);
  keep_status(&status, move_all_to_main(wk));
  sh->wbound[size_t(i)] = 1e75;
  pthread_cond_broadcast(&sh->cv);
  unlock_run(sh, wk);
  mip_children_free(&wctx->children, wctx->nchildren, env_clock(wk->wenv));
  wctx->nchildren = 0;
  wk->status = status;
}

int worker_task(vntenv *wenv, void *data) {
  auto *wk = static_cast<bcworker *>(data);
  bcshared *sh = wk->sh;
  mip_usercb_scope cbscope(wenv, sh->user, sh->userprogress);
  // The populate phase is kept per environment: without it the
  // workers would never see the populate limit.
  mip_populate_phase_scope phase(wenv, sh->popphase);
  // Start barrier: no worker begins before all have started.
  pthread_mutex_lock(&sh->mu);
  if (++sh->started >= sh->n) pthread_cond_broadcast(&sh->cv);
  while (sh->started < sh->n && !sh->spawnfailed) pthread_cond_wait(&sh->cv, &sh->mu);
  const bool alone = sh->spawnfailed;
  pthread_mutex_unlock(&sh->mu);
  if (alone) return 0;
  if (sh->det) {
    det_loop(wk);
  } else {
    opp_loop(wk);
  }
  return 0;
}

// ---- set-up and clean-up -------------------------------------------------------------------

int worker_setup(bcshared *sh, bcworker *wk, vntenv *env, vntlp *lp, int64_t nextnum) {
  mipstate *main = sh->main;
  vntenv *wenv = wk->wenv;
  int st = mip_worker_clone_create(env, lp->companion, lp->mip, wenv, &wk->wnodelp, &wk->wmip, wk->index, 1);
  if (st < 0) return -st;
  if (st) return st;
  if (lp->companion->basis) {
    st = lpopt_copy_start(wenv, lp->companion, wk->wnodelp);
    if (st == ERR_NO_BASIS_RECORD) st = 0;
    if (st) return st;
  }
  wk->wlp = VNTcloneprob(wenv, lp, &st);
  if (!wk->wlp) return st ? st : VNTERR_NO_MEMORY;
  wk->ownmip = wk->wlp->mip;
  wk->wlp->mip = wk->wmip;
  // The worker reads the symmetry found at the root (its scratch arrays
  // are written by whoever uses them): a copy of its own.
  if (lp->mip->symmetry) {
    if ((st = symm_copy(lp->mip->symmetry, &wk->wmip->symmetry, env_clock(env)))) return st;
    wk->wmip->symmops = lp->mip->symmops;
  }
  wk->wlp->companion = wk->wnodelp;
  wk->wlp->poolorigin = lp->poolorigin;
  if (sh->det && sh->n > 1) {
    wk->wmip->searchctx->sbhelp = &sh->sbboard;
    wk->wmip->searchctx->sbhelpers = sh->n - 1;
  }
  // The copy makes a search pool of its own when the problem keeps one
  // (its solutions reach the main search pool at every merge): the
  // problem's pool is lent for the clone only.
  solnpool *ownpool = wk->wlp->pool;
  wk->wlp->pool = lp->pool;
  wk->wstate = mip_state_clone(env, wenv, wk->wlp, main, MIP_COPY_SHAREIMPL, &st);
  wk->wlp->pool = ownpool;
  if (!wk->wstate) return st ? st : VNTERR_NO_MEMORY;
  wk->wmip->state = wk->wstate;
  if (sh->shareinc && main->incumbent) {
    mip_incumbent_store_free(&wk->wstate->incumbent, env_clock(wenv));
    wk->wstate->incumbent = main->incumbent;
    wk->wstate->incslot = wk->index;
    wk->wstate->incseen = mip_incumbent_change_count(main->incumbent);
  }
  // Run statistics: the node-cut separation and the restart rule read
  // their progress estimate.
  if (sh->det) {
    if ((st = mip_stats_create_child(env, main->stats, &wk->stats))) return st;
    wk->wstate->stats = wk->stats;
  } else {
    wk->wstate->stats = main->stats;
  }
  cut_bc_sync_start(main, wk->wstate, !sh->det, &wk->cutsync);
  mipsearchctx *c = wk->wmip->searchctx;
  c->node_stride = sh->n;
  c->next_node_number = nextnum + wk->index;
  // (an incumbent records the count it was found at, and a negative count
  // reads as no incumbent: worker i starts at the state's count plus i)
  c->node_count = main->nodes + wk->index;
  c->dive_end_count = sh->mainctx->dive_end_count;
  c->nthreads = sh->n;
  c->parallel_mode = sh->det ? 1 : -1;
  c->lp.worker = wk->index;
  c->lp.workers = sh->n;
  // A node may be unpacked into another worker's node LP, whose cut rows
  // stand in another order: its packed rows past the model's carry keys.
  if (wk->wmip->packlayout) wk->wmip->packlayout->keyrowfrom = main->nrows;
  return 0;
}

void worker_free(bcworker *wk) {
  vntenv *wenv = wk->wenv;
  if (!wenv) return;
  if (wk->node) mip_node_done(wenv, wk->wstate, &wk->node, MIPNODE_DISCARDED);
  if (wk->wstate) {
    wk->wstate->stats = nullptr;
    // (a shared incumbent store belongs to the main state)
    if (wk->sh && wk->wstate->incumbent == wk->sh->main->incumbent) wk->wstate->incumbent = nullptr;
    mip_state_destroy(wenv, &wk->wstate);
  }
  mip_stats_free(&wk->stats);
  if (wk->wlp) {
    wk->wlp->companion = nullptr;
    wk->wlp->mip = wk->ownmip;
    wk->wlp->poolorigin = nullptr;
    VNTfreeprob(wenv, &wk->wlp);
  }
  if (wk->wmip) {
    wk->wmip->state = nullptr;
    if (wk->wmip->symmetry) symm_free_copy(&wk->wmip->symmetry);
    const int32_t ncolsext = wk->wnodelp ? wk->wnodelp->lpdata->ncolsext : 0;
    mip_worker_mipdata_free(&wk->wmip, ncolsext, env_clock(wenv));
  }
  if (wk->wnodelp) VNTfreeprob(wenv, &wk->wnodelp);
}

// The crush caches and one work slot per worker of every presolve record
// on the way from the user's problem down to the searched one. A record
// made for fewer threads than the search runs gets its slots only: a
// worker beyond them is refused with 1020 by the crush itself, as before;
// only a failed allocation ends the search.
int prepare_thread_crush(vntenv *env, vntlp *user, const vntlp *lp, int n) {
  int depth = 0;
  for (vntlp *p = user; p && p != lp && p->presolve && depth < 16; p = p->presolve->reduced, ++depth)
    if (pre_prepare_thread_crush(env, p, std::min(n, p->presolve->thread_count)) == VNTERR_NO_MEMORY)
      return VNTERR_NO_MEMORY;
  return 0;
}

}  // namespace

// The incumbent store of the caller's problem when it is not the searched
// one's (the problem before presolve), else null.
incumbentstore *caller_store(vntlp *caller, const vntlp *lp) {
  if (!caller || caller == lp || !caller->mip || !caller->mip->state) return nullptr;
  return caller->mip->state->incumbent;
}

// The links of a store to the state and the problem its new-incumbent
// effects reach.
struct inclinks {
  incumbentstore *s = nullptr;
  mipstate *state = nullptr;
  vntlp *lp = nullptr;
};

// One slot per worker in the main incumbent store and in the caller's, or
// (n = 1) every slot taken into its main record and the slots gone. While
// the workers run, the stores are linked to no state: a worker's slot
// reaches the main record from the worker's thread, and the main state and
// its tree belong to the run mutex; each state takes up a new main record
// itself (mip_incumbent_follow). The links come back before the last
// slots are taken, whose effects then reach the main state.
int incumbent_slots(vntenv *env, inclinks *links, int n) {
  int status = 0;
  for (int k = 0; k < 2; ++k) {
    inclinks &l = links[k];
    if (!l.s) continue;
    if (n >= 2) {
      l.state = l.s->linkedstate;
      l.lp = l.s->linkedlp;
      mip_incumbent_link_state(l.s, nullptr);
      mip_incumbent_link_problem(l.s, nullptr);
    } else {
      mip_incumbent_link_state(l.s, l.state);
      mip_incumbent_link_problem(l.s, l.lp);
      mip_incumbent_take_slots(l.s, env);
    }
    keep_status(&status, mip_incumbent_set_slots(l.s, n, env_clock(env)));
  }
  return status;
}

int run_parallel(vntenv *env, vntlp *caller, vntlp *lp, mipnode **rootslot, int n, int det) {
  mipdata *mip = lp->mip;
  mipstate *main = mip->state;
  mipsearchctx *ctx = mip->searchctx;
  const double t0 = util_time(env);
  const double wall0 = util_wall_time();
  double wallrun = wall0, walljoined = wall0;
  bcshared sh;
  sh.env = env;
  sh.lp = lp;
  sh.user = mip_usercb_user_problem(env);
  sh.userprogress = env_progress_reaches_user(env) ? 1 : 0;
  sh.main = main;
  sh.mainctx = ctx;
  sh.n = n;
  sh.det = det;
  sh.popphase = mip_populate_phase(env);
  sh.shareinc = !det && n > 1 && main->incumbent && sh.popphase != 1 && sh.popphase != 2;
  sh.nodes0 = main->nodes;
  sh.nempty = n;
  int status = 0;
  // The main node LP carries the main pool's merged cuts as rows up to here;
  // the cuts the workers bring join it at the end.
  mipcutsync mainpos{};
  cut_bc_sync_start(main, main, 0, &mainpos);
  if (pthread_mutex_init(&sh.mu, nullptr) != 0) return VNTERR_THREAD_FAILED;
  if (pthread_cond_init(&sh.cv, nullptr) != 0) {
    pthread_mutex_destroy(&sh.mu);
    return VNTERR_THREAD_FAILED;
  }
  // One callback at a time in both modes: a recursive run mutex (a callback
  // may run an optimizer whose callbacks take it again on the same thread).
  pthread_mutex_t runlock;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  const bool runlock_made = pthread_mutex_init(&runlock, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  if (!runlock_made) {
    pthread_cond_destroy(&sh.cv);
    pthread_mutex_destroy(&sh.mu);
    return VNTERR_THREAD_FAILED;
  }
  pthread_mutex_t *savedlock = env->cblock;
  env->cblock = &runlock;
  // Display: the workers' node LPs log only into the clone logs.
  const auto saved_mipdisplay = env->mip->MIPDISPLAY;
  const auto saved_simdisplay = env->gen->SIMDISPLAY;
  if (env->mip->MIPDISPLAY == 5) {
    env->mip->MIPDISPLAY = 3;
    env->gen->SIMDISPLAY = 0;
    if (mip_road_restart_count(env) == 0) {
      msg_print(env->warnch, "Subproblem optimization logging appears only in clone logs.\n");
      if (!env->gen->logfile)
        msg_print(env->warnch, "Enable log file output (e.g., call VNTsetlogfile() in C API) to get clone logs.\n");
    }
  }
  std::vector<bcworker> workers;
  try {
    workers.resize(size_t(n));
    sh.wbound.assign(size_t(n), 1e75);
    sh.wheld.assign(size_t(n), 0);
    sh.spreaddives = !prob_is_qp(lp);
  } catch (const std::bad_alloc &) {
    status = VNTERR_NO_MEMORY;
  }
  sh.workers = &workers;
  sh.sbboard.active = det && mipbr_sb_shares_trials(lp->companion);
  sh.idleheur = det && !sh.sbboard.active;
  if (!status) status = mip_child_envs_create(env, n);
  // Every presolve record between the user's problem and this one gets its
  // crush caches and a work slot per worker now, so that workers crush and
  // uncrush (lazy rows, callback queries) without building shared data.
  if (!status) status = prepare_thread_crush(env, sh.user, lp, n);
  inclinks links[2];
  if (!status && sh.shareinc) {
    links[0].s = main->incumbent;
    links[1].s = caller_store(caller, lp);
    status = incumbent_slots(env, links, n);
    main->incseen = mip_incumbent_change_count(main->incumbent);
  }
  if (!status && det) status = thr_ring_create(env, &sh.ring, n);
  // The turns are looked for (see gate_open) only where the workers have
  // a processor each.
  if (!status && det && n <= thr_process_cpus()) sh.ring.spin = kTurnLook;
  // Node numbers: worker i numbers i, i + n, ... above a multiple of n.
  int64_t next = std::max<int64_t>(ctx->next_node_number, 1);
  next = (next + n - 1) / n * n;
  sh.numbase = next;
  const int64_t savedstride = ctx->node_stride;
  ctx->node_stride = n;
  thr_lock_reset_wait(env);
  // The root (or the node the caller continues from) goes to the main tree
  // packed; the first distribution hands it to a worker.
  if (!status && *rootslot) {
    mipnode *r = *rootslot;
    *rootslot = nullptr;
    if (r->state != 'T') {
      const int st = mip_node_pack(env, lp->companion, mip, lp->lpdata->ctype, lp->lpdata->sos, r, ctx->bdchg_a,
                                   mip_node_localcuts(r), nullptr, 0);
      if (st) status = st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    }
    if (r->state == 'T') {
      miptree *t = mip_state_tree(main);
      if (int st = mip_tree_insert(env, main, t, &r, mip_node_key(env, main, t, r))) keep_status(&status, st);
    }
    if (r) mip_node_done(env, main, &r, MIPNODE_DISCARDED);
  }
  for (int i = 0; i < n && !status; ++i) {
    bcworker &wk = workers[size_t(i)];
    wk.sh = &sh;
    wk.index = i;
    wk.wenv = env->workers[i];
    wk.wenv->cblock = &runlock;
    // The clone logs keep the caller's own display levels.
    wk.wenv->mip->MIPDISPLAY = saved_mipdisplay;
    wk.wenv->gen->SIMDISPLAY = saved_simdisplay;
    env_inherit_limits(wk.wenv, env);
    keep_status(&status, worker_setup(&sh, &wk, env, lp, next));
  }
  auto *mainlog = static_cast<nodeloghandle *>(main->nodelog);
  bool logworkers = false;
  if (!status && mainlog) {
    mip_nodelog_begin(mainlog, main, 0, 0);
    // Deterministic mode prints the workers' reports in an order fixed by
    // each worker's own sequence; opportunistic workers print at once (an
    // idle worker would otherwise hold the others' reports back).
    if (det) {
      logworkers = mip_nodelog_workers_begin(mainlog) == 0;
      if (!logworkers)
        status = VNTERR_NO_MEMORY;
      else if (workers[0].wstate->nodelog)
        mip_nodelog_worker_start(static_cast<nodeloghandle *>(workers[0].wstate->nodelog), main->nodesleft,
                                 main->itcnt);
    }
  }
  if (!status) {
    // The caller counts nothing while the workers run: each worker counts
    // on its own clock, and freeing the children brings the caller to the
    // largest.
    // The bound of the open work the workers start from (the main tracker
    // may hold a lower one, or one carried in from the auxiliary root
    // search).
    publish_bound(&sh);
    detclock *own = env->ticks->current;
    env->ticks->current = util_detclock_default();
    wallrun = util_wall_time();
    // The team's turn is held while the workers start (a deterministic
    // team would otherwise wait for the tick counts of workers that wait at
    // the start barrier); worker 0 runs on this thread.
    thr_team_enter(env);
    int64_t r = thr_team_spare(env) + 1;
    int started = 0;
    for (int k = n - 1; k >= 1; --k) {
      const int share = int(std::max<int64_t>(1, r / (k + 1)));
      r -= share;
      const int st = thr_spawn_task(env, worker_task, workers[size_t(k)].wenv, &workers[size_t(k)], share, 0, 0,
                                    &workers[size_t(k)].handle);
      if (st) {
        keep_status(&status, st);
        sh.stop.store(1, std::memory_order_release);
        pthread_mutex_lock(&sh.mu);
        sh.spawnfailed = true;
        sh.started += k;  // the workers that will not start count as started
        pthread_cond_broadcast(&sh.cv);
        pthread_mutex_unlock(&sh.mu);
        break;
      }
      ++started;
    }
    if (started == n - 1) {
      mtteam *h0 = nullptr;
      const int st = thr_spawn_task(env, worker_task, workers[0].wenv, &workers[0], int(std::max<int64_t>(1, r)), 0, 1,
                                    &h0);
      if (st) {
        keep_status(&status, st);
        sh.stop.store(1, std::memory_order_release);
        pthread_mutex_lock(&sh.mu);
        sh.spawnfailed = true;
        sh.started += 1;
        pthread_cond_broadcast(&sh.cv);
        pthread_mutex_unlock(&sh.mu);
      }
    }
    thr_team_leave(env);
    for (int k = 1; k < n; ++k)
      if (workers[size_t(k)].handle) {
        thr_wait_task(env, workers[size_t(k)].handle);
        workers[size_t(k)].handle = nullptr;
      }
    walljoined = util_wall_time();
    env->ticks->current = own;
  }
  // The workers' last finds reach the main record before anything reads
  // it; the stores go back to one record each.
  if (sh.shareinc) keep_status(&status, incumbent_slots(env, links, 1));
  // Fold back: counters by maximum, the leftover nodes, the statuses.
  double synctime = 0;
  miprunrecord &rec = main->runrec;
  rec.profworkers = std::max<int32_t>(rec.profworkers, n);
  for (bcworker &wk : workers) mip_workerprofile_add(&rec.prof[std::min(wk.index, MIP_PROFILE_WORKERS - 1)], wk.prof);
  for (bcworker &wk : workers) {
    if (!wk.wmip) continue;
    const mipsearchctx *c = wk.wmip->searchctx;
    ctx->next_node_number = std::max(ctx->next_node_number, c->next_node_number);
    ctx->node_count = std::max(ctx->node_count, c->node_count);
    ctx->dive_end_count = std::max(ctx->dive_end_count, c->dive_end_count);
    synctime += wk.synctime;
  }
  miptree *tree = mip_state_tree(main);
  for (bcworker &wk : workers) {
    if (!wk.node) continue;
    if (!*rootslot) {
      *rootslot = wk.node;
      wk.node = nullptr;
      continue;
    }
    const double key = mip_node_key(env, main, tree, wk.node);
    if (int st = mip_tree_insert(env, main, tree, &wk.node, key)) {
      keep_status(&status, st);
      mip_node_done(env, main, &wk.node, MIPNODE_DISCARDED);
    }
  }
  // A worker hands its nodes back under the cutoff of its own copy, which
  // the others' last incumbent may have passed: the nodes left are those
  // that can still improve the main incumbent, as in a search on one.
  if (has_incumbent(main) && env->mip->KEEP_CUTOFF_NODES == 0) mip_tree_prune(env, tree, main, mip_state_cutoff(main));
  for (bcworker &wk : workers) {
    if (is_error(wk.status)) {
      keep_status(&status, wk.status);
      break;
    }
  }
  keep_status(&status, sh.status);
  for (bcworker &wk : workers) keep_status(&status, wk.status);
  if (status == MIP_RESTART) {
    mipworkctx w = mip_workctx_make(lp, lp->companion, main, ctx);
    const auto mipcb = env->mip->mipcb.func;
    const auto infocb = env->mip->infocb.func;
    env->mip->mipcb.func = nullptr;
    env->mip->infocb.func = nullptr;
    const int s = mip_search_stop_test(env, &w);
    env->mip->mipcb.func = mipcb;
    env->mip->infocb.func = infocb;
    if (s > 0) status = s;
  }
  if (logworkers) mip_nodelog_workers_end(mainlog);
  if (!is_error(status)) {
    int32_t from = mainpos.mainpos;
    keep_status(&status, cut_bc_catch_up(env, main, lp->companion, &from));
  }
  {
    mipbclastrun &last = env->stats.bcrun;
    last = mipbclastrun{last.runs + 1, n, 0, 0};
    for (const bcworker &wk : workers) {
      last.cutssent += wk.cutsent;
      last.cutsreceived += wk.cutrecv;
    }
  }
  // Clean-up.
  for (bcworker &wk : workers) worker_free(&wk);
  // The waits for the timed mutexes, taken before the event ring adds its
  // turn waits to them: those are the workers' sync time.
  const double lockwait = thr_lock_total_wait(env);
  if (det && sh.ring.events) thr_ring_destroy(&sh.ring, env_clock(env));
  mip_child_envs_free(env);
  ctx->node_stride = savedstride > 0 ? savedstride : 1;
  main->nodesleft = mip_tree_open_count(tree) + (*rootslot ? 1 : 0);
  if (main->bestbd) {
    double b = std::min(mip_tree_best_bound(tree),
                        has_incumbent(main) ? mip_incumbent_objective(main->incumbent) : 1e75);
    if (*rootslot) b = std::min(b, (*rootslot)->bound);
    mip_bestbound_set(main->bestbd, 0, mip_state_tracked_bound(main, b));
    ctx->node_bound = mip_bestbound_min(main->bestbd);
  }
  // The summary shows averages per worker: the workers' sync times and
  // their waits for the timed mutexes of the shared data, each summed over
  // the workers, divided by their count.
  mip_runrecord_add_bc_time(&main->runrec, n, util_time(env) - t0, synctime / n, lockwait / n);
  rec.bcsetup += wallrun - wall0;
  rec.bcfinish += util_wall_time() - (walljoined > wallrun ? walljoined : wallrun);
  env->cblock = savedlock;
  pthread_mutex_destroy(&runlock);
  env->mip->MIPDISPLAY = saved_mipdisplay;
  env->gen->SIMDISPLAY = saved_simdisplay;
  pthread_cond_destroy(&sh.cv);
  pthread_mutex_destroy(&sh.mu);
  if (is_error(status)) msg_print(env->resch, "\nThere may be further error information in the clone logs.\n");
  return status;
}

}  // namespace mip_bcpar_detail

int mip_bc_run_parallel(vntenv *env, vntlp *caller, vntlp *lp, mipnode **rootslot, int n, int det) {
  return mip_bcpar_detail::run_parallel(env, caller, lp, rootslot, n, det);
}

mipbclastrun mip_bc_last_run(const vntenv *env) { return env->stats.bcrun; }
