// Problem-type changes (VNTchgprobtype): a transition table from the target
// type and the current type to a list of steps.
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/msg.h"
#include "base/param.h"
#include "genc/genc_probtype.h"
#include "mip/mip_ctype.h"
#include "mip/mip_data.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

enum step : uint8_t {
  END = 0,
  DROP_MIP,       // drop the MIP data ("Freeing MIP data.\n")
  DROP_Q,         // drop the quadratic objective ("Freeing QP data.\n")
  DROP_QC,        // drop the quadratic constraints ("Freeing QCONSTR data.\n")
  TYPE_CHANGED,   // invalidation CHANGE_PROB_TYPE
  BASIS_DROPPED,  // invalidation CHANGE_PROB_TYPE_BASIS
  BASIS_IF_QP,    // CHANGE_PROB_TYPE_BASIS when the current type is 5, 7 or 8
  ENSURE_CTYPE,   // all-'C' type array when missing
  ENSURE_Q,       // all-zero quadratic objective when missing
  ENSURE_QC,      // empty quadratic-constraint store when missing
  FREE_FIXED,     // free the fixed problem
  BUILD_FIXED,    // build the fixed problem at the incumbent
  UPDATE_TYPE,    // recompute the type from the parts
};

// One row: the target type, the current types it applies to (a bit per
// type code; 0 = any current type not matched by an earlier row of the same
// target), and either an error or the steps in order.
struct transition {
  int target;
  unsigned from;
  int error;
  step steps[7];
};

constexpr unsigned bit(int t) { return 1u << t; }

constexpr transition k_transitions[] = {
    {0, 0, 0, {DROP_MIP, DROP_Q, DROP_QC, TYPE_CHANGED, BASIS_IF_QP, UPDATE_TYPE}},
    {1, bit(1) | bit(3), 0, {FREE_FIXED, UPDATE_TYPE}},
    {1, 0, 0, {BASIS_IF_QP, DROP_Q, DROP_QC, TYPE_CHANGED, ENSURE_CTYPE, UPDATE_TYPE}},
    {3, bit(1) | bit(3), 0, {BUILD_FIXED}},
    {3, 0, VNTERR_NOT_MILPCLASS, {}},
    {5, 0, 0, {DROP_MIP, DROP_QC, TYPE_CHANGED, BASIS_DROPPED, ENSURE_Q, UPDATE_TYPE}},
    {7, bit(7) | bit(8), 0, {FREE_FIXED, UPDATE_TYPE}},
    {7, 0, 0, {BASIS_IF_QP, DROP_QC, TYPE_CHANGED, ENSURE_CTYPE, ENSURE_Q, UPDATE_TYPE}},
    {8, bit(7) | bit(8), 0, {BUILD_FIXED}},
    {8, 0, VNTERR_NOT_MIQPCLASS, {}},
    {10, 0, 0, {DROP_MIP, ENSURE_QC, UPDATE_TYPE, TYPE_CHANGED, BASIS_DROPPED}},
    {11, bit(11) | bit(13), 0, {FREE_FIXED, UPDATE_TYPE}},
    {11, 0, 0, {BASIS_IF_QP, TYPE_CHANGED, ENSURE_CTYPE, ENSURE_QC, UPDATE_TYPE}},
    {13, bit(11) | bit(13), 0, {BUILD_FIXED}},
    {13, 0, 9019, {}},
};

const transition *find_transition(int target, int current) {
  for (const transition &t : k_transitions)
    if (t.target == target && (t.from == 0 || (current >= 0 && current < 32 && (t.from & bit(current))))) return &t;
  return nullptr;  // refused target: 1022
}

bool old_qp_family(int type) { return type == 5 || type == 7 || type == 8; }

int run_step(vntenv *env, vntlp *lp, step s, int oldtype, const double *x) {
  const bool verbose = param_get_intval(env, VNT_PARAM_DATACHECK) != 0;
  const prob_hooks &h = prob_hooks_get();
  switch (s) {
    case DROP_MIP:
      if (lp->lpdata->ctype || lp->mip) {
        if (verbose) msg_print(env->warnch, "Freeing MIP data.\n");
        mip_drop_mip(env, lp);
      }
      return 0;
    case DROP_Q:
      if (lp->qp) {
        if (verbose) msg_print(env->warnch, "Freeing QP data.\n");
        prob_ext_free(env, lp, PEXT_qp);
        prob_ext_free(env, lp, PEXT_qpobjscale);
      }
      return 0;
    case DROP_QC:
      if (lp->qc) {
        if (verbose) msg_print(env->warnch, "Freeing QCONSTR data.\n");
        prob_ext_free(env, lp, PEXT_qc);
      }
      return 0;
    case TYPE_CHANGED: prob_invalidate(env, lp, CHANGE_PROB_TYPE); return 0;
    case BASIS_DROPPED: prob_invalidate(env, lp, CHANGE_PROB_TYPE_BASIS); return 0;
    case BASIS_IF_QP:
      if (old_qp_family(oldtype)) prob_invalidate(env, lp, CHANGE_PROB_TYPE_BASIS);
      return 0;
    case ENSURE_CTYPE: return lp->lpdata->ctype ? 0 : mipdata_ctype_create(env, lp);
    case ENSURE_Q:
      if (lp->qp) return 0;
      return h.qp_ensure ? h.qp_ensure(env, lp) : VNTERR_BAD_PROB_TYPE;
    case ENSURE_QC:
      if (lp->qc) return 0;
      return h.qc_ensure ? h.qc_ensure(env, lp) : VNTERR_BAD_PROB_TYPE;
    case FREE_FIXED: prob_free_fixed_lp(env, lp); return 0;
    case BUILD_FIXED: return mip_build_fixed_problem(env, lp, x);
    case UPDATE_TYPE:
      prob_update_type(lp);
      // A quadratic-constraint store made by a change to a QC type keeps
      // that type while it is still empty.
      if (lp->qc && !(prob_type_class(lp->probtype) & PCLASS_QCON))
        lp->probtype = lp->lpdata->ctype ? PROBTYPE_MIQCP : PROBTYPE_QCP;
      return 0;
    case END: return 0;
  }
  return 0;
}

}  // namespace

void mip_drop_mip(vntenv *env, vntlp *lp) {
  prob_ext_free(env, lp, PEXT_presolve);
  prob_free_fixed_lp(env, lp);
  prob_free_companion(env, lp);
  mipdata_free(env, lp);
  mip_semicont_reset_lb(env, lp);
  mipdata_free_model_parts(env, lp);
}

int mip_chgprobtype_at(vntenv *env, vntlp *lp, int type, const double *x) {
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  const int old = lp->probtype;
  if (type == old && !(prob_type_class(type) & PCLASS_FIXED)) return 0;
  if (int st = prob_complete(env, lp)) return st;
  const transition *t = find_transition(type, old);
  if (!t) return VNTERR_BAD_PROB_TYPE;
  if (t->error) return t->error;
  for (step s : t->steps) {
    if (s == END) break;
    if (int st = run_step(env, lp, s, old, x)) return st;
  }
  return 0;
}

extern "C" {

int VNTchgprobtype(VNTCENVptr env, VNTLPptr lp, int type) {
  api_frame f(env);
  if (int st = f.check_prob_change(lp)) return f.ret(st);
  return f.run([&] { return mip_chgprobtype_at(const_cast<vntenv *>(env), lp, type, nullptr); });
}

}  // extern "C"
