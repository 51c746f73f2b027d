// VNTpreslvwrite: the reduced problem that presolve makes of a problem,
// written as a SAV file, with the objective offset presolve moved out of it
// (a user solving the file elsewhere adds the offset back).
//
// A presolve record the problem still holds for the current settings and
// method -1 is written as it stands and stays with the problem; otherwise
// presolve runs for the file alone and its record is freed afterwards.
#include <new>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qp/qp_presolve.h"
#include "vanto/vanto.h"

namespace {

// Writes the reduced problem of lp's record; the writer's status comes back
// negated (it has reported it). The offset is set once the writer ran.
int write_reduced(vntenv *env, vntlp *lp, const char *filename, double *offset) {
  vntlp *red = lp->presolve ? lp->presolve->reduced : nullptr;
  if (!red) return VNTERR_PRESLV_NO_PROB;
  // The file holds unscaled data; both problems stay unscaled.
  if (prob_is_scaled(red)) prob_unscale(env, red);
  if (prob_is_scaled(lp)) prob_unscale(env, lp);
  const int st = VNTsavwrite(env, red, filename);
  *offset = red->lpdata->objoffset;
  return -st;
}

// Presolve by problem type: a MIP through MIP presolve, a QP through the
// presolve of its QP method, everything else through LP presolve.
int presolve_for_file(vntenv *env, vntlp *lp) {
  // General constraints and semi-continuous columns: the reduced problem of
  // the linearised copy.
  int handled = 0;
  const int lst = mippre_presolve_linearized(env, lp, -1, &handled);
  if (handled) return lst;
  if (prob_is_mip(lp)) {
    if (prob_is_qp(lp) || prob_is_qcp(lp)) return VNTERR_NOT_FOR_MIP;
    return mippre_presolve(env, lp, 0);
  }
  if (prob_is_qcp(lp)) return pre_get_qcp_presolve() ? pre_get_qcp_presolve()(env, lp, -1) : VNTERR_NOT_FOR_QP;
  if (prob_is_qp(lp)) {
    const int m = env->gen->QPMETHOD;
    return m == 1 || m == 2 || m == 3 ? pre_presolve_lp(env, lp, m) : qp_presolve(env, lp);
  }
  return pre_presolve_lp(env, lp, -1);
}

int preslvwrite_body(vntenv *env, vntlp *lp, const char *filename, double *offset) {
  api_frame f(env);
  if (int st = f.check_prob_redirect(&lp)) return f.ret(st);
  if (!offset) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    *offset = 0;
    if (lp->presolve && pre_record_matches(env, lp, -1)) return write_reduced(env, lp, filename, offset);
    if (lp->presolve) pre_free_presolve(env, lp);
    // Presolve reads unscaled data; a scaled problem gets its scaling back
    // (matrix and start values) once the file is written.
    const bool scaled = prob_is_scaled(lp) != 0;
    if (scaled) prob_unscale(env, lp);
    int st = presolve_for_file(env, lp);
    if (st == 0) st = write_reduced(env, lp, filename, offset);
    if (lp->presolve) pre_free_presolve(env, lp);
    if (scaled) {
      if (int s2 = prob_apply_scaling(env, lp, lp->lpdata->scalemode); s2 && !st) st = s2;
    }
    return st;
  });
}

}  // namespace

extern "C" int VNTpreslvwrite(VNTENVptr env, VNTLPptr lp, const char *filename_str, double *objoff_p) {
  // From outside any parallel run the call is re-entered as the job of a
  // thread team, so that presolve's parallel steps have their team.
  if (!env_check_handles(env, nullptr) && env_is_outermost(env)) {
    struct job {
      vntlp *lp;
      const char *filename;
      double *offset;
    } j{lp, filename_str, objoff_p};
    auto fn = [](vntenv *e, void *data) -> int {
      job *a = static_cast<job *>(data);
      try {
        return preslvwrite_body(e, a->lp, a->filename, a->offset);
      } catch (const std::bad_alloc &) {
        return VNTERR_NO_MEMORY;
      } catch (...) {
        return VNTERR_BAD_ARGUMENT;
      }
    };
    return thr_run_team(env, &j, fn, VNTEgetmaxthreads(env), thr_deterministic(env), 0);
  }
  return preslvwrite_body(env, lp, filename_str, objoff_p);
}
