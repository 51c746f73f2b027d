// Steps of the MIP driver for lazy constraints and polishing.
//
// Lazy constraints: the driver switches dual and non-linear presolve
// reductions off for the call (they could remove points that only the lazy
// constraints rule out, or columns a lazy row needs) and prints why; the
// search enforces the constraints themselves (mip/mip_lazy.h).
//
// Polishing: a PolishAfter condition or POLISHTIME continues branch and
// bound with the polishing settings after the search stopped; there is no
// polishing heuristic yet, so polishing is the continued search.
#include "mipsearch/search_driversteps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_pool.h"
#include "mip/mip_road.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "mip/mip_tree.h"
#include "mip/mip_userpoint.h"
#include "presolve/pre.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

// ---- lazy constraints -------------------------------------------------------------

namespace {

// Only the function pointer decides. The handle is fetched because the getter delivers both, and
// is then dropped.
bool has_lazy_callback(const vntenv *env) {
  VNTX_CALLBACK_SOLVE *fn = nullptr;
  void *handle = nullptr;
  VNTgetlazyconstraintcallbackfunc(env, &fn, &handle);
  return fn != nullptr;
}

}  // namespace

// The initialiser list copies both parameters before anything can change them, so the destructor
// can write back exact values. On the early return set_ stays false and the destructor leaves the
// environment alone.
mip_lazy_settings::mip_lazy_settings(vntenv *env, const vntlp *lp)
    : env_(env), reduce_(env->gen->REDUCE), prelinear_(env->gen->PRELINEAR) {
  if (!mip_has_lazy_rows(env, lp) && !has_lazy_callback(env)) return;
  set_ = true;
  // Dual reductions off: 2 -> 0, 3 -> 1.
  const bool dual_off = reduce_ >= 2;
  // Subtracting 2 clears the dual part and keeps the rest: 3 becomes 1 and 2 becomes 0, while 1
  // and 0 never get here.
  if (dual_off) env->gen->REDUCE = reduce_ - 2;
  env->gen->PRELINEAR = 0;
  // Nothing is printed when the user's settings already had both kinds off, for example REDUCE 1
  // with PRELINEAR 0. set_ is true by then, so the destructor still writes the same values back.
  if (!dual_off && prelinear_ == 0) return;
  msg_print(env->resch, "Lazy constraint(s) or lazy constraint callback is present.\n");
  if (dual_off) msg_print(env->resch, "    Disabling dual reductions (VNT_PARAM_REDUCE) in presolve.\n");
  if (prelinear_ != 0)
    msg_print(env->resch, "    Disabling non-linear reductions (VNT_PARAM_PRELINEAR) in presolve.\n");
}

mip_lazy_settings::~mip_lazy_settings() {
  if (!set_) return;
  env_->gen->PRELINEAR = prelinear_;
  env_->gen->REDUCE = reduce_;
}

// The pointer test comes first, so the count is asked for only when a store exists. A store
// holding no rows counts as having none.
bool mip_has_lazy_rows(vntenv *env, const vntlp *lp) {
  return lp->lpdata->lazycons && VNTEgetnumlazyconstraints(env, lp) > 0;
}

// ---- polishing --------------------------------------------------------------------

