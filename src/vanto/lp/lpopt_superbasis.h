// Superbases from start values: a start basis chosen so that the first
// basic solution stays near the user's primal start (nonbasic variables
// between their bounds become primal superbasic at their start values) or
// near the user's dual start (basic variables with a clearly nonzero start
// reduced cost become dual superbasic positions holding it).
//
// Variables are numbered as in the simplex: structural columns, range
// columns, slacks (ncolsslack of them), then artificials. The start value
// of a range column or slack is its row's slack value.
#pragma once
#include <cstdint>

struct detclock;
struct vntenv;
struct vntlp;

// Start values of every variable up to the last slack (structural columns,
// range columns, slacks: ncolsslack entries) from the basis record's primal
// start, in the problem's internal units. A range column's value follows
// from its row's activity at the start point.
void lpopt_start_values(const vntlp *lp, double *val);

// Weights (a stronger claim to be basic is larger) of every variable up to
// the last slack: distance from the bounds over the start reduced cost, in
// the user's units; order receives the variables by decreasing weight.
void lpopt_start_ratio_weights(const vntlp *lp, double *weights, int32_t *order, detclock *clock);

// Start reduced cost of every variable up to the last slack from the dual
// start (structural: its start reduced cost; range and slack: minus its
// coefficient times its row's start dual), clipped to the sign its bounds
// allow.
void lpopt_start_reduced_costs(const vntlp *lp, double *values, detclock *clock);

// Empties the primal superbasic set and inserts every nonbasic variable of
// status 3 with its start value (structural columns only when bounded or
// away from 0 by more than EPRHS; never a value beyond 1e17). 0 or 1001.
int lpopt_register_primal_superbasics(vntenv *env, vntlp *lp, const int *status);

// Nonbasic statuses of an advanced basis refined by the primal start values
// (wishes cwish per column, rwish per row): variables whose start value
// lies inside their bounds become superbasic. When a registration fails
// for memory, every status 3 is undone again and the set emptied.
void lpopt_superbasic_statuses(vntenv *env, vntlp *lp, const int32_t *cwish, const int32_t *rwish, int *status);

// Primal superbasis from the primal start values (dual start values, when
// present, refine the weights). status and head as for the start basis
// builders (ncolsslack + m statuses; artificial column ncolsslack + k
// stands in row artrow[k], *nart of them); the basis is factored into
// lp->factor, the superbasic set registered and the basic values left in
// the solution record. 0, 9001 (not built), 1001, or the stop of a
// factorization that a limit, an abort request or the task's signal ended
// (11, 13, 25 or 9034); on failure empties the set and, except after a
// stop, prints "Primal superbasis not built.\n". The start values stay in
// the problem.
int lpopt_build_primal_superbasis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart);

// Dual superbasis from the dual start values: the dual superbasic set
// (basis positions with their start reduced costs) and the row duals and
// reduced costs of the solution record computed for it. Results and
// failure as above, with "Dual superbasis not built.\n".
int lpopt_build_dual_superbasis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart);

// Reduced costs objsen c_k - pi a_k of the nonbasic variables below nv
// into the solution record's dj from its duals (0 for basic variables);
// the sign is turned at the upper bound when turn_upper.
void lpopt_nonbasic_reduced_costs(vntenv *env, vntlp *lp, int nv, bool turn_upper);

// Row duals y = B^-T (c_B - dual superbasic values) and reduced costs
// (minimisation form, raw sign, 0 for basic variables) of every variable up
// to the last slack into the solution record's pi and dj.
void lpopt_superbasis_duals(vntenv *env, vntlp *lp);
