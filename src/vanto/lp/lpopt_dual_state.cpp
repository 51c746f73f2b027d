// The dual simplex state record: creation and reset, limits and
// tolerances, the reduced-cost reset at the end of a run, and the
// hooks through which the problem object frees and invalidates it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "factor/lu_record.h"
#include "lp/lpopt_dual.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_dprice.h"
#include "simplex/spx_ratio.h"
#include "simplex/spx_rowcopy.h"

namespace {

// On failure nothing is released here: the caller frees the whole record, which it zeroed at
// creation, so members not reached are still null.
int alloc_arrays(dualstate *ds, int m, int nv) {
  const int64_t nw = std::max<int64_t>(m, nv);
  ds->rowmark = mem_calloc_n<int32_t>(m);
  ds->artrow = mem_calloc_n<int32_t>(m);
  ds->cost = mem_calloc_n<double>(nv);
  ds->val1 = mem_calloc_n<double>(nv);
  ds->val2 = mem_calloc_n<double>(nv);
  ds->idx1 = mem_calloc_n<int32_t>(nv);
  ds->idx2 = mem_calloc_n<int32_t>(nv);
  ds->iwork = mem_calloc_n<int32_t>(nw);
  ds->pivrow.dim = nv;
  ds->pivrow.count = 0;
  ds->pivrow.ind = mem_calloc_n<int>(nv);
  ds->pivrow.val = mem_calloc_n<double>(nv);
  ds->rowvec.dim = m;
  ds->rowvec.count = 0;
  ds->rowvec.ind = mem_calloc_n<int>(m);
  ds->rowvec.val = mem_calloc_n<double>(m);
  int rst = 0;
  ds->ratio = spx_ratio_create(nullptr, int(nv), &rst);
  // Fill-bias weights, one per basis position.
  const int64_t biasbytes = spx_bias_size(m);
  // A size that is negative or beyond SIZE_MAX leaves bias null, which the check below reports as
  // lack of memory.
  if (biasbytes >= 0 && uint64_t(biasbytes) <= SIZE_MAX)
    ds->bias = static_cast<biasweights *>(mem_alloc(size_t(biasbytes)));
  bool ok = ds->ratio && ds->bias && ds->rowmark && ds->artrow && ds->cost && ds->val1 && ds->val2 && ds->idx1 &&
            ds->idx2 && ds->iwork && ds->pivrow.ind && ds->pivrow.val && ds->rowvec.ind && ds->rowvec.val;
  // The lower limit of 1 keeps the requested capacities positive for a problem without rows. After
  // a failure the remaining vectors are not created.
  ok = ok && util_pvec_create(&ds->rowsolve, std::max(m, 1)) == 0 &&
       util_pvec_create(&ds->rowsum, std::max(m, 1)) == 0 && util_pvec_create(&ds->flips, std::max(nv, 1)) == 0;
  return ok ? 0 : VNTERR_NO_MEMORY;
}

// Bound-flip limit of the ratio test from the flipping mode.
int64_t flip_limit(const vntenv *env, const vntlp *lp, const dualstate *ds) {
  const lpdata *d = lp->lpdata;
  // A limit of 0 switches flipping off in the ratio test. Mode 2 lifts the limit, -1 decides from
  // the problem below, and other modes give 0.
  if (ds->flipmode == 2) return DUAL_NO_LIMIT;
  if (ds->flipmode != -1) return 0;
  // The automatic mode does not flip when the run starts from given basis statuses or starting
  // reduced costs.
  if (env->gen->ADVIND != 0 && lp->basis && (lp->basis->cstat || lp->basis->djstart)) return 0;
  // Columns past the first ncols count as boxed without a look at their bounds.
  int64_t boxed = d->ncolsext - d->ncols, nz = 0;
  double cmax = 0;
  for (int j = 0; j < d->ncols; ++j) {
    if (d->lb[j] > -1e20 && d->ub[j] < 1e20) ++boxed;
    if (d->obj[j] != 0) ++nz;
    cmax = std::max(cmax, std::fabs(d->obj[j]));
  }
  const int64_t nvars = d->ncolsslack;
  // More than half of the variables must be boxed: with nvars 10, a count of 5 gives 0 and 6 goes
  // on.
  if (2 * boxed <= nvars) return 0;
  if (nz >= 2 && cmax < 1e9) return d->nrows;
  // Falls back on the limit the record already holds, which is 0 in a new one.
  return ds->fliplimit;
}

void free_hook(vntenv *, vntlp *lp) { spx_dual_state_free(lp); }
void stale_hook(vntenv *, vntlp *lp, int) { lpopt_dual_invalidate(lp); }

}  // namespace

