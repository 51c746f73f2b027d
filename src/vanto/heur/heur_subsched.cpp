// Local branching, the agreement sub-MIP of stored solutions, and the
// schedules by which the root and the tree nodes run the sub-MIP
// heuristics (with the repair of stored MIP starts).
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "cuts/cut_lp.h"
#include "heur/heur_steps.h"
#include "heur/heur_submip.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_submip.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"
#include "vanto/vanto_errors.h"

namespace {

// Decides which sub-MIP heuristics run at the root and at tree nodes, and carries out several of
// them. The schedules derive a node number from the search context, test it against frequencies
// and the state of the incumbent store, and start heuristics by id with heur_run. The heuristics
// here share one pattern: solve the node LP, save it with a guard, restrict the problem by bounds
// or an extra row, search the rest in a child environment, offer the points found through the node
// LP, and restore it. Waits, marks and the adaptive fixing fraction live in heurstats and carry
// over from node to node.
constexpr double kSchedNone = 1e75;

// The child environment and the sub-problem of one run, freed on every
// path.
struct childscope {
  vntenv *parent;
  vntenv *child = nullptr;
  vntlp *sub = nullptr;
  explicit childscope(vntenv *p) : parent(p) {}
  // The sub-problem belongs to the child environment, so it has to go first.
  ~childscope() {
    if (sub) VNTfreeprob(child, &sub);
    if (child) VNTfreeparenv(parent, &child);
  }
  childscope(const childscope &) = delete;
  childscope &operator=(const childscope &) = delete;
};

// Guards the calls of incumbent_vector, which uses the store without testing it for null.
bool has_vector(const heurrun &r) { return r.state && r.state->incumbent && mip_incumbent_any(r.state->incumbent); }

// The incumbent vector, or the first additional solution without one.
int incumbent_vector(heurrun &r, double *x) {
  incumbentstore *s = r.state->incumbent;
  if (mip_incumbent_has_x(s)) return mip_incumbent_copy_x(s, x, env_clock(r.env));
  double o = 0;
  return mip_incumbent_get_extra(s, 0, x, &o, env_clock(r.env));
}

}  // namespace

