// The user-cut and lazy-constraint sets of a problem: appends with their
// checks, queries, copies and the hooks that free them with the problem.
#include "genc/mipext_cuts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_nameset.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "problem/prob_util.h"
#include "vanto/vanto.h"

// Keeps user cuts and lazy constraints as two sets of row-wise sparse arrays on the problem, row i
// spanning begin[i] to begin[i + 1]. Both kinds share one append path: pending changes are
// settled, rows checked, arrays grown, data copied, and count raised last, so an error on the way
// leaves the earlier rows readable. Queries hand out the stored arrays, whereas copies own theirs.
// Errors tied to a position pass through this reporter, which prints the message and returns the
// negated code; without a usable environment or message text the code comes back unchanged.
int mipext_report_at(vntenv *env, int code, int64_t pos) {
  if (!env || !env_handle_ok(env)) return code;
  const char *t = err_text(env, code);
  if (!t) return code;
  char fmt[1024];
  std::snprintf(fmt, sizeof fmt, "%s", t);
  msg_print(env->errch, fmt, static_cast<long long>(pos));
  return -code;
}

namespace {

// The checks that hold whatever the data-check parameter says: sense
// letters, begins and column indices keep every later read in range; the
// data check adds values, duplicates and names.
int check_rows(vntenv *env, int32_t ncols, int32_t rcnt, int64_t nzcnt, const double *rhs, const char *sense,
               const int64_t *beg, const int32_t *ind, const double *val, const char *const *names) {
  for (int32_t i = 0; i < rcnt; ++i)
    if (sense[i] != 'L' && sense[i] != 'G' && sense[i] != 'E') return mipext_report_at(env, VNTERR_BAD_SENSE, i);
  // The position reported is that of the entry that falls back: begins of 0, 3, 2 report 2.
  for (int32_t i = 0; i + 1 < rcnt; ++i)
    if (beg[i + 1] < beg[i]) return mipext_report_at(env, VNTERR_ARRAY_NOT_ASCENDING, int64_t(i) + 1);
  // With the begins known to ascend, testing the first and the last bounds those between. The
  // caller must pass at least one row, or beg[rcnt - 1] would read before the array.
  if (beg[0] < 0 || beg[rcnt - 1] > nzcnt) return VNTERR_INDEX_RANGE;
  // Entries ahead of beg[0] belong to no row and are not looked at. The message receives the
  // offending column index, not its position k.
  for (int64_t k = beg[0]; k < nzcnt; ++k)
    if (ind[k] < 0 || ind[k] >= ncols) return mipext_report_at(env, VNTERR_COL_INDEX_RANGE, ind[k]);
  env_charge(env, 2 * uint64_t(nzcnt - beg[0]) + uint64_t(rcnt) + 1);
  const bool full = param_get_intval(env, VNT_PARAM_DATACHECK) != 0;
  if (int st = prob_check_values(env, full, rcnt, rhs)) return st;
  if (full) {
    if (int st = prob_check_sparse(env, 'c', ncols, rcnt, nzcnt, beg, ind, val)) return st;
    if (names)
      if (int st = prob_check_names(env, rcnt, names)) return st;
  } else {
    // This path has no full sparse check, so NaN values and repeated columns are looked for
    // separately. Both pointer and length are shifted by beg[0] to stay on the entries in use.
    if (int st = prob_check_nan(env, nzcnt - beg[0], val + beg[0])) return st;
    // A repeated column within a row would lose one of its values.
    if (int st = prob_check_sparse_repeats(env, rcnt, nzcnt, beg, ind)) return st;
  }
  return 0;
}

// Grows *p to n elements, keeping its contents (1001 when memory is short;
// *p is then unchanged).
template <class T> int grow(T **p, int64_t n) {
  // The limit is tested on the element count, before the multiplication below could wrap around
  // and yield a block that is too small.
  if (n < 0 || uint64_t(n) > (SIZE_MAX / 2) / sizeof(T)) return VNTERR_NO_MEMORY;
  // A size of zero asks for one element, because realloc may answer a zero-byte request with null,
  // which would read as a failure here.
  void *q = mem_realloc(*p, size_t(n > 0 ? n : 1) * sizeof(T));
  if (!q) return VNTERR_NO_MEMORY;
  *p = static_cast<T *>(q);
  return 0;
}

// Returns a reference to the pointer itself, so that an append can install a newly created set in
// the problem and a copy can replace the old one.
usercutset *&set_ref(vntlp *lp, bool lazy) { return lazy ? lp->lpdata->lazycons : lp->lpdata->usercuts; }

const usercutset *set_of(const vntlp *lp, bool lazy) {
  if (!lp || !lp->lpdata) return nullptr;
  return lazy ? lp->lpdata->lazycons : lp->lpdata->usercuts;
}

int add_rows(vntenv *env, vntlp *lp, bool lazy, int32_t rcnt, int64_t nzcnt, const double *rhs, const char *sense,
             const int64_t *rmatbeg, const int32_t *rmatind, const double *rmatval, const char *const *names) {
  int st = env_check_handles(env, lp);
  if (!st) st = cb_refuse_busy(env, lp);
  if (st) return st;
  if (!lp || !lp->lpdata) return VNTERR_NO_PROBLEM;
  if ((st = prob_complete(env, lp))) return st;
  // Lazy constraints are part of the model and can rule out a point that was feasible before,
  // whereas user cuts merely tighten the relaxation. The invalidation is therefore for lazy rows
  // alone.
  if (lazy) prob_invalidate(env, lp, CHANGE_ROWS_ADDED);
  return mipext_cutset_append(env, lp, &set_ref(lp, lazy), rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, names,
                              lazy ? MIPEXT_LAZY_LETTER : MIPEXT_USERCUT_LETTER);
}

int get_arrays(vntenv *env, vntlp *lp, bool lazy, int32_t *count, int64_t *nzcnt, double **rhs, char **sense,
               int64_t **begin, int32_t **index, double **value) {
  if (count) *count = 0;
  if (nzcnt) *nzcnt = 0;
  if (int st = env_check_handles(env, lp)) return st;
  if (!lp || !lp->lpdata) return VNTERR_NO_PROBLEM;
  const usercutset *s = set_of(lp, lazy);
  // Without a set the two counts are 0 and the array pointers stay as the caller left them, so the
  // count must be tested before the arrays are used.
  if (!s) return 0;
  if (count) *count = s->count;
  if (nzcnt) *nzcnt = s->begin ? s->begin[s->count] : 0;
  // These point into the set itself. A later append may move the arrays through realloc, after
  // which pointers fetched earlier are stale.
  if (rhs) *rhs = s->rhs;
  if (sense) *sense = s->sense;
  if (begin) *begin = s->begin;
  if (index) *index = s->index;
  if (value) *value = s->value;
  return 0;
}

}  // namespace

