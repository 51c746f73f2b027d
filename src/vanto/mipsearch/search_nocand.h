// Nodes that reach the branching without a candidate:
// - `mipbr_node_no_candidates` decides a node whose LP ended neither optimal
//   nor at its objective limit (node status 3), or whose integral solution
//   the incumbent store refused (status 5): crossed bounds close it, an
//   unbounded relaxation with an integral point, or with one that a
//   zero-objective sub-MIP on the node's bounds finds, ends the search with
//   118 (without one the node is closed),
//   otherwise a domain split of an unfixed integer column, a split of an
//   SOS set that the bounds leave open or a branching on an indicator
//   column of lp's indicator constraints (ahead of the verdict on an
//   unbounded relaxation, as the SOS split is) makes two children; when nothing
//   splits, a refused node is closed and an unsolved one fails with 3019.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct mipchild;
struct sosdata;

// Node statuses of the node processing used here (the admission of an
// incumbent gives its outcome in the same values: mip_admit_outcome).
enum { MIP_NODE_FINISHED = 1, MIP_NODE_UNSOLVED = 3, MIP_NODE_REFUSED = 5 };

// In/out *nodestatus: 3 or 5 on entry; 1 when the node is to be closed,
// unchanged when the node is left to the caller (its LP stopped at the
// iteration limit, or FIXED_NODE_LPS asks so). *count: children made
// (0 or 2). Returns 0, 118 (the MIP is unbounded), 108/132 (limits in the
// sub-MIP), 3019, 1001/9012, or the
// error code held in deferred (>= 1000).
int mipbr_node_no_candidates(vntenv *env, mipstate *state, const vntlp *lp, vntlp *nodelp, mipsearchctx *ctx,
                             const char *ctype, const sosdata *sos, int deferred, int *nodestatus, mipchild **children,
                             int32_t *capacity, int32_t *count);

// Two children on the first SOS set violated at the context's point (with
// find set), else on the first set violated by the columns' upper bounds
// (the point is overwritten by them). *count 0 when no set is violated.
int mipbr_sos_branch_integral(vntenv *env, vntlp *lp, mipsearchctx *ctx, const char *ctype, const sosdata *sos,
                              int find, mipchild **children, int32_t *capacity, int32_t *count);
