// Propagation dives (ids 3-6): rounds of fixings on the propagation
// engine's bounds, guided by reduced costs, cliques, the LP solution and
// chance, each fixing propagated; the fixed columns go into the node LP,
// which is solved again, and an integral solution is offered. The node LP
// is restored at the end.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/util_sort.h"
#include "genc/ind_constr.h"
#include "heur/heur_fixsteps.h"
#include "heur/heur_prop.h"
#include "heur/heur_steps.h"
#include "heur/heur_table.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_probview.h"
#include "mip/mip_prop.h"
#include "mip/mip_rcfix.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mippre/mippre_infeascut.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// Alternates between fixing integer columns on the engine's bounds and solving the node LP again
// with these fixings, until a point is accepted, a round fixes nothing, propagation or the LP
// fails, or a round rule ends it. heur_propagation_dive holds the loop; each round reads x and the
// basis statuses and picks dive_round, mode2_round or fallback_round. These build column lists in
// codes and key, which run_list hands to the engine. c carries the count of a round through its
// steps, and a nonzero status ends the dive. The engine writes into lb and ub directly, so later
// lists leave out columns it has fixed.
constexpr double kNone = 1e75;
constexpr int32_t kNoLimit = 2100000000;
constexpr double kBig = 2.1e9;

// What one run works on.
struct dive {
  heurrun &r;
  int32_t n = 0;
  heurpropindset inds;  // before w, which points into it
  heurpropwork w;
  mipprobview v{};
  heurbuf<double> lb, ub, x, rc, val, key;
  heurbuf<int> codes, cstat, head;
  heurstats *hs = nullptr;
  double tol = 0;
  explicit dive(heurrun &run) : r(run) {}

  bool integer(int32_t j) const { return heur_state_type(r, j) != 'C'; }
  bool fixed(int32_t j) const { return lb[j] == ub[j]; }
};

}  // namespace

// Candidates by the distance of their LP value to the nearest integer,
// nearly integral first: the basic columns (all columns without a basis
// heading). The count listed.
int32_t heur_list_by_fractionality(heurrun &r, const double *x, const double *lb, const double *ub, double tol,
                                   int32_t *list, double *key) {
  const int32_t n = r.lp->lpdata->ncols;
  const int32_t m = VNTgetnumrows(r.env, r.nodelp);
  heurbuf<int> head(std::max(m, 1));
  // (A node QP's basis is that of its KKT problem: no LP basis head.)
  const bool hashead = head && !prob_is_qp(r.nodelp) && prob_has_basis(r.nodelp) &&
                       VNTgetbhead(r.env, r.nodelp, head.get(), nullptr) == 0;
  // If the heading cannot be had, also for lack of memory, all columns are scanned instead of the
  // basic ones.
  const int32_t cnt = hashead ? m : n;
  int32_t k = 0;
  for (int32_t p = 0; p < cnt; ++p) {
    const int32_t j = hashead ? head[p] : p;
    if (j < 0 || j >= n || heur_state_type(r, j) == 'C' || lb[j] == ub[j] || !(std::fabs(x[j]) < kBig)) continue;
    // Adding tol before the floor makes 2.9999999 count as 3, with distance near 0 instead of near
    // 1. For 2.8 the difference is 0.8, which the next line folds to 0.2.
    double d = std::fabs(x[j] - std::floor(x[j] + tol));
    if (d >= 0.5) d = 1 - d;
    list[k] = j;
    key[k] = d;
    ++k;
  }
  env_charge(r.env, 3 * uint64_t(cnt) + 1);
  util_sort_double_with_int(k, key, list, env_clock(r.env));
  return k;
}

