// Sparse work vectors of the simplex engine and the basis solves: a dense
// value array with an optional list of the positions that may be nonzero
// (`workvec`), and a compact list of (index, value) pairs (`packedvec`),
// with their storage and the walks that charge their work to a clock.
#pragma once
#include <cstdint>

#include "base/util_detclock.h"

struct workvec {
  int dim;    // slots of the value array
  int count;  // listed positions; -1 = the list is not valid, only values count
  int *ind;   // listed positions, capacity dim
  double *val;
};

// Value type V is double for every caller-facing vector; the factor's
// spike buffers carry the factor's own value type in the same layout.
template <class V> struct packedvec_t {
  int len;
  int *ind;
  V *val;
};
using packedvec = packedvec_t<double>;

// Bytes of a block that holds n entries (index array, then values).
int64_t util_workvec_size(int n);
int64_t util_workvec_size_ld(int n);

int util_workvec_create(workvec *v, int n);
void util_workvec_attach(workvec *v, void *block, int n);
int util_workvec_free(workvec *v);
// Zeroes the values and empties the list (through the list when it is short).
void util_workvec_clear(workvec *v, detclock *clock);
inline void util_workvec_append(workvec *v, int pos, double value) {
  v->val[pos] = value;
  v->ind[v->count++] = pos;
}

int util_pvec_create(packedvec *v, int n);
void util_pvec_attach(packedvec *v, void *block, int n);
void util_pvec_free(packedvec *v);
inline void util_pvec_clear(packedvec *v) { v->len = 0; }
inline void util_pvec_append(packedvec *v, int index, double value) {
  v->ind[v->len] = index;
  v->val[v->len++] = value;
}
inline void util_pvec_set_unit(packedvec *v, int index) {
  v->len = 1;
  v->ind[0] = index;
  v->val[0] = 1.0;
}

// ---- work-vector walks ----
// Each chooses the walk over the list or over all slots by its own density
// rule (c = count, d = dimension, integer divisions) and charges its work.
int util_workvec_rebuild_index(workvec *v, detclock *clock);
int util_workvec_partition_marked(workvec *v, const int32_t *marker, detclock *clock);
double util_workvec_norm2sq(const workvec *v, detclock *clock);
double util_workvec_max_abs(const workvec *v, detclock *clock);
void util_workvec_axpy_dense(double *y, const workvec *v, detclock *clock, double a);
void util_workvec_add_to_dense(double *y, const workvec *v, detclock *clock);
void util_workvec_add_abs(double *y, const workvec *v, detclock *clock);
void util_workvec_copy_to_dense(double *y, const workvec *v, detclock *clock);
void util_workvec_scale(workvec *v, detclock *clock, double a);
double util_workvec_dot_dense(const workvec *v, const double *y, detclock *clock);

// ---- packed-vector operations ----
void util_pvec_copy(packedvec *dst, int count, const int32_t *ind, const double *val, detclock *clock);
inline void util_pvec_delete_at(packedvec *v, int k) {
  --v->len;
  v->ind[k] = v->ind[v->len];
  v->val[k] = v->val[v->len];
}
void util_pvec_delete_range(packedvec *v, int a, int b, detclock *clock);
void util_pvec_renumber(packedvec *v, const int32_t *map1, const int32_t *map2, detclock *clock);
double util_pvec_drop_small(packedvec *v, detclock *clock, double t);
void util_pvec_add_to_dense(double *y, const packedvec *v, detclock *clock);
void util_pvec_axpy_dense(double *y, const packedvec *v, detclock *clock, double a);
void util_pvec_axpy_ld(long double *y, const packedvec *v, detclock *clock, double a);
void util_pvec_scatter_dense(double *y, const packedvec *v, detclock *clock);
void util_pvec_gather_dense(packedvec *v, const double *x, int n, detclock *clock);
void util_pvec_scale(packedvec *v, detclock *clock, double a);
double util_pvec_norm2sq(const packedvec *v, detclock *clock);
double util_pvec_dot_dense(const packedvec *v, const double *y, detclock *clock);
double util_pvec_max_abs(const packedvec *v, detclock *clock);
double util_pvec_max_abs_ld(const packedvec_t<long double> *v, detclock *clock);
int util_pvec_max_index(const packedvec *v, detclock *clock);
