// The unscaled re-solve shared by both simplex loops: an optimum of the
// scaled problem that violates the user's (unscaled) bounds or rows beyond
// the feasibility tolerance, or an infeasible end without a proof (of a
// scaled or an unscaled problem), is solved once more without scaling from
// its basis, and an infeasible end still without a proof once more from the
// slack basis; should that pass stop at a limit or on a singular basis, the
// problem is solved once more with its own scaling and no later pass of the
// same call re-solves.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct spx_loop_args;

// One pass of a simplex loop (set-up, iterations, solution left in lp).
using lpopt_pass_fn = int (*)(vntenv *env, vntlp *lp, const spx_loop_args &args);

// Whether the problem's basic solution violates a bound or a row in user
// terms by more than VNT_PARAM_EPRHS.
bool lpopt_infeasible_unscaled(vntenv *env, vntlp *lp);

// Whether an infeasible end of a simplex pass (status 3) lacks a proof on
// the basis it left: the violations of the basic values, summed, can fall
// to 0 within the bounds by the first-order rates of the nonbasic variables
// (a rate above rounding noise on a variable that can move without limit
// counts as unlimited). Such a verdict is solved once more without scaling
// (on an unscaled problem: once more as it is).
bool lpopt_infeasibility_unproven(vntenv *env, vntlp *lp);

// Runs `pass` and the re-solves above when the first pass ended with
// status 1 (or 5), or with a status 3 that lpopt_infeasibility_unproven
// doubts, and args.resolve_once allows. With `condition_limit` set, the
// unscaled pass after an optimum is limited to floor(1.025 x iterations) +
// 20 iterations when the basis condition estimate times |objective| + 1
// reaches 1e11 (an ill-conditioned optimum is not worth a long re-solve).
int lpopt_run_with_unscaled_resolve(vntenv *env, vntlp *lp, const spx_loop_args &args, lpopt_pass_fn pass,
                                    bool condition_limit);
