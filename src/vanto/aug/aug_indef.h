// Binding of the augmented system K to the sparse indefinite LDL' solver
// (indef/): the solver is created from the symbolic analysis (aug_symb.h),
// set up with the barrier's pivot tunables, the problem and the barrier
// diagonal, and then factors K, solves with it and counts its inertia for
// aug_factor, aug_solve_factor and aug_inertia (aug_kkt.h) when hidden
// barrier parameter 3033 is 1.
//
// K reaches the solver in place from the problem while every column of the
// problem couples as K says. A fixed column is a lone diagonal entry of K
// (aug_work.h), which the problem's matrix does not show: with fixed columns
// the binding hands the solver K as an explicit symmetric matrix instead,
// whose diagonal it refreshes before every factorization.
#pragma once
#include <cstdint>

#include "indef/indef_snode.h"
#include "indef/indef_spmat.h"

struct vntenv;
struct vntlp;
struct augwork;
struct indefsolver;

// What augwork::solver points to with the indefinite solver.
struct augindef {
  indefsolver *solver = nullptr;
  int32_t withq = 0;
  // Explicit K (only with fixed columns), K index = problem index.
  indefexplicit expl{};
  int64_t *lbeg = nullptr, *ubeg = nullptr;
  int32_t *lind = nullptr, *uind = nullptr;
  double *lval = nullptr, *uval = nullptr;
  int32_t *idx2pos = nullptr;
  double *qpart = nullptr;    // [N] -sigma q_jj by K index (the diagonal of K without diag)
  double *scratch = nullptr;  // [N] work vector of the half solves
};

// The symbolic structure of the analysis for the indefinite solver
// (solver position p = elimination position p; off-diagonal rows as solver
// positions, ascending). The arrays are owned by the record below.
struct augindefsymb {
  indefsymbolic view{};
  int32_t *first = nullptr;
  int64_t *rowbeg = nullptr;
  int32_t *rowind = nullptr;
  int32_t *parent = nullptr;
};
int aug_indef_symbolic(const augwork *work, augindefsymb *out);
void aug_indef_symbolic_free(augindefsymb *s);

// Creates and sets up the solver in work->solver for K with Q (withq) or
// without it. 0, 1001 or the status of a solver operation.
int aug_setup_indef(vntenv *env, const vntlp *lp, augwork *work, int withq);
// aug_setup_indef when the work record uses the indefinite solver, else 0.
int aug_setup_solver(vntenv *env, const vntlp *lp, augwork *work, int withq);
// Frees the solver and the binding (work->solver becomes null).
void aug_indef_release(augwork *work, vntenv *env);
// The numeric factorization for the current barrier diagonal.
int aug_indef_factor(vntenv *env, const vntlp *lp, augwork *work, int withq);
indefsolver *aug_indef_solver(const augwork *work);
// The factor's halves on N-vectors in place: problem order to factor
// positions (L^-1), D^-1 in factor positions, factor positions to problem
// order (L'^-1).
void aug_indef_forward(const augwork *work, double *v);
void aug_indef_diagonal(const augwork *work, double *v);
void aug_indef_backward(const augwork *work, double *v);
