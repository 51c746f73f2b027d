// VNTclpwrite: the conflict that the last refinement left on a problem,
// written as an LP file of its own (built by the conflict refiner, written
// by the LP writer with the sum of its equality rows as a comment).
#include "base/env.h"
#include "base/env_apiframe.h"
#include "conflict/conflict.h"
#include "files/rw_write.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

extern "C" {

VNTLIBAPI int VNTAPI VNTclpwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *p = const_cast<vntlp *>(lp);
  if (!prob_resolve_query(&p)) return f.ret(VNTERR_NO_PROBLEM);
  return f.run([&] {
    if (int st = prob_complete(e, p)) return st;
    if (!p->conflict) return int(VNTERR_NO_CONFLICT);
    vntlp *cp = nullptr;
    int sumrow = 0;
    int st = conflict_build_problem(e, p, &cp, &sumrow);
    // The sum row is added after the conflict's rows: merged first, so that
    // the writer's last row is that sum and not the conflict's last row.
    if (!st) st = prob_complete(e, cp);
    if (!st) st = rw_lp_write(e, cp, filename_str, RW_LP_OWN, sumrow);
    if (cp) VNTfreeprob(e, &cp);
    return st;
  });
}

}  // extern "C"