void mipext_free_usercuts(vntenv *, vntlp *lp) { mipext_cutset_free(&lp->lpdata->usercuts); }
void mipext_free_lazycons(vntenv *, vntlp *lp) { mipext_cutset_free(&lp->lpdata->lazycons); }

// A clone receives copies of both sets of its source; its own are replaced.
int mipext_copy_cut_sets(vntenv *env, vntlp *dst, const vntlp *src) {
  for (bool lazy : {false, true}) {
    const usercutset *from = set_of(src, lazy);
    // A kind the source lacks leaves the destination's own set of that kind in place.
    if (!from) continue;
    usercutset *copy = nullptr;
    // The copy is finished before the old set is freed, so a failure here keeps the destination's
    // set of this kind. A user-cut set replaced in the first round stays replaced if the lazy copy
    // fails.
    if (int st = mipext_cutset_copy(env, from, &copy)) return st;
    mipext_cutset_free(&set_ref(dst, lazy));
    set_ref(dst, lazy) = copy;
  }
  return 0;
}

int mipext_cutset_create(usercutset **sp) {
  *sp = static_cast<usercutset *>(mem_calloc(1, sizeof(usercutset)));
  return *sp ? 0 : VNTERR_NO_MEMORY;
}

void mipext_cutset_free(usercutset **sp) {
  usercutset *s = *sp;
  if (!s) return;
  mem_free_each(&s->rhs, &s->sense, &s->begin, &s->index, &s->value);
  util_names_free(&s->names);
  mem_free(sp);
}

