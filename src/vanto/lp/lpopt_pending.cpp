// The entries the method dispatch reaches above the simplex loops (network,
// barrier: through their public names) and the QP dispatch VNTqpopt.
#include "lp/lpopt_pending.h"
#include "base/env.h"
#include "base/env_optentry.h"
#include "base/err.h"
#include "base/msg.h"
#include "lp/lpopt_conc.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qp/qp_presolve.h"
#include "qp/qp_simplex.h"
#include "quality/quality_sound.h"
#include "vanto/vanto_errors.h"

namespace {

int hybnet_entry(vntenv *env, vntlp *lp, int method) { return VNThybnetopt(env, lp, method); }
// The barrier with crossover lives above the simplex loops (barrier/).
int hybbar_entry(vntenv *env, vntlp *lp, int method) { return VNThybbaropt(env, lp, method); }
int primopt_entry(vntenv *env, vntlp *lp) { return VNTprimopt(env, lp); }
int dualopt_entry(vntenv *env, vntlp *lp) { return VNTdualopt(env, lp); }

}  // namespace

int lpopt_pending_hybnetopt(vntenv *env, vntlp *lp, int method) { return hybnet_entry(env, lp, method); }

int lpopt_pending_hybbaropt(vntenv *env, vntlp *lp, int method) { return hybbar_entry(env, lp, method); }

namespace {

bool has_q(const vntlp *lp) { return prob_is_valid(lp) && prob_is_qp(lp); }

// QP methods 0 and 4: the QP presolve (the separable form makes a
// non-diagonal Q diagonal), then VNThybbaropt on the presolved QP.
int qp_barrier_standin(vntenv *env, vntlp *lp, int method) {
  return has_q(lp) ? qp_barrier_presolved(env, lp, method) : hybbar_entry(env, lp, method);
}

// QP method 6: the concurrent optimizer with the barrier clone allowed.
int qp_concurrent(vntenv *env, vntlp *lp, int) { return conc_optimize_lp(env, lp, 1); }

}  // namespace

extern "C" int VNTqpopt(VNTENVptr env, VNTLPptr lp) {
  opt_method_entries e{};
  e.primopt = primopt_entry;
  e.dualopt = dualopt_entry;
  e.hybnetopt = hybnet_entry;
  e.hybbaropt = qp_barrier_standin;
  e.siftopt = VNTsiftopt;
  e.concurrent = qp_concurrent;
  return quality_sound_run(env, lp, [&] { return opt_dispatch(env, lp, 1, e); });
}
