// Feasibility checks of the current basis: the most violated basic
// variable (primal), the most violated nonbasic reduced cost (dual), and
// both together. The scans work on the pivoting state (spx_pivot.h); the
// bodies named *_feasible and spx_check_solution prepare it and close it
// like every pivoting call.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Result of a scan: the external index of the variable found (SPX_NONE
// when none) and the violation it reached (the tolerance when none).
struct spx_violation {
  int32_t index;
  double measure;
};

// Primal scan over the basis positions in order with EPRHS: a column above
// its upper or below its lower bound, a slack below 0, an artificial away
// from 0. The result is the last variable whose violation exceeded every
// earlier one and the tolerance (ties keep the earlier).
spx_violation spx_max_primal_violation(vntenv *env, vntlp *lp);
// Dual scan over the nonbasic variables with EPOPT: a reduced cost of the
// wrong sign for a variable at a bound, any nonzero one beyond the
// tolerance for a free or superbasic variable. Columns whose bound range is
// below the tolerance are skipped.
spx_violation spx_max_dual_violation(vntenv *env, vntlp *lp);

// The bodies of VNTcheckpfeas and VNTcheckdfeas: handle checks, the
// pivoting checks, the preparation, the scan into *infeas, the finish.
// The status is returned, not reported.
int spx_check_primal_feasible(vntenv *env, vntlp *lp, int *infeas);
int spx_check_dual_feasible(vntenv *env, vntlp *lp, int *infeas);
// The body of VNTchecksoln: as above with both scans; *feasible is 1 when
// the basis is primal and dual feasible.
int spx_check_solution(vntenv *env, vntlp *lp, int *feasible);
// Both scans on an already prepared problem: the solution record's
// feasibility flags set, the problem status 1 (optimal) or 0. 1 when both
// hold, else 0.
int spx_check_optimality(vntenv *env, vntlp *lp);