// Searches the points that differ from the incumbent in at most k binaries. The sub-problem is
// built once over the global bounds; each round replaces a single distance row at its end and
// solves in passes that stop at a new solution. A hit recentres the row on the new incumbent with
// the starting k, a node or iteration limit without a solution halves k, and anything else ends
// the search after at most 20 rounds.
int heur_local_branching(heurrun &r, int *found, double *objective) {
  *found = 0;
  *objective = kSchedNone;
  r.lbrounds = 0;
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  if (heur_submip_depth(env) >= 1 || !d->ctype) return 0;
  // Without an incumbent vector there is no neighbourhood to search.
  if (!has_vector(r)) return 0;
  // Global bounds rather than node bounds, so that the search is not confined to the current
  // subtree.
  const double *glb = r.state->globallb ? r.state->globallb : d->lb;
  const double *gub = r.state->globalub ? r.state->globalub : d->ub;
  int32_t nbin = 0;
  for (int32_t j = 0; j < n; ++j) nbin += d->ctype[j] == 'B';
  env_charge(env, uint64_t(n));
  if (nbin == 0) return 0;
  double z = kSchedNone;
  if (int st = heur_solve_node_lp(r, &z, nullptr)) return st;
  // Tested before the guard saves, so the node LP it keeps is a solved one.
  if (!heur_node_lp_optimal(r)) return 0;
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  const double epint = r.ctx ? r.ctx->epint : env->mip->EPINT;
  const int64_t nodelim = r.ctx ? r.ctx->submipnodelim : env->mip->SUBMIPNODELIM;
  // Cutoffs and objectives in the store are in minimisation form; for a maximisation problem
  // values change sign on the way in and out.
  const int sensemul = VNTgetobjsen(env, r.nodelp) < 0 ? -1 : 1;
  int st = 0;
  {
    childscope cs(env);
    cs.child = env_create_child(env, &st);
    if (!cs.child) return guard.restore(st ? heur_reported(st) : VNTERR_NO_MEMORY);
    vntenv *child = cs.child;
    // The raised depth makes the sub-MIP heuristics here return at once inside the child, which
    // stops them from nesting.
    child->submipdepth = env->submipdepth + 1;
    heur_submip_child_params(child, env, HEUR_KIND_AGREE, nodelim, kSchedNone, epint);
    // The whole node LP with the global bounds.
    std::vector<double> lb(glb, glb + n), ub(gub, gub + n), obj(size_t(std::max(n, 1)));
    std::vector<int32_t> colmap(size_t(std::max(n, 1)));
    if (n > 0 && (st = VNTgetobj(env, r.nodelp, obj.data(), 0, n - 1))) return guard.restore(st);
    const heursubin in = heur_node_lp_input(r, child, lb.data(), ub.data(), obj.data(), epint);
    heursubout out;
    out.colmap = colmap.data();
    if ((st = heur_build_subproblem(in, out))) return guard.restore(st);
    cs.sub = out.sub;
    // Nothing is left to search, or the bounds already contradict a row: a normal end without a
    // solution.
    if (!cs.sub || out.infeasible) return guard.restore(0);
    vntlp *sub = cs.sub;
    // Rows from this index on are the distance row of a round.
    const int32_t basem = VNTgetnumrows(child, sub);
    const int32_t ns = out.ncols;
    std::vector<double> xbar(size_t(std::max(n, 1))), subx(size_t(std::max(ns, 1))), full(size_t(std::max(n, 1)));
    std::vector<int> rind;
    std::vector<double> rval;
    const int32_t k0 = int32_t(env->mip->LOCAL_BRANCH_K);
    int32_t k = k0;
    for (int round = 0; round <= 19 && !st;) {
      // The record keeps the first HEUR_LB_MAX_ROUNDS values of k, while the counter goes on.
      if (r.lbrounds < HEUR_LB_MAX_ROUNDS) r.lbk[r.lbrounds] = k;
      ++r.lbrounds;
      *objective = kSchedNone;
      bool foundround = false;
      if (VNTgetnumrows(child, sub) > basem) {
        const int32_t m = VNTgetnumrows(child, sub);
        // The last round's row has to go before the new one is added; both together would confine
        // the search to the overlap of two neighbourhoods.
        if ((st = VNTdelrows(child, sub, basem, m - 1))) break;
      }
      // Read again in each round, because an offer in the round before may have replaced the
      // incumbent.
      if ((st = incumbent_vector(r, xbar.data()))) break;
      rind.clear();
      rval.clear();
      int32_t minus = 0;
      for (int32_t j = 0; j < n; ++j) {
        // Binaries that are fixed globally or have no sub-problem column cannot flip and do not
        // count towards the distance.
        if (d->ctype[j] != 'B' || gub[j] - glb[j] <= 1e-10 || colmap[size_t(j)] < 0) continue;
        rind.push_back(colmap[size_t(j)]);
        const bool zero = xbar[size_t(j)] < epint;
        // A column at 0 counts x, one at 1 counts 1 - x, and the ones move to the right-hand side.
        // For the incumbent (1, 0, 1) and k = 2 the row is -x1 + x2 - x3 <= 0: flipping x1 and x2
        // gives 0 and is allowed, flipping all three gives 1 and is not.
        rval.push_back(zero ? 1.0 : -1.0);
        minus += zero ? 0 : 1;
      }
      env_charge(child, 3 * uint64_t(n) + 1);
      const double rhs = double(k - minus);
      const char sense = 'L';
      const int beg = 0;
      if ((st = VNTaddrows(child, sub, 0, 1, int(rind.size()), &rhs, &sense, &beg, rind.data(), rval.data(), nullptr,
                           nullptr)))
        break;
      // Each round gets the full node limit again, after the passes of the last one reduced it.
      child->mip->NODELIM = nodelim;
      heur_set_submip_params(child);
      int S = -1;
      for (int pass = 0; pass < 50; ++pass) {
        // What the node count leaves of the round's limit: with a limit of 500 and 120 nodes
        // counted, 380 remain.
        if (pass > 0) child->mip->NODELIM = std::max<int64_t>(0, nodelim - VNTgetnodecnt(child, sub));
        // Raised by one per pass, so that the limit reached in the last pass does not stop the
        // next one at the same solution.
        child->mip->INTSOLLIM = pass + 1;
        // Read afresh in each pass, since a solution accepted in the last pass lowers the cutoff.
        const double c = r.state->incumbent ? mip_incumbent_pool_cutoff(r.state->incumbent) : kSchedNone;
        if (sensemul > 0)
          child->mip->CUTUP = c;
        else
          child->mip->CUTLO = -c;
        VNTmipopt(child, sub);
        S = VNTgetstat(child, sub);
        if (S == VNTMIP_OPTIMAL || S == VNTMIP_OPTIMAL_TOL || S == VNTMIP_SOL_LIM) {
          double v = 0;
          if ((st = VNTgetobjval(child, sub, &v))) {
            // A missing solution ends the passes without counting as an error.
            st = st == VNTERR_NO_SOLN ? 0 : heur_child_failure(st);
            break;
          }
          // Both sides are in minimisation form: a maximisation value of 12 against c = -10
          // compares -12 with -10 and is offered.
          if (v * sensemul <= c - 1e-10) {
            if ((st = VNTgetx(child, sub, subx.data(), 0, ns - 1))) {
              st = st == VNTERR_NO_SOLN ? 0 : heur_child_failure(st);
              break;
            }
            // Expands the point to all columns; one without a sub-problem column was fixed, and
            // its lower bound is its value.
            for (int32_t j = 0; j < n; ++j)
              full[size_t(j)] = colmap[size_t(j)] >= 0 ? subx[size_t(colmap[size_t(j)])] : lb[size_t(j)];
            int f = 0, acc = 0;
            double zz = kSchedNone;
            if ((st = heur_try_point(r, full.data(), 0, 0, nullptr, 0, nullptr, nullptr, &f, &acc, &zz,
                                     int(r.logvals[0]))))
              break;
            if (f) {
              foundround = true;
              *objective = zz;
              if ((st = heur_stop_status(env, r.lp, r.state, r.ctx))) break;
            } else if (env->mip->POOL_GAP_CUTOFF == 1 && (st = heur_stop_status(env, r.lp, r.state, r.ctx))) {
              break;
            }
          }
        }
        // Any status but the solution limit means that this neighbourhood is finished or out of
        // budget.
        if (S != VNTMIP_SOL_LIM) break;
      }
      if (st) break;
      if (foundround) *found = 1;
      // The neighbourhood was too large for the limits. Starting at 20, k goes 20, 10, 5; at 5 it
      // is not halved again, and a round without a solution then ends the loop.
      if ((S == VNTMIP_NODE_LIM_INFEAS || S == VNTMIP_ITER_LIM_INFEAS) && k > 5) {
        k /= 2;
        ++round;
      } else if (!foundround) {
        break;
      } else {
        // The new incumbent is a new centre, so the neighbourhood gets its full size back.
        k = k0;
        ++round;
      }
    }
    env_charge(env, uint64_t(r.lbrounds) + 2);
  }
  if (*found == 0) *objective = kSchedNone;
  return guard.restore(st);
}

