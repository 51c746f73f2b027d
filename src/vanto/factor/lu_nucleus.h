// Phases of the Markowitz kernel after the singleton passes: the nucleus
// elimination with threshold pivoting over the count buckets, the dense
// final block, and the layout of the factors for the solves and updates.
#pragma once
#include "factor/lu_kernel.h"

struct vntenv;

// Nucleus elimination from pivot k->npiv on. u is the relative threshold,
// tol the absolute pivot tolerance, dense the dense pivot-row values (one per
// list position). dense_allowed permits the switch to the dense final block.
// *net_fill is set to 0 and accumulates the fill. Returns 0 (fully pivoted,
// or stopped for the dense block), 1256, 1001, 9009 or an abort status.
template <class V, class P>
int lu_nucleus_eliminate(lu_kernel<V, P> *k, vntenv *env, lu_lpview *lp, double u, double tol, V *dense,
                         bool dense_allowed, int64_t *net_fill);

// Dense LU of the remaining square block (count == m). Returns 0, 1256 or
// 9000. In selection mode the block only marks the positions it pivots.
template <class V, class P>
int lu_dense_factor(lu_kernel<V, P> *k, lu_lpview *lp, double tol, int64_t *net_fill, int selection);

// L column lengths: row_pivot_step[k] = count of pivot_col[k] - 1 for the
// steps in [0, a) and [b, npiv), 0 for the column-singleton steps [a, b).
template <class V, class P>
void lu_set_lcol_lengths(int a, int b, int npiv, P *lcol_end, const int *counts, int *row_pivot_step,
                         const int *pivot_col, detclock *clock);

// Layout of a complete basis factorization (U rows in pivot order, L row
// copy, U column copy, U row copy with room, update file, permutations).
// Returns 0, 1001 or the status of the update-file sizing; *end_ticks
// receives the charges that the kernel adds to its end charge.
template <class V, class P> int lu_layout(lu_kernel<V, P> *k, lu_lpview *lp, int64_t net_fill, uint64_t *end_ticks);

// Lays the U rows out again in the row file from the column copy of U,
// with room to grow below rowfile_limit.
template <class V, class P> void lu_build_u_rowcopy(lufactor<V, P> *f, int m, detclock *clock);
