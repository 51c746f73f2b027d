// The neighbourhood sub-MIP solve and the neighbourhood heuristics by
// fixing rule.
//
// A sub-MIP runs in a child environment of the calling worker with one
// thread, no user callbacks, no pool, no output and one more level of
// sub-MIP depth (heuristics that start sub-MIPs do not run below depth 1,
// so a sub-MIP never starts another). The child and the sub-problem are
// owned by scope guards and freed on every path.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "genc/ind_set.h"
#include "heur/heur_steps.h"
#include "heur/heur_submip.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_probview.h"
#include "mip/mip_prop.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_submip.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"
#include "vanto/vanto_errors.h"

namespace {

// Stands for "no value" in cutoffs, objectives and the tick limit. Code tests it with < or >=, so
// anything at least this large also counts as none.
constexpr double kSolveNone = 1e75;

// The child environment and the sub-problem of one sub-MIP.
class submipenv {
 public:
  explicit submipenv(vntenv *parent) : parent_(parent) {}
  ~submipenv() { release(); }
  submipenv(const submipenv &) = delete;
  submipenv &operator=(const submipenv &) = delete;
  // Needs a parent that outlives this object, because release() hands the child back through it. A
  // null child with status 0 is taken as running out of memory. The depth set here is what
  // heur_neighbourhood_submip tests before it starts another sub-MIP.
  int open() {
    int st = 0;
    child_ = env_create_child(parent_, &st);
    if (!child_) return st ? heur_reported(st) : VNTERR_NO_MEMORY;
    child_->submipdepth = parent_->submipdepth + 1;
    return 0;
  }
  void release() {
    // The sub-problem goes first, since freeing it needs the child environment that the next line
    // gives up.
    if (sub && child_) VNTfreeprob(child_, &sub);
    if (child_) VNTfreeparenv(parent_, &child_);
    sub = nullptr;
  }
  vntenv *child() const { return child_; }
  // Null until heur_solve_submip stores the built problem here; from then on the destructor frees
  // it on each return path.
  vntlp *sub = nullptr;

 private:
  vntenv *parent_;
  vntenv *child_ = nullptr;
};

// The incumbent's cutoff for a sub-MIP: the pool cutoff lowered below the
// incumbent by the absolute gap (kind 1: the incumbent objective itself).
double submip_cutoff(const heurrun &r, const vntenv *child, int kind) {
  if (!r.state || !r.state->incumbent) return kSolveNone;
  const incumbentstore *s = r.state->incumbent;
  double c = mip_incumbent_pool_cutoff(s);
  // Without a pool cutoff the incumbent is not consulted, for the random kind either. Otherwise an
  // incumbent of 100 with EPAGAP 1e-6 gives 99.999999, since the relative part, 2.1e-8, is
  // smaller. At 1e6 the relative part, about 2e-4, takes over.
  if (c < kSolveNone && mip_incumbent_exists(s)) {
    const double z = mip_incumbent_objective(s);
    if (kind == HEUR_KIND_RANDOM)
      c = z;
    else
      c = std::min(c, z - std::max(child->mip->EPAGAP, 2e-10 * std::fabs(z) + 1e-9));
  }
  return c;
}

// The cutoff without the gap taken off. The sub-MIP must search below submip_cutoff, but a
// solution it returns is measured against this value before it is offered to the node LP.
double pool_cutoff(const heurrun &r) {
  return r.state && r.state->incumbent ? mip_incumbent_pool_cutoff(r.state->incumbent) : kSolveNone;
}

// The random and pool kinds draw on a separate limit of the search context. Without a context the
// environment's parameter serves for each kind.
int64_t node_limit(const heurrun &r, int kind) {
  if (!r.ctx) return r.env->mip->SUBMIPNODELIM;
  return kind == HEUR_KIND_RANDOM || kind == HEUR_KIND_POP ? r.ctx->submipnodelim_2 : r.ctx->submipnodelim;
}

}  // namespace