namespace {

constexpr int64_t kNoLimit = 9223372036800000000LL;
// Statuses from which a continued search is allowed. VNTMIP_OPTIMAL is not among them, so a search
// that ended with it passes through mip_polish_step unchanged.
constexpr int kPolishable[] = {VNTMIP_OPTIMAL_TOL,     VNTMIP_SOL_LIM,          VNTMIP_NODE_LIM_FEAS,
                               VNTMIP_NODE_LIM_INFEAS, VNTMIP_TIME_LIM_FEAS,    VNTMIP_TIME_LIM_INFEAS,
                               VNTMIP_FAIL_FEAS,       VNTMIP_FAIL_INFEAS,      VNTMIP_ABORT_FEAS,
                               VNTMIP_ABORT_INFEAS,    VNTMIP_DETTIME_LIM_FEAS, VNTMIP_DETTIME_LIM_INFEAS,
                               VNTMIP_ITER_LIM_FEAS,   VNTMIP_ITER_LIM_INFEAS};
// Pairs of {status without a solution, same stop with a solution}. No second entry appears as a
// first one, so a status is replaced at most once.
constexpr int kTwins[][2] = {{VNTMIP_NODE_LIM_INFEAS, VNTMIP_NODE_LIM_FEAS},
                             {VNTMIP_TIME_LIM_INFEAS, VNTMIP_TIME_LIM_FEAS},
                             {VNTMIP_ABORT_INFEAS, VNTMIP_ABORT_FEAS},
                             {VNTMIP_DETTIME_LIM_INFEAS, VNTMIP_DETTIME_LIM_FEAS},
                             {VNTMIP_ITER_LIM_INFEAS, VNTMIP_ITER_LIM_FEAS}};

bool polish_after_set(const vntenv *env) { return mip_polish_requested(env) != 0; }

// "\n%s.\n" text of a status with its first letter upper-cased.
std::string status_sentence(vntenv *env, int s) {
  char buf[512] = {0};
  if (!VNTgetstatstring(env, s, buf)) std::snprintf(buf, sizeof buf, "status %d", s);
  // The fallback text passes through here too: "status 7" becomes "Status 7".
  if (buf[0] >= 'a' && buf[0] <= 'z') buf[0] = char(buf[0] - 'a' + 'A');
  return buf;
}

// Values polishing changes and gives back.
struct polish_saved {
  // The field order must match the positional initialiser in mip_polish_step. tilim is the
  // environment's parameter and ctx_tilim the search context's own limit; polishing can change
  // them separately, so both are kept.
  double epgap, epagap, tilim, after_epagap, after_epgap, after_time, heur_budget_factor, ctx_tilim;
  int64_t after_node, after_intsol, restart_nodes, nodelim, intsollim, itlim;
  int64_t rinsheur, heurfreq;
};

}  // namespace

