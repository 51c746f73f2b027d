// VNTsiftopt: the sifting optimizer's entry. It decides the start (basis,
// start values or none), runs the sifting loop on the problem, repeats the
// run without scaling when the unscaled solution is not accurate enough, and
// keeps the sifting record on the problem for the next call. With presolve
// on, the reduced problem is sifted first and the user's problem is sifted
// once more from the unpresolved basis.
#include "base/env.h"
#include "base/env_optentry.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_timer.h"
#include "lp/lpopt_driver.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "lp/lpopt_sift.h"
#include "presolve/pre.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "quality/quality_sound.h"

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
  if (lp->status != VNT_STAT_OPTIMAL || env->gen->SCAIND == -1 || !lp->soln) return false;
  return lp->soln->infeas[INFEAS_DUAL] > env->gen->EPOPT || lp->soln->infeas[INFEAS_PRIMAL] > env->gen->EPRHS;
}

// The sifting counts of the run on the reduced problem, and how it ended.
struct presolved_sift {
  int64_t itcnt = 0, phase1cnt = 0;
  int outcome = -1;  // -1: no reduced problem was sifted
};

// Presolve, sifting of the reduced problem and unpresolve. Returns 0 to go
// on (the user's problem then holds the mapped basis when *kind is 2) or a
// status that ends the call; *done is set when nothing is left to sift.
int presolve_road(vntenv *env, vntlp *lp, double start, int *kind, presolved_sift *pr, bool *done) {
  genparams *g = env->gen;
  prob_unscale(env, lp);
  int st = lpopt_presolve_call(env, lp, 5, g->SIFTDISPLAY != 0, start);
  if (st) return st;
  presolvestate *ps = lp->presolve;
  if (!ps) return 0;  // nothing was reduced
  const bool dual = ps->dual_mode == 1;
  int rstat = 0, rpfeas = 0, rdfeas = 0;
  if (vntlp *red = ps->reduced) {
    int cst = 0;
    if (siftstate *rs = sift_create_state(env, red, *kind, &cst)) {
      st = run_once(env, rs, *kind, start, 0, 0);
      pr->outcome = rs->outcome;
      pr->itcnt = rs->itcnt;
      pr->phase1cnt = rs->phase1cnt;
      sift_free_state(&rs);
      if (st) return st;
    }
    rstat = red->status;
    if (red->soln) {
      rpfeas = red->soln->pfeas;
      rdfeas = red->soln->dfeas;
    }
    if (!prob_has_basis(red)) {
      // No basis to map back: the user's problem is sifted from nothing.
      pre_free_presolve(env, lp);
      prob_free_soln(lp);
      return 0;
    }
  }
  prob_invalidate(env, lp, CHANGE_SIFT);
  if (pre_unpresolve(env, lp, 0) != 0) {
    pre_free_presolve(env, lp);
    return 0;
  }
  g->ADVIND = 1;
  *kind = 2;
  if (lpsoln *so = lp->soln) {
    so->siftitcnt = pr->itcnt;
    so->siftphase1cnt = pr->phase1cnt;
    so->pfeas = dual ? rdfeas : rpfeas;
    so->dfeas = dual ? rpfeas : rdfeas;
  }
  if (dual && (rstat == VNT_STAT_UNBOUNDED || rstat == VNT_STAT_INFEASIBLE)) rstat = dual_pair_status(rstat);
  lp->status = rstat;
  if (pr->outcome != SIFT_STOP) return 0;
  // A limit stopped the reduced problem: the unpresolved basis is only
  // evaluated by a primal pass that stops at its first limit check.
  double markowitz = lpopt_start_markowitz(env);
  int resolve_once = 1;
  spx_loop_args args;
  args.kind = g->PPRIIND;
  args.starttime = start;
  args.markowitz = &markowitz;
  args.abort = 1;
  args.resolve_once = &resolve_once;
  st = lpopt_primal_simplex_loop(env, lp, args);
  if (lpsoln *so = lp->soln) {
    so->siftitcnt = pr->itcnt;
    so->siftphase1cnt = pr->phase1cnt;
  }
  lp->status = rstat;
  *done = true;
  return st;
}

int siftopt_core(vntenv *env, vntlp *lp);

// The entry reports its own failure once; a failure that reached it
// reported travels negated. Presolve outcome codes become statuses.
int siftopt_work(vntenv *env, void *problem, void *) {
  vntlp *lp = static_cast<vntlp *>(problem);
  const int st = siftopt_core(env, lp);
  return st > 0 ? -lpopt_close_failure(env, lp, st) : st;
}

int siftopt_core(vntenv *env, vntlp *lp) {
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  const uint64_t seed = util_get_seed(env);
  util_reset_seed(env);
  sift_keep<int32_t> advind(env->gen->ADVIND), quiet(env->gen->PRESOLVE_MESSAGES);
  if (env->gen->SIFTDISPLAY == 0) env->gen->PRESOLVE_MESSAGES = 0;
  const double start = util_time(env);
  int st = 0;
  if (prob_is_qp(lp)) {
    st = VNTERR_NOT_FOR_QP;  // no quadratic optimizer to hand the problem to
  } else if ((st = prob_complete(env, lp)) == 0) {
    if (prob_is_mip(lp)) st = VNTERR_NOT_FOR_MIP;
    if (prob_is_qcp(lp)) st = VNTERR_NOT_FOR_QCP;
    if (!st) st = prob_check_solvable(env, lp);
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
  // A presolve record left by an earlier solve is not reused. Presolve runs
  // unless a start of the user's problem is to be used.
  if (lp->presolve) pre_free_presolve(env, lp);
  presolved_sift pr;
  if (env->gen->PREIND != 0 && (env->gen->ADVIND == 0 || !(prob_has_basis(lp) || prob_has_start_x(lp)))) {
    bool done = false;
    st = presolve_road(env, lp, start, &kind, &pr, &done);
    if (st || done) {
      if (lp->presolve && lp->presolve->keep_mode == 0) pre_free_presolve(env, lp);
      util_set_seed(env, seed);
      return st;
    }
  }
  siftstate *s = take_state(env, lp, kind, &st);
  if (!s) {
    util_set_seed(env, seed);
    return st ? st : VNTERR_NO_MEMORY;
  }
  st = run_once(env, s, kind, start, pr.itcnt, pr.phase1cnt);
  if (lp->presolve && lp->presolve->keep_mode == 0) pre_free_presolve(env, lp);
  if (st == 0 && needs_unscaled_rerun(env, lp)) {
    // Once more on the unscaled problem, from a fresh record.
    sift_keep<int32_t> noscale(env->gen->SCAIND, -1);
    sift_free_state(&s);
    s = sift_create_state(env, lp, kind, &st);
    if (s)
      st = run_once(env, s, kind, start, lp->soln ? lp->soln->siftitcnt : 0, lp->soln ? lp->soln->siftphase1cnt : 0);
    if (st == 0) sift_free_state(&s);
  }
  lp->sift = s;
  util_set_seed(env, seed);
  return st;
}

}  // namespace

extern "C" int VNTsiftopt(VNTENVptr env, VNTLPptr lp) {
  return quality_sound_run(env, lp, [&] { return opt_entry_run(env, lp, OPT_SIFTOPT, siftopt_work, nullptr); });
}
