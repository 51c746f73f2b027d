// Fix-and-propagate (ids 14-17): the integer columns in an order by locks
// (or by cliques, reduced costs and fractionality) fixed one by one at a
// preferred value on private bounds, each fixing propagated by the engine
// of heur_prop.h; a conflict is undone and the other value tried, a column
// that fails both ways starts the next pass. A pass that fixes every
// column hands the point to heur_try_point.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/util_sort.h"
#include "heur/heur_fixsteps.h"
#include "heur/heur_prop.h"
#include "heur/heur_steps.h"
#include "heur/heur_table.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_nodeprop.h"
#include "mip/mip_probview.h"
#include "mip/mip_prop.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mippre/mippre_locks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// The objective reported when no point was found.
constexpr double kNone = 1e75;
// A result that is no position in the order. It tells the passes to stop instead of moving a
// column to the front.
constexpr int32_t kNoRetry = 2100000000;
constexpr int kPasses = 25;
constexpr int kConflicts = 100;

// Fixes column j at v read against its lower bound.
void fix_at(heurpropwork *w, int32_t j, double v) {
  // Any value other than the current lower bound means the upper bound. With bounds 2 to 5, a
  // value of 4 fixes at 5, so a preference made stale by propagation still gives a value within
  // the bounds.
  if (v == w->lb[j])
    heur_prop_set_bound(w, j, 'U', w->lb[j]);
  else
    heur_prop_set_bound(w, j, 'L', w->ub[j]);
}

bool fixed(const double *lb, const double *ub, int32_t j) { return ub[j] - lb[j] <= 1e-10; }

}  // namespace

// The state's row data must match this problem in both dimensions, otherwise propagation would
// index rows and columns of another problem.
bool heur_prop_usable(const heurrun &r) {
  const mipstate *s = r.state;
  return r.ctx && s && s->rwbeg && s->globallb && s->globalub && r.lp->lpdata->ncols > 0 &&
         s->rwnrows == r.lp->lpdata->nrows && s->rwncols == r.lp->lpdata->ncols && r.nodelp;
}

int heur_prop_node_bounds(heurrun &r, double *lb, double *ub) {
  const int32_t n = r.lp->lpdata->ncols;
  int fromcache = 0;
  return mipbr_get_node_bounds(r.env, r.state, r.nodelp, r.ctx, r.lp->lpdata->ctype, r.node ? r.node->seqnum : -1, lb,
                               ub, 0, n - 1, &fromcache);
}

// The result is -1 when every column was fixed, a position in order when that column failed, or
// kNoRetry. lb and ub are worked on in place, so after -1 they hold the point.
int heur_fixprop_run(heurrun &r, int32_t k, const int32_t *order, const int32_t *value, double *lb, double *ub,
                     int32_t *result) {
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  *result = -1;
  mipprobview v;
  mip_problem_view_fill(&v, r.lp, r.state, lb, ub, d->sense);
  heurpropindset inds;
  if (heur_prop_indicators(r.lp, d->ncols, &inds, env_clock(env))) return VNTERR_NO_MEMORY;
  heurpropwork w;
  if (heur_prop_alloc(&w, &v, d->nrows, lb, ub, HEURPROP_FIXPROP, inds.get(), env->gen->EPRHS, env_clock(env)))
    return VNTERR_NO_MEMORY;
  heur_prop_activities(&w);
  const double z = heur_cutoff(r), t = heur_epint(r);
  int32_t conflicts = 0;
  for (int32_t i = 0; i < k; ++i) {
    if (int a = env_check_abort(env)) {
      *result = kNoRetry;
      return env_abort_to_mip_status(a);
    }
    const int32_t j = order[i];
    // Propagation of earlier columns may already have fixed this one; its preferred value is then
    // ignored.
    if (fixed(lb, ub, j)) continue;
    const double pref = double(value[i]);
    heur_prop_restart(&w);
    fix_at(&w, j, pref);
    const int first = heur_prop_run(&w, z, t);
    if (first == 0) continue;
    // The limit holds for one run: the 101st conflict ends it without trying the other value, and
    // the column at hand is reported as the failing one.
    if (++conflicts > kConflicts) {
      *result = i;
      return 0;
    }
    // The undo must come before the second try, which reads the bounds afresh. With bounds 0 to 1
    // and preference 1, the first try fixes at 1 and the second at 0.
    heur_prop_undo_step(&w);
    // The other way: at the lower bound when the first try was the upper.
    if (pref != lb[j])
      heur_prop_set_bound(&w, j, 'U', lb[j]);
    else
      heur_prop_set_bound(&w, j, 'L', ub[j]);
    int second = heur_prop_run(&w, z, t);
    // If the first try ended with code 2, a second try that propagates cleanly must also pass the
    // objective test before it counts.
    if (second == 0 && first == 2) second = heur_prop_objective(&w, z, t);
    if (second != 0) {
      *result = i;
      return 0;
    }
  }
  env_charge(env, 4 * uint64_t(k) + 1);
  int64_t work = 0, tight = 0;
  int changed = 0;
  // A last propagation over all the fixings together. Its failure names no single column to move
  // forward, so it ends the passes while the function itself still returns 0.
  if (mipbr_propagate_bounds(env, r.state, r.ctx, &v, 2, 0, nullptr, nullptr, 0, nullptr, nullptr, &work, &tight,
                             &changed, nullptr))
    *result = kNoRetry;
  return 0;
}

