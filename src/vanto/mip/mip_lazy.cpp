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
// Null until mip_install_lazy_hooks stores a table. Just the pointer is kept, so the table has to
// outlive its readers.
std::atomic<const miplazyhooks *> g_hooks{nullptr};
}  // namespace

void mip_install_lazy_hooks(const miplazyhooks *h) { g_hooks.store(h); }
const miplazyhooks *mip_lazy_hooks() { return g_hooks.load(); }

// True also means that nothing could be tested: no hooks, no satisfied entry, a null lp or a null
// x. The null tests come first, so the hook is called with a real problem and point.
bool mip_lazy_point_ok(vntenv *env, const vntlp *lp, const double *x, bool enforced) {
  const miplazyhooks *h = mip_lazy_hooks();
  return !h || !h->satisfied || !lp || !x || h->satisfied(env, lp, x, enforced);
}

int mip_lazy_rows_of(vntenv *env, vntlp *lp, mip_lazy_rows *rows) {
  *rows = mip_lazy_rows{};
  // rows is already reset here, so leaving early hands back count 0 and null arrays. A non-null lp
  // must have its lpdata.
  if (!lp || !lp->lpdata->lazycons || VNTEgetnumlazyconstraints(env, lp) <= 0) return 0;
  // The query wants a place for the cut type; the value is dropped.
  int cuttype = 0;
  return VNTEgetlazyconstraints(env, lp, &cuttype, &rows->count, &rows->nz, &rows->rhs, &rows->sense, &rows->beg,
                                &rows->ind, &rows->val);
}

namespace {
// (A lazy set exists from its first row on until it is freed.)
bool holds_lazy_rows(const vntlp *lp) { return lp && lp->lpdata && lp->lpdata->lazycons; }
}  // namespace

bool mip_lazy_callback_installed(const vntenv *env) {
  // A null env, or one without MIP data, counts as having no callback.
  if (!env || !env->mip) return false;
  const param_cbslot *cb = env->mip->controlcb;
  return cb[PARAM_CB_LAZY].func != nullptr || cb[PARAM_CB_CUT].func != nullptr;
}

bool mip_search_has_lazy(const vntenv *env, const vntlp *lp) {
  return holds_lazy_rows(lp) || holds_lazy_rows(mip_usercb_user_problem(env)) || mip_lazy_callback_installed(env);
}
