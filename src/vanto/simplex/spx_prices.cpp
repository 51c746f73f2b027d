// Price refresh: the primal pricing records' cost arrays and the dual
// state's signed-cost array per variable, and the re-admission of dropped
// rows and rejected columns before a factorization.
#include <algorithm>

#include "base/util_detclock.h"
#include "problem/prob_records.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_pprice.h"
#include "simplex/spx_primalstate.h"
#include "simplex/spx_rowcopy.h"

namespace {

constexpr double PRICE_EXCLUDED = 1e37;

double dual_entry(const vntlp *lp, int j) {
  const int32_t st = lp->soln->varstat[j];
  const simplexwork *w = lp->work;
  if (st == 1 || (w && w->colclass && j < lp->lpdata->ncolsslack && w->colclass[j] != 0)) return PRICE_EXCLUDED;
  const double g = double(lp->lpdata->objsen) * lp->dual->cost[j];
  return st == 2 ? -g : g;
}

// Primal price array: the cost array of the first present of the devex,
// full and steepest-edge records (partial pricing keeps none).
double *primal_price_array(const vntlp *lp) {
  const primalstate *ps = lp->primal;
  if (!ps) return nullptr;
  if (ps->devex) return ps->devex->c.cost;
  if (ps->full) return ps->full->c.cost;
  if (ps->pse) return ps->pse->c.cost;
  return nullptr;
}

// Primal entry of j: excluded when basic, classed, or an artificial (its
// bounds are 0 and 0, so it never enters); 0 for logicals; else the signed
// objective coefficient times the phase's objective weight (0 in a phase 1
// on the violations alone), negated at the upper bound.
double primal_entry(const vntlp *lp, int j) {
  const int32_t st = lp->soln->varstat[j];
  const simplexwork *w = lp->work;
  const lpdata *d = lp->lpdata;
  if (st == 1 || j >= d->ncolsslack || (w && w->colclass && w->colclass[j] != 0)) return PRICE_EXCLUDED;
  const double weight = primal_objective_weight(lp->primal);
  if (weight == 0.0 || j >= d->ncols) return 0.0;
  const double g = weight * double(d->objsen) * d->obj[j];
  return st == 2 ? -g : g;
}

}  // namespace

void spx_refresh_all_prices(vntlp *lp, detclock *clock) {
  double *g = primal_price_array(lp);
  if (!g) return;
  const int n = std::min(spx_num_structural(lp) + spx_num_logical(lp), lp->lpdata->ncolsext + lp->lpdata->nrows);
  for (int j = 0; j < n; ++j) g[j] = primal_entry(lp, j);
  detclock_charge(clock, 2 * uint64_t(n) + 1);
}

double *spx_dual_signed_costs(const vntlp *lp) { return lp->dual ? lp->dual->val2 : nullptr; }

void spx_refresh_column_prices(vntlp *lp, int j) {
  if (double *g = primal_price_array(lp)) g[j] = primal_entry(lp, j);
  if (double *g = spx_dual_signed_costs(lp)) g[j] = dual_entry(lp, j);
}

void spx_dual_load_ratio_values(vntlp *lp, detclock *clock) {
  double *g = spx_dual_signed_costs(lp);
  if (!g) return;
  const int n = spx_num_structural(lp) + spx_num_logical(lp);
  for (int j = 0; j < n; ++j) g[j] = dual_entry(lp, j);
  lp->dual->loaded = 1;
  detclock_charge(clock, 2 * uint64_t(n) + 1);
}

void spx_refresh_marked_columns(vntlp *lp, detclock *clock) {
  primalstate *ps = lp->primal;
  simplexwork *w = lp->work;
  if (ps && ps->nexcluded > 0 && w && w->colclass) {
    const int n = lp->lpdata->ncolsslack;
    for (int j = 0; j < n; ++j)
      if (w->colclass[j] == PRIMAL_MARK_EXCLUDED) {
        w->colclass[j] = 0;
        spx_refresh_column_prices(lp, j);
      }
    ps->nexcluded = 0;
    detclock_charge(clock, uint64_t(n) + 1);
  }
  dualstate *ds = lp->dual;
  if (!ds || ds->ntried == 0 || !ds->rowmark) return;
  const int m = lp->lpdata->nrows;
  for (int i = 0; i < m; ++i)
    if (ds->rowmark[i] == DUAL_ROW_TRIED) ds->rowmark[i] = 0;
  ds->ntried = 0;
  detclock_charge(clock, uint64_t(m) + 1);
}
