// Activity bounds of a row over column bounds. This is the row-activity
// service of node inference, built here with the part the cut code needs;
// node inference completes it with its own callers.
#pragma once
#include <cstdint>

struct detclock;

// Minimum activity of sum val[k] x[idx[k]] over [lb, ub] (with `negate`
// set, of the negated row: minus the maximum activity). *sum receives the
// sum of the finite contributions, *ninf the number of infinite ones (a
// bound of magnitude 1e20 or more); counting stops at the second infinite
// contribution, the sum then covers the entries before it.
void mipbr_row_min_activity(int32_t count, const int32_t *idx, const double *val, const double *lb,
                            const double *ub, int negate, double *sum, int32_t *ninf, detclock *clock);
