// The hooks of lazy constraints and user cuts in the search.
#include "mip/mip_lazy.h"

#include <algorithm>
#include <atomic>

#include "base/env.h"
#include "base/err.h"
#include "base/param.h"
#include "lp/lpopt_resolve.h"
#include "mip/mip_data.h"
#include "mip/mip_nodeoutcome.h"
#include "mip/mip_search.h"
#include "mip/mip_usercb.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {
std::atomic<const miplazyhooks *> g_hooks{nullptr};
}  // namespace

void mip_install_lazy_hooks(const miplazyhooks *h) { g_hooks.store(h); }
const miplazyhooks *mip_lazy_hooks() { return g_hooks.load(); }

namespace {
// The end-processing level of the simplex runs (FASTMIP).
constexpr int kEndLevel[] = {VNT_PARAM_FASTMIP};

void raise_bound(int outcome, double z, double *bound) {
  if (bound && (outcome == MIP_OUT_INTEGRAL || outcome == MIP_OUT_FRACTIONAL)) *bound = std::max(*bound, z);
}
}  // namespace

int mip_lazy_measure_integral(vntenv *env, vntlp *lp, vntlp *nodelp, double cutoff, double *z, int *outcome,
                              double *bound, bool *again) {
  *again = false;
  if (*outcome != MIP_OUT_INTEGRAL || env->gen->FASTMIP <= 0 || nodelp->status != 1 || prob_is_qp(nodelp) ||
      prob_is_qcp(nodelp) || !lpopt_infeasible_unscaled(env, nodelp))
    return 0;
  param_restore_guard level(env, kEndLevel);
  env->gen->FASTMIP = 0;
  // Basis and factor stay: the solve starts from them.
  prob_clear_status(nodelp);
  if (int st = mip_resolve_node_lp(env, lp->mip->state, lp, nodelp, cutoff, z, outcome)) return st;
  *again = true;
  raise_bound(*outcome, *z, bound);
  return 0;
}

int mip_lazy_enforce_measured(vntenv *env, vntlp *lp, vntlp *nodelp, double cutoff, double *z, int *outcome,
                              double *bound, bool *resolved) {
  *resolved = false;
  const miplazyhooks *lh = mip_lazy_hooks();
  if (!lh || !lh->enforce) return 0;
  for (int round = 0; round < 2 && *outcome == MIP_OUT_INTEGRAL; ++round) {
    mip_lazy_effect effect = MIP_LAZY_KEPT;
    if (int st = lh->enforce(env, lp, nodelp, z, outcome, &effect))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    if (effect != MIP_LAZY_RESOLVED) break;
    *resolved = true;
    raise_bound(*outcome, *z, bound);
    bool measured = false;
    if (int st = mip_lazy_measure_integral(env, lp, nodelp, cutoff, z, outcome, bound, &measured)) return st;
    if (!measured) break;
  }
  return 0;
}

int mip_lazy_judge_point(vntenv *env, vntlp *lp, vntlp *nodelp, const double *x, mip_lazy_verdict *verdict) {
  *verdict = MIP_LAZY_UNJUDGED;
  const miplazyhooks *lh = mip_lazy_hooks();
  if (!lh || !lh->judge || !lp || !nodelp || !x || !mip_lazy_callback_installed(env)) return 0;
  const int st = lh->judge(env, lp, nodelp, x, verdict);
  return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
}

bool mip_lazy_point_ok(vntenv *env, const vntlp *lp, const double *x, bool enforced) {
  const miplazyhooks *h = mip_lazy_hooks();
  return !h || !h->satisfied || !lp || !x || h->satisfied(env, lp, x, enforced);
}

int mip_lazy_rows_of(vntenv *env, vntlp *lp, mip_lazy_rows *rows) {
  *rows = mip_lazy_rows{};
  if (!lp || !lp->lpdata->lazycons || VNTEgetnumlazyconstraints(env, lp) <= 0) return 0;
  int cuttype = 0;
  return VNTEgetlazyconstraints(env, lp, &cuttype, &rows->count, &rows->nz, &rows->rhs, &rows->sense, &rows->beg,
                                &rows->ind, &rows->val);
}

namespace {
// (A lazy set exists from its first row on until it is freed.)
bool holds_lazy_rows(const vntlp *lp) { return lp && lp->lpdata && lp->lpdata->lazycons; }
}  // namespace

bool mip_lazy_callback_installed(const vntenv *env) {
  if (!env || !env->mip) return false;
  const param_cbslot *cb = env->mip->controlcb;
  return cb[PARAM_CB_LAZY].func != nullptr || cb[PARAM_CB_CUT].func != nullptr;
}

bool mip_search_has_lazy(const vntenv *env, const vntlp *lp) {
  return holds_lazy_rows(lp) || holds_lazy_rows(mip_usercb_user_problem(env)) || mip_lazy_callback_installed(env);
}