// Expects a freshly opened child. The kind-specific settings follow the call of
// heur_set_submip_params, so they win over whatever that call sets.
void heur_submip_child_params(vntenv *child, const vntenv *parent, int kind, int64_t nodelim, double dettilim,
                              double epint) {
  child->gen->SCRIND = 0;
  param_sync_screen(child);
  VNTsetlogfile(child, nullptr);
  // A starting value: the pass loop of heur_solve_submip raises it by one per pass.
  child->mip->INTSOLLIM = 1;
  child->mip->NODELIM = nodelim;
  child->gen->DETTILIM = dettilim;
  heur_set_submip_params(child);
  // The check is switched on here when the parent has it, and otherwise left as the child has it.
  if (parent->gen->DATACHECK) child->gen->DATACHECK = 1;
  child->mip->MIPKAPPASTATS = -1;
  if (kind == HEUR_KIND_INTEGRAL || kind == HEUR_KIND_REPAIR || kind == HEUR_KIND_FEAS) child->mip->MIPEMPHASIS = 1;
  if (kind == HEUR_KIND_FEAS) {
    child->mip->CUTPASS = -1;
    child->mip->PROBE = -1;
    child->mip->REPEATPRESOLVE = 0;
    child->mip->ROOT_LP_REWORK = -1;
  }
  if (kind == HEUR_KIND_REPAIR) {
    // A repaired start is judged by the caller's own tolerances, so the sub-MIP must solve with
    // the same integrality and feasibility tolerances.
    child->mip->EPINT = epint;
    child->gen->EPRHS = parent->gen->EPRHS;
  }
  // One thread and no user callbacks: the sub-MIP runs inside a worker of
  // the caller's search and must not call the user's code with its own
  // nodes.
  child->gen->THREADS = 1;
  env_clear_callbacks(child);
  child->no_pool = 1;
}

