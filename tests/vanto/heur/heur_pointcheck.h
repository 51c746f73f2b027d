// Checks a point on a model as it was read (bounds, integrality, rows),
// for the heuristic tests that follow the solutions offered during a solve.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vanto/vanto.h"

inline void heur_check_point_on_model(VNTENVptr env, VNTLPptr model, const std::vector<double> &x) {
  const int n = VNTgetnumcols(env, model), m = VNTgetnumrows(env, model);
  ASSERT_EQ(int(x.size()), n);
  const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
  std::vector<double> lb(nn), ub(nn), act(mm), rhs(mm);
  std::string ctype(nn, 'C'), sense(mm, 'L');
  ASSERT_EQ(VNTgetlb(env, model, lb.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetub(env, model, ub.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetctype(env, model, ctype.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetrhs(env, model, rhs.data(), 0, m - 1), 0);
  ASSERT_EQ(VNTgetsense(env, model, sense.data(), 0, m - 1), 0);
  for (int j = 0; j < n; ++j) {
    const size_t u = size_t(j);
    EXPECT_GE(x[u], lb[u] - 1e-6) << j;
    EXPECT_LE(x[u], ub[u] + 1e-6) << j;
    if (ctype[u] != 'C') {
      EXPECT_LE(std::fabs(x[u] - std::round(x[u])), 1e-5) << j;
    }
    int cnt = 0, beg = 0, surplus = 0;
    VNTgetcols(env, model, &cnt, &beg, nullptr, nullptr, 0, &surplus, j, j);
    std::vector<int> ind(size_t(-surplus) + 1);
    std::vector<double> val(size_t(-surplus) + 1);
    ASSERT_EQ(VNTgetcols(env, model, &cnt, &beg, ind.data(), val.data(), -surplus, &surplus, j, j), 0);
    for (int k = 0; k < cnt; ++k) act[size_t(ind[size_t(k)])] += val[size_t(k)] * x[u];
  }
  for (int i = 0; i < m; ++i) {
    const size_t u = size_t(i);
    const double tol = 1e-6 * (1 + std::fabs(rhs[u]));
    if (sense[u] == 'L' || sense[u] == 'E') {
      EXPECT_LE(act[u], rhs[u] + tol) << i;
    }
    if (sense[u] == 'G' || sense[u] == 'E') {
      EXPECT_GE(act[u], rhs[u] - tol) << i;
    }
  }
}
