// The quadratic-constraint store: records, normal form, growth, copies and
// the updates that follow column deletions.
#include "qcp/qcp_store.h"

#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#include "base/env.h"
#include "base/mem.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "base/util_sort.h"
#include "cholesky/chol_factor.h"
#include "presolve/pre.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qcp/qcp_api.h"
#include "qcp/qcp_cone.h"

namespace {

// A count of zero or less is no error: it yields a null array and status 0, so a record without
// linear or quadratic terms holds null pointers there.
template <class T> int alloc_array(T **p, int64_t n) {
  *p = nullptr;
  if (n <= 0) return 0;
  *p = static_cast<T *>(mem_alloc(size_t(n) * sizeof(T)));
  return *p ? 0 : VNTERR_NO_MEMORY;
}

// A new name set holding default names for the n constraints there are.
int create_names(qconstrstore *s, detclock *clock) {
  int st = 0;
  nameset *ns = util_names_create(s->count, int64_t(s->count) * 17, 'q', 1, &st);
  if (!ns) return st ? st : VNTERR_NO_MEMORY;
  // The null name list makes the set give default names to the constraints already stored. The
  // name of a constraint being appended comes later, in qcp_store_append, because s->count does
  // not include it yet.
  if (s->count > 0 && (st = util_names_add(ns, s->count, nullptr, clock)) != 0) {
    util_names_free(&ns);
    return st;
  }
  s->names = ns;
  return 0;
}

// Sorts idx[0..n) by key[idx[k]], ascending.
void sort_by(int64_t n, const int32_t *key, int64_t *idx, detclock *clock) {
  // Nothing is called for zero or one element, which are in order already; runs of length one are
  // common in the second sort of qcp_normalize.
  if (n > 1) util_sort_index64_by_int(n, key, idx, clock);
}

}  // namespace

int32_t qcp_count(const vntenv *, const vntlp *lp) { return lp && lp->qc ? lp->qc->count : 0; }

bool qcp_has_names(const vntlp *lp) { return prob_is_valid(lp) && lp->qc && lp->qc->names; }

// The record is zeroed before anything can fail, so after a failed allocation the arrays not
// reached are null and the caller can hand the record to qcp_free_record. The memory passed in may
// be uninitialised; whatever it owned before is lost without being freed.
int qcp_init_record(qconstr *q, int32_t linnzcnt, int64_t quadnzcnt) {
  std::memset(q, 0, sizeof *q);
  q->linnzcnt = linnzcnt;
  q->quadnzcnt = quadnzcnt;
  q->sense = 'L';
  // The value -1 marks the factor dimensions as not set; delete_columns puts the same values back
  // when it drops a factor.
  q->qdim = -1;
  q->factorncols = -1;
  if (linnzcnt < 0 || quadnzcnt < 0) return VNTERR_NO_MEMORY;
  int st = alloc_array(&q->linind, linnzcnt);
  if (!st) st = alloc_array(&q->linval, linnzcnt);
  if (!st) st = alloc_array(&q->quadrow, quadnzcnt);
  if (!st) st = alloc_array(&q->quadcol, quadnzcnt);
  if (!st) st = alloc_array(&q->quadval, quadnzcnt);
  return st;
}

// The two maps go with the factor because they are indexed by its local columns and positions.
// qcp_factor_q returns at once while a factor is set, so this must run before the matrix can be
// factorized again.
void qcp_free_q_factor(qconstr *q) {
  bar_free_factor(&q->factor, nullptr);
  mem_free(&q->pivotmap);
  mem_free(&q->factorcol);
}

// qcp_factor_q also calls this after a successful factorization, when the factor, pivotmap and
// factorcol are all that is still needed. fullnzcnt is not touched, so a positive value there does
// not mean that the full arrays exist.
void qcp_free_q_expansion(qconstr *q) {
  mem_free(&q->qcols);
  mem_free(&q->colpos);
  mem_free(&q->fullcol);
  mem_free(&q->fullrow);
  mem_free(&q->fullval);
}

