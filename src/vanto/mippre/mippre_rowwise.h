// The row-wise copy of the constraint matrix kept in the MIP solver state,
// the objective as a sparse row and the SOS sets of each column; and the
// root classification of the row slacks.
//
// Within every row the entries stand binaries first, general integers next
// and all other columns last; the first two groups by decreasing magnitude.
// Consumers that read the binaries of a row as its leading entries rely on
// this order, and code that changes a row re-sorts it with
// mippre_sort_row_entries.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;

// Frees the old copy, then builds the rows, the objective row and the SOS
// memberships of lp into s. 0, or 1001 when memory is short (the row arrays
// are then null; the objective and SOS arrays already attached stay).
int mippre_build_rowwise_matrix(const vntlp *lp, mipstate *s, detclock *clock);
// Reorders the n entries of one row in place: binaries, general integers,
// the rest. ctype holds the column-type letters of the problem.
void mippre_sort_row_entries(int64_t n, int32_t *ind, double *val, const char *ctype, detclock *clock);
// Frees rows, objective row and SOS lists; rows and nonzeros read -1 after.
void mippre_free_rowwise_matrix(mipstate *s);
// Copies whichever parts src holds into dst (dst's copy freed first). 0, or
// 1001 at the first part that cannot be allocated.
int mippre_clone_rowwise_matrix(mipstate *dst, const mipstate *src, detclock *clock);
// Writes the upper bound (globalub) and type letter (ctypeslack) of every
// row slack, slot n + i for row i, from the state's current column bounds.
void mippre_classify_slacks(const vntlp *lp, mipstate *s, detclock *clock);
