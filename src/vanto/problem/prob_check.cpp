// Argument checks shared by the modification entry points.
#include "problem/prob_check.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util.h"
#include "base/util_sort.h"
#include "problem/prob_add.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_util.h"

namespace {

// Tests caller arrays and stored problem data before they are used. Simple lists go through scan
// with a predicate, sparse matrices through begin_form or counted, and group lists through marks
// kept per kind. Faults with a position go through fault, which prints the message and returns the
// negated code, so a negative result has been printed already and a positive one has not. The
// tests share no state beyond the environment, where they print and charge their work.
constexpr int64_t k_max_begin = 9223372036800000000LL;

// Prints the error line of `code` with the position and returns the negated
// code; without a usable environment nothing is printed and the code comes
// back positive, so that the API exit still reports it.
int fault(vntenv *env, int code, int64_t pos) {
  if (!env || !env_handle_ok(env)) return code;
  const char *t = err_text(env, code);
  if (!t) return code;
  char fmt[1024];
  std::snprintf(fmt, sizeof fmt, "%s", t);
  // The text serves as the format. The DBL_MAX message gets the limit as a second value after the
  // position, the others the position alone.
  if (code == VNTERR_DBL_MAX)
    msg_print(env->errch, fmt, static_cast<long long>(pos), DBL_MAX);
  else
    msg_print(env->errch, fmt, static_cast<long long>(pos));
  return -code;
}

// Code of a bad index of kind `kind`, 0 for the kinds without a message.
int index_code(int kind) {
  switch (kind) {
    case 'c': return VNTERR_COL_INDEX_RANGE;
    case 'r': return VNTERR_ROW_INDEX_RANGE;
    case 'n': return VNTERR_NODE_INDEX_RANGE;
    case 'a': return VNTERR_ARC_INDEX_RANGE;
    default: return 0;
  }
}

// The message names the index itself, not its place in the caller's array.
int bad_index(vntenv *env, int kind, int64_t index) {
  int code = index_code(kind);
  return code ? fault(env, code, index) : VNTERR_INDEX_RANGE;
}

// Stops at the first entry that fails ok. With 10 entries and a fault at index 3, the message
// names 3 and the charge is 5; a full pass is charged 11. A null array or a count of 0 passes.
template <class T, class Ok> int scan(vntenv *env, int64_t count, const T *a, int code, Ok ok) {
  if (!a || count <= 0) return 0;
  for (int64_t i = 0; i < count; ++i) {
    if (!ok(a[i])) {
      env_charge(env, uint64_t(i) + 2);
      return fault(env, code, i);
    }
  }
  env_charge(env, uint64_t(count) + 1);
  return 0;
}

int double_fault(vntenv *env, double v, int64_t pos) {
  // NaN has to be tested first, because the comparisons below are false for it; they catch the two
  // infinities.
  if (std::isnan(v)) return fault(env, VNTERR_NAN, pos);
  if (v > DBL_MAX || v < -DBL_MAX) return fault(env, VNTERR_DBL_MAX, pos);
  return 0;
}

// Sorts a copy of n indices into work and looks for equal neighbours.
bool has_repeat(vntenv *env, int32_t *work, const int32_t *ind, int64_t n) {
  if (n < 2) return false;
  // Indices in increasing order (the readers' columns) repeat none; the work
  // charged is the sort's and the scan's all the same.
  int64_t up = 1;
  while (up < n && ind[up - 1] < ind[up]) ++up;
  if (up == n) {
    if (n >= 4) env_charge(env, 2 * uint64_t(n) + 1);
    env_charge(env, 2 * uint64_t(n) + 1);
    return false;
  }
  // work must hold n entries; sorting the copy keeps the caller's order, on which the values
  // depend. {7, 3, 7} becomes {3, 7, 7} and the repeat shows at k = 2.
  std::memcpy(work, ind, size_t(n) * sizeof(int32_t));
  util_sort_int(n, work, env_clock(env));
  for (int64_t k = 1; k < n; ++k)
    if (work[k] == work[k - 1]) {
      env_charge(env, uint64_t(k) + uint64_t(n) + 2);
      return true;
    }
  env_charge(env, 2 * uint64_t(n) + 1);
  return false;
}

// Steps 1-3 of the begin-and-count form; 0 when they pass.
int counted_structure(vntenv *env, int32_t dim, int32_t nvec, const int64_t *beg, const int32_t *cnt) {
  for (int32_t i = 0; i + 1 < nvec; ++i)
    if (beg[i + 1] < beg[i]) return fault(env, VNTERR_ARRAY_NOT_ASCENDING, int64_t(i) + 1);
  // The begins ascend by now, so the first and the last bound all the others.
  if (beg[0] < 0 || beg[nvec - 1] > k_max_begin) return VNTERR_INDEX_RANGE;
  int st = 0;
  // An overlap is printed and remembered while the loop goes on, so a later count out of range is
  // returned in its place. With begins {0, 3, 6} and counts {4, 1, 2}, vector 0 would end at 4,
  // past 3, and is reported at position 0.
  for (int32_t i = 0; i < nvec; ++i) {
    if (cnt[i] < 0 || cnt[i] > dim) return fault(env, VNTERR_COUNT_RANGE, i);
    // Begins are non-negative and ascending here, so the sum fits unsigned.
    if (i + 1 < nvec && uint64_t(beg[i]) + uint64_t(cnt[i]) > uint64_t(beg[i + 1]))
      st = fault(env, VNTERR_COUNT_OVERLAP, i);
  }
  // The last vector has no successor to run into, so its end is held against k_max_begin.
  if (uint64_t(beg[nvec - 1]) + uint64_t(cnt[nvec - 1]) > uint64_t(k_max_begin))
    return fault(env, VNTERR_COUNT_OVERLAP, int64_t(nvec) - 1);
  env_charge(env, 2 * uint64_t(nvec) + 1);
  return st;
}

int counted(vntenv *env, int kind, int32_t dim, int32_t nvec, const int64_t *beg, const int32_t *cnt,
            const int32_t *ind, const double *val, bool full) {
  if (!beg || !cnt || !ind || (full && !val) || nvec < 1) return 0;
  int st = counted_structure(env, dim, nvec, beg, cnt);
  if (st) return st;
  int32_t longest = 1;
  for (int32_t i = 0; i < nvec; ++i)
    if (cnt[i] > longest) longest = cnt[i];
  int32_t *work = mem_alloc_n<int32_t>(longest);
  if (!work) return VNTERR_NO_MEMORY;
  for (int32_t i = 0; i < nvec && !st; ++i) {
    const int64_t b = beg[i];
    for (int64_t k = b; k < b + cnt[i]; ++k)
      if (ind[k] < 0 || ind[k] >= dim) {
        st = bad_index(env, kind, ind[k]);
        break;
      }
    if (st) break;
    // A repeated index would lose one of its values. An empty vector may
    // begin anywhere, so no pointer is formed for it.
    if (cnt[i] > 1 && has_repeat(env, work, ind + b, cnt[i])) {
      st = VNTERR_DUP_ENTRY;
      break;
    }
    if (!full) {
      // The shape check still refuses a NaN value, which no solve can use.
      for (int32_t k = 0; k < cnt[i] && val; ++k)
        if (std::isnan(val[b + k])) {
          st = fault(env, VNTERR_NAN, k);
          break;
        }
      continue;
    }
    // The position is counted within the vector: a bad value at val[43] of a vector that begins at
    // 40 is reported as 3.
    for (int32_t k = 0; k < cnt[i]; ++k)
      if ((st = double_fault(env, val[b + k], k)) != 0) break;
    env_charge(env, uint64_t(cnt[i]) + 2);
  }
  // Each fault after the allocation leaves the loops by break, so this one release serves every
  // path.
  mem_free(&work);
  return st;
}

int begin_form(vntenv *env, int kind, int32_t dim, int32_t nvec, int64_t nnz, const int64_t *beg, const int32_t *ind,
               const double *val, bool repeats) {
  if (!beg || !ind || !val || nnz <= 0 || nvec <= 0) return 0;
  for (int32_t i = 0; i + 1 < nvec; ++i)
    if (beg[i + 1] < beg[i]) return fault(env, VNTERR_ARRAY_NOT_ASCENDING, int64_t(i) + 1);
  // The last vector ends at nnz, so nnz bounds the last begin. Entries before beg[0] belong to no
  // vector and are not looked at.
  if (beg[0] < 0 || beg[nvec - 1] > nnz) return VNTERR_INDEX_RANGE;
  for (int64_t j = beg[0]; j < nnz; ++j)
    if (ind[j] < 0 || ind[j] >= dim) return bad_index(env, kind, ind[j]);
  // Positions count from beg[0]: with beg[0] = 2 a bad value at j = 5 is reported as 3.
  for (int64_t j = beg[0]; j < nnz; ++j)
    if (int st = double_fault(env, val[j], j - beg[0])) return st;
  env_charge(env, 2 * uint64_t(nnz - beg[0]) + uint64_t(nvec) + 2);
  // Comes last, because prob_check_sparse_repeats uses the begins as given and depends on the
  // tests above.
  return repeats ? prob_check_sparse_repeats(env, nvec, nnz, beg, ind) : 0;
}

}  // namespace

