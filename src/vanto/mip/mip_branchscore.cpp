// Candidate scoring: the product score and its tie filter, the
// pseudo-reduced-cost scores, the conflict bonus, the row-weight scores and
// the pseudo-reduced-cost rule (rule 4) with its three stages.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/mt/thr.h"
#include "mip/mip_branch.h"
#include "mip/mip_conflict.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_splitduals.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

// Scores branching candidates by the product of a down and an up value and settles near ties in up
// to three stages. A negative down entry marks a candidate that is out of the race, and the
// scoring and selection loops pass over it, so the marks set by one stage narrow the next. Rule 4
// fills both arrays from pseudo-costs and split duals, adds the conflict bonus and picks the best
// product. On a tie it rescores the survivors by row weights, then by clique counts. Work is
// charged to the deterministic clock along the way.
double mipbr_branch_score(double d, double u) { return (std::max(d, 0.0) + 1e-6) * (std::max(u, 0.0) + 1e-6); }

// The constant term makes tiny scores tie: at b = 1e-12, the product of two zero degradations, the
// threshold is negative and every live candidate passes. At b = 10 it is about 9.8, so a score of
// 9.9 ties and 9.0 does not.
double mipbr_sb_skip_threshold(double b) { return 0.98 * b - 1.002001e-6; }

// Returns the first candidate with the largest product, or -1 when none is live. On a tie,
// candidates below the threshold get down = -1, which removes them for later calls, and at least
// two stay live. bestprod remains the largest product even when the preferred candidate is chosen
// instead.
void mipbr_best_product(int32_t nf, int32_t ni, double *down, const double *up, int32_t preferred, int32_t *best,
                        double *bestprod, int *tie, detclock *clock) {
  const int32_t n = nf + ni;
  double b = -1e75, second = -1e75;
  int32_t bi = -1;
  for (int32_t k = 0; k < n; ++k) {
    if (down[k] < 0) continue;
    const double p = mipbr_branch_score(down[k], up[k]);
    if (p > b) {
      // The displaced leader becomes the runner-up, so second stays correct whatever order the
      // scores come in.
      second = b;
      b = p;
      bi = k;
    } else if (p > second) {
      second = p;
    }
  }
  uint64_t work = 2 * uint64_t(n) + 1;
  const double t = mipbr_sb_skip_threshold(b);
  *tie = 0;
  if (bi >= 0 && second >= t) {
    *tie = 1;
    for (int32_t k = 0; k < n; ++k)
      if (down[k] >= 0 && mipbr_branch_score(down[k], up[k]) < t) down[k] = -1.0;
    // The winner of an earlier stage keeps its place as long as it is within the tie range of this
    // stage.
    if (preferred >= 0 && preferred < n && down[preferred] >= 0) bi = preferred;
    work += 2 * uint64_t(n);
  }
  *best = bi;
  if (bestprod) *bestprod = b;
  detclock_charge(clock, work);
}

