// The parts of a problem that the general-constraint layer carries through
// a random permutation of the columns (the problem's permute hooks): the
// general constraints, indicator constraints, SOS sets, quadratic parts,
// user cuts and lazy constraints.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Takes the parts off lp with column j renamed newindex[j] into *saved:
// 0, 1001, or -1 when lp holds parts that cannot be carried.
int genc_permute_save_parts(vntenv *env, vntlp *lp, const int32_t *newindex, void **saved);
// Gives the saved parts to the permuted problem and frees them (lp null:
// frees only).
int genc_permute_load_parts(vntenv *env, vntlp *lp, void *saved);