namespace {

// Fisher-Yates with the context's generator, from the last position down.
void shuffle(heurstats *hs, int32_t k, int32_t *a) {
  // Position p swaps with one of 0..p, itself included, which is what gives each order the same
  // chance under a uniform generator.
  for (int32_t p = k - 1; p > 0; --p) std::swap(a[p], a[heur_stats_random_int(hs) % (p + 1)]);
}

int run_list(dive &d, int32_t k, double z, int32_t limit, int32_t *c, int *status) {
  return heur_prop_fix_list(d.r.env, &d.w, d.x.get(), d.tol, z, k, d.codes.get(), limit, c, status,
                            HEURFIX_COUNT_DEVIATIONS);
}

// Reduced-cost fixing on the engine's bounds. The reduced costs are the
// magnitudes of moving a column off the bound it sits at, with that bound,
// so columns at their upper bound are fixed as well as those at their
// lower bound.
int rc_fixing(dive &d, double gap, int32_t *c) {
  vntenv *env = d.r.env;
  const int32_t n = d.n;
  heurbuf<double> at(n);
  if (!at) return VNTERR_NO_MEMORY;
  if (int st = mipbr_implied_redcosts(d.r.nodelp, d.r.state, d.r.ctx,
                                      d.r.state->ctype ? d.r.state->ctype : d.r.lp->lpdata->ctype, d.rc.get(), nullptr,
                                      at.get(), env_clock(env)))
    return st;
  // Without a cutoff nothing can be fixed by cost, but d.rc has been filled by now, and rc_list
  // and mode2_round sort by it.
  if (!(gap < kBig)) return 0;
  for (int32_t j = 0; j < n; ++j) {
    // Status 1 marks a basic column, which is not at a bound that a reduced cost could hold it to.
    if (!d.integer(j) || d.cstat[j] == 1 || d.fixed(j)) continue;
    // With LP value 90 and cutoff 100 the gap is 10: a column of reduced cost 12 would bring the
    // objective to 102 by moving one unit, so it can stay at its bound. An at value of 1e75 or
    // more means there is no such bound.
    if (!(d.rc[j] > 0 && d.rc[j] >= gap) || !(at[j] < kNone)) continue;
    const double v = at[j];
    // The engine may have moved its own bounds past the LP's bound, and fixing there would leave
    // the current domain.
    if (v < d.lb[j] - d.tol || v > d.ub[j] + d.tol) continue;
    // These fixings hold for the rest of the dive: they are not recorded, so undoing a step leaves
    // them. The rows they touch wait in the queue for a later run.
    if (std::fabs(d.lb[j] - v) > d.tol) heur_prop_force_bound(&d.w, j, 'L', v);
    if (std::fabs(d.ub[j] - v) > d.tol) heur_prop_force_bound(&d.w, j, 'U', v);
    ++*c;
  }
  env_charge(env, 3 * uint64_t(n) + 1);
  return 0;
}

// The node LP's point and basis statuses for a round.
int read_lp(dive &d) {
  vntenv *env = d.r.env;
  if (int st = VNTgetx(env, d.r.nodelp, d.x.get(), 0, d.n - 1)) return st;
  const int32_t nn = VNTgetnumcols(env, d.r.nodelp);
  // The node LP can have a different number of columns from n, so the statuses go through a buffer
  // of its own size.
  heurbuf<int> all(std::max(nn, 1));
  if (!all) return VNTERR_NO_MEMORY;
  // Zero is the default when no basis can be read, so no column counts as basic then.
  std::fill(d.cstat.get(), d.cstat.get() + d.n, 0);
  if (prob_has_basis(d.r.nodelp) && VNTgetbase(env, d.r.nodelp, all.get(), nullptr) == 0)
    for (int32_t j = 0; j < d.n; ++j) d.cstat[j] = all[j];
  return 0;
}

// Sums the lowest objective the current bounds allow afresh, apart from the engine's running
// activity. The status set here serves as a nonzero value that ends the dive; an earlier status is
// left alone.
void objective_check(dive &d, double z, int *status) {
  if (*status != 0) return;
  const mipprobview &v = d.v;
  double s = 0;
  int32_t inf = 0;
  mipbr_row_min_activity(v.objcnt, v.objind, v.objval, d.lb.get(), d.ub.get(), 0, &s, &inf, env_clock(d.r.env));
  const double mn = inf > 0 ? -1e20 : s + v.objpartval;
  if (mn >= z) *status = VNT_STAT_UNBOUNDED;
}

// Reduced-cost list: nonbasic unfixed integer columns, largest reduced
// cost first.
int32_t rc_list(dive &d) {
  int32_t k = 0;
  for (int32_t j = 0; j < d.n; ++j) {
    if (!d.integer(j) || d.cstat[j] == 1 || d.fixed(j) || !(std::fabs(d.x[j]) < kBig)) continue;
    d.codes[k] = j;
    // The sort is ascending, so the negated cost brings the largest reduced cost to the front.
    d.key[k] = -d.rc[j];
    ++k;
  }
  util_sort_double_with_int(k, d.key.get(), d.codes.get(), env_clock(d.r.env));
  env_charge(d.r.env, 2 * uint64_t(d.n) + 2 * uint64_t(k) + 1);
  return k;
}

int32_t random_list(dive &d, bool integralonly) {
  int32_t k = 0;
  for (int32_t j = 0; j < d.n; ++j) {
    if (!d.integer(j) || d.fixed(j)) continue;
    // With tol 1e-5, 2.999999 passes since its difference from 3 is negative, while 2.5 is
    // dropped.
    if (integralonly && !(d.x[j] - std::floor(d.x[j] + d.tol) < d.tol)) continue;
    d.codes[k++] = j;
  }
  shuffle(d.hs, k, d.codes.get());
  env_charge(d.r.env, 2 * uint64_t(d.n) + 4 * uint64_t(k) + 2);
  return k;
}

int frac_list(dive &d, double z, int32_t limit, int32_t *c, int *status) {
  const int32_t k = heur_list_by_fractionality(d.r, d.x.get(), d.lb.get(), d.ub.get(), d.tol, d.codes.get(),
                                               d.key.get());
  return run_list(d, k, z, limit, c, status);
}

void clique_dive(dive &d, double z, int32_t limit, int32_t *c, int *status) {
  mipcliqueview cv{};
  // A problem without cliques leaves c and status as they were, and the round goes on to its next
  // list.
  if (mip_state_clique_view(d.r.state, &cv) && cv.nclq > 0)
    heur_prop_clique_dive(d.r.env, d.hs, &cv, &d.w, d.x.get(), d.tol, z, limit, c, status);
}

}  // namespace