void qcp_free_record(qconstr **qp) {
  if (!qp || !*qp) return;
  qconstr *q = *qp;
  qcp_free_q_factor(q);
  qcp_free_q_expansion(q);
  mem_free(&q->linind);
  mem_free(&q->linval);
  mem_free(&q->quadrow);
  mem_free(&q->quadcol);
  mem_free(&q->quadval);
  mem_free(qp);
}

qconstrstore *qcp_store_create(int *status) {
  // Zeroed memory is a valid empty store: no records, no capacity and no name set. The first
  // append then finds capacity 0 and allocates the slots.
  qconstrstore *s = static_cast<qconstrstore *>(mem_calloc(1, sizeof(qconstrstore)));
  *status = s ? 0 : VNTERR_NO_MEMORY;
  return s;
}

int qcp_store_reserve(qconstrstore *s, int32_t n) {
  // The test also grows the array when n equals the capacity. With n = 1 on an empty store the new
  // capacity is (1 + 10) * 1.2 = 13.2, cut to 13; the append that asks for n = 13 grows it again,
  // to 27.
  if (n >= s->capacity) {
    int64_t cap = int64_t(double(int64_t(n) + 10) * 1.2);
    if (cap < n) cap = n;
    if (cap > INT32_MAX) cap = INT32_MAX;
    auto *r = static_cast<qconstr **>(mem_realloc(s->records, size_t(cap) * sizeof(qconstr *)));
    if (!r) return VNTERR_NO_MEMORY;
    // The fields change only after the null check, so a failed growth leaves the store's pointer
    // and capacity as they were.
    s->records = r;
    s->capacity = int32_t(cap);
  }
  // Reallocation does not initialise the new slots. This loop runs without growth too and restores
  // the rule that unused slots are null.
  for (int32_t i = s->count; i < s->capacity; ++i) s->records[i] = nullptr;
  return 0;
}

