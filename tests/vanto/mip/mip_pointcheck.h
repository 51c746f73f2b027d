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

#include "vanto/vanto.h"

inline ::testing::AssertionResult mip_test_point_check(VNTCENVptr env, VNTCLPptr lp, const double *x, double obj,
                                                       double tol = 1e-6) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  if (n < 0 || m < 0) return ::testing::AssertionFailure() << "no problem to check against";
  if (!x) return ::testing::AssertionFailure() << "no point";
  const size_t sn = size_t(std::max(n, 1)), sm = size_t(std::max(m, 1));
  std::vector<double> lb(sn), ub(sn), c(sn), rhs(sm), rng(sm, 0.0);
  std::vector<char> ctype(sn, 'C'), sense(sm, 'L');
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
  if (m > 0) {
    if (VNTgetrhs(env, lp, rhs.data(), 0, m - 1) || VNTgetsense(env, lp, sense.data(), 0, m - 1))
      return ::testing::AssertionFailure() << "row data not readable";
    if (VNTgetrngval(env, lp, rng.data(), 0, m - 1) != 0) rng.assign(sm, 0.0);
    int nz = 0, surplus = 0;
    std::vector<int> beg(sm);
    VNTgetrows(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, m - 1);
    const size_t space = size_t(std::max(-surplus, 1));
    std::vector<int> ind(space);
    std::vector<double> val(space);
    if (VNTgetrows(env, lp, &nz, beg.data(), ind.data(), val.data(), int(space), &surplus, 0, m - 1))
      return ::testing::AssertionFailure() << "rows not readable";
    for (int i = 0; i < m; ++i) {
      const int e = i + 1 < m ? beg[size_t(i) + 1] : nz;
      double a = 0;
      for (int k = beg[size_t(i)]; k < e; ++k) a += val[size_t(k)] * x[ind[size_t(k)]];
      const double r = rhs[size_t(i)], t = tol * (1 + std::fabs(r));
      bool ok = true;
      switch (sense[size_t(i)]) {
        case 'L': ok = a <= r + t; break;
        case 'G': ok = a >= r - t; break;
        case 'E': ok = std::fabs(a - r) <= t; break;
        case 'R': {
          const double lo = std::min(r, r + rng[size_t(i)]), hi = std::max(r, r + rng[size_t(i)]);
          ok = a >= lo - t && a <= hi + t;
          break;
        }
        default: break;
      }
      if (!ok)
        return ::testing::AssertionFailure() << "row " << i << " of " << m << " (" << sense[size_t(i)] << " " << r
                                             << "): " << a;
    }
  }
  if (std::fabs(z - obj) > tol * (1 + std::fabs(z)))
    return ::testing::AssertionFailure() << "objective " << obj << ", recomputed " << z;
  return ::testing::AssertionSuccess();
}
