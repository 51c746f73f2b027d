// Small allocation helpers of the problem object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/mem.h"

// A copy of the first `keep` elements of src in a new array of n elements.
template <class T> inline T *prob_alloc_copy(const T *src, int64_t keep, int64_t n) {
  T *p = mem_alloc_n<T>(n);
  if (p && src && keep > 0) std::memcpy(p, src, size_t(keep) * sizeof(T));
  return p;
}