namespace {

// One round of modes 0, 1 and 3 with a basis and duals.
int dive_round(dive &d, double z, double gap, int32_t limit, int mode, int32_t *c, int *status) {
  if (int st = rc_fixing(d, gap, c)) return st;
  // c adds up over all steps of the round, reduced-cost fixings included, so the limit covers the
  // round and not a single list.
  auto go = [&]() { return *status == 0 && *c < limit; };
  // Mode 3 takes the nearly integral columns before cliques and reduced costs; modes 0 and 1 take
  // them after, when fewer columns are still free.
  if (mode == 3 && go())
    if (int st = frac_list(d, z, limit, c, status)) return st;
  if (go()) clique_dive(d, z, limit, c, status);
  if (go()) {
    const int32_t k = rc_list(d);
    if (int st = run_list(d, k, z, limit, c, status)) return st;
  }
  if ((mode == 0 || mode == 1) && go())
    if (int st = frac_list(d, z, limit, c, status)) return st;
  if (go()) {
    const int32_t k = random_list(d, false);
    if (int st = run_list(d, k, z, limit, c, status)) return st;
  }
  objective_check(d, z, status);
  return 0;
}

int mode2_round(dive &d, double z, double gap, int32_t *c, int *status) {
  if (int st = rc_fixing(d, gap, c)) return st;
  const int32_t n = d.n;
  // Starting at 1 and 0 lets the first fractional column set both ends.
  double fmin = 1, fmax = 0;
  auto frac = [&](int32_t j) { return std::fabs(d.x[j] - std::floor(d.x[j] + d.tol)); };
  for (int32_t j = 0; j < n; ++j) {
    if (!d.integer(j) || d.fixed(j) || !(std::fabs(d.x[j]) < kBig)) continue;
    const double f = frac(j);
    if (f > d.tol) {
      fmin = std::min(fmin, f);
      fmax = std::max(fmax, f);
    }
  }
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (!d.integer(j) || d.fixed(j) || !(std::fabs(d.x[j]) < kBig)) continue;
    const double f = frac(j);
    if (f > d.tol) {
      // The offset in the code tells the fixing step which group a column belongs to: with n =
      // 100, column 7 is listed as 107 near the smallest fraction and as 207 near the largest.
      // This is why codes has 3n entries. Fractions 0.1, 0.4 and 0.9 list the first and last and
      // leave 0.4 out; if all are equal, the first group takes them.
      if (f <= fmin + 1e-5)
        d.codes[k] = n + j;
      else if (f >= fmax - 1e-5)
        d.codes[k] = 2 * n + j;
      else
        continue;
      // This key puts the fractional columns ahead of the integral ones, which follow by falling
      // reduced cost. Integral columns at zero are not listed.
      d.key[k++] = -kNone;
    } else if (std::fabs(d.x[j]) > d.tol) {
      d.codes[k] = j;
      d.key[k++] = -d.rc[j];
    }
  }
  util_sort_double_with_int(k, d.key.get(), d.codes.get(), env_clock(d.r.env));
  env_charge(d.r.env, 10 * uint64_t(n) + 3);
  if (int st = run_list(d, k, z, kNoLimit, c, status)) return st;
  objective_check(d, z, status);
  return 0;
}

