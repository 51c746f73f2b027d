// Helpers shared by the quality measures.
#pragma once
#include <vector>

#include "problem/prob_lp.h"
#include "quality/quality.h"

// The stored data carry active scale factors.
inline bool qual_scaled(const lpdata *d) { return d->rowscale || d->colscale; }
// The MIP search holds an incumbent of the problem.
bool qual_mip_has_incumbent(const vntlp *lp);
// The n column values to measure: the given point, or the solution's (for
// a MIP the incumbent's; 1217 without one).
int qual_fetch_x(vntenv *env, vntlp *lp, const double *x, std::vector<double> &out);
// The n column values of pool solution soln of a MIP (-1: the incumbent),
// through the pool query, which reports its own failure (3024 without a
// current pool, 1200 for an index outside it): that status comes back
// negated.
int qual_fetch_pool_x(vntenv *env, vntlp *lp, int soln, std::vector<double> &out);
// The m row slacks: of the given point (xv holds its values), or the
// solution's (for a MIP those of the incumbent's values).
int qual_fetch_slack(vntenv *env, vntlp *lp, const double *x, const std::vector<double> &xv, std::vector<double> &out);
// Sense violation of a row slack s (r: the range value of an 'R' row).
double qual_row_violation(char sense, double s, double r);
// Distance of v to the nearest integer.
double qual_int_error(double v);
// Sign that turns the duals into minimization form: the objective sense,
// or +1 for a simplex solution its own method has not confirmed (whose
// getters deliver the duals without the sense factor).
double qual_sigma(const vntlp *lp);

// The KKT child whose scaled figures stand for the current solution's: the
// scaled KKT child problem of a QP solved by the primal or dual simplex;
// null otherwise.
vntlp *qual_kkt_child(vntlp *lp);
// Scaled |v| and bound violations of child columns first..last (indices
// relative to first).
int quality_kkt_x_bound(vntenv *env, vntlp *child, int32_t first, int32_t last, qtriple *absv, qtriple *viol);
// Scaled residual of child rows f..l over child columns 0..e (indices
// relative to f).
int quality_kkt_primal_residual(vntenv *env, vntlp *child, int32_t f, int32_t l, int32_t e, qtriple *res);
// Scaled |v| and sign violations of child columns first..last judged by the
// status and class of child column c - base (indices relative to first).
int quality_kkt_reduced_cost(vntenv *env, vntlp *child, int32_t first, int32_t last, int32_t base, qtriple *absv,
                             qtriple *viol);