namespace {

// Reads the node bounds, clamps them and narrows the general integers.
int pass_bounds(heurrun &r, const double *x, double *lb, double *ub) {
  // Reading the node bounds again discards all fixings of the previous pass, so each pass starts
  // from the same place.
  if (int st = heur_prop_node_bounds(r, lb, ub)) return st;
  const int32_t n = r.lp->lpdata->ncols;
  heur_prop_clamp(n, lb, ub);
  const char *types = r.state->ctype ? r.state->ctype : r.lp->lpdata->ctype;
  if (types) heur_prop_narrow(n, types, x, heur_epint(r), lb, ub);
  env_charge(r.env, 3 * uint64_t(n) + 1);
  return 0;
}

// Fisher-Yates from the end of every run of equal keys.
void shuffle_ties(heurstats *hs, int32_t k, const int64_t *key, int32_t *order) {
  // order must already be sorted by key, since a run of ties is recognised only by equal
  // neighbours.
  int32_t b = 0;
  while (b < k) {
    int32_t e = b + 1;
    while (e < k && key[order[e]] == key[order[b]]) ++e;
    for (int32_t p = e - 1; p > b; --p) {
      // For a run in positions 3 to 5, the first draw picks one of 3 to 5 for position 5, the next
      // one of 3 to 4 for position 4. Entries never leave their run.
      const int32_t q = b + int32_t(heur_stats_random_int(hs) % (p - b + 1));
      std::swap(order[p], order[q]);
    }
    b = e;
  }
}

}  // namespace

// The mode changes only the values, not how the columns are ranked: -1 takes the preference from
// the locks, 0 the lower bounds and any other mode the upper bounds.
int heur_fixprop_order_by_locks(heurrun &r, int mode, const double *lb, const double *ub, int32_t *order,
                                int32_t *value, int32_t *k) {
  *k = 0;
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  int st = 0;
  const varlocks *locks = heur_state_locks(env, r.lp, r.state, &st);
  if (st) return st;
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  heurbuf<int64_t> key(n);
  heurbuf<int> pref(n);
  if (!key || !pref || !hs) return VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < n; ++j) {
    if (heur_state_type(r, j) == 'C' || fixed(lb, ub, j)) continue;
    const int64_t U = locks ? locks->up[j] : 0, D = locks ? locks->down[j] : 0;
    // The key is minus the smaller lock count, and the value is the bound on that side: 5 up-locks
    // and 2 down-locks give key -2 and the lower bound.
    if (D < U) {
      key[j] = -D;
      pref[j] = int(std::trunc(lb[j]));
    } else if (U < D) {
      key[j] = -U;
      pref[j] = int(std::trunc(ub[j]));
    } else {
      // Equal locks: the bound the objective dislikes, as the order of
      // this heuristic prescribes (kept deliberately).
      key[j] = -U;
      pref[j] = d->obj[j] * double(d->objsen) < 0 ? int(std::trunc(lb[j])) : int(std::trunc(ub[j]));
    }
    // order is filled densely while key and pref stay indexed by column, so sorting and shuffling
    // order leaves both lookups valid.
    order[(*k)++] = j;
  }
  util_sort_index_by_long(*k, key.get(), order, env_clock(env));
  shuffle_ties(hs, *k, key.get(), order);
  for (int32_t p = 0; p < *k; ++p) {
    const int32_t j = order[p];
    value[p] = mode == -1 ? pref[j] : mode == 0 ? int(std::floor(lb[j] + 0.5)) : int(std::floor(ub[j] + 0.5));
  }
  env_charge(env, 6 * uint64_t(n) + 1);
  return 0;
}