int mipext_cutset_append(vntenv *env, vntlp *lp, usercutset **sp, int32_t rcnt, int64_t nzcnt, const double *rhs,
                         const char *sense, const int64_t *rmatbeg, const int32_t *rmatind, const double *rmatval,
                         const char *const *names, int letter) {
  if (rcnt == 0) return 0;
  if (rcnt < 0) return VNTERR_BAD_ARGUMENT;
  if (!rhs || !sense || !rmatbeg) return VNTERR_NULL_POINTER;
  if (nzcnt < rmatbeg[0]) return VNTERR_BAD_ARGUMENT;
  // nzcnt is an end position in the caller's arrays, not a length: rmatbeg[0] = 4 and nzcnt = 10
  // give 6 entries.
  const int64_t add = nzcnt - rmatbeg[0];
  if (add > 0 && (!rmatind || !rmatval)) return VNTERR_NULL_POINTER;
  // Columns still pending count for the index check.
  if (int st = prob_complete(env, lp)) return st;
  if (int st = check_rows(env, lp->lpdata->ncols, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, names)) return st;
  // The new set stays attached even if a later step fails. It then has count 0 and perhaps no
  // begin array, which is why begin is tested for null before the old nonzero count is read.
  if (!*sp)
    if (int st = mipext_cutset_create(sp)) return st;
  usercutset *s = *sp;
  const int32_t old = s->count;
  const int64_t oldnz = s->begin ? s->begin[old] : 0;
  if (int64_t(old) + rcnt > INT32_MAX) return VNTERR_BAD_ARGUMENT;
  const int32_t m = old + rcnt;
  // Every array takes its new size before anything is copied, so that a
  // failed allocation leaves the stored rows as they were.
  int st = grow(&s->rhs, m);
  if (!st) st = grow(&s->sense, m);
  if (!st) st = grow(&s->begin, int64_t(m) + 1);
  if (!st) st = grow(&s->index, oldnz + add);
  if (!st) st = grow(&s->value, oldnz + add);
  if (st) return st;
  if (old == 0) s->begin[0] = 0;
  std::memcpy(s->rhs + old, rhs, size_t(rcnt) * sizeof(double));
  std::memcpy(s->sense + old, sense, size_t(rcnt));
  if (add > 0) {
    std::memcpy(s->index + oldnz, rmatind + rmatbeg[0], size_t(add) * sizeof(int32_t));
    std::memcpy(s->value + oldnz, rmatval + rmatbeg[0], size_t(add) * sizeof(double));
  }
  // Begins are shifted from the caller's numbering to the set's. With oldnz = 5, rmatbeg of 4 and
  // 7 and nzcnt = 10, the new rows start at 5 and 8, and the closing entry below becomes 11. The
  // entry at old keeps its value, so the earlier rows are still delimited correctly.
  for (int32_t i = 0; i < rcnt; ++i) s->begin[old + i] = oldnz + rmatbeg[i] - rmatbeg[0];
  s->begin[m] = oldnz + add;
  detclock *clock = env_clock(env);
  env_charge(env, 2 * uint64_t(add) + 3 * uint64_t(rcnt) + 1);
  if (s->names) {
    st = util_names_add(s->names, rcnt, names, clock);
  } else if (names) {
    s->names = util_names_create(m, 17 * int64_t(m), letter, 0, &st);
    if (s->names) {
      // Names can arrive after unnamed rows were stored. Those rows are entered first, with a null
      // name array, so that the position of a name matches the number of its row.
      st = util_names_add(s->names, old, nullptr, clock);
      if (!st) st = util_names_add(s->names, rcnt, names, clock);
      if (st) util_names_free(&s->names);
    } else if (!st) {
      st = VNTERR_NO_MEMORY;
    }
  }
  if (st) {
    // The name set may already have taken some of the new rows, so it is cut back to match count,
    // which is still old.
    if (s->names) util_names_truncate(s->names, old);
    return st;
  }
  // Raising count is what makes the new rows visible; until this line the longer arrays hold them
  // beyond the range that readers use.
  s->count = m;
  return 0;
}

