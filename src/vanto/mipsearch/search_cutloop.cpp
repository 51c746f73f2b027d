// The root cut loop: rounds of separation, selection and re-solve of the
// root LP until the bound stalls, the round limit is reached or a round
// keeps no cut; then the families meant for the root only are switched off
// for the tree.
//
// When the tree after the root will run on several workers, a round makes
// progress only when it also raises the bound by a share of what the
// rounds raised it so far that grows with the workers: the rounds run on
// the main thread alone, the tree on all of them.
//
// From the second round on, reduced-cost fixing on each round's LP tightens
// the global bounds against the cutoff and records the thresholds of later
// fixings.
//
// After each round that kept cuts, the root's node-log line (display level
// 2 and above, first root of the search only) shows the bound the cuts
// reached; between rounds the periodic heuristics run on the round's LP, so
// that an incumbent found early gives reduced-cost fixing and the stop
// tests of the later rounds a cutoff to work with.
//
// The user's heuristic callback runs on each round's LP too.
//
// Under the automatic restart mode the loop checks between its rounds
// whether a restart is worth doing already (more than a quarter of the
// columns fixed): it then ends at once, the slack cuts left in the LP, and
// the rounds it would still run are left to the presolved problem.
#include "mipsearch/search_cutloop.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/param.h"
#include "cuts/cut_family.h"
#include "cuts/cut_lp.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_strengthen.h"
#include "genc/mipext_lazy.h"
#include "heur/heur_periodic.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_cutloop.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_nodeoutcome.h"
#include "mip/mip_pool.h"
#include "mip/mip_rcfix.h"
#include "mip/mip_road.h"
#include "mip/mip_rootsync.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_slackround.h"
#include "mip/mip_sos.h"
#include "mip/mip_sosbranch.h"
#include "mip/mip_state.h"
#include "mip/mip_tree.h"
#include "mip/mip_usercb.h"
#include "mippre/mippre_probing.h"
#include "mipsearch/search_separate.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

constexpr int64_t kUnlimited = 9223372036800000000LL;
constexpr double kNone = 1e75;
// Values of SOS members at most this far from zero count as zero.
constexpr double kSosZero = 1e-9;

}  // namespace

bool cut_root_select_limits(int setting, int64_t m0, int64_t z0, int64_t m, int64_t n, int64_t z,
                            cutselectlimits *lim) {
  if (setting < 0) return false;
  const double len = 100.0 * double(z0) / double(std::max<int64_t>(1, m0)) + double(n) / 5.0 + 100.0;
  lim->maxcuts = int32_t(std::min<int64_t>(m / 4 + 100, 2100000000));
  lim->maxlength = len >= 2100000000.0 ? 2100000000 : int32_t(len);
  if (setting <= 1) {
    lim->maxnz = kUnlimited;
    lim->minviolratio = 0.001;
    lim->minefficacy = 0.001;
    lim->minortho = 0.1;
  } else {
    lim->maxnz = z / 2 + 10000;
    lim->minviolratio = 0.005000000000000001;
    lim->minefficacy = 0.01;
    lim->minortho = 0.5;
  }
  return true;
}

double cut_root_progress_threshold(double prev, double bound, int64_t k, int32_t restarts, double restartbound) {
  const int64_t m = restarts == 0 ? k : std::max<int64_t>(0, k - 10);
  double t = (std::fabs(prev) + 1.0 + std::fabs(bound)) * 5e-6 * double(m) + 1e-10;
  if (restartbound > prev) t = std::max(t, 0.1 * (restartbound - prev));
  return t;
}

double cut_root_thread_threshold(double t, double b0, double b, int32_t treethreads) {
  const int32_t beside = std::clamp(treethreads - 1, 0, 7);
  if (beside == 0 || !(b > b0)) return t;
  return std::max(t, 0.001 * double(beside) * (b - b0));
}

int64_t cut_root_round_limit(int64_t cutpass, int emphasis) {
  if (cutpass != 0) return cutpass;
  return emphasis == 1 ? 3 : kUnlimited;
}

int64_t cut_root_frac_budget(int32_t fracsw, int64_t fracpass, int64_t rows, int64_t cols, bool contorint) {
  const bool tall = 10 * rows > cols;
  switch (fracsw) {
    case -1: return 0;
    case 1: return 2;
    case 2: return tall ? 10 : 2;
    default:
      if (fracpass != 0) return fracpass;
      return tall || contorint ? 2 : 0;
  }
}

