// The dual simplex optimizer: its state record kept in the problem between
// iterations and runs (`dualstate`, simplex/spx_dualstate.h), the utilities
// the loop and the engine share, the iteration step, the loop with its
// end-of-run checks, and the driver behind VNTdualopt.
//
// Variable index space (as everywhere in the simplex code): structural
// columns, range columns (together ncolsext), one slack per 'L'/'G' row
// (together ncolsslack), then artificial unit columns. Statuses: 0 at lower,
// 1 basic, 2 at upper, 3 free or superbasic. The reduced-cost array of the
// solution record holds the reduced cost of a variable at its upper bound
// with its sign turned, so a negative value means dual infeasible at every
// nonbasic status; basic variables carry 1e37.
#pragma once
#include <cstdint>
#include <vector>

#include "simplex/spx_dualstate.h"

struct vntenv;
struct vntlp;
struct detclock;

// ---- state record ----
// Creates the dual state of the problem or resets it in place; 0 or 1001
// (the partial record is freed and the problem has none).
int lpopt_dual_state_init(vntenv *env, vntlp *lp);
// Keeps the direction z (n structural columns, user units) of an unbounded
// end in the problem's dual state, creating the state when the run left
// none; 0 or 1001.
int lpopt_dual_keep_ray(vntenv *env, vntlp *lp, const double *z, int32_t n);
// Marks the record's loaded values stale (invalidation hub).
void lpopt_dual_invalidate(vntlp *lp);
// Loads limits and tolerances into the work record and the state and stores
// the pricing kind.
void lpopt_dual_set_tolerances(vntenv *env, vntlp *lp, int kind);
// Pricing record of the kind (full pricing for 1 and 6, steepest edge
// otherwise); it also provides the tried-row list. 0, 1257 for a kind above
// 6, or 1001.
int lpopt_dual_pricing_setup(vntenv *env, vntlp *lp, int kind);
// State for a dual clean-up run by the primal loop: state, tolerances, row
// copy, pricing record and ratio test; 0, 1257 or an error.
int lpopt_dual_state_for_primal(vntenv *env, vntlp *lp, int kind);
// Zeroes the reduced costs of the basic variables; mode 0 also recomputes
// those of fixed columns and puts each at its dual-feasible bound.
void lpopt_dual_reset_reduced_costs(vntlp *lp, double *dj, int mode, detclock *clock);
// Installs the record's free and stale hooks in the problem object.
void lpopt_dual_install_hooks();

// ---- loop and driver ----
// Arguments of the simplex loops.
struct spx_loop_args {
  int64_t itcnt = 0;            // starting iteration count
  int64_t phase1cnt = 0;        // starting phase-1 iteration count
  int64_t itcnt2 = 0;           // starting value of the third counter
  int kind = 0;                 // pricing kind
  double starttime = 0;         // seconds, for the elapsed-time lines
  double *markowitz = nullptr;  // read at set-up, written back at the end
  int abort = 0;                // nonzero: stop at the first limit check with status 13
  int *resolve_once = nullptr;  // the once-only unscaled re-solve flag
  int longdouble = 0;           // start with a long double factor
  // Nonzero: without an advanced start the primal loop starts from the
  // slack basis instead of its crash basis (the fresh re-solve of an
  // infeasible end without a proof takes another road than the first run;
  // a problem whose `slackstart` is set asks for it on every run).
  int slack_start = 0;
  // Zero: the primal phase 1 stops at the first breakpoint of the ratio
  // test instead of passing those of infeasible basic variables (the fresh
  // re-solve of an infeasible end without a proof, which then walks the
  // other road to the far-off feasible points of nearly dependent rows).
  int p1_breakpoints = 1;
  // Nonzero: the dual's row copy waits for the run's first pivot row
  // instead of being built after its first factorization (the final pass on
  // the user's problem from the basis presolve mapped back, which mostly
  // ends at that factorization and so never reads a pivot row).
  int lazy_rowcopy = 0;
};
// Runs the dual simplex on the problem; 0 or an error code, the solution
// status left in the problem.
int lpopt_dual_simplex_loop(vntenv *env, vntlp *lp, const spx_loop_args &args);
// Dual iterations on the basis the primal simplex left in the solution
// record, for the primal loop (the dual state prepared by
// lpopt_dual_state_for_primal, its cleanup_stop set): phase 2 only, no
// perturbation at the start, a basis that is or becomes dual infeasible goes
// back at once. The counters go on from args. 0 or an error code; *status
// receives the end (1 optimal, 3 infeasible, a limit status, or 0 when the
// basis goes back without one); the basis, values and counters stay in the
// solution record.
int lpopt_dual_loop_for_primal(vntenv *env, vntlp *lp, const spx_loop_args &args, int *status);
// The body of VNTdualopt; 0 or an error code.
int lpopt_dual_optimize(vntenv *env, vntlp *lp);
