// Symbolic factorization: the structure of L column by column, grouped into
// supernodes, relaxed and renumbered in a postorder of the supernodal tree,
// with the totals that describe the factor.
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;
struct cholfactor;
struct cholconeview;

// Merges child supernodes into their parents while the zeros they bring
// cost less than the overhead they save, then renumbers the columns in a
// postorder of the supernodal tree and composes that into perm / iperm.
// list[j] points into the array of j's supernode, owned by its first
// column; map is the supernode map (first column -> last, others -> first).
// work holds five arrays of N entries. 0, or 1001 when an array cannot be
// enlarged (every array is freed, the pointers nulled and the map cleared).
int chol_amalgamate(int32_t N, int32_t **list, int32_t *count, int32_t *map, int32_t *work[5], int32_t *perm,
                    int32_t *iperm, detclock *clock);

// The structure of the factor of the matrix of the given kind (98 with a
// cholview, 113 with a cholqpattern, 99 with a cholconeview) under the permutation already in the
// factor record; m rows of the matrix, N = dim of the factor. Fills the
// record's rowlist, collen, snodemap, panelbeg, lnnz, opcount and lval (in
// memory) and composes the postorder into perm / iperm. Prints the summary
// when print is set. 0 or 1001.
int chol_symbolic(vntenv *env, cholfactor *factor, int32_t m, int32_t N, int kind, int print, const void *source);
int chol_symbolic_q(vntenv *env, cholfactor *factor, const void *qpattern);
// The cone barrier's factor over its view's rows, summary printed.
int chol_symbolic_cones(vntenv *env, cholfactor *factor, const cholconeview *cones);

// The limits of a symbolic factor with nl entries and intspace stored row
// indices: the integer space must fit 32 bits, CHOL_SIZE_LIMIT caps
// the factor in megabytes; clears the factor's out-of-core wish when it
// fits the working memory. 0 or 1001.
int chol_symbolic_limits(vntenv *env, cholfactor *factor, double intspace, double nl);
