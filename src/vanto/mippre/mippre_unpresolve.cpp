// MIP unpresolve of an incumbent: the reduced problem's incumbent (or, when
// presolve removed everything, the one point presolve left) mapped back to
// the original problem and offered to its incumbent store. A problem solved
// by presolve alone becomes a search solved before any node, unless a lazy
// constraint or the cutoff rules the point out.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "genc/mipext_cuts.h"
#include "genc/mipext_lazy.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_state.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_values.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"

namespace {

// Minimisation value of lp for a minimisation value of red.
double to_original(const vntlp *red, const vntlp *lp, double v) {
  if (std::fabs(v) >= 1e75 || std::isnan(v)) return v;
  return v * double(red->lpdata->objsen) * double(lp->lpdata->objsen);
}

}  // namespace

void mippre_copy_search_results(const vntlp *red, vntlp *lp) {
  if (!red || !red->mip || !red->mip->state || !lp->mip || !lp->mip->state) return;
  mipstate *ls = lp->mip->state;
  const mipstate *rs = red->mip->state;
  ls->nodes = rs->nodes;
  ls->nodescreated = rs->nodescreated;
  ls->nodesleft = rs->nodesleft;
  ls->itcnt = rs->itcnt;
  ls->sbitcnt = rs->sbitcnt;
  ls->rootnfrac = rs->rootnfrac;
  // The cuts of the reduced problem's search answer VNTgetnumcuts.
  for (int t = 0; t < MIP_NUM_CUTTYPES; ++t) ls->cutsapplied[t] = rs->cutsapplied[t];
  ls->rootcutrounds = rs->rootcutrounds;
  // The timing summary and the profile of the search.
  mip_runrecord_copy_times(&ls->runrec, &rs->runrec);
  // The node relaxations the reduced MIQCP's root chose.
  ls->miqcpstrat = rs->miqcpstrat;
  ls->miqcpdecided = rs->miqcpdecided;
  ls->rootobj = to_original(red, lp, rs->rootobj);
  ls->rootobj2 = to_original(red, lp, rs->rootobj2);
  // The reduced search's bound, raised to the one earlier passes carried
  // into it.
  if (ls->bestbd && rs->bestbd)
    mip_bestbound_fill(ls->bestbd, to_original(red, lp, mip_state_tracked_bound(rs, mip_bestbound_min(rs->bestbd))));
}

int mippre_unpresolve_incumbent(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  if (!ps) return VNTERR_PRESLV_NO_PROB;
  vntlp *red = ps->reduced;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  const bool quiet = ps->internal_copy != 0;
  std::vector<double> x;
  bool have_x = false;
  if (red) {
    // The reduced incumbent's values over all its columns.
    const int32_t rn = red->lpdata->ncolsext;
    if (mip_problem_has_incumbent(red) && rn > 0 && prob_hooks_get().mip_incumbent_values) {
      std::vector<double> rx(static_cast<size_t>(rn));
      double robj = 0;
      if (prob_hooks_get().mip_incumbent_values(env, red, &robj, rx.data(), 0, rn - 1) == 0) {
        x.assign(size_t(n > 0 ? n : 1), 0.0);
        if (int st = pre_uncrush_x(env, lp, x.data(), rx.data(), n)) return st;
        have_x = true;
      }
    }
  } else {
    x.assign(size_t(n > 0 ? n : 1), 0.0);
    if (int st = pre_uncrush_x(env, lp, x.data(), nullptr, n)) return st;
    have_x = true;
  }
  const double v = have_x ? pre_objective_from_x(lp, x.data(), env_clock(env)) : 0.0;
  const double sense = d->objsen < 0 ? -1.0 : 1.0;
  int st = 0;
  if (!lp->mip && (st = mipdata_create(env, lp)) != 0) return st;
  if (!lp->mip->state && (st = mipdata_state_reset(env, lp, nullptr)) != 0) return st;
  mipstate *state = lp->mip->state;
  const bool had_incumbent = mip_problem_has_incumbent(lp);
  uint64_t work = 1;
  if (!red) {
    double viol = 0;
    char rel = ' ';
    const usercutset *lazy = d->lazycons;
    const int64_t i = mipext_lazy_set_violated(env, lazy, x.data(), &viol);
    if (i >= 0) {
      const char s = lazy->sense[i];
      rel = s == 'L' ? '<' : s == 'G' ? '>' : ' ';
      if (s == 'G') viol = -viol;
    }
    if (i >= 0 && !had_incumbent) {
      if (env->gen->PRESOLVE_MESSAGES && !quiet)
        msg_print(env->resch, "Infeasibile due to lazy constraint %lld: %g %c= 0.\n", static_cast<long long>(i), viol,
                  rel);
      env_charge(env, work);
      return VNTERR_PRESLV_INF;
    }
    if (i < 0 && !had_incumbent && !(mip_incumbent_cutoff(state->incumbent) > sense * v)) {
      env_charge(env, work);
      return VNTERR_PRESLV_INF;
    }
    if (i >= 0) have_x = false;  // an incumbent exists: the step goes on without this point
  }
  if (have_x) {
    mipoffer o{};
    o.lp = lp;
    o.obj = sense * v;
    o.x = x.data();
    int accepted = 0;
    if ((st = mip_incumbent_offer(state->incumbent, env, o, &accepted)) != 0) return st;
    mip_incumbent_take_slot(state->incumbent, env, 0, nullptr);
  }
  if (red) {
    // The results of the reduced search.
    mippre_copy_search_results(red, lp);
  } else {
    // Presolve alone solved the problem: a search solved before any node,
    // its root value the point's and its best bound the incumbent's.
    if (have_x) state->rootobj = state->rootobj2 = sense * v;
    state->nodes = state->nodescreated = state->nodesleft = 0;
    state->itcnt = state->sbitcnt = 0;
    state->rootnfrac = 0;
    if (state->bestbd) mip_bestbound_fill(state->bestbd, mip_incumbent_objective(state->incumbent));
    if (auto *log = static_cast<nodeloghandle *>(state->nodelog)) mip_nodelog_reset_counts(log);
  }
  env_charge(env, work);
  return 0;
}
