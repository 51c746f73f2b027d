// The internal indicator set: creation, copies, appends, indexes, the
// linked-column matrix, lock bits and the violation count.
#include "genc/ind_set.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "genc/genc_table.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

// Copies n elements as raw bytes, so T must be trivially copyable. With n zero or negative nothing
// is touched, and null pointers are then acceptable.
template <class T> void copy_n(T *dst, const T *src, int64_t n) {
  if (n > 0) std::memcpy(dst, src, size_t(n) * sizeof(T));
}

// One counting-sort index over n columns of the constraints `keep` admits.
template <class Keep>
int build_index(const indicatorset *s, const int32_t *colof, int32_t n, int alloc, int32_t **beg, int32_t **list,
                Keep keep, detclock *clock) {
  // With alloc zero the existing arrays are refilled in place, so they must already hold n + 2
  // begins and s->count list entries.
  if (alloc) {
    mem_free(beg);
    mem_free(list);
    *beg = mem_alloc_n<int32_t>(int64_t(n) + 2);
    *list = mem_alloc_n<int32_t>(s->count);
  }
  if (!*beg || !*list) return VNTERR_NO_MEMORY;
  int32_t *b = *beg;
  for (int32_t k = 0; k < n + 2; ++k) b[k] = 0;
  // Counts go two slots past their column so that the fill pass can use b[col + 1] as its write
  // cursor. For columns 1, 0, 1 and n = 2 the counts give b = 0, 0, 1, 2, and the running sums
  // turn that into 0, 0, 1, 3.
  for (int32_t i = 0; i < s->count; ++i)
    if (keep(i) && colof[i] >= 0 && colof[i] < n) ++b[colof[i] + 2];
  b[1] = 0;
  for (int32_t k = 2; k <= n + 1; ++k) b[k] += b[k - 1];
  // Each cursor stops where the next column begins, so the example ends with b = 0, 1, 3, 3 and
  // list = 1, 0, 2: column j owns positions b[j] up to b[j + 1], in ascending constraint order.
  // The keep test must answer as it did in the counting pass, or the cursors overrun their ranges.
  for (int32_t i = 0; i < s->count; ++i)
    if (keep(i) && colof[i] >= 0 && colof[i] < n) (*list)[b[colof[i] + 1]++] = i;
  b[0] = 0;
  detclock_charge(clock, 2 * uint64_t(s->count) + uint64_t(n) + 1);
  return 0;
}

}  // namespace

int ind_create_set(int32_t capacity, indicatorset **out) {
  genc_install();  // the problem frees the set through it
  *out = nullptr;
  // Zeroed memory leaves the optional arrays and names null and the count 0, which lets
  // ind_free_set handle a set whose allocations only partly succeeded.
  indicatorset *s = static_cast<indicatorset *>(mem_calloc(1, sizeof(indicatorset)));
  if (!s) return VNTERR_NO_MEMORY;
  s->capacity = capacity > 0 ? capacity : 0;
  s->bigm_flag = 1;
  s->sense = mem_alloc_n<char>(s->capacity);
  s->rhs = mem_alloc_n<double>(s->capacity);
  s->indcol = mem_alloc_n<int32_t>(s->capacity);
  s->lincol = mem_alloc_n<int32_t>(s->capacity);
  s->linrow = mem_alloc_n<int32_t>(s->capacity);
  s->state = mem_alloc_n<int32_t>(s->capacity);
  if (!s->sense || !s->rhs || !s->indcol || !s->lincol || !s->linrow || !s->state) {
    ind_free_set(&s);
    return VNTERR_NO_MEMORY;
  }
  *out = s;
  return 0;
}

