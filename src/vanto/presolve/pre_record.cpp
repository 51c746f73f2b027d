// The presolve record: set-up from a problem (parameter copies, sizes,
// arrays at capacity, pool, load) and release, whole or in the two partial
// steps the finish uses.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_colgroup.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_util.h"

namespace {

void presolve_free_hook(vntenv *env, vntlp *lp) { pre_free_presolve(env, lp); }

void install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().free_ext[PEXT_presolve] = presolve_free_hook; });
  pre_keep_install_hooks();
}

// Installed while the library loads, before a thread of the host process
// can make or solve a problem: the process-wide hook table is written once
// and only read afterwards, so environments in several threads share it safely.
[[maybe_unused]] const bool g_hooks_installed = (install_hooks(), true);

std::atomic<const pre_qp_services *> g_qp_services{nullptr};

// Arrays of the record allocated at set-up; false when one is missing.

// Copies the parameters the record keeps, the method and the tolerances.
void copy_settings(presolvestate *ps, const vntenv *env, vntlp *lp, int method, int mip_mode) {
  const genparams *g = env->gen;
  ps->method = method;
  ps->mip_mode = mip_mode;
  ps->preind = int32_t(g->PREIND);
  ps->prepass = int32_t(g->PREPASS);
  ps->reduce = int32_t(g->REDUCE);
  // Symmetric patterns need the reduced problem of a MIP even when nothing
  // else was reduced.
  ps->symmetry = lp->lpdata->ctype && lp->lpdata->nintcols > 0 && env->mip->SYMMETRY == 1 ? 1 : 0;
  ps->prelinear = int32_t(g->PRELINEAR);
  ps->hydraulic_lifting = int32_t(g->HYDRAULIC_LIFTING);
  ps->knapsack_coefs = int32_t(g->KNAPSACK_COEFS);
  ps->mip_singleton_step = int32_t(g->MIP_SINGLETON_STEP);
  ps->basic_presolve_estimate = int32_t(g->BASIC_PRESOLVE_ESTIMATE);
  ps->agg_counting_sort = int32_t(g->AGG_COUNTING_SORT);
  ps->row_pairs = int32_t(g->ROW_PAIRS);
  ps->probe_binaries = int32_t(g->PROBE_BINARIES);
  ps->clique_presolve = int32_t(g->CLIQUE_PRESOLVE);
  ps->sparsify_rows = int32_t(g->SPARSIFY_ROWS);
  ps->dominant_binaries = int32_t(g->DOMINANT_BINARIES);
  ps->agg_pivot_ratio = g->AGG_PIVOT_RATIO;
  ps->agg_growth_limit = g->AGG_GROWTH_LIMIT;
  ps->aggind = int32_t(g->AGGIND);
  ps->depind = int32_t(g->DEPIND);
  ps->predual = int32_t(g->PREDUAL);
  ps->bndstrenind = int32_t(env->mip->BNDSTRENIND);
  ps->costed_singletons = int32_t(env->mip->COSTED_SINGLETONS);
  ps->aggfill = int64_t(g->AGGFILL);
  ps->solutiontarget = int32_t(g->SOLUTIONTARGET);
  ps->feas_tol = g->EPRHS;
  ps->opt_tol = g->EPOPT;
  ps->internal_copy = lp->self2 == lp ? 0 : (lp->companion && lp->companion->status == VNT_STAT_OPTIMAL ? 2 : 1);
  // The make-separable hold is off for a linear program without quadratic
  // constraints when PRELINEAR is on.
  ps->parallel_rows = g->PRELINEAR ? int32_t(g->PARALLEL_ROWS) : 0;
  int hold = ps->parallel_rows;
  if (method == 1 || method == 2 || method == 4 || g->PREDUAL != 0) {
    ps->dual_mode = int32_t(g->PREDUAL);
    if (g->PREDUAL == 1) hold = 1;
  } else {
    ps->dual_mode = -1;
  }
  const bool quadratic = prob_is_qp(lp) || prob_is_qcp(lp);
  if (quadratic && !prob_is_mip(lp)) ps->dual_mode = -1;
  const lpdata *d = lp->lpdata;
  ps->keep_mode = hold == 0 && g->PREIND && !quadratic && d->ncolsext == d->ncols && lp->probtype != 4 &&
                  (g->REDUCE == 1 || g->REDUCE == 2);
}

}  // namespace

