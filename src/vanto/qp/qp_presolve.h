// Presolve of a problem with a quadratic objective: the QP services of the
// LP presolve record (Q loaded as a diagonal, a full copy or the separable
// form, the reduced problem's Q, the fixing of columns whose only quadratic
// term is their own diagonal) and the presolve run of the barrier road.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;
struct presolvestate;

// Presolves the QP into a record of method 4 (the separable form for a
// non-diagonal convex Q with the default settings). 0, or a presolve
// outcome code (1101, 1106, 1117, 1118, 1123, 1124) or an error with the
// record freed; -5002 (printed) for a Q that is not convex.
int qp_presolve(vntenv *env, vntlp *lp);
// Columns with a nonzero diagonal as their only Q entry and no entry in an
// active row are fixed at the minimiser of their objective over their
// bounds (kind 23 when strictly inside); then pre_fixed_and_empty_columns.
int qp_pre_fix_objective_columns(vntenv *env, presolvestate *ps);
// True when every column with a Q entry is fixed (Q is a constant).
bool qp_q_columns_fixed(const vntlp *lp, detclock *clock);
// Installs the QP services of the presolve record (once).
void qp_install_presolve_services();
// A QP solved by the barrier: presolve (the separable form gives a
// non-diagonal Q a diagonal one), the barrier on the reduced problem
// through VNThybbaropt with `method` (no crossover unless asked), and its
// solution mapped back by values. Runs as an optimizer entry: 0 when a
// solution status is stored (also a presolve outcome), else an error
// already reported.
int qp_barrier_presolved(vntenv *env, vntlp *lp, int method);
// The barrier with a crossover for a QP: the barrier road above without
// crossover, then, after an optimal barrier result, its point installed as
// the start values of the problem (its basis dropped) and the QP simplex of
// `method` (1 primal, 2 dual), which crosses over from that point. 0 when a
// status is stored; a negated error already reported; a positive code to
// report.
int qp_barrier_crossover(vntenv *env, vntlp *lp, int method);
