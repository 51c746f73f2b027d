// Columns of [A I] of a problem as packed vectors, on the sparse work
// vectors of base/util_workvec.h.
#pragma once
#include <cstdint>

#include "base/util_workvec.h"

struct detclock;
struct vntlp;

// ---- columns of [A I] ----
// View of column j (structural and range columns below the first slack,
// then slack and artificial columns) pointing into the problem data.
void spx_get_column(const vntlp *lp, int j, packedvec *view);
// out = -sum x_j column_j over rows, in order of first appearance; marker
// (by row) is all zero on entry and on return.
void spx_pvec_minus_a_times(const vntlp *lp, packedvec *out, const packedvec *x, int32_t *marker, detclock *clock);
