// The fixing steps with propagation and backtracking (heur_fixsteps.h).
#include "heur/heur_fixsteps.h"

#include <cmath>

#include "base/env.h"
#include "base/env_limits.h"
#include "heur/heur_prop.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_probview.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"

double heur_cutoff(const heurrun &r) {
  return r.state && r.state->incumbent ? mip_incumbent_pool_cutoff(r.state->incumbent) : 1e75;
}

double heur_epint(const heurrun &r) { return r.ctx ? r.ctx->epint : r.env->mip->EPINT; }

namespace {

// Tests the width, not the type, so a general integer narrowed to [3, 4] takes the binary path
// too.
bool binary_like(const heurpropwork *w, int32_t j) { return w->ub[j] - w->lb[j] <= 1.0000000001; }

void set_value(heurpropwork *w, int32_t j, double v) {
  heur_prop_set_bound(w, j, 'L', v);
  heur_prop_set_bound(w, j, 'U', v);
}

// Counts the step's entries into c.
void count_step(const heurpropwork *w, const double *x, double tol, int mode, int32_t *c) {
  // Adds to *c without resetting it, so the count runs on over all steps of a call. Columns fixed
  // by propagation count as well as the decided one.
  const int32_t k = heur_prop_step_count(w);
  for (int32_t p = 0; p < k; ++p) {
    const int32_t j = heur_prop_step_col(w, p);
    if (w->v->ctype && w->v->ctype[j] == 'C') continue;
    if (mode == HEURFIX_COUNT_DEVIATIONS ? std::fabs(w->lb[j] - x[j]) > tol : std::fabs(w->lb[j] - w->ub[j]) < 1e-10)
      ++*c;
  }
  detclock_charge(w->clock, 4 * uint64_t(k) + 1);
}

// After a flip: undo, decide the other way, propagate; a success after a
// cutoff also propagates the objective row.
int flip(heurpropwork *w, int first, double z, double tol, void (*other)(heurpropwork *, const void *),
         const void *arg) {
  // Read before the undo because it measures the failed step, whose length is charged to the clock
  // below.
  const int32_t k = heur_prop_step_count(w);
  // The list restarts with the undo, so the count sees only live entries.
  heur_prop_undo_step(w);
  other(w, arg);
  int r = heur_prop_run(w, z, tol);
  // first is the result of the propagation that failed, and 2 stands for the cutoff. Only then is
  // the objective row propagated on its own, and its result replaces r, so the flip can still fail
  // here.
  if (r == 0 && first == 2) {
    heur_prop_restart(w);
    r = heur_prop_objective(w, z, tol);
  }
  detclock_charge(w->clock, 3 * uint64_t(k) + 1);
  return r;
}

}  // namespace

// Expects an unfixed column with integral bounds. A domain of width one moves a single bound; a
// wider one is fixed to v or v + 1. In nearest mode a tie at exactly 0.5 goes down.
void heur_fix_decide(heurpropwork *w, int32_t j, int dir, double x, bool *up, double *u) {
  const double L = w->lb[j], U = w->ub[j];
  if (binary_like(w, j)) {
    *up = dir == HEURFIX_UP || (dir == HEURFIX_NEAREST && x - L > 0.5);
    *u = L;
    if (*up)
      heur_prop_set_bound(w, j, 'L', U);
    else
      heur_prop_set_bound(w, j, 'U', L);
    return;
  }
  // Keeps both v and v + 1 inside the bounds. In [0, 5], x = 2.7 gives v = 2 and nearest picks 3;
  // x = 5 gives v = 4, so nearest picks 5 and down picks 4.
  const double v = L >= x ? L : U <= x ? U - 1 : std::floor(x);
  *u = v;
  // Nearest by the signed distance: an LP value below the lower bound
  // goes to the lower bound, not one above it.
  *up = dir == HEURFIX_UP || (dir == HEURFIX_NEAREST && x - v > 0.5);
  set_value(w, j, *up ? v + 1 : v);
}

// Must see the bounds as they were before the decision, because L and U are read afresh. For a
// wider domain it tries only the neighbouring value: after 3 fails with u = 2 it fixes 2, and
// other values stay untried.
void heur_fix_opposite(heurpropwork *w, int32_t j, bool up, double u) {
  const double L = w->lb[j], U = w->ub[j];
  if (binary_like(w, j)) {
    if (up)
      heur_prop_set_bound(w, j, 'U', L);
    else
      heur_prop_set_bound(w, j, 'L', U);
    return;
  }
  if (up)
    set_value(w, j, u + 1 == L ? u + 2 : u);
  else
    set_value(w, j, u == U ? U - 1 : u + 1);
}

