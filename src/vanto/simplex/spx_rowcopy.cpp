// Row copy of [A I]: build, fill, incremental updates.
#include "simplex/spx_rowcopy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "factor/lu_record.h"
#include "problem/prob_hooks.h"
#include "problem/prob_records.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_rowcopy_internal.h"

// ---- problem helpers ----

int spx_num_structural(const vntlp *lp) { return lp->lpdata->ncolsext; }

int spx_num_logical(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  int k = d->slackrow ? d->ncolsused - d->ncolsext : 0;
  return std::clamp(k, 0, d->nrows);
}

bool spx_is_fixed(const vntlp *lp, int j) {
  const simplexwork *w = lp->work;
  return w && w->colclass && j < lp->lpdata->ncolsslack && w->colclass[j] == 2;
}

const int32_t *spx_status(const vntlp *lp) { return lp->soln ? lp->soln->varstat : nullptr; }

rc_columns rc_columns_of(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  rc_columns c;
  c.m = d->nrows;
  c.ns = d->ncolsext;
  c.nlog = spx_num_logical(lp);
  c.beg = d->matbeg;
  c.end = d->matend;
  c.ind = d->matind;
  c.val = d->matval;
  c.slackrow = d->slackrow;
  c.slackcoef = d->slackcoef;
  c.status = spx_status(lp);
  c.cls = lp->work ? lp->work->colclass : nullptr;
  c.ncls = lp->work && lp->work->colclass ? std::min(d->ncolsslack, c.ns + c.nlog) : 0;
  c.sense = d->sense;
  return c;
}

// ---- record ----