// Builds the problem left free by lb and ub, solves it in passes and offers solutions through the
// node LP. Both arrays hold one entry per column and are clipped in place. The node LP's bounds
// are overwritten and not put back, so the caller must save them or use a throwaway LP. A return
// of 0 does not mean success: res.found tells that. xout may be null.
int heur_solve_submip(heurrun &r, int kind, int64_t collimit, double *lb, double *ub, const char *sense,
                      heursubresult &res, double *xout) {
  res = heursubresult{};
  vntenv *env = r.env;
  const int32_t n = r.lp->lpdata->ncols;
  const double *glb = r.state && r.state->globallb ? r.state->globallb : r.lp->lpdata->lb;
  const double *gub = r.state && r.state->globalub ? r.state->globalub : r.lp->lpdata->ub;
  for (int32_t j = 0; j < n; ++j) {
    // Clips the range into the global bounds. With global [0, 5], a range [-2, 9] becomes [0, 5],
    // and [7, 9], which lies outside, collapses to the point 5.
    lb[j] = std::min(std::max(glb[j], lb[j]), gub[j]);
    ub[j] = std::min(std::max(glb[j], ub[j]), gub[j]);
  }
  const double epint = r.ctx ? r.ctx->epint : env->mip->EPINT;
  int64_t nodelim = node_limit(r, kind);
  double dettilim = kSolveNone;
  if (kind == HEUR_KIND_FEAS && r.state) {
    const double W = double(r.state->rooteffort[0]);
    const double U = 1.0 / 1048576.0;
    const double b = r.ctx ? r.ctx->node_bound : r.state->rootobj;
    // Once the node bound has risen above the root objective the effort is cut: a tenth of the
    // nodes and roughly half the ticks. With W = 1048576 the limit is 0.1 + 95.4 = 95.5 here and
    // 0.2 + 190.7 + 1 = 191.9 in the other branch. Without a context b equals the root objective,
    // so the other branch is taken.
    if (b > r.state->rootobj + 1e-6) {
      nodelim /= 10;
      dettilim = 0.1 * W * U + 100 * 1e6 * U;
    } else {
      dettilim = 0.2 * W * U + 200 * 1e6 * U + std::min(W, 1e9) * U;
    }
  }
  submipenv se(env);
  if (int st = se.open()) return st;
  vntenv *child = se.child();
  heur_submip_child_params(child, env, kind, nodelim, dettilim, epint);

  // At least one element, so data() points at real storage even for a problem without columns.
  std::vector<int32_t> colmap(size_t(std::max(n, 1)));
  std::vector<double> obj(size_t(std::max(n, 1)));
  // The feasibility kind has no objective: the array stays zero and the builder is handed a null
  // pointer instead.
  if (n > 0 && kind != HEUR_KIND_FEAS)
    if (int st = VNTgetobj(env, r.nodelp, obj.data(), 0, n - 1)) return st;
  heursubin in;
  in.env = env;
  in.target = child;
  in.ref = r.lp;
  in.src = r.nodelp;
  in.sos = r.lp->lpdata->sos;
  in.sosthreshold = epint;
  in.ind = r.lp->lpdata->indicators;
  in.ctype = r.lp->lpdata->ctype;
  in.obj = kind == HEUR_KIND_FEAS ? nullptr : obj.data();
  in.lb = lb;
  in.ub = ub;
  in.sense = sense;
  in.keepextra = kind == HEUR_KIND_FEAS ? 0 : 1;
  in.buildalways = 0;
  heursubout out;
  out.colmap = colmap.data();
  if (int st = heur_build_subproblem(in, out)) return st;
  // Handed to the guard at once, so that the returns below free it.
  se.sub = out.sub;
  // Not an error: the caller sees found = 0 and goes on with other heuristics.
  if (out.unsupported || out.infeasible) return 0;
  // Objectives in this function are kept in minimising sense. A maximised value of 40 is stored as
  // -40, and a cutoff c goes back to the child as the lower cutoff -c.
  const int sensemul = VNTgetobjsen(env, r.nodelp) < 0 ? -1 : 1;
  std::vector<double> full(size_t(std::max(n, 1))), subx;
  // Writes lb and ub into the node LP, replacing what an earlier offer or the indicator step left
  // there.
  auto install_bounds = [&]() -> int {
    if (n == 0) return 0;
    std::vector<int> idx(static_cast<size_t>(n));
    std::vector<char> lu(static_cast<size_t>(n), 'L');
    for (int32_t j = 0; j < n; ++j) idx[size_t(j)] = j;
    if (int st = VNTchgbds(env, r.nodelp, n, idx.data(), lu.data(), lb)) return st;
    std::fill(lu.begin(), lu.end(), 'U');
    return VNTchgbds(env, r.nodelp, n, idx.data(), lu.data(), ub);
  };
  const bool repair = kind == HEUR_KIND_REPAIR;
  // The indicator constraints that apply at the point full bound their
  // linked columns in the node LP (whose bounds are lb/ub): the sub-MIP
  // enforced them only on its own columns.
  auto indicator_bounds = [&]() -> int {
    const indicatorset *is = r.lp->lpdata->indicators;
    if (!is || is->count == 0) return 0;
    std::vector<int> idx;
    std::vector<char> lu;
    std::vector<double> bd, cl(lb, lb + n), cu(ub, ub + n);  // the node LP's bounds as they change
    for (int32_t i = 0; i < is->count; ++i) {
      const int32_t z = is->indcol[i], x = is->lincol[i];
      // State 5 is passed over, and so is a linked column out of range. State 4 applies without
      // looking at the indicator column, state -1 applies when that column is off, and other
      // states apply when it is on.
      if (is->state[i] == 5 || x < 0 || x >= n) continue;
      bool applies = is->state[i] == 4;
      if (!applies && z >= 0 && z < n) {
        // A column the sub-MIP kept is read from the point; a removed one is read from its bounds.
        // A removed column with range [0, 1] is neither on nor off, so its constraint is left
        // alone.
        const bool on = colmap[size_t(z)] >= 0 ? full[size_t(z)] > 0.5 : lb[z] > 0.5;
        const bool off = colmap[size_t(z)] >= 0 ? full[size_t(z)] < 0.5 : ub[z] < 0.5;
        applies = is->state[i] == -1 ? off : on;
      }
      if (!applies) continue;
      const double rhs = is->rhs[i];
      const char sn = is->sense[i];
      // Bounds that would cross fix the column: at the right-hand side, or,
      // repairing a start, at the bound the start's fixings gave it.
      if ((sn == 'L' || sn == 'E') && ub[x] > rhs && cu[size_t(x)] > rhs) {
        const bool cross = cl[size_t(x)] > rhs;
        const double v = cross && repair ? cl[size_t(x)] : rhs;
        idx.push_back(x), lu.push_back(cross ? 'B' : 'U'), bd.push_back(v);
        if (cross) cl[size_t(x)] = v;
        cu[size_t(x)] = v;
      }
      // The mirror case: x in [0, 4] with right-hand side 6 is fixed at 6, or at 4 in a repair.
      // Comparing with cl and cu lets a second constraint on the same column see what the first
      // one changed.
      if ((sn == 'G' || sn == 'E') && rhs > lb[x] && rhs > cl[size_t(x)]) {
        const bool cross = cu[size_t(x)] < rhs;
        const double v = cross && repair ? cu[size_t(x)] : rhs;
        idx.push_back(x), lu.push_back(cross ? 'B' : 'L'), bd.push_back(v);
        if (cross) cu[size_t(x)] = v;
        cl[size_t(x)] = v;
      }
    }
    env_charge(env, 2 * uint64_t(is->count) + 1);
    if (idx.empty()) return 0;
    return VNTchgbds(env, r.nodelp, int(idx.size()), idx.data(), lu.data(), bd.data());
  };
  // Offers the point full (integer columns fixed there) through the node LP.
  auto offer = [&]() -> int {
    // The order matters: installing the bounds after the indicator step would wipe out its
    // tightenings.
    if (int st = install_bounds()) return st;
    if (int st = indicator_bounds()) return st;
    int f = 0, acc = 0;
    double z = kSolveNone;
    if (int st = heur_try_point(r, full.data(), 0, 0, nullptr, 0, nullptr, nullptr, &f, &acc, &z, int(r.logvals[0]),
                                repair ? 1 : 0))
      return st;
    if (f) {
      res.found = 1;
      res.objective = z;
      // A nonzero stop status travels back as the result, which ends the pass loop even though a
      // point was found.
      return heur_stop_status(env, r.lp, r.state, r.ctx);
    }
    if (env->mip->POOL_GAP_CUTOFF == 1) return heur_stop_status(env, r.lp, r.state, r.ctx);
    return 0;
  };
  if (!se.sub) {
    // Nothing (or only continuous columns) left free: the node LP with the
    // fixings is the whole neighbourhood.
    res.substatus = VNTMIP_OPTIMAL;
    // The integer columns are fixed here, so the lower bound is their value.
    for (int32_t j = 0; j < n; ++j) full[size_t(j)] = lb[j];
    int st = offer();
    // The point was not taken, but the node LP was solved: its objective is still reported, with
    // found left at 0. Failing to read it is no error.
    if (!st && res.objective >= kSolveNone && heur_node_lp_optimal(r)) {
      double z = 0;
      if (VNTgetobjval(env, r.nodelp, &z) == 0) res.objective = z * sensemul;
    }
    return st;
  }
  vntlp *sub = se.sub;
  const int32_t ns = out.ncols;
  subx.resize(size_t(std::max(ns, 1)));
  // Counts the columns the sub-MIP has to search; after a solve it drops to the size of the
  // reduced problem, if there is one.
  int64_t nsub = ns;
  bool probe = false;
  double subbest = kSolveNone;
  bool havesubx = false;
  int st = 0;
  for (int pass = 0; pass < 50; ++pass) {
    child->mip->MIP_ITLIM = 9223372036800000000LL;
    probe = false;
    // Too many columns: the first pass runs with an iteration limit of 0, just to learn what
    // presolve leaves. With 1000 columns and a limit of 450, a reduction to 300 leads to a real
    // solve in the next pass, while one to 600 ends the loop.
    if (pass == 0 && nsub > collimit) {
      child->mip->MIP_ITLIM = 0;
      probe = true;
    }
    // The passes share one node budget: with a limit of 500 and 120 nodes counted so far, 380
    // remain.
    if (pass > 0) child->mip->NODELIM = std::max<int64_t>(0, nodelim - VNTgetnodecnt(child, sub));
    // Each pass looks for one more solution than the sub-MIP holds.
    child->mip->INTSOLLIM = pass + 1;
    if (kind != HEUR_KIND_POP && kind != HEUR_KIND_FEAS) {
      // Worked out anew in each pass, because a point offered in the previous one may have moved
      // the incumbent.
      const double c = submip_cutoff(r, child, kind);
      if (sensemul > 0)
        child->mip->CUTUP = c;
      else
        child->mip->CUTLO = -c;
    }
    if ((st = VNTmipopt(child, sub))) {
      // Breaks rather than returns, so the counters, the objective and xout below are still filled
      // in.
      st = heur_child_failure(st);
      break;
    }
    ++res.passes;
    res.substatus = VNTgetstat(child, sub);
    const vntlp *red = nullptr;
    // If the reduced problem can't be had, nsub keeps its previous value.
    if (VNTgetredlp(child, sub, &red) == 0 && red) nsub = VNTgetnumcols(child, red);
    const int s = res.substatus;
    if (s == VNTMIP_OPTIMAL || s == VNTMIP_OPTIMAL_TOL || s == VNTMIP_SOL_LIM) {
      // A status with no solution behind it (the sub-MIP may stop on its
      // cutoff) ends the passes without a point; other failures are errors.
      double z = 0;
      if ((st = VNTgetobjval(child, sub, &z))) {
        st = st == VNTERR_NO_SOLN ? 0 : heur_child_failure(st);
        break;
      }
      subbest = std::min(subbest, z * sensemul);
      if ((st = VNTgetx(child, sub, subx.data(), 0, ns - 1))) {
        st = st == VNTERR_NO_SOLN ? 0 : heur_child_failure(st);
        break;
      }
      havesubx = true;
      // Trying a point costs a node LP solve, so one that does not beat the pool cutoff is
      // skipped. The feasibility kind has no objective to compare and offers each solution.
      if (kind == HEUR_KIND_FEAS || z * sensemul <= pool_cutoff(r) - 1e-10) {
        for (int32_t j = 0; j < n; ++j)
          full[size_t(j)] = colmap[size_t(j)] >= 0 ? subx[size_t(colmap[size_t(j)])] : lb[j];
        // Ends on an error and also on a stop status from offer().
        if ((st = offer())) break;
      }
    }
    // Goes on in two cases, both needing a small enough problem: after a probe stopped by its
    // iteration limit, or after the solution limit was hit, when one more solution may exist. A
    // repair is content with its first solution.
    const bool again = nsub <= collimit && ((probe && (s == VNTMIP_ITER_LIM_FEAS || s == VNTMIP_ITER_LIM_INFEAS)) ||
                                            (s == VNTMIP_SOL_LIM && kind != HEUR_KIND_REPAIR));
    if (!again) break;
  }
  r.submippasses = std::max(r.submippasses, int32_t(res.passes));
  if (res.passes > 0) ++r.submipsolves;
  // No offered point set an objective, so the sub-MIP's own best value is reported; found stays 0.
  if (res.objective >= kSolveNone && subbest < kSolveNone) res.objective = subbest;
  // The last solution read from the sub-MIP, whether or not the node LP accepted it. Columns
  // outside the sub-MIP take their fixed value.
  if (xout && havesubx)
    for (int32_t j = 0; j < n; ++j) xout[j] = colmap[size_t(j)] >= 0 ? subx[size_t(colmap[size_t(j)])] : lb[j];
  env_charge(env, 3 * uint64_t(n) + 1);
  return st;
}

