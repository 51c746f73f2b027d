// The restart decision of the search: whether branch and cut should stop
// and presolve the problem again with what the tree has learnt (status 201).
//
// The state's run record holds the schedule: the node count of the next
// check (restartmark; 0 or less: no checks), the threshold on the growth
// of the open-node count (restartthreshold), the growth estimate at the
// last check (restartgrowth) and two flag words. The first
// flag word (flags[0]) is read by node processing: bit 0 runs RINS at every
// node with no backtracking tolerance, bit 1 the hidden heuristic frequency
// at every node, bit 2 the hidden heuristic limit, bit 3 the second sub-MIP
// node limit; the second word (flags[1]) remembers which intensifications
// were tried already. The restart count is runrec.run.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_pool.h"
#include "mip/mip_road.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_submip.h"
#include "mip/mip_tree.h"
#include "presolve/pre_values.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

constexpr int32_t kBits023 = 1 | 4 | 8;
constexpr int32_t kBits01 = 1 | 2;

bool has_incumbent(const mipstate *s) { return s->incumbent && mip_incumbent_exists(s->incumbent); }

// The first search after a restart without an incumbent tries once per
// solve a sub-MIP of the search problem with a zero objective and a small
// node limit; a solution it finds is offered as a heuristic incumbent.
// 0 or 1001 (other failures of the sub-MIP are dropped).
int feasibility_submip(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx) {
  submipchild sub(env);
  if (int st = sub.open()) return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : 0;
  vntenv *c = sub.child();
  heur_set_submip_params(c);
  c->mip->MIP_THREADS = 1;
  c->mip->NODELIM = 100;
  c->mip->FPHEUR = 1;
  if (env->gen->DATACHECK) c->gen->DATACHECK = 1;
  int st = 0;
  sub.prob = VNTcloneprob(c, lp, &st);
  if (!sub.prob) return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : 0;
  const int32_t n = lp->lpdata->ncols;
  if (n <= 0) return 0;
  std::vector<int> idx(static_cast<size_t>(n), 0);
  std::vector<double> zero(static_cast<size_t>(n), 0.0);
  for (int32_t j = 0; j < n; ++j) idx[size_t(j)] = j;
  if ((st = VNTchgobj(c, sub.prob, n, idx.data(), zero.data()))) return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : 0;
  if ((st = VNTmipopt(c, sub.prob))) return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : 0;
  if (VNTgetstat(c, sub.prob) != VNTMIP_OPTIMAL) return 0;
  std::vector<double> x(static_cast<size_t>(n));
  if (VNTgetx(c, sub.prob, x.data(), 0, n - 1)) return 0;
  const double z = double(lp->lpdata->objsen < 0 ? -1 : 1) * pre_objective_from_x(lp, x.data(), nullptr);
  if (!(z < mip_cutoff(state->incumbent))) return 0;
  mipoffer o{};
  o.lp = lp;
  o.pool = mip_pool_sink(state);
  o.slot = state->incslot;
  o.obj = z;
  o.x = x.data();
  o.source = VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN;
  o.nodecount = ctx->node_count;
  o.polishdeadline = &ctx->tilim;
  int accepted = 0;
  if ((st = mip_incumbent_offer(state->incumbent, env, o, &accepted)))
    return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : 0;
  if (!accepted) return 0;
  mip_incumbent_take_slot(state->incumbent, env, o.slot, &ctx->tilim);
  if (state->stats) mip_stats_incumbent(state->stats, state->itcnt, state->nodes, z);
  if (auto *log = static_cast<nodeloghandle *>(state->nodelog))
    mip_nodelog_solution_line(env, log, state, ctx, lp->companion, nullptr, z, 0, state->itcnt, 1);
  return 0;
}

}  // namespace

int64_t mip_restart_base_budget(const vntenv *env, const vntlp *lp) {
  if (env->mip->RESTART_NODES > 0) return env->mip->RESTART_NODES;
  // floor(500 ln(T + 1) / ln 2) - 50 for T = 3 threads, and a spread by the
  // problem's size.
  const int64_t m = lp->lpdata->nrows, n = lp->lpdata->ncolsext;
  return 950 + m % 40 + n % 55;
}

