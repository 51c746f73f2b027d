// Sparse work vectors: storage, the walks with their density rules and
// packed vectors.
#include "base/util_workvec.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "base/mem.h"
#include "base/util_scatter.h"

namespace {
// For n >= 0, goes up to the next multiple of 16, so 20 gives 35 / 16 * 16 = 32. It keeps the
// values that follow the indices in one block on a 16-byte offset.
inline int64_t round16(int64_t n) { return (n + 15) / 16 * 16; }
}  // namespace

// Must agree with the layout util_workvec_attach cuts from the block: for n = 5 the indices take
// 32 bytes and the values 48, so 80 in all.
int64_t util_workvec_size(int n) { return round16(4 * int64_t(n)) + round16(8 * int64_t(n)); }
// Entries of 16 bytes need no rounding of their own: n = 5 gives 32 + 80 = 112.
int64_t util_workvec_size_ld(int n) { return round16(4 * int64_t(n)) + 16 * int64_t(n); }

// The values start at zero, which is what count 0 promises to the other calls. On failure dim
// stays 0, since it is set last.
int util_workvec_create(workvec *v, int n) {
  v->dim = 0;
  v->count = 0;
  v->ind = nullptr;
  v->val = nullptr;
  if (n < 0) return VNTERR_NO_MEMORY;
  // One slot is requested even for n = 0, so a null pointer below means a failed allocation and
  // not an empty vector.
  size_t k = n > 0 ? size_t(n) : 1;
  v->ind = static_cast<int *>(mem_alloc(k * sizeof(int)));
  v->val = static_cast<double *>(mem_calloc(k, sizeof(double)));
  if (!v->ind || !v->val) {
    mem_free(&v->val);
    mem_free(&v->ind);
    return VNTERR_NO_MEMORY;
  }
  v->dim = n;
  return 0;
}

// The block needs util_workvec_size(n) bytes and its contents are not touched. Count -1 says that
// the list means nothing yet, so the walks visit every slot until util_workvec_clear or
// util_workvec_rebuild_index sets a real count. val points inside the block (offset 32 for n = 5),
// not at an allocation of its own.
void util_workvec_attach(workvec *v, void *block, int n) {
  char *b = static_cast<char *>(block);
  v->ind = b ? reinterpret_cast<int *>(b) : nullptr;
  v->val = b ? reinterpret_cast<double *>(b + round16(4 * int64_t(n))) : nullptr;
  v->dim = n;
  v->count = -1;
}

int util_workvec_free(workvec *v) {
  mem_free(&v->val);
  mem_free(&v->ind);
  v->dim = 0;
  v->count = 0;
  return 0;
}

// ---- density rules ----
namespace {
// Each walk over a work vector goes through its list when the rule holds
// for its count c and dimension d, else over all d slots.
enum wv_rule {
  WV_THIRD,          // c < d/3          (clear)
  WV_HALF,           // c <= d/2         (largest magnitude)
  WV_HALF_LT_THIRD,  // c/2 < d/3        (sum of squares, multiple-add)
  WV_HALF_LE_THIRD   // c/2 <= d/3       (the other walks)
};

// Ties a walk's density rule to its work charges. Changing a rule can also change the last bits of
// a sum, because the sparse walk adds in list order and the dense one in slot order.
struct wv_cost {
  wv_rule rule;
  uint64_t sparse_per;  // sparse walk: sparse_per * c + 1
  uint64_t dense_per;   // dense walk: dense_per * d + 1
};

constexpr wv_cost WV_CLEAR = {WV_THIRD, 2, 1};
constexpr wv_cost WV_NORM2SQ = {WV_HALF_LT_THIRD, 2, 1};
constexpr wv_cost WV_MAXABS = {WV_HALF, 2, 1};
constexpr wv_cost WV_AXPY = {WV_HALF_LT_THIRD, 4, 2};
constexpr wv_cost WV_ADD = {WV_HALF_LE_THIRD, 3, 2};
constexpr wv_cost WV_COPY = {WV_HALF_LE_THIRD, 3, 2};  // the sparse walk zeroes y first: + d + 1
constexpr wv_cost WV_SCALE = {WV_HALF_LE_THIRD, 2, 1};
constexpr wv_cost WV_DOT = {WV_HALF_LE_THIRD, 3, 2};

// The divisions are integer ones, so the limits are coarse. For d = 10 the sparse walk is taken up
// to c = 2 (WV_THIRD), 5 (WV_HALF), 5 (WV_HALF_LT_THIRD) and 7 (WV_HALF_LE_THIRD).
bool wv_sparse(wv_rule r, int c, int d) {
  if (c < 0) return false;
  switch (r) {
    case WV_THIRD: return c < d / 3;
    case WV_HALF: return c <= d / 2;
    case WV_HALF_LT_THIRD: return c / 2 < d / 3;
    case WV_HALF_LE_THIRD: return c / 2 <= d / 3;
  }
  return false;
}

// Calls f(position) over the list or over every slot; charges the work and
// tells which walk it took.
template <class F> bool wv_walk(const workvec *v, const wv_cost &k, detclock *clock, F &&f) {
  const int c = v->count, d = v->dim;
  if (wv_sparse(k.rule, c, d)) {
    // Relies on the list naming each nonzero slot exactly once: a missing one would be skipped,
    // and a repeated one would be added or scaled twice. Listed slots may hold zero.
    for (int i = 0; i < c; ++i) f(v->ind[i]);
    detclock_charge(clock, k.sparse_per * uint64_t(c) + 1);
    return true;
  }
  for (int p = 0; p < d; ++p) f(p);
  detclock_charge(clock, k.dense_per * uint64_t(d > 0 ? d : 0) + 1);
  return false;
}

}  // namespace

