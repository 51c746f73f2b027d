// Crossover from start values: a start that carries primal values and
// duals but no basis is turned into a basis from which the simplex finishes
// the solve. The primal crossover pushes the primal superbasic variables
// first (PMoves) and then the dual superbasic positions (DMoves); the dual
// crossover works the other way round. Both count their pushes and
// exchanges in the solution record (VNTgetcross*cnt).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct workvec;

// Whether the start-basis selection of a run of the given method (1 primal,
// 2 dual) should cross over: advanced starts on, start x and start duals,
// no basis statuses.
bool cross_wanted(const vntenv *env, const vntlp *lp);

// Builds the start basis of method (1 primal, 2 dual) from the start values:
// the superbasis of the method, then the crossover when cross_wanted, else
// (primal) the superbasic clean-up. 9001 at once when the method has no
// start values to build from. status, head, artrow and nart as for the start basis
// builders; the artificial columns of the result are basic and numbered
// after the slacks (none stays in the problem's slack list). Returns 0 when
// a basis was left in status and head (the crossover may have been cut
// short: then the basis the superbasis builder made), 9001 when no basis
// could be built (the caller falls back to another builder), or an error
// code.
int cross_crossover(vntenv *env, vntlp *lp, int method, int *status, int *head, int32_t *artrow, int32_t *nart);

// Right after the start basis of a simplex run (whose set-up left the
// problem's status 0): when a crossover there was stopped by the LP
// callback or the abort test, its status (13, 11 or 25) is the problem's,
// the run ends, and the crossover's point, saved as start values, becomes
// the problem's solution (an interior one, without basis). true when the
// run ends here, with its result in *st (0, or 1001 from reloading the
// solution, which then leaves the status 0).
bool cross_end_stopped_run(vntenv *env, vntlp *lp, int *st);

// Superbasic clean-up of the primal side: every member of the primal
// superbasic set moves to a bound with primal ratio tests (a bound move or
// an exchange with the blocking basic variable). With threshold t <= -1e75
// members that no pivot can move end at their target bound without a
// pivot; otherwise they stay in the set. 0, or an error of the basis change
// or the abort test. Needs the problem's factor of the current basis.
int spx_clean_superbasics_primal(vntenv *env, vntlp *lp, double t);

// Sorts a superbasic set (flag 1 the primal set of variables, 0 the dual
// set of basis positions) by a stable counting sort on m - (column length)
// or m - (fill estimate of the position's row in the dual state's fill
// bias), so that walking the set from its end takes the sparsest first.
// Sets of problems with fewer than 100 rows are left as they are. 0 or
// 1001.
int cross_sort_superbasics(vntenv *env, vntlp *lp, int flag);

// Phase-1 (d1) and phase-2 (d2) reduced costs of a transformed column:
// subtracts alpha_i times the per-position phase-1 cost and alpha_i times
// the basic cost over the listed positions of col (d2 starts at the
// variable's own cost).
void cross_column_reduced_costs(const double *bcost, const double *p1cost, const workvec *col, double *d1, double *d2);
