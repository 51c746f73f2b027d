// The QP simplex around its kernel: perturbations and shifts of the working
// data and their removal, the phase rule and the stall check, the iteration
// log, one iteration (entering choice and pivot with retries), the starting
// basis, the loop on a KKT problem and the driver behind VNTprimopt and
// VNTdualopt for a problem with a quadratic objective.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"
#include "qp/qp_kernel.h"
#include "qp/qp_state.h"

struct vntenv;
struct detclock;

// ---- perturbations and shifts ----
// Mode 1 is the quiet form (size 1e-6, shifts randomized by 1 + 0.2 r, no
// limit, no count, no message, the perturbed flag untouched); mode 2 is the
// counted form with its messages.
void qp_perturb_bounds(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock);
void qp_perturb_costs(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock);
// One basis position: 1 when shifted, else 0.
int qp_shift_bound_one(perturbstate *ps, vntenv *env, vntlp *kkt, int pos, int mode);
int qp_shift_cost_one(perturbstate *ps, vntenv *env, vntlp *kkt, int pos, int mode, double *value);
void qp_shift_bounds(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock);
void qp_shift_costs(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock);
void qp_unperturb_bounds(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock);
void qp_unperturb_costs(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock);
// Removal at the end of a run, with the objective limit of the method.
void qp_remove_perturbations(vntenv *env, vntlp *kkt);
// 1 unless the Markowitz threshold or the pricing tolerance has been raised
// beyond its parameter (0 without the records).
int qp_tolerances_unchanged(vntenv *env, const vntlp *kkt);

// ---- phase rule and stall control ----
int qp_test_dual_feasible(const vntlp *kkt, detclock *clock, double tol);
int qp_test_primal_feasible(const vntlp *kkt, detclock *clock, double tol);
// The feasibility the method's phase 2 keeps (0 while restorations of the
// method's kind are pending).
int qp_test_feasible(const vntlp *kkt, detclock *clock, double tol);
// Decides the phase, resets the limits, makes the forced shifts of a
// phase 1 and stores the objective. fallback 0 leaves out the tightening of
// a return from phase 2 (the rule applied after a refactorization).
void qp_choose_phase(vntenv *env, vntlp *kkt, double tol, int fallback = 1);
void qp_progress_start(progressmon *pm, vntlp *kkt);
// Once per iteration: 0 or the error of the recomputation after a
// perturbation start.
int qp_progress_check(progressmon *pm, vntenv *env, vntlp *kkt);

// ---- log and final check ----
void qp_log_iteration(vntenv *env, vntlp *kkt);
void qp_log_iteration_detail(vntenv *env, vntlp *kkt);
// An optimal status (1) becomes 5 when an infeasibility measured without
// scaling (or on the scaled values) exceeds EPRHS.
void qp_check_unscaled_infeasibility(vntenv *env, vntlp *kkt);
// Largest infeasibilities of the basic solution against the stored bounds:
// m[0] primal unscaled, m[1] primal scaled, m[2] dual unscaled, m[3] dual
// scaled (the unscaled ones 0 for an unscaled problem).
void qp_infeasibility_measures(const vntlp *kkt, double *m);

// ---- one iteration ----
int qp_choose_entering(vntenv *env, vntlp *kkt, int *entering);
int qp_pivot_with_retry(vntenv *env, vntlp *kkt, int entering);
int qp_pivot(vntenv *env, vntlp *kkt, int forced, double *objchange);
// The verdict when the retries found no candidate with a leaving row: 1
// (optimal) when phase two holds both feasibilities within the pricing
// tolerance and no ray was refused, else 6; never unbounded, as no checked
// ray stands behind it.
void qp_no_leaving_row_verdict(vntlp *kkt, detclock *clock);

// ---- start ----
void qp_start_basis(vntenv *env, vntlp *lp, vntlp *kkt, int32_t *status, int32_t *head, int advind, int netstart);

// ---- loop and driver ----
int qp_simplex_loop(vntenv *env, vntlp *lp, vntlp *kkt, int64_t iterations, int64_t phase1_iterations,
                    int64_t third_counter, double start_time, double *markowitz, int stop, int method, int netstart,
                    int long_double);
// Solves the QP lp with the primal (method 1) or dual (2) QP simplex. 0 when
// a solution status is stored, else an error already reported.
int qp_simplex_optimize(vntenv *env, vntlp *lp, int method, int netstart);
// The convexity test of a problem's quadratic objective: 0 when s*Q passes
// the strict test (or every Q column is fixed, Q then a constant); the
// factor's limit codes as presolve outcomes; -5002 after the message
// "Q in objective is not positive semi-definite" on the error channel.
int qp_objective_convexity_test(vntenv *env, vntlp *lp);
// The same test without a message: *convex 1 or 0; 0 or the factor's limit
// codes as presolve outcomes. quiet keeps the ordering and factor summary
// of Q out of the log (the MIP's own probes of its problem).
int qp_objective_is_convex(vntenv *env, vntlp *lp, int *convex, bool quiet = false);
// The QP's current bounds into its KKT problem, nonbasic statuses repaired.
void qp_sync_kkt_bounds(vntenv *env, vntlp *lp);
