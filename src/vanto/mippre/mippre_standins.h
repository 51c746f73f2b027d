// MIP presolve reductions that the driver calls at their places and that
// report "no change" until they are built: each returns 0 (or, for the
// singleton-column step, the count -1 that stops the driver calling it).
#pragma once
#include <cstdint>

struct vntenv;
struct presolvestate;

int mippre_reduce_coefficients_lp(vntenv *env, presolvestate *ps);
int mippre_sparsify_with_fill(vntenv *env, presolvestate *ps);
int mippre_singleton_column_duals(vntenv *env, presolvestate *ps, int64_t *count);
int mippre_hydraulic_lifting(vntenv *env, presolvestate *ps);
