// The QP simplex kernel on a KKT problem: the limits of the basic
// variables, the basic right-hand side and objective, pricing, the ratio
// test, the basis change with its checkpoint and the refactorization.
//
// Every routine works on the KKT problem's records: statuses, basis head,
// basic values and the two limit arrays (blb, bub) of its solution record,
// column classes of its simplex work record, and its qpsimplexstate.
//
// Iteration modes, by the solution's method and the state's phase:
// reduced-cost mode (phase 1 with the dual method, phase 2 with the primal)
// enters a primal column whose basic reduced cost has the wrong sign;
// infeasibility mode (otherwise) enters the reduced cost of an infeasible
// basic primal column.
#pragma once
#include <cstdint>

#include "base/err.h"
#include "problem/prob_lp.h"
#include "qp/qp_kkt.h"
#include "qp/qp_state.h"

struct vntenv;
struct detclock;
struct workvec;

constexpr double QP_NOT_CANDIDATE = 1e37;
constexpr double QP_TAKE_FIRST = -1e37;
constexpr int QP_UNSAFE_PIVOT = ERR_PIVOT_REFUSED;
constexpr int QP_BASIS_SINGULAR = VNTERR_SINGULAR;
// The iterations cycle between the phases on tolerances the loop tightened.
constexpr int QP_PHASE_CYCLE = 9005;

int qp_is_reduced_cost_mode(const vntlp *kkt);

// Limits of basis positions first..last for the infeasibility mode and
// for the reduced-cost mode.
void qp_set_basic_limits(vntlp *kkt, int first, int last, detclock *clock);
void qp_set_basic_limits_rc(vntlp *kkt, int first, int last, detclock *clock);
// The mode's rule.
void qp_set_limits_by_mode(vntlp *kkt, int first, int last, detclock *clock);

// The right-hand side (one entry per KKT row) whose FTRAN gives x_B.
void qp_basic_rhs(const vntlp *kkt, double *rhs, detclock *clock);
// Objective of the current basic solution (first scale applied).
double qp_basic_objective(const vntlp *kkt, detclock *clock);

// ---- pricing ----
// Pricing value of primal column j by the current mode.
double qp_price_value(const vntlp *kkt, int j);
void qp_price_all(vntlp *kkt, detclock *clock);
void qp_price_update_columns(vntlp *kkt, int count, const int32_t *cols, detclock *clock);
void qp_price_update_positions(vntlp *kkt, int count, const int32_t *positions, detclock *clock);
// 1 with *entering >= 0 when a column was chosen, else 0 and -1.
int qp_select_candidate(qpsimplexstate *s, vntlp *kkt, int *entering, detclock *clock);
// Magnitude of the candidate's pricing value; *direction +1, -1 or 0.
double qp_candidate_value(const vntlp *kkt, int entering, int partnerpos, int *direction);

// ---- ratio test ----
// Candidates of direction a over the nonzeros of the FTRAN result.
int qp_ratio_candidates(int a, const workvec *alpha, const vntlp *kkt, int32_t *pos, double *ratio, double *mag,
                        double *maxmag, detclock *clock);
// Index of the chosen candidate (-1 none); *harris the Harris bound.
int qp_ratio_select(const qpratiotest *r, const vntlp *kkt, double *harris, int preferred, detclock *clock, double c,
                    double *weight);
// Status 0 (results in r), 2 (no limit), 9003 (unsafe).
int qp_ratio_test(vntenv *env, qpratiotest *r, vntlp *kkt, int a, const workvec *alpha, int entering, double b,
                  double c);

// Estimate of the objective change when basic primal column j moves to
// target (direction -1 down, +1 up): one ratio test along the reduced-cost
// column rccol = E + j, whose FTRAN is alpha, preferring j's position with
// its limit on that side replaced by the target for the call. 1e75 when no
// basic variable blocks the move (or j is not basic), 0 for a negative
// step, else a t (target - x_j + alpha_j a t / 2). The caller sets r->tol
// and, outside the dual method, the infeasibility-mode limits.
void qp_branch_estimate(vntenv *env, qpratiotest *r, vntlp *kkt, int direction, const workvec *alpha, int rccol,
                        double target, double *estimate);

// ---- basis change and refactorization ----
// Updates since the KKT factor was last made (0 without a factor).
int qp_factor_updates(const vntlp *kkt);
// Empties the update spikes of the KKT factor, if any.
void qp_clear_spikes(vntlp *kkt);
// The update-pivot test of entering column q at leaving position pi with
// FTRAN value apiv, before anything changes: 0, or 9003 for a zero or
// rejected pivot (the spikes are then emptied).
int qp_test_update_pivot(vntenv *env, vntlp *kkt, int pi, int q, double apiv);
// The factor update of a basis change (leaving variable r at position pi,
// entering column q, pivot apiv): 0, or the update's status (9002 singular).
int qp_update_kkt_factor(vntenv *env, vntlp *kkt, int pi, int q, int r, double apiv);
// The statuses, basis head and positions after a basis change (pi < 0: a
// bound move of q); an entering rejected column becomes ordinary.
void qp_record_exchange(vntlp *kkt, int pi, int q, int leavestat);
// Leaving position -1 is a bound move of the entering column. 0, 9003 (the
// caller rejects the step) or an error of the factor update or of the
// refactorization.
int qp_basis_change(vntenv *env, vntlp *kkt, int leavepos, int leavestat, int entering, const double *objchange,
                    const workvec *alpha);
// Factors the KKT basis head as it stands: 0, 9002 (singular, not
// repaired) or an error.
int qp_factor_kkt_basis(vntenv *env, vntlp *kkt);
// x_B of the current factor from the basic right-hand side (1009 without
// a valid factor).
int qp_solve_basic_values(vntenv *env, vntlp *kkt);
// The pricing values after a factorization (rebuilt, or abandoned when the
// entering columns have been dense).
void qp_pricing_after_factor(vntenv *env, vntlp *kkt);
// Refactors the KKT basis; a singular basis goes back to the checkpoint
// once (the first column entered after it is excluded), a second singular
// factor gives 1256.
int qp_refactor(vntenv *env, vntlp *kkt);
// Returns to the checkpoint basis as after a singular factor (the first
// column entered since is excluded) and refactors. 0, 1256 or an error.
int qp_back_to_checkpoint(vntenv *env, vntlp *kkt);
// Refactors when needed, solves x_B (refined by the residual when refine is
// set), resets the limits by the mode, stores the objective and rebuilds
// the pricing values. 0, 1256 or an error.
int qp_recompute_basic_solution(vntenv *env, vntlp *kkt, bool refine = false);
// FTRAN of KKT column col with the current factor into out (dense values by
// basis position with their list). 0, or 1009 without a valid factor.
int qp_ftran_column(vntenv *env, vntlp *kkt, int col, workvec *out);
