// Primal phase-2 ratio test and the basic values.
#include <algorithm>
#include <cmath>

#include "detclock.h"
#include "lu_solve.h"
#include "probrecords.h"
#include "spx_dprice.h"
#include "spx_ratio.h"

// Works in two passes over the rows whose basic variable runs into a finite bound: the first finds
// the largest step that lets bounds be overrun by at most the tolerance, the second takes the
// largest weighted pivot among the ratios within that step. The key, ratio and mag arrays of rt
// need room for col->count entries.
int spx_primal_ratio_for_core(ratiotest *rt, const primal_ratio_in &in, int dir, const workvec *col, double slope,
                              double limit, detclock *clock) {
  rt->result = -1;
  rt->step = RATIO_INF;
  rt->harris = RATIO_INF;
  rt->objchange = 0;
  rt->leavestat = 1;
  rt->nlist = rt->split = rt->nbreak = 0;
  if (in.lengths_off) rt->nstruct = -1;
  const bool inc = dir == 'I';
  auto entering_status = [&]() {
    if (in.entering_structural && in.elb && in.eub && *in.elb <= -1e20 && *in.eub >= 1e20) return 3;
    return inc ? 2 : 0;
  };
  double M = 0, t = 0;
  rt->ncand = 0;
  for (int q = 0; q < col->count && (dir == 'I' || dir == 'D'); ++q) {
    const int p = col->ind[q];
    const double a = col->val[p], m = std::fabs(a);
    // M covers every entry of the column, t below only the rows that can block; the final pivot
    // tests compare the two.
    M = std::max(M, m);
    double r;
    // With dir 'I', x = 5, lb = 2 and a = 1.5 the ratio is 2.
    if (a > 1e-13 && (inc ? in.lb[p] > -1e20 : in.ub[p] < 1e20))
      r = inc ? (in.x[p] - in.lb[p]) / a : (in.ub[p] - in.x[p]) / a;
    else if (a < -1e-13 && (inc ? in.ub[p] < 1e20 : in.lb[p] > -1e20))
      r = inc ? (in.x[p] - in.ub[p]) / a : (in.lb[p] - in.x[p]) / a;
    else
      continue;
    const int k = rt->ncand++;
    rt->key[k] = p;
    rt->ratio[k] = r;
    rt->mag[k] = m;
    t = std::max(t, m);
  }
  detclock_charge(clock, uint64_t(3 * col->count) + 1);
  rt->maxmag = t;
  if (t < 1e-9) {
    rt->step = limit;
    rt->objchange = slope * limit;
    rt->leavestat = entering_status();
    return limit >= RATIO_INF ? RATIO_UNBOUNDED : RATIO_OK;
  }
  const double floor = (0.001 * M + 1) * 1e-13, tol = rt->harristol;
  int best = -1;
  for (;;) {
    double bound = RATIO_INF;
    bool any = false;
    for (int k = 0; k < rt->ncand; ++k) {
      if (!(rt->mag[k] > floor)) continue;
      // The test is tol / mag + ratio < bound with the division multiplied out. For tol 1e-6, mag
      // 2 and ratio 3 the bound becomes 3.0000005.
      if (!any || tol < rt->mag[k] * (bound - rt->ratio[k])) bound = tol / rt->mag[k] + rt->ratio[k];
      any = true;
    }
    // A basic value already beyond its bound gives a negative ratio, which must not make the bound
    // negative.
    bound = std::max(bound, 0.0);
    rt->harris = bound;
    // The factor just above 1 lets a tie at a positive bound go to the limit, so no row leaves.
    if (limit < 1.0000000000000002 * bound) {
      best = -1;
      break;
    }
    best = -1;
    double bestsc = 0;
    for (int k = 0; k < rt->ncand; ++k) {
      if (rt->ratio[k] > bound) continue;
      const int p = rt->key[k];
      const int j = in.head ? in.head[p] : p;
      double sc = rt->mag[k] * spx_ratio_length_weight(rt, j);
      if (best < 0 || sc > bestsc) best = k, bestsc = sc;
    }
    detclock_charge(clock, uint64_t(2 * rt->ncand) + 1);
    if (best < 0) break;
    const double r = rt->ratio[best], oc = slope * r;
    if (in.shift.shift && (r < -10 * tol || oc > 10 * tol || oc > 1e-6)) {
      double nr = 0;
      // A replaced ratio makes the bound stale, so both passes run again.
      if (in.shift.shift(in.shift.ctx, rt->key[best], &nr)) {
        rt->ratio[best] = nr;
        continue;
      }
    }
    break;
  }
  if (best < 0) {
    rt->step = limit;
    rt->objchange = slope * limit;
    rt->leavestat = entering_status();
    return RATIO_OK;
  }
  const int p = rt->key[best];
  rt->result = p;
  rt->step = rt->ratio[best];
  rt->objchange = slope * rt->step;
  const double a = col->val[p], nv = inc ? in.x[p] - rt->step * a : in.x[p] + rt->step * a;
  // The leaving variable goes to the nearer bound: with bounds 0 and 10, a value of 9.99 gives 2;
  // a tie gives 0.
  rt->leavestat = (nv - in.lb[p] > in.ub[p] - nv) ? 2 : 0;
  const double m = rt->mag[best];
  if ((rt->objchange > 100 || m < 0.1 || t < 0.1) && t / M < 1e-13) return RATIO_UNBOUNDED;
  // result and step are already set when a pivot is refused, so callers must go by the return
  // code.
  if (m < 1e-8 || m / M < 1e-8) return RATIO_REFUSED;
  if (rt->relaxed) return RATIO_OK;
  if (rt->objchange > 1e-6 || rt->objchange > 10 * tol || rt->step < -10 * tol) return RATIO_REFUSED;
  return RATIO_OK;
}

int spx_compute_basic_values(vntlp *lp, double *xb, detclock *clock) {
  // This return comes before xb is written or pricing is reset.
  if (!lp->factor || !lp->factor->factored || !lp->work || !lp->work->rowvals) return 1258;
  const double *r = lp->work->rowvals;
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, xb, r, clock); });
  if (lp->soln && lp->soln->method == 2 && lp->dual) spx_dual_pricing_reset(lp->dual);
  return 0;
}
