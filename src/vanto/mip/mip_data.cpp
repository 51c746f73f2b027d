// The MIP data holder, the column-type array, the MIP model parts and the
// bound rounding of integer columns.
#include "mip/mip_data.h"
#include "mip/mip_pool.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_ctype.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_kappa.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_order.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_util.h"
#include "quality/quality_kappa.h"

namespace {

// The functions of this block fit the MIP code to the signatures of the problem layer's hook
// table. The tests for a missing holder, state or store sit here because the problem layer may ask
// about a problem that never had MIP data.
void free_holder_hook(vntenv *env, vntlp *lp) { mipdata_free(env, lp); }
void free_sos_hook(vntenv *, vntlp *lp) { mipdata_sos_free(&lp->lpdata->sos); }
void free_state_hook(vntenv *env, vntlp *lp, int) { mipdata_state_free(env, lp); }
void free_symmetry_hook(vntenv *, vntlp *lp, int) { mipdata_symmetry_free(lp); }
int has_state_hook(const vntlp *lp) { return lp->mip && lp->mip->state; }
int has_incumbent_hook(const vntlp *lp) { return mip_problem_has_incumbent(lp) ? 1 : 0; }
void free_statslist_hook(vntenv *, vntlp *lp) { mip_stats_list_free(lp); }
// Both b and e are included, so e = b copies one value, while e < b or a null x copies none. A
// range reaching past the stored incumbent's columns counts as no solution. The stored objective
// is multiplied by the objective sense: with objsen -1 a stored -12 is reported as 12.
int incumbent_values_hook(vntenv *env, vntlp *lp, double *obj, double *x, int b, int e) {
  if (!mip_problem_has_incumbent(lp)) return VNTERR_NO_SOLN;
  incumbentstore *s = lp->mip->state->incumbent;
  if (x && e >= b) {
    if (e >= s->ncols) return VNTERR_NO_SOLN;
    if (int st = mip_incumbent_copy_x_range(s, x, b, e, env_clock(env))) return st;
  }
  if (obj) *obj = mip_incumbent_objective(s) * double(lp->lpdata->objsen);
  return 0;
}
int copy_parts_hook(vntenv *env, vntlp *dst, const vntlp *src) { return mipdata_copy_model_parts(env, dst, src); }
// One deletion map renumbers the records that hold column indices. Order, SOS sets and starts are
// tested separately because a problem can have one without the others, and the SOS sets do not
// hang on the holder at all.
void delete_cols_hook(vntenv *, vntlp *lp, const int32_t *map, int32_t n) {
  if (lp->mip && lp->mip->order) mipdata_order_delete_cols(lp->mip->order, map, n);
  if (lp->lpdata->sos) mipdata_sos_delete_cols(lp, map, n);
  if (lp->mip && lp->mip->starts) mipstart_delete_col_map(lp->mip->starts, map, n, nullptr);
  pool_renumber_columns(lp, map, n);
}

}  // namespace

void mip_install_hooks() {
  static std::once_flag once;
  // Later and concurrent callers wait here until the first one has filled the tables, then pass
  // through without writing.
  std::call_once(once, [] {
    // The MIP model's records in the problem.
    prob_hooks &h = prob_hooks_get();
    h.free_ext[PEXT_mip] = free_holder_hook;
    h.free_ext[PEXT_sos] = free_sos_hook;
    h.mip_free_state = free_state_hook;
    h.mip_free_symmetry = free_symmetry_hook;
    h.mip_has_state = has_state_hook;
    h.mip_has_incumbent = has_incumbent_hook;
    h.mip_incumbent_values = incumbent_values_hook;
    h.free_ext[PEXT_mipstatslist] = free_statslist_hook;
    h.mip_copy_parts = copy_parts_hook;
    h.mip_delete_cols = delete_cols_hook;
    h.sos_stats = mipdata_sos_stats;
    // The solution pool and its filters.
    h.free_ext[PEXT_pool] = pool_free_problem_pool;
    h.free_ext[PEXT_poolfilters] = pool_free_problem_filters;
    h.pool_mark = pool_mark_stale;
    h.pool_dual_mark = pool_marked_optimal;
    // The condition statistics of the search, read by the quality measures.
    static const qualitykappahooks kappa{mip_kappa_metrics, mip_kappa_report, mip_kappa_measured};
    quality_install_kappa_hooks(&kappa);
  });
}

namespace {
// Installed while the library loads, before a thread of the host process can
// make or solve a problem: the process-wide hook table is written once and
// only read afterwards (the problem layer reads the clone and deletion hooks
// of problems that never had MIP data).
[[maybe_unused]] const bool g_hooks_installed = (mip_install_hooks(), true);
}  // namespace

void mipdata_symmetry_free(vntlp *lp) {
  if (!lp || !lp->mip || !lp->mip->symmetry) return;
  // The record is freed by the function that came with it, so its layout stays unknown here. The
  // pointer is nulled in either case, which makes a second call return at the first test.
  if (lp->mip->symmops && lp->mip->symmops->free_record) lp->mip->symmops->free_record(&lp->mip->symmetry);
  lp->mip->symmetry = nullptr;
}

