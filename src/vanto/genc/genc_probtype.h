// Problem-type changes and the fixed problem of a MIP: the bodies of
// VNTchgprobtype and VNTchgprobtypesolnpool without the API frame. They sit
// beside the general constraints because the fixed problem of a MIP holds
// the linearisation of its general constraints at the point.
#pragma once

struct vntenv;
struct vntlp;

// VNTchgprobtype without the API frame; x is the point of a fixed build
// (null: the incumbent).
int mip_chgprobtype_at(vntenv *env, vntlp *lp, int type, const double *x);
// Builds the fixed problem of a MILP or MIQP (also of one already of the
// fixed type) at x over the problem's columns, or at the incumbent when x is
// null (1217 without one, 3023 without its values), and sets the fixed type.
// The non-continuous columns are fixed at their values, continuous SOS
// members at zero; lazy constraints tight or violated at the point become
// rows; general constraints enter as their linearisation at the point
// (genc_linearize_fixed). On failure there is no fixed problem and the type
// is unchanged.
int mip_build_fixed_problem(vntenv *env, vntlp *lp, const double *x);
// Drops the MIP data of a problem: presolve record, fixed and working
// problems, the holder, the semi-continuous lower bounds and the model parts.
void mip_drop_mip(vntenv *env, vntlp *lp);