int heur_triple_submip(heurrun &r, int *found, double *objective) {
  *found = 0;
  *objective = kSchedNone;
  vntenv *env = r.env;
  if (heur_submip_depth(env) >= 1 || !r.state || !r.state->incumbent) return 0;
  incumbentstore *s = r.state->incumbent;
  const int32_t extra = mip_incumbent_num_extra(s);
  const int32_t have = extra + (mip_incumbent_has_x(s) ? 1 : 0);
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  if (!hs) return VNTERR_NO_MEMORY;
  // Three points are needed, and the store must have changed since the last run, or the same three
  // would be compared again.
  if (have <= 2 || mip_incumbent_change_count(s) == hs->triplemark) return 0;
  // Set before the work, so that an early return or an error does not repeat the attempt on an
  // unchanged store.
  hs->triplemark = mip_incumbent_change_count(s);
  if (!mip_incumbent_exists(s) || !mip_incumbent_any(s)) return 0;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  std::vector<std::vector<double>> e(3, std::vector<double>(size_t(std::max(n, 1))));
  // next counts filled slots and idx the additional solutions read; with an incumbent vector slot
  // 0 is taken and two more are needed.
  int next = 0, idx = 0;
  if (mip_incumbent_has_x(s)) {
    if (int st = mip_incumbent_copy_x(s, e[0].data(), env_clock(env))) return st;
    next = 1;
  }
  for (; next < 3 && idx < extra; ++idx, ++next) {
    double o = 0;
    if (int st = mip_incumbent_get_extra(s, idx, e[size_t(next)].data(), &o, env_clock(env))) return st;
  }
  if (next < 3) return 0;
  const double *glb = r.state->globallb ? r.state->globallb : d->lb;
  const double *gub = r.state->globalub ? r.state->globalub : d->ub;
  std::vector<double> lb(glb, glb + n), ub(gub, gub + n);
  for (int32_t j = 0; j < n; ++j) {
    if (!d->ctype || heur_state_type(r, j) == 'C') continue;
    // Fixes a column when the other two points lie within 0.5 of the first one's rounded value: 1,
    // 1 and 0.9999 fix it at 1, while 1, 1 and 0 leave it at its global bounds.
    const double w = std::floor(e[0][size_t(j)] + 0.5);
    if (std::fabs(e[1][size_t(j)] - w) <= 0.5 && std::fabs(e[2][size_t(j)] - w) <= 0.5)
      lb[size_t(j)] = ub[size_t(j)] = w;
  }
  env_charge(env, 3 * uint64_t(n) + 1);
  double z = kSchedNone;
  if (int st = heur_solve_node_lp(r, &z, nullptr)) return st;
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  heursubresult res;
  int st = heur_solve_submip(r, HEUR_KIND_TRIPLE, 2100000000, lb.data(), ub.data(), nullptr, res);
  // Marked again after the run, so that solutions this run itself added do not start it once more.
  if (st == 0) hs->triplemark = mip_incumbent_change_count(s);
  *found = res.found;
  *objective = res.found ? res.objective : kSchedNone;
  return guard.restore(st);
}

// ---- schedules ----

namespace {

// Binds the arguments that stay the same over a schedule. The shared found and objective are
// written just on a hit, so a later fruitless heuristic does not wipe out an earlier result; the
// caller has to initialise them.
struct schedrun {
  heurrun &r;
  heurcounters *hc;
  int *found;
  double *objective;
  int run(int id, int *f = nullptr) {
    int ff = 0;
    double z = kSchedNone;
    const int st = heur_run(hc, id, r, &ff, &z);
    if (f) *f = ff;
    if (ff) {
      *found = 1;
      *objective = z;
    }
    return st;
  }
};

// The node count in units of the stride: a count of 600 with stride 2 is node 300. Without a
// context the number is 0, and a stride below 1 is taken as 1.
int64_t node_number(const heurrun &r) {
  if (!r.ctx) return 0;
  const int64_t stride = r.ctx->node_stride > 0 ? r.ctx->node_stride : 1;
  return r.ctx->node_count / stride;
}

// A frequency of 0 or less means not at all, and k = 0 is a multiple of every positive frequency.
bool mult(int64_t k, int64_t p) { return p > 0 && k % p == 0; }

// For each stored repair point in order: the integral point built from it
// (id 11), then, when that went without error, the sub-MIP around it
// (id 26); one message per point on the results channel when the search
// displays. The first error ends the walk after its message.
int repair_points(schedrun &sr) {
  heurrun &r = sr.r;
  const int display = r.ctx ? r.ctx->mipdisplay : r.env->mip->MIPDISPLAY;
  for (int32_t i = 0; i < r.state->nstartvecs; ++i) {
    // r.pointidx names the stored point for this iteration. The caller's value is put back before
    // the status is examined, so an error leaves it intact as well.
    const int32_t keep = r.pointidx;
    r.pointidx = i;
    int f = 0;
    int st = sr.run(HEUR_ROUND_FROM_STORED, &f);
    if (!st) st = sr.run(HEUR_STORED_SUBMIP, &f);
    r.pointidx = keep;
    if (display != 0)
      msg_print(r.env->resch, f ? "Repair heuristic succeeded.\n" : "Repair heuristic found nothing.\n");
    if (st) return st;
  }
  return 0;
}

}  // namespace

// Runs the repair at once: the node frequencies and the SKIP_TREE_SUBMIPS switch that
// heur_submip_schedule tests play no part here.
int heur_repair(heurrun &r, int *found, double *objective) {
  *found = 0;
  *objective = kSchedNone;
  if (!r.state || r.state->nstartvecs <= 0 || heur_submip_depth(r.env) >= 1) return 0;
  heurcounters *hc = heur_state_counters(r.env, r.state);
  if (!hc) return VNTERR_NO_MEMORY;
  schedrun sr{r, hc, found, objective};
  return repair_points(sr);
}

