// Start weights of the dual steepest-edge pricing: a run that starts from a
// crash basis holding structural columns (no basis record, no saved
// weights) takes the exact weights, the squared norms of the rows of B^-1;
// pricing kind 4 and a start from the user's basis take unit weights. A
// re-solve under kind 2 after rows were added keeps the weights the last
// run saved at the positions of their basic variables and takes the exact
// weights at the new rows' positions; the automatic, approximate and unit
// kinds start such a re-solve from unit weights. Each case stops at the
// iteration limit 0, so that the weights read back are those of the start
// basis.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "lp/lpopt_dual.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "simplex/spx_dprice.h"
#include "simplex/spx_workvec.h"

namespace {

// Squared norms of the rows of B^-1 for the basis head of lp, from a dense
// copy of B (columns of [A I] in the problem's internal form) by Gaussian
// elimination with partial pivoting on B^T x = e_p.
std::vector<double> exact_row_norms(const vntlp *lp) {
  const int m = lp->lpdata->nrows;
  std::vector<std::vector<double>> bt(size_t(m), std::vector<double>(size_t(m), 0.0));  // bt[p] = column p of B
  for (int p = 0; p < m; ++p) {
    packedvec a;
    spx_get_column(lp, lp->soln->basishead[p], &a);
    for (int e = 0; e < a.len; ++e) bt[size_t(p)][size_t(a.ind[e])] = a.val[e];
  }
  std::vector<double> norms(size_t(m), 0.0);
  for (int p = 0; p < m; ++p) {
    std::vector<std::vector<double>> t = bt;
    std::vector<double> x(size_t(m), 0.0);
    x[size_t(p)] = 1.0;
    for (int k = 0; k < m; ++k) {
      int piv = k;
      for (int i = k + 1; i < m; ++i)
        if (std::fabs(t[size_t(i)][size_t(k)]) > std::fabs(t[size_t(piv)][size_t(k)])) piv = i;
      std::swap(t[size_t(k)], t[size_t(piv)]);
      std::swap(x[size_t(k)], x[size_t(piv)]);
      for (int i = k + 1; i < m; ++i) {
        const double f = t[size_t(i)][size_t(k)] / t[size_t(k)][size_t(k)];
        if (f == 0.0) continue;
        for (int c = k; c < m; ++c) t[size_t(i)][size_t(c)] -= f * t[size_t(k)][size_t(c)];
        x[size_t(i)] -= f * x[size_t(k)];
      }
    }
    for (int k = m - 1; k >= 0; --k) {
      double v = x[size_t(k)];
      for (int c = k + 1; c < m; ++c) v -= t[size_t(k)][size_t(c)] * x[size_t(c)];
      x[size_t(k)] = v / t[size_t(k)][size_t(k)];
    }
    double s = 0;
    for (double v : x) s += v * v;
    norms[size_t(p)] = s;
  }
  return norms;
}

int structural_positions(const vntlp *lp) {
  int k = 0;
  for (int p = 0; p < lp->lpdata->nrows; ++p) k += lp->soln->basishead[p] < lp->lpdata->ncols;
  return k;
}

// Eight equality rows whose entries are all 1 (each over five columns of
// its own), which the dual crash covers with their cheapest column, and
// sixteen inequality rows in which those columns have further entries: the
// crash basis is not triangular with unit rows, so its exact weights are
// not all 1.
dense_lp crash_lp() {
  const int n = 40, ne = 8, ni = 16;
  uint32_t s = 5;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return double(s >> 8) / double(1u << 24);
  };
  dense_lp p;
  p.name = "crash";
  p.objsen = VNT_MIN;
  p.a.assign(size_t(ne + ni), std::vector<double>(size_t(n), 0.0));
  for (int j = 0; j < n; ++j) {
    p.obj.push_back(-1.0 - double(j % 7));
    p.lb.push_back(0);
    p.ub.push_back(10);
    p.a[size_t(j % ne)][size_t(j)] = 1.0;
  }
  for (int i = 0; i < ne; ++i) {
    p.sense.push_back('E');
    p.rhs.push_back(1);
  }
  for (int i = ne; i < ne + ni; ++i) {
    for (int j = 0; j < n; ++j)
      if (next() < 0.3) p.a[size_t(i)][size_t(j)] = 1 + std::floor(9 * next());
    p.sense.push_back('L');
    p.rhs.push_back(50);
  }
  return p;
}

struct weight_case {
  const char *name;
  int pricing;     // VNT_PARAM_DPRIIND
  bool user_base;  // the start is the crash basis installed by the user
  bool exact;      // exact weights expected, else unit weights
};

void PrintTo(const weight_case &c, std::ostream *os) { *os << c.name; }

class DualStartWeights : public ProbEnv, public ::testing::WithParamInterface<weight_case> {};

