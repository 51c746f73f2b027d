// Fixture of the convexity tests: a problem with n columns (bounds [lb,
// ub], one slack row), a symmetric Q given as a dense matrix, an objective
// sense and optional column types; x'Qx evaluated on the stored matrix.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

using dense_q = std::vector<std::vector<double>>;

class QpConvex : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect_text), 0);
  }
  static void collect_text(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }

  // Replaces the problem by one with Q (dense, symmetric), sense s and the
  // given column types (empty: continuous), objective c (empty: zeros).
  void make(const dense_q &q, int s, const std::string &ctype = "", std::vector<double> c = {},
            double ub = 1.0) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "qp");
    ASSERT_EQ(st, 0);
    const int n = int(q.size());
    if (c.empty()) c.assign(size_t(n), 0.0);
    std::vector<int> beg(size_t(n), 0), ind;
    std::vector<double> val, lb(size_t(n), 0.0), ubs(size_t(n), ub);
    double rhs = 1e6;
    char sense = 'L';
    ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);
    ASSERT_EQ(VNTaddcols(env, lp, n, 0, c.data(), beg.data(), ind.data(), val.data(), lb.data(), ubs.data(), nullptr),
              0);
    if (!ctype.empty()) {
      ASSERT_EQ(VNTcopyctype(env, lp, ctype.c_str()), 0);
    }
    ASSERT_EQ(VNTchgobjsen(env, lp, s), 0);
    std::vector<int> qbeg, qcnt, qind;
    std::vector<double> qval;
    for (int j = 0; j < n; ++j) {
      qbeg.push_back(int(qind.size()));
      for (int i = 0; i < n; ++i)
        if (q[size_t(i)][size_t(j)] != 0.0) qind.push_back(i), qval.push_back(q[size_t(i)][size_t(j)]);
      qcnt.push_back(int(qind.size()) - qbeg.back());
    }
    if (qind.empty()) qind.push_back(0), qval.push_back(0.0);
    ASSERT_EQ(VNTcopyquad(env, lp, qbeg.data(), qcnt.data(), qind.data(), qval.data()), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }

  // The stored Q as a dense matrix.
  dense_q stored() const {
    const int n = lp->lpdata->ncols;
    dense_q q(size_t(n), std::vector<double>(size_t(n), 0.0));
    const qmatrix *m = lp->qp->qmat;
    for (int j = 0; j < n; ++j) {
      if (m->diagonly) {
        q[size_t(j)][size_t(j)] = m->qdiag[j];
        continue;
      }
      for (int64_t p = m->qbeg[j]; p < m->qbeg[j] + m->qcnt[j]; ++p) q[size_t(m->qind[p])][size_t(j)] = m->qval[p];
    }
    return q;
  }

  static double xqx(const dense_q &q, const std::vector<double> &x) {
    double v = 0;
    for (size_t i = 0; i < q.size(); ++i)
      for (size_t j = 0; j < q.size(); ++j) v += x[i] * q[i][j] * x[j];
    return v;
  }

  std::string results;
};
