// Conflict refinement of a MIP start: VNTrefinemipstartconflict and
// VNTrefinemipstartconflictext.
//
// The problem's start store is set aside and replaced by a store that holds
// only the chosen start, at its resolved level; the refiner then runs in its
// MIP-start mode with advanced starts on, so that every MIP optimization it
// makes ends after evaluating that start (104 when it yields a solution, 103
// when not). Afterwards the parameter and the user's starts are put back
// whatever the outcome. Called from outside any parallel run, the whole
// refinement is the job of a thread team.
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/param.h"
#include "base/util.h"
#include "conflict/conflict.h"
#include "mip/mip_data.h"
#include "mip/mip_start.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// The group arguments of the extended form (64-bit beginnings).
struct startgroups {
  int64_t ngroups;
  int64_t nentries;
  const double *pref;
  const int64_t *begin;
  const int32_t *index;
  const char *kind;
};

// The arguments of one refinement: the plain form when groups is null.
struct starttask {
  vntlp *lp;
  int32_t start;
  int *rows;
  int *cols;
  const startgroups *groups;
};

int refine_start(vntenv *env, const starttask &t) {
  vntlp *lp = t.lp;
  if (!prob_is_mip(lp) && !lp->lpdata->ctype) return VNTERR_NOT_MIP;
  mipstartset *old = mipstart_store(lp);
  if (util_check_range(env, "VNTrefinemipstartconflict", t.start, t.start, 0, mipstart_set_count(old)))
    return VNTERR_INDEX_RANGE;
  const int32_t i = t.start;
  // The level rule of the evaluation, with the start's index in the old store.
  int32_t level = mipstart_effort(old, i);
  if (level == -1 || level == 0) level = i == 0 ? 4 : 1;
  const int64_t b0 = 0;
  mipstartset *keep = mipstart_detach(lp);
  int st = mipstart_add_core(env, lp, 1, keep->nz[i], &b0, keep->idx[i], keep->val[i], &level, nullptr);
  if (st) {
    mipstart_attach(env, lp, keep);
    return st;
  }
  mipstart_set_evalonly(mipstart_store(lp), 1);
  const int32_t advind = env->gen->ADVIND;
  env->gen->ADVIND = 1;
  if (const startgroups *g = t.groups)
    st = conflict_refine_groups(env, lp, CONFLICT_MIPSTART, g->ngroups, g->nentries, g->pref, g->begin, g->index,
                                g->kind);
  else
    st = conflict_refine(env, lp, CONFLICT_MIPSTART, t.rows, t.cols);
  env->gen->ADVIND = advind;
  mipstart_attach(env, lp, keep);
  return st;
}

int refine_call(vntenv *env, const starttask &t) {
  api_frame f(env);
  vntlp *lp = t.lp;
  if (int st = f.check_prob(lp)) return f.ret(st);
  if (int st = cb_refuse_busy(env, lp)) return f.ret(st);
  return f.run([&] {
    return conflict_run_team(
        env, [](vntenv *e, void *data) { return refine_start(e, *static_cast<const starttask *>(data)); },
        const_cast<starttask *>(&t));
  });
}

}  // namespace

int mipstart_refine_ext_core(vntenv *env, vntlp *lp, int mipstartindex, int64_t grpcnt, int64_t concnt,
                             const double *grppref, const int64_t *grpbeg, const int32_t *concind,
                             const char *contype) {
  const startgroups g{grpcnt, concnt, grppref, grpbeg, concind, contype};
  return refine_call(env, starttask{lp, mipstartindex, nullptr, nullptr, &g});
}

extern "C" {

int VNTrefinemipstartconflict(VNTENVptr env, VNTLPptr lp, int mipstartindex, int *confnumrows_p, int *confnumcols_p) {
  return refine_call(env, starttask{lp, mipstartindex, confnumrows_p, confnumcols_p, nullptr});
}

int VNTrefinemipstartconflictext(VNTENVptr env, VNTLPptr lp, int mipstartindex, int grpcnt, int concnt,
                                 const double *grppref, const int *grpbeg, const int *concind, const char *contype) {
  std::vector<int64_t> wide;
  try {
    if (grpbeg) {
      if (grpcnt > 0)
        wide.assign(grpbeg, grpbeg + grpcnt);
      else
        wide.resize(1);
    }
  } catch (const std::bad_alloc &) {
    api_frame f(env);
    return f.ret(VNTERR_NO_MEMORY);
  }
  return mipstart_refine_ext_core(env, lp, mipstartindex, grpcnt, concnt, grppref, grpbeg ? wide.data() : nullptr,
                                  concind, contype);
}

}  // extern "C"
