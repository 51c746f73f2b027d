// The road of VNTmipopt through a linearised copy, for models with general
// constraints, indicator constraints outside the native search, quadratic
// equalities, a quadratic objective beside quadratic constraints or a Q
// that is not convex over binary columns only.
#pragma once

struct vntenv;
struct vntlp;

// Solves lp through its linearised copy (or natively, with its internal
// indicator set, when the indicators allow it) when lp needs it: sets
// *handled and then returns as mip_optimize does; 0 with *handled 0 when
// lp is searched as it is.
int mip_solve_linearized(vntenv *env, vntlp *lp, int *handled);
