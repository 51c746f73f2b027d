// The implication table: storage, lists, and the entries drawn from rows.
#include "mippre/mippre_impltable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_prop.h"
#include "mippre/mippre_struct.h"
#include "problem/prob_lp.h"

namespace {

constexpr int64_t kLimitMax = 9223372036800000000LL;

// On failure the old array stays in place with its contents, so the table remains usable.
template <class T> bool realloc_array(T **p, int64_t oldcap, int64_t newcap) {
  auto *q = static_cast<T *>(mem_alloc(sizeof(T) * size_t(newcap)));
  if (!q) return false;
  if (*p && oldcap > 0) std::memcpy(q, *p, sizeof(T) * size_t(oldcap));
  mem_free(p);
  *p = q;
  return true;
}

void free_arrays(impltable *t) {
  mem_free(&t->switchoff);
  mem_free(&t->head0);
  mem_free(&t->head1);
  mem_free(&t->nexttrig);
  mem_free(&t->nextimpl);
  mem_free(&t->trigcol);
  mem_free(&t->trigval);
  mem_free(&t->sense);
  mem_free(&t->implied);
  mem_free(&t->bound);
}

// Casting a double beyond the int64 range is undefined, so limits such as 1e20, and also NaN,
// become kLimitMax.
int64_t limit_from_double(double limit) { return limit < 9.2233720368e18 ? int64_t(limit) : kLimitMax; }

// Grows the seven entry arrays; an array that could be grown is kept at
// once, the capacity changes only when all seven were grown.
bool grow_entries(impltable *t) {
  const int64_t old = t->capacity;
  // Doubling stops at the limit: 40 entries under a limit of 50 grow to 50. mippre_impl_add calls
  // this only with count below the limit, so the new capacity exceeds the old one.
  const int64_t cap = std::min(2 * old > 0 ? 2 * old : 10, t->limit);
  bool ok = realloc_array(&t->nexttrig, old, cap);
  ok = realloc_array(&t->nextimpl, old, cap) && ok;
  ok = realloc_array(&t->trigcol, old, cap) && ok;
  ok = realloc_array(&t->trigval, old, cap) && ok;
  ok = realloc_array(&t->sense, old, cap) && ok;
  ok = realloc_array(&t->implied, old, cap) && ok;
  ok = realloc_array(&t->bound, old, cap) && ok;
  if (ok) t->capacity = cap;
  return ok;
}

// For index -1, the end of a list, e keeps what it held, so callers must test the returned index
// first.
void fill_entry(const impltable *t, int64_t i, implentry *e) {
  if (!e || i < 0) return;
  e->trigcol = t->trigcol[i];
  e->trigval = t->trigval[i];
  e->implied = t->implied[i];
  e->sense = t->sense[i];
  e->bound = t->bound[i];
}

}  // namespace

impltable *mippre_alloc_impl_table(int32_t m, int32_t n, int64_t capacity, int64_t limit, detclock *clock,
                                   int *status) {
  *status = 0;
  auto *t = static_cast<impltable *>(mem_calloc(1, sizeof(impltable)));
  if (!t) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  t->nrows = m;
  t->ncols = n;
  t->capacity = capacity > 0 ? capacity : 1;
  t->limit = limit;
  const size_t ext = size_t(n) + size_t(m) > 0 ? size_t(n) + size_t(m) : 1;
  const size_t cap = size_t(t->capacity);
  t->switchoff = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n > 0 ? n : 1)));
  t->head0 = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * ext));
  t->head1 = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * ext));
  t->nexttrig = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * cap));
  t->nextimpl = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * cap));
  t->trigcol = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * cap));
  t->trigval = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * cap));
  t->sense = static_cast<char *>(mem_alloc(cap));
  t->implied = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * cap));
  t->bound = static_cast<double *>(mem_alloc(sizeof(double) * cap));
  if (!t->switchoff || !t->head0 || !t->head1 || !t->nexttrig || !t->nextimpl || !t->trigcol || !t->trigval ||
      !t->sense || !t->implied || !t->bound) {
    free_arrays(t);
    mem_free(&t);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  // The empty mark is -1 because column 0 and entry 0 are valid.
  for (int32_t j = 0; j < n; ++j) t->switchoff[j] = -1;
  for (size_t k = 0; k < ext; ++k) t->head0[k] = t->head1[k] = -1;
  detclock_charge(clock, uint64_t(n) + 2 * (uint64_t(n) + uint64_t(m)) + 2);
  return t;
}