int prob_check_sparse_repeats(vntenv *env, int32_t nvec, int64_t nnz, const int64_t *beg, const int32_t *ind) {
  if (!beg || !ind || nnz <= 0 || nvec <= 0) return 0;
  // Begins {0, 2, 5} with nnz 6 give lengths 2, 3 and 1, so work gets 3 entries, one array for all
  // vectors.
  int64_t longest = 1;
  for (int32_t i = 0; i < nvec; ++i) {
    int64_t end = i + 1 < nvec ? beg[i + 1] : nnz;
    if (end - beg[i] > longest) longest = end - beg[i];
  }
  int32_t *work = mem_alloc_n<int32_t>(longest);
  if (!work) return VNTERR_NO_MEMORY;
  int st = 0;
  for (int32_t i = 0; i < nvec && !st; ++i) {
    int64_t end = i + 1 < nvec ? beg[i + 1] : nnz;
    if (has_repeat(env, work, ind + beg[i], end - beg[i])) st = VNTERR_DUP_ENTRY;
  }
  mem_free(&work);
  return st;
}

int prob_check_objsense(int sense) { return (sense == 1 || sense == -1) ? 0 : VNTERR_BAD_ARGUMENT; }

int prob_check_names(vntenv *env, int64_t count, const char *const *names) {
  return scan(env, count, names, VNTERR_NULL_NAME, [](const char *p) { return p != nullptr; });
}

