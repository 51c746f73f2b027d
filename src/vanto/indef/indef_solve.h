// Solves with the factor P K P' = L D L' of the indefinite solver, read
// through the solve arrays gathered after each factorization: the maps
// between problem order and solver order, the forward, block-diagonal and
// backward solves, the in-place solve and the solve with iterative
// refinement whose residuals are formed in extended precision.
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;
struct indefsolver;

// y[p] := x[perm[p]] (problem order to solver order) and back.
void indef_permute_in(const indefsolver *solver, const double *x, double *y);
void indef_permute_out(const indefsolver *solver, const double *x, double *y);
// x in solver order; y := L^-1 x in factor positions.
void indef_solve_forward(const indefsolver *solver, const double *x, double *y);
// y := D^-1 y in factor positions.
void indef_solve_diagonal(const indefsolver *solver, double *y);
// x in factor positions is overwritten by L'^-1 x; y := the result in solver order.
void indef_solve_backward(const indefsolver *solver, double *x, double *y);
// x := K^-1 x in solver order. 0 or 1001.
int indef_solve_inplace(indefsolver *solver, double *x, detclock *clock);
// x := the refined solution of K x = b (both in solver order). 0 with
// rinf, r1 and the relative residual written; 9028 (step limit) or 9029
// (stalled residual) with x usable; 1001.
int indef_solve_refine(vntenv *env, indefsolver *solver, const double *b, double *x, double *rinf, double *r1,
                       double *relres);
