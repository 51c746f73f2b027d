// The node tree of a branch-and-cut search (`miptree`): the open nodes in
// memory, held in the node queue (mip_nodequeue.h), the selection key of
// the five node-selection rules, the best bound of the open nodes, pruning
// at a cutoff and the pending row through which a worker hands nodes over.
//
// Keys (smaller is taken first, capped at 1e74):
//   0 depth first        -seqnum (a node without a number: -(created) - 1)
//   1 best bound         bound + niinf / r x 1e-14 x (|bound| + 1)
//   2 best estimate      objval + estimate
//   3 alternative        (objval - target + estimate) / (estimate + 1e-10)
//   4 random             [0, 1) near the incumbent, else 1 + [0, 1)
// Open nodes beyond the WORKMEM limit go to node files (mip_nodefile.h):
// the tree spills before an insertion would exceed the limit and reads a
// block back when the queue runs dry or a block holds a better node.
#pragma once
#include <cstdint>

#include "mip/mip_state.h"
#include "mip/mip_stats.h"

struct nodefileentry;

struct vntenv;
struct mipnode;
struct mipnodequeue;

constexpr int MIP_TREE_PENDING_CAP = 64;

struct miptree {
  miptree *parent;  // main tree of a worker's tree, null for the main tree
  int32_t nodesel;
  int32_t varsel;
  int64_t selcount;     // selections made
  int64_t bbinterval;   // BBINTERVAL: every n-th selection of rule 2 takes the best bound
  double bestbound;     // best bound of the queued nodes, 1e75 when none
  double meminuse;      // node estimate of the queued nodes plus the queue's arrays
  double nodememlimit;  // WORKMEM in bytes
  double treememlimit;  // TRELIM in bytes
  mipnodequeue *queue;
  uint64_t rng;  // generator of rule 4, independent of other users
  // The pending row of the single worker: nodes and their keys, flushed
  // into the queue after each node (grows as needed).
  int32_t npending;
  int32_t pendingcap;
  mipnode **pending;
  double *pendingkeys;
  // Node files (mip_nodefile.h).
  int32_t nfmode;        // NODEFILEIND: 0 none, 1 compressed in memory, 2 files, 3 compressed files
  char *workdir;         // WORKDIR when the node files were set up
  char *nfdir;           // directory of the node files, null until the first block goes to disk
  int64_t batchbytes;    // target size of one block
  double storedbytes;    // bytes of all blocks as stored
  double rawbytes;       // bytes of all blocks before compression
  int64_t filenodes;     // nodes in all blocks
  int64_t filecounter;   // number of the next block
  nodefileentry *index;  // min-heap on the blocks' selection minimum
  int64_t nindex;
  int64_t indexcap;
  double filekeymin;  // selection minimum of the heap's top, 1e75 when empty
};

// 0, or 1001 (the pointer is stored even then; free it with mip_tree_free).
int mip_tree_create(vntenv *env, miptree **out, int64_t capacity, int nodesel, int varsel, double workmem,
                    double trelim);
// Frees every queued and pending node and the tree.
void mip_tree_free(vntenv *env, miptree **tp, mipstate *state);
// Settings of a starting or continuing search: memory limits (MB),
// node selection, variable selection and interval; a changed rule rekeys
// the queue and the node files. 0 or 1001.
int mip_tree_update_params(vntenv *env, mipstate *state, miptree *t, int nodesel, int varsel, double workmem,
                           double trelim, int64_t bbinterval);
// Node files of the search: the mode (NODEFILEIND) and the working
// directory. A tree whose directory exists keeps it (with a warning when
// WORKDIR now names another one). 0 or 1001.
int mip_tree_set_nodefiles(vntenv *env, miptree *t, int mode, const char *workdir);
double mip_node_key(vntenv *env, mipstate *state, miptree *t, const mipnode *node);
// The key of a node under the given rule (mip_node_key: the rule in force).
double mip_node_key_rule(vntenv *env, mipstate *state, miptree *t, const mipnode *node, int rule);
// The tree owns the node on success (*np nulled). A batch of the worst
// queued nodes goes to a node file first when the node would exceed the
// memory limit. 0, the queue's error or a node-file status.
int mip_tree_insert(vntenv *env, mipstate *state, miptree *t, mipnode **np, double key);
// The next node, or null when the tree is empty; a block of a node file is
// read back first when the queue is empty or the block holds a better node.
int mip_tree_select(vntenv *env, mipstate *state, miptree *t, mipnode **np);
// Frees every queued node whose bound (rule 1: key) is at or above the
// cutoff and drops the node-file blocks whose nodes all reach it (unless a
// delete-node callback must see them: they are pruned when read back); the
// number removed.
int64_t mip_tree_prune(vntenv *env, miptree *t, mipstate *state, double cutoff);
void mip_tree_refresh_best_bound(miptree *t);
// Recomputes the selection key of every queued node under the rule in
// force (a new incumbent moves the keys of rules 2 to 4). Blocks in node
// files keep the key minima they were written with.
void mip_tree_rekey(vntenv *env, mipstate *state, miptree *t);
// Appends the node with its key to the pending row. 0 or 1001 (the node
// stays with the caller).
int mip_tree_pending_add(vntenv *env, mipstate *state, miptree *t, mipnode **np);
// Moves the pending row into the queue from the last entry to the first;
// nodes at or above the cutoff (unless KEEP_CUTOFF_NODES) are counted done and
// freed. An error stops the flush; the entry that failed stays pending.
int mip_tree_pending_flush(vntenv *env, mipstate *state, miptree *t);
// Removes and returns the node of a queue slot (a node named by a node
// callback); best bound and memory follow as in a selection.
mipnode *mip_tree_take(miptree *t, int64_t slot);
// Removes and returns the queued node of the given number (null when the
// queue holds none: pruned, or in a node file).
mipnode *mip_tree_take_numbered(miptree *t, int64_t seqnum);
// No node in the queue nor in node files.
bool mip_tree_is_empty(const miptree *t);
int64_t mip_tree_open_count(const miptree *t);
int64_t mip_tree_queue_count(const miptree *t);
double mip_tree_memory(const miptree *t);
// Figures of the state's node tree (with the shared tree of a worker's own
// tree) and of its solution pool, for the node log's status lines.
struct miptreefigures;
void mip_tree_figures(const mipstate *state, miptreefigures *out);
// Nodes in node files, their bytes before and after compression.
int64_t mip_tree_file_node_count(const miptree *t);
double mip_tree_nodefile_size(const miptree *t);
double mip_tree_nodefile_compressed(const miptree *t);
double mip_tree_best_bound(const miptree *t);
inline miptree *mip_state_tree(const mipstate *s) { return s ? static_cast<miptree *>(s->tree) : nullptr; }

// Whether a node of bound b can still improve the search (1 keep, 0 prune);
// *threshold receives the value compared.
int mip_bound_can_improve(vntenv *env, const mipstate *state, double b, double *threshold);
// Counts a node as done in the statistics (why it leaves) and frees it.
void mip_node_done(vntenv *env, mipstate *state, mipnode **np, mip_nodeevent kind);