int heur_fixprop_order_mode2(heurrun &r, const double *x, const double *lb, const double *ub, int32_t *order,
                             int32_t *value, int32_t *k) {
  *k = 0;
  vntenv *env = r.env;
  const int32_t n = r.lp->lpdata->ncols;
  heurbuf<double> score(n), seg(n);
  heurbuf<int> pos(n);
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  if (!score || !seg || !pos || !hs) return VNTERR_NO_MEMORY;
  if (int st = VNTgetdj(env, r.nodelp, score.get(), 0, n - 1)) return st;
  const double sen = double(VNTgetobjsen(env, r.nodelp));
  for (int32_t j = 0; j < n; ++j) {
    // Multiplying by the sense puts reduced costs in minimisation form, so the threshold below
    // works for both senses.
    score[j] *= sen;
    pos[j] = -1;
  }
  // pos keeps a column from entering twice: the first clique that places it decides its value, and
  // later cliques and passes skip it.
  auto append = [&](int32_t j, int32_t val) {
    if (pos[j] >= 0 || fixed(lb, ub, j)) return;
    pos[j] = *k;
    order[*k] = j;
    value[*k] = val;
    ++*k;
  };
  mipcliqueview cv{};
  if (mip_state_clique_view(r.state, &cv) && cv.nclq > 0) {
    // A random starting clique, with wrap-around, varies which cliques get to place shared columns
    // first.
    const int32_t s = int32_t(heur_stats_random_int(hs) % cv.nclq);
    for (int32_t e = 0; e < cv.nclq; ++e) {
      const int32_t c = (s + e) % cv.nclq;
      const int32_t sz = cv.size[c];
      const int32_t *lit = cv.members[c];
      double sum = 0, best = -1;
      int32_t bk = -1;
      bool skip = false;
      for (int32_t q = 0; q < sz && !skip; ++q) {
        // Literals count from 1, and a negative one stands for the complement: 3 is column 2
        // itself, and -3 is one minus column 2.
        const int32_t l = lit[q], j = l > 0 ? l - 1 : -l - 1;
        if (j >= n) {
          skip = true;
          break;
        }
        // A literal already fixed to true settles the clique, so there is nothing left to choose
        // in it.
        if ((l > 0 && lb[j] == 1) || (l < 0 && ub[j] == 0)) skip = true;
        const double val = l > 0 ? x[j] : 1 - x[j];
        sum += val;
        if (((l > 0 && ub[j] == 1) || (l < 0 && lb[j] == 0)) && val > best) {
          best = val;
          bk = q;
        }
      }
      env_charge(env, 4 * uint64_t(sz) + 1);
      // Only cliques whose literals sum to about 1 in the LP solution are used, and one of them
      // must still be able to become true.
      if (skip || bk < 0 || !(sum > 0.9999)) continue;
      const int32_t lb0 = lit[bk];
      // The largest literal is made true and the others false. For literals 3 and -5 with values
      // 0.7 and 0.3, column 2 gets 1, and column 4 also gets 1, which makes its complement false.
      append(lb0 > 0 ? lb0 - 1 : -lb0 - 1, lb0 > 0 ? 1 : 0);
      for (int32_t q = 0; q < sz; ++q) {
        if (q == bk) continue;
        const int32_t l = lit[q];
        append(l > 0 ? l - 1 : -l - 1, l > 0 ? 0 : 1);
      }
    }
  }
  // The nearer bound is chosen, and a tie goes up: within 0 to 3, x = 1 gives 0 and x = 1.5 gives
  // 3.
  auto near_value = [&](int32_t j) {
    return ub[j] - x[j] > x[j] - lb[j] ? int32_t(std::floor(lb[j] + 0.5)) : int32_t(std::floor(ub[j] + 0.5));
  };
  const double t = heur_epint(r);
  // Columns not placed by cliques follow in two segments, first those with a clearly positive
  // reduced cost, then the rest by distance to the nearest integer. Each segment is sorted on its
  // own, so earlier ones stay in front.
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t b = *k;
    int32_t cnt = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (heur_state_type(r, j) == 'C' || fixed(lb, ub, j) || pos[j] >= 0) continue;
      double sc;
      if (pass == 0) {
        if (!(score[j] > 1e-6)) continue;
        sc = score[j];
      } else {
        // The distance counts both ways, so x = 2.7 scores 0.3. Adding t before rounding down
        // keeps a value just below an integer from being read as almost a whole unit away.
        const double f = std::fabs(x[j] - std::floor(x[j] + t));
        sc = std::min(f, 1 - f);
      }
      order[b + cnt] = j;
      seg[cnt] = sc;
      ++cnt;
    }
    if (pass == 0)
      util_sort_double_desc_with_int(cnt, seg.get(), order + b, env_clock(env));
    else
      util_sort_double_with_int(cnt, seg.get(), order + b, env_clock(env));
    for (int32_t p = b; p < b + cnt; ++p) {
      pos[order[p]] = p;
      value[p] = near_value(order[p]);
    }
    *k = b + cnt;
  }
  env_charge(env, 6 * uint64_t(n) + 2);
  return 0;
}

