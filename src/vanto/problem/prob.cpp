// The problem object: construction, range columns, slack list, capacity
// growth, problem type, destruction and cloning.
#include "problem/prob.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_handles.h"
#include "base/err.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_copy.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"

namespace {

// Only the low side is cut here, and only the high side in clamp_ub. A NaN compares false and
// passes through both unchanged.
double clamp_lb(double v) { return v < -PROB_INFBOUND ? -PROB_INFBOUND : v; }
double clamp_ub(double v) { return v > PROB_INFBOUND ? PROB_INFBOUND : v; }

bool env_usable(const vntenv *env) { return env && env_handle_ok(env); }

// The environment to unregister sub-problems with: the caller's when valid,
// else the problem's own root.
vntenv *free_env(vntenv *env, const vntlp *lp) {
  if (env_usable(env)) return env;
  if (lp && env_usable(lp->env)) return lp->env;
  return nullptr;
}

// Frees a problem owned by another one, when it is still alive.
void free_owned_problem(vntenv *env, vntlp **pp) {
  if (!pp || !*pp) return;
  // The registry is asked by address before anything in the problem is read, since the owner's
  // pointer may outlive the problem it names.
  if (!handle_live(*pp, HANDLE_PROB)) {
    *pp = nullptr;  // already gone (freed by the registry walk)
    return;
  }
  prob_free(env, pp);
}

// Every pointer released here is read from the lpdata block, so the block itself goes last.
// Calling it for a problem without data does nothing.
void free_lpdata(vntenv *env, vntlp *lp) {
  lpdata *d = lp->lpdata;
  if (!d) return;
  prob_drop_scale_factors(lp);
  mem_free(&d->slackcoef);
  mem_free(&d->slackrow);
  mem_free(&d->matend);
  prob_ext_free(env, lp, PEXT_cache);
  mem_free(&d->objname);
  mem_free(&d->name);
  mem_free(&d->obj);
  mem_free(&d->rhs);
  mem_free(&d->sense);
  mem_free(&d->matbeg);
  mem_free(&d->matcnt);
  mem_free(&d->matind);
  mem_free(&d->matval);
  mem_free(&d->lb);
  mem_free(&d->ub);
  mem_free(&d->rngval);
  mem_free(&d->colname);
  mem_free(&d->colnamestore);
  mem_free(&d->rowname);
  mem_free(&d->rownamestore);
  mem_free(&d->implb);
  mem_free(&d->impub);
  prob_ext_free(env, lp, PEXT_sos);
  prob_ext_free(env, lp, PEXT_gconstrs);
  prob_ext_free(env, lp, PEXT_indicators);
  prob_ext_free(env, lp, PEXT_usercuts);
  prob_ext_free(env, lp, PEXT_lazycons);
  prob_ext_free(env, lp, PEXT_gccrush);
  mem_free(&d->ctype);
  d->nintcols = 0;
  mem_free(&lp->lpdata);
}

}  // namespace

// ---- construction ------------------------------------------------------------

