// Node-LP bounds and the analysis of an LP solution for the search.
//
// The bound loaders change the column bounds of a node LP so that the next
// dual simplex re-solve starts warm from the previous basis: the status of
// a nonbasic column follows its new bounds, and when the simplex work
// record is active its fixed-column marks, fixed and free counts and
// nonzero count stay right. Input values are in the user's units; stored
// bounds are scaled (times the column factor) when the LP is scaled, and
// magnitudes of 1e20 and more are infinite.
//
// The analysis reads the node LP's solution: fractional 'B' and 'I' columns
// (x - floor(x + t) > t with t = max(tol, 2^-51); an 'I' value must also be
// fractional beyond (|x| + 1) 2^-51), their infeasibility min(f, 1 - f),
// and the violated SOS sets. With a simplex solution the basic variables
// are read in basis order and positions are basis positions; otherwise the
// columns of the primal vector, with column indices.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipsearchctx;
struct mipstate;
struct bdchglist;
struct mipnodelpctx;
struct sosdata;

void mip_lp_apply_bound_changes(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *cols, const char *kinds,
                                const double *vals);
void mip_lp_apply_bdchg_list(vntenv *env, vntlp *lp, const bdchglist *list);
void mip_lp_set_bound_list(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *cols, const char *kinds,
                           const double *vals);
// ub holds one entry per column, then the bound of each row's slack.
void mip_lp_set_bounds(vntenv *env, vntlp *lp, int32_t nrows, const double *lb, const double *ub);
// The same vectors into a node LP that keeps its warm basis: only the
// columns whose bounds move by more than 1e-10 change, nonbasic statuses
// and the simplex work's fixed marks follow them (the work is set up again
// only when the number of fixed columns changes by more than a tenth of
// the columns), and rows whose slack bound is 0 become equality rows.
void mip_lp_load_bounds(vntenv *env, vntlp *lp, int32_t nrows, const double *lb, const double *ub);
void mip_lp_set_lb_int(vntenv *env, vntlp *lp, int32_t col, int64_t value);
void mip_lp_set_ub_int(vntenv *env, vntlp *lp, int32_t col, int64_t value);
// Tightening on the state's global bound arrays; the entries read.
int32_t mip_state_tighten_bounds(vntenv *env, mipstate *state, int32_t cnt, const int32_t *cols, const char *kinds,
                                 const double *vals);

// Fractional columns of the LP's solution into pos/frac (either may be
// null): the position and the fractional part f = x - floor(x + t), which
// the branching rules read as it is; *count and *sum receive their number
// and the sum of their infeasibilities min(f, 1 - f).
void mip_list_fractionals(vntenv *env, vntlp *lp, const char *ctype, int boundedonly, int32_t *count, double *sum,
                          double tol, int32_t *pos, double *frac);
// Fills the context's fractional list and counts (integer columns, SOS
// sets, indicator constraints) and *sum; returns the number of violated
// indicator constraints.
int32_t mip_collect_fractionals(vntenv *env, vntlp *lp, mipsearchctx *ctx, const char *ctype, const vntlp *model,
                                int boundedonly, double *sum);
bool mip_lp_is_infeasible(const vntlp *lp);
// The integer infeasibilities of the LP's point under tolerance tol: the
// fractional 'B' and 'I' columns (with boundedonly 0 also those whose
// value lies outside their own bounds), the violated SOS sets of model and,
// when there are none of either, its violated indicator constraints (model
// null: columns only). An LP without an optimal solution (status 1 or 5)
// keeps the count the search context holds.
void mip_count_infeasibilities(vntenv *env, vntlp *lp, const mipsearchctx *ctx, const char *ctype, const vntlp *model,
                               double tol, int boundedonly, int32_t *count);
// The integer infeasibility figure of a node-log line: held, as the
// fractional list gave it, or counted again over all columns (the model's
// SOS sets and indicator constraints included) when the search re-tests
// points that look integral.
int32_t mip_log_infeasibilities(vntenv *env, vntlp *lp, const mipsearchctx *ctx, const char *ctype, const vntlp *model,
                                int32_t held);
// The basic columns of an optimal simplex solution that cannot move, the
// non-continuous ones whose bounds lie within 1e-10 and the continuous SOS
// members of sos fixed at 0, pivoted out of the basis, and the LP solved
// again (by the method of its solution) from there, so that each such
// column takes its bound exactly. Nothing happens without such a column,
// for a QP, or without an optimal simplex solution. *z and x (may be
// null) receive the objective and point of the new solve, its iterations
// go to the state. 0, 1001, or the status that stops the search.
int mip_lp_pivot_out_fixed(vntenv *env, mipstate *state, vntlp *lp, mipnodelpctx *lpctx, const char *ctype,
                           const sosdata *sos, double *z, double *x);
