// Sparse cut rows: keyed access through a position map that is reset only
// at the listed entries, so clearing never sweeps the n + m columns.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "cuts/cut_ws.h"

namespace {

void charge(detclock *clock, uint64_t w) {
  if (clock) detclock_charge(clock, w);
}

// Rounds up to a multiple of 8, so 12 becomes 16 and 16 stays.
size_t align8(size_t v) { return (v + 7) & ~size_t(7); }

// While mapvalid is 0 the map holds -1 throughout, so writing the listed entries is enough to make
// it right. The keyed functions call this first; the plain loops over entries never need it.
void rebuild_map(cutrow *r, detclock *clock) {
  if (r->mapvalid) return;
  for (int32_t k = 0; k < r->len; ++k) r->map[r->index[k]] = k;
  r->mapvalid = 1;
  charge(clock, uint64_t(2 * r->len + 1));
}

}  // namespace

// One block holds the header, then value, index and map, each with n + m slots. Later calls do not
// check capacity, so a column index must stay below n + m and be listed at most once.
int cut_row_create(cutrow **out, int32_t n, int32_t m, detclock *clock) {
  *out = nullptr;
  size_t cap = size_t(n) + size_t(m);
  size_t head = align8(sizeof(cutrow));
  size_t bytes = head + align8(cap * sizeof(double)) + align8(cap * sizeof(int32_t)) * 2;
  auto *mem = static_cast<char *>(mem_alloc(bytes ? bytes : 1));
  if (!mem) return VNTERR_NO_MEMORY;
  auto *r = reinterpret_cast<cutrow *>(mem);
  std::memset(r, 0, sizeof(cutrow));
  r->n = n;
  r->m = m;
  r->value = reinterpret_cast<double *>(mem + head);
  r->index = reinterpret_cast<int32_t *>(mem + head + align8(cap * sizeof(double)));
  r->map = reinterpret_cast<int32_t *>(mem + head + align8(cap * sizeof(double)) + align8(cap * sizeof(int32_t)));
  // The one full sweep of the map; an empty row with all entries -1 already counts as valid.
  for (size_t j = 0; j < cap; ++j) r->map[j] = -1;
  r->mapvalid = 1;
  charge(clock, uint64_t(cap + 1));
  *out = r;
  return 0;
}

void cut_row_free(cutrow **pp) {
  if (!pp || !*pp) return;
  mem_free_raw(*pp);
  *pp = nullptr;
}

// Finds the entries to reset through index and len, so it must run before either is overwritten.
// Otherwise stale positions would survive in the map.
void cut_row_reset_map(cutrow *r, detclock *clock) {
  if (!r->mapvalid) return;
  for (int32_t k = 0; k < r->len; ++k) r->map[r->index[k]] = -1;
  r->mapvalid = 0;
  charge(clock, uint64_t(2 * r->len + 1));
}

void cut_row_clear(cutrow *r, detclock *clock) {
  cut_row_reset_map(r, clock);
  r->len = 0;
  r->rhs = 0.0;
  r->generation = 0;
  r->tag = 0;
}

// The destination keeps its own n and m and must have room for src->len entries. Its map stays
// invalid until the next keyed access.
void cut_row_copy(cutrow *dst, const cutrow *src, detclock *clock) {
  cut_row_reset_map(dst, clock);
  std::memcpy(dst->index, src->index, size_t(src->len) * sizeof(int32_t));
  std::memcpy(dst->value, src->value, size_t(src->len) * sizeof(double));
  dst->len = src->len;
  dst->rhs = src->rhs;
  dst->generation = src->generation;
  dst->tag = src->tag;
  charge(clock, uint64_t(3 * src->len + 2));
}

void cut_row_raise_generation(cutrow *r, int32_t g) {
  if (g > r->generation) r->generation = g;
}

// Fills the gap with the last entry, so order is not kept: removing position 0 from columns 4, 7,
// 9 leaves 9, 7 with map[9] = 0. A loop that removes while moving forward must look at k again.
void cut_row_remove_at(cutrow *r, int32_t k) {
  int32_t last = r->len - 1;
  if (r->mapvalid) r->map[r->index[k]] = -1;
  if (k != last) {
    r->index[k] = r->index[last];
    r->value[k] = r->value[last];
    if (r->mapvalid) r->map[r->index[k]] = k;
  }
  r->len = last;
}

// A negligible v returns early and leaves even the tag alone.
void cut_row_add_coef(cutrow *r, int32_t j, detclock *clock, double v) {
  if (std::fabs(v) <= CUT_ROW_ZERO) return;
  rebuild_map(r, clock);
  r->tag = CUT_ROW_TAG_MIXED;
  int32_t k = r->map[j];
  if (k < 0) {
    r->index[r->len] = j;
    r->value[r->len] = v;
    r->map[j] = r->len++;
    return;
  }
  r->value[k] += v;
  // Terms that cancel are dropped, so the row does not fill up with near-zero entries.
  if (std::fabs(r->value[k]) <= CUT_ROW_ZERO) cut_row_remove_at(r, k);
}

