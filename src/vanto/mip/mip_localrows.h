// Rows valid only in the subtree of a node ("local rows"): the local cuts
// and local lazy constraints that callbacks add below the root, and the
// branching rows of user children.
//
// A node's rows are its parent's rows, the rows added while the parent was
// processed, and (for a user child) the child's own branching rows. The
// table of the solver state keeps them per open node, by node number; the
// rows themselves are shared between the nodes that hold them.
//
// The node LP holds a node's rows only while that node is processed: they
// enter when the node is taken up (before its first LP solve) and leave
// before its children are made. Packed nodes, the cut rows that the node
// LP carries from node to node and the merged cut set therefore only ever
// see global rows. While local rows sit in the node LP, what the search
// would learn from it for the whole tree (conflicts, infeasibility rows,
// reduced-cost thresholds) is not learnt.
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

// A row for the subtree of the node being processed on nodelp: it enters
// the node LP at once and goes to the node's children. 0 or a status.
int mip_localrows_add_current(vntenv *env, vntlp *lp, vntlp *nodelp, const miplocalrow &row);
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

// The node LP receives the rows of the node being taken up (any rows still
// there from an earlier node leave first). 0 or a status.
int mip_localrows_load(vntenv *env, vntlp *lp, vntlp *nodelp, const mipnode *node);
// End of a node's processing: the prepared children (nch of them, with
// their node numbers) inherit the node's rows; the rows leave the node LP.
// Without children a node keeps the rows added to it. 0 or a status.
int mip_localrows_finish(vntenv *env, vntlp *lp, vntlp *nodelp, const mipnode *node, const mipchild *children,
                         int32_t nch);

// Local rows in the node LP now (0 without any).
int32_t mip_localrows_in_lp(const vntlp *lp, const vntlp *nodelp);
// Of the local rows in the node LP from the k-th on, those that x violates
// by more than tol.
int32_t mip_localrows_violated_from(const vntlp *lp, const vntlp *nodelp, int32_t k, const double *x, double tol);
// The LP rows of the local rows that the node LP of the state's search
// holds now (empty without any).
std::vector<int32_t> mip_localrows_lp_rows(const mipstate *state, const vntlp *nodelp);

// Frees the table of the state (nothing without one).
void mip_localrows_free(mipstate *state);
