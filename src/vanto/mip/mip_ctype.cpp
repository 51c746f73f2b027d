// Column types: VNTchgctype, VNTcopyctype, VNTgetctype and the four type
// counts.
#include "mip/mip_ctype.h"

#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/util.h"
#include "mip/mip_data.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

bool continuous_letter(char t) { return t == 'B' || t == 'C' || t == 'I'; }
bool semi_letter(char t) { return t == 'S' || t == 'N'; }

}  // namespace

// A count of 0 succeeds before the pointers are looked at, so null arrays are fine then. Both
// arrays are checked completely before the first change. If storing a type in the cache fails, the
// changes made before it remain.
int mip_chgctype(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *indices, const char *types) {
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  if (cnt == 0) return 0;
  if (!indices || !types) return VNTERR_NULL_POINTER;
  const int32_t ncols = prob_num_cols(lp);
  // Indices and type letters are checked whatever the data check says (the
  // letters are written to files as they stand); repeated indices with it on.
  if (prob_datacheck_on(env)) {
    if (int st = prob_check_index_list(env, 'c', ncols, cnt, indices)) return st;
  } else if (int st = prob_check_index_range(env, 'c', ncols, cnt, indices)) {
    return st;
  }
  if (int st = prob_check_ctypes(env, cnt, types)) return st;
  prob_invalidate(env, lp, CHANGE_CTYPES);
  lpdata *d = lp->lpdata;
  // A missing type array stands for all columns continuous, so it is created only when types are
  // first set.
  if (!d->ctype)
    if (int st = mipdata_ctype_create(env, lp)) return st;
  mip_install_hooks();
  int st = 0;
  bool structural = false;
  int32_t done = 0;
  for (; done < cnt; ++done) {
    // The old type is read afresh in each step. A repeated index, possible with the data check
    // off, thus takes its last type and leaves nintcols correct.
    const int32_t j = indices[done];
    const char t = types[done];
    // Columns added but not yet merged live in the cache, numbered after those of lpdata. With 10
    // merged columns, index 11 is column 1 of the cache.
    if (j >= d->ncols) {
      if ((st = prob_cache_set_ctype(d->cache, j - d->ncols, t)) != 0) break;
      structural = true;
      continue;
    }
    const char o = d->ctype[j];
    // Leaving a semi type resets the lower bound: a column changed from S to C with lower bound 5
    // gets 0. As a bound has then changed, the bounds are invalidated after the loop.
    if (semi_letter(o) && continuous_letter(t)) {
      d->lb[j] = 0.0;
      structural = true;
    }
    if (t == 'C' && o != 'C') --d->nintcols;
    if (t != 'C' && o == 'C') ++d->nintcols;
    d->ctype[j] = t;
  }
  if (!st && structural) prob_invalidate(env, lp, CHANGE_BOUNDS);
  prob_update_type(lp);
  env_charge(env, 2 * uint64_t(done) + 1);
  return st;
}

// Needs one checked letter for each column in lpdata. The caller completes the problem first, so
// that cached columns are in lpdata as well. The count is taken anew from the letters instead of
// being adjusted.
int mip_copyctype(vntenv *env, vntlp *lp, const char *types) {
  lpdata *d = lp->lpdata;
  prob_invalidate(env, lp, CHANGE_CTYPES);
  int32_t n = 0;
  for (int32_t j = 0; j < d->ncols; ++j) n += types[j] != 'C';
  if (!d->ctype)
    if (int st = mipdata_ctype_create(env, lp)) return st;
  if (d->ncols > 0) std::memcpy(d->ctype, types, size_t(d->ncols));
  d->nintcols = n;
  env_charge(env, 2 * uint64_t(d->ncols) + 1);
  prob_update_type(lp);
  return 0;
}

namespace {

// Handle check of the type counts: a call from the informational callback
// (1804) is accepted; a fixed type reads its fixed problem.
int count_type(VNTCENVptr env, VNTCLPptr lp, char t) {
  api_frame f(env);
  int st = env_check_handles(env, lp);
  if (st && st != VNTERR_IN_INFOCALLBACK) {
    f.ret(st);
    return 0;
  }
  const vntlp *q = lp;
  // Without a valid fixed problem the count is taken from the problem itself.
  if (!prob_is_not_fixed(q) && q->fixedlp && prob_is_valid(q->fixedlp)) q = q->fixedlp;
  if (!prob_is_mip(q)) return 0;
  return mipdata_count_type(q, t);
}

}  // namespace

extern "C" {

int VNTchgctype(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const char *xctype) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] { return mip_chgctype(env, lp, cnt, indices, xctype); });
}

int VNTcopyctype(VNTENVptr env, VNTLPptr lp, const char *xctype) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (!xctype) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    // Type letters are checked whatever the data check says.
    if (int st = prob_check_ctypes(env, lp->lpdata->ncols, xctype)) return st;
    return mip_copyctype(env, lp, xctype);
  });
}

// Both ends are inclusive: begin 3 and end 5 write xctype[0] to xctype[2]. An empty range with end
// below begin that passes the range check succeeds even with a null xctype.
int VNTgetctype(VNTCENVptr env, VNTCLPptr lp, char *xctype, int begin, int end) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  if (int st = prob_check_mip(q)) return f.ret(st);
  return f.run([&] {
    // Completing the problem may change it, hence the casts from const above; afterwards ncols
    // covers the added columns too.
    if (int st = prob_complete(e, q)) return st;
    const lpdata *d = q->lpdata;
    if (util_check_range(e, "VNTgetctype", begin, end, 0, d->ncols)) return VNTERR_INDEX_RANGE;
    if (end < begin) return 0;
    if (!xctype) return VNTERR_NULL_POINTER;
    for (int j = begin; j <= end; ++j) xctype[j - begin] = d->ctype ? d->ctype[j] : 'C';
    env_charge(e, uint64_t(end - begin) + 2);
    return 0;
  });
}

int VNTgetnumint(VNTCENVptr env, VNTCLPptr lp) { return count_type(env, lp, 'I'); }
int VNTgetnumbin(VNTCENVptr env, VNTCLPptr lp) { return count_type(env, lp, 'B'); }
int VNTgetnumsemicont(VNTCENVptr env, VNTCLPptr lp) { return count_type(env, lp, 'S'); }
int VNTgetnumsemiint(VNTCENVptr env, VNTCLPptr lp) { return count_type(env, lp, 'N'); }

}  // extern "C"