// Runs the first group of sub-MIP heuristics in a fixed order: those that look for a first
// solution, then one RINS variant around an incumbent, then the repair of stored starts, then
// local branching at the root. Later steps depend on what earlier ones found, so the order
// matters. The first failing status ends the schedule.
int heur_submip_schedule(heurrun &r, int atroot, int *found, double *objective) {
  *found = 0;
  *objective = kSchedNone;
  vntenv *env = r.env;
  const mipparams *mp = env->mip;
  if (mp->SKIP_TREE_SUBMIPS || !r.state || heur_submip_depth(env) >= 1) return 0;
  heurcounters *hc = heur_state_counters(env, r.state);
  if (!hc) return VNTERR_NO_MEMORY;
  schedrun sr{r, hc, found, objective};
  const int64_t k = node_number(r);
  const int64_t heurfreq = r.ctx ? r.ctx->heurfreq : mp->HEURFREQ;
  const bool qc = VNTgetnumqconstrs(env, r.lp) > 0;
  const bool sos = r.lp->lpdata->sos && r.lp->lpdata->sos->count > 0;
  incumbentstore *inc = r.state->incumbent;
  bool hasinc = inc && mip_incumbent_exists(inc);
  bool anyvec = inc && mip_incumbent_any(inc);
  int st = 0;
  if (!atroot && mult(k, mp->NODE_SUBMIP_FREQ) && (st = sr.run(HEUR_NODE_SUBMIP))) return st;
  if (!hasinc && mult(k, mp->INTEGRAL_SUBMIP_FREQ) && (st = sr.run(HEUR_INTEGRAL_SUBMIP))) return st;
  // For a root that still lacks a solution; quadratic constraints or SOS sets rule it out.
  if (atroot && !qc && !sos && !hasinc && mp->PRESOLVED_SUBMIP != 0 && (st = sr.run(HEUR_PRESOLVED_SUBMIP))) return st;
  // The dual neighbourhood for feasibility, at the root only.
  if (atroot && heurfreq != -1 && !qc && mp->DUAL_SUBMIP != 0 && (st = sr.run(HEUR_DUAL_SUBMIP))) return st;
  // The steps below build on what the ones above found.
  hasinc = inc && mip_incumbent_exists(inc);
  anyvec = inc && mip_incumbent_any(inc);
  if (hasinc && anyvec) {
    const int64_t rins = r.ctx ? r.ctx->rinsheur : mp->RINSHEUR;
    // A positive RINSHEUR is the interval itself, -2 stands for 100 nodes, and other values give
    // -1, which closes the first branch below.
    const int64_t t = rins > 0 ? rins : (rins == -2 ? 100 : -1);
    const double tilim = r.ctx ? r.ctx->tilim : env->gen->TILIM;
    // The clock is read only where the rule needs it (a system call per
    // node otherwise).
    auto elapsed = [&] { return r.ctx ? util_time(env) - r.ctx->start_time : 0.0; };
    // Three meanings: positive is a heuristic still to run, 0 is nothing due, and -1 says that the
    // periodic branch has dealt with this node.
    int id = 0;
    if (t > 0 && k % t == 0) {
      // Every fruitless run with the same incumbent doubles the wait before
      // the next one (RINS at every node, as in polishing, would otherwise
      // repeat the same search at every node of the tree).
      heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
      if (!hs) return VNTERR_NO_MEMORY;
      const int64_t mark = mip_incumbent_change_count(inc);
      id = -1;
      // A changed incumbent ends the wait early, because the neighbourhood is then a new one.
      if (hs->rinsmark != mark || k >= hs->rinsnext) {
        int f = 0;
        if ((st = sr.run(HEUR_RINS_FULL, &f))) return st;
        if (f) {
          // A hit clears the mark and the wait, so the next due node may run again.
          hs->rinsmark = -1;
          hs->rinswait = 0;
        } else {
          if (hs->rinsmark != mark) hs->rinswait = 0;
          hs->rinsmark = mark;
          // With t = 10 and fruitless runs from node 0 on an unchanged incumbent, the waits are
          // 10, 20 and 40, so the runs fall at nodes 0, 10, 30 and 70.
          hs->rinswait = std::max<int64_t>(t, 2 * hs->rinswait);
          hs->rinsnext = k + hs->rinswait;
        }
      }
    } else if (mp->RINSHEUR == 0 && heurfreq != -1) {
      // The first matching rule wins, so the order counts: node 1000 is also a multiple of 200 but
      // takes HEUR_RINS_FIFTH. The clock test comes last in its rule, after the cheap ones.
      if (r.ctx && r.ctx->node_count == 0 && mip_incumbent_tag(inc) != 0)
        id = HEUR_RINS_THIRD;
      else if (tilim < 1e75 && mp->MIPEMPHASIS != 2 && k % 100 == 0 && elapsed() > 0.9 * tilim)
        id = HEUR_RINS_THIRD;
      else if (k % 1000 == 0)
        id = HEUR_RINS_FIFTH;
      else if (k % 200 == 0)
        id = HEUR_RINS_SMALL;
    }
    if (id > 0 && (st = sr.run(id))) return st;
  }
  // Repair of stored MIP starts.
  const int64_t tries = r.ctx ? r.ctx->repairtries : mp->REPAIRTRIES;
  // The node number adjusted by the run record's base and folded nodes, so that the repair
  // schedule does not follow this run's count alone.
  const int64_t mnum = k + r.state->runrec.nodebase - r.state->runrec.nodesfolded;
  // With tries at 0 the repair runs once, at the root of run 0, unless heuristics are off. A
  // positive value spreads it over the tree: 3 gives nodes 0, 100 and 200.
  if (r.state->nstartvecs > 0 && ((atroot && r.state->runrec.run == 0 && heurfreq != -1 && tries == 0) ||
                                  (tries > 0 && mnum % 100 == 0 && mnum < 100 * tries)))
    if ((st = repair_points(sr))) return st;
  if (atroot && mp->LBHEUR == 1 && !qc && !sos && hasinc && anyvec) {
    if ((st = sr.run(HEUR_LOCAL_BRANCHING))) return st;
    // What the offers of local branching left in the main thread's part of
    // the cut pool (rows of the model entering as cuts) reaches the node LP.
    return cut_pool_part0_to_lp(env, r.nodelp, static_cast<cutpool *>(r.state->cutpool));
  }
  return 0;
}

// Starts local branching in the tree when the incumbent was found at the node being processed.
// heur_local_branching covers the whole global range, so the node serves as the occasion, not as a
// restriction.
int heur_node_local_branching(heurrun &r, int *found, double *objective) {
  *found = 0;
  *objective = kSchedNone;
  vntenv *env = r.env;
  const mipparams *mp = env->mip;
  if (mp->LBHEUR != 1 || !r.state || !r.ctx || heur_submip_depth(env) >= 1) return 0;
  // A node count of 0 is left to the root schedule, which has its own local branching step.
  if (r.ctx->switch_hidden != 0 || r.ctx->node_count <= 0) return 0;
  if (VNTgetnumqconstrs(env, r.lp) > 0 || (r.lp->lpdata->sos && r.lp->lpdata->sos->count > 0) ||
      VNTgetnumindconstrs(env, r.lp) > 0 || r.lp->lpdata->indicators != nullptr)
    return 0;
  incumbentstore *inc = r.state->incumbent;
  if (!inc || !mip_incumbent_exists(inc) || !mip_incumbent_any(inc)) return 0;
  // Equal counts mean that the incumbent came from this very node; an older one gives no reason to
  // run.
  if (mip_incumbent_node_count(inc) != r.ctx->node_count) return 0;
  heurcounters *hc = heur_state_counters(env, r.state);
  if (!hc) return VNTERR_NO_MEMORY;
  schedrun sr{r, hc, found, objective};
  return sr.run(HEUR_LOCAL_BRANCHING);
}

