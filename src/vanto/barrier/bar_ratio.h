// Step lengths of the barrier: the largest primal and dual steps, up to
// 1.05, that keep every bounded quantity nonnegative; in the homogeneous
// form also τ and κ, with the longer step cut back to the shorter one when
// it would raise the gap; equal steps with a diagonal Q.
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;

// The ratio tests over columns [cf, ce) and rows [rf, re), starting from
// *ap and *ad (1.05 for a whole run); serial, no charge beyond *ticks.
void bar_step_range(const barwork *work, int32_t cf, int32_t ce, int32_t rf, int32_t re, double *ap, double *ad,
                    uint64_t *ticks);
// Writes the steps into *ap, *ad and the iterate's alphap, alphad. 0, or
// the status of a team run (the outputs are not written then).
int bar_step_lengths(vntenv *env, barwork *work, double *ap, double *ad);