// Completes or repairs a start whose fixings are in lb and ub, and clips both arrays. Without
// solver state it returns 0 with nothing found.
int heur_start_submip(vntenv *env, vntlp *lp, double *lb, double *ub, int *found, double *objective, int *substat) {
  *found = 0;
  *objective = kSolveNone;
  *substat = -1;
  if (!lp->mip || !lp->mip->state) return 0;
  // A search that continues keeps its node LP: it is put aside and comes
  // back unchanged.
  vntlp *own = lp->companion;
  // Cleared so that the LP built next is a separate one, which the solve may change at will; that
  // is why no guard is needed here.
  lp->companion = nullptr;
  int st = mipdata_build_node_lp(env, lp);
  if (!st) {
    heurrun r{};
    r.env = env;
    r.lp = lp;
    r.nodelp = lp->companion;
    r.state = lp->mip->state;
    r.ctx = lp->mip->searchctx;
    r.node = nullptr;
    r.pointidx = -1;
    heursubresult res;
    // The column limit is so large that no probing pass takes place in practice.
    st = heur_solve_submip(r, HEUR_KIND_REPAIR, 2100000000, lb, ub, nullptr, res);
    *found = res.found;
    *objective = res.found ? res.objective : kSolveNone;
    *substat = res.substatus;
    ++env->stats.startsubmips;
  }
  // Runs after a failed build too, and must come before the saved LP is put back, or that one
  // would be freed.
  prob_free_companion(env, lp);
  lp->companion = own;
  return st;
}