int mippre_create_impl_table(mipstate *s, int32_t m, int32_t n, detclock *clock, double limit) {
  mipstructure *ms = mippre_structure(s);
  if (!ms) return 0;
  // With shareowner set the old table is not freed here; only the pointer to it is dropped.
  if (!ms->shareowner) mippre_free_impl_table(&ms->impl);
  ms->impl = nullptr;
  int st = 0;
  ms->impl = mippre_alloc_impl_table(m, n, std::max<int64_t>(10, n / 10), limit_from_double(limit), clock, &st);
  return st;
}

// Lists link entries by index, not by address, so copying the arrays byte for byte keeps the
// chains valid. A dropped switch-off map stays dropped in the clone.
impltable *mippre_clone_impl_table(const impltable *src, detclock *clock, int *status) {
  impltable *t = mippre_alloc_impl_table(src->nrows, src->ncols, src->capacity, src->limit, nullptr, status);
  if (!t) return nullptr;
  t->count = src->count;
  const size_t n = size_t(src->ncols), ext = size_t(src->ncols) + size_t(src->nrows), cap = size_t(src->capacity);
  uint64_t work = 0;
  auto copy = [&](void *dst, const void *from, size_t bytes) {
    if (bytes) std::memcpy(dst, from, bytes);
    work += bytes / 4 + 1;
  };
  if (src->switchoff)
    copy(t->switchoff, src->switchoff, sizeof(int32_t) * n);
  else
    mem_free(&t->switchoff);
  copy(t->head0, src->head0, sizeof(int64_t) * ext);
  copy(t->head1, src->head1, sizeof(int64_t) * ext);
  copy(t->nexttrig, src->nexttrig, sizeof(int64_t) * cap);
  copy(t->nextimpl, src->nextimpl, sizeof(int64_t) * cap);
  copy(t->trigcol, src->trigcol, sizeof(int32_t) * cap);
  copy(t->trigval, src->trigval, sizeof(int32_t) * cap);
  copy(t->sense, src->sense, cap);
  copy(t->implied, src->implied, sizeof(int32_t) * cap);
  copy(t->bound, src->bound, sizeof(double) * cap);
  detclock_charge(clock, work);
  return t;
}

void mippre_free_impl_table(impltable **t) {
  if (!t || !*t) return;
  free_arrays(*t);
  mem_free(t);
}

void mippre_impl_drop_empty_map(impltable *t, detclock *clock) {
  if (!t || !t->switchoff) return;
  int32_t j = 0;
  while (j < t->ncols && t->switchoff[j] == -1) ++j;
  detclock_charge(clock, uint64_t(j) + 1);
  // Once the map is gone, mippre_impl_add still links new entries but records no switch-off
  // binaries.
  if (j == t->ncols) mem_free(&t->switchoff);
}

// Writes the entry at index count, pushes it on the front of its lists and raises count last.
// Status 0 also covers dropped entries, so only the entry count tells whether one was stored.
int mippre_impl_add(impltable *t, const double *lb, const double *ub, binliteral trigger, extindex j, char type,
                    double x, char sense) {
  if (std::fabs(x) >= 1e10) return 0;
  // The first capacity may exceed the limit: the limit is tested on every
  // add, not only when the arrays are full.
  if (t->count >= t->limit) return 0;
  if (t->count >= t->capacity && !grow_entries(t)) return VNTERR_NO_MEMORY;
  // Rounds to the tighter side: 'U' 3.7 becomes 3 and 'L' 2.3 becomes 3. The 1e-5 keeps an upper
  // bound of 2.999999 at 3 instead of 2.
  if (type == 'I' || type == 'B') x = sense == 'L' ? std::ceil(x - 1e-5) : std::floor(x + 1e-5);
  const int64_t i = t->count;
  const int32_t b = trigger.column, v = trigger.value, k = j.value, n = t->ncols;
  t->trigcol[i] = b;
  t->trigval[i] = v;
  t->sense[i] = sense;
  t->implied[i] = k;
  t->bound[i] = x;
  t->nexttrig[i] = -1;
  if (b < n) {
    // b = 0 forces k <= 0, which together with a lower bound of 0 means k = 0. The first such
    // binary is kept; later ones appear only in the lists.
    if (k < n && t->switchoff && t->switchoff[k] == -1 && v == 0 && sense == 'U' && x == 0.0 && lb[k] == 0.0 &&
        ub[k] < 1e10)
      t->switchoff[k] = b;
    int64_t *head = v ? t->head1 : t->head0;
    t->nexttrig[i] = head[b];
    head[b] = i;
  }
  // Implied lists share head0 and head1 with the trigger lists. This relies on triggers being
  // binaries and implied indices being non-binary columns or slacks; an index in both roles would
  // mix two chains that use different next arrays.
  int64_t *ihead = sense == 'U' ? t->head0 : t->head1;
  t->nextimpl[i] = ihead[k];
  ihead[k] = i;
  ++t->count;
  return 0;
}

