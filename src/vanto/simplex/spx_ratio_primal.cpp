// Primal phase-2 ratio test and the basic values.
#include <algorithm>
#include <cmath>

#include "base/util_detclock.h"
#include "factor/lu_solve.h"
#include "problem/prob_records.h"
#include "simplex/spx_ratio.h"

namespace {

// Common start of the primal tests: outputs reset, candidates collected
// from the column over the positions' bounds. Returns the largest
// magnitude over all entries examined (M); rt->maxmag is the largest
// candidate magnitude (t).
double primal_collect(ratiotest *rt, const primal_ratio_in &in, int dir, const workvec *col, detclock *clock) {
  rt->result = -1;
  rt->step = RATIO_INF;
  rt->harris = RATIO_INF;
  rt->objchange = 0;
  rt->leavestat = 1;
  rt->nlist = rt->split = rt->nbreak = 0;
  if (in.lengths_off) rt->nstruct = -1;
  const bool inc = dir == 'I';
  double M = 0, t = 0;
  rt->ncand = 0;
  for (int q = 0; q < col->count && (dir == 'I' || dir == 'D'); ++q) {
    const int p = col->ind[q];
    const double a = col->val[p], m = std::fabs(a);
    M = std::max(M, m);
    double r;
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
  return M;
}

int entering_status(const primal_ratio_in &in, int dir) {
  if (in.entering_structural && in.elb && in.eub && *in.elb <= -1e20 && *in.eub >= 1e20) return 3;
  return dir == 'I' ? 2 : 0;
}

// No basic variable blocks: the entering variable goes the step limit.
int no_leaving(ratiotest *rt, const primal_ratio_in &in, int dir, double slope, double limit, double obj0 = 0,
               double from = 0) {
  rt->result = -1;
  rt->step = limit;
  rt->objchange = obj0 + slope * (limit - from);
  rt->leavestat = entering_status(in, dir);
  return RATIO_OK;
}

// Harris bound over the candidates with magnitude above the floor and mark
// below `below` (marks are not read when below is 0).
double primal_harris(const ratiotest *rt, double floor, int below) {
  const double tol = rt->harristol;
  double bound = RATIO_INF;
  bool any = false;
  for (int k = 0; k < rt->ncand; ++k) {
    if (!(rt->mag[k] > floor) || (below && rt->mark[k] >= below)) continue;
    if (!any || tol < rt->mag[k] * (bound - rt->ratio[k])) bound = tol / rt->mag[k] + rt->ratio[k];
    any = true;
  }
  return bound;
}

// The best score |alpha| x w among the candidates within the bound (mark
// below `below`); -1 when none.
int primal_best(const ratiotest *rt, const primal_ratio_in &in, double bound, int below, detclock *clock) {
  int best = -1;
  double bestsc = 0;
  for (int k = 0; k < rt->ncand; ++k) {
    if (rt->ratio[k] > bound || (below && rt->mark[k] >= below)) continue;
    const int p = rt->key[k];
    const int j = in.head ? in.head[p] : p;
    const double sc = rt->mag[k] * spx_ratio_length_weight(rt, j);
    if (best < 0 || sc > bestsc) best = k, bestsc = sc;
  }
  detclock_charge(clock, uint64_t(2 * rt->ncand) + 1);
  return best;
}

// Size and direction of the chosen pivot (m its magnitude, M the reference).
int primal_judge(const ratiotest *rt, double m, double M) {
  const double tol = rt->harristol;
  if (m < 1e-8 || m / M < 1e-8) return RATIO_REFUSED;
  if (rt->relaxed) return RATIO_OK;
  if (rt->objchange > 1e-6 || rt->objchange > 10 * tol || rt->step < -10 * tol) return RATIO_REFUSED;
  return RATIO_OK;
}

// Collection and the exit without a large enough candidate, shared by both
// tests: true with *status set when the test ends there.
bool primal_begin(ratiotest *rt, const primal_ratio_in &in, int dir, const workvec *col, double slope, double limit,
                  detclock *clock, double *M, int *status) {
  *M = primal_collect(rt, in, dir, col, clock);
  if (rt->maxmag >= 1e-9) return false;
  no_leaving(rt, in, dir, slope, limit);
  *status = limit >= RATIO_INF ? RATIO_UNBOUNDED : RATIO_OK;
  return true;
}

}  // namespace

int spx_primal_ratio_for_core(ratiotest *rt, const primal_ratio_in &in, int dir, const workvec *col, double slope,
                              double limit, detclock *clock) {
  const bool inc = dir == 'I';
  double M;
  int status;
  if (primal_begin(rt, in, dir, col, slope, limit, clock, &M, &status)) return status;
  const double t = rt->maxmag, floor = (0.001 * M + 1) * 1e-13, tol = rt->harristol;
  int best = -1;
  for (;;) {
    const double bound = std::max(primal_harris(rt, floor, 0), 0.0);
    rt->harris = bound;
    if (limit < 1.0000000000000002 * bound) {
      best = -1;
      break;
    }
    best = primal_best(rt, in, bound, 0, clock);
    if (best < 0) break;
    const double r = rt->ratio[best], oc = slope * r;
    if (in.shift.shift && (r < -10 * tol || oc > 10 * tol || oc > 1e-6)) {
      double nr = 0;
      if (in.shift.shift(in.shift.ctx, rt->key[best], &nr)) {
        rt->ratio[best] = nr;
        continue;
      }
    }
    break;
  }
  if (best < 0) return no_leaving(rt, in, dir, slope, limit);
  const int p = rt->key[best];
  rt->result = p;
  rt->step = rt->ratio[best];
  rt->objchange = slope * rt->step;
  const double a = col->val[p], nv = inc ? in.x[p] - rt->step * a : in.x[p] + rt->step * a;
  rt->leavestat = (nv - in.lb[p] > in.ub[p] - nv) ? 2 : 0;
  const double m = rt->mag[best];
  if ((rt->objchange > 100 || m < 0.1 || t < 0.1) && t / M < 1e-13) return RATIO_UNBOUNDED;
  return primal_judge(rt, m, M);
}

int spx_primal_ratio_core(ratiotest *rt, const primal_ratio_in &in, int dir, const workvec *col, double slope,
                          double limit, detclock *clock) {
  const bool inc = dir == 'I';
  double M;
  int status;
  if (primal_begin(rt, in, dir, col, slope, limit, clock, &M, &status)) return status;
  const double floor = (0.001 * M + 1) * 1e-13, tol = rt->harristol;
  // Marks: 0 not passed, 1 passed once (new ratio to its other bound),
  // 2 passed for good. The list holds candidate numbers while walking.
  double s = slope, obj = 0, prev = 0;
  int best = -1, groups = 0;
  bool unbounded = false;
  auto to_positions = [&]() {
    for (int q = 0; q < rt->nlist; ++q) rt->list[q] = rt->key[rt->list[q]];
    rt->nbreak = rt->nlist;
  };
  for (;;) {
    const double bound = primal_harris(rt, floor, 2);
    rt->harris = bound;
    // Every breakpoint passed and the slope still falling (costs with an
    // objective part): nothing holds the step.
    if (bound >= RATIO_INF && limit >= RATIO_INF) {
      unbounded = true;
      break;
    }
    if (limit < bound) {
      // The entering variable reaches its bound first.
      best = -1;
      if (groups > 0) {
        for (int k = 0; k < rt->ncand; ++k)
          if (rt->mark[k] == 0 && rt->ratio[k] <= bound) rt->list[rt->nlist++] = k;
        to_positions();
      }
      break;
    }
    // The group and the slope after passing it.
    double after = s;
    for (int k = 0; k < rt->ncand; ++k) {
      if (rt->mark[k] >= 2 || rt->ratio[k] > bound) continue;
      const int j = in.head ? in.head[rt->key[k]] : rt->key[k];
      // Passing a breakpoint raises the slope by |alpha|: an infeasible
      // variable stops falling in violation, a feasible one starts rising.
      // An infeasible artificial (bounds 0 and 0) does both at once; a
      // feasible one at 0 only starts rising.
      const bool crosses = in.nvars > 0 && j >= in.nvars && !(in.pcost && in.pcost[rt->key[k]] == 0);
      after += crosses ? 2 * rt->mag[k] : rt->mag[k];
    }
    if (after >= -1e-6 || !rt->flip) {
      best = primal_best(rt, in, bound, 2, clock);
      if (best >= 0 && in.shift.shift && rt->ratio[best] < -1e-10) {
        const int p = rt->key[best];
        const bool tight = in.x[p] >= in.lb[p] - tol && in.x[p] <= in.ub[p] + tol;
        double nr = 0;
        if (tight && (!in.pcost || in.pcost[p] == 0) && in.shift.shift(in.shift.ctx, p, &nr)) {
          rt->ratio[best] = nr;
          continue;
        }
      }
      to_positions();
      break;
    }
    // Pass the group.
    for (int k = 0; k < rt->ncand; ++k) {
      if (rt->mark[k] >= 2 || rt->ratio[k] > bound) continue;
      const int p = rt->key[k];
      const int j = in.head ? in.head[p] : p;
      if (rt->mark[k] == 0) rt->list[rt->nlist++] = k;
      const bool other = rt->mark[k] == 0 && j < in.ns && !(in.pcost && in.pcost[p] == 0) && in.wlb && in.wub &&
                         in.wlb[j] > -1e20 && in.wub[j] < 1e20;
      if (!other) {
        rt->mark[k] = 2;
        continue;
      }
      rt->mark[k] = 1;
      rt->ratio[k] = in.lb[p] <= -1e20 ? (in.wub[j] - in.x[p]) / rt->mag[k] : (in.x[p] - in.wlb[j]) / rt->mag[k];
    }
    detclock_charge(clock, uint64_t(2 * rt->ncand) + 1);
    obj += s * (bound - prev);
    prev = bound;
    s = after;
    ++groups;
  }
  for (int k = 0; k < rt->ncand; ++k) rt->mark[k] = 0;
  detclock_charge(clock, uint64_t(rt->ncand) + 1);
  if (unbounded) {
    rt->result = -1;
    rt->step = RATIO_INF;
    return RATIO_UNBOUNDED;
  }
  if (best < 0) {
    no_leaving(rt, in, dir, s, limit, obj, prev);
    return RATIO_OK;
  }
  const int p = rt->key[best];
  const int j = in.head ? in.head[p] : p;
  rt->result = p;
  rt->step = rt->ratio[best];
  rt->objchange = obj + s * (rt->step - prev);
  // Leaving status from the working bounds of the variable.
  const double a = col->val[p], nv = inc ? in.x[p] - rt->step * a : in.x[p] + rt->step * a;
  if (j >= in.ns || !in.wub || in.wub[j] >= 1e20)
    rt->leavestat = 0;
  else if (!in.wlb || in.wlb[j] <= -1e20)
    rt->leavestat = 2;
  else
    rt->leavestat = in.wub[j] - nv > nv - in.wlb[j] ? 0 : 2;
  return primal_judge(rt, rt->mag[best], M);
}

int spx_compute_basic_values(vntlp *lp, double *xb, detclock *clock) {
  if (!lp->factor || !lp->factor->factored || !lp->work || !lp->work->rowvals) return VNTERR_NO_LU_FACTOR;
  const double *r = lp->work->rowvals;
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, xb, r, clock); });
  return 0;
}
