// Basis change of the simplex: one pivot (a basic variable leaves at a
// basis position, a nonbasic one enters) or a bound flip of the entering
// variable, with the bound flips found by the dual ratio test; keeps basic
// values, duals, reduced costs, the pricing weights, the row copy and the
// factor describing the same basis.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"
#include "simplex/spx_workvec.h"

struct vntenv;
struct detclock;
struct lu_lpview;
struct lu_basis;

// The data a basis change updates besides the problem's records: basic
// values by position, duals by row (or null) and signed reduced costs by
// variable (basic variables 1e37).
struct spx_change_data {
  double *xb = nullptr;
  double *y = nullptr;
  double *d = nullptr;
  // Objective change of the step as the ratio test found it, or null: the
  // objective measure (solution record) is then recomputed.
  const double *objchange = nullptr;
  // Working cost per variable (perturbed or shifted), or null: the
  // problem's objective, 0 for logicals.
  const double *cost = nullptr;
  // False: when the factor is rebuilt, x_B is left as it is (the caller
  // computes its values afresh on the new factor).
  bool solve_on_rebuild = true;
};

// Outcome of the last basis change, for the caller's bookkeeping.
struct spx_change_info {
  int refactored = 0;  // the factor update rebuilt the factor (x_B solved afresh)
  int degenerate = 0;  // the pivot counted as degenerate
  double primalstep = 0;
  double dualstep = 0;
};

// r: leaving position or -1 (bound flip of q); leavestat: status the
// leaving variable takes (0 or 2), or for r = -1 the new status of q;
// flips: variables flipped by the ratio test (0 and 2 exchanged) or null;
// col: B^-1 a_q when already solved (it is solved into the work record's
// entering vector otherwise); rho: row r of B^-1 and pivrow its pivot row
// when already computed. The factor is updated in place (or rebuilt when
// the update declines or its timing rule asks for it; x_B is then solved
// afresh). With a dual state its fill-bias weights follow the new factor.
// Returns 0, 9003 for an exact zero pivot (refused before anything
// changes), or the status of the factor update (the header then already
// holds the new basis and the caller refactorizes).
int spx_change_basis(vntenv *env, vntlp *lp, int r, int leavestat, int q, const packedvec *flips, workvec *col,
                     packedvec *rho, workvec *pivrow, const spx_change_data &data, spx_change_info *info = nullptr);

// The change of the basic values that bound flips make, on the current
// factor: out = B^-1 (sum over k of a_j dx[k]), j = flips[k], dx[k] the
// change of j's value; sparse as the solve finds it (out's list rebuilt
// when the solve leaves it unlisted). On entry out holds no entry (count 0,
// every value zero) and mark (one slot per row) is zero; the sum is
// gathered by row in out's values, packed into rhs (room for one entry per
// row) and solved, leaving mark zero. Charges the sum and its packing.
void spx_solve_flip_change(vntlp *lp, int nflips, const int *flips, const double *dx, workvec *out, int32_t *mark,
                           packedvec *rhs, detclock *clock);
// Its first part: the sum gathered and packed into rhs, out left empty for
// a solve of rhs that the caller runs (with another one, for instance).
void spx_gather_flip_change(vntlp *lp, int nflips, const int *flips, const double *dx, workvec *out, int32_t *mark,
                            packedvec *rhs, detclock *clock);

// Bounds of variable k of [A I]: structural and range columns from the
// problem, logicals [0, 1e20], artificials [0, 0].
void spx_var_bounds(const vntlp *lp, int k, double *lb, double *ub);

// Value of nonbasic variable k: its bound by status (0 lower, 2 upper; an
// infinite bound counts 0), its superbasic value for status 3, else 0.
double spx_nonbasic_value(const vntlp *lp, int k);

// x_B = B^-1 (b - N x_N) from scratch with the problem's factor.
void spx_solve_basic_values(vntlp *lp, double *xb, detclock *clock);
// Iterative refinement of basic values solved from a factor: the residual
// r = b - B x_B - N x_N is formed in extended precision and x_B += B^-1 r,
// up to `steps` times while each step lowers the largest residual in the
// user's units (each row's times its scale factor); a step that does not is
// undone. The factor of an ill-conditioned basis (large growth in its
// elimination, or rows the scaling made tiny) leaves residuals far above
// the rounding of their terms. Returns the largest residual left.
// A caller whose nonbasic values are not the simplex's own (the QP's KKT
// system) gives rhs = b - N x_N; the residual is then rhs - B x_B.
double spx_refine_basic_values(vntlp *lp, double *xb, int steps, detclock *clock, const double *rhs = nullptr);

// Binds a factor view and a basis description to the problem's data and
// basis head (x: m basic values the repair may write). The dual state's
// steepest-edge weights are bound by position, so that a sort or repair of
// the head moves them with their variables. The view carries the size hints
// kept in the work record.
void spx_bind_factor(vntlp *lp, lu_lpview *view, lu_basis *b, double *x);
// Binds the basis of a factorization to the running simplex of lp: the
// run's records (dual position marks, primal superbasic set and pricing,
// column classes, row copy) follow when the factor sorts or repairs the
// basis.
void spx_bind_run(vntlp *lp, lu_basis *b);

// Makes the problem's factor record one in extended precision (a record
// in double precision is freed and prepared again; nothing is factorized)
// and gives the row copy its extended accumulator. Returns 0 or 1001.
int spx_factor_to_extended(vntenv *env, vntlp *lp);
// Whether a factorization of a simplex run on lp retries a basis found
// singular in double precision in extended precision before repairing it:
// FACTOR_PRECISION at 0 (automatic precision), a record not yet
// extended, and a primal or dual state present or (start) the start basis
// of a simplex run being built.
int spx_extend_on_singular(const vntenv *env, const vntlp *lp, bool start = false);
// Factorizes the problem's basis head again (0 also after a repaired
// singular basis). markowitz: threshold to use and keep (null: EPMRK);
// singtol: singularity tolerance; *repaired, when given, tells whether the
// basis was repaired (statuses and artificial columns changed). With a
// dual state its fill-bias weights are read from the new factor, after a
// trouble mark when the threshold had to be raised.
int spx_refactor(vntenv *env, vntlp *lp, double *markowitz = nullptr, double singtol = 1e-13, int *repaired = nullptr);
// Takes lp->factor, a fresh factor of the current head built by the start
// basis, as the run's factor: the records spx_refactor keeps in step with a
// new factor (primal steepest-edge positions, dual fill-bias weights) are
// read from it, without factoring the same basis again.
void spx_adopt_start_factor(vntenv *env, vntlp *lp);
