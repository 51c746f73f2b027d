// The candidate-solution check of a mixed-integer problem.
#include "genc/mipext_check.h"

#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "genc/genc_table.h"
#include "genc/ind_set.h"
#include "mip/mip_sos.h"
#include "mip/mip_userpoint.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

// Puts a candidate point through the column, SOS, indicator, general-constraint and row tests in
// that order, and stops at the first failure. The verdict travels in *feasible, while the return
// value carries an error from the row step. The SOS count is a function of its own with a free
// tolerance; the check hands it the integrality tolerance.
int mipext_count_violated_sos(vntenv *env, const vntlp *lp, const sosdata *sos, const double *x, double tol) {
  if (!sos) return 0;
  const lpdata *d = lp->lpdata;
  int n = 0;
  uint64_t work = 0;
  for (int32_t s = 0; s < sos->count; ++s) {
    const int64_t b = sos->beg[s], e = sos->beg[s + 1];
    int64_t nz = 0, first = -1, last = -1;
    for (int64_t k = b; k < e; ++k) {
      const int32_t j = sos->ind[k];
      if (qry_unscale_lb(d, j) == 0.0 && qry_unscale_ub(d, j) == 0.0) continue;
      if (std::fabs(x[j]) <= tol) continue;
      ++nz;
      if (first < 0) first = k;
      last = k;
    }
    work += uint64_t(e - b) + 1;
    // Positions are compared, not column numbers: outside type '1', nonzeros at k = 4 and 5 pass,
    // while 4 and 6 are not neighbours and count as a violation.
    const bool bad = sos->types[s] == '1' ? nz >= 2 : nz >= 3 || (nz == 2 && last != first + 1);
    if (bad) ++n;
  }
  env_charge(env, work + 1);
  return n;
}

int mipext_check_solution(vntenv *env, const vntlp *lp, const char *ctype, const sosdata *sos,
                          const indicatorset *indset, const gconstrtable *table, const double *x, int *feasible) {
  *feasible = 1;
  const double epf = env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6;
  const double epi = env ? param_get_dblval(env, VNT_PARAM_EPINT) : 1e-5;
  // 1. Columns.
  if (!mip_point_columns_ok(env, lp, ctype, x, epf, epi)) {
    *feasible = 0;
    return 0;
  }
  // 2. SOS sets.
  if (sos && mipext_count_violated_sos(env, lp, sos, x, epi) > 0) {
    *feasible = 0;
    return 0;
  }
  // 3. Indicator constraints of the internal set.
  if (indset && ind_count_violated_set(env, lp, indset, x) > 0) {
    *feasible = 0;
    return 0;
  }
  // 4. General constraints.
  if (table && genc_count_violations(env, lp, x) > 0) {
    *feasible = 0;
    return 0;
  }
  // 5. Rows.
  bool ok = true;
  // A nonzero status leaves here with *feasible still 1, so the caller must look at the status
  // first.
  if (int st = mip_point_rows_ok(env, lp, x, epf, &ok)) return st;
  if (!ok) *feasible = 0;
  return 0;
}
