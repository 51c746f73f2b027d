// Sensitivity ranging over the final simplex basis: how far right-hand
// sides, column bounds, row limits and objective coefficients may move while
// the basis the simplex left in the problem stays primal feasible (or, for
// the objective, optimal). The queries read the basis head, the basic
// values, the statuses and the LU factor of the problem and change nothing;
// each ranged item costs one sparse solve with that factor.
//
// The cores below take an optional selection array (an index whose entry is
// 0 is skipped and its outputs are left as they were). They do no handle
// checks; a failure they report themselves comes back negated.
#pragma once

struct vntenv;
struct vntlp;

// Lower-bound pair (llower, lupper) and upper-bound pair (ulower, uupper) of
// columns begin..end; either pair may be null.
int sens_bound_ranges(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *llower, double *lupper,
                      double *ulower, double *uupper);
// Right-hand-side ranges of rows begin..end.
int sens_rhs_ranges(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *lower, double *upper);
// Intervals of the lower limit and of the upper limit of rows begin..end.
int sens_row_limit_ranges(vntenv *env, vntlp *lp, int begin, int end, double *lblower, double *lbupper, double *ublower,
                          double *ubupper);
// Objective ranges of columns begin..end, by the method the count of basic
// columns in the range picks (sens_obj_uses_ftran).
int sens_obj_ranges(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *lower, double *upper);
// The two methods: one BTRAN per basic target column, or one FTRAN per
// nonbasic variable serving every target.
int sens_obj_ranges_btran(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *lower, double *upper);
int sens_obj_ranges_ftran(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *lower, double *upper);
// True when the basic columns among the selected ones of begin..end are
// more than a quarter of the rows (integer division): the FTRAN method.
bool sens_obj_uses_ftran(const vntlp *lp, int begin, int end, const int *select);

// Preconditions on the problem's solution and factor, in the order the
// queries test them: 1217 without a simplex solution of a linear objective,
// 1258 without a factor of the final basis, 1260 for a status without
// ranges. The objective query tests the status before the factor and
// accepts fewer statuses.
int sens_check_solution(const vntlp *lp, bool objective);