void lpopt_dual_install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    prob_hooks &h = prob_hooks_get();
    h.free_ext[PEXT_dual] = free_hook;
    // A dual_stale hook set earlier is kept, whereas the free hook above is stored
    // unconditionally.
    if (!h.dual_stale) h.dual_stale = stale_hook;
  });
}

namespace {
// Installed while the library loads, before a thread of the host process
// can make or solve a problem: the process-wide hook table is written once
// and only read afterwards, so environments in several threads share it safely.
[[maybe_unused]] const bool g_hooks_installed = (lpopt_dual_install_hooks(), true);
}  // namespace

// Makes the record ready for a run. It is reused only if both dimensions still match, and then
// keeps its arrays and the loaded flag; otherwise it is freed and built again.
int lpopt_dual_state_init(vntenv *env, vntlp *lp) {
  lpopt_dual_install_hooks();
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  // Room for one artificial per row beyond the slacks.
  const int nv = d->ncolsslack + m;
  dualstate *ds = lp->dual;
  if (ds && (ds->nrows != m || ds->nvars != nv)) {
    spx_dual_state_free(lp);
    ds = nullptr;
  }
  const bool fresh = !ds;
  if (fresh) {
    ds = static_cast<dualstate *>(mem_calloc(1, sizeof(dualstate)));
    if (!ds) return VNTERR_NO_MEMORY;
    // Attached before its arrays exist, because spx_dual_state_free reaches the record through lp
    // and must find a partly built one.
    lp->dual = ds;
    ds->nrows = m;
    ds->nvars = nv;
    if (alloc_arrays(ds, m, nv)) {
      spx_dual_state_free(lp);
      return VNTERR_NO_MEMORY;
    }
    ds->loaded = 0;
    ds->fliplimit = 0;
  } else {
    // A new run has no direction of unboundedness until it ends with one.
    mem_free(&ds->ray);
    // lpopt_dual_keep_ray compares this count to decide whether to allocate, so it has to drop
    // together with the buffer.
    ds->nray = 0;
    // Clears just the marks listed in tried, so other row marks survive. This needs the old ntried
    // and must come before it is set to 0 below.
    if (ds->tried)
      for (int k = 0; k < ds->ntried; ++k) ds->rowmark[ds->tried[k]] = 0;
    std::fill(ds->rowvec.val, ds->rowvec.val + m, 0.0);
    ds->rowvec.count = 0;
    std::fill(ds->pivrow.val, ds->pivrow.val + nv, 0.0);
    ds->pivrow.count = 0;
  }
  // Fill bias: only large problems compute weights; BULK_PIVOT_LEVEL
  // at 0 switches it off.
  spx_bias_init(ds->bias, nullptr, m, m, d->ncols, env->gen->BULK_PIVOT_LEVEL == 0, env_clock(env));
  ds->ntried = 0;
  ds->phase = DUAL_PHASE_NONE;
  ds->cleanup_stop = 0;
  ds->kind = 0;
  ds->suppress = 0;
  ds->recompute = DUAL_RECOMPUTE;
  ds->counter1 = ds->counter2 = 0;
  // These tolerances stay 0 until lpopt_dual_set_tolerances fills them, so that call has to follow
  // this one.
  ds->feastol = ds->opttol = 0;
  ds->p1tol = 1e-7;
  ds->opttol2 = ds->p1dualtol = 0;
  ds->normreset = -1;
  // Perturbation and progress records of this run.
  ds->perturb = &ds->perturbrec;
  ds->progress = &ds->progressrec;
  spx_perturb_init(ds->perturb, env);
  spx_progress_init(ds->progress, env, lp);
  ds->progress->hooks = progress_hooks{};
  ds->flipmode = env->gen->BOUND_FLIP_MODE;
  ds->flips.len = 0;
  ds->advstart = 0;
  // Needs flipmode from above and may return the previous fliplimit, so neither may be reset in
  // between.
  ds->fliplimit = flip_limit(env, lp, ds);
  // Costs already loaded are kept; after lpopt_dual_invalidate they are read again from the
  // objective. Positions from ncolsext on, the artificials among them, cost 0.
  if (!ds->loaded) {
    for (int j = 0; j < nv; ++j) ds->cost[j] = j < d->ncolsext ? d->obj[j] : 0.0;
  }
  env_charge(env, uint64_t(nv) + uint64_t(m) + 1);
  return 0;
}