// Runs the second group at tree nodes: random fixing, the population sub-MIPs and the agreement of
// three solutions. Random fixing goes by the node number, the other two mostly by the distance
// from the incumbent and the last run.
int heur_submip_schedule_tree(heurrun &r, int *found, double *objective) {
  *found = 0;
  *objective = kSchedNone;
  vntenv *env = r.env;
  const mipparams *mp = env->mip;
  if (mp->SKIP_TREE_SUBMIPS || !r.state || heur_submip_depth(env) >= 1) return 0;
  heurcounters *hc = heur_state_counters(env, r.state);
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  if (!hc || !hs) return VNTERR_NO_MEMORY;
  schedrun sr{r, hc, found, objective};
  const int64_t k = node_number(r);
  const int64_t heurfreq = r.ctx ? r.ctx->heurfreq : mp->HEURFREQ;
  incumbentstore *inc = r.state->incumbent;
  int st = 0;
  // Random fixing around the incumbent, its fraction adapted to the result:
  // every 2090-th node, or late in a time-limited search.
  const double tilim = r.ctx ? r.ctx->tilim : env->gen->TILIM;
  const bool late = mp->RANDOM_SUBMIP_FREQ == 0 && tilim < 1e75 && heurfreq != -1 && mp->MIPEMPHASIS != 2 &&
                    k % 100 == 0 && mp->POLISHTIME == 0 && r.ctx && util_time(env) - r.ctx->start_time > 0.9 * tilim;
  if ((mult(k, mp->RANDOM_SUBMIP_FREQ) || late) && inc) {
    // The reference: the incumbent, else the newest pool solution.
    double o = kSchedNone;
    if (mip_incumbent_exists(inc) && mip_incumbent_any(inc)) {
      // o is the objective that the outcome is measured against below.
      o = mip_incumbent_objective(inc);
    } else {
      const int32_t n = r.lp->lpdata->ncols;
      std::vector<double> p(size_t(std::max(n, 1)));
      double *dst[1] = {p.data()};
      if (heur_pool_newest(r, 1, dst, &o) == 0) return 0;
    }
    int f = 0;
    double z = kSchedNone;
    // Called directly rather than through sr, because the objective is needed below even when
    // nothing was found, and sr.run drops it then.
    st = heur_run(hc, HEUR_RANDOM_SUBMIP, r, &f, &z);
    if (st) return st;
    if (f) {
      *found = 1;
      *objective = z;
    } else if (z < o + (std::fabs(o) + 1) * 1e-10) {
      // Nothing new, but a value as good as the reference: fewer columns are fixed next time,
      // which widens the neighbourhood. In the other case more are fixed. With fraction 0.5 and
      // step 0.2 the next fraction is 0.3 or 0.7, kept within 0.2 and 0.99.
      hs->fixfrac = std::max(0.2, hs->fixfrac - hs->fixstep);
    } else {
      hs->fixfrac = std::min(0.99, hs->fixfrac + hs->fixstep);
    }
    // The step shrinks by a quarter each time, from 0.2 to 0.15, so the fraction settles; the
    // floor of 0.01 keeps it able to move.
    hs->fixstep = std::max(0.01, 0.75 * hs->fixstep);
  }
  // The population sub-MIPs every 2089-th node once the tree moved on
  // since their last run and since the incumbent.
  if (const int64_t p = mp->POPULATION_SUBMIP_FREQ; mult(k, p) && inc) {
    const int64_t big = 9223372036800000000LL;
    // An incumbent from an earlier run has node counts that do not compare with this run's, so
    // both distances are set to a huge value and pass their tests.
    const bool stale = mip_incumbent_run(inc) < r.state->runrec.run;
    const int64_t stride = r.ctx && r.ctx->node_stride > 0 ? r.ctx->node_stride : 1;
    const int64_t nc = r.ctx ? r.ctx->node_count : 0;
    // The smaller distance decides: at node 4200, with the last run at 2000 and the incumbent from
    // 3000, u is 1200 for stride 1.
    const int64_t u = stale ? big
                            : std::min((nc - hs->popnode) / stride, (nc - mip_incumbent_node_count(inc)) / stride);
    const int64_t v = stale ? big : r.state->nodes - mip_incumbent_node_number(inc);
    // A frequency of 1 skips the distance tests; otherwise at least two nodes must have been
    // processed since the incumbent.
    if ((p == 1 || (u >= p && v >= 2)) && (st = sr.run(HEUR_POPULATION_SUBMIP))) return st;
  }
  if (VNTgetnumqconstrs(env, r.lp) == 0 && inc) {
    const int64_t q = mp->TRIPLE_SUBMIP_FREQ;
    if (q > 0 || (q == 0 && heurfreq != -1)) {
      // At 0 the interval is 100 nodes unless heuristics are switched off; a negative value turns
      // the step off.
      const int64_t T = q > 0 ? q : 100;
      const bool stale = mip_incumbent_run(inc) < r.state->runrec.run;
      const int64_t stride = r.ctx && r.ctx->node_stride > 0 ? r.ctx->node_stride : 1;
      const int64_t big = 9223372036800000000LL;
      const int64_t u = stale ? big : ((r.ctx ? r.ctx->node_count : 0) - mip_incumbent_node_count(inc)) / stride;
      const int64_t v = stale ? big : (r.state->nodes - mip_incumbent_node_number(inc));
      // This holds at every node once the distance is reached; the mark in heur_triple_submip
      // prevents repeats on an unchanged store.
      if (u >= T && v > 0 && (st = sr.run(HEUR_TRIPLE_SUBMIP))) return st;
    }
  }
  return 0;
}

