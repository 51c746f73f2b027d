// Conflict refinement of a MIP start: VNTrefinemipstartconflict.
//
// The problem's start store is set aside and replaced by a store that holds
// only the chosen start, at its resolved level and in evaluate-only mode, so
// that every MIP optimization of the refiner ends after evaluating that
// start (104 when it yields a solution, 103 when not). The refiner runs in
// its MIP-start mode with advanced starts on; afterwards the parameter and
// the user's starts are put back whatever the outcome.
#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/param.h"
#include "base/util.h"
#include "conflict/conflict.h"
#include "mip/mip_data.h"
#include "mip/mip_start.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

int refine_start(vntenv *env, vntlp *lp, int i, int *rows, int *cols) {
  if (!prob_is_mip(lp) && !lp->lpdata->ctype) return 3003;
  mipstartset *old = mipstart_store(lp);
  if (util_check_range(env, "VNTrefinemipstartconflict", i, i, 0, mipstart_set_count(old))) return 1200;
  int level = mipstart_effort(old, i);
  if (level == -1 || level == 0) level = i == 0 ? 4 : 1;
  const int64_t b0 = 0;
  // The chosen start alone, in a fresh store.
  mipstartset *keep = mipstart_detach(lp);
  int st = mipstart_add_core(env, lp, 1, keep->nz[i], &b0, keep->idx[i], keep->val[i], &level, nullptr);
  if (st) {
    mipstart_attach(env, lp, keep);
    return st;
  }
  mipstart_set_evalonly(mipstart_store(lp), 1);
  const int32_t advind = env->gen->ADVIND;
  env->gen->ADVIND = 1;
  st = conflict_refine_mipstart_mode(env, lp, rows, cols);
  env->gen->ADVIND = advind;
  mipstart_attach(env, lp, keep);
  return st;
}

}  // namespace

extern "C" int VNTrefinemipstartconflict(VNTENVptr env, VNTLPptr lp, int mipstartindex, int *confnumrows_p,
                                         int *confnumcols_p) {
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  return f.run([&] { return refine_start(env, lp, mipstartindex, confnumrows_p, confnumcols_p); });
}
