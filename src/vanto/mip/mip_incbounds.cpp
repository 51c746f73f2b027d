/*
 * Keeps, for columns and row slacks, an objective threshold at which a fixing becomes valid, and
 * tightens global bounds once the cutoff has come down to it. Raises only ever increase a
 * threshold; the apply functions compare the cutoff with the entries and write the bounds. Merge
 * and pull carry the higher thresholds between a main record and a worker's, under the lock of the
 * record written to. The updates counter tells them whether there is anything to carry.
 */
#include "mip/mip_incbounds.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"

namespace {

// Below ordinary cutoffs, so an entry that was never raised does not trigger a fixing.
constexpr double kNoEntry = -1e75;

// Rounds up to a multiple of 16: 40 gives 55 & ~15 = 48, and 48 stays 48.
size_t round16(size_t b) { return (b + 15) & ~size_t(15); }

// One block: the header, the thresholds and the values, each on a 16-byte
// boundary.
incumbentbounds *allocate(int32_t rows, int32_t columns) {
  const size_t head = round16(sizeof(incumbentbounds));
  const size_t thr = round16(sizeof(double) * (size_t(rows) + size_t(columns)));
  const size_t val = round16(sizeof(int32_t) * size_t(columns));
  // The header stands at the start of the block, so freeing the record pointer frees both arrays
  // too; they must not be freed by themselves.
  auto *block = static_cast<char *>(mem_alloc(head + thr + val + 16));
  if (!block) return nullptr;
  auto *r = new (block) incumbentbounds{};
  r->rows = rows;
  r->columns = columns;
  r->thresholds = reinterpret_cast<double *>(block + head);
  r->values = reinterpret_cast<int32_t *>(block + head + thr);
  return r;
}

// Copies every higher threshold of src into dst (with its value for
// columns); the number copied.
int64_t copy_higher(incumbentbounds *dst, const incumbentbounds *src, int withrows, detclock *clock) {
  // Records of different sizes share only their leading columns and rows. On equal thresholds dst
  // keeps its own value.
  const int32_t n = std::min(dst->columns, src->columns);
  int64_t copied = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (src->thresholds[j] > dst->thresholds[j]) {
      dst->thresholds[j] = src->thresholds[j];
      dst->values[j] = src->values[j];
      ++copied;
    }
  }
  uint64_t work = 2 * uint64_t(n);
  if (withrows) {
    const int32_t m = std::min(dst->rows, src->rows);
    for (int32_t i = 0; i < m; ++i) {
      // Row entries follow each record's own columns, so the two offsets differ when the column
      // counts do.
      if (src->thresholds[src->columns + i] > dst->thresholds[dst->columns + i]) {
        dst->thresholds[dst->columns + i] = src->thresholds[src->columns + i];
        ++copied;
      }
    }
    work += 2 * uint64_t(m);
  }
  detclock_charge(clock, work);
  return copied;
}

}  // namespace

incumbentbounds *mipbr_incumbent_bounds_new(vntenv *env, int32_t rows, int32_t columns, int *status) {
  *status = 0;
  incumbentbounds *r = allocate(rows, columns);
  if (!r) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  std::fill(r->thresholds, r->thresholds + size_t(rows) + size_t(columns), kNoEntry);
  std::fill(r->values, r->values + columns, 0);
  if ((*status = thr_lock_init(env, &r->lock))) {
    mem_free(&r);
    return nullptr;
  }
  env_charge(env, 2 * uint64_t(columns) + uint64_t(rows));
  return r;
}

int mipbr_incumbent_bounds_clone(vntenv *env, incumbentbounds **out, const incumbentbounds *src) {
  *out = nullptr;
  if (!src) return 0;
  incumbentbounds *r = allocate(src->rows, src->columns);
  if (!r) return VNTERR_NO_MEMORY;
  std::memcpy(r->thresholds, src->thresholds, sizeof(double) * (size_t(src->rows) + size_t(src->columns)));
  std::memcpy(r->values, src->values, sizeof(int32_t) * size_t(src->columns));
  // The lock is initialised afresh rather than copied, since a copied lock could carry the state
  // of the source's.
  if (int st = thr_lock_init(env, &r->lock)) {
    mem_free(&r);
    return st;
  }
  *out = r;
  return 0;
}

void mipbr_free_incumbent_bounds(incumbentbounds **p) {
  if (!p || !*p) return;
  thr_lock_destroy(&(*p)->lock);
  mem_free(p);
}

