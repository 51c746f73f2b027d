// The periodic heuristic driver and the hooks through which the search
// reaches it.
#include "heur/heur_periodic.h"
#include "heur/heur_beforelp.h"
#include "heur/heur_implsub.h"
#include "heur/heur_steps.h"
#include "heur/heur_submip.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/util_detclock.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "mippre/mippre_locks.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// Chooses which heuristics run at a node and in what order, and hands the last stored solution
// back to the search. heur_periodic works inside a block that is left by break at the first
// nonzero status, so its closing updates of the record still happen. Streak and success counts in
// the context's record steer how much runs at later nodes. The heur_search_ functions check that
// solver state and node LP exist, pack their arguments with hook_run and start the driver, the
// sub-MIP schedules, the random neighbourhoods or the repair.
constexpr double kNone = 1e75;
// The random node heuristics: entry 0 runs before the random part.
constexpr heur_id kMethodMap[5] = {HEUR_PROPDIVE_0, HEUR_PROPDIVE_1, HEUR_PROPDIVE_2, HEUR_PROPDIVE_3,
                                   HEUR_DIVE_FIX_ROUND};
// The fix-and-propagate modes tried at the root while no incumbent exists.
constexpr heur_id kLooseMap[4] = {HEUR_FIXPROP_LOCKS, HEUR_FIXPROP_LOWER, HEUR_FIXPROP_UPPER, HEUR_FIXPROP_LP};

// The profiling events around the driver: its start on entry, its end on
// every way out (after the driver's own end steps).
class profile_span {
 public:
  explicit profile_span(vntenv *env) : env_(env) { cb_profile_event(env_, PROF_HEUR_START); }
  ~profile_span() { cb_profile_event(env_, PROF_HEUR_END); }
  profile_span(const profile_span &) = delete;
  profile_span &operator=(const profile_span &) = delete;

 private:
  vntenv *env_;
};

bool has_incumbent(const heurrun &r) {
  return r.state && r.state->incumbent && mip_incumbent_pool_cutoff(r.state->incumbent) < kNone;
}

}  // namespace

