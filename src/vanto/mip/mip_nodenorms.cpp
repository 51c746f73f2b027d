// Pricing norms of stored nodes.
#include "mip/mip_nodenorms.h"

#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "lp/lpopt_starts.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

// Keeps the pricing norms of a node LP in a record of its own: takes them from the basis, installs
// them again, follows deleted and renumbered rows, and converts the record to and from bytes. The
// dual and primal parts are handled separately, and a positive count means that the arrays of that
// part are present. The two set functions keep an array whose size already fits and accept null
// sources, which leave the contents unset; mip_norms_read() uses this to size a record before
// filling it. mip_norms_size() and mip_norms_write() have to agree byte for byte.
template <class T> void copy_n(T *dst, const T *src, int64_t n) {
  if (n > 0 && src) std::memcpy(dst, src, sizeof(T) * size_t(n));
}

void free_dual(nodenorms *n) {
  mem_free(&n->dualhead);
  mem_free(&n->dualnorm);
  n->ndual = 0;
}

void free_primal(nodenorms *n) {
  mem_free(&n->colnorm);
  mem_free(&n->rownorm);
  n->ncol = 0;
  n->nrow = 0;
}

}  // namespace

// Zeroed memory is already a valid empty record: null arrays and counts of 0.
nodenorms *mip_norms_new() { return static_cast<nodenorms *>(mem_calloc(1, sizeof(nodenorms))); }

void mip_norms_clear(nodenorms *n) { std::memset(static_cast<void *>(n), 0, sizeof(*n)); }

// Leaves *np null, which mip_norms_capture() relies on when it tests whether the dual part has
// made a record.
void mip_norms_free(nodenorms **np) {
  if (!np || !*np) return;
  free_dual(*np);
  free_primal(*np);
  mem_free(np);
}

int mip_norms_set_dual(nodenorms *n, int32_t count, const double *norms, const int32_t *heads, detclock *clock) {
  if (count < 0) count = 0;
  if (count != n->ndual || !n->dualnorm || !n->dualhead) {
    free_dual(n);
    if (count > 0 && (!mem_alloc_into(&n->dualnorm, count) || !mem_alloc_into(&n->dualhead, count))) {
      free_dual(n);
      return VNTERR_NO_MEMORY;
    }
  }
  copy_n(n->dualnorm, norms, count);
  copy_n(n->dualhead, heads, count);
  n->ndual = count;
  detclock_charge(clock, 3 * uint64_t(count) + 1);
  return 0;
}

int mip_norms_set_primal(nodenorms *n, int32_t ncol, const double *colnorms, int32_t nrow, const double *rownorms,
                         detclock *clock) {
  if (ncol < 0) ncol = 0;
  if (nrow < 0) nrow = 0;
  bool ok = true;
  // The two arrays are checked separately: with 50 columns as before and rows going from 20 to 23,
  // only the row array is replaced. A failure on either one drops both, so the part is never half
  // present.
  if (ncol != n->ncol || !n->colnorm) {
    mem_free(&n->colnorm);
    ok = mem_alloc_into(&n->colnorm, ncol);
  }
  if (ok && (nrow != n->nrow || !n->rownorm)) {
    mem_free(&n->rownorm);
    ok = mem_alloc_into(&n->rownorm, nrow);
  }
  if (!ok) {
    free_primal(n);
    return VNTERR_NO_MEMORY;
  }
  copy_n(n->colnorm, colnorms, ncol);
  copy_n(n->rownorm, rownorms, nrow);
  n->ncol = ncol;
  n->nrow = nrow;
  detclock_charge(clock, 2 * (uint64_t(ncol) + uint64_t(nrow)) + 1);
  return 0;
}

nodenorms *mip_norms_clone(const nodenorms *n, detclock *clock) {
  if (!n) return nullptr;
  nodenorms *c = mip_norms_new();
  if (!c) return nullptr;
  // Either part failing discards the whole copy, so a caller never gets a record with one part
  // silently lost.
  if ((n->ndual > 0 && mip_norms_set_dual(c, n->ndual, n->dualnorm, n->dualhead, clock)) ||
      (n->colnorm && mip_norms_set_primal(c, n->ncol, n->colnorm, n->nrow, n->rownorm, clock))) {
    mip_norms_free(&c);
  }
  return c;
}

