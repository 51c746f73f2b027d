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

// Superbasic clean-up of the primal side: every member of the primal
// superbasic set moves to a bound with primal ratio tests (a bound move or
// an exchange with the blocking basic variable). With threshold t <= -1e75
// members that no pivot can move end at their target bound without a
// pivot; otherwise they stay in the set. 0, or an error of the basis change
// or the abort test. Needs the problem's factor of the current basis.
int spx_clean_superbasics_primal(vntenv *env, vntlp *lp, double t);
