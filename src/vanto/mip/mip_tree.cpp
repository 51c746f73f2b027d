// Node tree: keys, insertion, selection, pruning and the pending row.
#include "mip/mip_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_nodefile.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_nodequeue.h"
#include "mip/mip_pool.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"

namespace {

// Stands for no objective, cutoff or bound. Keys are capped at 1e74 and so stay below it.
constexpr double kNone = 1e75;

// Limits from 1e69 up count as unlimited and pass unscaled, so 1e75 stays 1e75; 128 MB becomes
// 134217728 bytes.
double to_bytes(double mb) { return mb >= 1e69 ? mb : mb * 1048576.0; }

double incumbent_obj(const mipstate *s) {
  return s && s->incumbent && mip_incumbent_exists(s->incumbent) ? mip_incumbent_objective(s->incumbent) : kNone;
}

double cutoff_of(const mipstate *s) { return s && s->incumbent ? mip_cutoff(s->incumbent) : kNone; }

// splitmix64: a uniform number in [0, 1).
double next_uniform(uint64_t *x) {
  uint64_t z = (*x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  // Keeps the top 53 bits and scales them by 2^-53, which a double holds exactly, so the result
  // never rounds up to 1.
  return double(z >> 11) * (1.0 / 9007199254740992.0);
}

// Carries state and tree through the untyped context pointer of the queue's key callback.
struct keyctx {
  mipstate *state;
  miptree *tree;
};

double key_of(vntenv *env, void *c, const mipnode *n) {
  auto *k = static_cast<keyctx *>(c);
  return mip_node_key(env, k->state, k->tree, n);
}

}  // namespace

void mip_tree_figures(const mipstate *state, miptreefigures *out) {
  const miptree *t = mip_state_tree(state);
  out->memory = mip_tree_memory(t);
  out->filebytes = mip_tree_nodefile_size(t);
  out->storedbytes = mip_tree_nodefile_compressed(t);
  out->open = mip_tree_open_count(t);
  out->poolsolutions = mip_pool_log_count(state);
}

int mip_tree_create(vntenv *env, miptree **out, int64_t capacity, int nodesel, int varsel, double workmem,
                    double trelim) {
  *out = static_cast<miptree *>(mem_calloc(1, sizeof(miptree)));
  if (!*out) return VNTERR_NO_MEMORY;
  miptree *t = *out;
  t->nodesel = nodesel;
  t->varsel = varsel;
  t->bbinterval = env->mip->BBINTERVAL;
  t->bestbound = kNone;
  t->nodememlimit = to_bytes(workmem);
  t->treememlimit = to_bytes(trelim);
  // The generator depends only on the seed, so equal seeds and equal call orders give equal keys
  // under rule 4.
  t->rng = uint64_t(env->randseed) * 2654435761ULL + 1;
  int st = 0;
  t->queue = mip_nodequeue_create(capacity > 0 ? capacity : 128, nodesel, &t->meminuse, &st, env_clock(env));
  if (st == 0) st = mip_nodefile_init(t, 0, ".");
  return st;
}

int mip_tree_set_nodefiles(vntenv *env, miptree *t, int mode, const char *workdir) {
  // The mode changes even when the directory below is kept.
  t->nfmode = mode;
  if (!workdir || !*workdir) workdir = ".";
  if (t->workdir && std::strcmp(t->workdir, workdir) == 0) return 0;
  if (t->nfdir) {
    // The blocks already written stay where they are; so do the next ones.
    msg_print(env->warnch, "Warning: Node files of this search stay in directory %s.\n", t->nfdir);
    return 0;
  }
  const size_t len = std::strlen(workdir);
  // The copy is made before the old name is freed, so a failed allocation leaves the tree with its
  // previous directory.
  auto *copy = static_cast<char *>(mem_alloc(len + 1));
  if (!copy) return VNTERR_NO_MEMORY;
  std::memcpy(copy, workdir, len + 1);
  mem_free(&t->workdir);
  t->workdir = copy;
  return 0;
}

void mip_tree_free(vntenv *env, miptree **tp, mipstate *state) {
  if (!tp || !*tp) return;
  miptree *t = *tp;
  mipstats *stats = state ? state->stats : nullptr;
  // Pending nodes are in neither queue nor files, so nothing further down would free them or count
  // them as removed.
  for (int32_t i = 0; i < t->npending; ++i) {
    mip_stats_node_removed(stats, t->pending[i], MIPNODE_DISCARDED);
    mip_node_free(env, &t->pending[i]);
  }
  mem_free(&t->pending);
  mem_free(&t->pendingkeys);
  // Nodes in files go first: with a delete-node callback they are read back
  // into the queue so that each reaches the callback.
  mip_nodefile_release(env, t, state);
  if (t->queue) mip_nodequeue_free(env, &t->queue, stats);
  mem_free(tp);
}

int mip_tree_update_params(vntenv *env, mipstate *state, miptree *t, int nodesel, int varsel, double workmem,
                           double trelim, int64_t bbinterval) {
  t->nodememlimit = to_bytes(workmem);
  t->treememlimit = to_bytes(trelim);
  t->varsel = varsel;
  t->bbinterval = bbinterval;
  if (nodesel == t->nodesel) return 0;
  keyctx c{state, t};
  // The rule must be in force while the new keys are computed.
  const int old = t->nodesel;
  t->nodesel = nodesel;
  mipnodekeyer keyer{key_of, &c};
  // Passed by address: the tree then adopts whatever rule the queue call leaves here, which is the
  // old one if the call changes nothing.
  int rule = old;
  const int st = mip_nodequeue_set_rule(env, t->queue, &rule, nodesel, &keyer, &t->meminuse);
  t->nodesel = rule;
  if (st == 0) mip_nodefile_rekey(t, env_clock(env));
  return st;
}

double mip_node_key(vntenv *env, mipstate *state, miptree *t, const mipnode *n) {
  return mip_node_key_rule(env, state, t, n, t->nodesel);
}

double mip_node_key_rule(vntenv *, mipstate *state, miptree *t, const mipnode *n, int rule) {
  double key = 0.0;
  switch (rule) {
    // The newest node has the smallest key: number 7 gives -7, number 8 gives -8. An unnumbered
    // node with 10 created gets -11 and goes ahead of them.
    case 0: key = n->seqnum >= 0 ? -double(n->seqnum) : -double(state ? state->nodescreated : 0) - 1.0; break;
    case 1: {
      const double r = state && state->rootnfrac > 0 ? double(state->rootnfrac) : 1.0;
      // The second term only breaks ties between nearly equal bounds. With bound 99 and 5
      // infeasibilities against 10 at the root it adds 0.5 x 1e-14 x 100 = 5e-13.
      key = n->bound + (double(n->niinf) / r) * 1e-10 * 1e-4 * (std::fabs(n->bound) + 1.0);
      break;
    }
    case 2:
    case 3: {
      double est = n->estimate;
      // Here the stored estimate is replaced by the node's infeasibility sum times a price per
      // unit of infeasibility, taken from the root. With root objective 100, root sum 10 and
      // cutoff 120 the price is 20 / 10 = 2, so a sum of 3 adds 6. Without a cutoff a quarter of
      // the root objective serves as the distance: 25 / 10 = 2.5, which adds 7.5.
      if (t->varsel != 2 && t->varsel != 4 && n->kind != 'X' && state) {
        const double inf = state->rootinfsum > 0 ? state->rootinfsum : 1.0;
        const double cut = cutoff_of(state);
        double w = 0.5;
        if (state->rootobj < kNone && state->rootinfsum > 0)
          w = cut < kNone ? std::fabs(cut - state->rootobj) / inf : 0.25 * std::fabs(state->rootobj) / inf;
        est = w * n->siinf;
      }
      if (rule == 2) {
        key = n->objval + est;
      } else {
        // The target is the cutoff or, before there is one, the root objective plus 25% of its
        // size.
        double target = kNone;
        if (state && state->rootobj < kNone) {
          const double cut = cutoff_of(state);
          target = cut < kNone ? cut : state->rootobj + 0.25 * std::fabs(state->rootobj);
        }
        // Relates the remaining distance to the target to the estimated loss: objval 110, target
        // 120 and estimate 6 give -4 / 6, about -0.67. The 1e-10 keeps a zero estimate from
        // dividing by zero.
        key = (n->objval - target + est) / (est + 1e-10);
      }
      break;
    }
    case 4: {
      const double v = incumbent_obj(state);
      double h = kNone;
      if (state && state->incumbent) {
        const incumbentstore *s = state->incumbent;
        h = std::min(std::fabs(v) * s->poolgap, s->poolagap);
      }
      // With both pool gaps unlimited the window becomes a tenth of the incumbent's size: 10.1 for
      // an objective of 100.
      if (h >= 1e74) h = 0.1 * (std::fabs(v) + 1.0);
      // Each call advances the generator, so computing a node's key again gives it a new random
      // place.
      const double u = next_uniform(&t->rng);
      // Nodes inside the window draw from [0, 1) and the others from [1, 2), so the near ones go
      // first. Without an incumbent v is 1e75 and ordinary bounds fall inside.
      key = n->bound <= v + h + (std::fabs(v) + 1.0) * 1e-10 ? u : 1.0 + u;
      break;
    }
    default: key = 0.0;
  }
  return std::min(key, 1e74);
}

int mip_tree_insert(vntenv *env, mipstate *state, miptree *t, mipnode **np, double key) {
  mipnode *n = *np;
  // Selection subtracts this same measure again, so a node's size must not change while it is
  // queued, or meminuse drifts.
  const double s = double(mip_node_memory(n));
  if (mip_nodefile_spill_due(t, s)) {
    const double ref = state ? state->incobj.load(std::memory_order_relaxed) : kNone;
    if (int st = mip_nodefile_spill(env, state, t, ref)) return st;
  }
  // An error up to here leaves *np set and the node with the caller. The queue charges the growth
  // of its own arrays to meminuse; the node's size is added below.
  if (int st = mip_nodequeue_insert(t->queue, n, &t->meminuse, env_clock(env), key)) return st;
  t->bestbound = std::min(t->bestbound, n->bound);
  t->meminuse += s;
  *np = nullptr;
  return 0;
}

int mip_tree_select(vntenv *env, mipstate *state, miptree *t, mipnode **np) {
  *np = nullptr;
  mipnodequeue *q = t->queue;
  if (!q) return 0;
  // Blocks come back while the queue is empty (a block may hold only nodes
  // the cutoff drops) and when a block holds a better node than the queue.
  while (t->nindex > 0 && mip_nodequeue_count(q) == 0)
    if (int st = mip_nodefile_read(env, state, t, false)) return st;
  if (mip_nodequeue_count(q) == 0) return 0;
  // The queue is not empty here, so its best key can be compared with the smallest key on file.
  if (t->nindex > 0 && t->filekeymin < mip_nodequeue_best_key(q))
    if (int st = mip_nodefile_read(env, state, t, false)) return st;
  bool bestbound = false;
  const int64_t top = mip_nodequeue_top(q);
  // selcount starts at 0, so the first selection already takes the best bound; with an interval of
  // 7 the next ones are selections 7 and 14, counted from 0.
  if (t->nodesel == 2 && t->bbinterval > 0 && t->selcount % t->bbinterval == 0) {
    bestbound = true;
  } else {
    const mipparams *m = env->mip;
    const double b = mip_nodequeue_node_bound(q, top);
    if (m->CONTINUE_AT_SOLUTIONS == 0 && (m->OPTIMALITY_REDUCTIONS == 0 || m->KEEP_CUTOFF_NODES != 0)) {
      bestbound = true;
    } else {
      double thr = 0;
      // When the top node can no longer improve the search, the node of best bound is taken
      // instead of the one the rule prefers.
      bestbound = !mip_bound_can_improve(env, state, b, &thr);
    }
  }
  // The best bound may lie in a block whose selection key gave no reason to read it, so the files
  // are checked again by bound.
  if (bestbound && t->nindex > 0 && mip_nodefile_best_bound(t, env_clock(env)) < mip_nodequeue_best_bound(q)) {
    if (int st = mip_nodefile_read(env, state, t, true)) return st;
  }
  // The top is looked up again, because a block read back just before may have moved the queue's
  // slots.
  int64_t slot = mip_nodequeue_top(q);
  if (bestbound) {
    const int64_t bb = mip_nodequeue_best_bound_node(q);
    if (bb >= 0) slot = bb;
  }
  mip_nodequeue_remove(q, slot, np);
  // Only the removal of a node that carried the best bound can change it, so other selections skip
  // the recomputation.
  if (t->bestbound >= (*np)->bound) mip_tree_refresh_best_bound(t);
  t->selcount++;
  t->meminuse -= double(mip_node_memory(*np));
  return 0;
}

int64_t mip_tree_prune(vntenv *env, miptree *t, mipstate *state, double cutoff) {
  if (!t->queue) return 0;
  int64_t n = mip_nodequeue_prune(env, t->queue, &t->meminuse, state ? state->stats : nullptr, cutoff);
  // With a delete-node callback the nodes of a block must reach it: they
  // are pruned when their block is read back.
  mip_deletenode_fn fn;
  void *h;
  if (t->nindex > 0 && !mip_deletenode_callback(env, &fn, &h)) {
    const int64_t dropped = mip_nodefile_remove(t, env_clock(env), cutoff);
    // The queue's prune is handed the statistics itself; nodes dropped with their blocks are
    // counted here.
    mip_stats_nodes_pruned(state ? state->stats : nullptr, dropped);
    n += dropped;
  }
  mip_tree_refresh_best_bound(t);
  return n;
}

void mip_tree_rekey(vntenv *env, mipstate *state, miptree *t) {
  if (!t || !t->queue || mip_nodequeue_count(t->queue) == 0) return;
  keyctx c{state, t};
  const mipnodekeyer keyer{key_of, &c};
  mip_nodequeue_rekey(env, t->queue, &keyer, env_clock(env));
}

// Covers queue and files but not the pending row, whose nodes enter the bound when they are
// flushed.
void mip_tree_refresh_best_bound(miptree *t) {
  double b = t->queue && mip_nodequeue_count(t->queue) > 0 ? mip_nodequeue_best_bound(t->queue) : kNone;
  if (t->nindex > 0) b = std::min(b, mip_nodefile_best_bound(t, nullptr));
  t->bestbound = b;
}

int mip_tree_pending_add(vntenv *env, mipstate *state, miptree *t, mipnode **np) {
  if (t->npending == t->pendingcap) {
    const int32_t cap = t->pendingcap ? 2 * t->pendingcap : MIP_TREE_PENDING_CAP;
    // Each array is stored as soon as it has grown, and the capacity only after both. If the
    // second allocation fails, the row stays valid at its old capacity and the next call tries
    // again.
    auto *nodes = static_cast<mipnode **>(mem_realloc(t->pending, sizeof(mipnode *) * size_t(cap)));
    if (!nodes) return VNTERR_NO_MEMORY;
    t->pending = nodes;
    auto *keys = static_cast<double *>(mem_realloc(t->pendingkeys, sizeof(double) * size_t(cap)));
    if (!keys) return VNTERR_NO_MEMORY;
    t->pendingkeys = keys;
    t->pendingcap = cap;
  }
  // The key is fixed here and used unchanged at the flush, even if a new incumbent arrives in
  // between.
  t->pendingkeys[t->npending] = mip_node_key(env, state, t, *np);
  t->pending[t->npending++] = *np;
  *np = nullptr;
  return 0;
}

int mip_tree_pending_flush(vntenv *env, mipstate *state, miptree *t) {
  const double cutoff = cutoff_of(state);
  const bool keepall = env->mip->KEEP_CUTOFF_NODES != 0;
  while (t->npending > 0) {
    const int32_t i = t->npending - 1;
    mipnode *n = t->pending[i];
    // The cutoff is tested at the flush, so a node that was good when it was added can still be
    // dropped here.
    if (!mip_bound_at_cutoff(n->bound, cutoff) || keepall) {
      if (int st = mip_tree_insert(env, state, t, &n, t->pendingkeys[i])) return st;
    } else {
      mip_node_done(env, state, &n, MIPNODE_PROCESSED);
    }
    // The row shrinks only after the node has found its new owner; on an error above, the entry is
    // still in place for a later flush or for mip_tree_free.
    t->pending[i] = nullptr;
    t->npending = i;
  }
  return 0;
}

mipnode *mip_tree_take(miptree *t, int64_t slot) {
  // Slots below inuse can be empty, so the node pointer is tested as well as the range.
  if (!t || !t->queue || slot < 0 || slot >= t->queue->inuse || !t->queue->slots[slot].node) return nullptr;
  mipnode *n = nullptr;
  mip_nodequeue_remove(t->queue, slot, &n);
  if (t->bestbound >= n->bound) mip_tree_refresh_best_bound(t);
  t->meminuse -= double(mip_node_memory(n));
  return n;
}

mipnode *mip_tree_take_numbered(miptree *t, int64_t seqnum) {
  if (!t || !t->queue) return nullptr;
  // A linear scan over the slots, since the queue is not ordered by node number.
  for (int64_t k = 0; k < t->queue->inuse; ++k)
    if (const mipnode *n = t->queue->slots[k].node; n && n->seqnum == seqnum) return mip_tree_take(t, k);
  return nullptr;
}

int64_t mip_tree_file_node_count(const miptree *t) { return t ? t->filenodes : 0; }
double mip_tree_nodefile_size(const miptree *t) { return t ? t->rawbytes : 0.0; }
double mip_tree_nodefile_compressed(const miptree *t) { return t ? t->storedbytes : 0.0; }

// Pending nodes are not considered: a tree with two pending nodes and nothing else is empty here,
// yet mip_tree_open_count gives 2. Flush the row before taking this as the end of the search.
bool mip_tree_is_empty(const miptree *t) {
  return !t || ((!t->queue || mip_nodequeue_count(t->queue) == 0) && t->nindex == 0);
}

int64_t mip_tree_open_count(const miptree *t) {
  return t ? (t->queue ? mip_nodequeue_count(t->queue) : 0) + t->npending + t->filenodes : 0;
}

int64_t mip_tree_queue_count(const miptree *t) { return t && t->queue ? mip_nodequeue_count(t->queue) : 0; }
double mip_tree_memory(const miptree *t) { return t ? t->meminuse : 0.0; }
double mip_tree_best_bound(const miptree *t) { return t ? t->bestbound : kNone; }

// Without an incumbent the threshold is 1e75 and the node is kept, whatever its bound.
int mip_bound_can_improve(vntenv *env, const mipstate *state, double b, double *threshold) {
  const mipparams *m = env->mip;
  const incumbentstore *s = state ? state->incumbent : nullptr;
  double thr = kNone;
  const bool inc = s && mip_incumbent_exists(s);
  if (m->CONTINUE_AT_SOLUTIONS == 0) {
    // This setting keeps every node and reports the node's own bound as the threshold.
    if (m->POOL_GAP_CUTOFF) {
      if (threshold) *threshold = b;
      return 1;
    }
    if (inc) {
      thr = mip_cutoff(s);
      if (!mip_incumbent_gap_open(env, s, b) || b >= thr) {
        if (threshold) *threshold = thr;
        return 0;
      }
      // Without optimality reductions the node must also lie below the incumbent's own cutoff.
      if (m->OPTIMALITY_REDUCTIONS == 0) {
        thr = mip_incumbent_cutoff(s);
        if (b >= thr) {
          if (threshold) *threshold = thr;
          return 0;
        }
      }
    }
  } else if ((m->SOLNPOOLGAP < 1e75 || m->SOLNPOOLAGAP < 1e75) && inc) {
    thr = mip_incumbent_pool_gap_bound(s);
    if (threshold) *threshold = thr;
    // A bound equal to the pool limit is kept, unlike the cutoff tests above, which prune on
    // equality.
    return b > thr ? 0 : 1;
  }
  if (threshold) *threshold = thr;
  return 1;
}

void mip_node_done(vntenv *env, mipstate *state, mipnode **np, mip_nodeevent kind) {
  if (!np || !*np) return;
  // The statistics read the node, so they come before the free.
  mip_stats_node_removed(state ? state->stats : nullptr, *np, kind);
  mip_node_free(env, np);
}
