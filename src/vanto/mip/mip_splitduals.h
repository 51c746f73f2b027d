// Two small services of the branching code on the node LP:
// - the row duals of the node LP split once per node into their negative
//   and positive parts (minimisation form), kept in the search context;
// - the split of an integral node whose integer columns are not all fixed:
//   two children on the domain of one unfixed integer column.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipsearchctx;
struct mipchild;

// 0, or 1001 when the two row arrays cannot grow. A node LP that is not
// optimal gives zero parts and leaves the cached flag clear.
int mipbr_cache_split_duals(vntenv *env, vntlp *lp, mipsearchctx *ctx);
// Grows the two split-dual arrays of the context to cap rows (contents
// kept); 0 or 1001.
int mip_grow_double_pair(double **a, double **b, int32_t *capacity, int32_t cap);

// Makes two children on one unfixed integer column of an integral node
// (the basic one with the largest distance to an integer when the LP has a
// solution and a basis, else the one of smallest domain). *count is 2 when
// children were made, else 0; status 0 or 1001 from reserving children.
// solnflag: the node LP holds a solution (the context's column values are
// its values).
int mipbr_split_integral_column(vntenv *env, vntlp *lp, mipsearchctx *ctx, const char *ctype, int solnflag,
                                mipchild **children, int32_t *capacity, int32_t *count);