// Stores a copy of the n entries of z, creating the state if there is none. The buffer is reused
// while the length stays the same.
int lpopt_dual_keep_ray(vntenv *env, vntlp *lp, const double *z, int32_t n) {
  if (!lp->dual)
    if (int st = lpopt_dual_state_init(env, lp)) return st;
  dualstate *ds = lp->dual;
  if (ds->nray != n) {
    mem_free(&ds->ray);
    // Set before the allocation, so that a failure does not leave a length without a buffer.
    ds->nray = 0;
    ds->ray = mem_calloc_n<double>(n > 0 ? n : 1);
    if (!ds->ray) return VNTERR_NO_MEMORY;
    ds->nray = n;
  }
  std::copy(z, z + n, ds->ray);
  env_charge(env, uint64_t(n) + 1);
  return 0;
}

// Drops only the flag: arrays and dimensions stay, and the next lpopt_dual_state_init reloads the
// costs.
void lpopt_dual_invalidate(vntlp *lp) {
  if (lp && lp->dual) lp->dual->loaded = 0;
}

void lpopt_dual_set_tolerances(vntenv *env, vntlp *lp, int kind) {
  dualstate *ds = lp->dual;
  if (!ds) return;
  const genparams *g = env->gen;
  ds->feastol = g->EPRHS;
  ds->opttol = g->EPOPT;
  // A positive opttolcap can only tighten the working tolerance. With EPOPT 1e-6, a cap of 1e-9
  // gives 1e-9, while a cap of 1e-4 or 0 gives 1e-6; opttol stays at EPOPT in each case.
  const double working = lp->lpdata->opttolcap > 0 ? lp->lpdata->opttolcap : g->EPOPT;
  ds->opttol2 = ds->p1dualtol = std::min(g->EPOPT, working);
  ds->advstart = (lp->basis && g->ADVIND != 0) ? 1 : 0;
  ds->kind = kind;
}

int lpopt_dual_pricing_setup(vntenv *env, vntlp *lp, int kind) {
  if (kind > 6) return VNTERR_PRIIND;
  return spx_dual_kind_full(kind) ? spx_dual_full_setup(env, lp) : spx_dse_setup(env, lp);
}

// The order matters: the initialisation zeroes the tolerances and kind, so they are set after it,
// and the ratio test is prepared last. An error part way leaves the state attached to lp.
int lpopt_dual_state_for_primal(vntenv *env, vntlp *lp, int kind) {
  if (int st = lpopt_dual_state_init(env, lp)) return st;
  lpopt_dual_set_tolerances(env, lp, kind);
  if (int st = spx_rowcopy_build(lp, env_clock(env))) return st;
  if (int st = lpopt_dual_pricing_setup(env, lp, kind)) return st;
  spx_ratio_init_dual(lp->dual->ratio, env, lp);
  return 0;
}

void lpopt_dual_reset_reduced_costs(vntlp *lp, double *dj, int mode, detclock *clock) {
  (void)mode;
  const lpsoln *s = lp->soln;
  const int m = lp->lpdata->nrows;
  // Writes only the entries of basic variables, whose reduced cost is zero by definition. dj is
  // indexed by variable, not by row, so it must reach the largest index in basishead.
  for (int i = 0; i < m; ++i) dj[s->basishead[i]] = 0.0;
  detclock_charge(clock, uint64_t(m) + 1);
}
