// Sorting family: in-place, deterministic sorts over int, long and double
// keys, direct or through an index array, with companion arrays that move
// along with the keys. All members run the same steps (explicit exchanges up
// to 3 entries, Shell sort below 500, heap sort from 500), so the order in
// which equal keys end up is fixed and reproducible. (The ascending index
// sorts by double keys of 32 entries and more sort keys that are all
// distinct by a radix sort instead: their sorted order is the only one.)
#pragma once
#include <cstdint>
#include <utility>

#include "base/util_detclock.h"

// The common steps. `gt(i, j)` is "position i > position j", `ge(i, j)` is
// "position i >= position j" and `swap(i, j)` exchanges two positions.
template <class Gt, class Ge, class Swap> void util_sort_steps(int64_t n, Gt &&gt, Ge &&ge, Swap &&swap) {
  if (n < 2) return;
  if (n == 2) {
    if (gt(0, 1)) swap(0, 1);
    return;
  }
  if (n == 3) {
    if (gt(0, 1)) swap(0, 1);
    if (gt(1, 2)) {
      swap(1, 2);
      if (gt(0, 1)) swap(0, 1);
    }
    return;
  }
  if (n < 500) {
    for (int64_t h = n / 2; h > 0; h /= 2) {
      for (int64_t i = 0; i < n - h; i++) {
        for (int64_t j = i, k = i + h; j >= 0 && gt(j, k); k = j, j -= h) swap(j, k);
      }
    }
    return;
  }
  // Heap sort; the children of position p are 2p and 2p + 1.
  auto sift = [&](int64_t p, int64_t e) {
    for (int64_t c = 2 * p; c <= e; c *= 2) {
      if (c != e && !gt(c, c + 1)) c++;
      // c == p only for the root compared with itself; with a key that is
      // not even equal to itself (NaN) the exchange would repeat forever.
      if (c == p || ge(p, c)) break;
      swap(p, c);
      p = c;
    }
  };
  int64_t e = n - 1;
  for (int64_t p = n / 2; p >= 0; p--) sift(p, e);
  while (e > 0) {
    swap(0, e);
    e--;
    sift(0, e);
  }
}

// The same steps on an array of elements, with the element that moves held
// aside instead of exchanged at each step: the same comparisons in the same
// order and so the same result, with one write per step instead of two.
// `gt(a, b)` is "a > b" and `ge(a, b)` is "a >= b" for two elements.
template <class T, class Gt, class Ge> void util_sort_steps_held(int64_t n, T *a, Gt &&gt, Ge &&ge) {
  if (n < 4) {
    util_sort_steps(
        n, [&](int64_t i, int64_t j) { return gt(a[i], a[j]); }, [&](int64_t i, int64_t j) { return ge(a[i], a[j]); },
        [&](int64_t i, int64_t j) { std::swap(a[i], a[j]); });
    return;
  }
  if (n < 500) {
    // Each exchange moves the element that started at i + h one gap down.
    for (int64_t h = n / 2; h > 0; h /= 2) {
      for (int64_t i = 0; i < n - h; i++) {
        if (!gt(a[i], a[i + h])) continue;
        const T x = a[i + h];
        int64_t k = i + h, j = i;
        do {
          a[k] = a[j];
          k = j;
          j -= h;
        } while (j >= 0 && gt(a[j], x));
        a[k] = x;
      }
    }
    return;
  }
  // Each sift moves the element that started at p down; where the steps
  // read position p they read it.
  auto sift = [&](int64_t p, int64_t e) {
    const T x = a[p];
    for (int64_t c = 2 * p; c <= e; c *= 2) {
      if (c != e && !gt(c == p ? x : a[c], a[c + 1])) c++;
      if (c == p || ge(x, a[c])) break;
      a[p] = a[c];
      p = c;
    }
    a[p] = x;
  };
  int64_t e = n - 1;
  for (int64_t p = n / 2; p >= 0; p--) sift(p, e);
  while (e > 0) {
    std::swap(a[0], a[e]);
    e--;
    sift(0, e);
  }
}

void util_sort_int(int64_t n, int32_t *key, detclock *clock);
void util_sort_long(int64_t n, int64_t *key, detclock *clock);
void util_sort_double(int64_t n, double *key, detclock *clock);
void util_sort_double_desc(int64_t n, double *key, detclock *clock);
void util_sort_int_with_int(int64_t n, int32_t *key, int32_t *a, detclock *clock);
void util_sort_int_with_long(int64_t n, int32_t *key, int64_t *a, detclock *clock);
void util_sort_int_with_int_double(int64_t n, int32_t *key, int32_t *a, double *b, detclock *clock);
// Ascending by (key, second); ties of both keep the order the steps give.
void util_sort_pairs(int64_t n, int32_t *key, int32_t *second, int64_t *a, detclock *clock);
void util_sort_double_with_int(int64_t n, double *key, int32_t *a, detclock *clock);
void util_sort_double_with_double(int64_t n, double *key, double *a, detclock *clock);
void util_sort_double_with_int_int_double(int64_t n, double *key, int32_t *a, int32_t *b, double *c, detclock *clock);
void util_sort_double_desc_with_int(int64_t n, double *key, int32_t *a, detclock *clock);
void util_sort_double_desc_with_int_double(int64_t n, double *key, int32_t *a, double *b, detclock *clock);
// Index routines: reorder idx so that key[idx[0]], key[idx[1]], ... are in
// order; the keys are only read.
void util_sort_index_by_int(int64_t n, const int32_t *key, int32_t *idx, detclock *clock);
void util_sort_index64_by_int(int64_t n, const int32_t *key, int64_t *idx, detclock *clock);
void util_sort_index_by_long(int64_t n, const int64_t *key, int32_t *idx, detclock *clock);
void util_sort_index_by_double(int64_t n, const double *key, int32_t *idx, detclock *clock);
void util_sort_index64_by_double(int64_t n, const double *key, int64_t *idx, detclock *clock);
void util_sort_index_by_double_desc(int64_t n, const double *key, int32_t *idx, detclock *clock);