rowcopy *spx_rowcopy_create(int m, int64_t capacity, int *status) {
  if (status) *status = 0;
  uint64_t bytes = 0;
  if (m < 0 || capacity < 0 ||
      !mem_sum_sizes(&bytes, {{sizeof(rowcopy), 1},
                              {8, uint64_t(m)},
                              {8, uint64_t(m)},
                              {4, uint64_t(capacity)},
                              {8, uint64_t(capacity)},
                              {1, uint64_t(m)}}) ||
      bytes > SIZE_MAX) {
    if (status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *block = static_cast<char *>(mem_alloc(size_t(bytes)));
  if (!block) {
    if (status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *rc = reinterpret_cast<rowcopy *>(block);
  std::memset(rc, 0, sizeof(rowcopy));
  uint64_t off = 0;
  mem_sum_sizes(&off, {{sizeof(rowcopy), 1}});
  auto carve = [&](uint64_t size, uint64_t count) {
    char *p = block + off;
    uint64_t part = 0;
    mem_sum_sizes(&part, {{size, count}});
    off += part;
    return p;
  };
  rc->rowbeg = reinterpret_cast<int64_t *>(carve(8, uint64_t(m)));
  rc->rowend = reinterpret_cast<int64_t *>(carve(8, uint64_t(m)));
  rc->colind = reinterpret_cast<int32_t *>(carve(4, uint64_t(capacity)));
  rc->val = reinterpret_cast<double *>(carve(8, uint64_t(capacity)));
  rc->onesrow = reinterpret_cast<unsigned char *>(carve(1, uint64_t(m)));
  std::fill(rc->onesrow, rc->onesrow + m, 0);
  rc->capacity = capacity;
  rc->m = m;
  return rc;
}

static void rc_drop_layout(rowcopy *rc) {
  mem_free(&rc->blockstart);
  mem_free(&rc->unitrow);
  rc->nblocks = 0;
}

// Room for the entry slots of a fill of the columns c (the keys of the
// column file's positions and of every possible logical); false, and the
// slots are off, when it cannot be had.
static bool rc_slots_reserve(rowcopy *rc, const rc_columns &c) {
  rc->slots_ok = 0;
  int64_t base = 0;
  for (int j = 0; j < c.ns; ++j) base = std::max(base, c.end[j]);
  const int64_t need = base + c.m + 1;
  if (need > rc->nkeys || !rc->keyof) {
    mem_free(&rc->slotof);
    mem_free(&rc->keyof);
    rc->nkeys = 0;
    rc->slotof = static_cast<int64_t *>(mem_alloc(size_t(need) * 8));
    rc->keyof = static_cast<int64_t *>(mem_alloc(size_t(std::max<int64_t>(rc->capacity, 1)) * 8));
    if (!rc->slotof || !rc->keyof) {
      mem_free(&rc->slotof);
      mem_free(&rc->keyof);
      return false;
    }
    rc->nkeys = need;
    // A key whose entry is not in the copy (a fixed or left-out column) is
    // never written by a fill; the lookup reads it before it checks it.
    std::fill(rc->slotof, rc->slotof + need, int64_t(-1));
  }
  rc->keybase = base;
  return true;
}

// The slot map of a copy still in the order its fill left (slots_ok 2):
// within each row the structural entries in increasing column order, then
// the row's logicals in list order, so that walking the column file with a
// cursor per row meets every entry of the copy in turn. Made at the first
// update, so that a copy no update reaches (a run that ends at its first
// factorization) never touches the map's memory; the same slots as the
// fill would have written, so every look-up finds what it found then.
static void rc_slots_make(rowcopy *rc, const rc_columns &c) {
  if (rc->slots_ok != 2) return;
  int64_t *cursor = static_cast<int64_t *>(mem_alloc(size_t(std::max(c.m, 1)) * 8));
  if (!cursor || !rc_slots_reserve(rc, c)) {
    mem_free(&cursor);
    rc->slots_ok = 0;
    return;
  }
  std::copy(rc->rowbeg, rc->rowbeg + c.m, cursor);
  const int32_t *__restrict colind = rc->colind;
  const int64_t *__restrict rowend = rc->rowend;
  int64_t *__restrict slotof = rc->slotof;
  int64_t *__restrict keyof = rc->keyof;
  auto place = [&](int i, int j, int64_t key) {
    const int64_t q = cursor[i];
    if (q < rowend[i] && colind[q] == j) {
      slotof[key] = q;
      keyof[q] = key;
      cursor[i] = q + 1;
    }
  };
  for (int j = 0; j < c.ns; ++j)
    for (int64_t p = c.beg[j]; p < c.end[j]; ++p) place(c.ind[p], j, p);
  for (int k = 0; k < c.nlog; ++k) place(c.slackrow[k], c.ns + k, rc->keybase + k);
  mem_free(&cursor);
  rc->slots_ok = 1;
}

void spx_rowcopy_destroy(rowcopy **rcp) {
  if (!rcp || !*rcp) return;
  rc_drop_layout(*rcp);
  mem_free(&(*rcp)->acc);
  mem_free(&(*rcp)->slotof);
  mem_free(&(*rcp)->keyof);
  mem_free(rcp);
}

void rc_clear_dual_pivot_row(vntlp *lp) {
  if (lp && lp->dual && lp->dual->pivrow.ind) util_workvec_clear(&lp->dual->pivrow, nullptr);
}

static void rc_forget_pivot_row(vntlp *lp) { rc_clear_dual_pivot_row(lp); }

void spx_rowcopy_free(vntlp *lp, detclock *clock) {
  if (!lp) return;
  spx_rowcopy_destroy(&lp->rowcopy);
  rc_forget_pivot_row(lp);
  detclock_charge(clock, 1);
}

// The problem frees and marks its copy through these hooks.
static void rc_free_hook(vntenv *, vntlp *lp) { spx_rowcopy_destroy(&lp->rowcopy); }
static void rc_invalid_hook(vntenv *, vntlp *lp, int) { spx_rowcopy_clear_valid(lp); }
static void rc_set_valid_hook(vntenv *, vntlp *lp, int) {
  if (lp->rowcopy) lp->rowcopy->valid = 1;
}
static int rc_is_valid_hook(const vntlp *lp) { return lp->rowcopy && lp->rowcopy->valid; }

namespace {
void install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    prob_hooks &h = prob_hooks_get();
    h.free_ext[PEXT_rowcopy] = rc_free_hook;
    h.rowcopy_invalid = rc_invalid_hook;
    h.rowcopy_set_valid = rc_set_valid_hook;
    h.rowcopy_is_valid = rc_is_valid_hook;
  });
}

// Installed while the library loads, before a thread of the host process
// can make or solve a problem: the process-wide hook table is written once
// and only read afterwards, so environments in several threads share it safely.
[[maybe_unused]] const bool g_hooks_installed = (install_hooks(), true);
}  // namespace

int spx_rowcopy_alloc(vntlp *lp, int64_t capacity, detclock *clock) {
  install_hooks();
  spx_rowcopy_free(lp, clock);
  int st = 0;
  lp->rowcopy = spx_rowcopy_create(lp->lpdata->nrows, capacity, &st);
  return st;
}

int spx_rowcopy_alloc_accumulator(vntlp *lp) {
  rowcopy *rc = lp ? lp->rowcopy : nullptr;
  if (!rc) return 0;
  mem_free(&rc->acc);
  rc->nacc = 0;
  int64_t n = int64_t(spx_num_structural(lp)) + lp->lpdata->nrows;
  rc->acc = static_cast<long double *>(mem_calloc(size_t(std::max<int64_t>(n, 1)), sizeof(long double)));
  if (!rc->acc) return VNTERR_NO_MEMORY;
  rc->nacc = int32_t(n);
  return 0;
}

void spx_rowcopy_clear_valid(vntlp *lp) {
  if (lp && lp->rowcopy) lp->rowcopy->valid = 0;
}

void spx_rowcopy_invalidate(vntlp *lp) {
  spx_rowcopy_clear_valid(lp);
  if (lp && lp->nodelink) lp->nodelink->marker = -1;
}

// ---- counting and layout ----

// Entries of [A I] over the non-fixed columns: m plus the non-fixed
// structural entries (the capacity every plain or blocked fill needs).
static int64_t rc_needed_capacity(const rc_columns &c, const double *slb, const double *sub, detclock *clock) {
  int64_t need = c.m;
  for (int j = 0; j < c.ns; ++j)
    if (!rc_skip_structural(c, j, slb, sub, RC_PLAIN)) need += c.end[j] - c.beg[j];
  detclock_charge(clock, uint64_t(c.ns) + 1);
  return need;
}

// Unit-row flags: sense not 'G' and every non-fixed structural coefficient
// equal to 1 within 1e-15. Returns the number of flagged rows.
static int rc_unit_rows(const rc_columns &c, unsigned char *flags, detclock *clock) {
  for (int i = 0; i < c.m; ++i) flags[i] = c.sense[i] != 'G';
  int64_t work = c.m;
  for (int j = 0; j < c.ns; ++j) {
    if (c.is_fixed(j)) continue;
    for (int64_t p = c.beg[j]; p < c.end[j]; ++p)
      if (std::fabs(c.val[p] - 1.0) > 1e-15) flags[c.ind[p]] = 0;
    work += c.end[j] - c.beg[j];
  }
  detclock_charge(clock, uint64_t(work) + 1);
  int u = 0;
  for (int i = 0; i < c.m; ++i) u += flags[i];
  return u;
}

// Whether the build considers a blocked copy for a matrix of ns structural
// columns, m rows and the given entry capacity (many more columns than
// rows, long rows); the refill makes plain copies only and leaves such
// matrices to the build.
static bool rc_blocked_candidate(int ns, int m, int64_t need) {
  return ns > RC_BLOCKED_MIN_COLS && 8 * int64_t(m) < ns && 32 * int64_t(m) < need;
}

// Rows of ones (read by the plain copy's dense pivot row only): none in a
// copy that is not plain.
static void rc_mark_ones_rows(unsigned char *onesrow, const int64_t *rowbeg, const int64_t *rowend, const double *val,
                              int m, bool plain) {
  for (int i = 0; i < m; ++i) {
    bool ones = plain;
    const int64_t p1 = rowend[i];
    for (int64_t p = rowbeg[i]; ones && p < p1; ++p) ones = val[p] == 1.0;
    onesrow[i] = ones;
  }
}

int spx_rowcopy_build(vntlp *lp, detclock *clock) {
  if (!lp || !lp->lpdata) return VNTERR_NO_PROBLEM;
  rowcopy *rc = lp->rowcopy;
  if (rc && rc->valid) return 0;
  rc_columns c = rc_columns_of(lp);
  // The capacity is counted on every build, also when a copy exists, so
  // that a copy never receives more entries than it holds.
  int64_t need = rc_needed_capacity(c, nullptr, nullptr, clock);
  if (rc && rc->capacity >= need && rc->m == c.m) {
    rc_drop_layout(rc);
  } else {
    int st = spx_rowcopy_alloc(lp, need, clock);
    if (st) return st;
    rc = lp->rowcopy;
  }
  auto fail = [&]() {
    spx_rowcopy_free(lp, clock);
    return VNTERR_NO_MEMORY;
  };
  bool extended = lp->factor && lp->factor->extended;
  if (extended) {
    if (spx_rowcopy_alloc_accumulator(lp)) return fail();
  } else {
    mem_free(&rc->acc);
    rc->nacc = 0;
  }
  int mode = RC_PLAIN;
  int64_t n = int64_t(c.ns) + c.m;
  if (rc_blocked_candidate(c.ns, c.m, need)) {
    rc->unitrow = static_cast<unsigned char *>(mem_alloc(size_t(std::max(c.m, 1))));
    if (!rc->unitrow) return fail();
    int u = rc_unit_rows(c, rc->unitrow, clock);
    mode = RC_BLOCKED;
    if (2 * int64_t(u) < c.m && 128 * int64_t(c.m) >= need) {
      mem_free(&rc->unitrow);
      mode = RC_PLAIN;
    }
  }
  (void)n;
  if (spx_rowcopy_fill(rc, lp, nullptr, nullptr, mode, clock)) return fail();
  return 0;
}

int spx_rowcopy_fill(rowcopy *rc, vntlp *lp, const double *slb, const double *sub, int mode, detclock *clock) {
  rc_columns c = rc_columns_of(lp);
  return rc_fill(rc, c, slb, sub, mode, clock);
}

int rc_fill(rowcopy *rc, const rc_columns &c, const double *slb, const double *sub, int mode, detclock *clock) {
  rc->valid = 0;
  const int m = c.m;
  std::fill(rc->rowend, rc->rowend + m, 0);
  int64_t work = m;
  // The column file and the copy's arrays are read through local pointers
  // in the two passes over the entries (the stores into the copy would
  // otherwise make the compiler load the column bounds again per entry).
  const int64_t *__restrict cbeg = c.beg;
  const int64_t *__restrict cend = c.end;
  const int32_t *__restrict cind = c.ind;
  const double *__restrict cval = c.val;
  int64_t *rowend = rc->rowend;
  // Counts per row (kept in rowend for now).
  for (int j = 0; j < c.ns; ++j) {
    if (rc_skip_structural(c, j, slb, sub, mode)) continue;
    const int64_t p0 = cbeg[j], p1 = cend[j];
    for (int64_t p = p0; p < p1; ++p) ++rowend[cind[p]];
    work += p1 - p0 + 1;
  }
  if (mode != RC_MATRIX)
    for (int k = 0; k < c.nlog; ++k) ++rc->rowend[c.slackrow[k]];
  int64_t total = 0;
  for (int i = 0; i < m; ++i) {
    rc->rowbeg[i] = total;
    total += rc->rowend[i];
    rc->rowend[i] = rc->rowbeg[i];
  }
  if (total > rc->capacity) return VNTERR_NO_MEMORY;  // never taken: the build sizes the copy
  int64_t n = int64_t(c.ns) + m;
  if (mode == RC_BLOCKED) {
    int64_t B = total * 512 >= n * m ? n / 8192 : total / (16 * int64_t(std::max(m, 1)));
    B = std::clamp<int64_t>(B, 1, 2147483646);
    mem_free(&rc->blockstart);
    uint64_t bytes = 0;
    if (!mem_sum_sizes(&bytes, {{8, uint64_t(B + 1) * uint64_t(m)}}) || bytes > SIZE_MAX) return VNTERR_NO_MEMORY;
    rc->blockstart = static_cast<int64_t *>(mem_alloc(size_t(std::max<uint64_t>(bytes, 8))));
    if (!rc->blockstart) return VNTERR_NO_MEMORY;
    rc->nblocks = int32_t(B);
  } else {
    rc->nblocks = 0;
  }
  const int32_t *st = c.status;
  for (int j = 0; j < c.ns; ++j) {
    if (rc_skip_structural(c, j, slb, sub, mode)) continue;
    int s = st ? st[j] : 0;
    if (mode == RC_PLAIN && s == 1) continue;
    double sign = (mode == RC_PLAIN && s == 2) ? -1.0 : 1.0;
    int32_t *__restrict colind = rc->colind;
    double *__restrict val = rc->val;
    const int64_t p1 = cend[j];
    for (int64_t p = cbeg[j]; p < p1; ++p) {
      int64_t q = rowend[cind[p]]++;
      colind[q] = j;
      val[q] = sign * cval[p];
    }
  }
  if (mode != RC_MATRIX) {
    for (int k = 0; k < c.nlog; ++k) {
      int j = c.ns + k;
      if (c.is_fixed(j) || (mode == RC_PLAIN && st && st[j] == 1)) continue;
      int64_t q = rc->rowend[c.slackrow[k]]++;
      rc->colind[q] = j;
      rc->val[q] = c.slackcoef[k];
    }
  }
  // The slot map of a plain copy is made at its first update.
  rc->slots_ok = mode == RC_PLAIN ? 2 : 0;
  work += total + c.nlog;
  rc_mark_ones_rows(rc->onesrow, rc->rowbeg, rc->rowend, rc->val, m, mode == RC_PLAIN);
  if (mode == RC_BLOCKED) {
    int64_t B = rc->nblocks, w = n / B;
    for (int i = 0; i < m; ++i) {
      int64_t p = rc->rowbeg[i];
      for (int64_t b = 0; b < B; ++b) {
        while (p < rc->rowend[i] && rc->colind[p] < b * w) ++p;
        rc->blockstart[b * m + i] = p;
      }
      rc->blockstart[B * m + i] = rc->rowend[i];
    }
    work += total + B * m;
  }
  detclock_charge(clock, uint64_t(work) + 1);
  rc->valid = 1;
  return 0;
}

// ---- row template and the refill from it ----

rowtemplate *spx_rowtemplate_create(const vntlp *lp, detclock *) {
  if (!lp || !lp->lpdata) return nullptr;
  const rc_columns c = rc_columns_of(lp);
  const int m = c.m, ns = c.ns;
  int64_t nent = 0, ncols = 0;
  for (int j = 0; j < ns; ++j)
    if (!c.is_fixed(j)) {
      nent += c.end[j] - c.beg[j];
      ++ncols;
    }
  uint64_t bytes = 0;
  if (!mem_sum_sizes(&bytes, {{sizeof(rowtemplate), 1},
                              {8, uint64_t(m) + 1},
                              {4, uint64_t(nent)},
                              {8, uint64_t(nent)},
                              {8, uint64_t(nent)},
                              {1, uint64_t(ns)}}) ||
      bytes > SIZE_MAX)
    return nullptr;
  auto *base = static_cast<unsigned char *>(mem_alloc(size_t(bytes)));
  if (!base) return nullptr;
  auto carve = [&](size_t &at, size_t size) {
    at = (at + 15) & ~size_t(15);
    unsigned char *p = base + at;
    at += size;
    return p;
  };
  size_t at = 0;
  auto *t = reinterpret_cast<rowtemplate *>(carve(at, sizeof(rowtemplate)));
  t->m = m;
  t->ns = ns;
  t->cbeg = c.beg;
  t->cind = c.ind;
  t->cval = c.val;
  t->nent = nent;
  t->ncols = ncols;
  t->rowstart = reinterpret_cast<int64_t *>(carve(at, 8 * (size_t(m) + 1)));
  t->colind = reinterpret_cast<int32_t *>(carve(at, 4 * size_t(nent)));
  t->val = reinterpret_cast<double *>(carve(at, 8 * size_t(nent)));
  t->pos = reinterpret_cast<int64_t *>(carve(at, 8 * size_t(nent)));
  t->skip = carve(at, size_t(ns));
  int64_t *start = t->rowstart;
  std::fill(start, start + m + 1, 0);
  for (int j = 0; j < ns; ++j) {
    t->skip[j] = c.is_fixed(j) ? 1 : 0;
    if (t->skip[j]) continue;
    for (int64_t p = c.beg[j]; p < c.end[j]; ++p) ++start[c.ind[p] + 1];
  }
  for (int i = 0; i < m; ++i) start[i + 1] += start[i];
  // Fill positions in a scratch copy of the starts: the column file walked
  // in increasing column order leaves each row in that order.
  int64_t *pos = static_cast<int64_t *>(mem_alloc(8 * std::max<size_t>(size_t(m), 1)));
  if (!pos) {
    mem_free(&base);
    return nullptr;
  }
  std::copy(start, start + m, pos);
  for (int j = 0; j < ns; ++j) {
    if (t->skip[j]) continue;
    for (int64_t p = c.beg[j]; p < c.end[j]; ++p) {
      const int64_t q = pos[c.ind[p]]++;
      t->colind[q] = j;
      t->val[q] = c.val[p];
      t->pos[q] = p;
    }
  }
  mem_free(&pos);
  return t;
}

void spx_rowtemplate_destroy(rowtemplate **tp) {
  if (!tp || !*tp) return;
  void *base = *tp;
  mem_free(&base);
  *tp = nullptr;
}

bool spx_rowcopy_current(const vntlp *lp, const rowtemplate *t, detclock *clock) {
  const rowcopy *rc = lp ? lp->rowcopy : nullptr;
  if (!rc || !rc->valid || rc->nblocks > 0 || !t || !lp->lpdata) return false;
  const rc_columns c = rc_columns_of(lp);
  if (rc->m != c.m || t->m != c.m || t->ns != c.ns || t->cbeg != c.beg || t->cind != c.ind || t->cval != c.val)
    return false;
  if ((lp->factor && lp->factor->extended) || !c.status) return false;
  detclock_charge(clock, uint64_t(c.ns) + 1);
  for (int j = 0; j < c.ns; ++j)
    if (t->skip[j] != (c.is_fixed(j) ? 1 : 0)) return false;
  return true;
}

int spx_rowcopy_refill(vntlp *lp, const rowtemplate *t, detclock *clock) {
  auto rebuild = [&]() {
    spx_rowcopy_clear_valid(lp);
    return spx_rowcopy_build(lp, clock);
  };
  rowcopy *rc = lp ? lp->rowcopy : nullptr;
  if (!rc || !t || !lp->lpdata) return rebuild();
  const rc_columns c = rc_columns_of(lp);
  const int m = c.m, ns = c.ns;
  if (rc->m != m || t->m != m || t->ns != ns || t->cbeg != c.beg || t->cind != c.ind || t->cval != c.val)
    return rebuild();
  // Without statuses every variable counts as nonbasic at its lower bound:
  // the build covers that case.
  if ((lp->factor && lp->factor->extended) || !c.status) return rebuild();
  for (int j = 0; j < ns; ++j)
    if (t->skip[j] != (c.is_fixed(j) ? 1 : 0)) return rebuild();
  // The build's capacity count and its choice of a plain copy.
  const int64_t need = m + t->nent;
  if (rc->capacity < need) return rebuild();
  if (rc_blocked_candidate(ns, m, need)) return rebuild();
  detclock_charge(clock, uint64_t(ns) + 1);
  rc_drop_layout(rc);
  mem_free(&rc->acc);
  rc->nacc = 0;
  rc->valid = 0;
  rc->nblocks = 0;
  // Row starts as the plain fill lays them out: the row's non-fixed
  // structural entries, then one place per logical of the row.
  int64_t *__restrict rowbeg = rc->rowbeg;
  int64_t *__restrict rowend = rc->rowend;
  std::fill(rowend, rowend + m, 0);
  for (int k = 0; k < c.nlog; ++k) ++rowend[c.slackrow[k]];
  const int64_t *__restrict tstart = t->rowstart;
  int64_t total = 0;
  for (int i = 0; i < m; ++i) {
    rowbeg[i] = total;
    total += tstart[i + 1] - tstart[i] + rowend[i];
  }
  if (total > rc->capacity) return rebuild();  // never taken: need covers it
  // Each row's nonbasic structural entries in increasing column order, a
  // column at its upper bound negated (the fill's sign times the value).
  const int32_t *__restrict st = c.status;
  const int32_t *__restrict tind = t->colind;
  const double *__restrict tval = t->val;
  int32_t *__restrict colind = rc->colind;
  double *__restrict val = rc->val;
  // The sign is applied as a flip of the sign bit, which is what the
  // product with -1.0 gives, without a branch on the status.
  const bool slots = rc_slots_reserve(rc, c);
  int64_t *__restrict slotof = slots ? rc->slotof : nullptr;
  int64_t *__restrict keyof = slots ? rc->keyof : nullptr;
  const int64_t *__restrict tpos = t->pos;
  for (int i = 0; i < m; ++i) {
    int64_t q = rowbeg[i];
    const int64_t p1 = tstart[i + 1];
    for (int64_t p = tstart[i]; p < p1; ++p) {
      const int j = tind[p];
      const int s = st[j];
      if (s == 1) continue;
      colind[q] = j;
      val[q] = std::bit_cast<double>(std::bit_cast<uint64_t>(tval[p]) ^ (uint64_t(s == 2) << 63));
      if (slots) {
        slotof[tpos[p]] = q;
        keyof[q] = tpos[p];
      }
      ++q;
    }
    rowend[i] = q;
  }
  for (int k = 0; k < c.nlog; ++k) {
    const int j = ns + k;
    if (c.is_fixed(j) || (st && st[j] == 1)) continue;
    const int64_t q = rowend[c.slackrow[k]]++;
    colind[q] = j;
    val[q] = c.slackcoef[k];
    if (slots) {
      slotof[rc->keybase + k] = q;
      keyof[q] = rc->keybase + k;
    }
  }
  rc->slots_ok = slots ? 1 : 0;
  rc_mark_ones_rows(rc->onesrow, rowbeg, rowend, val, m, true);
  // The fill's charge: its counting pass, placing pass and logicals.
  const int64_t work = int64_t(m) + t->nent + t->ncols + total + c.nlog;
  detclock_charge(clock, uint64_t(work) + 1);
  rc->valid = 1;
  return 0;
}

// ---- incremental updates ----

static rowcopy *rc_updatable(vntlp *lp, int j) {
  rowcopy *rc = lp ? lp->rowcopy : nullptr;
  if (!rc || !rc->valid || rc->nblocks > 0) return nullptr;
  if (j < 0 || j >= spx_num_structural(lp) + lp->lpdata->nrows) return nullptr;
  if (spx_is_fixed(lp, j)) return nullptr;
  if (rc->slots_ok == 2) rc_slots_make(rc, rc_columns_of(lp));
  return rc;
}

// Calls f(row, coefficient, key) for each entry of column j of [A I], key
// the entry's key in the copy's slot map (see rowcopy::slotof).
template <class F> static int64_t rc_for_column(const rc_columns &c, int j, int64_t keybase, F &&f) {
  if (j < c.ns) {
    for (int64_t p = c.beg[j]; p < c.end[j]; ++p) f(c.ind[p], c.val[p], p);
    return c.end[j] - c.beg[j];
  }
  int k = j - c.ns;
  if (k < c.nlog) {
    f(c.slackrow[k], c.slackcoef[k], keybase + k);
    return 1;
  }
  return 0;
}

// Slot of the entry (i, j) with the given key: from the slot map when it
// holds it there, else by a search of row i (-1: not in the copy). *work
// gets the entries looked at.
static int64_t rc_find(const rowcopy *rc, int i, int j, int64_t key, int64_t *work) {
  if (rc->slots_ok == 1 && key >= 0 && key < rc->nkeys) {
    const int64_t q = rc->slotof[key];
    if (q >= rc->rowbeg[i] && q < rc->rowend[i] && rc->colind[q] == j && rc->keyof[q] == key) {
      *work += 3;
      return q;
    }
  }
  for (int64_t p = rc->rowbeg[i]; p < rc->rowend[i]; ++p)
    if (rc->colind[p] == j) {
      *work += p - rc->rowbeg[i] + 2;
      return p;
    }
  *work += rc->rowend[i] - rc->rowbeg[i] + 2;
  return -1;
}

void spx_rowcopy_add_column(vntlp *lp, int j, detclock *clock) {
  rowcopy *rc = rc_updatable(lp, j);
  if (!rc) return;
  rc_columns c = rc_columns_of(lp);
  double sign = (j < c.ns && c.status && c.status[j] == 2) ? -1.0 : 1.0;
  int64_t len = rc_for_column(c, j, rc->keybase, [&](int i, double a, int64_t key) {
    // Capacity covers every non-fixed column; the row's slot after its end
    // is free unless the next row starts there.
    int64_t q = rc->rowend[i];
    int64_t limit = i + 1 < rc->m ? rc->rowbeg[i + 1] : rc->capacity;
    if (q >= limit) {
      rc->valid = 0;  // no room: rebuilt by the next build
      return;
    }
    rc->colind[q] = j;
    rc->val[q] = sign * a;
    if (rc->val[q] != 1.0) rc->onesrow[i] = 0;
    rc->rowend[i] = q + 1;
    if (rc->slots_ok) {
      if (key < rc->nkeys) {
        rc->slotof[key] = q;
        rc->keyof[q] = key;
      } else {
        rc->slots_ok = 0;
      }
    }
  });
  detclock_charge(clock, uint64_t(3 * len) + 1);
}

void spx_rowcopy_remove_column(vntlp *lp, int j, detclock *clock) {
  rowcopy *rc = rc_updatable(lp, j);
  if (!rc) return;
  rc_columns c = rc_columns_of(lp);
  int64_t work = 1;
  rc_for_column(c, j, rc->keybase, [&](int i, double, int64_t key) {
    int64_t p = rc_find(rc, i, j, key, &work);
    if (p < 0) return;
    int64_t last = --rc->rowend[i];
    rc->colind[p] = rc->colind[last];
    rc->val[p] = rc->val[last];
    if (rc->slots_ok) {
      const int64_t moved = rc->keyof[last];
      rc->keyof[p] = moved;
      if (moved >= 0 && moved < rc->nkeys) rc->slotof[moved] = p;
    }
  });
  detclock_charge(clock, uint64_t(work));
}

static void rc_negate(rowcopy *rc, const rc_columns &c, int j, detclock *clock) {
  int64_t work = 1;
  rc_for_column(c, j, rc->keybase, [&](int i, double, int64_t key) {
    int64_t p = rc_find(rc, i, j, key, &work);
    if (p >= 0) {
      rc->val[p] = -rc->val[p];
      rc->onesrow[i] = 0;
    }
  });
  detclock_charge(clock, uint64_t(work));
}

void spx_rowcopy_negate_column(vntlp *lp, int j, detclock *clock) {
  rowcopy *rc = rc_updatable(lp, j);
  // A logical never flips between bounds: its entry is never negated.
  if (!rc || j >= spx_num_structural(lp)) return;
  rc_negate(rc, rc_columns_of(lp), j, clock);
}

void spx_rowcopy_update_columns(vntlp *lp, int k, const int *list, int *marker, detclock *clock) {
  rowcopy *rc = lp ? lp->rowcopy : nullptr;
  if (!rc || !rc->valid || rc->nblocks > 0 || k <= 0) return;
  rc_columns c = rc_columns_of(lp);
  rc_slots_make(rc, c);
  const int m = c.m;
  const int ncols = lp->lpdata->ncols;
  // A sweep reads the whole copy; negating column by column costs the
  // column's entries, each found by its slot when the slot map is there
  // (else by a search of its row, about a row's length per entry).
  int64_t limit = rc->slots_ok ? rc->capacity / 3 : m >= 1431655765 ? 2147483647 : int64_t(1.5 * m);
  int64_t sum = 0;
  bool sweep = false;
  for (int t = 0; t < k; ++t) {
    int j = list[t];
    sum += (j >= 0 && j < ncols) ? c.end[j] - c.beg[j] : 1;
    if (sum > limit) {
      sweep = true;
      break;
    }
  }
  detclock_charge(clock, uint64_t(k) + 1);
  int ns = c.ns;
  auto eligible = [&](int j) { return j >= 0 && j < ns && !c.is_fixed(j); };
  if (!sweep) {
    for (int t = 0; t < k; ++t)
      if (eligible(list[t])) rc_negate(rc, c, list[t], clock);
    return;
  }
  int marked = 0;
  for (int t = 0; t < k; ++t)
    if (eligible(list[t]) && !marker[list[t]]) {
      marker[list[t]] = 1;
      ++marked;
    }
  int64_t work = k;
  for (int i = 0; i < m; ++i) {
    int done = 0;
    for (int64_t p = rc->rowbeg[i]; p < rc->rowend[i] && done < marked; ++p) {
      ++work;
      if (marker[rc->colind[p]]) {
        rc->val[p] = -rc->val[p];
        rc->onesrow[i] = 0;
        ++done;
      }
    }
  }
  for (int t = 0; t < k; ++t)
    if (list[t] >= 0 && list[t] < ns) marker[list[t]] = 0;
  detclock_charge(clock, uint64_t(work + m) + 1);
}