vntlp *prob_construct(vntenv *env, int *status, char **name, int ncols, int nrows, int objsen, double **obj,
                      double **rhs, char **sense, int64_t **matbeg, int32_t **matcnt, int32_t **matind, double **matval,
                      double **lb, double **ub, double **rngval, char ***colname, char **colnamestore, char ***rowname,
                      char **rownamestore, int colspace, int rowspace, int64_t nzspace, int64_t colnamestoresize,
                      int64_t rownamestoresize, char **ctype) {
  // Ownership of the arrays changes hands in the middle of this function. A return before the
  // take-over leaves all of them with the caller; after it the caller's pointers are null, and a
  // failure releases the arrays together with the half-built problem. The caller can thus free its
  // own pointers in either case.
  int st = 0;
  vntlp *lp = nullptr;
  int dummy;
  if (!status) status = &dummy;
  if (!name || !*name) {
    *status = VNTERR_NULL_POINTER;
    return nullptr;
  }
  // Capacities are at least one even for an empty problem, so the required arrays always exist and
  // can be checked against null below.
  if (rowspace < 1 || colspace < 1 || nzspace < 1) {
    *status = ERR_CAPACITY_BELOW_ONE;
    return nullptr;
  }
  if (ncols < 0 || nrows < 0 || ncols > colspace || nrows > rowspace) {
    *status = VNTERR_BAD_ARGUMENT;
    return nullptr;
  }
  // Zeroed memory matters for the failure path: prob_destroy tests the record pointers and must
  // find null for all that has not been built yet.
  lp = static_cast<vntlp *>(mem_calloc(1, sizeof(vntlp)));
  if (!lp) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  lp->lpdata = static_cast<lpdata *>(mem_calloc(1, sizeof(lpdata)));
  if (!lp->lpdata) {
    mem_free(&lp);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  lp->self = lp->self2 = lp->self3 = lp;
  // The root is stored, not the environment of the call; the latter is used only for parameters,
  // the clock and the registration.
  lp->env = env_root(env, nullptr);
  lp->status = -1;
  lpdata *d = lp->lpdata;
  // Take everything over.
  auto take = [](auto **from, auto *&to) {
    // An argument that is absent altogether leaves the field null. Clearing the caller's pointer
    // keeps a single owner for each array.
    if (from) {
      to = *from;
      *from = nullptr;
    }
  };
  take(name, d->name);
  take(obj, d->obj);
  take(rhs, d->rhs);
  take(sense, d->sense);
  take(matbeg, d->matbeg);
  take(matcnt, d->matcnt);
  take(matind, d->matind);
  take(matval, d->matval);
  take(lb, d->lb);
  take(ub, d->ub);
  take(rngval, d->rngval);
  take(colname, d->colname);
  take(colnamestore, d->colnamestore);
  take(rowname, d->rowname);
  take(rownamestore, d->rownamestore);
  d->nrows = nrows;
  d->ncols = ncols;
  d->rowspace = rowspace;
  d->colspace = colspace;
  d->nzspace = nzspace;
  // A store size without a store would mislead prob_grow_capacity, which compares against it, so
  // it counts only when the store exists.
  d->colnamestoresize = d->colnamestore ? colnamestoresize : 0;
  d->rownamestoresize = d->rownamestore ? rownamestoresize : 0;
  d->objsen = objsen;
  // All the column counts start at the structural columns. prob_build_range_columns then raises
  // ncolsext, and prob_build_slack_list sets the other two from it.
  d->ncolsext = d->ncolsslack = d->ncolsused = ncols;
  // -1 marks the test as not yet made; prob_test_unit_equalities replaces it by 0 or 1 on its
  // first call.
  d->uniteq = -1;
  d->colnametag = d->rownametag = -1;
  d->scalemode = -1;
  d->lusize1 = d->lusize2 = 1;
  d->tolauto = 1;
  d->rowfilemul = env ? param_get_dblval(env, VNT_PARAM_RFILEMUL) : 0.0;
  d->colfilemul = env ? param_get_dblval(env, VNT_PARAM_CFILEMUL) : 0.0;
  // Both a missing environment and a parameter that is not positive end in the factor 3.
  if (d->rowfilemul <= 0) d->rowfilemul = 3.0;
  if (d->colfilemul <= 0) d->colfilemul = 3.0;
  d->feastolseen = d->feastolcap = env ? param_get_dblval(env, PRM_EPRHS_H) : 0.0;
  d->opttolseen = d->opttolcap = env ? param_get_dblval(env, PRM_EPOPT_H) : 0.0;
  // The same fallback for the tolerances: without a positive parameter both the seen value and the
  // cap become 1e-6.
  if (d->feastolcap <= 0) d->feastolseen = d->feastolcap = 1e-6;
  if (d->opttolcap <= 0) d->opttolseen = d->opttolcap = 1e-6;
  if (ctype && *ctype) {
    take(ctype, d->ctype);
    // Every type other than 'C' counts, so the types C, I, B give 2. Only structural columns are
    // counted.
    int n = 0;
    for (int j = 0; j < ncols; ++j)
      if (d->ctype[j] != 'C') ++n;
    d->nintcols = n;
  }
  // Checked after the take-over, so that one failure path releases everything. Names are demanded
  // only when a store size was announced; a problem without names is complete.
  if (!d->obj || !d->rhs || !d->sense || !d->matbeg || !d->matcnt || !d->matind || !d->matval || !d->lb || !d->ub ||
      (rownamestoresize > 0 && (!d->rowname || !d->rownamestore)) ||
      (colnamestoresize > 0 && (!d->colname || !d->colnamestore))) {
    st = VNTERR_NULL_POINTER;
    goto fail;
  }
  // Range columns come before the slack list because the slack count is added to ncolsext.
  if ((st = prob_build_range_columns(lp, env_clock(env))) != 0) goto fail;
  if ((st = prob_build_slack_list(lp, env_clock(env))) != 0) goto fail;
  prob_update_type(lp);
  // The handle is made known only once the data is complete. If the environment then refuses the
  // problem, the handle is withdrawn again, so neither registry keeps an entry for memory about to
  // be freed.
  if ((st = handle_add(lp, HANDLE_PROB)) != 0) goto fail;
  if (lp->env && (st = env_register_object_by(lp->env, env, ENV_OBJ_PROBLEM, lp)) != 0) {
    handle_remove(lp);
    goto fail;
  }
  *status = 0;
  return lp;
fail:
  lp->self = nullptr;
  prob_destroy(env, &lp, 1);
  *status = st;
  return nullptr;
}

// Gives a problem with no rows and no columns, objective sense 1 and room for one of each.
// prob_construct insists on non-null arrays, so each gets a single element. The name is copied and
// stays the caller's.
vntlp *prob_create_named(vntenv *env, int *status, const char *name) {
  int dummy;
  if (!status) status = &dummy;
  if (!name) {
    *status = VNTERR_NULL_POINTER;
    return nullptr;
  }
  size_t len = std::strlen(name);
  char *nm = mem_alloc_n<char>(int64_t(len) + 1);
  double *obj = mem_alloc_n<double>(1), *rhs = mem_alloc_n<double>(1), *matval = mem_alloc_n<double>(1);
  double *lb = mem_alloc_n<double>(1), *ub = mem_alloc_n<double>(1);
  char *sense = mem_alloc_n<char>(1);
  int64_t *matbeg = mem_alloc_n<int64_t>(1);
  int32_t *matcnt = mem_alloc_n<int32_t>(1), *matind = mem_alloc_n<int32_t>(1);
  vntlp *lp = nullptr;
  // One test covers all the allocations; whatever did succeed is released at the end together with
  // the rest.
  if (nm && obj && rhs && matval && lb && ub && sense && matbeg && matcnt && matind) {
    std::memcpy(nm, name, len + 1);
    lp = prob_construct(env, status, &nm, 0, 0, 1, &obj, &rhs, &sense, &matbeg, &matcnt, &matind, &matval, &lb, &ub,
                        nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 1, 0, 0, nullptr);
  } else {
    *status = VNTERR_NO_MEMORY;
  }
  // Whatever was not taken over.
  mem_free(&nm);
  mem_free(&obj);
  mem_free(&rhs);
  mem_free(&matval);
  mem_free(&lb);
  mem_free(&ub);
  mem_free(&sense);
  mem_free(&matbeg);
  mem_free(&matcnt);
  mem_free(&matind);
  return lp;
}

// Each 'R' row k gets a column r with coefficient -1, making the row activity - r = rhs with r
// between 0 and rngval[k]. With rhs 4, a range of 3 allows activities 4..7 and a range of -3
// allows 1..4. Writing starts at index ncols each time, so a repeated call replaces the earlier
// range columns instead of adding to them.
int prob_build_range_columns(vntlp *lp, detclock *clock) {
  if (!lp || !lp->lpdata) return VNTERR_NO_PROBLEM;
  lpdata *d = lp->lpdata;
  int n = d->ncols;
  // The first free slot is after the last occupied one, wherever that column
  // lies (begins need not ascend), so range entries never overwrite others.
  int64_t j = 0;
  for (int c = 0; c < d->ncols; ++c) {
    // With column 0 at 10 holding 2 entries and column 1 at 0 holding 3, the ends are 12 and 3,
    // and the first range entry goes to 12.
    int64_t e = d->matbeg[c] + d->matcnt[c];
    if (e > j) j = e;
  }
  uint64_t work = uint64_t(d->ncols) + 1;
  if (d->rngval) {
    bool scaled = d->colscale != nullptr;
    for (int k = 0; k < d->nrows; ++k) {
      if (d->sense[k] != 'R') continue;
      // Each range column needs one column slot and one nonzero slot; both are tested before
      // anything is written for the row. On failure ncolsext keeps its former value.
      if (n >= d->colspace || j >= d->nzspace) {
        mem_free(&d->matend);
        return ERR_NO_ROOM_FOR_RANGES;
      }
      d->matbeg[n] = j;
      d->matcnt[n] = 1;
      d->matind[j] = k;
      d->matval[j] = -1.0;
      d->obj[n] = 0.0;
      d->lb[n] = d->ub[n] = 0.0;
      // The reciprocal makes the row and column factors cancel, so the coefficient is -1 in stored
      // and in user units alike. The store is filled even while the factors are not active.
      if (d->rowscalestore && d->colscalestore) d->colscalestore[n] = 1.0 / d->rowscalestore[k];
      double r = d->rngval[k];
      if (!scaled) {
        // The other bound stays at the 0 set above. A range of 0 takes the second branch and fixes
        // the column at 0, which makes the row an equality.
        if (r > 0)
          d->ub[n] = r;
        else
          d->lb[n] = r;
      } else if (r > 0) {
        // An infinite range is set, not multiplied: a factor of 0.5 would otherwise turn it into a
        // finite bound. The minimum catches the opposite case, a finite range scaled beyond the
        // limit.
        d->ub[n] = r >= PROB_INFBOUND ? PROB_INFBOUND : std::fmin(r * d->colscale[n], PROB_INFBOUND);
      } else {
        d->lb[n] = r <= -PROB_INFBOUND ? -PROB_INFBOUND : std::fmax(r * d->colscale[n], -PROB_INFBOUND);
      }
      // The type array covers range columns too; they are continuous and leave nintcols as it is.
      if (d->ctype) d->ctype[n] = 'C';
      ++n;
      ++j;
    }
    work += uint64_t(d->nrows);
  }
  d->ncolsext = n;
  if (!d->matend) {
    // Allocated for the full column capacity, not for the columns in use, because
    // prob_grow_capacity copies colspace elements from it.
    d->matend = mem_alloc_n<int64_t>(d->colspace);
    if (!d->matend) return VNTERR_NO_MEMORY;
  }
  // This pass covers structural and range columns together, so the bounds handed in by a caller
  // are cut to the infinity limit here as well.
  for (int c = 0; c < d->ncolsext; ++c) {
    d->lb[c] = clamp_lb(d->lb[c]);
    d->ub[c] = clamp_ub(d->ub[c]);
    d->matend[c] = d->matbeg[c] + d->matcnt[c];
  }
  detclock_charge(clock, work + uint64_t(d->ncolsext));
  return 0;
}

// Lists the rows that need a slack column: 'L' with coefficient 1, 'G' with -1. An 'E' row has
// none, and an 'R' row already has its range column. Senses L, E, G, R give rows 0 and 2 with
// coefficients 1 and -1; with 5 structural columns, ncolsext is 6 and ncolsslack 8.
int prob_build_slack_list(vntlp *lp, detclock *clock) {
  if (!lp || !lp->lpdata) return VNTERR_NO_PROBLEM;
  lpdata *d = lp->lpdata;
  // Existing arrays are reused. They hold rowspace elements, enough for every row, so the fill
  // below needs no bounds test.
  if (!d->slackrow) d->slackrow = mem_alloc_n<int32_t>(d->rowspace);
  if (!d->slackcoef) d->slackcoef = mem_alloc_n<double>(d->rowspace);
  if (!d->slackrow || !d->slackcoef) {
    mem_free(&d->slackrow);
    mem_free(&d->slackcoef);
    return VNTERR_NO_MEMORY;
  }
  int n = 0;
  for (int i = 0; i < d->nrows; ++i) {
    if (d->sense[i] == 'L' || d->sense[i] == 'G') {
      d->slackrow[n] = i;
      d->slackcoef[n] = d->sense[i] == 'L' ? 1.0 : -1.0;
      ++n;
    }
  }
  d->ncolsslack = d->ncolsext + n;
  d->ncolsused = d->ncolsslack;
  detclock_charge(clock, uint64_t(d->nrows) + 1);
  return 0;
}

// ---- capacity growth ---------------------------------------------------------

int prob_grow_capacity(vntenv *env, vntlp *lp, int rowspace, int colspace, int64_t nzspace, int64_t colnamestoresize,
                       int64_t rownamestoresize) {
  // Works in two phases: every larger block is allocated first, and only when all are in hand are
  // contents copied and pointers exchanged. Running out of memory therefore leaves the model's
  // contents as they were.
  if (!lp || !lp->lpdata) return VNTERR_NO_PROBLEM;
  if (rowspace < 1 || colspace < 1 || nzspace < 1) return ERR_CAPACITY_BELOW_ONE;
  lpdata *d = lp->lpdata;
  // A request below the present capacity keeps the present one, so the function can only enlarge.
  // Asking for 10 rows and 50 columns with room for 20 and 30 leads to 20 and 50.
  int newrows = rowspace > d->rowspace ? rowspace : d->rowspace;
  int newcols = colspace > d->colspace ? colspace : d->colspace;
  int64_t newnz = nzspace > d->nzspace ? nzspace : d->nzspace;
  int64_t newcns = colnamestoresize > d->colnamestoresize ? colnamestoresize : d->colnamestoresize;
  int64_t newrns = rownamestoresize > d->rownamestoresize ? rownamestoresize : d->rownamestoresize;
  bool colgrow = newcols > d->colspace, rowgrow = newrows > d->rowspace, nzgrow = newnz > d->nzspace;
  bool cnsgrow = d->colnamestore && newcns > d->colnamestoresize;
  bool rnsgrow = d->rownamestore && newrns > d->rownamestoresize;
  if (!colgrow && !rowgrow && !nzgrow && !cnsgrow && !rnsgrow) return 0;

  // One array to enlarge: slot is the address of its pointer in lpdata, and fresh holds the new
  // block until the exchange.
  struct item {
    void **slot;
    size_t elem;
    int64_t oldn;
    int64_t newn;
    void *fresh;
  };
  // Each array sized by a capacity is listed with the capacity it follows; one added to lpdata has
  // to be entered here too, or it would stay short after growth. colscale and rowscale are missing
  // on purpose: they point into the stores and are set again further down.
  item items[] = {
      {reinterpret_cast<void **>(&d->obj), 8, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->matbeg), 8, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->matcnt), 4, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->lb), 8, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->ub), 8, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->matend), 8, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->ctype), 1, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->colscalestore), 8, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->colname), sizeof(char *), d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->implb), 8, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->impub), 8, d->colspace, newcols, nullptr},
      {reinterpret_cast<void **>(&d->rhs), 8, d->rowspace, newrows, nullptr},
      {reinterpret_cast<void **>(&d->sense), 1, d->rowspace, newrows, nullptr},
      {reinterpret_cast<void **>(&d->slackrow), 4, d->rowspace, newrows, nullptr},
      {reinterpret_cast<void **>(&d->slackcoef), 8, d->rowspace, newrows, nullptr},
      {reinterpret_cast<void **>(&d->rngval), 8, d->rowspace, newrows, nullptr},
      {reinterpret_cast<void **>(&d->rowscalestore), 8, d->rowspace, newrows, nullptr},
      {reinterpret_cast<void **>(&d->rowname), sizeof(char *), d->rowspace, newrows, nullptr},
      {reinterpret_cast<void **>(&d->matind), 4, d->nzspace, newnz, nullptr},
      {reinterpret_cast<void **>(&d->matval), 8, d->nzspace, newnz, nullptr},
      {reinterpret_cast<void **>(&d->colnamestore), 1, d->colnamestoresize, newcns, nullptr},
      {reinterpret_cast<void **>(&d->rownamestore), 1, d->rownamestoresize, newrns, nullptr},
  };
  bool ok = true;
  for (item &it : items) {
    // Optional arrays that do not exist stay absent, and arrays whose capacity is unchanged keep
    // their block.
    if (!*it.slot || it.newn == it.oldn) continue;
    // Dividing the limit by the element size tests the byte count without computing a product that
    // could overflow.
    if (uint64_t(it.newn) > (SIZE_MAX / 2) / it.elem) {
      ok = false;
      continue;
    }
    it.fresh = mem_alloc(size_t(it.newn) * it.elem);
    if (!it.fresh) ok = false;
  }
  // The basis has its own growth routine, called only after all the blocks above were obtained.
  if (ok && lp->basis && (colgrow || rowgrow)) {
    if (prob_grow_basis_arrays(lp->basis, d->colspace, d->rowspace, newcols, newrows) != 0) ok = false;
  }
  // The column-indexed arrays of Q grow with the columns (enlarged arrays
  // stay enlarged when a later allocation fails; that changes no content).
  if (const prob_hooks &h = prob_hooks_get(); ok && colgrow && lp->qp && h.qp_grow_capacity) {
    if (h.qp_grow_capacity(lp, newcols) != 0) ok = false;
  }
  if (!ok) {
    // Only the fresh blocks are dropped; the slots still point to the old ones.
    for (item &it : items) mem_free(&it.fresh);
    return VNTERR_NO_MEMORY;
  }
  // One change is announced, the column one taking precedence, and it is announced while the old
  // arrays and capacities are still in place.
  if (colgrow)
    prob_invalidate(env, lp, CHANGE_COL_CAPACITY);
  else if (rowgrow || nzgrow)
    prob_invalidate(env, lp, CHANGE_ROW_CAPACITY);
  char *oldcns = d->colnamestore, *oldrns = d->rownamestore;
  // This must be noted before the exchange: afterwards the store has a new address and the
  // comparison would no longer show that the factors were active.
  bool colscale_active = d->colscale && d->colscale == d->colscalestore;
  bool rowscale_active = d->rowscale && d->rowscale == d->rowscalestore;
  for (item &it : items) {
    if (!it.fresh) continue;
    // The whole old capacity is copied, not just the used part, so each listed array must really
    // be that long.
    std::memcpy(it.fresh, *it.slot, size_t(it.oldn) * it.elem);
    // The new room starts zeroed (null name pointers, no stray values).
    std::memset(static_cast<char *>(it.fresh) + size_t(it.oldn) * it.elem, 0, size_t(it.newn - it.oldn) * it.elem);
    if (it.slot == reinterpret_cast<void **>(&d->colnamestore) ||
        it.slot == reinterpret_cast<void **>(&d->rownamestore)) {
      // The old store is released after the pointers are rebased.
      *it.slot = it.fresh;
      continue;
    }
    mem_free(it.slot);
    *it.slot = it.fresh;
  }
  if (d->colnamestore != oldcns && d->colname) {
    // Names are pointers into the store, so each keeps its offset: a name 12 bytes into the old
    // block is 12 bytes into the new one. Null names stay null. The old block must live until this
    // loop is done.
    for (int j = 0; j < d->ncols; ++j)
      if (d->colname[j]) d->colname[j] = d->colnamestore + (d->colname[j] - oldcns);
    mem_free(&oldcns);
  }
  if (d->rownamestore != oldrns && d->rowname) {
    for (int i = 0; i < d->nrows; ++i)
      if (d->rowname[i]) d->rowname[i] = d->rownamestore + (d->rowname[i] - oldrns);
    mem_free(&oldrns);
  }
  // Active factors are attached to the enlarged store; left alone they would point to freed
  // memory. Factors that were stored but not active remain inactive.
  if (colscale_active) d->colscale = d->colscalestore;
  if (rowscale_active) d->rowscale = d->rowscalestore;
  d->rowspace = newrows;
  d->colspace = newcols;
  d->nzspace = newnz;
  if (d->colnamestore) d->colnamestoresize = newcns;
  if (d->rownamestore) d->rownamestoresize = newrns;
  env_charge(env, uint64_t(newcols) + uint64_t(newrows) + 1);
  return 0;
}

