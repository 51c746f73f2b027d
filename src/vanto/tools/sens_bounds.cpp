// Ranges of column bounds (VNTboundsa's core): per column by its status in
// the final basis, with one FTRAN of the column when a nonbasic column's
// bound moves its value.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "tools/sens_core.h"
#include "tools/sens_ranges.h"

namespace {

// Prints the text of 1253 with the column index in its placeholder.
void report_bad_status(vntenv *env, int j) {
  const char *fmt = err_text(env, VNTERR_BAD_STATUS);
  if (!fmt) return;
  char line[VNTMESSAGEBUFSIZE];
  std::snprintf(line, sizeof line, fmt, (long long)j);
  msg_print(env->errch, "%s", line);
}

}  // namespace

int sens_bound_ranges(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *llower, double *lupper,
                      double *ulower, double *uupper) {
  sens_basis B(env, lp);
  const lpdata *d = B.d;
  const lpsoln *s = B.s;
  const double eps = env->gen->EPRHS;
  const bool feasible = prob_soln_primal_feasible(lp) != 0;
  // Column values in stored units; in feasible mode within their bounds.
  std::vector<double> x(size_t(end - begin + 1));
  if (int st = prob_get_x(env, lp, x.data(), begin, end)) return st;
  for (int j = begin; j <= end; ++j) {
    double &v = x[size_t(j - begin)];
    v *= qry_colfac(d, j);
    if (feasible) v = v < d->lb[j] ? d->lb[j] : std::min(v, d->ub[j]);
  }
  B.build_limits();
  const bool lower_pair = llower && lupper, upper_pair = ulower && uupper;
  for (int j = begin; j <= end; ++j) {
    if (select && select[j] == 0) continue;
    const double l = d->lb[j], u = d->ub[j], xj = x[size_t(j - begin)];
    // Stored-unit results: lower-bound pair (ll, lu), upper-bound pair (ul, uu).
    double ll = 0, lu = 0, ul = 0, uu = 0;
    bool capped = false;
    double tmin, tmax;
    auto end_low = [](double base, double t) { return t < -1e19 ? -SENS_INF : base + t; };
    auto end_high = [](double base, double t) { return t > 1e19 ? SENS_INF : base + t; };
    switch (s->varstat[j]) {
      case VSTAT_BASIC:
        if (xj >= l - eps)
          ll = -SENS_INF, lu = xj;
        else
          ll = xj, lu = SENS_INF;
        if (xj <= u + eps)
          ul = xj, uu = SENS_INF;
        else
          ul = -SENS_INF, uu = xj;
        capped = true;
        break;
      case VSTAT_LOWER:
        ul = l, uu = SENS_INF;
        if (lower_pair) {
          B.column_step(j, &tmin, &tmax);
          ll = end_low(l, tmin), lu = end_high(l, tmax);
          capped = true;
        }
        break;
      case VSTAT_UPPER:
        ll = -SENS_INF, lu = u;
        if (upper_pair) {
          B.column_step(j, &tmin, &tmax);
          ul = end_low(u, tmin), uu = end_high(u, tmax);
          capped = true;
        }
        break;
      case VSTAT_FREE:
        B.column_step(j, &tmin, &tmax);
        ll = -SENS_INF, lu = end_high(xj, tmax);
        ul = end_low(xj, tmin), uu = SENS_INF;
        capped = true;
        break;
      default: report_bad_status(env, j); return -VNTERR_BAD_STATUS;
    }
    // A lower bound cannot pass the upper bound, nor the upper bound the
    // lower one.
    if (capped) {
      if (u < SENS_INF) lu = std::min(lu, u);
      if (l > -SENS_INF) ul = std::max(ul, l);
    }
    const double c = qry_colfac(d, j);
    auto user = [c](double v) { return v <= -SENS_INF || v >= SENS_INF ? v : v / c; };
    if (lower_pair) {
      llower[j - begin] = user(ll);
      lupper[j - begin] = user(lu);
    }
    if (upper_pair) {
      ulower[j - begin] = user(ul);
      uupper[j - begin] = user(uu);
    }
  }
  env_charge(env, 10 * uint64_t(end - begin + 1) + 2);
  return 0;
}
