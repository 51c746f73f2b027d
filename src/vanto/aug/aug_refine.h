// Iterative refinement of a solve with the augmented matrix K: a
// preconditioned conjugate-gradient recurrence on the residual equation with
// minimal-residual smoothing of its corrections, split by the factor's
// forward and backward solves (Fw, Bw) and preconditioned by its
// block-diagonal solve (Dg). The operator is M p = Fw(K Bw(Dg(p))).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct augwork;

// Extended-precision accumulator of the residual sums.
using augacc = long double;

// Improves x (the direct solution of K x = v) in place; at most 20 passes.
// 0, or 1001 (no memory for the work vectors; x unchanged).
int aug_refine(vntenv *env, const vntlp *lp, augwork *work, double *x, const double *v);
// h = M p; scratch is one N-vector.
void aug_precond_apply(const vntlp *lp, const augwork *work, const double *p, double *h, double *scratch);
// sum of a_i b_i over k entries, accumulated in augacc.
double aug_dot(int64_t k, const double *a, const double *b);
// c = a + alpha b elementwise (c may be a or b).
void aug_axpy(int64_t k, const double *a, const double *b, double *c, double alpha);