void mippre_impl_read_entry(const impltable *t, int64_t i, implentry *e) { fill_entry(t, i, e); }

// sel is the trigger value when index is a binary, and 0 for 'U' or 1 for 'L' when it is an
// implied index. The walk has to go on with the matching next function.
int64_t mippre_impl_first(const impltable *t, int32_t index, int sel, implentry *e) {
  const int64_t i = (sel ? t->head1 : t->head0)[index];
  fill_entry(t, i, e);
  return i;
}

int64_t mippre_impl_next_by_trigger(const impltable *t, int64_t i, implentry *e) {
  if (i < 0) return -1;
  const int64_t k = t->nexttrig[i];
  fill_entry(t, k, e);
  return k;
}

int64_t mippre_impl_next_by_implied(const impltable *t, int64_t i, implentry *e) {
  if (i < 0) return -1;
  const int64_t k = t->nextimpl[i];
  fill_entry(t, k, e);
  return k;
}

// A counting sort: afterwards column j's entries lie at start[j] up to start[j + 1], oldest first,
// with slack entries left out. Example with n = 2, two entries on column 0 and one on column 1:
// counting gives start = {0, 0, 2, 1}, summing {0, 0, 2, 3}, and filling {0, 2, 3, 3}.
void mippre_impl_index_by_column(const impltable *t, int64_t *start, int64_t *entries, detclock *clock) {
  const int32_t n = t->ncols;
  std::fill(start, start + n + 2, int64_t(0));
  for (int64_t i = 0; i < t->count; ++i)
    if (t->trigcol[i] < n && t->implied[i] < n) ++start[t->implied[i] + 2];
  for (int32_t j = 0; j < n; ++j) start[j + 2] += start[j + 1];
  // start[j + 1] is column j's fill pointer; it ends at column j's end.
  for (int64_t i = 0; i < t->count; ++i)
    if (t->trigcol[i] < n && t->implied[i] < n) entries[start[t->implied[i] + 1]++] = i;
  detclock_charge(clock, 5 * uint64_t(t->count) + 2 * uint64_t(n) + 3);
}

