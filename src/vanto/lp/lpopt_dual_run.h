// Working context of one dual simplex run: the problem's records seen in
// the simplex index space and the operations the loop, the step and the
// utilities share. The factor, its update, the row copy for pivot rows and
// the basis change are the simplex engine's; artificial columns live in the
// problem's slack list (indices from ncolsslack on).
//
// Working costs are the dual state's cost vector in the problem's sense
// (the perturbation and shifting routines of the engine move them); the
// loop reads them in the minimisation form objsen * cost_j. Reduced costs
// d_j = objsen * cost_j - y'a_j are kept unsigned here (the solution record
// gets them signed when the run ends).
#pragma once
#include <cmath>
#include <cstdint>

#include "lp/lpopt_dual.h"
#include "lp/lpopt_run.h"

struct lpdata;
struct lpsoln;
struct rowtemplate;

constexpr double DUAL_INF = 1e20;
// Margin of the rule that keeps the infeasibility set as a heap (see
// dualrun::inf_heap).
constexpr double DUAL_HEAP_MARGIN = 2.0;

struct dualrun : lpopt_run {
  dualstate *ds = nullptr;
  int nstruct = 0;  // structural columns
  int ns = 0;       // structural and range columns
  int nslack = 0;   // slack columns
  int n = 0;        // ns + nslack
  int cap = 0;      // n + m: room for artificials
  int nv = 0;       // variables present: n + artificials (the problem's ncolsused)
  // per variable (cap)
  double *c0 = nullptr;                 // cost of the problem (minimisation form)
  double *c = nullptr;                  // working cost in the problem's sense (perturbed or shifted): the dual state's
  double *lb = nullptr, *ub = nullptr;  // bounds of the problem
  double *lbw = nullptr, *ubw = nullptr;  // working bounds (auxiliary boxes in phase 1)
  double *dj = nullptr;                   // reduced costs, unsigned
  // Fixed working bounds (lbw[j] == ubw[j]) as one byte per variable: the
  // pivot row's filter reads it instead of two scattered bound loads. Kept
  // by dual_mark_fixed wherever the working bounds are written.
  uint8_t *fixw = nullptr;
  // Pivot row rho'a_j of the eligible nonbasic variables of the last row,
  // packed: arow[k] belongs to variable rlist[k], k < nrow; arowq is the
  // entry of the variable the row's ratio test chose (0 without one).
  double *arow = nullptr;
  int *rlist = nullptr;
  int nrow = 0;
  double arowq = 0;
  int *status = nullptr;  // the solution record's statuses
  int *head = nullptr;    // the solution record's basis head
  // per row (m)
  double *xb = nullptr;   // basic values by position
  double *y = nullptr;    // duals
  double *b = nullptr;    // right-hand side of the working problem
  double *xbs = nullptr;  // basic values the basis change keeps for the problem's own bounds (unused here)
  double *wk = nullptr;   // scratch; zero between steps (the bound flips' solve by position)
  // The bound flips of a step: their right-hand side packed by row
  // (flipmark marks the rows listed, zero between steps), the list of the
  // solve's result in wk, and each flip's change of value (cap entries, in
  // the flip list's order).
  int *fliprow = nullptr;
  double *flipval = nullptr;
  int32_t *flipmark = nullptr;
  int *flipind = nullptr;
  double *flipdx = nullptr;
  double *wt = nullptr;   // steepest-edge weights by position (the pricing record's when it has them)
  int own_wt = 0;         // wt allocated by the run
  bool wt_saved = false;  // wt holds weights saved with the basis
  int *flips = nullptr;   // variables flipped by the last ratio test (cap)
  int nflips = 0;
  // factor
  int updates = 0;  // basis changes since the last factorization
  double markowitz = 0.01;
  double singtol = 1e-13;
  // tolerances (phase 1 works on the auxiliary problem, phase 2 on the problem itself)
  double feastol = 1e-6, opttol = 1e-6;
  perturbstate *ps = nullptr;  // perturbation and shifts of the working costs (the dual state's)
  int64_t repairs = 0;         // repaired singular bases
  // last step, for the pivot log
  int last_enter = -1, last_leave = -1, last_flip_status = -1;
  double obj = 0;  // c'x of the working costs (minimisation form, without the constant), kept by update
  // A stop at the objective limit on moved working costs: the bound the
  // duals proved (minimisation form, without the constant), which the run
  // reports as its objective; NaN otherwise.
  double limit_bound = NAN;
  // Failed proofs of that bound, and the iteration before which none is
  // tried again.
  int64_t proof_failures = 0, proof_retry = 0;
  // Whatever changes basic values, bounds or the header other than a plain
  // step (factorizations, recomputed values, phase changes, bound flips)
  // moves vepoch on; what the steps keep up to date is trusted only while
  // its epoch is the current one, and is rebuilt in full otherwise.
  int64_t vepoch = 0;
  // Positions whose basic value is outside its working bounds (by more
  // than inf_tol), kept up to date by the steps so that the leaving row is
  // chosen among them alone.
  int *inflist = nullptr;  // the positions (ninf of them, in no order)
  int *infpos = nullptr;   // per position: its index in inflist, or -1
  int ninf = 0;
  // Working bounds of the basic variable of each position, pairs (lower,
  // upper) at 2p and 2p+1, kept with the set: the set's upkeep reads a
  // position's value and bounds from one place instead of through the header.
  double *infbnd = nullptr;
  // infbnd holds the bounds of every position's present basic variable
  // while this is the current epoch: bound flips that move many values
  // start a new epoch for the values alone and carry it over (the step
  // loads the bounds of its pivot position after every basis change), so
  // that the set's build after them reads the bounds through the header
  // no more.
  int64_t infbnd_epoch = -1;
  int64_t inf_epoch = -1;
  double inf_tol = 0;
  // The leaving row's key of each member, by its index in inflist: the key
  // the choice would form from the member's value, bounds, steepest-edge
  // weight and fill-bias weight, +inf for a member that is no candidate
  // (its key's value not below 0), NaN where the key is not a number or
  // +inf (the choice then walks the set as before). A step changes values,
  // weights and bias weights only at the positions of its entering column,
  // whose keys it forms again after the basis change; the keys are formed
  // afresh with the set and whenever the form of the key (pricing kind,
  // weight and bias arrays, a change of the weights beyond the entering
  // column) is no longer the one recorded here.
  double *infkey = nullptr;
  // Per position: its signed infeasibility as the last upkeep of the set
  // along an entering column found it (read only for the positions of
  // that column and the pivot position, when their keys are formed again).
  double *infdelta = nullptr;
  // Heap form of the set (chosen when it is built, by how many positions
  // the steps change against the members): inflist and infpos are then the
  // slots of a binary heap on (key, position), heapkey holds the keys by
  // position (a key that is not a number sends the set back to the list
  // form), and the choice takes the top; the set's build forms each
  // member's key there in either form. chg_sum / chg_steps: positions the
  // steps passed to the set's upkeep, for that rule.
  bool inf_heap = false;
  bool heap_lost = false;
  double *heapkey = nullptr;
  double chg_sum = 0;
  int64_t chg_steps = 0;
  bool key_full = false;
  const double *key_wt = nullptr, *key_bias = nullptr;
  int64_t key_wgen = -1;
  // Set when rows were marked as fixed (by a repair) when the set was
  // built: the choice then walks the set and tests the marks.
  bool inf_marked = false;
  // xbs equals xb except at the positions of xbsdirty (those the basis
  // change moved in xbs last time), while xbs_epoch is current.
  int *xbsdirty = nullptr;
  int nxbsdirty = 0;
  int64_t xbs_epoch = -1;
  // The arrays above come from the dual state's kept block, or else from
  // the run's own block.
  bool kept_block = false;
  void *ownblock = nullptr;
  uint64_t ownbytes = 0;
  // Rows of the matrix for the row copy's refill after each factorization
  // (made at the second one; null when it could not be made).
  rowtemplate *rowtmpl = nullptr;
  bool rowtmpl_tried = false;
  int rowcopy_refreshes = 0;  // row copies made after factorizations
  bool lazy_rowcopy = false;  // the first copy waits for the first pivot row (none read yet)
  int rowcopy_nv = -1;        // variables and repairs when the copy was last filled
  int32_t rowcopy_repairs = -1;
};