int mipext_add_user_cuts(vntenv *env, vntlp *lp, int32_t rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                         const int64_t *rmatbeg, const int32_t *rmatind, const double *rmatval,
                         const char *const *names) {
  return add_rows(env, lp, false, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, names);
}

int mipext_add_lazy_constraints(vntenv *env, vntlp *lp, int32_t rcnt, int64_t nzcnt, const double *rhs,
                                const char *sense, const int64_t *rmatbeg, const int32_t *rmatind,
                                const double *rmatval, const char *const *names) {
  return add_rows(env, lp, true, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, names);
}

// A result of 0 covers a null problem, a missing set and an empty set alike.
int32_t mipext_count_user_cuts(const vntlp *lp) {
  const usercutset *s = set_of(lp, false);
  return s ? s->count : 0;
}
int32_t mipext_count_lazy(const vntlp *lp) {
  const usercutset *s = set_of(lp, true);
  return s ? s->count : 0;
}
bool mipext_usercut_has_names(const vntlp *lp) {
  const usercutset *s = set_of(lp, false);
  return s && s->names;
}
bool mipext_lazy_has_names(const vntlp *lp) {
  const usercutset *s = set_of(lp, true);
  return s && s->names;
}

int mipext_get_usercut_arrays(vntenv *env, vntlp *lp, int32_t *count, int64_t *nzcnt, double **rhs, char **sense,
                              int64_t **begin, int32_t **index, double **value) {
  return get_arrays(env, lp, false, count, nzcnt, rhs, sense, begin, index, value);
}
int mipext_get_lazy_arrays(vntenv *env, vntlp *lp, int32_t *count, int64_t *nzcnt, double **rhs, char **sense,
                           int64_t **begin, int32_t **index, double **value) {
  return get_arrays(env, lp, true, count, nzcnt, rhs, sense, begin, index, value);
}

// Returns activity minus right-hand side without looking at the sense, so the caller has to read
// the sign. Activity 7 against a right-hand side of 5 gives 2, which breaks an 'L' row but
// satisfies a 'G' row.
double mipext_cut_row_violation(const usercutset *s, const double *x, int32_t i, detclock *clock) {
  double act = 0.0;
  const int64_t b = s->begin[i], e = s->begin[i + 1];
  for (int64_t k = b; k < e; ++k) act += s->value[k] * x[s->index[k]];
  detclock_charge(clock, 3 * uint64_t(e - b) + 1);
  return act - s->rhs[i];
}

void mipext_cutset_coef_extremes(const usercutset *s, detclock *clock, double *minval, int32_t *minrow, int32_t *mincol,
                                 double *maxval, int32_t *maxrow, int32_t *maxcol) {
  // These starting values are also the answer for a missing set or one without nonzeros: minimum
  // 1e75, maximum 0, and -1 for the positions.
  double lo = 1e75, hi = 0.0;
  int32_t lor = -1, loc = -1, hir = -1, hic = -1;
  if (s && s->begin) {
    for (int32_t i = 0; i < s->count; ++i) {
      for (int64_t k = s->begin[i]; k < s->begin[i + 1]; ++k) {
        const double a = std::fabs(s->value[k]);
        // A stored zero would otherwise become the minimum. Values of -3, 0 and 0.5 give 0.5 and
        // 3.
        if (a == 0.0) continue;
        // Strict comparisons keep the first of several equal magnitudes, in row order.
        if (a > hi) hi = a, hir = i, hic = s->index[k];
        if (a < lo) lo = a, lor = i, loc = s->index[k];
      }
    }
    detclock_charge(clock, 2 * uint64_t(s->begin[s->count]) + uint64_t(s->count) + 1);
  }
  if (minval) *minval = lo;
  if (minrow) *minrow = lor;
  if (mincol) *mincol = loc;
  if (maxval) *maxval = hi;
  if (maxrow) *maxrow = hir;
  if (maxcol) *maxcol = hic;
}

