// The members of the sorting family, each one instantiation of the template
// below (key type, direct or index access, direction, companion arrays).
#include "base/util_sort.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "base/mem.h"

namespace {

constexpr bool ASC = false;
constexpr bool DESC = true;

// Comparison of two key values; descending order swaps the operands.
template <bool Desc, class K> inline bool sort_gt(const K &a, const K &b) { return Desc ? b > a : a > b; }
template <bool Desc, class K> inline bool sort_ge(const K &a, const K &b) { return Desc ? b >= a : a >= b; }

// Work charged for n entries: w per entry plus one, from 4 entries on.
inline void sort_charge(detclock *clock, int64_t n, uint64_t w) {
  if (n >= 4) detclock_charge(clock, w * uint64_t(n) + 1);
}

// Direct sort of key[] with companions that follow every exchange.
template <bool Desc, class K, class... C> void sort_direct(int64_t n, K *key, detclock *clock, C *...comp) {
  util_sort_steps(
      n, [&](int64_t i, int64_t j) { return sort_gt<Desc>(key[i], key[j]); },
      [&](int64_t i, int64_t j) { return sort_ge<Desc>(key[i], key[j]); },
      [&](int64_t i, int64_t j) {
        std::swap(key[i], key[j]);
        (std::swap(comp[i], comp[j]), ...);
      });
  sort_charge(clock, n, 2);
}

// Index sort: idx[] is reordered by the keys its entries point to. From
// PAIRED_FROM entries on the keys are copied beside their indices first, so
// that the steps compare and exchange adjacent pairs instead of reading
// key[] at scattered places; the steps and so the order are the same either
// way (also when the copy's memory is short and the sort reads key[]).
constexpr int64_t PAIRED_FROM = 32;

template <class K, class I> struct keyed {
  K key;
  I idx;
};

// Bits of a double that order as the values do (for values that are not
// NaN; -0 below +0).
inline uint64_t order_bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b >> 63) ? ~b : b | (uint64_t(1) << 63);
}

// Ascending double keys that are all distinct (no two equal, +0 and -0
// counting as equal, no NaN) have one sorted order, the one the steps give:
// such keys are sorted by a radix sort of their bits, whose passes take no
// branch on the keys (the steps' comparisons are about half mispredicted).
// Returns false, w untouched, when two keys are equal, a key is NaN or
// memory is short; the steps then decide the order of the equal keys.
template <class I> bool sort_distinct(int64_t n, keyed<double, I> *w) {
  // Distinctness first, by a set of the keys' bits (the zeros apart): it
  // stops at the first repeat, so keys with many repeats cost little.
  if (n > INT32_MAX) return false;  // the counts below are 32-bit
  int shift = 64;
  int64_t size = 1;
  while (size < 2 * n) size <<= 1, --shift;
  mem_array<uint64_t> set(size, true);
  if (!set) return false;
  bool zero = false;
  for (int64_t i = 0; i < n; ++i) {
    const double v = w[i].key;
    if (v != v) return false;
    if (v == 0.0) {
      if (zero) return false;
      zero = true;
      continue;
    }
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    for (uint64_t h = (b * 0x9e3779b97f4a7c15ULL) >> shift;; h = (h + 1) & uint64_t(size - 1)) {
      if (set[h] == b) return false;
      if (set[h] == 0) {
        set[h] = b;
        break;
      }
    }
  }
  // Least significant byte first; a byte that every key shares is passed.
  mem_array<keyed<double, I>> other(n);
  if (!other) return false;
  uint32_t count[8][256];
  std::memset(count, 0, sizeof count);
  for (int64_t i = 0; i < n; ++i) {
    const uint64_t b = order_bits(w[i].key);
    for (int d = 0; d < 8; ++d) ++count[d][(b >> (8 * d)) & 255];
  }
  keyed<double, I> *from = w, *to = other;
  const uint64_t first = order_bits(w[0].key);
  for (int d = 0; d < 8; ++d) {
    uint32_t *c = count[d];
    if (c[(first >> (8 * d)) & 255] == uint32_t(n)) continue;
    uint32_t at = 0;
    for (int k = 0; k < 256; ++k) {
      const uint32_t m = c[k];
      c[k] = at;
      at += m;
    }
    for (int64_t i = 0; i < n; ++i) to[c[(order_bits(from[i].key) >> (8 * d)) & 255]++] = from[i];
    std::swap(from, to);
  }
  if (from != w) std::memcpy(static_cast<void *>(w), from, sizeof(keyed<double, I>) * size_t(n));
  return true;
}