// ---- set-up and tear-down ----
// Binds the context to the problem's records (sizes, arrays); 0 or 1001.
// The cost and bound arrays (c0, lb, ub, lbw, ubw) hold no values until
// dual_load_problem fills them; the other arrays start at zero.
int dual_run_open(dualrun &r, vntenv *env, vntlp *lp);
void dual_run_close(dualrun &r);
// Start weights: those saved with a matching basis, else 1.
void dual_load_weights(dualrun &r);
// Start weights on the first factor of a run whose weights were not saved
// with its basis: exact (the squared row norms of B^-1) unless the run
// starts from an advanced basis or its pricing kind takes unit weights.
void dual_start_weights(dualrun &r);
// Loads costs and bounds from the problem (objective sense applied).
void dual_load_problem(dualrun &r);
// Adds an artificial column for row i (bounds 0 and 0) to the problem's
// slack list and returns its index (-1 when the list is full).
int dual_add_artificial(dualrun &r, int row);
// Working bounds become the problem's bounds (lbw = lb, ubw = ub over the
// run's capacity), with their fixed flags.
void dual_use_problem_bounds(dualrun &r);
// Fixed flags of variables [from, to) from the working bounds.
void dual_mark_fixed(dualrun &r, int from, int to);

// ---- factor and solves ----
// Factors the basis afresh and settles the rest (dual_after_factor); 0 or
// an error.
int dual_factor(dualrun &r);
// After a factorization: artificial columns as the factor left them,
// statuses of columns a repair removed set for their working bounds, the
// row copy rebuilt; 0 or an error.
int dual_after_factor(dualrun &r);
// dual_factor for a start basis whose fresh factor the basis build left in
// the problem: that factor is taken (factored again only when it is not
// fresh after all); 0 or an error.
int dual_adopt_factor(dualrun &r);
// True when the problem's factor is the fresh factor of the run's start head
// on the same basic columns, with the threshold and tolerance of this run,
// that the last straight factorization of a dual run left (and the run's own
// factorization would not sort the head first).
bool dual_factor_fits_start(dualrun &r);
// x = B^-1 x (in place, by row in, by position out).
void dual_ftran(dualrun &r, double *x);
// y = y B^-1 (in place, by position in, by row out).
void dual_btran(dualrun &r, double *y);
// y'a_j.
double dual_column_dot(const dualrun &r, int j, const double *y);

