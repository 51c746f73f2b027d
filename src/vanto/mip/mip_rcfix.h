// Reduced-cost fixing: the duals of an optimal LP relaxation tighten bounds.
// A column sitting at a bound with reduced cost d cannot move by one unit
// without raising the objective by d, so once the gap between the cutoff and
// the LP objective is below d the column is fixed at its bound, and a general
// integer column is confined to the range the gap allows. Thresholds that
// wait for a better incumbent go to `incumbentbounds` (mip_incbounds.h).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct mipdata;
struct detclock;

// Per structural column j of lp: D[j] the nonnegative reduced cost of moving
// the column off its bound (0 for basic and free columns, fixed binaries and
// columns whose value cannot be named), V[j] the value at which it sits (1e75
// when none); R, when given, per row of the solver state the reduced cost of
// an explicit slack column of a row whose slack type is not 'C'. V and R may
// be null. Cliques and implications add no credit yet. 0 or 1001.
int mipbr_implied_redcosts(vntlp *lp, const mipstate *state, const mipsearchctx *ctx, const char *types, double *D,
                           double *R, double *V, detclock *clock);

// After a root LP: records fixing thresholds for every integer column and
// tightens the global bounds when a cutoff is known; then applies every
// threshold the cutoff reaches.
int mipbr_redcost_fix_root(vntenv *env, vntlp *problem, vntlp *lp, mipstate *state, mipsearchctx *ctx);

// After a node LP with the given gap (cutoff - node objective): fixes
// binaries and tightens general integers in lp and in the node's bound-change
// list. *changed receives the number of changes (the LP must then be solved
// again: its solution status is cleared by the bound changes).
int mipbr_redcost_fix_node(vntenv *env, vntlp *lp, mipstate *state, const char *types, mipdata *mip, double gap,
                           int32_t *changed);

// After node fixing on a shallow node without local cuts: turns the node's
// duals into thresholds valid for the whole search (raised under the
// record's lock), then applies what the cutoff reaches.
int mipbr_redcost_record_node(vntenv *env, vntlp *problem, vntlp *lp, mipstate *state);

// The search's entry for a node: runs node fixing when reduced-cost fixing
// is on (REDCOST_FIX_LEVEL >= 1 and 2112 != 0) and an incumbent or a
// finite cutoff exists. 0 when it did nothing.
int mipbr_redcost_node_enabled(const vntenv *env, const mipstate *state);
int mipbr_redcost_root_enabled(const vntenv *env);