int ind_copy_set(indicatorset **out, const indicatorset *src, int32_t mincap, int32_t n, detclock *clock) {
  *out = nullptr;
  if (!src) return 0;
  indicatorset *s = nullptr;
  if (int st = ind_create_set(src->count > mincap ? src->count : mincap, &s)) return st;
  *out = s;
  const int32_t c = src->count;
  copy_n(s->sense, src->sense, c);
  copy_n(s->rhs, src->rhs, c);
  copy_n(s->indcol, src->indcol, c);
  copy_n(s->lincol, src->lincol, c);
  copy_n(s->linrow, src->linrow, c);
  copy_n(s->state, src->state, c);
  s->count = c;
  s->bigm_flag = src->bigm_flag;
  // Names are re-added one by one in constraint order, so name i still belongs to constraint i in
  // the copy.
  if (src->names) {
    int st = 0;
    s->names = util_names_create(c > 0 ? c : 1, util_names_store_size(src->names), 'i', 0, &st);
    if (!s->names) return st ? st : VNTERR_NO_MEMORY;
    for (int32_t i = 0; i < c; ++i) {
      const char *nm = util_names_get(src->names, i);
      if ((st = util_names_add(s->names, 1, &nm, clock))) return st;
    }
  }
  // n must be the column count the source indexes were built with, because n + 2 begins are read
  // from them.
  if (n != 0) {
    if (src->done && src->scale) {
      if (!(s->done = mem_alloc_n<int32_t>(c)) || !(s->scale = mem_alloc_n<double>(c))) return VNTERR_NO_MEMORY;
      copy_n(s->done, src->done, c);
      copy_n(s->scale, src->scale, c);
    }
    const struct {
      int32_t *const *from_beg, *const *from_list;
      int32_t **to_beg, **to_list;
    } idx[2] = {{&src->byind_beg, &src->byind_list, &s->byind_beg, &s->byind_list},
                {&src->bylin_beg, &src->bylin_list, &s->bylin_beg, &s->bylin_list}};
    // An index is copied only when both of its arrays exist; otherwise the copy's pointers stay
    // null.
    for (const auto &x : idx) {
      if (!*x.from_beg || !*x.from_list) continue;
      if (!(*x.to_beg = mem_alloc_n<int32_t>(int64_t(n) + 2)) || !(*x.to_list = mem_alloc_n<int32_t>(c)))
        return VNTERR_NO_MEMORY;
      copy_n(*x.to_beg, *x.from_beg, int64_t(n) + 2);
      copy_n(*x.to_list, *x.from_list, c);
    }
  }
  detclock_charge(clock, 6 * uint64_t(c) + 1);
  return 0;
}

int ind_append(indicatorset *s, int32_t indcol, int32_t lincol, int complemented, char sense, int32_t linrow,
               double rhs, const char *name, detclock *clock) {
  if (s->count >= s->capacity) return ERR_SET_FULL;
  const int32_t i = s->count;
  int st = 0;
  if (name && !s->names) {
    s->names = util_names_create(i > 0 ? i : 1, 17 * int64_t(i > 0 ? i : 1), 'i', 1, &st);
    if (!s->names) return st ? st : VNTERR_NO_MEMORY;
    if (i > 0 && (st = util_names_add(s->names, i, nullptr, clock))) {
      util_names_free(&s->names);
      return st;
    }
  }
  // Once a name set exists, unnamed constraints are entered too, with a null name, which keeps
  // name and constraint positions equal. This runs before the fields and the count are written, so
  // a failure leaves the constraint count unchanged.
  if (s->names && (st = util_names_add(s->names, 1, &name, clock))) return st;
  s->indcol[i] = indcol;
  s->lincol[i] = lincol;
  s->linrow[i] = linrow;
  s->sense[i] = sense;
  s->rhs[i] = rhs;
  s->state[i] = complemented ? -1 : 1;
  s->count = i + 1;
  return 0;
}

// State 4 is active whatever its indicator does, so a change to that column has nothing to look up
// here. Constraints with a negative indicator column drop out through the range test in
// build_index.
int ind_index_by_indicator(indicatorset *s, int32_t n, int alloc, detclock *clock) {
  return build_index(
      s, s->indcol, n, alloc, &s->byind_beg, &s->byind_list,
      [s](int32_t i) { return s->state[i] != 4 && s->state[i] != 5; }, clock);
}

// State 4 stays in this index because it still bounds its linked column.
int ind_index_by_linked(indicatorset *s, int32_t n, int alloc, detclock *clock) {
  return build_index(
      s, s->lincol, n, alloc, &s->bylin_beg, &s->bylin_list, [s](int32_t i) { return s->state[i] != 5; }, clock);
}

int ind_linked_matrix(const indicatorset *s, int32_t n, int64_t **beg, int32_t **cnt, int32_t **list, double **val,
                      detclock *clock) {
  *beg = mem_alloc_n<int64_t>(int64_t(n) + 1);
  *cnt = mem_alloc_n<int32_t>(n);
  *list = mem_alloc_n<int32_t>(s->count);
  *val = mem_alloc_n<double>(s->count);
  if (!*beg || !*cnt || !*list || !*val) {
    mem_free(beg);
    mem_free(cnt);
    mem_free(list);
    mem_free(val);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < n; ++j) (*cnt)[j] = 0;
  for (int32_t i = 0; i < s->count; ++i)
    if (s->lincol[i] >= 0 && s->lincol[i] < n) ++(*cnt)[s->lincol[i]];
  int64_t k = 0;
  for (int32_t j = 0; j < n; ++j) {
    (*beg)[j] = k;
    k += (*cnt)[j];
  }
  (*beg)[n] = k;
  // A separate copy of the begins serves as write cursors, so the caller's begin array survives
  // the fill. Linked columns 1, 0, 1 with n = 2 give begins 0, 1, 3 and list 1, 0, 2. No state is
  // filtered out, unlike in the two indexes.
  std::vector<int64_t> at(*beg, *beg + n + 1);
  for (int32_t i = 0; i < s->count; ++i) {
    const int32_t j = s->lincol[i];
    if (j < 0 || j >= n) continue;
    (*list)[at[size_t(j)]] = i;
    (*val)[at[size_t(j)]++] = 1.0;
  }
  detclock_charge(clock, 3 * uint64_t(s->count) + 2 * uint64_t(n) + 1);
  return 0;
}