int prob_check_doubles(vntenv *env, int64_t count, const double *values) {
  if (!values || count <= 0) return 0;
  // Has its own loop because two codes are possible here, and scan reports one.
  for (int64_t i = 0; i < count; ++i)
    if (int st = double_fault(env, values[i], i)) {
      env_charge(env, uint64_t(i) + 2);
      return st;
    }
  env_charge(env, uint64_t(count) + 1);
  return 0;
}

int prob_check_nan(vntenv *env, int64_t count, const double *values) {
  return scan(env, count, values, VNTERR_NAN, [](double v) { return !std::isnan(v); });
}

int prob_check_values(vntenv *env, bool full, int64_t count, const double *values) {
  return full ? prob_check_doubles(env, count, values) : prob_check_nan(env, count, values);
}

namespace {

// In an IEEE double an infinity has the exponent bits all set and the fraction 0, a NaN has them
// set and a nonzero fraction.
constexpr uint64_t k_exp_bits = 0x7ff0000000000000ULL;
constexpr uint64_t k_abs_bits = 0x7fffffffffffffffULL;

uint64_t bits_of(double v) {
  uint64_t b;
  // Copying the bytes is the defined way to read the bits; a pointer cast would break the aliasing
  // rules.
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Whether n values are all finite (no infinity, no NaN), without branches
// in the loop: the exponent of an infinity or a NaN has all its bits set.
// Four values a step, in independent lanes.
bool all_finite(const double *v, int64_t n) {
  auto bad = [&](int64_t k) { return uint64_t((bits_of(v[k]) & k_exp_bits) == k_exp_bits); };
  uint64_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  int64_t k = 0;
  for (; k + 4 <= n; k += 4) {
    b0 |= bad(k);
    b1 |= bad(k + 1);
    b2 |= bad(k + 2);
    b3 |= bad(k + 3);
  }
  for (; k < n; ++k) b0 |= bad(k);
  return (b0 | b1 | b2 | b3) == 0;
}

// Whether n values hold no NaN (infinities allowed).
bool no_nan(const double *v, int64_t n) {
  uint64_t bad = 0;
  // With the sign cleared an infinity equals k_exp_bits exactly and a NaN is larger, so the test
  // has to be > and not >=.
  for (int64_t k = 0; k < n; ++k) bad |= uint64_t((bits_of(v[k]) & k_abs_bits) > k_exp_bits);
  return bad == 0;
}

// Whether the data pass the check of prob_check_solvable; the slow scan
// below runs only to name the first fault.
bool solvable_fast(const lpdata *d) {
  const int32_t n = d->ncols, m = d->nrows;
  if (!all_finite(d->obj, n) || !no_nan(d->lb, n) || !no_nan(d->ub, n)) return false;
  // Columns stored one after another are scanned as one stretch.
  for (int32_t j = 0; j < n;) {
    const int64_t from = d->matbeg[j];
    int64_t to = from + d->matcnt[j];
    // Steps past column j before it compares, so the outer loop moves on each time. Begins {0, 3,
    // 5} with counts {3, 2, 4} make one stretch of 9 values; a gap starts a new one, so the
    // entries in it are not tested.
    for (++j; j < n && d->matbeg[j] == to; ++j) to += d->matcnt[j];
    if (!all_finite(d->matval + from, to - from)) return false;
  }
  if (!all_finite(d->rhs, m)) return false;
  return !d->rngval || no_nan(d->rngval, m);
}

}  // namespace

int prob_check_solvable(vntenv *env, const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  if (solvable_fast(d)) {
    // Charges the same as a full pass of the slow scan, so the work count does not depend on the
    // path.
    env_charge(env, uint64_t(d->ncols) + uint64_t(d->nrows) + 1);
    return 0;
  }
  // Objective, right-hand sides and coefficients must be finite numbers;
  // bounds and range values may be infinite (they are capped at 1e20) but
  // not NaN.
  auto finite = [&](double v, int64_t pos) { return std::isfinite(v) ? 0 : double_fault(env, v, pos); };
  auto number = [&](double v, int64_t pos) { return std::isnan(v) ? fault(env, VNTERR_NAN, pos) : 0; };
  // The order decides which fault is named when there are several: column by column, then row by
  // row.
  for (int32_t j = 0; j < d->ncols; ++j) {
    if (int st = finite(d->obj[j], j)) return st;
    if (int st = number(d->lb[j], j)) return st;
    if (int st = number(d->ub[j], j)) return st;
    // A bad coefficient is reported with its column j, not with its place k in matval.
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k)
      if (int st = finite(d->matval[k], j)) return st;
  }
  for (int32_t i = 0; i < d->nrows; ++i) {
    if (int st = finite(d->rhs[i], i)) return st;
    if (d->rngval)
      if (int st = number(d->rngval[i], i)) return st;
  }
  env_charge(env, uint64_t(d->ncols) + uint64_t(d->nrows) + 1);
  return 0;
}

