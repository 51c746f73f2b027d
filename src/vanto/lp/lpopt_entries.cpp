// The LP optimizer entries: VNTdualopt, VNTprimopt and the method dispatch
// VNTlpopt (method 5 reaches VNTsiftopt, method 4 VNThybbaropt; methods 3
// and 6 reach entries whose optimizers are not built yet, lpopt_pending.cpp).
#include "base/env.h"
#include "problem/prob_lp.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_pending.h"
#include "lp/lpopt_primal.h"
#include "base/env_optentry.h"
#include "base/param.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"

namespace {

int dualopt_work(vntenv *env, void *lp, void *) { return lpopt_dual_optimize(env, static_cast<vntlp *>(lp)); }

int dualopt_entry(vntenv *env, vntlp *lp) { return opt_entry_run(env, lp, OPT_DUALOPT, dualopt_work, nullptr); }

int primopt_work(vntenv *env, void *lp, void *) { return lpopt_primal_optimize(env, static_cast<vntlp *>(lp)); }

int primopt_entry(vntenv *env, vntlp *lp) { return opt_entry_run(env, lp, OPT_PRIMOPT, primopt_work, nullptr); }

// Merges pending additions and chooses the method: the automatic choice is
// the dual simplex. A null or freed problem has nothing to merge: 1009, as
// the optimizers themselves answer it.
int choose_method(vntenv *env, vntlp *lp, int, int *method) {
  if (!prob_is_valid(lp)) return 1009;
  if (int st = prob_complete(env, lp)) return st;
  const int code = int(env->gen->LPMETHOD);
  *method = code == 0 ? 2 : code;
  return 0;
}

}  // namespace

extern "C" int VNTdualopt(VNTENVptr env, VNTLPptr lp) { return dualopt_entry(env, lp); }

extern "C" int VNTprimopt(VNTENVptr env, VNTLPptr lp) { return primopt_entry(env, lp); }

extern "C" int VNTlpopt(VNTENVptr env, VNTLPptr lp) {
  opt_method_entries e{};
  e.choose = choose_method;
  e.primopt = primopt_entry;
  e.dualopt = dualopt_entry;
  e.hybnetopt = lpopt_pending_hybnetopt;
  e.hybbaropt = lpopt_pending_hybbaropt;
  e.siftopt = VNTsiftopt;
  e.concurrent = lpopt_pending_concurrent;
  return opt_dispatch(env, lp, 0, e);
}
