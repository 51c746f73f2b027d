// The candidate-solution check of a mixed-integer problem.
#include "genc/mipext_check.h"

#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "genc/genc_table.h"
#include "genc/ind_set.h"
#include "mip/mip_sos.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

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
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  // 1. Columns.
  int32_t j = 0;
  bool ok = true;
  for (; j < n && ok; ++j) {
    const char t = ctype ? ctype[j] : 'C';
    const double v = x[j], l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j);
    if ((t == 'B' || t == 'I' || t == 'N') && v - std::floor(v + epi) > epi) ok = false;
    const bool semi = t == 'S' || t == 'N';
    if (ok && v < l - epf && !(semi && std::fabs(v) <= epf)) ok = false;
    if (ok && v > u + epf) ok = false;
  }
  env_charge(env, 2 * uint64_t(j) + 1);
  if (!ok) {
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
  // 5. Rows: unscaled activities from the column-wise matrix.
  double *act = static_cast<double *>(mem_calloc(size_t(m > 0 ? m : 1), sizeof(double)));
  if (!act) return 1001;
  uint64_t work = 0;
  for (int32_t c = 0; c < n; ++c) {
    const double v = x[c];
    const int64_t b = d->matbeg[c], e = b + d->matcnt[c];
    work += uint64_t(e - b) + 1;
    if (v == 0.0) continue;
    const double cf = qry_colfac(d, c);
    for (int64_t p = b; p < e; ++p) {
      const int32_t i = d->matind[p];
      act[i] += d->matval[p] * qry_rowfac(d, i) * cf * v;
    }
  }
  env_charge(env, work);
  int32_t i = 0;
  for (; i < m && ok; ++i) {
    const double rhs = d->rhs[i] * qry_rowfac(d, i);
    switch (d->sense[i]) {
      case 'E': {
        const double s = rhs - act[i];
        ok = !(s > epf || s < -epf);
        break;
      }
      case 'G':
        ok = !(rhs - act[i] > epf);
        break;
      case 'L':
        ok = !(rhs - act[i] < -epf);
        break;
      case 'R': {
        const double s = act[i] - rhs, r = d->rngval ? d->rngval[i] : 0.0;
        ok = r > 0 ? !(s < -epf || s > r + epf) : !(s < r - epf || s > epf);
        break;
      }
      default:
        break;
    }
  }
  env_charge(env, 2 * uint64_t(i) + 1);
  mem_free(&act);
  if (!ok) *feasible = 0;
  return 0;
}