// Brings the triplets into lower-triangle order and then merges repeats, first in the quadratic
// and then in the linear part. One scratch array serves both: first as the sorting permutation,
// then as a map from column to merged position. On an error the arrays may already be reordered,
// so the caller should drop the record, as qcp_store_append does.
int qcp_normalize(qconstr *q, int symmetric, detclock *clock) {
  const int64_t Q = q->quadnzcnt;
  const int32_t L = q->linnzcnt;
  int32_t maxcol = 0;
  for (int32_t k = 0; k < L; ++k) {
    // Columns are range-checked by the callers; a negative one would index
    // the column map below.
    if (q->linind[k] < 0) return VNTERR_INDEX_RANGE;
    if (q->linind[k] > maxcol) maxcol = q->linind[k];
  }
  // Besides being no valid index, a negative row would collide with the -1 that marks merged
  // triplets further down.
  for (int64_t k = 0; k < Q; ++k)
    if (q->quadrow[k] < 0 || q->quadcol[k] < 0) return VNTERR_INDEX_RANGE;
  // The length must cover both uses: Q entries for the permutation and maxcol + 1 for the column
  // map. Quadratic columns do not count towards maxcol because they never index the map.
  int64_t len = int64_t(maxcol) + 1 > Q ? int64_t(maxcol) + 1 : Q;
  if (len < 1) len = 1;
  int64_t *scratch = static_cast<int64_t *>(mem_alloc(size_t(len) * sizeof(int64_t)));
  if (!scratch) return VNTERR_NO_MEMORY;
  int st = 0;
  if (Q > 0) {
    for (int64_t k = 0; k < Q; ++k) {
      scratch[k] = k;
      // Products commute, so (1, 4) and (4, 1) are the same term; both become row 4, column 1 and
      // end up side by side after the sort.
      if (q->quadrow[k] < q->quadcol[k]) std::swap(q->quadrow[k], q->quadcol[k]);
    }
    sort_by(Q, q->quadcol, scratch, clock);
    // The permutation is now grouped by column. Each run of equal columns is sorted by row on its
    // own, which gives the order column first, then row.
    for (int64_t a = 0; a < Q;) {
      int64_t b = a + 1;
      while (b < Q && q->quadcol[scratch[b]] == q->quadcol[scratch[a]]) ++b;
      sort_by(b - a, q->quadrow, scratch + a, clock);
      a = b;
    }
    // Eight bytes per triplet hold either a 32-bit index or a double, so one buffer serves all
    // three arrays.
    void *tmp = mem_alloc(size_t(Q) * 8);
    if (!tmp) {
      mem_free(&scratch);
      return VNTERR_NO_MEMORY;
    }
    auto apply = [&](auto *arr) {
      using T = std::remove_pointer_t<decltype(arr)>;
      T *t = static_cast<T *>(tmp);
      // The reordered values are gathered in the buffer first, since writing straight into arr
      // would overwrite entries that are still to be read.
      for (int64_t k = 0; k < Q; ++k) t[k] = arr[scratch[k]];
      std::memcpy(arr, t, size_t(Q) * sizeof(T));
    };
    apply(q->quadrow);
    apply(q->quadcol);
    apply(q->quadval);
    mem_free_raw(tmp);
    detclock_charge(clock, uint64_t(Q) * 4);
    if (symmetric) {
      // After the swap, the two mirror entries of a symmetric matrix are neighbours with the same
      // row and column. Off-diagonal entries are therefore taken in pairs with exactly equal
      // values, while a diagonal entry must have no repeat. This has to come before the merge,
      // which would erase the evidence.
      for (int64_t k = 0; k < Q && !st;) {
        const bool diag = q->quadrow[k] == q->quadcol[k];
        const bool same_next = k + 1 < Q && q->quadrow[k + 1] == q->quadrow[k] && q->quadcol[k + 1] == q->quadcol[k];
        if (diag) {
          if (same_next) st = VNTERR_Q_NOT_SYMMETRIC;
          k += 1;
        } else {
          if (!same_next || q->quadval[k + 1] != q->quadval[k]) st = VNTERR_Q_NOT_SYMMETRIC;
          k += 2;
        }
      }
    }
    if (!st) {
      // j is the first triplet of the current run and collects the sum. For the full matrix with
      // rows (2, 1) and (1, 4), the two off-diagonal ones merge into a single coefficient 2 at (1,
      // 0), which is the factor of x1 x0 in the product.
      int64_t j = 0;
      for (int64_t k = 1; k < Q; ++k) {
        if (q->quadrow[k] == q->quadrow[j] && q->quadcol[k] == q->quadcol[j]) {
          q->quadval[j] += q->quadval[k];
          q->quadrow[k] = q->quadcol[k] = -1;
        } else {
          j = k;
        }
      }
      // The write position never passes the read position, so the arrays can be closed up in
      // place. A sum of zero stays as a triplet; only the marked repeats go.
      int64_t w = 0;
      for (int64_t k = 0; k < Q; ++k) {
        if (q->quadrow[k] < 0) continue;
        q->quadrow[w] = q->quadrow[k], q->quadcol[w] = q->quadcol[k], q->quadval[w] = q->quadval[k];
        ++w;
      }
      q->quadnzcnt = w;
    }
  }
  if (!st && L > 0) {
    // The permutation is done with: the scratch array becomes the column
    // map of the merge, every entry at its rest value -1.
    for (int64_t k = 0; k < len; ++k) scratch[k] = -1;
    int32_t w = 0;
    for (int32_t k = 0; k < L; ++k) {
      const int32_t c = q->linind[k];
      // With columns 3, 1, 3 and values 1, 2, 4, column 3 gets position 0 and column 1 position 1;
      // the last term is added to position 0, leaving columns 3, 1 with values 5, 2.
      if (scratch[c] >= 0) {
        q->linval[scratch[c]] += q->linval[k];
      } else {
        scratch[c] = w;
        q->linind[w] = c, q->linval[w] = q->linval[k];
        ++w;
      }
    }
    for (int32_t k = 0; k < w; ++k) scratch[q->linind[k]] = -1;
    q->linnzcnt = w;
    detclock_charge(clock, uint64_t(L) * 2);
  }
  mem_free(&scratch);
  return st;
}