void util_workvec_clear(workvec *v, detclock *clock) {
  // Count 0 is taken to mean that the values are already zero, so nothing is written or charged. A
  // negative count goes on to the dense walk, which zeroes all slots.
  if (v->count == 0) return;
  wv_walk(v, WV_CLEAR, clock, [&](int p) { v->val[p] = 0.0; });
  v->count = 0;
}

int util_workvec_rebuild_index(workvec *v, detclock *clock) {
  // The new list is in increasing order and loses entries that have become zero; ind needs room
  // for dim entries.
  const int k = list_nonzeros(v->val, v->dim, v->ind);  // NaN listed, -0.0 not
  v->count = k;
  detclock_charge(clock, uint64_t(k) + uint64_t(v->dim) + 1);
  return k;
}

// Moves the list entries with a nonzero marker to the front and returns how many there are. Only
// ind is reordered, since values are found by position; order within the two groups is not kept.
// Markers 0 1 0 1 along the list need one exchange, of the first and last entries, and give 2.
int util_workvec_partition_marked(workvec *v, const int32_t *marker, detclock *clock) {
  const int c = v->count;
  int i = 0, k = c - 1;
  for (;;) {
    while (i < c && marker[v->ind[i]] != 0) ++i;
    while (k >= 0 && marker[v->ind[k]] == 0) --k;
    if (i >= k) break;
    std::swap(v->ind[i], v->ind[k]);
    ++i;
    --k;
  }
  // The scans end with i = k + 1 for any count >= 0, so this comes to 2c + 1, such as 9 for four
  // entries.
  const int64_t w = 2 * (int64_t(i) + c - k) - 1;
  detclock_charge(clock, uint64_t(w > 0 ? w : 0));
  return i;
}

double util_workvec_norm2sq(const workvec *v, detclock *clock) {
  double s = 0.0;
  wv_walk(v, WV_NORM2SQ, clock, [&](int p) { s += v->val[p] * v->val[p]; });
  return s;
}

double util_workvec_max_abs(const workvec *v, detclock *clock) {
  double m = 0.0;
  // fmax passes over a NaN operand, so NaN entries do not show in the result; a vector without
  // entries gives 0.
  wv_walk(v, WV_MAXABS, clock, [&](int p) { m = std::fmax(m, std::fabs(v->val[p])); });
  return m;
}

void util_workvec_axpy_dense(double *y, const workvec *v, detclock *clock, double a) {
  wv_walk(v, WV_AXPY, clock, [&](int p) { y[p] += a * v->val[p]; });
}

void util_workvec_add_to_dense(double *y, const workvec *v, detclock *clock) {
  wv_walk(v, WV_ADD, clock, [&](int p) { y[p] += v->val[p]; });
}

void util_workvec_add_abs(double *y, const workvec *v, detclock *clock) {
  wv_walk(v, WV_ADD, clock, [&](int p) { y[p] += std::fabs(v->val[p]); });
}

