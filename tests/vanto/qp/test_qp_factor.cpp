// The factor of s·Q and the two convexity pre-tests: one table over the
// diagonal, minor and factor verdicts in strict and loose mode, the counts
// of the factor, and the same verdict on one thread and on two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "cholesky/chol_factor.h"
#include "qp/qp_factor.h"
#include "qp_convex_fixture.h"

namespace {

using QpFactor = QpConvex;

dense_q minus06() { return {{1, -0.6, -0.6}, {-0.6, 1, -0.6}, {-0.6, -0.6, 1}}; }

TEST_F(QpFactor, PretestTable) {
  struct pretest_case {
    const char *name;
    dense_q q;
    int s;
    bool factor;  // factor Q before the pre-tests
    int diag_strict, diag_loose, minor_strict, minor_loose;
  };
  const double a = 1.0000001, b = 1.001;
  const pretest_case cases[] = {
      {"convex diagonal", {{1, 0}, {0, 2}}, 1, false, 1, 1, 1, 1},
      {"diagonal -1e-8", {{-1e-8, 0}, {0, 1}}, 1, false, 0, 1, 0, 1},
      {"maximize -I", {{-1, 0}, {0, -1}}, -1, false, 1, 1, 1, 1},
      {"maximize I", {{1, 0}, {0, 1}}, -1, false, 0, 0, 0, 0},
      // Near-singular minor: only the minor test sees it without a factor;
      // the diagonal test cannot prove a non-diagonal Q without one.
      {"minor -2e-7, no factor", {{1, a}, {a, 1}}, 1, false, 0, 0, 0, 1},
      {"minor -2e-7, factor", {{1, a}, {a, 1}}, 1, true, 0, 1, 0, 1},
      {"minor -0.002, no factor", {{1, b}, {b, 1}}, 1, false, 0, 0, 0, 0},
      {"minor -0.002, factor", {{1, b}, {b, 1}}, 1, true, 0, 0, 0, 0},
      // Every minor is 0.64; the last pivot is -0.8.
      {"-0.6 off-diagonals, no factor", minus06(), 1, false, 0, 0, 1, 1},
      {"-0.6 off-diagonals, factor", minus06(), 1, true, 0, 0, 0, 0},
      // A pivot of -1e-9: strict fails, loose passes (not counted negative).
      {"pivot -1e-9", {{1, 1}, {1, 1 - 1e-9}}, 1, true, 0, 1, 0, 1},
      // A zero pivot of a singular PSD matrix passes.
      {"tiny pivot", {{1, 1}, {1, 1}}, 1, true, 1, 1, 1, 1},
      {"maximize, factor", {{-2, 1}, {1, -2}}, -1, true, 1, 1, 1, 1},
  };
  for (const pretest_case &t : cases) {
    SCOPED_TRACE(t.name);
    make(t.q, t.s);
    if (t.factor) {
      ASSERT_EQ(qp_factor_q(env, lp->qp, t.s), 0);
      ASSERT_NE(lp->qp->qfac, nullptr);
    }
    EXPECT_EQ(qp_diag_convex_pretest(lp, 1, nullptr), t.diag_strict);
    EXPECT_EQ(qp_diag_convex_pretest(lp, 0, nullptr), t.diag_loose);
    EXPECT_EQ(qp_minor_convex_pretest(lp, 1, nullptr), t.minor_strict);
    EXPECT_EQ(qp_minor_convex_pretest(lp, 0, nullptr), t.minor_loose);
  }
}

// The record of the factor: dimension, pivots, counts of R = D^½·L', the
// order and its inverse; a Q change drops it.
TEST_F(QpFactor, FactorRecord) {
  make(minus06(), 1);
  ASSERT_EQ(qp_factor_q(env, lp->qp, 1), 0);
  const qfactor *qf = lp->qp->qfac;
  ASSERT_NE(qf, nullptr);
  EXPECT_EQ(qf->dim, 3);
  EXPECT_NEAR(qf->factor->minpivot, -0.8, 1e-12);
  EXPECT_EQ(qf->factor->nnegpiv, 1);
  // Pivots 1 and 0.64 count with their full columns of L; -0.8 counts nothing.
  EXPECT_EQ(qf->nnz, 5);
  int sum = 0;
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(qf->iorder[qf->order[p]], p);
    sum += qf->colcount[p];
  }
  EXPECT_EQ(sum, 5);
  ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 0, 2.0), 0);
  EXPECT_EQ(lp->qp->qfac, nullptr);

  // A column with only a diagonal and columns not in Q: Q positions.
  make({{0, 0, 0}, {0, 4, 1}, {0, 1, 1}}, 1);
  ASSERT_EQ(qp_factor_q(env, lp->qp, 1), 0);
  qf = lp->qp->qfac;
  EXPECT_EQ(qf->dim, 2);
  // Either order: the pivots multiply to det = 3.
  EXPECT_NEAR(qf->factor->diag[0] * qf->factor->diag[1], 3.0, 1e-12);
  EXPECT_EQ(qf->nnz, 3);
  EXPECT_EQ(qp_diag_convex_pretest(lp, 1, nullptr), 1);
}

