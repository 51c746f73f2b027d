// Column types: the bodies of VNTchgctype and VNTcopyctype without the API
// frame (the problem-type changes are genc/genc_probtype.h).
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