void pre_set_qp_services(const pre_qp_services *services) { g_qp_services.store(services); }
const pre_qp_services *pre_get_qp_services() { return g_qp_services.load(); }

int pre_fixed_columns_pass(vntenv *env, presolvestate *ps) {
  const pre_qp_services *q = pre_get_qp_services();
  if (pre_record_has_q(ps) && q && q->fix_objective_columns) return q->fix_objective_columns(env, ps);
  return pre_fixed_and_empty_columns(env, ps);
}

int pre_record_matches(const vntenv *env, const vntlp *lp, int method) {
  const presolvestate *ps = lp->presolve;
  // A record of a linearised copy is not reused by the optimizers.
  if (!ps || ps->lin_work) return 0;
  const genparams *g = env->gen;
  return ps->method == method && ps->preind == g->PREIND && ps->prepass == g->PREPASS && ps->predual == g->PREDUAL &&
         ps->reduce == g->REDUCE && ps->prelinear == g->PRELINEAR && ps->aggind == g->AGGIND &&
         ps->depind == g->DEPIND && ps->aggfill == g->AGGFILL;
}

vntlp *pre_linearized_work(const vntlp *lp) {
  const presolvestate *ps = lp ? lp->presolve : nullptr;
  return ps && ps->lin_work && ps->lin_owner == lp ? ps->lin_work : nullptr;
}

void pre_attach_linearized(vntenv *env, vntlp *lp, vntlp *work) {
  pre_free_presolve(env, lp);
  presolvestate *ps = work->presolve;
  ps->lin_work = work;
  ps->lin_owner = lp;
  // Changes of the user's problem cannot be mirrored into a reduced problem
  // of its linearisation: the record goes with the next change.
  ps->keep_mode = 0;
  lp->presolve = ps;
}

int pre_dual_reductions_allowed(const vntenv *env) { return env->gen->REDUCE == 2 || env->gen->REDUCE == 3; }