void util_workvec_copy_to_dense(double *y, const workvec *v, detclock *clock) {
  const int d = v->dim;
  // The sparse walk writes just the listed slots, so old contents of y must be zeroed first. This
  // test has to match the one in wv_walk. With d = 100 and c = 10 the charges are 101 + 31 = 132,
  // against 201 for the dense walk.
  if (wv_sparse(WV_COPY.rule, v->count, d)) {
    if (d > 0) std::memset(y, 0, size_t(d) * sizeof(double));
    detclock_charge(clock, uint64_t(d) + 1);
  }
  wv_walk(v, WV_COPY, clock, [&](int p) { y[p] = v->val[p]; });
}

void util_workvec_scale(workvec *v, detclock *clock, double a) {
  // The list is left as it is, so scaling by 0 keeps the entries listed with zero values.
  wv_walk(v, WV_SCALE, clock, [&](int p) { v->val[p] *= a; });
}

double util_workvec_dot_dense(const workvec *v, const double *y, detclock *clock) {
  double s = 0.0;
  wv_walk(v, WV_DOT, clock, [&](int p) { s += v->val[p] * y[p]; });
  return s;
}

// The arrays are not zeroed, as just the first len entries are ever read. The capacity n is not
// stored in v, so callers must keep to it themselves.
int util_pvec_create(packedvec *v, int n) {
  v->len = 0;
  v->ind = nullptr;
  v->val = nullptr;
  if (n < 0) return VNTERR_NO_MEMORY;
  size_t k = n > 0 ? size_t(n) : 1;
  v->val = static_cast<double *>(mem_alloc(k * sizeof(double)));
  v->ind = static_cast<int *>(mem_alloc(k * sizeof(int)));
  if (!v->ind || !v->val) {
    mem_free(&v->val);
    mem_free(&v->ind);
    return VNTERR_NO_MEMORY;
  }
  return 0;
}

void util_pvec_attach(packedvec *v, void *block, int n) {
  char *b = static_cast<char *>(block);
  v->len = 0;
  v->ind = b ? reinterpret_cast<int *>(b) : nullptr;
  v->val = b ? reinterpret_cast<double *>(b + round16(4 * int64_t(n))) : nullptr;
}

void util_pvec_free(packedvec *v) {
  if (!v) return;
  mem_free(&v->val);
  mem_free(&v->ind);
  v->len = 0;
}

// ---- packed vectors ----

void util_pvec_copy(packedvec *dst, int count, const int32_t *ind, const double *val, detclock *clock) {
  // memmove allows the source to overlap the target arrays, as when a vector keeps a later part of
  // itself.
  if (count > 0) {
    std::memmove(dst->ind, ind, size_t(count) * sizeof(int32_t));
    std::memmove(dst->val, val, size_t(count) * sizeof(double));
  }
  dst->len = count;
  detclock_charge(clock, 4 * uint64_t(count > 0 ? count : 0) + 1);
}

namespace {
// Keeps, in order, the entries for which keep(index) gives a new index
// (>= 0); returns the number kept.
template <class F> int pv_compact(packedvec *v, F &&keep) {
  // Works in place: k never passes i, so an entry is read before its slot can be overwritten. The
  // caller stores the returned count in len.
  int k = 0;
  for (int i = 0; i < v->len; ++i) {
    const int to = keep(v->ind[i], v->val[i]);
    if (to < 0) continue;
    v->ind[k] = to;
    v->val[k++] = v->val[i];
  }
  return k;
}

// Calls f(index, value) over the entries and charges per * count + 1.
template <class V, class F> void pv_walk(const packedvec_t<V> *v, uint64_t per, detclock *clock, F &&f) {
  for (int i = 0; i < v->len; ++i) f(v->ind[i], v->val[i]);
  detclock_charge(clock, per * uint64_t(v->len) + 1);
}
}  // namespace

void util_pvec_delete_range(packedvec *v, int a, int b, detclock *clock) {
  // The range a..b includes both ends, and later indices close the gap. With a = 3 and b = 5 the
  // shift is 3: index 2 stays, 4 is dropped and 7 becomes 4.
  const int c = v->len, shift = b - a + 1;
  const int k = pv_compact(v, [&](int i, double) { return i < a ? i : i > b ? i - shift : -1; });
  v->len = k;
  detclock_charge(clock, uint64_t(c) + 1 + 4 * uint64_t(k));
}