int heur_prop_fix_list(vntenv *env, heurpropwork *w, const double *x, double tol, double z, int32_t count,
                       const int32_t *codes, int32_t limit, int32_t *c, int *status, int countmode) {
  if (*status != 0) return 0;
  const int32_t n = w->n;
  int flips = 0;
  uint64_t work = 1;
  for (int32_t item = 0; item < count && *status == 0; ++item) {
    // Tested between items only, so a step whose propagation fixes many columns can carry *c past
    // the limit.
    if (*c >= limit) break;
    if (item % 100 == 0)
      if (int a = env_check_abort(env)) return env_abort_to_mip_status(a);
    work += 7;
    const int32_t code = codes[item];
    // With n = 100, code 205 is column 5 in direction 2, up.
    const int32_t j = code % n, dir = code / n;
    // Propagation of an earlier item may have fixed this column already.
    if (w->lb[j] == w->ub[j]) continue;
    // Starts a new step, so that an undo takes back this item alone and keeps the earlier ones.
    heur_prop_restart(w);
    bool up = false;
    double u = 0;
    heur_fix_decide(w, j, dir, x[j], &up, &u);
    int r = heur_prop_run(w, z, tol);
    // Once the flips are used up, a failing step is neither undone nor reversed: r goes to *status
    // and ends the loop, as does a flip that fails.
    if (r != 0 && flips < HEURFIX_MAX_FLIPS) {
      ++flips;
      struct opp {
        int32_t j;
        bool up;
        double u;
      } o{j, up, u};
      r = flip(
          w, r, z, tol,
          [](heurpropwork *ww, const void *a) {
            const opp *p = static_cast<const opp *>(a);
            heur_fix_opposite(ww, p->j, p->up, p->u);
          },
          &o);
    }
    *status = r;
    count_step(w, x, tol, countmode, c);
  }
  detclock_charge(w->clock, work);
  // An infeasible end also returns 0; callers learn of it from *status.
  return 0;
}

bool heur_clique_chosen(const heurpropwork *w, int32_t size, const int32_t *lits, const double *x, int32_t *best) {
  double sum = 0, bestval = 0;
  *best = -1;
  for (int32_t q = 0; q < size; ++q) {
    const int32_t l = lits[q], j = l > 0 ? l - 1 : -l - 1;
    if (j >= w->n) return false;
    const bool istrue = l > 0 ? w->lb[j] == 1 : w->ub[j] == 0;
    // A literal that already holds settles the clique, so there is nothing left to decide.
    if (istrue) return false;
    const double val = l > 0 ? x[j] : 1 - x[j];
    sum += val;
    // A literal that can no longer hold still adds its LP value to the sum but cannot become the
    // best. Ties keep the earlier position.
    const bool canbe = l > 0 ? w->ub[j] == 1 : w->lb[j] == 0;
    if (canbe && (*best < 0 || val > bestval)) {
      *best = q;
      bestval = val;
    }
  }
  detclock_charge(w->clock, 4 * uint64_t(size) + 1);
  // Values 0.6 and 0.5 sum to 1.1 and are chosen, as are 0.5 and 0.5. Values 1 and 0 are not,
  // since the LP already decides that clique, nor are 0.6 and 0.3.
  return *best >= 0 && (sum > 1.05 || (sum > 0.9999 && bestval < 0.9999));
}

void heur_prop_clique_dive(vntenv *env, heurstats *hs, const mipcliqueview *cv, heurpropwork *w, const double *x,
                           double tol, double z, int32_t limit, int32_t *c, int *status) {
  (void)env;
  if (*status != 0 || !cv || cv->nclq <= 0) return;
  const int32_t D = cv->nclq;
  const int32_t s = int32_t(heur_stats_random_int(hs) % D);
  int32_t e = 0;
  int flips = 0;
  uint64_t work = 1;
  // e moves on when a clique is passed over or its step needs no flip. A flip keeps e, but flips
  // are capped, so the loop ends.
  while (*status == 0 && *c < limit && e < D) {
    const int32_t cl = (s + e) % D;
    const int32_t sz = cv->size[cl];
    const int32_t *lits = cv->members[cl];
    work += 2;
    int32_t best = -1;
    if (sz <= 0 || !heur_clique_chosen(w, sz, lits, x, &best)) {
      ++e;
      continue;
    }
    heur_prop_restart(w);
    const int32_t bl = lits[best], bj = bl > 0 ? bl - 1 : -bl - 1;
    if (bl > 0)
      heur_prop_set_bound(w, bj, 'L', 1.0);
    else
      heur_prop_set_bound(w, bj, 'U', 0.0);
    for (int32_t q = 0; q < sz; ++q) {
      if (q == best) continue;
      const int32_t l = lits[q], j = l > 0 ? l - 1 : -l - 1;
      // Cliques with a true literal were rejected above, so a fixed member is already false.
      if (w->lb[j] == w->ub[j]) continue;
      if (l > 0)
        heur_prop_set_bound(w, j, 'U', 0.0);
      else
        heur_prop_set_bound(w, j, 'L', 1.0);
    }
    work += 5 * uint64_t(sz) + 1;
    int r = heur_prop_run(w, z, tol);
    if (r != 0 && flips < HEURFIX_MAX_FLIPS) {
      ++flips;
      // The best literal made false; the same clique is looked at again.
      r = flip(
          w, r, z, tol,
          [](heurpropwork *ww, const void *a) {
            const int32_t l = *static_cast<const int32_t *>(a);
            if (l > 0)
              heur_prop_set_bound(ww, l - 1, 'U', 0.0);
            else
              heur_prop_set_bound(ww, -l - 1, 'L', 1.0);
          },
          &bl);
    } else {
      ++e;
    }
    *status = r;
    count_step(w, x, tol, HEURFIX_COUNT_DEVIATIONS, c);
  }
  detclock_charge(w->clock, work);
}
