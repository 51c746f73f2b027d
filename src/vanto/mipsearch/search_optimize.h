// The MIP optimizer behind VNTmipopt (plain branch and bound).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// The body of VNTmipopt: 0 with the problem's MIP solution status set, a
// positive error code not yet reported, or a negated error code already
// reported.
int mip_optimize(vntenv *env, vntlp *lp);
// 1 for the statuses that prove the result (101, 103, 115, 118, 119).
int mip_status_is_final(int status);
// 0 when every column's bounds admit a value of its type, else 9022 at the
// first failing column (with a warning naming it unless MIPDISPLAY is 0).
int mip_check_bounds(vntenv *env, vntlp *lp);
// Turns the end s of a search (0, a stop status or an error code) into the
// MIP status *status given whether an incumbent exists and the open nodes
// left; returns s when it is an error code, else 0.
int mip_search_end_status(int s, bool incumbent, int64_t open, int *status);

// Whether lp has a quadratic objective or constraint that is not convex and
// whose quadratic columns are all binary, with VNT_PARAM_QPMAKEPSDIND 1:
// the linearised road repairs it on its copy.
bool mip_binary_nonconvex(vntenv *env, vntlp *lp);
// Whether lp has a quadratic objective beside quadratic constraints.
bool mip_quadratic_objective_with_qconstrs(vntenv *env, vntlp *lp);