// The binaries are taken from the front of each row, so a row that does not start with one is
// skipped. E is the room left when the row's activity is smallest; moving a binary to its other
// value uses up |ab| of it, and what remains bounds the other column.
int mippre_build_impl_table(vntenv *env, const vntlp *lp, mipstate *s) {
  mipstructure *ms = mippre_structure(s);
  impltable *t = ms ? ms->impl : nullptr;
  if (!t || !s->rwbeg) return 0;
  const lpdata *d = lp->lpdata;
  const char *ptype = d->ctype;
  const char *stype = s->ctypeslack;
  double *lb = s->globallb, *ub = s->globalub;
  detclock *clock = env_clock(env);
  uint64_t work = 1;
  int st = 0;
  for (int32_t i = 0; i < d->nrows && !st; ++i) {
    work += 6;
    const int64_t beg = s->rwbeg[i];
    const int32_t len = int32_t(s->rwend[i] - beg);
    const int32_t *ind = s->rwind + beg;
    const double *val = s->rwval + beg;
    if (len == 0 || !ptype || ptype[ind[0]] != 'B') continue;
    int32_t nb = 0;
    while (nb < len && ptype[ind[nb]] == 'B') ++nb;
    // The pairs per row are capped: 1000 binaries with 1000 other columns reach 1e6 and are
    // skipped.
    if (nb == len || double(nb) * double(len - nb) >= 1e6) continue;
    work += 2 * uint64_t(nb) - 1;
    const char sense = d->sense[i];
    for (int form = 0; form < 2 && !st; ++form) {
      // Form 1 is the row times -1, so a 'G' row is handled as <=; an equality goes through both
      // forms.
      const double sg = form == 0 ? 1.0 : -1.0;
      if (form == 0 && sense == 'G') continue;
      if (form == 1 && sense == 'L') continue;
      double sum = 0;
      int32_t ninf = 0;
      mipbr_row_min_activity(len, ind, val, lb, ub, form, &sum, &ninf, clock);
      const double E = sg * d->rhs[i] - sum;
      if (ninf == 0) {
        work += 4 * uint64_t(len - nb) * uint64_t(nb + 1) + 1;
        for (int32_t p = nb; p < len && !st; ++p) {
          const int32_t k = ind[p];
          const double ak = val[p], lk = lb[k], uk = ub[k];
          const bool upper = sg * ak > 0.0;
          if (upper ? !(uk < 1e10) : !(lk > -1e10)) continue;
          for (int32_t q = 0; q < nb && !st; ++q) {
            const int32_t b = ind[q];
            const double ab = val[q];
            if (!(ub[b] - lb[b] > 1e-10)) continue;
            // Keeps a bound only if it cuts more than a tenth off the column's range. Example: x +
            // 6b <= 8 with x in [0, 10] gives E = 8; 6 > 8 - 9 holds, h = 2, and b = 1 implies x
            // <= 2.
            if (!(std::fabs(ab) > E - 0.9 * std::fabs(ak) * (uk - lk))) continue;
            const double h = (E - std::fabs(ab)) / std::fabs(ak);
            double x = upper ? lk + h : uk - h;
            // This rounds by the problem's type; mippre_impl_add rounds again by the search type,
            // which can differ.
            if (ptype[k] != 'C') x = upper ? std::floor(x + 1e-5) : std::ceil(x - 1e-5);
            st = mippre_impl_add(t, lb, ub, binliteral{b, sg * ab > 0.0 ? 1 : 0}, extindex::column(k), stype[k], x,
                                 upper ? 'U' : 'L');
          }
        }
      } else if (ninf == 1) {
        // With one infinite contribution only its own column can be bounded; for the others the
        // room stays infinite.
        int32_t p = nb;
        for (; p < len; ++p) {
          const double g = sg * val[p];
          const int32_t k = ind[p];
          if ((g > 0.0 && lb[k] <= -1e20) || (g < 0.0 && ub[k] >= 1e20)) break;
        }
        work += 3 * uint64_t(p) + uint64_t(nb) + 2;
        if (p == len) continue;
        const int32_t k = ind[p];
        const double g = sg * val[p];
        const bool integral = ptype[k] != 'C';
        auto rounded = [&](double v) {
          if (!integral) return v;
          return g > 0.0 ? std::floor(v + 1e-5) : std::ceil(v - 1e-5);
        };
        const double kb = rounded(E / g);
        // Tightens the search's global bounds in place, even if no entry follows. It comes before
        // the loop so that an entry is stored only if it beats the row's own bound. Example: y -
        // 5b <= 0 with y free gives E = 5 and y <= 5, then b = 0 implies y <= 0.
        if (g > 0.0 && kb < ub[k] - 1e-6) ub[k] = kb;
        if (g < 0.0 && kb > lb[k] + 1e-6) lb[k] = kb;
        for (int32_t q = 0; q < nb && !st; ++q) {
          const int32_t b = ind[q];
          const double ab = val[q];
          if (!(ub[b] - lb[b] > 1e-10)) continue;
          const double pv = rounded((E - std::fabs(ab)) / g);
          const binliteral trig{b, sg * ab > 0.0 ? 1 : 0};
          if (g > 0.0 && pv < ub[k] - 1e-6 && ub[k] < 1e10)
            st = mippre_impl_add(t, lb, ub, trig, extindex::column(k), stype[k], pv, 'U');
          else if (g < 0.0 && pv > lb[k] + 1e-6 && lb[k] > -1e10)
            st = mippre_impl_add(t, lb, ub, trig, extindex::column(k), stype[k], pv, 'L');
        }
      }
    }
  }
  detclock_charge(clock, work);
  return st;
}
