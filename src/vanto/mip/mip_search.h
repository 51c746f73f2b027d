// The branch-and-bound search after the root: children of a branching,
// node LP loading, node processing with the next-node choice, the worker
// node loop and the branch-and-cut entry.
//
// The search problem `lp` holds the MIP data (solver state, search
// context, packing layout); its companion is the node LP, which the search
// keeps modifying: it always holds the global bounds plus the bound changes
// of the loaded node (`bdchg_a` of the search context).
//
// Node processing itself, with its cut passes, heuristics and callbacks,
// lives above in mipsearch/ (search_nodeproc); this header declares it.
#pragma once
#include <cstdint>

#include "mip/mip_branch.h"
#include "mip/mip_node.h"

struct vntenv;
struct vntlp;
struct mipdata;
struct mipstate;
struct mipchild;
struct sosdata;
struct pseudocosts;
struct mipbclastrun;

// Node outcome codes.
enum mip_outcome {
  MIP_OUT_NONE = -1,
  MIP_OUT_INTEGRAL = 0,
  MIP_OUT_INFEASIBLE = 1,
  MIP_OUT_CUTOFF = 2,
  MIP_OUT_UNSOLVED = 3,
  MIP_OUT_FRACTIONAL = 4,
  MIP_OUT_SPECIAL = 5,
};

// ---- children of a branching ----------------------------------------------------
// One branch observation for the pseudo-costs.
struct mipbrobs {
  int32_t col = -1;      // column to update, -1 none
  double change = -1.0;  // objective change, -1 none
  double dist = 0.0;     // signed distance moved
  int infeasible = 0;
  int cutoff = 0;
  int estimated = 0;
};
void mip_branch_observation(pseudocosts *pc, int outcome, char kind, int32_t col, double b, double c, double x,
                            double s, double z, mipbrobs *out);

// Turns the prepared children into nodes. out must have room for
// *nchildren entries; on return out[0] is the parent's record describing
// the first survivor (already applied to the node LP and to `bdchg_a`),
// out[1..] packed siblings for the tree; *nmade their number (0: every
// child was pruned, the parent stays with the caller). *nchildren becomes 0.
// 0, 1001 (nothing made) or 9012 (only the parent's record made).
int mip_make_children(vntenv *env, vntlp *nodelp, mipdata *mip, mipstate *state, const char *ctype, const sosdata *sos,
                      double cutoff, double parentbound, mipchild *children, int32_t *nchildren, mipnode *parent,
                      mipnode **out, int32_t *nmade);

// ---- node LP loading ------------------------------------------------------------
// Makes the node LP describe the node (global bounds, the node's bound
// changes and basis) or, without a node, restores the global bounds. glb
// and gub hold one entry per column then one per row slack. 0 or an error.
int mip_node_load_lp(vntenv *env, vntlp *nodelp, mipdata *mip, const char *ctype, const double *glb, const double *gub,
                     int32_t nrows, mipnode *node);

// ---- node processing ---------------------------------------------------------------
// The limits of one call of node processing (-1: none; the tick budget is
// compared unsigned).
struct mipnodebatch {
  int64_t take;
  int64_t nodecap;
  int64_t opencap;
  uint64_t tickbudget;
  int64_t diveendcap;
};

// The most ticks a deterministic pass of a parallel search budgets (about
// half a second of node processing here): an incumbent a worker finds
// reaches the others only at the end of the pass. With nodes of 1.7e8
// ticks each (mod011, node cut rounds) the budget of its average nodes grew
// to 3e9 ticks a pass, and the other workers searched on under the old
// cutoff for that long after the optimum was found.
constexpr uint64_t MIP_PASS_TICK_CAP = 700000000;

// Per-slot snapshot taken when a node becomes current.
struct mipslotsnap {
  int32_t niinf;
  double siinf;
  double bound;
  double estimate;
};

// What node processing works on (one worker).
struct mipworkctx {
  vntlp *lp;      // search problem (MIP data, solver state)
  vntlp *nodelp;  // its node LP
  mipstate *state;
  mipnodebatch batch;
  mipnodeslots held;
  mipslotsnap snaps[MIP_HELD_SLOTS];
  int stop;    // stop request
  int loaded;  // the node LP describes the current node
  int64_t nodestart;
  // The current node was loaded from its packed form and its LP is not
  // solved yet (2: a node another worker made); the profile of the node
  // LP starts reads it.
  int unpacked;
  // The cutoff when the node LP last took the state's global bounds: a
  // better incumbent since then has tightened them (reduced-cost fixing
  // by the incumbent), and a dive takes them up at its next child.
  double boundscutoff = 1e75;
};

