// Steps shared by the rounding generators: scratch views, back-substitution
// of working coefficients and the final checks of a cut.
#include <cmath>

#include "cuts/cut_gen.h"

// Each call hands out the same scratch arrays with length 0, so a workspace holds one working row
// at a time and a second call overwrites the first.
cutgen::workrow cutgen::work_arrays(sepworkspace *ws) { return {ws->I[1], ws->D[1], ws->I[5], ws->D[2], 0}; }

bool cutgen::eliminate_slacks_or_drop(cutrow *out, const sepworkspace *ws, detclock *clock) {
  cut_row_eliminate_slacks(out, ws, clock);
  if (cut_row_length(out) > 0) return true;
  if (cut_row_rhs(out) < -1e-6) {
    cut_row_make_infeasible(out, ws, clock);
    return true;
  }
  cut_row_clear(out, clock);
  return false;
}

// The caller gathers the constants in rhs and adds them to out afterwards. With g = -2, ub = 3 and
// kind -1, -2 (3 - x) <= -1 becomes 2x <= 5.
void cutgen::back_substitute(const sepworkspace *ws, const workrow &w, int32_t k, double g, cutrow *out, double *rhs,
                             detclock *clock) {
  int32_t j = w.col[k];
  switch (w.kind[k]) {
    case 1:
      cut_row_add_coef(out, j, clock, g);
      *rhs += g * ws->lb[j];
      break;
    case -1:
      cut_row_add_coef(out, j, clock, -g);
      *rhs -= g * ws->ub[j];
      break;
    case 2:  // t = u y - x measured from lb(x)
      cut_row_add_coef(out, j, clock, -g);
      cut_row_add_coef(out, ws->binmap[j], clock, g * ws->ub[j]);
      *rhs += g * ws->lb[j];
      break;
    // Complemented t: ub - (ub y - x), so x gets g and the binary -g ub.
    case -2:
      cut_row_add_coef(out, j, clock, g);
      cut_row_add_coef(out, ws->binmap[j], clock, -g * ws->ub[j]);
      *rhs -= g * ws->ub[j];
      break;
  }
}

bool cutgen::violated_enough(const cutrow *out, const double *x, double g, double tol, double *v, detclock *clock) {
  *v = cut_row_violation(out, x, clock) / g;
  // The length test matters only for a negative tol: -0.001 with 20 entries asks for v of at least
  // 0.02.
  double len = cut_row_length(out);
  return !(*v < tol || *v < -tol * len);
}

void cutgen::finish_rounded_cut(cutrow *out, sepworkspace *ws, const double *x, double limit, double tol,
                                double *violation, detclock *clock) {
  double lo = 0, hi = 0;
  cut_row_abs_range(out, &lo, &hi, clock);
  if (hi > limit * lo) {
    int all = 1;
    cut_row_drop_small_coefs(out, ws, &all, clock, hi / limit);
    if (!all) {
      cut_row_clear(out, clock);
      return;
    }
  }
  cut_row_drop_small_ranges(out, ws, nullptr, clock, 1e-6);
  double v = 0;
  if (!violated_enough(out, x, hi, tol, &v, clock)) {
    cut_row_clear(out, clock);
    return;
  }
  // Undoes the division by hi, since the row itself stays unscaled. The early returns leave
  // *violation as the caller set it.
  if (violation) *violation = hi * v;
}
