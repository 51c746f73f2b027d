// Memory layer on the system allocator. glibc's malloc returns blocks aligned
// to 16 bytes on x86-64, which is what the record layouts rely on. The system
// allocator keeps no per-thread cache that we could drop, so releasing the
// thread cache and the process pool are no-ops.
#include "base/mem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// The allocation-failure test seam (mem_test_fail_at): the allocator has no
// record to hold it, so it is process-wide; zero in every run but the tests
// that arm it, where it changes nothing.
std::atomic<int64_t> g_fail_at{0};
std::atomic<int64_t> g_count{0};

bool mem_seam_fails() {
  int64_t k = g_fail_at.load(std::memory_order_relaxed);
  if (k <= 0) return false;
  int64_t c = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
  return c == k;
}
}  // namespace

void mem_test_fail_at(int64_t k) {
  g_count.store(0);
  g_fail_at.store(k);
}
int64_t mem_test_alloc_count() { return g_count.load(); }

void *mem_alloc(size_t n) {
  if (mem_seam_fails()) return nullptr;
  return std::malloc(n ? n : 1);
}

void *mem_calloc(size_t count, size_t size) {
  if (mem_seam_fails()) return nullptr;
  if (count == 0 || size == 0) return std::calloc(1, 1);
  return std::calloc(count, size);
}

void *mem_realloc(void *block, size_t n) {
  if (mem_seam_fails()) return nullptr;
  return std::realloc(block, n ? n : 1);
}

void mem_free_raw(void *block) {
  if (block) std::free(block);
}

void mem_thread_cache_release() {}

void mem_release_all() {
  void *p = mem_alloc(1);
  mem_free(&p);
}

int mem_sum_sizes(uint64_t *out, std::initializer_list<mem_pair> pairs) {
  uint64_t sum = 0;
  int ok = 1;
  for (const mem_pair &p : pairs) {
    uint64_t s = p.size, c = p.count;
    if (s == 0 || c > (UINT64_MAX - 16) / s) {
      ok = 0;
      break;
    }
    uint64_t g = s * c;
    g = (g + 15) & ~uint64_t(15);
    if (g > UINT64_MAX - sum) {
      ok = 0;
      break;
    }
    sum += g;
  }
  *out = ok ? sum : UINT64_MAX;
  return ok;
}

int mem_widen_ints(int64_t **out, const int32_t *src, int64_t n) {
  uint64_t bytes;
  if (!mem_sum_sizes(&bytes, {{8, uint64_t(n < 0 ? 0 : n)}})) {
    *out = nullptr;
    return VNTERR_NO_MEMORY;
  }
  int64_t *p = static_cast<int64_t *>(mem_alloc(bytes ? bytes : 1));
  if (!p) {
    *out = nullptr;
    return VNTERR_NO_MEMORY;
  }
  for (int64_t i = 0; i < n; ++i) p[i] = src[i];
  *out = p;
  return 0;
}

int mem_widen_ints_into(int64_t **out, const int32_t *src, int64_t m, int64_t n, int alloc) {
  if (m < 0) return 0;
  if (alloc) {
    uint64_t bytes;
    if (!mem_sum_sizes(&bytes, {{8, uint64_t(m)}})) return VNTERR_NO_MEMORY;
    int64_t *p = static_cast<int64_t *>(mem_alloc(bytes ? bytes : 1));
    if (!p) return VNTERR_NO_MEMORY;
    *out = p;
  }
  for (int64_t i = 0; i < n; ++i) (*out)[i] = src[i];
  return 0;
}

void mem_free_wide(int64_t **pp) { mem_free(pp); }

int util_long_to_int(int64_t v, int32_t *out) {
  if (v > INT32_MAX) {
    *out = INT32_MAX;
    return VNTERR_OVERFLOW;
  }
  if (v < INT32_MIN) {
    *out = INT32_MIN;
    return VNTERR_OVERFLOW;
  }
  *out = int32_t(v);
  return 0;
}

int mem_narrow_longs(int64_t **pp, int32_t *dst, int64_t n) {
  int status = 0;
  const int64_t *src = *pp;
  for (int64_t i = 0; i < n; ++i) {
    if (util_long_to_int(src[i], &dst[i])) status = VNTERR_OVERFLOW;
  }
  mem_free(pp);
  return status;
}