int heur_periodic(heurrun &r, int *found, double *objective, int atroot, int64_t pumpgate, int runheavy,
                  heurprogress::clockfn now) {
  vntenv *env = r.env;
  // Declared first and therefore destroyed last: the end event follows the teardown of progress
  // and is also sent on the early memory return.
  const profile_span profile(env);
  *found = 0;
  *objective = kNone;
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  heurcounters *hc = heur_state_counters(env, r.state);
  if (!hs || (r.state && !hc)) return VNTERR_NO_MEMORY;
  if (atroot) hs->skip = 0;
  const int64_t heurfreq = r.ctx ? r.ctx->heurfreq : env->mip->HEURFREQ;
  // Thinning of the heavy part at nodes after long fruitless streaks.
  if (heurfreq == 0 && hs->streak > 10) {
    // The tests add up. At streak 35, k must be divisible by 20, 40 and 80, so 80 passes and 100
    // does not; above 40 the divisors 80 and 100 together leave multiples of 400. Dividing by the
    // stride makes k count this context's own steps.
    const int64_t stride = r.ctx && r.ctx->node_stride > 0 ? r.ctx->node_stride : 1;
    const int64_t k = r.ctx ? r.ctx->node_count / stride : 0;
    if (k % 20 != 0) runheavy = 0;
    if (hs->streak > 20 && k % 40 != 0) runheavy = 0;
    if (hs->streak > 30 && k % 80 != 0) runheavy = 0;
    if (hs->streak > 40 && k % 100 != 0) runheavy = 0;
  }
  const int display = r.ctx ? r.ctx->mipdisplay : env->mip->MIPDISPLAY;
  const bool restarted = r.state && r.state->runrec.run > 0;
  heurprogress progress(env, !restarted && display > 0 && atroot, now);
  int st = 0;
  // Runs one id; the progress clock restarts after a success when asked.
  auto run = [&](int id, bool restartclock, int *ok) -> int {
    // Local results keep a fruitless run from overwriting the solution an earlier heuristic of
    // this call reported.
    int f = 0;
    double z = kNone;
    const int s = heur_run(hc, id, r, &f, &z);
    if (ok) *ok = f;
    if (f) {
      *found = 1;
      *objective = z;
      hs->streak = 0;
      if (restartclock) progress.restart();
    }
    return s;
  };
  do {
    if (!hs->skip && (st = run(HEUR_SINGLETON_ROUND, true, nullptr))) break;
    if ((st = run(kMethodMap[0], true, nullptr))) break;
    if (r.ctx && (heurfreq != 0 || runheavy)) {
      // The rounding reads its start point from r.point, so the node's solution is lent to it and
      // the old pointer put back before the status is looked at.
      const double *keep = r.point;
      r.point = r.ctx->node_x;
      st = run(HEUR_LOCK_ROUND, true, nullptr);
      r.point = keep;
      if (st) break;
    }
    if (atroot && env->mip->MIPEMPHASIS == 3 && r.state && r.state->cutsw[CUTSW_INFEAS] != -1)
      if ((st = run(HEUR_ROUND_AND_CUT, true, nullptr))) break;
    if (!hs->skip && atroot && pumpgate == 0 && VNTgetnumqconstrs(env, r.lp) == 0 && env->mip->FPHEUR > 0)
      if ((st = run(HEUR_FEASPUMP, true, nullptr))) break;
    if (!runheavy) break;
    int64_t sum = 0;
    // Entry 0 is left out because it runs unconditionally above and has no share in the draw.
    for (int j = 1; j <= 4; ++j) sum += hs->success[j];
    for (int j = 1; j <= 4 && !st; ++j) {
      // Drawn even when the result is not needed, at the root or for a dive skipped below, so the
      // generator advances the same way in either case.
      const double u = heur_stats_random(hs);
      progress.tick();
      // Without successes each method has the chance 3/12. With successes 5, 0, 0, 0 the first
      // gets 8/17 and the others 3/17 each, so a method without luck still gets its turn. The
      // chances add up to 1, about one method per call away from the root.
      const bool chosen = atroot || u < double(hs->success[j] + 3) / double(sum + 12);
      if (!chosen || (j == 4 && r.ctx && r.ctx->nfrac > 200)) continue;
      int ok = 0;
      // On success the run helper has already reset the streak; in this driver only these four
      // methods lengthen it.
      st = run(kMethodMap[j], true, &ok);
      if (ok)
        hs->success[j] += 1;
      else
        hs->streak += 1;
    }
    if (st) break;
    if (atroot) {
      for (int id :
           {HEUR_ROUND_FROM_LOWER, HEUR_ROUND_FROM_UPPER, kLooseMap[0], kLooseMap[1], kLooseMap[2], kLooseMap[3]}) {
        // Asked again before each one, since the previous rounding may just have supplied the
        // incumbent.
        if (has_incumbent(r)) break;
        if ((st = run(id, false, nullptr))) break;
      }
      if (st) break;
    }
    // The implication sub-MIP on a child environment for an all-binary
    // problem still without an incumbent, outside the manager's budget.
    if (atroot && !has_incumbent(r) && env->mip->IMPLICATION_SUBMIP != 0) {
      const char *t = r.lp->lpdata->ctype;
      const int32_t n = r.lp->lpdata->ncols;
      bool allbinary = t != nullptr && n > 0;
      for (int32_t j = 0; j < n && allbinary; ++j) allbinary = t[j] == 'B';
      // The scan for binaries is charged to the deterministic clock, so its cost depends on the
      // column count and not on where the loop stopped.
      env_charge(env, uint64_t(n) + 1);
      if (allbinary) {
        int f = 0;
        double z = kNone;
        // Called directly and not through heur_run, so no counter changes, and the solution's log
        // line and the stop check have to be done below.
        st = heur_implication_submip(r, &f, &z, int(r.node ? r.node->seqnum : 0));
        if (st) break;
        if (f) {
          *found = 1;
          *objective = z;
          hs->streak = 0;
          st = heur_found_status(r, z);
        } else if (env->mip->POOL_GAP_CUTOFF == 1) {
          st = heur_stop_status(env, r.lp, r.state, r.ctx);
        }
        if (st) break;
      }
    }
    bool lockdive = false;
    // Value 0 asks for a problem without quadratic constraints, FPHEUR not negative and no
    // incumbent; 1 asks only for no incumbent; 2 always allows the dive and other values switch it
    // off.
    switch (env->mip->LOCK_DIVE) {
      case 0: lockdive = VNTgetnumqconstrs(env, r.lp) == 0 && env->mip->FPHEUR >= 0 && !has_incumbent(r); break;
      case 1: lockdive = !has_incumbent(r); break;
      case 2: lockdive = true; break;
      default: break;
    }
    if (lockdive && !hs->skip && atroot && (st = run(HEUR_LOCK_DIVE, false, nullptr))) break;
  } while (false);
  // A fruitless random method may have raised the streak after an earlier success, so it is
  // cleared once more at the end.
  if (*found) hs->streak = 0;
  // Set only now, so that the root call itself ran with skip 0 and the setting takes effect from
  // the tree nodes on.
  if (atroot) hs->skip = env->mip->SKIP_TREE_SUBMIPS;
  return st;
}