int pre_create_presolve(vntenv *env, vntlp *lp, int method, int mip_mode) {
  pre_free_presolve(env, lp);
  install_hooks();
  presolvestate *ps = static_cast<presolvestate *>(mem_calloc(1, sizeof(presolvestate)));
  if (!ps) return VNTERR_NO_MEMORY;
  lp->presolve = ps;
  ps->problem = lp;
  // Cone presolve keeps the dual values of a continuous problem with
  // quadratic constraints (hidden QP parameter 1136, on by default): the map
  // back hands them on unless a reduction on the way made them inexact.
  ps->cone_mode = env->qp->CONE_PRESOLVE != 0 && prob_is_qcp(lp) && !mip_mode && !prob_is_mip(lp) ? 1 : 0;
  ps->cone_inexact = ps->cone_mode ? 0 : 1;
  ps->cone_stages = nullptr;
  const lpdata *d = lp->lpdata;
  const int rows = d->nrows;
  const int cols = d->ncolsext;
  copy_settings(ps, env, lp, method, mip_mode);
  // A QP or MIQP: its Q goes into the record, which the reductions read
  // (the quadratic lock group keeps the others from moving its columns) and
  // the reduced problem carries. The separable form adds rows, columns and
  // entries.
  const pre_qp_services *qs = pre_get_qp_services();
  const bool load_q = qs && prob_is_qp(lp) && !prob_is_qcp(lp) && lp->qp;
  int32_t xrows = 0, xcols = 0;
  int64_t xnz = 0;
  if (load_q)
    if (int st = qs->prepare(env, lp, ps, &xrows, &xcols, &xnz)) return st;
  const int R = rows + xrows > 0 ? rows + xrows : 1;
  const int C = cols + xcols > 0 ? cols + xcols : 1;
  ps->pass_limit = PRE_NO_LIMIT;
  ps->nrows = rows;
  ps->ncols = cols;
  ps->orig_struct_cols = d->ncols;
  ps->orig_cols = cols;
  ps->start_cols = cols;
  ps->obj_offset = d->objoffset;
  ps->obj_sense = d->objsen < 0 ? -1.0 : 1.0;
  ps->orig_lb = d->lb;
  ps->orig_ub = d->ub;
  ps->row_cap = R;
  ps->col_cap = C;
  // One crush slot per thread the environment may run: the workers of a
  // parallel search (child environments numbered from 0) crush and uncrush
  // through this record while they search the reduced problem.
  ps->thread_count = std::max({thr_count_for(env, 0, nullptr), env->threadnum + 1, 1});
  // Entry estimate: the column counts.
  int64_t nnz = 0;
  for (int j = 0; j < cols; ++j) nnz += d->matcnt[j];
  ps->nnz = nnz;
  ps->nz_cap = nnz + xnz > 0 ? nnz + xnz : 1;
  bool ok = mem_alloc_into(&ps->col_beg, int64_t(C) + 1) && mem_alloc_into(&ps->col_scratch, C) &&
            mem_alloc_into(&ps->col_end, C) && mem_alloc_into(&ps->lb, C) && mem_alloc_into(&ps->ub, C) &&
            mem_alloc_into(&ps->obj, C) && mem_alloc_into(&ps->col_status, C) && mem_alloc_into(&ps->col_len, C) &&
            mem_alloc_into(&ps->rhs, R) && mem_alloc_into(&ps->sense, R) && mem_alloc_into(&ps->row_status, R) &&
            mem_alloc_into(&ps->row_len, R) && mem_alloc_into(&ps->row_beg, int64_t(R) + 1) &&
            mem_alloc_into(&ps->row_end, R) && mem_alloc_into(&ps->max_act, R) && mem_alloc_into(&ps->max_inf, R) &&
            mem_alloc_into(&ps->min_act, R) && mem_alloc_into(&ps->min_inf, R);
  if (ok && (lp->protectedcols || load_q)) ok = mem_alloc_into(&ps->col_locks, C);
  if (ok) {
    ps->thread_work_a = static_cast<void **>(mem_calloc(size_t(ps->thread_count), sizeof(void *)));
    ps->thread_work_b = static_cast<void **>(mem_calloc(size_t(ps->thread_count), sizeof(void *)));
    ok = ps->thread_work_a && ps->thread_work_b;
  }
  if (!ok) return VNTERR_NO_MEMORY;
  if (int st = pre_pool_init(ps, int64_t(rows) + cols, nnz, env->gen->PRESOLVE_POOL_FACTOR)) return st;
  if (!mem_alloc_into(&ps->row_ind, ps->nz_cap) || !mem_alloc_into(&ps->col_val, ps->nz_cap) ||
      !mem_alloc_into(&ps->col_ind, ps->nz_cap) || !mem_alloc_into(&ps->row_val, ps->nz_cap))
    return VNTERR_NO_MEMORY;
  // Name stores: the problem's names plus 17 bytes per generated range
  // column name.
  if (d->colname) {
    ps->col_name_store_size = d->colnamestoresize + 17 * int64_t(C - d->ncols);
    if (!mem_alloc_into(&ps->col_name_store, ps->col_name_store_size) || !mem_alloc_into(&ps->col_names, C))
      return VNTERR_NO_MEMORY;
  }
  if (d->rowname) {
    ps->row_name_store_size = d->rownamestoresize + 17 * int64_t(R - rows);
    if (!mem_alloc_into(&ps->row_name_store, ps->row_name_store_size) || !mem_alloc_into(&ps->row_names, R))
      return VNTERR_NO_MEMORY;
  }
  int st = pre_load_problem(env, lp, ps, rows, cols);
  if (st == 0 && load_q) st = qs->load(env, lp, ps);
  env_charge(env, uint64_t(R) + uint64_t(C) + 1);
  return st;
}