nodeqcprec *prob_create_nodeqcp(vntenv *env, int *status) {
  int dummy;
  if (!status) status = &dummy;
  auto *rec = static_cast<nodeqcprec *>(mem_calloc(1, sizeof(nodeqcprec)));
  if (!rec) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  // The record owns this empty problem and prob_free_nodeqcp releases it. On failure the status
  // has already been set by the call.
  rec->problem = prob_create_named(env, status, "nodeqcp");
  if (!rec->problem) {
    mem_free(&rec);
    return nullptr;
  }
  rec->tol1 = 1e-6;
  rec->tol2 = 1e-10;
  rec->tol3 = 1e-10;
  *status = 0;
  return rec;
}

// ---- type, unit equalities, small entries, scale factors -----------------------

void prob_update_type(vntlp *lp) {
  if (!lp || !lp->lpdata) return;
  const prob_hooks &h = prob_hooks_get();
  bool types = lp->lpdata->ctype != nullptr;
  // With the hook an empty record does not count as quadratic constraints; without it the mere
  // presence of the record decides.
  bool qc = h.qc_count ? h.qc_count(lp) > 0 : lp->qc != nullptr;
  bool qobj = lp->qp != nullptr;
  // The existence of the type array decides, not nintcols: a problem whose columns are all 'C' is
  // still a MILP. Quadratic constraints outrank a quadratic objective, so a problem with both is a
  // QCP or MIQCP. Types outside these six are overwritten by a call, which is why prob_clone sets
  // PROBTYPE_NODEQCP only after its copy.
  if (types)
    lp->probtype = qc ? PROBTYPE_MIQCP : qobj ? PROBTYPE_MIQP : PROBTYPE_MILP;
  else
    lp->probtype = qc ? PROBTYPE_QCP : qobj ? PROBTYPE_QP : PROBTYPE_LP;
}

