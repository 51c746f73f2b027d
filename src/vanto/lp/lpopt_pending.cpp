// The optimizer entries whose optimizers are not built yet, as the method
// dispatch reaches them: each refuses the run with VNTERR_BAD_METHOD after
// one line on the error channel that names the optimizer; the problem is
// left as it was. The barrier entry is reached through its public name.
#include "base/env.h"
#include "base/env_optentry.h"
#include "base/err.h"
#include "base/msg.h"
#include "lp/lpopt_pending.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qp/qp_presolve.h"
#include "qp/qp_simplex.h"
#include "vanto/vanto_errors.h"

namespace {

// A missing problem is refused as the optimizers refuse it (reported here,
// as a driver reports its failures); any other run gets the one line.
int refuse(vntenv *env, const vntlp *lp, const char *text) {
  if (!prob_is_valid(lp)) {
    int st = VNTERR_NO_PROBLEM;
    err_report(env, &st);
    return st;
  }
  if (env && text) msg_print(env->errch, "%s", text);
  return VNTERR_BAD_METHOD;
}

int hybnet_entry(vntenv *env, vntlp *lp, int method) { return VNThybnetopt(env, lp, method); }
// The barrier with crossover lives above the simplex loops (barrier/).
int hybbar_entry(vntenv *env, vntlp *lp, int method) { return VNThybbaropt(env, lp, method); }
int primopt_entry(vntenv *env, vntlp *lp) { return VNTprimopt(env, lp); }
int dualopt_entry(vntenv *env, vntlp *lp) { return VNTdualopt(env, lp); }

}  // namespace

int lpopt_pending_hybnetopt(vntenv *env, vntlp *lp, int method) { return hybnet_entry(env, lp, method); }

int lpopt_pending_hybbaropt(vntenv *env, vntlp *lp, int method) { return hybbar_entry(env, lp, method); }

int lpopt_pending_concurrent(vntenv *env, vntlp *lp, int) {
  // The dispatcher has checked the handles; the concurrent optimizer reports
  // its own status, so this line is the only one.
  return refuse(env, lp, "VNTlpopt: the concurrent optimizer is not available.\n");
}

namespace {

bool has_q(const vntlp *lp) { return prob_is_valid(lp) && prob_is_qp(lp); }

// QP methods 0 and 4: the QP presolve (the separable form makes a
// non-diagonal Q diagonal), then VNThybbaropt on the presolved QP.
int qp_barrier_standin(vntenv *env, vntlp *lp, int method) {
  return has_q(lp) ? qp_barrier_presolved(env, lp, method) : hybbar_entry(env, lp, method);
}

// Stand-in until the concurrent optimizer exists: QP method 6 runs the QP
// dual simplex.
int qp_concurrent_standin(vntenv *env, vntlp *lp, int flag) {
  return has_q(lp) ? VNTdualopt(env, lp) : lpopt_pending_concurrent(env, lp, flag);
}

}  // namespace

extern "C" int VNTqpopt(VNTENVptr env, VNTLPptr lp) {
  opt_method_entries e{};
  e.primopt = primopt_entry;
  e.dualopt = dualopt_entry;
  e.hybnetopt = hybnet_entry;
  e.hybbaropt = qp_barrier_standin;
  e.siftopt = VNTsiftopt;
  e.concurrent = qp_concurrent_standin;
  return opt_dispatch(env, lp, 1, e);
}