int prob_check_index_range(vntenv *env, int kind, int32_t dim, int64_t count, const int32_t *ind) {
  if (!ind || count <= 0) return 0;
  for (int64_t i = 0; i < count; ++i)
    if (ind[i] < 0 || ind[i] >= dim) {
      env_charge(env, uint64_t(i) + 2);
      return bad_index(env, kind, ind[i]);
    }
  env_charge(env, uint64_t(count) + 1);
  return 0;
}

int prob_check_coef_position(vntenv *env, const char *fname, const vntlp *lp, int64_t i, int64_t j) {
  return util_pair_fault(env, fname, i, prob_num_rows(lp), -1, j, prob_num_cols(lp), -2);
}

int prob_check_index_list(vntenv *env, int kind, int32_t dim, int64_t count, const int32_t *ind) {
  // The range test comes first and may print; a repeat found afterwards is returned as plain
  // positive VNTERR_DUP_ENTRY.
  int st = prob_check_index_range(env, kind, dim, count, ind);
  if (st || !ind || count <= 0) return st;
  int32_t *work = mem_alloc_n<int32_t>(count);
  if (!work) return VNTERR_NO_MEMORY;
  st = has_repeat(env, work, ind, count) ? VNTERR_DUP_ENTRY : 0;
  mem_free(&work);
  return st;
}

