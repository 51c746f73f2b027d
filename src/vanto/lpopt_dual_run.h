// Working context of one dual simplex run: the problem's records seen in
// the simplex index space, the factor with its update file, and the
// operations the loop, the step and the utilities share.
//
// Everything works on the minimisation form: cost c_j = objsen * obj_j,
// reduced costs d_j = c_j - y'a_j kept unsigned here (the solution record
// gets them signed when the run ends).
#pragma once
#include <cstdint>

#include "lpopt_dual.h"
#include "lu_repair.h"
#include "lu_view.h"

struct lpdata;
struct lpsoln;

constexpr double DUAL_INF = 1e20;

// Update file of the factor: one column eta per basis change since the
// last factorization (product form), applied after the factor's own solves.
struct dual_etas {
  int count = 0;
  int cap = 0;
  int *pos = nullptr;       // basis position replaced
  int64_t *beg = nullptr;   // cap + 1 starts
  int64_t nnz = 0;
  int64_t nzcap = 0;
  int *ind = nullptr;
  double *val = nullptr;
  double *pivot = nullptr;  // alpha at pos
};

struct dualrun {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
  lpdata *d = nullptr;
  dualstate *ds = nullptr;
  lpsoln *s = nullptr;
  detclock *clock = nullptr;
  int m = 0;       // rows
  int nstruct = 0; // structural columns
  int ns = 0;      // structural and range columns
  int nslack = 0;  // slack columns
  int n = 0;       // ns + nslack
  int cap = 0;     // n + m: room for artificials
  double objsen = 1;
  // per variable (cap)
  double *c0 = nullptr;   // cost of the problem (minimisation form)
  double *c = nullptr;    // working cost (perturbed or shifted)
  double *lb = nullptr, *ub = nullptr;    // bounds of the problem
  double *lbw = nullptr, *ubw = nullptr;  // working bounds (auxiliary boxes in phase 1)
  double *dj = nullptr;   // reduced costs, unsigned
  double *arow = nullptr; // pivot row alpha_j
  double *asig = nullptr; // pivot row signed for the ratio test (zero between uses)
  int *status = nullptr;  // the solution record's statuses
  int *head = nullptr;    // the solution record's basis head
  // per row (m)
  double *xb = nullptr;   // basic values by position
  double *y = nullptr;    // duals
  double *b = nullptr;    // right-hand side of the working problem
  double *rho = nullptr;  // row of the basis inverse
  double *col = nullptr;  // entering column
  double *tau = nullptr;  // B^-1 rho for the weight update
  double *wk = nullptr;   // scratch
  double *wt = nullptr;   // steepest-edge weights by position (the pricing record's when it has them)
  int own_wt = 0;         // wt allocated by the run
  double *wvar = nullptr; // weights by variable while the head is reordered (cap)
  int *list = nullptr;    // candidate list of the ratio test (cap)
  int *flips = nullptr;   // variables flipped by the last ratio test (cap)
  int nflips = 0;
  // factor
  lu_lpview view{};
  lu_basis basis{};
  int32_t *xrow = nullptr;  // rows of slacks then artificials (nslack + m)
  double *xcoef = nullptr;
  dual_etas etas;
  int factored = 0;
  int refactor_every = 100;
  double markowitz = 0.01;
  double singtol = 1e-13;
  // phase and tolerances
  int phase = 0;           // 1 auxiliary problem, 2 the problem itself
  double feastol = 1e-6, opttol = 1e-6;
  int perturbed = 0;       // costs perturbed
  int perturb_used = 0;    // times the costs were perturbed in this run
  int shifted = 0;         // costs shifted by the ratio test
  int degenerate_run = 0;  // consecutive iterations with a zero dual step
  // counters
  int64_t itcnt = 0, phase1cnt = 0, itcnt2 = 0;
  int64_t factor_count = 0;
  int64_t repairs = 0;
  // last step, for the pivot log
  int last_enter = -1, last_leave = -1, last_flip_status = -1;
  double obj = 0;          // objective measure of the phase
};

