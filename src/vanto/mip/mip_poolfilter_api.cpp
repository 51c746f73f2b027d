// The solution-pool filter API: adding, deleting and querying diversity
// and range filters and their names. Slot 0 of the problem's filter set is
// the pool's own objective filter, which the API never shows: user filter
// k is slot k + 1.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "mip/mip_pool.h"
#include "mip/mip_poolfilter.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// MIP check and pending additions merged.
int mip_ready(vntenv *env, vntlp *lp) {
  // The type is checked first, so a problem that is not a MIP is refused without having its
  // pending additions merged.
  if (int st = prob_check_mip(lp)) return st;
  return prob_complete(env, lp);
}

// The filter set for a query: 3024 without one, 1200 for a bad user index
// (after the range line of the API function fname that names it).
int query_set(vntenv *env, const char *fname, vntlp *lp, int which, poolfilterset **out) {
  *out = lp->poolfilters;
  if (!*out) return VNTERR_NO_SOLNPOOL;
  // count includes slot 0, so count - 1 is the number of user filters: a set with 3 slots has user
  // filters 0 and 1. Callers may use slot which + 1 without a further check once this returns 0.
  return util_index_fault(env, fname, which, (*out)->count - 1);
}

// The frame of the queries: handles with the fixed-problem redirect, MIP
// check, merge.
template <class F> int filter_query(VNTCENVptr env, VNTCLPptr lp, F &&body) {
  // Handle failures go out through f.ret, everything later through f.run. The body receives the
  // redirected problem with its additions merged, so its column count is final.
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = mip_ready(e, q)) return st;
    return body(e, q);
  });
}

// The frame of the edits: fixed-type problems refused, MIP check, merge.
template <class F> int filter_edit(VNTCENVptr env, VNTLPptr lp, F &&body) {
  // There is no redirect here: an edit must reach the problem the caller named, so a fixed-type
  // problem is refused instead of being replaced by another.
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = mip_ready(e, lp)) return st;
    return body(e, lp);
  });
}

// A silent size query (1207 with space 0) is not reported.
template <class F> int filter_data_query(VNTCENVptr env, VNTCLPptr lp, int space, F &&body) {
  // Uses f.ret directly instead of f.run, because the status has to be seen before it is decided
  // whether to report it.
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  vntenv *e = const_cast<vntenv *>(env);
  int st = mip_ready(e, q);
  if (!st) st = body(e, q);
  // Only space 0 counts as a size query. A negative space that falls short is reported like any
  // other error, and a filter without entries returns 0 even with space 0.
  if (st == VNTERR_NEGATIVE_SURPLUS && space == 0) return st;
  return f.ret(st);
}

// Checks of the arrays of a new filter; indices are always checked, since
// a filter reads the solution at them.
int check_filter_input(vntenv *env, vntlp *lp, int nzcnt, const int *ind, const double *a, const double *b,
                       double lower, double upper) {
  // DATACHECK only changes how thoroughly the values are checked. The index check does not depend
  // on it, and pool_add_divfilter relies on that when it reads the column type at each index.
  const bool full = env->gen->DATACHECK != 0;
  const double bounds[2] = {lower, upper};
  if (int st = prob_check_values(env, full, 2, bounds)) return st;
  if (int st = prob_check_values(env, full, nzcnt, a)) return st;
  if (int st = prob_check_values(env, full, nzcnt, b)) return st;
  // The limit is the column count after the merge done by the callers, so columns that were still
  // pending can be used in a filter.
  return prob_check_index_range(env, 'c', lp->lpdata->ncols, nzcnt, ind);
}

// An existing set is used whatever the capacity is; only a new one needs a capacity of at least 1.
// If creation succeeds but yields no set, that also counts as no pool, so a return of 0 guarantees
// a usable *out.
int ensure_set(vntenv *env, vntlp *lp, poolfilterset **out) {
  *out = lp->poolfilters;
  if (*out) return 0;
  if (pool_capacity(env) < 1) return VNTERR_NO_SOLNPOOL;
  if (int st = pool_filters_create(out, env, lp)) return st;
  return *out ? 0 : VNTERR_NO_SOLNPOOL;
}

// Deletes user filters first..last (nothing for a range outside them).
void delete_user_filters(vntenv *env, poolfilterset *set, int first, int last) {
  if (pool_capacity(env) < 0) return;
  // A range that is not wholly inside the user filters deletes nothing and gives no error. With 4
  // slots the user filters are 0 to 2: the range 1 to 2 removes slots 2 and 3, while 1 to 3 is
  // ignored. Slot 0 is out of reach because first + 1 is at least 1.
  if (first < 0 || first > last || last >= set->count - 1) return;
  pool_filters_delete_range(env, set, first + 1, last + 1);
}