// Recognizes an unscaled pure LP of equalities whose coefficients are all 1 or -1 and whose
// right-hand sides are 0, 1 or -1 with both zero and nonzero ones present. Right-hand sides (1, 0,
// -1) qualify, (1, 1) do not. The answer is kept in uniteq until that is set back to -1.
int prob_test_unit_equalities(vntlp *lp) {
  lpdata *d = lp->lpdata;
  if (d->uniteq != -1) return d->uniteq;
  // Stored before the tests, so that each early return below leaves a remembered "no".
  d->uniteq = 0;
  if (d->ctype || lp->nodelink || lp->qp || lp->qc || d->scalemode >= 0) return 0;
  if (d->nrows == 0) return 0;
  bool nonzero = false, zero = false;
  for (int i = 0; i < d->nrows; ++i) {
    double b = d->rhs[i];
    if (d->sense[i] != 'E' || !(b == 0.0 || b == 1.0 || b == -1.0)) return 0;
    (b == 0.0 ? zero : nonzero) = true;
  }
  if (!nonzero || !zero) return 0;
  for (int j = 0; j < d->ncols; ++j)
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k)
      if (!(std::fabs(d->matval[k]) == 1.0)) return 0;
  d->uniteq = 1;
  return 1;
}

// Compacts the entries in place and keeps their order: 3, 1e-12, -2 with eps 1e-10 become 3, -2
// and a count of 2. Positions beyond the new count keep stale values. indices may be null.
void prob_drop_small(int32_t *count, double *values, int32_t *indices, double eps, detclock *clock) {
  int32_t n = 0;
  for (int32_t k = 0; k < *count; ++k) {
    // A magnitude equal to eps stays. NaN is tested for separately because its comparison is
    // false, and it would otherwise vanish unnoticed.
    if (std::fabs(values[k]) >= eps || std::isnan(values[k])) {
      values[n] = values[k];
      if (indices) indices[n] = indices[k];
      ++n;
    }
  }
  detclock_charge(clock, uint64_t(*count) + 1);
  *count = n;
}

