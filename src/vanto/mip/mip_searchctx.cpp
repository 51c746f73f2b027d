// Building and freeing the search context and the node-packing frame.
#include "mip/mip_searchctx.h"

#include <atomic>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_conflict.h"
#include "mip/mip_data.h"
#include "mip/mip_kappa.h"
#include "mip/mip_prop.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mip/mip_tmpcache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

// Builds, resets and frees the search context and the node-packing layout that hang in the MIP
// data. Both create functions drop the previous object, allocate a zeroed struct, fill it, and
// store it in the holder only once everything has succeeded. On failure the matching free function
// takes the half-built struct, whose unreached pointers are still null. The context build resolves
// parameters first, because the variable selection and the problem's counts decide which arrays
// exist and how long they are. Indicator constraints are reached through two process-wide function
// pointers, which count as "no indicators" until they are installed.
void mipdata_searchctx_node_defaults(mipsearchctx *c) {
  c->node_count = 0;
  c->nodes_at_start = 0;
  c->nfrac = c->ninfeas = c->nfrac_int = c->nsos_infeas = c->nind_infeas = 0;
  c->sum_infeas = 0.0;
  c->node_bound = -1e37;
  c->est_delta = 0.0;
  c->node_estimate = 0.0;
  c->next_node_number = 0;
  c->node_stride = 1;
  c->search_value_6 = -1;
  std::memset(&c->heurstats, 0, sizeof c->heurstats);
  c->worker_node_count = c->dive_end_count = c->backtrack_mark = 0;
  c->backtrack_request = 0;
  c->dive_length = 0;
  c->heur_value_6 = -1;
  c->heur_value_7 = -1;
  c->heur_ratio_1 = 0.8;
  c->heur_ratio_2 = 0.15;
  c->heur_mark = -1e75;
  c->heur_value_11 = -1;
  c->node_objval = 0.0;
  c->est_multiplier = 0.0;
  c->duals_cached = 0;
  // The per-column arrays are not touched here: col_mark and colvec_1 to colvec_3 get their start
  // values in build alone, so a reset on a used context keeps the recorded observations.
  c->sb_lastmark = -1;
}

