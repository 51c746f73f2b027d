// Start basis selection: keep the basis of the last simplex solve, build one
// from the statuses of the basis record (completing or trimming it) or from
// the start values, else the crash basis of the method, else the slack
// basis.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "lp/lpopt_crash.h"
#include "lp/lpopt_cross.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_starts.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"
#include "simplex/spx_advbasis.h"

namespace {

bool simplex_method(int method) { return method == 1 || method == 2 || method == 8 || method == 9 || method == 10; }

// Advanced basis from the statuses of the basis record; the Markowitz
// threshold the build settled on is kept for the run when the statuses
// described a clean basis. *clean: the statuses named exactly m basic
// variables (a basic 'E' row by its artificial column, numbered after the
// slacks in the order of the rows; in a problem of the MIP search none
// artificial) and the factorization kept them all. The build's status: 0
// when built.
int advanced_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart, bool *clean) {
  spx_advbasis_args args;
  if (lp->work) args.markowitz = lp->work->tol;
  args.primal = lp->soln->method == 1;
  *clean = false;
  const int st = lpopt_build_advanced_basis(env, lp, status, head, artrow, nart, &args);
  if (st) {
    *nart = 0;
    return st;
  }
  if (lp->work) lp->work->tol = args.markowitz;
  // Starting on the build's factor leaves a user's LP with the same pivots
  // but moves the node LPs of the MIP search (air04 on one thread: 677 to
  // 1119 nodes), whose start bases hold artificial columns for most rows:
  // those factor the basis again.
  *clean = !args.flawed && !args.repaired && !args.completed && (*nart == 0 || !prob_serves_mip_search(lp));
  return 0;
}

void slack_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, ns = d->ncolsext;
  for (int j = 0; j < ns; ++j) status[j] = prob_default_status(d->lb[j], d->ub[j]);
  int k = ns;
  int covered = 0;
  for (int i = 0; i < m; ++i) {
    head[i] = 0;
    if (d->sense[i] != 'E' && d->sense[i] != 'R') {
      head[i] = k;
      status[k++] = VSTAT_BASIC;
      ++covered;
    }
  }
  uint64_t work = uint64_t(ns) + 3 * uint64_t(m) + 2;
  if (covered < m) {
    *nart = 0;
    for (int i = 0; i < m; ++i) {
      if (d->sense[i] != 'E' && d->sense[i] != 'R') continue;
      artrow[*nart] = i;
      const int j = d->ncolsslack + *nart;
      ++*nart;
      head[i] = j;
      status[j] = VSTAT_BASIC;
    }
    work += 3 * uint64_t(m) + 1;
  }
  env_charge(env, work);
}

}  // namespace

void lpopt_build_start_basis(vntenv *env, vntlp *lp, int *status, int *head, int advanced, int32_t *artrow,
                             int32_t *nart, bool crash, bool *factored) {
  const int32_t saved = env->gen->LU_BASIS_SORT;
  env->gen->LU_BASIS_SORT = -1;
  if (factored) *factored = false;
  lpsoln *s = lp->soln;
  const bool had_solution = s->available && simplex_method(s->method);
  if (had_solution) s->available = 0;
  if (!(had_solution && advanced)) {
    if (s->sbcols) s->sbcols->count = 0;
    if (s->sbrows) s->sbrows->count = 0;
    // Artificial columns of an earlier run in the slack list: the factor
    // built here would not be the one of the run's column numbering.
    const bool no_artificials = lp->lpdata->ncolsused == lp->lpdata->ncolsslack;
    bool clean = false;
    const int recst = advanced && lp->basis && lp->basis->cstat && lp->basis->rstat
                          ? advanced_basis(env, lp, status, head, artrow, nart, &clean)
                          : ERR_NOT_BUILT;
    const bool from_record = recst == 0;
    if (factored) *factored = from_record && clean && no_artificials;
    // A factorization of the record's basis ended by a limit, an abort
    // request or the signal of the task (a strong-branching trial of the
    // auxiliary root search when the root stops it): every other start
    // would factor into the same stop. The slack basis stands, and the run
    // ends with the stop at its first check.
    bool stopped = abort_is_stop_or_signal(recst);
    // Start values: the superbasis of the method (and the crossover when
    // primal and dual values are both there without statuses).
    const int valst = !from_record && !stopped && advanced && lp->basis && (s->method == 1 || s->method == 2)
                          ? cross_crossover(env, lp, s->method, status, head, artrow, nart)
                          : ERR_NOT_BUILT;
    const bool from_values = valst == 0;
    stopped = stopped || abort_is_stop_or_signal(valst);
    // Without a basis or start values each simplex starts from its own crash
    // basis; with `crash` false (the re-solve from the slack basis) none is
    // tried.
    const bool try_crash = crash && !from_record && !from_values && !stopped;
    const bool crashed = try_crash &&
                         ((s->method == 1 &&
                           lpopt_build_primal_crash_basis(env, lp, status, head, artrow, nart) == 0) ||
                          (s->method == 2 && lpopt_build_dual_crash_basis(env, lp, status, head, artrow, nart) == 0));
    if (!from_record && !from_values && !crashed) slack_basis(env, lp, status, head, artrow, nart);
  }
  env->gen->LU_BASIS_SORT = saved;
}