TEST_P(DualStartWeights, CrashBasis) {
  const weight_case c = GetParam();
  // Unscaled and without presolve, so that the loop runs on the problem
  // itself.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DPRIIND, c.pricing), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, 0), 0);
  const dense_lp p = crash_lp();
  const int m = int(p.rhs.size()), n = int(p.obj.size());
  VNTLPptr lp = new_dense_problem(env, "start-weights", p);
  if (c.user_base) {
    // The crash basis of a first problem, given to a second as the user's
    // basis (without weights).
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m));
    ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    VNTfreeprob(env, &lp);
    lp = new_dense_problem(env, "start-weights", p);
    ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
  }
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
  ASSERT_NE(lp->dual, nullptr);
  ASSERT_NE(lp->dual->dse, nullptr);
  ASSERT_GT(structural_positions(lp), 0) << "the crash basis holds no structural column";
  const double *w = lp->dual->dse->weights;
  const std::vector<double> exact = exact_row_norms(lp);
  int differ_from_one = 0;
  for (int q = 0; q < m; ++q) {
    differ_from_one += std::fabs(exact[size_t(q)] - 1.0) > 1e-6;
    if (c.exact)
      EXPECT_NEAR(w[q], exact[size_t(q)], 1e-9 * (1 + exact[size_t(q)])) << "position " << q;
    else
      EXPECT_EQ(w[q], 1.0) << "position " << q;
  }
  // The exact weights are not all 1 on this basis: the cases tell the two
  // starts apart.
  EXPECT_GT(differ_from_one, 0);
  VNTfreeprob(env, &lp);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DualStartWeights,
                         ::testing::Values(weight_case{"automatic", 0, false, true},
                                           weight_case{"exact", 2, false, true},
                                           weight_case{"approximate", 5, false, true},
                                           weight_case{"unit", 4, false, false},
                                           weight_case{"automatic_user_basis", 0, true, false},
                                           weight_case{"exact_user_basis", 2, true, true}),
                         [](const ::testing::TestParamInfo<weight_case> &i) { return std::string(i.param.name); });

class DualStartWeightsAfterRows : public ProbEnv, public ::testing::WithParamInterface<weight_case> {};

TEST_P(DualStartWeightsAfterRows, AddedCuts) {
  const weight_case c = GetParam();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DPRIIND, c.pricing), 0);
  const dense_lp p = crash_lp();
  const int m = int(p.rhs.size()), n = int(p.obj.size());
  VNTLPptr lp = new_dense_problem(env, "rows-added", p);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  // The saved weights by basic variable (column j as j, row i as -i-1),
  // replaced by values of their own so that a recomputed weight shows.
  int len = 0;
  ASSERT_EQ(VNTgetdnorms(env, lp, nullptr, nullptr, &len), 0);
  ASSERT_EQ(len, m);
  std::vector<double> norm(static_cast<size_t>(m));
  std::vector<int> head(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetdnorms(env, lp, norm.data(), head.data(), &len), 0);
  std::map<int, double> saved;
  for (int q = 0; q < m; ++q) {
    norm[size_t(q)] = 10.0 + q;
    saved[head[size_t(q)]] = norm[size_t(q)];
  }
  ASSERT_EQ(VNTcopydnorms(env, lp, norm.data(), head.data(), m), 0);
  // Two rows the optimum violates, each over the columns at a positive value
  // in one half of the columns: their logicals enter the basis.
  std::vector<double> x(static_cast<size_t>(n));
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  std::vector<int> beg, ind;
  std::vector<double> val, rhs;
  for (int half = 0; half < 2; ++half) {
    beg.push_back(int(ind.size()));
    double sum = 0;
    for (int j = half; j < n; j += 2)
      if (x[size_t(j)] > 1e-6) {
        ind.push_back(j);
        val.push_back(1.0);
        sum += x[size_t(j)];
      }
    ASSERT_GT(sum, 1.0);
    rhs.push_back(sum - 0.5);
  }
  const std::string sense = "LL";
  ASSERT_EQ(VNTaddrows(env, lp, 0, 2, int(ind.size()), rhs.data(), sense.data(), beg.data(), ind.data(), val.data(),
                       nullptr, nullptr),
            0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  ASSERT_NE(lp->dual, nullptr);
  ASSERT_NE(lp->dual->dse, nullptr);
  const double *w = lp->dual->dse->weights;
  const std::vector<double> exact = exact_row_norms(lp);
  int kept = 0, fresh = 0;
  for (int q = 0; q < m + 2; ++q) {
    const int k = lp->soln->basishead[q];
    const int key = k < n ? k : -lp->lpdata->slackrow[k - lp->lpdata->ncolsext] - 1;
    const auto at = saved.find(key);
    if (!c.exact) {
      EXPECT_EQ(w[q], 1.0) << "position " << q;
    } else if (at != saved.end()) {
      EXPECT_EQ(w[q], at->second) << "position " << q;
      ++kept;
    } else {
      EXPECT_NEAR(w[q], exact[size_t(q)], 1e-9 * (1 + exact[size_t(q)])) << "position " << q;
      ++fresh;
    }
  }
  if (c.exact) {
    EXPECT_EQ(kept, m);
    EXPECT_EQ(fresh, 2);
  }
  VNTfreeprob(env, &lp);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DualStartWeightsAfterRows,
                         ::testing::Values(weight_case{"automatic", 0, false, false},
                                           weight_case{"exact", 2, false, true},
                                           weight_case{"approximate", 5, false, false},
                                           weight_case{"unit", 4, false, false}),
                         [](const ::testing::TestParamInfo<weight_case> &i) { return std::string(i.param.name); });

}  // namespace
