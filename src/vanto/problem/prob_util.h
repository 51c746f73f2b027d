// Small allocation helpers of the problem object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/mem.h"

// An array of n elements (at least one), or null when n is negative, the byte
// size does not fit, or memory is short.
template <class T> inline T *prob_alloc_n(int64_t n) {
  if (n < 0 || uint64_t(n) > (SIZE_MAX / 2) / sizeof(T)) return nullptr;
  return static_cast<T *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(T)));
}

// The same zero-filled.
template <class T> inline T *prob_calloc_n(int64_t n) {
  if (n < 0 || uint64_t(n) > (SIZE_MAX / 2) / sizeof(T)) return nullptr;
  return static_cast<T *>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(T)));
}

// A copy of the first `keep` elements of src in a new array of n elements.
template <class T> inline T *prob_alloc_copy(const T *src, int64_t keep, int64_t n) {
  T *p = prob_alloc_n<T>(n);
  if (p && src && keep > 0) std::memcpy(p, src, size_t(keep) * sizeof(T));
  return p;
}
