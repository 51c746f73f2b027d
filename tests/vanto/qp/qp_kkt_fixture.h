// Small QPs for the KKT and QP simplex kernel tests, built through the
// C API, and their KKT problems.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "base/env.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "qp/qp_kkt.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

class QpKktEnv : public ProbLpEnv {
 protected:
  // A QP from dense data: A (m x n, row-major), senses, rhs, ranges (may be
  // empty), c, bounds, Q (n x n row-major, may be empty), sense +1/-1.
  void make(int n, int m, const std::vector<double> &A, const char *sense, const std::vector<double> &rhs,
            const std::vector<double> &rng, const std::vector<double> &c, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &Q, int objsen = 1) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "qp");
    ASSERT_EQ(st, 0);
    std::vector<int> beg, ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      beg.push_back(int(ind.size()));
      for (int i = 0; i < m; ++i)
        if (A[size_t(i * n + j)] != 0.0) ind.push_back(i), val.push_back(A[size_t(i * n + j)]);
    }
    if (m > 0) {
      ASSERT_EQ(VNTnewrows(env, lp, m, rhs.data(), sense, rng.empty() ? nullptr : rng.data(), nullptr), 0);
    }
    ASSERT_EQ(VNTaddcols(env, lp, n, int(val.size()), c.data(), beg.data(), ind.empty() ? nullptr : ind.data(),
                         val.empty() ? nullptr : val.data(), lb.data(), ub.data(), nullptr),
              0);
    ASSERT_EQ(VNTchgobjsen(env, lp, objsen), 0);
    if (!Q.empty()) {
      std::vector<int> qb, qc, qi;
      std::vector<double> qv;
      for (int j = 0; j < n; ++j) {
        qb.push_back(int(qi.size()));
        for (int i = 0; i < n; ++i)
          if (Q[size_t(i * n + j)] != 0.0) qi.push_back(i), qv.push_back(Q[size_t(i * n + j)]);
        qc.push_back(int(qi.size()) - qb.back());
      }
      ASSERT_EQ(VNTcopyquad(env, lp, qb.data(), qc.data(), qi.empty() ? nullptr : qi.data(),
                            qv.empty() ? nullptr : qv.data()),
                0);
    }
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  // The 2 x 2 QP of the golden file: row 0 'L', row 1 ranged [1, 3].
  void make_two_row() {
    make(2, 2, {1, 1, 1, -1}, "LR", {4, 1}, {0, 2}, {1, -2}, {0, 0}, {10, 1e20}, {2, 1, 1, 4});
  }
  vntlp *build() {
    EXPECT_EQ(qp_build_kkt_problem(env, lp, 0), 0);
    return lp->qp ? lp->qp->kktlp : nullptr;
  }
  // Entry (row, col) of a problem's stored matrix (0 when absent).
  static double entry(const vntlp *p, int i, int j) {
    const lpdata *d = p->lpdata;
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k)
      if (d->matind[k] == i) return d->matval[k];
    return 0.0;
  }
  static int64_t nnz(const vntlp *p) {
    int64_t t = 0;
    for (int j = 0; j < p->lpdata->ncols; ++j) t += p->lpdata->matcnt[j];
    return t;
  }
};
