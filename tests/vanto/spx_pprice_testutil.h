// Fixture of the primal pricing tests: a random problem with a factored
// basis, the primal state, and dense references of the duals, the reduced
// costs (primal sign convention) and the transformed columns.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lp/lpopt_primal.h"
#include "factor/lu_solve.h"
#include "spx_lp_testutil.h"
#include "simplex/spx_pprice.h"
#include "simplex/spx_rowcopy.h"

struct pprice_fixture : spx_testlp {
  std::mt19937 rng;
  std::vector<double> cost;  // signed costs by variable (0 for logicals)

  // m rows ('L' and 'G' alternating, so every row has a slack), n columns;
  // the first `diag` columns and the slacks of the other rows are basic.
  // Nonbasic columns are at their upper bound with probability `upper`.
  pprice_fixture(int m, int n, int diag, unsigned seed, double upper = 0.3) : rng(seed) {
    std::vector<double> obj(static_cast<size_t>(n));
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (auto &c : obj) c = std::round(u(rng) * 16) / 16;
    load(m, spx_random_columns(m, n, 4, diag, seed), "LG", obj);
    std::vector<int> head;
    for (int i = 0; i < m; ++i) head.push_back(i < diag ? i : ns() + i);
    set_head(head);
    std::uniform_real_distribution<double> p(0.0, 1.0);
    for (int j = 0; j < nvars(); ++j)
      if (status()[j] != VSTAT_BASIC && j < ns() && p(rng) < upper) status()[j] = VSTAT_UPPER;
    EXPECT_EQ(factor(), 0);
    EXPECT_EQ(lpopt_primal_state_init(env, lp), 0);
    ps()->phase = PRIMAL_PHASE_2;
    ps()->opttol = 1e-6;
    ps()->p1opttol = 1e-7;
    cost.assign(size_t(nvars()), 0.0);
    for (int j = 0; j < ns(); ++j) cost[size_t(j)] = lp->lpdata->obj[j];
    for (int i = 0; i < m; ++i) lp->soln->bcost[i] = cost[size_t(head[size_t(i)])];
    refresh();
  }
  primalstate *ps() { return lp->primal; }
  int nv() const { return lp->lpdata->ncolsused; }

  // y = B^-T c_B densely, and d_j = c_j - y.a_j (negated at status 2,
  // structural columns only; 1e37 for basic variables).
  std::vector<double> ref_duals() {
    std::vector<double> cb(static_cast<size_t>(m()));
    for (int i = 0; i < m(); ++i) cb[size_t(i)] = cost[size_t(lp->soln->basishead[i])];
    lu_visit(lp->factor, [&](auto *F) { lu_btran_dense(F, cb.data(), cb.data(), nullptr); });
    return cb;
  }
  double ref_rc(int j, const std::vector<double> &y) {
    if (status()[j] == VSTAT_BASIC) return 1e37;
    const std::vector<double> a = column(j);
    double d = cost[size_t(j)];
    for (int i = 0; i < m(); ++i) d -= y[size_t(i)] * a[size_t(i)];
    return (j < ns() && status()[j] == VSTAT_UPPER) ? -d : d;
  }
  // Writes the reference duals and reduced costs into the solution record.
  void refresh() {
    const std::vector<double> y = ref_duals();
    std::copy(y.begin(), y.end(), lp->soln->pi);
    for (int j = 0; j < nv(); ++j) lp->soln->dj[j] = ref_rc(j, y);
  }
  // B^-1 a_j by basis position, as a work vector with its list.
  void ftran(int j, workvec *x) {
    packedvec a;
    spx_get_column(lp, j, &a);
    lu_visit(lp->factor, [&](auto *F) { lu_ftran_sparse(F, x, &a, nullptr); });
  }
  double ref_gamma(int j) {
    std::vector<double> a = column(j);
    lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, a.data(), a.data(), nullptr); });
    double s = 1.0;
    for (double v : a) s += v * v;
    return s;
  }
  // Replaces the basic variable at position r by q (p leaves at `leavestat`),
  // refactors and rebuilds the row copy.
  void pivot(int r, int q, int leavestat) {
    const int p = lp->soln->basishead[r];
    lp->soln->basishead[r] = q;
    status()[q] = VSTAT_BASIC;
    status()[p] = leavestat;
    lp->soln->bcost[r] = cost[size_t(q)];
    ASSERT_EQ(spx_refactor(env, lp), 0);
    spx_rowcopy_invalidate(lp);
    ASSERT_EQ(spx_rowcopy_build(lp, clock()), 0);
  }
};