// ---- the neighbourhood heuristics by fixing rule ----

int heur_neighbourhood_fix(heurrun &r, int mode, double *lb, double *ub, char *sense, int64_t *count, int *infeasible) {
  // Starts from the global bounds, applies the rule of mode, propagates, and leaves the number of
  // open columns in count. Where a rule has nothing to work from, it returns 0 with count = n. The
  // node LP must be solved beforehand, since its point and duals are read. sense may be null;
  // otherwise it needs one entry per node LP row.
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  *count = n;
  *infeasible = 0;
  const double *glb = r.state && r.state->globallb ? r.state->globallb : d->lb;
  const double *gub = r.state && r.state->globalub ? r.state->globalub : d->ub;
  std::copy(glb, glb + n, lb);
  std::copy(gub, gub + n, ub);
  const int32_t mlp = VNTgetnumrows(env, r.nodelp);
  if (sense && mlp > 0)
    if (int st = VNTgetsense(env, r.nodelp, sense, 0, mlp - 1)) return heur_reported(st);
  std::vector<double> x(size_t(std::max(n, 1))), p(size_t(std::max(n, 1)));
  if (n > 0)
    if (int st = VNTgetx(env, r.nodelp, x.data(), 0, n - 1)) return heur_reported(st);
  const double t = r.ctx ? r.ctx->epint : env->mip->EPINT;
  // Rounds halves upwards: 2.5 gives 3 and -2.5 gives -2.
  auto near = [](double v) { return std::floor(v + 0.5); };
  auto fix = [&](int32_t j, double v) { lb[j] = ub[j] = v; };
  auto integer = [&](int32_t j) { return d->ctype && heur_state_type(r, j) != 'C'; };
  incumbentstore *inc = r.state ? r.state->incumbent : nullptr;
  bool fixed_any = true;
  switch (mode) {
    case HEUR_KIND_AGREE:
    case HEUR_KIND_STORED: {
      if (mode == HEUR_KIND_AGREE) {
        if (!inc || !mip_incumbent_any(inc)) return 0;
        if (mip_incumbent_has_x(inc)) {
          if (int st = mip_incumbent_copy_x(inc, p.data(), env_clock(env))) return st;
        } else {
          double o = 0;
          if (int st = mip_incumbent_get_extra(inc, 0, p.data(), &o, env_clock(env))) return st;
        }
      } else {
        if (!r.state || r.pointidx < 0 || r.pointidx >= r.state->nstartvecs) return 0;
        std::copy(r.state->startvecs[r.pointidx], r.state->startvecs[r.pointidx] + n, p.begin());
      }
      // Fixes an integer column where the LP point and the reference point agree. With a tolerance
      // of 1e-5, 2.999999 against 3 is fixed at 3, while 2.6 against 3 stays free.
      for (int32_t j = 0; j < n; ++j)
        if (integer(j) && std::fabs(x[size_t(j)] - p[size_t(j)]) < t) fix(j, near(p[size_t(j)]));
      break;
    }
    case HEUR_KIND_RANDOM: {
      heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
      if (!hs) {
        fixed_any = false;
        break;
      }
      if (inc && mip_incumbent_exists(inc) && mip_incumbent_any(inc)) {
        if (mip_incumbent_has_x(inc)) {
          if (int st = mip_incumbent_copy_x(inc, p.data(), env_clock(env))) return st;
        } else {
          double o = 0;
          if (int st = mip_incumbent_get_extra(inc, 0, p.data(), &o, env_clock(env))) return st;
        }
      } else {
        // Around the newest pool solution; without one nothing is fixed.
        double *dst[1] = {p.data()};
        double o = 0;
        if (heur_pool_newest(r, 1, dst, &o) == 0) {
          fixed_any = false;
          break;
        }
      }
      int64_t F = 0;
      for (int32_t j = 0; j < n; ++j) F += integer(j) && ub[j] - lb[j] > 0.5;
      // Picks J of the F open integer columns in one sweep, each with probability (still to fix) /
      // (still to see). With F = 10 and a share of 0.5, the first is fixed with 5/10 and the next
      // with 4/9 or 5/9. For draws in [0, 1) exactly J are fixed, since the ratio reaches 1 when
      // the rest is needed.
      int64_t J = int64_t(std::floor(double(F) * hs->fixfrac));
      for (int32_t j = 0; j < n && F > 0; ++j) {
        if (!(integer(j) && ub[j] - lb[j] > 0.5)) continue;
        const double u = heur_stats_random(hs);
        if (double(J) / double(F) > u) {
          fix(j, near(p[size_t(j)]));
          --J;
        }
        --F;
      }
      break;
    }
    case HEUR_KIND_INTEGRAL:
      for (int32_t j = 0; j < n; ++j) {
        if (!integer(j)) continue;
        // Adding the tolerance before the floor catches values just below an integer: with 1e-5,
        // 3.999995 gives 4 and is fixed, while 3.4 gives 3 and stays free.
        const double J = std::floor(x[size_t(j)] + t);
        if (std::fabs(x[size_t(j)] - J) < t) fix(j, J);
      }
      break;
    case HEUR_KIND_NODE: {
      std::vector<double> nlb(size_t(std::max(n, 1))), nub(size_t(std::max(n, 1)));
      if (n > 0) {
        if (int st = VNTgetlb(env, r.nodelp, nlb.data(), 0, n - 1)) return heur_reported(st);
        if (int st = VNTgetub(env, r.nodelp, nub.data(), 0, n - 1)) return heur_reported(st);
      }
      // Takes over the branching decisions: integer columns open globally but fixed in the node
      // LP.
      for (int32_t j = 0; j < n; ++j)
        if (integer(j) && gub[j] - glb[j] > 1e-10 && nub[size_t(j)] - nlb[size_t(j)] < 1e-10)
          fix(j, near(nlb[size_t(j)]));
      break;
    }
    case HEUR_KIND_FEAS: {
      // A neighbourhood for feasibility only, from the node LP's duals: a
      // column at a bound moves away from it by at most the share of the
      // bound gap its reduced cost allows, and a row with a nonzero dual
      // stays tight.
      const int32_t m = std::max(mlp, 0);
      std::vector<double> dj(size_t(std::max(n, 1))), pi(size_t(std::max(m, 1)));
      int lpstat = 0;
      double z = 0;
      if (int st = VNTsolution(env, r.nodelp, &lpstat, &z, nullptr, pi.data(), nullptr, dj.data()))
        return heur_reported(st);
      const double bound = r.ctx ? r.ctx->node_bound : z;
      // With a bound of 1000 the allowed gap D is 0.1. A reduced cost of 0.04 allows a move of
      // 2.5, so an integer column at lower bound 0 gets upper bound 2. A reduced cost of 0.5
      // allows 0.2, which rounds down to 0 and fixes it.
      const double D = std::max(1e-6, 1e-4 * std::fabs(bound));
      for (int32_t j = 0; j < n; ++j) {
        if (ub[j] - lb[j] <= 1e-10) continue;
        const double N = std::fabs(dj[size_t(j)]);
        // A zero reduced cost sets no limit on the move, and dividing by it must be avoided.
        if (N <= 1e-10) continue;
        double P = D / N;
        // The small addition keeps a quotient a hair below an integer from losing a whole unit.
        if (integer(j)) P = std::floor(P + 1e-10);
        if (x[size_t(j)] <= lb[j] + 1e-8)
          ub[j] = std::min(lb[j] + P, ub[j]);
        else if (x[size_t(j)] >= ub[j] - 1e-8)
          lb[j] = std::max(ub[j] - P, lb[j]);
      }
      if (sense)
        for (int32_t i = 0; i < m; ++i)
          if ((sense[i] == 'L' || sense[i] == 'G') && std::fabs(pi[size_t(i)]) > 1e-10) sense[i] = 'E';
      env_charge(env, 2 * uint64_t(n) + uint64_t(m) + 1);
      break;
    }
    default: fixed_any = false; break;
  }
  env_charge(env, 3 * uint64_t(n) + 1);
  if (!fixed_any) return 0;
  // The fixings propagated through the rows (with the rows the fixing
  // made tight).
  mipprobview v;
  // The view uses the tightened senses if there are any, so rows turned into equalities propagate
  // in both directions.
  mip_problem_view_fill(&v, r.lp, r.state, lb, ub, sense ? sense : d->sense);
  int64_t work = 0, tight = 0;
  int changed = 0;
  // A nonzero result means the fixings contradict each other. That is reported through the flag
  // with status 0. Without solver state this step is left out.
  if (r.state && mipbr_propagate_bounds(env, r.state, r.ctx, &v, 2, 0, nullptr, nullptr, 0, nullptr, nullptr, &work,
                                        &tight, &changed, nullptr)) {
    *infeasible = 1;
    return 0;
  }
  int64_t c = 0;
  // Counts continuous columns as well as integer ones.
  for (int32_t j = 0; j < n; ++j) c += std::fabs(ub[j] - lb[j]) > 1e-10;
  *count = c;
  return 0;
}