void prob_drop_scale_factors(vntlp *lp) {
  if (!lp || !lp->lpdata) return;
  lpdata *d = lp->lpdata;
  // These two only point into the stores, so they are cleared and not freed. The matrix, bounds
  // and costs are not converted; a caller that needs unscaled data must do that before the factors
  // are gone.
  d->rowscale = d->colscale = nullptr;
  mem_free(&d->rowscalestore);
  mem_free(&d->colscalestore);
  d->scalemode = -1;
}

// Tells whether factors are stored, not whether they are active.
int prob_has_scale_factors(const vntlp *lp) {
  return prob_is_valid(lp) && lp->lpdata->rowscalestore && lp->lpdata->colscalestore;
}

void prob_make_lp(vntenv *env, vntlp *lp) {
  lpdata *d = lp->lpdata;
  bool verbose = env_usable(env) && param_get_intval(env, VNT_PARAM_DATACHECK) != 0;
  bool hadint = d->ctype != nullptr;
  // Read now, because prob_update_type at the end replaces the type and the QP record is gone by
  // then.
  bool oldqp = lp->probtype == PROBTYPE_QP || lp->probtype == PROBTYPE_MIQP || lp->probtype == PROBTYPE_FIXEDMIQP;
  if (hadint || lp->mip) {
    if (verbose) msg_print(env->warnch, "Freeing MIP data.\n");
    // Comes before the MIP record is released: prob_free_fixed_lp asks the mip_has_state hook
    // about this problem when it decides whether to hand over a basis.
    prob_free_fixed_lp(env, lp);
    mem_free(&d->ctype);
    d->nintcols = 0;
    prob_ext_free(env, lp, PEXT_mip);
    prob_ext_free(env, lp, PEXT_sos);
    prob_ext_free(env, lp, PEXT_gconstrs);
    prob_ext_free(env, lp, PEXT_indicators);
    prob_ext_free(env, lp, PEXT_usercuts);
    prob_ext_free(env, lp, PEXT_lazycons);
  }
  if (lp->qp) {
    if (verbose) msg_print(env->warnch, "Freeing QP data.\n");
    prob_ext_free(env, lp, PEXT_qp);
    prob_ext_free(env, lp, PEXT_qpobjscale);
  }
  if (lp->qc) {
    if (verbose) msg_print(env->warnch, "Freeing QCONSTR data.\n");
    prob_ext_free(env, lp, PEXT_qc);
  }
  prob_invalidate(env, lp, CHANGE_PROB_TYPE);
  // The additional change is announced only when a quadratic objective or column types were in
  // play; dropping quadratic constraints alone does not raise it.
  if (oldqp || hadint) prob_invalidate(env, lp, CHANGE_PROB_TYPE_BASIS);
  prob_update_type(lp);
}