// A work context of the search on problem lp with node LP nodelp and the
// state: the stop tests' iteration and node starts from the search context
// ctx, no node held, no batch limits set.
struct mipsearchctx;
mipworkctx mip_workctx_make(vntlp *lp, vntlp *nodelp, mipstate *state, const mipsearchctx *ctx);

// The indicator constraints the node LP point of ctx violates offer their
// indicator columns as branching candidates after the ctx->nfrac fractional
// columns (the count goes to ctx->nind_infeas). Returns lp's indicator set
// with the degradation estimate of the indicator code when any was added,
// else a null set.
mipbrindicators mip_node_indicator_candidates(vntenv *env, vntlp *lp, vntlp *nodelp, mipsearchctx *ctx);

// Results of the search's own steps that are no status: the stop test saw
// the bound of the whole search differ from its own one and still able to
// improve (look again); node processing ended its batch because a restart
// check is due.
constexpr int MIP_LOOK_AGAIN = -5;
constexpr int MIP_RESTART_CHECK_DUE = 202;

// The stop tests of the search: 0, a MIP stop status (optimal, within
// the gap, solution, node, iteration or memory limit, abort statuses) or
// MIP_LOOK_AGAIN.
int mip_search_stop_test(vntenv *env, mipworkctx *w);

// Processes nodes until a stop, the batch limits or an empty tree. 0, a
// MIP stop status, MIP_RESTART_CHECK_DUE or an error code.
int mip_node_process(vntenv *env, mipworkctx *w);

// Rearranges the held slots after a processed node (nmade nodes made by
// the branching). 0 or the error of packing a node.
int mip_choose_next_node(vntenv *env, mipworkctx *w, int32_t nmade, int varbranch, int freedir);

// ---- restarts ----------------------------------------------------------------------
// The node count between two restart checks of a first search: hidden MIP
// parameter 2116 when positive, else a value from lp's size near 1000.
int64_t mip_restart_base_budget(const vntenv *env, const vntlp *lp);
// The restart decision of worker 0 when the state's next check is due
// (runrec.restartmark positive and reached by the node count): 0 (go on,
// the next check scheduled), MIP_RESTART (201: presolve again) or 1001.
// Charges 2 ticks per column examined plus 1.
struct mipsearchctx;
int mip_restart_check(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx, const mipnodeslots *held);

// ---- worker loop and entry -----------------------------------------------------------
void mip_nodeslots_prune(vntenv *env, mipnodeslots *held, mipstate *state, double cutoff);
mipnode *mip_nodeslots_take_current(mipnodeslots *held);
// One branch-and-cut worker: what it works on and what it hands back.
struct mipworker {
  vntenv *env;
  vntlp *caller;  // the problem of the solve
  vntlp *lp;      // the search problem (MIP data, solver state, node LP)
  mipstate *state;
  int *stop;  // shared stop flag
  int32_t index;
  int32_t count;
  mipnode *node;  // start node; at the end the node handed back
  int status;
  double synctime;
};

// The body of one worker: passes of node processing until the stop flag
// is set; the status goes to w->status.
void mip_worker_node_loop(vntenv *env, mipworker *w);
// Runs the branch-and-cut phase from
// the node in *rootslot; on return *rootslot holds the node no worker
// processed (packed), or null. 0, a MIP stop status or an error code.
// (with THREADS above 1 asked for explicitly, one worker per MIP thread on
// child environments, deterministic for PARALLELMODE 1, else
// opportunistic; with one thread a single worker on the calling thread)
int mip_bc_run_workers(vntenv *env, vntlp *caller, vntlp *lp, mipnode **rootslot);
// The number of branch-and-cut workers of lp's search (the MIP threads of
// the thread-count rule, capped by the members of the calling team; 1 for a
// node LP with quadratic constraints) and the parallel mode they run in (1
// deterministic, -1 opportunistic).
int mip_bc_worker_count(const vntenv *env, const vntlp *lp, int *mode);
// The search with n > 1 workers (mip_bcpar.cpp); det 1 deterministic.
int mip_bc_run_parallel(vntenv *env, vntlp *caller, vntlp *lp, mipnode **rootslot, int n, int det);
// What the last run on several workers on env exchanged (the environment's
// figures, for tests and diagnostics; mipbclastrun of base/env.h).
mipbclastrun mip_bc_last_run(const vntenv *env);
// Entry after the root: makes the node tree and the packing layout when
// they are missing and runs the workers. Nodes not processed stay in the
// tree, so that a later call continues the search.
int mip_branch_and_cut(vntenv *env, vntlp *lp, mipnode **root);