// Filters out statuses that cannot be polished, adjusts s to the solutions found, swaps in the
// polishing settings, runs branch and cut once more and puts every setting back. root itself must
// not be null, since *root is read.
int mip_polish_step(vntenv *env, vntlp *lp, int s, mipnode **root) {
  const bool after = polish_after_set(env);
  const bool timed = env->mip->POLISHTIME > 0;
  mipsearchctx *ctx = lp->mip ? lp->mip->searchctx : nullptr;
  mipstate *state = lp->mip ? lp->mip->state : nullptr;
  if ((!after && !timed) || !ctx || !state) return s;
  bool polishable = false;
  for (int p : kPolishable) polishable = polishable || p == s;
  if (!polishable) return s;
  const bool inc = state->incumbent && mip_incumbent_exists(state->incumbent);
  // The incumbent or an extra stored solution is enough to polish from, but only a real incumbent
  // lets s be rewritten below.
  const bool any = inc || (state->incumbent && mip_incumbent_num_extra(state->incumbent) > 0);
  if (!any) {
    // A PolishAfter condition alone ends quietly with the old status. With POLISHTIME set the
    // result is a failure status, whether or not MIPDISPLAY lets the message out.
    if (!timed) return s;
    if (env->mip->MIPDISPLAY != 0) msg_print(env->resch, "\nPolishing requested, but no solution to polish.\n\n");
    return VNTMIP_FAIL_INFEAS;
  }
  if (inc) {
    miptree *t = mip_state_tree(state);
    // The node handed back through *root is outside the tree's count and is added here. An empty
    // tree with a non-null *root still gives 1, so the status stays at the tolerance optimum.
    const int64_t open = (t ? mip_tree_open_count(t) : 0) + (*root ? 1 : 0);
    if (s == VNTMIP_OPTIMAL_TOL && open == 0) s = VNTMIP_OPTIMAL;
    for (const auto &tw : kTwins)
      if (s == tw[0]) s = tw[1];
  }
  if (env->mip->MIPDISPLAY != 0) {
    if (after) {
      const char *why = s == VNTMIP_OPTIMAL_TOL     ? " (PolishAfterEpGap, PolishAfterEpAGap)"
                        : s == VNTMIP_SOL_LIM       ? " (PolishAfterIntSol)"
                        : s == VNTMIP_NODE_LIM_FEAS ? " (PolishAfterNode)"
                        : s == VNTMIP_TIME_LIM_FEAS || s == VNTMIP_DETTIME_LIM_FEAS ? " (PolishAfterTime)"
                        : s == VNTMIP_ITER_LIM_FEAS                                 ? " (PolishAfterIteration)"
                                                                                    : nullptr;
      msg_print(env->resch, "\nStarting condition for polishing reached");
      if (why)
        msg_print(env->resch, "%s", why);
      else
        msg_print(env->resch, " (%s)", status_sentence(env, s).c_str());
      msg_print(env->resch, ".\nStarting solution polishing.\n\n");
    } else {
      msg_print(env->resch, "\n%s.\n", status_sentence(env, s).c_str());
      // The format switches at 1e6 to keep the line short: 30 prints as "30", 2500000 as
      // "2.5000e+06".
      const double pt = env->mip->POLISHTIME;
      msg_print(env->resch,
                pt < 1e6 ? "Spending an additional %.0f seconds polishing solution.\n\n"
                         : "Spending an additional %.4e seconds polishing solution.\n\n",
                pt);
    }
  }
  auto *m = env->mip;
  // The snapshot has to be taken before the first assignment below. The restart mark is not part
  // of it and is kept in a local of its own.
  polish_saved sv{m->EPGAP,
                  m->EPAGAP,
                  env->gen->TILIM,
                  m->POLISHAFTEREPAGAP,
                  m->POLISHAFTEREPGAP,
                  m->POLISHAFTERTIME,
                  m->HEUR_BUDGET_FACTOR,
                  ctx->tilim,
                  m->POLISHAFTERNODE,
                  m->POLISHAFTERINTSOL,
                  m->RESTART_NODES,
                  ctx->nodelim,
                  ctx->intsollim,
                  ctx->lp.itlim,
                  ctx->rinsheur,
                  ctx->heur_freq_hidden};
  ctx->rinsheur = 1;
  ctx->heur_freq_hidden = 1;
  // No restarts while polishing.
  const int64_t restartmark = state->runrec.restartmark;
  mip_state_set_restart_mark(state, -1);
  m->RESTART_NODES = -1;
  m->HEUR_BUDGET_FACTOR = 1e75;
  if (after) {
    // The condition must not fire again; the user's other limits stay.
    m->POLISHAFTEREPAGAP = 0;
    m->POLISHAFTEREPGAP = 0;
    m->POLISHAFTERNODE = kNoLimit;
    m->POLISHAFTERINTSOL = kNoLimit;
    m->POLISHAFTERTIME = 1e75;
  } else {
    // With POLISHTIME alone, the polishing time is to end the run. The old node, solution and
    // iteration limits or gaps could otherwise stop it at once, being the likely reason the first
    // search ended.
    ctx->nodelim = ctx->intsollim = ctx->lp.itlim = kNoLimit;
    m->EPGAP = 0;
    m->EPAGAP = 0;
    // ctx->tilim counts from start_time, so the time already used is added: 100 seconds gone and
    // POLISHTIME 30 give 130. A plain 30 would have expired before the first node.
    ctx->tilim = (util_time(env) - ctx->start_time) + m->POLISHTIME;
    env_restart_limits(env, m->POLISHTIME, 1e75, nullptr, nullptr);
  }
  // The result is held in r, with no return before the settings are restored, so an error status
  // also leaves the user's parameters as they were.
  const int r = mip_branch_and_cut(env, lp, root);
  // Out of polishing time: the status from before polishing stays.
  const bool ran_out = !after && (r == VNTMIP_TIME_LIM_FEAS || r == VNTMIP_TIME_LIM_INFEAS ||
                                  r == VNTMIP_DETTIME_LIM_FEAS || r == VNTMIP_DETTIME_LIM_INFEAS);
  m->EPGAP = sv.epgap;
  m->EPAGAP = sv.epagap;
  env->gen->TILIM = sv.tilim;
  m->POLISHAFTEREPAGAP = sv.after_epagap;
  m->POLISHAFTEREPGAP = sv.after_epgap;
  m->POLISHAFTERTIME = sv.after_time;
  m->POLISHAFTERNODE = sv.after_node;
  m->POLISHAFTERINTSOL = sv.after_intsol;
  m->HEUR_BUDGET_FACTOR = sv.heur_budget_factor;
  m->RESTART_NODES = sv.restart_nodes;
  mip_state_set_restart_mark(state, restartmark);
  ctx->tilim = sv.ctx_tilim;
  ctx->nodelim = sv.nodelim;
  ctx->intsollim = sv.intsollim;
  ctx->lp.itlim = sv.itlim;
  ctx->rinsheur = sv.rinsheur;
  ctx->heur_freq_hidden = sv.heurfreq;
  // For example, s at the node limit and r at the time limit return the node limit, while an r of
  // VNTMIP_OPTIMAL is returned as it is. After a PolishAfter condition r is always returned,
  // because the time limit is then the user's own.
  return ran_out ? s : r;
}