namespace {

// Constant-initialised to null, so an installer that runs during static initialisation of another
// source cannot have its pointer overwritten afterwards.
std::atomic<mip_indicator_count_fn> g_indicator_count{nullptr};
std::atomic<mip_indicator_violated_fn> g_indicator_violated{nullptr};

// Step 3 of the build: the variable selection the search uses.
int32_t search_varsel(vntenv *env, const vntlp *lp, const mipstate *st) {
  int32_t v = env->mip->VARSEL;
  // Only the lowest bit of miqcpstrat counts; without a solver state the problem is treated as
  // having no QCP relaxation.
  const bool qcp_relax = prob_is_qcp(lp) && st && (st->miqcpstrat & 1);
  if (qcp_relax && (v == 0 || v == 2 || v == 3 || v == 4)) {
    // A setting of 0 is replaced silently, an explicit 2, 3 or 4 with a warning. With QCP
    // relaxations 0 and 3 both give 1; without them 0 gives 2 and 3 stays 3.
    if (v != 0)
      msg_print(env->warnch,
                "Warning: Variable selection %d not available for solving MIQCP\n"
                "   problems using QCP relaxation.\n",
                v);
    return 1;
  }
  return v == 0 ? 2 : v;
}

// Returns at the first failed allocation and leaves c partly filled; the caller must then free it.
int build(vntenv *env, vntlp *lp, mipsearchctx *c) {
  const mipparams *m = env->mip;
  const genparams *g = env->gen;
  const mipstate *st = lp->mip->state;
  const lpdata *d = lp->lpdata;
  const int32_t ncols = d->ncols;
  const int32_t ncolsext = d->ncolsext;
  const int32_t nrows = d->nrows;
  const int32_t nsos = d->sos ? d->sos->count : 0;
  const int32_t nind = mip_indicator_count(lp);

// The .def list is included twice. This pass expands the SET entries to assignments and the ADJUST
// entries to nothing; the second pass does the reverse. The entries expand in this scope, so the
// local names here are visible to their expressions.
#define SCTX_SET(field, value) c->field = static_cast<decltype(c->field)>(value);
#define SCTX_ADJUST(cond, field, value)
#include "mip/mip_searchctx.def"
#undef SCTX_SET
#undef SCTX_ADJUST
  mip_nodelp_ctx_init(env, lp, st, &c->lp);

  // The control callbacks as they are now: a change reaches the search when
  // its next context is made (handles are read at each call).
  const param_cbslot *cb = m->controlcb;
  c->cb_branch = cb[PARAM_CB_BRANCH].func;
  c->cb_branch_nosoln = cb[PARAM_CB_BRANCHNOSOLN].func;
  c->cb_cut = cb[PARAM_CB_CUT].func;
  c->cb_lazy = cb[PARAM_CB_LAZY].func;
  c->cb_usercut = cb[PARAM_CB_USERCUT].func;
  c->cb_node = cb[PARAM_CB_NODE].func;
  c->cb_heuristic = cb[PARAM_CB_HEURISTIC].func;
  c->cb_incumbent = cb[PARAM_CB_INCUMBENT].func;
  c->cb_solve = cb[PARAM_CB_SOLVE].func;

  // Runs after the SET pass, so for a field named in both places the per-node default wins.
  mipdata_searchctx_node_defaults(c);
  c->ncols = ncols;

  // Resolved between the two passes: a later adjustment meets the resolved value, and the test for
  // the row work vectors below sees the final one.
  c->varsel = search_varsel(env, lp, st);
  {
    const int e = m->MIPEMPHASIS;
#define SCTX_SET(field, value)
#define SCTX_ADJUST(cond, field, value) \
  if (cond) c->field = static_cast<decltype(c->field)>(value);
#include "mip/mip_searchctx.def"
#undef SCTX_SET
#undef SCTX_ADJUST
  }

  int mode = -1;
  c->nthreads = thr_count_for(env, THR_USE_MIP, &mode);
  c->parallel_mode = mode;
  // The larger of the integer column count and the SOS set count, at least 1: 12 and 3 give 12, 0
  // and 0 give 1.
  int32_t fc = d->nintcols > nsos ? d->nintcols : nsos;
  c->frac_cap = fc > 0 ? fc : 1;

  int status = 0;
  if (mip_tmp_cache_create(&c->tmp_cache, nrows, ncolsext, nsos)) return VNTERR_NO_MEMORY;
  if (!(c->bdchg_a = mip_bdchg_new(&status)) || !(c->bdchg_b = mip_bdchg_new(&status))) return VNTERR_NO_MEMORY;
  // Without indicator constraints bdchg_ind and col_flags stay null.
  if (nind > 0) {
    if (!(c->bdchg_ind = mip_bdchg_new(&status)) || mip_bdchg_reserve(c->bdchg_ind, 2 * nind)) return VNTERR_NO_MEMORY;
    if (!mem_calloc_into(&c->col_flags, ncols)) return VNTERR_NO_MEMORY;
  }
  if (mip_bdchg_reserve(c->bdchg_a, c->frac_cap)) return VNTERR_NO_MEMORY;

  // Two entries per row plus one per SOS set and indicator: 100 rows, 5 sets and 3 indicators give
  // 208.
  c->row_list_cap = 2 * nrows + nsos + nind;
  c->col_list_cap = 2 * ncols;
  const int32_t fcap = c->frac_cap;
  // The length of rowcol_work is summed in 64 bits, so rows plus columns cannot overflow int32_t.
  if (!mem_alloc_into(&c->colwork, ncols) || !mem_alloc_into(&c->frac_cols, fcap) ||
      !mem_alloc_into(&c->frac_vals, fcap) || !mem_alloc_into(&c->fracvec_3, fcap) ||
      !mem_alloc_into(&c->fracvec_4, fcap) || !mem_alloc_into(&c->col_mark, ncols) ||
      !mem_calloc_into(&c->colvec_1, ncols) || !mem_calloc_into(&c->colvec_2, ncols) ||
      !mem_calloc_into(&c->colvec_3, ncols) || !mem_alloc_into(&c->row_list_1, c->row_list_cap) ||
      !mem_alloc_into(&c->row_list_2, c->row_list_cap) || !mem_alloc_into(&c->col_list_1, c->col_list_cap) ||
      !mem_alloc_into(&c->col_list_2, c->col_list_cap) || !mem_alloc_into(&c->rowcol_work, int64_t{nrows} + ncols) ||
      !mem_calloc_into(&c->node_x, ncols))
    return VNTERR_NO_MEMORY;
  // A zero would read as an observation recorded at node 0, hence -1 for none.
  for (int32_t j = 0; j < ncols; ++j) c->col_mark[j] = -1;

  // For other selections these four vectors stay null and nrowcap stays 0. The row vectors are
  // sized by rowspace, not by the current row count.
  if (c->varsel >= 2 && c->varsel <= 4) {
    c->nrowcap = d->rowspace;
    if (!mem_alloc_into(&c->rowvec_1, c->nrowcap) || !mem_alloc_into(&c->rowvec_2, c->nrowcap) ||
        !mem_alloc_into(&c->fracvec_1, fcap) || !mem_alloc_into(&c->fracvec_2, fcap))
      return VNTERR_NO_MEMORY;
  }
  // Charged only when the build succeeds: 1000 columns cost 4001. The guard keeps a negative count
  // from becoming a huge unsigned charge.
  env_charge(env, 4 * uint64_t(ncols > 0 ? ncols : 0) + 1);
  return 0;
}

}  // namespace

