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
// The same for the cone barrier's view (view kind 2 with its cone lists):
// a cone's head column counts with the merged pattern of its cone, which it
// brings into every row its cone meets; the other columns count with their
// own. The record is always of kind 2 (rank-one updates); the members of a
// cone whose head stays in the factor are never dense (the cone's block is
// in the factor through its head). The detection runs only when hidden
// parameter 3015 is not 1 and VNT_PARAM_BARCOLNZ is set or the view has
// 100 rows or more; otherwise every cone head is dense
// (bar_dense_cone_heads): the product form keeps the accuracy on the
// ill-conditioned end of a run that an explicitly formed block of a small
// problem's cone loses. 0 or 1001.
int bar_dense_find_cones(vntenv *env, barwork *work);
// Every cone head of the view dense, nothing else. 0 or 1001.
int bar_dense_cone_heads(vntenv *env, barwork *work);
// Allocates and attaches the dense-column record; 0 or 1001 (nothing
// attached then).
int bar_densecols_create(barwork *work, int kind, int32_t count, int64_t nnz, detclock *clock);
