// Price refresh: the dual state's signed-cost array per variable and the
// re-admission of dropped rows before a factorization.
#include <algorithm>

#include "detclock.h"
#include "lpopt_dual.h"
#include "probrecords.h"
#include "spx_rowcopy.h"

namespace {

// Fills the array of signed costs in the dual state, either for one variable or for all structural
// and logical ones, with dual_entry supplying each value. Separately, it sets rows marked as tried
// back to 0.
constexpr double PRICE_EXCLUDED = 1e37;

double dual_entry(const vntlp *lp, int j) {
  const int32_t st = lp->soln->varstat[j];
  const simplexwork *w = lp->work;
  // The class is looked up only below ncolsslack; artificial columns are judged by status alone.
  if (st == 1 || (w && w->colclass && j < lp->lpdata->ncolsslack && w->colclass[j] != 0)) return PRICE_EXCLUDED;
  const double g = double(lp->lpdata->objsen) * lp->dual->cost[j];
  // With objsen -1 and cost 3, a variable at its upper bound gets 3, any other nonbasic one -3.
  return st == 2 ? -g : g;
}

}  // namespace

double *spx_dual_signed_costs(const vntlp *lp) { return lp->dual ? lp->dual->val2 : nullptr; }

void spx_refresh_column_prices(vntlp *lp, int j) {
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
  dualstate *ds = lp->dual;
  if (!ds || ds->ntried == 0 || !ds->rowmark) return;
  const int m = lp->lpdata->nrows;
  for (int i = 0; i < m; ++i)
    if (ds->rowmark[i] == DUAL_ROW_TRIED) ds->rowmark[i] = 0;
  // With the count at 0, the next call returns without scanning the rows.
  ds->ntried = 0;
  detclock_charge(clock, uint64_t(m) + 1);
}
