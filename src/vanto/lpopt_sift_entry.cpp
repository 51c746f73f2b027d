// VNTsiftopt: the sifting optimizer's entry. It decides the start (basis,
// start values or none), runs the sifting loop on the problem, repeats the
// run without scaling when the unscaled solution is not accurate enough, and
// keeps the sifting record on the problem for the next call.
#include "env.h"
#include "err.h"
#include "lp.h"
#include "lpopt_sift.h"
#include "optentry.h"
#include "param.h"
#include "predicates.h"
#include "prob_cache.h"
#include "probrecords.h"
#include "timer.h"
#include "util.h"

namespace {

// A fresh record for lp, or the one the problem keeps; detached while it runs.
siftstate *take_state(vntenv *env, vntlp *lp, int kind, int *st) {
  siftstate *s = lp->sift;
  lp->sift = nullptr;
  if (!s) s = sift_create_state(env, lp, kind, st);
  return s;
}

int run_once(vntenv *env, siftstate *s, int kind, double start, int64_t it, int64_t it1) {
  s->startkind = kind;
  s->starttime = start;
  s->itcnt = it;
  s->phase1cnt = it1;
  return sift_run(s, env_clock(env));
}

// The unscaled solution of an optimal run is less accurate than the tolerances ask.
bool needs_unscaled_rerun(vntenv *env, const vntlp *lp) {
  if (lp->status != 1 || env->gen->SCAIND == -1 || !lp->soln) return false;
  return lp->soln->infeas[INFEAS_DUAL] > env->gen->EPOPT || lp->soln->infeas[INFEAS_PRIMAL] > env->gen->EPRHS;
}

int siftopt_core(vntenv *env, vntlp *lp);

// The entry reports its own failure once; a failure that reached it
// reported travels negated.
int siftopt_work(vntenv *env, void *problem, void *) {
  int st = siftopt_core(env, static_cast<vntlp *>(problem));
  if (st > 0) {
    err_report(env, &st);
    st = -st;
  }
  return st;
}

int siftopt_core(vntenv *env, vntlp *lp) {
  if (!prob_resolve_fixed(&lp)) return 1009;
  const uint64_t seed = util_get_seed(env);
  util_reset_seed(env);
  sift_keep<int32_t> advind(env->gen->ADVIND), quiet(env->gen->h1043);
  if (env->gen->SIFTDISPLAY == 0) env->gen->h1043 = 0;
  const double start = util_time(env);
  int st = 0;
  if (prob_is_qp(lp)) {
    st = 1018;  // no quadratic optimizer to hand the problem to
  } else if ((st = prob_complete(env, lp)) == 0) {
    if (prob_is_mip(lp)) st = 1017;
    if (prob_is_qcp(lp)) st = 1031;
  }
  if (st) {
    util_set_seed(env, seed);
    return st;
  }
  // Start kind: the problem's basis, its start values, or nothing.
  int kind = 0;
  if (env->gen->ADVIND == 0)
    sift_free_work(env, lp);
  else
    kind = prob_has_basis(lp) ? 2 : prob_has_basis_record(lp) ? 1 : 0;
  siftstate *s = take_state(env, lp, kind, &st);
  if (!s) {
    util_set_seed(env, seed);
    return st ? st : 1001;
  }
  st = run_once(env, s, kind, start, 0, 0);
  if (st == 0 && needs_unscaled_rerun(env, lp)) {
    // Once more on the unscaled problem, from a fresh record.
    sift_keep<int32_t> noscale(env->gen->SCAIND, -1);
    sift_free_state(&s);
    s = sift_create_state(env, lp, kind, &st);
    if (s) st = run_once(env, s, kind, start, lp->soln ? lp->soln->siftitcnt : 0, lp->soln ? lp->soln->siftphase1cnt : 0);
    if (st == 0) sift_free_state(&s);
  }
  lp->sift = s;
  util_set_seed(env, seed);
  return st;
}

}  // namespace

extern "C" int VNTsiftopt(VNTENVptr env, VNTLPptr lp) {
  return opt_entry_run(env, lp, OPT_SIFTOPT, siftopt_work, nullptr);
}