int64_t cut_root_disj_budget(int32_t disjsw) {
  switch (disjsw) {
    case 1: return 1;
    case 2: return 2;
    default: return disjsw > 2 ? 5 : 0;
  }
}

void cut_root_stall_step(cutloopstage *g, bool progress, bool noiterations, int64_t stalllimit, bool objdisj,
                         int64_t frac0, int64_t disj0) {
  if (noiterations) g->stalls = kUnlimited;
  if (progress && !noiterations) return;
  if (g->stalls < kUnlimited) ++g->stalls;
  if (g->stalls < stalllimit) return;
  if (g->finalstage) {
    // No separation any more.
    g->flags = 0;
    g->frac = g->disj = 0;
    return;
  }
  g->frac = frac0;
  g->disj = disj0;
  if (objdisj) {
    g->flags |= CUTSEP_OBJDISJ;
    g->stalls = 0;
  }
  g->finalstage = true;
}

namespace {

// What one call of the loop works on.
struct rootloop {
  vntenv *env;
  vntlp *lp;
  vntlp *nodelp;
  mipdata *mip;
  mipstate *state;
  mipsearchctx *ctx;
  cutpool *pool;
  const char *ctype;
  int32_t catchup = 0;
  double z = 0;  // LP bound
  int outcome = MIP_OUT_NONE;
  bool solved = false;    // the node LP has a solution
  bool lastcall = false;  // the cut callback ran after the last round
  bool restart = false;   // the loop ended for a restart
};

double cutoff_of(const mipstate *s) { return s->incumbent ? mip_cutoff(s->incumbent) : kNone; }
bool has_incumbent(const mipstate *s) { return s->incumbent && mip_incumbent_exists(s->incumbent); }

int64_t lp_nonzeros(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  int64_t nz = 0;
  for (int32_t j = 0; j < d->ncols; ++j) nz += d->matcnt[j];
  return nz;
}

// Global bounds into the node LP, solve, classify. Returns 0, a MIP status
// of the solve (limits, abort) or an error code. The solve is given no
// column types: the loop runs slack rounding as a step of its own, under
// its setting (root_slack_rounding).
int solve_classify(rootloop &r) {
  r.solved = false;
  mip_lp_set_bounds(r.env, r.nodelp, r.state->nrows, r.state->globallb, r.state->globalub);
  int64_t its = 0, ticks = 0;
  double z = 0;
  int st = mip_solve_node_lp(r.env, r.state, r.nodelp, &r.ctx->lp, nullptr, r.ctx->lp.method, &r.state->trouble, &its,
                             &ticks, &z, r.ctx->node_x);
  r.state->itcnt += its;
  if (st < 0) return -st;
  if (st > 0) return st;
  r.z = z;
  r.ctx->node_objval = z;
  r.ctx->node_bound = z;
  r.solved = r.nodelp->status == VNT_STAT_OPTIMAL;
  mip_node_lp_outcome(r.env, r.state, r.nodelp, r.mip, r.ctype, cutoff_of(r.state), 0, &r.outcome);
  // A violated SOS set keeps an otherwise integral root open: the point is
  // no solution, the search branches on the set.
  const sosdata *sos = r.lp->lpdata->sos;
  if (r.outcome == MIP_OUT_INTEGRAL && sos && sos->count > 0) {
    double viol = 0;
    if (mipbr_sos_pick(sos, r.ctx->node_x, kSosZero, &viol, env_clock(r.env)) >= 0) r.outcome = MIP_OUT_FRACTIONAL;
  }
  return 0;
}

// Slack rounding of the round's LP point before the cuts are selected, by
// hidden parameter 2132 (0 counts as 1, -1 is off): once per LP (the
// iteration count moved since *mark), and in a round after one that made
// progress only from setting 3 on, or when the LP has worked for more than
// half its rows plus 10 iterations since the last rounding without moving
// the bound from b0. The LP is solved and classified again afterwards.
int root_slack_rounding(rootloop &r, int64_t k, bool progress, double b0, int64_t *mark) {
  vntenv *env = r.env;
  const int setting = env->mip->ROOT_LP_REWORK == 0 ? 1 : int(env->mip->ROOT_LP_REWORK);
  if (setting == -1 || r.state->itcnt == *mark || !prob_has_lp_simplex_soln(r.nodelp)) return 0;
  if (k > 0 && setting <= 2 && progress) {
    const double b = r.z;
    const bool working = r.state->itcnt - *mark > r.nodelp->lpdata->nrows / 2 + 10;
    if (!(working && b - b0 < 1e-8 * (std::fabs(b0) + 1 + std::fabs(b)))) return 0;
  }
  if (int st = mipbr_slack_rounding(env, r.nodelp, r.ctype, r.ctx->epint)) return st < 0 ? -st : st;
  if (int st = solve_classify(r)) return st;
  r.state->rootnfrac = r.ctx->nfrac;
  r.state->rootinfsum = r.ctx->sum_infeas;
  *mark = r.state->itcnt;
  return 0;
}

// The end of the loop on an infeasible or cut-off root LP: 101 with an
// incumbent, 103 without, the bound at 1e75.
int ended_infeasible(rootloop &r) {
  r.z = kNone;
  if (r.state->bestbd) mip_bestbound_set(r.state->bestbd, 0, kNone);
  return has_incumbent(r.state) ? VNTMIP_OPTIMAL : VNTMIP_INFEASIBLE;
}

// The restart check between rounds (automatic restart mode only): true
// when the loop ends for a restart, marked in the loop and the state.
bool restart_due(rootloop &r) {
  if (!mip_road_restart_due(r.env, r.lp, r.state, r.ctx->nfrac)) return false;
  r.restart = true;
  r.state->rootrestart = 1;
  return true;
}

int stop_test(rootloop &r) {
  mipworkctx w = mip_workctx_make(r.lp, r.nodelp, r.state, r.ctx);
  const int st = mip_search_stop_test(r.env, &w);
  return st == MIP_LOOK_AGAIN ? 0 : st;
}

// The root's node-log line of a round: the LP bound the round's cuts
// reached and their counts by type (added to the log's running total).
int root_log_line(rootloop &r, const mipnode *root, const int32_t *counts) {
  auto *log = static_cast<nodeloghandle *>(r.state->nodelog);
  if (!log) return 0;
  mipstate *state = r.state;
  const int kind = r.outcome == MIP_OUT_CUTOFF                                     ? 2
                   : r.outcome == MIP_OUT_UNSOLVED || r.outcome == MIP_OUT_SPECIAL ? 3
                                                                                   : 0;
  double bound = state->runrec.carriedbound;
  if (state->bestbd) bound = std::fmax(bound, mip_bestbound_min(state->bestbd));
  const bool inc = has_incumbent(state);
  const double best = inc ? mip_incumbent_objective(state->incumbent) : kNone;
  const int64_t open = mip_tree_open_count(mip_state_tree(state));
  return mip_nodelog_report(r.env, log, state, r.nodelp, r.ctx, root, kind == 0 ? r.z : kNone, bound, best, 'N', kind,
                            inc ? 1 : 0, counts, open, state->itcnt,
                            mip_log_infeasibilities(r.env, r.nodelp, r.ctx, r.ctype, r.lp, r.ctx->nfrac), 0, 0, 0);
}

// The user's heuristic callback on the round's LP solution: a solution it
// supplies gets its line in the node log; the LP is solved again and
// classified (*ended and *result as below), and after a solution the stop
// test runs. Returns 0, a MIP stop status or an error.
int round_user_heuristic(rootloop &r, mipnode *root, bool *ended, int *result) {
  *ended = false;
  const mipusercbhooks *uh = mip_usercb_hooks();
  if (!uh || !uh->heuristic || !r.ctx->cb_heuristic || !r.solved) return 0;
  int found = 0;
  double obj = kNone;
  if (int st = uh->heuristic(r.env, r.lp, r.nodelp, &found, &obj)) return st;
  if (found)
    if (auto *log = static_cast<nodeloghandle *>(r.state->nodelog))
      if (int st = mip_nodelog_solution_line(r.env, log, r.state, r.ctx, r.nodelp, root, obj, 1, r.state->itcnt, 1))
        return st;
  if (int st = solve_classify(r)) return st;
  if (r.outcome == MIP_OUT_INFEASIBLE || r.outcome == MIP_OUT_CUTOFF) {
    *ended = true;
    *result = ended_infeasible(r);
    return 0;
  }
  return found ? stop_test(r) : 0;
}

// The periodic heuristics on the round's LP solution (round k: the
// feasibility pump only in the first round; the heavier heuristics are left
// to the end of the root). When one stored a solution, the LP is solved
// again on the global bounds the new cutoff may have tightened and
// classified; *ended then holds the loop's result when the root LP is
// infeasible or cut off. Returns 0, a MIP stop status or an error.
int round_heuristics(rootloop &r, mipnode *root, int64_t k, bool *ended, int *result) {
  *ended = false;
  if (!r.solved || r.outcome != MIP_OUT_FRACTIONAL) return 0;
  int found = 0;
  double obj = kNone;
  // Cuts a heuristic merges it also makes rows of the LP (round and cut):
  // a loop caught up before the heuristics stays caught up.
  const int32_t merged0 = r.pool ? cut_set_count(cut_pool_merged_set(r.pool)) : 0;
  const int st = heur_search_periodic(r.env, r.lp, r.nodelp, root, 1, k, 0, &found, &obj);
  if (r.pool && r.catchup == merged0) r.catchup = cut_set_count(cut_pool_merged_set(r.pool));
  if (st) return st;
  if (!found) return 0;
  if (int st = solve_classify(r)) return st;
  if (r.outcome == MIP_OUT_INFEASIBLE || r.outcome == MIP_OUT_CUTOFF) {
    *ended = true;
    *result = ended_infeasible(r);
    return 0;
  }
  return stop_test(r);
}

// Offers an integral root LP solution to the incumbent store.
int offer_integral(rootloop &r, int *accepted) {
  mipaccept a{};
  a.lp = r.lp;
  a.state = r.state;
  a.slot = r.state->incslot;
  a.obj = r.z;
  a.nodecount = r.ctx->node_count;
  a.nodenum = mip_state_node_number(r.state);
  a.nodelp = r.nodelp;
  a.pool = mip_pool_sink(r.state);
  double objout = r.z;
  int poolres = 0, oc = 0;
  return mip_incumbent_accept(r.state->incumbent, r.env, a, &objout, accepted, &poolres, &oc);
}

// Selection of the round's cuts, their counts by type, merge and transfer
// into the node LP. *kept receives the cuts that entered.
int select_and_add(rootloop &r, int32_t *counts, int32_t *kept) {
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  cutselectlimits lim{};
  auto *purged = static_cast<cutpoolpart *>(r.state->cutparts[MIP_CUTPART_PURGED]);
  if (cut_root_select_limits(env->mip->ROOT_CUT_SELECTION, r.state->nrows, r.state->nnz, d->nrows, d->ncols,
                             r.state->nnz, &lim)) {
    const double *lb = r.state->globallb ? r.state->globallb : d->lb;
    const double *ub = r.state->globalub ? r.state->globalub : d->ub;
    if (int st = cut_pool_select_thread(env, r.pool, 0, r.ctx->node_x, lb, ub, &lim, purged, d->ncols)) return st;
  }
  cut_pool_type_counts(r.pool, 0, counts);
  *kept = 0;
  for (int t = 0; t < CUT_NUM_TYPES; ++t) *kept += counts[t];
  if (*kept == 0) return 0;
  if (int st = cut_pool_merge_part(r.pool, 0, &r.catchup, nullptr, env_clock(env))) return st;
  // The LP with its new rows is unsolved until the next solve: a loop that
  // stops before it (a limit) purges nothing.
  r.solved = false;
  return cut_pool_add_to_lp(env, r.nodelp, r.pool, 0);
}

// The user's cut callback once more when the rounds end at a fractional
// point (wherefrom 114): its rows enter the LP, and *kept counts them (the
// loop then solves once more and ends). Nothing when it ran already.
int last_call(rootloop &r, int32_t *counts, int32_t *kept) {
  *kept = 0;
  if (r.lastcall || !r.solved || r.outcome != MIP_OUT_FRACTIONAL || !r.pool) return 0;
  if (!mipext_has_cut_callback(r.lp)) return 0;
  r.lastcall = true;
  int abort = 0;
  if (int st = mipext_cut_callback(r.env, r.lp, r.nodelp, VNT_CALLBACK_MIP_CUT_LAST, &abort)) return st;
  return select_and_add(r, counts, kept);
}

// Purges the cut rows slack at the LP solution (one re-solve when rows go).
int purge(rootloop &r) {
  if (!r.solved || !r.pool) return 0;
  const int32_t before = r.nodelp->lpdata->nrows;
  int st = cut_purge_slack(r.env, r.state, r.nodelp, &r.ctx->lp, &r.catchup);
  if (st == VNTERR_INDEX_RANGE) st = 0;  // the LP rows are not the merged set: nothing purged
  if (!st && r.nodelp->lpdata->nrows != before) {
    // The re-solve of the purge leaves the same bound; keep the point.
    if (int s2 = solve_classify(r)) return s2;
  }
  return st;
}

// The exchange with the auxiliary root threads at the end of a round: the
// user's incumbent callback may see a solution taken from them. The state's
// global bounds are in the node LP afterwards.
int exchange_with_aux(rootloop &r) {
  mipcbdata cb{};
  mip_cbdata_init(&cb, r.lp, r.lp, r.state, r.env, r.nodelp, r.mip, r.ctype, r.lp->lpdata->sos, 0);
  const int st = mip_auxroot_exchange(r.env, r.lp, r.state, &cb, r.ctx->auxroot);
  mip_cbdata_release(&cb);
  return st;
}

// The rounds. Returns 0, a MIP status or an error; *freed when the root
// node was decided and freed.
int run_rounds(rootloop &r, mipnode **root) {
  vntenv *env = r.env;
  mipstate *state = r.state;
  mipsearchctx *ctx = r.ctx;
  const mipparams *p = env->mip;
  const lpdata *d = r.lp->lpdata;

  // Set-up.
  uint32_t flags = cut_root_flag_word(state);
  const int32_t fc = state->cutsw[CUTSW_FLOWCOVERS], mc = state->cutsw[CUTSW_MIRCUTS];
  int flowmode;
  if (fc < 0)
    flowmode = 2;
  else if (fc > 0)
    flowmode = mc <= 0 ? 1 : 3;
  else
    flowmode = mc < 0 ? 1 : (mc > 0 ? 2 : 0);
  bool contorint = false;
  for (int32_t j = 0; j < d->ncols && !contorint; ++j) contorint = r.ctype[j] == 'C' || r.ctype[j] == 'I';
  const int64_t frac0 = cut_root_frac_budget(state->cutsw[CUTSW_FRACCUTS], p->FRACPASS, r.nodelp->lpdata->nrows,
                                             d->ncols, contorint);
  const int64_t disj0 = cut_root_disj_budget(state->cutsw[CUTSW_DISJCUTS]);
  int64_t frac = frac0, disj = disj0;
  const int64_t K = cut_root_round_limit(p->CUTPASS, p->MIPEMPHASIS);
  // The restarts that led to this search: after one the loop may stall
  // longer, and the first ten rounds need no more than a moving bound.
  const int32_t restarts = std::max<int32_t>(0, state->runrec.run);
  const int64_t S = 2 * int64_t(restarts) + 2;
  const bool objdisj_on = state->cutsw[CUTSW_OBJDISJ] >= 0;
  bool finalstage;
  if (p->DEFER_TABLEAU_CUTS) {
    frac = disj = 0;
    finalstage = false;
  } else {
    finalstage = !objdisj_on;
  }
  const double b0 = (*root)->bound;
  double prevb = b0;
  int32_t prevc = ctx->nfrac;
  int64_t s = 0, k = 0, itmark = -1, roundmark = -1;
  bool progressed = false;  // the progress flag of the last round's test
  bool still = false;       // the last solve made no iteration: the last round's rows did not move the LP
  int32_t counts[CUT_NUM_TYPES] = {};
  int32_t kept = 0;
  const double restartbound = -kNone;

  for (;;) {
    if (int st = stop_test(r)) return st;
    ctx->nfrac = -1;
    ctx->sum_infeas = 0;
    if (cutoff_of(state) <= (*root)->bound) {
      r.outcome = MIP_OUT_CUTOFF;
      r.z = (*root)->bound;
      flags = 0;
      frac = disj = 0;
    } else {
      if (int st = solve_classify(r)) return st;
      if (k > 0)
        if (int st = purge(r)) return st;
      if (r.outcome == MIP_OUT_INFEASIBLE || r.outcome == MIP_OUT_CUTOFF) return ended_infeasible(r);
      state->rootnfrac = ctx->nfrac;
      state->rootinfsum = ctx->sum_infeas;
      // Progress of the bound and of the infeasibility count.
      const double b = r.z;
      const int32_t c = ctx->nfrac;
      // (a tree of several workers asks more of a round's bound)
      const double t = cut_root_thread_threshold(cut_root_progress_threshold(prevb, b, k, restarts, restartbound), b0,
                                                 b, ctx->treethreads);
      bool progress = p->CUTPASS > 0 || k == 0 || b - prevb > t || int64_t(c) - prevc <= -k;
      if (p->FRACPASS > 0 && frac > 0 && counts[4] > 0) progress = true;
      progressed = progress;
      // No LP iteration since the last separation counts as a stall whatever
      // the bound did.
      still = state->itcnt == itmark;
      cutloopstage g{s, finalstage, flags, frac, disj};
      cut_root_stall_step(&g, progress, still, S, objdisj_on, frac0, disj0);
      s = g.stalls;
      finalstage = g.finalstage;
      flags = g.flags;
      frac = g.frac;
      disj = g.disj;
      prevb = b;
      prevc = c;
    }
    // Best bound: the LP bound (the tree is empty at the root).
    if (state->bestbd && r.outcome != MIP_OUT_CUTOFF && r.outcome != MIP_OUT_INFEASIBLE)
      mip_bestbound_set(state->bestbd, 0, r.z);
    // Lazy constraints that the integral root point violates enter the LP,
    // which is solved again and measured in the user's terms as at a node.
    if (r.outcome == MIP_OUT_INTEGRAL) {
      bool resolved = false;
      if (int st = mip_lazy_enforce_measured(env, r.lp, r.nodelp, cutoff_of(state), &r.z, &r.outcome, nullptr,
                                             &resolved)) {
        r.solved = false;  // rows may have entered the LP unsolved
        return st;
      }
      // The rows it merged are in the LP already.
      if (r.pool) r.catchup = cut_set_count(cut_pool_merged_set(r.pool));
      if (resolved) {
        r.solved = r.nodelp->status == VNT_STAT_OPTIMAL;
        if (r.outcome == MIP_OUT_INFEASIBLE || r.outcome == MIP_OUT_CUTOFF) return ended_infeasible(r);
        state->rootnfrac = ctx->nfrac;
        if (state->bestbd) mip_bestbound_set(state->bestbd, 0, r.z);
      }
    }
    if (r.outcome == MIP_OUT_INTEGRAL && state->incumbent) {
      int accepted = 0;
      if (int st = offer_integral(r, &accepted)) return st;
      // Without the incumbent-based pruning (populate's phase II) an
      // integral root is split further like any integral node.
      if (accepted && env->mip->OPTIMALITY_REDUCTIONS != 0 && env->mip->KEEP_CUTOFF_NODES <= 1) {
        // The root is solved: processed and done.
        ++state->nodes;
        mip_node_done(env, state, root, MIPNODE_PROCESSED);
        return 0;
      }
    }
    // The round's line in the node log (a restarted search logs its rounds
    // no more).
    if (restarts == 0 && kept > 0 && ctx->mipdisplay > 1)
      if (int st = root_log_line(r, *root, counts)) return st;
    if (r.outcome == MIP_OUT_UNSOLVED || r.outcome == MIP_OUT_SPECIAL) return 0;
    if (r.outcome != MIP_OUT_FRACTIONAL && r.outcome != MIP_OUT_INTEGRAL) return 0;
    // The rows of the last call are in the LP just solved: the loop ends.
    if (r.lastcall) return 0;
    if (k >= K) {
      int32_t added = 0;
      if (int st = last_call(r, counts, &added)) return st;
      if (added == 0) return 0;
      continue;
    }
    // The rounds raise the LP bound: the reduced costs of the round's LP
    // fix more columns against the cutoff than those of the first LP did.
    if (k > 0 && r.solved && mipbr_redcost_root_enabled(env))
      if (int st = mipbr_redcost_fix_root(env, r.lp, r.nodelp, state, ctx)) return st;
    // Every separator done and the last round's rows (the user's cut
    // callback's alone) did not move the LP: a cut the point does not
    // violate, purged as slack and added again, would keep the loop going
    // for ever. The rounds end, with the callback's call after them.
    if (k > 0 && finalstage && still && flags == 0 && frac == 0 && disj == 0) {
      int32_t added = 0;
      if (int st = last_call(r, counts, &added)) return st;
      if (added == 0) return 0;
      continue;
    }
    if (int st = stop_test(r)) return st;
    if (restart_due(r)) return 0;
    {
      bool ended = false;
      int result = 0;
      if (int st = round_user_heuristic(r, *root, &ended, &result)) return st;
      if (ended) return result;
    }
    // (the first round's LP is the root LP the heuristics ran on before
    // the loop)
    if (ctx->heurfreq != -1 && k > 0) {
      bool ended = false;
      int result = 0;
      if (int st = round_heuristics(r, *root, k, &ended, &result)) return st;
      if (ended) return result;
    }
    if (!r.solved) return 0;
    if (restart_due(r)) return 0;
    itmark = state->itcnt;
    std::fill(counts, counts + CUT_NUM_TYPES, 0);
    kept = 0;
    (*root)->bound = std::max((*root)->bound, r.z);
    // Bounds a separator proves (rounding penalties) go to the global
    // bounds; a round that tightened one is worth a re-solve even without
    // kept cuts.
    bool tightened = false;
    if (r.outcome == MIP_OUT_FRACTIONAL && r.pool) {
      const std::vector<double> lb0(state->globallb, state->globallb + d->ncols),
          ub0(state->globalub, state->globalub + d->ncols);
      int32_t rows = state->maxcutrows - r.nodelp->lpdata->nrows;
      int64_t nz = state->maxcutnz - lp_nonzeros(r.nodelp);
      const cutroundargs a{env, r.lp, r.nodelp, state, ctx, ctx->node_x, 0, 1, p->EACHCUTLIM, p->AGGCUTLIM, flowmode};
      if (flags)
        if (int st = mip_separate_round(a, flags, &rows, &nz)) return st;
      if (disj > 0) {
        --disj;
        if (int st = mip_separate_round(a, CUTSEP_DISJ, &rows, &nz)) return st;
      }
      if (frac > 0) {
        --frac;
        cutroundargs af = a;
        af.eachcutlim = p->FRACCAND;
        if (int st = mip_separate_round(af, CUTSEP_FRAC, &rows, &nz)) return st;
      }
      // Probing of the binaries fractional at this root point (each once);
      // what it fixes or tightens goes to the global bounds.
      if (state->probe >= 0) {
        int64_t found = 0;
        if (int st = mippre_cutloop_probe(env, r.lp, state, ctx->node_x, &found)) return st;
      }
      // The user's cut callback adds its rows beside the separators'.
      int abort = 0;
      if (int st = mipext_cut_callback(env, r.lp, r.nodelp, VNT_CALLBACK_MIP_CUT_LOOP, &abort)) return st;
      if (r.outcome == MIP_OUT_FRACTIONAL)
        if (int st = root_slack_rounding(r, k, progressed, b0, &roundmark)) return st;
      if (int st = select_and_add(r, counts, &kept)) return st;
      for (int32_t j = 0; j < d->ncols && !tightened; ++j)
        tightened = state->globallb[j] > lb0[size_t(j)] || state->globalub[j] < ub0[size_t(j)];
      if (abort) return 0;
    }
    if (kept == 0 && !tightened) {
      if (finalstage) {
        int32_t added = 0;
        if (int st = last_call(r, counts, &added)) return st;
        if (added == 0) return 0;
      } else {
        s = kUnlimited;
      }
    }
    // The exchange with the auxiliary root threads (when they run).
    if (ctx->auxroot)
      if (int st = exchange_with_aux(r)) return st;
    ++k;
    state->rootcutrounds = k;
  }
}

// Cut counts of the state from the main pool's merged counts (and the
// second pool's).
void refresh_counts(mipstate *s) {
  auto *main = static_cast<cutpool *>(s->cutpool);
  auto *second = static_cast<cutpool *>(s->localcutpool);
  if (!main) return;
  for (int t = 0; t < CUT_NUM_TYPES; ++t)
    s->cutsapplied[t] = main->mergedtypes[t] + (second ? second->mergedtypes[t] : 0);
}

}  // namespace