// ---- the sub-MIP of the node LP (id 28) ----
//
// The node LP with its node bounds and the problem's column types is
// searched as a MIP for any point below the cutoff (PRESOLVED_SUBMIP at 1: zero
// objective) or for a good one (2076 at 2: its own objective, feasibility
// emphasis). The search runs on a copy in a child environment, not on the
// node LP in the worker's environment: the node LP keeps its type, rows
// and bounds, no parameter of the worker changes, and no user callback
// and no second thread reach the sub-MIP.
int heur_presolved_submip(heurrun &r, int mode, int *found, double *objective) {
  *found = 0;
  *objective = kSchedNone;
  vntenv *env = r.env;
  if (heur_submip_depth(env) >= 1 || !r.lp->lpdata->ctype) return 0;
  double z = kSchedNone;
  // The relaxation is solved first, since a node LP without an optimal solution leaves nothing to
  // search.
  if (int st = heur_solve_node_lp(r, &z, nullptr)) return st;
  if (!heur_node_lp_optimal(r)) return 0;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  std::vector<double> lb(static_cast<size_t>(std::max(n, 1))), ub(static_cast<size_t>(std::max(n, 1))),
      obj(static_cast<size_t>(std::max(n, 1)), 0.0);
  if (n > 0) {
    // Node bounds, not global ones, so the search stays in this node's subtree. They are read
    // before heur_try_point changes them.
    if (int st = VNTgetlb(env, r.nodelp, lb.data(), 0, n - 1)) return heur_reported(st);
    if (int st = VNTgetub(env, r.nodelp, ub.data(), 0, n - 1)) return heur_reported(st);
  }
  // With the zero objective obj keeps its zeros, and any feasible point is as good as another.
  const bool zero = mode == 1 && env->mip->PRESOLVED_SUBMIP != 2;
  if (!zero && n > 0)
    if (int st = VNTgetobj(env, r.nodelp, obj.data(), 0, n - 1)) return heur_reported(st);
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  int st = 0;
  {
    childscope cs(env);
    cs.child = env_create_child(env, &st);
    if (!cs.child) return guard.restore(st ? heur_reported(st) : VNTERR_NO_MEMORY);
    vntenv *child = cs.child;
    child->submipdepth = env->submipdepth + 1;
    const double epint = r.ctx ? r.ctx->epint : env->mip->EPINT;
    const int64_t nodelim = r.ctx ? r.ctx->submipnodelim : env->mip->SUBMIPNODELIM;
    // Has to come before the assignments below, which replace some of the values it sets, the
    // solution limit among them.
    heur_submip_child_params(child, env, HEUR_KIND_INTEGRAL, nodelim, kSchedNone, epint);
    child->mip->INTSOLLIM = env->mip->INTSOLLIM;  // the search stops at its first point only by its limits
    child->gen->PREIND = 1;
    // This line and the next ones keep the child's search from starting sub-MIP heuristics and
    // polishing of its own.
    child->mip->NODE_SUBMIP_FREQ = 9223372036800000000LL;
    child->mip->POLISHTIME = 0;
    child->mip->PRESOLVED_SUBMIP = 0;
    child->mip->DUAL_SUBMIP = 0;
    child->mip->RINSHEUR = -1;
    child->mip->MIP_THREADS = 1;
    const double c = r.state && r.state->incumbent ? mip_incumbent_pool_cutoff(r.state->incumbent) : kSchedNone;
    const int sensemul = VNTgetobjsen(env, r.nodelp) < 0 ? -1 : 1;
    // Under the zero objective a cutoff on the objective would say nothing about the real one, so
    // none is set; the point is judged when it is offered.
    if (!zero) {
      if (sensemul > 0)
        child->mip->CUTUP = c;
      else
        child->mip->CUTLO = -c;
    }
    std::vector<int32_t> colmap(static_cast<size_t>(std::max(n, 1)));
    const heursubin in = heur_node_lp_input(r, child, lb.data(), ub.data(), obj.data(), epint);
    heursubout out;
    out.colmap = colmap.data();
    if ((st = heur_build_subproblem(in, out))) return guard.restore(st);
    cs.sub = out.sub;
    if (!cs.sub || out.infeasible) return guard.restore(0);
    if ((st = VNTmipopt(child, cs.sub))) return guard.restore(heur_child_failure(st));
    const int S = VNTgetstat(child, cs.sub);
    // The statuses under which a point exists, including a node or iteration limit reached with a
    // solution in hand.
    if (S == VNTMIP_OPTIMAL || S == VNTMIP_OPTIMAL_TOL || S == VNTMIP_NODE_LIM_FEAS || S == VNTMIP_ITER_LIM_FEAS) {
      const int32_t ns = out.ncols;
      std::vector<double> sx(static_cast<size_t>(std::max(ns, 1))), full(static_cast<size_t>(std::max(n, 1)));
      if (ns > 0 && (st = VNTgetx(child, cs.sub, sx.data(), 0, ns - 1)))
        return guard.restore(st == VNTERR_NO_SOLN ? 0 : heur_child_failure(st));
      for (int32_t j = 0; j < n; ++j)
        full[size_t(j)] = colmap[size_t(j)] >= 0 ? sx[size_t(colmap[size_t(j)])] : lb[size_t(j)];
      int acc = 0;
      double zz = kSchedNone;
      // Fixes the integer columns at the point and solves the node LP, so the continuous columns
      // get their best values under the node LP's objective even if the search ignored it.
      st = heur_try_point(r, full.data(), 0, 0, nullptr, 0, nullptr, nullptr, found, &acc, &zz, int(r.logvals[0]));
      if (*found) *objective = zz;
    }
    env_charge(env, 2 * uint64_t(n) + 1);
  }
  return guard.restore(st);
}

// The entry with the signature that heuristics run by id share; mode 1 means a zero objective
// unless PRESOLVED_SUBMIP is 2.
int heur_id_presolved_submip(heurrun &r, int *found, double *objective) {
  return heur_presolved_submip(r, 1, found, objective);
}

// ---- the population sub-MIPs (id 30) ----

namespace {

constexpr int kPopSize = 20;  // 19 solutions and a scratch entry

// Entries 0 to count - 1 are the known solutions, best first. Entry count is the scratch place
// that each sub-MIP writes its point into, so count may not exceed 19; an objective of 1e75 marks
// it as empty.
struct population {
  std::vector<std::vector<double>> x;
  double obj[kPopSize];
  int count = 0;
};

// Fixes J of the F candidates (in column order) at the rounded reference
// values, each subset of J equally likely.
void select_fix(heurstats *hs, const std::vector<int32_t> &cand, int64_t J, const double *ref, double *lb, double *ub) {
  int64_t F = int64_t(cand.size());
  for (int32_t j : cand) {
    const double u = heur_stats_random(hs);
    // Selection sampling: J of the F columns left are still to be fixed. With 2 of 3, the first is
    // fixed with probability 2/3; if it is passed over, the ratio becomes 2/2 and both others are
    // fixed. J must not exceed the number of candidates.
    if (F > 0 && double(J) / double(F) > u) {
      lb[j] = ub[j] = std::floor(ref[j] + 0.5);
      --J;
    }
    --F;
  }
}

}  // namespace