// The new record and its name are finished before the count changes, so every failure can be
// undone by freeing what was built here. The input arrays are copied and stay with the caller.
int qcp_store_append(qconstrstore *s, int symmetric, int32_t linnzcnt, int64_t quadnzcnt, char sense,
                     const int32_t *linind, double rhs, const double *linval, const int32_t *quadrow,
                     const int32_t *quadcol, const double *quadval, const char *name, detclock *clock) {
  // Without this test the count + 1 below would overflow.
  if (s->count == INT32_MAX) return VNTERR_LIMITS_TOO_BIG;
  if (int st = qcp_store_reserve(s, s->count + 1)) return st;
  qconstr *q = static_cast<qconstr *>(mem_alloc(sizeof(qconstr)));
  if (!q) return VNTERR_NO_MEMORY;
  int st = qcp_init_record(q, linnzcnt, quadnzcnt);
  if (!st) {
    q->rhs = rhs;
    q->sense = sense;
    if (linnzcnt > 0) {
      std::memcpy(q->linind, linind, size_t(linnzcnt) * sizeof(int32_t));
      std::memcpy(q->linval, linval, size_t(linnzcnt) * sizeof(double));
    }
    if (quadnzcnt > 0) {
      std::memcpy(q->quadrow, quadrow, size_t(quadnzcnt) * sizeof(int32_t));
      std::memcpy(q->quadcol, quadcol, size_t(quadnzcnt) * sizeof(int32_t));
      std::memcpy(q->quadval, quadval, size_t(quadnzcnt) * sizeof(double));
    }
    st = qcp_normalize(q, symmetric, clock);
  }
  // Once a name set exists it needs one entry per constraint, so an unnamed one gets a default
  // entry. If the first name arrives when two unnamed constraints are stored, the set is created
  // with two defaults and the new name becomes its third entry.
  if (!st && (name || s->names)) {
    bool made = false;
    if (name && !s->names) {
      st = create_names(s, clock);
      made = !st;
    }
    if (!st) {
      const char *one[1] = {name};
      st = util_names_add(s->names, 1, name ? one : nullptr, clock);
      // Only a set created in this call is thrown away; an older one still belongs to the stored
      // constraints.
      if (st && made) util_names_free(&s->names);
    }
  }
  if (st) {
    qcp_free_record(&q);
    return st;
  }
  // From here on the store owns the record.
  s->records[s->count++] = q;
  return 0;
}

void qcp_store_delete_range(qconstrstore *s, int32_t first, int32_t last) {
  if (s->names) util_names_delete_range(s->names, first, last);
  for (int32_t i = first; i <= last; ++i) qcp_free_record(&s->records[i]);
  const int32_t n = last - first + 1;
  // Later records move down in ascending order, so a target slot is already free when it is
  // written. Deleting 1..2 of five records moves 3 to 1 and 4 to 2, nulls slots 3 and 4, and
  // leaves a count of 3.
  for (int32_t i = last + 1; i < s->count; ++i) s->records[i - n] = s->records[i], s->records[i] = nullptr;
  s->count -= n;
}

void qcp_free_store(qconstrstore **sp) {
  if (!sp || !*sp) return;
  qconstrstore *s = *sp;
  for (int32_t i = 0; i < s->count; ++i) qcp_free_record(&s->records[i]);
  mem_free(&s->records);
  util_names_free(&s->names);
  mem_free(sp);
}

int qcp_reset_store(qconstrstore **sp) {
  qcp_free_store(sp);
  int st = 0;
  *sp = qcp_store_create(&st);
  return st;
}

// The old target is released before the copy starts, so it is gone even if the copy fails, and
// target must not hold src itself. Factor data is not copied; the new records start without a
// factor.
int qcp_duplicate_store(qconstrstore **target, const qconstrstore *src, detclock *clock) {
  qcp_free_store(target);
  if (!src) return 0;
  int st = 0;
  qconstrstore *t = qcp_store_create(&st);
  if (!t) return st;
  if (src->count > 0) st = qcp_store_reserve(t, src->count);
  for (int32_t i = 0; i < src->count && !st; ++i) {
    const qconstr *q = src->records[i];
    // The symmetric flag must be 0: the source is already merged, so each off-diagonal term occurs
    // once and the symmetry test would reject it.
    st = qcp_store_append(t, 0, q->linnzcnt, q->quadnzcnt, q->sense, q->linind, q->rhs, q->linval, q->quadrow,
                          q->quadcol, q->quadval, src->names ? util_names_get(src->names, i) : nullptr, clock);
  }
  if (st) {
    qcp_free_store(&t);
    return st;
  }
  *target = t;
  return 0;
}

