// Component decomposition at the root of a MIP search: the columns and rows
// fall apart into independent blocks (no shared row or SOS set). The largest
// block is left to branch and cut; every other block is settled on its own
// within a tick budget: rows that can never be violated are set aside,
// columns that can be fixed at a bound without losing optimality or
// feasibility are fixed (dual fixing), and a small block is solved as a MIP
// of its own on a child environment, its optimum fixed in the solver
// state's bounds. With an incumbent, a block whose sub-MIP solution beats
// the incumbent's values of its columns is offered to the incumbent store
// as a heuristic solution (wherefrom 117): the incumbent's point with the
// blocks settled so far at their values, checked on the whole problem. A
// block proven infeasible ends the solve.
//
// Mode (hidden MIP parameter 2092): -1 off; 0 and 1 the basic budget and
// blocks below 500 columns as sub-MIPs; 2 a larger budget and, with an
// incumbent, blocks below 5000 columns; 3 the largest budget and every
// block as a sub-MIP.
//
// Problems with quadratic terms, indicator or lazy constraints are left
// alone, as are blocks holding SOS members (those are only dual-fixed at 0).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;

// Labels columns (then rows, at ncols + i) by component: 0 for fixed
// columns, 1..k for the components, -1 for rows no free column reaches.
// *largest: the label with most columns (smallest on ties), -1 when k < 2.
// colcounts and rowcounts hold k + 1 entries at most ncols + 1. 0, 1001 or
// the MIP status of a limit or terminate request met on the way (108, 132,
// 114).
int mip_components_find(vntenv *env, const vntlp *lp, const mipstate *state, int32_t *k, int32_t *largest,
                        int32_t *labels, int64_t *colcounts, int64_t *rowcounts);
// Counting sort: start[l] .. start[l + 1] - 1 of members list the indices
// 0..n-1 with label l in increasing order (negative labels skipped).
void mip_components_group(int32_t n, int32_t k, const int32_t *labels, const int64_t *counts, int64_t *start,
                          int32_t *members, detclock *clock);
// The whole procedure on the search problem lp (its node LP in
// lp->companion) and its solver state. Returns 0, an error (the failure of
// a sub-MIP's entry point on the child environment, which printed nothing,
// is passed on positive), the MIP status of a stop of the abort test (108,
// 132, 114: the caller gives it its twin with an incumbent) or of the search
// after an offered solution (e.g. 104 at the solution limit), or 101 / 103
// when a block proved infeasible (101 when an incumbent exists).
// *limit_hit (may be null): a sub-MIP stopped at a limit.
int mip_components_solve(vntenv *env, vntlp *lp, mipstate *state, int mode, uint64_t work_so_far, int *limit_hit);
