// Perturbation and shifting of the simplex: the primal simplex moves the
// working bounds of basic variables (perturbation) or the bound that blocks
// a ratio test (shifting); the dual simplex moves the working costs of
// nonbasic variables the same two ways. The problem's own data never move.
// Also the working tolerances kept between runs.
//
// Dual data moved: the dual state's cost vector (the problem's objective
// coefficients, 0 for logicals, as working costs), the reduced costs (the
// solution record's, signed: negative means dual infeasible) and the work
// record's objective constant, which takes -value x change for every cost
// change so that the objective measure stays the problem's objective.
//
// Tolerances of the dual state read and moved here:
//   optimality tolerance from the parameter   dualstate::opttol
//   working optimality tolerance              dualstate::opttol2
//   current optimality tolerance              dualstate::p1dualtol
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"
#include "simplex/spx_ratio.h"

struct vntenv;
struct detclock;

constexpr int64_t SPX_NO_SHIFT_LIMIT = 9223372036800000000LL;

struct perturbstate {
  int32_t active;      // 1 while a perturbation is in force
  int64_t count;       // perturbations started in this run
  int32_t shifting;    // shifts are allowed
  int64_t nshift;      // shifts since the last removal
  int64_t shiftlimit;  // a shift is made only while nshift < shiftlimit
  double magnitude;    // base size of a perturbation
  double savedconst;   // objective constant restored by the dual removal
  double leavesize;    // dual: size of the leaving variables' draws while active (0: magnitude)
};

void spx_perturb_init(perturbstate *ps, vntenv *env);
// Shifting allowed = flag, no shift until a limit is set.
void spx_shift_limit_reset(perturbstate *ps, int flag);
// The dual or primal state of the problem marks a perturbation in force.
bool spx_is_perturbed(const vntlp *lp);

// ---- dual: working costs ----

// Perturbs the working costs of every nonbasic variable (one random draw
// per structural or range column that is neither basic nor fixed, and per
// nonbasic slack), announces CHANGE_PERTURB and prints "Perturbation
// started." (first) or "Reperturbation started.". Reduced costs move with
// the costs. Uses lp->dual.
void spx_dual_perturb_start(perturbstate *ps, vntenv *env, vntlp *lp);
// The same perturbation at the start of a run's phase 2, with draws up to
// factor times the record's magnitude (less when every cost is below 1)
// and the working tolerances left where they are: the ratio test keeps its
// Harris tolerance and the end of the run its optimality tolerance.
// factor: the multiple of the record's magnitude (SPX_DUAL_START_FACTOR at
// the start of a run that flips bounds, SPX_DUAL_SHIFTED_FACTOR on a run
// whose ratio tests shifted many costs).
constexpr double SPX_DUAL_START_FACTOR = 1000.0;
constexpr double SPX_DUAL_SHIFTED_FACTOR = 10000.0;
void spx_dual_perturb_at_start(perturbstate *ps, vntenv *env, vntlp *lp, double factor);
// The first perturbation of a user's phase 2 on a unit-equality problem
// (spx_dual_unit_equality_run): draws up to 4000 times the record's
// magnitude times the largest cost, for the nonbasic variables now and for
// each variable that leaves the basis while it is in force, the working
// tolerances left where they are.
void spx_dual_perturb_large(perturbstate *ps, vntenv *env, vntlp *lp);
// Perturbs the cost of variable j (the variable leaving in a dual pivot)
// while active, when its working cost is still the problem's. dj: the
// reduced costs to move (null: the solution record's). Returns the change
// of j's reduced cost (>= 0).
double spx_dual_perturb_cost(perturbstate *ps, vntenv *env, vntlp *lp, int j, double *dj = nullptr);
// Shifts the cost of j so that its reduced cost d < 0 becomes 0 (d < -10
// tol, or j free) or d + 10 tol; 0 when refused (shift above 1000).
int spx_dual_shift_cost(perturbstate *ps, vntlp *lp, int j);
// The shift s of that rule for a reduced cost d (the reduced cost becomes
// d - s), and whether the record takes it now (shifting allowed, count below
// the limit, |s| at most 1000). Owners of their own reduced costs apply the
// same rule through these.
double spx_dual_shift_amount(double d, double tol, bool free_var);
bool spx_dual_shift_accepted(const perturbstate *ps, double s);
void spx_dual_shift_cost_by(perturbstate *ps, vntlp *lp, int j, double amount);
// Shifts every dual infeasibility (status 0 or 2, d < -tol) while allowed.
void spx_dual_shift_all(perturbstate *ps, vntlp *lp, detclock *clock);
// The dual ratio tests' shifting hook on this record (ratio_shift: the
// wanted reduced cost in, the one after the shift out).
ratio_shift spx_dual_shift_hook(perturbstate *ps, vntlp *lp);
// Puts the working costs back (problem's objective, 0 for logicals), the
// objective constant to its saved value, and ends perturbation and shifts
// ("Removing perturbation." or "Removing shift (%lld)."). The caller
// recomputes reduced costs (the dual state's recompute request is set).
void spx_dual_perturb_remove(perturbstate *ps, vntenv *env, vntlp *lp);

// ---- primal: working bounds ----

// The primal state's working data the primal routines move (the primal
// state owns them; its owner fills this view).
struct spx_primal_work {
  double *lb = nullptr;   // working lower bound per variable (structural and range columns)
  double *ub = nullptr;   // working upper bound per variable
  double *rhs = nullptr;  // working right-hand side per row
  double *xb = nullptr;   // basic value per basis position
  double *blb = nullptr;  // bounds per basis position
  double *bub = nullptr;
  double *feastol = nullptr;    // feasibility tolerance in use
  double *feasfloor = nullptr;  // feasibility floor
  double *p1feastol = nullptr;  // phase-1 feasibility tolerance
  double *opttol = nullptr;     // optimality tolerance
  int32_t *reprice = nullptr;   // reprice mark (set to 2100000000 by the removal)
  int32_t *reprice2 = nullptr;  // its companion (cleared by the removal)
  int leavepos = -1;            // leaving position of the current iteration
};

void spx_primal_perturb_start(perturbstate *ps, vntenv *env, vntlp *lp, const spx_primal_work &pw);
void spx_primal_perturb_bound(perturbstate *ps, vntenv *env, vntlp *lp, const spx_primal_work &pw, int j);
// Shifts the bound of basis position p that its value violates (at least 10
// x tol for a problem variable); 0 when refused (above 1000; still counted).
int spx_primal_shift_bound(perturbstate *ps, vntlp *lp, const spx_primal_work &pw, int p);
void spx_primal_shift_all(perturbstate *ps, vntlp *lp, const spx_primal_work &pw, detclock *clock);
void spx_primal_apply_shift_list(perturbstate *ps, vntlp *lp, const spx_primal_work &pw, detclock *clock);
void spx_primal_perturb_remove(perturbstate *ps, vntenv *env, vntlp *lp, const spx_primal_work &pw);

// ---- working tolerances between runs ----

void spx_refresh_tolerances(int64_t *marker, vntenv *env, vntlp *lp);
void spx_set_if_unset(int64_t *marker, int64_t value);
// repaired: the run repaired a singular basis (the working tolerances go back
// to the parameters and tightening stops).
void spx_tighten_after_run(int64_t ref, vntenv *env, vntlp *lp, int repaired = 0);
