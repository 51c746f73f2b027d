// Memory layer: every allocation of the library goes through here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

void *mem_alloc(size_t n);
void *mem_calloc(size_t count, size_t size);
void *mem_realloc(void *block, size_t n);
void mem_free_raw(void *block);
template <class T> inline void mem_free(T **pp) {
  if (pp && *pp) {
    mem_free_raw(const_cast<void *>(static_cast<const void *>(*pp)));
    *pp = nullptr;
  }
}
// An array of n elements of T, at least one so that null always means
// failure: null when the byte size does not fit or memory is short. The
// calloc form is zero-filled; the into forms store the array and say
// whether it was had.
template <class T> inline T *mem_alloc_n(int64_t n) {
  if (n > 0 && uint64_t(n) > (SIZE_MAX / 2) / sizeof(T)) return nullptr;
  return static_cast<T *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(T)));
}
template <class T> inline T *mem_calloc_n(int64_t n) {
  if (n > 0 && uint64_t(n) > (SIZE_MAX / 2) / sizeof(T)) return nullptr;
  return static_cast<T *>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(T)));
}
template <class T> inline bool mem_alloc_into(T **p, int64_t n) { return (*p = mem_alloc_n<T>(n)) != nullptr; }
template <class T> inline bool mem_calloc_into(T **p, int64_t n) { return (*p = mem_calloc_n<T>(n)) != nullptr; }
// Arrays of n elements into each of the pointers, in their order; false
// when one was not had (those after it are left as they were).
template <class... T> inline bool mem_alloc_each(int64_t n, T **...pp) { return (mem_alloc_into(pp, n) && ...); }
// Frees each of the blocks and sets each pointer to null (the free lists
// of records).
template <class... T> inline void mem_free_each(T **...pp) { (mem_free(pp), ...); }

// An array of the memory layer freed when it goes out of scope, used as
// its pointer; null when memory is short. The second constructor argument
// zero-fills it.
template <class T> struct mem_array {
  T *p = nullptr;
  mem_array() = default;
  explicit mem_array(int64_t n, bool zero = false) : p(zero ? mem_calloc_n<T>(n) : mem_alloc_n<T>(n)) {}
  mem_array(const mem_array &) = delete;
  mem_array &operator=(const mem_array &) = delete;
  ~mem_array() { mem_free(&p); }
  // Replaces the array by one of n elements, zero-filled by zeroed; false
  // when memory is short.
  bool make(int64_t n) {
    mem_free(&p);
    return mem_alloc_into(&p, n);
  }
  bool zeroed(int64_t n) {
    mem_free(&p);
    return mem_calloc_into(&p, n);
  }
  operator T *() const { return p; }
};

void mem_thread_cache_release();
void mem_release_all();

// Sums (size, count) pairs, each product raised to a multiple of 16.
// Returns 1 and the sum, or 0 and all-ones when the sum does not fit.
struct mem_pair {
  uint64_t size;
  uint64_t count;
};
int mem_sum_sizes(uint64_t *out, std::initializer_list<mem_pair> pairs);

int mem_widen_ints(int64_t **out, const int32_t *src, int64_t n);
int mem_widen_ints_into(int64_t **out, const int32_t *src, int64_t m, int64_t n, int alloc);
void mem_free_wide(int64_t **pp);
int mem_narrow_longs(int64_t **pp, int32_t *dst, int64_t n);
int util_long_to_int(int64_t v, int32_t *out);

// Test seam: makes the k-th allocation from now (1-based) fail; 0 disarms.
// Allocations are counted process-wide while armed.
void mem_test_fail_at(int64_t k);
// Number of allocations made since the seam was last armed.
int64_t mem_test_alloc_count();