int copy_filter(poolfilterset *set, int which, int type, double *lower, double *upper, int *nzcnt, int *ind,
                double *val, double *refval, int space, int *surplus) {
  // The caller must have checked which, as query_set does. The set stays locked for the whole
  // copy, so bounds, count and entries belong to the same state of the filter.
  thr_lock_scope g(&set->lock);
  const poolfilter *f = set->filters[which + 1];
  // The type is compared before any output is written, so a filter of the other type leaves the
  // caller's bounds and arrays untouched.
  if (f->type != type) return VNTERR_BAD_ARGUMENT;
  if (lower) *lower = f->lower;
  if (upper) *upper = f->upper;
  if (nzcnt) *nzcnt = f->count;
  if (surplus) *surplus = space - f->count;
  // A short buffer still gets the bounds, the full count and as many entries as fit: with space 2
  // and 5 entries, two are copied, the surplus is -3 and the call returns VNTERR_NEGATIVE_SURPLUS.
  // A negative space copies none.
  const int n = std::max(0, std::min(space, f->count));
  // Diversity filters keep their factors in weights and range filters in val; the choice here lets
  // one loop serve both types.
  const double *vals = type == POOLF_DIVERSITY ? f->weights : f->val;
  for (int k = 0; k < n; ++k) {
    if (ind) ind[k] = f->ind[k];
    if (val) val[k] = vals ? vals[k] : 1.0;
    if (refval) refval[k] = f->refvals ? f->refvals[k] : 1e20;
  }
  return space < f->count ? VNTERR_NEGATIVE_SURPLUS : 0;
}

// Works like the name query for solutions: size query, copy to a temporary, conversion into the
// caller's buffer. Default names are not made up here, so a filter without a stored name gives
// VNTERR_NO_NAMES.
int filter_name_body(vntenv *env, vntlp *lp, char *buf, int64_t bufspace, int64_t *surplus, int which, bool *quiet) {
  if (surplus) *surplus = 0;
  if (int st = env_check_handles_redirect(env, &lp)) return st;
  if (int st = mip_ready(env, lp)) return st;
  poolfilterset *set = nullptr;
  if (int st = query_set(env, "VNTgetsolnpoolfiltername", lp, which, &set)) return st;
  if (!set->names) return VNTERR_NO_NAMES;
  const char *name = util_names_get(set->names, which + 1);
  if (!name) return VNTERR_NO_NAMES;
  const int64_t len = int64_t(std::strlen(name));
  // After this line and the next one bufspace is above 0, so its cast to size_t for the allocation
  // cannot turn a negative number into a huge one.
  if (bufspace <= 0 && surplus) return pool_name_size_query(env, len, surplus, quiet);
  if (!buf || !surplus) return VNTERR_NULL_POINTER;
  char *tmp = static_cast<char *>(mem_alloc(size_t(bufspace)));
  if (!tmp) return VNTERR_NO_MEMORY;
  std::memcpy(tmp, name, size_t(std::min(len, bufspace)));
  if (len < bufspace) tmp[len] = '\0';
  // The terminator counts as needed space. A name of 3 bytes fits into 4 with surplus 0; with
  // bufspace 3 its bytes fill the temporary, there is no terminator and the surplus is -1, so no
  // source is passed to the conversion.
  const int64_t isurplus = bufspace - (len + 1);
  int st = util_from_utf8(env, buf, bufspace, surplus, isurplus >= 0 ? tmp : nullptr, bufspace, isurplus);
  mem_free(&tmp);
  return isurplus >= 0 ? st : VNTERR_NEGATIVE_SURPLUS;
}

}  // namespace