void qcp_free_problem_qconstrs(vntlp *lp) {
  if (lp) qcp_free_store(&lp->qc);
}

int qcp_reset_problem_store(vntlp *lp) { return qcp_reset_store(&lp->qc); }

int qcp_copy_problem_qconstrs(vntenv *env, vntlp *dst, const vntlp *src) {
  int st = qcp_duplicate_store(&dst->qc, src->qc, env_clock(env));
  // The type is updated on failure too, because the old store of dst has been released by then.
  prob_update_type(dst);
  return st;
}

int qcp_append_linear_terms(vntenv *env, vntlp *lp, int32_t i, int32_t cnt, const int32_t *cols, const double *vals) {
  qconstrstore *s = lp->qc;
  // A missing store or an index out of range is ignored and reported as success.
  if (!s || i < 0 || i >= s->count) return 0;
  prob_invalidate(env, lp, CHANGE_QCONSTRS);
  qconstr *q = s->records[i];
  if (cnt <= 0) return 0;
  // Keeps the sum of the two counts within 32 bits.
  if (q->linnzcnt > INT32_MAX - cnt) return VNTERR_NO_MEMORY;
  const int32_t n = q->linnzcnt + cnt;
  auto *ind = static_cast<int32_t *>(mem_realloc(q->linind, size_t(n) * sizeof(int32_t)));
  if (!ind) return VNTERR_NO_MEMORY;
  // Each pointer is saved as soon as its own reallocation succeeds, because the second one may
  // fail. linnzcnt grows last, so until then the record still describes its old terms.
  q->linind = ind;
  auto *val = static_cast<double *>(mem_realloc(q->linval, size_t(n) * sizeof(double)));
  if (!val) return VNTERR_NO_MEMORY;
  q->linval = val;
  // The terms go to the end as given. A column that is already present is not merged here;
  // qcp_normalize does that.
  std::memcpy(q->linind + q->linnzcnt, cols, size_t(cnt) * sizeof(int32_t));
  std::memcpy(q->linval + q->linnzcnt, vals, size_t(cnt) * sizeof(double));
  q->linnzcnt = n;
  env_charge(env, uint64_t(cnt));
  return 0;
}

namespace {

// Drops the terms on deleted columns and renumbers the rest; newcol(c) is
// the new index of column c or -1.
template <class Map> void delete_columns(vntlp *lp, Map newcol) {
  qconstrstore *s = lp->qc;
  if (!s) return;
  for (int32_t i = 0; i < s->count; ++i) {
    qconstr *q = s->records[i];
    // Local numbering and factor columns refer to the old column indices, so they cannot survive
    // the renumbering. A later qcp_factor_q builds them again.
    qcp_free_q_factor(q);
    qcp_free_q_expansion(q);
    q->qdim = -1;
    q->factorncols = -1;
    q->factorscalar = 0.0;
    q->fullnzcnt = 0;
    int32_t w = 0;
    for (int32_t k = 0; k < q->linnzcnt; ++k) {
      const int32_t c = newcol(q->linind[k]);
      if (c < 0) continue;
      q->linind[w] = c, q->linval[w] = q->linval[k];
      ++w;
    }
    q->linnzcnt = w;
    int64_t v = 0;
    for (int64_t k = 0; k < q->quadnzcnt; ++k) {
      const int32_t r = newcol(q->quadrow[k]), c = newcol(q->quadcol[k]);
      // A product goes as soon as one of its two columns is deleted. A constraint that loses all
      // its terms stays in the store with zero counts.
      if (r < 0 || c < 0) continue;
      q->quadrow[v] = r, q->quadcol[v] = c, q->quadval[v] = q->quadval[k];
      ++v;
    }
    q->quadnzcnt = v;
  }
}

}  // namespace

void qcp_delete_column_range(vntlp *lp, int32_t first, int32_t last) {
  const int32_t n = last - first + 1;
  // For columns 2..4, n is 3: column 1 stays 1, column 3 gives -1 and column 6 becomes 3. Kept
  // columns keep their relative order, so the triplets stay sorted and in the lower triangle.
  delete_columns(lp, [&](int32_t c) { return c < first ? c : c > last ? c - n : -1; });
}