// ---- values ----
double dual_nonbasic_value(const dualrun &r, int j);
void dual_compute_primal(dualrun &r);
// The basic values and the working objective (dual_reset_objective's) from
// scratch, in one pass over the nonbasic variables.
void dual_compute_primal_objective(dualrun &r);
void dual_compute_duals(dualrun &r);
// Duals, reduced costs, basic values and the working objective from scratch
// (dual_compute_duals, then dual_compute_primal_objective), in one pass over
// the nonbasic columns.
void dual_compute_values(dualrun &r);
// Places every nonbasic variable at the bound its reduced cost wants
// beyond tol (boxed variables; negative: the optimality tolerance) or the
// one it has (others).
void dual_place_nonbasics(dualrun &r, double tol = -1);
// 1 when every nonbasic reduced cost is dual feasible for the bounds given.
int dual_is_dual_feasible(const dualrun &r, const double *lb, const double *ub, double tol);
// Sum of dual infeasibilities for the problem's bounds.
double dual_infeasibility_sum(const dualrun &r);
// c'x of the current basic solution plus the objective constant, user sign.
double dual_user_objective(const dualrun &r);
// Bound on the problem's objective (minimisation form, without the
// constant) that the duals of the problem's own costs on the current basis
// prove, whatever the working costs: -inf when they prove none.
double dual_proven_bound(dualrun &r);
// Enters phase 1 (auxiliary boxes) or phase 2 as the reduced costs demand
// within tol (negative: the optimality tolerance); returns the phase.
int dual_decide_phase(dualrun &r, double tol = -1);
// Working cost of j in the minimisation form.
inline double dual_cost(const dualrun &r, int j) { return r.objsen * r.c[j]; }
// The working costs differ from the problem's (perturbation or shifts).
inline bool dual_costs_moved(const dualrun &r) { return r.ps->active || r.ps->nshift > 0; }
// Moves the working cost of j by delta (minimisation form) as a shift.
void dual_shift_cost(dualrun &r, int j, double delta);
// Puts the problem's costs back (perturbation and shifts removed); 1 when
// they had been changed. Reduced costs are the caller's to recompute.
int dual_restore_costs(dualrun &r);
// Starts a perturbation of the working costs and recomputes the values.
void dual_perturb(dualrun &r);
// Phase 2 of a run that flips bounds starts on perturbed costs when the
// perturbation is left to the run (PERIND 0) and none has started yet: the
// random draws of EPPER break the ties of the many equal ratios a boxed
// problem's pivot rows hold, where the stall monitor would start one only
// after the ties had cost iterations. The problems the MIP search solves
// for itself are left out (prob_serves_mip_search): their vertices feed the
// search, whose course the user's LP strategy should not move. True when
// it started.
bool dual_perturb_phase2_start(dualrun &r);
// A phase 2 not perturbed yet whose ratio tests have shifted the costs of
// more than a tenth of the variables (the stall monitor misses such a
// dual-degenerate problem while its objective keeps moving) goes on with
// perturbed costs from then on, draws of SPX_DUAL_SHIFTED_FACTOR times
// EPPER, under the same conditions as the start above but without that
// one's flip condition, on a run without an advanced start; unit-equality
// problems keep their own first perturbation (spx_dual_perturb_large).
// True when it started.
bool dual_perturb_on_shifts(dualrun &r);
// Recomputes the objective kept by update (after cost or phase changes).
void dual_reset_objective(dualrun &r);
// Measure of the phase for logs and the solution record: the dual
// infeasibility sum in phase 1, the user's objective otherwise.
double dual_phase_measure(const dualrun &r);

