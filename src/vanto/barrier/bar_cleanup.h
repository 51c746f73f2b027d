// The clean-up at the end of an LP barrier run whose point is not accurate
// enough: columns close to a finite bound are moved onto it when that does
// not raise the objective and the row slacks can absorb the change.
#pragma once

struct vntenv;
struct barwork;

// Changes the column values, the row slacks and the primal residual in
// place; the residuals must be those of the current point.
void bar_push_to_bounds(vntenv *env, barwork *work);
