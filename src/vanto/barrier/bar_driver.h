// The barrier driver behind VNTbaropt, VNThybbaropt and VNTlpopt with the
// barrier method: presolve, the barrier on the presolved problem, the
// crossover to an optimal basis there, unpresolve and the clean-up on the
// user's problem, with the timing lines, counters and the settings it
// changes restored on every exit.
#pragma once

struct vntenv;
struct vntlp;

// Crossover kinds after the method argument is resolved. The concurrent
// crossover races the primal and the dual crossover on clones (the
// automatic choice for an LP on a team of two or more threads).
enum bar_cross_kind : int { BAR_CROSS_NONE = -1, BAR_CROSS_PRIMAL = 1, BAR_CROSS_DUAL = 2, BAR_CROSS_CONCURRENT = 3 };

// Resolves the crossover method argument of VNThybbaropt (0 reads
// VNT_PARAM_BARCROSSALG) into *kind; 0 or 1292.
int bar_cross_resolve(const vntenv *env, const vntlp *lp, int method, int *kind);

// The driver: 0 or an error code that has been reported. The solve's
// status is stored in the problem.
int bar_driver(vntenv *env, vntlp *lp, int method);

// Presolves lp for the barrier (mode 4, under the user's presolve
// settings), printing the presolve time under SIMDISPLAY. 0 or the
// presolve's outcome code (the record is freed then).
int bar_presolve(vntenv *env, vntlp *lp, double start);

// One barrier run on lp (presolve unless skipped or a work record is kept,
// the barrier, the solution mapped back): 0 or an error code (a barrier
// error arrives negated, already reported). *feasflag is set when the
// barrier saw a feasible point. Under presolve settings other than REDUCE 3
// and PRELINEAR 1, or with Q off the diagonal, the barrier runs through the
// driver once more (without crossover, under those settings) on the
// presolved problem or on lp; never more than one level deep.
int bar_run(vntenv *env, vntlp *lp, bool skip_presolve, int *feasflag, double start);

// The crossover road of the driver for an LP (kind primal, dual or
// concurrent): 0 or an error code as bar_run returns them.
int bar_crossover_road(vntenv *env, vntlp *lp, int kind, double start);
