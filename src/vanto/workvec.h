// Sparse work vectors of the simplex engine: a dense value array with an
// optional list of the positions that may be nonzero (`workvec`), and a
// compact list of (index, value) pairs (`packedvec`).
#pragma once
#include <cstdint>

#include "detclock.h"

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
int64_t spx_workvec_size(int n);
int64_t spx_workvec_size_ld(int n);

int spx_workvec_create(workvec *v, int n);
void spx_workvec_attach(workvec *v, void *block, int n);
int spx_workvec_free(workvec *v);
// Zeroes the values and empties the list (through the list when it is short).
void spx_workvec_clear(workvec *v, detclock *clock);
inline void spx_workvec_append(workvec *v, int pos, double value) {
  v->val[pos] = value;
  v->ind[v->count++] = pos;
}

int spx_pvec_create(packedvec *v, int n);
void spx_pvec_attach(packedvec *v, void *block, int n);
void spx_pvec_free(packedvec *v);
inline void spx_pvec_clear(packedvec *v) { v->len = 0; }
inline void spx_pvec_append(packedvec *v, int index, double value) {
  v->ind[v->len] = index;
  v->val[v->len++] = value;
}
inline void spx_pvec_set_unit(packedvec *v, int index) {
  v->len = 1;
  v->ind[0] = index;
  v->val[0] = 1.0;
}
