// Lifting of a cut against one source row of the model by small sub-MIPs:
// the right-hand side is lowered to the largest activity the cut reaches on
// the row's integer points, then each binary column of the row is lifted up
// (fixed at 1) and down (fixed at 0). The sub-MIPs run on a child
// environment of the caller; nothing of the caller's environment changes.
#pragma once
#include <cstdint>

struct vntenv;

// The cut sum val[k] x[idx[k]] <= *b, valid for the source row
// sum srcval[k] x[srcidx[k]] <= beta under the bounds lb, ub. idx and val
// need room for *nz plus the source columns missing from the cut (lifting
// appends them); aux (optional, parallel to idx) follows every removal and
// gets 0 for an appended entry. The cut and the source row may share their
// arrays. Rows with no binary column, with more than 100 of them or whose
// coefficients all have the same magnitude are left alone, as is every cut
// inside a sub-MIP started by a lifting (no nesting). A lift uses only a
// finite best bound (|B| < 1e20) of a sub-MIP that ended with a bound (not
// infeasible or unbounded): an infeasible fixing leaves the coefficient.
// *changes (optional): the right-hand-side lowering and each lifted
// coefficient count one. 0, 1001 or the failing status of a public entry
// (negated: reported already); after a failure the cut is as it was. The
// sub-MIP solves and the seconds of the lifting go to env->stats
// (liftsolves, liftseconds).
int cut_lift_by_submip(vntenv *env, const char *ctype, const double *lb, const double *ub, int32_t *nz, double *b,
                       double beta, int32_t *idx, double *val, int32_t srclen, const int32_t *srcidx,
                       const double *srcval, int32_t *changes, int32_t *aux = nullptr);
