// The primal simplex state record (`primalstate`): the per-problem memory of
// the primal simplex, created or reset at the start of every primal run and
// read and written by the primal loop, its utilities, the primal pricing
// kinds, the basis change and every other routine that runs primal
// iterations.
//
// Variable index space of the primal side: structural and range columns
// 0..ns-1 (ns = ncolsext), then the logical columns ns..ncolsused-1 (slacks
// of 'L'/'G' rows, then artificials); the records size their per-variable
// arrays for N = ns + m so that every logical a row can get has a slot.
#pragma once
#include <cstdint>

#include "simplex/spx_primalstate.h"

struct vntenv;
struct vntlp;
struct detclock;

// Creates the problem's primal state or resets it in place (the pricing
// records are then freed so that the loop builds them afresh); 0 or 1001
// (the partial record is freed and the problem holds none).
int lpopt_primal_state_init(vntenv *env, vntlp *lp);
// Frees the record and everything it owns and nulls the problem's pointer;
// nothing for a problem without one.
void lpopt_primal_state_free(vntlp *lp);
// Installs the record's free hook in the problem object.
void lpopt_primal_install_hooks();

struct spx_loop_args;
// Runs the primal simplex on the problem (phase 1 on the sum of bound
// violations plus the weighted objective, then phase 2); 0 or an error code, the solution status left
// in the problem.
int lpopt_primal_simplex_loop(vntenv *env, vntlp *lp, const spx_loop_args &args);
// Automatic pricing (kind 0): moves from partial pricing to devex or
// steepest edge, or from devex to steepest edge, when the measured work
// says so; 1 when it switched. A failed build keeps the pricing in use.
int lpopt_primal_auto_switch_pricing(vntenv *env, vntlp *lp);
// The body of VNTprimopt; 0 or an error code (reported).
int lpopt_primal_optimize(vntenv *env, vntlp *lp);
// Zero-objective start: whether the row activities at a representative
// point of the columns' bounds violate some row (at least 2000 rows, a
// nonzero objective, a singleton or monotone column); 1 or 0.
int lpopt_primal_zero_start_looks_hard(vntenv *env, const vntlp *lp);
// Zero-objective start (PRIMAL_ZERO_START: -1 never, 0 after the test
// above, 1 and 2 always): the problem's objective is set to zero for the
// call, the problem presolved for the primal method, the presolved problem
// solved by the primal loop and its basis mapped back; the objective and
// the parameters it changes are put back. *done = 1 when a basis (or an
// empty solution) was carried back; *pricing, *stopflag and *count (the
// nested run's phase-1 iterations) are then filled in. 0, 1001, or the
// first error of presolve, the nested run or the objective's restore;
// presolve outcomes (infeasible, unbounded, limits) give 0.
int lpopt_primal_feasibility_start(vntenv *env, vntlp *lp, int *pricing, int *stopflag, int64_t *count,
                                   double *markowitz, int *done);
