// Gomory mixed-integer cut of one base row (normally a tableau row): the row
// is brought to non-negative variables (variable upper bounds of non-basic
// binaries, then complementing only variables at their upper bound), the
// GMI coefficients come from the fractional part of the rhs, and the cut is
// written back, checked for dynamism and violation, and scaled to a
// greatest coefficient of 1.
#include <cmath>

#include "cuts/cut_gen.h"

int cut_gen_gomory(sepworkspace *ws, const cutrow *base, const double *x, const int32_t *cstat, cutrow *out,
                   double *violation, double minfrac, double tol, detclock *clock) {
  if (violation) *violation = 0.0;
  if (out) cut_row_clear(out, clock);
  int st = cut_workspace_reserve(ws, 0, 0, CUTWS_MIR);
  if (st) return st;
  cutgen::workrow w = cutgen::work_arrays(ws);
  cutgen::build_vub_row(
      ws, base, x, w,
      [&](int32_t j, int32_t y, double) {
        return ws->lb[j] < 1e-10 && ws->ub[j] < CUT_MIR_INF && !(cstat && cstat[y] == 1) &&
               ws->ub[j] * x[y] - x[j] < 1e-6;
      },
      clock);

  double beta = cut_row_rhs(base);
  for (int32_t k = 0; k < w.len; ++k) {
    if (w.kind[k] == 2) continue;
    int32_t j = w.col[k];
    double lb = ws->lb[j], ub = ws->ub[j], a = w.coef[k];
    bool lbfin = std::fabs(lb) < CUT_MIR_INF, ubfin = std::fabs(ub) < CUT_MIR_INF;
    if (!lbfin && !ubfin) return 0;
    if (ubfin && (!lbfin || x[j] >= ub - 1e-10)) {
      w.coef[k] = -a;
      w.kind[k] = -1;
      beta -= a * ub;
    } else {
      beta -= a * lb;
    }
  }
  detclock_charge(clock, uint64_t(3 * w.len + 1));

  double f0 = cutgen::frac(beta);
  if (f0 < minfrac || f0 > 1.0 - minfrac) return 0;

  double rhs = -1.0;
  for (int32_t k = 0; k < w.len; ++k) {
    double a = w.coef[k], g;
    if (ws->ctype[w.col[k]] != 'C') {
      double fj = cutgen::frac(a);
      g = fj < f0 ? -fj / f0 : -(1.0 - fj) / (1.0 - f0);
    } else {
      g = a > 0 ? -a / f0 : a / (1.0 - f0);
    }
    if (g >= -1e-10) continue;
    cutgen::back_substitute(ws, w, k, g, out, &rhs, clock);
  }
  cut_row_add_rhs(out, rhs);
  cut_row_raise_generation(out, cut_row_generation(base) + 1);

  if (!cutgen::eliminate_slacks_or_drop(out, ws, clock)) return 0;
  double lo = 0, hi = 0;
  cut_row_abs_range(out, &lo, &hi, clock);
  double limit = cut_row_generation(base) == 0 ? 1e8 : 1e4;
  if (hi > limit * lo) {
    cut_row_clear(out, clock);
    return 0;
  }
  cut_row_drop_small_ranges(out, ws, nullptr, clock, 1e-6);
  double v = 0;
  if (!cutgen::violated_enough(out, x, hi, tol, &v, clock)) {
    cut_row_clear(out, clock);
    return 0;
  }
  cut_row_scale(out, clock, 1.0 / hi);
  if (violation) *violation = v;
  return 0;
}