bool cut_root_wanted(vntlp *lp) {
  if (!lp || !lp->mip || !lp->mip->state) return false;
  const mipstate *state = lp->mip->state;
  if (!state->cutpool) return false;
  // A family on, or user cuts to add.
  const auto *user = static_cast<const cutpoolpart *>(state->cutparts[MIP_CUTPART_USER]);
  return cut_any_family_on(state) || (user && cut_pool_part_active_count(user) > 0) || mipext_has_cut_callback(lp);
}

int32_t cut_lazy_rows(const mipstate *s) {
  const auto *part = s ? static_cast<const cutpoolpart *>(s->cutparts[MIP_CUTPART_LAZY]) : nullptr;
  return part ? cut_pool_part_active_count(part) : 0;
}

int cut_root_loop(vntenv *env, vntlp *lp, mipnode **root) {
  if (!lp || !lp->mip || !lp->mip->state || !lp->mip->searchctx || !lp->companion) return VNTERR_NO_PROBLEM;
  mipstate *state = lp->mip->state;
  mipsearchctx *ctx = lp->mip->searchctx;
  auto *pool = static_cast<cutpool *>(state->cutpool);
  int result = 0;
  const bool wanted = cut_root_wanted(lp);
  if (*root && wanted && lp->companion->status == VNT_STAT_OPTIMAL) {
    cb_profile_event(env, PROF_ROOT_CUTS_START);
    if ((result = cut_pool_set_threads(env, pool, 1))) return result;
    // The root admits into the main records: one slot in the state's store
    // and in that of the problem before presolve.
    if ((result = mip_incumbent_set_slots(state->incumbent, 1, env_clock(env)))) return result;
    if (vntlp *in = lp->poolorigin; in && in != lp && in->mip && in->mip->state && in->mip->state->incumbent)
      if ((result = mip_incumbent_set_slots(in->mip->state->incumbent, 1, env_clock(env)))) return result;
    rootloop r{env, lp, lp->companion, lp->mip, state, ctx, pool, lp->lpdata->ctype};
    // Cuts a root heuristic merged and made rows before the loop (round and
    // cut) are caught up already: when the LP's cut rows are the merged
    // cuts, the loop's catch-up starts behind them.
    if (pool && lp->companion) {
      const int32_t merged = cut_set_count(cut_pool_merged_set(pool));
      if (merged > 0 && lp->companion->lpdata->nrows - state->nrows == merged) r.catchup = merged;
    }
    if ((result = cut_cover_root_setup(env, lp->companion, state, ctx->node_x))) return result;
    state->rootcutrounds = 0;
    r.z = (*root)->bound;
    mip_set_current_node(ctx, *root);
    (*root)->kind = 'N';
    const int64_t nodelim = ctx->nodelim;
    if (nodelim == 0) ctx->nodelim = 1;
    state->rootrestart = 0;
    result = run_rounds(r, root);
    // Finish: slack cuts leave the LP (not before a restart: the LP is left
    // as the last round solved it).
    if (!is_error(result) && *root && !r.restart) {
      int st = purge(r);
      if (st && !result) result = st;
    }
    if (nodelim == 0) {
      ctx->nodelim = 0;
      if (result == 0 && *root) result = has_incumbent(state) ? VNTMIP_NODE_LIM_FEAS : VNTMIP_NODE_LIM_INFEAS;
    }
    if (*root && r.outcome != MIP_OUT_INFEASIBLE && r.outcome != MIP_OUT_CUTOFF && r.z < kNone) {
      (*root)->bound = std::max((*root)->bound, r.z);
      (*root)->objval = r.z;
      if (state->bestbd) mip_bestbound_set(state->bestbd, 0, (*root)->bound);
    }
    mip_set_current_node(ctx, nullptr);
    refresh_counts(state);
    cb_profile_event(env, PROF_ROOT_CUTS_END);
  }
  // Families meant for the root only are off in the tree.
  cut_switch_off_root_only(state);
  return result;
}
