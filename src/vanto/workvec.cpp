// Sparse work vectors: storage and the clear that chooses its walk.
#include "workvec.h"

#include <cstring>

#include "mem.h"

namespace {
// Rounds up to a multiple of 16: 0 stays 0, 1 gives 16 and 20 gives 32.
inline int64_t round16(int64_t n) { return (n + 15) / 16 * 16; }
}  // namespace

// Must match the layout of the attach functions: for n = 5, 32 bytes of indices and 48 of values
// make 80.
int64_t spx_workvec_size(int n) { return round16(4 * int64_t(n)) + round16(8 * int64_t(n)); }
int64_t spx_workvec_size_ld(int n) { return round16(4 * int64_t(n)) + 16 * int64_t(n); }

// Values start at zero and the list empty, so the pair is consistent at once; the index array is
// left unset.
int spx_workvec_create(workvec *v, int n) {
  v->dim = 0;
  v->count = 0;
  v->ind = nullptr;
  v->val = nullptr;
  if (n < 0) return 1001;
  // At least one slot is allocated, so n = 0 still yields real pointers.
  size_t k = n > 0 ? size_t(n) : 1;
  v->ind = static_cast<int *>(mem_alloc(k * sizeof(int)));
  v->val = static_cast<double *>(mem_calloc(k, sizeof(double)));
  if (!v->ind || !v->val) {
    mem_free(&v->val);
    mem_free(&v->ind);
    return 1001;
  }
  v->dim = n;
  return 0;
}

void spx_workvec_attach(workvec *v, void *block, int n) {
  char *b = static_cast<char *>(block);
  v->ind = b ? reinterpret_cast<int *>(b) : nullptr;
  v->val = b ? reinterpret_cast<double *>(b + round16(4 * int64_t(n))) : nullptr;
  v->dim = n;
  // The block's content is unknown, so the list is marked invalid and the first clear wipes the
  // whole array.
  v->count = -1;
}

int spx_workvec_free(workvec *v) {
  mem_free(&v->val);
  mem_free(&v->ind);
  v->dim = 0;
  v->count = 0;
  return 0;
}

void spx_workvec_clear(workvec *v, detclock *clock) {
  const int c = v->count, d = v->dim;
  if (c == 0) return;
  v->count = 0;
  // The short walk relies on the list naming each nonzero position. With dim 30, up to 9 entries
  // are cleared singly; 10 or more, or -1, take the memset.
  if (c >= 0 && c < d / 3) {
    for (int i = 0; i < c; ++i) v->val[v->ind[i]] = 0.0;
    detclock_charge(clock, 2 * uint64_t(c) + 1);
    return;
  }
  if (d > 0) std::memset(v->val, 0, size_t(d) * sizeof(double));
  detclock_charge(clock, d > 0 ? uint64_t(d) + 1 : 1);
}

int spx_pvec_create(packedvec *v, int n) {
  v->len = 0;
  v->ind = nullptr;
  v->val = nullptr;
  if (n < 0) return 1001;
  size_t k = n > 0 ? size_t(n) : 1;
  v->val = static_cast<double *>(mem_alloc(k * sizeof(double)));
  v->ind = static_cast<int *>(mem_alloc(k * sizeof(int)));
  if (!v->ind || !v->val) {
    mem_free(&v->val);
    mem_free(&v->ind);
    return 1001;
  }
  return 0;
}

void spx_pvec_attach(packedvec *v, void *block, int n) {
  char *b = static_cast<char *>(block);
  v->len = 0;
  v->ind = b ? reinterpret_cast<int *>(b) : nullptr;
  v->val = b ? reinterpret_cast<double *>(b + round16(4 * int64_t(n))) : nullptr;
}

void spx_pvec_free(packedvec *v) {
  if (!v) return;
  mem_free(&v->val);
  mem_free(&v->ind);
  v->len = 0;
}