// Solves the node LP, fixes, checks the size, then runs the sub-MIP between saving and restoring
// the node LP. sizelimit bounds the columns open after propagation; collimit bounds those left
// after the sub-MIP's presolve.
int heur_neighbourhood_submip(heurrun &r, int mode, int64_t sizelimit, int64_t collimit, int *found,
                              double *objective) {
  *found = 0;
  *objective = kSolveNone;
  if (heur_submip_depth(r.env) >= 1) return 0;
  double z = kSolveNone;
  if (int st = heur_solve_node_lp(r, &z, nullptr)) return st;
  if (!heur_node_lp_optimal(r)) return 0;
  const int32_t n = r.lp->lpdata->ncols;
  heurbuf<double> lb(n), ub(n);
  if (!lb || !ub) return VNTERR_NO_MEMORY;
  // Mode 8 makes rows tight: its own senses, one per node-LP row.
  heurbuf<char> sense;
  if (mode == HEUR_KIND_FEAS && !sense.alloc(std::max(VNTgetnumrows(r.env, r.nodelp), 1))) return VNTERR_NO_MEMORY;
  int64_t count = 0;
  int infeasible = 0;
  if (int st = heur_neighbourhood_fix(r, mode, lb.get(), ub.get(), sense.get(), &count, &infeasible)) return st;
  if (infeasible || count > sizelimit) return 0;
  // An agreement neighbourhood that fixes no integer column is the whole
  // problem again: searching it would repeat the search itself.
  if (mode == HEUR_KIND_AGREE || mode == HEUR_KIND_STORED) {
    const double *glb = r.state && r.state->globallb ? r.state->globallb : r.lp->lpdata->lb;
    const double *gub = r.state && r.state->globalub ? r.state->globalub : r.lp->lpdata->ub;
    bool fixes = false;
    // Looks for an integer column that was open globally and is now fixed, by the rule or by
    // propagation.
    for (int32_t j = 0; j < n && !fixes; ++j)
      fixes = heur_state_type(r, j) != 'C' && gub[j] - glb[j] > 1e-10 && ub[j] - lb[j] <= 1e-10;
    if (!fixes) return 0;
  }
  // Saved because heur_solve_submip overwrites the node LP's bounds. The restore is given the
  // solve's status and its result is returned.
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  heursubresult res;
  int st = heur_solve_submip(r, mode, collimit, lb.get(), ub.get(), sense.get(), res);
  *found = res.found;
  *objective = res.found ? res.objective : kSolveNone;
  return guard.restore(st);
}

