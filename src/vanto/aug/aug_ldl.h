// The built-in left-looking supernodal LDL' factorization of the augmented
// matrix K, on the supernodes of the symbolic analysis (aug_symb.h): 1x1 and
// 2x2 pivots by a threshold Bunch-Kaufman test, columns without an
// acceptable pivot delayed into the parent supernode, and the forward,
// block-diagonal and backward solves on vectors indexed by the rows of K.
//
// Numeric data per supernode u (slots of augsymb): snodeblock[u] holds
// width x size doubles column-major, entry (row r, column c) at c * size + r;
// snodekinds[u] one augpivot per pivot column. A 1x1 pivot column holds d on
// the diagonal and l = entry / d below it; a 2x2 pivot keeps its two columns
// as L·D with d11, d21, d22 at rows c, c+1 of columns c, c+1; a zero pivot
// column is all zero; the part of a pivot column above its diagonal is zero.
//
// A delay is permanent: the row joins the pivots of the parent supernode
// (snoderows, snodesize, snodewidth and snodeof of both change) and stays
// there for later factorizations.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct augwork;

// The whole built-in factorization: frees the previous numeric data, then
// assembles and factors the supernodes in order. 0 or 1001 (also for a
// dense block beyond 32 bits); what was built is freed by aug_free_factor.
int aug_blk_factor(vntenv *env, const vntlp *lp, augwork *work, int withq);
// Assembles and factors supernode u (its descendants' updates are already
// in its block). 0 or 1001.
int aug_blk_factor_block(vntenv *env, const vntlp *lp, augwork *work, int32_t u, int32_t *pos, int withq, double tol);
// Chooses the pivot for position c of supernode u (n: the columns of the
// problem, which accept a 1x1 pivot at tol^2), swapping columns and
// delaying as needed. 0 or 1001.
int aug_blk_choose_pivot(augwork *work, int32_t n, int32_t u, int32_t c, double tol);
// Exchanges positions c1 and c2 of supernode u: their rows in the structure
// list, their columns of the block and the two rows of every pivot column.
void aug_blk_swap(augwork *work, int32_t u, int32_t c1, int32_t c2);
// The three solves, in place on an N-vector indexed by K-row: L^-1 v with
// unit L; D^-1 v (a zero pivot gives 0); L'^-1 v.
void aug_blk_forward(const augwork *work, double *v);
void aug_blk_diagonal(const augwork *work, double *v);
void aug_blk_backward(const augwork *work, double *v);
// Counts of positive, negative and zero pivots of the built-in factor.
void aug_blk_inertia(const augwork *work, int32_t *pos, int32_t *neg, int32_t *zero);
// Frees every dense block and pivot-kind array (the slots stay).
void aug_free_factor(augwork *work);
