// Node propagation: before a node's LP is solved its branching change is
// propagated through the rows (mip_prop.h), starting from the parent's
// propagated bounds when the two-slot cache of the search context holds
// them, and the integer bounds it tightened are moved into the node LP and
// the node's bound-change list. A throttle limits the effort once
// propagation has stopped paying off. Also the node-bound query and the
// integer rounding of bound arrays.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;
struct mipdata;
struct mipstate;
struct mipsearchctx;
struct mipnode;
struct mipproprec;

// Counters and cache of ctx to their start values (the record is made when
// missing; 1001 on memory).
int mipbr_propagation_reset(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx);

// Propagates `node` (taken up but not yet solved) on the node LP. *infeasible
// is 1 when the node's bounds proved infeasible; *lpchanges counts the
// bounds moved into the node LP. `slot` (0 or 1) chooses the cache slot the
// node's bounds replace when both are full. 0, 1001, or the status of a
// list merge.
int mipbr_node_propagate(vntenv *env, mipdata *mip, mipstate *state, vntlp *lp, vntlp *nodelp, mipnode *node,
                         mipsearchctx *ctx, int slot, int32_t *lpchanges, int *infeasible);

// Node bounds of columns first..last: the node LP's bounds rounded for
// integer columns, intersected with the cached bounds of node `nodenum`
// (*fromcache 1) or else the global bounds (*fromcache 0). lower/upper may
// be null; index 0 is column `first`.
int mipbr_get_node_bounds(vntenv *env, mipstate *state, vntlp *nodelp, mipsearchctx *ctx, const char *ctype,
                          int64_t nodenum, double *lower, double *upper, int32_t first, int32_t last, int *fromcache);

// Integer columns: l := ceil(l - tol), u := floor(u + tol) for finite
// bounds; binaries are clamped into [0, 1].
void mipbr_round_integer_bounds(int32_t count, const char *ctype, double *lower, double *upper, detclock *clock,
                                double tol);

// The cache slot a node's bounds go to: an empty slot first (slot 0
// before slot 1); with both full, the parent's slot is kept for a sibling
// when e = 0 and overwritten when e = 1; slot 0 when neither holds the
// parent.
int mipbr_cache_slot_choice(const mipproprec *r, int64_t parent, int e);