// ---- holder --------------------------------------------------------------------

int mipdata_create(vntenv *env, vntlp *lp) {
  mip_install_hooks();
  if (!prob_is_valid(lp)) return VNTERR_NULL_POINTER;
  mipdata_free(env, lp);
  // Zeroed memory makes all owned pointers null, which the tests for a state, order, starts or
  // symmetry read as absent.
  lp->mip = static_cast<mipdata *>(mem_calloc(1, sizeof(mipdata)));
  return lp->mip ? 0 : VNTERR_NO_MEMORY;
}

mipdata *mipdata_ensure(vntenv *env, vntlp *lp, int *status) {
  if (!prob_is_valid(lp)) {
    *status = VNTERR_NULL_POINTER;
    return nullptr;
  }
  // An existing holder is returned untouched; mipdata_create would free it together with its order
  // and starts.
  if (!lp->mip) {
    if (int st = mipdata_create(env, lp)) {
      *status = st;
      return nullptr;
    }
  }
  *status = 0;
  return lp->mip;
}

void mipdata_state_free(vntenv *env, vntlp *lp) {
  // Also while the problem itself is being freed (no longer registered).
  if (lp && lp->mip) mip_state_destroy(env, &lp->mip->state);
}

void mipdata_free(vntenv *env, vntlp *lp) {
  if (!lp || !lp->mip) return;
  mipdata *m = lp->mip;
  // This call and the next find their data through lp->mip, so they run while the holder is still
  // attached; the holder's own memory goes last.
  mipdata_state_free(env, lp);
  mipdata_symmetry_free(lp);
  mipdata_searchctx_free(&m->searchctx, lp->lpdata ? lp->lpdata->ncolsext : 0, env_clock(env));
  mipdata_packlayout_free(&m->packlayout);
  mipdata_order_free(&m->order);
  mipstart_free(&m->starts, env_clock(env));
  mem_free(&lp->mip);
}

int mipdata_state_reset(vntenv *env, vntlp *lp, mipstate *) {
  if (!prob_is_valid(lp) || !lp->mip) return VNTERR_NULL_POINTER;
  // The node log of the state being replaced passes its printed-line count
  // and tick mark on to the new one.
  nodeloghandle *oldlog = nullptr;
  if (lp->mip->state) {
    oldlog = static_cast<nodeloghandle *>(lp->mip->state->nodelog);
    // Detached before the state is destroyed, since the log must outlive it: mip_nodelog_create
    // reads it below, and this function releases it on every path.
    lp->mip->state->nodelog = nullptr;
  }
  // From here the old state is gone, even when building the new one fails.
  mipdata_state_free(env, lp);
  int st = 0;
  mipstate *s = mip_state_create(env, lp, &st);
  if (!s) {
    mip_nodelog_release(&oldlog);
    return st;
  }
  // Each step runs only while st is 0, so the first failure skips the rest and reaches the common
  // cleanup below.
  if ((st = mip_incumbent_store_create(&s->incumbent, env, lp, s)) == 0) {
    mip_incumbent_link_state(s->incumbent, s);
    s->bestbd = mip_bestbound_create(&st);
  }
  if (st == 0) {
    nodeloghandle *log = nullptr;
    st = mip_nodelog_create(env, lp, &log, oldlog);
    s->nodelog = log;
  }
  mip_nodelog_release(&oldlog);
  if (st) {
    mip_state_destroy(env, &s);
    return st;
  }
  // Attached only when complete: until here the new state is held by the local pointer alone, and
  // a failure destroys it without lp having seen it.
  lp->mip->state = s;
  return 0;
}

// ---- column types ----------------------------------------------------------------

int mipdata_ctype_create(vntenv *env, vntlp *lp) {
  mip_install_hooks();
  lpdata *d = lp->lpdata;
  // At least one byte is allocated, because a null ctype means that the problem has no types; a
  // problem without column slots still needs a non-null array.
  char *t = mem_alloc_n<char>(d->colspace > 0 ? d->colspace : 1);
  if (!t) return VNTERR_NO_MEMORY;
  std::memset(t, 'C', size_t(d->colspace > 0 ? d->colspace : 1));
  d->ctype = t;
  d->nintcols = 0;
  env_charge(env, uint64_t(d->ncolsext) + 1);
  return 0;
}

// The array becomes the problem's own and must have room for ncolsext entries, as the slots after
// ncols are written here.
int mipdata_ctype_install(vntenv *env, vntlp *lp, char *ctype) {
  mip_install_hooks();
  lpdata *d = lp->lpdata;
  int32_t n = 0;
  for (int32_t j = 0; j < d->ncols; ++j) n += ctype[j] != 'C';
  for (int32_t j = d->ncols; j < d->ncolsext; ++j) ctype[j] = 'C';
  // Installing the array that is already in place only recounts it; freeing it first would leave
  // d->ctype pointing at released memory.
  if (d->ctype != ctype) mem_free(&d->ctype);
  d->ctype = ctype;
  d->nintcols = n;
  env_charge(env, uint64_t(d->ncolsext) + 1);
  // Invalidation and the type update come after the array and its count are both in place, so
  // neither meets a count that belongs to the old array.
  prob_invalidate(env, lp, CHANGE_CTYPES_INSTALLED);
  prob_update_type(lp);
  return 0;
}