// Checks everything before it allocates, fills a new filter and appends it to the set. weight may
// be null, and the filter then carries no weights, which copy_filter later shows as 1.0. ind and
// refval are required even when nzcnt is 0.
int pool_add_divfilter(vntenv *env, vntlp *lp, int nzcnt, const int *ind, const double *weight, const double *refval,
                       double lower, double upper, const char *name) {
  if (int st = mip_ready(env, lp)) return st;
  if (nzcnt < 0) return VNTERR_BAD_ARGUMENT;
  if (!ind || !refval) return VNTERR_NULL_POINTER;
  if (int st = check_filter_input(env, lp, nzcnt, ind, weight, refval, lower, upper)) return st;
  poolfilterset *set = nullptr;
  if (int st = ensure_set(env, lp, &set)) return st;
  const char *ct = lp->lpdata->ctype;
  if (!ct) return VNTERR_NOT_MIP;
  // Only columns of type 'B' are accepted, so a general integer column is refused as well. The
  // lookup needs the index check above, since ind[k] is used directly as a position in ct.
  for (int k = 0; k < nzcnt; ++k)
    if (ct[ind[k]] != 'B') return VNTERR_FILTER_VARIABLE_TYPE;
  // The three flags choose the arrays that are allocated: no val, weights only if given, reference
  // values in any case. They must agree with what the loop below writes.
  poolfilter *f = pool_filter_alloc(POOLF_DIVERSITY, nzcnt, false, weight != nullptr, true);
  if (!f) return VNTERR_NO_MEMORY;
  f->lower = lower;
  f->upper = upper;
  for (int k = 0; k < nzcnt; ++k) {
    f->ind[k] = ind[k];
    if (weight) f->weights[k] = weight[k];
    f->refvals[k] = refval[k];
  }
  // Once appended, the filter belongs to the set. After a failure it still belongs to this
  // function and has to be freed here.
  if (int st = pool_filters_append(set, f, name, env_clock(env))) {
    pool_filter_free(&f);
    return st;
  }
  // The charge grows with the entries: 3 entries cost 2 * 3 + 1 = 7.
  env_charge(env, 2 * uint64_t(nzcnt) + 1);
  return 0;
}

// Follows the same steps as the diversity filter but without a test of the column types, so a
// range filter may use any column of the problem. The coefficients are required because there is
// no default for them here.
int pool_add_rngfilter(vntenv *env, vntlp *lp, int nzcnt, const int *ind, const double *val, const char *name,
                       double lb, double ub) {
  if (int st = mip_ready(env, lp)) return st;
  if (nzcnt < 0) return VNTERR_BAD_ARGUMENT;
  if (!ind || !val) return VNTERR_NULL_POINTER;
  if (int st = check_filter_input(env, lp, nzcnt, ind, val, nullptr, lb, ub)) return st;
  poolfilterset *set = nullptr;
  if (int st = ensure_set(env, lp, &set)) return st;
  // Only the coefficient array is requested; without weights and reference values copy_filter
  // reports 1e20 for refval.
  poolfilter *f = pool_filter_alloc(POOLF_RANGE, nzcnt, true, false, false);
  if (!f) return VNTERR_NO_MEMORY;
  f->lower = lb;
  f->upper = ub;
  for (int k = 0; k < nzcnt; ++k) {
    f->ind[k] = ind[k];
    f->val[k] = val[k];
  }
  // The same ownership rule as for diversity filters applies: the set takes the filter on success,
  // and this function frees it on failure.
  if (int st = pool_filters_append(set, f, name, env_clock(env))) {
    pool_filter_free(&f);
    return st;
  }
  env_charge(env, 2 * uint64_t(nzcnt) + 1);
  return 0;
}

int pool_get_filter(vntenv *env, const char *fname, vntlp *lp, int which, int type, double *lower, double *upper,
                    int *nzcnt, int *ind, double *val, double *refval, int space, int *surplus) {
  // The surplus is 0 after a bad index or a type mismatch; only copy_filter sets another value.
  // The problem's type is not checked here and nothing is merged, so callers do that first.
  if (surplus) *surplus = 0;
  poolfilterset *set = nullptr;
  if (int st = query_set(env, fname, lp, which, &set)) return st;
  return copy_filter(set, which, type, lower, upper, nzcnt, ind, val, refval, space, surplus);
}

int pool_filter_type_of(const vntlp *lp, int which) {
  const poolfilterset *set = lp->poolfilters;
  // The bounds are tested here because the function may be called without query_set and looks up
  // the slot directly.
  if (!set || which < 0 || which >= set->count - 1) return -1;
  const int t = set->filters[which + 1]->type;
  // The stored value POOLF_OBJ_MAX is shown as 3; other stored types are passed through unchanged.
  return t == POOLF_OBJ_MAX ? 3 : t;
}

const char *pool_filter_name(const vntlp *lp, int which, char *buf, size_t bufsize) {
  const poolfilterset *set = lp->poolfilters;
  // A stored name is returned as a pointer into the set's name store and buf stays unwritten, so
  // the caller must use the return value and must not free it. Only the default goes into buf, for
  // example "f1" for user filter 0.
  if (set && set->names) {
    if (const char *n = util_names_get(set->names, which + 1)) return n;
  }
  std::snprintf(buf, bufsize, "f%d", which + 1);
  return buf;
}