void mip_norms_capture(vntenv *env, vntlp *lp, int all, nodenorms **np) {
  mip_norms_free(np);
  const lpbasis *b = lp ? lp->basis : nullptr;
  if (!b) return;
  const bool want_primal = all || param_get_intval(env, VNT_PARAM_PPRIIND) == 2;
  const int64_t dpri = param_get_intval(env, VNT_PARAM_DPRIIND);
  const bool want_dual = all || dpri == 2 || dpri == 3;
  if (want_dual && b->ndnorm > 0 && b->dnorm && b->dnormhead) {
    nodenorms *n = mip_norms_new();
    int count = 0;
    // The first query passes null arrays to learn the count, the second fills them. The count is
    // stored only after both succeed.
    if (!n || prob_get_dnorms(env, lp, nullptr, nullptr, &count) || !mem_alloc_into(&n->dualnorm, count) ||
        !mem_alloc_into(&n->dualhead, count) || prob_get_dnorms(env, lp, n->dualnorm, n->dualhead, &count)) {
      mip_norms_free(&n);
      return;
    }
    n->ndual = count;
    *np = n;
  }
  if (want_primal && b->npnorm > 0 && b->pnormcol && b->pnormrow) {
    // Adds to the record the dual part made, if there is one. A failure further down frees that
    // record too, dual norms included.
    if (!*np && !(*np = mip_norms_new())) return;
    nodenorms *n = *np;
    const int32_t m = lp->lpdata->nrows;
    int count = 0;
    if (prob_get_pnorms(env, lp, nullptr, nullptr, &count) || !mem_alloc_into(&n->colnorm, count) ||
        !mem_alloc_into(&n->rownorm, m) || prob_get_pnorms(env, lp, n->colnorm, n->rownorm, &count)) {
      mip_norms_free(np);
      return;
    }
    n->ncol = count;
    // Kept so that a restore can tell how many rows were added since.
    n->nrow = m;
  }
}

int mip_norms_restore(vntenv *env, vntlp *lp, nodenorms **np) {
  nodenorms *n = np ? *np : nullptr;
  if (!n) return 0;
  const int32_t m = lp->lpdata->nrows;
  int status = 0;
  // A part that does not fit is skipped without an error, so 0 does not mean that norms were
  // installed.
  if (n->ndual > 0 && m >= n->ndual) status = lpopt_store_dnorms(env, lp, n->dualnorm, n->dualhead, n->ndual);
  if (n->ncol > 0 && n->nrow < m) {
    auto *grown = static_cast<double *>(mem_realloc(n->rownorm, sizeof(double) * size_t(m)));
    if (!grown) {
      mip_norms_free(np);
      return VNTERR_NO_MEMORY;
    }
    // With 10 rows captured and 12 now, entries 10 and 11 become 1.0. The record's nrow stays 10,
    // so a later restore pads from there again.
    for (int32_t i = n->nrow; i < m; ++i) grown[i] = 1.0;
    n->rownorm = grown;
  }
  if (status == 0 && n->ncol > 0 && m >= n->nrow) status = lpopt_store_pnorms(env, lp, n->colnorm, n->rownorm, n->ncol);
  return status;
}

void mip_norms_delete(nodenorms *n, int32_t r0, int32_t r1, int32_t c0, int32_t c1, detclock *clock) {
  if (!n) return;
  // The dual heads and the primal arrays lose the deleted rows and columns
  // through the basis-head list routines of the problem layer.
  if (r1 >= 0) {
    if (n->dualhead) prob_head_drop_rows(n->dualhead, n->dualnorm, &n->ndual, r0, r1, clock);
    // Rows past the record's row count are not in the array.
    if (n->colnorm && r0 < n->nrow)
      prob_seq_drop_range(n->rownorm, &n->nrow, r0, r1 < n->nrow ? r1 : n->nrow - 1, clock);
  }
  if (c1 >= 0) {
    if (n->dualhead) prob_head_drop_cols(n->dualhead, n->dualnorm, &n->ndual, c0, c1, clock);
    if (n->colnorm) prob_seq_drop_range_clipped(n->colnorm, &n->ncol, c0, c1, clock);
  }
}