int fallback_round(dive &d, int mode, double z, int32_t *c, int *status) {
  if (mode == 0) clique_dive(d, z, kNoLimit, c, status);
  // Columns already integral in the LP are tried first; the second pass draws from the integer
  // columns still free after that.
  for (bool integral : {true, false}) {
    if (*status != 0) break;
    const int32_t k = random_list(d, integral);
    if (int st = run_list(d, k, z, kNoLimit, c, status)) return st;
  }
  objective_check(d, z, status);
  return 0;
}

}  // namespace

int32_t heur_dive_round_limit(int *mode, int32_t j, int32_t N) {
  // The change of mode goes back to the caller and lasts for the later rounds, also in the test of
  // heur_dive_next_round.
  if (j >= N || j >= 20) {
    *mode = 0;
    return kNoLimit;
  }
  // N = 200 gives 10 fixings a round in mode 1 and 20 in mode 3; for small N the floors of 5 and
  // 10 apply.
  return *mode == 1 ? std::max(5, N / 20) : *mode == 3 ? std::max(10, N / 10) : kNoLimit;
}

bool heur_dive_next_round(int mode, int32_t j, int32_t N, int32_t fs) {
  // j has already been advanced here, so the last round this lets through has index min(N, 20),
  // the one heur_dive_round_limit runs without limit. Mode 2 also stops once there are more
  // violations than at the start.
  return (mode != 2 || fs <= N) && j <= N && j <= 20;
}