// A diagonal Q installed from an array taken over by the store.
TEST_F(QpFactor, InstallDiagonalQ) {
  make({{1, 1, 0}, {1, 1, 0}, {0, 0, 0}}, 1);
  const lpdata *d = lp->lpdata;
  const int cap = std::max({d->colspace, d->ncolsext, d->ncols, 1});
  auto *diag = static_cast<double *>(mem_calloc(size_t(cap), sizeof(double)));
  ASSERT_NE(diag, nullptr);
  diag[0] = 3.0, diag[2] = -1.0;
  ASSERT_EQ(qp_install_diagonal_q(env, lp, &diag), 0);
  EXPECT_EQ(diag, nullptr);
  const char *why = nullptr;
  EXPECT_EQ(qp_check_qmatrix(lp, &why), 0) << why;
  EXPECT_EQ(lp->qp->qmat->diagonly, 1);
  EXPECT_EQ(lp->qp->qmat->nqcols, 2);
  EXPECT_EQ(stored(), (dense_q{{3, 0, 0}, {0, 0, 0}, {0, 0, -1}}));
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
  EXPECT_EQ(qp_minor_convex_pretest(lp, 0, nullptr), 0);
}

// A factorization stopped by the terminate flag leaves no factor: the
// pre-tests cannot read a partial one.
TEST_F(QpFactor, StoppedFactorIsNotKept) {
  make(minus06(), 1);
  ASSERT_EQ(qp_factor_q(env, lp->qp, 1), 0);
  volatile int terminate = 1;
  ASSERT_EQ(VNTsetterminate(env, &terminate), 0);
  EXPECT_EQ(qp_factor_q(env, lp->qp, 1), 13);
  ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
  EXPECT_EQ(lp->qp->qfac, nullptr);
  EXPECT_EQ(qp_diag_convex_pretest(lp, 0, nullptr), 0);
  EXPECT_EQ(qp_minor_convex_pretest(lp, 0, nullptr), 1);  // minors only
}

struct team_job {
  vntlp *lp;
  int status;
};

int factor_on_team(vntenv *env, void *data) {
  auto *job = static_cast<team_job *>(data);
  job->status = qp_factor_q(env, job->lp->qp, job->lp->lpdata->objsen);
  return 0;
}

// A shifted grid Laplacian (indefinite): one thread and a team of two give
// the same verdict and counts.
TEST_F(QpFactor, SameVerdictOnOneAndTwoThreads) {
  const int side = 16, n = side * side;
  dense_q q(size_t(n), std::vector<double>(size_t(n), 0.0));
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const int v = r * side + c;
      q[size_t(v)][size_t(v)] -= 0.05;
      auto link = [&](int w) {
        q[size_t(v)][size_t(v)] += 1, q[size_t(w)][size_t(w)] += 1;
        q[size_t(v)][size_t(w)] -= 1, q[size_t(w)][size_t(v)] -= 1;
      };
      if (c + 1 < side) link(v + 1);
      if (r + 1 < side) link(v + side);
    }
  make(q, 1);
  ASSERT_EQ(qp_factor_q(env, lp->qp, 1), 0);
  const qfactor *one = lp->qp->qfac;
  EXPECT_EQ(one->factor->nthreads, 1);
  const double minpiv = one->factor->minpivot;
  const int nneg = one->factor->nnegpiv;
  const int64_t nnz = one->nnz;
  const std::vector<int32_t> counts(one->colcount, one->colcount + n);
  EXPECT_GT(nneg, 0);
  const int verdict[2] = {qp_diag_convex_pretest(lp, 1, nullptr), qp_diag_convex_pretest(lp, 0, nullptr)};
  EXPECT_EQ(verdict[0], 0);

  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 2), 0);
  team_job job{lp, -1};
  ASSERT_EQ(thr_run_team(env, &job, factor_on_team, 2, 1, 0), 0);
  ASSERT_EQ(job.status, 0);
  const qfactor *two = lp->qp->qfac;
  EXPECT_EQ(two->factor->nthreads, 2);
  EXPECT_NEAR(two->factor->minpivot, minpiv, 1e-12 * std::fabs(minpiv));
  EXPECT_EQ(two->factor->nnegpiv, nneg);
  EXPECT_EQ(two->nnz, nnz);
  EXPECT_EQ(std::vector<int32_t>(two->colcount, two->colcount + n), counts);
  EXPECT_EQ(qp_diag_convex_pretest(lp, 1, nullptr), verdict[0]);
  EXPECT_EQ(qp_diag_convex_pretest(lp, 0, nullptr), verdict[1]);
}

}  // namespace