template <bool Desc, class K, class I> void sort_index(int64_t n, const K *key, I *idx, detclock *clock) {
  sort_charge(clock, n, 4);
  if (n >= PAIRED_FROM) {
    if (mem_array<keyed<K, I>> pair{n}; pair) {
      keyed<K, I> *w = pair;
      for (int64_t i = 0; i < n; ++i) w[i] = {key[idx[i]], idx[i]};
      if constexpr (!Desc && std::is_same_v<K, double>) {
        if (sort_distinct(n, w)) {
          for (int64_t i = 0; i < n; ++i) idx[i] = w[i].idx;
          return;
        }
      }
      util_sort_steps_held(
          n, w, [](const keyed<K, I> &a, const keyed<K, I> &b) { return sort_gt<Desc>(a.key, b.key); },
          [](const keyed<K, I> &a, const keyed<K, I> &b) { return sort_ge<Desc>(a.key, b.key); });
      for (int64_t i = 0; i < n; ++i) idx[i] = w[i].idx;
      return;
    }
  }
  util_sort_steps(
      n, [&](int64_t i, int64_t j) { return sort_gt<Desc>(key[idx[i]], key[idx[j]]); },
      [&](int64_t i, int64_t j) { return sort_ge<Desc>(key[idx[i]], key[idx[j]]); },
      [&](int64_t i, int64_t j) { std::swap(idx[i], idx[j]); });
}

}  // namespace

void util_sort_int(int64_t n, int32_t *key, detclock *clock) { sort_direct<ASC>(n, key, clock); }
void util_sort_long(int64_t n, int64_t *key, detclock *clock) { sort_direct<ASC>(n, key, clock); }
void util_sort_double(int64_t n, double *key, detclock *clock) { sort_direct<ASC>(n, key, clock); }
void util_sort_double_desc(int64_t n, double *key, detclock *clock) { sort_direct<DESC>(n, key, clock); }
void util_sort_int_with_int(int64_t n, int32_t *key, int32_t *a, detclock *clock) {
  sort_direct<ASC>(n, key, clock, a);
}
void util_sort_int_with_long(int64_t n, int32_t *key, int64_t *a, detclock *clock) {
  sort_direct<ASC>(n, key, clock, a);
}
void util_sort_int_with_int_double(int64_t n, int32_t *key, int32_t *a, double *b, detclock *clock) {
  sort_direct<ASC>(n, key, clock, a, b);
}
void util_sort_double_with_int(int64_t n, double *key, int32_t *a, detclock *clock) {
  sort_direct<ASC>(n, key, clock, a);
}
void util_sort_double_with_double(int64_t n, double *key, double *a, detclock *clock) {
  sort_direct<ASC>(n, key, clock, a);
}
void util_sort_double_with_int_int_double(int64_t n, double *key, int32_t *a, int32_t *b, double *c, detclock *clock) {
  sort_direct<ASC>(n, key, clock, a, b, c);
}
void util_sort_double_desc_with_int(int64_t n, double *key, int32_t *a, detclock *clock) {
  sort_direct<DESC>(n, key, clock, a);
}
void util_sort_double_desc_with_int_double(int64_t n, double *key, int32_t *a, double *b, detclock *clock) {
  sort_direct<DESC>(n, key, clock, a, b);
}

void util_sort_pairs(int64_t n, int32_t *key, int32_t *second, int64_t *a, detclock *clock) {
  util_sort_steps(
      n, [&](int64_t i, int64_t j) { return key[i] > key[j] || (key[i] == key[j] && second[i] > second[j]); },
      [&](int64_t i, int64_t j) { return key[i] > key[j] || (key[i] == key[j] && second[i] >= second[j]); },
      [&](int64_t i, int64_t j) {
        std::swap(key[i], key[j]);
        std::swap(second[i], second[j]);
        std::swap(a[i], a[j]);
      });
  sort_charge(clock, n, 2);
}

void util_sort_index_by_int(int64_t n, const int32_t *key, int32_t *idx, detclock *clock) {
  sort_index<ASC>(n, key, idx, clock);
}
void util_sort_index64_by_int(int64_t n, const int32_t *key, int64_t *idx, detclock *clock) {
  sort_index<ASC>(n, key, idx, clock);
}
void util_sort_index_by_long(int64_t n, const int64_t *key, int32_t *idx, detclock *clock) {
  sort_index<ASC>(n, key, idx, clock);
}
void util_sort_index_by_double(int64_t n, const double *key, int32_t *idx, detclock *clock) {
  sort_index<ASC>(n, key, idx, clock);
}
void util_sort_index64_by_double(int64_t n, const double *key, int64_t *idx, detclock *clock) {
  sort_index<ASC>(n, key, idx, clock);
}
void util_sort_index_by_double_desc(int64_t n, const double *key, int32_t *idx, detclock *clock) {
  sort_index<DESC>(n, key, idx, clock);
}