namespace {

// The run record of a hook call on lp's search at node (the node being
// processed is open).
heurrun hook_run(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node) {
  // Callers have checked lp->mip before, as it is dereferenced here. Value initialisation leaves
  // the start point null and the remaining log values 0.
  heurrun r{};
  r.env = env;
  r.lp = lp;
  r.nodelp = nodelp;
  r.state = lp->mip->state;
  r.ctx = lp->mip->searchctx;
  r.node = node;
  r.pointidx = -1;
  r.logvals[2] = 1;
  return r;
}

}  // namespace

int heur_search_periodic(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int atroot, int64_t pumpgate,
                         int runheavy, int *found, double *objective) {
  *found = 0;
  *objective = kNone;
  if (!lp->mip || !lp->mip->state || !nodelp) return 0;
  mipsearchctx *ctx = lp->mip->searchctx;
  // The context's frequency takes precedence over the parameter; -1 switches the periodic
  // heuristics off.
  if ((ctx ? ctx->heurfreq : env->mip->HEURFREQ) == -1) return 0;
  heurrun r = hook_run(env, lp, nodelp, node);
  return heur_periodic(r, found, objective, atroot, pumpgate, runheavy);
}

int heur_search_submip(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int atroot, int *found,
                       double *objective) {
  *found = 0;
  *objective = kNone;
  if (!lp->mip || !lp->mip->state || !nodelp) return 0;
  heurrun r = hook_run(env, lp, nodelp, node);
  int st = atroot >= 0 ? heur_submip_schedule(r, atroot, found, objective) : 0;
  // A root call ends here. Both 0 and -1 go on to the heuristics that build on known solutions, -1
  // without having run the schedule above.
  if (st || atroot > 0) return st;
  // The tree schedule when a solution is known to build on: the
  // incumbent's or one of the solution pool.
  incumbentstore *inc = r.state->incumbent;
  if ((inc && mip_incumbent_any(inc)) || heur_pool_usable(r)) {
    int f = 0;
    double z = kNone;
    st = heur_submip_schedule_tree(r, &f, &z);
    if (f) {
      *found = 1;
      *objective = z;
    }
  }
  // Local branching around an incumbent found at this node.
  if (!st) {
    int f = 0;
    double z = kNone;
    st = heur_node_local_branching(r, &f, &z);
    if (f) {
      *found = 1;
      *objective = z;
    }
  }
  return st;
}

int heur_search_idle(vntenv *env, vntlp *lp, vntlp *nodelp, uint64_t salt, uint64_t ticks, int *found,
                     double *objective) {
  *found = 0;
  *objective = kNone;
  if (!lp->mip || !lp->mip->state || !nodelp || env->mip->SKIP_TREE_SUBMIPS) return 0;
  mipsearchctx *ctx = lp->mip->searchctx;
  if ((ctx ? ctx->heurfreq : env->mip->HEURFREQ) == -1) return 0;
  // Taken from the table but called without heur_run: the caller's ticks are the only budget, and
  // the manager's counters do not see these runs.
  heurfn fn = heur_function(HEUR_RANDOM_SUBMIP);
  heurrun r = hook_run(env, lp, nodelp, nullptr);
  incumbentstore *inc = r.state->incumbent;
  if (!fn || !inc || !mip_incumbent_exists(inc) || !mip_incumbent_any(inc)) return 0;
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  if (!hs) return VNTERR_NO_MEMORY;
  const uint64_t keeprng = hs->rng;
  const double keepfrac = hs->fixfrac;
  // Different salts give workers with equal records different columns to fix; salt 0 leaves the
  // generator as it was.
  hs->rng = keeprng ^ (salt * 0x9E3779B97F4A7C15ULL);
  const uint64_t t0 = env_clock(env)->count;
  int st = 0;
  // Smaller fixed shares, larger neighbourhoods, while the ticks last.
  for (int k = 0; k < 8 && !st && env_clock(env)->count - t0 < ticks; ++k) {
    // The share falls from 0.9 at k = 0 to 0.2 at k = 7. The ticks are compared only before a
    // round, so the last one may run past them.
    hs->fixfrac = 0.9 - 0.1 * k;
    int f = 0;
    double z = kNone;
    st = fn(r, &f, &z);
    // A deterministic-time stop ends just this neighbourhood; the loop condition decides whether a
    // larger one follows.
    if (env_is_dettime_stop(st)) st = 0;
    if (st || !f) continue;
    *found = 1;
    *objective = z;
    st = heur_found_status(r, z);
  }
  // Nothing returns between saving and restoring, so both values are put back after an error as
  // well.
  hs->rng = keeprng;
  hs->fixfrac = keepfrac;
  return st;
}

int heur_search_repair(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int *found, double *objective) {
  *found = 0;
  *objective = kNone;
  if (!lp->mip || !lp->mip->state || !nodelp) return 0;
  heurrun r = hook_run(env, lp, nodelp, node);
  return heur_repair(r, found, objective);
}