// The identifiers of the heuristic manager.
int heur_id_rins_full(heurrun &r, int *found, double *objective) {
  const int64_t n = r.lp->lpdata->ncols;
  return heur_neighbourhood_submip(r, HEUR_KIND_AGREE, n, 2100000000, found, objective);
}
int heur_id_rins_third(heurrun &r, int *found, double *objective) {
  // The division drops the remainder: 100 columns allow 33 open ones, and fewer than 3 columns
  // allow none.
  const int64_t n = r.lp->lpdata->ncols;
  return heur_neighbourhood_submip(r, HEUR_KIND_AGREE, n / 3, 2100000000, found, objective);
}
int heur_id_rins_fifth(heurrun &r, int *found, double *objective) {
  const int64_t n = r.lp->lpdata->ncols;
  return heur_neighbourhood_submip(r, HEUR_KIND_AGREE, n / 5, 2100000000, found, objective);
}
int heur_id_rins_small(heurrun &r, int *found, double *objective) {
  const int64_t n = r.lp->lpdata->ncols;
  return heur_neighbourhood_submip(r, HEUR_KIND_AGREE, n / 50, 2100000000, found, objective);
}
int heur_id_random_submip(heurrun &r, int *found, double *objective) {
  return heur_neighbourhood_submip(r, HEUR_KIND_RANDOM, 2100000000, 2100000000, found, objective);
}
int heur_id_integral_submip(heurrun &r, int *found, double *objective) {
  const int64_t n = r.lp->lpdata->ncols;
  return heur_neighbourhood_submip(r, HEUR_KIND_INTEGRAL, n, 2100000000, found, objective);
}
int heur_id_stored_submip(heurrun &r, int *found, double *objective) {
  return heur_neighbourhood_submip(r, HEUR_KIND_STORED, 2100000000, 2100000000, found, objective);
}
int heur_id_node_submip(heurrun &r, int *found, double *objective) {
  const int64_t n = r.lp->lpdata->ncols;
  return heur_neighbourhood_submip(r, HEUR_KIND_NODE, n, 2100000000, found, objective);
}
int heur_id_local_branching(heurrun &r, int *found, double *objective) {
  return heur_local_branching(r, found, objective);
}
int heur_id_triple_submip(heurrun &r, int *found, double *objective) { return heur_triple_submip(r, found, objective); }
// Id 32: the sizes grow with n up to the caps 0.98 n and 0.5 n.
int64_t heur_feas_size_limit(int64_t n) {
  // The linear part is the smaller one from about 2778 columns on: n = 1000 gives min(980, 1300) =
  // 980, and n = 10000 gives min(9800, 8500) = 8500.
  const double a = std::min(0.8 * double(n) + 500, 2147483647.0);
  return std::min(int64_t(0.98 * double(n)), int64_t(a));
}
int64_t heur_feas_column_limit(int64_t n) {
  // Here the change comes at 800 columns: n = 400 gives min(200, 300) = 200, and n = 1000 gives
  // min(500, 450) = 450.
  const double a = std::min(0.25 * double(n) + 200, 2147483647.0);
  return std::min(int64_t(0.5 * double(n)), int64_t(a));
}
int heur_id_dual_submip(heurrun &r, int *found, double *objective) {
  const int64_t n = r.lp->lpdata->ncols;
  return heur_neighbourhood_submip(r, HEUR_KIND_FEAS, heur_feas_size_limit(n), heur_feas_column_limit(n), found,
                                   objective);
}