int32_t mipdata_count_type(const vntlp *lp, char t) {
  const lpdata *d = lp->lpdata;
  int32_t n = 0;
  if (d->ctype)
    for (int32_t j = 0; j < d->ncols; ++j) n += d->ctype[j] == t;
  // Pending columns are counted from the cache, separately from the array, which covers the first
  // ncols columns only.
  return n + prob_cache_count_type(d->cache, t);
}

int mipdata_round_int_bounds(vntenv *env, double *lb, double *ub, const char *ctype, int32_t n, bool beyond_tol_only) {
  double epint = env ? param_get_dblval(env, VNT_PARAM_EPINT) : 1e-5;
  const double t = epint > 1e-9 ? epint : 1e-9;
  bool moved = false;
  for (int32_t j = 0; j < n; ++j) {
    const char c = ctype[j];
    if (c != 'B' && c != 'I' && c != 'N') continue;
    const double l = lb[j], u = ub[j];
    // Zero is already integral, and a bound at or beyond 1e20 in size stands for infinity, so
    // neither is rounded.
    if (l > -1e20 && l != 0.0) {
      const double r = std::ceil(l - t);
      const bool far = std::fabs(l - r) > t;
      if (far || !beyond_tol_only) lb[j] = r;
      moved = moved || far;
    }
    if (u < 1e20 && u != 0.0) {
      const double r = std::floor(u + t);
      const bool far = std::fabs(u - r) > t;
      if (far || !beyond_tol_only) ub[j] = r;
      moved = moved || far;
    }
  }
  env_charge(env, 3 * uint64_t(n > 0 ? n : 0) + 1);
  if (moved && env) msg_print(env->warnch, "Warning:  Non-integral bounds for integer variables rounded.\n");
  return moved ? 1 : 0;
}

// ---- model parts -------------------------------------------------------------------

void mipdata_free_model_parts(vntenv *env, vntlp *lp) {
  if (!prob_is_valid(lp)) return;
  prob_ext_free(env, lp, PEXT_sos);
  prob_ext_free(env, lp, PEXT_gconstrs);
  prob_ext_free(env, lp, PEXT_indicators);
  prob_ext_free(env, lp, PEXT_usercuts);
  prob_ext_free(env, lp, PEXT_lazycons);
  mem_free(&lp->lpdata->ctype);
  // The count goes to 0 with the array, as it describes that array's entries.
  lp->lpdata->nintcols = 0;
}

// Bounds [2, 10] become [0, 10] and [-5, -1] become [-5, 0]. The types are read here, so after the
// array has been freed this does nothing.
void mip_semicont_reset_lb(vntenv *env, vntlp *lp) {
  lpdata *d = lp->lpdata;
  if (!d->ctype) return;
  for (int32_t j = 0; j < d->ncols; ++j)
    if (d->ctype[j] == 'S' || d->ctype[j] == 'N') {
      // The column's values are 0 and [L, U]: as a continuous column it
      // keeps all of them, on [min(0, L), max(0, U)].
      if (d->lb[j] > 0.0) d->lb[j] = 0.0;
      if (d->ub[j] < 0.0) d->ub[j] = 0.0;
    }
  env_charge(env, uint64_t(d->ncols) + 1);
}

int mipdata_copy_model_parts(vntenv *env, vntlp *dst, const vntlp *src) {
  mip_install_hooks();
  if (!prob_is_mip(src) || !src->lpdata->ctype) return 0;
  const lpdata *s = src->lpdata;
  // Types and SOS members refer to columns by position, so they fit only a problem with the same
  // number of columns.
  if (s->ncols != dst->lpdata->ncols) return VNTERR_BAD_ARGUMENT;
  if (int st = mip_copyctype(env, dst, s->ctype)) return st;
  // Indicators, user cuts and lazy constraints live in the model stores.
  const prob_hooks &h = prob_hooks_get();
  // The two store hooks are optional; without one, that part of the copy is skipped and still
  // counts as success.
  if (h.copy_model_stores)
    if (int st = h.copy_model_stores(env, dst, src)) return st;
  if (h.genc_copy && (s->gconstrs || s->indicators))
    if (int st = h.genc_copy(env, dst, src)) return st;
  if (const sosdata *sos = s->sos; sos && sos->count > 0) {
    const char *const *names = sos->names ? util_names_array(sos->names) : nullptr;
    // The entry sos->beg[sos->count] is the total number of members over all sets.
    int st = mipdata_copy_sos(env, dst, sos->count, sos->beg[sos->count], sos->types, sos->beg, sos->ind, sos->wt,
                              names);
    if (st) {
      // A half-copied SOS part is removed again; the parts copied before it stay in dst.
      prob_ext_free(env, dst, PEXT_sos);
      return st;
    }
  }
  prob_update_type(dst);
  return 0;
}