int mip_restart_check(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx, const mipnodeslots *held) {
  miprunrecord &rr = state->runrec;
  const int64_t C = rr.restartmark;
  const int64_t N = state->nodes;
  if (C <= 0 || N < C) return 0;
  const int64_t budget = mip_restart_base_budget(env, lp);
  int32_t &F = rr.flags[0];
  int32_t &G = rr.flags[1];
  int64_t nheld = 0;
  for (const mipnode *n : held->slots) nheld += n != nullptr;
  miptree *tree = mip_state_tree(state);
  if (nheld == 0 && (!tree || mip_tree_is_empty(tree))) {
    mip_state_set_restart_mark(state, N + 1);
    return 0;
  }
  const bool inc = has_incumbent(state);
  // A new incumbent gets 110 nodes of search per worker before a restart.
  // Both counts are the search's: an incumbent records the node count of
  // its worker, which n workers step by n from the state's count at their
  // start (so about the state's count of all workers' nodes).
  if (inc) {
    const int64_t s = mip_incumbent_node_count(state->incumbent);
    const int64_t room = 110 * (ctx->node_stride > 0 ? ctx->node_stride : 1);
    if (N - s < room && ctx->rinsheur != 1 && !(F & 1)) {
      mip_state_set_restart_mark(state, s + room);
      return 0;
    }
  }
  const double P = mip_stats_progress(state->stats);
  double R1 = 1e75, R2 = 1e75, R3 = 1e75;
  if (state->stats) {
    int64_t a = 0, c = 0;
    int32_t cuts = 0;
    mip_stats_root_values(state->stats, &a, &cuts, &c, &R1, &R2);
    int64_t li = 0, nc = 0, lo = 0, mo = 0;
    int32_t ni = 0;
    double incobj = 0;
    mip_stats_node_values(state->stats, &li, &nc, &lo, &mo, &ni, &R3, &incobj);
  }
  const double t = 1e-5 * std::max({std::fabs(R3), std::fabs(R1), 1.0});
  env_charge(env, 1);
  if (rr.run == 0) {
    // The growth the tree is heading for: the estimate moved on by half its
    // change since the last check. A tree whose growth falls towards the
    // threshold (it nears its end, and a restart would search most of it
    // again) goes on; one that grows as fast or faster restarts. On a
    // falling growth a reading just above the threshold at one worker count
    // and just below it at another would otherwise split the search's path
    // between thread counts.
    const double prev = rr.restartgrowth;
    rr.restartgrowth = P;
    const double ahead = P < 1e75 && prev < 1e75 ? P + 0.5 * (P - prev) : P;
    // The open-node count grows slowly: the tree is not worth a restart yet.
    if (rr.restartthreshold > ahead) {
      F &= ~kBits023;
      rr.restartthreshold = std::max(0.0, rr.restartthreshold - 0.1);
      mip_state_set_restart_mark(state, N + budget);
      return 0;
    }
    if (env->mip->RINSHEUR == -1 || (F & kBits023) || (G & kBits023) || ctx->rinsheur == 1 ||
        ctx->heur_limit_hidden == -1 || ctx->heur_freq_hidden == -1 || ctx->heurfreq == -1 || !inc)
      return MIP_RESTART;
    // The bound has not moved since the root: the heuristics get a few
    // nodes at full strength first.
    if (std::fabs(R3 - R1) < t || std::fabs(R3 - R2) < t) {
      mip_state_set_restart_mark(state, N + (std::fabs(R3 - R1) < t ? 3 : 2));
      F |= kBits023;
      G |= kBits023;
      return 0;
    }
    return MIP_RESTART;
  }
  if (rr.fpheur == 0 && !inc && !prob_is_qcp(lp) && !(lp->lpdata->sos && lp->lpdata->sos->count > 0) &&
      !env_control_callbacks_set(env) && !mip_search_has_lazy(env, lp)) {
    rr.fpheur = 1;
    if (int st = feasibility_submip(env, lp, state, ctx)) return st;
  }
  const bool inc2 = has_incumbent(state);
  if (inc2 && env->mip->RINSHEUR != -1 && ctx->rinsheur != 1) {
    if (ctx->heurfreq != -1 && !(G & kBits01) && !(F & kBits01)) {
      F |= 1;
      if (ctx->heur_freq_hidden == 0 && state->stats &&
          std::fabs(R3 - R2) < 0.1 * std::max({std::fabs(R3), std::fabs(R1), 1.0}))
        F |= 2;
      mip_state_set_restart_mark(state, N + 2);
      G |= kBits01;
      return 0;
    }
  }
  F &= ~kBits01;
  // Columns the search fixed for good.
  int64_t fixed = 0;
  const int32_t n = lp->lpdata->ncols;
  if (P >= 0 && state->globallb && state->globalub) {
    for (int32_t j = 0; j < n; ++j) fixed += state->globalub[j] - state->globallb[j] < 1e-10;
    env_charge(env, 2 * uint64_t(n));
  }
  if (double(fixed) > 0.01 * n + 5) return MIP_RESTART;
  if (inc2) {
    mip_state_set_restart_mark(state, 2 * C);
    return 0;
  }
  if (P < 0) {
    mip_state_set_restart_mark(state, N + budget);
    return 0;
  }
  return MIP_RESTART;
}

// ---- the restart checks of a pass of the presolve road ---------------------------

int mip_road_restart_count(const vntenv *env) { return env->miprestarts; }

bool mip_road_restart_wanted(vntenv *env, const vntlp *lp, const mipstate *state, int32_t nfrac) {
  const int mode = lp ? lp->road.restartmode : 0;
  if (mode == 0 || nfrac == 0 || env->mip->RESTART_NODES < 0) return false;
  if (mode > 0) return true;
  // Automatic: more than a quarter of the columns fixed at the root.
  const lpdata *d = lp->lpdata;
  const double *l = state->globallb ? state->globallb : d->lb;
  const double *u = state->globalub ? state->globalub : d->ub;
  int64_t fixed = 0;
  for (int32_t j = 0; j < d->ncols; ++j) fixed += u[j] - l[j] < 1e-10;
  env_charge(env, 2 * uint64_t(d->ncols) + 1);
  return double(fixed) > 0.25 * d->ncols;
}

bool mip_road_restart_due(vntenv *env, const vntlp *lp, const mipstate *state, int32_t nfrac) {
  return lp && lp->road.restartmode < 0 && mip_road_restart_wanted(env, lp, state, nfrac);
}