// lp takes over the model of from while its own address, handle and registration stay, so pointers
// held to lp remain good. from ends up with the old data and still has to be freed.
void prob_take_model(vntenv *env, vntlp *lp, vntlp *from) {
  // The derived records go while they still match the data they were made of.
  prob_make_lp(env, lp);
  prob_invalidate(env, lp, CHANGE_REPLACED);
  lpdata *old = lp->lpdata, *d = from->lpdata;
  // These values belong to the problem and not to its model, so they are carried into the new data
  // before the exchange.
  d->rowfilemul = old->rowfilemul;
  d->colfilemul = old->colfilemul;
  d->tolauto = old->tolauto;
  d->feastolseen = old->feastolseen;
  d->opttolseen = old->opttolseen;
  d->feastolcap = old->feastolcap;
  d->opttolcap = old->opttolcap;
  // Added and not replaced, so the count does not fall below its earlier value when the data
  // changes.
  d->matrixedits += old->matrixedits;
  // Swapped once here and once more along with lpdata below, which in effect leaves this record
  // with lp.
  std::swap(d->gccrush, old->gccrush);
  std::swap(lp->lpdata, from->lpdata);
  // What lp still holds of these goes with its old data.
  std::swap(lp->qp, from->qp);
  std::swap(lp->qpobjscale, from->qpobjscale);
  std::swap(lp->qc, from->qc);
  std::swap(lp->mip, from->mip);
  std::swap(lp->basis, from->basis);
  std::swap(lp->soln, from->soln);
  // Type and status are copied, not swapped: from keeps its own although its data is now the old
  // one.
  lp->probtype = from->probtype;
  lp->status = from->status;
}

// ---- destruction ----------------------------------------------------------------

void prob_free_iis(vntlp *lp) {
  if (!lp || !lp->iis) return;
  mem_free(&lp->iis->rowind);
  mem_free(&lp->iis->rowstat);
  mem_free(&lp->iis->colind);
  mem_free(&lp->iis->colstat);
  mem_free(&lp->iis->priority);
  mem_free(&lp->iis);
}

void prob_free_protected(vntlp *lp) {
  if (!lp || !lp->protectedcols) return;
  mem_free(&lp->protectedcols->cols);
  mem_free(&lp->protectedcols);
}

void prob_clear_status(vntlp *lp) {
  if (prob_is_valid(lp)) lp->status = 0;
}

void prob_free_fixed_lp(vntenv *env, vntlp *lp) {
  if (!lp || !lp->fixedlp) return;
  vntenv *fe = free_env(env, lp);
  // Without a usable environment nothing is freed and the pointer is kept.
  if (!fe) return;
  vntlp *fx = lp->fixedlp;
  // A fixed problem no longer in the registry has been freed elsewhere; only the pointer to it is
  // dropped, and its basis is out of reach.
  if (!handle_live(fx, HANDLE_PROB)) {
    lp->fixedlp = nullptr;
    return;
  }
  // Hand the fixed problem's start back to a problem that has none.
  const prob_hooks &h = prob_hooks_get();
  bool mipstate = h.mip_has_state && h.mip_has_state(lp);
  // A start is handed back only if it replaces nothing: the problem must have no basis of its own
  // and no MIP state.
  if (prob_is_valid(lp) && !lp->basis && fx->basis && !mipstate) {
    // The hook, when installed, does the transfer. Without it a basis whose shape, scaling or
    // capacities do not fit is simply given up.
    if (h.copy_start) {
      h.copy_start(fe, lp, fx);
    } else if (fx->lpdata && fx->lpdata->ncols == lp->lpdata->ncols && fx->lpdata->nrows == lp->lpdata->nrows &&
               !fx->lpdata->colscale && !lp->lpdata->colscale && fx->lpdata->colspace <= lp->lpdata->colspace &&
               fx->lpdata->rowspace <= lp->lpdata->rowspace) {
      // Same shape and no scaling on either side: the record moves over as
      // it is (its arrays are sized for the fixed problem's capacities,
      // which the problem's cover).
      lp->basis = fx->basis;
      // Clearing the pointer makes lp the sole owner; the prob_free below would release the record
      // otherwise.
      fx->basis = nullptr;
    }
  }
  prob_free(fe, &lp->fixedlp);
}

void prob_free_companion(vntenv *env, vntlp *lp) {
  if (!lp || !lp->companion) return;
  vntenv *fe = free_env(env, lp);
  if (!fe) return;
  free_owned_problem(fe, &lp->companion);
}

void prob_free_nodeqcp(vntenv *env, nodeqcprec **rec) {
  if (!rec || !*rec) return;
  free_owned_problem(env, &(*rec)->problem);
  mem_free(&(*rec)->arr1);
  mem_free(&(*rec)->arr2);
  mem_free(rec);
}

// Drops what optimizers keep beside the model. The data and the solution record stay, and the
// problem may even gain a basis, since the fixed problem can hand one back.
void prob_free_solver_records(vntenv *env, vntlp *lp) {
  if (!lp) return;
  prob_ext_free(env, lp, PEXT_sift);
  prob_ext_free(env, lp, PEXT_bar);
  prob_free_fixed_lp(env, lp);
  prob_free_companion(env, lp);
  prob_ext_free(env, lp, PEXT_presolve);
}

