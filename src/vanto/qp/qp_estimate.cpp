// The quadratic part of the objective at a point and the one-step estimate
// of the objective change when a basic primal column of an optimal QP
// simplex basis is pushed to a new bound (the branching of the MIP search
// on QPs).
#include <cmath>

#include "base/env.h"
#include "base/util_detclock.h"
#include "problem/prob_lp.h"
#include "qp/qp_kernel.h"
#include "qp/qp_store.h"
#include "simplex/spx_workvec.h"

double qp_quad_objective_value(const vntlp *lp, const double *x, detclock *clock) {
  const qmatrix *q = lp && lp->qp ? lp->qp->qmat : nullptr;
  if (!q || !x) return 0.0;
  // The stored Q of a scaled problem is divided by the factors of its row
  // and column; x is in the problem's own (unscaled) terms.
  const double *s = lp->lpdata ? lp->lpdata->colscale : nullptr;
  double sum = 0.0;
  uint64_t work = 1;
  if (q->diagonly) {
    for (int32_t t = 0; t < q->nqcols; ++t) {
      const int32_t j = q->qcols[t];
      double v = 0.5 * q->qdiag[j] * x[j] * x[j];
      if (s) v *= s[j] * s[j];
      sum += v;
    }
    work += 2 * uint64_t(q->nqcols > 0 ? q->nqcols : 0);
  } else {
    for (int32_t t = 0; t < q->nqcols; ++t) {
      const int32_t j = q->qcols[t];
      const double xj = x[j];
      ++work;
      if (std::fabs(xj) <= 1e-13) continue;
      const int64_t b = q->qbeg[j], e = b + q->qcnt[j];
      for (int64_t p = b; p < e; ++p) {
        const int32_t i = q->qind[p];
        double v = 0.5 * xj * q->qval[p] * x[i];
        if (s) v *= s[j] * s[i];
        sum += v;
      }
      work += 2 * uint64_t(e - b);
    }
  }
  detclock_charge(clock, work);
  return sum;
}

void qp_branch_estimate(vntenv *env, qpratiotest *r, vntlp *kkt, int direction, const workvec *alpha, int rccol,
                        double target, double *estimate) {
  detclock *clock = env_clock(env);
  const kktlayout *k = qp_kkt_layout(kkt);
  lpsoln *sol = kkt->soln;
  const int j = rccol - k->firstrc;
  const int p = j >= 0 && j < k->nprimal ? kkt->qpsimplex->bpos[j] : -1;
  if (p < 0) {
    // A nonbasic column has no basic value to push: nothing is known.
    *estimate = 1e75;
    return;
  }
  // 1. The column's own limit becomes the target for the test, when the
  // FTRAN moves it at all.
  double ap = 0.0, saved = 0.0;
  bool listed = false;
  for (int t = 0; t < alpha->count && !listed; ++t) listed = alpha->ind[t] == p;
  double *limit = direction < 0 ? &sol->blb[p] : &sol->bub[p];
  if (listed) {
    ap = alpha->val[p];
    saved = *limit;
    *limit = target;
  }
  // 2./3. One ratio test along the reduced-cost column, preferring p, with
  // no range of its own.
  double est = 1e75;
  r->ncand = qp_ratio_candidates(direction, alpha, kkt, r->pos, r->ratio, r->mag, &r->maxmag, clock);
  if (r->ncand > 0 && r->maxmag >= 1e-9) {
    double harris = 0.0;
    const int idx = qp_ratio_select(r, kkt, &harris, p, clock, 1e75, nullptr);
    if (idx >= 0) {
      const double t = r->ratio[idx], a = direction, xj = sol->xbasic[p];
      est = t < 0 ? 0.0 : a * t * (target - xj + 0.5 * ap * a * t);
    }
  }
  // 4.
  if (listed) *limit = saved;
  *estimate = est;
  detclock_charge(clock, 4);
}