void util_pvec_renumber(packedvec *v, const int32_t *map1, const int32_t *map2, detclock *clock) {
  const int c = v->len;
  // map1 only decides removal, by -1; the new index comes from map2, where a negative value drops
  // the entry too.
  const int k = pv_compact(v, [&](int i, double) { return map1[i] == -1 ? -1 : map2[i]; });
  v->len = k;
  detclock_charge(clock, 4 * uint64_t(c) + 4 * uint64_t(k) + 2);
}

double util_pvec_drop_small(packedvec *v, detclock *clock, double t) {
  const int c = v->len;
  double top = 0.0;
  const int k = pv_compact(v, [&](int i, double x) {
    // Written as a negated comparison so that NaN is dropped along with magnitudes equal to t.
    // With t = 0.5, the values 0.5, -2 and NaN leave -2, and 2 is returned.
    if (!(std::fabs(x) > t)) return -1;
    top = std::fmax(top, std::fabs(x));
    return i;
  });
  v->len = k;
  detclock_charge(clock, uint64_t(c) + 1 + 4 * uint64_t(k));
  return top;
}

void util_pvec_add_to_dense(double *y, const packedvec *v, detclock *clock) {
  pv_walk(v, 3, clock, [&](int i, double x) { y[i] += x; });
}

void util_pvec_axpy_dense(double *y, const packedvec *v, detclock *clock, double a) {
  pv_walk(v, 3, clock, [&](int i, double x) { y[i] += a * x; });
}

void util_pvec_axpy_ld(long double *y, const packedvec *v, detclock *clock, double a) {
  // Widening a first makes the product a long double one, not one already rounded to double.
  pv_walk(v, 3, clock, [&](int i, double x) { y[i] += static_cast<long double>(a) * x; });
}

void util_pvec_scatter_dense(double *y, const packedvec *v, detclock *clock) {
  // Slots of y without an entry keep their old value, unlike in util_workvec_copy_to_dense; for a
  // repeated index the last entry wins.
  pv_walk(v, 3, clock, [&](int i, double x) { y[i] = x; });
}

// Overwrites what v held; v needs room for as many entries as x has nonzeros, up to n.
void util_pvec_gather_dense(packedvec *v, const double *x, int n, detclock *clock) {
  int k = 0;
  for (int j = 0; j < n; ++j) {
    if (x[j] != 0.0) {  // NaN compares unequal
      v->ind[k] = j;
      v->val[k++] = x[j];
    }
  }
  v->len = k;
  detclock_charge(clock, uint64_t(n > 0 ? n : 0) + 4 * uint64_t(k) + 1);
}

void util_pvec_scale(packedvec *v, detclock *clock, double a) {
  for (int i = 0; i < v->len; ++i) v->val[i] *= a;
  detclock_charge(clock, uint64_t(v->len) + 1);
}

double util_pvec_norm2sq(const packedvec *v, detclock *clock) {
  double s = 0.0;
  pv_walk(v, 1, clock, [&](int, double x) { s += x * x; });
  return s;
}

double util_pvec_dot_dense(const packedvec *v, const double *y, detclock *clock) {
  double s = 0.0;
  pv_walk(v, 3, clock, [&](int i, double x) { s += x * y[i]; });
  return s;
}

namespace {
template <class V> double pv_max_abs(const packedvec_t<V> *v, detclock *clock) {
  double m = 0.0;
  // The sign is removed in type V, and the magnitude is rounded to double before it is compared.
  pv_walk(v, 1, clock, [&](int, V x) { m = std::fmax(m, double(x < 0 ? -x : x)); });
  return m;
}
}  // namespace

double util_pvec_max_abs(const packedvec *v, detclock *clock) { return pv_max_abs(v, clock); }
double util_pvec_max_abs_ld(const packedvec_t<long double> *v, detclock *clock) { return pv_max_abs(v, clock); }

// Entries need not be sorted, so all are looked at: indices 4, 9, 2 give 9, and an empty vector
// gives -1.
int util_pvec_max_index(const packedvec *v, detclock *clock) {
  int top = -1;
  pv_walk(v, 1, clock, [&](int i, double) { top = i > top ? i : top; });
  return top;
}