// Unlike adding, a negligible v here deletes an existing entry, and the tag becomes mixed even
// when nothing is stored.
void cut_row_set_coef(cutrow *r, int32_t j, detclock *clock, double v) {
  rebuild_map(r, clock);
  r->tag = CUT_ROW_TAG_MIXED;
  int32_t k = r->map[j];
  bool zero = std::fabs(v) <= CUT_ROW_ZERO;
  if (k >= 0) {
    r->value[k] = v;
    if (zero) cut_row_remove_at(r, k);
  } else if (!zero) {
    r->index[r->len] = j;
    r->value[r->len] = v;
    r->map[j] = r->len++;
  }
}

void cut_row_add_rhs(cutrow *r, double v) {
  r->rhs += v;
  r->tag = CUT_ROW_TAG_MIXED;
}

void cut_row_set_rhs(cutrow *r, double v) {
  r->rhs = v;
  r->tag = CUT_ROW_TAG_MIXED;
}

// Entries stay listed however small they become, so positions and the map remain valid.
void cut_row_scale(cutrow *r, detclock *clock, double f) {
  if (f == 1.0) return;
  for (int32_t k = 0; k < r->len; ++k) r->value[k] *= f;
  r->rhs *= f;
  if (f == -1.0) {
    if (r->tag != CUT_ROW_TAG_MIXED) r->tag = ~r->tag;
  } else {
    r->tag = CUT_ROW_TAG_MIXED;
  }
  charge(clock, uint64_t(r->len + 1));
}

void cut_row_sort(cutrow *r, detclock *clock) {
  // Sorting moves entries, which would leave the map's positions stale.
  cut_row_reset_map(r, clock);
  // The sort carries 64-bit integers along with the indices, so the doubles travel as raw bits and
  // come back unchanged.
  std::vector<int64_t> bits(size_t(r->len));
  std::memcpy(bits.data(), r->value, size_t(r->len) * sizeof(double));
  util_sort_int_with_long(r->len, r->index, bits.data(), clock);
  std::memcpy(r->value, bits.data(), size_t(r->len) * sizeof(double));
}

// The caller gets the row's own array, not a copy: -1 marks an absent column, and a later reset or
// sort sets the listed entries back to -1.
int32_t *cut_row_position_map(cutrow *r, detclock *clock) {
  rebuild_map(r, clock);
  return r->map;
}

double cut_row_coef(cutrow *r, int32_t j, detclock *clock) {
  rebuild_map(r, clock);
  int32_t k = r->map[j];
  return k < 0 ? 0.0 : r->value[k];
}

// Tag 0 and the mixed tag name no row and give -1 with 'N'; a positive tag t gives row t - 1 with
// 'L', so 3 means row 2. Either output pointer may be null.
int32_t cut_row_source_row(const cutrow *r, int32_t *row, char *sense) {
  int32_t t = r->tag, i = -1;
  char s = 'N';
  if (t != 0 && t != CUT_ROW_TAG_MIXED) {
    i = t > 0 ? t - 1 : ~t;
    s = t > 0 ? 'L' : 'G';
  }
  if (row) *row = i;
  if (sense) *sense = s;
  return i;
}

double cut_row_max_abs(const cutrow *r, detclock *clock) {
  double mx = 0.0;
  for (int32_t k = 0; k < r->len; ++k) mx = std::fmax(mx, std::fabs(r->value[k]));
  charge(clock, uint64_t(r->len + 1));
  return mx;
}

// An empty row yields CUT_ROW_HUGE and 0.
void cut_row_abs_range(const cutrow *r, double *smallest, double *largest, detclock *clock) {
  double lo = CUT_ROW_HUGE, hi = 0.0;
  for (int32_t k = 0; k < r->len; ++k) {
    double a = std::fabs(r->value[k]);
    lo = std::fmin(lo, a);
    hi = std::fmax(hi, a);
  }
  *smallest = lo;
  *largest = hi;
  charge(clock, uint64_t(r->len + 1));
}

double cut_row_activity(const cutrow *r, const double *x, detclock *clock) {
  double s = 0.0;
  for (int32_t k = 0; k < r->len; ++k) s += r->value[k] * x[r->index[k]];
  charge(clock, uint64_t(3 * r->len + 1));
  return s;
}

// Positive when the activity exceeds the right-hand side: activity 5.5 against 4 gives 1.5. The
// amount is not scaled by the row's norm.
double cut_row_violation(const cutrow *r, const double *x, detclock *clock) {
  return cut_row_activity(r, x, clock) - r->rhs;
}
