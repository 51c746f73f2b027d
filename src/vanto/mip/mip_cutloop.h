// The cuts of the search as the driver and node processing reach them.
// The cut loop, the node cut passes and the cut summary need the cut pools
// and separators (cuts/, above this layer); cuts/ installs these functions
// once while the library loads. Without them the search runs as plain
// branch and bound.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipnode;
struct mipstate;

// Positions of the cut exchange between a branch-and-cut worker's state
// and the main state: how far the main pool's merged cuts have reached the
// worker, how far the worker's own have reached the main pool, and the
// common prefixes of the three cut parts (purged cuts, user cuts, lazy
// constraints).
struct mipcutsync {
  int32_t mainpos;
  int32_t workerpos;
  int32_t parts[3];
  // A worker merging straight into the main pool: its pool's counts of cuts
  // sent and received at the last exchange.
  int64_t sentmark;
  int64_t recvmark;
};

// Where the cut of an infeasibility proof goes instead of the state's
// infeasibility-cut part: the thread's part of the state's cut pool, merged
// into the pool and added to lp as a row at once.
struct mipproofdest {
  vntlp *lp;
  int32_t thread;
};

struct mipcutloophooks {
  // The root cut loop on the search problem lp (MIP data, solver state,
  // search context, node LP solved at the root) and the root node *root,
  // followed by the switch-off of the root-only families. *root is set to
  // null when the loop decided the root and freed it. Returns 0 to go on
  // with branch and cut, a MIP status that ends the search, or an error.
  int (*root)(vntenv *env, vntlp *lp, mipnode **root);
  // Cut passes at a fractional node whose LP is solved (worker 0). bound
  // and outcome are the node LP's bound and classification, in and out;
  // *found is set when a pass LP gave an accepted integral solution.
  // newfamilies: the node came from the tree with a bound near the best.
  int (*node)(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int newfamilies, double *bound, int *outcome,
              int *found);
  // Refreshes the state's cut counters and prints the cut summary; called
  // once at the end of a solve while the node LP still exists.
  void (*summary)(vntenv *env, vntlp *lp);
  // Whether the root cut loop of lp has cuts to look for: a cut pool and a
  // family on, user cuts in the pool, or a cut callback.
  bool (*wanted)(vntlp *lp);
  // Whether some family that the auxiliary root search switches off is
  // not -1 in env's parameters, and the switch-off itself (every such
  // family -1 in env).
  bool (*aux_families_set)(const vntenv *env);
  void (*aux_families_off)(vntenv *env);
  // The lazy constraints in the lazy part of the state's pools.
  int32_t (*lazy_rows)(const mipstate *s);
  // The cut exchange of branch and cut on several workers, each on a state
  // copy. bc_sync_start: the positions right after the copy; with direct
  // (opportunistic search) the worker's cut loop merges straight into the
  // main state's pool from then on, else (deterministic) its pool keeps a
  // shared part of its own and meets the main one in bc_sync only.
  // bc_sync: the worker's new cuts into the main state's pools, the main
  // state's new cuts into the worker's (its thread-0 transfer part); *sent
  // and *received count the cuts new to the other side; 0 or an error. bc_to_lp: the cuts waiting in the state's
  // transfer part become rows of nodelp. bc_catch_up: the main pool's
  // merged cuts from *from on become rows of nodelp (the main node LP after
  // a run), *from moves to the end.
  void (*bc_sync_start)(mipstate *main, mipstate *worker, int direct, mipcutsync *pos);
  int (*bc_sync)(vntenv *env, mipstate *main, mipstate *worker, mipcutsync *pos, int32_t *sent, int32_t *received);
  int (*bc_to_lp)(vntenv *env, mipstate *s, vntlp *nodelp);
  int (*bc_catch_up)(vntenv *env, mipstate *s, vntlp *nodelp, int32_t *from);
  // The proof row sum vals[k] x[cols[k]] <= *rhs (k < *nz) of an infeasible
  // or cut-off LP, strengthened in place over the state's global bounds;
  // true when the strengthening changed the row.
  bool (*proof_strengthen)(vntenv *env, mipstate *s, const char *ctype, int32_t *nz, double *rhs, int32_t *cols,
                           double *vals);
  // Stores such a row as a cut of the given kind (sense 'L', the proof
  // level as its flag) in the state's infeasibility-cut part, or at dest
  // when given; nothing without the part (the pool). 0 or an error of the
  // part, the pool or the row addition.
  int (*proof_cut)(vntenv *env, mipstate *s, int kind, int32_t level, int32_t nz, double rhs, const int32_t *cols,
                   const double *vals, const mipproofdest *dest);
};
void mip_install_cutloop_hooks(const mipcutloophooks *h);
const mipcutloophooks *mip_cutloop_hooks();