void heur_population_insert(heurrun &r, std::vector<std::vector<double>> &x, double *obj, int *count) {
  const int c = *count;
  const double b = obj[c];
  // The scratch entry holds no solution, so there is nothing to insert.
  if (b >= kSchedNone) return;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  // Walks from the worst entry towards the best and stops at the first that is clearly better, so
  // the new one lands right behind it. With 10, 20, 30 and a new 20.0001, the 20 is within the
  // tolerance and is compared column by column; if the points differ, the new one goes to index 1,
  // ahead of it.
  int i = c - 1;
  for (; i >= 0; --i) {
    const double e = std::fabs(b) + 1;
    if (b - obj[i] > 1e-5 * e) break;
    if (b - obj[i] < -1e-5 * e) continue;
    bool same = true;
    for (int32_t j = 0; j < n && same; ++j)
      if (heur_state_type(r, j) != 'C' && std::fabs(x[size_t(c)][size_t(j)] - x[size_t(i)][size_t(j)]) > 0.5)
        same = false;
    env_charge(r.env, uint64_t(n) + 1);
    if (same) {
      // Marks the scratch entry as empty again; count is unchanged, so the next sub-MIP overwrites
      // it.
      obj[c] = kSchedNone;
      return;
    }
  }
  // Entries i+1 .. c-1 move one place down; the new one goes to i+1.
  for (int k = c; k > i + 1; --k) {
    // Swapping vectors exchanges their storage without copying elements, and leaves a vector of
    // full length in the scratch place.
    std::swap(x[size_t(k)], x[size_t(k - 1)]);
    std::swap(obj[k], obj[k - 1]);
  }
  // A full population keeps 19; the entry pushed to index 19 is the next
  // scratch entry.
  if (c <= 18) *count = c + 1;
}