void qcp_delete_column_set(vntlp *lp, const int32_t *mark, const int32_t *newindex) {
  // mark is tested first, so newindex is not read for a deleted column.
  delete_columns(lp, [&](int32_t c) { return mark[c] == -1 ? -1 : newindex[c]; });
}

const char *qcp_get_name(vntenv *env, vntlp *lp, int64_t i) {
  // With a name set, an index out of range gives null and no default name is made up.
  if (qcp_has_names(lp)) return i >= 0 && i < lp->qc->count ? util_names_get(lp->qc->names, i) : nullptr;
  return util_item_name(env, NAME_QCONSTR, nullptr, INT64_MAX, i);
}

namespace {

void free_hook(vntenv *, vntlp *lp) { qcp_free_problem_qconstrs(lp); }
int count_hook(const vntlp *lp) { return qcp_count(nullptr, lp); }
int ensure_hook(vntenv *, vntlp *lp) { return lp->qc ? 0 : qcp_reset_problem_store(lp); }
int copy_hook(vntenv *env, vntlp *dst, const vntlp *src) { return qcp_copy_problem_qconstrs(env, dst, src); }
void delete_cols_hook(vntlp *lp, const int32_t *mark, const int32_t *newindex) {
  qcp_delete_column_set(lp, mark, newindex);
}
void delete_names_hook(vntlp *lp) {
  if (lp->qc) util_names_free(&lp->qc->names);
}
void stats_hook(const vntlp *lp, prob_stats *s, detclock *clock) {
  const qconstrstore *q = lp->qc;
  // Without constraints the statistics are left untouched, including the counts that are reset
  // below.
  if (!q || q->count == 0) return;
  s->nqc = q->count;
  s->nqcrhs = s->nqcleq = s->nqcgeq = 0;
  s->nqcq = s->nqclin = 0;
  for (int32_t i = 0; i < q->count; ++i) {
    const qconstr *r = q->records[i];
    s->nqcrhs += r->rhs != 0.0;
    s->nqcleq += r->sense == 'L';
    s->nqcgeq += r->sense == 'G';
    s->nqcq += r->quadnzcnt;
    s->nqclin += r->linnzcnt;
  }
  detclock_charge(clock, uint64_t(q->count) + 1);
  // A class without a nonzero value keeps the statistics' own marks.
  double mn = 0, mx = 0;
  int32_t at = -1;
  qcp_quad_coef_range(lp, &mn, &at, nullptr, nullptr, &mx, nullptr, nullptr, nullptr, clock);
  if (at >= 0) s->qcqmin = mn, s->qcqmax = mx;
  qcp_lin_coef_range(lp, &mn, &at, nullptr, &mx, nullptr, nullptr, clock);
  if (at >= 0) s->qclmin = mn, s->qclmax = mx;
  qcp_rhs_range(lp, &mn, &at, &mx, nullptr, clock);
  if (at >= 0) s->qcrhsmin = mn, s->qcrhsmax = mx;
}

}  // namespace

void qcp_install_hooks() {
  static std::once_flag once;
  // Later calls find the flag set and change nothing, so the explicit call and the load-time
  // initialiser can both exist.
  std::call_once(once, [] {
    prob_hooks &h = prob_hooks_get();
    h.free_ext[PEXT_qc] = free_hook;
    h.qc_count = count_hook;
    h.qc_ensure = ensure_hook;
    h.qc_copy = copy_hook;
    h.qc_delete_marked_columns = delete_cols_hook;
    h.qc_delete_column_range = qcp_delete_column_range;
    h.qc_delete_names = delete_names_hook;
    h.qc_stats = stats_hook;
    pre_set_qcp_presolve(qcp_presolve_problem);
    pre_set_qcp_unpresolve(qcp_uncrush);
  });
}

namespace {
// Installed while the library loads, before any problem exists; the hook
// table is only read afterwards.
[[maybe_unused]] const bool g_hooks_installed = (qcp_install_hooks(), true);
}  // namespace