// ---- unscaled check of the incumbent ---------------------------------------------------

int mip_unscaled_check(vntenv *env, vntlp *lp, double saved_epint, int *mipstat) {
  // Without an incumbent there is nothing to check, which counts as success.
  if (!lp->mip || !lp->mip->state || !mip_problem_has_incumbent(lp)) return 0;
  incumbentstore *inc = lp->mip->state->incumbent;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  if (n <= 0 || !d->ctype || !mip_incumbent_has_x(inc)) return 0;
  std::vector<double> x(static_cast<size_t>(n));
  if (int st = mip_incumbent_copy_x_range(inc, x.data(), 0, n - 1, env_clock(env))) return st;
  double worst = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (d->ctype[j] != 'B' && d->ctype[j] != 'I') continue;
    // Distance to the nearest integer from either side: 2.75 and 3.25 both give 0.25.
    const double v = x[size_t(j)], f = std::fabs(v - std::nearbyint(v));
    if (f > worst) worst = f;
  }
  env_charge(env, 2 * uint64_t(n) + 1);
  // The floor keeps an EPINT of 0 from flagging pure rounding noise; an EPINT of 1e-5 is used
  // unchanged. A worst value equal to t passes.
  const double t = std::max(1e-10, saved_epint);
  bool ok = !(worst > t);
  // Bounds and rows in the user's terms, within EPRHS.
  if (ok) ok = mip_point_columns_ok(env, lp, d->ctype, x.data(), env->gen->EPRHS, -1);
  // Two results are kept apart: a non-zero st is an error and leaves *mipstat untouched, while a
  // violated row only clears ok.
  if (ok)
    if (int st = mip_point_rows_ok(env, lp, x.data(), env->gen->EPRHS, &ok)) return st;
  // Lazy constraints are rows of the model too (a point the callback judged
  // is not checked again: only the callback knows its rows).
  if (ok) ok = mip_lazy_point_ok(env, lp, x.data(), true);
  if (ok) return 0;
  // A failed check is not an error: it warns and returns 0. Statuses other than the two below,
  // such as a time limit, keep their value.
  msg_print(env->warnch, "Warning: integer solution contains unscaled infeasibilities.\n");
  if (*mipstat == VNTMIP_OPTIMAL)
    *mipstat = VNTMIP_OPTIMAL_INFEAS;
  else if (*mipstat == VNTMIP_INForUNBD)
    *mipstat = VNTMIP_UNBOUNDED;
  return 0;
}

void mip_memory_hint(vntenv *env, const vntlp *lp, int st) {
  // With no node processed, the memory did not go into the tree, so advice about node storage
  // would not help.
  if (st != VNTERR_NO_MEMORY || !lp->mip || !lp->mip->state || lp->mip->state->nodes < 1) return;
  msg_print(env->errch, env->mip->NODEFILEIND >= 2
                            ? "\nConsider decreasing WorkMem parameter value to reduce memory usage.\n"
                            : "\nConsider using VANTO node files to reduce memory usage.\n");
}
