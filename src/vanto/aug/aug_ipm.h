// The iteration of the augmented-system barrier: residuals, measures and the
// stopping test at the top of an iteration, and the complementarity
// right-hand sides, Gondzio central corrections, ratio test and update of
// its predictor-corrector step.
//
// Complementarity pairs: (x_j - l_j, z_j) for a finite lower bound,
// (t_j, w_j) for a finite upper bound, (s_i, z_{n+i}) for an 'L' or 'G'
// row. A column held fixed (equal bounds) belongs to no pair; its reduced
// cost is free, so it adds nothing to the dual residual and its share
// l_j * (sc_j + s(Qx)_j - (A'y)_j) enters the dual objective.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct augiterate;
struct augwork;

// Damping of the steps: 0.9995 with a quadratic objective, 0.99995 for an LP.
double aug_damping(const vntlp *lp);

// Sum of |v_i| and largest |v_i| over k entries (0 for k <= 0).
double aug_norm1(int64_t k, const double *v);
double aug_norm_inf(int64_t k, const double *v);

// rp, rd, pobj, dobj, complsum and gap of the iterate (sdx is scratch).
void aug_compute_residuals(vntenv *env, const vntlp *lp, augiterate *it, augwork *work);
// Sum over the pairs of the products at x + ap dx, t + ap dt and
// z + ad dz, w + ad dw.
double aug_trial_complementarity(const vntlp *lp, const augiterate *it, const augwork *work, double ap, double ad);
// The seven norms; sets (never clears) the sticky feasibility flags.
void aug_measure_norms(const vntlp *lp, const augiterate *it, augwork *work, int *pfeas, int *dfeas);
// 0 to go on, else the status: 24 converged, 6 stalled, 3 or 2 infeasible
// or unbounded, 21 and 22 objective limits, 10 iteration limit, 42
// numbers out of range; then 13 when the LP callback returns nonzero, or
// the abort test's code.
int aug_check_stop(vntenv *env, vntlp *lp, const augiterate *it, const augwork *work, int64_t iter, int pfeas,
                   int dfeas);

// rcl and rcu: affine (centred 0) -v z and -t w; centred (1)
// mu - v z - dv dz and mu - t w - dt dw with the current direction.
void aug_compl_rhs(const vntlp *lp, const augiterate *it, augwork *work, int centred, double mu);
// The ratio test: pstep and dstep (both the smaller one with Q).
void aug_step_lengths(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work);
// One Gondzio correction of rcl and rcu towards [0.1 mu, 10 mu]; returns the
// number of pairs clipped (0 and no change without pairs).
int64_t aug_central_correction(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work, double mutarget);
// Merit of the current steps: 2E + F when the primal side is relatively
// more infeasible, else E + 2F (E, F the steps capped at 1/damping).
double aug_step_merit(const vntlp *lp, const augwork *work);
// Predictor, Mehrotra corrector and up to kmax - 1 central corrections with
// the factor of this iteration. 0 or 1001.
int aug_directions(vntenv *env, const vntlp *lp, augiterate *it, augwork *work, int64_t kmax);
// Moves the iterate by the damped steps.
void aug_update(vntenv *env, const vntlp *lp, augiterate *it, const augwork *work);

// The augmented-system barrier on lp (an LP or QP with at least one
// column): x (n), slack (m), dj (n), pi (m) receive the last iterate in the
// minimizing sense (slack: the internal row slacks; dj: z - w, for a fixed
// column its reduced cost); objval the objective; pfeas and dfeas the
// sticky feasibility flags of the run; *itcount grows by one per
// iteration; bothfeas is 1 when the run stopped with both flags set. The
// senses of ranged rows are 'E' during the run and 'R' again after it.
// Returns 24 on convergence, another solution status, or an error code
// (1001, 1810, an error of the analysis or factorization).
int aug_optimize(vntenv *env, vntlp *lp, double *x, double *slack, double *dj, double *pi, double *objval, int *pfeas,
                 int *dfeas, int64_t *itcount, int *bothfeas);
