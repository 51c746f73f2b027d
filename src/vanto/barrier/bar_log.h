// The barrier's iteration log on the results channel under
// VNT_PARAM_BARDISPLAY. Printing runs on the dummy tick clock, so a run
// counts the same ticks whatever the display level.
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;

// The line of iteration k with the values of the last measure (and, for
// k = 0, the header before it). Objectives are shown with the objective
// constant; the homogeneous form adds the column τ / κ / ρ0.
void bar_log_iteration(vntenv *env, barwork *work, int64_t k);
// The line "  *  " of the point just brought back from the best-iterate
// store, in the columns of the iteration lines.
void bar_log_restored_iterate(vntenv *env, barwork *work);
