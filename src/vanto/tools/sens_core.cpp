// The view of the final basis shared by the ranging queries: limit table,
// sparse solves with the problem's factor and the two ratio tests, and the
// preconditions on the solution and factor.
#include "tools/sens_core.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "tools/sens_ranges.h"

// Variable indices run in blocks: structural and range columns below ncolsext, slacks below
// ncolsslack, then the remaining logicals, so the tests must stay in ascending order.
void sens_var_bounds(const lpdata *d, int v, double *l, double *u) {
  if (v < d->ncolsext) {
    *l = d->lb[v];
    *u = d->ub[v];
  } else if (v < d->ncolsslack) {
    *l = 0.0;
    *u = SENS_INF;
  } else {
    *l = *u = 0.0;
  }
}

// The sizes are at least 1 so that the buffers exist even with no rows. The views w and unit point
// into this object's own members, so it must not be copied or moved.
sens_basis::sens_basis(vntenv *e, vntlp *p)
    : env(e),
      lp(p),
      d(p->lpdata),
      s(p->soln),
      clock(env_clock(e)),
      m(p->lpdata->nrows),
      n(p->lpdata->ncols),
      lo(size_t(std::max(m, 1))),
      up(size_t(std::max(m, 1))),
      wind(size_t(std::max(m, 1))),
      wval(size_t(std::max(m, 1)), 0.0) {
  w = workvec{m, 0, wind.data(), wval.data()};
  unit = packedvec{1, &unit_ind, &unit_val};
}

// Must run before rhs_step or column_step, which read lo and up; ftran alone does not need it.
void sens_basis::build_limits() {
  const bool feasible = prob_soln_primal_feasible(lp) != 0;
  for (int k = 0; k < m; ++k) {
    const int v = s->basishead[k];
    double l, u;
    sens_var_bounds(d, v, &l, &u);
    if (feasible) {
      lo[size_t(k)] = l;
      up[size_t(k)] = u;
      continue;
    }
    const double x = s->xbasic[k];
    double a = -SENS_INF, b = SENS_INF;
    if (v < d->ncolsext) {
      // With l = 2 and x = -1 the limits become (-inf, 2]: the variable may fall freely and is
      // stopped after rising by 3.
      if (x < l)
        b = l;
      else if (x > u)
        a = u;
      else
        a = l, b = u;
    } else if (v < d->ncolsslack) {
      if (x >= 0)
        a = 0;
      else
        b = 0;
    } else {
      // A logical fixed at 0 counts as in place within 1e-10; beyond that it is limited only on
      // the side facing 0.
      if (x < -1e-10)
        b = 0;
      else if (x > 1e-10)
        a = 0;
      else
        a = b = 0;
    }
    lo[size_t(k)] = a;
    up[size_t(k)] = b;
  }
  env_charge(env, 4 * uint64_t(m) + 1);
}

// Each solve overwrites w, so entries must be used before the next one.
void sens_basis::ftran(const packedvec &a) {
  util_workvec_clear(&w, clock);
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_sparse(F, &w, &a, clock); });
}

void sens_basis::ftran_row(int i) {
  util_pvec_set_unit(&unit, i);
  ftran(unit);
}

// Solves l <= x + t * alpha <= u for t at each position and intersects the results. With x = 4,
// limits [0, 10] and alpha = 2, t lies in [-2, 3].
void sens_basis::rhs_step(int i, double *tmin, double *tmax) {
  ftran_row(i);
  double a = -SENS_INF, b = SENS_INF;
  uint64_t work = 0;
  for_each_entry([&](int k, double alpha) {
    const double x = s->xbasic[k], l = lo[size_t(k)], u = up[size_t(k)];
    ++work;
    if (alpha > 0) {
      if (l > -SENS_INF) a = std::max(a, (l - x) / alpha);
      if (u < SENS_INF) b = std::min(b, (u - x) / alpha);
    } else {
      // Dividing by a negative alpha swaps the ends: alpha = -2 in the same case gives [-3, 2].
      if (l > -SENS_INF) b = std::min(b, (l - x) / alpha);
      if (u < SENS_INF) a = std::max(a, (u - x) / alpha);
    }
  });
  env_charge(env, 6 * work + 2);
  *tmin = a;
  *tmax = b;
}

void sens_basis::column_step(int j, double *tmin, double *tmax) {
  packedvec col;
  spx_get_column(lp, j, &col);
  ftran(col);
  double a = -SENS_INF, b = SENS_INF;
  uint64_t work = 0;
  for_each_entry([&](int k, double alpha) {
    const double x = s->xbasic[k], l = lo[size_t(k)], u = up[size_t(k)];
    ++work;
    if (alpha > 0) {
      // The basic value is x - t * alpha here, so x = 4, limits [0, 10] and alpha = 2 give t in
      // [-3, 2].
      if (l > -SENS_INF) b = std::min(b, (x - l) / alpha);
      if (u < SENS_INF) a = std::max(a, (x - u) / alpha);
    } else {
      if (l > -SENS_INF) a = std::max(a, (x - l) / alpha);
      if (u < SENS_INF) b = std::min(b, (x - u) / alpha);
    }
  });
  // A basic value slightly outside its limit can push an end past 0; clamping keeps a <= 0 <= b,
  // so the current point stays in the range.
  if (b < 0 || std::fabs(b) < 1e-10) b = 0;
  if (a > 0 || std::fabs(a) < 1e-10) a = 0;
  env_charge(env, 6 * work + 2);
  *tmin = a;
  *tmax = b;
}

int sens_check_solution(const vntlp *lp, bool objective) {
  // Ranging needs a final simplex basis, which a MIP solution does not have.
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (!prob_has_lp_simplex_status(lp)) return VNTERR_NO_SOLN;
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  // A factor of another dimension, or without the head and basic values
  // it belongs to, is no factor of the final basis.
  const bool factor = prob_has_factor(lp) && lp->factor->m == d->nrows && s->basishead && s->xbasic && s->varstat;
  const int st = lp->status;
  const bool primal_made = !prob_soln_is_dual_simplex(lp);
  bool ranged = st == 1 || st == 5;
  // The test order decides the code when both fail: status 3 without a factor gives
  // VNTERR_NO_SENSIT here, but VNTERR_NO_LU_FACTOR for the other queries.
  if (objective) {
    ranged = ranged || (st == 2 && primal_made);
    if (!ranged) return VNTERR_NO_SENSIT;
    return factor ? 0 : VNTERR_NO_LU_FACTOR;
  }
  if (!factor) return VNTERR_NO_LU_FACTOR;
  ranged = ranged || ((st == 3 || st == 2) && primal_made);
  return ranged ? 0 : VNTERR_NO_SENSIT;
}