void mip_norms_map_rows(nodenorms *n, int32_t first, const int32_t *to, int32_t count, int32_t nrows, detclock *clock) {
  if (!n) return;
  // With first 10 and to = {-1, 10}, row 9 stays, row 10 is dropped, row 11 becomes 10, and row 12
  // is dropped as past the list.
  auto row_to = [&](int32_t r) -> int32_t {
    if (r < first) return r;
    return r - first < count ? to[r - first] : -1;
  };
  if (n->dualhead && n->dualnorm) {
    int32_t w = 0;
    // Compacts in place; w never passes q, so no entry is overwritten before it is read. Column
    // heads stay as they are. A slack head of -12 is row 11, and if that row moves to 10 the head
    // becomes -11.
    for (int32_t q = 0; q < n->ndual; ++q) {
      int32_t h = n->dualhead[q];
      if (h < 0) {
        const int32_t r = row_to(~h);
        if (r < 0) continue;
        h = ~r;
      }
      n->dualhead[w] = h;
      n->dualnorm[w++] = n->dualnorm[q];
    }
    n->ndual = w;
  }
  if (n->colnorm && n->rownorm) {
    // A fresh array, because the map may reorder rows and a move in place could overwrite a norm
    // still to be read. If it cannot be allocated, the dual part has already been renumbered and
    // stays.
    double *moved = nullptr;
    if (!mem_alloc_into(&moved, nrows > 0 ? nrows : 1)) {
      free_primal(n);
      return;
    }
    for (int32_t i = 0; i < nrows; ++i) moved[i] = 1.0;
    for (int32_t r = 0; r < n->nrow; ++r)
      if (const int32_t i = row_to(r); i >= 0 && i < nrows) moved[i] = n->rownorm[r];
    mem_free(&n->rownorm);
    n->rownorm = moved;
    n->nrow = nrows;
  }
  detclock_charge(clock, 2 * uint64_t(n->ndual) + uint64_t(nrows > 0 ? nrows : 0) + uint64_t(n->nrow) + 1);
}

// A dual entry takes 8 bytes for the norm and 4 for the head. With 3 dual norms, 5 columns and 4
// rows the size is 12 + 36 + 72 = 120.
int64_t mip_norms_size(const nodenorms *n) {
  if (!n) return 12;
  int64_t s = 12;
  if (n->ndual > 0) s += 12 * int64_t{n->ndual};
  if (n->ncol > 0) s += 8 * (int64_t{n->ncol} + n->nrow);
  return s;
}

char *mip_norms_write(const nodenorms *n, char *pos, detclock *clock) {
  // The row count is written as 0 when there are no column norms, matching the size computed above
  // and the reader.
  const int32_t d = n ? n->ndual : 0, c = n ? n->ncol : 0, r = c > 0 ? n->nrow : 0;
  const int32_t counts[3] = {d, c, r};
  std::memcpy(pos, counts, 12);
  pos += 12;
  if (d > 0) {
    // Copied as bytes, since after the 12-byte header the doubles need not lie on an 8-byte
    // boundary.
    std::memcpy(pos, n->dualnorm, 8 * size_t(d));
    std::memcpy(pos + 8 * size_t(d), n->dualhead, 4 * size_t(d));
    pos += 12 * size_t(d);
  }
  if (c > 0) {
    std::memcpy(pos, n->colnorm, 8 * size_t(c));
    pos += 8 * size_t(c);
    if (r > 0) std::memcpy(pos, n->rownorm, 8 * size_t(r));
    pos += 8 * size_t(r);
  }
  detclock_charge(clock, 3 * uint64_t(d) + uint64_t(c) + uint64_t(r) + 3);
  return pos;
}

nodenorms *mip_norms_read(const char **pos, const char *end, int *status, detclock *clock) {
  *status = 0;
  int32_t counts[3];
  if (end - *pos < 12) {
    *status = VNTERR_WORK_FILE_READ;
    return nullptr;
  }
  std::memcpy(counts, *pos, 12);
  const int32_t d = counts[0], c = counts[1], r = counts[2];
  // Computed in 64 bits, so large counts cannot wrap around and pass the length test. That test
  // comes before any allocation, and *pos has not moved when it fails.
  const int64_t body = 12 * int64_t{d} + (c > 0 ? 8 * (int64_t{c} + r) : 0);
  if (d < 0 || c < 0 || r < 0 || end - *pos - 12 < body) {
    *status = VNTERR_WORK_FILE_READ;
    return nullptr;
  }
  *pos += 12;
  // An empty record still uses up its 12 bytes; the caller tells it from a failure by the status.
  if (d == 0 && c == 0) return nullptr;
  nodenorms *n = mip_norms_new();
  const char *p = *pos;
  // No clock is passed here, as the work is charged once at the end.
  if (!n || (d > 0 && mip_norms_set_dual(n, d, nullptr, nullptr, nullptr)) ||
      (c > 0 && mip_norms_set_primal(n, c, nullptr, r, nullptr, nullptr))) {
    mip_norms_free(&n);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  if (d > 0) {
    std::memcpy(n->dualnorm, p, 8 * size_t(d));
    std::memcpy(n->dualhead, p + 8 * size_t(d), 4 * size_t(d));
    p += 12 * size_t(d);
  }
  if (c > 0) {
    std::memcpy(n->colnorm, p, 8 * size_t(c));
    p += 8 * size_t(c);
    if (r > 0) std::memcpy(n->rownorm, p, 8 * size_t(r));
    p += 8 * size_t(r);
  }
  *pos = p;
  detclock_charge(clock, 3 * uint64_t(d) + uint64_t(c) + uint64_t(r) + 3);
  return n;
}
