// Dense columns: the columns kept out of A·Θ·A' and handled apart, either as
// a separate block of the factor (kind 1) or as outer-product updates
// (kind 2).
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;
struct detclock;

// Finds the dense columns of the work record's view (it needs the row-wise
// copy) and attaches the record as work->dense when there are any. The
// threshold is VNT_PARAM_BARCOLNZ when set, else the automatic choice (no
// dense columns below 100 rows). 0 or 1001.
int bar_dense_find(vntenv *env, barwork *work);
// Allocates and attaches the dense-column record; 0 or 1001 (nothing
// attached then).
int bar_densecols_create(barwork *work, int kind, int32_t count, int64_t nnz, detclock *clock);