// With freeheader 0 the header, its handle and its self pointers survive and only the contents go.
// The order of the steps matters where one record is still read while another is released.
void prob_destroy(vntenv *env, vntlp **lpp, int freeheader) {
  if (!lpp || !*lpp) return;
  vntlp *lp = *lpp;
  prob_ext_free(env, lp, PEXT_qc);
  prob_ext_free(env, lp, PEXT_sift);
  prob_ext_free(env, lp, PEXT_qp);
  prob_ext_free(env, lp, PEXT_qpobjscale);
  prob_ext_free(env, lp, PEXT_bar);
  prob_free_nodeqcp(free_env(env, lp), &lp->nodeqcp);
  // Done while lpdata still exists, as the hand-over of the fixed problem's basis compares both
  // shapes.
  if (free_env(env, lp)) {
    prob_free_fixed_lp(env, lp);
    prob_free_companion(env, lp);
  }
  prob_ext_free(env, lp, PEXT_nodelink);
  prob_ext_free(env, lp, PEXT_mip);
  prob_ext_free(env, lp, PEXT_presolve);
  prob_ext_free(env, lp, PEXT_gccrush);
  prob_ext_free(env, lp, PEXT_rowcopy);
  prob_ext_free(env, lp, PEXT_dual);
  prob_free_iis(lp);
  prob_ext_free(env, lp, PEXT_conflict);
  prob_ext_free(env, lp, PEXT_primal);
  prob_ext_free(env, lp, PEXT_qpsimplex);
  prob_free_work(lp);
  prob_ext_free(env, lp, PEXT_factor);
  prob_free_soln(lp);
  // Must follow prob_free_fixed_lp, which can give this problem a basis just before; in the other
  // order that basis would be lost.
  prob_free_basis(lp);
  prob_free_protected(lp);
  prob_ext_free(env, lp, PEXT_mipstatslist);
  prob_ext_free(env, lp, PEXT_poolfilters);
  prob_ext_free(env, lp, PEXT_pool);
  // Goes after the other records because their release may still read the model.
  free_lpdata(env, lp);
  if (freeheader) {
    lp->self = lp->self2 = lp->self3 = nullptr;
    handle_remove(lp);
    mem_free(lpp);
  }
}

void prob_free(vntenv *env, vntlp **lpp) {
  if (!lpp || !*lpp) return;
  // Owner, address and registration state are collected first, because the header is gone after
  // prob_destroy. The address serves afterwards as a key only and is not followed.
  vntenv *owner = (*lpp)->env;
  void *obj = *lpp;
  bool live = handle_live(obj, HANDLE_PROB);
  prob_destroy(env, lpp, 1);
  // A problem that had no live handle is not taken out of the environment's list.
  if (live && env_usable(owner)) env_unregister_object_by(owner, env, ENV_OBJ_PROBLEM, obj);
}

// ---- cloning --------------------------------------------------------------------

vntlp *prob_clone(vntenv *env, vntlp *src, int *status) {
  int dummy;
  if (!status) status = &dummy;
  int st = env_check_handles(env, nullptr);
  if (st) {
    *status = st;
    return nullptr;
  }
  if (!prob_is_valid(src)) {
    *status = VNTERR_NO_PROBLEM;
    return nullptr;
  }
  // Pending additions belong to the model: the clone gets them merged (the
  // general constraints copied with it may refer to pending columns).
  if ((st = prob_complete(env, src)) != 0) {
    *status = st;
    return nullptr;
  }
  // Taken after the merge, so that the sizes and arrays read from here on include the additions.
  const lpdata *s = src->lpdata;
  vntlp *lp = prob_create_named(env, &st, s->name ? s->name : "");
  if (!lp) {
    *status = st;
    return nullptr;
  }
  lpdata *d = lp->lpdata;
  // Created before any data is copied; its contents follow once the main model is in place.
  if (src->nodeqcp) {
    lp->nodeqcp = prob_create_nodeqcp(env, &st);
    if (!lp->nodeqcp) goto fail;
  }
  // The stored (possibly scaled) data, sized exactly.
  st = prob_copy_core(env, lp, s->ncols, s->nrows, s->objsen, s->obj, s->rhs, s->sense, s->matbeg, s->matcnt, s->matind,
                      s->matval, s->lb, s->ub, s->rngval, s->colname, s->rowname, PROB_COPY_EXACT);
  if (st) goto fail;
  // The inner problem is copied only if it is still valid; otherwise the clone keeps the empty one
  // it was created with.
  if (src->nodeqcp && src->nodeqcp->problem && prob_is_valid(src->nodeqcp->problem)) {
    const lpdata *qs = src->nodeqcp->problem->lpdata;
    st = prob_copy_core(env, lp->nodeqcp->problem, qs->ncols, qs->nrows, qs->objsen, qs->obj, qs->rhs, qs->sense,
                        qs->matbeg, qs->matcnt, qs->matind, qs->matval, qs->lb, qs->ub, qs->rngval, qs->colname,
                        qs->rowname, PROB_COPY_EXACT);
    if (st) goto fail;
    lp->nodeqcp->problem->lpdata->objoffset = qs->objoffset;
    lp->nodeqcp->problem->probtype = PROBTYPE_NODEQCP;
  }
  // The offset is not among the arguments of prob_copy_core and has to be carried over by itself.
  d->objoffset = s->objoffset;
  if (s->objname) {
    size_t n = std::strlen(s->objname);
    d->objname = prob_alloc_copy(s->objname, int64_t(n) + 1, int64_t(n) + 1);
    if (!d->objname) {
      st = VNTERR_NO_MEMORY;
      goto fail;
    }
  }
  if (const prob_hooks &h = prob_hooks_get(); h.mip_copy_parts) {
    // Column types, SOS sets and the other MIP parts through their owner.
    if ((st = h.mip_copy_parts(env, lp, src)) != 0) goto fail;
  } else if ((src->probtype == PROBTYPE_MILP || src->probtype == PROBTYPE_MIQP || src->probtype == PROBTYPE_MIQCP) &&
             s->ctype) {
    d->ctype = mem_alloc_n<char>(d->colspace);
    if (!d->ctype) {
      st = VNTERR_NO_MEMORY;
      goto fail;
    }
    // The length is ncolsext, since range columns have a type entry as well.
    std::memcpy(d->ctype, s->ctype, size_t(s->ncolsext));
    d->nintcols = s->nintcols;
  }
  // Only active factors are copied. Stored but inactive ones do not apply to the data, so the
  // clone goes without them.
  if (s->rowscale && s->colscale && s->rowscalestore && s->colscalestore) {
    d->rowscalestore = mem_alloc_n<double>(d->rowspace);
    d->colscalestore = mem_alloc_n<double>(d->colspace);
    if (!d->rowscalestore || !d->colscalestore) {
      st = VNTERR_NO_MEMORY;
      goto fail;
    }
    // Spare room is filled with 1, the neutral factor. The column loop runs up to ncolsext so that
    // the range columns' reciprocal factors come along.
    for (int i = 0; i < d->rowspace; ++i) d->rowscalestore[i] = i < s->nrows ? s->rowscalestore[i] : 1.0;
    for (int j = 0; j < d->colspace; ++j) d->colscalestore[j] = j < s->ncolsext ? s->colscalestore[j] : 1.0;
    // Has to precede the rebuild of the range columns, which scales their bounds only when
    // colscale is set.
    d->rowscale = d->rowscalestore;
    d->colscale = d->colscalestore;
    d->scalemode = s->scalemode;
    // The range columns were built before the factors were active; their
    // bounds are scaled like the source's.
    if ((st = prob_build_range_columns(lp, env_clock(env))) != 0) goto fail;
  }
  if (const prob_hooks &h = prob_hooks_get(); src->qp && h.qp_copy) {
    if ((st = h.qp_copy(env, lp, src)) != 0) goto fail;
  }
  if (const prob_hooks &h = prob_hooks_get(); src->qc && h.qc_copy) {
    if ((st = h.qc_copy(env, lp, src)) != 0) goto fail;
  }
  // Only now are the column types, Q and the quadratic constraints in place from which the type is
  // derived.
  prob_update_type(lp);
  // Just these two values are passed on; with any other the clone keeps the value it was created
  // with.
  if (src->gcflags == 2 || src->gcflags == 4) lp->gcflags = src->gcflags;
  *status = 0;
  return lp;
fail:
  // Releases the partial clone along with all it already owns, including its registration. The
  // source is not touched.
  prob_free(env, &lp);
  *status = st;
  return nullptr;
}