int prob_check_head_indices(vntenv *env, int kind, int32_t low, int32_t high, int64_t count, const int32_t *ind) {
  if (!ind || count <= 0) return 0;
  for (int64_t i = 0; i < count; ++i) {
    int32_t v = ind[i];
    // Both limits are excluded: low -4 and high 6 accept -3 to 5.
    if (v > low && v < high) continue;
    env_charge(env, uint64_t(i) + 2);
    // In kind 'c' a negative value is faulted as a row index and others as a column index, so -4
    // and 6 above get different codes.
    if (kind == 'c') return fault(env, v < 0 ? VNTERR_ROW_INDEX_RANGE : VNTERR_COL_INDEX_RANGE, v);
    return bad_index(env, kind, v);
  }
  env_charge(env, uint64_t(count) + 1);
  return 0;
}

int prob_check_senses(vntenv *env, int64_t count, const char *sense) {
  return scan(env, count, sense, VNTERR_BAD_SENSE, [](char c) { return c == 'E' || c == 'G' || c == 'L' || c == 'R'; });
}

int prob_check_range_given(vntenv *env, int64_t count, const char *sense, const double *rngval) {
  if (!sense || count <= 0 || rngval) return 0;
  for (int64_t i = 0; i < count; ++i)
    if (sense[i] == 'R') {
      env_charge(env, uint64_t(i) + 2);
      if (!env || !env_handle_ok(env)) return VNTERR_BAD_ARGUMENT;
      const char *t = err_text(env, VNTERR_BAD_ARGUMENT);
      if (!t) return VNTERR_BAD_ARGUMENT;
      // The text is printed through %s and without a position, so fault is not used here.
      msg_print(env->errch, "%s", t);
      return -VNTERR_BAD_ARGUMENT;
    }
  env_charge(env, uint64_t(count) + 1);
  return 0;
}

int prob_check_ctypes(vntenv *env, int64_t count, const char *ctype) {
  return scan(env, count, ctype, VNTERR_BAD_CTYPE,
              [](char c) { return c == 'B' || c == 'C' || c == 'I' || c == 'N' || c == 'S'; });
}

int prob_check_bound_letters(vntenv *env, int64_t count, const char *lu) {
  return scan(env, count, lu, VNTERR_BAD_LUB, [](char c) { return c == 'L' || c == 'U' || c == 'B'; });
}

int prob_check_sostypes(vntenv *env, int64_t count, const char *types) {
  // These are the characters '1' and '2', not the numbers; group types below are tested as
  // numbers.
  return scan(env, count, types, VNTERR_ARRAY_BAD_SOS_TYPE, [](char c) { return c == '1' || c == '2'; });
}

int prob_check_priorities(vntenv *env, int64_t count, const int32_t *prio) {
  return scan(env, count, prio, VNTERR_BAD_PRIORITY, [](int32_t v) { return v >= 0; });
}

int prob_check_directions(vntenv *env, int64_t count, const int32_t *dir) {
  return scan(env, count, dir, VNTERR_ORDER_BAD_DIRECTION, [](int32_t v) { return v == 0 || v == 1 || v == -1; });
}

int prob_check_basis_status(vntenv *env, int64_t count, const int32_t *stat) {
  return scan(env, count, stat, VNTERR_BAD_STATUS, [](int32_t v) { return v >= 0 && v <= 3; });
}

int prob_check_sparse(vntenv *env, int kind, int32_t dim, int32_t nvec, int64_t nnz, const int64_t *beg,
                      const int32_t *ind, const double *val) {
  return begin_form(env, kind, dim, nvec, nnz, beg, ind, val, true);
}

int prob_check_sparse_nodup(vntenv *env, int kind, int32_t dim, int32_t nvec, int64_t nnz, const int64_t *beg,
                            const int32_t *ind, const double *val) {
  // The false leaves out the repeat test, so a vector may name an index twice and pass.
  return begin_form(env, kind, dim, nvec, nnz, beg, ind, val, false);
}