int heur_population_submip(heurrun &r, int *found, double *objective) {
  *found = 0;
  *objective = kSchedNone;
  // -1 tells a run that stopped before loading from one that loaded no solutions.
  r.popcount = -1;
  r.popfrompool = false;
  vntenv *env = r.env;
  if (heur_submip_depth(env) >= 1 || !r.state || !r.state->incumbent || !r.lp->lpdata->ctype) return 0;
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  if (!hs) return VNTERR_NO_MEMORY;
  if (r.ctx) {
    // Recorded before the solutions are looked for, so a run that finds none also starts the wait
    // in heur_submip_schedule_tree.
    hs->popnode = r.ctx->node_count;
    hs->popprocessed = r.state->nodes;
  }
  incumbentstore *s = r.state->incumbent;
  const bool fromstore = mip_incumbent_exists(s) && mip_incumbent_any(s);
  if (!fromstore && !heur_pool_usable(r)) return 0;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  population P;
  P.x.assign(kPopSize, std::vector<double>(static_cast<size_t>(std::max(n, 1))));
  std::fill(P.obj, P.obj + kPopSize, kSchedNone);
  if (fromstore) {
    if (mip_incumbent_has_x(s)) {
      if (int st = mip_incumbent_copy_x(s, P.x[0].data(), env_clock(env))) return st;
      P.obj[0] = mip_incumbent_objective(s);
      P.count = 1;
    }
    const int32_t extra = mip_incumbent_num_extra(s);
    // At most ten solutions are loaded, which leaves room for the results of the sub-MIPs.
    for (int32_t e = 0; e < extra && P.count < std::min(10, extra + 1); ++e) {
      if (int st = mip_incumbent_get_extra(s, e, P.x[size_t(P.count)].data(), &P.obj[P.count], env_clock(env)))
        return st;
      ++P.count;
    }
  } else {
    // Without a solution in the store (a search that starts from the
    // solutions of an earlier one): the newest of the pool, best first as
    // the phases expect.
    double *dst[10];
    for (int k = 0; k < 10; ++k) dst[k] = P.x[size_t(k)].data();
    P.count = heur_pool_newest(r, 10, dst, P.obj);
    for (int a = 1; a < P.count; ++a)
      for (int b = a; b > 0 && P.obj[b] < P.obj[b - 1]; --b) {
        std::swap(P.x[size_t(b)], P.x[size_t(b - 1)]);
        std::swap(P.obj[b], P.obj[b - 1]);
      }
  }
  r.popcount = P.count;
  r.popfrompool = !fromstore;
  if (P.count == 0) return 0;
  double z = kSchedNone;
  if (int st = heur_solve_node_lp(r, &z, nullptr)) return st;
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  const double *glb = r.state->globallb ? r.state->globallb : d->lb;
  const double *gub = r.state->globalub ? r.state->globalub : d->ub;
  const uint64_t t0 = env_clock(env)->count, L = env_get_tick_limit(env);
  // The mutations may use a third of the ticks left: a limit of 1000 with 400 spent gives 200.
  // Without a limit, or past it, there is no budget.
  const double budget = L == LIMIT_NONE_TICKS || L < t0 ? kSchedNone : double(L - t0) / 3.0;
  std::vector<double> lb(static_cast<size_t>(std::max(n, 1))), ub(static_cast<size_t>(std::max(n, 1)));
  std::vector<int32_t> cand;
  int st = 0;
  // 0 to go on, else the status that ends the run (the abort check mapped,
  // or 0 with *done once the incumbent meets the bound).
  auto stop_check = [&](bool *done) -> int {
    if (int a = env_check_abort(env)) return env_abort_to_mip_status(a);
    const double bound = r.state->bestbd ? mip_bestbound_min(r.state->bestbd) : -kSchedNone;
    *done = mip_incumbent_objective(s) < bound + 1e-10;
    return 0;
  };
  auto solve = [&](int *substat) -> int {
    heursubresult res;
    // Emptied first, so that a sub-MIP without a usable solution leaves an entry that
    // heur_population_insert ignores.
    P.obj[P.count] = kSchedNone;
    int s2 = heur_solve_submip(r, HEUR_KIND_POP, 2100000000, lb.data(), ub.data(), nullptr, res,
                               P.x[size_t(P.count)].data());
    *substat = res.substatus;
    if (res.substatus == VNTMIP_OPTIMAL || res.substatus == VNTMIP_OPTIMAL_TOL || res.substatus == VNTMIP_SOL_LIM)
      P.obj[P.count] = res.objective;
    if (res.found) {
      *found = 1;
      *objective = res.objective;
    }
    return s2;
  };
  bool done = false;
  // Phase 1: mutations of the best solution.
  for (int k = 0; k < 10 && !st; ++k) {
    if ((st = stop_check(&done)) || done) break;
    // The tenth mutation fixes a tenth more of the columns than the current fraction, up to 0.95,
    // as a trial of a smaller neighbourhood.
    const double f1 = k == 9 ? std::min(0.95, hs->fixfrac + 0.1) : hs->fixfrac;
    const double best = P.obj[0], tol = (std::fabs(best) + 1) * 1e-5;
    // Starts over from the global bounds, because the last mutation left its fixings in these
    // arrays.
    std::copy(glb, glb + n, lb.begin());
    std::copy(gub, gub + n, ub.begin());
    cand.clear();
    for (int32_t j = 0; j < n; ++j)
      if (heur_state_type(r, j) != 'C' && ub[size_t(j)] - lb[size_t(j)] > 0.5) cand.push_back(j);
    // With 200 candidates and f1 = 0.55, 110 columns are fixed at the best solution's values.
    select_fix(hs, cand, int64_t(std::floor(double(cand.size()) * f1)), P.x[0].data(), lb.data(), ub.data());
    const int hadfound = *found;
    int S = -1;
    if ((st = solve(&S))) break;
    if (*found && !hadfound) {
      // The first hit of this run keeps the fraction that produced it, also when that was the
      // trial value.
      hs->fixfrac = f1;
    } else if (f1 == hs->fixfrac) {
      // No solution, or a clearly worse one, leads to more fixing; a result near the best leads to
      // less. The trial value of the tenth mutation does not enter this adaptation.
      if (P.obj[P.count] >= best + tol)
        hs->fixfrac = std::min(0.99, hs->fixfrac + hs->fixstep);
      else
        hs->fixfrac = std::max(0.2, hs->fixfrac - hs->fixstep);
    }
    hs->fixstep = std::max(0.01, 0.75 * hs->fixstep);
    if (S == VNTMIP_ABORT_FEAS || S == VNTMIP_ABORT_INFEAS) break;
    heur_population_insert(r, P.x, P.obj, &P.count);
    // Tested after a mutation, so at least one is completed whatever the budget.
    if (budget<kSchedNone &&double(env_clock(env)->count - t0)> budget) break;
  }
  // Phase 2: the columns on which the population agrees.
  if (!st && !done && P.count >= 3 && !(st = stop_check(&done)) && !done) {
    std::copy(glb, glb + n, lb.begin());
    std::copy(gub, gub + n, ub.begin());
    cand.clear();
    for (int32_t j = 0; j < n; ++j) {
      if (heur_state_type(r, j) == 'C') continue;
      lb[size_t(j)] = ub[size_t(j)] = std::floor(P.x[0][size_t(j)] + 0.5);
      // Widens each column's bounds to the range of the population, leaving out the worst entry:
      // values 2, 4 and 3 give [2, 4]. Where all agree the bounds meet and the column is fixed.
      for (int e = 1; e <= P.count - 2; ++e) {
        const double v = P.x[size_t(e)][size_t(j)];
        if (v < lb[size_t(j)] - 0.5)
          lb[size_t(j)] = std::floor(v + 0.5);
        else if (v > ub[size_t(j)] + 0.5)
          ub[size_t(j)] = std::floor(v + 0.5);
      }
      if (gub[j] - glb[j] > 0.5 && ub[size_t(j)] - lb[size_t(j)] < 0.5) cand.push_back(j);
    }
    const int64_t V = int64_t(cand.size());
    // Releases at least a tenth of the agreeing columns, and five where there are that many: 100
    // release 10, 20 release 5, and 3 release all 3. Without this the sub-MIP could be too tight
    // to hold anything new.
    const int64_t R = V - std::max<int64_t>(0, std::min(9 * V / 10, V - 5));
    // Release R of the agreeing columns, chosen by selection sampling.
    int64_t F = V, J = R;
    for (int32_t j : cand) {
      const double u = heur_stats_random(hs);
      if (F > 0 && double(J) / double(F) > u) {
        lb[size_t(j)] = glb[j];
        ub[size_t(j)] = gub[j];
        --J;
      }
      --F;
    }
    int S = -1;
    st = solve(&S);
  }
  // Phase 3: crossovers of random pairs.
  for (int it = 0; it < 40 && !st && !done && P.count >= 2; ++it) {
    if ((st = stop_check(&done)) || done) break;
    // i runs from 1 to count - 1 and j2 from 0 to i - 1, so the two differ and j2 is the one
    // ranked better. The casts keep a negative draw from giving a negative index, and the loop's
    // count test keeps the divisor positive.
    const int i = int(uint32_t(heur_stats_random_int(hs)) % uint32_t(P.count - 1)) + 1;
    const int j2 = int(uint32_t(heur_stats_random_int(hs)) % uint32_t(i));
    std::copy(glb, glb + n, lb.begin());
    std::copy(gub, gub + n, ub.begin());
    cand.clear();
    for (int32_t j = 0; j < n; ++j)
      if (heur_state_type(r, j) != 'C' && gub[j] - glb[j] > 0.5 &&
          std::fabs(P.x[size_t(i)][size_t(j)] - P.x[size_t(j2)][size_t(j)]) < 0.5)
        cand.push_back(j);
    const int64_t S0 = int64_t(cand.size());
    // Fixes up to 80 percent of the columns the pair shares and leaves at least five of them free:
    // 100 fix 80, 20 fix 15, and 4 fix none.
    select_fix(hs, cand, std::max<int64_t>(0, std::min(8 * S0 / 10, S0 - 5)), P.x[size_t(j2)].data(), lb.data(),
               ub.data());
    int S = -1;
    if ((st = solve(&S))) break;
    if (S == VNTMIP_ABORT_FEAS || S == VNTMIP_ABORT_INFEAS) break;
    // The child joins the population, so later pairs can draw it as a parent.
    heur_population_insert(r, P.x, P.obj, &P.count);
  }
  return guard.restore(st);
}

// Gives the heuristic the signature that a run by id expects.
int heur_id_population_submip(heurrun &r, int *found, double *objective) {
  return heur_population_submip(r, found, objective);
}