int heur_fixprop_passes(heurrun &r, int32_t k, int32_t *order, int32_t *value, const double *x, double *lb, double *ub,
                        int *passes, bool *success) {
  *success = false;
  *passes = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    if (int st = pass_bounds(r, x, lb, ub)) return st;
    ++*passes;
    int32_t res = -1;
    if (int st = heur_fixprop_run(r, k, order, value, lb, ub, &res)) return st;
    // lb and ub are left as this pass made them, since the caller takes the point from there.
    if (res == -1) {
      *success = true;
      return 0;
    }
    if (res == kNoRetry) return 0;
    // The column that failed goes to the front.
    const int32_t j = order[res], val = value[res];
    // The entries before the failure shift by one, with overlap, and the values move along: order
    // 4, 7, 2 failing at position 2 becomes 2, 4, 7. The failed column keeps its preferred value
    // but now meets the untouched node bounds.
    std::memmove(order + 1, order, sizeof(int) * size_t(res));
    std::memmove(value + 1, value, sizeof(int) * size_t(res));
    order[0] = j;
    value[0] = val;
    env_charge(r.env, uint64_t(res) + 1);
  }
  return 0;
}

int heur_fixprop(heurrun &r, int mode, int *found, double *objective, int lazytag) {
  *found = 0;
  *objective = kNone;
  vntenv *env = r.env;
  if (!heur_prop_usable(r)) return 0;
  if (!prob_has_solution(r.nodelp)) return 0;
  // Mode 2 ranks by reduced costs, so a node LP without dual values cannot serve it.
  if (mode == 2 && !prob_has_dual_values(r.nodelp)) return 0;
  const int32_t n = r.lp->lpdata->ncols;
  heurbuf<int> order(n), value(n);
  heurbuf<double> lb(n), ub(n), x(n);
  if (!order || !value || !lb || !ub || !x) return VNTERR_NO_MEMORY;
  if (int st = VNTgetx(env, r.nodelp, x.get(), 0, n - 1)) return st;
  // These bounds serve only to build the order; the passes read them again before fixing anything.
  if (int st = pass_bounds(r, x.get(), lb.get(), ub.get())) return st;
  int32_t k = 0;
  int st = mode == 2 ? heur_fixprop_order_mode2(r, x.get(), lb.get(), ub.get(), order.get(), value.get(), &k)
                     : heur_fixprop_order_by_locks(r, mode, lb.get(), ub.get(), order.get(), value.get(), &k);
  if (st) return st;
  bool success = false;
  int passes = 0;
  if ((st = heur_fixprop_passes(r, k, order.get(), value.get(), x.get(), lb.get(), ub.get(), &passes, &success)))
    return st;
  if (!success) return 0;
  // The node LP is saved before the point is tried, and once that has worked, the end goes through
  // restore, which also carries the status on.
  heur_nodelp_guard guard(r);
  if ((st = guard.save())) return st;
  int acc = 0;
  double zz = kNone;
  // lb serves as the point because a successful pass closes the range of every ordered column to
  // within 1e-10. Continuous columns may still have a range and enter at their lower bounds.
  st = heur_try_point(r, lb.get(), 0, 0, nullptr, 0, nullptr, nullptr, found, &acc, &zz, lazytag);
  if (*found) *objective = zz;
  return guard.restore(st);
}

int heur_id_fixprop_locks(heurrun &r, int *found, double *objective) {
  return heur_fixprop(r, -1, found, objective, int(r.logvals[0]));
}
int heur_id_fixprop_lower(heurrun &r, int *found, double *objective) {
  return heur_fixprop(r, 0, found, objective, int(r.logvals[0]));
}
int heur_id_fixprop_upper(heurrun &r, int *found, double *objective) {
  return heur_fixprop(r, 1, found, objective, int(r.logvals[0]));
}
int heur_id_fixprop_lp(heurrun &r, int *found, double *objective) {
  return heur_fixprop(r, 2, found, objective, int(r.logvals[0]));
}