void mipbr_incumbent_bound_raise(incumbentbounds *r, int32_t index, int32_t value, double T) {
  if (!r || index < 0 || index >= r->columns + r->rows) return;
  // Written as a negation so that a NaN threshold is refused as well.
  if (!(T > r->thresholds[index])) return;
  r->updates++;
  r->thresholds[index] = T;
  if (index < r->columns) r->values[index] = value;
}

void mipbr_incumbent_bound_raise_locked(incumbentbounds *r, int32_t column, int32_t value, double T) {
  if (!r || column < 0 || column >= r->columns) return;
  thr_lock_acquire(&r->lock);
  // The value test keeps a fixing from being turned round: on a fresh entry (value 0) a raise for
  // value 1 does nothing, while one for value 0 is stored.
  if (T > r->thresholds[column] + 1e-10 && r->values[column] == value) {
    r->updates++;
    r->thresholds[column] = T;
  }
  thr_lock_release(&r->lock);
}

double mipbr_incumbent_bound_threshold(const incumbentbounds *r, int32_t column, int32_t a) {
  if (!r || column < 0 || column >= r->columns) return kNoEntry;
  // The entry bounds solutions that differ from its value, so a binary at a is covered only when
  // the value is 1 - a. With value 0 and T = 50, a = 1 gives 50 and a = 0 gives no entry.
  return r->values[column] == 1 - a ? r->thresholds[column] : kNoEntry;
}

void mipbr_apply_incumbent_bounds_to(incumbentbounds *r, double cutoff, int32_t ncols, int32_t nrows, const char *ctype,
                                     double *globallb, double *globalub, detclock *clock) {
  if (!r || !globallb || !globalub || cutoff >= 1e74) return;
  const int32_t n = std::min(ncols, r->columns);
  if (ctype) {
    for (int32_t j = 0; j < n; ++j) {
      if (ctype[j] == 'C' || !(cutoff <= r->thresholds[j])) continue;
      if (globalub[j] - globallb[j] <= 1e-10) continue;
      const double v = double(r->values[j]);
      // Bounds are only tightened. A value outside them makes them cross: 2 against [0, 1] gives
      // lower bound 2 and upper bound 1.
      globallb[j] = std::max(globallb[j], v);
      globalub[j] = std::min(globalub[j], v);
    }
  }
  const int32_t m = std::min(nrows, r->rows);
  // Thresholds are indexed by the record's column count, bounds by the problem's.
  for (int32_t i = 0; i < m; ++i)
    if (cutoff <= r->thresholds[r->columns + i]) globalub[ncols + i] = std::min(0.0, globalub[ncols + i]);
  detclock_charge(clock, 3 * uint64_t(n) + 2 * uint64_t(m));
}

void mipbr_apply_incumbent_bounds(vntenv *env, vntlp *problem, mipstate *state) {
  if (!state || !state->incbounds || !state->incumbent) return;
  // With pruning by the incumbent switched off mip_cutoff returns 1e75, and the call below then
  // changes nothing.
  const double c = mip_cutoff(state->incumbent);
  const char *ctype = problem && problem->lpdata && problem->lpdata->ctype ? problem->lpdata->ctype : state->ctype;
  mipbr_apply_incumbent_bounds_to(static_cast<incumbentbounds *>(state->incbounds), c, state->ncols, state->nrows,
                                  ctype, state->globallb, state->globalub, env_clock(env));
}

void mipbr_incumbent_bounds_merge(incumbentbounds *main, incumbentbounds *worker, int withrows, detclock *clock) {
  if (!main || !worker || main == worker) return;
  if (worker->updates != 0) {
    thr_lock_acquire(&main->lock);
    main->updates += copy_higher(main, worker, withrows, clock);
    thr_lock_release(&main->lock);
  }
  worker->updates = main->updates;
}

void mipbr_incumbent_bounds_pull(incumbentbounds *main, incumbentbounds *worker, int withrows, detclock *clock) {
  if (!main || !worker || main == worker) return;
  // A zero counter means main has had no raise to hand on, so both lock and scan are saved.
  if (main->updates != 0) {
    thr_lock_acquire(&worker->lock);
    worker->updates += copy_higher(worker, main, withrows, clock);
    thr_lock_release(&worker->lock);
  }
  // Entries just pulled must not count as the worker's own raises, or the next merge would scan
  // for them in vain.
  worker->updates = 0;
}
