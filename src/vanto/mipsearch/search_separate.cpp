// The separators of the MIP search's cut rounds in the order a round calls
// them, and the round over them. The table names each separator directly,
// those of the cut subsystem as those of MIP presolve (cliques, implied
// bounds) and of the indicator constraints (implication covers).
#include "mipsearch/search_separate.h"

#include "cuts/cut_disj.h"
#include "cuts/cut_gcs.h"
#include "cuts/cut_mcf.h"
#include "cuts/cut_septighten.h"
#include "mippre/mippre_cliquecuts.h"
#include "mippre/mippre_indcover.h"
#include "mippre/mippre_probing.h"

namespace {

// Implied-bound cuts (type 8) over the implication table of MIP presolve.
int sep_implbd(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  return mippre_separate_implbd(c.env, c.lp, c.state, c.pool, c.thread, c.x, cap, nzcap, added, addednz);
}

}  // namespace

// The separators in the order a round calls them.
const cutseparator k_cut_separators[CUT_NUM_SEPARATORS] = {
    {CUTSEP_USERPOOL, CUTSEPC_LAZYPOOL, cut_sep_lazy_pool, "lazy pool"},
    {CUTSEP_COVER, CUTSEPC_ENUMDATA, cut_sep_enumcover, "enumerated covers"},
    {CUTSEP_COVER | CUTSEP_GUBCOVER | CUTSEP_LOCALCOVER, CUTSEPC_NONE, cut_sep_covers, "covers"},
    {CUTSEP_COVER, CUTSEPC_INDICATORS, ind_impl_cover_cuts, "indicator cuts"},
    {CUTSEP_GCS, CUTSEPC_NOCOVERCUT, cut_gcs_separate, "GCS"},
    {CUTSEP_CLIQUE, CUTSEPC_NONE, cut_separate_cliques, "cliques"},
    {CUTSEP_IMPLBD, CUTSEPC_NONE, sep_implbd, "implied bounds"},
    {CUTSEP_ZEROHALF, CUTSEPC_NONE, cut_sep_zerohalf, "zero-half"},
    {CUTSEP_MIRFLOW, CUTSEPC_NONE, cut_sep_mir_flow, "MIR and flow covers"},
    {CUTSEP_FLOWPATH, CUTSEPC_NONE, cut_sep_flowpaths, "flow paths"},
    {CUTSEP_MCF, CUTSEPC_NONE, cut_sep_mcf, "multi-commodity flow"},
    {CUTSEP_TIGHTEN, CUTSEPC_NONE, cut_sep_tighten, "tightening"},
    {CUTSEP_OBJDISJ, CUTSEPC_NONE, cut_sep_objdisj, "objective disjunctions"},
    {CUTSEP_DISJ, CUTSEPC_NONE, cut_sep_disj, "disjunctive"},
    {CUTSEP_FRAC, CUTSEPC_NONE, cut_sep_fractional, "fractional"},
    {CUTSEP_USERPOOL, CUTSEPC_USERPOOL, cut_sep_user_pool, "user-cut pool"},
    {CUTSEP_PURGEDPOOL, CUTSEPC_PURGEDPOOL, cut_sep_purged_pool, "purged-cut pool"},
};

int mip_separate_round(const cutroundargs &a, uint32_t flags, int32_t *rowbudget, int64_t *nzbudget, int32_t *calls) {
  return cut_separate_with(a, flags, k_cut_separators, CUT_NUM_SEPARATORS, rowbudget, nzbudget, calls);
}
