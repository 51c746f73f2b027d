// Handle and problem-class predicates.
#include "problem/prob_predicates.h"

#include <initializer_list>

#include "base/env.h"
#include "base/env_handles.h"
#include "base/err.h"
#include "base/param.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"

namespace {
// Class bits by type code; one row per code 0..13.
constexpr unsigned k_type_class[] = {
    /* 0 LP        */ 0,
    /* 1 MILP      */ PCLASS_MIP | PCLASS_MILP,
    /* 2           */ 0,
    /* 3 FIXEDMILP */ PCLASS_FIXED | PCLASS_MILP,
    /* 4 NODELP    */ PCLASS_NODE,
    /* 5 QP        */ PCLASS_QOBJ,
    /* 6           */ 0,
    /* 7 MIQP      */ PCLASS_MIP | PCLASS_QOBJ | PCLASS_MIQP,
    /* 8 FIXEDMIQP */ PCLASS_QOBJ | PCLASS_FIXED | PCLASS_MIQP,
    /* 9 NODEQP    */ PCLASS_QOBJ | PCLASS_NODE,
    /* 10 QCP      */ PCLASS_QCON,
    /* 11 MIQCP    */ PCLASS_MIP | PCLASS_QCON | PCLASS_MIQCP,
    /* 12 NODEQCP  */ PCLASS_QCON | PCLASS_NODE,
    /* 13 FIXED MIQCP */ PCLASS_QCON | PCLASS_FIXED | PCLASS_MIQCP,
};
// Taken from the table, so the range test in prob_type_class follows when a row is added.
constexpr int k_ntypes = int(sizeof(k_type_class) / sizeof(k_type_class[0]));

// One matching bit is enough. Validity is tested first, so the type of a dead handle is never
// read.
bool has_class(const vntlp *lp, unsigned bits) {
  return prob_is_valid(lp) && (prob_type_class(lp->probtype) & bits) != 0;
}

// An invalid problem gives false too, so callers that negate the result test validity themselves.
bool status_in(const vntlp *lp, std::initializer_list<int> codes) {
  if (!prob_is_valid(lp)) return false;
  for (int c : codes)
    if (lp->status == c) return true;
  return false;
}
}  // namespace

// A plain LP also gives 0, so 0 does not prove that the code is unknown.
unsigned prob_type_class(int type) { return (type >= 0 && type < k_ntypes) ? k_type_class[type] : 0u; }

const vntenv *prob_owner_env(const vntlp *lp) { return handle_live(lp, HANDLE_PROB) ? lp->env : nullptr; }

int prob_is_valid_env(const vntenv *env) { return env_handle_ok(env) ? 1 : 0; }

// The order matters: the registry is asked before any field of the record is read.
int prob_is_valid(const vntlp *lp) { return (handle_live(lp, HANDLE_PROB) && lp->lpdata && lp->self == lp) ? 1 : 0; }

int prob_is_mip(const vntlp *lp) { return has_class(lp, PCLASS_MIP); }
// An invalid handle gets the same error as a problem that is not a MIP.
int prob_check_mip(const vntlp *lp) { return prob_is_mip(lp) ? 0 : VNTERR_NOT_MIP; }
int prob_is_qp(const vntlp *lp) { return has_class(lp, PCLASS_QOBJ); }
int prob_is_qcp(const vntlp *lp) { return has_class(lp, PCLASS_QCON); }
// Not the plain opposite of "fixed": an invalid handle gives 0 here as well.
int prob_is_not_fixed(const vntlp *lp) { return prob_is_valid(lp) && !(prob_type_class(lp->probtype) & PCLASS_FIXED); }
int prob_is_milp_type(const vntlp *lp) { return has_class(lp, PCLASS_MILP); }
int prob_is_miqp_type(const vntlp *lp) { return has_class(lp, PCLASS_MIQP); }
int prob_is_miqcp_type(const vntlp *lp) { return has_class(lp, PCLASS_MIQCP); }
// Compares the exact type, because the class PCLASS_QOBJ also covers types 7, 8 and 9.
int prob_is_continuous_qp(const vntlp *lp) { return prob_is_valid(lp) && lp->probtype == PROBTYPE_QP; }
int prob_serves_mip_search(const vntlp *lp) {
  return prob_is_valid(lp) && (lp->lpdata->ctype || lp->mip || lp->nodelink || has_class(lp, PCLASS_NODE));
}

int prob_resolve_fixed(vntlp **lpp) {
  if (!lpp) return 0;
  // Follows one level only. The caller's handle is overwritten even if the result is then 0.
  if (has_class(*lpp, PCLASS_FIXED)) *lpp = (*lpp)->fixedlp;
  return prob_is_valid(*lpp);
}

int prob_status_is_unbounded(const vntlp *lp) { return status_in(lp, {2, 4, 21}); }
int prob_status_is_objlim(const vntlp *lp) { return status_in(lp, {12, 22}); }
int prob_status_is_abort_user(const vntlp *lp) { return status_in(lp, {13}); }
int prob_status_is_itlim(const vntlp *lp) { return status_in(lp, {10}); }
int prob_status_is_timelim(const vntlp *lp) { return status_in(lp, {11}); }
int prob_status_is_dettimelim(const vntlp *lp) { return status_in(lp, {25}); }
// Every other status counts as not final, including the -1 of a new problem.
int prob_status_not_final(const vntlp *lp) { return prob_is_valid(lp) && !status_in(lp, {1, 2, 3, 5}); }

int prob_status_optimal_like(const vntlp *lp, int flag) {
  if (!prob_is_valid(lp)) return 0;
  if (status_in(lp, {1, 5, 6, 20})) return 1;
  // With flag set, all statuses but 13, 11 and 25 count. Status 10 gives 0 without the flag and 1
  // with it; status 11 gives 0 both ways.
  return (flag && !status_in(lp, {13, 11, 25})) ? 1 : 0;
}

int prob_is_error_code(int code) { return is_error(code) ? 1 : 0; }

int prob_has_mip_info_callback(const vntenv *env) {
  if (!env || !env->mip) return 0;
  return env->mip->infocb.func || env->mip->mipcb.func ? 1 : 0;
}

int prob_has_user_callbacks(const vntenv *env) {
  // Both records must be present; if either is absent the answer is 0.
  if (!env || !env->gen || !env->mip) return 0;
  if (env->gen->lpcb.func || env->mip->mipcb.func) return 1;
  for (const param_cbslot &s : env->mip->controlcb)
    if (s.func) return 1;
  return 0;
}

int prob_has_mip_state(const vntlp *lp) {
  const prob_hooks &h = prob_hooks_get();
  // Without the hook no state can be reported, and the answer is 0.
  return prob_is_valid(lp) && h.mip_has_state && h.mip_has_state(lp) ? 1 : 0;
}