int mipext_cutset_copy(vntenv *env, const usercutset *src, usercutset **out) {
  *out = nullptr;
  if (!src) return 0;
  usercutset *s = nullptr;
  if (int st = mipext_cutset_create(&s)) return st;
  const int32_t m = src->count;
  const int64_t nz = src->begin ? src->begin[m] : 0;
  int st = 0;
  // A source without a begin array has no rows yet, so the copy's arrays stay null, as calloc left
  // them.
  if (src->begin) {
    s->rhs = prob_alloc_copy(src->rhs, m, m);
    s->sense = prob_alloc_copy(src->sense, m, m);
    s->begin = prob_alloc_copy(src->begin, int64_t(m) + 1, int64_t(m) + 1);
    s->index = prob_alloc_copy(src->index, nz, nz);
    s->value = prob_alloc_copy(src->value, nz, nz);
    if (!s->rhs || !s->sense || !s->begin || !s->index || !s->value) st = VNTERR_NO_MEMORY;
  }
  if (!st && src->names) {
    s->names = util_names_create(m, 17 * int64_t(m), src->names->letter, 0, &st);
    if (!s->names && !st) st = VNTERR_NO_MEMORY;
    if (!st) st = util_names_add(s->names, m, util_names_array(src->names), env_clock(env));
  }
  if (st) {
    // The set may be partly filled at this point; fields not reached are still null from the
    // calloc, so one call releases whatever was allocated.
    mipext_cutset_free(&s);
    return st;
  }
  s->count = m;
  *out = s;
  return 0;
}

namespace {

// The counts and extremes of one set in the problem statistics.
void set_stats(const usercutset *c, int32_t *rhs, int32_t *geq, int32_t *leq, int32_t *eq, int32_t *count, int64_t *nnz,
               double *mincoef, double *maxcoef, double *minrhs, double *maxrhs, detclock *clock) {
  // A missing set leaves the outputs untouched, and the tallies by sense and of nonzero right-hand
  // sides are added to what they held. The caller must therefore hand in initialised statistics.
  if (!c) return;
  prob_absrange coef, right;
  *count = c->count;
  *nnz = c->begin[c->count];
  for (int32_t i = 0; i < c->count; ++i) {
    *rhs += c->rhs[i] != 0.0;
    *geq += c->sense[i] == 'G';
    *leq += c->sense[i] == 'L';
    *eq += c->sense[i] == 'E';
    right.add(c->rhs[i]);
  }
  for (int64_t p = 0; p < *nnz; ++p) coef.add(c->value[p]);
  coef.put(mincoef, maxcoef);
  right.put(minrhs, maxrhs);
  detclock_charge(clock, uint64_t(c->count) + uint64_t(*nnz) + 1);
}

}  // namespace

// The problem and its data are read without a null test, unlike in the count queries above, so
// both must exist.
void mipext_cut_stats(const vntlp *lp, prob_stats *s, detclock *clock) {
  const lpdata *d = lp->lpdata;
  set_stats(d->lazycons, &s->nlazyrhs, &s->nlazygeq, &s->nlazyleq, &s->nlazyeq, &s->nlazy, &s->nlazynz, &s->lazymin,
            &s->lazymax, &s->lazyrhsmin, &s->lazyrhsmax, clock);
  set_stats(d->usercuts, &s->ncutrhs, &s->ncutgeq, &s->ncutleq, &s->ncuteq, &s->ncut, &s->ncutnz, &s->cutmin,
            &s->cutmax, &s->cutrhsmin, &s->cutrhsmax, clock);
}
