// Rows valid only in the subtree of a node ("local rows"): the local cuts
// and local lazy constraints that callbacks add below the root, the local
// covers of the node cut passes, and the branching rows of user children.
//
// Every row is stored once in the local-row store of the solver state (a
// thread copy of the search shares the store of its source). A node names
// its rows by their store positions in its local-cut list
// (`mip_localcuts.h`, in the node's extension), which packing, node files
// and the hand-over between workers carry with the node. A node's rows are
// its parent's rows, the rows added while the parent was processed, and
// (for a user child) the child's own branching rows.
//
// The node LP holds the rows of the node loaded on it, after the global
// rows of the problem and among the global cut rows. Loading another node
// swaps the lists: the rows both nodes share at the front of their lists
// stay, the others leave, and the new node's further rows are appended.
// Between calls of the node loop the node LP holds no local rows. While
// local rows sit in the node LP, what the search would learn from it for
// the whole tree (conflicts, reduced-cost thresholds) is not learnt; an
// infeasibility row of it counts only when it leans on no local row.
//
// A row lives as long as something names it: a local-cut list (each entry
// counts once), the node LP holding it, a prepared child, or a node-file
// block holding the lists of its nodes. When the last of them lets go, the
// row is dropped and its position is given to the next row stored, so the
// store holds the rows of the open nodes, not every row ever made.
//
// Rows are in the columns of the search's problem, with sense 'L' or 'E'.
#pragma once
#include <cstdint>
#include <tuple>
#include <vector>

struct vntenv;
struct vntlp;
struct mipnode;
struct mipchild;
struct mipstate;

struct miplocalrow {
  std::vector<int32_t> ind;
  std::vector<double> val;
  char sense = 'L';
  double rhs = 0;
};

// Rows for the subtree of the node being processed on nodelp: they enter
// the node LP at once and the current node's local-cut list, and so go to
// the node's children. 0 or a status.
int mip_node_add_local_cuts(vntenv *env, vntlp *lp, vntlp *nodelp, const miplocalrow *rows, int32_t n);
// A branching row of the prepared child with node number seqnum (on top of
// what it inherits). 0 or 1001.
int mip_localrows_add_child(vntlp *lp, int64_t seqnum, const miplocalrow &row);
// The same on the solver state of the search.
int mip_localrows_add_child(mipstate *state, int64_t seqnum, const miplocalrow &row);

// Singleton rows of a user child become bounds of the child: a row
// a x <= r or a x = r (after the mirror of a negative a: x >= r/a) with one
// entry of |a| >= 1e-10 on a binary or general-integer column whose bound
// r/a is integral within 1e-10 leaves *rows and is appended to *bounds as
// (column, 'U' or 'L', value) entries ('E' rows give both); the other rows
// stay the child's branching rows. A semi-continuous column keeps its row:
// a lower bound there would still allow 0. Returns the rows converted.
int32_t mip_child_cuts_to_bounds(const char *ctype, std::vector<miplocalrow> *rows,
                                 std::vector<std::tuple<int32_t, char, double>> *bounds);

// The branching rows of the prepared child with node number seqnum (its own,
// without what it inherits; empty without any).
std::vector<miplocalrow> mip_localrows_child_rows(const vntlp *lp, int64_t seqnum);

// Makes the node LP hold the local rows of node (none without a node):
// the rows its list shares at the front with the rows in the LP stay, the
// other rows in the LP leave, and (mode 1 and 2) the node's further rows
// are appended. Mode 2, right after the node's basis was unpacked, also
// moves each appended cut's status from the row it had when the node was
// packed to its new row. 0 or a status.
int mip_localrows_swap(vntenv *env, mipstate *state, vntlp *nodelp, const mipnode *node, int mode);
// The same for the search of lp, in mode 1.
int mip_localrows_load(vntenv *env, vntlp *lp, vntlp *nodelp, const mipnode *node);
// Before the children of node are made on nodelp: the list of each prepared child
// (nch of them, by node number) is the node's list followed by the child's
// own branching rows. 0 or a status.
int mip_localrows_finish(vntlp *lp, const vntlp *nodelp, const mipnode *node, const mipchild *children, int32_t nch);
// After the children are made (out, nmade of them, made on nodelp): each
// receives its list, with the LP rows its cuts occupy on nodelp now. 0 or
// 1001.
int mip_localrows_give_children(vntlp *lp, const vntlp *nodelp, mipnode *const *out, int32_t nmade);

// Local rows in the node LP now (0 without any).
int32_t mip_localrows_in_lp(const vntlp *lp, const vntlp *nodelp);
int32_t mip_localrows_in_lp(const mipstate *state, const vntlp *nodelp);
// Of the local rows in the node LP from the k-th on, those that x violates
// by more than tol.
int32_t mip_localrows_violated_from(const vntlp *lp, const vntlp *nodelp, int32_t k, const double *x, double tol);
// The LP rows of the local rows that the node LP of the state's search
// holds now (empty without any).
std::vector<int32_t> mip_localrows_lp_rows(const mipstate *state, const vntlp *nodelp);

// The branching rows of the prepared children (n of them, by node number)
// leave the store's hold: a branch callback replaced those children (and
// its own children may reuse the numbers), or a branching only scored the
// candidates and makes no children (the initialisation at the root of an
// auxiliary root thread).
void mip_localrows_drop_children(vntlp *lp, const mipchild *children, int32_t n);
// The same on the solver state of the search.
void mip_localrows_drop_children(mipstate *state, const mipchild *children, int32_t n);

// A thread copy dst of src shares src's local-row store.
void mip_localrows_share(mipstate *dst, mipstate *src);
// Lets go of the state's store (freed with its last user).
void mip_localrows_free(mipstate *state);

// ---- reference counts --------------------------------------------------------
// The store behind a local-cut list's part: a new empty store (one
// reference) and the end of a reference (freed with its last one).
void *mip_localrows_store_new();
void mip_localrows_store_ref(void *store);
void mip_localrows_store_unref(void *store);
// Each of the n positions is named once more / once less (nothing for a
// null store; a position outside the store is ignored). A row named no
// more is dropped and its position reused.
void mip_localrows_hold(void *store, const int32_t *positions, int32_t n);
void mip_localrows_let_go(void *store, const int32_t *positions, int32_t n);
// The rows the store holds (0 for a null store).
int32_t mip_localrows_live(const void *store);

// What a node-file block keeps of its nodes' lists while they are written
// out: every row they name, once per naming, until the block is read back
// or dropped. Null when the lists name nothing (also on memory failure,
// with *status 1001).
struct localcutlist;
struct miplocalhold;
miplocalhold *mip_localrows_hold_lists(const localcutlist *const *lists, int64_t n, int *status);
void mip_localrows_hold_free(miplocalhold **hold);
