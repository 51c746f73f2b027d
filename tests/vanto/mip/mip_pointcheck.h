// Independent check of a point against a problem as the API reports it:
// bounds, integrality of the 'B' and 'I' columns, every row (sense,
// right-hand side, range) and the objective with its constant. Incumbent
// callbacks use it with the problem of the callback (VNTgetcallbacklp):
// with VNT_PARAM_MIPCBREDLP 1 that is the reduced problem, whose column
// count changes when a restart presolves the model again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "prob_rows.h"
#include "vanto/vanto.h"

inline ::testing::AssertionResult mip_test_point_check(VNTCENVptr env, VNTCLPptr lp, const double *x, double obj,
                                                       double tol = 1e-6) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  if (n < 0 || m < 0) return ::testing::AssertionFailure() << "no problem to check against";
  if (!x) return ::testing::AssertionFailure() << "no point";
  const size_t sn = size_t(std::max(n, 1));
  std::vector<double> lb(sn), ub(sn), c(sn);
  std::vector<char> ctype(sn, 'C');
  if (n > 0) {
    if (VNTgetlb(env, lp, lb.data(), 0, n - 1) || VNTgetub(env, lp, ub.data(), 0, n - 1) ||
        VNTgetobj(env, lp, c.data(), 0, n - 1))
      return ::testing::AssertionFailure() << "column data not readable";
    if (VNTgetctype(env, lp, ctype.data(), 0, n - 1) != 0) ctype.assign(sn, 'C');
  }
  double z = 0;
  if (VNTgetobjoffset(env, lp, &z) != 0) z = 0;
  for (int j = 0; j < n; ++j) {
    const double v = x[j];
    if (!std::isfinite(v) || v < lb[size_t(j)] - tol || v > ub[size_t(j)] + tol)
      return ::testing::AssertionFailure() << "column " << j << " of " << n << " outside [" << lb[size_t(j)] << ", "
                                           << ub[size_t(j)] << "]: " << v;
    const char t = ctype[size_t(j)];
    if ((t == 'B' || t == 'I') && std::fabs(v - std::round(v)) > 1e-5)
      return ::testing::AssertionFailure() << "integer column " << j << " of " << n << " = " << v;
    z += c[size_t(j)] * v;
  }
  prob_rows rows;
  if (prob_rows_read(env, lp, 0, m - 1, rows)) return ::testing::AssertionFailure() << "rows not readable";
  for (int i = 0; i < m; ++i)
    if (!rows.holds(i, x, tol))
      return ::testing::AssertionFailure() << "row " << i << " of " << m << " (" << rows.sense[size_t(i)] << " "
                                           << rows.rhs[size_t(i)] << "): " << rows.activity(i, x);
  if (std::fabs(z - obj) > tol * (1 + std::fabs(z)))
    return ::testing::AssertionFailure() << "objective " << obj << ", recomputed " << z;
  return ::testing::AssertionSuccess();
}