// The exchange succeeds only while a pointer is still null, so the first installation wins and
// later calls change nothing. The two pointers are set independently.
void mip_install_indicator_services(mip_indicator_count_fn count, mip_indicator_violated_fn violated) {
  mip_indicator_count_fn expected = nullptr;
  g_indicator_count.compare_exchange_strong(expected, count);
  mip_indicator_violated_fn expected2 = nullptr;
  g_indicator_violated.compare_exchange_strong(expected2, violated);
}

int64_t mip_indicator_violated(vntenv *env, const vntlp *lp, const double *x) {
  // Loaded once, so the null test and the call use the same pointer.
  mip_indicator_violated_fn fn = g_indicator_violated.load();
  return fn && lp ? fn(env, lp, x) : 0;
}

int32_t mip_indicator_count(const vntlp *lp) {
  mip_indicator_count_fn fn = g_indicator_count.load();
  return fn ? fn(lp) : 0;
}

// Call it after the strategy is set in the solver state, since search_varsel reads it there. The
// selection is derived again from the VARSEL parameter, not from c->varsel, so an adjustment made
// during the build is dropped.
void mipdata_searchctx_use_qcp_relaxations(vntenv *env, const vntlp *lp, mipsearchctx *c) {
  c->lp.method = 4;
  c->lp.canchgmethod = 0;
  c->check_solutions = 1;
  c->varsel = search_varsel(env, lp, lp->mip ? lp->mip->state : nullptr);
}

int mipdata_searchctx_create(vntenv *env, vntlp *lp) {
  if (!prob_is_valid(lp) || !lp->mip) return VNTERR_NULL_POINTER;
  // The old context goes first, so it is lost even when the new build fails.
  mipdata_searchctx_free(&lp->mip->searchctx, lp->lpdata->ncolsext, env_clock(env));
  auto *c = static_cast<mipsearchctx *>(mem_calloc(1, sizeof(mipsearchctx)));
  if (!c) return VNTERR_NO_MEMORY;
  const int st = build(env, lp, c);
  if (st) {
    mipdata_searchctx_free(&c, lp->lpdata->ncolsext, env_clock(env));
    return st;
  }
  lp->mip->searchctx = c;
  return 0;
}

