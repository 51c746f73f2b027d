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
// Drops the MIP data of a problem: presolve record, fixed and working
// problems, the holder, the semi-continuous lower bounds and the model parts.
void mip_drop_mip(vntenv *env, vntlp *lp);
