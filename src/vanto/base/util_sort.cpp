// The members of the sorting family, each one instantiation of the template
// below (key type, direct or index access, direction, companion arrays).
#include "base/util_sort.h"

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

template <bool Desc, class K, class I> void sort_index(int64_t n, const K *key, I *idx, detclock *clock) {
  sort_charge(clock, n, 4);
  if (n >= PAIRED_FROM) {
    if (mem_array<keyed<K, I>> pair{n}; pair) {
      keyed<K, I> *w = pair;
      for (int64_t i = 0; i < n; ++i) w[i] = {key[idx[i]], idx[i]};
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
