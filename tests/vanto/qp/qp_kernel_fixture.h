// A KKT problem with its QP simplex records and a hand-made basis at the
// optimum of
//   min x0^2 + x1^2 - x0 - 4 x1   s.t. x0 + x1 <= 1, 0 <= x <= 10,
// x = (0, 1), slack 0, y = -2, d = (1, 0), slack reduced cost 2,
// objective -3.
// KKT columns: x0 0, x1 1, t 2, y 3, d0 4, d1 5, dt 6; rows: primal 0,
// stationarity 1 (x0), 2 (x1), slack dual 3.
#pragma once
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "problem/prob_records.h"
#include "qp/qp_kernel.h"
#include "qp_kkt_fixture.h"

class QpKernelEnv : public QpKktEnv {
 protected:
  void make_kernel(int method = 1, int phase = 2) {
    make(2, 1, {1, 1}, "L", {1}, {}, {-1, -4}, {0, 0}, {10, 10}, {2, 0, 0, 2});
    kkt = build();
    ASSERT_NE(kkt, nullptr);
    ASSERT_EQ(prob_soln_create(kkt, method, env_clock(env)), 0);
    ASSERT_EQ(prob_work_create(kkt, kkt->lpdata->ncols + kkt->lpdata->nrows, env->gen->EPMRK), 0);
    ASSERT_EQ(qp_state_create(env, kkt), 0);
    s = kkt->qpsimplex;
    sol = kkt->soln;
    s->phase = phase;
    set_basis({1, 3, 4, 6}, {0, 1, 0, 1, 1, 3, 1}, {1, -2, 1, 2});
  }
  // Head by position, status per column, basic values by position.
  void set_basis(const std::vector<int> &head, const std::vector<int> &stat, const std::vector<double> &xb) {
    for (int j = 0; j < kkt->lpdata->ncols; ++j) s->bpos[j] = -1, sol->varstat[j] = stat[size_t(j)];
    for (size_t i = 0; i < head.size(); ++i) {
      sol->basishead[i] = head[i];
      s->bpos[head[i]] = int(i);
      sol->xbasic[i] = xb[i];
    }
  }
  int pos(int col) const { return s->bpos[col]; }
  detclock *clock() { return env_clock(env); }

  vntlp *kkt = nullptr;
  qpsimplexstate *s = nullptr;
  lpsoln *sol = nullptr;
  static constexpr int X0 = 0, X1 = 1, T = 2, Y = 3, D0 = 4, D1 = 5, DT = 6;
};