void pre_free_work_arrays(presolvestate *ps, int keep_rowwise) {
  if (!keep_rowwise) {
    mem_free_each(&ps->row_beg, &ps->row_end, &ps->col_ind, &ps->row_val, &ps->max_act);
  }
  mem_free_each(&ps->min_act, &ps->max_inf, &ps->min_inf, &ps->row_int_len);
  pre_free_pending_lists(ps);
  mem_free(&ps->ref_x);
  if (ps->agg_union) {
    // The relation store is three arrays behind the record: its owner frees it.
    if (const auto release = pre_get_colgroup_hooks().release)
      release(&ps->agg_union);
    else
      mem_free(&ps->agg_union);
  }
}

void pre_free_extras(presolvestate *ps) {
  mem_free_each(&ps->row_beg, &ps->row_end, &ps->col_ind, &ps->row_val, &ps->max_act, &ps->col_end, &ps->row_len,
                &ps->col_len, &ps->dual_lo, &ps->dual_hi, &ps->agg_work, &ps->col_locks, &ps->cone_data,
                &ps->cone_index, &ps->indicators, &ps->sos);
}

void pre_free_added_cols(preaddedcols **defs) {
  preaddedcols *d = *defs;
  if (!d) return;
  mem_free_each(&d->col, &d->kind, &d->rhs, &d->coef, &d->beg, &d->ind, &d->val);
  mem_free(defs);
}

void pre_free_presolve(vntenv *env, vntlp *lp) {
  if (!lp || !lp->presolve) return;
  presolvestate *ps = lp->presolve;
  if (ps->keep_mode == 2) return;
  // The record of a linearised copy is freed by the user's problem only,
  // and the copy with it.
  vntlp *work_copy = ps->lin_work;
  if (work_copy) {
    if (lp != ps->lin_owner) return;
    work_copy->presolve = nullptr;
    ps->lin_work = nullptr;
  }
  if (ps->reduced) {
    // Factor statistics of the reduced problem carry over to the user's data.
    lpdata *d = lp->lpdata;
    const lpdata *rd = ps->reduced->lpdata;
    if (d && rd) {
      if (rd->lusize1 > d->lusize1) d->lusize1 = rd->lusize1;
      if (rd->lusize2 > d->lusize2) d->lusize2 = rd->lusize2;
    }
    prob_free(env, &ps->reduced);
  }
  uint64_t work = uint64_t(ps->col_cap) + uint64_t(ps->row_cap);
  mem_free_each(&ps->col_beg, &ps->col_scratch, &ps->row_ind, &ps->col_val, &ps->lb, &ps->ub, &ps->rhs, &ps->obj,
                &ps->q_beg, &ps->q_cnt, &ps->q_ind, &ps->q_val, &ps->q_diag, &ps->sense, &ps->ctype, &ps->col_names,
                &ps->col_name_store, &ps->row_names, &ps->row_name_store, &ps->row_status, &ps->col_status,
                &ps->cone_cols);
  pre_free_added_cols(&ps->added_cols);
  mem_free_each(&ps->sos_map, &ps->col_map, &ps->col_map_rev, &ps->col_map_same, &ps->removed_values, &ps->pair_first,
                &ps->pair_second, &ps->pair_ratio, &ps->tightened);
  if (ps->coefred_cache) {
    if (ps->coefred_release)
      ps->coefred_release(&ps->coefred_cache);
    else
      mem_free(&ps->coefred_cache);
  }
  if (ps->thread_work_a)
    for (int k = 0; k < ps->thread_count; ++k) mem_free(&ps->thread_work_a[k]);
  if (ps->thread_work_b)
    for (int k = 0; k < ps->thread_count; ++k) mem_free(&ps->thread_work_b[k]);
  mem_free(&ps->thread_work_a);
  mem_free(&ps->thread_work_b);
  pre_pool_free(ps);
  pre_free_work_arrays(ps, 0);
  pre_free_extras(ps);
  mem_free(&ps);
  lp->presolve = nullptr;
  if (env) env_charge(env, work);
  if (work_copy) prob_free(env, &work_copy);
}
