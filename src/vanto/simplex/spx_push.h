// Push-step support of crossover: collecting the basic positions that
// block a primal push and the variables that block a dual push, with the
// Harris bound of each collection; the picks among the candidates; the
// phase-1 cost and bounds of one basic position; and the singleton rows of
// a basis. Directions are 'I' (increase) and 'D' (decrease); a bound of
// magnitude 1e20 or more is no bound; entries of magnitude 1e-13 or less
// are never candidates.
#pragma once
#include <cstdint>

struct detclock;
struct vntlp;
struct workvec;

// Candidates of one collection, in the caller's arrays (capacity: the
// listed entries of the vector).
struct push_cands {
  int count = 0;
  double bound = 1e75;  // Harris bound: the smallest tol/magnitude + ratio
  int32_t *index;       // basis positions (primal) or variables (dual)
  double *ratio;
  double *mag;
};

// Positions of the transformed column col that block the entering
// variable moving in direction dir; x, l, u per basis position.
void spx_leave_candidates(const workvec *col, const double *x, const double *l, const double *u, char dir, double tol,
                          push_cands *out, detclock *clock);
// Variables of the pivot row that block a dual push in direction dir: P
// and N flag the variables whose reduced cost may move up or down. Entries
// of magnitude 1e-13 or less are set to 0 in the row.
void spx_push_ratio_candidates(workvec *row, const double *d, const int32_t *P, const int32_t *N, char dir, double tol,
                               push_cands *out, detclock *clock);
// Among the candidates with ratio at most bound (their numbers appended to
// list), the one of largest magnitude (ties: the earlier). The work
// record's leaving position and variable (pick_leaving) or entering
// variable (pick_max) are set to it; with no candidate of positive
// magnitude they are set to -1 and -1 is returned. *ratio and *mag receive
// the pick's values (0 when none).
int spx_push_pick_leaving(vntlp *lp, const push_cands *c, const int32_t *head, double bound, int32_t *list,
                          int *listcount, double *ratio, detclock *clock);
int spx_push_pick_max(vntlp *lp, const push_cands *c, double bound, int32_t *list, int *listcount, double *ratio,
                      double *mag, detclock *clock);
// Phase-1 cost and bounds of basis position p from its basic value and the
// column bounds l, u (structural and range columns), into the solution
// record's per-position cost and bound arrays.
void spx_set_phase1_position(vntlp *lp, int p, const double *l, const double *u);
// For each basis position a row that no other basic column touches (-1
// when none) with the column's coefficient there; count (m) is work space.
// Explicit zeros a column may hold (presolve leaves some) touch no row.
void spx_basis_singleton_rows(const vntlp *lp, int32_t *rowpos, double *coef, int32_t *count, detclock *clock);

struct vntenv;

// One primal push of a nonbasic variable q: it moves in direction dir
// until it reaches its own bound (leavepos -1) or a basic variable reaches
// a bound first and leaves at leavepos with status leavestat.
struct push_step {
  int leavepos = -1;
  int leavestat = 0;  // status of the leaving variable, or q's new status for a bound move
  double step = 0;    // |change of q|
};
// Column q of [A I] solved with the problem's factor into the work record's
// entering vector (list of positions valid, spike kept for an update).
workvec *spx_push_column(vntenv *env, vntlp *lp, int q);
// Ratio test of a push (Harris tolerance 1e-6; basic variables beyond a
// bound may move back to it but not past it): 0, or 9003 when the push is
// rejected (own bound infinite and nothing blocks, or a pivot below pivtol
// absolutely or, when below 0.1, relative to the largest candidate).
int spx_primal_push_trial(vntenv *env, vntlp *lp, int q, char dir, const workvec *col, double pivtol, push_step *out);
// Carries out a push found by the trial: a bound move of q or the exchange
// through the basis change (factor update included). 0, 9003 or the
// update's error.
int spx_primal_push_apply(vntenv *env, vntlp *lp, int q, const push_step &mv, workvec *col);

// Transfers between the solution record and the start values of the basis
// record (internal units).
// Reduced costs of every variable up to the last slack, and of the basic
// artificials, from the dual start: a structural column's start reduced
// cost, minus the coefficient times the row's start dual for the others.
void spx_start_reduced_costs(const vntlp *lp, double *d, detclock *clock);
// The dual start from the solution: reduced costs (turned back at the
// upper bound, 0 for basic variables) and row duals, then the values of the
// dual superbasic positions at their basic variables. 0, or 1001 when the
// basis record cannot hold them (the record is then unchanged).
int spx_save_dual_start(vntlp *lp, detclock *clock);
// The primal start from the solution: nonbasic columns at their bound by
// status (0 for status 3), basic values, then the primal superbasic
// values; row values are the slack and range columns' values. 0 or 1001.
int spx_save_primal_start(vntlp *lp, detclock *clock);

// Loads the primal and dual start values of the basis record as the
// problem's solution, in the form of an interior solution (method 4): x of
// the structural and range columns (a range column takes its row's value,
// a column with |ub - lb| < 1e-10 its lower bound), row slacks, row duals
// and reduced costs, and the objective. The factor is discarded. Nothing
// is done (0) unless both kinds of start are there; 1001 when the solution
// record cannot be made again (the problem then has none).
int spx_load_start_values(vntlp *lp, detclock *clock);