// ---- iteration ----
// Results of one iteration.
enum {
  DUAL_STEP_OK = 0,
  DUAL_STEP_OPTIMAL = -1,
  DUAL_STEP_INFEASIBLE = -2,
  DUAL_STEP_ALLTRIED = -3,
  DUAL_STEP_REFUSED = -4,
  DUAL_STEP_REFACTORED = -5
};
// One dual iteration: chooses a leaving row, computes its pivot row from
// the row copy, runs the ratio test and changes the basis through the
// engine (factor update, row copy, steepest-edge weights). DUAL_STEP_OK, DUAL_STEP_OPTIMAL (no
// primal infeasibility), DUAL_STEP_INFEASIBLE (dual ray), DUAL_STEP_ALLTRIED
// (every infeasible row is marked as tried, or no row could pivot),
// DUAL_STEP_REFUSED (the row's
// pivots were refused: row marked, choose again), 9003 (the factor lost
// accuracy: refactor and choose again), DUAL_STEP_REFACTORED (the basis
// changed and the factor update rebuilt the factor, or failed and left
// r.factored 0: values must be recomputed) or an error.
int dual_iterate_once(dualrun &r);
// Cost shift the ratio test asks for on nonbasic variable j, by the
// engine's rule (spx_dual_shift_amount): a signed reduced cost d below
// -10 tol (or of a free variable) becomes 0, a smaller infeasibility
// d + 10 tol, so that the variable blocks a short positive step rather than
// a degenerate one. Refused (0) while shifting is off or at its limit and
// above 1000; otherwise the working cost, the reduced cost and the kept
// objective follow, *d gets the signed reduced cost after the shift and the
// result is 1.
int dual_shift_for_ratio(dualrun &r, int j, double *d);
// Rows whose pivots were refused: marked so that pricing passes them over
// until the marks are cleared.
// dual_mark_tried is false when the list is full.
bool dual_mark_tried(dualrun &r, int p);
void dual_clear_tried(dualrun &r);

// ---- bulk pass ----
struct bulk_log;
constexpr int DUAL_BULK_MIN_CANDIDATES = 200;
constexpr int64_t DUAL_BULK_REPEAT_PIVOTS = 2000;
// One bulk pass of the dual: the positions outside their working bounds
// sorted once and pivoted out in a row, each with one pivot row and ratio
// test and without factor update, the pivots kept independent (a position
// met by an earlier pivot's column, or a column meeting a pivoted position,
// is passed over); then a fresh factor, values and phase. *repeat is set
// when 2000 or more pivots were made and every candidate was visited.
// 0, or the status of the factorization, a row solve, the progress check or
// a stop signalled after the walk (pivots kept, no factorization).
int lpopt_dual_bulk_pass(dualrun &r, bulk_log *log, int *repeat);
// The driver: nothing unless the pricing kind is 0, 1, 4 or 5 and the
// problem is large and sparse (lpopt_bulk_applies); passes while a pass asks
// for another. Hidden parameter 1054 at 0 switches bulk pivoting off (the
// primal pass needs 2 or more: it keeps its pivots independent by rows only
// then, which the dual pass always does).
int lpopt_dual_bulk_pivot(dualrun &r, bulk_log *log);

// ---- dual superbasic clean-up ----
// Dual superbasic positions (the solution record's dual superbasic set: a
// basic variable that keeps a nonzero reduced cost v, the duals being those
// of the basic costs less v) are removed one at a time. One step moves the
// duals along the position's row of the basis inverse so that the reduced
// cost goes towards 0, at most by |v| (then the position is settled without
// a basis change); a nonbasic reduced cost that blocks first enters the
// basis and the basic variable leaves at the bound its reduced cost is dual
// feasible for (lower for v >= 0). Dual feasibility is kept throughout.
// 0 (the position left the set), 9003 when refused (a step below the
// threshold, a pivot below pivtol, an infinite target bound), or an error.
int spx_clean_dual_step(dualrun &r, int pos, double v, double pivtol, double threshold, double *step);
// Every member in two passes (pivots of at least 1e-3, then 1e-8); each
// success counts an iteration. A threshold at or below -1e75 settles the
// members pass 2 refuses without a pivot; when no member left the set, the
// one with the largest step is tried once more and settled when refused.
// 0 or the first error.
int spx_clean_superbasics_dual(dualrun &r, double threshold);

// ---- logs ----
void lpopt_dual_log_iteration(dualrun &r);
void lpopt_dual_log_pivot(dualrun &r);
