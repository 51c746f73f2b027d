// The candidate-solution check of a mixed-integer problem.
#pragma once

struct vntenv;
struct vntlp;
struct sosdata;
struct indicatorset;
struct gconstrtable;

// Decides whether x (one value per column) is a feasible solution of the
// problem: integrality and bounds of the columns (types 'B', 'I', 'N'
// integral within EPINT; 'S' and 'N' may sit at 0), the SOS sets (when
// given), the indicator constraints of the internal set (when given; the
// set is built by MIP presolve and absent until then), the general
// constraints (when a table is given) and the rows (within EPRHS). The first
// failing test ends the check with *feasible = 0. Returns 0, or 1001 when the
// row activities cannot be computed (then *feasible means nothing).
int mipext_check_solution(vntenv *env, const vntlp *lp, const char *ctype, const sosdata *sos,
                          const indicatorset *indset, const gconstrtable *table, const double *x, int *feasible);
// Number of SOS sets violated at x (members with both bounds 0 never count
// as nonzero; a member is nonzero when |x| > tol).
int mipext_count_violated_sos(vntenv *env, const vntlp *lp, const sosdata *sos, const double *x, double tol);
