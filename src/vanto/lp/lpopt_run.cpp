// The shared part of the simplex runs' working context.
#include "lp/lpopt_run.h"

#include "base/env.h"
#include "lp/lpopt_dual.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"

void lpopt_run_bind(lpopt_run &r, vntenv *env, vntlp *lp) {
  r.env = env;
  r.lp = lp;
  r.d = lp->lpdata;
  r.s = lp->soln;
  r.clock = env_clock(env);
  r.m = r.d->nrows;
  // Only the sign counts: -3 gives -1.0, while 0 and 2 both give 1.0.
  r.objsen = r.d->objsen < 0 ? -1.0 : 1.0;
}

void lpopt_run_take_counts(lpopt_run &r, const spx_loop_args &args) {
  r.itcnt = args.itcnt;
  r.phase1cnt = args.phase1cnt;
  r.itcnt2 = args.itcnt2;
}

void lpopt_run_store_counts(const lpopt_run &r, int method) {
  lpsoln *s = r.s;
  s->method = method;
  // Assigned, not added: the counters already include what lpopt_run_take_counts loaded, so 40
  // carried in and 10 counted since are stored as 50.
  s->itcnt = r.itcnt;
  s->phase1cnt = r.phase1cnt;
  s->itcnt2 = r.itcnt2;
}