// down is read before it is written: a negative entry on entry excludes the candidate, any other
// value is replaced. cand, frac, down and up hold the nf fractional columns first, then the ni
// indicator candidates.
int mipbr_pseudo_reduced_scores(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx, const mipbrindicators *ind,
                                int32_t ni, const double *x, int32_t nf, const int32_t *cand, const double *frac,
                                int usepc, double *down, double *up) {
  if (int st = mipbr_cache_split_duals(env, lp, ctx)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t n = nf + ni;
  // Base part: pseudo-costs (or 1e-4) per unit of the distance to the
  // rounded values.
  auto *pc = static_cast<pseudocosts *>(usepc && state ? state->pseudocosts : nullptr);
  // The lock covers the whole loop, so counts, costs and averages come from one state of the
  // shared pseudo-costs.
  if (pc) thr_lock_acquire(&pc->lock);
  for (int32_t k = 0; k < n; ++k) {
    if (down[k] < 0) continue;
    const double f = frac[k];
    double pd = 1e-4, pu = 1e-4;
    if (pc) {
      const int32_t j = mipbr_candidate_column(lp, ctx, k, nf);
      if (j >= 0 && j < pc->ncols) {
        // A column without observations in a direction takes the average of that direction.
        pd = pc->downcnt[j] != 0 ? pc->down[j] : pc->avgdown;
        pu = pc->upcnt[j] != 0 ? pc->up[j] : pc->avgup;
      }
    }
    // With f = 0.3, pd = 2 and pu = 5 this gives down 0.6 and up 3.5. Outside 0..1 both targets
    // lie on the same side, so the opposite cost applies: f = -0.2 gives down 0.2 * pu, and f =
    // 1.3 gives up 0.3 * pd.
    down[k] = f > 0 ? f * pd : -f * pu;
    up[k] = 1.0 - f >= 0 ? (1.0 - f) * pu : -(1.0 - f) * pd;
  }
  if (pc) thr_lock_release(&pc->lock);
  // Pseudo-reduced part of the fractional columns: bounds on the reduced
  // cost the column can take once the duals of its rows shift, from the
  // split duals (minimisation form, stored units) times the column scale.
  const double s = d->objsen;
  const double *neg = ctx->rowvec_1, *pos = ctx->rowvec_2;
  uint64_t work = 0;
  // Without current duals (the LP is not optimal) there are no reduced
  // costs to bound: the scores stay the pseudo-cost part.
  for (int32_t k = 0; k < nf && ctx->duals_cached; ++k) {
    if (down[k] < 0) continue;
    const int32_t j = mipbr_candidate_column(lp, ctx, k, nf);
    if (j < 0 || j >= d->ncols) continue;
    const double f = frac[k];
    const double c = s * d->obj[j];
    double U = std::max(c, 0.0), V = std::max(-c, 0.0);
    const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
    for (int64_t p = b; p < e; ++p) {
      const int32_t i = d->matind[p];
      const double a = d->matval[p];
      if (a > 0) {
        U += a * pos[i];
        V += a * neg[i];
      } else {
        // a is not positive here, so subtracting adds its magnitude, with the roles of pos and neg
        // exchanged. With c = 3, a = -2, neg = 1 and pos = 0.5, U becomes 5 and V becomes 1.
        U -= a * neg[i];
        V -= a * pos[i];
      }
    }
    const double kj = qry_colfac(d, j);
    down[k] += kj * f * V;
    up[k] += kj * (1.0 - f) * U;
    work += 4 * uint64_t(e - b) + 1;
  }
  // Indicator candidates still in the race: the degradation of repairing
  // their violated constraints on top of the pseudo-cost part.
  if (ni > 0 && ind && ind->degradation) {
    for (int32_t k = nf; k < n; ++k) {
      if (down[k] < 0) continue;
      double dd = 0.0, uu = 0.0;
      ind->degradation(env, ind->set, lp, 1, cand + k, x, &dd, &uu);
      down[k] += dd;
      up[k] += uu;
    }
  }
  // Every candidate gets the common offset.
  for (int32_t k = 0; k < n; ++k) {
    if (down[k] < 0) continue;
    // The offset also lifts a zero score to the 1e-4 that mipbr_add_conflict_bonus demands of both
    // sides.
    down[k] += 1e-4;
    up[k] += 1e-4;
  }
  env_charge(env, work);
  return 0;
}

void mipbr_add_conflict_bonus(mipstate *state, vntlp *lp, mipsearchctx *ctx, double *down, double *up,
                              detclock *clock) {
  const int32_t nf = ctx->nfrac;
  const int32_t n = nf + std::max(ctx->nind_infeas, 0);
  double e = 0.0, f = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    e = std::max(e, down[k]);
    f = std::max(f, up[k]);
  }
  uint64_t work = 2 * uint64_t(n) + 1;
  // The bonus needs conflicts in the state's store.
  const auto *store = state ? static_cast<const conflictstore *>(state->conflicts) : nullptr;
  const bool conflicts = store && store->count > 0;
  if (e >= 1e-4 && f >= 1e-4 && conflicts) {
    // The first pass finds the largest counts, the second scales by them. The + 1 avoids a
    // division by zero and keeps each bonus below one percent of e + 1 or f + 1: e = 9, cl = ml =
    // 3 adds 10 * 0.01 * 3 / 4 = 0.075.
    int64_t mu = 0, ml = 0;
    for (int32_t k = 0; k < n; ++k) {
      int64_t cu = 0, cl = 0;
      mipbr_conflictstore_col_counts(state, mipbr_candidate_column(lp, ctx, k, nf), &cu, &cl);
      mu = std::max(mu, cu);
      ml = std::max(ml, cl);
    }
    for (int32_t k = 0; k < n; ++k) {
      if (down[k] < 1e-4 || up[k] < 1e-4) continue;
      int64_t cu = 0, cl = 0;
      mipbr_conflictstore_col_counts(state, mipbr_candidate_column(lp, ctx, k, nf), &cu, &cl);
      down[k] += (e + 1) * 0.01 * double(cl) / double(ml + 1);
      up[k] += (f + 1) * 0.01 * double(cu) / double(mu + 1);
    }
    work += 10 * uint64_t(n);
  }
  detclock_charge(clock, work);
}

