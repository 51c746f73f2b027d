// Indicator constraints in the branch-and-cut search: checks at a point,
// branching on indicator columns, and the bounds that fixed indicator
// columns imply on their linked columns.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;
struct indicatorset;
struct mipchild;
struct detclock;
struct bdchglist;

// One implied bound: column, kind 'L' (lower) or 'U' (upper), value.
struct indbound {
  int32_t col;
  char kind;
  double val;
};

// Appends to cand (after its first n entries) the indicator columns of
// violated active constraints at x (z counts as 1 above 0.5; a fixed z,
// read from lp's bounds, only while nothing was listed, and only where x's
// bounds do not already enforce the constraint), their violations divided
// by the constraint's scale in viol; marks (one int per column) are zero on
// entry and exit. *added and *sum (unscaled violations) are the results.
void ind_find_violated(vntenv *env, const vntlp *lp, const indicatorset *s, const double *x, int32_t n,
                       std::vector<int32_t> &cand, std::vector<double> &viol, std::vector<int32_t> &marks,
                       int32_t *added, double *sum);
// Adds to *down and *up the pseudo-reduced-cost estimates of branching on
// indicator column j at x: j's own rates from its cost and its entries
// (wdown[i] / wup[i]: weight per unit of lowering / raising row i's
// activity) times the distance to 0 and 1, plus, for every active
// constraint of j (j at least 0.5 for state 1, below 0.5 for state -1), its
// violation times the rate of repairing the linked column, on the up side
// for state 1 and the down side for state -1.
void ind_branch_estimate(const vntlp *lp, const indicatorset *s, int32_t j, const double *x, const double *wdown,
                         const double *wup, double *down, double *up, detclock *clock);
// Per candidate column cand[k] (value x[cand[k]]) the estimated objective
// degradation of branching down and up from lp's optimal simplex solution:
// one dual ratio test for a basic candidate, its reduced cost for a
// nonbasic one, raised by the cost of repairing the linked columns of its
// active violated constraints. Both clamped at 0; all 0 without an optimal
// simplex solution (and for a quadratic objective).
void ind_branch_degradation(vntenv *env, vntlp *lp, const indicatorset *s, int32_t n, const int32_t *cand,
                            const double *x, double tol, double *down, double *up);
// The estimates above at tolerance EPRHS added to down and up: the
// indicator part of the branching scores (mipbrindicators of
// mip/mip_branch.h). Nothing without a set.
void ind_add_branch_degradation(vntenv *env, const indicatorset *s, vntlp *nodelp, int32_t n, const int32_t *cols,
                                const double *x, double *down, double *up);
// The two children 'U' and 'D' on one indicator column of a node whose
// relaxation x is integral (bounds of the node from nodelp): the column of
// the largest violation among constraints with an open indicator column
// (with useviol), else the first open one, else the first constraint
// active by its fixed indicator that x's bounds do not enforce.
int ind_branch_when_integral(vntenv *env, const vntlp *nodelp, const indicatorset *s, int useviol, const double *x,
                             double bound, double estimate, mipchild **children, int32_t *capacity, int32_t *nch);
// The bounds that a list of bound changes implies on linked columns, with
// the cascade through implied bounds on other indicator columns. The
// changes fix a column at 1 when kind 'L' or 'B' has value exactly 1, at 0
// when kind 'U' or 'B' has value exactly 0. lp (may be null) gives the
// bounds that make a request unnecessary. out is emptied first; one entry
// per column and kind, the tightest; marks (one int per column) are zero
// on entry and exit.
void ind_propagate_bound_changes(const vntlp *lp, const indicatorset *s, int32_t n, const int32_t *cols,
                                 const char *kinds, const double *vals, std::vector<int32_t> &marks,
                                 std::vector<indbound> &out, detclock *clock);
// Enforces the constraints whose indicator columns the bounds fix, in place
// (global mode, local 0: decided constraints are marked done). Stops as
// soon as a column's bounds cross; the caller reads that as infeasibility.
// Each constraint waits in the queue at most once at a time.
void ind_apply_fixed(vntenv *env, indicatorset *s, double *lb, double *ub, int local);

// The steps node processing and the driver take for lp's indicator
// constraints (nothing without an active set).
//
// A node whose relaxation is integral at x but violates indicator
// constraints of lp: up to two children on an indicator column into
// *children (grown as needed), their number in *nch (0: no branching). The
// node LP gives the node's bounds. 0 or 1001.
int ind_search_branch_integral(vntenv *env, const vntlp *lp, const vntlp *nodelp, const double *x, double bound,
                               double estimate, mipchild **children, int32_t *capacity, int32_t *nch);
// The bounds that the children's branchings imply through lp's indicator
// constraints, added to each child's own bound changes where they tighten
// the node's bounds (read from the node LP). 0 or 1001.
int ind_search_child_implications(vntenv *env, const vntlp *lp, const vntlp *nodelp, mipchild *children, int32_t n);
// Before a node LP is solved: the bounds that the node's fixed indicator
// columns imply on their linked columns, applied to the node LP and
// recorded in the node's change list (so that loading another node undoes
// them and children inherit them). *infeasible when bounds cross. *work is
// the step's own data for the search context that processes the node
// (null at the context's first node; freed by genc_pwl_node_work_free).
// 0 or 9012.
int ind_search_node_fixings(vntenv *env, const vntlp *lp, vntlp *nodelp, const char *ctype, bdchglist *changes,
                            void **work, int *infeasible);
// Before the root LP is solved: the big-M rows of lp's indicator
// constraints that have no row of their own enter the search's cut pool
// and the node LP as cuts (rows beyond the model rows), so that the
// relaxation holds them from the first solve. 0 or a status.
int ind_search_root_rows(vntenv *env, vntlp *lp, vntlp *nodelp);
// Branching candidates at a fractional node whose nf fractional candidates
// are the columns fraccols: the indicator columns of lp's active
// constraints that x violates into cols, their scaled violations into
// vals, at most cap of them; their number in *ni.
void ind_search_branch_candidates(vntenv *env, const vntlp *lp, const vntlp *nodelp, const double *x, int32_t nf,
                                  const int32_t *fraccols, int32_t *cols, double *vals, int32_t cap, int32_t *ni);
// A node without branching candidates (its relaxation unbounded or
// unsolved, or its integral point refused): up to two children on an
// indicator column of lp's constraints, the one of the largest violation at
// x (with x given), else the first open one, else the first constraint
// active by its fixed indicator that the node's bounds (from nodelp) do not
// enforce; *nch 0 when the bounds decide every constraint. 0 or 1001.
int ind_search_branch_open(vntenv *env, const vntlp *lp, const vntlp *nodelp, const double *x, double bound,
                           double estimate, mipchild **children, int32_t *capacity, int32_t *nch);