int heur_propagation_dive(heurrun &r, int mode, int *found, double *objective, int lazytag) {
  *found = 0;
  *objective = kNone;
  vntenv *env = r.env;
  if (!heur_prop_usable(r)) return 0;
  dive d(r);
  const int32_t n = d.n = r.lp->lpdata->ncols;
  d.tol = heur_epint(r);
  d.hs = heur_ctx_stats(env, r.state, r.ctx);
  if (!d.hs || !d.lb.alloc(n) || !d.ub.alloc(n) || !d.x.alloc(n) || !d.rc.alloc(n) || !d.codes.alloc(3 * int64_t(n)) ||
      !d.key.alloc(3 * int64_t(n)) || !d.cstat.alloc(n))
    return VNTERR_NO_MEMORY;
  heurbuf<double> x0(n);
  if (!x0) return VNTERR_NO_MEMORY;
  double lpobj = kNone;
  if (int st = heur_solve_node_lp(r, &lpobj, x0.get())) return st;
  if (!heur_node_lp_optimal(r)) return 0;
  // From the save on, each return goes through guard.restore, which also passes on the status it
  // is given.
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  std::copy(x0.get(), x0.get() + n, d.x.get());
  int st = heur_prop_node_bounds(r, d.lb.get(), d.ub.get());
  if (st) return guard.restore(st);
  heur_prop_clamp(n, d.lb.get(), d.ub.get());
  const char *types = r.state->ctype ? r.state->ctype : r.lp->lpdata->ctype;
  // Modes 0 and 2 work on a two-value neighbourhood of the first LP point. This must come before
  // the activities are computed, since narrowing writes the bounds without updating them.
  if ((mode == 0 || mode == 2) && types) heur_prop_narrow(n, types, x0.get(), d.tol, d.lb.get(), d.ub.get());
  mip_problem_view_fill(&d.v, r.lp, r.state, d.lb.get(), d.ub.get(), r.lp->lpdata->sense);
  if (heur_prop_indicators(r.lp, n, &d.inds, env_clock(env))) return guard.restore(VNTERR_NO_MEMORY);
  if (heur_prop_alloc(&d.w, &d.v, r.lp->lpdata->nrows, d.lb.get(), d.ub.get(), HEURPROP_DIVE, d.inds.get(),
                      env->gen->EPRHS, env_clock(env)))
    return guard.restore(VNTERR_NO_MEMORY);
  heur_prop_activities(&d.w);
  heur_prop_push_all_rows(&d.w);
  env_charge(env, uint64_t(r.lp->lpdata->nrows) + 2 * uint64_t(n) + 2);
  // A conflict or cutoff at this stage means the dive has nothing to offer, which is not an error.
  if (heur_prop_run(&d.w, kNone, d.tol) != 0) return guard.restore(0);
  // The first propagation becomes the base of the dive: its changes stay, and undoing a later step
  // does not reach behind them.
  heur_prop_restart(&d.w);
  const int32_t N = heur_count_violations(r, x0.get());
  heurbuf<int> cols(n);
  heurbuf<char> kinds(n);
  heurbuf<double> vals(n), nlb(n), nub(n);
  if (!cols || !kinds || !vals || !nlb || !nub) return guard.restore(VNTERR_NO_MEMORY);
  bool lpfailed = false;
  int32_t j = 0;
  for (;;) {
    const int32_t limit = heur_dive_round_limit(&mode, j, N);
    const double z = heur_cutoff(r);
    // lpobj is that of the latest solve, so the gap shrinks as the fixings raise the LP value and
    // more columns can be fixed by cost.
    const double gap = z < kNone ? z - lpobj : kNone;
    int32_t c = 0;
    int status = 0;
    if (prob_soln_is_optimal_strict(r.nodelp)) {
      if ((st = read_lp(d))) break;
      if (prob_has_basis(r.nodelp) && prob_has_dual_values(r.nodelp)) {
        st = mode == 2 ? mode2_round(d, z, gap, &c, &status) : dive_round(d, z, gap, limit, mode, &c, &status);
      } else {
        st = fallback_round(d, mode, z, &c, &status);
      }
      if (st) break;
    }
    ++j;
    env_charge(env, 1);
    // A round that fixed nothing would lead to the same LP again; this also ends the dive when the
    // LP was not strictly optimal and no round was run.
    if (status != 0 || c < 1) break;
    // The engine's fixings of integer columns into the node LP.
    if ((st = VNTgetlb(env, r.nodelp, nlb.get(), 0, n - 1)) || (st = VNTgetub(env, r.nodelp, nub.get(), 0, n - 1)))
      break;
    int32_t cnt = 0;
    for (int32_t k = 0; k < n; ++k) {
      // Tightened but unfixed domains stay in the engine; the node LP receives fixed integer
      // columns, and of those just the ones whose bounds differ there.
      if (!d.integer(k) || d.lb[k] != d.ub[k]) continue;
      if (nlb[k] == d.lb[k] && nub[k] == d.ub[k]) continue;
      cols[cnt] = k;
      kinds[cnt] = 'B';
      vals[cnt] = d.lb[k];
      ++cnt;
    }
    env_charge(env, 2 * uint64_t(n) + 1);
    if (cnt > 0 && (st = VNTchgbds(env, r.nodelp, cnt, cols.get(), kinds.get(), vals.get()))) break;
    if ((st = heur_solve_node_lp(r, &lpobj, d.x.get()))) break;
    if (!heur_node_lp_optimal(r)) {
      lpfailed = true;
      break;
    }
    if (lpobj >= z) break;
    const int32_t fs = heur_count_violations(r, d.x.get());
    const int64_t ind = ind_search_violated(env, r.lp, d.x.get());
    // Integrality alone is not enough: the point must also violate none of the indicator
    // constraints the search checks.
    if (fs == 0 && ind == 0) {
      int f = 0, acc = 0;
      double zz = kNone;
      if ((st = heur_offer_lp_point(r, 0, 0, lpobj, &f, &acc, &zz, lazytag, 1))) break;
      if (f) {
        *found = 1;
        *objective = zz;
        break;
      }
      // A point that was not accepted allows another round, without the round-count test, as long
      // as the LP is still optimal and its value is below the current cutoff.
      if (heur_node_lp_optimal(r) && lpobj < heur_cutoff(r)) continue;
      break;
    }
    if (!heur_dive_next_round(mode, j, N, fs)) break;
  }
  // Must run before the restore, because it reads the failed outcome from the node LP. A switch of
  // 0 or more covers an infeasible LP; one stopped at the objective limit needs more than 1.
  if (!st && lpfailed && r.state) {
    const int sw = r.state->cutsw[CUTSW_INFEAS];
    if ((sw >= 0 && mip_lp_is_infeasible(r.nodelp)) || (sw > 1 && prob_status_is_objlim(r.nodelp))) {
      int32_t tightened = 0;
      st = mipbr_add_infeasibility_cuts(env, r.lp, r.nodelp, x0.get(), r.ctx, r.state, &tightened);
    }
  }
  env_charge(env, 1);
  return guard.restore(st);
}

// The entry points differ in mode alone; each passes the first logged value on as the tag used
// when a point is offered.
int heur_id_propdive_0(heurrun &r, int *found, double *objective) {
  return heur_propagation_dive(r, 0, found, objective, int(r.logvals[0]));
}
int heur_id_propdive_1(heurrun &r, int *found, double *objective) {
  return heur_propagation_dive(r, 1, found, objective, int(r.logvals[0]));
}
int heur_id_propdive_2(heurrun &r, int *found, double *objective) {
  return heur_propagation_dive(r, 2, found, objective, int(r.logvals[0]));
}
int heur_id_propdive_3(heurrun &r, int *found, double *objective) {
  return heur_propagation_dive(r, 3, found, objective, int(r.logvals[0]));
}