// Overwrites the scores of live fractional columns only; indicator candidates keep the values they
// came with.
int mipbr_row_weight_scores(vntenv *env, vntlp *lp, mipsearchctx *ctx, double *down, double *up) {
  const lpdata *d = lp->lpdata;
  const int32_t nf = ctx->nfrac;
  uint64_t work = 0;
  for (int32_t k = 0; k < nf; ++k) {
    if (down[k] < 0) continue;
    const int32_t j = mipbr_candidate_column(lp, ctx, k, nf);
    if (j < 0 || j >= d->ncols) continue;
    const double kj = qry_colfac(d, j);
    double dw = 0.0, uw = 0.0;
    const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
    for (int64_t p = b; p < e; ++p) {
      const int32_t i = d->matind[p];
      double g = kj * d->matval[p] * qry_rowfac(d, i);
      if (d->sense[i] == 'E') {
        dw += std::fabs(g);
        uw += std::fabs(g);
        continue;
      }
      // Flipping 'G' rows lets a positive g mean that raising the column moves the row towards its
      // limit. An equation resists both directions and counts on both sides.
      if (d->sense[i] == 'G') g = -g;
      if (g > 0)
        uw += g;
      else
        dw -= g;
    }
    const double f = ctx->frac_vals[k];
    down[k] = f * dw;
    up[k] = (1.0 - f) * uw;
    work += 5 * uint64_t(e - b) + 7;
  }
  env_charge(env, work);
  return 0;
}

int mipbr_select_pseudo_reduced(vntenv *env, mipstate *state, vntlp *lp, const mipbrindicators *ind, mipsearchctx *ctx,
                                mipbrchoice *out) {
  detclock *clock = env_clock(env);
  const int32_t nf = ctx->nfrac;
  const int32_t ni = ind ? std::max(ctx->nind_infeas, 0) : 0;
  double *down = ctx->fracvec_1, *up = ctx->fracvec_2;
  if (int st = mipbr_pseudo_reduced_scores(env, lp, state, ctx, ind, ni, ctx->node_x, nf, ctx->frac_cols,
                                           ctx->frac_vals, 1, down, up))
    return st;
  mipbr_add_conflict_bonus(state, lp, ctx, down, up, clock);
  int32_t chosen = -1;
  double b1 = -1e75;
  int tie = 0;
  mipbr_best_product(nf, ni, down, up, -1, &chosen, &b1, &tie, clock);
  // The caller's out->score is the value to beat; when it is not beaten, out is left untouched.
  if (chosen < 0 || !(b1 > out->score)) return 0;
  if (tie) {
    // Stage 2: the weight of the column's rows in the direction of each child.
    mipbr_row_weight_scores(env, lp, ctx, down, up);
    int32_t second = -1;
    // tie is set anew here, so stage 3 runs only if the row weights leave a tie as well.
    mipbr_best_product(nf, ni, down, up, chosen, &second, nullptr, &tie, clock);
    chosen = second;
    if (tie) {
      // Stage 3: clique counts of the column's literals.
      for (int32_t k = 0; k < nf + ni; ++k) {
        if (down[k] < 0) continue;
        int64_t pos = 0, neg = 0;
        mipbr_clique_counts(state, mipbr_candidate_column(lp, ctx, k, nf), &pos, &neg);
        down[k] = double(neg);
        up[k] = double(pos);
      }
      int32_t third = -1;
      mipbr_best_product(nf, ni, down, up, chosen, &third, nullptr, &tie, clock);
      chosen = third;
    }
  }
  out->cand = chosen;
  out->col = mipbr_candidate_column(lp, ctx, chosen, nf);
  out->x = mipbr_candidate_value(lp, ctx, chosen, nf);
  // The reported score is the stage 1 product, comparable with the caller's value, not a row
  // weight or a clique count.
  out->score = b1;
  if (chosen < nf) {
    // down and up may hold tie-break values by now, so the estimates are computed separately.
    mipbr_degradation_estimates(env, lp, ctx, chosen, ctx->frac_vals[chosen], &out->down, &out->up);
  } else {
    out->down = out->up = 0.0;
  }
  out->dir = mipbr_choose_direction(state, ctx, out->col, chosen >= nf ? 1 : 0, out->x);
  return 0;
}
