// Start point of the augmented-system barrier.
#include "aug/aug_start.h"

#include <cmath>

#include "aug/aug_kkt.h"
#include "aug/aug_work.h"
#include "base/env.h"

int aug_start_point(vntenv *env, const vntlp *lp, augiterate *it, augwork *work) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m;
  for (int32_t j = 0; j < n; ++j) work->diag[j] = -1.0;
  // A unit entry stands for a slack with sign g = 1 or -1: the row reads A x + lambda = b, and s =
  // g lambda makes g s equal to lambda.
  for (int32_t i = 0; i < m; ++i) work->diag[n + i] = aug_slack_sign(a, i) != 0.0 ? 1.0 : 0.0;
  int status = aug_factor(env, lp, work, 0);
  if (status != 0) return status;
  // The right-hand side [0; b - A_F l_F] in x, solved in place.
  double *x = it->x;
  for (int32_t j = 0; j < n; ++j) x[j] = 0.0;
  for (int32_t i = 0; i < m; ++i) x[n + i] = a.rhs[i];
  // The row part of x holds the right-hand side here: a coefficient 3 on a column fixed at 2 takes
  // 6 off its row.
  for (int32_t j = 0; j < n; ++j)
    if (aug_fixed(a, j))
      for (int64_t p = a.matbeg[j]; p < a.matend[j]; ++p) x[n + a.matind[p]] -= a.matval[p] * a.lb[j];
  status = aug_solve_factor(env, work, x);
  if (status != 0) return status;
  // x = A' lambda on the columns, s = g lambda on the rows.
  for (int32_t i = 0; i < m; ++i) it->y[i] = x[n + i];
  aug_mult_at(lp, it->y, x);
  double mu0 = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const double c = a.obj[j];
    if (aug_has_lower(a, j)) {
      const double d = x[j] - a.lb[j];
      // Distances count by size even when the bound is violated: d = -2 with cost 3 gives 6.
      mu0 = std::fmax(mu0, std::fmax(std::fabs(d), std::fabs(c * d)));
    }
    if (aug_has_upper(a, j)) {
      const double d = a.ub[j] - x[j];
      mu0 = std::fmax(mu0, std::fmax(std::fabs(d), std::fabs(c * d)));
    }
  }
  // A zero theta would leave points on their bounds and divide by zero below.
  if (mu0 == 0.0) mu0 = 1.0;
  const double theta = std::sqrt(mu0);
  for (int32_t i = 0; i < m; ++i) it->y[i] = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const double l = a.lb[j], u = a.ub[j];
    double &xj = x[j];
    it->z[j] = it->t[j] = it->w[j] = 0.0;
    // Tested first, because equal bounds would leave no distance to divide by.
    if (aug_fixed(a, j)) {
      xj = l;
    } else if (aug_has_lower(a, j) && aug_has_upper(a, j)) {
      // The midpoint limits the push in a narrow box: for bounds 0 and 1 and theta = 4, both tests
      // settle on 0.5, and z and w become 16 / 0.5 = 32. A column without bounds keeps its
      // least-norm value and zero duals.
      const double h = 0.5 * (l + u);
      if (xj < l + theta) xj = std::fmin(l + theta, h);
      if (xj > u - theta) xj = std::fmax(u - theta, h);
      it->z[j] = mu0 / (xj - l);
      it->t[j] = u - xj;
      it->w[j] = mu0 / it->t[j];
    } else if (aug_has_lower(a, j)) {
      xj = std::fmax(l + theta, xj);
      it->z[j] = mu0 / (xj - l);
    } else if (aug_has_upper(a, j)) {
      xj = std::fmin(u - theta, xj);
      it->t[j] = u - xj;
      it->w[j] = mu0 / it->t[j];
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    double &s = x[n + i];
    it->t[n + i] = it->w[n + i] = 0.0;
    if (aug_slack_sign(a, i) == 0.0) {
      s = 0.0;
      it->z[n + i] = 0.0;
    } else if (s < theta) {
      // With s = z = theta the product is theta squared, which is mu0, as in the other branch.
      s = theta;
      it->z[n + i] = theta;
    } else {
      it->z[n + i] = mu0 / s;
    }
  }
  env_charge(env, uint64_t(4 * (n + m) + 1));
  return 0;
}