void mipdata_searchctx_free(mipsearchctx **cp, int32_t ncolsext, detclock *clock) {
  if (!cp || !*cp) return;
  mipsearchctx *c = *cp;
  mem_free(&c->colwork);
  // The free function takes a typed pointer's address, so a local copy is passed and the void
  // field is cleared by hand; conflict_work below is handled the same way.
  auto *prop = static_cast<mipproprec *>(c->prop);
  mipbr_prop_record_free(&prop);
  c->prop = nullptr;
  mem_free(&c->rowvec_1);
  mem_free(&c->rowvec_2);
  mem_free(&c->fracvec_1);
  mem_free(&c->fracvec_2);
  mem_free(&c->col_priority);
  mem_free(&c->col_direction);
  mem_free(&c->frac_cols);
  mem_free(&c->frac_vals);
  mem_free(&c->fracvec_3);
  mem_free(&c->fracvec_4);
  mem_free(&c->col_mark);
  mem_free(&c->colvec_1);
  mem_free(&c->colvec_2);
  mem_free(&c->colvec_3);
  mem_free(&c->node_x);
  mem_free(&c->col_flags);
  mip_bdchg_free(&c->bdchg_a);
  mip_bdchg_free(&c->bdchg_b);
  mem_free(&c->lcut_a);
  mem_free(&c->lcut_b);
  mip_bdchg_free(&c->bdchg_c);
  mip_bdchg_free(&c->bdchg_d);
  mip_bdchg_free(&c->bdchg_ind);
  mem_free(&c->heur_array);
  mem_free(&c->rowcol_work);
  mem_free(&c->row_list_1);
  mem_free(&c->row_list_2);
  mem_free(&c->col_list_1);
  mem_free(&c->col_list_2);
  auto *watch = static_cast<conflictwatch *>(c->conflict_work);
  mipbr_conflictwatch_free(&watch);
  c->conflict_work = nullptr;
  mem_free(&c->search_array_1);
  mem_free(&c->search_array_2);
  // The arrays go back to the cache before the cache itself is freed. The loop after this block
  // covers a context that has no cache, as when its creation failed.
  if (c->tmp_cache) {
    for (auto &a : c->tmp_coldbl) mip_tmp_put_coldbl(c->tmp_cache, &a, ncolsext);
    mip_tmp_cache_free(&c->tmp_cache);
  }
  for (auto &a : c->tmp_coldbl) mem_free(&a);
  mip_children_free(&c->children, c->nchildren, clock);
  c->nchildren = 0;
  mem_free(&c->local_cut_part);
  // The data is released through the function stored by the step that made it, so this code needs
  // no knowledge of its type.
  if (c->node_fixings_work && c->node_fixings_free) c->node_fixings_free(&c->node_fixings_work);
  mip_nodelp_ctx_free(&c->lp);
  // The struct goes last, as the steps above read it. current_node, auxroot and sbhelp are only
  // pointed to and are not released here.
  mem_free(cp);
}

// Makes only the frame: order and colpos get space but no contents, and the offset, scratch value
// and key arrays stay null.
int mipdata_packlayout_create(vntlp *lp) {
  if (!prob_is_valid(lp) || !lp->mip) return VNTERR_NULL_POINTER;
  mipdata_packlayout_free(&lp->mip->packlayout);
  auto *p = static_cast<nodepacklayout *>(mem_calloc(1, sizeof(nodepacklayout)));
  if (!p) return VNTERR_NO_MEMORY;
  p->nclasses = 14;
  const int32_t ncols = lp->lpdata->ncols;
  int st = 0;
  // The three class arrays have one entry per class, matching nclasses; kindcode has 256 so that
  // any byte value can index it.
  if (!mem_calloc_into(&p->classend, 14) || !mem_calloc_into(&p->classsize, 14) ||
      !mem_calloc_into(&p->classwords, 14) || !mem_alloc_into(&p->order, ncols) || !mem_alloc_into(&p->colpos, ncols) ||
      !mem_calloc_into(&p->kindcode, 256) || !mem_calloc_into(&p->codekind, 3) || !(p->scratch = mip_bdchg_new(&st))) {
    mipdata_packlayout_free(&p);
    return VNTERR_NO_MEMORY;
  }
  lp->mip->packlayout = p;
  return 0;
}

void mipdata_packlayout_free(nodepacklayout **lpp) {
  if (!lpp || !*lpp) return;
  nodepacklayout *p = *lpp;
  mem_free(&p->classend);
  mem_free(&p->classsize);
  mem_free(&p->classwords);
  mem_free(&p->order);
  mem_free(&p->colpos);
  mem_free(&p->rootlb);
  mem_free(&p->rootrange);
  mem_free(&p->lowoff);
  mem_free(&p->upoff);
  mem_free(&p->scratchpos);
  mem_free(&p->scratchvals);
  // Only the key array is owned; keys.lp merely refers to the LP the keys were computed from.
  mem_free(&p->keys.keys);
  mem_free(&p->kindcode);
  mem_free(&p->codekind);
  mip_bdchg_free(&p->scratch);
  mem_free(lpp);
}