bool pool_has_filter_names(const vntlp *lp) { return lp->poolfilters && lp->poolfilters->names; }

extern "C" {

int VNTaddsolnpooldivfilter(VNTCENVptr env, VNTLPptr lp, double lower_bound, double upper_bound, int nzcnt,
                            const int *ind, const double *weight, const double *refval, const char *lname_str) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  const char *name = nullptr;
  char *tofree = nullptr;
  // Without a name, null is passed on and the filter is added unnamed. The conversion comes before
  // the problem check, so a name that cannot be converted is reported first.
  if (lname_str)
    if (int st = util_to_utf8(e, lname_str, &name, &tofree)) return f.ret(st);
  int st = f.check_prob_unfixed(lp);
  if (!st) st = pool_add_divfilter(e, lp, nzcnt, ind, weight, refval, lower_bound, upper_bound, name);
  // The converted name is kept until the filter has been added and is released on both the success
  // and the failure path.
  mem_free(&tofree);
  return f.ret(st);
}

int VNTaddsolnpoolrngfilter(VNTCENVptr env, VNTLPptr lp, double lb, double ub, int nzcnt, const int *ind,
                            const double *val, const char *lname_str) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  const char *name = nullptr;
  char *tofree = nullptr;
  if (lname_str)
    if (int st = util_to_utf8(e, lname_str, &name, &tofree)) return f.ret(st);
  // The fixed-type check belongs to the API entry; pool_add_rngfilter itself only checks for a
  // MIP, so other callers of it do not pass through this test.
  int st = f.check_prob_unfixed(lp);
  if (!st) st = pool_add_rngfilter(e, lp, nzcnt, ind, val, name, lb, ub);
  mem_free(&tofree);
  return f.ret(st);
}

int VNTdelsolnpoolfilters(VNTCENVptr env, VNTLPptr lp, int begin, int end) {
  return filter_edit(env, lp, [&](vntenv *e, vntlp *q) {
    if (!q->poolfilters) return VNTERR_NO_SOLNPOOL;
    // The range is not reported back: a bad one deletes nothing, and the call still returns 0.
    delete_user_filters(e, q->poolfilters, begin, end);
    return 0;
  });
}

int VNTdelsetsolnpoolfilters(VNTCENVptr env, VNTLPptr lp, int *delstat) {
  return filter_edit(env, lp, [&](vntenv *e, vntlp *q) {
    if (!q->poolfilters) return VNTERR_NO_SOLNPOOL;
    if (!delstat) return VNTERR_NULL_POINTER;
    // The number is taken before any deletion, because delstat has one entry for each user filter
    // that existed at the call, without slot 0.
    const int n = q->poolfilters->count - 1;
    // Works from the highest index down so that a deletion does not disturb the indices still to
    // be visited.
    for (int k = n - 1; k >= 0; --k)
      if (delstat[k] == 1) delete_user_filters(e, q->poolfilters, k, k);
    int d = 0;
    // The marks are rewritten only after all deletions, since the loop above still reads them. {1,
    // 0, 1} becomes {0, -1, 1}.
    for (int k = 0; k < n; ++k) delstat[k] = delstat[k] == 1 ? d++ : -1;
    return 0;
  });
}

int VNTgetsolnpoolnumfilters(VNTCENVptr env, VNTCLPptr lp) {
  int n = 0;
  const int st = filter_query(env, lp, [&](vntenv *, vntlp *q) {
    n = q->poolfilters ? q->poolfilters->count - 1 : 0;
    return 0;
  });
  // A failure gives 0, the same as a problem without filters, because the result has no room for a
  // status.
  return st ? 0 : n;
}

int VNTgetsolnpoolfiltertype(VNTCENVptr env, VNTCLPptr lp, int *ftype_p, int which) {
  return filter_query(env, lp, [&](vntenv *e, vntlp *q) {
    if (!ftype_p) return VNTERR_NULL_POINTER;
    poolfilterset *set = nullptr;
    // query_set has accepted the index by the time the type is read, so the -1 of
    // pool_filter_type_of never reaches the caller.
    if (int st = query_set(e, "VNTgetsolnpoolfiltertype", q, which, &set)) return st;
    *ftype_p = pool_filter_type_of(q, which);
    return 0;
  });
}

