// The primal simplex state record: creation and reset, freeing, the hook
// through which the problem object frees it, and the pricing statistics of
// the measured iterations.
#include <algorithm>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "lp/lpopt_primal.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_pprice.h"
#include "simplex/spx_ratio.h"

namespace {

constexpr int64_t round16(int64_t n) { return (n + 15) / 16 * 16; }
constexpr int64_t kHeader = round16(int64_t(sizeof(primalstate)));

// Variables of the primal side: structural and range columns, then room for
// one logical per row.
int primal_nvars(const lpdata *d) { return d->ncolsext + d->nrows; }

// The four pricing records, each through its own release routine.
void free_pricing(vntlp *lp) {
  spx_partial_free(lp);
  spx_primal_full_free(lp);
  spx_devex_free(lp);
  spx_pse_free(lp);
}

void free_hook(vntenv *, vntlp *lp) { lpopt_primal_state_free(lp); }

}  // namespace

void lpopt_primal_install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().free_ext[PEXT_primal] = free_hook; });
}

namespace {
// Installed while the library loads, before a thread of the host process
// can make or solve a problem: the process-wide hook table is written once
// and only read afterwards, so environments in several threads share it safely.
[[maybe_unused]] const bool g_hooks_installed = (lpopt_primal_install_hooks(), true);
}  // namespace

int lpopt_primal_state_init(vntenv *env, vntlp *lp) {
  lpopt_primal_install_hooks();
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, n = primal_nvars(d);
  primalstate *ps = lp->primal;
  // A record sized for other dimensions is not reused.
  if (ps && (ps->nvars != n || ps->nrows != m)) {
    lpopt_primal_state_free(lp);
    ps = nullptr;
  }
  const int switched_off = env->gen->BULK_PIVOT_LEVEL == 0;
  const bool fresh = !ps;
  if (fresh) {
    const int64_t area = spx_bias_size(n);
    uint64_t bytes = 0;
    if (area < 0 || !mem_sum_sizes(&bytes, {{uint64_t(kHeader), 1}, {uint64_t(area), 1}}) || bytes > SIZE_MAX)
      return VNTERR_NO_MEMORY;
    ps = static_cast<primalstate *>(mem_calloc(1, size_t(bytes)));
    if (!ps) return VNTERR_NO_MEMORY;
    lp->primal = ps;
    ps->nvars = n;
    ps->nrows = m;
  }
  spx_bias_init(&ps->bias, reinterpret_cast<char *>(ps) + kHeader, n, m, d->ncols, switched_off, env_clock(env));
  ps->reprice = PRIMAL_REPRICE;
  ps->phase = PRIMAL_PHASE_NONE;
  ps->phase2only = 0;
  ps->kind = 0;
  ps->nexcluded = 0;
  ps->p1resid = 0;
  ps->network_slack_start = 0;
  ps->feastol = ps->feasfloor = ps->p1feastol = ps->opttol = 0.0;
  ps->p1opttol = 1e-7;
  ps->p1weight = 0.0;
  ps->rowvec.len = 0;
  ps->fixedpricing = env->gen->PPRIIND;
  ps->npricing = ps->nftran = ps->nbtran = 0;
  ps->pricework1 = ps->pricework2 = ps->ftranwork = ps->btranwork1 = ps->btranwork2 = 0.0;
  if (!fresh) {
    // The loop builds the pricing of the run afresh; the candidate list
    // lived in a freed record.
    free_pricing(lp);
    ps->ncand = 0;
    ps->candlist = nullptr;
    return 0;
  }
  ps->lb = mem_alloc_n<double>(n);
  ps->ub = mem_alloc_n<double>(n);
  ps->rowval = mem_alloc_n<double>(m);
  int st = (ps->lb && ps->ub && ps->rowval && util_pvec_create(&ps->rowvec, std::max(m, 1)) == 0) ? 0
                                                                                                  : VNTERR_NO_MEMORY;
  if (st == 0) ps->ratio = spx_ratio_create(env, m, &st);
  if (st == 0 && !ps->ratio) st = VNTERR_NO_MEMORY;
  if (st != 0) lpopt_primal_state_free(lp);
  return st;
}

void lpopt_primal_state_free(vntlp *lp) {
  if (!lp || !lp->primal) return;
  free_pricing(lp);
  primalstate *ps = lp->primal;
  mem_free(&ps->lb);
  mem_free(&ps->ub);
  mem_free(&ps->rowval);
  util_pvec_free(&ps->rowvec);
  spx_ratio_free(&ps->ratio);
  mem_free(&ps);
  lp->primal = nullptr;
}

// ---- pricing statistics ----

int lpopt_primal_norm_check_due(const vntlp *lp) {
  const primalstate *ps = lp->primal;
  if (!ps || ps->fixedpricing != 0 || !lp->soln) return 0;
  const int64_t it = lp->soln->itcnt;
  if (ps->pse) return it % 23 == 0;
  if (ps->devex) return it % 101 == 0;
  return 0;
}

void lpopt_primal_count_pricing_pass(vntlp *lp, int64_t work1, int32_t work2) {
  primalstate *ps = lp->primal;
  if (!ps) return;
  ++ps->npricing;
  ps->pricework1 += double(work1);
  ps->pricework2 += double(work2);
}

void lpopt_primal_count_ftran_pass(vntlp *lp, int64_t work) {
  primalstate *ps = lp->primal;
  if (!ps) return;
  ++ps->nftran;
  ps->ftranwork += double(work);
}

void lpopt_primal_count_btran_pass(vntlp *lp, int64_t work1, int64_t work2) {
  primalstate *ps = lp->primal;
  if (!ps) return;
  ++ps->nbtran;
  ps->btranwork1 += double(work1);
  ps->btranwork2 += double(work2);
}