// Bits are only added, never cleared, so flags can carry other information and the caller resets
// old locks. Linked columns must be valid subscripts of flags.
void ind_mark_locks(const indicatorset *s, int32_t *flags, detclock *clock) {
  if (!s) return;
  // Here both means the member and up bits, not up and down; an 'E' constraint sets all three by
  // passing both tests below.
  const int32_t both = IND_LOCK_MEMBER | IND_LOCK_UP, down = IND_LOCK_MEMBER | IND_LOCK_DOWN;
  for (int32_t i = 0; i < s->count; ++i) {
    if (s->state[i] == 5) continue;
    // State 4 locks only its linked column, since its indicator has no influence on it.
    if (s->indcol[i] >= 0) {
      if (s->state[i] == 1) flags[s->indcol[i]] |= both;
      if (s->state[i] == -1) flags[s->indcol[i]] |= down;
    }
    const char c = s->sense[i];
    if (c == 'L' || c == 'E') flags[s->lincol[i]] |= both;
    if (c == 'G' || c == 'E') flags[s->lincol[i]] |= down;
  }
  detclock_charge(clock, uint64_t(s->count) + 1);
}

void ind_free_set(indicatorset **sp) {
  indicatorset *s = *sp;
  if (!s) return;
  mem_free_each(&s->sense, &s->rhs, &s->indcol, &s->lincol, &s->linrow, &s->state);
  util_names_free(&s->names);
  mem_free_each(&s->done, &s->scale, &s->byind_beg, &s->byind_list, &s->bylin_beg, &s->bylin_list);
  mem_free(sp);
}

int64_t ind_count_violated_set(vntenv *env, const vntlp *lp, const indicatorset *s, const double *x) {
  if (!s || s->count == 0) return 0;
  // Without an environment the tolerance falls back to 1e-6.
  const double t = env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6;
  const lpdata *d = lp->lpdata;
  int64_t n = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    const int32_t z = s->indcol[i], u = s->lincol[i];
    if ((s->done && s->done[i]) || z < 0 || s->state[i] == 5) continue;
    const double zl = qry_unscale_lb(d, z), zu = qry_unscale_ub(d, z);
    const bool fixed = zu - zl < 1e-10;
    // The result depends on order: a violated constraint with a fixed indicator followed by one
    // with an open indicator counts 2, the reverse order counts 1. Zero versus nonzero is
    // therefore the dependable part of the answer.
    if (fixed && n > 0) continue;
    // For a fixed indicator the bounds decide the value and x[z] is ignored.
    const int zval = fixed ? (zl > 0 ? 1 : 0) : (x[z] > 0.5 ? 1 : 0);
    const bool active = s->state[i] == 4 || (s->state[i] == 1 && zval == 1) || (s->state[i] == -1 && zval == 0);
    if (!active) continue;
    const double g = x[u] - s->rhs[i];
    const char c = s->sense[i];
    const bool violated = c == 'L' ? g > t : c == 'G' ? g < -t : c == 'E' ? std::fabs(g) > t : false;
    if (!violated) continue;
    // A bound that already implies the constraint leaves nothing to branch on or tighten. An 'L'
    // constraint with right-hand side 5 and a linked upper bound of 5 is skipped even if x[u] is
    // 5.1; 'E' needs both bounds to enforce it.
    if (fixed) {
      const double ul = qry_unscale_lb(d, u), uu = qry_unscale_ub(d, u);
      const bool gbound = ul + 1e-10 > s->rhs[i], lbound = s->rhs[i] > uu - 1e-10;
      if ((c == 'G' && gbound) || (c == 'L' && lbound) || (c == 'E' && gbound && lbound)) continue;
    }
    ++n;
  }
  env_charge(env, 2 * uint64_t(s->count) + 1);
  return n;
}