// ---- API ----------------------------------------------------------------------

extern "C" {

VNTLPptr VNTcreateprob(VNTENVptr env, int *status_p, const char *name) {
  api_frame f(env);
  int st = f.check_env();
  vntlp *lp = nullptr;
  if (!st && !name) st = VNTERR_NULL_POINTER;
  if (!st) {
    st = f.run([&] {
      const char *utf = nullptr;
      char *tofree = nullptr;
      // The problem stores its own copy of the converted name, so the conversion buffer can go
      // right after creation, whether that succeeded or not.
      int s = util_to_utf8(env, name, &utf, &tofree);
      if (!s) lp = prob_create_named(env, &s, utf);
      mem_free(&tofree);
      return s;
    });
  }
  st = f.ret(st);
  if (status_p) *status_p = st;
  return lp;
}

int VNTfreeprob(VNTENVptr env, VNTLPptr *lp_p) {
  api_frame f(env);
  // A null lp_p still has the environment checked first, so a bad environment is reported ahead of
  // the null pointer.
  int st = lp_p ? env_check_handles(env, *lp_p) : f.check_env();
  // Not while an optimizer works on it, and not a search's node LP, from a
  // user callback.
  if (!st && lp_p && *lp_p) st = cb_refuse_busy(env, *lp_p);
  if (!st && lp_p && *lp_p && (*lp_p)->nodelink && cb_in_user_callback()) st = VNTERR_IN_INFOCALLBACK;
  if (st) return f.ret(st);
  if (!lp_p) return f.ret(VNTERR_NULL_POINTER);
  // A pointer that is already null counts as freed and gives 0.
  if (!*lp_p) return f.ret(0);
  prob_free(env, lp_p);
  return f.ret(0);
}

VNTLPptr VNTcloneprob(VNTENVptr env, VNTCLPptr lp, int *status_p) {
  api_frame f(env);
  vntlp *res = nullptr;
  int st = f.check_env();
  if (!st)
    st = f.run([&] {
      int s = 0;
      // The const is cast away because cloning merges the source's pending additions into it: the
      // source may change in form, though not as a model.
      res = prob_clone(env, const_cast<vntlp *>(lp), &s);
      return s;
    });
  st = f.ret(st);
  if (status_p) *status_p = st;
  return res;
}

int VNTgetprobtype(VNTCENVptr env, VNTCLPptr lp) {
  api_frame f(env);
  int st = f.check_prob(lp);
  if (st) {
    // The status passes through the frame only; the caller sees -1, which keeps error codes apart
    // from problem types.
    f.ret(st);
    return -1;
  }
  return lp->probtype;
}

// eps is compared with the stored values, which for a scaled problem are the scaled ones. A NaN
// eps is refused; zero or a negative value changes nothing and returns 0.
int VNTcleanup(VNTCENVptr env, VNTLPptr lp, double eps) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  int st = f.check_prob_change(lp);
  if (st) return f.ret(st);
  if ((st = prob_check_nan(e, 1, &eps))) return f.ret(st);
  if (!(eps > 0)) return f.ret(0);
  return f.run([&] {
    // Both changes are announced before the first value is touched.
    prob_invalidate(e, lp, CHANGE_COEFS);
    prob_invalidate(e, lp, CHANGE_COEFS_KEEP_BASIS);
    lpdata *d = lp->lpdata;
    detclock *clock = env_clock(e);
    for (int j = 0; j < d->ncols; ++j) {
      int64_t b = d->matbeg[j];
      // Each column is compacted within its own room: the begin stays and the count shrinks,
      // leaving a gap behind. matend must therefore be set anew; a column at 10 that goes from 5
      // entries to 3 ends at 13.
      prob_drop_small(&d->matcnt[j], d->matval + b, d->matind + b, eps, clock);
      d->matend[j] = b + d->matcnt[j];
    }
    auto small = [eps](double &v) {
      // Unlike matrix entries these values can't be removed, so they become 0. That includes
      // bounds, and NaN stays since its comparison is false.
      if (std::fabs(v) < eps) v = 0.0;
    };
    for (int j = 0; j < d->ncols; ++j) {
      small(d->obj[j]);
      small(d->ub[j]);
      small(d->lb[j]);
    }
    for (int i = 0; i < d->nrows; ++i) {
      small(d->rhs[i]);
      // A range cut to 0 makes its row an equality, but the range column still carries the old
      // bound until the rebuild at the end.
      if (d->rngval) small(d->rngval[i]);
    }
    detclock_charge(clock, 3 * uint64_t(d->ncols) + 2 * uint64_t(d->nrows) + 1);
    if (const prob_hooks &h = prob_hooks_get(); h.genc_cleanup && d->gconstrs) h.genc_cleanup(e, lp, eps);
    // Range columns carry the range values.
    return d->rngval ? prob_build_range_columns(lp, clock) : 0;
  });
}

}  // extern "C"
