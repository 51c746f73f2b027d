// The predictor-corrector loop of the normal-equations barrier and the
// iterative refinement of its search directions.
//
// The loop runs on a work record whose factor is ordered and analysed and
// whose point and iterate records exist (bar_ne_optimize prepares it): a
// primal-dual interior-point method with Mehrotra's predictor-corrector step
// and Gondzio's centrality corrections, in the standard infeasible form
// (hsdmode 0) or the homogeneous self-dual form (hsdmode 1 or 2).
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;

// Runs the loop. `continuing` is 1 when the work record survives from an
// earlier run stopped at a limit: the run resumes from its best point and
// keeps counting. Returns 1 optimal, 2 unbounded, 3 infeasible, 6 best point,
// 10 iteration limit, 11 time limit, 13 aborted, 20 unbounded optimal face,
// 21/22 objective limits, 25 tick limit, 9034, or an error code (1000 and
// above). *obj receives the objective (with the offset) of the last point
// tested, *pfeas and *dfeas the feasibility of the final point, *itcnt the
// iteration count, *feasseen whether primal and dual feasibility were both
// reached at some point of the run.
int bar_pc_loop(vntenv *env, barwork *work, int continuing, double *obj, int *pfeas, int *dfeas, int64_t *itcnt,
                int *feasseen);

// The predictor direction of the current point from the factor of its Θ
// and the residuals: dy, dx, dz, dw, ds, and in the homogeneous form the
// second solution (hsdx, hsdy), dτ and dκ combined into it. 0 or the status
// of a solve, a product or a team run.
int bar_predictor_direction(vntenv *env, barwork *work);

// The number of centrality corrections allowed per iteration: BARMAXCOR
// when it is 0 or more, else the automatic choice from the factor's work
// ratio (0 for a cheap factor, at most 20).
int64_t bar_max_corrections(const vntenv *env, const barwork *work);

// The step factor: BAR_STEP_FACTOR when set, else 0.99 under
// numerical emphasis, 0.995 with a quadratic objective, 0.99995 for an LP.
double bar_step_factor(const vntenv *env, const barwork *work);

// Refinement of the retained direction through the normal equations
// (problems without dense columns and every diagonal QP). `P` is the primal
// infeasibility measure of the stopping test, `pivratio` the factor's pivot
// ratio, `t` the centering target of the direction. Returns 0 (converged, not
// needed or capped), 2 (a step did not lower the residual) or 3 (the residual
// diverges); *iters the refinement steps done. A failing solve or product
// returns its code (1000 and above).
int bar_refine_ne(vntenv *env, barwork *work, int *iters, double P, double pivratio, double t);
// Refinement of the whole Newton system of an LP with dense columns: 0 or 2
// (or a failing solve's code); *iters the steps done.
int bar_refine_dense(vntenv *env, barwork *work, int *iters, double t);