int VNTgetsolnpooldivfilter(VNTCENVptr env, VNTCLPptr lp, double *lower_p, double *upper_p, int *nzcnt_p, int *ind,
                            double *weight, double *refval, int space, int *surplus_p, int which) {
  return filter_data_query(env, lp, space, [&](vntenv *e, vntlp *q) {
    // The wanted type is fixed, so asking for a range filter through this entry fails with
    // VNTERR_BAD_ARGUMENT instead of returning its coefficients as weights.
    return pool_get_filter(e, "VNTgetsolnpooldivfilter", q, which, POOLF_DIVERSITY, lower_p, upper_p, nzcnt_p, ind,
                           weight, refval, space, surplus_p);
  });
}

int VNTgetsolnpoolrngfilter(VNTCENVptr env, VNTCLPptr lp, double *lb_p, double *ub_p, int *nzcnt_p, int *ind,
                            double *val, int space, int *surplus_p, int which) {
  return filter_data_query(env, lp, space, [&](vntenv *e, vntlp *q) {
    // Null stands in for refval because this entry has no such output; copy_filter skips null
    // arrays.
    return pool_get_filter(e, "VNTgetsolnpoolrngfilter", q, which, POOLF_RANGE, lb_p, ub_p, nzcnt_p, ind, val, nullptr,
                           space, surplus_p);
  });
}

int VNTgetsolnpoolfilter(VNTCENVptr env, VNTCLPptr lp, int *ftype_p, double *lowercutoff_p, double *uppercutoff_p,
                         int *nzcnt_p, int *ind, double *val, double *refval, int space, int *surplus_p, int which) {
  return filter_data_query(env, lp, space, [&](vntenv *e, vntlp *q) {
    // Cleared here because the return for other filter types below never reaches pool_get_filter,
    // which would otherwise do it.
    if (surplus_p) *surplus_p = 0;
    poolfilterset *set = nullptr;
    if (int st = query_set(e, "VNTgetsolnpoolfilter", q, which, &set)) return st;
    const int t = pool_filter_type_of(q, which);
    if (ftype_p) *ftype_p = t;
    // For the remaining types only the type and a surplus of 0 are delivered; bounds, count and
    // arrays keep what the caller had in them.
    if (t != POOLF_DIVERSITY && t != POOLF_RANGE) return 0;
    // The index has been checked above, so env and function name are not needed for a second range
    // line. The type just read is passed back in, so the type test in copy_filter agrees with it.
    return pool_get_filter(nullptr, nullptr, q, which, t, lowercutoff_p, uppercutoff_p, nzcnt_p, ind, val,
                           t == POOLF_DIVERSITY ? refval : nullptr, space, surplus_p);
  });
}

int VNTgetsolnpoolfiltername(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p, int which) {
  // Both widths of this call share filter_name_body, which works with a 64-bit surplus.
  return pool_name_query(env, surplus_p, [&](int64_t *sur, bool *quiet) {
    return filter_name_body(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, sur, which, quiet);
  });
}

int VNTLgetsolnpoolfiltername(VNTCENVptr env, VNTCLPptr lp, char *buf_str, VNTSIZE bufspace, VNTSIZE *surplus_p,
                              int which) {
  return pool_name_query(env, surplus_p, [&](int64_t *sur, bool *quiet) {
    return filter_name_body(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, sur, which, quiet);
  });
}

int VNTgetsolnpoolfilterindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = mip_ready(e, q)) return f.ret(st);
  // Names are tested before the arguments, so a problem without filter names gives VNTERR_NO_NAMES
  // even for null pointers. The test also guarantees that the set and its name store exist for the
  // search below.
  if (!pool_has_filter_names(q)) return f.ret(VNTERR_NO_NAMES);
  if (!lname_str || !index_p) return f.ret(VNTERR_NULL_POINTER);
  const char *name = nullptr;
  char *tofree = nullptr;
  if (int st = util_to_utf8(e, lname_str, &name, &tofree)) return f.ret(st);
  int32_t k;
  {
    thr_lock_scope g(&q->poolfilters->lock);
    // The search yields a slot, not a user index, so 1 is subtracted at the end: a name found at
    // slot 3 is user filter 2.
    k = util_names_find(q->poolfilters->names, name);
  }
  // Released before the result is examined, so that the early return for an unknown name does not
  // leak it.
  mem_free(&tofree);
  if (k < 0) return VNTERR_NAME_NOT_FOUND;  // an answer, not reported
  *index_p = k - 1;
  return 0;
}

}  // extern "C"
