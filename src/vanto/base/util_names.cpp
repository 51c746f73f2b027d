/*
 * Makes default names of one letter and a number, and finds names through a sorted permutation.
 * Numbering first settles a start, either the caller's counter or the largest number found among
 * existing names, and then prints all new names into one block of equal-width slots. The counter
 * is handed back, so a later call can continue without scanning again. The lookup is a binary
 * search and needs a permutation that rw_sort_names has ordered over the same, unchanged names.
 */
#include "base/util_names.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "base/mem.h"
#include "base/util_sort.h"

namespace {

int decimal_digits(int64_t v) {
  int d = 1;
  while (v >= 10) {
    v /= 10;
    d++;
  }
  return d;
}

}  // namespace

int rw_default_name_start(int64_t n, int64_t end, int letter, const char *const *names, int64_t *counter,
                          int64_t *width, detclock *clock) {
  int64_t made = end - n;
  if (made < 0) made = 0;
  int64_t c = *counter;
  // A counter of -1 fails this test and so forces the scan of the names.
  if (!(c >= 0 && c <= 999999999 && c + made <= 2099999999)) {
    // Largest number: more significant digits is larger; equal digit counts
    // compare as text.
    const char *best = nullptr;
    size_t bestlen = 0;
    uint64_t work = 0;
    for (int64_t i = 0; i < n; i++) {
      const unsigned char *s = reinterpret_cast<const unsigned char *>(names ? names[i] : nullptr);
      work++;
      if (!s || s[0] != (unsigned char)letter || s[1] == 0) continue;
      const unsigned char *d = s + 1;
      size_t k = 0;
      while (d[k] >= '0' && d[k] <= '9') k++;
      work += k;
      if (d[k] != 0) continue;
      while (*d == '0' && d[1] != 0) d++, k--;
      if (k > 9) {
        detclock_charge(clock, work);
        return VNTERR_NAME_CREATION;
      }
      if (k > bestlen || (k == bestlen && std::memcmp(d, best, k) > 0)) {
        best = reinterpret_cast<const char *>(d);
        bestlen = k;
      }
    }
    detclock_charge(clock, work);
    c = 0;
    for (size_t k = 0; k < bestlen; k++) c = 10 * c + (best[k] - '0');
  }
  *counter = c;
  // Two bytes for the letter and the terminator, plus the digits of the last number: 98 with 3 new
  // names ends at 101 and needs 5 bytes.
  if (width) *width = 2 + decimal_digits(c + made);
  return 0;
}

int rw_make_default_names(int64_t first, int64_t end, char ***names, int64_t minslots, char **block,
                          int64_t *blockbytes, int letter, const char *const *existing, int64_t *counter,
                          detclock *clock) {
  int64_t width = 0;
  // Works on a copy of the counter, so that an early return leaves the caller's value alone.
  int64_t c = *counter;
  int st = rw_default_name_start(first, end, letter, existing, &c, &width, clock);
  if (st) return st;
  int64_t m = end - first;
  if (m < 0) m = 0;
  int64_t slots = m > minslots ? m : minslots;
  uint64_t bytes;
  if (!mem_sum_sizes(&bytes, {{uint64_t(width), uint64_t(m)}}) || slots > INT64_MAX / 8) return VNTERR_NO_MEMORY;
  // Rounds up to a multiple of 8: 3 names of 5 bytes take 16.
  bytes = (uint64_t(width) * uint64_t(m) + 7) & ~uint64_t(7);
  auto **np = static_cast<char **>(mem_alloc(size_t(slots) * sizeof(char *)));
  char *nb = static_cast<char *>(mem_calloc(bytes ? bytes : 1, 1));
  if (!np || !nb) {
    mem_free(&np);
    mem_free(&nb);
    return VNTERR_NO_MEMORY;
  }
  for (int64_t i = 0; i < m; i++) {
    char *s = nb + i * width;
    std::snprintf(s, size_t(width), "%c%lld", letter, static_cast<long long>(c + i + 1));
    np[i] = s;
  }
  detclock_charge(clock, uint64_t(m) + 1);
  // The old arrays go last, because existing may be the same array as *names and is read while the
  // start is chosen.
  mem_free(names);
  mem_free(block);
  *names = np;
  *block = nb;
  *blockbytes = int64_t(bytes);
  *counter = c + m;
  return 0;
}

void rw_sort_names(int64_t n, const char *const *names, int32_t *perm, detclock *clock) {
  // Compares through perm as it stands at that moment, since the sort swaps entries of perm and
  // never the names.
  auto cmp = [&](int64_t i, int64_t j) { return std::strcmp(names[perm[i]], names[perm[j]]); };
  util_sort_steps(
      n, [&](int64_t i, int64_t j) { return cmp(i, j) > 0; }, [&](int64_t i, int64_t j) { return cmp(i, j) >= 0; },
      [&](int64_t i, int64_t j) { std::swap(perm[i], perm[j]); });
  if (n >= 4) detclock_charge(clock, 4 * uint64_t(n) + 1);
}

// Returns the position in names, not the rank in perm. Among equal names any of them may be the
// answer.
int32_t rw_find_name_sorted(vntenv *, const char *const *names, const char *name, const int32_t *perm, int64_t n) {
  if (!names || !name || !perm) return -1;
  int64_t lo = 0, hi = n - 1;
  while (lo <= hi) {
    int64_t mid = lo + (hi - lo) / 2;
    int c = std::strcmp(names[perm[mid]], name);
    if (c == 0) return perm[mid];
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}
