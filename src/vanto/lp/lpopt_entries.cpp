// The LP optimizer entries: VNTdualopt, VNTprimopt and the method dispatch
// VNTlpopt (method 0 is chosen by lpopt_choose_method, method 5 reaches
// VNTsiftopt, method 4 VNThybbaropt, method 6 the concurrent optimizer). A
// user's call is refused on data too large to solve soundly, and its optimal
// status is confirmed on the user's problem.
#include "base/env.h"
#include "base/env_optentry.h"
#include "base/param.h"
#include "lp/lpopt_conc.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_pending.h"
#include "lp/lpopt_primal.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "quality/quality_sound.h"

namespace {

int dualopt_work(vntenv *env, void *lp, void *) { return lpopt_dual_optimize(env, static_cast<vntlp *>(lp)); }

int dualopt_entry(vntenv *env, vntlp *lp) { return opt_entry_run(env, lp, OPT_DUALOPT, dualopt_work, nullptr); }

int primopt_work(vntenv *env, void *lp, void *) { return lpopt_primal_optimize(env, static_cast<vntlp *>(lp)); }

int primopt_entry(vntenv *env, vntlp *lp) { return opt_entry_run(env, lp, OPT_PRIMOPT, primopt_work, nullptr); }

// The concurrent optimizer reports its own failure.
int concurrent_entry(vntenv *env, vntlp *lp, int flag) { return conc_optimize_lp(env, lp, flag); }

// The method dispatch of VNTlpopt.
int lpopt_dispatch(vntenv *env, vntlp *lp) {
  opt_method_entries e{};
  e.choose = lpopt_choose_method;
  e.primopt = primopt_entry;
  e.dualopt = dualopt_entry;
  e.hybnetopt = lpopt_pending_hybnetopt;
  e.hybbaropt = lpopt_pending_hybbaropt;
  e.siftopt = VNTsiftopt;
  e.concurrent = concurrent_entry;
  return opt_dispatch(env, lp, 0, e);
}

}  // namespace

extern "C" int VNTdualopt(VNTENVptr env, VNTLPptr lp) {
  return quality_sound_run(env, lp, [&] { return dualopt_entry(env, lp); });
}

extern "C" int VNTprimopt(VNTENVptr env, VNTLPptr lp) {
  return quality_sound_run(env, lp, [&] { return primopt_entry(env, lp); });
}

extern "C" int VNTlpopt(VNTENVptr env, VNTLPptr lp) {
  return quality_sound_run(env, lp, [&] { return lpopt_dispatch(env, lp); });
}
