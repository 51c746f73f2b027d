// Column types and problem-type changes: the bodies of VNTchgctype,
// VNTcopyctype and VNTchgprobtype without the API frame.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// VNTchgctype from the count test on: no handle checks, no refusal of fixed
// types, no report. Entries applied before a failure stay applied.
int mip_chgctype(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *indices, const char *types);
// Replaces the types of all (merged) columns; no lower-bound reset of
// columns that stop being 'S' or 'N'.
int mip_copyctype(vntenv *env, vntlp *lp, const char *types);
// VNTchgprobtype without the API frame; x is the point of a fixed build
// (null: the incumbent).
int mip_chgprobtype_at(vntenv *env, vntlp *lp, int type, const double *x);
// Builds the fixed problem of a MILP or MIQP (also of one already of the
// fixed type) at x over the problem's columns, or at the incumbent when x is
// null (1217 without one, 3023 without its values), and sets the fixed type.
// The non-continuous columns are fixed at their values, continuous SOS
// members at zero; lazy constraints tight or violated at the point become
// rows. On failure there is no fixed problem and the type is unchanged.
int mip_build_fixed_problem(vntenv *env, vntlp *lp, const double *x);
// General constraints of a MIP in its fixed problem: the general-constraint
// layer, which installs this step once while the library loads, copies the
// constraints of lp into the fixed problem fx (same columns), linearises
// them there in writer mode, extends the point x (lp's columns, grown to
// fx's) to the added columns and adds the linear constraints of the
// indicator constraints that are active at x as rows. 0 with nothing done
// when lp has no general constraints.
typedef int (*mip_fixed_linearizer)(vntenv *env, const vntlp *lp, vntlp *fx, double **x);
void mip_install_fixed_linearizer(mip_fixed_linearizer fn);
// Drops the MIP data of a problem: presolve record, fixed and working
// problems, the holder, the semi-continuous lower bounds and the model parts.
void mip_drop_mip(vntenv *env, vntlp *lp);