// ---- column access ----
// Calls f(row, value) for every entry of variable j.
template <class F> inline void dual_for_column(const dualrun &r, int j, F &&f);
// y'a_j.
double dual_column_dot(const dualrun &r, int j, const double *y);

// ---- set-up and tear-down ----
// Binds the context to the problem's records (sizes, arrays, factor view);
// 0 or 1001.
int dual_run_open(dualrun &r, vntenv *env, vntlp *lp);
void dual_run_close(dualrun &r);
// Start weights: those saved with a matching basis, else 1.
void dual_load_weights(dualrun &r);
// Loads costs and bounds from the problem (objective sense applied).
void dual_load_problem(dualrun &r);
// Adds an artificial column for row i (bounds 0 and 0) and returns its index.
int dual_add_artificial(dualrun &r, int row);

// ---- factor and solves ----
// Factors the basis and empties the update file; 0, 9002 (repaired) or an
// error.
int dual_factor(dualrun &r);
// x = B^-1 x (in place, by row in, by position out).
void dual_ftran(dualrun &r, double *x);
// y = y B^-1 (in place, by position in, by row out).
void dual_btran(dualrun &r, double *y);
// Records the basis change at position p with entering column alpha; 0 or 1001.
int dual_eta_push(dualrun &r, int p, const double *alpha);

// ---- values ----
double dual_nonbasic_value(const dualrun &r, int j);
void dual_compute_primal(dualrun &r);
void dual_compute_duals(dualrun &r);
// Places every nonbasic variable at the bound its reduced cost wants
// beyond the optimality tolerance (boxed variables) or the one it has
// (others).
void dual_place_nonbasics(dualrun &r);
// 1 when every nonbasic reduced cost is dual feasible for the bounds given.
int dual_is_dual_feasible(const dualrun &r, const double *lb, const double *ub, double tol);
// Sum of dual infeasibilities for the problem's bounds.
double dual_infeasibility_sum(const dualrun &r);
// c'x of the current basic solution plus the objective constant, user sign.
double dual_user_objective(const dualrun &r);
// Enters phase 1 (auxiliary boxes) or phase 2 as the reduced costs demand;
// returns the phase.
int dual_decide_phase(dualrun &r);
// Puts the problem's costs back; 1 when they had been changed.
int dual_restore_costs(dualrun &r);
// Perturbs the costs of the nonbasic variables.
void dual_perturb(dualrun &r);

// ---- iteration ----
// Results of one iteration.
enum { DUAL_STEP_OK = 0, DUAL_STEP_OPTIMAL = -1, DUAL_STEP_INFEASIBLE = -2, DUAL_STEP_ALLTRIED = -3,
       DUAL_STEP_REFUSED = -4 };
// One dual iteration: chooses a leaving row, runs the ratio test and changes
// the basis (or flips bounds). DUAL_STEP_OK, DUAL_STEP_OPTIMAL (no
// primal infeasibility), DUAL_STEP_INFEASIBLE (dual ray), DUAL_STEP_ALLTRIED
// (every infeasible row is marked as tried), DUAL_STEP_REFUSED (the row's
// pivots were refused: row marked, choose again), 9003 (the factor lost
// accuracy: refactor and choose again) or an error.
int dual_iterate_once(dualrun &r);
// Rows whose pivots were refused: marked so that pricing passes them over
// until the marks are cleared.
// dual_mark_tried is false when the list is full.
bool dual_mark_tried(dualrun &r, int p);
void dual_clear_tried(dualrun &r);

// ---- logs ----
void lpopt_dual_log_iteration(dualrun &r);
void lpopt_dual_log_pivot(dualrun &r);

template <class F> inline void dual_for_column(const dualrun &r, int j, F &&f) {
  if (j < r.ns) {
    const int64_t *beg = r.view.beg;
    const int32_t *cnt = r.view.cnt;
    for (int64_t e = beg[j], end = beg[j] + cnt[j]; e < end; ++e) f(int(r.view.ind[e]), r.view.val[e]);
  } else {
    const int k = j - r.ns;
    f(int(r.xrow[k]), r.xcoef[k]);
  }
}
