// Chained set-partitioning rows: rows "sum x = 1" over at least 10 binary
// columns whose columns form a path, consecutive members sharing exactly
// one other row. Found once at the root; the branching on a column of
// such a row then splits the row in the middle of its path instead of
// fixing the column alone.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipchild;

// Finds the chained rows of the working problem and installs them in the
// solver state: per column its row (-1: none; a column of several chained
// rows keeps the last), per row its columns in path order. Nothing
// installed when no row is chained. 0 or 1001.
int mipbr_find_partition_chains(vntenv *env, const vntlp *lp, mipstate *state);
// The chained row of column j, or -1.
int32_t mipbr_partition_row_of(const mipstate *state, int32_t j);
// The columns of chained row `row` in path order (*len 0 for another row);
// returns *len.
int mipbr_partition_path(const mipstate *state, int32_t row, const int32_t **cols, int32_t *len);
// The two children of chained row `row` at a node: with k the row's
// columns free in the node LP, the first (k + 1) / 2 of them in path order
// are fixed to 0 in the up child ('R'), the others in the down child
// ('L'). 0 or the status of a failing bound-change list.
int mipbr_partition_row_children(vntenv *env, const vntlp *nodelp, const mipstate *state, mipchild *down,
                                 int64_t downnum, mipchild *up, double z, double x, int64_t upnum, int32_t row,
                                 int32_t col);
// Frees the marks.
void mipbr_partition_free(mipstate *state);