int prob_check_sparse_counted(vntenv *env, int kind, int32_t dim, int32_t nvec, const int64_t *beg, const int32_t *cnt,
                              const int32_t *ind, const double *val) {
  return counted(env, kind, dim, nvec, beg, cnt, ind, val, true);
}

int prob_check_sparse_counted_shape(vntenv *env, int kind, int32_t dim, int32_t nvec, const int64_t *beg,
                                    const int32_t *cnt, const int32_t *ind, const double *val) {
  return counted(env, kind, dim, nvec, beg, cnt, ind, val, false);
}

int64_t prob_group_kind_count(const vntlp *lp, int kind) {
  if (!lp || !lp->lpdata) return 0;
  switch (kind) {
    case 1:
    case 2: return lp->lpdata->ncols;
    case 3: return lp->lpdata->nrows;
    default: {
      const prob_hooks &h = prob_hooks_get();
      // A kind without a hook counts 0 items, so in prob_check_groups any index of that kind is
      // out of range.
      return h.group_kind_count ? h.group_kind_count(lp, kind) : 0;
    }
  }
}

int prob_check_groups(vntenv *env, const vntlp *lp, int32_t ngrp, int64_t nent, const int64_t *grpbeg,
                      const int32_t *grpind, const char *grptype) {
  int64_t counts[10] = {};
  for (int kind = 1; kind <= 9; ++kind) counts[kind] = prob_group_kind_count(lp, kind);
  return prob_check_groups_counted(env, ngrp, nent, grpbeg, grpind, grptype, 9, counts);
}

int prob_check_groups_counted(vntenv *env, int32_t ngrp, int64_t nent, const int64_t *grpbeg, const int32_t *grpind,
                              const char *grptype, int maxkind, const int64_t *counts) {
  if (grpbeg && ngrp > 0) {
    for (int32_t i = 0; i + 1 < ngrp; ++i)
      if (grpbeg[i + 1] < grpbeg[i]) return fault(env, VNTERR_ARRAY_NOT_ASCENDING, int64_t(i) + 1);
    if (grpbeg[0] < 0 || grpbeg[ngrp - 1] > nent) return VNTERR_INDEX_RANGE;
  }
  // Types are tested here because the loops below use them to index counts and marks.
  if (grptype)
    for (int64_t k = 0; k < nent; ++k)
      if (grptype[k] < 1 || grptype[k] > maxkind) return fault(env, VNTERR_UNSUPPORTED_CONSTRAINT_TYPE, k);
  if (!grpind || nent <= 0) return 0;
  std::vector<int32_t *> marks(size_t(maxkind) + 1, nullptr);
  int st = 0;
  for (int kind = 1; kind <= maxkind && !st; ++kind) {
    // A kind with no items gets no marks; the range test below refuses its indices before marks
    // would be read.
    if (counts[kind] > 0) {
      marks[size_t(kind)] = static_cast<int32_t *>(mem_calloc(size_t(counts[kind]), sizeof(int32_t)));
      if (!marks[size_t(kind)]) st = VNTERR_NO_MEMORY;
    }
  }
  // Without begins the entries form one group.
  int32_t ng = (grpbeg && ngrp > 0) ? ngrp : 1;
  for (int32_t g = 0; g < ng && !st; ++g) {
    int64_t from = (grpbeg && ngrp > 0) ? grpbeg[g] : 0;
    int64_t to = (grpbeg && g + 1 < ngrp) ? grpbeg[g + 1] : nent;
    for (int64_t k = from; k < to && !st; ++k) {
      // Without types an entry is taken as kind 3, a row, so maxkind has to be at least 3 then.
      int kind = grptype ? grptype[k] : 3;
      int32_t m = grpind[k];
      // The marks are not cleared between groups, so an item may appear once in the whole list:
      // row 7 in group 0 and again in group 1 gives VNTERR_DUP_ENTRY.
      if (m < 0 || m >= counts[kind])
        st = VNTERR_INDEX_RANGE;
      else if (marks[size_t(kind)][m])
        st = VNTERR_DUP_ENTRY;
      else
        marks[size_t(kind)][m] = 1;
    }
  }
  for (int32_t *&p : marks) mem_free(&p);
  env_charge(env, uint64_t(nent) + uint64_t(ngrp > 0 ? ngrp : 0) + 1);
  return st;
}
