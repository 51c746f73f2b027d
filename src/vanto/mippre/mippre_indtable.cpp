// Indicator table queries (see mippre_indtable.h).
#include "mippre/mippre_indtable.h"

#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "vanto/vanto.h"

namespace {

// Reads indicator records straight out of the general-constraint table and flattens their linear
// parts into row or column arrays. The single-value queries and both gatherers go through one
// unchecked accessor, so an index must lie below mippre_indtable_count. Nothing here changes the
// table, and the arrays handed out are copies that belong to the caller.
const indconstr *rec(const gconstrtable *t, int32_t i) {
  return static_cast<const indconstr *>(t->entries[VNT_CON_INDICATOR].records[i]->data);
}

}  // namespace

// The one query that accepts a null table, which counts as empty; the gatherers rely on this, as
// their loops then never reach a record.
int32_t mippre_indtable_count(const gconstrtable *t) { return t ? t->entries[VNT_CON_INDICATOR].count : 0; }
double mippre_indtable_rhs(const gconstrtable *t, int32_t i) { return rec(t, i)->lin.rhs; }
int mippre_indtable_sense(const gconstrtable *t, int32_t i) { return rec(t, i)->lin.sense; }
int32_t mippre_indtable_column(const gconstrtable *t, int32_t i) { return ind_column(rec(t, i)); }
int mippre_indtable_type(const gconstrtable *t, int32_t i) { return ind_type(rec(t, i)); }
int mippre_indtable_complemented(const gconstrtable *t, int32_t i) { return ind_complemented(rec(t, i)) ? 1 : 0; }

// Sizes the arrays in a first pass and copies in a second, so the table must not change in
// between.
int mippre_indtable_rows(const gconstrtable *t, int32_t *count, int64_t **begin, int32_t **index, double **value,
                         detclock *clock) {
  const int32_t n = mippre_indtable_count(t);
  *count = n;
  int64_t nz = 0;
  for (int32_t i = 0; i < n; ++i) nz += rec(t, i)->lin.count;
  *begin = mem_alloc_n<int64_t>(int64_t(n) + 1);
  *index = mem_alloc_n<int32_t>(nz);
  *value = mem_alloc_n<double>(nz);
  if (!*begin || !*index || !*value) return VNTERR_NO_MEMORY;
  int64_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    const indconstr *r = rec(t, i);
    (*begin)[i] = k;
    // An empty linear part copies nothing, yet still gets its own offset, equal to the next one.
    if (r->lin.count > 0) {
      std::memcpy(*index + k, r->lin.ind, size_t(r->lin.count) * sizeof(int32_t));
      std::memcpy(*value + k, r->lin.val, size_t(r->lin.count) * sizeof(double));
    }
    k += r->lin.count;
  }
  (*begin)[n] = k;
  detclock_charge(clock, uint64_t(nz) + 2 * uint64_t(n));
  return 0;
}

// A counting sort by column. Each column index in the linear parts must be below n, because it
// addresses count directly. The outputs are nulled first, so an early return never leaves stale
// pointers.
int mippre_indtable_columns(const gconstrtable *t, int32_t n, int64_t **begin, int32_t **count, int32_t **index,
                            double **value, detclock *clock) {
  *begin = nullptr;
  *count = nullptr;
  *index = nullptr;
  *value = nullptr;
  if (n <= 0) return 0;
  const int32_t m = mippre_indtable_count(t);
  int64_t nz = 0;
  for (int32_t i = 0; i < m; ++i) nz += rec(t, i)->lin.count;
  *begin = mem_alloc_n<int64_t>(int64_t(n) + 1);
  *count = static_cast<int32_t *>(mem_calloc(size_t(n), sizeof(int32_t)));
  *index = mem_alloc_n<int32_t>(nz);
  *value = mem_alloc_n<double>(nz);
  if (!*begin || !*count || !*index || !*value) return VNTERR_NO_MEMORY;
  // Count per column, prefix sums, then scatter in table order so that the
  // entries of a column follow the constraint order.
  for (int32_t i = 0; i < m; ++i) {
    const indconstr *r = rec(t, i);
    for (int32_t k = 0; k < r->lin.count; ++k) ++(*count)[r->lin.ind[k]];
  }
  int64_t s = 0;
  for (int32_t j = 0; j < n; ++j) {
    (*begin)[j] = s;
    // count is reset once its total is in the prefix sum, because the scatter reuses it as the
    // fill position and thereby rebuilds it.
    s += (*count)[j];
    (*count)[j] = 0;
  }
  (*begin)[n] = s;
  for (int32_t i = 0; i < m; ++i) {
    const indconstr *r = rec(t, i);
    for (int32_t k = 0; k < r->lin.count; ++k) {
      const int32_t j = r->lin.ind[k];
      // Example: constraint 0 on columns 0 and 2, constraint 1 on column 2, n = 3. begin is 0, 1,
      // 1, 3, and column 2 receives constraints 0 and 1 at positions 1 and 2.
      const int64_t at = (*begin)[j] + (*count)[j]++;
      (*index)[at] = i;
      (*value)[at] = r->lin.val[k];
    }
  }
  detclock_charge(clock, 2 * uint64_t(nz) + uint64_t(n) + uint64_t(m) + 1);
  return 0;
}
