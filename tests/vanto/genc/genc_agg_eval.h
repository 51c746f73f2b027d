// Objective value and feasibility of a point on a problem (bounds, rows,
// ranged rows, quadratic objective and quadratic constraints), read from
// the problem's stored data: the independent check of the aggregation
// tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

// Objective and constraint activities of a problem at a point.
struct evaluation {
  double obj = 0;
  bool feasible = true;
  double worst = 0;  // largest violation
};

// A point violates a bound or constraint by more than tol (relative to
// 1 + |rhs| for constraints) is infeasible.
inline evaluation evaluate(VNTENVptr env, VNTLPptr lp, const std::vector<double> &x, double tol = 1e-7) {
  evaluation e;
  const lpdata *d = lp->lpdata;
  const int n = d->ncols;
  auto viol = [&](double v, double scale = 0) {
    v /= 1 + std::fabs(scale);
    if (v > e.worst) e.worst = v;
    if (v > tol) e.feasible = false;
  };
  e.obj = d->objoffset;
  for (int j = 0; j < n; ++j) {
    e.obj += d->obj[j] * x[size_t(j)];
    viol(d->lb[j] - x[size_t(j)]);
    viol(x[size_t(j)] - d->ub[j]);
  }
  if (const int qnz = VNTgetnumqpnz(env, lp); qnz > 0) {
    std::vector<int> beg(static_cast<size_t>(n) + 1), ind(static_cast<size_t>(qnz));
    std::vector<double> val(static_cast<size_t>(qnz));
    int nz = 0, surplus = 0;
    EXPECT_EQ(VNTgetquad(env, lp, &nz, beg.data(), ind.data(), val.data(), qnz, &surplus, 0, n - 1), 0);
    beg[size_t(n)] = nz;
    for (int j = 0; j < n; ++j)
      for (int p = beg[size_t(j)]; p < beg[size_t(j) + 1]; ++p)
        e.obj += 0.5 * val[size_t(p)] * x[size_t(ind[size_t(p)])] * x[size_t(j)];
  }
  std::vector<double> act(size_t(d->nrows), 0.0);
  for (int j = 0; j < n; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p)
      act[size_t(d->matind[p])] += d->matval[p] * x[size_t(j)];
  for (int i = 0; i < d->nrows; ++i) {
    const double a = act[size_t(i)], b = d->rhs[i];
    switch (d->sense[i]) {
      case 'L': viol(a - b, b); break;
      case 'G': viol(b - a, b); break;
      case 'E': viol(std::fabs(a - b), b); break;
      default: {
        const double r = d->rngval ? d->rngval[i] : 0;
        viol(std::min(b, b + r) - a, b);
        viol(a - std::max(b, b + r), b);
      }
    }
  }
  for (int t = 0; lp->qc && t < lp->qc->count; ++t) {
    const qconstr *q = lp->qc->records[t];
    double a = 0;
    for (int k = 0; k < q->linnzcnt; ++k) a += q->linval[k] * x[size_t(q->linind[k])];
    for (int64_t k = 0; k < q->quadnzcnt; ++k) a += q->quadval[k] * x[size_t(q->quadrow[k])] * x[size_t(q->quadcol[k])];
    if (q->sense == 'L') viol(a - q->rhs, q->rhs);
    else if (q->sense == 'G') viol(q->rhs - a, q->rhs);
    else viol(std::fabs(a - q->rhs), q->rhs);
  }
  return e;
}

