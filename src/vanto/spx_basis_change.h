// Basis change of the simplex: one pivot (a basic variable leaves at a
// basis position, a nonbasic one enters) or a bound flip of the entering
// variable, with the bound flips found by the dual ratio test; keeps basic
// values, duals, reduced costs, the row copy and the factor describing the
// same basis.
#pragma once
#include <cstdint>

#include "lp.h"
#include "workvec.h"

struct vntenv;
struct detclock;

// The data a basis change updates besides the problem's records: basic
// values by position, duals by row (or null) and signed reduced costs by
// variable (basic variables 1e37).
struct spx_change_data {
  double *xb = nullptr;
  double *y = nullptr;
  double *d = nullptr;
};

// r: leaving position or -1 (bound flip of q); leavestat: status the
// leaving variable takes (0 or 2), or for r = -1 the new status of q;
// flips: variables flipped by the ratio test (0 and 2 exchanged) or null;
// col: B^-1 a_q when already solved (it is solved into the work record's
// entering vector otherwise); rho: row r of B^-1 and pivrow its pivot row
// when already computed. Returns 0, 9003 for an exact zero pivot (refused
// before anything changes), or the factorization's status.
int spx_change_basis(vntenv *env, vntlp *lp, int r, int leavestat, int q, const packedvec *flips, workvec *col,
                     packedvec *rho, workvec *pivrow, const spx_change_data &data);

// Bounds of variable k of [A I]: structural and range columns from the
// problem, logicals [0, 1e20], artificials [0, 0].
void spx_var_bounds(const vntlp *lp, int k, double *lb, double *ub);

// Factorizes the problem's basis head again (0 also after a repaired
// singular basis).
int spx_refactor(vntenv *env, vntlp *lp);
