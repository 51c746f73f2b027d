// The branch callback of the MIP search (mipext_branch.cpp).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipchild;

// The branch callback at a node whose branching the search has prepared:
// the *nch children of (*children, capacity *cap) are shown to the user,
// who may keep them, replace them by children of its own (the array then
// holds those, grown when needed) or leave the node without children
// (*nch 0). Nothing without a branch callback in the search context. 0,
// 113, 114, 1006, 1001 or the callback's error code.
int mipext_branch_callback(vntenv *env, vntlp *lp, vntlp *nodelp, mipchild **children, int32_t *cap, int32_t *nch);
