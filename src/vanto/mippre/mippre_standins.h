// MIP presolve reductions that the driver calls at their places and that
// report "no change" until they are built: each returns 0.
#pragma once
#include <cstdint>

struct vntenv;
struct presolvestate;

int mippre_sparsify_with_fill(vntenv *env, presolvestate *ps);
