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

// Installs the search hooks of mip/ (once, while the library loads).
void ind_install_search_hooks();
