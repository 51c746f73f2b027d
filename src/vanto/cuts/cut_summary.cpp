// The cut summary of a MIP solve and VNTgetnumcuts.
#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "cuts/cut_family.h"
#include "cuts/cut_pool.h"
#include "mip/mip_data.h"
#include "mip/mip_resultquery.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_state.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

// Stores the merged counts in s->cutsapplied before the display tests, so VNTgetnumcuts, which
// reads the same array, gets them even when nothing is printed.
void cut_summary(vntenv *env, vntlp *lp) {
  if (!lp || !lp->mip || !lp->mip->state) return;
  mipstate *s = lp->mip->state;
  auto *main = static_cast<cutpool *>(s->cutpool);
  auto *second = static_cast<cutpool *>(s->localcutpool);
  // Each total is overwritten, not added to, so a repeated call does not count twice. Without a
  // main pool the earlier totals stay, and the second pool is ignored.
  if (main)
    for (int t = 0; t < CUT_NUM_TYPES; ++t)
      s->cutsapplied[t] = main->mergedtypes[t] + (second ? second->mergedtypes[t] : 0);
  const mipsearchctx *ctx = lp->mip->searchctx;
  if (!ctx || ctx->mipdisplay == 0 || !lp->companion) return;
  bool first = true;
  for (int f = 0; f < CUT_NUM_FAMILIES; ++f) {
    const cutfamily &fam = k_cut_families[f];
    const int64_t n = cut_family_count(f, s->cutsapplied);
    // A family with no cuts still gets its line, showing 0, if it is marked userset and its
    // parameter is above 0.
    if (n == 0 && !(fam.userset && cut_family_param(env, f) > 0)) continue;
    // The blank line is held back until a family prints, so an empty summary prints nothing.
    if (first) msg_print(env->resch, "\n");
    first = false;
    msg_print(env->resch, fam.summary, static_cast<long long>(n));
  }
}

extern "C" int VNTgetnumcuts(VNTCENVptr env, VNTCLPptr lp, int cuttype, int *num_p) {
  return mip_result_query(env, lp, [&](vntenv *e, vntlp *, mipstate *s) {
    if (!num_p) return VNTERR_NULL_POINTER;
    if (cuttype < 0 || cuttype >= VNT_CUT_NUM_TYPES) return VNTERR_BAD_ARGUMENT;
    *num_p = err_narrow_count(e, cut_public_type_count(cuttype, s->cutsapplied));
    return 0;
  });
}
