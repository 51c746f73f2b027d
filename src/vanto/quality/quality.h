// Solution-quality measures: how far a solution's column values and row
// slacks lie outside their bounds and senses, the residuals b - s - Ax and
// c - A'pi - d, the sizes of the values, the sign infeasibilities of the
// duals, the integrality error, and the condition of the final basis; the
// ranges of the problem data. Every measure is computed on request from
// the stored data, the solution and the factor; none changes the problem
// (unscaled values are formed on the fly from the stored data and the
// scale factors).
#pragma once
#include <cstdint>

struct detclock;
struct vntenv;
struct vntlp;

// Total, maximum and index of the maximum of a list of nonnegative values:
// the maximum starts at 0 and is replaced only by a strictly larger value
// (the first of equal maxima wins; the index stays -1 when no value is
// positive); the total adds the positive values.
struct qtriple {
  double total = 0.0;
  double max = 0.0;
  int64_t index = -1;
  void offer(double v, int64_t i) {
    if (!(v > 0.0)) return;
    total += v;
    if (v > max) {
      max = v;
      index = i;
    }
  }
};

// A quantity on the user's (unscaled) problem and on the stored scaled
// problem; for a problem that is not scaled both hold the same.
struct qpair {
  qtriple unscaled;
  qtriple scaled;
};

// ---- primal side (x: n given column values, or null for the solution) ----

// |x| and the bound violations of the column values.
int quality_x(vntenv *env, vntlp *lp, const double *x, qpair *absx, qpair *viol);
// |s| and the sense violations of the row slacks (indices are rows).
int quality_slack(vntenv *env, vntlp *lp, const double *x, qpair *abss, qpair *viol);
// |b - s - Ax| per row, accumulated in long double (indices are rows).
// With `relative`, also the largest residual of a row divided by the size of
// its largest term (b, s or a_ij x_j; at least 1), in the user's units.
int quality_primal_residual(vntenv *env, vntlp *lp, const double *x, qpair *res, double *relative = nullptr);
// Distance of integer-typed column values to the nearest integer; 3003 for
// a problem of no MIP type.
int quality_int_infeas(vntenv *env, vntlp *lp, const double *x, qtriple *err);

// Quadratic constraints (indices are constraints): |s| and the sense
// violations of their slacks rhs - activity; the residual rhs - s - a'x -
// x'Qx. Indicator constraints: the violation of those active at the point
// (their complement, for the only-if part, by the feasibility tolerance).
// Success with zero outputs for a problem without such constraints.
int quality_qc_slack(vntenv *env, vntlp *lp, const double *x, qtriple *abss, qtriple *viol);
int quality_qc_residual(vntenv *env, vntlp *lp, const double *x, qtriple *res);
int quality_indicator_infeas(vntenv *env, vntlp *lp, const double *x, qtriple *viol);
// The largest violation at x of a quadratic constraint relative to its size
// (its largest term, linear or quadratic, or its right-hand side, at least
// 1), NaN counting as infinite, with the constraint (-1 when none is
// violated); 0, or a status.
int quality_qc_point_violation(vntenv *env, vntlp *lp, const double *x, double *worst, int32_t *where);
// The name of quadratic constraint q for a message.
const char *quality_qc_name(vntenv *env, vntlp *lp, int32_t q);
// Numbers of quadratic and of indicator constraints.
int32_t quality_qc_count(const vntenv *env, const vntlp *lp);
int32_t quality_ind_count(const vntlp *lp);

// ---- dual side (the problem's own solution) ----

// |d| and the reduced-cost sign violations (indices are columns).
int quality_reduced_cost(vntenv *env, vntlp *lp, qpair *absd, qpair *viol);
// |pi| and the row-dual sign violations (indices are rows).
int quality_pi(vntenv *env, vntlp *lp, qpair *abspi, qpair *viol);
// |c - A'pi - d|: over the basic variables for a simplex solution (a row
// as -i-1), over the columns otherwise.
int quality_dual_residual(vntenv *env, vntlp *lp, qpair *res);

// ---- barrier solutions (1223 for any other solution; 1232 without duals) ----

// Complementary slackness: all (total of columns plus rows, larger maximum,
// index column j or row -i-1, 0 when no term is positive), the column part
// and the row part.
int quality_comp_slack(vntenv *env, vntlp *lp, qtriple *all, qtriple *col, qtriple *row);
// Primal objective c'x + x'Qx/2 (no offset), the dual objective (when
// `dual`) and the gap, times the objective sense.
int quality_objective_gap(vntenv *env, vntlp *lp, bool dual, double *gap, double *primal, double *dualobj);
// The largest primal and dual residual, each divided by the size of the
// terms that form it (null: that part is not computed).
int quality_normalized_residuals(vntenv *env, vntlp *lp, double *primal, double *dual);

// ---- condition of the basis ----

// Cheap estimate of the condition of the factored basis (kappa -1 on any
// failure; 1258 without a factor).
int quality_estimate_condition(vntenv *env, vntlp *lp, double *kappa);
// ||B||_inf ||B^-1||_inf of the stored basis by one solve per position,
// the stop test after each (1268 on a limit; kappa -1 on any failure).
int quality_exact_condition(vntenv *env, vntlp *lp, double *kappa);

// ---- queries ----

// Value of quality id `what` for the given column values x (primal ids
// only; the dual, condition and statistics ids use the problem's own
// solution and factor) or for the current solution (x null). The status is
// not reported.
int quality_get_dbl_measure(vntenv *env, vntlp *lp, double *quality, int what, const double *x);
// Index of the maximum of quality id `what`; the same contract.
int quality_get_int_measure(vntenv *env, vntlp *lp, int *index, int what, const double *x);

// ---- ranges of the problem data (user values; outputs may be null) ----

// Smallest and largest nonzero |a_ij| with their row and column.
void quality_matrix_coef_range(const vntlp *lp, double *min, int *minrow, int *mincol, double *max, int *maxrow,
                               int *maxcol, detclock *clock);
// Smallest and largest nonzero |b_i|.
void quality_rhs_range(const vntlp *lp, double *min, int *minrow, double *max, int *maxrow, detclock *clock);
// Smallest and largest |r_i| of the ranged rows (zeros included).
void quality_rngval_range(const vntlp *lp, double *min, int *minrow, double *max, int *maxrow, detclock *clock);
// Smallest and largest nonzero |c_j|.
void quality_obj_coef_range(const vntlp *lp, double *min, int *mincol, double *max, int *maxcol, detclock *clock);
// Smallest finite lower bound ('S'/'N' columns count 0) and largest finite
// upper bound.
void quality_bound_range(const vntlp *lp, double *minlb, int *minlbcol, double *maxub, int *maxubcol, detclock *clock);
